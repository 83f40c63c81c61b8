/*
 * Tests how role groups and event groups tie roles and events together. Membership is kept on both
 * sides, and a group supplies its roles' colour and linked group name. Linked groups copy member
 * changes between roles, and groups save and load as tagged lines. It also covers activity print
 * names and TRoleOrGroup, which looks up a role or group by name and answers for it. Each test
 * starts with a Sunday 10:00 Morning event and a Team group holding Reader and Driver, with John
 * and Mary not yet in any role.
 */
#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "tests/domain/test_role_fixture.h"
#include "tests/support/qt_print.h"

namespace {

class RoleGroupTest : public RoleFixture {
protected:
    // Reader is added before Driver, so within Team, Item(0) is Reader and Item(1) is Driver.
    void SetUp() override {
        RoleFixture::SetUp();
        morning = Event(QStringLiteral("Morning"), QStringLiteral("Sun"), kTen);
        reader = Role(QStringLiteral("Reader"));
        driver = Role(QStringLiteral("Driver"));
        group = roster.RoleGroups->AddItem(0);
        group->SetName(QStringLiteral("Team"));
        group->Add(reader);
        group->Add(driver);
        john = Person(QStringLiteral("Smith"), QStringLiteral("John"));
        mary = Person(QStringLiteral("Jones"), QStringLiteral("Mary"));
    }

    TDatePattern* morning = nullptr;
    TRole* reader = nullptr;
    TRole* driver = nullptr;
    TRoleGroup* group = nullptr;
    TPerson* john = nullptr;
    TPerson* mary = nullptr;
};

TEST_F(RoleGroupTest, RolesAndGroupsKnowEachOther) {
    // Adding a role already in the group and adding null both leave the count at two.
    group->Add(reader);
    group->Add(nullptr);
    EXPECT_EQ(group->Count(), 2);
    EXPECT_EQ(reader->RoleGroups, std::vector<TRoleGroup*>{group});
    // An index outside 0 to Count() - 1 gives null rather than failing.
    EXPECT_EQ(group->Item(2), nullptr);
    EXPECT_EQ(group->Item(-1), nullptr);

    group->Remove(reader);
    EXPECT_FALSE(group->HasRole(reader));
    EXPECT_TRUE(reader->RoleGroups.empty());

    // Clearing the role list destroys the roles, and the test expects the group to drop them.
    roster.Roles->Clear();
    EXPECT_EQ(group->Count(), 0) << "a destroyed role leaves its groups";
}

TEST_F(RoleGroupTest, ColourAndLinkComeFromTheGroups) {
    // With no group colour set, the role falls back to the grid border colour from the global
    // settings and has no linked group name.
    EXPECT_EQ(reader->Colour(), GlobalSettings().GridBorderColor);
    EXPECT_EQ(reader->LinkedGroup(), "");
    group->Colour = 0x00FF00;
    group->WhiteText = false;
    group->LinkMembers = true;
    EXPECT_EQ(reader->Colour(), 0x00FF00);
    EXPECT_FALSE(reader->WhiteText());
    EXPECT_EQ(reader->LinkedGroup(), "Team");
}

TEST_F(RoleGroupTest, LinkedMembersFollowTheChangedRole) {
    for (TRole* role : {reader, driver}) {
        role->AddMember(john, nullptr);
        role->AddMember(mary, nullptr);
    }
    // Team does not link members yet, so removing Mary from Reader and synchronising leaves Driver
    // unchanged.
    reader->RemoveMember(reader->FindMember2(mary));
    reader->SynchroniseRoleMembers(saRemoveMissing);
    EXPECT_NE(driver->FindMember2(mary), nullptr) << "not linked";

    // Once the group links members, saRemoveMissing takes out of Driver each member that Reader
    // lacks, and Mary loses her last membership.
    group->LinkMembers = true;
    reader->SynchroniseRoleMembers(saRemoveMissing);
    EXPECT_EQ(driver->FindMember2(mary), nullptr);
    EXPECT_NE(driver->FindMember2(john), nullptr);
    EXPECT_EQ(mary->RoleMembership.size(), 0u);

    TPerson* anne = Person(QStringLiteral("Brown"), QStringLiteral("Anne"));
    // Anne's member is bound to Morning and flagged spare, and saAddMissing copies both the event
    // and the flag to Driver.
    reader->AddMember(anne, morning)->Spare = true;
    reader->SynchroniseRoleMembers(saAddMissing);
    TRoleMember* copied = driver->FindMember(anne, morning);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Event(), morning);
    EXPECT_TRUE(copied->Spare);

