/*
 * These tests check where the configuration code puts its files, reached through ConfigFiles() and
 * rebuilt by ResetConfigFiles() after the environment changes. They also check how SaveSetting and
 * GetSetting map registry-style roots and keys onto sections of a user INI file and a machine INI
 * file. Further tests cover how values move once from the legacy store file, and how the private
 * temp folder and temp files are made. TEnvGuard and the fixtures set environment variables before
 * ConfigFiles() is called, because the paths are read from the environment only after a reset.
 */
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>

#include "foundation/config.h"
#include "foundation/ini_file.h"
#include "tests/support/test_support.h"

namespace {

// Sets or unsets environment variables for one test and puts the old values back.
class TEnvGuard {
public:
    // Puts back every remembered variable, then resets the config so the next ConfigFiles() call
    // reads the restored environment rather than the test's folders.
    ~TEnvGuard() {
        for (const auto& [name, value] : fSaved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
        ResetConfigFiles();
    }
    void Set(const char* name, const QString& value) {
        Remember(name);
        qputenv(name, QFile::encodeName(value));
    }
    void Unset(const char* name) {
        Remember(name);
        qunsetenv(name);
    }

private:
    // Only the first call per name records anything, so setting a variable twice still restores
    // the value it had before the guard touched it, or unsets it if it was unset.
    void Remember(const char* name) {
        if (!fSaved.count(name))
            fSaved[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
    }
    // An empty optional means the variable was unset before the test and must be unset again, not
    // set to an empty value.
    std::map<std::string, std::optional<QByteArray>> fSaved;
};

// Uses lstat, so for a symlink this is the link's own mode and not its target's. It keeps the
// permission, setuid, setgid and sticky bits and returns 0 when the path is missing, which makes
// any mode check fail.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Lists full paths of folders as well as files, hidden ones included, at every depth. The order is
// whatever the iterator gives, so callers sort before comparing.
QStringList FilesUnder(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

class ConfigTest : public ::testing::Test {
protected:
    TScopedConfig config;
    // These three paths are built from the fixture's folders and compared with what ConfigFiles()
    // reports.
    QString UserIni() const { return config.UserDir() + "/Kestrova.ini"; }
    QString MachineIni() const { return config.MachineDir() + "/Kestrova.ini"; }
    QString LegacyFile() const { return config.UserDir() + "/Kestrova-registry.ini"; }
};

} // namespace

TEST_F(ConfigTest, PathsComeFromTheEnvironmentFolders) {
    // Besides returning a path, each getter records what it named: UserConfigFile leaves FIsText
    // true, and GlobalConfigDir, a folder, sets it false and stores its result in FLastFileRef.
    // Load and Save later act on that record.
    TConfigFiles& c = ConfigFiles();
    EXPECT_EQ(c.UserConfigFile(), UserIni());
    EXPECT_TRUE(c.FIsText);
    EXPECT_EQ(c.GlobalConfigDir(), config.MachineDir() + "/");
    EXPECT_FALSE(c.FIsText);
    EXPECT_EQ(c.FLastFileRef, config.MachineDir() + "/");
    EXPECT_EQ(c.GlobalConfigFile(), MachineIni());
    EXPECT_EQ(c.LogFile(), config.MachineDir() + "/Kestrova_log.txt");
    EXPECT_EQ(c.LegacyStoreFile(), LegacyFile());

    // Program-side paths follow the running test binary's folder, with a trailing slash, not the
    // config folders.
    const QString appDir = QCoreApplication::applicationDirPath() + "/";
    EXPECT_EQ(c.ExecutableFile(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(c.ProgramDir(), appDir);
    EXPECT_EQ(c.GlobalResourceDir(), appDir);
    EXPECT_EQ(c.ZOVEConfig(), appDir + "Kestrova.ini");
    EXPECT_TRUE(c.FIsText);
    EXPECT_EQ(c.AppIconFile(), appDir + "Kestrova.ico");
    // The script file lives in the private temp folder, so asking for it also settles TempDir.
    EXPECT_EQ(c.VBScriptFile(), c.TempDir() + "vbscript.vbs");
}

TEST_F(ConfigTest, NothingIsWrittenOutsideTheChosenFolders) {
    TEnvGuard env;
    // The XDG folders point at empty temp folders only so the test can prove nothing lands in them
    // when the product's own variables are set.
    QTemporaryDir xdgConfig, xdgData, fresh;
    env.Set("XDG_CONFIG_HOME", xdgConfig.path());
    env.Set("XDG_DATA_HOME", xdgData.path());
    const QString userDir = fresh.path() + "/nested/user";
    const QString machineDir = fresh.path() + "/machine";
    env.Set("KESTROVA_USER_CONFIG_DIR", userDir);
    env.Set("KESTROVA_MACHINE_CONFIG_DIR", machineDir);
    // Needed so ConfigFiles() drops the paths of the fixture's config and reads the variables just
    // set.
    ResetConfigFiles();

    TConfigFiles& c = ConfigFiles();
    // The user folder is two levels below an existing one, so this shows missing parents are made
    // when ConfigFiles() is first built.
    EXPECT_TRUE(QFileInfo(userDir).isDir()) << "the user folder is made when missing";
    EXPECT_TRUE(c.SaveSetting(hkCurrentUser, OptionsKey(), "u", "Name"));
    EXPECT_TRUE(c.SaveSetting(hkLocalMachine, ProductKey() + "Security", "m", "Name"));
    EXPECT_EQ(c.GetSetting(hkCurrentUser, OptionsKey(), "", "Name"), "u");
    // Drops the config object before listing, so the listing shows what was written without any
    // later call by the test.
    ResetConfigFiles();

    QStringList written = FilesUnder(fresh.path());
    written.sort();
    // Sorted order puts the machine folder and its file before the nested folders, since "machine"
    // sorts before "nested".
    EXPECT_EQ(written, (QStringList{machineDir, machineDir + "/Kestrova.ini",
                                    fresh.path() + "/nested", userDir, userDir + "/Kestrova.ini"}));
    EXPECT_TRUE(FilesUnder(xdgConfig.path()).isEmpty());
    EXPECT_TRUE(FilesUnder(xdgData.path()).isEmpty());
    // Each file holds only its own root's setting, under a section named for the key without its
    // product prefix.
    EXPECT_EQ(ReadAll(userDir + "/Kestrova.ini"), "[Options]\nName=u\n");
    EXPECT_EQ(ReadAll(machineDir + "/Kestrova.ini"), "[Security]\nName=m\n");
}

// With the product's variables unset, the user file goes under XDG_CONFIG_HOME and the machine
// folder under XDG_DATA_HOME, each in a subfolder named for the program.
TEST_F(ConfigTest, WithoutEnvironmentFoldersTheXdgFoldersAreUsed) {
    TEnvGuard env;
    QTemporaryDir xdgConfig, xdgData;
    env.Set("XDG_CONFIG_HOME", xdgConfig.path());
    env.Set("XDG_DATA_HOME", xdgData.path());
    env.Unset("KESTROVA_USER_CONFIG_DIR");
    env.Unset("KESTROVA_MACHINE_CONFIG_DIR");
    ResetConfigFiles();

    TConfigFiles& c = ConfigFiles();
    EXPECT_EQ(c.UserConfigFile(), xdgConfig.path() + "/Kestrova/Kestrova.ini");
    EXPECT_EQ(c.GlobalConfigDir(), xdgData.path() + "/Kestrova/");
    // Unlike the user folder, the machine folder is not made when the paths are worked out.
    EXPECT_FALSE(QFileInfo::exists(xdgData.path() + "/Kestrova"));
    // The machine folder is made when a machine setting is first stored.
    EXPECT_TRUE(c.SaveSetting(hkLocalMachine, ProductKey() + "Security", "1", "X"));
    EXPECT_EQ(ReadAll(xdgData.path() + "/Kestrova/Kestrova.ini"), "[Security]\nX=1\n");
}

TEST_F(ConfigTest, AUserFolderThatCannotBeMadeGivesDefaults) {
    TEnvGuard env;
    // A plain file stands where a parent folder would have to be, so the user folder cannot be
    // made whatever the permissions.
    WriteAll(config.UserDir() + "/plain-file", "x");
    env.Set("KESTROVA_USER_CONFIG_DIR", config.UserDir() + "/plain-file/sub");
    ResetConfigFiles();

    TConfigFiles& c = ConfigFiles();
    // With no usable user folder the path is empty, saves report failure and reads fall back to
    // the caller's default.
    EXPECT_EQ(c.UserConfigFile(), "");
    EXPECT_FALSE(c.SaveSetting(hkCurrentUser, OptionsKey(), "v", "Name"));
    EXPECT_EQ(c.GetSetting(hkCurrentUser, ProductKey() + "Other", "def", "Name"), "def");
}

// Keys are stripped of the product prefix to become section names, so OptionsKey() writes
// [Options] and ProductKey()+"Form\\Main" writes [Form\Main].
TEST_F(ConfigTest, SettingsAreWrittenThroughToTheirSections) {
    TConfigFiles& c = ConfigFiles();
    ASSERT_TRUE(c.SaveSetting(hkCurrentUser, OptionsKey(), "T", "AutoSave"));
    ASSERT_TRUE(c.SaveSetting(hkCurrentUser, ProductKey() + "Form\\Main", "12", "Top"));
    ASSERT_TRUE(c.SaveSetting(hkLocalMachine, ProductKey() + "Security", "pad", "CipherKeyPad"));
    // On disk at once, without a flush.
    EXPECT_EQ(ReadAll(UserIni()), "[Options]\nAutoSave=T\n\n[Form\\Main]\nTop=12\n");
    // Sections appear in the order first written, separated by one blank line; the machine root
    // has a file of its own.
    EXPECT_EQ(ReadAll(MachineIni()), "[Security]\nCipherKeyPad=pad\n");

    // Section and name are matched without regard to case: "form\\main" and "TOP" find what was
    // saved as "Form\\Main" and "Top".
    EXPECT_EQ(c.GetSetting(hkCurrentUser, ProductKey() + "form\\main", "0", "TOP"), "12");
    // The machine file has no [Options], so the default comes back; user and machine values never
    // stand in for each other.
    EXPECT_EQ(c.GetSetting(hkLocalMachine, OptionsKey(), "none", "AutoSave"), "none");

    // An empty key, an empty name or a root other than the user and machine roots is refused, and
    // reading such a root gives the default.
    EXPECT_FALSE(c.SaveSetting(hkCurrentUser, "", "v", "Name"));
    EXPECT_FALSE(c.SaveSetting(hkCurrentUser, OptionsKey(), "v", ""));
    EXPECT_FALSE(c.SaveSetting(TRegRoot(0x80000003u), OptionsKey(), "v", "Name"));
    EXPECT_EQ(c.GetSetting(TRegRoot(0x80000003u), OptionsKey(), "d", "AutoSave"), "d");
}

// Another writer adds B between two saves. The read sees B, and the next save keeps it instead of
// writing back only what this copy held.
TEST_F(ConfigTest, SettingsSavedByAnotherCopyAreNotLost) {
    TConfigFiles& c = ConfigFiles();
    ASSERT_TRUE(c.SaveSetting(hkCurrentUser, OptionsKey(), "mine", "A"));
    {
        // The scope ends before the checks so that this second writer has finished with the file.
        TIniFile other(UserIni());
        other.WriteString("Options", "B", "theirs");
        ASSERT_TRUE(other.UpdateFile());
    }
    EXPECT_EQ(c.GetSetting(hkCurrentUser, OptionsKey(), "", "B"), "theirs");
    ASSERT_TRUE(c.SaveSetting(hkCurrentUser, OptionsKey(), "again", "C"));
    // All three values share one section, with C added after the others, so A and B survived the
    // rewrite.
    EXPECT_EQ(ReadAll(UserIni()), "[Options]\nA=mine\nB=theirs\nC=again\n");
}

// The legacy store uses registry-path sections. User and machine values are copied into the INI
// files when first read; classes-root values are only ever read from it.
TEST_F(ConfigTest, LegacyValuesMoveIntoTheIniFileOnce) {
    const QByteArray legacy = "[HKEY_CURRENT_USER\\Software\\Orvane\\Kestrova\\Options]\n"
                              "OrgTitle=Old Title\n"
                              "AutoSave=F\n"
                              "Empty=\n"
                              "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\Kestrova\\Security]\n"
                              "CipherKeyPad=oldpad\n"
                              "[HKEY_CLASSES_ROOT\\.ros]\n"
                              "Type=KestrovaRoster\n";
    // The legacy file sits in the user folder and is written before the reset, so it is present
    // when the new config object starts.
    WriteAll(LegacyFile(), legacy);
    TEnvGuard env;
    QTemporaryDir machine;
    const QString machineDir = machine.path() + "/not-yet";
    // The machine folder does not exist yet, so the copy at the machine read must create it.
    env.Set("KESTROVA_MACHINE_CONFIG_DIR", machineDir);
    ResetConfigFiles();
    TConfigFiles& c = ConfigFiles();

    EXPECT_EQ(c.GetSetting(hkCurrentUser, OptionsKey(), "", "OrgTitle"), "Old Title");
    EXPECT_EQ(c.GetSetting(hkCurrentUser, OptionsKey(), "F", "AutoSave"), "F");
    // A legacy value that is present but empty counts as absent and gives the default.
    EXPECT_EQ(c.GetSetting(hkCurrentUser, OptionsKey(), "dflt", "Empty"), "dflt");
    EXPECT_EQ(c.GetSetting(hkCurrentUser, OptionsKey(), "dflt", "Absent"), "dflt");
    // Of the four reads, only OrgTitle was written to the INI file. AutoSave, whose legacy value
    // equals the default passed, and the empty value are left out.
    EXPECT_EQ(ReadAll(UserIni()), "[Options]\nOrgTitle=Old Title\n");

    EXPECT_EQ(c.GetSetting(hkLocalMachine, ProductKey() + "Security", "", "CipherKeyPad"),
              "oldpad");
    // Reading a machine value creates the missing folder and copies the value into the machine
    // file.
    EXPECT_EQ(ReadAll(machineDir + "/Kestrova.ini"), "[Security]\nCipherKeyPad=oldpad\n");

    // From now on the INI value counts, whatever the legacy store says.
    ASSERT_TRUE(c.SaveSetting(hkCurrentUser, OptionsKey(), "New Title", "OrgTitle"));
    // The reset makes the next read start from the files on disk, so it shows that the INI value
    // now beats the legacy one.
    ResetConfigFiles();
    EXPECT_EQ(ConfigFiles().GetSetting(hkCurrentUser, OptionsKey(), "", "OrgTitle"), "New Title");

    // The classes root is only read, and only from the legacy store.
    EXPECT_EQ(ConfigFiles().GetSetting(hkClassesRoot, ".ros", "", "Type"), "KestrovaRoster");
    // Saving under the classes root fails, and the check below shows the legacy file is not
    // rewritten, byte for byte.
    EXPECT_FALSE(ConfigFiles().SaveSetting(hkClassesRoot, ".ros", "Other", "Type"));
    EXPECT_EQ(ReadAll(LegacyFile()), legacy);
}

// GetStoredSetting reads a legacy value but, unlike GetSetting, does not copy it; even after Flush
// no user INI file exists.
TEST_F(ConfigTest, StoredSettingReadsTheLegacyStoreWithoutCopying) {
    WriteAll(LegacyFile(), "[HKEY_CURRENT_USER\\Software\\Orvane\\Kestrova\\Options]\n"
                           "AuthPasswd=secret\n");
    ResetConfigFiles();
    EXPECT_EQ(ConfigFiles().GetStoredSetting(hkCurrentUser, OptionsKey(), "", "AuthPasswd"),
              "secret");
    ConfigFiles().Flush();
    EXPECT_FALSE(QFile::exists(UserIni()));
}

// Between BeginUpdate and EndUpdate, saves stay in memory; EndUpdate writes them all in one go and
// reports whether that worked.
TEST_F(ConfigTest, BatchedSettingsAreWrittenAtTheEnd) {
    TConfigFiles& c = ConfigFiles();
    c.BeginUpdate();
    ASSERT_TRUE(c.SaveSetting(hkCurrentUser, OptionsKey(), "1", "A"));
    ASSERT_TRUE(c.SaveSetting(hkCurrentUser, OptionsKey(), "2", "B"));
    EXPECT_FALSE(QFile::exists(UserIni()));
    EXPECT_TRUE(c.EndUpdate());
    EXPECT_EQ(ReadAll(UserIni()), "[Options]\nA=1\nB=2\n");
}

TEST_F(ConfigTest, StringListLoadsAndSavesTextPaths) {
    TConfigFiles& c = ConfigFiles();
    // Called only for its side effect: it makes the user INI the file that Lines, Save and Load
    // act on.
    c.UserConfigFile();
    c.Lines = QStringList{"[Options]", "OrgTitle=From list"};
    ASSERT_TRUE(c.Save());
    EXPECT_EQ(c.GetSetting(hkCurrentUser, OptionsKey(), "", "OrgTitle"), "From list");

    c.UserConfigFile();
    ASSERT_TRUE(c.Load());
    EXPECT_EQ(c.Lines, (QStringList{"[Options]", "OrgTitle=From list"}));

    // A folder is now the current target: Load succeeds with no lines and Save refuses, because
    // the last path was not a text file.
    c.GlobalConfigDir();
    EXPECT_TRUE(c.Load());
    EXPECT_TRUE(c.Lines.isEmpty());
    EXPECT_FALSE(c.Save());
}

// Points TMPDIR at a fresh folder before each test. Since env is declared before tmp, tmp is
// removed first, then the guard restores TMPDIR and resets the config.
class ConfigTempTest : public ::testing::Test {
protected:
    TEnvGuard env;
    QTemporaryDir tmp;
    void SetUp() override {
        env.Set("TMPDIR", tmp.path());
        ResetConfigFiles();
    }
};

// The temp folder is made under TMPDIR with the shown prefix, ends in a slash, has mode 0700 and
// stays the same on later calls.
TEST_F(ConfigTempTest, TempDirIsPrivateAndOwnerOnly) {
    const QString dir = ConfigFiles().TempDir();
    ASSERT_TRUE(dir.startsWith(tmp.path() + "/kestrova-"));
    EXPECT_TRUE(dir.endsWith("/"));
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_EQ(ConfigFiles().TempDir(), dir);

    // A folder left too open is narrowed again.
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    // Asking again checks the folder's mode and narrows 0777 back to 0700 instead of choosing a
    // new folder.
    EXPECT_EQ(ConfigFiles().TempDir(), dir);
    EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST_F(ConfigTempTest, AFolderNotOursIsNotUsed) {
    // The name without its slash, freed at once so each case below can put something foreign at
    // exactly that path.
    const QString preferred = ConfigFiles().TempDir().chopped(1);
    ResetConfigFiles();
    QDir(preferred).removeRecursively();

    struct TCase {
        const char* what;
        std::function<void()> make;
    };
    QTemporaryDir elsewhere;
    // Each case occupies the preferred name with something not usable as our own folder: a symlink
    // to another folder, a plain file, or a folder owned by another id.
    const std::vector<TCase> cases = {
        {"symlink", [&] { QFile::link(elsewhere.path(), preferred); }},
        {"regular file", [&] { WriteAll(preferred, "x"); }},
        {"other owner",
         [&] {
             QDir().mkdir(preferred);
             ::chown(QFile::encodeName(preferred).constData(), 4242, 4242);
         }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // Only root may hand a folder to another owner, so that case runs only as root.
        if (std::string(tc.what) == "other owner" && ::geteuid() != 0)
            continue;
        tc.make();
        ResetConfigFiles();
        const QString dir = ConfigFiles().TempDir();
        ASSERT_FALSE(dir.isEmpty());
        EXPECT_NE(dir, preferred + "/");
        EXPECT_TRUE(dir.startsWith(preferred + "-"));
        // The fallback is the preferred name plus "-" and a suffix, again with mode 0700.
        EXPECT_EQ(ModeOf(dir.chopped(1)), 0700u);
        const QString file = ConfigFiles().TempFile();
        EXPECT_TRUE(file.startsWith(dir));
        // Nothing may be written through the symlink into the folder it points to.
        EXPECT_TRUE(FilesUnder(elsewhere.path()).isEmpty());
        // remove clears a file or a symlink and removeRecursively a folder, so both are tried
        // whatever the case made.
        QFile::remove(preferred);
        QDir(preferred).removeRecursively();
    }
}

TEST_F(ConfigTempTest, TempFileIsNewEmptyAndPrivate) {
    struct TCase {
        QString ext, suffix;
    };
    // Extensions are lower-cased, a missing one becomes .tmp, and a leading dot is not doubled:
    // ".txt" gives one dot in the name.
    const TCase cases[] = {
        {"pdf", ".pdf"}, {"TMP", ".tmp"}, {"tmp", ".tmp"}, {"", ".tmp"}, {".txt", ".txt"}};
    const QString dir = ConfigFiles().TempDir();
    QStringList seen;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.ext.toStdString());
        const QString file = ConfigFiles().TempFile(tc.ext);
        EXPECT_TRUE(file.startsWith(dir));
        EXPECT_TRUE(file.endsWith(tc.suffix)) << file.toStdString();
        // Exactly one dot shows the generated part of the name adds no dots of its own.
        EXPECT_EQ(QFileInfo(file).fileName().count('.'), 1);
        QFileInfo info(file);
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        EXPECT_EQ(ModeOf(file), 0600u);
        // Each new temp file also becomes the last path recorded by the config, like the path
        // getters.
        EXPECT_EQ(ConfigFiles().FLastFileRef, file);
        EXPECT_FALSE(seen.contains(file));
        seen << file;
    }
}

TEST_F(ConfigTempTest, TempPdfFileIsNamedAfterTheTitle) {
    const QString dir = ConfigFiles().TempDir();
    // The title becomes the file name through the same replacements as MakeDosName: double quotes
    // become single ones and the slash a blank.
    EXPECT_EQ(ConfigFiles().TempPDFFile("Roster \"May\"/June"), dir + "Roster 'May' June.pdf");
    // With no title a generated name is used, and the file is made at once.
    const QString unnamed = ConfigFiles().TempPDFFile("");
    EXPECT_TRUE(unnamed.startsWith(dir));
    EXPECT_TRUE(unnamed.endsWith(".pdf"));
    EXPECT_TRUE(QFileInfo(unnamed).isFile());
}

TEST(ConfigNames, MakeDosNameReplacesWhatFileNamesCannotHold) {
    struct TCase {
        QString in, out;
    };
    // Characters not allowed in file names, plus tab and NUL, become blanks; double quotes become
    // single ones; other characters, non-ASCII included, pass through unchanged.
    const TCase cases[] = {
        {"Say \"hi\"/now", "Say 'hi' now"},
        {"a\\b:c*d?e<f>g|h", "a b c d e f g h"},
        {QString("tab\there") + QChar(0) + "nul", "tab here nul"},
        {QString::fromUtf8("Zoë's Roster – 2024"), QString::fromUtf8("Zoë's Roster – 2024")},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(MakeDosName(tc.in), tc.out);
}

// The shared files of an installation sit in its share/kestrova, found from the bin folder the
// program runs from; anywhere else (a build folder, a bin folder without them) they are beside
// the program.
TEST(ConfigResources, InstalledProgramsUseShareKestrovaOthersTheirOwnFolder) {
    // Every folder is built inside a temp root so that real installation folders play no part.
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* folder : {"/usr/bin", "/usr/share/kestrova", "/opt/my \"tools\"/bin",
                               "/odd/bin", "/odd/share", "/build/app"})
        ASSERT_TRUE(QDir().mkpath(root + folder));
    // A file with the shared folder's name, so the check must demand a directory, not just an
    // existing path.
    WriteAll(root + "/odd/share/kestrova", "a file, not the folder");

    struct TCase {
        QString executable, resources;
    };
    // An empty path gives an empty result. ".." is resolved before looking for the share folder,
    // and the program's own name does not matter: "tolvar" in an installed bin folder still finds
    // share/kestrova.
    const TCase cases[] = {
        {"", ""},
        {root + "/usr/bin/kestrova", root + "/usr/share/kestrova/"},
        {root + "/usr/bin/../bin/tolvar", root + "/usr/share/kestrova/"},
        {root + "/opt/my \"tools\"/bin/kestrova", root + "/opt/my \"tools\"/bin/"},
        {root + "/odd/bin/kestrova", root + "/odd/bin/"},
        {root + "/build/app/kestrova", root + "/build/app/"},
        {root + "/build/app/../app/kestrova-cli", root + "/build/app/"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(ResourceDirFor(tc.executable), tc.resources) << tc.executable.toStdString();
}
