/*
 * Shows the roster's schedule as a table and turns presses, double clicks, keys, context menus and
 * drops on it into calls to TScheduleEditor. TScheduleModel wraps a TScheduleTable that Refresh
 * rebuilds from the global grid settings; TScheduleDelegate splits each cell's raw text into
 * occupant lines and paints marks, names and suffixes. In gfNames dates run down and roles across;
 * in the other layout persons are the rows and dates the columns. Every edit returns a TEditResult
 * that goes through Apply, which rebuilds the view and emits ScheduleChanged when something
 * changed. Column widths are kept per role across rebuilds, but only where the user's width
 * differs from the width last measured.
 */
#include "app/gui/schedule_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHash>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/gui/comment_editor.h"
#include "app/gui/drag_data.h"
#include "app/gui/schedule_history.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/time_slot.h"
#include "foundation/date_format.h"
#include "foundation/utils.h"

namespace {

const QString kVacantText = QStringLiteral("<Vacant>");
// Comments are notes, not people: drawn in italics of their own colour.
const QColor kCommentColour(0, 100, 120);

// Space between a cell's edge and its first line or mark.
constexpr int kCellPadding = 2;
constexpr int kMarkGap = 1;
// Side of the lock drawn in a locked cell's top-right corner; the same square is the press area
// that toggles the cell lock, and every cell width leaves room for it.
constexpr int kCornerLock = 9;
// Presses this close to the left edge of a caption or an occupant line toggle its lock.
constexpr int kLockMargin = 12;
// Bounds for the grid font size, used both by ApplySettings and by ChangeFontSize.
constexpr int kMinFontSize = 2;
constexpr int kMaxFontSize = 40;

// One occupant line is one font line; painting, hit testing in OccupantAt and row heights in
// FitRows all use this, so they must stay in step.
int LineHeight(const QFontMetrics& fm) {
    return fm.height();
}

// Filled circle whose diameter is the rect's smaller side less 4 pixels, so it stays inside the
// line.
void DrawActivityMark(QPainter* p, const QRect& r) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 110, 200));
    const int d = std::min(r.width(), r.height()) - 4;
    p->drawEllipse(QRect(r.left() + 2, r.center().y() - d / 2, d, d));
    p->restore();
}

// Outlined box with a V from its top corners to its centre, sized from the rect's smaller side.
void DrawReminderMark(QPainter* p, const QRect& r) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(QColor(0, 130, 0), 1.5));
    const int h = std::min(r.width(), r.height()) - 4;
    const QRect box(r.left() + 1, r.center().y() - h / 2, h + 2, h);
    p->drawRect(box);
    p->drawLine(box.topLeft(), box.center());
    p->drawLine(box.center(), box.topRight());
    p->restore();
}

// Filled bar as tall as the rect's smaller side less 4 and 0.6 of that wide.
void DrawPreassignedMark(QPainter* p, const QRect& r) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(120, 60, 160));
    const int h = std::min(r.width(), r.height()) - 4;
    QPainterPath pin;
    pin.addRect(QRectF(r.left() + 2, r.center().y() - h / 2.0, h * 0.6, h));
    p->drawPath(pin);
    p->restore();
}

} // namespace

// Returns the natural widths unchanged when they fit or are empty. Otherwise every column wider
// than a common cap is cut to it, and narrower columns keep their width. Example: natural 50, 100,
// 200, available 240, minimum 30: 50 × 3 = 150 fits in 240, leaving 190; 100 × 2 = 200 exceeds
// 190, so the cap is 95 and the result is 50, 95, 95. A negative available counts as 0; raising
// the cap to minimum can make the total exceed available.
std::vector<int> FitColumnWidths(const std::vector<int>& natural, int available, int minimum) {
    long long total = 0;
    for (int w : natural)
        total += w;
    if (natural.empty() || total <= available)
        return natural;
    // The common width of the columns that are cut: what is left after the narrower ones,
    // shared among the rest.
    std::vector<int> sorted = natural;
    std::sort(sorted.begin(), sorted.end());
    long long rest = std::max(available, 0);
    int cap = 0;
    // When the total exceeds available, the loop breaks at the latest on the widest column,
    // because its width then exceeds what the others leave.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const long long left = static_cast<long long>(sorted.size() - i);
        if (sorted[i] * left > rest) {
            cap = static_cast<int>(rest / left);
            break;
        }
        rest -= sorted[i];
    }
    cap = std::max(cap, minimum);
    std::vector<int> fitted;
    fitted.reserve(natural.size());
    for (int w : natural)
        fitted.push_back(std::min(w, cap));
    return fitted;
}

// Reads the value with red in the low byte, then green, then blue. A value below 0 or above 24
// bits gives an invalid QColor.
QColor WindowsColor(int value) {
    if (value < 0 || value > 0xFFFFFF)
        return QColor();
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Padlock drawn in proportion to size on a transparent square: an arc over the top half with two
// short legs for the shackle, and a rounded body below. Arc angles are in sixteenths of a degree.
QPixmap LockPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPen shackle(QColor(90, 90, 90), std::max(1.0, s / 9));
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(s * 0.25, s * 0.08, s * 0.5, s * 0.55), 0, 180 * 16);
    p.drawLine(QPointF(s * 0.25, s * 0.35), QPointF(s * 0.25, s * 0.5));
    p.drawLine(QPointF(s * 0.75, s * 0.35), QPointF(s * 0.75, s * 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 150, 20));
    p.drawRoundedRect(QRectF(s * 0.12, s * 0.45, s * 0.76, s * 0.5), s * 0.08, s * 0.08);
    return pixmap;
}

