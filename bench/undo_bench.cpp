// Memory of the Undo history on the M roster (300 people, 30 roles, two events a week, 52
// weeks; fabricator seed 1, engine seed 42, one Quick Fill): 1,000 hand edits, each one step,
// and for comparison one Auto Fill run as a step and one whole state of the schedule (what a
// step that copied the schedule would cost). Heap in use is read from the C library
// (mallinfo2), so Qt's own allocations count too; it does not depend on the machine's load.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QUndoStack>
#include <malloc.h>
#include <memory>
#include <vector>

#include "app/gui/schedule_editing.h"
#include "app/gui/schedule_history.h"
#include "bench/bench_main.h"
#include "document/roster.h"
#include "domain/fabricate.h"
#include "domain/person.h"
#include "domain/role.h"
#include "engine/auto_fill.h"
#include "engine/random.h"
#include "engine/schedule_change.h"
#include "engine/time_slot.h"
#include "foundation/settings.h"

namespace {

double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

void PrepareM(TRoster& roster) {
    TFabricateOptions o;
    o.Seed = 1;
    o.People = 300, o.Roles = 30, o.EventsPerWeek = 2, o.Weeks = 52;
    FabricateRoster(roster, o);
    TBuildOptions& bo = roster.BuildOptions;
    bo.StopOnIteration = true;
    bo.StopOnTime = false;
    bo.StopOnNoChange = false;
    SeedEngineRandom(42);
    TAutoFill(roster).Run(true);
}

// The occupied cells of the schedule, in order: the sources of the moves.
std::vector<std::pair<TRole*, TTimeSlot*>> OccupiedCells(TRoster& roster) {
    std::vector<std::pair<TRole*, TTimeSlot*>> cells;
    for (TRole* role : roster.Roles->Items())
        for (TTimeSlot* slot : role->TimeSlots->Items())
            if (!slot->Occupants.empty() && !slot->Occupants.front()->PreAssigned)
                cells.emplace_back(role, slot);
    return cells;
}

// 1,000 moves of an occupant to the next date of the same role (Alt: no availability test, so
// every move is taken), each one step of the history, as dragging in the grid makes them.
void BM_UndoSteps(benchmark::State& state) {
    TRoster roster;
    PrepareM(roster);
    TScheduleHistory history;
    history.SetRoster(&roster);
    TScheduleEditor editor(&roster);
    editor.SetHistory(&history);
    const int steps = int(state.range(0));
    for (auto _ : state) {
        history.Clear();
        malloc_trim(0);
        const double before = HeapBytes();
        int made = 0;
        for (int round = 0; made < steps && round < 4; ++round) {
            for (const auto& [role, slot] : OccupiedCells(roster)) {
                if (made == steps)
                    break;
                const int index = slot->Index();
                if (index + 1 >= role->TimeSlots->Count() || slot->Occupants.empty())
                    continue;
                TTimeSlot* next = role->TimeSlots->At(index + 1);
                TPerson* person = slot->Occupants.front()->Person;
                editor.Select({role, slot->AsDateRec()}, person);
                if (editor.Drop({dsGrid, person, nullptr}, {role, next->AsDateRec()},
                                Qt::AltModifier)
                        .Changed)
                    ++made;
            }
        }
        const double with = HeapBytes();
        const int count = history.Stack()->count();
        history.Clear();
        malloc_trim(0);
        const double without = HeapBytes();
        state.counters["steps"] = count;
        state.counters["history_KB"] = (with - without) / 1024;
        state.counters["bytes_per_step"] = count ? (with - without) / count : 0;
        state.counters["heap_growth_KB"] = (with - before) / 1024;
    }
}

// One Quick Fill as a step, and one whole state of the schedule, for comparison.
void BM_FillStepAndWholeState(benchmark::State& state) {
    TRoster roster;
    PrepareM(roster);
    TScheduleHistory history;
    history.SetRoster(&roster);
    for (auto _ : state) {
        history.Clear();
        malloc_trim(0);
        const double before = HeapBytes();
        history.RecordAutoFill(QStringLiteral("Quick Fill"),
                               [&] { return TAutoFill(roster).Run(true).Passes > 0; });
        const double withRun = HeapBytes();
        history.Clear();
        malloc_trim(0);
        const double afterRun = HeapBytes();
        auto whole = std::make_unique<TScheduleState>(roster);
        const double withState = HeapBytes();
        whole.reset();
        state.counters["fill_step_KB"] = (withRun - afterRun) / 1024;
        state.counters["fill_heap_growth_KB"] = (withRun - before) / 1024;
        state.counters["whole_state_KB"] = (withState - afterRun) / 1024;
    }
}

} // namespace

BENCHMARK(BM_UndoSteps)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillStepAndWholeState)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QTemporaryDir dir;
    UseConfigurationIn(dir);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
