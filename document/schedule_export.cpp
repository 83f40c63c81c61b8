/*
 * Turns the schedule into files and reads one kind back. RosterGridText and RosterGridHtml write
 * the grid a TScheduleTable displays, as tab-separated text or as an HTML table. ScheduleDataText
 * writes one tab-separated line for each occupant of each role's slots, filtered by role, event
 * and date, and ImportDIZ reads such lines back, placing each person in a slot of the named role
 * and event. ScheduleCalendarText and ScheduleCsvText list every turn ordered by start, as
 * calendar entries or CSV rows. Names pass through Blanked so that a tab or line break inside one
 * cannot split a field or a line; the texts built here end lines with CRLF and are UTF-8.
 */
#include "document/schedule_export.h"

#include <QDate>
#include <QHash>
#include <QTime>
#include <algorithm>

#include "document/roster.h"
#include "document/schedule_table.h"
#include "domain/calendar_file.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/person_fields.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/time_slot.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "foundation/utils.h"

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// A tab or a line break inside a name would split its field or its line.
QString Blanked(QString text) {
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

// Equal apart from letter case, surrounding blanks, and tabs or line breaks, which count as
// spaces: " choir\t" matches "Choir".
bool SameName(const QString& a, const QString& b) {
    return Blanked(a).trimmed().compare(Blanked(b).trimmed(), Qt::CaseInsensitive) == 0;
}

// A cell with no lines at all also counts as empty.
bool CellIsEmpty(const QStringList& lines) {
    return std::all_of(lines.begin(), lines.end(),
                       [](const QString& line) { return line.trimmed().isEmpty(); });
}

} // namespace

// Each displayed row becomes one line, with cells separated by tabs and a cell's lines by ';': a
// cell holding "Ann" and "Bob" becomes "Ann;Bob".
QByteArray RosterGridText(const TScheduleTable& table) {
    QString text;
    for (const std::vector<QStringList>& row : table.DisplayedRows()) {
        QStringList cells;
        for (const QStringList& lines : row) {
            QStringList blanked;
            for (const QString& line : lines)
                blanked << Blanked(line);
            cells << blanked.join(u';');
        }
        text += cells.join(u'\t') + kCRLF;
    }
    return text.toUtf8();
}

QByteArray RosterGridHtml(const TScheduleTable& table) {
    QString html = QStringLiteral(
        "<html>\r\n<head>\r\n<title>Untitled Document</title>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        "</head>\r\n\r\n<body bgcolor=\"#FFFFFF\" text=\"#000000\">\r\n"
        "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"0\">\r\n");
    for (const std::vector<QStringList>& row : table.DisplayedRows()) {
        html += QStringLiteral("  <tr>") + kCRLF;
        for (const QStringList& lines : row) {
            // An empty cell gets a non-breaking space rather than nothing.
            if (CellIsEmpty(lines)) {
                html += QStringLiteral("    <td>&nbsp;</td>") + kCRLF;
                continue;
            }
            QStringList escaped;
            for (const QString& line : lines)
                escaped << Blanked(line).toHtmlEscaped();
            html += QStringLiteral("    <td>") + escaped.join(QStringLiteral("<BR>")) +
                    QStringLiteral("</td>") + kCRLF;
        }
        html += QStringLiteral("  </tr>") + kCRLF;
    }
    html += QStringLiteral("</table>\r\n</body>\r\n</html>\r\n");
    return html.toUtf8();
}

// Gives "yyyy-MM-dd", with " HH:mm:ss" added only when the time is not midnight. A zero serial or
// one that cannot be decoded gives "0000-00-00".
QString ScheduleDataDate(double serial) {
    QDate date;
    QTime time;
    if (serial == 0 || !DecodeSerial(serial, date, time))
        return QStringLiteral("0000-00-00");
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (time == QTime(0, 0))
        return day;
    return day + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

bool SlotPasses(TTimeSlot* slot, const TScheduleDataFilter& filter) {
    // An empty event list lets every event pass.
    if (!filter.Events.empty() && std::find(filter.Events.begin(), filter.Events.end(),
                                            slot->GetMyEvent()) == filter.Events.end())
        return false;
    switch (filter.Dates) {
    case TScheduleDataFilter::dAll:
        return true;
    case TScheduleDataFilter::dSchedulePeriod:
        return slot->InSchedulingPeriod();
    case TScheduleDataFilter::dPlanningHorizon:
        return slot->InPlanningHorizon();
    // For a range, the slot's date is compared with From through SameDayKey and with To through
    // DatePartOf.
    case TScheduleDataFilter::dRange:
        return SameDayKey(slot->SlotDate()) >= SameDayKey(filter.From) &&
               DatePartOf(slot->SlotDate()) <= DatePartOf(filter.To);
    }
    return true;
}

} // namespace

