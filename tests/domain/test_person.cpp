/*
 * Tests for TPerson and TPersonList: name capitalising and formatting, namesake initials, sort
 * keys, personal data and links to households and groups. They also cover relation queries,
 * filtered groups, event priorities, contact fallbacks, enforced breaks, usage targets,
 * keep-together associations, persistence, AssignFrom, lookups and enumeration. The fixture clears
 * a roster and gives it a June 2024 date range. People are added through the roster's Personnel
 * list, so namesake checks, filtered groups and lookups see every entry. Persistence tests save
 * the list to lines, reload it and require an identical second save. The legacy-load tests feed
 * hand-written lines to LoadPeople, then call LoadDone.
 */
#include <QDate>
#include <algorithm>
#include <gtest/gtest.h>

#include "document/credentials.h"
#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/people_filter.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role_group.h"
#include "engine/usage.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

// The date is ten days before the birthday that many years ago, so Age() is exactly years today.
// For 17 the person was born 17 years and 10 days ago and is 17.
QString DobForAge(int years) {
    return QDate::currentDate().addYears(-years).addDays(-10).toString(Qt::ISODate);
}

class PersonTest : public ::testing::Test {
protected:
    // Fixing the roster's start and end dates keeps every test on the same June 2024 range
    // whatever the current date.
    void SetUp() override {
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 1));
        roster.SetEndDate(Day(2024, 6, 30));
    }
    void TearDown() override { roster.Clear(); }

    TPersonList& People() { return *roster.Personnel; }

    // New individuals go into the roster's own list, so list-wide rules such as namesakes and
    // first-name labels apply to them.
    TPerson* Individual(const QString& family, const QString& preferred,
                        const QString& initials = QString()) {
        TPerson* p = People().AddItem(0);
        p->SetNames(family, preferred, initials);
        return p;
    }

    // AddPerson splits the text for the given type. For example, "Brown, mary T" becomes family
    // Brown, preferred Mary and initials T.
    TPerson* Entry(TPersonType type, const QString& name) { return People().AddPerson(name, type); }

    TDatePattern* Event(const QString& name) {
        TDatePattern* event = roster.Patterns->AddItem(0);
        event->SetName(name);
        return event;
    }

    // This adds one ad hoc date spec to the pattern, starting at the given serial date and lasting
    // the given hours. A pattern that has such a rule is kept on load, while a pattern with no
    // rule is dropped.
    static TDateSpec* AdhocRule(TDatePattern* pattern, double start, double hours) {
        TDateSpec* spec = pattern->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = start;
        spec->DurationHours = hours;
        return spec;
    }

    // The IsReferenced flags on absence and preassignment patterns are cleared before loading.
    // This lets the reloaded people claim the same patterns again, because a pattern that is
    // already taken is not given to another person on load.
    void Reload() {
        const QStringList lines = SaveLines(People());
        People().Clear();
        for (TDatePatternList* list : {roster.Absences.get(), roster.Preassignments.get()}) {
            for (TDatePattern* p : list->Items())
                p->IsReferenced = false;
        }
        // LoadDone comes after the lines are loaded, so links stored by ID can be turned into
        // pointers.
        LoadLines(People(), lines);
        People().LoadDone();
    }

    TRoster roster;
};

// A particle such as "de" inside a name is lowered, while other words get a capital first letter.
// "3RD" becomes "3rd" and the single letter "i" becomes "I".
TEST(PersonNameTest, CapitalisesTypedFirstNames) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("MARY-ANNE"), QStringLiteral("Mary-Anne")},
        {QStringLiteral("john paul"), QStringLiteral("John Paul")},
        {QStringLiteral("VAN DE BERG"), QStringLiteral("Van de Berg")},
        // the last word follows the general rule only
        {QStringLiteral("anne de"), QStringLiteral("Anne De")},
        // a short word before "." keeps the general rule; a word without vowels stays upper
        {QStringLiteral("mary j. blige"), QStringLiteral("Mary J. Blige")},
        {QStringLiteral("TJ"), QStringLiteral("TJ")},
        {QStringLiteral("3RD"), QStringLiteral("3rd")},
        {QStringLiteral("ann i lee"), QStringLiteral("Ann I Lee")},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(CapitaliseName(typed), expected) << typed.toStdString();
}

// Name() is "Family, Preferred Initials", with the first name capitalised and the initials in
// upper case. ViewName gives "Preferred Family" while there is a first name; without one it falls
// back to Name().
TEST_F(PersonTest, SortNameFollowsTheNameParts) {
    TPerson* p = Individual(QStringLiteral("Smith"), QStringLiteral("john"), QStringLiteral("k"));
    EXPECT_EQ(p->Name(), QStringLiteral("Smith, John K"));
    EXPECT_EQ(p->Initials(), QStringLiteral("K"));
    EXPECT_EQ(p->ViewName(), QStringLiteral("John Smith"));
    p->SetInitials(QString());
    EXPECT_EQ(p->Name(), QStringLiteral("Smith, John"));
    p->SetPreferredName(QString());
    p->SetInitials(QStringLiteral("b"));
    EXPECT_EQ(p->Name(), QStringLiteral("Smith, B"));
    EXPECT_EQ(p->ViewName(), QStringLiteral("Smith, B"));
    p->SetInitials(QString());
    EXPECT_EQ(p->Name(), QStringLiteral("Smith"));

    // A household keeps its whole text as its name, even in first-name format.
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith Family"));
    EXPECT_EQ(h->Name(), QStringLiteral("Smith Family"));
    EXPECT_EQ(h->FormattedName(nfPrefname), QStringLiteral("Smith Family"));

    TPerson* c = Entry(ptPerson, QStringLiteral("Brown, mary T"));
    EXPECT_EQ(c->FamilyName(), QStringLiteral("Brown"));
    EXPECT_EQ(c->PreferredName(), QStringLiteral("Mary"));
    EXPECT_EQ(c->Initials(), QStringLiteral("T"));
    // Turning an entry into a comment changes its type, makes the comment text its name and clears
    // the first name.
    c->SetComment(QStringLiteral("Bring cakes"));
    EXPECT_EQ(c->PersonType, ptComment);
    EXPECT_EQ(c->Name(), QStringLiteral("Bring cakes"));
    EXPECT_TRUE(c->PreferredName().isEmpty());
}

