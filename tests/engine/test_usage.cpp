/*
 * Checks the usage counters and usage targets of the roster engine against slots the fixture
 * builds on days in June 2024. TUsage takes slots through Add and Remove. The tests check how it
 * merges slots into services, which slots the planning horizon lets it keep, whether counters kept
 * during a pass match a recount, and its spread, window and sliding-window queries. TUsageTarget
 * is checked on when one more slot would pass its limit, and on whether its text form and tagged
 * stored form read back to the same settings. Each test builds its own objects, but some tests
 * change shared state: the roster's build options, the default QLocale and TUsage's static growth
 * watch.
 */
#include <QLocale>
#include <cmath>

#include "engine/usage.h"
#include "foundation/date_format.h"
#include "foundation/tagged_file.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Adds one event and two roles to the engine fixture, so every test can build slots that share or
// differ in role and event.
class UsageTest : public EngineFixture {
protected:
    // The base SetUp runs first, so the fixture is ready before Event and Role are called.
    void SetUp() override {
        EngineFixture::SetUp();
        service = Event(QStringLiteral("Service"));
        reader = Role(QStringLiteral("Reader"));
        driver = Role(QStringLiteral("Driver"));
    }

    // A one-hour Service slot of the reader role at 10:00 on a day of June (may be negative).
    TTimeSlot* ReaderSlot(int juneDay, double hours = 1) {
        // Dates are day numbers with the time of day as a fraction, so 10/24.0 is 10:00. For
        // example, juneDay 2 gives 2 June at 10:00, and juneDay -3 gives Day(1 June) - 4, which is
        // 28 May at 10:00.
        return Slot(reader, Day(2024, 6, 1) + juneDay - 1 + 10 / 24.0, service, hours);
    }

    TDatePattern* service = nullptr;
    TRole* reader = nullptr;
    TRole* driver = nullptr;
};

// The driver slot shares the reader's date and event, so Add reports no new service for it. The
// service keeps the reader's 2 hours, not the driver's 3, and re-adding the same slot changes
// nothing either.
TEST_F(UsageTest, OneServiceCountsOnceWhateverTheRolesFilled) {
    TUsage usage;
    TTimeSlot* read = ReaderSlot(2, 2);
    TTimeSlot* drive = Slot(driver, read->SlotDate(), service, 3);
    EXPECT_TRUE(usage.Add(read));
    EXPECT_FALSE(usage.Add(drive));
    EXPECT_FALSE(usage.Add(read));
    EXPECT_EQ(usage.AllCount(), 1);
    EXPECT_EQ(usage.AllDays(), 1);
    EXPECT_DOUBLE_EQ(usage.AllHours(), 2);

    EXPECT_TRUE(usage.Add(ReaderSlot(9)));
    EXPECT_EQ(usage.AllCount(), 2);
    // The two days are 2 June and 9 June.
    EXPECT_EQ(usage.PeriodDays(), 2);

    usage.Remove(read);
    EXPECT_EQ(usage.AllCount(), 2) << "the other role's slot still holds the service";
    // With the reader slot gone, the service's hours come from the driver slot: 3 for 2 June plus
    // 1 for 9 June gives 4.
    EXPECT_DOUBLE_EQ(usage.AllHours(), 4);
    EXPECT_FALSE(usage.WouldIncreaseAll(read));
}

TEST_F(UsageTest, AServiceIsTheStartingMinuteAndTheEvent) {
    TUsage usage;
    TTimeSlot* read = ReaderSlot(2);
    // 20/86400.0 is twenty seconds as a fraction of a day, so both slots fall in the same starting
    // minute.
    TTimeSlot* drive = Slot(driver, read->SlotDate() + 20 / 86400.0, service);
    TTimeSlot* concert = Slot(driver, read->SlotDate(), Event(QStringLiteral("Concert")));
    EXPECT_TRUE(usage.Add(read));
    EXPECT_FALSE(usage.Add(drive)) << "twenty seconds later is the same service";
    EXPECT_TRUE(usage.Add(concert)) << "another event at the same time is another service";
    EXPECT_EQ(usage.AllCount(), 2);
    // The concert starts on the same day as the service, so it adds a service but not a day.
    EXPECT_EQ(usage.AllDays(), 1);

    // Both slots of the service go before anything is read: the next one starts it again.
    usage.Remove(read);
    usage.Remove(drive);
    EXPECT_TRUE(usage.Add(drive));
    EXPECT_EQ(usage.AllCount(), 2);
    // The reader slot would now join the driver's service, so it would add nothing.
    EXPECT_FALSE(usage.WouldIncreaseAll(read));
}

