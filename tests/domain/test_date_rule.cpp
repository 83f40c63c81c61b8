/*
 * Tests TDateSpec recurrence rules, which expand into date records within a horizon set by the
 * fixture roster's start and end dates and its look-back days. The fixture clears the roster, sets
 * the horizon through Period, and adds specs through a TDateSpecList. The horizon must be set
 * before the first GetDates or DateCount call, because a non-empty expansion stays cached until
 * SetDates(nullptr). Case tables cover expansion for each interval, ad-hoc specs against the
 * horizon, copying another event's dates, includes and overlaps, end-date and all-day editing,
 * descriptions and cycles, and tag-file round trips including legacy tags.
 */
#include <QDate>
#include <functional>
#include <gtest/gtest.h>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "foundation/date_format.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

// Time of day as a fraction of a day: Time(9, 30) is 570/1440.
double Time(int h, int n = 0) {
    return (h * 60 + n) / 1440.0;
}

// DateText omits the time at midnight ("2024-12-30") and adds it otherwise ("2024-06-10
// 10:00:00").
QStringList Texts(const TDateArray& dates) {
    QStringList texts;
    for (const TDateRec& rec : dates)
        texts << DateText(rec.Date);
    return texts;
}

// Expected description text is built with the same formatter and specifiers that the descriptions
// use, so the tests follow the current locale settings.
QString Short(double date) {
    return FormatDelphiDateTime(QStringLiteral("ddddd"), date);
}

QString Full(double date) {
    return FormatDelphiDateTime(QStringLiteral("c"), date);
}

class DateSpecTest : public ::testing::Test {
protected:
    void SetUp() override { roster.Clear(); }

    // The look-back days widen the horizon before its start, as the weekly and ad-hoc cases show.
    void Period(double start, double end, int lookBack = 0) {
        roster.SetStartDate(start);
        roster.SetEndDate(end);
        roster.BuildOptions.LookBackDays = lookBack;
    }

    // Specs pile up in the list across loop iterations, but each check reads only the spec just
    // created.
    TDateSpec* Recurring(TInterval interval, double start, double hours, int every = 1) {
        TDateSpec* spec = specs.AddItem(0);
        spec->Interval = interval;
        spec->StartingAt = start;
        spec->DurationHours = hours;
        spec->Every_X_Intervals = every;
        return spec;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
    TDateSpecList specs{nullptr, QStringLiteral("DateSpecs")};
};

} // namespace

