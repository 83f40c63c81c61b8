/*
 * Lays out report items as cells on a paginated preview and draws them on the preview canvas and
 * on any active PDF. Write runs WriteOnce once, or twice for a booklet. WriteOnce opens the PDF,
 * measures the footer, and renders header, body and footer. Render and RenderItems hand each item
 * to TItemRenderer, which places it relative to the previous cell and the current row height;
 * Output then draws it through DrawCell. When an item does not fit, RenderItems turns the page
 * with PageBreak: footer, RenderNewPage, then header. The column, page count and placed-item count
 * live on the root report, so header and footer renders move the main report's state.
 */
#include "reports/report.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTime>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <optional>

#include "domain/date_rec.h"
#include "domain/person.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/time_slot.h"
#include "foundation/config.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/utils.h"

namespace {

// Installed through SetReportPreviewHook; Preview calls it only when one has been set.
TReportPreviewHook& PreviewHook() {
    static TReportPreviewHook hook;
    return hook;
}

// Used for the {DATE} field. While empty, Prepared falls back to the current date and time.
std::function<QDateTime()>& ReportClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

// Sizes and places beyond these are clamped: layout arithmetic stays far from int overflow
// whatever a definition asks for (100 m, and font sizes of a metre).
constexpr int kMaxExtent = 10000000;
constexpr int kMaxFontSize = 100000;

int Limit(int value) {
    return std::clamp(value, -kMaxExtent, kMaxExtent);
}

// Converts a size to pixels at 96 per 72, for example 225 becomes 300. A size of zero or less
// still yields one pixel.
int FontPixels(int size) {
    return std::max(1, int(std::lround(std::clamp(size, 0, kMaxFontSize) * 96.0 / 72.0)));
}

int TextHeight(const QFont& font) {
    return int(std::lround(QFontMetricsF(font).height()));
}

int TextWidth(const QFont& font, const QString& text) {
    return int(std::lround(QFontMetricsF(font).horizontalAdvance(text)));
}

// A line of a cell takes its text height and a fifth more, plus one unit.
int LineAdvance(int textHeight) {
    // For example, a text height of 300 gives an advance of 361.
    return int(1.2 * textHeight + 1);
}

// Pictures are measured in 96-dpi pixels.
int PixelsToLayout(int pixels) {
    // At 96 pixels per 2540 units, one inch of picture takes 2540 hundredths of a millimetre; for
    // example, 48 pixels become 1270.
    return int(std::lround(pixels * 2540.0 / 96.0));
}

// Accepts an optional sign followed by at least one ASCII digit. So "12" and "-3" pass, while "",
// "+" and non-ASCII digits fail. Output uses it to spot day numbers in calendars.
bool IsNumber(const QString& text) {
    int i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!text[i].isDigit() || text[i].unicode() > 127)
            return false;
    return true;
}

// The room a cell leaves for its text: text starts two paddings in from the left border and
// may run up to the right border. Wrapping and drawing both use it, so a wrapped line always
// stays inside the cell.
int TextRoom(int width, int padding, const TBorder& border) {
    // For example, width 1000 with borders of 10 on each side and padding 100 leaves 1000 - 20 -
    // 200 = 780. The room never drops below 1.
    return std::max(1, width - border.Left - border.Right - 2 * padding);
}

