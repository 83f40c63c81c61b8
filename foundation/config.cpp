/*
 * Locates and manages the program's configuration files and working folders. Per-user and
 * per-machine ini files stand in for registry keys, and values of older versions are read from a
 * separate legacy ini and moved over on first read. TConfigFiles is one process-wide object
 * reached through ConfigFiles and guarded by fLock; each setting is written to disk at once unless
 * a BeginUpdate/EndUpdate bracket defers the write to its end. Each path getter also records its
 * result in FLastFileRef, and whether that path is a text file in FIsText, which Load and Save
 * then act on, so a text path getter must be called before them.
 */
#include "foundation/config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"

namespace {

const QString kIniName = kProductName + QStringLiteral(".ini");

// A folder named by an environment variable, or else a standard location + product name;
// no trailing slash, empty when neither names one.
QString ConfigFolder(const char* envVar, QStandardPaths::StandardLocation location) {
    // The environment variable wins even when its folder does not exist, and a relative value is
    // made absolute against the current folder.
    const QString env = qEnvironmentVariable(envVar);
    if (!env.isEmpty())
        return QDir::cleanPath(QFileInfo(env).absoluteFilePath());
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        return QString();
    return QDir::cleanPath(base + u'/' + kProductName);
}

QString UserConfigFolder() {
    return ConfigFolder("KESTROVA_USER_CONFIG_DIR", QStandardPaths::GenericConfigLocation);
}

QString MachineConfigFolder() {
    return ConfigFolder("KESTROVA_MACHINE_CONFIG_DIR", QStandardPaths::GenericDataLocation);
}

// With create set, a folder that cannot be made gives an empty path.
QString UserConfigPath(bool create) {
    const QString dir = UserConfigFolder();
    if (dir.isEmpty() || (create && !QDir().mkpath(dir)))
        return QString();
    return dir + u'/' + kIniName;
}

QString MachineConfigPath() {
    const QString dir = MachineConfigFolder();
    return dir.isEmpty() ? QString() : dir + u'/' + kIniName;
}

// Root names begin the section names of the legacy ini, so a key under hkLocalMachine is looked up
// as "HKEY_LOCAL_MACHINE\" followed by the key.
QString RootName(TRegRoot root) {
    switch (root) {
    case hkClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case hkCurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case hkLocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    }
    return QString();
}

QString TrimBackslashes(QString key) {
    while (key.endsWith(u'\\'))
        key.chop(1);
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    return key;
}

// A key under ProductKey is stored under the rest of the key, so ProductKey() + "Security" gives
// section "Security"; a key not under it, or equal to it, keeps its whole text, trimmed of leading
// and trailing backslashes. The prefix test ignores case.
QString SectionOf(const QString& key) {
    const QString prefix = ProductKey();
    QString section = key;
    if (key.startsWith(prefix, Qt::CaseInsensitive) && key.size() > prefix.size())
        section = key.mid(prefix.size());
    return TrimBackslashes(section);
}

QString UserName() {
    // getpwuid_r keeps the strings of its result in buf; a user without a name entry falls back to
    // $USER and then to the numeric user id.
    QByteArray buf(4096, '\0');
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), size_t(buf.size()), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    const QString env = qEnvironmentVariable("USER");
    return env.isEmpty() ? QString::number(::geteuid()) : env;
}

// Makes sure path is a real folder of ours that only we can use; creates it when missing and
// narrows a mode that lets others in. The checks go through a descriptor opened without
// following links, so the folder cannot be swapped between check and use.
bool EnsurePrivateFolder(const QString& path, QString* reason) {
    // EEXIST is accepted because an existing path is checked below; the umask can narrow the 0700
    // given to mkdir, and the later mode check resets it to exactly 0700.
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // O_NOFOLLOW makes a symbolic link at path fail with ELOOP, and O_DIRECTORY makes anything
    // other than a folder fail with ENOTDIR.
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ELOOP || errno == ENOTDIR
                      ? QStringLiteral("it is a link or not a folder")
                      : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    // The owner is compared with the effective user id, and any mode other than exactly 0700,
    // counting the setuid, setgid and sticky bits through 07777, is reset with fchmod on the same
    // descriptor.
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (!ok) {
        *reason = QStringLiteral("it is not a folder");
    } else if (st.st_uid != ::geteuid()) {
        *reason = QStringLiteral("it belongs to another user");
        ok = false;
    } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        *reason = QStringLiteral("its permissions cannot be set: ") +
                  QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    ::close(fd);
    return ok;
}

// Guards only the creation and reset of gConfig; calls on the object itself rely on its own fLock.
std::mutex gConfigMutex;
std::unique_ptr<TConfigFiles> gConfig;

} // namespace