TEST_F(DateSpecTest, RecurringExpansionTable) {
    struct TCase {
        const char* what;
        double periodStart;
        double periodEnd;
        int lookBack;
        std::function<void(TDateSpec&)> setup;
        QStringList expected;
    };
    const TCase cases[] = {
        {"daily over a week at the start time",
         Day(2024, 6, 10),
         Day(2024, 6, 16),
         0,
         [](TDateSpec& s) {
             // With EventStartTime set, each occurrence falls at 10:00; without it, occurrences
             // fall at midnight.
             s.Interval = riDaily;
             s.EventStartTime = Time(10);
         },
         {"2024-06-10 10:00:00", "2024-06-11 10:00:00", "2024-06-12 10:00:00",
          "2024-06-13 10:00:00", "2024-06-14 10:00:00", "2024-06-15 10:00:00",
          "2024-06-16 10:00:00"}},
        {"daily across the year end",
         Day(2024, 12, 30),
         Day(2025, 1, 2),
         0,
         [](TDateSpec& s) { s.Interval = riDaily; },
         {"2024-12-30", "2024-12-31", "2025-01-01", "2025-01-02"}},
        {"every third day counted from an anchor before the horizon",
         Day(2024, 6, 10),
         Day(2024, 6, 20),
         0,
         [](TDateSpec& s) {
             // Every third day is counted from the 8 June anchor, and the anchor itself is
             // returned even though it lies before the horizon start.
             s.Interval = riDaily;
             s.Every_X_Intervals = 3;
             s.StartingAt = Day(2024, 6, 8);
         },
         {"2024-06-08", "2024-06-11", "2024-06-14", "2024-06-17", "2024-06-20"}},
        {"every weekday",
         Day(2024, 6, 7),
         Day(2024, 6, 11),
         0,
         [](TDateSpec& s) { s.Interval = riEveryWeekDay; },
         {"2024-06-07", "2024-06-10", "2024-06-11"}},
        {"every weekday, counted from the anchor only when X > 1",
         Day(2024, 6, 7),
         Day(2024, 6, 11),
         0,
         [](TDateSpec& s) {
             // X = 5 only moves the start back to the anchor on Wednesday 5 June. Every weekday
             // after that is still listed, not every fifth one.
             s.Interval = riEveryWeekDay;
             s.Every_X_Intervals = 5;
             s.StartingAt = Day(2024, 6, 5);
         },
         {"2024-06-05", "2024-06-06", "2024-06-07", "2024-06-10", "2024-06-11"}},
        {"fortnightly Mon and Thu in blocks of seven days from a Wednesday",
         Day(2024, 6, 10),
         Day(2024, 6, 30),
         0,
         [](TDateSpec& s) {
             // Seven-day blocks from the Wednesday anchor (5–11, 19–25 June) are active in
             // alternate weeks, so Mon and Thu give the 6th, 10th, 20th and 24th. The 6th is kept
             // although it precedes the horizon.
             s.Interval = riWeekly;
             s.DayOfWeekMask = QStringLiteral("MonThu");
             s.Every_X_Intervals = 2;
             s.StartingAt = Day(2024, 6, 5);
         },
         {"2024-06-06", "2024-06-10", "2024-06-20", "2024-06-24"}},
        {"weekly with look-back ignores the anchor",
         Day(2024, 6, 10),
         Day(2024, 6, 16),
         7,
         [](TDateSpec& s) {
             // Look-back 7 starts the horizon on 3 June, so Sunday the 9th is included, and the
             // anchor on the 12th does not remove it.
             s.Interval = riWeekly;
             s.DayOfWeekMask = QStringLiteral("Sun");
             s.StartingAt = Day(2024, 6, 12);
         },
         {"2024-06-09", "2024-06-16"}},
        {"day 31 skips the short months",
         Day(2024, 1, 1),
         Day(2024, 6, 30),
         0,
         [](TDateSpec& s) {
             // Months without a 31st give nothing; the day is not clamped to the month's end.
             s.Interval = riDayOfMonth;
             s.DayOfMonth = 31;
         },
         {"2024-01-31", "2024-03-31", "2024-05-31"}},
        {"every second month skips the first matching month",
         Day(2024, 1, 1),
         Day(2024, 6, 30),
         0,
         [](TDateSpec& s) {
             // Counting from the January anchor, January is skipped, and February, April and June
             // are taken.
             s.Interval = riDayOfMonth;
             s.DayOfMonth = 15;
             s.Every_X_Intervals = 2;
             s.StartingAt = Day(2024, 1, 1);
         },
         {"2024-02-15", "2024-04-15", "2024-06-15"}},
        {"last Sunday: fifth in June, fourth in July",
         Day(2024, 6, 1),
         Day(2024, 7, 31),
         0,
         [](TDateSpec& s) {
             // "L" means the last Sunday, whether it is the fifth (30 June) or the fourth (28
             // July).
             s.Interval = riWeekdayOfMonth;
             s.DayOfWeekMask = QStringLiteral("Sun");
             s.WeekOfMonthMask = QStringLiteral("L");
         },
         {"2024-06-30", "2024-07-28"}},
        {"fifth Friday: none in a four-Friday February",
         Day(2024, 2, 1),
         Day(2024, 3, 31),
         0,
         [](TDateSpec& s) {
             s.Interval = riWeekdayOfMonth;
             s.DayOfWeekMask = QStringLiteral("Fri");
             s.WeekOfMonthMask = QStringLiteral("5");
         },
         {"2024-03-29"}},
        {"fifth Saturday on a leap day",
         Day(2020, 2, 1),
         Day(2020, 3, 31),
         0,
         [](TDateSpec& s) {
             s.Interval = riWeekdayOfMonth;
             s.DayOfWeekMask = QStringLiteral("Sat");
             s.WeekOfMonthMask = QStringLiteral("5");
         },
         {"2020-02-29"}},
        {"1st, 3rd and last Sunday of every second month",
         Day(2024, 6, 1),
         Day(2024, 8, 31),
         0,
         [](TDateSpec& s) {
             // With X = 2 from a May anchor, June and August match and July is skipped. 30 June is
             // both the fifth and the last Sunday and appears once.
             s.Interval = riWeekdayOfMonth;
             s.DayOfWeekMask = QStringLiteral("Sun");
             s.WeekOfMonthMask = QStringLiteral("13L");
             s.Every_X_Intervals = 2;
             s.StartingAt = Day(2024, 5, 20);
         },
         {"2024-06-02", "2024-06-16", "2024-06-30", "2024-08-04", "2024-08-18", "2024-08-25"}},
        {"weekday of month starts at the first of the horizon's month",
         Day(2024, 6, 20),
         Day(2024, 7, 10),
         0,
         [](TDateSpec& s) {
             // Matching starts from the first of the horizon's month, so 2 June is returned
             // although the horizon begins on the 20th.
             s.Interval = riWeekdayOfMonth;
             s.DayOfWeekMask = QStringLiteral("Sun");
             s.WeekOfMonthMask = QStringLiteral("1");
         },
         {"2024-06-02", "2024-07-07"}},
        {"yearly on 29 February",
         Day(2023, 1, 1),
         Day(2025, 12, 31),
         0,
         [](TDateSpec& s) {
             // 29 February exists only in 2024 here; 2023 and 2025 give nothing.
             s.Interval = riYearly;
             s.Month = 2;
             s.DayOfMonth = 29;
         },
         {"2024-02-29"}},
        {"yearly on 31 December",
         Day(2024, 12, 1),
         Day(2025, 1, 31),
         0,
         [](TDateSpec& s) {
             s.Interval = riYearly;
             s.Month = 12;
             s.DayOfMonth = 31;
         },
         {"2024-12-31"}},
    };
    for (const TCase& c : cases) {
        Period(c.periodStart, c.periodEnd, c.lookBack);
        // Each case starts from a one-hour daily spec anchored at 1 January 2024, so its setup
        // changes only what that case tests.
        TDateSpec* spec = Recurring(riDaily, Day(2024, 1, 1), 1);
        c.setup(*spec);
        EXPECT_EQ(Texts(spec->GetDates()), c.expected) << c.what;
        for (const TDateRec& rec : spec->GetDates()) {
            EXPECT_EQ(rec.DurationHours, 1) << c.what;
            EXPECT_FALSE(rec.Locked);
            EXPECT_TRUE(rec.Comment.isEmpty());
        }
    }
}

