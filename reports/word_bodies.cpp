/*
 * Writes the bodies of Word reports through the cursor-driven TWordWriter. WriteWordDocument
 * checks the report type: grid reports go to WriteTableBody, while schedule, calendar, event,
 * label, role and directory reports each go to one method of TBodies. TBodies is built for a
 * single call and reads the selection's dates, roles, events and checked people. Occupant text for
 * a cell is built in a private scratch TReport and then cleared. Because the writer works at one
 * cursor position, the order of WriteText and Move calls decides which cell each text lands in.
 */
#include "reports/word_bodies.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "document/report_selection.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "domain/person_list.h"
#include "foundation/date_format.h"
#include "foundation/utils.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/usage.h"
#include "reports/profile_reports.h"
#include "reports/reminder_marks.h"
#include "reports/report.h"
#include "reports/schedule_reports.h"

namespace {

// Copies the entry's role and group pointers into a TRoleOrGroup, so helpers such as
// RelatedEntity, ContactPerson, AvailableForEvent and FindMember2 can be used on a selection
// entry.
TRoleOrGroup AsRoleOrGroup(const TRoleEntry& e) {
    TRoleOrGroup rog;
    rog.Role = e.Role;
    rog.RoleGroup = e.Group;
    return rog;
}

// Holds references to the writer, run, roster, report parameters and selection, so all of them
// must outlive it. Each public method writes one whole report kind; the private helpers write the
// parts of a schedule copy.
class TBodies {
public:
    TBodies(TWordWriter& w, TScheduleReportRun& run, TRoster& roster, const TReportParms& d,
            TReportSelection& selection)
        : w(w), run(run), roster(roster), d(d), selection(selection), scratch(&scratchPreview) {
        // HideNonRecipients is copied into the scratch report before any occupant text is built
        // from it.
        scratch.HideNonRecipients = d.HideNonRecipients;
        // The report dates are read once here, and every method loops over this copy.
        dates = selection.ReportDates();
    }

    void Schedule();
    void Event();
    void RoleMembers();
    void RoleInventory();
    void Labels();
    void Directory();

private:
    // The occupants of a role on a date as the printed report lists them; nothing when the
    // role has no slot there.
    std::optional<QString> Occupants(const TRoleEntry& e, const TDateRec& rec, bool lockChar,
                                     TPerson* recipient);
    std::vector<TRoleEntry> ShownRoles(TPerson* recipient) const;
    void Copy(TPerson* recipient, const QString& recordName);
    void DatesDown(TPerson* recipient, const QString& recordName);
    void Calendar(TPerson* recipient, const QString& recordName);
    QString DayEntries(const QDate& day, TPerson* recipient);
    bool HasCheckedEvent(const TRoleOrGroup& rog) const;
    void RolesDown(TPerson* recipient, const QString& recordName);
    void ContactTable();

