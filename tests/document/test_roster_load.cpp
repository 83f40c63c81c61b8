/*
 * Loads a realistic roster file and several hand-written ones into TRoster and checks the result.
 * kClubLines is a complete file in the saved layout. Loading it must turn every ID into a link
 * between objects, compute the date list and save back to the very same lines. Further tests cover
 * older element names converted on load, period dates that cannot be read, and damaged files
 * opened read-only with the bad line named. The rest cover the status files that let several
 * program copies share one file, and import mode, which takes only people from another file.
 */
#include <QDir>
#include <cmath>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "document/credentials.h"
#include "document/report_parms.h"
#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "domain/role_group.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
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
    "\t<UserDefinedFields>ShoeSize;</UserDefinedFields>",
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
    "\t\t<DatePattern ID=\"6\">",
    "\t\t\t<Name>Usher</Name>",
    "\t\t\t<DateSpecs>",
    "\t\t\t\t<DateSpec ID=\"1\">",
    "\t\t\t\t\t<Excluded>T</Excluded>",
    "\t\t\t\t\t<Interval>6</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-26</StartingAt>",
    "\t\t\t\t\t<DurationHours>24</DurationHours>",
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
    "\t\t<DatePattern ID=\"2\">",
    "\t\t\t<Name>Jones, Bob (Service) as Reader</Name>",
    "\t\t\t<DateSpecs>",
    "\t\t\t\t<DateSpec ID=\"1\">",
    "\t\t\t\t\t<Interval>6</Interval>",
    "\t\t\t\t\t<StartingAt>2027-12-26</StartingAt>",
    "\t\t\t\t\t<DurationHours>24</DurationHours>",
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
    "\t\t<Person ID=\"4\">",
    "\t\t\t<FamilyName>Choir</FamilyName>",
    "\t\t\t<HouseholdID>-1</HouseholdID>",
    "\t\t\t<PersonType>2</PersonType>",
    "\t\t\t<Silent>F</Silent>",
    "\t\t\t<LastEmailDate>0000-00-00</LastEmailDate>",
    "\t\t\t<CascadeAvailabilityDn>T</CascadeAvailabilityDn>",
    "\t\t\t<CascadeAvailabilityUp>T</CascadeAvailabilityUp>",
    "\t\t\t<EBBetweenMembers>F</EBBetweenMembers>",
    "\t\t\t<LiteralAlwaysTogether>F</LiteralAlwaysTogether>",
    "\t\t\t<Member>2</Member>",
    "\t\t\t<Member>1</Member>",
    "\t\t</Person>",
    "\t\t<Person ID=\"2\">",
    "\t\t\t<FamilyName>Jones</FamilyName>",
    "\t\t\t<PreferredName>Bob</PreferredName>",
    "\t\t\t<Title>Mr</Title>",
    "\t\t\t<HouseholdStatus>7</HouseholdStatus>",
    "\t\t\t<DOB>1961-02-03</DOB>",
    "\t\t\t<Address>4 Mill Lane</Address>",
    "\t\t\t<Address>Eastside</Address>",
    "\t\t\t<Town>Northam</Town>",
    "\t\t\t<State>WA</State>",
    "\t\t\t<Postcode>6401</Postcode>",
    "\t\t\t<Email>bob@example.org</Email>",
    "\t\t\t<Phone.Fixed>555 0202</Phone.Fixed>",
    "\t\t\t<Phone.Fax>555 0203</Phone.Fax>",
    "\t\t\t<Phone.Mobile>0400 000 002</Phone.Mobile>",
    "\t\t\t<Phone.Silent>T</Phone.Silent>",
    "\t\t\t<Phone2.Fixed>555 0204</Phone2.Fixed>",
    "\t\t\t<Phone2.Mobile>0400 000 003</Phone2.Mobile>",
    "\t\t\t<Phone2.Silent>T</Phone2.Silent>",
    "\t\t\t<HouseholdID>-1</HouseholdID>",
    "\t\t\t<PersonType>0</PersonType>",
    "\t\t\t<Silent>T</Silent>",
    "\t\t\t<LastEmailDate>2027-11-30 08:15:00</LastEmailDate>",
    "\t\t\t<LastEmailAddress>bob@example.org</LastEmailAddress>",
    "\t\t\t<LastEmailSubject>Your turn on Sunday</LastEmailSubject>",
    "\t\t\t<LastEmail>Dear Bob .LT.see you.GT.</LastEmail>",
    "\t\t\t<EnforcedBreakHrs>48</EnforcedBreakHrs>",
    "\t\t\t<LiteralAlwaysTogether>T</LiteralAlwaysTogether>",
    "\t\t\t<Preassignment>1</Preassignment>",
    "\t\t\t<OnlyPreassigned>T</OnlyPreassigned>",
    "\t\t\t<PARoleGroup>1</PARoleGroup>",
    "\t\t\t<StartDate>2027-06-01</StartDate>",
    "\t\t\t<Editing>T</Editing>",
    "\t\t\t<ReminderMethod>3</ReminderMethod>",
    "\t\t\t<UsageTarget ID=\"0\">",
    "\t\t\t\t<FixedUsage>2</FixedUsage>",
    "\t\t\t\t<PeriodType>4</PeriodType>",
    "\t\t\t\t<PeriodCount>1</PeriodCount>",
    "\t\t\t\t<Enabled>T</Enabled>",
    "\t\t\t\t<UsageUnits>1</UsageUnits>",
    "\t\t\t\t<UsageType>1</UsageType>",
    "\t\t\t\t<FirstPeriodStart>2027-12-01</FirstPeriodStart>",
    "\t\t\t\t<RoleGroup>1</RoleGroup>",
    "\t\t\t\t<EventGroup>1</EventGroup>",
    "\t\t\t\t<AppliesToMembers>F</AppliesToMembers>",
    "\t\t\t</UsageTarget>",
    "\t\t\t<UsageTarget ID=\"1\">",
    "\t\t\t\t<FixedUsage>3</FixedUsage>",
    "\t\t\t\t<PeriodType>3</PeriodType>",
    "\t\t\t\t<PeriodCount>2</PeriodCount>",
    "\t\t\t\t<Enabled>T</Enabled>",
    "\t\t\t\t<UsageType>2</UsageType>",
    "\t\t\t\t<AppliesToMembers>F</AppliesToMembers>",
    "\t\t\t</UsageTarget>",
    "\t\t\t<EventPriority>High priority;1</EventPriority>",
    "\t\t\t<EventPriority>Never;2</EventPriority>",
    "\t\t\t<Note>Reads well</Note>",
    "\t\t\t<Note>&&BLANK&&</Note>",
    "\t\t\t<Note>Ask about Easter</Note>",
    "\t\t\t<ShoeSize>44</ShoeSize>",
    "\t\t</Person>",
    "\t\t<Person ID=\"5\">",
    "\t\t\t<FamilyName>Seniors</FamilyName>",
    "\t\t\t<HouseholdID>-1</HouseholdID>",
    "\t\t\t<PersonType>2</PersonType>",
    "\t\t\t<Silent>F</Silent>",
    "\t\t\t<LastEmailDate>0000-00-00</LastEmailDate>",
    "\t\t\t<CascadeAvailabilityDn>F</CascadeAvailabilityDn>",
    "\t\t\t<CascadeAvailabilityUp>F</CascadeAvailabilityUp>",
    "\t\t\t<EBBetweenMembers>F</EBBetweenMembers>",
    "\t\t\t<LiteralAlwaysTogether>F</LiteralAlwaysTogether>",
    "\t\t\t<GroupMembersFilter>Age .GT. 60</GroupMembersFilter>",
    "\t\t</Person>",
    "\t\t<Person ID=\"3\">",
    "\t\t\t<FamilyName>Smith</FamilyName>",
    "\t\t\t<Address>12 Elm Street</Address>",
    "\t\t\t<Town>Northam</Town>",
    "\t\t\t<Postcode>6401</Postcode>",
    "\t\t\t<Email>smiths@example.org</Email>",
    "\t\t\t<Phone.Fixed>555 0100</Phone.Fixed>",
    "\t\t\t<HouseholdID>-1</HouseholdID>",
    "\t\t\t<PersonType>1</PersonType>",
    "\t\t\t<GrpAssoc>2</GrpAssoc>",
    "\t\t\t<Silent>F</Silent>",
    "\t\t\t<LastEmailDate>0000-00-00</LastEmailDate>",
    "\t\t\t<EnforcedBreakHrs>24</EnforcedBreakHrs>",
    "\t\t\t<CascadeAvailabilityDn>T</CascadeAvailabilityDn>",
    "\t\t\t<CascadeAvailabilityUp>F</CascadeAvailabilityUp>",
    "\t\t\t<EBBetweenMembers>T</EBBetweenMembers>",
    "\t\t\t<LiteralAlwaysTogether>F</LiteralAlwaysTogether>",
    "\t\t</Person>",
    "\t\t<Person ID=\"1\">",
    "\t\t\t<FamilyName>Smith</FamilyName>",
    "\t\t\t<PreferredName>Ann</PreferredName>",
    "\t\t\t<Initials>K</Initials>",
    "\t\t\t<Title>Mrs</Title>",
    "\t\t\t<HouseholdStatus>1</HouseholdStatus>",
    "\t\t\t<DOB>1980-05-01</DOB>",
    "\t\t\t<Email>ann@example.org</Email>",
    "\t\t\t<Phone.Mobile>0400 000 001</Phone.Mobile>",
    "\t\t\t<HouseholdID>3</HouseholdID>",
    "\t\t\t<PersonType>0</PersonType>",
    "\t\t\t<Silent>F</Silent>",
    "\t\t\t<LastEmailDate>0000-00-00</LastEmailDate>",
    "\t\t\t<LiteralAlwaysTogether>F</LiteralAlwaysTogether>",
    "\t\t\t<Absence>1</Absence>",
    "\t\t\t<Credentials ID=\"0\">",
    "\t\t\t\t<Enabled>T</Enabled>",
    "\t\t\t\t<SysAdmin>F</SysAdmin>",
    "\t\t\t\t<Readonly>F</Readonly>",
    "\t\t\t\t<Password></Password>",
    "\t\t\t\t<EditRoles>1,</EditRoles>",
    "\t\t\t\t<ViewRoles>1,2,</ViewRoles>",
    "\t\t\t\t<EditEvents>1,</EditEvents>",
    "\t\t\t\t<ViewEvents>1,2,</ViewEvents>",
    "\t\t\t</Credentials>",
    "\t\t</Person>",
    "\t\t<PersonConstraints>",
    "\t\t\t<PersonConstraint ID=\"1\">",
    "\t\t\t\t<Person1>1</Person1>",
    "\t\t\t\t<Person2>2</Person2>",
    "\t\t\t\t<Event>1</Event>",
    "\t\t\t\t<SameRole>T</SameRole>",
    "\t\t\t\t<UniDirectional>T</UniDirectional>",
    "\t\t\t\t<Role>1</Role>",
    "\t\t\t\t<CompatibleStrength>5</CompatibleStrength>",
    "\t\t\t</PersonConstraint>",
    "\t\t\t<PersonConstraint ID=\"2\">",
    "\t\t\t\t<Person1>3</Person1>",
    "\t\t\t\t<CompatibleStrength>6</CompatibleStrength>",
    "\t\t\t</PersonConstraint>",
    "\t\t</PersonConstraints>",
    "\t</Personnel>",
    "\t<Roles>",
    "\t\t<Role ID=\"1\">",
    "\t\t\t<Name>Reader</Name>",
    "\t\t\t<ContactPerson>2</ContactPerson>",
    "\t\t\t<IncludeOnRoster>T</IncludeOnRoster>",
    "\t\t\t<AutofillOrder>0</AutofillOrder>",
    "\t\t\t<Abbreviation>Rd</Abbreviation>",
    "\t\t\t<ValidRoleEvent ID=\"Default\">",
    "\t\t\t\t<NumRequired>2</NumRequired>",
    "\t\t\t\t<MinRequired>1</MinRequired>",
    "\t\t\t\t<Consecutive>1</Consecutive>",
    "\t\t\t\t<ConsecutiveUnits>0</ConsecutiveUnits>",
    "\t\t\t\t<TreatGroupAsUnit>F</TreatGroupAsUnit>",
    "\t\t\t</ValidRoleEvent>",
    "\t\t\t<ValidRoleEvent ID=\"0\">",
    "\t\t\t\t<Event>1</Event>",
    "\t\t\t\t<NumRequired>3</NumRequired>",
    "\t\t\t\t<MinRequired>2</MinRequired>",
    "\t\t\t\t<Consecutive>2</Consecutive>",
    "\t\t\t\t<ConsecutiveUnits>1</ConsecutiveUnits>",
    "\t\t\t\t<EnforceConsecutive>T</EnforceConsecutive>",
    "\t\t\t\t<TreatGroupAsUnit>T</TreatGroupAsUnit>",
    "\t\t\t\t<Cost.BaseRate>12.5</Cost.BaseRate>",
    "\t\t\t\t<Cost.Penalty.Factor>1.5</Cost.Penalty.Factor>",
    "\t\t\t\t<Cost.Penalty.Increment>2</Cost.Penalty.Increment>",
    "\t\t\t\t<RoundRobin>T</RoundRobin>",
    "\t\t\t\t<AutoNumber>T</AutoNumber>",
    "\t\t\t\t<Secondary>T</Secondary>",
    "\t\t\t\t<ReminderMessage>Bring the readings</ReminderMessage>",
    "\t\t\t\t<ReminderAttachment>readings.pdf</ReminderAttachment>",
    "\t\t\t\t<Restriction ID=\"0\">",
    "\t\t\t\t\t<Group>4</Group>",
    "\t\t\t\t\t<Count>1</Count>",
    "\t\t\t\t\t<RestrictionType>2</RestrictionType>",
    "\t\t\t\t</Restriction>",
    "\t\t\t</ValidRoleEvent>",
    "\t\t\t<ValidRoleEvent ID=\"1\">",
    "\t\t\t\t<Event>2</Event>",
    "\t\t\t\t<NumRequired>1</NumRequired>",
    "\t\t\t\t<MinRequired>1</MinRequired>",
    "\t\t\t\t<Consecutive>1</Consecutive>",
    "\t\t\t\t<ConsecutiveUnits>0</ConsecutiveUnits>",
    "\t\t\t\t<TreatGroupAsUnit>F</TreatGroupAsUnit>",
    "\t\t\t</ValidRoleEvent>",
    "\t\t\t<Notes>Read from the ambo</Notes>",
    "\t\t\t<Notes>Arrive early</Notes>",
    "\t\t\t<Members>",
    "\t\t\t\t<RoleMember ID=\"2\">",
    "\t\t\t\t\t<Person>2</Person>",
    "\t\t\t\t\t<Event>1</Event>",
    "\t\t\t\t\t<NextEvent>2</NextEvent>",
    "\t\t\t\t\t<UsageTarget ID=\"0\">",
    "\t\t\t\t\t\t<FixedUsage>2</FixedUsage>",
    "\t\t\t\t\t\t<PeriodType>3</PeriodType>",
    "\t\t\t\t\t\t<PeriodCount>1</PeriodCount>",
    "\t\t\t\t\t\t<Enabled>T</Enabled>",
    "\t\t\t\t\t\t<AppliesToMembers>F</AppliesToMembers>",
    "\t\t\t\t\t</UsageTarget>",
    "\t\t\t\t\t<EnforcedBreakHrs>12</EnforcedBreakHrs>",
    "\t\t\t\t\t<Spare>T</Spare>",
    "\t\t\t\t\t<Trainee>T</Trainee>",
    "\t\t\t\t\t<Absence>2</Absence>",
    "\t\t\t\t\t<ExpandGroups>T</ExpandGroups>",
    "\t\t\t\t\t<StartDate>2027-12-10</StartDate>",
    "\t\t\t\t</RoleMember>",
    "\t\t\t\t<RoleMember ID=\"1\">",
    "\t\t\t\t\t<Enabled>F</Enabled>",
    "\t\t\t\t\t<Cost.BaseRate>20</Cost.BaseRate>",
    "\t\t\t\t\t<Person>1</Person>",
    "\t\t\t\t\t<UsageTarget ID=\"0\">",
    "\t\t\t\t\t\t<FixedUsage>1</FixedUsage>",
    "\t\t\t\t\t\t<PeriodType>0</PeriodType>",
    "\t\t\t\t\t\t<PeriodCount>1</PeriodCount>",
    "\t\t\t\t\t\t<AppliesToMembers>F</AppliesToMembers>",
    "\t\t\t\t\t</UsageTarget>",
    "\t\t\t\t\t<OnlyPreassigned>T</OnlyPreassigned>",
    "\t\t\t\t</RoleMember>",
    "\t\t\t</Members>",
    "\t\t\t<TimeSlots>",
    "\t\t\t\t<TimeSlot ID=\"1\">",
    "\t\t\t\t\t<Event>1</Event>",
    "\t\t\t\t\t<Date>2027-12-05 10:00:00</Date>",
    "\t\t\t\t\t<Occupant>1;T;F;1;F;0</Occupant>",
    "\t\t\t\t\t<Occupant>2;F;T;-1;T;2</Occupant>",
    "\t\t\t\t</TimeSlot>",
    "\t\t\t\t<TimeSlot ID=\"2\">",
    "\t\t\t\t\t<Enabled>F</Enabled>",
    "\t\t\t\t\t<Event>1</Event>",
    "\t\t\t\t\t<Date>2027-12-19 10:00:00</Date>",
    "\t\t\t\t\t<DurationHours>2.5</DurationHours>",
    "\t\t\t\t</TimeSlot>",
    "\t\t\t</TimeSlots>",
    "\t\t</Role>",
    "\t\t<Role ID=\"2\">",
    "\t\t\t<Name>Usher</Name>",
    "\t\t\t<Pattern>6</Pattern>",
    "\t\t\t<IncludeOnRoster>F</IncludeOnRoster>",
    "\t\t\t<AutofillOrder>1</AutofillOrder>",
    "\t\t\t<ValidRoleEvent ID=\"Default\">",
    "\t\t\t\t<NumRequired>1</NumRequired>",
    "\t\t\t\t<MinRequired>1</MinRequired>",
    "\t\t\t\t<Consecutive>1</Consecutive>",
    "\t\t\t\t<ConsecutiveUnits>0</ConsecutiveUnits>",
    "\t\t\t\t<TreatGroupAsUnit>F</TreatGroupAsUnit>",
    "\t\t\t</ValidRoleEvent>",
    "\t\t\t<Members>",
    "\t\t\t</Members>",
    "\t\t\t<TimeSlots>",
    "\t\t\t</TimeSlots>",
    "\t\t</Role>",
    "\t\t<RoleConstraints>",
    "\t\t\t<RoleConstraint ID=\"1\">",
    "\t\t\t\t<Role1>1</Role1>",
    "\t\t\t\t<Role2>2</Role2>",
    "\t\t\t\t<Event>1</Event>",
    "\t\t\t\t<CompatibleStrength>0</CompatibleStrength>",
    "\t\t\t</RoleConstraint>",
    "\t\t</RoleConstraints>",
    "\t</Roles>",
    "\t<RoleGroups>",
    "\t\t<RoleGroup ID=\"1\">",
    "\t\t\t<Name>Ministers</Name>",
    "\t\t\t<LinkMembers>F</LinkMembers>",
    "\t\t\t<Colour>255</Colour>",
    "\t\t\t<WhiteText>F</WhiteText>",
    "\t\t\t<Role>1</Role>",
    "\t\t\t<Role>2</Role>",
    "\t\t</RoleGroup>",
    "\t</RoleGroups>",
    "\t<EventGroups>",
    "\t\t<EventGroup ID=\"1\">",
    "\t\t\t<Name>Sundays</Name>",
    "\t\t\t<Event>1</Event>",
    "\t\t</EventGroup>",
    "\t</EventGroups>",
    "\t<Restriction ID=\"0\">",
    "\t\t<Group>4</Group>",
    "\t\t<Count>2</Count>",
    "\t\t<RestrictionType>0</RestrictionType>",
    "\t\t<Role>1</Role>",
    "\t\t<EventGroup>1</EventGroup>",
    "\t</Restriction>",
    "\t<Restriction ID=\"1\">",
    "\t\t<Group>5</Group>",
    "\t\t<Count>1</Count>",
    "\t\t<RestrictionType>3</RestrictionType>",
    "\t\t<RoleGroup>1</RoleGroup>",
    "\t\t<Event>2</Event>",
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

