/*
 * Tests the controller that wraps a roster's file handling: the save-changes question before
 * another load, save names and extensions, refused and failed saves, file sharing through status
 * files in a .sync folder beside the document, revert, backups, the reminder check after opening,
 * and saves over files changed elsewhere. Each test works in a temporary folder; the scripted
 * interaction hands out the answers, names and passwords dialogs would return, in order, and
 * records every message shown. The write-fault hook makes chosen stages of a file write fail, so
 * failed saves are checked without a broken disk. FileOpened is recorded to see which names the
 * controller reports as opened.
 */
#include "document/roster_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "domain/role.h"
#include "engine/time_slot.h"
#include "foundation/file_io.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

class RosterControllerTest : public ::testing::Test {
protected:
    // The controller holds a reference to the roster, so the roster is made first and TearDown
    // destroys the controller before it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        roster = std::make_unique<TRoster>();
        controller = std::make_unique<TRosterController>(*roster);
        // Every name the controller reports as opened is collected here, so tests can check a save
        // under a new name reports it once and a failed one not at all.
        controller->FileOpened = [this](const QString& name) { opened << name; };
        club = Path("Club.ros");
    }
    void TearDown() override {
        controller.reset();
        roster.reset();
        // Tests change shared settings such as backup paths and the reminder flag, so a default
        // object replaces them after each test.
        GlobalSettings() = TGlobalSettings();
    }

    QString Path(const QString& name) const { return dir.path() + u'/' + name; }

    // Club.ros, saved and open, with nothing changed since.
    void OpenClub(const QStringList& extraLines = {}) {
        // Lines are joined with CRLF, the line ending the document's files use.
        WriteAll(club, (QStringList{"<Kestrova>", "\t<OrgTitle>Club</OrgTitle>"} + extraLines +
                        QStringList{"</Kestrova>"})
                           .join("\r\n")
                           .toUtf8());
        ASSERT_TRUE(roster->Load(club, false));
        // The first load adds the reminder definition; saved, the file is stable.
        ASSERT_TRUE(roster->SaveInternal(club, foWrite));
        // After the load-save round trip the roster is unchanged, so any question later in a test
        // comes from that test's own edits.
        ASSERT_FALSE(roster->Changed());
        // Messages from opening are dropped so each test sees only its own.
        ui.shown.clear();
    }

    // Reads the file back through the same reader the roster loads with, one string per line.
    static QStringList DiskLines(const QString& path) {
        TGlobalIO io;
        io.Initialise(path, foRead);
        return io.Lines();
    }
    // Matches a whole line, leading tab included, so the line must be exactly as a save writes it.
    static bool OnDisk(const QString& path, const QString& line) {
        return DiskLines(path).contains(line);
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    std::unique_ptr<TRoster> roster;
    std::unique_ptr<TRosterController> controller;
    QString club;
    QStringList opened;
};

// The line a save writes once OrgTitle is "Changed"; its presence on disk shows whether the edit
// reached the file.
const QString kChangedTitle = QStringLiteral("\t<OrgTitle>Changed</OrgTitle>");

} // namespace

// Loading another file over a changed document asks Yes/No/Cancel: Yes saves then loads, No loads
// without saving, Cancel stays, and a Yes whose save fails stays too.
TEST_F(RosterControllerTest, SaveChangesQuestionBeforeOpeningAnotherFile) {
    struct TCase {
        const char* what;
        TModalResult answer;
        bool readOnly;
        bool proceeds;
        bool saved;
    } cases[] = {
        {"Yes saves and proceeds", mrYes, false, true, true},
        {"No proceeds without saving", mrNo, false, true, false},
        {"Cancel stops", mrCancel, false, false, false},
        {"Yes whose save fails stops", mrYes, true, false, false},
    };
    const QString other = Path("Other.ros");
    WriteAll(other, "<Kestrova>\r\n\t<OrgTitle>Other</OrgTitle>\r\n</Kestrova>\r\n");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // OpenClub rewrites Club.ros each round, so a save in an earlier case does not leak into
        // the next.
        OpenClub();
        roster->OrgTitle = QStringLiteral("Changed");
        // A read-only status makes the save chosen with Yes fail.
        if (c.readOnly)
            roster->FileStatus = fsReadonly;
        ui.answers = {c.answer};

        // Load returns whether it went ahead, and on success the roster holds the other file.
        EXPECT_EQ(controller->Load(other, false), c.proceeds);
        ASSERT_FALSE(ui.shown.empty());
        EXPECT_EQ(ui.shown[0].text, QStringLiteral("Save changes to '%1'?").arg(club));
        EXPECT_EQ(ui.shown[0].type, mtConfirmation);
        EXPECT_EQ(ui.shown[0].buttons, mbYesNoCancel);
        EXPECT_EQ(OnDisk(club, kChangedTitle), c.saved);
        EXPECT_EQ(roster->Filename(), c.proceeds ? other : club);
        EXPECT_EQ(roster->OrgTitle, c.proceeds ? "Other" : "Changed");
    }
}

