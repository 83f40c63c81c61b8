/*
 * Checks what the Word report writer produces for each kind of report, through two back ends: a
 * script writer (TkvVBScript), whose statements are compared one by one, and a package writer
 * (TDocxWriter), whose zip is opened and whose word/document.xml is flattened into tables of cell
 * texts. Each test sets up the fixture's people, households and roles, builds a report definition,
 * runs it, and then passes the run, roster, definition and selection to WriteWordDocument with one
 * writer or the other. The helpers build expected font and typing statements, cut a slice of
 * statements between two marker lines, pull the document part out of a package, and turn the XML
 * tables into nested string lists. Run must succeed before WriteWordDocument is called, because
 * the writer is given the run that Run just built.
 */
#include <QXmlStreamReader>
#include <zip.h>

#include "foundation/date_format.h"
#include "foundation/utils.h"
#include "domain/role_member.h"
#include "reports/docx_writer.h"
#include "reports/word_bodies.h"
#include "reports/word_script.h"
#include "tests/reports/schedule_fixture.h"

namespace {

using WordBodiesTest = ScheduleReportFixture;

// Gives the font statements the script writer emits before typed text. The name line is added only
// for a non-empty name and the size line only for a positive size; underline, bold and italic
// lines are always added. For example, FontLines("", 8, true, false) gives four lines: Size = 8,
// Underline = False, Bold = True and Italic = False.
QStringList FontLines(const QString& name, double size, bool bold, bool italic) {
    QStringList l;
    if (!name.isEmpty())
        l << "objSelection.Font.Name = \"" + name + "\"";
    if (size > 0)
        l << "objSelection.Font.Size = " + QString::number(size);
    l << "objSelection.Font.Underline = False"
      << QString("objSelection.Font.Bold = ") + (bold ? "True" : "False")
      << QString("objSelection.Font.Italic = ") + (italic ? "True" : "False");
    return l;
}

QString Typed(const QString& text) {
    // Where the writer puts tab constants before the text, the tests take this result and rewrite
    // its leading quote and tabs with replace, because ScriptLiteral alone gives a different form.
    return "objSelection.TypeText " + ScriptLiteral(text);
}

// The statements from the first line equal to from up to and including the first line equal
// to to after it.
QStringList Section(const QStringList& lines, const QString& from, const QString& to,
                    qsizetype start = 0) {
    // Searching from start lets a caller skip earlier matches, such as the same statement in a
    // header that comes before the main document.
    const qsizetype a = lines.indexOf(from, start);
    // The end marker is searched from a itself, so when from and to are the same string the
    // section is that single line.
    const qsizetype b = a < 0 ? -1 : lines.indexOf(to, a);
    // If either marker is missing the result is empty, so the comparison with the expected list
    // fails instead of reading out of range.
    if (a < 0 || b < 0)
        return {};
    return lines.mid(a, b - a + 1);
}

// Statements that recur throughout the expected sequences. They are compared as exact strings, so
// differences in letter case, such as item versus Item, matter.
const QString kTabsClear = "objSelection.ParagraphFormat.TabStops.ClearAll";
const QString kDelete = "objSelection.Rows.Delete";
const QString kGrey = "objSelection.Cells.Shading.BackgroundPatternColor = wdColorGray20";
const QString kWhite = "objSelection.Cells.Shading.BackgroundPatternColor = wdColorWhite";
const QString kCell = "objSelection.SelectCell";
const QString kRight = "objSelection.MoveRight wdCell, 1";

TEST_F(WordBodiesTest, MasterScheduleStatementByStatement) {
    // Three people serve in the reader role on the one date, so that date's reader cell must list
    // all three names, joined by Chr(11).
    Serve(ann, reader, 1);
    Serve(bob, reader, 1);
    Serve(cat, reader, 1);
    // Cat is the reader's contact, which fills the contact row under the role headings.
    reader->ContactPerson = cat;
    TReportParms* d = Definition(rtMaster, QStringLiteral("June Rota"));
    // With a single date the table has the heading row and one date row, which is why Tables.Add
    // below asks for 2 rows and 3 columns.
    d->DateTo = d->DateFrom;
    // The master copy plus two people make three copies, which gives the two column breaks and
    // three row deletes checked below.
    d->Persons = Ids({kMasterCopyID, ann->IDX, bob->IDX});
    ASSERT_TRUE(Run(*d));
    // Counted before writing, so the test can show afterwards that producing the master copy left
    // the personnel list unchanged.
    const auto people = roster.Personnel->Count();
    TkvVBScript s(WordPageOf(*run, roster));
    QString why;
    // On failure, why holds the writer's reason, and it is printed with the assertion.
    ASSERT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why)) << why.toStdString();
    const QStringList& l = s.Lines();

    // Three copies, each after the first starting in a new column.
    EXPECT_EQ(l.count("objSelection.InsertBreak wdColumnBreak"), 2);
    // Every copy ends with one row delete, so three copies give three deletes.
    EXPECT_EQ(l.count(kDelete), 3);

    const double t = 12; // the least title size: A4 at 10 mm margins is narrower than its base
    // The print name has QChar(1) swapped for QChar(11) so that it matches the text the writer
    // types for the date cell.
    const QString date =
        run->DatePrintName(roster.GetDates().front(), false).replace(QChar(1), QChar(11));
    QStringList expected;
    // Expected first copy: tab stops at 95 and 190 mm, the header and master copy label, the
    // centred title, then a table whose heading row is grey. A contact row is inserted above it
    // without a top border, the date cell is grey, the reader cell is white with three names, and
    // the sequence ends with fitting, zoom and deleting the last row.
    expected << kTabsClear
             << "objSelection.ParagraphFormat.TabStops.Add objWord.MillimetersToPoints(95), "
                "wdAlignTabCenter, wdTabLeaderSpaces"
             << "objSelection.ParagraphFormat.TabStops.Add objWord.MillimetersToPoints(190), "
                "wdAlignTabRight, wdTabLeaderSpaces"
             << FontLines("Arial", 12, false, false) << Typed("St Anne's")
             << FontLines("Arial", 10, true, false) << Typed("\t\t<Master copy>").replace("\"\t\t", "vbTab & vbTab & \"")
             << "objSelection.TypeParagraph" << FontLines("Arial", t, false, false)
             << Typed("June Rota")
             << "objSelection.ParagraphFormat.Alignment = wdAlignParagraphCenter"
             << "objSelection.TypeParagraph" << FontLines("Arial", 8, false, false)
             << "objSelection.ParagraphFormat.Alignment = wdAlignParagraphLeft"
             << "objSelection.TypeParagraph"
             << "objDoc.Tables.Add objSelection.Range, 2, 3, wdWord9TableBehavior, wdAutoFitContent"
             << "objSelection.Tables.item(1).Rows.Alignment = wdAlignRowCenter"
             << "objSelection.Tables.item(1).Rows.AllowBreakAcrossPages = FALSE"
             << "objSelection.Rows.HeadingFormat = wdToggle" << "objSelection.SelectRow" << kGrey
             << "objSelection.MoveRight wdCell, 2" << FontLines("", 8, true, false)
             << Typed("Reader") << kRight << FontLines("", 8, true, false) << Typed("Usher")
             << kRight << "objSelection.InsertRowsAbove 1"
             << "objSelection.Cells.Borders.Item(wdBorderTop).LineStyle = wdLineStyleNone"
             << kGrey << FontLines("", 8, false, true) << Typed("Contact")
             << "objSelection.Rows.HeadingFormat = wdToggle" << kRight
             << FontLines("", 8, false, false) << Typed("Cat Jones") << kRight
             << FontLines("", 8, false, false) << kRight << kCell << kGrey << Typed(date)
             << kRight << kCell << kWhite
             << "objSelection.TypeText \"Ann Smith\" & Chr(11) & \"Bob Smith\" & Chr(11) & "
                "\"Cat Jones\""
             << kCell << "objSelection.Cells.Shading.Texture = wdTextureNone" << kRight << kCell
             << "objSelection.Cells.Shading.Texture = wdTextureDiagonalUp" << kRight
             << "objSelection.Tables.Item(1).AutoFitBehavior wdAutoFitContent"
             << "objWord.ActiveWindow.ActivePane.View.Zoom.PageFit = wdPageFitBestFit"
             << "objSelection.SelectRow" << kDelete;
    // The slice is taken after the switch back to the main document, so an earlier kTabsClear,
    // such as one in the header, is not matched.
    const qsizetype main =
        l.indexOf("objWord.ActiveWindow.ActivePane.View.SeekView = wdSeekMainDocument");
    // Greater than zero rather than non-negative: the marker must exist, and it cannot be the very
    // first statement.
    ASSERT_GT(main, 0);
    // Only the first copy is compared, from its kTabsClear to its row delete; later copies repeat
    // the same shape after their column breaks.
    EXPECT_EQ(Section(l, kTabsClear, kDelete, main), expected);
    EXPECT_EQ(roster.Personnel->Count(), people) << "the master copy leaves no person behind";
}

