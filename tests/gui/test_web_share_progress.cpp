/*
 * Checks that a web share progress window takes over progress reports from the installed
 * TQtInteraction while it exists. The first non-empty report shows the window with its message and
 * action labels, Cancel sets the stop flag, and an empty report hides the window. Once the window
 * is destroyed, reports reach the status bar forwarder again and the stop request no longer holds.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/gui/qt_interaction.h"
#include "app/gui/web_share_progress.h"
#include "foundation/user_interaction.h"
#include "tests/support/test_support.h"

TEST(WebShareProgressWindow, TakesProgressOverUntilItGoesAndItsCancelStopsTheTransfer) {
    TScopedConfig config;
    TQtInteraction ui;
    SetUserInteraction(&ui);
    QStringList statusBar;
    // The forwarder records what would reach the status bar, so an empty list while the window is
    // alive shows the reports went to the window instead.
    ui.ProgressForwarder = [&statusBar](const QString& text, int) { statusBar << text; };
    {
        TWebShareProgress progress("Open WebShare File");
        EXPECT_EQ(progress.windowTitle(), "Kestrova WebShare");
        EXPECT_FALSE(progress.isVisible());
        UserInteraction().ReportProgress("List WebShare Files...", -1);
        EXPECT_TRUE(progress.isVisible());
        EXPECT_EQ(progress.findChild<QLabel*>("lblMessage")->text(), "List WebShare Files...");
        EXPECT_EQ(progress.findChild<QLabel*>("lblAction")->text(), "Open WebShare File");
        EXPECT_TRUE(statusBar.isEmpty());

        EXPECT_FALSE(UserInteraction().StopRequested());
        QTest::mouseClick(progress.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        EXPECT_TRUE(UserInteraction().StopRequested());

        // An empty message hides the window again.
        UserInteraction().ReportProgress(QString(), -1);
        EXPECT_FALSE(progress.isVisible());
    }
    UserInteraction().ReportProgress("Saving", -1);
    EXPECT_EQ(statusBar, QStringList{"Saving"});
    EXPECT_FALSE(UserInteraction().StopRequested());
    // Uninstalled so that no later test reaches an interaction object that is about to go out of
    // scope.
    SetUserInteraction(nullptr);
}
