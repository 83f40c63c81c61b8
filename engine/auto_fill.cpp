/*
 * Runs Auto Fill: repeated randomised passes that clear the roster's grid and refill every
 * editable, unlocked role, each pass measured against the best so far, with every better schedule
 * pushed onto the roles' Undo stacks. With one worker, Run loops Build, CountPass and AfterCounted
 * on its own thread. With several, RunRounds hands each round to TWorkers: worker 0 builds on the
 * run's roster, and each other worker builds on a copy loaded from saved lines on its own thread
 * and returns a schedule only when it beats the round's starting best. The run counts those
 * outcomes in worker order. TRunShared carries the snapshot, the atomic Stop and Ctrl flags, and
 * the mutex-guarded round counters. After the passes the best schedule is restored, optionally
 * repaired and kept only if RankedBetter, and the end reason goes into TFillResult.
 */
#include "engine/auto_fill.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/random.h"
#include "engine/time_slot.h"
#include "engine/vacancy_repair.h"
#include "foundation/debug_log.h"
#include "foundation/settings.h"
#include "foundation/timing.h"
#include "foundation/user_interaction.h"
#include "foundation/utils.h"

namespace {

using TClock = std::chrono::steady_clock;

// Uses the steady clock, so changes to the wall clock during a run do not distort pass times.
double MsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Binary search, so the dates must be ordered consistently with the first comparison. The record
// found counts only when the second comparison accepts it as the slot's day, so a slot between two
// active dates gives false.
bool OnActiveDate(const TDateArray& dates, double date) {
    auto it =
        std::lower_bound(dates.begin(), dates.end(), date, [](const TDateRec& rec, double value) {
            return SameDayCompare(4, rec.Date, value);
        });
    return it != dates.end() && SameDayCompare(1, it->Date, date);
}

// Used only to write flags into the debug log.
QString BoolChar(bool value) {
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

// A collection's items in a vector, for reading them by position.
template <class T> std::vector<T*> ItemList(TItemView<T> items) {
    // Reserves the full size up front, so the loop never reallocates.
    std::vector<T*> list;
    list.reserve(std::size_t(items.size()));
    for (T* item : items)
        list.push_back(item);
    return list;
}

// Returns -1 when there is no limit to measure against. Otherwise the percentage is clamped: 3 of
// 12 gives 25, and 15 of 12 gives 100.
int Percent(double value, double limit) {
    if (limit <= 0)
        return -1;
    return static_cast<int>(std::clamp(value * 100 / limit, 0.0, 100.0));
}

// The objective without its last condition: the first enabled criterion on which the two
// schedules differ decides, the variation only when they differ on none. Nearly every move of
// a turn changes someone's gaps between services, so a repaired schedule that must also have a
// lower variation would seldom be kept, however many vacancies it fills.
bool RankedBetter(const TRoster& roster, const TFillStatistics& s) {
    // The order of the preferences is their priority. For example, with vacancies first, 4
    // vacancies against a best of 5 wins at once, whatever the association score. Equal values
    // fall through to the next enabled criterion.
    for (const TOptimisePref& pref : roster.BuildOptions.OptimisePrefs) {
        if (!pref.Enabled)
            continue;
        switch (pref.OptimiseType) {
        case otVacancies:
            if (s.VacantSlots != roster.LastVacantSlots)
                return s.VacantSlots < roster.LastVacantSlots;
            break;
        case otAssociations:
            if (s.AssocScore != roster.LastAssocScore)
                return s.AssocScore > roster.LastAssocScore;
            break;
        case otUsage:
            if (s.UsageError != roster.LastUsage)
                return s.UsageError < roster.LastUsage;
            break;
        case otParticipation:
            if (s.Participants != roster.LastParticipants)
                return s.Participants > roster.LastParticipants;
            break;
        case otCosts:
            if (s.Costs != roster.LastCosts)
                return s.Costs < roster.LastCosts;
            break;
        }
    }
    // The comparison is strict, so a schedule equal to the best on every criterion, variation
    // included, does not rank better.
    return s.Variation < roster.LastVariation;
}

} // namespace

// End reasons without a text here, such as stopped, no dates, all locked or cancelled, give an
// empty string; Run shows a message only when it is not empty.
QString FillEndMessage(TFillEnd end) {
    switch (end) {
    case feNoChangeLimit:
        return QStringLiteral("\"Iterations since last change\" limit reached");
    case feIterationLimit:
        return QStringLiteral("\"Iterations\" limit reached");
    case feTimeLimit:
        return QStringLiteral("\"Time\" limit reached");
    case feUsageTarget:
        return QStringLiteral("Usage target achieved.");
    case feConstraintTarget:
        return QStringLiteral("Constraint satisfaction target achieved.");
    default:
        return QString();
    }
}

TAutoFill::TAutoFill(TRoster& roster) : fRoster(roster) {}

TAutoFill::~TAutoFill() = default;

// A positive setting is a fixed count, capped at kMaxAutoFillThreads. Otherwise the hardware count
// is used; hardware_concurrency may return 0, which the clamp raises to 1.
int AutoFillThreadsFor(int setting) {
    if (setting > 0)
        return std::min(setting, kMaxAutoFillThreads);
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, kMaxAutoFillThreads);
}

// Chooses a worker count from the cores, the free memory and the size of one roster copy. Unknown
// memory or copy size (0) falls back to one worker per core.
int AutoFillThreadsFor(int setting, int cores, std::uint64_t availableBytes,
                       std::uint64_t copyBytes) {
    if (setting > 0)
        return std::min(setting, kMaxAutoFillThreads);
    const int wanted = std::clamp(cores, 1, kMaxAutoFillThreads);
    if (availableBytes == 0 || copyBytes == 0)
        return wanted;
    // Three quarters of the free memory, divided by the bytes of one copy. Dividing by 4 first
    // keeps the product from overflowing. Example: 8 GiB free and 1 GiB per copy gives 6 copies.
    const std::uint64_t copies = availableBytes / 4 * 3 / copyBytes;
    // The +1 counts worker 0, which works on the run's roster and needs no copy. With 6 copies and
    // 8 cores this allows 7 workers.
    return static_cast<int>(std::min<std::uint64_t>(std::uint64_t(wanted), copies + 1));
}

// An explicit setting skips the memory check altogether.
int AutoFillThreadsFor(int setting, TRoster& roster) {
    if (setting > 0)
        return AutoFillThreadsFor(setting);
    return AutoFillThreadsFor(0, AutoFillThreadsFor(0), AvailableMemoryBytes(),
                              WorkerCopyBytes(roster));
}

// Estimate: 8 MiB, plus 16 bytes for each member-and-date pair, plus 4 KiB per person. For
// example, 1000 members over 100 dates with 200 people gives 8,388,608 + 1,600,000 + 819,200 =
// 10,807,808 bytes. A negative date count counts as 0.
std::uint64_t WorkerCopyBytes(TRoster& roster) {
    // Measured on the fabricated L roster (bench/README.md): a second worker added about 174 MB
    // for 41,544 members of roles over 269 dates, some 15.6 bytes a pair (the candidate lists,
    // their counts and the slots); people, events and rules are small beside that. Rounded up,
    // as running short of memory costs more than one worker fewer.
    constexpr std::uint64_t kBytesPerCandidate = 16;
    constexpr std::uint64_t kBytesPerPerson = 4096;
    constexpr std::uint64_t kBase = 8u << 20;
    std::uint64_t members = 0;
    for (TRole* role : roster.Roles->Items())
        members += std::uint64_t(role->RoleMembers->Count());
    return kBase + members * std::uint64_t(std::max(roster.DateCount(), 0)) * kBytesPerCandidate +
           std::uint64_t(roster.Personnel->Count()) * kBytesPerPerson;
}

