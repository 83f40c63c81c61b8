#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "document/credentials.h"
#include "document/report_parms.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// A club's file as this program writes it: events of every kind of rule over a period that
// crosses a year end and 29 February 2028, people, roles and rules kept as they were read.
// "Welcome Tea" copies "Choir", which comes after it.
const QStringList kClubLines = {
    "<Kestrova>",
    "\t<Version>4.009</Version>",
    "\t<OrgTitle>St Anne's Club</OrgTitle>",
    "\t<StartDate>2027-12-01</StartDate>",
    "\t<EndDate>2028-03-05</EndDate>",
    "\t<SecurityEnabled>T</SecurityEnabled>",
    "\t<Credentials ID=\"0\">",
    "\t\t<Enabled>T</Enabled>",
    "\t\t<SysAdmin>F</SysAdmin>",
    "\t\t<Readonly>T</Readonly>",
    "\t\t<Password></Password>",
    "\t\t<ViewRoles>1,</ViewRoles>",
    "\t\t<EditEvents>5,</EditEvents>",
    "\t\t<ViewEvents>1,5,</ViewEvents>",
    "\t</Credentials>",
    "\t<AutoImport>F</AutoImport>",
    "\t<FirstLineLabels>T</FirstLineLabels>",
    "\t<AutoCreateHousehold>F</AutoCreateHousehold>",
    "\t<ImportDeleteOldRecords>T</ImportDeleteOldRecords>",
    "\t<ReminderDays>3</ReminderDays>",
    "\t<AutoReminders>T</AutoReminders>",
    "\t<EnforcedBreakHrs>2.5</EnforcedBreakHrs>",
    "\t<UserDefinedFields>Shoe size</UserDefinedFields>",
    "\t<BuildOptions>",
    "\t\t<OptimisePrefs>0;T;1;T;2;T;3;F;4;F;</OptimisePrefs>",
    "\t\t<StopOnIteration>T</StopOnIteration>",
    "\t\t<StopOnTime>T</StopOnTime>",
    "\t\t<StopOnNoChange>T</StopOnNoChange>",
    "\t\t<StopOnUsage>F</StopOnUsage>",
    "\t\t<StopOnConstraints>F</StopOnConstraints>",
    "\t\t<IterationLimit>40</IterationLimit>",
    "\t\t<TimeLimit>300</TimeLimit>",
    "\t\t<NoChangeLimit>50</NoChangeLimit>",
    "\t\t<ConstraintsLimit>0</ConstraintsLimit>",
    "\t\t<RandomiseUsageFactor>T</RandomiseUsageFactor>",
    "\t\t<UsageScoreMax>5</UsageScoreMax>",
    "\t\t<PreferencePower>1</PreferencePower>",
    "\t\t<PMChoices>0;T;1;T;2;T;3;T;4;T;5;F;6;F;7;F;8;F;9;F;</PMChoices>",
    "\t</BuildOptions>",
    "\t<LockedDate>2027-12-05 10:00:00</LockedDate>",
    "\t<Activities>",
    "\t\t<Activity ID=\"1\">",
    "\t\t\t<Name>Coffee</Name>",
    "\t\t</Activity>",
    "\t</Activities>",
    "\t<Filter>Age .GT. 18</Filter>",
    "\t<Patterns>",
    "\t\t<DatePattern ID=\"1\">",
    "\t\t\t<Name>Service</Name>",
    "\t\t\t<Colour>255</Colour>",
    "\t\t\t<WhiteText>T</WhiteText>",
    "\t\t\t<EnforcedBreakHrs>1.5</EnforcedBreakHrs>",
    "\t\t\t<DateSpecs>",
    "\t\t\t\t<DateSpec ID=\"1\">",
    "\t\t\t\t\t<Interval>2</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-05</StartingAt>",
    "\t\t\t\t\t<DurationHours>1.5</DurationHours>",
    "\t\t\t\t\t<EventStartTime>10:00:00</EventStartTime>",
    "\t\t\t\t\t<Every_X_Intervals>2</Every_X_Intervals>",
    "\t\t\t\t\t<DayOfWeekMask>Sun</DayOfWeekMask>",
    "\t\t\t\t\t<DayOfMonth>1</DayOfMonth>",
    "\t\t\t\t\t<WeekOfMonthMask>1</WeekOfMonthMask>",
    "\t\t\t\t\t<OverrideDefault>F</OverrideDefault>",
    "\t\t\t\t\t<Month>1</Month>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t\t<DateSpec ID=\"2\">",
    "\t\t\t\t\t<Excluded>T</Excluded>",
    "\t\t\t\t\t<Interval>6</Interval>",
    "\t\t\t\t\t<StartingAt>2028-01-16</StartingAt>",
    "\t\t\t\t\t<DurationHours>24</DurationHours>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t\t<DateSpec ID=\"3\">",
    "\t\t\t\t\t<Interval>6</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-25 23:30:00</StartingAt>",
    "\t\t\t\t\t<DurationHours>1.5</DurationHours>",
    "\t\t\t\t\t<Comment>Midnight Mass</Comment>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t\t<DateSpec ID=\"4\">",
    "\t\t\t\t\t<Interval>6</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-19 10:00:00</StartingAt>",
    "\t\t\t\t\t<DurationHours>1.5</DurationHours>",
    "\t\t\t\t\t<Comment>Carols</Comment>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t</DateSpecs>",
    "\t\t</DatePattern>",
    "\t\t<DatePattern ID=\"2\">",
    "\t\t\t<Name>Youth Night</Name>",
    "\t\t\t<DateSpecs>",
    "\t\t\t\t<DateSpec ID=\"1\">",
    "\t\t\t\t\t<Interval>4</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-01</StartingAt>",
    "\t\t\t\t\t<DurationHours>2</DurationHours>",
    "\t\t\t\t\t<EventStartTime>19:00:00</EventStartTime>",
    "\t\t\t\t\t<Every_X_Intervals>1</Every_X_Intervals>",
    "\t\t\t\t\t<DayOfWeekMask>Tue</DayOfWeekMask>",
    "\t\t\t\t\t<DayOfMonth>1</DayOfMonth>",
    "\t\t\t\t\t<WeekOfMonthMask>2L</WeekOfMonthMask>",
    "\t\t\t\t\t<OverrideDefault>F</OverrideDefault>",
    "\t\t\t\t\t<Month>1</Month>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t</DateSpecs>",
    "\t\t</DatePattern>",
    "\t\t<DatePattern ID=\"3\">",
    "\t\t\t<Name>Founders Day</Name>",
    "\t\t\t<DateSpecs>",
    "\t\t\t\t<DateSpec ID=\"1\">",
    "\t\t\t\t\t<Interval>5</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-01</StartingAt>",
    "\t\t\t\t\t<DurationHours>24</DurationHours>",
    "\t\t\t\t\t<Every_X_Intervals>1</Every_X_Intervals>",
    "\t\t\t\t\t<DayOfMonth>29</DayOfMonth>",
    "\t\t\t\t\t<WeekOfMonthMask>1</WeekOfMonthMask>",
    "\t\t\t\t\t<OverrideDefault>F</OverrideDefault>",
    "\t\t\t\t\t<Month>2</Month>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t</DateSpecs>",
    "\t\t</DatePattern>",
    "\t\t<DatePattern ID=\"4\">",
    "\t\t\t<Name>Welcome Tea</Name>",
    "\t\t\t<DateSpecs>",
    "\t\t\t\t<DateSpec ID=\"1\">",
    "\t\t\t\t\t<Interval>7</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-01</StartingAt>",
    "\t\t\t\t\t<DurationHours>1</DurationHours>",
    "\t\t\t\t\t<MatchEventID>5</MatchEventID>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t\t<DateSpec ID=\"2\">",
    "\t\t\t\t\t<Excluded>T</Excluded>",
    "\t\t\t\t\t<Interval>6</Interval>",
    "\t\t\t\t\t<StartingAt>2028-01-06</StartingAt>",
    "\t\t\t\t\t<DurationHours>24</DurationHours>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t</DateSpecs>",
    "\t\t</DatePattern>",
    "\t\t<DatePattern ID=\"5\">",
    "\t\t\t<Name>Choir</Name>",
    "\t\t\t<DateSpecs>",
    "\t\t\t\t<DateSpec ID=\"1\">",
    "\t\t\t\t\t<Interval>3</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-01</StartingAt>",
    "\t\t\t\t\t<DurationHours>1</DurationHours>",
    "\t\t\t\t\t<EventStartTime>19:30:00</EventStartTime>",
    "\t\t\t\t\t<Every_X_Intervals>1</Every_X_Intervals>",
    "\t\t\t\t\t<DayOfMonth>6</DayOfMonth>",
    "\t\t\t\t\t<WeekOfMonthMask>1</WeekOfMonthMask>",
    "\t\t\t\t\t<OverrideDefault>F</OverrideDefault>",
    "\t\t\t\t\t<Month>1</Month>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t</DateSpecs>",
    "\t\t</DatePattern>",
    "\t</Patterns>",
    "\t<Absences>",
    "\t\t<DatePattern ID=\"1\">",
    "\t\t\t<Name>Ann Smith</Name>",
    "\t\t\t<DateSpecs>",
    "\t\t\t\t<DateSpec ID=\"1\">",
    "\t\t\t\t\t<Interval>6</Interval>",
    "\t\t\t\t\t<StartingAt>2028-01-08</StartingAt>",
    "\t\t\t\t\t<DurationHours>48</DurationHours>",
    "\t\t\t\t\t<Comment>Ski trip</Comment>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t\t<DateSpec ID=\"2\">",
    "\t\t\t\t\t<Excluded>T</Excluded>",
    "\t\t\t\t\t<Interval>7</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-01</StartingAt>",
    "\t\t\t\t\t<DurationHours>1</DurationHours>",
    "\t\t\t\t\t<MatchEventID>2</MatchEventID>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t</DateSpecs>",
    "\t\t</DatePattern>",
    "\t</Absences>",
    "\t<Preassignments>",
    "\t\t<DatePattern ID=\"1\">",
    "\t\t\t<Name>Bob Jones</Name>",
    "\t\t\t<DateSpecs>",
    "\t\t\t\t<DateSpec ID=\"1\">",
    "\t\t\t\t\t<Interval>7</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-01</StartingAt>",
    "\t\t\t\t\t<DurationHours>1</DurationHours>",
    "\t\t\t\t\t<MatchEventID>3</MatchEventID>",
    "\t\t\t\t</DateSpec>",
    "\t\t\t</DateSpecs>",
    "\t\t</DatePattern>",
    "\t</Preassignments>",
    "\t<Personnel>",
    "\t\t<Person ID=\"1\">",
    "\t\t\t<Name>Ann Smith</Name>",
    "\t\t\t<Email>ann@example.org</Email>",
    "\t\t\t<MyAbsences>1</MyAbsences>",
    "\t\t</Person>",
    "\t\t<Person ID=\"2\">",
    "\t\t\t<Name>Bob Jones</Name>",
    "\t\t\t<Preassignment>1</Preassignment>",
    "\t\t</Person>",
    "\t\t<PersonConstraints>",
    "\t\t\t<PersonConstraint ID=\"1\">",
    "\t\t\t\t<Person1>1</Person1>",
    "\t\t\t\t<Person2>2</Person2>",
    "\t\t\t</PersonConstraint>",
    "\t\t</PersonConstraints>",
    "\t</Personnel>",
    "\t<Roles>",
    "\t\t<Role ID=\"1\">",
    "\t\t\t<Name>Reader</Name>",
    "\t\t\t<RoleMembers>",
    "\t\t\t\t<RoleMember ID=\"1\">",
    "\t\t\t\t\t<PersonID>1</PersonID>",
    "\t\t\t\t</RoleMember>",
    "\t\t\t</RoleMembers>",
    "\t\t</Role>",
    "\t\t<RoleConstraints>",
    "\t\t</RoleConstraints>",
    "\t</Roles>",
    "\t<EventGroups>",
    "\t\t<EventGroup ID=\"1\">",
    "\t\t\t<Name>Sundays</Name>",
    "\t\t</EventGroup>",
    "\t</EventGroups>",
    "\t<Restriction ID=\"0\">",
    "\t\t<Description>Not twice in a week</Description>",
    "\t</Restriction>",
    "\t<Restriction ID=\"1\">",
    "\t\t<Description>Readers rest after Easter</Description>",
    "\t</Restriction>",
    "\t<Reports>",
    "\t\t<ReportParms ID=\"1\">",
    "\t\t\t<Name>Quarter rota</Name>",
    "\t\t\t<ReportType>3</ReportType>",
    "\t\t\t<PaperType>0</PaperType>",
    "\t\t\t<Orientation>1</Orientation>",
    "\t\t\t<MarginUnits>1</MarginUnits>",
    "\t\t\t<MarginTop>1000</MarginTop>",
    "\t\t\t<MarginBottom>1000</MarginBottom>",
    "\t\t\t<MarginLeft>1000</MarginLeft>",
    "\t\t\t<MarginRight>1000</MarginRight>",
    "\t\t\t<PageColumns>0</PageColumns>",
    "\t\t\t<PageRows>0</PageRows>",
    "\t\t\t<NameFormat>1</NameFormat>",
    "\t\t\t<DateFormat>0</DateFormat>",
    "\t\t\t<MergeRecipient>0</MergeRecipient>",
    "\t\t\t<VerticalAxisRoles>F</VerticalAxisRoles>",
    "\t\t\t<HideNonScheduledEvents>F</HideNonScheduledEvents>",
    "\t\t\t<HideNonRecipients>F</HideNonRecipients>",
    "\t\t\t<BookletStyle>F</BookletStyle>",
    "\t\t\t<HideEventName>F</HideEventName>",
    "\t\t\t<DefaultDates>F</DefaultDates>",
    "\t\t\t<FontExpansion>100</FontExpansion>",
    "\t\t\t<DateFrom>2028-01-01</DateFrom>",
    "\t\t\t<DateTo>2028-03-31</DateTo>",
    "\t\t\t<Persons>ALL</Persons>",
    "\t\t\t<Events>;1;5;</Events>",
    "\t\t\t<Roles>ALL</Roles>",
    "\t\t</ReportParms>",
    "\t\t<ReportParms ID=\"2\">",
    "\t\t\t<Name>Reminders</Name>",
    "\t\t\t<ReportType>19</ReportType>",
    "\t\t\t<PaperType>0</PaperType>",
    "\t\t\t<Orientation>0</Orientation>",
    "\t\t\t<MarginUnits>1</MarginUnits>",
    "\t\t\t<MarginTop>1000</MarginTop>",
    "\t\t\t<MarginBottom>1000</MarginBottom>",
    "\t\t\t<MarginLeft>1000</MarginLeft>",
    "\t\t\t<MarginRight>1000</MarginRight>",
    "\t\t\t<PageColumns>0</PageColumns>",
    "\t\t\t<PageRows>0</PageRows>",
    "\t\t\t<NameFormat>0</NameFormat>",
    "\t\t\t<DateFormat>0</DateFormat>",
    "\t\t\t<MergeRecipient>0</MergeRecipient>",
    "\t\t\t<VerticalAxisRoles>F</VerticalAxisRoles>",
    "\t\t\t<HideNonScheduledEvents>F</HideNonScheduledEvents>",
    "\t\t\t<HideNonRecipients>F</HideNonRecipients>",
    "\t\t\t<BookletStyle>F</BookletStyle>",
    "\t\t\t<HideEventName>F</HideEventName>",
    "\t\t\t<DefaultDates>T</DefaultDates>",
    "\t\t\t<FontExpansion>100</FontExpansion>",
    "\t\t\t<DateFrom>2027-12-01</DateFrom>",
    "\t\t\t<DateTo>2028-03-05</DateTo>",
    "\t\t\t<Persons></Persons>",
    "\t\t\t<Events></Events>",
    "\t\t\t<Roles></Roles>",
    "\t\t\t<Subject>Your turn on [Date]</Subject>",
    "\t\t\t<Bodyline>Dear [Prefname],</Bodyline>",
    "\t\t\t<Bodyline>see you there.</Bodyline>",
    "\t\t</ReportParms>",
    "\t</Reports>",
    "</Kestrova>",
};

