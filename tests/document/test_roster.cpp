/*
 * Tests the roster document against a fixed scheduling period. Each test starts from a cleared
 * roster running from 10 to 30 June 2024, adds events as date patterns with single ad hoc
 * occurrences, and checks how the roster derives its date list, visibility, locks and captions
 * from them. Dates are serial day numbers whose fraction is the time of day, so Day(2024, 6, 16) +
 * 10.0 / 24 is 10:00 that day. The settings scope and scripted interaction are fixture members, so
 * the roster runs inside the test configuration and its dialogs are scripted.
 */
#include <QDate>
#include <gtest/gtest.h>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

class RosterTest : public ::testing::Test {
protected:
    // Clear runs first so every test starts from defaults; the period set after it is the one
    // every date case below is measured against.
    void SetUp() override {
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 10));
        roster.SetEndDate(Day(2024, 6, 30));
    }

    // New events go into the roster's own pattern list, so Pattern() and the date list find them
    // by name.
    TDatePattern* AddEvent(const QString& name) {
        TDatePattern* event = roster.Patterns->AddItem(0);
        event->SetName(name);
        return event;
    }

    // riAdhoc makes the spec a single occurrence at StartingAt rather than a repeating one; each
    // call adds one more spec, so two calls with the same values make a duplicate.
    static void AddOccurrence(TDatePattern* event, double start, double hours,
                              const QString& comment = QString()) {
        TDateSpec* spec = event->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = start;
        spec->DurationHours = hours;
        spec->Comment = comment;
    }

    // Declared before roster, these are constructed before it and destroyed after it, so the
    // roster lives its whole life inside the test configuration.
    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
};

} // namespace

// Constructing a roster makes it the current one, and destroying any roster leaves CurrentRoster
// null rather than restoring the previous one; the last line points it back at the fixture's
// roster.
TEST_F(RosterTest, OneDocumentIsCurrent) {
    EXPECT_EQ(CurrentRoster, &roster);
    EXPECT_EQ(roster.XMLTag(), QStringLiteral("Kestrova"));
    EXPECT_DOUBLE_EQ(roster.CurrentVersion, 4.009);
    {
        TRoster other;
        EXPECT_EQ(CurrentRoster, &other);
    }
    EXPECT_EQ(CurrentRoster, nullptr);
    CurrentRoster = &roster;
}

// With seven look-back days the planning horizon reaches back to 3 June, while the scheduling
// period stays 10 to 30 June and takes in the whole last day up to its final fraction.
TEST_F(RosterTest, DatePredicatesWithLookBack) {
    roster.BuildOptions.LookBackDays = 7;
    struct TCase {
        double date;
        bool period, horizon, visible, visibleWithLookBack;
    };
    // Columns: in the period, in the horizon, visible, visible once look-back is shown. 1 July is
    // visible but in neither range; the 3 to 9 June days become visible only with LookBackVisible.
    const TCase cases[] = {
        {Day(2024, 6, 2) + 0.9, false, false, false, false},
        {Day(2024, 6, 3), false, true, false, true},
        {Day(2024, 6, 9) + 0.99, false, true, false, true},
        {Day(2024, 6, 10), true, true, true, true},
        {Day(2024, 6, 30) + 0.99, true, true, true, true},
        {Day(2024, 7, 1), false, false, true, true},
    };
    for (const TCase& c : cases) {
        const QString at = DateText(c.date);
        roster.BuildOptions.LookBackVisible = false;
        EXPECT_EQ(roster.InSchedulingPeriod(c.date), c.period) << at.toStdString();
        EXPECT_EQ(roster.InPlanningHorizon(c.date), c.horizon) << at.toStdString();
        EXPECT_EQ(roster.InVisibleRange(c.date), c.visible) << at.toStdString();
        roster.BuildOptions.LookBackVisible = true;
        EXPECT_EQ(roster.InVisibleRange(c.date), c.visibleWithLookBack) << at.toStdString();
    }
    // 21 days of period plus 7 of look-back give 28.
    EXPECT_EQ(roster.SchedulePeriodDays(), 28);
}

// Any time before the start date reads locked whatever was set; inside the period a lock set at a
// moment covers that moment and a millionth of a day later, but not midnight of the same day.
TEST_F(RosterTest, DatesBeforeTheStartReadLocked) {
    EXPECT_TRUE(roster.GetLocked(Day(2024, 6, 9) + 0.5));
    EXPECT_FALSE(roster.GetLocked(Day(2024, 6, 10)));
    EXPECT_FALSE(roster.GetLocked(Day(2024, 6, 12) + 0.25));

    roster.SetLocked(Day(2024, 6, 12) + 0.25, true);
    EXPECT_TRUE(roster.GetLocked(Day(2024, 6, 12) + 0.25 + 0.000001));
    EXPECT_FALSE(roster.GetLocked(Day(2024, 6, 12)));
    roster.SetLocked(Day(2024, 6, 12) + 0.25, false);
    EXPECT_FALSE(roster.GetLocked(Day(2024, 6, 12) + 0.25));
    // Unlocking a date before the start has no effect: it still reads locked.
    roster.SetLocked(Day(2024, 6, 1), false);
    EXPECT_TRUE(roster.GetLocked(Day(2024, 6, 1)));
}

