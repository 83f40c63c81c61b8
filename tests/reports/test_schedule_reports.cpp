/*
 * End-to-end tests for schedule reports: each test fills the shared roster with turns through
 * Serve, sets up a report definition, runs it with Run, then checks the copies, their PDF files,
 * the preview's transcript and PDF, and the report's own table and items. A run produces one copy
 * per recipient in run->Copies(), each with its own PDF in a per-run "report-" folder, while the
 * preview holds the combined document. Two small interaction subclasses step in mid-run: one asks
 * the run to stop, one replaces the run folder with a plain file so that writes fail. Tests that
 * reuse the roster across definitions delete each definition before making the next.
 */
#include <QLocale>
#include <QRegularExpression>

#include "foundation/config.h"
#include "foundation/utils.h"

#include "tests/reports/schedule_fixture.h"

namespace {

// Field separator inside a transcript row. Tests split rows on it to read one field, or replace it
// with a blank to join wrapped text again.
const QChar kSep = QChar(0x0001);

using ScheduleReportTest = ScheduleReportFixture;

// Answers "stop" once the work has asked a number of times.
class TStopAfter : public TForwardingInteraction {
public:
    explicit TStopAfter(int asks) : fLeft(asks) {}
    // Post-decrement, so TStopAfter(3) answers false to the first three asks (3, 2, 1 remain) and
    // true from the fourth ask on.
    bool StopRequested() override { return fLeft-- <= 0; }

private:
    // Asks left before the answer turns to "stop"; it keeps falling below zero, and the answer
    // stays true.
    int fLeft;
};

// Linear search that returns the first copy with that name, or nullptr when there is none; the
// callers below dereference the result at once, so the name must be among the copies.
const TReportCopy* CopyOf(const std::vector<TReportCopy>& copies, const QString& name) {
    for (const TReportCopy& c : copies)
        if (c.Name == name)
            return &c;
    return nullptr;
}

TEST_F(ScheduleReportTest, MasterCopyAndTwoPeopleEachOnTheirOwnCopy) {
    Serve(ann, reader, 1);
    Serve(bob, usher, 2);
    Serve(cat, reader, 3);
    // The definition is filled in after Definition returns it, and Run reads the fields as they
    // are at call time, so the later edits in this test take effect on the second Run.
    TReportParms* d = Definition(rtMaster, QStringLiteral("June Rota"));
    // kMasterCopyID in the person list asks for a master copy, and it comes first in Copies() with
    // a null Person; the people follow in list order.
    d->Persons = Ids({kMasterCopyID, ann->IDX, bob->IDX});
    d->HideNonRecipients = true;
    ASSERT_TRUE(Run(*d));

    const auto& copies = run->Copies();
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].Person, nullptr);
    EXPECT_EQ(copies[1].Person, ann);
    EXPECT_EQ(copies[2].Person, bob);
    EXPECT_EQ(QFileInfo(copies[0].PdfFile).fileName(), QStringLiteral("June Rota.pdf"));
    EXPECT_EQ(QFileInfo(copies[1].PdfFile).fileName(), QStringLiteral("Ann Smith.pdf"));

    const QString master = WholeText(copies[0].PdfFile);
    EXPECT_TRUE(master.contains("Master Copy"));
    for (const char* name : {"Ann Smith", "Bob Smith", "Cat Jones"})
        EXPECT_TRUE(master.contains(name)) << name;
    const QString annCopy = WholeText(copies[1].PdfFile);
    const QString bobCopy = WholeText(copies[2].PdfFile);
    EXPECT_TRUE(annCopy.contains("Ann Smith"));
    EXPECT_FALSE(annCopy.contains("Bob Smith"));
    EXPECT_FALSE(annCopy.contains("Cat Jones"));
    EXPECT_TRUE(bobCopy.contains("Bob Smith"));
    EXPECT_FALSE(bobCopy.contains("Ann Smith"));

    // Three copies give three pages in the combined preview, which shows that each copy begins on
    // a new sheet rather than running on after the previous one.
    EXPECT_EQ(poppler::Pages(preview.PDFFile()), 3) << "every copy starts a sheet";
    // The footer date is formatted with the default QLocale's short format, so the expected text
    // follows the machine's locale rather than a fixed spelling.
    EXPECT_TRUE(
        WholeText(preview.PDFFile())
            .contains("Printed: " + QLocale().toString(QDate(2024, 7, 1), QLocale::ShortFormat)));

    // Only Bob is given a mobile number, so Ann and Cat print "?" in the contact list; Cat is
    // still listed because she is scheduled, although she was not a recipient.
    d->ShowContactList = true;
    bob->Phone.Mobile = QStringLiteral("0777 123");
    ASSERT_TRUE(Run(*d));
    EXPECT_TRUE(preview.Transcript.contains("Ann Smith:  ?\tBob Smith:  0777 123\tCat Jones:  ?\t"))
        << "the contact list of the scheduled, sorted";
}

