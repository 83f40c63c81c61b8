/*
 * Checks the report texts built for a person: GetField for each filter type, the address, phone
 * and contact helpers, association and preassignment texts, schedule lines, reminder notes and
 * scheduled counts. The fixture owns its own person and role lists tied to the roster, while
 * events and preassignment patterns come from the roster's lists. Turn sets a slot's event, date
 * and occupant and lists the slot on the person, so a turn can be reached both from the slot and
 * from the person. Field fixes the title, the June period and "|" as the separator, so joined
 * multi-part values show "|" between their parts.
 */
#include <gtest/gtest.h>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/people_filter.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/utils.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

// Used where the functions join lines with CRLF, and as the separator passed in some calls.
const QString kCRLF = QStringLiteral("\r\n");

class PersonFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 1));
        roster.SetEndDate(Day(2024, 6, 30));
        // These lists are separate from the roster's own people and roles, and the fixture owns
        // them.
        people = std::make_unique<TPersonList>(&roster);
        roles = std::make_unique<TRoleList>(&roster);
    }

    TPerson* Add(const QString& family, const QString& preferred, TPersonType type = ptPerson) {
        TPerson* p = people->AddItem(0);
        p->PersonType = type;
        p->SetNames(family, preferred, QString());
        return p;
    }

    TDatePattern* Event(const QString& name) {
        TDatePattern* event = roster.Patterns->AddItem(0);
        event->SetName(name);
        return event;
    }

    TRole* Role(const QString& name) {
        TRole* role = roles->AddItem(0);
        role->SetName(name);
        return role;
    }

    // The find keeps the slot from being listed twice on the person, whether or not NewOccupant
    // already lists it there.
    TTimeSlot* Turn(TRole* role, TDatePattern* event, double date, TPerson* who) {
        TTimeSlot* slot = role->TimeSlots->AddItem(0);
        slot->SetMyEvent(event);
        slot->SetSlotDate(date);
        slot->NewOccupant(nullptr, who);
        if (std::find(who->XTimeslots.begin(), who->XTimeslots.end(), slot) ==
            who->XTimeslots.end())
            who->XTimeslots.push_back(slot);
        return slot;
    }

    QString Field(TPerson* p, TFilterType field, const QString& custom = QString()) {
        return GetField(p, field, custom, QStringLiteral("Roster"), Day(2024, 6, 1),
                        Day(2024, 6, 30), true, QStringLiteral("|"));
    }

    TRoster roster;
    std::unique_ptr<TPersonList> people;
    std::unique_ptr<TRoleList> roles;
};

// A member with a household takes its address, email and home phone from the household, but keeps
// its own phones, title, notes, break, start date and user field.
TEST_F(PersonFieldsTest, FieldTextsOfAHouseholdMember) {
    roster.OrgTitle = QStringLiteral("St Mary's");
    // The field list "Shirt;" defines the user field set below.
    roster.UserDefinedFields = QStringLiteral("Shirt;");
    TPerson* household = Add(QStringLiteral("Smith"), QString(), ptHousehold);
    household->Address = QStringList{QStringLiteral("1 Main Rd")};
    household->Town = QStringLiteral("Perth");
    household->Postcode = QStringLiteral("6000");
    household->Email = QStringLiteral("smiths@example.org");
    household->Phone.Fixed = QStringLiteral("9111 1111");
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("ann"));
    ann->SetHousehold(household);
    ann->Title = QStringLiteral("Mrs");
    ann->Phone = {QStringLiteral("9222 2222"), QStringLiteral("9333 3333"),
                  QStringLiteral("0400 000 000"), false};
    // Two note lines, the second empty, give "Plays piano" and then two CRLFs, whatever separator
    // Field passes.
    ann->Notes = QStringList{QStringLiteral("Plays piano"), QString()};
    // A 48-hour break is shown as "2 days".
    ann->SetEnforcedBreakHrs(48);
    ann->StartDate = Day(2024, 6, 3);
    ann->SetUserField(QStringLiteral("Shirt"), QStringLiteral("Large"));

    const struct {
        TFilterType field;
        QString text;
    } cases[] = {
        {ftNil, QString()},
        {ftPreferredName, QStringLiteral("Ann")},
        {ftSurname, QStringLiteral("Smith")},
        {ftFullName, QStringLiteral("Ann Smith")},
        {ftTitle, QStringLiteral("Mrs")},
        {ftAddress, QStringLiteral("1 Main Rd|Perth       6000")},
        {ftTown, QString()},
        {ftFixedphone, QStringLiteral("9222 2222")},
        {ftFax, QStringLiteral("9333 3333")},
        {ftMobile, QStringLiteral("0400 000 000")},
        {ftEmail, QStringLiteral("smiths@example.org")},
        {ftAge, QStringLiteral("999")},
        {ftSex, QStringLiteral("F")},
        {ftNotes, QStringLiteral("Plays piano") + kCRLF + kCRLF},
        {ftEnforcedBreak, QStringLiteral("2 days")},
        {ftPersonType, QStringLiteral("Person")},
        {ftActive, QStringLiteral("Active")},
        {ftScheduledCount, QStringLiteral("0")},
        {ftOrganisation, QStringLiteral("St Mary's")},
        {ftReportTitle, QStringLiteral("Roster")},
        {ftPreassignment, QString()},
        {ftHousehold, QStringLiteral("Smith")},
        {ftHomePhone, QStringLiteral("9111 1111")},
        {ftStartDate, DateDisplay(Day(2024, 6, 3))},
    };
    // The trace names the field keyword, so a failing case can be told apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(FilterTypeKeyword(c.field).toStdString());
        EXPECT_EQ(Field(ann, c.field), c.text);
    }
    // The custom field is found by a name in a different case.
    EXPECT_EQ(Field(ann, ftCustomField, QStringLiteral("shirt")), QStringLiteral("Large"));
    EXPECT_EQ(Field(household, ftHomePhone), QStringLiteral("9111 1111"));
    // A household has no household of its own, so that field is empty.
    EXPECT_EQ(Field(household, ftHousehold), QString());

    TPerson* single = Add(QStringLiteral("Lee"), QStringLiteral("Kim"));
    single->Phone2.Fixed = QStringLiteral("9444 4444");
    single->Enabled = false;
    // Without a household, the home phone comes from the person's second phone.
    EXPECT_EQ(Field(single, ftHomePhone), QStringLiteral("9444 4444"));
    EXPECT_EQ(Field(single, ftActive), QStringLiteral("Inactive"));
    EXPECT_EQ(Field(single, ftEmail), QString());
}

