/*
 * Builds a snapshot of the roster's schedule grid and turns marked occupant and caption text into
 * plain lines. Build reads the visible dates, their events, and either the displayed roles plus a
 * row-major slot matrix (gfNames) or the non-comment people (gfRoles). Every accessor afterwards
 * reads only that snapshot and returns null or empty outside its bounds. OccupantLines strips the
 * leading marks of each cell entry into flags, and ReadableLines and DisplayedRows build the
 * export text on top of it. The table shows the roster as of the last Build.
 */
#include "document/schedule_table.h"

#include <QHash>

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

// Rows and columns meet through this key, as the slot lists find their slots.
struct TSlotKey {
    // Rows key on SameDayKey of their date and slots on SlotDateKey, so a slot lands in a row only
    // when both give the same key and the event names are equal.
    double DateKey;
    QString Event;
    bool operator==(const TSlotKey& other) const {
        return DateKey == other.DateKey && Event == other.Event;
    }
};

// QHash finds this overload by argument-dependent lookup because it sits in TSlotKey's namespace.
size_t qHash(const TSlotKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.DateKey, key.Event);
}

// An empty caption gives no lines rather than the single empty line that split would return. Only
// a leading lock mark is dropped.
QStringList CaptionLines(const QString& caption) {
    if (caption.isEmpty())
        return {};
    return (caption.startsWith(kLockMark) ? caption.mid(1) : caption).split(kCaptionBreak);
}

} // namespace

// Leading marks may come in any order and may repeat; each one sets its flag until the first other
// character. The name runs from there to the suffix mark, and the rest is the suffix. For example,
// a lock mark, then "Smith, Ann", the suffix mark and "2" gives Locked, Name "Smith, Ann" and
// Suffix "2".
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
        // The search starts after the marks, so a mark character inside the name ends the mark
        // scan and stays part of the name.
        const int suffix = entry.indexOf(kSuffixMark, i);
        if (suffix >= 0) {
            line.Name = entry.mid(i, suffix - i);
            line.Suffix = entry.mid(suffix + 1);
        } else {
            line.Name = entry.mid(i);
        }
        // Vacant only on an exact match of the whole name; the marks before it are already
        // removed.
        line.Vacant = line.Name == kVacantText;
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// Each line becomes its name, or "Name (Suffix)" when it has a suffix; all flags are dropped.
QStringList ReadableLines(const QString& text) {
    QStringList out;
    for (const TOccupantLine& line : OccupantLines(text))
        out << (line.Suffix.isEmpty() ? line.Name
                                      : line.Name + QStringLiteral(" (") + line.Suffix + u')');
    return out;
}

} // namespace

QString ReadableOccupantText(const QString& text) {
    return ReadableLines(text).join(u'\n');
}

// Unlike CaptionLines, empty input stays one empty string, and the lines are joined by newlines.
QString ReadableCaption(const QString& caption) {
    QString text = caption.startsWith(kLockMark) ? caption.mid(1) : caption;
    text.replace(kCaptionBreak, u'\n');
    return text;
}

// Everything is cleared before the null check, so a null roster leaves zero rows and zero columns.
void TScheduleTable::Build(TRoster* roster, TGridFormat format, TNameFormat nameFormat,
                           bool showUnscheduled) {
    fRoster = roster;
    fFormat = format;
    fNameFormat = nameFormat;
    fDates.clear();
    fEvents.clear();
    fRoles.clear();
    fPeople.clear();
    fSlots.clear();
    if (fRoster == nullptr)
        return;
    const TDateArray& all = fRoster->GetDates();
    const int visible = fRoster->DateCountVisible();
    // The visible dates are the last DateCountVisible entries of the roster's array, so that count
    // must not exceed the array's size.
    fDates.assign(all.end() - visible, all.end());
    // Events are matched by name. If two patterns share a name, the later one replaces the
    // earlier. A date whose event matches no pattern gets null.
    QHash<QString, TDatePattern*> events;
    for (TDatePattern* event : fRoster->Patterns->Items())
        events.insert(event->Name(), event);
    fEvents.reserve(fDates.size());
    for (const TDateRec& rec : fDates)
        fEvents.push_back(events.value(rec.Event));

    if (fFormat == gfNames) {
        for (TRole* role : fRoster->Roles->Items()) {
            // The Unscheduled role appears only when the caller asks for it, and then only if it
            // can be displayed.
            if (role->CanDisplay() && (!role->UnScheduled() || showUnscheduled))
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
                // Slots on dates or events that are not visible are skipped.
                const auto it = rowOf.constFind({slot->SlotDateKey(), slot->EventName});
                if (it == rowOf.constEnd())
                    continue;
                TTimeSlot*& cell = fSlots[size_t(*it) * columns + column];
                // When a role has several slots for the same key, the first one listed fills the
                // cell.
                if (cell == nullptr)
                    cell = slot;
            }
        }
    } else {
        // Every format other than gfNames lists all people except comments; roles are not filtered
        // here.
        for (TPerson* person : fRoster->Personnel->Items()) {
            if (person->PersonType != ptComment)
                fPeople.push_back(person);
        }
    }
}

