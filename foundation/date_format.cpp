/*
 * Turns a day serial into text, either with the locale's own date and time formats or with the
 * user's date-time notation. FormatDelphiDateTime walks the format once, letter run by letter run,
 * and writes each run's value into the output. It relies on RunLength to measure a run and on
 * TwelveHourAhead to pick the clock for hours. DateCaption cuts a caption format around its
 * placeholders and hands only the pieces between them to the formatter. Any serial that
 * DecodeSerial rejects yields an empty string.
 */
#include "foundation/date_format.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include "foundation/utils.h"

namespace {

// Indexed by dayOfWeek() - 1 and month() - 1, since Qt counts Monday and January as 1.
const char* const kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kLongDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// Qt's long time format ends in the time zone name; the log and the captions do without it.
QString LongTimeFormat() {
    // A locale format such as "h:mm:ss AP t" becomes "h:mm:ss AP".
    QString f = QLocale().timeFormat(QLocale::LongFormat);
    f.remove(QLatin1String(" t"));
    f.remove(u't');
    return f.trimmed();
}

QString Number(int value, int width) {
    // Zero-pads to at least width digits without cutting longer values: Number(7, 2) gives "07",
    // Number(2024, 2) stays "2024".
    return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

bool StartsWithNoCase(const QString& text, qsizetype at, const char* what) {
    // Compares without case, so "AM/PM", "am/pm" and "Am/Pm" all match.
    return text.mid(at).startsWith(QLatin1String(what), Qt::CaseInsensitive);
}

// Whether an am/pm marker follows, which switches h and hh to the 12-hour clock.
bool TwelveHourAhead(const QString& f, qsizetype from) {
    // Looks anywhere after the hour run, not only next to it, and skips quoted literals so that "h
    // 'am'" stays on the 24-hour clock.
    for (qsizetype i = from; i < f.size(); ++i) {
        const QChar c = f[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = f.indexOf(c, i + 1);
            // An unclosed quote hides everything after it, so no marker is found.
            if (close < 0)
                return false;
            i = close;
        } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
                   StartsWithNoCase(f, i, "ampm")) {
            return true;
        }
    }
    return false;
}

qsizetype RunLength(const QString& f, qsizetype at) {
    // The run ignores case, so "Mm" counts as two letters of one run.
    const QChar c = f[at].toLower();
    qsizetype n = 1;
    while (at + n < f.size() && f[at + n].toLower() == c)
        ++n;
    return n;
}

} // namespace