// A name is data: one that equals a break or no-slot marker, or holds a placeholder, prints as
// it is and neither breaks the line or page nor turns into a page number or date.
TEST_F(ScheduleReportTest, NamesThatLookLikeLayoutMarkersPrintAsTheyAre) {
    // Each entry is a name that the layout could take as a line break, a control character or a
    // placeholder; the test expects every one of them to print as plain text.
    const QString names[] = {QStringLiteral("\r"),     QString(QChar(14)),
                             QStringLiteral("<CH>"),   QStringLiteral("{PAGE}"),
                             QStringLiteral("{date}"), QStringLiteral("x{SPECIAL}"),
                             QStringLiteral("{MT}")};
    int n = 0;
    for (const QString& name : names) {
        TPerson* comment = Person(name, QString());
        comment->PersonType = ptComment;
        // Spreads the seven names across separate slots. n=0 reader on day 1 at mass, n=1 usher on
        // day 1 at mass, n=2 and n=3 at the vigil on day 1, n=4 to n=6 on day 2, so each name
        // stands alone in a cell.
        Serve(comment, n % 2 ? usher : reader, 1 + n / 4, n % 4 < 2 ? mass : vigil);
        ++n;
    }
    TReportParms* d = Definition(rtMaster, QStringLiteral("Markers"));
    d->Events = Ids({mass->IDX, vigil->IDX});
    d->Persons = Ids({kMasterCopyID});
    ASSERT_TRUE(Run(*d));
    const QString transcript = preview.Transcript;
    for (const QString& name : names)
        EXPECT_TRUE(transcript.contains(u'\t' + name + u'\t')) << name.toStdString();
    EXPECT_FALSE(transcript.contains(QStringLiteral("\n\n"))) << "no page break in the body";
    EXPECT_EQ(poppler::Pages(preview.PDFFile()), 1);
    const QString text = WholeText(preview.PDFFile());
    for (const char* shown : {"<CH>", "{PAGE}", "{date}", "x{SPECIAL}", "{MT}"})
        EXPECT_TRUE(text.contains(shown)) << shown;
    // The footer's "Page:" text is still filled in, so names are kept from expanding placeholders
    // while the report's own fields still expand.
    EXPECT_TRUE(text.contains("Page: 1")) << "the footer's own placeholders still work";
}

TEST_F(ScheduleReportTest, IndividualCopiesShowTheRecipientsRolesAndDates) {
    Serve(ann, reader, 1);
    Serve(cat, usher, 1);
    Serve(bob, usher, 2);
    TReportParms* d = Definition(rtIndividual, QStringLiteral("Individual Schedule"));
    d->Persons = Ids({ann->IDX, bob->IDX, cat->IDX});
    // With HideNonScheduledEvents set, each individual copy drops the dates on which its recipient
    // has no turn; the date checks below depend on that.
    d->HideNonScheduledEvents = true;
    ASSERT_TRUE(Run(*d));
    ASSERT_EQ(run->Copies().size(), 3u);

    const QString annCopy = WholeText(CopyOf(run->Copies(), "Ann Smith")->PdfFile);
    EXPECT_TRUE(annCopy.contains("Reader"));
    EXPECT_FALSE(annCopy.contains("Usher")) << "only the recipient's roles are columns";
    EXPECT_TRUE(annCopy.contains("01-Jun-2024"));
    EXPECT_FALSE(annCopy.contains("02-Jun-2024")) << "a date without the recipient is hidden";

    const QString bobCopy = WholeText(CopyOf(run->Copies(), "Bob Smith")->PdfFile);
    EXPECT_TRUE(bobCopy.contains("02-Jun-2024"));
    EXPECT_FALSE(bobCopy.contains("01-Jun-2024"));
    EXPECT_FALSE(bobCopy.contains("Reader"));

    // The transcript holds each copy's rows in the list's order: Cat Jones, Ann and Bob Smith.
    const QStringList rows = preview.Transcript.split('\n', Qt::SkipEmptyParts);
    QStringList dates;
    for (const QString& row : rows)
        dates << row.section(kSep, 0, 0);
    EXPECT_EQ(dates, (QStringList{"01-Jun-2024", "01-Jun-2024", "02-Jun-2024"}));
}