// Expansion repairs a zero duration to 24 hours and a zero Every_X_Intervals to 1. Here the
// horizon from 10 to 12 June gives 3 dates.
TEST_F(DateSpecTest, ExpansionRepairsZeroValuesAndCaches) {
    Period(Day(2024, 6, 10), Day(2024, 6, 12));
    TDateSpec* spec = Recurring(riDaily, Day(2024, 6, 10), 0, 0);
    ASSERT_EQ(spec->DateCount(), 3);
    EXPECT_EQ(spec->DurationHours, 24);
    EXPECT_EQ(spec->Every_X_Intervals, 1);
    EXPECT_EQ(spec->GetDates().front().DurationHours, 24);

    // The count stays 3 after the horizon moves to the 20th, until SetDates(nullptr) clears the
    // cache. It then becomes 11 (10–20 June).
    roster.SetEndDate(Day(2024, 6, 20));
    EXPECT_EQ(spec->DateCount(), 3) << "cached until cleared";
    spec->SetDates(nullptr);
    EXPECT_EQ(spec->DateCount(), 11);
}

// An empty result is not held: changing the month and day without clearing the cache still gives
// the new date.
TEST_F(DateSpecTest, EmptyRecurringResultFollowsChanges) {
    Period(Day(2024, 6, 10), Day(2024, 6, 16));
    TDateSpec* spec = Recurring(riYearly, Day(2024, 1, 1), 2);
    spec->Month = 7;
    spec->DayOfMonth = 4;
    EXPECT_EQ(spec->DateCount(), 0);
    spec->Month = 6;
    spec->DayOfMonth = 14;
    EXPECT_EQ(Texts(spec->GetDates()), QStringList{"2024-06-14"});
}

// The horizon is 10–16 June with look-back 2, so it starts on 8 June at 00:00. An event from 7
// June 20:00 lasting 4 hours ends exactly then and counts; one second shorter does not. The last
// day counts up to its end, so a start on 17 June at 00:00 is outside. For ad-hoc specs the date
// keeps StartingAt, and the 06:00 EventStartTime does not apply.
TEST_F(DateSpecTest, AdhocAgainstTheHorizon) {
    Period(Day(2024, 6, 10), Day(2024, 6, 16), 2);
    struct TCase {
        const char* what;
        double start;
        double hours;
        bool included;
    } cases[] = {
        {"ends exactly at the horizon start", At(2024, 6, 7, 20), 4, true},
        {"ends a second before the horizon start", At(2024, 6, 7, 20), 4 - 1.0 / 3600, false},
        {"starts on the last day", At(2024, 6, 16, 23), 5, true},
        {"starts at the end of the last day", Day(2024, 6, 17), 1, false},
        {"inside, with its time", At(2024, 6, 12, 9, 30), 1.5, true},
    };
    for (const TCase& c : cases) {
        TDateSpec* spec = specs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = c.start;
        spec->DurationHours = c.hours;
        spec->EventStartTime = Time(6);
        spec->Comment = QStringLiteral("note");
        ASSERT_EQ(spec->DateCount(), c.included ? 1 : 0) << c.what;
        if (c.included) {
            EXPECT_EQ(spec->GetDates()[0].Date, c.start) << c.what;
            EXPECT_EQ(spec->GetDates()[0].DurationHours, c.hours);
            EXPECT_EQ(spec->GetDates()[0].Comment, QStringLiteral("note"));
        }
    }
}

