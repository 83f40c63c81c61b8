/*
 * Runs the main window's web share commands against a real FTPS server started by the network
 * fixture. The fixture saves and restores the global web share settings and resets the shared
 * client. Start builds a window for a chosen share and swaps its dialog runner for a hook that
 * refreshes the dialog, records the grid rows, and then runs whatever inDialog holds. The tests
 * check which commands are enabled for each setting and switch, the check-out record a coordinator
 * leaves on the share while holding a roster, and the dialog's contact and file name checks.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/mru_files.h"
#include "app/gui/web_share_dialog.h"
#include "document/ftp_client.h"
#include "document/roster.h"
#include "document/web_share_names.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The sample roster is read from the source tree, so each test copies it rather than changing it.
QString SampleSource() {
    return QStringLiteral(KESTROVA_SOURCE_DIR) + "/examples/Sample.ros";
}

// The window's web share commands against a real FTPS server, as two coordinators use them
// one after the other on the same share.
class WebShareWindow : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    // Members are initialised in declaration order, so the settings are captured before anything
    // in a test changes them.
    TWebShare saved = GlobalSettings().WebShare;
    // Two accounts on the same share; the tests compare against each one's phone, email and local
    // mirror path.
    TWebShare ann = FtpsShare("Ann");
    TWebShare bob = FtpsShare("Bob");
    // What the dialog is given to do when the window shows it.
    std::function<void(TWebShareDialog&)> inDialog;
    // Each row is the text of columns 0, 3, 4 and 5 joined with '|', for example
    // "Club.ros|Ann|<phone>|<email>" for a file Ann holds.
    QStringList gridRows;

    void SetUp() override { QDir().mkpath(FtpShareFolder()); }
    void TearDown() override {
        // Drops the client shared across windows, so the next test or step does not reuse its
        // connection.
        WebShareClient().reset();
        GlobalSettings().WebShare = saved;
    }

    std::unique_ptr<TMainWindow> Start(const TWebShare& as, const QString& file = {}) {
        TCommandLine commandLine;
        commandLine.OpenFile = file;
        // The window reads the settings when it starts: the share is set after that.
        auto window = std::make_unique<TMainWindow>(commandLine);
        GlobalSettings().WebShare = as;
        GlobalSettings().BackupReminder = false;
        // The hook takes the place of showing the dialog. Its return value tells the window
        // whether the choice was accepted, judged from the dialog's result after inDialog has run.
        window->RunWebShareDialog = [this](TWebShareDialog& dialog) {
            EXPECT_TRUE(dialog.Refresh());
            gridRows.clear();
            auto* grid = dialog.findChild<QTableWidget*>("grdFiles");
            for (int r = 0; r < grid->rowCount(); ++r) {
                QStringList cells;
                for (int c : {0, 3, 4, 5})
                    cells << grid->item(r, c)->text();
                gridRows << cells.join('|');
            }
            inDialog(dialog);
            return dialog.result() == QDialog::Accepted;
        };
        // A file is loaded only when one is named, so Start(share) alone gives a window with
        // nothing loaded.
        if (!file.isEmpty())
            window->LoadInitialFile();
        return window;
    }
    // Sets the name and ticks the update or read-only button if the dialog has one; the null check
    // skips a button that is not there. Accepting afterwards lets the dialog run its own checks on
    // the choice.
    static void Choose(TWebShareDialog& dialog, const QString& name, bool update) {
        dialog.findChild<QLineEdit*>("edtFileName")->setText(name);
        if (auto* button = dialog.findChild<QRadioButton*>(update ? "rbUpdate" : "rbReadOnly"))
            button->setChecked(true);
        dialog.accept();
    }
    // Path of a file inside the folder the FTPS server serves, used to plant and read files
    // without going through the window.
    static QString Remote(const QString& name) { return FtpShareFolder() + "/" + name; }
    static bool Enabled(const TMainWindow& w, const char* action) {
        return w.Action(QLatin1String(action))->isEnabled();
    }
    // The latest message the scripted interaction showed, or an empty string if none; used in
    // failure output.
    QString LastShown() const { return ui.shown.empty() ? QString() : ui.shown.back().text; }
};

} // namespace

TEST_F(WebShareWindow, CommandsFollowTheShareSettingsAndSwitches) {
    // For each case: whether sharing is enabled, whether the share is read-only on this computer,
    // the command-line switches, and the expected enabled state of Open, Reopen and Save to the
    // web.
    struct TCase {
        const char* what;
        bool enabled, readOnlyShare;
        QStringList switches;
        bool open, reopen, save;
    } cases[] = {
        {"sharing off", false, false, {}, false, false, false},
        {"sharing on", true, false, {}, true, true, true},
        {"read-only on this computer", true, true, {}, true, true, false},
        {"/LOCK", true, false, {"/LOCK"}, false, true, false},
        {"/READONLY", true, false, {"/READONLY"}, true, true, false},
    };
    // As in Start, the share is set after the window is built, and SetAllMenus then recomputes the
    // actions. Visibility follows only the enabled flag. /LOCK disables opening but keeps
    // reopening, while /READONLY and a read-only share both disable saving.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TWebShare share = ann;
        share.Enabled = c.enabled;
        share.ReadOnly = c.readOnlyShare;
        TMainWindow w(TCommandLine::Parse(c.switches));
        GlobalSettings().WebShare = share;
        w.SetAllMenus();
        EXPECT_EQ(w.Action("actOpenFromWeb")->isVisible(), c.enabled);
        EXPECT_EQ(Enabled(w, "actOpenFromWeb"), c.open);
        EXPECT_EQ(Enabled(w, "actReopenFromWeb"), c.reopen);
        EXPECT_EQ(Enabled(w, "actSaveToWeb"), c.save);
    }
}

TEST_F(WebShareWindow, TwoCoordinatorsHandTheRosterOverWithoutBothHoldingIt) {
    const QString local = dir.filePath("Club.ros");
    ASSERT_TRUE(QFile::copy(SampleSource(), local));

    // Ann puts her roster on the share and keeps it checked out.
    {
        auto w = Start(ann, local);
        inDialog = [](TWebShareDialog& d) { Choose(d, "Club.ros", true); };
        ASSERT_TRUE(w->FileSaveToWeb()) << LastShown().toStdString();
        EXPECT_EQ(w->Roster().FileStatus, fsReadWrite);
        EXPECT_TRUE(w->Roster().WebFileOpen());
        // After saving, the file on the share matches the copy in Ann's local mirror.
        EXPECT_EQ(ReadAll(Remote("Club.ros")), ReadAll(ann.LocalMirrorPath + "/Club.ros"));
        // The .wsc file next to the roster records who holds it, and parsing it must name Ann.
        EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(Remote("Club.wsc"))).IsHeldBy(ann));
        // Closing gives the check-out back.
        w->FileClose();
        EXPECT_FALSE(QFile::exists(Remote("Club.wsc")));
    }
    // Ann opens it again on her other computer.
    WebShareClient().reset();
    WriteAll(Remote("Club.wsc"), RecordOf(ann).Text());

    // Bob sees who holds it; asking for update is refused, read-only gives him a copy. A
    // dialog he cancels leaves his open file alone.
    const QString own = dir.filePath("Own.ros");
    ASSERT_TRUE(QFile::copy(SampleSource(), own));
    auto w = Start(bob, own);
    inDialog = [](TWebShareDialog& d) { d.reject(); };
    w->FileOpenFromWeb();
    EXPECT_EQ(w->Roster().Filename(), own);
    inDialog = [](TWebShareDialog& d) { Choose(d, "Club.ros", true); };
    w->FileOpenFromWeb();
    // The grid row shows the file together with the holder's name, phone and email taken from the
    // record.
    EXPECT_EQ(gridRows, (QStringList{"Club.ros|Ann|" + ann.Phone + "|" + ann.Email}));
    // The refused update shows the message LockedMessage builds for Ann's record, and Bob's own
    // file is no longer open: the window is left at kUntitled.
    EXPECT_EQ(LastShown(), LockedMessage(RecordOf(ann)));
    EXPECT_EQ(w->Roster().Filename(), kUntitled);

    inDialog = [](TWebShareDialog& d) { Choose(d, "Club.ros", false); };
    w->FileOpenFromWeb();
    EXPECT_TRUE(w->Roster().WebFileOpen());
    // Opened read-only, the web file is open but not read-write, so FileSave fails and the shared
    // bytes stay the same.
    EXPECT_NE(w->Roster().FileStatus, fsReadWrite);
    const QByteArray shared = ReadAll(Remote("Club.ros"));
    w->Roster().OrgTitle = "Bob's read-only edit";
    EXPECT_FALSE(w->FileSave());
    EXPECT_EQ(ReadAll(Remote("Club.ros")), shared);

    // Once Ann's check-out is gone, reopening from the recent files gives Bob the file for
    // update, and his save reaches the share.
    ASSERT_TRUE(QFile::remove(Remote("Club.wsc")));
    // The read-only open placed the web file at the top of the recent files list.
    const QString recent = w->RecentFiles().Files().value(0);
    EXPECT_FALSE(recent.isEmpty());
    // One scripted answer for the question about the unsaved read-only edit; the empty list after
    // the click shows it was used.
    ui.answers = {mrNo}; // his read-only edit is not kept
    w->MRUFilesClick(recent);
    EXPECT_TRUE(ui.answers.empty());
    ASSERT_EQ(w->Roster().FileStatus, fsReadWrite) << LastShown().toStdString();
    EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(Remote("Club.wsc"))).IsHeldBy(bob));
    w->Roster().OrgTitle = "Bob's club";
    ASSERT_TRUE(w->FileSave());
    // Bob's save reaches the share through his own mirror, and the file now differs from Ann's
    // older mirror copy.
    EXPECT_TRUE(ReadAll(Remote("Club.ros")) == ReadAll(bob.LocalMirrorPath + "/Club.ros"));
    EXPECT_NE(ReadAll(Remote("Club.ros")), ReadAll(ann.LocalMirrorPath + "/Club.ros"));

    // Closing gives the check-out back.
    w->FileClose();
    EXPECT_FALSE(QFile::exists(Remote("Club.wsc")));
}

TEST_F(WebShareWindow, TheDialogAsksForTheContactAndListsWithAPattern) {
    WriteAll(Remote("Club.ros"), "club");
    WriteAll(Remote("Choir.ros"), "choir");
    WriteAll(Remote("notes.txt"), "notes");
    // The default listing holds only the two .ros files; the .txt files show only under a pattern.
    WriteAll(Remote("SMSCredits.txt"), "9");
    GlobalSettings().WebShare = ann;
    // With phone and email cleared, the contact check fails on the first real choice.
    GlobalSettings().WebShare.Phone.clear();
    GlobalSettings().WebShare.Email.clear();

    TWebShareDialog open(TWebShareDialog::wmOpen, QString());
    ASSERT_TRUE(open.Refresh());
    EXPECT_EQ(open.Rows(), 2);
    // A name with a wildcard becomes a new filter rather than a choice. Only one row is listed for
    // the two .txt files, and the dialog is not accepted.
    Choose(open, "*.txt", true);
    EXPECT_EQ(open.Rows(), 1);
    EXPECT_EQ(open.result(), QDialog::Rejected);
    // A plain name is refused while no contact is given: a message is shown and no record is
    // written.
    Choose(open, "notes.txt", true);
    EXPECT_EQ(LastShown(), "No person or comment is selected!");
    EXPECT_FALSE(QFile::exists(Remote("notes.wsc")));

    // Once an email is entered, Result carries the "[WebShare]" prefix, the email is stored in the
    // global settings, and the record is held by the updated settings.
    open.findChild<QLineEdit*>("edtEmail")->setText("ann@example.org");
    Choose(open, "notes.txt", true);
    EXPECT_EQ(open.Result(), "[WebShare] notes.txt") << LastShown().toStdString();
    EXPECT_EQ(GlobalSettings().WebShare.Email, "ann@example.org");
    EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(Remote("notes.wsc")))
                    .IsHeldBy(GlobalSettings().WebShare));

    // A name that is no single file name never reaches the server.
    TWebShareDialog save(TWebShareDialog::wmSave, QString());
    ASSERT_TRUE(save.Refresh());
    Choose(save, "../outside.ros", true);
    EXPECT_TRUE(save.Result().isEmpty());
    EXPECT_FALSE(QFile::exists(FtpShareFolder() + "/../outside.ros"));
    EXPECT_FALSE(QFile::exists(FtpShareFolder() + "/../outside.wsc"));
}
