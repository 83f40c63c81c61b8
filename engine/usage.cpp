/*
 * Counts how much each person serves and tests planned placements against usage limits. TUsage
 * keeps the slots a person occupies and derives from them a sorted list of distinct services (a
 * minute plus an event name) and of distinct days, with counters for the whole schedule and for
 * the scheduling period. An addition can update the counters at once, while a removal marks them
 * for a rebuild on the next read. TUsageTarget holds one limit: a fixed usage per period, in
 * times, hours or days, optionally narrowed to a role group and an event group. It feeds its own
 * TUsage through IncrementUsage and DecrementUsage, asks it in WouldExceed whether one more slot
 * breaks the limit, and converts itself to and from a one-line text and tagged fields.
 */
#include "engine/usage.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/role_group.h"
#include "engine/time_slot.h"
#include "foundation/date_format.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Milliseconds per minute, turning the time part from SplitSerial into whole minutes.
constexpr qint64 kMsPerMinute = 60000;


// Two slots at the same minute for the same event are one service, so a person holding two roles
// of one occurrence counts once. Example: day 45000 at 10:30 gives Minute 45000*1440 + 630 =
// 64800630. A date SplitSerial cannot split gets kUndated, so such slots of one event share a key.
// The event is read as set, without a lookup.
TServiceKey ServiceKey(TTimeSlot* slot) {
    TServiceKey key;
    qint64 days = 0;
    qint64 ms = 0;
    key.Minute = SplitSerial(slot->SlotDate(), days, ms) ? days * 1440 + ms / kMsPerMinute
                                                           : TServiceKey::kUndated;
    if (TDatePattern* event = slot->GetMyEventIfSet())
        key.Event = event->Name();
    return key;
}

// The whole-day part of the slot date, or kUndated when it cannot be split; day counts use it
// whatever the event.
qint64 DayKey(TTimeSlot* slot) {
    qint64 days = 0;
    qint64 ms = 0;
    return SplitSerial(slot->SlotDate(), days, ms) ? days : TServiceKey::kUndated;
}

// Half-open: a slot exactly at to falls outside, so back-to-back windows never both count it.
bool InWindow(TTimeSlot* slot, double from, double to) {
    return slot->SlotDate() >= from && slot->SlotDate() < to;
}

// A stored value out of range falls back to the first value instead of being cast to a value the
// enum does not name; the two functions below do the same.
TUsageUnits UnitsFromInt(qint64 value) {
    return value >= uuTimes && value <= uuDays ? static_cast<TUsageUnits>(value) : uuTimes;
}

TUsageType TypeFromInt(qint64 value) {
    return value >= utAverage && value <= utNone ? static_cast<TUsageType>(value) : utAverage;
}

TPeriodType PeriodTypeFromInt(qint64 value) {
    return value >= ptCurrentPeriod && value <= ptYear ? static_cast<TPeriodType>(value)
                                                       : ptCurrentPeriod;
}

// Both tables are indexed by the unit, so their order follows TUsageUnits from uuTimes to uuDays.
// The trailing space lets AsStringEx append the next word. Example: 3 with uuHours gives "3 hours
// ", 1 with uuDays gives "1 day ".
QString UnitsText(int fixedUsage, TUsageUnits units) {
    static const char* const single[] = {"1 time ", "1 hour ", "1 day "};
    static const char* const plural[] = {" times ", " hours ", " days "};
    if (fixedUsage == 1)
        return QString::fromLatin1(single[units]);
    return QString::number(fixedUsage) + QLatin1String(plural[units]);
}

// A count above one adds the number and a plural s: two weeks give "2 Weeks", one week just
// "Week". LoadFromString strips both again.
QString PeriodText(const TUsagePeriod& period) {
    const QString word = PeriodTypeWord(period.PeriodType);
    if (period.Count > 1)
        return QString::number(period.Count) + u' ' + word + u's';
    return word;
}

// A two-digit year reads as the 1900s; usage periods start in this century.
double ShortDateFromText(const QString& text) {
    const QLocale locale;
    QDate date = locale.toDate(text.trimmed(), QLocale::ShortFormat);
    // Text the locale's short format cannot read goes to DateFromText unchanged.
    if (!date.isValid())
        return DateFromText(text.trimmed());
    // Only a short format without a four-digit year yields a two-digit year. A year read before
    // 1950 moves on a century, so "25" read as 1925 becomes 2025, while 1975 stays.
    if (!locale.dateFormat(QLocale::ShortFormat).contains(QLatin1String("yyyy")) &&
        date.year() < 1950)
        date = date.addYears(100);
    return EncodeSerial(date);
}

} // namespace

