/*
 * Tests the slot and its list. Covered are names and durations, placing and removing occupants
 * with their usage and turn bookkeeping, locks and flags, numbering, rendering as text, the stored
 * form and loading, duplicate cleanup, candidate lists, and how a placement prunes candidates from
 * other slots at the same time. The fixture makes a daily 10:00 service, a reader role, Ann and
 * Bob, and a reader slot on June 2 that most tests use. Record builds a role event record, owned
 * by the reader's RoleEvents, with ten slots to count down.
 */
#include <set>

#include "domain/association.h"
#include "domain/role_group.h"
#include "engine/random.h"
#include "engine/time_slot.h"
#include "foundation/debug_log.h"
#include "foundation/tagged_file.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Separator that the expected OccupantsAsText strings put between entries.
constexpr QChar kBreak = QChar(0x0001);

class TimeSlotTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        service = DailyEvent(QStringLiteral("Service"), 10, 1.5);
        reader = Role(QStringLiteral("Reader"));
        ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
        bob = Person(QStringLiteral("Brown"), QStringLiteral("Bob"));
        // The reader's June 2 service slot at 10:00, where most tests place people.
        slot = ReaderSlot(2);
    }

    TTimeSlot* ReaderSlot(int juneDay) {
        // Slots sit at 10:00, so the date is the day plus 10/24 of a day.
        return Slot(reader, Day(2024, 6, juneDay) + 10 / 24.0, service, 0);
    }

    // A build record of the reader role for the event, with candidates for the members.
    TRoleEvent* Record(TDatePattern* event, int numRequired,
                       std::initializer_list<TRoleMember*> members) {
        // The record is moved into the reader's RoleEvents, which keeps it. Starting
        // SlotsRemaining at 10 lets one placement show as a drop to 9.
        auto record = std::make_unique<TRoleEvent>();
        record->Event = event;
        record->NumRequired = numRequired;
        record->SlotCount = 10;
        record->SlotsRemaining = 10;
        for (TRoleMember* rm : members)
            record->AddMember(rm);
        return reader->RoleEvents->Add(std::move(record));
    }

    TDatePattern* service = nullptr;
    TRole* reader = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TTimeSlot* slot = nullptr;
};

TEST_F(TimeSlotTest, NamesAndDuration) {
    // Name joins date and time with the event name. SortName packs the date and time into digits
    // before an underscore and the event.
    EXPECT_EQ(slot->Name(), QStringLiteral("2024-06-02 10:00:00Service"));
    EXPECT_EQ(slot->SortName(), QStringLiteral("202406021000_Service"));
    EXPECT_EQ(slot->SortNameDateOnly(), QStringLiteral("20240602"));
    EXPECT_DOUBLE_EQ(slot->SlotHours(), 1.5) << "the event's duration";
    // A duration set on the slot itself replaces the event's in AsDateRec.
    slot->DurationHours = 2;
    EXPECT_DOUBLE_EQ(slot->AsDateRec().DurationHours, 2);
    EXPECT_EQ(slot->AsDateRec().Event, QStringLiteral("Service"));

    TTimeSlot* bare = Slot(reader, Day(2024, 6, 3), Event(QStringLiteral("Plain")), 0);
    // The name of a slot at midnight has no time part.
    EXPECT_DOUBLE_EQ(bare->SlotHours(), 1.0 / 60) << "no duration anywhere: one minute";
    EXPECT_EQ(bare->Name(), QStringLiteral("2024-06-03Plain"));
}

TEST_F(TimeSlotTest, PlacingKeepsSlotsAndUsageInStep) {
    TRoleMember* rm = reader->AddMember(ann, nullptr);
    // AddOccupant finds Ann's reader membership and links the role and membership into the
    // occupant. It counts the turn in her XTimeslots, her own Usage and the membership's usage
    // target.
    TOccupant* oc = slot->AddOccupant(ann);
    ASSERT_NE(oc, nullptr);
    EXPECT_EQ(oc->RoleMember, rm);
    EXPECT_EQ(oc->MyRole, reader);
    EXPECT_EQ(ann->XTimeslots, std::vector<TTimeSlot*>{slot});
    EXPECT_EQ(ann->Usage->AllCount(), 1);
    EXPECT_EQ(rm->UsageTarget->Usage.AllCount(), 1);
    EXPECT_EQ(slot->AddOccupant(ann), nullptr) << "already placed";

    // A disabled membership makes AddOccupantRM refuse the placement and leaves Bob's turns
    // untouched.
    TRoleMember* off = reader->AddMember(bob, nullptr);
    off->Enabled = false;
    EXPECT_EQ(slot->AddOccupantRM(nullptr, off, QStringLiteral("test"), bob), nullptr);
    EXPECT_TRUE(bob->XTimeslots.empty());

    // Removal undoes each of those counts.
    slot->RemoveOccupant(ann);
    EXPECT_TRUE(slot->Occupants.empty());
    EXPECT_TRUE(ann->XTimeslots.empty());
    EXPECT_EQ(ann->Usage->AllCount(), 0);
    EXPECT_EQ(rm->UsageTarget->Usage.AllCount(), 0);
}

// A person's turns carry their slots' date keys, and the role's slot index its own: moving a
// slot must move both.
TEST_F(TimeSlotTest, TurnsAndIndexFollowASlotsNewDate) {
    TTimeSlot* later = ReaderSlot(5);
    slot->AddOccupant(ann);
    later->AddOccupant(ann);
    // Keys are read at each call, so the expected list follows the slots' current date keys.
    const auto keys = [&] { return std::vector<double>{slot->SlotDateKey(), later->SlotDateKey()}; };
    EXPECT_EQ(ann->XTimeslots.Keys(), keys());
    const double moved = Day(2024, 6, 12) + 10 / 24.0;
    // After the move, Ann's turns carry the new key, and the role's index finds the slot only at
    // its new time.
    slot->SetSlotDate(moved);
    EXPECT_EQ(ann->XTimeslots.Keys(), keys());
    EXPECT_EQ(reader->TimeSlots->FindSlot(moved, QString()), slot);
    EXPECT_EQ(reader->TimeSlots->FindSlot(Day(2024, 6, 2) + 10 / 24.0, QString()), nullptr);
    slot->RemoveOccupant(ann);
    EXPECT_EQ(ann->XTimeslots.Keys(), std::vector<double>{later->SlotDateKey()});
}

