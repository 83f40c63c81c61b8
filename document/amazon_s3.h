#pragma once

#include <QDateTime>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

#include "document/web_share_transport.h"

class TCurlRequest;
class QIODevice;

struct TS3Site {
    // "https://host" or "https://host:port".
    QString Endpoint;
    QString Region;
    QString Bucket;
    // The bucket in the path ("https://host/bucket/key") rather than in the host name
    // ("https://bucket.host/key").
    bool PathStyle = false;
    QString AccessKey;
    QString SecretKey;
    QString CAFile;
};

// One S3 bucket over HTTPS, each request signed with AWS signature version 4 by libcurl. As
// libcurl 7.88 signs the path and the query as it is given them and does not hash the body,
// keys are encoded, queries sorted and encoded, and "x-amz-content-sha256" sent here.
class TAmazonS3 : public TWebShareTransport {
public:
    explicit TAmazonS3(TS3Site site);
    ~TAmazonS3() override;

    QString Describe() const override;
    TTransferResult Open() override;
    TTransferResult List(std::vector<TFileInfo>& files) override;
    TTransferResult Get(const QString& name, QIODevice& sink) override;
    TTransferResult Put(const QString& name, const QString& localFile,
                        const TWriteCondition& condition) override;
    TTransferResult Delete(const QString& name, const TWriteCondition& condition) override;
    TTransferResult Rename(const QString& from, const QString& to) override;
    TTransferResult Stat(const QString& name, TFileInfo& info) override;
    bool ConditionalWrites() const override { return true; }
    TTransferResult Lock(const QString& name) override;
    TTransferResult Unlock(const QString& name) override;

    // The bucket's own operations.
    TTransferResult ListBuckets(std::vector<TBucketInfo>& buckets);
    TTransferResult CreateBucket();
    TTransferResult DeleteBucket();
    // The cached listing, refreshed when older than a minute or when asked.
    const std::vector<TFileInfo>& GetBucketList(bool refresh = false);
    bool Fileexists(const QString& name);
    // A non-empty pattern starts a new listing and gives its first match; an empty one the next
    // match; an empty result ends the listing.
    QString Dir(const QString& matchString);
    long LastCmdResult() const { return fLastStatus; }

    // Keys per listing request; 0 leaves it to the server.
    int ListPageSize = 0;

    // Where a request goes: the object's URL, or the bucket's with a query given as
    // (name, value) pairs, which come out sorted and encoded.
    QByteArray ObjectUrl(const QString& key) const;
    QByteArray BucketUrl(const QList<QPair<QString, QString>>& query = {}) const;
    static QByteArray CanonicalQuery(QList<QPair<QString, QString>> query);
    // Whether the site can be used at all, and why not.
    bool Valid(QString* why = nullptr) const;

    // One page of a ListObjectsV2 answer, read by local element names.
    static bool ParseListing(const QByteArray& xml, std::vector<TFileInfo>& files, bool& truncated,
                             QString& nextToken, QString* error);
    static bool ParseBuckets(const QByteArray& xml, std::vector<TBucketInfo>& buckets,
                             QString* error);
    // The Code and Message of an S3 error document, or empty.
    static QString ErrorText(const QByteArray& xml);

private:
    TTransferResult Send(const char* method, const QByteArray& url, QIODevice* body, qint64 size,
                         const QByteArray& sha256Hex, const QStringList& headers, QIODevice* sink,
                         const QString& what);
    QString HostPart(bool withBucket) const;

    TS3Site fSite;
    QString fScheme;
    QString fHost;
    int fPort = -1;
    QString fSiteError;
    std::unique_ptr<TCurlRequest> fRequest;
    long fLastStatus = 0;
    std::vector<TFileInfo> fFileList;
    QDateTime fLastGetBucketTime;
    size_t fNextFile = 0;
    QString fDirMatch;
};

// An HTTP date (RFC 1123) or an ISO 8601 one, as S3 gives them.
QDateTime ParseS3Time(const QString& text);
