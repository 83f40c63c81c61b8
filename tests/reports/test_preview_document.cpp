/*
 * Tests TPrintPreview, which records each page of a report so that the page can be drawn again,
 * saved as a compressed preview (.kvr) file, loaded back, written to PDF or SVG, and printed.
 * MakePages is the shared builder: it draws the same text and box on the recorded page and, when a
 * PDF is being made, on the PDF box's canvas. The tests cover the page store in memory or in a
 * temporary file, and round trips through preview files, including old and damaged ones. They also
 * cover the extension and folder rules for saving, print ranges and paper matching, the viewer's
 * zoom geometry, and the sweep of stale temporary files.
 */
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <sys/stat.h>

#include "foundation/compression.h"
#include "foundation/config.h"
#include "reports/print_preview.h"
#include "reports/temp_files.h"
#include "tests/reports/poppler.h"
#include "tests/support/test_support.h"

namespace {

// Pages that say "Page N" 20 mm from the left and 30 mm from the top of the sheet, on the
// recorded page and (as reports do) on the PDF when one is written.
void MakePages(TPrintPreview& preview, int count) {
    preview.BeginDoc();
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            preview.NewPage();
        // Either canvas can be null, for instance the PDF box's when no PDF is being made; a null
        // canvas is skipped.
        for (QPainter* p : {preview.Canvas(), preview.PDFBox().Canvas()}) {
            if (!p)
                continue;
            QFont font(QStringLiteral("Arial"));
            font.setPixelSize(400);
            p->setFont(font);
            p->drawText(QPointF(2000, 3000), QStringLiteral("Page %1").arg(n));
            p->drawRect(QRect(1000, 1000, 5000, 5000));
        }
    }
    preview.EndDoc();
}

// Simplified text of every page, so comparing two lists compares two documents page by page.
QStringList PageTexts(const QString& pdf) {
    QStringList texts;
    for (int n = 1; n <= poppler::Pages(pdf); ++n)
        texts << poppler::Text(pdf, n).simplified();
    return texts;
}

class PreviewDocumentTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }

    TScopedConfig config;
    QTemporaryDir dir;
    TPrintPreview preview;
};

using PageStoreTest = PreviewDocumentTest;
using PreviewFileTest = PreviewDocumentTest;
using PrintTest = PreviewDocumentTest;

TEST_F(PageStoreTest, PlayedPagesLandInPlaceAtAnyResolution) {
    MakePages(preview, 1);
    for (int dpi : {300, 600, 1200}) {
        const QString file = Path(QStringLiteral("play%1.pdf").arg(dpi));
        {
            // The block makes the painter and then the writer go out of scope, which finishes the
            // PDF file before poppler reads it.
            QPdfWriter writer(file);
            writer.setResolution(dpi);
            writer.setPageSize(QPageSize(QPageSize::A4));
            // With zero margins, the target rectangle covers the whole sheet, so positions can be
            // compared with the sheet's edges.
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            preview.DrawPage(painter, 1, QRectF(QPointF(0, 0), QSizeF(writer.width(),
                                                                       writer.height())));
        }
        const QRectF word = poppler::WordBox(file, 1, QStringLiteral("Page"));
        ASSERT_FALSE(word.isNull()) << dpi;
        // The recorded page is scaled to the target rectangle, so at any dpi the word lands 56.7
        // points in from the left. Its baseline is about 30 mm down, which is 85 points plus about
        // 2.
        EXPECT_NEAR(word.left(), 20 / 25.4 * 72, 0.5) << dpi << " dpi";
        EXPECT_NEAR(word.bottom(), 30 / 25.4 * 72 + 2, 3) << dpi << " dpi";
        // The font is 400 hundredths of a millimetre, which is 4 mm or about 11.3 points. A font
        // scaled again by the dpi would be far taller.
        EXPECT_LT(word.height(), 15) << "a 4 mm font, not several times that";
    }
}

