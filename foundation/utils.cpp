/*
 * Converts between day serials and calendar values, text and display strings. A day serial is a
 * double counting days from day 0, with the fraction as the time of day. The file also formats and
 * parses reals, durations, booleans and loose integers, matches star patterns, handles path
 * strings and files, and forwards dialogs, help and key queries to UserInteraction(). SplitSerial
 * is where a serial is range-checked and rounded to whole milliseconds, and DecodeSerial and
 * DateText both build on it, so every caller sees the same fields. EncodeSerial follows the same
 * negative-serial rule in reverse, so a round trip keeps the time, and number text goes through
 * DecimalSeparator so that writing and reading agree with the current locale.
 */
#include "foundation/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/utsname.h>
#include <vector>

#include "foundation/config.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"

namespace {

// SplitSerial scales the day fraction by this, so every decoded time has a resolution of one
// millisecond.
constexpr qint64 kMsPerDay = 86400000;
// Beyond a few thousand years either side the calendar has no use for a value, and the
// millisecond count would no longer fit the integer arithmetic below.
constexpr double kMaxSerialDays = 1.0e7;

// Day 0 of the serial scale, built on first use.
const QDate& DayZero() {
    static const QDate d(1899, 12, 30);
    return d;
}

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The ok flag of QString::toInt decides; on failure value is left at 0.
bool ToIntStrict(const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

} // namespace

// Whole days and milliseconds of the day; a negative serial counts its days back from day 0
// while its fraction still runs forward from midnight (-1.25 is 29 Dec 1899 06:00).
bool SplitSerial(double serial, qint64& days, qint64& msOfDay) {
    // Refused before multiplying, so the product stays well inside qint64 and llround has a
    // defined result: 1e7 days is under 1e15 milliseconds.
    if (!std::isfinite(serial) || std::fabs(serial) > kMaxSerialDays)
        return false;
    // Rounds the magnitude, so -1.25 and 1.25 give the same day count and the same 6 hours. A
    // serial within half a millisecond of midnight carries into the next day: 1.9999999999 gives
    // total 172800000, so days 2 and msOfDay 0.
    const qint64 total = std::llround(std::fabs(serial) * double(kMsPerDay));
    days = total / kMsPerDay;
    msOfDay = total % kMsPerDay;
    // Only the days take the sign back; msOfDay stays positive and counts forward from midnight.
    if (serial < 0)
        days = -days;
    return true;
}

TModalResult ShowMessageBox(const QString& text, TMsgDlgType type, TMsgButtons buttons) {
    return UserInteraction().ShowMessage(kProductName, text, type, buttons);
}

// Fails when SplitSerial refuses the value or the day lands outside QDate's range. The time is
// valid whenever SplitSerial succeeds, since ms is below kMsPerDay.
bool DecodeSerial(double serial, QDate& date, QTime& time) {
    qint64 days = 0;
    qint64 ms = 0;
    if (!SplitSerial(serial, days, ms))
        return false;
    date = DayZero().addDays(days);
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return date.isValid();
}

double EncodeSerial(const QDate& date, const QTime& time) {
    // An invalid time counts as midnight. Before day 0 the fraction is subtracted so that
    // SplitSerial reads it forward from midnight again: the day before day 0 at 06:00 gives -1 -
    // 0.25 = -1.25.
    const double days = double(DayZero().daysTo(date));
    const double fraction = time.isValid() ? time.msecsSinceStartOfDay() / double(kMsPerDay) : 0;
    return days < 0 ? days - fraction : days + fraction;
}

// Converted to local time first, so a serial holds local wall-clock fields; SerialToDateTime
// builds a local QDateTime from them again.
double DateTimeToSerial(const QDateTime& dt) {
    const QDateTime local = dt.toLocalTime();
    return EncodeSerial(local.date(), local.time());
}

// An invalid QDateTime for a serial that DecodeSerial cannot convert.
QDateTime SerialToDateTime(double serial) {
    QDate date;
    QTime time;
    if (!DecodeSerial(serial, date, time))
        return {};
    return QDateTime(date, time);
}

double NowSerial() {
    return DateTimeToSerial(QDateTime::currentDateTime());
}

namespace {

// Writes value as exactly width digits (value is known to fit) and moves past them.
void PutDigits(char16_t*& out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}

} // namespace

// Every date of every slot, member and absence goes through here when a roster is saved, so the
// text is put together digit by digit rather than through a formatted print.
QString DateText(double date) {
    qint64 d = 0;
    qint64 ms = 0;
    // A negative value has a negative day count or a negative time; neither is written.
    if (!SplitSerial(date, d, ms) || date < 0)
        return QStringLiteral("0000-00-00");
    // Seconds of the day. Milliseconds are dropped, not rounded, so 06:00:00.999 is written as
    // 06:00:00.
    const int s = int(ms / 1000);
    // Less than a second past day 0 is written as the zero date, which DateFromText reads back as
    // 0.
    if (d == 0 && s == 0)
        return QStringLiteral("0000-00-00");
    // Room for the longest fixed form, "yyyy-mm-dd hh:mm:ss", which is 19 characters.
    char16_t text[19];
    char16_t* out = text;
    // With a zero day count only the time is written, e.g. 0.25 gives "06:00:00".
    if (d != 0) {
        const QDate day = DayZero().addDays(d);
        // Years past 9999 take as many digits as they need.
        if (day.year() > 9999) {
            const QString text =
                QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
            // The time part calls DateText on the seconds as a fraction of a day; that value has a
            // zero day count and so yields "hh:mm:ss" alone.
            return s > 0 ? text + u' ' + DateText(s / 86400.0) : text;
        }
        PutDigits(out, day.year(), 4);
        *out++ = u'-';
        PutDigits(out, day.month(), 2);
        *out++ = u'-';
        PutDigits(out, day.day(), 2);
        // A serial on midnight has no time part.
        if (s == 0)
            return QString(reinterpret_cast<const QChar*>(text), int(out - text));
        *out++ = u' ';
    }
    // For example s = 22530 gives 6 hours, 375 % 60 = 15 minutes and 30 seconds: "06:15:30".
    PutDigits(out, s / 3600, 2);
    *out++ = u':';
    PutDigits(out, s / 60 % 60, 2);
    *out++ = u':';
    PutDigits(out, s % 60, 2);
    return QString(reinterpret_cast<const QChar*>(text), int(out - text));
}

// Reads fixed positions, the layout DateText writes: year 0-3, month 5-6, day 8-9, hour 11-12,
// minute 14-15, second 17-18; the separators are not checked. An unreadable date is logged and
// gives 0.
double DateFromText(const QString& text) {
    // The zero date that DateText writes for 0 or for a value it cannot write.
    if (text == QLatin1String("0000-00-00"))
        return 0;
    int y = 0, m = 0, d = 0;
    if (!ToIntStrict(text.mid(0, 4), y) || !ToIntStrict(text.mid(5, 2), m) ||
        !ToIntStrict(text.mid(8, 2), d) || !QDate::isValid(y, m, d) || y < 1) {
        DebugLog(QStringLiteral("Date error: ") + text);
        return 0;
    }
    const QDate date(y, m, d);
    int h = 0, n = 0, s = 0;
    // A time is read only when the text runs past the date; seconds are optional, so a text ending
    // after the minutes gets 0 seconds.
    if (text.size() > 11) {
        bool ok = ToIntStrict(text.mid(11, 2), h) && ToIntStrict(text.mid(14, 2), n);
        if (ok && text.size() > 16)
            ok = ToIntStrict(text.mid(17, 2), s);
        if (!ok || !QTime::isValid(h, n, s)) {
            DebugLog(QStringLiteral("Date error: ") + text);
            // A bad time keeps the date at midnight rather than losing the whole value.
            return EncodeSerial(date);
        }
    }
    return EncodeSerial(date, QTime(h, n, s));
}

// Empty for a serial that cannot be decoded. Seconds are ignored; 00:00 and 23:59 show the date
// alone, and any other time adds it in the "h:nnam/pm" form.
QString DateDisplay(double date) {
    QDate day;
    QTime time;
    if (!DecodeSerial(date, day, time))
        return QString();
    const int minutes = time.hour() * 60 + time.minute();
    if (minutes == 0 || minutes == 23 * 60 + 59)
        return LocaleShortDate(date);
    return LocaleShortDate(date) + u' ' + FormatDelphiDateTime(QStringLiteral("h:nnam/pm"), date);
}

// A range starting tomorrow, compared by whole days with NowSerial, is phrased as a count that
// includes both ends. A start of today + 1 and an end of today + 7 give 7 - 1 + 1 = 7 days. The
// end date comes first in the arguments.
QString DateRangeText(double endDate, double startDate) {
    const double start = std::trunc(startDate);
    if (start == std::trunc(NowSerial()) + 1) {
        const int days = int(std::trunc(endDate) - start) + 1;
        return QStringLiteral("in the next %1 days").arg(days);
    }
    return QStringLiteral("from ") + LocaleShortDate(startDate) + QStringLiteral(" to ") +
           LocaleShortDate(endDate) + QStringLiteral(" inclusive");
}

// Picks the unit the value reads best in: any fraction of an hour gives minutes, a value within
// 0.99 hours of a nonzero whole number of days gives days, and anything else gives rounded hours.
QString DurationText(double hours) {
    if (hours == 0)
        return QStringLiteral("<Not Specified>");
    // The fraction of an hour, in minutes. For 1.5 hours it is 30, more than 0.99, so the result
    // is "90 minutes".
    const double minutesInFraction = (hours - std::trunc(hours)) * 60.0;
    if (minutesInFraction > 0.99)
        return QString::number(std::llround(hours * 60.0)) + QStringLiteral(" minutes");
    // Rounded to the nearest whole day: 48 hours gives 2 days and "2 days", while 30 hours gives 1
    // day, 6 hours off, so "30 hours".
    const double days = std::nearbyint(hours / 24.0);
    // days != 0 keeps durations up to half a day, such as 3 hours, in hours.
    if (days != 0 && std::fabs(hours - days * 24.0) < 0.99)
        return QString::number(qint64(days)) + QStringLiteral(" days");
    return QString::number(std::llround(hours)) + QStringLiteral(" hours");
}

// Reads DurationText's form back: a number, one space, then minute, hour or day in any case.
// Anything unreadable, including a number RealFromText rejects, gives 0 hours, the same as "<Not
// Specified>". "90 minutes" gives 1.5.
double DurationFromText(const QString& text) {
    const QString t = text.trimmed();
    if (t == QLatin1String("<Not Specified>"))
        return 0;
    const qsizetype blank = t.indexOf(u' ');
    if (blank < 0)
        return 0;
    double number = 0;
    try {
        number = RealFromText(t.left(blank));
    } catch (const EConvertError&) {
        return 0;
    }
    QString unit = t.mid(blank + 1).trimmed().toLower();
    // Dropping one trailing s accepts both the plural and the singular unit.
    if (unit.endsWith(u's'))
        unit.chop(1);
    if (unit == QLatin1String("minute"))
        return number / 60.0;
    if (unit == QLatin1String("hour"))
        return number;
    if (unit == QLatin1String("day"))
        return number * 24.0;
    return 0;
}

// Reads an optional sign and the leading ASCII digits after trimming, and ignores whatever
// follows; with no digits the result is 0. " -12abc" gives -12.
int StrToIntLoose(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    // Saturates instead of wrapping: a run of digits too long for an int is still "large".
    qint64 value = 0;
    for (; i < t.size() && IsAsciiDigit(t[i]); ++i) {
        value = value * 10 + (t[i].unicode() - u'0');
        // Capping at INT_MAX + 1 lets "-2147483648" come out exactly, while "2147483648" is
        // clamped to INT_MAX below.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            value = qint64(std::numeric_limits<int>::max()) + 1;
    }
    if (negative)
        value = -value;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

QString BoolText(bool value) {
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

QString BoolWord(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Case-insensitive, so BoolText's "T" and BoolWord's "True" both read as true. Any other text,
// empty included, is false.
bool TextToBool(const QString& text) {
    const QString u = text.toUpper();
    return u == QLatin1String("T") || u == QLatin1String("Y") || u == QLatin1String("1") ||
           u == QLatin1String("-1") || u == QLatin1String("YES") || u == QLatin1String("TRUE");
}

// The first character of the default QLocale's decimal point, or '.' when the locale gives none.
QChar DecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

// Up to 15 significant digits in 'g' form. An exponent is then rewritten with an upper-case E, no
// plus sign and no leading zeros: "1e-07" becomes "1E-7" and "1e+20" becomes "1E20".
QString RealText(double value) {
    // -0.0 compares equal to 0, and assigning a plain 0 drops its sign.
    if (value == 0)
        value = 0; // no "-0"
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        QString exponent = text.mid(e + 1);
        QString sign;
        if (exponent.startsWith(u'-'))
            sign = QStringLiteral("-");
        if (exponent.startsWith(u'-') || exponent.startsWith(u'+'))
            exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        text = text.left(e) + u'E' + sign + exponent;
    }
    const QChar sep = DecimalSeparator();
    // Only the point is swapped; 'g' output holds no group separators.
    if (sep != u'.')
        text.replace(u'.', sep);
    return text;
}

QString RealFixed(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    const QChar sep = DecimalSeparator();
    if (sep != u'.')
        text.replace(u'.', sep);
    return text;
}

// Swaps only the first comma or point for the locale's separator, so "1,5" and "1.5" both read as
// one and a half in a point or comma locale. Group separators are rejected. A text that still does
// not parse, or that parses to an infinity or NaN, throws EConvertError.
double RealFromText(const QString& text) {
    QString t = text.trimmed();
    const QChar sep = DecimalSeparator();
    if (sep == u'.') {
        const qsizetype comma = t.indexOf(u',');
        if (comma >= 0)
            t[comma] = u'.';
    } else if (sep == u',') {
        const qsizetype point = t.indexOf(u'.');
        if (point >= 0)
            t[point] = u',';
    }
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        throw EConvertError(
            QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return value;
}

// Cuts text at the first case-insensitive occurrence of separator: head gets what comes before it,
// and text keeps what follows. "a;b;c" with ";" gives head "a" and text "b;c". With no occurrence,
// or an empty separator, head takes all of text and text is left empty, so a loop can run until
// text is empty.
void SplitFirst(QString& text, const QString& separator, QString& head) {
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator, 0, Qt::CaseInsensitive);
    if (at < 0) {
        head = text;
        text.clear();
        return;
    }
    head = text.left(at);
    text = text.mid(at + separator.size());
}

// An empty oldText gives the text back unchanged.
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText) {
    if (oldText.isEmpty())
        return text;
    QString r = text;
    r.replace(oldText, newText);
    return r;
}

void ReplaceChar(QString& text, QChar oldChar, QChar newChar) {
    text.replace(oldChar, newChar);
}

namespace {

// One token per pattern character: a literal, '?' for one letter or digit, '9' for one digit, '#'
// for a nonempty run of digits and '%' for a nonempty run of letters.
enum TPatternTokenKind { ptkLiteral, ptkAny, ptkDigit, ptkDigits, ptkLetters };

struct TPatternToken {
    TPatternTokenKind kind;
    QChar ch;
};

using TSegment = std::vector<TPatternToken>;

// Precomputes where the digit run and the letter run starting at each text position end, so '#'
// and '%' jump to the run's end in constant time. Holds a reference to the text, which must
// outlive the matcher.
class TPatternMatcher {
public:
    explicit TPatternMatcher(const QString& text) : fText(text) {
        const qsizetype n = text.size();
        // The extra slot at n holds n, so a run looked up at the end of the text is empty instead
        // of out of range.
        fDigitRunEnd.assign(size_t(n) + 1, n);
        fLetterRunEnd.assign(size_t(n) + 1, n);
        for (qsizetype i = n - 1; i >= 0; --i) {
            // Built right to left: a digit's run ends where the next position's run ends, and any
            // other character ends its own run at itself. In "ab12x" positions 2 and 3 both map to
            // 4.
            fDigitRunEnd[size_t(i)] = IsAsciiDigit(text[i]) ? fDigitRunEnd[size_t(i) + 1] : i;
            fLetterRunEnd[size_t(i)] = text[i].isLetter() ? fLetterRunEnd[size_t(i) + 1] : i;
        }
    }

    // Where the segment ends when it starts at pos; -1 when it does not match there. '#' and
    // '%' take the whole run, so a segment has at most one way to match from a position.
    qsizetype Run(const TSegment& seg, qsizetype pos) const {
        const qsizetype n = fText.size();
        for (const TPatternToken& tok : seg) {
            switch (tok.kind) {
            case ptkLiteral:
                if (pos >= n || fText[pos] != tok.ch)
                    return -1;
                ++pos;
                break;
            case ptkAny:
                if (pos >= n || !(fText[pos].isLetter() || IsAsciiDigit(fText[pos])))
                    return -1;
                ++pos;
                break;
            case ptkDigit:
                if (pos >= n || !IsAsciiDigit(fText[pos]))
                    return -1;
                ++pos;
                break;
            case ptkDigits:
                if (fDigitRunEnd[size_t(pos)] == pos)
                    return -1;
                pos = fDigitRunEnd[size_t(pos)];
                break;
            case ptkLetters:
                if (fLetterRunEnd[size_t(pos)] == pos)
                    return -1;
                pos = fLetterRunEnd[size_t(pos)];
                break;
            }
        }
        return pos;
    }

private:
    const QString& fText;
    std::vector<qsizetype> fDigitRunEnd;
    std::vector<qsizetype> fLetterRunEnd;
};

} // namespace

// An empty pattern matches everything. The pattern is split at each '*' into segments. The first
// segment must match at position 0, and with no star it must also end exactly at the end of the
// text.
bool MatchPattern(const QString& text, const QString& pattern) {
    if (pattern.isEmpty())
        return true;
    // The pattern as segments of single-position tokens between stars.
    std::vector<TSegment> segments(1);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'*') {
            // Consecutive stars collapse into one, but a leading star still opens a second
            // segment, leaving segment 0 empty and matching at 0. "*a" gives [], [a]; "a**" gives
            // [a], [].
            if (!segments.back().empty() || segments.size() == 1)
                segments.emplace_back();
            continue;
        }
        TPatternToken tok{ptkLiteral, c};
        // A backslash makes the next pattern character literal; a trailing backslash stays a
        // literal backslash.
        if (c == u'\\') {
            if (i + 1 < pattern.size())
                tok.ch = pattern[++i];
        } else if (c == u'?') {
            tok.kind = ptkAny;
        } else if (c == u'9') {
            tok.kind = ptkDigit;
        } else if (c == u'#') {
            tok.kind = ptkDigits;
        } else if (c == u'%') {
            tok.kind = ptkLetters;
        }
        segments.back().push_back(tok);
    }