    TWordWriter& w;
    TScheduleReportRun& run;
    TRoster& roster;
    const TReportParms& d;
    TReportSelection& selection;
    // Must stay declared before scratch: members are built in declaration order, and scratch is
    // given this member's address during construction.
    TPrintPreview scratchPreview;
    TReport scratch;
    TDateArray dates;
    // Filled by Schedule only when ShowContactList is set. ContactTable writes the same list after
    // every copy.
    QStringList contacts;
};

// Clearing scratch before and after means each call sees only the one item it adds and leaves
// nothing behind for the next call. kNoSlotText becomes nullopt, which callers draw as a hatched
// cell. kEmptyCellText becomes an empty string, which gives an empty cell that is not hatched.
std::optional<QString> TBodies::Occupants(const TRoleEntry& e, const TDateRec& rec,
                                          bool lockChar, TPerson* recipient) {
    scratch.Clear();
    const TReportItem* item =
        scratch.AddOccupantList(AsRoleOrGroup(e), rec, d.NameFormat, lockChar, recipient);
    const QString text = item ? item->Text : QString();
    scratch.Clear();
    if (text == kNoSlotText)
        return std::nullopt;
    return text == kEmptyCellText ? QString() : text;
}

// On a master report every non-separator entry is shown, group entries included. Otherwise an
// entry is shown only when it has a role, there is a recipient, and the entry relates to that
// recipient on at least one report date. With no recipient the list is empty. Example: a recipient
// scheduled in one role on one date gets a table with just that role's column.
std::vector<TRoleEntry> TBodies::ShownRoles(TPerson* recipient) const {
    std::vector<TRoleEntry> shown;
    for (const TRoleEntry& e : selection.ReportRoles()) {
        if (e.IsSeparator())
            continue;
        if (d.ReportType == rtMaster) {
            shown.push_back(e);
            continue;
        }
        if (!e.Role || !recipient)
            continue;
        const TRoleOrGroup rog = AsRoleOrGroup(e);
        if (std::any_of(dates.begin(), dates.end(),
                        [&](const TDateRec& rec) { return rog.RelatedEntity(rec, recipient); }))
            shown.push_back(e);
    }
    return shown;
}

// Contacts are gathered once, before any copy, from every scheduled person, so each copy's contact
// table lists the same people. Each checked entry then yields copies. A null entry is the master
// copy. A household or group entry yields one copy per scheduled member when the merge goes to
// members. Any other entry yields one copy on a master report, or when it is scheduled.
// SpecialText is set before each Copy.
void TBodies::Schedule() {
    w.Zoom();
    w.NormalStyle(3, 8);
    w.Footer(false);
    const TNameFormat format = d.NameFormat;
    if (d.ShowContactList) {
        for (TPerson* p : roster.Personnel->Items()) {
            if (p->PersonType == ptPerson && selection.IsScheduled(p))
                contacts << p->FormattedName(format) + QStringLiteral(":  ") +
                                p->SimplePhoneContact();
        }
    }
    const TReportType kind = d.ReportType;
    for (TPerson* entry : selection.CheckedPeople()) {
        if (!entry) {
            w.Page().SpecialText = QStringLiteral("Master Copy");
            Copy(nullptr, kMasterCopyCaption);
        } else if ((entry->PersonType == ptHousehold || entry->PersonType == ptGroup) &&
                   (selection.MergeRecipient() == mrHouseholdMembers ||
                    selection.MergeRecipient() == mrGroupMembers)) {
            for (TPerson* member : entry->GroupMembers) {
                if (!selection.IsScheduled(member))
                    continue;
                w.Page().SpecialText = member->FormattedName(format);
                Copy(member, member->Name());
            }
        } else if (kind == rtMaster || selection.IsScheduled(entry)) {
            w.Page().SpecialText = entry->HouseholdMembers(format);
            Copy(entry, entry->Name());
        }
    }
}

// Picks one layout per copy: a calendar for calendar reports, otherwise roles down or dates down
// as VerticalAxisRoles says. It appends the contact table to each copy when contacts are shown.
void TBodies::Copy(TPerson* recipient, const QString& recordName) {
    w.Zoom();
    if (d.ReportType == rtCalendar)
        Calendar(recipient, recordName);
    else if (d.VerticalAxisRoles)
        RolesDown(recipient, recordName);
    else
        DatesDown(recipient, recordName);
    if (d.ShowContactList)
        ContactTable();
}

// Dates run down the first column and shown roles run across, so the table has one more column
// than there are shown roles. A contact row is inserted above the heading only when at least one
// shown role has a contact person. Only dates for which PersonIsOnDate holds get a row. In such a
// row, a role with no slot on that date gets a hatched cell.
void TBodies::DatesDown(TPerson* recipient, const QString& recordName) {
    w.CopyHeader(recordName, false, true);
    const std::vector<TRoleEntry> shown = ShownRoles(recipient);
    w.AddTable(2, int(shown.size()) + 1, wafContent);
    w.HeadingRow();
    w.MoveRightCells(2);
    for (const TRoleEntry& e : shown) {
        w.Bold(8);
        w.WriteText(e.Name());
        w.MoveRightCells(1);
    }
    if (std::any_of(shown.begin(), shown.end(),
                    [](const TRoleEntry& e) { return AsRoleOrGroup(e).ContactPerson(); })) {
        w.InsertRowsAbove(1);
        w.CellBorder(wsTop, false);
        w.Shading(wshGray20);
        w.Italic(8);
        w.WriteText(QStringLiteral("Contact"));
        w.HeadingFormatToggle();
        w.MoveRightCells(1);
        for (const TRoleEntry& e : shown) {
            w.Plain(8);
            if (TPerson* contact = AsRoleOrGroup(e).ContactPerson())
                w.WriteText(contact->FormattedName(d.NameFormat));
            w.MoveRightCells(1);
        }
    }
    for (const TDateRec& rec : dates) {
        if (!run.PersonIsOnDate(recipient, rec))
            continue;
        w.Select(wselCell);
        w.Shading(wshGray20);
        w.WriteText(run.DatePrintName(rec, false));
        w.MoveRightCells(1);
        for (const TRoleEntry& e : shown) {
            if (const auto text = Occupants(e, rec, true, recipient)) {
                w.RecipientCell(*text);
                w.ClearHatch();
            } else {
                w.HatchCell();
            }
            w.MoveRightCells(1);
        }
    }
    w.CloseScheduleTable();
}

// The dates-down table turned on its side: dates across, roles down. The dates are picked first,
// so the column count is known before AddTable. used points into the dates member, which nothing
// changes after construction. A shown role is skipped unless it serves at least one checked event.
void TBodies::RolesDown(TPerson* recipient, const QString& recordName) {
    w.CopyHeader(recordName, false, true);
    const std::vector<TRoleEntry> shown = ShownRoles(recipient);
    std::vector<const TDateRec*> used;
    for (const TDateRec& rec : dates) {
        if (run.PersonIsOnDate(recipient, rec))
            used.push_back(&rec);
    }
    w.AddTable(2, int(used.size()) + 1, wafContent);
    w.HeadingRow();
    w.MoveRightCells(2);
    for (const TDateRec* rec : used) {
        w.Bold(8);
        w.WriteText(run.DatePrintName(*rec, false));
        w.MoveRightCells(1);
    }
    for (const TRoleEntry& e : shown) {
        const TRoleOrGroup rog = AsRoleOrGroup(e);
        if (!HasCheckedEvent(rog))
            continue;
        w.Select(wselCell);
        w.Shading(wshGray20);
        w.WriteText(rog.PrintName(d.NameFormat, false));
        w.MoveRightCells(1);
        for (const TDateRec* rec : used) {
            if (const auto text = Occupants(e, *rec, true, recipient)) {
                w.RecipientCell(*text);
                w.ClearHatch();
            } else {
                w.HatchCell();
            }
            w.MoveRightCells(1);
        }
    }
    w.CloseScheduleTable();
}

// A failed decode gives an invalid QDate. Calendar checks for that, and in DayEntries it never
// equals a real day.
QDate SerialToDate(double serial) {
    QDate date;
    QTime time;
    return DecodeSerial(serial, date, time) ? date : QDate();
}

// False when no checked event has an event pattern the role or group is available for, including
// when the event list is empty.
bool TBodies::HasCheckedEvent(const TRoleOrGroup& rog) const {
    return std::any_of(selection.Events().begin(), selection.Events().end(),
                       [&](const TEventEntry& ev) {
                           return ev.Checked && ev.Event && rog.AvailableForEvent(ev.Event);
                       });
}

// Counts the calendar rows a month needs. dayOfWeek runs from Monday 1 to Sunday 7, so % 7 makes
// Sunday 0 and Saturday 6, which is the number of leading blank cells. Rows are (blanks + days) /
// 7 rounded up. 28 days from a Sunday fill 4 rows. 31 days from a Friday (5 + 31 = 36) or 30 days
// from a Saturday (6 + 30 = 36) need 6. Every other month needs 5.
int WeeksInMonth(const QDate& first) {
    const int days = first.daysInMonth();
    const int weekday = first.dayOfWeek() % 7;
    if (days == 28 && weekday == 0)
        return 4;
    if ((days == 31 && weekday == 5) || (days >= 30 && weekday == 6))
        return 6;
    return 5;
}

// Builds the text of one calendar day: one line of time and occupants for each report date on that
// day and each reported role serving a checked event. Role labels are added only when more than
// one role is checked; the label is the abbreviation, or the role name when there is none. When
// the occupants are exactly the recipient's own name, only the label is shown.
QString TBodies::DayEntries(const QDate& day, TPerson* recipient) {
    int checkedRoles = 0;
    for (const TRoleEntry& e : selection.Roles())
        checkedRoles += e.Checked && !e.IsSeparator() ? 1 : 0;
    std::vector<std::pair<double, QString>> entries;
    for (const TDateRec& rec : dates) {
        if (SerialToDate(rec.Date) != day)
            continue;
        for (const TRoleEntry& e : selection.ReportRoles()) {
            if (e.IsSeparator())
                continue;
            const TRoleOrGroup rog = AsRoleOrGroup(e);
            if (!HasCheckedEvent(rog))
                continue;
            std::optional<QString> text = Occupants(e, rec, false, recipient);
            if (!text || text->isEmpty())
                continue;
            // Several occupants are joined with commas, so each entry stays on one line of the day
            // cell.
            text->replace(kCaptionBreak, QStringLiteral(", "));
            QString label;
            if (checkedRoles > 1) {
                label = rog.Abbreviation();
                if (label.isEmpty())
                    label = e.Name();
            }
            QString entry;
            if (recipient && *text == recipient->FormattedName(d.NameFormat))
                entry = label;
            else
                entry = *text + (label.isEmpty() ? QString() : QStringLiteral(" (") + label + u')');
            entries.emplace_back(rec.Date, FormatDelphiDateTime(QStringLiteral("hh:nnampm"), rec.Date) +
                                               u' ' + entry);
        }
    }
    // Entries are ordered by the date serial, whose fraction is the time of day. stable_sort keeps
    // the role order for entries at the same time.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& e : entries)
        out << e.second;
    return out.join(kCaptionBreak);
}

// Writes one page per month, from the month of DateFrom through the month holding DateTo; nothing
// is written when either date fails to decode. The roles text puts a comma after each name and a
// break after every fifth. chop(2) removes the last two characters of the trailing separator, so
// roles A, B, C give "Roles: A, B, C", and a single role gives "Role: A".
void TBodies::Calendar(TPerson* recipient, const QString& recordName) {
    QStringList names;
    for (const TRoleEntry& e : selection.Roles()) {
        if (e.Checked && !e.IsSeparator())
            names << e.Name();
    }
    QString rolesText;
    for (int i = 0; i < names.size(); ++i)
        rolesText += names[i] + ((i + 1) % 5 == 0 ? QStringLiteral(",") + kCaptionBreak
                                                  : QStringLiteral(", "));
    rolesText.chop(2);
    const QDate from = SerialToDate(selection.DateFrom());
    const QDate to = SerialToDate(selection.DateTo());
    if (!from.isValid() || !to.isValid())
        return;
    // Two thirds of the page height is shared among the week rows. Example: 792 points gives 528,
    // so a 5-week month gets rows of 105 (528 / 5, rounded down).
    const int pageHeight = int(LayoutToPoints(w.Page().PageHeight()) * 0.66667);
    for (QDate month(from.year(), from.month(), 1); month <= to; month = month.addMonths(1)) {
        const int weeks = WeeksInMonth(month);
        const int offset = month.dayOfWeek() % 7;
        const int last = month.daysInMonth();
        w.CopyHeader(recordName, false, false);

        // A one-row, two-cell title table: month and year on the left, checked roles on the right.
        w.AddTable(1, 2, wafFixed);
        w.SetRowHeight(28, false);
        w.Bold(14);
        w.WriteText(FormatDelphiDateTime(QStringLiteral("mmmm yyyy"), EncodeSerial(month)));
        w.MoveRightCells(1);
        w.Plain(8);
        w.WriteText(QStringLiteral("Role") + (names.size() == 1 ? QString() : QStringLiteral("s")) +
                    QStringLiteral(": ") + rolesText);
        w.CellBorders(false, true, true, true);
        w.ParagraphAlign(waRight);
        w.MoveRightCells(1);
        w.Select(wselRow);
        w.DeleteRows();

        w.AddTable(weeks + 1, 7, wafFixed);
        w.SetRowHeight(25, true);
        w.Plain(8);
        const QString days = QStringLiteral("SunMonTueWedThuFriSat");
        for (int c = 0; c < 7; ++c) {
            w.WriteText(days.mid(c * 3, 3));
            w.MoveRightCells(1);
        }
        for (int wk = 0; wk < weeks; ++wk) {
            w.SetRowHeight(pageHeight / weeks, true);
            w.MoveRightCells(1);
            for (int c = 0; c < 7; ++c) {
                // Maps a grid cell to a day of the month. With offset 3 (the 1st on a Wednesday),
                // week 0 column 3 is day 1, and columns 0 to 2 give days below 1, which stay
                // blank. Blank cells before the 1st, the one just after the last day, and any
                // later ones each get their own border set.
                const int day = wk * 7 + c - offset + 1;
                if (day >= 1 && day <= last) {
                    w.Bold(10);
                    w.WriteText(QString::number(day));
                    const QString entries =
                        DayEntries(QDate(month.year(), month.month(), day), recipient);
                    if (!entries.isEmpty()) {
                        w.Plain(8);
                        w.WriteText(kCaptionBreak + entries);
                    }
                    w.CellBorders(true, true, true, true);
                } else if (day < 1) {
                    w.CellBorders(false, false, true, true);
                } else if (day == last + 1) {
                    w.CellBorders(true, false, true, false);
                } else {
                    w.CellBorders(false, false, true, false);
                }
                if (!(wk + 1 == weeks && c == 6))
                    w.MoveRightCells(1);
            }
        }
        w.MoveRightChars(2);
    }
}

// Lays the contacts out in as many columns as the page width allows: 2770 units per column for
// preferred names, 4400 otherwise, and at least one. Rows are n / c rounded up. Example: width
// 11000 with preferred names gives 3 columns, and 7 contacts fill 3 rows, leaving two cells empty.
// The cursor moves before every contact but the first.
void TBodies::ContactTable() {
    if (contacts.isEmpty())
        return;
    const int n = int(contacts.size());
    // A page narrower than one column still gets one.
    const int c = std::max(1, w.Page().PageWidth() / (d.NameFormat == nfPrefname ? 2770 : 4400));
    w.Paragraph();
    w.Paragraph();
    w.MoveUp(1);
    w.AddTable((n + c - 1) / c, c, wafContent);
    w.Plain(8);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            w.MoveRightCells(1);
        w.WriteText(contacts[i]);
    }
    w.MoveDown(2);
}

