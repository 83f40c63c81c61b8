/*
 * Drives the main window through its file commands, hooks and idle processing, and checks the
 * results that can be seen from outside. These are the window title, the state of its actions, the
 * roster's file name and changed flag, the questions that were shown, and the bytes or settings
 * left on disk. Each test gets a new fixture: a scoped config, a scripted interaction that records
 * questions and answers them in order, a new temporary folder holding two copies of the sample
 * roster, and a hand-moved clock. Windows are built as main() would build them, then driven
 * directly, with no event loop.
 */
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/mru_files.h"
#include "app/gui/roster_view.h"
#include "app/gui/schedule_grid.h"
#include "app/gui/welcome_dialog.h"
#include "document/roster.h"
#include "document/roster_controller.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "tests/support/test_support.h"

namespace {

// The macro gives the source folder as a string literal. Tests only ever copy from this path, so
// the shipped sample is never written.
QString SampleSource() {
    return QStringLiteral(KESTROVA_SOURCE_DIR) + "/examples/Sample.ros";
}

} // namespace

// Members are initialised in the order they are declared. dir must stay above sample and other,
// because those two paths are built from it.
class MainWindowTest : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    // These paths name files that SetUp creates. Nothing exists at them when the fixture is
    // constructed.
    QString sample = dir.filePath("Sample.ros");
    QString other = dir.filePath("Other.ros");
    // The window's tick source reads this value. Tests add milliseconds to it; for example, the
    // auto-save test adds 5 * 60000 for five minutes.
    int now = 100000;

    // QFile::copy does not overwrite an existing file, so each copy works only because the folder
    // is new for each test. A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(SampleSource(), sample));
        ASSERT_TRUE(QFile::copy(SampleSource(), other));
    }

    // A window as main() makes it, with a clock the test moves and no backup reminder.
    std::unique_ptr<TMainWindow> Start(TCommandLine commandLine, bool loadInitial = true) {
        auto window = std::make_unique<TMainWindow>(commandLine);
        // The lambda captures this, not a copy of now. Later changes to now are therefore seen on
        // every call, and the window must not outlive the fixture.
        window->SetTickSource([this] { return now; });
        GlobalSettings().BackupReminder = false;
        // With loadInitial false, the test can set settings or hooks such as RunWelcome first, and
        // then call LoadInitialFile itself.
        if (loadInitial)
            window->LoadInitialFile();
        return window;
    }

    std::unique_ptr<TMainWindow> StartWith(const QString& file) {
        TCommandLine c;
        c.OpenFile = file;
        return Start(c);
    }

    static TCommandLine Switches(const QStringList& args) { return TCommandLine::Parse(args); }

    // The returned action is used without a null check. A wrong action name crashes the test
    // instead of failing it.
    static bool Enabled(const TMainWindow& w, const char* action) {
        return w.Action(QLatin1String(action))->isEnabled();
    }
};

TEST_F(MainWindowTest, StartsWithTheFileOfTheCommandLine) {
    auto w = StartWith(sample);
    EXPECT_EQ(w->Roster().Filename(), sample);
    // The title is checked only after idle processing has run.
    w->IdleProcessing();
    EXPECT_EQ(w->windowTitle(), "Kestrova - Sample.ros");
    // The opened file is at the head of the recent list.
    EXPECT_EQ(w->RecentFiles().Files().value(0), sample);
    for (const char* a : {"actNew", "actOpen", "actSave", "actSaveAs"})
        EXPECT_TRUE(Enabled(*w, a)) << a;
}

TEST_F(MainWindowTest, ReadOnlySwitchNeverSavesNorAsks) {
    const QByteArray before = ReadAll(sample);
    auto w = Start(Switches({"/READONLY", sample}));
    w->IdleProcessing();
    EXPECT_TRUE(w->windowTitle().endsWith(" **READONLY**")) << w->windowTitle().toStdString();
    EXPECT_FALSE(Enabled(*w, "actSave"));
    EXPECT_FALSE(Enabled(*w, "actSaveAs"));

    // Changing the title marks the roster changed. This proves that the save refusal and the
    // silent close below ignore the changed flag.
    w->Roster().OrgTitle += " edited";
    ASSERT_TRUE(w->Roster().Changed());
    EXPECT_FALSE(w->FileSave());
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(ui.shown.empty());
    // The file bytes are the same as before the window opened it.
    EXPECT_EQ(ReadAll(sample), before);
}