// Nothing is asked when there is nothing to save, when the user may only read, or when the
// read-only switch is set; AskSaveChanges then returns true so the caller proceeds.
TEST_F(RosterControllerTest, NoSaveChangesQuestion) {
    struct TCase {
        const char* what;
        bool change, readOnlySwitch, readOnlyUser;
    } cases[] = {
        {"unchanged", false, false, false},
        {"read-only login", true, false, true},
        {"/READONLY", true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenClub();
        if (c.change)
            roster->OrgTitle = QStringLiteral("Changed");
        roster->ReadOnlySwitch = c.readOnlySwitch;
        // The flag is captured by value, so the function keeps its answer after the loop variable
        // moves on.
        controller->UserIsReadOnly = [readOnly = c.readOnlyUser] { return readOnly; };
        EXPECT_TRUE(controller->AskSaveChanges());
        EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
    }
    // "/READONLY" saves nothing, under no name.
    EXPECT_FALSE(controller->SaveAs(Path("Elsewhere.ros")));
    EXPECT_FALSE(QFileInfo::exists(Path("Elsewhere.ros")));
}

// Loading the untitled name gives a new document, so Save has no file to write to and asks for a
// name instead.
TEST_F(RosterControllerTest, SavingANewDocumentAsksForAName) {
    ASSERT_TRUE(roster->Load(kUntitled, false));
    roster->OrgTitle = QStringLiteral("New club");

    // A null name stands for a cancelled dialog: Save returns false, keeps the untitled name and
    // writes nothing into the folder.
    ui.saveNames = {std::nullopt};
    EXPECT_FALSE(controller->Save());
    EXPECT_EQ(roster->Filename(), kUntitled);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    ui.saveNames = {Path("New.ros")};
    // Given a name, Save writes there, reports it as opened once and stores it as the last file in
    // settings.
    EXPECT_TRUE(controller->Save());
    EXPECT_EQ(roster->Filename(), Path("New.ros"));
    EXPECT_TRUE(OnDisk(Path("New.ros"), "\t<OrgTitle>New club</OrgTitle>"));
    EXPECT_EQ(opened, QStringList{Path("New.ros")});
    EXPECT_EQ(TGlobalIO::GetStrSetting("LastFileName", QString()), Path("New.ros"));
    // Both scripted names were used, so the dialog was shown once per Save.
    EXPECT_TRUE(ui.saveNames.empty());
}

// SaveName swaps only the roster extensions: .ros becomes .kve with a password and .kve becomes
// .ros without, .kvp is kept either way, and any other ending stays as text with an extension
// added. An upper-case .ROS is recognised for the swap to .kve but left as typed without a
// password, and a dot in a folder name is not an extension.
TEST(RosterControllerSaveName, PasswordDecidesTheExtension) {
    struct TCase {
        const char* file;
        bool password;
        const char* expected;
    } cases[] = {
        {"/d/Club.ros", true, "/d/Club.kve"},
        {"/d/Club.ros", false, "/d/Club.ros"},
        {"/d/Club.kve", false, "/d/Club.ros"},
        {"/d/Club.kve", true, "/d/Club.kve"},
        {"/d/Club.ROS", true, "/d/Club.kve"},
        {"/d/Ann.kvp", true, "/d/Ann.kvp"},
        {"/d/Ann.kvp", false, "/d/Ann.kvp"},
        // A name without a roster extension is a stem of its own: no other file is replaced.
        {"/d/notes.txt", true, "/d/notes.txt.kve"},
        {"/d/Club.txt", false, "/d/Club.txt.ros"},
        {"/d/St. Mary", false, "/d/St. Mary.ros"},
        {"/d/St. Mary", true, "/d/St. Mary.kve"},
        {"/d/Club.ROS", false, "/d/Club.ROS"},
        {"/d/v1.2/Club", false, "/d/v1.2/Club.ros"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TRosterController::SaveName(c.file, c.password), QString::fromLatin1(c.expected))
            << c.file << " " << c.password;
}

TEST_F(RosterControllerTest, SaveAsWithAPasswordMakesAKveFile) {
    OpenClub();
    // Value left by OpenClub's load and save; the save below must be stamped no earlier and less
    // than 60000 ticks after it.
    const qint64 cleared = roster->LastSaveTicks;
    roster->SavePassword = QStringLiteral("secret");

    EXPECT_TRUE(controller->SaveAs(club));
    EXPECT_TRUE(QFileInfo::exists(Path("Club.kve")));
    EXPECT_FALSE(QFileInfo::exists(club));
    EXPECT_EQ(roster->Filename(), Path("Club.kve"));
    EXPECT_EQ(roster->MainWindowTitle, QStringLiteral("Kestrova - Club.kve"));
    // The application title puts the file name first, the window title puts the program name
    // first.
    EXPECT_EQ(controller->ApplicationTitle(), QStringLiteral("Club.kve - Kestrova"));
    EXPECT_EQ(opened, QStringList{Path("Club.kve")});
    // The clear and the save are timed on one clock, which auto-save compares with.
    const qint64 sinceClear = roster->LastSaveTicks - cleared;
    EXPECT_GE(sinceClear, 0);
    EXPECT_LT(sinceClear, 60000);

    // Loading the .kve asks for its password; the scripted answer opens it and leaves the password
    // on the roster.
    ui.passwords = {QStringLiteral("secret")};
    ASSERT_TRUE(roster->Load(Path("Club.kve"), false));
    EXPECT_EQ(roster->SavePassword, QStringLiteral("secret"));
    EXPECT_EQ(roster->OrgTitle, QStringLiteral("Club"));
}

// A save under another name that fails while writing must leave the target as before: absent if it
// did not exist, with its old bytes if it did.
TEST_F(RosterControllerTest, FailedSaveUnderANewNameLeavesTheTargetAsItWas) {
    const QByteArray before = "someone else's file";
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over an existing file" : "under a new name");
        OpenClub();
        ui.shown.clear();
        const QString target = Path("Other.ros");
        QFile::remove(target);
        if (existed)
            WriteAll(target, before);
        // Returning true makes a stage fail; only the write stage fails here, and the hook is
        // cleared straight after so later writes work.
        SetWriteFaultHook([](TWriteStage stage, qint64) { return stage == wsWrite; });
        const bool saved = controller->SaveAs(target);
        SetWriteFaultHook(nullptr);

        EXPECT_FALSE(saved);
        // One message names the target; the roster keeps Club.ros as its file and reports nothing
        // opened.
        EXPECT_EQ(ui.ShownTexts(), QStringList{"Unable to open file " + target});
        EXPECT_EQ(QFileInfo::exists(target), existed);
        EXPECT_EQ(ReadAll(target), existed ? before : QByteArray());
        EXPECT_EQ(roster->Filename(), club);
        EXPECT_TRUE(opened.isEmpty());
    }
}

// With file sharing allowed, a fresh status file from another user in Club.sync makes the next
// load read-only; saving under the same name is then refused, while saving under a new name takes
// write access with it.
TEST_F(RosterControllerTest, ReadOnlySharedFileIsSavedOnlyUnderAnotherName) {
    OpenClub({"\t<AllowFileSharing>T</AllowFileSharing>"});
    const QString sync = Path("Club.sync");
    TAccessControlRecord other;
    other.User = QStringLiteral("bob on computer hall-pc");
    other.FirstAccessed = NowSerial() - 0.01;
    other.LastAccessed = NowSerial();
    // LastAccessed is now, so the other user counts as holding the file.
    ASSERT_TRUE(TFileShare::WriteStatusFile(sync + "/bob4711.txt", other, nullptr));
    ASSERT_TRUE(controller->Load(club, false));
    ASSERT_EQ(roster->FileStatus, fsReadonly);
    const QString ownStatus = roster->FileShare.OwnStatusFile(club);
    // Even read-only, loading writes this program's own status file beside the other one.
    ASSERT_TRUE(QFileInfo::exists(ownStatus));

    roster->OrgTitle = QStringLiteral("Changed");
    // Refused with an error naming the holder, and the edit stays off the disk.
    EXPECT_FALSE(controller->SaveAs(club));
    EXPECT_EQ(ui.ShownTexts(),
              QStringList{"File is Read Only! Open for Write access by bob on computer hall-pc"});
    EXPECT_EQ(ui.shown[0].type, mtError);
    EXPECT_FALSE(OnDisk(club, kChangedTitle));

    const QString mine = Path("Mine.ros");
    // The new name has no other holder, so the save succeeds and the document becomes read-write.
    EXPECT_TRUE(controller->SaveAs(mine));
    EXPECT_TRUE(OnDisk(mine, kChangedTitle));
    EXPECT_EQ(roster->Filename(), mine);
    EXPECT_EQ(roster->FileStatus, fsReadWrite);
    EXPECT_EQ(roster->MainWindowTitle, QStringLiteral("Kestrova - Mine.ros"));
    // The status file for the old name is removed and one for the new name written.
    EXPECT_FALSE(QFileInfo::exists(ownStatus));
    EXPECT_TRUE(QFileInfo::exists(roster->FileShare.OwnStatusFile(mine)));
}

// CheckFileShare reads the other user's status file: while it stays fresh nothing happens; once
// stale, a reload is offered, since the file on disk may hold that user's saves.
TEST_F(RosterControllerTest, GainingWriteAccessOffersAReload) {
    const QString question = QStringLiteral(
        "You now have full read-write access to the file. You should re-load so as not to "
        "overwrite changes made by the previous user. If you do not reload then you will "
        "continue with read-only access. Reload?");
    for (TModalResult answer : {mrYes, mrNo}) {
        SCOPED_TRACE(answer == mrYes ? "reload" : "keep");
        OpenClub({"\t<AllowFileSharing>T</AllowFileSharing>"});
        const QString other = Path("Club.sync/bob4711.txt");
        TAccessControlRecord bob;
        bob.User = QStringLiteral("bob on computer hall-pc");
        bob.FirstAccessed = NowSerial() - 0.01;
        bob.LastAccessed = NowSerial();
        ASSERT_TRUE(TFileShare::WriteStatusFile(other, bob, nullptr));
        ASSERT_TRUE(controller->Load(club, false));
        ASSERT_EQ(roster->FileStatus, fsReadonly);
        roster->OrgTitle = QStringLiteral("Edited while read-only");

        // Nothing changes while the other copy keeps its status fresh.
        EXPECT_FALSE(controller->CheckFileShare());
        EXPECT_TRUE(ui.shown.empty());

        // LastAccessed moves back by 0.01 of a day, about 14 minutes, which the check treats as
        // stale.
        bob.LastAccessed = NowSerial() - 0.01;
        ASSERT_TRUE(TFileShare::WriteStatusFile(other, bob, nullptr));
        ui.answers.push_back(answer);
        const bool reloaded = controller->CheckFileShare();
        EXPECT_EQ(ui.ShownTexts(), QStringList{question});
        EXPECT_EQ(reloaded, answer == mrYes);
        // Yes reloads with write access, so the edit made while read-only gives way to the file's
        // title.
        if (answer == mrYes) {
            EXPECT_EQ(roster->FileStatus, fsReadWrite);
            EXPECT_EQ(roster->OrgTitle, QStringLiteral("Club"));
        } else {
            // No keeps the edit but stays read-only as fsReadOnlyNoChange, and that status is
            // written to the own status file too.
            EXPECT_EQ(roster->FileStatus, fsReadOnlyNoChange);
            EXPECT_EQ(roster->OrgTitle, QStringLiteral("Edited while read-only"));
            auto own = TFileShare::ReadStatusFile(roster->FileShare.OwnStatusFile(club));
            ASSERT_TRUE(own);
            EXPECT_EQ(own->FileStatus, fsReadOnlyNoChange);
            // The answer stands: no further question while the file stays open.
            ui.shown.clear();
            EXPECT_FALSE(controller->CheckFileShare());
            EXPECT_TRUE(ui.shown.empty());
        }
        ui.shown.clear();
    }
}

// Revert asks Yes/No; No returns false and keeps the edits, Yes reloads the same file and its
// saved title.
TEST_F(RosterControllerTest, RevertAsksThenReloads) {
    for (TModalResult answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
        OpenClub();
        roster->OrgTitle = QStringLiteral("Changed");
        ui.answers = {answer};
        EXPECT_EQ(controller->Revert(), answer == mrYes);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text,
                  QStringLiteral("Reverting to last saved will loose any changes you have made "
                                 "since your last save.\n\nAre you sure you want to revert?"));
        EXPECT_EQ(ui.shown[0].buttons, mbYesNo);
        EXPECT_EQ(roster->OrgTitle, answer == mrYes ? "Club" : "Changed");
        EXPECT_EQ(roster->Filename(), club);
    }
}