// utNone and any value outside the three types have no caption.
QString UsageTypeCaption(TUsageType value) {
    switch (value) {
    case utAverage:
        return QStringLiteral("Avg over whole schedule");
    case utMaxThisPeriod:
        return QStringLiteral("Max for each period");
    case utMaxAnyPeriod:
        return QStringLiteral("Max in any period");
    default:
        return QString();
    }
}

// Indexed by the period type, so the words follow TPeriodType from ptCurrentPeriod to ptYear.
// LoadFromString matches period text against these same words, so changing one changes what loads.
QString PeriodTypeWord(TPeriodType value) {
    static const char* const words[] = {
        "Scheduling Period", "Hour", "Day", "Week", "Month", "Year"};
    if (value < ptCurrentPeriod || value > ptYear)
        return QString();
    return QString::fromLatin1(words[value]);
}

// Old single-code periods. Example: code 3 is four weeks and code 5 three months. Code 0 and any
// unknown code mean the scheduling period.
TUsagePeriod UsagePeriodFromLegacy(int value) {
    switch (value) {
    case 1:
        return {1, ptWeek};
    case 2:
        return {2, ptWeek};
    case 3:
        return {4, ptWeek};
    case 4:
        return {1, ptMonth};
    case 5:
        return {3, ptMonth};
    case 6:
        return {1, ptYear};
    default:
        return {1, ptCurrentPeriod};
    }
}

// Approximate length in days. A month is 30.42 days, so 3 months give 91.26. The scheduling period
// counts both end days (end minus start plus one) and is 1 day without a roster.
double PeriodLengthDays(const TUsagePeriod& period) {
    switch (period.PeriodType) {
    case ptCurrentPeriod:
        return CurrentRoster ? CurrentRoster->EndDate() - CurrentRoster->StartDate() + 1 : 1;
    case ptHour:
        return period.Count / 24.0;
    case ptDay:
        return period.Count;
    case ptWeek:
        return period.Count * 7.0;
    case ptMonth:
        return period.Count * 30.42;
    case ptYear:
        return period.Count * 365.0;
    }
    return 1;
}

// --- TUsage

namespace {

// Inserts value into the sorted array unless an equal one is there; true when inserted.
template <typename T>
bool InsertSorted(std::vector<T>& sorted, T value) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), value);
    if (at != sorted.end() && *at == value)
        return false;
    sorted.insert(at, std::move(value));
    return true;
}

// Orders a service entry against a bare key, so lower_bound can search the pairs by key alone.
template <typename V>
bool ServiceBefore(const std::pair<TServiceKey, V>& entry, const TServiceKey& key) {
    return entry.first < key;
}

// Adds the service with its value unless it is there already: the first value met stays.
template <typename V>
bool InsertService(std::vector<std::pair<TServiceKey, V>>& services, TServiceKey key, V value) {
    // The value kept is the first slot met for the service; its hours then stand for the whole
    // service in the counters.
    const auto at =
        std::lower_bound(services.begin(), services.end(), key, ServiceBefore<V>);
    if (at != services.end() && at->first == key)
        return false;
    services.emplace(at, std::move(key), value);
    return true;
}

// A binary search, which needs the services sorted by key as InsertService keeps them.
bool HasService(const TUsage::TServices& services, const TServiceKey& key) {
    const auto at =
        std::lower_bound(services.begin(), services.end(), key, ServiceBefore<TTimeSlot*>);
    return at != services.end() && at->first == key;
}

} // namespace

// Adds a slot the person now occupies and returns true only when the slot starts a service not
// counted before. Outside the planning horizon a slot is taken only with AnyDate; a slot already
// held returns false and changes nothing.
bool TUsage::Add(TTimeSlot* ATimeSlot, bool AnyDate) {
    if (ATimeSlot == nullptr)
        return false;
    if (!AnyDate && !ATimeSlot->InPlanningHorizon())
        return false;
    if (Contains(ATimeSlot))
        return false;
    // Whether the slot starts a new service is read from the services list, so it must be
    // current; after an addition only the counters wait.
    if (fServicesStale)
        Recalc();
    // Appended, so the list keeps arrival order, which Recalc later follows.
    fTimeslots.push_back(ATimeSlot);
    const bool newService = InsertService(fServices, ServiceKey(ATimeSlot), ATimeSlot);
    const bool newDay = InsertSorted(fDays, DayKey(ATimeSlot));
    // During a pass no slot changes its date, length or event, so counters that are current
    // take the new slot as a recount would (it comes last in the list, so the sums add up in
    // the same order); a pass reads them after nearly every placement. Elsewhere they wait for
    // a recount, which also takes in any slot moved since.
    if (fGrowthWatched && !FNeedsCalc) {
        if (newService)
            CountService(ATimeSlot, newDay);
        return newService;
    }
    // Outside a pass, or with counters already stale, the new slot is only recorded and the
    // counters wait for a recount.
    FNeedsCalc = true;
    return newService;
}

