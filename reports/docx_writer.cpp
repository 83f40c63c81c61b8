/*
 * Builds a Word document in memory through cursor-style editing calls and packs it as a .docx zip
 * archive. Edits act on the story picked by Seek, among them the main, header and footer stories.
 * Each story is a list of blocks, each either one paragraph or one table, with a cursor made of
 * block, row, column and an optional selection. The current font in fFormat goes onto each new run
 * and is reloaded from a cell's format whenever the cursor enters that cell. Nothing is written
 * until Package, which runs the stories through TSerial into WordprocessingML parts, adds the
 * styles, content-type and relationship parts, and zips them with libzip; SaveToFile writes the
 * result through QSaveFile.
 */
#include "reports/docx_writer.h"

#include <QBuffer>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <zip.h>

// The story's selection value for a whole table, next to those of TWordSelect.
constexpr int kSelTable = 3;

// Run formatting: an empty Name or a Size of 0 means unset, and RunProps then writes no font or
// size element, so the style defaults apply.
struct TDocxWriter::TFormat {
    QString Name;
    double Size = 0;
    bool Underline = false;
    bool Bold = false;
    bool Italic = false;
};

struct TDocxWriter::TRun {
    // Only rkText runs use Text; breaks carry no formatting, while a page field keeps the font it
    // was inserted with.
    enum TKind { rkText, rkPageBreak, rkColumnBreak, rkPageField };
    TKind Kind = rkText;
    QString Text;
    TFormat Format;
};

struct TDocxWriter::TPara {
    std::vector<TRun> Runs;
    TWordAlign Align = waLeft;
    // Per side (left, right, top, bottom): 0 none, 1 single.
    int BorderTop = 0;
    int BorderBottom = 0;
    bool SpacingSingle = false;
    // Tab stops as alignment and position in layout units; Twips converts the position when it is
    // written.
    std::vector<std::pair<TWordAlign, int>> Tabs;

    // A copy that keeps alignment, borders, spacing and tabs but drops the runs, so a new
    // paragraph continues the look of the one before it.
    TPara FormatOnly() const {
        TPara p = *this;
        p.Runs.clear();
        return p;
    }
    // True only when there are no runs, so a paragraph holding one run of empty text still counts
    // as having content.
    bool Empty() const { return Runs.empty(); }
};

struct TDocxWriter::TCell {
    // Starts with one empty paragraph, so Para() can always take Paras.back() of a cell.
    std::vector<TPara> Paras{TPara()};
    TFormat Format;
    // -1 means no shading; any other value indexes the fill table used when the cell is written.
    int Shade = -1;
    bool Hatch = false;
    // left, right, top, bottom: -1 the table's, 0 none, 1 single, 2 1.5 pt.
    int Borders[4] = {-1, -1, -1, -1};
    bool VCenter = false;
    // The number of grid columns the cell covers; MergeCells adds up spans.
    int Span = 1;

    // Keeps only the last paragraph, emptied, so a copied cell looks like where typing in the
    // original would continue.
    TCell FormatOnly() const {
        TCell c = *this;
        c.Paras = {Paras.back().FormatOnly()};
        return c;
    }
};

struct TDocxWriter::TRow {
    std::vector<TCell> Cells;
    bool Heading = false;
    // Height in points, written as twips (points × 20); 0 writes no height, and Exact picks an
    // exact rather than an at-least rule.
    int Height = 0;
    bool Exact = false;
};

struct TDocxWriter::TTable {
    std::vector<TRow> Rows;
    // The grid column count; rows can hold fewer cells after a merge, and their spans are clipped
    // to this when written.
    int Cols = 1;
    TWordAutoFit Fit = wafContent;
    bool Borders = true;
};

// A table when Table is set, otherwise the paragraph Para; AddTable keeps a paragraph block after
// every table it inserts.
struct TDocxWriter::TBlock {
    std::unique_ptr<TTable> Table;
    TPara Para;
};

struct TDocxWriter::TStory {
    std::vector<TBlock> Blocks;
    // The cursor: Block indexes Blocks, and Row and Col matter only while that block is a table.
    int Block = 0;
    int Row = 0;
    int Col = 0;
    // -1 none, else a TWordSelect.
    int Sel = -1;

    // A story starts with one empty paragraph, so Block() and Para() have a target before anything
    // is typed.
    TStory() { Blocks.emplace_back(); }
};

// Each story slot gets its own TStory, so switching stories with Seek keeps each one's content and
// cursor apart.
TDocxWriter::TDocxWriter(const TWordPage& page)
    : TWordWriter(page), fFormat(std::make_unique<TFormat>()) {
    for (auto& s : fStories)
        s = std::make_unique<TStory>();
}

TDocxWriter::~TDocxWriter() = default;

TDocxWriter::TStory& TDocxWriter::Story() {
    return *fStories[fCurrent];
}

TDocxWriter::TBlock& TDocxWriter::Block() {
    return Story().Blocks[Story().Block];
}

TDocxWriter::TTable* TDocxWriter::Table() {
    return Block().Table.get();
}

// Returns null outside a table; callers use this to tell whether the cursor sits in a cell.
TDocxWriter::TCell* TDocxWriter::Cell() {
    TTable* t = Table();
    if (!t)
        return nullptr;
    TStory& s = Story();
    return &t->Rows[s.Row].Cells[s.Col];
}

// Text always goes into the last paragraph of the current cell, or into the block's paragraph
// outside a table.
TDocxWriter::TPara& TDocxWriter::Para() {
    TCell* c = Cell();
    return c ? c->Paras.back() : Block().Para;
}

