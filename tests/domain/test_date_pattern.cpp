/*
 * Tests date patterns, the events and absences of a roster. They cover how GetDates expands a
 * pattern's rules over the roster's period, how exception rules remove occurrences, how entries at
 * the same moment collapse into one, and what the date cache holds. They also cover descriptions,
 * rules that match other events, and loading and saving in both current and older file formats.
 * Each fixture test starts from a cleared roster spanning June 2024, and builds rules through the
 * Weekly, Adhoc and Match helpers. GetDates keeps its result cached on the pattern, and
 * SetDates(nullptr) clears it.
 */
#include <QDate>
#include <gtest/gtest.h>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "foundation/date_format.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

// Renders each occurrence as its date text, plus a space and the comment when there is one, so a
// whole expansion can be compared as one list; the expected lists show midnight dates printed
// without a time.
QStringList Texts(const TDateArray& dates) {
    QStringList texts;
    for (const TDateRec& rec : dates)
        texts << DateText(rec.Date) + (rec.Comment.isEmpty() ? QString() : u' ' + rec.Comment);
    return texts;
}

// A bare occurrence carrying only a start and a duration, enough for the IsExcluded, IsAbsent and
// Overlaps queries.
TDateRec Rec(double date, double hours) {
    TDateRec rec;
    rec.Date = date;
    rec.DurationHours = hours;
    return rec;
}

class DatePatternTest : public ::testing::Test {
protected:
    // The period from 1 to 30 June 2024 holds five Sundays (2, 9, 16, 23 and 30), and most of the
    // counts below depend on that.
    void SetUp() override {
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 1));
        roster.SetEndDate(Day(2024, 6, 30));
    }

    // AddItem(0) leaves the choice of identifier to the collection, which Match later reads
    // through IDX.
    TDatePattern* Event(const QString& name) {
        TDatePattern* event = roster.Patterns->AddItem(0);
        event->SetName(name);
        return event;
    }

    // StartingAt is fixed at the first day of the default period, so the rule recurs across all of
    // it; startTime is a fraction of a day, and hours is the length of each occurrence.
    static TDateSpec* Weekly(TDatePattern* p, const QString& days, double startTime, double hours) {
        TDateSpec* spec = p->DateSpecs.AddItem(0);
        spec->Interval = riWeekly;
        spec->StartingAt = Day(2024, 6, 1);
        spec->DayOfWeekMask = days;
        spec->EventStartTime = startTime;
        spec->DurationHours = hours;
        return spec;
    }

    // A one-off rule at a given moment; passing excluded makes it an exception that removes
    // whatever included occurrence it touches.
    static TDateSpec* Adhoc(TDatePattern* p, double start, double hours, bool excluded = false,
                            const QString& comment = QString()) {
        TDateSpec* spec = p->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = start;
        spec->DurationHours = hours;
        spec->Excluded = excluded;
        spec->Comment = comment;
        return spec;
    }

    // The rule is tied to the other pattern by identifier, and it takes over that pattern's dates.
    static TDateSpec* Match(TDatePattern* p, const TDatePattern* event) {
        TDateSpec* spec = p->DateSpecs.AddItem(0);
        spec->Interval = riMatchEvent;
        spec->SetMatchEventID(event->IDX);
        return spec;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
};

// Dates are days held as doubles, so 10:00 is 10/24 of a day.
const double kTen = 10.0 / 24;

} // namespace

