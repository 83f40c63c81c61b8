/*
 * Sums elapsed time per counter in process-wide atomic nanosecond totals and reports them as whole
 * milliseconds in tab-separated log lines. The name table and the totals array are both indexed by
 * TTimingCounter. Both log functions zero every total once their line is built, so each values
 * line covers the time since the previous header or values line.
 */
#include "foundation/timing.h"

#include <array>
#include <atomic>

#include "foundation/debug_log.h"

namespace {

// One name per counter, in the enum's order, so that the header's columns line up with those of
// LogTimingValues.
const char* const kCounterNames[tcCounterCount] = {"UpdatePossibleMemberArrays",
                                                   "CalcUScore",
                                                   "CalcCScore",
                                                   "CalcCScore1",
                                                   "CalcCScore2",
                                                   "CalcCScore3",
                                                   "CalcCScore4",
                                                   "Available",
                                                   "Available1",
                                                   "Available2",
                                                   "AvailableRM",
                                                   "SelectMember",
                                                   "ClearGrid",
                                                   "RemovePMs",
                                                   "CheckTimeslots",
                                                   "SetRoleMemberTargets",
                                                   "CheckOccupants",
                                                   "Compatibility",
                                                   "Compatible",
                                                   "SingleBuild",
                                                   "ResetPMarrays"};

// Kept in nanoseconds so that many short calls still add up to whole milliseconds.
std::array<std::atomic<qint64>, tcCounterCount> gNanos{};

// Guards every entry point: an out-of-range counter, tcCounterCount included, is ignored, or it
// reads as empty or zero.
bool Valid(TTimingCounter counter) {
    return counter >= 0 && counter < tcCounterCount;
}

} // namespace

QString TimingCounterName(TTimingCounter counter) {
    return Valid(counter) ? QLatin1String(kCounterNames[counter]) : QString();
}

void AddTiming(TTimingCounter counter, std::chrono::nanoseconds elapsed) {
    if (Valid(counter))
        gNanos[size_t(counter)].fetch_add(elapsed.count(), std::memory_order_relaxed);
}

qint64 TimingMs(TTimingCounter counter) {
    // Integer division drops the fraction: 2,500,000 ns reads as 2 ms, while the full nanoseconds
    // stay in the total.
    return Valid(counter) ? gNanos[size_t(counter)].load(std::memory_order_relaxed) / 1000000 : 0;
}

void ResetTimings() {
    for (auto& n : gNanos)
        n.store(0, std::memory_order_relaxed);
}

void LogTimingHeader() {
    QString line;
    for (const char* name : kCounterNames)
        line += u'\t' + QLatin1String(name);
    // The header also zeroes the totals, so the first values line after it starts from the header.
    ResetTimings();
    DebugLog(line);
}

void LogTimingValues() {
    QString line;
    for (int i = 0; i < tcCounterCount; ++i)
        line += u'\t' + QString::number(TimingMs(TTimingCounter(i)));
    ResetTimings();
    DebugLog(line);
}