QByteArray FileText(const QStringList& lines) {
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

std::string Text(const QStringList& lines) {
    return lines.join('\n').toStdString();
}

class RosterLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        roster = std::make_unique<TRoster>();
    }
    void TearDown() override {
        roster.reset();
        GlobalSettings() = TGlobalSettings();
    }

    QString Path(const QString& name) const { return dir.path() + u'/' + name; }
    QString Write(const QString& name, const QStringList& lines) {
        WriteAll(Path(name), FileText(lines));
        return Path(name);
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    std::unique_ptr<TRoster> roster;
};

} // namespace

TEST_F(RosterLoadTest, RealisticFileSavesBackToIdenticalLines) {
    const QString file = Write("Club.ros", kClubLines);
    ASSERT_TRUE(roster->Load(file, false));
    EXPECT_TRUE(ui.shown.empty()) << Text(ui.ShownTexts());
    EXPECT_FALSE(roster->Changed());

    ASSERT_TRUE(roster->SaveInternal(Path("saved.ros"), foWrite));
    EXPECT_EQ(Text(roster->FileObject.Lines()), Text(kClubLines));

    ASSERT_TRUE(roster->Load(Path("saved.ros"), false));
    ASSERT_TRUE(roster->SaveInternal(Path("again.ros"), foWrite));
    EXPECT_EQ(ReadAll(Path("again.ros")), ReadAll(Path("saved.ros")));

    // What the lines stand for was read, not only carried along.
    EXPECT_EQ(roster->OrgTitle, QStringLiteral("St Anne's Club"));
    EXPECT_EQ(roster->Patterns->Count(), 5);
    ASSERT_NE(roster->ReminderParms, nullptr);
    EXPECT_EQ(roster->ReminderParms->IDX, 2);
    EXPECT_EQ(roster->ReminderParms->EmailSubject, QStringLiteral("Your turn on [Date]"));
    ASSERT_TRUE(roster->DefaultCredentials);
    ASSERT_EQ(roster->DefaultCredentials->ViewEvents.size(), 2u);
    EXPECT_EQ(roster->DefaultCredentials->ViewEvents[1], roster->Patterns->FindIndex(5));
    EXPECT_TRUE(roster->GetLocked(At(2027, 12, 5, 10)));
}