// Writes one table per report date. The heading holds the date and, when attendance columns are
// on, one column per activity; below it comes one row per checked role with its occupants. Without
// attendance columns a role is one row of two cells, and a missing slot is hatched. With them, a
// role with several occupants takes one row per occupant, with the role name only in the first row
// and a bottom border only on the last.
void TBodies::Event() {
    w.Zoom();
    w.NormalStyle(4, 8);
    w.Footer(true);
    // With attendance columns off, activities stays 0 and the activity loop below stops at once.
    const int activities = d.ShowAttendanceCols ? int(roster.Activities->Count()) : 0;
    for (const TDateRec& rec : dates) {
        w.CopyHeader(rec.Event, true, true);
        w.AddTable(2, 2 + activities, wafContent);
        w.HeadingRow();
        w.MoveRightCells(2);
        w.Bold(8);
        w.WriteText(run.DatePrintName(rec, false));
        w.MoveRightCells(1);
        for (TActivity* a : roster.Activities->Items()) {
            if (!d.ShowAttendanceCols)
                break;
            w.WriteText(a->PrintName(false));
            w.MoveRightCells(1);
        }
        bool firstRow = true;
        const auto rowRule = [&] {
            w.Select(wselRow);
            w.CellBorder(wsTop, true);
            w.CellBorderWidth(wsTop, true);
            w.MoveRightCells(1);
        };
        for (const TRoleEntry& e : selection.Roles()) {
            if (!e.Checked || e.IsSeparator())
                continue;
            const TRoleOrGroup rog = AsRoleOrGroup(e);
            const QString name = rog.PrintName(d.NameFormat, false);
            const std::optional<QString> text = Occupants(e, rec, false, nullptr);
            const QStringList lines =
                text ? text->split(kCaptionBreak, Qt::SkipEmptyParts) : QStringList();
            if (d.ShowAttendanceCols && lines.size() > 1) {
                for (int i = 0; i < lines.size(); ++i) {
                    if (!firstRow)
                        w.MoveRightCells(activities + 1);
                    firstRow = false;
                    rowRule();
                    w.Select(wselCell);
                    w.Shading(wshGray20);
                    if (i == 0) {
                        w.CellBorder(wsBottom, false);
                        w.CellBorder(wsTop, true);
                        w.WriteText(name);
                    } else {
                        w.CellBorder(wsBottom, i + 1 == lines.size());
                        w.CellBorder(wsTop, false);
                    }
                    w.MoveRightCells(1);
                    w.WriteText(lines[i]);
                }
                continue;
            }
            // From the last written cell, activities + 1 moves skip the activity cells left empty
            // and reach the next row's first cell. Example: with 3 activities that is 4 moves;
            // without attendance columns it is 1 move from the occupant cell.
            if (!firstRow)
                w.MoveRightCells(d.ShowAttendanceCols ? activities + 1 : 1);
            firstRow = false;
            if (d.ShowAttendanceCols)
                rowRule();
            w.Select(wselCell);
            w.Shading(wshGray20);
            w.CellBorder(wsBottom, true);
            w.CellBorder(wsTop, true);
            w.WriteText(name);
            w.MoveRightCells(1);
            w.ClearHatch();
            if (text)
                w.WriteText(*text);
            else
                w.HatchCell();
        }
        w.TableAutoFitContent();
        w.ZoomPageFit();
        w.MoveDown(1);
        w.ParagraphBorder(wsTop, false);
    }
}

