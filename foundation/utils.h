#pragma once

#include <QDateTime>
#include <cmath>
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
// A date-time in hundred-thousandths of a day, rounded half to even as the original platform's
// Round did: what SameDayCompare compares. Written out rather than calling nearbyint, a library
// call the scheduling engine would make millions of times a pass; below 2^52 adding and taking
// away 2^52 leaves the value rounded in the default rounding mode, exactly as nearbyint does.
inline double SameDayRound(double date) {
    constexpr double kWhole = 4503599627370496.0; // 2^52: no fraction left at or above it
    const double x = date * 100000.0;
    const double magnitude = std::fabs(x);
    if (!(magnitude < kWhole)) // whole already, infinite or not a number
        return x;
    return std::copysign((magnitude + kWhole) - kWhole, x);
}
// mode 0 <=, 1 ==, 2 >=, 3 >, 4 <; any other mode is false.
inline bool SameDayCompare(int mode, double a, double b) {
    const double ra = SameDayRound(a);
    const double rb = SameDayRound(b);
    switch (mode) {
    case 0:
        return ra <= rb;
    case 1:
        return ra == rb;
    case 2:
        return ra >= rb;
    case 3:
        return ra > rb;
    case 4:
        return ra < rb;
    default:
        return false;
    }
}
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