// One line per placed person: role, event, date, person, ID and flags, the layout that ImportDIZ
// reads. Slots without occupants and occupants without a person are left out, and the event name
// falls back to the slot's own EventName when it has no pattern.
QByteArray ScheduleDataText(TRoster& roster, const TScheduleDataFilter& filter) {
    QString text;
    for (TRole* role : roster.Roles->Items()) {
        if (!filter.Roles.empty() &&
            std::find(filter.Roles.begin(), filter.Roles.end(), role) == filter.Roles.end())
            continue;
        for (TTimeSlot* slot : role->TimeSlots->Items()) {
            if (slot->Occupants.empty() || !SlotPasses(slot, filter))
                continue;
            TDatePattern* event = slot->GetMyEvent();
            const QString head = Blanked(role->Name()) + u'\t' +
                                 Blanked(event ? event->Name() : slot->EventName) + u'\t' +
                                 ScheduleDataDate(slot->SlotDate()) + u'\t';
            for (const auto& oc : slot->Occupants) {
                if (oc->Person == nullptr)
                    continue;
                text += head + Blanked(oc->Person->Name()) + u'\t' +
                        QString::number(oc->Person->IDX) + u'\t' + oc->Flags() + kCRLF;
            }
        }
    }
    return text.toUtf8();
}

// Only the reasons with a count above zero are listed, and the plural follows the count: 1 gives
// "Placed 1 turn", 3 gives "Placed 3 turns".
QString TScheduleImportResult::Summary() const {
    QString text = QStringLiteral("Placed %1 turn%2").arg(Placed).arg(Placed == 1 ? "" : "s");
    QStringList skipped;
    const auto add = [&skipped](int count, const char* what) {
        if (count > 0)
            skipped << QString::number(count) + u' ' + QString::fromLatin1(what);
    };
    add(ShortLines, "short");
    add(EmptyRoles, "without a role name");
    add(UnknownEvents, "with an unknown event");
    add(BadDates, "with a date that cannot be read");
    add(UnknownPeople, "whose person is not in this roster under that name and ID");
    add(NotPlaced, "whose person could not be placed");
    if (!skipped.isEmpty())
        text += QStringLiteral("; skipped %1 line%2: ")
                    .arg(Skipped())
                    .arg(Skipped() == 1 ? "" : "s") +
                skipped.join(QStringLiteral(", "));
    return text;
}

