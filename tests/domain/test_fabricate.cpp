/*
 * Checks FabricateRoster, which fills a roster with generated people, households, groups, roles,
 * date patterns and dates according to TFabricateOptions. The fixture fabricates into its single
 * roster, saves it uncompressed into a temporary directory and returns the saved lines, so whole
 * rosters can be compared as text. The tests check that the seed alone decides the result, that a
 * fabricated file reloads and saves back line for line, that counts grow with the options, and
 * that default options give a fixed parish sample.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/fabricate.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

class FabricateTest : public ::testing::Test {
protected:
    // Compression is turned off before each test so the saved file stays uncompressed and its
    // lines can be compared directly.
    void SetUp() override { GlobalSettings().SaveCompressed = false; }

    QStringList Fabricated(const TFabricateOptions& options) {
        // Every call fabricates into the same roster, so the returned lines must reflect only this
        // call's options; the seed test depends on that when it compares two runs.
        FabricateRoster(roster, options);
        EXPECT_TRUE(roster.SaveInternal(Path("made.ros"), foWrite));
        return roster.FileObject.Lines();
    }

    QString Path(const QString& name) const { return dir.path() + u'/' + name; }

    int Count(TPersonType type) const {
        int n = 0;
        for (TPerson* p : roster.Personnel->Items())
            n += p->PersonType == type ? 1 : 0;
        return n;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    TRoster roster;
};

TEST_F(FabricateTest, SameSeedSameRosterOtherSeedAnother) {
    TFabricateOptions options;
    options.People = 30;
    options.Roles = 5;
    options.Seed = 7;
    const QStringList first = Fabricated(options);
    // Same options and seed 7 twice must give exactly the same lines; then only the seed changes,
    // and the result must differ.
    EXPECT_EQ(Fabricated(options), first);
    options.Seed = 8;
    EXPECT_NE(Fabricated(options), first);
}

TEST_F(FabricateTest, SavedRosterLoadsAndSavesBackIdentically) {
    struct TCase {
        int people, roles, weeks, events;
        std::uint32_t seed;
    };
    // Cases run from a minimal roster (6 people, 1 role, 1 week, no extra events) up to 150 people
    // with 24 roles and 9 events a week, each with its own seed.
    for (const TCase& c : {TCase{6, 1, 1, 0, 1}, TCase{40, 6, 6, 1, 2}, TCase{80, 12, 13, 2, 3},
                           TCase{150, 24, 8, 9, 4}}) {
        TFabricateOptions options;
        options.People = c.people;
        options.Roles = c.roles;
        options.Weeks = c.weeks;
        options.EventsPerWeek = c.events;
        options.Seed = c.seed;
        const QStringList made = Fabricated(options);
        ASSERT_TRUE(roster.Load(Path("made.ros"), false)) << c.people;
        EXPECT_FALSE(roster.Changed()) << c.people;
        ASSERT_TRUE(roster.SaveInternal(Path("again.ros"), foWrite));
        const QStringList again = roster.FileObject.Lines();
        ASSERT_EQ(again.size(), made.size()) << c.people;
        // Compared line by line so a failure names the first differing line and its seed.
        for (qsizetype i = 0; i < made.size(); ++i)
            ASSERT_EQ(again[i], made[i]) << "line " << i + 1 << " of seed " << c.seed;
    }
}

TEST_F(FabricateTest, ContentScalesWithTheOptions) {
    TFabricateOptions small;
    small.People = 20;
    small.Roles = 3;
    small.Weeks = 4;
    small.EventsPerWeek = 1;
    TFabricateResult made = FabricateRoster(roster, small);
    EXPECT_EQ(Count(ptPerson), 20);
    EXPECT_EQ(made.Individuals, 20);
    EXPECT_EQ(roster.Roles->Count(), 3);
    // The expectations tie pattern counts to events per week: 2 patterns for 1 event a week here,
    // 4 for 3 below.
    EXPECT_EQ(roster.Patterns->Count(), 2);
    // Four weeks end three weeks after the start: 3 × 7 = 21 days between start and end date.
    EXPECT_EQ(roster.EndDate() - roster.StartDate(), 21);
    const int smallDates = roster.DateCount();
    const int smallMembers = made.Memberships;

    TFabricateOptions large;
    large.People = 200;
    large.Roles = 25;
    large.Weeks = 26;
    large.EventsPerWeek = 3;
    made = FabricateRoster(roster, large);
    EXPECT_EQ(Count(ptPerson), 200);
    EXPECT_EQ(roster.Roles->Count(), 25);
    EXPECT_EQ(roster.Roles->FindName("Reader 2") != nullptr, true);
    EXPECT_EQ(roster.Patterns->Count(), 4);
    EXPECT_GT(roster.DateCount(), 4 * smallDates);
    EXPECT_GT(made.Memberships, 5 * smallMembers);
    EXPECT_GT(Count(ptHousehold), 10);
    EXPECT_GE(Count(ptGroup), 2);
    EXPECT_GT(made.Absences, 0);
    EXPECT_GT(made.Associations, 0);
    EXPECT_GT(roster.Roles->CompatibleRoles->Count(), 0);
    EXPECT_EQ(roster.Restrictions.size(), 1u);

    // Households share their surname and address with their members.
    for (TPerson* p : roster.Personnel->Items())
        if (TPerson* h = p->Household()) {
            EXPECT_EQ(p->FamilyName(), h->FamilyName());
            EXPECT_FALSE(h->Address.isEmpty());
        }
}

TEST_F(FabricateTest, ParishSampleHasItsEvents) {
    FabricateRoster(roster, TFabricateOptions());
    EXPECT_EQ(roster.StartDate(), Day(2027, 1, 3));
    EXPECT_EQ(roster.EndDate(), Day(2027, 3, 28));
    const TDateArray& dates = roster.GetDates();
    ASSERT_EQ(dates.size(), 28u);
    EXPECT_EQ(dates[0].Event, "Sunday Mass");
    // Dates with times are floating-point values, so they are compared within a tolerance rather
    // than exactly.
    EXPECT_NEAR(dates[0].Date, At(2027, 1, 3, 10), 1e-9);
    EXPECT_EQ(dates[1].Event, "Parish Council");
    EXPECT_NEAR(dates[1].Date, At(2027, 1, 5, 19, 30), 1e-9);
    EXPECT_EQ(dates[2].Event, "Saturday Vigil");
}

} // namespace
