/*
 * Expands a date pattern's rules into one cached list of occurrences, answers questions about that
 * list, and loads, saves and copies patterns, including files older than 2.6. GetDates asks each
 * TDateSpec for its dates and splits them into IncludeDates and ExcludeDates by the rule's
 * Excluded flag. It then drops inclusions that overlap an exception, and sorts and deduplicates
 * the rest into fDates. Includes, Overlaps, DateCount and IsAbsent read that cache and expand it
 * on demand. A non-empty cache is never rebuilt by itself, so ClearDates must follow any change to
 * the rules. Legacy loading collects ranges in LoadExtra and turns them into rules in AfterLoad.
 */
#include "domain/date_pattern.h"

#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Comparison codes passed as the first argument of SameDayCompare.
enum : int { sdLessEq = 0, sdEqual = 1, sdGreaterEq = 2, sdGreater = 3, sdLess = 4 };

// Files from before this version keep a pattern's single rule and its date ranges in the
// pattern's own element.
constexpr double kDateSpecsVersion = 2.599999;

// One surviving occurrence keyed as the date text, duration text and comment, joined by U+0001
// and ordered case-insensitively. The two numbers have fixed decimals, so their texts compare
// position by position and the joined text orders exactly as the three parts in turn do.
struct TOccurrenceKey {
    QString DateText;
    // Three decimals, so durations that round to the same thousandth of an hour make equal keys.
    QString DurationText;
    QString Comment;
    // Filled only after deduplication, by reading the texts back, so the cached values carry the
    // texts' rounding.
    double Date = 0;
    double DurationHours = 0;
};

// The three parts are compared in turn. Only the comment ignores case, so "Choir" and "choir" on
// the same date and duration make equal keys and collapse into one occurrence.
int CompareKeys(const TOccurrenceKey& a, const TOccurrenceKey& b) {
    int order = QString::compare(a.DateText, b.DateText, Qt::CaseSensitive);
    if (order != 0)
        return order;
    order = QString::compare(a.DurationText, b.DurationText, Qt::CaseSensitive);
    if (order != 0)
        return order;
    return QString::compare(a.Comment, b.Comment, Qt::CaseInsensitive);
}

// Tolerant start and end of a record, as the overlap rule rounds them.
struct TRoundedSpan {
    double Start;
    double End;
};

// Used only for the exclusion test in GetDates, where both spans are rounded the same way.
TRoundedSpan RoundedSpan(const TDateRec& rec) {
    return {SameDayRound(rec.Date), SameDayRound(rec.Date + rec.DurationHours / 24.0)};
}

// An empty list gives an empty text, which Description and Absences test to leave out their NOT
// and EXCEPT parts.
QString JoinDescriptions(const std::vector<TDateSpec*>& specs) {
    QStringList parts;
    for (const TDateSpec* spec : specs)
        parts << spec->Description(true);
    return parts.join(QStringLiteral("; "));
}

} // namespace

// Empty by default, and then SaveExtra writes every pattern.
std::function<bool(const TDatePattern&)> TDatePattern::ProfileSaveFilter;

// The colour starts at the grid border colour, which SaveExtra treats as the default and does not
// write.
TDatePattern::TDatePattern(TrvoCollection* collection)
    : TrvoCollectionItem(collection), DateSpecs(this, QStringLiteral("DateSpecs")),
      FColour(GlobalSettings().GridBorderColor) {}

TDatePattern::~TDatePattern() = default;

// False when no roster is current, so the pattern then reads the modern tags.
bool TDatePattern::LegacyFile() const {
    return CurrentRoster != nullptr && CurrentRoster->OldVersion < kDateSpecsVersion;
}

// Each rule keeps its own cache, so both levels are cleared; otherwise the next expansion would
// reuse stale rule dates.
void TDatePattern::ClearDates() {
    fDates.clear();
    for (TDateSpec* spec : DateSpecs.Items())
        spec->ClearDates();
}