// Writes one page per role for each checked event the role serves, going through every role of
// each checked role entry. Every page but the first starts with a page break. Members are listed
// only when they have a person and are available for the event. Silent people show no email, phone
// or mobile.
void TBodies::RoleMembers() {
    const double t = w.SizeT();
    const double small = w.SizeS();
    w.Zoom();
    w.NormalStyle(3, small);
    w.Footer(true);
    bool first = true;
    for (const TEventEntry& ev : selection.Events()) {
        if (!ev.Checked || !ev.Event)
            continue;
        TDatePattern* event = ev.Event;
        for (const TRoleEntry& e : selection.Roles()) {
            if (!e.Checked || e.IsSeparator())
                continue;
            const TRoleOrGroup rog = AsRoleOrGroup(e);
            for (int i = 0; i < rog.Count(); ++i) {
                TRole* role = rog.Item(i);
                if (!role || !role->AvailableForEvent(event))
                    continue;
                TPerson* contact = role->ContactPerson;
                w.Page().SpecialText =
                    contact ? contact->ViewName() : QStringLiteral("<Not specified>");
                if (!first)
                    w.InsertBreak(wbPage);
                first = false;

                struct TListed {
                    TPerson* Person;
                    QString Name;
                    QString Email;
                };
                std::vector<TListed> listed;
                for (TRoleMember* m : role->RoleMembers->Items()) {
                    TPerson* p = m->Person();
                    if (!p || !m->AvailableForEventRM(event))
                        continue;
                    QString email;
                    if (!p->Silent) {
                        // A person's own email wins; the household email fills in only when the
                        // person has none.
                        email = p->Email;
                        if (email.isEmpty() && p->Household())
                            email = p->Household()->Email;
                    }
                    listed.push_back({p,
                                      p->FormattedName(d.NameFormat) +
                                          (m->Spare ? QStringLiteral(" (spare)") : QString()),
                                      email});
                }

                w.StandardTabs(0);
                w.Font(QStringLiteral("Arial"), HalfPoint(12, 0.75 * t), false, false, false);
                w.WriteText(roster.OrgTitle);
                w.Font(QStringLiteral("Arial"), HalfPoint(10, 0.666667 * t), false, true, false);
                w.WriteText(QStringLiteral("\t\tRole Contact: ") + w.Page().SpecialText);
                w.Paragraph();

                // The first row holds the event and role title and is merged across. The second
                // row holds the four column headings, and member rows follow.
                w.AddTable(2, 4, wafContent);
                w.HeadingRow();
                w.Font(QStringLiteral("Arial"), HalfPoint(12, 0.75 * t), false, false, false);
                w.WriteText(event->Name() + QStringLiteral(":  ") + role->Name());
                w.MoveRightCells(1);
                w.Select(wselColumn);
                w.CellBorder(wsLeft, false);
                w.CellVerticalCenter();
                w.Select(wselCell);
                w.MoveRightCells(4);
                w.Select(wselRow);
                w.Shading(wshGray20);
                w.MoveUp(1);
                w.Select(wselRow);
                w.MergeCells();
                w.MoveDown(1);
                w.Bold(small);
                for (const char* heading : {"Role Member", "Phone", "Mobile", "Email address"}) {
                    w.WriteText(QLatin1String(heading));
                    w.MoveRightCells(1);
                }
                w.Select(wselRow);
                w.Shading(wshWhite);
                for (std::size_t k = 0; k < listed.size(); ++k) {
                    TPerson* p = listed[k].Person;
                    QString phone, mobile;
                    if (!p->Silent) {
                        // Phone prefers the household's fixed number and falls back to the
                        // person's own. Mobile prefers the person's own number over the
                        // household's.
                        if (TPerson* h = p->Household()) {
                            phone = h->Phone.Fixed;
                            mobile = h->Phone.Mobile;
                        }
                        if (phone.isEmpty())
                            phone = p->Phone.Fixed;
                        if (!p->Phone.Mobile.isEmpty())
                            mobile = p->Phone.Mobile;
                    }
                    w.Plain(small);
                    w.WriteText(listed[k].Name);
                    w.MoveRightCells(1);
                    w.WriteText(phone);
                    w.MoveRightCells(1);
                    w.WriteText(mobile);
                    w.MoveRightCells(1);
                    w.WriteText(listed[k].Email);
                    if (k + 1 < listed.size())
                        w.MoveRightCells(1);
                }
                w.LeaveTable();
            }
        }
    }
}

