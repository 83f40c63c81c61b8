#include "domain/calendar_file.h"

#include <QTimeZone>

#include "document/roster.h"
#include "foundation/utils.h"

namespace {

const QByteArray kCRLF = QByteArrayLiteral("\r\n");

QByteArray QuotedPrintable(const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 33 && c <= 126 && c != '=') {
            out += char(c);
        } else if (c == ' ') {
            out += ' ';
        } else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    // A blank at the end of an encoded line would be stripped by readers.
    if (out.endsWith(' ')) {
        out.chop(1);
        out += "=20";
    }
    return out;
}

QByteArray EscapeText(const QString& text) {
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case ';':
            out += QStringLiteral("\\;");
            break;
        case ',':
            out += QStringLiteral("\\,");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            break;
        default:
            // Other controls are not allowed in iCalendar text values.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += u' ';
            else
                out += c;
        }
    }
    return out.toUtf8();
}

// Folds a content line at 75 octets without splitting a UTF-8 sequence.
QByteArray Folded(const QByteArray& line) {
    QByteArray out;
    qsizetype pos = 0;
    qsizetype limit = 75;
    while (line.size() - pos > limit) {
        qsizetype cut = pos + limit;
        while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out += line.mid(pos, cut - pos) + kCRLF + ' ';
        pos = cut;
        limit = 74; // the leading blank of a continuation counts
    }
    out += line.mid(pos) + kCRLF;
    return out;
}

QString UtcStamp(const QDateTime& utc) {
    return utc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// The end of an entry, or nothing when there is no sound one: a negative duration would end
// the entry before it starts and a huge one past the last date a calendar holds. Without an end
// the entry lasts no time, which every reader takes.
QByteArray EndText(const TCalendarEntry& entry) {
    if (!(entry.Hours > 0))
        return QByteArray();
    const QByteArray end = CalendarUtcText(entry.Start + entry.Hours / 24.0).toLatin1();
    // "yyyymmddThhmmssZ": a year past 9999 has more digits than the format allows.
    return end.size() == 16 ? end : QByteArray();
}

} // namespace

QString CalendarUtcText(double localSerial) {
    QDate date;
    QTime time;
    if (!DecodeSerial(localSerial, date, time))
        return QString();
    return UtcStamp(QDateTime(date, time, Qt::LocalTime));
}

QByteArray VCalendarText(const TCalendarEntry& entry) {
    QByteArray out;
    out += "BEGIN:VCALENDAR" + kCRLF + "VERSION:1.0" + kCRLF + "BEGIN:VEVENT" + kCRLF;
    out += "DTSTART:" + CalendarUtcText(entry.Start).toLatin1() + kCRLF;
    if (const QByteArray end = EndText(entry); !end.isEmpty())
        out += "DTEND:" + end + kCRLF;
    out += "SUMMARY;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:" + QuotedPrintable(entry.Summary) +
           kCRLF;
    out += "PRIORITY:3" + kCRLF + "END:VEVENT" + kCRLF + "END:VCALENDAR" + kCRLF;
    return out;
}

QByteArray ICalendarText(const TCalendarEntry& entry, const QDateTime& stamp) {
    return ICalendarText(std::vector<TCalendarEntry>{entry}, stamp);
}

QByteArray ICalendarText(const std::vector<TCalendarEntry>& entries, const QDateTime& stamp) {
    QByteArray out;
    out += Folded("BEGIN:VCALENDAR");
    out += Folded("VERSION:2.0");
    out += Folded("PRODID:-//Kestrova//Kestrova " + kFileVersionText.toLatin1() + "//EN");
    out += Folded("CALSCALE:GREGORIAN");
    out += Folded("METHOD:PUBLISH");
    const QByteArray stampText = UtcStamp(stamp).toLatin1();
    for (const TCalendarEntry& entry : entries) {
        out += Folded("BEGIN:VEVENT");
        out += Folded("UID:" + EscapeText(entry.Uid));
        out += Folded("DTSTAMP:" + stampText);
        out += Folded("DTSTART:" + CalendarUtcText(entry.Start).toLatin1());
        if (const QByteArray end = EndText(entry); !end.isEmpty())
            out += Folded("DTEND:" + end);
        out += Folded("SUMMARY:" + EscapeText(entry.Summary));
        out += Folded("END:VEVENT");
    }
    out += Folded("END:VCALENDAR");
    return out;
}
