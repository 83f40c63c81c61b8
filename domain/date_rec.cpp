/*
 * Provides helpers for day serials, in which whole days count up and the time of day is the
 * fraction, along with the date range item and its list. DatePartOf and TimeOfDayOf round to whole
 * milliseconds before splitting, and the all-day tests use that rounded time. TDateRange keeps its
 * name in step with its dates and comment: the setters, SetAllDayEvent, AssignFrom and AfterLoad
 * rebuild it. TDateRangeList searches its ranges through the collection's enumerator.
 */
#include "domain/date_rec.h"

#include <cmath>

#include "foundation/date_format.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

constexpr double kMsPerDay = 86400000.0;

enum : int { sdLessEq = 0, sdEqual = 1, sdGreaterEq = 2, sdGreater = 3, sdLess = 4 };

// Hours and minutes of a day serial as the "hhnn" format shows them.
bool AtMidnightMinute(double value) {
    // Example: 0.0005 days is 43.2 seconds, under one minute, so it counts.
    const double ms = std::round(TimeOfDayOf(value) * kMsPerDay);
    return ms < 60000.0;
}

bool AtLastSecond(double value) {
    // Example: 0.99999 days is 86399.136 seconds, floored to 86399, the day's last second.
    const double seconds = std::floor(std::round(TimeOfDayOf(value) * kMsPerDay) / 1000.0);
    return seconds == 86399.0;
}

} // namespace

double DatePartOf(double value) {
    if (!std::isfinite(value))
        return value;
    // Rounding to the millisecond first makes a value a hair before midnight count as the next
    // day: 45000.9999999999 gives 45001.
    return std::trunc(std::round(value * kMsPerDay) / kMsPerDay);
}

double TimeOfDayOf(double value) {
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value * kMsPerDay) / kMsPerDay;
    // The fraction is taken as absolute, so a negative serial still yields a time between 0 and 1.
    return std::fabs(rounded - std::trunc(rounded));
}

bool DateRecsOverlap(const TDateRec& a, const TDateRec& b) {
    // Each record must end after the other starts, as SameDayCompare judges it.
    return SameDayCompare(sdGreater, a.Date + a.DurationHours / 24.0, b.Date) &&
           SameDayCompare(sdGreater, b.Date + b.DurationHours / 24.0, a.Date);
}

// --- TDateRange

TDateRange::TDateRange(TrvoCollection* collection) : TrvoCollectionItem(collection) {}

TDateRange::TDateRange(TrvoCollection* collection, double aStartDate, double aEndDate)
    : TrvoCollectionItem(collection) {
    // The start is set first: SetStartDate may move the end up to it, and SetEndDate then sets the
    // requested end.
    SetStartDate(aStartDate);
    SetEndDate(aEndDate);
}

void TDateRange::SetStartDate(double value) {
    // Zero counts as no date. A start that equals the current one leaves the name untouched.
    if (value == 0 || SameDayCompare(sdEqual, value, fStartDate))
        return;
    fStartDate = value;
    // Keeps the end from falling before the new start.
    if (SameDayCompare(sdGreater, fStartDate, fEndDate))
        fEndDate = fStartDate;
    RebuildName();
}

void TDateRange::SetEndDate(double value) {
    // Exact comparison; the end is not clamped against the start.
    if (value == fEndDate)
        return;
    fEndDate = value;
    RebuildName();
}

void TDateRange::SetComment(const QString& value) {
    if (value == fComment)
        return;
    fComment = value;
    RebuildName();
}

bool TDateRange::AllDayEvent() const {
    // Example: a start of 45000.0 with an end at 23:59:59 on any day counts as all-day; an end in
    // the first minute of a day counts too.
    return AtMidnightMinute(fStartDate) && (AtLastSecond(fEndDate) || AtMidnightMinute(fEndDate));
}

void TDateRange::SetAllDayEvent(bool value) {
    if (!value)
        return;
    fStartDate = DatePartOf(fStartDate);
    // Example: 45000.4 to 45001.7 becomes 45000.0 to 45001 plus 86399/86400, which is 23:59:59 on
    // the second day.
    fEndDate = DatePartOf(fEndDate) + 86399.0 / 86400.0;
    RebuildName();
}

bool TDateRange::SingleDay() const {
    return DatePartOf(fStartDate) == DatePartOf(fEndDate);
}

bool TDateRange::SameDay(double value) const {
    const double day = DatePartOf(value);
    return DatePartOf(fStartDate) <= day && day <= DatePartOf(fEndDate);
}

bool TDateRange::Includes(double value) const {
    // Exact bounds with no same-day tolerance.
    return fStartDate <= value && value <= fEndDate;
}