// Backup offers, in order, the document's remembered backup path, then the file name in the folder
// of the last backup in settings, then the file name in the Documents folder; at exit the title
// becomes the reminder. Each dialog is recorded as title, path and a flag joined by '|'.
TEST_F(RosterControllerTest, BackupOffersTheRememberedTarget) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    struct TCase {
        const char* what;
        QString documentPath;
        QString settingPath;
        bool atExit;
        QString offered;
    } cases[] = {
        {"the document's own", Path("kept/Club-old.ros"), Path("else/Other.ros"), false,
         "Backup|" + Path("kept/Club-old.ros") + "|T"},
        {"the folder of the last backup", QString(), Path("else/Other.ros"), false,
         "Backup|" + Path("else/Club.ros") + "|T"},
        {"the Documents folder", QString(), QString(), true,
         "Backup Reminder|" + documents + "/Club.ros|T"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenClub();
        // No backup answer is scripted, so the dialog is cancelled and Backup returns false.
        ui.backupDialogs.clear();
        roster->LastBackupPath = c.documentPath;
        GlobalSettings().LastBackupPath = c.settingPath;
        GlobalSettings().BackupReminder = true;
        EXPECT_FALSE(controller->Backup(c.atExit));
        EXPECT_EQ(ui.backupDialogs, QStringList{c.offered});
        // Cancelled: nothing is remembered.
        EXPECT_EQ(roster->LastBackupPath, c.documentPath);
        EXPECT_EQ(GlobalSettings().LastBackupPath, c.settingPath);
    }
}