TEST_F(RosterLoadTest, MatchRuleOfALaterEventIsKeptAndCopiesItsDates) {
    ASSERT_TRUE(roster->Load(Write("Club.ros", kClubLines), false));
    TDatePattern* tea = roster->Pattern(QStringLiteral("Welcome Tea"));
    TDatePattern* choir = roster->Pattern(QStringLiteral("Choir"));
    ASSERT_NE(tea, nullptr);
    ASSERT_EQ(tea->DateSpecs.Count(), 2);
    EXPECT_EQ(tea->DateSpecs.At(0)->MatchEvent(), choir);
    ASSERT_EQ(tea->DateCount(), 2);
    EXPECT_NEAR(tea->Dates()[0].Date, At(2027, 12, 6, 19, 30), 1e-9);
    EXPECT_NEAR(tea->Dates()[1].Date, At(2028, 2, 6, 19, 30), 1e-9);
    // The absence excluding a later-resolved event keeps its rule as well.
    ASSERT_EQ(roster->Absences->Count(), 1);
    EXPECT_EQ(roster->Absences->At(0)->DateSpecs.At(1)->MatchEvent(),
              roster->Pattern(QStringLiteral("Youth Night")));
}

TEST_F(RosterLoadTest, DateListAcrossTheYearEndAndTheLeapDay) {
    ASSERT_TRUE(roster->Load(Write("Club.ros", kClubLines), false));
    struct TEntry {
        double date;
        double hours;
        const char* event;
        const char* comment;
    };
    const TEntry expected[] = {
        {At(2027, 12, 5, 10), 1.5, "Service", ""},
        {At(2027, 12, 6, 19, 30), 1, "Choir", ""},
        {At(2027, 12, 6, 19, 30), 1, "Welcome Tea", ""},
        {At(2027, 12, 14, 19), 2, "Youth Night", ""},
        // The weekly occurrence and the ad-hoc date at the same time are one column, the one
        // with the comment.
        {At(2027, 12, 19, 10), 1.5, "Service", "Carols"},
        {At(2027, 12, 25, 23, 30), 1.5, "Service", "Midnight Mass"},
        {At(2027, 12, 28, 19), 2, "Youth Night", ""},
        {At(2028, 1, 2, 10), 1.5, "Service", ""},
        {At(2028, 1, 6, 19, 30), 1, "Choir", ""},
        {At(2028, 1, 11, 19), 2, "Youth Night", ""},
        {At(2028, 1, 25, 19), 2, "Youth Night", ""},
        {At(2028, 1, 30, 10), 1.5, "Service", ""},
        {At(2028, 2, 6, 19, 30), 1, "Choir", ""},
        {At(2028, 2, 6, 19, 30), 1, "Welcome Tea", ""},
        {At(2028, 2, 8, 19), 2, "Youth Night", ""},
        {At(2028, 2, 13, 10), 1.5, "Service", ""},
        {At(2028, 2, 27, 10), 1.5, "Service", ""},
        {Day(2028, 2, 29), 24, "Founders Day", ""},
        {At(2028, 2, 29, 19), 2, "Youth Night", ""},
    };
    const TDateArray& dates = roster->GetDates();
    ASSERT_EQ(dates.size(), std::size(expected));
    for (size_t i = 0; i < dates.size(); ++i) {
        SCOPED_TRACE(DateText(expected[i].date).toStdString() + " " + expected[i].event);
        EXPECT_NEAR(dates[i].Date, expected[i].date, 1e-9);
        EXPECT_DOUBLE_EQ(dates[i].DurationHours, expected[i].hours);
        EXPECT_EQ(dates[i].Event, QString::fromLatin1(expected[i].event));
        EXPECT_EQ(dates[i].Comment, QString::fromLatin1(expected[i].comment));
    }
}