// Writes one page per role of each checked role entry, with no event filter. Each page has a title
// block, then a two-column table of events served, compatible roles and any non-blank notes. A
// six-column member table follows only when the role has members. Members that are silent or have
// no person get a blank phone cell, and members without a person show the member's own name.
void TBodies::RoleInventory() {
    const double t = w.SizeT();
    const double small = w.SizeS();
    w.Zoom();
    w.NormalStyle(3, small);
    w.Footer(true);
    bool first = true;
    for (const TRoleEntry& e : selection.Roles()) {
        if (!e.Checked || e.IsSeparator())
            continue;
        const TRoleOrGroup rog = AsRoleOrGroup(e);
        for (int i = 0; i < rog.Count(); ++i) {
            TRole* role = rog.Item(i);
            if (!role)
                continue;
            TPerson* contact = role->ContactPerson;
            w.Page().SpecialText = contact ? contact->ViewName() : QStringLiteral("<Not specified>");
            if (!first)
                w.InsertBreak(wbPage);
            first = false;

            w.StandardTabs(0);
            w.Font(QStringLiteral("Arial"), HalfPoint(12, 0.75 * t), false, false, false);
            w.WriteText(roster.OrgTitle);
            w.Font(QStringLiteral("Arial"), HalfPoint(10, 0.666667 * t), false, true, false);
            w.WriteText(QStringLiteral("\t\tContact: ") + w.Page().SpecialText);
            w.Paragraph();
            w.Font(QStringLiteral("Arial"), t, false, false, false);
            w.WriteText(u'\t' + w.Page().ReportTitle + QStringLiteral(" - ") + role->Name());
            w.Paragraph();
            w.Font(QStringLiteral("Arial"), small, false, false, false);
            w.Paragraph();
            w.ClearTabs();

            w.Paragraph();
            w.AddTable(2, 2, wafContent);
            w.Select(wselCell);
            w.Shading(wshGray20);
            w.Bold(small);
            w.WriteText(QStringLiteral("Required for events..."));
            w.MoveRightCells(1);
            w.Plain(small);
            w.WriteText(role->ReportEventText());
            w.MoveRightCells(1);
            w.Shading(wshGray20);
            w.Bold(small);
            w.WriteText(QStringLiteral("Role compatibility"));
            w.MoveRightCells(1);
            w.Plain(small);
            QString compatible = role->ReportCompatRolesText();
            // The trailing break is dropped, so the cell does not end in an empty line.
            if (compatible.endsWith(kCaptionBreak))
                compatible.chop(1);
            w.WriteText(compatible);
            const QString notes = role->Notes.join(kCaptionBreak);
            if (!notes.trimmed().isEmpty()) {
                w.MoveRightCells(1);
                w.Shading(wshGray20);
                w.Bold(small);
                w.WriteText(QStringLiteral("Notes"));
                w.MoveRightCells(1);
                w.Plain(small);
                w.WriteText(notes);
            }
            w.LeaveTable();

            std::vector<TRoleMember*> members;
            for (TRoleMember* m : role->RoleMembers->Items())
                members.push_back(m);
            if (members.empty())
                continue;
            w.AddTable(2, 6, wafContent);
            w.HeadingRow();
            w.Bold(small);
            w.WriteText(QStringLiteral("Role Member"));
            w.MoveRightCells(1);
            w.Select(wselColumn);
            w.CellBorder(wsLeft, false);
            w.CellVerticalCenter();
            w.Select(wselCell);
            w.WriteText(QStringLiteral(" "));
            // Character 11 is Word's line break within a paragraph, so these headings take two
            // lines inside one cell.
            const QChar lineBreak(11);
            for (const QString& heading :
                 {QStringLiteral("Valid Events"), QStringLiteral("Enforced") + lineBreak + "Break",
                  QStringLiteral("Usage Target"), QStringLiteral("Actual") + lineBreak + "Usage"}) {
                w.MoveRightCells(1);
                w.WriteText(heading);
            }
            w.MoveRightCells(1);
            for (std::size_t k = 0; k < members.size(); ++k) {
                TRoleMember* m = members[k];
                TPerson* p = m->Person();
                w.Plain(small);
                w.WriteText((p ? p->FormattedName(d.NameFormat) : m->Name()) +
                            (m->Spare ? QStringLiteral(" (spare)") : QString()));
                w.MoveRightCells(1);
                w.Plain(HalfPoint(6, 0.666667 * small));
                if (p && !p->Silent) {
                    TPerson* h = p->Household();
                    // Phone falls back in this order: household fixed, own fixed, own mobile,
                    // household mobile.
                    QString phone = h ? h->Phone.Fixed : QString();
                    if (phone.isEmpty())
                        phone = p->Phone.Fixed;
                    if (phone.isEmpty())
                        phone = p->Phone.Mobile;
                    if (phone.isEmpty() && h)
                        phone = h->Phone.Mobile;
                    w.WriteText(phone);
                }
                w.MoveRightCells(1);
                w.Plain(small);
                w.WriteText(m->ReportEventText());
                w.MoveRightCells(1);
                // A break of zero or less leaves the cell empty.
                if (m->EnforcedBreakHrs > 0)
                    w.WriteText(DurationText(m->EnforcedBreakHrs));
                w.MoveRightCells(1);
                w.WriteText(m->ReportUsage());
                w.MoveRightCells(1);
                w.WriteText(QString::number(m->UsageTarget->Usage.PeriodCount()));
                if (k + 1 < members.size())
                    w.MoveRightCells(1);
            }
            w.LeaveTable();
        }
    }
}

