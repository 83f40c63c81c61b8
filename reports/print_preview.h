#pragma once

#include <QPicture>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "reports/page_store.h"
#include "reports/paper.h"
#include "reports/pdf_box.h"
#include "reports/temp_files.h"

class QPainter;
class QPrinter;

enum TZoomState { zsZoomOther, zsZoomToWidth, zsZoomToHeight, zsZoomToFit };
enum TPrintPages { ppAll, ppOdd, ppEven };

// Where the paper lands in a view of the given client size; all in screen pixels.
struct TZoomGeometry {
    int ViewWidth = 0;
    int ViewHeight = 0;
    int ViewLeft = 0; // paper's left edge in the scrolled content
    int ViewTop = 0;
    int HRange = 0; // scroll range; a scroll bar is shown only when its range is not 0
    int VRange = 0;
    bool HandCursor() const { return HRange != 0 || VRange != 0; }
};

// paperMm: the sheet in millimetres, orientation applied; screenDpi: pixels per inch of the
// view; zoom in percent (used in zsZoomOther).
TZoomGeometry ComputeZoomGeometry(QSize client, QSizeF paperMm, double screenDpi, int zoom,
                                  TZoomState state);

// Plays a recorded page so that the sheet (sheet, in the units it was recorded in) fills target
// (in the painter's current coordinates), whatever the resolutions of the recording and of the
// target device.
void PlayPage(QPainter& painter, const QPicture& page, QSizeF sheet, const QRectF& target);

// The name a PDF is saved under: ".pdf" is added when the name does not end in it (compared in
// upper case). Empty, with the reason, when the name ends in a folder (".", "..", a trailing "/")
// or names one, so that "." never becomes "..pdf".
QString PdfFileName(const QString& fileName, QString* error = nullptr);

// Whether the system has a printer to print on.
bool PrinterInstalled();

// The preview document of reports: the paper, the pages recorded while a report is built, the
// PDF drawn alongside, printing, and saving and loading. The view and the window that show it
// live with the program's windows; this part also serves kestrova-cli without a display.
class TPrintPreview {
public:
    TPrintPreview();
    ~TPrintPreview();
    TPrintPreview(const TPrintPreview&) = delete;
    TPrintPreview& operator=(const TPrintPreview&) = delete;

    // --- paper
    TUnits Units() const { return fUnits; }
    // Converts the paper size and the margins to the new unit.
    void SetUnits(TUnits units);
    TPaperType PaperType() const { return fPaperType; }
    // The size comes from the paper list (custom keeps the present size), turned by the
    // orientation.
    void SetPaperType(TPaperType type);
    int PaperWidth() const { return fPaperWidth; }
    int PaperHeight() const { return fPaperHeight; }
    // Clamped to 1 .. kMaxPaperSide.
    void SetPaperWidth(int value);
    void SetPaperHeight(int value);
    int Orientation() const { return fOrientation; }
    // Swaps width and height when it changes.
    void SetOrientation(int orientation);
    // The sheet in millimetres and in tenths of a millimetre, orientation applied.
    QSizeF PaperMm() const;
    QSize PaperTenthsMm() const;

    int MarginLeft() const { return fMarginLeft; }
    int MarginRight() const { return fMarginRight; }
    int MarginTop() const { return fMarginTop; }
    int MarginBottom() const { return fMarginBottom; }
    int MarginGutter() const { return fMarginGutter; }
    void SetMarginLeft(int v) { fMarginLeft = v; }
    void SetMarginRight(int v) { fMarginRight = v; }
    void SetMarginTop(int v) { fMarginTop = v; }
    void SetMarginBottom(int v) { fMarginBottom = v; }
    void SetMarginGutter(int v) { fMarginGutter = v; }
    // Paper size minus margins.
    int PageWidth() const { return fPaperWidth - fMarginLeft - fMarginRight; }
    int PageHeight() const { return fPaperHeight - fMarginTop - fMarginBottom; }
    QRect GetPageRect() const;

    int Zoom() const { return fZoom; }
    void SetZoom(int percent);
    TZoomState ZoomState() const { return fZoomState; }
    void SetZoomState(TZoomState state);