// Joins the lines with CRLF and ends with one, the layout saved files use, then encodes them as
// UTF-8.
QByteArray FileText(const QStringList& lines) {
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

// Turns a line list into one newline-joined string, so a failed comparison prints both files whole
// and readable.
std::string Text(const QStringList& lines) {
    return lines.join('\n').toStdString();
}

// The roster is held through a pointer so a test can destroy it part-way and check what its
// destructor leaves on disk.
class RosterLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        roster = std::make_unique<TRoster>();
    }
    void TearDown() override {
        // The roster is destroyed first. Every global setting is then reset to a
        // default-constructed value, undoing web-share or other global changes a test made.
        roster.reset();
        GlobalSettings() = TGlobalSettings();
    }

    QString Path(const QString& name) const { return dir.path() + u'/' + name; }
    // Writes the lines with CRLF endings under the temporary directory and returns the full path.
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

// The realistic file must load with no message and no change, and saving must write exactly the
// lines that were read.
TEST_F(RosterLoadTest, RealisticFileSavesBackToIdenticalLines) {
    const QString file = Write("Club.ros", kClubLines);
    ASSERT_TRUE(roster->Load(file, false));
    EXPECT_TRUE(ui.shown.empty()) << Text(ui.ShownTexts());
    EXPECT_FALSE(roster->Changed());

    ASSERT_TRUE(roster->SaveInternal(Path("saved.ros"), foWrite));
    EXPECT_EQ(Text(roster->FileObject.Lines()), Text(kClubLines));

    // Reloading the saved file and saving it again gives byte-identical output, not just equal
    // line lists.
    ASSERT_TRUE(roster->Load(Path("saved.ros"), false));
    ASSERT_TRUE(roster->SaveInternal(Path("again.ros"), foWrite));
    EXPECT_EQ(ReadAll(Path("again.ros")), ReadAll(Path("saved.ros")));

    // What the lines stand for was read, not only carried along.
    EXPECT_EQ(roster->OrgTitle, QStringLiteral("St Anne's Club"));
    // Six patterns are read, including the one that only excludes a day.
    EXPECT_EQ(roster->Patterns->Count(), 6);
    ASSERT_NE(roster->ReminderParms, nullptr);
    // The reminder definition is the second report, the one named Reminders, and its subject line
    // is read into it.
    EXPECT_EQ(roster->ReminderParms->IDX, 2);
    EXPECT_EQ(roster->ReminderParms->EmailSubject, QStringLiteral("Your turn on [Date]"));
    ASSERT_TRUE(roster->DefaultCredentials);
    ASSERT_EQ(roster->DefaultCredentials->ViewEvents.size(), 2u);
    // The default credentials' ViewEvents text lists IDs 1 and 5. The second entry points at the
    // pattern with ID 5, so IDs are resolved to patterns, not kept as numbers.
    EXPECT_EQ(roster->DefaultCredentials->ViewEvents[1], roster->Patterns->FindIndex(5));
    // The LockedDate line locks that exact time.
    EXPECT_TRUE(roster->GetLocked(At(2027, 12, 5, 10)));

    // People, roles, their links and the schedule are objects, not carried text.
    TPerson* ann = roster->Personnel->FindIndex(1);
    TPerson* bob = roster->Personnel->FindIndex(2);
    TPerson* smiths = roster->Personnel->FindIndex(3);
    TPerson* choir = roster->Personnel->FindIndex(4);
    ASSERT_TRUE(ann && bob && smiths && choir);
    // The HouseholdID of 3 on person 1 links to person 3. The two Member lines of person 4 become
    // its two group members.
    EXPECT_EQ(ann->Household(), smiths);
    EXPECT_EQ(choir->GroupMembers.size(), 2u);
    ASSERT_TRUE(ann->Credentials);
    TRole* reader = roster->Roles->FindIndex(1);
    ASSERT_NE(reader, nullptr);
    // The EditRoles text "1," in person 1's credentials becomes a link to role 1.
    EXPECT_EQ(ann->Credentials->EditRoles, std::vector<TRole*>({reader}));
    // The ContactPerson of 2 links role 1 to person 2. Role 1 has two members, and person 2
    // belongs to exactly one of them.
    EXPECT_EQ(reader->ContactPerson, bob);
    EXPECT_EQ(reader->RoleMembers->Count(), 2);
    EXPECT_EQ(bob->RoleMembership.size(), 1u);
    // Role 1 keeps both stored time slots, the enabled one and the disabled one.
    ASSERT_EQ(reader->TimeSlots->Count(), 2);
    TTimeSlot* slot = reader->TimeSlots->At(0);
    ASSERT_EQ(slot->Occupants.size(), 2u);
    // The first occupant line of the first slot names person 1, is locked and refers to activity
    // 1.
    EXPECT_EQ(slot->Occupants[0]->Person, ann);
    EXPECT_TRUE(slot->Occupants[0]->Locked);
    EXPECT_EQ(slot->Occupants[0]->Activity, roster->Activities->FindIndex(1));
    // Usage is counted from the stored schedule as the file loads.
    EXPECT_EQ(ann->XTimeslots, std::vector<TTimeSlot*>({slot}));
    // Person 1 occupies one slot in the stored schedule, so the usage count is 1.
    EXPECT_EQ(ann->Usage->AllCount(), 1);
    EXPECT_EQ(roster->Restrictions.size(), 2u);
    // The two top-level Restriction blocks are read. The first one's Group of 4 links to person 4,
    // the group.
    EXPECT_EQ(roster->Restrictions[0]->Group, choir);
    // Role 2 names pattern 6, and that pattern is marked as a role's own pattern.
    EXPECT_TRUE(roster->Roles->FindIndex(2)->Pattern()->IsRolePattern);
}

