/*
 * Tests single-file installs with backups and write retries, version and date checks, moves
 * deferred to the next start, and zip extraction. File tests install into a temporary folder and
 * inspect the TInstallOutcome fields Ok, Message and Log together with the files left on disk, and
 * TWriteRetry swaps in a writer so that busy or failing writes can be simulated. Zip tests build
 * archives through MakeZip with libzip, sometimes damage them, and require that a refused or
 * failed archive leaves the target exactly as it was. Move tests point the user config folder at a
 * temporary one through TScopedUserConfig.
 */
#include "updater/core/file_install.h"
#include "updater/core/zip_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

namespace {

// A file that cannot be opened returns the "<missing>" marker, so a comparison fails visibly
// instead of matching empty content.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Missing parent folders are created first, so paths such as "lib/keep.txt" work in an empty
// target.
void WriteText(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// The listing is sorted by name and includes hidden and system entries, so any hidden leftover
// shows up when listings are compared.
QStringList Listing(const QString& folder) {
    QStringList names;
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : infos)
        names << info.fileName();
    return names;
}

// Points the user config variable at a fresh temporary folder for the object's lifetime. On
// destruction it unsets the variable rather than restoring an earlier value.
class TScopedUserConfig {
public:
    TScopedUserConfig() { qputenv("KESTROVA_USER_CONFIG_DIR", fDir.path().toLocal8Bit()); }
    ~TScopedUserConfig() { qunsetenv("KESTROVA_USER_CONFIG_DIR"); }
    QString Path() const { return fDir.path(); }

private:
    QTemporaryDir fDir;
};

class UpdateInstallFile : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return QDir(fDir.path()).filePath(name); }
    // The last path part of FileValue names the installed file, so the target here is app.exe in
    // the temporary folder.
    TFileInstallRequest Request(const QByteArray& data, bool backup) const {
        TFileInstallRequest request;
        request.FileValue = "http://updates.example.org/files/app.exe";
        request.TargetFolder = fDir.path();
        request.Server = "updates.example.org";
        request.Data = data;
        request.Backup = backup;
        return request;
    }
    QTemporaryDir fDir;
};

// Without a backup the folder must end with app.exe alone, meaning no temporary file and no .bak,
// and the single log line equals the message.
TEST_F(UpdateInstallFile, ReplacesFileWithoutBackup) {
    WriteText(Path("app.exe"), "old");
    const TInstallOutcome out = InstallSingleFile(Request("new", false));
    ASSERT_TRUE(out.Ok) << out.Message.toStdString();
    EXPECT_EQ(out.TargetPath, Path("app.exe"));
    EXPECT_EQ(ReadAll(Path("app.exe")), "new");
    EXPECT_EQ(Listing(fDir.path()), QStringList{"app.exe"});
    const QString success = QString("File '%1' has successfully been received from server "
                                    "'updates.example.org'.")
                                .arg(Path("app.exe"));
    EXPECT_EQ(out.Message, success);
    EXPECT_EQ(out.Log, QStringList{success});
}