    // --- building
    void BeginDoc();
    void NewPage();
    void EndDoc();
    void Abort();
    void Clear();
    // The page being built (in the preview's units), or null when not building.
    QPainter* Canvas() const { return fCanvas.get(); }
    // 0 idle, 1 building, 2 printing.
    int State() const { return fState; }
    bool Aborted() const { return fAborted; }

    QString PrintJobTitle;
    bool CreatePDF = false;
    TMyPDFBox& PDFBox() { return fPDFBox; }
    // The file the report's PDF was written to (after any renaming), empty when none exists.
    const QString& PDFFile() const { return fPDFFile; }
    // The reason the report's PDF could not be written at the end of the document; empty when
    // it was written.
    const QString& PDFError() const { return fPDFError; }
    // The temporary folder the PDF lies in becomes the preview's: the PDF and the folder go when
    // the preview lets go of them (a new document, a loaded file, its end), unless an outside
    // viewer may still show the PDF.
    void TakeTempFolder(const QString& folder);

    int TotalPages() const { return fPages.Count(); }
    // Page n counted from 1; an empty picture when there is none.
    QPicture Pages(int n) const { return fPages.GetItems(n - 1); }
    TMetaFileList& PageStore() { return fPages; }
    int CurrentPage() const { return fCurrentPage; }
    // Clamped to 1 .. TotalPages (0 when there are none).
    void SetCurrentPage(int page);

    // The plain-text transcript of what reports rendered since it was last emptied.
    QString Transcript;

    // --- output
    // Prints pages start .. stop that match the choice. False when nothing was printed because
    // of the state, the range or a missing printer, or when printing failed.
    bool PrintPages(int start, int stop, TPrintPages pages, QPrinter& printer);
    bool Print(TPrintPages pages, QPrinter& printer);
    void SetPrinterParameters(QPrinter& printer) const;
    static TPaperType GetPaperType(const QPrinter& printer);

    // fileName gets ".pdf" when it lacks it (see PdfFileName); false (with the reason) when the
    // name is a folder, there is no PDF of the report (naming the file that could not be
    // written) or it could not be copied.
    bool SaveToPDF(const QString& fileName, QString* error = nullptr);
    // Draws the pages again into a new PDF (a loaded preview file has no PDF of its own).
    bool WritePDF(const QString& fileName, QString* error = nullptr) const;
    // The compressed preview file; ".kvr" is appended when missing. The name actually written
    // is returned through written.
    bool SaveToKVR(const QString& fileName, QString* error = nullptr,
                   QString* written = nullptr);
    // Every page as fileName + " " + page number + ".svg".
    bool SaveToSVG(const QString& fileName, QString* error = nullptr) const;
    // Replaces the pages by those of a preview file. A file that cannot be read or holds no
    // valid preview data raises EInvalidPreviewFile; the pages are then left as they were.
    void LoadFromFile(const QString& fileName);

    // Draws page n (from 1) so that the sheet fills target.
    void DrawPage(QPainter& painter, int n, const QRectF& target) const;

    // Events.
    std::function<void()> OnBeginDoc, OnEndDoc, OnNewPage, OnChange, OnAbort, OnBeforePrint,
        OnAfterPrint;
    // Page number, progress in percent; setting abort stops printing.
    std::function<void(int page, int percent, bool& abort)> OnPrintProgress;

private:
    void StartPage();
    void StorePage();
    void Changed();
    void ApplyPaperToPDF(TMyPDFBox& box) const;
    void ReleasePDF();

    TUnits fUnits = mmHiMetric;
    TPaperType fPaperType = pA4;
    int fPaperWidth = 21000;
    int fPaperHeight = 29700;
    int fOrientation = 0;
    int fMarginLeft = 700;
    int fMarginRight = 700;
    int fMarginTop = 700;
    int fMarginBottom = 700;
    int fMarginGutter = 600;
    int fZoom = 100;
    TZoomState fZoomState = zsZoomToFit;
    int fState = 0;
    bool fAborted = false;
    int fCurrentPage = 0;
    TMetaFileList fPages;
    TMyPDFBox fPDFBox;
    QString fPDFFile;
    // Marks the PDF as in use for the start-up sweep of other running copies.
    TTempFileHold fPDFHold;
    QString fPDFError;
    QString fTempFolder;
    std::unique_ptr<QPicture> fPicture;
    std::unique_ptr<QPainter> fCanvas;
};
