/*
 * Tests TReportSelection, which lists a roster's people, roles and events with check marks for one
 * report, loads them from a definition's Persons, Roles and Events strings, saves them back, and
 * works out who is scheduled within its dates. The fixture builds two daily events, two roles, a
 * role group, a household and a group person, and Serve puts someone on a slot. The check state
 * depends on the report kind and merge recipient set on the selection, so tests set these before
 * reading its lists. The last test checks that FindDefinition hides other users' definitions while
 * someone is logged in.
 */
#include "document/report_selection.h"

#include "document/credentials.h"
#include "document/security.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Two events a day in June 2024, two roles and a role group holding the reader, and the
// Smith household (Ann and Bob), Cat alone and the choir group (Dan).
class ReportSelectionTest : public EngineFixture {
protected:
    void SetUp() override {
        // The base setup must run first, since the roster it prepares receives every item below.
        EngineFixture::SetUp();
        mass = DailyEvent(QStringLiteral("Mass"), 10, 1);
        vigil = DailyEvent(QStringLiteral("Vigil"), 18, 1);
        reader = Role(QStringLiteral("Reader"));
        usher = Role(QStringLiteral("Usher"));
        ministry = roster.RoleGroups->AddItem(0);
        ministry->SetName(QStringLiteral("Ministry"));
        // Only the reader is in the group, so checking the group alone still covers reader turns.
        ministry->Add(reader);
        ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
        bob = Person(QStringLiteral("Smith"), QStringLiteral("Bob"));
        cat = Person(QStringLiteral("Jones"), QStringLiteral("Cat"));
        dan = Person(QStringLiteral("Kelly"), QStringLiteral("Dan"));
        smiths = Household(QStringLiteral("Smiths"), {ann, bob});
        choir = roster.Personnel->AddItem(0);
        choir->PersonType = ptGroup;
        choir->SetFamilyName(QStringLiteral("Choir"));
        // Dan belongs to the choir group person, so a turn served by the choir can make him count
        // as scheduled.
        choir->AddMember(dan);
    }

    void TearDown() override {
        // The login is forgotten before the base teardown, so one set by the definition test
        // cannot reach the next test.
        ForgetLogin();
        EngineFixture::TearDown();
    }

    // The occupant's slot of the role on 2 June 2024 at the event's hour.
    void Serve(TPerson* who, TRole* role, TDatePattern* event) {
        // The hours match those the events were made with in SetUp; any event other than mass is
        // taken as the vigil's hour of 18.
        const int hour = event == mass ? 10 : 18;
        Slot(role, At(2024, 6, 2, hour), event)->AddOccupant(who);
    }

    // Writes ids in selection string form, for example {7} as ";7;".
    static QString Ids(std::initializer_list<int> ids) { return SelectionText(QList<int>(ids)); }

    // The master copy entry has no person, so its caption stands in for a name; sorting makes the
    // comparison independent of list order.
    QStringList CheckedPeople(const TReportSelection& s) const {
        QStringList names;
        for (const TPeopleEntry& e : s.People())
            if (e.Checked)
                names << (e.IsMasterCopy() ? kMasterCopyCaption : e.Person->Name());
        names.sort();
        return names;
    }

    // Unlike the people, roles keep list order, so expected role lists must follow it.
    QStringList CheckedRoles(const TReportSelection& s) const {
        QStringList names;
        for (const TRoleEntry& e : s.Roles())
            if (e.Checked)
                names << e.Name();
        return names;
    }

    TDatePattern* mass = nullptr;
    TDatePattern* vigil = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
    TRoleGroup* ministry = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TPerson* cat = nullptr;
    TPerson* dan = nullptr;
    TPerson* smiths = nullptr;
    TPerson* choir = nullptr;
};