// Pattern 4's match rule points at event 5, which appears later in the file. The link must still
// be made and the dates copied once all patterns are read.
TEST_F(RosterLoadTest, MatchRuleOfALaterEventIsKeptAndCopiesItsDates) {
    ASSERT_TRUE(roster->Load(Write("Club.ros", kClubLines), false));
    TDatePattern* tea = roster->Pattern(QStringLiteral("Welcome Tea"));
    TDatePattern* choir = roster->Pattern(QStringLiteral("Choir"));
    ASSERT_NE(tea, nullptr);
    ASSERT_EQ(tea->DateSpecs.Count(), 2);
    EXPECT_EQ(tea->DateSpecs.At(0)->MatchEvent(), choir);
    ASSERT_EQ(tea->DateCount(), 2);
    // Event 5 falls on the 6th of each month at 19:30, three times in the period. The excluded
    // whole day in pattern 4 removes the middle one, which leaves two.
    EXPECT_NEAR(tea->Dates()[0].Date, At(2027, 12, 6, 19, 30), 1e-9);
    EXPECT_NEAR(tea->Dates()[1].Date, At(2028, 2, 6, 19, 30), 1e-9);
    // The absence excluding a later-resolved event keeps its rule as well.
    ASSERT_EQ(roster->Absences->Count(), 2);
    EXPECT_EQ(roster->Absences->At(0)->DateSpecs.At(1)->MatchEvent(),
              roster->Pattern(QStringLiteral("Youth Night")));
}

