/*
 * Tests how candidates are chosen for role slots. Covered are the target shares, how candidate
 * lists are built, the pairwise choice between two candidates, and filling a slot with runs,
 * partners and compatible roles. The fixture builds one week of daily 10:00 slots for two roles
 * that share members, seeds the engine's random source and rebuilds the candidate lists. Its
 * helpers trim candidates, add person or role constraints and fill a slot the way a pass does.
 * Tests change member or candidate fields, call SetRoleMemberTargets, ResetPMarrays, ChooseBetween
 * or SelectMember with EndSelection, and then inspect occupants, list order and counters.
 */
#include <algorithm>
#include <functional>

#include "domain/association.h"
#include "engine/random.h"
#include "engine/selection.h"
#include "tests/engine/engine_fixture.h"

namespace {

// One week of a daily service at 10:00; a reader role with four members (stored in name order:
// Bob Brown, Cat Cole, Dan Dunn, Ann Smith) and an usher role with Ann and Bob.
class SelectionTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Ending on June 7 gives seven daily occurrences. The share arithmetic in
        // TargetsShareTheRoleSlots depends on that count: 7 slots over 4 readers.
        roster.SetEndDate(Day(2024, 6, 7));
        // A fixed seed makes every shuffled candidate list come out the same on each run. Members
        // are added before Rebuild so that the first lists already hold them.
        SeedEngineRandom(5);
        SetUserInteraction(&ui);
        service = DailyEvent(QStringLiteral("Service"), 10, 1.5);
        reader = Role(QStringLiteral("Reader"));
        usher = Role(QStringLiteral("Usher"));
        ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
        bob = Person(QStringLiteral("Brown"), QStringLiteral("Bob"));
        cat = Person(QStringLiteral("Cole"), QStringLiteral("Cat"));
        dan = Person(QStringLiteral("Dunn"), QStringLiteral("Dan"));
        for (TPerson* p : {ann, bob, cat, dan})
            reader->AddMember(p, nullptr);
        usher->AddMember(ann, nullptr);
        usher->AddMember(bob, nullptr);
        Rebuild();
    }

    // Observer lambdas capture test locals by reference, so the observer is cleared before those
    // locals are gone. The pointer to ui is cleared for the same reason.
    void TearDown() override {
        SetPlacementObserver(nullptr);
        SetUserInteraction(nullptr);
        EngineFixture::TearDown();
    }

    // Both roles' slots are checked before ResetPMarrays because the candidate lists are built
    // over the slots that exist. Call it again after changing the end date or the roles' events.
    void Rebuild() {
        reader->CheckTimeslots();
        usher->CheckTimeslots();
        roster.ResetPMarrays();
    }

    TTimeSlot* ReaderSlot(int day) { return At(reader, day); }
    TTimeSlot* UsherSlot(int day) { return At(usher, day); }
    TTimeSlot* At(TRole* role, int day) {
        // Each occurrence starts at 10:00, so the slot's time is the day plus 10/24 of a day. The
        // empty event name lets FindSlot match a slot of any event at that time.
        return role->TimeSlots->FindSlot(Day(2024, 6, day) + 10 / 24.0, QString());
    }
    TRoleMember* Member(TRole* role, TPerson* p) { return role->FindMember(p, nullptr); }
    // Finds the person's membership in the slot's own role, then that membership's entry in the
    // slot's build record.
    TRoleEventMember* Candidate(TTimeSlot* slot, TPerson* p) {
        return slot->RoleEvent()->Members.Find(Member(slot->MyRole(), p));
    }
    // Leaves only these people among the slot's candidates.
    void OnlyCandidates(TTimeSlot* slot, std::initializer_list<TPerson*> keep) {
        // Walks backwards so that removing index i leaves the indices still to visit unchanged.
        for (int i = slot->PossibleMembers.Count() - 1; i >= 0; --i) {
            TPerson* p = slot->PossibleMembers.Items(i)->Person();
            if (std::find(keep.begin(), keep.end(), p) == keep.end())
                slot->RemovePossibleMember(i, QStringLiteral("Test"));
        }
    }
    // Adds a person-to-person constraint of strength s and then calls ClearRelatedPersons, so the
    // personnel's related-person lists are not left as they were before the new constraint.
    void Associate(TPerson* a, TPerson* b, TConstraintStrength s) {
        TAssociation* x = roster.Personnel->Constraints->AddItem(0);
        x->Person = a;
        x->Person2 = b;
        x->CompatibleStrength = s;
        roster.Personnel->ClearRelatedPersons();
    }
    // Adds a role-to-role constraint. Tests that need it reflected in candidate lists call
    // ResetPMarrays afterwards.
    void Compat(TRole* a, TRole* b, TConstraintStrength s) {
        TRoleConstraint* c = roster.Roles->CompatibleRoles->AddItem(0);
        c->SetRoles(a, b);
        c->CompatibleStrength = s;
    }
    // Runs the slot as the pass does.
    void Fill(TTimeSlot* slot) {
        // Stops when the slot reaches its minimum target or when SelectMember places nobody.
        // EndSelection runs in both cases; it marks the slot Allocated and counts down the
        // candidates' remaining events.
        while (slot->ActualOccupants() < slot->MinTargetRequired() && slot->SelectMember(0)) {
        }
        slot->EndSelection();
    }
    std::vector<TPerson*> Occupants(TTimeSlot* slot) {
        std::vector<TPerson*> people;
        for (const auto& oc : slot->Occupants)
            people.push_back(oc->Person);
        return people;
    }
    // List order is the order in which SelectMember tries candidates when heuristics are off, as
    // WithoutHeuristicsTheFirstCandidateThatPassesWins relies on.
    std::vector<TPerson*> CandidateOrder(TTimeSlot* slot) {
        std::vector<TPerson*> people;
        for (TRoleEventMember* c : slot->PossibleMembers.Items())
            people.push_back(c->Person());
        return people;
    }

    // Scripted answers for the engine's user queries; AlwaysTogetherPartners sets its ctrlDown.
    TScriptedInteraction ui;
    TDatePattern* service = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TPerson* cat = nullptr;
    TPerson* dan = nullptr;
};