const TDateArray& TDatePattern::GetDates() {
    // A rule that matches its own event, directly or round a circle of events, sees the
    // pattern as empty instead of expanding it without end.
    if (!fDates.empty() || fExpanding)
        return fDates;
    // Reset at the end of the expansion. A nested call from a rule that matches this pattern
    // meanwhile returns the still-empty cache.
    fExpanding = true;

    // Rebuilt on each expansion; ClearDates leaves these two lists as they were.
    IncludeDates.clear();
    ExcludeDates.clear();
    for (TDateSpec* spec : DateSpecs.Items()) {
        const TDateArray& dates = spec->GetDates();
        TDateArray& target = spec->Excluded ? ExcludeDates : IncludeDates;
        target.insert(target.end(), dates.begin(), dates.end());
    }

    std::vector<TRoundedSpan> excluded;
    excluded.reserve(ExcludeDates.size());
    for (const TDateRec& rec : ExcludeDates)
        excluded.push_back(RoundedSpan(rec));

    std::vector<TOccurrenceKey> keys;
    keys.reserve(IncludeDates.size());
    for (const TDateRec& rec : IncludeDates) {
        const TRoundedSpan span = RoundedSpan(rec);
        const bool hit = std::any_of(excluded.begin(), excluded.end(), [&](const TRoundedSpan& ex) {
            // The overlap is strict. An occurrence from 9:00 to 12:00 and an exception from 12:00
            // to 14:00 share only an end point, so the occurrence is kept.
            return span.End > ex.Start && ex.End > span.Start;
        });
        if (hit)
            continue;
        TOccurrenceKey key;
        // Example: date 45000.375 gives "45000.3750000000" and a duration of 2.5 gives "2.500".
        key.DateText = QString::number(rec.Date, 'f', 10);
        key.DurationText = QString::number(rec.DurationHours, 'f', 3);
        key.Comment = rec.Comment;
        keys.push_back(std::move(key));
    }

    // A sorted list that ignores duplicates keeps the first of equal texts: a stable sort
    // followed by dropping the later members of each run gives the same list.
    std::stable_sort(
        keys.begin(), keys.end(),
        [](const TOccurrenceKey& a, const TOccurrenceKey& b) { return CompareKeys(a, b) < 0; });
    // std::unique keeps the first key of each equal run, and after the stable sort that is the key
    // from the earliest rule.
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const TOccurrenceKey& a, const TOccurrenceKey& b) {
                               return CompareKeys(a, b) == 0;
                           }),
               keys.end());
    // The cache holds the values as read back from their texts.
    for (TOccurrenceKey& key : keys) {
        // Example: a duration of 1.23456 hours is cached as 1.235.
        key.Date = key.DateText.toDouble();
        key.DurationHours = key.DurationText.toDouble();
    }

    // Same-time duplicates, walked from the end: of two neighbours at one time the later one
    // survives when it carries a comment, else the earlier one does.
    bool havePrevious = false;
    double previousDate = 0;
    bool previousHasComment = false;
    // Walking backwards lets erase remove an element without moving any index still to be visited.
    for (int i = int(keys.size()) - 1; i >= 0; --i) {
        const double date = keys[i].Date;
        const bool hasComment = !keys[i].Comment.isEmpty();
        // Example: on one date, a 1.000-hour and a 2.000-hour occurrence, neither with a comment,
        // sort with the 1-hour one first. The later one has no comment, so the 2-hour one is
        // erased.
        if (havePrevious && SameDayCompare(sdEqual, date, previousDate)) {
            if (previousHasComment)
                keys.erase(keys.begin() + i);
            else
                keys.erase(keys.begin() + i + 1);
        }
        havePrevious = true;
        previousDate = date;
        previousHasComment = hasComment;
    }

    fDates.reserve(keys.size());
    for (TOccurrenceKey& key : keys) {
        TDateRec rec;
        rec.Date = key.Date;
        rec.DurationHours = key.DurationHours;
        // Moved out, since the keys are discarded after this loop.
        rec.Comment = std::move(key.Comment);
        fDates.push_back(std::move(rec));
    }
    fExpanding = false;
    return fDates;
}