TEST_F(WordBodiesTest, EventSectionStatementByStatement) {
    // Two readers and no usher, so the usher row shows what an unfilled role looks like.
    Serve(ann, reader, 1);
    Serve(bob, reader, 1);
    TReportParms* d = Definition(rtEvent, QStringLiteral("Mass sheet"));
    // One date, so the event table holds the date heading row plus one data row, given as 2 rows
    // and 2 columns.
    d->DateTo = d->DateFrom;
    ASSERT_TRUE(Run(*d));
    TkvVBScript s(WordPageOf(*run, roster));
    QString why;
    ASSERT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why)) << why.toStdString();
    const QStringList& l = s.Lines();
    const QString date =
        run->DatePrintName(roster.GetDates().front(), false).replace(QChar(1), QChar(11));
    // Each role label cell gets single bottom and top borders, so the role rows are ruled apart.
    const QString top = "objSelection.Cells.Borders.Item(wdBorderTop).LineStyle = wdLineStyleSingle";
    const QString bottom =
        "objSelection.Cells.Borders.Item(wdBorderBottom).LineStyle = wdLineStyleSingle";
    QStringList expected;
    // Expected event table: the bold date heading, then for each role a grey, ruled label cell
    // followed by a names cell. The reader row carries both names joined by Chr(11), while the
    // unfilled usher row has no typed names. Fitting, zoom and leaving the table with its
    // paragraph border cleared come after.
    expected << "objDoc.Tables.Add objSelection.Range, 2, 2, wdWord9TableBehavior, wdAutoFitContent"
             << "objSelection.Tables.item(1).Rows.Alignment = wdAlignRowCenter"
             << "objSelection.Tables.item(1).Rows.AllowBreakAcrossPages = FALSE"
             << "objSelection.Rows.HeadingFormat = wdToggle" << "objSelection.SelectRow" << kGrey
             << "objSelection.MoveRight wdCell, 2" << FontLines("", 8, true, false) << Typed(date)
             << kRight << kCell << kGrey << bottom << top << Typed("Reader") << kRight << kCell
             << "objSelection.Cells.Shading.Texture = wdTextureNone"
             << "objSelection.TypeText \"Ann Smith\" & Chr(11) & \"Bob Smith\"" << kRight << kCell
             << kGrey << bottom << top << Typed("Usher") << kRight << kCell
             << "objSelection.Cells.Shading.Texture = wdTextureNone" << kCell
             << "objSelection.Cells.Shading.Texture = wdTextureDiagonalUp"
             << "objSelection.Tables.Item(1).AutoFitBehavior wdAutoFitContent"
             << "objWord.ActiveWindow.ActivePane.View.Zoom.PageFit = wdPageFitBestFit"
             << "objSelection.MoveDown wdLine, 1"
             << "objSelection.ParagraphFormat.Borders.Item(wdBorderTop).LineStyle = wdLineStyleNone";
    // The section header types the event name after two tab constants, so it is written with vbTab
    // and found before the table search begins.
    const qsizetype header = l.indexOf(Typed("\t\tMass").replace("\"\t\t", "vbTab & vbTab & \""));
    ASSERT_GT(header, 0) << "the section header names the event";
    // The slice runs from the first expected statement after the header to the first later match
    // of the last one.
    EXPECT_EQ(Section(l, expected.front(), expected.back(), header), expected);
    // The count is an exact match, so this holds only if the footer writes the lowercase item form
    // exactly once.
    EXPECT_EQ(l.count("objSelection.Cells.Borders.item(wdBorderTop).LineWidth = wdLineWidth050pt"), 1)
        << "the footer has its rule";
}

