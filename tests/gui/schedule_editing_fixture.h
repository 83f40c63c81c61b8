/*
 * Builds a small roster for schedule-editing tests on top of EngineFixture: a daily 10:00 service,
 * two roles with fixed members and five people, then hands the roster to the editor. Helpers find
 * a cell by role and June day, read or add its occupants, and add pair constraints and absences,
 * clearing the matching derived data after each change. StartOn moves the period start.
 * SchedulePicture renders the whole roster as text so a test can compare it before and after an
 * edit. TearDown puts back the global settings that SetUp changes.
 */
#pragma once

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

#include "app/gui/schedule_editing.h"
#include "domain/association.h"
#include "domain/role_group.h"
#include "engine/usage.h"
#include "engine/selection.h"
#include "tests/engine/engine_fixture.h"

using People = std::vector<TPerson*>;

// June 2024 with a daily service at 10:00; Ann, Bob, Cat and Dan read, Ann and Bob usher, Eve
// only ushers. Every test may change the schedule freely.
class ScheduleEditingTest : public EngineFixture {
public:
    void SetUp() override {
        EngineFixture::SetUp();
        // This changes process-wide settings; fSettings, copied when the fixture is constructed
        // and so before this line, restores them in TearDown.
        GlobalSettings().ManualEnforcePrefs = true;
        service = DailyEvent(QStringLiteral("Service"), 10, 1.5);
        reader = Role(QStringLiteral("Reader"));
        usher = Role(QStringLiteral("Usher"));
        ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"));
        bob = Person(QStringLiteral("Brown"), QStringLiteral("Bob"));
        cat = Person(QStringLiteral("Cole"), QStringLiteral("Cat"));
        dan = Person(QStringLiteral("Dunn"), QStringLiteral("Dan"));
        eve = Person(QStringLiteral("Evans"), QStringLiteral("Eve"));
        for (TPerson* p : {ann, bob, cat, dan})
            reader->AddMember(p, nullptr);
        for (TPerson* p : {ann, bob, eve})
            usher->AddMember(p, nullptr);
        reader->CheckTimeslots();
        usher->CheckTimeslots();
        roster.ResetPMarrays();
        // The editor is given the roster only after roles, members and dates are in place.
        editor.SetRoster(&roster);
    }

    void TearDown() override {
        GlobalSettings() = fSettings;
        EngineFixture::TearDown();
    }

    // Matches by SameDayKey, so only the day counts and not the time; for day 3 the probe is
    // Day(2024, 6, 3) plus 10/24 of a day, the service hour.
    TScheduleCell Cell(TRole* role, int day) {
        const double date = Day(2024, 6, day) + 10 / 24.0;
        for (const TDateRec& rec : roster.GetDates()) {
            if (SameDayKey(rec.Date) == SameDayKey(date))
                return {role, rec};
        }
        // A missing date marks the test failed but lets it go on with an empty cell.
        ADD_FAILURE() << "no date for day " << day;
        return {};
    }
    // The result may be null, which Occupants allows for and Place does not.
    TTimeSlot* SlotAt(TRole* role, int day) { return editor.SlotOf(Cell(role, day), false); }
    People Occupants(TRole* role, int day) {
        People people;
        if (TTimeSlot* slot = SlotAt(role, day))
            for (const auto& oc : slot->Occupants)
                people.push_back(oc->Person);
        return people;
    }
    // The slot for the cell must exist, because the result of SlotAt is used without a check.
    TOccupant* Place(TRole* role, int day, TPerson* person) {
        return SlotAt(role, day)->AddOccupant(person);
    }
    TRoleMember* Member(TRole* role, TPerson* p) { return role->FindMember(p, nullptr); }
    // Appends an association with the given strength between the two people, then clears the
    // personnel's related-person data.
    void Associate(TPerson* a, TPerson* b, TConstraintStrength s) {
        TAssociation* x = roster.Personnel->Constraints->AddItem(0);
        x->Person = a;
        x->Person2 = b;
        x->CompatibleStrength = s;
        roster.Personnel->ClearRelatedPersons();
    }
    // Adds an ad hoc absence lasting 24 hours from the start of the given June day, then clears
    // the person's cached absence dates.
    void Absent(TPerson* person, int day) {
        TDateSpec* spec = person->EnsureAbsences()->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = Day(2024, 6, day);
        spec->DurationHours = 24;
        person->MyAbsences->ClearDates();
    }
    // Moves the start of the scheduling period; the days before stay visible as look-back.
    void StartOn(int day) {
        // Thirty look-back days reach back to 1 June from any June start; StartOn(15), for
        // example, keeps days 1 to 14 in view.
        roster.BuildOptions.LookBackDays = 30;
        roster.SetStartDate(Day(2024, 6, day));
    }
    // Returns the first occupant of the cell whose type is ptComment, or null when the cell has
    // none or has no slot.
    TPerson* CommentIn(TRole* role, int day) {
        for (TPerson* p : Occupants(role, day))
            if (p->PersonType == ptComment)
                return p;
        return nullptr;
    }

    TGlobalSettings fSettings = GlobalSettings();
    TScopedConfig config;
    TScriptedInteraction ui;
    TScheduleEditor editor;
    TDatePattern* service = nullptr;
    TRole* reader = nullptr;
    TRole* usher = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TPerson* cat = nullptr;
    TPerson* dan = nullptr;
    TPerson* eve = nullptr;
};

// Everything an edit of the schedule can change, as text: each cell with its lock and its
// occupants (name, marks, member, attendance, number), the locked dates and roles, the people
// with their lock and usage, and the comments. Two equal pictures show the same schedule.
inline QString SchedulePicture(TRoster& roster) {
    QStringList lines;
    for (TRole* role : roster.Roles->Items()) {
        lines << QStringLiteral("role %1 enabled=%2").arg(role->Name()).arg(role->Enabled);
        for (TTimeSlot* slot : role->TimeSlots->Items()) {
            // Five decimals of a day-based date resolve to under a second. A slot is shown as
            // locked when it is not Enabled.
            QString line = QStringLiteral("  %1 %2 locked=%3:")
                               .arg(slot->SlotDate(), 0, 'f', 5)
                               .arg(slot->EventName)
                               .arg(!slot->Enabled);
            for (const auto& oc : slot->Occupants)
                line += QStringLiteral(" [%1 %2 rm=%3 act=%4 n=%5]")
                            .arg(oc->Person->Name(), oc->Flags(),
                                 oc->RoleMember ? QString::number(oc->RoleMember->IDX)
                                                : QStringLiteral("-"),
                                 oc->Activity ? oc->Activity->Name() : QStringLiteral("-"))
                            .arg(oc->Number);
            lines << line;
        }
    }
    // Only the entries flagged Locked are listed, so unlocking a date removes its line.
    for (const TDateRec& rec : roster.LockedDates())
        if (rec.Locked)
            lines << QStringLiteral("date %1 locked").arg(rec.Date, 0, 'f', 5);
    // Each person's line carries their period usage count and the number of timeslots they hold.
    for (TPerson* person : roster.Personnel->Items())
        lines << QStringLiteral("person %1 type=%2 enabled=%3 usage=%4 slots=%5")
                     .arg(person->Name())
                     .arg(int(person->PersonType))
                     .arg(person->Enabled)
                     .arg(person->Usage->PeriodCount())
                     .arg(person->XTimeslots.size());
    return lines.join(u'\n');
}