TEST_F(MainWindowTest, LockSwitchKeepsTheProgramOnItsFile) {
    auto w = Start(Switches({"/lock", sample}));
    EXPECT_FALSE(Enabled(*w, "actNew"));
    EXPECT_FALSE(Enabled(*w, "actOpen"));
    EXPECT_FALSE(Enabled(*w, "actSaveAs"));
    EXPECT_TRUE(Enabled(*w, "actSave"));

    // The recent files would open other files too.
    w->RecentFiles().Add(other);
    w->RecentFiles().Add(sample);
    int entries = 0;
    for (QAction* entry : w->RecentFiles().Actions()) {
        if (entry->isSeparator())
            continue;
        ++entries;
        // Each entry is triggered even though it is disabled. The file name check after the loop
        // shows that none of them switched files.
        EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
        entry->trigger();
    }
    // Two entries exist, one for other and one for sample; separators are skipped in the count.
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(w->Roster().Filename(), sample);

    // Without the switch they open their files.
    auto free = StartWith(sample);
    free->RecentFiles().Add(other);
    ASSERT_FALSE(free->RecentFiles().Actions().isEmpty());
    // Add puts the newest entry first, so this is the action for other.
    QAction* first = free->RecentFiles().Actions().first();
    EXPECT_TRUE(first->isEnabled());
    first->trigger();
    EXPECT_EQ(free->Roster().Filename(), other);
}

TEST_F(MainWindowTest, RevertShowsWhatReopeningShowsAfterOneQuestion) {
    // Each cell becomes its display text joined by '|' to its background colour name, in row-major
    // order. Comparing two lists therefore checks text and colour cell by cell.
    const auto grid = [](TMainWindow& w) {
        QStringList cells;
        const QAbstractItemModel* model = w.View()->ScheduleGrid()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex i = model->index(r, c);
                cells << i.data(Qt::DisplayRole).toString() + u'|' +
                             i.data(Qt::BackgroundRole).value<QBrush>().color().name();
            }
        return cells;
    };
    QStringList reopened;
    {
        auto w = StartWith(sample);
        reopened = grid(*w);
        ASSERT_FALSE(reopened.isEmpty());
    }
    auto w = StartWith(sample);
    w->Roster().OrgTitle += " edited";
    w->Roster().ClearGrid(true, true);
    // The display is refreshed after the grid is cleared, so the revert has to rebuild the grid
    // that a fresh open shows.
    w->UpdateDisplay(false, "test");
    // This is exactly one answer, for the single revert question expected below.
    ui.answers = {mrYes};
    w->FileRevert();
    EXPECT_EQ(ui.ShownTexts(),
              QStringList{"Reverting to last saved will loose any changes you have made since "
                          "your last save.\n\nAre you sure you want to revert?"});
    EXPECT_EQ(grid(*w), reopened);
    // After the revert, the roster is no longer marked changed.
    EXPECT_FALSE(w->Roster().Changed());
}

TEST_F(MainWindowTest, SampleOpensAsACopyInTheDocumentsFolder) {
    QTemporaryDir home;
    // HOME is pointed at a temporary folder so the Documents copy is written there. It is restored
    // at the end of the test.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString documents = home.filePath("Documents");
    const QByteArray shipped = ReadAll(sample);
    // The second time, the first copy holds the user's work and stays as it is.
    for (const char* expected : {"Sample.ros", "Sample (2).ros"}) {
        SCOPED_TRACE(expected);
        // No file is named on the command line and no initial load runs, so the welcome choice is
        // the only thing that opens a file.
        auto w = Start({}, false);
        w->PerformWelcomeChoice(wcSample, sample);
        // On the first pass, Sample.ros does not exist yet. On the second, it does, so the copy
        // must be named "Sample (2).ros".
        const QString copy = documents + u'/' + QLatin1String(expected);
        EXPECT_EQ(w->Roster().Filename(), copy);
        EXPECT_EQ(ReadAll(copy), shipped);
        w->Roster().OrgTitle += " edited";
        EXPECT_TRUE(w->FileSave());
    }
    // Saving the copies left the original sample untouched.
    EXPECT_EQ(ReadAll(sample), shipped);
    for (const char* copy : {"/Sample.ros", "/Sample (2).ros"}) {
        TGlobalIO io;
        // Each copy is read back as lines. Its OrgTitle line must end with the edit saved on that
        // pass.
        ASSERT_TRUE(io.Initialise(documents + QLatin1String(copy), foRead)) << copy;
        EXPECT_TRUE(io.Lines().filter("<OrgTitle>").value(0).endsWith(" edited</OrgTitle>"))
            << copy;
    }
    EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
    qputenv("HOME", oldHome);
}