// Opens a package held in memory as a read-only zip and returns the bytes of word/document.xml, or
// an empty array if the package cannot be opened or the part cannot be found or read in full.
QByteArray DocumentPart(const QByteArray& package) {
    zip_error_t err;
    zip_error_init(&err);
    // The last flag of 0 tells libzip not to free the buffer, so package stays owned by the caller
    // and must outlive the zip, which it does because the zip is closed within this function.
    zip_source_t* src =
        zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &err);
    zip_t* zip = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    // The error record is released straight after opening, because nothing later reads it.
    zip_error_fini(&err);
    if (!zip) {
        // When opening fails the source is still this function's to free; once
        // zip_open_from_source succeeds, the zip owns it and zip_close releases it.
        if (src)
            zip_source_free(src);
        return {};
    }
    QByteArray out;
    zip_stat_t st;
    // Reading the entry's size first lets the buffer be sized exactly before the read.
    if (zip_stat(zip, "word/document.xml", 0, &st) == 0) {
        zip_file_t* f = zip_fopen(zip, "word/document.xml", 0);
        out.resize(qsizetype(st.size));
        // A missing handle or a short read clears the output, so the caller sees no tables instead
        // of a truncated part.
        if (!f || zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        if (f)
            zip_fclose(f);
    }
    zip_close(zip);
    return out;
}

// Each table of the document as rows of cell texts (line breaks as "\n", paragraphs joined
// by "|").
std::vector<std::vector<QStringList>> Tables(const QByteArray& xml) {
    // Rows and cells are appended to the most recent table and row, in document order.
    std::vector<std::vector<QStringList>> tables;
    QXmlStreamReader r(xml);
    // Collects the text of the current cell across all of its paragraphs and runs.
    QString cell;
    // True only between the start and end of a run, so only breaks inside runs become line breaks.
    bool inRun = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // name() is the local name, so elements match whatever namespace prefix the document
            // uses.
            if (r.name() == u"tbl")
                tables.emplace_back();
            else if (r.name() == u"tr")
                tables.back().emplace_back();
            else if (r.name() == u"tc")
                cell.clear();
            else if (r.name() == u"r")
                inRun = true;
            else if (r.name() == u"t")
                cell += r.readElementText();
            else if (r.name() == u"br" && inRun && r.attributes().value("w:type").isEmpty())
                cell += u'\n';
        } else if (r.isEndElement()) {
            if (r.name() == u"tc") {
                // Each paragraph end has added "|", so chopping one character drops the trailing
                // separator: paragraphs "a" and "b" become "a|b|" and then "a|b", and a cell with
                // one empty paragraph becomes "".
                cell.chop(1);
                tables.back().back() << cell;
            } else if (r.name() == u"p" && !tables.empty()) {
                cell += u'|';
            } else if (r.name() == u"r") {
                inRun = false;
            }
        }
    }
    // A parse error would leave the tables partial, so it is reported here with the reader's
    // message.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return tables;
}

TEST_F(WordBodiesTest, MasterScheduleDocumentHasTheCopiesAndNoSpareRows) {
    Serve(ann, reader, 1);
    Serve(bob, reader, 1);
    Serve(cat, reader, 1);
    // Bob also serves as usher on the second date, so the usher column has one entry, on the last
    // row.
    Serve(bob, usher, 2);
    TReportParms* d = Definition(rtMaster, QStringLiteral("June Rota"));
    // Two dates: the heading row plus one row per date gives the three rows asserted below.
    d->DateTo = Day(2024, 6, 2);
    // The master copy and Ann give two copies, so two tables.
    d->Persons = Ids({kMasterCopyID, ann->IDX});
    ASSERT_TRUE(Run(*d));
    TDocxWriter w(WordPageOf(*run, roster));
    QString why;
    ASSERT_TRUE(WriteWordDocument(w, *run, roster, *d, *selection, &why)) << why.toStdString();
    const auto tables = Tables(DocumentPart(w.Package(&why)));
    ASSERT_EQ(tables.size(), 2u);
    const auto& master = tables[0];
    // Exactly three rows means that no extra empty row remains after the last date.
    ASSERT_EQ(master.size(), 3u);
    EXPECT_EQ(master[0], QStringList({"", "Reader", "Usher"}));
    // All three readers on the first date are in one cell, separated by line breaks.
    EXPECT_EQ(master[1][1], "Ann Smith\nBob Smith\nCat Jones");
    EXPECT_EQ(master[2][2], "Bob Smith");
    // A master schedule shows every role on every copy; an individual one only the roles the
    // recipient fills.
    EXPECT_EQ(tables[1][0], QStringList({"", "Reader", "Usher"}));

    // An individual schedule for Cat, who fills only the reader role, so her table has just the
    // reader column.
    TReportParms* own = Definition(rtIndividual, QStringLiteral("Cat's Rota"));
    own->DateTo = Day(2024, 6, 2);
    own->Persons = Ids({cat->IDX});
    ASSERT_TRUE(Run(*own));
    TDocxWriter single(WordPageOf(*run, roster));
    ASSERT_TRUE(WriteWordDocument(single, *run, roster, *own, *selection, &why));
    const auto cats = Tables(DocumentPart(single.Package(&why)));
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats[0][0], QStringList({"", "Reader"}));
    // The heading row plus the two dates.
    EXPECT_EQ(cats[0].size(), 3u);
}