TEST_F(TimeSlotTest, BuildRecordCountsThePlacement) {
    TRoleMember* rm = reader->AddMember(ann, nullptr);
    TRoleEvent* record = Record(service, 1, {rm});
    TRoleEventMember* rem = record->Members.Find(rm);
    // One placement counts in the record entry's usage and Ann's usage, and takes one of the
    // record's ten remaining slots.
    slot->AddOccupant(ann);
    EXPECT_EQ(rem->Usage.AllCount(), 1);
    EXPECT_EQ(ann->Usage->AllCount(), 1);
    EXPECT_DOUBLE_EQ(record->SlotsRemaining, 9);
    slot->RemoveOccupant(ann);
    EXPECT_EQ(rem->Usage.AllCount(), 0);
    EXPECT_EQ(ann->Usage->AllCount(), 0);

    record->SlotsRemaining = 0;
    slot->AddOccupant(ann);
    EXPECT_DOUBLE_EQ(record->SlotsRemaining, 0) << "never below 0";

    // All three are emptied by hand; RefreshUsage rebuilds them from the slot's one occupant.
    ann->XTimeslots.clear();
    ann->Usage->Clear();
    rem->Usage.Clear();
    slot->RefreshUsage();
    EXPECT_EQ(ann->XTimeslots, std::vector<TTimeSlot*>{slot});
    EXPECT_EQ(rem->Usage.AllCount(), 1);
    EXPECT_EQ(ann->Usage->AllCount(), 1);
}

TEST_F(TimeSlotTest, LocksStopRemovalUnlessForcedOrEditingByHand) {
    slot->AddOccupant(ann);
    // On a locked date, RemoveOccupant leaves Ann in place unless manual edit mode is on.
    roster.SetLocked(slot->SlotDate(), true);
    slot->RemoveOccupant(ann);
    EXPECT_EQ(slot->Occupants.size(), 1u);
    SetManualEditMode(true);
    slot->RemoveOccupant(ann);
    SetManualEditMode(false);
    EXPECT_TRUE(slot->Occupants.empty());

    roster.SetLocked(slot->SlotDate(), false);
    slot->AddOccupant(ann);
    // A disabled role also blocks removal. Passing true for both extra parameters removes her
    // anyway and clears her turns.
    reader->Enabled = false;
    slot->RemoveOccupant(ann);
    EXPECT_EQ(slot->Occupants.size(), 1u);
    slot->RemoveOccupant(ann, true, true);
    EXPECT_TRUE(slot->Occupants.empty());
    EXPECT_TRUE(ann->XTimeslots.empty());
}

TEST_F(TimeSlotTest, ClearingKeepsLockedAndPreassignedTurns) {
    TPerson* cat = Person(QStringLiteral("Cole"), QStringLiteral("Cat"));
    // Ann's turn is locked and Bob's is preassigned, so an unlocked ClearOccupants removes only
    // Cat and keeps the other two in order.
    slot->AddOccupant(ann)->Locked = true;
    slot->AddOccupant(bob)->PreAssigned = true;
    slot->AddOccupant(cat);
    roster.SetLocked(slot->SlotDate(), true);
    slot->ClearOccupants();
    EXPECT_EQ(slot->Occupants.size(), 3u) << "a locked date keeps everyone";
    roster.SetLocked(slot->SlotDate(), false);
    slot->ClearOccupants();
    ASSERT_EQ(slot->Occupants.size(), 2u);
    EXPECT_EQ(slot->Occupants[0]->Person, ann);
    EXPECT_EQ(slot->Occupants[1]->Person, bob);
    EXPECT_TRUE(cat->XTimeslots.empty());
}

TEST_F(TimeSlotTest, LockAndReminderMarksByPerson) {
    EXPECT_FALSE(slot->GetOccLock(ann));
    slot->SetOccRem(ann, true);
    EXPECT_TRUE(slot->Occupants.empty()) << "a reminder needs an occupant";
    // Unlike SetOccRem, SetOccLock places a person who is not yet an occupant and then locks the
    // turn.
    slot->SetOccLock(ann, true);
    ASSERT_EQ(slot->Occupants.size(), 1u);
    EXPECT_TRUE(slot->GetOccLock(ann));
    EXPECT_EQ(ann->XTimeslots.size(), 1u);
    slot->SetOccRem(ann, true);
    EXPECT_TRUE(slot->GetOccRem(ann));
    // Flags shows L for locked and R for reminded. SetFlags replaces the whole set, so P alone
    // clears the lock and sets PreAssigned.
    EXPECT_EQ(slot->Occupants[0]->Flags(), QStringLiteral("LR"));
    slot->Occupants[0]->SetFlags(QStringLiteral("P"));
    EXPECT_FALSE(slot->GetOccLock(ann));
    EXPECT_TRUE(slot->Occupants[0]->PreAssigned);
}

TEST_F(TimeSlotTest, FollowOnEventTakesThePersonAlong) {
    TDatePattern* lunch = DailyEvent(QStringLiteral("Lunch"), 12, 1);
    TRoleMember* rm = reader->AddMember(ann, nullptr);
    // Ann's membership names Lunch as its NextEvent. Placing her at the service also places her in
    // the lunch slot of the same day, through the same membership, and the lunch record counts
    // that turn.
    rm->NextEvent = lunch;
    Record(service, 1, {rm});
    TRoleEvent* lunchRecord = Record(lunch, 1, {rm});
    TTimeSlot* lunchSlot = Slot(reader, Day(2024, 6, 2) + 0.5, lunch, 0);
    TTimeSlot* laterLunch = Slot(reader, Day(2024, 6, 3) + 0.5, lunch, 0);

    SetExplainMode(true);
    slot->AddOccupant(ann);
    EXPECT_TRUE(lunchSlot->Occupants.empty()) << "no follow-on while explaining";
    SetExplainMode(false);
    slot->RemoveOccupant(ann);

    slot->AddOccupant(ann);
    ASSERT_EQ(lunchSlot->Occupants.size(), 1u);
    EXPECT_EQ(lunchSlot->Occupants[0]->RoleMember, rm);
    EXPECT_TRUE(laterLunch->Occupants.empty());
    EXPECT_EQ(lunchRecord->Members.Find(rm)->Usage.AllCount(), 1);
    EXPECT_EQ(ann->XTimeslots.size(), 2u);

    // A full follow-on slot is left alone.
    TTimeSlot* monday = ReaderSlot(3);
    laterLunch->AddOccupant(bob);
    monday->AddOccupant(ann);
    // OccupantIndex is -1 for someone not in the slot; Bob already fills the June 3 lunch.
    EXPECT_EQ(laterLunch->OccupantIndex(ann), -1);
}