// One row per mark or colour the grid uses: a sample on the left, its meaning on the right;
// fEntries collects the texts in the same order. Marks scale with the font's ascent, but are never
// smaller than 10 pixels.
TScheduleLegend::TScheduleLegend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ScheduleLegend"));
    const int size = std::max(10, fontMetrics().ascent());
    // Draws the marks with the same functions the delegate uses, so the legend looks like the
    // cells.
    const auto mark = [size](void (*draw)(QPainter*, const QRect&)) {
        QPixmap pixmap(size + 2, size + 4);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        draw(&p, QRect(0, 0, size + 2, size + 4));
        return pixmap;
    };
    const auto swatch = [size](const QColor& colour) {
        QPixmap pixmap(size * 2, size + 2);
        pixmap.fill(colour);
        return pixmap;
    };
    struct TRow {
        QPixmap Picture;
        QString Sample;
        QString Text;
        QColor Colour;
        bool Italic = false;
    };
    const TRow rows[] = {
        {QPixmap(), kVacantText, QStringLiteral("Vacant: a place still to fill"), Qt::red},
        {swatch(QColor(0xD8, 0xD8, 0xD8)), QString(),
         QStringLiteral("Not needed: the role does not serve on this date"), QColor()},
        {QPixmap(), QStringLiteral("Name"),
         QStringLiteral("Rule violation: the person breaks a rule here (hover for the reason)"),
         Qt::red},
        {LockPixmap(size), QString(),
         QStringLiteral("Locked: Auto Fill leaves the person, cell, row or column as it is"),
         QColor()},
        {mark(DrawPreassignedMark), QString(),
         QStringLiteral("Preassigned: placed by the person's preassignments"), QColor()},
        {QPixmap(), QStringLiteral("Comment"),
         QStringLiteral("Comment: a note in the cell, not a person"), kCommentColour, true},
        {mark(DrawActivityMark), QString(), QStringLiteral("Attendance status set"), QColor()},
        {mark(DrawReminderMark), QString(), QStringLiteral("Reminder sent"), QColor()},
    };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    int row = 0;
    for (const TRow& r : rows) {
        auto* sample = new QLabel(this);
        // A row with a picture shows only the picture; otherwise the sample text is drawn in the
        // row's colour and style, as plain text so "<Vacant>" shows literally and is not read as a
        // tag.
        if (!r.Picture.isNull()) {
            sample->setPixmap(r.Picture);
        } else {
            sample->setTextFormat(Qt::PlainText);
            sample->setText(r.Sample);
            QFont f = sample->font();
            f.setItalic(r.Italic);
            sample->setFont(f);
            QPalette pal = sample->palette();
            pal.setColor(QPalette::WindowText, r.Colour);
            sample->setPalette(pal);
        }
        grid->addWidget(sample, row, 0);
        grid->addWidget(new QLabel(r.Text, this), row, 1);
        fEntries << r.Text;
        ++row;
    }
}

TScheduleModel::TScheduleModel(QObject* parent) : QAbstractTableModel(parent) {}

// Setting a roster rebuilds the table at once, even for a null roster.
void TScheduleModel::SetRoster(TRoster* roster) {
    fRoster = roster;
    Refresh();
}

// The reset around Build makes attached views drop every index. The table takes the grid settings
// as they are at this call, so a settings change shows only after the next Refresh.
void TScheduleModel::Refresh() {
    beginResetModel();
    const TGlobalSettings& settings = GlobalSettings();
    fTable.Build(fRoster, settings.GridFormat, settings.GridNameFormat,
                 settings.GridShowUnscheduled);
    endResetModel();
}

// A flat table: any valid parent has no children.
int TScheduleModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fTable.RowCount();
}

int TScheduleModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fTable.ColumnCount();
}

TRole* TScheduleModel::RoleAt(int column) const {
    return fTable.RoleAt(column);
}

TTimeSlot* TScheduleModel::SlotAt(int row, int column) const {
    return fTable.SlotAt(row, column);
}

TPerson* TScheduleModel::PersonAt(int row) const {
    return fTable.PersonAt(row);
}

TRole* TScheduleModel::RoleOf(const QModelIndex& index) const {
    return index.isValid() ? RoleAt(index.column()) : nullptr;
}

TDatePattern* TScheduleModel::EventAt(int dateIndex) const {
    return fTable.EventAt(dateIndex);
}

TDatePattern* TScheduleModel::EventOfDate(int dateIndex) const {
    return fTable.EventAt(dateIndex);
}

// DisplayRole gives the readable form of the cell text; RawTextRole gives the text the delegate
// and OccupantAt parse into lines. In gfNames a cell with no slot means the role is not needed on
// that date, which UnavailableRole reports and the background shows in grey.
QVariant TScheduleModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || fRoster == nullptr)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return ReadableOccupantText(fTable.CellText(row, column));
    case RawTextRole:
        return fTable.CellText(row, column);
    case LockedRole:
        if (TTimeSlot* slot = SlotAt(row, column))
            return slot->GetLocked();
        return false;
    case UnavailableRole:
        return Format() == gfNames && SlotAt(row, column) == nullptr;
    // The family name of a comment person holds the comment text; the delegate italicises the
    // lines whose name matches one of these.
    case CommentsRole: {
        QStringList comments;
        if (TTimeSlot* slot = SlotAt(row, column))
            for (const auto& oc : slot->Occupants)
                if (oc->Person && oc->Person->PersonType == ptComment)
                    comments << oc->Person->FamilyName();
        return comments;
    }
    case Qt::ToolTipRole: {
        const QString hint = CellHint(row, column);
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::BackgroundRole:
        if (Format() == gfNames && SlotAt(row, column) == nullptr)
            return QColor(0xD8, 0xD8, 0xD8);
        // Odd rows are tinted with GridAltRowColor.
        if (row % 2 == 1)
            return WindowsColor(GlobalSettings().GridAltRowColor);
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignLeft | Qt::AlignTop);
    default:
        return QVariant();
    }
}

// Tooltip for gfNames cells only. It lists the reasons of occupants that are not available, when
// rule violations are shown, and then how many people are still missing, when vacant slots are
// shown. Example: a minimum of 3, one person counted as 1 body and one comment give 3 − 1 = 2 and
// "Vacant: 2 more people are needed"; comments never count. An empty list gives no tooltip.
QString TScheduleModel::CellHint(int row, int column) const {
    if (Format() != gfNames || fRoster == nullptr)
        return QString();
    TRole* role = RoleAt(column);
    TTimeSlot* slot = SlotAt(row, column);
    if (role == nullptr || row < 0 || row >= DateCount())
        return QString();
    if (slot == nullptr)
        return role->Name() + QStringLiteral(" is not needed on this date");
    const TGlobalSettings& settings = GlobalSettings();
    QStringList lines;
    if (settings.ShowRuleViolations) {
        for (const auto& oc : slot->Occupants) {
            if (oc->Person && !oc->Available())
                lines << oc->Reason;
        }
    }
    if (settings.ShowVacantSlots && !role->UnScheduled()) {
        int heads = 0;
        for (const auto& oc : slot->Occupants)
            if (oc->Person && oc->Person->PersonType != ptComment)
                heads += slot->Bodies(oc->Person);
        const int missing = slot->MinTargetRequired() - heads;
        if (missing == 1)
            lines << QStringLiteral("Vacant: 1 more person is needed");
        else if (missing > 1)
            lines << QStringLiteral("Vacant: %1 more people are needed").arg(missing);
    }
    return lines.join(u'\n');
}