// Mirrors Add: a slot outside the planning horizon stays counted unless it is being destroyed.
void TUsage::Remove(TTimeSlot* ATimeSlot) {
    if (ATimeSlot == nullptr || !Contains(ATimeSlot))
        return;
    if (!ATimeSlot->InPlanningHorizon() && !ATimeSlot->Destroying())
        return;
    Forget(ATimeSlot);
}

// Drops the slot whatever its date; both the services and the counters are left for the next read
// to rebuild.
void TUsage::Forget(TTimeSlot* ATimeSlot) {
    auto it = std::find(fTimeslots.begin(), fTimeslots.end(), ATimeSlot);
    if (it == fTimeslots.end())
        return;
    fTimeslots.erase(it);
    Fell();
    // Rebuilt when next read, so that a run of removals (clearing the grid) rebuilds it once.
    FNeedsCalc = true;
    fServicesStale = true;
}

// An empty usage is already consistent, so nothing waits for a rebuild.
void TUsage::Clear() {
    Fell();
    fTimeslots.clear();
    fServices.clear();
    fDays.clear();
    FAllCount = FPeriodCount = FAllDays = FPeriodDays = 0;
    FAllHours = FPeriodHours = 0;
    FNeedsCalc = false;
    fServicesStale = false;
}

// Only the slot list is copied; services, days and counters are rebuilt from it. The self check
// matters, since Clear would empty the list about to be copied.
void TUsage::AssignFrom(const TUsage& AUsage) {
    if (&AUsage == this)
        return;
    Clear();
    fTimeslots = AUsage.fTimeslots;
    Recalc();
}

bool TUsage::Contains(TTimeSlot* ATimeSlot) const {
    return std::find(fTimeslots.begin(), fTimeslots.end(), ATimeSlot) != fTimeslots.end();
}

// Adds one new service's share: its hours always, a day only for the first service on that day,
// and the period counters only for a slot in the scheduling period. Example: services of 2 and 3
// hours on one day give count 2, hours 5 and days 1.
void TUsage::CountService(TTimeSlot* slot, bool newDay) {
    const double hours = slot->SlotHours();
    ++FAllCount;
    FAllHours += hours;
    if (newDay)
        ++FAllDays;
    if (slot->InSchedulingPeriod()) {
        ++FPeriodCount;
        FPeriodHours += hours;
        if (newDay)
            ++FPeriodDays;
    }
}

// Rebuilds in list order, so the first slot of each service supplies its hours and decides whether
// it counts for the period; later slots of that service add nothing.
void TUsage::Recalc() {
    FAllCount = FPeriodCount = FAllDays = FPeriodDays = 0;
    FAllHours = FPeriodHours = 0;
    fServices.clear();
    fDays.clear();
    for (TTimeSlot* slot : fTimeslots) {
        if (InsertService(fServices, ServiceKey(slot), slot))
            CountService(slot, InsertSorted(fDays, DayKey(slot)));
    }
    FNeedsCalc = false;
    fServicesStale = false;
}

// Goes through CalcIfNeeded before reading, as every counter reader below does, so a run of
// removals is paid for once.
double TUsage::AllHours() {
    CalcIfNeeded();
    return FAllHours;
}

double TUsage::PeriodHours() {
    CalcIfNeeded();
    return FPeriodHours;
}

int TUsage::AllDays() {
    CalcIfNeeded();
    return FAllDays;
}

int TUsage::PeriodDays() {
    CalcIfNeeded();
    return FPeriodDays;
}

const TUsage::TServices& TUsage::Services() {
    CalcIfNeeded();
    return fServices;
}

const std::vector<qint64>& TUsage::Days() {
    CalcIfNeeded();
    return fDays;
}

// Distinct services in [from, to), within the role and event groups when given. Worked out afresh
// from the slot list, not from the counters, so the stale flags play no part.
int TUsage::VariableCount(double ADateFrom, double ADateTo, TRoleGroup* ARoleGroup,
                          TEventGroup* AEventGroup) {
    std::vector<TServiceKey> services;
    for (TTimeSlot* slot : fTimeslots) {
        if (!InWindow(slot, ADateFrom, ADateTo))
            continue;
        if (ARoleGroup && !ARoleGroup->HasRole(slot->MyRole()))
            continue;
        if (AEventGroup && !AEventGroup->HasEvent(slot->GetMyEvent()))
            continue;
        InsertSorted(services, ServiceKey(slot));
    }
    return static_cast<int>(services.size());
}