// The longest start of text no wider than width, never splitting a surrogate pair.
qsizetype FittingChars(const QFont& font, const QString& text, int width) {
    // Binary search over prefix lengths with one width measurement per step. mid rounds up so that
    // low = mid always makes progress. The result can be 0 when not even one character fits.
    qsizetype low = 0, high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (TextWidth(font, text.left(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    if (low > 0 && low < text.size() && text[low - 1].isHighSurrogate())
        --low;
    return low;
}

// Lines wider than width break at the last blank that leaves the piece within the width, or,
// in a word longer than the width, after as many characters as fit (at least one character,
// so that the text is never lost).
QStringList Wrap(const QString& line, const QFont& font, int width) {
    QStringList out;
    QString rest = line;
    for (;;) {
        // A single character is emitted even when it is wider than width, which ends the loop.
        if (rest.size() <= 1 || TextWidth(font, rest) <= width) {
            out << rest;
            return out;
        }
        const qsizetype fit = FittingChars(font, rest, width);
        // The blank itself is dropped, so one just past the fitting part still serves.
        const qsizetype blank = rest.left(fit + 1).lastIndexOf(u' ');
        // A blank at index 0 would give an empty line, so only a blank further in counts. For
        // example, "ab cd" with two characters fitting yields "ab", and "cd" goes on to the next
        // pass.
        if (blank > 0) {
            out << rest.left(blank);
            rest = rest.mid(blank + 1);
        } else {
            // At least one character is cut so every pass shrinks rest. If the cut would end on a
            // high surrogate, its low half is taken along.
            qsizetype cut = std::max<qsizetype>(1, fit);
            if (cut < rest.size() && rest[cut - 1].isHighSurrogate())
                ++cut;
            out << rest.left(cut);
            rest = rest.mid(cut);
        }
    }
}

struct TDrawnLine {
    QString Text;
    QPointF TopLeft;
    QFont Font;
};

struct TDrawnRule {
    int Y;
    int Weight;
};

// A placed cell, ready to be drawn the same way on every surface.
struct TCellPaint {
    TCellRect Rect;
    QColor Fill;
    TBorder Border;
    QColor TextColor;
    std::vector<TDrawnLine> Lines;
    std::vector<TDrawnRule> Rules;
    QImage Picture;
    QRectF PictureRect;
    std::optional<QRectF> Clip;
};

// The pen of a line weight: a weight that comes to less than one device unit still draws one,
// as the older canvas did with a zero pen width.
QPen LinePen(const QPainter& painter, int weight) {
    // The device scale is the length of the transformed x axis, so a rotated or mirrored transform
    // still gives the true scale.
    const QTransform t = painter.deviceTransform();
    QPen pen(Qt::black, PenWidthFor(weight, std::hypot(t.m11(), t.m12())));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// recorded: the surface is a recorded page, replayed later at any scale. Replay cannot widen a
// line that comes out thinner than a pixel on a screen, so each line gets a one-pixel twin
// there, hidden under the line itself wherever that is wider.
void DrawCell(QPainter& p, const TCellPaint& c, bool recorded) {
    // Clip, pen and font changes are undone by the matching restore, so one cell's state never
    // reaches the next cell drawn on the same painter.
    p.save();
    if (c.Clip)
        p.setClipRect(*c.Clip, Qt::IntersectClip);
    const TCellRect& r = c.Rect;
    p.fillRect(QRectF(r.Left, r.Top, r.Width(), r.Height()), c.Fill);
    const auto line = [&p, recorded](int weight, QPointF from, QPointF to) {
        if (weight <= 0)
            return;
        p.setPen(LinePen(p, weight));
        p.drawLine(from, to);
        if (recorded) {
            // A cosmetic pen of width 0 is one device pixel at any transform, so the twin stays
            // visible after the recording is replayed at a small scale.
            QPen hairline(Qt::black, 0);
            hairline.setCosmetic(true);
            p.setPen(hairline);
            p.drawLine(from, to);
        }
    };
    // The borders are drawn around the rectangle in order, and each one is skipped when its weight
    // is zero or less.
    line(c.Border.Left, QPointF(r.Left, r.Bottom), QPointF(r.Left, r.Top));
    line(c.Border.Top, QPointF(r.Left, r.Top), QPointF(r.Right, r.Top));
    line(c.Border.Right, QPointF(r.Right, r.Top), QPointF(r.Right, r.Bottom));
    line(c.Border.Bottom, QPointF(r.Right, r.Bottom), QPointF(r.Left, r.Bottom));
    if (!c.Picture.isNull())
        p.drawImage(c.PictureRect, c.Picture);
    p.setPen(c.TextColor);
    for (const TDrawnLine& l : c.Lines) {
        p.setFont(l.Font);
        // drawText places text at its baseline, so the font's ascent turns the stored top-left
        // corner into that baseline.
        p.drawText(l.TopLeft + QPointF(0, QFontMetricsF(l.Font).ascent()), l.Text);
    }
    for (const TDrawnRule& rule : c.Rules)
        line(rule.Weight, QPointF(r.Left, rule.Y), QPointF(r.Right, rule.Y));
    p.restore();
}

QImage LoadPicture(const QString& fileName) {
    QImage image;
    // Only files whose UpperExt is JPG skip the white knock-out below; every other format goes
    // through it.
    if (UpperExt(fileName) == QStringLiteral("JPG")) {
        image.load(fileName, "JPEG");
        return image;
    }
    if (!image.load(fileName))
        return image;
    // Bitmaps are drawn with their white left out.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0x00FFFFFF) == 0x00FFFFFF)
                row[x] = 0;
    }
    return image;
}

} // namespace

// Reports the widest of the kCaptionBreak-separated lines, without wrapping.
int CellTextWidth(const TReportFont& font, const QString& text) {
    const QFont f = font.ToQFont();
    int widest = 0;
    for (const QString& line : text.split(kCaptionBreak))
        widest = std::max(widest, TextWidth(f, line));
    return widest;
}

int CellTextHeight(const TReportFont& font, const QString& text, int width, int padding,
                   const TBorder& border) {
    const QFont f = font.ToQFont();
    int lines = 0;
    for (const QString& line : text.split(kCaptionBreak))
        lines += int(Wrap(line, f, TextRoom(width, padding, border)).size());
    // Uses the same formula Run uses for a text cell's natural height. For example, one line with
    // padding 100, no borders and a text height of 300 gives 200 + 1 + 361 = 562.
    return 2 * padding + border.Top + border.Bottom + 1 + LineAdvance(TextHeight(f)) * lines;
}

void SetReportClock(std::function<QDateTime()> clock) {
    ReportClock() = std::move(clock);
}

// A weight that would round to zero device units is widened to exactly one unit. For example,
// weight 1 at scale 0.3 becomes about 3.33 layout units. Weight 5 at the same scale rounds to 2
// units and is kept as 5.
double PenWidthFor(int weight, double deviceScale) {
    if (deviceScale > 0 && std::lround(weight * deviceScale) == 0)
        return 1.0 / deviceScale;
    return weight;
}

// --- TReportFont

QFont TReportFont::ToQFont(int size) const {
    QFont font(Name);
    // A positive size overrides Size; Output uses this for enlarged calendar day numbers.
    font.setPixelSize(FontPixels(size > 0 ? size : Size));
    font.setBold(Style & fsBold);
    font.setItalic(Style & fsItalic);
    font.setUnderline(Style & fsUnderline);
    font.setStrikeOut(Style & fsStrikeOut);
    return font;
}

// --- TStringGrid

void TStringGrid::SetSize(int cols, int rows) {
    // Negative counts become zero. Cells still in range keep their text, and new cells are empty.
    fCols = std::max(0, cols);
    fCells.resize(std::size_t(std::max(0, rows)));
    for (QStringList& row : fCells)
        row.resize(fCols);
}

QString TStringGrid::Cell(int col, int row) const {
    // Reading outside the grid gives an empty string.
    if (row < 0 || row >= RowCount() || col < 0 || col >= fCols)
        return QString();
    return fCells[std::size_t(row)][col];
}

void TStringGrid::SetCell(int col, int row, const QString& text) {
    // Writing beyond the grid first grows it to take in the cell. A negative index writes nothing,
    // though a too-large other index still grows the grid.
    if (col >= fCols || row >= RowCount())
        SetSize(std::max(fCols, col + 1), std::max(RowCount(), row + 1));
    if (col >= 0 && row >= 0)
        fCells[std::size_t(row)][col] = text;
}

// --- TReportItem

TReportItem::TReportItem(TrvoCollection* collection) : TrvoCollectionItem(collection) {}

// Only placement, fill, border, padding and occupants go back to defaults; Text, Font and Kind are
// left as they are.
void TReportItem::Reset(int padding) {
    Vert = TCellPosition();
    Horiz = TCellPosition();
    BackColor = Qt::white;
    Border = TBorder();
    CellPadding = padding;
    XOccupants.clear();
}

// Copies text, font and layout only when the source is a TReportItem. Occupants, kind, field and
// graphic flags are not copied here.
void TReportItem::AssignFrom(TrvoCollectionItem* source) {
    TrvoCollectionItem::AssignFrom(source);
    auto* item = dynamic_cast<TReportItem*>(source);
    if (!item)
        return;
    Text = item->Text;
    Font = item->Font;
    Vert = item->Vert;
    Horiz = item->Horiz;
    BackColor = item->BackColor;
    Border = item->Border;
    CellPadding = item->CellPadding;
}

void SetReportPreviewHook(TReportPreviewHook hook) {
    PreviewHook() = std::move(hook);
}

// --- TReport

TReport::TReport(TPrintPreview* preview, const QString& xmlTag, TReport* owner)
    : TrvoCollectionOf<TReportItem>(owner, xmlTag), fPreview(preview), fOwner(owner) {
    // Only the top-level report, which has no owner, gets a header, a footer and its own PDF box.
    // The header and footer share the preview and point back to this report as owner.
    Reset();
    if (!owner) {
        PageHeader = std::make_unique<TReport>(preview, QStringLiteral("Header"), this);
        PageFooter = std::make_unique<TReport>(preview, QStringLiteral("Footer"), this);
        PDFBox = std::make_unique<TMyPDFBox>();
    }
}

TReport::~TReport() {
    // The box is discarded and the holds are released before any written PDF is deleted.
    if (PDFBox)
        PDFBox->Discard();
    fPDFHolds.clear();
    // A PDF that an outside viewer may still show stays; so does the one the preview offers.
    if (!GlobalSettings().UseAcrobatReaderAsViewer) {
        for (const QString& file : fWrittenPDFs)
            if (file != fPreview->PDFFile())
                DeleteFileChecked(QStringLiteral("TReport.Destroy"), file);
    }
}

void TReport::SetFontExpansion(double value) {
    // The factor also reaches the header and footer. SetFont applies it only to sizes set
    // afterwards, so existing items keep their sizes.
    fFontExpansion = value;
    if (PageHeader)
        PageHeader->SetFontExpansion(value);
    if (PageFooter)
        PageFooter->SetFontExpansion(value);
}

void TReport::Clear() {
    TrvoCollection::Clear();
    LastAdded = nullptr;
}

void TReport::Reset() {
    Clear();
    RepUnits = mmHiMetric;
    DefaultFontName = QStringLiteral("Arial");
    DefaultFontSize = 225;
    DefaultPadding = 100;
    Title.clear();
    Zoom = 100;
    ZoomState = zsZoomToFit;
    SetFontExpansion(1.0);
    FirstWrite = true;
    TotalPages = 0;
    Columns = 1;
    Filter.clear();
    Font = TReportFont();
    Font.Name = DefaultFontName;
    Font.Size = DefaultFontSize;
}

// With copyLast, the new item inherits the last added text or graphic item's layout. Otherwise it
// starts from defaults with DefaultPadding. Either way it takes the report's current font and no
// occupants.
TReportItem* TReport::NewItem(bool copyLast) {
    TReportItem* item = Add();
    if (copyLast && LastAdded)
        item->AssignFrom(LastAdded);
    else
        item->Reset(DefaultPadding);
    item->Font = Font;
    item->XOccupants.clear();
    return item;
}

// LastAdded is set only here and in AddGraphic, so after a line break or move-to the next text
// still copies the text item before it.
TReportItem* TReport::AddText(const QString& text) {
    TReportItem* item = NewItem(true);
    item->Text = text;
    LastAdded = item;
    return item;
}

TReportItem* TReport::AddFieldText(const QString& text) {
    TReportItem* item = AddText(text);
    item->HasFields = true;
    return item;
}

TReportItem* TReport::AddGraphic(const QString& fileName) {
    TReportItem* item = NewItem(true);
    item->Text.clear();
    item->GraphicFileName = fileName;
    item->AutoSize = true;
    LastAdded = item;
    return item;
}

// Run's line-break branch reads Horiz.Position as the indent from the left margin for the next
// line.
TReportItem* TReport::AddNewLine(int indent) {
    TReportItem* item = NewItem(false);
    item->Text = kLineBreakText;
    item->Kind = ikLineBreak;
    item->Horiz.Position = indent;
    return item;
}

// Run turns the page when Vert.Size is 0 or when less than that much room is left. A negative
// request becomes 0, so it always turns the page.
TReportItem* TReport::AddNewPage(int spaceRequired) {
    TReportItem* item = NewItem(false);
    item->Text = kPageBreakText;
    item->Kind = ikPageBreak;
    item->Vert.Size = std::max(0, spaceRequired);
    return item;
}

// Places an empty one-by-one cell without padding whose right edge lies at left. A following
// relatively placed item starts there. For example, with a left margin of 1000, AddMoveTo(500,
// 300) gives a cell from 1299 to 1300, 500 below the top margin.
TReportItem* TReport::AddMoveTo(int top, int left) {
    TReportItem* item = NewItem(false);
    item->Text.clear();
    item->Vert.PosRelative = false;
    item->Vert.Position = top;
    item->Vert.AutoSize = false;
    item->Vert.Size = 1;
    item->Horiz.PosRelative = false;
    item->Horiz.Position = left - 1;
    item->Horiz.AutoSize = false;
    item->Horiz.Size = 1;
    item->CellPadding = 0;
    return item;
}

TReportItem* TReport::AddOccupantList(const TRoleOrGroup& roleOrGroup, const TDateRec& dateRec,
                                      TNameFormat nameFormat, bool useLockChar,
                                      TPerson* filterPerson) {
    // A one-character prefix in Key, "0" or "1", sorts comment entries after people. It is
    // stripped again before the line is shown.
    struct TEntry {
        QString Key; // sort key, name and suffix
        TPerson* Person;
    };
    std::vector<TEntry> entries;
    int required = 0;
    int bodies = 0;
    bool anySlot = false;
    // Hidden people still add to bodies, so hiding them never creates vacant lines.
    const bool hideOthers = filterPerson && HideNonRecipients;
    for (int i = 0; i < roleOrGroup.Count(); ++i) {
        TRole* role = roleOrGroup.Item(i);
        if (!role || !role->TimeSlots)
            continue;
        TTimeSlot* slot = role->TimeSlots->GetSlot(dateRec);
        if (!slot)
            continue;
        anySlot = true;
        // Unscheduled roles add nothing to the required count, though their occupants still count
        // as bodies.
        if (!role->UnScheduled())
            required += slot->TargetRequired();
        QString roleSuffix;
        if (roleOrGroup.IsRoleGroup() && !role->Abbreviation.isEmpty())
            roleSuffix = QStringLiteral(" - ") + role->Abbreviation;
        for (const auto& owned : slot->Occupants) {
            TOccupant* occupant = owned.get();
            TPerson* person = occupant->Person;
            if (!person)
                continue;
            QString suffix = roleSuffix;
            if (useLockChar && occupant->Locked)
                suffix += u'%';
            const auto listed = [&](TPerson* p) {
                return !hideOthers || p->IsRelatedTo(filterPerson);
            };
            // An expanded group lists each member under the "0" prefix and without the occupant
            // number. The group itself is not listed.
            if (occupant->ExpandGroup()) {
                for (TPerson* member : person->GroupMembers) {
                    bodies += member->BodyCount();
                    if (listed(member))
                        entries.push_back(
                            {QStringLiteral("0") + member->FormattedName(nameFormat) + suffix,
                             member});
                }
                continue;
            }
            bodies += person->BodyCount();
            if (!listed(person))
                continue;
            QString key = (person->PersonType == ptComment ? QStringLiteral("1")
                                                           : QStringLiteral("0")) +
                          person->FormattedName(nameFormat) + suffix;
            // The number goes after the role suffix and lock mark. For example, "0Name - AB%"
            // becomes "0Name - AB% - 2".
            if (occupant->Number > 0)
                key += QStringLiteral(" - ") + QString::number(occupant->Number);
            entries.push_back({key, person});
        }
    }
    if (!anySlot) {
        TReportItem* item = AddText(kNoSlotText);
        item->Kind = ikNoSlot;
        return item;
    }

    // The stable, case-insensitive sort keeps equal keys in role and slot order. Because people is
    // built in the same order as lines, entry i of XOccupants belongs to line i, which Run relies
    // on to mark the recipient's lines.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        return a.Key.compare(b.Key, Qt::CaseInsensitive) < 0;
    });
    QStringList lines;
    std::vector<TPerson*> people;
    for (const TEntry& entry : entries) {
        QString line = entry.Key.mid(1);
        // Only a line that ends in the lock mark has it moved to the front; for example, "Name -
        // AB%" becomes "%Name - AB".
        if (line.endsWith(u'%'))
            line = u'%' + line.chopped(1);
        lines << line;
        people.push_back(entry.Person);
    }
    if (GlobalSettings().ShowVacantSlots)
        for (int i = bodies; i < required; ++i)
            lines << QStringLiteral("<Vacant>");
    TReportItem* item = AddText(lines.join(kCaptionBreak));
    item->XOccupants = std::move(people);
    return item;
}

