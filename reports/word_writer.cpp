/*
 * Turns a report's page geometry and string grids into a fixed sequence of calls on the
 * TWordWriter primitives, which each back-end renders in its own form. FromReport copies the
 * report's geometry, titles and flags into a TWordPage, and SizeT and SizeS derive font sizes from
 * its printable width. The statement writers and fixed groups (footer, copy header, table chunk)
 * combine primitives in one place, so every back-end receives the same calls in the same order.
 * WriteTableBody accepts only certain report kinds, writes the footer, then cuts each grid into
 * column chunks that each repeat the grid's first column. fFirstWrite is the only state kept
 * between calls: it lets the first CopyHeader skip its column break.
 */
#include "reports/word_writer.h"

#include <algorithm>
#include <cmath>

#include "foundation/config.h"
#include "document/roster.h"
#include "foundation/date_format.h"
#include "reports/report.h"

// Doubling, rounding and halving snaps x to the nearest half point, e.g. 10.3 → 20.6 → 21 → 10.5.
// The minimum then wins over any smaller result, so HalfPoint(12, 10.5) is 12.
double HalfPoint(double minimum, double x) {
    return std::max(minimum, std::round(x * 2.0) / 2.0);
}

// Dividing by 100 turns hundredths of a millimetre into millimetres before the fixed scale is
// applied, e.g. 18460 → 184.6 → about 523.45.
double LayoutToPoints(int value) {
    return value / 100.0 * 2.835585586;
}

TWordPage TWordPage::FromReport(const TReport& report, const QString& orgTitle) {
    TWordPage p;
    p.PaperWidth = report.PaperWidth();
    p.PaperHeight = report.PaperHeight();
    p.MarginLeft = report.MarginLeft;
    p.MarginRight = report.MarginRight;
    p.MarginTop = report.MarginTop;
    p.MarginBottom = report.MarginBottom;
    p.Landscape = report.Orientation != 0;
    p.Columns = std::max(1, report.Columns);
    p.Rows = std::max(1, report.Rows);
    p.OrgTitle = orgTitle;
    p.ReportTitle = report.Title;
    p.SpecialText = report.SpecialText;
    p.HideNonRecipients = report.HideNonRecipients;
    p.ReportType = report.ReportType;
    return p;
}

// For the default page, 21000 − 1270 − 1270 = 18460 units ≈ 523.45 pt, and 523.45 / 785 × 16 ≈
// 10.67, which rounds to 10.5 and is lifted to the minimum of 12. A printable width of 27160 gives
// ≈ 770.15 pt → 15.70 → 15.5.
double TWordWriter::SizeT() const {
    return HalfPoint(12, LayoutToPoints(fPage.PageWidth()) / 785.0 * 16.0);
}

// With T = 12 this is 8.0 → 8. With T = 15.5 it is ≈ 10.33 → 10.5.
double TWordWriter::SizeS() const {
    return HalfPoint(8, 0.666667 * SizeT());
}

// Leading tabs are counted and passed separately, so "\t\tA_B" becomes TypeText(2, "A B").
// Character 3 becomes " - ", and underscores become spaces for every report kind except the
// personnel inventory.
void TWordWriter::WriteText(const QString& text) {
    int tabs = 0;
    while (tabs < text.size() && text[tabs] == u'\t')
        ++tabs;
    QString s = text.mid(tabs);
    s.replace(kCaptionBreak, QChar(11));
    s.replace(QChar(3), QStringLiteral(" - "));
    if (fPage.ReportType != rtPersonnelInventory)
        s.replace(u'_', u' ');
    TypeText(tabs, s);
}

void TWordWriter::CellBorders(bool left, bool right, bool top, bool bottom) {
    Select(wselCell);
    CellBorder(wsLeft, left);
    CellBorder(wsRight, right);
    CellBorder(wsTop, top);
    CellBorder(wsBottom, bottom);
}

void TWordWriter::SetRowHeight(int points, bool exact) {
    Select(wselRow);
    RowHeightRule(exact);
    RowHeight(points);
}

void TWordWriter::HatchCell() {
    Select(wselCell);
    Texture(true);
}