// The old file has owner read, write and execute plus other read. The new file must keep the
// owner-execute and other-read bits, and the log must list the backup line before the success
// line.
TEST_F(UpdateInstallFile, BackupKeepsReplacedFileAndItsPermissions) {
    WriteText(Path("app.exe"), "old");
    QFile::setPermissions(Path("app.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther);
    const TInstallOutcome out = InstallSingleFile(Request("new", true));
    ASSERT_TRUE(out.Ok) << out.Message.toStdString();
    EXPECT_EQ(ReadAll(Path("app.exe")), "new");
    EXPECT_EQ(ReadAll(Path("app.bak")), "old");
    EXPECT_TRUE(QFileInfo(Path("app.exe")).permissions() & QFile::ExeOwner);
    EXPECT_TRUE(QFileInfo(Path("app.exe")).permissions() & QFile::ReadOther);
    ASSERT_EQ(out.Log.size(), 2);
    EXPECT_EQ(out.Log[0],
              QString("File '%1' backed up to '%2'.").arg(Path("app.exe"), Path("app.bak")));
}

// With no existing file, asking for a backup creates no .bak and logs one line.
TEST_F(UpdateInstallFile, NewFileNeedsNoBackup) {
    const TInstallOutcome out = InstallSingleFile(Request("new", true));
    ASSERT_TRUE(out.Ok);
    EXPECT_EQ(ReadAll(Path("app.exe")), "new");
    EXPECT_EQ(Listing(fDir.path()), QStringList{"app.exe"});
    EXPECT_EQ(out.Log.size(), 1);
}

// The writer always reports ETXTBSY. With 3 attempts per round, the first round fails and OnBusy
// returns true (1 < 2), then a second round of 3 fails and OnBusy returns false (2 < 2 is false).
// That gives 6 writes and 2 prompts, with the prompt text as the message and the old file
// untouched.
TEST_F(UpdateInstallFile, BusyTargetIsRetriedThenReported) {
    WriteText(Path("app.exe"), "old");
    int calls = 0;
    int prompts = 0;
    TWriteRetry retry;
    retry.Attempts = 3;
    retry.WaitMs = 1;
    retry.Write = [&](const QString&, const QByteArray&) {
        ++calls;
        return ETXTBSY;
    };
    retry.OnBusy = [&](const QString& text) {
        EXPECT_EQ(text, QString("The file '%1' is in use.  Please close it down now and then "
                                "click the OK button.")
                            .arg(Path("app.exe")));
        return ++prompts < 2;
    };
    const TInstallOutcome out = InstallSingleFile(Request("new", false), retry);
    EXPECT_FALSE(out.Ok);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(out.Message, QString("The file '%1' is in use.  Please close it down now and then "
                                   "click the OK button.")
                               .arg(Path("app.exe")));
    EXPECT_EQ(ReadAll(Path("app.exe")), "old");
}

// EACCES is also treated as busy. The first two calls fail and the third writes for real, so with
// Attempts at its default the install succeeds without any OnBusy handler.
TEST_F(UpdateInstallFile, BusyTargetThatFreesUpIsWritten) {
    int calls = 0;
    TWriteRetry retry;
    retry.WaitMs = 1;
    retry.Write = [&](const QString& path, const QByteArray& data) {
        return ++calls < 3 ? EACCES : WriteFileAtomic(path, data);
    };
    const TInstallOutcome out = InstallSingleFile(Request("new", false), retry);
    ASSERT_TRUE(out.Ok);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ReadAll(Path("app.exe")), "new");
}

TEST_F(UpdateInstallFile, OtherWriteErrorIsReportedAtOnceAndLeavesNoTemporaryFile) {
    // A non-empty folder in the file's place refuses the rename even for root.
    WriteText(Path("app.exe/inside.txt"), "x");
    int calls = 0;
    TWriteRetry retry;
    // Counting the calls shows that an error other than busy is not retried: there is exactly one
    // write, and the message is the path followed by strerror(EISDIR).
    retry.Write = [&](const QString& path, const QByteArray& data) {
        ++calls;
        return WriteFileAtomic(path, data);
    };
    const TInstallOutcome out = InstallSingleFile(Request("new", false), retry);
    EXPECT_FALSE(out.Ok);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out.Message, Path("app.exe") + ": " + QString::fromLocal8Bit(std::strerror(EISDIR)));
    // The folder must still hold only app.exe, so no temporary file from the failed write remains.
    EXPECT_EQ(Listing(fDir.path()), QStringList{"app.exe"});
    EXPECT_EQ(ReadAll(Path("app.exe/inside.txt")), "x");
}

// FileNameOfValue must take the last part after either kind of slash and drop a query.
// BackupPathFor must replace the last suffix with .bak, or append .bak when there is none, and a
// name such as .profile counts as having no suffix.
TEST(UpdateInstallNames, FileNameAndBackupPath) {
    EXPECT_EQ(FileNameOfValue("http://srv/dir/tool.exe?x=1"), "tool.exe");
    EXPECT_EQ(FileNameOfValue("sub\\dir\\tool.dll"), "tool.dll");
    EXPECT_EQ(FileNameOfValue("plain"), "plain");
    EXPECT_EQ(BackupPathFor("/opt/k/kestrova.exe"), "/opt/k/kestrova.bak");
    EXPECT_EQ(BackupPathFor("/opt/k/kestrova"), "/opt/k/kestrova.bak");
    EXPECT_EQ(BackupPathFor("/opt/k/.profile"), "/opt/k/.profile.bak");
}

