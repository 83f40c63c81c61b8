#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/persist.h"

class TEventGroup;
class TGlobalIO;
class TRoleGroup;
class TTimeSlot;

enum TUsageUnits : int { uuTimes, uuHours, uuDays };

enum TUsageType : int { utAverage, utMaxThisPeriod, utMaxAnyPeriod, utNone };

enum TPeriodType : int { ptCurrentPeriod, ptHour, ptDay, ptWeek, ptMonth, ptYear };

struct TUsagePeriod {
    int Count = 1;
    TPeriodType PeriodType = ptCurrentPeriod;
};

// "Avg over whole schedule", "Max for each period", "Max in any period"; empty for utNone.
QString UsageTypeCaption(TUsageType value);
// "Scheduling Period", "Hour", "Day", "Week", "Month", "Year".
QString PeriodTypeWord(TPeriodType value);
// Decodes the combined period number of older files (1 = 1 week ... 6 = 1 year).
TUsagePeriod UsagePeriodFromLegacy(int value);
// Length of a period in days; the current period is the roster's scheduling period.
double PeriodLengthDays(const TUsagePeriod& period);

// Identifies one service: the minute it starts and the event's name. Ordered as the slots'
// sort names are (date-time to the minute, then event name), but needs no text to be built.
struct TServiceKey {
    // Minutes since day 0; kUndated when the slot's date cannot be read.
    qint64 Minute = 0;
    QString Event;

    static constexpr qint64 kUndated = std::numeric_limits<qint64>::min();

    bool operator==(const TServiceKey& other) const {
        return Minute == other.Minute && Event == other.Event;
    }
    bool operator<(const TServiceKey& other) const {
        return Minute != other.Minute ? Minute < other.Minute : Event < other.Event;
    }
};

// How often someone has served: a set of time slots with the counters derived from it. A
// service is one event occurrence, however many roles are filled in it.
class TUsage {
public:
    TUsage() = default;
    TUsage(const TUsage&) = delete;
    TUsage& operator=(const TUsage&) = delete;

    // Counts the slot when it lies in the planning horizon (or anyDate is set) and is not yet
    // counted; true when it started a new service.
    bool Add(TTimeSlot* ATimeSlot, bool AnyDate = false);
    // Slots outside the planning horizon stay counted.
    void Remove(TTimeSlot* ATimeSlot);
    // Takes the slot out whatever its date; for a slot that is about to be destroyed.
    void Forget(TTimeSlot* ATimeSlot);
    void Clear();
    void AssignFrom(const TUsage& AUsage);
    bool Contains(TTimeSlot* ATimeSlot) const;

