/*
 * Tests for the people filter: parsing filter text into conditions, listing field keywords, saving
 * and loading a filter through the tagged file, and matching filters against people. The parsing
 * tests build a TFilter from text and check each TFilterElement for its join word, its NOT flag,
 * its field, its user field, its operator, its upper-cased value and the number read from the
 * front of the value. The matching tests use a fixture that clears a roster and builds a person
 * list on it. Each Match call parses its text into a new filter, so no parsed state carries over
 * between checks.
 */
#include <gtest/gtest.h>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/people_filter.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

// One expected parse of a single condition. The number is the integer read from the start of the
// value: "6000" gives 6000, "12B" gives 12, and "PERTH" gives 0.
struct TParseCase {
    const char* text;
    bool andOperator;
    bool notOperator;
    // ftNil is expected when the field keyword is unknown, as with "Hair". Known keywords are read
    // in any case, as "postcode" and "ROLENAMES" show.
    TFilterType field;
    const char* userField;
    // foNil is expected for an operator word the parser does not accept. In these cases the
    // lower-case "contains" gives foNil, while "Contains" gives foContains.
    TFilterOperator op;
    const char* value;
    int number;
};

// Each case is one condition written after "Town = x", so the joining word is read too.
const TParseCase kParseCases[] = {
    {"AND Town = Perth", true, false, ftTown, "", foEquals, "PERTH", 0},
    {"OR postcode > 6000", false, false, ftPostcode, "", foGreatThan, "6000", 6000},
    {"AND Age NOT < 18", true, true, ftAge, "", foLessThan, "18", 18},
    {"AND Surname Contains \"van der Berg\"", true, false, ftSurname, "", foContains,
     "VAN DER BERG", 0},
    {"AND Email = <Not Specified>", true, false, ftEmail, "", foEquals, "<NOT SPECIFIED>", 0},
    {"AND Custom_Shirt Matches L*", true, false, ftCustomField, "Shirt", foMatchPattern, "L*", 0},
    {"AND Hair = brown", true, false, ftNil, "", foEquals, "BROWN", 0},
    {"AND Town contains Perth", true, false, ftTown, "", foNil, "PERTH", 0},
    {"XOR ROLENAMES = 12b", false, false, ftRoleNames, "", foEquals, "12B", 12},
};

// XOR clears AndOperator just as OR does. A quoted value keeps its inner blanks. Every value is
// upper-cased, including "<Not Specified>".
TEST(PeopleFilterParse, ReadsEachPartOfACondition) {
    for (const TParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        // The space after "x" keeps the fixed first condition apart from the case text, so the
        // condition under test is always element 1.
        TFilter filter(QStringLiteral("Town = x ") + QString::fromUtf8(c.text));
        ASSERT_EQ(filter.FilterElements.size(), 2u);
        const TFilterElement& e = filter.FilterElements[1];
        EXPECT_EQ(e.AndOperator, c.andOperator);
        EXPECT_EQ(e.NotOperator, c.notOperator);
        EXPECT_EQ(e.FieldName, c.field);
        EXPECT_EQ(e.UserField, QString::fromUtf8(c.userField));
        EXPECT_EQ(e.FilterOperator, c.op);
        EXPECT_EQ(e.Text, QString::fromUtf8(c.value));
        EXPECT_EQ(e.Number, c.number);
    }
}

// Blanks around the whole text are trimmed. A first condition with no join word reads as AND. The
// address value "12 HIGH ST" also yields Number 12 from its leading digits.
TEST(PeopleFilterParse, FirstConditionIsJoinedByAndAndQuotedValuesKeepTheirBlanks) {
    TFilter filter(QStringLiteral("  Address Contains \"12 High St\" OR Notes = \"a b\"  "));
    ASSERT_EQ(filter.FilterElements.size(), 2u);
    EXPECT_TRUE(filter.FilterElements[0].AndOperator);
    EXPECT_EQ(filter.FilterElements[0].Text, QStringLiteral("12 HIGH ST"));
    EXPECT_EQ(filter.FilterElements[0].Number, 12);
    EXPECT_FALSE(filter.FilterElements[1].AndOperator);
    EXPECT_EQ(filter.FilterElements[1].Text, QStringLiteral("A B"));
    EXPECT_TRUE(filter.Enabled());
}

