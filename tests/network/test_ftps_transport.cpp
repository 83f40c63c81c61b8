#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/time.h>

#include "document/ftp_transport.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

class FtpsTransport : public ::testing::Test {
protected:
    TScopedConfig config;
    QTemporaryDir local;

    // The default folder is evaluated at each call, so it names the test that is running.
    TFtpSite Site(int port, const QString& folder = TestSlug() + "/share") {
        TFtpSite site;
        site.Host = "127.0.0.1";
        site.Port = port;
        site.User = "ann";
        site.Password = "ann-secret";
        site.Folder = folder;
        site.CAFile = TTestServers::Get().CertFile();
        return site;
    }
    QString LocalFile(const QString& name, const QByteArray& bytes) {
        const QString path = local.path() + "/" + name;
        WriteAll(path, bytes);
        return path;
    }
    static QByteArray Fetch(TWebShareTransport& t, const QString& name, TTransferResult* result) {
        QByteArray bytes;
        // The QBuffer writes into bytes, so whatever Get sends to the sink ends up in the returned
        // array.
        QBuffer sink(&bytes);
        sink.open(QIODevice::WriteOnly);
        *result = t.Get(name, sink);
        return bytes;
    }
};

} // namespace

TEST_F(FtpsTransport, FilesTravelWholeOverTls) {
    const int port = TTestServers::Get().Ftps();
    ASSERT_GT(port, 0);
    // Neither level of this folder exists yet, and one of them has a space, so Open must make
    // both.
    TFtpTransport ftp(Site(port, TestSlug() + "/a b/share"));
    const TTransferResult opened = ftp.Open();
    ASSERT_TRUE(opened.Ok) << opened.Error.toStdString();
    const QString folder = TTestServers::Get().FtpRoot() + "/" + TestSlug() + "/a b/share";
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "the missing folder is made, level by level";

    const QByteArray roster = RandomBytes(300000, 7);
    // Names with spaces, an apostrophe and non-ASCII letters test how names are sent in FTP
    // commands and stored on disk.
    const QString names[] = {"Club.ros", "St Brendan's Parish 2027.ros", "Übersicht ñ.kve"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // A default TWriteCondition replaces an existing file, as the replacement of Club.ros
        // below shows.
        const TTransferResult put = ftp.Put(name, LocalFile("up", roster), TWriteCondition());
        ASSERT_TRUE(put.Ok) << put.Error.toStdString();
        EXPECT_EQ(ReadAll(folder + "/" + name), roster);
        TTransferResult got;
        EXPECT_EQ(Fetch(ftp, name, &got), roster);
        EXPECT_TRUE(got.Ok) << got.Error.toStdString();
        EXPECT_EQ(got.Received, roster.size());
    }
    // Hidden files are listed too, so a hidden temporary upload would show up in the list.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Club.ros", "St Brendan's Parish 2027.ros", "Übersicht ñ.kve"}))
        << "no temporary upload is left behind";

    // Replacing a file, and a conditional upload of a file that exists.
    ASSERT_TRUE(ftp.Put("Club.ros", LocalFile("v2", "second"), TWriteCondition()).Ok);
    EXPECT_EQ(ReadAll(folder + "/Club.ros"), "second");
    const TTransferResult again =
        ftp.Put("Club.ros", LocalFile("v3", "third"), TWriteCondition::IfAbsent());
    EXPECT_TRUE(again.Conflict);
    EXPECT_EQ(ReadAll(folder + "/Club.ros"), "second");

    std::vector<TFileInfo> files;
    ASSERT_TRUE(ftp.List(files).Ok);
    // Three files, because replacing Club.ros added no entry.
    ASSERT_EQ(files.size(), 3u);
    for (const TFileInfo& f : files) {
        EXPECT_FALSE(f.IsFolder);
        EXPECT_TRUE(f.Modified.isValid()) << f.Name.toStdString();
        EXPECT_EQ(f.Size, QFileInfo(folder + "/" + f.Name).size()) << f.Name.toStdString();
    }
    TFileInfo info;
    ASSERT_TRUE(ftp.Stat("Club.ros", info).Ok);
    // "second" is 6 bytes.
    EXPECT_EQ(info.Size, 6);

    ASSERT_TRUE(ftp.Rename("Club.ros", "Club old.ros").Ok);
    ASSERT_TRUE(ftp.Delete("Club old.ros", TWriteCondition()).Ok);
    EXPECT_FALSE(QFileInfo::exists(folder + "/Club old.ros"));

    // After the rename and delete, Club.ros is gone, so both a download and Stat report NotFound.
    TTransferResult missing;
    Fetch(ftp, "Club.ros", &missing);
    EXPECT_TRUE(missing.NotFound);
    EXPECT_TRUE(ftp.Stat("Club.ros", info).NotFound);
}

TEST_F(FtpsTransport, NoLoginWithoutTlsAndNoUnverifiedServer) {
    TTestServers& servers = TTestServers::Get();
    const int tls = servers.Ftps();
    const int plain = servers.PlainFtp();
    ASSERT_GT(tls, 0);
    ASSERT_GT(plain, 0);

    TFtpSite clear = Site(tls);
    // Plain against the TLS server: the server must refuse a login sent in clear.
    clear.Plain = true;
    EXPECT_FALSE(TFtpTransport(clear).Open().Ok) << "the server refuses a login in clear";

    // Without Plain the transport needs TLS, which this server cannot give, so it fails.
    const TTransferResult downgraded = TFtpTransport(Site(plain)).Open();
    EXPECT_FALSE(downgraded.Ok) << "a server without TLS gets no password";

    TFtpSite unknownAuthority = Site(tls);
    // With no CA file the run's self-signed certificate has nothing to chain to, so the connection
    // must fail with a message.
    unknownAuthority.CAFile.clear();
    const TTransferResult unverified = TFtpTransport(unknownAuthority).Open();
    EXPECT_FALSE(unverified.Ok);
    EXPECT_FALSE(unverified.Error.isEmpty());

    TFtpSite wrongPassword = Site(tls);
    wrongPassword.Password = "wrong";
    EXPECT_FALSE(TFtpTransport(wrongPassword).Open().Ok);

    // Only a setting that says passwords travel in clear reaches a plain server.
    TFtpSite allowed = Site(plain);
    allowed.Plain = true;
    EXPECT_TRUE(TFtpTransport(allowed).Open().Ok);
}