TEST_F(ReportSelectionTest, StoredSelectionsReloadAndSaveUnchanged) {
    Serve(cat, reader, mass);
    struct TCase {
        const char* name;
        TReportType kind;
        QString persons;
        QString roles;
        QStringList people;
        QStringList checkedRoles;
        QString savedPersons;
        QString savedRoles;
    };
    const QString list = Ids({kMasterCopyID, ann->IDX});
    const QString roleList =
        SelectionText(QStringList{QString::number(usher->IDX), RoleGroupEntry(ministry->IDX)});
    // Stored lists are reloaded as checks and saved unchanged, and the keywords ALL, NONE and
    // ONROSTER come back as keywords. ALL checks the individual people and roles but not the
    // household, the group person or the role group. Empty strings, as in a new definition, check
    // the scheduled people and all roles, and save as ONROSTER and ALL. An individual schedule
    // checks every role whatever was stored.
    const TCase cases[] = {
        {"master copy and a person",
         rtMaster,
         list,
         roleList,
         {kMasterCopyCaption, ann->Name()},
         {"Usher", "Ministry"},
         list,
         roleList},
        {"every person",
         rtMaster,
         "ALL",
         "ALL",
         QStringList{ann->Name(), bob->Name(), cat->Name(), dan->Name()},
         {"Reader", "Usher"},
         "ALL",
         "ALL"},
        {"nobody", rtCalendar, "NONE", "NONE", {}, {}, "NONE", "NONE"},
        {"the scheduled",
         rtMaster,
         "ONROSTER",
         "ALL",
         {cat->Name()},
         {"Reader", "Usher"},
         "ONROSTER",
         "ALL"},
        {"a new definition",
         rtMaster,
         "",
         "",
         {cat->Name()},
         {"Reader", "Usher"},
         "ONROSTER",
         "ALL"},
        {"individual takes every role",
         rtIndividual,
         Ids({cat->IDX}),
         Ids({usher->IDX}),
         {cat->Name()},
         {"Reader", "Usher"},
         Ids({cat->IDX}),
         "ALL"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TReportParms stored;
        stored.ReportType = c.kind;
        stored.Persons = c.persons;
        stored.Roles = c.roles;
        stored.Events = Ids({mass->IDX});
        TReportSelection selection(roster);
        selection.Load(stored);
        QStringList expected = c.people;
        expected.sort();
        EXPECT_EQ(CheckedPeople(selection), expected);
        EXPECT_EQ(CheckedRoles(selection), c.checkedRoles);
        EXPECT_TRUE(selection.EventChecked(mass));
        EXPECT_FALSE(selection.EventChecked(vigil));
        TReportParms saved;
        selection.Save(saved);
        EXPECT_EQ(saved.Persons, c.savedPersons);
        EXPECT_EQ(saved.Roles, c.savedRoles);
        EXPECT_EQ(saved.Events, Ids({mass->IDX}));
    }
}

TEST_F(ReportSelectionTest, MasterCopyStandsAloneAndLeadsTheList) {
    TReportSelection s(roster);
    s.SetKind(rtMaster);
    // Kinds that show the master copy put it first, so index 0 in the calls below refers to it.
    ASSERT_TRUE(s.People().front().IsMasterCopy());
    s.SelectAllPeople();
    EXPECT_FALSE(s.MasterCopyChecked()) << "Select All leaves the master copy out";
    s.SetPersonChecked(0, true);
    EXPECT_EQ(CheckedPeople(s), QStringList{kMasterCopyCaption})
        << "checking the master copy clears the others";
    // After the master copy is checked, another person may still be added, and the master copy's
    // id leads the saved list.
    s.SetPersonChecked(2, true);
    TReportParms saved;
    s.Save(saved);
    EXPECT_TRUE(saved.Persons.startsWith(";-1;")) << saved.Persons.toStdString();

    for (int i = 0; i < int(s.People().size()); ++i)
        s.SetPersonChecked(i, false);
    // Unchecking every entry one by one leaves the button at clear-all; checking everyone except
    // the master copy leaves it at none, not all.
    EXPECT_EQ(s.PeopleButton(), cbClearAll) << "a click that unchecks the last one";
    for (int i = 1; i < int(s.People().size()); ++i)
        s.SetPersonChecked(i, true);
    EXPECT_EQ(s.PeopleButton(), cbNone) << "all but the master copy is not all";

    // The second master kind has no master copy entry, while the calendar brings it back.
    s.SetKind(rtMasterII);
    EXPECT_FALSE(s.People().front().IsMasterCopy());
    s.SetKind(rtCalendar);
    EXPECT_TRUE(s.People().front().IsMasterCopy());
    // Selecting the scheduled people drops a checked master copy.
    s.IsScheduledPeople();
    EXPECT_FALSE(s.MasterCopyChecked());
}

// Ann reads at mass and the choir ushers at the vigil, both on 2 June. Ann's turn also counts for
// the Smith household, but not for Bob, and the choir's turn counts for Dan. A turn counts only if
// its day is in the period, its event is checked and its role, or a checked group holding that
// role, is checked.
TEST_F(ReportSelectionTest, IsScheduledFollowsPeriodEventsRolesAndRelations) {
    Serve(ann, reader, mass);
    Serve(choir, usher, vigil);
    struct TCase {
        const char* name;
        std::function<void(TReportSelection&)> change;
        std::vector<TPerson*> scheduled;
    };
    const auto uncheck = [](TReportSelection& s, const QString& name) {
        for (int i = 0; i < int(s.Roles().size()); ++i)
            if (s.Roles()[std::size_t(i)].Name() == name)
                s.SetRoleChecked(i, false);
    };
    const TCase cases[] = {
        {"as stored", [](TReportSelection&) {}, {ann, smiths, choir, dan}},
        {"period after the turns",
         [](TReportSelection& s) { s.SetDates(Day(2024, 6, 3), Day(2024, 6, 30)); },
         {}},
        {"period of the last day only",
         [](TReportSelection& s) { s.SetDates(Day(2024, 6, 2), Day(2024, 6, 2)); },
         {ann, smiths, choir, dan}},
        {"vigil not checked",
         [this](TReportSelection& s) {
             for (int i = 0; i < int(s.Events().size()); ++i)
                 if (s.Events()[std::size_t(i)].Event == vigil)
                     s.SetEventChecked(i, false);
         },
         {ann, smiths}},
        {"reader unchecked, its group still checked",
         [&uncheck](TReportSelection& s) { uncheck(s, "Reader"); },
         {ann, smiths, choir, dan}},
        {"reader and its group unchecked",
         [&uncheck](TReportSelection& s) {
             uncheck(s, "Reader");
             uncheck(s, "Ministry");
         },
         {choir, dan}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TReportSelection s(roster);
        s.SelectAllRoles();
        for (int i = 0; i < int(s.Roles().size()); ++i)
            s.SetRoleChecked(i, !s.Roles()[std::size_t(i)].IsSeparator());
        s.SetMergeRecipient(mrIndividuals);
        c.change(s);
        for (TPerson* p : {ann, bob, cat, dan, smiths, choir}) {
            const bool expected =
                std::find(c.scheduled.begin(), c.scheduled.end(), p) != c.scheduled.end();
            EXPECT_EQ(s.IsScheduled(p), expected) << p->Name().toStdString();
        }
    }
}

TEST_F(ReportSelectionTest, HouseholdTurnCountsForItsMembers) {
    // The turn belongs to the household, yet its member Bob counts as scheduled while Cat does
    // not.
    Slot(usher, At(2024, 6, 2, 10), mass)->AddOccupant(smiths);
    TReportSelection s(roster);
    s.SetKind(rtIndividual);
    s.SelectAllRoles();
    EXPECT_TRUE(s.IsScheduled(bob));
    EXPECT_FALSE(s.IsScheduled(cat));
    // With household members as recipients the people list shrinks to the one household entry,
    // checked because of its turn.
    s.SetMergeRecipient(mrHouseholdMembers);
    ASSERT_EQ(s.People().size(), 1u) << "households stand for their members";
    EXPECT_TRUE(s.People().front().Checked);
}

TEST_F(ReportSelectionTest, ReportRolesAndDatesFollowTheChecks) {
    TValidRoleEvent vigilOnly;
    vigilOnly.Event = vigil;
    // The usher is valid only at the vigil, while only mass is checked below, so the usher has no
    // event in this report.
    usher->AddValidEvent(&vigilOnly);
    roster.Roles->ShowUnscheduled(true);
    TReportSelection s(roster);
    for (int i = 0; i < int(s.Events().size()); ++i)
        s.SetEventChecked(i, s.Events()[std::size_t(i)].Event == mass);
    s.SetDates(Day(2024, 6, 2), Day(2024, 6, 3));

    s.SetKind(rtIndividual);
    std::vector<QString> names;
    for (const TRoleEntry& e : s.ReportRoles())
        names.push_back(e.Name());
    EXPECT_EQ(names, (std::vector<QString>{"Reader", "Ministry"}))
        << "unchecked roles count on the individual schedule, the usher's event is not "
           "checked, the unscheduled role never shows";

    // Outside the individual schedule no role is reported until roles are checked; selecting all
    // brings one role, as ALL does not check the group.
    s.SetKind(rtMaster);
    EXPECT_TRUE(s.ReportRoles().empty()) << "only checked roles elsewhere";
    s.SelectAllRoles();
    EXPECT_EQ(s.ReportRoles().size(), 1u);

    // Only mass is checked and the period spans 2 and 3 June, so there is one date a day, at
    // mass's 10 o'clock.
    const TDateArray dates = s.ReportDates();
    ASSERT_EQ(dates.size(), 2u);
    EXPECT_NEAR(dates[0].Date, At(2024, 6, 2, 10), 1e-6);
    EXPECT_NEAR(dates[1].Date, At(2024, 6, 3, 10), 1e-6);
    EXPECT_EQ(dates[1].Event, QStringLiteral("Mass"));
}

// Names are matched ignoring case and surrounding spaces. With no login every definition is found;
// once logged in, a user finds definitions owned by nobody or by themselves, so Bob cannot find
// Ann's "Mine" while Ann can.
TEST_F(ReportSelectionTest, DefinitionsOfOtherUsersAreNotFound) {
    TReportParms* mine = roster.Reports->AddItem(0);
    mine->SetName(QStringLiteral("Mine"));
    mine->SetLoginUserID(ann->IDX);
    TReportParms* shared = roster.Reports->AddItem(0);
    shared->SetName(QStringLiteral("Rota"));

    EXPECT_EQ(FindDefinition(roster, QStringLiteral("  rota ")), shared);
    EXPECT_EQ(FindDefinition(roster, QStringLiteral("mine")), mine) << "no login: all rights";
    TCredentials bobs(bob);
    CurrentLogin() = {bob, &bobs};
    EXPECT_EQ(FindDefinition(roster, QStringLiteral("mine")), nullptr);
    EXPECT_EQ(FindDefinition(roster, QStringLiteral("Rota")), shared);
    TCredentials anns(ann);
    CurrentLogin() = {ann, &anns};
    EXPECT_EQ(FindDefinition(roster, QStringLiteral("Mine")), mine);
}

} // namespace
