/*
 * These tests check FormatDelphiDateTime, which formats a day count with a fractional time of day
 * using format tokens, and DateCaption, which builds multi-part captions from a '|'-separated
 * format with event and comment placeholders. Locale-dependent results are compared with what
 * QLocale gives at run time, not with fixed text.
 */
#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

#include "foundation/date_format.h"

namespace {

// Tuesday 9 December 2025, 19:05:07.250.
const double kEvening = 46000 + (19 * 3600 + 5 * 60 + 7.25) / 86400.0;
// The separator DateCaption puts between caption parts.
const QString kBreak = QString(kCaptionBreak);

// Depends on the current locale, so the expected text is computed rather than written out.
QString ShortDate() {
    return QLocale().toString(QDate(2025, 12, 9), QLocale::ShortFormat);
}

} // namespace

// "m" is the month unless it follows an hour token, token letters match in either case, and "z"
// gives milliseconds (250 from the .25 second). An am/pm marker switches the hour to a 12-hour
// clock and takes its case from the format. Quoted text is copied as it stands, an unclosed quote
// runs to the end, and unknown characters pass through.
TEST(DateFormat, Tokens) {
    struct TCase {
        const char* format;
        const char* text;
    } cases[] = {
        {"mmm-dd", "Dec-09"},
        {"mmmm d", "December 9"},
        {"m/d/yy", "12/9/25"},
        {"yyyy-mm-dd", "2025-12-09"},
        {"y", "25"},
        {"ddd", "Tue"},
        {"dddd", "Tuesday"},
        {"aaa aaaa", "Tue Tuesday"},
        {"hh:nn", "19:05"},
        {"hh:mm", "19:05"}, // m right after h is minutes
        {"HH:MM:SS", "19:05:07"},
        {"h:n:s", "19:5:7"},
        {"mm", "12"},
        {"z zzz", "250 250"},
        {"h:nnam/pm", "7:05pm"},
        {"h:nn AM/PM", "7:05 PM"},
        {"h a/p", "7 p"},
        {"hh ampm", "07 PM"},
        {"'Week of' d", "Week of 9"},
        {"\"dd\" dd", "dd 09"},
        {"'open", "open"},
        {"[q] #1", "[q] #1"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDelphiDateTime(QLatin1String(c.format), kEvening), QLatin1String(c.text))
            << c.format;
}

// On a 12-hour clock, hour 0 shows as 12 am and hour 12 as 12 pm; without a marker, hour 0 shows
// as 0.
TEST(DateFormat, TwelveHourClockAroundMidnightAndNoon) {
    const double day = 46000;
    EXPECT_EQ(FormatDelphiDateTime(QStringLiteral("h:nn am/pm"), day + 0.5 / 24),
              QStringLiteral("12:30 am"));
    EXPECT_EQ(FormatDelphiDateTime(QStringLiteral("h:nn am/pm"), day + 12.5 / 24),
              QStringLiteral("12:30 pm"));
    // 0.41666666666 days is 9.99999999984 hours, so the time must be rounded rather than
    // truncated, which would show 09:59:59.
    EXPECT_EQ(FormatDelphiDateTime(QStringLiteral("h:nn"), day + 0.5 / 24), QStringLiteral("0:30"));
    // 10:00 held with a rounding error still shows as 10:00.
    EXPECT_EQ(FormatDelphiDateTime(QStringLiteral("hh:nn:ss"), day + 0.41666666666),
              QStringLiteral("10:00:00"));
}

// "ddddd" and "dddddd" give the locale's short and long date, and "c" gives the short date plus
// the long time.
TEST(DateFormat, LocaleForms) {
    EXPECT_EQ(FormatDelphiDateTime(QStringLiteral("ddddd"), kEvening), ShortDate());
    EXPECT_EQ(FormatDelphiDateTime(QStringLiteral("dddddd"), kEvening),
              QLocale().toString(QDate(2025, 12, 9), QLocale::LongFormat));
    EXPECT_EQ(FormatDelphiDateTime(QStringLiteral("c"), kEvening),
              ShortDate() + QStringLiteral(" 19:05:07"));
    // A whole day count has no time part, so "c" gives the date alone.
    EXPECT_EQ(FormatDelphiDateTime(QStringLiteral("c"), 46000), ShortDate());
    EXPECT_EQ(LocaleLongTime(kEvening), QStringLiteral("19:05:07"));
    EXPECT_EQ(LocaleShortDate(kEvening), ShortDate());
    // A value far out of range gives empty text, not a wrapped or garbage date.
    EXPECT_TRUE(FormatDelphiDateTime(QStringLiteral("dd"), 1e300).isEmpty());
}

TEST(DateFormat, CaptionWithPlaceholdersAndBreaks) {
    // In h the event is not a placeholder; in v the first part mixes date tokens with text.
    const QString h = QStringLiteral("mmm-dd|hh:nn|ddd|<COMMENT>");
    const QString v = QStringLiteral("ddddd ddd hh:mm|<EVENT>|<COMMENT>");
    // A part whose placeholder is empty is dropped along with its break, and an event missing from
    // the format is not shown.
    EXPECT_EQ(DateCaption(h, kEvening, false, QStringLiteral("Mass"), QString()),
              QStringLiteral("Dec-09") + kBreak + "19:05" + kBreak + "Tue");
    EXPECT_EQ(DateCaption(h, kEvening, false, QString(), QStringLiteral("Choir")),
              QStringLiteral("Dec-09") + kBreak + "19:05" + kBreak + "Tue" + kBreak + "Choir");
    // Names are never read as date parts; a locked date starts with "%".
    EXPECT_EQ(DateCaption(v, kEvening, true, QStringLiteral("Morning Mass"), QStringLiteral("hh")),
              QStringLiteral("%") + ShortDate() + " Tue 19:05" + kBreak + "Morning Mass" + kBreak +
                  "hh");
    EXPECT_EQ(DateCaption(v, kEvening, false, QString(), QString()),
              ShortDate() + QStringLiteral(" Tue 19:05"));
    // With every part empty, only the "%" of the locked date remains.
    EXPECT_EQ(DateCaption(QStringLiteral("<EVENT>||"), kEvening, true, QString(), QString()),
              QStringLiteral("%"));
    // Several placeholders in one part are filled in the order of the format.
    EXPECT_EQ(DateCaption(QStringLiteral("<COMMENT><EVENT>"), kEvening, false, QStringLiteral("E"),
                          QStringLiteral("C")),
              QStringLiteral("CE"));
}