TEST_F(ScheduleReportTest, HouseholdMembersAreTheirOwnRecipients) {
    Serve(ann, reader, 1);
    TReportParms* d = Definition(rtIndividual, QStringLiteral("Household Rota"));
    // mrHouseholdMembers turns a household in the person list into one recipient per member, and
    // only members with turns get a copy.
    d->MergeRecipient = mrHouseholdMembers;
    d->Persons = Ids({smiths->IDX});
    ASSERT_TRUE(Run(*d));
    ASSERT_EQ(run->Copies().size(), 1u) << "Bob is not scheduled";
    EXPECT_EQ(run->Copies()[0].Person, ann);

    // Adding Bob's turn and running the same definition again adds his copy after Ann's.
    Serve(bob, usher, 2);
    ASSERT_TRUE(Run(*d));
    ASSERT_EQ(run->Copies().size(), 2u);
    EXPECT_EQ(run->Copies()[1].Person, bob);
    const QString bobCopy = WholeText(run->Copies()[1].PdfFile);
    EXPECT_TRUE(bobCopy.contains("Bob Smith"));
    EXPECT_FALSE(bobCopy.contains("Ann Smith"));
}

TEST_F(ScheduleReportTest, RecipientsWhoseNamesMakeTheSameFileNameGetTheirOwnFiles) {
    // Three names that differ only by a slash, a blank or letter case; after the file name is
    // cleaned they collide, as the folded list at the end shows.
    TPerson* slash = Person(QStringLiteral("Lee"), QStringLiteral("A/B"));
    TPerson* blank = Person(QStringLiteral("Lee"), QStringLiteral("A B"));
    TPerson* upper = Person(QStringLiteral("LEE"), QStringLiteral("A B"));
    Serve(slash, reader, 1);
    Serve(blank, reader, 2);
    Serve(upper, reader, 3);
    TReportParms* d = Definition(rtIndividual, QStringLiteral("Rota"));
    d->Persons = Ids({slash->IDX, blank->IDX, upper->IDX});
    d->HideNonRecipients = true;
    ASSERT_TRUE(Run(*d));
    ASSERT_EQ(run->Copies().size(), 3u);
    QStringList files;
    for (const TReportCopy& c : run->Copies()) {
        files << QFileInfo(c.PdfFile).fileName();
        const QString text = WholeText(c.PdfFile);
        EXPECT_TRUE(text.contains(c.Person->ViewName())) << c.PdfFile.toStdString();
        for (const TReportCopy& other : run->Copies()) {
            if (other.Person != c.Person) {
                // A trailing newline or blank keeps the other person's name from matching where it
                // is only part of a longer name.
                EXPECT_FALSE(text.contains(other.Person->ViewName() + "\n") ||
                             text.contains(other.Person->ViewName() + " "))
                    << c.PdfFile.toStdString() << " names " << other.Name.toStdString();
            }
        }
        // CopyFileStub is asked again after the run and must give the same stem as the file
        // written, including the "(2)"-style suffix that resolved the collision.
        EXPECT_EQ(run->CopyFileStub(c.Person, c.Name), QFileInfo(c.PdfFile).completeBaseName())
            << "the same copy always gets the same name";
    }
    // Names that differ only by case are one name on some file systems.
    for (QString& file : files)
        file = file.toCaseFolded();
    files.sort();
    EXPECT_EQ(files, (QStringList{"a b lee (2).pdf", "a b lee (3).pdf", "a b lee.pdf"}));
}

TEST_F(ScheduleReportTest, LongNamesInAnyScriptStillMakeAFile) {
    // 120 letters of three bytes each: more than a file name may hold.
    TPerson* long1 = Person(QString(120, QChar(0x674E)), QStringLiteral("Mei"));
    // Differs from long1 only after the 120th letter, so cutting both names to a length a file
    // name can hold makes them equal before the collision suffix is added.
    TPerson* long2 =
        Person(QString(120, QChar(0x674E)) + QStringLiteral("x"), QStringLiteral("Mei"));
    Serve(long1, reader, 1);
    Serve(long2, reader, 2);
    TReportParms* d = Definition(rtIndividual, QStringLiteral("Long"));
    d->Persons = Ids({long1->IDX, long2->IDX});
    ASSERT_TRUE(Run(*d));
    // The run must both succeed and record no per-copy errors; Errors() collects failures that do
    // not fail Build.
    EXPECT_TRUE(run->Errors().isEmpty()) << run->Errors().join('\n').toStdString();
    ASSERT_EQ(run->Copies().size(), 2u);
    EXPECT_TRUE(QFileInfo(run->Copies()[0].PdfFile).isFile());
    EXPECT_TRUE(QFileInfo(run->Copies()[1].PdfFile).isFile());
    EXPECT_NE(run->Copies()[0].PdfFile, run->Copies()[1].PdfFile)
        << "names cut to the same length stay distinct";
}