// Each recipient gets a copy of their own in print; the document must hold all of them, in
// the same order, not just the copy the run built last.
TEST_F(WordBodiesTest, PersonalProfileDocumentHasEveryRecipientInOrder) {
    // Only Ann and Cat get their own email; the Email field asked for below then shows where each
    // value comes from.
    ann->Email = QStringLiteral("ann@example.org");
    cat->Email = QStringLiteral("cat@example.org");
    TReportParms* d = Definition(rtPersonalProfile, QStringLiteral("Profile"));
    d->Persons = Ids({ann->IDX, cat->IDX});
    d->Fields = QStringLiteral("Email;");
    ASSERT_TRUE(Run(*d));
    // One copy per listed person, in the people list's order rather than the order given in
    // Persons.
    ASSERT_EQ(run->Copies().size(), 2u);
    // The people list is sorted: Jones before Smith.
    ASSERT_EQ(run->Copies()[0].Person, cat);
    ASSERT_EQ(run->Copies()[1].Person, ann);

    TDocxWriter w(WordPageOf(*run, roster));
    QString why;
    ASSERT_TRUE(WriteWordDocument(w, *run, roster, *d, *selection, &why)) << why.toStdString();
    const auto tables = Tables(DocumentPart(w.Package(&why)));
    ASSERT_EQ(tables.size(), 2u);
    const TNameFormat format = d->NameFormat;
    // Cat has no household, so her table has one name column; Ann's table has her household's
    // column first, carrying the household email, and then her own.
    EXPECT_EQ(tables[0], (std::vector<QStringList>{{"", cat->FormattedName(format)},
                                                   {"Email", "cat@example.org"}}));
    EXPECT_EQ(tables[1], (std::vector<QStringList>{
                             {"", smiths->FormattedName(format), ann->FormattedName(format)},
                             {"Email", smiths->Email, "ann@example.org"}}));

    TkvVBScript s(WordPageOf(*run, roster));
    ASSERT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why));
    // A single page break between the two recipients' copies.
    EXPECT_EQ(s.Lines().count("objSelection.InsertBreak wdPageBreak"), 1)
        << "the second recipient starts a page";
}

TEST_F(WordBodiesTest, RoleMembersSectionPerEventAndRequiredRole) {
    TRole* cantor = Role(QStringLiteral("Cantor"));
    // Every role is required at every event, so each selected event gets one section per role.
    for (TRole* role : {reader, usher, cantor})
        role->AddAllEventsExcept(nullptr);
    reader->ContactPerson = cat;
    // Ann is a spare reader, which shows as a "(spare)" suffix on her name.
    reader->AddMember(ann, nullptr)->Spare = true;
    reader->AddMember(bob, nullptr);
    ann->Email = QStringLiteral("ann@example.org");
    ann->Phone.Mobile = QStringLiteral("0400 111");
    smiths->Phone.Fixed = QStringLiteral("9555 1234");
    smiths->Phone.Mobile = QStringLiteral("0400 999");
    bob->Phone.Fixed = QStringLiteral("9555 0000");
    // Bob is silent, so his numbers are not shown even though he has a fixed phone.
    bob->Silent = true;
    TReportParms* d = Definition(rtRoleMembers, QStringLiteral("Who may serve"));
    // Two events times three roles gives six sections, with five page breaks between them.
    d->Events = Ids({mass->IDX, vigil->IDX});
    ASSERT_TRUE(Run(*d));

    TkvVBScript s(WordPageOf(*run, roster));
    QString why;
    ASSERT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why)) << why.toStdString();
    const QStringList& l = s.Lines();
    const QString contact = "objSelection.TypeText vbTab & vbTab & \"Role Contact: ";
    EXPECT_EQ(l.filter(contact).size(), 6);
    EXPECT_EQ(l.count("objSelection.InsertBreak wdPageBreak"), 5);
    // The reader is the only role with a contact, and it appears once for each of the two events.
    EXPECT_EQ(l.filter(contact + cat->ViewName() + "\"").size(), 2) << "the reader's contact, twice";
    EXPECT_EQ(l.filter(contact + "<Not specified>\"").size(), 4);
    EXPECT_TRUE(l.contains(Typed("Vigil:  Cantor")));
    // The first merge joins the section's title row, after the table has moved to the next row,
    // shaded it grey and stepped back up.
    const qsizetype merge = l.indexOf("objSelection.Cells.Merge");
    ASSERT_GT(merge, 0);
    // The six statements before the merge, and the merge itself, must be exactly this sequence.
    EXPECT_EQ(l.mid(merge - 6, 7),
              QStringList({"objSelection.SelectCell", "objSelection.MoveRight wdCell, 4",
                           "objSelection.SelectRow", kGrey, "objSelection.MoveUp wdLine, 1",
                           "objSelection.SelectRow", "objSelection.Cells.Merge"}));

    TDocxWriter docx(WordPageOf(*run, roster));
    ASSERT_TRUE(WriteWordDocument(docx, *run, roster, *d, *selection, &why));
    const auto tables = Tables(DocumentPart(docx.Package(&why)));
    // One table per section, six in all.
    ASSERT_EQ(tables.size(), 6u);
    const auto& readers = tables[0];
    ASSERT_EQ(readers.size(), 4u);
    EXPECT_EQ(readers[0], QStringList({"Mass:  Reader"}));
    EXPECT_EQ(readers[1], QStringList({"Role Member", "Phone", "Mobile", "Email address"}));
    // Ann's own mobile is used over her household's, while her missing fixed phone falls back to
    // the household's, giving 9555 1234 and 0400 111.
    EXPECT_EQ(readers[2], QStringList({"Ann Smith (spare)", "9555 1234", "0400 111", "ann@example.org"}));
    EXPECT_EQ(readers[3], QStringList({"Bob Smith", "", "", ""})) << "a silent person's numbers stay out";
}

