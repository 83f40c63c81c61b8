#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/auto_fill.h"
#include "engine/random.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "tests/support/test_support.h"

// Rosters that a damaged or hostile file makes: each is loaded, filled by Quick Fill, saved and
// loaded again, and keeps what is sound in it.

namespace {

class HostileRosterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void Load(const QString& fixture) {
        ASSERT_TRUE(roster.Load(
            QStringLiteral(KESTROVA_SOURCE_DIR "/tests/engine/hostile/") + fixture, false));
    }

    void QuickFill() {
        SeedEngineRandom(1);
        TAutoFill fill(roster);
        ASSERT_EQ(fill.Run(true).Passes, 1);
    }

    void SaveAndReload() {
        const QString saved = dir.filePath(QStringLiteral("saved.ros"));
        ASSERT_TRUE(roster.SaveInternal(saved, foWrite));
        savedText = roster.FileObject.Lines().join(u'\n');
        ASSERT_TRUE(roster.Load(saved, false));
    }

    TPerson* Person(int id) { return roster.Personnel->FindIndex(id); }

    // Whom the role's slots hold, slot by slot.
    QStringList Occupants(const QString& role) {
        QStringList names;
        for (TTimeSlot* slot : roster.Roles->FindName(role)->TimeSlots->Items()) {
            QStringList here;
            for (const auto& oc : slot->Occupants)
                here << (oc->Person ? oc->Person->Name() : QStringLiteral("?"));
            names << here.join(u'+');
        }
        return names;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    TRoster roster;
    QString savedText;
};

} // namespace

// Each filtered group's filter takes in the other group: the availability test walks up from a
// member through groups that hold each other.
TEST_F(HostileRosterTest, FilteredGroupsHoldingEachOtherStillFill) {
    Load(QStringLiteral("group-cycle.ros"));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as loaded" : "after saving and loading again");
        TPerson* david = Person(1);
        TPerson* a = Person(2);
        TPerson* b = Person(3);
        ASSERT_TRUE(david && a && b);
        ASSERT_EQ(a->GroupMembers, std::vector<TPerson*>({b, david}));
        ASSERT_EQ(b->GroupMembers, std::vector<TPerson*>({a, david}));
        EXPECT_EQ(a->BodyCount(), 1);
        EXPECT_TRUE(david->IsRelatedTo(a));
        EXPECT_TRUE(a->IsRelatedTo(b));
        EXPECT_EQ(a->IsParticipant(), pass > 0);
        QuickFill();
        EXPECT_EQ(Occupants(QStringLiteral("Reader")),
                  QStringList({"Robinson, David", "Robinson, David"}));
        EXPECT_TRUE(a->IsParticipant());
        SaveAndReload();
    }
}

// Groups listed by hand, each holding all the others: every walk over them goes through each
// group once, where walking every path would never end.
TEST_F(HostileRosterTest, GroupsListingEachOtherEndEveryWalk) {
    Load(QStringLiteral("group-mesh.ros"));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as loaded" : "after saving and loading again");
        TPerson* david = Person(1);
        TPerson* louise = Person(2);
        TPerson* team3 = Person(3);
        TPerson* team4 = Person(4);
        TPerson* team5 = Person(5);
        ASSERT_TRUE(david && louise && team3 && team4 && team5);
        ASSERT_EQ(team4->GroupMembers.size(), 6u);
        EXPECT_EQ(team4->BodyCount(), 1);
        EXPECT_TRUE(david->IsRelatedTo(team3));
        EXPECT_TRUE(team3->IsRelatedTo(team4));
        EXPECT_FALSE(louise->IsRelatedTo(team3));
        EXPECT_TRUE(PersonInGroup(david, team5));
        EXPECT_FALSE(PersonInGroup(louise, team5));
        EXPECT_EQ(louise->Compatibility(team3, nullptr, nullptr, nullptr), csStrong);
        // David has no association: the answer for a team comes from all its members.
        EXPECT_EQ(david->Compatibility(team4, nullptr, nullptr, nullptr), csNil);
        QuickFill();
        for (const QString& cell : Occupants(QStringLiteral("Reader")))
            EXPECT_TRUE(cell.contains(QStringLiteral("Robinson, Louise"))) << qPrintable(cell);
        SaveAndReload();
    }
}