// A first-name label adds the shortest start of the family name that tells apart people with the
// same first name. "John" and "Johanna" count as different names.
TEST_F(PersonTest, FirstNameLabelsTakeJustEnoughOfTheFamilyName) {
    TPerson* smith = Individual(QStringLiteral("Smith"), QStringLiteral("John"));
    TPerson* brown = Individual(QStringLiteral("Brown"), QStringLiteral("John"));
    TPerson* mary = Individual(QStringLiteral("Jones"), QStringLiteral("Mary"));
    EXPECT_EQ(smith->FormattedName(nfPrefname), QStringLiteral("John S"));
    EXPECT_EQ(brown->FormattedName(nfPrefname), QStringLiteral("John B"));
    EXPECT_EQ(mary->FormattedName(nfPrefname), QStringLiteral("Mary"));
    // comparisons are exact: "john" is another first name
    TPerson* lower = Individual(QStringLiteral("Sharp"), QStringLiteral("Johanna"));
    EXPECT_EQ(lower->FormattedName(nfPrefname), QStringLiteral("Johanna"));
    EXPECT_EQ(smith->FormattedName(nfPrefname), QStringLiteral("John S"));
    // Adding John Sharp makes one letter too few, since Smith and Sharp share "S". Both labels
    // therefore grow to two letters, "Sm" and "Sh", and Brown stays "B".
    TPerson* sharp = Individual(QStringLiteral("Sharp"), QStringLiteral("John"));
    EXPECT_EQ(sharp->FormattedName(nfPrefname), QStringLiteral("John Sh"));
    EXPECT_EQ(smith->FormattedName(nfPrefname), QStringLiteral("John Sm"));

    // FindFormatted trims blanks before comparing, and an empty text finds nobody.
    EXPECT_EQ(People().FindFormatted(QStringLiteral("  John B "), nfPrefname), brown);
    EXPECT_EQ(People().FindFormatted(QString(), nfPrefname), nullptr);
}

// People with the same family and first name are told apart by their initials. Tom has no
// namesake, so he shows no initial. The last-name-first format puts a point after the initial.
TEST_F(PersonTest, NamesakesAreToldApartByInitials) {
    TPerson* k = Individual(QStringLiteral("Lee"), QStringLiteral("Anne"), QStringLiteral("K"));
    TPerson* m = Individual(QStringLiteral("Lee"), QStringLiteral("Anne"), QStringLiteral("M"));
    TPerson* tom = Individual(QStringLiteral("Lee"), QStringLiteral("Tom"), QStringLiteral("R"));
    EXPECT_EQ(k->FormattedName(nfPrefnameLastname), QStringLiteral("Anne K Lee"));
    EXPECT_EQ(m->FormattedName(nfPrefnameLastname), QStringLiteral("Anne M Lee"));
    EXPECT_EQ(k->FormattedName(nfLastnamePrefname), QStringLiteral("Lee, Anne K."));
    EXPECT_EQ(m->FormattedName(nfLastnamePrefname), QStringLiteral("Lee, Anne M."));
    EXPECT_EQ(tom->FormattedName(nfPrefnameLastname), QStringLiteral("Tom Lee"));
    EXPECT_EQ(tom->FormattedName(nfLastnamePrefname), QStringLiteral("Lee, Tom"));

    // FindPerson compares all three parts regardless of case. When both namesakes have initials,
    // an empty initials text finds neither of them.
    EXPECT_EQ(
        People().FindPerson(QStringLiteral("LEE"), QStringLiteral("anne"), QStringLiteral("m")), m);
    EXPECT_EQ(People().FindPerson(QStringLiteral("Lee"), QStringLiteral("Anne"), QString()),
              nullptr);
}

// A namesake with no initials gets no point in either format, and FindFormatted still finds it by
// the plain text.
TEST_F(PersonTest, ANamesakeWithoutInitialsGetsNoStrayPoint) {
    TPerson* plain = Individual(QStringLiteral("O'Brien"), QStringLiteral("Teresa"));
    TPerson* marked = Individual(QStringLiteral("O'Brien"), QStringLiteral("Teresa"),
                                 QStringLiteral("M"));
    EXPECT_EQ(plain->FormattedName(nfLastnamePrefname), QStringLiteral("O'Brien, Teresa"));
    EXPECT_EQ(plain->FormattedName(nfPrefnameLastname), QStringLiteral("Teresa O'Brien"));
    EXPECT_EQ(marked->FormattedName(nfLastnamePrefname), QStringLiteral("O'Brien, Teresa M."));
    EXPECT_EQ(marked->FormattedName(nfPrefnameLastname), QStringLiteral("Teresa M O'Brien"));
    EXPECT_EQ(People().FindFormatted(QStringLiteral("O'Brien, Teresa"), nfLastnamePrefname),
              plain);
}

// Namesake status is worked out again after each change. Ann and Anne are not namesakes, but a
// rename makes them so, and a change of family name undoes it.
TEST_F(PersonTest, NamesakeInitialsFollowRenamesAndRemovals) {
    TPerson* k = Individual(QStringLiteral("Lee"), QStringLiteral("Anne"), QStringLiteral("K"));
    TPerson* m = Individual(QStringLiteral("Lee"), QStringLiteral("Ann"), QStringLiteral("M"));
    EXPECT_EQ(k->FormattedName(nfLastnamePrefname), QStringLiteral("Lee, Anne"));
    m->SetPreferredName(QStringLiteral("Anne"));
    EXPECT_EQ(k->FormattedName(nfLastnamePrefname), QStringLiteral("Lee, Anne K."));
    m->SetFamilyName(QStringLiteral("Leigh"));
    EXPECT_EQ(k->FormattedName(nfLastnamePrefname), QStringLiteral("Lee, Anne"));
    m->SetNames(QStringLiteral("Lee"), QStringLiteral("Anne"), QStringLiteral("M"));
    // Changing m's type to household is enough to drop k's initial. The initial comes back once m
    // is an individual again.
    m->PersonType = ptHousehold;
    EXPECT_EQ(k->FormattedName(nfLastnamePrefname), QStringLiteral("Lee, Anne"))
        << "only individuals are namesakes";
    m->PersonType = ptPerson;
    EXPECT_EQ(k->FormattedName(nfLastnamePrefname), QStringLiteral("Lee, Anne K."));
    // Deleting the last namesake removes k's initial.
    People().Delete(People().IndexOf(m));
    EXPECT_EQ(k->FormattedName(nfLastnamePrefname), QStringLiteral("Lee, Anne"));
}

// A household's key is the upper-cased family name, "|", then the name. Its members sort under the
// household, the older first, so Zoe (45) comes before Amy (10).
TEST_F(PersonTest, ProperSortKeyKeepsMembersWithTheirHouseholdOldestFirst) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* child = Individual(QStringLiteral("Smith"), QStringLiteral("Amy"));
    child->DOB = DobForAge(10);
    TPerson* parent = Individual(QStringLiteral("Smith"), QStringLiteral("Zoe"));
    parent->DOB = DobForAge(45);
    child->SetHousehold(h);
    parent->SetHousehold(h);
    TPerson* single = Individual(QStringLiteral("Smith"), QStringLiteral("Adam"));
    TPerson* other = Individual(QStringLiteral("Smithers"), QStringLiteral("Al"));

    EXPECT_EQ(h->ProperSortKey(), QStringLiteral("SMITH|Smith"));
    EXPECT_LT(parent->ProperSortKey(), child->ProperSortKey());
    // Amy sorts before Adam, though "Adam" is first in the alphabet, because her key is grouped
    // under the household.
    EXPECT_LT(child->ProperSortKey(), single->ProperSortKey());
    EXPECT_LT(single->ProperSortKey(), other->ProperSortKey());
    EXPECT_TRUE(single->ProperSortKey().endsWith(QStringLiteral("|Smith, Adam")));
}