TEST_F(WordBodiesTest, CalendarMonthWithTheRecipientsOwnEntries) {
    // With an abbreviation set, calendar entries use it instead of the role's full name.
    reader->Abbreviation = QStringLiteral("Rdr");
    Serve(ann, reader, 1);
    // Bob serves on the second date, so the month shows an entry for someone other than the
    // recipient.
    Serve(bob, reader, 2);
    TReportParms* d = Definition(rtCalendar, QStringLiteral("June"));
    // A date range covering the whole of June makes a full month grid.
    d->DateTo = Day(2024, 6, 30);
    d->Persons = Ids({ann->IDX});
    d->Roles = Ids({reader->IDX, usher->IDX});
    ASSERT_TRUE(Run(*d));
    // The time is formatted the same way the writer formats it, so the expected entries can be
    // built from it.
    const QString ten = FormatDelphiDateTime("hh:nnampm", At(2024, 6, 1, 10));

    TkvVBScript s(WordPageOf(*run, roster));
    QString why;
    ASSERT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why)) << why.toStdString();
    const QStringList& l = s.Lines();
    EXPECT_TRUE(l.contains(Typed("June 2024")));
    EXPECT_TRUE(l.contains(Typed("Roles: Reader, Usher")));
    // Ann alone on the 1st: only the role's abbreviation; Bob on the 2nd: name and role.
    EXPECT_TRUE(l.contains("objSelection.TypeText Chr(11) & \"" + ten + " Rdr\""));
    EXPECT_TRUE(l.contains("objSelection.TypeText Chr(11) & \"" + ten + " Bob Smith (Rdr)\""));
    // 1 June 2024 is a Saturday, so the month spans six weeks.
    const int height = int(LayoutToPoints(WordPageOf(*run, roster).PageHeight()) * 0.66667) / 6;
    EXPECT_EQ(l.count(QString("objSelection.Rows.Height = %1").arg(height)), 6);
    // The script ends with the zoom statement, with nothing written after the month.
    EXPECT_EQ(l.last(), "objWord.ActiveWindow.ActivePane.View.Zoom.PageFit = wdPageFitBestFit");

    TDocxWriter docx(WordPageOf(*run, roster));
    ASSERT_TRUE(WriteWordDocument(docx, *run, roster, *d, *selection, &why));
    const auto tables = Tables(DocumentPart(docx.Package(&why)));
    ASSERT_EQ(tables.size(), 2u);
    // The title table has one row holding two cells, the month name and the roles line.
    ASSERT_EQ(tables[0].size(), 1u) << "the title table loses its spare row";
    EXPECT_EQ(tables[0][0], QStringList({"June 2024", "Roles: Reader, Usher"}));
    const auto& month = tables[1];
    // A heading row of weekday names plus six week rows.
    ASSERT_EQ(month.size(), 7u);
    EXPECT_EQ(month[0], QStringList({"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    // The 1st is in the Saturday column of the first week, and its line break comes from the
    // cell's text break.
    EXPECT_EQ(month[1][6], "1\n" + ten + " Rdr");
    EXPECT_EQ(month[2][0], "2\n" + ten + " Bob Smith (Rdr)");
    // The 30th falls on a Sunday, in the sixth week's first column.
    EXPECT_EQ(month[6][0], "30");
}

TEST_F(WordBodiesTest, RoleInventoryPagePerRoleWithItsMembers) {
    reader->ContactPerson = cat;
    reader->Notes = QStringList({"Bring the book", "Arrive early"});
    TRoleMember* annReads = reader->AddMember(ann, nullptr);
    // A 48-hour enforced break, shown later as DurationText(48) in the members table.
    annReads->EnforcedBreakHrs = 48;
    reader->AddMember(bob, nullptr)->Spare = true;
    // Only the household's fixed phone is set, so Ann's phone comes from her household.
    smiths->Phone.Fixed = QStringLiteral("9555 1234");
    bob->Silent = true;
    TReportParms* d = Definition(rtRoleInventory, QStringLiteral("Roles"));
    ASSERT_TRUE(Run(*d));

    TkvVBScript s(WordPageOf(*run, roster));
    QString why;
    ASSERT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why)) << why.toStdString();
    const QStringList& l = s.Lines();
    // Two roles, reader and usher, so a single page break between their pages.
    EXPECT_EQ(l.count("objSelection.InsertBreak wdPageBreak"), 1) << "a page for each role";
    EXPECT_TRUE(l.contains("objSelection.TypeText vbTab & vbTab & \"Contact: " + cat->ViewName() + "\""));
    EXPECT_TRUE(l.contains("objSelection.TypeText vbTab & vbTab & \"Contact: <Not specified>\""));
    EXPECT_TRUE(l.contains("objSelection.TypeText vbTab & \"Roles - Reader\""));
    // The two-line column heading is typed with Chr(11) between its words.
    EXPECT_TRUE(l.contains("objSelection.TypeText \"Enforced\" & Chr(11) & \"Break\""));

    TDocxWriter docx(WordPageOf(*run, roster));
    ASSERT_TRUE(WriteWordDocument(docx, *run, roster, *d, *selection, &why));
    const auto tables = Tables(DocumentPart(docx.Package(&why)));
    // The reader's facts and members; the usher has facts only.
    ASSERT_EQ(tables.size(), 3u);
    ASSERT_EQ(tables[0].size(), 3u);
    EXPECT_EQ(tables[0][0][0], "Required for events...");
    EXPECT_EQ(tables[0][1][0], "Role compatibility");
    // The two notes are joined by a line break within one cell.
    EXPECT_EQ(tables[0][2], QStringList({"Notes", "Bring the book\nArrive early"}));
    const auto& members = tables[1];
    ASSERT_EQ(members.size(), 3u);
    // The second column's heading is a single space, and the two-word headings are split by line
    // breaks.
    EXPECT_EQ(members[0], QStringList({"Role Member", " ", "Valid Events", "Enforced\nBreak",
                                       "Usage Target", "Actual\nUsage"}));
    EXPECT_EQ(members[1][0], "Ann Smith");
    EXPECT_EQ(members[1][1], "9555 1234");
    EXPECT_EQ(members[1][3], DurationText(48));
    EXPECT_EQ(members[2][0], "Bob Smith (spare)");
    EXPECT_EQ(members[2][1], "") << "a silent person's phone stays out";
    // Bob has served no turns in this setup, so his actual usage is "0".
    EXPECT_EQ(members[2][5], "0");
}