// Always ends in a backslash, so SectionOf strips it together with the prefix and OptionsKey can
// append to it directly.
QString ProductKey() {
    return QStringLiteral("Software\\Orvane\\") + kProductName + u'\\';
}

QString OptionsKey() {
    return ProductKey() + QStringLiteral("Options");
}

// The user folder is created during construction; the machine path is only composed.
TConfigFiles::TConfigFiles()
    : UserConfig(std::make_unique<TIniFile>(UserConfigPath(true))),
      GlobalConfig(std::make_unique<TIniFile>(MachineConfigPath())) {}

// Destruction, including through ResetConfigFiles, writes any pending ini changes.
TConfigFiles::~TConfigFiles() {
    Flush();
}

// Acts on the path from the last getter call. Lines is emptied, then filled only for a text path
// whose file exists; a missing file or a non-text path leaves it empty and still returns true, and
// only a read failure returns false.
bool TConfigFiles::Load() {
    Lines.clear();
    if (!FIsText || FLastFileRef.isEmpty() || !QFileInfo::exists(FLastFileRef))
        return true;
    auto bytes = ReadWholeFile(FLastFileRef);
    if (!bytes)
        return false;
    Lines = SplitLines(DecodeText(*bytes));
    return true;
}

// Each line is written as UTF-8 followed by a newline, the last one included, after the folder has
// been made; a non-text last path makes this return false without writing.
bool TConfigFiles::Save() {
    if (!FIsText || FLastFileRef.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(FLastFileRef).absolutePath());
    QByteArray data;
    for (const QString& line : Lines)
        data += line.toUtf8() + '\n';
    return AtomicWriteFile(FLastFileRef, data);
}

TIniFile* TConfigFiles::IniFor(TRegRoot root) {
    switch (root) {
    case hkCurrentUser:
        return UserConfig.get();
    case hkLocalMachine:
        return GlobalConfig.get();
    case hkClassesRoot:
        break;
    }
    return nullptr;
}

// True when there is nothing to write, which includes hkClassesRoot since it has no ini; false
// when the ini has no file name or its folder cannot be made.
bool TConfigFiles::StoreIni(TRegRoot root) {
    TIniFile* ini = IniFor(root);
    if (!ini || !ini->Modified())
        return true;
    if (ini->FileName().isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(ini->FileName()).absolutePath()))
        return false;
    return ini->UpdateFile();
}

bool TConfigFiles::Flush() {
    std::lock_guard lock(fLock);
    // Both roots are stored before the results are combined, so a failure on the user file does
    // not skip the machine file.
    const bool user = StoreIni(hkCurrentUser);
    const bool machine = StoreIni(hkLocalMachine);
    return user && machine;
}

void TConfigFiles::BeginUpdate() {
    std::lock_guard lock(fLock);
    ++fUpdateDepth;
}

// Brackets nest: after two BeginUpdate calls the first EndUpdate only lowers the depth and returns
// true, and the second flushes. A call made when the depth is already 0 also flushes.
bool TConfigFiles::EndUpdate() {
    std::lock_guard lock(fLock);
    if (fUpdateDepth > 0 && --fUpdateDepth > 0)
        return true;
    return Flush();
}

QString TConfigFiles::LegacyStoreFile() const {
    const QString dir = UserConfigFolder();
    return dir.isEmpty() ? QString() : dir + u'/' + kProductName + QStringLiteral("-registry.ini");
}

// Created on first use and kept for the object's life; the legacy store is only ever read.
const TIniFile& TConfigFiles::Legacy() {
    if (!fLegacy)
        fLegacy = std::make_unique<TIniFile>(LegacyStoreFile());
    return *fLegacy;
}

// An empty key or name is refused. The ini is refreshed before the write, and the write reaches
// disk at once unless an update bracket is open, in which case EndUpdate writes it.
bool TConfigFiles::SaveSetting(TRegRoot root, const QString& key, const QString& value,
                               const QString& name) {
    if (key.isEmpty() || name.isEmpty())
        return false;
    std::lock_guard lock(fLock);
    // The registry of older versions is only read here.
    TIniFile* ini = IniFor(root);
    if (!ini)
        return false;
    ini->Refresh();
    if (!ini->WriteString(SectionOf(key), name, value))
        return false;
    return fUpdateDepth > 0 || StoreIni(root);
}

QString TConfigFiles::GetSetting(TRegRoot root, const QString& key, const QString& def,
                                 const QString& name) {
    return ReadSetting(root, key, def, name, true);
}

