/*
 * Runs the kestrova-cli share command as separate processes against the test FTPS and S3 servers,
 * once per transport through a parameterised suite. Each run gets its own user configuration
 * folder, an INI file written from a TWebShare without passwords, and its own machine
 * configuration folder. The password and the S3 secret reach the process through environment
 * variables. Start launches a process, Finish waits for it and collects its exit code and output,
 * and Run does both. As the tests assert, exit code 0 means success, 1 a refused operation and 2 a
 * usage error.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "document/web_share_names.h"
#include "foundation/ini_file.h"
#include "tests/network/server_fixture.h"
#include "tests/support/test_support.h"

namespace {

enum TShareKind { skFtps, skS3 };

// Gives the suffix gtest adds to each instantiated test name.
std::string KindName(const ::testing::TestParamInfo<TShareKind>& info) {
    return info.param == skFtps ? "Ftps" : "S3";
}

struct TRun {
    // Stays -1 when the process did not end normally, a value no successful run returns.
    int exit = -1;
    QString out;
    QString err;
};

// kestrova-cli share as a coordinator's script runs it: the share comes from each user's own
// settings file, the password from the environment.
class ShareCommand : public ::testing::TestWithParam<TShareKind> {
protected:
    QTemporaryDir dir;

    // Builds the contact's share for the transport under test.
    TWebShare Share(const QString& contact) {
        return GetParam() == skFtps ? FtpsShare(contact) : S3Share(contact);
    }
    // Gives the file that holds a share file on the server side: a path in the FTP folder, or the
    // S3 server's stored object in this test's bucket.
    QString Remote(const QString& name) const {
        return GetParam() == skFtps ? FtpShareFolder() + "/" + name
                                    : S3ObjectFile(TestSlug(), name);
    }
    // A user's configuration folder holding the share's settings, passwords left out.
    QString UserConfig(const TWebShare& share) {
        // Each contact gets a folder named after them, so Ann and Bob read separate settings.
        const QString folder = dir.path() + "/" + share.Name;
        QDir().mkpath(folder);
        TIniFile ini(folder + "/Kestrova.ini");
        // Every setting goes under section Options with a "WS" prefix, so "Enabled" becomes key
        // WSEnabled.
        auto put = [&ini](const char* name, const QString& value) {
            ini.WriteString("Options", QString("WS") + name, value);
        };
        put("Enabled", "T");
        put("UseOwnServer", share.UseOwnServer ? "T" : "F");
        put("ServerName", share.ServerName);
        put("Port", QString::number(share.Port));
        put("Username", share.Username);
        put("InitialPath", share.InitialPath);
        put("CAFile", share.CAFile);
        put("S3Endpoint", share.S3Endpoint);
        put("S3Region", share.S3Region);
        put("S3Bucket", share.S3Bucket);
        put("S3PathStyle", share.S3PathStyle ? "T" : "F");
        put("S3AccessKey", share.S3AccessKey);
        put("LocalMirrorPath", share.LocalMirrorPath);
        // The contact is taken from the share's Name, the name that lock messages show.
        put("Contact", share.Name);
        put("Phone", share.Phone);
        put("Email", share.Email);
        ini.UpdateFile();
        return folder;
    }
    std::unique_ptr<QProcess> Start(const TWebShare& share, const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The user folder is rewritten on every start, so each run reads the share exactly as
        // passed in.
        env.insert("KESTROVA_USER_CONFIG_DIR", UserConfig(share));
        env.insert("KESTROVA_MACHINE_CONFIG_DIR", dir.path() + "/machine-" + share.Name);
        env.insert("KESTROVA_SHARE_PASSWORD", share.Password);
        env.insert("KESTROVA_SHARE_SECRET_KEY", share.S3SecretKey);
        p->setProcessEnvironment(env);
        p->start(KESTROVA_CLI, QStringList{"share"} + args);
        return p;
    }
    static TRun Finish(QProcess& p) {
        TRun r;
        // A process still running after 120000 ms, two minutes, is killed so the suite cannot
        // hang.
        if (!p.waitForFinished(120000))
            p.kill();
        // A crash gives -1 rather than whatever exit code Qt reports.
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    TRun Run(const TWebShare& share, const QStringList& args) {
        auto p = Start(share, args);
        return Finish(*p);
    }
    QString File(const QString& name, const QByteArray& bytes) {
        const QString path = dir.path() + "/" + name;
        WriteAll(path, bytes);
        return path;
    }
};

} // namespace

TEST_P(ShareCommand, TwoCoordinatorsHandTheRosterBackAndForth) {
    const TWebShare ann = Share("Ann"), bob = Share("Bob");
    const QString annCopy = File("Club.ros", "roster by Ann");

    // Ann's put uploads the file and also leaves her holding it, as the listing's holder and Bob's
    // refused get show.
    TRun r = Run(ann, {"put", annCopy});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(ReadAll(Remote("Club.ros")), "roster by Ann");

    r = Run(bob, {"list", "--json"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QJsonArray listed = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(listed.size(), 1) << r.out.toStdString();
    EXPECT_EQ(listed[0].toObject()["name"].toString(), "Club.ros");
    // 13 is the length of "roster by Ann".
    EXPECT_EQ(listed[0].toObject()["size"].toInt(), 13);
    EXPECT_EQ(listed[0].toObject()["holder"].toObject()["name"].toString(), "Ann");

    const QString bobCopy = dir.path() + "/bob/Club.ros";
    QDir().mkpath(dir.path() + "/bob");
    // Without --read-only, get tries to check the file out, and Ann still holds it.
    r = Run(bob, {"get", "Club.ros", bobCopy});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("This file is currently locked for update by:"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Name:  Ann"));
    // With --read-only Bob gets a copy without taking the check-out.
    r = Run(bob, {"get", "Club.ros", bobCopy, "--read-only"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(ReadAll(bobCopy), "roster by Ann");

    WriteAll(bobCopy, "Bob's edit without the check-out");
    // Bob holds no check-out, so his put and his release are both refused, and the server copy and
    // Ann's record stay as they were.
    EXPECT_EQ(Run(bob, {"put", bobCopy}).exit, 1);
    EXPECT_EQ(Run(bob, {"release", "Club.ros"}).exit, 1);
    EXPECT_EQ(ReadAll(Remote("Club.ros")), "roster by Ann");
    EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(Remote("Club.wsc"))).IsHeldBy(ann));

    // Once Ann releases, Bob's plain get succeeds and checks the file out to him.
    r = Run(ann, {"release", "Club.ros"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    r = Run(bob, {"get", "Club.ros", bobCopy});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(ReadAll(bobCopy), "roster by Ann");
    WriteAll(bobCopy, "roster by Bob");
    r = Run(bob, {"put", bobCopy});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(ReadAll(Remote("Club.ros")), "roster by Bob");

    // Ann's copy is out of date now: her put is refused until she gets the file again.
    EXPECT_EQ(Run(ann, {"put", annCopy}).exit, 1);
    EXPECT_EQ(ReadAll(Remote("Club.ros")), "roster by Bob");
    ASSERT_EQ(Run(bob, {"release", "Club.ros"}).exit, 0);

    // Both at once, round after round: never both.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Both processes start before either is awaited, so their check-outs race on the server.
        auto a = Start(ann, {"get", "Club.ros", dir.path() + "/a.ros"});
        auto b = Start(bob, {"get", "Club.ros", dir.path() + "/b.ros"});
        const TRun ra = Finish(*a), rb = Finish(*b);
        // Exactly one of the two gets may succeed in each round.
        ASSERT_EQ((ra.exit == 0) + (rb.exit == 0), 1)
            << "Ann: " << ra.err.toStdString() << "Bob: " << rb.err.toStdString();
        const TWebShare& winner = ra.exit == 0 ? ann : bob;
        EXPECT_TRUE(TWebShareAccessRecord::Parse(ReadAll(Remote("Club.wsc"))).IsHeldBy(winner));
        // The winner releases so the next round starts with no holder.
        ASSERT_EQ(Run(winner, {"release", "Club.ros"}).exit, 0);
    }
}

TEST_P(ShareCommand, BadNamesAndMissingSettingsAreRefused) {
    const TWebShare ann = Share("Ann");
    // Each name would leave the share folder or name a subfolder; all must be refused before
    // anything is sent.
    for (const QString& bad : {QString("../Club.ros"), QString("sub/Club.ros"), QString("..")}) {
        const TRun r = Run(ann, {"get", bad, dir.path() + "/out.ros"});
        EXPECT_EQ(r.exit, 1) << bad.toStdString();
        EXPECT_TRUE(r.err.contains("not a valid web share file name")) << r.err.toStdString();
    }
    // The folder that would hold any remote file does not exist, so no refused command created
    // anything on the server.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Remote("x")).path())) << "nothing reached the share";
    // A missing argument, an extra argument and a flag that list does not take all exit with 2.
    EXPECT_EQ(Run(ann, {"get", "Club.ros"}).exit, 2);
    EXPECT_EQ(Run(ann, {"put", "a", "b"}).exit, 2);
    EXPECT_EQ(Run(ann, {"list", "--read-only"}).exit, 2);

    // Cy has a name but neither phone nor email, so the release is refused with an error naming
    // the WSContact setting.
    TWebShare nobody = ann;
    nobody.Name = "Cy";
    nobody.Phone.clear();
    nobody.Email.clear();
    UserConfig(nobody);
    TRun r = Run(nobody, {"release", "Club.ros"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("WSContact")) << r.err.toStdString();

    // Wrong credentials for either transport make list fail with a connection error.
    TWebShare noPassword = ann;
    noPassword.Password = "wrong";
    noPassword.S3SecretKey = "wrong";
    r = Run(noPassword, {"list"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("Unable to")) << r.err.toStdString();
}

// Runs every ShareCommand test once over FTPS and once over S3.
INSTANTIATE_TEST_SUITE_P(Transports, ShareCommand, ::testing::Values(skFtps, skS3), KindName);