// Two households naming each other as their household, and a member of one of them.
TEST_F(HostileRosterTest, HouseholdOfAHouseholdIsDropped) {
    Load(QStringLiteral("household-cycle.ros"));
    TPerson* king = Person(1);
    TPerson* robinson = Person(2);
    TPerson* david = Person(3);
    ASSERT_TRUE(king && robinson && david);
    EXPECT_EQ(king->GetHousehold(), nullptr);
    EXPECT_EQ(robinson->GetHousehold(), nullptr);
    EXPECT_EQ(king->HouseholdID(), -1);
    EXPECT_EQ(robinson->HouseholdID(), -1);
    EXPECT_EQ(david->GetHousehold(), robinson);
    EXPECT_EQ(robinson->GroupMembers, std::vector<TPerson*>({david}));
    EXPECT_TRUE(king->GroupMembers.empty());
    EXPECT_TRUE(david->AvailableForEvent(roster.Patterns->FindIndex(1)));
    QuickFill();
    EXPECT_EQ(Occupants(QStringLiteral("Reader")),
              QStringList({"Robinson, David", "Robinson, David"}));
    SaveAndReload();
    EXPECT_EQ(savedText.count(QStringLiteral("<HouseholdID>-1</HouseholdID>")), 2);
    EXPECT_EQ(Person(3)->GetHousehold(), Person(2));
    EXPECT_EQ(Person(2)->GetHousehold(), nullptr);
}

// A role names an ordinary event as its pattern, while a person, a role's valid event, a member
// and the slots use that event; a second role names the first role's real pattern.
TEST_F(HostileRosterTest, RolePatternNamingAnEventLeavesTheEventAlone) {
    Load(QStringLiteral("role-pattern-names-event.ros"));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as loaded" : "after saving and loading again");
        TDatePattern* mass = roster.Patterns->FindIndex(1);
        ASSERT_NE(mass, nullptr);
        EXPECT_FALSE(mass->IsRolePattern);
        ASSERT_EQ(mass->DateSpecs.Count(), 1);
        EXPECT_FALSE(mass->DateSpecs.At(0)->Excluded);
        TRole* reader = roster.Roles->FindName(QStringLiteral("Reader"));
        TRole* usher = roster.Roles->FindName(QStringLiteral("Usher"));
        TRole* cantor = roster.Roles->FindName(QStringLiteral("Cantor"));
        TRole* organist = roster.Roles->FindName(QStringLiteral("Organist"));
        ASSERT_TRUE(reader && usher && cantor && organist);
        EXPECT_EQ(usher->Pattern(), nullptr);
        TDatePattern* lent = roster.Patterns->FindIndex(2);
        ASSERT_NE(lent, nullptr);
        EXPECT_EQ(cantor->Pattern(), lent);
        EXPECT_TRUE(lent->IsRolePattern);
        EXPECT_EQ(organist->Pattern(), nullptr);
        ASSERT_EQ(reader->ValidEvents.size(), 1u);
        EXPECT_EQ(reader->ValidEvents[0]->Event, mass);
        EXPECT_EQ(reader->RoleMembers->At(0)->Event(), mass);
        EXPECT_EQ(Person(1)->EventPriorityFor(mass), epHigh);
        QuickFill();
        EXPECT_EQ(Occupants(QStringLiteral("Reader")),
                  QStringList({"Robinson, David", "Robinson, David"}));
        // Lent takes the Cantor off the second Sunday.
        EXPECT_EQ(cantor->TimeSlots->Count(), 1);
        EXPECT_EQ(organist->TimeSlots->Count(), 2);
        SaveAndReload();
    }
    EXPECT_FALSE(savedText.contains(QStringLiteral("<Pattern>1</Pattern>")));
    EXPECT_EQ(savedText.count(QStringLiteral("<Pattern>2</Pattern>")), 1);
}
