#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class TIniFile;

inline const QString kProductName = QStringLiteral("Kestrova");

// Settings are addressed like registry values: a root, a key path and a value name.
enum TRegRoot : quint32 {
    hkClassesRoot = 0x80000000u,
    hkCurrentUser = 0x80000001u,
    hkLocalMachine = 0x80000002u,
};

// "Software\Orvane\Kestrova\" — every key of the program begins with it.
QString ProductKey();
// ProductKey() + "Options", the section of the application settings.
QString OptionsKey();

class TConfigFiles {
public:
    TConfigFiles();
    ~TConfigFiles();

    // The string list: read from / written to FLastFileRef when it is a text path.
    QStringList Lines;
    // False when the file exists but cannot be read, or cannot be written.
    bool Load();
    bool Save();

    // False also when the value could not be written to disk (it is then kept in memory).
    bool SaveSetting(TRegRoot root, const QString& key, const QString& value,
                     const QString& name);
    QString GetSetting(TRegRoot root, const QString& key, const QString& def,
                       const QString& name);
    // As GetSetting, but a value found only in the legacy store stays there: for secrets,
    // which must not be copied into an INI file.
    QString GetStoredSetting(TRegRoot root, const QString& key, const QString& def,
                             const QString& name);
    // Between the two, SaveSetting keeps its changes in memory; EndUpdate writes them at once
    // and returns whether that worked. Used to store many settings in one go.
    void BeginUpdate();
    bool EndUpdate();

    // The values of older versions, read-only: sections are full key paths prefixed by the
    // root's name, e.g. "HKEY_CURRENT_USER\Software\Orvane\Kestrova\Options".
    QString LegacyStoreFile() const;

    QString ExecutableFile();
    // The folder of the program files: kestrova, kestrova-cli and tolvar sit side by side.
    QString ProgramDir();
    // ResourceDirFor(ExecutableFile()).
    QString GlobalResourceDir();
    QString ZOVEConfig();
    QString AppIconFile();
    QString UserConfigFile();
    QString GlobalConfigDir();
    QString GlobalConfigFile();
    QString LogFile();
    QString TempDir();
    QString TempFile(const QString& ext = QString());
    QString TempPDFFile(const QString& stub);
    QString VBScriptFile();

    // Writes both INI files to disk when they hold changes.
    bool Flush();

    QString FLastFileRef;
    bool FIsText = false;
    std::unique_ptr<TIniFile> UserConfig;
    std::unique_ptr<TIniFile> GlobalConfig;

private:
    QString ReadSetting(TRegRoot root, const QString& key, const QString& def,
                        const QString& name, bool moveFromLegacy);
    TIniFile* IniFor(TRegRoot root);
    bool StoreIni(TRegRoot root);
    const TIniFile& Legacy();

    std::recursive_mutex fLock;
    int fUpdateDepth = 0;
    QString fTempDir;
    std::unique_ptr<TIniFile> fLegacy;
};

// The one configuration object of the process.
TConfigFiles& ConfigFiles();
// Flushes and drops it; the next ConfigFiles() opens the files again (tests change the
// configuration folders between cases).
void ResetConfigFiles();

QString MakeDosName(const QString& docTitle);

// The folder of the files the program ships besides itself (help pages, the sample roster, the
// branding file, the icon) for the program file executableFile, with a trailing slash: the
// installation's share/kestrova when the program runs from the bin folder of an installation
// that has one, else the program's own folder, as in a build tree. Empty for an empty path.
QString ResourceDirFor(const QString& executableFile);