// The entry's own preassignment description comes first, then "Role: description" for each
// membership that has one. Every part is followed by the separator.
TEST_F(PersonFieldsTest, PreassignmentTextListsOwnRulesThenEachMembershipsRules) {
    auto pattern = [&](double day) {
        TDatePattern* p = roster.Preassignments->AddItem(0);
        TDateSpec* spec = p->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = day;
        spec->DurationHours = 24;
        return p;
    };
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    TRoleMember* reader = Role(QStringLiteral("Reader"))->RoleMembers->AddItem(0);
    reader->SetPerson(ann);
    TRoleMember* usher = Role(QStringLiteral("Usher"))->RoleMembers->AddItem(0);
    usher->SetPerson(ann);
    usher->Preassignment = pattern(Day(2024, 6, 9));
    const QString ushers = usher->Preassignment->Description(true, true);
    ASSERT_FALSE(ushers.isEmpty());
    // Reader has no preassignment, so only Usher is listed.
    EXPECT_EQ(Field(ann, ftPreassignment), QStringLiteral("Usher: ") + ushers + u'|');

    ann->Preassignment = pattern(Day(2024, 6, 2));
    EXPECT_EQ(Field(ann, ftPreassignment), ann->Preassignment->Description(true, true) + u'|' +
                                               QStringLiteral("Usher: ") + ushers + u'|');
}

// Lines of the address are trimmed and empty ones dropped. The town and postcode share the last
// line. Each phone part carries a label and the parts are joined by the separator.
TEST_F(PersonFieldsTest, ContactTexts) {
    TPerson* p = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    p->Address = QStringList{QStringLiteral(" 12 High St "), QString()};
    p->Town = QStringLiteral("Perth");
    p->Postcode = QStringLiteral("6000");
    EXPECT_EQ(FullAddress(p, kCRLF), QStringLiteral("12 High St\r\nPerth       6000"));
    // With no phones or email the phone text is empty, so the contacts consist of the address
    // alone.
    EXPECT_EQ(PhoneDetails(p, kCRLF), QString());
    EXPECT_EQ(FullContacts(p, kCRLF), QStringLiteral("12 High St\r\nPerth       6000"));

    p->Phone.Fixed = QStringLiteral("9222");
    p->Phone.Mobile = QStringLiteral("0400");
    EXPECT_EQ(PhoneDetails(p, QStringLiteral("; ")), QStringLiteral("Ph: 9222; Mob: 0400"));
    p->Email = QStringLiteral("ann@example.org");
    EXPECT_EQ(PhoneDetails(p, QStringLiteral("; ")),
              QStringLiteral("Ph: 9222; Mob: 0400; Email: ann@example.org"));

    TPerson* blank = Add(QStringLiteral("Lee"), QStringLiteral("Kim"));
    blank->Phone.Fax = QStringLiteral("9555");
    // With no address the contacts are just the labelled phone parts.
    EXPECT_EQ(FullContacts(blank, kCRLF), QStringLiteral("Fax: 9555"));
}

