#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "document/file_share.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

constexpr double kMinute = 1.0 / 1440;

class FileShareTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString roster;
    double now = 46000.5;

    void SetUp() override {
        roster = dir.path() + "/Club.ros";
        WriteAll(roster, "<Kestrova>\r\n</Kestrova>\r\n");
    }
    TFileShare Copy(const QString& instance, const QString& user) {
        TFileShare s;
        s.InstanceName = instance;
        s.UserName = user;
        s.ComputerName = "hall-pc";
        s.Now = [this] { return now; };
        return s;
    }
    void Status(const QString& instance, const QString& user, double first, double last,
                TFileStatus status) {
        QDir().mkpath(TFileShare::SyncFolder(roster));
        TAccessControlRecord r;
        r.User = user + " on computer hall-pc";
        r.FirstAccessed = first;
        r.LastAccessed = last;
        r.FileStatus = status;
        ASSERT_TRUE(TFileShare::WriteStatusFile(
            TFileShare::SyncFolder(roster) + "/" + instance + ".txt", r, nullptr));
    }
    QStringList StatusFiles() const {
        return QDir(TFileShare::SyncFolder(roster)).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace

TEST_F(FileShareTest, StatusFileHoldsItsFourLines) {
    TFileShare a = Copy("ann101", "ann");
    EXPECT_EQ(TFileShare::SyncFolder(roster), dir.path() + "/Club.sync");
    EXPECT_EQ(a.GetFileShareStatus(roster).FileStatus, fsReadWrite);
    const QString text = QString::fromUtf8(ReadAll(dir.path() + "/Club.sync/ann101.txt"));
    EXPECT_EQ(text, "User=ann on computer hall-pc\r\nFirstAccessed=46000.5\r\n"
                    "LastAccessed=46000.5\r\nFileStatus=0\r\n");
    now += kMinute;
    a.GetFileShareStatus(roster);
    auto r = TFileShare::ReadStatusFile(dir.path() + "/Club.sync/ann101.txt");
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->FirstAccessed, 46000.5);
    EXPECT_NEAR(r->LastAccessed, 46000.5 + kMinute, 1e-9);
    a.DeleteFileShareStatus(roster);
    EXPECT_TRUE(StatusFiles().isEmpty());
}