TEST_F(TimeSlotTest, AutoNumberGivesARandomPermutation) {
    TPerson* cat = Person(QStringLiteral("Cole"), QStringLiteral("Cat"));
    TRoleEvent* record = Record(service, 3, {});
    for (TPerson* p : {ann, bob, cat})
        slot->AddOccupant(p);
    // Without AutoNumber on the record, every number is reset to 0, including the 7 set here.
    slot->Occupants[1]->Number = 7;
    slot->AutoNumberOccupants();
    for (const auto& oc : slot->Occupants)
        EXPECT_EQ(oc->Number, 0);

    // With AutoNumber on, each seed gives the numbers 1 to 3 in some order, and thirty seeds must
    // give more than three distinct orders.
    record->AutoNumber = true;
    std::set<std::vector<int>> orders;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SeedEngineRandom(seed);
        slot->AutoNumberOccupants();
        std::vector<int> numbers;
        for (const auto& oc : slot->Occupants)
            numbers.push_back(oc->Number);
        orders.insert(numbers);
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    }
    EXPECT_GT(orders.size(), 3u) << "the order varies";
}

TEST_F(TimeSlotTest, ManualEditRenumbersOnEveryChange) {
    // In manual edit mode, occupants are renumbered after each add or remove, so Bob becomes 1
    // once Ann goes.
    Record(service, 3, {})->AutoNumber = true;
    SetManualEditMode(true);
    slot->AddOccupant(ann);
    EXPECT_EQ(slot->Occupants[0]->Number, 1);
    slot->AddOccupant(bob);
    slot->RemoveOccupant(ann);
    EXPECT_EQ(slot->Occupants[0]->Number, 1);
}

TEST_F(TimeSlotTest, OccupantsText) {
    GlobalSettings().ShowVacantSlots = true;
    reader->DefaultValidEvent->MinRequired = 3;
    reader->DefaultValidEvent->MaxRequired = 3;
    TPerson* kid = Person(QStringLiteral("Smith"), QStringLiteral("Kim"));
    TPerson* smiths = Household(QStringLiteral("Smiths"), {ann, kid});
    // With three places, the household's two members count as two bodies and leave one vacancy.
    // Treated as a unit, the household counts once and two vacancies show.
    slot->AddOccupant(smiths);
    EXPECT_EQ(slot->OccupantsAsText(nfPrefname, true, false, false, nullptr),
              QStringLiteral("Smiths") + kBreak + QStringLiteral("<Vacant>"));
    reader->DefaultValidEvent->TreatGroupAsUnit = true;
    EXPECT_EQ(slot->OccupantsAsText(nfPrefname, true, false, false, nullptr).count(u"<Vacant>"), 2);
    reader->DefaultValidEvent->TreatGroupAsUnit = false;

    // ExpandGroups on the household's own membership, applied by removing and re-placing it, lists
    // Ann and Kim instead of the household name.
    reader->AddMember(smiths, nullptr)->ExpandGroups = true;
    slot->RemoveOccupant(smiths);
    slot->AddOccupant(smiths);
    TOccupant* bobOc = slot->AddOccupant(bob);
    bobOc->Locked = bobOc->Reminded = bobOc->PreAssigned = true;
    bobOc->Activity = roster.Activities->AddItem(0);
    bobOc->Number = 2;
    // A person record with nothing but a comment is shown by its comment text.
    TPerson* note = roster.Personnel->AddItem(0);
    note->SetComment(QStringLiteral("Aaron brings keys"));
    slot->AddOccupant(note);
    EXPECT_EQ(slot->OccupantsAsText(nfPrefname, true, true, false, nullptr),
              QStringLiteral("Ann") + kBreak + QStringLiteral("%\x04\x05`Bob\x03") + "2" + kBreak +
                  QStringLiteral("Kim") + kBreak + QStringLiteral("Aaron brings keys"));
    // With the fourth flag set and Bob passed as the last argument, only Bob's entry is written,
    // ending in the role's abbreviation.
    reader->Abbreviation = QStringLiteral("R");
    EXPECT_EQ(slot->OccupantsAsText(nfPrefname, false, false, true, bob),
              QStringLiteral("Bob\x03R"));
}

TEST_F(TimeSlotTest, RuleViolationsAreMarkedWithTheirReason) {
    GlobalSettings().ShowRuleViolations = true;
    TOccupant* oc = slot->AddOccupant(ann);
    EXPECT_TRUE(oc->Available());
    EXPECT_EQ(slot->OccupantsAsText(nfPrefname, true, false, false, nullptr),
              QStringLiteral("Ann"));
    ann->Enabled = false;
    EXPECT_FALSE(oc->Available());
    EXPECT_TRUE(oc->Reason.contains(QStringLiteral("inactive"))) << oc->Reason.toStdString();
    // Asking Available leaves neither explain mode nor recheck mode switched on. The marked text
    // appears only when the second argument is true.
    EXPECT_FALSE(ExplainMode());
    EXPECT_FALSE(RecheckMode());
    EXPECT_EQ(slot->OccupantsAsText(nfPrefname, true, false, false, nullptr),
              QChar(0x0006) + QStringLiteral("Ann"));
    EXPECT_EQ(slot->OccupantsAsText(nfPrefname, false, false, false, nullptr),
              QStringLiteral("Ann"));
}