    // saAddMissing leaves existing members as they are, while saCopyAll also copies their flags;
    // Driver keeps two members because John and Anne are matched, not duplicated.
    reader->FindMember2(john)->Trainee = true;
    reader->SynchroniseRoleMembers(saAddMissing);
    EXPECT_FALSE(driver->FindMember2(john)->Trainee) << "action 2 adds only what is missing";
    reader->SynchroniseRoleMembers(saCopyAll);
    EXPECT_TRUE(driver->FindMember2(john)->Trainee);
    EXPECT_EQ(driver->RoleMembers->Count(), 2);
}

TEST_F(RoleGroupTest, ContactPersonOnlyWhenTheRolesAgree) {
    // The group reports a contact person only when the roles that name one all name the same
    // person; Reader, with none set, does not block Driver's choice of John.
    EXPECT_EQ(group->ContactPerson(), nullptr);
    driver->ContactPerson = john;
    EXPECT_EQ(group->ContactPerson(), john);
    reader->ContactPerson = john;
    EXPECT_EQ(group->ContactPerson(), john);
    reader->ContactPerson = mary;
    EXPECT_EQ(group->ContactPerson(), nullptr);
}

TEST_F(RoleGroupTest, HasTimeSlotAnswersPerEvent) {
    // A second Sunday 10:00 event that Reader is not valid for, so the answer has to depend on the
    // event name and not only the time.
    Event(QStringLiteral("Other"), QStringLiteral("Sun"), kTen);
    TValidRoleEvent entry;
    entry.Event = morning;
    reader->AddValidEvent(&entry);
    reader->CheckTimeslots();
    // Sunday 9 June at 10:00 for the Morning event, with the remaining fields empty or zero.
    TDateRec rec{At(2024, 6, 9, 10), 0, false, QStringLiteral("Morning"), QString(), 0};
    EXPECT_TRUE(group->HasTimeSlot(rec));
    rec.Event = QStringLiteral("Other");
    EXPECT_FALSE(group->HasTimeSlot(rec));
    rec.Event = QStringLiteral("Morning");
    EXPECT_TRUE(group->HasTimeSlot(rec));
    EXPECT_TRUE(group->AvailableForEvent(morning));
}

TEST_F(RoleGroupTest, SavedGroupsLoadBack) {
    group->LinkMembers = true;
    group->Colour = 0x123456;
    group->WhiteText = false;
    TRoleGroup* plain = roster.RoleGroups->AddItem(0);
    plain->SetName(QStringLiteral("Plain"));
    plain->Add(driver);
    // Colour is written in decimal: 0x123456 is 1193046. Plain, whose colour and text were left
    // alone, has no Colour or WhiteText lines, while LinkMembers is written for both groups.
    const QStringList first = SaveLines(*roster.RoleGroups);
    EXPECT_EQ(first, QStringList({
                         "<RoleGroups>",
                         "\t<RoleGroup ID=\"1\">",
                         "\t\t<Name>Team</Name>",
                         "\t\t<LinkMembers>T</LinkMembers>",
                         "\t\t<Colour>1193046</Colour>",
                         "\t\t<WhiteText>F</WhiteText>",
                         "\t\t<Role>" + QString::number(reader->IDX) + "</Role>",
                         "\t\t<Role>" + QString::number(driver->IDX) + "</Role>",
                         "\t</RoleGroup>",
                         "\t<RoleGroup ID=\"2\">",
                         "\t\t<Name>Plain</Name>",
                         "\t\t<LinkMembers>F</LinkMembers>",
                         "\t\t<Role>" + QString::number(driver->IDX) + "</Role>",
                         "\t</RoleGroup>",
                         "</RoleGroups>",
                     }));
    // Clearing the groups also empties each role's list of groups.
    roster.RoleGroups->Clear();
    EXPECT_TRUE(driver->RoleGroups.empty());

    QStringList withBadRoles = first;
    // Both bad ids go in at index 12, just before Plain's Role line, so Plain lists 999, then -1,
    // then Driver. The load drops the two ids that match no role, and saving gives back the first
    // lines.
    withBadRoles.insert(12, QStringLiteral("\t\t<Role>-1</Role>"));
    withBadRoles.insert(12, QStringLiteral("\t\t<Role>999</Role>"));
    LoadLines(*roster.RoleGroups, withBadRoles);
    EXPECT_EQ(SaveLines(*roster.RoleGroups), first);
    // Driver is back in both groups after loading.
    EXPECT_EQ(driver->RoleGroups.size(), 2u);
}