TEST_F(UsageTest, PlanningHorizonDecidesWhatIsCountedAndKept) {
    // With seven days of look-back, 28 May (juneDay -3) is kept but lies outside the period, and
    // 21 May (juneDay -10) is refused by a plain Add.
    roster.BuildOptions.LookBackDays = 7;
    TUsage usage;
    TTimeSlot* lookBack = ReaderSlot(-3);
    TTimeSlot* tooEarly = ReaderSlot(-10);
    EXPECT_FALSE(usage.Add(tooEarly));
    EXPECT_TRUE(usage.Add(lookBack));
    EXPECT_EQ(usage.AllCount(), 1);
    EXPECT_EQ(usage.PeriodCount(), 0);
    // The second argument makes Add take the slot even though the horizon does not cover it.
    EXPECT_TRUE(usage.Add(tooEarly, true));
    EXPECT_EQ(usage.AllCount(), 2);

    // Once counted, a slot that the horizon no longer covers stays counted.
    roster.BuildOptions.LookBackDays = 0;
    usage.Remove(lookBack);
    EXPECT_TRUE(usage.Contains(lookBack));
    TTimeSlot* inPeriod = ReaderSlot(5);
    // A slot inside the period is removed normally, unlike the look-back slot above.
    usage.Add(inPeriod);
    usage.Remove(inPeriod);
    EXPECT_FALSE(usage.Contains(inPeriod));
}

// During a pass the counters follow each added slot instead of waiting for a recount: after
// every step they must be what a recount of the same slots gives.
TEST_F(UsageTest, CountersKeptDuringAPassAreThoseOfARecount) {
    // The look-back lets the 28 May slot be counted, so the check also covers a service before the
    // period.
    roster.BuildOptions.LookBackDays = 7;
    // WatchGrowth is static, so this guard turns it on for this test and turns it off again when
    // it leaves scope, leaving later tests unaffected.
    struct TWatch {
        TWatch() { TUsage::WatchGrowth(true); }
        ~TWatch() { TUsage::WatchGrowth(false); }
    } watch;
    TTimeSlot* read = ReaderSlot(2, 2);
    TTimeSlot* drive = Slot(driver, read->SlotDate(), service, 3);
    TTimeSlot* concert = Slot(driver, read->SlotDate(), Event(QStringLiteral("Concert")), 1.5);
    TTimeSlot* evening = Slot(driver, read->SlotDate() + 8 / 24.0, service, 0.25);
    TTimeSlot* lookBack = ReaderSlot(-3, 4);
    TTimeSlot* later = ReaderSlot(9, 0.5);
    TUsage usage;
    // The recount is a fresh TUsage filled by AssignFrom from the same usage. Hours are compared
    // with EXPECT_EQ, so the kept sums must equal the recount exactly, not just nearly.
    const auto expectRecount = [&usage](const char* step) {
        TUsage recount;
        recount.AssignFrom(usage);
        EXPECT_EQ(usage.AllCount(), recount.AllCount()) << step;
        EXPECT_EQ(usage.PeriodCount(), recount.PeriodCount()) << step;
        EXPECT_EQ(usage.AllDays(), recount.AllDays()) << step;
        EXPECT_EQ(usage.PeriodDays(), recount.PeriodDays()) << step;
        EXPECT_EQ(usage.AllHours(), recount.AllHours()) << step;
        EXPECT_EQ(usage.PeriodHours(), recount.PeriodHours()) << step;
    };
    usage.Add(read);
    expectRecount("first service");
    usage.Add(drive);
    expectRecount("another role in the same service");
    usage.Add(concert);
    expectRecount("another event at the same time");
    usage.Add(evening);
    expectRecount("a later service the same day");
    usage.Add(lookBack);
    expectRecount("a service before the scheduling period");
    usage.Remove(concert);
    usage.Add(later);
    expectRecount("after a removal");
    usage.Add(concert);
    expectRecount("the removed slot back");
    // The five services are Service and Concert at 2 June 10:00, Service at 18:00 the same day
    // (8/24 later), 28 May and 9 June. The period days are 2 and 9 June.
    EXPECT_EQ(usage.AllCount(), 5);
    EXPECT_EQ(usage.PeriodDays(), 2);
    // The driver's 3 hours never count, because the reader's slot opened that service first.
    EXPECT_DOUBLE_EQ(usage.AllHours(), 2 + 1.5 + 0.25 + 4 + 0.5);
}

