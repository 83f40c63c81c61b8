/*
 * Carries out the File menu on one TRoster. Load asks about unsaved changes, then Open reads the
 * file, asks for a login, runs the automatic people import and the reminder check, and records the
 * file as the last one opened. SaveAs checks the target in turn before SaveInternal writes it:
 * that it is no folder, that a read-only document is not touching its own file, that the file is
 * writable, that no other copy is writing it and that nobody changed it on disk. It then takes the
 * new name and uploads a web file. Revert and CheckFileShare reload the file, and Backup saves
 * pending changes and copies the saved file. The controller reaches the user only through message
 * boxes, UserInteraction and the hooks the program sets, and keeps no state but the document
 * reference.
 */
#include "document/roster_controller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include "document/security.h"
#include "document/web_share_controller.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Keeps a status message up at least this long, so it can be read.
class TStatusMessage {
public:
    // Shows the text at once and starts timing; the destructor waits out the rest. For example,
    // with minimumMs 1000 and work that took 300 ms, the message stays up another 700 ms before it
    // is cleared.
    TStatusMessage(const std::function<void(const QString&)>& show, const QString& text,
                   int minimumMs)
        : fShow(show), fMinimumMs(minimumMs) {
        fShow(text);
        fTimer.start();
    }
    // Runs when the scope that made the message ends, so the status is cleared after the work
    // whether it succeeded or not.
    ~TStatusMessage() {
        const qint64 left = fMinimumMs - fTimer.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
        fShow(QString());
    }

private:
    // A reference to the caller's function, not a copy: that function (the controller's
    // ShowStatus) must outlive the message, which the block-scoped uses in Open and SaveAs
    // provide.
    const std::function<void(const QString&)>& fShow;
    int fMinimumMs;
    QElapsedTimer fTimer;
};

} // namespace

TRosterController::TRosterController(TRoster& roster) : fRoster(roster) {}

// Only the name that would be written is kept; the sibling names that such a save would remove are
// dropped.
QString TRosterController::SaveName(const QString& file, bool hasPassword) {
    return SaveTargets(file, hasPassword).written;
}

QString TRosterController::ApplicationTitle() const {
    return FileNameOnly(fRoster.Filename()) + QStringLiteral(" - ") + kProductName;
}

// No question is asked, and the answer is true, when the user may only read, the program was
// started with /READONLY, no file name is set or nothing changed, since there is then nothing that
// could or need be saved. Yes gives Save's result, so a save that fails or whose name dialog is
// cancelled counts as a cancel; Cancel gives false.
bool TRosterController::AskSaveChanges() {
    if (UserIsReadOnly() || fRoster.ReadOnlySwitch || fRoster.Filename().isEmpty() ||
        !fRoster.Changed())
        return true;
    const TModalResult answer =
        ShowMessageBox(QStringLiteral("Save changes to '%1'?").arg(fRoster.Filename()),
                       mtConfirmation, mbYesNoCancel);
    if (answer == mrNo)
        return true;
    if (answer == mrYes)
        return Save();
    return false;
}

// An import adds to the open document rather than replacing it, so only a real open asks about
// unsaved changes.
bool TRosterController::Load(const QString& loadFile, bool importOnly) {
    if (!importOnly && !AskSaveChanges())
        return false;
    return Open(loadFile, importOnly);
}

