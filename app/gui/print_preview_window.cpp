/*
 * Hosts the print-preview window that shows a TPrintPreview and lets the user zoom, page through,
 * open, save, print, copy, publish, email or send the report to Word. The constructor builds a
 * toolbar of actions and a TPaperPreview, then chains its own Refresh onto the preview's OnChange
 * callback; the destructor puts the earlier callback back. Zoom choices live in one combo box
 * whose index encodes either a fixed percent or a fit mode, and SelectZoom is the single path that
 * applies and saves that index. File dialogs, printing, URL opening, uploading and the
 * Word-handler check go through replaceable function members, set here to the real dialogs. The
 * free functions parse the command line for viewer mode, run a standalone viewer, and hold the
 * Word exporter in effect for the process.
 */
#include "app/gui/print_preview_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QProcess>
#include <QPrinter>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/gui/branding.h"
#include "app/gui/paper_preview.h"
#include "app/gui/upload_report_dialog.h"
#include "document/web_share_controller.h"
#include "foundation/config.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "reports/docx_writer.h"
#include "reports/word_script.h"
#include <stdlib.h>

namespace {

// Combo entries 0 to 13 map one-to-one onto these percents, so kZoomPercents[index] is valid only
// while index is at most kLastPercent.
const int kZoomPercents[] = {50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 170, 190, 200};
constexpr int kLastPercent = 13;
// Index 5 is the 100% entry; it is the default zoom and the fallback for a bad stored setting.
constexpr int kActualSize = 5;
// The two fit modes sit after the 14 percent entries, in the order they are added to the combo
// box.
constexpr int kPageWidth = 14;
constexpr int kWholePage = 15;

QString KvrFilter() {
    return ProductName() + QStringLiteral(" Print Document (*.kvr)");
}

} // namespace

// The order matters: SaveReport's switch reads index 0 as PDF, 1 as the .kvr format and 2 as SVG.
QStringList TfmPrintPreview::SaveFilters() {
    return {QStringLiteral("Adobe portable document format (*.pdf)"), KvrFilter(),
            QStringLiteral("Page images, one SVG file per page (*.svg)")};
}

