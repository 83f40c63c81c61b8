/*
 * Tests TMyPDFBox, which turns drawing on its canvas into a PDF once a file name is set, between
 * BeginDoc and EndDoc. WriteWord is the shared path: set the name, begin, draw one word at (2000,
 * 3000) in hundredths of a millimetre, then end. The tests check four things: page sizes taken
 * from paper names; the drawing unit; how the box falls back to a numbered name when the given
 * name cannot be replaced, and fails when every name is taken; and that nothing reaches disk
 * unless EndDoc completes.
 */
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include "foundation/file_io.h"
#include "reports/pdf_box.h"
#include "tests/reports/poppler.h"
#include "tests/support/test_support.h"

namespace {

class PdfBoxTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }

    // A one-page document with a word 20 mm from the left and 30 mm from the top.
    bool WriteWord(TMyPDFBox& box, const QString& file) {
        box.SetFileName(file);
        if (!box.BeginDoc())
            return false;
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(400);
        box.Canvas()->setFont(font);
        box.Canvas()->drawText(QPointF(2000, 3000), QStringLiteral("Marker"));
        // EndDoc's result is the test's result, so a failure to write shows as false here.
        return box.EndDoc();
    }

    QTemporaryDir dir;
};

struct TSizeCase {
    const char* paper;
    int orientation;
    int customWidth; // tenths of a millimetre, for "Custom"
    int customHeight;
    const char* points;
};

TEST_F(PdfBoxTest, PageSizesComeFromThePaperList) {
    const TSizeCase cases[] = {
        {"A4", 0, 0, 0, "595 x 842"},
        {"A4", 1, 0, 0, "842 x 595"},
        {"Letter", 0, 0, 0, "612 x 792"},
        // The list's B4 is 250 x 354 mm; ISO B4 (250 x 353) would give 709 x 1001.
        {"B4", 0, 0, 0, "709 x 1003"},
        {"Env Monarch", 0, 0, 0, "279 x 540"},
        {"Custom", 0, 1500, 1000, "425 x 283"},
    };
    for (const TSizeCase& c : cases) {
        TMyPDFBox box;
        box.SetPaperName(QString::fromLatin1(c.paper));
        // Only the custom paper takes explicit dimensions; the named papers get theirs from the
        // list.
        if (c.customWidth > 0) {
            box.SetPageWidth(c.customWidth);
            box.SetPageHeight(c.customHeight);
        }
        box.SetOrientation(c.orientation);
        const QString file = Path(QStringLiteral("%1-%2.pdf").arg(c.paper).arg(c.orientation));
        ASSERT_TRUE(WriteWord(box, file)) << c.paper;
        EXPECT_EQ(poppler::PageSize(file), QString::fromLatin1(c.points)) << c.paper;
    }
}

TEST_F(PdfBoxTest, DrawsInHundredthsOfAMillimetre) {
    TMyPDFBox box;
    box.SetPaperName(QStringLiteral("A4"));
    const QString file = Path(QStringLiteral("word.pdf"));
    ASSERT_TRUE(WriteWord(box, file));
    const QRectF word = poppler::WordBox(file, 1, QStringLiteral("Marker"));
    // x = 2000 hundredths of a millimetre is 20 mm, which is 20 / 25.4 × 72 ≈ 56.7 points.
    EXPECT_NEAR(word.left(), 20 / 25.4 * 72, 0.3);
    EXPECT_EQ(poppler::Pages(file), 1);
}

