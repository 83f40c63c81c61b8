#pragma once

#include <QList>
#include <QString>

// A small INI file that keeps section and entry names exactly as written. Names are looked up
// without regard to case, as on the platform the scripts come from.
class TSettingsFile {
public:
    explicit TSettingsFile(QString path);

    const QString& Path() const { return fPath; }
    // A missing file is an empty one.
    bool Load();
    // Written to a temporary file and renamed over the old one.
    bool Save();
    const QString& LastError() const { return fLastError; }

    bool HasValue(const QString& section, const QString& entry) const;
    QString ReadString(const QString& section, const QString& entry,
                       const QString& fallback = {}) const;
    int ReadInteger(const QString& section, const QString& entry, int fallback = 0) const;
    void WriteString(const QString& section, const QString& entry, const QString& value);
    void WriteInteger(const QString& section, const QString& entry, int value);

private:
    struct TEntry {
        QString Name;
        QString Value;
    };
    struct TSection {
        QString Name;
        QList<TEntry> Entries;
    };

    const TSection* FindSection(const QString& name) const;
    const TEntry* FindEntry(const QString& section, const QString& entry) const;

    QString fPath;
    QString fLastError;
    QList<TSection> fSections;
};

// $KESTROVA_USER_CONFIG_DIR/tolvar.ini when that variable is set, else
// $XDG_CONFIG_HOME/Kestrova/tolvar.ini.
QString TolvarSettingsPath();

// The run counters of update blocks. The counter entry carries an identifier, "Counter<id>", so
// that users sharing one settings file keep their own counters; a file from a version without
// identifiers still answers through its plain "Counter" entry.
// Values that older installations kept in the Windows registry ("LoginAs=HKEY_...") live in
// the settings file here: the key path up to its last backslash is the section, the rest the
// entry ("HKEY_CURRENT_USER\Software\Acme\User" reads entry "User" of section
// "HKEY_CURRENT_USER\Software\Acme"). Any other value is returned as it stands.
QString ResolveStoredValue(const TSettingsFile& settings, const QString& value);

class TRunCounters {
public:
    TRunCounters(TSettingsFile& settings, QString identifier);

    QString EntryName() const;
    int Read(const QString& section) const;
    // Sets the counter and saves the file at once; false when the file could not be written.
    bool Advance(const QString& section, int number);

    bool Refused(const QString& section, int number) const;
    bool RecordRefusal(const QString& section, int number);
    const QString& LastError() const { return fSettings.LastError(); }
    const TSettingsFile& Settings() const { return fSettings; }

private:
    TSettingsFile& fSettings;
    QString fIdentifier;
};