TEST_F(UsageTest, VariationIsTheSpreadOfTheGapsOverTheirMean) {
    struct TCase {
        std::vector<int> days;
        double expected;
    };
    // Variation is the sample standard deviation of the gaps between services, divided by their
    // mean. For days 1, 8, 22 the gaps are 7 and 14 with mean 10.5; the squared deviations sum to
    // 24.5 over one degree of freedom. For 1, 2, 4, 8 the gaps 1, 2, 4 have mean 7/3, and their
    // squared deviations sum to 42/9, which halved gives 7/3. A single gap gives 0.
    const TCase cases[] = {
        {{1, 8, 15}, 0},
        {{1, 8, 22}, std::sqrt(24.5) / 10.5},
        {{1, 8}, 0},
        {{1, 2, 4, 8}, std::sqrt(7.0 / 3.0) / (7.0 / 3.0)},
    };
    for (const TCase& c : cases) {
        TUsage usage;
        for (int day : c.days)
            usage.Add(ReaderSlot(day));
        EXPECT_NEAR(usage.Variation(), c.expected, 1e-9) << c.days.size() << " services";
    }
}

TEST_F(UsageTest, VariableCountsHonourTheWindowAndGroups) {
    auto* group = roster.RoleGroups->AddItem(0);
    group->Add(driver);
    TUsage usage;
    usage.Add(ReaderSlot(3));
    // The driver slot joins the 3 June reader service, but when the count is limited to the group
    // only the driver's 4 hours count.
    TTimeSlot* drive = Slot(driver, ReaderSlot(3)->SlotDate(), service, 4);
    usage.Add(drive);
    usage.Add(ReaderSlot(10));
    const double from = Day(2024, 6, 3);
    const double to = Day(2024, 6, 10);
    // The window ends at midnight on 10 June, so the 10:00 service that day lies outside it until
    // the end moves one day later.
    EXPECT_EQ(usage.VariableCount(from, to), 1);
    EXPECT_EQ(usage.VariableCount(from, to + 1), 2);
    // The group holds only the driver, so only the 3 June service counts for it.
    EXPECT_EQ(usage.VariableCount(from, to + 1, group), 1);
    EXPECT_DOUBLE_EQ(usage.VariableHours(from, to + 1, group), 4);
    // Two distinct days, 3 and 10 June, fall within the month.
    EXPECT_EQ(usage.VariableDays(Day(2024, 6, 1), Day(2024, 7, 1)), 2);
}