using People = std::vector<TPerson*>;

// a is the incumbent and b the challenger. Each case starts both from equal values, changes one
// thing and expects b only when bWins. The checks after the loop cover a null incumbent or
// challenger.
TEST_F(SelectionTest, ChoosingBetweenTwoCandidates) {
    TTimeSlot* slot = ReaderSlot(3);
    TRoleEventMember* a = Candidate(slot, ann);
    TRoleEventMember* b = Candidate(slot, bob);
    TRoleMember* ra = a->RoleMember;
    TRoleMember* rb = b->RoleMember;
    // Disables every criterion, then enables the given ones at the head of Choices in the order
    // listed, so the first one listed is tried first.
    const auto only = [](TBuildOptions& o, std::initializer_list<TChoice> choices) {
        for (TChoicePref& pref : o.Choices)
            pref.Enabled = false;
        int i = 0;
        for (TChoice choice : choices)
            o.Choices[i++] = {choice, true};
    };
    // Gives the member one usage per reader slot on days 1 to days; used(ra, 2) gives Ann two
    // turns.
    const auto used = [this](TRoleMember* rm, int days) {
        for (int day = 1; day <= days; ++day)
            rm->UsageTarget->Usage.Add(ReaderSlot(day));
    };

    struct TCase {
        const char* name;
        std::function<void(TBuildOptions&, bool&)> setup;
        bool bWins;
    };
    // The cases before the criterion cases use default options. A mandatory candidate beats a
    // higher usage score, and an excluded score loses. A trainee or a spare loses to a regular
    // member whatever the scores, and between two spares the higher usage score wins. With
    // heuristics off or Ctrl held, the incumbent stays.
    const std::vector<TCase> cases = {
        {"mandatory incumbent",
         [&](TBuildOptions&, bool&) {
             a->IsMandatory = true;
             b->UScore = 9;
         },
         false},
        {"mandatory challenger", [&](TBuildOptions&, bool&) { b->IsMandatory = true; }, true},
        {"barred challenger", [&](TBuildOptions&, bool&) { b->UScore = kExcludedScore; }, false},
        {"trainee alone",
         [&](TBuildOptions&, bool&) {
             rb->Trainee = true;
             b->UScore = 9;
         },
         false},
        {"spare incumbent",
         [&](TBuildOptions&, bool&) {
             ra->Spare = true;
             a->UScore = 9;
         },
         true},
        {"spare challenger",
         [&](TBuildOptions&, bool&) {
             rb->Spare = true;
             b->UScore = 9;
         },
         false},
        {"two spares by score",
         [&](TBuildOptions&, bool&) {
             ra->Spare = rb->Spare = true;
             b->UScore = 9;
         },
         true},
        {"heuristics off",
         [&](TBuildOptions& o, bool&) {
             o.HeuristicsEnabled = false;
             b->UScore = 9;
         },
         false},
        {"ctrl held",
         [&](TBuildOptions&, bool& ctrl) {
             ctrl = true;
             b->UScore = 9;
         },
         false},
        {"combined score", [&](TBuildOptions&, bool&) { b->CScore = 1; }, true},
        {"target percent",
         [&](TBuildOptions& o, bool&) {
             // Each case from here enables only the criterion it tests. Together they show each
             // direction: the higher TargetPC wins, as do fewer role, period or person uses, the
             // earlier LastSelDate (0 counting as earliest), the fewer RemainingEventsCount and
             // the higher EventPriority.
             only(o, {cbTargetPercent});
             b->TargetPC = 0.3;
         },
         true},
        {"role usage",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbRoleUsageAll});
             used(ra, 1);
         },
         true},
        {"role usage, fewer is better",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbRoleUsageAll});
             used(rb, 1);
         },
         false},
        {"least recent",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbLastSelDate});
             ra->LastSelDate = Day(2024, 5, 20);
             rb->LastSelDate = Day(2024, 5, 10);
         },
         true},
        {"never selected",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbLastSelDate});
             ra->LastSelDate = Day(2024, 5, 20);
         },
         true},
        {"possible events",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbPossibleEvents});
             b->RemainingEventsCount = a->RemainingEventsCount - 1;
         },
         true},
        {"zero usage",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbZeroUsage});
             used(ra, 1);
         },
         true},
        {"zero usage needs exactly one zero",
         [&](TBuildOptions& o, bool&) {
             // Neither candidate has zero usage here, so this criterion decides nothing and, with
             // no other criterion enabled, the incumbent stays.
             only(o, {cbZeroUsage});
             used(ra, 2);
             used(rb, 1);
         },
         false},
        {"person usage",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbPersonUsage});
             ann->Usage->Add(ReaderSlot(1));
         },
         true},
        {"role usage in period",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbRoleUsagePeriod});
             used(ra, 2);
         },
         true},
        {"usage score",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbUsageScore});
             b->UScore = 1;
         },
         true},
        {"usage score alone ignores the combined score",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbUsageScore});
             b->CScore = 4;
         },
         false},
        {"event priority",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbEventPriority});
             b->EventPriority = epHigh;
         },
         true},
        {"first difference decides",
         [&](TBuildOptions& o, bool&) {
             // Target percent is listed first and already differs (0.3 against 0.25), so b wins
             // whatever the later combined-score criterion would make of its UScore of -9.
             only(o, {cbTargetPercent, cbCombinedScore});
             b->TargetPC = 0.3;
             b->UScore = -9;
         },
         true},
        {"disabled criteria are skipped",
         [&](TBuildOptions& o, bool&) {
             only(o, {cbUsageScore});
             b->TargetPC = 0.3;
         },
         false},
        {"all equal", [&](TBuildOptions&, bool&) {}, false},
    };

    for (const TCase& c : cases) {
        // Every field any case touches is reset on both candidates before each case, and the
        // options are built fresh, so no case leaks into the next.
        for (TRoleEventMember* x : {a, b}) {
            x->IsMandatory = false;
            x->UScore = x->CScore = 0;
            x->TargetPC = 0.25;
            x->RemainingEventsCount = 5;
            x->EventPriority = epMedium;
            x->RoleMember->Spare = x->RoleMember->Trainee = false;
            x->RoleMember->LastSelDate = 0;
            x->RoleMember->UsageTarget->Usage.Clear();
            x->Person()->Usage->Clear();
        }
        TBuildOptions options;
        bool ctrl = false;
        c.setup(options, ctrl);
        EXPECT_EQ(ChooseBetween(slot, a, b, options, ctrl), c.bWins ? b : a) << c.name;
    }

    TBuildOptions options;
    // A null challenger leaves the incumbent. With a null incumbent, a trainee challenger is
    // refused unless it is also mandatory, as the next two checks show.
    EXPECT_EQ(ChooseBetween(slot, a, nullptr, options, false), a);
    rb->Trainee = true;
    EXPECT_EQ(ChooseBetween(slot, nullptr, b, options, false), nullptr)
        << "a trainee heading the list does not win an empty slot";
    b->IsMandatory = true;
    EXPECT_EQ(ChooseBetween(slot, nullptr, b, options, false), b);
}