// A caption is a date caption when the grid's date axis matches the orientation: rows in gfNames,
// columns in the other layout. The remaining axis shows roles in gfNames and persons otherwise.
QVariant TScheduleModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (fRoster == nullptr || section < 0)
        return QVariant();
    // gfNames with a vertical header, or the other layout with a horizontal header, gives true.
    const bool dateHeader = (Format() == gfNames) == (orientation == Qt::Vertical);
    if (dateHeader) {
        if (section >= fTable.DateCount())
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return ReadableCaption(fTable.DateCaptionText(section, orientation == Qt::Vertical));
        case RawTextRole:
            return fTable.DateCaptionText(section, orientation == Qt::Vertical);
        case LockedRole:
            // Date locks are looked up by the date value of the section, not by the section
            // number.
            return fRoster->GetLocked(fTable.Dates()[section].Date);
        case Qt::DecorationRole:
            if (fRoster->GetLocked(fTable.Dates()[section].Date))
                return LockPixmap(12);
            return QVariant();
        case Qt::BackgroundRole:
            if (TDatePattern* event = EventOfDate(section))
                return WindowsColor(event->Colour());
            return QVariant();
        case Qt::ForegroundRole:
            if (TDatePattern* event = EventOfDate(section))
                return QColor(event->WhiteText ? Qt::white : Qt::black);
            return QVariant();
        default:
            return QVariant();
        }
    }
    if (Format() == gfNames) {
        TRole* r = RoleAt(section);
        if (r == nullptr)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return ReadableCaption(r->GridLabel());
        case RawTextRole:
            return r->GridLabel();
        case LockedRole:
            return r->Locked();
        case Qt::DecorationRole:
            return r->Locked() ? QVariant(LockPixmap(12)) : QVariant();
        case Qt::BackgroundRole:
            return WindowsColor(r->Colour());
        case Qt::ForegroundRole:
            return QColor(r->WhiteText() ? Qt::white : Qt::black);
        default:
            return QVariant();
        }
    }
    TPerson* person = PersonAt(section);
    if (person == nullptr)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return ReadableCaption(person->GridLabel());
    case RawTextRole:
        return person->GridLabel();
    case LockedRole:
        // For a person caption, "locked" means the person is not enabled.
        return !person->Enabled;
    case Qt::DecorationRole:
        return person->Enabled ? QVariant() : QVariant(LockPixmap(12));
    default:
        return QVariant();
    }
}

// Each occupant takes one line, but a group shown expanded takes one line per member. With vacant
// slots shown for a scheduled role, the cell is at least as tall as the minimum target, so vacant
// lines have room. Example: an expanded group of 3 plus one person make 4 lines; a minimum of 5
// raises it to 5. The result is at least 1.
int TScheduleModel::SlotLines(TTimeSlot* slot) const {
    if (slot == nullptr)
        return 1;
    int lines = 0;
    for (const auto& oc : slot->Occupants) {
        if (oc->Person && oc->ExpandGroup())
            lines += static_cast<int>(oc->Person->GroupMembers.size());
        else
            ++lines;
    }
    if (GlobalSettings().ShowVacantSlots && !slot->MyRole()->UnScheduled())
        lines = std::max(lines, slot->MinTargetRequired());
    return std::max(lines, 1);
}

// In gfNames the row is as tall as its tallest slot. In the person layout it is the most slots the
// person has under a single date key: two slots on one day and one on another give 2.
int TScheduleModel::RowLines(int row) const {
    int lines = 1;
    if (Format() == gfNames) {
        for (int column = 0; column < fTable.ColumnCount(); ++column)
            lines = std::max(lines, SlotLines(SlotAt(row, column)));
        return lines;
    }
    TPerson* person = PersonAt(row);
    if (person == nullptr)
        return lines;
    QHash<double, int> perDay;
    for (TTimeSlot* slot : person->XTimeslots)
        lines = std::max(lines, ++perDay[slot->SlotDateKey()]);
    return lines;
}

// The style draws the background and selection with the text cleared; each occupant line is then
// drawn by hand: lock, activity, reminder and preassigned marks in that order, each taking
// markSize plus kMarkGap, then the name, then a grey suffix. sizeHint and NaturalWidth measure in
// the same order and widths and must change with this.
void TScheduleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QString raw = index.data(TScheduleModel::RawTextRole).toString();
    const QStringList comments = index.data(TScheduleModel::CommentsRole).toStringList();
    QFont commentFont = opt.font;
    commentFont.setItalic(true);
    const QFontMetrics fm(opt.font);
    const int lineHeight = LineHeight(fm);
    const int markSize = std::max(6, fm.ascent());
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor normal = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

    painter->save();
    // Clipping keeps long names inside the cell.
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    int y = opt.rect.top() + kCellPadding;
    for (const TOccupantLine& line : OccupantLines(raw)) {
        int x = opt.rect.left() + kCellPadding;
        const QRect markRect(x, y, markSize, lineHeight);
        auto nextMark = [&](void (*draw)(QPainter*, const QRect&)) {
            draw(painter, QRect(x, y, markSize, lineHeight));
            x += markSize + kMarkGap;
        };
        if (line.Locked) {
            painter->drawPixmap(markRect.left(), y + (lineHeight - markSize) / 2,
                                LockPixmap(markSize));
            x += markSize + kMarkGap;
        }
        if (line.Activity)
            nextMark(DrawActivityMark);
        if (line.Reminded)
            nextMark(DrawReminderMark);
        if (line.PreAssigned)
            nextMark(DrawPreassignedMark);
        // A line counts as a comment when its name equals one of the cell's comment texts. Red for
        // vacant or violating lines comes first; a selected comment uses the highlighted text
        // colour so it stays readable on the highlight.
        const bool comment = comments.contains(line.Name);
        painter->setPen(line.Vacant || line.Violation ? QColor(Qt::red)
                        : comment && !selected          ? kCommentColour
                                                        : normal);
        painter->setFont(comment ? commentFont : opt.font);
        const QRect textRect(x, y, opt.rect.right() - x, lineHeight);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, line.Name);
        painter->setFont(opt.font);
        if (!line.Suffix.isEmpty()) {
            // The suffix starts one space after the name.
            const int after = x + fm.horizontalAdvance(line.Name) + fm.horizontalAdvance(u' ');
            painter->setPen(QColor(Qt::gray));
            painter->drawText(QRect(after, y, opt.rect.right() - after, lineHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, line.Suffix);
        }
        y += lineHeight;
    }
    // The cell lock sits in the top-right corner, the same square PressCell treats as the cell
    // lock toggle.
    if (index.data(TScheduleModel::LockedRole).toBool())
        painter->drawPixmap(opt.rect.right() - kCornerLock, opt.rect.top() + 1,
                            LockPixmap(kCornerLock));
    painter->restore();
}

