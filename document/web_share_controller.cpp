/*
 * Runs the File menu's web share commands against the process's one client and the settings of
 * GlobalSettings().WebShare, showing every refusal itself. Each command follows the same order:
 * check the name and the contact details, connect, read or take the check-out record, then move
 * the file. Alongside the share, each command keeps the mirror folder's files: the local copy of
 * the check-out record (read later by LocalRecord and LocalStatus) and the sync state, which
 * records the ETag and SHA-256 each copy was based on. Open, Reopen and PrepareSave hand back a
 * "[WebShare] name" to load or save under, and UploadAfterSave, Release and Put act on that name
 * later.
 */
#include "document/web_share_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "document/ftp_client.h"
#include "document/web_share_mirror.h"
#include "foundation/file_io.h"
#include "foundation/utils.h"

namespace WebShare {

namespace {

const QString kOverrideQuestion = QStringLiteral(
    "Overriding some else's update could cause data loss. Are you sure you want to override?");

// Read again on each call, so every command sees the contact details and ReadOnly as they are at
// that moment.
TWebShare& Settings() {
    return GlobalSettings().WebShare;
}

// A new mirror object is built on each call from the current LocalMirrorPath; nothing but the
// files on disk carries over between calls.
TWebShareMirror Mirror() {
    return TWebShareMirror(Settings().LocalMirrorPath);
}

// Every command here connects this way except Release, which passes true as the last flag.
bool Connect(const QString& caption) {
    return ConnectWebShare(WebShareClient(), caption, false, false);
}

void ShowError(const QString& text) {
    ShowMessageBox(text, mtError, mbOK);
}

// The contact details a check-out needs, checked before anything reaches the share.
bool ContactReady() {
    // ValidContact decides the outcome; the text shown afterwards only chooses between a fixed
    // message and its reason.
    const TWebShare& me = Settings();
    QString why;
    if (ValidContact(me, &why))
        return true;
    // A missing name, or neither a phone nor an email, gets the fixed message; any other failure
    // shows why as ValidContact gave it.
    if (me.Name.trimmed().isEmpty() ||
        (me.Phone.trimmed().isEmpty() && me.Email.trimmed().isEmpty()))
        ShowError(QStringLiteral("No person or comment is selected!"));
    else
        ShowError(why);
    return false;
}

// Three aligned lines, shown under "overridden by" when an upload finds the check-out gone to
// someone else.
QString HolderLines(const TWebShareAccessRecord& holder) {
    return QStringLiteral("Name:  ") + holder.Name + QStringLiteral("\nPhone: ") +
           holder.ContactPhone + QStringLiteral("\nEmail: ") + holder.ContactEmail;
}

// Copies the share's record into the mirror's record file, so LocalRecord and LocalStatus see the
// holder without a connection. An invalid name writes nothing.
void WriteLocalRecord(const QString& remoteName, const TWebShareAccessRecord& record) {
    const QString recordName = CheckOutRecordName(remoteName);
    const auto path = Mirror().PathFor(recordName);
    if (!path)
        return;
    // A record that was not found deletes the local record file rather than leaving a stale holder
    // behind.
    if (record.Found)
        Mirror().Write(recordName, record.Text());
    else
        QFile::remove(*path);
}

// Keeps the saved file aside and marks the mirror copy as dealt with, so that reopening does
// not keep it a second time.
QString KeepSaved(const QString& remoteName) {
    // Returns the kept copy's path, or a bracketed explanation; the callers put either one after
    // "they are kept in".
    TWebShareMirror mirror = Mirror();
    QString why;
    const QString kept = mirror.KeepDatedCopy(remoteName, &why);
    if (kept.isEmpty())
        return QStringLiteral("(it could not be copied: %1; the file in %2 still holds them)")
            .arg(why, mirror.Folder());
    // The current mirror file's hash becomes its known base, so HasUnsentChanges turns false for
    // it and OfferUnsentChanges will not raise it again.
    if (const auto local = mirror.PathFor(remoteName)) {
        TWebShareMirror::TSyncState state;
        state.Known = true;
        state.Sha256 = TWebShareMirror::Sha256OfFile(*local);
        mirror.SetState(remoteName, state);
    }
    return kept;
}

// The client's error, when it has one, follows the message after a blank line.
bool Download(TFTPClient& client, const QString& name) {
    if (client.DownloadFile(name, false))
        return true;
    const QString detail = client.LastResult().Error;
    ShowError(QStringLiteral("Error downloading file!") +
              (detail.isEmpty() ? QString() : QStringLiteral("\n\n") + detail));
    return false;
}

// A mirror copy with changes that never reached the share, of a file this user holds and
// whose base is known: offered for upload before the share's file replaces it.
void OfferUnsentChanges(TFTPClient& client, const QString& name) {
    // Both tests are needed: HasUnsentChanges is true whenever the state is not Known, and a file
    // without a known base is not offered.
    TWebShareMirror mirror = Mirror();
    if (!mirror.HasUnsentChanges(name) || !mirror.State(name).Known)
        return;
    // HasUnsentChanges is only true once PathFor has given a path, so dereferencing it is sound
    // here.
    const auto local = mirror.PathFor(name);
    const TModalResult answer = ShowMessageBox(
        QStringLiteral("%1 holds changes that were never uploaded to the web share. Upload them "
                       "now? (No keeps them as a dated copy and opens the web share's file.)")
            .arg(*local),
        mtConfirmation, mbYesNo);
    // Any answer but Yes returns without uploading; the caller's download follows in either case.
    if (answer != mrYes)
        return;
    const TCheckedUpload sent = client.UploadChecked(*local, name, Settings());
    // A failed upload only warns; the caller still downloads the share's file.
    if (sent.Outcome != cuUploaded)
        ShowMessageBox(QStringLiteral("The changes could not be uploaded: %1")
                           .arg(sent.Outcome == cuNotHolder ? LockedMessage(sent.Holder)
                                : sent.Outcome == cuChangedOnServer
                                    ? QStringLiteral("the web share's file changed meanwhile.")
                                    : sent.Error),
                       mtWarning, mbOK);
}

// No check-out is taken on this path. DownloadWebAccess is called before the file itself is
// downloaded.
std::optional<QString> DownloadReadOnly(TFTPClient& client, const QString& name) {
    client.DownloadWebAccess(name);
    if (!Download(client, name))
        return std::nullopt;
    return WebName(name);
}

} // namespace

// For example, "team.ros" becomes "[WebShare] team.ros".
QString WebName(const QString& remoteName) {
    return kPrefix + remoteName;
}

// Not checked by ValidRemoteName here. For example, with a mirror of "C:/Mirror/" the name
// "[WebShare] team.ros" maps to "C:/Mirror/team.ros", because cleanPath drops the trailing slash.
// Any other string comes back unchanged.
QString LocalPath(const QString& file) {
    if (!file.startsWith(kPrefix))
        return file;
    return QDir::cleanPath(Settings().LocalMirrorPath) + u'/' + file.mid(kPrefix.size());
}

// The prefixed form is accepted wherever it comes from; a plain path counts only when its folder,
// made absolute and cleaned, equals the mirror's folder.
QString RemoteNameOf(const QString& file) {
    if (file.startsWith(kPrefix)) {
        const QString name = file.mid(kPrefix.size());
        return ValidRemoteName(name) ? name : QString();
    }
    // An unset mirror folder means no plain path can belong to the share.
    if (Settings().LocalMirrorPath.trimmed().isEmpty() || file.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(QFileInfo(FolderOf(file)).absoluteFilePath());
    if (folder != Mirror().Folder())
        return QString();
    const QString name = FileNameOnly(file);
    return ValidRemoteName(name) ? name : QString();
}

bool ListFiles(const QString& pattern, std::vector<TListedFile>& files) {
    // Cleared first, so a false result always leaves the list empty.
    files.clear();
    if (!Connect(QStringLiteral("Open WebShare File")))
        return false;
    TFTPClient& client = *WebShareClient();
    std::vector<TFileInfo> listed;
    if (!client.ListFiles(pattern, listed)) {
        ShowError(QStringLiteral("The web share could not be listed: ") +
                  client.LastResult().Error);
        return false;
    }
    for (const TFileInfo& info : listed) {
        // This name is skipped in any letter case.
        if (info.Name.compare(QLatin1String("SMSCredits.txt"), Qt::CaseInsensitive) == 0)
            continue;
        TListedFile entry;
        entry.File = info;
        const TRemoteRecord record = client.ReadRecord(info.Name);
        // A record that cannot be read leaves Holder at its default instead of failing the
        // listing.
        if (record.Ok)
            entry.Holder = record.Record;
        files.push_back(entry);
    }
    // Clears the progress text once every record has been read.
    client.WebShareProgress(QString());
    return true;
}

std::optional<QString> Open(const QString& name, bool forUpdate, bool override) {
    QString why;
    if (!ValidRemoteName(name, &why)) {
        ShowError(why);
        return std::nullopt;
    }
    // A workstation whose share is read-only always opens read-only, even when update is asked
    // for.
    const bool update = forUpdate && !Settings().ReadOnly;
    // The contact check and the override question both come before any connection, so a refusal
    // costs no network traffic. A read-only open needs neither of them.
    if (update && !ContactReady())
        return std::nullopt;
    if (update && override && ShowMessageBox(kOverrideQuestion, mtConfirmation, mbOKCancel) != mrOK)
        return std::nullopt;
    if (!Connect(QStringLiteral("Open WebShare File")))
        return std::nullopt;
    TFTPClient& client = *WebShareClient();
    if (!update)
        return DownloadReadOnly(client, name);

    const TCheckOut taken = client.TakeCheckOut(name, Settings(), override);
    switch (taken.Outcome) {
    case coTaken:
        break;
    case coHeldByOther:
        // The holder's record is saved into the mirror before the refusal, so the local status
        // shows who has the file.
        WriteLocalRecord(name, taken.Holder);
        ShowError(LockedMessage(taken.Holder));
        return std::nullopt;
    case coCancelled:
        return std::nullopt;
    case coBusy:
    case coFailed:
        ShowError(
            QStringLiteral("The check-out of %1 could not be taken: %2").arg(name, taken.Error));
        return std::nullopt;
    }
    // Runs after the check-out is taken and before the download, which would replace the mirror
    // copy holding the unsent changes.
    OfferUnsentChanges(client, name);
    if (!Download(client, name)) {
        // The check-out is given back only when this call took it; one the user already held
        // before stays theirs.
        if (!taken.WasMine)
            client.ReleaseCheckOut(name, Settings());
        return std::nullopt;
    }
    return WebName(name);
}

std::optional<QString> Reopen(const QString& file) {
    const QString name = RemoteNameOf(file);
    if (name.isEmpty()) {
        ShowError(QStringLiteral("%1 is not a file of the web share's mirror folder.").arg(file));
        return std::nullopt;
    }
    // With the share read-only, the file is downloaded without a check-out and without
    // DownloadWebAccess.
    if (Settings().ReadOnly) {
        if (!Connect(QStringLiteral("Open WebShare file")))
            return std::nullopt;
        TFTPClient& client = *WebShareClient();
        if (!Download(client, name))
            return std::nullopt;
        return WebName(name);
    }
    if (!ContactReady())
        return std::nullopt;
    if (!Connect(QStringLiteral("Open WebShare file")))
        return std::nullopt;
    TFTPClient& client = *WebShareClient();
    // Never overrides: when someone else holds the file, the user is told and then gets the
    // read-only download.
    const TCheckOut taken = client.TakeCheckOut(name, Settings(), false);
    switch (taken.Outcome) {
    case coTaken:
        break;
    case coHeldByOther:
        ShowError(LockedMessage(taken.Holder));
        return DownloadReadOnly(client, name);
    case coCancelled:
        return std::nullopt;
    case coBusy:
    case coFailed:
        ShowError(
            QStringLiteral("The check-out of %1 could not be taken: %2").arg(name, taken.Error));
        return std::nullopt;
    }
    OfferUnsentChanges(client, name);
    if (!Download(client, name)) {
        // Nothing was opened: the check-out goes back.
        client.ReleaseCheckOut(name, Settings());
        return std::nullopt;
    }
    return WebName(name);
}

// In order: name, read-only setting, contact details, connection, the share's record, the file's
// presence, then the check-out. A refusal at any step leaves the share untouched.
std::optional<QString> PrepareSave(const QString& name) {
    QString why;
    if (!ValidRemoteName(name, &why)) {
        ShowError(why);
        return std::nullopt;
    }
    if (Settings().ReadOnly) {
        ShowError(QStringLiteral("The web share is read-only on this computer."));
        return std::nullopt;
    }
    if (!ContactReady())
        return std::nullopt;
    if (!Connect(QStringLiteral("Save WebShare file")))
        return std::nullopt;
    TFTPClient& client = *WebShareClient();
    const TRemoteRecord record = client.ReadRecord(name);
    if (!record.Ok) {
        ShowError(
            QStringLiteral("The check-out of %1 could not be read: %2").arg(name, record.Error));
        return std::nullopt;
    }
    const bool mine = record.Record.IsHeldBy(Settings());
    // Only a record held by someone else refuses the save; a record with no holder goes on to take
    // the check-out below.
    if (record.Record.HasHolder() && !mine) {
        ShowError(LockedMessage(record.Record));
        return std::nullopt;
    }
    TFileInfo remote;
    const TTransferResult stat = client.Transport().Stat(name, remote);
    // NotFound is expected for a new name; any other lookup failure stops the save.
    if (!stat.Ok && !stat.NotFound) {
        ShowError(
            QStringLiteral("%1 could not be looked up on the web share: %2").arg(name, stat.Error));
        return std::nullopt;
    }
    if (stat.Ok && ShowMessageBox(QStringLiteral("Overwite file \"") + name + QStringLiteral("\"?"),
                                  mtConfirmation, mbOKCancel) != mrOK)
        return std::nullopt;
    // A check-out already held is reused; otherwise it is taken now, and a cancel ends the save
    // silently.
    if (!mine) {
        const TCheckOut taken = client.TakeCheckOut(name, Settings(), false);
        if (taken.Outcome == coHeldByOther) {
            ShowError(LockedMessage(taken.Holder));
            return std::nullopt;
        }
        if (taken.Outcome != coTaken) {
            if (taken.Outcome != coCancelled)
                ShowError(QStringLiteral("The check-out of %1 could not be taken: %2")
                              .arg(name, taken.Error));
            return std::nullopt;
        }
    }
    // The save writes the mirror copy: changes of its own that never went up are kept first,
    // and the upload then replaces exactly the file the user agreed to overwrite.
    TWebShareMirror mirror = Mirror();
    // The result of KeepDatedCopy is not checked.
    if (mirror.HasUnsentChanges(name))
        mirror.KeepDatedCopy(name);
    if (stat.Ok) {
        TWebShareMirror::TSyncState state;
        state.Known = true;
        state.ETag = remote.ETag;
        // State reports Known only for a 32-byte hash, so this size is what lets the recorded ETag
        // of the existing file count.
        state.Sha256 = QByteArray(32, '\0');
        mirror.SetState(name, state);
    } else {
        // A new file has no base on the share, so any old sync state for the name is removed.
        mirror.ForgetState(name);
    }
    return WebName(name);
}

bool UploadAfterSave(const QString& file) {
    const QString name = RemoteNameOf(file);
    // A file that is not a web file returns false without any message.
    if (name.isEmpty())
        return false;
    const QString local = LocalPath(file);
    // Each pass reconnects and uploads again. Only a connection failure, a busy share or a failed
    // transfer reaches the retry question, and anything but Yes ends the loop with false.
    for (;;) {
        QString problem;
        if (Connect(QStringLiteral("Save WebShare file"))) {
            TFTPClient& client = *WebShareClient();
            const TCheckedUpload sent = client.UploadChecked(local, name, Settings());
            switch (sent.Outcome) {
            case cuUploaded:
                client.WebShareProgress(QString());
                return true;
            case cuNotHolder: {
                // Storing the share's record makes LocalStatus read-only for this file from now
                // on.
                WriteLocalRecord(name, sent.Holder);
                const QString kept = KeepSaved(name);
                // With a holder on record, the message names who took the check-out; with none, it
                // only says the check-out is gone.
                ShowError(
                    (sent.Holder.HasHolder()
                         ? QStringLiteral("Your check-out of %1 was overridden by:\n\n").arg(name) +
                               HolderLines(sent.Holder)
                         : QStringLiteral("You no longer hold the check-out of %1.").arg(name)) +
                    QStringLiteral("\n\nYour changes were not uploaded; they are kept in "
                                   "%1.")
                        .arg(kept));
                return false;
            }
            case cuChangedOnServer: {
                const QString kept = KeepSaved(name);
                ShowError(QStringLiteral("%1 was changed on the web share since you opened it. "
                                         "Your changes were not uploaded; they are kept in %2. "
                                         "Reopen the file from the web to go on.")
                              .arg(name, kept));
                return false;
            }
            case cuCancelled:
                return false;
            case cuBusy:
            case cuFailed:
                problem = sent.Error;
                break;
            }
        }
        const QString question =
            (problem.isEmpty() ? QString() : problem + QStringLiteral("\n\n")) +
            QStringLiteral("Upload failed. Try again?");
        if (ShowMessageBox(question, mtConfirmation, mbYesNo) != mrYes)
            return false;
    }
}

namespace {

// True means the caller must keep the check-out. The path dereference is sound because
// HasUnsentChanges is only true after PathFor gave a path.
bool KeepForUnsentChanges(const QString& name) {
    TWebShareMirror mirror = Mirror();
    if (!mirror.HasUnsentChanges(name))
        return false;
    ShowMessageBox(QStringLiteral("%1 holds changes that were never uploaded to the web share. "
                                  "You keep its check-out, so that you can upload them when you "
                                  "reopen it from the web.")
                       .arg(*mirror.PathFor(name)),
                   mtWarning, mbOK);
    return true;
}

} // namespace

bool Release(const QString& file) {
    const QString name = RemoteNameOf(file);
    if (name.isEmpty())
        return false;
    const TWebShareAccessRecord local = LocalRecord(file);
    // Only the mirror's copy of the record is consulted. A file held by someone else, or holding
    // unsent changes, returns false without contacting the share.
    if (!local.IsHeldBy(Settings()) || KeepForUnsentChanges(name))
        return false;
    if (!ConnectWebShare(WebShareClient(), QStringLiteral("Update WebShare Status"), false, true))
        return false;
    const TRelease released = WebShareClient()->ReleaseCheckOut(name, Settings());
    // A share with no record for the file counts as released, because there is nothing left to
    // give back.
    return released.Outcome == roReleased || released.Outcome == roNoRecord;
}

bool ReleaseRemote(const QString& name) {
    QString why;
    if (!ValidRemoteName(name, &why)) {
        ShowError(why);
        return false;
    }
    // Unlike Release, this needs the contact details and trusts the share's record; no record at
    // all is reported as an error.
    if (!ContactReady() || KeepForUnsentChanges(name))
        return false;
    if (!Connect(QStringLiteral("Update WebShare Status")))
        return false;
    const TRelease released = WebShareClient()->ReleaseCheckOut(name, Settings());
    switch (released.Outcome) {
    case roReleased:
        return true;
    case roNoRecord:
        ShowError(QStringLiteral("%1 is not checked out.").arg(name));
        return false;
    case roNotHolder:
        ShowError(LockedMessage(released.Holder));
        return false;
    case roCancelled:
        return false;
    case roBusy:
    case roFailed:
        break;
    }
    ShowError(QStringLiteral("The check-out of %1 could not be given back: %2")
                  .arg(name, released.Error));
    return false;
}

bool Put(const QString& localFile) {
    // The share's name is the local file's own name after converting separators; for example
    // "C:\Data\team.ros" becomes "team.ros".
    const QString name = FileNameOnly(QDir::fromNativeSeparators(localFile));
    QString why;
    if (!ValidRemoteName(name, &why)) {
        ShowError(why);
        return false;
    }
    if (!QFileInfo(localFile).isFile()) {
        ShowError(QStringLiteral("%1 is not a file.").arg(localFile));
        return false;
    }
    if (Settings().ReadOnly) {
        ShowError(QStringLiteral("The web share is read-only on this computer."));
        return false;
    }
    if (!ContactReady() || !Connect(QStringLiteral("Save WebShare file")))
        return false;
    TFTPClient& client = *WebShareClient();
    const TRemoteRecord record = client.ReadRecord(name);
    if (!record.Ok) {
        ShowError(
            QStringLiteral("The check-out of %1 could not be read: %2").arg(name, record.Error));
        return false;
    }
    // When the check-out is not already this user's, the file must be new to the share; a file
    // that exists there has to be obtained first.
    if (!record.Record.IsHeldBy(Settings())) {
        if (record.Record.HasHolder()) {
            ShowError(LockedMessage(record.Record));
            return false;
        }
        TFileInfo remote;
        const TTransferResult stat = client.Transport().Stat(name, remote);
        if (stat.Ok) {
            ShowError(QStringLiteral("%1 is on the web share and not checked out to you: get it "
                                     "first.")
                          .arg(name));
            return false;
        }
        const TCheckOut taken = client.TakeCheckOut(name, Settings(), false);
        if (taken.Outcome != coTaken) {
            ShowError(taken.Outcome == coHeldByOther
                          ? LockedMessage(taken.Holder)
                          : QStringLiteral("The check-out of %1 could not be taken: %2")
                                .arg(name, taken.Error));
            return false;
        }
        // The newly checked-out name has no base on the share yet, so any old sync state in the
        // mirror is removed.
        Mirror().ForgetState(name);
    }
    const TCheckedUpload sent = client.UploadChecked(localFile, name, Settings());
    switch (sent.Outcome) {
    case cuUploaded:
        return true;
    case cuNotHolder:
        ShowError(LockedMessage(sent.Holder));
        return false;
    case cuChangedOnServer:
        ShowError(QStringLiteral("%1 was changed on the web share since you got it; get it again "
                                 "first. Nothing was uploaded.")
                      .arg(name));
        return false;
    case cuCancelled:
        return false;
    case cuBusy:
    case cuFailed:
        break;
    }
    ShowError(QStringLiteral("Upload of %1 failed: %2").arg(name, sent.Error));
    return false;
}

TWebShareAccessRecord LocalRecord(const QString& file) {
    const QString name = RemoteNameOf(file);
    // CheckOutRecordName is called even for an empty name, but that case returns the default
    // record before the path is used.
    const auto path = Mirror().PathFor(CheckOutRecordName(name));
    if (name.isEmpty() || !path)
        return {};
    const auto bytes = ReadWholeFile(*path);
    // A record file that is missing or unreadable gives an empty default record.
    return bytes ? TWebShareAccessRecord::Parse(*bytes) : TWebShareAccessRecord();
}

TShareStatus LocalStatus(const QString& file) {
    TShareStatus status;
    const TWebShareAccessRecord record = LocalRecord(file);
    // The holder must be this user and the share must not be read-only here; every other case,
    // including having no record, is read-only.
    status.FileStatus =
        record.IsHeldBy(Settings()) && !Settings().ReadOnly ? fsReadWrite : fsReadonly;
    // The holder's name is filled in even when the holder is this user.
    status.RWUserID = record.HasHolder() ? record.Name : QString();
    return status;
}

bool UploadReport(const QString& localFile, const QString& serverName) {
    // Uses the report share's own settings and a client of its own, not the process's web share
    // client or its check-outs.
    const TWebShare& share = GlobalSettings().ReportShare;
    if (!share.Enabled) {
        ShowError(QStringLiteral("Report uploading is not enabled (Options, Report: Enable Report "
                                 "Uploading via FTP)."));
        return false;
    }
    // The name is trimmed before it is checked, so a name of only spaces counts as blank.
    const QString name = serverName.trimmed();
    if (name.isEmpty()) {
        ShowError(QStringLiteral("Server filename is blank!"));
        return false;
    }
    QString why;
    if (!ValidRemoteName(name, &why)) {
        ShowError(why);
        return false;
    }
    if (!QFileInfo(localFile).isFile()) {
        ShowError(QStringLiteral("The report %1 does not exist.").arg(localFile));
        return false;
    }
    TFTPClient client(QStringLiteral("Upload Report"), share, false, false, s3UseFTP);
    if (!client.OpenConnection(false)) {
        ShowMessageBox(QStringLiteral("Unable to open FTP connection. Make sure the Internet is "
                                      "available and/or check your FTP details\n\n") +
                           client.LastResult().Error,
                       mtWarning, mbOK);
        return false;
    }
    if (!client.UploadFile(localFile, name, false)) {
        ShowError(QStringLiteral("Error uploading file!") + QStringLiteral("\n\n") +
                  client.LastResult().Error);
        return false;
    }
    return true;
}

} // namespace WebShare