// Only associations where Ann is on either side are listed, each naming the other person, so the
// Bob–Cy association is left out. The two items are joined by the separator, with none at the end.
TEST_F(PersonFieldsTest, AssociationsTextListsTheOtherPersonEachTime) {
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    TPerson* bob = Add(QStringLiteral("Jones"), QStringLiteral("Bob"));
    TPerson* cy = Add(QStringLiteral("Brown"), QStringLiteral("Cy"));
    TDatePattern* mass = Event(QStringLiteral("Sunday Mass"));
    auto associate = [&](TPerson* a, TPerson* b, TConstraintStrength s, bool sameRole,
                         TDatePattern* event) {
        TAssociation* assoc = people->Constraints->AddItem(0);
        assoc->Person = a;
        assoc->Person2 = b;
        assoc->CompatibleStrength = s;
        assoc->SameRole = sameRole;
        assoc->Event = event;
    };
    associate(ann, bob, csNever, false, nullptr);
    associate(cy, ann, csAlways, true, mass);
    associate(bob, cy, csMild, false, nullptr);

    // A null event reads "<All Events>", SameRole adds " (SAME ROLE)", csNever reads "Always keep
    // apart" and csAlways reads "Always keep together".
    EXPECT_EQ(AssociationsText(ann, QStringLiteral("|")),
              QStringLiteral("Bob Jones / <All Events> / <All Roles> / Always keep apart|"
                             "Cy Brown / Sunday Mass / <All Roles> (SAME ROLE) / "
                             "Always keep together"));
    TPerson* household = Add(QStringLiteral("Smith"), QString(), ptHousehold);
    // A household with no associations gets the one fixed line.
    EXPECT_EQ(AssociationsText(household, QStringLiteral("|")),
              QStringLiteral("All members: No preference"));
}

// Turns are ordered by date-time, not by the order they were added. An end date of 7 June still
// takes in 23:00 on that day. 31 May and 8 June fall outside.
TEST_F(PersonFieldsTest, ScheduleTextOrdersTurnsAndKeepsThePeriodsLastDay) {
    TDatePattern* mass = Event(QStringLiteral("Mass"));
    TRole* reader = Role(QStringLiteral("Reader"));
    TRole* usher = Role(QStringLiteral("Usher"));
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    Turn(reader, mass, At(2024, 6, 8, 9), ann);
    Turn(usher, mass, At(2024, 6, 7, 23), ann);
    Turn(reader, mass, At(2024, 6, 7, 18), ann);
    Turn(reader, mass, At(2024, 5, 31, 18), ann);

    const QString first = DateDisplay(At(2024, 6, 7, 18)) + QStringLiteral(" / Mass / Reader");
    const QString second = DateDisplay(At(2024, 6, 7, 23)) + QStringLiteral(" / Mass / Usher");
    // Joined with CRLF there is no trailing separator; joined with ";" each entry is followed by
    // one.
    EXPECT_EQ(GetScheduleText(ann, false, false, true, kCRLF, QStringLiteral(" / "),
                              Day(2024, 6, 1), Day(2024, 6, 7), true, false, false),
              first + kCRLF + second);
    EXPECT_EQ(GetScheduleText(ann, false, false, true, QStringLiteral(";"), QStringLiteral(" / "),
                              Day(2024, 6, 1), Day(2024, 6, 7), true, false, false),
              first + u';' + second + u';');
    // With a format given and the later flag set, the date uses that format and the event name is
    // left out.
    EXPECT_EQ(GetScheduleText(ann, false, false, true, QStringLiteral(";"), QStringLiteral("-"),
                              Day(2024, 6, 8), Day(2024, 6, 8), true, false, true,
                              QStringLiteral("d/m")),
              QStringLiteral("8/6-Reader;"));
    // Both dates 0: every turn.
    EXPECT_EQ(GetScheduleText(ann, false, false, true, QStringLiteral(";"), QStringLiteral(" "), 0,
                              0, true, false, true, QStringLiteral("d"))
                  .count(u';'),
              4);
}

