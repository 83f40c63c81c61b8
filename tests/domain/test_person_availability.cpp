/*
 * Tests TPerson::Available and the per-person checks around it against a June 2024 roster that
 * SetUp rebuilds with one "Sunday" pattern and one "Reader" role. Each test builds people,
 * households and groups through the fixture helpers, then adds absences, turns, breaks or usage
 * limits. It checks the yes/no answer and, with explain mode on, the exact reason text. Explain
 * mode, recheck mode and the recheck slot are set through free functions rather than on the
 * roster, so TearDown resets all three as well as clearing the roster. The usage tests follow how
 * counts and limits pass between a person, its household and its groups, including across threads
 * within a pass.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/utils.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

// Reasons are collected only while explain mode is on; the mode is process-wide.
class ExplainScope {
public:
    // Turning the mode off in the destructor keeps it from reaching the next test even when an
    // ASSERT returns early.
    ExplainScope() { SetExplainMode(true); }
    ~ExplainScope() { SetExplainMode(false); }
};

// Every record the helpers build uses the fixture's Sunday pattern as its event, and every turn is
// a slot of the fixture's Reader role.
class PersonAvailabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing first drops anything left by an earlier test before the June period and the two
        // items are added.
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 1));
        roster.SetEndDate(Day(2024, 6, 30));
        sunday = roster.Patterns->AddItem(0);
        sunday->SetName(QStringLiteral("Sunday"));
        role = roster.Roles->AddItem(0);
        role->SetName(QStringLiteral("Reader"));
    }
    // Tests leave recheck mode and the recheck slot set, so both are undone here along with
    // explain mode.
    void TearDown() override {
        SetExplainMode(false);
        SetRecheckMode(false);
        SetRecheck(nullptr, nullptr);
        roster.Clear();
    }

    // Adds an entry through the plain AddItem path with the third name left empty; reason texts
    // name it as "family, preferred", for example "Ng, Kim".
    TPerson* Individual(const QString& family, const QString& preferred) {
        TPerson* p = roster.Personnel->AddItem(0);
        p->SetNames(family, preferred, QString());
        return p;
    }
    // Households and groups are made through AddPerson with an explicit type instead.
    TPerson* Entry(TPersonType type, const QString& name) {
        return roster.Personnel->AddPerson(name, type);
    }

    // Builds a record on the Sunday event; DurationHours defaults to 1 when no length is given.
    TDateRec Rec(double date, double hours = 1) const {
        TDateRec rec;
        rec.Date = date;
        rec.DurationHours = hours;
        rec.Event = sunday->Name();
        return rec;
    }

    // A turn of the person: the slot goes into its list of occupied slots only, which is all
    // the availability test reads.
    TTimeSlot* Turn(TPerson* p, double date, double hours = 1) {
        TTimeSlot* slot = role->TimeSlots->AddTimeslot(Rec(date, hours));
        p->XTimeslots.push_back(slot);
        return slot;
    }

    // Adds a 24-hour ad hoc absence starting at the given day. EnsureAbsences reuses the person's
    // one absence pattern, so repeated calls add specs to the same pattern, which is why the
    // roster holds one absence after two calls below.
    void AbsentOn(TPerson* p, double day) {
        TDateSpec* spec = p->EnsureAbsences()->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = day;
        spec->DurationHours = 24;
        // Called after each new spec so that the dates the pattern holds stay in step with its
        // specs.
        p->MyAbsences->ClearDates();
    }

    bool Available(TPerson* p, const TDateRec& rec) {
        // Seeding the reason lets tests tell whether Available wrote to it at all.
        reason = QStringLiteral("stale");
        return p->Available(rec, sunday, reason);
    }

    TRoster roster;
    TDatePattern* sunday = nullptr;
    TRole* role = nullptr;
    QString reason;
};

// Each step adds a failing condition on top of the last one, and the reason always names the
// newest. That shows the order of the checks: inactive before absence, and absence before start
// date.
TEST_F(PersonAvailabilityTest, OwnTestsStopAtTheFirstFailureWithItsReason) {
    ExplainScope explain;
    TPerson* p = Individual(QStringLiteral("Ng"), QStringLiteral("Kim"));
    const TDateRec rec = Rec(At(2024, 6, 9, 10));
    EXPECT_TRUE(Available(p, rec));
    EXPECT_TRUE(reason.isEmpty());

    // A start date the day after the record makes the record fail.
    p->StartDate = Day(2024, 6, 10);
    EXPECT_FALSE(Available(p, rec));
    EXPECT_EQ(reason, QStringLiteral("Ng, Kim has not started. Startdate=") +
                          DateDisplay(Day(2024, 6, 10)));

    AbsentOn(p, Day(2024, 6, 9));
    EXPECT_FALSE(Available(p, rec));
    EXPECT_EQ(reason, QStringLiteral("Ng, Kim is absent during ") + DateDisplay(rec.Date) +
                          QStringLiteral(" to ") + DateDisplay(rec.EndDate()));

    p->Enabled = false;
    EXPECT_FALSE(Available(p, rec));
    EXPECT_EQ(reason, QStringLiteral("Ng, Kim is inactive"));

    p->Enabled = true;
    p->StartDate = 0;
    // Back to a plain entry: enabled, no start date, and 16 June has no absence.
    EXPECT_TRUE(Available(p, Rec(At(2024, 6, 16, 10))));

    TDatePattern* saturday = roster.Patterns->AddItem(0);
    saturday->SetName(QStringLiteral("Saturday"));
    // Once the person has any event preference, a record of an event that is not listed fails,
    // even one the person could serve before.
    p->AddEvent(saturday, epHigh);
    EXPECT_FALSE(Available(p, Rec(At(2024, 6, 16, 10))));
    EXPECT_EQ(reason, QStringLiteral("Ng, Kim does not serve on Event Sunday"));
}

// Without explain mode a failing check leaves the reason untouched, so the seeded "stale"
// survives.
TEST_F(PersonAvailabilityTest, ReasonIsLeftAloneOutsideExplainMode) {
    TPerson* p = Individual(QStringLiteral("Ng"), QStringLiteral("Kim"));
    p->Enabled = false;
    EXPECT_FALSE(Available(p, Rec(At(2024, 6, 9, 10))));
    EXPECT_EQ(reason, QStringLiteral("stale"));
}

// An absence of the household reaches its member on that day only, through Available and Absent
// alike. An absence of a member reaches the household but not the other member. Each direction is
// turned off by its own flag on the household.
TEST_F(PersonAvailabilityTest, AvailabilityCascadesDownAndUp) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* a = Individual(QStringLiteral("Smith"), QStringLiteral("Al"));
    TPerson* b = Individual(QStringLiteral("Smith"), QStringLiteral("Bo"));
    a->SetHousehold(h);
    b->SetHousehold(h);
    const TDateRec sundayRec = Rec(At(2024, 6, 9, 10));
    const TDateRec nextSunday = Rec(At(2024, 6, 16, 10));

    AbsentOn(h, Day(2024, 6, 9));
    EXPECT_FALSE(Available(a, sundayRec));
    EXPECT_TRUE(Available(a, nextSunday));
    EXPECT_TRUE(a->Absent(Day(2024, 6, 9)));
    h->CascadeAvailabilityDown = false;
    EXPECT_TRUE(Available(a, sundayRec));
    EXPECT_FALSE(a->Absent(Day(2024, 6, 9)));

    AbsentOn(b, Day(2024, 6, 16));
    EXPECT_FALSE(Available(h, nextSunday));
    EXPECT_TRUE(Available(a, nextSunday));
    h->CascadeAvailabilityUp = false;
    EXPECT_TRUE(Available(h, nextSunday));

    // groups cascade down, also from a group the group belongs to
    TPerson* inner = Entry(ptGroup, QStringLiteral("Altos"));
    TPerson* outer = Entry(ptGroup, QStringLiteral("Choir"));
    inner->AddMember(a);
    outer->AddMember(inner);
    outer->Enabled = false;
    EXPECT_FALSE(Available(a, nextSunday));
    outer->CascadeAvailabilityDown = false;
    EXPECT_TRUE(Available(a, nextSunday));
}

// The turn runs from 10:00 to 12:00 on 9 June, and the break is 24 hours.
TEST_F(PersonAvailabilityTest, EnforcedBreakKeepsTurnsApart) {
    ExplainScope explain;
    TPerson* p = Individual(QStringLiteral("Ng"), QStringLiteral("Kim"));
    TTimeSlot* slot = Turn(p, At(2024, 6, 9, 10), 2);
    p->SetEnforcedBreakHrs(24);

    // the slot at the same date-time is the turn itself
    EXPECT_TRUE(Available(p, Rec(At(2024, 6, 9, 10))));
    // 9:00 on the 10th is only 21 hours after the turn ends at 12:00, so it fails.
    EXPECT_FALSE(Available(p, Rec(At(2024, 6, 10, 9))));
    EXPECT_EQ(reason, QStringLiteral("Ng, Kim in enforced break 24"));
    EXPECT_FALSE(Available(p, Rec(At(2024, 6, 8, 9))));
    // exactly the break after the end of the turn
    EXPECT_TRUE(Available(p, Rec(At(2024, 6, 10, 12))));
    // 8:00 on the 8th passes where 9:00 on the 8th fails, so the break is kept before the turn
    // too.
    EXPECT_TRUE(Available(p, Rec(At(2024, 6, 8, 8))));

    // while a turn of this role is re-checked, the role's own slots do not count
    SetRecheck(slot, nullptr);
    // Both the recheck slot and the mode are needed here; TearDown undoes both.
    SetRecheckMode(true);
    EXPECT_TRUE(Available(p, Rec(At(2024, 6, 10, 9))));
}

// The household's 48-hour break applies to the turns of each member. It applies between members
// only once EBBetweenMembers is set.
TEST_F(PersonAvailabilityTest, HouseholdBreakCanSeparateItsMembers) {
    ExplainScope explain;
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* a = Individual(QStringLiteral("Smith"), QStringLiteral("Al"));
    TPerson* b = Individual(QStringLiteral("Smith"), QStringLiteral("Bo"));
    a->SetHousehold(h);
    b->SetHousehold(h);
    h->SetEnforcedBreakHrs(48);
    Turn(a, At(2024, 6, 9, 10));
    const TDateRec monday = Rec(At(2024, 6, 10, 10));

    // inherited by the member for its own turns
    EXPECT_FALSE(Available(a, monday));
    // The reason names both the person asked about and the member whose turn caused the break.
    EXPECT_EQ(reason,
              QStringLiteral("Smith, Al in group enforced break because of Smith, Al of 48 hrs"));
    // Before EBBetweenMembers is set, Al's turn does not stop Bo.
    EXPECT_TRUE(Available(b, monday));

    h->EBBetweenMembers = true;
    // With the flag set, the household itself is held by Al's turn.
    EXPECT_FALSE(Available(h, monday));
    EXPECT_EQ(reason,
              QStringLiteral("Smith in group enforced break because of Smith, Al of 48 hrs"));
    // and through the household, which cascades down, to the other member
    EXPECT_FALSE(Available(b, monday));
}

// With Always Together, a turn of one partner blocks the other from records that fall within
// AlwaysTogetherMinBreak of it, but not from the same time.
TEST_F(PersonAvailabilityTest, AlwaysTogetherPartnersKeepAMinimumBreak) {
    ExplainScope explain;
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* a = Individual(QStringLiteral("Smith"), QStringLiteral("Al"));
    TPerson* b = Individual(QStringLiteral("Smith"), QStringLiteral("Bo"));
    a->SetHousehold(h);
    b->SetHousehold(h);
    h->SetKeepTogether(csAlways);
    Turn(b, At(2024, 6, 9, 10));

    // Before the roster's minimum break is set, 14:00 on the day of Bo's 10:00 turn passes.
    EXPECT_TRUE(Available(a, Rec(At(2024, 6, 9, 14))));
    roster.AlwaysTogetherMinBreak = 6;
    EXPECT_FALSE(Available(a, Rec(At(2024, 6, 9, 14))));
    EXPECT_EQ(reason, QStringLiteral("Smith, Bo in Always Together minimum break 6 hrs"));
    // serving together at the same time is the point
    EXPECT_TRUE(Available(a, Rec(At(2024, 6, 9, 10))));
    EXPECT_TRUE(Available(a, Rec(At(2024, 6, 9, 17, 1))));
    // Recheck mode alone, with no recheck slot set, lifts this minimum break.
    SetRecheckMode(true);
    EXPECT_TRUE(Available(a, Rec(At(2024, 6, 9, 14))));
}

// Only ad hoc specs that end before the cut-off are dropped; weekly rules stay whatever their
// start. When no spec remains, the person loses its absence pattern and the roster's absence list
// shrinks with it.
TEST_F(PersonAvailabilityTest, ClearAbsencesBeforeDropsEndedAdhocRules) {
    TPerson* p = Individual(QStringLiteral("Ng"), QStringLiteral("Kim"));
    AbsentOn(p, Day(2024, 6, 2));
    AbsentOn(p, Day(2024, 6, 20));
    TDateSpec* weekly = p->MyAbsences->DateSpecs.AddItem(0);
    weekly->Interval = riWeekly;
    weekly->DayOfWeekMask = QStringLiteral("Mon");
    weekly->StartingAt = Day(2024, 1, 1);
    // Both ad hoc days went into one pattern.
    ASSERT_EQ(roster.Absences->Count(), 1);

    p->ClearAbsencesBefore(Day(2024, 6, 10));
    // The 2 June spec has ended before 10 June and goes; the 20 June spec and the weekly rule
    // remain.
    EXPECT_EQ(p->MyAbsences->DateSpecs.Count(), 2);
    EXPECT_FALSE(p->Absent(Day(2024, 6, 2)));
    EXPECT_TRUE(p->Absent(Day(2024, 6, 20)));

    // Turning the weekly rule into a January ad hoc day lets the next clearing drop every spec.
    weekly->Interval = riAdhoc;
    weekly->StartingAt = Day(2024, 1, 1);
    weekly->DurationHours = 24;
    p->ClearAbsencesBefore(Day(2024, 7, 1));
    EXPECT_EQ(p->MyAbsences, nullptr);
    EXPECT_EQ(roster.Absences->Count(), 0);
}

// Usage added to a member is added to its household and groups, and usage added to a household
// goes to each member. A household limit then stops the member.
TEST_F(PersonAvailabilityTest, TurnsCountForHouseholdAndGroups) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* g = Entry(ptGroup, QStringLiteral("Choir"));
    TPerson* a = Individual(QStringLiteral("Smith"), QStringLiteral("Al"));
    TPerson* b = Individual(QStringLiteral("Smith"), QStringLiteral("Bo"));
    a->SetHousehold(h);
    b->SetHousehold(h);
    g->AddMember(a);
    TTimeSlot* first = role->TimeSlots->AddTimeslot(Rec(At(2024, 6, 9, 10), 2));
    TTimeSlot* second = role->TimeSlots->AddTimeslot(Rec(At(2024, 6, 16, 10), 3));
    TTimeSlot* third = role->TimeSlots->AddTimeslot(Rec(At(2024, 6, 23, 10), 3));

    a->IncrementUsage(first);
    EXPECT_EQ(a->Usage->AllCount(), 1);
    EXPECT_EQ(h->Usage->AllCount(), 1);
    EXPECT_EQ(g->Usage->AllCount(), 1);
    EXPECT_EQ(b->Usage->AllCount(), 0);
    // Bo has no turns of his own and no household turns yet, so he is the only one here that is
    // not a participant.
    EXPECT_TRUE(b->IsParticipant() == false && a->IsParticipant() && g->IsParticipant());

    // a household's turn counts for each member
    h->IncrementUsage(second);
    EXPECT_EQ(b->Usage->AllCount(), 1);
    EXPECT_EQ(a->Usage->AllCount(), 2);

    // a limit of the household stops the member
    TUsageTarget once;
    once.UsageUnits = uuTimes;
    once.FixedUsage = 2;
    ASSERT_TRUE(h->AddUsageTarget(once.AsString()));
    // The target keeps its own count, starting at zero however much the household's Usage already
    // holds. Only after the two increments below does a third slot exceed its limit of 2.
    EXPECT_FALSE(a->UsageExceeded(second));
    h->UsageTargets[0]->IncrementUsage(first);
    h->UsageTargets[0]->IncrementUsage(second);
    EXPECT_TRUE(a->UsageExceeded(third));
    // An entry with no household or group is not held by that limit.
    EXPECT_FALSE(Individual(QStringLiteral("Jones"), QStringLiteral("Ed"))->UsageExceeded(third));

    // Taking the household's turn away also takes it from each member.
    h->DecrementUsage(second);
    EXPECT_EQ(b->Usage->AllCount(), 0);
    EXPECT_EQ(a->Usage->AllCount(), 1);

    a->XTimeslots = {first, second};
    // With 2-hour and 3-hour slots, CountMeasures gives Count 2 and Hours 5, and
    // ReportMeasure(rmHours) reports the same 5.
    a->CountMeasures();
    EXPECT_EQ(a->Count, 2);
    EXPECT_DOUBLE_EQ(a->Hours, 5);
    EXPECT_EQ(a->ReportMeasure(rmHours), 5);
    // Given a new pattern that neither slot belongs to, nothing is counted.
    a->CountMeasures(nullptr, roster.Patterns->AddItem(0));
    EXPECT_EQ(a->Count, 0);
}

// Within a pass the limits above a person are gathered once; a limit given between passes
// must still count in the next, whichever thread makes it (a worker's thread may be new for
// each run while the roster is not).
TEST_F(PersonAvailabilityTest, LimitsAboveAPersonGivenBetweenPassesCountInTheNext) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* g = Entry(ptGroup, QStringLiteral("Choir"));
    TPerson* a = Individual(QStringLiteral("Smith"), QStringLiteral("Al"));
    a->SetHousehold(h);
    g->AddMember(a);
    TTimeSlot* first = role->TimeSlots->AddTimeslot(Rec(At(2024, 6, 9, 10), 2));
    TTimeSlot* second = role->TimeSlots->AddTimeslot(Rec(At(2024, 6, 16, 10), 2));
    TUsageTarget once;
    once.UsageUnits = uuTimes;
    once.FixedUsage = 1;

    // Each call opens a pass on a new thread with WatchGrowth, asks once, closes the pass and
    // joins. The result is read only after the thread has ended.
    const auto inPassOnItsOwnThread = [&](TTimeSlot* slot) {
        bool exceeded = false;
        std::thread([&] {
            TUsage::WatchGrowth(true);
            exceeded = a->UsageExceeded(slot);
            TUsage::WatchGrowth(false);
        }).join();
        return exceeded;
    };
    // No limit exists yet above Al.
    EXPECT_FALSE(inPassOnItsOwnThread(second));
    ASSERT_TRUE(g->AddUsageTarget(once.AsString()));
    g->UsageTargets[0]->IncrementUsage(first);
    EXPECT_TRUE(inPassOnItsOwnThread(second)) << "the group's new limit";
    g->ClearUsageTargets();
    EXPECT_FALSE(inPassOnItsOwnThread(second)) << "the group's limit taken away";
    ASSERT_TRUE(h->AddUsageTarget(once.AsString()));
    h->UsageTargets[0]->IncrementUsage(first);
    // Outside a pass the household's new limit counts at once.
    EXPECT_TRUE(a->UsageExceeded(second)) << "outside a pass";
    TUsage::WatchGrowth(true);
    EXPECT_TRUE(a->UsageExceeded(second));
    EXPECT_FALSE(a->UsageExceeded(first)) << "the household's own turn is not a further one";
    TUsage::WatchGrowth(false);
}

// A limit reached by the household or any group above the entry stops it, however the entry
// hangs under them; one elsewhere does not.
TEST_F(PersonAvailabilityTest, ALimitAnywhereAboveTheEntryStopsIt) {
    TTimeSlot* first = role->TimeSlots->AddTimeslot(Rec(At(2024, 6, 9, 10)));
    TTimeSlot* later = role->TimeSlots->AddTimeslot(Rec(At(2024, 6, 23, 10)));
    TUsageTarget once;
    once.UsageUnits = uuTimes;
    once.FixedUsage = 1;
    int n = 0;
    // Names each new entry E1, E2 and so on, so that no two entries share a name. Persons go
    // through Individual and the other types through Entry.
    const auto entry = [&](TPersonType type) {
        const QString name = QStringLiteral("E%1").arg(++n);
        return type == ptPerson ? Individual(name, QStringLiteral("Al")) : Entry(type, name);
    };
    // Each makes its own entries: the one asked about, and the one given the limit.
    struct TCase {
        const char* name;
        std::function<std::pair<TPerson*, TPerson*>()> make;
        bool stopped;
    };
    const TCase cases[] = {
        {"household", [&] {
             TPerson* a = entry(ptPerson);
             TPerson* h = entry(ptHousehold);
             a->SetHousehold(h);
             return std::pair{a, h};
         }, true},
        {"second of two groups, with a household", [&] {
             TPerson* a = entry(ptPerson);
             a->SetHousehold(entry(ptHousehold));
             TPerson* g = entry(ptGroup);
             // Al first joins an unlimited group; the limit goes on the second group he joins.
             entry(ptGroup)->AddMember(a);
             g->AddMember(a);
             return std::pair{a, g};
         }, true},
        {"group holding the household", [&] {
             TPerson* a = entry(ptPerson);
             TPerson* h = entry(ptHousehold);
             a->SetHousehold(h);
             TPerson* outer = entry(ptGroup);
             outer->AddMember(h);
             return std::pair{a, outer};
         }, true},
        {"group holding the entry's group", [&] {
             TPerson* a = entry(ptPerson);
             TPerson* inner = entry(ptGroup);
             inner->AddMember(a);
             TPerson* outer = entry(ptGroup);
             outer->AddMember(inner);
             return std::pair{a, outer};
         }, true},
        {"group the entry is not in", [&] {
             TPerson* a = entry(ptPerson);
             // Al belongs to a different group. The limited group holds an unrelated person, so
             // its count must not reach Al.
             entry(ptGroup)->AddMember(a);
             TPerson* other = entry(ptGroup);
             other->AddMember(entry(ptPerson));
             return std::pair{a, other};
         }, false},
    };
    for (const TCase& c : cases) {
        // Each case makes fresh entries, so a limit from one case cannot reach the next.
        const auto [a, limited] = c.make();
        ASSERT_TRUE(limited->AddUsageTarget(once.AsString())) << c.name;
        EXPECT_FALSE(a->UsageExceeded(later)) << c.name << ": nothing counted yet";
        limited->UsageTargets.back()->IncrementUsage(first);
        // One counted turn reaches a limit of one only when the limited entry sits somewhere above
        // Al.
        EXPECT_EQ(a->UsageExceeded(later), c.stopped) << c.name;
        EXPECT_FALSE(a->UsageExceeded(first)) << c.name << ": a slot already counted";
    }
}

TEST_F(PersonAvailabilityTest, PreassignmentsPlaceThePersonOnItsDates) {
    // Gives Sunday a weekly rule at 10:00 (10/24 of a day) lasting an hour. The dates are rebuilt
    // and the role's slots checked, so that slots exist on each of the four June Sundays.
    TDateSpec* weekly = sunday->DateSpecs.AddItem(0);
    weekly->Interval = riWeekly;
    weekly->DayOfWeekMask = QStringLiteral("Sun");
    weekly->StartingAt = Day(2024, 6, 1);
    weekly->EventStartTime = 10.0 / 24;
    weekly->DurationHours = 1;
    roster.ClearDateArrays();
    role->CheckTimeslots();
    TTimeSlot* june9 = role->TimeSlots->FindSlot(At(2024, 6, 9, 10), sunday->Name());
    TTimeSlot* june16 = role->TimeSlots->FindSlot(At(2024, 6, 16, 10), sunday->Name());
    TTimeSlot* june23 = role->TimeSlots->FindSlot(At(2024, 6, 23, 10), sunday->Name());
    TTimeSlot* june30 = role->TimeSlots->FindSlot(At(2024, 6, 30, 10), sunday->Name());
    ASSERT_TRUE(june9 && june16 && june23 && june30);

    TPerson* p = Individual(QStringLiteral("Ng"), QStringLiteral("Kim"));
    // Al becomes a member of the role and of the role's Sunday event, which SetPreassignments
    // needs to place him on the role's slots.
    TRoleMember* rm = role->AddMember(p, nullptr);
    ASSERT_NE(rm, nullptr);
    auto record = std::make_unique<TRoleEvent>();
    record->Event = sunday;
    TRoleEvent* re = role->RoleEvents->Add(std::move(record));
    re->AddMember(rm);

    june23->AddOccupant(p);
    june30->AddOccupant(p);
    // Of the two turns that are not preassigned, only 30 June is locked.
    june30->SetOccLock(p, true);

    // without a preassignment pattern nothing changes
    p->SetPreassignments();
    EXPECT_TRUE(june23->IsOccupant(p));

    // Preassignment dates of 9 and 16 June. Setting them places him on those slots marked
    // PreAssigned, removes his unlocked 23 June turn and keeps the locked 30 June one.
    p->Preassignment = roster.Preassignments->AddItem(0);
    for (int day : {9, 16}) {
        TDateSpec* spec = p->Preassignment->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = Day(2024, 6, day);
        spec->DurationHours = 24;
    }
    p->SetPreassignments();
    EXPECT_TRUE(june9->IsOccupant(p));
    EXPECT_TRUE(june16->IsOccupant(p));
    ASSERT_NE(june9->FindOccupant(p), nullptr);
    EXPECT_TRUE(june9->FindOccupant(p)->PreAssigned);
    // unlocked turns are taken back, locked ones stay
    EXPECT_FALSE(june23->IsOccupant(p));
    EXPECT_TRUE(june30->IsOccupant(p));

    // With the last flag false, the grid cell puts a backquote in front of the role's short name
    // for this preassigned slot; with it true, the name stands alone.
    const QString cell = p->GridRoles(june9->AsDateRec(), QStringLiteral("\n"), false);
    EXPECT_EQ(cell, QStringLiteral("`") + role->ShortName());
    EXPECT_EQ(p->GridRoles(june9->AsDateRec(), QStringLiteral("\n"), true), role->ShortName());
    EXPECT_EQ(p->RolesText(QStringLiteral(";"), 1, true), QStringLiteral("Reader"));
    rm->Enabled = false;
    // A disabled role membership is listed with " (inactive)".
    EXPECT_EQ(p->RolesText(QStringLiteral(";"), 1, true), QStringLiteral("Reader (inactive)"));
}

} // namespace