void TReport::SetFont(const QString& name, int size, const QColor& colour, TFontStyles style) {
    if (!name.isEmpty())
        Font.Name = name;
    // An empty name or a non-positive size keeps the current value. A positive size is scaled by
    // the font expansion and clamped to 0..kMaxFontSize. Colour and style are always replaced.
    if (size > 0)
        Font.Size = int(std::clamp(size * fFontExpansion, 0.0, double(kMaxFontSize)));
    Font.Color = colour;
    Font.Style = style;
}

void TReport::SetDefaultFont() {
    SetFont(DefaultFontName, DefaultFontSize, Qt::black, 0);
}

void TReport::SetPageSettings() {
    TPrintPreview& pp = *fPreview;
    pp.SetUnits(RepUnits);
    pp.SetOrientation(Orientation);
    pp.PrintJobTitle = Title;
    pp.SetMarginTop(Limit(MarginTop));
    pp.SetMarginBottom(Limit(MarginBottom));
    pp.SetPaperType(pp.PaperType());
    if (PDFBox) {
        PDFBox->SetPaperName(PaperName(pp.PaperType()));
        PDFBox->SetOrientation(Orientation);
        // Custom paper is passed to the box in tenths of a millimetre, with width and height
        // swapped when Orientation is 1.
        if (pp.PaperType() == pCustom) {
            QSize size = pp.PaperTenthsMm();
            if (Orientation == 1)
                size.transpose();
            PDFBox->SetPageWidth(size.width());
            PDFBox->SetPageHeight(size.height());
        }
    }
    // Page and column state restart here, so this must run before rendering begins.
    CurrentColumn = 1;
    SetColumnMargins();
    pp.SetZoomState(ZoomState);
    pp.SetZoom(Zoom);
    CurrentPage = 0;
    FooterHeight = 0;
}

