/*
 * Builds a PDF in a memory buffer through QPdfWriter and a QPainter scaled to hundredths of a
 * millimetre. EndDoc then writes it to the chosen file in one go, falling back to a numbered name
 * when the file cannot be freed, while EndDocInto hands the bytes out instead. The page setters
 * take effect at the next BeginDoc. NewPage adds pages, and EndDoc, EndDocInto or Discard finishes
 * the document. Every finishing path ends in Close, which tears down the painter, writer and
 * buffer and empties the bytes.
 */
#include "reports/pdf_box.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/utils.h"
#include "reports/paper.h"

namespace {

// How far EndDoc numbers a name that is taken before it gives up.
constexpr int kMaxNumberedNames = 999;

// Divides by the tenths of a millimetre in one point (1/72 inch): A4's 2100 gives 595.27, so 595
// points.
int ToPoints(int tenthsMm) {
    return int(std::lround(tenthsMm / 3.52777777));
}

// The file can take the document: it is not there, or it could be removed.
bool Free(const QString& path) {
    // A dangling symbolic link does not count as absent; it has to pass the removal branch like
    // any other file. Folders are never removed, and the path must be gone afterwards.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return !info.isDir() && QFile::remove(path) && !QFileInfo::exists(path);
}

} // namespace

// 2540 hundredths of a millimetre make an inch, so a 1200-dpi writer gets 0.4724 device units per
// layout unit.
double LayoutScale(int deviceDpi) {
    return deviceDpi / 2540.0;
}

TMyPDFBox::TMyPDFBox() = default;

TMyPDFBox::~TMyPDFBox() {
    // Discard clears the file name before closing, so destroying an active box writes no file.
    Discard();
}

void TMyPDFBox::SetFileName(const QString& name) {
    fFileName = name;
    // With an empty name, EndDoc writes nothing and only discards the bytes.
    if (!name.isEmpty() && QFileInfo::exists(name))
        DeleteFileChecked(QStringLiteral("TMyPDFBox.SetFileName"), name);
}

void TMyPDFBox::SetPageWidth(int tenthsMm) {
    fWidth = tenthsMm;
}

void TMyPDFBox::SetPageHeight(int tenthsMm) {
    fHeight = tenthsMm;
}

void TMyPDFBox::SetOrientation(int orientation) {
    // Any value other than 1 becomes portrait.
    fOrientation = orientation == 1 ? 1 : 0;
}

void TMyPDFBox::SetPaperName(const QString& name) {
    const auto type = PaperTypeFromName(name);
    if (!type)
        return;
    const TPaperInfo& info = PaperInfo(*type);
    fPaperCode = info.Code;
    // For the custom row only the code (255) changes; the width and height already set are kept.
    if (*type != pCustom) {
        fWidth = info.Width;
        fHeight = info.Height;
    }
}

QSize TMyPDFBox::PageSizePoints() const {
    // The floor of one point keeps a zero or tiny size from making an empty page: 1 tenth of a
    // millimetre rounds to 0 points, so 1 is used.
    const QSize portrait(std::max(1, ToPoints(fWidth)), std::max(1, ToPoints(fHeight)));
    return fOrientation == 1 ? portrait.transposed() : portrait;
}

bool TMyPDFBox::BeginDoc() {
    // Tears down any previous writer and its bytes, so the new document starts from an empty
    // buffer.
    Close();
    fLastError.clear();
    fData.clear();
    // The buffer writes into fData, which is where EndDoc and EndDocInto take the finished bytes
    // from.
    fBuffer = std::make_unique<QBuffer>(&fData);
    fBuffer->open(QIODevice::WriteOnly);
    fWriter = std::make_unique<QPdfWriter>(fBuffer.get());
    fWriter->setCreator(QStringLiteral("Kestrova"));
    // The size goes in as points: the list has sizes of its own (its "B4" is not ISO B4), so
    // it must not be matched to a named size.
    const QSize portrait(std::max(1, ToPoints(fWidth)), std::max(1, ToPoints(fHeight)));
    // The portrait size goes in with the orientation, and QPageLayout turns it. Zero margins put
    // the painter's origin at the sheet's corner.
    const QPageLayout layout(QPageSize(portrait, QString(), QPageSize::ExactMatch),
                             fOrientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(0, 0, 0, 0));
    fWriter->setPageLayout(layout);
    fPainter = std::make_unique<QPainter>();
    if (!fPainter->begin(fWriter.get())) {
        fLastError = QStringLiteral("The PDF writer could not start");
        Close();
        return false;
    }
    // After this scale, 21000 layout units span the full width of an A4 sheet.
    const double scale = LayoutScale(fWriter->resolution());
    fPainter->scale(scale, scale);
    // Beginning the painter already opens the first page, so the count starts at 1.
    fPages = 1;
    fActive = true;
    return true;
}

void TMyPDFBox::NewPage() {
    if (!fActive)
        return;
    fWriter->newPage();
    ++fPages;
}

bool TMyPDFBox::EndDoc() {
    if (!fActive)
        return true;
    // Ending the painter completes the PDF inside fData before anything reaches the disk.
    fPainter->end();
    fActive = false;
    bool ok = true;
    if (!fFileName.isEmpty()) {
        QString target = fFileName;
        QString error;
        // Example: when "report.pdf" is taken and cannot be removed, the loop tries report1.pdf,
        // report2.pdf and so on up to report999.pdf. The ".pdf" suffix is stripped without regard
        // to case, and a name without it keeps its whole stem.
        if (!Free(target)) {
            const QString stem = target.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                                     ? target.chopped(4)
                                     : target;
            target.clear();
            // A folder whose names are all taken, and cannot be freed, must end the search.
            for (int n = 1; n <= kMaxNumberedNames && target.isEmpty(); ++n) {
                const QString candidate = stem + QString::number(n) + QStringLiteral(".pdf");
                if (Free(candidate))
                    target = candidate;
            }
            if (target.isEmpty())
                error = QStringLiteral("%1 and the numbered names up to %2 in %3 are all in use "
                                       "and cannot be replaced")
                            .arg(QFileInfo(fFileName).fileName(),
                                 QFileInfo(stem + QString::number(kMaxNumberedNames) +
                                           QStringLiteral(".pdf"))
                                     .fileName(),
                                 QFileInfo(fFileName).absolutePath());
        }
        ok = !target.isEmpty();
        if (ok) {
            // The name actually used replaces fFileName, so FileName() reports the numbered name
            // after EndDoc.
            fFileName = target;
            ok = AtomicWriteFile(target, fData, &error);
        }
        if (!ok) {
            fLastError = error;
            DebugLog(QStringLiteral("TMyPDFBox.EndDoc: ") + error);
        }
    }
    // Reached on every path, so the bytes are dropped whether or not the write succeeded.
    // fLastError survives so the caller can read it.
    Close();
    return ok;
}

bool TMyPDFBox::EndDocInto(QByteArray& out) {
    // Unlike EndDoc, returns false when not active and leaves out untouched.
    if (!fActive)
        return false;
    fPainter->end();
    fActive = false;
    // Copied before Close empties fData.
    out = fData;
    Close();
    return true;
}

void TMyPDFBox::Discard() {
    fActive = false;
    fFileName.clear();
    Close();
}

void TMyPDFBox::Close() {
    // The painter can still be active after Discard or destruction. It is ended before the writer
    // it paints on is destroyed, and the resets run painter, writer, buffer because each one uses
    // the next.
    if (fPainter && fPainter->isActive())
        fPainter->end();
    fPainter.reset();
    fWriter.reset();
    fBuffer.reset();
    fData.clear();
    fPages = 0;
}