QString LocaleShortDate(double serial) {
    QDate date;
    QTime time;
    if (!DecodeSerial(serial, date, time))
        return QString();
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString LocaleLongTime(double serial) {
    QDate date;
    QTime time;
    if (!DecodeSerial(serial, date, time))
        return QString();
    return QLocale().toString(time, LongTimeFormat());
}

QString FormatDelphiDateTime(const QString& format, double serial) {
    QDate date;
    QTime time;
    if (!DecodeSerial(serial, date, time))
        return QString();
    const int hour = time.hour();
    QString out;
    QChar lastToken;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        // A literal without its closing quote copies the rest of the format, and i then runs past
        // the end, which ends the loop.
        if (c == u'"' || c == u'\'') {
            qsizetype close = format.indexOf(c, i + 1);
            if (close < 0)
                close = format.size();
            out += format.mid(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        QChar token = c.toLower();
        // Digits, punctuation, spaces and non-ASCII letters are copied one character at a time.
        if (!token.isLetter() || token.unicode() > 0x7f) {
            out += c;
            ++i;
            continue;
        }
        // lastToken survives the non-letters in between, so in "hh:mm" the colon does not break
        // the link and mm gives minutes; in "hh dd mm" the d in between makes mm the month again.
        if (token == u'm' && lastToken == u'h')
            token = u'n';
        lastToken = token;
        const qsizetype count = RunLength(format, i);
        switch (token.unicode()) {
        case u'y':
            // For 2024, "y" and "yy" give "24", while "yyy" and "yyyy" give "2024".
            out += count <= 2 ? Number(date.year() % 100, 2) : Number(date.year(), 4);
            break;
        case u'm':
            // The count is the pad width, so "m" gives "3" and "mm" gives "03" in March.
            if (count <= 2)
                out += Number(date.month(), int(count));
            else if (count == 3)
                out += QLatin1String(kShortMonths[date.month() - 1]);
            else
                out += QLatin1String(kLongMonths[date.month() - 1]);
            break;
        case u'd':
            if (count <= 2)
                out += Number(date.day(), int(count));
            else if (count == 3)
                out += QLatin1String(kShortDays[date.dayOfWeek() - 1]);
            else if (count == 4)
                out += QLatin1String(kLongDays[date.dayOfWeek() - 1]);
            else if (count == 5)
                out += QLocale().toString(date, QLocale::ShortFormat);
            else
                out += QLocale().toString(date, QLocale::LongFormat);
            break;
        case u'h': {
            int h = hour;
            if (TwelveHourAhead(format, i + count)) {
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += Number(h, count >= 2 ? 2 : 1);
            break;
        }
        case u'n':
            out += Number(time.minute(), count >= 2 ? 2 : 1);
            break;
        case u's':
            out += Number(time.second(), count >= 2 ? 2 : 1);
            break;
        case u'z':
            out += Number(time.msec(), count >= 3 ? 3 : 1);
            break;
        case u't':
            // "t" gives the locale's short time; "tt" and longer runs give the long time without
            // the zone name.
            if (count == 1)
                out += QLocale().toString(time, QLocale::ShortFormat);
            else
                out += QLocale().toString(time, LongTimeFormat());
            break;
        case u'c':
            out += QLocale().toString(date, QLocale::ShortFormat);
            // Midnight shows the date alone.
            if (time.msecsSinceStartOfDay() != 0)
                out += u' ' + QLocale().toString(time, LongTimeFormat());
            break;
        // Every branch here advances i by itself and continues, skipping the shared i += count
        // below, because a marker such as "am/pm" is not a single-letter run.
        case u'a':
            if (StartsWithNoCase(format, i, "am/pm")) {
                // The marker keeps the case the user typed: at 14:00 "am/pm" gives "pm" and
                // "AM/PM" gives "PM".
                out += hour < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
                i += 5;
            } else if (StartsWithNoCase(format, i, "a/p")) {
                out += hour < 12 ? format.mid(i, 1) : format.mid(i + 2, 1);
                i += 3;
            } else if (StartsWithNoCase(format, i, "ampm")) {
                out += hour < 12 ? QLatin1String("AM") : QLatin1String("PM");
                i += 4;
            } else if (count >= 4) {
                out += QLatin1String(kLongDays[date.dayOfWeek() - 1]);
                i += 4;
            } else if (count == 3) {
                out += QLatin1String(kShortDays[date.dayOfWeek() - 1]);
                i += 3;
            } else {
                out += c;
                ++i;
            }
            continue;
        default:
            // Letters that stand for nothing are copied unchanged as a whole run.
            out += format.mid(i, count);
            break;
        }
        i += count;
    }
    return out;
}

QString DateCaption(const QString& format, double date, bool locked, const QString& eventName,
                    const QString& comment) {
    // Static, so they are built once and shared by every call.
    static const QString kEvent = QStringLiteral("<EVENT>");
    static const QString kComment = QStringLiteral("<COMMENT>");
    // The placeholders hold letters the formatter would read as date parts, so only the text
    // between them is formatted.
    QString caption = locked ? QStringLiteral("%") : QString();
    qsizetype pos = 0;
    while (pos < format.size()) {
        const qsizetype ev = format.indexOf(kEvent, pos);
        const qsizetype co = format.indexOf(kComment, pos);
        qsizetype next = -1;
        // Takes whichever placeholder comes first; when both are missing, next stays -1 and the
        // tail is formatted whole.
        if (ev >= 0 && (co < 0 || ev < co))
            next = ev;
        else if (co >= 0)
            next = co;
        if (next < 0) {
            caption += FormatDelphiDateTime(format.mid(pos), date);
            break;
        }
        caption += FormatDelphiDateTime(format.mid(pos, next - pos), date);
        if (next == ev) {
            caption += eventName;
            pos = next + kEvent.size();
        } else {
            caption += comment;
            pos = next + kComment.size();
        }
    }
    // Replaced after substitution, so a "|" inside the event name or the comment also breaks the
    // caption.
    caption.replace(u'|', kCaptionBreak);
    // A break left at the end by an empty comment is dropped: "dd|<COMMENT>" with no comment gives
    // just the day.
    while (caption.endsWith(kCaptionBreak))
        caption.chop(1);
    return caption;
}
