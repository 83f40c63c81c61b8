// Speed of the scheduling engine on three fabricated rosters:
//   S: 40 people, 6 roles, one event a week, 13 weeks
//   M: 300 people, 30 roles, two events a week, 52 weeks
//   L: 2000 people, 120 roles, five events a week, 52 weeks
// Every roster and every run is fixed by its seed, so figures compare across builds.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "document/roster.h"
#include "domain/fabricate.h"
#include "domain/role.h"
#include "engine/auto_fill.h"
#include "engine/random.h"
#include "engine/time_slot.h"
#include "foundation/settings.h"

namespace {

using TClock = std::chrono::steady_clock;

QTemporaryDir* gDir = nullptr;

TFabricateOptions Size(int size) {
    TFabricateOptions o;
    o.Seed = 1;
    switch (size) {
    case 0:
        o.People = 40, o.Roles = 6, o.EventsPerWeek = 1, o.Weeks = 13;
        break;
    case 1:
        o.People = 300, o.Roles = 30, o.EventsPerWeek = 2, o.Weeks = 52;
        break;
    default:
        o.People = 2000, o.Roles = 120, o.EventsPerWeek = 5, o.Weeks = 52;
        break;
    }
    return o;
}

const char* SizeName(int size) {
    return size == 0 ? "S" : size == 1 ? "M" : "L";
}

// Peak resident memory of the process so far, in MB (VmHWM).
double PeakMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// Starts a new peak: VmHWM is set back to the memory resident now.
void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void Prepare(TRoster& roster, int size) {
    FabricateRoster(roster, Size(size));
    TBuildOptions& bo = roster.BuildOptions;
    bo.StopOnIteration = true;
    bo.StopOnTime = false;
    bo.StopOnNoChange = false;
    SeedEngineRandom(42);
}

void BM_Load(benchmark::State& state) {
    const int size = int(state.range(0));
    TRoster roster;
    Prepare(roster, size);
    const QString file = gDir->filePath(QStringLiteral("%1.ros").arg(SizeName(size)));
    GlobalSettings().SaveCompressed = true;
    if (!roster.SaveInternal(file, foWrite))
        state.SkipWithError("save failed");
    for (auto _ : state) {
        const auto start = TClock::now();
        const bool ok = roster.Load(file, false);
        state.SetIterationTime(std::chrono::duration<double>(TClock::now() - start).count());
        if (!ok)
            state.SkipWithError("load failed");
    }
    state.SetLabel(SizeName(size));
}

void BM_Save(benchmark::State& state) {
    const int size = int(state.range(0));
    TRoster roster;
    Prepare(roster, size);
    TAutoFill(roster).Run(true);
    const QString file = gDir->filePath(QStringLiteral("%1-saved.ros").arg(SizeName(size)));
    GlobalSettings().SaveCompressed = true;
    for (auto _ : state) {
        const auto start = TClock::now();
        const bool ok = roster.SaveInternal(file, foWrite);
        state.SetIterationTime(std::chrono::duration<double>(TClock::now() - start).count());
        if (!ok)
            state.SkipWithError("save failed");
    }
    state.SetLabel(SizeName(size));
}

// One Auto Fill pass; the first Quick Fill sets the targets up as a run does.
void BM_Pass(benchmark::State& state) {
    const int size = int(state.range(0));
    TRoster roster;
    Prepare(roster, size);
    TAutoFill fill(roster);
    fill.Run(true);
    for (auto _ : state) {
        const double ms = fill.Build();
        state.SetIterationTime(ms / 1000);
    }
    state.counters["passes_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(SizeName(size));
}

// Scores every candidate of every open slot, as member selection does before it picks.
void BM_Scoring(benchmark::State& state) {
    const int size = int(state.range(0));
    TRoster roster;
    Prepare(roster, size);
    TAutoFill(roster).Run(true);
    // Scored as during a build, which remembers the roles' compatibilities and keeps the
    // slots' spans.
    TRoleList& roles = *roster.Roles;
    std::int64_t scorings = 0;
    double seconds = 0;
    for (auto _ : state) {
        roster.ResetPMarrays(nullptr);
        roles.RememberCompatibility(true);
        for (TRole* role : roles.Items())
            role->TimeSlots->FreezeSpans();
        std::int64_t n = 0;
        const auto start = TClock::now();
        for (TRole* role : roles.Items()) {
            for (TTimeSlot* slot : role->TimeSlots->Items()) {
                for (int i = slot->PossibleMembers.Count() - 1; i >= 0; --i) {
                    if (i >= slot->PossibleMembers.Count())
                        continue;
                    slot->AssignScore(slot->PossibleMembers.Items(i), 0, i);
                    ++n;
                }
            }
        }
        const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
        state.SetIterationTime(elapsed);
        for (TRole* role : roles.Items())
            role->TimeSlots->ThawSpans();
        roles.RememberCompatibility(false);
        seconds += elapsed;
        scorings += n;
    }
    state.counters["scorings_per_s"] = seconds > 0 ? double(scorings) / seconds : 0;
    state.counters["scorings_per_pass"] = benchmark::Counter(
        double(scorings) / double(std::max<std::int64_t>(state.iterations(), 1)));
    state.SetLabel(SizeName(size));
}

// A whole Auto Fill run (20 passes; 3 on L), Undo stacks included; reports the process's peak
// memory.
void BM_AutoFill(benchmark::State& state) {
    const int size = int(state.range(0));
    TRoster roster;
    Prepare(roster, size);
    roster.BuildOptions.IterationLimit = size == 2 ? 3 : 20;
    TFillResult result;
    for (auto _ : state) {
        const auto start = TClock::now();
        result = TAutoFill(roster).Run(false);
        state.SetIterationTime(std::chrono::duration<double>(TClock::now() - start).count());
    }
    state.counters["improvements"] = result.Improvements;
    state.counters["shortest_pass_ms"] = result.ShortestPassMs;
    state.counters["peak_MB"] = PeakMB();
    state.SetLabel(SizeName(size));
}

// Auto Fill passes per second with one worker and with two, on rosters prepared alike, one run
// after the other in each iteration; the rates count whole runs (the copy of the roster the
// second worker makes included). The steady rates leave the start out: they count the passes
// after the first round (the first pass with one worker, the first two with two), from the end
// of that round to the last pass, which is what a run of minutes mostly consists of.
// peak_MB_1 and peak_MB_2: the process's peak memory during each run (the prepared roster
// included).
void BM_Workers(benchmark::State& state) {
    const int size = int(state.range(0));
    const int passes = size == 2 ? 20 : 80;
    double seconds[2] = {0, 0};
    double peak[2] = {0, 0};
    int made[2] = {0, 0};
    double steadySeconds[2] = {0, 0};
    int steadyPasses[2] = {0, 0};
    for (auto _ : state) {
        double total = 0;
        for (int threads = 1; threads <= 2; ++threads) {
            TRoster roster;
            Prepare(roster, size);
            roster.BuildOptions.IterationLimit = passes;
            TAutoFill fill(roster);
            fill.Threads = threads;
            TClock::time_point firstRoundEnd;
            TClock::time_point lastPass;
            int counted = 0;
            fill.AfterPass = [&](int, bool) {
                lastPass = TClock::now();
                if (++counted == threads)
                    firstRoundEnd = lastPass;
            };
            ResetPeak();
            const auto start = TClock::now();
            const TFillResult result = fill.Run(false);
            const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
            if (counted > threads) {
                steadySeconds[threads - 1] +=
                    std::chrono::duration<double>(lastPass - firstRoundEnd).count();
                steadyPasses[threads - 1] += counted - threads;
            }
            seconds[threads - 1] += elapsed;
            made[threads - 1] += result.Passes;
            peak[threads - 1] = std::max(peak[threads - 1], PeakMB());
            total += elapsed;
        }
        state.SetIterationTime(total);
    }
    const double rate1 = seconds[0] > 0 ? made[0] / seconds[0] : 0;
    const double rate2 = seconds[1] > 0 ? made[1] / seconds[1] : 0;
    state.counters["passes_per_s_1"] = rate1;
    state.counters["passes_per_s_2"] = rate2;
    state.counters["ratio"] = rate1 > 0 ? rate2 / rate1 : 0;
    const double steady1 = steadySeconds[0] > 0 ? steadyPasses[0] / steadySeconds[0] : 0;
    const double steady2 = steadySeconds[1] > 0 ? steadyPasses[1] / steadySeconds[1] : 0;
    state.counters["steady_per_s_1"] = steady1;
    state.counters["steady_per_s_2"] = steady2;
    state.counters["steady_ratio"] = steady1 > 0 ? steady2 / steady1 : 0;
    state.counters["peak_MB_1"] = peak[0];
    state.counters["peak_MB_2"] = peak[1];
    state.SetLabel(SizeName(size));
}

// The L roster takes long per pass, so its figures come from single iterations. Its pass is
// still repeated five times, each on a roster built again, and the median is the figure, as on
// S and M: one pass alone is at the mercy of the machine's slow spells.
BENCHMARK(BM_Load)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Pass)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                            return *std::max_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Scoring)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scoring)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutoFill)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Workers)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Workers)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    gDir = &dir;
    UseConfigurationIn(dir);
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