// Expands first when the cache is empty.
int TDatePattern::DateCount() {
    return int(GetDates().size());
}

// Only occurrence starts are matched, so durations play no part.
bool TDatePattern::Includes(double aDateTime) {
    for (const TDateRec& rec : GetDates()) {
        if (SameDayCompare(sdEqual, rec.Date, aDateTime))
            return true;
    }
    return false;
}

// Reads the filtered cache, so occurrences removed by exceptions never match.
bool TDatePattern::Overlaps(const TDateRec& aDateRec) {
    for (const TDateRec& rec : GetDates()) {
        if (DateRecsOverlap(rec, aDateRec))
            return true;
    }
    return false;
}

// Does not expand, so the answer reflects the rules as they stood at the last expansion.
bool TDatePattern::IsExcluded(const TDateRec& aDateRec) const {
    for (const TDateRec& rec : ExcludeDates) {
        if (DateRecsOverlap(rec, aDateRec))
            return true;
    }
    return false;
}

bool TDatePattern::IsAbsent(const TDateRec& aDateRec) {
    // Called only so that IncludeDates and ExcludeDates are filled; a non-empty cache leaves them
    // from the last expansion.
    GetDates();
    const double recEnd = aDateRec.Date + aDateRec.DurationHours / 24.0;
    // An exception that covers the whole record, from its start to its end, wins over any
    // inclusion.
    for (const TDateRec& rec : ExcludeDates) {
        if (SameDayCompare(sdLessEq, rec.Date, aDateRec.Date) &&
            SameDayCompare(sdGreaterEq, rec.Date + rec.DurationHours / 24.0, recEnd))
            return false;
    }
    // Checks the raw inclusions, not the cache. Example: absent Monday 9:00 to 17:00, except 12:00
    // to 13:00. A record from 12:00 to 13:00 is covered by the exception, so it is not absent. A
    // record from 11:00 to 13:00 is not covered, but it overlaps the inclusion, so it is absent.
    for (const TDateRec& rec : IncludeDates) {
        if (DateRecsOverlap(rec, aDateRec))
            return true;
    }
    return false;
}

// Prefers the first inclusive rule with a recurrence, then any inclusive rule. Returns nullptr
// when every rule is an exception or there are none.
TDateSpec* TDatePattern::DefaultPattern() const {
    for (TDateSpec* spec : DateSpecs.Items()) {
        if (spec->UsePattern() && !spec->Excluded)
            return spec;
    }
    for (TDateSpec* spec : DateSpecs.Items()) {
        if (!spec->Excluded)
            return spec;
    }
    return nullptr;
}

void TDatePattern::RemoveMatchEvent(TDatePattern* aEvent) {
    if (aEvent == nullptr)
        return;
    for (int i = DateSpecs.Count() - 1; i >= 0; --i) {
        TDateSpec* spec = DateSpecs.At(i);
        if (spec->Interval != riMatchEvent || spec->MatchEvent() != aEvent)
            continue;
        // Cleared before the deletion so that DefaultDateSpec never points at a deleted rule.
        if (spec == DefaultDateSpec)
            DefaultDateSpec = nullptr;
        DateSpecs.Delete(i);
    }
}

// With exactly one flag set, only that side is described; with neither, the text is empty. With
// both, the inclusions come first, then " and NOT " and the exceptions when there are any.
QString TDatePattern::Description(bool included, bool excluded) const {
    std::vector<TDateSpec*> inclusive;
    std::vector<TDateSpec*> exceptions;
    for (TDateSpec* spec : DateSpecs.Items())
        (spec->Excluded ? exceptions : inclusive).push_back(spec);
    if (included != excluded)
        return JoinDescriptions(excluded ? exceptions : inclusive);
    if (!included)
        return QString();
    const QString notText = JoinDescriptions(exceptions);
    if (notText.isEmpty())
        return JoinDescriptions(inclusive);
    return JoinDescriptions(inclusive) + QStringLiteral(" and NOT ") + notText;
}

