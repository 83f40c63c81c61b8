/*
 * Tests how the scheduling engine scores a candidate for one slot: the strength weights, the usage
 * score set against the turns already given out, the constraint score from partners and compatible
 * roles, and whether a candidate counts as mandatory. The fixture builds a week of daily 10:00
 * services with four reader members, two of whom also usher, then rebuilds the candidate lists.
 * Each test then changes targets, occupants, associations or role constraints and reads the scores
 * or the possible-member list back. Pass-wide settings such as usage watching and remembered
 * compatibilities are switched on and off around the tests that need them.
 */
#include "domain/association.h"
#include "engine/random.h"
#include "engine/selection.h"
#include "tests/engine/engine_fixture.h"

namespace {

// One week of a daily service at 10:00 with a reader role of four plain members; the candidate
// lists are built as the pass builds them.
class ScoringTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        roster.SetEndDate(Day(2024, 6, 7));
        // A fixed seed keeps any random tie-breaking in selection the same on every run.
        SeedEngineRandom(11);
        service = DailyEvent(QStringLiteral("Service"), 10, 1.5);
        reader = Role(QStringLiteral("Reader"));
        usher = Role(QStringLiteral("Usher"));
        ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
        bob = Person(QStringLiteral("Brown"), QStringLiteral("Bob"));
        cat = Person(QStringLiteral("Cole"), QStringLiteral("Cat"));
        dan = Person(QStringLiteral("Dunn"), QStringLiteral("Dan"));
        // The order here fixes members[0..3] as Ann, Bob, Cat and Dan, which later tests index
        // directly.
        for (TPerson* p : {ann, bob, cat, dan})
            members.push_back(reader->AddMember(p, nullptr));
        // Only Ann and Bob join the usher role, which gives the tests a second role on the same
        // dates for compatibility checks.
        usherAnn = usher->AddMember(ann, nullptr);
        usherBob = usher->AddMember(bob, nullptr);
        // Timeslots are checked only after every member is added, and the candidate arrays are
        // reset last, so each slot's role event lists all four readers.
        reader->CheckTimeslots();
        usher->CheckTimeslots();
        roster.ResetPMarrays();
    }

    TTimeSlot* ReaderSlot(int day) { return At(reader, day); }
    TTimeSlot* UsherSlot(int day) { return At(usher, day); }
    TTimeSlot* At(TRole* role, int day) {
        // Slots are looked up by date plus the time as a fraction of a day, so 10 / 24.0 is 10:00.
        return role->TimeSlots->FindSlot(Day(2024, 6, day) + 10 / 24.0, QString());
    }
    // Returns the candidate entry for rm in this slot's role event, or null when rm has none; the
    // household test asserts it is non-null before using it.
    TRoleEventMember* Candidate(TTimeSlot* slot, TRoleMember* rm) {
        return slot->RoleEvent()->Members.Find(rm);
    }
    TRoleMember* ReaderAnn() { return members[0]; }

    // Adds a person-to-person constraint, then clears the related-person lists so that later
    // scoring sees the new pair.
    TAssociation* Associate(TPerson* a, TPerson* b, TConstraintStrength s) {
        TAssociation* x = roster.Personnel->Constraints->AddItem(0);
        x->Person = a;
        x->Person2 = b;
        x->CompatibleStrength = s;
        roster.Personnel->ClearRelatedPersons();
        return x;
    }

    // Adds a role-to-role constraint; tests that rely on remembered compatibilities call
    // RememberCompatibility(true) again after using this.
    void Compat(TRole* a, TRole* b, TConstraintStrength s) {
        TRoleConstraint* c = roster.Roles->CompatibleRoles->AddItem(0);
        c->SetRoles(a, b);
        c->CompatibleStrength = s;
    }

    // mandatory is an out parameter that CalcCScore sets; the score is returned.
    double CScore(TTimeSlot* slot, TRoleMember* rm, bool& mandatory) {
        return slot->CalcCScore(Candidate(slot, rm), mandatory);
    }

    TDatePattern* service = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TPerson* cat = nullptr;
    TPerson* dan = nullptr;
    std::vector<TRoleMember*> members;
    TRoleMember* usherAnn = nullptr;
    TRoleMember* usherBob = nullptr;
};