// As VariableCount, summing the hours of the first slot of each service met in list order.
double TUsage::VariableHours(double ADateFrom, double ADateTo, TRoleGroup* ARoleGroup,
                             TEventGroup* AEventGroup) {
    std::vector<TServiceKey> services;
    double hours = 0;
    for (TTimeSlot* slot : fTimeslots) {
        if (!InWindow(slot, ADateFrom, ADateTo))
            continue;
        if (ARoleGroup && !ARoleGroup->HasRole(slot->MyRole()))
            continue;
        if (AEventGroup && !AEventGroup->HasEvent(slot->GetMyEvent()))
            continue;
        if (InsertSorted(services, ServiceKey(slot)))
            hours += slot->SlotHours();
    }
    return hours;
}

// Distinct days in the window. Unlike the two above it takes no groups, so it counts every day the
// usage holds in the window.
int TUsage::VariableDays(double ADateFrom, double ADateTo) {
    std::vector<qint64> days;
    for (TTimeSlot* slot : fTimeslots) {
        if (InWindow(slot, ADateFrom, ADateTo))
            InsertSorted(days, DayKey(slot));
    }
    return static_cast<int>(days.size());
}

// True when the slot's service is not counted yet, so placing it would raise the counts; a second
// role at the same minute and event would not.
bool TUsage::WouldIncreaseAll(TTimeSlot* slot) {
    return slot && !HasService(Services(), ServiceKey(slot));
}

// The service test comes first, and only a slot inside the scheduling period can raise the period
// counters.
bool TUsage::WouldIncreasePeriod(TTimeSlot* slot) {
    return WouldIncreaseAll(slot) && slot->InSchedulingPeriod();
}

// Days() is kept sorted by InsertSorted, as binary_search needs.
bool TUsage::WouldIncreaseAllDays(TTimeSlot* slot) {
    return slot && !std::binary_search(Days().begin(), Days().end(), DayKey(slot));
}

bool TUsage::WouldIncreasePeriodDays(TTimeSlot* slot) {
    return WouldIncreaseAllDays(slot) && slot->InSchedulingPeriod();
}

// The spread of the spacing between successive services: the sample standard deviation of the
// gaps, in days, over their mean. A gap is taken only when its later service lies in the
// scheduling period. Fewer than two gaps, or a mean gap of zero or less, give 0. Example: gaps 7,
// 7 and 14 give mean 9.33, deviation 4.04 and a result of 0.43; evenly spaced services give 0.
double TUsage::Variation() {
    std::vector<double> gaps;
    const TTimeSlot* previous = nullptr;
    for (const auto& [key, slot] : Services()) {
        if (previous && slot->InSchedulingPeriod())
            gaps.push_back(slot->SlotDate() - previous->SlotDate());
        previous = slot;
    }
    if (fServices.size() < 2 || gaps.size() < 2)
        return 0;
    double mean = 0;
    for (double gap : gaps)
        mean += gap;
    mean /= static_cast<double>(gaps.size());
    if (mean <= 0)
        return 0;
    double squares = 0;
    for (double gap : gaps)
        squares += (gap - mean) * (gap - mean);
    return std::sqrt(squares / static_cast<double>(gaps.size() - 1)) / mean;
}

