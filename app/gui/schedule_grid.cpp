#include "app/gui/schedule_grid.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "engine/time_slot.h"
#include "foundation/date_format.h"

namespace {

constexpr QChar kLockMark = u'%';
constexpr QChar kSuffixMark = QChar(0x0003);
constexpr QChar kActivityMark = QChar(0x0004);
constexpr QChar kRemindedMark = QChar(0x0005);
constexpr QChar kViolationMark = QChar(0x0006);
constexpr QChar kPreassignedMark = QChar(0x0060);
const QString kVacantText = QStringLiteral("<Vacant>");

constexpr int kCellPadding = 2;
constexpr int kMarkGap = 1;
constexpr int kCornerLock = 9;

// Rows and columns meet in the model through this key, as the slot lists find their slots.
struct TSlotKey {
    double DateKey;
    QString Event;
    bool operator==(const TSlotKey& other) const {
        return DateKey == other.DateKey && Event == other.Event;
    }
};

size_t qHash(const TSlotKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.DateKey, key.Event);
}

int LineHeight(const QFontMetrics& fm) {
    return fm.height();
}

void DrawActivityMark(QPainter* p, const QRect& r) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 110, 200));
    const int d = std::min(r.width(), r.height()) - 4;
    p->drawEllipse(QRect(r.left() + 2, r.center().y() - d / 2, d, d));
    p->restore();
}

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

std::vector<TOccupantLine> OccupantLines(const QString& text) {
    std::vector<TOccupantLine> lines;
    if (text.isEmpty())
        return lines;
    const QStringList entries = text.split(kCaptionBreak);
    lines.reserve(entries.size());
    for (const QString& entry : entries) {
        TOccupantLine line;
        int i = 0;
        for (; i < entry.size(); ++i) {
            const QChar c = entry.at(i);
            if (c == kLockMark)
                line.Locked = true;
            else if (c == kActivityMark)
                line.Activity = true;
            else if (c == kRemindedMark)
                line.Reminded = true;
            else if (c == kPreassignedMark)
                line.PreAssigned = true;
            else if (c == kViolationMark)
                line.Violation = true;
            else
                break;
        }
        const int suffix = entry.indexOf(kSuffixMark, i);
        if (suffix >= 0) {
            line.Name = entry.mid(i, suffix - i);
            line.Suffix = entry.mid(suffix + 1);
        } else {
            line.Name = entry.mid(i);
        }
        line.Vacant = line.Name == kVacantText;
        lines.push_back(std::move(line));
    }
    return lines;
}

QString ReadableOccupantText(const QString& text) {
    QStringList out;
    for (const TOccupantLine& line : OccupantLines(text))
        out << (line.Suffix.isEmpty() ? line.Name
                                      : line.Name + QStringLiteral(" (") + line.Suffix + u')');
    return out.join(u'\n');
}

QString ReadableCaption(const QString& caption) {
    QString text = caption.startsWith(kLockMark) ? caption.mid(1) : caption;
    text.replace(kCaptionBreak, u'\n');
    return text;
}