// The service is weekly on Sunday from 10:00 to 11:00. The exception on the 23rd starts at 10:59
// and overlaps only the service's last minute, yet it still removes that service. The exception on
// the 30th starts exactly at 11:00 and so leaves that service in place.
TEST_F(DatePatternTest, ExceptionsRemoveEveryOccurrenceTheyTouch) {
    TDatePattern* service = Event(QStringLiteral("Service"));
    Weekly(service, QStringLiteral("Sun"), kTen, 1);
    Adhoc(service, Day(2024, 6, 16), 24 - 1.0 / 3600, true); // the whole Sunday
    Adhoc(service, At(2024, 6, 23, 10, 59), 1, true);        // its last minute
    Adhoc(service, At(2024, 6, 30, 11), 1, true);            // touching only
    EXPECT_EQ(Texts(service->GetDates()),
              (QStringList{"2024-06-02 10:00:00", "2024-06-09 10:00:00", "2024-06-30 10:00:00"}));
    // The include list still holds all five Sundays before any exception is applied, and the
    // exclude list has one entry for each exception rule, including the one on the 30th that
    // removed nothing.
    EXPECT_EQ(service->IncludeDates.size(), 5u);
    EXPECT_EQ(service->ExcludeDates.size(), 3u);
    EXPECT_EQ(service->DateCount(), 3);
    EXPECT_TRUE(service->IsExcluded(Rec(At(2024, 6, 16, 18), 1)));
    EXPECT_FALSE(service->IsExcluded(Rec(At(2024, 6, 9, 10), 1)));
    // 0.3 seconds after the start of an occurrence still lies inside it.
    EXPECT_TRUE(service->Includes(At(2024, 6, 9, 10) + 0.3 / 86400));
    EXPECT_FALSE(service->Includes(At(2024, 6, 16, 10)));
    // An occurrence from 10:30 overlaps the 10:00–11:00 service, while one starting at 11:00 only
    // touches its end and does not overlap.
    EXPECT_TRUE(service->Overlaps(Rec(At(2024, 6, 30, 10, 30), 4)));
    EXPECT_FALSE(service->Overlaps(Rec(At(2024, 6, 30, 11), 4)));
}

// Each case adds a new pattern whose entries all fall at 10:00 on 10 June, together with one on 11
// June. That leaves exactly one survivor of the collision at index 0, which the case then checks
// for its duration and comment.
TEST_F(DatePatternTest, SameTimeDuplicatesTable) {
    struct TEntry {
        double hours;
        const char* comment;
    };
    struct TCase {
        const char* what;
        std::vector<TEntry> entries;
        double hours;
        QString comment;
    } cases[] = {
        {"identical texts collapse", {{1, ""}, {1, ""}}, 1, ""},
        {"comments differing in case count as one, the first stays",
         {{1, "Choir"}, {1, "choir"}},
         1,
         "Choir"},
        {"the commented one sorts first", {{1, "Choir"}, {2, ""}}, 1, "Choir"},
        {"the commented one sorts last", {{2, "Choir"}, {1, ""}}, 2, "Choir"},
        {"of two commented the later stays", {{1, "a"}, {2, "b"}}, 2, "b"},
        {"three: the commented middle one stays", {{1, ""}, {2, "x"}, {3, ""}}, 2, "x"},
        // The walk compares with the values of the entry just examined even when that entry
        // was the one deleted, so here the commented last entry goes.
        {"three: the walk keeps comparing with a deleted entry",
         {{1, ""}, {2, ""}, {3, "c"}},
         1,
         ""},
        {"durations sort as text: 10 hours before 9", {{9, "nine"}, {10, "ten"}}, 9, "nine"},
    };
    for (const TCase& c : cases) {
        TDatePattern* event = Event(QStringLiteral("Dup"));
        for (const TEntry& e : c.entries)
            Adhoc(event, At(2024, 6, 10, 10), e.hours, false, QString::fromLatin1(e.comment));
        Adhoc(event, At(2024, 6, 11, 10), 1);
        // GetDates hands back the pattern's cached array, not a copy made for the caller.
        const TDateArray& dates = event->GetDates();
        ASSERT_EQ(dates.size(), 2u) << c.what;
        EXPECT_EQ(dates[0].DurationHours, c.hours) << c.what;
        EXPECT_EQ(dates[0].Comment, c.comment) << c.what;
        EXPECT_EQ(DateText(dates[1].Date), QStringLiteral("2024-06-11 10:00:00"));
    }
}