TEST_F(PageStoreTest, PagesInATemporaryFile) {
    TMetaFileList& store = preview.PageStore();
    // The switch is made before any page exists, so all three pages go to the file.
    ASSERT_TRUE(store.SetUseTempFile(true));
    MakePages(preview, 3);
    const QString temp = store.TempFile();
    ASSERT_TRUE(QFileInfo(temp).isFile());
    EXPECT_TRUE(temp.startsWith(ConfigFiles().TempDir())) << temp.toStdString();
    // PageData counts from 0, so index 1 is the second page, while Pages counts from 1. For three
    // pages, Pages(0) and Pages(4) are therefore null.
    const QByteArray second = store.PageData(1);
    EXPECT_FALSE(second.isEmpty());
    EXPECT_FALSE(preview.Pages(2).isNull());
    EXPECT_TRUE(preview.Pages(0).isNull());
    EXPECT_TRUE(preview.Pages(4).isNull());

    // Going back to memory reads the pages in before the file is deleted, so their data is
    // unchanged.
    ASSERT_TRUE(store.SetUseTempFile(false));
    EXPECT_FALSE(QFileInfo::exists(temp)) << "the file goes with the switch to memory";
    EXPECT_EQ(store.PageData(1), second);
    EXPECT_EQ(store.Count(), 3);

    // Switching to a file again writes a new temporary file holding the same page data.
    ASSERT_TRUE(store.SetUseTempFile(true));
    const QString again = store.TempFile();
    EXPECT_TRUE(QFileInfo(again).isFile());
    EXPECT_EQ(store.PageData(1), second);
    store.Clear();
    EXPECT_FALSE(QFileInfo::exists(again)) << "clearing deletes the file";
    EXPECT_EQ(store.Count(), 0);
}

TEST_F(PreviewFileTest, SavedAndLoadedPagesGiveTheSamePdf) {
    preview.SetPaperType(pLetter);
    preview.SetOrientation(1);
    // With CreatePDF set and a name given, MakePages also draws on the PDF box, and the PDF is
    // written at EndDoc.
    preview.CreatePDF = true;
    preview.PDFBox().SetFileName(Path(QStringLiteral("original.pdf")));
    MakePages(preview, 3);
    const QString original = preview.PDFFile();
    ASSERT_EQ(poppler::Pages(original), 3);

    QString written;
    // The third argument receives the path actually written, which gains the .kvr extension here.
    ASSERT_TRUE(preview.SaveToKVR(Path(QStringLiteral("report")), nullptr, &written));
    EXPECT_EQ(written, Path(QStringLiteral("report.kvr")));
    EXPECT_TRUE(LooksLikeZlib(ReadAll(written))) << "the preview file is compressed";

    TPrintPreview viewer;
    viewer.LoadFromFile(written);
    EXPECT_EQ(viewer.TotalPages(), 3);
    EXPECT_EQ(viewer.CurrentPage(), 1);
    EXPECT_EQ(viewer.PaperType(), pLetter);
    EXPECT_EQ(viewer.Orientation(), 1);
    const QString replayed = Path(QStringLiteral("replayed.pdf"));
    ASSERT_TRUE(viewer.WritePDF(replayed));
    EXPECT_EQ(PageTexts(replayed), PageTexts(original));
    EXPECT_EQ(PageTexts(replayed)[2], QStringLiteral("Page 3"));
    // Letter is 612 × 792 points, so landscape gives 792 x 612. The paper and orientation
    // therefore survive the save.
    EXPECT_EQ(poppler::PageSize(replayed), QStringLiteral("792 x 612"));
    const QRectF a = poppler::WordBox(replayed, 2, "Page"), b = poppler::WordBox(original, 2, "Page");
    // Replaying must place text where the original did, to within a hundredth of a point.
    EXPECT_NEAR(a.left(), b.left(), 0.01);
    EXPECT_NEAR(a.top(), b.top(), 0.01);
}

TEST_F(PreviewFileTest, CustomPaperComesBackExactly) {
    preview.SetUnits(mmLoMetric);
    preview.SetPaperType(pCustom);
    // The width and height are kept in the chosen units (tenths of a millimetre for mmLoMetric)
    // and must load back unchanged, with no rounding through another unit.
    preview.SetPaperWidth(1234);
    preview.SetPaperHeight(987);
    MakePages(preview, 1);
    ASSERT_TRUE(preview.SaveToKVR(Path(QStringLiteral("custom.kvr"))));
    TPrintPreview viewer;
    viewer.LoadFromFile(Path(QStringLiteral("custom.kvr")));
    EXPECT_EQ(viewer.PaperType(), pCustom);
    EXPECT_EQ(viewer.Units(), mmLoMetric);
    EXPECT_EQ(viewer.PaperWidth(), 1234);
    EXPECT_EQ(viewer.PaperHeight(), 987);
}