    int AllCount() {
        CalcIfNeeded();
        return FAllCount;
    }
    // A pass watches its usages grow: a number for the pass while it watches, 0 otherwise.
    // Within a pass usages mostly grow, so a limit found reached is remembered for the pass
    // by those told when the usage behind it falls (a slot taken out, the usage cleared or
    // replaced).
    // The numbers are unique in the process, not only on one thread: a worker's thread may
    // be new for each run while the roster it works on (and what it remembers) is not.
    static quint64 GrowthEpoch() { return fGrowthWatched ? fGrowthEpoch : 0; }
    static void WatchGrowth(bool on) {
        fGrowthWatched = on;
        fGrowthEpoch = fEpochs.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    using TFallHandler = void (*)(void* context);
    void OnFall(TFallHandler handler, void* context) {
        fFallHandler = handler;
        fFallContext = context;
    }
    int PeriodCount() {
        CalcIfNeeded();
        return FPeriodCount;
    }
    double AllHours();
    double PeriodHours();
    int AllDays();
    int PeriodDays();

    // Services with ADateFrom <= date < ADateTo, limited to the groups that are given.
    int VariableCount(double ADateFrom, double ADateTo, TRoleGroup* ARoleGroup = nullptr,
                      TEventGroup* AEventGroup = nullptr);
    double VariableHours(double ADateFrom, double ADateTo, TRoleGroup* ARoleGroup = nullptr,
                         TEventGroup* AEventGroup = nullptr);
    int VariableDays(double ADateFrom, double ADateTo);

    bool WouldIncreaseAll(TTimeSlot* slot);
    bool WouldIncreasePeriod(TTimeSlot* slot);
    bool WouldIncreaseAllDays(TTimeSlot* slot);
    bool WouldIncreasePeriodDays(TTimeSlot* slot);

    // Evenness of the service dates: the coefficient of variation of the gaps.
    double Variation();
    // More than AFixedUsage services (or days) in some window of ADaysPerFixedPeriod days
    // around the slot, the slot included.
    bool EnfBreakExceeded(double ADaysPerFixedPeriod, TTimeSlot* ATimeSlot, int AFixedUsage,
                          TUsageUnits AUsageUnits);

    const std::vector<TTimeSlot*>& Timeslots() const { return fTimeslots; }
    // Services in order, each with the first slot met of that service.
    using TServices = std::vector<std::pair<TServiceKey, TTimeSlot*>>;
    const TServices& Services();
    // Days served, as day numbers counted from day 0, in order.
    const std::vector<qint64>& Days();

private:
    void Recalc();
    // Adds a slot that starts a new service to the counters; the one rule both the recount
    // and a pass's additions count by.
    void CountService(TTimeSlot* slot, bool newDay);
    void CalcIfNeeded() {
        if (FNeedsCalc)
            Recalc();
    }

    // The counters are out of date; with fServicesStale the services and days as well.
    bool FNeedsCalc = false;
    bool fServicesStale = false;
    TFallHandler fFallHandler = nullptr;
    void* fFallContext = nullptr;
    void Fell() {
        if (fFallHandler && fGrowthWatched)
            fFallHandler(fFallContext);
    }
    // Per thread: each Auto Fill worker watches the passes on its own copy of the roster.
    static inline thread_local quint64 fGrowthEpoch = 1;
    static inline std::atomic<quint64> fEpochs{1};
    static inline thread_local bool fGrowthWatched = false;
    std::vector<TTimeSlot*> fTimeslots;
    int FAllCount = 0;
    int FPeriodCount = 0;
    double FAllHours = 0;
    double FPeriodHours = 0;
    int FAllDays = 0;
    int FPeriodDays = 0;
    // Sorted arrays rather than trees: a person serves a few dozen times at most, and every
    // placement of a build adds to several usages, which then allocated a node per entry.
    TServices fServices;
    std::vector<qint64> fDays;
};

// A limit or goal on usage, for a person or a role member. Its own usage counts only the slots
// of its role group and event group.
class TUsageTarget : public TrvoObject {
    TRVO_CLASS(TUsageTarget)

public:
    TUsageTarget() = default;
    TUsageTarget(const TUsageTarget&) = delete;
    TUsageTarget& operator=(const TUsageTarget&) = delete;

    bool Enabled = true;
    // Group IDs as read from the file, -1 for none; ResolveGroups turns them into the groups.
    int FRoleGroupID = -1;
    int FEventGroupID = -1;
    int FixedUsage = 1;
    TUsagePeriod UsagePeriod;
    TUsageUnits UsageUnits = uuTimes;
    TUsageType UsageType = utAverage;
    double FirstPeriodStart = 0;
    TRoleGroup* RoleGroup = nullptr;
    TEventGroup* EventGroup = nullptr;
    // A default for the person's role members; not tested itself.
    bool AppliesToMembers = false;
    TUsage Usage;
    double Target = 0;

    // The slot's role is in RoleGroup and its event in EventGroup (each when set).
    bool InGroups(TTimeSlot* ATimeSlot) const;
    bool WouldExceed(TTimeSlot* ATimeSlot);
    void IncrementUsage(TTimeSlot* ATimeSlot);
    void DecrementUsage(TTimeSlot* ATimeSlot);
    void GetTargetSlots(bool PersonEnabled);
    double PeriodDays() const { return PeriodLengthDays(UsagePeriod); }

    // Settings only; the usage is cleared.
    void AssignFrom(const TUsageTarget* source);
    bool SameAs(const TUsageTarget* other) const;

    QString AsString() const;
    // AsString without the members-only suffix.
    QString AsStringEx() const;
    void LoadFromString(const QString& value);

    void SetRoleGroup(TRoleGroup* value);
    void SetEventGroup(TEventGroup* value);
    // Binds the group IDs read from the file to the roster's groups; unknown IDs give none.
    void ResolveGroups();

    void LoadField(TGlobalIO& io) override;
    void SaveFields(TGlobalIO& io) override;

private:
    // Services (hours, days) in the fixed period that holds the slot.
    double FixedPeriodUsage(TTimeSlot* ATimeSlot);
};

// The suffix that marks a target as a default for role members.
inline const QString kMembersOnlySuffix = QStringLiteral("  **Members only**");