// Writes one label per recipient into a grid with a set number of labels across and rows per page.
// Recipients come from the checked people, expanded to members when the merge goes to household or
// group members, and sorted by ProperSortKey ignoring case. Mailing labels show the name and
// address; reminder labels show the filled-in template.
void TBodies::Labels() {
    // The on-role test: no roles to choose from, "Clear All", or a member of a checked role.
    bool anyRole = false;
    for (const TRoleEntry& e : selection.Roles())
        anyRole = anyRole || !e.IsSeparator();
    const auto onRole = [&](TPerson* p) {
        if (!anyRole || selection.RolesButton() == cbClearAll)
            return true;
        for (const TRoleEntry& e : selection.Roles()) {
            if (e.Checked && !e.IsSeparator() && AsRoleOrGroup(e).FindMember2(p))
                return true;
        }
        return false;
    };
    std::vector<TPerson*> recipients;
    const bool members = selection.MergeRecipient() == mrHouseholdMembers ||
                         selection.MergeRecipient() == mrGroupMembers;
    for (TPerson* entry : selection.CheckedPeople()) {
        if (!entry)
            continue;
        if (members) {
            for (TPerson* m : entry->GroupMembers)
                recipients.push_back(m);
        } else {
            recipients.push_back(entry);
        }
    }
    std::stable_sort(recipients.begin(), recipients.end(), [](TPerson* a, TPerson* b) {
        return a->ProperSortKey().compare(b->ProperSortKey(), Qt::CaseInsensitive) < 0;
    });
    recipients.erase(std::unique(recipients.begin(), recipients.end()), recipients.end());

    // At least one label across and one row per page are used, so the row height division never
    // divides by zero. Example: page height 15840 with 10 rows gives rows exactly 1584 high.
    const int labelsAcross = std::max(1, w.Page().Columns);
    w.SingleTextColumn();
    w.Zoom();
    w.NormalStyle(0, 9);
    w.NormalSpaceAfter(0);
    w.AddLabelTable(labelsAcross);
    w.TableBordersOff();
    w.TableRowsExactly(w.Page().PageHeight() / std::max(1, w.Page().Rows));
    w.NormalLeftTabCm(0.8);

    bool first = true;
    // Moves to the next label cell before each label but the first. The first label lands in the
    // table's first cell, and a skipped person takes no cell.
    const auto next = [&] {
        if (!first)
            w.MoveRightCells(1);
        first = false;
    };
    for (TPerson* p : recipients) {
        if (!onRole(p))
            continue;
        if (d.ReportType == rtMailingLabels) {
            TPerson* h = p->Household();
            // A silent person, or anyone in a silent household, gets no mailing label.
            if (p->Silent || (h && h->Silent))
                continue;
            next();
            w.Paragraph();
            const QString name = p->ViewName();
            w.WriteText(QStringLiteral("\t") +
                        (p->PersonType == ptPerson && !p->Title.isEmpty()
                             ? p->Title + u' ' + name
                             : name));
            w.Paragraph();
            w.FontSize(8);
            QString address = FullAddress(p, QStringLiteral("\n"));
            if (address.isEmpty() && h)
                address = FullAddress(h, QStringLiteral("\n"));
            // At most four address lines are used. A paragraph follows each of the first three, so
            // a four-line address ends without an empty paragraph.
            const QStringList lines = address.split(u'\n', Qt::SkipEmptyParts).mid(0, 4);
            for (int i = 0; i < lines.size(); ++i) {
                w.WriteText(u'\t' + lines[i]);
                if (i < 3)
                    w.Paragraph();
            }
        } else {
            QString filled;
            {
                // The block limits keep to the substitution call: it is destroyed as soon as
                // SubstituteText returns.
                const TKeepReminderMarks keep(p);
                filled = SubstituteText(p, d.Template.join(QStringLiteral("\r\n")), d.Name(),
                                        selection.DateFrom(), selection.DateTo(), false, false,
                                        ReportDateFormatString(d.DateFormat, u' '));
            }
            // Splits on any line ending. A result of fewer than two lines writes no label and
            // takes no cell. The first line is set at size 10 and the rest at 8.
            const QStringList lines = filled.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
            if (lines.size() < 2)
                continue;
            next();
            w.FontSize(10);
            w.WriteText(lines[0]);
            w.FontSize(8);
            for (int i = 1; i < lines.size(); ++i) {
                w.Paragraph();
                w.WriteText(lines[i]);
            }
        }
    }
}