TEST_F(WordBodiesTest, MailingLabelsLeaveSilentPeopleOut) {
    ann->Address = QStringList({"1 High St", "Flat 2"});
    ann->Town = QStringLiteral("Ives");
    ann->Title = QStringLiteral("Dr");
    smiths->Address = QStringList({"9 Low Rd"});
    // Cat is silent, so she gets no label even though she is an usher.
    cat->Silent = true;
    // The usher's members are checked; Ann and Cat are members, Bob is not and gets no label.
    usher->AddMember(ann, nullptr);
    usher->AddMember(cat, nullptr);
    TPerson* dan = Person(QStringLiteral("Brown"), QStringLiteral("Dan"));
    // Dan is an usher without an address, so his label has only his name.
    usher->AddMember(dan, nullptr);
    TReportParms* d = Definition(rtMailingLabels, QStringLiteral("Labels"));
    // The order given here differs from the output order, which follows the sort order.
    d->Persons = Ids({cat->IDX, bob->IDX, ann->IDX, dan->IDX});
    d->Roles = Ids({usher->IDX});
    // Two labels across and five down; only two labels are produced, so the table has one row.
    d->PageColumns = 2;
    d->PageRows = 5;
    ASSERT_TRUE(Run(*d));

    TkvVBScript s(WordPageOf(*run, roster));
    QString why;
    ASSERT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why)) << why.toStdString();
    const QStringList& l = s.Lines();
    // The statements after the column reset are checked at fixed offsets, so any statement added
    // or removed in the page setup shifts every index used below.
    const qsizetype setup = l.indexOf("objDoc.PageSetup.TextColumns.SetCount( 1 )");
    ASSERT_GT(setup, 0);
    EXPECT_EQ(l[setup + 7], "objDoc.Styles.Item(\"Normal\").ParagraphFormat.SpaceAfter = 0");
    // A fixed-width table of one row and two columns.
    EXPECT_EQ(l[setup + 8],
              "objDoc.Tables.Add objSelection.Range, 1, 2, wdWord9TableBehavior, wdAutoFitFixed");
    EXPECT_EQ(l[setup + 16], "objSelection.Tables.item(1).Borders.Shadow = False");
    // The label row height is written as a millimetre conversion less one point.
    EXPECT_TRUE(l[setup + 18].startsWith("objSelection.Tables.item(1).Rows.Height = "
                                         "objWord.MillimetersToPoints("));
    EXPECT_TRUE(l[setup + 18].endsWith(") - 1"));
    // Only one move between cells, so exactly two labels are written.
    EXPECT_EQ(l.count("objSelection.MoveRight wdCell, 1"), 1)
        << "two labels: Cat is silent and Bob fills no checked role";
    // Ann's title is placed before her name, after a tab.
    EXPECT_TRUE(l.contains("objSelection.TypeText vbTab & \"Dr " + ann->ViewName() + "\""));
    EXPECT_TRUE(l.filter(cat->ViewName()).isEmpty());
    EXPECT_TRUE(l.filter(bob->ViewName()).isEmpty());

    TDocxWriter docx(WordPageOf(*run, roster));
    ASSERT_TRUE(WriteWordDocument(docx, *run, roster, *d, *selection, &why));
    const auto tables = Tables(DocumentPart(docx.Package(&why)));
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(tables[0].size(), 1u);
    ASSERT_EQ(tables[0][0].size(), 2);
    // Labels in sort order: Dan (no address), then Ann with hers, not her household's.
    EXPECT_TRUE(tables[0][0][0].contains(dan->ViewName()));
    // Each address line and the town are separate paragraphs, joined here by "|".
    EXPECT_TRUE(tables[0][0][1].contains("1 High St|Flat 2|Ives")) << tables[0][0][1].toStdString();
    EXPECT_FALSE(tables[0][0][1].contains("9 Low Rd"));
}