// Tests whether, around ATimeSlot, a window of ADaysPerFixedPeriod days already holds enough other
// services (by days: other days) that one more breaks AFixedUsage. The candidate itself is left
// out, and each distinct service or day is gathered once.
bool TUsage::EnfBreakExceeded(double ADaysPerFixedPeriod, TTimeSlot* ATimeSlot, int AFixedUsage,
                              TUsageUnits AUsageUnits) {
    if (ATimeSlot == nullptr)
        return false;
    const double b = ADaysPerFixedPeriod;
    const double slotDate = ATimeSlot->SlotDate();
    const bool byDays = AUsageUnits == uuDays;
    // Each neighbour service (by days: each neighbour day, as a key without event) with the
    // date its distance is measured from.
    std::vector<std::pair<TServiceKey, double>> neighbours;
    // By days the window covers whole days. With b 7 and the slot on day 100.4 it runs from day 94
    // to day 107, both included, and leaves out the slot's own day.
    if (byDays) {
        const double from = std::trunc(slotDate - b + 1);
        const double to = std::trunc(slotDate + b - 0.00001);
        const qint64 ownDay = DayKey(ATimeSlot);
        for (TTimeSlot* slot : fTimeslots) {
            if (slot == ATimeSlot)
                continue;
            const double day = std::trunc(slot->SlotDate());
            if (day < from || day > to)
                continue;
            const qint64 key = DayKey(slot);
            if (key != ownDay)
                InsertService(neighbours, TServiceKey{key, QString()}, day);
        }
    } else {
        // Otherwise the window starts b days before the slot ends and ends b days after it starts.
        // With b 7, a slot at 100.5 lasting 2 hours gives 93.583 to 107.5.
        const double from = slotDate + ATimeSlot->SlotHours() / 24.0 - b;
        const double to = slotDate + b;
        // Each slot keeps its date's SameDayKey: the window's ends are rounded once instead of
        // both dates on every comparison.
        const double fromKey = SameDayKey(from);
        const double toKey = SameDayKey(to);
        for (TTimeSlot* slot : fTimeslots) {
            if (slot == ATimeSlot)
                continue;
            // A neighbour a whole window later is outside it, as the slot is outside that
            // neighbour's window.
            if (slot->SlotDateKey() < fromKey || slot->SlotDateKey() >= toKey)
                continue;
            InsertService(neighbours, ServiceKey(slot), slot->SlotDate());
        }
    }
    // With a limit of one, any other service in the window is already too many.
    if (AFixedUsage <= 1)
        return !neighbours.empty();
    // For each neighbour X, c counts X and every other neighbour less than b days from it.
    // Example: limit 2, b 7, neighbours at days 3 and 5: for X at 3, c reaches 2, so the answer is
    // true.
    for (const auto& [keyX, dateX] : neighbours) {
        int c = 1;
        for (const auto& [keyY, dateY] : neighbours) {
            if (keyY != keyX && std::fabs(dateX - dateY) < b)
                ++c;
        }
        if (c >= AFixedUsage)
            return true;
    }
    return false;
}

// --- TUsageTarget

bool TUsageTarget::InGroups(TTimeSlot* ATimeSlot) const {
    // A target without a role group or an event group accepts every role or event; with both, the
    // slot must belong to both.
    if (ATimeSlot == nullptr)
        return false;
    if (RoleGroup && !RoleGroup->HasRole(ATimeSlot->MyRole()))
        return false;
    if (EventGroup && !EventGroup->HasEvent(ATimeSlot->GetMyEvent()))
        return false;
    return true;
}

// Usage in the fixed period that holds the slot, with periods of PeriodDays() laid end to end from
// FirstPeriodStart; 0 when the period has no length. Example: start 100, 7 days, slot at 95.5:
// floor(-0.64) is -1, so the period is [93, 100).
double TUsageTarget::FixedPeriodUsage(TTimeSlot* ATimeSlot) {
    const double p = PeriodDays();
    if (p <= 0)
        return 0;
    const double s = FirstPeriodStart;
    // floor rather than truncation: a slot before the first period start still lies in the
    // period that holds it.
    const double start = s + p * std::floor((ATimeSlot->SlotDate() - s) / p);
    const double end = start + p;
    switch (UsageUnits) {
    case uuHours:
        return Usage.VariableHours(start, end, RoleGroup, EventGroup);
    case uuDays:
        return Usage.VariableDays(start, end);
    default:
        return Usage.VariableCount(start, end, RoleGroup, EventGroup);
    }
}