// The cache holds values read back from text keys. The start is written with ten decimals, so a
// sub-microsecond tail changes it. The duration is written with three decimals, so 1/3 hour comes
// back as 0.333. Sorting by key also puts 10 June ahead of 12 June, even though 10 June was added
// second.
TEST_F(DatePatternTest, CacheHoldsValuesReadBackFromTheKeyTexts) {
    TDatePattern* event = Event(QStringLiteral("Odd"));
    const double start = At(2024, 6, 12, 9) + 0.123456789012e-6;
    Adhoc(event, start, 1.0 / 3);
    Adhoc(event, At(2024, 6, 10, 9), 2);
    const TDateArray& dates = event->GetDates();
    ASSERT_EQ(dates.size(), 2u);
    EXPECT_EQ(dates[0].Date, At(2024, 6, 10, 9));
    EXPECT_EQ(dates[1].DurationHours, 0.333);
    EXPECT_EQ(dates[1].Date, QString::number(start, 'f', 10).toDouble());
    EXPECT_NE(dates[1].Date, start);
    EXPECT_FALSE(dates[1].Locked);
    EXPECT_TRUE(dates[1].Event.isEmpty());
}

// Day(1927, 5, 17) is 9999, so the next two days are 10000 and 10001. As text those sort as
// "10000" < "10001" < "9999", and the 17th comes last.
TEST_F(DatePatternTest, KeyOrderIsTextOrderBeforeMay1927) {
    roster.SetStartDate(Day(1927, 5, 1));
    roster.SetEndDate(Day(1927, 5, 31));
    TDatePattern* event = Event(QStringLiteral("Old"));
    ASSERT_EQ(Day(1927, 5, 17), 9999);
    Adhoc(event, Day(1927, 5, 17), 1);
    Adhoc(event, Day(1927, 5, 18), 1);
    Adhoc(event, Day(1927, 5, 19), 1);
    EXPECT_EQ(Texts(event->GetDates()), (QStringList{"1927-05-18", "1927-05-19", "1927-05-17"}));
}

// The absence covers every Sunday for a whole day, except 16 June from 9:00 to 12:00.
TEST_F(DatePatternTest, AbsenceTest) {
    TDatePattern* absence = roster.Absences->AddItem(0);
    Weekly(absence, QStringLiteral("Sun"), 0, 24);
    Adhoc(absence, At(2024, 6, 16, 9), 3, true);
    EXPECT_FALSE(absence->IsAbsent(Rec(At(2024, 6, 16, 10), 1))) << "the exception contains it";
    // A whole-day occurrence on the 16th reaches past the three-hour exception, so the person
    // still counts as absent.
    EXPECT_TRUE(absence->IsAbsent(Rec(Day(2024, 6, 16), 24))) << "the exception is too short";
    EXPECT_TRUE(absence->IsAbsent(Rec(At(2024, 6, 9, 10), 1)));
    EXPECT_FALSE(absence->IsAbsent(Rec(At(2024, 6, 10, 10), 1)));
    EXPECT_FALSE(absence->IsAbsent(Rec(At(2024, 6, 16, 9), 3))) << "equal bounds contain it";
}

