/*
 * Tests when a role member may fill a time slot, and what AvailableRM reports when it may not. The
 * cases cover start dates, bound events, enforced breaks, absences, incompatible roles, primary
 * roles, event restrictions and personal associations. Each check runs inside a TExplain so that
 * ReasonNotAvailable holds the expected text. Later tests cover saving and loading members,
 * placing preassigned turns, targets from usage targets, evenness of turns and usage excess. The
 * fixture adds a Sunday 10:00 Morning event and John Smith; RoleFor makes a role valid for the
 * given events and builds its slots.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "domain/association.h"
#include "engine/usage.h"
#include "foundation/utils.h"
#include "tests/domain/test_role_fixture.h"
#include "tests/support/qt_print.h"

namespace {

// Explain mode for the length of one test.
class TExplain {
public:
    // Explain mode is switched on in the constructor and off in the destructor, so an ASSERT that
    // returns early still switches it off.
    TExplain() { SetExplainMode(true); }
    ~TExplain() { SetExplainMode(false); }
};

class RoleMemberTest : public RoleFixture {
protected:
    void SetUp() override {
        RoleFixture::SetUp();
        morning = Event(QStringLiteral("Morning"), QStringLiteral("Sun"), kTen);
        john = Person(QStringLiteral("Smith"), QStringLiteral("John"));
    }

    // A role for the given events with its slots made.
    TRole* RoleFor(const QString& name, std::initializer_list<TDatePattern*> events) {
        TRole* role = Role(name);
        for (TDatePattern* event : events) {
            TValidRoleEvent entry;
            entry.Event = event;
            role->AddValidEvent(&entry);
        }
        // Slots are built once, after every event has been added, so each event of the role gets
        // its slots.
        role->CheckTimeslots();
        return role;
    }

    TDatePattern* Absence(double day) {
        TDatePattern* absence = roster.Absences->AddItem(0);
        TDateSpec* rule = absence->DateSpecs.AddItem(0);
        // An ad hoc rule of 24 hours from the start of the given day covers that whole day.
        rule->Interval = riAdhoc;
        rule->StartingAt = day;
        rule->DurationHours = 24;
        return absence;
    }

    TDatePattern* morning = nullptr;
    TPerson* john = nullptr;
};

TEST_F(RoleMemberTest, NotAvailableBeforeItsStartDate) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TRoleMember* rm = reader->AddMember(john, nullptr);
    // With a start on 10 June, John is refused on Sunday 9 June but accepted on 16 June, where the
    // reason is left empty.
    rm->StartDate = Day(2024, 6, 10);
    TExplain explain;
    EXPECT_FALSE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable,
              "John Smith not available: Not started in role \"Reader\". Startdate=" +
                  DateDisplay(Day(2024, 6, 10)));
    EXPECT_TRUE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 16, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable, "");
}

TEST_F(RoleMemberTest, MemberBoundToAnEventServesOnlyThatEvent) {
    TDatePattern* evening = Event(QStringLiteral("Evening"), QStringLiteral("Sun"), 19.0 / 24);
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning, evening});
    // John serves only Evening, so Reader's 10:00 Morning slot refuses him with an event mismatch.
    TRoleMember* rm = reader->AddMember(john, evening);
    TExplain explain;
    EXPECT_FALSE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable,
              "John Smith not available: Role-member Event doesn't match Timeslot Event");
    EXPECT_TRUE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 9, 19))));
    EXPECT_FALSE(rm->AvailableForEventRM(morning));
    EXPECT_TRUE(rm->AvailableForEventRM(evening));
}

TEST_F(RoleMemberTest, RoleEnforcedBreakKeepsTurnsApart) {
    TDatePattern* sunday = Event(QStringLiteral("Sunday"), QStringLiteral("Sun"), 11.0 / 24);
    TDatePattern* tuesEleven = Event(QStringLiteral("Tue11"), QStringLiteral("Tue"), 11.0 / 24);
    TDatePattern* tuesNoon = Event(QStringLiteral("Tue12"), QStringLiteral("Tue"), 12.0 / 24);
    TRole* reader = RoleFor(QStringLiteral("Reader"), {sunday, tuesEleven, tuesNoon});
    TRoleMember* rm = reader->AddMember(john, nullptr);
    // After his turn on Sunday 2 June at 11:00, the 48-hour break reaches Tuesday 4 June at 11:00,
    // exactly 48 hours later, which is refused. The 12:00 slot, 49 hours later, is allowed.
    rm->EnforcedBreakHrs = 48;
    ASSERT_NE(SlotAt(reader, At(2024, 6, 2, 11))->AddOccupant(john), nullptr);

    TExplain explain;
    EXPECT_FALSE(rm->AvailableRM(reader->TimeSlots->FindSlot(At(2024, 6, 4, 11), "Tue11")));
    // The reason uses the locale's decimal separator, so 48 prints as 48, the separator, then 0.
    EXPECT_EQ(rm->ReasonNotAvailable, "John Smith not available: Smith, John in ROLE enforced "
                                      "break 48" +
                                          QString(DecimalSeparator()) + "0 hrs");
    EXPECT_TRUE(rm->AvailableRM(reader->TimeSlots->FindSlot(At(2024, 6, 4, 12), "Tue12")));
    // Recheck mode is global, so it is switched off again before the test ends.
    SetRecheckMode(true);
    EXPECT_TRUE(rm->AvailableRM(reader->TimeSlots->FindSlot(At(2024, 6, 4, 11), "Tue11")))
        << "a re-check skips the role break";
    SetRecheckMode(false);
}

TEST_F(RoleMemberTest, EventEnforcedBreakReachesOtherEvents) {
    TDatePattern* early = Event(QStringLiteral("Early"), QStringLiteral("Sun"), kNine);
    // Early's 2-hour break applies across roles: John's 09:00 Usher turn on 9 June keeps him from
    // Reader's 11:30 slot that day, while 16 June has no Usher turn and is free.
    early->ZEnforcedBreakHrs = 2;
    TDatePattern* late = Event(QStringLiteral("Late"), QStringLiteral("Sun"), 11.5 / 24);
    TRole* usher = RoleFor(QStringLiteral("Usher"), {early});
    TRole* reader = RoleFor(QStringLiteral("Reader"), {late});
    usher->AddMember(john, nullptr);
    TRoleMember* rm = reader->AddMember(john, nullptr);
    ASSERT_NE(SlotAt(usher, At(2024, 6, 9, 9))->AddOccupant(john), nullptr);

    TExplain explain;
    EXPECT_FALSE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 9, 11, 30))));
    EXPECT_EQ(rm->ReasonNotAvailable,
              "John Smith not available: already scheduled to Event Early on " +
                  DateDisplay(At(2024, 6, 9, 9)));
    EXPECT_TRUE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 16, 11, 30))));
}

TEST_F(RoleMemberTest, MemberAbsenceAppliesToItsRoleOnly) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TRole* driver = RoleFor(QStringLiteral("Driver"), {morning});
    TRoleMember* asReader = reader->AddMember(john, nullptr);
    // The absence belongs to the Reader member only, so 9 June blocks John as a reader but not as
    // a driver, and 16 June lies outside the one-day absence.
    asReader->Absence = Absence(Day(2024, 6, 9));
    TRoleMember* asDriver = driver->AddMember(john, nullptr);

    TExplain explain;
    EXPECT_FALSE(asReader->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
    EXPECT_EQ(asReader->ReasonNotAvailable,
              "John Smith not available: Smith, John as Reader is absent on " +
                  DateDisplay(At(2024, 6, 9, 10)));
    EXPECT_TRUE(asDriver->AvailableRM(SlotAt(driver, At(2024, 6, 9, 10))));
    EXPECT_TRUE(asReader->AvailableRM(SlotAt(reader, At(2024, 6, 16, 10))));
}

TEST_F(RoleMemberTest, IncompatibleRoleOnTheSameOccasion) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TRole* driver = RoleFor(QStringLiteral("Driver"), {morning});
    TRoleMember* rm = reader->AddMember(john, nullptr);
    driver->AddMember(john, nullptr);
    ASSERT_NE(SlotAt(driver, At(2024, 6, 9, 10))->AddOccupant(john), nullptr);

    TExplain explain;
    EXPECT_FALSE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable, "John Smith not available: already on role \"Driver\"");

    // A mild compatibility between Reader and Driver lets John hold both at the same time.
    TRoleConstraint* together = roster.Roles->CompatibleRoles->AddItem(0);
    together->SetRoles(reader, driver);
    together->CompatibleStrength = csMild;
    EXPECT_TRUE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
}

// During a build the roles that can never serve with the member's are found from the turns of
// the people related to the member; the answer must be the one the walk over every role gives.
TEST_F(RoleMemberTest, IncompatibleRolesAnswerAlikeDuringABuild) {
    TDatePattern* bells = Event(QStringLiteral("Bells"), QStringLiteral("Sun"), kTen);
    // Roles without times of their own overlap every other role.
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    // Bells and Morning both start at 10:00 on Sundays, so Driver has two slots at each of those
    // times.
    TRole* driver = RoleFor(QStringLiteral("Driver"), {morning, bells});
    TRole* usher = RoleFor(QStringLiteral("Usher"), {morning});
    TPerson* home = Person(QStringLiteral("Smith"), QString());
    // With home as John's household, home's turns block John in the same way as his own.
    home->PersonType = ptHousehold;
    john->SetHousehold(home);
    TPerson* mary = Person(QStringLiteral("Jones"), QStringLiteral("Mary"));
    TRoleMember* rm = reader->AddMember(john, nullptr);
    // John's own turn is in the later role, his household's in the earlier one.
    ASSERT_NE(SlotAt(usher, At(2024, 6, 9, 10))->AddOccupant(john), nullptr);
    ASSERT_NE(SlotAt(driver, At(2024, 6, 9, 10))->AddOccupant(home), nullptr);
    // Of a role's slots at one time only the first in list order (Bells) is looked at: the
    // later role decides.
    ASSERT_NE(driver->TimeSlots->FindSlot(At(2024, 6, 16, 10), QStringLiteral("Morning"))
                  ->AddOccupant(john),
              nullptr);
    ASSERT_NE(SlotAt(usher, At(2024, 6, 16, 10))->AddOccupant(home), nullptr);
    // Mary has no tie to John, so her turn on 23 June leaves him free.
    ASSERT_NE(SlotAt(usher, At(2024, 6, 23, 10))->AddOccupant(mary), nullptr);

    const struct {
        double date;
        bool available;
        const char* reason;
    } cases[] = {
        {At(2024, 6, 9, 10), false, "John Smith not available: already on role \"Driver\""},
        {At(2024, 6, 16, 10), false, "John Smith not available: already on role \"Usher\""},
        {At(2024, 6, 23, 10), true, ""},
    };
    for (const bool building : {false, true}) {
        // The first pass works without remembered answers and the second with them, and both must
        // give the same results.
        roster.Roles->RememberCompatibility(building);
        if (building) {
            const std::vector<TRole*>* never = roster.Roles->NeverTogether(reader, morning);
            ASSERT_NE(never, nullptr);
            // With no compatibility set, both other roles come back as never serving with Reader
            // at Morning, in role-list order.
            EXPECT_EQ(*never, (std::vector<TRole*>{driver, usher}));
        }
        for (const auto& c : cases) {
            TExplain explain;
            // Cleared first, so the reason checked for each refused case comes from its own call.
            rm->ReasonNotAvailable.clear();
            EXPECT_EQ(rm->AvailableRM(SlotAt(reader, c.date)), c.available)
                << "building " << building << " on " << DateDisplay(c.date).toStdString();
            if (!c.available) {
                EXPECT_EQ(rm->ReasonNotAvailable, c.reason);
            }
        }
    }
    // Build mode is switched off again once both passes are done.
    roster.Roles->RememberCompatibility(false);
}

TEST_F(RoleMemberTest, SecondaryRoleNeedsAPrimaryTurn) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TRole* helper = RoleFor(QStringLiteral("Helper"), {morning});
    // Helper is secondary at Morning, so John may help only while he holds a turn at the same time
    // in Reader, the compatible primary role.
    helper->FindEvent(morning)->Secondary = true;
    roster.Roles->CompatibleRoles->AddItem(0)->SetRoles(reader, helper);
    reader->AddMember(john, nullptr);
    TRoleMember* rm = helper->AddMember(john, nullptr);

    TExplain explain;
    EXPECT_FALSE(rm->AvailableRM(SlotAt(helper, At(2024, 6, 9, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable,
              "John Smith not available: Not already scheduled in primary role");
    SlotAt(reader, At(2024, 6, 9, 10))->AddOccupant(john);
    EXPECT_TRUE(rm->AvailableRM(SlotAt(helper, At(2024, 6, 9, 10))));
}

TEST_F(RoleMemberTest, RoleEventRestrictionKeepsPlacesForTheGroup) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TValidRoleEvent* entry = reader->FindEvent(morning);
    // There are two places at Morning, and at least one must go to a choir member. With Anne
    // already in one place, the last place is kept for the choir: John, outside it, is refused,
    // while Mary, inside it, is accepted. 16 June has both places open.
    entry->MaxRequired = 2;
    TPerson* choir = Person(QStringLiteral("Choir"), QString());
    choir->PersonType = ptGroup;
    TPerson* mary = Person(QStringLiteral("Jones"), QStringLiteral("Mary"));
    choir->AddMember(mary);
    TRestriction* atLeast = entry->AddRestriction();
    atLeast->Group = choir;
    atLeast->RestrictionType = rtAtLeast;
    atLeast->Count = 1;
    TRoleMember* asJohn = reader->AddMember(john, nullptr);
    TRoleMember* asMary = reader->AddMember(mary, nullptr);
    SlotAt(reader, At(2024, 6, 9, 10))->AddOccupant(Person(QStringLiteral("Brown"), "Anne"));

    TExplain explain;
    EXPECT_FALSE(asJohn->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
    EXPECT_EQ(asJohn->ReasonNotAvailable,
              "John Smith not available: Role-event Restriction prevents this assignment");
    EXPECT_TRUE(asMary->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
    EXPECT_TRUE(asJohn->AvailableRM(SlotAt(reader, At(2024, 6, 16, 10))));
}

TEST_F(RoleMemberTest, PersonalCompatibilityWithTheOtherOccupants) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TRole* driver = RoleFor(QStringLiteral("Driver"), {morning});
    // Reader and Driver are made compatible so that only the personal association, not a role
    // clash, can refuse John.
    roster.Roles->CompatibleRoles->AddItem(0)->SetRoles(reader, driver);
    TPerson* mary = Person(QStringLiteral("Jones"), QStringLiteral("Mary"));
    TRoleMember* rm = reader->AddMember(john, nullptr);
    SlotAt(driver, At(2024, 6, 9, 10))->AddOccupant(mary);
    TAssociation* apart = roster.Personnel->Constraints->AddItem(0);
    apart->Person = john;
    apart->Person2 = mary;
    apart->CompatibleStrength = csNever;
    // ClearRelatedPersons is called after each change to associations, households or groups, and
    // before the next check.
    roster.Personnel->ClearRelatedPersons();

    TExplain explain;
    EXPECT_FALSE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable, "John Smith not available: Cannot serve with Mary Jones");

    // Mary's household, and a group that holds the household, answer for her: neither may
    // serve at the same time either, though neither is John's associate itself.
    TPerson* household = Person(QStringLiteral("Jones household"), QString());
    household->PersonType = ptHousehold;
    mary->SetHousehold(household);
    TPerson* choir = Person(QStringLiteral("Choir"), QString());
    choir->PersonType = ptGroup;
    choir->AddMember(household);
    SlotAt(driver, At(2024, 6, 16, 10))->AddOccupant(household);
    SlotAt(driver, At(2024, 6, 23, 10))->AddOccupant(choir);
    // Anne has no tie to John, so 30 June is free and the reason is left empty.
    SlotAt(driver, At(2024, 6, 30, 10))->AddOccupant(Person(QStringLiteral("Brown"), "Anne"));
    roster.Personnel->ClearRelatedPersons();
    for (const auto& [day, blocker] : {std::pair{16, household}, std::pair{23, choir}}) {
        EXPECT_FALSE(rm->AvailableRM(SlotAt(reader, At(2024, 6, day, 10)))) << day;
        EXPECT_EQ(rm->ReasonNotAvailable,
                  "John Smith not available: Cannot serve with " + blocker->ViewName());
    }
    EXPECT_TRUE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 30, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable, "");

    // A mild anti-association no longer refuses John: he is accepted, and the reason carries a
    // warning naming the strength.
    apart->CompatibleStrength = csMildAnti;
    roster.Personnel->ClearRelatedPersons();
    EXPECT_TRUE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable,
              "Warning: " + ConstraintStrengthCaption(csMildAnti) + " with Mary Jones");
}

TEST_F(RoleMemberTest, FirstRoleInListOrderNamesTheOccupantWhoBlocks) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TRole* driver = RoleFor(QStringLiteral("Driver"), {morning});
    TRole* usher = RoleFor(QStringLiteral("Usher"), {morning});
    TRole* steward = RoleFor(QStringLiteral("Steward"), {morning});
    // All three other roles are compatible with Reader, so only the associations can refuse John.
    for (TRole* other : {driver, usher, steward})
        roster.Roles->CompatibleRoles->AddItem(0)->SetRoles(reader, other);
    TPerson* mary = Person(QStringLiteral("Jones"), QStringLiteral("Mary"));
    TPerson* peter = Person(QStringLiteral("Gray"), QStringLiteral("Peter"));
    TRoleMember* rm = reader->AddMember(john, nullptr);
    // Mary is John's first associate, but serves in a role later in the list than Peter's.
    for (TPerson* other : {mary, peter}) {
        TAssociation* apart = roster.Personnel->Constraints->AddItem(0);
        apart->Person = john;
        apart->Person2 = other;
        apart->CompatibleStrength = csNever;
    }
    roster.Personnel->ClearRelatedPersons();
    // On 9 June Mary is in Steward and Peter in Driver; Driver comes earlier in the role list, so
    // Peter is named. On 16 June Driver holds Tom, who is no associate, so Mary is named.
    SlotAt(steward, At(2024, 6, 9, 10))->AddOccupant(mary);
    SlotAt(usher, At(2024, 6, 9, 10))->AddOccupant(Person(QStringLiteral("Brown"), "Anne"));
    SlotAt(driver, At(2024, 6, 9, 10))->AddOccupant(peter);
    SlotAt(driver, At(2024, 6, 16, 10))->AddOccupant(Person(QStringLiteral("White"), "Tom"));
    SlotAt(steward, At(2024, 6, 16, 10))->AddOccupant(mary);

    TExplain explain;
    EXPECT_FALSE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 9, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable, "John Smith not available: Cannot serve with Peter Gray");
    EXPECT_FALSE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 16, 10))));
    EXPECT_EQ(rm->ReasonNotAvailable, "John Smith not available: Cannot serve with Mary Jones");
    // On 23 June no associate holds a turn.
    EXPECT_TRUE(rm->AvailableRM(SlotAt(reader, At(2024, 6, 23, 10))));
}

TEST_F(RoleMemberTest, SavedMembersLoadBackToTheSameLines) {
    TDatePattern* evening = Event(QStringLiteral("Evening"), QStringLiteral("Sun"), 19.0 / 24);
    TRole* reader = Role(QStringLiteral("Reader"));
    TRoleMember* rm = reader->AddMember(john, morning);
    // Every optional field is set, so each one gets a line in the saved member.
    rm->NextEvent = evening;
    rm->UsageTarget->Enabled = true;
    rm->UsageTarget->FixedUsage = 2;
    rm->EnforcedBreakHrs = 1.5;
    rm->Spare = true;
    rm->Trainee = true;
    rm->Absence = Absence(Day(2024, 6, 9));
    rm->Preassignment = roster.Preassignments->AddItem(0);
    rm->Preassignment->DateSpecs.AddItem(0)->StartingAt = Day(2024, 6, 16);
    rm->OnlyPreassigned = true;
    rm->ExpandGroups = true;
    rm->StartDate = Day(2024, 6, 3);
    // Sorted after John's member, whose lines come first.
    reader->AddMember(Person(QStringLiteral("Young"), QStringLiteral("Mary")), nullptr);

    const QStringList first = SaveLines(*reader->RoleMembers);
    QStringList tags;
    // Collects the tag of each line two tabs deep, skipping closing tags: the text from index 3,
    // just after "\t\t<", up to the first space or >.
    for (const QString& line : first)
        if (line.startsWith(QLatin1String("\t\t<")) && !line.startsWith(QLatin1String("\t\t</")))
            tags << line.mid(3, line.indexOf(QRegularExpression(QStringLiteral("[ >]"))) - 3);
    // Only the first twelve tags, those of John's member, are checked, and they must come in this
    // order.
    EXPECT_EQ(tags.mid(0, 12),
              QStringList({"Person", "Event", "NextEvent", "UsageTarget", "EnforcedBreakHrs",
                           "Spare", "Trainee", "Absence", "Preassignment", "OnlyPreassigned",
                           "ExpandGroups", "StartDate"}));

    // A file read afresh holds patterns no member has taken yet.
    TDatePattern* absence = rm->Absence;
    TDatePattern* preassignment = rm->Preassignment;
    rm->Absence = nullptr;
    rm->Preassignment = nullptr;
    // Unhooked from the member and marked unreferenced, the patterns look unclaimed, so the load
    // can take them back.
    absence->IsReferenced = false;
    preassignment->IsReferenced = false;
    reader->RoleMembers->Clear();
    // Clearing the members also removes John's membership.
    EXPECT_TRUE(john->RoleMembership.empty());

    LoadLines(*reader->RoleMembers, first);
    ASSERT_EQ(reader->RoleMembers->Count(), 2);
    TRoleMember* loaded = reader->FindMember(john, morning);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Name(), "Smith, John (Morning)");
    EXPECT_EQ(loaded->Absence, absence);
    // On load the absence is named after the member and its role.
    EXPECT_EQ(absence->Name(), "Smith, John (Morning) as Reader");
    // UsageTarget's Enabled flag, set before saving, reads back as UseFixedUsage.
    EXPECT_TRUE(loaded->UseFixedUsage());
    EXPECT_EQ(john->RoleMembership, std::vector<TRoleMember*>{loaded});
    EXPECT_EQ(SaveLines(*reader->RoleMembers), first);
}

TEST_F(RoleMemberTest, LoadDropsUnresolvedPeopleAndReadsLegacyUsage) {
    const QString id = QString::number(john->IDX);
    const QString next = QString::number(morning->IDX);
    // The member whose person id 999 matches nobody is dropped. John's member names Morning as its
    // next event while serving every event, and loads with none. UseFixedUsage, FixedUsage and
    // UsagePeriod load into the usage target.
    const QStringList lines = {
        "<Roles>",
        "\t<Role ID=\"1\">",
        "\t\t<Name>Reader</Name>",
        "\t\t<Members>",
        "\t\t\t<RoleMember ID=\"1\">",
        "\t\t\t\t<Person>999</Person>",
        "\t\t\t</RoleMember>",
        "\t\t\t<RoleMember ID=\"2\">",
        "\t\t\t\t<Person>" + id + "</Person>",
        "\t\t\t\t<NextEvent>" + next + "</NextEvent>",
        "\t\t\t\t<UseFixedUsage>T</UseFixedUsage>",
        "\t\t\t\t<FixedUsage>3</FixedUsage>",
        "\t\t\t\t<UsagePeriod>2</UsagePeriod>",
        "\t\t\t</RoleMember>",
        "\t\t</Members>",
        "\t</Role>",
        "</Roles>",
    };
    LoadLines(*roster.Roles, lines);
    TRole* reader = roster.Roles->FindName(QStringLiteral("Reader"));
    ASSERT_EQ(reader->RoleMembers->Count(), 1);
    TRoleMember* rm = reader->RoleMembers->At(0);
    EXPECT_EQ(rm->Person(), john);
    EXPECT_EQ(rm->NextEvent, nullptr) << "a member of all events has no next event";
    EXPECT_TRUE(rm->UsageTarget->Enabled);
    EXPECT_EQ(rm->UsageTarget->FixedUsage, 3);
    // A UsagePeriod of 2 loads as a count of 2 weeks.
    EXPECT_EQ(rm->UsageTarget->UsagePeriod.Count, 2);
    EXPECT_EQ(rm->UsageTarget->UsagePeriod.PeriodType, ptWeek);

    // A member without a person, added in two ways, is not saved, so only John's member is
    // written.
    reader->AddMember(nullptr, nullptr);
    reader->RoleMembers->AddItem(0);
    const QStringList saved = SaveLines(*reader->RoleMembers);
    EXPECT_EQ(saved.filter(QStringLiteral("<RoleMember ")).size(), 1)
        << "a member without a person is never written";
}

TEST_F(RoleMemberTest, SetPreassignmentsPlacesAndClearsTurns) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TRoleMember* rm = reader->AddMember(john, nullptr);
    // The preassigned dates are 9 and 16 June; 2 June holds an ordinary turn and 23 June a locked
    // one.
    rm->Preassignment = roster.Preassignments->AddItem(0);
    for (int day : {9, 16}) {
        TDateSpec* rule = rm->Preassignment->DateSpecs.AddItem(0);
        rule->Interval = riAdhoc;
        rule->StartingAt = Day(2024, 6, day);
        rule->DurationHours = 24;
    }
    SlotAt(reader, At(2024, 6, 2, 10))->AddOccupant(john);
    SlotAt(reader, At(2024, 6, 23, 10))->SetOccLock(john, true);

    // SetPreassignments(false) places John on 9 and 16 June and marks those turns as preassigned.
    rm->SetPreassignments(false);
    const auto occupant = [&](int day) {
        return SlotAt(reader, At(2024, 6, day, 10))->FindOccupant(john);
    };
    ASSERT_NE(occupant(9), nullptr);
    EXPECT_TRUE(occupant(9)->PreAssigned);
    ASSERT_NE(occupant(16), nullptr);
    EXPECT_NE(occupant(2), nullptr) << "without DeleteAll only preassigned turns go";

    // After the second rule is deleted and ClearDates is called, only 9 June is preassigned. With
    // true, the 2 June and 16 June turns are removed and 9 June stays.
    rm->Preassignment->DateSpecs.Delete(1);
    rm->Preassignment->ClearDates();
    rm->SetPreassignments(true);
    EXPECT_EQ(occupant(2), nullptr);
    EXPECT_NE(occupant(9), nullptr);
    EXPECT_EQ(occupant(16), nullptr);
    EXPECT_NE(occupant(23), nullptr) << "a locked turn stays";
}

TEST_F(RoleMemberTest, TargetSlotsFromTheUsageTarget) {
    TRole* reader = Role(QStringLiteral("Reader"));
    TRoleMember* rm = reader->AddMember(john, nullptr);
    rm->UsageTarget->FixedUsage = 2;
    rm->UsageTarget->UsagePeriod = TUsagePeriod{1, ptWeek};
    // The target stays 0 until fixed usage is switched on.
    EXPECT_EQ(rm->CalcTargetSlots(), 0) << "no fixed usage";
    rm->SetUseFixedUsage(true);
    // Two per week over the 30 days of June gives 30 * 2 / 7, about 8.57.
    EXPECT_DOUBLE_EQ(rm->CalcTargetSlots(), 30 * 2 / 7.0);
    // From a start on 16 June, StartDateDiff counts 15 days to 30 June, so the target falls to 15
    // * 2 / 7, about 4.29.
    rm->StartDate = Day(2024, 6, 16);
    EXPECT_EQ(rm->StartDateDiff(), 15);
    EXPECT_DOUBLE_EQ(rm->CalcTargetSlots(), 15 * 2 / 7.0);
    // With the current period in place of a week, the rate is 2 per 30-day roster, so 15 * 2 / 30
    // gives 1.
    rm->UsageTarget->UsagePeriod = TUsagePeriod{1, ptCurrentPeriod};
    EXPECT_DOUBLE_EQ(rm->CalcTargetSlots(), 15 * 2 / 30.0);
    // A disabled member has no target.
    rm->Enabled = false;
    EXPECT_EQ(rm->CalcTargetSlots(), 0);
}

TEST_F(RoleMemberTest, EvennessOfTheTurnsInTheRole) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TRoleMember* rm = reader->AddMember(john, nullptr);
    SlotAt(reader, At(2024, 6, 2, 10))->AddOccupant(john);
    SlotAt(reader, At(2024, 6, 9, 10))->AddOccupant(john);
    // Turns on 2 and 9 June leave a single gap of seven days, which scores 0.
    EXPECT_EQ(rm->Evenness(), 0) << "one gap";
    SlotAt(reader, At(2024, 6, 23, 10))->AddOccupant(john);
    // Adding 23 June gives gaps of 7 and 14 days. 4.9497 equals 7 / sqrt(2), the sample standard
    // deviation of those two gaps.
    EXPECT_NEAR(rm->Evenness(), 4.9497, 1e-4);
}

TEST_F(RoleMemberTest, UsageExceededWithoutAFixedTarget) {
    TRole* reader = RoleFor(QStringLiteral("Reader"), {morning});
    TRoleMember* rm = reader->AddMember(john, nullptr);
    // With a target of 2 and a tolerance of 1: one turn plus 1 is not an excess, two turns plus 1
    // are, and two turns plus 0 are not. A spare member is not counted as exceeding.
    roster.BuildOptions.NonFixedExcessTolerance = 1;
    rm->UsageTarget->Target = 2;
    TTimeSlot* slot = SlotAt(reader, At(2024, 6, 30, 10));
    SlotAt(reader, At(2024, 6, 2, 10))->AddOccupant(john);
    EXPECT_FALSE(rm->UsageExceededx(slot, 1));
    SlotAt(reader, At(2024, 6, 9, 10))->AddOccupant(john);
    EXPECT_TRUE(rm->UsageExceededx(slot, 1));
    EXPECT_FALSE(rm->UsageExceededx(slot, 0));
    rm->Spare = true;
    EXPECT_FALSE(rm->UsageExceededx(slot, 1));
}

} // namespace

// Extract takes the member out of Reader's list and Adopt hands it to Usher, whose role it then
// reports. Once extracted from Usher it has no role, and loose owns it until the test ends.
TEST_F(RoleMemberTest, MemberMovedToAnotherRoleBelongsToIt) {
    TRole* reader = Role(QStringLiteral("Reader"));
    TRole* usher = Role(QStringLiteral("Usher"));
    TRoleMember* member = reader->RoleMembers->AddItem(0);
    ASSERT_EQ(member->MyRole(), reader);

    usher->RoleMembers->Adopt(reader->RoleMembers->Extract(member));
    EXPECT_EQ(member->MyRole(), usher);
    std::unique_ptr<TrvoCollectionItem> loose = usher->RoleMembers->Extract(member);
    EXPECT_EQ(member->MyRole(), nullptr);
}