    const TPatternMatcher matcher(text);
    const qsizetype n = text.size();
    const qsizetype start = matcher.Run(segments[0], 0);
    if (start < 0)
        return false;
    const size_t stars = segments.size() - 1;
    if (stars == 0)
        return start == n;

    // reach[p]: the pattern from star j onwards matches the text from position p. Built from
    // the last star backwards, so every star costs one sweep over the text.
    std::vector<char> reach(size_t(n) + 2, 0);
    std::vector<char> after(size_t(n) + 2, 0);
    // For star j, reach[p] is true when segment j matches from some q >= p and the later stars
    // match after it. Taking reach[p + 1] in lets the star skip characters. Example: "ab12" with
    // "a*#" gives segments [a], [#] and start 1; Run(#, 2) ends at 4 == n, so reach[2] and
    // reach[1] are true and the text matches.
    for (size_t j = stars; j >= 1; --j) {
        const TSegment& seg = segments[j];
        // Index n + 1 is the empty position past the end. It is reset because the swap brings back
        // the older array.
        reach[size_t(n) + 1] = 0;
        for (qsizetype p = n; p >= 0; --p) {
            const qsizetype end = matcher.Run(seg, p);
            const bool ok = end >= 0 && (j == stars ? end == n : after[size_t(end)] != 0);
            reach[size_t(p)] = ok || reach[size_t(p) + 1];
        }
        // After the swap, after holds this star's result, for the next earlier star and finally
        // for the check at start.
        std::swap(reach, after);
    }
    return after[size_t(start)] != 0;
}