// Description(included, excluded) joins the chosen rules' texts with "; ", and puts " and NOT "
// before the exceptions. Absences(from, to) lists the weekly rule every time, but lists a one-off
// rule only when it reaches into the window. In the June 10–30 window the exception on the 16th is
// added after ";  EXCEPT ".
TEST_F(DatePatternTest, DescriptionsAndAbsenceTexts) {
    TDatePattern* p = roster.Absences->AddItem(0);
    TDateSpec* sundays = Weekly(p, QStringLiteral("Sun"), 0, 24);
    TDateSpec* june20 = Adhoc(p, At(2024, 6, 20, 9), 2, false, QStringLiteral("Dentist"));
    TDateSpec* may = Adhoc(p, At(2024, 5, 1, 9), 2);
    TDateSpec* except = Adhoc(p, Day(2024, 6, 16), 24 - 1.0 / 3600, true);
    const QString s = sundays->Description(true);
    const QString j = june20->Description(true);
    const QString m = may->Description(true);
    const QString e = except->Description(true);
    EXPECT_EQ(s, QStringLiteral("Every week on Sun for 1 day"));

    EXPECT_EQ(p->Description(true, false), s + "; " + j + "; " + m);
    EXPECT_EQ(p->Description(false, true), e);
    EXPECT_EQ(p->Description(true, true), s + "; " + j + "; " + m + " and NOT " + e);
    EXPECT_EQ(p->Description(false, false), QString());
    EXPECT_EQ(p->Absences(Day(2024, 6, 10), Day(2024, 6, 30)), s + "; " + j + ";  EXCEPT " + e);
    // An end of 0 still admits the 20 June rule, which lies after the start, while the 16 June
    // exception before the start drops out.
    EXPECT_EQ(p->Absences(Day(2024, 6, 17), 0), s + "; " + j);
    // The May rule runs from 9:00 to 11:00, so a window opening at 10:59 catches it and one
    // opening at 12:00 does not. A window closing at 8:00 ends before the rule starts.
    EXPECT_EQ(p->Absences(At(2024, 5, 1, 10, 59), Day(2024, 5, 31)), s + "; " + m);
    EXPECT_EQ(p->Absences(At(2024, 5, 1, 12), Day(2024, 5, 31)), s);
    EXPECT_EQ(p->Absences(Day(2024, 4, 1), At(2024, 5, 1, 8)), s);

    // Once no rule is an exception, asking for exceptions adds nothing to the text.
    except->Excluded = false;
    EXPECT_EQ(p->Description(true, true), p->Description(true, false));
}

// Exceptions never qualify as the default rule. A one-off inclusive rule qualifies while it is the
// only one, but an inclusive recurring rule added later takes its place.
TEST_F(DatePatternTest, DefaultPatternPrefersARecurringInclusiveRule) {
    TDatePattern* p = Event(QStringLiteral("P"));
    EXPECT_EQ(p->DefaultPattern(), nullptr);
    TDateSpec* excluded = Weekly(p, QStringLiteral("Mon"), 0, 1);
    excluded->Excluded = true;
    EXPECT_EQ(p->DefaultPattern(), nullptr);
    TDateSpec* adhoc = Adhoc(p, Day(2024, 6, 3), 1);
    EXPECT_EQ(p->DefaultPattern(), adhoc);
    TDateSpec* weekly = Weekly(p, QStringLiteral("Tue"), 0, 1);
    EXPECT_EQ(p->DefaultPattern(), weekly);
}

TEST_F(DatePatternTest, MatchRulesAndTheirRemoval) {
    TDatePattern* service = Event(QStringLiteral("Service"));
    Weekly(service, QStringLiteral("Sun"), kTen, 1);
    TDatePattern* meeting = Event(QStringLiteral("Meeting"));
    Adhoc(meeting, At(2024, 6, 12, 19), 2);

    TDatePattern* absence = roster.Absences->AddItem(0);
    TDateSpec* first = Match(absence, service);
    Match(absence, meeting);
    Match(absence, service);
    absence->DefaultDateSpec = first;
    // Six dates are the five Sundays plus the one meeting; the second rule matching the service
    // adds no new dates.
    EXPECT_EQ(absence->DateCount(), 6);

    // Both rules matching the service go, and DefaultDateSpec is cleared because it pointed at one
    // of them.
    absence->RemoveMatchEvent(service);
    ASSERT_EQ(absence->DateSpecs.Count(), 1);
    EXPECT_EQ(absence->DateSpecs.At(0)->MatchEvent(), meeting);
    EXPECT_EQ(absence->DefaultDateSpec, nullptr);
}

// A matches itself and B, and B matches A back. A still expands to its own Sundays plus B's one
// meeting, with no endless expansion and no repeated dates.
TEST_F(DatePatternTest, RulesMatchingTheirOwnEventDoNotRecurse) {
    TDatePattern* a = Event(QStringLiteral("A"));
    TDatePattern* b = Event(QStringLiteral("B"));
    Weekly(a, QStringLiteral("Sun"), kTen, 1);
    Match(a, a);
    Match(a, b);
    Adhoc(b, At(2024, 6, 12, 19), 2);
    Match(b, a);
    EXPECT_EQ(Texts(a->GetDates()),
              (QStringList{"2024-06-02 10:00:00", "2024-06-09 10:00:00", "2024-06-12 19:00:00",
                           "2024-06-16 10:00:00", "2024-06-23 10:00:00", "2024-06-30 10:00:00"}));
}