TEST_F(UsageTest, SlidingWindowLimit) {
    struct TCase {
        const char* name;
        std::vector<int> served;
        int newDay;
        int fixedUsage;
        TUsageUnits units;
        bool exceeded;
    };
    // Each case asks whether the new 10:00 slot, together with the served ones, passes fixedUsage
    // within some 7-day window. For example, days 1 and 4 plus the new day 6 give three services
    // in six days against a limit of two. Slots exactly seven days apart at the same time do not
    // share a window. In days units, a new slot on a day already served adds no day.
    const TCase cases[] = {
        {"two within 7 days of each other", {1, 4}, 6, 2, uuTimes, true},
        {"neighbours too far apart", {1, 12}, 6, 2, uuTimes, false},
        {"one allowed, one near", {4}, 6, 1, uuTimes, true},
        {"one allowed, a week earlier at the same time", {1}, 8, 1, uuTimes, false},
        {"one allowed, a week later at the same time", {15}, 8, 1, uuTimes, false},
        {"days: same day ignored", {6}, 6, 1, uuDays, false},
        {"days: two within the window", {1, 4}, 6, 2, uuDays, true},
    };
    for (const TCase& c : cases) {
        TUsage usage;
        for (int day : c.served)
            usage.Add(ReaderSlot(day));
        // The new slot uses the driver role while the served slots are readers, and the cases
        // still count them together.
        TTimeSlot* newSlot = Slot(driver, Day(2024, 6, c.newDay) + 10 / 24.0, service);
        EXPECT_EQ(usage.EnfBreakExceeded(7, newSlot, c.fixedUsage, c.units), c.exceeded) << c.name;
    }
}

class UsageTargetTest : public UsageTest {};

TEST_F(UsageTargetTest, WouldExceedByUnitsPeriodAndType) {
    struct TCase {
        const char* name;
        TUsageUnits units;
        TPeriodType period;
        TUsageType type;
        int fixedUsage;
        double target;
        std::vector<int> served;
        bool exceeded;
    };
    // Every case tests a reader slot on 6 June, which lies in the week of 3 to 9 June. With
    // one-hour services on 1 and 8 June, the times cases expect an exceedance against an average
    // target of 2.5 but not 3.5, while the hours cases expect one at 2 but not 2.5. With
    // ptCurrentPeriod the fixed limit decides whatever the usage type, even utNone. Days 3 and 4
    // fill the tested week; days 1 and 2 lie in the week before.
    const TCase cases[] = {
        {"times, average, one more passes the target",
         uuTimes,
         ptWeek,
         utAverage,
         1,
         2.5,
         {1, 8},
         true},
        {"times, average, below", uuTimes, ptWeek, utAverage, 1, 3.5, {1, 8}, false},
        {"hours, average, target not reached", uuHours, ptWeek, utAverage, 1, 2.5, {1, 8}, false},
        {"hours, average, target reached", uuHours, ptWeek, utAverage, 1, 2, {1, 8}, true},
        {"times, current period, limit reached",
         uuTimes,
         ptCurrentPeriod,
         utAverage,
         2,
         0,
         {1, 8},
         true},
        {"times, current period, below",
         uuTimes,
         ptCurrentPeriod,
         utMaxAnyPeriod,
         3,
         0,
         {1, 8},
         false},
        {"days, current period, limit reached",
         uuDays,
         ptCurrentPeriod,
         utNone,
         2,
         0,
         {1, 8},
         true},
        {"times, each week, same week full", uuTimes, ptWeek, utMaxThisPeriod, 2, 0, {3, 4}, true},
        {"times, each week, other week", uuTimes, ptWeek, utMaxThisPeriod, 2, 0, {1, 2}, false},
        {"max in any week", uuTimes, ptWeek, utMaxAnyPeriod, 1, 0, {8}, true},
        {"no limit", uuTimes, ptWeek, utNone, 1, 0, {1, 2, 3, 4, 5}, false},
    };
    for (const TCase& c : cases) {
        TUsageTarget target;
        target.UsageUnits = c.units;
        // UsagePeriod is written as {count, period type}.
        target.UsagePeriod = {1, c.period};
        target.UsageType = c.type;
        target.FixedUsage = c.fixedUsage;
        target.Target = c.target;
        // Weeks counted from Monday 3 June.
        target.FirstPeriodStart = Day(2024, 6, 3);
        for (int day : c.served)
            target.IncrementUsage(ReaderSlot(day));
        EXPECT_EQ(target.WouldExceed(ReaderSlot(6)), c.exceeded) << c.name;
    }
}