// Text without kCaptionBreak comes back unchanged. Otherwise every kCaptionBreak becomes the first
// candidate not already in the text.
QString ChooseSeparator(const QString& text) {
    if (!text.contains(kCaptionBreak))
        return text;
    static const char* const kCandidates[] = {";", "|", "||", ",", "<nl>"};
    // With every candidate already in the text the last one is taken anyway.
    QString chosen = QStringLiteral("<nl>");
    for (const char* c : kCandidates) {
        if (!text.contains(QLatin1String(c))) {
            chosen = QLatin1String(c);
            break;
        }
    }
    QString r = text;
    r.replace(kCaptionBreak, chosen);
    return r;
}

// Keeps only the ASCII digits. When the text begins with '0', that first zero is replaced by
// prefix: "0412 345" with prefix "X" gives "X412345".
QString DigitsOnly(const QString& text, const QString& prefix) {
    QString digits;
    for (QChar c : text)
        if (IsAsciiDigit(c))
            digits += c;
    if (text.startsWith(u'0'))
        return prefix + digits.mid(1);
    return digits;
}

QString Quoted(const QString& text) {
    return u'"' + text + u'"';
}

// Only '/' counts as a separator; with none, lastIndexOf gives -1 and the whole path comes back.
QString FileNameOnly(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Cuts at the first point of the name, so "a.tar.gz" gives "a", while UpperExt uses the last point
// and gives "GZ".
QString FileStem(const QString& path) {
    const QString name = FileNameOnly(path);
    const qsizetype point = name.indexOf(u'.');
    return point < 0 ? name : name.left(point);
}

QString UpperExt(const QString& path) {
    const QString name = FileNameOnly(path);
    const qsizetype point = name.lastIndexOf(u'.');
    return point < 0 ? QString() : name.mid(point + 1).toUpper();
}

// A point counts only after the last slash, so "dir.v2/file" keeps its folder whole and gains the
// extension. ext is accepted with or without its leading point, and an empty ext just removes the
// old one.
QString ChangeExt(const QString& path, const QString& ext) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype point = path.lastIndexOf(u'.');
    const QString stem = point > slash ? path.left(point) : path;
    if (ext.isEmpty())
        return stem;
    return ext.startsWith(u'.') ? stem + ext : stem + u'.' + ext;
}