TEST_F(RosterLoadTest, OlderTopLevelLinesBecomeTheirCurrentForm) {
    const QString file =
        Write("Old.ros", {"<Kestrova>",
                          "\t<Version>3.5</Version>",
                          "\t<MinBreak>12</MinBreak>",
                          "\t<ReminderSubject>Your turn on .LT.DATE.GT.</ReminderSubject>",
                          "\t<ReminderMsg>Dear .LT.NAME.GT.,</ReminderMsg>",
                          "\t<ReminderMsg></ReminderMsg>",
                          "\t<ReminderMsg>see you</ReminderMsg>",
                          "\t<WSEnabled>T</WSEnabled>",
                          "\t<WSUseOwnServer>T</WSUseOwnServer>",
                          "\t<WSServerName>ftp.example.org</WSServerName>",
                          "\t<WSUsername>club</WSUsername>",
                          "\t<WSPassword>pw</WSPassword>",
                          "\t<WSInitialPath>/rosters</WSInitialPath>",
                          "\t<WSPort>2121</WSPort>",
                          "\t<WSContact>Ann</WSContact>",
                          "\t<WSPhone>555 0100</WSPhone>",
                          "\t<WSEmail>ann@example.org</WSEmail>",
                          "\t<WSReadOnly>T</WSReadOnly>",
                          "\t<AutoImport>T</AutoImport>",
                          "\t<ImportPeopleFile>/p.csv</ImportPeopleFile>",
                          "</Kestrova>"});
    ASSERT_TRUE(roster->Load(file, false));
    EXPECT_TRUE(ui.shown.empty()) << Text(ui.ShownTexts());
    EXPECT_EQ(roster->EnforcedBreakHrs, 12.0);
    EXPECT_FALSE(roster->AutoImport);
    EXPECT_TRUE(roster->ImportPeopleFile.isEmpty());

    ASSERT_NE(roster->ReminderParms, nullptr);
    EXPECT_EQ(roster->ReminderParms->Name(), QStringLiteral("Reminders"));
    EXPECT_EQ(roster->ReminderParms->ReportType, rtReminder);
    EXPECT_EQ(roster->ReminderParms->EmailSubject, QStringLiteral("Your turn on <DATE>"));
    EXPECT_EQ(roster->ReminderParms->EmailBody, (QStringList{"Dear <NAME>,", "", "see you"}));

    const TWebShare& ws = GlobalSettings().WebShare;
    EXPECT_TRUE(ws.Enabled);
    EXPECT_TRUE(ws.UseOwnServer);
    EXPECT_EQ(ws.ServerName, QStringLiteral("ftp.example.org"));
    EXPECT_EQ(ws.Username, QStringLiteral("club"));
    EXPECT_EQ(ws.Password, QStringLiteral("pw"));
    EXPECT_EQ(ws.InitialPath, QStringLiteral("/rosters"));
    EXPECT_EQ(ws.Port, 2121);
    EXPECT_EQ(ws.Name, QStringLiteral("Ann"));
    EXPECT_EQ(ws.Phone, QStringLiteral("555 0100"));
    EXPECT_EQ(ws.Email, QStringLiteral("ann@example.org"));
    EXPECT_TRUE(ws.ReadOnly);

    // Saved, the file holds only the current form.
    ASSERT_TRUE(roster->SaveInternal(Path("Converted.ros"), foWrite));
    const QStringList saved = roster->FileObject.Lines();
    EXPECT_TRUE(saved.contains("\t<EnforcedBreakHrs>12</EnforcedBreakHrs>"));
    EXPECT_TRUE(saved.contains("\t\t\t<Subject>Your turn on .LT.DATE.GT.</Subject>"));
    EXPECT_TRUE(saved.contains("\t\t\t<Bodyline>Dear .LT.NAME.GT.,</Bodyline>"));
    for (const char* old : {"MinBreak", "ReminderSubject", "ReminderMsg", "<WS"})
        EXPECT_TRUE(saved.filter(QString::fromLatin1(old)).isEmpty()) << old;
}