TEST_F(ScheduleReportTest, TwoRunsAtOnceKeepTheirOwnFiles) {
    Serve(ann, reader, 1);
    TReportParms* june = Definition(rtIndividual, QStringLiteral("June Readers"));
    june->Persons = Ids({ann->IDX});
    ASSERT_TRUE(Run(*june));
    // Moving the fixture's run and selection out keeps the first run alive while a second run with
    // its own selection and preview is built, so both sets of files exist at the same time.
    const std::unique_ptr<TScheduleReportRun> first = std::move(run);
    const std::unique_ptr<TReportSelection> firstSelection = std::move(selection);
    TPrintPreview otherPreview;
    TReportParms* july = Definition(rtIndividual, QStringLiteral("Other Parish"));
    july->Persons = Ids({ann->IDX});
    TReportSelection otherSelection(roster);
    otherSelection.Load(*july);
    TScheduleReportRun second(roster, *july, otherSelection, otherPreview);
    ASSERT_TRUE(second.Build());
    // EndDoc finishes the second preview's document, the same step that ends a normal run.
    otherPreview.EndDoc();

    const QString firstCopy = first->Copies()[0].PdfFile;
    const QString secondCopy = second.Copies()[0].PdfFile;
    EXPECT_NE(firstCopy, secondCopy);
    EXPECT_TRUE(WholeText(firstCopy).contains("June Readers"));
    EXPECT_FALSE(WholeText(firstCopy).contains("Other Parish"));
    EXPECT_TRUE(WholeText(secondCopy).contains("Other Parish"));
}

// The run's folder outlives the run only while the preview still offers the PDF in it.
TEST_F(ScheduleReportTest, RunFolderGoesWhenThePreviewLetsGoOfItsPdf) {
    Serve(ann, reader, 1);
    TReportParms* d = Definition(rtIndividual, QStringLiteral("June"));
    d->Persons = Ids({ann->IDX, bob->IDX});
    ASSERT_TRUE(Run(*d));
    const QString pdf = preview.PDFFile();
    // The combined PDF lives in the run's own folder; the folder's name prefix is what the stale
    // sweep below looks for.
    const QString folder = QFileInfo(pdf).absolutePath();
    ASSERT_TRUE(QFileInfo(folder).fileName().startsWith("report-")) << folder.toStdString();
    // Destroying the run while the preview still offers its PDF must leave the file in place.
    run.reset();
    EXPECT_TRUE(QFileInfo(pdf).isFile()) << "the preview still offers it";
    ASSERT_TRUE(Run(*d));
    // Starting another run gives the fixture's preview a new document, and with that the old
    // folder is removed.
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a new document lets go of the old one";

    QString ownFolder;
    {
        TPrintPreview own;
        TReportSelection ownSelection(roster);
        ownSelection.Load(*d);
        {
            TScheduleReportRun ownRun(roster, *d, ownSelection, own);
            ASSERT_TRUE(ownRun.Build());
            // ownRun is destroyed at the end of this inner block, before the preview, so the PDF
            // must stay while the preview still exists.
            own.EndDoc();
        }
        ownFolder = QFileInfo(own.PDFFile()).absolutePath();
        ASSERT_TRUE(QFileInfo(own.PDFFile()).isFile());
    }
    // ownFolder was captured while the preview lived; the folder has to be gone once the preview
    // that held it is destroyed.
    EXPECT_FALSE(QFileInfo::exists(ownFolder)) << "nor does a preview that ends";
}

TEST_F(ScheduleReportTest, StaleRunFoldersAreSweptUnlessInUse) {
    const QDir temp(ConfigFiles().TempDir());
    ASSERT_TRUE(temp.mkpath("report-old"));
    WriteAll(temp.filePath("report-old/Ann Smith.pdf"), "%PDF");
    ASSERT_TRUE(temp.mkpath("report-busy"));
    WriteAll(temp.filePath("report-busy/Bob Smith.pdf"), "%PDF");
    // Holding report-busy marks it as in use, so the sweep must keep it even though it is as old
    // as report-old.
    TTempFileHold busy(temp.filePath("report-busy"));
    // A cutoff five seconds in the future makes the folders just made count as older than it, so
    // only the hold decides what survives.
    const QDateTime later = QDateTime::currentDateTime().addSecs(5);
    const QStringList removed = DeleteStaleTempFiles(temp.path(), later);
    EXPECT_TRUE(removed.contains("report-old"));
    EXPECT_FALSE(temp.exists("report-old"));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("report-busy/Bob Smith.pdf")));
}