TEST_F(DateSpecTest, MatchEventCopiesTheEventsOccurrences) {
    Period(Day(2024, 6, 1), Day(2024, 6, 30));
    // The event combines Sundays at 10:00 for 1.5 hours with an excluded ad-hoc day on 16 June.
    // The matching spec copies the result with the 16th removed.
    TDatePattern* service = roster.Patterns->AddItem(0);
    service->SetName(QStringLiteral("Service"));
    TDateSpec* sundays = service->DateSpecs.AddItem(0);
    sundays->Interval = riWeekly;
    sundays->DayOfWeekMask = QStringLiteral("Sun");
    sundays->EventStartTime = Time(10);
    sundays->DurationHours = 1.5;
    TDateSpec* skip = service->DateSpecs.AddItem(0);
    skip->Interval = riAdhoc;
    skip->Excluded = true;
    skip->StartingAt = Day(2024, 6, 16);
    skip->DurationHours = 24;

    TDateSpec* match = specs.AddItem(0);
    match->Interval = riMatchEvent;
    match->SetMatchEventID(service->IDX);
    EXPECT_EQ(match->MatchEvent(), service);
    EXPECT_EQ(Texts(match->GetDates()),
              (QStringList{"2024-06-02 10:00:00", "2024-06-09 10:00:00", "2024-06-23 10:00:00",
                           "2024-06-30 10:00:00"}));
    EXPECT_EQ(match->GetDates()[0].DurationHours, 1.5);
    EXPECT_EQ(match->Description(true), QStringLiteral("all occurrences of Event: \"Service\""));
    EXPECT_EQ(match->Cycle(), QStringLiteral("Event"));

    // SetDates(nullptr) drops the dates copied before. With an unknown ID, MatchEvent is null,
    // there are no dates, and the description shows an empty name.
    match->SetMatchEventID(service->IDX + 10);
    match->SetDates(nullptr);
    EXPECT_EQ(match->MatchEvent(), nullptr);
    EXPECT_EQ(match->DateCount(), 0);
    EXPECT_EQ(match->Description(true), QStringLiteral("all occurrences of Event: \"\""));
}

TEST_F(DateSpecTest, IncludesAndOverlaps) {
    Period(Day(2024, 6, 10), Day(2024, 6, 16));
    TDateSpec* allDay = Recurring(riDaily, Day(2024, 6, 10), 24);
    EXPECT_TRUE(allDay->Includes(At(2024, 6, 12, 15))) << "a rule without a start time cuts";
    TDateSpec* timed = Recurring(riDaily, Day(2024, 6, 10), 1);
    timed->EventStartTime = Time(10);
    // A start 0.3 s after 10:00 still counts as a match, within the sub-second tolerance.
    EXPECT_TRUE(timed->Includes(At(2024, 6, 12, 10) + 0.3 / 86400));
    EXPECT_FALSE(timed->Includes(Day(2024, 6, 12)));

    TDateRec probe;
    probe.Date = At(2024, 6, 12, 10, 30);
    probe.DurationHours = 1;
    EXPECT_TRUE(timed->Overlaps(probe));
    timed->Excluded = true;
    EXPECT_FALSE(timed->Overlaps(probe)) << "an exception inverts the answer";

    TDateSpec* adhoc = specs.AddItem(0);
    adhoc->Interval = riAdhoc;
    adhoc->StartingAt = At(2024, 5, 1, 10); // outside the horizon: its own record still counts
    adhoc->DurationHours = 1;
    TDateRec may = probe;
    may.Date = At(2024, 5, 1, 10, 59);
    // Overlaps tests the ad-hoc spec's own 10:00–11:00 record. A probe starting at 10:59 overlaps,
    // one at 11:00 only touches, and Includes finds nothing outside the horizon.
    EXPECT_TRUE(adhoc->Overlaps(may));
    may.Date = At(2024, 5, 1, 11);
    EXPECT_FALSE(adhoc->Overlaps(may));
    EXPECT_FALSE(adhoc->Includes(At(2024, 5, 1, 10)));
}

