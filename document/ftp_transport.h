#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "document/web_share_transport.h"

class TCurlRequest;

struct TFtpSite {
    QString Host;
    int Port = 21;
    QString User;
    QString Password;
    // The share's folder: relative to the login folder, or absolute with a leading "/".
    QString Folder;
    // Without TLS: only when the user's settings say so.
    bool Plain = false;
    QString CAFile;
};

// A folder on an FTP server, over explicit TLS (the control and the data channel) unless the
// site is plain. Paths go to the server relative to the login folder without changing folders,
// so FTP commands and transfers name the same files whatever the connection did before.
class TFtpTransport : public TWebShareTransport {
public:
    explicit TFtpTransport(TFtpSite site);
    ~TFtpTransport() override;

    QString Describe() const override;
    TTransferResult Open() override;
    TTransferResult List(std::vector<TFileInfo>& files) override;
    TTransferResult Get(const QString& name, QIODevice& sink) override;
    TTransferResult Put(const QString& name, const QString& localFile,
                        const TWriteCondition& condition) override;
    TTransferResult Delete(const QString& name, const TWriteCondition& condition) override;
    TTransferResult Rename(const QString& from, const QString& to) override;
    TTransferResult Stat(const QString& name, TFileInfo& info) override;
    bool ConditionalWrites() const override { return false; }
    // A folder "NAME.lock" beside the record: making a folder fails when it exists, on every
    // server. A lock folder older than kStaleLockSeconds is taken for one left by a copy that
    // ended without removing it.
    TTransferResult Lock(const QString& name) override;
    TTransferResult Unlock(const QString& name) override;

    // A connection idle longer than this is opened afresh before the next request.
    int ConnectionTimeOut = 60;
    // How long Lock waits for another copy's lock, in tries and milliseconds between them.
    int LockTries = 20;
    int LockWaitMs = 250;
    static constexpr int kStaleLockSeconds = 600;

    // The folder as the server is given it ("a/b" or "/a/b"); empty for the login folder.
    const QString& FolderPath() const { return fFolder; }
    // Whether the last listing had to do without MLSD.
    bool ListedWithoutMlsd() const { return fNoMlsd; }

private:
    QString CommandPath(const QString& name) const;
    QByteArray Url(const QString& path, bool folder) const;
    void Prepare(const QString& operation);
    TTransferResult Quote(const QStringList& commands);
    TTransferResult ListFolder(std::vector<TFileInfo>& files);
    TTransferResult ListByNames(std::vector<TFileInfo>& files);
    TTransferResult Checked(const QString& name) const;

    TFtpSite fSite;
    QString fFolder;
    QString fFolderError;
    bool fNoMlsd = false;
    std::unique_ptr<TCurlRequest> fRequest;
};

// One line of an MLSD listing ("type=file;size=12;modify=20270105193000; Club.ros"); nothing
// for a line that is not one, or names the folder itself or its parent.
std::optional<TFileInfo> ParseMlsdLine(const QString& line);
// A time as MLSD and MDTM give it (UTC, "YYYYMMDDHHMMSS" with optional fraction).
QDateTime ParseFtpTime(const QString& text);
// The FTP folder setting as the server is given it: backslashes become slashes, empty and "."
// parts go. Nothing when a part holds a control character.
std::optional<QString> NormalFtpFolder(const QString& setting, QString* why = nullptr);