// p must not be null; a null household counts as not silent.
bool SilentOrInSilentHousehold(const TPerson* p) {
    const TPerson* h = p->GetHousehold();
    return p->Silent || (h && h->Silent);
}

// Writes an address book: a page header with the titles and a rule, then a six-column table. Its
// heading row labels Address through Email and leaves the first column for names. Household
// entries are expanded to their members, and the list is sorted by ProperSortKey with each person
// kept once. Consecutive people with the same household and family name form a block, written as a
// household row followed by indented adults and children.
void TBodies::Directory() {
    const double t = w.SizeT();
    const double small = w.SizeS();
    w.Zoom();
    w.NormalStyle(0, small);
    w.Footer(true);

    w.Seek(wstHeader);
    w.StandardTabs(0);
    w.Font(QStringLiteral("Times New Roman"), HalfPoint(12, 0.75 * t), false, false, true);
    w.WriteText(roster.OrgTitle);
    w.Font(QStringLiteral("Arial"), t, false, true, false);
    w.WriteText(u'\t' + w.Page().ReportTitle);
    w.Font(QStringLiteral("Arial"), 8, false, false, false);
    w.Paragraph();
    w.ParagraphBorder(wsBottom, true);
    w.Paragraph();
    w.WriteText(QStringLiteral(" "));
    w.MoveRightChars(1, true);
    w.ParagraphBorder(wsBottom, false);
    w.Seek(wstMain);

    w.AddTable(2, 6, wafFixed);
    w.SelectTable();
    w.TableBordersOffInside();
    w.Select(wselRow);
    w.HeadingFormatOn();
    w.MoveLeftChars(1);
    w.MoveRightCells(1);
    w.Font(QStringLiteral("Arial"), HalfPoint(8, 0.75 * small), false, false, true);
    const char* const headings[] = {"Address", "Phone", "Fax", "Mobile", "Email"};
    for (std::size_t i = 0; i < std::size(headings); ++i) {
        if (i > 0)
            w.MoveRightCells(1);
        w.WriteText(QLatin1String(headings[i]));
    }

    std::vector<TPerson*> entries;
    for (TPerson* entry : selection.CheckedPeople()) {
        if (!entry)
            continue;
        if (entry->PersonType == ptHousehold) {
            for (TPerson* m : entry->GroupMembers)
                entries.push_back(m);
        } else {
            entries.push_back(entry);
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](TPerson* a, TPerson* b) {
        return a->ProperSortKey().compare(b->ProperSortKey(), Qt::CaseInsensitive) < 0;
    });
    // A person reached through two checked entries is listed once.
    std::vector<TPerson*> unique;
    for (TPerson* p : entries)
        if (std::find(unique.begin(), unique.end(), p) == unique.end())
            unique.push_back(p);
    entries = std::move(unique);

    const int merge = selection.MergeRecipient();
    // Only these merge modes list anyone; with any other mode the table keeps just its heading
    // row.
    const bool takes = merge == mrIndividuals || merge == mrHouseholds || merge == mrGroups;
    bool anyRole = false;
    for (const TRoleEntry& e : selection.Roles())
        anyRole = anyRole || !e.IsSeparator();
    // Unlike the label test, Select All also lets everyone through.
    const auto onRole = [&](TPerson* p) {
        if (!anyRole || selection.RolesButton() == cbClearAll ||
            selection.RolesButton() == cbSelectAll)
            return true;
        for (const TRoleEntry& e : selection.Roles()) {
            if (e.Checked && !e.IsSeparator() && AsRoleOrGroup(e).FindMember2(p))
                return true;
        }
        return false;
    };

    struct TBlock {
        TPerson* Household = nullptr;
        QString FamilyName;
        std::vector<TPerson*> Adults;
        std::vector<TPerson*> Children;
    };
    int written = 0;
    // A number its owner keeps silent is not given away by the document either; the printed
    // directory shows the same word.
    const auto number = [](const TPhone& phone, const QString& value) {
        // Only a non-empty number is replaced, so a silent phone with no number still shows an
        // empty cell.
        return phone.Silent && !value.isEmpty() ? QStringLiteral("Silent") : value;
    };
    const auto row = [&](const QString& first, TPerson* p) {
        const QString texts[] = {first,
                                 FullAddress(p, QStringLiteral(" ")),
                                 number(p->Phone, p->Phone.Fixed),
                                 number(p->Phone, p->Phone.Fax),
                                 number(p->Phone, p->Phone.Mobile),
                                 p->Email};
        for (const QString& text : texts) {
            w.WriteText(text);
            w.MoveRightCells(1);
        }
    };
    // Blocks alternate gray and white shading by the count already written, so an empty block,
    // which returns early, does not shift the pattern. With a household, its row shows the family
    // name and the household's contact details, and members are shown by preferred name. Without
    // one, each member is shown by full name.
    const auto writeBlock = [&](const TBlock& b) {
        if (b.Adults.empty() && b.Children.empty())
            return;
        w.MoveRightCells(1);
        w.Select(wselRow);
        w.Shading(written % 2 == 0 ? wshGray15 : wshWhite);
        ++written;
        w.MoveLeftChars(1);
        if (b.Household) {
            w.Font(QStringLiteral("Arial"), small, false, true, true);
            w.WriteText(b.FamilyName);
            w.MoveRightCells(1);
            w.Plain(small);
            const TPhone& home = b.Household->Phone;
            const QString texts[] = {FullAddress(b.Household, QStringLiteral(" ")),
                                     number(home, home.Fixed), number(home, home.Fax),
                                     number(home, home.Mobile), b.Household->Email};
            for (const QString& text : texts) {
                w.WriteText(text);
                w.MoveRightCells(1);
            }
        }
        const auto name = [&](TPerson* p) {
            return QStringLiteral("   ") + (b.Household ? p->PreferredName() : p->Name());
        };
        for (TPerson* p : b.Adults) {
            w.Plain(small);
            row(name(p), p);
        }
        // A child gets a row only with some contact detail of their own, or when the block has no
        // adults.
        for (TPerson* p : b.Children) {
            const bool own = !FullAddress(p, QStringLiteral(" ")).trimmed().isEmpty() ||
                             !p->Phone.Fixed.isEmpty() || !p->Phone.Fax.isEmpty() ||
                             !p->Phone.Mobile.isEmpty() || !p->Email.isEmpty();
            if (own || b.Adults.empty())
                row(QStringLiteral("   ") + p->PreferredName(), p);
        }
    };

    std::optional<TBlock> block;
    for (TPerson* p : entries) {
        // Silent people, and anyone in a silent household, are left out entirely.
        if (!takes || !onRole(p) || SilentOrInSilentHousehold(p))
            continue;
        TPerson* household = p->GetHousehold();
        // A new block starts when the household or the family name changes. Example: two sorted
        // members of one household who share a family name share a block. A member with another
        // family name starts a new block, and the household row is written again.
        if (!block || block->Household != household || block->FamilyName != p->FamilyName()) {
            if (block)
                writeBlock(*block);
            block = TBlock{household, p->FamilyName(), {}, {}};
        }
        (p->IsAdult() ? block->Adults : block->Children).push_back(p);
    }
    if (block)
        writeBlock(*block);
    w.TableAutoFitContent();
}

}  // namespace