// With no birth date Age() is 999, which counts as adult.
TEST_F(PersonTest, PersonalDataFromBirthDateStatusAndTitle) {
    TPerson* p = Individual(QStringLiteral("Ng"), QStringLiteral("Kim"));
    EXPECT_EQ(p->Age(), 999);
    EXPECT_TRUE(p->IsAdult());
    p->DOB = DobForAge(17);
    EXPECT_EQ(p->Age(), 17);
    EXPECT_FALSE(p->IsAdult());
    EXPECT_TRUE(p->ShowBirthday());
    p->DOB = DobForAge(18);
    EXPECT_TRUE(p->IsAdult());
    // The Son status makes the person a minor even at 18, and it sets the sex to M.
    p->HouseholdStatus = fsSon;
    EXPECT_FALSE(p->IsAdult());
    EXPECT_EQ(p->Sex(), QStringLiteral("M"));
    EXPECT_EQ(p->HouseholdStatusToStr(), QStringLiteral("Son"));
    // fsAdultFemale gives F but no status text. With no status, the sex comes from the title, and
    // "Dr" gives none.
    p->HouseholdStatus = fsAdultFemale;
    EXPECT_EQ(p->Sex(), QStringLiteral("F"));
    EXPECT_TRUE(p->HouseholdStatusToStr().isEmpty());
    p->HouseholdStatus = fsNone;
    for (const auto& [title, sex] : std::vector<std::pair<const char*, const char*>>{
             {"Mr", "M"}, {"Mstr", "M"}, {"Mrs", "F"}, {"Miss", "F"}, {"Dr", ""}}) {
        p->Title = QString::fromLatin1(title);
        EXPECT_EQ(p->Sex(), QString::fromLatin1(sex)) << title;
    }
}

// GroupMembers is kept in name order. Amy therefore sits at 0 though she joined after Zoe.
TEST_F(PersonTest, HouseholdMembershipIsKeptOnBothSides) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* g = Entry(ptGroup, QStringLiteral("Choir"));
    TPerson* zoe = Individual(QStringLiteral("Smith"), QStringLiteral("Zoe"));
    TPerson* amy = Individual(QStringLiteral("Smith"), QStringLiteral("Amy"));

    zoe->SetHousehold(h);
    amy->SetHousehold(h);
    ASSERT_EQ(h->GroupMembers.size(), 2u);
    EXPECT_EQ(h->GroupMembers[0], amy);
    EXPECT_EQ(amy->HouseholdID(), h->IDX);
    EXPECT_EQ(amy->Household(), h);

    // only an individual joins, and only a household
    h->SetHousehold(h);
    g->SetHousehold(h);
    amy->SetHousehold(g);
    EXPECT_EQ(g->Household(), nullptr);
    EXPECT_EQ(amy->Household(), h);

    // Leaving a household sets HouseholdID to -1 and takes the person out of the household's
    // members.
    amy->SetHousehold(nullptr);
    EXPECT_EQ(amy->HouseholdID(), -1);
    ASSERT_EQ(h->GroupMembers.size(), 1u);

    TPerson* comment = Entry(ptComment, QStringLiteral("note"));
    // AddMember returns -1 for null, for the group itself and for a comment. Otherwise it returns
    // the member's place in the name-ordered list: Zoe 0, then Amy 0, then Zoe 1 when added again,
    // with no second entry.
    EXPECT_EQ(g->AddMember(nullptr), -1);
    EXPECT_EQ(g->AddMember(g), -1);
    EXPECT_EQ(g->AddMember(comment), -1);
    EXPECT_EQ(g->AddMember(zoe), 0);
    EXPECT_EQ(g->AddMember(amy), 0);
    EXPECT_EQ(g->AddMember(zoe), 1);
    EXPECT_EQ(zoe->Groups, std::vector<TPerson*>{g});

    // Removing a member clears the link on both sides: the group's members and the person's
    // Groups.
    g->RemoveMember(zoe);
    EXPECT_TRUE(zoe->Groups.empty());
    EXPECT_EQ(g->GroupMembers, std::vector<TPerson*>{amy});
}

// Destroying an entry removes it from every household and group that refers to it, so no pointer
// to it is left behind.
TEST_F(PersonTest, DeletingAnEntryLeavesNoReferenceBehind) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* g = Entry(ptGroup, QStringLiteral("Choir"));
    TPerson* zoe = Individual(QStringLiteral("Smith"), QStringLiteral("Zoe"));
    zoe->SetHousehold(h);
    g->AddMember(zoe);
    g->AddMember(h);

    People().DestroyItem(h);
    EXPECT_EQ(zoe->Household(), nullptr);
    EXPECT_EQ(zoe->HouseholdID(), -1);
    EXPECT_EQ(g->GroupMembers, std::vector<TPerson*>{zoe});

    People().DestroyItem(zoe);
    EXPECT_TRUE(g->GroupMembers.empty());
}

// An empty household has a body count of 1. With members, the count is their number, 4 here.
TEST_F(PersonTest, BodyCountRelationsAndEnabledFollowTheStructure) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    EXPECT_EQ(h->BodyCount(), 1);
    std::vector<TPerson*> kids;
    for (const char* name : {"Al", "Bo", "Cy", "Di"}) {
        kids.push_back(Individual(QStringLiteral("Smith"), QString::fromLatin1(name)));
        kids.back()->SetHousehold(h);
    }
    EXPECT_EQ(h->BodyCount(), 4);
    EXPECT_EQ(kids[0]->BodyCount(), 1);
    EXPECT_EQ(kids[0]->GroupMembersCount(), 0);

    TPerson* g = Entry(ptGroup, QStringLiteral("Team"));
    TPerson* loner = Individual(QStringLiteral("Jones"), QStringLiteral("Ed"));
    g->AddMember(h);
    g->AddMember(loner);
    // The team's count is 4 for the household plus 1 for Ed, which makes 5.
    EXPECT_EQ(g->BodyCount(), 5);

    TPerson* stranger = Individual(QStringLiteral("Brown"), QStringLiteral("Flo"));
    EXPECT_TRUE(kids[0]->IsRelatedTo(h));
    EXPECT_TRUE(h->IsRelatedTo(kids[1]));
    EXPECT_TRUE(loner->IsRelatedTo(g));
    // through a member of the other entry
    EXPECT_TRUE(kids[2]->IsRelatedTo(g));
    EXPECT_FALSE(kids[0]->IsRelatedTo(loner));
    EXPECT_FALSE(stranger->IsRelatedTo(g));
    EXPECT_FALSE(stranger->IsRelatedTo(nullptr));

    EXPECT_TRUE(kids[0]->IsEnabled());
    // Disabling a household disables its members, and disabling a group disables its direct
    // members. Al stays enabled while g is off, though his household is in g.
    h->Enabled = false;
    EXPECT_FALSE(kids[0]->IsEnabled());
    h->Enabled = true;
    g->Enabled = false;
    EXPECT_FALSE(loner->IsEnabled());
    EXPECT_TRUE(kids[0]->IsEnabled());

    // HouseholdMembers gives the household name and then each member's first name, joined by
    // carriage returns. An individual with no household gives only his own first name.
    EXPECT_EQ(h->HouseholdMembers(nfPrefname), QStringLiteral("Smith\rAl\rBo\rCy\rDi"));
    EXPECT_EQ(loner->HouseholdMembers(nfPrefname), QStringLiteral("Ed"));
}