// Blank text leaves no conditions, so the filter is disabled. Text() still returns the blanks
// exactly as they were set.
TEST(PeopleFilterParse, BlankTextHasNoConditions) {
    TFilter filter(QStringLiteral("Town = Perth"));
    filter.SetText(QStringLiteral("   "));
    EXPECT_FALSE(filter.Enabled());
    EXPECT_EQ(filter.Text(), QStringLiteral("   "));
}

// The copy holds both parsed conditions as well as the text, so it can be used at once without
// another SetText.
TEST(PeopleFilterParse, AssignFromCopiesAndReparsesTheText) {
    TFilter source(QStringLiteral("Town = Perth OR Town = Albany"));
    TFilter copy;
    copy.AssignFrom(&source);
    EXPECT_EQ(copy.Text(), source.Text());
    ASSERT_EQ(copy.FilterElements.size(), 2u);
    EXPECT_EQ(copy.FilterElements[1].Text, QStringLiteral("ALBANY"));
}

// FilterConditionText writes the first condition with no join word and the second starting with
// OR. It quotes every value, puts NOT before the operator and writes the user field as
// Custom_<name>. Parsing the result gives back the same fields.
TEST(PeopleFilterParse, DialogConditionsReadBackAsWritten) {
    const QString text = FilterConditionText(true, true, ftTown, QString(), false, foEquals,
                                             QStringLiteral("East Perth")) +
                         u' ' +
                         FilterConditionText(false, false, ftCustomField, QStringLiteral("Shirt"),
                                             true, foContains, kNotSpecified);
    EXPECT_EQ(text, QStringLiteral(
                        "Town = \"East Perth\" OR Custom_Shirt NOT Contains \"<Not Specified>\""));
    TFilter filter(text);
    ASSERT_EQ(filter.FilterElements.size(), 2u);
    EXPECT_EQ(filter.FilterElements[0].Text, QStringLiteral("EAST PERTH"));
    EXPECT_EQ(filter.FilterElements[1].UserField, QStringLiteral("Shirt"));
    EXPECT_TRUE(filter.FilterElements[1].NotOperator);
    EXPECT_EQ(filter.FilterElements[1].FilterOperator, foContains);
}

// Two user-defined fields give 38 keywords: 36 built-in keywords followed by Custom_ entries in
// the order they are listed. A built-in keyword sits at index type - 1, so ftPreferredName comes
// first.
TEST(PeopleFilterFields, KeywordsOfferedIncludeTheUserDefinedFields) {
    const QStringList keywords = FilterFieldKeywords(QStringLiteral("Shirt;Licence;"));
    ASSERT_EQ(keywords.size(), 38);
    EXPECT_EQ(keywords.first(), QStringLiteral("PreferredName"));
    EXPECT_EQ(keywords[ftStartDate - 1], QStringLiteral("StartDate"));
    EXPECT_EQ(keywords[36], QStringLiteral("Custom_Shirt"));
    EXPECT_EQ(keywords[37], QStringLiteral("Custom_Licence"));
    // Every built-in type from ftPreferredName up to, but not including, ftCustomField must map
    // back from its lower-cased keyword.
    for (int i = ftPreferredName; i < ftCustomField; ++i)
        EXPECT_EQ(FilterTypeFromKeyword(keywords[i - 1].toLower()), TFilterType(i));
    // The values offered for Sex end with kNotSpecified, after Male and Female.
    EXPECT_EQ(FilterFieldValues(ftSex),
              QStringList({QStringLiteral("Male"), QStringLiteral("Female"), kNotSpecified}));
}

