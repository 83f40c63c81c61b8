#pragma once

#include <QString>
#include <chrono>

// Process-wide counters of the time spent in the parts of Auto Fill and schedule maintenance,
// written to the diagnostic log on request. Safe to bump from several threads.
enum TTimingCounter : int {
    tcUpdatePossibleMemberArrays,
    tcCalcUScore,
    tcCalcCScore,
    tcCalcCScore1,
    tcCalcCScore2,
    tcCalcCScore3,
    tcCalcCScore4,
    tcAvailable,
    tcAvailable1,
    tcAvailable2,
    tcAvailableRM,
    tcSelectMember,
    tcClearGrid,
    tcRemovePMs,
    tcCheckTimeslots,
    tcSetRoleMemberTargets,
    tcCheckOccupants,
    tcCompatibility,
    tcCompatible,
    tcSingleBuild,
    tcResetPMarrays,
    tcCounterCount
};

QString TimingCounterName(TTimingCounter counter);

void AddTiming(TTimingCounter counter, std::chrono::nanoseconds elapsed);
// Whole milliseconds gathered so far.
qint64 TimingMs(TTimingCounter counter);
void ResetTimings();

// Tab before each counter name, in counter order; resets the counters.
void LogTimingHeader();
// Tab before each counter's milliseconds, in counter order; resets the counters.
void LogTimingValues();

// Adds the time from construction to destruction to one counter.
class TScopedTiming {
public:
    explicit TScopedTiming(TTimingCounter counter)
        : fCounter(counter), fStart(std::chrono::steady_clock::now()) {}
    ~TScopedTiming() { AddTiming(fCounter, std::chrono::steady_clock::now() - fStart); }
    TScopedTiming(const TScopedTiming&) = delete;
    TScopedTiming& operator=(const TScopedTiming&) = delete;

private:
    TTimingCounter fCounter;
    std::chrono::steady_clock::time_point fStart;
};
