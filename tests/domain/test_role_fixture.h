/*
 * Shared gtest fixture that gives each role test a cleared roster running from 1 to 30 June 2024,
 * plus small factories for weekly events, people and roles. SetUp resets the roster and creates
 * any collections it lacks. The helpers add items to those collections. TearDown clears them in an
 * order that lets roles release their people first.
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
#include "foundation/tagged_file.h"
#include "tests/support/test_support.h"

// A roster for June 2024 with the collections that roles, members and groups work with.
class RoleFixture : public ::testing::Test {
protected:
    // Times of day are fractions of a day, so 9.0 / 24 is 09:00 and 10.0 / 24 is 10:00.
    static constexpr double kNine = 9.0 / 24;
    static constexpr double kTen = 10.0 / 24;

    void SetUp() override {
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 1));
        roster.SetEndDate(Day(2024, 6, 30));
        // Each collection is created only when absent, so one the roster already owns is kept and
        // only cleared.
        if (!roster.Personnel)
            roster.Personnel = std::make_unique<TPersonList>(&roster);
        if (!roster.Roles)
            roster.Roles = std::make_unique<TRoleList>(&roster);
        if (!roster.RoleGroups)
            roster.RoleGroups = std::make_unique<TrvoCollectionOf<TRoleGroup>>(&roster);
        if (!roster.EventGroups)
            roster.EventGroups = std::make_unique<TrvoCollectionOf<TEventGroup>>(&roster);
        if (!roster.Activities)
            roster.Activities = std::make_unique<TrvoCollectionOf<TActivity>>(&roster);
    }

    void TearDown() override {
        // Roles before people: members and occupants let go of their people.
        roster.RoleGroups->Clear();
        roster.Roles->Clear();
        roster.EventGroups->Clear();
        roster.Personnel->Clear();
    }

    // days is a day-of-week mask such as "Sun"; startTime is a fraction of a day, and hours is the
    // length of each occurrence, one hour by default.
    TDatePattern* Event(const QString& name, const QString& days, double startTime,
                        double hours = 1) {
        TDatePattern* event = roster.Patterns->AddItem(0);
        event->SetName(name);
        // The one weekly rule starts on the roster's first day, and the tests use the Sundays 2,
        // 9, 16, 23 and 30 June.
        TDateSpec* rule = event->DateSpecs.AddItem(0);
        rule->Interval = riWeekly;
        rule->StartingAt = Day(2024, 6, 1);
        rule->DayOfWeekMask = days;
        rule->EventStartTime = startTime;
        rule->DurationHours = hours;
        return event;
    }

    TPerson* Person(const QString& family, const QString& preferred) {
        TPerson* person = roster.Personnel->AddItem(0);
        person->SetNames(family, preferred, QString());
        return person;
    }

    TRole* Role(const QString& name) {
        TRole* role = roster.Roles->AddItem(0);
        role->SetName(name);
        return role;
    }

    // The role's slots made from its dates.
    static TTimeSlot* SlotAt(TRole* role, double date) {
        // FindSlot gets an empty event name here; where a role has two events at one time, the
        // tests call FindSlot with the event's name instead.
        return role->TimeSlots->FindSlot(date, QString());
    }

    // gtest builds a new fixture object for each test, and SetUp still clears this roster before
    // use.
    TRoster roster;
};