// With no selection or a cell selection this yields just the current cell, so formatting calls
// still affect the cell under the cursor; outside a table it is empty.
std::vector<TDocxWriter::TCell*> TDocxWriter::Selected() {
    std::vector<TCell*> out;
    TTable* t = Table();
    if (!t)
        return out;
    TStory& s = Story();
    if (s.Sel == wselRow) {
        for (TCell& c : t->Rows[s.Row].Cells)
            out.push_back(&c);
    } else if (s.Sel == wselColumn) {
        for (TRow& r : t->Rows) {
            // Rows shortened by a merge may lack this column, and those rows are skipped.
            if (s.Col < int(r.Cells.size()))
                out.push_back(&r.Cells[s.Col]);
        }
    } else if (s.Sel == kSelTable) {
        for (TRow& r : t->Rows)
            for (TCell& c : r.Cells)
                out.push_back(&c);
    } else {
        out.push_back(Cell());
    }
    return out;
}

// Typing inside a cell uses that cell's font, so the current font is reloaded on each move into a
// cell.
void TDocxWriter::EnterCell() {
    if (TCell* c = Cell())
        *fFormat = c->Format;
}

// Word's selection collapses to the first cell of a selected row or column.
void TDocxWriter::CollapseSelection() {
    TStory& s = Story();
    if (s.Sel == wselRow)
        s.Col = 0;
    else if (s.Sel == wselColumn)
        s.Row = 0;
    else if (s.Sel == kSelTable)
        s.Row = s.Col = 0;
    s.Sel = -1;
    EnterCell();
}

// Goes to the block after the table, normally the paragraph AddTable placed there; the min keeps
// the index in range if the table is the last block.
void TDocxWriter::LeaveTableForward() {
    TStory& s = Story();
    s.Block = std::min(s.Block + 1, int(s.Blocks.size()) - 1);
    s.Row = s.Col = 0;
    s.Sel = -1;
    if (Table())
        EnterCell();
}

// Moves one cell right, wrapping to the next row's first cell. Past the last cell it either stays
// on that cell (grow false) or adds a row. Example: in a 2×3 table at row 1, column 2, Col becomes
// 3 and wraps to 0, Row becomes 2 and hits the end, so with grow a third row is appended and the
// cursor lands on its first cell.
void TDocxWriter::StepRight(bool grow) {
    TTable* t = Table();
    TStory& s = Story();
    if (++s.Col < int(t->Rows[s.Row].Cells.size()))
        return;
    s.Col = 0;
    if (++s.Row < int(t->Rows.size()))
        return;
    if (!grow) {
        --s.Row;
        s.Col = int(t->Rows[s.Row].Cells.size()) - 1;
        return;
    }
    // Moving on from the last cell adds a row formatted like the last one.
    TRow row;
    for (const TCell& c : t->Rows.back().Cells)
        row.Cells.push_back(c.FormatOnly());
    row.Height = t->Rows.back().Height;
    row.Exact = t->Rows.back().Exact;
    t->Rows.push_back(std::move(row));
}

// Name and size change only when given, but the three style flags are always overwritten. The
// result is also stamped onto every selected cell, so the font follows the cursor back into those
// cells.
void TDocxWriter::Font(const QString& name, double size, bool underline, bool bold,
                       bool italic) {
    if (!name.isEmpty())
        fFormat->Name = name;
    if (size > 0)
        fFormat->Size = size;
    fFormat->Underline = underline;
    fFormat->Bold = bold;
    fFormat->Italic = italic;
    for (TCell* c : Selected())
        c->Format = *fFormat;
}

void TDocxWriter::TypeText(int leadingTabs, const QString& text) {
    // A row or column selection collapses before typing, as Word does; the current font is saved
    // and restored because EnterCell would otherwise replace it with the cell's stored format.
    if (Story().Sel == wselRow || Story().Sel == wselColumn) {
        const TFormat keep = *fFormat;
        CollapseSelection();
        *fFormat = keep;
    }
    Story().Sel = -1;
    TRun run;
    run.Text = QString(leadingTabs, u'\t') + text;
    run.Format = *fFormat;
    Para().Runs.push_back(std::move(run));
}

void TDocxWriter::Paragraph() {
    // Inside a cell a new paragraph stays in that cell; outside a table a new paragraph block is
    // inserted after the current one and becomes current, keeping its formatting.
    if (TCell* c = Cell()) {
        c->Paras.push_back(c->Paras.back().FormatOnly());
        return;
    }
    TStory& s = Story();
    TBlock next;
    next.Para = Block().Para.FormatOnly();
    s.Blocks.insert(s.Blocks.begin() + s.Block + 1, std::move(next));
    ++s.Block;
}

void TDocxWriter::InsertBreak(TWordBreak kind) {
    TRun run;
    run.Kind = kind == wbPage ? TRun::rkPageBreak : TRun::rkColumnBreak;
    Para().Runs.push_back(run);
}

void TDocxWriter::PageField() {
    TRun run;
    run.Kind = TRun::rkPageField;
    run.Format = *fFormat;
    Para().Runs.push_back(run);
}

void TDocxWriter::ParagraphAlign(TWordAlign align) {
    Para().Align = align;
}

void TDocxWriter::ParagraphSpacingSingle() {
    Para().SpacingSingle = true;
}

void TDocxWriter::ParagraphBorder(TWordSide side, bool single) {
    if (side == wsTop)
        Para().BorderTop = single;
    else if (side == wsBottom)
        Para().BorderBottom = single;
}

// Takes no action for any side.
void TDocxWriter::ParagraphBorderThin(TWordSide) {}

void TDocxWriter::TabStop(TWordAlign align, int position) {
    Para().Tabs.emplace_back(align, position);
}

