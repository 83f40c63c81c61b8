/*
 * Exercises group restrictions on a role's valid events, their stored form, role constraints, and
 * the records and candidate lists the build works with. RestrictionTest gives every test a Service
 * event, a Choir role, a three-person Youth group and one choir slot. The tests add occupants,
 * then ask Violated about a single slot or ViolatedEx about everything held at the same occasion.
 * Save and load tests write objects to lines through TGlobalIO and read them back, comparing the
 * text so that every tag must return unchanged. Record tests build TRoleEvent records by hand,
 * check each person's cached candidates against a plain search of every role's records, and drive
 * TREMList slot lists through adds, withdrawals and clearing, comparing them with a plain vector.
 */
#include "engine/restriction.h"
#include "foundation/tagged_file.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Saves through a TGlobalIO opened for writing and returns the lines it gathered, so a test can
// compare stored text or feed it to LoadObject. The key becomes the element's ID attribute, as the
// expected ValidRoleEvent ID="Default" line shows.
template <class T> QStringList SaveObject(T& object, const QString& key = QStringLiteral("0")) {
    TGlobalIO io;
    io.Initialise(QStringLiteral("mem.ros"), foWrite);
    object.Save(key, io);
    return io.Lines();
}

// The opening tag is read first, matched against the object's XMLTag, so that Load starts on the
// first field inside the element.
template <class T> void LoadObject(T& object, const QStringList& lines) {
    TGlobalIO io;
    io.InitialiseFromLines(lines);
    io.ReadTagField(object.XMLTag());
    object.Load(io);
}

// Every test gets a Service event, a Choir role, a group person named Youth whose members are Ann,
// Ben and Cat Young, and one choir slot for the service.
class RestrictionTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        service = Event(QStringLiteral("Service"));
        choir = Role(QStringLiteral("Choir"));
        group = roster.Personnel->AddItem(0);
        group->PersonType = ptGroup;
        group->SetFamilyName(QStringLiteral("Youth"));
        for (const char* name : {"Ann", "Ben", "Cat"})
            group->AddMember(Person(QStringLiteral("Young"), QString::fromLatin1(name)));
        // 10 / 24.0 is ten hours as a fraction of a day, so the slot sits at 10:00 on 2 June 2024.
        // The global-rule tests put other slots at this same moment.
        slot = Slot(choir, Day(2024, 6, 2) + 10 / 24.0, service);
    }

    // Makes a person of family Old who is not in the group, so any number of outsiders can be
    // named.
    TPerson* Outsider(const QString& name) { return Person(QStringLiteral("Old"), name); }
    // Indexes the group's member list, filled with Ann, Ben and Cat in that order.
    TPerson* Insider(int i) { return group->GroupMembers.at(i); }

    TDatePattern* service = nullptr;
    TRole* choir = nullptr;
    TPerson* group = nullptr;
    TTimeSlot* slot = nullptr;
};

TEST_F(RestrictionTest, FormattedNames) {
    TRestriction r;
    r.Group = group;
    // The group's name takes a plural s unless the count is exactly 1, so both 0 and 2 give
    // Youths. All-or-none ignores the count and names the group twice.
    const std::tuple<TRestrictionType, int, QString> cases[] = {
        {rtAtLeast, 2, QStringLiteral("At least 2 Youths")},
        {rtExactly, 1, QStringLiteral("Exactly 1 Youth")},
        {rtAtMost, 0, QStringLiteral("At most 0 Youths")},
        {rtAllorNone, 3, QStringLiteral("All Youth or all NOT Youth")},
    };
    for (const auto& [type, count, text] : cases) {
        r.RestrictionType = type;
        r.Count = count;
        EXPECT_EQ(r.FormattedName(), text);
    }
}

TEST_F(RestrictionTest, ViolatedInOneSlot) {
    TRestriction r;
    r.Group = group;
    // Violated is given the slot's capacity. It counts the occupants already in against that
    // capacity before the candidate joins.
    r.RestrictionType = rtAtLeast;
    r.Count = 2;
    // An outsider is refused once the outsiders already in reach the places left after the group's
    // count: here 2 >= 4 − 2.
    slot->AddOccupant(Outsider(QStringLiteral("Al")));
    slot->AddOccupant(Outsider(QStringLiteral("Bo")));
    // Two of four places are taken by outsiders: the rest must go to the group.
    EXPECT_TRUE(r.Violated(Outsider(QStringLiteral("Cy")), 4, slot));
    // An insider never lowers the group's share, so Ann passes where Cy fails.
    EXPECT_FALSE(r.Violated(Insider(0), 4, slot));
    // With five places, the 2 outsiders already in fall short of 5 − 2 = 3, so Cy is allowed.
    EXPECT_FALSE(r.Violated(Outsider(QStringLiteral("Cy")), 5, slot));

    // At most one of the group. The slot so far holds only outsiders, so a first insider is
    // allowed.
    r.RestrictionType = rtAtMost;
    r.Count = 1;
    EXPECT_FALSE(r.Violated(Insider(0), 4, slot));
    slot->AddOccupant(Insider(1));
    // Ben is now in the slot, so Ann would be a second insider, one over the limit. An outsider
    // changes nothing.
    EXPECT_TRUE(r.Violated(Insider(0), 4, slot));
    EXPECT_FALSE(r.Violated(Outsider(QStringLiteral("Cy")), 4, slot));

    // Exactly one, with Al, Bo and Ben in: Ann would make two group members. For an outsider, the
    // same test as at-least applies: 2 outsiders reach 3 − 1, but not 4 − 1.
    r.RestrictionType = rtExactly;
    EXPECT_TRUE(r.Violated(Insider(0), 4, slot));
    EXPECT_TRUE(r.Violated(Outsider(QStringLiteral("Cy")), 3, slot)) << "2 outsiders >= 3 - 1";
    EXPECT_FALSE(r.Violated(Outsider(QStringLiteral("Cy")), 4, slot));
}

