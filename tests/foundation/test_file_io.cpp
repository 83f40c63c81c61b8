/*
 * These tests check AtomicWriteFile, which replaces a file's contents as a whole. They cover mode,
 * group, symlink targets and failure at each stage through the fault hook. They also check the
 * text codec, with its UTF-8 or Windows-1252 decoding and line splitting, and TFileStamp with
 * FileChangedSince, which tell whether a file's bytes changed after it was stamped.
 */
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "tests/support/test_support.h"

namespace {

// The result of stat is ignored, so a missing path gives an all-zero stat.
struct stat StatOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

class AtomicWriteTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    // Clears the fault hook so later tests write normally.
    void TearDown() override { SetWriteFaultHook({}); }
};

} // namespace

// An existing file keeps its mode 0640 and, when running as root, its group after the replace, and
// no temporary file is left beside it.
TEST_F(AtomicWriteTest, ReplacesWholeFileKeepingPermissionsAndGroup) {
    const QString file = Path("roster.ros");
    WriteAll(file, "old");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    // Giving a file another group needs root, so the group check runs only as root.
    const bool root = ::geteuid() == 0;
    gid_t shared = 0;
    if (root) {
        // A shared folder's group must survive a save by another member.
        shared = 4242;
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), static_cast<uid_t>(-1), shared), 0);
    }
    QString error;
    ASSERT_TRUE(AtomicWriteFile(file, "new contents", &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(file), "new contents");
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(StatOf(file).st_gid, shared);
    }
    // Hidden files are listed too, so a leftover hidden temporary file would fail the check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"roster.ros"});
}

TEST_F(AtomicWriteTest, NewFileFollowsUmaskAndLinkTargetIsReplaced) {
    // A new file gets the umask's usual mode, 0644 under 022, not a fixed one.
    const mode_t old = ::umask(022);
    ASSERT_TRUE(AtomicWriteFile(Path("new.ros"), "x"));
    ::umask(old);
    EXPECT_EQ(StatOf(Path("new.ros")).st_mode & 07777, 0644u);

    WriteAll(Path("real.ros"), "before");
    ASSERT_TRUE(QFile::link(Path("real.ros"), Path("link.ros")));
    // Writing through a symlink keeps the link and replaces the contents of the file it points to.
    ASSERT_TRUE(AtomicWriteFile(Path("link.ros"), "after"));
    EXPECT_TRUE(QFileInfo(Path("link.ros")).isSymLink());
    EXPECT_EQ(ReadAll(Path("real.ros")), "after");
}

TEST_F(AtomicWriteTest, FailureAtAnyStepLeavesOldFileAndNoLeftovers) {
    const QString file = Path("roster.ros");
    WriteAll(file, "previous");
    // 300 KiB of data: the write case fails on the second write call, so the test counts on the
    // data being written in more than one step.
    const QByteArray data(300 * 1024, 'z');
    for (TWriteStage stage : {wsWrite, wsSync, wsRename}) {
        int calls = 0;
        // For wsWrite the hook fails the second write call; for wsSync and wsRename, where 2 - 1 =
        // 1, it fails the first call of that stage.
        SetWriteFaultHook([&](TWriteStage s, qint64) { return s == stage && ++calls == 2 - (stage != wsWrite); });
        QString error;
        EXPECT_FALSE(AtomicWriteFile(file, data, &error));
        // The error text must name the file, and the old contents and folder listing must be
        // untouched.
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        EXPECT_EQ(ReadAll(file), "previous");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"roster.ros"});
    }
}

TEST_F(AtomicWriteTest, MissingFolderAndDirectoryTargetFailWithTheirName) {
    QString error;
    EXPECT_FALSE(AtomicWriteFile(Path("no/such/folder/x.ros"), "x", &error));
    EXPECT_TRUE(error.contains("no/such/folder")) << error.toStdString();
    QDir(dir.path()).mkdir("sub");
    // A target that is a folder fails and the folder stays.
    EXPECT_FALSE(AtomicWriteFile(Path("sub"), "x", &error));
    EXPECT_TRUE(QFileInfo(Path("sub")).isDir());
}

// Input that is valid UTF-8 decodes as UTF-8 and anything else as Windows-1252; encoding turns
// characters Windows-1252 cannot hold into '?'.
TEST(TextCodecTest, Utf8OrWindows1252) {
    EXPECT_EQ(DecodeText("caf\xc3\xa9"), QString::fromUtf8("café"));
    EXPECT_EQ(DecodeText("caf\xe9 \x80"), QString::fromUtf8("café €"));
    EXPECT_EQ(DecodeText("\x93quoted\x94"), QString::fromUtf8("“quoted”"));
    EXPECT_EQ(ToWindows1252(QString::fromUtf8("é€“☃")), QByteArray("\xe9\x80\x93?"));
    EXPECT_EQ(FromWindows1252(ToWindows1252(QString::fromUtf8("Zoë Œ"))), QString::fromUtf8("Zoë Œ"));
}

TEST(TextCodecTest, SplitLinesAcceptsEveryLineEnd) {
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd\r\n"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\n\nb"), (QStringList{"a", "", "b"}));
    // CRLF, LF and a lone CR each end one line, so "\r\r\n" gives one empty line between c and d.
    // A final line end adds no empty line.
    EXPECT_EQ(SplitLines("a\rb\nc\r\r\nd"), (QStringList{"a", "b", "c", "", "d"}));
    // Empty input gives no lines, not one empty line.
    EXPECT_TRUE(SplitLines("").isEmpty());
}

// Whether another program wrote a file since it was stamped. The bytes decide, not the clock: a
// same-sized rewrite under the old time is a change, a rewrite of the same bytes is none.
TEST_F(AtomicWriteTest, ChangedSinceTellsOtherBytesFromAnotherTime) {
    // The bytes use CRLF and a tab, so the case that swaps "Club" for "Team" changes the content
    // without changing its length.
    const QString file = Path("Club.ros");
    const QByteArray original = "<Kestrova>\r\n\t<OrgTitle>Club</OrgTitle>\r\n</Kestrova>\r\n";
    struct TCase {
        const char* what;
        std::function<void()> meanwhile;
        bool changed;
    };
    const TCase cases[] = {
        {"untouched", [] {}, false},
        {"same size, other bytes, old time",
         [&] {
             const QDateTime when = QFileInfo(file).lastModified();
             QByteArray other = original;
             other.replace("Club", "Team");
             WriteAll(file, other);
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
         },
         true},
        {"same bytes, later time",
         [&] {
             ASSERT_TRUE(AtomicWriteFile(file, original));
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                       QFileDevice::FileModificationTime));
         },
         false},
        {"longer", [&] { WriteAll(file, original + "x"); }, true},
        {"gone", [&] { ASSERT_TRUE(QFile::remove(file)); }, false},
        {"a folder now", [&] { ASSERT_TRUE(QFile::remove(file) && QDir().mkdir(file)); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the original file, since earlier cases may have left a folder, a
        // changed file or nothing at that path.
        QDir(file).removeRecursively();
        QFile::remove(file);
        WriteAll(file, original);
        // The stamp is made from the path and the bytes just written.
        const TFileStamp stamp = TFileStamp::Of(file, original);
        c.meanwhile();
        EXPECT_EQ(FileChangedSince(stamp), c.changed);
    }
    // A default stamp names no file and never reports a change; a stamped file that is gone does
    // not count as changed either, while a folder in its place does.
    EXPECT_FALSE(FileChangedSince(TFileStamp()));
}
