/*
 * Reads and writes the delimited people files: it detects the delimiter, splits the text into
 * records and cells, and maps file columns onto the fixed column titles followed by the roster's
 * user-defined fields. ImportDelimited makes two passes over the rows before changing anything.
 * The first pass collects date-order votes and counts the identifiers the import may need. The
 * second pass rejects bad rows, and TImportPlan then works out which entry and household each name
 * lands on. After the user confirms any deletions, the same rows are applied in the same order,
 * the unnamed people are deleted, and absence texts are turned into rules. Export writes each
 * person's cells in the chosen column order, with absence rules in words that TAbsenceDateReader
 * reads back.
 */
#include "domain/people_exchange.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/usage.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "foundation/utils.h"

// A date read from an absence text: First and Second are month and day until the order is
// known.
struct TAbsenceDateParts {
    int First = 0;
    int Second = 0;
    // Four digits once set: the numeric and named forms pass two-digit years through FullYear.
    int Year = 0;
    // Fraction of a day in [0, 1), from ReadClock; 0 when no time follows the date.
    double TimeOfDay = 0;
    // The order of day and month is known (ISO dates, month names).
    bool Fixed = false;
    // Trimmed text after the date and any time; ReadDate rejects a date when this is not empty,
    // while ReadEntry reads "to", "for" or a comment from it.
    QString Rest;
};

namespace {

// Joins usage targets in one cell on export (FixedUsageText) and splits them on import, so both
// sides must use the same character; as a control character it is not a delimiter or a quote.
const QChar kTargetSeparator = QChar(0x0001);

// An import file's text; spreadsheets often begin it with a byte order mark.
std::optional<QString> ReadImportText(const QString& path) {
    // No file, or one that cannot be read, gives nothing; both callers then stop.
    const auto bytes = ReadWholeFile(path);
    if (!bytes)
        return std::nullopt;
    QString text = DecodeText(*bytes);
    // Without this, the byte order mark would stick to the first title and "ID" would not match in
    // ProposeImportColumns.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The names of the user-defined fields, in the order that gives their column numbers after the
// fixed columns; blanks between semicolons are dropped, and there are none without a roster.
QStringList UserDefinedFieldNames() {
    QStringList names;
    if (CurrentRoster == nullptr)
        return names;
    for (const QString& name : CurrentRoster->UserDefinedFields.split(u';'))
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    return names;
}

// The whole trimmed text must be a number: "12a", "" and values outside int all give nothing, so
// callers can tell an empty or bad cell from a zero.
std::optional<int> StrictInt(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// "3 hours", "90 minutes", "2 days" or "<Not Specified>", as DurationText writes them.
std::optional<double> StrictDuration(const QString& text) {
    const QString t = text.trimmed();
    // A blank cell and the placeholder both mean no break, so neither is a problem for RowProblem.
    if (t.isEmpty() || t == QLatin1String("<Not Specified>"))
        return 0.0;
    // The form is checked here because the text is only passed to DurationFromText afterwards: "3
    // hours" and "1.5 days" pass, "3h" and "three hours" do not.
    static const QRegularExpression form(
        QStringLiteral("^[0-9]+([.,][0-9]+)?\\s+(minute|hour|day)s?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!form.match(t).hasMatch())
        return std::nullopt;
    return DurationFromText(t);
}

// Two-digit years fall within fifty years of today.
int FullYear(int year, qsizetype digits) {
    // Four-digit years pass unchanged. A two-digit year is put into the current century, then
    // moved back a century when more than 50 years ahead, or forward when 50 or more years behind.
    if (digits > 2)
        return year;
    const int thisYear = QDate::currentDate().year();
    int full = thisYear / 100 * 100 + year;
    if (full > thisYear + 50)
        full -= 100;
    else if (full <= thisYear - 50)
        full += 100;
    return full;
}

// Any prefix of at least three letters names a month, in any case: "sep", "Sept" and "September"
// give 9 and "mar" gives 3, while "ma" and "septembers" give 0.
int MonthFromName(const QString& name) {
    static const char* const months[] = {"january",   "february", "march",    "april",
                                         "may",       "june",     "july",     "august",
                                         "september", "october",  "november", "december"};
    const QString n = name.toLower();
    if (n.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i)
        if (QString::fromLatin1(months[i]).startsWith(n))
            return i + 1;
    return 0;
}

// A time of day at the start of the text ("18:00", "6:30 PM", "23:59:59"), as a fraction of a
// day; rest is what follows. Nothing when the text does not start with one; an impossible time
// (25:00) sets bad.
std::optional<double> ReadClock(const QString& text, QString& rest, bool& bad) {
    // The time must be followed by white space or the end, so "18:00x" is no time at all;
    // fractions of a second are matched and ignored.
    static const QRegularExpression clock(QStringLiteral(
        "^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?:\\.\\d+)?(?:\\s*([AaPp][Mm]))?(?=\\s|$)"));
    const QRegularExpressionMatch c = clock.match(text);
    if (!c.hasMatch())
        return std::nullopt;
    int h = c.captured(1).toInt();
    const int n = c.captured(2).toInt();
    const int s = c.captured(3).isEmpty() ? 0 : c.captured(3).toInt();
    const QString half = c.captured(4).toUpper();
    // With AM or PM the hour must be 1 to 12: "0:30 PM" and "13:00 PM" set bad instead of being
    // read.
    if (!half.isEmpty() && (h < 1 || h > 12)) {
        bad = true;
        return std::nullopt;
    }
    // 12-hour to 24-hour: "6:30 PM" becomes 18:30 and "12:15 AM" becomes 0:15, while "12:15 PM"
    // stays 12:15.
    if (half == QLatin1String("PM") && h < 12)
        h += 12;
    else if (half == QLatin1String("AM") && h == 12)
        h = 0;
    // Catches what the pattern lets through, such as 25:00 or 10:61, for times with or without
    // AM/PM.
    if (!QTime::isValid(h, n, s)) {
        bad = true;
        return std::nullopt;
    }
    // rest is only written on success, so a caller's rest is left as it was when no time is found.
    rest = text.mid(c.capturedEnd());
    // Seconds over a day: 18:30 gives 66600 / 86400, about 0.771.
    return (h * 3600 + n * 60 + s) / 86400.0;
}

// A date at the start of the text, with an optional time of day; Rest is what follows.
std::optional<TAbsenceDateParts> SplitDate(const QString& text) {
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?=[ T]|$)T?"));
    static const QRegularExpression numeric(
        QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4}|\\d{2})(?=\\s|$)"));
    static const QRegularExpression named(
        QStringLiteral("^(\\d{1,2})[ -]([A-Za-z]{3,9})\\.?[ -](\\d{4}|\\d{2})(?=\\s|$)"));
    const QString t = text.trimmed();
    TAbsenceDateParts parts;
    QRegularExpressionMatch m = iso.match(t);
    if (m.hasMatch()) {
        // ISO dates put the month second, so their order is known.
        parts.Fixed = true;
        parts.Year = m.captured(1).toInt();
        parts.First = m.captured(2).toInt();
        parts.Second = m.captured(3).toInt();
    } else if (m = numeric.match(t); m.hasMatch()) {
        // Kept in file order; TAbsenceDateReader::ReadParts swaps them when the file reads day
        // first.
        parts.First = m.captured(1).toInt();
        parts.Second = m.captured(2).toInt();
        parts.Year = FullYear(m.captured(3).toInt(), m.captured(3).size());
    } else if (m = named.match(t); m.hasMatch()) {
        parts.Fixed = true;
        // Month goes to First and the day to Second, the same order as ISO, so Fixed dates need no
        // swap.
        parts.First = MonthFromName(m.captured(2));
        parts.Second = m.captured(1).toInt();
        parts.Year = FullYear(m.captured(3).toInt(), m.captured(3).size());
        // A word that names no month, such as "12 Foo 27", is not a date.
        if (parts.First == 0)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Rest now starts with whatever followed the date, often a space and a time.
    parts.Rest = t.mid(m.capturedEnd());
    bool bad = false;
    // The time is optional, but a time that is there and impossible rejects the whole date rather
    // than leaving "25:00" in Rest as a comment.
    if (const auto time = ReadClock(parts.Rest, parts.Rest, bad))
        parts.TimeOfDay = *time;
    else if (bad)
        return std::nullopt;
    parts.Rest = parts.Rest.trimmed();
    return parts;
}

// "2 hours", "90 mins", "3 days" at the start of the text, as absence descriptions write them;
// rest is what follows.
std::optional<double> DescribedHours(const QString& text, QString& rest) {
    // Whole numbers only, with the unit written out or as "min", in any case and with an optional
    // plural "s".
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d+)\\s*(min|minute|hour|day)s?(?=\\s|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    rest = text.mid(m.capturedEnd()).trimmed();
    const double n = m.captured(1).toDouble();
    const QString unit = m.captured(2).toLower();
    // Converts to hours: "90 mins" gives 1.5, "2 hours" gives 2 and "3 days" gives 72.
    return unit.startsWith(QLatin1String("min")) ? n / 60.0
           : unit == QLatin1String("hour")       ? n
                                                 : n * 24.0;
}

// The locale writes day before month (so an undecided file is read that way).
bool LocaleDayFirst() {
    // Decided by the short date format: "dd/MM/yyyy" gives day first, "M/d/yy" month first, and a
    // format that lacks either letter counts as month first.
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    const qsizetype d = format.indexOf(u'd');
    const qsizetype m = format.indexOf(u'M');
    return d >= 0 && m >= 0 && d < m;
}

} // namespace

// The position of a title here is the column number the rest of the file uses: RowProblem names a
// column by its place in this list, and ProposeImportColumns writes one map entry per title in
// this order, followed by the user fields.
QStringList PeopleColumnTitles() {
    return {QStringLiteral("ID"),
            QStringLiteral("FamilyName"),
            QStringLiteral("PreferredName"),
            QStringLiteral("Initials"),
            QStringLiteral("Title"),
            QStringLiteral("HouseholdID"),
            QStringLiteral("HouseholdStatus"),
            QStringLiteral("PersonType"),
            QStringLiteral("DateOfBirth"),
            QStringLiteral("AddressLine1"),
            QStringLiteral("AddressLine2"),
            QStringLiteral("Town"),
            QStringLiteral("State"),
            QStringLiteral("Postcode"),
            QStringLiteral("HomeEmail"),
            QStringLiteral("PersonalEmail"),
            QStringLiteral("HomePhone"),
            QStringLiteral("WorkPhone"),
            QStringLiteral("HomeFax"),
            QStringLiteral("WorkFax"),
            QStringLiteral("HomeMobile"),
            QStringLiteral("PersonalMobile"),
            QStringLiteral("Roles"),
            QStringLiteral("Events"),
            QStringLiteral("Absences"),
            QStringLiteral("UsageTarget"),
            QStringLiteral("EnforcedBreak"),
            QStringLiteral("Active"),
            QStringLiteral("NewID")};
}

QChar DetectDelimiter(const QString& text) {
    // Commas inside quoted cells (addresses, "1st, 3rd and Last Sun") separate nothing: a
    // tab-delimited export full of them is still tab-delimited.
    qsizetype tabs = 0;
    qsizetype commas = 0;
    bool quoted = false;
    // A quote switches quoting on and off, and a line break always switches it off, so one stray
    // quote cannot hide the delimiters of every later line.
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'\n')
            quoted = false;
        else if (!quoted && c == u'\t')
            ++tabs;
        else if (!quoted && c == u',')
            ++commas;
    }
    // When every delimiter stands inside quotes, or there are none, the raw counts decide.
    if (tabs == 0 && commas == 0) {
        tabs = text.count(u'\t');
        commas = text.count(u',');
    }
    // A tie, including a text with no tabs or commas at all, gives a comma.
    return tabs > commas ? QChar(u'\t') : QChar(u',');
}

// Splits one record into cells. Spaces before a cell are skipped, an unquoted cell runs to the
// next delimiter with any trailing spaces, and a quoted cell loses its quotes. Example: the line
// a, "b""c" x, gives three cells: a, b"c and an empty one; an empty line gives one empty cell.
QStringList SplitDelimitedLine(const QString& line, QChar delimiter) {
    QStringList cells;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        // Leading spaces are skipped only when the space is not itself the delimiter.
        while (i < n && line[i] == u' ' && delimiter != u' ')
            ++i;
        QString cell;
        if (i < n && line[i] == u'"') {
            // Two double quotes inside a quoted cell stand for one, as the export writes them.
            ++i;
            // A quoted cell that is never closed runs to the end of the line.
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        cell += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += line[i++];
            }
            // Text between the closing quote and the next delimiter (the " x" above) is dropped.
            const qsizetype next = line.indexOf(delimiter, i);
            i = next < 0 ? n : next;
        } else {
            const qsizetype next = line.indexOf(delimiter, i);
            cell = next < 0 ? line.mid(i) : line.mid(i, next - i);
            i = next < 0 ? n : next;
        }
        cells << cell;
        if (i >= n)
            break;
        ++i; // the delimiter; one after the last cell means a last empty cell
    }
    return cells;
}