// Width is the widest line plus padding and room for the corner lock; height is one line per
// parsed line, but never less than one line.
QSize TScheduleDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QFontMetrics fm(option.font);
    int width = 0;
    int lines = 0;
    const int markSize = std::max(6, fm.ascent()) + kMarkGap;
    for (const TOccupantLine& line :
         OccupantLines(index.data(TScheduleModel::RawTextRole).toString())) {
        const int marks =
            int(line.Locked) + int(line.Activity) + int(line.Reminded) + int(line.PreAssigned);
        int w = marks * markSize + fm.horizontalAdvance(line.Name);
        if (!line.Suffix.isEmpty())
            w += fm.horizontalAdvance(u' ') + fm.horizontalAdvance(line.Suffix);
        width = std::max(width, w);
        ++lines;
    }
    return QSize(width + 2 * kCellPadding + kCornerLock,
                 std::max(lines, 1) * LineHeight(fm) + 2 * kCellPadding);
}

// Editing in place is off. DropOnly because drags from the grid are started by StartDrag, not by
// the view.
TScheduleGrid::TScheduleGrid(QWidget* parent)
    : QTableView(parent), fModel(new TScheduleModel(this)),
      fEditor(std::make_unique<TScheduleEditor>()) {
    setObjectName(QStringLiteral("sgSchedule"));
    setModel(fModel);
    setItemDelegate(new TScheduleDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A click on a cell or on a column caption emits RoleClicked only for a scheduled role.
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        TRole* role = fModel->RoleOf(index);
        if (role && !role->UnScheduled())
            emit RoleClicked(role);
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        TRole* role = fModel->RoleAt(section);
        if (role && !role->UnScheduled())
            emit RoleClicked(role);
    });
    // The event filter on both header viewports lets a press near a caption's left edge toggle its
    // lock. A caption's context menu is the one without an index, holding the two toggle-all
    // entries.
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->viewport()->installEventFilter(this);
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QHeaderView::customContextMenuRequested, this,
                [this, header](const QPoint& pos) {
                    std::unique_ptr<QMenu> menu(CreateContextMenu(QModelIndex(), this));
                    menu->exec(header->viewport()->mapToGlobal(pos));
                });
        connect(header, &QHeaderView::sectionDoubleClicked, this, [this, header](int section) {
            CaptionDoubleClicked(header->orientation(), section);
        });
    }
    ApplySettings();
}

// Closing first disconnects the comment editor, so none of its signals reach this grid after
// destruction.
TScheduleGrid::~TScheduleGrid() {
    CloseCommentEditor();
}

// The kept widths are keyed by role pointers of the old roster, so they are forgotten. The
// settings are applied before the model is rebuilt, so FitRows measures with the configured font.
void TScheduleGrid::SetRoster(TRoster* roster) {
    CloseCommentEditor();
    fEditor->SetRoster(roster);
    fRoleWidths.clear();
    fNaturalWidths.clear();
    ApplySettings();
    fModel->SetRoster(roster);
    ResetWidths();
    FitRows();
}

void TScheduleGrid::Refresh() {
    Rebuild(true);
}

// With keepWidths the current widths are recorded first; without, all are dropped. Then every
// width still equal to the width last measured is dropped too, so only columns sized by hand keep
// their width and the rest are measured again in FitRows. Example: a role measured at 80 and still
// 80 is measured again; one dragged to 120 stays at 120.
void TScheduleGrid::Rebuild(bool keepWidths) {
    if (keepWidths)
        RememberWidths();
    else
        fRoleWidths.clear();
    // A column the user has not sized by hand follows what it holds: it is measured again.
    for (auto it = fNaturalWidths.constBegin(); it != fNaturalWidths.constEnd(); ++it) {
        const auto kept = fRoleWidths.constFind(it.key());
        if (kept != fRoleWidths.constEnd() && *kept == it.value())
            fRoleWidths.remove(it.key());
    }
    fNaturalWidths.clear();
    ApplySettings();
    fModel->Refresh();
    ResetWidths();
    FitRows();
}

// Called on every displayed role before each measuring pass: SetRoster, Rebuild and
// FitColumnsToWindow.
void TScheduleGrid::ResetWidths() {
    for (TRole* role : fModel->DisplayedRoles())
        role->ResetColWidth();
}

// The content width is the widest occupant line of the role, measured like sizeHint and passed to
// the role's MaxColWidth with kCaptionBreak and the model's name format. It adds the larger of the
// cell's padding plus corner lock and the caption's margins plus a 12-pixel lock when the role is
// locked, plus 2.
int TScheduleGrid::NaturalWidth(TRole* role) {
    const QFontMetrics fm(font());
    const int markSize = std::max(6, fm.ascent()) + kMarkGap;
    const auto measure = [&](const QString& line) {
        int width = 0;
        for (const TOccupantLine& l : OccupantLines(line)) {
            const int marks = int(l.Locked) + int(l.Activity) + int(l.Reminded) +
                              int(l.PreAssigned);
            int w = marks * markSize + fm.horizontalAdvance(l.Name);
            if (!l.Suffix.isEmpty())
                w += fm.horizontalAdvance(u' ') + fm.horizontalAdvance(l.Suffix);
            width = std::max(width, w);
        }
        return width;
    };
    const int content = role->MaxColWidth(kCaptionBreak, fModel->NameFormat(), measure, false);
    // Room for the cell's padding and lock corner, or for the caption's margins and lock.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    const int caption = 2 * margin + (role->Locked() ? 12 + margin : 0);
    return content + std::max(2 * kCellPadding + kCornerLock, caption) + 2;
}