// Checks the whole date list, ordered by time, over a period that crosses a year end and a leap
// day.
TEST_F(RosterLoadTest, DateListAcrossTheYearEndAndTheLeapDay) {
    ASSERT_TRUE(roster->Load(Write("Club.ros", kClubLines), false));
    struct TEntry {
        double date;
        double hours;
        const char* event;
        const char* comment;
    };
    // The Sunday rule gives seven times in the period, one of which is dropped by an excluded day.
    // The Tuesday rule gives the second and the last Tuesday of each month, and the last one lands
    // on the leap day. The yearly rule for day 29 of month 2 occurs only in the leap year, as a
    // whole day of 24 hours from midnight. Pattern 6 has only an excluded rule and adds no entry.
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
    // GetDates must return exactly the expected entries, no more and no fewer.
    const TDateArray& dates = roster->GetDates();
    ASSERT_EQ(dates.size(), std::size(expected));
    for (size_t i = 0; i < dates.size(); ++i) {
        // Each entry's date and event name are attached to any failure, so it is clear which row
        // went wrong.
        SCOPED_TRACE(DateText(expected[i].date).toStdString() + " " + expected[i].event);
        // Times are serial days, so 1e-9 allows only a tiny rounding error. Duration, event name
        // and comment must match exactly.
        EXPECT_NEAR(dates[i].Date, expected[i].date, 1e-9);
        EXPECT_DOUBLE_EQ(dates[i].DurationHours, expected[i].hours);
        EXPECT_EQ(dates[i].Event, QString::fromLatin1(expected[i].event));
        EXPECT_EQ(dates[i].Comment, QString::fromLatin1(expected[i].comment));
    }
}