void TDocxWriter::ClearTabs() {
    Para().Tabs.clear();
}

// Switches the target story; its cursor resumes where that story was left.
void TDocxWriter::Seek(TWordStory story) {
    fCurrent = story;
}

void TDocxWriter::AddTable(int rows, int cols, TWordAutoFit fit) {
    // At least one row, and the column count is held between 1 and 63.
    rows = std::max(1, rows);
    cols = std::clamp(cols, 1, 63);
    auto table = std::make_unique<TTable>();
    table->Cols = cols;
    table->Fit = fit;
    // Every cell starts from the current font and paragraph formatting, except that alignment goes
    // back to left and top and bottom borders are cleared, so a centred or ruled heading does not
    // carry into the table.
    TCell cell;
    cell.Format = *fFormat;
    cell.Paras = {Para().FormatOnly()};
    cell.Paras[0].Align = waLeft;
    cell.Paras[0].BorderTop = cell.Paras[0].BorderBottom = 0;
    for (int r = 0; r < rows; ++r) {
        TRow row;
        row.Cells.assign(cols, cell);
        table->Rows.push_back(std::move(row));
    }
    TStory& s = Story();
    TBlock block;
    block.Table = std::move(table);
    // If the current block is already a table or a paragraph with text, the new table goes after
    // it, followed by a new paragraph, and the cursor moves onto the table. Otherwise the table
    // goes in front of the current empty paragraph, which then follows it, and the unchanged Block
    // index now points at the table.
    if (Table() || !Block().Para.Empty()) {
        // A table goes after the current one or after a paragraph with text, and a paragraph
        // always follows a table.
        TBlock after;
        after.Para = Table() ? TPara() : Block().Para.FormatOnly();
        s.Blocks.insert(s.Blocks.begin() + s.Block + 1, std::move(after));
        s.Blocks.insert(s.Blocks.begin() + s.Block + 1, std::move(block));
        ++s.Block;
    } else {
        s.Blocks.insert(s.Blocks.begin() + s.Block, std::move(block));
    }
    s.Row = s.Col = 0;
    s.Sel = -1;
}

void TDocxWriter::TableAutoFitContent() {
    if (TTable* t = Table())
        t->Fit = wafContent;
}

// When a row or column is selected, collapsing it counts as the first of the n moves. Moving past
// the last cell adds rows, and the cursor ends with the reached cell selected.
void TDocxWriter::MoveRightCells(int n, bool) {
    if (!Table())
        return;
    TStory& s = Story();
    if (n > 0 && (s.Sel == wselRow || s.Sel == wselColumn)) {
        CollapseSelection();
        --n;
    }
    for (int i = 0; i < n; ++i)
        StepRight(true);
    s.Sel = wselCell;
    EnterCell();
}

// Each step moves one cell, without adding rows. From the table's last cell it leaves the table
// for the next block; outside a table it moves to the next block, if there is one.
void TDocxWriter::MoveRightChars(int n, bool) {
    for (int i = 0; i < n; ++i) {
        TTable* t = Table();
        TStory& s = Story();
        if (t) {
            const bool last = s.Row == int(t->Rows.size()) - 1 &&
                              s.Col == int(t->Rows[s.Row].Cells.size()) - 1;
            if (last) {
                LeaveTableForward();
            } else {
                StepRight(false);
                s.Sel = -1;
                EnterCell();
            }
        } else if (s.Block + 1 < int(s.Blocks.size())) {
            ++s.Block;
            s.Row = s.Col = 0;
            if (Table())
                EnterCell();
        }
    }
}

// Collapsing any selection counts as one step. Later steps move back a cell at a time but stop at
// the first cell, never leaving the table, and the loop ends once the cursor is outside a table.
void TDocxWriter::MoveLeftChars(int n) {
    TStory& s = Story();
    if (n > 0 && s.Sel >= 0) {
        CollapseSelection();
        --n;
    }
    for (int i = 0; i < n && Table(); ++i) {
        if (s.Col > 0) {
            --s.Col;
        } else if (s.Row > 0) {
            --s.Row;
            s.Col = int(Table()->Rows[s.Row].Cells.size()) - 1;
        }
        EnterCell();
    }
}

// Each step goes up a row, or to the previous block; arriving at a table lands on its last row.
// The column is clamped to the shorter width of a merged row.
void TDocxWriter::MoveUp(int n) {
    TStory& s = Story();
    s.Sel = -1;
    for (int i = 0; i < n; ++i) {
        if (Table() && s.Row > 0) {
            --s.Row;
        } else if (s.Block > 0) {
            --s.Block;
            if (TTable* t = Table())
                s.Row = int(t->Rows.size()) - 1;
        }
        if (TTable* t = Table())
            s.Col = std::min(s.Col, int(t->Rows[s.Row].Cells.size()) - 1);
    }
    if (Table())
        EnterCell();
}

// Each step goes down a row, or to the next block, entering a table at its first cell; in the last
// row of a table the step leaves for the following block.
void TDocxWriter::MoveDown(int n) {
    TStory& s = Story();
    s.Sel = -1;
    for (int i = 0; i < n; ++i) {
        if (TTable* t = Table(); t && s.Row + 1 < int(t->Rows.size())) {
            ++s.Row;
            s.Col = std::min(s.Col, int(t->Rows[s.Row].Cells.size()) - 1);
        } else if (s.Block + 1 < int(s.Blocks.size())) {
            ++s.Block;
            s.Row = s.Col = 0;
        }
    }
    if (Table())
        EnterCell();
}

