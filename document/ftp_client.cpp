/*
 * Implements the web share client. A TFTPClient owns one transport, either S3 or FTP, chosen from
 * the settings when it is built, plus a local mirror that holds downloaded copies and each file's
 * sync state (ETag and SHA-256). Each transport call is passed through Track, so LastResult and
 * LastErrorString describe the latest call. Check-out works on a ".wsc" record per shared file:
 * TakeCheckOut, UploadChecked and ReleaseCheckOut each hold a transport lock on the record for
 * their scope, read the record, and change it only with writes conditioned on what they read.
 * ConnectWebShare keeps one shared client and replaces it when the settings change, and
 * ConvertWebShareToS3 moves the hosted FTP folder into the S3 bucket.
 */
#include "document/ftp_client.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include "document/amazon_s3.h"
#include "document/ftp_transport.h"
#include "document/web_share_mirror.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// A check-out record is three short lines. Anyone who can write to the share can put a file of
// any size under its name, and the record is read into memory: a larger one is refused.
constexpr qint64 kMaxRecordSize = 64 * 1024;

// Caps an in-memory record download. When the collected bytes would pass kMaxRecordSize, writeData
// returns -1 with an error string, so the transport's Get fails instead of filling memory.
class TLimitedBuffer : public QBuffer {
public:
    using QBuffer::QBuffer;

protected:
    qint64 writeData(const char* data, qint64 length) override {
        // The test counts the bytes already held plus this chunk: with 60 KiB held, an 8 KiB chunk
        // fails even though each chunk is small.
        if (size() + length > kMaxRecordSize) {
            setErrorString(QStringLiteral("a check-out record is not larger than %1 bytes")
                               .arg(kMaxRecordSize));
            return -1;
        }
        return QBuffer::writeData(data, length);
    }
};

// The decision rests on the extension alone: check-out record names are those whose upper-cased
// extension is WSC.
bool IsRecordName(const QString& name) {
    return UpperExt(name) == QLatin1String("WSC");
}

// Roster names, ROS or KVE, are the ones for which FetchChecked treats an empty download as a
// failure.
bool IsRosterName(const QString& name) {
    const QString ext = UpperExt(name);
    return ext == QLatin1String("ROS") || ext == QLatin1String("KVE");
}

// A lock taken for the length of a scope.
class TRecordLock {
public:
    // The lock is tried in the constructor; callers must check Result before going on.
    TRecordLock(TWebShareTransport& transport, QString name)
        : fTransport(transport), fName(std::move(name)) {
        Result = fTransport.Lock(fName);
    }
    ~TRecordLock() {
        // Only a lock that was obtained is released, on every exit from the enclosing scope, early
        // returns included.
        if (Result.Ok)
            fTransport.Unlock(fName);
    }
    TTransferResult Result;

private:
    TWebShareTransport& fTransport;
    QString fName;
};

} // namespace

// Values holding only whitespace count as not configured.
bool HostedS3Configured(const TWebShare& share) {
    return !share.S3Endpoint.trimmed().isEmpty() && !share.S3Bucket.trimmed().isEmpty();
}

bool HostedFtpConfigured(const TWebShare& share) {
    return !share.HostedServer.trimmed().isEmpty();
}

// The client keeps its own copy of the settings, which ConnectWebShare compares with the current
// ones, and builds its transport from that copy.
TFTPClient::TFTPClient(const QString& messageHeader, const TWebShare& webShareSettings,
                       bool forceInternalServer, bool quiet, TUseAmazonS3 useAmazonS3)
    : WebShareSettings(webShareSettings), ForceInternalServer(forceInternalServer),
      OpenedQuiet(quiet),
      fMirror(std::make_unique<TWebShareMirror>(webShareSettings.LocalMirrorPath)) {
    fAction = messageHeader;
    MakeTransport(forceInternalServer, useAmazonS3);
}

TFTPClient::~TFTPClient() {
    // Unless quiet, the progress display is cleared with an empty message and -1 when the client
    // goes away.
    CloseConnection(true);
    if (!OpenedQuiet)
        UserInteraction().ReportProgress(QString(), -1);
}