// Only in gfNames. Every displayed role is measured, then the widths are shrunk by FitColumnWidths
// to the viewport, with at least the width of "Mmm" plus the corner lock per column.
void TScheduleGrid::FitColumnsToWindow() {
    if (fModel->Format() != gfNames)
        return;
    ResetWidths();
    std::vector<int> natural;
    for (TRole* role : fModel->DisplayedRoles())
        natural.push_back(NaturalWidth(role));
    const QFontMetrics fm(font());
    const std::vector<int> fitted = FitColumnWidths(
        natural, viewport()->width(), fm.horizontalAdvance(QStringLiteral("Mmm")) + kCornerLock);
    fRoleWidths.clear();
    fNaturalWidths.clear();
    // fitted lines up with DisplayedRoles by index. A column that had to be cut is kept as if
    // sized by hand, so a later Rebuild keeps the cut width instead of measuring it again.
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        TRole* role = fModel->DisplayedRoles()[i];
        fRoleWidths.insert(role, fitted[i]);
        // The columns left at their own width go on following what they hold.
        if (fitted[i] == natural[i])
            fNaturalWidths.insert(role, fitted[i]);
    }
    FitRows();
}

// The font size is clamped to 2–40 points. A highlight colour that WindowsColor rejects leaves the
// palette's own highlight; a valid one also sets black highlighted text.
void TScheduleGrid::ApplySettings() {
    const TGlobalSettings& settings = GlobalSettings();
    QFont f = font();
    f.setPointSize(std::clamp(settings.GridFontSize, kMinFontSize, kMaxFontSize));
    setFont(f);
    QPalette pal = palette();
    const QColor hilite = WindowsColor(settings.GridHiliteColor);
    if (hilite.isValid()) {
        pal.setColor(QPalette::Highlight, hilite);
        pal.setColor(QPalette::HighlightedText, Qt::black);
    }
    setPalette(pal);
}

// Row height is its line count times the line height plus padding; in gfNames it also fits the
// date caption, one header line per line break plus one, plus 4.
void TScheduleGrid::FitRows() {
    const QFontMetrics fm(font());
    const QFontMetrics headerFm(verticalHeader()->font());
    const int lineHeight = LineHeight(fm);
    const bool datesDown = fModel->Format() == gfNames;
    for (int row = 0; row < fModel->rowCount(); ++row) {
        int height = fModel->RowLines(row) * lineHeight + 2 * kCellPadding;
        if (datesDown) {
            const QString caption =
                fModel->headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
            height = std::max(height, int(caption.count(u'\n') + 1) * headerFm.height() + 4);
        }
        verticalHeader()->resizeSection(row, height);
    }
    // Columns with no role use the width of a sample name.
    const int columnWidth = fm.horizontalAdvance(QStringLiteral("Mmmmmmmmmm, Mmmmmm"));
    for (int column = 0; column < fModel->columnCount(); ++column) {
        TRole* role = fModel->RoleAt(column);
        // A kept width wins; otherwise the role is measured and the result recorded as natural,
        // which Rebuild later uses to tell hand-sized columns apart.
        const auto kept = role ? fRoleWidths.constFind(role) : fRoleWidths.constEnd();
        int width = columnWidth;
        if (kept != fRoleWidths.constEnd()) {
            width = *kept;
        } else if (role) {
            width = NaturalWidth(role);
            fNaturalWidths.insert(role, width);
        }
        horizontalHeader()->resizeSection(column, width);
    }
}

// Records the current width of each column that has a role.
void TScheduleGrid::RememberWidths() {
    fRoleWidths.clear();
    for (int column = 0; column < fModel->columnCount(); ++column) {
        if (const TRole* role = fModel->RoleAt(column))
            fRoleWidths.insert(role, columnWidth(column));
    }
}

// Refresh keeps the widths. The status text is passed on even when nothing changed, so a refusal
// is still reported.
void TScheduleGrid::Apply(const TEditResult& result) {
    if (result.Changed) {
        Refresh();
        emit ScheduleChanged();
    }
    if (!result.Status.isEmpty())
        emit StatusMessage(result.Status);
}

// Only gfNames cells map to a role and a date; otherwise the cell is empty with a null role.
TScheduleCell TScheduleGrid::CellOf(const QModelIndex& index) const {
    if (!index.isValid() || fModel->Format() != gfNames)
        return {};
    return {fModel->RoleAt(index.column()), fModel->DateAt(index.row())};
}

// The line under the pointer comes from the offset below the cell's top: with a line height of 16,
// a press 37 pixels down gives (37 − 2) / 16 = 2, the third line. A press in the top padding,
// below the last line or on a vacant line gives null.
TOccupant* TScheduleGrid::OccupantAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return nullptr;
    const int offset = pos.y() - visualRect(index).top() - kCellPadding;
    if (offset < 0)
        return nullptr;
    const size_t line = size_t(offset / LineHeight(QFontMetrics(font())));
    if (fModel->Format() == gfRoles)
        return RoleLineOccupant(index, line);
    TTimeSlot* slot = fModel->SlotAt(index.row(), index.column());
    if (slot == nullptr)
        return nullptr;
    const std::vector<TOccupantLine> lines =
        OccupantLines(index.data(TScheduleModel::RawTextRole).toString());
    if (line >= lines.size() || lines[line].Vacant)
        return nullptr;
    return fEditor->OccupantNamed(slot, lines[line].Name);
}