// Yes and No both store the chosen target in the document, the settings and the stored settings,
// and turn the reminder off; only Yes copies the file.
TEST_F(RosterControllerTest, BackupYesAndNoRememberTheChoicesAndYesCopies) {
    for (TModalResult answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
        OpenClub();
        roster->OrgTitle = QStringLiteral("Changed");
        const QString target = Path(answer == mrYes ? "yes/Club.ros" : "no/Club.ros");
        // Each scripted backup is the answer, the chosen path and a flag, in that order.
        ui.backups = {{answer, target, false}};
        GlobalSettings().BackupReminder = true;

        // Backup returns true only when a copy is made.
        EXPECT_EQ(controller->Backup(), answer == mrYes);
        EXPECT_TRUE(OnDisk(club, kChangedTitle)) << "a changed document is saved first";
        EXPECT_FALSE(GlobalSettings().BackupReminder);
        EXPECT_FALSE(TGlobalIO::GetBoolSetting("BackupReminder", true));
        EXPECT_EQ(GlobalSettings().LastBackupPath, target);
        EXPECT_EQ(TGlobalIO::GetStrSetting("LastBackupPath", QString()), target);
        EXPECT_EQ(roster->LastBackupPath, target);
        // The copy matches the file on disk byte for byte, which already holds the saved edit.
        EXPECT_EQ(ReadAll(target), answer == mrYes ? ReadAll(club) : QByteArray());
    }
}