// Reads the MemAvailable line of the Linux /proc/meminfo, which is given in kB. It returns 0 where
// the file cannot be opened or the number does not parse, and callers take 0 as unknown.
std::uint64_t AvailableMemoryBytes() {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.startsWith("MemAvailable:"))
            continue;
        // mid(13) skips the 13 characters of "MemAvailable:", and simplified collapses the
        // padding. So "MemAvailable:   8123456 kB" splits into "8123456" and "kB".
        const QList<QByteArray> parts = line.mid(13).simplified().split(' ');
        bool ok = false;
        const qulonglong kb = parts.value(0).toULongLong(&ok);
        return ok ? std::uint64_t(kb) * 1024 : 0;
    }
    return 0;
}

// Fixed at 5 unless randomising is on. With only usage preferred it is 10, with only associations
// 1. With both, it is drawn uniformly from [1, 10) with EngineRandom(), which on a worker thread
// is that worker's own generator, set in Main.
double TAutoFill::ChooseUsageScoreMax() {
    const TBuildOptions& bo = fRoster.BuildOptions;
    if (!bo.RandomiseUsageFactor)
        return 5;
    const bool usage = bo.GetPref(otUsage);
    const bool associations = bo.GetPref(otAssociations);
    if (usage && !associations)
        return 10;
    if (!usage && associations)
        return 1;
    if (usage && associations)
        return std::uniform_real_distribution<double>(1, 10)(EngineRandom());
    return 5;
}

// Gathers the six statistics in the form CountPass hands to the roster's Optimised and
// RankedBetter compares.
TFillStatistics TAutoFill::Measure() {
    TFillStatistics s;
    s.UsageError = fRoster.UsageError();
    s.AssocScore = fRoster.GetConstraintScore();
    s.VacantSlots = fRoster.VacantSlots();
    s.Participants = fRoster.Participants();
    s.Costs = fRoster.CountCosts();
    s.Variation = fRoster.Variation();
    return s;
}

// Shows the best-so-far values (the Last fields), not those of the latest pass. Usage is a
// percentage to three places: a LastUsage of 0.0123 shows as 1.230.
QString TAutoFill::ProgressText(double elapsedSeconds) const {
    return QStringLiteral("Iteration %1; Time (seconds) %2; Iterations since last change %3; "
                          "Vacancies %4; Association Score %5; Avg Usage Error %6%; "
                          "Total Participants %7; Unique scores %8")
        .arg(fRoster.Iterations)
        .arg(static_cast<qint64>(elapsedSeconds))
        .arg(fNoChange)
        .arg(fRoster.LastVacantSlots)
        .arg(static_cast<qint64>(fRoster.LastAssocScore))
        .arg(QString::asprintf("%.3f", fRoster.LastUsage * 100))
        .arg(fRoster.LastParticipants)
        .arg(fDistinct.size());
}

// Keeps asking the slot to select a member while it is below its minimum target, and stops when
// selection fails. k is a running count passed in from the pass: it grows by one for each slot,
// filled or skipped, across every role.
void TAutoFill::FillSlot(TTimeSlot* slot, int& k) {
    ++fResult.SlotFills;
    while (slot->ActualOccupants() < slot->MinTargetRequired()) {
        const int before = slot->ActualOccupants();
        const int candidates = slot->PossibleMembers.Count();
        if (!slot->SelectMember(k))
            break;
        // "Try again" must make progress: a placement or a candidate fewer.
        if (slot->ActualOccupants() == before && slot->PossibleMembers.Count() >= candidates)
            break;
    }
    // Selection is closed even when the minimum was not reached, for example when the candidates
    // ran out.
    slot->EndSelection();
    ++k;
}

// Fills one role in two sweeps. The first sweep marks slots that cannot change as Allocated and
// fills only the slots whose candidates are scarce. The second sweep walks every slot in list
// order and fills the remaining unallocated slots on active dates.
bool TAutoFill::RoleStep(TRole* role, int& k) {
    TTimeSlotList& list = *role->TimeSlots;
    const TDateArray& dates = fRoster.GetDates();

    int h = 0;
    TTimeSlot* slot = nullptr;
    list.EnumReset(h, enALL);
    while (list.EnumerateAvailable(h, slot)) {
        slot->Allocated = false;
        TDatePattern* event = slot->GetMyEvent();
        // A locked slot, a locked date or an event the user may not edit keeps its occupants; such
        // a slot still advances k, so the numbering of later slots does not depend on the locks.
        if (slot->GetLocked() || fRoster.GetLocked(slot->SlotDate()) ||
            (event && !event->FCanEdit)) {
            slot->Allocated = true;
            ++k;
            continue;
        }
        // A slot with more possible members than it needs waits for the second sweep. A slot
        // needing 2 with exactly 2 possible members is filled now, before other slots take those
        // members.
        if (slot->MorePossibleMembersThan(slot->MinTargetRequired()))
            continue;
        if (role->DebugFlag)
            DebugLog(QStringLiteral("    **Timeslot=") + DateText(slot->SlotDate()) + u'[' +
                     slot->EventName + u']');
        FillSlot(slot, k);
    }

    // Cleared so that the second sweep, walking the slots in order, sets each member's last
    // selection date afresh.
    for (TRoleMember* rm : role->RoleMembers->Items())
        rm->LastSelDate = 0;

    list.EnumReset(h, enALL);
    while (list.Enumerate(h, slot)) {
        // FillSlot's loop only adds while occupants are below the minimum, so a slot already
        // filled enough in the first sweep gains no one here.
        if (!slot->Allocated && OnActiveDate(dates, slot->SlotDate())) {
            if (role->DebugFlag)
                DebugLog(QStringLiteral("      Timeslot=") + slot->Name() + u'[' + slot->EventName +
                         u']');
            FillSlot(slot, k);
        } else {
            // Skipped and locked slots still record their occupants' last selection date, so later
            // slots in the walk see those services.
            slot->SetOccupantsLastSelDate();
        }
    }
    for (TTimeSlot* s : list.Items())
        s->AutoNumberOccupants();
    // Always reports success.
    return true;
}