// A file of the older version 3.5 that uses element names the current layout no longer writes.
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
    // The global web-share settings are copied first, to show that the file's WS lines leave them
    // alone.
    const TWebShare before = GlobalSettings().WebShare;
    ASSERT_TRUE(roster->Load(file, false));
    EXPECT_TRUE(ui.shown.empty()) << Text(ui.ShownTexts());
    // MinBreak becomes EnforcedBreakHrs, and automatic import is dropped because the version is
    // old. Neither raises a message.
    EXPECT_EQ(roster->EnforcedBreakHrs, 12.0);
    EXPECT_FALSE(roster->AutoImport);
    EXPECT_TRUE(roster->ImportPeopleFile.isEmpty());

    // The old reminder subject and message become a new Reminders report of type rtReminder. .LT.
    // and .GT. turn into < and >, and the empty message line stays as an empty body line.
    ASSERT_NE(roster->ReminderParms, nullptr);
    EXPECT_EQ(roster->ReminderParms->Name(), QStringLiteral("Reminders"));
    EXPECT_EQ(roster->ReminderParms->ReportType, rtReminder);
    EXPECT_EQ(roster->ReminderParms->EmailSubject, QStringLiteral("Your turn on <DATE>"));
    EXPECT_EQ(roster->ReminderParms->EmailBody, (QStringList{"Dear <NAME>,", "", "see you"}));

    // The lines are the file's, not this copy's settings: only the profile manager takes them.
    EXPECT_TRUE(roster->FileHasWebShareLines);
    EXPECT_TRUE(GlobalSettings().WebShare == before);
    // The file is loaded twice. Without ApplyWebShareLines the values go into FileWebShare on the
    // roster; with it, into the global settings. Every WS field must arrive in whichever one is
    // chosen.
    for (bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "applied" : "kept with the file");
        roster->ApplyWebShareLines = apply;
        ASSERT_TRUE(roster->Load(file, false));
        const TWebShare& ws = apply ? GlobalSettings().WebShare : roster->FileWebShare;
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
    }
    // The flag and the global web-share settings are put back before the save below.
    roster->ApplyWebShareLines = false;
    GlobalSettings().WebShare = before;

    // Saved, the file holds only the current form.
    ASSERT_TRUE(roster->SaveInternal(Path("Converted.ros"), foWrite));
    const QStringList saved = roster->FileObject.Lines();
    EXPECT_TRUE(saved.contains("\t<EnforcedBreakHrs>12</EnforcedBreakHrs>"));
    EXPECT_TRUE(saved.contains("\t\t\t<Subject>Your turn on .LT.DATE.GT.</Subject>"));
    EXPECT_TRUE(saved.contains("\t\t\t<Bodyline>Dear .LT.NAME.GT.,</Bodyline>"));
    // None of the old element names, and no line starting with <WS, may remain.
    for (const char* old : {"MinBreak", "ReminderSubject", "ReminderMsg", "<WS"})
        EXPECT_TRUE(saved.filter(QString::fromLatin1(old)).isEmpty()) << old;
}

