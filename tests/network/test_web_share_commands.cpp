/*
 * Tests the in-process web share commands and the roster document that uses them, over FTPS and
 * S3. Ann and Bob share one process: As swaps GlobalSettings().WebShare to pick whose contact
 * details, mirror folder and credentials the next call uses. TScriptedInteraction records each
 * message shown and supplies queued answers. Seed writes server files directly, Remote and Mirror
 * locate a file on the server and in a user's mirror, and Kept lists edits set aside in the
 * mirror's Local changes folder. TearDown drops the shared client and restores the saved settings.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "document/ftp_client.h"
#include "document/roster.h"
#include "document/roster_controller.h"
#include "document/web_share_controller.h"
#include "foundation/ini_file.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

enum TShareKind { skFtps, skS3 };

// Gives the suffix gtest adds to each instantiated test name.
std::string KindName(const ::testing::TestParamInfo<TShareKind>& info) {
    return info.param == skFtps ? "Ftps" : "S3";
}

// The web share commands as two coordinators use them, each with a mirror folder and contact
// details of their own.
class WebShareCommands : public ::testing::TestWithParam<TShareKind> {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    // Copied at construction, before SetUp or any test changes the settings, so TearDown can
    // restore them.
    TWebShare saved = GlobalSettings().WebShare;
    TWebShare ann, bob;

    void SetUp() override {
        ann = Share("Ann");
        bob = Share("Bob");
    }
    void TearDown() override {
        // Drops the client kept between calls, so the next test connects afresh with its own
        // settings.
        WebShareClient().reset();
        GlobalSettings().WebShare = saved;
    }
    TWebShare Share(const QString& contact) {
        return GetParam() == skFtps ? FtpsShare(contact) : S3Share(contact);
    }
    // Both coordinators run in one process; setting the global share decides who the next call
    // acts as.
    static void As(const TWebShare& share) { GlobalSettings().WebShare = share; }
    // The same share at an address where nothing answers.
    TWebShare Unreachable(const TWebShare& share) const {
        // Only the addresses change, so the same user and check-out apply again once the real
        // share is set back.
        TWebShare dead = share;
        dead.Port = 1;
        dead.S3Endpoint = "https://127.0.0.1:1";
        return dead;
    }
    QString Remote(const QString& name) const {
        return GetParam() == skFtps ? FtpShareFolder() + "/" + name
                                    : S3ObjectFile(TestSlug(), name);
    }
    void Seed(const QString& name, const QByteArray& bytes) const {
        // Creates the folder first, since the bucket or share folder may not exist yet.
        QDir().mkpath(QFileInfo(Remote(name)).path());
        WriteAll(Remote(name), bytes);
    }
    static QString Mirror(const TWebShare& share, const QString& name) {
        return share.LocalMirrorPath + "/" + name;
    }
    static QStringList Kept(const TWebShare& share) {
        // Edits that cannot be uploaded are set aside in "Local changes" under the mirror folder.
        QDir kept(share.LocalMirrorPath + "/Local changes");
        QStringList paths;
        for (const QString& name : kept.entryList(QDir::Files))
            paths << kept.filePath(name);
        return paths;
    }
    QString LastShown() const { return ui.shown.empty() ? QString() : ui.shown.back().text; }
};

} // namespace

TEST_P(WebShareCommands, ASecondUserGetsAReadOnlyCopyUntilTheFirstLetsGo) {
    Seed("Club.ros", "roster 1");
    As(ann);
    // Open returns the web name of the checked-out file, which LocalStatus accepts as well as a
    // mirror path.
    EXPECT_EQ(WebShare::Open("Club.ros", true, false), "[WebShare] Club.ros")
        << LastShown().toStdString();
    EXPECT_EQ(ReadAll(Mirror(ann, "Club.ros")), "roster 1");
    EXPECT_EQ(WebShare::LocalStatus("[WebShare] Club.ros").FileStatus, fsReadWrite);

    As(bob);
    // Without override, Bob's Open fails while Ann holds the file and shows who holds it.
    EXPECT_FALSE(WebShare::Open("Club.ros", true, false));
    EXPECT_EQ(LastShown(), LockedMessage(RecordOf(ann)));
    // Reopen still gives Bob a copy, read-only, and names Ann as the holder.
    EXPECT_EQ(WebShare::Reopen(Mirror(bob, "Club.ros")), "[WebShare] Club.ros");
    EXPECT_EQ(LastShown(), LockedMessage(RecordOf(ann)));
    EXPECT_EQ(ReadAll(Mirror(bob, "Club.ros")), "roster 1");
    const TShareStatus bobs = WebShare::LocalStatus(Mirror(bob, "Club.ros"));
    EXPECT_EQ(bobs.FileStatus, fsReadonly);
    EXPECT_EQ(bobs.RWUserID, "Ann");

    As(ann);
    // Releasing removes the check-out record both on the server and in Ann's mirror.
    EXPECT_TRUE(WebShare::Release("[WebShare] Club.ros"));
    EXPECT_FALSE(QFile::exists(Remote("Club.wsc")));
    EXPECT_FALSE(QFile::exists(Mirror(ann, "Club.wsc")));

    As(bob);
    // With no holder left, Reopen gives Bob write access and a record of his own.
    EXPECT_TRUE(WebShare::Reopen(Mirror(bob, "Club.ros")));
    EXPECT_EQ(WebShare::LocalStatus(Mirror(bob, "Club.ros")).FileStatus, fsReadWrite);
    EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(Remote("Club.wsc"))).IsHeldBy(bob));
}

TEST_P(WebShareCommands, AnOverriddenHoldersSaveIsKeptAndNeverUploaded) {
    Seed("Club.ros", "roster 1");
    As(ann);
    ASSERT_TRUE(WebShare::Open("Club.ros", true, false));

    As(bob);
    // A third argument of true overrides Ann's check-out; the queued OK answers the confirmation
    // shown first.
    ui.answers = {mrOK};
    ASSERT_TRUE(WebShare::Open("Club.ros", true, true));
    EXPECT_EQ(ui.shown.front().text, "Overriding some else's update could cause data loss. Are "
                                     "you sure you want to override?");

    As(ann);
    WriteAll(Mirror(ann, "Club.ros"), "ann's edit");
    // Ann no longer holds the file, so her save is not uploaded: the message names Bob and the
    // kept copy's path, and her file turns read-only.
    EXPECT_FALSE(WebShare::UploadAfterSave("[WebShare] Club.ros"));
    EXPECT_TRUE(LastShown().contains("overridden by:\n\nName:  Bob\n"))
        << LastShown().toStdString();
    const QStringList kept = Kept(ann);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(LastShown().contains(kept[0]));
    EXPECT_EQ(ReadAll(kept[0]), "ann's edit");
    EXPECT_EQ(ReadAll(Remote("Club.ros")), "roster 1");
    EXPECT_EQ(WebShare::LocalStatus("[WebShare] Club.ros").FileStatus, fsReadonly);

    // Release fails because the record is Bob's, and his record stays.
    EXPECT_FALSE(WebShare::Release("[WebShare] Club.ros"));
    EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(Remote("Club.wsc"))).IsHeldBy(bob));

    // Reopening gives Ann the share's file read-only, without keeping her edit a second time.
    EXPECT_TRUE(WebShare::Reopen("[WebShare] Club.ros"));
    EXPECT_EQ(ReadAll(Mirror(ann, "Club.ros")), "roster 1");
    EXPECT_EQ(Kept(ann).size(), 1);
}

TEST_P(WebShareCommands, ReopeningAfterAFailedUploadKeepsTheLocalChanges) {
    // The two answers use different file names so the second round never meets the first round's
    // check-out.
    for (const TModalResult answer : {mrYes, mrNo}) {
        const QString name = answer == mrYes ? "Upload.ros" : "Keep.ros";
        SCOPED_TRACE(name.toStdString());
        Seed(name, "server copy");
        As(ann);
        ASSERT_TRUE(WebShare::Open(name, true, false)) << LastShown().toStdString();
        WriteAll(Mirror(ann, name), "unsent edit");

        // With the server unreachable the upload fails, and answering No to the retry question
        // gives up.
        As(Unreachable(ann));
        ui.answers = {mrNo};
        EXPECT_FALSE(WebShare::UploadAfterSave(WebShare::WebName(name)));
        EXPECT_TRUE(LastShown().endsWith("Upload failed. Try again?")) << LastShown().toStdString();

        As(ann);
        EXPECT_FALSE(WebShare::Release(WebShare::WebName(name)))
            << "unsent changes keep their check-out";
        // CheckOutRecordName gives the file's record name, as Club.ros has Club.wsc.
        EXPECT_TRUE(
            TWebShareAccessRecord::Parse(ReadAll(Remote(CheckOutRecordName(name)))).IsHeldBy(ann));

        // Reopen finds the unsent edit and asks: Yes uploads it, No sets it aside and takes the
        // server copy.
        ui.answers = {answer};
        ASSERT_TRUE(WebShare::Reopen(Mirror(ann, name))) << LastShown().toStdString();
        EXPECT_TRUE(ui.answers.empty()) << "the user was asked about the changes";
        if (answer == mrYes) {
            EXPECT_EQ(ReadAll(Remote(name)), "unsent edit");
            EXPECT_EQ(ReadAll(Mirror(ann, name)), "unsent edit");
            EXPECT_TRUE(Kept(ann).isEmpty());
        } else {
            EXPECT_EQ(ReadAll(Remote(name)), "server copy");
            EXPECT_EQ(ReadAll(Mirror(ann, name)), "server copy");
            const QStringList kept = Kept(ann);
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(ReadAll(kept[0]), "unsent edit");
        }
    }
}

TEST_P(WebShareCommands, SavingToTheWebAsksBeforeOverwriting) {
    As(ann);
    // For a name not yet on the server, PrepareSave checks it out and gives its web name without
    // asking.
    const auto created = WebShare::PrepareSave("New.ros");
    ASSERT_EQ(created, "[WebShare] New.ros") << LastShown().toStdString();
    WriteAll(Mirror(ann, "New.ros"), "first save");
    ASSERT_TRUE(WebShare::UploadAfterSave(*created)) << LastShown().toStdString();
    EXPECT_EQ(ReadAll(Remote("New.ros")), "first save");

    Seed("Other.ros", "theirs");
    // For an existing file the user is asked first, and Cancel stops before any check-out is made.
    ui.answers = {mrCancel};
    EXPECT_FALSE(WebShare::PrepareSave("Other.ros"));
    EXPECT_EQ(LastShown(), "Overwite file \"Other.ros\"?");
    EXPECT_FALSE(QFile::exists(Remote("Other.wsc"))) << "cancelled before the check-out";
    ui.answers = {mrOK};
    const auto over = WebShare::PrepareSave("Other.ros");
    ASSERT_TRUE(over);
    WriteAll(Mirror(ann, "Other.ros"), "mine");
    ASSERT_TRUE(WebShare::UploadAfterSave(*over)) << LastShown().toStdString();
    EXPECT_EQ(ReadAll(Remote("Other.ros")), "mine");

    As(bob);
    // Ann's upload kept her check-out, so Bob cannot prepare a save over New.ros.
    EXPECT_FALSE(WebShare::PrepareSave("New.ros"));
    EXPECT_EQ(LastShown(), LockedMessage(RecordOf(ann)));

    std::vector<WebShare::TListedFile> listed;
    Seed("SMSCredits.txt", "5");
    Seed("notes.txt", "x");
    // The pattern leaves out the two .txt files; 10 is the length of "first save", and New.ros
    // comes before Other.ros.
    ASSERT_TRUE(WebShare::ListFiles("*.ros", listed));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].File.Name, "New.ros");
    EXPECT_EQ(listed[0].Holder.Name, "Ann");
    EXPECT_EQ(listed[0].File.Size, 10);
    EXPECT_EQ(listed[1].File.Name, "Other.ros");
}

TEST_P(WebShareCommands, HostileNamesNeverReachTheShare) {
    // The names climb out of the folder, name a subfolder, hold a backslash, carry a line break
    // followed by an FTP command, are "..", or are empty.
    As(ann);
    for (const QString& bad : {QString("../Club.ros"), QString("sub/Club.ros"), QString("a\\b.ros"),
                               QString("x.ros\r\nDELE Club.ros"), QString(".."), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        ui.shown.clear();
        EXPECT_FALSE(WebShare::Open(bad, true, false));
        EXPECT_FALSE(WebShare::PrepareSave(bad));
        EXPECT_FALSE(WebShare::Reopen(WebShare::kPrefix + bad));
        // Each of the three calls must refuse with exactly one message, the first of them an
        // error.
        ASSERT_EQ(ui.shown.size(), 3u);
        EXPECT_EQ(ui.shown[0].type, mtError);
    }
    // A path outside the mirror is refused by Reopen and by UploadAfterSave.
    EXPECT_FALSE(WebShare::Reopen("/etc/passwd"));
    EXPECT_FALSE(WebShare::UploadAfterSave("/etc/passwd"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Remote("x")).path())) << "nothing reached the share";
    EXPECT_FALSE(QFileInfo::exists(ann.LocalMirrorPath + "/../Club.ros"));
}

// The document with a web file: saving uploads it, an overridden check-out makes it read-only
// at the next save, and a revert keeps the check-out that closing gives back.
TEST_P(WebShareCommands, TheDocumentUploadsEverySaveWhileItHoldsTheFile) {
    // The sample roster comes from the source tree; an empty read would make every later
    // comparison meaningless.
    const QByteArray sample = ReadAll(KESTROVA_SOURCE_DIR "/examples/Sample.ros");
    ASSERT_FALSE(sample.isEmpty());
    Seed("Parish.ros", sample);
    {
        // Each block owns its roster and controller, so both are destroyed before the next block
        // starts.
        TRoster roster;
        TRosterController controller(roster);
        As(ann);
        const auto name = WebShare::Open("Parish.ros", true, false);
        ASSERT_TRUE(name) << LastShown().toStdString();
        // Loading the web name gives Ann a writable document whose title shows the web name.
        ASSERT_TRUE(controller.Load(*name, false)) << LastShown().toStdString();
        EXPECT_EQ(roster.FileStatus, fsReadWrite);
        EXPECT_TRUE(roster.MainWindowTitle.contains("[WebShare] Parish.ros"))
            << roster.MainWindowTitle.toStdString();

        roster.OrgTitle = "Riverside Parish";
        // Saving uploads the mirror file; the new title changes the bytes, so the server copy
        // differs from the sample.
        ASSERT_TRUE(controller.Save()) << LastShown().toStdString();
        EXPECT_EQ(ReadAll(Remote("Parish.ros")), ReadAll(Mirror(ann, "Parish.ros")));
        EXPECT_NE(ReadAll(Remote("Parish.ros")), sample);
        const QByteArray uploaded = ReadAll(Remote("Parish.ros"));

        As(bob);
        ui.answers = {mrOK};
        // Bob overrides while Ann's document is still open.
        ASSERT_TRUE(WebShare::Open("Parish.ros", true, true));
        As(ann);
        roster.OrgTitle = "Ann's late change";
        // Ann's save now finds Bob's record: the document turns read-only, the server copy stays
        // as uploaded and her version is set aside once.
        controller.Save();
        EXPECT_TRUE(LastShown().contains("overridden by")) << LastShown().toStdString();
        EXPECT_EQ(roster.FileStatus, fsReadonly);
        EXPECT_TRUE(roster.MainWindowTitle.endsWith("**READONLY**"));
        EXPECT_EQ(ReadAll(Remote("Parish.ros")), uploaded);
        EXPECT_EQ(Kept(ann).size(), 1);

        roster.OrgTitle = "Ann tries again";
        // A save of the read-only document is refused with the message naming Bob.
        EXPECT_FALSE(controller.Save());
        EXPECT_EQ(LastShown(), LockedMessage(RecordOf(bob)));
    }
    {
        TRoster roster;
        TRosterController controller(roster);
        As(bob);
        // Bob holds the record from his override, so loading gives him write access.
        ASSERT_TRUE(controller.Load(WebShare::WebName("Parish.ros"), false));
        EXPECT_EQ(roster.FileStatus, fsReadWrite);
        // The queued Yes answers the question the revert asks.
        ui.answers = {mrYes};
        ASSERT_TRUE(controller.Revert());
        EXPECT_EQ(roster.FileStatus, fsReadWrite) << "a revert keeps the check-out";
        EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(Remote("Parish.wsc"))).IsHeldBy(bob));
        roster.Clear();
        EXPECT_FALSE(QFile::exists(Remote("Parish.wsc"))) << "closing the file gives it back";
    }
}

// Runs every WebShareCommands test once over FTPS and once over S3.
INSTANTIATE_TEST_SUITE_P(Transports, WebShareCommands, ::testing::Values(skFtps, skS3), KindName);

TEST(WebShareConnect, FailuresNameTheirCause) {
    TScopedConfig config;
    TScriptedInteraction ui;
    const TWebShare saved = GlobalSettings().WebShare;

    // A share with contact details but no server or bucket settings fails to connect, with the
    // Amazon Web Services message saying it is not configured.
    TWebShare unconfigured;
    unconfigured.Enabled = true;
    unconfigured.Name = "Ann";
    unconfigured.Phone = "1";
    GlobalSettings().WebShare = unconfigured;
    std::vector<WebShare::TListedFile> files;
    EXPECT_FALSE(WebShare::ListFiles("*.ros", files));
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_TRUE(ui.shown.back().text.startsWith(
        "Unable to connect to Amazon Web Services. Make sure the Internet is available."));
    EXPECT_TRUE(ui.shown.back().text.contains("not configured"))
        << ui.shown.back().text.toStdString();
    // A failed connection leaves no client behind.
    EXPECT_FALSE(WebShareClient()) << "no client is left behind";

    TWebShare wrong = FtpsShare("Ann");
    wrong.Password = "not the password";
    GlobalSettings().WebShare = wrong;
    EXPECT_FALSE(WebShare::ListFiles("*.ros", files));
    EXPECT_TRUE(ui.shown.back().text.startsWith(
        "Unable to open FTP connection. Make sure the Internet is available and/or check your "
        "FTP details"));
    // The message must never repeat the password.
    EXPECT_FALSE(ui.shown.back().text.contains("not the password"));

    // A client of old settings is not used for new ones.
    GlobalSettings().WebShare = FtpsShare("Ann");
    EXPECT_TRUE(WebShare::ListFiles("*.ros", files)) << ui.shown.back().text.toStdString();
    // This test has no fixture, so it drops the client and restores the settings itself.
    WebShareClient().reset();
    GlobalSettings().WebShare = saved;
}

TEST(WebShareConnect, TheHostedFolderMovesToTheBucketOnce) {
    TScopedConfig config;
    TScriptedInteraction ui;
    const TWebShare saved = GlobalSettings().WebShare;
    TTestServers& servers = TTestServers::Get();

    // An S3 share whose hosted settings point at the test FTPS server as user bob; ConvertedToAWS
    // set to false asks for the move.
    TWebShare share = S3Share("Ann");
    share.HostedServer = "127.0.0.1";
    share.HostedPort = servers.Ftps();
    share.HostedUsername = "bob";
    share.HostedPassword = "bob-secret";
    share.HostedPath = TestSlug() + "/hosted";
    GlobalSettings().WebShare = share;
    GlobalSettings().ConvertedToAWS = false;
    // The hosted folder as the FTP server stores it on disk.
    const QString old = servers.FtpRoot() + "/" + TestSlug() + "/hosted";
    QDir().mkpath(old);
    WriteAll(old + "/Club.ros", "club roster");
    WriteAll(old + "/Club.wsc", "Name=Ann\r\nPhone=1\r\nEmail=\r\n");
    WriteAll(old + "/Hall 2.ros", "hall roster");

    // Connecting copies each file of the hosted folder into the bucket, writes convertedfiles.txt
    // with one CRLF-ended name per line, and sets and saves ConvertedToAWS.
    ASSERT_TRUE(ConnectWebShare(WebShareClient(), "Open WebShare File", false, true))
        << (ui.shown.empty() ? "" : ui.shown.back().text.toStdString());
    for (const QString& name : {QString("Club.ros"), QString("Club.wsc"), QString("Hall 2.ros")})
        EXPECT_EQ(ReadAll(S3ObjectFile(share.S3Bucket, name)), ReadAll(old + "/" + name))
            << name.toStdString();
    EXPECT_EQ(ReadAll(old + "/convertedfiles.txt"), "Club.ros\r\nClub.wsc\r\nHall 2.ros\r\n");
    EXPECT_TRUE(GlobalSettings().ConvertedToAWS);
    EXPECT_EQ(
        TIniFile(config.UserDir() + "/Kestrova.ini").ReadString("Options", "ConvertedToAWS", ""),
        "T");

    // Done before, by this or another copy: the marker file says so and nothing moves again.
    GlobalSettings().ConvertedToAWS = false;
    WriteAll(old + "/Late.ros", "added after the move");
    // The client is reset so the next connect runs the move check again.
    WebShareClient().reset();
    ASSERT_TRUE(ConnectWebShare(WebShareClient(), "Open WebShare File", false, true));
    EXPECT_TRUE(GlobalSettings().ConvertedToAWS);
    // Late.ros was added after the move, so it stays behind.
    EXPECT_FALSE(QFile::exists(S3ObjectFile(share.S3Bucket, "Late.ros")));

    WebShareClient().reset();
    GlobalSettings().WebShare = saved;
}