TEST_F(ScheduleReportTest, SameDayRowsAreSeparatedByAThinLine) {
    // Ann reads at both services on day 1, which gives two rows on the same date.
    for (TDatePattern* event : {mass, vigil})
        Serve(ann, reader, 1, event);
    TReportParms* d = Definition(rtMaster, QStringLiteral("Both services"));
    d->Events = Ids({mass->IDX, vigil->IDX});
    d->DateTo = Day(2024, 6, 2);
    d->Persons = Ids({kMasterCopyID});
    ASSERT_TRUE(Run(*d));
    std::vector<int> tops, bottoms;
    for (TReportItem* item : run->Report().Items())
        if (item->BackColor == kHeadingGrey) {
            tops.push_back(item->Border.Top);
            bottoms.push_back(item->Border.Bottom);
        }
    // Only the items with the heading grey background are compared. The first row of a day has a
    // top border of 34 and the next row on that day 9; each bottom is 9 except the last, which is
    // 24 where the table ends.
    EXPECT_EQ(tops, (std::vector<int>{34, 9, 34, 9}));
    EXPECT_EQ(bottoms, (std::vector<int>{9, 9, 9, 24}));
}

TEST_F(ScheduleReportTest, CalendarMonthsHaveTheirWeeks) {
    struct TCase {
        QDate month;
        int weeks;
    } cases[] = {
        {QDate(2026, 2, 1), 4}, // 28 days from a Sunday
        {QDate(2026, 5, 1), 6}, // 31 days from a Friday
        {QDate(2024, 6, 1), 6}, // 30 days from a Saturday
        {QDate(2024, 7, 1), 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        TReportParms* d = Definition(rtCalendar, QStringLiteral("Calendar View"));
        d->Persons = Ids({kMasterCopyID});
        // The range is exactly one calendar month, first day to last day, computed with
        // daysInMonth.
        d->DateFrom = EncodeSerial(c.month);
        d->DateTo = EncodeSerial(c.month.addDays(c.month.daysInMonth() - 1));
        ASSERT_TRUE(Run(*d));
        // One line for the month's title, one for the weekdays, one per week.
        const QStringList lines = preview.Transcript.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2 + c.weeks);
        EXPECT_TRUE(lines[0].startsWith(c.month.toString("MMMM yyyy")));
        EXPECT_EQ(lines[1], "Sun\tMon\tTue\tWed\tThu\tFri\tSat\t");
        // The last day's number may fall on the last line or the one before it, and either is
        // accepted.
        EXPECT_TRUE(lines.last().contains(QString::number(c.month.daysInMonth())) ||
                    lines[lines.size() - 2].contains(QString::number(c.month.daysInMonth())));
        EXPECT_EQ(poppler::Pages(preview.PDFFile()), 1) << "a month fills one page";
        // Removing the definition keeps the next case from picking up this one as well.
        roster.Reports->Delete(d->Index());
    }
}

TEST_F(ScheduleReportTest, CalendarDayCellsListTheTurnsAndTheRecipientsOwnRole) {
    Serve(ann, reader, 3);
    Serve(bob, usher, 3);
    // Bob has two turns on day 3, usher at mass and reader at the vigil, so the master cell lists
    // three entries ordered by time.
    Serve(bob, reader, 3, vigil);
    TReportParms* d = Definition(rtCalendar, QStringLiteral("Calendar View"));
    d->Events = Ids({mass->IDX, vigil->IDX});
    d->Persons = Ids({kMasterCopyID, ann->IDX});
    d->HideNonRecipients = true;
    ASSERT_TRUE(Run(*d));
    ASSERT_EQ(run->Copies().size(), 2u);
    // Entries wrap at blanks to the width of a day; joined again they read:
    QString cells = preview.Transcript;
    // Day cells wrap their entries at blanks using the separator; turning it back into blanks
    // gives one line per cell for matching.
    cells.replace(kSep, ' ');
    EXPECT_TRUE(cells.contains("\t3 10:00AM Ann Smith (Reader) 10:00AM Bob Smith (Usher) "
                               "06:00PM Bob Smith (Reader)\t"))
        << cells.toStdString();
    // On Ann's own copy, with HideNonRecipients, her entry shows her role in place of her name,
    // and the others' turns are left out.
    EXPECT_TRUE(cells.contains("\t3 10:00AM Reader\t"))
        << "Ann's copy names her role where only her name would stand";
}