TEST_F(TimeSlotTest, RequirementsComeFromTheEventEntry) {
    // The default entry gives a run of 3 and a target equal to MaxRequired, 4.
    reader->DefaultValidEvent->Consecutive = 3;
    reader->DefaultValidEvent->MaxRequired = 4;
    EXPECT_EQ(slot->Consecutive(), 3);
    EXPECT_EQ(slot->TargetRequired(), 4);
    EXPECT_FALSE(slot->TreatGroupAsUnit());

    // A service-specific entry overrides the default for this slot's event in its required counts
    // and group flags.
    TValidRoleEvent entry;
    entry.Event = service;
    entry.Consecutive = 0;
    entry.TreatGroupAsUnit = true;
    entry.EnforceConsecutive = true;
    entry.MinRequired = 2;
    entry.MaxRequired = 2;
    reader->AddValidEvent(&entry);
    EXPECT_EQ(slot->Consecutive(), 3) << "an entry's run below 1 leaves the default's";
    EXPECT_EQ(slot->TargetRequired(), 2);
    EXPECT_EQ(slot->MinTargetRequired(), 2);
    EXPECT_TRUE(slot->TreatGroupAsUnit());
    EXPECT_TRUE(slot->EnforceConsecutive());

    // As a unit, the two-person household counts as one body. Turning the unit flag off on the
    // service entry makes the same occupant count as two, and Ann relates to the slot through the
    // household.
    TPerson* smiths = Household(QStringLiteral("Smiths"), {ann, bob});
    EXPECT_EQ(slot->Bodies(smiths), 1);
    slot->AddOccupant(smiths);
    EXPECT_EQ(slot->ActualOccupants(), 1);
    reader->FindEvent(service)->TreatGroupAsUnit = false;
    EXPECT_EQ(slot->ActualOccupants(), 2);
    EXPECT_TRUE(slot->RelatedEntity(ann));
}

TEST_F(TimeSlotTest, CandidatesCountTheirBodiesUnlessGroupsAreUnits) {
    // The household holds three people and Dan is one, so there are four bodies, or two candidates
    // as units. MorePossibleMembersThan(n) is true for n below that count, for example n = 0 to 3
    // with four.
    TPerson* cat = Person(QStringLiteral("Smith"), QStringLiteral("Cat"));
    TPerson* smiths = Household(QStringLiteral("Smiths"), {ann, bob, cat});
    TPerson* dan = Person(QStringLiteral("Dale"), QStringLiteral("Dan"));
    TRoleEvent* record =
        Record(service, 1, {reader->AddMember(smiths, nullptr), reader->AddMember(dan, nullptr)});
    for (TRoleEventMember* rem : record->Members.Items())
        slot->AddPossibleMember(rem);
    for (bool unit : {false, true}) {
        reader->DefaultValidEvent->TreatGroupAsUnit = unit;
        const int bodies = unit ? 2 : 4;
        EXPECT_EQ(slot->ActualPossibleMembers(), bodies);
        for (int n = 0; n <= 5; ++n)
            EXPECT_EQ(slot->MorePossibleMembersThan(n), bodies > n) << n << (unit ? " unit" : "");
    }
    // Set back so the default entry is as the fixture made it.
    reader->DefaultValidEvent->TreatGroupAsUnit = false;
}

TEST_F(TimeSlotTest, OccupantQueries) {
    TOccupant* annOc = slot->AddOccupant(ann);
    slot->AddOccupant(bob);
    EXPECT_TRUE(slot->IsOccupant(ann));
    // Marks Ann's turn as the one under re-check.
    SetRecheck(slot, annOc);
    EXPECT_FALSE(slot->IsOccupant(ann)) << "the occupant under re-check does not count";
    SetRecheck(nullptr, nullptr);
    EXPECT_EQ(slot->OccupantIndex(bob), 1);
    // The IDs are sorted as strings and each is followed by a space, as SortedOccupantIDs writes
    // them.
    const QStringList ids{QString::number(ann->IDX), QString::number(bob->IDX)};
    QStringList sorted = ids;
    sorted.sort();
    EXPECT_EQ(slot->SortedOccupantIDs(), sorted.join(u' ') + u' ');
    TPerson* team = roster.Personnel->AddItem(0);
    team->PersonType = ptGroup;
    team->SetFamilyName(QStringLiteral("Team"));
    // The team holds only Bob, so one of the two occupants is in the group.
    team->AddMember(bob);
    EXPECT_EQ(slot->OccupantsInGroup(team), 1);
}

TEST_F(TimeSlotTest, StoredFormWritesOccupiedOrDisabledSlotsOnly) {
    TActivity* usher = roster.Activities->AddItem(0);
    TOccupant* oc = slot->AddOccupant(ann);
    oc->Locked = true;
    oc->Activity = usher;
    oc->Number = 2;
    slot->AddOccupant(bob)->PreAssigned = true;
    // Day 3 gets an empty slot, which is not written. The disabled day 4 slot is written, with its
    // own duration.
    ReaderSlot(3);
    TTimeSlot* disabled = ReaderSlot(4);
    disabled->Enabled = false;
    disabled->DurationHours = 2.5;

    const QStringList lines = SaveLines(*reader->TimeSlots);
    EXPECT_EQ(lines.filter(QStringLiteral("<TimeSlot ")).size(), 2);
    // The occupant fields, as written here, are: person ID, locked, reminded, activity ID or -1,
    // preassigned, number.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("\t\t<Occupant>%1;T;F;%2;F;2</Occupant>").arg(ann->IDX).arg(usher->IDX)));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("\t\t<Occupant>%1;F;F;-1;T;0</Occupant>").arg(bob->IDX)));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t\t<DurationHours>2.5</DurationHours>")));

    TRole* copy = Role(QStringLiteral("Copy"));
    // Loading into another role's list and saving again gives the same lines. The loaded occupant
    // adds a second turn for Ann.
    LoadLines(*copy->TimeSlots, lines);
    EXPECT_EQ(SaveLines(*copy->TimeSlots), lines);
    TTimeSlot* loaded = copy->TimeSlots->GetSlot(slot->AsDateRec());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FindOccupant(ann)->Activity, usher);
    EXPECT_EQ(ann->XTimeslots.size(), 2u);

    // ProfilePerson is static. While set, it limits the occupant lines to that person, with the
    // preassigned field written as F. It is cleared right after so that later saves write every
    // occupant.
    TTimeSlot::ProfilePerson = bob;
    const QStringList profile = SaveLines(*reader->TimeSlots);
    TTimeSlot::ProfilePerson = nullptr;
    EXPECT_TRUE(
        profile.contains(QStringLiteral("\t\t<Occupant>%1;F;F;-1;F;0</Occupant>").arg(bob->IDX)));
    EXPECT_EQ(profile.filter(QStringLiteral("<Occupant>")).size(), 1);
}