TEST_F(RosterLoadTest, DamagedFileKeepsWhatWasReadAndNamesTheLine) {
    struct TCase {
        const char* what;
        QStringList lines;
        int line;
    };
    const QStringList head = {
        "<Kestrova>",         "\t<Version>4.009</Version>",  "\t<OrgTitle>Kept</OrgTitle>",
        "\t<Patterns>",       "\t\t<DatePattern ID=\"1\">",  "\t\t\t<Name>Service</Name>",
        "\t\t</DatePattern>", "\t\t<DatePattern ID=\"2\">",  "\t\t\t<Name>Choir</Name>",
        "\t\t\t<DateSpecs>",  "\t\t\t\t<DateSpec ID=\"1\">",
    };
    const TCase cases[] = {
        {"a value that does not convert",
         head + QStringList{"\t\t\t\t\t<Interval>weekly</Interval>", "\t\t\t\t</DateSpec>",
                            "\t\t\t</DateSpecs>", "\t\t</DatePattern>", "\t</Patterns>",
                            "\t<ReminderDays>4</ReminderDays>", "</Kestrova>"},
         12},
        {"a file cut short", head, 11},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui.shown.clear();
        const QString file = Write("Damaged.ros", c.lines);
        EXPECT_TRUE(roster->Load(file, false));
        ASSERT_EQ(ui.shown.size(), 1u);
        const QString& text = ui.shown[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("The file %1 is damaged: reading stopped at "
                                                   "line %2 (")
                                        .arg(file)
                                        .arg(c.line)))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("What was read before that line has been kept; "
                                                 "the file is open read-only, so save it under "
                                                 "another name.")))
            << text.toStdString();
        EXPECT_EQ(roster->FileStatus, fsReadOnlyNoChange);
        EXPECT_TRUE(roster->MainWindowTitle.endsWith(QStringLiteral(" **READONLY**")));
        EXPECT_EQ(ui.shown[0].type, mtWarning);
        EXPECT_EQ(roster->OrgTitle, QStringLiteral("Kept"));
        ASSERT_EQ(roster->Patterns->Count(), 2);
        EXPECT_EQ(roster->Patterns->At(1)->Name(), QStringLiteral("Choir"));
        EXPECT_EQ(roster->ReminderDays, 0);
        EXPECT_FALSE(roster->Loading);
        EXPECT_EQ(roster->Filename(), file);
    }
}