QString TConfigFiles::GetStoredSetting(TRegRoot root, const QString& key, const QString& def,
                                       const QString& name) {
    return ReadSetting(root, key, def, name, false);
}

QString TConfigFiles::ReadSetting(TRegRoot root, const QString& key, const QString& def,
                                  const QString& name, bool moveFromLegacy) {
    if (key.isEmpty() || name.isEmpty())
        return def;
    std::lock_guard lock(fLock);
    // The legacy section is the root name followed by the key as given, not the shortened section
    // used in the ini files.
    const QString legacySection = RootName(root) + u'\\' + TrimBackslashes(key);
    if (root == hkClassesRoot)
        return Legacy().ReadString(legacySection, name, def);
    TIniFile* ini = IniFor(root);
    if (!ini)
        return def;
    ini->Refresh();
    const QString section = SectionOf(key);
    // A value present in the ini wins even when it is empty; only a missing name falls back to the
    // legacy store.
    if (ini->ValueExists(section, name))
        return ini->ReadString(section, name, def);
    const QString old = Legacy().ReadString(legacySection, name, QString());
    // An empty legacy value counts as absent and gives def.
    if (old.isEmpty())
        return def;
    // Only GetSetting migrates, and only a value different from def; inside an update bracket
    // EndUpdate writes it to disk. The legacy value is returned either way.
    if (moveFromLegacy && old != def && ini->WriteString(section, name, old) && fUpdateDepth == 0)
        StoreIni(root);
    return old;
}

// Without a QCoreApplication the path comes from /proc/self/exe, and canonicalFilePath gives an
// empty string when that cannot be resolved.
QString TConfigFiles::ExecutableFile() {
    QString path;
    if (QCoreApplication::instance())
        path = QCoreApplication::applicationFilePath();
    else
        path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    FLastFileRef = path;
    FIsText = false;
    return path;
}

// The folder getters here end their results in a slash, so file names can be appended directly.
QString TConfigFiles::ProgramDir() {
    const QString exe = ExecutableFile();
    FLastFileRef = exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath() + u'/';
    FIsText = false;
    return FLastFileRef;
}

QString TConfigFiles::GlobalResourceDir() {
    FLastFileRef = ResourceDirFor(ExecutableFile());
    FIsText = false;
    return FLastFileRef;
}

// The resource folder already ends in a slash, so the ini name is appended as it is.
QString TConfigFiles::ZOVEConfig() {
    const QString dir = GlobalResourceDir();
    FLastFileRef = dir.isEmpty() ? QString() : dir + kIniName;
    FIsText = true;
    return FLastFileRef;
}

QString TConfigFiles::AppIconFile() {
    const QString dir = GlobalResourceDir();
    FLastFileRef = dir.isEmpty() ? QString() : dir + kProductName + QStringLiteral(".ico");
    FIsText = false;
    return FLastFileRef;
}

// Unlike GlobalConfigFile, this creates the user folder when it is missing.
QString TConfigFiles::UserConfigFile() {
    FLastFileRef = UserConfigPath(true);
    FIsText = true;
    return FLastFileRef;
}

QString TConfigFiles::GlobalConfigDir() {
    const QString dir = MachineConfigFolder();
    FLastFileRef = dir.isEmpty() ? QString() : dir + u'/';
    FIsText = false;
    return FLastFileRef;
}

QString TConfigFiles::GlobalConfigFile() {
    const QString dir = GlobalConfigDir();
    FLastFileRef = dir.isEmpty() ? QString() : dir + kIniName;
    FIsText = true;
    return FLastFileRef;
}

QString TConfigFiles::LogFile() {
    const QString dir = GlobalConfigDir();
    FLastFileRef = dir.isEmpty() ? QString() : dir + kProductName + QStringLiteral("_log.txt");
    FIsText = true;
    return FLastFileRef;
}

// The cached folder is checked again on every call, so one removed or altered since is recreated
// or replaced. The preferred name sits in the system temporary folder and is "kestrova-" plus the
// user name made file-safe by MakeDosName.
QString TConfigFiles::TempDir() {
    std::lock_guard lock(fLock);
    QString reason;
    if (fTempDir.isEmpty() || !EnsurePrivateFolder(fTempDir, &reason)) {
        const QString preferred =
            QDir::tempPath() + QStringLiteral("/kestrova-") + MakeDosName(UserName());
        if (EnsurePrivateFolder(preferred, &reason)) {
            fTempDir = preferred;
        } else {
            // Someone else holds the usual name: a fresh folder of our own (mkdtemp makes it
            // with mode 0700) keeps our files private all the same.
            QByteArray pattern = QFile::encodeName(preferred + QStringLiteral("-XXXXXX"));
            // When mkdtemp fails as well, fTempDir stays empty and every temporary path getter
            // returns an empty string.
            fTempDir = ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
            DebugLog(QStringLiteral("Temporary folder %1 not used (%2); using %3")
                         .arg(preferred, reason,
                              fTempDir.isEmpty() ? QStringLiteral("none") : fTempDir));
        }
    }
    FLastFileRef = fTempDir.isEmpty() ? QString() : fTempDir + u'/';
    FIsText = false;
    return FLastFileRef;
}