// A path through an existing file cannot be created: the error is shown and the dialog opens
// again, offering the rejected path, until a valid one is given.
TEST_F(RosterControllerTest, BackupToAnImpossibleFolderAsksAgain) {
    OpenClub();
    WriteAll(Path("blocker"), "a file, not a folder");
    const QString invalid = Path("blocker/sub/Club.ros");
    const QString valid = Path("backups/Club.ros");
    ui.backups = {{mrYes, invalid, true}, {mrYes, valid, true}};

    // Both scripted answers are used: the first is refused, the second copied.
    EXPECT_TRUE(controller->Backup());
    EXPECT_EQ(ui.ShownTexts(), QStringList{"Path of the back up file is invalid"});
    EXPECT_EQ(ui.shown[0].type, mtError);
    ASSERT_EQ(ui.backupDialogs.size(), 2);
    EXPECT_EQ(ui.backupDialogs[1], "Backup|" + invalid + "|T");
    EXPECT_EQ(ReadAll(valid), ReadAll(club));
    EXPECT_EQ(roster->LastBackupPath, valid);
    EXPECT_EQ(GlobalSettings().LastBackupPath, valid);
}

// Nothing to write is no failure: the window and the profile updates would report one. A file
// that has gone since is written again, and a write that fails then still fails.
TEST_F(RosterControllerTest, SavingAnUnchangedDocumentSucceeds) {
    // A hook failing every stage shows that neither Save nor SaveAs of the unchanged document
    // writes at all.
    OpenClub();
    const QByteArray held = ReadAll(club);
    SetWriteFaultHook([](TWriteStage, qint64) { return true; });
    EXPECT_TRUE(controller->Save());
    EXPECT_TRUE(controller->SaveAs(club));
    SetWriteFaultHook(nullptr);
    EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
    EXPECT_EQ(ReadAll(club), held);

    // Once the file is gone, Save writes again: under the failing hook it fails, and without the
    // hook it recreates the file.
    ASSERT_TRUE(QFile::remove(club));
    SetWriteFaultHook([](TWriteStage, qint64) { return true; });
    EXPECT_FALSE(controller->Save());
    SetWriteFaultHook(nullptr);
    EXPECT_FALSE(QFileInfo::exists(club));
    EXPECT_TRUE(controller->Save());
    EXPECT_TRUE(OnDisk(club, "\t<OrgTitle>Club</OrgTitle>"));
}