TEST_F(WordBodiesTest, ReminderLabelsNeedTwoLines) {
    reader->AddMember(ann, nullptr);
    reader->AddMember(bob, nullptr);
    // Runs a reminder label definition with the given template lines and returns the script;
    // EXPECT is used instead of ASSERT because googletest's fatal assertions cannot appear in a
    // lambda that returns a value.
    const auto labels = [&](const QStringList& lines) {
        TReportParms* d = Definition(rtReminderLabels, QStringLiteral("Reminder labels"));
        d->Persons = Ids({ann->IDX, bob->IDX});
        d->Template = lines;
        EXPECT_TRUE(Run(*d));
        TkvVBScript s(WordPageOf(*run, roster));
        QString why;
        EXPECT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why)) << why.toStdString();
        return s.Lines();
    };
    const QStringList two = labels({"Hello [Fullname]", "Your turns"});
    // The exact lowercase size statement marks each label; two labels mean one for each of the two
    // readers.
    EXPECT_EQ(two.count("objSelection.Font.size = 10"), 2);
    // One move between the two labels.
    EXPECT_EQ(two.count("objSelection.MoveRight wdCell, 1"), 1);
    EXPECT_EQ(two.count(Typed("Your turns")), 2);
    EXPECT_TRUE(two.filter("objSelection.TypeText \"Hello ").size() == 2);
    const QStringList one = labels({"Hello [Fullname]"});
    // With a one-line template neither reader gets a label.
    EXPECT_EQ(one.count("objSelection.Font.size = 10"), 0) << "a one-line result writes no label";

    // A turn is dated as the printed label dates it: by the definition's date format.
    Serve(ann, reader, 2);
    TReportParms* d = Definition(rtReminderLabels, QStringLiteral("Dated labels"));
    d->Persons = Ids({ann->IDX});
    d->Template = QStringList{QStringLiteral("[Fullname]"), QStringLiteral("[Schedule]")};
    d->DateFormat = 8; // dd-mmm-yyyy;<Day> <Time>
    ASSERT_TRUE(Run(*d));
    TkvVBScript s(WordPageOf(*run, roster));
    QString why;
    ASSERT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why)) << why.toStdString();
    // filter looks for the dated text anywhere in any statement; on failure the whole script is
    // printed for inspection.
    EXPECT_FALSE(s.Lines().filter(QStringLiteral("02-Jun-2024 Sun 10:00am")).isEmpty())
        << s.Lines().join(u'\n').toStdString();
}