// In the person layout the cell lists the person's turns on the column's date for its event; line
// picks the turn with that index, counted through the person's slots.
TOccupant* TScheduleGrid::RoleLineOccupant(const QModelIndex& index, size_t line) const {
    TPerson* person = fModel->PersonAt(index.row());
    if (person == nullptr || index.column() >= fModel->DateCount())
        return nullptr;
    // The cell lists the person's turns on the date in the order of the person's slots.
    const TDateRec& date = fModel->DateAt(index.column());
    for (TTimeSlot* slot : person->XTimeslots) {
        const TDatePattern* event = slot->GetMyEvent();
        // The slot's event name comes from its event, or from its own EventName when it has none.
        if (!SameDayCompare(1, slot->SlotDate(), date.Date) ||
            (event ? event->Name() : slot->EventName) != date.Event)
            continue;
        // Post-decrement: the slot is returned when the counter reaches zero.
        if (line-- == 0)
            return slot->FindOccupant(person);
    }
    return nullptr;
}

// The view's own press handling, such as moving the current index, runs first; the drag is
// disarmed on every press and only a left press goes on to PressCell.
void TScheduleGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    fDragArmed = false;
    if (event->button() != Qt::LeftButton)
        return;
    fPressPos = event->position().toPoint();
    PressCell(indexAt(fPressPos), fPressPos);
}

// Every press clears the selection first. In the person layout an occupant press selects it with
// its slot's role and the column date, but never arms a drag.
void TScheduleGrid::PressCell(const QModelIndex& index, const QPoint& pos) {
    fEditor->ClearSelection();
    if (!index.isValid())
        return;
    if (fModel->Format() == gfRoles) {
        if (TOccupant* oc = OccupantAt(pos)) {
            fEditor->Select({oc->MyTimeSlot->MyRole(), fModel->DateAt(index.column())}, oc->Person);
            PressOccupant(oc, visualRect(index), pos);
        }
        return;
    }
    const TScheduleCell cell = CellOf(index);
    TTimeSlot* slot = fModel->SlotAt(index.row(), index.column());
    // A cell with no slot, or whose role is not available on that date, is selected without a
    // person.
    if (cell.Role == nullptr || slot == nullptr || !cell.Role->Available(cell.Date.Date)) {
        fEditor->Select(cell, nullptr);
        return;
    }
    const QRect rect = visualRect(index);
    // A press in the top-right corner square toggles the cell lock instead of selecting an
    // occupant.
    if (pos.x() > rect.right() - kCornerLock && pos.y() < rect.top() + kCornerLock) {
        fEditor->Select(cell, nullptr);
        Apply(fEditor->ToggleSlotLock(slot));
        return;
    }
    TOccupant* oc = OccupantAt(pos);
    fEditor->Select(cell, oc ? oc->Person : nullptr);
    if (oc == nullptr)
        return;
    PressOccupant(oc, rect, pos);
    fDragArmed = true;
}

// Reason is read after calling Available(), as CellHint does, and goes to the status bar; a press
// within kLockMargin of the cell's left edge also toggles the occupant's lock.
void TScheduleGrid::PressOccupant(TOccupant* oc, const QRect& cell, const QPoint& pos) {
    oc->Available();
    emit StatusMessage(oc->Reason);
    if (pos.x() < cell.left() + kLockMargin)
        Apply(fEditor->ToggleOccupantLock(oc));
}

// The drag starts once the pointer has moved 1.9 times the font's point size in Manhattan
// distance, e.g. 19 pixels at 10 points. It is disarmed before StartDrag, so one press starts at
// most one drag.
void TScheduleGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!fDragArmed || !(event->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    const double threshold = 1.9 * font().pointSizeF();
    if ((event->position().toPoint() - fPressPos).manhattanLength() >= threshold) {
        fDragArmed = false;
        StartDrag();
    }
}

void TScheduleGrid::mouseReleaseEvent(QMouseEvent* event) {
    fDragArmed = false;
    QTableView::mouseReleaseEvent(event);
}

// The drag carries the grid as source with the selected occupant's person and role member; Move is
// the default action and the outcome is decided by the editor in dropEvent.
void TScheduleGrid::StartDrag() {
    TOccupant* oc = fEditor->DragOccupant();
    if (oc == nullptr)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(NewDragMimeData({dsGrid, oc->Person, oc->RoleMember}));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// On an empty slot a double click starts a new comment; on a comment line it edits the comment,
// but only in gfNames; on an occupant with a role member it asks to edit the member, otherwise the
// person. Elsewhere the view's own handling runs.
void TScheduleGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    TOccupant* oc = OccupantAt(pos);
    TTimeSlot* slot = index.isValid() ? fModel->SlotAt(index.row(), index.column()) : nullptr;
    if (oc == nullptr) {
        if (slot && slot->Occupants.empty())
            EditComment(index, nullptr);
        else
            QTableView::mouseDoubleClickEvent(event);
    } else if (oc->Person->PersonType == ptComment) {
        if (fModel->Format() == gfNames)
            EditComment(index, oc->Person);
    } else if (oc->RoleMember) {
        emit EditMemberRequested(oc->RoleMember);
    } else {
        emit EditPersonRequested(oc->Person);
    }
}

// Only date captions react, by asking to edit their event.
void TScheduleGrid::CaptionDoubleClicked(Qt::Orientation orientation, int section) {
    const bool dateCaption = (fModel->Format() == gfNames) == (orientation == Qt::Vertical);
    if (!dateCaption)
        return;
    if (TDatePattern* event = fModel->EventAt(section))
        emit EditEventRequested(event);
}

// Presses on either header viewport are passed to PressCaption but never consumed, so the headers
// still select and resize; PressCaption's result is ignored.
bool TScheduleGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Orientation orientation =
            watched == horizontalHeader()->viewport() ? Qt::Horizontal : Qt::Vertical;
        if (mouse->button() == Qt::LeftButton &&
            (watched == horizontalHeader()->viewport() || watched == verticalHeader()->viewport()))
            PressCaption(orientation, mouse->position().toPoint());
    }
    return QTableView::eventFilter(watched, event);
}