// For each stage a failed Save shows one message, leaves the disk and the roster's held lines as
// they were, and keeps the document changed so the edits are not lost.
TEST_F(RosterControllerTest, FailedSaveLeavesTheDocumentChanged) {
    for (TWriteStage failing : {wsWrite, wsSync, wsRename}) {
        SCOPED_TRACE(testing::Message() << "failing at stage " << failing);
        OpenClub();
        // FileObject holds the lines of the last good save; a failed save must not replace them.
        const QStringList held = roster->FileObject.Lines();
        roster->OrgTitle = QStringLiteral("Changed");
        SetWriteFaultHook([failing](TWriteStage stage, qint64) { return stage == failing; });
        const bool saved = controller->Save();
        SetWriteFaultHook(nullptr);

        EXPECT_FALSE(saved);
        EXPECT_EQ(ui.ShownTexts(), QStringList{"Unable to open file " + club});
        EXPECT_FALSE(OnDisk(club, kChangedTitle));
        EXPECT_EQ(roster->FileObject.Lines(), held);
        EXPECT_TRUE(roster->Changed());
        // Closing asks, and Cancel keeps the edits.
        ui.shown.clear();
        ui.answers = {mrCancel};
        EXPECT_FALSE(controller->AskSaveChanges());
        EXPECT_EQ(ui.ShownTexts(), QStringList{"Save changes to '" + club + "'?"});
        // Save tries again, and this time the edits reach the file.
        ui.shown.clear();
        EXPECT_TRUE(controller->Save());
        EXPECT_TRUE(ui.shown.empty());
        EXPECT_TRUE(OnDisk(club, kChangedTitle));
        EXPECT_FALSE(roster->Changed());
    }
}

// SaveAs writes to the name derived from what was typed: a non-roster ending gains .ros,
// "sub/../Other" resolves to Other.ros, and a trailing space is dropped.
TEST_F(RosterControllerTest, SaveAsWritesTheNameItShows) {
    struct TCase {
        const char* typed;
        const char* written;
    } cases[] = {
        {"Club.txt", "Club.txt.ros"},  {"St. Mary", "St. Mary.ros"},  {"Club.ROS", "Club.ROS"},
        {"sub/../Other", "Other.ros"}, {"Spaced.ros ", "Spaced.ros"},
    };
    const QByteArray bystander =
        "<Kestrova>\r\n\t<OrgTitle>Bystander</OrgTitle>\r\n</Kestrova>\r\n";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        OpenClub();
        opened.clear();
        // Files a save under the typed name used to replace.
        const QString other = Path("Other.ros");
        // St.ros and Club.txt must keep their bytes: "St. Mary" and "Club.txt" are not stems whose
        // extension gets swapped.
        WriteAll(Path("St.ros"), bystander);
        WriteAll(Path("Club.txt"), "notes");
        // Removed so each case starts without the previous case's Other.ros.
        QFile::remove(other);
        roster->OrgTitle = QStringLiteral("Changed");
        const QString typed = dir.path() + u'/' + QString::fromLatin1(c.typed);
        const QString written = Path(QString::fromLatin1(c.written));

        EXPECT_TRUE(controller->SaveAs(typed));
        EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
        EXPECT_TRUE(OnDisk(written, kChangedTitle));
        EXPECT_EQ(roster->Filename(), written);
        EXPECT_EQ(opened, QStringList{written});
        EXPECT_FALSE(roster->Changed());
        // The save went to the new name only; Club.ros still holds the old title.
        EXPECT_FALSE(OnDisk(club, kChangedTitle));
        EXPECT_EQ(ReadAll(Path("St.ros")), bystander);
        EXPECT_EQ(ReadAll(Path("Club.txt")), QByteArray("notes"));
    }
}