class RosterShareTest : public RosterLoadTest {
protected:
    void SetUp() override {
        RosterLoadTest::SetUp();
        file = Write("Club.ros", {"<Kestrova>", "\t<Version>4.009</Version>",
                                  "\t<AllowFileSharing>T</AllowFileSharing>", "</Kestrova>"});
        sync = Path("Club.sync");
    }

    // Another program copy's status, refreshed the given minutes ago.
    void OtherCopy(double minutesAgo, TFileStatus status = fsReadWrite) {
        QDir().mkpath(sync);
        TAccessControlRecord r;
        r.User = QStringLiteral("bob on computer hall-pc");
        r.FirstAccessed = NowSerial() - 30.0 / 1440;
        r.LastAccessed = NowSerial() - minutesAgo / 1440;
        r.FileStatus = status;
        ASSERT_TRUE(TFileShare::WriteStatusFile(sync + "/bob4711.txt", r, nullptr));
    }
    std::optional<TAccessControlRecord> OwnStatus() const {
        return TFileShare::ReadStatusFile(roster->FileShare.OwnStatusFile(file));
    }

    QString file;
    QString sync;
};

TEST_F(RosterShareTest, LoadingWritesThisCopysStatusAndDestroyingRemovesIt) {
    ASSERT_TRUE(roster->Load(file, false));
    EXPECT_EQ(roster->FileStatus, fsReadWrite);
    EXPECT_EQ(roster->MainWindowTitle, QStringLiteral("Kestrova - Club.ros"));
    const QString own = roster->FileShare.OwnStatusFile(file);
    EXPECT_EQ(QFileInfo(own).path(), sync);
    auto status = OwnStatus();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->User, roster->FileShare.UserText());
    EXPECT_EQ(status->FileStatus, fsReadWrite);
    EXPECT_NEAR(status->LastAccessed, NowSerial(), 1.0 / 1440);

    roster.reset();
    EXPECT_FALSE(QFileInfo::exists(own));
}