// Read as day 0, a damaged period date would make a period from 1899 that every command then
// builds, fills and exports, century by century.
TEST_F(RosterLoadTest, UnreadablePeriodDateKeepsTheNewDocumentsDateInsteadOfDayZero) {
    // The values tried are a number past the 32-bit signed range, a negative number, not-a-number,
    // an overflowing number, an impossible month and day, empty text and an all-zero date.
    for (const char* bad : {"2147483648", "-1", "nan", "1e309", "2027-13-45", "", "0000-00-00"}) {
        SCOPED_TRACE(bad);
        // Each bad value is tried once as StartDate and once as EndDate, with a valid date at the
        // other end.
        for (const bool start : {true, false}) {
            const QString line = QStringLiteral("\t<%1>%2</%1>")
                                     .arg(start ? "StartDate" : "EndDate", QLatin1String(bad));
            const QString file = Write("Bad.ros", {"<Kestrova>", "\t<Version>4.009</Version>",
                                                   start ? line : "\t<StartDate>2027-01-03</StartDate>",
                                                   start ? "\t<EndDate>2027-01-24</EndDate>" : line,
                                                   "</Kestrova>"});
            ASSERT_TRUE(roster->Load(file, false));
            // Today is the current serial cut to a whole day, the date a new document takes. The
            // readable end of the period keeps its value.
            const double today = std::trunc(NowSerial());
            EXPECT_EQ(roster->StartDate(), start ? today : Day(2027, 1, 3));
            EXPECT_EQ(roster->EndDate(), start ? Day(2027, 1, 24) : today);
        }
    }
}

