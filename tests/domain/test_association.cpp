/*
 * Tests associations between people in a roster: how they make people related, how compatibility
 * is decided for an event and role, how they read as text, and how they are saved, loaded and
 * upgraded from older file versions. The fixture owns one roster, clears it before and after each
 * test, and provides two events and two roles. RelatedPersons is a cache rebuilt by
 * GetHasAssociation, so Associate clears it after each addition, and tests that change an existing
 * association's fields call ClearRelatedPersons themselves before checking relations. Reload
 * round-trips the personnel through saved lines to exercise loading.
 */
#include <gtest/gtest.h>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "foundation/debug_log.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

class AssociationTest : public ::testing::Test {
protected:
    void SetUp() override {
        roster.Clear();
        morning = Event(QStringLiteral("Morning"));
        evening = Event(QStringLiteral("Evening"));
        reader = Role(QStringLiteral("Reader"));
        usher = Role(QStringLiteral("Usher"));
    }
    void TearDown() override { roster.Clear(); }

    TPersonList& People() { return *roster.Personnel; }
    // The associations live in the personnel list, not directly in the roster.
    TrvoCollectionOf<TAssociation>& Constraints() { return *People().Constraints; }

    TDatePattern* Event(const QString& name) {
        TDatePattern* e = roster.Patterns->AddItem(0);
        e->SetName(name);
        return e;
    }
    TRole* Role(const QString& name) {
        TRole* r = roster.Roles->AddItem(0);
        r->SetName(name);
        return r;
    }
    // Every individual shares the family name "Lee", so the text tests expect names such as "Bob
    // Lee".
    TPerson* Individual(const QString& name) {
        TPerson* p = People().AddItem(0);
        p->SetNames(QStringLiteral("Lee"), name, QString());
        return p;
    }
    TAssociation* Associate(TPerson* a, TPerson* b, TConstraintStrength s) {
        TAssociation* x = Constraints().AddItem(0);
        x->Person = a;
        x->Person2 = b;
        x->CompatibleStrength = s;
        // Without clearing the cache, people whose relations were already computed would not see
        // the new association.
        People().ClearRelatedPersons();
        return x;
    }
    static bool Related(TPerson* p, TPerson* q) {
        // Rebuilds p's relation cache before searching it.
        p->GetHasAssociation();
        return std::find(p->RelatedPersons.begin(), p->RelatedPersons.end(), q) !=
               p->RelatedPersons.end();
    }
    // Writes the personnel to lines, empties it and reads the lines back, finishing with LoadDone
    // as the other load tests do.
    void Reload() {
        const QStringList lines = SaveLines(People());
        People().Clear();
        LoadLines(People(), lines);
        People().LoadDone();
    }

    TRoster roster;
    TDatePattern* morning = nullptr;
    TDatePattern* evening = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
};

TEST_F(AssociationTest, OneWayAssociationRelatesOnlyTheSecondToTheFirst) {
    TPerson* a = Individual(QStringLiteral("Ann"));
    TPerson* b = Individual(QStringLiteral("Bob"));
    TAssociation* x = Associate(a, b, csNever);
    // In one-way mode only the first person counts the second as related, and the second has no
    // association at all.
    x->UniDirectional = true;
    EXPECT_TRUE(Related(a, b));
    EXPECT_FALSE(Related(b, a));
    EXPECT_FALSE(b->GetHasAssociation());
    x->UniDirectional = false;
    People().ClearRelatedPersons();
    EXPECT_TRUE(Related(b, a));
    // A null person matches any related person, as long as the strength given matches.
    EXPECT_TRUE(a->HasRelatedPerson(nullptr, csNever));
    EXPECT_FALSE(a->HasRelatedPerson(b, csNever));
    EXPECT_FALSE(a->HasRelatedPerson(nullptr, csMild));
    // no preference relates nobody
    x->CompatibleStrength = csNil;
    People().ClearRelatedPersons();
    EXPECT_FALSE(a->GetHasAssociation());
}