// Saving one filter gives three lines, and angle brackets in the stored text become .LT. and .GT.
// A save of the loaded filter must match the first save line for line.
TEST(PeopleFilterFile, StoredTextReadsBackToIdenticalLines) {
    TFilter filter(QStringLiteral("Email = <Not Specified> AND Age < 18"));
    TGlobalIO out;
    out.Initialise(QStringLiteral("mem.ros"), foWrite);
    filter.Save(QStringLiteral("0"), out);
    const QStringList lines = out.Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains(QStringLiteral(".LT.Not Specified.GT.")));

    TGlobalIO in;
    in.InitialiseFromLines(lines);
    // Load is called only after the opening Filter tag has been read from the lines.
    ASSERT_TRUE(in.ReadTagField(QString()));
    ASSERT_EQ(in.XMLTag, QStringLiteral("Filter"));
    TFilter loaded;
    loaded.Load(in);
    EXPECT_EQ(loaded.Text(), filter.Text());
    ASSERT_EQ(loaded.FilterElements.size(), 2u);
    EXPECT_EQ(loaded.FilterElements[1].FilterOperator, foLessThan);

    // The lines from a second save are compared with the original save, so escaping and unescaping
    // must be exact inverses.
    TGlobalIO again;
    again.Initialise(QStringLiteral("mem.ros"), foWrite);
    loaded.Save(QStringLiteral("0"), again);
    EXPECT_EQ(again.Lines(), lines);
}

// --- evaluation

class PeopleFilterMatch : public ::testing::Test {
protected:
    // Clearing the roster before building the list means every test starts with no people.
    void SetUp() override {
        roster.Clear();
        people = std::make_unique<TPersonList>(&roster);
    }

    // The type is set before the names, so SetNames sees the final type.
    TPerson* Add(const QString& family, const QString& preferred, TPersonType type = ptPerson) {
        TPerson* p = people->AddItem(0);
        p->PersonType = type;
        p->SetNames(family, preferred, QString());
        return p;
    }

    // The two trailing zeros are passed through to MatchFilter unchanged in every check.
    bool Match(TPerson* p, const QString& text) {
        TFilter filter(text);
        return p->MatchFilter(&filter, 0, 0);
    }

    TRoster roster;
    std::unique_ptr<TPersonList> people;
};

// "A OR B AND C" is evaluated as (A OR B) AND C. For the child in Perth this is (true OR false)
// AND false, which is false. In the last text, (Perth AND adult) OR Broome is (false AND true) OR
// true, which is true for E.
TEST_F(PeopleFilterMatch, ConditionsCombineLeftToRightWithoutPrecedence) {
    const QString adult = QStringLiteral("1980-01-01");
    // The date falls ten years of 365.25 days before today, so Age > 17 fails.
    const QString child = DateText(NowSerial() - 365.25 * 10);
    auto resident = [&](const QString& name, const QString& town, const QString& dob) {
        TPerson* p = Add(name, QStringLiteral("Pat"));
        p->Town = town;
        p->DOB = dob;
        return p;
    };
    const QString text = QStringLiteral("Town = Perth OR Town = Albany AND Age > 17");
    EXPECT_TRUE(Match(resident(QStringLiteral("A"), QStringLiteral("Perth"), adult), text));
    EXPECT_TRUE(Match(resident(QStringLiteral("B"), QStringLiteral("Albany"), adult), text));
    // With AND binding tighter a child in Perth would pass.
    EXPECT_FALSE(Match(resident(QStringLiteral("C"), QStringLiteral("Perth"), child), text));
    EXPECT_FALSE(Match(resident(QStringLiteral("D"), QStringLiteral("Broome"), adult), text));
    EXPECT_TRUE(Match(resident(QStringLiteral("E"), QStringLiteral("Broome"), adult),
                      QStringLiteral("Town = Perth AND Age > 17 OR Town = Broome")));
    // An empty filter has no conditions and matches anyone, even a child with no town.
    EXPECT_TRUE(Match(resident(QStringLiteral("F"), QString(), child), QString()));
}