// Inserts n rows shaped like the current row, ahead of it, so the cursor stays at the same index
// and is now on the first new row, selected as a row.
void TDocxWriter::InsertRowsAbove(int n) {
    TTable* t = Table();
    if (!t || n <= 0)
        return;
    TStory& s = Story();
    TRow row;
    for (const TCell& c : t->Rows[s.Row].Cells)
        row.Cells.push_back(c.FormatOnly());
    t->Rows.insert(t->Rows.begin() + s.Row, size_t(n), row);
    s.Col = 0;
    s.Sel = wselRow;
    EnterCell();
}

void TDocxWriter::Select(TWordSelect what) {
    if (Table())
        Story().Sel = what;
}

// Removes only the cursor's row, whatever is selected. If the table becomes empty its block is
// removed and the cursor moves to the block that followed it; removing the last row of a longer
// table moves the cursor out past the table.
void TDocxWriter::DeleteRows() {
    TTable* t = Table();
    if (!t)
        return;
    TStory& s = Story();
    t->Rows.erase(t->Rows.begin() + s.Row);
    s.Sel = -1;
    s.Col = 0;
    if (t->Rows.empty()) {
        s.Blocks.erase(s.Blocks.begin() + s.Block);
        s.Row = 0;
        if (Table())
            EnterCell();
    } else if (s.Row >= int(t->Rows.size())) {
        LeaveTableForward();
    } else {
        EnterCell();
    }
}

// Acts only on a row selection. The row becomes one cell with the first cell's format and
// paragraphs, plus every non-empty paragraph of the others; spans add up, so three single cells
// become one cell of span 3.
void TDocxWriter::MergeCells() {
    TTable* t = Table();
    TStory& s = Story();
    if (!t || s.Sel != wselRow)
        return;
    std::vector<TCell>& cells = t->Rows[s.Row].Cells;
    TCell merged = cells.front();
    for (size_t i = 1; i < cells.size(); ++i) {
        merged.Span += cells[i].Span;
        for (const TPara& p : cells[i].Paras) {
            if (!p.Empty())
                merged.Paras.push_back(p);
        }
    }
    cells = {merged};
    s.Col = 0;
}

void TDocxWriter::HeadingFormatToggle() {
    if (TTable* t = Table())
        t->Rows[Story().Row].Heading = !t->Rows[Story().Row].Heading;
}

// With the whole table selected every row becomes a heading row; otherwise only the cursor's row
// does.
void TDocxWriter::HeadingFormatOn() {
    TTable* t = Table();
    if (!t)
        return;
    TStory& s = Story();
    if (s.Sel == kSelTable) {
        for (TRow& r : t->Rows)
            r.Heading = true;
    } else {
        t->Rows[s.Row].Heading = true;
    }
}

void TDocxWriter::SelectTable() {
    if (!Table())
        return;
    // The selection starts at the first cell, which the next row or cell selection takes.
    TStory& st = Story();
    st.Sel = kSelTable;
    st.Row = st.Col = 0;
    EnterCell();
}

void TDocxWriter::Shading(TWordShade shade) {
    for (TCell* c : Selected())
        c->Shade = shade;
}

void TDocxWriter::Texture(bool diagonalUp) {
    for (TCell* c : Selected())
        c->Hatch = diagonalUp;
}

// For a vertical edge only a row selection counts, and only edges between selected cells are set:
// the first cell gets its right edge, the last its left, and the middle ones both. Other sides
// apply to every selected cell.
void TDocxWriter::CellBorder(TWordSide side, bool single) {
    TTable* t = Table();
    if (!t)
        return;
    if (side == wsVertical) {
        // The inner vertical edges of the selection.
        const std::vector<TCell*> cells = Selected();
        if (Story().Sel != wselRow)
            return;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                cells[i]->Borders[wsLeft] = single;
            if (i + 1 < cells.size())
                cells[i]->Borders[wsRight] = single;
        }
        return;
    }
    for (TCell* c : Selected())
        c->Borders[side] = single;
}

// Sets a single line of 1.5 pt (thick) or the normal width; vertical edges are ignored.
void TDocxWriter::CellBorderWidth(TWordSide side, bool thick) {
    if (side == wsVertical)
        return;
    for (TCell* c : Selected())
        c->Borders[side] = thick ? 2 : 1;
}

void TDocxWriter::CellVerticalCenter() {
    for (TCell* c : Selected())
        c->VCenter = true;
}

// Both row calls act on the cursor's row only.
void TDocxWriter::RowHeightRule(bool exact) {
    if (TTable* t = Table())
        t->Rows[Story().Row].Exact = exact;
}

void TDocxWriter::RowHeight(int points) {
    if (TTable* t = Table())
        t->Rows[Story().Row].Height = points;
}

// Clearing fNormalSpaceAfter makes the Normal style use the same spacing after a paragraph as
// before it.
void TDocxWriter::NormalStyle(int spacing, double size) {
    fNormalSpacing = spacing;
    fNormalSpaceAfter = -1;
    fNormalSize = size;
}

// A single fixed-width row; further rows come from StepRight when the cursor moves past the last
// cell.
void TDocxWriter::AddLabelTable(int cols) {
    AddTable(1, cols, wafFixed);
}

void TDocxWriter::TableBordersOff() {
    if (TTable* t = Table())
        t->Borders = false;
}

void TDocxWriter::TableBordersOffInside() {
    TableBordersOff();
}

void TDocxWriter::TableRowsExactly(int height) {
    TTable* t = Table();
    if (!t)
        return;
    // Height is in layout units and the rows are a point less, as the script writes it.
    const int points = std::max(1, int(std::floor(LayoutToPoints(height))) - 1);
    for (TRow& row : t->Rows) {
        row.Height = points;
        row.Exact = true;
    }
}