// Each column gets an equal strip of the paper width. For example, with width 21000, two columns
// and margins of 1000, column 1 has margins 1000 and 11500, and column 2 has margins 11500 and
// 1000.
void TReport::SetColumnMargins() {
    TPrintPreview& pp = *fPreview;
    const int columns = std::max(1, Columns);
    const int strip = pp.PaperWidth() / columns;
    const int c = std::clamp(CurrentColumn, 1, columns);
    pp.SetMarginLeft(Limit(MarginLeft) + strip * (c - 1));
    pp.SetMarginRight(Limit(MarginRight) + strip * (columns - c));
}

// An empty rectangle at the top-left margin. The first relative item therefore starts at the
// margin and gets no horizontal gap, because prev.Right is not beyond left0.
TCellRect TReport::InitialCellRect() const {
    const int left = fPreview->MarginLeft(), top = fPreview->MarginTop();
    return {left, top, left, top};
}

int TReport::RowHeight() const {
    // A Rows value of zero or less is treated as 1.
    return (PaperHeight() - fPreview->MarginTop() - fPreview->MarginBottom()) / std::max(1, Rows);
}

// Works on the root, so a header or footer that turns the page moves the main report. It moves to
// the next column while one is left and starts a real page only after the last column. TotalPages
// still counts turns when noOutput is set, which the booklet pass relies on.
void TReport::RenderNewPage(bool noOutput) {
    TReport* root = Root();
    if (root->CurrentColumn < std::max(1, root->Columns)) {
        ++root->CurrentColumn;
    } else {
        if (!noOutput) {
            fPreview->NewPage();
            if (root->PDFBox && root->PDFBox->Active() && root->PDFBox.get() != &fPreview->PDFBox())
                root->PDFBox->NewPage();
        }
        ++root->TotalPages;
        root->CurrentColumn = 1;
    }
    // The page now begins has no number yet: its header takes the logical page.
    root->CurrentPage = 0;
    // With nothing placed on the new page yet, RenderItems forces the next item that does not fit
    // instead of turning the page again.
    root->fPlacedOnPage = 0;
    root->SetColumnMargins();
    if (!noOutput)
        fPreview->Transcript += QStringLiteral("\n\n");
}

// The footer is drawn at the old cursor before the page turns. The header then starts from the
// fresh top with the row height reset, and the body continues after it.
void TReport::PageBreak(TCellRect& cell, int& lineHeight, bool noOutput) {
    if (PageFooter)
        PageFooter->Render(cell, lineHeight, noOutput);
    RenderNewPage(noOutput);
    lineHeight = 0;
    cell = InitialCellRect();
    if (PageHeader)
        PageHeader->Render(cell, lineHeight, noOutput);
}