bool TRosterController::Open(const QString& loadFile, bool importOnly) {
    DebugLog(QStringLiteral("Loading := true;"));
    // The login and the listeners are reset before the document is replaced; an import keeps both.
    if (!importOnly) {
        ForgetLogin();
        Replacing();
    }
    bool ok = fRoster.Load(loadFile, importOnly);
    // The login comes only after the file has loaded, because SecurityEnabled is read from the
    // file; a refusal stops the import and reminders below.
    if (ok && !importOnly)
        ok = PassLogin();
    if (ok && !importOnly) {
        if (fRoster.AutoImport && !fRoster.ImportPeopleFile.isEmpty()) {
            // The import message is kept up at least one second so it can be read, even when the
            // import is quick.
            TStatusMessage status(ShowStatus,
                                  QStringLiteral("Importing: \"") + fRoster.ImportPeopleFile + u'"',
                                  1000);
            fRoster.Personnel->Import(fRoster.ImportPeopleFile, fRoster.AutoCreateHousehold,
                                      fRoster.ImportDeleteOldRecords, fRoster.FirstLineLabels);
        }
        // The last file name goes both into the settings in memory and into the stored setting, so
        // that the next start finds it.
        GlobalSettings().LastFileName = fRoster.Filename();
        TGlobalIO::SaveStrSetting(QStringLiteral("LastFileName"), fRoster.Filename());
        FileOpened(fRoster.Filename());
        fRoster.Roles->CheckAllTimeslots();
        // The reminder check marks reminders as sent, so it runs only when the document can be
        // saved: read-write status, no /READONLY switch and no read-only user.
        if (ReminderCheck && fRoster.AutoReminders && fRoster.FileStatus == fsReadWrite &&
            !fRoster.ReadOnlySwitch && !UserIsReadOnly())
            ReminderCheck(fRoster);
    }
    // The status bar is cleared whether or not the load succeeded.
    ShowStatus(QString());
    DebugLog(QStringLiteral("Loading := false;"));
    return ok;
}

bool TRosterController::Save() {
    // A file with a name is saved under that name; only the untitled document asks for one, and a
    // cancelled dialog or an empty name returns false.
    if (fRoster.Filename() != kUntitled)
        return SaveAs(fRoster.Filename());
    const QString filter = kProductName + QStringLiteral(" files (*.ros)");
    auto name = UserInteraction().AskSaveFileName(QStringLiteral("Save As"), filter, QString());
    if (!name || name->isEmpty())
        return false;
    return SaveAs(*name);
}

