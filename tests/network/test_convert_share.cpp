/*
 * Tests ConvertWebShareToS3, which moves the files of a hosted FTP share into an S3 bucket one
 * time only. SetUp points the global web share at the test's bucket and puts the same contact's
 * FTPS settings in the Hosted fields. It also clears the converted flag and makes the FTP folder
 * and the bucket folder on disk, so tests can put files there directly. TearDown resets the shared
 * client and restores the saved settings, so no test's settings reach the next test.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "document/ftp_client.h"
#include "foundation/tagged_file.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The hosted share as an older version left it: files in an FTP folder, and a bucket that the
// files move into once.
class ConvertShare : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    // Copied when the fixture is built, before SetUp changes the global settings.
    TGlobalSettings saved = GlobalSettings();

    void SetUp() override {
        TWebShare share = S3Share("Ann");
        const TWebShare ftp = FtpsShare("Ann");
        share.HostedServer = ftp.ServerName;
        share.HostedPort = ftp.Port;
        share.HostedUsername = ftp.Username;
        share.HostedPassword = ftp.Password;
        share.HostedPath = ftp.InitialPath;
        GlobalSettings().WebShare = share;
        GlobalSettings().ConvertedToAWS = false;
        QDir().mkpath(FtpShareFolder());
        // "x" is only used to get the bucket's folder path; no such file is made.
        QDir().mkpath(QFileInfo(S3ObjectFile(TestSlug(), "x")).path());
    }
    void TearDown() override {
        WebShareClient().reset();
        GlobalSettings() = saved;
    }
    static QString Ftp(const QString& name) { return FtpShareFolder() + "/" + name; }
    static QString Bucket(const QString& name) { return S3ObjectFile(TestSlug(), name); }
};

} // namespace

TEST_F(ConvertShare, MovesTheFolderOnceAndKeepsWhatTheBucketAlreadyHolds) {
    WriteAll(Ftp("Club.ros"), "club roster");
    WriteAll(Ftp("Choir.ros"), "choir roster");
    // The bucket already has a Choir.ros, so the move must keep the bucket's copy and not the
    // folder's.
    WriteAll(Bucket("Choir.ros"), "newer choir roster");
    QDir().mkpath(Ftp("old folder"));

    ASSERT_TRUE(ConvertWebShareToS3())
        << (ui.shown.empty() ? "" : ui.shown.back().text.toStdString());
    EXPECT_EQ(ReadAll(Bucket("Club.ros")), "club roster");
    EXPECT_EQ(ReadAll(Bucket("Choir.ros")), "newer choir roster");
    EXPECT_FALSE(QFile::exists(Bucket("old folder")));
    const QString list = QString::fromUtf8(ReadAll(Ftp("convertedfiles.txt")));
    // The list is CRLF-separated. It names Choir.ros too, although the bucket's copy was kept, and
    // it leaves out the folder.
    EXPECT_EQ(list.split("\r\n", Qt::SkipEmptyParts), (QStringList{"Choir.ros", "Club.ros"}));
    EXPECT_TRUE(GlobalSettings().ConvertedToAWS);
    EXPECT_TRUE(TGlobalIO::GetBoolSetting("ConvertedToAWS", false));

    // Once done, a later change in the old folder is never carried over again, even by a copy
    // of the program whose settings do not know of the move yet.
    WriteAll(Ftp("Late.ros"), "late");
    EXPECT_TRUE(ConvertWebShareToS3());
    // Clearing the flag in memory acts as a copy of the program that has not heard of the move;
    // the call still succeeds, sets the flag again, and does not carry Late.ros over.
    GlobalSettings().ConvertedToAWS = false;
    EXPECT_TRUE(ConvertWebShareToS3());
    EXPECT_TRUE(GlobalSettings().ConvertedToAWS);
    EXPECT_FALSE(QFile::exists(Bucket("Late.ros")));
}

TEST_F(ConvertShare, AFailedMoveIsNotMarkedDoneAndRunsAgainLater) {
    WriteAll(Ftp("Club.ros"), "club roster");
    TWebShare share = GlobalSettings().WebShare;
    // Port 1 has no test server, so the upload side fails.
    GlobalSettings().WebShare.S3Endpoint = "https://127.0.0.1:1";

    EXPECT_FALSE(ConvertWebShareToS3());
    EXPECT_FALSE(GlobalSettings().ConvertedToAWS);
    EXPECT_FALSE(QFile::exists(Ftp("convertedfiles.txt")));
    EXPECT_FALSE(QFile::exists(Bucket("Club.ros")));

    // With the right endpoint back, the retry moves the file, so the failed run left no done
    // marker.
    GlobalSettings().WebShare = share;
    EXPECT_TRUE(ConvertWebShareToS3());
    EXPECT_EQ(ReadAll(Bucket("Club.ros")), "club roster");
}

TEST_F(ConvertShare, NothingMovesUntilBothEndsAreConfigured) {
    WriteAll(Ftp("Club.ros"), "club roster");
    GlobalSettings().WebShare.HostedServer.clear();
    EXPECT_FALSE(ConvertWebShareToS3());
    EXPECT_FALSE(GlobalSettings().ConvertedToAWS);
    EXPECT_FALSE(QFile::exists(Bucket("Club.ros")));
    // An empty ui.shown means the refusal showed the user no message.
    EXPECT_TRUE(ui.shown.empty());
}