TEST_F(RestrictionTest, AllOrNoneFollowsTheFirstOccupant) {
    TRestriction r;
    r.Group = group;
    r.RestrictionType = rtAllorNone;
    EXPECT_FALSE(r.Violated(Insider(0), 3, slot)) << "an empty slot takes anyone";
    // Al, an outsider, now puts the slot on the NOT Youth side, so Ann is refused and Bo is taken.
    slot->AddOccupant(Outsider(QStringLiteral("Al")));
    EXPECT_TRUE(r.Violated(Insider(0), 3, slot));
    EXPECT_FALSE(r.Violated(Outsider(QStringLiteral("Bo")), 3, slot));
}

// ViolatedEx takes no capacity. It sums MaxRequired over the roles at the same occasion, here 2 +
// 2 = 4 places for choir and band, and counts all their occupants together.
TEST_F(RestrictionTest, GlobalRuleCountsTheOccasionAcrossRoles) {
    TRole* band = Role(QStringLiteral("Band"));
    TTimeSlot* bandSlot = Slot(band, slot->SlotDate(), service);
    choir->DefaultValidEvent->MaxRequired = 2;
    band->DefaultValidEvent->MaxRequired = 2;
    TRestriction r;
    r.Group = group;
    r.RestrictionType = rtAtLeast;
    r.Count = 2;
    slot->AddOccupant(Outsider(QStringLiteral("Al")));
    // Only Al is in so far, and 1 outsider falls short of 4 − 2 = 2.
    EXPECT_FALSE(r.ViolatedEx(Outsider(QStringLiteral("Bo")), bandSlot)) << "1 of 4 taken";
    bandSlot->AddOccupant(Outsider(QStringLiteral("Cy")));
    EXPECT_TRUE(r.ViolatedEx(Outsider(QStringLiteral("Bo")), bandSlot)) << "2 >= 4 - 2";
    EXPECT_FALSE(r.ViolatedEx(Insider(0), bandSlot));

    // Limited to the choir, the band's places and people no longer count.
    r.RoleOrRoleGroup->Role = choir;
    // Limited to the choir, the rule leaves the band slot alone. In the choir slot, 2 places with
    // a count of 2 leave none for outsiders, and Al already holds one: 1 >= 2 − 2.
    EXPECT_FALSE(r.ViolatedEx(Outsider(QStringLiteral("Bo")), bandSlot)) << "not for the band";
    EXPECT_TRUE(r.ViolatedEx(Outsider(QStringLiteral("Bo")), slot))
        << "both choir places must go to the group";
    EXPECT_FALSE(r.ViolatedEx(Insider(0), slot));
}

TEST_F(RestrictionTest, GlobalRuleOnlyOnItsEventGroup) {
    TDatePattern* evening = Event(QStringLiteral("Evening"));
    auto* sundays = roster.EventGroups->AddItem(0);
    sundays->Add(evening);
    TRestriction r;
    r.Group = group;
    r.RestrictionType = rtAtMost;
    r.Count = 0;
    // With no event and no event group, the rule covers every slot, so at most 0 refuses Ann at
    // the service. An event group holding only Evening lifts the rule from the service slot but
    // keeps it on an evening slot. Naming Evening as the rule's event does the same.
    EXPECT_TRUE(r.ViolatedEx(Insider(0), slot));
    r.EventGroup = sundays;
    EXPECT_FALSE(r.ViolatedEx(Insider(0), slot));
    // 0.75 of a day puts this slot at 18:00 on the same Sunday.
    EXPECT_TRUE(r.ViolatedEx(Insider(0), Slot(choir, Day(2024, 6, 2) + 0.75, evening)));
    r.EventGroup = nullptr;
    r.Event = evening;
    EXPECT_FALSE(r.ViolatedEx(Insider(0), slot));
}