// True when placing the person in ATimeSlot would break this limit. Disabled targets, targets for
// members only and slots outside the groups never do. Each test below needs both the usage already
// at the limit and the slot adding a new service or day.
bool TUsageTarget::WouldExceed(TTimeSlot* ATimeSlot) {
    if (!Enabled || AppliesToMembers || !InGroups(ATimeSlot))
        return false;
    const int f = FixedUsage;
    // For the scheduling period the period counters are compared with FixedUsage itself.
    if (UsagePeriod.PeriodType == ptCurrentPeriod) {
        switch (UsageUnits) {
        case uuHours:
            return Usage.PeriodHours() >= f && Usage.WouldIncreasePeriod(ATimeSlot);
        case uuDays:
            return Usage.PeriodDays() >= f && Usage.WouldIncreasePeriodDays(ATimeSlot);
        default:
            return Usage.PeriodCount() >= f && Usage.WouldIncreasePeriod(ATimeSlot);
        }
    }
    switch (UsageType) {
    case utAverage:
        switch (UsageUnits) {
        case uuHours:
            return Usage.AllHours() >= Target && Usage.WouldIncreaseAll(ATimeSlot);
        case uuDays:
            return Usage.AllDays() >= Target && Usage.WouldIncreaseAllDays(ATimeSlot);
        default:
            // The count is whole but Target may not be: count > Target - 1 means one more would
            // pass Target. With Target 2.5, count 2 blocks (3 > 2.5) and count 1 does not.
            return Usage.AllCount() > Target - 1 && Usage.WouldIncreaseAll(ATimeSlot);
        }
    case utMaxThisPeriod: {
        // The new-service test covers the whole schedule; the limit covers the slot's own fixed
        // period.
        const bool adds = UsageUnits == uuDays ? Usage.WouldIncreaseAllDays(ATimeSlot)
                                               : Usage.WouldIncreaseAll(ATimeSlot);
        return FixedPeriodUsage(ATimeSlot) >= f && adds;
    }
    case utMaxAnyPeriod:
        // Any window of the period's length around the slot.
        return Usage.EnfBreakExceeded(PeriodDays(), ATimeSlot, f, UsageUnits);
    case utNone:
        return false;
    }
    return false;
}

// Only slots inside the groups are counted, so the usage holds just the slots this limit is about.
void TUsageTarget::IncrementUsage(TTimeSlot* ATimeSlot) {
    if (InGroups(ATimeSlot))
        Usage.Add(ATimeSlot);
}

// Not filtered by groups: Remove ignores a slot the usage does not hold.
void TUsageTarget::DecrementUsage(TTimeSlot* ATimeSlot) {
    Usage.Remove(ATimeSlot);
}

// Target is the scheduling period's days times FixedUsage over the period length, and 0 for a
// disabled person or without a roster. Example: 91 days at 1 per 14 days gives 6.5.
void TUsageTarget::GetTargetSlots(bool PersonEnabled) {
    Target = 0;
    const double l = PeriodDays();
    if (PersonEnabled && CurrentRoster && l > 0)
        Target = CurrentRoster->SchedulePeriodDays() * FixedUsage / l;
}

// Copies the settings and the resolved groups but neither the usage, which starts empty, nor
// Target.
void TUsageTarget::AssignFrom(const TUsageTarget* source) {
    if (source == nullptr || source == this)
        return;
    Enabled = source->Enabled;
    FRoleGroupID = source->FRoleGroupID;
    FEventGroupID = source->FEventGroupID;
    FixedUsage = source->FixedUsage;
    UsagePeriod = source->UsagePeriod;
    UsageUnits = source->UsageUnits;
    UsageType = source->UsageType;
    FirstPeriodStart = source->FirstPeriodStart;
    RoleGroup = source->RoleGroup;
    EventGroup = source->EventGroup;
    AppliesToMembers = source->AppliesToMembers;
    Usage.Clear();
}

// Group pointers decide only when both sides have one, and the stored IDs are compared in any
// case. Enabled and Target do not enter, and the first period start is compared with
// SameDayCompare rather than exactly.
bool TUsageTarget::SameAs(const TUsageTarget* other) const {
    if (other == nullptr)
        return false;
    if (RoleGroup && other->RoleGroup && RoleGroup != other->RoleGroup)
        return false;
    if (EventGroup && other->EventGroup && EventGroup != other->EventGroup)
        return false;
    return FRoleGroupID == other->FRoleGroupID && FEventGroupID == other->FEventGroupID &&
           UsagePeriod.Count == other->UsagePeriod.Count &&
           UsagePeriod.PeriodType == other->UsagePeriod.PeriodType &&
           UsageUnits == other->UsageUnits && UsageType == other->UsageType &&
           SameDayCompare(1, FirstPeriodStart, other->FirstPeriodStart) &&
           FixedUsage == other->FixedUsage && AppliesToMembers == other->AppliesToMembers;
}

// Builds the text LoadFromString reads back, such as "Max 2 times in each 4 Weeks / <All Events> /
// " followed by the role group's name and " / from " with the start. The group part appears only
// when a group is set, event first, and the start only for each-period limits.
QString TUsageTarget::AsStringEx() const {
    const QString t = UnitsText(FixedUsage, UsageUnits);
    const QString p = PeriodText(UsagePeriod);
    QString text;
    switch (UsageType) {
    case utAverage:
        text = QStringLiteral("Avg ") + t + QStringLiteral("per ") + p;
        break;
    case utMaxThisPeriod:
        text = QStringLiteral("Max ") + t + QStringLiteral("in each ") + p;
        break;
    case utMaxAnyPeriod:
        text = QStringLiteral("Max ") + t + QStringLiteral("in any ") + p;
        break;
    case utNone:
        break;
    }
    if (EventGroup || RoleGroup) {
        text += QStringLiteral(" / ") +
                (EventGroup ? EventGroup->Name() : QStringLiteral("<All Events>"));
        text +=
            QStringLiteral(" / ") + (RoleGroup ? RoleGroup->Name() : QStringLiteral("<All Roles>"));
    }
    if (UsageType == utMaxThisPeriod)
        text += QStringLiteral(" / from ") + LocaleShortDate(FirstPeriodStart);
    return text;
}