TEST_F(UsageTargetTest, SlotAlreadyCountedNeverExceeds) {
    TUsageTarget target;
    target.FixedUsage = 1;
    TTimeSlot* read = ReaderSlot(2);
    target.IncrementUsage(read);
    // The driver slot falls in the service already counted, so it adds nothing and cannot pass the
    // limit of one.
    EXPECT_FALSE(target.WouldExceed(Slot(driver, read->SlotDate(), service)));
    EXPECT_TRUE(target.WouldExceed(ReaderSlot(3)));
    // Once the target is disabled, the same slot that exceeded above is no longer reported.
    target.Enabled = false;
    EXPECT_FALSE(target.WouldExceed(ReaderSlot(3)));
    target.Enabled = true;
    target.AppliesToMembers = true;
    EXPECT_FALSE(target.WouldExceed(ReaderSlot(3)));
}

TEST_F(UsageTargetTest, RoleGroupLimitsWhatCountsAndWhatIsTested) {
    auto* group = roster.RoleGroups->AddItem(0);
    group->SetName(QStringLiteral("Readers"));
    group->Add(reader);
    TUsageTarget target;
    target.SetRoleGroup(group);
    target.FixedUsage = 1;
    // The driver is outside the group, so its slot is not counted.
    target.IncrementUsage(Slot(driver, Day(2024, 6, 2), service));
    EXPECT_EQ(target.Usage.AllCount(), 0);
    target.IncrementUsage(ReaderSlot(3));
    EXPECT_EQ(target.Usage.AllCount(), 1);
    EXPECT_TRUE(target.WouldExceed(ReaderSlot(4)));
    // A slot outside the group is not tested against the limit either.
    EXPECT_FALSE(target.WouldExceed(Slot(driver, Day(2024, 6, 4), service)));
}

TEST_F(UsageTargetTest, PersonalTargetSpreadsTheLimitOverThePeriod) {
    TUsageTarget target;
    target.FixedUsage = 2;
    target.UsagePeriod = {1, ptWeek};
    target.GetTargetSlots(true);
    // With a fixed usage of 2 per week, the expected target is 30 × 2 / 7, about 8.57. Passing
    // false clears it to 0.
    EXPECT_DOUBLE_EQ(target.Target, 30 * 2 / 7.0);
    target.GetTargetSlots(false);
    EXPECT_EQ(target.Target, 0);
}

TEST_F(UsageTargetTest, TextFormReadsBack) {
    auto* events = roster.EventGroups->AddItem(0);
    events->SetName(QStringLiteral("Sundays"));
    auto* roles = roster.RoleGroups->AddItem(0);
    roles->SetName(QStringLiteral("Music"));
    // The expected text uses the current locale's short date, so the case matches whatever locale
    // the test runs under.
    const QString june3 = LocaleShortDate(Day(2024, 6, 3));

    struct TCase {
        QString text;
        TUsageUnits units;
        int fixed;
        TUsagePeriod period;
        TUsageType type;
        bool members;
        bool groups;
    };
    // In these texts, "Avg" pairs with utAverage, "Max … in each" with utMaxThisPeriod and "Max …
    // in any" with utMaxAnyPeriod. Groups follow after " / ", <All Events> stands in when only a
    // role group is set, and the members marker follows after two spaces.
    const TCase cases[] = {
        {QStringLiteral("Avg 1 time per Scheduling Period"),
         uuTimes,
         1,
         {1, ptCurrentPeriod},
         utAverage,
         false,
         false},
        {QStringLiteral("Max 3 hours in each 2 Weeks / from ") + june3,
         uuHours,
         3,
         {2, ptWeek},
         utMaxThisPeriod,
         false,
         false},
        {QStringLiteral("Max 1 day in any Month / Sundays / Music  **Members only**"),
         uuDays,
         1,
         {1, ptMonth},
         utMaxAnyPeriod,
         true,
         true},
        {QStringLiteral("Avg 4 times per 3 Years / <All Events> / Music"),
         uuTimes,
         4,
         {3, ptYear},
         utAverage,
         false,
         true},
    };
    for (const TCase& c : cases) {
        TUsageTarget target;
        target.LoadFromString(c.text);
        EXPECT_EQ(target.UsageUnits, c.units) << c.text.toStdString();
        EXPECT_EQ(target.FixedUsage, c.fixed) << c.text.toStdString();
        EXPECT_EQ(target.UsagePeriod.Count, c.period.Count) << c.text.toStdString();
        EXPECT_EQ(target.UsagePeriod.PeriodType, c.period.PeriodType) << c.text.toStdString();
        EXPECT_EQ(target.UsageType, c.type) << c.text.toStdString();
        EXPECT_EQ(target.AppliesToMembers, c.members) << c.text.toStdString();
        // The group named "Music" resolves to the role group created above.
        EXPECT_EQ(target.RoleGroup, c.groups ? roles : nullptr) << c.text.toStdString();
        // AsString must give back the exact input text, spacing and singular or plural units
        // included.
        EXPECT_EQ(target.AsString(), c.text);
    }
    TUsageTarget members;
    members.LoadFromString(cases[2].text);
    EXPECT_EQ(members.EventGroup, events);
    // AsStringEx gives the same text without the members marker.
    EXPECT_EQ(members.AsStringEx(), QStringLiteral("Max 1 day in any Month / Sundays / Music"));
    TUsageTarget fromDate;
    fromDate.LoadFromString(cases[1].text);
    EXPECT_DOUBLE_EQ(fromDate.FirstPeriodStart, Day(2024, 6, 3));
}