// Setting reminders marks the person's own turns, so a later run without ignorePrevious leaves
// them out. Turns through the household are listed every time, followed by the household's name.
TEST_F(PersonFieldsTest, RemindedTurnsAreListedOnceButHouseholdTurnsEveryTime) {
    TDatePattern* mass = Event(QStringLiteral("Mass"));
    TRole* reader = Role(QStringLiteral("Reader"));
    TPerson* household = Add(QStringLiteral("Smith"), QString(), ptHousehold);
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    ann->SetHousehold(household);
    Turn(reader, mass, At(2024, 6, 2, 9), ann);
    Turn(reader, mass, At(2024, 6, 9, 9), household);

    auto schedule = [&](bool ignorePrevious, bool setReminded) {
        return GetScheduleText(ann, true, false, true, QStringLiteral(";"), QStringLiteral(" / "),
                               Day(2024, 6, 1), Day(2024, 6, 30), ignorePrevious, setReminded, true,
                               QStringLiteral("d"));
    };
    const QString householdTurn =
        QStringLiteral("9 / Reader /  (") + household->Name() + QStringLiteral(" household);");
    EXPECT_EQ(schedule(false, true), QStringLiteral("2 / Reader;") + householdTurn);
    EXPECT_EQ(schedule(false, false), householdTurn);
    EXPECT_EQ(schedule(true, false), QStringLiteral("2 / Reader;") + householdTurn);

    // Merged for the reminder report, a field marks the turns too.
    TPerson* bob = Add(QStringLiteral("Jones"), QStringLiteral("Bob"));
    Turn(reader, mass, At(2024, 6, 16, 9), bob);
    auto field = [&](const QString& title) {
        return GetField(bob, ftSchedule, QString(), title, Day(2024, 6, 1), Day(2024, 6, 30), false,
                        QStringLiteral(";"));
    };
    EXPECT_FALSE(field(QStringLiteral("Roster")).isEmpty());
    EXPECT_FALSE(field(QStringLiteral("Reminders")).isEmpty());
    // The "Reminders" title marks the turn as reminded, so its second call is empty while the
    // "Roster" title marks nothing.
    EXPECT_TRUE(field(QStringLiteral("Reminders")).isEmpty());
}

TEST_F(PersonFieldsTest, ReminderNoteJoinsTheRoleMessageAndCommentEntries) {
    TDatePattern* mass = Event(QStringLiteral("Mass"));
    TRole* reader = Role(QStringLiteral("Reader"));
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    TTimeSlot* slot = Turn(reader, mass, At(2024, 6, 2, 9), ann);
    // With no role message and no comment entry, the note is empty.
    EXPECT_EQ(SlotReminderMsg(slot), QString());

    // A comment-type entry placed on the slot supplies its comment to the note.
    TPerson* note = Add(QStringLiteral("Bring candles"), QString(), ptComment);
    note->SetComment(QStringLiteral("Bring candles"));
    slot->NewOccupant(nullptr, note);
    reader->DefaultValidEvent->ReminderMessage = QStringLiteral("Arrive early");
    // The role message comes first, then the comment, joined by "; " inside "<<...>>" after two
    // spaces. The schedule line carries the same note.
    EXPECT_EQ(SlotReminderMsg(slot), QStringLiteral("  <<Arrive early; Bring candles>>"));
    EXPECT_EQ(GetScheduleText(ann, false, false, true, QString(), QStringLiteral(" / "),
                              Day(2024, 6, 2), Day(2024, 6, 2), true, false, true,
                              QStringLiteral("d")),
              QStringLiteral("2 / Reader  <<Arrive early; Bring candles>>"));
}

// Two roles at 23:00 on the 7th are one service, 8 June is outside, and 1 June is inside, so the
// June 1–7 count is 2. Both dates 0 give all three services.
TEST_F(PersonFieldsTest, ScheduledCountCountsServicesOfTheWidenedPeriod) {
    TDatePattern* mass = Event(QStringLiteral("Mass"));
    TRole* reader = Role(QStringLiteral("Reader"));
    TRole* usher = Role(QStringLiteral("Usher"));
    TPerson* ann = Add(QStringLiteral("Smith"), QStringLiteral("Ann"));
    for (TTimeSlot* slot :
         {Turn(reader, mass, At(2024, 6, 7, 23), ann), Turn(usher, mass, At(2024, 6, 7, 23), ann),
          Turn(reader, mass, At(2024, 6, 8, 9), ann), Turn(reader, mass, At(2024, 6, 1, 9), ann)})
        ann->Usage->Add(slot, true);
    // Two roles at one service count once; the 7th counts to its last minute.
    EXPECT_EQ(GetField(ann, ftScheduledCount, QString(), QString(), Day(2024, 6, 1),
                       Day(2024, 6, 7), true, kCRLF),
              QStringLiteral("2"));
    EXPECT_EQ(ScheduledCount(ann, 0, 0), 3);
}

} // namespace
