/*
 * Tests roles: their names, the dates they take from events and role patterns, valid-event
 * requirements, time slots, column width, members, compatibility between roles, and saving and
 * loading. RoleTest builds on RoleFixture and adds a Sunday morning event and a Wednesday evening
 * event, which give the Sundays and Wednesdays of June 2024 that the tests expect. Require adds or
 * replaces a role's entry for one event. RolePattern builds a pattern whose only rule excludes one
 * whole day. TagsAtDepth reads element names from saved lines, so a test can check the order in
 * which they are written.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "foundation/utils.h"
#include "tests/domain/test_role_fixture.h"
#include "tests/support/qt_print.h"

namespace {

// The tags of the lines written at one depth below the opening line of the first element.
QStringList TagsAtDepth(const QStringList& lines, int tabs) {
    QStringList tags;
    for (const QString& line : lines) {
        // Counts the leading tabs. Lines at another depth, and closing tags at this depth, are
        // skipped.
        int depth = 0;
        while (depth < line.size() && line[depth] == u'\t')
            ++depth;
        if (depth != tabs || line.mid(depth).startsWith(QLatin1String("</")))
            continue;
        // Skips the '<' after the tabs and takes the name up to the first space or '>'. For
        // example, '\t\t<ValidRoleEvent ID="0">' at depth 2 gives 'ValidRoleEvent'. With neither
        // character present, indexOf gives -1 and left keeps the whole rest.
        const QString rest = line.mid(depth + 1);
        const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[ >]")));
        tags << rest.left(end);
    }
    return tags;
}

class RoleTest : public RoleFixture {
protected:
    // Both events are added to every test's roster: Morning on Sundays at kTen, and Evening on
    // Wednesdays at 19:00, written as 19/24 of a day.
    void SetUp() override {
        RoleFixture::SetUp();
        morning = Event(QStringLiteral("Morning"), QStringLiteral("Sun"), kTen);
        evening = Event(QStringLiteral("Evening"), QStringLiteral("Wed"), 19.0 / 24);
    }

    // The one rule is an ad hoc exclusion of 24 hours starting at excludedDay. Set as a role's
    // pattern, it removes that day's dates from the role.
    TDatePattern* RolePattern(double excludedDay) {
        TDatePattern* pattern = roster.Patterns->AddItem(0);
        pattern->SetName(QStringLiteral("Reader pattern"));
        TDateSpec* rule = pattern->DateSpecs.AddItem(0);
        rule->Interval = riAdhoc;
        rule->StartingAt = excludedDay;
        rule->DurationHours = 24;
        rule->Excluded = true;
        return pattern;
    }

    // Adds (or replaces) the role's entry for the event.
    static void Require(TRole* role, TDatePattern* event, int maxRequired, int consecutive = 1) {
        TValidRoleEvent entry;
        entry.Event = event;
        entry.MaxRequired = maxRequired;
        entry.Consecutive = consecutive;
        role->AddValidEvent(&entry);
    }

    // Gives the role's dates as text, in the order GetDates returns them.
    static QStringList Dates(TRole* role) {
        QStringList dates;
        for (const TDateRec& rec : role->GetDates())
            dates << DateText(rec.Date);
        return dates;
    }

    TDatePattern* morning = nullptr;
    TDatePattern* evening = nullptr;
};

TEST_F(RoleTest, NewRolesTakeUniqueNamesAndTheirIndexAsFillOrder) {
    // Roles added without a name are called Role, then Role_01 and Role_02, and each takes its
    // index in the list as its autofill order.
    TRole* first = roster.Roles->AddItem(0);
    TRole* second = roster.Roles->AddItem(0);
    TRole* third = roster.Roles->AddItem(0);
    EXPECT_EQ(first->Name(), "Role");
    EXPECT_EQ(second->Name(), "Role_01");
    EXPECT_EQ(third->Name(), "Role_02");
    EXPECT_EQ(third->AutofillOrder, 2);
    // For the third role, with autofill order 2, the unique fill order is 200000 plus its IDX.
    EXPECT_EQ(third->UniqueFillOrder(), 200000 + third->IDX);
    EXPECT_TRUE(third->ScheduleThisRole);
    EXPECT_TRUE(third->RoleMembers->Sorted());
}

TEST_F(RoleTest, NamesStayUniqueAcrossRenamesAndCase) {
    // A name equal to an existing one, ignoring case, gets the next free numbered suffix.
    TRole* reader = Role(QStringLiteral("Reader"));
    EXPECT_EQ(Role(QStringLiteral("READER"))->Name(), "Reader_01");
    reader->SetName(QStringLiteral("Usher"));
    EXPECT_EQ(Role(QStringLiteral("usher"))->Name(), "Usher_01") << "the new name is taken";
    EXPECT_EQ(Role(QStringLiteral("reader"))->Name(), "reader") << "the old name is free";
    // Deleting the role frees 'Usher' again. Usher_01 is still taken, so the next duplicate
    // becomes Usher_02.
    roster.Roles->Delete(roster.Roles->IndexOf(reader));
    EXPECT_EQ(Role(QStringLiteral("Usher"))->Name(), "Usher");
    EXPECT_EQ(Role(QStringLiteral("Usher"))->Name(), "Usher_02");
}

TEST_F(RoleTest, UnscheduledRoleIsAlwaysLockedAndLeftOutOfLabels) {
    TRole* reader = Role(QStringLiteral("Reader"));
    // ShowUnscheduled(false) creates the Unscheduled role with scheduling off. Unlocking it has no
    // effect, and its grid label starts with '%'.
    TRole* unscheduled = roster.Roles->ShowUnscheduled(false);
    EXPECT_EQ(unscheduled->Name(), "Unscheduled");
    EXPECT_FALSE(unscheduled->ScheduleThisRole);
    unscheduled->SetLocked(false);
    EXPECT_TRUE(unscheduled->GetLocked());
    EXPECT_EQ(unscheduled->GridLabel(), "%Unscheduled");
    // ShowUnscheduled(true) returns the same role and turns its scheduling on.
    EXPECT_EQ(roster.Roles->ShowUnscheduled(true), unscheduled);
    EXPECT_TRUE(unscheduled->ScheduleThisRole);

    // Locked Reader's grid label also gets '%'. The labels list starts with the separator, and the
    // unscheduled role is included only when the second argument is true. It is left out of the
    // tab labels and the active count.
    reader->SetLocked(true);
    EXPECT_EQ(roster.Roles->GridLabels(QStringLiteral(";"), false), ";%Reader");
    EXPECT_EQ(roster.Roles->GridLabels(QStringLiteral(";"), true), ";%Reader;%Unscheduled");
    EXPECT_EQ(roster.Roles->TabLabels(), "Reader");
    EXPECT_EQ(roster.Roles->CountActive(), 1);
}

TEST_F(RoleTest, NameForms) {
    TRole* role = Role(QStringLiteral("Sound_desk operator"));
    // PrintName shows underscores as spaces. With the second argument true, the name is split over
    // two lines with QChar(1) between them.
    EXPECT_EQ(role->PrintName(nfPrefname, false), "Sound desk operator");
    EXPECT_EQ(role->PrintName(nfPrefname, true),
              QStringLiteral("Sound desk") + QChar(1) + "operator");
    // ShortName is the abbreviation when there is one and the name otherwise. CombinedName appends
    // ' - ' and the abbreviation.
    EXPECT_EQ(role->ShortName(), "Sound_desk operator");
    EXPECT_EQ(role->CombinedName(), "Sound_desk operator");
    role->Abbreviation = QStringLiteral("SD");
    EXPECT_EQ(role->ShortName(), "SD");
    EXPECT_EQ(role->CombinedName(), "Sound_desk operator - SD");
}

TEST_F(RoleTest, FindNameOrAbbrevMatchesExactly) {
    TRole* reader = Role(QStringLiteral("Reader"));
    reader->Abbreviation = QStringLiteral("Rd");
    TRole* driver = Role(QStringLiteral("Driver"));
    // The name or the abbreviation must match exactly, including case, so 'reader' and 'RD' find
    // nothing, and neither does an empty string.
    const struct {
        const char* value;
        TRole* expected;
    } cases[] = {
        {"Rd", reader},      {"Reader", reader}, {"Driver", driver},
        {"reader", nullptr}, {"RD", nullptr},    {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roster.Roles->FindNameOrAbbrev(QString::fromLatin1(c.value)), c.expected)
            << c.value;
}

TEST_F(RoleTest, DatesAreTheUnionOfTheEventsLessThePatternExceptions) {
    TRole* role = Role(QStringLiteral("Reader"));
    // With no valid events, a role takes every enabled event's dates: five Sunday mornings and
    // four Wednesday evenings, merged in order of moment.
    QList<double> days;
    for (int day : {2, 9, 16, 23, 30})
        days << At(2024, 6, day, 10);
    for (int day : {5, 12, 19, 26})
        days << At(2024, 6, day, 19);
    std::sort(days.begin(), days.end());
    QStringList all;
    for (double day : days)
        all << DateText(day);
    EXPECT_EQ(Dates(role), all);
    EXPECT_EQ(role->GetDates().front().Event, "Morning");
    EXPECT_TRUE(role->Available(At(2024, 6, 5, 19)));
    // Available still accepts a moment 1e-7 of a day away from a date, and rejects a time that has
    // no date.
    EXPECT_TRUE(role->Available(At(2024, 6, 5, 19) + 1e-7)) << "the same moment, rounded";
    EXPECT_FALSE(role->Available(At(2024, 6, 5, 10)));
    EXPECT_TRUE(role->Available(At(2024, 6, 9, 10)));

    // Excluding 9 June in the role's own pattern drops that Sunday, and the pattern contributes no
    // dates of its own.
    role->SetPattern(RolePattern(Day(2024, 6, 9)));
    all.removeOne(DateText(At(2024, 6, 9, 10)));
    EXPECT_EQ(Dates(role), all) << "the pattern's exception, and the pattern is no event";
    EXPECT_FALSE(role->Available(At(2024, 6, 9, 10)));

    // The dates are read again after SetDates(nullptr). With Evening disabled and the 9th
    // excluded, four Sundays remain.
    evening->Enabled = false;
    role->SetDates(nullptr);
    EXPECT_EQ(Dates(role).size(), 4);
    EXPECT_FALSE(role->Available(At(2024, 6, 5, 19)));
    EXPECT_TRUE(role->Available(At(2024, 6, 2, 10)));
}

// Events at the same moment come in the order of their names without case, and a date is the
// moment to ten decimals of a day.
TEST_F(RoleTest, DatesAtOneMomentAreOrderedByEventWithoutCase) {
    TRole* role = Role(QStringLiteral("Reader"));
    // Gamma is only 1e-12 of a day after kTen, below the ten-decimal rounding. It shares a date
    // with beta and Morning and is placed between them by name, ignoring case.
    Event(QStringLiteral("Gamma"), QStringLiteral("Sun"), kTen + 1e-12);
    Event(QStringLiteral("beta"), QStringLiteral("Sun"), kTen);
    const TDateArray& dates = role->GetDates();
    ASSERT_GE(dates.size(), 4u);
    QStringList events;
    for (std::size_t i = 0; i < 4; ++i)
        events << dates[i].Event;
    EXPECT_EQ(events, (QStringList{"beta", "Gamma", "Morning", "Evening"}));
    EXPECT_EQ(dates[1].Date, dates[0].Date) << "Gamma's moment, to ten decimals";
    // Three Sunday events on each of five Sundays, plus four Wednesday evenings, give 19 dates.
    EXPECT_EQ(Dates(role).size(), 3 * 5 + 4);
}

TEST_F(RoleTest, ValidEventsLimitTheDatesAndTheRequirements) {
    TRole* role = Role(QStringLiteral("Reader"));
    // With an entry for Morning only, the role's dates shrink to the five Sundays.
    Require(role, morning, 3, 2);
    EXPECT_EQ(Dates(role).size(), 5);
    EXPECT_TRUE(role->AvailableForEvent(morning));
    EXPECT_FALSE(role->AvailableForEvent(evening));
    EXPECT_FALSE(role->AvailableForEvent(nullptr));
    EXPECT_EQ(role->TargetRequired(morning, true), 3);
    // Events without an entry fall back to the default entry, whose requirement here is 1.
    EXPECT_EQ(role->TargetRequired(evening, true), 1) << "the default entry";

    Require(role, morning, 4, 2);
    ASSERT_EQ(role->ValidEvents.size(), 1u) << "a second entry for one event replaces the first";
    EXPECT_EQ(role->FindEvent(morning)->MaxRequired, 4);
    // An entry for a null event is not added.
    Require(role, nullptr, 2);
    EXPECT_EQ(role->ValidEvents.size(), 1u);

    Require(role, evening, 1);
    // Entries are listed in the order added, each as event, required count and consecutive count,
    // joined by ';'. A role with no entries shows <All Events> with the default entry's counts.
    EXPECT_EQ(role->ReportEventText(), "Morning / 4 required on 2 consecutive events;"
                                       "Evening / 1 required on 1 consecutive events");
    EXPECT_EQ(Role(QStringLiteral("Driver"))->ReportEventText(),
              "<All Events> / 1 required on 1 consecutive events");
}

TEST_F(RoleTest, CheckTimeslotsFollowsTheDatesUnlessTheDateIsLocked) {
    TRole* role = Role(QStringLiteral("Reader"));
    Require(role, morning, 1);
    EXPECT_FALSE(role->CheckTimeslots());
    EXPECT_EQ(role->TimeSlots->Count(), 5);

    // The pattern excludes both 9 and 16 June, but 10:00 on the 16th is locked in the roster.
    TDatePattern* pattern = RolePattern(Day(2024, 6, 9));
    TDateSpec* second = pattern->DateSpecs.AddItem(0);
    second->Interval = riAdhoc;
    second->StartingAt = Day(2024, 6, 16);
    second->DurationHours = 24;
    second->Excluded = true;
    role->SetPattern(pattern);
    roster.SetLocked(At(2024, 6, 16, 10), true);

    // The slot on the 9th is removed and the locked slot on the 16th is kept, leaving 4. A second
    // call then reports no change.
    EXPECT_TRUE(role->CheckTimeslots());
    EXPECT_EQ(SlotAt(role, At(2024, 6, 9, 10)), nullptr);
    EXPECT_NE(SlotAt(role, At(2024, 6, 16, 10)), nullptr) << "kept on a locked date";
    EXPECT_EQ(role->TimeSlots->Count(), 4);
    EXPECT_FALSE(role->CheckTimeslots());
}

// The column's width is that of its widest line: the caption or any occupant of any visible
// date, groups' members one per line. It is kept until the name format or the two-line setting
// changes, or it is reset.
TEST_F(RoleTest, MaxColWidthIsTheWidestLineOfTheColumn) {
    TRole* role = Role(QStringLiteral("Sound desk"));
    Require(role, morning, 2);
    role->CheckTimeslots();
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
    TPerson* max = Person(QStringLiteral("Montgomery"), QStringLiteral("Maximilian"));
    SlotAt(role, At(2024, 6, 2, 10))->AddOccupant(ann);
    SlotAt(role, At(2024, 6, 9, 10))->AddOccupant(ann);
    SlotAt(role, At(2024, 6, 9, 10))->AddOccupant(max);
    QStringList measured;
    // The measure callback records every line it is given and returns its length in characters, so
    // the widths in this test are character counts.
    const auto measure = [&measured](const QString& line) {
        measured << line;
        return int(line.size());
    };
    const QChar sep(0x0001);
    // With last-name-first names the widest line is 'Montgomery, Maximilian' at 22 characters;
    // with preferred names only, it is 'Maximilian' at 10.
    EXPECT_EQ(role->MaxColWidth(sep, nfLastnamePrefname, measure, false),
              QStringLiteral("Montgomery, Maximilian").size());
    EXPECT_TRUE(measured.contains(QStringLiteral("Sound desk")));
    EXPECT_TRUE(measured.contains(QStringLiteral("Smith, Ann")));
    EXPECT_EQ(role->MaxColWidth(sep, nfPrefname, measure, false), QStringLiteral("Maximilian").size());
    EXPECT_EQ(role->MaxColWidth(sep, nfPrefname, measure, true), QStringLiteral("Maximilian").size());

    // Cached: a change in the cells shows only after a reset.
    measured.clear();
    SlotAt(role, At(2024, 6, 16, 10))->AddOccupant(Person(QStringLiteral("Ashworth-Fairweather"),
                                                          QStringLiteral("Bartholomew")));
    EXPECT_EQ(role->MaxColWidth(sep, nfPrefname, measure, true), QStringLiteral("Maximilian").size());
    EXPECT_TRUE(measured.isEmpty());
    role->ResetColWidth();
    // After the reset, the new occupant 'Bartholomew' at 11 characters is the widest line.
    EXPECT_EQ(role->MaxColWidth(sep, nfPrefname, measure, true),
              QStringLiteral("Bartholomew").size());
    // A two-line caption is measured line by line.
    role->SetName(QStringLiteral("Audio_visual desk and projection"));
    role->ResetColWidth();
    measured.clear();
    role->MaxColWidth(sep, nfPrefname, measure, true);
    EXPECT_TRUE(measured.contains(QStringLiteral("projection")));
    EXPECT_TRUE(measured.contains(QStringLiteral("Audio visual")));
}

TEST_F(RoleTest, CheckTimeslotTimesMovesOnlySlotsAtTheOldTime) {
    TDatePattern* early = Event(QStringLiteral("Early"), QStringLiteral("Sun"), kNine);
    TRole* role = Role(QStringLiteral("Reader"));
    role->CheckTimeslots();
    // An extra Early slot at 11:00 on 2 June, which is not at the rule's time.
    TDateRec late{At(2024, 6, 2, 11), 0, false, QStringLiteral("Early"), QString(), 0};
    ASSERT_NE(role->TimeSlots->AddTimeslot(late), nullptr);

    TDateSpec* rule = early->DateSpecs.At(0);
    rule->OldStartTime = kNine;
    rule->EventStartTime = kTen;
    // The rule's start moves from 9:00 to 10:00. Only the five slots at the old 9:00 move; the
    // 11:00 slot and Morning's own 10:00 slot are untouched.
    role->CheckTimeslotTimes(early, rule);

    int earlyAtTen = 0;
    for (TTimeSlot* slot : role->TimeSlots->Items()) {
        if (slot->GetMyEvent() == early && SameDayCompare(1, TimeOfDayOf(slot->SlotDate()), kTen))
            ++earlyAtTen;
    }
    EXPECT_EQ(earlyAtTen, 5);
    EXPECT_NE(role->TimeSlots->FindSlot(At(2024, 6, 2, 11), QStringLiteral("Early")), nullptr);
    EXPECT_NE(role->TimeSlots->FindSlot(At(2024, 6, 2, 10), QStringLiteral("Morning")), nullptr);
}

TEST_F(RoleTest, RemoveValidEventTakesItsSlotsAndMembers) {
    TRole* role = Role(QStringLiteral("Reader"));
    Require(role, morning, 1);
    Require(role, evening, 1);
    role->CheckTimeslots();
    TPerson* john = Person(QStringLiteral("Smith"), QStringLiteral("John"));
    TPerson* mary = Person(QStringLiteral("Jones"), QStringLiteral("Mary"));
    role->AddMember(john, evening);
    TRoleMember* moving = role->AddMember(mary, morning);
    moving->NextEvent = evening;
    // The two events give 5 Sunday and 4 Wednesday slots.
    ASSERT_EQ(role->TimeSlots->Count(), 9);

    // Removing Evening drops its four slots, removes John's Evening-only membership from both the
    // role and his own list, and clears Mary's NextEvent that pointed to Evening.
    role->RemoveValidEvent(evening);
    EXPECT_EQ(role->FindEvent(evening), nullptr);
    EXPECT_EQ(role->TimeSlots->Count(), 5);
    EXPECT_EQ(role->RoleMembers->Count(), 1);
    EXPECT_EQ(role->FindMember2(john), nullptr);
    EXPECT_TRUE(john->RoleMembership.empty());
    EXPECT_EQ(moving->NextEvent, nullptr);
}

TEST_F(RoleTest, MembersAreFoundByPersonAndEvent) {
    TRole* role = Role(QStringLiteral("Reader"));
    TPerson* john = Person(QStringLiteral("Smith"), QStringLiteral("John"));
    TRoleMember* forMorning = role->AddMember(john, morning);
    // A member for all events is kept apart from the member for one event. FindMember prefers the
    // event's own member and falls back to the all-events one.
    TRoleMember* all = role->AddMember(john, nullptr);
    EXPECT_NE(all, forMorning);
    EXPECT_EQ(role->FindMember(john, morning), forMorning);
    EXPECT_EQ(role->FindMember(john, evening), all);
    // Adding John for Evening returns the existing all-events member rather than creating a third
    // one.
    EXPECT_EQ(role->AddMember(john, evening), all) << "an all-events member serves";
    EXPECT_EQ(role->RoleMembers->Count(), 2);
    EXPECT_EQ(john->RoleMembership.size(), 2u);
    EXPECT_EQ(role->FindMember(Person(QStringLiteral("Jones"), QStringLiteral("Mary")), morning),
              nullptr);

    forMorning->Enabled = false;
    // Each membership is followed by '|'. A disabled one starts with '-', and an event-specific
    // one has its event in brackets.
    EXPECT_EQ(role->MemberString(john), "Reader|-Reader[Morning]|");
    EXPECT_EQ(role->RoleMemberCount(evening), 1);
    EXPECT_EQ(role->RoleMemberCount(morning), 1);
}

TEST_F(RoleTest, MemberFoundThroughItsNextEvent) {
    TRole* role = Role(QStringLiteral("Reader"));
    TPerson* john = Person(QStringLiteral("Smith"), QStringLiteral("John"));
    TRoleMember* forMorning = role->AddMember(john, morning);
    forMorning->NextEvent = evening;
    // A member is also found for the event named as its NextEvent.
    EXPECT_EQ(role->FindMember(john, evening), forMorning);
}

TEST_F(RoleTest, CompatibilityOfRoles) {
    TRole* reader = Role(QStringLiteral("Reader"));
    TRole* driver = Role(QStringLiteral("Driver"));
    TRole* usher = Role(QStringLiteral("Usher"));
    TRoleList& roles = *roster.Roles;
    // A role is strongly compatible with itself.
    EXPECT_EQ(roles.Compatible(reader, reader, morning), csStrong);
    EXPECT_EQ(roles.Compatible(reader, driver, morning), csNever) << "roles overlap by default";

    TRoleConstraint* onMorning = roles.CompatibleRoles->AddItem(0);
    // An Always constraint holds for Morning only, and a Mild one holds for any event. The
    // event-specific one decides for Morning, the general one decides elsewhere, and the order the
    // two roles are given in does not matter.
    onMorning->SetRoles(driver, reader);
    onMorning->Event = morning;
    onMorning->CompatibleStrength = csAlways;
    TRoleConstraint* always = roles.CompatibleRoles->AddItem(0);
    always->SetRoles(reader, driver);
    always->CompatibleStrength = csMild;
    EXPECT_EQ(roles.Compatible(reader, driver, morning), csAlways);
    EXPECT_EQ(roles.Compatible(driver, reader, evening), csMild);

    // Roles whose own times do not overlap are not incompatible.
    const auto timed = [this](TRole* role, double start) {
        TDatePattern* pattern = roster.Patterns->AddItem(0);
        TDateSpec* rule = pattern->DateSpecs.AddItem(0);
        rule->Interval = riWeekly;
        rule->DayOfWeekMask = QStringLiteral("Sun");
        rule->EventStartTime = start;
        rule->DurationHours = 6;
        role->SetPattern(pattern);
    };
    TRole* cleaner = Role(QStringLiteral("Cleaner"));
    timed(usher, 0.25);
    timed(cleaner, 0.5);
    // 6:00 to 12:00 and 12:00 to 18:00 only touch, so they do not overlap, and with no constraint
    // the answer is csNil.
    EXPECT_FALSE(TRoleList::Overlapping(usher, cleaner));
    EXPECT_EQ(roles.Compatible(usher, cleaner, morning), csNil);
    timed(cleaner, 0.375);
    EXPECT_TRUE(TRoleList::Overlapping(usher, cleaner));
    // A null role counts as overlapping anything.
    EXPECT_TRUE(TRoleList::Overlapping(usher, nullptr));

    // A build remembers the answers for its own length only.
    roles.RememberCompatibility(true);
    // Remembered while the cleaner runs 9:00 to 15:00, the roles overlap and give csNever. After
    // remembering ends and the times change back, a new build gives csNil again.
    EXPECT_EQ(roles.Compatible(usher, cleaner, morning), csNever);
    roles.RememberCompatibility(false);
    timed(cleaner, 0.5);
    roles.RememberCompatibility(true);
    EXPECT_EQ(roles.Compatible(usher, cleaner, morning), csNil);
    roles.RememberCompatibility(false);

    // What a build asks of a role as a whole: the remembered answers must be the plain ones.
    TRoleConstraint* wish = roles.CompatibleRoles->AddItem(0);
    wish->SetRoles(usher, cleaner);
    wish->CompatibleStrength = csMild;
    wish->Event = morning;
    EXPECT_TRUE(roles.MayWishTogether(usher, morning)) << "not known outside a build";
    EXPECT_TRUE(roles.ColumnFor(usher, morning).MayWish());
    EXPECT_EQ(roles.ColumnFor(usher, morning)(cleaner), roles.Compatible(cleaner, usher, morning));
    EXPECT_EQ(roles.NeverTogether(usher, morning), nullptr);
    roles.RememberCompatibility(true);
    // For every role and event, the remembered column must agree with Compatible for each role.
    // The wish, always and never answers must equal those built here: a wish for mild, strong or
    // always, always for csAlways, and the csNever roles in list order.
    for (TDatePattern* event : {morning, evening}) {
        for (TRole* b : roles.Items()) {
            bool wishes = false;
            bool always = false;
            std::vector<TRole*> never;
            const TRoleList::TColumn column = roles.ColumnFor(b, event);
            for (TRole* a : roles.Items()) {
                EXPECT_EQ(column(a), roles.Compatible(a, b, event));
                if (a == b)
                    continue;
                const TConstraintStrength s = roles.Compatible(a, b, event);
                wishes = wishes || s == csMild || s == csStrong || s == csAlways;
                always = always || s == csAlways;
                if (s == csNever)
                    never.push_back(a);
            }
            const std::string what = b->Name().toStdString() + " at " +
                                     event->Name().toStdString();
            EXPECT_EQ(roles.MayWishTogether(b, event), wishes) << what;
            EXPECT_EQ(column.MayWish(), wishes) << what;
            EXPECT_EQ(roles.MayAlwaysTogether(b, event), always) << what;
            EXPECT_EQ(column.MayAlways(), always) << what;
            ASSERT_NE(roles.NeverTogether(b, event), nullptr) << what;
            EXPECT_EQ(*roles.NeverTogether(b, event), never) << what;
        }
    }
    EXPECT_TRUE(roles.MayWishTogether(cleaner, morning));
    EXPECT_FALSE(roles.MayWishTogether(cleaner, evening)) << "the wish is for the morning only";
    EXPECT_TRUE(roles.MayAlwaysTogether(driver, morning));
    EXPECT_FALSE(roles.MayAlwaysTogether(driver, evening)) << "always in the morning only";
    roles.RememberCompatibility(false);
}

TEST_F(RoleTest, CompatibleRolesText) {
    TRole* reader = Role(QStringLiteral("Reader"));
    const struct {
        const char* other;
        TConstraintStrength strength;
    } constraints[] = {
        {"Driver", csMild},
        {"Usher", csNever},
        {"Cleaner", csAlways},
        {"Singer", csNil},
    };
    // Each constraint pairs a newly added role with Reader.
    for (const auto& c : constraints) {
        TRoleConstraint* constraint = roster.Roles->CompatibleRoles->AddItem(0);
        constraint->SetRoles(Role(QString::fromLatin1(c.other)), reader);
        constraint->CompatibleStrength = c.strength;
    }
    const QChar sep(1);
    // Each partner is listed with its strength text and followed by QChar(1). The csNever partner,
    // Usher, is left out.
    EXPECT_EQ(reader->ReportCompatRolesText(), QStringLiteral("Driver (Mildly related)") + sep +
                                                   "Cleaner (Always together)" + sep +
                                                   "Singer (Not incompatible)" + sep);
    // Usher's only constraint is csNever, so it gets the fixed text.
    EXPECT_EQ(roster.Roles->FindName(QStringLiteral("Usher"))->ReportCompatRolesText(),
              "Not compatible with any other role");
}

TEST_F(RoleTest, LoadDoneDropsConstraintsOnMissingOrUnscheduledRoles) {
    TRole* reader = Role(QStringLiteral("Reader"));
    TRole* driver = Role(QStringLiteral("Driver"));
    TRole* unscheduled = roster.Roles->ShowUnscheduled(true);
    TrvoCollectionOf<TRoleConstraint>& constraints = *roster.Roles->CompatibleRoles;
    constraints.AddItem(0)->SetRoles(reader, driver);
    constraints.AddItem(0)->SetRoles(reader, unscheduled);
    constraints.AddItem(0)->SetRoles(nullptr, driver);
    // Only the constraint whose two roles both exist and neither is the unscheduled role survives
    // LoadDone.
    roster.Roles->LoadDone();
    ASSERT_EQ(constraints.Count(), 1);
    EXPECT_EQ(constraints.At(0)->Role[1], driver);
}

TEST_F(RoleTest, SavedRolesLoadBackToTheSameLines) {
    TPerson* john = Person(QStringLiteral("Smith"), QStringLiteral("John"));
    TRole* role = Role(QStringLiteral("Reader"));
    // Sets each field that the saved order below covers, so the whole save and load round trip is
    // exercised.
    role->ContactPerson = john;
    role->SetPattern(RolePattern(Day(2024, 6, 9)));
    role->ScheduleThisRole = false;
    role->AutofillOrder = 7;
    role->Abbreviation = QStringLiteral("R<1>");
    role->DefaultValidEvent->MaxRequired = 2;
    Require(role, morning, 3, 2);
    role->Notes << QStringLiteral("Bring <the> book") << QStringLiteral("Arrive early");
    role->RoleMembers->SetSorted(false);
    role->AddMember(john, morning);
    role->CheckTimeslots();
    SlotAt(role, At(2024, 6, 16, 10))->AddOccupant(john);
    TRole* driver = Role(QStringLiteral("Driver"));
    roster.Roles->CompatibleRoles->AddItem(0)->SetRoles(role, driver);

    // The first 13 elements of the first role, in the order written. The two ValidRoleEvent
    // elements are the default entry, with ID Default, and the Morning entry, with ID 0.
    const QStringList first = SaveLines(*roster.Roles);
    EXPECT_EQ(TagsAtDepth(first, 2).mid(0, 13),
              QStringList({"Name", "ContactPerson", "Pattern", "IncludeOnRoster", "AutofillOrder",
                           "Abbreviation", "ValidRoleEvent", "ValidRoleEvent", "Notes", "Notes",
                           "SortMembers", "Members", "TimeSlots"}));
    EXPECT_TRUE(first.contains(QStringLiteral("\t\t<ValidRoleEvent ID=\"Default\">")));
    EXPECT_TRUE(first.contains(QStringLiteral("\t\t<ValidRoleEvent ID=\"0\">")));
    EXPECT_TRUE(first.contains(QStringLiteral("\t<RoleConstraints>")));

    roster.Roles->Clear();
    // Loading replaces the cleared list. Saving again must give the same lines, which checks that
    // nothing is lost or reordered.
    LoadLines(*roster.Roles, first);
    ASSERT_EQ(roster.Roles->Count(), 2);
    TRole* loaded = roster.Roles->At(0);
    // The markup characters in the abbreviation and notes survive the round trip.
    EXPECT_EQ(loaded->Abbreviation, "R<1>");
    EXPECT_EQ(loaded->Notes.first(), "Bring <the> book");
    EXPECT_EQ(loaded->ContactPerson, john);
    EXPECT_FALSE(loaded->RoleMembers->Sorted());
    EXPECT_EQ(loaded->FindEvent(morning)->MaxRequired, 3);
    EXPECT_EQ(roster.Roles->CompatibleRoles->Count(), 1);
    EXPECT_EQ(SaveLines(*roster.Roles), first);
}

TEST_F(RoleTest, LegacyTagsLoadIntoTheRequirements) {
    TDatePattern* other = Event(QStringLiteral("Other"), QStringLiteral("Mon"), kTen);
    const QString m = QString::number(morning->IDX);
    const QString e = QString::number(evening->IDX);
    const QString o = QString::number(other->IDX);
    // RequiredTarget, Consecutive and GroupIsOne set the default entry. ValidEvent lines hold an
    // event index and four values separated by ';'. ValidRoleEvent elements give NumRequired for
    // one event.
    const QStringList lines = {
        "<Roles>",
        "\t<Role ID=\"4\">",
        "\t\t<Name>Reader</Name>",
        "\t\t<RequiredTarget>3</RequiredTarget>",
        "\t\t<Consecutive>2</Consecutive>",
        "\t\t<GroupIsOne>T</GroupIsOne>",
        "\t\t<ValidEvent>" + m + ";0;0;0;F</ValidEvent>",
        "\t\t<ValidEvent>" + e + ";3;2;2;T</ValidEvent>",
        "\t\t<ValidEvent>999;1;1;1;F</ValidEvent>",
        "\t\t<ValidRoleEvent ID=\"5\">",
        "\t\t\t<Event>" + m + "</Event>",
        "\t\t\t<NumRequired>4</NumRequired>",
        "\t\t</ValidRoleEvent>",
        "\t\t<ValidRoleEvent ID=\"6\">",
        "\t\t\t<Event>" + o + "</Event>",
        "\t\t\t<NumRequired>0</NumRequired>",
        "\t\t</ValidRoleEvent>",
        "\t\t<ValidRoleEvent ID=\"7\">",
        "\t\t\t<Event>999</Event>",
        "\t\t\t<NumRequired>2</NumRequired>",
        "\t\t</ValidRoleEvent>",
        "\t</Role>",
        "</Roles>",
    };
    LoadLines(*roster.Roles, lines);
    ASSERT_EQ(roster.Roles->Count(), 1);
    TRole* role = roster.Roles->At(0);
    EXPECT_EQ(role->DefaultValidEvent->MaxRequired, 3);
    EXPECT_EQ(role->DefaultValidEvent->Consecutive, 2);
    EXPECT_TRUE(role->DefaultValidEvent->TreatGroupAsUnit);
    // Entries for the unknown index 999 are dropped, and so is Other's entry with NumRequired 0.
    ASSERT_EQ(role->ValidEvents.size(), 2u);
    const TValidRoleEvent* first = role->FindEvent(morning);
    ASSERT_NE(first, nullptr);
    // Morning's later ValidRoleEvent sets both its minimum and its maximum to 4, replacing the
    // zeros from its ValidEvent line.
    EXPECT_EQ(first->MinRequired, 4);
    EXPECT_EQ(first->MaxRequired, 4);
    const TValidRoleEvent* second = role->FindEvent(evening);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->MinRequired, 3);
    EXPECT_EQ(second->MaxRequired, 3);
    EXPECT_EQ(second->Consecutive, 2);
    EXPECT_TRUE(second->TreatGroupAsUnit);
    EXPECT_EQ(role->FindEvent(other), nullptr);
}

TEST_F(RoleTest, LoadedRolePatternKeepsOnlyItsExceptions) {
    TDatePattern* withExceptions = roster.Patterns->AddItem(0);
    // One inclusive and one excluded ad hoc rule on 9 June, while inclusiveOnly holds a single
    // inclusive rule.
    for (bool excluded : {false, true}) {
        TDateSpec* rule = withExceptions->DateSpecs.AddItem(0);
        rule->Interval = riAdhoc;
        rule->StartingAt = Day(2024, 6, 9);
        rule->Excluded = excluded;
    }
    TDatePattern* inclusiveOnly = roster.Patterns->AddItem(0);
    inclusiveOnly->DateSpecs.AddItem(0)->StartingAt = Day(2024, 6, 9);
    const int patterns = roster.Patterns->Count();
    const QStringList lines = {
        "<Roles>",
        "\t<Role ID=\"1\">",
        "\t\t<Name>Reader</Name>",
        "\t\t<Pattern>" + QString::number(withExceptions->IDX) + "</Pattern>",
        "\t</Role>",
        "\t<Role ID=\"2\">",
        "\t\t<Name>Driver</Name>",
        "\t\t<Pattern>" + QString::number(inclusiveOnly->IDX) + "</Pattern>",
        "\t</Role>",
        "</Roles>",
    };
    LoadLines(*roster.Roles, lines);
    // What loading a whole file does once every element is read.
    roster.Roles->ResolvePatterns(roster);
    TRole* reader = roster.Roles->FindName(QStringLiteral("Reader"));
    // Reader keeps its pattern, now marked as a role pattern with only the excluded rule left.
    ASSERT_EQ(reader->Pattern(), withExceptions);
    EXPECT_TRUE(withExceptions->IsRolePattern);
    ASSERT_EQ(withExceptions->DateSpecs.Count(), 1);
    EXPECT_TRUE(withExceptions->DateSpecs.At(0)->Excluded);
    // Driver's pattern has no exception to keep, so the role ends up with no pattern and the
    // pattern leaves the roster, one fewer than before.
    EXPECT_EQ(roster.Roles->FindName(QStringLiteral("Driver"))->Pattern(), nullptr);
    EXPECT_EQ(roster.Patterns->Count(), patterns - 1);
    EXPECT_EQ(roster.Roles->FindPattern(withExceptions), reader);
}

TEST_F(RoleTest, OccupantsOverTheDates) {
    TRole* role = Role(QStringLiteral("Reader"));
    Require(role, morning, 1);
    role->CheckTimeslots();
    TPerson* john = Person(QStringLiteral("Smith"), QStringLiteral("John"));
    SlotAt(role, At(2024, 6, 9, 10))->AddOccupant(john);
    // The occupants of the five Sunday dates joined by '\r': the first date empty, John on the
    // 9th, then three empty.
    EXPECT_EQ(role->MembersOnDates(role->GetDates(), nfPrefname, false, false), "\rJohn\r\r\r");
    EXPECT_TRUE(role->IsOccupant(john));
    EXPECT_FALSE(role->IsOccupant(Person(QStringLiteral("Jones"), QStringLiteral("Mary"))));
    // Dates are counted per event: five for Morning and none for Evening, which this role does not
    // serve.
    EXPECT_EQ(role->XDateCount(morning), 5);
    EXPECT_EQ(role->XDateCount(evening), 0);

    // Removing John empties his slot and his own list of turns.
    role->RemovePerson(john);
    EXPECT_FALSE(role->IsOccupant(john));
    EXPECT_TRUE(john->XTimeslots.empty());
}

} // namespace
