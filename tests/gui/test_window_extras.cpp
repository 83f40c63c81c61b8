/*
 * Covers extras of the main window, built from a copy of the sample roster. These include status
 * bar messages timed by a tick source the test controls, the toolbar's legend menu, fitting
 * columns to a small window, and the find shortcut. They also cover the About text, the commands
 * the help pages name checked against the real menus, and window placement on a small screen. The
 * fixture copies the global settings before each test and restores them afterwards. Start injects
 * the clock and turns off the backup reminder before any file is loaded.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/people_panel.h"
#include "app/gui/roster_view.h"
#include "app/gui/schedule_grid.h"
#include "document/roster.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "tests/support/test_support.h"

namespace {

// Builds paths under the source tree, where the sample roster and the help pages are read from.
QString SourceFile(const QString& path) {
    return QStringLiteral(KESTROVA_SOURCE_DIR) + u'/' + path;
}

class WindowExtrasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sample is copied into the temporary folder so that tests work on a copy.
        saved = GlobalSettings();
        ASSERT_TRUE(QFile::copy(SourceFile("examples/Sample.ros"), sample));
    }
    void TearDown() override { GlobalSettings() = saved; }

    std::unique_ptr<TMainWindow> Start(const QString& file = QString()) {
        TCommandLine line;
        line.OpenFile = file;
        auto window = std::make_unique<TMainWindow>(line);
        // The window reads time through this source, so raising now and calling IdleProcessing
        // stands for time passing. For example, now goes from 100000 to 160000 in the first test.
        window->SetTickSource([this] { return now; });
        GlobalSettings().BackupReminder = false;
        if (!file.isEmpty())
            window->LoadInitialFile();
        return window;
    }

    TGlobalSettings saved;
    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    // Initialised after dir by declaration order, so the path lands inside the temporary folder.
    QString sample = dir.filePath("Sample.ros");
    int now = 100000;
};

// Why a drop was refused stays in the status bar until the next action, not a second; other
// hints still go after a second.
TEST_F(WindowExtrasTest, ARefusalStaysUntilTheNextAction) {
    auto w = Start(sample);
    w->show();
    // Emitting the grid's StatusMessage signal directly stands for a refused drop.
    emit w->View()->ScheduleGrid()->StatusMessage(QStringLiteral("Role not valid for this Event"));
    // 60000 ticks on, the refusal is still shown, while the hint further down is gone after 1000.
    now += 60000;
    w->IdleProcessing();
    EXPECT_EQ(w->StatusText(), QStringLiteral("Role not valid for this Event"));
    // A Shift press on the grid alone must not count as the next action.
    QTest::keyClick(w->View()->ScheduleGrid(), Qt::Key_Shift);
    EXPECT_EQ(w->StatusText(), QStringLiteral("Role not valid for this Event"))
        << "a modifier held for the drop is no action";
    // A click in the people panel's view is the next action and clears the refusal.
    QTest::mouseClick(w->View()->PeoplePanel()->View()->viewport(), Qt::LeftButton);
    EXPECT_TRUE(w->StatusText().isEmpty());

    // A hint from ShowStatus clears once now has moved 1000 on and idle processing runs.
    w->ShowStatus(QStringLiteral("Importing: \"people\""));
    now += 1000;
    w->IdleProcessing();
    EXPECT_TRUE(w->StatusText().isEmpty());
}

// The toolbar's Legend explains every colour and mark the grid draws.
TEST_F(WindowExtrasTest, TheLegendExplainsTheColoursAndMarks) {
    auto w = Start();
    auto* button = w->findChild<QToolButton*>(QStringLiteral("tbLegend"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    // The legend widget is a child of the button's menu. Its entries, joined by newlines, must
    // mention each of the grid's marks.
    auto* legend = button->menu()->findChild<TScheduleLegend*>();
    ASSERT_NE(legend, nullptr);
    const QString all = legend->Entries().join(u'\n');
    for (const char* what :
         {"Vacant", "Not needed", "Rule violation", "Locked", "Preassigned", "Comment"})
        EXPECT_TRUE(all.contains(QLatin1String(what))) << what;
}

// The sample roster's roles all on view in a window the size of a 1280x800 screen.
TEST_F(WindowExtrasTest, FitColumnsShowsEverySampleRoleOnASmallScreen) {
    auto w = Start(sample);
    // With the minimum size cleared, the window can shrink to 1280x740, 60 pixels shorter than the
    // screen height named above.
    w->setMinimumSize(0, 0);
    w->resize(1280, 800 - 60);
    w->show();
    // Processing events lets the layout settle before any widths are measured.
    QApplication::processEvents();
    TScheduleGrid* grid = w->View()->ScheduleGrid();
    ASSERT_GT(grid->Model()->columnCount(), 3);
    w->Action(QStringLiteral("actFitColumns"))->trigger();
    // After the action, the header's total length must fit the viewport and each column must stay
    // wider than 20 pixels, so no role is squeezed out of sight.
    EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width());
    for (int column = 0; column < grid->Model()->columnCount(); ++column)
        EXPECT_GT(grid->columnWidth(column), 20) << column;
}

TEST_F(WindowExtrasTest, CtrlFTakesTheKeyboardToTheSearchBox) {
    auto w = Start(sample);
    w->show();
    // The window is made active so that focus can move to the search box.
    QApplication::setActiveWindow(w.get());
    QAction* find = w->Action(QStringLiteral("actFindPerson"));
    EXPECT_EQ(find->shortcut(), QKeySequence(QKeySequence::Find));
    QLineEdit* box = w->View()->PeoplePanel()->SearchBox();
    box->setText(QStringLiteral("old"));
    find->trigger();
    EXPECT_TRUE(box->hasFocus());
    // The old text is left selected, so typing replaces it.
    EXPECT_EQ(box->selectedText(), QStringLiteral("old"));
}

TEST_F(WindowExtrasTest, AboutNamesTheVersions) {
    // AboutText is static, so its contents are checked without a window; the dialog shown later
    // must carry the same text.
    const QString text = TMainWindow::AboutText();
    EXPECT_TRUE(text.contains(QStringLiteral("Version ") + QStringLiteral(KESTROVA_TEST_VERSION)));
    EXPECT_TRUE(text.contains(QStringLiteral("running with Qt ") + QString::fromLatin1(qVersion())));
    for (const char* library : {"zlib ", "OpenSSL ", "libcurl "})
        EXPECT_TRUE(text.contains(QLatin1String(library))) << library;

    auto w = Start();
    QAction* about = w->Action(QStringLiteral("actAbout"));
    EXPECT_EQ(about->text(), QStringLiteral("&About Kestrova"));
    about->trigger();
    // After trigger, the box is found as a child of the window by its object name, and it is
    // closed at the end.
    auto* box = w->findChild<QMessageBox*>(QStringLiteral("dlgAbout"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Kestrova"));
    EXPECT_EQ(box->text(), text);
    box->close();
}

// Every command the help pages name (marked as such) is in the menus, under the menu named,
// and every menu the pages speak of exists.
TEST_F(WindowExtrasTest, HelpPagesNameOnlyCommandsThatExist) {
    auto w = Start();
    // Strips '&' accelerators and a trailing "...", so "&Open..." compares as "Open".
    const auto plain = [](QString text) {
        text.remove(u'&');
        if (text.endsWith(QLatin1String("...")))
            text.chop(3);
        return text.trimmed();
    };
    // Returns the first non-separator action whose plain text equals the name, or null.
    const auto findIn = [&](const QList<QAction*>& actions, const QString& name) -> QAction* {
        for (QAction* action : actions)
            if (!action->isSeparator() && plain(action->text()) == name)
                return action;
        return nullptr;
    };
    const QStringList pages = QDir(SourceFile("app/help")).entryList({"*.html"}, QDir::Files);
    ASSERT_FALSE(pages.isEmpty());
    // In the help pages a command is marked as <b class="cmd">...</b>, and its text may span
    // lines. Levels are separated by " &gt; ", so "File &gt; Open" means the File menu and then
    // Open inside it.
    static const QRegularExpression command(QStringLiteral("<b class=\"cmd\">(.*?)</b>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Each "the X menu" phrase must name a top-level menu.
    static const QRegularExpression menu(QStringLiteral("\\bthe (\\w+) menu\\b"));
    int commands = 0;
    for (const QString& page : pages) {
        QFile file(SourceFile("app/help/" + page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        for (const auto& m : command.globalMatch(html)) {
            ++commands;
            const QStringList path =
                m.captured(1).simplified().split(QStringLiteral(" &gt; "), Qt::SkipEmptyParts);
            QList<QAction*> level = w->menuBar()->actions();
            for (const QString& step : path) {
                QAction* found = findIn(level, step);
                ASSERT_NE(found, nullptr) << page.toStdString() << ": "
                                          << m.captured(1).toStdString();
                // The next step is searched in this action's submenu. An action without a menu
                // leaves an empty list, so any further step fails.
                level = found->menu() ? found->menu()->actions() : QList<QAction*>();
            }
        }
        for (const auto& m : menu.globalMatch(html))
            EXPECT_NE(findIn(w->menuBar()->actions(), m.captured(1)), nullptr)
                << page.toStdString() << ": the " << m.captured(1).toStdString() << " menu";
    }
    // Guards against the pattern matching nothing, which would make the loop pass vacuously.
    EXPECT_GT(commands, 0);
}

// On a screen smaller than the window was made for, and with a remembered place that lies off
// the screen, the window opens inside the screen's available area, frame included.
TEST_F(WindowExtrasTest, TheWindowOpensInsideASmallScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Placement is only tested when the screen is narrower than 1200 pixels.
    ASSERT_LT(area.width(), 1200) << "the test screen is the smaller one";
    const auto inside = [&](const QWidget& w) {
        const QRect r = w.geometry();
        return r.left() >= area.left() && r.top() >= area.top() &&
               r.right() <= area.right() && r.bottom() <= area.bottom();
    };
    {
        auto first = Start();
        EXPECT_TRUE(inside(*first)) << first->width() << "x" << first->height();
    }
    // Three remembered places: far off to the bottom right, larger than any screen and off to the
    // top left, and partly past the right edge. Each is written to the settings under Form\Main
    // before a new window starts, and the window must still open inside the available area.
    for (const auto& [left, top, width, height] :
         {std::tuple{3000, 2000, 900, 700}, std::tuple{-800, -300, 2500, 1600},
          std::tuple{area.width() - 50, 40, 700, 500}}) {
        const QString key = ProductKey() + QStringLiteral("Form\\Main");
        ConfigFiles().SaveSetting(hkCurrentUser, key, QString::number(left), "Left");
        ConfigFiles().SaveSetting(hkCurrentUser, key, QString::number(top), "Top");
        ConfigFiles().SaveSetting(hkCurrentUser, key, QString::number(width), "Width");
        ConfigFiles().SaveSetting(hkCurrentUser, key, QString::number(height), "Height");
        auto w = Start();
        EXPECT_TRUE(inside(*w)) << left << "," << top << " " << width << "x" << height << " -> "
                                << w->x() << "," << w->y() << " " << w->width() << "x"
                                << w->height();
    }
}

} // namespace