// RelatedPeople and RelatesToPeople must list exactly those for whom IsRelatedTo holds, one
// in each direction, however the links change.
TEST_F(PersonTest, RelatedPeopleAgreeWithIsRelatedTo) {
    // The team holds a household and a person, and the club holds the team, so relations run
    // through two levels.
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* al = Individual(QStringLiteral("Smith"), QStringLiteral("Al"));
    TPerson* bo = Individual(QStringLiteral("Smith"), QStringLiteral("Bo"));
    al->SetHousehold(h);
    bo->SetHousehold(h);
    TPerson* ed = Individual(QStringLiteral("Jones"), QStringLiteral("Ed"));
    TPerson* flo = Individual(QStringLiteral("Brown"), QStringLiteral("Flo"));
    TPerson* team = Entry(ptGroup, QStringLiteral("Team"));
    team->AddMember(h);
    team->AddMember(ed);
    TPerson* club = Entry(ptGroup, QStringLiteral("Club"));
    club->AddMember(team);

    // For each entry, RelatedPeople must list exactly those c for which c->IsRelatedTo(a), and
    // RelatesToPeople those for which a->IsRelatedTo(c). Lists are sorted by pointer so that order
    // does not matter.
    const auto check = [this](const char* step) {
        for (TPerson* a : People().Items()) {
            std::vector<TPerson*> listed;
            // A failed ASSERT inside the lambda only returns from the lambda, so the step text is
            // added to tell which check failed.
            ASSERT_TRUE(a->RelatedPeople(listed)) << step;
            std::vector<TPerson*> expected;
            std::vector<TPerson*> reached;
            for (TPerson* c : People().Items()) {
                if (c->IsRelatedTo(a))
                    expected.push_back(c);
                if (a->IsRelatedTo(c))
                    reached.push_back(c);
            }
            std::sort(listed.begin(), listed.end());
            std::sort(expected.begin(), expected.end());
            std::sort(reached.begin(), reached.end());
            EXPECT_EQ(listed, expected) << step << ": " << a->Name().toStdString();
            const std::vector<TPerson*>* reaches = a->RelatesToPeople();
            ASSERT_NE(reaches, nullptr) << step;
            std::vector<TPerson*> sorted(reaches->begin(), reaches->end());
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, reached) << step << ": " << a->Name().toStdString();
        }
    };
    check("households and nested groups");
    bo->SetHousehold(nullptr);
    team->RemoveMember(ed);
    flo->SetHousehold(h);
    check("after moving people");
    People().Delete(People().IndexOf(team));
    check("after deleting a group");

    // A household link set only by ID is not yet turned into a pointer. RelatedPeople on h then
    // returns false with nothing listed, and RelatesToPeople returns null.
    TPerson* late = Individual(QStringLiteral("Smith"), QStringLiteral("Cy"));
    late->SetHouseholdID(h->IDX);
    std::vector<TPerson*> listed;
    EXPECT_FALSE(h->RelatedPeople(listed)) << "a household link not yet resolved";
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(h->RelatesToPeople(), nullptr);
}

// A group with a members filter gets its members when GroupMembersCount is called, and the
// matching people's Groups lists are updated too.
TEST_F(PersonTest, FilteredGroupPicksUpNewMatchesOnTheNextCount) {
    TPerson* g = Entry(ptGroup, QStringLiteral("Perth people"));
    g->GroupMembersFilter = FilterConditionText(true, true, ftTown, QString(), false, foEquals,
                                                QStringLiteral("Perth"));
    TPerson* a = Individual(QStringLiteral("Ash"), QStringLiteral("Al"));
    a->Town = QStringLiteral("Perth");
    Individual(QStringLiteral("Birch"), QStringLiteral("Bo"))->Town = QStringLiteral("Albany");
    EXPECT_EQ(g->GroupMembersCount(), 1);
    EXPECT_EQ(a->Groups, std::vector<TPerson*>{g});

    // A newly added person who matches is counted on the next call with no other step.
    TPerson* c = Individual(QStringLiteral("Cedar"), QStringLiteral("Cy"));
    c->Town = QStringLiteral("Perth");
    EXPECT_EQ(g->GroupMembersCount(), 2);
    // A field changed directly is followed by MarkChanged before recounting. After the recount,
    // Ash loses the group on his side too.
    a->Town = QStringLiteral("Broome");
    People().MarkChanged();
    EXPECT_EQ(g->GroupMembersCount(), 1);
    EXPECT_TRUE(a->Groups.empty());
}

TEST_F(PersonTest, EventPrioritiesWithHouseholdFirst) {
    TDatePattern* morning = Event(QStringLiteral("Morning"));
    TDatePattern* evening = Event(QStringLiteral("Evening"));
    TDatePattern* rolePattern = Event(QStringLiteral("Role pattern"));
    rolePattern->IsRolePattern = true;
    TPerson* p = Individual(QStringLiteral("Ng"), QStringLiteral("Kim"));

    // With no events, every event is at medium priority and available, and the event text is "<All
    // Events>".
    EXPECT_EQ(p->EventPriorityFor(morning), epMedium);
    EXPECT_TRUE(p->AvailableForEvent(evening));
    EXPECT_EQ(p->EventText(QStringLiteral(";"), 1, false), QStringLiteral("<All Events>"));

    // An event is stored as the priority text, ";" and the pattern's IDX. Once any event is
    // listed, an unlisted event is epNever.
    p->AddEvent(morning, epHigh);
    EXPECT_EQ(p->Events.at(0).Text,
              QStringLiteral("High priority;") + QString::number(morning->IDX));
    EXPECT_EQ(p->EventPriorityFor(morning), epHigh);
    EXPECT_EQ(p->EventPriorityFor(evening), epNever);
    EXPECT_FALSE(p->AvailableForEvent(evening));
    // With 3 as the second argument the names are joined by ", ". Only a priority other than
    // medium is added in brackets. With the third argument true, only names are joined by the
    // given separator.
    EXPECT_EQ(p->EventText(QStringLiteral(";"), 3, false),
              QStringLiteral("Morning (High priority)"));
    p->AddEvent(evening, epMedium);
    EXPECT_EQ(p->EventText(QStringLiteral(";"), 3, false),
              QStringLiteral("Morning (High priority), Evening"));
    EXPECT_EQ(p->EventText(QStringLiteral(";"), 3, true), QStringLiteral("Morning;Evening"));
    // Adding Morning again replaces its priority and does not add a second entry. With every
    // listed event at medium, the text goes back to "<All Events>".
    p->AddEvent(morning, epMedium);
    EXPECT_EQ(p->Events.size(), 2u);
    EXPECT_EQ(p->EventText(QStringLiteral(";"), 3, false), QStringLiteral("<All Events>"));

    TPerson* h = Entry(ptHousehold, QStringLiteral("Ng"));
    p->SetHousehold(h);
    // The household's Never for Morning overrides Kim's medium. Its Low for Evening does not, so
    // Evening stays medium.
    h->AddEvent(morning, epNever);
    h->AddEvent(evening, epLow);
    EXPECT_EQ(p->EventPriorityFor(morning), epNever);
    EXPECT_EQ(p->EventPriorityFor(evening), epMedium);
    // With the last argument true, the household's Never on Morning leaves only Evening in the
    // text.
    EXPECT_EQ(p->EventText(QStringLiteral(";"), 3, false, false), QStringLiteral("<All Events>"));
    EXPECT_EQ(p->EventText(QStringLiteral(";"), 3, true, true), QStringLiteral("Evening"));

    p->RemoveEvent(morning);
    EXPECT_EQ(p->EventIndex(morning), -1);

    // more than one event, differing priorities
    TPerson* q = Individual(QStringLiteral("Ng"), QStringLiteral("Lu"));
    q->AddEvent(morning, epHigh);
    EXPECT_FALSE(q->MustAdjustTargets());
    q->AddEvent(evening, epHigh);
    EXPECT_FALSE(q->MustAdjustTargets());
    q->AddEvent(evening, epLow);
    EXPECT_TRUE(q->MustAdjustTargets());
    evening->Enabled = false;
    EXPECT_FALSE(q->MustAdjustTargets());
}

