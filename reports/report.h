#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "document/report_parms.h"
#include "foundation/captions.h"
#include "foundation/persist.h"
#include "foundation/settings.h"
#include "reports/paper.h"
#include "reports/pdf_box.h"
#include "reports/print_preview.h"
#include "reports/temp_files.h"

class QFont;
class TPerson;
class TReport;
class TRoleOrGroup;
struct TDateRec;

// The texts that break and no-slot cells carry. A cell's meaning comes from its kind, never from
// its text, so roster data that happens to equal one of them stays plain text.
inline const QString kLineBreakText = QStringLiteral("\r");
inline const QString kPageBreakText = QString(QChar(14));
inline const QString kNoSlotText = QStringLiteral("<CH>");
inline const QString kEmptyCellText = QStringLiteral("{MT}");

enum TReportItemKind : int { ikText, ikLineBreak, ikPageBreak, ikNoSlot };

enum TAlignment : int { taLeftJustify, taRightJustify, taCenter };
enum TVerticalAlignment : int { taAlignTop, taAlignBottom, taVerticalCenter };
enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;

// Sizes are layout font sizes: a size s gives characters s * 96 / 72 layout units high.
struct TReportFont {
    QString Name = QStringLiteral("Arial");
    int Size = 225;
    QColor Color = Qt::black;
    TFontStyles Style = 0;

    // The font for drawing in layout units; size overrides Size when > 0.
    QFont ToQFont(int size = 0) const;
    bool operator==(const TReportFont&) const = default;
};

struct TCellPosition {
    bool PosRelative = true;
    int Position = 0;
    bool AutoSize = true;
    int Size = 0;
    TAlignment Alignment = taLeftJustify;
    TVerticalAlignment VertAlignment = taAlignTop;
};

struct TBorder {
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
};

// A rectangle by its edges, in layout units.
struct TCellRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TCellRect&) const = default;
};

// The scratch table of the table-based reports.
class TStringGrid {
public:
    int ColCount() const { return fCols; }
    int RowCount() const { return int(fCells.size()); }
    void SetSize(int cols, int rows);
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

private:
    int fCols = 0;
    std::vector<QStringList> fCells;
};

// One cell of a report document.
class TReportItem : public TrvoCollectionItem {
    TRVO_CLASS(TReportItem)

public:
    explicit TReportItem(TrvoCollection* collection = nullptr);

    QString Text;
    TReportItemKind Kind = ikText;
    // Only cells whose text the generator wrote may have "{PAGE}", "{DATE}", "{SPECIAL}" and
    // "{MT}" filled in; a name that looks like one must print as it is.
    bool HasFields = false;
    TReportFont Font;
    QString GraphicFileName;
    bool AutoSize = false;
    QColor BackColor = Qt::white;
    TCellPosition Vert;
    TCellPosition Horiz;
    TBorder Border;
    int CellPadding = 100;
    // The logical page the item was placed on; 0 until placed.
    int PageNo = 0;
    // For an occupant cell: the person shown on each line, in line order.
    std::vector<TPerson*> XOccupants;
    bool RolledBack = false;
    int HorizontalSeparator = 0;
    // Where the item was last placed.
    TCellRect CellRect;

    // Both axes relative and auto-sized, left-aligned, white, no borders, no occupants.
    void Reset(int padding);
    // Copies name, identifier, enabled flag, text, font, placement, colour, borders and
    // padding; nothing else.
    void AssignFrom(TrvoCollectionItem* source) override;

    bool IsLineBreak() const { return Kind == ikLineBreak; }
    bool IsPageBreak() const { return Kind == ikPageBreak; }
    bool IsNoSlot() const { return Kind == ikNoSlot; }
};

// The pen width, in the painter's coordinates, of a line weight drawn at deviceScale device
// units per coordinate unit: a weight that comes to less than one device unit draws one.
double PenWidthFor(int weight, double deviceScale);

// The widest line of a cell text (lines separated by kCaptionBreak) drawn in the font.
int CellTextWidth(const TReportFont& font, const QString& text);
// The height a cell of that fixed width needs for the text: its lines wrapped as the layout
// wraps them, the padding and the top and bottom borders.
int CellTextHeight(const TReportFont& font, const QString& text, int width, int padding,
                   const TBorder& border);

// The clock that "{DATE}" shows; the system clock unless one is set (an empty function resets
// it).
void SetReportClock(std::function<QDateTime()> clock);

// How the window shows a finished report; registered by the program, absent without a display.
using TReportPreviewHook = std::function<void(TReport& report)>;
void SetReportPreviewHook(TReportPreviewHook hook);

// A report document: a flat list of cells that the layout engine places onto the pages of a
// preview and, at the same time, onto PDF documents.
class TReport : public TrvoCollectionOf<TReportItem> {
public:
    // preview: where the report is drawn (not owned). A report made without an owner is a
    // top-level document with its own header, footer and PDF.
    explicit TReport(TPrintPreview* preview, const QString& xmlTag = QStringLiteral("Report"),
                     TReport* owner = nullptr);
    ~TReport() override;