TEST_F(DateSpecTest, EndDateAndAllDay) {
    TDateSpec* spec = specs.AddItem(0);
    // A new spec is ad hoc, starts at today's midnight, has no matched event (-1) and uses "1" as
    // its week-of-month mask.
    EXPECT_EQ(spec->Interval, riAdhoc);
    EXPECT_EQ(spec->StartingAt, std::trunc(NowSerial()));
    EXPECT_EQ(spec->MatchEventID(), -1);
    EXPECT_EQ(spec->WeekOfMonthMask, QStringLiteral("1"));

    spec->StartingAt = At(2024, 6, 10, 18);
    spec->DurationHours = 6;
    EXPECT_NEAR(spec->EndDate(), At(2024, 6, 10, 23, 59, 59), 1e-9) << "midnight reads 23:59:59";
    spec->DurationHours = 7;
    EXPECT_EQ(spec->EndDate(), At(2024, 6, 10, 18) + 7.0 / 24);

    // A date-only end date becomes 23:59:59 of that day.
    spec->SetEndDate(Day(2024, 6, 12));
    EXPECT_NEAR(spec->EndDate(), At(2024, 6, 12, 23, 59, 59), 1e-9);
    // After the start moves back to midnight, the old duration no longer ends at 23:59:59, so the
    // spec is not all-day until SetEndDate is called again. That call stretches it to three days.
    spec->StartingAt = Day(2024, 6, 10);
    EXPECT_FALSE(spec->AllDayEvent());
    spec->SetEndDate(Day(2024, 6, 12));
    EXPECT_TRUE(spec->AllDayEvent());
    EXPECT_EQ(spec->DurationDays(), 3);

    spec->StartingAt = At(2024, 6, 10, 9, 15);
    spec->DurationHours = 47.99;
    // 09:15 plus 47.99 hours ends on the 12th at 09:14:24. All-day then runs from the 10th at
    // midnight to the 12th at 23:59:59, which is 48 hours less one second.
    spec->SetAllDayEvent(true);
    EXPECT_EQ(spec->StartingAt, Day(2024, 6, 10));
    EXPECT_DOUBLE_EQ(spec->DurationHours, 48 - 1.0 / 3600);
    EXPECT_TRUE(spec->AllDayEvent());

    spec->Interval = riWeekly;
    EXPECT_FALSE(spec->AllDayEvent()) << "only an ad-hoc rule is all-day";
    spec->EventStartTime = Time(9);
    // For a recurring spec the duration is measured from EventStartTime: 09:00 to 11:30 gives 2.5
    // hours.
    spec->SetEndDate(At(2024, 6, 10, 11, 30));
    EXPECT_NEAR(spec->DurationHours, 2.5, 1e-6);
    EXPECT_NEAR(spec->EventEndTime(), Time(11, 30), 1e-9);
}

TEST_F(DateSpecTest, IsXthWeekDayCounts) {
    TDateSpec* spec = Recurring(riWeekdayOfMonth, Day(2024, 6, 1), 1);
    spec->DayOfWeekMask = QStringLiteral("Sun");
    spec->WeekOfMonthMask = QStringLiteral("2L");
    // w counts matching weekdays seen so far in the month. Each call must come in date order so
    // that the 9th is the second Sunday and the 30th, the fifth, is the last.
    int w = 0;
    EXPECT_FALSE(spec->IsXthWeekDay(Day(2024, 6, 1), w));
    EXPECT_EQ(w, 0) << "another weekday leaves the counter alone";
    EXPECT_FALSE(spec->IsXthWeekDay(Day(2024, 6, 2), w));
    EXPECT_TRUE(spec->IsXthWeekDay(Day(2024, 6, 9), w));
    EXPECT_FALSE(spec->IsXthWeekDay(Day(2024, 6, 16), w));
    EXPECT_FALSE(spec->IsXthWeekDay(Day(2024, 6, 23), w));
    EXPECT_TRUE(spec->IsXthWeekDay(Day(2024, 6, 30), w));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(DayNameOf(Day(1899, 12, 30)), QStringLiteral("Sat"));
    // DayNameOf ignores the time fraction.
    EXPECT_EQ(DayNameOf(At(2024, 2, 29, 23, 59)), QStringLiteral("Thu"));
}

