/*
 * Tests for the foundation utilities: serial dates and their text, same-day comparison and its
 * rounding, durations, integers, booleans and reals as text, string helpers, wildcard matching,
 * file names and files, and forwarding to the front end. Most tests are tables that pair an input
 * with its expected output. TLogCapture routes DebugLog lines into a scripted log window so a test
 * can check what was logged. TGermanLocale switches the default locale to test separator handling,
 * and UtilsFiles works inside a temporary folder. Both the locale and the debug flags are
 * process-wide, so the helpers reset them when they go out of scope.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>
#include <gtest/gtest.h>

#include "foundation/debug_log.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// 2025-12-09 is day 46000.
constexpr double kDay = 46000;

// Shows every DebugLog line in the scripted log window for the life of a test.
class TLogCapture {
public:
    // The constructor saves the flags and turns on debug output; the destructor restores them.
    TLogCapture() : fOldFlags(DebugFlags()) { SetDebugFlags(dfDebug); }
    ~TLogCapture() { SetDebugFlags(fOldFlags); }
    TScriptedInteraction ui;

    // Each line begins with a time stamp and a space, so a match means a whole line ends with a
    // space followed by text. Any such line returns true.
    bool Logged(const QString& text) const {
        for (const QString& line : ui.logWindow)
            if (line.endsWith(u' ' + text))
                return true;
        return false;
    }

private:
    int fOldFlags;
};

class TGermanLocale {
public:
    TGermanLocale() { QLocale::setDefault(QLocale(QLocale::German)); }
    // This sets the C locale, not whatever locale was the default before.
    ~TGermanLocale() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

// DateText picks one of four shapes. It writes date and time when both parts are present, the date
// alone when the time is under a second, and the time alone when the day part is zero. Zero or any
// negative value gives zeros. Seconds are rounded: 0.41666666666 × 86400 = 35999.99999… rounds to
// 36000 s, which is 10:00:00. 0.99999999999 rounds to 86400 s and moves to the next day.
TEST(UtilsDateText, WritesEachShapeOfDate) {
    struct TCase {
        double value;
        const char* text;
    } cases[] = {
        {kDay + 10.5 / 24, "2025-12-09 10:30:00"},
        {kDay, "2025-12-09"},
        {kDay + 0.4 / 86400, "2025-12-09"}, // less than a whole second
        {10.5 / 24, "10:30:00"},
        {0, "0000-00-00"},
        {-1.5, "0000-00-00"},
        {-0.25, "0000-00-00"},
        {kDay + 0.41666666666, "2025-12-09 10:00:00"}, // 10:00 stored with a rounding error
        {kDay + 0.99999999999, "2025-12-10"},          // rounds up to the next midnight
        {kDay + (23 * 3600 + 59 * 60 + 59) / 86400.0, "2025-12-09 23:59:59"},
        {kDay + 27 + 5.0 / 1440, "2026-01-05 00:05:00"},
        {2958466 + 1.5 / 24, "10000-01-01 01:30:00"}, // a long year takes five digits
        {1.0 / 86400, "00:00:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateText(c.value), QLatin1String(c.text)) << c.value;
}

// The seconds are optional. The all-zero text and the epoch date both read as 0, and two days
// after the epoch reads as 2.
TEST(UtilsDateText, ReadsByCharacterPositions) {
    struct TCase {
        const char* text;
        double value;
    } cases[] = {
        {"2025-12-09 10:30:00", kDay + 10.5 / 24},
        {"2025-12-09", kDay},
        {"2025-12-09 10:30", kDay + 10.5 / 24},
        {"0000-00-00", 0},
        {"1899-12-30", 0},
        {"1900-01-01", 2},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(DateFromText(QLatin1String(c.text)), c.value, 1e-9) << c.text;
}

// Writing, reading and writing again gives the same text, including a value with a rounding error
// and one of a single second.
TEST(UtilsDateText, RoundTripsThroughText) {
    for (double v : {kDay + 10.0 / 24, kDay + 0.41666666666, kDay + 1.0 / 86400, 1.0, 2958465.0}) {
        const QString text = DateText(v);
        EXPECT_EQ(DateText(DateFromText(text)), text) << v;
    }
}

// A bad date part gives 0, while a bad time part keeps the day already converted. For example,
// "25:00:00" after a good date returns kDay. Every failure logs "Date error: " followed by the
// text.
TEST(UtilsDateText, BadTextKeepsWhatConvertedAndLogs) {
    struct TCase {
        const char* text;
        double value;
    } cases[] = {
        {"10:30:00", 0}, // a time alone does not convert
        {"2025-13-01", 0},
        {"2025-02-30", 0},
        {"garbage", 0},
        {"", 0},
        {"2025-12-09 25:00:00", kDay},
        {"2025-12-09 10:xx:00", kDay},
    };
    for (const auto& c : cases) {
        // A new capture for each case means Logged sees only that case's lines.
        TLogCapture log;
        const QString text = QLatin1String(c.text);
        EXPECT_EQ(DateFromText(text), c.value) << c.text;
        EXPECT_TRUE(log.Logged(QStringLiteral("Date error: ") + text)) << c.text;
    }
}

TEST(UtilsDateText, GoodTextLogsNothing) {
    TLogCapture log;
    DateFromText(QStringLiteral("2025-12-09 10:30:00"));
    DateFromText(QStringLiteral("0000-00-00"));
    EXPECT_TRUE(log.ui.logWindow.isEmpty());
}

TEST(UtilsSerial, ConvertsToAndFromLocalDateTime) {
    const QDateTime dt(QDate(2025, 12, 9), QTime(10, 0));
    EXPECT_NEAR(DateTimeToSerial(dt), kDay + 10.0 / 24, 1e-9);
    EXPECT_EQ(SerialToDateTime(kDay + 0.41666666666), dt);
    // Before day 0 the days count back while the time still runs forward from midnight.
    const QDateTime before(QDate(1899, 12, 29), QTime(6, 0));
    EXPECT_NEAR(DateTimeToSerial(before), -1.25, 1e-9);
    EXPECT_EQ(SerialToDateTime(-1.25), before);
    // Values too large to convert, and NaN, give an invalid QDateTime and no date.
    EXPECT_FALSE(SerialToDateTime(1e300).isValid());
    EXPECT_FALSE(SerialToDateTime(std::nan("")).isValid());
    // NowSerial must fall within one second of the current local time.
    EXPECT_NEAR(NowSerial(), DateTimeToSerial(QDateTime::currentDateTime()), 1.0 / 86400);
}

// The resolution is 1/100000 of a day, or 0.864 s, so a gap of 0.3 s compares as the same moment
// and a gap of 2 s does not. The modes these cases show are: 0 is always true, 1 means equal, 3
// means the first is later, and 4 means the first is earlier. Mode 2 is true for later and false
// for earlier, and mode 7 is false.
TEST(UtilsSameDayCompare, ComparesAtOneHundredThousandthOfADay) {
    const double a = kDay + 0.5;
    const double nearly = a + 0.3 / 86400; // within the 0.864 s resolution
    const double later = a + 2.0 / 86400;
    EXPECT_TRUE(SameDayCompare(1, a, nearly));
    EXPECT_FALSE(SameDayCompare(1, a, later));
    EXPECT_TRUE(SameDayCompare(0, a, later));
    EXPECT_TRUE(SameDayCompare(0, a, nearly));
    EXPECT_FALSE(SameDayCompare(2, a, later));
    EXPECT_TRUE(SameDayCompare(2, later, a));
    EXPECT_TRUE(SameDayCompare(3, later, a));
    EXPECT_FALSE(SameDayCompare(3, nearly, a));
    EXPECT_TRUE(SameDayCompare(4, a, later));
    EXPECT_FALSE(SameDayCompare(4, a, nearly));
    EXPECT_FALSE(SameDayCompare(7, a, a));
}

// The engine's date keys and every same-day comparison rest on this rounding agreeing with the
// library's round-half-to-even everywhere, ties, signs and values past the fraction included.
TEST(UtilsSameDayCompare, RoundsExactlyAsTheLibraryDoes) {
    // With the default rounding mode, std::nearbyint rounds half to even, and it serves as the
    // reference. Once scaled by 100000, the two values near 4.5e10 sit either side of 2^52, above
    // which every double is a whole number.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> dates = {0.0, -0.0, 0.5e-5, 1.5e-5, 2.5e-5, -0.5e-5, -2.5e-5,
                                       kDay, kDay + 0.5, kDay + 0.3 / 86400, 45000.123456789,
                                       -693593.75, 1e11, -1e11, 4.5035996273704955e10,
                                       4.5035996273704965e10, 1e300, -1e300, inf, -inf,
                                       std::numeric_limits<double>::denorm_min(),
                                       std::numeric_limits<double>::max()};
    // A fixed seed makes the random dates the same on every run.
    std::mt19937_64 random(20261214);
    std::uniform_real_distribution<double> anyDate(-700000.0, 3000000.0);
    std::vector<double> all = dates;
    for (int i = 0; i < 20000; ++i)
        all.push_back(anyDate(random));
    // Exact ties of the hundred-thousandth, where half to even and half away differ.
    for (int i = -50; i < 50; ++i)
        all.push_back((i + 0.5) / 100000.0);
    for (double date : all) {
        const double expected = std::nearbyint(date * 100000.0);
        const double got = SameDayRound(date);
        // The sign check is separate because EXPECT_EQ treats -0 and +0 as equal. For example,
        // -0.5e-5 scales to -0.5, which must round to -0.0.
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << date;
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << date;
        else
            EXPECT_EQ(got, expected) << std::setprecision(17) << date;
    }
    EXPECT_TRUE(std::isnan(SameDayRound(std::nan(""))));
    // NaN dates are never equal, even in mode 1.
    EXPECT_FALSE(SameDayCompare(1, std::nan(""), std::nan("")));
}

// DateDisplay gives the locale's short date and adds " h:mm" with am/pm unless the time is
// midnight or 23:59. 0:30 shows as 12:30am and noon plus 5 minutes as 12:05pm.
TEST(UtilsDateDisplay, ShowsTimeUnlessMidnightOrEndOfDay) {
    const QString date = QLocale().toString(QDate(2025, 12, 9), QLocale::ShortFormat);
    EXPECT_EQ(DateDisplay(kDay), date);
    EXPECT_EQ(DateDisplay(kDay + (23 * 60 + 59) / 1440.0), date);
    EXPECT_EQ(DateDisplay(kDay + 19.5 / 24), date + QStringLiteral(" 7:30pm"));
    EXPECT_EQ(DateDisplay(kDay + 0.5 / 24), date + QStringLiteral(" 12:30am"));
    EXPECT_EQ(DateDisplay(kDay + (12 * 60 + 5) / 1440.0), date + QStringLiteral(" 12:05pm"));
}

TEST(UtilsDateRangeText, CountsDaysFromTomorrowOrNamesTheDates) {
    // When the range starts tomorrow, the text counts days: start today+1 and end today+7.5 give
    // 7. Otherwise it names both dates, as the second check shows.
    const double today = std::trunc(NowSerial());
    EXPECT_EQ(DateRangeText(today + 7 + 0.5, today + 1), QStringLiteral("in the next 7 days"));
    const QString from = QLocale().toString(QDate(2025, 12, 9), QLocale::ShortFormat);
    const QString to = QLocale().toString(QDate(2025, 12, 15), QLocale::ShortFormat);
    EXPECT_EQ(DateRangeText(kDay + 6, kDay),
              QStringLiteral("from %1 to %2 inclusive").arg(from, to));
}

// DurationText uses days when the hours are a whole multiple of 24, hours when they are whole, and
// minutes otherwise. 30 hours stays as hours, and 1.5 becomes 90 minutes. The unit is not made
// singular ("1 days"), and 0 gives "<Not Specified>".
TEST(UtilsDuration, WritesTheLargestWholeUnit) {
    struct TCase {
        double hours;
        const char* text;
    } cases[] = {
        {0, "<Not Specified>"}, {1.5, "90 minutes"}, {0.25, "15 minutes"}, {48, "2 days"},
        {24, "1 days"},         {5, "5 hours"},      {30, "30 hours"},     {12, "12 hours"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.hours), QLatin1String(c.text)) << c.hours;
}

// Reading accepts singular units. An unknown unit or a missing number gives 0. The final loop
// checks that writing and then reading returns the same hours.
TEST(UtilsDuration, ReadsNumberAndUnit) {
    struct TCase {
        const char* text;
        double hours;
    } cases[] = {
        {"2 days", 48},         {"1 day", 24},
        {"90 minutes", 1.5},    {"1 minute", 1.0 / 60},
        {"5 hours", 5},         {"1.5 hours", 1.5},
        {"<Not Specified>", 0}, {"5 weeks", 0},
        {"many hours", 0},      {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(DurationFromText(QLatin1String(c.text)), c.hours, 1e-12) << c.text;
    for (double h : {1.5, 48.0, 5.0, 0.25})
        EXPECT_DOUBLE_EQ(DurationFromText(DurationText(h)), h);
}

// StrToIntLoose skips leading spaces, takes an optional sign, then reads digits up to the first
// non-digit. It clamps to the int range and gives 0 when there are no digits.
TEST(UtilsStrToIntLoose, TakesTheLeadingNumber) {
    struct TCase {
        const char* text;
        int value;
    } cases[] = {
        {" -12abc", -12},
        {"abc", 0},
        {"", 0},
        {"+7", 7},
        {"-", 0},
        {"42", 42},
        {"3.9", 3},
        {"  8 9", 8},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntLoose(QLatin1String(c.text)), c.value) << c.text;
}

// TextToBool compares the whole text without trimming, so " T" is false. Only the listed
// spellings, ignoring case, and "1" or "-1" are true.
TEST(UtilsBool, TextsAndLenientReading) {
    EXPECT_EQ(BoolText(true), QStringLiteral("T"));
    EXPECT_EQ(BoolText(false), QStringLiteral("F"));
    EXPECT_EQ(BoolWord(true), QStringLiteral("True"));
    EXPECT_EQ(BoolWord(false), QStringLiteral("False"));
    for (const char* t : {"T", "t", "Y", "y", "1", "-1", "YES", "yes", "TRUE", "True"})
        EXPECT_TRUE(TextToBool(QLatin1String(t))) << t;
    for (const char* t : {"F", "N", "0", "", "no", "2", "TRUEish", " T"})
        EXPECT_FALSE(TextToBool(QLatin1String(t))) << t;
}

// RealText writes at most 15 significant digits, so 0.1+0.2 gives "0.3" and 1/3 gives fifteen 3s.
// The exponent uses a capital E with no plus sign and no padding. 1e15 switches to exponent form,
// while the 15-digit 123456789012345 stays plain. -0 is written as "0".
TEST(UtilsReal, WritesShortestFormWithUpperCaseExponent) {
    struct TCase {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {4.009, "4.009"},
        {-0.0, "0"},
        {100, "100"},
        {123456789012345.0, "123456789012345"},
        {1e-6, "1E-6"},
        {-2.5e-10, "-2.5E-10"},
        {1.5e20, "1.5E20"},
        {1e15, "1E15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RealText(c.value), QLatin1String(c.text)) << c.value;
}

// RealFromText trims spaces and accepts either '.' or the locale's decimal separator. Values
// round-trip exactly in both locales.
TEST(UtilsReal, ReadsUnderEitherSeparator) {
    EXPECT_DOUBLE_EQ(RealFromText(QStringLiteral("2.5")), 2.5);
    EXPECT_DOUBLE_EQ(RealFromText(QStringLiteral(" 2,5 ")), 2.5);
    EXPECT_DOUBLE_EQ(RealFromText(QStringLiteral("1E-6")), 1e-6);
    EXPECT_DOUBLE_EQ(RealFromText(QStringLiteral("-3")), -3);
    for (double v : {0.3, 2.5, 1e-6, 1.5e20, -7.25, 123456.789})
        EXPECT_EQ(RealFromText(RealText(v)), v);

    TGermanLocale german;
    EXPECT_EQ(DecimalSeparator(), QChar(u','));
    EXPECT_EQ(RealText(2.5), QStringLiteral("2,5"));
    EXPECT_EQ(RealText(1.5e-7), QStringLiteral("1,5E-7"));
    EXPECT_DOUBLE_EQ(RealFromText(QStringLiteral("2,5")), 2.5);
    EXPECT_DOUBLE_EQ(RealFromText(QStringLiteral("2.5")), 2.5);
    // A group separator mixed with the decimal separator is rejected, not skipped.
    EXPECT_THROW(RealFromText(QStringLiteral("1.234,5")), EConvertError);
    for (double v : {0.3, 2.5, 1e-6, 1.5e20, -7.25, 123456.789})
        EXPECT_EQ(RealFromText(RealText(v)), v);
}

// NaN, infinities and overflow such as 1e999 are rejected like any other text. The error message
// quotes the text in single quotes.
TEST(UtilsReal, RejectsWhatIsNotANumber) {
    for (const char* t : {"abc", "", "  ", "2.5x", "1,234.5", "nan", "inf", "-inf", "1e999"})
        EXPECT_THROW(RealFromText(QLatin1String(t)), EConvertError) << t;
    try {
        RealFromText(QStringLiteral("x1"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("'x1'"), std::string::npos);
    }
}

TEST(UtilsRealFixed, UsesTheLocaleSeparator) {
    // RealFixed rounds to the given number of decimals, uses the locale's decimal separator and
    // adds no grouping.
    EXPECT_EQ(RealFixed(1234.567, 2), QStringLiteral("1234.57"));
    TGermanLocale german;
    EXPECT_EQ(RealFixed(1234.567, 2), QStringLiteral("1234,57"));
}

// SplitFirst sets head to the text before the first separator and leaves the rest in text. The
// match ignores case ("and" finds "AND"). With no match, or an empty separator, head gets the
// whole text and text becomes empty. The old head value is always replaced.
TEST(UtilsText, SplitFirstTakesTheHead) {
    struct TCase {
        const char* text;
        const char* sep;
        const char* head;
        const char* rest;
    } cases[] = {
        {"a;b;c", ";", "a", "b;c"}, {"oneANDtwo", "and", "one", "two"}, {"abc", ";", "abc", ""},
        {";x", ";", "", "x"},       {"a=>b", "=>", "a", "b"},           {"abc", "", "abc", ""},
    };
    for (const auto& c : cases) {
        QString text = QLatin1String(c.text);
        QString head = QStringLiteral("old");
        SplitFirst(text, QLatin1String(c.sep), head);
        EXPECT_EQ(head, QLatin1String(c.head)) << c.text;
        EXPECT_EQ(text, QLatin1String(c.rest)) << c.text;
    }
}

TEST(UtilsText, ReplaceHelpers) {
    EXPECT_EQ(ReplaceAll(QStringLiteral("a-b-c"), QStringLiteral("-"), QStringLiteral("--")),
              QStringLiteral("a--b--c"));
    // ReplaceAll is case-sensitive, and an empty pattern leaves the text unchanged.
    EXPECT_EQ(ReplaceAll(QStringLiteral("aAa"), QStringLiteral("a"), QStringLiteral("x")),
              QStringLiteral("xAx"));
    EXPECT_EQ(ReplaceAll(QStringLiteral("abc"), QString(), QStringLiteral("x")),
              QStringLiteral("abc"));
    QString t = QStringLiteral("a_b_c");
    ReplaceChar(t, u'_', u' ');
    EXPECT_EQ(t, QStringLiteral("a b c"));
}

// Each char 1 mark is replaced by a separator that does not occur in the text. The cases show ';'
// used first, '|' when ';' is present, '||' when both are, and '<nl>' when '||' is too. Text
// without a mark is returned unchanged.
TEST(UtilsText, ChooseSeparatorTakesTheFirstUnusedOne) {
    const QChar mark(1);
    EXPECT_EQ(ChooseSeparator(QStringLiteral("a") + mark + "b"), QStringLiteral("a;b"));
    EXPECT_EQ(ChooseSeparator(QStringLiteral("a;x") + mark + "b"), QStringLiteral("a;x|b"));
    EXPECT_EQ(ChooseSeparator(QStringLiteral("a;|,") + mark + "b"), QStringLiteral("a;|,||b"));
    EXPECT_EQ(ChooseSeparator(QStringLiteral("a;||,") + mark + "b"), QStringLiteral("a;||,<nl>b"));
    EXPECT_EQ(ChooseSeparator(QStringLiteral("a;b")), QStringLiteral("a;b"));
}

// DigitsOnly keeps only digits. A leading 0 is replaced by the given country code ("021…" becomes
// "6421…"). A number starting with '+' keeps its digits as written, and one without a leading 0
// gets no prefix.
TEST(UtilsText, DigitsOnlyAndQuoted) {
    EXPECT_EQ(DigitsOnly(QStringLiteral("021 555-1234"), QStringLiteral("64")),
              QStringLiteral("64215551234"));
    EXPECT_EQ(DigitsOnly(QStringLiteral("(555) 12-34"), QStringLiteral("64")),
              QStringLiteral("5551234"));
    EXPECT_EQ(DigitsOnly(QStringLiteral("+64 21 555"), QStringLiteral("64")),
              QStringLiteral("6421555"));
    EXPECT_EQ(Quoted(QStringLiteral("a b")), QStringLiteral("\"a b\""));
}

// Matching covers the whole text and is case-sensitive, and an empty pattern matches anything. '*'
// matches any run of characters, '?' one letter or digit but not '-', and '9' one digit. '#'
// matches one or more digits and '%' one or more letters, both greedy. A backslash makes the next
// character literal, so "*_99" needs exactly two digits after an underscore.
TEST(UtilsMatchPattern, Table) {
    struct TCase {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"anything", "", true},
        {"", "", true},
        {"", "*", true},
        {"abc", "*", true},
        {"abc", "abc", true},
        {"abc", "ABC", false},
        {"abcd", "abc", false},
        {"abc", "abcd", false},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "a*c", true},
        {"ac", "a*c", true},
        {"abcbc", "*bc", true},
        {"abcbd", "*bc", false},
        {"a1", "a?", true},
        {"ab", "a?", true},
        {"a-", "a?", false},
        {"a", "a?", false},
        {"x7", "x9", true},
        {"xy", "x9", false},
        {"12345", "#", true},
        {"", "#", false},
        {"12a", "#", false},
        {"12a", "#%", true},
        {"abc", "%", true},
        {"ab1", "%", false},
        {"Role_07", "*_99", true},
        {"Role_7", "*_99", false},
        {"Role_107", "*_99", false},
        {"Role_1_07", "*_99", true},
        {"Role_07", "*_#", true},
        // '#' takes every digit and never gives one back, so a second '#' finds none.
        {"Role_07", "*_##", false},
        {"12345", "#5", false},
        {"abcd", "%d", false},
        {"C:\\", "?:\\\\", true},
        {"a*b", "a\\*b", true},
        {"axb", "a\\*b", false},
        {"a?", "a\\?", true},
        {"a9", "a\\9", true},
        {"a5", "a\\9", false},
        {"Kestrova - Sample.ros", "Kestrova*", true},
        {"Notepad", "Kestrova*", false},
        {"a*b*c*d", "*a*b*c*d*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchPattern(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match)
            << c.text << " / " << c.pattern;
}

// The text has 20000 characters and the pattern 40 stars. A plain backtracking matcher would blow
// up on the failing "*b" case, so the test gives all three matches 5 s.
TEST(UtilsMatchPattern, ManyStarsOnALongTextStayFast) {
    const QString text = QString(20000, u'a');
    QString pattern;
    for (int i = 0; i < 40; ++i)
        pattern += QStringLiteral("*a");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(MatchPattern(text, pattern + QStringLiteral("*b")));
    EXPECT_TRUE(MatchPattern(text, pattern + QStringLiteral("*")));
    EXPECT_TRUE(MatchPattern(text + QStringLiteral("123"), pattern + QStringLiteral("*#")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// FileStem drops everything from the first dot of the file name, so "c.tar.gz" becomes "c", while
// a dot in a folder is ignored. UpperExt takes only the last extension, in upper case and without
// the dot. ChangeExt adds the dot if it is missing and removes the extension when given an empty
// one. FolderOf keeps the trailing slash and is empty for a bare name.
TEST(UtilsFileNames, SplitPaths) {
    EXPECT_EQ(FileNameOnly(QStringLiteral("/a/b/c.tar.gz")), QStringLiteral("c.tar.gz"));
    EXPECT_EQ(FileNameOnly(QStringLiteral("c.ros")), QStringLiteral("c.ros"));
    EXPECT_EQ(FileStem(QStringLiteral("/a.d/b/c.tar.gz")), QStringLiteral("c"));
    EXPECT_EQ(FileStem(QStringLiteral("/a.d/b/noext")), QStringLiteral("noext"));
    EXPECT_EQ(UpperExt(QStringLiteral("/a/b/c.tar.gz")), QStringLiteral("GZ"));
    EXPECT_EQ(UpperExt(QStringLiteral("/a.d/noext")), QString());
    EXPECT_EQ(ChangeExt(QStringLiteral("/a/r.ros"), QStringLiteral(".kve")),
              QStringLiteral("/a/r.kve"));
    EXPECT_EQ(ChangeExt(QStringLiteral("/a/r.ros"), QStringLiteral("kve")),
              QStringLiteral("/a/r.kve"));
    EXPECT_EQ(ChangeExt(QStringLiteral("/a.d/r"), QStringLiteral(".bak")),
              QStringLiteral("/a.d/r.bak"));
    EXPECT_EQ(ChangeExt(QStringLiteral("/a/r.ros"), QString()), QStringLiteral("/a/r"));
    EXPECT_EQ(FolderOf(QStringLiteral("/a/b/c.ros")), QStringLiteral("/a/b/"));
    EXPECT_EQ(FolderOf(QStringLiteral("c.ros")), QString());
}

class UtilsFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.path() + u'/' + name; }
    // Touch writes the data and then sets the modification time ageSeconds in the past; a negative
    // age puts it in the future. A failed ASSERT here returns only from Touch, not from the test.
    void Touch(const QString& path, const QByteArray& data, int ageSeconds) {
        WriteAll(path, data);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                      QFileDevice::FileModificationTime);
    }
};

// ForceFolderFor creates every folder on the file's path but not the file, and returns true when
// the folders already exist.
TEST_F(UtilsFiles, ForceFolderForCreatesEveryMissingFolder) {
    const QString file = Path(QStringLiteral("x/y/z/file.txt"));
    EXPECT_TRUE(ForceFolderFor(file));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("x/y/z"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(ForceFolderFor(file)); // already there
}

// A plain file in the path stops the folder from being made. The failure is logged with the folder
// path.
TEST_F(UtilsFiles, ForceFolderForLogsFailure) {
    TLogCapture log;
    WriteAll(Path(QStringLiteral("plain")), "x");
    const QString folder = Path(QStringLiteral("plain/sub"));
    EXPECT_FALSE(ForceFolderFor(folder + QStringLiteral("/f.txt")));
    EXPECT_TRUE(log.Logged(QStringLiteral("unable to create: ") + folder));
}

// DeleteFileChecked counts a missing file as deleted. DeleteFiles removes the files in a folder,
// hidden ones included, but leaves subfolders.
TEST_F(UtilsFiles, DeleteHelpers) {
    const QString a = Path(QStringLiteral("a.txt"));
    WriteAll(a, "x");
    EXPECT_TRUE(DeleteFileChecked(QStringLiteral("Test"), a));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(DeleteFileChecked(QStringLiteral("Test"), a)); // absent counts as deleted

    QDir(dir.path()).mkpath(QStringLiteral("box/sub"));
    WriteAll(Path(QStringLiteral("box/1.txt")), "1");
    WriteAll(Path(QStringLiteral("box/.hidden")), "2");
    DeleteFiles(Path(QStringLiteral("box")));
    EXPECT_EQ(QDir(Path(QStringLiteral("box"))).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("box/sub"))).isDir());
}

// IsNewer is false when the source is missing and true when the destination is. The copy keeps the
// source's time, so a second CopyIfNewer does nothing. A destination 10 s newer blocks the copy,
// and a source dated in the future goes through.
TEST_F(UtilsFiles, CopyIfNewerCopiesOnlyANewerSource) {
    const QString a = Path(QStringLiteral("a.txt"));
    const QString b = Path(QStringLiteral("b.txt"));
    EXPECT_FALSE(IsNewer(a, b)); // neither exists
    Touch(a, "new", 10);
    EXPECT_TRUE(IsNewer(a, b)); // b absent
    EXPECT_TRUE(CopyIfNewer(a, b));
    EXPECT_EQ(ReadAll(b), QByteArray("new"));
    EXPECT_FALSE(IsNewer(a, b)); // the copy keeps the source's time
    EXPECT_FALSE(CopyIfNewer(a, b));

    Touch(b, "newer", 0);
    EXPECT_FALSE(CopyIfNewer(a, b));
    EXPECT_EQ(ReadAll(b), QByteArray("newer"));
    Touch(a, "newest", -100);
    EXPECT_TRUE(CopyIfNewer(a, b));
    EXPECT_EQ(ReadAll(b), QByteArray("newest"));

    // The destination differs from the source only by letter case in the file name. It is treated
    // as the same file, so nothing is copied.
    EXPECT_FALSE(CopyIfNewer(a, a.toUpper().replace(dir.path().toUpper(), dir.path())));
}

// FileSizeOf gives 0 for a missing file. ContentTypeOf goes by the extension alone, ignoring case,
// so the file need not exist. An unknown extension or none at all gives "application/unknown".
TEST_F(UtilsFiles, SizeAndContentType) {
    const QString a = Path(QStringLiteral("a.bin"));
    WriteAll(a, QByteArray(1234, 'x'));
    EXPECT_EQ(FileSizeOf(a), 1234);
    EXPECT_EQ(FileSizeOf(Path(QStringLiteral("missing"))), 0);
    EXPECT_EQ(ContentTypeOf(QStringLiteral("/nowhere/report.pdf")),
              QStringLiteral("application/pdf"));
    EXPECT_EQ(ContentTypeOf(QStringLiteral("/nowhere/page.HTML")), QStringLiteral("text/html"));
    EXPECT_EQ(ContentTypeOf(QStringLiteral("/nowhere/file.qqzzy")),
              QStringLiteral("application/unknown"));
    EXPECT_EQ(ContentTypeOf(QStringLiteral("/nowhere/noext")),
              QStringLiteral("application/unknown"));
}

namespace {
// Records each pattern it receives and always returns 42, so the test can see what
// FindWindowByTitle passes on.
class TWindowFinder : public TScriptedInteraction {
public:
    QStringList patterns;
    quintptr FindWindowByTitle(const QString& pattern) override {
        patterns << pattern;
        return 42;
    }
};
} // namespace

// The free functions reach the scripted interaction created here. With no queued answer an OK box
// gives mrOK, and a queued answer is used for the next box. FindWindowByTitle adds '*' to a title
// with no star and passes a pattern with one unchanged. KeyIsDown reads the scripted shiftDown
// flag.
TEST(UtilsInteraction, ForwardsToTheFrontEnd) {
    TWindowFinder ui;
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Saved."), mtInformation, mbOK), mrOK);
    ui.answers.push_back(mrYes);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Save?"), mtConfirmation, mbYesNo), mrYes);
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Kestrova"));
    EXPECT_EQ(ui.shown[1].text, QStringLiteral("Save?"));
    EXPECT_EQ(ui.shown[1].type, mtConfirmation);

    EXPECT_EQ(FindWindowByTitle(QStringLiteral("Kestrova Help")), 42u);
    FindWindowByTitle(QStringLiteral("Kes*Help"));
    EXPECT_EQ(ui.patterns,
              QStringList({QStringLiteral("Kestrova Help*"), QStringLiteral("Kes*Help")}));

    ui.shiftDown = true;
    EXPECT_TRUE(KeyIsDown(vkShift));
    EXPECT_FALSE(KeyIsDown(vkControl));
}

// The description must end with a " (Build …)" part.
TEST(UtilsSystem, OSDescriptionNamesSystemAndBuild) {
    const QString d = OSDescription();
    EXPECT_FALSE(d.isEmpty());
    EXPECT_TRUE(d.contains(QStringLiteral(" (Build "))) << d.toStdString();
    EXPECT_TRUE(d.endsWith(u')')) << d.toStdString();
}