TEST_F(MainWindowTest, SaveChangesQuestionBeforeLeavingTheFile) {
    enum TCommand { cmNew, cmOpen, cmClose, cmExit };
    struct TCase {
        TCommand command;
        TModalResult answer;
        // An answer of No or Yes gives up the document; Cancel keeps it.
        bool leaves; // the open document is given up
    };
    const TCase cases[] = {
        {cmNew, mrCancel, false},  {cmNew, mrNo, true},        {cmOpen, mrCancel, false},
        {cmOpen, mrNo, true},      {cmClose, mrCancel, false}, {cmClose, mrNo, true},
        {cmExit, mrCancel, false}, {cmExit, mrNo, true},       {cmExit, mrYes, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " answer " << c.answer);
        // The copy does not overwrite, so the previous case's file is removed first. Each case
        // then starts from the shipped content.
        ASSERT_TRUE(QFile::remove(sample) && QFile::copy(SampleSource(), sample));
        ui.shown.clear();
        QString edited;
        {
            auto w = StartWith(sample);
            // Replacing the file dialog makes FileOpen pick other without any user input.
            w->AskOpenFileName = [this](const QString&, const QString&, const QString&) {
                return other;
            };
            w->Roster().OrgTitle += " edited";
            edited = w->Roster().OrgTitle;
            ui.answers = {c.answer};
            bool closed = false;
            switch (c.command) {
            case cmNew:
                w->FileNew();
                break;
            case cmOpen:
                w->FileOpen();
                break;
            case cmClose:
                w->FileClose();
                break;
            case cmExit:
                closed = w->close();
                break;
            }
            // There must be exactly one question. The empty answer queue checked below shows that
            // it took the scripted answer.
            ASSERT_EQ(ui.shown.size(), 1u);
            EXPECT_EQ(ui.shown[0].text, "Save changes to '" + sample + "'?");
            EXPECT_EQ(ui.shown[0].buttons, mbYesNoCancel);
            EXPECT_TRUE(ui.answers.empty());
            if (c.command == cmExit) {
                EXPECT_EQ(closed, c.leaves);
                EXPECT_EQ(w->Closing(), c.leaves);
            } else if (!c.leaves) {
                EXPECT_EQ(w->Roster().Filename(), sample);
            } else {
                // New and Close leave an untitled roster, while Open leaves the file it opened.
                EXPECT_EQ(w->Roster().Filename(), c.command == cmOpen ? other : kUntitled);
            }
            if (!c.leaves) {
                EXPECT_EQ(w->Roster().OrgTitle, edited);
            }
        }
        TRoster stored;
        ASSERT_TRUE(stored.Load(sample, false));
        // The edit reaches disk exactly when the answer was Yes. For example, exit with mrYes
        // stores the edited title, while exit with mrNo does not.
        EXPECT_EQ(stored.OrgTitle == edited, c.answer == mrYes);
    }
}

// A scheduled kestrova-cli remind saved the file while it was open here: the window's save asks
// before overwriting it, naming the file, and No loses neither that save nor the edits here,
// also when the save comes from the question on closing.
TEST_F(MainWindowTest, SavingOverAFileAnotherProgramChangedAsksFirst) {
    for (TModalResult answer : {mrNo, mrYes}) {
        SCOPED_TRACE(testing::Message() << "answer " << answer);
        ASSERT_TRUE(QFile::remove(sample) && QFile::copy(SampleSource(), sample));
        auto w = StartWith(sample);
        {
            // A second roster saves "Theirs" over the file, which changes it behind the window.
            TRoster other;
            ASSERT_TRUE(other.Load(sample, false));
            other.OrgTitle = QStringLiteral("Theirs");
            ASSERT_TRUE(other.SaveInternal(sample, foWrite));
        }
        w->Roster().OrgTitle = QStringLiteral("Ours");
        ui.shown.clear();
        ui.answers = {answer};
        // FileSave reports success only when the overwrite is allowed.
        EXPECT_EQ(w->FileSave(), answer == mrYes);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_TRUE(ui.shown[0].text.startsWith("The file " + sample +
                                                " has been changed by another program"))
            << ui.shown[0].text.toStdString();
        EXPECT_EQ(ui.shown[0].buttons, mbYesNo);
        // The window's own edit survives either answer.
        EXPECT_EQ(w->Roster().OrgTitle, "Ours");
        TRoster stored;
        ASSERT_TRUE(stored.Load(sample, false));
        EXPECT_EQ(stored.OrgTitle, answer == mrYes ? "Ours" : "Theirs");
        if (answer == mrNo) {
            ui.shown.clear();
            // Yes answers the save-changes question on close, and No then answers the overwrite
            // question. That makes two questions, the close is refused, and the other save stays
            // on disk.
            ui.answers = {mrYes, mrNo};
            EXPECT_FALSE(w->close());
            EXPECT_EQ(ui.shown.size(), 2u) << ui.ShownTexts().join('\n').toStdString();
            EXPECT_EQ(w->Roster().OrgTitle, "Ours");
            ASSERT_TRUE(stored.Load(sample, false));
            EXPECT_EQ(stored.OrgTitle, "Theirs");
        }
    }
}