// A version must have exactly four dot-separated numbers, each from 0 to 65535. Surrounding spaces
// are allowed, but empty parts are not.
TEST(UpdateInstallCheck, VersionTextParsing) {
    EXPECT_EQ(FileVersionText(ParseFileVersion(" 1.2.3.4 ")), "1.2.3.4");
    EXPECT_EQ(FileVersionText(ParseFileVersion("65535.0.0.0")), "65535.0.0.0");
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2.x.4", "1.2.3.65536", "", "1..2.3"})
        EXPECT_FALSE(ParseFileVersion(bad)) << bad;
}

TEST(UpdateInstallCheck, VersionComparedPartByPart) {
    QTemporaryDir dir;
    const QString file = dir.filePath("tool.exe");
    WriteText(file, "binary");
    struct TCase {
        const char* Installed;
        const char* Script;
        bool Proceed;
    };
    const TCase cases[] = {
        {"2.0.0.0", "1.9.9.9", false}, {"2.0.0.0", "2.0.0.0", false},  {"2.0.0.0", "2.0.0.1", true},
        {"9.0.0.0", "10.0.0.0", true}, {"1.10.0.0", "1.9.0.0", false},
    };
    for (const TCase& c : cases) {
        // The installed version is read from a side file, the file's path plus ".version", which
        // is rewritten for every case.
        WriteText(file + ".version", QByteArray(c.Installed) + "\n");
        const TFileCheck check = CheckFileVersion(7, file, *ParseFileVersion(c.Script));
        EXPECT_EQ(check.Proceed, c.Proceed) << c.Installed << " vs " << c.Script;
        // The refusal text has two spaces after "Section [7]:" and must be matched exactly.
        const QString expected =
            c.Proceed ? QString("Section [7]: File '%1' on computer is older (%2) than script "
                                "file version (%3).")
                            .arg(file, c.Installed, c.Script)
                      : QString("Section [7]:  The same or newer version of file '%1' already "
                                "exists on the user's computer.")
                            .arg(file);
        EXPECT_EQ(check.Log, expected);
    }
}

TEST(UpdateInstallCheck, UnreadableVersionFailsTheTest) {
    QTemporaryDir dir;
    const QString file = dir.filePath("tool.exe");
    WriteText(file, "binary");
    const QString unreadable =
        QString("Section [3]: Unable to read version from file '%1' on user's computer.").arg(file);
    // A missing .version file and unparsable content both give the same refusal, and the installed
    // version text then reads "Unavailable".
    TFileCheck check = CheckFileVersion(3, file, {1, 0, 0, 0});
    EXPECT_FALSE(check.Proceed);
    EXPECT_EQ(check.Log, unreadable);
    WriteText(file + ".version", "not a version");
    check = CheckFileVersion(3, file, {1, 0, 0, 0});
    EXPECT_FALSE(check.Proceed);
    EXPECT_EQ(check.Log, unreadable);
    EXPECT_EQ(FileVersionText(ReadInstalledVersion(file)), "Unavailable");
}

TEST(UpdateInstallCheck, DateComparedWithModificationTime) {
    QTemporaryDir dir;
    const QString file = dir.filePath("data.bin");
    WriteText(file, "x");
    QFile handle(file);
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    // The modification time is set to 10:00:00.400, so the boundary cases below are decided
    // against a time with a sub-second part.
    ASSERT_TRUE(handle.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 400)),
                                   QFileDevice::FileModificationTime));
    handle.close();

    struct TCase {
        const char* Script;
        bool Proceed;
    };
    // 10:00:01 is later than the file and proceeds. 10:00:00 is not later than 10:00:00.400 and
    // does not proceed, and neither does the day before. The second case also shows that
    // single-digit fields parse.
    for (const TCase& c : {TCase{"2024/05/01/10/00/01", true}, TCase{"2024/5/1/10/0/0", false},
                           TCase{"2024/04/30/23/59/59", false}}) {
        const std::optional<QDateTime> date = ParseFileDate(c.Script);
        ASSERT_TRUE(date) << c.Script;
        const TFileCheck check = CheckFileDate(2, file, *date);
        EXPECT_EQ(check.Proceed, c.Proceed) << c.Script;
    }
    // The log shows both times as year/month/day hour:minute:second, without the file's
    // milliseconds.
    EXPECT_EQ(CheckFileDate(2, file, *ParseFileDate("2025/1/1/0/0/0")).Log,
              QString("Section [2]: File '%1' on computer is older (2024/05/01 10:00:00) than "
                      "script file version (2025/01/01 00:00:00).")
                  .arg(file));
    // A missing file never proceeds.
    EXPECT_FALSE(
        CheckFileDate(2, dir.filePath("missing"), *ParseFileDate("2025/1/1/0/0/0")).Proceed);
    // The rejected cases are too few fields, month 13, February 30th, hour 24 and non-numeric
    // fields.
    for (const char* bad :
         {"2024/05/01", "2024/13/01/0/0/0", "2024/02/30/0/0/0", "2024/01/01/24/0/0", "a/b/c/d/e/f"})
        EXPECT_FALSE(ParseFileDate(bad)) << bad;
}