QColor WindowsColor(int value) {
    if (value < 0 || value > 0xFFFFFF)
        return QColor();
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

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

TScheduleModel::TScheduleModel(QObject* parent) : QAbstractTableModel(parent) {}

void TScheduleModel::SetRoster(TRoster* roster) {
    fRoster = roster;
    Refresh();
}

void TScheduleModel::Refresh() {
    beginResetModel();
    fDates.clear();
    fEvents.clear();
    fRoles.clear();
    fPeople.clear();
    fSlots.clear();
    const TGlobalSettings& settings = GlobalSettings();
    fFormat = settings.GridFormat;
    fNameFormat = settings.GridNameFormat;
    if (fRoster) {
        const TDateArray& all = fRoster->GetDates();
        const int visible = fRoster->DateCountVisible();
        fDates.assign(all.end() - visible, all.end());
        QHash<QString, TDatePattern*> events;
        for (TDatePattern* event : fRoster->Patterns->Items())
            events.insert(event->Name(), event);
        fEvents.reserve(fDates.size());
        for (const TDateRec& rec : fDates)
            fEvents.push_back(events.value(rec.Event));

        if (fFormat == gfNames) {
            for (TRole* role : fRoster->Roles->Items()) {
                if (role->CanDisplay() && (!role->UnScheduled() || settings.GridShowUnscheduled))
                    fRoles.push_back(role);
            }
            QHash<TSlotKey, int> rowOf;
            rowOf.reserve(static_cast<qsizetype>(fDates.size()));
            for (int row = 0; row < static_cast<int>(fDates.size()); ++row)
                rowOf.insert({SameDayKey(fDates[row].Date), fDates[row].Event}, row);
            const size_t columns = fRoles.size();
            fSlots.assign(fDates.size() * columns, nullptr);
            for (size_t column = 0; column < columns; ++column) {
                for (TTimeSlot* slot : fRoles[column]->TimeSlots->Items()) {
                    const auto it = rowOf.constFind({slot->SlotDateKey(), slot->EventName});
                    if (it == rowOf.constEnd())
                        continue;
                    TTimeSlot*& cell = fSlots[size_t(*it) * columns + column];
                    if (cell == nullptr)
                        cell = slot;
                }
            }
        } else {
            for (TPerson* person : fRoster->Personnel->Items()) {
                if (person->PersonType != ptComment)
                    fPeople.push_back(person);
            }
        }
    }
    endResetModel();
}

int TScheduleModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(fFormat == gfNames ? fDates.size() : fPeople.size());
}

int TScheduleModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(fFormat == gfNames ? fRoles.size() : fDates.size());
}

TRole* TScheduleModel::RoleAt(int column) const {
    if (fFormat != gfNames || column < 0 || column >= static_cast<int>(fRoles.size()))
        return nullptr;
    return fRoles[column];
}

TTimeSlot* TScheduleModel::SlotAt(int row, int column) const {
    if (fFormat != gfNames || row < 0 || row >= static_cast<int>(fDates.size()) || column < 0 ||
        column >= static_cast<int>(fRoles.size()))
        return nullptr;
    return fSlots[size_t(row) * fRoles.size() + column];
}

TPerson* TScheduleModel::PersonAt(int row) const {
    if (fFormat != gfRoles || row < 0 || row >= static_cast<int>(fPeople.size()))
        return nullptr;
    return fPeople[row];
}

TRole* TScheduleModel::RoleOf(const QModelIndex& index) const {
    return index.isValid() ? RoleAt(index.column()) : nullptr;
}

TDatePattern* TScheduleModel::EventOfDate(int dateIndex) const {
    return fEvents.at(dateIndex);
}

QString TScheduleModel::CellText(int row, int column) const {
    if (fFormat == gfNames) {
        TTimeSlot* slot = SlotAt(row, column);
        return slot ? slot->OccupantsAsText(fNameFormat, true, true, false, nullptr) : QString();
    }
    TPerson* person = PersonAt(row);
    if (person == nullptr || column < 0 || column >= static_cast<int>(fDates.size()))
        return QString();
    return person->GridRoles(fDates[column], QString(kCaptionBreak), false);
}

QString TScheduleModel::DateCaptionText(int dateIndex, bool vertical) const {
    const TDateRec& rec = fDates.at(dateIndex);
    const TGlobalSettings& settings = GlobalSettings();
    return DateCaption(vertical ? settings.GridDateFormatV : settings.GridDateFormatH, rec.Date,
                       fRoster->GetLocked(rec.Date), rec.Event, rec.Comment);
}

QVariant TScheduleModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || fRoster == nullptr)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return ReadableOccupantText(CellText(row, column));
    case RawTextRole:
        return CellText(row, column);
    case LockedRole:
        if (TTimeSlot* slot = SlotAt(row, column))
            return slot->GetLocked();
        return false;
    case UnavailableRole:
        return fFormat == gfNames && SlotAt(row, column) == nullptr;
    case Qt::BackgroundRole:
        if (fFormat == gfNames && SlotAt(row, column) == nullptr)
            return QColor(0xD8, 0xD8, 0xD8);
        if (row % 2 == 1)
            return WindowsColor(GlobalSettings().GridAltRowColor);
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignLeft | Qt::AlignTop);
    default:
        return QVariant();
    }
}