// Changes only the size of the current font: the style flags stay as they are, and selected cells
// are left alone.
void TDocxWriter::FontSize(double size) {
    if (size > 0)
        fFormat->Size = size;
}

// --- serialising

namespace {

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kR =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Converts layout units to twips at 2540 units to 1440 twips, rounded; 1000 units give 566.9, so
// 567.
int Twips(double layout) {
    return int(std::lround(layout * 1440.0 / 2540.0));
}

// Characters XML 1.0 cannot hold are left out; tabs and line breaks become their own elements.
QString XmlSafe(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += c;
            out += s[++i];
            continue;
        }
        if (c.isSurrogate() || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            continue;
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != QChar(11))
            continue;
        out += c;
    }
    return out;
}

// Wraps a QXmlStreamWriter that writes into fBytes. fBytes is declared first so it exists before
// the writer is built on its address. Empty puts every attribute in the w namespace.
class TXml {
public:
    TXml() : fWriter(&fBytes) {
        fWriter.setAutoFormatting(false);
        fWriter.writeStartDocument(QStringLiteral("1.0"), true);
    }
    QXmlStreamWriter& operator*() { return fWriter; }
    QXmlStreamWriter* operator->() { return &fWriter; }
    void Empty(const QString& name, std::initializer_list<std::pair<QString, QString>> attrs) {
        fWriter.writeEmptyElement(kW, name);
        for (const auto& [k, v] : attrs)
            fWriter.writeAttribute(kW, k, v);
    }
    void Start(const QString& name) { fWriter.writeStartElement(kW, name); }
    void End() { fWriter.writeEndElement(); }
    // Closes the document and returns the bytes, or an empty array plus an error naming the part
    // if the writer failed; callers test for emptiness.
    QByteArray Done(QString* error, const QString& part) {
        fWriter.writeEndDocument();
        if (fWriter.hasError()) {
            if (error)
                *error = QStringLiteral("%1 could not be written").arg(part);
            return {};
        }
        return fBytes;
    }

private:
    QByteArray fBytes;
    QXmlStreamWriter fWriter;
};

// Any alignment other than centre or right is written as left.
QString AlignName(TWordAlign a) {
    return a == waCenter ? QStringLiteral("center")
                         : (a == waRight ? QStringLiteral("right") : QStringLiteral("left"));
}

}  // namespace

namespace {

struct TSerial {
    TXml& x;
    int pageWidth;

    // Writes the run properties; the size is in half-points, so 10.5 pt becomes 21.
    void RunProps(const TDocxWriter::TFormat& f) {
        x.Start(QStringLiteral("rPr"));
        if (!f.Name.isEmpty()) {
            x.Empty(QStringLiteral("rFonts"), {{QStringLiteral("ascii"), f.Name},
                                               {QStringLiteral("hAnsi"), f.Name},
                                               {QStringLiteral("cs"), f.Name}});
        }
        if (f.Bold)
            x.Empty(QStringLiteral("b"), {});
        if (f.Italic)
            x.Empty(QStringLiteral("i"), {});
        if (f.Underline)
            x.Empty(QStringLiteral("u"), {{QStringLiteral("val"), QStringLiteral("single")}});
        if (f.Size > 0) {
            x.Empty(QStringLiteral("sz"),
                    {{QStringLiteral("val"), QString::number(std::lround(f.Size * 2))}});
        }
        x.End();
    }

    // Splits text into preserved-space t elements between tab and br elements. Each of CR, LF and
    // code 11 makes its own break, so "a\r\nb" gives a, two breaks and b.
    void Text(const QString& text) {
        QString chunk;
        const auto flush = [&] {
            if (chunk.isEmpty())
                return;
            x->writeStartElement(kW, QStringLiteral("t"));
            x->writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            x->writeCharacters(chunk);
            x->writeEndElement();
            chunk.clear();
        };
        for (QChar c : XmlSafe(text)) {
            if (c == u'\t') {
                flush();
                x.Empty(QStringLiteral("tab"), {});
            } else if (c == QChar(11) || c == u'\n' || c == u'\r') {
                flush();
                x.Empty(QStringLiteral("br"), {});
            } else {
                chunk += c;
            }
        }
        flush();
    }

    // The pPr children are written in the order the WordprocessingML schema sequence gives them:
    // borders, tabs, spacing, then justification.
    void Para(const TDocxWriter::TPara& p) {
        x.Start(QStringLiteral("p"));
        x.Start(QStringLiteral("pPr"));
        if (p.BorderTop || p.BorderBottom) {
            x.Start(QStringLiteral("pBdr"));
            const auto edge = [&](const QString& name) {
                // A top or bottom paragraph rule: a single line of 4 eighths of a point.
                x.Empty(name, {{QStringLiteral("val"), QStringLiteral("single")},
                               {QStringLiteral("sz"), QStringLiteral("4")},
                               {QStringLiteral("space"), QStringLiteral("1")},
                               {QStringLiteral("color"), QStringLiteral("auto")}});
            };
            if (p.BorderTop)
                edge(QStringLiteral("top"));
            if (p.BorderBottom)
                edge(QStringLiteral("bottom"));
            x.End();
        }
        if (!p.Tabs.empty()) {
            x.Start(QStringLiteral("tabs"));
            for (const auto& [align, pos] : p.Tabs) {
                x.Empty(QStringLiteral("tab"), {{QStringLiteral("val"), AlignName(align)},
                                                {QStringLiteral("pos"), QString::number(Twips(pos))}});
            }
            x.End();
        }
        if (p.SpacingSingle) {
            // Zero space before and after with single line height (240 with auto rule).
            x.Empty(QStringLiteral("spacing"), {{QStringLiteral("before"), QStringLiteral("0")},
                                                {QStringLiteral("after"), QStringLiteral("0")},
                                                {QStringLiteral("line"), QStringLiteral("240")},
                                                {QStringLiteral("lineRule"), QStringLiteral("auto")}});
        }
        x.Empty(QStringLiteral("jc"), {{QStringLiteral("val"), AlignName(p.Align)}});
        x.End();
        for (const TDocxWriter::TRun& r : p.Runs) {
            if (r.Kind == TDocxWriter::TRun::rkPageField) {
                // A simple PAGE field; the run inside holds its displayed result, here 1.
                x.Start(QStringLiteral("fldSimple"));
                x->writeAttribute(kW, QStringLiteral("instr"), QStringLiteral(" PAGE "));
                x.Start(QStringLiteral("r"));
                RunProps(r.Format);
                Text(QStringLiteral("1"));
                x.End();
                x.End();
                continue;
            }
            x.Start(QStringLiteral("r"));
            if (r.Kind == TDocxWriter::TRun::rkText) {
                RunProps(r.Format);
                Text(r.Text);
            } else {
                x.Empty(QStringLiteral("br"),
                        {{QStringLiteral("type"), r.Kind == TDocxWriter::TRun::rkPageBreak
                                                      ? QStringLiteral("page")
                                                      : QStringLiteral("column")}});
            }
            x.End();
        }
        x.End();
    }