void TFTPClient::MakeTransport(bool forceInternal, TUseAmazonS3 useAmazonS3) {
    const TWebShare& ws = WebShareSettings;
    // s3UseS3 always chooses S3. s3Automatic chooses S3 only for the hosted share and only when
    // the internal server is not forced; s3UseFTP never chooses S3.
    UsingAWS = useAmazonS3 == s3UseS3 ||
               (useAmazonS3 == s3Automatic && !ws.UseOwnServer && !forceInternal);
    // fS3 and fFtp are non-owning views into fTransport, and at most one is set, matching the
    // transport's concrete type.
    fS3 = nullptr;
    fFtp = nullptr;
    if (UsingAWS) {
        TS3Site site;
        site.Endpoint = ws.S3Endpoint;
        site.Region = ws.S3Region;
        site.Bucket = ws.S3Bucket;
        site.PathStyle = ws.S3PathStyle;
        site.AccessKey = ws.S3AccessKey;
        site.SecretKey = ws.S3SecretKey;
        site.CAFile = ws.CAFile;
        auto s3 = std::make_unique<TAmazonS3>(site);
        fS3 = s3.get();
        fTransport = std::move(s3);
    } else {
        TFtpSite site;
        // Forcing the internal server overrides UseOwnServer, so the hosted server's details are
        // used even for a user who has a server of their own.
        const bool own = ws.UseOwnServer && !forceInternal;
        site.Host = own ? ws.ServerName : ws.HostedServer;
        site.Port = own ? ws.Port : ws.HostedPort;
        site.User = own ? ws.Username : ws.HostedUsername;
        site.Password = own ? ws.Password : ws.HostedPassword;
        site.Folder = own ? ws.InitialPath : ws.HostedPath;
        site.Plain = ws.PlainFTP;
        site.CAFile = ws.CAFile;
        auto ftp = std::make_unique<TFtpTransport>(site);
        ftp->ConnectionTimeOut = ConnectionTimeOut;
        fFtp = ftp.get();
        fTransport = std::move(ftp);
    }
    // The percentage comes from done * 100 / total: 30 of 120 bytes reports 25. A total of zero or
    // less reports nothing, which also avoids a division by zero.
    fTransport->Progress = [this](qint64 done, qint64 total) {
        if (!OpenedQuiet && total > 0)
            UserInteraction().ReportProgress(fAction, int(done * 100 / total));
    };
    // Stop requests are taken from the user-interaction object on each poll, so a long transfer
    // can be cancelled.
    fTransport->StopRequested = [] { return UserInteraction().StopRequested(); };
}

bool TFTPClient::Track(const TTransferResult& result) {
    // fLast is overwritten on every call, so it always describes the latest tracked result.
    fLast = result;
    return result.Ok;
}

bool TFTPClient::OpenConnection(bool quiet) {
    // The quiet flag applies only to this call and is restored before returning.
    const bool wasQuiet = OpenedQuiet;
    OpenedQuiet = quiet;
    // Configuration is checked before any network use. The hosted FTP check applies only when
    // neither S3 nor an own server is in use. fLast is reset so no status or flags from an earlier
    // call remain beside the new error.
    if (!UsingAWS && !WebShareSettings.UseOwnServer && !HostedFtpConfigured(WebShareSettings)) {
        fLast = TTransferResult();
        fLast.Error = QStringLiteral("The hosted web share's FTP folder is not configured.");
        fConnected = false;
    } else if (UsingAWS && !HostedS3Configured(WebShareSettings)) {
        fLast = TTransferResult();
        fLast.Error = QStringLiteral("The web share's S3 bucket is not configured (endpoint, "
                                     "region, bucket and access key in the WebShare options).");
        fConnected = false;
    } else {
        fConnected = Track(fTransport->Open());
    }
    if (!fConnected)
        ErrLog(QStringLiteral("OpenConnection error: ") + fLast.Error, elError);
    DebugLog(QStringLiteral("OpenConnection DONE."));
    OpenedQuiet = wasQuiet;
    return fConnected;
}

// Replaces the transport with an FTP one for the given site and keeps the current progress and
// stop callbacks, so afterwards the client uses FTP even if it was on S3. A port of 0 means 21.
bool TFTPClient::OpenConnection(const QString& site, const QString& user, const QString& password,
                                const QString& directory, int port, bool quiet) {
    TFtpSite s;
    s.Host = site;
    s.User = user;
    s.Password = password;
    s.Folder = directory;
    s.Port = port == 0 ? 21 : port;
    s.Plain = WebShareSettings.PlainFTP;
    s.CAFile = WebShareSettings.CAFile;
    auto ftp = std::make_unique<TFtpTransport>(s);
    ftp->ConnectionTimeOut = ConnectionTimeOut;
    ftp->Progress = fTransport->Progress;
    ftp->StopRequested = fTransport->StopRequested;
    fFtp = ftp.get();
    fS3 = nullptr;
    UsingAWS = false;
    fTransport = std::move(ftp);
    const bool wasQuiet = OpenedQuiet;
    OpenedQuiet = quiet;
    fConnected = Track(fTransport->Open());
    if (!fConnected)
        ErrLog(QStringLiteral("OpenConnection error: ") + fLast.Error, elError);
    DebugLog(QStringLiteral("OpenConnection DONE."));
    OpenedQuiet = wasQuiet;
    return fConnected;
}

// Only the flag changes; the transport object stays and is used again on the next call.
bool TFTPClient::CloseConnection(bool) {
    // The transport's connection closes with its handle; a new one is made on the next use.
    fConnected = false;
    return true;
}

QString TFTPClient::CurrentDirectory() const {
    // On S3 the bucket name stands for the directory; on FTP it is the folder path with a trailing
    // slash.
    if (UsingAWS)
        return WebShareSettings.S3Bucket;
    return fFtp ? fFtp->FolderPath() + u'/' : QString();
}

