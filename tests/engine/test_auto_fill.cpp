/*
 * Tests the Auto Fill engine end to end. Fabricated or hand-built rosters are filled by TAutoFill
 * with a seeded engine random source, and the results are compared through a text rendering of
 * every slot's occupants, usage counters checked against a recount, placement observers that vet
 * each placement as it is made, and Undo walked back to the starting schedule. Shared helpers
 * render schedules, snapshot usage counts, count stale candidate turns and set up locked and
 * preassigned parts. Further suites cover how the objective ranks candidates, role fill order, how
 * many workers run and whether their runs repeat, and the vacancy repair stage with locks and
 * Stop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/fabricate.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/auto_fill.h"
#include "engine/random.h"
#include "engine/restriction.h"
#include "engine/selection.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Records progress and asks Auto Fill to stop at a chosen progress report.
class TProgressRecorder : public TScriptedInteraction {
public:
    // Every progress text in arrival order; its size is what stopAtReport is measured against.
    QStringList reports;
    // -1 never stops; any other value stops once that many reports have arrived, so setting it to
    // reports.size() + 3 lets exactly three more reports through before the stop.
    int stopAtReport = -1;

    void ReportProgress(const QString& text, int) override { reports << text; }
    // Once the count reaches the mark this stays true, because reports only grow.
    bool StopRequested() override { return stopAtReport >= 0 && reports.size() >= stopAtReport; }
};

// Every occupant with its marks, slot by slot: equal texts mean equal schedules.
QString ScheduleText(TRoster& roster) {
    // One line per role: its name, then for each slot its date and each occupant as person
    // IDX/member IDX followed by the Locked, PreAssigned and Reminded flags and Number; person 3,
    // member 7, locked only, number 2 gives "3/7/1002,". A missing person or member prints 0.
    QString text;
    for (TRole* role : roster.Roles->Items()) {
        text += role->Name() + u':';
        for (TTimeSlot* slot : role->TimeSlots->Items()) {
            // Five decimals keep the time of day, so two slots on one day with different times
            // render differently.
            text += QString::number(slot->SlotDate(), 'f', 5) + u'=';
            for (const auto& oc : slot->Occupants)
                text += QStringLiteral("%1/%2/%3%4%5%6,")
                            .arg(oc->Person ? oc->Person->IDX : 0)
                            .arg(oc->RoleMember ? oc->RoleMember->IDX : 0)
                            .arg(int(oc->Locked))
                            .arg(int(oc->PreAssigned))
                            .arg(int(oc->Reminded))
                            .arg(oc->Number);
            text += u';';
        }
        text += u'\n';
    }
    return text;
}

// A usage snapshot compared by value: per person the all-time count, the period count and how many
// slots it is linked to; per role member its usage target's all-time count. The keys are pointers,
// so only snapshots of the same roster compare meaningfully.
struct TCounters {
    std::map<TPerson*, std::tuple<int, int, size_t>> people;
    std::map<TRoleMember*, int> members;
    bool operator==(const TCounters&) const = default;
};

// Reads the running counters as they stand; tests take one snapshot before RefreshUsage and one
// after, and any difference shows the running usage drifted from a recount.
TCounters Counters(TRoster& roster) {
    TCounters c;
    for (TPerson* p : roster.Personnel->Items())
        c.people[p] = {p->Usage->AllCount(), p->Usage->PeriodCount(), p->XTimeslots.size()};
    for (TRole* role : roster.Roles->Items())
        for (TRoleMember* rm : role->RoleMembers->Items())
            c.members[rm] = rm->UsageTarget->Usage.AllCount();
    return c;
}

// Turns a build candidate still counts in slots that no longer hold its person.
int StaleTurns(TRoster& roster) {
    // Walks every role's event records and each member's usage timeslots, adding one for each slot
    // that the member's person no longer occupies, so 0 means the candidates' usage lists agree
    // with the occupants.
    int stale = 0;
    for (TRole* role : roster.Roles->Items())
        for (const auto& record : role->RoleEvents->Items())
            for (TRoleEventMember* rem : record->Members.Items())
                for (TTimeSlot* slot : rem->Usage.Timeslots())
                    stale += slot->IsOccupant(rem->Person()) ? 0 : 1;
    return stale;
}

class AutoFillTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scripted interaction receives every progress report and message, and the fixed seed
        // makes fabricated fills repeat from run to run.
        SetUserInteraction(&ui);
        SeedEngineRandom(7);
    }
    void TearDown() override {
        // The observer goes first, because test observers capture locals that end with the test
        // body.
        SetPlacementObserver(nullptr);
        SetUserInteraction(nullptr);
    }

    // Fabricates a roster of the given size and seed, then sets the stop rules so that a run makes
    // exactly six passes, with no time or no-change stop to cut it short.
    void Fabricate(int people, int roles, int weeks, int events, std::uint32_t seed) {
        TFabricateOptions options;
        options.People = people;
        options.Roles = roles;
        options.Weeks = weeks;
        options.EventsPerWeek = events;
        options.Seed = seed;
        FabricateRoster(roster, options);
        TBuildOptions& bo = roster.BuildOptions;
        bo.StopOnIteration = true;
        bo.IterationLimit = 6;
        bo.StopOnTime = false;
        bo.StopOnNoChange = false;
    }

    TScopedConfig config;
    TProgressRecorder ui;
    TRoster roster;
};

// Locks one date, one slot and one occupant of an existing schedule, and preassigns one member.
struct TFixedParts {
    // Each recorded slot mapped to its comma-joined occupant IDs at the time it was recorded:
    // every slot on the locked date plus the one earlier slot that was locked.
    std::map<TTimeSlot*, QString> lockedSlots;
    std::vector<std::pair<TTimeSlot*, TPerson*>> lockedOccupants;
    // The slot and person placed through a preassignment, or both null if no member qualified.
    std::pair<TTimeSlot*, TPerson*> preassigned{nullptr, nullptr};

    // IDs are joined in occupant order, so a reordering also counts as a change.
    static QString Occupants(TTimeSlot* slot) {
        QStringList ids;
        for (const auto& oc : slot->Occupants)
            ids << QString::number(oc->Person->IDX);
        return ids.join(u',');
    }

    // Needs a roster that already has dates and occupants. Locks the middle date, then in one
    // sweep over all slots records every slot on that date, locks and records the first filled
    // slot before it, and locks the first occupant of the first other filled slot.
    void Make(TRoster& roster) {
        const TDateArray& dates = roster.GetDates();
        // With 8 dates the index is 8 / 2 = 4, the fifth date.
        const double lockedDate = dates[dates.size() / 2].Date;
        roster.SetLocked(lockedDate, true);
        bool slotLocked = false, occupantLocked = false;
        for (TRole* role : roster.Roles->Items()) {
            for (TTimeSlot* slot : role->TimeSlots->Items()) {
                // A slot qualifies if it is on the locked date, or if it is the first filled slot
                // before that date while no slot has been locked yet.
                if (SameDayCompare(1, slot->SlotDate(), lockedDate) ||
                    (!slotLocked && !slot->Occupants.empty() && slot->SlotDate() < lockedDate)) {
                    // Slots on the locked date are held by the date lock and only recorded; only
                    // the earlier slot gets its own slot lock.
                    if (!SameDayCompare(1, slot->SlotDate(), lockedDate)) {
                        slot->SetLocked(true);
                        slotLocked = true;
                    }
                    // Recorded after locking, so Check compares against the occupants the locks
                    // are meant to hold.
                    lockedSlots[slot] = Occupants(slot);
                } else if (!occupantLocked && !slot->Occupants.empty()) {
                    slot->Occupants[0]->Locked = true;
                    lockedOccupants.emplace_back(slot, slot->Occupants[0]->Person);
                    occupantLocked = true;
                }
            }
        }
        // A member placed on one date by its preassignment pattern, on a date not yet locked.
        for (TRole* role : roster.Roles->Items()) {
            // Tries each member with no preassignment whose person is an ordinary person, slot by
            // slot, until a preassignment actually places someone.
            for (TRoleMember* rm : role->RoleMembers->Items()) {
                TPerson* p = rm->Person();
                // Once a pair has been found, every later member is skipped, so at most one
                // preassignment is kept.
                if (preassigned.first || rm->Preassignment || p->PersonType != ptPerson)
                    continue;
                for (TTimeSlot* slot : role->TimeSlots->Items()) {
                    // Passes over slots the preassignment should not fill: a locked slot or date,
                    // the person already there, no room for the person's bodies, or a member not
                    // available, so the placement is one the fill could also make.
                    if (slot->GetLocked() || roster.GetLocked(slot->SlotDate()) ||
                        slot->IsOccupant(p) ||
                        slot->Bodies(p) + slot->ActualOccupants() > slot->TargetRequired() ||
                        !rm->AvailableRM(slot))
                        continue;
                    rm->Preassignment = roster.Preassignments->AddItem(0);
                    // As the member dialog makes it: kept by the member, so saved with it.
                    rm->Preassignment->IsReferenced = true;
                    TDateSpec* spec = rm->Preassignment->DateSpecs.AddItem(0);
                    spec->Interval = riAdhoc;
                    // trunc drops the time of day, so the spec starts at midnight of the slot's
                    // day and its 24 hours cover the whole day.
                    spec->StartingAt = std::trunc(slot->SlotDate());
                    spec->DurationHours = 24;
                    // Applies the member's preassignment to the schedule; the slot is then
                    // searched for the person marked PreAssigned to see whether it took effect.
                    rm->SetPreassignments(false);
                    if (TOccupant* oc = slot->FindOccupant(p); oc && oc->PreAssigned) {
                        preassigned = {slot, p};
                        break;
                    }
                    // A try that placed nothing is taken back, pattern and link both, before the
                    // next slot is tried.
                    roster.Preassignments->DestroyItem(rm->Preassignment);
                    rm->Preassignment = nullptr;
                }
            }
        }
    }

    // Checks what Make recorded: locked slots keep the same occupant IDs in the same order, each
    // locked occupant is still present and locked, and the preassigned person is still present and
    // marked. A failed ASSERT returns from Check only, not from the test.
    void Check() const {
        for (const auto& [slot, occupants] : lockedSlots)
            EXPECT_EQ(Occupants(slot), occupants) << slot->Name().toStdString();
        for (const auto& [slot, person] : lockedOccupants) {
            TOccupant* oc = slot->FindOccupant(person);
            ASSERT_NE(oc, nullptr) << slot->Name().toStdString();
            EXPECT_TRUE(oc->Locked);
        }
        if (preassigned.first) {
            TOccupant* oc = preassigned.first->FindOccupant(preassigned.second);
            ASSERT_NE(oc, nullptr) << preassigned.first->Name().toStdString();
            EXPECT_TRUE(oc->PreAssigned);
        }
    }
};

// One parameter set: the fabrication sizes and seed, plus the number of workers.
struct TSize {
    int people, roles, weeks, events;
    std::uint32_t seed;
    // Auto Fill workers.
    int threads = 1;
};

class AutoFillInvariants : public AutoFillTest, public ::testing::WithParamInterface<TSize> {};

// Every placement is checked as it happens, on whichever worker makes it; after every pass the
// roster holds, the fixed parts are in place and the running usage equals a recount; Undo walks
// back through every improvement exactly, also through those made on other workers' copies of
// the roster, and the best schedule measures on the roster as it measured where it was made.
TEST_P(AutoFillInvariants, HoldAfterEveryPass) {
    const TSize size = GetParam();
    Fabricate(size.people, size.roles, size.weeks, size.events, size.seed);
    ASSERT_GT(roster.DateCountVisible(), 0);

    // One quick pass gives the roster occupants for Make to lock.
    TAutoFill quick(roster);
    ASSERT_EQ(quick.Run(true).Passes, 1);
    TFixedParts fixed;
    fixed.Make(roster);
    ASSERT_FALSE(fixed.lockedSlots.empty());
    ASSERT_FALSE(fixed.lockedOccupants.empty());
    ASSERT_NE(fixed.preassigned.first, nullptr);
    // Clearing the undo stacks makes the schedule after Make the floor that the last Undo must
    // return to.
    for (TRole* role : roster.Roles->Items())
        role->UndoStack.clear();
    // Taken after the locks, so the final Undo is compared with the locked schedule.
    const QString before = ScheduleText(roster);

    std::mutex placing;
    int placements = 0;
    std::set<std::thread::id> placingThreads;
    // The observer is called before each placement takes effect: the person is not yet in the
    // slot, and adding their bodies must still fit the slot's target.
    SetPlacementObserver(
        [&](TTimeSlot* slot, TRoleMember* rm, TPerson* person, TPlacementKind kind) {
            {
                // Workers can report at the same time, so the count and the thread set are
                // guarded; the checks after the block run outside the lock.
                std::lock_guard<std::mutex> lock(placing);
                ++placements;
                placingThreads.insert(std::this_thread::get_id());
            }
            ASSERT_NE(rm, nullptr);
            EXPECT_EQ(rm->Person(), person);
            EXPECT_FALSE(slot->IsOccupant(person)) << slot->Name().toStdString();
            EXPECT_TRUE(rm->AvailableRM(slot)) << person->Name().toStdString() << " in "
                                               << slot->Name().toStdString() << " kind " << kind;
            EXPECT_LE(slot->Bodies(person) + slot->ActualOccupants(), slot->TargetRequired())
                << slot->Name().toStdString();
            // A placement that would push the member past its usage limit fails here.
            EXPECT_FALSE(rm->UsageExceededx(slot, 1))
                << person->Name().toStdString() << " in " << slot->Name().toStdString();
        });

    // A pass made on a copy is not in the roster: its schedule is known once Undo reaches it.
    std::vector<QString> improvements;
    TAutoFill fill(roster);
    fill.Threads = size.threads;
    // RosterHoldsPass says whether the pass just finished is the schedule now in the roster; only
    // then can the locks, the preassignment and the running counters be checked.
    fill.AfterPass = [&](int, bool improved) {
        const bool held = fill.RosterHoldsPass();
        if (held) {
            fixed.Check();
            const TCounters running = Counters(roster);
            roster.RefreshUsage();
            EXPECT_TRUE(running == Counters(roster)) << "usage drifted from a recount";
        }
        // Every improvement gets an entry, empty when made on a copy, so the list lines up with
        // the Undo steps.
        if (improved)
            improvements.push_back(held ? ScheduleText(roster) : QString());
    };
    const TFillResult result = fill.Run(false);
    SetPlacementObserver(nullptr);

    EXPECT_EQ(result.End, feIterationLimit);
    EXPECT_EQ(result.Passes, 6);
    EXPECT_EQ(result.Threads, size.threads);
    EXPECT_GT(placements, 0);
    // The number of distinct thread ids seen by the observer must equal the worker count.
    EXPECT_EQ(int(placingThreads.size()), size.threads) << "every worker made passes";
    // One entry per improving pass, so the last entry is the best schedule.
    ASSERT_EQ(result.Improvements, int(improvements.size()));
    ASSERT_GE(result.Improvements, 1);
    // An empty entry means the best pass was made on a copy, and its text is not known to compare.
    if (!improvements.back().isEmpty()) {
        EXPECT_EQ(ScheduleText(roster), improvements.back()) << "the best schedule is kept";
    }
    // The kept schedule, measured on the roster, must give the statistics recorded for the best
    // pass.
    EXPECT_EQ(roster.VacantSlots(), result.Best.VacantSlots);
    EXPECT_EQ(roster.Participants(), result.Best.Participants);
    EXPECT_DOUBLE_EQ(roster.UsageError(), result.Best.UsageError);
    EXPECT_DOUBLE_EQ(roster.GetConstraintScore(), result.Best.AssocScore);
    EXPECT_DOUBLE_EQ(roster.Variation(), result.Best.Variation);
    // No member may still count a turn in a slot its person has left.
    EXPECT_EQ(StaleTurns(roster), 0);
    fixed.Check();
    const TCounters kept = Counters(roster);
    roster.RefreshUsage();
    EXPECT_TRUE(kept == Counters(roster));

    // The first Undo brings back improvement Improvements - 2: with 3 improvements the loop visits
    // steps 1 and 0, and the Undo after the loop returns to the schedule from before the run.
    for (int step = result.Improvements - 2; step >= 0; --step) {
        ASSERT_TRUE(UndoAutoFill(roster));
        if (!improvements[step].isEmpty()) {
            EXPECT_EQ(ScheduleText(roster), improvements[step]);
        }
        EXPECT_EQ(StaleTurns(roster), 0);
        fixed.Check();
        const TCounters restored = Counters(roster);
        roster.RefreshUsage();
        EXPECT_TRUE(restored == Counters(roster)) << "undo step " << step;
    }
    // The Undo count equals Improvements, one per improving pass.
    ASSERT_TRUE(UndoAutoFill(roster));
    EXPECT_EQ(ScheduleText(roster), before);
    // Once the run is fully undone, no role has anything left to undo.
    EXPECT_FALSE(roster.Roles->CanUndo());
    EXPECT_FALSE(UndoAutoFill(roster));
}

// Three roster sizes, each filled by one worker.
INSTANTIATE_TEST_SUITE_P(Rosters, AutoFillInvariants,
                         ::testing::Values(TSize{40, 6, 8, 1, 1}, TSize{60, 8, 6, 2, 2},
                                           TSize{120, 12, 4, 3, 3}));
// The same sizes and seeds filled by two or three workers, so both instantiations start from the
// same rosters.
INSTANTIATE_TEST_SUITE_P(Workers, AutoFillInvariants,
                         ::testing::Values(TSize{40, 6, 8, 1, 1, 2}, TSize{60, 8, 6, 2, 2, 3},
                                           TSize{120, 12, 4, 3, 3, 2}));

TEST_F(AutoFillTest, ObjectiveRanksCriteriaThenVariation) {
    // One comparison: the enabled criteria, a candidate's vacancies, association score, usage
    // error and variation, and whether Optimised should accept it over the best so far.
    struct TCase {
        const char* what;
        std::vector<TOptimiseType> enabled;
        int vacancies;
        double assoc, usage, variation;
        bool retained;
    };
    // Best so far: 10 vacancies, association 5, usage error 0.2, variation 50.
    const TCase cases[] = {
        {"fewer vacancies, lower variation", {otVacancies}, 9, 0, 0.9, 40, true},
        {"fewer vacancies, higher variation", {otVacancies}, 9, 0, 0.9, 60, false},
        {"more vacancies", {otVacancies}, 11, 9, 0, 10, false},
        {"equal vacancies, better association",
         {otVacancies, otAssociations},
         10,
         6,
         0.9,
         40,
         true},
        {"equal vacancies, worse association", {otVacancies, otAssociations}, 10, 4, 0, 40, false},
        {"equal on every criterion", {otVacancies, otAssociations, otUsage}, 10, 5, 0.2, 1, false},
        {"disabled criteria are passed over", {otUsage}, 99, -9, 0.1, 40, true},
        {"no criterion, lower variation", {}, 99, -9, 0.9, 49, true},
        {"no criterion, equal variation", {}, 0, 9, 0, 50, false},
    };
    // Every case sets the best-so-far statistics again, and participants and costs are passed
    // equal to them, so only the listed values can decide.
    for (const TCase& c : cases) {
        for (TOptimisePref& pref : roster.BuildOptions.OptimisePrefs)
            pref.Enabled =
                std::find(c.enabled.begin(), c.enabled.end(), pref.OptimiseType) != c.enabled.end();
        roster.LastVacantSlots = 10;
        roster.LastAssocScore = 5;
        roster.LastUsage = 0.2;
        roster.LastParticipants = 3;
        roster.LastCosts = 100;
        roster.LastVariation = 50;
        // In the disabled-criteria case, 99 vacancies and association -9 would lose on those
        // criteria, so its acceptance shows that only usage, 0.1 against 0.2, was weighed.
        EXPECT_EQ(roster.Optimised(c.vacancies, 3, c.usage, c.assoc, 100, c.variation), c.retained)
            << c.what;
    }
    // The priority order decides, not the list position of the type.
    roster.BuildOptions.OptimisePrefs = {{{otUsage, true},
                                          {otVacancies, true},
                                          {otAssociations, false},
                                          {otParticipation, false},
                                          {otCosts, false}}};
    // With usage listed first and enabled, usage 0.1 against 0.2 is accepted despite 20 vacancies
    // against 10, and usage 0.3 is refused despite a single vacancy.
    EXPECT_TRUE(roster.Optimised(20, 3, 0.1, 5, 100, 40));
    EXPECT_FALSE(roster.Optimised(1, 3, 0.3, 5, 100, 40));
}

TEST_F(AutoFillTest, QuickFillRunsOnePassAndKeepsTheLimits) {
    Fabricate(30, 4, 4, 1, 5);
    // The roster's own options say no iteration stop and 37 iterations, so the checks show that
    // quick fill neither obeys nor overwrites them.
    roster.BuildOptions.StopOnIteration = false;
    roster.BuildOptions.IterationLimit = 37;
    bool asked = false;
    TAutoFill fill(roster);
    // Quick fill must not open the parameter dialog, so this must never run.
    fill.AskParameters = [&](TBuildOptions&) {
        asked = true;
        return baStart;
    };
    const TFillResult result = fill.Run(true);
    EXPECT_FALSE(asked);
    EXPECT_EQ(result.Passes, 1);
    EXPECT_EQ(roster.Iterations, 1);
    EXPECT_TRUE(result.Message.isEmpty());
    EXPECT_FALSE(roster.BuildOptions.StopOnIteration);
    EXPECT_EQ(roster.BuildOptions.IterationLimit, 37);
    EXPECT_DOUBLE_EQ(roster.BuildOptions.XStartTime, 99999);
    // A fresh run starts from reset statistics, so its single pass counts as an improvement.
    EXPECT_EQ(result.Improvements, 1) << "the first pass beats the reset statistics";
    EXPECT_LT(roster.LastVacantSlots, 99999);
    // Quick fill leaves an undo step like a full run.
    EXPECT_TRUE(roster.Roles->CanUndo());

    // The dialog's "Quick Fill" answer does the same.
    roster.BuildOptions.StopOnNoChange = true;
    // StopOnNoChange was switched on above, so one pass here shows the Quick Fill answer ignores
    // the stop settings.
    fill.AskParameters = [](TBuildOptions&) { return baQuickFill; };
    EXPECT_EQ(fill.Run(false).Passes, 1);
    EXPECT_EQ(roster.BuildOptions.IterationLimit, 37);
}

TEST_F(AutoFillTest, CancellingTheDialogChangesNothing) {
    Fabricate(30, 4, 4, 1, 5);
    const QString before = ScheduleText(roster);
    TAutoFill fill(roster);
    // The dialog changes the options before cancelling; the run must end before any pass, so the
    // schedule is unchanged and no undo step exists.
    fill.AskParameters = [](TBuildOptions& bo) {
        bo.IterationLimit = 999;
        return baCancel;
    };
    const TFillResult result = fill.Run(false);
    EXPECT_EQ(result.End, feCancelled);
    EXPECT_EQ(result.Passes, 0);
    EXPECT_EQ(ScheduleText(roster), before);
    EXPECT_FALSE(roster.Roles->CanUndo());
}

// With NoChangeLimit 5, the run ends after five passes in a row without improvement.
TEST_F(AutoFillTest, StopsAfterTheNoChangeLimit) {
    Fabricate(30, 4, 4, 1, 9);
    TBuildOptions& bo = roster.BuildOptions;
    bo.StopOnIteration = false;
    bo.StopOnNoChange = true;
    bo.NoChangeLimit = 5;
    std::vector<bool> passes;
    TAutoFill fill(roster);
    fill.AfterPass = [&](int, bool improved) { passes.push_back(improved); };
    const TFillResult result = fill.Run(false);
    EXPECT_EQ(result.End, feNoChangeLimit);
    EXPECT_EQ(result.Message, QStringLiteral("\"Iterations since last change\" limit reached"));
    // Six passes are needed at least: the last improving one and the five after it.
    ASSERT_GE(passes.size(), 6u);
    // The sixth pass from the end is the last that improved; the five after it did not.
    EXPECT_TRUE(passes[passes.size() - 6]);
    for (size_t i = passes.size() - 5; i < passes.size(); ++i)
        EXPECT_FALSE(passes[i]) << "pass " << i + 1;
    // The end message is also the last progress report shown.
    EXPECT_EQ(ui.reports.last(), result.Message);
}

TEST_F(AutoFillTest, StopKeepsTheBestFinishedSchedule) {
    Fabricate(40, 6, 4, 1, 3);
    QString best;
    int finished = 0;
    TAutoFill fill(roster);
    // Counts finished passes and renders the roster at each improvement, so the text holds the
    // best schedule at the stop.
    fill.AfterPass = [&](int, bool improved) {
        ++finished;
        if (improved)
            best = ScheduleText(roster);
        // The stop comes in the middle of the third pass, at its second role.
        if (finished == 2)
            ui.stopAtReport = ui.reports.size() + 3;
    };
    const TFillResult result = fill.Run(false);
    EXPECT_EQ(result.End, feStopped);
    EXPECT_TRUE(result.Message.isEmpty());
    // The stopped third pass counts in Iterations, but not in Passes, and the roster holds the
    // best of the two finished passes.
    EXPECT_EQ(result.Passes, 2);
    EXPECT_EQ(roster.Iterations, 3);
    EXPECT_EQ(ScheduleText(roster), best);
    // Two reports contain the iteration text, one per finished pass.
    EXPECT_EQ(ui.reports.filter(QStringLiteral("Iteration ")).size(), 2);
}

TEST_F(AutoFillTest, NothingToFillIsReportedBeforeAnythingChanges) {
    // The roster has a period but no events, so there are no dates to fill.
    roster.SetStartDate(Day(2024, 6, 1));
    roster.SetEndDate(Day(2024, 6, 30));
    TAutoFill fill(roster);
    EXPECT_EQ(fill.Run(false).End, feNoDates);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].type, mtError);
    EXPECT_EQ(ui.shown[0].text,
              QStringLiteral("There are no active (ticked) events in the current period. This "
                             "may be because:\n\n1. You have not defined any events\n\n2. You "
                             "have not defined the scheduling period\n\n3. The events that are "
                             "active do not occur within the scheduling period"));

    // Fabricating into the same roster gives it events and dates; the same fill object is run
    // again.
    Fabricate(20, 3, 2, 1, 4);
    // Locking every date leaves nothing the fill may change.
    for (const TDateRec& rec : roster.GetDates())
        roster.SetLocked(rec.Date, true);
    const QString before = ScheduleText(roster);
    EXPECT_EQ(fill.Run(false).End, feAllLocked);
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].type, mtInformation);
    EXPECT_TRUE(ui.shown[1].text.startsWith(QStringLiteral("All rows are currently locked.")));
    EXPECT_EQ(ScheduleText(roster), before);
    // The refusal comes before anything changes, so no undo step is left.
    EXPECT_FALSE(roster.Roles->CanUndo());
}

TEST_F(AutoFillTest, SeededRunsRepeat) {
    // The fabrication seed fixes the roster, and the engine seed set before each run fixes the
    // fill.
    Fabricate(40, 6, 4, 2, 11);
    roster.BuildOptions.IterationLimit = 3;
    TAutoFill fill(roster);
    SeedEngineRandom(99);
    const TFillResult first = fill.Run(false);
    const QString schedule = ScheduleText(roster);
    // Undo until nothing remains returns the roster to its fabricated state, so the second run
    // starts where the first did.
    while (UndoAutoFill(roster)) {
    }
    SeedEngineRandom(99);
    const TFillResult second = fill.Run(false);
    EXPECT_EQ(ScheduleText(roster), schedule);
    EXPECT_EQ(second.Improvements, first.Improvements);
    // Even the count of distinct schedules must repeat, not just the final result.
    EXPECT_EQ(second.DistinctSchedules, first.DistinctSchedules);
}

// The slot of the event with a single candidate is filled in the first sweep, before the
// earlier slots whose event has candidates to spare.
TEST_F(AutoFillTest, ScarceSlotsAreFilledFirst) {
    // Three days: Morning on days 1 and 2, Special on day 3, one Reader slot each.
    roster.SetStartDate(Day(2024, 6, 1));
    roster.SetEndDate(Day(2024, 6, 3));
    auto event = [&](const QString& name, std::initializer_list<int> days) {
        TDatePattern* e = roster.Patterns->AddItem(0);
        e->SetName(name);
        for (int d : days) {
            TDateSpec* spec = e->DateSpecs.AddItem(0);
            spec->Interval = riAdhoc;
            spec->StartingAt = Day(2024, 6, d);
            spec->EventStartTime = 10.0 / 24;
            spec->DurationHours = 1;
        }
        return e;
    };
    TDatePattern* plenty = event(QStringLiteral("Morning"), {1, 2});
    event(QStringLiteral("Special"), {3});
    TRole* role = roster.Roles->AddItem(0);
    role->SetName(QStringLiteral("Reader"));
    auto person = [&](const QString& name) {
        TPerson* p = roster.Personnel->AddItem(0);
        p->SetNames(name, QStringLiteral("Sam"), QString());
        return p;
    };
    // Bound and Also are added with Morning and Any with none; Special's slot, on day 3, is the
    // one the test expects to be filled first.
    role->AddMember(person(QStringLiteral("Any")), nullptr);
    role->AddMember(person(QStringLiteral("Bound")), plenty);
    role->AddMember(person(QStringLiteral("Also")), plenty);
    // Clearing the date arrays lets CheckTimeslots build slots from the events just added, one per
    // day.
    roster.ClearDateArrays();
    role->CheckTimeslots();
    ASSERT_EQ(role->TimeSlots->Count(), 3);

    std::vector<double> order;
    // Only member-selection placements are recorded, each as its whole day, in the order they are
    // made.
    SetPlacementObserver([&](TTimeSlot* slot, TRoleMember*, TPerson*, TPlacementKind kind) {
        if (kind == pkSelected)
            order.push_back(std::trunc(slot->SlotDate()));
    });
    TAutoFill(roster).Run(true);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], Day(2024, 6, 3));
    EXPECT_EQ(order[1], Day(2024, 6, 1));
    EXPECT_EQ(order[2], Day(2024, 6, 2));
}

class FillOrderTest : public AutoFillTest {
protected:
    // Adds n roles named "Role 0" upward, in list order.
    void Roles(int n) {
        for (int i = 0; i < n; ++i)
            roster.Roles->AddItem(0)->SetName(QStringLiteral("Role %1").arg(i));
    }
    std::vector<int> RandomOrders() const {
        std::vector<int> orders;
        for (TRole* role : roster.Roles->Items())
            orders.push_back(role->RandomOrder);
        return orders;
    }
    // True when the sorted orders are exactly 0 to n-1: {2, 0, 1} passes, {0, 0, 2} fails at index
    // 1.
    static bool IsPermutation(std::vector<int> orders) {
        std::sort(orders.begin(), orders.end());
        for (int i = 0; i < int(orders.size()); ++i)
            if (orders[i] != i)
                return false;
        return true;
    }
};

TEST_F(FillOrderTest, RandomOrderPutsInactiveRolesLast) {
    Roles(6);
    // Role 1 is disabled and role 4 is not scheduled; the disabled role must take the last order,
    // 5, and the unscheduled one the next, 4.
    roster.Roles->At(1)->Enabled = false;
    roster.Roles->At(4)->ScheduleThisRole = false;
    // Twenty rounds of random orders, so a lucky draw cannot pass the check.
    for (int round = 0; round < 20; ++round) {
        roster.Roles->RandomizeOrder();
        const std::vector<int> orders = RandomOrders();
        EXPECT_TRUE(IsPermutation(orders));
        EXPECT_EQ(orders[1], 5);
        EXPECT_EQ(orders[4], 4);
    }
    // Only the four active roles count for building.
    EXPECT_EQ(roster.Roles->BuildCount(), 4);

    // The fill order follows the unique keys, with the identifier breaking ties.
    roster.Roles->RandomizeOrder();
    std::vector<TRole*> visited;
    TRole* role = nullptr;
    // Each call moves role to the next one in the order and returns false after the last, so the
    // loop visits every role once.
    while (roster.Roles->EnumerateFillOrder(role, true))
        visited.push_back(role);
    ASSERT_EQ(visited.size(), 6u);
    for (size_t i = 0; i < visited.size(); ++i)
        EXPECT_EQ(visited[i]->RandomOrder, int(i));
    // With every AutofillOrder zero all keys tie, so the order falls back to rising IDX.
    for (TRole* r : roster.Roles->Items())
        r->AutofillOrder = 0;
    visited.clear();
    while (roster.Roles->EnumerateFillOrder(role, false))
        visited.push_back(role);
    ASSERT_EQ(visited.size(), 6u);
    for (size_t i = 1; i < visited.size(); ++i)
        EXPECT_LT(visited[i - 1]->IDX, visited[i]->IDX);
}

TEST_F(FillOrderTest, MutationsSwapWithinTheActiveRoles) {
    Roles(8);
    roster.Roles->At(7)->Enabled = false;
    roster.Roles->RandomizeOrder();
    // The saved orders are the base every mutated order is compared with.
    roster.Roles->SaveOrder();
    const std::vector<int> saved = RandomOrders();
    std::set<std::vector<int>> seen;
    for (int round = 0; round < 60; ++round) {
        // Each round's orders are measured against the saved ones; sixty rounds give the random
        // mutation room to show all its outcomes.
        roster.Roles->MutateOrder();
        const std::vector<int> orders = RandomOrders();
        EXPECT_TRUE(IsPermutation(orders));
        EXPECT_EQ(orders[7], 7) << "the inactive role stays last";
        int moved = 0;
        for (size_t i = 0; i < orders.size(); ++i)
            moved += orders[i] != saved[i];
        // Two swaps change at most four positions.
        EXPECT_LE(moved, 4) << "at most two swaps";
        seen.insert(orders);
    }
    EXPECT_GT(seen.size(), 3u);
    EXPECT_TRUE(seen.count(saved)) << "a third of the mutations leave the order";

    // Swaps never leave the range and never touch the excluded position.
    for (int round = 0; round < 50; ++round) {
        // The returned value must stay within 0 to 6, the orders must stay a permutation, and some
        // role must still hold order 1.
        const int t = roster.Roles->RandomSwap(0, 20, 6, 1);
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 6);
        EXPECT_TRUE(IsPermutation(RandomOrders()));
        EXPECT_NE(roster.Roles->ByRandOrder(1), nullptr);
    }
    const std::vector<int> before = RandomOrders();
    // A swap of an order with itself, and one with order 8, beyond the eight orders 0 to 7, leave
    // every order as it was.
    roster.Roles->SwapOrder(2, 2);
    roster.Roles->SwapOrder(2, 8);
    EXPECT_EQ(RandomOrders(), before);
    TRole* a = roster.Roles->ByRandOrder(2);
    TRole* b = roster.Roles->ByRandOrder(5);
    // A real swap exchanges the two roles' orders.
    roster.Roles->SwapOrder(2, 5);
    EXPECT_EQ(a->RandomOrder, 5);
    EXPECT_EQ(b->RandomOrder, 2);
}

} // namespace

// A preassignment of the person itself (not of one membership) is placed by every pass.
TEST_F(AutoFillTest, PersonPreassignmentsAreInPlaceAfterAutoFill) {
    // Three days of one daily Morning event, so the role has one slot per day.
    roster.SetStartDate(Day(2024, 6, 1));
    roster.SetEndDate(Day(2024, 6, 3));
    TDatePattern* morning = roster.Patterns->AddItem(0);
    morning->SetName(QStringLiteral("Morning"));
    TDateSpec* daily = morning->DateSpecs.AddItem(0);
    daily->Interval = riDaily;
    daily->StartingAt = Day(2024, 6, 1);
    daily->EventStartTime = 10.0 / 24;
    daily->DurationHours = 1;
    TRole* role = roster.Roles->AddItem(0);
    role->SetName(QStringLiteral("Reader"));
    TPerson* ann = roster.Personnel->AddItem(0);
    ann->SetNames(QStringLiteral("Lee"), QStringLiteral("Ann"), QString());
    TPerson* bob = roster.Personnel->AddItem(0);
    bob->SetNames(QStringLiteral("Ray"), QStringLiteral("Bob"), QString());
    role->AddMember(ann, nullptr);
    role->AddMember(bob, nullptr);
    // The preassignment belongs to the person, not to a role membership, and covers the whole of
    // day 2 from midnight for 24 hours.
    ann->Preassignment = roster.Preassignments->AddItem(0);
    ann->Preassignment->IsReferenced = true;
    TDateSpec* day2 = ann->Preassignment->DateSpecs.AddItem(0);
    day2->Interval = riAdhoc;
    day2->StartingAt = Day(2024, 6, 2);
    day2->DurationHours = 24;
    roster.ClearDateArrays();
    role->CheckTimeslots();
    ASSERT_EQ(role->TimeSlots->Count(), 3);

    TAutoFill(roster).Run(true);
    // Slot index 1 is the second daily slot, day 2, the one the preassignment covers.
    TTimeSlot* slot = role->TimeSlots->At(1);
    TOccupant* oc = slot->FindOccupant(ann);
    ASSERT_NE(oc, nullptr);
    EXPECT_TRUE(oc->PreAssigned);
}

// At most one of the Hale household at the vigil. The role listed first serves only the Sunday
// mass; the rule still holds in every role after it, fill after fill.
TEST_F(AutoFillTest, FillsKeepAHouseholdRulePastARoleThatSkipsTheEvent) {
    roster.SetStartDate(Day(2024, 6, 1));
    roster.SetEndDate(Day(2024, 6, 30));
    // Builds a weekly event on the given weekday at the given hour, one hour long.
    auto weekly = [&](const QString& name, const QString& day, int hour) {
        TDatePattern* e = roster.Patterns->AddItem(0);
        e->SetName(name);
        TDateSpec* spec = e->DateSpecs.AddItem(0);
        spec->Interval = riWeekly;
        spec->DayOfWeekMask = day;
        spec->StartingAt = Day(2024, 6, 1);
        spec->EventStartTime = hour / 24.0;
        spec->DurationHours = 1;
        return e;
    };
    TDatePattern* vigil = weekly(QStringLiteral("Vigil"), QStringLiteral("Sat"), 18);
    TDatePattern* mass = weekly(QStringLiteral("Mass"), QStringLiteral("Sun"), 10);
    auto role = [&](const QString& name, int needed) {
        TRole* r = roster.Roles->AddItem(0);
        r->SetName(name);
        r->DefaultValidEvent->MaxRequired = needed;
        return r;
    };
    TRole* flowers = role(QStringLiteral("Flowers"), 1);
    // Flowers gets Mass as its only valid event, so it has no vigil slots; it is the first role,
    // and the rule must still hold in the roles after it.
    TValidRoleEvent massOnly;
    massOnly.Event = mass;
    flowers->AddValidEvent(&massOnly);
    // Every person joins all four roles, so each Hale can be picked for a vigil in any role that
    // serves it.
    const std::vector<TRole*> roles = {flowers, role(QStringLiteral("Reader"), 1),
                                       role(QStringLiteral("Usher"), 2),
                                       role(QStringLiteral("Choir"), 2)};
    auto person = [&](const QString& family, const QString& name) {
        TPerson* p = roster.Personnel->AddItem(0);
        p->SetNames(family, name, QString());
        for (TRole* r : roles)
            r->AddMember(p, nullptr);
        return p;
    };
    std::vector<TPerson*> hales;
    for (const char* name : {"Ann", "Bob", "Cat"})
        hales.push_back(person(QStringLiteral("Hale"), QString::fromLatin1(name)));
    for (const char* name : {"Dee", "Eli", "Fay", "Gus", "Hal", "Ivy"})
        person(QStringLiteral("Other"), QString::fromLatin1(name));
    // The household is a personnel entry of household type, linked to the three Hales, and is the
    // group the rule counts.
    TPerson* household = roster.Personnel->AddItem(0);
    household->PersonType = ptHousehold;
    household->SetFamilyName(QStringLiteral("Hale"));
    for (TPerson* p : hales)
        p->SetHousehold(household);
    // At most Count = 1 member of the household group at each vigil.
    auto rule = std::make_unique<TRestriction>();
    rule->Group = household;
    rule->RestrictionType = rtAtMost;
    rule->Count = 1;
    rule->Event = vigil;
    roster.Restrictions.push_back(std::move(rule));
    roster.ClearDateArrays();
    for (TRole* r : roles)
        r->CheckTimeslots();

    // Summed over all seeds: at least one Hale must serve some vigil, so the rule is not kept by
    // leaving the household out.
    int halesAtVigils = 0;
    // Eight seeds give eight different fills of the same roster.
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        SeedEngineRandom(seed);
        TAutoFill(roster).Run(true);
        // Vigil slots of every role are summed under their date key, so the limit is checked per
        // vigil, across roles.
        std::map<double, int> perVigil;
        for (TRole* r : roles)
            for (TTimeSlot* slot : r->TimeSlots->Items())
                if (slot->GetMyEvent() == vigil)
                    perVigil[slot->SlotDateKey()] += slot->OccupantsInGroup(household);
        ASSERT_EQ(perVigil.size(), 5u) << "five Saturdays in June 2024";
        for (const auto& [key, count] : perVigil) {
            EXPECT_LE(count, 1) << "vigil " << key;
            halesAtVigils += count;
        }
    }
    EXPECT_GT(halesAtVigils, 0) << "the rule limits the Hales, it does not bar them";
}

// --- passes on several workers

namespace {

// A run as it can be seen from outside: every pass as the run took it (the best statistics,
// the usage scale and the remembered role order after it), the schedule kept, and every
// schedule Undo steps back to.
struct TRunTrace {
    // One line per pass, as PassLine writes it.
    QStringList passes;
    QString schedule;
    int improvements = 0;
    int distinct = 0;
    int threads = 0;
    QStringList undo;
    bool operator==(const TRunTrace&) const = default;
};

QString PassLine(TRoster& roster, int pass, bool improved) {
    // %.17g prints enough digits for a double to round-trip, so two lines agree only if the
    // statistics are bit for bit equal; each role's AutofillOrder follows the usage scale.
    QString line = QString::asprintf(
        "%d %d: %d %.17g %.17g %d %.17g %.17g usage %.17g order", pass, int(improved),
        roster.LastVacantSlots, roster.LastAssocScore, roster.LastUsage, roster.LastParticipants,
        roster.LastCosts, roster.LastVariation, roster.BuildOptions.UsageScoreMax);
    for (TRole* role : roster.Roles->Items())
        line += u' ' + QString::number(role->AutofillOrder);
    return line;
}

class AutoFillWorkersTest : public ::testing::Test {
protected:
    // Progress goes to the recorder, which Stop tests also use to request a stop.
    void SetUp() override { SetUserInteraction(&ui); }
    void TearDown() override { SetUserInteraction(nullptr); }

    struct TRosterCase {
        const char* name;
        int people, roles, weeks, events;
        std::uint32_t seed;
        // Random role order, remembered and mutated, and a usage scale drawn for every pass.
        bool roleOrder;
    };

    static constexpr TRosterCase kCases[] = {
        {"parish", 40, 6, 6, 2, 11, false},
        {"club with random role order", 60, 8, 4, 3, 5, true},
    };

    // Builds a new roster on every call and reseeds the engine with 21, so calls with the same
    // case, worker count and pass count start from the same state. afterPass, when given, runs
    // after the pass line is recorded.
    TRunTrace Run(const TRosterCase& c, int threads, int passes,
                  const std::function<void(TAutoFill&, int pass)>& afterPass = {}) {
        TRoster roster;
        TFabricateOptions options;
        options.People = c.people;
        options.Roles = c.roles;
        options.Weeks = c.weeks;
        options.EventsPerWeek = c.events;
        options.Seed = c.seed;
        FabricateRoster(roster, options);
        TBuildOptions& bo = roster.BuildOptions;
        bo.StopOnIteration = true;
        bo.IterationLimit = passes;
        bo.StopOnTime = false;
        bo.StopOnNoChange = false;
        // The case's flag turns random role order, its memory and the usage scale draw on or off
        // together.
        bo.RandomRoleOrder = c.roleOrder;
        bo.RememberRandomRoleOrder = c.roleOrder;
        bo.RandomiseUsageFactor = c.roleOrder;
        SeedEngineRandom(21);

        TRunTrace trace;
        TAutoFill fill(roster);
        fill.Threads = threads;
        fill.AfterPass = [&](int pass, bool improved) {
            trace.passes << PassLine(roster, pass, improved);
            if (afterPass)
                afterPass(fill, pass);
        };
        const TFillResult result = fill.Run(false);
        // The end and the pass count are kept on the fixture for the caller to check after Run
        // returns.
        lastEnd = result.End;
        lastPasses = result.Passes;
        trace.schedule = ScheduleText(roster);
        trace.improvements = result.Improvements;
        trace.distinct = result.DistinctSchedules;
        trace.threads = result.Threads;
        // Every schedule Undo steps back to is recorded, down to the fabricated one.
        while (UndoAutoFill(roster))
            trace.undo << ScheduleText(roster);
        return trace;
    }

    TScopedConfig config;
    TProgressRecorder ui;
    TFillEnd lastEnd = feCancelled;
    int lastPasses = 0;
};

// The same roster, seed and number of workers give the same run, pass for pass; a run with
// fewer passes is the beginning of a longer one, also when its last round is not full.
TEST_F(AutoFillWorkersTest, SameSeedAndThreadsGiveTheSameRun) {
    for (const TRosterCase& c : kCases) {
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            // Seven passes for each case and each worker count from one to three.
            const TRunTrace first = Run(c, threads, 7);
            EXPECT_EQ(first.threads, threads);
            EXPECT_EQ(first.passes.size(), 7);
            EXPECT_GE(first.improvements, 1);
            // One Undo step per improvement.
            EXPECT_EQ(first.undo.size(), first.improvements);
            // Runs with the same worker count must match; different worker counts are not compared
            // with each other.
            EXPECT_TRUE(Run(c, threads, 7) == first);
            const TRunTrace shorter = Run(c, threads, 5);
            // The five-pass run must equal the first five lines of the seven-pass run.
            EXPECT_EQ(shorter.passes, first.passes.mid(0, 5));
        }
    }
}

// A Stop in the middle of a round ends the run with the passes before the stopped one, exactly
// as a run of that many passes ends, Undo stacks included.
TEST_F(AutoFillWorkersTest, StopKeepsTheBestFinishedPasses) {
    for (const TRosterCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no reports and no stop pending.
        ui.reports.clear();
        ui.stopAtReport = -1;
        // After the second pass: its progress line, then the first role of the first worker's
        // next pass, then the Stop at its second role.
        const TRunTrace stopped = Run(c, 2, 6, [&](TAutoFill&, int pass) {
            if (pass == 2)
                ui.stopAtReport = ui.reports.size() + 3;
        });
        // The stopped pass is not counted, so two passes remain.
        EXPECT_EQ(lastEnd, feStopped);
        EXPECT_EQ(lastPasses, 2);
        // Cleared so that the comparison run is not stopped.
        ui.stopAtReport = -1;
        // A plain two-pass run must equal the stopped run in its pass lines, kept schedule and
        // every Undo step.
        const TRunTrace two = Run(c, 2, 2);
        EXPECT_EQ(stopped.passes, two.passes);
        EXPECT_EQ(stopped.schedule, two.schedule);
        EXPECT_EQ(stopped.undo, two.undo);
    }
}

// With one worker the schedules are byte for byte those the engine made before it could use
// several: the fixtures were written by `kestrova-cli fill IN --out OUT --seed 42
// --iterations 6` of that engine.
TEST_F(AutoFillWorkersTest, OneThreadMakesTheSchedulesOfBefore) {
    const QString dir = QStringLiteral(KESTROVA_SOURCE_DIR "/tests/engine/fixtures/");
    for (const char* name : {"small-roster", "role-order-roster"}) {
        SCOPED_TRACE(name);
        TRoster roster;
        ASSERT_TRUE(roster.Load(dir + QString::fromLatin1(name) + QStringLiteral(".ros"), false));
        TBuildOptions& bo = roster.BuildOptions;
        // The stored options are put back after the run, so the saved lines carry the file's own
        // stop settings, as the expected file does.
        const TBuildOptions stored = bo;
        bo.StopOnIteration = true;
        bo.IterationLimit = 6;
        SeedEngineRandom(42);
        TAutoFill fill(roster);
        fill.Threads = 1;
        // Six passes from seed 42 on one worker, as the expected files require.
        EXPECT_EQ(fill.Run(false).Passes, 6);
        bo.StopOnIteration = stored.StopOnIteration;
        bo.IterationLimit = stored.IterationLimit;

        TGlobalIO expected;
        ASSERT_TRUE(expected.Initialise(dir + QString::fromLatin1(name) +
                                            QStringLiteral("-filled.ros"),
                                        foRead));
        // The filled roster is saved to lines and compared line by line with the expected file.
        const QStringList lines = roster.SaveLines();
        ASSERT_EQ(lines.size(), expected.Lines().size());
        // ASSERT stops at the first differing line and reports its 1-based number.
        for (int i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], expected.Lines()[i]) << "line " << i + 1;
    }
}

// A worker's copy of a roster, made on its own thread, saves as the roster does; lines that
// cannot be read whole give no copy.
TEST_F(AutoFillWorkersTest, AWorkersCopyIsTheRoster) {
    TRoster roster;
    TFabricateOptions options;
    options.People = 50;
    options.Roles = 6;
    options.Weeks = 5;
    options.Seed = 8;
    FabricateRoster(roster, options);
    TAutoFill(roster).Run(true);
    const TDateArray& dates = roster.GetDates();
    // A locked date is added so that lock state is part of what the copy must carry.
    roster.SetLocked(dates[dates.size() / 2].Date, true);
    const QStringList lines = roster.SaveLines();
    ASSERT_TRUE(lines.join(u'\n').contains(QStringLiteral("<Occupant>")));

    QStringList damaged = lines;
    int limit = 0;
    // Finds the IterationLimit line; the ASSERT below fails if there is none.
    while (limit < damaged.size() && !damaged[limit].contains(QStringLiteral("<IterationLimit>")))
        ++limit;
    ASSERT_LT(limit, damaged.size());
    // A word where a number is expected makes this one line unreadable.
    damaged[limit] = QStringLiteral("\t\t<IterationLimit>twenty</IterationLimit>");

    // damagedCopied starts true, so a false after the thread can only come from LoadLines.
    bool copied = false, damagedCopied = true;
    QStringList copyLines;
    // Both copies are built and destroyed on another thread, so the check after join shows whether
    // building them moved the current roster away from the original.
    std::thread([&] {
        TRoster copy(TRoster::TWorkerCopy{});
        copied = copy.LoadLines(lines);
        copyLines = copy.SaveLines();
        TRoster other(TRoster::TWorkerCopy{});
        damagedCopied = other.LoadLines(damaged);
    }).join();
    EXPECT_TRUE(copied);
    EXPECT_EQ(copyLines, lines);
    EXPECT_FALSE(damagedCopied);
    EXPECT_EQ(CurrentRoster, &roster) << "the copies belong to their own thread";
}

// A setting of 0 gives a worker per core, but no more than the memory available holds copies
// of the roster for (three quarters of it, a copy for each worker after the first); a setting
// above 0 is taken as it stands whatever the memory.
TEST(AutoFillThreadsTest, TheAutomaticCountKeepsTheCopiesInMemory) {
    constexpr std::uint64_t MB = 1u << 20;
    // Worked through the third case: three quarters of 4096 MB is 3072 MB, three copies of 1024
    // MB, plus the roster itself gives 4 workers; with 1025 MB copies only two fit, giving 3. A
    // setting of -1 behaves like 0, zero cores still give one worker, and 500 cores or a setting
    // of 99 are capped at kMaxAutoFillThreads.
    struct TCase {
        int setting, cores;
        std::uint64_t available, copy;
        int expected;
    } cases[] = {
        {0, 8, 0, 200 * MB, 8},         // memory unknown
        {0, 8, 4096 * MB, 0, 8},        // copy size unknown
        {0, 8, 4096 * MB, 1024 * MB, 4}, // 3 GB of copies
        {0, 8, 4096 * MB, 1025 * MB, 3},
        {0, 8, 1000 * MB, 2000 * MB, 1}, // not even one copy: the roster itself
        {0, 2, 64000 * MB, 200 * MB, 2}, // the cores are the limit
        {0, 0, 0, 0, 1},
        {0, 500, 0, 0, kMaxAutoFillThreads},
        {3, 16, 100 * MB, 2000 * MB, 3}, // explicit: memory is the user's call
        {-1, 8, 4096 * MB, 1024 * MB, 4},
        {99, 4, 0, 0, kMaxAutoFillThreads},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AutoFillThreadsFor(c.setting, c.cores, c.available, c.copy), c.expected)
            << "setting " << c.setting << ", cores " << c.cores << ", available "
            << c.available / MB << " MB, copy " << c.copy / MB << " MB";
}

// The estimate grows with what a copy holds, so that a large roster is given fewer workers
// than a small one on the same machine.
TEST_F(AutoFillWorkersTest, ALargerRosterNeedsALargerCopy) {
    auto estimate = [](int people, int roles, int weeks) {
        TRoster roster;
        TFabricateOptions options;
        options.People = people;
        options.Roles = roles;
        options.Weeks = weeks;
        options.Seed = 8;
        FabricateRoster(roster, options);
        // Every roster is fabricated with the same seed, so the estimates differ only by size.
        return WorkerCopyBytes(roster);
    };
    const std::uint64_t small = estimate(30, 4, 4);
    EXPECT_LT(small, estimate(30, 4, 20)) << "more dates";
    EXPECT_LT(small, estimate(120, 12, 4)) << "more people and roles";
}


// Four mornings, one Reader each. Two members may serve once in the period and are preferred to
// the spare, who serves only on the first three mornings: filling in date order, the capped
// members take the first two, the spare the third, and the last is left to no one allowed.
class VacancyRepairTest : public AutoFillTest {
protected:
    // The single role, whose four slots the tests inspect.
    TRole* reader = nullptr;
    TPerson* spare = nullptr;
    // The two members capped at one turn, in the order they were added.
    std::vector<TPerson*> capped;

    void MakeRoster() {
        roster.SetStartDate(Day(2024, 6, 1));
        roster.SetEndDate(Day(2024, 6, 4));
        auto event = [&](const QString& name, std::initializer_list<int> days) {
            TDatePattern* e = roster.Patterns->AddItem(0);
            e->SetName(name);
            for (int d : days) {
                TDateSpec* spec = e->DateSpecs.AddItem(0);
                spec->Interval = riAdhoc;
                spec->StartingAt = Day(2024, 6, d);
                spec->EventStartTime = 10.0 / 24;
                spec->DurationHours = 1;
            }
            return e;
        };
        TDatePattern* early = event(QStringLiteral("Morning"), {1, 2, 3});
        event(QStringLiteral("Late"), {4});
        reader = roster.Roles->AddItem(0);
        reader->SetName(QStringLiteral("Reader"));
        auto person = [&](const QString& name) {
            TPerson* p = roster.Personnel->AddItem(0);
            p->SetNames(name, QStringLiteral("Sam"), QString());
            return p;
        };
        // Both capped members are added with no event, so they can serve any of the four days.
        for (const char* name : {"Capped One", "Capped Two"}) {
            TPerson* p = person(QString::fromLatin1(name));
            TRoleMember* rm = reader->AddMember(p, nullptr);
            // A fixed usage of 1 allows each capped member a single turn in the period.
            rm->SetUseFixedUsage(true);
            rm->UsageTarget->FixedUsage = 1;
            capped.push_back(p);
        }
        spare = person(QStringLiteral("Spare"));
        // Tied to the Morning event, days 1 to 3, and marked spare.
        reader->AddMember(spare, early)->Spare = true;
        roster.ClearDateArrays();
        reader->CheckTimeslots();
        // Three Morning slots and the Late one on day 4.
        ASSERT_EQ(reader->TimeSlots->Count(), 4);
        // Three passes, with no time or no-change stop, so every run makes the same number of
        // passes.
        TBuildOptions& bo = roster.BuildOptions;
        bo.StopOnIteration = true;
        bo.IterationLimit = 3;
        bo.StopOnTime = false;
        bo.StopOnNoChange = false;
    }

    // Reseeds before every fill, so fills with the same settings repeat.
    TFillResult Fill(bool repair, int threads = 1) {
        SeedEngineRandom(3);
        TAutoFill fill(roster);
        fill.Repair = repair;
        fill.Threads = threads;
        return fill.Run(false);
    }

    // The fourth slot, on the Late day.
    TTimeSlot* Day4() { return reader->TimeSlots->At(3); }
};

// Without the repair the last morning stays vacant; with it, one chain gives the spare a
// capped member's early turn and that member the last morning. Every repair placement passes
// the tests a placement of member selection passes, the usage counts stay equal to a recount,
// and one Undo goes back to the schedule of the passes, the next ones to the one before the run.
TEST_F(VacancyRepairTest, AChainFillsTheLateDateTheCappedMembersLeft) {
    MakeRoster();
    const QString before = ScheduleText(roster);
    const TFillResult plain = Fill(false);
    ASSERT_EQ(plain.Best.VacantSlots, 1);
    // -1 is the value reported when the repair does not run.
    EXPECT_EQ(plain.VacanciesBeforeRepair, -1);
    EXPECT_TRUE(Day4()->Occupants.empty());
    const QString passes = ScheduleText(roster);
    while (UndoAutoFill(roster)) {
    }
    ASSERT_EQ(ScheduleText(roster), before);

    for (int threads : {1, 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        int repairs = 0;
        // Only repair placements are checked, each before it takes effect, against the same tests
        // a member-selection placement must pass.
        SetPlacementObserver([&](TTimeSlot* slot, TRoleMember* rm, TPerson* person,
                                 TPlacementKind kind) {
            if (kind != pkRepair)
                return;
            ++repairs;
            EXPECT_FALSE(slot->IsOccupant(person));
            EXPECT_TRUE(rm->AvailableRM(slot)) << person->Name().toStdString();
            EXPECT_LE(slot->Bodies(person) + slot->ActualOccupants(), slot->TargetRequired());
            EXPECT_FALSE(rm->UsageExceededx(slot, 1)) << person->Name().toStdString();
        });
        const TFillResult repaired = Fill(true, threads);
        SetPlacementObserver(nullptr);
        EXPECT_EQ(repaired.Best.VacantSlots, 0);
        EXPECT_EQ(repaired.VacanciesBeforeRepair, 1);
        EXPECT_EQ(repaired.VacanciesAfterRepair, 0);
        EXPECT_EQ(repaired.RepairChains, 1);
        // One chain makes two repair placements: the spare into a capped member's early slot, then
        // that member into day 4.
        EXPECT_EQ(repairs, 2);
        EXPECT_EQ(roster.VacantSlots(), 0);
        ASSERT_EQ(Day4()->Occupants.size(), 1u);
        EXPECT_NE(std::find(capped.begin(), capped.end(), Day4()->Occupants[0]->Person),
                  capped.end());
        // The spare ends with two turns and each capped member with one, so no cap is exceeded.
        EXPECT_EQ(spare->XTimeslots.size(), 2u);
        for (TPerson* p : capped)
            EXPECT_EQ(p->XTimeslots.size(), 1u) << p->Name().toStdString();
        const TCounters running = Counters(roster);
        roster.RefreshUsage();
        EXPECT_TRUE(running == Counters(roster)) << "usage drifted from a recount";

        // The first Undo takes back the repair and brings the vacancy back.
        ASSERT_TRUE(UndoAutoFill(roster));
        // Only the one-worker run is compared with the plain run's schedule; for both worker
        // counts the vacancy must be back.
        if (threads == 1) {
            EXPECT_EQ(ScheduleText(roster), passes);
        }
        EXPECT_EQ(roster.VacantSlots(), 1);
        while (UndoAutoFill(roster)) {
        }
        EXPECT_EQ(ScheduleText(roster), before);
    }
}

// What the repair may not move stays where it is, and the vacancy with it: the capped members'
// early turns locked one by one, in locked cells, on locked dates, or placed there by their
// preassignments.
TEST_F(VacancyRepairTest, LocksAndPreassignmentsAreNeverMoved) {
    enum TFix { fxOccupants, fxSlots, fxDates, fxPreassigned };
    for (TFix fix : {fxOccupants, fxSlots, fxDates, fxPreassigned}) {
        SCOPED_TRACE("case " + std::to_string(fix));
        // Each case starts from an empty roster and an empty capped list, since MakeRoster appends
        // to it.
        roster.Clear();
        capped.clear();
        MakeRoster();
        // The plain fill leaves day 4 vacant and gives each capped member one early turn, which
        // the case then holds in place.
        Fill(false);
        ASSERT_EQ(roster.VacantSlots(), 1);
        // Cleared undo stacks make this filled schedule the base of the repairing run.
        for (TRole* role : roster.Roles->Items())
            role->UndoStack.clear();
        for (TPerson* p : capped) {
            ASSERT_EQ(p->XTimeslots.size(), 1u);
            TTimeSlot* slot = p->XTimeslots[0];
            switch (fix) {
            case fxOccupants:
                slot->FindOccupant(p)->Locked = true;
                break;
            case fxSlots:
                slot->SetLocked(true);
                break;
            case fxDates:
                roster.SetLocked(slot->SlotDate(), true);
                break;
            case fxPreassigned: {
                TRoleMember* rm = slot->FindOccupant(p)->RoleMember;
                rm->Preassignment = roster.Preassignments->AddItem(0);
                rm->Preassignment->IsReferenced = true;
                TDateSpec* spec = rm->Preassignment->DateSpecs.AddItem(0);
                spec->Interval = riAdhoc;
                spec->StartingAt = std::trunc(slot->SlotDate());
                spec->DurationHours = 24;
                rm->SetPreassignments(false);
                break;
            }
            }
        }
        // Each capped member's single turn date, to check that it did not move.
        std::map<TPerson*, double> turns;
        for (TPerson* p : capped)
            turns[p] = p->XTimeslots[0]->SlotDate();

        const TFillResult result = Fill(true);
        EXPECT_EQ(result.VacanciesBeforeRepair, 1);
        EXPECT_EQ(result.VacanciesAfterRepair, 1);
        // No chain is possible while the capped members' turns cannot move.
        EXPECT_EQ(result.RepairChains, 0);
        EXPECT_TRUE(Day4()->Occupants.empty());
        for (TPerson* p : capped) {
            ASSERT_EQ(p->XTimeslots.size(), 1u) << p->Name().toStdString();
            EXPECT_EQ(p->XTimeslots[0]->SlotDate(), turns[p]) << p->Name().toStdString();
            TOccupant* oc = p->XTimeslots[0]->FindOccupant(p);
            // The case's own mark must survive too: the occupant lock in the occupant case and the
            // PreAssigned flag in the preassignment case.
            EXPECT_TRUE(fix != fxOccupants || oc->Locked);
            EXPECT_TRUE(fix != fxPreassigned || oc->PreAssigned);
        }
    }
}

// A Stop while the repair runs ends the run with the best schedule of the passes in place and
// the Undo stacks of a run without the repair.
TEST_F(VacancyRepairTest, StopDuringTheRepairKeepsTheSchedulesOfThePasses) {
    MakeRoster();
    // A plain run first, to record the schedule of the passes and every Undo step from it.
    const TFillResult plain = Fill(false);
    const QString passes = ScheduleText(roster);
    QStringList undo;
    while (UndoAutoFill(roster))
        undo << ScheduleText(roster);

    class TStopAtRepair : public TProgressRecorder {
    public:
        // Asks for a stop as soon as the latest report begins with "Repairing", which happens only
        // once the repair stage has announced itself.
        bool StopRequested() override {
            return !reports.isEmpty() && reports.back().startsWith(QStringLiteral("Repairing"));
        }
    } stopper;
    SetUserInteraction(&stopper);
    const TFillResult stopped = Fill(true);
    // The fixture's recorder is put back before the checks.
    SetUserInteraction(&ui);
    EXPECT_EQ(stopped.End, feStopped);
    EXPECT_EQ(stopped.Passes, plain.Passes);
    EXPECT_EQ(stopped.RepairChains, 0);
    EXPECT_TRUE(stopper.reports.contains(QStringLiteral("Repairing vacancies...")));
    EXPECT_EQ(ScheduleText(roster), passes);
    QStringList stoppedUndo;
    while (UndoAutoFill(roster))
        stoppedUndo << ScheduleText(roster);
    // A repair stopped part way must leave the same Undo steps as the plain run.
    EXPECT_EQ(stoppedUndo, undo);
}

// On fabricated rosters with locks and a preassignment, several workers or one: the repair
// fills vacancies (so the checks below see it at work), no cell ends with more missing than the
// passes left it, the fixed parts stay, every repair placement passes the placement tests, Undo
// leads back to the schedule before the run, and the same seed gives the same repaired schedule.
TEST_F(AutoFillTest, RepairKeepsEveryCellAndTheFixedParts) {
    struct TOutcome {
        TFillResult result;
        std::vector<int> missing;
        QString schedule;
    };
    // One roster at a time: each is the current one while it lives.
    auto run = [&](bool repair, int threads) {
        // Each call builds, quick-fills and locks a new roster r with the same seeds, so plain and
        // repairing runs start from the same state; the observer also requires that repair
        // placements avoid locked slots and dates.
        TOutcome out;
        TRoster r;
        TFabricateOptions options;
        options.People = 40;
        options.Roles = 6;
        options.Weeks = 8;
        options.EventsPerWeek = 2;
        options.Seed = 4;
        FabricateRoster(r, options);
        TBuildOptions& bo = r.BuildOptions;
        bo.StopOnIteration = true;
        bo.IterationLimit = 4;
        bo.StopOnTime = false;
        bo.StopOnNoChange = false;
        // This seed fixes the quick fill that Make locks into.
        SeedEngineRandom(9);
        TAutoFill(r).Run(true);
        TFixedParts fixed;
        fixed.Make(r);
        EXPECT_FALSE(fixed.lockedOccupants.empty());
        EXPECT_NE(fixed.preassigned.first, nullptr);
        for (TRole* role : r.Roles->Items())
            role->UndoStack.clear();
        const QString before = ScheduleText(r);

        SetPlacementObserver([&](TTimeSlot* slot, TRoleMember* rm, TPerson* person,
                                 TPlacementKind kind) {
            if (kind != pkRepair)
                return;
            EXPECT_FALSE(slot->GetLocked() || r.GetLocked(slot->SlotDate()));
            EXPECT_FALSE(slot->IsOccupant(person));
            EXPECT_TRUE(rm->AvailableRM(slot)) << person->Name().toStdString();
            EXPECT_LE(slot->Bodies(person) + slot->ActualOccupants(), slot->TargetRequired());
            EXPECT_FALSE(rm->UsageExceededx(slot, 1)) << person->Name().toStdString();
        });
        // This seed fixes the measured run, the same for plain and repairing calls.
        SeedEngineRandom(11);
        TAutoFill fill(r);
        fill.Threads = threads;
        fill.Repair = repair;
        out.result = fill.Run(false);
        SetPlacementObserver(nullptr);
        fixed.Check();
        EXPECT_EQ(out.result.Best.VacantSlots, r.VacantSlots());
        for (TRole* role : r.Roles->Items())
            for (TTimeSlot* slot : role->TimeSlots->Items())
                out.missing.push_back(
                    std::max(slot->MinTargetRequired() - slot->ActualOccupants(), 0));
        const TCounters running = Counters(r);
        r.RefreshUsage();
        EXPECT_TRUE(running == Counters(r)) << "usage drifted from a recount";
        out.schedule = ScheduleText(r);
        while (UndoAutoFill(r)) {
        }
        EXPECT_EQ(ScheduleText(r), before);
        return out;
    };

    // Chains are summed over both worker counts, so the repair has to act in at least one of them.
    int chains = 0;
    for (int threads : {1, 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const TOutcome plain = run(false, threads);
        const TOutcome repaired = run(true, threads);
        chains += repaired.result.RepairChains;
        // The repairing run makes the same passes as the plain one, so its vacancies before repair
        // equal the plain result.
        EXPECT_EQ(repaired.result.VacanciesBeforeRepair, plain.result.Best.VacantSlots);
        EXPECT_LE(repaired.result.VacanciesAfterRepair, repaired.result.VacanciesBeforeRepair);
        ASSERT_EQ(repaired.missing.size(), plain.missing.size());
        for (std::size_t i = 0; i < plain.missing.size(); ++i)
            EXPECT_LE(repaired.missing[i], plain.missing[i]) << "cell " << i;
        // A third run with the same settings must give the same repaired schedule.
        EXPECT_EQ(run(true, threads).schedule, repaired.schedule);
    }
    EXPECT_GT(chains, 0) << "the fabricated rosters gave the repair nothing to do";
}

} // namespace