TEST_F(UsageTargetTest, PeriodStartReadsBackUnderAShortYearLocale) {
    // QLocale::setDefault changes process-wide state. The German short date has a two-digit year,
    // and reading it back must still land in 2024.
    QLocale::setDefault(QLocale(QLocale::German));
    TUsageTarget target;
    target.UsageType = utMaxThisPeriod;
    target.UsagePeriod = {1, ptMonth};
    target.FirstPeriodStart = Day(2024, 6, 3);
    TUsageTarget loaded;
    loaded.LoadFromString(target.AsString());
    // The text is taken before the default returns to C, so a failure message shows the German
    // form.
    const QString text = target.AsString();
    // The C locale is restored so later tests do not run under German.
    QLocale::setDefault(QLocale::c());
    EXPECT_DOUBLE_EQ(loaded.FirstPeriodStart, Day(2024, 6, 3)) << text.toStdString();
}

TEST_F(UsageTargetTest, SameAsAndAssignFromCompareSettingsNotUsage) {
    TUsageTarget a;
    a.LoadFromString(QStringLiteral("Max 2 times in any Week"));
    a.IncrementUsage(ReaderSlot(2));
    TUsageTarget b;
    b.AssignFrom(&a);
    EXPECT_TRUE(b.SameAs(&a));
    // AssignFrom copies the settings but leaves the copy's usage empty.
    EXPECT_EQ(b.Usage.AllCount(), 0);
    b.FixedUsage = 3;
    // SameAs compares settings only, so changing FixedUsage is enough to make it false.
    EXPECT_FALSE(b.SameAs(&a));
}

// Saves the target under ID "0" and returns the lines that TGlobalIO collected.
QStringList SaveTarget(TUsageTarget& target) {
    TGlobalIO io;
    io.Initialise(QStringLiteral("mem.ros"), foWrite);
    target.Save(QStringLiteral("0"), io);
    return io.Lines();
}

// ReadTagField consumes the opening UsageTarget tag, so Load starts at the fields.
void LoadTarget(TUsageTarget& target, const QStringList& lines) {
    TGlobalIO io;
    io.InitialiseFromLines(lines);
    io.ReadTagField(target.XMLTag());
    target.Load(io);
}