bool TRosterController::SaveAs(const QString& saveFileIn) {
    // "/READONLY" on the command line: nothing is saved.
    if (fRoster.ReadOnlySwitch)
        return false;
    // Recorded at every attempt, including one that is refused below.
    fRoster.LastSaveTicks = TRoster::TickCount();
    // The name is trimmed, a "[WebShare] " prefix is resolved to the mirror folder and the path is
    // cleaned; an empty name, or one that cleans to ".", names no file.
    const QString typed = QDir::cleanPath(ResolveWebShareName(saveFileIn.trimmed()));
    if (typed.isEmpty() || typed == QLatin1String("."))
        return false;
    if (QFileInfo(typed).isDir()) {
        ShowMessageBox(
            QStringLiteral("Cannot save as %1: it is a folder. Choose a file name.").arg(typed),
            mtError, mbOK);
        return false;
    }
    // The name actually written can differ from the typed one: with a password, "club.ros" is
    // written as "club.kve".
    const TSaveTargets targets = SaveTargets(typed, !fRoster.SavePassword.isEmpty());
    const QString saveFile = targets.written;
    const QString open = fRoster.Filename();
    const bool sameFile = SameFilePath(saveFile, open);
    // The save writes one file and may remove its sibling: either may be the open file.
    bool touchesOpenFile = sameFile;
    for (const QString& removed : targets.removed)
        touchesOpenFile = touchesOpenFile || SameFilePath(removed, open);

    // A document opened read-only may neither replace nor remove its own file. The message names
    // the web share record's holder when one is found, otherwise the user holding write access
    // when file sharing is on, otherwise just the read-only state.
    if (touchesOpenFile && fRoster.FileStatus != fsReadWrite) {
        const TWebShareAccessRecord holder =
            fRoster.WebFileOpen() ? WebShare::LocalRecord(fRoster.Filename())
                                  : TWebShareAccessRecord();
        const QString text =
            holder.Found ? LockedMessage(holder)
            : fRoster.AllowFileSharing && !fRoster.WebFileOpen()
                ? QStringLiteral("File is Read Only! Open for Write access by ") + fRoster.RWUserID
                : QStringLiteral("File is Read Only!");
        ShowMessageBox(text, mtError, mbOK);
        return false;
    }
    const QFileInfo target(saveFile);
    // Checked again on the derived name, since changing the extension can turn the typed name into
    // the name of a folder.
    if (target.isDir()) {
        ShowMessageBox(QStringLiteral("Cannot save to %1: it is a folder.").arg(saveFile), mtError,
                       mbOK);
        return false;
    }
    if (target.exists() &&
        (!target.isWritable() || !(target.permissions() & QFileDevice::WriteOwner))) {
        ShowMessageBox(QStringLiteral("Cannot save to %1: the file is read-only.").arg(saveFile),
                       mtError, mbOK);
        return false;
    }
    // Only another file needs this check; the open file's own sharing was settled by FileStatus
    // above.
    if (!sameFile) {
        // Another copy of the program working on that file would overwrite this save, or lose
        // its own work to it.
        const QString writer = fRoster.FileShare.WriterOf(saveFile);
        if (!writer.isEmpty()) {
            ShowMessageBox(QStringLiteral("Cannot save to %1: it is open for write access by %2.")
                               .arg(saveFile, writer),
                           mtError, mbOK);
            return false;
        }
    }
    // The file already holds the document: saving succeeds with nothing to write. A file that
    // has gone since is written again.
    if (sameFile && !fRoster.Changed() && QFileInfo(saveFile).isFile())
        return true;
    // Without file sharing nothing else stops a scheduled kestrova-cli run (or a second
    // window) from saving this file while it is open here; overwriting that unasked would lose
    // its work without anyone knowing.
    if (const QString changed = fRoster.ChangedOnDisk(typed); !changed.isEmpty()) {
        const TModalResult answer = ShowMessageBox(
            QStringLiteral("The file %1 has been changed by another program since it was opened "
                           "or last saved here. Saving now would overwrite those changes.\n\n"
                           "Overwrite it? Choose No to keep it, and Save As to save your work "
                           "under another name.")
                .arg(changed),
            mtWarning, mbYesNo);
        if (answer != mrYes)
            return false;
    }
    // Under a new name the old file's backup path no longer fits, so the next backup proposes one
    // from the settings.
    if (!sameFile)
        fRoster.LastBackupPath.clear();

    bool ok = false;
    {
        // The block ends the status message, and so clears the status, before the result is used.
        TStatusMessage status(ShowStatus, QStringLiteral("Saving %1...").arg(saveFile), 500);
        ok = fRoster.SaveInternal(saveFile, foWrite);
    }
    // A failed save leaves nothing half-made: the file is only replaced once it is complete, so
    // whatever stood under that name before is still there and must not be deleted.
    if (!ok)
        return false;
    // After a successful save this copy holds the file read-write. The name is set before
    // FileOpened, so that the hook sees the new one.
    fRoster.FileStatus = fsReadWrite;
    fRoster.SetFilename(saveFile);
    GlobalSettings().LastFileName = saveFile;
    TGlobalIO::SaveStrSetting(QStringLiteral("LastFileName"), saveFile);
    FileOpened(saveFile);
    // A web file goes up after every save; when it cannot, it stays saved in the mirror folder.
    if (fRoster.WebFileOpen() && !WebShare::UploadAfterSave(saveFile)) {
        // Refused because the check-out went elsewhere: the document follows the record.
        const TShareStatus status = WebShare::LocalStatus(fRoster.Filename());
        // The document takes the status and the writer from the local web share record;
        // SetFilename is called again with the unchanged name, as CheckFileShare does after it
        // changes FileStatus.
        fRoster.FileStatus = status.FileStatus;
        fRoster.RWUserID = status.RWUserID;
        fRoster.SetFilename(fRoster.Filename());
    }
    return true;
}

bool TRosterController::Revert() {
    const QString file = fRoster.Filename();
    // An untitled document or a file that has gone has nothing to revert to, so no question is
    // asked.
    if (file == kUntitled || !QFileInfo::exists(file))
        return false;
    const TModalResult answer = ShowMessageBox(
        QStringLiteral("Reverting to last saved will loose any changes you have made since your "
                       "last save.\n\nAre you sure you want to revert?"),
        mtConfirmation, mbYesNo);
    if (answer != mrYes)
        return false;
    // Exactly what opening the file again does, without a second question first.
    return Open(file, false);
}