TEST_F(TimeSlotTest, LoadingOccupantLinesAndOldTimes) {
    // The first occupant line has only three fields, the second names ID 999, and the third
    // carries an activity ID of 77.
    const QStringList lines{
        QStringLiteral("<TimeSlots>"),
        QStringLiteral("<TimeSlot ID=\"5\">"),
        QStringLiteral("<Event>%1</Event>").arg(service->IDX),
        QStringLiteral("<Date>2024-06-09 10:00:01</Date>"),
        QStringLiteral("<Occupant>%1;T;F</Occupant>").arg(ann->IDX),
        QStringLiteral("<Occupant>999;F;F;-1;F;0</Occupant>"),
        QStringLiteral("<Occupant>%1;F;T;77;T;3</Occupant>").arg(bob->IDX),
        QStringLiteral("</TimeSlot>"),
        QStringLiteral("</TimeSlots>"),
    };
    LoadLines(*reader->TimeSlots, lines);
    TTimeSlot* loaded = reader->TimeSlots->FindSlot(At(2024, 6, 9, 10), QString());
    ASSERT_NE(loaded, nullptr);
    EXPECT_NEAR(loaded->SlotDate(), At(2024, 6, 9, 10), 1e-9) << "a stored 01 second is dropped";
    // The line naming 999 gives no occupant, so two of the three lines load. The short line keeps
    // its lock and gets no activity.
    ASSERT_EQ(loaded->Occupants.size(), 2u);
    EXPECT_EQ(loaded->Occupants[0]->Flags(), QStringLiteral("L"));
    EXPECT_EQ(loaded->Occupants[0]->Activity, nullptr);
    EXPECT_EQ(loaded->Occupants[1]->Flags(), QStringLiteral("RP"));
    EXPECT_EQ(loaded->Occupants[1]->Number, 3);
    EXPECT_EQ(loaded->Occupants[1]->Activity, nullptr) << "unknown activity";
    EXPECT_EQ(bob->XTimeslots.size(), 1u);
}

TEST_F(TimeSlotTest, DuplicateSlotsAfterLoading) {
    // Builds one slot for the service at June 9 10:00 with the given ID and an optional occupant;
    // two such slots are duplicates of each other.
    auto slotLines = [this](int id, TPerson* occupant) {
        QStringList lines{QStringLiteral("<TimeSlot ID=\"%1\">").arg(id),
                          QStringLiteral("<Event>%1</Event>").arg(service->IDX),
                          QStringLiteral("<Date>2024-06-09 10:00:00</Date>")};
        if (occupant)
            lines << QStringLiteral("<Occupant>%1;F;F</Occupant>").arg(occupant->IDX);
        return lines << QStringLiteral("</TimeSlot>");
    };
    struct TCase {
        TPerson* first;
        TPerson* second;
        int survivorID;
    };
    // An occupied slot survives over an empty duplicate, whichever is loaded first. Between two
    // empty ones, the first loaded, 11, stays.
    const TCase cases[] = {{ann, nullptr, 11}, {nullptr, bob, 12}, {nullptr, nullptr, 11}};
    for (const TCase& c : cases) {
        TRole* role = Role(QStringLiteral("R"));
        LoadLines(*role->TimeSlots, QStringList{QStringLiteral("<TimeSlots>")} +
                                        slotLines(11, c.first) + slotLines(12, c.second) +
                                        QStringList{QStringLiteral("</TimeSlots>")});
        role->TimeSlots->Garbage().Clear();
        ASSERT_EQ(role->TimeSlots->Count(), 1);
        EXPECT_EQ(role->TimeSlots->At(0)->IDX, c.survivorID);
    }

    // Neither slot has an event tag. The June 9 one is given the service, as GetMyEvent shows
    // below.
    TRole* role = Role(QStringLiteral("Orphans"));
    LoadLines(*role->TimeSlots,
              {QStringLiteral("<TimeSlots>"), QStringLiteral("<TimeSlot ID=\"1\">"),
               QStringLiteral("<Date>2024-07-09 10:00:00</Date>"), QStringLiteral("</TimeSlot>"),
               QStringLiteral("<TimeSlot ID=\"2\">"),
               QStringLiteral("<Date>2024-06-09 10:00:00</Date>"), QStringLiteral("</TimeSlot>"),
               QStringLiteral("</TimeSlots>")});
    role->TimeSlots->Garbage().Clear();
    ASSERT_EQ(role->TimeSlots->Count(), 1) << "a slot with no event at its time goes";
    EXPECT_EQ(role->TimeSlots->At(0)->GetMyEvent(), service);
}

TEST_F(TimeSlotTest, DestroyingASlotGivesBackEvenOldUsage) {
    // A look-back of 7 days lets the May 28 slot be placed and counted. With the look-back back at
    // 0, deleting the slot still gives back Ann's usage and turn.
    roster.BuildOptions.LookBackDays = 7;
    TTimeSlot* old = Slot(reader, Day(2024, 5, 28) + 10 / 24.0, service, 0);
    old->AddOccupant(ann);
    EXPECT_EQ(ann->Usage->AllCount(), 1);
    roster.BuildOptions.LookBackDays = 0;
    reader->TimeSlots->Delete(old->Index());
    EXPECT_EQ(ann->Usage->AllCount(), 0);
    EXPECT_TRUE(ann->XTimeslots.empty());
}

TEST_F(TimeSlotTest, UnscheduledRoleListsWhoCouldServeButDoesNot) {
    reader->AddMember(ann, nullptr);
    reader->AddMember(bob, nullptr);
    slot->AddOccupant(ann);
    // ShowUnscheduled(true) returns a role whose slot at a given time lists the reader members not
    // serving then: Bob, but not Ann.
    TRole* unscheduled = roster.Roles->ShowUnscheduled(true);
    TTimeSlot* free = Slot(unscheduled, slot->SlotDate(), service, 0);
    EXPECT_EQ(free->OccupantCount(), 1);
    EXPECT_EQ(free->Occupants[0]->Person, bob);
    EXPECT_EQ(bob->XTimeslots.size(), 0u) << "listing is not scheduling";
    // Only the list's opening and closing lines are saved.
    EXPECT_EQ(SaveLines(*unscheduled->TimeSlots).size(), 2) << "never written";
}