QString TUsageTarget::AsString() const {
    QString text = AsStringEx();
    if (AppliesToMembers)
        text += kMembersOnlySuffix;
    return text;
}

void TUsageTarget::LoadFromString(const QString& value) {
    QString text = value;
    // The suffix is matched trimmed, so a text whose surrounding spaces were stripped still reads
    // as members only.
    AppliesToMembers = text.endsWith(kMembersOnlySuffix.trimmed());
    if (AppliesToMembers)
        text = text.left(text.size() - kMembersOnlySuffix.trimmed().size());
    text = text.trimmed();

    QStringList parts = text.split(QStringLiteral(" / "));
    const QString main = parts.takeFirst().trimmed();
    // A text that is neither Avg nor Max gives utNone and leaves the usage, units and period as
    // they were.
    if (main.startsWith(QLatin1String("Avg ")))
        UsageType = utAverage;
    else if (main.startsWith(QLatin1String("Max ")) && main.contains(QLatin1String(" in each ")))
        UsageType = utMaxThisPeriod;
    else if (main.startsWith(QLatin1String("Max ")) && main.contains(QLatin1String(" in any ")))
        UsageType = utMaxAnyPeriod;
    else
        UsageType = utNone;

    if (UsageType != utNone) {
        // Words after the four-character "Avg " or "Max ". Example: "Max 3 hours in any 2 Weeks"
        // gives FixedUsage 3 and hours; "in" skips two words, the count is 2, and "Weeks" without
        // its s gives ptWeek.
        const QStringList words = main.mid(4).split(u' ', Qt::SkipEmptyParts);
        // number, unit word, "per" | "in each" | "in any", then the period text
        if (!words.isEmpty())
            FixedUsage = StrToIntLoose(words.at(0));
        if (words.size() > 1) {
            const QString unit = words.at(1).toLower();
            if (unit.startsWith(QLatin1String("hour")))
                UsageUnits = uuHours;
            else if (unit.startsWith(QLatin1String("day")))
                UsageUnits = uuDays;
            else
                UsageUnits = uuTimes;
        }
        int at = 2;
        if (at < words.size() && words.at(at) == QLatin1String("per"))
            at += 1;
        else if (at < words.size() && words.at(at) == QLatin1String("in"))
            at += 2;
        QStringList periodWords = words.mid(at);
        UsagePeriod.Count = 1;
        if (!periodWords.isEmpty()) {
            bool isNumber = false;
            const int count = periodWords.first().toInt(&isNumber);
            if (isNumber) {
                UsagePeriod.Count = count;
                periodWords.removeFirst();
            }
        }
        // Joined back, since "Scheduling Period" is two words.
        QString word = periodWords.join(u' ');
        if (UsagePeriod.Count > 1 && word.endsWith(u's'))
            word.chop(1);
        // A word that matches no period type leaves the scheduling period.
        UsagePeriod.PeriodType = ptCurrentPeriod;
        for (int type = ptCurrentPeriod; type <= ptYear; ++type) {
            if (word.compare(PeriodTypeWord(static_cast<TPeriodType>(type)), Qt::CaseInsensitive) ==
                0)
                UsagePeriod.PeriodType = static_cast<TPeriodType>(type);
        }
    }

    // Groups and start are reset first, so parts missing from the text clear them.
    SetEventGroup(nullptr);
    SetRoleGroup(nullptr);
    FirstPeriodStart = 0;
    int groupPart = 0;
    // Parts other than "from " are positional, first the event group and then the role group; the
    // position advances even without a roster, so the role group stays second.
    for (const QString& rawPart : parts) {
        const QString part = rawPart.trimmed();
        if (part.startsWith(QLatin1String("from "))) {
            FirstPeriodStart = ShortDateFromText(part.mid(5));
            continue;
        }
        if (groupPart == 0 && CurrentRoster && CurrentRoster->EventGroups)
            SetEventGroup(CurrentRoster->EventGroups->FindName(part));
        else if (groupPart == 1 && CurrentRoster && CurrentRoster->RoleGroups)
            SetRoleGroup(CurrentRoster->RoleGroups->FindName(part));
        ++groupPart;
    }
}

