/*
 * Runs each check-out test twice, once against the FTPS server and once against the S3 server,
 * through TFTPClient's check-out, upload, download and release calls. The test then reads the
 * results straight from the servers' disks. The fixture makes a share per contact for the current
 * test, opens a client on it, and maps a file name to its path on disk for either transport, so
 * both runs take the same steps. Each test uses its own folder or bucket named by TestSlug, so
 * records from other tests are never seen.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "document/ftp_client.h"
#include "document/ftp_transport.h"
#include "document/web_share_mirror.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

enum TShareKind { skFtps, skS3 };

// The returned text is added to each test's name, as in
// "Transports/CheckOut.TwoClientsRaceAndExactlyOneWins/Ftps".
std::string KindName(const ::testing::TestParamInfo<TShareKind>& info) {
    return info.param == skFtps ? "Ftps" : "S3";
}

class CheckOut : public ::testing::TestWithParam<TShareKind> {
protected:
    TScopedConfig config;
    // Holds the local files the tests upload, and is removed when the fixture ends.
    QTemporaryDir local;

    TWebShare Share(const QString& contact) {
        return GetParam() == skFtps ? FtpsShare(contact) : S3Share(contact);
    }
    // A failed connection is only an expectation, so the client is still returned and the test
    // goes on to fail at its later steps.
    std::unique_ptr<TFTPClient> Client(const TWebShare& share) {
        auto client = std::make_unique<TFTPClient>("Test", share, false, true);
        EXPECT_TRUE(client->OpenConnection(true)) << client->LastResult().Error.toStdString();
        return client;
    }
    // Over FTP the path is in the test's share folder. Over S3 it is the hex-named object file in
    // the bucket named after the test.
    QString RemoteFile(const QString& name) const {
        return GetParam() == skFtps ? FtpShareFolder() + "/" + name
                                    : S3ObjectFile(TestSlug(), name);
    }
    // Reusing a name overwrites that file, which ANewFileIsNeverWrittenOverUnseen does with
    // "mine".
    QString LocalFile(const QString& name, const QByteArray& bytes) {
        const QString path = local.path() + "/" + name;
        WriteAll(path, bytes);
        return path;
    }
};

} // namespace

// Ann reads the record and finds it free; before she writes hers, Bob tries to take it too.
// Over FTP Bob waits on the lock folder Ann holds and gives up; over S3 Bob's write goes in
// and Ann's conditional one fails. Either way exactly one of them holds the file.
TEST_P(CheckOut, TwoClientsRaceAndExactlyOneWins) {
    const TWebShare ann = Share("Ann"), bob = Share("Bob");
    auto annClient = Client(ann);
    auto bobClient = Client(bob);
    // Only a client with an FTP transport has lock settings. Bob gets two tries 50 ms apart, so he
    // gives up soon while Ann holds the lock folder.
    if (bobClient->Ftp()) {
        bobClient->Ftp()->LockTries = 2;
        bobClient->Ftp()->LockWaitMs = 50;
    }
    TCheckOut bobs;
    // The hook captures by reference. It runs Bob's whole check-out inside Ann's call, after she
    // reads the record, and stores his result in bobs.
    annClient->AfterRecordRead = [&] { bobs = bobClient->TakeCheckOut("Club.ros", bob, false); };
    const TCheckOut anns = annClient->TakeCheckOut("Club.ros", ann, false);

    // Each comparison adds 1 when true, so 0 (nobody) and 2 (both) fail alike.
    const int winners = (anns.Outcome == coTaken) + (bobs.Outcome == coTaken);
    EXPECT_EQ(winners, 1) << "Ann " << anns.Outcome << " " << anns.Error.toStdString() << ", Bob "
                          << bobs.Outcome << " " << bobs.Error.toStdString();
    // The record is read from the server's disk, not through either client, so neither client's
    // view can hide a wrong result.
    const auto record = TWebShareAccessRecord::Parse(ReadAll(RemoteFile("Club.wsc")));
    const TWebShare& winner = anns.Outcome == coTaken ? ann : bob;
    EXPECT_TRUE(record.IsHeldBy(winner)) << record.Name.toStdString();
    // Only Ann is checked. When Bob loses, Ann has not yet written her record, so Bob has no
    // holder to learn.
    if (anns.Outcome != coTaken) {
        EXPECT_EQ(anns.Holder.Name, "Bob") << "the loser learns who won";
    }

    // A second round, both in turn: the file is held, and stays so.
    const TWebShare& loser = anns.Outcome == coTaken ? bob : ann;
    // This is a reference to the loser's unique_ptr, so the hook below is cleared on the loser's
    // own client.
    auto& loserClient = anns.Outcome == coTaken ? bobClient : annClient;
    // Cleared so the second attempt does not run Bob's nested check-out again.
    loserClient->AfterRecordRead = nullptr;
    const TCheckOut again = loserClient->TakeCheckOut("Club.ros", loser, false);
    EXPECT_EQ(again.Outcome, coHeldByOther);
    EXPECT_EQ(again.Holder.Name, winner.Name);
}

TEST_P(CheckOut, OverriddenHolderCannotUploadNorRelease) {
    const TWebShare ann = Share("Ann"), bob = Share("Bob");
    auto annClient = Client(ann);
    auto bobClient = Client(bob);
    ASSERT_EQ(annClient->TakeCheckOut("Club.ros", ann, false).Outcome, coTaken);
    const TCheckedUpload first =
        annClient->UploadChecked(LocalFile("v1", "roster v1"), "Club.ros", ann);
    ASSERT_EQ(first.Outcome, cuUploaded) << first.Error.toStdString();

    // With the true flag Bob takes the file while Ann still holds it, as the outcome check shows.
    const TCheckOut overridden = bobClient->TakeCheckOut("Club.ros", bob, true);
    ASSERT_EQ(overridden.Outcome, coTaken) << overridden.Error.toStdString();
    // Bob downloads first, so his own later upload goes through.
    ASSERT_TRUE(bobClient->DownloadFile("Club.ros", true));

    const TCheckedUpload late =
        annClient->UploadChecked(LocalFile("v2", "roster v2"), "Club.ros", ann);
    EXPECT_EQ(late.Outcome, cuNotHolder);
    EXPECT_EQ(late.Holder.Name, "Bob");
    // Ann's refused upload left the server copy as she first sent it.
    EXPECT_EQ(ReadAll(RemoteFile("Club.ros")), "roster v1");

    const TRelease release = annClient->ReleaseCheckOut("Club.ros", ann);
    EXPECT_EQ(release.Outcome, roNotHolder);
    EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(RemoteFile("Club.wsc"))).IsHeldBy(bob))
        << "Bob's record stays";
    EXPECT_TRUE(
        TWebShareAccessRecord::Parse(ReadAll(ann.LocalMirrorPath + "/Club.wsc")).IsHeldBy(bob))
        << "Ann's mirror learns who holds the file";

    const TCheckedUpload bobs =
        bobClient->UploadChecked(LocalFile("v3", "roster v3"), "Club.ros", bob);
    EXPECT_EQ(bobs.Outcome, cuUploaded) << bobs.Error.toStdString();
    EXPECT_EQ(ReadAll(RemoteFile("Club.ros")), "roster v3");
    EXPECT_EQ(bobClient->ReleaseCheckOut("Club.ros", bob).Outcome, roReleased);
    // Bob's release removes the record file from the server.
    EXPECT_FALSE(QFile::exists(RemoteFile("Club.wsc")));
}

TEST_P(CheckOut, AnEmptyRecordIsTakenOnce) {
    const TWebShare ann = Share("Ann"), bob = Share("Bob");
    auto annClient = Client(ann);
    // The share folder or bucket may not exist yet, so the parent is made before the record is
    // written.
    QDir().mkpath(QFileInfo(RemoteFile("Club.wsc")).path());
    // A zero-byte record must count as having no holder, so Ann's check-out below can take it.
    WriteAll(RemoteFile("Club.wsc"), "");
    EXPECT_FALSE(annClient->ReadRecord("Club.ros").Record.HasHolder());

    ASSERT_EQ(annClient->TakeCheckOut("Club.ros", ann, false).Outcome, coTaken);
    EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(RemoteFile("Club.wsc"))).IsHeldBy(ann));
    // Bob's client opens only after Ann holds the file.
    auto bobClient = Client(bob);
    const TCheckOut bobs = bobClient->TakeCheckOut("Club.ros", bob, false);
    EXPECT_EQ(bobs.Outcome, coHeldByOther);
    EXPECT_EQ(bobs.Holder.Name, "Ann");
}

// Whoever can write to the share can put anything under a record's name; the record is read
// into memory, so one far larger than a record is refused, never taken as someone's check-out.
TEST_P(CheckOut, AnOversizedRecordIsRefused) {
    const TWebShare ann = Share("Ann");
    auto annClient = Client(ann);
    QDir().mkpath(QFileInfo(RemoteFile("Club.wsc")).path());
    // 8 << 20 is 8388608 spaces after a plausible first line, far over the 65536-byte limit the
    // error message names.
    WriteAll(RemoteFile("Club.wsc"), "Name=Mallory\r\n" + QByteArray(8 << 20, ' '));
    const TRemoteRecord record = annClient->ReadRecord("Club.ros");
    EXPECT_FALSE(record.Ok);
    EXPECT_FALSE(record.Record.HasHolder());
    EXPECT_TRUE(record.Error.contains("not larger than 65536 bytes")) << record.Error.toStdString();
    // Any outcome except coTaken passes; the test only needs the oversized record not to be taken.
    EXPECT_NE(annClient->TakeCheckOut("Club.ros", ann, false).Outcome, coTaken);
}

TEST_P(CheckOut, ANewFileIsNeverWrittenOverUnseen) {
    const TWebShare ann = Share("Ann");
    auto annClient = Client(ann);
    QDir().mkpath(QFileInfo(RemoteFile("Club.ros")).path());
    // Written straight to the server's disk, so this client has never downloaded the file.
    WriteAll(RemoteFile("Club.ros"), "someone else's roster");
    ASSERT_EQ(annClient->TakeCheckOut("Club.ros", ann, false).Outcome, coTaken);
    const TCheckedUpload blind =
        annClient->UploadChecked(LocalFile("mine", "my roster"), "Club.ros", ann);
    EXPECT_EQ(blind.Outcome, cuChangedOnServer);
    EXPECT_EQ(ReadAll(RemoteFile("Club.ros")), "someone else's roster");

    // Once downloaded, the file is this copy's to replace.
    ASSERT_TRUE(annClient->DownloadFile("Club.ros", true));
    EXPECT_EQ(annClient->UploadChecked(LocalFile("mine", "my roster"), "Club.ros", ann).Outcome,
              cuUploaded);
    EXPECT_EQ(ReadAll(RemoteFile("Club.ros")), "my roster");
    EXPECT_EQ(ReadAll(ann.LocalMirrorPath + "/Club.ros"), "my roster");
    EXPECT_FALSE(TWebShareMirror(ann.LocalMirrorPath).HasUnsentChanges("Club.ros"));
}

// Cancel in the progress window: the transfer stops and the mirror keeps the copy it had.
TEST_P(CheckOut, CancellingADownloadKeepsTheMirrorCopy) {
    class TCancelling : public TForwardingInteraction {
    public:
        QStringList progress;
        void ReportProgress(const QString& text, int) override { progress << text; }
        bool StopRequested() override { return true; }
    };
    const TWebShare ann = Share("Ann");
    auto client = Client(ann);
    QDir().mkpath(QFileInfo(RemoteFile("Club.ros")).path());
    // The first download below fills the mirror with this content.
    WriteAll(RemoteFile("Club.ros"), RandomBytes(200000, 3));
    ASSERT_TRUE(client->DownloadFile("Club.ros", true));
    // New content of the same size on the server, so a download that finished would change the
    // mirror copy, and the comparison below would catch it.
    WriteAll(RemoteFile("Club.ros"), RandomBytes(200000, 4));
    const QByteArray before = ReadAll(ann.LocalMirrorPath + "/Club.ros");

    TCancelling cancel;
    client->OpenedQuiet = false;
    EXPECT_FALSE(client->DownloadFile("Club.ros", false));
    EXPECT_TRUE(client->LastResult().Cancelled) << client->LastResult().Error.toStdString();
    EXPECT_EQ(ReadAll(ann.LocalMirrorPath + "/Club.ros"), before);
    // "Test" is the name Client gives every TFTPClient.
    EXPECT_TRUE(cancel.progress.contains("Test: DownloadFile Club.ros"))
        << cancel.progress.join(" | ").toStdString();
    // entryList sorts by name, so the hidden ".Club.ros.webshare" comes before "Club.ros"; any
    // third entry would be a leftover.
    EXPECT_EQ(QDir(ann.LocalMirrorPath).entryList(QDir::Files | QDir::Hidden),
              QStringList({".Club.ros.webshare", "Club.ros"}))
        << "no partial download is left behind";
}

INSTANTIATE_TEST_SUITE_P(Transports, CheckOut, ::testing::Values(skFtps, skS3), KindName);

// S3 also refuses a roster upload over a file that changed since this copy downloaded it.
TEST(CheckOutS3, UploadNeedsTheVersionDownloaded) {
    TScopedConfig config;
    QTemporaryDir local;
    const TWebShare ann = S3Share("Ann");
    TFTPClient client("Test", ann, false, true);
    ASSERT_TRUE(client.OpenConnection(true)) << client.LastResult().Error.toStdString();
    const QString remote = S3ObjectFile(TestSlug(), "Club.ros");
    WriteAll(remote, "version 1");
    ASSERT_EQ(client.TakeCheckOut("Club.ros", ann, false).Outcome, coTaken);
    ASSERT_TRUE(client.DownloadFile("Club.ros", true));

    // Changed on disk after the download, so the version this copy downloaded is no longer on the
    // server.
    WriteAll(remote, "changed behind the record's back");
    WriteAll(local.path() + "/Club.ros", "version 2");
    const TCheckedUpload upload = client.UploadChecked(local.path() + "/Club.ros", "Club.ros", ann);
    EXPECT_EQ(upload.Outcome, cuChangedOnServer);
    EXPECT_EQ(ReadAll(remote), "changed behind the record's back");
}