TEST_F(ScheduleReportTest, EmptyReportIsAValidPdfWithItsHeadersOnly) {
    TReportParms* d = Definition(rtMaster, QStringLiteral("Nothing Yet"));
    // kSelectNone for both persons and roles leaves nothing to print in the body, so the
    // transcript stays empty while the page still gets its header and footer.
    d->Persons = kSelectNone;
    d->Roles = kSelectNone;
    ASSERT_TRUE(Run(*d));
    EXPECT_EQ(preview.Transcript, QString());
    ASSERT_EQ(poppler::Pages(preview.PDFFile()), 1);
    const QString text = Text(preview.PDFFile());
    for (const char* part : {"St Anne's", "Nothing Yet", "Page: 1", "Printed:"})
        EXPECT_TRUE(text.contains(part)) << part;
}

TEST_F(ScheduleReportTest, StoppingDiscardsTheReport) {
    Serve(ann, reader, 1);
    Serve(bob, reader, 2);
    TReportParms* d = Definition(rtIndividual, QStringLiteral("Stopped"));
    d->Persons = Ids({ann->IDX, bob->IDX});
    // Three asks are answered "go on" and the fourth stops the run, which happens before both
    // copies are finished.
    TStopAfter stop(3);
    EXPECT_FALSE(Run(*d));
    EXPECT_TRUE(run->Cancelled());
    // A stopped run leaves the preview with no pages and no PDF file, and Run reports failure.
    EXPECT_EQ(preview.TotalPages(), 0);
    EXPECT_TRUE(preview.PDFFile().isEmpty());
    EXPECT_LT(run->Copies().size(), 2u);
}

