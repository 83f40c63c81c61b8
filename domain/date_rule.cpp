/*
 * Turns date rules into dated occurrences, describes them in words, and reads and writes them as
 * tagged fields. Dates are day serials: whole days, with the time of day as the fraction. GetDates
 * expands a rule once over the current roster's horizon and keeps the result in fDates. After a
 * rule's fields change, ClearDates must run before the next GetDates, because a non-empty cache is
 * returned as it stands. Includes, Overlaps and DateCount all read through that cache. Expand
 * walks the horizon one day at a time, tests each day against the rule's interval, and remembers
 * the inputs of a walk that found nothing.
 */
#include "domain/date_rule.h"

#include <QDate>
#include <QLocale>
#include <cmath>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "foundation/date_format.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Modes for SameDayCompare; this file uses sdGreater to bound the expansion walk and sdEqual to
// match an occurrence in Includes.
enum : int { sdLessEq = 0, sdEqual = 1, sdGreaterEq = 2, sdGreater = 3, sdLess = 4 };

// Just under one second: an end at midnight reads as 23:59:59 of the day before.
constexpr double kOneSecondLess = 0.000011574;

// A day fraction times this is a time in milliseconds, which the code rounds to whole milliseconds
// before comparing or formatting.
constexpr double kMsPerDay = 86400000.0;

// Seven three-letter names packed together; name i sits at characters 3i to 3i+2, so a
// WeekdayIndex picks its name directly, e.g. index 2 gives Mon.
const QString kDayNames = QStringLiteral("SatSunMonTueWedThuFri");

// Day 0 (30 December 1899) was a Saturday, the first name of kDayNames.
int WeekdayIndex(double date) {
    const qint64 day = qint64(DatePartOf(date));
    // DatePartOf has dropped the time; the double modulo keeps serials before day 0 in range, e.g.
    // day -1 gives ((-1 % 7) + 7) % 7 = 6, Fri.
    return int(((day % 7) + 7) % 7);
}

QDate CalendarDate(double date) {
    // Only the whole-day part counts, so any time of day maps to the same calendar date; SerialOf
    // is the inverse for whole days.
    static const QDate dayZero(1899, 12, 30);
    return dayZero.addDays(qint64(DatePartOf(date)));
}

double SerialOf(const QDate& date) {
    static const QDate dayZero(1899, 12, 30);
    return double(dayZero.daysTo(date));
}

// E.g. any time on 17 March gives the serial of 1 March.
double FirstOfMonth(double date) {
    const QDate day = CalendarDate(date);
    return SerialOf(QDate(day.year(), day.month(), 1));
}

// The separator between hours and minutes in the locale's time format.
QChar TimeSeparator() {
    // Skips the run of h or H letters in the locale's short time format and takes the next
    // character if it is not a letter: "HH.mm" gives '.', while no hour letter, a letter right
    // after the hours or the end of the format falls back to ':'.
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    qsizetype i = format.indexOf(u'h', 0, Qt::CaseInsensitive);
    if (i < 0)
        return u':';
    while (i < format.size() && format[i].toLower() == u'h')
        ++i;
    if (i < format.size() && !format[i].isLetter())
        return format[i];
    return u':';
}

// Hours and minutes of the first five characters, whatever separates them.
double StartTimeFromText(const QString& text) {
    const QString head = text.left(5);
    int numbers[2] = {0, 0};
    int count = 0;
    bool inNumber = false;
    // Each run of digits is one number and any other character ends it; a third number stops the
    // scan. "9.30" gives 9 and 30, so the result is (9 × 3600000 + 30 × 60000) / 86400000 =
    // 0.395833; "09:30:00" is read only as "09:30".
    for (QChar c : head) {
        if (c.isDigit()) {
            if (!inNumber) {
                if (count == 2)
                    break;
                ++count;
                inNumber = true;
            }
            numbers[count - 1] = numbers[count - 1] * 10 + c.digitValue();
        } else {
            inNumber = false;
        }
    }
    // No digits, an hour above 23 or a minute above 59 throws EConvertError; a lone number such as
    // "7" is an hour with minute 0.
    if (count == 0 || numbers[0] > 23 || numbers[1] > 59)
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text).toStdString());
    return (numbers[0] * 3600000.0 + numbers[1] * 60000.0) / kMsPerDay;
}