TEST_F(SelectionTest, TargetsShareTheRoleSlots) {
    TRoleEvent* record = reader->RoleEvents->Find(service);
    ASSERT_NE(record, nullptr);
    // Seven occurrences shared by four readers give each 7/4 = 1.75 slots and a 0.25 share, with
    // NonFixedUsageEventWeighted on or off. The average member-to-slot ratio is 4/7.
    EXPECT_EQ(record->SlotCount, 7);
    EXPECT_EQ(reader->SlotCount, 7);
    for (bool weighted : {false, true}) {
        roster.BuildOptions.NonFixedUsageEventWeighted = weighted;
        reader->SetRoleMemberTargets();
        record = reader->RoleEvents->Find(service);
        for (TRoleEventMember* c : record->Members.Items()) {
            EXPECT_DOUBLE_EQ(c->TargetSlotCount, 1.75) << weighted;
            EXPECT_DOUBLE_EQ(c->TargetPC, 0.25);
            EXPECT_DOUBLE_EQ(c->RoleMember->UsageTarget->Target, 1.75);
        }
        EXPECT_DOUBLE_EQ(reader->SlotsRemaining(), 7) << "given back for the pass to count";
    }
    EXPECT_DOUBLE_EQ(reader->AvgTargetSlots(), 1.75);
    EXPECT_DOUBLE_EQ(reader->AvgMemberSlotRatio(), 4.0 / 7);

    // A member who starts later gets a smaller share; a spare none.
    roster.BuildOptions.NonFixedUsageEventWeighted = false;
    // With Cat spare, the three others split seven slots, 7/3 each over the whole week. Dan starts
    // June 4 and so covers 4 of the 7 days, giving 4/7 of that: 4/7 * 7/3 = 4/3.
    Member(reader, dan)->StartDate = Day(2024, 6, 4);
    Member(reader, cat)->Spare = true;
    reader->SetRoleMemberTargets();
    EXPECT_DOUBLE_EQ(Member(reader, dan)->UsageTarget->Target, 4.0 / 7 * 7 / 3);
    EXPECT_DOUBLE_EQ(Member(reader, ann)->UsageTarget->Target, 7.0 / 3);
    EXPECT_DOUBLE_EQ(Member(reader, cat)->UsageTarget->Target, 0);
}