// Places and draws the items of one document; a class of its own so the steps can share what
// they know about the item being placed.
class TItemRenderer {
public:
    // prev and lh are the caller's own cursor and row height, so running an item moves them for
    // the next item.
    TItemRenderer(TReport& report, TReportItem& item, TCellRect& prev, int& lineHeight,
                  bool noOutput, bool force)
        : r(report), it(item), pp(*report.fPreview), prev(prev), lh(lineHeight),
          noOutput(noOutput), force(force) {}

    // False when the item does not fit on the current page.
    bool Run(TCellRect& placed);

private:
    int PageNumber();
    void Placed(const TCellRect& rect, int page);
    QString Prepared(const QString& text, int page) const;
    void Output(const TCellRect& rect, const QStringList& lines,
                const std::vector<bool>& marked, bool recipientCell, const QImage& picture);

    TReport& r;
    TReportItem& it;
    TPrintPreview& pp;
    TCellRect& prev;
    int& lh;
    bool noOutput;
    bool force;
};

// A booklet's forced page wins over everything. A header or footer takes its owner's current page,
// or the owner's logical page when none is set yet. A body item keeps the page it was first given,
// and that page becomes the current page.
int TItemRenderer::PageNumber() {
    TReport* root = r.Root();
    if (root->fForcedPage > 0)
        return root->fForcedPage;
    if (r.fOwner)
        return r.fOwner->CurrentPage > 0 ? r.fOwner->CurrentPage : r.fOwner->LogicalPage();
    if (it.PageNo > 0) {
        r.CurrentPage = it.PageNo;
        return it.PageNo;
    }
    return r.LogicalPage();
}

// Header and footer items neither record a page nor count toward fPlacedOnPage.
void TItemRenderer::Placed(const TCellRect& rect, int page) {
    prev = rect;
    it.CellRect = rect;
    if (!r.fOwner) {
        if (it.PageNo == 0)
            it.PageNo = page;
        r.CurrentPage = it.PageNo;
        ++r.fPlacedOnPage;
    }
}

QString TItemRenderer::Prepared(const QString& text, int page) const {
    // A no-slot item shows no text; Output marks it with its own fill instead.
    if (it.IsNoSlot())
        return QString();
    if (!it.HasFields)
        return text;
    // One pass, so a value filled in (a special text holding "{PAGE}") is never read again.
    static const QString kFields[] = {QStringLiteral("{PAGE}"), QStringLiteral("{DATE}"),
                                      QStringLiteral("{SPECIAL}"), kEmptyCellText};
    // Matching is case-insensitive. For example, "Page {page}" on page 3 becomes "Page 3". The
    // fourth entry matches only where a '{' starts it and adds nothing to the output. The special
    // text contributes only its part before the first '\r'.
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        int field = -1;
        if (text[i] == u'{')
            for (int f = 0; f < 4 && field < 0; ++f)
                if (QStringView(text).mid(i).startsWith(kFields[f], Qt::CaseInsensitive))
                    field = f;
        if (field < 0) {
            out += text[i++];
            continue;
        }
        i += kFields[field].size();
        if (field == 0) {
            out += QString::number(page);
        } else if (field == 1) {
            const QLocale locale;
            const QDateTime now = ReportClock() ? ReportClock()() : QDateTime::currentDateTime();
            out += locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                   locale.toString(now.time(), QLocale::LongFormat);
        } else if (field == 2) {
            out += r.SpecialText.section(u'\r', 0, 0);
        }
    }
    return out;
}