// Setting the start or end to the value it already has keeps the supplied list, both identical
// records included; a real change to either end empties it.
TEST_F(RosterTest, ChangingThePeriodDropsTheDateList) {
    TDateRec rec;
    rec.Date = Day(2024, 6, 16);
    roster.SetDates({rec, rec});
    roster.SetStartDate(roster.StartDate());
    roster.SetEndDate(roster.EndDate());
    EXPECT_EQ(roster.DateCount(), 2);

    roster.SetStartDate(Day(2024, 6, 11));
    EXPECT_EQ(roster.DateCount(), 0);

    roster.SetDates({rec});
    roster.SetEndDate(Day(2024, 7, 1));
    EXPECT_EQ(roster.DateCount(), 0);
}

// Only enabled, non-role, viewable events feed the list: the three extra events on 20 June are
// each excluded by one of the flags set below. Records come in time order, and at the same time
// Choir precedes Mass though Mass was added first.
TEST_F(RosterTest, DateListFromTheViewableEnabledEvents) {
    TDatePattern* mass = AddEvent(QStringLiteral("Mass"));
    TDatePattern* choir = AddEvent(QStringLiteral("Choir"));
    const double sunday = Day(2024, 6, 16) + 10.0 / 24;
    // The same occurrence twice in one event is one column; another event at the same time is
    // a column of its own.
    AddOccurrence(mass, sunday, 1.5);
    // Duplicate of the previous occurrence, expected to collapse into one record.
    AddOccurrence(mass, sunday, 1.5);
    AddOccurrence(mass, sunday + 7, 1.5, QStringLiteral("Feast"));
    AddOccurrence(choir, sunday, 1.5);
    AddOccurrence(choir, Day(2024, 6, 12) + 0.75, 2);
    for (const char* name : {"Disabled", "Role only", "Hidden"}) {
        TDatePattern* other = AddEvent(QString::fromLatin1(name));
        AddOccurrence(other, Day(2024, 6, 20), 1);
    }
    roster.Pattern(QStringLiteral("Disabled"))->Enabled = false;
    roster.Pattern(QStringLiteral("Role only"))->IsRolePattern = true;
    roster.Pattern(QStringLiteral("Hidden"))->FCanView = false;

    const TDateArray& dates = roster.GetDates();
    // Four records: Choir on 12 June, Choir and Mass at the Sunday time, and Mass a week later
    // with its comment.
    ASSERT_EQ(dates.size(), 4u);
    EXPECT_DOUBLE_EQ(dates[0].Date, Day(2024, 6, 12) + 0.75);
    EXPECT_EQ(dates[0].Event, QStringLiteral("Choir"));
    EXPECT_DOUBLE_EQ(dates[0].DurationHours, 2.0);
    EXPECT_NEAR(dates[1].Date, sunday, 1e-9);
    EXPECT_EQ(dates[1].Event, QStringLiteral("Choir"));
    EXPECT_NEAR(dates[2].Date, sunday, 1e-9);
    EXPECT_EQ(dates[2].Event, QStringLiteral("Mass"));
    EXPECT_TRUE(dates[2].Comment.isEmpty());
    EXPECT_NEAR(dates[3].Date, sunday + 7, 1e-9);
    EXPECT_EQ(dates[3].Event, QStringLiteral("Mass"));
    EXPECT_EQ(dates[3].Comment, QStringLiteral("Feast"));
    for (const TDateRec& rec : dates)
        EXPECT_FALSE(rec.Locked);
    EXPECT_EQ(roster.DateCount(), 4);
}

// The 5 June occurrence falls in the look-back days, so it is counted but hidden until
// LookBackVisible is set; the 19 June one is locked to show the lock mark in its caption.
TEST_F(RosterTest, VisibleDatesAndCaptions) {
    roster.BuildOptions.LookBackDays = 7;
    TDatePattern* mass = AddEvent(QStringLiteral("Mass"));
    AddOccurrence(mass, Day(2024, 6, 5) + 0.5, 1);
    AddOccurrence(mass, Day(2024, 6, 12) + 0.5, 1, QStringLiteral("Feast"));
    AddOccurrence(mass, Day(2024, 6, 19) + 0.5, 1);
    roster.SetLocked(Day(2024, 6, 19) + 0.5, true);
    // In captions each '|' of this format becomes character 0x0001 and the tags are replaced by
    // the event and its comment; captions are joined with '\r'.
    GlobalSettings().GridDateFormatV = QStringLiteral("yyyy-mm-dd|<EVENT>|<COMMENT>");

    EXPECT_EQ(roster.DateCount(), 3);
    EXPECT_EQ(roster.DateCountVisible(), 2);
    const QStringList captions = roster.DateStrings(false).split(u'\r');
    ASSERT_EQ(captions.size(), 2);
    const QChar br(0x0001);
    EXPECT_EQ(captions[0], QStringLiteral("2024-06-12") + br + "Mass" + br + "Feast");
    // A locked date's caption starts with '%', and an empty comment drops its field together with
    // its separator.
    EXPECT_EQ(captions[1], QStringLiteral("%2024-06-19") + br + "Mass");
    EXPECT_TRUE(roster.GetDates()[2].Locked);

    roster.BuildOptions.LookBackVisible = true;
    EXPECT_EQ(roster.DateCountVisible(), 3);
    const QStringList shortCaptions = roster.DateStrings(true).split(u'\r');
    EXPECT_EQ(shortCaptions.size(), 6); // date and time of each
    // The look-back date now shown reads locked, since it lies before the start date.
    EXPECT_TRUE(roster.GetDates()[0].Locked);
    // Restores the default format from a freshly built settings object, since GlobalSettings is
    // shared with later tests.
    GlobalSettings().GridDateFormatV = TGlobalSettings().GridDateFormatV;
}