TEST_F(PreviewFileTest, OlderFilesHaveNoPaperFields) {
    MakePages(preview, 1);
    // An old header is twelve bytes: the old magic, a page count of 1 and the first page's offset
    // 0. It has no paper or orientation words, and the page data follows.
    QByteArray plain(12, '\0');
    qToLittleEndian<quint32>(TMetaFileList::kOldMagic, plain.data());
    qToLittleEndian<quint32>(1, plain.data() + 4);
    qToLittleEndian<quint32>(0, plain.data() + 8);
    plain += preview.PageStore().PageData(0);
    WriteAll(Path(QStringLiteral("old.kvr")), *zCompressBytes(plain));

    TPrintPreview viewer;
    // The paper is set before loading to show that an old file leaves it alone.
    viewer.SetPaperType(pLegal);
    viewer.LoadFromFile(Path(QStringLiteral("old.kvr")));
    EXPECT_EQ(viewer.TotalPages(), 1);
    EXPECT_EQ(viewer.PaperType(), pLegal) << "the paper stays as it was";
    EXPECT_EQ(viewer.PageStore().PageData(0), preview.PageStore().PageData(0));
}

TEST_F(PreviewFileTest, TheExtensionIsAddedOnlyWhenMissing) {
    MakePages(preview, 1);
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"plain", "plain.kvr"}, {"Upper.KVR", "Upper.KVR"}, {"a.kvr.bak", "a.kvr.bak.kvr"}};
    for (const auto& c : cases) {
        QString written;
        ASSERT_TRUE(preview.SaveToKVR(Path(QString::fromLatin1(c.given)), nullptr, &written));
        EXPECT_EQ(written, Path(QString::fromLatin1(c.written)));
        EXPECT_TRUE(QFileInfo(written).isFile());
    }
}

TEST_F(PreviewFileTest, SavingThePdfNeedsAFileNameAndNamesAPdfNeverWritten) {
    preview.CreatePDF = true;
    preview.PDFBox().SetFileName(Path("report.pdf"));
    MakePages(preview, 1);
    ASSERT_EQ(preview.PDFFile(), Path("report.pdf"));
    // Each of these names refers to a folder. Saving must refuse it, saying so, rather than add
    // ".pdf" to the folder's name.
    for (const QString& name : {Path("."), Path(".."), Path("sub/"), dir.path()}) {
        QString error;
        EXPECT_FALSE(preview.SaveToPDF(name, &error)) << name.toStdString();
        EXPECT_TRUE(error.contains("folder")) << error.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("..pdf")));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + ".pdf"));
    // A name without an extension gets ".pdf", and the copy has the report's pages.
    ASSERT_TRUE(preview.SaveToPDF(Path("copy")));
    EXPECT_EQ(PageTexts(Path("copy.pdf")), QStringList{"Page 1"});

    // The report's own PDF could not be written when the document ended: saving names it.
    TPrintPreview failed;
    failed.CreatePDF = true;
    // The folder "gone" does not exist, so the PDF cannot be written at EndDoc, although the pages
    // are still recorded.
    failed.PDFBox().SetFileName(Path("gone/report.pdf"));
    MakePages(failed, 1);
    ASSERT_EQ(failed.TotalPages(), 1);
    QString error;
    EXPECT_FALSE(failed.SaveToPDF(Path("out"), &error));
    EXPECT_TRUE(error.contains(Path("gone/report.pdf"))) << error.toStdString();
    // Saving does not fall back to redrawing the pages into the new name.
    EXPECT_FALSE(QFileInfo::exists(Path("out.pdf")));
}

// Damage done to a good preview file, before (plain) or after (packed) compression.
struct TDamage {
    const char* name;
    std::function<void(QByteArray& plain)> plain;
    std::function<void(QByteArray& packed)> packed;
};