bool TFTPClient::FetchChecked(const QString& remoteName, const QString& localFile, bool isRoster,
                              TTransferResult& result) {
    // QSaveFile writes aside and replaces localFile only on commit, so a failed or cancelled
    // download leaves the earlier local copy untouched.
    QSaveFile out(localFile);
    // The folder is made first. On either failure the result is reset, so values from an earlier
    // transfer are not reported.
    if (!ForceFolderFor(QFileInfo(localFile).absoluteFilePath()) ||
        !out.open(QIODevice::WriteOnly)) {
        result = TTransferResult();
        result.Error = QStringLiteral("Unable to write %1: %2").arg(localFile, out.errorString());
        return false;
    }
    result = fTransport->Get(remoteName, out);
    // A roster of zero bytes counts as a failed download, so an empty remote copy never replaces a
    // local roster here.
    if (result.Ok && isRoster && result.Received == 0) {
        result.Ok = false;
        result.Error = QStringLiteral("The web share's copy of %1 is empty.").arg(remoteName);
    }
    if (!result.Ok) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        result.Ok = false;
        result.Error = QStringLiteral("Unable to write %1: %2").arg(localFile, out.errorString());
        return false;
    }
    return true;
}

bool TFTPClient::DownloadFileEx(const QString& localFile, const QString& remoteFile, bool quiet) {
    const bool wasQuiet = OpenedQuiet;
    OpenedQuiet = quiet;
    WebShareProgress(IsRecordName(remoteFile) ? QStringLiteral("Query access lock...")
                                              : QStringLiteral("DownloadFile ") + remoteFile);
    TTransferResult r;
    const bool ok = FetchChecked(remoteFile, localFile, IsRosterName(remoteFile), r);
    // Tracks the final result, including any errors FetchChecked added. A not-found result is not
    // logged as an error.
    Track(r);
    if (ok)
        ErrLog(QStringLiteral("DownloadFile: Download Succeeded. Time:") +
                   QDateTime::currentDateTime().toString(Qt::ISODate),
               elInfo);
    else if (!r.NotFound)
        ErrLog(QStringLiteral("DownloadFile: Download Failed. ") + r.Error, elError);
    OpenedQuiet = wasQuiet;
    return ok;
}

bool TFTPClient::DownloadFile(const QString& fileName, bool quiet) {
    QString why;
    // The mirror maps the remote name to a local path and refuses a name it cannot place, giving
    // the reason in why.
    const auto local = fMirror->PathFor(fileName, &why);
    if (!local) {
        Track(TTransferResult::Failure(why));
        ErrLog(why, elError);
        return false;
    }
    const bool record = IsRecordName(fileName);
    // Only shared files, not check-out records, whose mirror copy holds changes never uploaded are
    // copied aside before the download overwrites them.
    if (!record && fMirror->HasUnsentChanges(fileName)) {
        // The copy holds changes that never reached the share: they are kept, never
        // overwritten.
        const QString kept = fMirror->KeepDatedCopy(fileName, &why);
        if (kept.isEmpty()) {
            Track(TTransferResult::Failure(
                QStringLiteral("%1 holds changes that were never uploaded, and "
                               "they could not be kept: %2")
                    .arg(*local, why)));
            ErrLog(fLast.Error, elError);
            return false;
        }
        // The user is told where the kept copy is, and then the download goes ahead over the
        // mirror copy.
        ShowMessageBox(QStringLiteral("%1 held changes that were never uploaded to the web share. "
                                      "They are kept in %2.")
                           .arg(*local, kept),
                       mtWarning, mbOK);
    }
    if (!DownloadFileEx(*local, fileName, quiet))
        return false;
    // The ETag and hash just received become the file's sync state, which UploadChecked later
    // turns into its write condition.
    if (!record) {
        TWebShareMirror::TSyncState state;
        state.Known = true;
        state.ETag = fLast.ETag;
        state.Sha256 = fLast.Sha256;
        fMirror->SetState(fileName, state);
    }
    return true;
}

bool TFTPClient::UploadFile(const QString& localFile, const QString& serverFile, bool quiet) {
    // An empty serverFile means the remote name is the local file's own name, and a relative local
    // name is then found through the mirror. An absolute path is used as given.
    const QString name = serverFile.isEmpty() ? FileNameOnly(localFile) : serverFile;
    QString source = localFile;
    if (serverFile.isEmpty() && !QFileInfo(localFile).isAbsolute()) {
        QString why;
        const auto local = fMirror->PathFor(localFile, &why);
        if (!local) {
            Track(TTransferResult::Failure(why));
            ErrLog(why, elError);
            return false;
        }
        source = *local;
    }
    const bool wasQuiet = OpenedQuiet;
    OpenedQuiet = quiet;
    WebShareProgress(IsRecordName(name) ? QStringLiteral("Obtain access lock...")
                                        : QStringLiteral("UploadFile ") + Quoted(name));
    // No IfMatch or IfAbsent condition is given, unlike in UploadChecked and TakeLocked.
    const bool ok = Track(fTransport->Put(name, source, TWriteCondition()));
    if (ok)
        ErrLog(QStringLiteral("UploadFile: Upload Succeeded. Time:") +
                   QDateTime::currentDateTime().toString(Qt::ISODate),
               elInfo);
    else
        ErrLog(QStringLiteral("UploadFile: Upload Failed. ") + fLast.Error, elError);
    OpenedQuiet = wasQuiet;
    return ok;
}

