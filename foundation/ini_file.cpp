/*
 * Holds an INI file in memory as a prologue (lines before the first section) and a list of
 * sections whose entries keep comments, blank and unrecognised lines as raw entries with an empty
 * name. Load reads and decodes the file, drops a byte order mark and hands the text to Parse. The
 * write methods change entries in place and set fModified. Text rebuilds the file line by line,
 * and UpdateFile writes it atomically. The file's stat identity is recorded after each read or
 * write, so Refresh can tell when another process has replaced the file.
 */
#include "foundation/ini_file.h"

#include <QFile>

#include <sys/stat.h>

#include "foundation/file_io.h"
#include "foundation/text_codec.h"

namespace {

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasLineBreak(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r');
}

// Rejects empty names, names with surrounding blanks such as " Main", and names with line breaks,
// none of which a "[...]" line would give back unchanged.
bool IsValidSection(const QString& section) {
    return !section.isEmpty() && section.trimmed() == section && !HasLineBreak(section);
}

// Also rejects names that would read back as something else: one containing '=' would split early,
// and one starting with ';' or '[' would read as a comment or a section.
bool IsValidName(const QString& name) {
    return !name.isEmpty() && name.trimmed() == name && !HasLineBreak(name) &&
           !name.contains(u'=') && !name.startsWith(u';') && !name.startsWith(u'[');
}

// As the Windows profile functions do, one pair of enclosing double quotes is removed on
// reading; a value that needs them to keep its blanks or its own quotes gets them on writing.
QString Unquote(const QString& v) {
    // Example: "\"a b\"" reads as "a b", while a lone "\"" has fewer than two characters and
    // stays.
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
        return v.mid(1, v.size() - 2);
    return v;
}

// Example: "  x" is written as "\"  x\"", and "\"x\"" as "\"\"x\"\"", so reading it back strips
// only the outer pair.
QString Quote(const QString& v) {
    if (v.isEmpty())
        return v;
    const bool padded = v.front().isSpace() || v.back().isSpace();
    const bool quoted = v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"');
    return padded || quoted ? u'"' + v + u'"' : v;
}

bool IsBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : fFileName(fileName) {
    Load();
}

// A missing file or an empty path gives exists false with all fields zero, so a file that appears
// later compares unequal and Refresh loads it.
TIniFile::TFileState TIniFile::StateOf(const QString& path) {
    TFileState s;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

void TIniFile::RememberFileState() {
    fState = StateOf(fFileName);
}

// Clear marks the INI modified when it held anything, so the flag is reset after it; the state is
// taken before reading so a later change is noticed.
void TIniFile::Load() {
    Clear();
    fModified = false;
    RememberFileState();
    if (!fState.exists)
        return;
    auto bytes = ReadWholeFile(fFileName);
    if (!bytes)
        return;
    QString text = DecodeText(*bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Parse(text);
}

// Pending changes would be lost by reloading, so nothing happens while fModified is set; an INI
// with no file name never reloads.
void TIniFile::Refresh() {
    if (fModified || fFileName.isEmpty())
        return;
    if (!(StateOf(fFileName) == fState))
        Load();
}

// Where a new value goes: after the last line that is not blank, so blank lines keep
// separating sections.
size_t TIniFile::InsertPosition(const TSection& s) {
    // Example: entries [a=1, b=2, blank, blank] give 2, so a new value goes before the two blank
    // lines.
    size_t pos = s.entries.size();
    while (pos > 0 && s.entries[pos - 1].name.isEmpty() && IsBlank(s.entries[pos - 1].value))
        --pos;
    return pos;
}

// insertAt is where the next line of the current section goes. For a new section it starts at 0
// and simply advances; for a repeated section it starts before the first occurrence's trailing
// blank lines, so the merged lines stay together.
void TIniFile::Parse(const QString& text) {
    size_t current = 0;
    bool inSection = false;
    size_t insertAt = 0;
    for (const QString& line : SplitLines(text)) {
        const QString t = line.trimmed();
        // Example: "[Form\Main]" gives section "Form\Main", with blanks inside the brackets
        // trimmed.
        if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']')) {
            const QString name = t.mid(1, t.size() - 2).trimmed();
            // A section written twice is one section, as the first occurrence is what the
            // Windows functions would find.
            const TSection* found = FindSection(name);
            if (found) {
                current = size_t(found - fSections.data());
            } else {
                fSections.push_back({name, {}});
                current = fSections.size() - 1;
            }
            inSection = true;
            insertAt = found ? InsertPosition(*found) : 0;
            continue;
        }
        // eq > 0 needs at least one character before '=', so "=x" and lines without '=' become raw
        // lines.
        const qsizetype eq = t.indexOf(u'=');
        const QString name = eq > 0 ? t.left(eq).trimmed() : QString();
        // Lines before the first section go to the prologue untouched, even when they look like
        // values.
        if (!inSection) {
            fPrologue << line;
            continue;
        }
        auto& entries = fSections[current].entries;
        // A line starting with ';' stays raw even when it contains '='; raw entries keep the
        // untrimmed line so Text writes it back as read.
        const TEntry entry = name.isEmpty() || t.startsWith(u';')
                                 ? TEntry{QString(), line}
                                 : TEntry{name, Unquote(t.mid(eq + 1).trimmed())};
        entries.insert(entries.begin() + qsizetype(insertAt), entry);
        ++insertAt;
    }
}

TIniFile::TSection* TIniFile::FindSection(const QString& section) {
    for (auto& s : fSections)
        if (SameName(s.name, section))
            return &s;
    return nullptr;
}

const TIniFile::TSection* TIniFile::FindSection(const QString& section) const {
    for (const auto& s : fSections)
        if (SameName(s.name, section))
            return &s;
    return nullptr;
}

// Raw lines are skipped; with a name written twice in a section, the first one wins.
const TIniFile::TEntry* TIniFile::FindEntry(const TSection& s, const QString& name) {
    for (const auto& e : s.entries)
        if (!e.name.isEmpty() && SameName(e.name, name))
            return &e;
    return nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& name,
                             const QString& def) const {
    const TSection* s = FindSection(section);
    const TEntry* e = s ? FindEntry(*s, name) : nullptr;
    return e ? e->value : def;
}

bool TIniFile::ValueExists(const QString& section, const QString& name) const {
    const TSection* s = FindSection(section);
    return s && FindEntry(*s, name);
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(section);
}

bool TIniFile::WriteString(const QString& section, const QString& name, const QString& value) {
    if (!IsValidSection(section) || !IsValidName(name))
        return false;
    QString v = value;
    // "\r\n" is replaced first so it becomes one blank rather than two: "a\r\nb" becomes "a b".
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');

    TSection* s = FindSection(section);
    if (!s) {
        // Keep a blank line between sections when the file is written.
        if (!fSections.empty()) {
            auto& prev = fSections.back().entries;
            if (prev.empty() || !(prev.back().name.isEmpty() && IsBlank(prev.back().value)))
                prev.push_back({QString(), QString()});
        } else if (!fPrologue.isEmpty() && !IsBlank(fPrologue.back())) {
            fPrologue << QString();
        }
        fSections.push_back({section, {}});
        s = &fSections.back();
    }
    // An existing value is changed in place; writing the same value leaves fModified as it was.
    for (auto& e : s->entries) {
        if (!e.name.isEmpty() && SameName(e.name, name)) {
            if (e.value != v) {
                e.value = v;
                fModified = true;
            }
            return true;
        }
    }
    // A new value goes before the section's trailing blank lines, so they keep separating it from
    // the next section.
    s->entries.insert(s->entries.begin() + qsizetype(InsertPosition(*s)), {name, v});
    fModified = true;
    return true;
}

// Parse merges repeated sections, so at most one section matches; its comments go with it.
void TIniFile::EraseSection(const QString& section) {
    for (auto it = fSections.begin(); it != fSections.end(); ++it) {
        if (SameName(it->name, section)) {
            fSections.erase(it);
            fModified = true;
            return;
        }
    }
}

void TIniFile::DeleteKey(const QString& section, const QString& name) {
    TSection* s = FindSection(section);
    if (!s)
        return;
    // Removes every entry of that name in the section, not only the first one that ReadString
    // finds.
    const auto n = std::erase_if(
        s->entries, [&](const TEntry& e) { return !e.name.isEmpty() && SameName(e.name, name); });
    if (n > 0)
        fModified = true;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList names;
    if (const TSection* s = FindSection(section))
        for (const auto& e : s->entries)
            if (!e.name.isEmpty())
                names << e.name;
    return names;
}

QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (const auto& s : fSections)
        names << s.name;
    return names;
}

void TIniFile::Clear() {
    // Clearing an already empty INI is not a change.
    if (!fPrologue.isEmpty() || !fSections.empty())
        fModified = true;
    fPrologue.clear();
    fSections.clear();
}

QString TIniFile::Text() const {
    QStringList lines = fPrologue;
    for (const auto& s : fSections) {
        lines << u'[' + s.name + u']';
        for (const auto& e : s.entries)
            lines << (e.name.isEmpty() ? e.value : e.name + u'=' + Quote(e.value));
    }
    // Lines are joined with '\n' and end with one; an INI with nothing in it writes an empty file.
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

bool TIniFile::UpdateFile(QString* error) {
    if (fFileName.isEmpty()) {
        if (error)
            *error = QStringLiteral("The configuration file has no name");
        return false;
    }
    // Always UTF-8, whatever encoding the file was decoded from.
    if (!AtomicWriteFile(fFileName, Text().toUtf8(), error))
        return false;
    fModified = false;
    // Records the state of the file just written, so Refresh does not reload this program's own
    // write.
    RememberFileState();
    return true;
}