// Three kinds of damage after the same head. Each must stop reading at the right line, warn once,
// keep what came before and open the file read-only.
TEST_F(RosterLoadTest, DamagedFileKeepsWhatWasReadAndNamesTheLine) {
    struct TCase {
        const char* what;
        QStringList lines;
        int line;
    };
    // The head is 11 lines long and ends inside the second pattern's first date rule.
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
        {"a whole number past its field",
         head + QStringList{"\t\t\t\t\t<Every_X_Intervals>4294967297</Every_X_Intervals>",
                            "\t\t\t\t</DateSpec>", "\t\t\t</DateSpecs>", "\t\t</DatePattern>",
                            "\t</Patterns>", "\t<ReminderDays>4</ReminderDays>", "</Kestrova>"},
         12},
        {"a file cut short", head, 11},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded messages are cleared for each case, so the single-message check covers that
        // case alone.
        ui.shown.clear();
        const QString file = Write("Damaged.ros", c.lines);
        EXPECT_TRUE(roster->Load(file, false));
        ASSERT_EQ(ui.shown.size(), 1u);
        const QString& text = ui.shown[0].text;
        // The message starts with the file and the line number and ends with the same advice in
        // every case.
        EXPECT_TRUE(text.startsWith(QStringLiteral("The file %1 is damaged: reading stopped at "
                                                   "line %2 (")
                                        .arg(file)
                                        .arg(c.line)))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("What was read before that line has been kept; "
                                                 "the file is open read-only, so save it under "
                                                 "another name.")))
            << text.toStdString();
        // The file is opened read-only, as the message says, and the window title carries the
        // read-only mark.
        EXPECT_EQ(roster->FileStatus, fsReadOnlyNoChange);
        EXPECT_TRUE(roster->MainWindowTitle.endsWith(QStringLiteral(" **READONLY**")));
        EXPECT_EQ(ui.shown[0].type, mtWarning);
        // OrgTitle and both patterns read before the bad line are kept, and ReminderDays, after
        // it, stays 0.
        EXPECT_EQ(roster->OrgTitle, QStringLiteral("Kept"));
        ASSERT_EQ(roster->Patterns->Count(), 2);
        EXPECT_EQ(roster->Patterns->At(1)->Name(), QStringLiteral("Choir"));
        EXPECT_EQ(roster->ReminderDays, 0);
        EXPECT_FALSE(roster->Loading);
        // The file name is still set to the damaged file, unlike a refused or unreadable load,
        // which leaves the document untitled.
        EXPECT_EQ(roster->Filename(), file);
    }
}