// Durations under a day, or not whole days, print as minutes or hours (1.5 → 90 mins, 25 → 25
// hours). Whole multiples of 24 print as days. An ad-hoc spec from midnight that is one second
// short of whole days also prints as days.
TEST_F(DateSpecTest, DurationDescriptions) {
    struct TCase {
        TInterval interval;
        double start;
        double hours;
        const char* expected;
    } cases[] = {
        {riWeekly, Day(2024, 6, 10), 1.5, "90 mins"},
        {riWeekly, Day(2024, 6, 10), 0.25, "15 mins"},
        {riWeekly, Day(2024, 6, 10), 1.0 / 60, "1 min"},
        {riWeekly, Day(2024, 6, 10), 1, "1 hour"},
        {riWeekly, Day(2024, 6, 10), 2, "2 hours"},
        {riWeekly, Day(2024, 6, 10), 25, "25 hours"},
        {riWeekly, Day(2024, 6, 10), 24, "1 day"},
        {riWeekly, Day(2024, 6, 10), 48, "2 days"},
        {riAdhoc, Day(2024, 6, 10), 72 - 1.0 / 3600, "3 days"},
        {riAdhoc, Day(2024, 6, 10), 24 - 1.0 / 3600, "1 day"},
        {riAdhoc, At(2024, 6, 10, 9), 3, "3 hours"},
    };
    for (const TCase& c : cases) {
        TDateSpec* spec = Recurring(c.interval, c.start, c.hours);
        EXPECT_EQ(spec->DurationDescription(), QString::fromLatin1(c.expected)) << c.hours;
    }
}

// With X = 1 the anchor is left out. Larger X adds "starting" with the full date for daily rules
// and "from" with the short date otherwise. The masks "12345" and "12345L" read as weekly, but
// only the first gives the Weekly cycle. Ad-hoc specs print a single day as a start plus a
// duration, and longer spans as start "to" end.
TEST_F(DateSpecTest, DescriptionsAndCycles) {
    const double s = Day(2024, 6, 10);
    struct TCase {
        std::function<void(TDateSpec&)> setup;
        QString description;
        const char* cycle;
    };
    const TCase cases[] = {
        {[](TDateSpec& r) { r.Interval = riDaily; }, "Every day for 1 hour", "Daily"},
        {[](TDateSpec& r) {
             r.Interval = riDaily;
             r.Every_X_Intervals = 2;
         },
         "Every 2 days, starting " + Full(s) + " for 1 hour", "Daily"},
        {[](TDateSpec& r) {
             r.Interval = riEveryWeekDay;
             r.DurationHours = 2;
         },
         "Every Weekday for 2 hours", "Daily"},
        {[](TDateSpec& r) {
             r.Interval = riWeekly;
             r.DayOfWeekMask = "MonThu";
             r.DurationHours = 1.5;
         },
         "Every week on MonThu for 90 mins", "Weekly"},
        {[](TDateSpec& r) {
             r.Interval = riWeekly;
             r.DayOfWeekMask = "Sun";
             r.Every_X_Intervals = 3;
         },
         "Every 3 weeks on Sun from " + Short(s) + " for 1 hour", "Weekly"},
        {[](TDateSpec& r) {
             r.Interval = riDayOfMonth;
             r.DayOfMonth = 15;
         },
         "Day 15 of every month for 1 hour", "Monthly"},
        {[](TDateSpec& r) {
             r.Interval = riDayOfMonth;
             r.DayOfMonth = 15;
             r.Every_X_Intervals = 2;
         },
         "Day 15 of every 2 months from " + Short(s) + " for 1 hour", "Monthly"},
        {[](TDateSpec& r) {
             r.Interval = riWeekdayOfMonth;
             r.DayOfWeekMask = "Sun";
             r.WeekOfMonthMask = "1";
         },
         "1st Sun of every month for 1 hour", "Monthly"},
        {[](TDateSpec& r) {
             r.Interval = riWeekdayOfMonth;
             r.DayOfWeekMask = "Sun";
             r.WeekOfMonthMask = "13L";
         },
         "1st, 3rd and Last Sun of every month for 1 hour", "Monthly"},
        {[](TDateSpec& r) {
             r.Interval = riWeekdayOfMonth;
             r.DayOfWeekMask = "Tue";
             r.WeekOfMonthMask = "24";
             r.Every_X_Intervals = 3;
         },
         "2nd and 4th Tue of every 3 months from " + Short(s) + " for 1 hour", "Monthly"},
        {[](TDateSpec& r) {
             r.Interval = riWeekdayOfMonth;
             r.DayOfWeekMask = "Sun";
             r.WeekOfMonthMask = "12345";
         },
         "Every week on Sun for 1 hour", "Weekly"},
        {[](TDateSpec& r) {
             r.Interval = riWeekdayOfMonth;
             r.DayOfWeekMask = "Sun";
             r.WeekOfMonthMask = "1234L";
             r.Every_X_Intervals = 2;
         },
         "Every week on Sun of every 2nd month from " + Short(s) + " for 1 hour", "Weekly"},
        {[](TDateSpec& r) {
             r.Interval = riWeekdayOfMonth;
             r.DayOfWeekMask = "Sun";
             r.WeekOfMonthMask = "12345L";
         },
         "Every week on Sun for 1 hour", "Monthly"},
        {[](TDateSpec& r) {
             r.Interval = riYearly;
             r.Month = 3;
             r.DayOfMonth = 21;
             r.DurationHours = 24;
         },
         "Mar 21th for 1 day", "Annual"},
        {[](TDateSpec& r) {
             r.Interval = riYearly;
             r.Month = 12;
             r.DayOfMonth = 2;
             r.DurationHours = 2;
         },
         "Dec 2nd for 2 hours", "Annual"},
        {[&](TDateSpec& r) {
             r.Interval = riAdhoc;
             r.StartingAt = s + Time(9);
             r.DurationHours = 2;
         },
         Full(s + Time(9)) + " for 2 hours Fair", "----"},
        {[](TDateSpec& r) {
             r.Interval = riAdhoc;
             r.DurationHours = 24 - 1.0 / 3600;
         },
         Full(s) + " for 1 day Fair", "----"},
        {[](TDateSpec& r) {
             r.Interval = riAdhoc;
             r.DurationHours = 72 - 1.0 / 3600;
         },
         Short(s) + " to " + Short(s + 2) + " Fair", "----"},
        {[&](TDateSpec& r) {
             r.Interval = riAdhoc;
             r.StartingAt = s + Time(9);
             r.DurationHours = 30;
         },
         Full(s + Time(9)) + " to " + Full(s + 1 + Time(15)) + " Fair", "----"},
    };
    for (const TCase& c : cases) {
        TDateSpec* spec = Recurring(riDaily, s, 1);
        // The comment "Fair" is appended only in ad-hoc descriptions, and Description(false)
        // leaves it off, as the check below shows.
        spec->Comment = QStringLiteral("Fair");
        c.setup(*spec);
        EXPECT_EQ(spec->Description(true), c.description);
        EXPECT_EQ(spec->Cycle(), QString::fromLatin1(c.cycle)) << c.description.toStdString();
        if (spec->Interval == riAdhoc) {
            EXPECT_EQ(spec->Description(false) + QStringLiteral(" Fair"), c.description);
        }
    }
    // Week-of-month digits become ordinals, and "L" becomes "Last".
    EXPECT_EQ(OrdinalText(QStringLiteral("4")), QStringLiteral("4th"));
    EXPECT_EQ(OrdinalText(QStringLiteral("L")), QStringLiteral("Last"));
}