TfmPrintPreview::TfmPrintPreview(TPrintPreview& preview, QWidget* parent)
    : TrvoForm(QStringLiteral("fmPrintPreview"), parent), fPreview(preview) {
    setObjectName(QStringLiteral("fmPrintPreview"));
    setWindowTitle(ProductName() + QStringLiteral(" Viewer"));
    resize(900, 700);

    // Defaults for the replaceable steps; every other method calls these members instead of the
    // dialogs directly.
    AskOpenFileName = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };
    AskSaveFileName = [this](const QString& caption, const QString& name,
                             const QStringList& filters, int& selected) {
        // The first filter is preselected, and the user's choice comes back in chosen.
        QString chosen = filters.value(0);
        const QString file = QFileDialog::getSaveFileName(this, caption, name,
                                                          filters.join(QStringLiteral(";;")),
                                                          &chosen);
        // If the returned filter text is not in the list, selected becomes -1, which SaveReport's
        // switch treats as PDF.
        selected = int(filters.indexOf(chosen));
        return file;
    };
    RunPrintDialog = [](QPrintDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    RunUploadDialog = [](TfmUploadReport& dialog) { return dialog.exec() == QDialog::Accepted; };
    HasWordHandler = [] { return DesktopHasWordHandler(); };
    // A copy of the exporter in effect now; a TScopedWordExport set up after this window exists
    // does not reach it.
    WordExport = CurrentWordExport();

    fToolBar = new QToolBar(this);
    fToolBar->setObjectName(QStringLiteral("tbViewer"));
    fToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fToolBar->addWidget(new QLabel(QStringLiteral("   Zoom:"), fToolBar));
    fZoom = new QComboBox(fToolBar);
    fZoom->setObjectName(QStringLiteral("cbZoom"));
    fZoom->setToolTip(QStringLiteral("Change Zoom"));
    // 14 percent entries followed by "Page Width" and "Whole Page", 16 entries in all, matching
    // kPageWidth and kWholePage.
    for (int percent : kZoomPercents)
        fZoom->addItem(QStringLiteral("%1%").arg(percent));
    fZoom->addItem(QStringLiteral("Page Width"));
    fZoom->addItem(QStringLiteral("Whole Page"));
    fZoom->setFocusPolicy(Qt::NoFocus);
    fToolBar->addWidget(fZoom);

    fOpen = AddAction(QStringLiteral("tbOpen"), QStringLiteral("Open Kestrova Report"));
    fOpen->setText(QStringLiteral("Open"));
    fOpen->setToolTip(QStringLiteral("Open ") + ProductName() + QStringLiteral(" Report"));
    fSave = AddAction(QStringLiteral("tbSave"), QStringLiteral("Save Report"));
    fZoomIn = AddAction(QStringLiteral("tbZoomIn"), QStringLiteral("Zoom in"));
    fZoomOut = AddAction(QStringLiteral("tbZoomOut"), QStringLiteral("Zoom out"));
    fActualSize = AddAction(QStringLiteral("tbActualSize"), QStringLiteral("Actual Size"));
    fFitWindow = AddAction(QStringLiteral("tbFitWindow"), QStringLiteral("Fit in Window"));
    fFitWidth = AddAction(QStringLiteral("tbFitWidth"), QStringLiteral("Fit Page Width"));
    // These three are checkable so Refresh can tick the one that matches the current zoom index.
    for (QAction* a : {fActualSize, fFitWindow, fFitWidth})
        a->setCheckable(true);
    fPrint = AddAction(QStringLiteral("tbPrint"), QStringLiteral("Print"));
    fPrevious = AddAction(QStringLiteral("tbPrevPage"), QStringLiteral("Previous Page"));
    fPageLabel = new QLabel(fToolBar);
    fPageLabel->setObjectName(QStringLiteral("lblPage"));
    fToolBar->addWidget(fPageLabel);
    fNext = AddAction(QStringLiteral("tbNextPage"), QStringLiteral("Next Page"));
    fWord = AddAction(QStringLiteral("tbWord"), QStringLiteral("Publish it with MS Word"));
    fViewPdf = AddAction(QStringLiteral("tbViewPDF"), QStringLiteral("View in PDF viewer"));
    fCopy = AddAction(QStringLiteral("tbCopy"), QStringLiteral("Copy to clipboard"));
    fPublish =
        AddAction(QStringLiteral("tbUpload"), QStringLiteral("Publish report to Web server"));
    fEmail = AddAction(QStringLiteral("tbEmail"), QStringLiteral("Email report"));
    fClose = AddAction(QStringLiteral("tbClose"), QStringLiteral("Close Viewer"));

    fPaper = new TPaperPreview(fPreview, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fToolBar);
    layout->addWidget(fPaper, 1);

    connect(fZoom, &QComboBox::activated, this, &TfmPrintPreview::SelectZoom);
    connect(fOpen, &QAction::triggered, this, &TfmPrintPreview::OpenReportDialog);
    connect(fSave, &QAction::triggered, this, [this] { SaveReport(); });
    connect(fZoomIn, &QAction::triggered, this, &TfmPrintPreview::ZoomIn);
    connect(fZoomOut, &QAction::triggered, this, &TfmPrintPreview::ZoomOut);
    connect(fActualSize, &QAction::triggered, this, [this] { SelectZoom(kActualSize); });
    connect(fFitWindow, &QAction::triggered, this, [this] { SelectZoom(kWholePage); });
    connect(fFitWidth, &QAction::triggered, this, [this] { SelectZoom(kPageWidth); });
    connect(fPrint, &QAction::triggered, this, &TfmPrintPreview::PrintReport);
    connect(fPrevious, &QAction::triggered, this, &TfmPrintPreview::PreviousPage);
    connect(fNext, &QAction::triggered, this, &TfmPrintPreview::NextPage);
    connect(fViewPdf, &QAction::triggered, this, &TfmPrintPreview::ViewPdf);
    connect(fCopy, &QAction::triggered, this, &TfmPrintPreview::CopyToClipboard);
    connect(fPublish, &QAction::triggered, this, &TfmPrintPreview::PublishReport);
    connect(fWord, &QAction::triggered, this, [this] { PublishWord(); });
    connect(fEmail, &QAction::triggered, this, &TfmPrintPreview::EmailReport);
    connect(fClose, &QAction::triggered, this, &QDialog::reject);

    // The earlier handler is kept and still called first, so other listeners on this preview keep
    // working while the window is open.
    fPreviousOnChange = fPreview.OnChange;
    fPreview.OnChange = [this] {
        if (fPreviousOnChange)
            fPreviousOnChange();
        Refresh();
    };

    // A setting that cannot be read falls back to 100%, and so does one outside 0 to 15; for
    // example, a stored 20 gives index 5.
    int stored = kActualSize;
    try {
        stored = int(TGlobalIO::GetIntSetting(QStringLiteral("ZoomIndex"), kActualSize));
    } catch (const std::exception&) {
        stored = kActualSize;
    }
    SelectZoom(stored >= 0 && stored <= kWholePage ? stored : kActualSize);
    fPaper->setFocus();
    Refresh();
}