void SetWord(QByteArray& data, int index, quint32 value) {
    qToLittleEndian<quint32>(value, data.data() + 4 * index);
}

TEST_F(PreviewFileTest, DamagedFilesRaiseAnErrorNamingTheFile) {
    // A4: magic, paper, orientation, count (2), two offsets, then the pages.
    MakePages(preview, 2);
    QByteArray good;
    // SaveToBytes gives the uncompressed bytes. The damage lambdas change either these or the
    // compressed form written to disk.
    ASSERT_TRUE(preview.PageStore().SaveToBytes(good));
    // The size of page one is used to aim at a byte 20 bytes into the second page. The header is
    // six words, or 24 bytes.
    const int pageOne = int(preview.PageStore().PageData(0).size());
    const TDamage damages[] = {
        {"empty file", {}, [](QByteArray& p) { p.clear(); }},
        {"not compressed, not a preview", {}, [](QByteArray& p) { p = "hello, world"; }},
        {"cut compressed stream", {}, [](QByteArray& p) { p.truncate(p.size() / 2); }},
        {"wrong signature", [](QByteArray& p) { SetWord(p, 0, 0x12345678); }, {}},
        {"unknown paper", [](QByteArray& p) { SetWord(p, 1, 200); }, {}},
        {"unknown orientation", [](QByteArray& p) { SetWord(p, 2, 7); }, {}},
        {"page count past the data", [](QByteArray& p) { SetWord(p, 3, 0xFFFFFFFFu); }, {}},
        {"offset past the data", [](QByteArray& p) { SetWord(p, 5, 0x7FFFFFF0u); }, {}},
        {"offsets out of order",
         [](QByteArray& p) {
             // The first offset, 50, lies after the second, 10.
             SetWord(p, 4, 50);
             SetWord(p, 5, 10);
         },
         {}},
        {"damaged page",
         [pageOne](QByteArray& p) { p[4 * 6 + pageOne + 20] = char(p[4 * 6 + pageOne + 20] ^ 0x5A); },
         {}},
        {"file ends in the header", [](QByteArray& p) { p.truncate(10); }, {}},
        {"impossible custom paper",
         [](QByteArray& p) {
             // Custom-paper fields are three words: units, width and height. A width of 0 is
             // impossible.
             QByteArray fields(12, '\0');
             SetWord(fields, 0, mmHiMetric);
             SetWord(fields, 1, 0);
             SetWord(fields, 2, 1000);
             SetWord(p, 1, pCustom);
             // The fields go after magic, paper and orientation, which is where a custom-paper
             // file carries them.
             p.insert(12, fields);
         },
         {}},
    };
    TPrintPreview viewer;
    // The viewer already shows three pages, so each failed load must leave those pages in place.
    MakePages(viewer, 3);
    for (const TDamage& d : damages) {
        QByteArray plain = good;
        if (d.plain)
            d.plain(plain);
        // Damage to the plain bytes is applied before compression; damage to the packed bytes is
        // applied after it.
        QByteArray packed = *zCompressBytes(plain);
        if (d.packed)
            d.packed(packed);
        // The quotes and spaces in the name check that the message repeats the path exactly.
        const QString file = Path(QStringLiteral("damaged \"%1\".kvr").arg(d.name));
        WriteAll(file, packed);
        try {
            viewer.LoadFromFile(file);
            ADD_FAILURE() << d.name << ": loaded";
        } catch (const EInvalidPreviewFile& e) {
            EXPECT_EQ(e.FileName(), file) << d.name;
            EXPECT_EQ(e.Message(), file + "\n\nFile does not contain valid preview data.")
                << d.name;
        }
        EXPECT_EQ(viewer.TotalPages(), 3) << d.name << ": the pages shown stay";
    }
    // A file that does not exist raises the same exception as a damaged one.
    EXPECT_THROW(viewer.LoadFromFile(Path(QStringLiteral("missing.kvr"))), EInvalidPreviewFile);
}

