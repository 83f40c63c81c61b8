/*
 * Tests the two address-book reports against the preview transcript and against the PDF text that
 * poppler reads back. The fixture adds households and people with addresses, phones and silent
 * flags. Build stores a definition over all persons with no roles checked, runs it through the
 * fixture's Run and returns the transcript, whose cells end in tabs and whose rows are split by
 * newlines. The last test checks that checking one role narrows the household directory to that
 * role's members.
 */
#include "tests/reports/schedule_fixture.h"

namespace {

// The Browns (Eve, and Tim who is a son), the silent Greens, Cat on her own and the silent Dan.
class AddressBookTest : public ScheduleReportFixture {
protected:
    void SetUp() override {
        ScheduleReportFixture::SetUp();
        eve = Person(QStringLiteral("Brown"), QStringLiteral("Eve"));
        tim = Person(QStringLiteral("Brown"), QStringLiteral("Tim"));
        tim->HouseholdStatus = fsSon;
        browns = Household(QStringLiteral("Brown"), {eve, tim});
        browns->Address = QStringList{QStringLiteral("1 Oak Lane"), QStringLiteral("Upper Flat")};
        browns->Town = QStringLiteral("Elmham");
        browns->Phone.Fixed = QStringLiteral("555 0101");
        browns->Email = QStringLiteral("browns@example.org");
        eve->Phone.Mobile = QStringLiteral("0777 1");
        // Three kinds of silence are set up: the Greens household is silent, which should hide its
        // member Gus; Cat is not silent but her fixed phone is; and Dan himself is silent.
        TPerson* gus = Person(QStringLiteral("Green"), QStringLiteral("Gus"));
        TPerson* greens = Household(QStringLiteral("Green"), {gus});
        greens->Silent = true;
        cat->Address = QStringList{QStringLiteral("9 Mill Road")};
        cat->Phone.Fixed = QStringLiteral("555 0202");
        cat->Phone.Silent = true;
        dan = Person(QStringLiteral("Doe"), QStringLiteral("Dan"));
        dan->Silent = true;
    }

    // Definition selects people on the roster, and nobody here serves in a slot, so Persons is
    // widened to everyone. EXPECT_TRUE is used because gtest's ASSERT macros only compile in
    // functions returning void.
    QString Build(TReportType kind) {
        TReportParms* d = Definition(kind, QStringLiteral("Directory"));
        d->Persons = kSelectAll;
        // "Clear All" on the roles: everyone, whatever their roles.
        d->Roles = kSelectNone;
        EXPECT_TRUE(Run(*d));
        return preview.Transcript;
    }

    TPerson* eve = nullptr;
    TPerson* tim = nullptr;
    TPerson* browns = nullptr;
    TPerson* dan = nullptr;
};

TEST_F(AddressBookTest, HouseholdDirectoryHasABlockPerHousehold) {
    const QString t = Build(rtAddressbookFamily);
    EXPECT_FALSE(t.contains(QStringLiteral("Dan"))) << "silent people are left out";
    EXPECT_FALSE(t.contains(QStringLiteral("Gus"))) << "so are members of silent households";
    // A household block opens with the surname, "Ph  " and the household's fixed phone, then its
    // first address line, each as a tab-ended cell.
    const qsizetype brown = t.indexOf(QStringLiteral("Brown\tPh  555 0101\t1 Oak Lane\t"));
    ASSERT_GE(brown, 0) << t.toStdString();
    // The search starts at the Browns' block so only Eve's member row there can match. Her second
    // cell is empty and her mobile follows it.
    const qsizetype evePos = t.indexOf(QStringLiteral("\nEve\t\t0777 1\t"), brown);
    const qsizetype timPos = t.indexOf(QStringLiteral("\nTim\t"), brown);
    EXPECT_GT(evePos, brown) << "a member of the family is named by the preferred name";
    EXPECT_GT(timPos, evePos) << "children follow the adults";
    EXPECT_TRUE(t.contains(QStringLiteral("Upper Flat"))) << "the second address line";
    EXPECT_TRUE(t.contains(QStringLiteral("browns@example.org")));
    const qsizetype jones = t.indexOf(QStringLiteral("Jones\tPh  "));
    ASSERT_GE(jones, 0) << "a person without a household has a block of their own";
    // Cat's address is still printed, but her phone cell reads "Silent" instead of the number.
    EXPECT_TRUE(t.mid(jones).contains(QStringLiteral("\nCat\tSilent\t")))
        << "a number marked silent is not given out";
    // Eve is listed once, inside her household, and never again as a lone person.
    EXPECT_EQ(t.count(QStringLiteral("\nEve\t")), 1);
    EXPECT_GE(poppler::Pages(preview.PDFFile()), 1);
    EXPECT_TRUE(Text(preview.PDFFile()).contains(QStringLiteral("St Anne's")));
}

TEST_F(AddressBookTest, OneLineDirectoryFillsInTheHouseholdsNumbers) {
    // A value that is nothing but a layout control character prints as a blank.
    Person(QStringLiteral("Page"), QStringLiteral("Pat"))->Email = QString(QChar(14));
    const QString t = Build(rtAddressBookSimple);
    EXPECT_EQ(poppler::Pages(preview.PDFFile()), 1);
    EXPECT_FALSE(t.contains(QStringLiteral("Dan")));
    EXPECT_FALSE(t.contains(QStringLiteral("Gus")));
    // Eve has no fixed phone or email of her own, so the household's fill her row. The address
    // lines and the town are joined by ", ", and her own mobile sits after an empty cell.
    EXPECT_TRUE(t.contains(QStringLiteral(
        "Eve Brown\t1 Oak Lane, Upper Flat, Elmham\t555 0101\t\t0777 1\tbrowns@example.org\t")))
        << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Cat Jones\t9 Mill Road\tSilent\t")));
    // Household members together, in the household's order.
    EXPECT_LT(t.indexOf(QStringLiteral("Eve Brown")), t.indexOf(QStringLiteral("Tim Brown")));
    EXPECT_LT(t.indexOf(QStringLiteral("Tim Brown")), t.indexOf(QStringLiteral("Cat Jones")));
}

} // namespace

namespace {

// Only Eve is a member of the Reader. Persons still covers everyone, so the role choice alone must
// drop Tim from her household and Cat.
TEST_F(AddressBookTest, HouseholdDirectoryTakesTheMembersOfTheCheckedRoles) {
    reader->AddMember(eve, nullptr);
    TReportParms* d = Definition(rtAddressbookFamily, QStringLiteral("Readers"));
    d->Persons = kSelectAll;
    d->Roles = SelectionText(QList<int>{reader->IDX});
    ASSERT_TRUE(Run(*d));
    const QString t = preview.Transcript;
    EXPECT_TRUE(t.contains(QStringLiteral("\nEve\t"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("Tim")));
    EXPECT_FALSE(t.contains(QStringLiteral("Cat")));
}

} // namespace