    QString ClassName() const override { return QStringLiteral("TReport"); }

    double FontExpansion() const { return fFontExpansion; }
    // Also applies to the header and footer.
    void SetFontExpansion(double value);

    // Owned by a top-level report; null for a header or footer.
    std::unique_ptr<TMyPDFBox> PDFBox;
    QString Title;
    TReportType ReportType = rtIndividual;
    QString DefaultFontName = QStringLiteral("Arial");
    int DefaultFontSize = 225;
    TUnits RepUnits = mmHiMetric;
    int MarginLeft = 0;
    int MarginRight = 0;
    int MarginTop = 0;
    int MarginBottom = 0;
    int Orientation = 0;
    TZoomState ZoomState = zsZoomToFit;
    int Zoom = 100;
    int Rows = 1;
    int Columns = 1;
    std::unique_ptr<TReport> PageHeader;
    std::unique_ptr<TReport> PageFooter;
    QString SpecialText;
    TPerson* Person = nullptr;
    bool HideNonScheduledDates = false;
    bool HideNonRecipients = false;
    bool BookletStyle = false;
    int MaxTableCols = 0;
    QString Filter;
    QString Fields;
    TReportMeasure ReportMeasure = rmCount;
    int DefaultPadding = 100;
    int CurrentLineHeight = 0;
    TCellRect LastCellRect;
    int Height = 0;
    TReportItem* LastAdded = nullptr;
    int FooterHeight = 0;
    TReportFont Font;
    int CurrentColumn = 1;
    int CurrentPage = 0;
    int TotalPages = 0;
    int MaxPages = 0;
    bool FirstWrite = true;
    bool CreatePDF = false;
    // Where a write's own PDF goes; the temporary folder when empty.
    QString PdfFolder;
    TStringGrid Table;

    TPrintPreview& PrintPreview() const { return *fPreview; }
    TReport* Owner() const { return fOwner; }
    TPaperType PaperType() const { return fPreview->PaperType(); }
    void SetPaperType(TPaperType type) { fPreview->SetPaperType(type); }

    // --- building
    TReportItem* AddText(const QString& text);
    // A cell of the generator's own text, with its placeholders filled in when drawn.
    TReportItem* AddFieldText(const QString& text);
    TReportItem* AddGraphic(const QString& fileName);
    TReportItem* AddOccupantList(const TRoleOrGroup& roleOrGroup, const TDateRec& dateRec,
                                 TNameFormat nameFormat, bool useLockChar, TPerson* filterPerson);
    TReportItem* AddNewLine(int indent);
    TReportItem* AddNewPage(int spaceRequired);
    TReportItem* AddMoveTo(int top, int left);
    void SetFont(const QString& name, int size, const QColor& colour, TFontStyles style);
    void SetDefaultFont();
    void SetPageSettings();

    int PageWidth() const { return fPreview->PageWidth(); }
    int PageHeight() const { return fPreview->PageHeight(); }
    int PaperWidth() const { return fPreview->PaperWidth(); }
    int PaperHeight() const { return fPreview->PaperHeight(); }
    TCellRect InitialCellRect() const;
    int RowHeight() const;
    // The logical page being filled.
    int LogicalPage() const { return TotalPages * Columns + CurrentColumn; }

    // Renders the whole list once; every write starts on a new sheet, and with pdfFile a new
    // PDF named after it. False when a PDF could not be written.
    bool Write(TPerson* person, const QString& pdfFile, bool noOutput = false,
               bool noClose = false);
    void Clear();
    void Reset();
    void Render(TCellRect& prevCellRect, int& lineHeight, bool noOutput);

    // Ends the preview document and shows it.
    bool Preview();
    void Cancel();
    QString PrintJobTitle() const { return Title; }

    // The PDF files this report wrote; deleted with the report unless an outside viewer shows
    // them.
    const QStringList& WrittenPDFs() const { return fWrittenPDFs; }

    // The page a report page break or a forced booklet page is on (for header and footer).
    int ForcedPage() const { return fForcedPage; }

private:
    friend class TItemRenderer;

    TReport* Root() { return fOwner ? fOwner->Root() : this; }
    bool WriteOnce(TPerson* person, const QString& pdfFile, bool noOutput, bool noClose);
    void RenderItems(TCellRect& cell, int& lineHeight, bool noOutput, int page, int& highestTop,
                     int& lowestBottom);
    void PageBreak(TCellRect& cell, int& lineHeight, bool noOutput);
    void RenderNewPage(bool noOutput);
    void SetColumnMargins();
    TReportItem* NewItem(bool copyLast);

    TPrintPreview* fPreview;
    TReport* fOwner;
    double fFontExpansion = 1.0;
    int fForcedPage = 0;
    // Body cells placed since the page began: a cell that fails on an empty page would fail on
    // every page.
    int fPlacedOnPage = 0;
    QStringList fWrittenPDFs;
    std::vector<std::unique_ptr<TTempFileHold>> fPDFHolds;
};