TEST_F(PreviewFileTest, PageImagesAsSvg) {
    MakePages(preview, 2);
    ASSERT_TRUE(preview.SaveToSVG(Path(QStringLiteral("pages"))));
    for (int n = 1; n <= 2; ++n) {
        // Each page is written to its own file, named after the given name with a space and the
        // page number.
        const QByteArray svg = ReadAll(Path(QStringLiteral("pages %1.svg").arg(n)));
        EXPECT_TRUE(svg.contains("<svg")) << n;
        EXPECT_TRUE(svg.contains(QStringLiteral("Page %1").arg(n).toUtf8())) << n;
    }
}

struct TPrintCase {
    int start;
    int stop;
    TPrintPages pages;
    QStringList printed;
};

TEST_F(PrintTest, RangesAndOddOrEvenPages) {
    preview.SetOrientation(1);
    MakePages(preview, 5);
    // The range is clamped to the pages that exist, so -3 to 99 covers all five pages. The
    // reversed range 4 to 2 prints nothing, returns false and creates no file.
    const TPrintCase cases[] = {
        {1, 5, ppEven, {"Page 2", "Page 4"}},
        {1, 5, ppOdd, {"Page 1", "Page 3", "Page 5"}},
        {2, 4, ppAll, {"Page 2", "Page 3", "Page 4"}},
        {-3, 99, ppEven, {"Page 2", "Page 4"}},
        {4, 0, ppAll, {"Page 1"}},
        {4, 2, ppAll, {}},
    };
    int run = 0;
    for (const TPrintCase& c : cases) {
        const QString file = Path(QStringLiteral("printed%1.pdf").arg(++run));
        // At high resolution the word must still land 20 mm from the left, so the printer's dpi
        // cannot shift the layout.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        const bool printed = preview.PrintPages(c.start, c.stop, c.pages, printer);
        EXPECT_EQ(printed, !c.printed.isEmpty()) << run;
        if (c.printed.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(file)) << run;
            continue;
        }
        EXPECT_EQ(PageTexts(file), c.printed) << run;
        EXPECT_EQ(poppler::PageSize(file), QStringLiteral("842 x 595")) << run;
        EXPECT_NEAR(poppler::WordBox(file, 1, "Page").left(), 20 / 25.4 * 72, 0.5) << run;
        // After each print the preview returns to state 0, so the next case starts from the same
        // state.
        EXPECT_EQ(preview.State(), 0);
    }
}

TEST_F(PrintTest, ThePrintersPaperIsFoundInTheList) {
    const struct {
        QSizeF mm;
        QPageLayout::Orientation orientation;
        TPaperType type;
    } cases[] = {
        {{210, 297}, QPageLayout::Portrait, pA4},
        {{210, 297}, QPageLayout::Landscape, pA4},
        {{250, 354}, QPageLayout::Portrait, pB4},
        {{250, 353}, QPageLayout::Portrait, pEnvB4},
        {{100, 100}, QPageLayout::Portrait, pCustom},
    };
    for (const auto& c : cases) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(c.mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        printer.setPageOrientation(c.orientation);
        EXPECT_EQ(TPrintPreview::GetPaperType(printer), c.type) << c.mm.width() << "x" << c.mm.height();
    }
}

TEST_F(PrintTest, NothingIsPrintedWhileAReportIsBuilt) {
    MakePages(preview, 2);
    // BeginDoc starts a new build, and printing is refused until that build ends or is aborted.
    preview.BeginDoc();
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Path(QStringLiteral("busy.pdf")));
    EXPECT_FALSE(preview.Print(ppAll, printer));
    preview.Abort();
    EXPECT_TRUE(preview.Aborted());
    // Aborting drops the pages, including those made before.
    EXPECT_EQ(preview.TotalPages(), 0);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("busy.pdf"))));
}

