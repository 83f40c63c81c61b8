/*
 * Drives the auto-fill parameter dialog, the build progress window, TAutoFillRun and
 * RunAutoFillCommand through real widgets that are looked up by object name. Each test saves and
 * restores the global settings, installs a scripted interaction that captures messages, forces one
 * worker and seeds the engine's random source, so every run repeats. Fabricate builds a 24-person,
 * 3-role, 4-week roster whose only stop condition is 4 iterations. The tests check which dialog
 * buttons write options back, how criteria are listed and saved, how scores are formatted per
 * locale, and how Stop, limits, quick fill and dialog answers end a run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app/gui/auto_fill_command.h"
#include "app/gui/build_dialog.h"
#include "app/gui/build_progress.h"
#include "document/roster.h"
#include "domain/fabricate.h"
#include "engine/random.h"
#include "foundation/settings.h"
#include "tests/support/test_support.h"

namespace {

// A widget that is not found records a non-fatal failure naming it, and the null pointer is still
// returned to the caller.
template <class T> T* Child(QWidget* parent, const char* name) {
    T* widget = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QStringList ListTexts(QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// Reads the text form of the criteria, which holds pairs of a criterion index and T or F for
// ticked, as the tests below use it.
TOptimisePrefs Prefs(const char* text) {
    TOptimisePrefs prefs;
    ReadOptimisePrefs(QString::fromLatin1(text), prefs);
    return prefs;
}

class AutoFillWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GlobalSettings();
        // One pass after another unless a test asks for more workers: the machine's cores
        // must not decide what a test sees.
        GlobalSettings().AutoFillThreads = 1;
        SetUserInteraction(&ui);
        // A fixed seed makes the fabricated passes, and so the pass counts and scores, the same on
        // every run.
        SeedEngineRandom(11);
    }
    void TearDown() override {
        SetUserInteraction(nullptr);
        GlobalSettings() = saved;
    }

    void Fabricate() {
        TFabricateOptions options;
        options.People = 24;
        options.Roles = 3;
        options.Weeks = 4;
        options.EventsPerWeek = 1;
        FabricateRoster(roster, options);
        TBuildOptions& bo = roster.BuildOptions;
        // With the time, no-change and usage conditions off, only the 4-iteration limit ends a run
        // unless a test overrides it.
        bo.StopOnIteration = true;
        bo.IterationLimit = 4;
        bo.StopOnTime = false;
        bo.StopOnNoChange = false;
    }

    // The text of the best-scores grid as label=value lines.
    static QStringList GridRows(TfmBuildProgress* window) {
        auto* grid = Child<QTableWidget>(window, "grdBestScores");
        QStringList rows;
        for (int r = 0; r < grid->rowCount(); ++r)
            rows << grid->item(r, 0)->text() + u'=' + grid->item(r, 1)->text();
        return rows;
    }

    TScopedConfig config;
    TGlobalSettings saved;
    TScriptedInteraction ui;
    TRoster roster;
    QWidget parent;
};

TEST_F(AutoFillWindowsTest, StartStoresTheEditsAndTheOtherButtonsStoreNothing) {
    // Each button gets a fresh dialog and the same edits, so only the button that is pressed
    // differs.
    for (const char* button : {"btnStart", "btnQuickFill", "btnCancel"}) {
        TBuildOptions options;
        options.OptimisePrefs = Prefs("0;T;1;T;2;T;3;F;4;F;");
        options.StopOnIteration = false;
        const TBuildOptions before = options;
        TfmBuild dialog(roster, options);
        auto* list = Child<QListWidget>(&dialog, "lstCriteria");
        // Selecting row 2 and pressing Up gives the order 0,2,1,3,4; unticking row 0 then turns
        // "0;T;" into "0;F;", which is the text expected on Start.
        list->setCurrentRow(2);
        QTest::mouseClick(Child<QWidget>(&dialog, "btnUp"), Qt::LeftButton);
        list->item(0)->setCheckState(Qt::Unchecked);
        Child<QSpinBox>(&dialog, "edtIterationLimit")->setValue(35);
        // Zero turns its stop condition off and 35 turns the iteration condition on, each checked
        // after Start.
        Child<QSpinBox>(&dialog, "edtNoChangeLimit")->setValue(0);
        QTest::mouseClick(Child<QPushButton>(&dialog, button), Qt::LeftButton);

        if (QLatin1String(button) == QLatin1String("btnStart")) {
            EXPECT_EQ(dialog.Answer(), baStart);
            EXPECT_EQ(OptimisePrefsText(options.OptimisePrefs),
                      QStringLiteral("0;F;2;T;1;T;3;F;4;F;"));
            EXPECT_TRUE(options.StopOnIteration) << "a positive limit ticks its condition";
            EXPECT_EQ(options.IterationLimit, 35);
            EXPECT_FALSE(options.StopOnNoChange) << "a zero limit unticks its condition";
        } else {
            EXPECT_EQ(dialog.Answer(), QLatin1String(button) == QLatin1String("btnQuickFill")
                                           ? baQuickFill
                                           : baCancel);
            // Quick Fill and Cancel must leave every option equal to the copy taken before the
            // dialog opened.
            EXPECT_EQ(options, before) << button;
        }
    }
}

TEST_F(AutoFillWindowsTest, CostsListedOnlyWithCostingAndKeptWhenHidden) {
    TBuildOptions options;
    options.OptimisePrefs = Prefs("4;T;3;F;0;T;1;T;2;F;");

    // With costing off, the criterion listed first in the saved text, index 4, is not shown; on
    // Start it is kept, moved to the end with its tick.
    GlobalSettings().CostingEnabled = false;
    {
        TfmBuild dialog(roster, options);
        EXPECT_EQ(
            ListTexts(Child<QListWidget>(&dialog, "lstCriteria")),
            QStringList({OptimiseTypeCaption(otParticipation), OptimiseTypeCaption(otVacancies),
                         OptimiseTypeCaption(otAssociations), OptimiseTypeCaption(otUsage)}));
        QTest::mouseClick(Child<QPushButton>(&dialog, "btnStart"), Qt::LeftButton);
        EXPECT_EQ(OptimisePrefsText(options.OptimisePrefs), QStringLiteral("3;F;0;T;1;T;2;F;4;T;"));
    }

    GlobalSettings().CostingEnabled = true;
    TfmBuild dialog(roster, options);
    auto* list = Child<QListWidget>(&dialog, "lstCriteria");
    EXPECT_EQ(list->count(), 5);
    // With costing on, all five criteria are listed; Set Default followed by Start stores the
    // default prefs of a fresh TBuildOptions.
    QTest::mouseClick(Child<QPushButton>(&dialog, "btnSetDefault"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(&dialog, "btnStart"), Qt::LeftButton);
    EXPECT_EQ(options.OptimisePrefs, TBuildOptions().OptimisePrefs);
}

TEST_F(AutoFillWindowsTest, UsageLimitTicksItsBox) {
    TBuildOptions options;
    options.StopOnUsage = false;
    TfmBuild dialog(roster, options);
    auto* usage = Child<QLineEdit>(&dialog, "edtUsageLimit");
    usage->clear();
    // Typing a usage limit ticks its box at once, before Start is pressed.
    QTest::keyClicks(usage, QStringLiteral("0.25"));
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "chkStopOnUsage")->isChecked());
    QTest::mouseClick(Child<QPushButton>(&dialog, "btnStart"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(options.UsageLimit, 0.25);
}

TEST_F(AutoFillWindowsTest, BestScoresEnabledFirstFormattedForTheLocale) {
    // Ticked criteria 2 and 1 come first, then unticked 0 and 3; criterion 4 has no row while
    // costing is off.
    roster.BuildOptions.OptimisePrefs = Prefs("2;T;0;F;1;T;3;F;4;F;");
    roster.LastUsage = 0.123456;
    roster.LastAssocScore = -3.7;
    roster.LastVacantSlots = 4;
    roster.LastParticipants = 17;
    roster.LastCosts = 12.5;
    GlobalSettings().CostingEnabled = false;
    TfmBuildProgress window;
    window.ShowBestScores(roster);
    // 0.123456 shows as 12.346 percent with three decimals, and -3.7 shows as -3, cut to its
    // integer part rather than rounded.
    EXPECT_EQ(GridRows(&window), QStringList({"Avg Usage Error=12.346%", "Association Score=-3",
                                              "Vacancies=4", "Total Participants=17"}));

    GlobalSettings().CostingEnabled = true;
    GlobalSettings().CurrencyPrefix = QStringLiteral("$");
    QLocale::setDefault(QLocale(QLocale::German));
    window.ShowBestScores(roster);
    const QStringList rows = GridRows(&window);
    // The default locale goes back to C before the assertions, so a failing check cannot leave
    // German formatting to later tests.
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], QStringLiteral("Avg Usage Error=12,346%"));
    EXPECT_EQ(rows[4], QStringLiteral("Cost=$12,50"));
}

TEST_F(AutoFillWindowsTest, StopKeepsTheBestScheduleAndShowsItsScores) {
    Fabricate();
    TAutoFillRun run(&parent, roster);
    int refreshes = 0;
    run.Refresh = [&] { ++refreshes; };
    run.AskParameters = [](TBuildOptions& options) {
        // The limit is raised to 50 so that the Stop click after pass 3 ends the run rather than
        // the limit.
        options.IterationLimit = 50;
        return baStart;
    };
    bool visibleDuringRun = false;
    run.AfterPass = [&](int pass, bool) {
        TfmBuildProgress* window = BuildProgressWindow();
        ASSERT_NE(window, nullptr);
        visibleDuringRun = window->isVisible();
        if (pass == 3)
            QTest::mouseClick(Child<QPushButton>(window, "btnStop"), Qt::LeftButton);
    };
    const TFillResult result = run.Run(false);

    EXPECT_EQ(result.End, feStopped);
    EXPECT_EQ(result.Passes, 3);
    EXPECT_TRUE(visibleDuringRun);
    // The run refreshes the view once for each improvement and once more.
    EXPECT_EQ(refreshes, result.Improvements + 1);
    // The best schedule is the one in place, and the window shows its scores.
    EXPECT_EQ(roster.VacantSlots(), roster.LastVacantSlots);
    TfmBuildProgress* window = BuildProgressWindow();
    EXPECT_TRUE(GridRows(window).contains(QStringLiteral("Vacancies=") +
                                          QString::number(roster.LastVacantSlots)));
    EXPECT_EQ(Child<QLabel>(window, "lblIteration")->text(), QStringLiteral("3"));
    // A stopped run hides the window, while a run that hits a limit leaves it open with a message.
    EXPECT_FALSE(window->isVisible()) << "a stopped run has no closing message";
}

// The AutoFillThreads setting gives the workers; the window counts the passes of all of them,
// and Stop ends the run after the pass it came in, as with one worker.
TEST_F(AutoFillWindowsTest, PassesOfSeveralWorkersAreShownAndStopped) {
    // Two workers; the label still counts the passes of both together, as the expected "1","2","3"
    // shows.
    GlobalSettings().AutoFillThreads = 2;
    Fabricate();
    TAutoFillRun run(&parent, roster);
    run.AskParameters = [](TBuildOptions& options) {
        options.IterationLimit = 50;
        return baStart;
    };
    QStringList shown;
    run.AfterPass = [&](int pass, bool) {
        TfmBuildProgress* window = BuildProgressWindow();
        ASSERT_NE(window, nullptr);
        shown << Child<QLabel>(window, "lblIteration")->text();
        if (pass == 3)
            QTest::mouseClick(Child<QPushButton>(window, "btnStop"), Qt::LeftButton);
    };
    const TFillResult result = run.Run(false);

    EXPECT_EQ(result.Threads, 2);
    EXPECT_EQ(result.End, feStopped);
    EXPECT_EQ(result.Passes, 3);
    EXPECT_EQ(shown, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(roster.VacantSlots(), roster.LastVacantSlots);
    EXPECT_DOUBLE_EQ(roster.Variation(), roster.LastVariation);
}

TEST_F(AutoFillWindowsTest, LimitReachedLeavesTheMessageAndClose) {
    Fabricate();
    TAutoFillRun run(&parent, roster);
    // The options are left as they are, so the 4-iteration limit from Fabricate ends the run after
    // exactly 4 passes.
    run.AskParameters = [](TBuildOptions&) { return baStart; };
    const TFillResult result = run.Run(false);

    EXPECT_EQ(result.Passes, 4);
    TfmBuildProgress* window = BuildProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* message = Child<QLabel>(window, "pnlMessage");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("\"Iterations\" limit reached"));
    EXPECT_EQ(Child<QProgressBar>(window, "barMain")->value(), 4);
    auto* close = Child<QPushButton>(window, "btnStop");
    // After a limit ends the run, the Stop button reads Close and hides the window when it is
    // clicked.
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(AutoFillWindowsTest, QuickFillRunsOnePassAndKeepsTheLimits) {
    Fabricate();
    const TBuildOptions before = roster.BuildOptions;
    int refreshes = 0;
    // The true argument asks for a quick fill: a single pass is run, the bar maximum is 1, and the
    // stored limits are left untouched.
    EXPECT_TRUE(RunAutoFillCommand(&parent, roster, true, [&] { ++refreshes; }));
    EXPECT_EQ(roster.Iterations, 1);
    EXPECT_EQ(roster.BuildOptions.StopOnIteration, before.StopOnIteration);
    EXPECT_EQ(roster.BuildOptions.IterationLimit, before.IterationLimit);
    EXPECT_GE(refreshes, 1);
    EXPECT_EQ(Child<QProgressBar>(BuildProgressWindow(), "barMain")->maximum(), 1);
    EXPECT_FALSE(BuildProgressWindow()->isVisible());
    // Undo succeeds because the quick fill left a change to undo.
    EXPECT_TRUE(RunUndoAutoFill(roster));
}

TEST_F(AutoFillWindowsTest, ParameterDialogAnswersDriveTheRun) {
    Fabricate();
    auto answerWith = [](const char* button) {
        // The zero-delay timer fires only once the modal dialog's own event loop is running, so
        // activeModalWidget is then the parameter dialog.
        QTimer::singleShot(0, [button] {
            auto* dialog = qobject_cast<TfmBuild*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
        });
    };

    answerWith("btnCancel");
    // Cancel returns false and runs no pass, while Quick Fill runs exactly one.
    EXPECT_FALSE(RunAutoFillCommand(&parent, roster, false, {}));
    EXPECT_EQ(roster.Iterations, 0);

    answerWith("btnQuickFill");
    EXPECT_TRUE(RunAutoFillCommand(&parent, roster, false, {}));
    EXPECT_EQ(roster.Iterations, 1);
}

TEST_F(AutoFillWindowsTest, NoDatesMessageReachesTheFrontEnd) {
    // Nothing is fabricated, so the empty roster has no active events; the command fails with
    // exactly one message and shows no progress window.
    EXPECT_FALSE(RunAutoFillCommand(&parent, roster, true, {}));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(
        QStringLiteral("There are no active (ticked) events in the current period.")));
    EXPECT_TRUE(!BuildProgressWindow() || !BuildProgressWindow()->isVisible());
}

} // namespace