// Restores the callback saved in the constructor, so the preview no longer calls into this
// destroyed window.
TfmPrintPreview::~TfmPrintPreview() {
    fPreview.OnChange = fPreviousOnChange;
}

QAction* TfmPrintPreview::AddAction(const QString& name, const QString& text) {
    QAction* action = fToolBar->addAction(text);
    action->setObjectName(name);
    action->setToolTip(text);
    action->setStatusTip(text);
    return action;
}

void TfmPrintPreview::SetViewerMode(bool viewer) {
    fViewerMode = viewer;
    UpdateVisibility();
}

void TfmPrintPreview::SetBrowseOnly(bool browse) {
    fBrowseOnly = browse;
    UpdateVisibility();
}

// Copy, publish, Word and email are hidden in viewer mode and in browse-only mode; the PDF viewer
// button needs the report's PDF to exist on disk.
void TfmPrintPreview::UpdateVisibility() {
    fCopy->setVisible(!fViewerMode && !fBrowseOnly);
    fPublish->setVisible(!fViewerMode && !fBrowseOnly);
    // The Word button also needs an export routine and a handler check that answers yes, and
    // DesktopHasWordHandler may wait on an external command.
    fWord->setVisible(!fViewerMode && !fBrowseOnly && WordExport.Write && HasWordHandler &&
                      HasWordHandler());
    fEmail->setVisible(!fViewerMode && !fBrowseOnly && fEmailHandler != nullptr);
    fViewPdf->setVisible(!fViewerMode && !fPreview.PDFFile().isEmpty() &&
                         QFileInfo(fPreview.PDFFile()).isFile());
    // Without a printer everything else works; only printing itself is off.
    fPrint->setEnabled(PrinterInstalled() && fPreview.TotalPages() > 0);
}

void TfmPrintPreview::SetEmailHandler(std::function<void(QWidget* window)> handler) {
    fEmailHandler = std::move(handler);
    UpdateVisibility();
}

// Repeats the visibility conditions, so a call while the button is hidden does nothing.
void TfmPrintPreview::EmailReport() {
    if (fEmailHandler && !fViewerMode && !fBrowseOnly)
        fEmailHandler(this);
}

// Visibility is recomputed on each show because the PDF file and handler state may have changed
// since construction.
void TfmPrintPreview::showEvent(QShowEvent* event) {
    TrvoForm::showEvent(event);
    UpdateVisibility();
    Refresh();
    if (fViewerMode && fPreview.TotalPages() == 0) {
        // With no report loaded, the viewer asks for a file once the window is on screen; if the
        // user cancels or the load fails, the viewer closes.
        QTimer::singleShot(0, this, [this] {
            OpenReportDialog();
            if (fPreview.TotalPages() == 0)
                reject();
        });
    }
}

// Page 0 means no page is loaded, so Next needs current above 0; for example, page 3 of 3 disables
// Next and enables Previous.
void TfmPrintPreview::Refresh() {
    const int current = fPreview.CurrentPage(), total = fPreview.TotalPages();
    fPageLabel->setText(PageLabel());
    fPrevious->setEnabled(current > 1);
    fNext->setEnabled(current > 0 && current < total);
    fSave->setEnabled(total > 0);
    fPrint->setEnabled(PrinterInstalled() && total > 0);
    const int index = ZoomIndex();
    fActualSize->setChecked(index == kActualSize);
    fFitWindow->setChecked(index == kWholePage);
    fFitWidth->setChecked(index == kPageWidth);
    fPaper->Refresh();
}

// For example, page 2 of 7 reads " Page 2 of 7 ".
QString TfmPrintPreview::PageLabel() const {
    if (fPreview.CurrentPage() == 0)
        return QStringLiteral(" No Page ");
    return QStringLiteral(" Page %1 of %2 ").arg(fPreview.CurrentPage()).arg(fPreview.TotalPages());
}

int TfmPrintPreview::ZoomIndex() const {
    return fZoom->currentIndex();
}