// A status is added to a member's name in brackets. The second argument sets how many names share
// a line: 2 puts Cy on a new line, while 3 keeps all three together.
TEST_F(PersonTest, ListTextsGroupItemsAndCutTheirEnd) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    const char* names[] = {"Al", "Bo", "Cy"};
    for (const char* name : names) {
        TPerson* p = Individual(QStringLiteral("Smith"), QString::fromLatin1(name));
        p->SetHousehold(h);
    }
    h->GroupMembers[1]->HouseholdStatus = fsSon;
    EXPECT_EQ(h->MembersText(QStringLiteral("\n"), 2),
              QStringLiteral("Al Smith, Bo Smith(Son)\nCy Smith"));
    EXPECT_EQ(h->MembersText(QStringLiteral("\n"), 3),
              QStringLiteral("Al Smith, Bo Smith(Son), Cy Smith"));

    TPerson* p = h->GroupMembers[0];
    for (const char* group : {"Choir", "Readers"})
        Entry(ptGroup, QString::fromLatin1(group))->AddMember(p);
    // With one name per line the group names are joined by the separator. With five per line they
    // form one comma list.
    EXPECT_EQ(p->GroupsText(QStringLiteral("|"), 1), QStringLiteral("Choir|Readers"));
    EXPECT_EQ(p->GroupsText(QStringLiteral("|"), 5), QStringLiteral("Choir, Readers"));
}

// With no number at all the simple contact is "?". A fixed number wins over a mobile, and Phone's
// mobile wins over Phone2's.
TEST_F(PersonTest, BestContactsRespectTheSilentFlags) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* p = Individual(QStringLiteral("Smith"), QStringLiteral("Al"));
    EXPECT_EQ(p->SimplePhoneContact(), QStringLiteral("?"));
    p->Phone2.Mobile = QStringLiteral("0400 222");
    EXPECT_EQ(p->BestPhoneContact(), QStringLiteral("0400 222"));
    EXPECT_EQ(p->HomeMobile(), QStringLiteral("0400 222"));
    p->Phone.Mobile = QStringLiteral("0400 111");
    EXPECT_EQ(p->BestPhoneContact(), QStringLiteral("0400 111"));
    p->Phone.Fixed = QStringLiteral("9000 1111");
    EXPECT_EQ(p->BestPhoneContact(), QStringLiteral("9000 1111"));
    // Once in a household, the household's fixed number comes before the person's own.
    p->SetHousehold(h);
    h->Phone.Fixed = QStringLiteral("9000 0000");
    h->Phone.Mobile = QStringLiteral("0400 000");
    EXPECT_EQ(p->BestPhoneContact(), QStringLiteral("9000 0000"));
    EXPECT_EQ(p->HomePhone(), QStringLiteral("9000 0000"));
    // Silent skips the household's numbers and the person's Phone numbers, so Phone2's mobile is
    // used. With Phone2 silent as well, "?" is returned.
    h->Phone.Silent = true;
    p->Phone.Silent = true;
    EXPECT_EQ(p->BestPhoneContact(), QStringLiteral("0400 222"));
    EXPECT_EQ(p->BestMobileContact(), QStringLiteral("0400 222"));
    p->Phone2.Silent = true;
    EXPECT_EQ(p->SimplePhoneContact(), QStringLiteral("?"));
    // With the household no longer silent, its mobile becomes the best mobile. The person's own
    // Silent flag then empties both results.
    h->Phone.Silent = false;
    EXPECT_EQ(p->BestMobileContact(), QStringLiteral("0400 000"));
    p->Silent = true;
    EXPECT_TRUE(p->BestPhoneContact().isEmpty());
    EXPECT_TRUE(p->BestMobileContact().isEmpty());

    // The household's email is used until the person has one of their own.
    h->Email = QStringLiteral("home@example.org");
    EXPECT_EQ(p->EmailAddress(), QStringLiteral("home@example.org"));
    p->Email = QStringLiteral("al@example.org");
    EXPECT_EQ(p->EmailAddress(), QStringLiteral("al@example.org"));
}

TEST_F(PersonTest, EnforcedBreakIsInheritedFromHouseholdGroupsOrRoster) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    TPerson* g1 = Entry(ptGroup, QStringLiteral("Choir"));
    TPerson* g2 = Entry(ptGroup, QStringLiteral("Band"));
    TPerson* p = Individual(QStringLiteral("Smith"), QStringLiteral("Al"));
    p->SetHousehold(h);
    g1->AddMember(p);
    g2->AddMember(p);

    // With no value set anywhere, the break is 0 and there is no source. The roster's value is
    // then used, but the source stays null.
    EXPECT_EQ(p->GetEnforcedBreakHrs(), 0);
    EXPECT_EQ(p->EnforcedBreakSource, nullptr);
    roster.EnforcedBreakHrs = 12;
    EXPECT_EQ(p->GetEnforcedBreakHrs(), 12);
    EXPECT_EQ(p->EnforcedBreakSource, nullptr);
    g1->SetEnforcedBreakHrs(24);
    g2->SetEnforcedBreakHrs(48);
    // Of the two groups, the larger value, 48, is used and g2 is the source. A household value of
    // 6 then overrides both groups though it is smaller, and the person's own value overrides
    // everything.
    EXPECT_EQ(p->GetEnforcedBreakHrs(), 48);
    EXPECT_EQ(p->EnforcedBreakSource, g2);
    h->SetEnforcedBreakHrs(6);
    EXPECT_EQ(p->GetEnforcedBreakHrs(), 6);
    EXPECT_EQ(p->EnforcedBreakSource, h);
    p->SetEnforcedBreakHrs(2);
    EXPECT_EQ(p->GetEnforcedBreakHrs(), 2);
    EXPECT_EQ(p->EnforcedBreakSource, p);
}