// Acts only within kLockMargin of the section's left edge; the vertical header's sections all
// start at the viewport's left. A date caption toggles the date's lock, a role caption the role's
// lock, a person caption whether the person is enabled. Returns true when it toggled something.
bool TScheduleGrid::PressCaption(Qt::Orientation orientation, const QPoint& pos) {
    QHeaderView* header = orientation == Qt::Horizontal ? horizontalHeader() : verticalHeader();
    const int section = header->logicalIndexAt(pos);
    if (section < 0)
        return false;
    const int left = orientation == Qt::Horizontal ? header->sectionViewportPosition(section) : 0;
    if (pos.x() - left >= kLockMargin)
        return false;
    const bool dateCaption = (fModel->Format() == gfNames) == (orientation == Qt::Vertical);
    if (dateCaption)
        Apply(fEditor->ToggleDateLock(fModel->DateAt(section).Date));
    else if (fModel->Format() == gfNames)
        Apply(fEditor->ToggleRoleLock(fModel->RoleAt(section)));
    else
        Apply(fEditor->TogglePersonEnabled(fModel->PersonAt(section)));
    return true;
}

// The new size is saved at once, and Rebuild(false) drops every kept width.
void TScheduleGrid::ChangeFontSize(int step) {
    TGlobalSettings& settings = GlobalSettings();
    settings.GridFontSize = std::clamp(settings.GridFontSize + step, kMinFontSize, kMaxFontSize);
    settings.Save();
    // The columns follow the font, narrower or wider.
    Rebuild(false);
    emit StatusMessage(QStringLiteral("fontsize=") + QString::number(settings.GridFontSize));
}

// "+" or "=" enlarges the font, "-" shrinks it, and Delete removes the selected occupant with the
// modifiers held; every other key goes to the view.
void TScheduleGrid::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text == QLatin1String("+") || text == QLatin1String("=")) {
        ChangeFontSize(1);
        return;
    }
    if (text == QLatin1String("-")) {
        ChangeFontSize(-1);
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        Apply(fEditor->DeleteSelected(event->modifiers(), fModel->Format()));
        return;
    }
    QTableView::keyPressEvent(event);
}

// In gfNames the cell and occupant under the pointer are selected first, so the menu entries act
// on them; in the person layout the selection from the last press stands.
void TScheduleGrid::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && fModel->Format() == gfNames) {
        TOccupant* oc = OccupantAt(event->pos());
        fEditor->Select(CellOf(index), oc ? oc->Person : nullptr);
    }
    std::unique_ptr<QMenu> menu(CreateContextMenu(index, this));
    menu->exec(event->globalPos());
}

// The caller owns the returned menu. Without an index it holds only the two toggle-all entries;
// otherwise the cell entries in gfNames, then "Clear...", then the candidates.
QMenu* TScheduleGrid::CreateContextMenu(const QModelIndex& index, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sgScheduleContextPopup"));
    if (!index.isValid()) {
        connect(menu->addAction(QStringLiteral("Toggle Row locks")), &QAction::triggered, this,
                &TScheduleGrid::ToggleAllRows);
        connect(menu->addAction(QStringLiteral("Toggle Column locks")), &QAction::triggered, this,
                &TScheduleGrid::ToggleAllColumns);
        return menu;
    }
    if (fModel->Format() == gfNames)
        AddCellEntries(menu, index);
    connect(menu->addAction(QStringLiteral("Clear...")), &QAction::triggered, this,
            &TScheduleGrid::ClearRequested);
    menu->addSeparator();
    AddCandidateEntries(menu, index);
    return menu;
}

// Labels follow the current lock states. Every changing entry is disabled when read-only, the
// column lock also for an unscheduled role, and the cell lock and Add Comment when the cell has no
// slot.
void TScheduleGrid::AddCellEntries(QMenu* menu, const QModelIndex& index) {
    TRoster* roster = fModel->Roster();
    TTimeSlot* slot = fModel->SlotAt(index.row(), index.column());
    const double date = fModel->DateAt(index.row()).Date;
    TRole* role = fModel->RoleAt(index.column());
    const bool readOnly = fEditor->ReadOnly();

    QAction* cell = menu->addAction(slot && slot->GetLocked() ? QStringLiteral("Unlock Cell")
                                                              : QStringLiteral("Lock Cell"));
    cell->setEnabled(slot && !readOnly);
    connect(cell, &QAction::triggered, this,
            [this, slot] { Apply(fEditor->ToggleSlotLock(slot)); });
    QAction* row = menu->addAction(roster->GetLocked(date) ? QStringLiteral("Unlock Row")
                                                           : QStringLiteral("Lock Row"));
    row->setEnabled(!readOnly);
    connect(row, &QAction::triggered, this, [this, date] { Apply(fEditor->ToggleDateLock(date)); });
    QAction* column = menu->addAction(role->Locked() ? QStringLiteral("Unlock Column")
                                                     : QStringLiteral("Lock Column"));
    column->setEnabled(!readOnly && !role->UnScheduled());
    connect(column, &QAction::triggered, this,
            [this, role] { Apply(fEditor->ToggleRoleLock(role)); });
    menu->addSeparator();

    // The selected occupant is used only when it sits in this cell's slot; otherwise the
    // attendance menu is disabled.
    TOccupant* oc = fEditor->DragOccupant();
    if (oc && oc->MyTimeSlot != slot)
        oc = nullptr;
    QMenu* attendance = menu->addMenu(QStringLiteral("Attendance"));
    attendance->setObjectName(QStringLiteral("miAttendance"));
    attendance->setEnabled(oc != nullptr && !readOnly);
    for (TActivity* activity : roster->Activities->Items()) {
        QAction* act = attendance->addAction(activity->Name());
        act->setCheckable(true);
        act->setChecked(oc && oc->Activity == activity);
        connect(act, &QAction::triggered, this,
                [this, oc, activity] { Apply(fEditor->SetActivity(oc, activity)); });
    }
    attendance->addSeparator();
    connect(attendance->addAction(QStringLiteral("Remove attendance status")), &QAction::triggered,
            this, [this, oc] { Apply(fEditor->SetActivity(oc, nullptr)); });

    QAction* add = menu->addAction(QStringLiteral("Add Comment"));
    add->setEnabled(slot && !readOnly);
    connect(add, &QAction::triggered, this, [this, index] { EditComment(index, nullptr); });
    if (oc && oc->Person->PersonType == ptComment) {
        TPerson* comment = oc->Person;
        connect(menu->addAction(QStringLiteral("Edit Comment")), &QAction::triggered, this,
                [this, index, comment] { EditComment(index, comment); });
    }
    menu->addSeparator();
}