bool TFTPClient::WSDelete(const QString& fileName, bool quiet) {
    const bool wasQuiet = OpenedQuiet;
    OpenedQuiet = quiet;
    WebShareProgress(IsRecordName(fileName)
                         ? QStringLiteral("Release access lock...")
                         : QStringLiteral("Delete WebShare File ") + Quoted(fileName));
    // Like UploadFile, the delete carries no condition on what the share holds.
    const bool ok = Track(fTransport->Delete(fileName, TWriteCondition()));
    if (!ok)
        ErrLog(QStringLiteral("TFTPClient.WSDelete: Could not delete file. ") + fLast.Error,
               elWarning);
    OpenedQuiet = wasQuiet;
    return ok;
}

bool TFTPClient::WSRename(const QString& fileName, const QString& newName) {
    WebShareProgress(QStringLiteral("Rename WebShare File ") + Quoted(fileName) +
                     QStringLiteral(" to ") + Quoted(newName));
    const bool ok = Track(fTransport->Rename(fileName, newName));
    if (!ok)
        ErrLog(QStringLiteral("TFTPClient.RenameFile: Could not Rename file. ") + fLast.Error,
               elWarning);
    return ok;
}

bool TFTPClient::WSFileExists(const QString& fileName) {
    // On S3 the S3 object's own test is used and fLast is left as it was. On FTP a file exists
    // only if Stat succeeds with a size above zero, so an empty file reads as absent.
    if (fS3)
        return fS3->Fileexists(fileName);
    TFileInfo info;
    const bool ok = Track(fTransport->Stat(fileName, info));
    if (!ok && !fLast.NotFound)
        ErrLog(QStringLiteral("WSFileExists (IndyFTP.Size) method failed. ") + LastErrorString(),
               elWarning);
    return ok && info.Size > 0;
}

bool TFTPClient::ListFiles(const QString& pattern, std::vector<TFileInfo>& files) {
    files.clear();
    WebShareProgress(QStringLiteral("List WebShare Files..."));
    std::vector<TFileInfo> all;
    if (!Track(fTransport->List(all))) {
        ErrLog(QStringLiteral("List WebShare Files failed. ") + fLast.Error, elError);
        return false;
    }
    // Both the pattern and the names are lowered, so matching ignores case. An empty pattern keeps
    // every file, and folders are always left out.
    const QString match = pattern.toLower();
    for (TFileInfo& info : all) {
        if (!info.IsFolder && (match.isEmpty() || MatchPattern(info.Name.toLower(), match)))
            files.push_back(std::move(info));
    }
    // Servers list in any order; people read names in alphabetical order.
    std::sort(files.begin(), files.end(), [](const TFileInfo& a, const TFileInfo& b) {
        // Names that differ only in case fall back to the case-sensitive comparison, so the order
        // is total: "a.txt" comes before "B.txt", and "A.txt" before "a.txt".
        const int byCase = a.Name.compare(b.Name, Qt::CaseInsensitive);
        return byCase != 0 ? byCase < 0 : a.Name < b.Name;
    });
    return true;
}

// Works as a directory scan: a non-empty match string lists the files again and returns the first
// name, and an empty one returns the next. An empty result means the end was reached or the
// listing failed.
QString TFTPClient::Dir(const QString& matchString) {
    if (!matchString.isEmpty()) {
        fDirMatch = matchString;
        fFileDataIndex = 0;
        if (!ListFiles(matchString, fFileData))
            fFileData.clear();
    }
    if (fFileDataIndex >= fFileData.size())
        return QString();
    return fFileData[fFileDataIndex++].Name;
}

QString TFTPClient::WriteRecordFile(const TWebShareAccessRecord& record, QString* error) {
    // The record goes into a temporary file because the transport's Put sends a local file. An
    // empty result means failure.
    const QString path = ConfigFiles().TempFile(QStringLiteral("wsc"));
    if (path.isEmpty() || !AtomicWriteFile(path, record.Text(), error))
        return QString();
    return path;
}

TWebShareAccessRecord TFTPClient::DownloadWebAccess(const QString& fileName) {
    // The record is fetched quietly through the mirror, so the mirror's copy is refreshed as well.
    const QString recordName = CheckOutRecordName(fileName);
    TWebShareAccessRecord none;
    // Only a definite not-found removes the mirror's copy of the record; any other failure leaves
    // that copy as it was.
    if (recordName.isEmpty() || !DownloadFile(recordName, true)) {
        // No record on the share: the local copy goes too, so that it claims nothing.
        if (fLast.NotFound && !recordName.isEmpty())
            if (auto local = fMirror->PathFor(recordName))
                QFile::remove(*local);
        return none;
    }
    const auto local = fMirror->PathFor(recordName);
    const auto bytes = local ? ReadWholeFile(*local) : std::nullopt;
    // If the local copy cannot be read, an empty record is returned, as if there were none.
    return bytes ? TWebShareAccessRecord::Parse(*bytes) : none;
}

