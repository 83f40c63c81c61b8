#pragma once

#include <QString>
#include <cstdint>
#include <functional>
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
    int DistinctSchedules = 0;
    double ElapsedSeconds = 0;
    // 99999 when no pass finished.
    double ShortestPassMs = 99999;
    // Candidate slots handed to member selection, over all passes (for throughput figures).
    std::int64_t SlotFills = 0;
    // The closing message; empty when the run ends without one (Quick Fill, Stop).
    QString Message;
};

// Auto Fill on one roster: repeated passes that empty every unlocked cell and fill the slots role
// by role, keeping the best schedule by the roster's objective. Progress goes to
// UserInteraction().ReportProgress after every role and every pass; StopRequested() is asked at
// the same points, and a pass interrupted in the middle is discarded, so a stop always leaves the
// best finished schedule (or the one from before the run). Seed the engine's generator
// (SeedEngineRandom) for a repeatable run.
class TAutoFill {
public:
    explicit TAutoFill(TRoster& roster);

    // The parameter dialog, given the options to edit ("Start" stores them). Unset: "Start".
    std::function<TBuildAnswer(TBuildOptions&)> AskParameters;
    // After each finished pass, with whether it became the best; for tests, unset in normal runs.
    std::function<void(int pass, bool improved)> AfterPass;

    // Auto Fill (with the parameter dialog) or Quick Fill (one pass, no dialog).
    TFillResult Run(bool quickFill);

    // One pass; its duration in milliseconds, or a negative value when a stop was asked for in
    // the middle (the schedule is then half built).
    double Build();

    const TFillResult& Result() const { return fResult; }

    // The progress line after a pass, as the progress window shows it.
    QString ProgressText(double elapsedSeconds) const;

private:
    void FillSlot(TTimeSlot* slot, int& k);
    bool RoleStep(TRole* role, int& k);
    double ChooseUsageScoreMax();
    TFillStatistics Measure();

    TRoster& fRoster;
    TFillResult fResult;
    int fNoChange = 0;
    std::unordered_set<std::uint64_t> fDistinct;
    bool fStopInPass = false;
};

// The main window's Undo: one step back on the Undo stacks, usage recounted. False when there
// was nothing to undo.
bool UndoAutoFill(TRoster& roster);

// The closing message of a run that ended that way; empty for the ends without one.
QString FillEndMessage(TFillEnd end);