// Extending the period to 31 July adds the July Sundays (7, 14, 21, 28), which makes 9. Editing
// the mask on a rule does not touch the cache. After SetDates(nullptr) the count becomes 9
// Saturdays plus 9 Sundays, 18 in all.
TEST_F(DatePatternTest, CachesFollowThePeriodThroughTheRoster) {
    TDatePattern* service = Event(QStringLiteral("Service"));
    Weekly(service, QStringLiteral("Sun"), kTen, 1);
    EXPECT_EQ(service->DateCount(), 5);
    roster.SetEndDate(Day(2024, 7, 31));
    EXPECT_EQ(service->DateCount(), 9);
    service->DateSpecs.At(0)->DayOfWeekMask = QStringLiteral("SatSun");
    EXPECT_EQ(service->DateCount(), 9) << "cached until cleared";
    service->SetDates(nullptr);
    EXPECT_EQ(service->DateCount(), 18);
}

TEST_F(DatePatternTest, AssignFromCopiesTheRules) {
    TDatePattern* source = Event(QStringLiteral("Source"));
    Weekly(source, QStringLiteral("Sun"), kTen, 1)->Comment = QStringLiteral("w");
    Adhoc(source, At(2024, 6, 12, 19), 2, true);
    source->SetColour(0x0000FF);
    TDatePattern* target = Event(QStringLiteral("Target"));
    Adhoc(target, At(2024, 6, 3, 19), 2);
    // The target's dates are cached from its own rule before the copy, so the final comparison
    // shows that AssignFrom does not leave those dates behind.
    target->GetDates();
    target->AssignFrom(source);
    EXPECT_EQ(target->Name(), QStringLiteral("Source"));
    ASSERT_EQ(target->DateSpecs.Count(), 2);
    EXPECT_EQ(target->DateSpecs.At(0)->Comment, QStringLiteral("w"));
    EXPECT_TRUE(target->DateSpecs.At(1)->Excluded);
    // The copied rules belong to the target's collection, not the source's.
    EXPECT_EQ(target->DateSpecs.Owner(), target);
    EXPECT_EQ(Texts(target->GetDates()), Texts(source->GetDates()));
}

// Loading and then saving must give back the same lines, in the same order and with the same
// fields left out. Interval 7 with MatchEventID 4 ties Choir to Service, so Choir also has five
// dates.
TEST_F(DatePatternTest, SaveLoadRoundTripIsLineForLine) {
    const QStringList lines = {
        "<Patterns>",
        "\t<DatePattern ID=\"4\">",
        "\t\t<Cost.BaseRate>12.5</Cost.BaseRate>",
        "\t\t<Name>Service</Name>",
        "\t\t<Colour>255</Colour>",
        "\t\t<WhiteText>F</WhiteText>",
        "\t\t<EnforcedBreakHrs>1.5</EnforcedBreakHrs>",
        "\t\t<DateSpecs>",
        "\t\t\t<DateSpec ID=\"1\">",
        "\t\t\t\t<Interval>2</Interval>",
        "\t\t\t\t<StartingAt>2024-06-01</StartingAt>",
        "\t\t\t\t<DurationHours>1</DurationHours>",
        "\t\t\t\t<EventStartTime>10:00:00</EventStartTime>",
        "\t\t\t\t<Every_X_Intervals>1</Every_X_Intervals>",
        "\t\t\t\t<DayOfWeekMask>Sun</DayOfWeekMask>",
        "\t\t\t\t<DayOfMonth>1</DayOfMonth>",
        "\t\t\t\t<WeekOfMonthMask>1</WeekOfMonthMask>",
        "\t\t\t\t<OverrideDefault>F</OverrideDefault>",
        "\t\t\t\t<Month>1</Month>",
        "\t\t\t</DateSpec>",
        "\t\t</DateSpecs>",
        "\t</DatePattern>",
        "\t<DatePattern ID=\"6\">",
        "\t\t<Enabled>F</Enabled>",
        "\t\t<Name>Choir</Name>",
        "\t\t<DateSpecs>",
        "\t\t\t<DateSpec ID=\"1\">",
        "\t\t\t\t<Interval>7</Interval>",
        "\t\t\t\t<StartingAt>2024-06-01</StartingAt>",
        "\t\t\t\t<DurationHours>1</DurationHours>",
        "\t\t\t\t<MatchEventID>4</MatchEventID>",
        "\t\t\t</DateSpec>",
        "\t\t</DateSpecs>",
        "\t</DatePattern>",
        "</Patterns>",
    };
    LoadLines(*roster.Patterns, lines);
    ASSERT_EQ(roster.Patterns->Count(), 2);
    TDatePattern* service = roster.Patterns->At(0);
    EXPECT_EQ(service->Colour(), 255);
    EXPECT_FALSE(service->WhiteText);
    EXPECT_EQ(service->ZEnforcedBreakHrs, 1.5);
    EXPECT_EQ(service->DateCount(), 5);
    EXPECT_EQ(roster.Patterns->At(1)->DateCount(), 5);
    EXPECT_EQ(SaveLines(*roster.Patterns), lines);

    // The default colour is left out, and with it the white-text flag.
    service->SetColour(GlobalSettings().GridBorderColor);
    // Saving after the colour change must drop both the Colour line and the WhiteText line.
    const QStringList saved = SaveLines(*roster.Patterns);
    EXPECT_FALSE(saved.contains("\t\t<Colour>255</Colour>"));
    EXPECT_FALSE(saved.filter("WhiteText").size());
}

