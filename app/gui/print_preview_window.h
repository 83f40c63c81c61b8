#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>

#include "app/gui/rvo_form.h"
#include "reports/print_preview.h"
#include "reports/word_writer.h"

class QAction;
class QComboBox;
class QLabel;
class QPrintDialog;
class QToolBar;
class TPaperPreview;
class TfmUploadReport;

// How the report being shown is written as a Word document: its page and the writer of its
// body. Given by the report run for as long as its preview is shown.
struct TWordExport {
    TWordPage Page;
    std::function<bool(TWordWriter& writer, QString* why)> Write;
};
class TScopedWordExport {
public:
    explicit TScopedWordExport(TWordExport exporter);
    ~TScopedWordExport();
    TScopedWordExport(const TScopedWordExport&) = delete;
    TScopedWordExport& operator=(const TScopedWordExport&) = delete;
};

// The report viewer: a preview document on paper with a toolbar to open and save preview
// files, zoom, turn pages, print, open the report's PDF and copy the report's text. It also
// serves as the program's standalone viewer of saved reports (viewer mode).
class TfmPrintPreview : public TrvoForm {
    Q_OBJECT
public:
    explicit TfmPrintPreview(TPrintPreview& preview, QWidget* parent = nullptr);
    ~TfmPrintPreview() override;

    // The standalone viewer: no report to hand on, only files to open.
    void SetViewerMode(bool viewer);
    bool ViewerMode() const { return fViewerMode; }
    // Browsing a report already shown: nothing to hand on either.
    void SetBrowseOnly(bool browse);

    // Loads a preview file; a file that cannot be read is reported and nothing changes.
    bool OpenReport(const QString& fileName);

    // The zoom list: 0-13 are 50% to 200%, 14 page width, 15 whole page.
    void SelectZoom(int index);
    int ZoomIndex() const;
    void ZoomIn();
    void ZoomOut();
    void NextPage();
    void PreviousPage();
    QString PageLabel() const;

    // The toolbar commands.
    void OpenReportDialog();
    bool SaveReport();
    void PrintReport();
    void CopyToClipboard();
    void ViewPdf();
    // "Publish report to Web server": the report's PDF to the report share, under the name
    // chosen in "Upload Report".
    void PublishReport();
    // "Publish it with MS Word": the report as a .docx opened with the desktop's program for
    // it, and the script that builds it in Word saved beside it. Ends the window on success.
    bool PublishWord();
    // "Email report": hands the report to whoever registered SetEmailHandler; the button shows
    // only while one is registered (a report just built, not a file opened in the viewer).
    void EmailReport();
    void SetEmailHandler(std::function<void(QWidget* window)> handler);

    TPaperPreview* Paper() const { return fPaper; }

    // The dialogs and the desktop, replaceable for tests.
    std::function<QString(const QString& caption, const QString& filter)> AskOpenFileName;
    // Returns the name; selectedFilter is the filter chosen among filters.
    std::function<QString(const QString& caption, const QString& name, const QStringList& filters,
                          int& selectedFilter)>
        AskSaveFileName;
    std::function<bool(QPrintDialog& dialog)> RunPrintDialog;
    std::function<bool(const QUrl& url)> OpenUrl;
    std::function<bool(TfmUploadReport& dialog)> RunUploadDialog;
    // Whether the desktop has a program for Word documents.
    std::function<bool()> HasWordHandler;
    // The Word export of the report shown; empty when there is none.
    TWordExport WordExport;
    // The folder Word documents are written to; a private new folder when empty.
    QString WordFolder;

    // The filters of "Save Report", in the order their numbers refer to.
    static QStringList SaveFilters();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    void UpdateVisibility();
    QAction* AddAction(const QString& name, const QString& text);

    TPrintPreview& fPreview;
    std::function<void()> fPreviousOnChange;
    bool fViewerMode = false;
    bool fBrowseOnly = false;
    TPaperPreview* fPaper = nullptr;
    QToolBar* fToolBar = nullptr;
    QComboBox* fZoom = nullptr;
    QLabel* fPageLabel = nullptr;
    QAction* fOpen = nullptr;
    QAction* fSave = nullptr;
    QAction* fZoomIn = nullptr;
    QAction* fZoomOut = nullptr;
    QAction* fActualSize = nullptr;
    QAction* fFitWindow = nullptr;
    QAction* fFitWidth = nullptr;
    QAction* fPrint = nullptr;
    QAction* fPrevious = nullptr;
    QAction* fNext = nullptr;
    QAction* fViewPdf = nullptr;
    QAction* fCopy = nullptr;
    QAction* fPublish = nullptr;
    QAction* fWord = nullptr;
    QAction* fEmail = nullptr;
    std::function<void(QWidget* window)> fEmailHandler;
    QAction* fClose = nullptr;
};

// The Word export in effect while a run's report is shown; empty otherwise.
TWordExport CurrentWordExport();
// Whether xdg-mime knows a program for .doc or .docx files.
bool DesktopHasWordHandler();

// Whether the program was started as the report viewer: under the name "kvviewer", or with
// "--viewer"; the file to show, if one was named.
struct TViewerRequest {
    bool Viewer = false;
    QString File;
};
TViewerRequest ParseViewerRequest(const QString& programPath, const QStringList& args);
// Shows the viewer on its own preview until it is closed.
int RunViewer(const QString& file);