TEST_F(MainWindowTest, OpenOffersBothKindsOfRosterFromTheOpenFilesFolder) {
    auto w = StartWith(sample);
    QStringList asked;
    w->AskOpenFileName = [&](const QString& caption, const QString& folder, const QString& filter) {
        asked << caption << folder << filter;
        return other;
    };
    w->FileOpen();
    // The folder offered is the one holding the open file, and both the .ros and .kve filters are
    // listed.
    EXPECT_EQ(asked, QStringList({"Open", dir.path(),
                                  "Kestrova Files (*.ros);;Kestrova Encrypted (*.kve)"}));
    EXPECT_EQ(w->Roster().Filename(), other);
    // The newly opened file goes in front of the previous one.
    EXPECT_EQ(w->RecentFiles().Files().mid(0, 2), QStringList({other, sample}));
}

TEST_F(MainWindowTest, AutoSaveRunsAfterTheIntervalNotBefore) {
    auto w = StartWith(sample);
    GlobalSettings().AutoSave = true;
    GlobalSettings().AutoSaveMinutes = 5;
    w->Roster().OrgTitle += " edited";
    // The edit happens at tick 100000. At 399999 the interval is one millisecond short, so nothing
    // is saved; at 400000, after the step below, the save runs.
    now += 5 * 60000 - 1;
    w->IdleProcessing();
    EXPECT_TRUE(w->Roster().Changed());
    now += 1;
    w->IdleProcessing();
    EXPECT_FALSE(w->Roster().Changed());
    // The interval starts again from the save.
    w->Roster().OrgTitle += " again";
    // At 460000 only one minute has passed since the save at 400000, so the roster stays changed.
    now += 60000;
    w->IdleProcessing();
    EXPECT_TRUE(w->Roster().Changed());
    // AutoSave is switched off again so it does not carry over into the fixture's other settings
    // use.
    GlobalSettings().AutoSave = false;
}

TEST_F(MainWindowTest, TransientHintsDisappear) {
    auto w = StartWith(sample);
    w->ShowStatus("Working");
    w->ShowReviewPrompt();
    // Both hints appear at tick 100000. The status is still there at 100999 and gone at 101000.
    now += 999;
    w->IdleProcessing();
    EXPECT_EQ(w->StatusText(), "Working");
    now += 1;
    w->IdleProcessing();
    EXPECT_TRUE(w->StatusText().isEmpty());
    EXPECT_TRUE(w->ReviewPromptVisible());
    // At 115000 the review prompt, still visible at 101000, is hidden.
    now += 14000;
    w->IdleProcessing();
    EXPECT_FALSE(w->ReviewPromptVisible());
}

TEST_F(MainWindowTest, WelcomeScreenInsteadOfAFile) {
    auto w = Start({}, false);
    // LastFileName is set after Start but before LoadInitialFile, which reads it.
    GlobalSettings().LastFileName = sample;
    int shown = 0;
    // The hook stands in for running the dialog. It selects the recent-file choice and accepts, so
    // the last file opens.
    w->RunWelcome = [&shown](TWelcomeDialog& dialog) {
        ++shown;
        dialog.findChild<QRadioButton*>("rbRecent")->setChecked(true);
        return true;
    };
    w->LoadInitialFile();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w->Roster().Filename(), sample);

    auto cancelled = Start({}, false);
    // Declining the welcome screen leaves an untitled roster.
    cancelled->RunWelcome = [](TWelcomeDialog&) { return false; };
    cancelled->LoadInitialFile();
    EXPECT_EQ(cancelled->Roster().Filename(), kUntitled);
}

TEST_F(MainWindowTest, LastFileWithoutTheWelcomeScreen) {
    auto w = Start({}, false);
    GlobalSettings().ShowStartup = false;
    GlobalSettings().LastFileName = other;
    // With ShowStartup off, any call to the hook fails the test.
    w->RunWelcome = [](TWelcomeDialog&) {
        ADD_FAILURE() << "welcome screen shown";
        return false;
    };
    w->LoadInitialFile();
    EXPECT_EQ(w->Roster().Filename(), other);
}