void TWordWriter::ClearHatch() {
    Select(wselCell);
    Texture(false);
}

// A cell is marked when any non-empty line of SpecialText occurs in it. With SpecialText
// "Ann\rBob", "Bob Lee" is shaded gray. An empty SpecialText, or HideNonRecipients set, always
// leaves the cell white.
void TWordWriter::RecipientCell(const QString& text) {
    Select(wselCell);
    bool marked = false;
    if (!fPage.HideNonRecipients) {
        for (const QString& line : fPage.SpecialText.split(u'\r', Qt::SkipEmptyParts))
            marked = marked || text.contains(line);
    }
    Shading(marked ? wshGray20 : wshWhite);
    WriteText(text);
}

// The left stop is set only for a positive indent. The centre and right stops are offset by the
// indent, so with width 18460 and indent 0 they fall at 9230 and 18460.
void TWordWriter::StandardTabs(int indent) {
    ClearTabs();
    const int width = fPage.PageWidth();
    if (indent > 0)
        TabStop(waLeft, indent);
    TabStop(waCenter, indent + width / 2);
    TabStop(waRight, indent + width);
}

void TWordWriter::LeaveTable() {
    MoveRightChars(1);
    WriteText(QStringLiteral(" "));
}

void TWordWriter::HeadingRow() {
    HeadingFormatToggle();
    Select(wselRow);
    Shading(wshGray20);
}

// The column count is at least 1. Every edge of the footer row is switched off, except that rule
// draws a thin top edge. The page field is typed only in a single-column footer. Seek(wstMain) at
// the end sends later writes back to the body.
void TWordWriter::Footer(bool rule) {
    const int cols = std::max(1, fPage.Columns);
    Seek(wstFooter);
    AddTable(1, cols, wafFixed);
    Select(wselRow);
    CellBorder(wsLeft, false);
    CellBorder(wsRight, false);
    if (rule) {
        CellBorder(wsTop, true);
        CellBorderWidth(wsTop, false);
    } else {
        CellBorder(wsTop, false);
    }
    CellBorder(wsBottom, false);
    CellBorder(wsVertical, false);
    // The cursor starts in the first cell, so it moves right only before each later column.
    for (int c = 0; c < cols; ++c) {
        if (c > 0)
            MoveRightCells(1);
        StandardTabs(0);
        ParagraphSpacingSingle();
        Font(QStringLiteral("Staccato222 BT"), 8, false, false, false);
        WriteText(kProductName + QStringLiteral("\u2122 ") + kFileVersionText);
        Font(QStringLiteral("Arial"), 10, false, false, false);
        WriteText(QStringLiteral("\t"));
        if (cols == 1) {
            WriteText(QStringLiteral("Page: "));
            PageField();
        }
        Font(QStringLiteral("Arial"), 9, false, false, false);
        WriteText(QStringLiteral("\t"));
        WriteText(QStringLiteral("Printed: ") + fPage.PrintedDate);
        Paragraph();
    }
    Seek(wstMain);
}

// fFirstWrite makes every copy after the first begin with a column break. With t = 12 the
// organisation title is HalfPoint(12, 9) = 12 and the special text HalfPoint(10, 8) = 10, bold.
void TWordWriter::CopyHeader(const QString& special, bool rule, bool title) {
    if (!fFirstWrite)
        InsertBreak(wbColumn);
    fFirstWrite = false;
    const double t = SizeT();
    StandardTabs(0);
    Font(QStringLiteral("Arial"), HalfPoint(12, 0.75 * t), false, false, false);
    WriteText(fPage.OrgTitle);
    Font(QStringLiteral("Arial"), HalfPoint(10, 0.666667 * t), false, true, false);
    // The two tabs carry the special text past the centre stop to the right stop that
    // StandardTabs(0) set.
    if (!special.isEmpty())
        WriteText(QStringLiteral("\t\t") + special);
    if (title) {
        Paragraph();
        Font(QStringLiteral("Arial"), t, false, false, false);
        WriteText(fPage.ReportTitle);
        ParagraphAlign(waCenter);
        Paragraph();
    }
    Font(QStringLiteral("Arial"), 8, false, false, false);
    if (rule) {
        ParagraphBorder(wsTop, true);
        ParagraphBorderThin(wsTop);
    }
    ParagraphAlign(waLeft);
    Paragraph();
}