// Each refused target gets its own error and leaves the roster on Club.ros, still changed, with
// nothing reported as opened.
TEST_F(RosterControllerTest, SaveAsRefusesWhatCannotBeSaved) {
    QDir(dir.path()).mkpath("Folder");
    // A folder named Boxed.ros is what SaveName makes of Boxed, so that case is refused for the
    // derived name, not the typed one.
    QDir(dir.path()).mkpath("Boxed.ros");
    WriteAll(Path("Locked.ros"), "keep me");
    // Only read permissions are set, so the file cannot be written.
    ASSERT_TRUE(QFile::setPermissions(Path("Locked.ros"), QFileDevice::ReadOwner |
                                                              QFileDevice::ReadGroup |
                                                              QFileDevice::ReadOther));
    WriteAll(Path("Held.ros"), "keep me");
    // Held.sync with a fresh record from another user marks Held.ros as open for write elsewhere,
    // whether typed with or without the extension.
    QDir(dir.path()).mkpath("Held.sync");
    TAccessControlRecord bob;
    bob.User = QStringLiteral("bob on computer hall-pc");
    bob.FirstAccessed = NowSerial() - 0.01;
    bob.LastAccessed = NowSerial();
    ASSERT_TRUE(TFileShare::WriteStatusFile(Path("Held.sync/bob4711.txt"), bob, nullptr));
    struct TCase {
        QString typed;
        QString message;
    } cases[] = {
        {Path("Folder"),
         "Cannot save as " + Path("Folder") + ": it is a folder. Choose a file name."},
        {Path("Boxed"), "Cannot save to " + Path("Boxed.ros") + ": it is a folder."},
        {Path("Locked.ros"), "Cannot save to " + Path("Locked.ros") + ": the file is read-only."},
        {Path("Held.ros"), "Cannot save to " + Path("Held.ros") +
                               ": it is open for write access by bob on computer hall-pc."},
        {Path("Held"), "Cannot save to " + Path("Held.ros") +
                           ": it is open for write access by bob on computer hall-pc."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        OpenClub();
        opened.clear();
        roster->OrgTitle = QStringLiteral("Changed");
        EXPECT_FALSE(controller->SaveAs(c.typed));
        EXPECT_EQ(ui.ShownTexts(), QStringList{c.message});
        ASSERT_FALSE(ui.shown.empty());
        EXPECT_EQ(ui.shown[0].type, mtError);
        EXPECT_EQ(roster->Filename(), club);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(roster->Changed());
    }
    EXPECT_EQ(ReadAll(Path("Locked.ros")), QByteArray("keep me"));
    EXPECT_EQ(ReadAll(Path("Held.ros")), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(Path("Boxed.ros")).isDir());
}

// A .kve opened as fsReadOnlyNoChange must not be removed by saving its .ros sibling once the
// password is cleared.
TEST_F(RosterControllerTest, ReadOnlyFileIsNotRemovedBySavingItsSibling) {
    OpenClub();
    roster->SavePassword = QStringLiteral("pw");
    // Saving with a password turns Club.ros into Club.kve, so from here Club.ros does not exist.
    ASSERT_TRUE(controller->SaveAs(club));
    const QString kve = Path("Club.kve");
    ui.passwords = {QStringLiteral("pw")};
    ASSERT_TRUE(controller->Load(kve, false));
    const QByteArray before = ReadAll(kve);
    // Opened read-only (damaged, or reload declined): the file stays as it is.
    roster->FileStatus = fsReadOnlyNoChange;
    roster->SavePassword.clear();
    roster->OrgTitle = QStringLiteral("Changed");
    ui.shown.clear();

    // Without a password Club.kve is saved as Club.ros, and that save removes Club.kve.
    EXPECT_FALSE(controller->SaveAs(kve));
    // The refusal writes neither file: Club.kve keeps its bytes and Club.ros is not created.
    EXPECT_EQ(ui.ShownTexts(), QStringList{"File is Read Only!"});
    EXPECT_EQ(ReadAll(kve), before);
    EXPECT_FALSE(QFileInfo::exists(club));
}

// After one Yes, Revert must leave the roster as a fresh load of the same file does: each role's
// slot count, the vacant slot count and the snapshot string are compared.
TEST_F(RosterControllerTest, RevertShowsWhatReopeningShowsAfterOneQuestion) {
    const QString sample = Path("Sample.ros");
    // A copy of the example file, so the reload reads a full roster and the original stays
    // untouched.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTROVA_SOURCE_DIR) + "/examples/Sample.ros", sample));
    const auto state = [this] {
        QStringList counts;
        for (TRole* role : roster->Roles->Items())
            counts << role->Name() + u'=' + QString::number(role->TimeSlots->Count());
        return counts.join(u' ') + QStringLiteral(" vacant=") +
               QString::number(roster->VacantSlots()) + QStringLiteral(" snapshot=") +
               roster->Snapshot();
    };
    ASSERT_TRUE(controller->Load(sample, false));
    const QString reopened = state();
    // Only names reported after the first load are checked.
    opened.clear();

    roster->OrgTitle = QStringLiteral("Changed");
    ui.answers = {mrYes};
    EXPECT_TRUE(controller->Revert());
    EXPECT_EQ(ui.shown.size(), 1u) << ui.ShownTexts().join('\n').toStdString();
    EXPECT_EQ(state(), reopened);
    EXPECT_EQ(opened, QStringList{sample});
    EXPECT_FALSE(roster->Changed());
}

namespace {

// After Load the reminder check runs only with AutoReminders on and the document saveable: not for
// an import, not with the read-only switch, not for a user who may only read.
TEST_F(RosterControllerTest, ReminderCheckRunsAfterOpeningOnlyWhenItsMarksCanBeSaved) {
    struct TCase {
        const char* what;
        bool autoReminders, import, readOnlySwitch, readOnlyUser;
        bool runs;
    } cases[] = {
        {"opened with AutoReminders on", true, false, false, false, true},
        {"AutoReminders off", false, false, false, false, false},
        {"an import", true, true, false, false, false},
        {"opened read-only", true, false, true, false, false},
        {"a user who may only read", true, false, false, true, false},
    };
    const QString file = Path("Remind.ros");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(file, QStringLiteral("<Kestrova>\r\n\t<OrgTitle>Club</OrgTitle>\r\n"
                                      "\t<AutoReminders>%1</AutoReminders>\r\n</Kestrova>\r\n")
                           .arg(c.autoReminders ? QStringLiteral("T") : QStringLiteral("F"))
                           .toUtf8());
        // A new roster and controller each round start from defaults, with the switch and
        // callbacks set before Load.
        roster = std::make_unique<TRoster>();
        controller = std::make_unique<TRosterController>(*roster);
        roster->ReadOnlySwitch = c.readOnlySwitch;
        controller->UserIsReadOnly = [&] { return c.readOnlyUser; };
        QStringList checked;
        controller->ReminderCheck = [&](TRoster& r) { checked << r.Filename(); };
        ASSERT_TRUE(controller->Load(file, c.import));
        EXPECT_EQ(checked, c.runs ? QStringList{file} : QStringList{});
    }
}

} // namespace