// Clamps to 0 to 15, so a caller cannot index past the percent table. Indices up to 13 set a fixed
// percent, 14 fits the width and 15 fits the whole page. The index is saved every time so the next
// window opens at the same zoom.
void TfmPrintPreview::SelectZoom(int index) {
    index = std::clamp(index, 0, int(kWholePage));
    fZoom->setCurrentIndex(index);
    if (index <= kLastPercent) {
        fPreview.SetZoom(kZoomPercents[index]);
        fPreview.SetZoomState(zsZoomOther);
    } else {
        fPreview.SetZoomState(index == kPageWidth ? zsZoomToWidth : zsZoomToFit);
    }
    TGlobalIO::SaveIntSetting(QStringLiteral("ZoomIndex"), index);
    Refresh();
}

// From a fit mode, zooming in jumps to a fixed entry: Page Width goes to 100% (index 5), and Whole
// Page goes to 90% (index 4) when Orientation() is 1, otherwise to 60% (index 1). Percent steps
// stop at 200%.
void TfmPrintPreview::ZoomIn() {
    const int index = ZoomIndex();
    if (index == kPageWidth)
        SelectZoom(kActualSize);
    else if (index == kWholePage)
        SelectZoom(fPreview.Orientation() == 1 ? 4 : 1);
    else
        SelectZoom(std::min(index + 1, kLastPercent));
}

// Page Width steps down to 80% (index 3); Whole Page goes to index 3 or index 0 depending on
// Orientation(); percent steps stop at 50%.
void TfmPrintPreview::ZoomOut() {
    const int index = ZoomIndex();
    if (index == kPageWidth)
        SelectZoom(3);
    else if (index == kWholePage)
        SelectZoom(fPreview.Orientation() == 1 ? 3 : 0);
    else
        SelectZoom(std::max(index - 1, 0));
}

// Only the page number moves here; any display update comes through the OnChange hook, which calls
// Refresh.
void TfmPrintPreview::NextPage() {
    fPreview.SetCurrentPage(fPreview.CurrentPage() + 1);
}

void TfmPrintPreview::PreviousPage() {
    fPreview.SetCurrentPage(fPreview.CurrentPage() - 1);
}

// Only EInvalidPreviewFile is caught and shown; other exceptions from LoadFromFile pass to the
// caller. On success the title shows the file name and the buttons are recomputed.
bool TfmPrintPreview::OpenReport(const QString& fileName) {
    try {
        fPreview.LoadFromFile(fileName);
    } catch (const EInvalidPreviewFile& e) {
        ShowMessageBox(e.Message(), mtError);
        return false;
    }
    setWindowTitle(ProductName() + QStringLiteral(" Viewer - ") + fileName);
    UpdateVisibility();
    Refresh();
    return true;
}

// An empty name means the user cancelled, and the current report is left unchanged.
void TfmPrintPreview::OpenReportDialog() {
    const QString file = AskOpenFileName(QStringLiteral("Open Report"), KvrFilter());
    if (!file.isEmpty())
        OpenReport(file);
}

