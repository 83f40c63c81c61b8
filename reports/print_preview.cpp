/*
 * Records a report's pages as QPicture objects in a page store while optionally drawing the same
 * report into a TMyPDFBox. The recorded pages can then be replayed to a printer, a new PDF or SVG
 * files, or saved as a compressed preview file. Paper size and margins are kept in the current
 * unit and converted through hundredths of a millimetre, with named paper types taking their sizes
 * from the paper list. A report calls BeginDoc, draws on Canvas, calls NewPage between pages and
 * ends with EndDoc or Abort. fState tracks 0 idle, 1 building and 2 printing; Clear and PrintPages
 * work only when idle, and building calls other than BeginDoc only while building. OnChange fires
 * after changes a view must repaint.
 */
#include "reports/print_preview.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "foundation/compression.h"
#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/settings.h"

namespace {

int Clamp(int value) {
    // Keeps a paper side within 1 .. kMaxPaperSide, so a sheet never has zero size.
    return std::clamp(value, 1, kMaxPaperSide);
}

int Convert(int value, TUnits from, TUnits to) {
    // Goes through hundredths of a millimetre: 700 hi-metric units become 700 x 1 / 10 = 70
    // lo-metric units.
    return int(std::lround(value * HiMetricPerUnit(from) / HiMetricPerUnit(to)));
}

} // namespace

TZoomGeometry ComputeZoomGeometry(QSize client, QSizeF paperMm, double screenDpi, int zoom,
                                  TZoomState state) {
    TZoomGeometry g;
    // The small floor keeps the ratio and the divisions below from dividing by zero.
    const double pw = std::max(paperMm.width(), 0.001);
    const double ph = std::max(paperMm.height(), 0.001);
    const double ratio = ph / pw;
    const int cw = client.width(), ch = client.height();
    double vw = 0, vh = 0;
    switch (state) {
    case zsZoomOther:
        // At 96 dpi and 100 %, 210 mm becomes 210 / 25.4 x 96 = 793.7, so the view is 794 pixels
        // wide.
        vw = pw / 25.4 * screenDpi * zoom / 100.0;
        vh = ph / 25.4 * screenDpi * zoom / 100.0;
        break;
    case zsZoomToWidth:
        // 12 pixels are kept free, 6 on each side of the paper.
        vw = cw - 12;
        vh = vw * ratio;
        break;
    case zsZoomToHeight:
        vh = ch - 12;
        vw = vh / ratio;
        break;
    case zsZoomToFit:
        // A client proportionally taller than the paper is limited by its width, otherwise by its
        // height. Example: a client of 800 x 1000 (1.25) with A4 (1.414) is limited by height, so
        // vh = 988 and vw = 988 / 1.414, which rounds to 699. A zero-width client takes the height
        // branch.
        if (cw > 0 && double(ch) / cw > ratio) {
            vw = cw - 12;
            vh = vw * ratio;
        } else {
            vh = ch - 12;
            vw = vh / ratio;
        }
        break;
    }
    g.ViewWidth = std::max(1, int(std::lround(vw)));
    g.ViewHeight = std::max(1, int(std::lround(vh)));
    // A view narrower than the free space is centred. Otherwise it starts 6 pixels in and scrolls
    // by its overflow plus the border: a 1000-pixel view in an 800-pixel client gets 1000 - 800 +
    // 12 = 212.
    if (g.ViewWidth < cw - 12) {
        g.ViewLeft = (cw - g.ViewWidth) / 2;
    } else {
        g.ViewLeft = 6;
        g.HRange = g.ViewWidth - cw + 12;
    }
    if (g.ViewHeight < ch - 12) {
        g.ViewTop = (ch - g.ViewHeight) / 2;
    } else {
        g.ViewTop = 6;
        g.VRange = g.ViewHeight - ch + 12;
    }
    return g;
}

