#include <gtest/gtest.h>

#include <map>
#include <set>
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
    QStringList reports;
    int stopAtReport = -1;

    void ReportProgress(const QString& text, int) override { reports << text; }
    bool StopRequested() override { return stopAtReport >= 0 && reports.size() >= stopAtReport; }
};

// Every occupant with its marks, slot by slot: equal texts mean equal schedules.
QString ScheduleText(TRoster& roster) {
    QString text;
    for (TRole* role : roster.Roles->Items()) {
        text += role->Name() + u':';
        for (TTimeSlot* slot : role->TimeSlots->Items()) {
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

struct TCounters {
    std::map<TPerson*, std::tuple<int, int, size_t>> people;
    std::map<TRoleMember*, int> members;
    bool operator==(const TCounters&) const = default;
};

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
        SetUserInteraction(&ui);
        SeedEngineRandom(7);
    }
    void TearDown() override {
        SetPlacementObserver(nullptr);
        SetUserInteraction(nullptr);
    }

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
    std::map<TTimeSlot*, QString> lockedSlots;
    std::vector<std::pair<TTimeSlot*, TPerson*>> lockedOccupants;
    std::pair<TTimeSlot*, TPerson*> preassigned{nullptr, nullptr};

    static QString Occupants(TTimeSlot* slot) {
        QStringList ids;
        for (const auto& oc : slot->Occupants)
            ids << QString::number(oc->Person->IDX);
        return ids.join(u',');
    }

    void Make(TRoster& roster) {
        const TDateArray& dates = roster.GetDates();
        const double lockedDate = dates[dates.size() / 2].Date;
        roster.SetLocked(lockedDate, true);
        bool slotLocked = false, occupantLocked = false;
        for (TRole* role : roster.Roles->Items()) {
            for (TTimeSlot* slot : role->TimeSlots->Items()) {
                if (SameDayCompare(1, slot->SlotDate(), lockedDate) ||
                    (!slotLocked && !slot->Occupants.empty() && slot->SlotDate() < lockedDate)) {
                    if (!SameDayCompare(1, slot->SlotDate(), lockedDate)) {
                        slot->SetLocked(true);
                        slotLocked = true;
                    }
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
            for (TRoleMember* rm : role->RoleMembers->Items()) {
                TPerson* p = rm->Person();
                if (preassigned.first || rm->Preassignment || p->PersonType != ptPerson)
                    continue;
                for (TTimeSlot* slot : role->TimeSlots->Items()) {
                    if (slot->GetLocked() || roster.GetLocked(slot->SlotDate()) ||
                        slot->IsOccupant(p) ||
                        slot->Bodies(p) + slot->ActualOccupants() > slot->TargetRequired() ||
                        !rm->AvailableRM(slot))
                        continue;
                    rm->Preassignment = roster.Preassignments->AddItem(0);
                    TDateSpec* spec = rm->Preassignment->DateSpecs.AddItem(0);
                    spec->Interval = riAdhoc;
                    spec->StartingAt = std::trunc(slot->SlotDate());
                    spec->DurationHours = 24;
                    rm->SetPreassignments(false);
                    if (TOccupant* oc = slot->FindOccupant(p); oc && oc->PreAssigned) {
                        preassigned = {slot, p};
                        break;
                    }
                    roster.Preassignments->DestroyItem(rm->Preassignment);
                    rm->Preassignment = nullptr;
                }
            }
        }
    }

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

struct TSize {
    int people, roles, weeks, events;
    std::uint32_t seed;
};

class AutoFillInvariants : public AutoFillTest, public ::testing::WithParamInterface<TSize> {};

// Every placement is checked as it happens; after every pass the fixed parts are in place and
// the running usage equals a recount; Undo walks back through every improvement exactly.
TEST_P(AutoFillInvariants, HoldAfterEveryPass) {
    const TSize size = GetParam();
    Fabricate(size.people, size.roles, size.weeks, size.events, size.seed);
    ASSERT_GT(roster.DateCountVisible(), 0);

    TAutoFill quick(roster);
    ASSERT_EQ(quick.Run(true).Passes, 1);
    TFixedParts fixed;
    fixed.Make(roster);
    ASSERT_FALSE(fixed.lockedSlots.empty());
    ASSERT_FALSE(fixed.lockedOccupants.empty());
    ASSERT_NE(fixed.preassigned.first, nullptr);
    for (TRole* role : roster.Roles->Items())
        role->UndoStack.clear();
    const QString before = ScheduleText(roster);

    int placements = 0;
    SetPlacementObserver(
        [&](TTimeSlot* slot, TRoleMember* rm, TPerson* person, TPlacementKind kind) {
            ++placements;
            ASSERT_NE(rm, nullptr);
            EXPECT_EQ(rm->Person(), person);
            EXPECT_FALSE(slot->IsOccupant(person)) << slot->Name().toStdString();
            EXPECT_TRUE(rm->AvailableRM(slot)) << person->Name().toStdString() << " in "
                                               << slot->Name().toStdString() << " kind " << kind;
            EXPECT_LE(slot->Bodies(person) + slot->ActualOccupants(), slot->TargetRequired())
                << slot->Name().toStdString();
            EXPECT_FALSE(rm->UsageExceededx(slot, 1))
                << person->Name().toStdString() << " in " << slot->Name().toStdString();
        });

    std::vector<QString> improvements;
    TAutoFill fill(roster);
    fill.AfterPass = [&](int, bool improved) {
        fixed.Check();
        const TCounters running = Counters(roster);
        roster.RefreshUsage();
        EXPECT_TRUE(running == Counters(roster)) << "usage drifted from a recount";
        if (improved)
            improvements.push_back(ScheduleText(roster));
    };
    const TFillResult result = fill.Run(false);
    SetPlacementObserver(nullptr);

    EXPECT_EQ(result.End, feIterationLimit);
    EXPECT_EQ(result.Passes, 6);
    EXPECT_GT(placements, 0);
    ASSERT_EQ(result.Improvements, int(improvements.size()));
    ASSERT_GE(result.Improvements, 1);
    EXPECT_EQ(ScheduleText(roster), improvements.back()) << "the best schedule is kept";
    EXPECT_EQ(StaleTurns(roster), 0);
    fixed.Check();
    const TCounters kept = Counters(roster);
    roster.RefreshUsage();
    EXPECT_TRUE(kept == Counters(roster));

    for (int step = result.Improvements - 2; step >= 0; --step) {
        ASSERT_TRUE(UndoAutoFill(roster));
        EXPECT_EQ(ScheduleText(roster), improvements[step]);
        EXPECT_EQ(StaleTurns(roster), 0);
    }
    ASSERT_TRUE(UndoAutoFill(roster));
    EXPECT_EQ(ScheduleText(roster), before);
    EXPECT_FALSE(roster.Roles->CanUndo());
    EXPECT_FALSE(UndoAutoFill(roster));
}

INSTANTIATE_TEST_SUITE_P(Rosters, AutoFillInvariants,
                         ::testing::Values(TSize{40, 6, 8, 1, 1}, TSize{60, 8, 6, 2, 2},
                                           TSize{120, 12, 4, 3, 3}));

TEST_F(AutoFillTest, ObjectiveRanksCriteriaThenVariation) {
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
        EXPECT_EQ(roster.Optimised(c.vacancies, 3, c.usage, c.assoc, 100, c.variation), c.retained)
            << c.what;
    }
    // The priority order decides, not the list position of the type.
    roster.BuildOptions.OptimisePrefs = {{{otUsage, true},
                                          {otVacancies, true},
                                          {otAssociations, false},
                                          {otParticipation, false},
                                          {otCosts, false}}};
    EXPECT_TRUE(roster.Optimised(20, 3, 0.1, 5, 100, 40));
    EXPECT_FALSE(roster.Optimised(1, 3, 0.3, 5, 100, 40));
}

TEST_F(AutoFillTest, QuickFillRunsOnePassAndKeepsTheLimits) {
    Fabricate(30, 4, 4, 1, 5);
    roster.BuildOptions.StopOnIteration = false;
    roster.BuildOptions.IterationLimit = 37;
    bool asked = false;
    TAutoFill fill(roster);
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
    EXPECT_EQ(result.Improvements, 1) << "the first pass beats the reset statistics";
    EXPECT_LT(roster.LastVacantSlots, 99999);
    EXPECT_TRUE(roster.Roles->CanUndo());

    // The dialog's "Quick Fill" answer does the same.
    roster.BuildOptions.StopOnNoChange = true;
    fill.AskParameters = [](TBuildOptions&) { return baQuickFill; };
    EXPECT_EQ(fill.Run(false).Passes, 1);
    EXPECT_EQ(roster.BuildOptions.IterationLimit, 37);
}

TEST_F(AutoFillTest, CancellingTheDialogChangesNothing) {
    Fabricate(30, 4, 4, 1, 5);
    const QString before = ScheduleText(roster);
    TAutoFill fill(roster);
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
    ASSERT_GE(passes.size(), 6u);
    EXPECT_TRUE(passes[passes.size() - 6]);
    for (size_t i = passes.size() - 5; i < passes.size(); ++i)
        EXPECT_FALSE(passes[i]) << "pass " << i + 1;
    EXPECT_EQ(ui.reports.last(), result.Message);
}

TEST_F(AutoFillTest, StopKeepsTheBestFinishedSchedule) {
    Fabricate(40, 6, 4, 1, 3);
    QString best;
    int finished = 0;
    TAutoFill fill(roster);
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
    EXPECT_EQ(result.Passes, 2);
    EXPECT_EQ(roster.Iterations, 3);
    EXPECT_EQ(ScheduleText(roster), best);
    EXPECT_EQ(ui.reports.filter(QStringLiteral("Iteration ")).size(), 2);
}

TEST_F(AutoFillTest, NothingToFillIsReportedBeforeAnythingChanges) {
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

    Fabricate(20, 3, 2, 1, 4);
    for (const TDateRec& rec : roster.GetDates())
        roster.SetLocked(rec.Date, true);
    const QString before = ScheduleText(roster);
    EXPECT_EQ(fill.Run(false).End, feAllLocked);
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].type, mtInformation);
    EXPECT_TRUE(ui.shown[1].text.startsWith(QStringLiteral("All rows are currently locked.")));
    EXPECT_EQ(ScheduleText(roster), before);
    EXPECT_FALSE(roster.Roles->CanUndo());
}

TEST_F(AutoFillTest, SeededRunsRepeat) {
    Fabricate(40, 6, 4, 2, 11);
    roster.BuildOptions.IterationLimit = 3;
    TAutoFill fill(roster);
    SeedEngineRandom(99);
    const TFillResult first = fill.Run(false);
    const QString schedule = ScheduleText(roster);
    while (UndoAutoFill(roster)) {
    }
    SeedEngineRandom(99);
    const TFillResult second = fill.Run(false);
    EXPECT_EQ(ScheduleText(roster), schedule);
    EXPECT_EQ(second.Improvements, first.Improvements);
    EXPECT_EQ(second.DistinctSchedules, first.DistinctSchedules);
}

// The slot of the event with a single candidate is filled in the first sweep, before the
// earlier slots whose event has candidates to spare.
TEST_F(AutoFillTest, ScarceSlotsAreFilledFirst) {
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
    role->AddMember(person(QStringLiteral("Any")), nullptr);
    role->AddMember(person(QStringLiteral("Bound")), plenty);
    role->AddMember(person(QStringLiteral("Also")), plenty);
    roster.ClearDateArrays();
    role->CheckTimeslots();
    ASSERT_EQ(role->TimeSlots->Count(), 3);

    std::vector<double> order;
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
    roster.Roles->At(1)->Enabled = false;
    roster.Roles->At(4)->ScheduleThisRole = false;
    for (int round = 0; round < 20; ++round) {
        roster.Roles->RandomizeOrder();
        const std::vector<int> orders = RandomOrders();
        EXPECT_TRUE(IsPermutation(orders));
        EXPECT_EQ(orders[1], 5);
        EXPECT_EQ(orders[4], 4);
    }
    EXPECT_EQ(roster.Roles->BuildCount(), 4);

    // The fill order follows the unique keys, with the identifier breaking ties.
    roster.Roles->RandomizeOrder();
    std::vector<TRole*> visited;
    TRole* role = nullptr;
    while (roster.Roles->EnumerateFillOrder(role, true))
        visited.push_back(role);
    ASSERT_EQ(visited.size(), 6u);
    for (size_t i = 0; i < visited.size(); ++i)
        EXPECT_EQ(visited[i]->RandomOrder, int(i));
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
    roster.Roles->SaveOrder();
    const std::vector<int> saved = RandomOrders();
    std::set<std::vector<int>> seen;
    for (int round = 0; round < 60; ++round) {
        roster.Roles->MutateOrder();
        const std::vector<int> orders = RandomOrders();
        EXPECT_TRUE(IsPermutation(orders));
        EXPECT_EQ(orders[7], 7) << "the inactive role stays last";
        int moved = 0;
        for (size_t i = 0; i < orders.size(); ++i)
            moved += orders[i] != saved[i];
        EXPECT_LE(moved, 4) << "at most two swaps";
        seen.insert(orders);
    }
    EXPECT_GT(seen.size(), 3u);
    EXPECT_TRUE(seen.count(saved)) << "a third of the mutations leave the order";

    // Swaps never leave the range and never touch the excluded position.
    for (int round = 0; round < 50; ++round) {
        const int t = roster.Roles->RandomSwap(0, 20, 6, 1);
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 6);
        EXPECT_TRUE(IsPermutation(RandomOrders()));
        EXPECT_NE(roster.Roles->ByRandOrder(1), nullptr);
    }
    const std::vector<int> before = RandomOrders();
    roster.Roles->SwapOrder(2, 2);
    roster.Roles->SwapOrder(2, 8);
    EXPECT_EQ(RandomOrders(), before);
    TRole* a = roster.Roles->ByRandOrder(2);
    TRole* b = roster.Roles->ByRandOrder(5);
    roster.Roles->SwapOrder(2, 5);
    EXPECT_EQ(a->RandomOrder, 5);
    EXPECT_EQ(b->RandomOrder, 2);
}

} // namespace

// A preassignment of the person itself (not of one membership) is placed by every pass.
TEST_F(AutoFillTest, PersonPreassignmentsAreInPlaceAfterAutoFill) {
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
    TValidRoleEvent massOnly;
    massOnly.Event = mass;
    flowers->AddValidEvent(&massOnly);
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
    TPerson* household = roster.Personnel->AddItem(0);
    household->PersonType = ptHousehold;
    household->SetFamilyName(QStringLiteral("Hale"));
    for (TPerson* p : hales)
        p->SetHousehold(household);
    auto rule = std::make_unique<TRestriction>();
    rule->Group = household;
    rule->RestrictionType = rtAtMost;
    rule->Count = 1;
    rule->Event = vigil;
    roster.Restrictions.push_back(std::move(rule));
    roster.ClearDateArrays();
    for (TRole* r : roles)
        r->CheckTimeslots();

    int halesAtVigils = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        SeedEngineRandom(seed);
        TAutoFill(roster).Run(true);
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
