#pragma once

#include <QString>
#include <QStringList>
#include <memory>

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
    void Load();
    void Save();

    bool SaveSetting(TRegRoot root, const QString& key, const QString& value,
                     const QString& name);
    QString GetSetting(TRegRoot root, const QString& key, const QString& def,
                       const QString& name);

    QString ExecutableFile();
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

    // Writes both INI files to disk.
    void Flush();

    QString FLastFileRef;
    bool FIsText = false;
    std::unique_ptr<TIniFile> UserConfig;
    std::unique_ptr<TIniFile> GlobalConfig;
};

// The one configuration object of the process.
TConfigFiles& ConfigFiles();
// Flushes and drops it; the next ConfigFiles() opens the files again (tests change the
// configuration folders between cases).
void ResetConfigFiles();

QString MakeDosName(const QString& docTitle);