std::vector<TDelimitedRecord> SplitDelimitedRecords(const QString& text, QChar delimiter) {
    std::vector<TDelimitedRecord> records;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        const qsizetype start = i;
        const int startLine = line;
        QString record;
        bool cellStart = true;
        bool quoted = false;
        bool ended = false;
        int inner = 0; // line breaks inside cells
        // Copying happens in slices at each inner break and at the end, rather than one character
        // at a time.
        qsizetype from = i; // the part not yet copied into record
        while (i < n) {
            const QChar c = text[i];
            if (quoted) {
                if (c == u'"') {
                    // A doubled quote keeps the cell open and both characters are skipped; a
                    // single quote closes it.
                    quoted = i + 1 < n && text[i + 1] == u'"';
                    i += quoted ? 2 : 1;
                } else if (c == u'\r' || c == u'\n') {
                    record += QStringView(text).mid(from, i - from);
                    record += u' ';
                    // CRLF counts as one break and one line.
                    i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
                    ++line;
                    ++inner;
                    from = i;
                } else {
                    ++i;
                }
            } else if (c == u'\r' || c == u'\n') {
                record += QStringView(text).mid(from, i - from);
                i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
                ++line;
                ended = true;
                break;
            } else {
                // A quote opens a quoted cell only at the start of a cell, after a delimiter or
                // leading spaces; a quote in the middle of an unquoted cell, as in O"Brien, is
                // plain text.
                if (c == u'"' && cellStart) {
                    quoted = true;
                    cellStart = false;
                } else if (c == delimiter)
                    cellStart = true;
                else if (c != u' ')
                    cellStart = false;
                ++i;
            }
        }
        if (!ended && quoted) {
            // A stray quote would swallow every later row: this record ends at its own line.
            i = start;
            line = startLine;
            inner = 0;
            while (i < n && text[i] != u'\r' && text[i] != u'\n')
                ++i;
            record = text.mid(start, i - start);
            if (i < n)
                i += (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            ++line;
        } else if (!ended) {
            record += QStringView(text).mid(from, i - from);
        }
        // A text that ends in a line break gives no empty record after it.
        records.push_back({startLine, inner + 1, record});
    }
    return records;
}