TEST_F(AssociationTest, AlwaysTogetherHouseholdRelatesItsMembers) {
    TPerson* h = People().AddPerson(QStringLiteral("Lee"), ptHousehold);
    TPerson* a = Individual(QStringLiteral("Ann"));
    TPerson* b = Individual(QStringLiteral("Bob"));
    TPerson* c = Individual(QStringLiteral("Cy"));
    for (TPerson* p : {a, b, c})
        p->SetHousehold(h);
    // Keeping a household together always relates every pair of members; AlwaysTogetherPersons
    // lists the household first, then the other members without the person asked.
    h->SetKeepTogether(csAlways);

    EXPECT_TRUE(Related(a, b));
    EXPECT_TRUE(Related(b, c));
    EXPECT_EQ(a->AlwaysTogetherPersons, (std::vector<TPerson*>{h, b, c}));
    EXPECT_EQ(a->Associations.front(), h->GrpAssoc);

    // bound to one role, the partners stay related but are not always together
    h->GrpAssoc->RRG->Role = reader;
    People().ClearRelatedPersons();
    EXPECT_TRUE(Related(a, b));
    EXPECT_TRUE(a->AlwaysTogetherPersons.empty());

    // an association with the household reaches its members
    TPerson* friendOf = Individual(QStringLiteral("Dee"));
    // An association with the household itself reaches each member, in both directions.
    Associate(friendOf, h, csMild);
    EXPECT_TRUE(Related(friendOf, c));
    EXPECT_TRUE(Related(c, friendOf));
}

TEST_F(AssociationTest, CompatibleHonoursTheEventAndRoleBinding) {
    TPerson* a = Individual(QStringLiteral("Ann"));
    TPerson* b = Individual(QStringLiteral("Bob"));
    TAssociation* x = Associate(a, b, csStrongAnti);
    // Compatible returns the strength only when the event matches (no event means all events) and
    // the role matches; otherwise it returns csNil.
    EXPECT_EQ(x->Compatible(morning, reader), csStrongAnti);
    x->Event = evening;
    EXPECT_EQ(x->Compatible(morning, reader), csNil);
    EXPECT_EQ(x->Compatible(evening, reader), csStrongAnti);

    TRoleGroup* music = roster.RoleGroups->AddItem(0);
    music->SetName(QStringLiteral("Music"));
    music->Add(reader);
    // With a role group set, the role must belong to that group: reader does, usher does not.
    x->RRG->RoleGroup = music;
    EXPECT_EQ(x->Compatible(evening, reader), csStrongAnti);
    EXPECT_EQ(x->Compatible(evening, usher), csNil);

    EXPECT_EQ(x->OtherPerson(a), b);
    EXPECT_EQ(x->OtherPerson(b), a);
    // MatchesPersons ignores order and takes null as any partner; FindAssociation also needs the
    // same event and the same role binding.
    EXPECT_TRUE(x->MatchesPersons(b, nullptr));
    EXPECT_TRUE(x->MatchesPersons(b, a));
    EXPECT_FALSE(x->MatchesPersons(b, Individual(QStringLiteral("Cy"))));
    EXPECT_EQ(People().FindAssociation(b, a, evening, x->RRG.get()), x);
    EXPECT_EQ(People().FindAssociation(b, a, evening, nullptr), nullptr);
    EXPECT_EQ(People().FindAssociation(b, a, morning, x->RRG.get()), nullptr);
}

// The most specific matching association decides: one bound to the event and role beats one bound
// only to the role, which beats one bound to neither.
TEST_F(AssociationTest, MostSpecificAssociationDecidesCompatibility) {
    TPerson* a = Individual(QStringLiteral("Ann"));
    TPerson* b = Individual(QStringLiteral("Bob"));
    Associate(a, b, csMild);
    EXPECT_EQ(a->Compatibility(b, morning, usher, reader), csMild);

    TAssociation* inRole = Associate(a, b, csNever);
    inRole->RRG->Role = reader;
    People().ClearRelatedPersons();
    // bound to the role being filled, and the other serves in it too
    EXPECT_EQ(a->Compatibility(b, morning, reader, reader), csNever);
    EXPECT_EQ(a->Compatibility(b, morning, usher, reader), csMild);

    TAssociation* onEvent = Associate(a, b, csStrong);
    onEvent->RRG->Role = reader;
    onEvent->Event = evening;
    People().ClearRelatedPersons();
    EXPECT_EQ(a->Compatibility(b, evening, reader, reader), csStrong);
    EXPECT_EQ(a->Compatibility(b, morning, reader, reader), csNever);

    // With IgnoreConstraints set, every pair gives csNil, whatever associations exist.
    roster.BuildOptions.IgnoreConstraints = true;
    EXPECT_EQ(a->Compatibility(b, evening, reader, reader), csNil);
    roster.BuildOptions.IgnoreConstraints = false;
}