// With weight 3 each strength step is worth one point from -3 to 2, and csAlways is worth 5 (3 ×
// 5/3); with weight 6, csStrong gives 2 × 6/3 = 4.
TEST(StrengthWeight, ScalesByStrengthWithAlwaysWeightedFiveThirds) {
    const struct {
        TConstraintStrength s;
        double w;
    } cases[] = {{csNever, -3}, {csStrongAnti, -2}, {csMildAnti, -1}, {csNil, 0},
                 {csMild, 1},   {csStrong, 2},      {csAlways, 5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrengthWeight(c.s, 3), c.w) << int(c.s);
    EXPECT_DOUBLE_EQ(StrengthWeight(csStrong, 6), 4);
}

TEST_F(ScoringTest, UsageScoreComparesTheShareWithTheTurnsGivenOut) {
    TTimeSlot* slot = ReaderSlot(7);
    TRoleEventMember* pm = Candidate(slot, ReaderAnn());
    TRoleEvent* R = pm->MyRoleEvent;
    // Seven daily slots shared by four readers give an equal share of 7/4 = 1.75 turns.
    ASSERT_EQ(R->SlotCount, 7);
    ASSERT_EQ(R->Members.Count(), 4);
    EXPECT_DOUBLE_EQ(ReaderAnn()->UsageTarget->Target, 7.0 / 4) << "equal shares";
    // A target of 10 keeps two turns well below the limit, so only the share term is tested.
    ReaderAnn()->UsageTarget->Target = 10;
    pm->IncrementUsage(ReaderSlot(1));
    pm->IncrementUsage(ReaderSlot(2));
    // With all 7 slots given out, a = 8 and Ann's share is 2/8 = 0.25; so 0.5 gives (0.5 - 0.25) ×
    // 4 × 5 = 5, and 0 gives -5.
    R->SlotsRemaining = 0; // 7 given out: a = 8

    const struct {
        double targetPC;
        double scale;
        double expected;
    } cases[] = {{0.25, 5, 0}, {0.5, 5, 5}, {0.5, 2, 2}, {0, 5, -5}};
    for (const auto& c : cases) {
        pm->TargetPC = c.targetPC;
        roster.BuildOptions.UsageScoreMax = c.scale;
        EXPECT_NEAR(slot->CalcUScore(pm, 0), c.expected, 1e-9)
            << c.targetPC << " at scale " << c.scale;
    }
    // With nothing given out, a drops to 1 and the share is 2/1 = 2, which drives the score
    // strongly negative.
    R->SlotsRemaining = R->SlotCount;
    pm->TargetPC = 0.25;
    roster.BuildOptions.UsageScoreMax = 5;
    EXPECT_NEAR(slot->CalcUScore(pm, 0), (0.25 - 2.0) * 4 * 5, 1e-9) << "a is at least 1";
}

TEST_F(ScoringTest, TurnsBeyondTheTargetArePenalisedThenExcluded) {
    TTimeSlot* slot = ReaderSlot(7);
    TRoleEventMember* pm = Candidate(slot, ReaderAnn());
    pm->MyRoleEvent->SlotsRemaining = 0;
    pm->TargetPC = 0.5;
    ReaderAnn()->UsageTarget->Target = 3.2;
    for (int day = 1; day <= 3; ++day)
        pm->IncrementUsage(ReaderSlot(day));
    // (0.5 - 3/8) * 4 * 5 = 2.5, less (3 - 2.2) * 50.
    EXPECT_NEAR(slot->CalcUScore(pm, 0), 2.5 - 40, 1e-9);

    pm->IncrementUsage(ReaderSlot(4));
    // Explain mode is on before this call so that the exclusion writes its reason into
    // ReasonNotAvailable, which is checked next.
    SetExplainMode(true);
    EXPECT_DOUBLE_EQ(slot->CalcUScore(pm, 0), kExcludedScore);
    EXPECT_TRUE(ReaderAnn()->ReasonNotAvailable.endsWith(
        QStringLiteral("Ann Smith would exceed usage limit")))
        << ReaderAnn()->ReasonNotAvailable.toStdString();
}

// A spare gets the fixed spare score whatever its usage; once fixed usage is on, it is scored like
// other members.
TEST_F(ScoringTest, SparesScoreBelowEveryoneUnlessTheyHaveAFixedUsage) {
    TTimeSlot* slot = ReaderSlot(3);
    TRoleEventMember* pm = Candidate(slot, ReaderAnn());
    ReaderAnn()->Spare = true;
    EXPECT_DOUBLE_EQ(slot->CalcUScore(pm, 0), kSpareScore);
    ReaderAnn()->SetUseFixedUsage(true);
    ReaderAnn()->UsageTarget->FixedUsage = 7;
    EXPECT_GT(slot->CalcUScore(pm, 0), kSpareScore);
}

// The household counts as two people, Cat and Dan, so it needs two free places in the slot.
TEST_F(ScoringTest, NoRoomForTheWholeHouseholdExcludes) {
    TPerson* home = Household(QStringLiteral("Smith"), {cat, dan});
    TRoleMember* rmHome = reader->AddMember(home, nullptr);
    // MaxRequired is raised to 3 and the arrays are reset so the new household member gets
    // candidate entries.
    reader->DefaultValidEvent->MaxRequired = 3;
    roster.ResetPMarrays();
    TTimeSlot* slot = ReaderSlot(2);
    TRoleEventMember* pm = Candidate(slot, rmHome);
    ASSERT_NE(pm, nullptr);
    rmHome->UsageTarget->Target = 10;
    slot->AddOccupant(ann);
    // With Ann in the slot, 2 of 3 places are free; after Bob joins, only 1 is free and the
    // household is excluded.
    EXPECT_GT(slot->CalcUScore(pm, 0), kExcludedScore) << "2 bodies fit beside 1";
    slot->AddOccupant(bob);
    EXPECT_DOUBLE_EQ(slot->CalcUScore(pm, 0), kExcludedScore) << "2 bodies, 1 place";
}

// Bob is the partner: with no occupancy the score is 0; an always-together partner ushering at the
// same time adds 5 and makes Ann mandatory; csStrongAnti gives -2 and no mandate.
TEST_F(ScoringTest, PartnerAtTheSameTimeAddsTheWeightAndAlwaysMakesMandatory) {
    ReaderAnn()->UsageTarget->Target = 10;
    TAssociation* x = Associate(ann, bob, csAlways);
    TTimeSlot* slot = ReaderSlot(2);
    bool mandatory = false;
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), 0) << "partner serves nowhere";
    EXPECT_FALSE(mandatory);

    // The partner only counts when serving at the same occasion, even in another role.
    UsherSlot(2)->AddOccupant(bob);
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), 5);
    EXPECT_TRUE(mandatory);

    x->CompatibleStrength = csStrongAnti;
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), -2);
    EXPECT_FALSE(mandatory);
}