TEST_F(SelectionTest, RecordsTakeEachEnabledPersonOnceOwnEventFirst) {
    Member(reader, bob)->Enabled = false;
    cat->Enabled = false;
    // Dan gets a second reader membership tied to the service. The record then holds one entry per
    // enabled person: the event-specific membership replaces Dan's general one, while Bob's
    // disabled membership and the disabled Cat are left out.
    TRoleMember* danHere = reader->RoleMembers->AddItem(0);
    danHere->SetPerson(dan);
    danHere->SetEvent(service);
    reader->SetRoleMemberTargets();
    const TRoleEvent* record = reader->RoleEvents->Find(service);
    ASSERT_NE(record, nullptr);
    std::vector<TRoleMember*> members;
    for (const TRoleEventMember* c : record->Members.Items())
        members.push_back(c->RoleMember);
    EXPECT_EQ(members, (std::vector<TRoleMember*>{danHere, Member(reader, ann)}));

    // Turning Cat back on and disabling the event-specific membership brings back Dan's general
    // membership in its usual place.
    cat->Enabled = true;
    danHere->Enabled = false;
    reader->SetRoleMemberTargets();
    members.clear();
    for (const TRoleEventMember* c : reader->RoleEvents->Find(service)->Members.Items())
        members.push_back(c->RoleMember);
    // The members' list keeps its names in order.
    EXPECT_EQ(members,
              (std::vector<TRoleMember*>{Member(reader, cat), Member(reader, dan),
                                         Member(reader, ann)}));
}

