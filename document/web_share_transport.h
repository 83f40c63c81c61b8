#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

class QIODevice;

// One entry of a web share listing.
struct TFileInfo {
    QString Name;
    qint64 Size = -1;
    // In the locale's short date and long time form, for the listing's "Modified" column.
    QString LastModified;
    QDateTime Modified;
    QString StorageClass;
    QString OwnerName;
    QString ETag;
    bool IsFolder = false;
};

struct TBucketInfo {
    QString Name;
    QDateTime CreationDate;
};

// What a request to a web share came to.
struct TTransferResult {
    bool Ok = false;
    // The reply: an HTTP status, or the FTP server's last reply code.
    long Status = 0;
    // libcurl's result code.
    int CurlCode = 0;
    // For the user and the log; empty on success.
    QString Error;
    bool Cancelled = false;
    // The file (or the folder) is not there.
    bool NotFound = false;
    // A conditional write found the file other than required: present for "only if absent",
    // changed for "only if unchanged".
    bool Conflict = false;
    QString ETag;
    // Of the body received by a download.
    qint64 Received = 0;
    qint64 DeclaredSize = -1;
    QByteArray Md5;
    QByteArray Sha256;

    static TTransferResult Failure(const QString& error) {
        TTransferResult r;
        r.Error = error;
        return r;
    }
};

// A write that happens only when the remote file is as the writer last saw it.
struct TWriteCondition {
    enum TKind { wcNone, wcIfAbsent, wcIfMatch } Kind = wcNone;
    QString ETag;

    static TWriteCondition IfAbsent() { return {wcIfAbsent, {}}; }
    static TWriteCondition IfMatch(const QString& etag) { return {wcIfMatch, etag}; }
};

// One folder of an FTP server or one S3 bucket. Names are single path components, checked by
// the caller (ValidRemoteName) and again here before they reach a command or a URL.
class TWebShareTransport {
public:
    virtual ~TWebShareTransport() = default;

    // Where the share is, for messages: no user names, no passwords.
    virtual QString Describe() const = 0;
    // Reaches the share and makes sure its folder (or bucket) is there.
    virtual TTransferResult Open() = 0;
    virtual TTransferResult List(std::vector<TFileInfo>& files) = 0;
    // The file's bytes go to sink; Md5, Sha256 and Received describe what arrived.
    virtual TTransferResult Get(const QString& name, QIODevice& sink) = 0;
    // The file replaces the remote one whole: a reader never sees half of it.
    virtual TTransferResult Put(const QString& name, const QString& localFile,
                                const TWriteCondition& condition) = 0;
    virtual TTransferResult Delete(const QString& name, const TWriteCondition& condition) = 0;
    virtual TTransferResult Rename(const QString& from, const QString& to) = 0;
    virtual TTransferResult Stat(const QString& name, TFileInfo& info) = 0;

    // Whether Put and Delete honour their conditions at the server. Where they cannot, the
    // check-out record is only read and written while Lock holds.
    virtual bool ConditionalWrites() const = 0;
    // Keeps other copies away from one record while this one reads and writes it; Conflict
    // when another copy kept it for longer than we wait.
    virtual TTransferResult Lock(const QString& name) = 0;
    virtual TTransferResult Unlock(const QString& name) = 0;

    // Progress of the running transfer (bytes so far and in all, 0 when unknown), and whether
    // the user asked to stop it.
    std::function<void(qint64 done, qint64 total)> Progress;
    std::function<bool()> StopRequested;
};