// A partner serving later than this slot costs strength × (TargetPercent - 1): here 2 × (0.5 - 1)
// = -1, with TargetPercent = 3.5 / 7 slots.
TEST_F(ScoringTest, PartnerServingLaterHoldsBackAMemberBehindItsTarget) {
    TAssociation* x = Associate(ann, bob, csStrong);
    UsherSlot(5)->AddOccupant(bob);
    TTimeSlot* slot = ReaderSlot(2);
    ReaderAnn()->UsageTarget->Target = 3.5; // TargetPercent 0.5
    bool mandatory = false;
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), 2 * (0.5 - 1));
    // From day 6, Bob's day-5 turn is earlier, so it adds nothing.
    EXPECT_DOUBLE_EQ(CScore(ReaderSlot(6), ReaderAnn(), mandatory), 0) << "partner not later";

    // A negative wish about a partner's later turn gives 0; only positive wishes hold a member
    // back.
    x->CompatibleStrength = csMildAnti;
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), 0) << "only wishes to be together";
}

// Ann ushering at the same time with no role constraint scores -3, the csNever weight; csStrong
// gives 2, and csAlways gives 5 and a mandate.
TEST_F(ScoringTest, RoleCompatibilityAtTheSameOccasionAndLater) {
    ReaderAnn()->UsageTarget->Target = 10;
    TTimeSlot* slot = ReaderSlot(2);
    bool mandatory = false;

    UsherSlot(2)->AddOccupant(ann);
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), -3) << "unconstrained roles clash";
    Compat(reader, usher, csStrong);
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), 2);
    EXPECT_FALSE(mandatory);
    roster.Roles->CompatibleRoles->At(0)->CompatibleStrength = csAlways;
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), 5);
    EXPECT_TRUE(mandatory);

    // Later turns in a well-matched role count once per role, and not at all when the person
    // also serves that role at this occasion.
    roster.Roles->CompatibleRoles->At(0)->CompatibleStrength = csStrong;
    // Usher turns on days 4 and 6 add nothing while Ann also ushers on day 2; once day 2 is
    // cleared they give -2 together; from day 7 nothing is later.
    UsherSlot(4)->AddOccupant(ann);
    UsherSlot(6)->AddOccupant(ann);
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), 2);
    UsherSlot(2)->RemoveOccupant(ann);
    EXPECT_DOUBLE_EQ(CScore(slot, ReaderAnn(), mandatory), -2);
    EXPECT_DOUBLE_EQ(CScore(ReaderSlot(7), ReaderAnn(), mandatory), 0) << "nothing later";
}

