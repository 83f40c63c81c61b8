#pragma once

#include <QString>
#include <vector>

#include "document/report_parms.h"

class TReport;
class TStringGrid;

// What the document writers need of the report being exported: page geometry in layout units
// (hundredths of a millimetre), titles and the flags that change what is typed.
struct TWordPage {
    int PaperWidth = 21000;
    int PaperHeight = 29700;
    int MarginLeft = 1270;
    int MarginRight = 1270;
    int MarginTop = 1270;
    int MarginBottom = 1270;
    bool Landscape = false;
    int Columns = 1;
    // Labels a page holds down.
    int Rows = 1;
    QString OrgTitle;
    QString ReportTitle;
    // Lines separated by carriage returns; a recipient cell that holds one of them is shaded.
    QString SpecialText;
    bool HideNonRecipients = false;
    TReportType ReportType = rtIndividual;
    // The footer's "Printed:" date, already formatted.
    QString PrintedDate;

    int PageWidth() const { return PaperWidth - MarginLeft - MarginRight; }
    int PageHeight() const { return PaperHeight - MarginTop - MarginBottom; }
    static TWordPage FromReport(const TReport& report, const QString& orgTitle);
};

enum TWordAutoFit { wafFixed, wafContent };
enum TWordBreak { wbPage, wbColumn };
enum TWordSide { wsLeft, wsRight, wsTop, wsBottom, wsVertical };
enum TWordShade { wshGray20, wshGray15, wshWhite };
enum TWordAlign { waLeft, waCenter, waRight };
enum TWordStory { wstMain, wstHeader, wstFooter };
enum TWordSelect { wselCell, wselRow, wselColumn };

// Larger of the minimum and x rounded to the nearest half point.
double HalfPoint(double minimum, double x);
// Points of a length in layout units.
double LayoutToPoints(int value);

// The one interface through which documents are written. Each primitive is one fixed statement
// (or a fixed group) of the generated script; the statement writers that combine them are
// written once here, so every back-end sees the same sequence.
class TWordWriter {
public:
    explicit TWordWriter(const TWordPage& page) : fPage(page) {}
    virtual ~TWordWriter() = default;
    TWordWriter(const TWordWriter&) = delete;
    TWordWriter& operator=(const TWordWriter&) = delete;

    const TWordPage& Page() const { return fPage; }
    TWordPage& Page() { return fPage; }
    // The title size T and the small size S derived from the printable width.
    double SizeT() const;
    double SizeS() const;

    // --- primitives
    virtual void Font(const QString& name, double size, bool underline, bool bold,
                      bool italic) = 0;
    // Typed text: leading tabs, then text whose tabs are tabs and whose character 11 is a
    // manual line break; other control characters are kept for the back-end to render safely.
    virtual void TypeText(int leadingTabs, const QString& text) = 0;
    virtual void Paragraph() = 0;
    virtual void InsertBreak(TWordBreak kind) = 0;
    virtual void PageField() = 0;
    virtual void ParagraphAlign(TWordAlign align) = 0;
    virtual void ParagraphSpacingSingle() = 0;
    virtual void ParagraphBorder(TWordSide side, bool single) = 0;
    virtual void ParagraphBorderThin(TWordSide side) = 0;
    virtual void TabStop(TWordAlign align, int position) = 0;
    virtual void ClearTabs() = 0;
    virtual void Seek(TWordStory story) = 0;
    virtual void AddTable(int rows, int cols, TWordAutoFit fit) = 0;
    virtual void TableAutoFitContent() = 0;
    virtual void MoveRightCells(int n, bool extend = false) = 0;
    virtual void MoveRightChars(int n, bool extend = false) = 0;
    virtual void MoveLeftChars(int n) = 0;
    virtual void MoveUp(int n) = 0;
    virtual void MoveDown(int n) = 0;
    virtual void InsertRowsAbove(int n) = 0;
    virtual void Select(TWordSelect what) = 0;
    virtual void DeleteRows() = 0;
    virtual void MergeCells() = 0;
    virtual void HeadingFormatToggle() = 0;
    // The selected rows repeat at the top of every page, whatever they were before.
    virtual void HeadingFormatOn() = 0;
    // The whole table the cursor is in.
    virtual void SelectTable() = 0;
    virtual void Shading(TWordShade shade) = 0;
    virtual void Texture(bool diagonalUp) = 0;
    virtual void CellBorder(TWordSide side, bool single) = 0;
    // A line width for the top edge of the selected cells: 0.5 pt or 1.5 pt.
    virtual void CellBorderWidth(TWordSide side, bool thick) = 0;
    virtual void CellVerticalCenter() = 0;
    virtual void RowHeightRule(bool exact) = 0;
    virtual void RowHeight(int points) = 0;
    virtual void Zoom() = 0;
    virtual void ZoomPageFit() = 0;
    virtual void NormalStyle(int spacing, double size) = 0;
    virtual void PageSetup() = 0;
    // The label sheet: one text column, a borderless fixed table of cols cells whose rows are
    // exactly height layout units less a point, and a left tab stop of the Normal style.
    virtual void SingleTextColumn() = 0;
    virtual void NormalSpaceAfter(int spacing) = 0;
    virtual void AddLabelTable(int cols) = 0;
    virtual void TableBordersOff() = 0;
    // Every border of the table off, the lines between its rows included; the shadow is left.
    virtual void TableBordersOffInside() = 0;
    virtual void TableRowsExactly(int height) = 0;
    virtual void NormalLeftTabCm(double cm) = 0;
    // Only the size of the selection's font.
    virtual void FontSize(double size) = 0;
    // The statements that close every document.
    virtual void Finish() = 0;

    // --- statement writers
    void WriteText(const QString& text);
    void Plain(double size) { Font(QString(), size, false, false, false); }
    void Bold(double size) { Font(QString(), size, false, true, false); }
    void Italic(double size) { Font(QString(), size, false, false, true); }
    void CellBorders(bool left, bool right, bool top, bool bottom);
    void SetRowHeight(int points, bool exact);
    void HatchCell();
    void ClearHatch();
    void RecipientCell(const QString& text);
    void StandardTabs(int indent);
    void LeaveTable();
    void HeadingRow();

    // --- fixed groups
    void Footer(bool rule);
    void CopyHeader(const QString& special, bool rule, bool title);
    void CloseScheduleTable();

protected:
    TWordPage fPage;
    bool fFirstWrite = true;
};

// Writes the document a report kind has a body writer for; false (and nothing written) for a
// kind without one. The roster-reading writers live with the report run.
bool WriteTableBody(TWordWriter& w, const TReport& report);
// The same for a report printed as one grid per recipient: the grids follow one another in
// order, each starting on a new page.
bool WriteTableBody(TWordWriter& w, const TReport& report,
                    const std::vector<const TStringGrid*>& grids);