// A new pattern starts with its own default colour and white text. On loading, the rule matching
// identifier 99 finds no pattern and is dropped. The rule matching identifier 1 resolves to the
// pattern added just above. The unknown element is passed over and does not stop the load.
TEST_F(DatePatternTest, LoadingDefaultsAndUnresolvedMatchRules) {
    TDatePattern* fresh = roster.Patterns->AddItem(0);
    EXPECT_EQ(fresh->Colour(), 0x600000);
    EXPECT_TRUE(fresh->WhiteText);
    EXPECT_FALSE(fresh->IsRolePattern);
    EXPECT_FALSE(fresh->IsReferenced);
    EXPECT_EQ(fresh->DateSpecs.XMLTag(), QStringLiteral("DateSpecs"));

    LoadLines(*roster.Absences, {
                                    "<Absences>",
                                    "\t<DatePattern ID=\"2\">",
                                    "\t\t<Colour>255</Colour>",
                                    "\t\t<DateSpecs>",
                                    "\t\t\t<DateSpec ID=\"1\">",
                                    "\t\t\t\t<Interval>7</Interval>",
                                    "\t\t\t\t<MatchEventID>99</MatchEventID>",
                                    "\t\t\t</DateSpec>",
                                    "\t\t\t<DateSpec ID=\"2\">",
                                    "\t\t\t\t<Interval>7</Interval>",
                                    "\t\t\t\t<MatchEventID>1</MatchEventID>",
                                    "\t\t\t</DateSpec>",
                                    "\t\t</DateSpecs>",
                                    "\t\t<Unknown>1</Unknown>",
                                    "\t</DatePattern>",
                                    "</Absences>",
                                });
    ASSERT_EQ(roster.Absences->Count(), 1);
    TDatePattern* absence = roster.Absences->At(0);
    EXPECT_FALSE(absence->WhiteText) << "a stored colour resets the flag";
    ASSERT_EQ(absence->DateSpecs.Count(), 1);
    EXPECT_EQ(absence->DateSpecs.At(0)->MatchEvent(), fresh);
}