// TempDir takes fLock again while this call already holds it.
QString TConfigFiles::TempFile(const QString& ext) {
    std::lock_guard lock(fLock);
    const QString dir = TempDir();
    FLastFileRef.clear();
    FIsText = false;
    if (dir.isEmpty())
        return QString();
    // The extension is made file-safe and stripped of leading dots: "pdf" or ".pdf" give ".pdf",
    // while "", "." or "TMP" in any case give ".tmp".
    QString e = MakeDosName(ext).trimmed();
    while (e.startsWith(u'.'))
        e.remove(0, 1);
    const QString suffix = e.isEmpty() || e.compare(QStringLiteral("TMP"), Qt::CaseInsensitive) == 0
                               ? QStringLiteral(".tmp")
                               : u'.' + e;
    const QByteArray encodedSuffix = QFile::encodeName(suffix);
    // mkstemps replaces the six X's with random characters; the suffix length passed to it tells
    // it where they end.
    QByteArray pattern = QFile::encodeName(dir + QStringLiteral("kestrova-XXXXXX")) + encodedSuffix;
    // mkstemps creates the file exclusively (O_CREAT | O_EXCL) with mode 0600.
    const int fd = ::mkstemps(pattern.data(), int(encodedSuffix.size()));
    if (fd < 0) {
        DebugLog(QStringLiteral("Cannot create a temporary file in %1: %2")
                     .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
        return QString();
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    // The file already exists, empty, when its name is returned, and nothing here removes it.
    FLastFileRef = QFile::decodeName(pattern);
    return FLastFileRef;
}

// With a stub the name is fixed (the stub made file-safe plus ".pdf") and no file is created, so
// two calls with one stub give the same path; without a stub a unique empty file is created as in
// TempFile.
QString TConfigFiles::TempPDFFile(const QString& stub) {
    if (stub.isEmpty())
        return TempFile(QStringLiteral("pdf"));
    const QString dir = TempDir();
    FLastFileRef = dir.isEmpty() ? QString() : dir + MakeDosName(stub) + QStringLiteral(".pdf");
    FIsText = false;
    return FLastFileRef;
}

// A fixed name in the temporary folder, so every call returns the same path.
QString TConfigFiles::VBScriptFile() {
    const QString dir = TempDir();
    FLastFileRef = dir.isEmpty() ? QString() : dir + QStringLiteral("vbscript.vbs");
    FIsText = true;
    return FLastFileRef;
}

// Created on the first call. ResetConfigFiles destroys the object, flushing it, and the next call
// builds a fresh one, so a reference kept across a reset no longer refers to a live object.
TConfigFiles& ConfigFiles() {
    std::lock_guard lock(gConfigMutex);
    if (!gConfig)
        gConfig = std::make_unique<TConfigFiles>();
    return *gConfig;
}

void ResetConfigFiles() {
    std::lock_guard lock(gConfigMutex);
    gConfig.reset();
}

// Returns the installed resource folder when it exists, and otherwise the program folder, both
// with a trailing slash; an empty executable path gives an empty result.
QString ResourceDirFor(const QString& executableFile) {
    if (executableFile.isEmpty())
        return QString();
    const QString programDir = QDir::cleanPath(QFileInfo(executableFile).absolutePath());
    // The build passes where the installation puts the shared files, relative to its bin
    // folder, so that an installation moved as a whole (or unpacked elsewhere) still finds them.
    const QString installed =
        QDir::cleanPath(programDir + QStringLiteral("/" KESTROVA_RESOURCES_FROM_BIN));
    if (QFileInfo(installed).isDir())
        return installed + u'/';
    return programDir + u'/';
}

// Example: a:"b"/c gives a 'b' c; characters from 0x20 up that are not in the list, non-ASCII
// letters included, are kept.
QString MakeDosName(const QString& docTitle) {
    // Beside what this system forbids ('/' and control characters), the Windows set is
    // replaced too, so the names stay valid on a Windows share.
    static const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
    QString name = docTitle;
    for (QChar& c : name) {
        if (c == u'"')
            c = u'\'';
        else if (c.unicode() < 0x20 || kForbidden.contains(c))
            c = u' ';
    }
    return name;
}