TEST_F(SelectionTest, FixedTargetsBeyondTheSlotsAreScaledDown) {
    roster.SetEndDate(Day(2024, 6, 10));
    Rebuild();
    for (TPerson* p : {ann, bob}) {
        TRoleMember* rm = Member(reader, p);
        rm->SetUseFixedUsage(true);
        rm->UsageTarget->FixedUsage = 6;
        rm->UsageTarget->UsagePeriod = {10, ptDay};
    }
    // Ending on June 10 makes ten slots, which Ann's and Bob's fixed usages of 6 per 10 days
    // overrun (12 > 10). Every fixed target is scaled by 10/12, giving 6 * 10/12 = 5 each and a
    // share of 5/10 = 0.5.
    reader->SetRoleMemberTargets();
    EXPECT_TRUE(reader->Overcommitted);
    EXPECT_DOUBLE_EQ(reader->OCReduction, 10.0 / 12);
    TRoleEvent* record = reader->RoleEvents->Find(service);
    EXPECT_DOUBLE_EQ(record->OCReduction, 10.0 / 12);
    EXPECT_DOUBLE_EQ(record->Members.Find(Member(reader, ann))->TargetPC, 0.5);
    EXPECT_DOUBLE_EQ(Member(reader, bob)->UsageTarget->Target, 5);
    EXPECT_DOUBLE_EQ(Member(reader, cat)->UsageTarget->Target, 0) << "nothing left to share";
}

TEST_F(SelectionTest, CandidateLists) {
    // Round robin keeps the member order; otherwise every slot gets its own shuffle.
    reader->DefaultValidEvent->RoundRobin = true;
    roster.ResetPMarrays();
    for (int day = 1; day <= 7; ++day)
        EXPECT_EQ(CandidateOrder(ReaderSlot(day)), (People{bob, cat, dan, ann})) << day;

    reader->DefaultValidEvent->RoundRobin = false;
    roster.ResetPMarrays();
    int shuffled = 0;
    for (int day = 1; day <= 7; ++day) {
        People order = CandidateOrder(ReaderSlot(day));
        // Counts the slots whose order differs from name order. Sorting both vectors then checks
        // that each list still holds exactly the four readers.
        shuffled += order != People{bob, cat, dan, ann};
        std::sort(order.begin(), order.end());
        People all{bob, cat, dan, ann};
        std::sort(all.begin(), all.end());
        EXPECT_EQ(order, all) << day;
    }
    EXPECT_GT(shuffled, 0);

    // Occupants are left out, and so are their clashes elsewhere; locked dates get no list.
    ReaderSlot(2)->AddOccupant(ann);
    Member(reader, dan)->OnlyPreassigned = true;
    Member(reader, dan)->Preassignment = service;
    cat->OnlyPreassigned = true;
    roster.SetLocked(ReaderSlot(4)->SlotDate(), true);
    roster.ResetPMarrays();
    Member(reader, dan)->Preassignment = nullptr;
    EXPECT_EQ(CandidateOrder(ReaderSlot(2)), People{bob});
    EXPECT_EQ(CandidateOrder(UsherSlot(2)), People{bob}) << "roles without a pattern clash";
    EXPECT_EQ(CandidateOrder(ReaderSlot(4)).size(), 0u);
    // Ann is a candidate on days 1, 3, 5, 6 and 7, which gives 5; day 2 is hers and day 4 is
    // locked. Bob is also a candidate on day 2, which gives 6.
    EXPECT_EQ(Candidate(ReaderSlot(3), ann)->RemainingEventsCount, 5);
    EXPECT_EQ(Candidate(ReaderSlot(3), bob)->RemainingEventsCount, 6) << "and in Ann's slot";
    EXPECT_EQ(Candidate(ReaderSlot(3), bob)->PossibleEventsCount, 6);
}

