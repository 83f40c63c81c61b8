/*
 * Drives the command-line program as a child process and checks what its reports, report and kvr
 * commands write and what they refuse. Cli runs one command and returns its exit code and both
 * output streams. ReportCommandTest fabricates and fills one roster for the whole suite, and each
 * test writes into its own temporary folder through Path. Refusal tests check the exit code and
 * the message, and then that nothing was left behind. The Word tests check the script text and,
 * when soffice is installed, convert every document in one run and read each first page back
 * through poppler.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/reports/poppler.h"
#include "tests/reports/schedule_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Result of one command: the exit code (or -1 when the process did not exit normally) and its
// standard output and error, decoded as UTF-8.
struct TRun {
    int code;
    QString out;
    QString err;
};

// Runs the program built as KESTROVA_CLI with the given arguments and blocks until it ends or two
// minutes pass; both streams are read only after the wait, so they hold everything written up to
// then.
TRun Cli(const QStringList& args) {
    QProcess p;
    // The child inherits the test's environment, except that DISPLAY is removed and the Qt
    // platform plugin is set to xcb.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KESTROVA_CLI), args);
    p.waitForFinished(120000);
    // A crashed process reports -1, which never equals the 0, 1 or 2 that the tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A fabricated parish with a filled schedule, made once for the suite.
class ReportCommandTest : public ::testing::Test {
protected:
    // Fixed seeds and a fixed start date give the same roster of 24 people, 4 roles and 4 weeks on
    // every run; fill then schedules it so that the reports have assignments to print.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        roster = dir->filePath("Parish.ros");
        const TRun made = Cli({"fabricate", roster, "--people", "24", "--roles", "4", "--weeks",
                               "4", "--seed", "7", "--start", "2027-01-03"});
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
        const TRun filled = Cli({"fill", roster, "--quick", "--seed", "3"});
        ASSERT_EQ(filled.code, 0) << filled.err.toStdString();
    }
    // Deleting the QTemporaryDir removes its folder along with the roster inside it.
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // Resolves a name inside this test's own folder, so the outputs of one test never meet
    // another's.
    QString Path(const QString& name) const { return work.filePath(name); }

    // Shared by every test in the suite: created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static QTemporaryDir* dir;
    static QString roster;
    // A fresh folder for each test, removed together with the fixture.
    QTemporaryDir work;
};

QTemporaryDir* ReportCommandTest::dir = nullptr;
QString ReportCommandTest::roster;

// Each listing line is the title, a tab and the kind. Fabricated definitions are titled after
// their kind, so both fields match. Only these seven are required; other lines may be listed too.
TEST_F(ReportCommandTest, ListsTheDefinitionsWithTheirKinds) {
    const TRun r = Cli({"reports", roster});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const char* line :
         {"Reminders\tReminders", "Individual Schedule\tIndividual Schedule",
          "Master Schedule\tMaster Schedule", "Master Schedule II\tMaster Schedule II",
          "Calendar View\tCalendar View", "Event per page\tEvent per page",
          "Role per page\tRole per page"})
        EXPECT_TRUE(r.out.split('\n').contains(line)) << line;
}

// A title is one field of its row whatever it holds.
class ReportListingTest : public ScheduleReportFixture {};

// The fixture's in-memory roster, not the suite's file, gets a Master definition whose title holds
// a tab, a line feed and a carriage return.
TEST_F(ReportListingTest, TitlesWithTabsAndLineBreaksKeepToTheirRow) {
    Definition(rtMaster, QStringLiteral("Tab\there\nand\rthere"));
    QTemporaryDir work;
    const QString file = work.filePath("titles.ros");
    ASSERT_TRUE(roster.SaveInternal(file, foWrite));
    const TRun r = Cli({"reports", file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Empty parts are dropped so that a trailing newline does not count as a row.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Each of the three control characters is printed as one blank, so the title stays a single
    // field.
    EXPECT_TRUE(lines.contains("Tab here and there\tMaster Schedule")) << r.out.toStdString();
    for (const QString& line : lines)
        EXPECT_EQ(line.count('\t'), 1) << line.toStdString();
}

// The name is given in odd case with blanks around it and must still find Individual Schedule. One
// run writes the whole report, its KVR, its transcript and one PDF per recipient into copies.
TEST_F(ReportCommandTest, WritesTheReportItsCopiesAndItsText) {
    const QString pdf = Path("whole.pdf"), kvr = Path("whole.kvr"), text = Path("whole.txt");
    const QString copies = Path("copies");
    QDir().mkpath(copies);
    // A file left from an earlier run is replaced whole.
    WriteAll(QDir(copies).filePath("stale.pdf"), "old");
    const TRun r = Cli({"report", roster, "--name", " individual SCHEDULE ", "--pdf", pdf, "--kvr",
                        kvr, "--transcript", text, "--pdf-dir", copies});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Sorted by name, so files.first() and files.last() stay the same between the runs in this
    // test.
    const QStringList files = QDir(copies).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    // stale.pdf plus at least two recipient copies.
    ASSERT_GE(files.size(), 3);
    EXPECT_TRUE(files.contains("stale.pdf")) << "files of others are left alone";
    int pages = 0;
    for (const QString& file : files) {
        if (file == "stale.pdf")
            continue;
        const QString copy = QDir(copies).filePath(file);
        // Each copy is named after its recipient, whose name must appear on the copy's first page.
        const QString person = QFileInfo(file).completeBaseName();
        EXPECT_TRUE(poppler::Text(copy, 1).contains(person)) << file.toStdString();
        pages += poppler::Pages(copy);
    }
    // The page counts of the copies add up to the page count of the whole report.
    EXPECT_EQ(poppler::Pages(pdf), pages) << "the whole report is every copy";
    EXPECT_FALSE(ReadAll(text).isEmpty());

    const QString again = Path("again.pdf");
    // Replaying the saved KVR on its own must give the same number of pages.
    const TRun replay = Cli({"kvr", kvr, "--pdf", again});
    ASSERT_EQ(replay.code, 0) << replay.err.toStdString();
    EXPECT_EQ(poppler::Pages(again), pages);

    // A second run writes over the copies of the first.
    const QString first =
        QDir(copies).filePath(files.first() == "stale.pdf" ? files[1] : files.first());
    // Picks the first copy that is not stale.pdf and overwrites it with non-PDF text; the second
    // run must replace it, so the file starts with %PDF again.
    WriteAll(first, "overwritten?");
    ASSERT_EQ(Cli({"report", roster, "--name", "Individual Schedule", "--pdf-dir", copies}).code,
              0);
    EXPECT_TRUE(ReadAll(first).startsWith("%PDF"));
}

TEST_F(ReportCommandTest, InventoryAndAnalysisDefinitionsPrint) {
    // Each kind's definition as fabricate makes it, with a text its first page must show.
    const std::pair<QString, QString> kinds[] = {
        {"Role Inventory", "Required for events..."},
        {"Personnel Inventory", "Personnel Inventory: For schedule from"},
        {"Role Distribution", "Role Distribution: Counts from"},
        {"Event Distribution", "Total"},
        {"Distribution Summary", "Total"},
        {"Attendance", "Total"},
        {"Association satisfaction", "Violation"},
        {"Absences", "Household Absences"},
        {"Absence Summary", "Absence Summary: from"},
    };
    // SCOPED_TRACE names the kind in any failure inside the loop, and an ASSERT ends the whole
    // test at the first kind that fails.
    for (const auto& [title, shown] : kinds) {
        SCOPED_TRACE(title.toStdString());
        const QString pdf = Path(title + ".pdf"), text = Path(title + ".txt");
        const TRun r = Cli({"report", roster, "--name", title, "--pdf", pdf, "--transcript", text});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_GE(poppler::Pages(pdf), 1);
        // simplified() collapses runs of blanks and line breaks, so a text wrapped across lines on
        // the page still matches.
        EXPECT_TRUE(poppler::Text(pdf, 1).simplified().contains(shown))
            << poppler::Text(pdf, 1).toStdString();
    }
}

// Exit code 2 is expected where a required option is missing, and 1 for every other refusal; each
// message must name what is wrong.
TEST_F(ReportCommandTest, RefusalsNameWhatIsWrong) {
    // One refusal: the arguments, the exit code and a text that the error stream must contain.
    struct TCase {
        QStringList args;
        int code;
        QString message;
    } cases[] = {
        {{"report", roster, "--name", "No Such Report", "--pdf", Path("x.pdf")},
         1,
         "no report definition is titled \"No Such Report\""},
        {{"report", roster, "--name", "Reminders", "--pdf", Path("x.pdf")},
         1,
         "is a Reminders definition, which prints no pages"},
        {{"report", roster, "--name", "Master Schedule"}, 2, "needs an output"},
        {{"report", roster, "--pdf", Path("x.pdf")}, 2, "--name"},
        {{"report", Path("missing.ros"), "--name", "Master Schedule", "--pdf", Path("x.pdf")},
         1,
         "missing.ros"},
        {{"report", roster, "--name", "../Master \"Schedule\"/..", "--pdf", Path("x.pdf")},
         1,
         "no report definition is titled \"../Master \"Schedule\"/..\""},
        {{"report", roster, "--name", "Master Schedule", "--pdf", Path("x.pdf"), "--pdf-dir",
          Path("plain file")},
         1,
         "plain file: is a file"},
        {{"report", roster, "--name", "Master Schedule", "--pdf", work.path()},
         1,
         "is a folder"},
        {{"report", roster, "--name", "Master Schedule", "--transcript", Path("x.pdf"), "--kvr",
          "."},
         1,
         ".: is a folder"},
        {{"report", roster, "--name", "Master Schedule", "--pdf", Path("same"), "--transcript",
          Path("same.pdf")},
         1,
         "same.pdf: --pdf and --transcript cannot write one file"},
        {{"report", roster, "--name", "Master Schedule", "--kvr", Path("same.kvr"), "--transcript",
          Path("sub/../same.kvr")},
         1,
         "--kvr and --transcript cannot write one file"},
        {{"report", roster, "--name", "Master Schedule", "--pdf", Path("same.pdf"), "--docx",
          Path("same.pdf")},
         1,
         "--pdf and --docx cannot write one file"},
        {{"report", roster, "--name", "Master Schedule", "--docx", Path("same.docx"), "--vbs",
          Path("same.docx")},
         1,
         "--docx and --vbs cannot write one file"},
        {{"report", roster, "--name", "Master Schedule", "--pdf", Path("sub") + "/"},
         1,
         "is a folder, not a file name"},
    };
    // Written after the cases are built but before any run, so the --pdf-dir case meets an
    // existing plain file; the end of the test checks that its content is unchanged.
    WriteAll(Path("plain file"), "x");
    // A --pdf of "same" clashing with a --transcript of "same.pdf" shows that .pdf is added to a
    // bare PDF name. The sub/../same.kvr case shows that names are compared after resolving "..",
    // even though sub does not exist.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = Cli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // No case created x.pdf, even though several named it as their output.
    EXPECT_FALSE(QFileInfo::exists(Path("x.pdf")));
    // Hidden entries are listed too, so any leftover file from a refused run, dotted or not, fails
    // this check.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"plain file"})
        << "a refused run writes nothing";
    EXPECT_EQ(ReadAll(Path("plain file")), "x");

    // A folder of copies that cannot be made is named.
    const TRun blocked = Cli(
        {"report", roster, "--name", "Role per page", "--pdf-dir", Path("plain file") + "/copies"});
    // The copies folder would have to be made below a plain file, which cannot be done.
    EXPECT_EQ(blocked.code, 1);
    EXPECT_TRUE(blocked.err.contains("plain file/copies")) << blocked.err.toStdString();
}

// The first run into copies only learns the recipients' file names, at least two of them.
TEST_F(ReportCommandTest, CopiesThatCannotBeWrittenAreNamedAndTheOthersWritten) {
    const QString copies = Path("copies");
    ASSERT_EQ(Cli({"report", roster, "--name", "Individual Schedule", "--pdf-dir", copies}).code,
              0);
    const QStringList files = QDir(copies).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 2);

    // Something that is not a file stands where the first copy goes.
    const QString blocked = Path("blocked");
    // mkpath makes a folder with the first copy's exact file name, so that copy cannot be written
    // there.
    ASSERT_TRUE(QDir().mkpath(QDir(blocked).filePath(files.first())));
    const TRun r = Cli({"report", roster, "--name", "Individual Schedule", "--pdf-dir", blocked});
    // The run exits with 1 and names the blocked path, yet every other copy is still written as a
    // PDF.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QDir(blocked).filePath(files.first()))) << r.err.toStdString();
    for (const QString& file : files.mid(1))
        EXPECT_TRUE(ReadAll(QDir(blocked).filePath(file)).startsWith("%PDF"))
            << file.toStdString();

    // The whole report would be written over by a recipient's copy.
    const QString clash = QDir(copies).filePath(files.last());
    // The clash is refused before anything is written, so the planted text survives.
    WriteAll(clash, "kept");
    const TRun both = Cli({"report", roster, "--name", "Individual Schedule", "--pdf", clash,
                           "--pdf-dir", copies});
    EXPECT_EQ(both.code, 1);
    EXPECT_TRUE(both.err.contains(clash)) << both.err.toStdString();
    EXPECT_EQ(ReadAll(clash), "kept");
}

} // namespace

namespace {

// A zip package starts with PK; the VBScript uses CRLF line ends, begins with its first constant
// and ends with the zoom line.
TEST_F(ReportCommandTest, WritesTheWordDocumentAndItsScript) {
    const QString docx = Path("rota.docx"), vbs = Path("rota.vbs");
    const TRun r = Cli({"report", roster, "--name", "Master Schedule", "--docx", docx, "--vbs", vbs});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(ReadAll(docx).startsWith("PK")) << "a zip package";
    const QByteArray script = ReadAll(vbs);
    EXPECT_TRUE(script.startsWith("Const wdAlignParagraphCenter = &H1\r\n"));
    EXPECT_TRUE(script.endsWith(
        "objWord.ActiveWindow.ActivePane.View.Zoom.PageFit = wdPageFitBestFit\r\n"));
    EXPECT_TRUE(script.contains("objSelection.TypeText vbTab & vbTab & \"<Master copy>\"\r\n"));

    const QString calendar = Path("calendar.docx");
    // Calendar View has a Word body of its own and must also produce a package.
    const TRun month = Cli({"report", roster, "--name", "Calendar View", "--docx", calendar});
    ASSERT_EQ(month.code, 0) << month.err.toStdString();
    EXPECT_TRUE(ReadAll(calendar).startsWith("PK"));

    // An output that cannot be written is refused before anything is built.
    const TRun folder = Cli({"report", roster, "--name", "Master Schedule", "--vbs", work.path()});
    // A folder given to --vbs is refused with exit 1, and the message names the option.
    EXPECT_EQ(folder.code, 1);
    EXPECT_TRUE(folder.err.contains("--vbs needs a file name")) << folder.err.toStdString();
}

// Every kind with a Word body, on the sample parish once its schedule is filled: the script has
// its kind's statements, and LibreOffice (one start for all) opens each document and shows its
// texts in the order the printed report has them.
TEST_F(ReportCommandTest, EveryWordKindOfTheSampleOpensWithItsContent) {
    // The sample parish is copied in so that fill can change it outside the source tree. Owner
    // read and write are set because QFile::copy keeps the source's permissions, which may be
    // read-only.
    const QString sample = Path("Sample.ros");
    ASSERT_TRUE(QFile::copy(KESTROVA_SOURCE_DIR "/examples/Sample.ros", sample));
    QFile::setPermissions(sample, QFile::ReadOwner | QFile::WriteOwner);
    const TRun filled = Cli({"fill", sample, "--quick", "--seed", "3"});
    ASSERT_EQ(filled.code, 0) << filled.err.toStdString();

    // One Word kind: the report name, the start of a script line that only its body writes, and
    // texts expected in order on the first page.
    struct TKind {
        QString name;
        QString statement;  // the start of a statement only its kind's body writes
        QStringList texts;  // in reading order on the first page
    };
    const QString org = "St Brendan's Parish";
    const TKind kinds[] = {
        {"Individual Schedule", "objSelection.InsertRowsAbove 1",
         {org, "Individual Schedule", "Contact", "03-Jan-27"}},
        {"Master Schedule", "objSelection.TypeText vbTab & vbTab & \"<Master copy>\"",
         {org, "Master Schedule", "Reader", "Usher", "Contact", "Catherine Hill", "03-Jan-27"}},
        {"Calendar View", "objSelection.TypeText \"January 2027\"",
         {org, "January 2027", "Roles: Reader", "Sun", "Sat", "(Reader)"}},
        {"Event per page", "objSelection.TypeText vbTab & vbTab & \"Sunday Mass\"",
         {org, "Sunday Mass", "Event per page", "03-Jan-27", "Reader", "Usher"}},
        {"One-line Directory", "objSelection.Tables.Item(1).select",
         {org, "One-line Directory", "Address", "Email", "Baker, Margaret", "164 Priory Gardens",
          "Brown", "30 High Street", "Simon"}},
        {"Mailing Labels", "objSelection.Tables.item(1).Borders.Shadow = False",
         {"Mrs Margaret Baker", "164 Priory Gardens", "Ms Elizabeth Burke"}},
        {"Reminder Labels", "objSelection.Font.size = 10", {"Margaret Baker", "Sunday Mass"}},
        {"Role Members", "objSelection.Cells.Merge",
         {org, "Role Contact: Catherine Hill", "Sunday Mass: Reader", "Role Member",
          "Email address", "Simon Brown"}},
        {"Role Inventory", "objSelection.TypeText \"Required for events...\"",
         {org, "Contact: Catherine Hill", "Role Inventory - Reader", "Required for events...",
          "Role compatibility", "Role Member", "Simon Brown"}},
        {"Personnel Inventory", "objSelection.TypeText \"Personnel Inventory: For schedule",
         {org, "Personnel Inventory: For schedule from", "Alice Lewis", "Fullname", "Email",
          "Roles"}},
        {"Role Distribution", "objSelection.TypeText \"Role Distribution:",
         {org, "Role Distribution: Counts from", "Reader", "Usher", "Catherine"}},
        {"Distribution Summary", "objSelection.TypeText \"Distribution Summary:",
         {org, "Distribution Summary: Counts from", "Sunday Mass", "Total", "Reader", "Usher"}},
        {"Association satisfaction", "objSelection.TypeText \"Association satisfaction:",
         {org, "Association satisfaction:", "Constraint", "Violation", "Always keep"}},
        {"Absences", "objSelection.TypeText \"Absences:",
         {org, "Absences: from", "Household Absences", "Bernadette Wood", "Catherine Brown"}},
        {"Absence Summary", "objSelection.TypeText \"Absence Summary:",
         {org, "Absence Summary: from", "Name", "Jan", "Adam"}},
        {"Master Schedule II", "objSelection.TypeText \"Master Schedule II:",
         {org, "Master Schedule II: from", "03-Jan-27", "Sunday", "Alice Lewis"}},
        {"Personal Profile", "objSelection.TypeText \"Personal Profile",
         {org, "Personal Profile", "Fullname", "Address", "Email", "Roles"}},
    };
    QStringList documents;
    for (const TKind& k : kinds) {
        SCOPED_TRACE(k.name.toStdString());
        // Blanks become underscores, so each kind's docx, its vbs and the PDF soffice makes later
        // share one base name.
        const QString base = Path(QString(k.name).replace(' ', '_'));
        const TRun r = Cli({"report", sample, "--name", k.name, "--docx", base + ".docx", "--vbs",
                            base + ".vbs"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // Split on CRLF; the final line end leaves an empty last element, which is why the closing
        // zoom line is at size() - 2.
        const QStringList script = QString::fromLatin1(ReadAll(base + ".vbs")).split("\r\n");
        ASSERT_GT(script.size(), 60);
        EXPECT_EQ(script.front(), "Const wdAlignParagraphCenter = &H1");
        EXPECT_EQ(script[script.size() - 2],
                  "objWord.ActiveWindow.ActivePane.View.Zoom.PageFit = wdPageFitBestFit");
        // The statement may be on any line; the line only has to start with it.
        EXPECT_TRUE(std::any_of(script.begin(), script.end(),
                                [&](const QString& line) { return line.startsWith(k.statement); }))
            << k.statement.toStdString();
        ASSERT_TRUE(ReadAll(base + ".docx").startsWith("PK"));
        documents << base + ".docx";
    }

    // The scripts and packages above are checked even without soffice; only the conversion is
    // skipped.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed (package libreoffice-writer-nogui)";
    QProcess p;
    // A profile folder under work keeps soffice away from the user's own profile. All seventeen
    // documents go in one call, and their PDFs land in work under the same base names.
    p.start(soffice, QStringList{"-env:UserInstallation=file://" + Path("profile"), "--headless",
                                 "--convert-to", "pdf", "--outdir", work.path()} +
                         documents);
    // One start converts every document, with a five-minute limit.
    ASSERT_TRUE(p.waitForFinished(300000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    for (const TKind& k : kinds) {
        SCOPED_TRACE(k.name.toStdString());
        const QString pdf = Path(QString(k.name).replace(' ', '_') + ".pdf");
        ASSERT_TRUE(QFile::exists(pdf));
        ASSERT_GE(poppler::Pages(pdf), 1);
        const QString text = poppler::Text(pdf, 1);
        // Each text is searched for from just past the previous match, so the texts must appear in
        // order. A missing text is reported, and the search goes on from the same place.
        qsizetype at = 0;
        for (const QString& shown : k.texts) {
            const qsizetype found = text.indexOf(shown, at);
            EXPECT_GE(found, 0) << "\"" << shown.toStdString() << "\" after position " << at
                                << " in\n" << text.toStdString();
            if (found >= 0)
                at = found + shown.size();
        }
    }
}

}  // namespace