// Share tests use a file that allows sharing. The status files of program copies live in a
// directory named after the file, with .sync in place of its extension.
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
        // Serial times count days, so 30.0 / 1440 means 30 minutes ago and minutesAgo / 1440 means
        // the given number of minutes ago.
        r.FirstAccessed = NowSerial() - 30.0 / 1440;
        r.LastAccessed = NowSerial() - minutesAgo / 1440;
        r.FileStatus = status;
        // The status file is named after the other copy's instance, so a refresh can find and
        // remove it.
        ASSERT_TRUE(TFileShare::WriteStatusFile(sync + "/bob4711.txt", r, nullptr));
    }
    std::optional<TAccessControlRecord> OwnStatus() const {
        // Reads back the status file this roster's copy keeps for the file.
        return TFileShare::ReadStatusFile(roster->FileShare.OwnStatusFile(file));
    }

    QString file;
    QString sync;
};

// A load with no other copy present gives read-write access and a plain window title.
TEST_F(RosterShareTest, LoadingWritesThisCopysStatusAndDestroyingRemovesIt) {
    ASSERT_TRUE(roster->Load(file, false));
    EXPECT_EQ(roster->FileStatus, fsReadWrite);
    EXPECT_EQ(roster->MainWindowTitle, QStringLiteral("Kestrova - Club.ros"));
    const QString own = roster->FileShare.OwnStatusFile(file);
    // The copy's own status file sits in the .sync directory.
    EXPECT_EQ(QFileInfo(own).path(), sync);
    auto status = OwnStatus();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->User, roster->FileShare.UserText());
    EXPECT_EQ(status->FileStatus, fsReadWrite);
    // The status file records read-write and is stamped within one minute (1.0 / 1440 of a day) of
    // now.
    EXPECT_NEAR(status->LastAccessed, NowSerial(), 1.0 / 1440);

    // Destroying the roster removes its status file.
    roster.reset();
    EXPECT_FALSE(QFileInfo::exists(own));
}

// A copy that refreshed one minute ago holds the file. This load becomes read-only, names that
// copy's user and records read-only in its own status.
TEST_F(RosterShareTest, AFreshWriterElsewhereMakesTheLoadReadOnlyUntilItGoesStale) {
    OtherCopy(1);
    ASSERT_TRUE(roster->Load(file, false));
    EXPECT_EQ(roster->FileStatus, fsReadonly);
    EXPECT_EQ(roster->RWUserID, QStringLiteral("bob on computer hall-pc"));
    EXPECT_EQ(roster->MainWindowTitle, QStringLiteral("Kestrova - Club.ros **READONLY**"));
    ASSERT_TRUE(OwnStatus());
    EXPECT_EQ(OwnStatus()->FileStatus, fsReadonly);

    // A refresh returns false when nothing changes.
    EXPECT_FALSE(roster->RefreshFileShareStatus());
    EXPECT_EQ(roster->FileStatus, fsReadonly);

    // At three minutes old, the other copy counts as stale, so the limit lies between one and
    // three minutes. The refresh returns true, takes write access, clears RWUserID, deletes the
    // stale status file and rewrites its own.
    OtherCopy(3);
    EXPECT_TRUE(roster->RefreshFileShareStatus());
    EXPECT_EQ(roster->FileStatus, fsReadWrite);
    EXPECT_TRUE(roster->RWUserID.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(sync + "/bob4711.txt"));
    EXPECT_EQ(OwnStatus()->FileStatus, fsReadWrite);
    // A further refresh with nothing new returns false.
    EXPECT_FALSE(roster->RefreshFileShareStatus());
}

// ReadOnlySwitch opens the file read-only with no changes allowed, and a refresh never lifts that.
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

// Imports the club file into a roster that already holds one person from its own file.
TEST_F(RosterLoadTest, ImportOnlyTakesThePeopleAndNothingElse) {
    const QString own = Write("Own.ros", {"<Kestrova>", "\t<Version>4.009</Version>",
                                          "\t<OrgTitle>Own</OrgTitle>", "\t<Personnel>",
                                          "\t\t<Person ID=\"7\">",
                                          "\t\t\t<FamilyName>Green</FamilyName>",
                                          "\t\t\t<PreferredName>Tom</PreferredName>",
                                          "\t\t</Person>", "\t</Personnel>", "</Kestrova>"});
    ASSERT_TRUE(roster->Load(own, false));
    ASSERT_TRUE(roster->Load(Write("Club.ros", kClubLines), true));

    // The roster keeps its own title and file name and takes no roles. The five people imported
    // join the one already there, six in all.
    EXPECT_EQ(roster->OrgTitle, QStringLiteral("Own"));
    EXPECT_EQ(roster->Filename(), own);
    EXPECT_EQ(roster->Roles->Count(), 0);
    EXPECT_EQ(roster->Personnel->Count(), 6);
    EXPECT_NE(roster->Personnel->FindIndex(7), nullptr);
    TPerson* ann = roster->Personnel->FindIndex(1);
    ASSERT_NE(ann, nullptr);
    // Household links among the imported people are resolved: person 1's household is person 3.
    EXPECT_EQ(ann->Household(), roster->Personnel->FindIndex(3));
    // The other roster's associations stay behind, and the file after the people still reads.
    EXPECT_EQ(roster->Personnel->Constraints->Count(), 0);
    // No person constraints come across. The reports count of one shows that the imported file's
    // two reports were not both added.
    EXPECT_EQ(roster->Reports->Count(), 1);
}