// Returns the pass's time in milliseconds, or -1 when a stop was requested between roles. The grid
// is cleared first, so each pass builds from the locked and uneditable slots only.
double TAutoFill::Build() {
    const auto start = TClock::now();
    TBuildOptions& bo = fRoster.BuildOptions;
    fRoster.InvalidateConstraintScore();
    fRoster.ClearGrid(true, false);
    // The slots, the roles' times and their constraints stay as they are for the rest of the
    // pass.
    struct TPassScope {
        // TPassScope sets the pass-long state up in its constructor and undoes it in its
        // destructor, so the early return on Stop and any exception still release it.
        TRoleList& Roles;
        explicit TPassScope(TRoleList& roles) : Roles(roles) {
            TUsage::WatchGrowth(true);
            Roles.RememberCompatibility(true);
            for (TRole* role : Roles.Items())
                role->TimeSlots->FreezeSpans();
        }
        ~TPassScope() {
            TUsage::WatchGrowth(false);
            Roles.RememberCompatibility(false);
            for (TRole* role : Roles.Items())
                role->TimeSlots->ThawSpans();
        }
    } pass(*fRoster.Roles);
    fRoster.ResetPMarrays(nullptr);
    // A remembered order is mutated from the saved one; otherwise the roles get a fresh random
    // order each pass.
    if (bo.RandomRoleOrder) {
        if (bo.RememberRandomRoleOrder)
            fRoster.Roles->MutateOrder();
        else
            fRoster.Roles->RandomizeOrder();
    }

    // Progress is the count of roles filled so far against BuildCount. For example, the 3rd of 12
    // roles shows 25%.
    const int roles = fRoster.Roles->BuildCount();
    int step = 0;
    int k = 1;
    TRole* role = nullptr;
    while (fRoster.Roles->EnumerateFillOrder(role, bo.RandomRoleOrder)) {
        if (!role->FCanEdit || role->Locked())
            continue;
        ++step;
        UserInteraction().ReportProgress(QStringLiteral("Building ") + role->Name() +
                                             QStringLiteral(" schedule..."),
                                         Percent(step, roles));
        // Stop is checked once per role, so a stop request ends the pass at its next role, leaving
        // the grid part-built.
        if (UserInteraction().StopRequested())
            return -1;
        if (role->DebugFlag)
            DebugLog(QStringLiteral("  Role=") + role->Name());
        RoleStep(role, k);
    }
    LogTimingValues();
    return MsSince(start);
}

// Counts a finished pass: its time, its schedule hash for the distinct count, and whether
// Optimised finds it better than the Last statistics. Only a better pass replaces them and resets
// the no-change counter; any other pass adds one to it.
bool TAutoFill::CountPass(double ms, std::uint64_t hash, const TFillStatistics& s) {
    ++fResult.Passes;
    fResult.ShortestPassMs = std::min(fResult.ShortestPassMs, ms);
    fDistinct.insert(hash);
    const bool improved = fRoster.Optimised(s.VacantSlots, s.Participants, s.UsageError,
                                            s.AssocScore, s.Costs, s.Variation);
    if (improved) {
        fNoChange = 0;
        fRoster.LastVacantSlots = s.VacantSlots;
        fRoster.LastAssocScore = s.AssocScore;
        fRoster.LastUsage = s.UsageError;
        fRoster.LastParticipants = s.Participants;
        fRoster.LastCosts = s.Costs;
        fRoster.LastVariation = s.Variation;
        ++fResult.Improvements;
    } else {
        ++fNoChange;
    }
    return improved;
}

// Runs after each counted pass. It calls the AfterPass hook, reports progress and returns true
// when the run should end. A stop request sets stopped, which Run reports as feStopped rather than
// as a limit.
bool TAutoFill::AfterCounted(bool improved, double mainLimit, TClock::time_point start,
                             bool& stopped) {
    const TBuildOptions& bo = fRoster.BuildOptions;
    if (AfterPass)
        AfterPass(fRoster.Iterations, improved);

    const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
    // Picks the measure that matches the limit Run chose for mainLimit: iterations, passes without
    // change, or seconds. With no limit, mainLimit is 0 and Percent gives -1.
    const double mainValue = (fResult.QuickFill || bo.StopOnIteration) ? fRoster.Iterations
                             : bo.StopOnNoChange                       ? fNoChange
                                                                       : elapsed;
    UserInteraction().ReportProgress(ProgressText(elapsed), Percent(mainValue, mainLimit));
    // Written on passes that end while the whole seconds elapsed are a multiple of 60, such as 0,
    // 60 or 120.
    if (fRoster.AllowFileSharing && static_cast<qint64>(elapsed) % 60 == 0)
        fRoster.PutFileShareStatus();

    if (UserInteraction().StopRequested()) {
        stopped = true;
        return true;
    }
    // Each limit counts only when its option is on. The usage and constraint targets are strict: a
    // LastUsage equal to UsageLimit does not end the run.
    return (bo.StopOnIteration && fRoster.Iterations >= bo.IterationLimit) ||
           (bo.StopOnTime && elapsed >= bo.TimeLimit) ||
           (bo.StopOnNoChange && fNoChange >= bo.NoChangeLimit) ||
           (bo.StopOnUsage && fRoster.LastUsage < bo.UsageLimit) ||
           (bo.StopOnConstraints && fRoster.LastAssocScore > bo.ConstraintsLimit);
}

// --- passes on several workers

// What one pass of a round hands to the run. A worker fills it on its own thread; the run reads
// it once the worker has said the pass is done.
struct TAutoFill::TPassOutcome {
    // False when the pass was stopped in the middle (or its worker failed: Error).
    bool Finished = false;
    // Build's milliseconds; negative when the pass was stopped.
    double Ms = 0;
    // The value this pass chose; the run puts it back into its options only if the pass proves
    // better.
    double UsageScoreMax = 0;
    // SnapshotHash of the pass's grid, used for the count of distinct schedules.
    std::uint64_t Hash = 0;
    TFillStatistics Stats;
    // This pass's fills only; MakePass takes them back out of its own result.
    std::int64_t SlotFills = 0;
    // The role order the pass used (RandomOrder by role position).
    std::vector<int> Order;
    // The schedule of each role that keeps one on the Undo stacks, by role position, its slots'
    // events given as the run's roster's; with the role order, only when Kept (it beat the best
    // from before the round).
    bool Kept = false;
    // Pairs of role position and slot backup, event pointers already mapped to the run's roster.
    std::vector<std::pair<int, TSlotsBackup>> Schedule;
    // Set by the worker's catch; the run rethrows it on its own thread.
    std::exception_ptr Error;
};