// Takes the check-out as this user with the given contact details and without override. Every
// outcome other than coTaken, a holder being someone else included, gives false.
bool TFTPClient::UploadWebAccess(const QString& fileName, const QString& contactName,
                                 const QString& phone, const QString& email) {
    TWebShare me = WebShareSettings;
    me.Name = contactName;
    me.Phone = phone;
    me.Email = email;
    const TCheckOut taken = TakeCheckOut(fileName, me, false);
    return taken.Outcome == coTaken;
}

// Unlike DownloadWebAccess, this reads the record into memory and leaves the mirror alone. It
// keeps the ETag for the conditional writes that follow.
TRemoteRecord TFTPClient::ReadRecord(const QString& fileName) {
    TRemoteRecord out;
    const QString recordName = CheckOutRecordName(fileName);
    if (recordName.isEmpty()) {
        out.Error = QStringLiteral("\"%1\" has no name before its first point, so it cannot "
                                   "have a check-out record.")
                        .arg(fileName);
        return out;
    }
    WebShareProgress(QStringLiteral("Query access lock..."));
    QByteArray bytes;
    TLimitedBuffer buffer(&bytes);
    // TLimitedBuffer makes Get fail on a record larger than kMaxRecordSize.
    buffer.open(QIODevice::WriteOnly);
    const TTransferResult r = fTransport->Get(recordName, buffer);
    Track(r);
    if (r.Ok) {
        out.Ok = true;
        out.Record = TWebShareAccessRecord::Parse(bytes);
        out.ETag = r.ETag;
    } else if (r.NotFound) {
        out.Ok = true;
    } else {
        out.Cancelled = r.Cancelled;
        out.Error = r.Error;
    }
    return out;
}

TCheckOut TFTPClient::TakeCheckOut(const QString& fileName, const TWebShare& me, bool override) {
    TCheckOut out;
    QString why;
    // The name and contact are checked before any network traffic.
    if (!ValidRemoteName(fileName, &why) || !ValidContact(me, &why)) {
        out.Error = why;
        return out;
    }
    const QString recordName = CheckOutRecordName(fileName);
    if (recordName.isEmpty()) {
        out.Error = QStringLiteral("\"%1\" cannot have a check-out record.").arg(fileName);
        return out;
    }
    WebShareProgress(QStringLiteral("Obtain access lock..."));
    TRecordLock lock(*fTransport, recordName);
    if (!lock.Result.Ok) {
        // A lock conflict means another copy is working on the same record at this moment, so it
        // is reported as busy rather than as a failure.
        out.Outcome = lock.Result.Conflict    ? coBusy
                      : lock.Result.Cancelled ? coCancelled
                                              : coFailed;
        out.Error = lock.Result.Error;
        return out;
    }
    // TakeLocked runs while the lock is held; the lock is released when this function returns.
    return TakeLocked(recordName, me, override);
}

TCheckOut TFTPClient::TakeLocked(const QString& recordName, const TWebShare& me, bool override) {
    TCheckOut out;
    // Holds the holder seen on the first read, so an override only applies to the holder the user
    // was shown. AfterRecordRead runs once, after that first read.
    std::optional<TWebShareAccessRecord> firstHolder;
    // A conditional write that loses a race reads the record again once, and then sees who won.
    for (int round = 0; round < 2; ++round) {
        const TRemoteRecord seen = ReadRecord(recordName);
        if (!seen.Ok) {
            out.Outcome = seen.Cancelled ? coCancelled : coFailed;
            out.Error = seen.Error;
            return out;
        }
        const TWebShareAccessRecord& holder = seen.Record;
        if (!firstHolder) {
            firstHolder = holder;
            if (AfterRecordRead)
                AfterRecordRead();
        }
        // Two reads show the same holder when the found flag and the contact fields agree; the
        // ETag is not compared.
        const bool sameAsFirst = holder.Found == firstHolder->Found &&
                                 holder.Name == firstHolder->Name &&
                                 holder.ContactPhone == firstHolder->ContactPhone &&
                                 holder.ContactEmail == firstHolder->ContactEmail;
        const bool mine = holder.IsHeldBy(me);
        // An override takes the file only from the holder seen first. If a different holder shows
        // up on the second read, the outcome is coHeldByOther.
        if (holder.HasHolder() && !mine && !(override && sameAsFirst)) {
            out.Outcome = coHeldByOther;
            out.Holder = holder;
            return out;
        }
        const TWebShareAccessRecord record = RecordOf(me);
        QString error;
        const QString file = WriteRecordFile(record, &error);
        if (file.isEmpty()) {
            out.Error = QStringLiteral("Unable to write the check-out record: ") + error;
            return out;
        }
        TTransferResult put;
        // When this user already holds the record, nothing is sent, but the mirror still receives
        // the fresh record text.
        if (mine) {
            put.Ok = true;
        } else {
            // An existing record is replaced only if its ETag is unchanged since the read, and a
            // missing one is written only if it is still missing. Losing either race gives
            // Conflict and one more round.
            const TWriteCondition condition =
                holder.Found ? TWriteCondition::IfMatch(seen.ETag) : TWriteCondition::IfAbsent();
            put = fTransport->Put(recordName, file, condition);
            Track(put);
        }
        if (put.Ok) {
            // The mirror's copy tells the document that this user holds the file.
            fMirror->Write(recordName, record.Text());
            QFile::remove(file);
            out.Outcome = coTaken;
            out.WasMine = mine;
            return out;
        }
        QFile::remove(file);
        // Any failure other than a conflict ends the attempt at once; only conflicts loop.
        if (!put.Conflict) {
            out.Outcome = put.Cancelled ? coCancelled : coFailed;
            out.Error = put.Error;
            return out;
        }
    }
    // Reached after two conflicts in a row.
    out.Outcome = coBusy;
    out.Error = QStringLiteral("The check-out record %1 kept changing; try again in a moment.")
                    .arg(recordName);
    return out;
}