// Against a household, the members' strengths are averaged and rounded half to even; csAlways from
// one member wins over an average, and csNever wins even over csAlways.
TEST_F(AssociationTest, CompatibilityWithAHouseholdCombinesItsMembers) {
    TPerson* p = Individual(QStringLiteral("Pat"));
    TPerson* h = People().AddPerson(QStringLiteral("Ng"), ptHousehold);
    TPerson* m1 = People().AddPerson(QStringLiteral("Ng, Al"), ptPerson);
    TPerson* m2 = People().AddPerson(QStringLiteral("Ng, Bo"), ptPerson);
    m1->SetHousehold(h);
    m2->SetHousehold(h);
    TAssociation* x1 = Associate(p, m1, csStrongAnti);
    TAssociation* x2 = Associate(p, m2, csMild);
    // (1 + 4) / 2 = 2.5 rounds half to even
    EXPECT_EQ(p->Compatibility(h, morning, reader, reader), csMildAnti);
    // (4 + 5) / 2 = 4.5 rounds to even as well
    x1->CompatibleStrength = csMild;
    x2->CompatibleStrength = csStrong;
    EXPECT_EQ(p->Compatibility(h, morning, reader, reader), csMild);
    x2->CompatibleStrength = csAlways;
    EXPECT_EQ(p->Compatibility(h, morning, reader, reader), csAlways);
    x1->CompatibleStrength = csNever;
    EXPECT_EQ(p->Compatibility(h, morning, reader, reader), csNever);
    // an association with the household itself comes first
    Associate(p, h, csMild);
    EXPECT_EQ(p->Compatibility(h, morning, reader, reader), csMild);
}

TEST_F(AssociationTest, TextsForThePersonAndForTheList) {
    TPerson* a = Individual(QStringLiteral("Ann"));
    TPerson* b = Individual(QStringLiteral("Bob"));
    TAssociation* x = Associate(a, b, csStrong);
    // With a person given, the text names the other person, then event, role, strength and any
    // flags, separated by " / ", with placeholders for all events or roles.
    EXPECT_EQ(x->AsText(a, nfPrefname),
              QStringLiteral("Bob Lee / <All Events> / <All Roles> / Strongly prefer together"));
    x->Event = morning;
    x->RRG->Role = reader;
    x->SameRole = true;
    x->UniDirectional = true;
    EXPECT_EQ(x->AsText(b, nfPrefname),
              QStringLiteral("Ann Lee / Morning / Reader / Strongly prefer together / Always in "
                             "same role / One-way association"));
    // With no person, the text is tab-separated columns for a list: strength, both people, role,
    // event, same role and one-way, ending with a tab.
    EXPECT_EQ(x->AsText(nullptr, nfPrefnameLastname),
              QStringLiteral("Strongly prefer together\tAnn Lee\tBob Lee\tReader\tMorning\t"
                             "Always in same role\tOne-way association\t"));

    TPerson* h = People().AddPerson(QStringLiteral("Ng"), ptHousehold);
    h->SetKeepTogether(csMild);
    EXPECT_EQ(h->GrpAssoc->AsText(h, nfPrefname),
              QStringLiteral("<Group Association> / <All Events> / <All Roles> / Mildly prefer "
                             "together"));
    // Empty flag columns still appear, so columns line up for every row.
    EXPECT_EQ(h->GrpAssoc->AsText(nullptr, nfPrefname),
              QStringLiteral("Mildly prefer together\tNg\t<Group Association>\t<All Roles>\t"
                             "<All Events>\t\t\t"));
}

