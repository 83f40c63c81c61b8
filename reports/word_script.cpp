/*
 * Builds a VBScript program that drives Word through automation, one statement per writer call.
 * The constructor declares the Word constants the script uses as hex Consts and creates objWord,
 * objDoc and objSelection, which every later line names. Each method then appends lines through
 * Add that act on the current selection, the document or the active pane, so the order of calls is
 * the order Word will perform them. Text reaches the script through ScriptLiteral, which keeps
 * quotes and control characters valid inside VBScript. SaveToFile joins the lines with CRLF and
 * writes them as Windows-1252 when every character maps, or as UTF-16LE with a byte order mark
 * otherwise.
 */
#include "reports/word_script.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// Twelve significant digits in 'g' form, so 12.5 prints as "12.5" and 10 as "10"; QString::number
// ignores the locale, so the decimal separator is a point as VBScript needs.
QString Num(double v) {
    return QString::number(v, 'g', 12);
}

// Layout lengths are hundredths of a millimetre: 21000 becomes objWord.MillimetersToPoints(21000 /
// 100 = 210).
QString Len(double layout) {
    return QStringLiteral("objWord.MillimetersToPoints(") + Num(layout / 100.0) + u')';
}

QString Bool(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Returns names that the constructor declares as Consts, so the emitted line resolves inside the
// script.
QString SideName(TWordSide side) {
    switch (side) {
    case wsLeft: return QStringLiteral("wdBorderLeft");
    case wsRight: return QStringLiteral("wdBorderRight");
    case wsTop: return QStringLiteral("wdBorderTop");
    case wsBottom: return QStringLiteral("wdBorderBottom");
    case wsVertical: return QStringLiteral("wdBorderVertical");
    }
    return {};
}

QString TabAlign(TWordAlign a) {
    switch (a) {
    case waLeft: return QStringLiteral("wdAlignTabLeft");
    case waCenter: return QStringLiteral("wdAlignTabCenter");
    case waRight: return QStringLiteral("wdAlignTabRight");
    }
    return {};
}

// Characters that cannot stand inside a quoted VBScript literal on one line: C0 controls, DEL, NEL
// and the Unicode line and paragraph separators. ScriptLiteral writes these as vbTab, Chr or ChrW
// expressions instead.
bool Unsafe(char16_t c) {
    return c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Code points of Windows-1252 bytes 0x80..0x9F; 0 where the byte is undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// ASCII and 0xA0..0xFF map to the same byte; anything else is looked up in the table, so U+2013 is
// found at index 22 and gives 0x96. Code points 0x80..0x9F themselves, and every other character,
// give -1. The zeros in the table never match, since c is at least 0x80 when the loop runs.
int Cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c)
            return 0x80 + i;
    }
    return -1;
}

}  // namespace

// Turns text into a VBScript string expression: printable runs are quoted and unsafe characters
// become concatenated calls. For example, a"b, tab, c becomes "a""b" & vbTab & "c"; a lone line
// feed becomes Chr(10), and U+2028 becomes ChrW(8232).
QString ScriptLiteral(const QString& text) {
    QStringList parts;
    QString run;
    bool inRun = false;
    // Emits the quoted run only if at least one character was added, so adjacent control
    // characters are joined directly without empty "" pieces between them.
    const auto closeRun = [&] {
        if (inRun)
            parts << u'"' + run + u'"';
        run.clear();
        inRun = false;
    };
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (Unsafe(c)) {
            closeRun();
            // Below 0x80 the character is ASCII and Chr suffices; NEL and the separators need
            // ChrW.
            parts << (c == u'\t' ? QStringLiteral("vbTab")
                                 : (c < 0x80 ? QStringLiteral("Chr(%1)")
                                             : QStringLiteral("ChrW(%1)"))
                                       .arg(int(c)));
            continue;
        }
        inRun = true;
        run += ch;
        // VBScript escapes a quote inside a literal by doubling it.
        if (c == u'"')
            run += ch;
    }
    closeRun();
    // Empty input has no parts, so the literal for an empty string is returned instead of an empty
    // expression.
    if (parts.isEmpty())
        return QStringLiteral("\"\"");
    return parts.join(QStringLiteral(" & "));
}