double TDateRange::DurationHours() const {
    // Example: 09:00 to 17:00 on one day is a third of a day, so 8 hours.
    return (fEndDate - fStartDate) * 24.0;
}

TDateRec TDateRange::AsDateRec() const {
    TDateRec rec;
    rec.Date = fStartDate;
    // The comment is not carried into the record.
    rec.DurationHours = DurationHours();
    return rec;
}

bool TDateRange::IncludesEx(const TDateRec& dateRec) const {
    return DateRecsOverlap(AsDateRec(), dateRec);
}

void TDateRange::AssignFrom(TrvoCollectionItem* source) {
    TrvoCollectionItem::AssignFrom(source);
    if (auto* range = dynamic_cast<TDateRange*>(source)) {
        // The fields are copied directly, bypassing the setters' clamping; the name is rebuilt
        // from them afterwards.
        fStartDate = range->fStartDate;
        fEndDate = range->fEndDate;
        fComment = range->fComment;
    }
    RebuildName();
}

QString TDateRange::ViewName() const {
    if (AllDayEvent()) {
        if (SingleDay())
            return (DateDisplay(fStartDate) + u' ' + fComment).trimmed();
        return (DateDisplay(fStartDate) + QStringLiteral("...") + DateDisplay(fEndDate) + u' ' +
                fComment)
            .trimmed();
    }
    return (FormatDelphiDateTime(QStringLiteral("ddddd"), fStartDate) + u' ' +
            FormatDelphiDateTime(QStringLiteral("hh:nn ampm"), fStartDate) +
            QStringLiteral(" to ") + FormatDelphiDateTime(QStringLiteral("hh:nn ampm"), fEndDate) +
            u' ' + fComment)
        .trimmed();
}

void TDateRange::LoadExtra(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    // Read through the setters, so the name follows every field. SaveExtra writes the start before
    // the end, so the end read last overrides any clamping the start did.
    if (tag == QLatin1String("StartDate"))
        SetStartDate(io.XMLDateValue());
    else if (tag == QLatin1String("EndDate"))
        SetEndDate(io.XMLDateValue());
    else if (tag == QLatin1String("Comment"))
        SetComment(io.XMLHtmlValue());
}

void TDateRange::SaveExtra(TGlobalIO& io) {
    io.WriteDateField(QStringLiteral("StartDate"), fStartDate);
    io.WriteDateField(QStringLiteral("EndDate"), fEndDate);
    io.WriteTagField(QStringLiteral("Comment"), HtmlEscape(fComment));
}

void TDateRange::AfterLoad() {
    // An old file may carry a Name line after the dates; the name always follows the dates.
    RebuildName();
}

void TDateRange::RebuildName() {
    QString name;
    if (AllDayEvent() && SingleDay())
        name = (DateText(fStartDate) + u' ' + fComment).trimmed();
    else
        name = (DateText(fStartDate) + QStringLiteral("...") + DateText(fEndDate) + u' ' + fComment)
                   .trimmed();
    SetName(name);
}

// --- TDateRangeList

TDateRange* TDateRangeList::FindDateTime(double value) {
    int h = -1;
    TDateRange* range = nullptr;
    EnumReset(h, enALL);
    while (Enumerate(h, range)) {
        // Only the start is compared.
        if (SameDayCompare(sdEqual, range->StartDate(), value)) {
            EnumFree(h);
            return range;
        }
    }
    return nullptr;
}

bool TDateRangeList::Includes(double value) {
    int h = -1;
    TDateRange* range = nullptr;
    EnumReset(h, enALL);
    while (Enumerate(h, range)) {
        if (range->Includes(value)) {
            EnumFree(h);
            return true;
        }
    }
    return false;
}

bool TDateRangeList::IncludesEx(const TDateRec& dateRec) {
    int h = -1;
    TDateRange* range = nullptr;
    EnumReset(h, enALL);
    while (Enumerate(h, range)) {
        if (range->IncludesEx(dateRec)) {
            EnumFree(h);
            return true;
        }
    }
    return false;
}

QString TDateRangeList::GetComment(double value) {
    int h = -1;
    TDateRange* range = nullptr;
    TDateRange* latest = nullptr;
    EnumReset(h, enALL);
    while (Enumerate(h, range)) {
        // The containing range with the latest start wins, and a tie keeps the first one
        // enumerated. The result is empty when no range contains the value.
        if (range->Includes(value) &&
            (latest == nullptr || range->StartDate() > latest->StartDate()))
            latest = range;
    }
    return latest == nullptr ? QString() : latest->Comment();
}