// The first DateCount builds the list; ClearDateArrays makes the next count rebuild it, so the
// occurrence added in between is counted.
TEST_F(RosterTest, ClearingDateArraysRebuildsFromTheEvents) {
    TDatePattern* mass = AddEvent(QStringLiteral("Mass"));
    AddOccurrence(mass, Day(2024, 6, 16), 1);
    EXPECT_EQ(roster.DateCount(), 1);
    AddOccurrence(mass, Day(2024, 6, 23), 1);
    roster.ClearDateArrays();
    EXPECT_EQ(roster.DateCount(), 2);
}

// Lookup strips only the exact " (inactive)" suffix; any other suffix or an unknown name gives
// null.
TEST_F(RosterTest, PatternIgnoresTheInactiveMark) {
    TDatePattern* mass = AddEvent(QStringLiteral("Mass"));
    EXPECT_EQ(roster.Pattern(QStringLiteral("Mass")), mass);
    EXPECT_EQ(roster.Pattern(QStringLiteral("Mass (inactive)")), mass);
    EXPECT_EQ(roster.Pattern(QStringLiteral("Mass (other)")), nullptr);
    EXPECT_EQ(roster.Pattern(QStringLiteral("Vespers")), nullptr);
}

// Sets a non-default value in each area Clear resets, then checks every one is back to its
// default.
TEST_F(RosterTest, ClearResetsTheDocument) {
    GlobalSettings().OrgTitle = QStringLiteral("Parish");
    AddEvent(QStringLiteral("Mass"));
    roster.Absences->AddItem(0);
    roster.AutoImport = true;
    roster.ExportFirstLineLabels = false;
    roster.SavePassword = QStringLiteral("pw");
    roster.SetLocked(Day(2024, 6, 20), true);
    roster.AddFilterHistory(QStringLiteral("x"));
    roster.BuildOptions.IterationLimit = 3;
    roster.PPMCanEditSettings.clear();
    roster.OldVersion = 2.0;
    roster.SetFilename(QStringLiteral("/data/Club.ros"));
    // The window title uses only the file name, not its folder.
    EXPECT_EQ(roster.MainWindowTitle, QStringLiteral("Kestrova - Club.ros"));

    roster.Clear();
    // Clear sets both ends of the period to today's date without the time fraction.
    const double today = std::trunc(NowSerial());
    // OrgTitle after Clear comes from the global settings, so it survives the reset.
    EXPECT_EQ(roster.OrgTitle, QStringLiteral("Parish"));
    EXPECT_EQ(roster.StartDate(), today);
    EXPECT_EQ(roster.EndDate(), today);
    EXPECT_EQ(roster.Patterns->Count(), 0);
    EXPECT_EQ(roster.Absences->Count(), 0);
    EXPECT_FALSE(roster.AutoImport);
    EXPECT_TRUE(roster.ExportFirstLineLabels);
    EXPECT_TRUE(roster.SavePassword.isEmpty());
    EXPECT_FALSE(roster.GetLocked(today + 10));
    EXPECT_TRUE(roster.FilterHistory.isEmpty());
    EXPECT_EQ(roster.BuildOptions, TBuildOptions());
    EXPECT_EQ(PPMSettingsText(roster.PPMCanViewSettings), QStringLiteral("0;1;2;3;4;5;6;7;8;9;"));
    EXPECT_EQ(PPMSettingsText(roster.PPMCanEditSettings), QStringLiteral("0;1;6;8;9;"));
    EXPECT_DOUBLE_EQ(roster.OldVersion, roster.CurrentVersion);
    EXPECT_EQ(roster.Filename(), kUntitled);
    // Global settings outlive the test, so the title set above is cleared again.
    GlobalSettings().OrgTitle.clear();
}

// Footer layout: a leading '\r', a rule of 47 '=' signs, the program name and version, then an OS
// line; it ends with '\r' and holds exactly four of them.
TEST_F(RosterTest, SupportFooter) {
    const QString footer = roster.SupportEmailFooter();
    EXPECT_TRUE(footer.startsWith(u'\r' + QString(47, u'=') + "\rKestrova v4.009\rOS: "))
        << footer.toStdString();
    EXPECT_TRUE(footer.endsWith(u'\r'));
    EXPECT_EQ(footer.count(u'\r'), 4);
}