TEST(ZoomTest, PaperPlacementFollowsTheZoomState) {
    // A4 portrait in a 400 x 600 view at 96 dpi.
    const QSizeF a4(210, 297);
    const struct {
        TZoomState state;
        int zoom;
        int width, height, left, top, hRange, vRange;
    } cases[] = {
        {zsZoomToFit, 100, 388, 549, 6, 25, 0, 0},
        {zsZoomToWidth, 100, 388, 549, 6, 25, 0, 0},
        {zsZoomToHeight, 100, 416, 588, 6, 6, 28, 0},
        {zsZoomOther, 100, 794, 1123, 6, 6, 406, 535},
        {zsZoomOther, 20, 159, 225, 120, 187, 0, 0},
    };
    for (const auto& c : cases) {
        const TZoomGeometry g = ComputeZoomGeometry(QSize(400, 600), a4, 96, c.zoom, c.state);
        EXPECT_EQ((std::vector<int>{g.ViewWidth, g.ViewHeight, g.ViewLeft, g.ViewTop, g.HRange,
                                    g.VRange}),
                  (std::vector<int>{c.width, c.height, c.left, c.top, c.hRange, c.vRange}))
            << "state " << c.state << " zoom " << c.zoom;
        // The hand cursor appears only when the page can be scrolled in some direction.
        EXPECT_EQ(g.HandCursor(), c.hRange != 0 || c.vRange != 0);
    }
    // A wide window fits the height.
    const TZoomGeometry wide = ComputeZoomGeometry(QSize(1000, 400), a4, 96, 100, zsZoomToFit);
    // The window is wider than the paper's shape, so height decides: 400 − 12 = 388, and the page
    // is centred across.
    EXPECT_EQ(wide.ViewHeight, 388);
    EXPECT_EQ(wide.ViewTop, 6);
    EXPECT_EQ(wide.ViewLeft, (1000 - wide.ViewWidth) / 2);
}

TEST(TempFilesTest, SweepLeavesNewAndHeldFilesAlone) {
    QTemporaryDir dir;
    const QDateTime started = ProcessStartTime();
    ASSERT_LE(started, QDateTime::currentDateTime());
    const QDateTime old = started.addSecs(-3600);
    const auto make = [&dir](const QString& name, const QDateTime& time) {
        const QString path = dir.filePath(name);
        WriteAll(path, "x");
        QFile f(path);
        // QFileDevice::setFileTime needs an open file, and the time is set after writing so that
        // the write does not overwrite it.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(time, QFileDevice::FileModificationTime);
        return path;
    };
    make("kvtmp1.pdf", old);
    make("report.kvr", old);
    make("page.tmp", old);
    make("invite.vcs", old);
    make("keep.pdf", old);                                  // not a pattern of ours
    make("fresh.tmp", QDateTime::currentDateTime().addSecs(5)); // made after this process began
    TTempFileHold held(make("inuse.tmp", old));              // another copy still uses it
    // Only old files that match the program's temporary-name patterns are removed. fresh.tmp is
    // newer than the start time, inuse.tmp is held, and keep.pdf matches no pattern.
    const QStringList removed = DeleteStaleTempFiles(dir.path(), started);
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()),
              (QSet<QString>{"kvtmp1.pdf", "report.kvr", "page.tmp", "invite.vcs"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"fresh.tmp", "inuse.tmp", "keep.pdf"}));
    held.Release();
    // Once released, the held file is old enough to be swept, and it is the only one left to
    // remove.
    EXPECT_EQ(DeleteStaleTempFiles(dir.path(), started), QStringList{"inuse.tmp"});
}

TEST_F(PreviewDocumentTest, TheReportsPdfIsHeldWhileInUse) {
    const QString pdf = ConfigFiles().TempPDFFile(QStringLiteral("kvtmp"));
    const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
    // The temporary folder is the process's: report runs of earlier tests leave their folders.
    DeleteStaleTempFiles(ConfigFiles().TempDir(), later);
    {
        TPrintPreview shown;
        shown.CreatePDF = true;
        shown.PDFBox().SetFileName(pdf);
        MakePages(shown, 1);
        ASSERT_EQ(shown.PDFFile(), pdf);
        // Another copy starting an hour later finds the file older than itself.
        EXPECT_TRUE(DeleteStaleTempFiles(ConfigFiles().TempDir(), later).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(pdf));
    }
    // Destroying the preview releases the file, and the next sweep removes it under the name
    // TempPDFFile gave.
    EXPECT_EQ(DeleteStaleTempFiles(ConfigFiles().TempDir(), later), QStringList{"kvtmp.pdf"});
}

} // namespace