// Three moves are registered: a onto b, c with an empty destination (which removes c), and a
// missing source onto b. Nothing changes until CarryOutPendingMoves runs. That call reports only
// the failed move, with strerror(ENOENT), removes the list file, and finds nothing to do when
// called again.
TEST(UpdateInstallMoves, RegisteredMovesHappenAtTheNextStart) {
    TScopedUserConfig config;
    QTemporaryDir dir;
    const QString a = dir.filePath("new.dll");
    const QString b = dir.filePath("old.dll");
    const QString c = dir.filePath("stale.tmp");
    const QString gone = dir.filePath("gone.dll");
    WriteText(a, "new");
    WriteText(b, "old");
    WriteText(c, "stale");

    bool ok = false;
    EXPECT_EQ(RegisterMoveAtRestart(a, b, &ok),
              QString("MoveFileEx prepared: moving %1 to %2").arg(a, b));
    EXPECT_TRUE(ok);
    RegisterMoveAtRestart(c, QString(), &ok);
    EXPECT_TRUE(ok);
    RegisterMoveAtRestart(gone, b, &ok);
    EXPECT_TRUE(ok);
    // The list lives in the user config folder, which here is the temporary one from
    // TScopedUserConfig.
    EXPECT_EQ(PendingMovesFile(), QDir(config.Path()).filePath("tolvar-pending-moves.txt"));
    EXPECT_EQ(ReadAll(b), "old");

    const QStringList failures = CarryOutPendingMoves();
    EXPECT_EQ(ReadAll(b), "new");
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_EQ(failures,
              QStringList{QString("MoveFileEx from %1 to %2 failed.  Reason=%3")
                              .arg(gone, b, QString::fromLocal8Bit(std::strerror(ENOENT)))});
    EXPECT_FALSE(QFile::exists(PendingMovesFile()));
    EXPECT_TRUE(CarryOutPendingMoves().isEmpty());
}

// A tab in a path is refused: ok is set to false, the log starts with the failure text, and no
// list file is created.
TEST(UpdateInstallMoves, PathWithTabIsRefused) {
    TScopedUserConfig config;
    bool ok = true;
    const QString log = RegisterMoveAtRestart("/tmp/a\tb", "/tmp/c", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.startsWith("MoveFileEx from /tmp/a\tb to /tmp/c failed.  Reason="));
    EXPECT_FALSE(QFile::exists(PendingMovesFile()));
}

// A name ending in "/" becomes a folder entry and Data is then ignored. Deflate chooses compressed
// storage over stored.
struct TZipEntry {
    QString Name;
    QByteArray Data;
    bool Deflate = false;
};