QString TDatePattern::Absences(double aDateFrom, double aDateTo) const {
    // A zero end date means no upper limit.
    const double dateTo = aDateTo == 0 ? 9999999.0 : aDateTo;
    std::vector<TDateSpec*> inclusive;
    std::vector<TDateSpec*> exceptions;
    for (TDateSpec* spec : DateSpecs.Items()) {
        // Skips one-off rules outside the window, meaning those that start after its end or end on
        // or before its start. Rules with a recurrence are always kept.
        if (!spec->UsePattern() && (spec->StartingAt > dateTo || spec->EndDate() <= aDateFrom))
            continue;
        (spec->Excluded ? exceptions : inclusive).push_back(spec);
    }
    const QString exceptText = JoinDescriptions(exceptions);
    if (exceptText.isEmpty())
        return JoinDescriptions(inclusive);
    return JoinDescriptions(inclusive) + QStringLiteral("; ") + QStringLiteral(" EXCEPT ") +
           exceptText;
}

void TDatePattern::AssignFrom(TrvoCollectionItem* source) {
    TrvoCollectionItem::AssignFrom(source);
    auto* pattern = dynamic_cast<TDatePattern*>(source);
    // Copying onto itself would clear the very rules being read, so the list is rebuilt only from
    // another pattern.
    if (pattern != nullptr && pattern != this) {
        DefaultDateSpec = nullptr;
        DateSpecs.Clear();
        for (TDateSpec* spec : pattern->DateSpecs.Items()) {
            // Each copy keeps the source rule's IDX. A rule that AddItem does not return is
            // skipped.
            if (TDateSpec* copy = DateSpecs.AddItem(spec->IDX))
                copy->AssignFrom(spec);
        }
    }
    // Runs even when the source is not a pattern.
    ClearDates();
}

void TDatePattern::LoadExtra(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    if (!LegacyFile()) {
        if (tag == QLatin1String("DateSpecs")) {
            DateSpecs.Load(io);
        } else if (tag == QLatin1String("Colour")) {
            // A Colour tag resets WhiteText. SaveExtra writes WhiteText right after Colour, so a
            // saved flag is read back afterwards.
            FColour = int(io.XMLIntValue());
            WhiteText = false;
        } else if (tag == QLatin1String("WhiteText")) {
            WhiteText = io.XMLBoolValue();
        } else if (tag == QLatin1String("EnforcedBreakHrs")) {
            ZEnforcedBreakHrs = io.XMLRealValue();
        }
        return;
    }
    // The first legacy tag creates the rule that takes the pattern's own rule tags, along with
    // both range lists.
    if (!XIncludeDates) {
        DefaultDateSpec = DateSpecs.AddItem(0);
        XIncludeDates = std::make_unique<TDateRangeList>(this, QStringLiteral("IncludeDates"));
        XExcludeDates = std::make_unique<TDateRangeList>(this, QStringLiteral("ExcludeDates"));
    }
    if (tag == QLatin1String("IncludeDates"))
        XIncludeDates->Load(io);
    else if (tag == QLatin1String("ExcludeDates"))
        XExcludeDates->Load(io);
    else if (DefaultDateSpec != nullptr)
        DefaultDateSpec->LoadExtra(io);
}

void TDatePattern::ConvertLegacyRanges() {
    const auto convert = [this](TDateRangeList& ranges, bool excluded) {
        for (TDateRange* range : ranges.Items()) {
            TDateSpec* spec = DateSpecs.AddItem(0);
            spec->Interval = riAdhoc;
            spec->Excluded = excluded;
            spec->StartingAt = range->StartDate();
            spec->SetEndDate(range->EndDate());
            spec->Comment = range->Comment();
            // Re-applies, through the rule's own setter, the all-day flag the range already meets.
            if (spec->AllDayEvent())
                spec->SetAllDayEvent(true);
        }
        ranges.Clear();
    };
    convert(*XIncludeDates, false);
    convert(*XExcludeDates, true);
    // The rule that took the pattern's own tags is kept only when it held a recurrence; otherwise
    // it is deleted along with the range lists.
    if (DefaultDateSpec != nullptr && !DefaultDateSpec->OldUsePattern) {
        DateSpecs.Delete(DateSpecs.IndexOf(DefaultDateSpec));
        DefaultDateSpec = nullptr;
        XIncludeDates.reset();
        XExcludeDates.reset();
    }
}

