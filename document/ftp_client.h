#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "document/web_share_names.h"
#include "document/web_share_transport.h"
#include "foundation/settings.h"

class TAmazonS3;
class TFtpTransport;
class TWebShareMirror;

// Which transport a client uses: FTP, S3, or S3 unless an own server is configured or the
// hosted FTP folder is asked for.
enum TUseAmazonS3 : int { s3UseFTP = 0, s3UseS3 = 1, s3Automatic = 2 };

enum TErrLogType : int { elError = 1, elWarning = 2, elInfo = 4 };

enum TCheckOutOutcome {
    coTaken,
    // Someone else's record stands; Holder says who.
    coHeldByOther,
    // Another copy kept the record's lock longer than we waited.
    coBusy,
    coFailed,
    coCancelled
};

struct TCheckOut {
    TCheckOutOutcome Outcome = coFailed;
    TWebShareAccessRecord Holder;
    QString Error;
    // The record was this user's before: nothing was written.
    bool WasMine = false;
};

enum TCheckedUploadOutcome {
    cuUploaded,
    // The record is not (or no longer) this user's; Holder says whose it is.
    cuNotHolder,
    // The file on the share is not the one this copy started from.
    cuChangedOnServer,
    cuBusy,
    cuFailed,
    cuCancelled
};

struct TCheckedUpload {
    TCheckedUploadOutcome Outcome = cuFailed;
    TWebShareAccessRecord Holder;
    QString Error;
};

enum TReleaseOutcome { roReleased, roNoRecord, roNotHolder, roBusy, roFailed, roCancelled };

struct TRelease {
    TReleaseOutcome Outcome = roFailed;
    TWebShareAccessRecord Holder;
    QString Error;
};

// The record as the share holds it, with the ETag a conditional write needs.
struct TRemoteRecord {
    bool Ok = false;
    TWebShareAccessRecord Record;
    QString ETag;
    QString Error;
    bool Cancelled = false;
};

// The web share client: one folder of an FTP server or one S3 bucket behind one interface,
// the local mirror folder, the progress shown while it works, and the check-out protocol.
// Everything it tells the user goes through UserInteraction(); the log gets the details.
class TFTPClient {
public:
    TFTPClient(const QString& messageHeader, const TWebShare& webShareSettings,
               bool forceInternalServer, bool quiet, TUseAmazonS3 useAmazonS3 = s3Automatic);
    ~TFTPClient();
    TFTPClient(const TFTPClient&) = delete;
    TFTPClient& operator=(const TFTPClient&) = delete;

    const TWebShare WebShareSettings;
    const bool ForceInternalServer;
    bool OpenedQuiet;
    bool UsingAWS = false;
    int ConnectionTimeOut = 60;

    // Connects (FTP) or checks the bucket (S3); the folder is made when missing.
    bool OpenConnection(bool quiet);
    bool OpenConnection(const QString& site, const QString& user, const QString& password,
                        const QString& directory, int port, bool quiet);
    bool CloseConnection(bool quiet);
    bool Connected() const { return fConnected; }
    bool OpenFail() const { return !fConnected; }

    // Transfers. Remote names are plain file names of the share's folder; local names of the
    // mirror folder are the same names there.
    bool DownloadFileEx(const QString& localFile, const QString& remoteFile, bool quiet);
    bool DownloadFile(const QString& fileName, bool quiet);
    bool UploadFile(const QString& localFile, const QString& serverFile = QString(),
                    bool quiet = false);
    bool WSDelete(const QString& fileName, bool quiet);
    bool WSRename(const QString& fileName, const QString& newName);
    bool WSFileExists(const QString& fileName);
    QString Dir(const QString& matchString);
    // The listing itself: names that match the pattern, or every file for an empty pattern;
    // false when the share could not be listed.
    bool ListFiles(const QString& pattern, std::vector<TFileInfo>& files);
    QString CurrentDirectory() const;

    TWebShareAccessRecord DownloadWebAccess(const QString& fileName);
    bool UploadWebAccess(const QString& fileName, const QString& contactName, const QString& phone,
                         const QString& email);

    // The check-out protocol. Taking, uploading under and releasing a record each read the
    // record first and write it only as read: on S3 through conditional requests, on FTP while
    // the record's lock folder is held.
    TRemoteRecord ReadRecord(const QString& fileName);
    // Takes the check-out of a file for me. Override replaces another holder's record, but
    // only the holder seen first: one who took it meanwhile keeps it.
    TCheckOut TakeCheckOut(const QString& fileName, const TWebShare& me, bool override);
    // Uploads a local file under the share's name while the record is mine. On S3 the upload
    // also requires the remote file to be the one last downloaded (or absent for a new file).
    TCheckedUpload UploadChecked(const QString& localFile, const QString& remoteName,
                                 const TWebShare& me);
    // Removes my record; another holder's record is left as it is.
    TRelease ReleaseCheckOut(const QString& fileName, const TWebShare& me);

    // Progress texts: shown through the user interaction (unless quiet) and logged.
    void WebShareProgress(const QString& msg);
    void SetActionMessage(const QString& message);
    const QString& ActionMessage() const { return fAction; }
    void ErrLog(const QString& message, int msgType);
    QString LastErrorString() const;
    long LastReturnNum() const { return fLast.Status; }
    const TTransferResult& LastResult() const { return fLast; }

    // Called between reading a check-out record and writing it, so that a test can make
    // another copy act at the worst moment.
    std::function<void()> AfterRecordRead;

    TWebShareTransport& Transport() { return *fTransport; }
    TAmazonS3* AmazonS3() const { return fS3; }
    TFtpTransport* Ftp() const { return fFtp; }
    TWebShareMirror& Mirror() { return *fMirror; }

private:
    void MakeTransport(bool forceInternal, TUseAmazonS3 useAmazonS3);
    bool Track(const TTransferResult& result);
    bool FetchChecked(const QString& remoteName, const QString& localFile, bool isRoster,
                      TTransferResult& result);
    QString WriteRecordFile(const TWebShareAccessRecord& record, QString* error);
    TCheckOut TakeLocked(const QString& recordName, const TWebShare& me, bool override);

    QString fAction;
    bool fConnected = false;
    std::unique_ptr<TWebShareTransport> fTransport;
    TAmazonS3* fS3 = nullptr;
    TFtpTransport* fFtp = nullptr;
    std::unique_ptr<TWebShareMirror> fMirror;
    TTransferResult fLast;
    std::vector<TFileInfo> fFileData;
    size_t fFileDataIndex = 0;
    QString fDirMatch;
};

// The client of the process: made by the first connection, freed at exit.
std::unique_ptr<TFTPClient>& WebShareClient();

// The one way every caller connects: reuses the client when it suits, makes one otherwise, and
// shows why when it cannot connect (the client is then freed). Runs the one-time move of the
// hosted FTP folder to the bucket first while that is due.
bool ConnectWebShare(std::unique_ptr<TFTPClient>& client, const QString& caption,
                     bool forceInternal, bool quiet);

// The one-time move of the hosted FTP folder's files into the hosted bucket. True when done
// now or before; false leaves it for the next connection.
bool ConvertWebShareToS3();

// Whether the hosted share (S3, and its older FTP folder) has been configured at all.
bool HostedS3Configured(const TWebShare& share);
bool HostedFtpConfigured(const TWebShare& share);