// The member has no contact details of its own, so Town, Postcode and Email are read from the
// household. "MANTLE" is found inside "FREMANTLE", and 6160 lies between the postcode bounds.
TEST_F(PeopleFilterMatch, ContactFieldsFallBackToTheHousehold) {
    TPerson* household = Add(QStringLiteral("Smith"), QString(), ptHousehold);
    household->Town = QStringLiteral("Fremantle");
    household->Email = QStringLiteral("smiths@example.org");
    household->Postcode = QStringLiteral("6160");
    TPerson* member = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    member->SetHousehold(household);
    TPerson* single = Add(QStringLiteral("Lee"), QStringLiteral("Kim"));

    EXPECT_TRUE(Match(member, QStringLiteral("Town Contains MANTLE")));
    EXPECT_TRUE(Match(member, QStringLiteral("Postcode > 6100 AND Postcode < 6200")));
    // The member takes the household's email, so it is not <Not Specified>. The single person has
    // no email and no town, so it matches <Not Specified> with or without quotes.
    EXPECT_FALSE(Match(member, QStringLiteral("Email = <Not Specified>")));
    EXPECT_TRUE(Match(single, QStringLiteral("Email = <Not Specified>")));
    EXPECT_TRUE(Match(single, QStringLiteral("Town = \"<Not Specified>\"")));
    // The household name is matched regardless of case.
    EXPECT_TRUE(Match(member, QStringLiteral("Household = smith")));
}