TEST_F(MainWindowTest, RecentFilesArePrunedAtStartAndStoredAtExit) {
    // The ini lists one existing file and one missing file. ResetConfigFiles is called after
    // writing, so the window built next sees this content.
    WriteAll(
        config.UserDir() + "/Kestrova.ini",
        ("[MRUFiles]\nFile1=" + sample + "\nFile2=" + dir.filePath("gone.ros") + "\n").toUtf8());
    ResetConfigFiles();
    auto w = Start({}, false);
    // The entry for the missing gone.ros is dropped when the window starts.
    EXPECT_EQ(w->RecentFiles().Files(), QStringList({sample}));
    ASSERT_TRUE(w->LoadFile(other));
    ASSERT_TRUE(w->close());
    // The config is reset again before the stored values are read back.
    ResetConfigFiles();
    const TIniFile ini(config.UserDir() + "/Kestrova.ini");
    // The file opened last comes first. The list ends after two entries, so File3 is empty.
    EXPECT_EQ(ini.ReadString("MRUFiles", "File1", ""), other);
    EXPECT_EQ(ini.ReadString("MRUFiles", "File2", ""), sample);
    EXPECT_EQ(ini.ReadString("MRUFiles", "File3", ""), "");
    EXPECT_EQ(TGlobalIO::GetStrSetting("LastFileName", ""), other);
}

TEST_F(MainWindowTest, OpensAtTheSizeItWasLeftAt) {
    auto first = Start({}, false);
    // The config is new for each test, so this is the size a window gets when no size has been
    // stored.
    const QSize designed = first->size();
    first->resize(designed.width() - 150, designed.height() - 100);
    ASSERT_TRUE(first->close());
    auto second = Start({}, false);
    EXPECT_EQ(second->size(), QSize(designed.width() - 150, designed.height() - 100));
}

TEST_F(MainWindowTest, BackupReminderAtExitCanKeepTheProgramOpen) {
    auto w = StartWith(sample);
    GlobalSettings().BackupReminder = true;
    // The scripted backup choice is Cancel, which makes the exit reminder keep the window open.
    ui.backups = {TBackupChoice{mrCancel, dir.filePath("b.ros"), true}};
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->Closing());
    ASSERT_EQ(ui.backupDialogs.size(), 1);
    EXPECT_TRUE(ui.backupDialogs[0].startsWith("Backup Reminder|"));

    // The backup subfolder does not exist yet. The Yes choice still leaves a byte-for-byte copy of
    // the sample there.
    ui.backups = {TBackupChoice{mrYes, dir.filePath("backup/b.ros"), true}};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(ReadAll(dir.filePath("backup/b.ros")), ReadAll(sample));
}

TEST_F(MainWindowTest, ClosingTheFileClearsTheDocumentWithItsLogLines) {
    auto w = StartWith(sample);
    // Debug logging is on only around the close, so the only clearing lines are the ones this
    // close writes.
    SetDebugFlags(dfDebug);
    w->FileClose();
    SetDebugFlags(0);
    EXPECT_EQ(w->Roster().Filename(), kUntitled);
    const QStringList lines = ui.logWindow.filter("Clearing := ");
    // There are exactly two lines: clearing set to true, then back to false.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("Clearing := true;"));
    EXPECT_TRUE(lines[1].endsWith("Clearing := false;"));
    // The roster was not edited, so closing it asks nothing.
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(MainWindowTest, ViewOptionsFollowAndChangeTheSettings) {
    auto w = StartWith(sample);
    QAction* usage = w->Action("actPeopleUsage");
    QAction* members = w->Action("actAllMembers");
    ASSERT_TRUE(GlobalSettings().ShowUsage_Personnel && GlobalSettings().ShowAllMembers);
    // Each text names what the next trigger will do. Both options start on, so the texts offer to
    // hide usage and to narrow the members shown.
    EXPECT_EQ(usage->text(), "Hide &Usage");
    EXPECT_EQ(members->text(), "Show members for active events");
    usage->trigger();
    members->trigger();
    EXPECT_EQ(usage->text(), "Show &Usage");
    EXPECT_EQ(members->text(), "Show all members");
    // The default passed is true, so reading false shows that the trigger stored the new value.
    EXPECT_FALSE(TGlobalIO::GetBoolSetting("ShowUsage_Personnel", true));
    EXPECT_FALSE(TGlobalIO::GetBoolSetting("ShowAllMembers", true));
    // Triggering the personnel usage action leaves the role-member usage setting as it was.
    EXPECT_TRUE(GlobalSettings().ShowUsage_RoleMember);
}