// Saving must reproduce the input line for line. The written tags depend on the interval: the
// ad-hoc spec has no recurrence fields and the matching spec adds MatchEventID. Enabled and
// Excluded appear only where they differ from the other specs, and angle brackets in the comment
// are escaped again.
TEST_F(DateSpecTest, SaveLoadRoundTripIsLineForLine) {
    const QStringList lines = {
        "<DateSpecs>",
        "\t<DateSpec ID=\"1\">",
        "\t\t<Interval>2</Interval>",
        "\t\t<StartingAt>2024-06-05</StartingAt>",
        "\t\t<DurationHours>1.5</DurationHours>",
        "\t\t<EventStartTime>09:30:00</EventStartTime>",
        "\t\t<Every_X_Intervals>2</Every_X_Intervals>",
        "\t\t<DayOfWeekMask>MonThu</DayOfWeekMask>",
        "\t\t<DayOfMonth>1</DayOfMonth>",
        "\t\t<WeekOfMonthMask>1</WeekOfMonthMask>",
        "\t\t<OverrideDefault>T</OverrideDefault>",
        "\t\t<Month>1</Month>",
        "\t</DateSpec>",
        "\t<DateSpec ID=\"2\">",
        "\t\t<Enabled>F</Enabled>",
        "\t\t<Excluded>T</Excluded>",
        "\t\t<Interval>6</Interval>",
        "\t\t<StartingAt>2024-06-10 09:00:00</StartingAt>",
        "\t\t<DurationHours>3</DurationHours>",
        "\t\t<Comment>Fair day .LT.stalls.GT.</Comment>",
        "\t</DateSpec>",
        "\t<DateSpec ID=\"3\">",
        "\t\t<Interval>7</Interval>",
        "\t\t<StartingAt>2024-06-01</StartingAt>",
        "\t\t<DurationHours>1</DurationHours>",
        "\t\t<MatchEventID>12</MatchEventID>",
        "\t</DateSpec>",
        "\t<DateSpec ID=\"4\">",
        "\t\t<Interval>4</Interval>",
        "\t\t<StartingAt>2024-01-01</StartingAt>",
        "\t\t<DurationHours>24</DurationHours>",
        "\t\t<Every_X_Intervals>1</Every_X_Intervals>",
        "\t\t<DayOfWeekMask>Sun</DayOfWeekMask>",
        "\t\t<DayOfMonth>3</DayOfMonth>",
        "\t\t<WeekOfMonthMask>13L</WeekOfMonthMask>",
        "\t\t<OverrideDefault>F</OverrideDefault>",
        "\t\t<Month>11</Month>",
        "\t</DateSpec>",
        "</DateSpecs>",
    };
    TGlobalIO in;
    in.InitialiseFromLines(lines);
    // The opening list tag is read before Load.
    in.ReadTagField(QString());
    specs.Load(in);
    ASSERT_EQ(specs.Count(), 4);
    const TDateSpec* weekly = specs.At(0);
    EXPECT_EQ(weekly->Interval, riWeekly);
    EXPECT_EQ(weekly->EventStartTime, Time(9, 30));
    // Loading EventStartTime also records it in OldStartTime.
    EXPECT_EQ(weekly->OldStartTime, Time(9, 30));
    EXPECT_TRUE(weekly->OverrideDefault);
    EXPECT_EQ(specs.At(1)->Comment, QStringLiteral("Fair day <stalls>"));
    EXPECT_TRUE(specs.At(1)->Excluded);
    EXPECT_EQ(specs.At(2)->MatchEventID(), 12);
    EXPECT_EQ(specs.At(3)->WeekOfMonthMask, QStringLiteral("13L"));

    TGlobalIO out;
    out.Initialise(QStringLiteral("mem.ros"), foWrite);
    specs.Save(out);
    EXPECT_EQ(out.Lines(), lines);
}