// An unknown field and the fields SchedulePeriod, Organisation and ReportTitle give false even
// under NOT. The last check shows that NOT still inverts a normal field.
TEST_F(PeopleFilterMatch, FieldsThatNeverMatchIgnoreNot) {
    TPerson* p = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    for (const char* text : {"Hair = brown", "Hair NOT = brown", "SchedulePeriod NOT = x",
                             "Organisation NOT Contains x", "ReportTitle = x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Match(p, QString::fromUtf8(text)));
    }
    EXPECT_TRUE(Match(p, QStringLiteral("Surname NOT = Jones")));
}

// The title Mrs gives the sex F. NOT does not turn "Sex NOT = Female" into a failure, and "Sex
// Contains Male" also matches her.
TEST_F(PeopleFilterMatch, SexComparesTheFirstLetterAndIgnoresNot) {
    TPerson* p = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    p->Title = QStringLiteral("Mrs");
    EXPECT_TRUE(Match(p, QStringLiteral("Sex = Female")));
    EXPECT_FALSE(Match(p, QStringLiteral("Sex = Male")));
    EXPECT_TRUE(Match(p, QStringLiteral("Sex NOT = Female")));
    EXPECT_TRUE(Match(p, QStringLiteral("Sex Contains Male")));
}

// The custom field keyword and value match in any case. A Custom_ name not listed in
// UserDefinedFields never matches.
TEST_F(PeopleFilterMatch, CustomFieldsAndGroupsAndPersonalData) {
    roster.UserDefinedFields = QStringLiteral("Shirt;");
    TPerson* p = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    p->SetUserField(QStringLiteral("Shirt"), QStringLiteral("Large"));
    // The start date 2024-03-01 lies strictly between 2024-02-28 and 2024-03-02.
    p->StartDate = Day(2024, 3, 1);
    p->DOB = QStringLiteral("1990-02-03");
    TPerson* choir = Add(QStringLiteral("Choir"), QString(), ptGroup);
    TPerson* band = Add(QStringLiteral("Band"), QString(), ptGroup);
    TPerson* ushers = Add(QStringLiteral("Ushers"), QString(), ptGroup);
    choir->AddMember(p);
    band->AddMember(p);
    ushers->AddMember(p);

    EXPECT_TRUE(Match(p, QStringLiteral("Custom_Shirt = large")));
    EXPECT_TRUE(Match(p, QStringLiteral("custom_shirt Matches L*")));
    EXPECT_FALSE(Match(p, QStringLiteral("Custom_Shoe = large")));
    // Groups is matched against whole group names, so each of the three names matches and the
    // fragment "Cho" does not.
    for (const char* group : {"Choir", "Band", "Ushers"})
        EXPECT_TRUE(Match(p, QStringLiteral("Groups Contains ") + QString::fromUtf8(group)));
    EXPECT_FALSE(Match(p, QStringLiteral("Groups Contains Cho")));
    EXPECT_TRUE(Match(p, QStringLiteral("StartDate > 2024-02-28 AND StartDate < 2024-03-02")));
    // The pattern with # on both sides of -02- matches the birth date 1990-02-03.
    EXPECT_TRUE(Match(p, QStringLiteral("Birthdate Matches #-02-#")));
    EXPECT_TRUE(Match(p, QStringLiteral("Active = True AND PersonType = Person")));
    // Active follows the Enabled flag, so clearing it makes "Active = false" match.
    p->Enabled = false;
    EXPECT_TRUE(Match(p, QStringLiteral("Active = false")));

    // A group has no age, first name or start date.
    choir->StartDate = Day(2024, 3, 1);
    // The group fails Age > 0 and StartDate even though its StartDate was set. Only PersonType
    // still matches it.
    EXPECT_FALSE(Match(choir, QStringLiteral("Age > 0")));
    EXPECT_FALSE(Match(choir, QStringLiteral("StartDate > 2024-01-01")));
    EXPECT_TRUE(Match(choir, QStringLiteral("PersonType = Group")));
}

// A person with no events matches the event text "<All Events>", and a person with no roles
// matches Roles = <Not Specified>.
TEST_F(PeopleFilterMatch, RolesAndEventsAreListsOfWholeNames) {
    TRoleList roles(&roster);
    TPerson* p = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    EXPECT_TRUE(Match(p, QStringLiteral("Events Contains \"<All Events>\"")));
    EXPECT_TRUE(Match(p, QStringLiteral("Roles = <Not Specified>")));

    for (const char* name : {"Reader", "Usher"}) {
        TRole* role = roles.AddItem(0);
        role->SetName(QString::fromUtf8(name));
        // Each role gets one membership for p, which is how p's RoleMembership list is filled.
        role->RoleMembers->AddItem(0)->SetPerson(p);
    }
    // The Usher membership was added last and is the one disabled here.
    p->RoleMembership.back()->Enabled = false;
    TDatePattern* mass = roster.Patterns->AddItem(0);
    mass->SetName(QStringLiteral("Sunday Mass"));
    TDatePattern* vigil = roster.Patterns->AddItem(0);
    vigil->SetName(QStringLiteral("Vigil"));
    // The Vigil event is added at epNever, so it is left out of the event names that the Events
    // field compares.
    p->AddEvent(mass, epHigh);
    p->AddEvent(vigil, epNever);

    EXPECT_TRUE(Match(p, QStringLiteral("Roles Contains reader")));
    // A disabled membership is listed as "Usher (inactive)", so the plain name does not match but
    // the suffixed one does.
    EXPECT_FALSE(Match(p, QStringLiteral("Rolenames Contains Usher")));
    EXPECT_TRUE(Match(p, QStringLiteral("Rolenames Contains \"Usher (inactive)\"")));
    // The role text is compared regardless of case, so "READER*" matches "Reader".
    EXPECT_TRUE(Match(p, QStringLiteral("Roles Matches READER*")));
    EXPECT_TRUE(Match(p, QStringLiteral("Events Contains \"Sunday Mass\"")));
    EXPECT_FALSE(Match(p, QStringLiteral("Events Contains Vigil")));
    // Event names are compared whole, so "Sunday" does not match "Sunday Mass".
    EXPECT_FALSE(Match(p, QStringLiteral("Events Contains Sunday")));
}

} // namespace