TEST_F(ScheduleReportTest, ColumnsFitByPaddingThenTwoLinesThenScale) {
    // Widths are in the same units as the content entries below; the page width is the limit every
    // case must fit.
    const int page = 19000;
    struct TCase {
        const char* name;
        TColumnContent content;
        int padding;
        bool twoLine;
        bool scaled;
    } cases[] = {
        {"fits", {{2000, 2000}, {{1000, 1000}, {1500, 1500}}}, 55, false, false},
        {"loses padding",
         {{2000, 2000}, std::vector<std::array<int, 2>>(5, {3200, 3200})},
         31,
         false,
         false},
        {"two-line headings",
         {{2000, 1200}, std::vector<std::array<int, 2>>(5, {3300, 2700})},
         55,
         true,
         false},
        {"scaled",
         {{2000, 2000}, std::vector<std::array<int, 2>>(6, {4000, 4000})},
         55,
         true,
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TColumnFit fit = FitColumns(c.content, page);
        EXPECT_EQ(fit.Padding, c.padding);
        EXPECT_EQ(fit.TwoLine, c.twoLine);
        EXPECT_EQ(fit.Scaled, c.scaled);
        int total = fit.HeadingWidth;
        for (int w : fit.Widths)
            total += w;
        // Whatever route the fit takes, the table plus its indent on both sides must lie between
        // 10 under the page width and the page width.
        EXPECT_LE(total + 2 * fit.Indent, page);
        EXPECT_GE(total + 2 * fit.Indent, page - 10) << "the table is centred or fills the page";
    }
}

TEST_F(ScheduleReportTest, MatrixOfPeopleAndDatesInChunks) {
    Serve(ann, reader, 1);
    Serve(ann, usher, 1, vigil);
    Serve(cat, usher, 2);
    reader->Abbreviation = QStringLiteral("RD");
    TReportParms* d = Definition(rtMasterII, QStringLiteral("Who When"));
    d->Persons = Ids({cat->IDX, ann->IDX});
    // VerticalAxisRoles together with CombineEventsForEachDay gives one column per person and one
    // row per day; the grid is indexed column first, row second.
    d->VerticalAxisRoles = true;
    d->CombineEventsForEachDay = true;
    d->DateTo = Day(2024, 6, 2);
    ASSERT_TRUE(Run(*d));
    // Rows follow name order, Ann before Cat, even though the person list gives Cat first.
    const TStringGrid& t = run->Report().Table;
    ASSERT_EQ(t.ColCount(), 3);
    EXPECT_EQ(t.Cell(1, 0), "Ann Smith");
    EXPECT_EQ(t.Cell(2, 0), "Cat Jones");
    // Both of Ann's day 1 turns share one cell, joined by the separator, and the reader role
    // prints by its abbreviation.
    EXPECT_EQ(t.Cell(1, 1), "10:00 Mass/RD" + QString(kSep) + "18:00 Vigil/Usher");
    EXPECT_EQ(t.Cell(2, 2), "10:00 Mass/Usher");
    EXPECT_TRUE(Text(preview.PDFFile()).contains("Who When:"))
        << Text(preview.PDFFile()).toStdString();

    d->VerticalAxisRoles = false;
    d->CombineEventsForEachDay = false;
    // With MaxTableCols at 3, the five-column grid, one leading column plus four services, prints
    // as two tables, each on its own page.
    d->MaxTableCols = 3;
    ASSERT_TRUE(Run(*d));
    const TStringGrid& u = run->Report().Table;
    EXPECT_EQ(u.RowCount(), 3);
    EXPECT_EQ(u.ColCount(), 5) << "four services in two days";
    EXPECT_EQ(poppler::Pages(preview.PDFFile()), 2) << "two columns per printed table";
}

TEST_F(ScheduleReportTest, TablePrinterBreaksAfterTheRowsOfAPage) {
    TReportParms* d = Definition(rtMasterII, QStringLiteral("Rows"));
    d->Persons = kSelectNone;
    ASSERT_TRUE(Run(*d));
    // A second table on the same preview: five rows, two on a page.
    preview.BeginDoc();
    // FirstWrite is set again so PrintTable treats this as the first table written to the new
    // document.
    run->Report().FirstWrite = true;
    TStringGrid& t = run->Report().Table;
    // Two columns and six rows; row 0 is left empty as the heading row, and rows 1 to 5 hold data.
    t.SetSize(2, 6);
    for (int row = 1; row <= 5; ++row) {
        t.SetCell(0, row, QStringLiteral("Row %1").arg(row));
        t.SetCell(1, row, QStringLiteral("value %1").arg(row));
    }
    ASSERT_TRUE(run->PrintTable(1, 1, nullptr, taLeftJustify, 2));
    preview.EndDoc();
    // Five rows at two per page need three pages; the second page holds rows 3 and 4, which is why
    // "Row 5" must be absent from it.
    ASSERT_EQ(poppler::Pages(preview.PDFFile()), 3);
    EXPECT_TRUE(Text(preview.PDFFile(), 2).contains("Row 3"));
    EXPECT_FALSE(Text(preview.PDFFile(), 2).contains("Row 5"));
}

TEST_F(ScheduleReportTest, EventAndRolePages) {
    Serve(ann, reader, 1);
    Serve(bob, usher, 1);
    reader->Notes = QStringList{"Arrive early", "Check the lectionary"};
    TReportParms* d = Definition(rtEvent, QStringLiteral("Per Mass"));
    d->DateTo = Day(2024, 6, 2);
    d->Roles = Ids({reader->IDX, usher->IDX});
    ASSERT_TRUE(Run(*d));
    // Days 1 and 2 with one service each give two sections, and each starts a page.
    EXPECT_EQ(poppler::Pages(preview.PDFFile()), 2) << "one section per service";
    EXPECT_TRUE(preview.Transcript.startsWith("Reader\tAnn Smith\t\nUsher\tBob Smith\t\n"))
        << preview.Transcript.toStdString();

    // The same definition run as rtRolePerPage gives one copy per chosen role, named after the
    // role.
    d->ReportType = rtRolePerPage;
    ASSERT_TRUE(Run(*d));
    ASSERT_EQ(run->Copies().size(), 2u);
    EXPECT_EQ(QFileInfo(run->Copies()[0].PdfFile).fileName(), "Reader.pdf");
    const QString readerPage = WholeText(run->Copies()[0].PdfFile);
    EXPECT_TRUE(readerPage.contains("Role: Reader"));
    // A role's notes print on its own page, and the other role's people do not appear there.
    EXPECT_TRUE(readerPage.contains("Check the lectionary"));
    EXPECT_FALSE(readerPage.contains("Bob Smith"));
}

TEST_F(ScheduleReportTest, DisabledEventChosenByTheDefinitionIsOnForTheRunOnly) {
    Serve(ann, reader, 1, vigil);
    // Clearing the date arrays after disabling vigil drops its dates from the roster, so the
    // report can only show Ann if the run turns the event on itself.
    vigil->Enabled = false;
    roster.ClearDateArrays();
    TReportParms* d = Definition(rtMaster, QStringLiteral("Vigils"));
    d->Events = Ids({vigil->IDX});
    d->Persons = Ids({kMasterCopyID});
    ASSERT_TRUE(Run(*d));
    EXPECT_TRUE(preview.Transcript.contains("Ann Smith"));
    // After the run, the event is disabled again and no vigil date is left in the roster's dates,
    // so the change lasted only for the run.
    EXPECT_FALSE(vigil->Enabled);
    for (const TDateRec& rec : roster.GetDates())
        EXPECT_NE(rec.Event, QStringLiteral("Vigil"));
}

} // namespace