// Every field is written as a tag; after reloading, the saved lines must be identical and the
// event, role and group must resolve to the same objects.
TEST_F(AssociationTest, EveryTagSurvivesSaveAndLoad) {
    TPerson* a = Individual(QStringLiteral("Ann"));
    TPerson* b = Individual(QStringLiteral("Bob"));
    TAssociation* x = Associate(a, b, csStrongAnti);
    x->Event = morning;
    x->SameRole = true;
    x->UniDirectional = true;
    x->RRG->Role = reader;
    TRoleGroup* music = roster.RoleGroups->AddItem(0);
    music->SetName(QStringLiteral("Music"));
    TAssociation* y = Associate(b, a, csMild);
    y->RRG->RoleGroup = music;

    const QStringList before = SaveLines(People());
    const QString text = before.join(u'\n');
    for (const char* tag :
         {"<PersonConstraint ID=\"1\">", "<Person1>", "<Person2>", "<Event>", "<SameRole>T",
          "<UniDirectional>T", "<Role>", "<RoleGroup>", "<CompatibleStrength>1"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(tag))) << tag;
    Reload();
    EXPECT_EQ(SaveLines(People()), before);
    TAssociation* loaded = Constraints().FindIndex(1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->RRG->Role, reader);
    EXPECT_EQ(loaded->Event, morning);
    EXPECT_EQ(Constraints().FindIndex(2)->RRG->RoleGroup, music);
}

TEST_F(AssociationTest, LoadingDropsWhatNoLongerResolves) {
    TPerson* a = Individual(QStringLiteral("Ann"));
    TPerson* b = Individual(QStringLiteral("Bob"));
    TPerson* h = People().AddPerson(QStringLiteral("Ng"), ptHousehold);
    Associate(a, b, csMild);
    Associate(h, a, csStrong);
    const int survivor = Associate(h, b, csStrong)->IDX;
    People().DestroyItem(a);
    // Deleting a person also deletes each association that names them, so two of the three go.
    EXPECT_EQ(Constraints().Count(), 1);

    // the association's second person was deleted behind its back
    TAssociation* orphan = Associate(b, nullptr, csMild);
    ASSERT_EQ(orphan->Person2, nullptr);
    const QString comment = QStringLiteral("Bring cakes");
    TPerson* c = People().AddPerson(comment, ptComment);
    Associate(b, c, csMild);
    Reload();
    ASSERT_EQ(Constraints().Count(), 1);
    EXPECT_EQ(Constraints().At(0)->IDX, survivor);
}

// A file older than the current format links a group to a person with the old Person form; on
// loading that link becomes group membership, the association holding only a household is dropped,
// and the strength stored as 6 loads as csStrong.
TEST_F(AssociationTest, OldFilesTurnGroupLinksIntoMembersAndSoftenAlways) {
    roster.OldVersion = 1.9;
    TGlobalIO io;
    io.InitialiseFromLines({
        QStringLiteral("<Personnel>"),
        QStringLiteral("<Person ID=\"1\">"),
        QStringLiteral("<FamilyName>Choir</FamilyName>"),
        QStringLiteral("<PersonType>2</PersonType>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<Person ID=\"2\">"),
        QStringLiteral("<FamilyName>Lee</FamilyName>"),
        QStringLiteral("<PreferredName>Ann</PreferredName>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<Person ID=\"3\">"),
        QStringLiteral("<FamilyName>Lee</FamilyName>"),
        QStringLiteral("<PreferredName>Bob</PreferredName>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<Person ID=\"4\">"),
        QStringLiteral("<FamilyName>Ng</FamilyName>"),
        QStringLiteral("<PersonType>1</PersonType>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<PersonConstraints>"),
        QStringLiteral("<PersonConstraint ID=\"1\">"),
        QStringLiteral("<Person ID=\"1\">1</Person>"),
        QStringLiteral("<Person ID=\"2\">2</Person>"),
        QStringLiteral("<CompatibleStrength>3</CompatibleStrength>"),
        QStringLiteral("</PersonConstraint>"),
        QStringLiteral("<PersonConstraint ID=\"2\">"),
        QStringLiteral("<Person1>2</Person1>"),
        QStringLiteral("<Person2>3</Person2>"),
        QStringLiteral("<CompatibleStrength>6</CompatibleStrength>"),
        QStringLiteral("</PersonConstraint>"),
        QStringLiteral("<PersonConstraint ID=\"3\">"),
        QStringLiteral("<Person1>4</Person1>"),
        QStringLiteral("<CompatibleStrength>6</CompatibleStrength>"),
        QStringLiteral("</PersonConstraint>"),
        QStringLiteral("</PersonConstraints>"),
        QStringLiteral("</Personnel>"),
    });
    // The opening tag is read first, because LoadPeople expects to start inside the personnel
    // section.
    io.ReadTagField(People().XMLTag());
    People().LoadPeople(io);
    People().LoadDone();

    TPerson* choir = People().FindIndex(1);
    ASSERT_EQ(choir->GroupMembers.size(), 1u);
    EXPECT_EQ(choir->GroupMembers[0]->IDX, 2);
    ASSERT_EQ(Constraints().Count(), 1);
    EXPECT_EQ(Constraints().At(0)->IDX, 2);
    EXPECT_EQ(Constraints().At(0)->CompatibleStrength, csStrong);
}