namespace {

// HasID is whether the ID field read as a whole integer; an unreadable ID leaves ID 0 and HasID
// false.
struct TDataLine {
    QString Role, Event, Date, Person, Flags;
    int ID = 0;
    bool HasID = false;
};

// A date field, or 0 when it cannot be read.
double ParseDataDate(const QString& text) {
    const QString t = text.trimmed();
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return 0;
    const QString rest = t.mid(10).trimmed();
    QTime time(0, 0);
    if (!rest.isEmpty()) {
        time = QTime::fromString(rest, QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(rest, QStringLiteral("HH:mm"));
        if (!time.isValid())
            return 0;
    }
    return EncodeSerial(date, time);
}

// Both the ID and the name must match, so a file from another roster whose IDs happen to exist
// here does not place the wrong people.
TPerson* PersonOf(TRoster& roster, const TDataLine& line) {
    if (!line.HasID)
        return nullptr;
    TPerson* person = roster.Personnel->FindIndex(line.ID);
    return person && SameName(person->Name(), line.Person) ? person : nullptr;
}

} // namespace

// Works in two passes. The first reads every line and counts those whose person matches; a file
// with no usable line or no matching person is refused before anything changes. The second pass
// places each line and counts why it skips the others.
TScheduleImportResult ImportDIZ(TRoster& roster, const QString& fileName) {
    TScheduleImportResult result;
    QString error;
    const std::optional<QByteArray> bytes = ReadWholeFile(fileName, &error);
    if (!bytes) {
        result.Message = error.isEmpty() ? fileName + QStringLiteral(": cannot be read") : error;
        return result;
    }
    std::vector<TDataLine> lines;
    int matched = 0;
    // Splitting on '\n' and dropping a trailing '\r' reads files with either line end; blank lines
    // are skipped without being counted.
    for (QString raw : DecodeText(*bytes).split(u'\n')) {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        if (raw.trimmed().isEmpty())
            continue;
        const QStringList f = raw.split(u'\t');
        if (f.size() < 5) {
            ++result.ShortLines;
            continue;
        }
        // Role and event are trimmed here; date and person stay raw, since ParseDataDate and
        // SameName trim them themselves. The sixth field, the flags, is optional.
        TDataLine line{f[0].trimmed(), f[1].trimmed(), f[2], f[3], f.size() > 5 ? f[5] : QString()};
        line.ID = f[4].trimmed().toInt(&line.HasID);
        if (PersonOf(roster, line))
            ++matched;
        lines.push_back(std::move(line));
    }
    if (lines.empty()) {
        result.Message = fileName + QStringLiteral(": not a schedule file (no line holds role, "
                                                   "event, date, person and ID); nothing was "
                                                   "changed");
        return result;
    }
    if (matched == 0) {
        result.Message = fileName + QStringLiteral(": not a schedule file for this roster (none "
                                                   "of its people is in this roster under the "
                                                   "same name and ID); nothing was changed");
        return result;
    }

    roster.Roles->CheckAllTimeslots();
    // Lookups are cached under the upper-cased, blanked name, so repeated lines reuse them. A role
    // is looked up by exact name first and then by SameName over every role.
    QHash<QString, TRole*> roles;
    QHash<QString, TDatePattern*> events;
    for (const TDataLine& line : lines) {
        if (line.Role.isEmpty()) {
            ++result.EmptyRoles;
            continue;
        }
        const QString roleKey = Blanked(line.Role).toUpper();
        TRole* role = roles.value(roleKey);
        if (role == nullptr) {
            role = roster.Roles->FindName(line.Role);
            for (TRole* r : roster.Roles->Items()) {
                if (role == nullptr && SameName(r->Name(), line.Role))
                    role = r;
            }
        }
        const QString eventKey = Blanked(line.Event).toUpper();
        TDatePattern* event = events.value(eventKey);
        // An empty event name is never looked up, so its line counts as an unknown event.
        if (event == nullptr && !line.Event.isEmpty()) {
            event = roster.Pattern(line.Event);
            for (TDatePattern* e : roster.Patterns->Items()) {
                if (event == nullptr && SameName(e->Name(), line.Event))
                    event = e;
            }
        }
        if (event == nullptr) {
            ++result.UnknownEvents;
            continue;
        }
        events.insert(eventKey, event);
        const double date = ParseDataDate(line.Date);
        if (date <= 0) {
            ++result.BadDates;
            continue;
        }
        // Checked before anything is made for the line: a skipped line leaves no role or slot.
        TPerson* person = PersonOf(roster, line);
        if (person == nullptr) {
            ++result.UnknownPeople;
            continue;
        }
        // A role missing from the roster is made only for a line that is otherwise complete, under
        // its blanked and trimmed name, and is cached so later lines reuse it.
        if (role == nullptr) {
            role = roster.Roles->AddItem(0);
            role->SetName(Blanked(line.Role).trimmed());
        }
        roles.insert(roleKey, role);

        // An existing slot for that date and event is reused. A new one takes its duration from
        // the roster's date of the same day and event, and keeps the default duration when no such
        // date exists.
        TTimeSlot* slot = role->TimeSlots->FindSlotOf(date, event);
        if (slot == nullptr) {
            TDateRec rec;
            rec.Date = date;
            rec.Event = event->Name();
            for (const TDateRec& known : roster.GetDates()) {
                if (SameDayKey(known.Date) == SameDayKey(date) && known.Event == rec.Event) {
                    rec.DurationHours = known.DurationHours;
                    break;
                }
            }
            slot = role->TimeSlots->AddTimeslot(rec);
        }
        // A slot that could not be made counts as a bad date.
        if (slot == nullptr) {
            ++result.BadDates;
            continue;
        }
        TRoleMember* rm = role->AddMember(person, event);
        TOccupant* oc = slot->AddOccupantRM(nullptr, rm, QStringLiteral("TRoster.ImportDIZ"), person);
        // A null from AddOccupantRM need not be a failure: a person already in the slot is found,
        // counted as placed, and gets the line's flags.
        if (oc == nullptr)
            oc = slot->FindOccupant(person);
        if (oc == nullptr) {
            ++result.NotPlaced;
            continue;
        }
        oc->SetFlags(line.Flags);
        ++result.Placed;
    }
    // Set once the second pass has run, even when no line was placed.
    result.Imported = true;
    result.Message = fileName + QStringLiteral(": ") + result.Summary();
    return result;
}

namespace {

struct TTurn {
    TTimeSlot* Slot;
    TPerson* Person;
};

// Every turn, by start and then in the roles' order.
std::vector<TTurn> Turns(TRoster& roster) {
    std::vector<TTurn> turns;
    for (TRole* role : roster.Roles->Items()) {
        // The "Unscheduled" role lists who has no turn; its entries are no turns.
        if (role->UnScheduled())
            continue;
        for (TTimeSlot* slot : role->TimeSlots->Items()) {
            for (const auto& oc : slot->Occupants) {
                // Occupants that are comment entries are not people, so they make no turn.
                if (oc->Person && oc->Person->PersonType != ptComment)
                    turns.push_back({slot, oc->Person});
            }
        }
    }
    // A stable sort keeps the roles' order among turns with the same start.
    std::stable_sort(turns.begin(), turns.end(), [](const TTurn& a, const TTurn& b) {
        return a.Slot->SlotDateKey() < b.Slot->SlotDateKey();
    });
    return turns;
}

QString EventName(TTimeSlot* slot) {
    TDatePattern* event = slot->GetMyEvent();
    return event ? event->Name() : slot->EventName;
}

// Each quote is doubled and the whole is quoted: He said "hi" becomes "He said ""hi""".
QString CsvCell(const QString& text) {
    QString cell = text;
    cell.replace(u'"', QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

} // namespace

QByteArray ScheduleCalendarText(TRoster& roster, const QDateTime& stamp) {
    std::vector<TCalendarEntry> entries;
    for (const TTurn& turn : Turns(roster)) {
        TRole* role = turn.Slot->MyRole();
        // The summary reads "person / event / role", with the role left empty when the slot has
        // none.
        const QString summary = turn.Person->ViewName() + QStringLiteral(" / ") +
                                EventName(turn.Slot) + QStringLiteral(" / ") +
                                (role ? role->Name() : QString());
        entries.push_back({turn.Slot->SlotDate(), turn.Slot->SlotHours(), summary,
                           TurnUid(turn.Person, turn.Person, turn.Slot)});
    }
    return ICalendarText(entries, stamp);
}

QByteArray ScheduleCsvText(TRoster& roster) {
    QString text = QStringLiteral("\"Date\",\"Time\",\"Event\",\"Role\",\"Person\",\"E-mail\"") +
                   kCRLF;
    for (const TTurn& turn : Turns(roster)) {
        QDate date;
        QTime time;
        DecodeSerial(turn.Slot->SlotDate(), date, time);
        TRole* role = turn.Slot->MyRole();
        // Date and time are written without quotes; the event, role, person and e-mail columns go
        // through CsvCell.
        text += QStringList{date.toString(QStringLiteral("yyyy-MM-dd")),
                            time.toString(QStringLiteral("HH:mm")),
                            CsvCell(EventName(turn.Slot)),
                            CsvCell(role ? role->Name() : QString()),
                            CsvCell(turn.Person->ViewName()),
                            CsvCell(turn.Person->EmailAddress())}
                    .join(u',') +
                kCRLF;
    }
    return text.toUtf8();
}