// Runs one Build with the pass's look-back and then restores the stored look-back. A worker passes
// events (the run's roster's event addresses); the run's own pass passes nullptr, since its roster
// already holds its grid.
void TAutoFill::MakePass(TPassOutcome& outcome, int lookBack, int storedLookBack,
                         const std::vector<const void*>* events) {
    TBuildOptions& bo = fRoster.BuildOptions;
    const std::int64_t fills = fResult.SlotFills;
    // A new usage factor for each pass, recorded so the run can keep the factor of the pass it
    // adopts.
    bo.UsageScoreMax = ChooseUsageScoreMax();
    outcome.UsageScoreMax = bo.UsageScoreMax;
    bo.LookBackDays = lookBack;
    outcome.Ms = Build();
    bo.LookBackDays = storedLookBack;
    // Counted when the run takes the pass.
    outcome.SlotFills = fResult.SlotFills - fills;
    // Restored so the pass's fills are counted only when the run takes the pass, in RunRounds.
    fResult.SlotFills = fills;
    outcome.Finished = outcome.Ms >= 0;
    if (!outcome.Finished)
        return;
    outcome.Hash = fRoster.SnapshotHash();
    outcome.Stats = Measure();
    // A pass that does not beat the best from before its round cannot beat a better one
    // either (the objective compares criterion by criterion, then the variation), so only
    // such a pass can become the best when its round is taken.
    const TFillStatistics& s = outcome.Stats;
    if (events == nullptr || !fRoster.Optimised(s.VacantSlots, s.Participants, s.UsageError,
                                                s.AssocScore, s.Costs, s.Variation))
        return;
    outcome.Kept = true;

    // Records each role's RandomOrder after Build, by role position.
    const std::vector<TRole*> roles = ItemList(fRoster.Roles->Items());
    outcome.Order.resize(roles.size());
    for (std::size_t i = 0; i < roles.size(); ++i)
        outcome.Order[i] = roles[i]->RandomOrder;
    // Maps the copy's events to the run's by list position; MakeCopy has checked that both lists
    // have the same length, IDs and names in the same order.
    std::unordered_map<const void*, const void*> eventOf;
    const std::vector<TDatePattern*> own = ItemList(fRoster.Patterns->Items());
    for (std::size_t i = 0; i < own.size() && i < events->size(); ++i)
        eventOf[own[i]] = (*events)[i];
    for (std::size_t i = 0; i < roles.size(); ++i) {
        TRole* role = roles[i];
        // BackupTimeslots pushes onto the role's UndoStack only for roles that keep one; an
        // unchanged size means there is nothing to send.
        const std::size_t kept = role->UndoStack.size();
        role->BackupTimeslots();
        if (role->UndoStack.size() == kept)
            continue;
        // The backup is taken off the copy's stack, so the copy's stacks do not grow pass after
        // pass.
        TSlotsBackup schedule = std::move(role->UndoStack.back());
        role->UndoStack.pop_back();
        for (TSlotsBackup::TSlotState& state : schedule.Slots) {
            const auto it = eventOf.find(state.Event);
            // An event not found, a slot without one included, becomes null.
            state.Event = it == eventOf.end() ? nullptr : it->second;
        }
        outcome.Schedule.emplace_back(static_cast<int>(i), std::move(schedule));
    }
}

namespace {

// One item of a collection as the copies must find it again: a copy whose collections differ
// from the run's roster is not used.
struct TItemMark {
    // The item's IDX; the copy's item at the same position must match it.
    int ID = 0;
    QString Name;
    // The run's edit and view flags, which the copy takes over.
    bool CanEdit = true;
    bool CanView = true;
};

// A slot's date as the run's roster has it. The file keeps dates to the millisecond, so a slot
// made by a pass gets back a date a little off when a copy reads it; the copy takes these.
struct TSlotDate {
    // SlotDateKey of the slot, which the copy can still match after its dates were read back
    // slightly off.
    double Key = 0;
    // Position of the slot's event in the pattern list, or -1 when it has none.
    int Event = -1;
    // The exact date the run's roster holds.
    double Date = 0;
};

// Identifies a slot within its role by date key and event position; the defaulted == compares
// both.
struct TSlotPlace {
    double Key;
    int Event;
    bool operator==(const TSlotPlace&) const = default;
};

struct TSlotPlaceHash {
    std::size_t operator()(const TSlotPlace& p) const {
        // Equal places give equal hashes, which is all unordered_map needs.
        return std::hash<double>()(p.Key) * 31 + std::hash<int>()(p.Event);
    }
};

// Each event's position in its list.
std::unordered_map<const TDatePattern*, int> EventPositions(TRoster& roster) {
    // Numbers the events from 0 in list order, the numbering both rosters share.
    std::unordered_map<const TDatePattern*, int> positions;
    for (TDatePattern* event : roster.Patterns->Items())
        positions.emplace(event, static_cast<int>(positions.size()));
    return positions;
}

int PositionOf(const std::unordered_map<const TDatePattern*, int>& positions,
               const TDatePattern* event) {
    const auto it = positions.find(event);
    // -1 for any event not in the map, which includes a null event.
    return it == positions.end() ? -1 : it->second;
}

} // namespace

// What every worker reads while the run lasts, and what they and the run tell each other.
struct TAutoFill::TRunShared {
    // Written before the workers start, read-only afterwards; Lines is let go by the last
    // worker to make its copy (CopiesPending, under Mutex).
    QStringList Lines;
    // Set to the number of other workers before any of them starts; each one lowers it after its
    // copy, successful or not.
    int CopiesPending = 0;
    // The run's options as the copy must use them, including values Run set before the passes.
    TBuildOptions Options;
    double AlwaysTogetherMinBreak = 0;
    std::vector<TItemMark> Roles;
    std::vector<TItemMark> Events;
    std::vector<int> People;
    // The run's events as untyped addresses, in list order; workers only copy them into returned
    // schedules.
    std::vector<const void*> EventAddresses;
    // By role position.
    std::vector<std::vector<TSlotDate>> SlotDates;
    // The look-back for passes; StoredLookBack is the user's value that each pass puts back
    // afterwards.
    int LookBack = 0;
    int StoredLookBack = 0;

    // Set only by the run's thread; workers poll it at each role through TWorkerInteraction.
    std::atomic<bool> Stop{false};
    std::atomic<bool> ControlDown{false};

    // Guards what follows and every worker's round fields.
    std::mutex Mutex;
    // Notified on every change to the round counters, CopiesPending or Quit.
    std::condition_variable Changed;
    // Tells every worker loop to leave; checked before any pending pass request.
    bool Quit = false;
    // Lines for the "Messages" window, shown by the run's thread.
    QStringList LogLines;
};

namespace {

// A worker thread's front end: Stop and the Ctrl key as the run's thread last saw them, no
// progress, and log lines handed to the run's thread.
class TWorkerInteraction : public TSilentInteraction {
public:
    // Holds references into TRunShared, which outlives every worker.
    TWorkerInteraction(std::atomic<bool>& stop, std::atomic<bool>& control, std::mutex& mutex,
                       QStringList& logLines)
        : fStop(stop), fControl(control), fMutex(mutex), fLogLines(logLines) {}

    // Progress from workers is dropped; only the run's thread reports it.
    void ReportProgress(const QString&, int) override {}
    // Relaxed loads suffice: the flag is only polled, and the round's data passes under the mutex.
    bool StopRequested() override { return fStop.load(std::memory_order_relaxed); }
    // Only the Ctrl key is reported; every other key reads as up.
    bool KeyIsDown(TKeyCode key) override {
        return key == vkControl && fControl.load(std::memory_order_relaxed);
    }
    // Lines are queued under the shared mutex and handed on by WaitRound on the run's thread.
    void LogWindowLine(const QString& line) override {
        std::lock_guard<std::mutex> lock(fMutex);
        fLogLines << line;
    }
    void LogWindowClear() override {}

private:
    std::atomic<bool>& fStop;
    std::atomic<bool>& fControl;
    std::mutex& fMutex;
    QStringList& fLogLines;
};

// Copies an item's IDX, name and edit and view flags into a mark.
template <class T> TItemMark MarkOf(const T* item) {
    return TItemMark{item->IDX, item->Name(), item->FCanEdit, item->FCanView};
}

} // namespace