// A target that applies to members has the members-only suffix in its text, and the text without
// the flag is the member's own target.
TEST_F(PersonTest, UsageTargetsReachMembersAndGoWithThem) {
    TUsageTarget target;
    target.FixedUsage = 2;
    const QString own = target.AsString();
    target.AppliesToMembers = true;
    const QString forMembers = target.AsString();
    ASSERT_TRUE(forMembers.endsWith(kMembersOnlySuffix));

    TPerson* g = Entry(ptGroup, QStringLiteral("Choir"));
    TPerson* a = Individual(QStringLiteral("Ash"), QStringLiteral("Al"));
    g->AddMember(a);
    // A group's members-only target is copied to each member as an ordinary target without the
    // flag. Adding the same text a second time is refused.
    EXPECT_TRUE(g->AddUsageTarget(forMembers));
    EXPECT_FALSE(g->AddUsageTarget(forMembers));
    ASSERT_EQ(a->UsageTargets.size(), 1u);
    EXPECT_EQ(a->UsageTargets[0]->AsString(), own);
    EXPECT_FALSE(a->UsageTargets[0]->AppliesToMembers);

    TPerson* b = Individual(QStringLiteral("Birch"), QStringLiteral("Bo"));
    // A member who joins later gets the target, and one who leaves loses it.
    g->AddMember(b);
    ASSERT_EQ(b->UsageTargets.size(), 1u);
    g->RemoveMember(b);
    EXPECT_TRUE(b->UsageTargets.empty());

    EXPECT_EQ(g->FixedUsageText(QStringLiteral("\n")), forMembers);
    // Deleting the group's target also removes the copies from its members. A second delete finds
    // nothing and returns false.
    EXPECT_TRUE(g->DeleteUsageTarget(forMembers));
    EXPECT_FALSE(g->DeleteUsageTarget(forMembers));
    EXPECT_TRUE(g->UsageTargets.empty());
    EXPECT_TRUE(a->UsageTargets.empty());

    EXPECT_TRUE(a->AddUsageTarget(own));
    a->ClearUsageTargets();
    EXPECT_TRUE(a->UsageTargets.empty());
}

// KeepTogether is csNil while there is no association. Setting a strength creates a group
// association that names h alone and adds one constraint to the list.
TEST_F(PersonTest, KeepTogetherStrengthOwnsTheGroupAssociation) {
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    EXPECT_EQ(h->KeepTogether(), csNil);
    h->SetKeepTogether(csStrong);
    ASSERT_NE(h->GrpAssoc, nullptr);
    EXPECT_EQ(h->GrpAssoc->Person, h);
    EXPECT_EQ(h->GrpAssoc->Person2, nullptr);
    EXPECT_EQ(h->KeepTogether(), csStrong);
    EXPECT_EQ(People().Constraints->Count(), 1);
    // Changing the strength reuses that association. csNil deletes it and leaves no constraint.
    h->SetKeepTogether(csAlways);
    EXPECT_EQ(People().Constraints->Count(), 1);
    h->SetKeepTogether(csNil);
    EXPECT_EQ(h->GrpAssoc, nullptr);
    EXPECT_EQ(People().Constraints->Count(), 0);
}

// --- persistence

TEST_F(PersonTest, EveryTagSurvivesSaveAndLoad) {
    // The test fills every saved field, so that the tag checks below and the save, reload and save
    // comparison cover the whole record.
    roster.UserDefinedFields = QStringLiteral("Shirt;Parish;");
    TDatePattern* morning = Event(QStringLiteral("Morning"));
    TDatePattern* absence = roster.Absences->AddItem(0);
    AdhocRule(absence, Day(2024, 6, 9), 24);
    TDatePattern* preassignment = roster.Preassignments->AddItem(0);
    AdhocRule(preassignment, Day(2024, 6, 16), 24);
    TRoleGroup* rg = roster.RoleGroups->AddItem(0);
    rg->SetName(QStringLiteral("Music"));

    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    h->CascadeAvailabilityDown = false;
    h->EBBetweenMembers = true;
    h->Phone.Fixed = QStringLiteral("9000 0000");
    h->SetKeepTogether(csMild);

    TPerson* p = Individual(QStringLiteral("Smith"), QStringLiteral("John"), QStringLiteral("K"));
    p->Title = QStringLiteral("Mr");
    p->HouseholdStatus = fsFather;
    p->DOB = QStringLiteral("1970-05-04");
    p->Address = QStringList{QStringLiteral("1 Main St"), QStringLiteral("Unit 2 <rear>")};
    p->Town = QStringLiteral("Perth");
    p->State = QStringLiteral("WA");
    p->Postcode = QStringLiteral("6000");
    p->Email = QStringLiteral("john@example.org");
    // The braces set Fixed, Fax, Mobile and Silent in that order, as the Phone tags checked below
    // show.
    p->Phone = {QStringLiteral("9111"), QStringLiteral("9112"), QStringLiteral("0411"), true};
    p->Phone2 = {QString(), QString(), QStringLiteral("0422"), true};
    p->SetHousehold(h);
    p->Silent = true;
    p->LastEmailDate = At(2024, 5, 1, 10, 30);
    p->LastEmailAddress = QStringLiteral("john@example.org");
    p->LastEmailSubject = QStringLiteral("Roster");
    p->LastEmail = QStringLiteral("Hello");
    p->SetEnforcedBreakHrs(1.5);
    p->fLiteralAlwaysTogether = true;
    p->MyAbsences = absence;
    p->Preassignment = preassignment;
    p->OnlyPreassigned = true;
    p->PARoleGroup = rg;
    p->StartDate = Day(2024, 1, 1);
    p->FEditing = true;
    p->ReminderMethod = rmSMS;
    TUsageTarget target;
    target.FixedUsage = 3;
    ASSERT_TRUE(p->AddUsageTarget(target.AsString()));
    p->AddEvent(morning, epHigh);
    p->Notes = QStringList{QStringLiteral("first"), QString(), QStringLiteral("a <3 b > c")};
    p->SetUserField(QStringLiteral("Shirt"), QStringLiteral("XL <big>"));
    // "Forgotten" is not in the roster's user-defined fields, so it is never written.
    p->SetUserField(QStringLiteral("Forgotten"), QStringLiteral("not a roster field"));
    p->Credentials = std::make_unique<TCredentials>(p);
    p->Credentials->SysAdmin = true;

    TPerson* g = Entry(ptGroup, QStringLiteral("Choir"));
    g->AddMember(p);
    TPerson* filtered = Entry(ptGroup, QStringLiteral("Young"));
    filtered->GroupMembersFilter =
        FilterConditionText(true, true, ftAge, QString(), false, foLessThan, QStringLiteral("18"));

    // The tag checks only look at the text that starts each tag. For example, angle brackets in
    // values appear as .LT. and .GT., and a blank note is written as &&BLANK&&.
    const QStringList before = SaveLines(People());
    const QString text = before.join(u'\n');
    for (const char* tag : {"<FamilyName>Smith",
                            "<PreferredName>John",
                            "<Initials>K",
                            "<Title>Mr",
                            "<HouseholdStatus>2",
                            "<DOB>1970-05-04",
                            "<Address>Unit 2",
                            "<Town>Perth",
                            "<State>WA",
                            "<Postcode>6000",
                            "<Email>john@",
                            "<Phone.Fixed>9111",
                            "<Phone.Fax>9112",
                            "<Phone.Mobile>0411",
                            "<Phone.Silent>T",
                            "<Phone2.Mobile>0422",
                            "<Phone2.Silent>T",
                            "<HouseholdID>",
                            "<PersonType>2",
                            "<GrpAssoc>",
                            "<Silent>T",
                            "<LastEmailDate>2024-05-01 10:30:00",
                            "<LastEmailAddress>",
                            "<LastEmailSubject>Roster",
                            "<LastEmail>Hello",
                            "<EnforcedBreakHrs>1.5",
                            "<CascadeAvailabilityDn>F",
                            "<CascadeAvailabilityUp>T",
                            "<EBBetweenMembers>T",
                            "<LiteralAlwaysTogether>T",
                            "<Absence>",
                            "<Preassignment>",
                            "<OnlyPreassigned>T",
                            "<PARoleGroup>",
                            "<StartDate>2024-01-01",
                            "<Editing>T",
                            "<ReminderMethod>1",
                            "<UsageTarget ID=\"0\">",
                            "<EventPriority>High priority;",
                            "<Note>&&BLANK&&",
                            "<GroupMembersFilter>Age .LT.",
                            "<Member>",
                            "<Shirt>XL .LT.big.GT.",
                            "<Credentials ID=\"0\">",
                            "<PersonConstraints>",
                            "<PersonConstraint ID="})
        EXPECT_TRUE(text.contains(QString::fromLatin1(tag))) << tag;
    EXPECT_FALSE(text.contains(QStringLiteral("Forgotten")));

    // The second save must equal the first, so every tag loaded must be saved back in the same
    // form and order.
    Reload();
    const QStringList after = SaveLines(People());
    EXPECT_EQ(after, before);

    // Pointers are looked up again after the reload, since the entries were rebuilt from the
    // lines.
    TPerson* q =
        People().FindPerson(QStringLiteral("Smith"), QStringLiteral("John"), QStringLiteral("K"));
    ASSERT_NE(q, nullptr);
    // Angle brackets typed into free texts survive the file.
    EXPECT_EQ(q->Notes, (QStringList{QStringLiteral("first"), QString(), QStringLiteral("a <3 b > c")}));
    EXPECT_EQ(q->Address.value(1), QStringLiteral("Unit 2 <rear>"));
    EXPECT_EQ(q->UserField(QStringLiteral("Shirt")), QStringLiteral("XL <big>"));
    EXPECT_EQ(q->MyAbsences, absence);
    EXPECT_EQ(q->PARoleGroup, rg);
    ASSERT_NE(q->Household(), nullptr);
    EXPECT_EQ(q->Household()->KeepTogether(), csMild);
    ASSERT_EQ(q->Groups.size(), 1u);
    ASSERT_NE(q->Credentials, nullptr);
    EXPECT_TRUE(q->Credentials->SysAdmin);
    EXPECT_EQ(q->EventPriorityFor(morning), epHigh);
}

