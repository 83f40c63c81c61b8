#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

class TDatePattern;
class TRole;
class TRoster;
class TScheduleTable;

// The grid as displayed, one line per row (captions first), cells separated by tabs and the
// lines of a cell by ";". UTF-8, lines ended by CR LF.
QByteArray RosterGridText(const TScheduleTable& table);
// The grid as an HTML table; every text is escaped and the page declares UTF-8, which it is.
QByteArray RosterGridHtml(const TScheduleTable& table);

// Which turns go into an importable data file.
struct TScheduleDataFilter {
    enum TDates { dAll, dSchedulePeriod, dPlanningHorizon, dRange };
    // Empty: every role, the "Unscheduled" role included.
    std::vector<TRole*> Roles;
    // Empty: every event.
    std::vector<TDatePattern*> Events;
    TDates Dates = dAll;
    // dRange: From <= slot date, and the slot's day <= To's day.
    double From = 0;
    double To = 0;
};

// The date field of a data file line: "yyyy-mm-dd", with " hh:nn:ss" unless at midnight.
QString ScheduleDataDate(double serial);
// One line per occupant: role, event, date, person, ID, flags, separated by tabs; tabs and line
// breaks in names become blanks so that every line keeps its six fields.
QByteArray ScheduleDataText(TRoster& roster, const TScheduleDataFilter& filter = {});

struct TScheduleImportResult {
    // False: the roster is unchanged; Message says why.
    bool Imported = false;
    QString Message;
    int Placed = 0;
    int ShortLines = 0;
    int EmptyRoles = 0;
    int UnknownEvents = 0;
    int BadDates = 0;
    // Lines whose person is not in the roster under that name and ID.
    int UnknownPeople = 0;
    // Lines whose person could not be placed (a disabled member).
    int NotPlaced = 0;
    int Skipped() const {
        return ShortLines + EmptyRoles + UnknownEvents + BadDates + UnknownPeople + NotPlaced;
    }
    // "Placed N turns; skipped ..." for the user.
    QString Summary() const;
};

// Reads an importable data file into the roster (UTF-8, else Windows-1252). A file none of whose
// people is this roster's person of that name and ID is not taken for a schedule of this
// roster, and nothing changes.
TScheduleImportResult ImportDIZ(TRoster& roster, const QString& fileName);

// The whole schedule as one iCalendar 2.0 file: one event per turn of a person, household or
// group (comments and the "Unscheduled" role are no turns), with the UIDs the reminders' calendar attachments use.
QByteArray ScheduleCalendarText(TRoster& roster, const QDateTime& stamp);
// One row per turn, in date order: date, time, event, role, person, e-mail; every text quoted
// with its own quotes doubled. A title row comes first.
QByteArray ScheduleCsvText(TRoster& roster);
