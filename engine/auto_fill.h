#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "document/build_options.h"

class TRole;
class TRoster;
class TTimeSlot;

// The answers of the Auto Fill parameter dialog.
enum TBuildAnswer { baStart, baQuickFill, baCancel };

// Why a run ended.
enum TFillEnd {
    feNoDates,
    feAllLocked,
    feCancelled,
    feStopped,
    feIterationLimit,
    feTimeLimit,
    feNoChangeLimit,
    feUsageTarget,
    feConstraintTarget
};

// The measures of one schedule, as compared by the objective.
struct TFillStatistics {
    int VacantSlots = 0;
    double AssocScore = 0;
    double UsageError = 0;
    int Participants = 0;
    double Costs = 0;
    double Variation = 0;
};

struct TFillResult {
    TFillEnd End = feCancelled;
    bool QuickFill = false;
    // The statistics of the schedule left in place (the best one).
    TFillStatistics Best;
    int Passes = 0;
    int Improvements = 0;
    // How many passes were made at once (the workers the run used).
    int Threads = 1;
    int DistinctSchedules = 0;
    double ElapsedSeconds = 0;
    // 99999 when no pass finished.
    double ShortestPassMs = 99999;
    // Candidate slots handed to member selection, over all passes (for throughput figures).
    std::int64_t SlotFills = 0;
    // The closing message; empty when the run ends without one (Quick Fill, Stop).
    QString Message;
    // The vacancy repair after the passes: the vacancies of the best schedule before it and of
    // the schedule left in place after it (both -1 when it did not run), the chains of moves
    // kept (none when the objective did not prefer the repaired schedule) and its duration.
    int VacanciesBeforeRepair = -1;
    int VacanciesAfterRepair = -1;
    int RepairChains = 0;
    double RepairSeconds = 0;
};

// Auto Fill on one roster: repeated passes that empty every unlocked cell and fill the slots role
// by role, keeping the best schedule by the roster's objective. Progress goes to
// UserInteraction().ReportProgress after every role and every pass; StopRequested() is asked at
// the same points, and a pass interrupted in the middle is discarded, so a stop always leaves the
// best finished schedule (or the one from before the run). Seed the engine's generator
// (SeedEngineRandom) for a repeatable run.
//
// With Threads above 1 the passes are made in rounds, one pass on each of that many workers:
// the first works on the roster itself on the calling thread, each other one on a copy of the
// roster on a thread of its own, with a generator of its own seeded from the engine's generator
// when the run starts. Every pass of a round starts from the role order remembered before the
// round; the round's passes are then taken in worker order as if made one after another (the
// best schedule, the remembered role order, the Undo stacks and every stop condition), and a
// pass after one that was stopped, or after the run has ended, counts as never made. So the
// same roster, seed and number of threads give the same run, and 1 gives the passes one after
// another exactly as always. Stop is asked on the calling thread and answered by every worker
// at its next role.
class TAutoFill {
public:
    explicit TAutoFill(TRoster& roster);
    ~TAutoFill();
    TAutoFill(const TAutoFill&) = delete;
    TAutoFill& operator=(const TAutoFill&) = delete;

    // The parameter dialog, given the options to edit ("Start" stores them). Unset: "Start".
    std::function<TBuildAnswer(TBuildOptions&)> AskParameters;
    // After each finished pass, with whether it became the best; for tests, unset in normal runs.
    // With several workers the roster holds the first worker's latest pass, which need not be
    // the one reported (RosterHoldsPass).
    std::function<void(int pass, bool improved)> AfterPass;
    // Passes made at once (see above); less than 1 counts as 1.
    int Threads = 1;
    // After the passes, chains of moves fill what vacancies they can in the best schedule
    // (TVacancyRepair), on the calling thread whatever the number of workers. The repaired
    // schedule is kept only when the objective prefers it, with one more step on the Undo
    // stacks that leads back to the best schedule of the passes; a Stop during the repair keeps
    // that schedule. Off, the run is exactly a run without the step.
    bool Repair = false;