// With a file version of 2.5, each IncludeDates range and then each ExcludeDates range becomes a
// one-off rule. The included ranges become plain rules and the excluded ranges become exceptions,
// kept in file order. The recurring fields held on the pattern itself become a rule only when
// UsePattern is T, and that rule is placed first and becomes the default.
TEST_F(DatePatternTest, FilesBefore26KeepRangesAndOneRuleInThePattern) {
    roster.OldVersion = 2.5;
    LoadLines(*roster.Patterns, {
                                    "<Patterns>",
                                    "\t<DatePattern ID=\"1\">",
                                    "\t\t<Name>Picnic</Name>",
                                    "\t\t<Interval>6</Interval>",
                                    "\t\t<IncludeDates>",
                                    "\t\t\t<DateRange ID=\"1\">",
                                    "\t\t\t\t<StartDate>2024-06-10</StartDate>",
                                    "\t\t\t\t<EndDate>2024-06-10 23:59:59</EndDate>",
                                    "\t\t\t\t<Comment>Lunch</Comment>",
                                    "\t\t\t</DateRange>",
                                    "\t\t\t<DateRange ID=\"2\">",
                                    "\t\t\t\t<StartDate>2024-06-12 09:00:00</StartDate>",
                                    "\t\t\t\t<EndDate>2024-06-12 17:00:00</EndDate>",
                                    "\t\t\t</DateRange>",
                                    "\t\t</IncludeDates>",
                                    "\t\t<ExcludeDates>",
                                    "\t\t\t<DateRange ID=\"1\">",
                                    "\t\t\t\t<StartDate>2024-06-11</StartDate>",
                                    "\t\t\t\t<EndDate>2024-06-11</EndDate>",
                                    "\t\t\t</DateRange>",
                                    "\t\t</ExcludeDates>",
                                    "\t</DatePattern>",
                                    "\t<DatePattern ID=\"2\">",
                                    "\t\t<Name>Mass</Name>",
                                    "\t\t<UsePattern>T</UsePattern>",
                                    "\t\t<Interval>2</Interval>",
                                    "\t\t<StartingAt>2024-06-01</StartingAt>",
                                    "\t\t<DurationHrsDbl>1.5</DurationHrsDbl>",
                                    "\t\t<EventStartTime>10:00:00</EventStartTime>",
                                    "\t\t<DayOfWeekMask>Sun</DayOfWeekMask>",
                                    "\t\t<ExcludeDates>",
                                    "\t\t\t<DateRange ID=\"1\">",
                                    "\t\t\t\t<StartDate>2024-06-16</StartDate>",
                                    "\t\t\t\t<EndDate>2024-06-16 23:59:59</EndDate>",
                                    "\t\t\t</DateRange>",
                                    "\t\t</ExcludeDates>",
                                    "\t</DatePattern>",
                                    "</Patterns>",
                                });
    ASSERT_EQ(roster.Patterns->Count(), 2);
    TDatePattern* picnic = roster.Patterns->At(0);
    ASSERT_EQ(picnic->DateSpecs.Count(), 3) << "no recurring rule, one rule per range";
    EXPECT_EQ(picnic->DefaultDateSpec, nullptr);
    EXPECT_FALSE(picnic->XIncludeDates);
    const TDateSpec* lunch = picnic->DateSpecs.At(0);
    EXPECT_EQ(lunch->Interval, riAdhoc);
    EXPECT_FALSE(lunch->Excluded);
    EXPECT_EQ(lunch->StartingAt, Day(2024, 6, 10));
    EXPECT_TRUE(lunch->AllDayEvent());
    EXPECT_EQ(lunch->Comment, QStringLiteral("Lunch"));
    // The range from 9:00 to 17:00 becomes a duration of 8 hours.
    EXPECT_NEAR(picnic->DateSpecs.At(1)->DurationHours, 8, 1e-6);
    const TDateSpec* off = picnic->DateSpecs.At(2);
    EXPECT_TRUE(off->Excluded);
    EXPECT_NEAR(off->EndDate(), At(2024, 6, 11, 23, 59, 59), 1e-9) << "a bare end date ends late";

    TDatePattern* mass = roster.Patterns->At(1);
    ASSERT_EQ(mass->DateSpecs.Count(), 2);
    EXPECT_EQ(mass->DefaultDateSpec, mass->DateSpecs.At(0));
    EXPECT_EQ(mass->DateSpecs.At(0)->Interval, riWeekly);
    EXPECT_EQ(mass->DateSpecs.At(0)->DurationHours, 1.5);
    // The 16 June range removes that Sunday from the Mass dates.
    EXPECT_EQ(Texts(mass->GetDates()), (QStringList{"2024-06-02 10:00:00", "2024-06-09 10:00:00",
                                                    "2024-06-23 10:00:00", "2024-06-30 10:00:00"}));

    // With the version set to current, the save writes only rules. A second roster loading those
    // lines must then save them identically and expand to the same dates.
    roster.OldVersion = roster.CurrentVersion;
    const QStringList saved = SaveLines(*roster.Patterns);
    EXPECT_TRUE(saved.filter("IncludeDates").isEmpty());
    EXPECT_TRUE(saved.filter("ExcludeDates").isEmpty());
    EXPECT_TRUE(saved.filter("UsePattern").isEmpty());
    TRoster reread;
    reread.Clear();
    reread.SetStartDate(Day(2024, 6, 1));
    reread.SetEndDate(Day(2024, 6, 30));
    LoadLines(*reread.Patterns, saved);
    EXPECT_EQ(SaveLines(*reread.Patterns), saved);
    EXPECT_EQ(Texts(reread.Patterns->At(0)->GetDates()),
              (QStringList{"2024-06-10 Lunch", "2024-06-12 09:00:00"}));
    CurrentRoster = &roster;
}