// Tries a single-byte Windows-1252 encoding first and abandons it at the first unmappable
// character, then encodes the whole text again as UTF-16LE.
QByteArray EncodeScript(const QStringList& lines) {
    // Every line, including the last, ends with CRLF.
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QByteArray out;
    out.reserve(text.size());
    bool fits = true;
    for (QChar ch : text) {
        const int b = Cp1252Byte(ch.unicode());
        if (b < 0) {
            fits = false;
            break;
        }
        out.append(char(b));
    }
    if (fits)
        return out;
    // FF FE is the UTF-16 little-endian byte order mark; each code unit follows low byte first.
    // Characters outside the BMP pass through as their two surrogate code units, because the loop
    // walks QChars.
    out = QByteArray("\xFF\xFE", 2);
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        out.append(char(c & 0xFF));
        out.append(char(c >> 8));
    }
    return out;
}

// VBScript has no access to Word's type library, so each wd name the methods emit is declared here
// with its value in hex. Eight-digit values such as &HFFFFFFFD read as negative Longs (-3), which
// is how Word's border indices are numbered.
TkvVBScript::TkvVBScript(const TWordPage& page) : TWordWriter(page) {
    static const char* const kConstants[][2] = {
        {"wdAlignParagraphCenter", "1"}, {"wdAlignParagraphLeft", "0"},
        {"wdAlignParagraphRight", "2"}, {"wdAlignRowCenter", "1"}, {"wdAlignTabCenter", "1"},
        {"wdAlignTabLeft", "0"}, {"wdAlignTabRight", "2"}, {"wdAlignVerticalTop", "0"},
        {"wdAutoFitContent", "1"}, {"wdAutoFitFixed", "0"}, {"wdBorderBottom", "FFFFFFFD"},
        {"wdBorderDiagonalDown", "FFFFFFF9"}, {"wdBorderDiagonalUp", "FFFFFFF8"},
        {"wdBorderHorizontal", "FFFFFFFB"}, {"wdBorderLeft", "FFFFFFFE"},
        {"wdBorderRight", "FFFFFFFC"}, {"wdBorderTop", "FFFFFFFF"},
        {"wdBorderVertical", "FFFFFFFA"}, {"wdBorderType", "0"}, {"wdCell", "C"},
        {"wdCellAlignVerticalCenter", "1"}, {"wdCentimeters", "1"}, {"wdCharacter", "1"},
        {"wdColorAutomatic", "FF000000"}, {"wdColorGray15", "D9D9D9"},
        {"wdColorGray20", "CCCCCC"}, {"wdColorWhite", "FFFFFF"}, {"wdColumnBreak", "8"},
        {"wdDoNotSaveChanges", "0"}, {"wdExtend", "1"}, {"wdFieldPage", "21"},
        {"wdGutterPosLeft", "0"}, {"wdInches", "0"}, {"wdLine", "5"},
        {"wdLineSpaceSingle", "0"}, {"wdLineStyleNone", "0"}, {"wdLineStyleSingle", "1"},
        {"wdLineWidth050pt", "4"}, {"wdLineWidth150pt", "C"}, {"wdMove", "0"},
        {"wdOrientLandscape", "1"}, {"wdOrientPortrait", "0"}, {"wdPageBreak", "7"},
        {"wdPageFitBestFit", "2"}, {"wdPrintView", "3"}, {"wdRowHeightAtLeast", "1"},
        {"wdRowHeightExactly", "2"}, {"wdSeekCurrentPageFooter", "A"},
        {"wdSeekCurrentPageHeader", "9"}, {"wdSeekMainDocument", "0"},
        {"wdTabLeaderSpaces", "0"}, {"wdTextureDiagonalUp", "FFFFFFF6"},
        {"wdTextureNone", "0"}, {"wdToggle", "98967E"}, {"wdWord9TableBehavior", "1"}};
    for (const auto& c : kConstants)
        Add(QStringLiteral("Const %1 = &H%2").arg(QLatin1String(c[0]), QLatin1String(c[1])));
    // Word is created visible with spell and grammar checking off; objSelection is the cursor that
    // nearly every later line moves or formats.
    Add(QStringLiteral("Set objWord = CreateObject(\"Word.Application\")"));
    Add(QStringLiteral("objWord.Visible = True"));
    Add(QStringLiteral("objWord.Options.CheckSpellingAsYouType = False"));
    Add(QStringLiteral("objWord.Options.CheckGrammarAsYouType = False"));
    Add(QStringLiteral("Set objDoc = objWord.Documents.Add"));
    Add(QStringLiteral("Set objSelection = objWord.Selection"));
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed open or
// commit leaves any earlier file untouched. The message has the form "path: reason" and is set
// only when error is non-null.
bool TkvVBScript::SaveToFile(const QString& path, QString* error) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(EncodeScript(fLines));
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// An empty name or a size of zero or less leaves that property as it is, while underline, bold and
// italic are set on every call.
void TkvVBScript::Font(const QString& name, double size, bool underline, bool bold,
                       bool italic) {
    if (!name.isEmpty())
        Add(QStringLiteral("objSelection.Font.Name = ") + ScriptLiteral(name));
    if (size > 0)
        Add(QStringLiteral("objSelection.Font.Size = ") + Num(size));
    Add(QStringLiteral("objSelection.Font.Underline = ") + Bool(underline));
    Add(QStringLiteral("objSelection.Font.Bold = ") + Bool(bold));
    Add(QStringLiteral("objSelection.Font.Italic = ") + Bool(italic));
}

// Each leading tab adds a vbTab term, so 2 and "x" give objSelection.TypeText vbTab & vbTab & "x";
// zero or fewer adds none.
void TkvVBScript::TypeText(int leadingTabs, const QString& text) {
    Add(QStringLiteral("objSelection.TypeText ") + QStringLiteral("vbTab & ").repeated(leadingTabs) +
        ScriptLiteral(text));
}

void TkvVBScript::Paragraph() {
    Add(QStringLiteral("objSelection.TypeParagraph"));
}

void TkvVBScript::InsertBreak(TWordBreak kind) {
    Add(kind == wbPage ? QStringLiteral("objSelection.InsertBreak wdPageBreak")
                       : QStringLiteral("objSelection.InsertBreak wdColumnBreak"));
}

void TkvVBScript::PageField() {
    Add(QStringLiteral("objSelection.Fields.Add objSelection.Range, wdFieldPage"));
}

// Indexed by the enum's integer value, so it relies on left, centre and right being 0, 1 and 2.
void TkvVBScript::ParagraphAlign(TWordAlign align) {
    static const char* const kNames[] = {"wdAlignParagraphLeft", "wdAlignParagraphCenter",
                                         "wdAlignParagraphRight"};
    Add(QStringLiteral("objSelection.ParagraphFormat.Alignment = ") +
        QLatin1String(kNames[align]));
}

void TkvVBScript::ParagraphSpacingSingle() {
    Add(QStringLiteral("objSelection.ParagraphFormat.SpaceBefore = 0"));
    Add(QStringLiteral("objSelection.ParagraphFormat.SpaceAfter = 0"));
    Add(QStringLiteral("objSelection.ParagraphFormat.LineSpacingRule = wdLineSpaceSingle"));
}

void TkvVBScript::ParagraphBorder(TWordSide side, bool single) {
    Add(QStringLiteral("objSelection.ParagraphFormat.Borders.Item(%1).LineStyle = %2")
            .arg(SideName(side), single ? QStringLiteral("wdLineStyleSingle")
                                        : QStringLiteral("wdLineStyleNone")));
}

void TkvVBScript::ParagraphBorderThin(TWordSide side) {
    Add(QStringLiteral("objSelection.ParagraphFormat.Borders.Item(%1).LineWidth = "
                       "wdLineWidth050pt")
            .arg(SideName(side)));
}

// position is in layout units, converted through Len like the page measures.
void TkvVBScript::TabStop(TWordAlign align, int position) {
    Add(QStringLiteral("objSelection.ParagraphFormat.TabStops.Add ") + Len(position) +
        QStringLiteral(", ") + TabAlign(align) + QStringLiteral(", wdTabLeaderSpaces"));
}

void TkvVBScript::ClearTabs() {
    Add(QStringLiteral("objSelection.ParagraphFormat.TabStops.ClearAll"));
}

// Word can only seek into headers and footers in print view, so the view is switched first if
// needed; returning to the main document needs no view change.
void TkvVBScript::Seek(TWordStory story) {
    if (story == wstMain) {
        Add(QStringLiteral(
            "objWord.ActiveWindow.ActivePane.View.SeekView = wdSeekMainDocument"));
        return;
    }
    Add(QStringLiteral("if objWord.ActiveWindow.ActivePane.View.Type <> wdPrintView then "
                       "objWord.ActiveWindow.ActivePane.View.Type = wdPrintView"));
    Add(story == wstFooter
            ? QStringLiteral(
                  "objWord.ActiveWindow.ActivePane.View.SeekView = wdSeekCurrentPageFooter")
            : QStringLiteral(
                  "objWord.ActiveWindow.ActivePane.View.SeekView = wdSeekCurrentPageHeader"));
}

// The table is inserted at the selection, and the following lines address the selection's first
// table, so they rely on the selection lying within the new table. Rows are centred and may not
// split across pages.
void TkvVBScript::AddTable(int rows, int cols, TWordAutoFit fit) {
    Add(QStringLiteral("objDoc.Tables.Add objSelection.Range, %1, %2, wdWord9TableBehavior, %3")
            .arg(rows)
            .arg(cols)
            .arg(fit == wafContent ? QStringLiteral("wdAutoFitContent")
                                   : QStringLiteral("wdAutoFitFixed")));
    Add(QStringLiteral("objSelection.Tables.item(1).Rows.Alignment = wdAlignRowCenter"));
    Add(QStringLiteral("objSelection.Tables.item(1).Rows.AllowBreakAcrossPages = FALSE"));
}

void TkvVBScript::TableAutoFitContent() {
    Add(QStringLiteral("objSelection.Tables.Item(1).AutoFitBehavior wdAutoFitContent"));
}

// With extend the selection grows by n cells instead of moving.
void TkvVBScript::MoveRightCells(int n, bool extend) {
    Add(QStringLiteral("objSelection.MoveRight wdCell, %1").arg(n) +
        (extend ? QStringLiteral(", wdExtend") : QString()));
}

void TkvVBScript::MoveRightChars(int n, bool extend) {
    Add(QStringLiteral("objSelection.MoveRight wdCharacter, %1").arg(n) +
        (extend ? QStringLiteral(", wdExtend") : QString()));
}

void TkvVBScript::MoveLeftChars(int n) {
    Add(QStringLiteral("objSelection.MoveLeft wdCharacter, %1").arg(n));
}

void TkvVBScript::MoveUp(int n) {
    Add(QStringLiteral("objSelection.MoveUp wdLine, %1").arg(n));
}

void TkvVBScript::MoveDown(int n) {
    Add(QStringLiteral("objSelection.MoveDown wdLine, %1").arg(n));
}

void TkvVBScript::InsertRowsAbove(int n) {
    Add(QStringLiteral("objSelection.InsertRowsAbove %1").arg(n));
}

// Indexed by the enum's integer value in the order cell, row, column.
void TkvVBScript::Select(TWordSelect what) {
    static const char* const kNames[] = {"objSelection.SelectCell", "objSelection.SelectRow",
                                         "objSelection.SelectColumn"};
    Add(QLatin1String(kNames[what]));
}

void TkvVBScript::DeleteRows() {
    Add(QStringLiteral("objSelection.Rows.Delete"));
}

void TkvVBScript::MergeCells() {
    Add(QStringLiteral("objSelection.Cells.Merge"));
}

// wdToggle flips the rows' current heading state; HeadingFormatOn sets it regardless.
void TkvVBScript::HeadingFormatToggle() {
    Add(QStringLiteral("objSelection.Rows.HeadingFormat = wdToggle"));
}

void TkvVBScript::HeadingFormatOn() {
    Add(QStringLiteral("objSelection.Rows.HeadingFormat = True"));
}

void TkvVBScript::SelectTable() {
    Add(QStringLiteral("objSelection.Tables.Item(1).select"));
}

// Indexed by the enum value in the order grey 20, grey 15, white.
void TkvVBScript::Shading(TWordShade shade) {
    static const char* const kNames[] = {"wdColorGray20", "wdColorGray15", "wdColorWhite"};
    Add(QStringLiteral("objSelection.Cells.Shading.BackgroundPatternColor = ") +
        QLatin1String(kNames[shade]));
}

void TkvVBScript::Texture(bool diagonalUp) {
    Add(diagonalUp ? QStringLiteral("objSelection.Cells.Shading.Texture = wdTextureDiagonalUp")
                   : QStringLiteral("objSelection.Cells.Shading.Texture = wdTextureNone"));
}

void TkvVBScript::CellBorder(TWordSide side, bool single) {
    // Word accepts either spelling; the top and bottom edges have always been written "Item".
    const QString item =
        side == wsTop || side == wsBottom ? QStringLiteral("Item") : QStringLiteral("item");
    Add(QStringLiteral("objSelection.Cells.Borders.%1(%2).LineStyle = %3")
            .arg(item, SideName(side),
                 single ? QStringLiteral("wdLineStyleSingle") : QStringLiteral("wdLineStyleNone")));
}

// Thick gives a 1.5 pt line and otherwise 0.5 pt.
void TkvVBScript::CellBorderWidth(TWordSide side, bool thick) {
    Add(thick ? QStringLiteral("objSelection.Cells.Borders.Item(%1).LineWidth = wdLineWidth150pt")
                    .arg(SideName(side))
              : QStringLiteral("objSelection.Cells.Borders.item(%1).LineWidth = wdLineWidth050pt")
                    .arg(SideName(side)));
}

void TkvVBScript::CellVerticalCenter() {
    Add(QStringLiteral("objSelection.Cells.VerticalAlignment = wdCellAlignVerticalCenter"));
}

void TkvVBScript::RowHeightRule(bool exact) {
    Add(exact ? QStringLiteral("objSelection.Rows.HeightRule = wdRowHeightExactly")
              : QStringLiteral("objSelection.Rows.HeightRule = wdRowHeightAtLeast"));
}

// Height is passed in points as given, unlike the layout-unit measures converted by Len.
void TkvVBScript::RowHeight(int points) {
    Add(QStringLiteral("objSelection.Rows.Height = %1").arg(points));
}

// Setting 100% and then best fit leaves the page fit in effect.
void TkvVBScript::Zoom() {
    Add(QStringLiteral("objWord.ActiveWindow.ActivePane.View.Zoom.Percentage = 100"));
    ZoomPageFit();
}

void TkvVBScript::ZoomPageFit() {
    Add(QStringLiteral("objWord.ActiveWindow.ActivePane.View.Zoom.PageFit = wdPageFitBestFit"));
}

// Spacing goes into the Normal style unconverted, so Word reads it as points; the font is fixed to
// Arial at the given size.
void TkvVBScript::NormalStyle(int spacing, double size) {
    Add(QStringLiteral("objDoc.Styles.Item(\"Normal\").ParagraphFormat.SpaceBefore = %1")
            .arg(spacing));
    Add(QStringLiteral("objDoc.Styles.Item(\"Normal\").ParagraphFormat.SpaceAfter = %1")
            .arg(spacing));
    Add(QStringLiteral("objDoc.Styles.Item(\"Normal\").Font.Name = \"Arial\""));
    Add(QStringLiteral("objDoc.Styles.Item(\"Normal\").Font.Size = ") + Num(size));
}

// Header and footer distances are half the top and bottom margins: a MarginTop of 2000 puts the
// header at 10 mm. A column count below 1 is written as 1.
void TkvVBScript::PageSetup() {
    const TWordPage& p = fPage;
    Add(p.Landscape ? QStringLiteral("objDoc.PageSetup.Orientation = wdOrientLandscape")
                    : QStringLiteral("objDoc.PageSetup.Orientation = wdOrientPortrait"));
    Add(QStringLiteral("objDoc.PageSetup.PageWidth = ") + Len(p.PaperWidth));
    Add(QStringLiteral("objDoc.PageSetup.PageHeight = ") + Len(p.PaperHeight));
    Add(QStringLiteral("objDoc.PageSetup.TopMargin = ") + Len(p.MarginTop));
    Add(QStringLiteral("objDoc.PageSetup.BottomMargin = ") + Len(p.MarginBottom));
    Add(QStringLiteral("objDoc.PageSetup.LeftMargin = ") + Len(p.MarginLeft));
    Add(QStringLiteral("objDoc.PageSetup.RightMargin = ") + Len(p.MarginRight));
    Add(QStringLiteral("objDoc.PageSetup.Gutter = 0.0"));
    Add(QStringLiteral("objDoc.PageSetup.HeaderDistance = ") + Len(p.MarginTop / 2.0));
    Add(QStringLiteral("objDoc.PageSetup.FooterDistance = ") + Len(p.MarginBottom / 2.0));
    Add(QStringLiteral("objDoc.PageSetup.OddAndEvenPagesHeaderFooter = False"));
    Add(QStringLiteral("objDoc.PageSetup.DifferentFirstPageHeaderFooter = False"));
    Add(QStringLiteral("objDoc.PageSetup.VerticalAlignment = wdAlignVerticalTop"));
    Add(QStringLiteral("objDoc.PageSetup.SuppressEndnotes = FALSE"));
    Add(QStringLiteral("objDoc.PageSetup.MirrorMargins = FALSE"));
    Add(QStringLiteral("objDoc.PageSetup.TwoPagesOnOne = false"));
    Add(QStringLiteral("objDoc.PageSetup.GutterPos = wdGutterPosLeft"));
    Add(QStringLiteral("objDoc.PageSetup.TextColumns.SetCount %1").arg(std::max(1, p.Columns)));
}

// Emitted last, after all content, so the window is shown at best-fit zoom.
void TkvVBScript::Finish() {
    Add(QStringLiteral("objWord.Visible = True"));
    Zoom();
}

void TkvVBScript::SingleTextColumn() {
    Add(QStringLiteral("objDoc.PageSetup.TextColumns.SetCount( 1 )"));
}

void TkvVBScript::NormalSpaceAfter(int spacing) {
    Add(QStringLiteral("objDoc.Styles.Item(\"Normal\").ParagraphFormat.SpaceAfter = %1")
            .arg(spacing));
}

// A single row of fixed-width cells, without the row alignment and page-break lines AddTable adds.
void TkvVBScript::AddLabelTable(int cols) {
    Add(QStringLiteral("objDoc.Tables.Add objSelection.Range, 1, %1, wdWord9TableBehavior, "
                       "wdAutoFitFixed")
            .arg(cols));
}

// Clears the outer edges, vertical lines and diagonals of the selection's first table; horizontal
// lines between rows are left as they are.
void TkvVBScript::TableBordersOff() {
    for (const char* side : {"wdBorderLeft", "wdBorderRight", "wdBorderTop", "wdBorderBottom",
                             "wdBorderVertical", "wdBorderDiagonalDown", "wdBorderDiagonalUp"}) {
        Add(QStringLiteral("objSelection.Tables.item(1).Borders.item(%1).LineStyle = "
                           "wdLineStyleNone")
                .arg(QLatin1String(side)));
    }
    Add(QStringLiteral("objSelection.Tables.item(1).Borders.Shadow = False"));
}

// Clears the outer edges and every inside line, horizontal lines included.
void TkvVBScript::TableBordersOffInside() {
    for (const char* side : {"wdBorderLeft", "wdBorderRight", "wdBorderTop", "wdBorderBottom"}) {
        Add(QStringLiteral("objSelection.Tables.item(1).Borders.item(%1).LineStyle = "
                           "wdLineStyleNone")
                .arg(QLatin1String(side)));
    }
    for (const char* side : {"wdBorderHorizontal", "wdBorderVertical", "wdBorderDiagonalDown",
                             "wdBorderDiagonalUp"}) {
        Add(QStringLiteral("objSelection.Tables.Item(1).Borders.Item(%1).LineStyle = "
                           "wdLineStyleNone")
                .arg(QLatin1String(side)));
    }
}

// height is in layout units and one point is subtracted: 2500 gives MillimetersToPoints(25) - 1.
void TkvVBScript::TableRowsExactly(int height) {
    Add(QStringLiteral("objSelection.Tables.item(1).Rows.HeightRule = wdRowHeightExactly"));
    Add(QStringLiteral("objSelection.Tables.item(1).Rows.Height = ") + Len(height) +
        QStringLiteral(" - 1"));
}

// The stop is given in centimetres directly, not in layout units.
void TkvVBScript::NormalLeftTabCm(double cm) {
    Add(QStringLiteral("objDoc.Styles.Item(\"Normal\").ParagraphFormat.TabStops.Add "
                       "objWord.CentimetersToPoints(") +
        Num(cm) + QStringLiteral("), wdAlignTabLeft, wdTabLeaderSpaces"));
}

void TkvVBScript::FontSize(double size) {
    Add(QStringLiteral("objSelection.Font.size = ") + Num(size));
}