bool TItemRenderer::Run(TCellRect& placed) {
    // Padding and line weights are clamped in place, so the item keeps the clamped values for
    // later renders.
    it.CellPadding = Limit(it.CellPadding);
    for (int* weight : {&it.Border.Left, &it.Border.Right, &it.Border.Top, &it.Border.Bottom,
                        &it.HorizontalSeparator})
        *weight = Limit(*weight);
    const int left0 = pp.MarginLeft(), top0 = pp.MarginTop();
    // The bottom limit reserves the footer height that WriteOnce measured, keeping body cells
    // clear of the footer.
    const int bottomLimit = pp.PageHeight() + top0 - r.FooterHeight;
    const int rightEdge = pp.PageWidth() + left0;
    const int page = PageNumber();

    QImage picture;
    // A picture that fails to load is logged once and its file name cleared. Later renders of the
    // item then treat it as text.
    if (!it.GraphicFileName.isEmpty()) {
        picture = LoadPicture(it.GraphicFileName);
        if (picture.isNull()) {
            DebugLog(QStringLiteral("Report picture not found: ") + it.GraphicFileName);
            it.GraphicFileName.clear();
        }
    }

    if (it.IsLineBreak()) {
        // A row height of zero means nothing is on the line yet, so an empty line still advances
        // by the font's line height.
        if (lh == 0)
            lh = LineAdvance(TextHeight(it.Font.ToQFont()));
        const int newTop = prev.Top + lh;
        const int left = left0 + Limit(it.Horiz.Position);
        if (!force && bottomLimit < newTop)
            return false;
        // The thin cell ends at the indented left, so the next relative item starts at the indent
        // on the new line.
        Placed({left - 1, newTop, left, newTop + 100}, page);
        lh = 0;
        if (!noOutput && !r.fOwner)
            pp.Transcript += u'\n';
        return true;
    }

    const QFont font = it.Font.ToQFont();
    const int pad = it.CellPadding;
    const TBorder& b = it.Border;

    if (it.IsPageBreak()) {
        // A size of 0 always turns the page. Otherwise the page turns when less than Vert.Size
        // remains below the cursor's top. For example, a limit of 27000, a size of 5000 and a top
        // of 23000 give 22000 < 23000, so the page turns.
        if (it.Vert.Size == 0 || bottomLimit - Limit(it.Vert.Size) < prev.Top) {
            if (!noOutput && !r.fOwner)
                pp.Transcript += QStringLiteral("\n\n");
            return false;
        }
        // A page break that fits takes one blank line of height at the cursor and draws nothing.
        const int height = LineAdvance(TextHeight(font)) + 2 * pad + b.Top + b.Bottom + 1;
        const TCellRect rect{prev.Right, prev.Top, prev.Right, prev.Top + height};
        lh = std::max(lh, height);
        Placed(rect, page);
        placed = rect;
        return true;
    }

    // The recipient set by Write marks each line whose occupant is that person or related to them.
    // Marks are set per source line before wrapping, so every wrapped piece of a marked line stays
    // marked.
    TPerson* recipient = r.Root()->Person;
    const QString text = Prepared(it.Text, page);
    QStringList source = text.split(kCaptionBreak);
    std::vector<bool> sourceMarked(std::size_t(source.size()), false);
    bool recipientCell = false;
    if (recipient) {
        for (std::size_t i = 0; i < it.XOccupants.size() && i < sourceMarked.size(); ++i) {
            TPerson* p = it.XOccupants[i];
            if (p && (p == recipient || p->IsRelatedTo(recipient))) {
                sourceMarked[i] = true;
                recipientCell = true;
            }
        }
    }

    // The recipient's lines are drawn bold, so they are measured and wrapped bold too.
    QFont markedFont = font;
    // Uses the same condition under which Output draws marked lines bold, so the measured width
    // matches the drawn width.
    if (r.Root()->ReportType != rtCalendar && !r.Root()->HideNonRecipients)
        markedFont.setBold(true);
    const auto fontOf = [&](qsizetype i) -> const QFont& {
        return sourceMarked[std::size_t(i)] ? markedFont : font;
    };

    // An auto-sized picture takes its natural width and height, whatever the Horiz and Vert
    // AutoSize flags say.
    const bool naturalBoth = it.AutoSize && !picture.isNull();
    const int hPos = Limit(it.Horiz.Position), vPos = Limit(it.Vert.Position);
    const int hSize = Limit(it.Horiz.Size), vSize = Limit(it.Vert.Size);
    int widest = 0;
    for (qsizetype i = 0; i < source.size(); ++i)
        widest = std::max(widest, TextWidth(fontOf(i), source[i]));
    if (!picture.isNull())
        widest = PixelsToLayout(picture.width());
    // Four paddings pad the width because TextRoom already takes two from the width before
    // wrapping. For example, text 2000 wide with padding 100 and borders of 10 gives 2420.
    const int naturalWidth = widest + 4 * pad + b.Left + b.Right;

    int width = naturalWidth;
    if (!(it.Horiz.AutoSize || naturalBoth)) {
        // A size of 1 or more is absolute, and a negative size is thousandths of the page width.
        // For example, -250 on a page 19000 wide gives 4750. A size of 0 gives a zero width.
        width = hSize >= 1  ? hSize
                : hSize < 0 ? Limit(int(std::lround(pp.PageWidth() * (-hSize / 1000.0))))
                            : 0;
    }
    width = Limit(width);
    QStringList lines;
    std::vector<bool> marked;
    for (qsizetype i = 0; i < source.size(); ++i) {
        // Only a text cell of fixed width is wrapped; auto-sized cells and pictures keep one line
        // per source line.
        const QStringList pieces = (it.Horiz.AutoSize || naturalBoth || !picture.isNull())
                                       ? QStringList{source[i]}
                                       : Wrap(source[i], fontOf(i), TextRoom(width, pad, b));
        for (const QString& piece : pieces) {
            lines << piece;
            marked.push_back(sourceMarked[std::size_t(i)]);
        }
    }

    int naturalHeight = 2 * pad + b.Top + b.Bottom + 1;
    if (!picture.isNull()) {
        naturalHeight += PixelsToLayout(picture.height());
    } else {
        const int advance = LineAdvance(TextHeight(font));
        naturalHeight += advance * int(lines.size());
    }
    int height = naturalHeight;
    if (!(it.Vert.AutoSize || naturalBoth)) {
        // A vertical size of 0 or more is absolute. A negative size is thousandths of the page
        // height, the same as for width.
        height = vSize >= 0 ? vSize
                            : Limit(int(std::lround(pp.PageHeight() * (-vSize / 1000.0))));
    }
    height = Limit(height);

    int top;
    if (it.Vert.PosRelative) {
        // With both axes relative, the cell shares the row's top, and vPos is applied only when
        // the row wraps below. A negative absolute position puts the cell's bottom vPos above the
        // page bottom.
        top = prev.Top + (it.Horiz.PosRelative ? 0 : vPos);
        if (!force && top + height > bottomLimit)
            return false;
    } else if (vPos < 0) {
        top = pp.PageHeight() + top0 + vPos - height;
    } else {
        top = top0 + vPos;
    }

    int left;
    if (it.Horiz.PosRelative) {
        // The hPos gap is added only once something lies right of the margin. A cell that would
        // pass the right edge starts a new row at the margin, lower by the row height. Only a
        // vertically relative cell is checked against the page bottom there.
        left = prev.Right + (prev.Right > left0 ? hPos : 0);
        if (left + width > rightEdge) {
            left = left0;
            top += lh + (it.Vert.PosRelative ? vPos : 0);
            if (!force && it.Vert.PosRelative && top + height > bottomLimit)
                return false;
            lh = 0;
        }
    } else if (hPos < 0) {
        left = rightEdge + hPos - width;
    } else {
        left = left0 + hPos;
    }
    if (it.Horiz.Alignment == taCenter && it.Horiz.AutoSize)
        left = std::max(left0, left - width / 2);

    TCellRect rect{left, top, left + width, top + height};
    TCellRect drawn = rect;
    // Layout keeps a forced cell's bottom at the page end, so the cursor stays on the page. The
    // full-height rectangle is still drawn, and Output clips it.
    if (force && rect.Bottom > bottomLimit) {
        rect.Bottom = std::max(rect.Top, bottomLimit);
        DebugLog(QStringLiteral("A report cell taller than the page was cut at the page end: ") +
                 text.left(60));
    }
    // lh holds the tallest cell height on the current row, which a wrap or line break moves down
    // by.
    lh = std::max(lh, rect.Height());
    Placed(rect, page);
    placed = rect;
    if (!noOutput) {
        if (!r.fOwner)
            pp.Transcript += text + u'\t';
        Output(drawn, lines, marked, recipientCell, picture);
    }
    return true;
}

