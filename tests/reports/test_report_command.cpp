#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/reports/poppler.h"
#include "tests/reports/schedule_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct TRun {
    int code;
    QString out;
    QString err;
};

TRun Cli(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KESTROVA_CLI), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A fabricated parish with a filled schedule, made once for the suite.
class ReportCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        roster = dir->filePath("Parish.ros");
        const TRun made = Cli({"fabricate", roster, "--people", "24", "--roles", "4", "--weeks",
                               "4", "--seed", "7", "--start", "2027-01-03"});
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
        const TRun filled = Cli({"fill", roster, "--quick", "--seed", "3"});
        ASSERT_EQ(filled.code, 0) << filled.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    QString Path(const QString& name) const { return work.filePath(name); }

    static QTemporaryDir* dir;
    static QString roster;
    QTemporaryDir work;
};

QTemporaryDir* ReportCommandTest::dir = nullptr;
QString ReportCommandTest::roster;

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

TEST_F(ReportListingTest, TitlesWithTabsAndLineBreaksKeepToTheirRow) {
    Definition(rtMaster, QStringLiteral("Tab\there\nand\rthere"));
    QTemporaryDir work;
    const QString file = work.filePath("titles.ros");
    ASSERT_TRUE(roster.SaveInternal(file, foWrite));
    const TRun r = Cli({"reports", file});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains("Tab here and there\tMaster Schedule")) << r.out.toStdString();
    for (const QString& line : lines)
        EXPECT_EQ(line.count('\t'), 1) << line.toStdString();
}

TEST_F(ReportCommandTest, WritesTheReportItsCopiesAndItsText) {
    const QString pdf = Path("whole.pdf"), kvr = Path("whole.kvr"), text = Path("whole.txt");
    const QString copies = Path("copies");
    QDir().mkpath(copies);
    // A file left from an earlier run is replaced whole.
    WriteAll(QDir(copies).filePath("stale.pdf"), "old");
    const TRun r = Cli({"report", roster, "--name", " individual SCHEDULE ", "--pdf", pdf, "--kvr",
                        kvr, "--transcript", text, "--pdf-dir", copies});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList files = QDir(copies).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 3);
    EXPECT_TRUE(files.contains("stale.pdf")) << "files of others are left alone";
    int pages = 0;
    for (const QString& file : files) {
        if (file == "stale.pdf")
            continue;
        const QString copy = QDir(copies).filePath(file);
        const QString person = QFileInfo(file).completeBaseName();
        EXPECT_TRUE(poppler::Text(copy, 1).contains(person)) << file.toStdString();
        pages += poppler::Pages(copy);
    }
    EXPECT_EQ(poppler::Pages(pdf), pages) << "the whole report is every copy";
    EXPECT_FALSE(ReadAll(text).isEmpty());

    const QString again = Path("again.pdf");
    const TRun replay = Cli({"kvr", kvr, "--pdf", again});
    ASSERT_EQ(replay.code, 0) << replay.err.toStdString();
    EXPECT_EQ(poppler::Pages(again), pages);

    // A second run writes over the copies of the first.
    const QString first =
        QDir(copies).filePath(files.first() == "stale.pdf" ? files[1] : files.first());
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
    for (const auto& [title, shown] : kinds) {
        SCOPED_TRACE(title.toStdString());
        const QString pdf = Path(title + ".pdf"), text = Path(title + ".txt");
        const TRun r = Cli({"report", roster, "--name", title, "--pdf", pdf, "--transcript", text});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_GE(poppler::Pages(pdf), 1);
        EXPECT_TRUE(poppler::Text(pdf, 1).simplified().contains(shown))
            << poppler::Text(pdf, 1).toStdString();
    }
}

TEST_F(ReportCommandTest, RefusalsNameWhatIsWrong) {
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
        {{"report", roster, "--name", "Master Schedule", "--pdf", Path("sub") + "/"},
         1,
         "is a folder, not a file name"},
    };
    WriteAll(Path("plain file"), "x");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = Cli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("x.pdf")));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"plain file"})
        << "a refused run writes nothing";
    EXPECT_EQ(ReadAll(Path("plain file")), "x");

    // A folder of copies that cannot be made is named.
    const TRun blocked = Cli(
        {"report", roster, "--name", "Role per page", "--pdf-dir", Path("plain file") + "/copies"});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_TRUE(blocked.err.contains("plain file/copies")) << blocked.err.toStdString();
}

TEST_F(ReportCommandTest, CopiesThatCannotBeWrittenAreNamedAndTheOthersWritten) {
    const QString copies = Path("copies");
    ASSERT_EQ(Cli({"report", roster, "--name", "Individual Schedule", "--pdf-dir", copies}).code,
              0);
    const QStringList files = QDir(copies).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 2);

    // Something that is not a file stands where the first copy goes.
    const QString blocked = Path("blocked");
    ASSERT_TRUE(QDir().mkpath(QDir(blocked).filePath(files.first())));
    const TRun r = Cli({"report", roster, "--name", "Individual Schedule", "--pdf-dir", blocked});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QDir(blocked).filePath(files.first()))) << r.err.toStdString();
    for (const QString& file : files.mid(1))
        EXPECT_TRUE(ReadAll(QDir(blocked).filePath(file)).startsWith("%PDF"))
            << file.toStdString();

    // The whole report would be written over by a recipient's copy.
    const QString clash = QDir(copies).filePath(files.last());
    WriteAll(clash, "kept");
    const TRun both = Cli({"report", roster, "--name", "Individual Schedule", "--pdf", clash,
                           "--pdf-dir", copies});
    EXPECT_EQ(both.code, 1);
    EXPECT_TRUE(both.err.contains(clash)) << both.err.toStdString();
    EXPECT_EQ(ReadAll(clash), "kept");
}

} // namespace

namespace {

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
    const TRun month = Cli({"report", roster, "--name", "Calendar View", "--docx", calendar});
    ASSERT_EQ(month.code, 0) << month.err.toStdString();
    EXPECT_TRUE(ReadAll(calendar).startsWith("PK"));

    // An output that cannot be written is refused before anything is built.
    const TRun folder = Cli({"report", roster, "--name", "Master Schedule", "--vbs", work.path()});
    EXPECT_EQ(folder.code, 1);
    EXPECT_TRUE(folder.err.contains("--vbs needs a file name")) << folder.err.toStdString();
}

}  // namespace