// Page settings come from the run's report and the organisation title. The printed date is today,
// in the locale's short format.
TWordPage WordPageOf(TScheduleReportRun& run, TRoster& roster) {
    TWordPage page = TWordPage::FromReport(run.Report(), roster.OrgTitle);
    page.PrintedDate = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    return page;
}

// Returns false only when a table report has an empty table, putting the reason in *why when why
// is given. That check runs before PageSetup, so a refused call writes nothing. Every other call
// sets up the page, writes the body for its kind, finishes and returns true; a kind that matches
// no branch gets an empty body.
bool WriteWordDocument(TWordWriter& w, TScheduleReportRun& run, TRoster& roster,
                       const TReportParms& definition, TReportSelection& selection, QString* why) {
    const TReportType kind = definition.ReportType;
    const auto refuse = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const TReport& report = run.Report();
    const bool table = kind == rtPersonnelInventory || kind == rtRoleDistribution ||
                       kind == rtSatisfiedPrefs || kind == rtDistributionSummary ||
                       kind == rtAbsences || kind == rtMasterII || kind == rtPersonalProfile ||
                       kind == rtAbsenceSummary;
    if (table && report.Table.RowCount() == 0)
        return refuse(QStringLiteral("the report \"%1\" has no table to write").arg(report.Title));
    w.PageSetup();
    if (kind == rtPersonalProfile) {
        // The run's own table holds only the last recipient's copy.
        const std::vector<TProfileTable> profiles =
            PersonalProfileTables(definition, selection, report.Title);
        // grids points into profiles, which lives until WriteTableBody returns.
        std::vector<const TStringGrid*> grids;
        for (const TProfileTable& profile : profiles)
            grids.push_back(&profile.Table);
        WriteTableBody(w, report, grids);
    } else if (table) {
        WriteTableBody(w, report);
    } else if (kind == rtIndividual || kind == rtMaster || kind == rtCalendar || kind == rtEvent) {
        // Kept alive for the whole body. The third argument is true for the kinds ordered up to
        // rtMaster in TReportType.
        const TEventsEnabled enabled(roster, selection, kind <= rtMaster);
        TBodies bodies(w, run, roster, definition, selection);
        if (kind == rtEvent)
            bodies.Event();
        else
            bodies.Schedule();
    } else if (kind == rtMailingLabels || kind == rtReminderLabels) {
        TBodies(w, run, roster, definition, selection).Labels();
    } else if (kind == rtRoleInventory) {
        TBodies(w, run, roster, definition, selection).RoleInventory();
    } else if (kind == rtRoleMembers) {
        TBodies(w, run, roster, definition, selection).RoleMembers();
    } else if (kind == rtAddressBookSimple) {
        TBodies(w, run, roster, definition, selection).Directory();
    }
    w.Finish();
    return true;
}
