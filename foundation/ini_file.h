#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// An INI file held in memory. Section and value names are kept exactly as written (a section
// such as "Form\Main" keeps its backslash) and are looked up without regard to case, as the
// Windows profile functions do. Order, comments and blank lines survive a rewrite.
class TIniFile {
public:
    // Reads the file; a missing or unreadable file is an empty INI. An empty name gives an INI
    // that lives only in memory.
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return fFileName; }

    QString ReadString(const QString& section, const QString& name, const QString& def) const;
    // False, and nothing changes, for a name or section that an INI line cannot hold. Line
    // breaks in the value become blanks: they would otherwise start new lines in the file.
    bool WriteString(const QString& section, const QString& name, const QString& value);
    bool ValueExists(const QString& section, const QString& name) const;
    bool SectionExists(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& name);
    // Value names of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    void Clear();

    // Writes the whole file atomically as UTF-8; the folder must exist.
    bool UpdateFile(QString* error = nullptr);
    // Changed in memory since it was last read or written.
    bool Modified() const { return fModified; }
    // Reads the file again when another process has replaced it since it was read or written
    // here and nothing is pending in memory, so settings saved by another copy are seen.
    void Refresh();

    QString Text() const;

private:
    struct TEntry {
        QString name;  // empty for a comment, blank or unrecognised line
        QString value; // the value, or the raw line when name is empty
    };
    struct TSection {
        QString name;
        std::vector<TEntry> entries;
    };

    void Parse(const QString& text);
    void Load();
    void RememberFileState();
    TSection* FindSection(const QString& section);
    const TSection* FindSection(const QString& section) const;
    static const TEntry* FindEntry(const TSection& s, const QString& name);
    static size_t InsertPosition(const TSection& s);

    QString fFileName;
    QStringList fPrologue; // lines before the first section
    std::vector<TSection> fSections;
    bool fModified = false;
    // Identity of the file as last read or written: device, inode, size, modification time.
    struct TFileState {
        bool exists = false;
        quint64 dev = 0, ino = 0;
        qint64 size = 0, mtimeNs = 0;
        bool operator==(const TFileState&) const = default;
    } fState;
    static TFileState StateOf(const QString& path);
};
