/*
 * Checks how a period is stepped forward and back, and how the period dialog edits the roster's
 * dates and look-back settings. The table tests call NextPeriod and PreviousPeriod directly. The
 * dialog tests build a fabricated roster, drive the date fields, buttons and boxes by object name,
 * then accept and compare the roster and its total time-slot count. SetUserInteraction routes
 * messages to the scripted ui for each test and is cleared before ui is destroyed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/gui/date_field.h"
#include "app/gui/period_dialog.h"
#include "document/roster.h"
#include "domain/fabricate.h"
#include "domain/role.h"
#include "engine/time_slot.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

QDate D(int y, int m, int d) {
    return QDate(y, m, d);
}

// A period, plus the periods expected after and before it.
struct TMoveCase {
    const char* what;
    QDate start, end;
    QDate nextStart, nextEnd;
    QDate previousStart, previousEnd;
};

class PeriodMoves : public ::testing::TestWithParam<TMoveCase> {};

// A span of whole calendar months, from a first day to a last day, moves by its month count and
// ends on the target month's last day, so January gives 1–28 February. Any other span moves by its
// own length in days, so 15 January–14 February (31 days) becomes 15 February–17 March.
TEST_P(PeriodMoves, NextAndPrevious) {
    const TMoveCase& c = GetParam();
    EXPECT_EQ(NextPeriod(c.start, c.end), std::make_pair(c.nextStart, c.nextEnd)) << c.what;
    EXPECT_EQ(PreviousPeriod(c.start, c.end), std::make_pair(c.previousStart, c.previousEnd))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeriodMoves,
    ::testing::Values(TMoveCase{"January", D(2027, 1, 1), D(2027, 1, 31), D(2027, 2, 1),
                                D(2027, 2, 28), D(2026, 12, 1), D(2026, 12, 31)},
                      TMoveCase{"leap February", D(2028, 2, 1), D(2028, 2, 29), D(2028, 3, 1),
                                D(2028, 3, 31), D(2028, 1, 1), D(2028, 1, 31)},
                      TMoveCase{"30-day month", D(2027, 4, 1), D(2027, 4, 30), D(2027, 5, 1),
                                D(2027, 5, 31), D(2027, 3, 1), D(2027, 3, 31)},
                      TMoveCase{"quarter", D(2027, 1, 1), D(2027, 3, 31), D(2027, 4, 1),
                                D(2027, 6, 30), D(2026, 10, 1), D(2026, 12, 31)},
                      TMoveCase{"two months across February", D(2027, 1, 1), D(2027, 2, 28),
                                D(2027, 3, 1), D(2027, 4, 30), D(2026, 11, 1), D(2026, 12, 31)},
                      TMoveCase{"week", D(2027, 1, 3), D(2027, 1, 9), D(2027, 1, 10),
                                D(2027, 1, 16), D(2026, 12, 27), D(2027, 1, 2)},
                      TMoveCase{"first of month, not to its end", D(2027, 1, 1), D(2027, 1, 14),
                                D(2027, 1, 15), D(2027, 1, 28), D(2026, 12, 18), D(2026, 12, 31)},
                      TMoveCase{"mid-month to mid-month", D(2027, 1, 15), D(2027, 2, 14),
                                D(2027, 2, 15), D(2027, 3, 17), D(2026, 12, 15), D(2027, 1, 14)},
                      TMoveCase{"one day", D(2027, 3, 5), D(2027, 3, 5), D(2027, 3, 6),
                                D(2027, 3, 6), D(2027, 3, 4), D(2027, 3, 4)}));

class PeriodDialogTest : public ::testing::Test {
protected:
    // Twenty people, three roles, four weeks with one event each; CheckAllTimeslots runs before
    // any test counts slots.
    void SetUp() override {
        SetUserInteraction(&ui);
        TFabricateOptions options;
        options.People = 20;
        options.Roles = 3;
        options.Weeks = 4;
        options.EventsPerWeek = 1;
        FabricateRoster(roster, options);
        roster.Roles->CheckAllTimeslots();
    }
    // Cleared so nothing reaches ui after this fixture is destroyed.
    void TearDown() override { SetUserInteraction(nullptr); }

    // A missing widget fails the test with its object name and returns null.
    template <class T> T* Find(TPeriodDialog& dialog, const char* name) {
        T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Total time slots over all roles; the dialog's effect on the roles shows up as a change in
    // this sum.
    int SlotCount() {
        int count = 0;
        for (TRole* role : roster.Roles->Items())
            count += role->TimeSlots->Count();
        return count;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
};

TEST_F(PeriodDialogTest, StartAndEndPushEachOther) {
    TPeriodDialog dialog(roster);
    auto* start = Find<TDateField>(dialog, "edtStartDate");
    auto* end = Find<TDateField>(dialog, "edtEndDate");
    start->setDate(D(2027, 1, 1));
    end->setDate(D(2027, 1, 31));

    // A start after the end drags the end to it, and an end before the start drags the start back.
    start->setDate(D(2027, 2, 10));
    EXPECT_EQ(end->date(), D(2027, 2, 10));
    end->setDate(D(2027, 1, 5));
    EXPECT_EQ(start->date(), D(2027, 1, 5));

    end->setDate(D(2027, 1, 31));
    start->setDate(D(2027, 1, 1));
    // From 1–31 January the whole-month rule gives 1–28 February; two steps back then give
    // December.
    QTest::mouseClick(Find<QPushButton>(dialog, "btnNextPeriod"), Qt::LeftButton);
    EXPECT_EQ(start->date(), D(2027, 2, 1));
    EXPECT_EQ(end->date(), D(2027, 2, 28));
    QTest::mouseClick(Find<QPushButton>(dialog, "btnPreviousPeriod"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(dialog, "btnPreviousPeriod"), Qt::LeftButton);
    EXPECT_EQ(start->date(), D(2026, 12, 1));
    EXPECT_EQ(end->date(), D(2026, 12, 31));
}

TEST_F(PeriodDialogTest, MoreShowsTheLookBackGroup) {
    TPeriodDialog dialog(roster);
    dialog.show();
    auto* more = Find<QPushButton>(dialog, "btnMore");
    auto* group = Find<QGroupBox>(dialog, "grpLookBack");
    EXPECT_FALSE(group->isVisible());
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(more->text(), QStringLiteral("<<  Less"));
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_FALSE(group->isVisible());
    EXPECT_EQ(more->text(), QStringLiteral("More  >>"));

    auto* days = Find<QLineEdit>(dialog, "edtLookBackDays");
    days->clear();
    // Only digits are kept, so "1x2-3" becomes 123.
    QTest::keyClicks(days, QStringLiteral("1x2-3"));
    EXPECT_EQ(days->text(), QStringLiteral("123"));
    Find<QCheckBox>(dialog, "chkAutoCalc")->setChecked(true);
    // Auto-calculate takes over the look-back, so the days box is disabled.
    EXPECT_FALSE(days->isEnabled());
}

TEST_F(PeriodDialogTest, OkWithoutChangesLeavesTheRoster) {
    const double start = roster.StartDate();
    const int slotsBefore = SlotCount();
    TPeriodDialog dialog(roster);
    // Accepting untouched fields must not count as a change or alter the time slots.
    dialog.accept();
    EXPECT_FALSE(dialog.Changed());
    EXPECT_EQ(roster.StartDate(), start);
    EXPECT_EQ(SlotCount(), slotsBefore);
}

TEST_F(PeriodDialogTest, OkAppliesPeriodAndLookBack) {
    const int slotsBefore = SlotCount();
    const QDate oldEnd = SerialToDateTime(roster.EndDate()).date();
    TPeriodDialog dialog(roster);
    // Four weeks past the fabricated end.
    Find<TDateField>(dialog, "edtEndDate")->setDate(oldEnd.addDays(28));
    auto* days = Find<QLineEdit>(dialog, "edtLookBackDays");
    days->setText(QStringLiteral("5000"));
    Find<QCheckBox>(dialog, "chkLookBackVisible")->setChecked(true);
    dialog.accept();

    EXPECT_TRUE(dialog.Changed());
    EXPECT_EQ(roster.EndDate(), EncodeSerial(oldEnd.addDays(28)));
    // 5000 was entered, but 3000 is stored.
    EXPECT_EQ(roster.BuildOptions.LookBackDays, 3000);
    EXPECT_TRUE(roster.BuildOptions.LookBackVisible);
    EXPECT_GT(SlotCount(), slotsBefore) << "the roles follow the longer period";
}

TEST_F(PeriodDialogTest, AutoCalculateClearsTheLookBack) {
    roster.BuildOptions.LookBackDays = 30;
    TPeriodDialog dialog(roster);
    Find<QCheckBox>(dialog, "chkAutoCalc")->setChecked(true);
    dialog.accept();
    EXPECT_TRUE(dialog.Changed());
    EXPECT_TRUE(roster.BuildOptions.AutoCalcLBD);
    // Turning auto-calculate on stores 0 days in place of the earlier 30.
    EXPECT_EQ(roster.BuildOptions.LookBackDays, 0);
}

} // namespace