// One turn against target 1.5 leaves room, so the strong role pairing scores 2; at target 1 the
// bonus is 0.
TEST_F(ScoringTest, NoBonusAtOrOverTarget) {
    Compat(reader, usher, csStrong);
    UsherSlot(3)->AddOccupant(ann);
    TTimeSlot* slot = ReaderSlot(3);
    bool mandatory = false;
    TRoleEventMember* pm = Candidate(slot, ReaderAnn());
    pm->IncrementUsage(ReaderSlot(1));
    ReaderAnn()->UsageTarget->Target = 1.5;
    EXPECT_DOUBLE_EQ(slot->CalcCScore(pm, mandatory), 2);
    ReaderAnn()->UsageTarget->Target = 1;
    EXPECT_DOUBLE_EQ(slot->CalcCScore(pm, mandatory), 0);
}

// AssignScore stores the constraint score in CScore (-3 for the role clash) and keeps the
// candidate.
TEST_F(ScoringTest, AssignScoreStoresOrRemoves) {
    TTimeSlot* slot = ReaderSlot(2);
    TRoleEventMember* pm = Candidate(slot, ReaderAnn());
    ReaderAnn()->UsageTarget->Target = 10;
    UsherSlot(2)->AddOccupant(ann);
    slot->AssignScore(pm, 0);
    EXPECT_DOUBLE_EQ(pm->CScore, -3);
    EXPECT_TRUE(slot->IsPossibleMember(pm));

    // In a round-robin role event the constraint score is forced to 0.
    pm->MyRoleEvent->RoundRobin = true;
    slot->AssignScore(pm, 0);
    EXPECT_DOUBLE_EQ(pm->CScore, 0) << "round robin ignores constraints";

    // Over the limit: removed, unless a partner makes the candidate mandatory.
    ReaderAnn()->UsageTarget->Target = 0;
    pm->IncrementUsage(ReaderSlot(1));
    Associate(ann, bob, csAlways);
    ReaderSlot(2)->AddOccupant(bob);
    slot->AssignScore(pm, 0);
    EXPECT_TRUE(pm->IsMandatory);
    EXPECT_TRUE(slot->IsPossibleMember(pm));
    // Without the partner, the over-limit candidate is removed, and its remaining-events count
    // falls from 7 to 6.
    ReaderSlot(2)->RemoveOccupant(bob);
    slot->AssignScore(pm, 0);
    EXPECT_FALSE(slot->IsPossibleMember(pm));
    EXPECT_EQ(pm->RemainingEventsCount, 6) << "one slot fewer";
}

