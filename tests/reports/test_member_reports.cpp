/*
 * Checks two report types built on the schedule fixture. The first is a role-members list: the
 * Smiths household and its members get phones and emails, one member is marked spare and trainee,
 * one person is silent, and one member is tied to another event. The transcript rows
 * (tab-separated cells), the legend and the PDF header are then checked. The second is a personal
 * profile, run once for a single person and once for a household. Each run must give exactly one
 * copy whose PDF holds that recipient's household and fields and no one else.
 */
#include "domain/role_member.h"
#include "tests/reports/schedule_fixture.h"

namespace {

class RoleMembersTest : public ScheduleReportFixture {};

TEST_F(RoleMembersTest, MembersWhoMayServeTheEventWithTheirNumbersAndMarks) {
    smiths->Phone.Fixed = QStringLiteral("555 0101");
    smiths->Email = QStringLiteral("smiths@example.org");
    ann->Phone.Fixed = QStringLiteral("555 9999");
    TRoleMember* a = reader->AddMember(ann, nullptr);
    // Both marks are set so that the row shows "sp, trn" and the legend has to explain both
    // abbreviations.
    a->Spare = a->Trainee = true;
    reader->AddMember(bob, nullptr);
    cat->Phone.Fixed = QStringLiteral("555 0202");
    cat->Email = QStringLiteral("cat@example.org");
    cat->Silent = true;
    reader->AddMember(cat, nullptr);
    TPerson* vic = Person(QStringLiteral("Vigil"), QStringLiteral("Vic"));
    // Vic is a member only for the vigil event, so he must be left out of a list for Mass.
    reader->AddMember(vic, vigil);
    // The contact person is printed in the page header as "Role Contact:" followed by the view
    // name.
    reader->ContactPerson = bob;

    TReportParms* d = Definition(rtRoleMembers, QStringLiteral("Members"));
    d->Roles = SelectionText(QList<int>{reader->IDX});
    ASSERT_TRUE(Run(*d));
    const QString t = preview.Transcript;
    // Ann has her own fixed number 555 9999, yet her row shows the household's 555 0101 and email.
    // The cells are phone, mobile, email, and the mobile cell is empty.
    EXPECT_TRUE(t.contains(QStringLiteral("Ann Smith (sp, trn)\t555 0101\t\tsmiths@example.org\t")))
        << "a member of a household is reached through it: " << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("\nBob Smith\t555 0101\t")));
    // Cat has a phone and an email, but as a silent person her row keeps only the name, followed
    // by four empty tab-ended cells.
    EXPECT_TRUE(t.contains(QStringLiteral("Cat Jones\t\t\t\t"))) << "nothing of a silent person";
    EXPECT_FALSE(t.contains(QStringLiteral("Vic"))) << "a member for another event";
    EXPECT_TRUE(t.contains(QStringLiteral("sp=spare   trn=trainee")));
    const QString page = Text(preview.PDFFile()).simplified();
    // The header names the event and role, then the column titles.
    EXPECT_TRUE(page.contains(QStringLiteral("Mass: Reader Role Member Phone Mobile Email address")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Role Contact: ") + bob->ViewName()));
    EXPECT_FALSE(page.contains(QStringLiteral("Usher"))) << "only the checked roles";
}

} // namespace

namespace {

class PersonalProfileTest : public ScheduleReportFixture {};

TEST_F(PersonalProfileTest, EachRecipientGetsTheirHouseholdAndThemselvesInTheirOwnFile) {
    // User-defined fields are listed as semicolon-terminated names. A profile field list refers to
    // such a field as Custom_ followed by its name.
    roster.UserDefinedFields = QStringLiteral("Shirt;");
    ann->Email = QStringLiteral("ann@example.org");
    ann->SetUserField(QStringLiteral("Shirt"), QStringLiteral("Large"));
    smiths->Email = QStringLiteral("smiths@example.org");
    TReportParms* d = Definition(rtPersonalProfile, QStringLiteral("Profile"));
    d->Persons = Ids({ann->IDX});
    d->Fields = QStringLiteral("Email;Custom_Shirt;");
    ASSERT_TRUE(Run(*d));
    ASSERT_EQ(run->Copies().size(), 1u);
    ASSERT_EQ(run->Copies()[0].Person, ann);
    ASSERT_FALSE(run->Copies()[0].PdfFile.isEmpty());
    const QString annText = Text(run->Copies()[0].PdfFile).simplified();
    // The Email row holds two columns: the household's address first, then Ann's own.
    EXPECT_TRUE(annText.contains(QStringLiteral("Email smiths@example.org ann@example.org")))
        << "the household's column comes first: " << annText.toStdString();
    EXPECT_TRUE(annText.contains(QStringLiteral("Shirt Large")));
    EXPECT_FALSE(annText.contains(QStringLiteral("Bob"))) << "the other members stay out";

    // The same definition is run again, now with the household as the selected person and
    // households as merge recipients.
    d->Persons = Ids({smiths->IDX});
    d->MergeRecipient = mrHouseholds;
    ASSERT_TRUE(Run(*d));
    ASSERT_EQ(run->Copies().size(), 1u);
    // The single copy goes to the household itself, and its PDF covers both members.
    ASSERT_EQ(run->Copies()[0].Person, smiths);
    const QString household = Text(run->Copies()[0].PdfFile).simplified();
    EXPECT_TRUE(household.contains(QStringLiteral("Ann Smith")) &&
                household.contains(QStringLiteral("Bob Smith")))
        << "a household and each member: " << household.toStdString();
}

} // namespace