TEST_F(WordBodiesTest, DirectoryStatementByStatement) {
    smiths->Address = QStringList({"9 Low Rd"});
    smiths->Town = QStringLiteral("Ives");
    smiths->Phone.Fixed = QStringLiteral("9555 1234");
    smiths->Email = QStringLiteral("home@smith.test");
    ann->Phone.Mobile = QStringLiteral("0400 111 222");
    bob->HouseholdStatus = fsSon;  // a child with nothing of his own is left to the household
    cat->Phone.Fixed = QStringLiteral("9555 0000");
    // Cat's fixed number is marked silent, so her phone cell reads "Silent" instead of the number.
    cat->Phone.Silent = true;
    cat->Email = QStringLiteral("cat@jones.test");
    TPerson* dan = Person(QStringLiteral("Brown"), QStringLiteral("Dan"));
    // Dan is silent as a person and is left out of the directory completely.
    dan->Silent = true;
    // Cat's usher membership is used later, when the usher is the only role checked.
    usher->AddMember(cat, nullptr);
    TReportParms* d = Definition(rtAddressBookSimple, QStringLiteral("Directory"));
    // Ann is reached through her household and on her own, and listed once.
    d->Persons = Ids({smiths->IDX, cat->IDX, ann->IDX, dan->IDX});
    ASSERT_TRUE(Run(*d));
    TkvVBScript s(WordPageOf(*run, roster));
    QString why;
    ASSERT_TRUE(WriteWordDocument(s, *run, roster, *d, *selection, &why)) << why.toStdString();
    const QStringList& l = s.Lines();

    const QString header =
        "objWord.ActiveWindow.ActivePane.View.SeekView = wdSeekCurrentPageHeader";
    const QString fit = "objSelection.Tables.Item(1).AutoFitBehavior wdAutoFitContent";
    const QString left = "objSelection.MoveLeft wdCharacter, 1";
    const QString row = "objSelection.SelectRow";
    // Types each text and moves right, so every cell, including a block's last, ends with a move.
    const auto cells = [](const QStringList& texts) {
        QStringList out;
        for (const QString& text : texts)
            out << Typed(text) << kRight;
        return out;
    };
    QStringList expected;
    // Expected: the header with tab stops, fonts, title and a bottom rule, the switch back to the
    // main document, and a six-column fixed table whose outer and inner borders are all cleared.
    expected << header << kTabsClear
             << "objSelection.ParagraphFormat.TabStops.Add objWord.MillimetersToPoints(95), "
                "wdAlignTabCenter, wdTabLeaderSpaces"
             << "objSelection.ParagraphFormat.TabStops.Add objWord.MillimetersToPoints(190), "
                "wdAlignTabRight, wdTabLeaderSpaces"
             << FontLines("Times New Roman", 12, false, true) << Typed("St Anne's")
             << FontLines("Arial", 12, true, false)
             << "objSelection.TypeText vbTab & \"Directory\"" << FontLines("Arial", 8, false, false)
             << "objSelection.TypeParagraph"
             << "objSelection.ParagraphFormat.Borders.Item(wdBorderBottom).LineStyle = wdLineStyleSingle"
             << "objSelection.TypeParagraph" << Typed(" ")
             << "objSelection.MoveRight wdCharacter, 1, wdExtend"
             << "objSelection.ParagraphFormat.Borders.Item(wdBorderBottom).LineStyle = wdLineStyleNone"
             << "objWord.ActiveWindow.ActivePane.View.SeekView = wdSeekMainDocument"
             << "objDoc.Tables.Add objSelection.Range, 2, 6, wdWord9TableBehavior, wdAutoFitFixed"
             << "objSelection.Tables.item(1).Rows.Alignment = wdAlignRowCenter"
             << "objSelection.Tables.item(1).Rows.AllowBreakAcrossPages = FALSE"
             << "objSelection.Tables.Item(1).select";
    // The four outer borders use the lowercase item form of the statement.
    for (const char* side : {"Left", "Right", "Top", "Bottom"})
        expected << QString("objSelection.Tables.item(1).Borders.item(wdBorder%1).LineStyle = "
                            "wdLineStyleNone").arg(side);
    // The inner and diagonal borders use the capitalised Item form.
    for (const char* side : {"Horizontal", "Vertical", "DiagonalDown", "DiagonalUp"})
        expected << QString("objSelection.Tables.Item(1).Borders.Item(wdBorder%1).LineStyle = "
                            "wdLineStyleNone").arg(side);
    // The heading row is marked as a repeating heading, then come Cat's grey block and the Smiths'
    // white block. The household row gives address and town joined by a space, and Ann's row is
    // indented by three spaces and shows only her mobile.
    expected << row << "objSelection.Rows.HeadingFormat = True" << left << kRight
             << FontLines("Arial", 8, false, true) << Typed("Address") << kRight
             << Typed("Phone") << kRight << Typed("Fax") << kRight << Typed("Mobile") << kRight
             << Typed("Email")
             // Cat alone: no household, so her record name; her silent number is not given.
             << kRight << row << "objSelection.Cells.Shading.BackgroundPatternColor = wdColorGray15"
             << left << FontLines("", 8, false, false)
             << cells({"   " + cat->Name(), "", "Silent", "", "", "cat@jones.test"})
             // The Smiths: the household's row, then Ann by her preferred name.
             << kRight << row << kWhite << left << FontLines("Arial", 8, true, true)
             << Typed("Smith") << kRight << FontLines("", 8, false, false)
             << cells({"9 Low Rd Ives", "9555 1234", "", "", "home@smith.test"})
             << FontLines("", 8, false, false)
             << cells({"   Ann", "", "", "", "0400 111 222", ""}) << fit;
    const qsizetype from = l.indexOf(header);
    ASSERT_GT(from, 0);
    // The statement just before the header switches to print view only when the window is not
    // already in it.
    EXPECT_EQ(l.mid(from - 1, 1), QStringList({"if objWord.ActiveWindow.ActivePane.View.Type <> "
                                               "wdPrintView then objWord.ActiveWindow."
                                               "ActivePane.View.Type = wdPrintView"}));
    // The slice runs from the header switch to the first fit statement, which ends the table.
    EXPECT_EQ(Section(l, header, fit), expected);
    EXPECT_TRUE(l.filter(dan->PreferredName()).isEmpty()) << "a silent person is left out";

    // The document: a heading row, then the blocks; the spare row the last move adds stays.
    TDocxWriter docx(WordPageOf(*run, roster));
    ASSERT_TRUE(WriteWordDocument(docx, *run, roster, *d, *selection, &why));
    const auto tables = Tables(DocumentPart(docx.Package(&why)));
    ASSERT_EQ(tables.size(), 1u);
    // At least four rows, because the empty row added by the last move is kept, so the exact count
    // is not fixed.
    ASSERT_GE(tables[0].size(), 4u);
    EXPECT_EQ(tables[0][0], QStringList({"", "Address", "Phone", "Fax", "Mobile", "Email"}));
    EXPECT_EQ(tables[0][1][0], "   " + cat->Name());
    EXPECT_EQ(tables[0][2], QStringList({"Smith", "9 Low Rd Ives", "9555 1234", "", "",
                                         "home@smith.test"}));
    // Ann is listed once, under her household, although she was selected both directly and through
    // the household.
    EXPECT_EQ(tables[0][3][0], "   Ann");

    // With the usher checked only its member is taken; a member merge takes nobody.
    d->Roles = Ids({usher->IDX});
    ASSERT_TRUE(Run(*d));
    TkvVBScript onRole(WordPageOf(*run, roster));
    ASSERT_TRUE(WriteWordDocument(onRole, *run, roster, *d, *selection, &why));
    EXPECT_EQ(onRole.Lines().count(row), 3) << "the footer's, the heading row and Cat's block";
    EXPECT_TRUE(onRole.Lines().filter("   Ann").isEmpty());
    // A household-member merge with every role selected produces no blocks, leaving only the
    // footer's and the heading row's selections.
    d->MergeRecipient = mrHouseholdMembers;
    d->Roles = kSelectAll;
    ASSERT_TRUE(Run(*d));
    TkvVBScript members(WordPageOf(*run, roster));
    ASSERT_TRUE(WriteWordDocument(members, *run, roster, *d, *selection, &why));
    EXPECT_EQ(members.Lines().count(row), 2) << "the footer's and the heading row only";
}

}  // namespace