// Checks that CalcCScore's mandatory flag and MandatoryFor agree, both with remembered
// compatibilities and without.
TEST_F(ScoringTest, MandatoryAloneAnswersAsTheConstraintScoreDoes) {
    TTimeSlot* slot = ReaderSlot(3);
    TRoleEventMember* pm = Candidate(slot, ReaderAnn());
    // Outside a build and with the answers a build remembers.
    const auto expectMandatory = [&](bool expected, const char* what) {
        for (const bool remembering : {false, true}) {
            roster.Roles->RememberCompatibility(remembering);
            // Starting from the opposite value means the check passes only if CalcCScore actually
            // writes the flag.
            bool mandatory = !expected;
            slot->CalcCScore(pm, mandatory);
            EXPECT_EQ(mandatory, expected) << what << ", remembering " << remembering;
            EXPECT_EQ(slot->MandatoryFor(pm), expected) << what << ", remembering " << remembering;
        }
        roster.Roles->RememberCompatibility(false);
    };
    expectMandatory(false, "serves nowhere");
    TRoleConstraint* together = roster.Roles->CompatibleRoles->AddItem(0);
    together->SetRoles(reader, usher);
    together->CompatibleStrength = csStrong;
    UsherSlot(3)->AddOccupant(ann);
    expectMandatory(false, "other role at this time, strongly wished");
    together->CompatibleStrength = csAlways;
    expectMandatory(true, "other role at this time, always together");
    UsherSlot(3)->RemoveOccupant(ann);
    UsherSlot(4)->AddOccupant(ann);
    expectMandatory(false, "other role at another time");

    TAssociation* partner = Associate(ann, bob, csAlways);
    UsherSlot(5)->AddOccupant(bob);
    expectMandatory(false, "partner at another time");
    UsherSlot(3)->AddOccupant(bob);
    expectMandatory(true, "partner at this time");
    partner->CompatibleStrength = csStrong;
    // After a partner's strength changes, the related-person lists are cleared so the weaker
    // pairing is seen.
    roster.Personnel->ClearRelatedPersons();
    expectMandatory(false, "partner wished, not required");

    // Over the limit, the role that must go along keeps the candidate as well.
    together->CompatibleStrength = csAlways;
    // Over the limit, an always-together role at the same time makes Ann mandatory, so AssignScore
    // keeps her.
    UsherSlot(3)->AddOccupant(ann);
    ReaderAnn()->UsageTarget->Target = 0;
    pm->IncrementUsage(ReaderSlot(1));
    slot->AssignScore(pm, 0);
    EXPECT_TRUE(pm->IsMandatory);
    EXPECT_TRUE(slot->IsPossibleMember(pm));
}

TEST_F(ScoringTest, ACandidateAtItsCountLimitInAPassStaysOutUntilAUsageFalls) {
    TTimeSlot* slot = ReaderSlot(3);
    TRoleEventMember* annPm = Candidate(slot, ReaderAnn());
    TRoleEventMember* bobPm = Candidate(slot, members[1]);
    // With zero tolerance, one turn against target 1.5 already puts Ann and Bob at their count
    // limit.
    roster.BuildOptions.NonFixedExcessTolerance = 0;
    Associate(bob, cat, csAlways);
    for (TRoleEventMember* pm : {annPm, bobPm}) {
        pm->RoleMember->UsageTarget->Target = 1.5;
        pm->IncrementUsage(ReaderSlot(1));
    }
    // As in a pass, which remembers the roles' compatibilities as well.
    struct TPass {
        TRoleList& Roles;
        explicit TPass(TRoleList& roles) : Roles(roles) {
            TUsage::WatchGrowth(true);
            Roles.RememberCompatibility(true);
        }
        ~TPass() {
            TUsage::WatchGrowth(false);
            Roles.RememberCompatibility(false);
        }
    } pass(*roster.Roles);
    // Puts pm back among the possible members if an earlier call removed it, so that each call
    // scores afresh and reports whether it stayed.
    const auto kept = [&](TRoleEventMember* pm) {
        if (!slot->IsPossibleMember(pm))
            slot->AddPossibleMember(pm);
        slot->AssignScore(pm, 0);
        return slot->IsPossibleMember(pm);
    };
    EXPECT_FALSE(kept(annPm));
    // Once excluded at the limit, the candidate stays barred, and a second scoring leaves it out
    // without fresh growth.
    ASSERT_TRUE(annPm->StillBarred());
    EXPECT_FALSE(kept(annPm)) << "remembered";

    // Remembered at the limit, a candidate still has to serve with a role that must go along,
    // or with a partner who must serve with it.
    TRoleConstraint* together = roster.Roles->CompatibleRoles->AddItem(0);
    together->SetRoles(reader, usher);
    together->CompatibleStrength = csAlways;
    // Remembering is switched on again after the constraint is added, so the remembered answers
    // include the new always-together pairing.
    roster.Roles->RememberCompatibility(true);
    UsherSlot(3)->AddOccupant(ann);
    ASSERT_TRUE(annPm->StillBarred());
    EXPECT_TRUE(kept(annPm));
    EXPECT_TRUE(annPm->IsMandatory);
    together->CompatibleStrength = csStrong;
    roster.Roles->RememberCompatibility(true);
    EXPECT_FALSE(kept(bobPm));
    ASSERT_TRUE(bobPm->StillBarred());
    // Cat, Bob's always-together partner, now reads in this slot, so barred Bob must serve and is
    // kept.
    ReaderSlot(3)->AddOccupant(cat);
    ASSERT_TRUE(bobPm->StillBarred());
    EXPECT_TRUE(kept(bobPm));

    // Below the limit again once a usage falls.
    ReaderSlot(3)->RemoveOccupant(cat);
    UsherSlot(3)->RemoveOccupant(ann);
    EXPECT_FALSE(kept(annPm));
    ASSERT_TRUE(annPm->StillBarred());
    // Lowering Ann's usage lifts the bar, and she is kept; raising it again bars her once more.
    annPm->DecrementUsage(ReaderSlot(1));
    EXPECT_FALSE(annPm->StillBarred());
    EXPECT_TRUE(kept(annPm));
    annPm->IncrementUsage(ReaderSlot(1));
    EXPECT_FALSE(kept(annPm));

    // Nothing is remembered beyond the pass, whose targets may change after it.
    TUsage::WatchGrowth(false);
    ReaderAnn()->UsageTarget->Target = 5;
    EXPECT_TRUE(kept(annPm));
}