// In gfNames the candidates are the cell's; in the person layout they are the row person's
// memberships for the column date. The kNoneAvailable entry is disabled; each other action hands
// its own text back to the editor.
void TScheduleGrid::AddCandidateEntries(QMenu* menu, const QModelIndex& index) {
    const bool names = fModel->Format() == gfNames;
    const TScheduleCell cell = CellOf(index);
    TPerson* person = names ? nullptr : fModel->PersonAt(index.row());
    const TDateRec date = names ? cell.Date : fModel->DateAt(index.column());
    const QStringList entries =
        names ? fEditor->Candidates(cell) : fEditor->PersonCandidates(person, date);
    for (const QString& entry : entries) {
        QAction* act = menu->addAction(entry);
        if (entry == kNoneAvailable) {
            act->setEnabled(false);
            continue;
        }
        connect(act, &QAction::triggered, this, [this, names, cell, person, date, entry] {
            Apply(names ? fEditor->PlaceCandidate(cell, entry)
                        : fEditor->PlacePersonCandidate(person, date, entry));
        });
    }
}

// In gfNames rows are dates. In the person layout each person is toggled in turn inside one
// history step, and only whether anything changed is carried into Apply; the single status texts
// are dropped.
void TScheduleGrid::ToggleAllRows() {
    if (fModel->Format() == gfNames) {
        Apply(fEditor->ToggleDateLocks(fModel->Dates(), false));
        return;
    }
    TStepScope step(fEditor->Recorder());
    step.Text = QStringLiteral("Toggle Row locks");
    TEditResult all;
    for (int row = 0; row < fModel->rowCount(); ++row) {
        const TEditResult one = fEditor->TogglePersonEnabled(fModel->PersonAt(row));
        all.Changed = all.Changed || one.Changed;
    }
    Apply(all);
}

// Columns are roles in gfNames and dates in the person layout.
void TScheduleGrid::ToggleAllColumns() {
    if (fModel->Format() == gfNames)
        Apply(fEditor->ToggleRoleLocks(fModel->DisplayedRoles()));
    else
        Apply(fEditor->ToggleDateLocks(fModel->Dates(), false));
}

// Only the dates inside the scheduling period are toggled, as one history step.
void TScheduleGrid::SwapRowLocks() {
    TStepScope step(fEditor->Recorder());
    step.Text = QStringLiteral("Swap Row Locks");
    Apply(fEditor->ToggleDateLocks(fModel->Dates(), true));
}

// Toggles every role of the roster, not only the displayed ones, as one history step.
void TScheduleGrid::SwapColumnLocks() {
    if (TRoster* roster = fModel->Roster()) {
        TStepScope step(fEditor->Recorder());
        step.Text = QStringLiteral("Swap Column Locks");
        const std::vector<TRole*> roles(roster->Roles->Items().begin(),
                                        roster->Roles->Items().end());
        Apply(fEditor->ToggleRoleLocks(roles));
    }
}

// Only one comment editor exists at a time; it is laid over the cell, at least 160 pixels wide,
// and offers every comment text. The comment being edited is held by the editor until the user
// confirms or cancels.
void TScheduleGrid::EditComment(const QModelIndex& index, TPerson* existing) {
    CloseCommentEditor();
    if (!index.isValid() || fModel->Format() != gfNames)
        return;
    const TScheduleCell cell = CellOf(index);
    auto* editor = new TCommentEditor(fEditor->CommentTexts(),
                                      existing ? existing->FamilyName() : QString(), viewport());
    const QRect rect = visualRect(index);
    editor->setGeometry(rect.left(), rect.top(), std::max(rect.width(), 160),
                        editor->sizeHint().height());
    fEditor->SetEditingComment(existing);
    // The comment is applied with the remembered one before it is cleared and the editor closed;
    // Apply then refreshes the grid.
    connect(editor, &TCommentEditor::Confirmed, this, [this, cell](const QString& text) {
        const TEditResult result = fEditor->ApplyComment(cell, fEditor->EditingComment(), text);
        fEditor->SetEditingComment(nullptr);
        CloseCommentEditor();
        Apply(result);
    });
    connect(editor, &TCommentEditor::Cancelled, this, [this] {
        fEditor->SetEditingComment(nullptr);
        CloseCommentEditor();
    });
    fCommentEditor = editor;
    editor->show();
    editor->Combo()->setFocus();
}

// The pointer is cleared and the signals disconnected before anything else, so a second call does
// nothing; deleteLater is used because this may run from inside the editor's own signal.
void TScheduleGrid::CloseCommentEditor() {
    if (!fCommentEditor)
        return;
    TCommentEditor* editor = fCommentEditor;
    fCommentEditor = nullptr;
    disconnect(editor, nullptr, this, nullptr);
    editor->hide();
    editor->deleteLater();
}

// Any drag whose data decodes to a drag item is let in; whether a given cell takes it is decided
// in dragMoveEvent.
void TScheduleGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (DragItemFrom(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Outside a cell, outside gfNames or with data that does not decode, the verdict is not accepted
// with an empty status.
TDropVerdict TScheduleGrid::DragVerdict(QDropEvent* event) {
    const std::optional<TDragItem> item = DragItemFrom(event->mimeData());
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!item || !index.isValid() || fModel->Format() != gfNames)
        return {};
    return fEditor->DragOver(*item, CellOf(index), event->modifiers());
}

// The status is emitted on every move, so an empty verdict clears the status bar.
void TScheduleGrid::dragMoveEvent(QDragMoveEvent* event) {
    const TDropVerdict verdict = DragVerdict(event);
    emit StatusMessage(verdict.Status);
    if (verdict.Accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The drop is accepted only when it changed something, so the drag's source sees an ignored drop
// otherwise.
void TScheduleGrid::dropEvent(QDropEvent* event) {
    const std::optional<TDragItem> item = DragItemFrom(event->mimeData());
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!item || !index.isValid() || fModel->Format() != gfNames) {
        event->ignore();
        return;
    }
    const TEditResult result = fEditor->Drop(*item, CellOf(index), event->modifiers());
    if (result.Changed)
        event->acceptProposedAction();
    else
        event->ignore();
    Apply(result);
}