TEST_F(SelectionTest, RoundRobinWithoutHeuristicsGivesTheSameMemberEveryTie) {
    reader->DefaultValidEvent->RoundRobin = true;
    roster.BuildOptions.HeuristicsEnabled = false;
    roster.ResetPMarrays();
    // Round robin keeps name order, so Bob heads the list on both days and, with no criteria to
    // compare, wins each time. His LastSelDate then follows the later slot.
    Fill(ReaderSlot(1));
    Fill(ReaderSlot(2));
    EXPECT_EQ(Occupants(ReaderSlot(1)), People{bob});
    EXPECT_EQ(Occupants(ReaderSlot(2)), People{bob});
    EXPECT_DOUBLE_EQ(Member(reader, bob)->LastSelDate, ReaderSlot(2)->SlotDate());
    EXPECT_TRUE(ReaderSlot(2)->Allocated);
}

TEST_F(SelectionTest, WithoutHeuristicsTheFirstCandidateThatPassesWins) {
    roster.BuildOptions.HeuristicsEnabled = false;
    TTimeSlot* slot = ReaderSlot(3);
    const People order = CandidateOrder(slot);
    // The trainee heading the list is passed over, so the next candidate in list order takes the
    // slot.
    Member(reader, order[0])->Trainee = true;
    Fill(slot);
    EXPECT_EQ(Occupants(slot), People{order[1]});
}

TEST_F(SelectionTest, SparesAndTrainees) {
    TTimeSlot* slot = ReaderSlot(3);
    OnlyCandidates(slot, {ann, bob});
    TRoleMember* spare = Member(reader, ann);
    // Ann as a spare, with a fixed usage of 7 and a full share of 1, still loses to Bob.
    spare->Spare = true;
    spare->SetUseFixedUsage(true);
    spare->UsageTarget->FixedUsage = 7;
    Candidate(slot, ann)->TargetPC = 1;
    Fill(slot);
    EXPECT_EQ(Occupants(slot), People{bob}) << "a spare never beats a regular member";

    // A trainee alone in the list leaves the slot empty; beside someone it may serve.
    TTimeSlot* next = ReaderSlot(5);
    OnlyCandidates(next, {cat});
    Member(reader, cat)->Trainee = true;
    EXPECT_FALSE(next->SelectMember(0));
    EXPECT_TRUE(next->Occupants.empty());

    // Raising both bounds to 2 and rebuilding the lists lets the trainee Cat take the second place
    // beside Dan.
    reader->DefaultValidEvent->MinRequired = 2;
    reader->DefaultValidEvent->MaxRequired = 2;
    roster.ResetPMarrays();
    next = ReaderSlot(6);
    OnlyCandidates(next, {cat, dan});
    Fill(next);
    People placed = Occupants(next);
    EXPECT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed.front(), dan) << "the trainee comes second";
}

TEST_F(SelectionTest, LeastRecentDateAlone) {
    TBuildOptions& o = roster.BuildOptions;
    for (TChoicePref& pref : o.Choices)
        pref.Enabled = false;
    o.Choices[0] = {cbLastSelDate, true};
    Member(reader, ann)->LastSelDate = Day(2024, 5, 26);
    Member(reader, bob)->LastSelDate = Day(2024, 5, 12);
    Member(reader, cat)->LastSelDate = Day(2024, 5, 19);
    Member(reader, dan)->LastSelDate = Day(2024, 5, 5);
    // With only the least-recent criterion on, Dan wins: his May 5 is the earliest of the four
    // dates.
    Fill(ReaderSlot(1));
    EXPECT_EQ(Occupants(ReaderSlot(1)), People{dan});
    // Day 1 has just moved Dan's LastSelDate to June 1. Ann's 0 counts as never selected and wins
    // over all the others.
    Member(reader, ann)->LastSelDate = 0;
    Fill(ReaderSlot(2));
    EXPECT_EQ(Occupants(ReaderSlot(2)), People{ann}) << "never selected beats everyone";
}