TEST_F(RoleGroupTest, EventGroupSkipsRolePatternsWhileLoading) {
    // A pattern set as a role's own pattern is not an event, so the loader leaves it out of the
    // group, along with the unknown id 999.
    TDatePattern* rolePattern = roster.Patterns->AddItem(0);
    reader->SetPattern(rolePattern);
    const QStringList lines = {
        "<EventGroups>",
        "\t<EventGroup ID=\"1\">",
        "\t\t<Name>Services</Name>",
        "\t\t<Event>" + QString::number(morning->IDX) + "</Event>",
        "\t\t<Event>" + QString::number(rolePattern->IDX) + "</Event>",
        "\t\t<Event>999</Event>",
        "\t</EventGroup>",
        "</EventGroups>",
    };
    LoadLines(*roster.EventGroups, lines);
    ASSERT_EQ(roster.EventGroups->Count(), 1);
    TEventGroup* events = roster.EventGroups->At(0);
    EXPECT_EQ(events->Events(), std::vector<TDatePattern*>{morning});
    // Adding Morning a second time leaves a single event.
    events->Add(morning);
    EXPECT_EQ(events->Count(), 1);
    EXPECT_EQ(events->Item(1), nullptr);
    QStringList saved = lines;
    // Removing index 5 before index 4 keeps index 4 on the role-pattern line, so the 999 line and
    // the role-pattern line both go.
    saved.removeAt(5);
    saved.removeAt(4);
    EXPECT_EQ(SaveLines(*roster.EventGroups), saved);
}

TEST_F(RoleGroupTest, ActivityNameBreaksAtTheSpaceNearestTheMiddle) {
    // The test expects character 1 at the point where the name breaks onto a second line.
    const QChar br(1);
    const struct {
        const char* name;
        bool twoLines;
        QString expected;
    } cases[] = {
        {"Set up chairs", true, QStringLiteral("Set up") + br + "chairs"},
        {"Set up chairs", false, QStringLiteral("Set up chairs")},
        {"Setup", true, QStringLiteral("Setup")},
        {"a bc d", true, QStringLiteral("a") + br + "bc d"},
        {"ab c d", true, QStringLiteral("ab") + br + "c d"},
        {"a b cd", true, QStringLiteral("a") + br + "b cd"},
    };
    // Each expected string is the only answer accepted. A name without a space, or any name with
    // twoLines false, comes back unchanged.
    for (const auto& c : cases) {
        TActivity activity;
        activity.SetName(QString::fromLatin1(c.name));
        EXPECT_EQ(activity.PrintName(c.twoLines), c.expected) << c.name;
    }
}