void TItemRenderer::Output(const TCellRect& rect, const QStringList& lines,
                           const std::vector<bool>& marked, bool recipientCell,
                           const QImage& picture) {
    TReport* root = r.Root();
    const bool calendar = root->ReportType == rtCalendar;
    const bool hideOthers = root->HideNonRecipients;
    TCellPaint c;
    c.Rect = rect;
    c.Fill = it.BackColor;
    // Grey for a cell holding the recipient, unless others are hidden. A no-slot cell's lighter
    // grey overrides both.
    if (recipientCell && !hideOthers)
        c.Fill = QColor(0xC0, 0xC0, 0xC0);
    if (it.IsNoSlot())
        c.Fill = QColor(0xE8, 0xE8, 0xE8);
    c.Border = it.Border;
    c.TextColor = it.Font.Color;
    const int pad = it.CellPadding;
    const TBorder& b = it.Border;
    // Text starts two paddings in from the left border. Alignment measures the free room up to one
    // padding before the right border.
    const int innerLeft = rect.Left + b.Left + 2 * pad;
    const int innerTop = rect.Top + b.Top + pad;
    const int innerRight = rect.Right - b.Right - pad;
    const int bottomLimit = pp.PageHeight() + pp.MarginTop() - r.FooterHeight;
    if (force && rect.Bottom > bottomLimit)
        c.Clip = QRectF(rect.Left - 100, rect.Top - 100, rect.Width() + 200,
                        bottomLimit - rect.Top + 100);
    if (!picture.isNull()) {
        c.Picture = picture;
        c.PictureRect = QRectF(innerLeft, innerTop, PixelsToLayout(picture.width()),
                               PixelsToLayout(picture.height()));
    }
    const QFont base = it.Font.ToQFont();
    int y = innerTop;
    // A cell with a picture draws no text lines.
    for (qsizetype i = 0; i < lines.size() && picture.isNull(); ++i) {
        QString line = lines[i];
        QFont font = base;
        if (marked[std::size_t(i)] && !calendar && !hideOthers)
            font.setBold(true);
        // In calendars, a first line that is a number, such as the day of the month, is drawn bold
        // at 1.3 times the size. For example, 225 becomes 292.
        if (calendar && i == 0 && IsNumber(line)) {
            font = it.Font.ToQFont(int(1.3 * it.Font.Size));
            font.setBold(true);
        }
        // What still does not fit (a bold or enlarged line, an auto-sized cell made narrow)
        // is cut at the cell's edge rather than drawn over its border.
        while (!line.isEmpty() && TextWidth(font, line) > TextRoom(rect.Width(), pad, b))
            line.chop(1);
        int x = innerLeft;
        // Alignment applies only to fixed-width cells. When the line leaves no free room, it stays
        // at the left.
        if (!it.Horiz.AutoSize && it.Horiz.Alignment != taLeftJustify) {
            const int free = (innerRight - innerLeft) - TextWidth(font, line);
            if (free >= 1)
                x += it.Horiz.Alignment == taRightJustify ? free : free / 2;
        }
        c.Lines.push_back({line, QPointF(x, y), font});
        y += LineAdvance(TextHeight(font));
        // A rule follows every line but the last, and also follows a last line that is empty.
        if (it.HorizontalSeparator > 0 && (line.isEmpty() || i + 1 < lines.size()))
            c.Rules.push_back({y, it.HorizontalSeparator});
    }

    // The preview canvas is recorded for later replay, so it gets the one-pixel twins described in
    // DrawCell.
    if (QPainter* canvas = pp.Canvas())
        DrawCell(*canvas, c, true);
    // The PDFs are drawn in hundredths of a millimetre whatever unit the preview uses.
    const double toHiMetric = HiMetricPerUnit(pp.Units());
    // An inactive box, or one without a canvas, is skipped. The root's own box is drawn to
    // separately only when it is not the preview's box.
    const auto onPdf = [&](TMyPDFBox& box) {
        if (!box.Active() || !box.Canvas())
            return;
        QPainter& p = *box.Canvas();
        p.save();
        p.scale(toHiMetric, toHiMetric);
        DrawCell(p, c, false);
        p.restore();
    };
    onPdf(pp.PDFBox());
    if (root->PDFBox && root->PDFBox.get() != &pp.PDFBox())
        onPdf(*root->PDFBox);
}

void TReport::RenderItems(TCellRect& cell, int& lineHeight, bool noOutput, int page,
                          int& highestTop, int& lowestBottom) {
    // Remembers which item was already moved to a fresh page, so failing again draws it forced
    // instead of turning the page once more.
    int retry = -1;
    for (int i = 0; i < Count();) {
        TReportItem* item = At(i);
        // In booklet order, only the items already numbered for the page being rendered are drawn.
        if (page > 0 && item->PageNo != page) {
            ++i;
            continue;
        }
        // Starts inverted so an item that sets no rectangle, such as a line break, leaves the
        // extent unchanged.
        TCellRect placed{0, 99999, 0, -99999};
        TItemRenderer renderer(*this, *item, cell, lineHeight, noOutput, false);
        if (renderer.Run(placed)) {
            if (!item->IsLineBreak() && placed.Top <= placed.Bottom) {
                highestTop = std::min(highestTop, placed.Top);
                lowestBottom = std::max(lowestBottom, placed.Bottom);
            }
            ++i;
            continue;
        }
        if (fOwner) {
            // A header or footer never turns the page; what does not fit is left out.
            DebugLog(QStringLiteral("A report header or footer cell does not fit the page"));
            ++i;
            continue;
        }
        if (item->IsPageBreak()) {
            PageBreak(cell, lineHeight, noOutput);
            ++i;
            continue;
        }
        // The page is turned only when something is already on it. An item that fails on an empty
        // page could not fit on the next one either.
        if (retry != i && fPlacedOnPage > 0) {
            item->RolledBack = true;
            retry = i;
            PageBreak(cell, lineHeight, noOutput);
            continue;
        }
        // It does not fit on a fresh page either: it is drawn cut at the page end rather than
        // lost.
        TItemRenderer forced(*this, *item, cell, lineHeight, noOutput, true);
        forced.Run(placed);
        highestTop = std::min(highestTop, placed.Top);
        lowestBottom = std::max(lowestBottom, placed.Bottom);
        ++i;
    }
}