TEST_F(SelectionTest, ARunPlacesTheWinnerOnTheNextOccurrencesToo) {
    reader->DefaultValidEvent->Consecutive = 3;
    roster.BuildOptions.NonFixedExcessTolerance = 5;
    roster.ResetPMarrays();
    std::vector<std::pair<TTimeSlot*, TPlacementKind>> seen;
    SetPlacementObserver([&](TTimeSlot* s, TRoleMember*, TPerson*, TPlacementKind kind) {
        seen.emplace_back(s, kind);
    });
    Fill(ReaderSlot(2));
    const People winner = Occupants(ReaderSlot(2));
    ASSERT_EQ(winner.size(), 1u);
    EXPECT_EQ(Occupants(ReaderSlot(3)), winner);
    EXPECT_EQ(Occupants(ReaderSlot(4)), winner);
    EXPECT_TRUE(ReaderSlot(5)->Occupants.empty());
    EXPECT_TRUE(ReaderSlot(1)->Occupants.empty());
    // Three placements are seen: the selection on day 2 first and a run placement on day 4 last.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(ReaderSlot(2), pkSelected));
    EXPECT_EQ(seen[2], std::make_pair(ReaderSlot(4), pkRun));
    EXPECT_FALSE(ReaderSlot(4)->IsPossibleMember(winner[0]));

    // A full slot in the way is passed over.
    ReaderSlot(6)->AddOccupant(ann);
    OnlyCandidates(ReaderSlot(5), {cat});
    Fill(ReaderSlot(5));
    EXPECT_EQ(Occupants(ReaderSlot(5)), People{cat});
    EXPECT_EQ(Occupants(ReaderSlot(6)), People{ann});
    EXPECT_EQ(Occupants(ReaderSlot(7)), People{cat});
}

TEST_F(SelectionTest, AlwaysTogetherPartners) {
    Associate(ann, bob, csAlways);
    TTimeSlot* slot = ReaderSlot(2);
    OnlyCandidates(slot, {ann});
    std::vector<TPlacementKind> kinds;
    SetPlacementObserver(
        [&](TTimeSlot*, TRoleMember*, TPerson*, TPlacementKind kind) { kinds.push_back(kind); });

    Fill(slot);
    EXPECT_EQ(Occupants(slot), People{ann});
    EXPECT_EQ(Occupants(UsherSlot(2)), People{bob}) << "the partner goes where there is room";
    EXPECT_EQ(kinds, (std::vector<TPlacementKind>{pkSelected, pkRelatedPerson}));

    // The partner cannot serve: strictly, neither does the person.
    TTimeSlot* later = ReaderSlot(4);
    // Cat fills the usher slot on day 4 while Ann would take the reader place, so Bob has no slot
    // that day. Ann keeps only her day 2 turn.
    UsherSlot(4)->AddOccupant(cat);
    OnlyCandidates(later, {ann});
    Fill(later);
    EXPECT_TRUE(later->Occupants.empty());
    EXPECT_EQ(ann->XTimeslots.size(), 1u);

    // Holding Ctrl places the person alone.
    roster.ResetPMarrays();
    later = ReaderSlot(4);
    OnlyCandidates(later, {ann});
    ui.ctrlDown = true;
    Fill(later);
    EXPECT_EQ(Occupants(later), People{ann});
    EXPECT_EQ(Occupants(UsherSlot(4)), People{cat});
}

