#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>

#include "app/gui/rvo_form.h"
#include "reports/print_preview.h"

class QAction;
class QComboBox;
class QLabel;
class QPrintDialog;
class QToolBar;
class TPaperPreview;
class TfmUploadReport;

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
    QAction* fEmail = nullptr;
    std::function<void(QWidget* window)> fEmailHandler;
    QAction* fClose = nullptr;
};

// Whether the program was started as the report viewer: under the name "kvviewer", or with
// "--viewer"; the file to show, if one was named.
struct TViewerRequest {
    bool Viewer = false;
    QString File;
};
TViewerRequest ParseViewerRequest(const QString& programPath, const QStringList& args);
// Shows the viewer on its own preview until it is closed.
int RunViewer(const QString& file);