// An unknown tag is loaded as a user-defined field. With two tags that differ only in case, the
// later value "lower" is kept, and the roster lists the field once, as "Parish;".
TEST_F(PersonTest, UnknownTagsBecomeUserDefinedFields) {
    TGlobalIO io;
    io.InitialiseFromLines({QStringLiteral("<Personnel>"), QStringLiteral("<Person ID=\"5\">"),
                            QStringLiteral("<FamilyName>Ng</FamilyName>"),
                            QStringLiteral("<PreferredName>Kim</PreferredName>"),
                            QStringLiteral("<Parish>St .LT.Mark.GT.</Parish>"),
                            QStringLiteral("<parish>lower</parish>"), QStringLiteral("</Person>"),
                            QStringLiteral("</Personnel>")});
    // The Personnel tag is read first, then the people, then LoadDone to turn stored links into
    // pointers.
    io.ReadTagField(People().XMLTag());
    People().LoadPeople(io);
    People().LoadDone();
    TPerson* p = People().FindIndex(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->UserField(QStringLiteral("Parish")), QStringLiteral("lower"));
    EXPECT_EQ(roster.UserDefinedFields, QStringLiteral("Parish;"));
    EXPECT_EQ(p->Name(), QStringLiteral("Ng, Kim"));
}

TEST_F(PersonTest, LegacyTagsLoadIntoTheirNewPlaces) {
    // OldVersion is set before loading, so the older tags below are read under it.
    roster.OldVersion = 2.0;
    TDatePattern* morning = Event(QStringLiteral("Morning"));
    TDatePattern* rolePattern = Event(QStringLiteral("Role only"));
    rolePattern->IsRolePattern = true;
    const QString morningID = QString::number(morning->IDX);
    TGlobalIO io;
    io.InitialiseFromLines({
        QStringLiteral("<Personnel>"),
        QStringLiteral("<Person ID=\"1\">"),
        QStringLiteral("<FamilyName>Smith</FamilyName>"),
        QStringLiteral("<PersonType>1</PersonType>"),
        QStringLiteral("<KeepTogether>6</KeepTogether>"),
        QStringLiteral("<CascadeAvailability>F</CascadeAvailability>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<Person ID=\"2\">"),
        QStringLiteral("<FamilyName>Smith</FamilyName>"),
        QStringLiteral("<PreferredName>Al</PreferredName>"),
        QStringLiteral("<FamilyID>1</FamilyID>"),
        QStringLiteral("<Town> WA </Town>"),
        QStringLiteral("<Phone2.Fixed>9333</Phone2.Fixed>"),
        QStringLiteral("<Phone2.Mobile>0433</Phone2.Mobile>"),
        QStringLiteral("<MinBreak>24</MinBreak>"),
        QStringLiteral("<ValidEvent>") + morningID + QStringLiteral("</ValidEvent>"),
        QStringLiteral("<EventPriority>Bogus;") + QString::number(rolePattern->IDX) +
            QStringLiteral("</EventPriority>"),
        QStringLiteral("<UseFixedUsage>T</UseFixedUsage>"),
        QStringLiteral("<FixedUsage>2</FixedUsage>"),
        QStringLiteral("<UsagePeriod>1</UsagePeriod>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<Person ID=\"3\">"),
        QStringLiteral("<FamilyName>Note</FamilyName>"),
        QStringLiteral("<PersonType>3</PersonType>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<Person ID=\"4\">"),
        QStringLiteral("</Person>"),
        QStringLiteral("</Personnel>"),
    });
    io.ReadTagField(People().XMLTag());
    People().LoadPeople(io);
    People().LoadDone();

    // the comment without turns and the nameless entry are gone
    EXPECT_EQ(People().Count(), 2);
    TPerson* h = People().FindIndex(1);
    TPerson* al = People().FindIndex(2);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(al, nullptr);
    EXPECT_FALSE(h->CascadeAvailabilityDown);
    // an old always-together household is converted into a strong group association
    EXPECT_EQ(h->KeepTogether(), csStrong);
    EXPECT_EQ(al->Household(), h);
    // A town made up of the state text is moved to State, trimmed, and Town is left empty.
    EXPECT_TRUE(al->Town.isEmpty());
    EXPECT_EQ(al->State, QStringLiteral("WA"));
    // Phone2's old fixed number moves to the household's Phone.Fixed. The mobile stays on Al.
    EXPECT_EQ(h->Phone.Fixed, QStringLiteral("9333"));
    EXPECT_TRUE(al->Phone2.Fixed.isEmpty());
    EXPECT_EQ(al->Phone2.Mobile, QStringLiteral("0433"));
    // MinBreak loads as the enforced break. ValidEvent loads as a medium-priority event.
    EXPECT_EQ(al->EnforcedBreakHrs(), 24);
    // The EventPriority naming a role pattern is not kept, which leaves just Morning.
    ASSERT_EQ(al->Events.size(), 1u);
    EXPECT_EQ(al->EventPriorityFor(morning), epMedium);
    // The three old usage tags become one usage target with a fixed usage of 2, and UsagePeriod 1
    // loads as ptWeek.
    ASSERT_EQ(al->UsageTargets.size(), 1u);
    EXPECT_EQ(al->UsageTargets[0]->FixedUsage, 2);
    EXPECT_EQ(al->UsageTargets[0]->UsagePeriod.PeriodType, ptWeek);
}

