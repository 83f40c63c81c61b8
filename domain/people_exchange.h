#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "domain/date_rule.h"

class TPerson;
class TPersonList;

// Columns of the delimited people format, in the order of its titles. The export offers all of
// them but icNewID; user-defined fields follow the last one.
enum TPeopleColumn : int {
    icID,
    icFamilyName,
    icPreferredName,
    icInitials,
    icTitle,
    icHouseholdID,
    icHouseholdStatus,
    icPersonType,
    icDateOfBirth,
    icAddressLine1,
    icAddressLine2,
    icTown,
    icState,
    icPostcode,
    icHomeEmail,
    icPersonalEmail,
    icHomePhone,
    icWorkPhone,
    icHomeFax,
    icWorkFax,
    icHomeMobile,
    icPersonalMobile,
    icRoles,
    icEvents,
    icAbsences,
    icUsageTarget,
    icEnforcedBreak,
    icActive,
    icNewID,
};
inline constexpr int kPeopleColumnCount = icNewID + 1;

// The standard titles, unquoted ("ID" .. "NewID").
QStringList PeopleColumnTitles();

// A tab when the text holds more tabs than commas outside double-quoted cells, else a comma.
QChar DetectDelimiter(const QString& text);

// The cells of one line: blanks before a cell are skipped; a cell opening with a double quote
// runs to the next lone double quote (delimiters inside are kept, two double quotes stand for
// one, the rest up to the next delimiter is dropped); any other cell runs to the next
// delimiter.
QStringList SplitDelimitedLine(const QString& line, QChar delimiter);

// The records of a delimited text with the line each starts on. A line break inside a cell
// that opens with a double quote (a spreadsheet's multi-line cell) belongs to the cell and
// becomes a blank; a quote left open to the end of the text ends its record at its line.
struct TDelimitedRecord {
    int Line = 0;
    int Lines = 1;
    QString Text;
};
std::vector<TDelimitedRecord> SplitDelimitedRecords(const QString& text, QChar delimiter);

// A column map such as "0;1;-1;3;": for each standard title (then each user-defined field) the
// index of the file column holding it, or -1.
QString ProposeImportColumns(const QStringList& fileColumns, const QStringList& userFields);
std::vector<int> ParseImportColumns(const QString& importColumns);

// The first lines of a people import file, so that its columns can be shown and mapped.
class TImportFile {
public:
    TImportFile() = default;
    explicit TImportFile(const QString& name) { SetName(name); }

    // Setting the name loads the file.
    QString Name() const { return fName; }
    void SetName(const QString& value);
    QString Basename() const;
    QChar Delimiter() const { return fDelimiter; }
    bool Exists() const { return fExists; }

    QStringList Content;
    QStringList Columns;
    bool FirstLineLabels = true;
    QString ImportColumns;

private:
    QString fName;
    QChar fDelimiter = QLatin1Char(',');
    bool fExists = false;
};

// One row of an import file that could not be read.
struct TImportProblem {
    int Line = 0;
    QString Reason;
};

struct TAbsenceDateParts;

// One absence of an import: a single date or range (riAdhoc), or a rule of another kind.
struct TAbsenceEntry {
    TInterval Interval = riAdhoc;
    bool Excluded = false;
    // A date or range: its start and end (End 0 when not given). A recurring rule: the date
    // counted from ("from ..."), 0 when not given.
    double Start = 0;
    double End = 0;
    // The length, when given ("for 2 hours").
    std::optional<double> Hours;
    // A recurring rule's time of day ("at 18:00"), as a fraction of a day.
    double StartTime = 0;
    int EveryX = 1;
    QString DayOfWeekMask;
    int DayOfMonth = 1;
    int Month = 1;
    QString WeekOfMonthMask;
    // All occurrences of this event: the rest of the entry, which may end in a comment.
    QString MatchEvent;
    QString Comment;
};

// One absence rule in the words the people export writes and the import reads back: a date
// ("2027-02-27"), a range ("2027-02-27 to 2027-03-02"), a time with a length
// ("2027-02-27 18:00 for 3 hours"), or a rule as the rule lists describe it ("Every 2 weeks on
// MonThu from 2027-01-03 at 18:00 for 2 hours"); "NOT " in front of an exception; a comment in
// brackets at the end. Empty for a rule that can never occur.
QString AbsenceRuleText(const TDateSpec& rule);

// Absence texts of an import: entries separated by ";", each as AbsenceRuleText writes it, or,
// from other programs, a date, two dates joined by " to ", a date followed by " for " and a
// length, then an optional comment. Dates are ISO ("2027-01-03"), a day, a month name and a
// year ("3 Jan 2027"), or three numbers separated by "/", "." or "-" whose day and month order
// is decided by votes over the file; any of them optionally followed by a time of day.
class TAbsenceDateReader {
public:
    TAbsenceDateReader() = default;
    // A reader that takes numeric dates in that order whatever the votes.
    explicit TAbsenceDateReader(bool dayFirst) : fForced(dayFirst ? 1 : 0) {}
    // Counts the votes of every date of the text that only one order can read.
    void Vote(const QString& absencesText);
    // More votes for day first, or a tie and a locale that writes the day first.
    bool DayFirst() const;
    // A date alone, nothing after it.
    std::optional<double> ReadDate(const QString& text) const;
    // Appends every entry that converts; false when one does not.
    bool ReadEntries(const QString& absencesText, std::vector<TAbsenceEntry>& entries) const;

private:
    std::optional<TAbsenceDateParts> ReadParts(const QString& text) const;
    std::optional<TAbsenceEntry> ReadEntry(QString text) const;

    int fDayFirstVotes = 0;
    int fMonthFirstVotes = 0;
    // -1 while the votes decide.
    int fForced = -1;
};