QString StartTimeText(double time) {
    // Rounded to the millisecond, cut to whole seconds and written zero-padded with the locale's
    // separator: 0.395833 gives 34200 s, "09:30:00" with ':'. StartTimeFromText reads back only
    // the first five characters and accepts any separator, so a file written under one locale
    // reads under another.
    const qint64 seconds = qint64(std::round(TimeOfDayOf(time) * kMsPerDay)) / 1000;
    const QChar sep = TimeSeparator();
    return QStringLiteral("%1%2%3%4%5")
        .arg(seconds / 3600, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString ShortDate(double date) {
    return FormatDelphiDateTime(QStringLiteral("ddddd"), date);
}

QString FullDate(double date) {
    return FormatDelphiDateTime(QStringLiteral("c"), date);
}

// Which weeks of the month a weekday-of-month mask names.
struct TWeekFlags {
    // One flag per digit that occurs in the mask.
    bool Week[10] = {};
    bool Last = false;

    // E.g. "13L" sets Week[1], Week[3] and Last; other characters are ignored.
    explicit TWeekFlags(const QString& mask) {
        for (QChar c : mask) {
            if (c >= u'0' && c <= u'9')
                Week[c.digitValue()] = true;
        }
        Last = mask.contains(u'L');
    }
    // The decimal text of w occurs in the mask; only single digits can.
    bool Has(int w) const { return w >= 0 && w <= 9 && Week[w]; }
};

// The counting step of the weekday-of-month rule: w counts the month's days of the wanted
// weekday so far.
bool XthWeekDay(int weekday, int wanted, const QDate& date, const TWeekFlags& weeks, int& w) {
    // Only the wanted weekday counts; a wanted of -1, which WeekdayNamed gives for a mask of
    // several days, never matches.
    if (weekday != wanted)
        return false;
    ++w;
    if (weeks.Has(w))
        return true;
    // With L in the mask, the 4th or later such weekday passes when the same weekday a week on
    // lies in another month. If Tuesdays fall on the 3rd, 10th, 17th, 24th and 31st, the 31st is w
    // = 5 and passes for "L", while the 24th fails. The caller resets w on each month's 1st.
    return w >= 4 && weeks.Last && date.addDays(7).month() != date.month();
}

// The weekday index whose name equals the mask, or -1.
int WeekdayNamed(const QString& mask) {
    // The whole mask must equal one name, so "MonWed" gives -1.
    for (int i = 0; i < 7; ++i) {
        if (QStringView(kDayNames).mid(i * 3, 3) == mask)
            return i;
    }
    return -1;
}

} // namespace

QString OrdinalText(const QString& text) {
    if (text == QLatin1String("1"))
        return QStringLiteral("1st");
    if (text == QLatin1String("2"))
        return QStringLiteral("2nd");
    if (text == QLatin1String("3"))
        return QStringLiteral("3rd");
    if (text == QLatin1String("L"))
        return QStringLiteral("Last");
    return text + QStringLiteral("th");
}

QString DayNameOf(double date) {
    return kDayNames.mid(WeekdayIndex(date) * 3, 3);
}

QString DayOfWeekMaskFrom(const std::array<bool, 7>& monToSun) {
    static const char* const kMonToSun[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    QString mask;
    // Names go in Mon-to-Sun order, e.g. Mon and Wed ticked give "MonWed"; Expand tests each name
    // with contains, so the order does not change which days match.
    for (int i = 0; i < 7; ++i) {
        if (monToSun[i])
            mask += QLatin1String(kMonToSun[i]);
    }
    return mask;
}

QString WeekOfMonthMaskFrom(const std::array<bool, 6>& weeks) {
    static const char kWeeks[] = "12345L";
    QString mask;
    // E.g. week 1 and the last ticked give "1L".
    for (int i = 0; i < 6; ++i) {
        if (weeks[i])
            mask += QLatin1Char(kWeeks[i]);
    }
    return mask;
}

double HoursFrom(double amount, TDurationUnit unit) {
    switch (unit) {
    case duMinutes:
        return amount / 60.0;
    case duHours:
        return amount;
    case duDays:
        return amount * 24.0;
    case duMonths:
        // A month counts as 365.25 / 12 = 30.4375 days, so 1 month is 730.5 hours; a value outside
        // the enum comes back unchanged.
        return amount * 24.0 * 30.4375;
    }
    return amount;
}

// --- TDateSpec

TDateSpec::TDateSpec(TrvoCollection* collection) : TrvoCollectionItem(collection) {
    // Today's date with the time dropped.
    StartingAt = std::trunc(NowSerial());
    SetAllDayEvent(true);
    SetMatchEventID(-1);
}

void TDateSpec::SetMatchEventID(int value) {
    FMatchEventID = value;
}

TDatePattern* TDateSpec::MatchEvent() const {
    if (CurrentRoster == nullptr || !CurrentRoster->Patterns || FMatchEventID == -1)
        return nullptr;
    return CurrentRoster->Patterns->FindIndex(FMatchEventID);
}

double TDateSpec::EndDate() const {
    const double x = StartingAt + DurationHours / 24.0;
    // A sum landing exactly on midnight is pulled back by kOneSecondLess: start 45000.0 for 24
    // hours gives 45001.0, reported as 45000.999988.
    if (x - std::trunc(x) == 0)
        return x - kOneSecondLess;
    return x;
}

void TDateSpec::SetEndDate(double value) {
    double x = value;
    if (Interval == riAdhoc) {
        // For an ad-hoc rule a bare date means the end of that day: start 45000 and end 45002 give
        // 45002.999988, so DurationHours is about 71.9997, three days less one second.
        if (x - std::trunc(x) == 0)
            x = x + 1 - kOneSecondLess;
        DurationHours = (x - StartingAt) * 24.0;
    } else {
        // A recurring rule measures from its start day plus its start time: EventStartTime 0.75
        // (18:00) and that day's 20:00 give 2 hours.
        DurationHours = (x - (DatePartOf(StartingAt) + EventStartTime)) * 24.0;
    }
}

bool TDateSpec::AllDayEvent() const {
    // Only ad-hoc rules can be all-day. The start must round into the first minute of its day, and
    // the end, read through EndDate, to 23:59:59 or the first minute: 00:00 for 24 hours ends at
    // 45000.999988, whose time rounds to 86399000 ms, floor 86399.
    if (Interval != riAdhoc)
        return false;
    const double startMs = std::round(TimeOfDayOf(StartingAt) * kMsPerDay);
    if (startMs >= 60000.0)
        return false;
    const double endMs = std::round(TimeOfDayOf(EndDate()) * kMsPerDay);
    return std::floor(endMs / 1000.0) == 86399.0 || endMs < 60000.0;
}

void TDateSpec::SetAllDayEvent(bool value) {
    if (!value)
        return;
    StartingAt = DatePartOf(StartingAt);
    // Rounds the duration down to whole days after a minute of slack and takes off one second: 48
    // hours becomes 47.99972, ending at 23:59:59 of the second day, and 47.99 still counts as 2
    // days.
    DurationHours = std::trunc((DurationHours + 1.0 / 60.0) / 24.0) * 24.0 - 1.0 / 3600.0;
}

int TDateSpec::DurationDays() const {
    // The 0.0007 hours, about 2.5 seconds, lets a duration one second short of whole days count
    // them: 47.99972 + 0.0007 = 48.00042, which is 2 days.
    return int(std::trunc((DurationHours + 0.0007) / 24.0));
}

TDateRec TDateSpec::AsDateRec() const {
    // Only start, duration and comment are set; Event, Locked and ColWidth keep their defaults.
    TDateRec rec;
    rec.Date = StartingAt;
    rec.DurationHours = DurationHours;
    rec.Comment = Comment;
    return rec;
}

const TDateArray& TDateSpec::GetDates() {
    // An empty fDates counts as not yet expanded, so a rule with no occurrences is walked again on
    // every call; the empty-result memo in Expand keeps that cheap.
    if (!fDates.empty())
        return fDates;
    if (CurrentRoster == nullptr)
        return fDates;
    // The horizon runs from the roster's start less its look-back days to the roster's end.
    Expand(CurrentRoster->StartDate() - CurrentRoster->BuildOptions.LookBackDays,
           CurrentRoster->EndDate(), fDates);
    return fDates;
}

int TDateSpec::DateCount() {
    return int(GetDates().size());
}

bool TDateSpec::TEmptyResult::Matches(const TDateSpec& spec, double horizonStart,
                                      double periodEnd) const {
    // Compares every field the recurring walk reads, so a change to any of them, or to the
    // horizon, makes the memo miss even without ClearDates.
    return Valid && HorizonStart == horizonStart && PeriodEnd == periodEnd &&
           Interval == spec.Interval && StartingAt == spec.StartingAt &&
           DurationHours == spec.DurationHours && EventStartTime == spec.EventStartTime &&
           Every_X_Intervals == spec.Every_X_Intervals && DayOfMonth == spec.DayOfMonth &&
           Month == spec.Month && DayOfWeekMask == spec.DayOfWeekMask &&
           WeekOfMonthMask == spec.WeekOfMonthMask;
}

void TDateSpec::Expand(double horizonStart, double periodEnd, TDateArray& out) {
    // The output is replaced, never appended to.
    out.clear();
    if (Interval == riAdhoc) {
        // Included when it starts before the day after periodEnd and ends at or after
        // horizonStart; periodEnd 45030 admits a start up to just before 45031.
        if (StartingAt < periodEnd + 1 && StartingAt + DurationHours / 24.0 >= horizonStart)
            out.push_back(AsDateRec());
        return;
    }
    if (Interval == riMatchEvent) {
        // Copies the other event's own GetDates result, not filtered by the horizon given here; an
        // ID with no event gives nothing.
        if (TDatePattern* event = MatchEvent())
            out = event->GetDates();
        return;
    }

    // These repair the rule's own fields, not a copy: an interval count of 0 becomes 1 and a
    // duration of 0 a whole day, before the memo check, so the memo stores repaired values.
    if (Every_X_Intervals == 0)
        Every_X_Intervals = 1;
    const int x = Every_X_Intervals;
    if (DurationHours == 0)
        DurationHours = 24;
    // A rule that found nothing in this horizon finds nothing again until it changes; callers
    // ask an empty pattern over and over.
    if (fEmptyResult.Matches(*this, horizonStart, periodEnd))
        return;

    double d;
    // With x above 1 the count starts from the rule's own start so the cycle keeps its phase; with
    // x of 1 every day of the horizon is tested. The weekday-of-month walk backs up to the 1st so
    // w counts that month from its first day.
    if (Interval == riWeekdayOfMonth)
        d = FirstOfMonth(x > 1 ? StartingAt : horizonStart);
    else
        d = x > 1 ? StartingAt : horizonStart;

    bool weeklyDays[7];
    for (int i = 0; i < 7; ++i)
        weeklyDays[i] = DayOfWeekMask.contains(QStringView(kDayNames).mid(i * 3, 3));
    const int wantedWeekday = WeekdayNamed(DayOfWeekMask);
    const TWeekFlags weeks(WeekOfMonthMask);
    const double limit = periodEnd + 1;

    // r counts the interval's steps: days walked for daily and weekly, matching days for
    // day-of-month, months begun for weekday-of-month; w counts the wanted weekday within the
    // current month.
    int r = 0;
    int w = 0;
    while (SameDayCompare(sdGreater, limit, d)) {
        const double day = DatePartOf(d);
        // Each occurrence carries the rule's start time on that day; d + 1 at the end of the step
        // moves to the same time next day.
        d = day + EventStartTime;
        const int weekday = WeekdayIndex(day);
        bool pass = false;
        switch (Interval) {
        case riDaily:
            // Every xth day from the start: x = 3 passes days 0, 3 and 6.
            pass = r % x == 0;
            ++r;
            break;
        case riEveryWeekDay:
            pass = weekday >= 2; // not Sat (0) or Sun (1)
            break;
        case riWeekly:
            // r / 7 numbers weeks from the walk's first day, not from a fixed weekday: with x = 2,
            // days 0 to 6 pass on ticked weekdays, 7 to 13 are skipped, 14 to 20 pass.
            pass = (r / 7) % x == 0 && weeklyDays[weekday];
            ++r;
            break;
        case riDayOfMonth: {
            const bool onDay = CalendarDate(day).day() == DayOfMonth;
            // r grows before the test, so with x = 2 the first matching day gives r = 1 and is
            // skipped and the second passes; a month lacking that day, such as a 31st in April, is
            // not counted.
            if (onDay)
                ++r;
            pass = r % x == 0 && onDay;
            break;
        }
        case riWeekdayOfMonth: {
            const QDate date = CalendarDate(day);
            // Each month's 1st resets w and counts a month; && keeps XthWeekDay from counting in
            // months that r % x skips, which the reset makes harmless.
            if (date.day() == 1) {
                w = 0;
                ++r;
            }
            pass = r % x == 0 && XthWeekDay(weekday, wantedWeekday, date, weeks, w);
            break;
        }
        case riYearly: {
            const QDate date = CalendarDate(day);
            // Every_X_Intervals plays no part here.
            pass = date.month() == Month && date.day() == DayOfMonth;
            break;
        }
        // Ad-hoc and match-event rules returned earlier.
        default:
            break;
        }
        if (pass) {
            TDateRec rec;
            rec.Date = d;
            rec.DurationHours = DurationHours;
            out.push_back(std::move(rec));
        }
        d = d + 1;
    }

    // A walk that found something invalidates the memo; only an empty one records its inputs.
    fEmptyResult.Valid = out.empty();
    if (fEmptyResult.Valid) {
        fEmptyResult.HorizonStart = horizonStart;
        fEmptyResult.PeriodEnd = periodEnd;
        fEmptyResult.Interval = Interval;
        fEmptyResult.StartingAt = StartingAt;
        fEmptyResult.DurationHours = DurationHours;
        fEmptyResult.EventStartTime = EventStartTime;
        fEmptyResult.Every_X_Intervals = Every_X_Intervals;
        fEmptyResult.DayOfMonth = DayOfMonth;
        fEmptyResult.Month = Month;
        fEmptyResult.DayOfWeekMask = DayOfWeekMask;
        fEmptyResult.WeekOfMonthMask = WeekOfMonthMask;
    }
}

bool TDateSpec::Includes(double aDateTime) {
    double value = aDateTime;
    // A recurring rule without a start time has its occurrences at midnight, so the time is
    // dropped to let any moment of such a day match through sdEqual. Excluded is not applied here,
    // unlike Overlaps.
    if (UsePattern() && EventStartTime == 0)
        value = DatePartOf(value);
    for (const TDateRec& rec : GetDates()) {
        if (SameDayCompare(sdEqual, rec.Date, value))
            return true;
    }
    return false;
}

bool TDateSpec::Overlaps(const TDateRec& aDateRec) {
    bool result = false;
    // Recurring rules test every expanded occurrence; ad-hoc and match-event rules test only their
    // own start and duration, and Excluded inverts either answer.
    if (UsePattern()) {
        for (const TDateRec& rec : GetDates()) {
            if (DateRecsOverlap(rec, aDateRec)) {
                result = true;
                break;
            }
        }
    } else {
        result = DateRecsOverlap(AsDateRec(), aDateRec);
    }
    return Excluded ? !result : result;
}

bool TDateSpec::IsXthWeekDay(double d, int& w) const {
    // Rebuilds the week flags from the mask on each call; the caller keeps w and resets it each
    // month, as Expand does.
    return XthWeekDay(WeekdayIndex(d), WeekdayNamed(DayOfWeekMask), CalendarDate(d),
                      TWeekFlags(WeekOfMonthMask), w);
}

QString TDateSpec::Cycle() const {
    switch (Interval) {
    case riDaily:
    case riEveryWeekDay:
        return QStringLiteral("Daily");
    case riWeekly:
        return QStringLiteral("Weekly");
    case riDayOfMonth:
        return QStringLiteral("Monthly");
    case riWeekdayOfMonth:
        // A five-character mask such as "12345" reads as Weekly.
        return WeekOfMonthMask.size() == 5 ? QStringLiteral("Weekly") : QStringLiteral("Monthly");
    case riYearly:
        return QStringLiteral("Annual");
    case riAdhoc:
        return QStringLiteral("----");
    case riMatchEvent:
        return QStringLiteral("Event");
    }
    return QString();
}

QString TDateSpec::DurationDescription() const {
    qint64 n = 0;
    QString unit;
    // All-day rules count days. Otherwise more than 0.99 minute past whole hours gives minutes
    // (1.25 hours is "75 mins"), at most 0.99 hour past whole days gives days (48 is "2 days"),
    // else whole hours (5 is "5 hours"); only 1 is singular.
    if (AllDayEvent()) {
        n = DurationDays();
        unit = QStringLiteral(" day");
    } else {
        const double minutesInFraction = (DurationHours - std::trunc(DurationHours)) * 60.0;
        const double days = DurationHours / 24.0;
        if (minutesInFraction > 0.99) {
            n = qint64(std::nearbyint(DurationHours * 60.0));
            unit = QStringLiteral(" min");
        } else if ((days - std::trunc(days)) * 24.0 <= 0.99) {
            n = DurationDays();
            unit = QStringLiteral(" day");
        } else {
            n = qint64(std::trunc(DurationHours));
            unit = QStringLiteral(" hour");
        }
    }
    if (n != 1)
        unit += u's';
    return QString::number(n) + unit;
}

QString TDateSpec::Description(bool includeComment) const {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Masks naming every week of the month, which read as "Every week on".
    static const QStringList kEveryWeekMasks = {QStringLiteral("12345"), QStringLiteral("1234L"),
                                                QStringLiteral("12345L")};
    const int x = Every_X_Intervals;
    const double s = StartingAt;
    QString text;
    switch (Interval) {
    case riDaily:
        text = x > 1 ? QStringLiteral("Every %1 days, starting ").arg(x) + FullDate(s)
                     : QStringLiteral("Every day");
        break;
    case riEveryWeekDay:
        text = QStringLiteral("Every Weekday");
        break;
    case riWeekly:
        text = x > 1 ? QStringLiteral("Every %1 weeks on ").arg(x) + DayOfWeekMask +
                           QStringLiteral(" from ") + ShortDate(s)
                     : QStringLiteral("Every week on ") + DayOfWeekMask;
        break;
    case riDayOfMonth:
        text = x > 1 ? QString::asprintf("Day %d of every %d months", DayOfMonth, x) +
                           QStringLiteral(" from ") + ShortDate(s)
                     : QStringLiteral("Day %1 of every month").arg(DayOfMonth);
        break;
    case riWeekdayOfMonth: {
        const QString& m = WeekOfMonthMask;
        // One mask character gives e.g. "Last Tue"; more join all but the last with commas, so
        // "135" gives "1st, 3rd and 5th Tue".
        if (m.size() <= 1) {
            text = OrdinalText(m) + u' ' + DayOfWeekMask;
        } else {
            QStringList ordinals;
            for (qsizetype i = 0; i + 1 < m.size(); ++i)
                ordinals << OrdinalText(m.mid(i, 1));
            text = ordinals.join(QStringLiteral(", ")) + QStringLiteral(" and ") +
                   OrdinalText(m.right(1)) + u' ' + DayOfWeekMask;
        }
        if (!kEveryWeekMasks.contains(m)) {
            if (x > 1)
                text += QString::asprintf(" of every %d months", x) + QStringLiteral(" from ") +
                        ShortDate(s);
            else
                text += QStringLiteral(" of every month");
        } else if (x > 1) {
            text = QStringLiteral("Every week on ") + DayOfWeekMask + QStringLiteral(" of every ") +
                   OrdinalText(QString::number(x)) + QStringLiteral(" month") +
                   QStringLiteral(" from ") + ShortDate(s);
        } else {
            text = QStringLiteral("Every week on ") + DayOfWeekMask;
        }
        break;
    }
    case riYearly:
        // A Month outside 1 to 12 leaves the name empty; Month 3, day 17 gives "Mar 17th".
        text = (Month >= 1 && Month <= 12 ? QLatin1String(kMonths[Month - 1]) : QLatin1String()) +
               u' ' + OrdinalText(QString::number(DayOfMonth));
        break;
    case riAdhoc: {
        const double end = EndDate();
        // A range within one day, or exactly 24 hours from midnight, reads as start and duration,
        // otherwise as start to end; ad-hoc and match-event texts return without the closing
        // duration.
        if (DatePartOf(s) == DatePartOf(end) || (TimeOfDayOf(s) == 0 && DurationHours == 24))
            text = FullDate(s) + QStringLiteral(" for ") + DurationDescription();
        else if (AllDayEvent())
            text = ShortDate(s) + QStringLiteral(" to ") + ShortDate(end);
        else
            text = FullDate(s) + QStringLiteral(" to ") + FullDate(end);
        if (includeComment && !Comment.isEmpty())
            text += u' ' + Comment;
        return text;
    }
    case riMatchEvent: {
        const TDatePattern* event = MatchEvent();
        return QStringLiteral("all occurrences of Event: \"") +
               (event != nullptr ? event->Name() : QString()) + u'"';
    }
    }
    return text + QStringLiteral(" for ") + DurationDescription();
}

void TDateSpec::AssignFrom(TrvoCollectionItem* source) {
    TrvoCollectionItem::AssignFrom(source);
    // The cache is cleared so the copy expands from its new fields; a source that is not a
    // TDateSpec copies only the base item, and OldStartTime and OldUsePattern are never copied.
    ClearDates();
    auto* spec = dynamic_cast<TDateSpec*>(source);
    if (spec == nullptr)
        return;
    Excluded = spec->Excluded;
    Interval = spec->Interval;
    EventStartTime = spec->EventStartTime;
    Every_X_Intervals = spec->Every_X_Intervals;
    DayOfWeekMask = spec->DayOfWeekMask;
    DayOfMonth = spec->DayOfMonth;
    WeekOfMonthMask = spec->WeekOfMonthMask;
    OverrideDefault = spec->OverrideDefault;
    StartingAt = spec->StartingAt;
    DurationHours = spec->DurationHours;
    Comment = spec->Comment;
    SetMatchEventID(spec->MatchEventID());
    Month = spec->Month;
}

void TDateSpec::LoadExtra(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    // Called once per tag. DurationHours and DurationHrsDbl both hold hours, DurationDays holds
    // whole days, a saved UsePattern goes only to OldUsePattern since UsePattern follows Interval,
    // and an unreadable EventStartTime throws.
    if (tag == QLatin1String("Excluded"))
        Excluded = io.XMLBoolValue();
    else if (tag == QLatin1String("Interval"))
        Interval = TInterval(io.XMLIntValue());
    else if (tag == QLatin1String("StartingAt"))
        StartingAt = io.XMLDateValue();
    else if (tag == QLatin1String("DurationHours") || tag == QLatin1String("DurationHrsDbl"))
        DurationHours = io.XMLRealValue();
    else if (tag == QLatin1String("DurationDays"))
        DurationHours = double(io.XMLIntValue()) * 24.0;
    else if (tag == QLatin1String("Comment"))
        Comment = io.XMLHtmlValue();
    else if (tag == QLatin1String("MatchEventID"))
        SetMatchEventID(int(io.XMLIntValue()));
    else if (tag == QLatin1String("EventStartTime")) {
        EventStartTime = StartTimeFromText(io.XMLValue);
        OldStartTime = EventStartTime;
    } else if (tag == QLatin1String("Every_X_Intervals"))
        Every_X_Intervals = int(io.XMLIntValue());
    else if (tag == QLatin1String("DayOfWeekMask"))
        DayOfWeekMask = io.XMLValue;
    else if (tag == QLatin1String("DayOfMonth"))
        DayOfMonth = int(io.XMLIntValue());
    else if (tag == QLatin1String("WeekOfMonthMask"))
        WeekOfMonthMask = io.XMLValue;
    else if (tag == QLatin1String("OverrideDefault"))
        OverrideDefault = io.XMLBoolValue();
    else if (tag == QLatin1String("Month"))
        Month = int(io.XMLIntValue());
    else if (tag == QLatin1String("UsePattern"))
        OldUsePattern = io.XMLBoolValue();
}

void TDateSpec::SaveExtra(TGlobalIO& io) {
    if (Excluded)
        io.WriteBoolField(QStringLiteral("Excluded"), true);
    io.WriteIntField(QStringLiteral("Interval"), int(Interval));
    io.WriteDateField(QStringLiteral("StartingAt"), StartingAt);
    // A zero writes no real field, and a rule read without one takes the new rule's duration.
    if (DurationHours == 0)
        io.WriteTagField(QStringLiteral("DurationHours"), QStringLiteral("0"));
    else
        io.WriteRealField(QStringLiteral("DurationHours"), DurationHours);
    if (!Comment.isEmpty())
        io.WriteTagField(QStringLiteral("Comment"), HtmlEscape(Comment));
    if (FMatchEventID != -1)
        io.WriteIntField(QStringLiteral("MatchEventID"), FMatchEventID);
    // Ad-hoc and match-event rules stop after the common fields; the pattern fields follow only
    // for recurring rules, and a start time only when above 0.
    if (!UsePattern())
        return;
    if (EventStartTime > 0)
        io.WriteTagField(QStringLiteral("EventStartTime"), StartTimeText(EventStartTime));
    io.WriteIntField(QStringLiteral("Every_X_Intervals"), Every_X_Intervals);
    io.WriteTagField(QStringLiteral("DayOfWeekMask"), DayOfWeekMask);
    io.WriteIntField(QStringLiteral("DayOfMonth"), DayOfMonth);
    io.WriteTagField(QStringLiteral("WeekOfMonthMask"), WeekOfMonthMask);
    io.WriteBoolField(QStringLiteral("OverrideDefault"), OverrideDefault);
    io.WriteIntField(QStringLiteral("Month"), Month);
}