// Member selection leaves out the candidates still at the limit they were barred at, each
// losing the slot from its count, but not one that must serve: with its partner, or with a
// role that must go along.
TEST_F(ScoringTest, SelectionLeavesOutCandidatesStillAtTheirLimitUnlessTheyMustServe) {
    roster.BuildOptions.NonFixedExcessTolerance = 0;
    Associate(bob, cat, csAlways);
    TUsage::WatchGrowth(true);
    roster.Roles->RememberCompatibility(true);
    // Has only a destructor, so the pass settings are switched on above and switched off when the
    // test ends.
    struct TPassEnd {
        TRoleList& Roles;
        ~TPassEnd() {
            TUsage::WatchGrowth(false);
            Roles.RememberCompatibility(false);
        }
    } passEnd{*roster.Roles};
    // Ann, Bob and Cat have had their turn; Dan has turns to spare.
    members[3]->UsageTarget->Target = 5;
    std::vector<TRoleEventMember*> barred;
    for (TRoleMember* rm : {members[0], members[1], members[2]}) {
        rm->UsageTarget->Target = 1.5;
        Candidate(ReaderSlot(3), rm)->IncrementUsage(ReaderSlot(1));
        // Each of Ann, Bob and Cat is scored and barred on days 3 to 5, then put back among the
        // possible members so that selection has to remove them itself.
        for (int day = 3; day <= 5; ++day) {
            TRoleEventMember* pm = Candidate(ReaderSlot(day), rm);
            ReaderSlot(day)->AssignScore(pm, 0);
            ASSERT_TRUE(pm->StillBarred());
            ReaderSlot(day)->AddPossibleMember(pm);
        }
        barred.push_back(Candidate(ReaderSlot(3), rm));
    }

    std::vector<int> remaining;
    for (TRoleEventMember* pm : barred)
        remaining.push_back(pm->RemainingEventsCount);
    // Only Dan is below his limit, so he gets day 3; each barred candidate is dropped and loses
    // one remaining event.
    ASSERT_TRUE(ReaderSlot(3)->SelectMember(0));
    EXPECT_TRUE(ReaderSlot(3)->IsOccupant(dan));
    for (std::size_t i = 0; i < barred.size(); ++i) {
        EXPECT_FALSE(ReaderSlot(3)->IsPossibleMember(barred[i])) << i;
        EXPECT_EQ(barred[i]->RemainingEventsCount, remaining[i] - 1) << i;
    }

    // Cat ushering on day 4 makes Bob, her always-together partner, mandatory, so he is chosen
    // despite the bar.
    UsherSlot(4)->AddOccupant(cat);
    ASSERT_TRUE(ReaderSlot(4)->SelectMember(0));
    EXPECT_TRUE(ReaderSlot(4)->IsOccupant(bob)) << "with the partner who must serve with him";

    TRoleConstraint* together = roster.Roles->CompatibleRoles->AddItem(0);
    together->SetRoles(reader, usher);
    together->CompatibleStrength = csAlways;
    roster.Roles->RememberCompatibility(true);
    // With reader and usher always together and Ann ushering on day 5, Ann must read as well.
    UsherSlot(5)->AddOccupant(ann);
    ASSERT_TRUE(ReaderSlot(5)->SelectMember(0));
    EXPECT_TRUE(ReaderSlot(5)->IsOccupant(ann)) << "in a role that must go along";
}