// Returns false when there are no pages, when the user cancels, or when writing fails; a failed
// write also shows the file name with the error text.
bool TfmPrintPreview::SaveReport() {
    if (fPreview.TotalPages() == 0)
        return false;
    const QStringList filters = SaveFilters();
    int filter = 0;
    // MakeDosName turns the print job title into the suggested file name.
    QString file = AskSaveFileName(QStringLiteral("Save As"), MakeDosName(fPreview.PrintJobTitle),
                                   filters, filter);
    if (file.isEmpty())
        return false;
    QString error;
    bool ok = false;
    switch (filter) {
    case 1:
        ok = fPreview.SaveToKVR(file, &error);
        break;
    case 2:
        // The suffix is removed case-insensitively before the call, so "week.SVG" is passed as
        // "week".
        if (file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
            file.chop(4);
        ok = fPreview.SaveToSVG(file, &error);
        break;
    default: {
        // The PDF written with the report when there is one; a loaded preview file has none
        // and is drawn into a new one.
        const QString target = PdfFileName(file, &error);
        // An empty name from PdfFileName ends the save with ok still false, and the message it
        // left in error is shown.
        if (target.isEmpty())
            break;
        file = target;
        const bool haveReportPdf =
            !fPreview.PDFFile().isEmpty() && QFileInfo(fPreview.PDFFile()).isFile();
        // When a PDF was written with the report, SaveToPDF is used; otherwise, as with a loaded
        // .kvr file, WritePDF draws the pages into a new PDF.
        ok = haveReportPdf ? fPreview.SaveToPDF(file, &error) : fPreview.WritePDF(file, &error);
        break;
    }
    }
    if (!ok)
        ShowMessageBox(file + QStringLiteral(": ") + error, mtError);
    return ok;
}

// Printing starts from all pages, 1 to total, and a custom Pages tab adds an All, Odd or Even
// choice on top of the dialog's range.
void TfmPrintPreview::PrintReport() {
    const int total = fPreview.TotalPages();
    if (total == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    fPreview.SetPrinterParameters(printer);
    printer.setCopyCount(1);
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, total);
    dialog.setFromTo(1, total);

    auto* pagesTab = new QWidget(&dialog);
    pagesTab->setObjectName(QStringLiteral("tabPages"));
    pagesTab->setWindowTitle(QStringLiteral("Pages"));
    auto* group = new QGroupBox(QStringLiteral("Pages"), pagesTab);
    auto* all = new QRadioButton(QStringLiteral("All pages"), group);
    all->setObjectName(QStringLiteral("rbAllPages"));
    auto* odd = new QRadioButton(QStringLiteral("Odd"), group);
    odd->setObjectName(QStringLiteral("rbOdd"));
    auto* even = new QRadioButton(QStringLiteral("Even"), group);
    even->setObjectName(QStringLiteral("rbEven"));
    all->setChecked(true);
    auto* groupLayout = new QVBoxLayout(group);
    for (QRadioButton* b : {all, odd, even})
        groupLayout->addWidget(b);
    auto* tabLayout = new QVBoxLayout(pagesTab);
    tabLayout->addWidget(group);
    tabLayout->addStretch();
    dialog.setOptionTabs({pagesTab});

    if (!RunPrintDialog(dialog))
        return;
    // The radio buttons are read only after the dialog is accepted; if neither Odd nor Even is
    // ticked, all pages print.
    const TPrintPages pages = odd->isChecked() ? ppOdd : even->isChecked() ? ppEven : ppAll;
    // Printing to a file goes through the same pages into the PDF the dialog names.
    if (printer.printRange() == QPrinter::PageRange)
        fPreview.PrintPages(printer.fromPage(), printer.toPage(), pages, printer);
    else
        fPreview.Print(pages, printer);
}

// The report's text transcript goes onto the clipboard in the form ChooseSeparator returns.
void TfmPrintPreview::CopyToClipboard() {
    QApplication::clipboard()->setText(ChooseSeparator(fPreview.Transcript));
}

void TfmPrintPreview::ViewPdf() {
    const QString file = fPreview.PDFFile();
    if (!file.isEmpty() && QFileInfo(file).isFile())
        OpenUrl(QUrl::fromLocalFile(file));
}

// Viewer mode is on when the program's base name is kvviewer in any letter case (so "KVViewer.exe"
// counts), or when the first argument is exactly "--viewer". Only viewer mode looks for a file.
// For example, {"--viewer", "/LOG", "week.kvr"} gives Viewer true and File "week.kvr".
TViewerRequest ParseViewerRequest(const QString& programPath, const QStringList& args) {
    TViewerRequest request;
    const bool asViewer =
        QFileInfo(programPath).completeBaseName().compare(QStringLiteral("kvviewer"),
                                                          Qt::CaseInsensitive) == 0;
    QStringList rest = args;
    if (!rest.isEmpty() && rest.first() == QStringLiteral("--viewer")) {
        rest.removeFirst();
        request.Viewer = true;
    }
    request.Viewer = request.Viewer || asViewer;
    // The program's own switches may stand beside the file.
    static const QStringList kSwitches = {QStringLiteral("/DEBUG"), QStringLiteral("/LOG"),
                                          QStringLiteral("/LOCK"), QStringLiteral("/READONLY"),
                                          QStringLiteral("/BETA")};
    if (request.Viewer) {
        for (const QString& arg : rest) {
            // The first argument that neither starts with '-' nor matches a listed switch in any
            // case is taken as the file; any later arguments are ignored.
            if (!arg.startsWith(u'-') && !kSwitches.contains(arg, Qt::CaseInsensitive)) {
                request.File = arg;
                break;
            }
        }
    }
    return request;
}

// A file that does not exist is not opened; the window then opens empty, and showEvent's open
// prompt takes over. The return value is 0 in every case.
int RunViewer(const QString& file) {
    TPrintPreview preview;
    TfmPrintPreview window(preview);
    window.SetViewerMode(true);
    if (!file.isEmpty() && QFileInfo::exists(file))
        window.OpenReport(file);
    window.exec();
    return 0;
}

// Before the upload dialog opens, the report's PDF must exist on disk; a missing name and a
// missing file each get their own message.
void TfmPrintPreview::PublishReport() {
    const QString pdf = fPreview.PDFFile();
    if (pdf.isEmpty() || !QFileInfo(pdf).isFile()) {
        ShowMessageBox(pdf.isEmpty() ? QStringLiteral("There is no PDF file of this report to publish.")
                                     : pdf + QStringLiteral(": the report's PDF file is missing."),
                       mtError);
        return;
    }
    TfmUploadReport dialog(pdf, this);
    if (!RunUploadDialog(dialog))
        return;
    // Refusals and failures are shown by the upload itself, each naming what is wrong.
    WebShare::UploadReport(pdf, dialog.ServerFileName());
}

namespace {

// A function-local static holds the one exporter for the whole process.
TWordExport& WordExportInEffect() {
    static TWordExport exporter;
    return exporter;
}

// A report title as a file name: no folder separators, no characters other systems refuse.
QString WordFileStub(const QString& title) {
    QString stub;
    for (QChar c : title)
        stub += (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? u'_' : c;
    stub = stub.trimmed();
    // Leading dots are removed after trimming, so ".. notes" ends up as "notes"; a title left
    // empty becomes "Report", and the stub is cut to at most 120 characters.
    while (stub.startsWith(u'.'))
        stub.remove(0, 1);
    return stub.isEmpty() ? QStringLiteral("Report") : stub.left(120);
}

}  // namespace

// While this object lives, CurrentWordExport returns this exporter; the destructor leaves an empty
// TWordExport with no Write.
TScopedWordExport::TScopedWordExport(TWordExport exporter) {
    WordExportInEffect() = std::move(exporter);
}

TScopedWordExport::~TScopedWordExport() {
    WordExportInEffect() = TWordExport();
}

TWordExport CurrentWordExport() {
    return WordExportInEffect();
}

// For each of the two Word MIME types, xdg-mime is asked for the default application, waiting up
// to 5 seconds each. The first clean exit with non-empty output counts as a handler. If xdg-mime
// cannot start or times out, that type counts as having no handler.
bool DesktopHasWordHandler() {
    for (const char* type : {"application/msword",
                             "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}) {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(type)});
        if (query.waitForFinished(5000) && query.exitStatus() == QProcess::NormalExit &&
            query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty())
            return true;
    }
    return false;
}

bool TfmPrintPreview::PublishWord() {
    if (!WordExport.Write)
        return false;
    QString folder = WordFolder;
    if (folder.isEmpty()) {
        // A new private folder for each document: no name another user could plant first.
        QByteArray pattern = QFile::encodeName(ConfigFiles().TempDir() + QStringLiteral("word-XXXXXX"));
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder with mode 0700,
        // writing the final name back into pattern.
        if (!::mkdtemp(pattern.data())) {
            ShowMessageBox(QStringLiteral("Unable to create Word document: no folder could be made in ") +
                               ConfigFiles().TempDir(),
                           mtError);
            return false;
        }
        folder = QFile::decodeName(pattern);
    }
    // The .docx and .vbs files share this base path, which is the folder plus the stub of the
    // report title.
    const QString base = QDir(folder).filePath(WordFileStub(WordExport.Page.ReportTitle));
    QString why;
    TDocxWriter docx(WordExport.Page);
    TkvVBScript script(WordExport.Page);
    // Steps run in order and stop at the first failure: write the document, save it, write the
    // script, save it. why holds the reason for whichever step failed.
    if (!WordExport.Write(docx, &why) || !docx.SaveToFile(base + QStringLiteral(".docx"), &why) ||
        !WordExport.Write(script, &why) ||
        !script.SaveToFile(base + QStringLiteral(".vbs"), &why)) {
        ShowMessageBox(QStringLiteral("Unable to create Word document: ") + why, mtError);
        return false;
    }
    // Opening goes through the desktop's default handler for .docx; if that fails, the files stay
    // in the folder and the window stays open.
    if (!OpenUrl(QUrl::fromLocalFile(base + QStringLiteral(".docx")))) {
        ShowMessageBox(QStringLiteral("Unable to open the Word document ") + base +
                           QStringLiteral(".docx"),
                       mtError);
        return false;
    }
    // After the document is opened successfully, the preview window closes as accepted.
    accept();
    return true;
}