// Another program (a second window, a scheduled kestrova-cli remind) saved the open file since
// it was opened or saved here: saving over it asks first, and No keeps both its save on disk and
// the edits here. The save that would remove the changed file (a password turning Club.ros into
// Club.kve) asks the same.
TEST_F(RosterControllerTest, SavingOverAFileChangedElsewhereAsksFirst) {
    struct TCase {
        TModalResult answer;
        bool password;
    };
    // Both answers, with and without a password; with one, the save would write Club.kve and
    // remove the Club.ros changed elsewhere.
    for (const TCase& c : {TCase{mrNo, false}, TCase{mrYes, false}, TCase{mrNo, true},
                           TCase{mrYes, true}}) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer << " password " << c.password);
        QFile::remove(Path("Club.kve"));
        OpenClub();
        {
            // A second roster loads and saves Club.ros as the other program; its block ends before
            // the save, so only the disk shows its change.
            TRoster other;
            ASSERT_TRUE(other.Load(club, false));
            other.OrgTitle = QStringLiteral("Theirs");
            ASSERT_TRUE(other.SaveInternal(club, foWrite));
        }
        const QByteArray theirs = ReadAll(club);
        roster->OrgTitle = QStringLiteral("Ours");
        if (c.password)
            roster->SavePassword = QStringLiteral("pw");
        ui.answers = {c.answer};
        // Save returns true only when the user agrees to overwrite.
        EXPECT_EQ(controller->Save(), c.answer == mrYes);
        ASSERT_EQ(ui.shown.size(), 1u) << ui.ShownTexts().join('\n').toStdString();
        EXPECT_EQ(ui.shown[0].text,
                  "The file " + club + " has been changed by another program since it was "
                  "opened or last saved here. Saving now would overwrite those changes.\n\n"
                  "Overwrite it? Choose No to keep it, and Save As to save your work under "
                  "another name.");
        EXPECT_EQ(ui.shown[0].buttons, mbYesNo);
        // Whatever the answer, the roster keeps its own edits.
        EXPECT_EQ(roster->OrgTitle, "Ours");
        if (c.answer == mrNo) {
            // No leaves the other program's bytes on disk and writes no .kve.
            EXPECT_EQ(ReadAll(club), theirs);
            EXPECT_FALSE(QFileInfo::exists(Path("Club.kve")));
            // Save As under another name is still open to the edits.
            ui.shown.clear();
            EXPECT_TRUE(controller->SaveAs(Path("Mine.ros")));
            EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
            QFile::remove(Path("Mine.ros"));
            QFile::remove(Path("Mine.kve"));
        } else {
            // With a password Yes writes Club.kve and removes Club.ros; without one Club.ros holds
            // the save.
            EXPECT_EQ(QFileInfo::exists(club), !c.password);
            // What this save wrote is what the next one compares with: no second question.
            ui.shown.clear();
            roster->OrgTitle = QStringLiteral("Ours again");
            EXPECT_TRUE(controller->Save());
            EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
        }
        // Cleared so the next case saves without a password.
        roster->SavePassword.clear();
    }
}

// The same bytes written again, or a file only touched, loses nothing: no question.
TEST_F(RosterControllerTest, AFileRewrittenWithTheSameBytesIsSavedWithoutAQuestion) {
    OpenClub();
    const QByteArray held = ReadAll(club);
    // The file is rewritten with identical bytes, so the check must go by content rather than by
    // the file having been written.
    ASSERT_TRUE(AtomicWriteFile(club, held));
    roster->OrgTitle = QStringLiteral("Ours");
    EXPECT_TRUE(controller->Save());
    EXPECT_TRUE(ui.shown.empty()) << ui.ShownTexts().join('\n').toStdString();
    EXPECT_TRUE(OnDisk(club, "\t<OrgTitle>Ours</OrgTitle>"));
}