QString FolderOf(const QString& path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

// Creates the folder part of path, with any missing parents. A path with no slash, or only a
// leading one, needs no folder and counts as success; a failure is logged and gives false.
bool ForceFolderFor(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return true;
    const QString folder = path.left(slash);
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return true;
    DebugLog(QStringLiteral("unable to create: ") + folder);
    return false;
}

// Success means the file is gone afterwards, so a path that never existed also gives true.
bool DeleteFileChecked(const QString& label, const QString& path) {
    QFile::remove(path);
    if (!QFileInfo::exists(path))
        return true;
    DebugLog(label + QStringLiteral(": unable to delete ") + path);
    return false;
}

// Removes only the files directly in folder, hidden and system ones included; subfolders stay, and
// failures are not reported.
void DeleteFiles(const QString& folder) {
    QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& f : files)
        QFile::remove(dir.filePath(f));
}

// A missing a is never newer; a missing b makes any existing a newer.
bool IsNewer(const QString& a, const QString& b) {
    const QFileInfo fa(a);
    if (!fa.exists())
        return false;
    const QFileInfo fb(b);
    return !fb.exists() || fa.lastModified() > fb.lastModified();
}

bool CopyIfNewer(const QString& a, const QString& b) {
    // A path equal to the source apart from case is never copied onto. QFile::copy does not
    // overwrite, hence the remove before it.
    if (a.compare(b, Qt::CaseInsensitive) == 0 || !IsNewer(a, b))
        return false;
    QFile::remove(b);
    if (!QFile::copy(a, b))
        return false;
    // Keep the source's time, or the copy would look newer and be copied back next time.
    QFile target(b);
    if (target.open(QIODevice::ReadWrite))
        target.setFileTime(QFileInfo(a).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

// 0 for a missing path or a folder.
qint64 FileSizeOf(const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile() ? fi.size() : 0;
}

// Judged from the file name's extension only, not the content; an unrecognised extension gives
// application/unknown.
QString ContentTypeOf(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/unknown");
    return type.name();
}

// A pattern without '*' gets one appended before it goes to UserInteraction.
quintptr FindWindowByTitle(const QString& pattern) {
    return UserInteraction().FindWindowByTitle(pattern.contains(u'*') ? pattern : pattern + u'*');
}

// The distribution's name, the kernel's version numbers and the machine, in the shape of
// "name major.minor (Build n)": "Debian GNU/Linux 12 (bookworm) 6.1.0 (Build x86_64)".
QString OSDescription() {
    QString name;
    QFile release(QStringLiteral("/etc/os-release"));
    if (release.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(release.readAll()).split(u'\n');
        for (const QString& line : lines) {
            if (!line.startsWith(QLatin1String("PRETTY_NAME=")))
                continue;
            name = line.mid(12).trimmed();
            // Strips one pair of matching quotes from the value. With several PRETTY_NAME lines,
            // the last one wins.
            if (name.size() >= 2 && (name.startsWith(u'"') || name.startsWith(u'\'')) &&
                name.endsWith(name.at(0)))
                name = name.mid(1, name.size() - 2);
        }
    }
    struct utsname uts {};
    const bool haveUts = uname(&uts) == 0;
    // Without a name from os-release, uses the kernel's system name, or Qt's product type when
    // uname fails too.
    if (name.isEmpty())
        name = haveUts ? QString::fromLocal8Bit(uts.sysname) : QSysInfo::productType();
    if (!haveUts)
        return name;
    QString version;
    const QString kernel = QString::fromLocal8Bit(uts.release);
    // Keeps the leading digits and points of the kernel release, so "6.1.0-13-amd64" gives
    // "6.1.0". When the release starts with neither, the whole release is used.
    for (QChar c : kernel) {
        if (!IsAsciiDigit(c) && c != u'.')
            break;
        version += c;
    }
    while (version.endsWith(u'.'))
        version.chop(1);
    return QStringLiteral("%1 %2 (Build %3)")
        .arg(name, version.isEmpty() ? kernel : version, QString::fromLocal8Bit(uts.machine));
}

// The arguments reach UserInteraction in the other order, context first.
bool ShowHelp(bool wait, int context) {
    return UserInteraction().ShowHelp(context, wait);
}

bool KeyIsDown(TKeyCode key) {
    return UserInteraction().KeyIsDown(key);
}
