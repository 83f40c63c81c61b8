#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>

#include "foundation/user_interaction.h"

// A text that should hold a number (or date) and does not.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Message box titled with the product name.
TModalResult ShowMessageBox(const QString& text, TMsgDlgType type = mtInformation,
                            TMsgButtons buttons = mbOK);

// --- dates (day serials, day 0 = 1899-12-30) and numbers
QString DateText(double date);
double DateFromText(const QString& text);
bool SameDayCompare(int mode, double a, double b);
QString DateDisplay(double date);
QString DateRangeText(double endDate, double startDate);
QString DurationText(double hours);
double DurationFromText(const QString& text);
int StrToIntLoose(const QString& text);
QString BoolText(bool value);
QString BoolWord(bool value);
bool TextToBool(const QString& text);

// Reals in the shortest general form (up to 15 significant digits) with the locale's decimal
// separator; reading accepts either separator and throws EConvertError on a non-number.
QString RealText(double value);
double RealFromText(const QString& text);
QChar DecimalSeparator();
// Fixed decimals with the locale's decimal separator and no digit grouping ("%.2f").
QString RealFixed(double value, int decimals);

double NowSerial();
double DateTimeToSerial(const QDateTime& dt);
QDateTime SerialToDateTime(double serial);
// Calendar fields of a day serial, rounded to the millisecond first; false for a value too far
// from the calendar's range (or not finite) to convert.
bool DecodeSerial(double serial, QDate& date, QTime& time);
double EncodeSerial(const QDate& date, const QTime& time = QTime(0, 0));

// --- text
void SplitFirst(QString& text, const QString& separator, QString& head);
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);
void ReplaceChar(QString& text, QChar oldChar, QChar newChar);
bool MatchPattern(const QString& text, const QString& pattern);
QString ChooseSeparator(const QString& text);
QString DigitsOnly(const QString& text, const QString& prefix);
QString Quoted(const QString& text);

// --- files
QString FileNameOnly(const QString& path);
QString FileStem(const QString& path);
QString UpperExt(const QString& path);
QString ChangeExt(const QString& path, const QString& ext);
// The folder part with its final "/", empty when the path has none.
QString FolderOf(const QString& path);
bool ForceFolderFor(const QString& path);
bool DeleteFileChecked(const QString& label, const QString& path);
void DeleteFiles(const QString& folder);
bool IsNewer(const QString& a, const QString& b);
bool CopyIfNewer(const QString& a, const QString& b);
qint64 FileSizeOf(const QString& path);
QString ContentTypeOf(const QString& path);
quintptr FindWindowByTitle(const QString& pattern);

// --- system
QString OSDescription();
// Whole days and milliseconds of the day, rounded to the millisecond as the calendar fields are;
// a negative serial counts its days back from day 0 while its fraction runs forward from
// midnight. False for a serial that is not a date.
bool SplitSerial(double serial, qint64& days, qint64& msOfDay);

bool ShowHelp(bool wait, int context);
bool KeyIsDown(TKeyCode key);