TCheckedUpload TFTPClient::UploadChecked(const QString& localFile, const QString& remoteName,
                                         const TWebShare& me) {
    TCheckedUpload out;
    QString why;
    if (!ValidRemoteName(remoteName, &why)) {
        out.Error = why;
        return out;
    }
    const QString recordName = CheckOutRecordName(remoteName);
    if (recordName.isEmpty()) {
        out.Error = QStringLiteral("\"%1\" cannot have a check-out record.").arg(remoteName);
        return out;
    }
    TRecordLock lock(*fTransport, recordName);
    if (!lock.Result.Ok) {
        out.Outcome = lock.Result.Conflict    ? cuBusy
                      : lock.Result.Cancelled ? cuCancelled
                                              : cuFailed;
        out.Error = lock.Result.Error;
        return out;
    }
    const TRemoteRecord seen = ReadRecord(recordName);
    if (!seen.Ok) {
        out.Outcome = seen.Cancelled ? cuCancelled : cuFailed;
        out.Error = seen.Error;
        return out;
    }
    if (!seen.Record.IsHeldBy(me)) {
        out.Outcome = cuNotHolder;
        out.Holder = seen.Record;
        return out;
    }
    // What this copy started from: the ETag of its download, or nothing on the share yet.
    const TWebShareMirror::TSyncState state = fMirror->State(remoteName);
    // Never downloaded means IfAbsent, so a file already on the share is not overwritten. A known
    // ETag, with a transport that supports conditional writes, means IfMatch. Otherwise the
    // default condition stays.
    TWriteCondition condition;
    if (!state.Known)
        condition = TWriteCondition::IfAbsent();
    else if (!state.ETag.isEmpty() && fTransport->ConditionalWrites())
        condition = TWriteCondition::IfMatch(state.ETag);

    WebShareProgress(QStringLiteral("UploadFile ") + Quoted(remoteName));
    // The hash is taken before sending, so the sync state records what was sent.
    const QByteArray sha = TWebShareMirror::Sha256OfFile(localFile);
    const TTransferResult put = fTransport->Put(remoteName, localFile, condition);
    Track(put);
    if (!put.Ok) {
        // A conflict here means the share's file changed since this copy's download.
        out.Outcome = put.Conflict ? cuChangedOnServer : put.Cancelled ? cuCancelled : cuFailed;
        out.Error = put.Error;
        ErrLog(QStringLiteral("UploadFile: Upload Failed. ") + put.Error, elError);
        return out;
    }
    ErrLog(QStringLiteral("UploadFile: Upload Succeeded. Time:") +
               QDateTime::currentDateTime().toString(Qt::ISODate),
           elInfo);
    // The mirror follows the share: its copy is what was sent, and in step with it.
    if (const auto local = fMirror->PathFor(remoteName)) {
        // When the uploaded file is not the mirror's own copy, the mirror copy is replaced by what
        // was sent. If the mirror copy held different unsent changes, a dated copy of it is kept
        // first.
        if (QFileInfo(*local).absoluteFilePath() != QFileInfo(localFile).absoluteFilePath()) {
            if (fMirror->HasUnsentChanges(remoteName) &&
                TWebShareMirror::Sha256OfFile(*local) != sha)
                fMirror->KeepDatedCopy(remoteName);
            if (auto bytes = ReadWholeFile(localFile))
                fMirror->Write(remoteName, *bytes);
        }
        // The new ETag becomes the sync state, so the next checked upload is conditioned on this
        // one.
        TWebShareMirror::TSyncState now;
        now.Known = true;
        now.ETag = put.ETag;
        now.Sha256 = sha;
        fMirror->SetState(remoteName, now);
    }
    out.Outcome = cuUploaded;
    return out;
}