// A worker with its own generator. The first worker makes its passes on the run's roster on
// the run's thread; every other one on a thread of its own, on a copy of the roster it makes
// and destroys there, so that everything a pass touches belongs to that thread.
class TAutoFill::TWorker {
public:
    // The seed comes from the run's generator in worker order, before any pass.
    TWorker(TRunShared& shared, std::uint32_t seed) : fShared(shared), fRandom(seed) {}
    // Joining waits for Main to leave its loop, which needs Quit set; TWorkers' destructor sets it
    // before destroying the workers.
    ~TWorker() {
        if (fThread.joinable())
            fThread.join();
    }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // Called only for workers 1 and up; worker 0 never gets a thread.
    void Start() {
        fThread = std::thread([this] { Main(); });
    }
    // The run installs worker 0's generator for its own pass, so every worker draws from its own
    // seed.
    TEngineRandom& Random() { return fRandom; }

    // Guarded by the shared mutex.
    bool Failed = false;
    // Requests and answers: the worker makes a pass while Wanted is above Done, then sets Done to
    // Wanted.
    int Wanted = 0;
    int Done = 0;
    // The round's remembered role order and best statistics.
    std::vector<int> Order;
    TFillStatistics Best;
    // Written by the worker under the mutex; read by the run only after Done reaches Wanted.
    TPassOutcome Outcome;

private:
    bool MakeCopy(TRoster& copy);
    void Main();

    TRunShared& fShared;
    TEngineRandom fRandom;
    std::thread fThread;
};

// Builds the copy from the saved lines and checks it against the run's roster. Roles and events
// must match in count, order, IDX and name, and people in count, order and IDX; any mismatch gives
// false, and the worker makes no passes.
bool TAutoFill::TWorker::MakeCopy(TRoster& copy) {
    if (!copy.LoadLines(fShared.Lines))
        return false;
    const std::vector<TRole*> roles = ItemList(copy.Roles->Items());
    const std::vector<TDatePattern*> events = ItemList(copy.Patterns->Items());
    const std::vector<TPerson*> people = ItemList(copy.Personnel->Items());
    if (roles.size() != fShared.Roles.size() || events.size() != fShared.Events.size() ||
        people.size() != fShared.People.size())
        return false;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        const TItemMark& mark = fShared.Roles[i];
        if (roles[i]->IDX != mark.ID || roles[i]->Name() != mark.Name)
            return false;
        roles[i]->FCanEdit = mark.CanEdit;
        roles[i]->FCanView = mark.CanView;
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TItemMark& mark = fShared.Events[i];
        if (events[i]->IDX != mark.ID || events[i]->Name() != mark.Name)
            return false;
        events[i]->FCanEdit = mark.CanEdit;
        events[i]->FCanView = mark.CanView;
    }
    for (std::size_t i = 0; i < people.size(); ++i)
        if (people[i]->IDX != fShared.People[i])
            return false;
    const std::unordered_map<const TDatePattern*, int> positions = EventPositions(copy);
    for (std::size_t i = 0; i < roles.size(); ++i) {
        // The run's exact dates by (date key, event position); a slot not found keeps the date it
        // loaded.
        std::unordered_map<TSlotPlace, double, TSlotPlaceHash> exact;
        for (const TSlotDate& date : fShared.SlotDates[i])
            exact.emplace(TSlotPlace{date.Key, date.Event}, date.Date);
        for (TTimeSlot* slot : roles[i]->TimeSlots->Items()) {
            const auto it = exact.find(
                TSlotPlace{slot->SlotDateKey(), PositionOf(positions, slot->GetMyEvent())});
            // Only a slot whose loaded date differs is set again.
            if (it != exact.end() && it->second != slot->SlotDate())
                slot->SetSlotDate(it->second);
        }
    }
    // With dates and options in place, the copy is prepared as Run prepares the roster before its
    // passes: usage refreshed, date arrays cleared, targets set and related persons cleared.
    copy.RefreshUsage();
    copy.ClearDateArrays();
    copy.BuildOptions = fShared.Options;
    copy.AlwaysTogetherMinBreak = fShared.AlwaysTogetherMinBreak;
    copy.SetPersonalTargets();
    copy.Personnel->ClearRelatedPersons();
    return true;
}