TEST_F(TimeSlotTest, PossibleMembersFollowPlacements) {
    TRole* usher = Role(QStringLiteral("Usher"));
    TRoleMember* readAnn = reader->AddMember(ann, nullptr);
    TRoleMember* ushAnn = usher->AddMember(ann, nullptr);
    TRoleMember* ushBob = usher->AddMember(bob, nullptr);
    // These records are local and not registered with any role; the candidate lists are driven by
    // hand.
    TRoleEvent readRecord;
    TRoleEvent ushRecord;
    TRoleEventMember* remAnn = readRecord.AddMember(readAnn);
    TRoleEventMember* remUshAnn = ushRecord.AddMember(ushAnn);
    TRoleEventMember* remUshBob = ushRecord.AddMember(ushBob);
    TTimeSlot* ushSlot = Slot(usher, slot->SlotDate(), service, 0);
    TTimeSlot* ushLater = Slot(usher, Day(2024, 6, 3) + 10 / 24.0, service, 0);
    // Adding Ann twice keeps one entry and counts her remaining events once.
    slot->AddPossibleMember(remAnn);
    slot->AddPossibleMember(remAnn);
    EXPECT_EQ(slot->PossibleMembers.Count(), 1);
    EXPECT_EQ(remAnn->RemainingEventsCount, 1);
    for (TTimeSlot* s : {ushSlot, ushLater}) {
        s->AddPossibleMember(remUshAnn);
        s->AddPossibleMember(remUshBob);
    }
    EXPECT_TRUE(ushSlot->IsPossibleMember(ann));
    EXPECT_TRUE(ushSlot->IsPossibleMember(ushBob));

    // Roles without patterns overlap, so by default they never share a person.
    slot->AddOccupant(ann);
    // Placing Ann and updating takes her out of the reader slot and the usher slot at the same
    // time, but not out of the usher slot a day later. Her usher count falls from 2 to 1.
    slot->UpdatePossibleMemberArrays(QStringLiteral("Test"), ann);
    EXPECT_FALSE(slot->IsPossibleMember(remAnn));
    EXPECT_FALSE(ushSlot->IsPossibleMember(remUshAnn));
    EXPECT_TRUE(ushSlot->IsPossibleMember(remUshBob));
    EXPECT_TRUE(ushLater->IsPossibleMember(remUshAnn)) << "another day";
    EXPECT_EQ(remUshAnn->RemainingEventsCount, 1);

    // Re-adding brings her count back to 2. Once a role constraint links reader and usher, the
    // update leaves her in.
    ushSlot->AddPossibleMember(remUshAnn);
    roster.Roles->CompatibleRoles->AddItem(0)->SetRoles(reader, usher);
    slot->UpdatePossibleMemberArrays(QStringLiteral("Test"), ann);
    EXPECT_TRUE(ushSlot->IsPossibleMember(remUshAnn)) << "a constraint makes them compatible";

    // Removing twice lowers her count from 2 to 1 only once; the second call finds no entry.
    ushSlot->RemovePossibleMember(remUshAnn, QStringLiteral("Test"));
    ushSlot->RemovePossibleMember(remUshAnn, QStringLiteral("Test"));
    EXPECT_EQ(remUshAnn->RemainingEventsCount, 1);
    remUshBob->RemainingEventsCount = 0;
    // Removal by person works as well; Bob's count was already 0.
    ushSlot->RemovePossibleMember(bob, QStringLiteral("Test"));
    EXPECT_EQ(remUshBob->RemainingEventsCount, 0) << "never below 0";
    EXPECT_EQ(ushSlot->PossibleMembers.Count(), 0);
}

// A placement takes out of the slots at that time the candidates the person can never serve
// with: only a csNever association (or a household holding such a person) does that, outside a
// build and during one.
TEST_F(TimeSlotTest, PlacementRemovesThoseThePersonCanNeverServeWith) {
    TRole* usher = Role(QStringLiteral("Usher"));
    TPerson* cat = Person(QStringLiteral("Cole"), QStringLiteral("Cat"));
    TPerson* dan = Person(QStringLiteral("Dunn"), QStringLiteral("Dan"));
    TPerson* home = Household(QStringLiteral("Brown"), {bob});
    // Adds a person-to-person constraint and clears the related-person lists, as the selection
    // tests do.
    const auto associate = [this](TPerson* a, TPerson* b, TConstraintStrength strength) {
        TAssociation* x = roster.Personnel->Constraints->AddItem(0);
        x->Person = a;
        x->Person2 = b;
        x->CompatibleStrength = strength;
        roster.Personnel->ClearRelatedPersons();
    };
    associate(ann, bob, csNever);
    associate(ann, cat, csMildAnti);
    associate(dan, cat, csStrongAnti);
    auto record = std::make_unique<TRoleEvent>();
    record->Event = service;
    std::vector<TRoleEventMember*> candidates;
    for (TPerson* p : {bob, cat, dan, home})
        candidates.push_back(record->AddMember(usher->AddMember(p, nullptr)));
    usher->RoleEvents->Add(std::move(record));
    TTimeSlot* ushSlot = Slot(usher, slot->SlotDate(), service, 0);
    // The role constraint makes reader and usher compatible, so only person associations decide
    // who leaves the usher slot.
    roster.Roles->CompatibleRoles->AddItem(0)->SetRoles(reader, usher);

    const auto kept = [&] {
        std::vector<TPerson*> people;
        for (TRoleEventMember* rem : ushSlot->PossibleMembers.Items())
            people.push_back(rem->Person());
        std::sort(people.begin(), people.end());
        return people;
    };
    const auto sorted = [](std::vector<TPerson*> people) {
        std::sort(people.begin(), people.end());
        return people;
    };
    for (const bool building : {false, true}) {
        if (building) {
            reader->TimeSlots->FreezeSpans();
            usher->TimeSlots->FreezeSpans();
        }
        // Each round refills the usher slot with all four candidates before one person is placed.
        for (TPerson* placed : {dan, ann}) {
            while (ushSlot->PossibleMembers.Count() > 0)
                ushSlot->RemovePossibleMember(0, QStringLiteral("Test"));
            for (TRoleEventMember* rem : candidates)
                ushSlot->AddPossibleMember(rem);
            slot->UpdatePossibleMemberArrays(QStringLiteral("Test"), placed);
            // Placing Ann removes Bob and the household holding him, through the csNever link.
            // Cat, only mildly against Ann, stays. Placing Dan removes nobody, although he is
            // strongly against Cat.
            const std::vector<TPerson*> expected =
                placed == ann ? sorted({cat, dan}) : sorted({bob, cat, dan, home});
            EXPECT_EQ(kept(), expected) << "building " << building << ", placing "
                                        << placed->Name().toStdString();
        }
    }
}