// Roles that do not serve the occasion, wherever they stand in the list, are passed over: the
// roles after them are still counted.
TEST_F(RestrictionTest, GlobalRuleCountsPastRolesThatDoNotServeTheOccasion) {
    TDatePattern* vigil = Event(QStringLiteral("Vigil"));
    // 18 / 24.0 puts the vigil at 18:00 on 1 June.
    const double at = Day(2024, 6, 1) + 18 / 24.0;
    TPerson* ann = Person(QStringLiteral("Hale"), QStringLiteral("Ann"));
    TPerson* bob = Person(QStringLiteral("Hale"), QStringLiteral("Bob"));
    TPerson* hales = Household(QStringLiteral("Hale"), {ann, bob});
    // Each rule is tried twice: once with Flowers holding a valid event for the service only plus
    // a leftover vigil slot, and once with Flowers simply having no vigil slot.
    struct TCase {
        const char* name;
        // What the role listed before the counted ones lacks at the vigil.
        bool noEntry;
        TRestrictionType type;
        TPerson* candidate;
        bool violated;
    };
    const TCase cases[] = {
        {"no entry, at most one Hale", true, rtAtMost, bob, true},
        {"no slot, at most one Hale", false, rtAtMost, bob, true},
        // Two places, one taken by Ann: an outsider may have the other.
        {"no entry, at least one Hale", true, rtAtLeast, Outsider(QStringLiteral("Cy")), false},
        {"no slot, at least one Hale", false, rtAtLeast, Outsider(QStringLiteral("Cy")), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the roles each time keeps Flowers first in the list, ahead of the Reader and
        // Usher whose vigil places must be counted.
        roster.Roles->Clear();
        TRole* flowers = Role(QStringLiteral("Flowers"));
        if (c.noEntry) {
            // Flowers gets a valid event for the service only, so it does not serve the vigil.
            TValidRoleEvent entry;
            entry.Event = service;
            flowers->AddValidEvent(&entry);
        }
        TRole* reader = Role(QStringLiteral("Reader"));
        TRole* usher = Role(QStringLiteral("Usher"));
        // A slot left over from before the role stopped serving the vigil does not count.
        if (c.noEntry)
            Slot(flowers, at, vigil);
        // Ann, a Hale, holds the reader's place. The usher's slot is where the candidate would go.
        Slot(reader, at, vigil)->AddOccupant(ann);
        TTimeSlot* usherSlot = Slot(usher, at, vigil);
        TRestriction r;
        r.Group = hales;
        r.RestrictionType = c.type;
        r.Count = 1;
        r.Event = vigil;
        // If counting stopped at Flowers, Ann's place would be missed. Bob would then look like
        // the only Hale, and the usher's place alone would give 0 outsiders >= 1 − 1, refusing Cy.
        // Counting both places gives 0 < 2 − 1.
        EXPECT_EQ(r.ViolatedEx(c.candidate, usherSlot), c.violated);
    }
}

TEST_F(RestrictionTest, ValidRoleEventRoundTripsEveryTag) {
    auto* sundays = roster.EventGroups->AddItem(0);
    TValidRoleEvent vre;
    vre.Event = service;
    vre.MinRequired = 2;
    vre.MaxRequired = 3;
    vre.Consecutive = 2;
    vre.ConsecutiveUnits = cuWeeks;
    vre.EnforceConsecutive = true;
    vre.TreatGroupAsUnit = true;
    // Cost holds a base rate and a penalty given as increment, then factor. The file writes the
    // factor first.
    vre.Cost = {12.5, {1.5, 2}};
    vre.RoundRobin = vre.AutoNumber = vre.Secondary = true;
    vre.ReminderMessage = QStringLiteral("Bring <b>music</b>");
    vre.ReminderAttachment = QStringLiteral("/tmp/sheet.pdf");
    // The first restriction sets every field so that each of its tags is written. The second sets
    // only its group.
    TRestriction* rule = vre.AddRestriction();
    rule->Group = group;
    rule->Count = 1;
    rule->RestrictionType = rtAtMost;
    rule->RoleOrRoleGroup->Role = choir;
    rule->Event = service;
    rule->EventGroup = sundays;
    vre.AddRestriction()->Group = group;

    // Fields come out in a fixed order. MaxRequired is written under the NumRequired tag, cuWeeks
    // as 2, and true flags as T.
    const QStringList lines = SaveObject(vre, QStringLiteral("Default"));
    EXPECT_EQ(lines.mid(0, 12),
              (QStringList{
                  QStringLiteral("<ValidRoleEvent ID=\"Default\">"),
                  QStringLiteral("\t<Event>%1</Event>").arg(service->IDX),
                  QStringLiteral("\t<NumRequired>3</NumRequired>"),
                  QStringLiteral("\t<MinRequired>2</MinRequired>"),
                  QStringLiteral("\t<Consecutive>2</Consecutive>"),
                  QStringLiteral("\t<ConsecutiveUnits>2</ConsecutiveUnits>"),
                  QStringLiteral("\t<EnforceConsecutive>T</EnforceConsecutive>"),
                  QStringLiteral("\t<TreatGroupAsUnit>T</TreatGroupAsUnit>"),
                  QStringLiteral("\t<Cost.BaseRate>12.5</Cost.BaseRate>"),
                  QStringLiteral("\t<Cost.Penalty.Factor>2</Cost.Penalty.Factor>"),
                  QStringLiteral("\t<Cost.Penalty.Increment>1.5</Cost.Penalty.Increment>"),
                  QStringLiteral("\t<RoundRobin>T</RoundRobin>"),
              }));
    // Angle brackets in the message are written as .LT. and .GT., so they cannot be read as tags
    // when loading.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("\t<ReminderMessage>Bring .LT.b.GT.music.LT./b.GT.</ReminderMessage>")));
    // Restrictions are nested one tab deeper and numbered from 0, so the second one carries ID 1.
    EXPECT_TRUE(lines.contains(QStringLiteral("\t<Restriction ID=\"1\">")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\t\t<Role>%1</Role>").arg(choir->IDX)));

    TValidRoleEvent loaded;
    LoadObject(loaded, lines);
    // Saving what was loaded must give identical lines, which shows that every tag was read back
    // into its own field.
    EXPECT_EQ(SaveObject(loaded, QStringLiteral("Default")), lines);
    EXPECT_EQ(loaded.ReminderMessage, vre.ReminderMessage);
    ASSERT_EQ(loaded.Restrictions.size(), 2u);
    EXPECT_EQ(loaded.Restrictions[0]->RoleOrRoleGroup->Role, choir);
    EXPECT_EQ(loaded.Restrictions[0]->EventGroup, sundays);
    // TempRole is taken over from the original, so that Matches judges only what came from the
    // lines.
    loaded.TempRole = vre.TempRole;
    EXPECT_TRUE(loaded.Matches(&vre));
}

TEST_F(RestrictionTest, RequiredCountsFromOldAndNewTags) {
    struct TCase {
        QStringList tags;
        int min;
        int max;
    };
    // NumRequired is the older tag for the maximum. Alone, it sets both counts to 3, and with
    // MinRequired 2 it gives 2 to 3. A minimum of 4 above a maximum of 2 lifts the maximum to 4,
    // as MinRequired 3 does for MaxRequired 2. MaxRequired alone leaves the minimum at 1.
    const TCase cases[] = {
        {{QStringLiteral("<NumRequired>3</NumRequired>"),
          QStringLiteral("<MinRequired>2</MinRequired>")},
         2,
         3},
        {{QStringLiteral("<NumRequired>3</NumRequired>")}, 3, 3},
        {{QStringLiteral("<NumRequired>2</NumRequired>"),
          QStringLiteral("<MinRequired>4</MinRequired>")},
         4,
         4},
        {{QStringLiteral("<MinRequired>3</MinRequired>"),
          QStringLiteral("<MaxRequired>2</MaxRequired>")},
         3,
         3},
        {{QStringLiteral("<MaxRequired>5</MaxRequired>")}, 1, 5},
    };
    for (const TCase& c : cases) {
        TValidRoleEvent vre;
        LoadObject(vre, QStringList{QStringLiteral("<ValidRoleEvent ID=\"0\">")} + c.tags +
                            QStringList{QStringLiteral("</ValidRoleEvent>")});
        EXPECT_EQ(vre.MinRequired, c.min) << c.tags.join(u' ').toStdString();
        EXPECT_EQ(vre.MaxRequired, c.max) << c.tags.join(u' ').toStdString();
    }
}

TEST_F(RestrictionTest, RestrictionWithoutItsGroupIsDropped) {
    TValidRoleEvent vre;
    // The first restriction names group 999, which no person has, and is dropped. The second names
    // Youth and stays. Secondary, after both nested elements, must still be read.
    LoadObject(
        vre, {QStringLiteral("<ValidRoleEvent ID=\"0\">"), QStringLiteral("<Restriction ID=\"0\">"),
              QStringLiteral("<Group>999</Group>"), QStringLiteral("<Count>1</Count>"),
              QStringLiteral("</Restriction>"), QStringLiteral("<Restriction ID=\"1\">"),
              QStringLiteral("<Group>%1</Group>").arg(group->IDX), QStringLiteral("</Restriction>"),
              QStringLiteral("<Secondary>T</Secondary>"), QStringLiteral("</ValidRoleEvent>")});
    ASSERT_EQ(vre.Restrictions.size(), 1u);
    EXPECT_EQ(vre.Restrictions[0]->Group, group);
    EXPECT_TRUE(vre.Secondary) << "lines after a nested element still reach the entry";
}

TEST_F(RestrictionTest, TextsOfAValidEvent) {
    TValidRoleEvent vre;
    // With no restrictions, the text is a single space rather than an empty string.
    EXPECT_EQ(vre.RestrictionString(), QStringLiteral(" "));
    vre.Event = service;
    vre.MaxRequired = 4;
    for (int i = 0; i < 2; ++i) {
        // The type is left unset, and the texts show it as At least, with counts 1 and 2.
        TRestriction* r = vre.AddRestriction();
        r->Group = group;
        r->Count = i + 1;
    }
    EXPECT_EQ(vre.RestrictionString(), QStringLiteral("At least 1 Youth;At least 2 Youths"));
    // AsText gives the event name, the default minimum of 1, the maximum of 4, the restriction
    // count of 2, a consecutive run of 1 and units 0.
    EXPECT_EQ(vre.AsText(), QStringLiteral("Service min=1 max=4 rst=2 consec=1 units=0"));
    for (int i = 0; i < 3; ++i)
        vre.AddRestriction()->Group = group;
    // With five restrictions, the text no longer lists them.
    EXPECT_EQ(vre.RestrictionString(), QStringLiteral("Multiple restrictions apply"));

    TValidRoleEvent copy;
    // AssignFrom copies each restriction into a new object, so the copy matches while holding its
    // own pointers. Dropping one restriction makes the two entries differ.
    copy.AssignFrom(&vre);
    EXPECT_TRUE(copy.Matches(&vre));
    EXPECT_NE(copy.Restrictions[0].get(), vre.Restrictions[0].get());
    copy.Restrictions.pop_back();
    EXPECT_FALSE(copy.Matches(&vre));
}

TEST_F(RestrictionTest, RoleConstraintMatchingAndStoredForm) {
    TRole* band = Role(QStringLiteral("Band"));
    TRole* sound = Role(QStringLiteral("Sound"));
    TRoleConstraint* c = roster.Roles->CompatibleRoles->AddItem(0);
    c->SetRoles(choir, band);
    c->CompatibleStrength = csStrong;
    // The name joins the two roles in the order given to SetRoles.
    EXPECT_EQ(c->Name(), QStringLiteral("Choir,Band"));
    EXPECT_TRUE(c->Matches(band, choir, service)) << "either order, any event";
    // A null first role and a null event still match while band is one of the pair.
    EXPECT_TRUE(c->Matches(nullptr, band, nullptr));
    EXPECT_FALSE(c->Matches(choir, sound, service));
    EXPECT_EQ(c->OtherRole(choir), band);
    EXPECT_EQ(c->OtherRole(band), choir);
    // Once the constraint names an event, a different event no longer matches, though a null event
    // still does.
    c->Event = Event(QStringLiteral("Evening"));
    EXPECT_FALSE(c->Matches(choir, band, service));
    EXPECT_TRUE(c->Matches(choir, band, nullptr));

    // Roles are stored under numbered tags such as Role1. Loading those lines and saving again
    // must give the same text.
    const QStringList lines = SaveLines(*roster.Roles->CompatibleRoles);
    EXPECT_TRUE(lines.contains(QStringLiteral("\t\t<Role1>%1</Role1>").arg(choir->IDX)));
    TrvoCollectionOf<TRoleConstraint> loaded(roster.Roles.get(), QStringLiteral("RoleConstraints"));
    LoadLines(loaded, lines);
    EXPECT_EQ(SaveLines(loaded), lines);
    EXPECT_EQ(loaded.At(0)->Role[1], band);

    TrvoCollectionOf<TRoleConstraint> legacy(roster.Roles.get(), QStringLiteral("RoleConstraints"));
    // The older form uses a Role tag with an ID attribute for each role. It is still read, keeping
    // roles 1 and 2 in order, and strength 0 reads as csNever.
    LoadLines(legacy,
              {QStringLiteral("<RoleConstraints>"), QStringLiteral("<RoleConstraint ID=\"4\">"),
               QStringLiteral("<Role ID=\"1\">%1</Role>").arg(sound->IDX),
               QStringLiteral("<Role ID=\"2\">%1</Role>").arg(choir->IDX),
               QStringLiteral("<CompatibleStrength>0</CompatibleStrength>"),
               QStringLiteral("</RoleConstraint>"), QStringLiteral("</RoleConstraints>")});
    ASSERT_EQ(legacy.Count(), 1);
    EXPECT_EQ(legacy.At(0)->Name(), QStringLiteral("Sound,Choir"));
    EXPECT_EQ(legacy.At(0)->CompatibleStrength, csNever);
}

TEST_F(RestrictionTest, RunEndDates) {
    TRoleEvent record;
    record.Consecutive = 1;
    // cuTimes counts turns rather than dates, so there is no end date (0). Days and weeks add 3
    // and 14 days, keeping the start's time. Months end on the first of the month that many months
    // after the start's month: 31 Jan 2013 plus 1 gives 1 Feb, 15 May 2013 plus 12 gives 1 May
    // 2014, and 10 Dec 2024 plus 2 crosses into 1 Feb 2025.
    const std::tuple<TConsecutiveUnits, int, double, double> cases[] = {
        {cuTimes, 3, Day(2024, 6, 2), 0},
        {cuDays, 3, At(2024, 6, 2, 10), At(2024, 6, 5, 10)},
        {cuWeeks, 2, Day(2024, 6, 2), Day(2024, 6, 16)},
        {cuMonths, 1, Day(2013, 1, 31), Day(2013, 2, 1)},
        {cuMonths, 12, Day(2013, 5, 15), Day(2014, 5, 1)},
        {cuMonths, 2, Day(2024, 12, 10), Day(2025, 2, 1)},
    };
    for (const auto& [units, count, start, end] : cases) {
        record.ConsecutiveUnits = units;
        record.Consecutive = count;
        EXPECT_DOUBLE_EQ(record.EndDate(start), end) << units << " x" << count;
    }
}

TEST_F(RestrictionTest, BuildRecordsKeepTheirCandidates) {
    TRoleEvent record;
    record.Event = service;
    record.NumRequired = 2;
    // With 2 needed in each of 8 slots, EventCount comes to 8 / 2 = 4. With one candidate in,
    // SlotMemberRatio is 8 / 1, and SlotsAllocated is 8 − 5 remaining = 3.
    record.SlotCount = 8;
    record.SlotsRemaining = 5;
    TRoleMember* rm = choir->AddMember(Insider(0), nullptr);
    TRoleEventMember* rem = record.AddMember(rm);
    ASSERT_NE(rem, nullptr);
    // The same role member is not taken twice. The second call returns nullptr, and the record
    // keeps one candidate, as the empty list after one removal shows.
    EXPECT_EQ(record.AddMember(rm), nullptr);
    EXPECT_EQ(rem->MyRoleEvent, &record);
    EXPECT_EQ(record.Members.FindPerson(Insider(0)), rem);
    EXPECT_EQ(record.EventCount(), 4);
    EXPECT_DOUBLE_EQ(record.SlotMemberRatio(), 8);
    EXPECT_DOUBLE_EQ(record.SlotsAllocated(), 3);

    // The last selection date is written through to the role member that the candidate stands for.
    rem->SetLastSelDate(Day(2024, 6, 2));
    EXPECT_DOUBLE_EQ(rm->LastSelDate, Day(2024, 6, 2));
    rem->TargetSlotCount = 3;
    // One turn against a target of 3 over 8 slots gives usage 1/8 and a deficit of 3 − 1 = 2.
    // Decrementing takes the person's count back to 0.
    rem->IncrementUsage(slot);
    EXPECT_EQ(rem->Usage.AllCount(), 1);
    EXPECT_EQ(Insider(0)->Usage->AllCount(), 1) << "the person counts the turn too";
    EXPECT_DOUBLE_EQ(rem->UsagePercent(), 1.0 / 8);
    EXPECT_DOUBLE_EQ(rem->TargetDeficit(), 2);
    rem->DecrementUsage(slot);
    EXPECT_EQ(Insider(0)->Usage->AllCount(), 0);

    // Score adds UScore and CScore, 1 + 2 = 3. With constraints ignored, only UScore counts.
    rem->UScore = 1;
    rem->CScore = 2;
    EXPECT_DOUBLE_EQ(rem->Score(), 3);
    roster.BuildOptions.IgnoreConstraints = true;
    EXPECT_DOUBLE_EQ(rem->Score(), 1);

    // A slot's candidate list refers to the record's candidates without owning them.
    slot->AddPossibleMember(rem);
    // The slot's list is cleared straight after, since it still holds the candidate the record has
    // just removed.
    record.RemoveMember(rm);
    EXPECT_EQ(record.Members.Count(), 0);
    slot->PossibleMembers.Clear();

    TRoleEventList list;
    // A new record starts as a default one with OCReduction 1. Find looks it up by event and finds
    // nothing once it is removed.
    TRoleEvent* added = list.Add(std::make_unique<TRoleEvent>());
    added->Event = service;
    EXPECT_EQ(list.Find(service), added);
    EXPECT_TRUE(added->IsDefault);
    EXPECT_DOUBLE_EQ(added->OCReduction, 1);
    list.Remove(added);
    EXPECT_EQ(list.Find(service), nullptr);
}

TEST_F(RestrictionTest, RecordsFindAPersonsFirstCandidateThroughTheirIndex) {
    // Ann is on the choir's list twice (as a file may hold her), so the record holds two of
    // her candidates: the index must give the first in list order, as the plain search does.
    TRoleEvent record;
    record.Event = service;
    // Added straight to the role's list with the service as its event, this is Ann's second choir
    // membership and is placed after the other two in the record.
    TRoleMember* again = choir->RoleMembers->AddItem(0);
    again->SetPerson(Insider(0));
    again->SetEvent(service);
    for (TRoleMember* rm : {choir->AddMember(Insider(1), nullptr),
                            choir->AddMember(Insider(0), nullptr), again})
        ASSERT_NE(record.AddMember(rm), nullptr);
    for (TPerson* person : {Insider(0), Insider(1), Insider(2)})
        EXPECT_EQ(record.FirstCandidateOf(person), record.Members.FindPerson(person))
            << person->Name().toStdString();
    // Ben is candidate 0 and Ann's general membership is candidate 1, ahead of the service-only
    // one, so Ann's first is Items(1). Cat has none, so both searches give nullptr.
    EXPECT_EQ(record.FirstCandidateOf(Insider(0)), record.Members.Items(1));
    EXPECT_EQ(record.FirstCandidateOf(nullptr), nullptr);
}

TEST_F(RestrictionTest, RecordsFindAMembersCandidateAfterItsPersonChanges) {
    TRoleEvent record;
    record.Event = service;
    TRoleMember* first = choir->AddMember(Insider(0), nullptr);
    TRoleMember* second = choir->AddMember(Insider(1), nullptr);
    TRoleMember* outsider = choir->AddMember(Insider(2), nullptr);
    TRoleEventMember* c1 = record.AddMember(first);
    TRoleEventMember* c2 = record.AddMember(second);
    EXPECT_EQ(record.MemberOf(first), c1);
    EXPECT_EQ(record.MemberOf(outsider), nullptr);
    // Indexed under Insider(1); now the member stands for someone else.
    second->SetPerson(Insider(2));
    // The lookup goes by role member, so c2 is still found after its person changes, and Cat's own
    // member, never added, is still not found.
    EXPECT_EQ(record.MemberOf(second), c2);
    EXPECT_EQ(record.MemberOf(outsider), nullptr);
    // first now stands for Ben, whose entry belonged to second, and must still give c1.
    first->SetPerson(Insider(1));
    EXPECT_EQ(record.MemberOf(first), c1);
}

// Ann and Ben in the choir, Ann twice (once for the service only) and in the band as well;
// records for the choir's service and vigil and the band's service.
class BuildCandidatesTest : public RestrictionTest {
protected:
    void SetUp() override {
        RestrictionTest::SetUp();
        band = Role(QStringLiteral("Band"));
        vigil = Event(QStringLiteral("Vigil"));
        ann = Insider(0);
        ben = Insider(1);
        // Created through the role's list and given the service as its event, this is Ann's
        // service-only choir membership.
        again = choir->RoleMembers->AddItem(0);
        again->SetPerson(ann);
        again->SetEvent(service);
        annChoir = choir->AddMember(ann, nullptr);
        benChoir = choir->AddMember(ben, nullptr);
        annBand = band->AddMember(ann, nullptr);
        // Only the choir service record is kept. The other two are reached through their roles.
        choirService = Record(choir, service, {benChoir, annChoir, again});
        Record(choir, vigil, {annChoir});
        Record(band, service, {annBand});
    }

    // The role's RoleEvents takes ownership of the record, and the pointer returned is the one it
    // holds.
    static TRoleEvent* Record(TRole* role, TDatePattern* event,
                              std::initializer_list<TRoleMember*> members) {
        auto made = std::make_unique<TRoleEvent>();
        made->Event = event;
        for (TRoleMember* rm : members)
            made->AddMember(rm);
        return role->RoleEvents->Add(std::move(made));
    }

    using TFound = std::tuple<TRoleEvent*, TRoleEventMember*, int>;
    // The person's cached candidates as they stand, in their order.
    static std::vector<TFound> InOrder(const TPerson* person) {
        std::vector<TFound> found;
        for (const TPerson::TBuildCandidate& c : person->BuildCandidates)
            found.emplace_back(c.Record, c.Member, c.Serial);
        return found;
    }

    TRole* band = nullptr;
    TDatePattern* vigil = nullptr;
    TPerson* ann = nullptr;
    TPerson* ben = nullptr;
    TRoleMember* again = nullptr;
    TRoleMember* annChoir = nullptr;
    TRoleMember* benChoir = nullptr;
    TRoleMember* annBand = nullptr;
    TRoleEvent* choirService = nullptr;
};

TEST_F(BuildCandidatesTest, APersonsBuildCandidatesFollowTheRecords) {
    TRole* usher = Role(QStringLiteral("Usher"));
    // Ann joins the usher role without any record, so Usher appears among her roles but gives her
    // no candidate.
    usher->AddMember(ann, nullptr);

    // What a plain search of every record of every role gives.
    const auto plain = [&](TPerson* person) {
        std::vector<TFound> found;
        for (TRole* role : roster.Roles->Items())
            for (const auto& r : role->RoleEvents->Items())
                for (TRoleEventMember* rem : r->Members.Items())
                    if (rem->Person() == person)
                        found.emplace_back(r.get(), rem, rem->Serial);
        // Both sides are sorted, because only the set of candidates is compared here, not their
        // order.
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto cached = [](TPerson* person) {
        // Each call asks for the person's candidates again, so a change to the records must show
        // in the next result.
        BuildCandidatesOf(person);
        std::vector<TFound> found = InOrder(person);
        std::sort(found.begin(), found.end());
        return found;
    };
    for (TPerson* person : {ann, ben, Insider(2)})
        EXPECT_EQ(cached(person), plain(person)) << person->Name().toStdString();
    // Ann's four are her choir service candidates twice (her general membership and the
    // service-only one), the choir vigil and the band service.
    EXPECT_EQ(cached(ann).size(), 4u);
    EXPECT_EQ(BuildRolesOf(ann), (std::vector<TRole*>{choir, band, usher}))
        << "each role once, in the order of the memberships, with candidates or not";

    choirService->RemoveMember(again);
    EXPECT_EQ(cached(ann), plain(ann)) << "a candidate fewer";
    choirService->AddMember(again);
    EXPECT_EQ(cached(ann), plain(ann)) << "a candidate more";
    // Clearing the choir's records leaves only the band service candidate.
    choir->RoleEvents->Clear();
    EXPECT_EQ(cached(ann), plain(ann)) << "records dropped";
    EXPECT_EQ(cached(ann).size(), 1u);
}

TEST_F(BuildCandidatesTest, PrimingEveryonesCandidatesGivesWhatAskingEachGives) {
    // A record holding a member of another role counts only for people of its own role.
    Record(band, vigil, {benChoir, annChoir});

    const std::vector<TPerson*> people{ann, ben, Insider(2)};
    // Priming fills every person's cache at once. Each is stamped with the pair of versions,
    // record list and members, current at that moment.
    PrimeBuildCandidates(*roster.Personnel, *roster.Roles);
    const std::pair<quint64, quint64> now{TRoleEventList::Version(), TRoleEvent::MembersVersion()};
    std::vector<std::vector<TFound>> primed;
    std::vector<std::vector<TRole*>> roles;
    for (TPerson* person : people) {
        EXPECT_EQ(person->BuildCandidatesFor, now) << "kept until the records change";
        primed.push_back(InOrder(person));
        roles.push_back(person->BuildRoles);
    }
    // Ann has five: the four from SetUp plus the band vigil, since she is in the band. Ben has
    // only his choir service candidate, since he is not in the band.
    EXPECT_EQ(primed[0].size(), 5u);
    EXPECT_EQ(primed[1].size(), 1u);
    for (std::size_t i = 0; i < people.size(); ++i) {
        // Rebuilding one person at a time must give the same candidates in the same order, and the
        // same roles, as the primed cache.
        RebuildCandidatesOf(people[i]);
        EXPECT_EQ(InOrder(people[i]), primed[i]) << i;
        EXPECT_EQ(people[i]->BuildRoles, roles[i]) << i;
    }
}

// n candidates of record, numbered by the owning list that takes them.
std::vector<TRoleEventMember*> NumberedCandidates(TREMList& owned, TRoleEvent& record, int n) {
    std::vector<TRoleEventMember*> made;
    for (int i = 0; i < n; ++i) {
        made.push_back(new TRoleEventMember);
        made.back()->MyRoleEvent = &record;
        owned.Add(made.back());
    }
    return made;
}

TEST(CandidateList, FindsWhatItHoldsWhateverItsItemsShareWithOthers) {
    // Each record numbers its candidates from 0: a slot's list holding candidates of two
    // records must still find each of them, and nothing it has let go.
    TREMList first(true);
    TREMList second(true);
    std::vector<TRoleEventMember*> a;
    std::vector<TRoleEventMember*> b;
    for (int i = 0; i < 3; ++i) {
        a.push_back(new TRoleEventMember);
        first.Add(a.back());
        b.push_back(new TRoleEventMember);
        second.Add(b.back());
    }
    // Two owning lists each number from 0, so a[1] and b[1] carry the same serial.
    ASSERT_EQ(a[1]->Serial, b[1]->Serial);
    // Passing false makes a list that refers to candidates it does not own, as a slot's list does.
    TREMList slot(false);
    slot.Add(a[1]);
    slot.Add(b[1]);
    slot.Add(a[2]);
    EXPECT_EQ(slot.IndexOf(a[0]), -1);
    EXPECT_EQ(slot.IndexOf(b[1]), 1);
    // Deleting place 0 drops a[1] only. b[1], with the same serial, moves to place 0.
    slot.Delete(0);
    EXPECT_EQ(slot.IndexOf(a[1]), -1);
    EXPECT_EQ(slot.IndexOf(b[1]), 0) << "another record's candidate of the same number stays";
    // Vacate empties a place and Compact closes the gap, leaving a[2] at place 0.
    slot.Vacate(0);
    slot.Compact();
    EXPECT_EQ(slot.IndexOf(b[1]), -1);
    EXPECT_EQ(slot.IndexOf(a[2]), 0);
    slot.Clear();
    EXPECT_EQ(slot.IndexOf(a[2]), -1);
    slot.Add(a[2]);
    EXPECT_EQ(slot.IndexOf(a[2]), 0) << "found again after clearing";
    slot.Clear();

    // More holders of one number than its counter can tell apart.
    std::vector<std::unique_ptr<TREMList>> records;
    // Three hundred lists each hold one candidate numbered 0, so the slot's list holds three
    // hundred items sharing one serial.
    for (int i = 0; i < 300; ++i) {
        records.push_back(std::make_unique<TREMList>(true));
        records.back()->Add(new TRoleEventMember);
        slot.Add(records.back()->Items(0));
    }
    // Deleting the last place must remove only that holder, leaving the others found at their own
    // places.
    slot.Delete(299);
    EXPECT_EQ(slot.IndexOf(records[299]->Items(0)), -1);
    EXPECT_EQ(slot.IndexOf(records[298]->Items(0)), 298);
    EXPECT_EQ(slot.IndexOf(records[0]->Items(0)), 0);
    slot.Clear();
}

TEST(CandidateList, WithdrawnCandidatesLeaveAsIfDeletedThen) {
    // A slot's list lets candidates of its record go without a search; whatever reads it next
    // must see the list an immediate deletion would have left, in the same order.
    TRoleEvent record;
    TRoleEvent other;
    TREMList owned(true);
    const std::vector<TRoleEventMember*> e = NumberedCandidates(owned, record, 6);
    TREMList slot(false);
    for (TRoleEventMember* rem : e)
        slot.Add(rem);
    using H = TREMList::THolding;
    EXPECT_EQ(slot.Holding(e[2]), H::Once);
    ASSERT_TRUE(slot.Withdraw(e[2]));
    EXPECT_EQ(slot.Holding(e[2]), H::None);
    EXPECT_FALSE(slot.Withdraw(e[2])) << "not held any more";
    EXPECT_EQ(slot.IndexOf(e[2]), -1);
    ASSERT_TRUE(slot.Withdraw(e[4]));
    slot.Add(e[2]); // back at the end, while its old place is still to be closed
    // Read without the withdrawn e2 and e4, the list is e0, e1, e3, e5, e2, so the re-added e2
    // sits at place 4.
    EXPECT_EQ(slot.IndexOf(e[2]), 4);
    ASSERT_TRUE(slot.Withdraw(e[2]));
    ASSERT_TRUE(slot.Withdraw(e[1]));
    slot.Add(e[2]);
    EXPECT_EQ(slot.Count(), 4) << "counted before the list closes up";
    // e1 and both earlier places of e2 are gone, leaving e0, e3, e5 and the re-added e2.
    EXPECT_EQ(slot.Items(), (std::vector<TRoleEventMember*>{e[0], e[3], e[5], e[2]}));

    // Places given after a withdrawal are those of the list without it.
    ASSERT_TRUE(slot.Withdraw(e[0]));
    // With e0 withdrawn, place 0 is e3, so Vacate(0) takes out e3.
    slot.Vacate(0);
    slot.Compact();
    EXPECT_EQ(slot.Items(), (std::vector<TRoleEventMember*>{e[5], e[2]}));

    // Once a candidate of another record is in, numbers no longer tell candidates apart.
    TRoleEventMember stranger;
    stranger.MyRoleEvent = &other;
    stranger.Serial = e[5]->Serial;
    // stranger has e5's serial but another record, so Holding answers Unknown and Withdraw
    // declines, leaving every item in place.
    slot.Add(&stranger);
    EXPECT_EQ(slot.Holding(e[2]), H::Unknown);
    EXPECT_FALSE(slot.Withdraw(e[5]));
    EXPECT_EQ(slot.Items(), (std::vector<TRoleEventMember*>{e[5], e[2], &stranger}));
    slot.Clear();
    slot.Add(e[3]);
    EXPECT_EQ(slot.Holding(e[3]), H::Once) << "a cleared list starts afresh";
    slot.Clear();
}

TEST(CandidateList, ClosingUpAfterManyWithdrawalsMatchesDeletingAtOnce) {
    // Between two reads a list may lose one candidate or dozens, some re-added and withdrawn
    // again; whatever the number, reading it must give what deleting each at once gives.
    TRoleEvent record;
    TREMList owned(true);
    const std::vector<TRoleEventMember*> e = NumberedCandidates(owned, record, 20);
    // Each step withdraws the candidate when the list holds it once and adds it back when it
    // holds none: a candidate named three times is withdrawn twice, its old place still open.
    std::vector<std::vector<int>> scripts{{3, 3, 3, 3, 3},
                                          {3, 3, 0},
                                          {3, 3, 3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10},
                                          {3, 3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10},
                                          {19, 0, 19, 19, 0, 0}};
    // Forty more scripts come from a linear congruential step. Each has one to sixteen steps over
    // all twenty candidates.
    unsigned seed = 7;
    for (int n = 0; n < 40; ++n) {
        std::vector<int> steps;
        for (int step = 0; step < 1 + n % 16; ++step) {
            seed = seed * 1103515245u + 12345u;
            steps.push_back(int((seed >> 16) % 20));
        }
        scripts.push_back(steps);
    }
    // Each script starts from all twenty candidates in order. model is a plain vector changed as
    // an immediate deletion or add would change it.
    for (std::size_t script = 0; script < scripts.size(); ++script) {
        TREMList slot(false);
        std::vector<TRoleEventMember*> model;
        for (TRoleEventMember* rem : e) {
            slot.Add(rem);
            model.push_back(rem);
        }
        int withdrawn = 0;
        for (const int step : scripts[script]) {
            TRoleEventMember* rem = e[std::size_t(step)];
            const auto held = std::count(model.begin(), model.end(), rem);
            // held is only ever 0 or 1, since a candidate is added back only when absent. The
            // first script, 3 five times, withdraws, adds, withdraws, adds and withdraws, ending
            // without e3.
            if (held == 1) {
                ASSERT_TRUE(slot.Withdraw(rem));
                model.erase(std::find(model.begin(), model.end(), rem));
                ++withdrawn;
            } else if (held == 0) {
                slot.Add(rem);
                model.push_back(rem);
            }
        }
        EXPECT_EQ(slot.Count(), int(model.size())) << "script " << script;
        EXPECT_EQ(slot.Items(), model) << "script " << script << ", " << withdrawn << " withdrawn";
        slot.Clear();
    }
}

TEST(CandidateList, FilledFromItsRecordAnswersAsIfAddedOneByOne) {
    TRoleEvent record;
    TRoleEvent other;
    TREMList owned(true);
    const std::vector<TRoleEventMember*> e = NumberedCandidates(owned, record, 6);
    // serials lists the candidates' numbers by place and is handed to FillOf together with the
    // record.
    std::vector<int> serials;
    for (const TRoleEventMember* rem : e)
        serials.push_back(rem->Serial);
    TREMList slot(false);
    const std::vector<int> order{3, 0, 5, 1, 4};
    // FillOf takes places in the given order, 3, 0, 5, 1, 4, and keeps those the test accepts. 5
    // is refused and 2 is not in the order, leaving e3, e0, e1, e4.
    slot.FillOf(&record, e, serials, 6, order, [](int place) { return place != 5; });
    EXPECT_EQ(slot.Items(), (std::vector<TRoleEventMember*>{e[3], e[0], e[1], e[4]}));
    using H = TREMList::THolding;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(slot.Holding(e[i]), i == 2 || i == 5 ? H::None : H::Once) << i;
    EXPECT_EQ(slot.IndexOf(e[5]), -1);
    // A filled list withdraws as one built by Add does, closing up to e3, e1, e4.
    ASSERT_TRUE(slot.Withdraw(e[0]));
    EXPECT_EQ(slot.Items(), (std::vector<TRoleEventMember*>{e[3], e[1], e[4]}));

    // The list knows its record: a candidate of another mixes it, even one of a number the
    // list does not hold.
    TRoleEventMember stranger;
    stranger.MyRoleEvent = &other;
    stranger.Serial = e[5]->Serial;
    // stranger carries e5's serial, which the list does not hold, yet its other record alone turns
    // every answer to Unknown, even for e3.
    slot.Add(&stranger);
    EXPECT_EQ(slot.Holding(&stranger), H::Unknown);
    EXPECT_EQ(slot.Holding(e[3]), H::Unknown);
    slot.Clear();
}

} // namespace
