/*
 * Tests date records and date ranges, where a date is a day serial number and the time of day is
 * its fraction. Overlap checks on bare TDateRec values run from a case table in both argument
 * orders. TDateRange tests cover how the start and end setters affect each other, the generated
 * and view names, and the all-day and day tests. TDateRangeList tests cover lookups across
 * overlapping ranges and a load and save round trip through tagged lines, with ranges added
 * through the list so that names stay unique within it.
 */
#include <QDate>
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include "domain/date_rec.h"
#include "foundation/date_format.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "tests/support/qt_print.h"

namespace {

// One second as a fraction of a day, on the same day-serial scale that At and Day return.
constexpr double kSecond = 1.0 / 86400.0;

// Only the start serial and the duration in hours are set; every other field keeps the TDateRec
// default.
TDateRec Rec(double date, double hours) {
    TDateRec rec;
    rec.Date = date;
    rec.DurationHours = hours;
    return rec;
}

} // namespace

// The cases pin the tolerance: a runs 11:00–12:00, and b starting 0.3 s before noon still counts
// as touching, while a full second of overlap counts. A zero-length record counts when it lies
// strictly inside the other record, but not when it sits on the other's start.
TEST(DateRecOverlap, TouchingAndToleranceTable) {
    const double noon = At(2024, 6, 10, 12);
    struct TCase {
        const char* what;
        TDateRec a;
        TDateRec b;
        bool overlap;
    } cases[] = {
        {"touching", Rec(noon - 1.0 / 24, 1), Rec(noon, 1), false},
        {"0.3 s apart counts as touching", Rec(noon - 1.0 / 24, 1), Rec(noon - 0.3 * kSecond, 1),
         false},
        {"one second of overlap", Rec(noon - 1.0 / 24, 1), Rec(noon - kSecond, 1), true},
        {"contained", Rec(noon - 2.0 / 24, 4), Rec(noon, 1), true},
        {"zero length inside", Rec(noon - 1.0 / 24, 2), Rec(noon, 0), true},
        {"zero length at the start", Rec(noon, 2), Rec(noon, 0), false},
        {"disjoint", Rec(noon, 1), Rec(noon + 1, 1), false},
    };
    // Each pair is checked in both orders, so DateRecsOverlap must give the same answer either
    // way.
    for (const TCase& c : cases) {
        EXPECT_EQ(DateRecsOverlap(c.a, c.b), c.overlap) << c.what;
        EXPECT_EQ(DateRecsOverlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
    }
}

TEST(DateRecRange, StartAndEndRules) {
    TDateRangeList list;
    TDateRange* range = list.AddItem(0);
    range->SetEndDate(Day(2024, 6, 12));
    // A zero start is stored as given and not replaced.
    range->SetStartDate(0);
    EXPECT_EQ(range->StartDate(), 0);

    TDateRange created(&list, 0, Day(2024, 6, 12));
    EXPECT_EQ(created.StartDate(), 0);
    EXPECT_EQ(created.EndDate(), Day(2024, 6, 12));

    // Moving the start back, still before the end, leaves the end untouched.
    range->SetStartDate(Day(2024, 6, 10));
    EXPECT_EQ(range->EndDate(), Day(2024, 6, 12));
    range->SetStartDate(Day(2024, 6, 15));
    EXPECT_EQ(range->EndDate(), Day(2024, 6, 15)) << "a later start drags the end along";
    range->SetEndDate(Day(2024, 6, 1));
    EXPECT_EQ(range->EndDate(), Day(2024, 6, 1)) << "an earlier end is kept as given";
    EXPECT_EQ(range->StartDate(), Day(2024, 6, 15));
}

// The name is built from the dates plus the comment, and a clash with another range in the same
// list gets a numeric suffix.
TEST(DateRecRange, NameFollowsDatesAndStaysUnique) {
    TDateRangeList list(nullptr, QStringLiteral("IncludeDates"));
    TDateRange* day = list.AddItem(0);
    day->SetStartDate(Day(2024, 6, 10));
    day->SetEndDate(At(2024, 6, 10, 23, 59, 59));
    day->SetComment(QStringLiteral("Holiday"));
    EXPECT_EQ(day->Name(), QStringLiteral("2024-06-10 Holiday"));

    TDateRange* twin = list.AddItem(0);
    twin->SetStartDate(Day(2024, 6, 10));
    twin->SetEndDate(At(2024, 6, 10, 23, 59, 59));
    twin->SetComment(QStringLiteral("Holiday"));
    EXPECT_EQ(twin->Name(), QStringLiteral("2024-06-10 Holiday_01"));

    TDateRange* span = list.AddItem(0);
    span->SetStartDate(At(2024, 6, 10, 9));
    span->SetEndDate(At(2024, 6, 10, 17));
    EXPECT_EQ(span->Name(), QStringLiteral("2024-06-10 09:00:00...2024-06-10 17:00:00"));
    // The explicit name does not last: setting the comment rebuilds the name from the dates.
    span->SetName(QStringLiteral("anything"));
    span->SetComment(QStringLiteral("Shift"));
    EXPECT_EQ(span->Name(), QStringLiteral("2024-06-10 09:00:00...2024-06-10 17:00:00 Shift"));

    // When both ends fall at midnight the name shows only the dates.
    TDateRange* days = list.AddItem(0);
    days->SetStartDate(Day(2024, 6, 10));
    days->SetEndDate(Day(2024, 6, 12));
    EXPECT_EQ(days->Name(), QStringLiteral("2024-06-10...2024-06-12"));
}

TEST(DateRecRange, AllDayAndDayTests) {
    TDateRangeList list;
    TDateRange* range = list.AddItem(0);
    range->SetStartDate(Day(2024, 6, 10));
    range->SetEndDate(At(2024, 6, 10, 23, 59, 59));
    EXPECT_TRUE(range->AllDayEvent());
    range->SetEndDate(Day(2024, 6, 11));
    EXPECT_TRUE(range->AllDayEvent()) << "an end at midnight";
    EXPECT_FALSE(range->SingleDay());
    // With a 09:00 start the range is no longer all-day, even though the end is still midnight.
    range->SetStartDate(At(2024, 6, 10, 9));
    EXPECT_FALSE(range->AllDayEvent());

    range->SetEndDate(At(2024, 6, 12, 15));
    // SetAllDayEvent(false) leaves the dates alone. SetAllDayEvent(true) moves the start to
    // midnight and the end to 23:59:59 of the end's day, so 15:00 on the 12th becomes 23:59:59.
    range->SetAllDayEvent(false);
    EXPECT_EQ(range->StartDate(), At(2024, 6, 10, 9));
    range->SetAllDayEvent(true);
    EXPECT_EQ(range->StartDate(), Day(2024, 6, 10));
    EXPECT_NEAR(range->EndDate(), At(2024, 6, 12, 23, 59, 59), 1e-9);
    EXPECT_EQ(range->Name(), QStringLiteral("2024-06-10...2024-06-12 23:59:59"));

    // SameDay accepts any time on any day from the start day through the end day.
    EXPECT_TRUE(range->SameDay(At(2024, 6, 12, 23, 59, 59)));
    EXPECT_TRUE(range->SameDay(At(2024, 6, 10, 0, 0, 1)));
    EXPECT_FALSE(range->SameDay(Day(2024, 6, 13)));
    EXPECT_TRUE(range->Includes(Day(2024, 6, 10)));
    EXPECT_FALSE(range->Includes(Day(2024, 6, 10) - 1e-9)) << "exact comparison";
    // From the 10th at 00:00 to the 12th at 23:59:59 is three days less one second, or 72 − 1/3600
    // hours.
    EXPECT_NEAR(range->DurationHours(), 72 - 1.0 / 3600, 1e-6);

    const TDateRec rec = range->AsDateRec();
    EXPECT_EQ(rec.Date, range->StartDate());
    EXPECT_FALSE(rec.Locked);
    // A record that starts inside the range counts even though it runs past the end. One that
    // starts after the end does not.
    EXPECT_TRUE(range->IncludesEx(Rec(At(2024, 6, 12, 23), 2)));
    EXPECT_FALSE(range->IncludesEx(Rec(Day(2024, 6, 13), 2)));
}

// The view name uses the locale short date. A timed single day adds 12-hour times, an all-day
// single day adds only the comment, and a span of days joins two short dates with "...".
TEST(DateRecRange, ViewNames) {
    TDateRangeList list;
    TDateRange* shift = list.AddItem(0);
    shift->SetStartDate(At(2024, 6, 10, 9));
    shift->SetEndDate(At(2024, 6, 10, 17));
    shift->SetComment(QStringLiteral("Fair"));
    EXPECT_EQ(shift->ViewName(),
              LocaleShortDate(Day(2024, 6, 10)) + QStringLiteral(" 09:00 AM to 05:00 PM Fair"));

    TDateRange* day = list.AddItem(0);
    day->SetStartDate(Day(2024, 6, 10));
    day->SetEndDate(At(2024, 6, 10, 23, 59, 59));
    day->SetComment(QStringLiteral("Off"));
    EXPECT_EQ(day->ViewName(), LocaleShortDate(Day(2024, 6, 10)) + QStringLiteral(" Off"));

    day->SetEndDate(At(2024, 6, 14, 23, 59, 59));
    day->SetComment(QString());
    EXPECT_EQ(day->ViewName(), LocaleShortDate(Day(2024, 6, 10)) + QStringLiteral("...") +
                                   LocaleShortDate(Day(2024, 6, 14)));
}

TEST(DateRecRangeList, LookupsWalkInOrder) {
    TDateRangeList list;
    TDateRange* early = list.AddItem(0);
    early->SetStartDate(Day(2024, 6, 1));
    early->SetEndDate(Day(2024, 6, 30));
    early->SetComment(QStringLiteral("June"));
    TDateRange* mid = list.AddItem(0);
    mid->SetStartDate(Day(2024, 6, 10));
    mid->SetEndDate(Day(2024, 6, 20));
    mid->SetComment(QStringLiteral("Camp"));
    TDateRange* midTwin = list.AddItem(0);
    midTwin->SetStartDate(Day(2024, 6, 10));
    midTwin->SetEndDate(Day(2024, 6, 25));
    midTwin->SetComment(QStringLiteral("Later twin"));

    // FindDateTime matches a range's start within a sub-second tolerance and returns the first
    // range in list order, so mid is returned and not midTwin. The 11th lies inside ranges but is
    // no range's start, so it finds nothing.
    EXPECT_EQ(list.FindDateTime(Day(2024, 6, 10) + 0.2 * kSecond), mid);
    EXPECT_EQ(list.FindDateTime(Day(2024, 6, 11)), nullptr);
    EXPECT_EQ(list.GetComment(Day(2024, 6, 15)), QStringLiteral("Camp"))
        << "latest start wins, the first of a tie";
    EXPECT_EQ(list.GetComment(Day(2024, 6, 5)), QStringLiteral("June"));
    EXPECT_EQ(list.GetComment(Day(2024, 7, 5)), QString());
    // Includes treats the end as inclusive. IncludesEx, by contrast, rejects a record that starts
    // exactly at the last end.
    EXPECT_TRUE(list.Includes(Day(2024, 6, 30)));
    EXPECT_FALSE(list.Includes(Day(2024, 6, 30) + kSecond));
    EXPECT_TRUE(list.IncludesEx(Rec(Day(2024, 6, 30) - 1.0 / 24, 2)));
    EXPECT_FALSE(list.IncludesEx(Rec(Day(2024, 6, 30), 2)));
}

// On load, a stored Name is ignored and rebuilt from the dates, an unknown tag is skipped, and the
// .LT./.GT. escapes decode to angle brackets. On save, neither the Name nor the unknown tag is
// written back.
TEST(DateRecRangeList, RoundTripKeepsLinesAndRebuildsNames) {
    const QStringList lines = {
        QStringLiteral("<IncludeDates>"),
        QStringLiteral("\t<DateRange ID=\"4\">"),
        QStringLiteral("\t\t<StartDate>2024-06-10 09:00:00</StartDate>"),
        QStringLiteral("\t\t<EndDate>2024-06-10 17:30:00</EndDate>"),
        QStringLiteral("\t\t<Comment>Fair .LT.B.GT.</Comment>"),
        QStringLiteral("\t</DateRange>"),
        QStringLiteral("\t<DateRange ID=\"7\">"),
        QStringLiteral("\t\t<Enabled>F</Enabled>"),
        QStringLiteral("\t\t<StartDate>2024-06-11</StartDate>"),
        QStringLiteral("\t\t<EndDate>2024-06-11 23:59:59</EndDate>"),
        QStringLiteral("\t</DateRange>"),
        QStringLiteral("</IncludeDates>"),
    };
    TDateRangeList list(nullptr, QStringLiteral("IncludeDates"));
    QStringList withName = lines;
    // The higher index is inserted first so that index 10 still points at the second range's
    // closing tag. The unknown tag then lands between StartDate and EndDate.
    withName.insert(10, QStringLiteral("\t\t<Name>Stale</Name>"));
    withName.insert(3, QStringLiteral("\t\t<Unknown>x</Unknown>"));
    LoadLines(list, withName);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0)->Name(),
              QStringLiteral("2024-06-10 09:00:00...2024-06-10 17:30:00 Fair <B>"));
    EXPECT_EQ(list.At(1)->Name(), QStringLiteral("2024-06-11"));
    EXPECT_FALSE(list.At(1)->Enabled);
    EXPECT_EQ(SaveLines(list), lines);
}
