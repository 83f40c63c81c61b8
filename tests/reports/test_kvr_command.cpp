/*
 * Builds a two-page A5 landscape preview, saves it as a preview file, and runs the command-line
 * tool's kvr command in a child process to replay that file into a PDF, which poppler then checks.
 * The same test checks two failures. A file that is not a preview must exit with 1, name the file
 * on stderr and write no PDF. Leaving out --pdf must exit with 2.
 */
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "reports/print_preview.h"
#include "tests/reports/poppler.h"
#include "tests/support/test_support.h"

namespace {

// Result of one child run: its exit code, and everything it wrote to stderr so a failing assertion
// can show it.
struct TRun {
    int code;
    QString err;
};

// kestrova-cli without a display and with a platform that would need one: the command has to
// choose the offscreen platform itself.
TRun Cli(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Asking for xcb while no display variable is set would fail unless the tool replaces the
    // platform.
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KESTROVA_CLI), args);
    p.waitForFinished(60000);
    // A child that crashed has no meaningful exit code, so it is reported as -1, a value that none
    // of the expected codes 0, 1 or 2 can match.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(KvrCommandTest, ReplaysAPreviewFileIntoAPdf) {
    QTemporaryDir dir;
    TScopedConfig config;
    TPrintPreview preview;
    preview.SetPaperType(pA5);
    // Orientation 1 is landscape, which is why the page size below is checked as 595 x 420.
    preview.SetOrientation(1);
    preview.BeginDoc();
    for (int n = 1; n <= 2; ++n) {
        if (n > 1)
            preview.NewPage();
        QFont font(QStringLiteral("Arial"));
        // Drawing units are hundredths of a millimetre, so 500 is a 5 mm font.
        font.setPixelSize(500);
        preview.Canvas()->setFont(font);
        preview.Canvas()->drawText(QPointF(1500, 2500), QStringLiteral("Sheet %1").arg(n));
    }
    preview.EndDoc();
    // The space in the name shows that the path reaches the tool as one argument.
    const QString kvr = dir.filePath("two pages.kvr"), pdf = dir.filePath("out.pdf");
    ASSERT_TRUE(preview.SaveToKVR(kvr));

    const TRun ok = Cli({"kvr", kvr, "--pdf", pdf});
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(poppler::Pages(pdf), 2);
    EXPECT_EQ(poppler::PageSize(pdf), QStringLiteral("595 x 420")) << "A5 landscape";
    EXPECT_EQ(poppler::Text(pdf, 2).simplified(), QStringLiteral("Sheet 2"));
    // x = 1500 hundredths of a millimetre is 15 mm, which is 15 / 25.4 × 72 ≈ 42.5 points from the
    // left edge of the PDF page.
    EXPECT_NEAR(poppler::WordBox(pdf, 1, "Sheet").left(), 15 / 25.4 * 72, 0.5);

    WriteAll(dir.filePath("bad.kvr"), "not a preview");
    const TRun bad = Cli({"kvr", dir.filePath("bad.kvr"), "--pdf", dir.filePath("bad.pdf")});
    EXPECT_EQ(bad.code, 1);
    // The error must name the file that failed, so a user running several commands can tell which
    // one did.
    EXPECT_TRUE(bad.err.contains(dir.filePath("bad.kvr"))) << bad.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bad.pdf")));

    EXPECT_EQ(Cli({"kvr", kvr}).code, 2) << "--pdf is required";
}

} // namespace