TEST_F(ScoringTest, ConsecutiveRuns) {
    // Runs of three occasions; the arrays are reset so the candidate entries take up the new
    // setting.
    reader->DefaultValidEvent->Consecutive = 3;
    roster.ResetPMarrays();
    TTimeSlot* slot = ReaderSlot(2);
    TRoleEventMember* pm = Candidate(slot, ReaderAnn());
    ReaderAnn()->UsageTarget->Target = 10;
    // Ann is taken off day 4, so any run that includes day 4 cannot be served by her.
    ReaderSlot(4)->RemovePossibleMember(ann, QStringLiteral("Test"));

    EXPECT_TRUE(slot->IsConsecutiveOK(pm)) << "runs not enforced";
    pm->MyRoleEvent->EnforceConsecutive = true;
    // From day 2 the run is days 2 to 4, which fails on day 4; from day 5 the run is days 5 to 7,
    // which passes.
    EXPECT_FALSE(slot->IsConsecutiveOK(pm)) << "not a candidate on the third occurrence";
    EXPECT_TRUE(ReaderSlot(5)->IsConsecutiveOK(Candidate(ReaderSlot(5), ReaderAnn())));
    // The consecutive checks must not leave recheck mode on.
    EXPECT_FALSE(RecheckMode());

    // With Bob filling day 6, the run from day 5 has no place left on its second occasion.
    ReaderSlot(6)->AddOccupant(bob);
    EXPECT_FALSE(ReaderSlot(5)->IsConsecutiveOK(Candidate(ReaderSlot(5), ReaderAnn())))
        << "no room on the second occurrence";

    // Scoring the run: a slot of the run that cannot take the candidate excludes it for good.
    slot->AssignScore(pm, 0);
    EXPECT_FALSE(slot->IsPossibleMember(pm));
    TTimeSlot* first = ReaderSlot(1);
    TRoleEventMember* early = Candidate(first, members[2]);
    members[2]->UsageTarget->Target = 10;
    first->AssignScore(early, 0);
    EXPECT_TRUE(first->IsPossibleMember(early));
    EXPECT_DOUBLE_EQ(early->CScore, 0);
}

TEST_F(ScoringTest, FinalScoreGivesTheBonusOnTheFirstTargetTurnsOnly) {
    Associate(ann, bob, csStrong);
    ReaderAnn()->UsageTarget->Target = 1;
    for (int day : {2, 4}) {
        ReaderSlot(day)->AddOccupant(ann);
        UsherSlot(day)->AddOccupant(bob);
    }
    // CSCounter is reset before each final score, because only the first Target turns counted by
    // it earn the bonus: with target 1, day 2 gives 2 and day 4 gives 0, and the counter reaches
    // 2.
    ReaderAnn()->CSCounter = 0;
    EXPECT_DOUBLE_EQ(ReaderSlot(2)->CalcCScoreFinal(ReaderAnn()), 2);
    EXPECT_DOUBLE_EQ(ReaderSlot(4)->CalcCScoreFinal(ReaderAnn()), 0) << "past the target";
    EXPECT_EQ(ReaderAnn()->CSCounter, 2);

    // A partner elsewhere in the period counts both ways, also when apart is wanted.
    roster.Personnel->Constraints->At(0)->CompatibleStrength = csStrongAnti;
    roster.Personnel->ClearRelatedPersons();
    ReaderAnn()->CSCounter = 0;
    EXPECT_DOUBLE_EQ(ReaderSlot(2)->GetConstraintScore(), -2);
    ReaderAnn()->CSCounter = 0;
    EXPECT_DOUBLE_EQ(ReaderSlot(3)->CalcCScoreFinal(ReaderAnn()),
                     -2 * (ReaderAnn()->TargetPercent() - 1));

    // The role total adds Ann's two turns at -2 each; a role with ScheduleThisRole off scores 0.
    EXPECT_DOUBLE_EQ(reader->ConstraintScore(), -4) << "both turns of Ann";
    usher->ScheduleThisRole = false;
    EXPECT_DOUBLE_EQ(usher->ConstraintScore(), 0);
}

} // namespace