void PlayPage(QPainter& painter, const QPicture& page, QSizeF sheet, const QRectF& target) {
    // An empty sheet or a null picture draws nothing, which also covers a page number with no
    // page.
    if (sheet.isEmpty() || page.isNull())
        return;
    painter.save();
    painter.translate(target.topLeft());
    // Maps sheet units onto the target: a 21000-unit-wide sheet into a 794-pixel target scales by
    // about 0.0378.
    painter.scale(target.width() / sheet.width(), target.height() / sheet.height());
    // Playing a picture scales it by the device's resolution over the picture's own; undone
    // here, or a page lands several times too large on a high-resolution device.
    if (const QPaintDevice* device = painter.device()) {
        painter.scale(double(page.logicalDpiX()) / device->logicalDpiX(),
                      double(page.logicalDpiY()) / device->logicalDpiY());
    }
    painter.drawPicture(0, 0, page);
    painter.restore();
}

bool PrinterInstalled() {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

TPrintPreview::TPrintPreview() = default;

TPrintPreview::~TPrintPreview() {
    // An unfinished recording's painter is ended before the preview is destroyed. ReleasePDF then
    // lets go of the report's temporary PDF.
    if (fCanvas)
        fCanvas->end();
    ReleasePDF();
}

void TPrintPreview::TakeTempFolder(const QString& folder) {
    fTempFolder = folder;
}

void TPrintPreview::ReleasePDF() {
    // The PDF is deleted only when it lies directly in the preview's temporary folder and the
    // settings do not use the outside reader as the viewer.
    fPDFHold.Release();
    if (!fTempFolder.isEmpty()) {
        const QString folder = QFileInfo(fTempFolder).absoluteFilePath();
        if (!fPDFFile.isEmpty() && QFileInfo(fPDFFile).absolutePath() == folder &&
            !GlobalSettings().UseAcrobatReaderAsViewer)
            QFile::remove(fPDFFile);
        // Only an empty folder goes; what an outside viewer keeps is left to the start-up sweep.
        QDir().rmdir(folder);
        fTempFolder.clear();
    }
    fPDFFile.clear();
}

void TPrintPreview::SetUnits(TUnits units) {
    // Paper sides are clamped but margins are not, so a margin may stay 0. Example: 2100 lo-metric
    // units become 21000 hi-metric units. This does not fire OnChange.
    if (units == fUnits)
        return;
    fPaperWidth = Clamp(Convert(fPaperWidth, fUnits, units));
    fPaperHeight = Clamp(Convert(fPaperHeight, fUnits, units));
    for (int* margin : {&fMarginLeft, &fMarginRight, &fMarginTop, &fMarginBottom, &fMarginGutter})
        *margin = Convert(*margin, fUnits, units);
    fUnits = units;
}

void TPrintPreview::SetPaperType(TPaperType type) {
    // The type is recorded even for pCustom, which keeps the present size.
    fPaperType = type;
    if (type == pCustom)
        return;
    const TPaperInfo& info = PaperInfo(type);
    // Example: A4 in lo-english gives 210 mm, which becomes 827 units, and 297 mm, which becomes
    // 1169; landscape then swaps them.
    int w = Clamp(MmToUnits(info.Width / 10.0, fUnits));
    int h = Clamp(MmToUnits(info.Height / 10.0, fUnits));
    if (fOrientation == 1)
        std::swap(w, h);
    fPaperWidth = w;
    fPaperHeight = h;
    Changed();
}

void TPrintPreview::SetPaperWidth(int value) {
    fPaperWidth = Clamp(value);
    Changed();
}

void TPrintPreview::SetPaperHeight(int value) {
    fPaperHeight = Clamp(value);
    Changed();
}

void TPrintPreview::SetOrientation(int orientation) {
    // Normalised first, so setting the same orientation again neither swaps nor notifies.
    orientation = orientation == 1 ? 1 : 0;
    if (orientation == fOrientation)
        return;
    fOrientation = orientation;
    std::swap(fPaperWidth, fPaperHeight);
    Changed();
}

QSizeF TPrintPreview::PaperMm() const {
    return QSizeF(UnitsToMm(fPaperWidth, fUnits), UnitsToMm(fPaperHeight, fUnits));
}

QSize TPrintPreview::PaperTenthsMm() const {
    const QSizeF mm = PaperMm();
    // 210.0 mm becomes 2100 tenths of a millimetre.
    return QSize(int(std::lround(mm.width() * 10)), int(std::lround(mm.height() * 10)));
}

QRect TPrintPreview::GetPageRect() const {
    // With the defaults, the rect is (700, 700, 21000 - 1400, 29700 - 1400), that is 19600 x
    // 28300.
    return QRect(fMarginLeft, fMarginTop, PageWidth(), PageHeight());
}

void TPrintPreview::SetZoom(int percent) {
    fZoom = std::clamp(percent, 1, 1000);
    Changed();
}

void TPrintPreview::SetZoomState(TZoomState state) {
    fZoomState = state;
    Changed();
}

void TPrintPreview::SetCurrentPage(int page) {
    const int total = TotalPages();
    // With no pages the current page is always 0; asking for 7 of 5 pages gives 5. OnChange fires
    // only on a real change.
    page = total == 0 ? 0 : std::clamp(page, 1, total);
    if (page == fCurrentPage)
        return;
    fCurrentPage = page;
    Changed();
}

void TPrintPreview::Changed() {
    if (OnChange)
        OnChange();
}

void TPrintPreview::ApplyPaperToPDF(TMyPDFBox& box) const {
    // The PDF takes the portrait size and turns it itself.
    QSize size = PaperTenthsMm();
    if (fOrientation == 1)
        size.transpose();
    // The name is applied first so that the box takes the list's paper code. The width and height
    // set after it then override the list's size with the preview's own. Example: landscape A4 of
    // 29700 x 21000 becomes 2970 x 2100 tenths of a millimetre, transposed to 2100 x 2970.
    box.SetPaperName(PaperName(fPaperType));
    box.SetPageWidth(size.width());
    box.SetPageHeight(size.height());
    box.SetOrientation(fOrientation);
}

void TPrintPreview::StartPage() {
    // Each page gets its own picture, and the painter records into it until StorePage.
    fPicture = std::make_unique<QPicture>();
    fCanvas = std::make_unique<QPainter>(fPicture.get());
}

void TPrintPreview::StorePage() {
    if (!fCanvas)
        return;
    // The painter must end before the picture is complete enough to store. A page that cannot be
    // added is logged and left out.
    fCanvas->end();
    if (fPages.Add(*fPicture) < 0)
        DebugLog(QStringLiteral("#A report page could not be stored"));
    fCanvas.reset();
    fPicture.reset();
}

void TPrintPreview::BeginDoc() {
    // Ignored while building. Any earlier PDF is released before a new one can be made.
    if (fState == 1)
        return;
    fPages.Clear();
    fCurrentPage = 0;
    fAborted = false;
    ReleasePDF();
    fPDFError.clear();
    fState = 1;
    // OnBeginDoc runs before CreatePDF is read and the paper is passed on, so a handler can still
    // set CreatePDF, the PDF box's file name or the paper.
    if (OnBeginDoc)
        OnBeginDoc();
    if (CreatePDF) {
        ApplyPaperToPDF(fPDFBox);
        // A PDF that cannot start is only logged. Building continues without it, because the box's
        // NewPage and the active check in EndDoc then do nothing.
        if (!fPDFBox.BeginDoc())
            DebugLog(QStringLiteral("TPrintPreview.BeginDoc: ") + fPDFBox.LastError());
    }
    StartPage();
}

void TPrintPreview::NewPage() {
    if (fState != 1)
        return;
    if (fCanvas) {
        StorePage();
        // The first stored page becomes current, so a view can show page 1 while the report is
        // still being built.
        if (fCurrentPage == 0 && fPages.Count() > 0)
            fCurrentPage = 1;
        Changed();
    }
    // The PDF's page advances in step with the pictures. OnNewPage comes after the new canvas
    // exists, so a handler can draw on it.
    fPDFBox.NewPage();
    StartPage();
    if (OnNewPage)
        OnNewPage();
}

void TPrintPreview::EndDoc() {
    if (fState != 1)
        return;
    // The last page is stored even when nothing was drawn on it.
    StorePage();
    if (fCurrentPage == 0 && fPages.Count() > 0)
        fCurrentPage = 1;
    Changed();
    if (OnEndDoc)
        OnEndDoc();
    if (fPDFBox.Active()) {
        if (fPDFBox.EndDoc()) {
            // The name actually written, possibly numbered, is kept and marked as in use. On
            // failure, the reason is kept for SaveToPDF to report.
            fPDFFile = fPDFBox.FileName();
            fPDFHold.Hold(fPDFFile);
        } else {
            fPDFError = fPDFBox.FileName() + QStringLiteral(": ") + fPDFBox.LastError();
            DebugLog(QStringLiteral("#The report's PDF could not be written: ") + fPDFError);
        }
    }
    fState = 0;
}

void TPrintPreview::Abort() {
    // The flag is set even outside building. A call during printing (state 2) returns here, and
    // the print loop then stops at the next page.
    fAborted = true;
    if (fState != 1)
        return;
    if (OnAbort)
        OnAbort();
    if (fCanvas)
        fCanvas->end();
    // An aborted build keeps no pages and its PDF is discarded without being written.
    fCanvas.reset();
    fPicture.reset();
    fPages.Clear();
    fCurrentPage = 0;
    fPDFBox.Discard();
    fState = 0;
    Changed();
}

void TPrintPreview::Clear() {
    // Refused while building or printing.
    if (fState != 0)
        return;
    fPages.Clear();
    fCurrentPage = 0;
    Changed();
}

void TPrintPreview::SetPrinterParameters(QPrinter& printer) const {
    QSizeF portrait = PaperMm();
    if (fOrientation == 1)
        portrait.transpose();
    // The portrait size goes in millimetres with an exact match, so the printer keeps the size as
    // given. Zero margins let the whole page be painted.
    printer.setPageSize(QPageSize(portrait, QPageSize::Millimeter, PaperName(fPaperType),
                                  QPageSize::ExactMatch));
    printer.setPageOrientation(fOrientation == 1 ? QPageLayout::Landscape
                                                 : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

TPaperType TPrintPreview::GetPaperType(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    // A landscape layout is turned back to portrait before the lookup. Example: 210 x 297 mm
    // becomes 2100 x 2970, which is pA4; any unlisted size gives pCustom.
    QSizeF mm = layout.fullRect(QPageLayout::Millimeter).size();
    if (layout.orientation() == QPageLayout::Landscape)
        mm.transpose();
    return PaperTypeFromSize(int(std::lround(mm.width() * 10)),
                             int(std::lround(mm.height() * 10)));
}

bool TPrintPreview::PrintPages(int start, int stop, TPrintPages pages, QPrinter& printer) {
    const int total = TotalPages();
    if (fState != 0 || total == 0)
        return false;
    // Example with 5 pages: a start of 0 and a stop of 99 print 1 .. 5. A stop below 1 makes the
    // range 1 .. 1.
    start = std::clamp(start, 1, total);
    if (stop < 1)
        start = 1;
    stop = std::clamp(stop, 1, total);
    if (stop < start)
        return false;
    // Only native printing needs an installed printer; PDF output does not.
    if (printer.outputFormat() == QPrinter::NativeFormat && !PrinterInstalled())
        return false;

    // State 2 makes a nested PrintPages or a Clear return at once.
    fState = 2;
    fAborted = false;
    if (OnBeforePrint)
        OnBeforePrint();
    SetPrinterParameters(printer);
    printer.setDocName(PrintJobTitle);
    QPainter painter;
    bool failed = !painter.begin(&printer);
    bool first = true;
    for (int n = start; n <= stop && !failed && !fAborted; ++n) {
        // Odd and even refer to page numbers, not to the printed order: ppOdd over 1 .. 5 prints
        // 1, 3 and 5.
        if ((pages == ppOdd && n % 2 == 0) || (pages == ppEven && n % 2 == 1))
            continue;
        // A new sheet is started only between printed pages, so skipped pages leave no blank
        // sheets.
        if (!first && !printer.newPage()) {
            failed = true;
            break;
        }
        first = false;
        // The target is the paint rect in device pixels, which with zero margins is the whole
        // sheet.
        const QRectF target(QPointF(0, 0),
                            QSizeF(printer.pageLayout().paintRectPixels(printer.resolution()).size()));
        DrawPage(painter, n, target);
        if (OnPrintProgress) {
            bool abort = false;
            // Skipped pages count towards the percentage: for pages 3 .. 7 at n = 5, 3 x 100 / 5 =
            // 60.
            OnPrintProgress(n, (n - start + 1) * 100 / (stop - start + 1), abort);
            fAborted = fAborted || abort;
        }
        // Lets the interface run, so an Abort or a progress handler can stop the job between
        // pages.
        QCoreApplication::processEvents();
    }
    // A failure is treated like an abort: the flag is set, OnAbort runs and the call returns
    // false.
    if (failed || fAborted) {
        printer.abort();
        if (painter.isActive())
            painter.end();
        fAborted = true;
        if (OnAbort)
            OnAbort();
    } else {
        painter.end();
        if (OnAfterPrint)
            OnAfterPrint();
    }
    printer.setDocName(QString());
    fState = 0;
    return !fAborted;
}

bool TPrintPreview::Print(TPrintPages pages, QPrinter& printer) {
    return PrintPages(1, TotalPages(), pages, printer);
}

void TPrintPreview::DrawPage(QPainter& painter, int n, const QRectF& target) const {
    // The sheet is in the preview's units, the same units the pages were recorded in.
    PlayPage(painter, Pages(n), QSizeF(fPaperWidth, fPaperHeight), target);
}

QString PdfFileName(const QString& fileName, QString* error) {
    // The part after the last "/"; "out/" leaves it empty and is refused. "report" becomes
    // "report.pdf", while "report.PDF" is kept as it is.
    const QString last = fileName.section(u'/', -1);
    QString target = fileName;
    if (!target.toUpper().endsWith(QStringLiteral(".PDF")))
        target += QStringLiteral(".pdf");
    if (last.isEmpty() || last == QStringLiteral(".") || last == QStringLiteral("..") ||
        QFileInfo(fileName).isDir() || QFileInfo(target).isDir()) {
        if (error)
            *error = QStringLiteral("is a folder, not a file name for a PDF");
        return QString();
    }
    return target;
}

bool TPrintPreview::SaveToPDF(const QString& fileName, QString* error) {
    // Copies the PDF written at EndDoc rather than drawing the pages again.
    const QString target = PdfFileName(fileName, error);
    if (target.isEmpty())
        return false;
    if (fPDFFile.isEmpty() || !QFileInfo(fPDFFile).isFile()) {
        if (error) {
            if (!fPDFError.isEmpty())
                *error = QStringLiteral("The report's PDF could not be written: ") + fPDFError;
            else if (!fPDFFile.isEmpty())
                *error = QStringLiteral("The report's PDF file is missing: ") + fPDFFile;
            else
                *error = QStringLiteral("There is no PDF file of this report");
        }
        return false;
    }
    // Saving onto the report's own PDF succeeds without copying.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(fPDFFile).absoluteFilePath())
        return true;
    const auto bytes = ReadWholeFile(fPDFFile, error);
    return bytes && AtomicWriteFile(target, *bytes, error);
}

bool TPrintPreview::WritePDF(const QString& fileName, QString* error) const {
    // Unlike SaveToPDF, the name is used as given, with no ".pdf" added.
    TMyPDFBox box;
    ApplyPaperToPDF(box);
    if (!box.BeginDoc()) {
        if (error)
            *error = box.LastError();
        return false;
    }
    const QSizeF mm = PaperMm();
    // In layout units, matching the box's scale: A4 gives 21000 x 29700.
    const QRectF sheet(0, 0, mm.width() * 100, mm.height() * 100);
    for (int n = 1; n <= TotalPages(); ++n) {
        if (n > 1)
            box.NewPage();
        DrawPage(*box.Canvas(), n, sheet);
    }
    QByteArray bytes;
    // The box was started above, so it is still active here and always hands over its bytes.
    box.EndDocInto(bytes);
    return AtomicWriteFile(fileName, bytes, error);
}

bool TPrintPreview::SaveToKVR(const QString& fileName, QString* error, QString* written) {
    QString target = fileName;
    if (!target.endsWith(QStringLiteral(".kvr"), Qt::CaseInsensitive))
        target += QStringLiteral(".kvr");
    // The paper settings are copied into the store so that the file carries them back for
    // LoadFromFile.
    fPages.PaperType = fPaperType;
    fPages.Orientation = fOrientation;
    fPages.Units = fUnits;
    fPages.PaperWidth = fPaperWidth;
    fPages.PaperHeight = fPaperHeight;
    QByteArray plain;
    if (!fPages.SaveToBytes(plain, error))
        return false;
    const auto packed = zCompressBytes(plain);
    if (!packed) {
        if (error)
            *error = QStringLiteral("The pages could not be compressed");
        return false;
    }
    if (!AtomicWriteFile(target, *packed, error))
        return false;
    if (written)
        *written = target;
    return true;
}

bool TPrintPreview::SaveToSVG(const QString& fileName, QString* error) const {
    const QSizeF mm = PaperMm();
    // 96 pixels per inch: A4 is 793.7 x 1122.5, which rounds to 794 x 1123.
    const QSize pixels(int(std::lround(mm.width() / 25.4 * 96)),
                       int(std::lround(mm.height() / 25.4 * 96)));
    for (int n = 1; n <= TotalPages(); ++n) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setResolution(96);
        svg.setSize(pixels);
        svg.setViewBox(QRect(QPoint(0, 0), pixels));
        svg.setTitle(PrintJobTitle);
        QPainter painter;
        if (!painter.begin(&svg)) {
            if (error)
                *error = QStringLiteral("The page images could not be made");
            return false;
        }
        DrawPage(painter, n, QRectF(QPointF(0, 0), QSizeF(pixels)));
        painter.end();
        // Example: "out" gives "out 1.svg", "out 2.svg" and so on. The first failure stops the
        // loop, and the files already written are kept.
        if (!AtomicWriteFile(fileName + u' ' + QString::number(n) + QStringLiteral(".svg"), bytes,
                             error))
            return false;
    }
    return true;
}

void TPrintPreview::LoadFromFile(const QString& fileName) {
    QString why;
    const auto packed = ReadWholeFile(fileName, &why);
    // These failures are raised before the store is touched.
    if (!packed)
        throw EInvalidPreviewFile(fileName, why);
    const auto plain = zDecompressBytes(*packed, &why);
    if (!plain)
        throw EInvalidPreviewFile(fileName, why);
    // When the file gives no paper, the present paper settings are kept.
    const bool hasPaper = fPages.LoadFromBytes(*plain, fileName);
    ReleasePDF();
    fPDFError.clear();
    fCurrentPage = fPages.Count() > 0 ? 1 : 0;
    if (fPages.Count() > 0 && hasPaper) {
        fCurrentPage = 1;
        // For a custom sheet, SetUnits first converts the present margins into the file's units.
        // The file's width and height are then taken as they stand, in those units.
        if (fPages.PaperType == pCustom) {
            fPaperType = pCustom;
            SetUnits(fPages.Units);
            fOrientation = fPages.Orientation;
            fPaperWidth = Clamp(fPages.PaperWidth);
            fPaperHeight = Clamp(fPages.PaperHeight);
        } else {
            // The orientation is set before SetPaperType so that the list's size is turned for it.
            fOrientation = fPages.Orientation;
            SetPaperType(fPages.PaperType);
        }
    }
    Changed();
}