TEST_F(UsageTargetTest, StoredFormRoundTripsEveryTag) {
    auto* events = roster.EventGroups->AddItem(0);
    auto* roles = roster.RoleGroups->AddItem(0);
    TUsageTarget target;
    target.FixedUsage = 3;
    target.UsagePeriod = {2, ptMonth};
    target.UsageUnits = uuHours;
    target.UsageType = utMaxThisPeriod;
    target.FirstPeriodStart = Day(2024, 6, 3);
    target.SetRoleGroup(roles);
    target.SetEventGroup(events);
    target.AppliesToMembers = true;
    const QStringList lines = SaveTarget(target);
    // Enums are written as numbers (here ptMonth as 4, uuHours as 1 and utMaxThisPeriod as 1), the
    // date in ISO form whatever the locale, and groups by IDX.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("<UsageTarget ID=\"0\">"),
                         QStringLiteral("\t<FixedUsage>3</FixedUsage>"),
                         QStringLiteral("\t<PeriodType>4</PeriodType>"),
                         QStringLiteral("\t<PeriodCount>2</PeriodCount>"),
                         QStringLiteral("\t<Enabled>T</Enabled>"),
                         QStringLiteral("\t<UsageUnits>1</UsageUnits>"),
                         QStringLiteral("\t<UsageType>1</UsageType>"),
                         QStringLiteral("\t<FirstPeriodStart>2024-06-03</FirstPeriodStart>"),
                         QStringLiteral("\t<RoleGroup>%1</RoleGroup>").arg(roles->IDX),
                         QStringLiteral("\t<EventGroup>%1</EventGroup>").arg(events->IDX),
                         QStringLiteral("\t<AppliesToMembers>T</AppliesToMembers>"),
                         QStringLiteral("</UsageTarget>"),
                     }));
    TUsageTarget loaded;
    // Enabled starts false, so the test shows that the stored T sets it.
    loaded.Enabled = false;
    LoadTarget(loaded, lines);
    // ResolveGroups turns the stored group IDs into groups before SameAs and the RoleGroup check.
    loaded.ResolveGroups();
    EXPECT_TRUE(loaded.SameAs(&target));
    EXPECT_EQ(loaded.RoleGroup, roles);
    // Saving the loaded target must give the same lines again.
    EXPECT_EQ(SaveTarget(loaded), lines);

    TUsageTarget plain;
    plain.Enabled = false;
    EXPECT_EQ(SaveTarget(plain).size(), 6) << "defaults write only the four fixed tags";
}

TEST_F(UsageTargetTest, LegacyPeriodTags) {
    // Old UsagePeriod codes 1 to 6 map to 1, 2 and 4 weeks, 1 and 3 months, and 1 year. Both 0 and
    // 9 give the current period.
    const std::pair<int, TUsagePeriod> periods[] = {
        {1, {1, ptWeek}},  {2, {2, ptWeek}}, {3, {4, ptWeek}},          {4, {1, ptMonth}},
        {5, {3, ptMonth}}, {6, {1, ptYear}}, {0, {1, ptCurrentPeriod}}, {9, {1, ptCurrentPeriod}},
    };
    for (const auto& [code, period] : periods) {
        TUsageTarget target;
        target.Enabled = false;
        LoadTarget(target, {QStringLiteral("<UsageTarget ID=\"0\">"),
                            QStringLiteral("<UsagePeriod>%1</UsagePeriod>").arg(code),
                            QStringLiteral("<PeriodExact>T</PeriodExact>"),
                            QStringLiteral("</UsageTarget>")});
        EXPECT_EQ(target.UsagePeriod.Count, period.Count) << code;
        EXPECT_EQ(target.UsagePeriod.PeriodType, period.PeriodType) << code;
        // A PeriodExact of T gives utMaxThisPeriod whatever the period code.
        EXPECT_EQ(target.UsageType, utMaxThisPeriod);
        EXPECT_FALSE(target.Enabled) << "without the tag the owner's state stays";
    }
}

TEST_F(UsageTargetTest, UnresolvedGroupsAreDropped) {
    TUsageTarget target;
    target.FRoleGroupID = 41;
    target.FEventGroupID = 42;
    // No groups were added here, so IDs 41 and 42 resolve to nothing. The pointer stays null and
    // both IDs are reset to -1.
    target.ResolveGroups();
    EXPECT_EQ(target.RoleGroup, nullptr);
    EXPECT_EQ(target.FRoleGroupID, -1);
    EXPECT_EQ(target.FEventGroupID, -1);
}

} // namespace