TEST_F(RosterShareTest, AFreshWriterElsewhereMakesTheLoadReadOnlyUntilItGoesStale) {
    OtherCopy(1);
    ASSERT_TRUE(roster->Load(file, false));
    EXPECT_EQ(roster->FileStatus, fsReadonly);
    EXPECT_EQ(roster->RWUserID, QStringLiteral("bob on computer hall-pc"));
    EXPECT_EQ(roster->MainWindowTitle, QStringLiteral("Kestrova - Club.ros **READONLY**"));
    ASSERT_TRUE(OwnStatus());
    EXPECT_EQ(OwnStatus()->FileStatus, fsReadonly);

    EXPECT_FALSE(roster->RefreshFileShareStatus());
    EXPECT_EQ(roster->FileStatus, fsReadonly);

    OtherCopy(3);
    EXPECT_TRUE(roster->RefreshFileShareStatus());
    EXPECT_EQ(roster->FileStatus, fsReadWrite);
    EXPECT_TRUE(roster->RWUserID.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(sync + "/bob4711.txt"));
    EXPECT_EQ(OwnStatus()->FileStatus, fsReadWrite);
    EXPECT_FALSE(roster->RefreshFileShareStatus());
}

TEST_F(RosterShareTest, ReadOnlySwitchOpensReadOnlyWithoutLockingOthersOut) {
    roster->ReadOnlySwitch = true;
    ASSERT_TRUE(roster->Load(file, false));
    EXPECT_EQ(roster->FileStatus, fsReadOnlyNoChange);
    EXPECT_EQ(roster->MainWindowTitle, QStringLiteral("Kestrova - Club.ros **READONLY**"));
    EXPECT_FALSE(roster->RefreshFileShareStatus());
    EXPECT_EQ(roster->FileStatus, fsReadOnlyNoChange);
    ASSERT_TRUE(OwnStatus());
    EXPECT_EQ(OwnStatus()->FileStatus, fsReadOnlyNoChange);

    // A copy that opens the file afterwards may still write it.
    TFileShare other;
    other.InstanceName = QStringLiteral("bob4711");
    other.UserName = QStringLiteral("bob");
    EXPECT_EQ(other.GetFileShareStatus(file).FileStatus, fsReadWrite);

    // Without sharing the switch holds as well.
    const QString plain = Write("Plain.ros", {"<Kestrova>", "</Kestrova>"});
    ASSERT_TRUE(roster->Load(plain, false));
    EXPECT_EQ(roster->FileStatus, fsReadOnlyNoChange);
    EXPECT_EQ(roster->MainWindowTitle, QStringLiteral("Kestrova - Plain.ros **READONLY**"));
}