TRelease TFTPClient::ReleaseCheckOut(const QString& fileName, const TWebShare& me) {
    TRelease out;
    const QString recordName = CheckOutRecordName(fileName);
    QString why;
    // The error is ValidRemoteName's reason when it gave one, and otherwise the message for a name
    // that cannot have a record.
    if (!ValidRemoteName(fileName, &why) || recordName.isEmpty()) {
        out.Error = why.isEmpty()
                        ? QStringLiteral("\"%1\" cannot have a check-out record.").arg(fileName)
                        : why;
        return out;
    }
    WebShareProgress(QStringLiteral("Release access lock..."));
    TRecordLock lock(*fTransport, recordName);
    if (!lock.Result.Ok) {
        out.Outcome = lock.Result.Conflict    ? roBusy
                      : lock.Result.Cancelled ? roCancelled
                                              : roFailed;
        out.Error = lock.Result.Error;
        return out;
    }
    const TRemoteRecord seen = ReadRecord(recordName);
    if (!seen.Ok) {
        out.Outcome = seen.Cancelled ? roCancelled : roFailed;
        out.Error = seen.Error;
        return out;
    }
    const auto local = fMirror->PathFor(recordName);
    // With no record there is nothing to release, and a leftover mirror copy of the record is
    // removed.
    if (!seen.Record.Found) {
        if (local)
            QFile::remove(*local);
        out.Outcome = roNoRecord;
        return out;
    }
    if (!seen.Record.IsHeldBy(me)) {
        // Someone else holds it now: their record stays, and the mirror learns whose it is.
        fMirror->Write(recordName, seen.Record.Text());
        out.Outcome = roNotHolder;
        out.Holder = seen.Record;
        return out;
    }
    // The delete succeeds only if the record still has the ETag just read. A conflict means it
    // changed, which is reported as not the holder; a record already gone counts as released.
    const TTransferResult removed =
        fTransport->Delete(recordName, TWriteCondition::IfMatch(seen.ETag));
    Track(removed);
    if (!removed.Ok && !removed.NotFound) {
        out.Outcome = removed.Conflict ? roNotHolder : removed.Cancelled ? roCancelled : roFailed;
        out.Error = removed.Error;
        return out;
    }
    if (local)
        QFile::remove(*local);
    out.Outcome = roReleased;
    return out;
}

// The action caption prefixes the message when both are non-empty, giving "caption: message".
void TFTPClient::WebShareProgress(const QString& msg) {
    DebugLog(QStringLiteral("WebShareProgress=") + msg);
    if (!OpenedQuiet)
        UserInteraction().ReportProgress(
            fAction.isEmpty() || msg.isEmpty() ? msg : fAction + QStringLiteral(": ") + msg, -1);
}

void TFTPClient::SetActionMessage(const QString& message) {
    fAction = message;
}

void TFTPClient::ErrLog(const QString& message, int msgType) {
    // Messages other than information are also shown as progress unless the client is quiet.
    const QString prefix = msgType == elError     ? QStringLiteral(" *Error*: ")
                           : msgType == elWarning ? QStringLiteral(" !Warning: ")
                           : msgType == elInfo    ? QStringLiteral(" Info: ")
                                                  : QStringLiteral("Message received: ");
    DebugLog(prefix + u' ' + message);
    if (msgType != elInfo && !OpenedQuiet)
        UserInteraction().ReportProgress(message, -1);
}

QString TFTPClient::LastErrorString() const {
    // Combines the status number and error text of the latest tracked result.
    return QStringLiteral(" Error - ") + QString::number(fLast.Status) + u' ' + fLast.Error;
}

// One client for the whole program, held in a function-local static and made or replaced by
// ConnectWebShare.
std::unique_ptr<TFTPClient>& WebShareClient() {
    static std::unique_ptr<TFTPClient> client;
    return client;
}

bool ConnectWebShare(std::unique_ptr<TFTPClient>& client, const QString& caption,
                     bool forceInternal, bool quiet) {
    TGlobalSettings& settings = GlobalSettings();
    // For a hosted-share user, conversion is tried on each connect until it has been done.
    if (!settings.ConvertedToAWS && !settings.WebShare.UseOwnServer)
        ConvertWebShareToS3();

    // A client made before the settings changed would still talk to the old share.
    if (client && (client->ForceInternalServer != forceInternal ||
                   !(client->WebShareSettings == settings.WebShare)))
        client.reset();
    // A client that survives the settings check is reused with the new caption and quiet flag.
    if (client) {
        client->OpenedQuiet = quiet;
        client->SetActionMessage(caption);
    } else {
        client = std::make_unique<TFTPClient>(caption, settings.WebShare, forceInternal, quiet,
                                              s3Automatic);
    }
    // An already connected client is used without connecting again.
    if (client->Connected() || client->OpenConnection(quiet))
        return true;
    const bool s3 = client->UsingAWS;
    const QString detail = client->LastResult().Error;
    // The failed client is dropped, so the next call builds a new one.
    client.reset();
    ShowMessageBox(
        (s3 ? QStringLiteral("Unable to connect to Amazon Web Services. Make sure the Internet "
                             "is available.")
            : QStringLiteral("Unable to open FTP connection. Make sure the Internet is available "
                             "and/or check your FTP details")) +
            (detail.isEmpty() ? QString() : QStringLiteral("\n\n") + detail),
        mtWarning, mbOK);
    return false;
}