TEST_F(TimeSlotTest, EffectiveRateTakesTheHighestOfEachPart) {
    GlobalSettings().DefaultHourlyRate = 10;
    TRoleMember* rm = reader->AddMember(ann, nullptr);
    TOccupant* oc = slot->AddOccupant(ann);
    reader->Cost.BaseRate = 15;
    slot->Cost.Penalty.Increment = 2;
    ann->Cost.Penalty.Factor = 1.5;
    rm->Cost.Penalty.Factor = 1.2;
    // The base rates are the default 10 and the role's 15, which gives 15. The slot adds its
    // increment of 2, and the higher factor, Ann's 1.5 against her membership's 1.2, multiplies:
    // (15 + 2) * 1.5 = 25.5. The team's 20 then raises the base: (20 + 2) * 1.5 = 33.
    EXPECT_DOUBLE_EQ(oc->EffectiveRate(slot), (15 + 2) * 1.5);
    TPerson* team = roster.Personnel->AddItem(0);
    team->PersonType = ptGroup;
    team->SetFamilyName(QStringLiteral("Team"));
    team->AddMember(ann);
    team->Cost.BaseRate = 20;
    EXPECT_DOUBLE_EQ(oc->EffectiveRate(slot), (20 + 2) * 1.5);
}

TEST_F(TimeSlotTest, ListLookupsAndEnumeration) {
    // With a look-back of 7 days, the May 20 slot lies before the planning horizon, and the 15:00
    // slot on June 5 is off the service's time.
    roster.BuildOptions.LookBackDays = 7;
    TTimeSlot* old = Slot(reader, Day(2024, 5, 20) + 10 / 24.0, service, 0);
    TTimeSlot* offDate = Slot(reader, At(2024, 6, 5, 15), service, 0);
    TTimeSlotList& list = *reader->TimeSlots;
    // FindSlot allows a difference of 1e-7 of a day and treats an empty name as any event, but
    // rejects another event's name.
    EXPECT_EQ(list.FindSlot(slot->SlotDate() + 1e-7, QStringLiteral("Service")), slot);
    EXPECT_EQ(list.FindSlot(slot->SlotDate(), QString()), slot);
    EXPECT_EQ(list.FindSlot(slot->SlotDate(), QStringLiteral("Other")), nullptr);

    std::vector<TTimeSlot*> seen;
    int h = -1;
    TTimeSlot* s = nullptr;
    list.EnumReset(h, enALL);
    while (list.Enumerate(h, s))
        seen.push_back(s);
    EXPECT_EQ(seen, (std::vector<TTimeSlot*>{slot, offDate})) << "only the planning horizon";
    seen.clear();
    list.EnumReset(h, enALL);
    while (list.EnumerateAvailable(h, s))
        seen.push_back(s);
    EXPECT_EQ(seen, std::vector<TTimeSlot*>{slot}) << "only the roster's dates";

    // AddTimeslot for an existing date and event returns that slot and takes the new duration. An
    // unknown event at date 0 gives nullptr.
    TDateRec rec = slot->AsDateRec();
    rec.DurationHours = 3;
    EXPECT_EQ(list.AddTimeslot(rec), slot);
    EXPECT_DOUBLE_EQ(slot->DurationHours, 3);
    rec.Date = 0;
    rec.Event = QStringLiteral("Nothing");
    EXPECT_EQ(list.AddTimeslot(rec), nullptr);

    // ClearCells(June 1, true) drops the May 20 slot, and ClearCells(June 3, false) drops the June
    // 5 one, leaving only June 2.
    list.ClearCells(Day(2024, 6, 1), true);
    EXPECT_EQ(list.IndexOf(old), -1);
    list.ClearCells(Day(2024, 6, 3), false);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0), slot);
}

