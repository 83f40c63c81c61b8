/*
 * Tests the program shell around the schedule: command-line parsing, the recent-files list and its
 * menu entries, the welcome dialog, resetting update counters and calling the external updater,
 * the message log window, help pages, and the message and backup dialogs. Tests that touch
 * configuration create a TScopedConfig first, and WriteText seeds the ini or data files they read.
 * Each test builds the object it checks, drives it through widgets found by object name or through
 * its methods, and reads the result back from that object, the stored settings or the files
 * written.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/gui/branding.h"
#include "app/gui/command_line.h"
#include "app/gui/help_viewer.h"
#include "app/gui/log_window.h"
#include "app/gui/mru_files.h"
#include "app/gui/qt_interaction.h"
#include "app/gui/web_update.h"
#include "app/gui/welcome_dialog.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "tests/support/test_support.h"

namespace {

// Creates missing parent folders first, so a file can be seeded in a fresh config or temp
// directory.
void WriteText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteAll(path, text.toUtf8());
}

} // namespace

TEST(ShellCommandLine, SwitchesAndFiles) {
    struct TCase {
        QStringList args;
        bool debug, log, lock, readOnly, beta;
        QString open, import;
    };
    // Slash switches match in any case. Loose words join with spaces into the file to open. /OPEN
    // takes only the next argument, so "stray" is dropped, and /import takes the argument after
    // it. A bare word after the switches is the file to open, and a trailing /OPEN with nothing
    // after it opens nothing.
    const TCase cases[] = {
        {{}, false, false, false, false, false, "", ""},
        {{"/debug", "/Log"}, true, true, false, false, false, "", ""},
        {{"My", "Club", "File.ros"}, false, false, false, false, false, "My Club File.ros", ""},
        {{"/OPEN", "a b.ros", "stray"}, false, false, false, false, false, "a b.ros", ""},
        {{"/import", "people.csv", "/ReadOnly", "/LOCK", "/beta", "x.ros"},
         false,
         false,
         true,
         true,
         true,
         "x.ros",
         "people.csv"},
        {{"/OPEN"}, false, false, false, false, false, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TCommandLine r = TCommandLine::Parse(c.args);
        EXPECT_EQ(r.Debug, c.debug);
        EXPECT_EQ(r.Log, c.log);
        EXPECT_EQ(r.Lock, c.lock);
        EXPECT_EQ(r.ReadOnly, c.readOnly);
        EXPECT_EQ(r.Beta, c.beta);
        EXPECT_EQ(r.OpenFile, c.open);
        EXPECT_EQ(r.ImportFile, c.import);
    }
    // Each switch sets its own bit, so both together give the union. The cast is needed because a
    // single flag is an enum value while DebugFlags() returns int.
    EXPECT_EQ(TCommandLine::Parse({"/DEBUG", "/LOG"}).DebugFlags(), dfDebug | dfLog);
    EXPECT_EQ(TCommandLine::Parse({"/LOG"}).DebugFlags(), int(dfLog));
}

// --help and --version answer instead of starting; a file after /OPEN or /IMPORT is a file
// whatever its name, and the desktop's "/OPEN %f" without a file opens nothing.
TEST(ShellCommandLine, HelpAndVersionBesideFiles) {
    struct TCase {
        QStringList args;
        bool help, version;
        QString open, import;
    };
    // "-h" after a file still asks for help and keeps the file. After /OPEN or /import, even
    // "--help" or "-h" is taken as a file name. "--HELP" is not help, so dash options match case
    // exactly, unlike the slash switches. A path starting with "/" after /OPEN is a file, not a
    // switch.
    const TCase cases[] = {
        {{"--help"}, true, false, "", ""},
        {{"x.ros", "-h"}, true, false, "x.ros", ""},
        {{"--version"}, false, true, "", ""},
        {{"/OPEN", "--help"}, false, false, "--help", ""},
        {{"/import", "--version", "/open", "-h"}, false, false, "-h", "--version"},
        {{"--HELP"}, false, false, "--HELP", ""},
        {{"/OPEN", "/home/x/My Club.ros"}, false, false, "/home/x/My Club.ros", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TCommandLine r = TCommandLine::Parse(c.args);
        EXPECT_EQ(r.Help, c.help);
        EXPECT_EQ(r.Version, c.version);
        EXPECT_EQ(r.OpenFile, c.open);
        EXPECT_EQ(r.ImportFile, c.import);
    }
}

TEST(ShellRecentFiles, AddKeepsNewestFirstWithoutRepeats) {
    TMRUFiles mru;
    // Nine adds to an eight-entry list keep f9 down to f2, newest first, and drop f1.
    for (int i = 1; i <= 9; ++i)
        mru.Add(QStringLiteral("/r/f%1.ros").arg(i));
    ASSERT_EQ(mru.Files().size(), 8);
    EXPECT_EQ(mru.Files().first(), "/r/f9.ros");
    EXPECT_EQ(mru.Files().last(), "/r/f2.ros");

    // Adding the same path in other case moves it to the front under the new spelling without a
    // second entry, so paths compare without regard to case.
    mru.Add("/R/F5.ROS");
    EXPECT_EQ(mru.Files().size(), 8);
    EXPECT_EQ(mru.Files().first(), "/R/F5.ROS");
    EXPECT_EQ(mru.Files().filter("f5", Qt::CaseInsensitive).size(), 1);

    // An empty path is ignored.
    mru.Add(QString());
    EXPECT_EQ(mru.Files().first(), "/R/F5.ROS");
}

TEST(ShellRecentFiles, ReadStopsAtFirstEmptyAndSkipsRepeats) {
    TScopedConfig config;
    // File4 is empty, so reading stops there and /c.ros is never read. /A.ros repeats /a.ros in
    // other case and is skipped.
    WriteText(config.UserDir() + "/Kestrova.ini",
              "[MRUFiles]\nFile1=/a.ros\nFile2=/b.ros\nFile3=/A.ros\nFile4=\nFile5=/c.ros\n");
    TMRUFiles mru;
    mru.Read();
    EXPECT_EQ(mru.Files(), QStringList({"/a.ros", "/b.ros"}));
}

TEST(ShellRecentFiles, WriteReadRoundTripAndLegacyFallback) {
    TScopedConfig config;
    // No user ini exists yet, so Read falls back to the legacy store file.
    WriteText(ConfigFiles().LegacyStoreFile(),
              "[HKEY_CURRENT_USER\\Software\\Orvane\\Kestrova\\MRUFiles]\n"
              "File1=/old1.ros\nFile2=/old2.ros\n");
    TMRUFiles mru;
    mru.Read();
    EXPECT_EQ(mru.Files(), QStringList({"/old1.ros", "/old2.ros"}));

    mru.Add("/new.ros");
    mru.Remove("/old2.ros");
    ASSERT_TRUE(mru.Write());
    // Writing goes to the user ini, which a fresh list reads back after ResetConfigFiles, newest
    // first.
    ResetConfigFiles();
    TMRUFiles again;
    again.Read();
    EXPECT_EQ(again.Files(), QStringList({"/new.ros", "/old1.ros"}));
    // Fewer entries than before leave no stale values behind.
    again.Clear();
    again.Add("/only.ros");
    ASSERT_TRUE(again.Write());
    TIniFile ini(config.UserDir() + "/Kestrova.ini");
    // A shorter list rewrites the section, so only File1 remains.
    EXPECT_EQ(ini.ReadSection("MRUFiles"), QStringList({"File1"}));
}

TEST(ShellRecentFiles, MenuEntriesFollowTheAnchor) {
    QMenu menu;
    QAction* first = menu.addAction("First");
    QAction* anchor = menu.addSeparator();
    QAction* last = menu.addAction("Last");
    TMRUFiles mru;
    mru.Attach(&menu, anchor);
    // An empty list adds no entries and no separator.
    EXPECT_EQ(menu.actions().size(), 3); // nothing to show yet

    mru.Add("/x/one.ros");
    mru.Add("/x/two.ros");
    // Entries go right after the anchor, numbered &1 onward, newest first. A separator follows
    // them, ahead of the rest of the menu.
    const QList<QAction*> a = menu.actions();
    ASSERT_EQ(a.size(), 6);
    EXPECT_EQ(a[0], first);
    EXPECT_EQ(a[1], anchor);
    EXPECT_EQ(a[2]->text(), "&1 /x/two.ros");
    EXPECT_EQ(a[2]->statusTip(), "Opens /x/two.ros");
    EXPECT_EQ(a[3]->text(), "&2 /x/one.ros");
    EXPECT_TRUE(a[4]->isSeparator());
    EXPECT_EQ(a[5], last);

    // Triggering an entry emits FileClicked with that entry's path.
    QSignalSpy clicked(&mru, &TMRUFiles::FileClicked);
    a[3]->trigger();
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), "/x/one.ros");

    // Prune keeps the paths the predicate accepts, so only two.ros remains. The menu drops to one
    // entry plus its separator.
    mru.Prune([](const QString& f) { return f.contains("two"); });
    EXPECT_EQ(mru.Files(), QStringList({"/x/two.ros"}));
    EXPECT_EQ(menu.actions().size(), 5);
}

class ShellWelcome : public ::testing::Test {
protected:
    TScopedConfig config;
    QTemporaryDir dir;
    QString programFolder = dir.filePath("program");

    // ShowStartup is set before each test because the OK test stores false into it.
    void SetUp() override {
        QDir().mkpath(programFolder);
        GlobalSettings().ShowStartup = true;
    }
    void TearDown() override { GlobalSettings().LastFileName.clear(); }
};

TEST_F(ShellWelcome, RecentAndSampleFollowTheFiles) {
    const QString last = dir.filePath("last.ros");
    WriteText(last, "x");
    WriteText(programFolder + "/Sample.ros", "x");
    GlobalSettings().LastFileName = last;
    // Recent is enabled and chosen when LastFileName exists. Sample is enabled when Sample.ros
    // lies in the program folder.
    TWelcomeDialog present(nullptr, programFolder);
    auto* recent = present.findChild<QRadioButton*>("rbRecent");
    EXPECT_TRUE(recent->isEnabled());
    EXPECT_TRUE(recent->isChecked());
    EXPECT_TRUE(present.findChild<QRadioButton*>("rbSample")->isEnabled());
    EXPECT_EQ(present.Choice(), wcRecent);
    EXPECT_EQ(present.SampleFile(), programFolder + "/Sample.ros");

    QFile::remove(last);
    QFile::remove(programFolder + "/Sample.ros");
    // With both files gone, both options are disabled and the wizard is chosen.
    TWelcomeDialog missing(nullptr, programFolder);
    EXPECT_FALSE(missing.findChild<QRadioButton*>("rbRecent")->isEnabled());
    EXPECT_FALSE(missing.findChild<QRadioButton*>("rbSample")->isEnabled());
    EXPECT_TRUE(missing.findChild<QRadioButton*>("rbNewWizard")->isChecked());
    EXPECT_EQ(missing.Choice(), wcNewWithWizard);
    EXPECT_EQ(missing.windowTitle(), "Kestrova");
    EXPECT_EQ(missing.findChild<QLabel*>("lblWelcome")->text(), "Welcome to Kestrova");
}

TEST_F(ShellWelcome, OkStoresShowStartupAndCancelDoesNot) {
    {
        TWelcomeDialog dialog(nullptr, programFolder);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QRadioButton*>("rbExisting"), Qt::LeftButton);
        dialog.findChild<QCheckBox*>("chkShowStartup")->setChecked(false);
        // Rejecting discards the unticked box, so ShowStartup stays true.
        dialog.reject();
        EXPECT_TRUE(GlobalSettings().ShowStartup);
    }
    TWelcomeDialog dialog(nullptr, programFolder);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QRadioButton*>("rbExisting"), Qt::LeftButton);
    EXPECT_EQ(dialog.Choice(), wcExisting);
    dialog.findChild<QCheckBox*>("chkShowStartup")->setChecked(false);
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(GlobalSettings().ShowStartup);
    // OK stores the unticked box both in GlobalSettings and in the configuration. Reading it with
    // a default of true returns false, so the value was really written.
    EXPECT_FALSE(TGlobalIO::GetBoolSetting("ShowStartup", true));
    GlobalSettings().ShowStartup = true;
}

TEST(ShellUpdate, ResetCountersSetsEveryCounterToZero) {
    TScopedConfig config;
    const QString file = config.UserDir() + "/tolvar.ini";
    EXPECT_EQ(TolvarSettingsFile(), file);
    // Every key whose name begins with "Counter" in any case, in any section, becomes "0". Server
    // and Shown keep their values.
    WriteText(file, "[Update]\nCounter=3\nCounterjoe=5\nServer=http://x\n"
                    "[Campaign]\ncounterNews=2\nShown=4\n");
    QString message;
    EXPECT_TRUE(ResetUpdateCounters(&message));
    EXPECT_EQ(message, "All AutoUpdate flags have been reset!");
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Update", "Counter", ""), "0");
    EXPECT_EQ(ini.ReadString("Update", "Counterjoe", ""), "0");
    EXPECT_EQ(ini.ReadString("Campaign", "counterNews", ""), "0");
    EXPECT_EQ(ini.ReadString("Update", "Server", ""), "http://x");
    EXPECT_EQ(ini.ReadString("Campaign", "Shown", ""), "4");
}

TEST(ShellUpdate, MissingUpdaterIsLoggedAndReported) {
    TScopedConfig config;
    TScriptedInteraction ui;
    // The debug flag is needed for the failure to be logged. It is turned off again before the
    // assertions.
    SetDebugFlags(dfDebug);
    const int result = CallWebUpdate("http://example.invalid/update.txt");
    SetDebugFlags(0);
    // With no updater program installed, the call returns nonzero, and the last log line ends with
    // the URL and that code.
    EXPECT_NE(result, 0);
    ASSERT_FALSE(ui.logWindow.isEmpty());
    EXPECT_TRUE(ui.logWindow.last().endsWith(
        "Tolvar(http://example.invalid/update.txt) return code=" + QString::number(result)));
}

TEST(ShellLogWindow, ButtonsClearCopyAndOpen) {
    TScopedConfig config;
    TfmDebug window;
    window.show();
    EXPECT_EQ(window.windowTitle(), "Messages");
    window.AddLine("first line");
    window.AddLine("second line");
    // Lines are joined with single newlines, with no trailing one.
    EXPECT_EQ(window.Text(), "first line\nsecond line");

    QString opened;
    // Replacing OpenFile keeps the test from launching a real editor and captures the file it is
    // handed.
    window.OpenFile = [&opened](const QString& file) {
        opened = file;
        return true;
    };
    auto* editor = window.findChild<QPushButton*>("btnOpenInNotepad");
    EXPECT_EQ(editor->text(), "Open in Text Editor");
    QTest::mouseClick(editor, Qt::LeftButton);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(opened.endsWith(".txt"));
    // The button first writes the lines to a .txt file and then passes that file on.
    EXPECT_EQ(QString::fromUtf8(ReadAll(opened)), "first line\nsecond line");

    QTest::mouseClick(window.findChild<QPushButton*>("btnCopyAll"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first line\nsecond line");

    QTest::mouseClick(window.findChild<QPushButton*>("btnClear"), Qt::LeftButton);
    EXPECT_TRUE(window.Text().isEmpty());
}

// A desktop without a program for text files is named as such, never passed over in silence.
TEST(ShellLogWindow, NoEditorToOpenTheLinesIsSaid) {
    TScopedConfig config;
    TScriptedInteraction ui;
    TfmDebug window;
    window.AddLine("a line");
    // Reporting failure from OpenFile makes OpenInEditor return an empty path and show one message
    // naming the .txt file.
    window.OpenFile = [](const QString&) { return false; };
    EXPECT_TRUE(window.OpenInEditor().isEmpty());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith("No text editor is set up on this desktop to open "));
    EXPECT_TRUE(ui.shown[0].text.endsWith(".txt"));
}

TEST(ShellLogWindow, DebugLogReachesTheWindowThroughTheFrontEnd) {
    TScopedConfig config;
    TQtInteraction ui;
    // Installs the Qt front end so DebugLog output reaches its log window. It is removed at the
    // end so later tests do not use it.
    SetUserInteraction(&ui);
    // A line starting with "#" is shown without any debug flag, and it makes the window visible.
    DebugLog("#always shown");
    TfmDebug* window = ui.LogWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Text().endsWith("#always shown"));
    DebugLog("not shown without /DEBUG");
    EXPECT_FALSE(window->Text().contains("not shown"));
    SetDebugFlags(dfDebug);
    // With the debug flag on, "CLR" empties the window instead of being added to it.
    DebugLog("CLR");
    SetDebugFlags(0);
    EXPECT_TRUE(window->Text().isEmpty());
    SetUserInteraction(nullptr);
}

TEST(ShellHelp, PagesOfTheProgramAndTheirFallback) {
    const QString program = QStringLiteral(KESTROVA_SOURCE_DIR) + "/app";
    // Topics with their own page resolve under the program's help folder. An unknown topic falls
    // back to index.html.
    for (int topic : {140, 800}) {
        const QString page = HelpPageFile(topic, program);
        EXPECT_TRUE(page.endsWith(QStringLiteral("/help/%1.html").arg(topic)))
            << page.toStdString();
    }
    EXPECT_TRUE(HelpPageFile(12345, program).endsWith("/help/index.html"));
    QTemporaryDir empty;
    // A folder without help yields an empty path, and ShowHelpTopic returns false.
    EXPECT_TRUE(HelpPageFile(140, empty.path()).isEmpty());
    EXPECT_FALSE(ShowHelpTopic(140, false, empty.path()));
}

TEST(ShellHelp, WaitingHelpSitsAtTheRightEdge) {
    const QString program = QStringLiteral(KESTROVA_SOURCE_DIR) + "/app";
    // The second argument set to true places the window at the right edge: 650 wide, 20 from the
    // top, and 100 shorter than the screen. On a 1920x1080 screen that is x 1270, y 20, 650 by
    // 980.
    ASSERT_TRUE(ShowHelpTopic(800, true, program));
    QWidget* help = HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "Kestrova Help");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(help->geometry(), QRect(screen.width() - 650, 20, 650, screen.height() - 100));
    help->close();
}

TEST(ShellInteraction, MessageBoxesAnswerWithTheButtonPressed) {
    TQtInteraction ui;
    struct TCase {
        TMsgButtons buttons;
        QMessageBox::StandardButton press;
        TModalResult expected;
    };
    const TCase cases[] = {
        {mbYesNoCancel, QMessageBox::No, mrNo},
        {mbYesNoCancel, QMessageBox::Cancel, mrCancel},
        {mbYesNo, QMessageBox::Yes, mrYes},
        {mbOKCancel, QMessageBox::Ok, mrOK},
    };
    TBranding renamed = DefaultBranding();
    renamed.Title = "Acme Rota";
    SetBranding(renamed);
    for (const TCase& c : cases) {
        QString title, text;
        // Fires once ShowMessage's modal box is running and presses the chosen button. The ASSERT
        // only returns from this lambda.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            box->button(c.press)->click();
        });
        EXPECT_EQ(ui.ShowMessage("Kestrova", "Save changes?", mtConfirmation, c.buttons),
                  c.expected);
        // The caption passed to ShowMessage is replaced by the branding title.
        EXPECT_EQ(title, "Acme Rota");
        EXPECT_EQ(text, "Save changes?");
    }
    SetBranding(DefaultBranding());
}

TEST(ShellInteraction, BackupDialogReturnsTheEditedChoice) {
    TBackupDialog dialog(nullptr, "Backup Reminder", "/t/a.ros", true);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Backup Reminder");
    auto* target = dialog.findChild<QLineEdit*>("edtTarget");
    auto* remind = dialog.findChild<QCheckBox*>("chkRemind");
    EXPECT_EQ(target->text(), "/t/a.ros");
    EXPECT_EQ(remind->text(), "&Remind to back up on close ");
    EXPECT_TRUE(remind->isChecked());
    // The edited path and the unticked box come back in Choice together with mrNo.
    target->setText("/t/b.ros");
    remind->setChecked(false);
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnNo"), Qt::LeftButton);
    const TBackupChoice no = dialog.Choice();
    EXPECT_EQ(no.result, mrNo);
    EXPECT_EQ(no.target, "/t/b.ros");
    EXPECT_FALSE(no.remind);

    TBackupDialog other(nullptr, "Backup", "/t/a.ros", false);
    other.show();
    // Cancel gives mrCancel and also rejects the dialog itself.
    QTest::mouseClick(other.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    EXPECT_EQ(other.Choice().result, mrCancel);
    EXPECT_EQ(other.result(), QDialog::Rejected);
}