TEST_F(PdfBoxTest, NamesThatCannotBeReplacedGetTheNextNumber) {
    // A folder in the way cannot be deleted, as a file held open by a viewer could not be.
    QDir(dir.path()).mkdir(QStringLiteral("Report.pdf"));
    TMyPDFBox box;
    ASSERT_TRUE(WriteWord(box, Path(QStringLiteral("Report.pdf"))));
    // The box reports the name it actually used, so a caller has to read FileName after EndDoc.
    EXPECT_EQ(box.FileName(), Path(QStringLiteral("Report1.pdf")));
    EXPECT_EQ(poppler::Pages(box.FileName()), 1);

    QDir(dir.path()).mkdir(QStringLiteral("Report2.pdf"));
    WriteAll(Path(QStringLiteral("Report3.pdf")), "old");
    // Report1.pdf is a file now and can be replaced: it is taken again.
    ASSERT_TRUE(WriteWord(box, Path(QStringLiteral("Report.pdf"))));
    EXPECT_EQ(box.FileName(), Path(QStringLiteral("Report1.pdf")));
    // Report1.pdf is a file at this point, so rmdir does nothing and remove deletes it. A folder
    // then takes its place.
    QDir(dir.path()).rmdir(QStringLiteral("Report1.pdf"));
    QFile::remove(Path(QStringLiteral("Report1.pdf")));
    QDir(dir.path()).mkdir(QStringLiteral("Report1.pdf"));
    ASSERT_TRUE(WriteWord(box, Path(QStringLiteral("Report.pdf"))));
    // The search starts again from 1 on each write and takes the first name that is not a folder.
    EXPECT_EQ(box.FileName(), Path(QStringLiteral("Report3.pdf")))
        << "1 and 2 are folders; 3 holds a file that can be replaced";
    EXPECT_EQ(poppler::Pages(box.FileName()), 1);
}

TEST_F(PdfBoxTest, AFolderWithEveryNumberedNameTakenFailsAndSaysWhere) {
    QDir folder(dir.path());
    ASSERT_TRUE(folder.mkdir(QStringLiteral("Report.pdf")));
    // The base name and every name from 1 to 999 are folders, so no name is left to try.
    for (int n = 1; n <= 999; ++n)
        ASSERT_TRUE(folder.mkdir(QStringLiteral("Report%1.pdf").arg(n)));
    TMyPDFBox box;
    EXPECT_FALSE(WriteWord(box, Path(QStringLiteral("Report.pdf"))));
    // The error must give both the name and the folder, so the user can find the blockage.
    EXPECT_TRUE(box.LastError().contains(QStringLiteral("Report.pdf")) &&
                box.LastError().contains(dir.path()))
        << box.LastError().toStdString();
    EXPECT_FALSE(box.Active());
    // Hidden files are listed too, so that a leftover partial write would be caught.
    EXPECT_TRUE(folder.entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "nothing written under a name past the last one tried";
}

TEST_F(PdfBoxTest, SettingTheNameDeletesTheOldFile) {
    const QString file = Path(QStringLiteral("stale.pdf"));
    WriteAll(file, "stale");
    TMyPDFBox box;
    // Setting the name alone, with no document begun, already removes whatever is at that path.
    box.SetFileName(file);
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(PdfBoxTest, NothingReachesTheDiskUnlessTheDocumentIsWritten) {
    const QString file = Path(QStringLiteral("never.pdf"));
    {
        TMyPDFBox box;
        box.SetFileName(file);
        ASSERT_TRUE(box.BeginDoc());
        EXPECT_TRUE(box.Active());
        box.NewPage();
        // Drawing goes to memory until EndDoc, so the folder stays empty.
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "nothing on disk while drawing";
        box.Discard();
        EXPECT_FALSE(box.Active());
        // Discard also forgets the name, so a later EndDoc has nothing to write.
        EXPECT_TRUE(box.FileName().isEmpty());
        EXPECT_TRUE(box.EndDoc()) << "ending a discarded document does nothing";
    }
    {
        TMyPDFBox box;
        box.SetFileName(file);
        ASSERT_TRUE(box.BeginDoc());
    } // abandoned: destroyed while active
    // Destroying a box that is still active writes nothing.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // A write that fails on the last step leaves neither a file nor a fragment.
    SetWriteFaultHook([](TWriteStage stage, qint64) { return stage == wsRename; });
    TMyPDFBox box;
    EXPECT_FALSE(WriteWord(box, file));
    SetWriteFaultHook({});
    // A failed write leaves the box inactive and with a message.
    EXPECT_FALSE(box.LastError().isEmpty());
    EXPECT_FALSE(box.Active());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