bool TRosterController::PassLogin() {
    // With security off, or with no Login hook set, every file passes.
    if (!fRoster.SecurityEnabled || !Login)
        return true;
    if (Login(fRoster))
        return true;
    // On a refusal the login is forgotten and the document cleared, so that none of the refused
    // file's data stays open.
    ForgetLogin();
    fRoster.Clear();
    return false;
}

bool TRosterController::Backup(bool atExit) {
    const QString file = fRoster.Filename();
    // The backup copies the file on disk, not the document in memory, so unsaved changes are saved
    // first; a failed or cancelled save stops the backup. At exit nothing is saved here.
    if (!atExit && fRoster.Changed() && !Save())
        return false;

    QString target = fRoster.LastBackupPath;
    // Without a backup path for this document, the proposal joins the folder of the last backup
    // made anywhere, or the Documents folder, with the file's own name: for example
    // "/backups/old.ros" and "/data/club.ros" give "/backups/club.ros".
    if (target.isEmpty()) {
        const QString lastFolder = FolderOf(GlobalSettings().LastBackupPath);
        const QString folder =
            !lastFolder.isEmpty()
                ? lastFolder
                : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + '/';
        target = folder + FileNameOnly(file);
    }
    const QString title = atExit ? QStringLiteral("Backup Reminder") : QStringLiteral("Backup");
    TBackupChoice choice =
        UserInteraction().AskBackup(title, target, GlobalSettings().BackupReminder);
    // The question repeats while Yes is chosen and the folder cannot be created, offering the
    // user's own last target and reminder choice again.
    while (choice.result == mrYes && !ForceFolderFor(QFileInfo(choice.target).absoluteFilePath())) {
        ShowMessageBox(QStringLiteral("Path of the back up file is invalid"), mtError, mbOK);
        choice = UserInteraction().AskBackup(title, choice.target, choice.remind);
    }
    // Any answer but Yes or No is a cancel and stores nothing; No stores the choices below but
    // copies nothing.
    if (choice.result != mrYes && choice.result != mrNo)
        return false;

    GlobalSettings().BackupReminder = choice.remind;
    TGlobalIO::SaveBoolSetting(QStringLiteral("BackupReminder"), choice.remind);
    GlobalSettings().LastBackupPath = choice.target;
    TGlobalIO::SaveStrSetting(QStringLiteral("LastBackupPath"), choice.target);
    fRoster.LastBackupPath = choice.target;
    if (choice.result != mrYes)
        return false;

    QString error;
    // The whole saved file is read and then written to the target as one complete file.
    auto bytes = ReadWholeFile(file, &error);
    if (!bytes || !AtomicWriteFile(choice.target, *bytes, &error)) {
        ShowMessageBox(QStringLiteral("Backup failed: %1").arg(error), mtError, mbOK);
        return false;
    }
    return true;
}

bool TRosterController::CheckFileShare() {
    // Nothing is asked unless this copy has just gained read-write access.
    if (!fRoster.RefreshFileShareStatus())
        return false;
    const TModalResult answer = ShowMessageBox(
        QStringLiteral("You now have full read-write access to the file. You should re-load so as "
                       "not to overwrite changes made by the previous user. If you do not reload "
                       "then you will continue with read-only access. Reload?"),
        mtConfirmation, mbYesNo);
    if (answer == mrYes) {
        ForgetLogin();
        Replacing();
        // Reloading forgets the login and warns the listeners first, as opening does; it runs
        // neither the people import nor the reminder check.
        return fRoster.Load(fRoster.Filename(), false) && PassLogin();
    }
    // Declining keeps the document read-only, and the status is written back with
    // PutFileShareStatus.
    fRoster.FileStatus = fsReadOnlyNoChange;
    fRoster.SetFilename(fRoster.Filename());
    fRoster.PutFileShareStatus();
    return false;
}