TEST_F(DatePatternTest, ProfileWritesOnlyThePersonsOwnPatterns) {
    TDatePattern* own = roster.Absences->AddItem(0);
    own->SetName(QStringLiteral("Own"));
    Adhoc(own, Day(2024, 6, 3), 24);
    TDatePattern* other = roster.Absences->AddItem(0);
    other->SetName(QStringLiteral("Other"));
    Adhoc(other, Day(2024, 6, 4), 24);
    // The filter is static, so it is set only around this save and reset before any check can
    // fail.
    TDatePattern::ProfileSaveFilter = [own](const TDatePattern& p) { return &p == own; };
    const QStringList lines = SaveLines(*roster.Absences);
    TDatePattern::ProfileSaveFilter = nullptr;
    EXPECT_TRUE(lines.contains("\t\t<Name>Own</Name>"));
    EXPECT_FALSE(lines.filter("Other").size());
    // A pattern the filter rejects is still written as an empty element carrying its identifier.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{"\t<DatePattern ID=\"2\">", "\t</DatePattern>", "</Absences>"}));
}

// Captions depend on both the kind of pattern and the owner's type; a role pattern has no caption
// for included dates.
TEST(DatePatternEditor, CaptionsPerSource) {
    struct TCase {
        TPatternSource source;
        TPersonType owner;
        const char* included;
        const char* excluded;
        const char* title;
    } cases[] = {
        {psEvent, ptPerson, "This event WILL occur on the following...",
         "This event will NOT occur on the following...", "Edit Event"},
        {psAbsence, ptPerson, "This person WILL be absent on the following...",
         "This person WILL NOT be absent on the following...", "Edit Absence"},
        {psAbsence, ptHousehold, "This household WILL be absent on the following...",
         "This household WILL NOT be absent on the following...", "Edit Absence"},
        {psAbsence, ptGroup, "This group WILL be absent on the following...",
         "This group WILL NOT be absent on the following...", "Edit Absence"},
        {psRoleMemberAbsence, ptPerson, "This role-member WILL be absent on the following...",
         "This role-member will NOT be absent on the following...", "Edit Role-member Absence"},
        {psPreassignment, ptPerson, "This person is pre-assigned to the following...",
         "Do NOT pre-assign this person to the following...", "Edit Pre-assignment"},
        {psRolePattern, ptPerson, "", "Role will NOT be valid on the following...",
         "Edit Role pattern"},
    };
    for (const TCase& c : cases) {
        const TPatternEditorCaptions captions = PatternEditorCaptions(c.source, c.owner);
        EXPECT_EQ(captions.Included, QString::fromLatin1(c.included));
        EXPECT_EQ(captions.Excluded, QString::fromLatin1(c.excluded));
        EXPECT_EQ(captions.Title, QString::fromLatin1(c.title));
    }
}