// Built with libzip itself, through a file, the way a publisher's tool would.
QByteArray MakeZip(const QList<TZipEntry>& entries) {
    // The archive is written to a file in a temporary folder and read back, because libzip builds
    // its output at zip_close. An empty result means opening or closing failed.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("a.zip"));
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const TZipEntry& entry : entries) {
        const QByteArray name = entry.Name.toUtf8();
        zip_int64_t index = 0;
        if (entry.Name.endsWith('/')) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // With freep 0, libzip leaves ownership of the buffer with the caller and reads it at
            // zip_close, so entry.Data must live until then; it does, since entries outlives this
            // call.
            zip_source_t* source = zip_source_buffer(archive, entry.Data.constData(),
                                                     zip_uint64_t(entry.Data.size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
            // When adding fails, the source still belongs to the caller and is freed here. Once it
            // is added, the archive owns it.
            if (index < 0)
                zip_source_free(source);
            else
                zip_set_file_compression(archive, zip_uint64_t(index),
                                         entry.Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        EXPECT_GE(index, 0) << entry.Name.toStdString();
    }
    // A failed close leaves the archive open, so zip_discard releases it without writing.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    return ReadAll(dir.filePath("a.zip"));
}

class UpdateZip : public ::testing::Test {
protected:
    TZipInstallRequest Request(const QByteArray& data) const {
        TZipInstallRequest request;
        request.ArchiveName = "update.zip";
        request.TargetFolder = Target();
        request.Server = "updates.example.org";
        request.Data = data;
        return request;
    }
    QString Target() const { return fDir.filePath("target"); }
    QString InTarget(const QString& name) const { return QDir(Target()).filePath(name); }
    QTemporaryDir fDir;
};

TEST_F(UpdateZip, ExtractsStoredAndDeflatedEntriesIntoSubfolders) {
    // The 45000 bytes of repeated text compress well, so an archive under a tenth of that size
    // shows that deflate was applied.
    const QByteArray big = QByteArray("kestrova ").repeated(5000);
    const QByteArray zip = MakeZip({{"readme.txt", "stored text", false},
                                    {"bin/tool", big, true},
                                    {"docs/", {}, false},
                                    {"docs/deep/x.txt", "x", true}});
    ASSERT_FALSE(zip.isEmpty());
    ASSERT_LT(zip.size(), big.size() / 10);
    TZipInstallRequest request = Request(zip);
    // SaveAs must receive a byte-for-byte copy of the downloaded archive, in a folder that does
    // not exist yet.
    request.SaveAs = fDir.filePath("saved/update.zip");
    const TInstallOutcome out = InstallZipArchive(request);
    ASSERT_TRUE(out.Ok) << out.Message.toStdString();
    EXPECT_EQ(ReadAll(InTarget("readme.txt")), "stored text");
    EXPECT_EQ(ReadAll(InTarget("bin/tool")), big);
    EXPECT_TRUE(QFileInfo(InTarget("docs")).isDir());
    EXPECT_EQ(ReadAll(InTarget("docs/deep/x.txt")), "x");
    EXPECT_EQ(ReadAll(request.SaveAs), zip);
    // The message lists entry names on CRLF lines after a blank line, while the log line joins
    // them with commas. A folder entry is listed without its slash and counts in the file totals.
    EXPECT_EQ(out.Message, "4 files out of 4 in the zip were successfully extracted from file "
                           "'update.zip' from server updates.example.org:\r\n\r\n"
                           "readme.txt\r\nbin/tool\r\ndocs\r\ndocs/deep/x.txt");
    EXPECT_EQ(
        out.Log,
        (QStringList{QString("Zip file 'update.zip' downloaded - length=%1 bytes").arg(zip.size()),
                     "Zipfile update.zip opened with 4 entries",
                     "4 files out of 4 in the zip were successfully extracted from file "
                     "'update.zip' from server updates.example.org: "
                     "readme.txt, bin/tool, docs, docs/deep/x.txt"}));
}

// Extraction replaces the named files and leaves unrelated files in place, without wiping the
// target first.
TEST_F(UpdateZip, ReplacesExistingFilesAndKeepsOthers) {
    WriteText(InTarget("readme.txt"), "old readme");
    WriteText(InTarget("lib/keep.txt"), "keep");
    const TInstallOutcome out =
        InstallZipArchive(Request(MakeZip({{"readme.txt", "new readme", true}})));
    ASSERT_TRUE(out.Ok) << out.Message.toStdString();
    EXPECT_EQ(ReadAll(InTarget("readme.txt")), "new readme");
    EXPECT_EQ(ReadAll(InTarget("lib/keep.txt")), "keep");
    EXPECT_EQ(Listing(Target()), (QStringList{"lib", "readme.txt"}));
}

TEST_F(UpdateZip, ZeroEntryArchiveReportsNoneOfNone) {
    // libzip does not write an archive without entries, so the end record is built by hand.
    const QByteArray empty = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    // An archive with no entries still succeeds, reports 0 out of 0, and has nothing after the
    // blank line.
    const TInstallOutcome out = InstallZipArchive(Request(empty));
    ASSERT_TRUE(out.Ok) << out.Message.toStdString();
    EXPECT_EQ(out.Message, "0 files out of 0 in the zip were successfully extracted from file "
                           "'update.zip' from server updates.example.org:\r\n\r\n");
}

TEST_F(UpdateZip, DamagedArchiveIsNotOpened) {
    // A body that is not a zip fails at open with libzip's ZIP_ER_NOZIP code in the message, and
    // the target folder is not even created.
    const TInstallOutcome out = InstallZipArchive(Request("this is not a zip archive at all"));
    EXPECT_FALSE(out.Ok);
    EXPECT_EQ(out.Message, QString("Opening zip catalogue failed!  Downloaded file update.zip was "
                                   "not processed!(Cause code=%1).")
                               .arg(ZIP_ER_NOZIP));
    EXPECT_FALSE(QFileInfo::exists(Target()));
}

// Each bad name would escape the target: parent steps, an absolute path, a backslash form, a drive
// letter, and a climb hidden after a subfolder. The good entry placed first must not be written
// either, so every entry has to be checked before any is extracted.
TEST_F(UpdateZip, EntryLeavingTheTargetRefusesTheWholeArchive) {
    for (const char* bad : {"../evil.txt", "/abs/evil.txt", "a/../../b.txt", "..\\evil.txt",
                            "C:/evil.txt", "sub/../../evil.txt"}) {
        QDir(Target()).removeRecursively();
        const TInstallOutcome out =
            InstallZipArchive(Request(MakeZip({{"first.txt", "ok", false}, {bad, "evil", false}})));
        EXPECT_FALSE(out.Ok) << bad;
        EXPECT_EQ(out.Message,
                  QString("Zip file 'update.zip' holds the entry '%1', which leads outside the "
                          "target folder '%2'. Nothing was extracted.")
                      .arg(bad, Target()));
        EXPECT_TRUE(Listing(Target()).isEmpty()) << bad;
        // The parent folder must hold only the target, so nothing was written beside it. The check
        // for /abs after the loop covers the absolute entry.
        EXPECT_EQ(Listing(fDir.path()), QStringList{"target"}) << bad;
    }
    EXPECT_FALSE(QFileInfo::exists("/abs"));
}

// escape links to a folder outside the target and inner links to a folder inside it. An entry
// through escape refuses the whole archive, ok.txt included, while an entry through inner is
// allowed and lands in real.
TEST_F(UpdateZip, SymbolicLinkOutOfTheTargetIsNotFollowed) {
    QTemporaryDir outside;
    QDir().mkpath(InTarget("real"));
    ASSERT_TRUE(QFile::link(outside.path(), InTarget("escape")));
    ASSERT_TRUE(QFile::link(InTarget("real"), InTarget("inner")));

    TInstallOutcome out = InstallZipArchive(
        Request(MakeZip({{"ok.txt", "ok", false}, {"escape/evil.txt", "evil", false}})));
    EXPECT_FALSE(out.Ok);
    EXPECT_TRUE(Listing(outside.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(InTarget("ok.txt")));

    out = InstallZipArchive(Request(MakeZip({{"inner/fine.txt", "fine", false}})));
    ASSERT_TRUE(out.Ok) << out.Message.toStdString();
    EXPECT_EQ(ReadAll(InTarget("real/fine.txt")), "fine");
}

// An entry that cannot be put in place because a file stands where a folder must go, or the
// other way round, is found before anything is replaced.
TEST_F(UpdateZip, FileAndFolderOfTheSameNameChangeNothing) {
    struct TCase {
        const char* what;
        QStringList files; // on disk before, besides "app"
        QStringList folders;
        QList<TZipEntry> entries; // after the entry "app"
        QString failing;
    };
    // There are four clashes: a file and a folder of the same name within the archive, in either
    // order, and an archive entry against a file or a folder already on disk. The shared "app"
    // entry comes first, so a replaced app would show that the clash was found too late.
    const QList<TCase> cases = {
        {"archive: file and folder", {}, {}, {{"tool", "t"}, {"tool/readme", "r"}}, "tool/readme"},
        {"archive: folder entry and file", {}, {}, {{"tool/", {}}, {"tool", "t"}}, "tool"},
        {"disk file, archive folder", {"lib"}, {}, {{"lib/x.so", "x"}}, "lib/x.so"},
        {"disk folder, archive file", {}, {"data"}, {{"data", "d"}}, "data"},
    };
    for (const TCase& c : cases) {
        QDir(Target()).removeRecursively();
        WriteText(InTarget("app"), "old app");
        for (const QString& file : c.files)
            WriteText(InTarget(file), "old");
        for (const QString& folder : c.folders)
            QDir().mkpath(InTarget(folder));
        const QStringList before = Listing(Target());
        const TInstallOutcome out =
            InstallZipArchive(Request(MakeZip(QList<TZipEntry>{{"app", "new app"}} + c.entries)));
        EXPECT_FALSE(out.Ok) << c.what;
        EXPECT_TRUE(out.Message.startsWith(QString("Unable to unzip file '%1'").arg(c.failing)))
            << c.what << ": " << out.Message.toStdString();
        EXPECT_EQ(ReadAll(InTarget("app")), "old app") << c.what;
        EXPECT_EQ(Listing(Target()), before) << c.what;
    }
}

// Overwrites the start of the data of the entry whose local header is the n-th of the archive.
QByteArray DamageEntryData(QByteArray zip, int n) {
    // Finds the n-th local header signature by searching on from the previous match, and returns
    // empty when there are fewer. Data starts after the fixed 30-byte header, the name and the
    // extra field, whose lengths are the little-endian 16-bit values at offsets 26 and 28.
    qsizetype header = -1;
    for (int i = 0; i <= n; ++i)
        header = zip.indexOf(QByteArray("PK\x03\x04", 4), header + 1);
    if (header < 0)
        return {};
    const auto le16 = [&](qsizetype at) {
        return int(quint8(zip[at])) | int(quint8(zip[at + 1])) << 8;
    };
    const qsizetype data = header + 30 + le16(header + 26) + le16(header + 28);
    // Overwriting four bytes with 0xFF makes a stored entry fail its CRC check and corrupts a
    // deflated entry's stream. The loop also stops at the end of the archive.
    for (qsizetype i = data; i < data + 4 && i < zip.size(); ++i)
        zip[i] = char(0xFF);
    return zip;
}

// A damaged entry anywhere must not leave the program half replaced: the entries before it are
// as old as the ones after it.
TEST_F(UpdateZip, DamagedEntryLeavesEveryInstalledFileAsItWas) {
    // Runs once with stored entries and once with deflated ones. Entry 1, lib/core.so, is the
    // damaged one, so app before it must stay old and plugins/extra.so after it must not appear,
    // nor its folder.
    for (const bool deflate : {false, true}) {
        QDir(Target()).removeRecursively();
        WriteText(InTarget("app"), "old app");
        WriteText(InTarget("lib/core.so"), "old core");
        const QByteArray newCore = QByteArray("new core ").repeated(200);
        const QByteArray zip =
            DamageEntryData(MakeZip({{"app", "new app", deflate},
                                     {"lib/core.so", newCore, deflate},
                                     {"plugins/extra.so", "new plugin", deflate}}),
                            1);
        ASSERT_FALSE(zip.isEmpty());
        const TInstallOutcome out = InstallZipArchive(Request(zip));
        EXPECT_FALSE(out.Ok) << deflate;
        EXPECT_TRUE(out.Message.startsWith("Unable to unzip file 'lib/core.so' to target folder"))
            << out.Message.toStdString();
        EXPECT_EQ(ReadAll(InTarget("app")), "old app") << deflate;
        EXPECT_EQ(ReadAll(InTarget("lib/core.so")), "old core") << deflate;
        EXPECT_EQ(Listing(Target()), (QStringList{"app", "lib"})) << deflate;
        EXPECT_EQ(Listing(InTarget("lib")), QStringList{"core.so"}) << deflate;
    }
}

// "./" parts are dropped, backslashes become slashes, and "./" alone becomes the empty path,
// meaning the target itself. A ".." inside a name is kept, while an empty name and a path starting
// with two backslashes are refused.
TEST(UpdateZipNames, EntryNamesAreNormalised) {
    EXPECT_EQ(SafeEntryPath("a/./b.txt"), QString("a/b.txt"));
    EXPECT_EQ(SafeEntryPath("dir\\file.txt"), QString("dir/file.txt"));
    EXPECT_EQ(SafeEntryPath("./"), QString(""));
    EXPECT_EQ(SafeEntryPath("a..b/c"), QString("a..b/c"));
    EXPECT_FALSE(SafeEntryPath(""));
    EXPECT_FALSE(SafeEntryPath("\\\\server\\share\\x"));
}

} // namespace