// Legacy tags are still read: UsePattern fills OldUsePattern, DurationHrsDbl accepts a comma
// decimal, and DurationDays is converted at 24 hours per day.
TEST_F(DateSpecTest, LegacyTagsAndCopy) {
    const QStringList lines = {
        "<DateSpec ID=\"9\">",
        "\t<Interval>0</Interval>",
        "\t<UsePattern>T</UsePattern>",
        "\t<DurationHrsDbl>1,5</DurationHrsDbl>",
        "\t<EventStartTime>9:45:30</EventStartTime>",
        "</DateSpec>",
    };
    TDateSpec* spec = specs.AddItem(9);
    TGlobalIO in;
    in.InitialiseFromLines(lines);
    in.ReadTagField(QString());
    spec->Load(in);
    EXPECT_TRUE(spec->OldUsePattern);
    EXPECT_EQ(spec->DurationHours, 1.5);
    EXPECT_EQ(spec->EventStartTime, Time(9, 45)) << "seconds are dropped";
    EXPECT_EQ(spec->OldStartTime, spec->EventStartTime);

    TDateSpec* days = specs.AddItem(0);
    // The IO is reused with lines that begin inside the item, so Load is called without reading an
    // opening tag first.
    in.InitialiseFromLines({"\t<DurationDays>2</DurationDays>", "</DateSpec>"});
    days->Load(in);
    EXPECT_EQ(days->DurationHours, 48);

    spec->Excluded = true;
    spec->Comment = QStringLiteral("c");
    spec->Month = 4;
    spec->SetMatchEventID(5);
    TDateSpec* copy = specs.AddItem(0);
    // AssignFrom copies the IDX and the rule fields but not the legacy values.
    copy->AssignFrom(spec);
    EXPECT_EQ(copy->IDX, 9);
    EXPECT_TRUE(copy->Excluded);
    EXPECT_EQ(copy->Interval, riDaily);
    EXPECT_EQ(copy->EventStartTime, spec->EventStartTime);
    EXPECT_EQ(copy->DurationHours, 1.5);
    EXPECT_EQ(copy->Comment, QStringLiteral("c"));
    EXPECT_EQ(copy->Month, 4);
    EXPECT_EQ(copy->MatchEventID(), 5);
    EXPECT_FALSE(copy->OldUsePattern) << "legacy values are not copied";
}

TEST(DateSpecEditor, MasksAndUnits) {
    // The day mask takes seven flags, Monday to Sunday. The week mask takes weeks 1–5 plus a
    // last-week flag; with no flags set it is empty. HoursFrom counts a month as 730.5 hours.
    EXPECT_EQ(DayOfWeekMaskFrom({true, false, false, true, false, false, true}),
              QStringLiteral("MonThuSun"));
    EXPECT_EQ(WeekOfMonthMaskFrom({true, false, true, false, false, true}), QStringLiteral("13L"));
    EXPECT_EQ(WeekOfMonthMaskFrom({false, false, false, false, false, false}), QString());
    EXPECT_DOUBLE_EQ(HoursFrom(90, duMinutes), 1.5);
    EXPECT_DOUBLE_EQ(HoursFrom(3, duHours), 3);
    EXPECT_DOUBLE_EQ(HoursFrom(2, duDays), 48);
    EXPECT_DOUBLE_EQ(HoursFrom(1, duMonths), 730.5);
}