// A pattern referred to by two people is kept only by the first. A pattern with no rule is kept by
// nobody and is removed from the roster, which leaves one absence.
TEST_F(PersonTest, PatternsAlreadyTakenOrEmptyAreNotKept) {
    TDatePattern* shared = roster.Absences->AddItem(0);
    AdhocRule(shared, Day(2024, 6, 9), 24);
    TDatePattern* empty = roster.Absences->AddItem(0);
    const QString sharedID = QString::number(shared->IDX);
    TGlobalIO io;
    io.InitialiseFromLines({
        QStringLiteral("<Personnel>"),
        QStringLiteral("<Person ID=\"1\">"),
        QStringLiteral("<FamilyName>A</FamilyName>"),
        QStringLiteral("<Absence>") + sharedID + QStringLiteral("</Absence>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<Person ID=\"2\">"),
        QStringLiteral("<FamilyName>B</FamilyName>"),
        QStringLiteral("<Absence>") + sharedID + QStringLiteral("</Absence>"),
        QStringLiteral("</Person>"),
        QStringLiteral("<Person ID=\"3\">"),
        QStringLiteral("<FamilyName>C</FamilyName>"),
        QStringLiteral("<Absence>") + QString::number(empty->IDX) + QStringLiteral("</Absence>"),
        QStringLiteral("</Person>"),
        QStringLiteral("</Personnel>"),
    });
    io.ReadTagField(People().XMLTag());
    People().LoadPeople(io);
    People().LoadDone();
    EXPECT_EQ(People().FindIndex(1)->MyAbsences, shared);
    EXPECT_EQ(People().FindIndex(2)->MyAbsences, nullptr);
    EXPECT_EQ(People().FindIndex(3)->MyAbsences, nullptr);
    EXPECT_EQ(roster.Absences->Count(), 1);
}

// The source is in a separate list, and its household is set only by ID. The household is found in
// the destination's list after AssignFrom.
TEST_F(PersonTest, AssignFromCopiesTheEntry) {
    TDatePattern* morning = Event(QStringLiteral("Morning"));
    TPerson* h = Entry(ptHousehold, QStringLiteral("Smith"));
    // a copy from another list, as when a personal profile is merged
    TPersonList other;
    TPerson* src = other.AddItem(50);
    src->SetNames(QStringLiteral("Smith"), QStringLiteral("Al"), QStringLiteral("J"));
    src->SetHouseholdID(h->IDX);
    src->Town = QStringLiteral("Perth");
    src->Notes = QStringList{QStringLiteral("n")};
    src->AddEvent(morning, epLow);
    TUsageTarget target;
    src->AddUsageTarget(target.AsString());
    TPerson* dst = Individual(QStringLiteral("Other"), QStringLiteral("Bo"));
    dst->Town = QStringLiteral("Broome");
    dst->Postcode = QStringLiteral("6725");

    // The destination keeps its postcode because the source has none, while the source's town
    // replaces its own.
    dst->AssignFrom(src);
    EXPECT_EQ(dst->Name(), QStringLiteral("Smith, Al J"));
    EXPECT_EQ(dst->Household(), h);
    EXPECT_EQ(dst->Town, QStringLiteral("Perth"));
    EXPECT_EQ(dst->Postcode, QStringLiteral("6725"));
    EXPECT_EQ(dst->Notes, src->Notes);
    EXPECT_EQ(dst->EventPriorityFor(morning), epLow);
    ASSERT_EQ(dst->UsageTargets.size(), 1u);
    // The usage target is copied into a new object rather than shared with the source.
    EXPECT_NE(dst->UsageTargets[0].get(), src->UsageTargets[0].get());
    // Assigning from null leaves the entry as it was.
    dst->AssignFrom(nullptr);
    EXPECT_EQ(dst->Name(), QStringLiteral("Smith, Al J"));
}

TEST_F(PersonTest, PersonListLookupsAndFilteredEnumeration) {
    TPerson* a = Entry(ptPerson, QStringLiteral("Ash, al"));
    a->Town = QStringLiteral("Perth");
    TPerson* b = Entry(ptPerson, QStringLiteral("Birch, bo"));
    b->Enabled = false;
    b->Town = QStringLiteral("Perth");
    Entry(ptHousehold, QStringLiteral("Ash"));
    // The "<UNTITLED>" entry is kept in the list and can be found by that name.
    Entry(ptPerson, QStringLiteral("<UNTITLED>"));
    EXPECT_EQ(People().CountPeopleEnabled(), 2);
    EXPECT_NE(People().FindName(QStringLiteral("<UNTITLED>")), nullptr);

    const QString perth = FilterConditionText(true, true, ftTown, QString(), false, foEquals,
                                              QStringLiteral("Perth"));
    // The handle starts at -1 and EnumReset gives it a slot. Enumerate then returns one entry per
    // call and false at the end.
    auto collect = [&](TEnumerate kind, const QString& filter) {
        QStringList names;
        int h = -1;
        People().EnumReset(h, kind, filter);
        TPerson* p = nullptr;
        while (People().Enumerate(h, p))
            names << p->Name();
        return names;
    };
    // enALL with the Perth filter includes the disabled Birch, while enEnabled leaves him out.
    EXPECT_EQ(collect(enALL, perth),
              (QStringList{QStringLiteral("Ash, Al"), QStringLiteral("Birch, Bo")}));
    EXPECT_EQ(collect(enEnabled, perth), QStringList{QStringLiteral("Ash, Al")});
    // the handle's slot is reused without the earlier filter
    EXPECT_EQ(collect(enALL, QString()).size(), 4);

    // nested enumerations keep their own filters
    int outer = -1;
    People().EnumReset(outer, enALL, perth);
    TPerson* p = nullptr;
    int pairs = 0;
    // An inner enumeration runs for each of the two Perth people found by the outer one. It
    // returns all 4 entries each time, which makes 8, so the outer handle keeps its filter
    // throughout.
    while (People().Enumerate(outer, p))
        pairs += collect(enALL, QString()).size();
    EXPECT_EQ(pairs, 8);
}

} // namespace
