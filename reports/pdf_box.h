#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <memory>

class QBuffer;
class QPainter;
class QPdfWriter;

// The PDF written alongside a report: the page format by the paper list, the target file with
// its collision rule, and an active state. Pages are drawn in layout units (hundredths of a
// millimetre from the sheet's top-left corner) through Canvas().
//
// The document is built in memory and reaches the disk only at EndDoc, in one atomic write: a
// discarded or failed document leaves nothing behind, and a reader never sees half a file.
class TMyPDFBox {
public:
    TMyPDFBox();
    ~TMyPDFBox();
    TMyPDFBox(const TMyPDFBox&) = delete;
    TMyPDFBox& operator=(const TMyPDFBox&) = delete;

    const QString& FileName() const { return fFileName; }
    // An existing file of that name is deleted at once (a failure is logged; EndDoc then picks
    // a numbered name).
    void SetFileName(const QString& name);
    bool Active() const { return fActive; }
    int PaperCode() const { return fPaperCode; }

    // Tenths of a millimetre; the page becomes round(size / 3.52777777) points.
    void SetPageWidth(int tenthsMm);
    void SetPageHeight(int tenthsMm);
    // Landscape when 1.
    void SetOrientation(int orientation);
    int Orientation() const { return fOrientation; }
    // Size and code from the paper list; an unknown name changes nothing.
    void SetPaperName(const QString& name);
    // The page as it will be written, orientation applied.
    QSize PageSizePoints() const;

    // Starts a document with its first page; false when the writer could not start.
    bool BeginDoc();
    void NewPage();
    // Writes the document to FileName (when set) and ends it. False when it could not be
    // written; LastError() then says why. Nothing happens unless active.
    bool EndDoc();
    // Ends the document and hands its bytes over instead of writing a file.
    bool EndDocInto(QByteArray& out);
    // Ends the document without writing anything.
    void Discard();

    // The page being drawn, or null when not active.
    QPainter* Canvas() const { return fPainter.get(); }
    int PageCount() const { return fPages; }
    const QString& LastError() const { return fLastError; }

private:
    void Close();

    QString fFileName;
    bool fActive = false;
    int fPaperCode = 9;
    int fWidth = 2100;
    int fHeight = 2970;
    int fOrientation = 0;
    int fPages = 0;
    QString fLastError;
    QByteArray fData;
    std::unique_ptr<QBuffer> fBuffer;
    std::unique_ptr<QPdfWriter> fWriter;
    std::unique_ptr<QPainter> fPainter;
};

// Device units of a painter per layout unit (hundredth of a millimetre).
double LayoutScale(int deviceDpi);