int TScheduleTable::RowCount() const {
    return static_cast<int>(fFormat == gfNames ? fDates.size() : fPeople.size());
}

int TScheduleTable::ColumnCount() const {
    return static_cast<int>(fFormat == gfNames ? fRoles.size() : fDates.size());
}

TDatePattern* TScheduleTable::EventAt(int dateIndex) const {
    if (dateIndex < 0 || dateIndex >= static_cast<int>(fEvents.size()))
        return nullptr;
    return fEvents[dateIndex];
}

TRole* TScheduleTable::RoleAt(int column) const {
    if (fFormat != gfNames || column < 0 || column >= static_cast<int>(fRoles.size()))
        return nullptr;
    return fRoles[column];
}

TTimeSlot* TScheduleTable::SlotAt(int row, int column) const {
    if (fFormat != gfNames || row < 0 || row >= static_cast<int>(fDates.size()) || column < 0 ||
        column >= static_cast<int>(fRoles.size()))
        return nullptr;
    // Row-major index: with 3 roles, row 2 column 1 is 2 * 3 + 1 = 7.
    return fSlots[size_t(row) * fRoles.size() + column];
}

TPerson* TScheduleTable::PersonAt(int row) const {
    if (fFormat != gfRoles || row < 0 || row >= static_cast<int>(fPeople.size()))
        return nullptr;
    return fPeople[row];
}

QString TScheduleTable::CellText(int row, int column) const {
    if (fFormat == gfNames) {
        TTimeSlot* slot = SlotAt(row, column);
        return slot ? slot->OccupantsAsText(fNameFormat, true, true, false, nullptr) : QString();
    }
    TPerson* person = PersonAt(row);
    if (person == nullptr || column < 0 || column >= static_cast<int>(fDates.size()))
        return QString();
    // The person's roles on that date are joined by the caption break, so OccupantLines can split
    // them like slot text.
    return person->GridRoles(fDates[column], QString(kCaptionBreak), false);
}

QString TScheduleTable::DateCaptionText(int dateIndex, bool vertical) const {
    // at() throws for an index outside the visible dates. This needs a table built from a non-null
    // roster.
    const TDateRec& rec = fDates.at(dateIndex);
    const TGlobalSettings& settings = GlobalSettings();
    return DateCaption(vertical ? settings.GridDateFormatV : settings.GridDateFormatH, rec.Date,
                       fRoster->GetLocked(rec.Date), rec.Event, rec.Comment);
}

QString TScheduleTable::RowCaptionText(int row) const {
    if (row < 0 || row >= RowCount())
        return QString();
    // Row captions use the vertical date format and column captions the horizontal one.
    return fFormat == gfNames ? DateCaptionText(row, true) : fPeople[row]->GridLabel();
}

QString TScheduleTable::ColumnCaptionText(int column) const {
    if (column < 0 || column >= ColumnCount())
        return QString();
    return fFormat == gfNames ? fRoles[column]->GridLabel() : DateCaptionText(column, false);
}

std::vector<std::vector<QStringList>> TScheduleTable::DisplayedRows() const {
    std::vector<std::vector<QStringList>> rows;
    const int columns = ColumnCount();
    rows.reserve(RowCount() + 1);
    // The corner cell of the header row has no lines.
    std::vector<QStringList> header{QStringList()};
    for (int column = 0; column < columns; ++column)
        header.push_back(CaptionLines(ColumnCaptionText(column)));
    rows.push_back(std::move(header));
    for (int row = 0; row < RowCount(); ++row) {
        std::vector<QStringList> cells{CaptionLines(RowCaptionText(row))};
        for (int column = 0; column < columns; ++column)
            cells.push_back(ReadableLines(CellText(row, column)));
        rows.push_back(std::move(cells));
    }
    return rows;
}
