/*
 * Gives engine tests a fresh roster covering one month, with short builders that add events,
 * roles, people, households and time slots to the roster's own lists and return them for further
 * setup. SetUp clears the roster before setting the period, so every test starts empty. TearDown
 * switches off the global explain, recheck and manual-edit modes and resets the shared vacancy,
 * rule-violation and hourly-rate settings, so one test's global changes do not reach the next.
 */
#pragma once

#include <gtest/gtest.h>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/settings.h"
#include "tests/support/test_support.h"

// A roster scheduling June 2024, with helpers that build events, roles, people and slots.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 1));
        roster.SetEndDate(Day(2024, 6, 30));
    }

    void TearDown() override {
        SetExplainMode(false);
        SetRecheckMode(false);
        SetRecheck(nullptr, nullptr);
        SetManualEditMode(false);
        GlobalSettings().ShowVacantSlots = false;
        GlobalSettings().ShowRuleViolations = false;
        GlobalSettings().DefaultHourlyRate = 0;
    }

    TDatePattern* Event(const QString& name) {
        // The returned pattern carries only its name; callers add the date specs that make it
        // occur.
        TDatePattern* event = roster.Patterns->AddItem(0);
        event->SetName(name);
        return event;
    }

    // An event on every day of June at the given hour, lasting the given hours.
    TDatePattern* DailyEvent(const QString& name, int hour, double hours) {
        TDatePattern* event = Event(name);
        TDateSpec* spec = event->DateSpecs.AddItem(0);
        spec->Interval = riDaily;
        spec->StartingAt = Day(2024, 6, 1);
        // Start times are fractions of a day: hour 10 gives 10 / 24.0 ≈ 0.4167, and the double
        // divisor keeps the fraction that integer division would drop to 0.
        spec->EventStartTime = hour / 24.0;
        spec->DurationHours = hours;
        return event;
    }

    TRole* Role(const QString& name) {
        TRole* role = roster.Roles->AddItem(0);
        role->SetName(name);
        return role;
    }

    TPerson* Person(const QString& family, const QString& preferred) {
        TPerson* person = roster.Personnel->AddItem(0);
        // The third name part is left empty.
        person->SetNames(family, preferred, QString());
        return person;
    }

    TPerson* Household(const QString& name, std::initializer_list<TPerson*> members) {
        TPerson* household = roster.Personnel->AddItem(0);
        // The household is itself an entry in the personnel list, told apart by its type, and the
        // members passed in must already exist so they can be linked to it.
        household->PersonType = ptHousehold;
        household->SetFamilyName(name);
        for (TPerson* member : members)
            member->SetHousehold(household);
        return household;
    }

    TTimeSlot* Slot(TRole* role, double date, TDatePattern* event, double hours = 1) {
        TDateRec rec;
        rec.Date = date;
        // The slot refers to its event by name, so the event must already have the name it keeps.
        rec.Event = event->Name();
        rec.DurationHours = hours;
        return role->TimeSlots->AddTimeslot(rec);
    }

    // Each test gets its own roster, reset by SetUp.
    TRoster roster;
};
