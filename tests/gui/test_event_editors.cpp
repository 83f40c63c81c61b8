/*
 * Drives the event dialogs without a modal loop, through their named child widgets and public
 * methods, while a scripted interaction records every message box and supplies queued answers. The
 * rule dialog is filled by small helpers that pick a tab and set widgets. Accept() is then called,
 * and the stored TDateSpec or the shown messages are compared with a case table. The event dialog
 * is checked with its RuleEditor callback replaced, so rule edits land on its scratch copy until
 * Accept(). NewEvent, DeleteEvent and EditDatePattern are exercised through the global dialog
 * runner, security credentials, and a save and reload into a temporary directory.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "app/gui/date_field.h"
#include "app/gui/date_rule_dialog.h"
#include "app/gui/event_dialog.h"
#include "document/credentials.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/date_pattern.h"
#include "domain/fabricate.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Text of the question asked when an event is accepted with no rules; the event editor cases
// compare shown messages against it word for word.
const QString kNoRules = QStringLiteral(
    "No date patterns or adhoc dates have been assigned! Remember to click the add button to add "
    "a pattern or date. Continue anyway?");
// Error shown when the name field is empty or holds only blanks.
const QString kNameRequired = QStringLiteral("You must assign a name to this Event!");

// Serial day numbers carry the date in the integer part and the time of day in the fraction, so
// flooring gives today's midnight; for example 9:30 is 9.5 / 24 of a day.
double Today() {
    return std::floor(NowSerial());
}

// Converts a serial day number to the calendar date that the date fields take.
QDate DateOf(double serial) {
    return SerialToDateTime(serial).date();
}

// Looks up a child widget by type and object name; a missing widget is reported with its name as a
// non-fatal failure, and null is returned.
template <class T> T* Find(QWidget& dialog, const QString& name) {
    T* widget = dialog.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

// A fabricated roster whose period starts a week from today, so its dates are never in the past.
class EventEditorsTest : public ::testing::Test {
protected:
    // Starting the roster a week ahead keeps every fabricated date after today, so the rule
    // editor's past-date questions appear only where a case asks for them.
    void SetUp() override {
        TFabricateOptions options;
        options.People = 24;
        options.Roles = 4;
        options.Weeks = 4;
        options.StartDate = Today() + 7;
        FabricateRoster(roster, options);
        roster.Roles->CheckAllTimeslots();
    }
    // Clears the dialog runner that the NewEvent cases install, so a scripted runner does not
    // outlive its test.
    void TearDown() override { SetEventDialogRunner(nullptr); }

    // Index into the roster's date patterns, which hold the events.
    TDatePattern* Event(int i) { return roster.Patterns->At(i); }
    // An event with time slots, and one role holding some of them.
    std::pair<TDatePattern*, TRole*> ScheduledEvent() {
        // Scans roles and their slots in stored order and returns the first slot's event together
        // with the role that owns the slot; both are null when no slot has an event.
        for (TRole* role : roster.Roles->Items())
            for (TTimeSlot* slot : role->TimeSlots->Items())
                if (TDatePattern* event = slot->GetMyEvent())
                    return {event, role};
        return {nullptr, nullptr};
    }
    // Lookup by name that returns null when no pattern has it, which the delete case relies on
    // after removal.
    TDatePattern* EventNamed(const QString& name) { return roster.Patterns->FindName(name); }

    // Members are built in declaration order, so the config and the scripted interaction exist
    // before the roster is fabricated, and the roster is destroyed before them.
    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
    // Holds the files written by the save and reload cases and is removed with the fixture.
    QTemporaryDir dir;
};

// --- the rule editor

using TSetup = std::function<void(TDateRuleDialog&)>;

// Switches to the weekly tab and ticks each named day box, whose object name is "day" plus the
// three-letter day; an empty list leaves every day unticked.
void Weekly(TDateRuleDialog& d, std::initializer_list<const char*> days) {
    d.SetPage(TDateRuleDialog::pgWeekly);
    for (const char* day : days)
        Find<QCheckBox>(d, QStringLiteral("day") + QLatin1String(day))->setChecked(true);
}

// Chooses the single-date form of the date tab and sets only the day.
void SingleDate(TDateRuleDialog& d, double date) {
    d.SetPage(TDateRuleDialog::pgDate);
    Find<QRadioButton>(d, QStringLiteral("singleDate"))->setChecked(true);
    Find<TDateField>(d, QStringLiteral("date"))->setDate(DateOf(date));
}

// Chooses the range form and sets the full date-time of each end; the all-day store case shows
// those time parts being dropped.
void Range(TDateRuleDialog& d, double from, double to, bool allDay) {
    d.SetPage(TDateRuleDialog::pgDate);
    Find<QRadioButton>(d, QStringLiteral("dateRange"))->setChecked(true);
    Find<QCheckBox>(d, QStringLiteral("allDay"))->setChecked(allDay);
    Find<TDateField>(d, QStringLiteral("rangeStart"))->setDateTime(SerialToDateTime(from));
    Find<TDateField>(d, QStringLiteral("rangeEnd"))->setDateTime(SerialToDateTime(to));
}

// Sets the length and selects the unit by its visible text; the stored DurationHours is converted,
// so 90 Minutes gives 1.5 and 1 Days gives 24.
void Duration(TDateRuleDialog& d, int amount, const char* unit) {
    Find<QSpinBox>(d, QStringLiteral("duration"))->setValue(amount);
    auto* units = Find<QComboBox>(d, QStringLiteral("durationUnit"));
    units->setCurrentIndex(units->findText(QLatin1String(unit)));
}

// Types the start time as text; the editor parses it on Accept, where a value such as 25:99 is
// refused.
void StartTime(TDateRuleDialog& d, const char* text) {
    Find<QLineEdit>(d, QStringLiteral("startTime"))->setText(QLatin1String(text));
}

// One case of the validation table: the widget setup, the answers queued for the questions in
// order, every message text expected in order, and whether Accept should succeed.
struct TCheckCase {
    const char* name;
    TSetup setup;
    std::vector<TModalResult> answers;
    QStringList expected; // every box shown, in order
    bool accepted;
};

// Each case edits the first rule of the first event in place, so a refused Accept must leave that
// rule untouched for the next case.
TEST_F(EventEditorsTest, RuleEditorChecksInOrderWithTheirMessages) {
    // Ten days before today, so dates built from it trigger the past-date question.
    const double past = Today() - 10;
    const std::vector<TCheckCase> cases = {
        {"bad time comes before a missing day",
         [](auto& d) {
             // No day is ticked either, yet only the time error appears, which shows that the time
             // is checked before the weekday rule.
             Weekly(d, {});
             StartTime(d, "25:99");
         },
         {},
         {QStringLiteral("Invalid Time/Duration: 25:99")},
         false},
        {"past single date, cancelled",
         [past](auto& d) { SingleDate(d, past); },
         {mrCancel},
         {QStringLiteral("Date occurs in the past. To you wish to continue?"),
          QStringLiteral("Date occurs in the past!")},
         false},
        {"past single date, accepted",
         [past](auto& d) { SingleDate(d, past); },
         {mrOK},
         {QStringLiteral("Date occurs in the past. To you wish to continue?")},
         true},
        {"range ending in the past, cancelled",
         [past](auto& d) { Range(d, past - 3, past, true); },
         {mrCancel},
         {QStringLiteral("Date-range occurs in the past. To you wish to continue?"),
          QStringLiteral("Date-range occurs in the past!")},
         false},
        {"range ending today is not past",
         [past](auto& d) { Range(d, past, Today(), true); },
         {},
         {},
         true},
        {"daily without option",
         [](auto& d) { d.SetPage(TDateRuleDialog::pgDaily); },
         {},
         {QStringLiteral("At least one \"Daily\" tab option must be selected!")},
         false},
        {"weekly without day",
         [](auto& d) { Weekly(d, {}); },
         {},
         {QStringLiteral("At least one day must be selected!")},
         false},
        {"monthly without form",
         [](auto& d) { d.SetPage(TDateRuleDialog::pgMonthly); },
         {},
         {QStringLiteral("At least one \"Monthly\" tab option must be selected!")},
         false},
        {"weekday of month without week",
         [](auto& d) {
             d.SetPage(TDateRuleDialog::pgMonthly);
             Find<QRadioButton>(d, QStringLiteral("monthlyByWeekday"))->setChecked(true);
         },
         {},
         {QStringLiteral("One of \"1st\", \"2nd\", ..., \"5th\", or \"last\" must be selected!")},
         false},
        {"match without event",
         [](auto& d) { d.SetPage(TDateRuleDialog::pgMatch); },
         {},
         {QStringLiteral("Must select an event in \"Match date/times for event\" drop down")},
         false},
    };
    for (const TCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages and answers are reset per case, so ShownTexts and the empty-answers check see
        // only this case.
        ui.shown.clear();
        ui.answers.assign(c.answers.begin(), c.answers.end());
        TDatePattern* event = Event(0);
        TDateSpec* rule = event->DateSpecs.At(0);
        const QString before = rule->Description(true);
        const int interval = rule->Interval;
        const double start = rule->StartingAt;
        // isNew is false, so the dialog loads the existing rule's fields before the setup changes
        // them.
        TDateRuleDialog dialog(nullptr, roster, *event, *rule, false, psEvent);
        c.setup(dialog);
        EXPECT_EQ(dialog.Accept(), c.accepted);
        EXPECT_EQ(ui.ShownTexts(), c.expected);
        // Every queued answer must have been consumed, which proves that each question in the case
        // was asked.
        EXPECT_TRUE(ui.answers.empty());
        if (!c.accepted) {
            EXPECT_EQ(rule->Description(true), before) << "a refused rule stays as it was";
            EXPECT_EQ(rule->Interval, interval);
            EXPECT_EQ(rule->StartingAt, start);
        }
        // The last box is an error when the rule is refused and a confirmation when a past-date
        // question was answered OK.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(ui.shown.back().type, c.accepted ? mtConfirmation : mtError);
        }
    }
}

// A store case pairs a widget setup with checks on the TDateSpec that the dialog writes.
struct TStoreCase {
    const char* name;
    TSetup setup;
    std::function<void(const TDateSpec&)> verify;
};

TEST_F(EventEditorsTest, RuleEditorStoresMasksAndDurationsInFixedOrder) {
    // Three days into the roster period, so no single date or range built from it is in the past
    // and no question is asked.
    const double day = roster.StartDate() + 3;
    const std::vector<TStoreCase> cases = {
        {"weekly days in Mon..Sun order, minutes, start time",
         [](auto& d) {
             // Days are ticked out of order, yet the mask is expected in Monday-to-Sunday order:
             // Sun, Thu, Mon is stored as MonThuSun.
             Weekly(d, {"Sun", "Thu", "Mon"});
             Find<QSpinBox>(d, QStringLiteral("weeklyX"))->setValue(2);
             StartTime(d, "9:30");
             Duration(d, 90, "Minutes");
         },
         [](const TDateSpec& s) {
             EXPECT_EQ(s.Interval, riWeekly);
             EXPECT_EQ(s.DayOfWeekMask, QStringLiteral("MonThuSun"));
             EXPECT_EQ(s.Every_X_Intervals, 2);
             EXPECT_DOUBLE_EQ(s.DurationHours, 1.5);
             // The start time is a fraction of a day: 9:30 is 9.5 hours, which is 9.5 / 24 of a
             // day.
             EXPECT_NEAR(s.EventStartTime, 9.5 / 24, 1e-9);
         }},
        {"weeks in 1..5,L order, hours",
         [](auto& d) {
             d.SetPage(TDateRuleDialog::pgMonthly);
             Find<QRadioButton>(d, QStringLiteral("monthlyByWeekday"))->setChecked(true);
             // Weeks ticked as last, third, first are stored in 1 to 5 then L order, giving 13L.
             for (const char* w : {"weekL", "week3", "week1"})
                 Find<QCheckBox>(d, QLatin1String(w))->setChecked(true);
             auto* weekday = Find<QComboBox>(d, QStringLiteral("weekday"));
             weekday->setCurrentIndex(weekday->findText(QStringLiteral("Sun")));
             Duration(d, 2, "Hours");
         },
         [](const TDateSpec& s) {
             EXPECT_EQ(s.Interval, riWeekdayOfMonth);
             EXPECT_EQ(s.WeekOfMonthMask, QStringLiteral("13L"));
             EXPECT_EQ(s.DayOfWeekMask, QStringLiteral("Sun"));
             EXPECT_DOUBLE_EQ(s.DurationHours, 2);
         }},
        {"every 3 days for a day",
         [](auto& d) {
             d.SetPage(TDateRuleDialog::pgDaily);
             Find<QRadioButton>(d, QStringLiteral("dailyEveryX"))->setChecked(true);
             Find<QSpinBox>(d, QStringLiteral("dailyX"))->setValue(3);
             Duration(d, 1, "Days");
         },
         [](const TDateSpec& s) {
             EXPECT_EQ(s.Interval, riDaily);
             EXPECT_EQ(s.Every_X_Intervals, 3);
             EXPECT_DOUBLE_EQ(s.DurationHours, 24);
         }},
        {"every weekday",
         [](auto& d) {
             d.SetPage(TDateRuleDialog::pgDaily);
             Find<QRadioButton>(d, QStringLiteral("dailyWeekdays"))->setChecked(true);
         },
         [](const TDateSpec& s) { EXPECT_EQ(s.Interval, riEveryWeekDay); }},
        {"yearly",
         [](auto& d) {
             d.SetPage(TDateRuleDialog::pgYearly);
             // Index 11 is expected to store Month 12, so the month list is zero-based while
             // months count from one.
             Find<QComboBox>(d, QStringLiteral("yearMonth"))->setCurrentIndex(11);
             Find<QSpinBox>(d, QStringLiteral("yearDay"))->setValue(25);
         },
         [](const TDateSpec& s) {
             EXPECT_EQ(s.Interval, riYearly);
             EXPECT_EQ(s.Month, 12);
             EXPECT_EQ(s.DayOfMonth, 25);
         }},
        {"all-day range ends at 23:59:59",
         [day](auto& d) { Range(d, day + 0.5, day + 2.25, true); },
         [day](const TDateSpec& s) {
             EXPECT_EQ(s.Interval, riAdhoc);
             EXPECT_DOUBLE_EQ(s.StartingAt, day);
             // The range runs from midday of day to 06:00 two days later; all-day moves the start
             // to midnight of day and the end to the last second of day + 2, that is day + 3 -
             // 1/86400.
             EXPECT_NEAR(s.EndDate(), day + 3 - 1.0 / 86400, 1e-6);
             EXPECT_TRUE(s.AllDayEvent());
         }},
        {"single date at a time",
         [day](auto& d) {
             SingleDate(d, day);
             StartTime(d, "18:00");
             Duration(d, 45, "Minutes");
         },
         [day](const TDateSpec& s) {
             EXPECT_EQ(s.Interval, riAdhoc);
             // 18:00 is three quarters of a day, so StartingAt becomes day + 0.75, and 45 minutes
             // gives 0.75 hours.
             EXPECT_NEAR(s.StartingAt, day + 0.75, 1e-9);
             EXPECT_DOUBLE_EQ(s.DurationHours, 0.75);
         }},
        {"match another event",
         [](auto& d) {
             d.SetPage(TDateRuleDialog::pgMatch);
             auto* events = Find<QComboBox>(d, QStringLiteral("matchEvent"));
             // The event is picked by its visible name; what gets stored is that pattern's IDX.
             events->setCurrentIndex(events->findText(QStringLiteral("Parish Council")));
         },
         [this](const TDateSpec& s) {
             EXPECT_EQ(s.Interval, riMatchEvent);
             EXPECT_EQ(s.MatchEventID(), EventNamed(QStringLiteral("Parish Council"))->IDX);
         }},
    };
    for (const TStoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDateSpec rule;
        // A fresh default rule with isNew true, so nothing is loaded from an existing spec.
        TDateRuleDialog dialog(nullptr, roster, *Event(0), rule, true, psEvent);
        c.setup(dialog);
        ASSERT_TRUE(dialog.Accept());
        c.verify(rule);
    }
    // No case may show any message; the texts are joined with | for the failure report.
    EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join(u'|').toStdString();
}

// A new rule's single date is offered as a whole day where a date means a day (absences,
// preassignments), and as one hour for an event.
TEST_F(EventEditorsTest, NewSingleDateLengthFollowsTheSource) {
    // Ten days ahead keeps the date clear of the past-date question.
    const double day = Today() + 10;
    const std::pair<TPatternSource, double> cases[] = {
        {psAbsence, 24}, {psRoleMemberAbsence, 24}, {psPreassignment, 24}, {psEvent, 1}};
    // Each source opens a new rule on the same event; only the offered default length differs.
    for (const auto& [source, hours] : cases) {
        SCOPED_TRACE(int(source));
        TDateSpec rule;
        TDateRuleDialog dialog(nullptr, roster, *Event(0), rule, true, source);
        SingleDate(dialog, day);
        ASSERT_TRUE(dialog.Accept());
        EXPECT_DOUBLE_EQ(rule.StartingAt, day);
        EXPECT_DOUBLE_EQ(rule.DurationHours, hours);
    }
}

TEST_F(EventEditorsTest, ExistingRulesRoundTripThroughTheEditor) {
    const double day = roster.StartDate() + 2;
    // Each maker sets up one kind of rule whose values the editor must show and then store back
    // unchanged.
    std::vector<std::function<void(TDateSpec&)>> makers = {
        [](TDateSpec& s) {
            s.Interval = riWeekly;
            s.DayOfWeekMask = QStringLiteral("TueSat");
            s.Every_X_Intervals = 3;
            s.EventStartTime = 10.5 / 24;
            s.DurationHours = 1.5;
        },
        [](TDateSpec& s) {
            s.Interval = riWeekdayOfMonth;
            s.DayOfWeekMask = QStringLiteral("Fri");
            // Fridays in weeks 2, 4 and last, each running 48 hours.
            s.WeekOfMonthMask = QStringLiteral("24L");
            s.DurationHours = 48;
        },
        [](TDateSpec& s) {
            s.Interval = riDayOfMonth;
            s.DayOfMonth = 31;
            s.Every_X_Intervals = 2;
            s.DurationHours = 3;
        },
        [day](TDateSpec& s) {
            s.Interval = riAdhoc;
            s.StartingAt = day;
            // A multi-day adhoc range set through its end date, with a comment.
            s.SetEndDate(day + 4);
            s.Comment = QStringLiteral("Camp");
        },
        [day](TDateSpec& s) {
            s.Interval = riAdhoc;
            s.StartingAt = day + 19.0 / 24;
            s.DurationHours = 2.5;
            // An excluded adhoc date at 19:00 lasting 2.5 hours, which checks that the exclusion
            // radio is both loaded and stored.
            s.Excluded = true;
        },
        [this](TDateSpec& s) {
            s.Interval = riMatchEvent;
            s.SetMatchEventID(EventNamed(QStringLiteral("Parish Council"))->IDX);
        },
    };
    for (auto& make : makers) {
        TDateSpec rule;
        // StartingAt is set before make, so kinds that don't set it still carry the roster start,
        // which the editor must keep.
        rule.StartingAt = roster.StartDate();
        make(rule);
        TDateSpec before;
        // A copy taken before the dialog sees the rule, used as the reference for every field.
        before.AssignFrom(&rule);
        SCOPED_TRACE(rule.Description(true).toStdString());
        {
            // Accept with no widget changes must write back the same values that the dialog read.
            TDateRuleDialog dialog(nullptr, roster, *Event(0), rule, false, psEvent);
            ASSERT_TRUE(dialog.Accept());
        }
        EXPECT_EQ(rule.Interval, before.Interval);
        EXPECT_EQ(rule.Excluded, before.Excluded);
        // Description covers the masks and days that have no separate check here.
        EXPECT_EQ(rule.Description(true), before.Description(true));
        EXPECT_NEAR(rule.DurationHours, before.DurationHours, 1e-9);
        EXPECT_NEAR(rule.StartingAt, before.StartingAt, 1e-9);
        EXPECT_NEAR(rule.EventStartTime, before.EventStartTime, 1e-9);
        EXPECT_EQ(rule.WeekOfMonthMask, before.WeekOfMonthMask);
        EXPECT_EQ(rule.Comment, before.Comment);
    }
}

// The weekly days and the 7-day duration set in the widgets are thrown away by reject; the rule
// changes only through Accept.
TEST_F(EventEditorsTest, RuleEditorCancelLeavesTheRule) {
    TDateSpec* rule = Event(0)->DateSpecs.At(0);
    const QString before = rule->Description(true);
    {
        TDateRuleDialog dialog(nullptr, roster, *Event(0), *rule, false, psEvent);
        Weekly(dialog, {"Mon", "Tue"});
        Duration(dialog, 7, "Days");
        dialog.reject();
    }
    EXPECT_EQ(rule->Description(true), before);
}

// --- headings per source

TEST_F(EventEditorsTest, HeadingsFollowThePatternsSource) {
    // The first person and the first household with no absence pattern yet, so EnsureAbsences
    // creates a fresh one owned by each.
    TPerson* person = nullptr;
    TPerson* household = nullptr;
    for (TPerson* p : roster.Personnel->Items()) {
        if (p->PersonType == ptPerson && person == nullptr && p->MyAbsences == nullptr)
            person = p;
        if (p->PersonType == ptHousehold && household == nullptr && p->MyAbsences == nullptr)
            household = p;
    }
    ASSERT_TRUE(person && household);
    TRole* role = roster.Roles->At(0);
    ASSERT_GT(role->RoleMembers->Count(), 0);
    TRoleMember* member = role->RoleMembers->At(0);
    // A role-member absence and a preassignment are attached, so PatternSourceOf can find an owner
    // for those patterns.
    member->Absence = roster.Absences->AddItem(0);
    person->Preassignment = roster.Preassignments->AddItem(0);
    // A pattern set as the role's pattern, which the editors treat as holding exceptions only.
    TDatePattern* rolePattern = roster.Patterns->AddItem(0);
    rolePattern->SetName(role->Name());
    role->SetPattern(rolePattern);

    struct TCase {
        TDatePattern* pattern;
        QString included, excluded, title;
    } cases[] = {
        {Event(0), QStringLiteral("This event WILL occur on the following..."),
         QStringLiteral("This event will NOT occur on the following..."),
         QStringLiteral("Edit Event")},
        {person->EnsureAbsences(), QStringLiteral("This person WILL be absent on the following..."),
         QStringLiteral("This person WILL NOT be absent on the following..."),
         QStringLiteral("Edit Absence")},
        {household->EnsureAbsences(),
         QStringLiteral("This household WILL be absent on the following..."),
         QStringLiteral("This household WILL NOT be absent on the following..."),
         QStringLiteral("Edit Absence")},
        {member->Absence, QStringLiteral("This role-member WILL be absent on the following..."),
         QStringLiteral("This role-member will NOT be absent on the following..."),
         QStringLiteral("Edit Role-member Absence")},
        {person->Preassignment, QStringLiteral("This person is pre-assigned to the following..."),
         QStringLiteral("Do NOT pre-assign this person to the following..."),
         QStringLiteral("Edit Pre-assignment")},
        {rolePattern, QString(), QStringLiteral("Role will NOT be valid on the following..."),
         QStringLiteral("Edit Role pattern")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        TPersonType ownerType = ptPerson;
        // The source and owner type come from where the pattern is referenced, not from the case
        // table, so this also checks PatternSourceOf.
        const TPatternSource source = PatternSourceOf(roster, *c.pattern, &ownerType);
        TDateSpec rule;
        TDateRuleDialog rules(nullptr, roster, *c.pattern, rule, true, source, ownerType);
        EXPECT_EQ(rules.windowTitle(), c.title);
        auto* included = Find<QRadioButton>(rules, QStringLiteral("included"));
        EXPECT_EQ(Find<QRadioButton>(rules, QStringLiteral("excluded"))->text(), c.excluded);
        EXPECT_EQ(included->text(), c.included);
        const bool rolePatternCase = c.pattern == rolePattern;
        // For a role pattern, the included radio is hidden and the match tab is removed; the
        // Accept below then stores the rule as excluded.
        EXPECT_EQ(included->isVisibleTo(&rules), !rolePatternCase);
        EXPECT_EQ(Find<QTabWidget>(rules, QStringLiteral("pages"))
                      ->isTabVisible(TDateRuleDialog::pgMatch),
                  !rolePatternCase);
        ASSERT_TRUE(rules.Accept());
        EXPECT_EQ(rule.Excluded, rolePatternCase) << "a role pattern holds exceptions only";

        // The event dialog opened on the same pattern must use the same title and show the
        // excluded heading in its rule list; its name field is visible only for the event and the
        // role pattern.
        TEventDialog editor(nullptr, roster, *c.pattern);
        EXPECT_EQ(editor.windowTitle(), c.title);
        auto* list = Find<QListWidget>(editor, QStringLiteral("rules"));
        QStringList headings;
        for (int row = 0; row < list->count(); ++row)
            headings << list->item(row)->text();
        EXPECT_TRUE(headings.contains(c.excluded)) << headings.join(u'|').toStdString();
        EXPECT_EQ(Find<QLineEdit>(editor, QStringLiteral("name"))->isVisibleTo(&editor),
                  c.pattern == Event(0) || rolePatternCase);
    }
}

// --- the event editor

TEST_F(EventEditorsTest, EventEditorAsksAboutNoRulesBeforeTheName) {
    // The no-rules question comes first, and No stops there; after Yes the name check may still
    // refuse.
    struct TCase {
        const char* name;
        bool withRule;
        QString typedName;
        std::vector<TModalResult> answers;
        QStringList expected;
        bool accepted;
    } cases[] = {
        {"no rules, No", false, QString(), {mrNo}, {kNoRules}, false},
        {"no rules, Yes, no name", false, QString(), {mrYes}, {kNoRules, kNameRequired}, false},
        {"no rules, Yes, named", false, QStringLiteral("Vigil"), {mrYes}, {kNoRules}, true},
        {"rule, blank name", true, QStringLiteral("   "), {}, {kNameRequired}, false},
        {"rule, named", true, QStringLiteral("  Choir Practice "), {}, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.shown.clear();
        ui.answers.assign(c.answers.begin(), c.answers.end());
        // A fresh unnamed pattern per case, deleted at the end so the cases don't see each other's
        // events.
        TDatePattern* event = roster.Patterns->AddItem(0);
        TEventDialog dialog(nullptr, roster, *event);
        if (c.withRule) {
            // The rule editor is replaced, so AddRule gets a weekly Wednesday rule without opening
            // a dialog.
            dialog.RuleEditor = [](TDatePattern&, TDateSpec& spec, bool) {
                spec.Interval = riWeekly;
                spec.DayOfWeekMask = QStringLiteral("Wed");
                return true;
            };
            dialog.AddRule();
        }
        Find<QLineEdit>(dialog, QStringLiteral("name"))->setText(c.typedName);
        EXPECT_EQ(dialog.Accept(), c.accepted);
        EXPECT_EQ(ui.ShownTexts(), c.expected);
        // The stored name is the typed one trimmed; a refused Accept leaves the name empty and
        // adds no rule.
        EXPECT_EQ(event->Name(), c.accepted ? c.typedName.trimmed() : QString());
        EXPECT_EQ(event->DateSpecs.Count(), c.accepted && c.withRule ? 1 : 0);
        roster.Patterns->Delete(roster.Patterns->IndexOf(event));
    }
}

TEST_F(EventEditorsTest, EventEditorEditsRulesOnAScratchCopy) {
    // The fabricated Parish Council event is expected to have exactly one rule.
    TDatePattern* event = EventNamed(QStringLiteral("Parish Council"));
    ASSERT_EQ(event->DateSpecs.Count(), 1);
    const QString original = event->DateSpecs.At(0)->Description(true);
    const double day = roster.StartDate() + 8;
    {
        TEventDialog dialog(nullptr, roster, *event);
        // AddRule must pass isNew true; the new rule is an excluded all-day date, so it appears
        // under the excluded heading.
        dialog.RuleEditor = [day](TDatePattern&, TDateSpec& spec, bool isNew) {
            EXPECT_TRUE(isNew);
            spec.Interval = riAdhoc;
            spec.StartingAt = day;
            spec.SetAllDayEvent(true);
            spec.Excluded = true;
            return true;
        };
        dialog.AddRule();
        auto* list = Find<QListWidget>(dialog, QStringLiteral("rules"));
        QStringList rows;
        for (int row = 0; row < list->count(); ++row)
            rows << list->item(row)->text();
        // Rows are headings, each followed by its rules: the original included rule, then the new
        // excluded one, read from the scratch copy at index 1.
        EXPECT_EQ(rows, (QStringList{
                            QStringLiteral("This event WILL occur on the following..."), original,
                            QStringLiteral("This event will NOT occur on the following..."),
                            dialog.Scratch().DateSpecs.At(1)->Description(true)}));
        dialog.SelectRule(0);
        // Deleting the original rule touches only the scratch copy, so the event keeps its one
        // rule until OK.
        dialog.DeleteSelectedRule();
        EXPECT_EQ(event->DateSpecs.Count(), 1) << "nothing reaches the event before OK";
        dialog.reject();
    }
    EXPECT_EQ(event->DateSpecs.Count(), 1);
    EXPECT_EQ(event->DateSpecs.At(0)->Description(true), original);
}

TEST_F(EventEditorsTest, ChangedStartTimeMovesTheEventsSlots) {
    // Any event that already owns time slots; the returned role is where the moved slots are
    // checked.
    auto [event, role] = ScheduledEvent();
    ASSERT_NE(role, nullptr);
    // OldStartTime is aligned with the current start, so the only change the dialog sees is the
    // one made by the replacement editor.
    for (TDateSpec* rule : event->DateSpecs.Items())
        rule->OldStartTime = rule->EventStartTime;
    TEventDialog dialog(nullptr, roster, *event);
    // Moves the start to 18:00, which is 0.75 of a day.
    dialog.RuleEditor = [](TDatePattern&, TDateSpec& spec, bool) {
        spec.EventStartTime = 18.0 / 24;
        return true;
    };
    dialog.SelectRule(0);
    dialog.EditSelectedRule();
    ASSERT_TRUE(dialog.Accept());
    int moved = 0;
    for (TTimeSlot* slot : role->TimeSlots->Items()) {
        if (slot->GetMyEvent() != event)
            continue;
        // The fraction of each slot's serial date is its time of day, which must now be 18:00.
        EXPECT_NEAR(slot->SlotDate() - std::floor(slot->SlotDate()), 18.0 / 24, 1e-6);
        ++moved;
    }
    EXPECT_GT(moved, 0);
    // After Accept the old start is brought level with the new one, so a later edit moves the
    // slots from 18:00.
    EXPECT_EQ(event->DateSpecs.At(0)->OldStartTime, event->DateSpecs.At(0)->EventStartTime);
}

TEST_F(EventEditorsTest, RatesAppearForEventsOnlyWithCosting) {
    // CostingEnabled is a global setting, saved here and restored at the end so other tests keep
    // their own value.
    const bool costing = GlobalSettings().CostingEnabled;
    GlobalSettings().CostingEnabled = true;
    {
        TEventDialog dialog(nullptr, roster, *Event(0));
        EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("rates"))->isVisibleTo(&dialog));
        Find<QDoubleSpinBox>(dialog, QStringLiteral("baseRate"))->setValue(12.5);
        Find<QDoubleSpinBox>(dialog, QStringLiteral("penaltyIncrement"))->setValue(2);
        Find<QDoubleSpinBox>(dialog, QStringLiteral("penaltyFactor"))->setValue(1.5);
        Find<QSpinBox>(dialog, QStringLiteral("enforcedBreak"))->setValue(2);
        auto* unit = Find<QComboBox>(dialog, QStringLiteral("enforcedBreakUnit"));
        // Two days of enforced break are stored as hours: 2 × 24 = 48.
        unit->setCurrentIndex(unit->findText(QStringLiteral("Days")));
        ASSERT_TRUE(dialog.Accept());
    }
    EXPECT_DOUBLE_EQ(Event(0)->Cost.BaseRate, 12.5);
    EXPECT_DOUBLE_EQ(Event(0)->Cost.Penalty.Increment, 2);
    EXPECT_DOUBLE_EQ(Event(0)->Cost.Penalty.Factor, 1.5);
    EXPECT_DOUBLE_EQ(Event(0)->ZEnforcedBreakHrs, 48);
    GlobalSettings().CostingEnabled = false;
    {
        TEventDialog dialog(nullptr, roster, *Event(0));
        EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("rates"))->isVisibleTo(&dialog));
    }
    GlobalSettings().CostingEnabled = costing;
}

// --- new, delete, and the file

TEST_F(EventEditorsTest, NewEventCancelledLeavesNoTrace) {
    const int before = roster.Patterns->Count();
    // The runner receives the dialog instead of it being run modally; returning false cancels
    // after a name was typed.
    SetEventDialogRunner([](TEventDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Gone"));
        return false;
    });
    // A cancelled new event must not remain in the pattern list, not even under the typed name.
    EXPECT_EQ(NewEvent(nullptr, roster), nullptr);
    EXPECT_EQ(roster.Patterns->Count(), before);
    EXPECT_EQ(roster.Patterns->FindName(QStringLiteral("Gone")), nullptr);
}

TEST_F(EventEditorsTest, NewEventIsSavedAndItsWeeklyDatesComeBack) {
    SetEventDialogRunner([](TEventDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("Youth"));
        // The rule editor runs a real rule dialog on the scratch pattern, ticking Thu and Mon at
        // 19:00 for 2 hours.
        dialog.RuleEditor = [&dialog](TDatePattern& scratch, TDateSpec& spec, bool isNew) {
            TDateRuleDialog rules(&dialog, *CurrentRoster, scratch, spec, isNew, psEvent);
            Weekly(rules, {"Thu", "Mon"});
            StartTime(rules, "19:00");
            Duration(rules, 2, "Hours");
            return rules.Accept();
        };
        dialog.AddRule();
        // Adding the rule fills the preview list with dates before OK.
        EXPECT_GT(dialog.findChild<QListWidget*>(QStringLiteral("preview"))->count(), 0);
        return dialog.Accept();
    });
    // People with a list of chosen events are offered the new one.
    TPerson* chooser = nullptr;
    // Picks the last enabled person whose event list is not empty.
    for (TPerson* p : roster.Personnel->Items())
        if (p->Enabled && !p->Events.empty())
            chooser = p;
    ASSERT_NE(chooser, nullptr);
    TDatePattern* event = NewEvent(nullptr, roster);
    ASSERT_NE(event, nullptr);
    // A new event is offered to such people at medium priority.
    EXPECT_EQ(chooser->EventPriorityFor(event), epMedium);

    const QString path = dir.filePath(QStringLiteral("events.ros"));
    ASSERT_TRUE(roster.SaveInternal(path, foWrite));
    ASSERT_TRUE(roster.Load(path, false));
    TDatePattern* loaded = roster.Patterns->FindName(QStringLiteral("Youth"));
    ASSERT_NE(loaded, nullptr);
    std::vector<double> expected;
    // The expected dates are every Monday and Thursday from the look-back start through the end
    // date, each at 19:00; the loop runs while d < EndDate + 1, so the end date itself is
    // included.
    const double horizon = roster.StartDate() - roster.BuildOptions.LookBackDays;
    for (double d = horizon; d < roster.EndDate() + 1; d += 1) {
        const QString name = DayNameOf(d);
        if (name == QLatin1String("Mon") || name == QLatin1String("Thu"))
            expected.push_back(d + 19.0 / 24);
    }
    const TDateArray& dates = loaded->GetDates();
    // Same count and order after the save and reload, each date lasting 2 hours.
    ASSERT_EQ(dates.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(dates[i].Date, expected[i], 1e-6);
        EXPECT_DOUBLE_EQ(dates[i].DurationHours, 2);
    }
}

TEST_F(EventEditorsTest, DeleteEventAsksAndTakesEveryReferenceAlong) {
    TDatePattern* event = ScheduledEvent().first;
    ASSERT_NE(event, nullptr);
    const QString name = event->Name();
    TPerson* person = roster.Personnel->At(0);
    // Gives the event one reference of each kind the delete question counts: a person's event
    // list, an absence rule matching the event, and an event group.
    person->AddEvent(event, epHigh);
    TDatePattern* absence = person->EnsureAbsences();
    TDateSpec* copy = absence->DateSpecs.Add();
    copy->Interval = riMatchEvent;
    copy->SetMatchEventID(event->IDX);
    TEventGroup* group = roster.EventGroups->Add();
    group->Add(event);
    int eventSlots = 0;
    for (TRole* role : roster.Roles->Items())
        for (TTimeSlot* slot : role->TimeSlots->Items())
            eventSlots += slot->GetMyEvent() == event ? 1 : 0;
    ASSERT_GT(eventSlots, 0);

    // Declined first: a single question names the event and its references, and nothing is
    // removed.
    ui.answers = {mrNo};
    EXPECT_FALSE(DeleteEvent(nullptr, roster, event));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Delete the event \"%1\"?").arg(name)));
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("1 event group")));
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("1 date pattern that copies its dates")));
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("event list")));
    EXPECT_EQ(EventNamed(name), event);

    // Accepted: every reference set up above is gone, including slot and role links, and the
    // absence loses its matching rule.
    ui.answers = {mrYes};
    EXPECT_TRUE(DeleteEvent(nullptr, roster, event));
    EXPECT_EQ(EventNamed(name), nullptr);
    EXPECT_EQ(absence->DateSpecs.Count(), 0);
    EXPECT_EQ(group->Count(), 0);
    for (const TPersonEvent& entry : person->Events)
        EXPECT_NE(entry.Event, event);
    for (TRole* role : roster.Roles->Items()) {
        for (TTimeSlot* slot : role->TimeSlots->Items())
            EXPECT_NE(slot->GetMyEventIfSet(), event);
        for (const auto& valid : role->ValidEvents)
            EXPECT_NE(valid->Event, event);
    }
    // The document still saves and loads.
    const QString path = dir.filePath(QStringLiteral("deleted.ros"));
    ASSERT_TRUE(roster.SaveInternal(path, foWrite));
    ASSERT_TRUE(roster.Load(path, false));
    EXPECT_EQ(EventNamed(name), nullptr);
}

TEST_F(EventEditorsTest, EventCommandsFollowTheRights) {
    // A non-admin login with security on; each refused command shows its own error and changes no
    // patterns.
    TCredentials limited;
    limited.SysAdmin = false;
    roster.SecurityEnabled = true;
    CurrentLogin().Credentials = &limited;
    const int before = roster.Patterns->Count();
    EXPECT_EQ(NewEvent(nullptr, roster), nullptr);
    EXPECT_FALSE(DeleteEvent(nullptr, roster, Event(0)));
    // Editing is refused once the event's edit right is withdrawn.
    Event(0)->FCanEdit = false;
    EXPECT_FALSE(EditDatePattern(nullptr, roster, *Event(0)));
    // The login is cleared before the local credentials go out of scope.
    ForgetLogin();
    EXPECT_EQ(roster.Patterns->Count(), before);
    EXPECT_EQ(ui.ShownTexts(),
              (QStringList{QStringLiteral("You are not authorised to create new events"),
                           QStringLiteral("You are not authorised to delete an event"),
                           QStringLiteral("You are not authorised to edit this event")}));
}

} // namespace