// Height is the span from the highest top to the lowest bottom of the placed cells, or 0 when
// nothing was placed. WriteOnce reads the footer's Height as the room to reserve.
void TReport::Render(TCellRect& prevCellRect, int& lineHeight, bool noOutput) {
    int highestTop = 99999;
    int lowestBottom = -99999;
    if (BookletStyle && MaxPages > 3 && !fOwner) {
        // Saddle-stitch order: folded sheets read MaxPages|1, 2|MaxPages-1, ...
        bool first = true;
        // Pages are visited four per sheet. For example, MaxPages 8 gives 8, 1, 2, 7, then 6, 3,
        // 4, 5. Each page after the first gets the footer, a new page and the header before its
        // items.
        for (int k = 1; k <= MaxPages / 4; ++k) {
            for (int p : {MaxPages - 2 * k + 2, 2 * k - 1, 2 * k, MaxPages - 2 * k + 1}) {
                if (!first) {
                    if (PageFooter)
                        PageFooter->Render(prevCellRect, lineHeight, noOutput);
                    RenderNewPage(noOutput);
                    fForcedPage = p;
                    lineHeight = 0;
                    prevCellRect = InitialCellRect();
                    if (PageHeader)
                        PageHeader->Render(prevCellRect, lineHeight, noOutput);
                }
                first = false;
                fForcedPage = p;
                CurrentPage = p;
                RenderItems(prevCellRect, lineHeight, noOutput, p, highestTop, lowestBottom);
            }
        }
    } else {
        RenderItems(prevCellRect, lineHeight, noOutput, 0, highestTop, lowestBottom);
    }
    Height = lowestBottom >= highestTop ? lowestBottom - highestTop : 0;
}

// Person is read by TItemRenderer to mark the recipient's lines in every cell.
bool TReport::Write(TPerson* person, const QString& pdfFile, bool noOutput, bool noClose) {
    Person = person;
    if (BookletStyle && !fOwner) {
        // A booklet first does a silent pass that numbers every item's page. It then pads with
        // empty lines up to a multiple of four pages, for example pages 7 and 8 when 6 were used.
        // Page state and FirstWrite are restored so the real pass starts fresh.
        const bool firstWrite = FirstWrite;
        BookletStyle = false;
        WriteOnce(person, QString(), true, true);
        const int n = LogicalPage();
        for (int k = 1; k <= 4 - n % 4; ++k)
            AddNewLine(0)->PageNo = n + k;
        // For example, five page turns give ((5 / 2) + 1) * 4 = 12.
        MaxPages = ((TotalPages / 2) + 1) * 4;
        FirstWrite = firstWrite;
        TotalPages = 0;
        CurrentColumn = 1;
        CurrentPage = 0;
        FooterHeight = 0;
        SetColumnMargins();
        BookletStyle = true;
    }
    return WriteOnce(person, pdfFile, noOutput, noClose);
}

bool TReport::WriteOnce(TPerson* person, const QString& pdfFile, bool noOutput, bool noClose) {
    Person = person;
    // Every write after the first fills out the remaining columns and then starts a new page, so
    // each copy begins at column 1 of a fresh page.
    if (!FirstWrite) {
        while (CurrentColumn < std::max(1, Columns))
            RenderNewPage(noOutput);
        RenderNewPage(noOutput);
    }
    FirstWrite = false;
    CurrentColumn = 1;
    CurrentPage = 0;
    TotalPages = 0;
    fPlacedOnPage = 0;
    SetColumnMargins();

    // A PDF is begun only when one is wanted, output is on, a name is given and the box is not
    // already open. An open box therefore keeps collecting copies across noClose writes. The file
    // goes in PdfFolder under MakeDosName plus ".pdf", or else to the configured temporary file.
    if (CreatePDF && !noOutput && !pdfFile.isEmpty() && PDFBox && !PDFBox->Active()) {
        TPrintPreview& pp = *fPreview;
        PDFBox->SetPaperName(PaperName(pp.PaperType()));
        PDFBox->SetOrientation(Orientation);
        if (pp.PaperType() == pCustom) {
            QSize size = pp.PaperTenthsMm();
            if (pp.Orientation() == 1)
                size.transpose();
            PDFBox->SetPageWidth(size.width());
            PDFBox->SetPageHeight(size.height());
        }
        PDFBox->SetFileName(PdfFolder.isEmpty()
                                ? ConfigFiles().TempPDFFile(pdfFile)
                                : QDir(PdfFolder).filePath(MakeDosName(pdfFile) +
                                                           QStringLiteral(".pdf")));
        if (!PDFBox->BeginDoc())
            DebugLog(QStringLiteral("TReport.Write: ") + PDFBox->LastError());
    }

    FooterHeight = 0;
    // The footer is rendered silently first so its height can be reserved before any body cell is
    // placed.
    if (PageFooter) {
        TCellRect measure = InitialCellRect();
        int measureHeight = 0;
        PageFooter->Render(measure, measureHeight, true);
        FooterHeight = PageFooter->Height;
    }
    int lineHeight = 0;
    TCellRect cell = InitialCellRect();
    // A booklet's first page is the last logical page, matching the first entry of the sheet order
    // in Render.
    fForcedPage = BookletStyle && MaxPages > 3 ? MaxPages : 0;
    if (PageHeader)
        PageHeader->Render(cell, lineHeight, noOutput);
    Render(cell, lineHeight, noOutput);
    if (PageFooter)
        PageFooter->Render(cell, lineHeight, noOutput);
    fForcedPage = 0;
    // The final row height and cursor are kept for callers that continue placing after this write.
    CurrentLineHeight = lineHeight;
    LastCellRect = cell;

    bool ok = true;
    // With noClose, the PDF stays open for further writes. A closed file that exists is recorded
    // for deletion by the destructor and held meanwhile.
    if (!noClose && PDFBox && PDFBox->Active()) {
        ok = PDFBox->EndDoc();
        if (!PDFBox->FileName().isEmpty() && QFileInfo::exists(PDFBox->FileName())) {
            fWrittenPDFs << PDFBox->FileName();
            fPDFHolds.push_back(std::make_unique<TTempFileHold>(PDFBox->FileName()));
        }
    }
    return ok;
}

// Every path shown returns false. Bulk e-mail gets no preview, the outside viewer opens the
// preview's PDF when it has one, and otherwise the installed hook, if any, shows the report.
bool TReport::Preview() {
    fPreview->EndDoc();
    // Bulk email goes to the composer, which comes with the messaging part.
    if (ReportType == rtBulkEmail)
        return false;
    if (GlobalSettings().UseAcrobatReaderAsViewer && !fPreview->PDFFile().isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(fPreview->PDFFile()));
        return false;
    }
    if (PreviewHook())
        PreviewHook()(*this);
    return false;
}

void TReport::Cancel() {
    fPreview->EndDoc();
}
