#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

// One turn as a calendar entry. Start is a local day serial; Uid names the turn of one person so
// that importing a later copy replaces the entry instead of adding a second one.
struct TCalendarEntry {
    double Start = 0;
    double Hours = 0;
    QString Summary;
    QString Uid;
};

// "yyyymmddThhmmssZ" of a local day serial, converted with the offset in force on that date
// (daylight saving included).
QString CalendarUtcText(double localSerial);

// The vCalendar 1.0 file older calendar programs import. The summary is written as
// quoted-printable UTF-8, so "=" and characters outside ASCII survive.
QByteArray VCalendarText(const TCalendarEntry& entry);

// An iCalendar 2.0 file (METHOD:PUBLISH) with its text escaped and lines folded at 75 octets.
QByteArray ICalendarText(const TCalendarEntry& entry, const QDateTime& stamp);
// The same with one event per entry, for a whole schedule in one file.
QByteArray ICalendarText(const std::vector<TCalendarEntry>& entries, const QDateTime& stamp);