    // Auto Fill (with the parameter dialog) or Quick Fill (one pass, no dialog).
    TFillResult Run(bool quickFill);

    // One pass; its duration in milliseconds, or a negative value when a stop was asked for in
    // the middle (the schedule is then half built).
    double Build();

    const TFillResult& Result() const { return fResult; }
    // The distinct schedules among the passes counted so far.
    int DistinctSchedules() const { return static_cast<int>(fDistinct.size()); }
    // Whether the roster holds the schedule of the pass AfterPass reports: always with one
    // worker, only for the first worker's passes with more.
    bool RosterHoldsPass() const { return fRosterHoldsPass; }

    // The progress line after a pass, as the progress window shows it.
    QString ProgressText(double elapsedSeconds) const;

private:
    struct TPassOutcome;
    struct TRunShared;
    class TWorker;
    class TWorkers;

    void FillSlot(TTimeSlot* slot, int& k);
    bool RoleStep(TRole* role, int& k);
    double ChooseUsageScoreMax();
    TFillStatistics Measure();
    // Counts a finished pass into the run: the shortest pass, the distinct schedules and the
    // comparison with the best so far, whose statistics it takes over when it is better. True
    // then; the caller keeps the schedule.
    bool CountPass(double ms, std::uint64_t hash, const TFillStatistics& s);
    // One pass of a round on this object's roster with its statistics, and what the run's
    // roster needs of it; the schedule itself only when events (the run's roster's events, by
    // position) are given.
    void MakePass(TPassOutcome& outcome, int lookBack, int storedLookBack,
                  const std::vector<const void*>* events);
    // The passes of a run with more than one worker, after the run's start.
    bool RunRounds(int workers, int lookBack, int storedLookBack, double mainLimit,
                   std::chrono::steady_clock::time_point start);
    // After a counted pass: the pass hook, the progress and the sharing status; true when the
    // run ends here (stopped set for Stop).
    bool AfterCounted(bool improved, double mainLimit,
                      std::chrono::steady_clock::time_point start, bool& stopped);
    // The repair step on the best schedule, in place; true when a Stop ended it.
    bool RepairBest();

    TRoster& fRoster;
    TFillResult fResult;
    int fNoChange = 0;
    std::unordered_set<std::uint64_t> fDistinct;
    bool fRosterHoldsPass = true;
};

// The number of Auto Fill workers a setting asks for: the setting when it is above 0, else the
// machine's processor cores (at least 1); never more than kMaxAutoFillThreads.
inline constexpr int kMaxAutoFillThreads = 64;
int AutoFillThreadsFor(int setting);
// The same for a run on this roster: a setting of 0 also gives no more workers than the memory
// available holds a copy of the roster for each worker after the first.
int AutoFillThreadsFor(int setting, TRoster& roster);
// The rule itself. Every worker but the first keeps a whole copy of the roster, so on a machine
// with many cores and a large roster one per core could exhaust memory; the copies are given at
// most three quarters of the memory available (availableBytes, 0 when unknown: no limit), each
// copyBytes (0: no limit). At least 1.
int AutoFillThreadsFor(int setting, int cores, std::uint64_t availableBytes,
                       std::uint64_t copyBytes);
// What a worker's copy of the roster takes at most during a pass, estimated from its size; the
// bulk is every slot's list of candidates and their counts.
std::uint64_t WorkerCopyBytes(TRoster& roster);
// The memory the system can still give without swapping (MemAvailable), 0 when unknown.
std::uint64_t AvailableMemoryBytes();

// The main window's Undo: one step back on the Undo stacks, usage recounted. False when there
// was nothing to undo.
bool UndoAutoFill(TRoster& roster);

// The closing message of a run that ended that way; empty for the ends without one.
QString FillEndMessage(TFillEnd end);