    // -1 writes nothing so the table's border applies; 0 writes nil to remove it; 1 and 2 write
    // single lines of 4 and 12 eighths of a point.
    void Border(const QString& name, int kind) {
        if (kind < 0)
            return;
        if (kind == 0) {
            x.Empty(name, {{QStringLiteral("val"), QStringLiteral("nil")}});
            return;
        }
        x.Empty(name, {{QStringLiteral("val"), QStringLiteral("single")},
                       {QStringLiteral("sz"), kind == 2 ? QStringLiteral("12") : QStringLiteral("4")},
                       {QStringLiteral("space"), QStringLiteral("0")},
                       {QStringLiteral("color"), QStringLiteral("auto")}});
    }

    void Table(const TDocxWriter::TTable& t) {
        // All columns share the text width equally. Example: 17000 layout units is 9638 twips, so
        // 3 columns are 3212 each and a fixed table is 9636 wide.
        const int colWidth = Twips(pageWidth) / std::max(1, t.Cols);
        x.Start(QStringLiteral("tbl"));
        x.Start(QStringLiteral("tblPr"));
        if (t.Fit == wafFixed) {
            x.Empty(QStringLiteral("tblW"), {{QStringLiteral("w"), QString::number(colWidth * t.Cols)},
                                             {QStringLiteral("type"), QStringLiteral("dxa")}});
        } else {
            x.Empty(QStringLiteral("tblW"), {{QStringLiteral("w"), QStringLiteral("0")},
                                             {QStringLiteral("type"), QStringLiteral("auto")}});
        }
        x.Empty(QStringLiteral("jc"), {{QStringLiteral("val"), QStringLiteral("center")}});
        x.Start(QStringLiteral("tblBorders"));
        // Every edge of the table, inner ones included, is either single or removed as one choice.
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
            Border(QLatin1String(side), t.Borders ? 1 : 0);
        x.End();
        x.Empty(QStringLiteral("tblLayout"),
                {{QStringLiteral("type"), t.Fit == wafFixed ? QStringLiteral("fixed")
                                                             : QStringLiteral("autofit")}});
        x.End();
        x.Start(QStringLiteral("tblGrid"));
        for (int c = 0; c < t.Cols; ++c)
            x.Empty(QStringLiteral("gridCol"), {{QStringLiteral("w"), QString::number(colWidth)}});
        x.End();
        for (const TDocxWriter::TRow& row : t.Rows) {
            x.Start(QStringLiteral("tr"));
            x.Start(QStringLiteral("trPr"));
            // Rows are always kept from splitting across pages.
            x.Empty(QStringLiteral("cantSplit"), {});
            if (row.Heading)
                x.Empty(QStringLiteral("tblHeader"), {});
            if (row.Height > 0) {
                x.Empty(QStringLiteral("trHeight"),
                        {{QStringLiteral("val"), QString::number(row.Height * 20)},
                         {QStringLiteral("hRule"),
                          row.Exact ? QStringLiteral("exact") : QStringLiteral("atLeast")}});
            }
            x.End();
            int used = 0;
            for (const TDocxWriter::TCell& cell : row.Cells) {
                // A span is clipped to the grid columns still free in the row, so spans never run
                // past the table's column count.
                const int span = std::min(cell.Span, t.Cols - used);
                used += span;
                x.Start(QStringLiteral("tc"));
                x.Start(QStringLiteral("tcPr"));
                if (t.Fit == wafFixed) {
                    x.Empty(QStringLiteral("tcW"),
                            {{QStringLiteral("w"), QString::number(colWidth * span)},
                             {QStringLiteral("type"), QStringLiteral("dxa")}});
                }
                if (span > 1)
                    x.Empty(QStringLiteral("gridSpan"), {{QStringLiteral("val"), QString::number(span)}});
                // Cell borders are written only when at least one side is not -1.
                if (*std::max_element(std::begin(cell.Borders), std::end(cell.Borders)) >= 0 ||
                    *std::min_element(std::begin(cell.Borders), std::end(cell.Borders)) == 0) {
                    x.Start(QStringLiteral("tcBorders"));
                    Border(QStringLiteral("top"), cell.Borders[wsTop]);
                    Border(QStringLiteral("left"), cell.Borders[wsLeft]);
                    Border(QStringLiteral("bottom"), cell.Borders[wsBottom]);
                    Border(QStringLiteral("right"), cell.Borders[wsRight]);
                    x.End();
                }
                static const char* const kFill[] = {"CCCCCC", "D9D9D9", "FFFFFF"};
                // Hatching uses a diagonal-up stripe over the shading fill, or over white if no
                // shade is set.
                if (cell.Shade >= 0 || cell.Hatch) {
                    x.Empty(QStringLiteral("shd"),
                            {{QStringLiteral("val"), cell.Hatch ? QStringLiteral("diagUpStripe")
                                                                : QStringLiteral("clear")},
                             {QStringLiteral("color"), QStringLiteral("auto")},
                             {QStringLiteral("fill"), QLatin1String(
                                                          cell.Shade >= 0 ? kFill[cell.Shade]
                                                                          : "FFFFFF")}});
                }
                if (cell.VCenter)
                    x.Empty(QStringLiteral("vAlign"), {{QStringLiteral("val"), QStringLiteral("center")}});
                x.End();
                for (const TDocxWriter::TPara& p : cell.Paras)
                    Para(p);
                x.End();
            }
            x.End();
        }
        x.End();
    }