QVariant TScheduleModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (fRoster == nullptr || section < 0)
        return QVariant();
    const bool dateHeader = (fFormat == gfNames) == (orientation == Qt::Vertical);
    if (dateHeader) {
        if (section >= static_cast<int>(fDates.size()))
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return ReadableCaption(DateCaptionText(section, orientation == Qt::Vertical));
        case RawTextRole:
            return DateCaptionText(section, orientation == Qt::Vertical);
        case LockedRole:
            return fRoster->GetLocked(fDates[section].Date);
        case Qt::DecorationRole:
            if (fRoster->GetLocked(fDates[section].Date))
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
    if (fFormat == gfNames) {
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
        return !person->Enabled;
    case Qt::DecorationRole:
        return person->Enabled ? QVariant() : QVariant(LockPixmap(12));
    default:
        return QVariant();
    }
}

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

int TScheduleModel::RowLines(int row) const {
    int lines = 1;
    if (fFormat == gfNames) {
        for (int column = 0; column < static_cast<int>(fRoles.size()); ++column)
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

void TScheduleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QString raw = index.data(TScheduleModel::RawTextRole).toString();
    const QFontMetrics fm(opt.font);
    const int lineHeight = LineHeight(fm);
    const int markSize = std::max(6, fm.ascent());
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor normal = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

    painter->save();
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
        painter->setPen(line.Vacant || line.Violation ? QColor(Qt::red) : normal);
        const QRect textRect(x, y, opt.rect.right() - x, lineHeight);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, line.Name);
        if (!line.Suffix.isEmpty()) {
            const int after = x + fm.horizontalAdvance(line.Name) + fm.horizontalAdvance(u' ');
            painter->setPen(QColor(Qt::gray));
            painter->drawText(QRect(after, y, opt.rect.right() - after, lineHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, line.Suffix);
        }
        y += lineHeight;
    }
    if (index.data(TScheduleModel::LockedRole).toBool())
        painter->drawPixmap(opt.rect.right() - kCornerLock, opt.rect.top() + 1,
                            LockPixmap(kCornerLock));
    painter->restore();
}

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

TScheduleGrid::TScheduleGrid(QWidget* parent)
    : QTableView(parent), fModel(new TScheduleModel(this)) {
    setObjectName(QStringLiteral("sgSchedule"));
    setModel(fModel);
    setItemDelegate(new TScheduleDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (TRole* role = fModel->RoleOf(index))
            emit RoleClicked(role);
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (TRole* role = fModel->RoleAt(section))
            emit RoleClicked(role);
    });
    ApplySettings();
}

void TScheduleGrid::SetRoster(TRoster* roster) {
    fRoleWidths.clear();
    ApplySettings();
    fModel->SetRoster(roster);
    FitRows();
}

void TScheduleGrid::Refresh() {
    RememberWidths();
    ApplySettings();
    fModel->Refresh();
    FitRows();
}

void TScheduleGrid::ApplySettings() {
    const TGlobalSettings& settings = GlobalSettings();
    QFont f = font();
    f.setPointSize(std::clamp(settings.GridFontSize, 2, 40));
    setFont(f);
    QPalette pal = palette();
    const QColor hilite = WindowsColor(settings.GridHiliteColor);
    if (hilite.isValid()) {
        pal.setColor(QPalette::Highlight, hilite);
        pal.setColor(QPalette::HighlightedText, Qt::black);
    }
    setPalette(pal);
}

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
    const int columnWidth = fm.horizontalAdvance(QStringLiteral("Mmmmmmmmmm, Mmmmmm"));
    for (int column = 0; column < fModel->columnCount(); ++column)
        horizontalHeader()->resizeSection(column,
                                          fRoleWidths.value(fModel->RoleAt(column), columnWidth));
}

void TScheduleGrid::RememberWidths() {
    fRoleWidths.clear();
    for (int column = 0; column < fModel->columnCount(); ++column) {
        if (const TRole* role = fModel->RoleAt(column))
            fRoleWidths.insert(role, columnWidth(column));
    }
}