bool ConvertWebShareToS3() {
    TGlobalSettings& settings = GlobalSettings();
    const TWebShare& share = settings.WebShare;
    // ConvertedToAWS is also saved as a setting by markDone, so a finished conversion is not
    // repeated in later runs.
    if (settings.ConvertedToAWS)
        return true;
    // Nothing to move until both ends are configured.
    if (share.UseOwnServer || !HostedFtpConfigured(share) || !HostedS3Configured(share))
        return false;
    const QString caption = QStringLiteral("Converting WebShare folder");
    auto markDone = [&settings] {
        settings.ConvertedToAWS = true;
        TGlobalIO::SaveBoolSetting(QStringLiteral("ConvertedToAWS"), true);
    };

    // Reads the hosted FTP folder: internal server forced and the FTP transport chosen.
    auto ftp = std::make_unique<TFTPClient>(caption, share, true, false, s3UseFTP);
    if (!ftp->OpenConnection(false)) {
        ShowMessageBox(QStringLiteral("Unable to open FTP connection. Make sure the Internet is "
                                      "available and/or check your FTP details\n\n") +
                           ftp->LastResult().Error,
                       mtWarning, mbOK);
        return false;
    }
    std::vector<TFileInfo> files;
    if (!ftp->ListFiles(QString(), files))
        return false;
    for (const TFileInfo& f : files) {
        // The marker on the old server means a conversion finished before; it is only recorded
        // locally.
        if (f.Name.compare(QLatin1String("convertedfiles.txt"), Qt::CaseInsensitive) == 0) {
            markDone();
            return true;
        }
    }
    const QString folder = ConfigFiles().TempDir() + QStringLiteral("webshare-move");
    // The temporary folder is emptied first, so files left by an earlier failed run are not
    // uploaded.
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return false;
    QStringList moved;
    for (const TFileInfo& f : files) {
        // A name that cannot be placed in the folder is skipped and stays out of the moved list.
        const auto local = PathInFolder(folder, f.Name);
        if (!local)
            continue;
        if (!ftp->DownloadFileEx(*local, f.Name, false)) {
            ftp->WebShareProgress(QStringLiteral("Conversion failed."));
            QDir(folder).removeRecursively();
            return false;
        }
        moved << f.Name;
    }
    // The FTP client is destroyed before the S3 client is made.
    ftp.reset();

    auto s3 = std::make_unique<TFTPClient>(caption, share, false, false, s3UseS3);
    bool ok = s3->OpenConnection(false);
    if (!ok) {
        ShowMessageBox(QStringLiteral("Unable to connect to Amazon Web Services. Make sure the "
                                      "Internet is available.\n\n") +
                           s3->LastResult().Error,
                       mtWarning, mbOK);
    }
    if (ok) {
        s3->WebShareProgress(QStringLiteral("Upload files to Amazon S3..."));
        for (const QString& name : moved) {
            // A file the bucket already has is newer than the old folder's: it stays.
            const TTransferResult put =
                s3->Transport().Put(name, folder + u'/' + name, TWriteCondition::IfAbsent());
            // IfAbsent makes a conflict mean the bucket already has the name, which is only a
            // warning; any other failure stops the upload.
            if (!put.Ok && !put.Conflict) {
                s3->ErrLog(QStringLiteral("Upload of %1 failed: %2").arg(name, put.Error), elError);
                ok = false;
                break;
            }
            if (put.Conflict)
                s3->ErrLog(QStringLiteral("%1 is already in the bucket; the older copy stays in "
                                          "the FTP folder.")
                               .arg(name),
                           elWarning);
        }
    }
    if (ok) {
        s3->WebShareProgress(QStringLiteral("Check files uploaded successfully..."));
        std::vector<TFileInfo> listed;
        ok = s3->ListFiles(QString(), listed);
        // Every moved name must appear in the bucket's listing; a failed listing or any missing
        // name makes ok false.
        for (const QString& name : moved) {
            ok = ok && std::any_of(listed.begin(), listed.end(),
                                   [&](const TFileInfo& f) { return f.Name == name; });
        }
    }
    if (ok) {
        auto back = std::make_unique<TFTPClient>(caption, share, true, false, s3UseFTP);
        const QString list = folder + QStringLiteral("/convertedfiles.txt");
        // The marker lists the moved names, one per CRLF line. Once it is uploaded to the old FTP
        // folder, later runs stop at the marker check above.
        ok = back->OpenConnection(false) &&
             AtomicWriteFile(list, (moved.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
        if (ok) {
            back->WebShareProgress(QStringLiteral("Mark conversion success on old server ..."));
            ok = back->UploadFile(list, QStringLiteral("convertedfiles.txt"), false);
        }
    }
    s3->WebShareProgress(ok ? QStringLiteral("Conversion succeeded.")
                            : QStringLiteral("Conversion failed."));
    QThread::msleep(800);
    QDir(folder).removeRecursively();
    // Only a full success marks the conversion as done; after a failure it is tried again on the
    // next connect.
    if (ok)
        markDone();
    return ok;
}