TEST_F(AssociationTest, LiteralAlwaysTogetherKeepsOldStrengths) {
    // In this format a person with LiteralAlwaysTogether keeps csAlways on the association where
    // they are Person1, while the reverse association is still softened to csStrong.
    roster.OldVersion = 2.03;
    const QStringList lines = {
        QStringLiteral("<Personnel>"),
        QStringLiteral("<Person ID=\"1\">"),
        QStringLiteral("<FamilyName>Lee</FamilyName>"),
        QStringLiteral("<PreferredName>Ann</PreferredName>"),
        QStringLiteral("<LiteralAlwaysTogether>T</LiteralAlwaysTogether>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<Person ID=\"2\">"),
        QStringLiteral("<FamilyName>Lee</FamilyName>"),
        QStringLiteral("<PreferredName>Bob</PreferredName>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<PersonConstraints>"),
        QStringLiteral("<PersonConstraint ID=\"1\">"),
        QStringLiteral("<Person1>1</Person1>"),
        QStringLiteral("<Person2>2</Person2>"),
        QStringLiteral("<CompatibleStrength>6</CompatibleStrength>"),
        QStringLiteral("</PersonConstraint>"),
        QStringLiteral("<PersonConstraint ID=\"2\">"),
        QStringLiteral("<Person1>2</Person1>"),
        QStringLiteral("<Person2>1</Person2>"),
        QStringLiteral("<CompatibleStrength>6</CompatibleStrength>"),
        QStringLiteral("</PersonConstraint>"),
        QStringLiteral("</PersonConstraints>"),
        QStringLiteral("</Personnel>"),
    };
    LoadLines(People(), lines);
    People().LoadDone();
    EXPECT_EQ(Constraints().FindIndex(1)->CompatibleStrength, csAlways);
    EXPECT_EQ(Constraints().FindIndex(2)->CompatibleStrength, csStrong);
}

TEST_F(AssociationTest, DestroyingAnAssociationLeavesNoStaleRelation) {
    TPerson* h = People().AddPerson(QStringLiteral("Ng"), ptHousehold);
    TPerson* a = Individual(QStringLiteral("Ann"));
    TPerson* b = Individual(QStringLiteral("Bob"));
    a->SetHousehold(h);
    b->SetHousehold(h);
    h->SetKeepTogether(csStrong);
    ASSERT_TRUE(Related(a, b));
    // Destroying the group association clears the household's pointer and marks members for
    // recalculation, so no cached relation outlives it.
    Constraints().DestroyItem(h->GrpAssoc);
    EXPECT_EQ(h->GrpAssoc, nullptr);
    EXPECT_FALSE(a->FHCCalculated);
    EXPECT_FALSE(Related(a, b));
}

} // namespace