namespace {

// Once the run has begun, puts a plain file where the run keeps its PDFs, so that every write
// after that fails as a full or vanished disk would make it fail.
class TFolderTakenAway : public TForwardingInteraction {
public:
    // Acts on the first progress report only, once the run folder exists. Each "report-" folder is
    // renamed aside and a plain file takes its name, so later writes into that path fail.
    void ReportProgress(const QString& text, int percent) override {
        if (!fDone) {
            const QDir temp(ConfigFiles().TempDir());
            for (const QString& name :
                 temp.entryList({"report-*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString folder = temp.filePath(name);
                // Moved and Folder end up naming the last folder found, and the test cleans up
                // both paths.
                Moved = folder + ".moved";
                if (QDir().rename(folder, Moved))
                    WriteAll(folder, "not a folder");
                Folder = folder;
            }
            fDone = true;
        }
        // Forwards every report unchanged, so the base class still sees the progress.
        TForwardingInteraction::ReportProgress(text, percent);
    }
    QString Folder;
    QString Moved;

private:
    bool fDone = false;
};

} // namespace

TEST_F(ScheduleReportTest, CopiesThatCannotBeWrittenAreNamed) {
    Serve(ann, reader, 1);
    Serve(bob, reader, 2);
    TReportParms* d = Definition(rtIndividual, QStringLiteral("Rota"));
    d->Persons = Ids({ann->IDX, bob->IDX});
    {
        TFolderTakenAway away;
        // Run still succeeds; write failures are recorded in Errors() rather than failing the
        // build.
        ASSERT_TRUE(Run(*d));
        ASSERT_FALSE(away.Folder.isEmpty());
        // Cleanup happens inside the block, while the interaction still names the paths: the plain
        // file is removed, then the renamed folder with its contents.
        QFile::remove(away.Folder);
        QDir(away.Moved).removeRecursively();
    }
    const QString errors = run->Errors().join('\n');
    for (const char* name : {"Ann Smith.pdf", "Bob Smith.pdf"})
        EXPECT_TRUE(errors.contains(name)) << errors.toStdString();
    for (const TReportCopy& c : run->Copies())
        EXPECT_TRUE(c.PdfFile.isEmpty()) << "no copy claims a file it does not have";
}

TEST_F(ScheduleReportTest, TitlesThatLookLikePathsStayInTheRunFolder) {
    Serve(ann, reader, 1);
    // A person whose names are path parts, so copy file names built from them are checked as well
    // as those built from titles.
    TPerson* dots = Person(QStringLiteral("/.."), QStringLiteral(".."));
    Serve(dots, usher, 1);
    const QString titles[] = {
        QStringLiteral("..\"/../x"), QStringLiteral(".."), QStringLiteral("/etc/passwd"),
        QStringLiteral("a\nb"), QString(300, u'R'),
    };
    for (const QString& title : titles) {
        for (TReportType kind : {rtRolePerPage, rtIndividual}) {
            SCOPED_TRACE(title.left(20).toStdString() + " " + ReportTypeTitle(kind).toStdString());
            TReportParms* d = Definition(kind, title);
            d->Persons = Ids({kMasterCopyID, ann->IDX, dots->IDX});
            ASSERT_TRUE(Run(*d));
            EXPECT_TRUE(run->Errors().isEmpty()) << run->Errors().join('\n').toStdString();
            QStringList files{preview.PDFFile()};
            for (const TReportCopy& c : run->Copies()) {
                // Each copy that has a Person must have a file; the master copy, with a null
                // Person, may have none.
                EXPECT_TRUE(!c.Person || !c.PdfFile.isEmpty()) << c.Name.toStdString();
                if (!c.PdfFile.isEmpty())
                    files << c.PdfFile;
            }
            if (kind == rtIndividual) {
                // For individual reports: the combined preview PDF plus one file each for Ann and
                // the path-named person; the master copy adds no file of its own here.
                EXPECT_EQ(files.size(), 3) << files.join('\n').toStdString();
            }
            const QString folder = QFileInfo(files.front()).absolutePath();
            EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("report-"))
                << folder.toStdString();
            for (const QString& file : files) {
                // Every file, including the preview's, must sit directly in the one "report-"
                // folder, with at least one readable page.
                EXPECT_EQ(QFileInfo(file).absolutePath(), folder) << file.toStdString();
                EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
                EXPECT_GE(poppler::Pages(file), 1) << file.toStdString();
            }
            roster.Reports->Delete(d->Index());
        }
    }
}