// The worker thread. It makes the copy, reports the outcome, then serves pass requests until Quit.
// Every pass and the copy's destruction run on this thread, with this worker's generator and front
// end installed.
void TAutoFill::TWorker::Main() {
    TWorkerInteraction ui(fShared.Stop, fShared.ControlDown, fShared.Mutex, fShared.LogLines);
    SetThreadUserInteraction(&ui);
    SetThreadEngineRandom(&fRandom);
    std::unique_ptr<TRoster> copy;
    std::unique_ptr<TAutoFill> fill;
    bool ok = false;
    try {
        // Any exception while copying marks the worker as failed rather than ending the thread.
        copy = std::make_unique<TRoster>(TRoster::TWorkerCopy{});
        ok = MakeCopy(*copy);
        if (ok)
            fill = std::make_unique<TAutoFill>(*copy);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        DebugLog(QStringLiteral("Auto Fill: a worker could not copy the roster and makes no "
                                "passes"));
    {
        std::lock_guard<std::mutex> lock(fShared.Mutex);
        Failed = !ok;
        // The last worker to finish copying releases the saved lines, as WaitCopies expects.
        if (--fShared.CopiesPending == 0)
            fShared.Lines = QStringList();
    }
    fShared.Changed.notify_all();

    for (;;) {
        std::vector<int> order;
        TFillStatistics best;
        {
            std::unique_lock<std::mutex> lock(fShared.Mutex);
            // Waits without holding the lock; the predicate guards against spurious wakeups.
            fShared.Changed.wait(lock, [this] { return fShared.Quit || Wanted > Done; });
            if (fShared.Quit)
                break;
            order = Order;
            best = Best;
        }
        TPassOutcome outcome;
        // A worker without a copy still answers with an empty outcome, so WaitRound finishes;
        // RunRounds then skips it as Failed.
        if (fill) {
            try {
                const std::vector<TRole*> roles = ItemList(copy->Roles->Items());
                for (std::size_t i = 0; i < roles.size() && i < order.size(); ++i)
                    roles[i]->AutofillOrder = order[i];
                // The round's starting best goes into the copy's Last fields, so the Optimised
                // test in MakePass compares against the run's best, not the copy's own.
                copy->LastVacantSlots = best.VacantSlots;
                copy->LastAssocScore = best.AssocScore;
                copy->LastUsage = best.UsageError;
                copy->LastParticipants = best.Participants;
                copy->LastCosts = best.Costs;
                copy->LastVariation = best.Variation;
                fill->MakePass(outcome, fShared.LookBack, fShared.StoredLookBack,
                               &fShared.EventAddresses);
            } catch (...) {
                // The failed pass's partial outcome is discarded; only the exception is kept.
                outcome = TPassOutcome();
                outcome.Error = std::current_exception();
            }
        }
        {
            std::lock_guard<std::mutex> lock(fShared.Mutex);
            Outcome = std::move(outcome);
            // Answers every request up to now at once; Wanted grows by one per round.
            Done = Wanted;
        }
        fShared.Changed.notify_all();
    }
    // The copy goes on the thread it belongs to.
    fill.reset();
    copy.reset();
    SetThreadEngineRandom(nullptr);
    SetThreadUserInteraction(nullptr);
}

// The workers of one run; the first is the run's own thread.
class TAutoFill::TWorkers {
public:
    // Takes the snapshot every worker reads: saved lines, options, item marks, exact slot dates
    // and event addresses. It then creates the workers and starts the other threads.
    TWorkers(TRoster& roster, int count, int lookBack, int storedLookBack) {
        fShared.Lines = roster.SaveLines();
        fShared.Options = roster.BuildOptions;
        fShared.AlwaysTogetherMinBreak = roster.AlwaysTogetherMinBreak;
        const std::unordered_map<const TDatePattern*, int> positions = EventPositions(roster);
        for (TRole* role : roster.Roles->Items()) {
            fShared.Roles.push_back(MarkOf(role));
            std::vector<TSlotDate>& dates = fShared.SlotDates.emplace_back();
            for (TTimeSlot* slot : role->TimeSlots->Items())
                dates.push_back(TSlotDate{slot->SlotDateKey(),
                                          PositionOf(positions, slot->GetMyEvent()),
                                          slot->SlotDate()});
        }
        for (TDatePattern* event : roster.Patterns->Items()) {
            fShared.Events.push_back(MarkOf(event));
            fShared.EventAddresses.push_back(event);
        }
        for (TPerson* person : roster.Personnel->Items())
            fShared.People.push_back(person->IDX);
        fShared.LookBack = lookBack;
        fShared.StoredLookBack = storedLookBack;
        // Each worker's seed is drawn in worker order before any pass, so the run depends on
        // the engine's seed and the number of workers only.
        for (int w = 0; w < count; ++w)
            fWorkers.push_back(std::make_unique<TWorker>(fShared, EngineRandom()()));
        // Set before any thread starts, so no worker can lower it first.
        fShared.CopiesPending = count - 1;
        for (int w = 1; w < count; ++w)
            fWorkers[std::size_t(w)]->Start();
    }
    // Stop makes a busy worker abandon its pass at the next role, and Quit ends every worker's
    // loop. clear() then joins each thread through TWorker's destructor.
    ~TWorkers() {
        // A worker still in a pass (the run failed on this thread) gives it up at its next role.
        fShared.Stop.store(true, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(fShared.Mutex);
            fShared.Quit = true;
        }
        fShared.Changed.notify_all();
        fWorkers.clear();
    }
    TWorkers(const TWorkers&) = delete;
    TWorkers& operator=(const TWorkers&) = delete;

    TRunShared& Shared() { return fShared; }
    TWorker& Worker(int w) { return *fWorkers[std::size_t(w)]; }

    // The workers of the next round, the first included: every one not known to have failed.
    std::vector<int> Usable() {
        // Failed is read under the mutex because workers set it on their own threads.
        std::lock_guard<std::mutex> lock(fShared.Mutex);
        std::vector<int> usable;
        for (std::size_t w = 0; w < fWorkers.size(); ++w)
            if (!fWorkers[w]->Failed)
                usable.push_back(static_cast<int>(w));
        return usable;
    }

    // Asks the workers for one pass each, from the remembered role order and the best
    // statistics given.
    void StartRound(const std::vector<int>& workers, const std::vector<int>& order,
                    const TFillStatistics& best) {
        {
            std::lock_guard<std::mutex> lock(fShared.Mutex);
            for (int w : workers) {
                // Worker 0 is the run's thread, which makes its pass directly.
                if (w == 0)
                    continue;
                TWorker& worker = Worker(w);
                worker.Order = order;
                worker.Best = best;
                ++worker.Wanted;
            }
        }
        fShared.Changed.notify_all();
    }

    // Waits for the round's passes, watching Stop and the Ctrl key meanwhile; then hands the
    // workers' log lines on.
    void WaitRound(const std::vector<int>& workers) {
        // Called only with the mutex held, since it reads the counters.
        auto finished = [&] {
            for (int w : workers)
                if (w != 0 && Worker(w).Done < Worker(w).Wanted)
                    return false;
            return true;
        };
        std::unique_lock<std::mutex> lock(fShared.Mutex);
        while (!finished()) {
            // The 20 ms timeout lets Watch pass on Stop and the Ctrl key even when no worker
            // reports.
            fShared.Changed.wait_for(lock, std::chrono::milliseconds(20));
            if (finished())
                break;
            // Watch runs with the mutex released, so workers can still report and log meanwhile.
            lock.unlock();
            Watch();
            lock.lock();
        }
        // Lines are taken under the lock and written after it is released.
        const QStringList lines = std::exchange(fShared.LogLines, QStringList());
        lock.unlock();
        for (const QString& line : lines)
            UserInteraction().LogWindowLine(line);
    }

    // Waits until every other worker has made its copy of the roster or failed to, watching
    // Stop meanwhile. The saved lines the copies are made from are let go only then; the first
    // worker's pass waits for that so that its records take their memory instead of adding to
    // it (the other workers' first passes, which also make the slots a saved roster leaves
    // out, take longer than the wait).
    void WaitCopies() {
        std::unique_lock<std::mutex> lock(fShared.Mutex);
        while (fShared.CopiesPending > 0) {
            fShared.Changed.wait_for(lock, std::chrono::milliseconds(20));
            if (fShared.CopiesPending == 0)
                break;
            lock.unlock();
            Watch();
            lock.lock();
        }
    }

    // Stop and the Ctrl key as the run's front end has them now.
    void Watch() {
        // Stop only ever goes from false to true here; ControlDown follows the key each call.
        if (!fShared.Stop.load(std::memory_order_relaxed) && UserInteraction().StopRequested())
            fShared.Stop.store(true, std::memory_order_relaxed);
        fShared.ControlDown.store(UserInteraction().KeyIsDown(vkControl),
                                  std::memory_order_relaxed);
    }

private:
    TRunShared fShared;
    std::vector<std::unique_ptr<TWorker>> fWorkers;
};

// Runs rounds until a limit, a stop or an unfinished pass ends the run, and returns whether it was
// stopped. Outcomes are counted in worker order, so a worker's pass that beat the round's starting
// best is still dropped when an earlier worker's pass in the same round was better.
bool TAutoFill::RunRounds(int workerCount, int lookBack, int storedLookBack, double mainLimit,
                          TClock::time_point start) {
    TBuildOptions& bo = fRoster.BuildOptions;
    const bool remember = bo.RandomRoleOrder && bo.RememberRandomRoleOrder;
    const std::vector<TRole*> roles = ItemList(fRoster.Roles->Items());
    TWorkers workers(fRoster, workerCount, lookBack, storedLookBack);
    TRunShared& shared = workers.Shared();

    bool stopped = false;
    bool firstRound = true;
    for (;;) {
        // With an iteration limit, a round is trimmed to the passes left, but to at least one: a
        // limit of 10 with 8 done and 4 usable workers gives 2.
        std::vector<int> round = workers.Usable();
        if (bo.StopOnIteration)
            round.resize(std::clamp<std::size_t>(
                std::size_t(std::max(bo.IterationLimit - fRoster.Iterations, 1)), 1,
                round.size()));
        std::vector<int> order;
        // Empty unless orders are remembered; the workers then keep their own role order.
        if (remember)
            for (TRole* role : roles)
                order.push_back(role->AutofillOrder);
        workers.Watch();
        workers.StartRound(round, order,
                           TFillStatistics{fRoster.LastVacantSlots, fRoster.LastAssocScore,
                                           fRoster.LastUsage, fRoster.LastParticipants,
                                           fRoster.LastCosts, fRoster.LastVariation});

        if (firstRound) {
            // Only in the first round: the run's pass waits until every copy is made and the saved
            // lines are freed.
            workers.WaitCopies();
            firstRound = false;
        }
        const double remembered = bo.UsageScoreMax;
        TPassOutcome first;
        {
            // Worker 0's generator is swapped in for the pass and the previous one put back, on
            // success or failure.
            TEngineRandom* previous = SetThreadEngineRandom(&workers.Worker(0).Random());
            try {
                MakePass(first, lookBack, storedLookBack, nullptr);
            } catch (...) {
                SetThreadEngineRandom(previous);
                // On an exception, the other workers are stopped and awaited before it propagates,
                // so no thread still holds a round.
                shared.Stop = true;
                workers.WaitRound(round);
                throw;
            }
            SetThreadEngineRandom(previous);
        }
        // A stopped run pass stops the rest of the round too.
        if (!first.Finished)
            shared.Stop = true;
        workers.WaitRound(round);

        double usageScoreMax = remembered;
        bool ended = false;
        for (int w : round) {
            TPassOutcome& outcome = w == 0 ? first : workers.Worker(w).Outcome;
            // A worker's exception is rethrown on the run's thread.
            if (outcome.Error)
                std::rethrow_exception(outcome.Error);
            // A worker that could not copy the roster made no pass.
            if (w != 0 && workers.Worker(w).Failed)
                continue;
            // Counted for every pass taken, including an unfinished one, which ends the run as
            // stopped.
            ++fRoster.Iterations;
            if (!outcome.Finished) {
                stopped = true;
                ended = true;
                break;
            }
            fResult.SlotFills += outcome.SlotFills;
            const bool improved = CountPass(outcome.Ms, outcome.Hash, outcome.Stats);
            if (improved) {
                // Worker 0's grid is already in the roster, so a backup records it; another
                // worker's schedule is adopted into the Undo stacks from its outcome.
                if (w == 0) {
                    fRoster.Roles->BackupTimeslots();
                } else {
                    // A pass that beats the Last statistics after earlier ones in its round also
                    // beat the round's start, so MakePass kept it.
                    Q_ASSERT(outcome.Kept);
                    for (auto& [index, schedule] : outcome.Schedule)
                        roles[std::size_t(index)]->AdoptBackup(std::move(schedule));
                }
                if (remember) {
                    if (w == 0)
                        fRoster.Roles->SaveOrder();
                    else
                        for (std::size_t i = 0; i < roles.size() && i < outcome.Order.size(); ++i)
                            roles[i]->AutofillOrder = outcome.Order[i];
                }
                // The usage factor of the latest better pass stays in the options.
                usageScoreMax = outcome.UsageScoreMax;
            }
            bo.UsageScoreMax = usageScoreMax;
            // Tells, while AfterCounted and the AfterPass hook run, whether the run's roster holds
            // the pass being counted; only worker 0's pass was built on it.
            fRosterHoldsPass = w == 0;
            const bool end = AfterCounted(improved, mainLimit, start, stopped);
            fRosterHoldsPass = true;
            if (end) {
                ended = true;
                break;
            }
        }
        bo.UsageScoreMax = usageScoreMax;
        if (ended)
            break;
    }
    return stopped;
}

// Checks that there are dates to fill and rows left unlocked, asks for parameters unless told to
// quick fill, and prepares the roster. It then runs the passes, restores and optionally repairs
// the best schedule, and records how the run ended.
TFillResult TAutoFill::Run(bool quickFill) {
    fResult = TFillResult();
    fResult.QuickFill = quickFill;
    fNoChange = 0;
    fDistinct.clear();
    TBuildOptions& bo = fRoster.BuildOptions;

    // The stored look-back is kept within 0 to 3000 days.
    const int storedLookBack = std::clamp(bo.LookBackDays, 0, 3000);
    const double earliest = fRoster.EarliestTimeslot();
    const int history = static_cast<int>(std::trunc(fRoster.StartDate() - earliest));
    // Passes look back no further than the slots reach: a 60-day setting with only 30 days of
    // history gives 30.
    const int lookBack = std::clamp(std::min(bo.LookBackDays, history), 0, 3000);

    if (fRoster.DateCountVisible() == 0) {
        ShowMessageBox(
            QStringLiteral("There are no active (ticked) events in the current period. This "
                           "may be because:\n\n1. You have not defined any events\n\n2. You have "
                           "not defined the scheduling period\n\n3. The events that are active "
                           "do not occur within the scheduling period"),
            mtError);
        fResult.End = feNoDates;
        return fResult;
    }
    bool allLocked = true;
    for (const TDateRec& rec : fRoster.GetDates()) {
        if (fRoster.InVisibleRange(rec.Date) && !fRoster.GetLocked(rec.Date)) {
            allLocked = false;
            break;
        }
    }
    if (allLocked) {
        ShowMessageBox(
            QStringLiteral("All rows are currently locked. This may be because you have locked "
                           "them or because they occur in the past. The Auto fill function will "
                           "not change locked rows. \n\nIf this is the sample file, or "
                           "otherwise, you may need to change the scheduling period in the "
                           "Rosters panel."),
            mtInformation);
        fResult.End = feAllLocked;
        return fResult;
    }

    TBuildAnswer answer = baQuickFill;
    if (!quickFill)
        answer = AskParameters ? AskParameters(bo) : baStart;
    if (answer == baCancel) {
        fResult.End = feCancelled;
        return fResult;
    }
    fResult.QuickFill = answer == baQuickFill;
    const bool savedStopOnIteration = bo.StopOnIteration;
    const int savedIterationLimit = bo.IterationLimit;
    // Quick fill is one pass; the user's iteration settings are saved to be put back at the end.
    if (fResult.QuickFill) {
        bo.StopOnIteration = true;
        bo.IterationLimit = 1;
    }

    fRoster.SetPersonalTargets();
    DebugLog(QStringLiteral("CLR"));
    double smallest = 99999;
    const int periodDays = fRoster.SchedulePeriodDays();
    for (TDatePattern* event : fRoster.Patterns->Items()) {
        if (event->DefaultDateSpec == nullptr)
            continue;
        const auto count = event->GetDates().size();
        if (count > 0)
            smallest = std::min(smallest, double(periodDays) / double(count) * 24);
    }
    // Half of the shortest average gap, in hours, between an event's dates. For example, 4 dates
    // over a 28-day period give 28/4*24 = 168 hours, so 84. With no event to measure, the value is
    // 0.
    fRoster.AlwaysTogetherMinBreak = smallest == 99999 ? 0 : smallest / 2;

    // The best-so-far statistics start at extreme values that a measured pass is meant to beat.
    fRoster.LastUsage = 1;
    fRoster.LastAssocScore = -99999;
    fRoster.LastVariation = 999999;
    fRoster.LastVacantSlots = 99999;
    fRoster.LastParticipants = 0;
    fRoster.LastCosts = 999999;
    fRoster.Iterations = 0;
    const auto start = TClock::now();
    bo.XStartTime = NowSerial();
    bo.ConstraintScoreMax = 3;

    ResetTimings();
    LogTimingHeader();

    // The schedule from before the run goes on the Undo stacks first; each better pass pushes
    // another on top.
    fRoster.Roles->BackupTimeslots();
    fRoster.Personnel->ClearRelatedPersons();
    // A remembered order starts from AvgMemberSlotRatioOrder and is saved as the first order.
    if (bo.RandomRoleOrder && bo.RememberRandomRoleOrder) {
        fRoster.Roles->AvgMemberSlotRatioOrder();
        fRoster.Roles->SaveOrder();
    }

    // The limit progress is measured against; quick fill counts its single pass.
    const double mainLimit = fResult.QuickFill    ? 1
                             : bo.StopOnIteration ? bo.IterationLimit
                             : bo.StopOnNoChange  ? bo.NoChangeLimit
                             : bo.StopOnTime      ? bo.TimeLimit
                                                  : 0;
    // More workers than passes the run may make would only copy the roster for nothing.
    int workers = std::clamp(Threads, 1, kMaxAutoFillThreads);
    // With 8 threads and an iteration limit of 3, only 3 workers are made.
    if (bo.StopOnIteration)
        workers = std::min(workers, std::max(bo.IterationLimit, 1));
    fResult.Threads = workers;
    bool stopped = false;
    if (workers > 1) {
        stopped = RunRounds(workers, lookBack, storedLookBack, mainLimit, start);
    } else {
        // Single-worker loop: an iteration is counted before its pass, and a pass that proves no
        // better puts back the previous usage factor.
        for (;;) {
            ++fRoster.Iterations;
            const double remembered = bo.UsageScoreMax;
            bo.UsageScoreMax = ChooseUsageScoreMax();
            bo.LookBackDays = lookBack;
            const double ms = Build();
            bo.LookBackDays = storedLookBack;
            if (ms < 0) {
                bo.UsageScoreMax = remembered;
                stopped = true;
                break;
            }
            const std::uint64_t hash = fRoster.SnapshotHash();
            const bool improved = CountPass(ms, hash, Measure());
            if (improved) {
                fRoster.Roles->BackupTimeslots();
                if (bo.RandomRoleOrder && bo.RememberRandomRoleOrder)
                    fRoster.Roles->SaveOrder();
            } else {
                bo.UsageScoreMax = remembered;
            }
            if (AfterCounted(improved, mainLimit, start, stopped))
                break;
        }
    }
    const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();

    // Brings the latest backup back into the grid: the best pass, or the schedule from before the
    // run when no pass was better.
    fRoster.Roles->RestoreTimeslots();
    // Repair runs only on a finished run that found at least one better pass, and a stop during
    // repair counts as stopped.
    if (Repair && !stopped && fResult.Improvements > 0)
        stopped = RepairBest();
    DebugLog(QStringLiteral("Build.SetUndo(") + BoolChar(fRoster.Roles->CanUndo()) + u')');

    // A stop wins over every limit, then the limits in a fixed order. The constraint target is the
    // fallback when no other limit applies.
    if (stopped)
        fResult.End = feStopped;
    else if (bo.StopOnNoChange && fNoChange >= bo.NoChangeLimit)
        fResult.End = feNoChangeLimit;
    else if (bo.StopOnIteration && fRoster.Iterations >= bo.IterationLimit)
        fResult.End = feIterationLimit;
    else if (bo.StopOnTime && elapsed >= bo.TimeLimit)
        fResult.End = feTimeLimit;
    else if (bo.StopOnUsage && fRoster.LastUsage < bo.UsageLimit)
        fResult.End = feUsageTarget;
    else
        fResult.End = feConstraintTarget;
    // A message is shown only for a full run that was not stopped.
    if (!stopped && !fResult.QuickFill)
        fResult.Message = FillEndMessage(fResult.End);
    if (!fResult.Message.isEmpty())
        UserInteraction().ReportProgress(fResult.Message, 100);

    if (fResult.QuickFill) {
        bo.StopOnIteration = savedStopOnIteration;
        bo.IterationLimit = savedIterationLimit;
    }
    // Sets XStartTime to 99999 once the run is over.
    bo.XStartTime = 99999;

    // With no better pass, the statistics are measured from the restored schedule.
    fResult.Best = fResult.Improvements > 0
                       ? TFillStatistics{fRoster.LastVacantSlots, fRoster.LastAssocScore,
                                         fRoster.LastUsage,       fRoster.LastParticipants,
                                         fRoster.LastCosts,       fRoster.LastVariation}
                       : Measure();
    fResult.DistinctSchedules = static_cast<int>(fDistinct.size());
    // Repair time is added, since the pass timer stopped before the repair.
    fResult.ElapsedSeconds = elapsed + fResult.RepairSeconds;
    return fResult;
}

// Tries to fill the best schedule's vacancies and keeps the result only if RankedBetter finds it
// better than the best pass. Returns whether the repair was stopped.
bool TAutoFill::RepairBest() {
    const auto start = TClock::now();
    fRoster.InvalidateConstraintScore();
    const int before = fRoster.VacantSlots();
    fResult.VacanciesBeforeRepair = before;
    fResult.VacanciesAfterRepair = before;
    // Nothing to repair: the result keeps equal before and after counts.
    if (before == 0)
        return false;
    UserInteraction().ReportProgress(QStringLiteral("Repairing vacancies..."), 0);
    // The best schedule of the passes goes on the Undo stacks first: kept there when the
    // repair stays, taken back off into the roster when it does not.
    fRoster.Roles->BackupTimeslots();
    TVacancyRepair repair(fRoster);
    const int chains = repair.Run();
    bool kept = false;
    if (!repair.Stopped() && chains > 0) {
        // The repair moved members, so usage and the constraint score are brought up to date
        // before measuring.
        fRoster.RefreshUsage();
        fRoster.InvalidateConstraintScore();
        const TFillStatistics s = Measure();
        if (RankedBetter(fRoster, s)) {
            kept = true;
            fRoster.LastVacantSlots = s.VacantSlots;
            fRoster.LastAssocScore = s.AssocScore;
            fRoster.LastUsage = s.UsageError;
            fRoster.LastParticipants = s.Participants;
            fRoster.LastCosts = s.Costs;
            fRoster.LastVariation = s.Variation;
            fResult.RepairChains = chains;
            fResult.VacanciesAfterRepair = s.VacantSlots;
        }
    }
    if (!kept)
        fRoster.Roles->RestoreTimeslots();
    fResult.RepairSeconds = std::chrono::duration<double>(TClock::now() - start).count();
    DebugLog(QStringLiteral("Auto Fill repair: %1 vacancies, %2 chains, %3")
                 .arg(before)
                 .arg(chains)
                 .arg(kept ? QStringLiteral("kept") : QStringLiteral("not kept")));
    return repair.Stopped();
}

// Takes the roles' latest backup back into the roster; returns false when there is nothing to
// undo.
bool UndoAutoFill(TRoster& roster) {
    if (!roster.Roles->CanUndo())
        return false;
    roster.Roles->RestoreTimeslots();
    DebugLog(QStringLiteral("UndoBuild.SetUndo(") + BoolChar(roster.Roles->CanUndo()) + u')');
    return true;
}