void TDatePattern::AfterLoad() {
    // Both lists exist only when LoadExtra read at least one legacy tag.
    if (LegacyFile() && XIncludeDates && XExcludeDates)
        ConvertLegacyRanges();
}

void TDatePattern::RemoveUnresolvedMatchEvents() {
    for (int i = DateSpecs.Count() - 1; i >= 0; --i) {
        TDateSpec* spec = DateSpecs.At(i);
        if (spec->Interval != riMatchEvent || spec->MatchEvent() != nullptr)
            continue;
        if (spec == DefaultDateSpec)
            DefaultDateSpec = nullptr;
        DateSpecs.Delete(i);
    }
}

void TDatePattern::SaveExtra(TGlobalIO& io) {
    // A rejecting filter writes nothing at all, not even the name.
    if (ProfileSaveFilter && !ProfileSaveFilter(*this))
        return;
    // Read back unescaped, as every item's name is: a raw "<" would end the value.
    io.WriteTagField(QStringLiteral("Name"), HtmlEscape(fName));
    if (FColour != GlobalSettings().GridBorderColor) {
        io.WriteIntField(QStringLiteral("Colour"), FColour);
        io.WriteBoolField(QStringLiteral("WhiteText"), WhiteText);
    }
    // A zero or negative break is not written, so a fresh pattern reads it back as 0.
    if (ZEnforcedBreakHrs > 0)
        io.WriteRealField(QStringLiteral("EnforcedBreakHrs"), ZEnforcedBreakHrs);
    DateSpecs.Save(io);
}

void TDatePatternList::Load(TGlobalIO& io) {
    TrvoCollectionOf<TDatePattern>::Load(io);
    // Only once the whole list is read can a rule that copies a later event find it.
    for (TDatePattern* pattern : Items())
        pattern->RemoveUnresolvedMatchEvents();
}

void TDatePatternList::ClearDates() {
    for (TDatePattern* pattern : Items())
        pattern->ClearDates();
}

// Only an absence looks at ownerType. A source not handled below gives empty captions.
TPatternEditorCaptions PatternEditorCaptions(TPatternSource source, TPersonType ownerType) {
    switch (source) {
    case psEvent:
        return {QStringLiteral("This event WILL occur on the following..."),
                QStringLiteral("This event will NOT occur on the following..."),
                QStringLiteral("Edit Event")};
    case psAbsence: {
        const QString who = ownerType == ptHousehold ? QStringLiteral("household")
                            : ownerType == ptGroup   ? QStringLiteral("group")
                                                     : QStringLiteral("person");
        return {QStringLiteral("This %1 WILL be absent on the following...").arg(who),
                QStringLiteral("This %1 WILL NOT be absent on the following...").arg(who),
                QStringLiteral("Edit Absence")};
    }
    case psRoleMemberAbsence:
        return {QStringLiteral("This role-member WILL be absent on the following..."),
                QStringLiteral("This role-member will NOT be absent on the following..."),
                QStringLiteral("Edit Role-member Absence")};
    case psPreassignment:
        return {QStringLiteral("This person is pre-assigned to the following..."),
                QStringLiteral("Do NOT pre-assign this person to the following..."),
                QStringLiteral("Edit Pre-assignment")};
    case psRolePattern:
        return {QString(), QStringLiteral("Role will NOT be valid on the following..."),
                QStringLiteral("Edit Role pattern")};
    }
    return {};
}