TEST_F(TimeSlotTest, SlotSearchesFollowMovesRemovalsAndCopies) {
    TDatePattern* vigil = DailyEvent(QStringLiteral("Vigil"), 10, 1);
    // A Vigil slot at the same time as the service. With an empty name, FindSlot returns whichever
    // slot comes first in the list, so moving Vigil to the front changes the answer.
    TTimeSlot* vigilSlot = Slot(reader, slot->SlotDate(), vigil, 0);
    TTimeSlotList& list = *reader->TimeSlots;
    EXPECT_EQ(list.FindSlot(slot->SlotDate(), QStringLiteral("Vigil")), vigilSlot);
    EXPECT_EQ(list.FindSlot(slot->SlotDate(), QString()), list.At(0)) << "the first in the list";
    list.MoveItem(list.IndexOf(vigilSlot), 0);
    EXPECT_EQ(list.FindSlot(slot->SlotDate(), QString()), vigilSlot);

    const double moved = Day(2024, 6, 9) + 10 / 24.0;
    // After SetSlotDate, only the new time finds the slot.
    slot->SetSlotDate(moved);
    EXPECT_EQ(list.FindSlot(moved, QStringLiteral("Service")), slot);
    EXPECT_EQ(list.FindSlot(Day(2024, 6, 2) + 10 / 24.0, QStringLiteral("Service")), nullptr);

    TRole* usher = Role(QStringLiteral("Usher"));
    TTimeSlot* ushSlot = Slot(usher, moved, service, 0);
    // SlotBySlot finds the slot in another role's list at the same date and event, in both
    // directions.
    EXPECT_EQ(usher->TimeSlots->SlotBySlot(slot), ushSlot);
    EXPECT_EQ(list.SlotBySlot(ushSlot), slot);

    // AssignFrom builds new slot objects, so deleting the original leaves the copy, which still
    // maps to the usher slot.
    TTimeSlotList copy;
    copy.AssignFrom(&list);
    TTimeSlot* copied = copy.FindSlot(moved, QStringLiteral("Service"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, slot);
    list.Delete(list.IndexOf(slot));
    EXPECT_EQ(list.FindSlot(moved, QStringLiteral("Service")), nullptr);
    EXPECT_EQ(usher->TimeSlots->SlotBySlot(copied), ushSlot);
}

// A build looks only at the slots near a placement; a slot that starts the day before and runs
// into the placement must still lose the person, and a change of dates ends the shortcut.
TEST_F(TimeSlotTest, PlacementReachesLongOverlappingSlotsDuringABuild) {
    // Ann's first role has no slot near the placement; the usher's is the one she loses.
    Role(QStringLiteral("Choir"))->AddMember(ann, nullptr);
    TRole* usher = Role(QStringLiteral("Usher"));
    TRoleMember* ushAnn = usher->AddMember(ann, nullptr);
    TDatePattern* watch = DailyEvent(QStringLiteral("Watch"), 8, 30);
    auto record = std::make_unique<TRoleEvent>();
    record->Event = watch;
    TRoleEventMember* remAnn = record->AddMember(ushAnn);
    usher->RoleEvents->Add(std::move(record));
    // The long Watch slot starts June 1 at 8:00 and is expected to lose Ann. The short one, moved
    // to 9:00 the same day, and the June 3 one are expected to keep her.
    TTimeSlot* longOne = Slot(usher, Day(2024, 6, 1) + 8 / 24.0, watch, 30);
    TTimeSlot* shortOne = Slot(usher, Day(2024, 6, 1) + 8 / 24.0 + 1e-3, watch, 2);
    shortOne->SetSlotDate(Day(2024, 6, 1) + 9 / 24.0);
    TTimeSlot* later = Slot(usher, Day(2024, 6, 3) + 8 / 24.0, watch, 30);

    // The same outcome is expected with frozen spans. The slots that keep Ann are emptied after
    // each round so the next round starts alike.
    for (bool frozen : {false, true}) {
        for (TTimeSlot* s : {longOne, shortOne, later})
            s->AddPossibleMember(remAnn);
        if (frozen) {
            reader->TimeSlots->FreezeSpans();
            usher->TimeSlots->FreezeSpans();
        }
        slot->UpdatePossibleMemberArrays(QStringLiteral("Test"), ann);
        EXPECT_FALSE(longOne->IsPossibleMember(remAnn)) << frozen;
        EXPECT_TRUE(shortOne->IsPossibleMember(remAnn)) << frozen;
        EXPECT_TRUE(later->IsPossibleMember(remAnn)) << frozen;
        shortOne->RemovePossibleMember(remAnn, QStringLiteral("Test"));
        later->RemovePossibleMember(remAnn, QStringLiteral("Test"));
    }
    EXPECT_TRUE(usher->TimeSlots->SpansFrozen());
    // Moving a usher slot's date unfreezes the usher list but not the reader list. Adding a reader
    // slot then unfreezes that one.
    later->SetSlotDate(Day(2024, 6, 4) + 8 / 24.0);
    EXPECT_FALSE(usher->TimeSlots->SpansFrozen());
    EXPECT_TRUE(reader->TimeSlots->SpansFrozen());
    Slot(reader, Day(2024, 6, 5) + 10 / 24.0, service, 0);
    EXPECT_FALSE(reader->TimeSlots->SpansFrozen());
}

TEST_F(TimeSlotTest, PlacementTellsALogWhyCandidatesWent) {
    // The usher's DebugFlag marks it for logging. A reason is logged only while the global flags
    // include dfDebug, so the two rounds give one line.
    TRole* usher = Role(QStringLiteral("Usher"));
    usher->DebugFlag = true;
    auto record = std::make_unique<TRoleEvent>();
    record->Event = service;
    TRoleEventMember* remAnn = record->AddMember(usher->AddMember(ann, nullptr));
    usher->RoleEvents->Add(std::move(record));
    TTimeSlot* ushSlot = Slot(usher, slot->SlotDate(), service, 0);
    const int oldFlags = DebugFlags();
    TScriptedInteraction ui;
    for (const int flags : {0, int(dfDebug)}) {
        SetDebugFlags(flags);
        ushSlot->AddPossibleMember(remAnn);
        slot->UpdatePossibleMemberArrays(QStringLiteral("Test"), ann);
        EXPECT_FALSE(ushSlot->IsPossibleMember(remAnn));
    }
    // Global flags are set back for later tests.
    SetDebugFlags(oldFlags);
    ASSERT_EQ(ui.logWindow.size(), 1) << "nothing is written without a log";
    EXPECT_TRUE(ui.logWindow[0].endsWith(
        QStringLiteral(" Remove Smith, Ann from incompatible Roles. Test.UpdatePossibleMemberArrays1")))
        << ui.logWindow[0].toStdString();
}

TEST_F(TimeSlotTest, CopiesCarryOccupantsButNoUsage) {
    // The copy's occupant points at the copy and keeps WasLocked. Ann's usage and turns still
    // count only the original placement, and clearing the copy leaves them as they were.
    slot->AddOccupant(ann)->WasLocked = true;
    slot->DurationHours = 2;
    TTimeSlotList backup(reader);
    backup.AssignFrom(reader->TimeSlots.get());
    ASSERT_EQ(backup.Count(), 1);
    TTimeSlot* copy = backup.At(0);
    EXPECT_TRUE(copy->SameEventAs(slot));
    EXPECT_DOUBLE_EQ(copy->DurationHours, 2);
    ASSERT_EQ(copy->Occupants.size(), 1u);
    EXPECT_EQ(copy->Occupants[0]->MyTimeSlot, copy);
    EXPECT_TRUE(copy->Occupants[0]->WasLocked);
    EXPECT_EQ(ann->XTimeslots.size(), 1u);
    EXPECT_EQ(ann->Usage->AllCount(), 1);
    backup.Clear();
    EXPECT_EQ(ann->Usage->AllCount(), 1) << "dropping the copy leaves the schedule's usage";
    EXPECT_EQ(ann->XTimeslots.size(), 1u);
}

TEST_F(TimeSlotTest, ARoleGoesWithItsBackupCopies) {
    // With a backup list held in SaveTimeslots, deleting the role removes Ann's usage, turns and
    // membership entirely.
    reader->AddMember(ann, nullptr);
    slot->AddOccupant(ann);
    auto backup = std::make_unique<TTimeSlotList>(reader);
    backup->AssignFrom(reader->TimeSlots.get());
    reader->SaveTimeslots().push_back(std::move(backup));
    roster.Roles->Delete(reader->Index());
    EXPECT_EQ(ann->Usage->AllCount(), 0);
    EXPECT_TRUE(ann->XTimeslots.empty());
    EXPECT_TRUE(ann->RoleMembership.empty());
}

} // namespace