TEST_F(FtpsTransport, LongListingsWithAndWithoutMlsd) {
    TTestServers& servers = TTestServers::Get();
    const QString folder = servers.FtpRoot() + "/" + TestSlug() + "/share";
    QDir().mkpath(folder);
    QDir().mkpath(folder + "/Club.wsc.lock");
    QStringList expected;
    for (int i = 0; i < 400; ++i) {
        // The number is zero-padded to three digits, and %2 is i % 7 x's: i = 9 gives "Roster 009
        // of the   long xx list.ros". For i = 7 there are no x's, which leaves two spaces before
        // "list". These runs of spaces check that the name is read whole from each listing line.
        const QString name = QString("Roster %1 of the   long %2 list.ros")
                                 .arg(i, 3, 10, QChar('0'))
                                 .arg(QString(i % 7, 'x'));
        // Sizes run from 0 to 399 * 37 = 14763 bytes, so each file's size can be checked against
        // its number.
        WriteAll(folder + "/" + name, QByteArray(i * 37, 'r'));
        expected << name;
    }
    expected.sort();

    // Both servers serve FtpRoot, so the same folder is listed once with MLSD and once without.
    for (const int port : {servers.Ftps(), servers.FtpsWithoutMlsd()}) {
        ASSERT_GT(port, 0);
        TFtpTransport ftp(Site(port));
        std::vector<TFileInfo> files;
        const TTransferResult listed = ftp.List(files);
        ASSERT_TRUE(listed.Ok) << listed.Error.toStdString();
        EXPECT_EQ(ftp.ListedWithoutMlsd(), port == servers.FtpsWithoutMlsd());
        QStringList names;
        for (const TFileInfo& f : files) {
            if (f.Name == "Club.wsc.lock") {
                // The test expects the lock folder to be flagged as a folder only in an MLSD
                // listing.
                EXPECT_EQ(f.IsFolder, !ftp.ListedWithoutMlsd());
                continue;
            }
            names << f.Name;
            // The three characters after "Roster " are the number: "Roster 042 ..." gives 42 and
            // an expected size of 1554.
            const int i = f.Name.mid(7, 3).toInt();
            EXPECT_EQ(f.Size, i * 37) << f.Name.toStdString();
            EXPECT_TRUE(f.Modified.isValid()) << f.Name.toStdString();
        }
        names.sort();
        EXPECT_EQ(names, expected);
    }
}

TEST_F(FtpsTransport, LockFolderKeepsOtherCopiesOutUntilReleasedOrStale) {
    const int port = TTestServers::Get().Ftps();
    ASSERT_GT(port, 0);
    TFtpTransport first(Site(port));
    TFtpTransport second(Site(port));
    // Two tries 50 ms apart keep the failed attempt short while first holds the lock.
    second.LockTries = 2;
    second.LockWaitMs = 50;
    ASSERT_TRUE(first.Open().Ok);

    ASSERT_TRUE(first.Lock("Club.wsc").Ok);
    const TTransferResult busy = second.Lock("Club.wsc");
    EXPECT_FALSE(busy.Ok);
    EXPECT_TRUE(busy.Conflict);
    EXPECT_TRUE(busy.Error.contains("Club.wsc.lock")) << busy.Error.toStdString();
    ASSERT_TRUE(first.Unlock("Club.wsc").Ok);
    ASSERT_TRUE(second.Lock("Club.wsc").Ok);
    ASSERT_TRUE(second.Unlock("Club.wsc").Ok);

    // A lock left by a copy that ended long ago does not block for ever.
    const QString stale = FtpShareFolder() + "/Club.wsc.lock";
    ASSERT_TRUE(QDir().mkpath(stale));
    // Sets the access and modification times one hour back, so the transport treats the lock
    // folder as stale and takes it. Unlock then removes it.
    const timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(stale).constData(), hourAgo), 0);
    ASSERT_TRUE(second.Lock("Club.wsc").Ok);
    ASSERT_TRUE(second.Unlock("Club.wsc").Ok);
    EXPECT_FALSE(QFileInfo::exists(stale));
}

TEST_F(FtpsTransport, TheLogNeverSeesThePassword) {
    const int port = TTestServers::Get().Ftps();
    ASSERT_GT(port, 0);
    // Logging is on only for Open and is turned off before any assertion, so a failed assertion
    // cannot leave it on.
    SetDebugFlags(dfLog);
    TFtpTransport ftp(Site(port));
    const bool opened = ftp.Open().Ok;
    SetDebugFlags(0);
    ASSERT_TRUE(opened);
    const QByteArray log = ReadAll(ConfigFiles().LogFile());
    // The first check shows the commands are traced at all, so the password checks below mean
    // something.
    EXPECT_TRUE(log.contains("curl > USER ann")) << "the trace is logged at all";
    EXPECT_TRUE(log.contains("curl > PASS ****"));
    EXPECT_FALSE(log.contains("ann-secret"));
}
