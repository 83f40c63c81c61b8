/*
 * Tests the TAmazonS3 transport against a local S3 test server and, in one test, a separate S3rver
 * instance. The fixture builds path-style site settings for the test server with its CA file and
 * writes upload sources into a temporary folder. Fetch downloads into memory, Seed plants objects
 * straight into the server's storage, and Requests reads the server's JSON request log to check
 * what it received. Tests that need the test server first assert that its port is above zero, so a
 * missing server fails at once.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "document/amazon_s3.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

class S3Transport : public ::testing::Test {
protected:
    TScopedConfig config;
    QTemporaryDir local;

    // The bucket defaults to TestSlug(); path style keeps the bucket in the URL path, and the CA
    // file lets the client verify the server's certificate.
    static TS3Site Site(const QString& bucket = TestSlug()) {
        TS3Site site;
        site.Endpoint = "https://127.0.0.1:" + QString::number(TTestServers::Get().S3());
        site.Region = kS3Region;
        site.Bucket = bucket;
        site.PathStyle = true;
        site.AccessKey = kS3Access;
        site.SecretKey = kS3Secret;
        site.CAFile = TTestServers::Get().CertFile();
        return site;
    }
    QString LocalFile(const QString& name, const QByteArray& bytes) {
        const QString path = local.path() + "/" + name;
        WriteAll(path, bytes);
        return path;
    }
    // The result comes back through the pointer, so callers can inspect NotFound, Status or Error
    // even when no bytes arrive.
    static QByteArray Fetch(TWebShareTransport& t, const QString& name, TTransferResult* result) {
        QByteArray bytes;
        QBuffer sink(&bytes);
        sink.open(QIODevice::WriteOnly);
        *result = t.Get(name, sink);
        return bytes;
    }
    // The requests the S3 server saw for a bucket.
    static std::vector<QJsonObject> Requests(const QString& bucket) {
        std::vector<QJsonObject> out;
        // The log holds one JSON object per line; only objects naming this bucket are kept, so
        // requests from other tests sharing the log are ignored.
        for (const QByteArray& line : ReadAll(TTestServers::Get().S3Log()).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("bucket").toString() == bucket)
                out.push_back(o);
        }
        return out;
    }
    // Writes straight into the server's storage and bypasses the client, so keys the client would
    // never upload can still appear in a listing.
    static void Seed(const QString& bucket, const QString& key, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(S3ObjectFile(bucket, key)).path());
        WriteAll(S3ObjectFile(bucket, key), bytes);
    }
};

} // namespace

TEST_F(S3Transport, EveryRequestVerifiesWithAnIndependentSigner) {
    ASSERT_GT(TTestServers::Get().S3(), 0);
    struct {
        QString name;
        TS3Site site;
    } styles[] = {{"path", Site()}, {"virtual host", Site("kestrova-vhost")}};
    // The second style moves the bucket into the host name, so its endpoint uses the host name
    // localhost instead of an IP address.
    styles[1].site.Endpoint = "https://localhost:" + QString::number(TTestServers::Get().S3());
    styles[1].site.PathStyle = false;

    // The keys hold spaces, quotes, plus signs, parentheses, non-ASCII letters, "=", "&", "~" and
    // "*", which the client and the server must percent-encode alike for signatures to match.
    const QString keys[] = {"Club.ros", "St Brendan's +Parish (2027).ros", "Übersicht ñ=1&2.kve",
                            "tilde~star*.ros"};
    for (auto& style : styles) {
        SCOPED_TRACE(style.name.toStdString());
        TAmazonS3 s3(style.site);
        const TTransferResult opened = s3.Open();
        ASSERT_TRUE(opened.Ok) << opened.Error.toStdString();
        for (const QString& key : keys) {
            SCOPED_TRACE(key.toStdString());
            // Seeding with the key's hash gives each key different but repeatable content.
            const QByteArray body = RandomBytes(70000, qHash(key));
            const TTransferResult put = s3.Put(key, LocalFile("up", body), TWriteCondition());
            ASSERT_TRUE(put.Ok) << put.Error.toStdString();
            EXPECT_FALSE(put.ETag.isEmpty());
            // Reads the stored object from disk rather than through the client, so the upload is
            // checked on its own before the download.
            EXPECT_EQ(ReadAll(S3ObjectFile(style.site.Bucket, key)), body);
            TTransferResult got;
            EXPECT_EQ(Fetch(s3, key, &got), body);
            EXPECT_TRUE(got.Ok) << got.Error.toStdString();
            TFileInfo info;
            ASSERT_TRUE(s3.Stat(key, info).Ok);
            EXPECT_EQ(info.Size, body.size());
            EXPECT_EQ(info.ETag, put.ETag);
        }
        std::vector<TFileInfo> files;
        ASSERT_TRUE(s3.List(files).Ok);
        // Every key went into this style's own bucket, so the listing must hold exactly the four.
        EXPECT_EQ(files.size(), std::size(keys));
        ASSERT_TRUE(s3.Delete(keys[1], TWriteCondition()).Ok);
        TTransferResult gone;
        Fetch(s3, keys[1], &gone);
        EXPECT_TRUE(gone.NotFound);

        // Every request for the bucket, including the Get that fails after the delete, must be
        // marked as signed by the server's own verifier; a failure prints the method, the path and
        // the problem the server logged.
        const std::vector<QJsonObject> seen = Requests(style.site.Bucket);
        ASSERT_FALSE(seen.empty());
        for (const QJsonObject& r : seen)
            EXPECT_TRUE(r.value("signed").toBool())
                << r.value("method").toString().toStdString() << " "
                << r.value("path").toString().toStdString() << ": "
                << r.value("problem").toString().toStdString();
    }

    // The server does check: a wrong secret is turned away.
    TS3Site wrong = Site();
    wrong.SecretKey = "not the secret";
    TTransferResult refused;
    // The client is a temporary that lives only for this one Fetch.
    Fetch(*std::make_unique<TAmazonS3>(wrong), keys[0], &refused);
    EXPECT_EQ(refused.Status, 403);
    EXPECT_TRUE(refused.Error.contains("SignatureDoesNotMatch")) << refused.Error.toStdString();

    TS3Site unknownAuthority = Site();
    unknownAuthority.CAFile.clear();
    // Without the CA file the test server's certificate cannot be verified, so Open must fail.
    EXPECT_FALSE(TAmazonS3(unknownAuthority).Open().Ok);
}

TEST_F(S3Transport, ListingsFollowEveryPageAndDropHostileKeys) {
    ASSERT_GT(TTestServers::Get().S3(), 0);
    const QString bucket = TestSlug();
    QStringList expected;
    for (int i = 0; i < 14; ++i) {
        // Padding the number to two digits makes name order match numeric order, so "Roster 09"
        // sorts before "Roster 10" and expected stays in listing order.
        const QString key = QString("Roster %1 + ü.ros").arg(i, 2, 10, QChar('0'));
        Seed(bucket, key, QByteArray(i, 'x'));
        expected << key;
    }
    // Names that climb out of the folder, name a subfolder, hold a backslash or a line break, or
    // are "." or "..", must all be left out of the listing.
    for (const char* hostile :
         {"../escape.ros", "sub/inner.ros", "back\\slash.ros", "line\r\nbreak.ros", ".", ".."})
        Seed(bucket, hostile, "hostile");

    TAmazonS3 s3(Site());
    std::vector<TFileInfo> files;
    const TTransferResult listed = s3.List(files);
    ASSERT_TRUE(listed.Ok) << listed.Error.toStdString();
    QStringList names;
    for (const TFileInfo& f : files) {
        names << f.Name;
        // "Roster " is seven characters, so mid(7, 2) is the padded number: "Roster 07 + ü.ros"
        // gives 7, the length of its seeded body.
        EXPECT_EQ(f.Size, f.Name.mid(7, 2).toInt());
        EXPECT_TRUE(f.Modified.isValid());
    }
    EXPECT_EQ(names, expected);

    // Counts follow-up list requests, those whose path carries a continuation token starting with
    // a percent-encoded "+/", which shows the client encodes the token before sending it.
    int continued = 0;
    for (const QJsonObject& r : Requests(bucket)) {
        EXPECT_TRUE(r.value("signed").toBool()) << r.value("problem").toString().toStdString();
        if (r.value("path").toString().contains("continuation-token=%2B%2F"))
            ++continued;
    }
    EXPECT_GE(continued, 6) << "twenty keys at three a page take seven requests";
}

TEST_F(S3Transport, ConditionalWritesHoldAtTheServer) {
    ASSERT_GT(TTestServers::Get().S3(), 0);
    TAmazonS3 s3(Site());
    ASSERT_TRUE(s3.Open().Ok);
    const QString object = S3ObjectFile(TestSlug(), "Club.wsc");

    // IfAbsent succeeds only while no object exists, so the second attempt must conflict and leave
    // Ann's content in place.
    const TTransferResult first =
        s3.Put("Club.wsc", LocalFile("a", "Name=Ann\r\n"), TWriteCondition::IfAbsent());
    ASSERT_TRUE(first.Ok) << first.Error.toStdString();
    const TTransferResult second =
        s3.Put("Club.wsc", LocalFile("b", "Name=Bob\r\n"), TWriteCondition::IfAbsent());
    EXPECT_TRUE(second.Conflict);
    EXPECT_EQ(ReadAll(object), "Name=Ann\r\n");

    // IfMatch with the first ETag succeeds once; that replacement makes the ETag stale, so the
    // next conditional put conflicts.
    const TTransferResult replaced =
        s3.Put("Club.wsc", LocalFile("c", "Name=Cy\r\n"), TWriteCondition::IfMatch(first.ETag));
    ASSERT_TRUE(replaced.Ok) << replaced.Error.toStdString();
    const TTransferResult stale =
        s3.Put("Club.wsc", LocalFile("d", "Name=Dee\r\n"), TWriteCondition::IfMatch(first.ETag));
    EXPECT_TRUE(stale.Conflict);
    EXPECT_EQ(ReadAll(object), "Name=Cy\r\n");

    // A delete conditioned on the stale ETag must leave the object; only the current ETag removes
    // it.
    EXPECT_TRUE(s3.Delete("Club.wsc", TWriteCondition::IfMatch(first.ETag)).Conflict);
    EXPECT_TRUE(QFile::exists(object));
    EXPECT_TRUE(s3.Delete("Club.wsc", TWriteCondition::IfMatch(replaced.ETag)).Ok);
    EXPECT_FALSE(QFile::exists(object));
}

TEST_F(S3Transport, S3rverServesTheRestInterface) {
    // Uses the separate S3rver server, with its own region and credentials.
    const int port = TTestServers::Get().S3rver();
    ASSERT_GT(port, 0);
    TS3Site site;
    site.Endpoint = "https://127.0.0.1:" + QString::number(port);
    site.Region = "us-east-1";
    site.Bucket = TestSlug();
    site.PathStyle = true;
    site.AccessKey = "S3RVER";
    site.SecretKey = "S3RVER";
    site.CAFile = TTestServers::Get().CertFile();
    TAmazonS3 s3(site);
    // A page size of 2 forces paging: seven keys take four list pages.
    s3.ListPageSize = 2;
    const TTransferResult opened = s3.Open();
    ASSERT_TRUE(opened.Ok) << opened.Error.toStdString();

    QStringList expected;
    for (int i = 0; i < 7; ++i) {
        const QString key = QString("Club %1 + ü.ros").arg(i);
        const TTransferResult put =
            s3.Put(key, LocalFile("up", QByteArray(100 + i, 'c')), TWriteCondition());
        ASSERT_TRUE(put.Ok) << put.Error.toStdString();
        expected << key;
    }
    std::vector<TFileInfo> files;
    const TTransferResult listed = s3.List(files);
    ASSERT_TRUE(listed.Ok) << listed.Error.toStdString();
    QStringList names;
    for (const TFileInfo& f : files) {
        names << f.Name;
        // "Club " is five characters, so mid(5, 1) is the index: "Club 3 + ü.ros" gives 3 and a
        // size of 103.
        EXPECT_EQ(f.Size, 100 + f.Name.mid(5, 1).toInt());
    }
    EXPECT_EQ(names, expected);
    // The name differs from the stored key only in letter case and is checked against the listing
    // just fetched.
    EXPECT_TRUE(s3.Fileexists("club 3 + Ü.ROS")) << "the cached listing ignores case";

    TTransferResult got;
    EXPECT_EQ(Fetch(s3, expected[3], &got), QByteArray(103, 'c'));
    EXPECT_TRUE(got.Ok) << got.Error.toStdString();
    ASSERT_TRUE(s3.Delete(expected[3], TWriteCondition()).Ok);
    // got is reused, so NotFound must come from this second Get.
    Fetch(s3, expected[3], &got);
    EXPECT_TRUE(got.NotFound);
}