// The ID follows the pointer, -1 for none, so SaveFields and SameAs agree with it.
void TUsageTarget::SetRoleGroup(TRoleGroup* value) {
    RoleGroup = value;
    FRoleGroupID = value ? value->IDX : -1;
}

void TUsageTarget::SetEventGroup(TEventGroup* value) {
    EventGroup = value;
    FEventGroupID = value ? value->IDX : -1;
}

// Turns the loaded IDs into groups of the current roster; an ID that finds no group drops to -1,
// so it is not saved again.
void TUsageTarget::ResolveGroups() {
    RoleGroup = nullptr;
    EventGroup = nullptr;
    if (FRoleGroupID >= 0 && CurrentRoster && CurrentRoster->RoleGroups)
        RoleGroup = CurrentRoster->RoleGroups->FindIndex(FRoleGroupID);
    if (FEventGroupID >= 0 && CurrentRoster && CurrentRoster->EventGroups)
        EventGroup = CurrentRoster->EventGroups->FindIndex(FEventGroupID);
    if (!RoleGroup)
        FRoleGroupID = -1;
    if (!EventGroup)
        FEventGroupID = -1;
}

// Each tag sets its own field. The legacy UsagePeriod and PeriodExact tags overwrite fields that
// current tags also set, so whichever comes later wins.
void TUsageTarget::LoadField(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("FixedUsage"))
        FixedUsage = static_cast<int>(io.XMLIntValue());
    else if (tag == QLatin1String("PeriodType"))
        UsagePeriod.PeriodType = PeriodTypeFromInt(io.XMLIntValue());
    else if (tag == QLatin1String("PeriodCount"))
        UsagePeriod.Count = static_cast<int>(io.XMLIntValue());
    else if (tag == QLatin1String("Enabled"))
        Enabled = io.XMLBoolValue();
    else if (tag == QLatin1String("UsageUnits"))
        UsageUnits = UnitsFromInt(io.XMLIntValue());
    else if (tag == QLatin1String("UsageType"))
        UsageType = TypeFromInt(io.XMLIntValue());
    else if (tag == QLatin1String("FirstPeriodStart"))
        FirstPeriodStart = io.XMLDateValue();
    else if (tag == QLatin1String("RoleGroup"))
        FRoleGroupID = static_cast<int>(io.XMLIntValue());
    else if (tag == QLatin1String("EventGroup"))
        FEventGroupID = static_cast<int>(io.XMLIntValue());
    else if (tag == QLatin1String("AppliesToMembers"))
        AppliesToMembers = io.XMLBoolValue();
    else if (tag == QLatin1String("UsagePeriod"))
        UsagePeriod = UsagePeriodFromLegacy(static_cast<int>(io.XMLIntValue()));
    else if (tag == QLatin1String("PeriodExact") && io.XMLBoolValue())
        UsageType = utMaxThisPeriod;
}

// Fields at their usual value (Enabled false, uuTimes, utAverage, no start, no group) are left
// out; AppliesToMembers is always written. A resolved group's current IDX wins over the stored ID.
void TUsageTarget::SaveFields(TGlobalIO& io) {
    io.WriteIntField(QStringLiteral("FixedUsage"), FixedUsage);
    io.WriteIntField(QStringLiteral("PeriodType"), UsagePeriod.PeriodType);
    io.WriteIntField(QStringLiteral("PeriodCount"), UsagePeriod.Count);
    if (Enabled)
        io.WriteBoolField(QStringLiteral("Enabled"), true);
    if (UsageUnits != uuTimes)
        io.WriteIntField(QStringLiteral("UsageUnits"), UsageUnits);
    if (UsageType != utAverage)
        io.WriteIntField(QStringLiteral("UsageType"), UsageType);
    if (FirstPeriodStart > 0)
        io.WriteDateField(QStringLiteral("FirstPeriodStart"), FirstPeriodStart);
    const int roleGroupID = RoleGroup ? RoleGroup->IDX : FRoleGroupID;
    if (roleGroupID >= 0)
        io.WriteIntField(QStringLiteral("RoleGroup"), roleGroupID);
    const int eventGroupID = EventGroup ? EventGroup->IDX : FEventGroupID;
    if (eventGroupID >= 0)
        io.WriteIntField(QStringLiteral("EventGroup"), eventGroupID);
    io.WriteBoolField(QStringLiteral("AppliesToMembers"), AppliesToMembers);
}