// For each title in turn, the number of the first file column whose trimmed name equals it,
// ignoring case, or -1; every entry ends in ";". Example: file columns "familyname " and "ID" give
// "1;0;-1;...", because ID is the first title.
QString ProposeImportColumns(const QStringList& fileColumns, const QStringList& userFields) {
    QString map;
    const QStringList titles = PeopleColumnTitles() + userFields;
    for (const QString& title : titles) {
        int index = -1;
        for (int i = 0; i < fileColumns.size(); ++i) {
            if (fileColumns[i].trimmed().compare(title, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        map += QString::number(index) + u';';
    }
    return map;
}

// The reverse of ProposeImportColumns: the trailing empty part is dropped and any part that is not
// a number becomes -1, so "1;0;x;" gives 1, 0, -1 and an empty map gives no columns.
std::vector<int> ParseImportColumns(const QString& importColumns) {
    std::vector<int> columns;
    QStringList parts = importColumns.split(u';');
    if (!parts.isEmpty() && parts.last().trimmed().isEmpty())
        parts.removeLast();
    for (const QString& part : parts)
        columns.push_back(StrictInt(part).value_or(-1));
    return columns;
}

void TImportFile::SetName(const QString& value) {
    // Every field is reset first, so a missing or unreadable file leaves no content, no columns
    // and a comma delimiter.
    fName = value;
    Content.clear();
    Columns.clear();
    ImportColumns.clear();
    FirstLineLabels = true;
    fDelimiter = u',';
    const QFileInfo info(value);
    // A directory or an empty name counts as missing.
    fExists = !value.isEmpty() && info.isFile();
    if (!fExists)
        return;
    const auto read = ReadImportText(value);
    if (!read)
        return;
    const QString& text = *read;
    fDelimiter = DetectDelimiter(text);
    for (const TDelimitedRecord& record : SplitDelimitedRecords(text, fDelimiter))
        Content << record.Text;
    if (Content.isEmpty())
        return;
    // The first record names the columns unless its first cell matches the pattern "#", in which
    // case it is data and the columns are named Column1 to ColumnN.
    const QStringList first = SplitDelimitedLine(Content.first(), fDelimiter);
    if (!first.isEmpty() && MatchPattern(first.first().trimmed(), QStringLiteral("#"))) {
        FirstLineLabels = false;
        for (int i = 0; i < first.size(); ++i)
            Columns << QStringLiteral("Column") + QString::number(i + 1);
    } else {
        for (const QString& title : first)
            Columns << title.trimmed();
    }
    // The proposal is always made, even from the generic names, so the map has one entry per title
    // and user field.
    ImportColumns = ProposeImportColumns(Columns, UserDefinedFieldNames());
}

QString TImportFile::Basename() const {
    // Drops only the last extension: "people.old.csv" gives "people.old".
    return QFileInfo(fName).completeBaseName();
}

namespace {

// The text cut at each separator that stands outside brackets, so that a comment in brackets
// may hold one.
QStringList SplitOutsideBrackets(const QString& text, const QString& separator) {
    // Depth counts open brackets, and a stray ")" never takes it below 0; an unclosed "(" hides
    // every later separator. Example: "X (a;b); Y" with ";" gives "X (a;b)" and " Y". An empty
    // text gives one empty part.
    QStringList parts;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            depth = std::max(0, depth - 1);
        } else if (depth == 0 && QStringView(text).mid(i).startsWith(separator)) {
            parts << text.mid(from, i - from);
            from = i + separator.size();
            // Jumps past the whole separator, which may be longer than one character (" and NOT
            // "); the loop's ++i lands just after it.
            i = from - 1;
        }
    }
    parts << text.mid(from);
    return parts;
}

} // namespace

// Counts, across calls for the whole file, dates that can only be read one way. Each entry is
// tried whole, without "NOT ", and again from after every " to ", " from " and "starting ", so the
// end of a range and the start of a cycle vote too. Only numeric dates vote, and only when one
// part is above 12 and the other is not: first part 25 and second 3 votes day first, 3 and 25
// votes month first, while 5 and 6 does not vote.
void TAbsenceDateReader::Vote(const QString& absencesText) {
    static const QLatin1String kDateAfter[] = {QLatin1String(" to "), QLatin1String(" from "),
                                               QLatin1String("starting ")};
    for (const QString& raw : SplitOutsideBrackets(absencesText, QStringLiteral(";"))) {
        const QString entry = raw.trimmed();
        QStringList candidates{entry.startsWith(QLatin1String("NOT ")) ? entry.mid(4) : entry};
        for (const QLatin1String& word : kDateAfter)
            for (qsizetype at = entry.indexOf(word); at >= 0; at = entry.indexOf(word, at + 1))
                candidates << entry.mid(at + word.size());
        for (const QString& date : candidates) {
            const auto parts = SplitDate(date);
            if (!parts || parts->Fixed)
                continue;
            if (parts->First > 12 && parts->Second <= 12)
                ++fDayFirstVotes;
            else if (parts->Second > 12 && parts->First <= 12)
                ++fMonthFirstVotes;
        }
    }
}

bool TAbsenceDateReader::DayFirst() const {
    // A reader made with a fixed order (fForced 1 for day first, any other value from 0 up for
    // month first) ignores the votes.
    if (fForced >= 0)
        return fForced == 1;
    if (fDayFirstVotes != fMonthFirstVotes)
        return fDayFirstVotes > fMonthFirstVotes;
    // A tie, including no votes at all, falls back to the locale.
    return LocaleDayFirst();
}

std::optional<TAbsenceDateParts> TAbsenceDateReader::ReadParts(const QString& text) const {
    auto parts = SplitDate(text);
    if (!parts)
        return std::nullopt;
    // After this First is always the month, whichever form the date came in.
    if (!parts->Fixed && DayFirst())
        std::swap(parts->First, parts->Second);
    // Impossible dates are rejected: a numeric date with first part 25 and second 3 read month
    // first has month 25, and a 31st of February fails in either order.
    if (!QDate::isValid(parts->Year, parts->First, parts->Second))
        return std::nullopt;
    return parts;
}

std::optional<double> TAbsenceDateReader::ReadDate(const QString& text) const {
    const auto parts = ReadParts(text);
    if (!parts || !parts->Rest.isEmpty())
        return std::nullopt;
    // The day's serial from EncodeSerial plus the time of day; text after the date and time makes
    // the whole cell no date.
    return EncodeSerial(QDate(parts->Year, parts->First, parts->Second)) + parts->TimeOfDay;
}

namespace {

// "Mon".."Sun" for a three-letter day name in any case; empty for anything else.
QString DayName(const QString& text) {
    // Returns the list's spelling, so "SUN" and "sun" both give "Sun".
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (const char* day : kDays)
        if (text.compare(QLatin1String(day), Qt::CaseInsensitive) == 0)
            return QLatin1String(day);
    return QString();
}

// "MonThu" from "monthu"; empty unless the text is whole day names.
QString DayMask(const QString& text) {
    // Reads three letters at a time: "monthu" gives "MonThu", while "mo" and "monxyz" give
    // nothing.
    if (text.isEmpty() || text.size() % 3 != 0)
        return QString();
    QString mask;
    for (qsizetype i = 0; i < text.size(); i += 3) {
        const QString day = DayName(text.mid(i, 3));
        if (day.isEmpty())
            return QString();
        mask += day;
    }
    return mask;
}

// A whole number of 1 or more from a captured text; an empty capture gives fallback.
std::optional<int> Count(const QString& captured, int fallback) {
    // "0", negative numbers and non-numbers give nothing, and the rule is then rejected; an empty
    // capture means the singular form, such as "Every day".
    if (captured.isEmpty())
        return fallback;
    bool ok = false;
    const int n = captured.toInt(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return n;
}

// A comment after a rule: written in brackets, or, from other programs, as plain text.
QString CommentText(const QString& rest) {
    const QString t = rest.trimmed();
    // Strips one outer pair of brackets only when the text both starts and ends with one: "(note)"
    // gives "note", and plain "note" is kept as it is.
    if (t.size() >= 2 && t.startsWith(u'(') && t.endsWith(u')'))
        return t.mid(1, t.size() - 2);
    return t;
}

// The cycle of a rule other than a date or range, at the start of the text, as the rule lists
// describe it; rest is what follows. False when the text starts with none.
bool ReadCycle(const QString& text, TAbsenceEntry& read, QString& rest) {
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    // "Every day" or "Every 3 days"; a comma may follow, as in ", from" before a start date.
    static const QRegularExpression daily(QStringLiteral("^Every (?:day|(\\d+) days)(?=[\\s,]|$)"),
                                          ci);
    static const QRegularExpression weekday(QStringLiteral("^Every weekday(?=\\s|$)"), ci);
    static const QRegularExpression weekly(
        QStringLiteral("^Every (?:week|(\\d+) weeks) on ([A-Za-z]+)(?=\\s|$)"), ci);
    static const QRegularExpression everyWeekOfMonths(
        QStringLiteral("^\\s*of every (\\d+)(?:st|nd|rd|th) month(?=\\s|$)"), ci);
    static const QRegularExpression dayOfMonth(
        QStringLiteral("^Day (\\d{1,2}) of every (?:month|(\\d+) months)(?=\\s|$)"), ci);
    static const QRegularExpression weekdayOfMonth(
        QStringLiteral("^((?:\\d(?:st|nd|rd|th)|Last)(?:(?:, | and )(?:\\d(?:st|nd|rd|th)|Last))*)"
                       " ([A-Za-z]{3}) of every (?:month|(\\d+) months)(?=\\s|$)"),
        ci);
    static const QRegularExpression yearly(
        QStringLiteral("^([A-Za-z]{3,9}) (\\d{1,2})(?:st|nd|rd|th)?(?=\\s|$)"), ci);
    static const QRegularExpression matchEvent(QStringLiteral("^all occurrences of Event:\\s*"),
                                               ci);
    static const QRegularExpression ordinal(QStringLiteral("\\d|Last"), ci);

    QRegularExpressionMatch m;
    std::optional<int> x;
    if (m = daily.match(text); m.hasMatch()) {
        read.Interval = riDaily;
        x = Count(m.captured(1), 1);
    } else if (m = weekday.match(text); m.hasMatch()) {
        read.Interval = riEveryWeekDay;
        x = 1;
    } else if (m = weekly.match(text); m.hasMatch()) {
        // "Every 2 weeks on MonThu": the days must be whole three-letter names run together.
        read.Interval = riWeekly;
        x = Count(m.captured(1), 1);
        read.DayOfWeekMask = DayMask(m.captured(2));
        if (read.DayOfWeekMask.isEmpty())
            return false;
        // "Every week on Sun of every 2nd month": every Sunday of every other month.
        const QString after = text.mid(m.capturedEnd());
        // Only the one-week form turns into a weekday-of-month rule; "Every 2 weeks on Sun of
        // every 2nd month" stays weekly and keeps its "of every" words in rest, where they end up
        // as the comment.
        if (const auto months = everyWeekOfMonths.match(after);
            months.hasMatch() && m.captured(1).isEmpty()) {
            // A weekday-of-month rule has a single day, so "MonThu" here rejects the rule.
            read.DayOfWeekMask = DayName(read.DayOfWeekMask);
            if (read.DayOfWeekMask.isEmpty())
                return false;
            read.Interval = riWeekdayOfMonth;
            // Every week of the month: weeks 1 to 5.
            read.WeekOfMonthMask = QStringLiteral("12345");
            x = Count(months.captured(1), 1);
            rest = after.mid(months.capturedEnd()).trimmed();
            if (!x)
                return false;
            read.EveryX = *x;
            return true;
        }
    } else if (m = dayOfMonth.match(text); m.hasMatch()) {
        read.Interval = riDayOfMonth;
        read.DayOfMonth = m.captured(1).toInt();
        // Days 1 to 31 are taken for every month; months without that day are left to the rule.
        if (read.DayOfMonth < 1 || read.DayOfMonth > 31)
            return false;
        x = Count(m.captured(2), 1);
    } else if (m = weekdayOfMonth.match(text); m.hasMatch()) {
        // "1st, 3rd and Last Sun of every month" gives the day "Sun" and the week mask "13L"; each
        // ordinal is one digit, and "Last" becomes "L".
        read.Interval = riWeekdayOfMonth;
        read.DayOfWeekMask = DayName(m.captured(2));
        if (read.DayOfWeekMask.isEmpty())
            return false;
        auto it = ordinal.globalMatch(m.captured(1));
        while (it.hasNext()) {
            const QString week = it.next().captured(0);
            read.WeekOfMonthMask += week.size() == 1 ? week : QStringLiteral("L");
        }
        x = Count(m.captured(3), 1);
    } else if (m = matchEvent.match(text); m.hasMatch()) {
        // The rest of the text is the event name, so nothing such as "from", "at" or "for" is read
        // after it, and a bracketed comment stays in the name; an empty name rejects the rule.
        read.Interval = riMatchEvent;
        read.MatchEvent = text.mid(m.capturedEnd()).trimmed();
        // The rule lists put the name in double quotes.
        if (read.MatchEvent.size() >= 2 && read.MatchEvent.startsWith(u'"') &&
            read.MatchEvent.endsWith(u'"'))
            read.MatchEvent = read.MatchEvent.mid(1, read.MatchEvent.size() - 2);
        rest.clear();
        return !read.MatchEvent.isEmpty();
    } else if (m = yearly.match(text); m.hasMatch()) {
        read.Interval = riYearly;
        // "Feb 27th" or "February 27": month 2, day 27, every year; an unknown month name or a day
        // outside 1 to 31 rejects it.
        read.Month = MonthFromName(m.captured(1));
        read.DayOfMonth = m.captured(2).toInt();
        if (read.Month == 0 || read.DayOfMonth < 1 || read.DayOfMonth > 31)
            return false;
        x = 1;
    } else {
        return false;
    }
    // A count that Count rejected (0 or not a number) rejects the whole rule.
    if (!x)
        return false;
    read.EveryX = *x;
    rest = text.mid(m.capturedEnd()).trimmed();
    return true;
}

} // namespace

// Reads one absence rule. A leading "NOT " marks an exclusion. A text that starts with a date is a
// single absence, possibly with "to" and an end date or "for" and a length; ReadCycle is then not
// tried and Interval keeps its default. Anything else must be a cycle, optionally followed by a
// start date, a start time and a length, in that order. Whatever is left becomes the comment, so
// unknown trailing words never reject a rule.
std::optional<TAbsenceEntry> TAbsenceDateReader::ReadEntry(QString text) const {
    TAbsenceEntry read;
    if (text.startsWith(QLatin1String("NOT "))) {
        read.Excluded = true;
        text = text.mid(4).trimmed();
    }
    QString rest;
    if (const auto start = ReadParts(text)) {
        read.Start =
            EncodeSerial(QDate(start->Year, start->First, start->Second)) + start->TimeOfDay;
        rest = start->Rest;
        // A date, then "to" and a second date: a range; a bad second date rejects the entry.
        if (rest.startsWith(QLatin1String("to "))) {
            const auto end = ReadParts(rest.mid(3));
            if (!end)
                return std::nullopt;
            read.End = EncodeSerial(QDate(end->Year, end->First, end->Second)) + end->TimeOfDay;
            rest = end->Rest;
        } else if (rest.startsWith(QLatin1String("for "))) {
            // "for 90 mins" sets the length; a bad length rejects the entry.
            read.Hours = DescribedHours(rest.mid(4), rest);
            if (!read.Hours)
                return std::nullopt;
        }
        read.Comment = CommentText(rest);
        return read;
    }

    if (!ReadCycle(text, read, rest))
        return std::nullopt;
    // ", from <date>" or "starting <date>", in any case, gives the first day of the cycle.
    static const QRegularExpression from(QStringLiteral("^(?:,\\s*)?(?:from|starting)\\s+"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = from.match(rest); m.hasMatch()) {
        const auto date = ReadParts(rest.mid(m.capturedEnd()));
        if (!date)
            return std::nullopt;
        read.Start = EncodeSerial(QDate(date->Year, date->First, date->Second)) + date->TimeOfDay;
        rest = date->Rest;
    }
    // "at 18:00" sets the start time of each occurrence; a time that cannot be read rejects the
    // entry.
    if (rest.startsWith(QLatin1String("at "))) {
        bool bad = false;
        const auto time = ReadClock(rest.mid(3), rest, bad);
        if (!time)
            return std::nullopt;
        read.StartTime = *time;
        rest = rest.trimmed();
    }
    if (rest.startsWith(QLatin1String("for "))) {
        read.Hours = DescribedHours(rest.mid(4), rest);
        if (!read.Hours)
            return std::nullopt;
    }
    read.Comment = CommentText(rest);
    return read;
}

// Splits a cell by ";" outside brackets, and each part again by " and NOT ". The exceptions flag
// is never cleared, so every text after the first " and NOT " in the cell, including later ";"
// entries, is read as an exclusion. Blank parts are skipped. A text that does not read is left out
// and the result becomes false, while the others are still appended.
bool TAbsenceDateReader::ReadEntries(const QString& absencesText,
                                     std::vector<TAbsenceEntry>& entries) const {
    bool allRead = true;
    // A rule list's description names its exceptions after " and NOT ".
    bool exceptions = false;
    for (const QString& entry : SplitOutsideBrackets(absencesText, QStringLiteral(";"))) {
        const QStringList texts = SplitOutsideBrackets(entry, QStringLiteral(" and NOT "));
        for (int i = 0; i < texts.size(); ++i) {
            if (i > 0)
                exceptions = true;
            if (texts[i].trimmed().isEmpty())
                continue;
            auto read = ReadEntry(texts[i].trimmed());
            if (!read) {
                allRead = false;
                continue;
            }
            read->Excluded = read->Excluded || exceptions;
            entries.push_back(*read);
        }
    }
    return allRead;
}

namespace {

// One line of an import file, split, with its place in the file.
struct TImportRow {
    // The line the record starts on, for the problem messages.
    int Line = 0;
    // The whole record as read, the last part of the sort key.
    QString Text;
    QStringList Cells;
    // Filled only for rows that pass RowProblem.
    QString SortKey;
};

// The cells of a row by the column map.
class TRowReader {
public:
    // Keeps references only: the map and cells must outlive the reader. The map is indexed by
    // program column (the title's position) and holds the file column, or -1.
    TRowReader(const std::vector<int>& map, const QStringList& cells) : fMap(map), fCells(cells) {}

    // The file has the column (whatever the cell holds).
    bool Has(int column) const {
        // A column is there when the map names a file column and this row is long enough to have
        // it.
        return column < static_cast<int>(fMap.size()) && fMap[column] >= 0 &&
               fMap[column] < fCells.size();
    }
    QString Cell(int column) const {
        return Has(column) ? fCells[fMap[column]].trimmed() : QString();
    }
    // A number cell that holds something.
    bool Given(int column) const { return Has(column) && !Cell(column).isEmpty(); }
    // A cell that is empty, absent or not a number gives fallback.
    int Number(int column, int fallback) const {
        return Given(column) ? StrictInt(Cell(column)).value_or(fallback) : fallback;
    }

private:
    const std::vector<int>& fMap;
    const QStringList& fCells;
};

// Cells that must be whole numbers when they hold anything; RowProblem rejects the row otherwise.
const int kNumberColumns[] = {icID, icHouseholdID, icHouseholdStatus, icPersonType, icNewID};

// The first names of a row: " AND " or "&" between two names makes two people of one line.
QStringList PreferredNames(const TRowReader& row) {
    // " AND " needs the spaces and ignores case; "&" needs none.
    static const QRegularExpression andWord(QStringLiteral(" AND "),
                                            QRegularExpression::CaseInsensitiveOption);
    QString names = row.Cell(icPreferredName);
    names.replace(andWord, QStringLiteral("&"));
    // An empty preferred-name cell gives one empty name, so every row makes at least one person.
    QStringList preferredNames = names.split(u'&');
    for (QString& n : preferredNames)
        n = n.trimmed();
    return preferredNames;
}

// Why a row cannot be imported; empty when it can. An ID above idLimit that the roster does not
// hold yet would leave no room for the identifiers the import hands out.
QString RowProblem(const TRowReader& row, int cellCount, int expectedCells,
                   const TAbsenceDateReader& dates, int idLimit, const TPersonList& people) {
    // The expected count is the number of cells in the first non-blank record, whether or not it
    // holds labels.
    if (cellCount != expectedCells)
        return QStringLiteral("it has %1 columns instead of %2").arg(cellCount).arg(expectedCells);
    const QStringList titles = PeopleColumnTitles();
    for (int column : kNumberColumns)
        if (row.Given(column) && !StrictInt(row.Cell(column)))
            return QStringLiteral("%1 \"%2\" is not a number")
                .arg(titles[column], row.Cell(column));
    for (int column : {icID, icNewID}) {
        const int id = row.Number(column, 0);
        // A row that names an existing person keeps that ID however large it is; only new IDs
        // above the limit are refused.
        if (id > idLimit && people.FindIndex(id) == nullptr)
            return QStringLiteral("%1 %2 is too large: it leaves no room for the IDs of new "
                                  "people (the largest this file may use is %3)")
                .arg(titles[column])
                .arg(id)
                .arg(idLimit);
    }
    if (row.Cell(icFamilyName).isEmpty())
        return QStringLiteral("it has no family name");
    if (row.Given(icEnforcedBreak) && !StrictDuration(row.Cell(icEnforcedBreak)))
        return QStringLiteral("EnforcedBreak \"%1\" is not a duration")
            .arg(row.Cell(icEnforcedBreak));
    // Read with the votes of the whole file, so this check and the later conversion read a date
    // the same way.
    if (row.Given(icAbsences)) {
        std::vector<TAbsenceEntry> entries;
        if (!dates.ReadEntries(row.Cell(icAbsences), entries))
            return QStringLiteral("Absences \"%1\" holds a date that does not convert")
                .arg(row.Cell(icAbsences));
    }
    return {};
}

TPersonType ImportedType(const TRowReader& row) {
    const int type = row.Number(icPersonType, ptPerson);
    // A type number outside ptPerson to ptGroup, or a bad or empty cell, gives an individual.
    return type >= ptPerson && type <= ptGroup ? TPersonType(type) : ptPerson;
}

TDatePattern* FindOrCreateEvent(const QString& name) {
    // Names are looked up through FindName; a name not found makes a new event and logs it.
    if (TDatePattern* event = CurrentRoster->Patterns->FindName(name))
        return event;
    TDatePattern* event = CurrentRoster->Patterns->AddItem(0);
    event->SetName(name);
    DebugLog(QStringLiteral("Import created event ") + name);
    return event;
}

TRole* FindOrCreateRole(const QString& name) {
    if (TRole* role = CurrentRoster->Roles->FindName(name))
        return role;
    TRole* role = CurrentRoster->Roles->AddItem(0);
    role->SetName(name);
    DebugLog(QStringLiteral("Import created role ") + name);
    return role;
}

// "Reader|-Usher[Evening Service]": memberships, disabled with "-", for one event with "[...]".
void ApplyRoles(TPerson* person, const QString& cell) {
    // The start date of memberships this cell makes: today's date with no time.
    const double today = std::floor(NowSerial());
    for (const QString& raw : cell.split(u'|')) {
        QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        // A leading "-" keeps or makes the membership, but disabled.
        const bool disabled = entry.startsWith(u'-');
        if (disabled)
            entry = entry.mid(1).trimmed();
        TDatePattern* event = nullptr;
        // The event name runs to "]", or to the end when there is no "]"; "[]" means all events.
        if (const qsizetype open = entry.indexOf(u'['); open >= 0) {
            const qsizetype close = entry.indexOf(u']', open);
            const QString eventName =
                entry.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
            entry = entry.left(open).trimmed();
            if (!eventName.isEmpty())
                event = FindOrCreateEvent(eventName);
        }
        // An entry with only an event, "[Vigil]", makes no membership, though the event is still
        // found or made.
        if (entry.isEmpty())
            continue;
        TRole* role = FindOrCreateRole(entry);
        TRoleMember* member = nullptr;
        // A membership for the same person and event is reused: only Enabled changes and its start
        // date is kept; roles the cell does not name are left as they are.
        for (TRoleMember* rm : role->RoleMembers->Items())
            if (rm->Person() == person && rm->Event() == event) {
                member = rm;
                break;
            }
        if (member == nullptr) {
            member = role->AddMember(person, event);
            // AddMember hands back a membership for all events when the person has one; an
            // event of its own needs a membership of its own.
            if (member != nullptr && member->Event() != event) {
                member = role->RoleMembers->AddItem(0);
                member->SetPerson(person);
                member->SetEvent(event);
                person->RoleMembership.push_back(member);
            }
            // Only new memberships get today's start date.
            if (member != nullptr)
                member->StartDate = today;
        }
        if (member != nullptr)
            member->Enabled = !disabled;
    }
}

// "Sunday Mass|4|Vigil|2": events with their priorities; a missing priority is medium.
void ApplyEvents(TPerson* person, const QString& cell) {
    QStringList items;
    for (const QString& item : cell.split(u'|'))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    // An empty cell keeps the person's events; any event named replaces them all.
    if (items.isEmpty())
        return;
    person->Events.clear();
    for (int i = 0; i < items.size(); ++i) {
        TDatePattern* event = FindOrCreateEvent(items[i]);
        // A single digit 0 to 5 after a name is that event's priority and is consumed with ++i:
        // "Sunday Mass|4|Vigil" gives priority 4 and medium.
        const bool priorityFollows = i + 1 < items.size() && items[i + 1].size() == 1 &&
                                     items[i + 1][0] >= u'0' && items[i + 1][0] <= u'5';
        person->AddEvent(event, priorityFollows ? TEventPriority(items[++i][0].unicode() - u'0')
                                                : epMedium);
    }
}

QStringList AddressFrom(const TRowReader& row, const QStringList& current) {
    QStringList address = current;
    if (row.Has(icAddressLine1)) {
        address.clear();
        if (!row.Cell(icAddressLine1).isEmpty())
            address << row.Cell(icAddressLine1);
    }
    if (row.Has(icAddressLine2) && !row.Cell(icAddressLine2).isEmpty())
        address << row.Cell(icAddressLine2);
    return address;
}

// What the import will do to the people list, worked out before anything changes: the entry
// each name of each row lands on, the household it joins, and so who is left over. The
// deletion question counts from it and the import then follows it step by step, so the
// question names exactly what happens.
class TImportPlan {
public:
    struct TEntry {
        // Null for an entry the import makes.
        TPerson* Existing = nullptr;
        // The identifier the import gives a new entry when it makes it.
        int MadeIDX = 0;
        // The entry's identifier as the plan stands; NewID changes it.
        int IDX = 0;
        QString Family;
        QString Preferred;
        QString Initials;
        TPersonType Type = ptPerson;
        QStringList Address;
        QString PhoneFixed;
        QString Postcode;
        // Named by a row, or a household that a named individual joins; such entries are not
        // deleted.
        bool Imported = false;
    };
    // One name of one row, in import order.
    struct TStep {
        // Index into Entries; ImportDelimited turns it into a person through entryPerson.
        int Person = -1;
        // With automatic households: the household the individual joins, made here or found.
        int Household = -1;
        bool NewHousehold = false;
        // The row's NewID is free, or already this entry's, and is applied after the other fields.
        bool TakeNewID = false;
    };

    // fileIDs: every identifier the rows name (ID, NewID, HouseholdID); new identifiers avoid
    // them as well as the roster's.
    TImportPlan(const TPersonList& people, const QSet<int>& fileIDs) : fUsed(fileIDs) {
        // Every roster and file identifier goes into fUsed, so FreeID never hands out one that a
        // row names later.
        int highest = 0;
        for (TPerson* p : people.Items()) {
            TEntry e;
            e.Existing = p;
            e.IDX = p->IDX;
            e.Family = p->FamilyName();
            e.Preferred = p->PreferredName();
            e.Initials = p->Initials();
            e.Type = p->PersonType;
            e.Address = p->Address;
            e.PhoneFixed = p->Phone.Fixed;
            e.Postcode = p->Postcode;
            Entries.push_back(e);
            Index(static_cast<int>(Entries.size()) - 1);
            fUsed.insert(p->IDX);
            highest = std::max(highest, p->IDX);
        }
        for (int id : fileIDs)
            highest = std::max(highest, id);
        // New identifiers start just above the highest; when the highest is INT_MAX, 0 makes
        // FreeID search from 1 for gaps.
        fNext = highest == std::numeric_limits<int>::max() ? 0 : highest + 1;
    }

    // Plans one row the way ImportDelimited applies it, one step per name, and updates the indexes
    // as it goes so later rows find the entries earlier rows made or renamed. ImportDelimited
    // reads Steps back one by one in the same row order, so this must make exactly one step per
    // name and in the same sequence.
    void AddRow(const TRowReader& row, bool autoCreateHousehold) {
        const QStringList preferredNames = PreferredNames(row);
        for (int nameIndex = 0; nameIndex < preferredNames.size(); ++nameIndex) {
            const QString& preferred = preferredNames[nameIndex];
            TStep step;
            // The ID names the first person of the line; the others are found by name, so
            // that "John AND Mary" with an ID does not give Mary's name to John.
            const int id = nameIndex == 0 ? row.Number(icID, 0) : 0;
            // A row ID is looked up by ID only and never by name; an ID that is not found makes a
            // new entry with that ID.
            step.Person = id >= 1
                              ? FindByID(id)
                              : FindByName(row.Cell(icFamilyName), preferred, row.Cell(icInitials));
            if (step.Person < 0)
                step.Person = Make(id >= 1 ? id : FreeID());
            const int e = step.Person;
            Entries[e].Imported = true;
            // Names change only when the row gives one of them; the entry is taken out of the
            // indexes and put back so the name key stays right.
            if (!row.Cell(icFamilyName).isEmpty() || !preferred.isEmpty() ||
                !row.Cell(icInitials).isEmpty()) {
                Unindex(e);
                Entries[e].Family = row.Cell(icFamilyName);
                Entries[e].Preferred = CapitaliseName(preferred);
                Entries[e].Initials = row.Cell(icInitials).toUpper();
                Index(e);
            }
            if (row.Given(icPersonType)) {
                Unindex(e);
                Entries[e].Type = ImportedType(row);
                Index(e);
            }
            Entries[e].Address = AddressFrom(row, Entries[e].Address);
            if (row.Has(icPostcode))
                Entries[e].Postcode = row.Cell(icPostcode);
            // Decided after the type cell, as ImportDelimited does with the person.
            const bool individual = Entries[e].Type == ptPerson;
            // Households and groups keep their own home phone, which FindHousehold compares
            // against.
            if (!individual && row.Has(icHomePhone))
                Entries[e].PhoneFixed = row.Cell(icHomePhone);
            if (nameIndex == 0 && row.Given(icNewID)) {
                const int newID = row.Number(icNewID, Entries[e].IDX);
                const int holder = FindByID(newID);
                // A NewID held by another entry is not taken; ImportDelimited then only logs it.
                step.TakeNewID = newID >= 1 && (holder < 0 || holder == e);
                if (step.TakeNewID) {
                    Unindex(e);
                    Entries[e].IDX = newID;
                    Index(e);
                    // Reserves the NewID so FreeID never gives it out.
                    fUsed.insert(newID);
                }
            }
            // Households match on family name (case folded), the exact address lines, the home
            // phone and the postcode; an empty home phone matches only a household with no phone.
            if (individual && autoCreateHousehold) {
                const QString homePhone = row.Cell(icHomePhone);
                step.Household = FindHousehold(Entries[e].Family, Entries[e].Address, homePhone,
                                               Entries[e].Postcode);
                if (step.Household >= 0) {
                    // Updated in the plan so later rows compare against the phone the import gives
                    // the household.
                    if (!homePhone.isEmpty())
                        Entries[step.Household].PhoneFixed = homePhone;
                } else {
                    step.NewHousehold = true;
                    step.Household = Make(FreeID());
                    TEntry& h = Entries[step.Household];
                    // Taken out under its old key before its type and family change, then indexed
                    // as a household so later rows of the family find it.
                    Unindex(step.Household);
                    h.Type = ptHousehold;
                    h.Family = Entries[e].Family;
                    h.Address = Entries[e].Address;
                    h.Postcode = Entries[e].Postcode;
                    h.PhoneFixed = homePhone;
                    Index(step.Household);
                }
                Entries[step.Household].Imported = true;
                // As in the real import, the address moves to the household and the individual
                // keeps none, and a postcode equal to the household's is cleared.
                Entries[e].Address.clear();
                if (Entries[e].Postcode == Entries[step.Household].Postcode)
                    Entries[e].Postcode.clear();
            }
            Steps.push_back(step);
        }
    }

    // The people and households the import does not name, individuals first.
    std::vector<TPerson*> Unnamed() const {
        std::vector<TPerson*> unnamed;
        // Groups, and any type other than person and household, are never listed, so the import
        // never deletes them.
        for (TPersonType kind : {ptPerson, ptHousehold})
            for (const TEntry& e : Entries)
                if (e.Existing != nullptr && !e.Imported && e.Type == kind)
                    unnamed.push_back(e.Existing);
        return unnamed;
    }

    std::vector<TEntry> Entries;
    std::vector<TStep> Steps;

private:
    // Entries by identifier and by name, as plain lists of entry numbers in list order, so that
    // a long import into a long list does not compare every row with every entry.
    static QString NameKey(const TEntry& e) {
        // The unit separator keeps the parts apart, so "Ann"+"e" and "An"+"ne" give different
        // keys; case folding makes lookups ignore case.
        return (e.Family + u'\x1F' + e.Preferred + u'\x1F' + e.Initials).toCaseFolded();
    }
    static void Insert(std::vector<int>& list, int e) {
        // Keeps each list sorted, so front() is the earliest entry in list order.
        list.insert(std::lower_bound(list.begin(), list.end(), e), e);
    }
    static void Erase(std::vector<int>& list, int e) {
        // Removes every copy of the entry.
        list.erase(std::remove(list.begin(), list.end(), e), list.end());
    }
    // Index and Unindex read the entry's current fields, so an entry must be unindexed before its
    // IDX, names, type or family change and indexed again after; otherwise it stays under its old
    // keys.
    void Index(int e) {
        const TEntry& entry = Entries[e];
        Insert(fByID[entry.IDX], e);
        Insert(fByName[NameKey(entry)], e);
        if (entry.Type == ptHousehold)
            Insert(fHouseholds[entry.Family.toCaseFolded()], e);
    }
    void Unindex(int e) {
        const TEntry& entry = Entries[e];
        Erase(fByID[entry.IDX], e);
        Erase(fByName[NameKey(entry)], e);
        if (entry.Type == ptHousehold)
            Erase(fHouseholds[entry.Family.toCaseFolded()], e);
    }

    int FindByID(int id) const {
        const auto found = fByID.constFind(id);
        // The earliest entry holding the identifier, or -1; an emptied list counts as none.
        return found == fByID.cend() || found->empty() ? -1 : found->front();
    }
    int FindByName(const QString& family, const QString& preferred, const QString& initials) const {
        TEntry key;
        key.Family = family;
        key.Preferred = preferred;
        key.Initials = initials;
        const auto found = fByName.constFind(NameKey(key));
        return found == fByName.cend() || found->empty() ? -1 : found->front();
    }
    // The first household of the family, in list order, whose address lines, phone and postcode
    // all equal the given ones exactly.
    int FindHousehold(const QString& family, const QStringList& address, const QString& homePhone,
                      const QString& postcode) const {
        const auto found = fHouseholds.constFind(family.toCaseFolded());
        if (found == fHouseholds.cend())
            return -1;
        for (int i : *found) {
            const TEntry& e = Entries[i];
            if (e.Address == address && e.PhoneFixed == homePhone && e.Postcode == postcode)
                return i;
        }
        return -1;
    }
    // A new entry with no names and type ptPerson, so it is indexed under the empty name key until
    // AddRow renames it.
    int Make(int id) {
        TEntry e;
        e.MadeIDX = id;
        e.IDX = id;
        Entries.push_back(e);
        Index(static_cast<int>(Entries.size()) - 1);
        fUsed.insert(id);
        return static_cast<int>(Entries.size()) - 1;
    }
    // Above every identifier of the roster and of the file while there is room there, else the
    // lowest free one: an identifier never wraps into a negative one held by another entry.
    int FreeID() {
        // Example: with 1, 2, 5 and 6 used and fNext 5, the loop skips to 7, which is returned,
        // and fNext becomes 8.
        while (fNext != 0 && fUsed.contains(fNext))
            fNext = fNext == std::numeric_limits<int>::max() ? 0 : fNext + 1;
        int id = fNext;
        // After a wrap to 0 every call scans from 1 for the lowest free identifier: with 1 and 2
        // used it returns 3.
        if (id == 0) {
            id = 1;
            while (fUsed.contains(id))
                ++id;
        } else {
            fNext = id == std::numeric_limits<int>::max() ? 0 : id + 1;
        }
        fUsed.insert(id);
        return id;
    }

    QHash<int, std::vector<int>> fByID;
    QHash<QString, std::vector<int>> fByName;
    QHash<QString, std::vector<int>> fHouseholds;
    QSet<int> fUsed;
    int fNext = 1;
};

} // namespace

// The column titles, quoted, in the order the import and export use: fixed columns first, then
// user fields.
QString TPersonList::DelimitedFieldNames(const QString& delimiter) const {
    QStringList titles;
    for (const QString& title : PeopleColumnTitles() + UserDefinedFieldNames())
        titles << Quoted(title);
    return titles.join(delimiter);
}

bool TPersonList::Import(const QString& importFile, bool autoCreateHousehold,
                         bool importDeleteOldRecords, bool firstLineLabels) {
    // A roster file is loaded instead of imported, and none of the options apply.
    if (UpperExt(importFile) == QLatin1String("ROS"))
        return CurrentRoster->Load(importFile, true);
    // The roster's saved column map is used; without one, the map is proposed from the file's own
    // header.
    QString columns = CurrentRoster->ImportColumns;
    if (columns.trimmed().isEmpty())
        columns = TImportFile(importFile).ImportColumns;
    return ImportDelimited(importFile, autoCreateHousehold, importDeleteOldRecords, firstLineLabels,
                           columns);
}

namespace {

// "1 person", "3 households".
QString Counted(qsizetype n, const char* one, const char* many) {
    // Singular only for exactly 1: 0 gives "0 people".
    return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

} // namespace

// Changes nothing before every check and the deletion question have passed. With
// importDeleteOldRecords, a bad row or a file that names nobody stops the whole import.
// deletionConfirmed skips the question, for a caller that has already asked, and reports the
// deletions after the import instead. Returns false when nothing was imported.
bool TPersonList::ImportDelimited(const QString& importFile, bool autoCreateHousehold,
                                  bool importDeleteOldRecords, bool firstLineLabels,
                                  const QString& aImportCols, bool deletionConfirmed) {
    DebugLog(QStringLiteral("ImportDelimited file=") + importFile);
    const auto read = ReadImportText(importFile);
    if (!read) {
        ShowMessageBox(QStringLiteral("Unable to open import file ") + Quoted(importFile), mtError);
        return false;
    }
    const QString& text = *read;
    // The delimiter comes from the text itself, whatever the file's extension.
    const QChar delimiter = DetectDelimiter(text);
    const std::vector<TDelimitedRecord> records = SplitDelimitedRecords(text, delimiter);
    const std::vector<int> map = ParseImportColumns(aImportCols);
    const QStringList userFields = UserDefinedFieldNames();

    std::vector<TImportRow> rows;
    // The first non-blank record sets the cell count every row must have; with firstLineLabels it
    // is then skipped as labels.
    int expectedCells = -1;
    QStringList lines; // only for a record over several lines that does not fit
    for (const TDelimitedRecord& record : records) {
        if (record.Text.trimmed().isEmpty())
            continue;
        const QStringList cells = SplitDelimitedLine(record.Text, delimiter);
        if (expectedCells < 0) {
            expectedCells = static_cast<int>(cells.size());
            if (firstLineLabels)
                continue;
        }
        if (record.Lines > 1 && cells.size() != expectedCells) {
            // A stray quote, not a multi-line cell: each line is a row of its own, so the
            // problems name every line instead of hiding the ones it swallowed.
            if (lines.isEmpty())
                lines = SplitLines(text);
            for (int l = record.Line; l < record.Line + record.Lines && l <= lines.size(); ++l)
                if (!lines[l - 1].trimmed().isEmpty())
                    rows.push_back(
                        {l, lines[l - 1], SplitDelimitedLine(lines[l - 1], delimiter), QString()});
            continue;
        }
        rows.push_back({record.Line, record.Text, cells, QString()});
    }

    // Unambiguous dates anywhere in the file decide how the others read. Every name of a row
    // may need a new identifier, and one more for its household: the file's IDs must leave
    // room for those above them.
    TAbsenceDateReader dates;
    // Each name may need a new identifier, and one more for its household when households are
    // made. Example: 10 rows of one name with households give room 20 and a limit of INT_MAX - 20.
    qint64 room = 0;
    for (const TImportRow& r : rows) {
        const TRowReader row(map, r.Cells);
        if (row.Given(icAbsences))
            dates.Vote(row.Cell(icAbsences));
        room += PreferredNames(row).size() * (autoCreateHousehold ? 2 : 1);
    }
    // Cannot go below 0 however many names the file holds.
    const int idLimit =
        static_cast<int>(std::max<qint64>(0, std::numeric_limits<int>::max() - room));

    std::vector<TImportProblem> problems;
    std::vector<TImportRow> good;
    QSet<int> fileIDs;
    // Checks every row against the votes of all rows, including rows rejected here.
    for (TImportRow& r : rows) {
        const TRowReader row(map, r.Cells);
        const QString problem =
            RowProblem(row, static_cast<int>(r.Cells.size()), expectedCells, dates, idLimit, *this);
        if (!problem.isEmpty()) {
            problems.push_back({r.Line, problem});
            continue;
        }
        // Only rows that pass add their identifiers, so FreeID may use those named by rejected
        // rows.
        for (int column : {icID, icNewID, icHouseholdID})
            if (const int id = row.Number(column, 0); id >= 1)
                fileIDs.insert(id);
        // The leading digit is 2 minus the type number, so rows of a higher type number sort
        // first; then the uppercased names, then ":=" and the raw text, so rows with equal names
        // are ordered by their text.
        r.SortKey =
            QString::number(2 - ImportedType(row)) +
            (row.Cell(icFamilyName) + row.Cell(icPreferredName) + row.Cell(icInitials)).toUpper() +
            QStringLiteral(":=") + r.Text;
        good.push_back(r);
    }

    if (!problems.empty()) {
        QString message = QStringLiteral("Some rows of the import file ") + Quoted(importFile) +
                          QStringLiteral(" cannot be read:");
        for (const TImportProblem& p : problems)
            message += QStringLiteral("\nLine %1: %2").arg(p.Line).arg(p.Reason);
        // Without deletion the bad rows are only skipped, and the import goes on with the good
        // ones.
        message += importDeleteOldRecords
                       ? QStringLiteral("\n\nNothing was imported: with \"delete old records\" "
                                        "a partial file would delete the people of the bad rows.")
                       : QStringLiteral("\n\nThese rows were skipped; the others were imported.");
        for (const TImportProblem& p : problems)
            DebugLog(QStringLiteral("ImportDelimited bad line %1: %2").arg(p.Line).arg(p.Reason));
        ShowMessageBox(message, mtWarning);
        if (importDeleteOldRecords)
            return false;
    }

    // A file that names nobody (an export cut short, a header and nothing else) would delete
    // everyone: that is never what an import means, whoever confirms it.
    if (importDeleteOldRecords && good.empty()) {
        ShowMessageBox(QStringLiteral("The import file ") + Quoted(importFile) +
                           QStringLiteral(" names nobody. Nothing was imported and nobody was "
                                          "deleted: with \"delete old records\" it would delete "
                                          "everyone."),
                       mtWarning);
        return false;
    }

    // The plan and the apply loop both walk good in this order, which is what lines plan.Steps up
    // with the rows.
    std::stable_sort(good.begin(), good.end(), [](const TImportRow& a, const TImportRow& b) {
        return a.SortKey < b.SortKey;
    });

    TImportPlan plan(*this, fileIDs);
    for (const TImportRow& r : good)
        plan.AddRow(TRowReader(map, r.Cells), autoCreateHousehold);

    // Nothing changes before the user has agreed to the deletions.
    std::vector<TPerson*> doomed;
    // Only a delete-old-records import deletes anyone.
    if (importDeleteOldRecords)
        doomed = plan.Unnamed();
    // Unnamed returns only individuals and households, so the rest are people.
    const auto households = std::count_if(doomed.begin(), doomed.end(), [](const TPerson* p) {
        return p->PersonType == ptHousehold;
    });
    const QString deletions =
        Counted(static_cast<qsizetype>(doomed.size()) - households, "person", "people") +
        QStringLiteral(" and ") + Counted(households, "household", "households");
    if (!doomed.empty() && !deletionConfirmed) {
        const QString question =
            QStringLiteral("Importing ") + Quoted(importFile) + QStringLiteral(" will delete ") +
            deletions + QStringLiteral(" that the file does not name.\n\nDo you wish to proceed?");
        // Any answer but Yes leaves the list untouched, because only the plan has been built.
        if (ShowMessageBox(question, mtConfirmation, mbYesNo) != mrYes) {
            DebugLog(QStringLiteral("ImportDelimited: deleting ") + deletions +
                     QStringLiteral(" not confirmed; nothing imported"));
            return false;
        }
    }

    const double today = std::floor(NowSerial());
    // The people of the plan's entries; new ones are made at their first step.
    std::vector<TPerson*> entries;
    // Parallel to plan.Entries: the existing person, or null until the import makes it.
    for (const TImportPlan::TEntry& e : plan.Entries)
        entries.push_back(e.Existing);
    // Makes a planned entry on first use with the planned identifier and today's start date; every
    // later step, for the person or the household, reuses the same one.
    auto entryPerson = [&](int e) {
        if (entries[e] == nullptr) {
            entries[e] = AddItem(plan.Entries[e].MadeIDX);
            entries[e]->StartDate = today;
        }
        return entries[e];
    };
    std::vector<TPerson*> withAbsences;
    std::size_t stepIndex = 0;
    // Each new entry asks whether its identifier is taken: the table of identifiers answers,
    // as the loop changes identifiers through Reindex only.
    std::optional<TTrustedIds> trustedIds(std::in_place, *this);
    for (const TImportRow& r : good) {
        const TRowReader row(map, r.Cells);
        const QStringList preferredNames = PreferredNames(row);
        const TPersonType type = ImportedType(row);

        for (int nameIndex = 0; nameIndex < preferredNames.size(); ++nameIndex) {
            const QString& preferred = preferredNames[nameIndex];
            // One step per name, taken in the order AddRow made them.
            const TImportPlan::TStep& step = plan.Steps[stepIndex++];
            TPerson* person = entryPerson(step.Person);

            if (!row.Cell(icFamilyName).isEmpty() || !preferred.isEmpty() ||
                !row.Cell(icInitials).isEmpty())
                person->SetNames(row.Cell(icFamilyName), preferred, row.Cell(icInitials));
            if (row.Has(icTitle))
                person->Title = row.Cell(icTitle).section(u'.', 0, 0);
            if (row.Given(icPersonType))
                person->PersonType = type;
            if (row.Given(icHouseholdStatus)) {
                // A status outside fsNone to fsAdultFemale becomes fsNone.
                const int status = row.Number(icHouseholdStatus, fsNone);
                person->HouseholdStatus =
                    status >= fsNone && status <= fsAdultFemale ? THouseholdStatus(status) : fsNone;
            }
            if (row.Given(icHouseholdID)) {
                // An existing household is joined; 0 leaves the person with no household; any
                // other identifier, one that is not yet a household, is stored with
                // SetHouseholdID.
                const int householdID = row.Number(icHouseholdID, -1);
                TPerson* household = householdID >= 1 ? FindIndex(householdID) : nullptr;
                if (household != nullptr && household->PersonType == ptHousehold)
                    person->SetHousehold(household);
                else if (householdID < 1)
                    person->SetHousehold(nullptr);
                else
                    person->SetHouseholdID(householdID);
            }
            // Stored as written; the text is not checked as a date.
            if (row.Has(icDateOfBirth))
                person->DOB = row.Cell(icDateOfBirth);
            person->Address = AddressFrom(row, person->Address);
            if (row.Has(icTown))
                person->Town = row.Cell(icTown);
            if (row.Has(icState))
                person->State = row.Cell(icState);
            if (row.Has(icPostcode))
                person->Postcode = row.Cell(icPostcode);

            // Home contact cells belong to a household or group itself; an individual takes the
            // personal and work cells here and the home cells below.
            const bool individual = person->PersonType == ptPerson;
            if (!individual) {
                if (row.Has(icHomeEmail))
                    person->Email = row.Cell(icHomeEmail);
                if (row.Has(icHomePhone))
                    person->Phone.Fixed = row.Cell(icHomePhone);
                if (row.Has(icHomeFax))
                    person->Phone.Fax = row.Cell(icHomeFax);
                if (row.Has(icHomeMobile))
                    person->Phone.Mobile = row.Cell(icHomeMobile);
            } else {
                if (row.Has(icPersonalEmail))
                    person->Email = row.Cell(icPersonalEmail);
                if (row.Has(icWorkPhone))
                    person->Phone.Fixed = row.Cell(icWorkPhone);
                if (row.Has(icWorkFax))
                    person->Phone.Fax = row.Cell(icWorkFax);
                if (row.Has(icPersonalMobile))
                    person->Phone.Mobile = row.Cell(icPersonalMobile);
            }

            if (row.Given(icActive))
                person->Enabled = TextToBool(row.Cell(icActive));
            // The planned NewID: IDX changes and Reindex moves the person from the old identifier.
            if (step.TakeNewID) {
                const int oldID = person->IDX;
                person->IDX = row.Number(icNewID, person->IDX);
                Reindex(person, oldID);
            }
            else if (nameIndex == 0 && row.Given(icNewID))
                DebugLog(QStringLiteral("ImportDelimited line %1: NewID %2 is in use")
                             .arg(r.Line)
                             .arg(row.Cell(icNewID)));
            // User fields follow the fixed columns in the order UserDefinedFieldNames gives them.
            for (int f = 0; f < userFields.size(); ++f)
                if (row.Has(kPeopleColumnCount + f))
                    person->SetUserField(userFields[f], row.Cell(kPeopleColumnCount + f));

            if (individual) {
                // An individual's home contacts go to Phone2, which ContactCells writes back to
                // the home columns.
                if (row.Has(icHomePhone))
                    person->Phone2.Fixed = row.Cell(icHomePhone);
                if (row.Has(icHomeFax))
                    person->Phone2.Fax = row.Cell(icHomeFax);
                if (row.Has(icHomeMobile))
                    person->Phone2.Mobile = row.Cell(icHomeMobile);
            }
            if (step.Household >= 0) {
                TPerson* household = entryPerson(step.Household);
                // An existing household takes only the home cells that hold something, so a
                // member's empty cells never clear it.
                if (!step.NewHousehold) {
                    if (!row.Cell(icHomePhone).isEmpty())
                        household->Phone.Fixed = row.Cell(icHomePhone);
                    if (!row.Cell(icHomeFax).isEmpty())
                        household->Phone.Fax = row.Cell(icHomeFax);
                    if (!row.Cell(icHomeMobile).isEmpty())
                        household->Phone.Mobile = row.Cell(icHomeMobile);
                    if (!row.Cell(icHomeEmail).isEmpty())
                        household->Email = row.Cell(icHomeEmail);
                } else {
                    // A new household is built from the person just filled in: names, address,
                    // town, state, postcode and the row's home contacts.
                    household->PersonType = ptHousehold;
                    household->SetNames(person->FamilyName(), QString(), QString());
                    household->Address = person->Address;
                    household->Town = person->Town;
                    household->State = person->State;
                    household->Postcode = person->Postcode;
                    household->Email = row.Cell(icHomeEmail);
                    household->Phone.Fixed = row.Cell(icHomePhone);
                    household->Phone.Fax = row.Cell(icHomeFax);
                    household->Phone.Mobile = row.Cell(icHomeMobile);
                }
                // The address now lives on the household; town, state, postcode and home phone and
                // fax equal to the household's are cleared from the person, so a new household
                // takes them over.
                person->Address.clear();
                person->SetHousehold(household);
                if (person->Postcode == household->Postcode)
                    person->Postcode.clear();
                if (person->Town == household->Town)
                    person->Town.clear();
                if (person->State == household->State)
                    person->State.clear();
                if (person->Phone2.Fixed == household->Phone.Fixed)
                    person->Phone2.Fixed.clear();
                if (person->Phone2.Fax == household->Phone.Fax)
                    person->Phone2.Fax.clear();
            }

            // Each is applied only when the file has the column, and an empty roles cell changes
            // nothing.
            if (row.Has(icRoles))
                ApplyRoles(person, row.Cell(icRoles));
            if (row.Has(icEvents))
                ApplyEvents(person, row.Cell(icEvents));
            if (row.Has(icUsageTarget))
                for (const QString& target : row.Cell(icUsageTarget).split(kTargetSeparator))
                    if (!target.trimmed().isEmpty())
                        person->AddUsageTarget(target);
            // RowProblem has checked the form, and an empty cell gives no break.
            if (row.Has(icEnforcedBreak))
                person->SetEnforcedBreakHrs(StrictDuration(row.Cell(icEnforcedBreak)).value_or(0));
            if (row.Has(icAbsences)) {
                // Kept as text here and turned into rules by ImportAbsences once the loop and the
                // deletions are done.
                person->absences = row.Cell(icAbsences);
                withAbsences.push_back(person);
            }
        }
    }

    // The identifier table is dropped before the deletions, which change the list outside the loop
    // it was built for.
    trustedIds.reset();
    for (TPerson* p : doomed) {
        DebugLog(QStringLiteral("will delete ") + p->Name());
        CurrentRoster->DeletePerson(p);
    }
    // The question was skipped, so the user is told what was deleted.
    if (!doomed.empty() && deletionConfirmed)
        ShowMessageBox(QStringLiteral("Deleted ") + deletions +
                           QStringLiteral(" that the import file does not name."),
                       mtInformation);

    // Each person once, in the order the import reached them: the identifiers of the date
    // patterns made follow it, and ordered by address they changed with the memory layout from
    // one build or run to the next.
    std::unordered_set<TPerson*> seen;
    // A person that two rows name stays in the place of the first.
    withAbsences.erase(std::remove_if(withAbsences.begin(), withAbsences.end(),
                                      [&](TPerson* p) { return !seen.insert(p).second; }),
                       withAbsences.end());
    for (TPerson* p : withAbsences)
        p->ImportAbsences(dates.DayFirst());

    MarkChanged();
    CurrentRoster->Roles->CheckAllTimeslots();
    DebugLog(QStringLiteral("ImportDelimited DONE"));
    return true;
}

// Replaces the person's absence rules by those in the absences text, which is then cleared. Texts
// that do not read are dropped here, and no rules at all removes the person's absence list. Rules
// that refer to an event find it by name, or make it.
void TPerson::ImportAbsences(bool dayFirst) {
    std::vector<TAbsenceEntry> entries;
    TAbsenceDateReader(dayFirst).ReadEntries(absences, entries);
    absences.clear();
    // No list and no rules: nothing to do.
    if (MyAbsences == nullptr && entries.empty())
        return;
    if (MyAbsences == nullptr) {
        // A list of the person's own, named after the person.
        MyAbsences = CurrentRoster->Absences->AddItem(0);
        MyAbsences->SetName(Name());
        MyAbsences->IsReferenced = true;
    }
    // Every earlier rule is dropped, so the cell replaces the rules and does not add to them.
    MyAbsences->DateSpecs.Clear();
    MyAbsences->DefaultDateSpec = nullptr;
    for (const TAbsenceEntry& entry : entries) {
        TDateSpec* rule = MyAbsences->DateSpecs.AddItem(0);
        rule->Interval = entry.Interval;
        rule->Excluded = entry.Excluded;
        rule->Comment = entry.Comment;
        if (entry.Interval == riAdhoc) {
            rule->StartingAt = entry.Start;
            // A single absence lasts a whole day unless "for" gave a length; an end date is set
            // only when it falls after the start.
            rule->DurationHours = entry.Hours.value_or(24);
            if (entry.End > entry.Start)
                rule->SetEndDate(entry.End);
        } else if (entry.Interval == riMatchEvent) {
            // The name may end in a comment in brackets, or be a name that ends so.
            QString name = entry.MatchEvent;
            TDatePattern* event = CurrentRoster->Patterns->FindName(name);
            const qsizetype open = name.lastIndexOf(QLatin1String(" ("));
            if (event == nullptr && open > 0 && name.endsWith(u')')) {
                // Example: "Choir (weekly)" is tried whole first; when no event has that name,
                // "Choir" is looked up and "weekly" becomes the comment.
                rule->Comment = name.mid(open + 2, name.size() - open - 3);
                name = name.left(open);
                event = CurrentRoster->Patterns->FindName(name);
            }
            if (event == nullptr)
                event = FindOrCreateEvent(name);
            rule->SetMatchEventID(event->IDX);
        } else {
            // A cycle without "from" keeps the rule's own start.
            if (entry.Start != 0)
                rule->StartingAt = entry.Start;
            rule->EventStartTime = entry.StartTime;
            rule->DurationHours = entry.Hours.value_or(24);
            rule->Every_X_Intervals = entry.EveryX;
            rule->DayOfWeekMask = entry.DayOfWeekMask;
            rule->DayOfMonth = entry.DayOfMonth;
            rule->Month = entry.Month;
            // The week mask applies only to weekday-of-month rules.
            if (entry.Interval == riWeekdayOfMonth)
                rule->WeekOfMonthMask = entry.WeekOfMonthMask;
        }
    }
    MyAbsences->ClearDates();
    if (entries.empty()) {
        CurrentRoster->Absences->DestroyItem(MyAbsences);
        MyAbsences = nullptr;
    }
}

namespace {

// "2027-02-27" and, with a time, " 18:00" (with seconds when they are not 0).
QString IsoText(double serial, bool withTime) {
    QDate date;
    QTime time;
    // A serial that DecodeSerial cannot turn into a date gives an empty text.
    if (!DecodeSerial(serial, date, time))
        return QString();
    QString text = date.toString(Qt::ISODate);
    if (withTime)
        text += u' ' + time.toString(time.second() != 0 ? QStringLiteral("HH:mm:ss")
                                                        : QStringLiteral("HH:mm"));
    return text;
}

QString ClockText(double timeOfDay) {
    // Rounds to milliseconds, keeps the time within the day (1.0 gives 23:59:59) and drops the
    // milliseconds: 0.75 gives "18:00".
    const int ms = static_cast<int>(
        std::clamp<qint64>(std::llround(timeOfDay * 86400000.0), 0, 86400000 - 1000));
    const QTime time = QTime::fromMSecsSinceStartOfDay(ms / 1000 * 1000);
    return time.toString(time.second() != 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

// Whole days, else whole hours, else minutes: "1 day", "3 hours", "90 mins".
QString LengthText(double hours) {
    // Rounds to whole minutes: 24 hours gives "1 day", 3 gives "3 hours", 1.5 gives "90 mins" and
    // 0 gives "0 hours"; DescribedHours reads every form back.
    const qint64 minutes = std::max<qint64>(0, std::llround(hours * 60));
    auto counted = [](qint64 n, const char* unit) {
        return QString::number(n) + u' ' + QLatin1String(unit) + QLatin1String(n == 1 ? "" : "s");
    };
    if (minutes > 0 && minutes % (24 * 60) == 0)
        return counted(minutes / (24 * 60), "day");
    if (minutes % 60 == 0)
        return counted(minutes / 60, "hour");
    return counted(minutes, "min");
}

// A comment as the cell can carry it: no line breaks (they end the row), and brackets that
// pair up, as the reader takes a comment from its brackets.
QString CommentCellText(const QString& comment) {
    QString text = comment;
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    // Every bracket is replaced once any ")" comes before its "(", or a "(" stays open: "a (b"
    // gives "a [b" and ")(" gives "][".
    int depth = 0;
    bool paired = true;
    for (QChar c : text) {
        depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
        paired = paired && depth >= 0;
    }
    if (!paired || depth != 0) {
        text.replace(u'(', u'[');
        text.replace(u')', u']');
    }
    return text;
}

} // namespace

// Writes a rule in the words ReadEntry reads back: the interval's own text, then " at" and " for"
// for rules that UsePattern accepts, a comment in brackets and "NOT " for exclusions. A rule it
// cannot write gives an empty text, and the export leaves that rule out.
QString AbsenceRuleText(const TDateSpec& rule) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int x = rule.Every_X_Intervals;
    // A start date is written only when the count is above 1, where it fixes which occurrences
    // fall.
    const QString from =
        x > 1 ? QStringLiteral(" from ") + IsoText(rule.StartingAt, false) : QString();
    QString text;
    switch (rule.Interval) {
    case riAdhoc: {
        const double start = rule.StartingAt;
        const double end = rule.EndDate();
        if (rule.AllDayEvent()) {
            // An end in the first minute of a day is the end of the day before.
            const double last =
                DatePartOf(end) - (TimeOfDayOf(end) < 60.0 / 86400 && end > start ? 1 : 0);
            text = IsoText(start, false);
            if (last > DatePartOf(start))
                text += QStringLiteral(" to ") + IsoText(last, false);
        } else if (DatePartOf(start) == DatePartOf(end)) {
            // Within one day: the start with its time and the length.
            text = IsoText(start, true) + QStringLiteral(" for ") + LengthText(rule.DurationHours);
        } else {
            text = IsoText(start, true) + QStringLiteral(" to ") + IsoText(end, true);
        }
        break;
    }
    case riDaily:
        text = x > 1 ? QStringLiteral("Every %1 days").arg(x) + from : QStringLiteral("Every day");
        break;
    case riEveryWeekDay:
        // ReadCycle ignores case, so the capital W still reads back.
        text = QStringLiteral("Every Weekday");
        break;
    case riWeekly:
        // A mask that is not whole day names cannot be read back, so the rule is not written.
        if (DayMask(rule.DayOfWeekMask).isEmpty())
            return QString();
        text = (x > 1 ? QStringLiteral("Every %1 weeks on ").arg(x)
                      : QStringLiteral("Every week on ")) +
               rule.DayOfWeekMask + from;
        break;
    case riDayOfMonth:
        text = (x > 1 ? QStringLiteral("Day %1 of every %2 months").arg(rule.DayOfMonth).arg(x)
                      : QStringLiteral("Day %1 of every month").arg(rule.DayOfMonth)) +
               from;
        break;
    case riWeekdayOfMonth: {
        // Every week named, also where the rule lists say "Every week on", which would read
        // back as a weekly rule.
        QStringList weeks;
        for (QChar week : rule.WeekOfMonthMask)
            if (week.isDigit() || week == u'L')
                weeks << OrdinalText(QString(week));
        if (weeks.isEmpty() || DayName(rule.DayOfWeekMask).isEmpty())
            return QString();
        const QString last = weeks.takeLast();
        text =
            (weeks.isEmpty() ? last
                             : weeks.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last) +
            u' ' + rule.DayOfWeekMask +
            (x > 1 ? QStringLiteral(" of every %1 months").arg(x) + from
                   : QStringLiteral(" of every month"));
        break;
    }
    case riYearly:
        if (rule.Month < 1 || rule.Month > 12)
            return QString();
        // A three-letter month and the day as an ordinal; yearly rules are written with no start
        // date.
        text = QLatin1String(kMonths[rule.Month - 1]) + u' ' +
               OrdinalText(QString::number(rule.DayOfMonth));
        break;
    case riMatchEvent: {
        const TDatePattern* event = rule.MatchEvent();
        if (event == nullptr)
            return QString();
        // The name is written without quotes; ReadCycle takes everything after the colon, and
        // ImportAbsences splits off a trailing bracketed comment when no event has the whole name.
        text = QStringLiteral("all occurrences of Event: ") + event->Name();
        break;
    }
    default:
        return QString();
    }
    if (rule.UsePattern()) {
        // A start time of 0 (midnight) is not written.
        if (rule.EventStartTime > 0)
            text += QStringLiteral(" at ") + ClockText(rule.EventStartTime);
        text += QStringLiteral(" for ") + LengthText(rule.DurationHours);
    }
    if (!rule.Comment.isEmpty())
        text += QStringLiteral(" (") + CommentCellText(rule.Comment) + u')';
    return (rule.Excluded ? QStringLiteral("NOT ") : QString()) + text;
}

namespace {

// The eight contact cells in column order, home email to personal mobile.
QStringList ContactCells(const TPerson& p) {
    // Households and groups fill the home cells with their own contacts and leave the personal and
    // work cells empty.
    if (p.PersonType != ptPerson)
        return {p.Email,     QString(), p.Phone.Fixed,  QString(),
                p.Phone.Fax, QString(), p.Phone.Mobile, QString()};
    // An individual in a household shows the household's home contacts, and the household's email
    // when the individual has none of their own.
    if (const TPerson* h = p.Household())
        return {QString(),       p.Email.isEmpty() ? h->Email : p.Email,
                h->Phone.Fixed,  p.Phone.Fixed,
                h->Phone.Fax,    p.Phone.Fax,
                h->Phone.Mobile, p.Phone.Mobile};
    // Without a household, the home cells come from Phone2, which the import fills from the home
    // columns.
    return {QString(),    p.Email,     p.Phone2.Fixed,  p.Phone.Fixed,
            p.Phone2.Fax, p.Phone.Fax, p.Phone2.Mobile, p.Phone.Mobile};
}

QString RolesCell(const TPerson& p) {
    QString text;
    // Each role adds whatever MemberString gives for the person; there is nothing without a roster
    // or its roles.
    if (CurrentRoster != nullptr && CurrentRoster->Roles)
        for (TRole* role : CurrentRoster->Roles->Items())
            text += role->MemberString(const_cast<TPerson*>(&p));
    return text;
}

QString EventsCell(const TPerson& p) {
    QString text;
    // "Name|priority|" for each event, the form ApplyEvents reads; events that are null are
    // skipped.
    for (const TPersonEvent& entry : p.Events)
        if (entry.Event != nullptr)
            text += entry.Event->Name() + u'|' + QString::number(int(entry.Priority())) + u'|';
    return text;
}

// A quoted cell whose own double quotes are doubled, so that a name such as O"Brien reads
// back whole instead of ending the cell.
QString ExportCell(const QString& text) {
    QString cell = text;
    cell.replace(u'"', QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

QString WithoutFinalBar(QString text) {
    // Only one trailing bar is removed.
    if (text.endsWith(u'|'))
        text.chop(1);
    return text;
}

} // namespace

// One cell per entry of the export column map, in map order: numbers are written bare and text
// through ExportCell. Address lines that do not exist give empty cells.
QString TPerson::AsExportText(const QString& delimiter, const QString& exportColumns) const {
    const QStringList userFields = UserDefinedFieldNames();
    const QStringList contacts = ContactCells(*this);
    QStringList cells;
    for (int index : ParseImportColumns(exportColumns)) {
        switch (index) {
        case icID:
            cells << QString::number(IDX);
            break;
        case icFamilyName:
            cells << ExportCell(FamilyName());
            break;
        case icPreferredName:
            cells << ExportCell(PreferredName());
            break;
        case icInitials:
            cells << ExportCell(Initials());
            break;
        case icTitle:
            cells << ExportCell(Title);
            break;
        case icHouseholdID:
            cells << QString::number(FHouseholdID);
            break;
        case icHouseholdStatus:
            cells << QString::number(int(HouseholdStatus));
            break;
        case icPersonType:
            cells << QString::number(int(PersonType));
            break;
        case icDateOfBirth:
            cells << ExportCell(DOB);
            break;
        case icAddressLine1:
        case icAddressLine2:
            cells << ExportCell(Address.value(index - icAddressLine1));
            break;
        case icTown:
            cells << ExportCell(Town);
            break;
        case icState:
            cells << ExportCell(State);
            break;
        case icPostcode:
            cells << ExportCell(Postcode);
            break;
        case icRoles:
            cells << ExportCell(WithoutFinalBar(RolesCell(*this)));
            break;
        case icEvents:
            cells << ExportCell(WithoutFinalBar(EventsCell(*this)));
            break;
        case icAbsences: {
            // Words the import reads back, rather than the descriptions of the rule lists.
            QStringList rules;
            if (MyAbsences != nullptr)
                for (TDateSpec* rule : MyAbsences->DateSpecs.Items())
                    if (const QString text = AbsenceRuleText(*rule); !text.isEmpty())
                        rules << text;
            cells << ExportCell(rules.join(u';'));
            break;
        }
        case icUsageTarget:
            // Joined with the separator that the import splits usage targets on.
            cells << ExportCell(FixedUsageText(QString(kTargetSeparator)));
            break;
        case icEnforcedBreak:
            // Written bare, in DurationText's form, which StrictDuration accepts on import.
            cells << DurationText(const_cast<TPerson*>(this)->GetEnforcedBreakHrs());
            break;
        case icActive:
            cells << ExportCell(BoolText(Enabled));
            break;
        default:
            // The contact columns are taken by their offset from HomeEmail into ContactCells'
            // eight cells.
            if (index >= icHomeEmail && index <= icPersonalMobile)
                cells << ExportCell(contacts[index - icHomeEmail]);
            else if (index >= icNewID && index - icNewID < userFields.size())
                cells << ExportCell(UserField(userFields[index - icNewID]));
            break;
        }
    }
    return cells.join(delimiter);
}

QString TPerson::AsDelimitedText(const QString& delimiter) const {
    const TPerson* h = Household();
    // An individual without an address of their own shows the household's address, town, state and
    // postcode.
    const TPerson* a = Address.isEmpty() && h != nullptr ? h : this;
    QStringList cells{QString::number(IDX),
                      Quoted(FamilyName()),
                      Quoted(PreferredName()),
                      Quoted(Initials()),
                      Quoted(Title),
                      QString::number(FHouseholdID),
                      QString::number(int(HouseholdStatus)),
                      QString::number(int(PersonType)),
                      Quoted(DOB),
                      Quoted(a->Address.value(0)),
                      Quoted(a->Address.value(1)),
                      Quoted(a->Town),
                      Quoted(a->State),
                      Quoted(a->Postcode)};
    for (const QString& contact : ContactCells(*this))
        cells << Quoted(contact);
    // Roles and events keep their trailing bars here; ApplyEvents skips the empty item they leave.
    cells << Quoted(RolesCell(*this)) << Quoted(EventsCell(*this));
    return cells.join(delimiter);
}

QString TPersonList::AsCDFText(const QString& delimiter, int aPersonType, TRole* aRole) const {
    QStringList lines;
    // A person type of 4 takes every type; a role keeps only its occupants. Lines are joined with
    // CRLF, with none after the last.
    for (TPerson* p : Items())
        if ((aPersonType == 4 || p->PersonType == aPersonType) &&
            (aRole == nullptr || aRole->IsOccupant(p)))
            lines << p->AsDelimitedText(delimiter);
    return lines.join(QStringLiteral("\r\n"));
}

bool TPersonList::ExportDelimited(const QString& delimiter) {
    TRoster& roster = *CurrentRoster;
    if (roster.ExportPeopleFile.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("You need to specify a file to export to!"), mtWarning);
        return false;
    }
    // The file is written under the name the user chose; only a name without an extension gets
    // ".txt", and the files per role take the same extension.
    const QFileInfo target(roster.ExportPeopleFile.trimmed());
    const QString base = target.absolutePath() + u'/' + target.completeBaseName();
    const QString extension =
        target.suffix().isEmpty() ? QStringLiteral(".txt") : u'.' + target.suffix();
    // One file's text in UTF-8 with CRLF after every line: the title line when labels are wanted,
    // then individuals, households only when ExportHouseholds is set, and no groups; a role keeps
    // only people with that role.
    auto lineFor = [&](TRole* role) {
        QString text;
        if (roster.ExportFirstLineLabels)
            text += roster.ExportColumnTitles + QStringLiteral("\r\n");
        for (TPerson* p : Items()) {
            if (p->PersonType != ptPerson &&
                !(p->PersonType == ptHousehold && roster.ExportHouseholds))
                continue;
            if (role != nullptr && !p->HasRole(role))
                continue;
            text += p->AsExportText(delimiter, roster.ExportColumns) + QStringLiteral("\r\n");
        }
        return text.toUtf8();
    };
    // Any failure is logged with its reason and shown as one message, and the export stops there.
    auto write = [](const QString& file, const QByteArray& data) {
        QString error;
        if (AtomicWriteFile(file, data, &error))
            return true;
        DebugLog(QStringLiteral("ExportDelimited ") + file + QStringLiteral(": ") + error);
        ShowMessageBox(QStringLiteral("The file cannot be opened. It may already be open"),
                       mtError);
        return false;
    };
    // When the main file fails, no role files are written.
    if (!write(base + extension, lineFor(nullptr)))
        return false;
    // One file per scheduled role, named from the base, a space and the role's name passed through
    // MakeDosName; files written before a failure are kept.
    if (roster.FilePerRole && roster.Roles)
        for (TRole* role : roster.Roles->Items())
            if (!role->UnScheduled() &&
                !write(base + u' ' + MakeDosName(role->Name()) + extension,
                       lineFor(role)))
                return false;
    return true;
}