TEST_F(RoleGroupTest, RoleOrGroupByName) {
    // The name "-" gives an unassigned entry with an empty name that matches even "Nobody", yet
    // the Reader entry does not match it, so Matches is not symmetric.
    TRoleOrGroup none(QStringLiteral("-"));
    EXPECT_FALSE(none.IsAssigned());
    EXPECT_EQ(none.Name(), "");
    EXPECT_TRUE(none.Matches(TRoleOrGroup(QStringLiteral("Nobody"))));

    TRoleOrGroup role(QStringLiteral("Reader"));
    TRoleOrGroup team(QStringLiteral("Team"));
    EXPECT_TRUE(role.IsRole());
    EXPECT_TRUE(team.IsRoleGroup());
    EXPECT_FALSE(role.Matches(none));
    EXPECT_FALSE(role.Matches(team));
    EXPECT_TRUE(team.Matches(TRoleOrGroup(QStringLiteral("Team"))));
    // Team's items follow the order in which the roles were added, so Item(1) is Driver.
    EXPECT_EQ(team.Count(), 2);
    EXPECT_EQ(team.Item(1), driver);
    EXPECT_TRUE(team.HasRole(driver));
    EXPECT_FALSE(role.HasRole(driver));

    // The role returned by ShowUnscheduled(true) is found by its name, and the test expects it to
    // be included on reports.
    TRoleOrGroup unscheduled(roster.Roles->ShowUnscheduled(true)->Name());
    EXPECT_TRUE(unscheduled.IncludeOnReport());
    // Setting the flag through the entry writes IncludeOnReport on the group itself.
    team.SetIncludeOnReport(true);
    EXPECT_TRUE(group->IncludeOnReport);
    reader->Abbreviation = QStringLiteral("R");
    EXPECT_EQ(role.Abbreviation(), "R");
    // A group has no abbreviation of its own, so the Team entry gives an empty one.
    EXPECT_EQ(team.Abbreviation(), "");
}

TEST_F(RoleGroupTest, OccupantsTextOfAGroup) {
    for (TRole* role : {reader, driver}) {
        TValidRoleEvent entry;
        entry.Event = morning;
        role->AddValidEvent(&entry);
        role->CheckTimeslots();
    }
    reader->Abbreviation = QStringLiteral("R");
    driver->Abbreviation = QStringLiteral("D");
    // Driver needs two people at Morning, so with only Mary placed one of its places stays open.
    driver->FindEvent(morning)->MaxRequired = 2;
    TDateRec rec{At(2024, 6, 9, 10), 0, false, QStringLiteral("Morning"), QString(), 0};
    // John is locked into Reader's slot and Mary is preassigned to Driver's; the expected text
    // marks them with % and ` respectively.
    reader->TimeSlots->GetSlot(rec)->SetOccLock(john, true);
    driver->TimeSlots->GetSlot(rec)->AddOccupant(mary)->PreAssigned = true;

    TGlobalSettings& settings = GlobalSettings();
    // ShowVacantSlots is a global setting, so its value is kept here and restored at the end.
    const bool vacant = settings.ShowVacantSlots;
    settings.ShowVacantSlots = true;
    const QChar br(1), suffix(3);
    TRoleOrGroup team(QStringLiteral("Team"));
    // With the suffix flag on, each name is followed by character 3 and its role's abbreviation.
    // Entries are joined by character 1, and Driver's empty second place shows as <Vacant>.
    EXPECT_EQ(team.OccupantsAsText(rec, nfPrefname, true, nullptr, false, true),
              "%John" + QString(suffix) + "R" + br + "`Mary" + suffix + "D" + br + "<Vacant>");
    // With these arguments the text holds only Mary and the open place, with no markers.
    EXPECT_EQ(team.OccupantsAsText(rec, nfPrefname, false, mary, false, false),
              "Mary" + QString(br) + "<Vacant>");
    settings.ShowVacantSlots = false;
    // With open places hidden, the Reader entry alone shows just John.
    EXPECT_EQ(TRoleOrGroup(QStringLiteral("Reader"))
                  .OccupantsAsText(rec, nfPrefname, true, nullptr, false, true),
              "%John");
    settings.ShowVacantSlots = vacant;
}

} // namespace