void TWordWriter::CloseScheduleTable() {
    TableAutoFitContent();
    ZoomPageFit();
    Select(wselRow);
    DeleteRows();
    ParagraphBorder(wsTop, false);
}

namespace {

// The table has column 0 plus columns first..last, hence last − first + 2 columns. The loop visits
// 0, then first through last, so first = 4 and last = 6 visits 0, 4, 5, 6. The call (1, 0) visits
// only column 0.
void TableChunk(TWordWriter& w, const TStringGrid& grid, int first, int last) {
    const double t = w.SizeT();
    w.Zoom();
    w.NormalStyle(3, 9);
    w.StandardTabs(0);
    w.Font(QStringLiteral("Arial"), HalfPoint(12, 0.75 * t), false, true, false);
    w.WriteText(w.Page().OrgTitle);
    w.Font(QStringLiteral("Arial"), HalfPoint(11, 0.666667 * t), false, true, false);
    w.Paragraph();
    w.WriteText(w.Page().ReportTitle);
    w.Paragraph();
    w.Paragraph();
    w.Font(QStringLiteral("Arial"), 9, false, false, false);
    w.AddTable(grid.RowCount(), last - first + 2, wafContent);
    w.Select(wselRow);
    w.HeadingFormatToggle();
    w.Shading(wshGray20);
    w.Font(QStringLiteral("Arial"), 9, false, true, false);
    w.MoveLeftChars(1);
    w.Select(wselColumn);
    w.Shading(wshGray20);
    w.Font(QStringLiteral("Arial"), 9, false, true, false);
    w.MoveLeftChars(1);
    for (int row = 0; row < grid.RowCount(); ++row) {
        for (int col = 0; col <= last; col = col == 0 ? first : col + 1) {
            // Only data cells are right-aligned; the heading row and the label column keep their
            // alignment.
            if (row > 0 && col > 0)
                w.ParagraphAlign(waRight);
            w.WriteText(grid.Cell(col, row));
            w.MoveRightCells(1);
        }
    }
    w.Select(wselRow);
    w.DeleteRows();
}

}  // namespace

bool WriteTableBody(TWordWriter& w, const TReport& report) {
    return WriteTableBody(w, report, {&report.Table});
}

// The kind is checked before the footer, so a refused kind writes nothing.
bool WriteTableBody(TWordWriter& w, const TReport& report,
                    const std::vector<const TStringGrid*>& grids) {
    switch (report.ReportType) {
    case rtPersonnelInventory:
    case rtRoleDistribution:
    case rtSatisfiedPrefs:
    case rtDistributionSummary:
    case rtAbsences:
    case rtMasterII:
    case rtPersonalProfile:
    case rtAbsenceSummary:
        break;
    default:
        return false;
    }
    w.Footer(true);
    bool firstPage = true;
    for (const TStringGrid* grid : grids) {
        const int cols = grid->ColCount();
        // A MaxTableCols of 1 or less means no split: max(2, cols) makes the chunk width cols − 1,
        // so every data column fits in one chunk. With cols = 10 and MaxTableCols = 4, the chunk
        // width is 3 and the chunks are 1–3, 4–6 and 7–9, each on its own page.
        int maxCols = report.MaxTableCols;
        if (maxCols <= 1)
            maxCols = std::max(2, cols);
        if (!firstPage)
            w.InsertBreak(wbPage);
        firstPage = false;
        // A grid with one column or none gets only its label column.
        if (cols <= 1) {
            TableChunk(w, *grid, 1, 0);
            continue;
        }
        const int chunk = maxCols - 1;
        for (int first = 1; first < cols; first += chunk) {
            if (first > 1)
                w.InsertBreak(wbPage);
            TableChunk(w, *grid, first, std::min(cols - 1, first + chunk - 1));
        }
    }
    return true;
}