TEST_F(FileShareTest, AccessFollowsTheValidStatusOfOtherCopies) {
    struct TCase {
        const char* what;
        TFileStatus otherStatus;
        double otherFirst, otherLast;
        TFileStatus expected;
        bool otherKept;
    } cases[] = {
        {"other read-write, fresh", fsReadWrite, now - 10 * kMinute, now - 1 * kMinute, fsReadonly,
         true},
        {"other read-write, stale", fsReadWrite, now - 10 * kMinute, now - 3 * kMinute, fsReadWrite,
         false},
        {"other read-only, there first", fsReadonly, now - 10 * kMinute, now - 1 * kMinute,
         fsReadonly, true},
        {"other read-only, came later", fsReadonly, now + kMinute, now, fsReadWrite, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(TFileShare::SyncFolder(roster)).removeRecursively();
        Status("bob202", "bob", c.otherFirst, c.otherLast, c.otherStatus);
        TFileShare me = Copy("ann101", "ann");
        TShareStatus s = me.GetFileShareStatus(roster);
        EXPECT_EQ(s.FileStatus, c.expected);
        EXPECT_EQ(s.RWUserID, c.expected == fsReadonly ? "bob on computer hall-pc" : "");
        EXPECT_EQ(StatusFiles().contains("bob202.txt"), c.otherKept);
        EXPECT_TRUE(StatusFiles().contains("ann101.txt"));
    }
}

TEST_F(FileShareTest, DecliningTheReloadKeepsReadOnly) {
    Status("ann101", "ann", now - kMinute, now - kMinute, fsReadOnlyNoChange);
    TFileShare me = Copy("ann101", "ann");
    EXPECT_EQ(me.GetFileShareStatus(roster).FileStatus, fsReadOnlyNoChange);
}

TEST_F(FileShareTest, UnwritableSyncFolderOpensReadOnlyNamingIt) {
    // A file where the folder should be cannot hold status files, even for root.
    WriteAll(TFileShare::SyncFolder(roster), "in the way");
    TFileShare me = Copy("ann101", "ann");
    TShareStatus s = me.GetFileShareStatus(roster);
    EXPECT_EQ(s.FileStatus, fsReadonly);
    EXPECT_TRUE(s.Error.contains(TFileShare::SyncFolder(roster))) << s.Error.toStdString();
}

TEST_F(FileShareTest, TwoProgramCopiesShareOneFile) {
    QProcess first;
    first.start(SHARE_PROBE, {roster, "60"});
    ASSERT_TRUE(first.waitForReadyRead(10000));
    EXPECT_EQ(first.readLine().trimmed(), "status=0 rw=");

    auto second = [&] {
        QProcess p;
        p.start(SHARE_PROBE, {roster});
        EXPECT_TRUE(p.waitForFinished(10000));
        return QString::fromUtf8(p.readAllStandardOutput().trimmed());
    };
    const QString holder = TFileShare().UserText();
    EXPECT_EQ(second(), "status=1 rw=" + holder);

    // The first copy dies without removing its status; once that is older than two minutes
    // the second copy takes over and clears it away.
    first.kill();
    first.waitForFinished(10000);
    const QStringList left = StatusFiles();
    ASSERT_EQ(left.size(), 1);
    const QString path = TFileShare::SyncFolder(roster) + "/" + left.first();
    auto record = TFileShare::ReadStatusFile(path);
    ASSERT_TRUE(record);
    record->LastAccessed = NowSerial() - 3 * kMinute;
    ASSERT_TRUE(TFileShare::WriteStatusFile(path, *record, nullptr));
    EXPECT_EQ(second(), "status=0 rw=");
    EXPECT_TRUE(StatusFiles().isEmpty());
}

// The sync folder is shared with everyone who opens the roster. What else lies there must not
// hold up or swamp the copies that read it: a named pipe blocks a plain open until someone
// writes to it, and a large file would be read whole.
TEST_F(FileShareTest, SpecialAndOversizedFilesInTheSyncFolderArePassedOver) {
    // Bob only reads, so every status file is looked at; he came first, so ann waits for him.
    Status("bob7", "bob", now - kMinute, now, fsReadonly);
    const QString folder = TFileShare::SyncFolder(roster);
    const QByteArray pipe = QFile::encodeName(folder + "/pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    WriteAll(folder + "/big.txt",
             "User=mallory\r\nFirstAccessed=1\r\nLastAccessed=46000.5\r\nFileStatus=1\r\n" +
                 QByteArray(8 << 20, ' '));

    TFileShare a = Copy("ann101", "ann");
    auto status = std::async(std::launch::async, [&] { return a.GetFileShareStatus(roster); });
    const bool finished = status.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        // Lets the blocked reader go, so that the test ends.
        const int fd = ::open(pipe.constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    }
    const TShareStatus result = status.get();
    EXPECT_TRUE(finished);
    EXPECT_EQ(result.FileStatus, fsReadonly);
    EXPECT_EQ(result.RWUserID, "bob on computer hall-pc");
    EXPECT_FALSE(TFileShare::ReadStatusFile(folder + "/big.txt"));
}

// Everyone who shares the roster can write to the sync folder, and a copy's status file has a
// name others can guess: a link put there in its place must not carry the status into the file
// it points to, whether that file exists (too large to be a status) or not yet.
TEST_F(FileShareTest, StatusIsNeverWrittenThroughALinkInTheSyncFolder) {
    const QString folder = TFileShare::SyncFolder(roster);
    QDir().mkpath(folder);
    QTemporaryDir home;
    const QString precious = home.path() + "/Club.ros";
    const QByteArray kept = "<Kestrova>" + QByteArray(200 * 1024, ' ');
    WriteAll(precious, kept);
    const QString missing = home.path() + "/autostart.desktop";
    for (const QString& target : {precious, missing}) {
        QFile::remove(folder + "/ann101.txt");
        ASSERT_TRUE(QFile::link(target, folder + "/ann101.txt"));
        TFileShare a = Copy("ann101", "ann");
        EXPECT_EQ(a.GetFileShareStatus(roster).FileStatus, fsReadWrite);
        EXPECT_FALSE(QFileInfo(folder + "/ann101.txt").isSymLink());
        EXPECT_TRUE(ReadAll(folder + "/ann101.txt").startsWith("User=ann on computer hall-pc\r\n"));
        EXPECT_EQ(ReadAll(precious), kept);
        EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Club.ros"});
    }
}
