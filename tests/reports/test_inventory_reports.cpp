/*
 * Tests the role inventory and the personnel inventory. Rows splits the preview transcript into
 * body rows. The tests check those rows, the run's table and copies, and the PDF text read back
 * with poppler.
 */
#include "domain/role_member.h"
#include "foundation/date_format.h"
#include "tests/reports/schedule_fixture.h"

namespace {

class InventoryReportTest : public ScheduleReportFixture {};

// The transcript's body rows, one string of tab-ended cells each.
QStringList Rows(const QString& transcript) {
    // Blank lines are dropped; each remaining row keeps its tab-ended cells.
    return transcript.split('\n', Qt::SkipEmptyParts);
}

TEST_F(InventoryReportTest, RoleInventoryListsMembersSparesAndUsageButNoSilentPhone) {
    ann->Phone.Fixed = QStringLiteral("555 1001");
    cat->Phone.Fixed = QStringLiteral("555 2002");
    cat->Silent = true;
    // AddMember returns the membership itself, whose spare flag and enforced break show in Ann's
    // row.
    TRoleMember* spare = reader->AddMember(ann, nullptr);
    spare->Spare = true;
    spare->EnforcedBreakHrs = 48;
    reader->AddMember(cat, nullptr);
    reader->Notes = QStringList{QStringLiteral("Bring the book"), QStringLiteral("Be early")};
    reader->ContactPerson = bob;
    Serve(ann, reader, 1);
    Serve(ann, reader, 2);
    TReportParms* d = Definition(rtRoleInventory, QStringLiteral("Inventory"));
    d->Roles = Ids({reader->IDX, usher->IDX});
    ASSERT_TRUE(Run(*d));

    const QStringList rows = Rows(preview.Transcript);
    // Ann's row holds her name with "(spare)", her phone, the events, the 48-hour break, an empty
    // cell, and her 2 Reader turns on 1 and 2 June.
    EXPECT_TRUE(rows.contains("Ann Smith (spare)\t555 1001\t<All Events>\t48\t\t2\t"))
        << rows.join("|").toStdString();
    // Cat is silent, so her phone cell is empty; she has no turns, so her count is 0.
    EXPECT_TRUE(rows.contains("Cat Jones\t\t<All Events>\t\t\t0\t"))
        << "a silent member's phone stays hidden";
    // The note lines are joined by a caption break into one cell.
    EXPECT_TRUE(preview.Transcript.contains("Notes\tBring the book" + QString(kCaptionBreak) +
                                            "Be early\t"));
    EXPECT_FALSE(preview.Transcript.contains("555 2002"));

    const QString text = WholeText(preview.PDFFile());
    EXPECT_TRUE(text.contains("Required for events...")) << text.toStdString();
    EXPECT_TRUE(text.contains("Role compatibility"));
    EXPECT_TRUE(text.contains("Role Member"));
    EXPECT_TRUE(text.contains("Bob Smith")) << "the reader's contact heads its section";
    EXPECT_TRUE(text.contains("<Not specified>")) << "the usher has no contact";
    EXPECT_FALSE(text.contains("555 2002"));
    // Both the Reader and the Usher are checked, so the run makes two copies.
    EXPECT_EQ(run->Copies().size(), 2u) << "one section per checked role";
}

TEST_F(InventoryReportTest, PersonnelInventoryGridsPropertiesOfPeopleOnTheChosenRoles) {
    roster.UserDefinedFields = QStringLiteral("Shirt;");
    reader->AddMember(ann, nullptr);
    usher->AddMember(cat, nullptr);
    ann->Email = QStringLiteral("ann@example.org");
    ann->SetUserField(QStringLiteral("Shirt"), QStringLiteral("M"));
    TReportParms* d = Definition(rtPersonnelInventory, QStringLiteral("People"));
    d->Persons = kSelectAll;
    d->Roles = Ids({reader->IDX});
    // Fields is a semicolon-delimited list, and the Custom_ prefix picks the user-defined field
    // named after it.
    d->Fields = QStringLiteral(";Fullname;Email;Custom_Shirt;");
    ASSERT_TRUE(Run(*d));
    const TStringGrid& t = run->Report().Table;
    // By default people run across and fields down. Cat is only an Usher, so the columns are the
    // heading column plus Ann, and the rows are the heading row plus Email and Shirt.
    ASSERT_EQ(t.ColCount(), 2) << "only Ann fills a chosen role";
    ASSERT_EQ(t.RowCount(), 4);
    EXPECT_EQ(t.Cell(1, 0), "Ann Smith");
    EXPECT_EQ(t.Cell(0, 2), "Email");
    EXPECT_EQ(t.Cell(1, 2), "ann@example.org");
    EXPECT_EQ(t.Cell(0, 3), "Shirt");
    EXPECT_EQ(t.Cell(1, 3), "M");
    const QString text = Text(preview.PDFFile());
    EXPECT_TRUE(text.simplified().contains("People: For schedule from 1 Jun 2024 to 3 Jun 2024"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("ann@example.org"));

    // Turning the axis puts people down the side and fields across. With every role checked, Cat
    // is included too.
    d->VerticalAxisRoles = true;
    d->Roles = kSelectAll;
    ASSERT_TRUE(Run(*d));
    const TStringGrid& u = run->Report().Table;
    ASSERT_EQ(u.RowCount(), 3) << "people down the side";
    EXPECT_EQ(u.Cell(0, 1), "Ann Smith");
    EXPECT_EQ(u.Cell(0, 2), "Cat Jones");
    EXPECT_EQ(u.Cell(3, 0), "Shirt");
    EXPECT_EQ(u.Cell(3, 1), "M");
}

TEST_F(InventoryReportTest, HostileNamesStayInsideTheirCells) {
    TPerson* odd = Person(QStringLiteral("O'Neil \"Q\"/.."), QStringLiteral("Jo\nAnn"));
    odd->Email = QStringLiteral("jo@example.org");
    reader->AddMember(odd, nullptr);
    // The title carries path characters, yet the PDF must still land under the temporary folder.
    TReportParms* d = Definition(rtPersonnelInventory, QStringLiteral("Odd/../names"));
    d->Persons = kSelectAll;
    d->Fields = QStringLiteral(";Fullname;Email;");
    ASSERT_TRUE(Run(*d));
    const TStringGrid& t = run->Report().Table;
    ASSERT_EQ(t.ColCount(), 2);
    // The newline in the first name must not reach the table cell.
    EXPECT_FALSE(t.Cell(1, 0).contains('\n'));
    EXPECT_TRUE(QFileInfo(preview.PDFFile()).absolutePath().startsWith(QDir::tempPath()));
    const QString text = Text(preview.PDFFile());
    EXPECT_TRUE(text.contains("O'Neil \"Q\"/..")) << text.toStdString();
    EXPECT_TRUE(text.contains("jo@example.org"));
}

} // namespace