    // Writes the blocks in story order, each as a table or a paragraph.
    void Story(const TDocxWriter::TStory& s) {
        for (const TDocxWriter::TBlock& b : s.Blocks) {
            if (b.Table)
                Table(*b.Table);
            else
                Para(b.Para);
        }
    }
};

// Writes a header or footer part whose root element is root, with the story as its content.
QByteArray StoryPart(const TDocxWriter::TStory& story, const QString& root, int pageWidth,
                     QString* error, const QString& part) {
    TXml x;
    x->writeNamespace(kW, QStringLiteral("w"));
    x.Start(root);
    TSerial{x, pageWidth}.Story(story);
    x.End();
    return x.Done(error, part);
}

QByteArray Utf8Part(const QString& text) {
    return text.toUtf8();
}

// At least one byte is allocated because malloc(0) may return null and would then read as out of
// memory. With the last argument 1 libzip owns and frees the copy; if zip_file_add fails the
// source is still the caller's, so it is freed here.
bool AddEntry(zip_t* zip, const char* name, const QByteArray& data, QString* error) {
    // libzip reads the buffer only when the archive is closed: it gets a copy it frees itself.
    void* copy = malloc(size_t(std::max<qsizetype>(1, data.size())));
    if (!copy) {
        if (error)
            *error = QStringLiteral("out of memory");
        return false;
    }
    memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t* src = zip_source_buffer(zip, copy, zip_uint64_t(data.size()), 1);
    if (!src) {
        free(copy);
        if (error)
            *error = QString::fromUtf8(zip_strerror(zip));
        return false;
    }
    if (zip_file_add(zip, name, src, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(src);
        if (error)
            *error = QString::fromUtf8(zip_strerror(zip));
        return false;
    }
    return true;
}

}  // namespace

QByteArray TDocxWriter::Package(QString* error) const {
    // Tables take the width of one text column: with 2 columns a page width of 17000 gives 8500;
    // fSingleColumn keeps the full width.
    const int pageWidth = fPage.PageWidth() / (fSingleColumn ? 1 : std::max(1, fPage.Columns));
    const QByteArray document = [&] {
        TXml x;
        x->writeNamespace(kW, QStringLiteral("w"));
        x->writeNamespace(kR, QStringLiteral("r"));
        x.Start(QStringLiteral("document"));
        x.Start(QStringLiteral("body"));
        TSerial{x, pageWidth}.Story(*fStories[wstMain]);
        x.Start(QStringLiteral("sectPr"));
        // These relationship ids must match the ones declared in docRels below.
        x->writeEmptyElement(kW, QStringLiteral("headerReference"));
        x->writeAttribute(kW, QStringLiteral("type"), QStringLiteral("default"));
        x->writeAttribute(kR, QStringLiteral("id"), QStringLiteral("rIdHeader"));
        x->writeEmptyElement(kW, QStringLiteral("footerReference"));
        x->writeAttribute(kW, QStringLiteral("type"), QStringLiteral("default"));
        x->writeAttribute(kR, QStringLiteral("id"), QStringLiteral("rIdFooter"));
        const int w = Twips(fPage.PaperWidth), h = Twips(fPage.PaperHeight);
        x.Empty(QStringLiteral("pgSz"),
                {{QStringLiteral("w"), QString::number(w)},
                 {QStringLiteral("h"), QString::number(h)},
                 {QStringLiteral("orient"),
                  fPage.Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")}});
        x.Empty(QStringLiteral("pgMar"),
                {{QStringLiteral("top"), QString::number(Twips(fPage.MarginTop))},
                 {QStringLiteral("right"), QString::number(Twips(fPage.MarginRight))},
                 {QStringLiteral("bottom"), QString::number(Twips(fPage.MarginBottom))},
                 {QStringLiteral("left"), QString::number(Twips(fPage.MarginLeft))},
                 {QStringLiteral("header"), QString::number(Twips(fPage.MarginTop / 2.0))},
                 {QStringLiteral("footer"), QString::number(Twips(fPage.MarginBottom / 2.0))},
                 {QStringLiteral("gutter"), QStringLiteral("0")}});
        x.Empty(QStringLiteral("cols"),
                {{QStringLiteral("num"),
                  QString::number(fSingleColumn ? 1 : std::max(1, fPage.Columns))},
                 {QStringLiteral("space"), QStringLiteral("720")}});
        x.End();
        x.End();
        x.End();
        return x.Done(error, QStringLiteral("word/document.xml"));
    }();
    // On failure Done has already set the error, so the part's failure is reported as it stands.
    if (document.isEmpty())
        return {};
    const QByteArray header = StoryPart(*fStories[wstHeader], QStringLiteral("hdr"), pageWidth,
                                        error, QStringLiteral("word/header1.xml"));
    const QByteArray footer = StoryPart(*fStories[wstFooter], QStringLiteral("ftr"), pageWidth,
                                        error, QStringLiteral("word/footer1.xml"));
    if (header.isEmpty() || footer.isEmpty())
        return {};
    const QByteArray styles = [&] {
        TXml x;
        x->writeNamespace(kW, QStringLiteral("w"));
        x.Start(QStringLiteral("styles"));
        x.Start(QStringLiteral("docDefaults"));
        x.Start(QStringLiteral("rPrDefault"));
        x.Start(QStringLiteral("rPr"));
        x.Empty(QStringLiteral("rFonts"), {{QStringLiteral("ascii"), QStringLiteral("Arial")},
                                           {QStringLiteral("hAnsi"), QStringLiteral("Arial")},
                                           {QStringLiteral("cs"), QStringLiteral("Arial")}});
        x.End();
        x.End();
        x.End();
        x.Start(QStringLiteral("style"));
        x->writeAttribute(kW, QStringLiteral("type"), QStringLiteral("paragraph"));
        x->writeAttribute(kW, QStringLiteral("default"), QStringLiteral("1"));
        x->writeAttribute(kW, QStringLiteral("styleId"), QStringLiteral("Normal"));
        x.Empty(QStringLiteral("name"), {{QStringLiteral("val"), QStringLiteral("Normal")}});
        x.Start(QStringLiteral("pPr"));
        // The Normal tab position is in centimetres, scaled to layout units before conversion: 1.5
        // cm becomes 1500 units, so 850 twips.
        if (fNormalTabCm > 0) {
            x.Start(QStringLiteral("tabs"));
            x.Empty(QStringLiteral("tab"),
                    {{QStringLiteral("val"), QStringLiteral("left")},
                     {QStringLiteral("pos"), QString::number(Twips(fNormalTabCm * 1000))}});
            x.End();
        }
        // Spacing is in points written as twips, so 6 becomes 120; after-spacing falls back to the
        // before value while it is negative.
        x.Empty(QStringLiteral("spacing"),
                {{QStringLiteral("before"), QString::number(fNormalSpacing * 20)},
                 {QStringLiteral("after"),
                  QString::number((fNormalSpaceAfter >= 0 ? fNormalSpaceAfter : fNormalSpacing) *
                                  20)}});
        x.End();
        x.Start(QStringLiteral("rPr"));
        x.Empty(QStringLiteral("sz"),
                {{QStringLiteral("val"), QString::number(std::lround(fNormalSize * 2))}});
        x.End();
        x.End();
        x.End();
        return x.Done(error, QStringLiteral("word/styles.xml"));
    }();
    if (styles.isEmpty())
        return {};

    const QByteArray types = Utf8Part(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/header1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
        "<Override PartName=\"/word/footer1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
        "</Types>"));
    const QByteArray rels = Utf8Part(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "</Relationships>"));
    const QByteArray docRels = Utf8Part(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rIdHeader\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/header\" Target=\"header1.xml\"/>"
        "<Relationship Id=\"rIdFooter\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>"
        "</Relationships>"));

    zip_error_t zerr;
    zip_error_init(&zerr);
    // The archive is built in an in-memory buffer source rather than a file.
    zip_source_t* archive = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    zip_t* zip = archive ? zip_open_from_source(archive, ZIP_TRUNCATE, &zerr) : nullptr;
    if (!zip) {
        if (error)
            *error = QString::fromUtf8(zip_error_strerror(&zerr));
        if (archive)
            zip_source_free(archive);
        zip_error_fini(&zerr);
        return {};
    }
    zip_error_fini(&zerr);
    // zip_close and zip_discard free the source the archive was opened on; keeping an extra
    // reference lets the bytes be read after closing, and each exit path then drops that reference
    // with zip_source_free.
    zip_source_keep(archive);
    const std::pair<const char*, const QByteArray*> parts[] = {
        {"[Content_Types].xml", &types},    {"_rels/.rels", &rels},
        {"word/_rels/document.xml.rels", &docRels}, {"word/document.xml", &document},
        {"word/styles.xml", &styles},       {"word/header1.xml", &header},
        {"word/footer1.xml", &footer}};
    for (const auto& [name, data] : parts) {
        if (!AddEntry(zip, name, *data, error)) {
            zip_discard(zip);
            zip_source_free(archive);
            return {};
        }
    }
    // A failed close leaves the archive open, so it is discarded to release it.
    if (zip_close(zip) < 0) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        zip_source_free(archive);
        return {};
    }
    QByteArray out;
    zip_stat_t st;
    // The finished archive is read back from the buffer source; a short read clears the output so
    // the call reports failure.
    if (zip_source_stat(archive, &st) == 0 && zip_source_open(archive) == 0) {
        out.resize(qsizetype(st.size));
        const zip_int64_t got = zip_source_read(archive, out.data(), st.size);
        zip_source_close(archive);
        if (got != zip_int64_t(st.size))
            out.clear();
    }
    zip_source_free(archive);
    if (out.isEmpty() && error)
        *error = QStringLiteral("the document package could not be assembled");
    return out;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves any existing file unchanged; errors are prefixed with the path.
bool TDocxWriter::SaveToFile(const QString& path, QString* error) const {
    QString why;
    const QByteArray bytes = Package(&why);
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
