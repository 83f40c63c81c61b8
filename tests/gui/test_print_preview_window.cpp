/*
 * Drives the print preview window through its toolbar actions, keys and replaceable hooks, and
 * checks zoom steps, paging, scrolling, printing, copying, saving, opening and the tbWord export
 * against a five-page preview made in SetUp. Each window is a TfmPrintPreview built over a
 * TPrintPreview it shares with the test, so changes to that preview (new pages, Clear, Transcript)
 * show up in an open window. Dialogs and desktop calls are std::function members (RunPrintDialog,
 * AskSaveFileName, AskOpenFileName, OpenUrl, HasWordHandler) that tests set to give answers and
 * record calls. Output goes to a QTemporaryDir and is read back with the poppler helpers, and
 * TScriptedInteraction records any message shown.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/gui/paper_preview.h"
#include "app/gui/print_preview_window.h"
#include "foundation/tagged_file.h"
#include "tests/reports/poppler.h"
#include "tests/support/test_support.h"

namespace {

// Pages that say "Page N".
void MakePages(TPrintPreview& preview, int count, int orientation = 0) {
    // The orientation is set before BeginDoc so that every page of the new document takes it; the
    // zoom cases rely on this to compare orientation 0 and 1.
    preview.SetOrientation(orientation);
    preview.BeginDoc();
    // Counting from 1 makes the drawn text match the page number. NewPage is called only between
    // pages, so exactly count pages are made.
    for (int n = 1; n <= count; ++n) {
        if (n > 1)
            preview.NewPage();
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(400);
        preview.Canvas()->setFont(font);
        // Each page holds only this one string, so the poppler checks later read back exactly
        // "Page N" once the text is simplified.
        preview.Canvas()->drawText(QPointF(2000, 3000), QStringLiteral("Page %1").arg(n));
    }
    preview.EndDoc();
}

// Fixture with one five-page preview, a temporary output folder, scripted message boxes and a
// scoped config that the zoom test reads back through TGlobalIO.
class PrintPreviewWindowTest : public ::testing::Test {
protected:
    // Every test starts with five pages, so labels read "of 5" and the print dialog's range is 1
    // to 5.
    void SetUp() override { MakePages(preview, 5); }

    // The window is sized and shown before it is returned, because scroll bar maxima and the paper
    // rectangle are only laid out once it is visible. The EXPECT marks a failure if the window is
    // never exposed but still returns it.
    std::unique_ptr<TfmPrintPreview> Window() {
        auto w = std::make_unique<TfmPrintPreview>(preview);
        w->resize(800, 600);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    // Finds a toolbar action by its object name and returns nullptr when no child has that name.
    QAction* Action(TfmPrintPreview& w, const char* name) {
        return w.findChild<QAction*>(QString::fromLatin1(name));
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    // Shared by every window the fixture builds. A window made over it sees later changes such as
    // Clear or a new Transcript without any call on the window.
    TPrintPreview preview;
};

TEST_F(PrintPreviewWindowTest, ZoomListAndZoomButtons) {
    // index of the zoom list: 0-13 are 50%..200%, 14 page width, 15 whole page.
    const struct {
        int orientation;
        int from;
        bool in;
        // Each case selects zoom index from, steps in or out once and expects index to. From page
        // width (14) or whole page (15) the step lands on a listed percent that depends on the
        // fit: whole page out gives 0 for orientation 0 but 3 for orientation 1. At the ends the
        // index stays put, as 13 in and 0 out show.
        int to;
    } cases[] = {
        {0, 15, false, 0}, {1, 15, false, 3}, {0, 15, true, 1},  {1, 15, true, 4},
        {0, 14, true, 5},  {0, 14, false, 3}, {0, 13, true, 13}, {0, 0, false, 0},
        {0, 5, true, 6},   {0, 5, false, 4},
    };
    for (const auto& c : cases) {
        // A fresh single page and a fresh window for each case. The window is destroyed at the end
        // of each pass.
        MakePages(preview, 1, c.orientation);
        auto w = Window();
        w->SelectZoom(c.from);
        c.in ? w->ZoomIn() : w->ZoomOut();
        EXPECT_EQ(w->ZoomIndex(), c.to)
            << "orientation " << c.orientation << " from " << c.from << (c.in ? " in" : " out");
    }
    auto w = Window();
    // Percent for list indexes 0 to 13; above 150 the steps widen to 20.
    const int percents[] = {50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 170, 190, 200};
    for (int i = 0; i < 14; ++i) {
        w->findChild<QComboBox*>("cbZoom")->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run
        // the window's handler as a user's pick would.
        emit w->findChild<QComboBox*>("cbZoom")->activated(i);
        EXPECT_EQ(preview.Zoom(), percents[i]);
        EXPECT_EQ(preview.ZoomState(), zsZoomOther);
    }
    // Fit width and actual size are checkable: triggering fit width checks it and leaves actual
    // size unchecked.
    Action(*w, "tbFitWidth")->trigger();
    EXPECT_EQ(preview.ZoomState(), zsZoomToWidth);
    EXPECT_TRUE(Action(*w, "tbFitWidth")->isChecked());
    EXPECT_FALSE(Action(*w, "tbActualSize")->isChecked());
    Action(*w, "tbFitWindow")->trigger();
    EXPECT_EQ(preview.ZoomState(), zsZoomToFit);
    // Actual size selects list index 5, the 100% entry.
    Action(*w, "tbActualSize")->trigger();
    EXPECT_EQ(w->ZoomIndex(), 5);
    EXPECT_TRUE(Action(*w, "tbActualSize")->isChecked());
    // At 100% the paper is its real size on the screen.
    EXPECT_EQ(w->Paper()->PaperRect().width(),
              qRound(210 / 25.4 * w->Paper()->logicalDpiX()));

    // Index 8 (130%) is stored under the ZoomIndex setting when the window is destroyed, and the
    // next window reads it back at start.
    w->SelectZoom(8);
    w.reset();
    EXPECT_EQ(TGlobalIO::GetIntSetting("ZoomIndex", -1), 8);
    EXPECT_EQ(Window()->ZoomIndex(), 8) << "the next window starts where the last one was left";
}

TEST_F(PrintPreviewWindowTest, PagesTurnWithKeysAndButtons) {
    auto w = Window();
    auto* label = w->findChild<QLabel*>("lblPage");
    TPaperPreview* paper = w->Paper();
    // The label pads its text with a space on each side.
    EXPECT_EQ(label->text(), QStringLiteral(" Page 1 of 5 "));
    EXPECT_FALSE(Action(*w, "tbPrevPage")->isEnabled());
    // Keys go to the paper widget. PageDown and PageUp move one page, and with Control they jump
    // to the last or first page.
    QTest::keyClick(paper, Qt::Key_PageDown);
    EXPECT_EQ(preview.CurrentPage(), 2);
    // Prev is enabled only once there is a page before the current one.
    EXPECT_TRUE(Action(*w, "tbPrevPage")->isEnabled());
    QTest::keyClick(paper, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(label->text(), QStringLiteral(" Page 5 of 5 "));
    EXPECT_FALSE(Action(*w, "tbNextPage")->isEnabled());
    // At the last page PageDown leaves the page where it is.
    QTest::keyClick(paper, Qt::Key_PageDown);
    EXPECT_EQ(preview.CurrentPage(), 5) << "no page past the last";
    QTest::keyClick(paper, Qt::Key_PageUp);
    EXPECT_EQ(preview.CurrentPage(), 4);
    QTest::keyClick(paper, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(preview.CurrentPage(), 1);
    Action(*w, "tbNextPage")->trigger();
    EXPECT_EQ(label->text(), QStringLiteral(" Page 2 of 5 "));

    // Clear on the shared preview alone switches the open window's label to " No Page " and
    // disables next.
    preview.Clear();
    EXPECT_EQ(label->text(), QStringLiteral(" No Page "));
    EXPECT_FALSE(Action(*w, "tbNextPage")->isEnabled());
}

TEST_F(PrintPreviewWindowTest, ScrollKeysAndZoomGeometry) {
    auto w = Window();
    TPaperPreview* paper = w->Paper();
    QScrollBar* h = paper->horizontalScrollBar();
    QScrollBar* v = paper->verticalScrollBar();
    // Index 15 is whole page: the paper fits inside the viewport, so both scroll ranges are zero.
    w->SelectZoom(15);
    EXPECT_EQ(h->maximum(), 0) << "the whole page needs no scrolling";
    EXPECT_EQ(v->maximum(), 0);
    EXPECT_TRUE(paper->viewport()->rect().contains(paper->PaperRect()));

    w->SelectZoom(13); // 200%
    ASSERT_GT(h->maximum(), 0);
    ASSERT_GT(v->maximum(), 0);
    // When the page can be scrolled the viewport shows an open-hand cursor for dragging.
    EXPECT_EQ(paper->viewport()->cursor().shape(), Qt::OpenHandCursor);
    // An arrow key scrolls 8 pixels and Control with an arrow scrolls one page step. End and Home
    // go to the horizontal ends, and with Control to the vertical ends, leaving the other bar
    // where it is (v stays 8 after End).
    QTest::keyClick(paper, Qt::Key_Right);
    EXPECT_EQ(h->value(), 8);
    QTest::keyClick(paper, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(h->value(), 8 + h->pageStep());
    QTest::keyClick(paper, Qt::Key_Down);
    EXPECT_EQ(v->value(), 8);
    QTest::keyClick(paper, Qt::Key_End);
    EXPECT_EQ(h->value(), h->maximum());
    EXPECT_EQ(v->value(), 8);
    QTest::keyClick(paper, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->value(), v->maximum());
    QTest::keyClick(paper, Qt::Key_Home);
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(paper->PaperRect().left(), 6) << "6 pixels of border round the paper";
    QTest::keyClick(paper, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v->value(), 0);

    w->SelectZoom(14); // page width: only up and down
    EXPECT_EQ(h->maximum(), 0);
    EXPECT_GT(v->maximum(), 0);
    // 12 is the 6-pixel border counted on both sides: at page width the paper fills the contents
    // width less the two borders.
    EXPECT_EQ(paper->PaperRect().width(), paper->contentsRect().width() - 12);
}

TEST_F(PrintPreviewWindowTest, PrintsARangeOfOddOrEvenPagesThroughThePrintDialog) {
    auto w = Window();
    EXPECT_EQ(Action(*w, "tbPrint")->isEnabled(), PrinterInstalled())
        << "printing is the one thing that needs a printer";
    // Each case checks a radio button in the dialog and may set a page range; from 0 sets no
    // range, so all five pages are candidates. Worked case: rbOdd over 2 to 5 prints pages 3 and
    // 5, so the odd filter applies to the page numbers inside the range.
    const struct {
        const char* choice;
        int from, to;
        QStringList printed;
    } cases[] = {
        {"rbEven", 0, 0, {"Page 2", "Page 4"}},
        {"rbOdd", 2, 5, {"Page 3", "Page 5"}},
        {"rbAllPages", 2, 3, {"Page 2", "Page 3"}},
    };
    int run = 0;
    for (const auto& c : cases) {
        // A new file for each run, so each PDF is read on its own and the cancel check can count
        // exactly three files.
        const QString file = Path(QStringLiteral("printed%1.pdf").arg(++run));
        // RunPrintDialog is called instead of showing the dialog. It checks the 1 to 5 limits,
        // routes output to a PDF file, applies range and radio button, and returns true as if OK
        // were pressed. It captures c and file by reference, which holds because PrintReport runs
        // within the same pass.
        w->RunPrintDialog = [&](QPrintDialog& dialog) {
            EXPECT_EQ(dialog.minPage(), 1);
            EXPECT_EQ(dialog.maxPage(), 5);
            QPrinter* printer = dialog.printer();
            // PDF output lets poppler read the printed pages back without a real printer.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(file);
            if (c.from > 0) {
                printer->setPrintRange(QPrinter::PageRange);
                printer->setFromTo(c.from, c.to);
            }
            auto* radio = dialog.findChild<QRadioButton*>(QString::fromLatin1(c.choice));
            EXPECT_NE(radio, nullptr) << c.choice;
            if (radio)
                radio->setChecked(true);
            return true;
        };
        w->PrintReport();
        QStringList texts;
        // Each page's text in order, so a missing, extra or reordered page changes the list.
        for (int n = 1; n <= poppler::Pages(file); ++n)
            texts << poppler::Text(file, n).simplified();
        EXPECT_EQ(texts, c.printed) << c.choice;
    }
    // Returning false is a cancel: PrintReport writes nothing, and the folder keeps the three
    // files from the cases.
    w->RunPrintDialog = [](QPrintDialog&) { return false; };
    w->PrintReport();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "cancelled: nothing printed";
}

TEST_F(PrintPreviewWindowTest, CopiesTheTranscriptWithAFreeSeparator) {
    // The transcript's column separator. On copy it becomes ';', or '|' when the text already
    // holds a ';', and a transcript without it is copied as it is.
    const QChar sep = QChar(0x0001);
    const struct {
        QString transcript, copied;
    } cases[] = {
        {"Ann" + QString(sep) + "Bob\tC\n", "Ann;Bob\tC\n"},
        {"A;B" + QString(sep) + "C\t", "A;B|C\t"},
        {"plain\t", "plain\t"},
    };
    auto w = Window();
    for (const auto& c : cases) {
        // Transcript is set on the shared preview between triggers, and each copy reads the value
        // current at that moment.
        preview.Transcript = c.transcript;
        Action(*w, "tbCopy")->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied);
    }
}

TEST_F(PrintPreviewWindowTest, SavesAsPdfPreviewFileOrPageImages) {
    // A title holding ':' and '/', which cannot stand in a file name.
    preview.PrintJobTitle = QStringLiteral("Roster: June/July");
    auto w = Window();
    QString suggested;
    int chosen = 0;
    QString target;
    // The save hook checks the caption and filter list, records the suggested name, and answers
    // through the captured chosen and target, so these are set before each SaveReport.
    w->AskSaveFileName = [&](const QString& caption, const QString& name, const QStringList& f,
                             int& filter) {
        EXPECT_EQ(caption, QStringLiteral("Save As"));
        EXPECT_EQ(f, TfmPrintPreview::SaveFilters());
        suggested = name;
        filter = chosen;
        return target;
    };
    // Filter 1 writes the preview file, and the .kvr extension is added to the bare name "saved".
    chosen = 1;
    target = Path("saved");
    ASSERT_TRUE(w->SaveReport());
    // Worked example: "Roster: June/July" becomes "Roster  June July", since ':' and '/' each turn
    // into a space, which leaves two spaces after "Roster".
    EXPECT_EQ(suggested, QStringLiteral("Roster  June July")) << "made safe for a file name";
    EXPECT_TRUE(QFileInfo(Path("saved.kvr")).isFile());

    // Filter 0 writes saved.pdf with all five pages, and page 3 reads back as its own text.
    chosen = 0;
    target = Path("saved");
    ASSERT_TRUE(w->SaveReport()) << "without the report's PDF the pages are drawn again";
    EXPECT_EQ(poppler::Pages(Path("saved.pdf")), 5);
    EXPECT_EQ(poppler::Text(Path("saved.pdf"), 3).simplified(), QStringLiteral("Page 3"));

    // Filter 2 writes one image for each page, numbered after the base name, so "pages.svg" yields
    // "pages 5.svg" for the last page.
    chosen = 2;
    target = Path("pages.svg");
    ASSERT_TRUE(w->SaveReport());
    EXPECT_TRUE(QFileInfo(Path("pages 5.svg")).isFile());

    // A missing folder makes SaveReport return false and show exactly one message that names the
    // path.
    chosen = 1;
    target = Path("no such folder/saved");
    EXPECT_FALSE(w->SaveReport());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.contains("no such folder")) << ui.shown[0].text.toStdString();
}

TEST_F(PrintPreviewWindowTest, OpensPreviewFilesAndRefusesDamagedOnes) {
    // The fixture's five pages are saved so that another window can load them.
    ASSERT_TRUE(preview.SaveToKVR(Path("five.kvr")));
    TPrintPreview other;
    // A window over an empty preview that is never shown; opening a file must fill other.
    TfmPrintPreview w(other);
    w.AskOpenFileName = [this](const QString& caption, const QString& filter) {
        EXPECT_EQ(caption, QStringLiteral("Open Report"));
        EXPECT_EQ(filter, QStringLiteral("Kestrova Print Document (*.kvr)"));
        return Path("five.kvr");
    };
    // tbOpen asks through AskOpenFileName with the caption and filter checked above, loads the
    // path it returns and puts the path in the title.
    Action(w, "tbOpen")->trigger();
    EXPECT_EQ(other.TotalPages(), 5);
    EXPECT_EQ(w.windowTitle(), "Kestrova Viewer - " + Path("five.kvr"));

    // A file of plain text is refused with one message (path, blank line, reason), and the five
    // pages already loaded stay.
    WriteAll(Path("bad.kvr"), "damaged");
    EXPECT_FALSE(w.OpenReport(Path("bad.kvr")));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, Path("bad.kvr") + "\n\nFile does not contain valid preview data.");
    EXPECT_EQ(other.TotalPages(), 5);
}

TEST_F(PrintPreviewWindowTest, ViewerModeOffersToOpenAndClosesWithoutPages) {
    TPrintPreview empty;
    {
        // The inner scope destroys this window before the second part reuses the empty preview.
        TfmPrintPreview w(empty);
        // In viewer mode with no pages the window asks for a file as it runs; an empty answer ends
        // exec with Rejected.
        w.SetViewerMode(true);
        int asked = 0;
        w.AskOpenFileName = [&asked](const QString&, const QString&) {
            ++asked;
            return QString();
        };
        // Fallback for a window that never closes: after 5 seconds it ends with 99, which fails
        // the Rejected check rather than blocking the test.
        QTimer::singleShot(5000, &w, [&w] { w.done(99); });
        EXPECT_EQ(w.exec(), QDialog::Rejected) << "nothing loaded: the viewer closes";
        EXPECT_EQ(asked, 1);
        // Copy and view-PDF stay hidden in viewer mode.
        EXPECT_FALSE(Action(w, "tbCopy")->isVisible());
        EXPECT_FALSE(Action(w, "tbViewPDF")->isVisible());
    }
    ASSERT_TRUE(preview.SaveToKVR(Path("five.kvr")));
    TfmPrintPreview w(empty);
    w.SetViewerMode(true);
    // This time the file is given, so the window loads the five pages and stays open.
    w.AskOpenFileName = [this](const QString&, const QString&) { return Path("five.kvr"); };
    w.show();
    // Gives queued events 50 ms to run before the window's state is checked.
    QTest::qWait(50);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(empty.TotalPages(), 5);
}

TEST_F(PrintPreviewWindowTest, ViewsTheReportsPdfThroughTheDesktop) {
    TPrintPreview withPdf;
    // With CreatePDF and a file name, making the pages also writes report.pdf, which makes
    // tbViewPDF visible.
    withPdf.CreatePDF = true;
    withPdf.PDFBox().SetFileName(Path("report.pdf"));
    MakePages(withPdf, 1);
    TfmPrintPreview w(withPdf);
    QUrl opened;
    // OpenUrl is set to a lambda that records the URL and reports success, so nothing is launched.
    w.OpenUrl = [&opened](const QUrl& url) {
        opened = url;
        return true;
    };
    w.show();
    EXPECT_TRUE(Action(w, "tbViewPDF")->isVisible());
    Action(w, "tbViewPDF")->trigger();
    EXPECT_EQ(opened, QUrl::fromLocalFile(Path("report.pdf")));

    // A fixture window wrote no PDF, so view-PDF is hidden while copy is still offered.
    auto plain = Window();
    EXPECT_FALSE(Action(*plain, "tbViewPDF")->isVisible()) << "no PDF was written";
    EXPECT_TRUE(Action(*plain, "tbCopy")->isVisible());
}

TEST_F(PrintPreviewWindowTest, PublishesWithWordWhenTheDesktopCanOpenIt) {
    TWordPage page;
    // A title with '/' and quotes; each of these becomes '_' in the written file names, giving
    // "June_July _Rota_".
    page.ReportTitle = QStringLiteral("June/July \"Rota\"");
    int writes = 0;
    // The writer lambda counts its calls, so the test can see that it runs once for the .docx and
    // once for the .vbs script.
    TScopedWordExport scoped({page, [&writes](TWordWriter& w, QString*) {
                                  ++writes;
                                  w.PageSetup();
                                  w.WriteText(QStringLiteral("Ann Smith"));
                                  w.Finish();
                                  return true;
                              }});
    struct TCase {
        bool handler;
        bool viewer;
        bool visible;
    };
    // The button is visible only with a handler and outside viewer mode; each case builds and
    // shows a new window.
    for (const TCase c : {TCase{true, false, true}, TCase{false, false, false},
                          TCase{true, true, false}}) {
        TfmPrintPreview w(preview);
        w.HasWordHandler = [&c] { return c.handler; };
        w.SetViewerMode(c.viewer);
        w.show();
        EXPECT_EQ(Action(w, "tbWord")->isVisible(), c.visible) << c.handler << c.viewer;
    }

    TfmPrintPreview w(preview);
    w.HasWordHandler = [] { return true; };
    // WordFolder sends both output files to the temporary folder.
    w.WordFolder = dir.path();
    QUrl opened;
    w.OpenUrl = [&opened](const QUrl& url) {
        opened = url;
        return true;
    };
    w.show();
    Action(w, "tbWord")->trigger();
    const QString base = Path("June_July _Rota_");
    EXPECT_EQ(opened, QUrl::fromLocalFile(base + ".docx"));
    // A .docx is a zip archive, and zip files begin with the bytes "PK".
    EXPECT_TRUE(ReadAll(base + ".docx").startsWith("PK"));
    // The script types each written text, ending the line with CR LF.
    EXPECT_TRUE(ReadAll(base + ".vbs").contains("objSelection.TypeText \"Ann Smith\"\r\n"));
    EXPECT_EQ(writes, 2) << "the document and its script";
    // A successful publish closes the window as accepted.
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // Without an export for the report there is no button.
    TfmPrintPreview none(preview);
    none.HasWordHandler = [] { return true; };
    none.WordExport = TWordExport();
    none.show();
    EXPECT_FALSE(Action(none, "tbWord")->isVisible());
}

TEST_F(PrintPreviewWindowTest, AWordDocumentThatCannotBeWrittenIsReported) {
    TWordPage page;
    page.ReportTitle = QStringLiteral("Rota");
    TfmPrintPreview w(preview);
    // The writer fails and sets why. PublishWord then returns false, shows "Unable to create Word
    // document: " followed by that reason, opens nothing and leaves no .docx.
    w.WordExport = {page, [](TWordWriter&, QString* why) {
                        *why = QStringLiteral("no document for this kind");
                        return false;
                    }};
    w.WordFolder = dir.path();
    bool opened = false;
    // The assignment inside return sets opened and also returns true.
    w.OpenUrl = [&opened](const QUrl&) { return opened = true; };
    EXPECT_FALSE(w.PublishWord());
    EXPECT_FALSE(opened);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, "Unable to create Word document: no document for this kind");
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.docx"}, QDir::Files).isEmpty());
}

TEST(ViewerRequest, NameOrSwitch) {
    // The program name alone selects viewer mode whatever its case, with no file; switches such as
    // /DEBUG are skipped and the following argument is the file, spaces and all. For another
    // program --viewer selects it, but not after /OPEN, and a bare file name is not viewer mode.
    const struct {
        QString program;
        QStringList args;
        bool viewer;
        QString file;
    } cases[] = {
        {"/usr/bin/kvviewer", {}, true, ""},
        {"/opt/k/KVViewer", {"/DEBUG", "/tmp/a b.kvr"}, true, "/tmp/a b.kvr"},
        {"kestrova", {"--viewer", "x.kvr"}, true, "x.kvr"},
        {"kestrova", {"--viewer"}, true, ""},
        {"kestrova", {"x.kvr"}, false, ""},
        {"kestrova", {"/OPEN", "--viewer"}, false, ""},
    };
    for (const auto& c : cases) {
        const TViewerRequest r = ParseViewerRequest(c.program, c.args);
        EXPECT_EQ(r.Viewer, c.viewer) << c.program.toStdString();
        EXPECT_EQ(r.File, c.file) << c.program.toStdString();
    }
}

} // namespace