TEST_F(SelectionTest, APartnerServesAsItsCandidateInOrOutOfABuild) {
    Associate(ann, bob, csAlways);
    // One round runs outside a build on day 2 and one inside a build on day 4, with spans frozen
    // as a build does.
    for (const bool building : {false, true}) {
        const int day = building ? 4 : 2;
        if (building) {
            reader->TimeSlots->FreezeSpans();
            usher->TimeSlots->FreezeSpans();
        }
        TTimeSlot* slot = ReaderSlot(day);
        OnlyCandidates(slot, {ann});
        Fill(slot);
        ASSERT_EQ(Occupants(UsherSlot(day)), People{bob}) << building;
        // The placement counts for Bob's candidate of the usher's record, which now must go
        // along.
        TRoleEventMember* partner = Candidate(UsherSlot(day), bob);
        // During the build, Bob's usher entry counts both his day 2 and his day 4 turns, hence 2.
        EXPECT_EQ(partner->Usage.AllCount(), building ? 2 : 1) << building;
        EXPECT_EQ(partner->CScore, 5) << building;
    }
}

TEST_F(SelectionTest, AlwaysCompatibleRolesTakeThePersonAlong) {
    Compat(reader, usher, csAlways);
    roster.ResetPMarrays();
    TTimeSlot* slot = ReaderSlot(3);
    OnlyCandidates(slot, {ann});
    EXPECT_TRUE(slot->CanAddToRelatedRoles(ann, csAlways));
    EXPECT_TRUE(UsherSlot(3)->Occupants.empty()) << "a check places nobody";
    Fill(slot);
    EXPECT_EQ(Occupants(slot), People{ann});
    EXPECT_EQ(Occupants(UsherSlot(3)), People{ann});

    // RemoveRelatedRoles takes Ann out of the usher slot and reports that it did.
    EXPECT_TRUE(slot->RemoveRelatedRoles(ann, csAlways));
    EXPECT_TRUE(UsherSlot(3)->Occupants.empty());
    UsherSlot(3)->AddOccupant(ann);
    UsherSlot(3)->SetOccLock(ann, true);
    EXPECT_FALSE(slot->RemoveRelatedRoles(ann, csAlways)) << "locked turns stay";

    // No room in the other role: strictly, the person stays out of both.
    slot = ReaderSlot(5);
    UsherSlot(5)->AddOccupant(cat);
    OnlyCandidates(slot, {ann});
    Fill(slot);
    EXPECT_TRUE(slot->Occupants.empty());

    // With the answers a build remembers, the other role is found the same way.
    roster.Roles->RememberCompatibility(true);
    slot = ReaderSlot(6);
    OnlyCandidates(slot, {ann});
    Fill(slot);
    // Remembering is switched off before the assertions; the result matches day 3, where nothing
    // was remembered.
    roster.Roles->RememberCompatibility(false);
    EXPECT_EQ(Occupants(slot), People{ann});
    EXPECT_EQ(Occupants(UsherSlot(6)), People{ann});
}

TEST_F(SelectionTest, RemovingPartnersAtTheOccasion) {
    Associate(ann, bob, csStrong);
    ReaderSlot(2)->AddOccupant(ann);
    UsherSlot(2)->AddOccupant(bob);
    UsherSlot(3)->AddOccupant(bob);
    // Ann and Bob are bound with csStrong. Removing with csAlways finds no partner of that
    // strength, while csStrong takes Bob out of the usher slot at Ann's time only.
    EXPECT_FALSE(ReaderSlot(2)->RemoveRelatedPersons(ann, csAlways)) << "other strength";
    EXPECT_TRUE(ReaderSlot(2)->RemoveRelatedPersons(ann, csStrong));
    EXPECT_TRUE(UsherSlot(2)->Occupants.empty());
    EXPECT_EQ(Occupants(UsherSlot(3)), People{bob}) << "another occasion";
}

TEST_F(SelectionTest, EndingASlotCountsDownTheRemainingEvents) {
    TTimeSlot* slot = ReaderSlot(1);
    TRoleEventMember* c = Candidate(slot, cat);
    // A candidate already at 0 stays at 0 when the slot ends, while Dan's count drops by one.
    c->RemainingEventsCount = 0;
    const int before = Candidate(slot, dan)->RemainingEventsCount;
    slot->EndSelection();
    EXPECT_TRUE(slot->Allocated);
    EXPECT_EQ(c->RemainingEventsCount, 0);
    EXPECT_EQ(Candidate(slot, dan)->RemainingEventsCount, before - 1);
}

} // namespace
