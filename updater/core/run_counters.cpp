/*
 * Keeps per-user settings in an INI file held in memory as ordered sections of ordered entries,
 * and builds the run counters and refusal marks of update blocks on top of it. Load replaces the
 * whole in-memory content from disk and Save writes all of it back, so WriteString changes reach
 * the disk only at the next Save; TRunCounters saves after each change it makes. Every lookup goes
 * through FindSection and FindEntry, which compare names without regard to case and return the
 * first match. ResolveStoredValue maps registry-style key paths onto a section and entry of the
 * same file.
 */
#include "updater/core/run_counters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <utility>

namespace {

// Tries strict UTF-8 first; on any invalid sequence the whole buffer is decoded again as
// Windows-1252, or as Latin-1 where that codec is unavailable, so undecodable bytes never make
// loading fail.
QString DecodeText(const QByteArray& bytes) {
    // Stateless makes a truncated sequence at the end count as an error instead of being held back
    // for a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    return cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TSettingsFile::TSettingsFile(QString path) : fPath(std::move(path)) {}

bool TSettingsFile::Load() {
    // Clearing first means a reload never merges with earlier contents; a missing file then leaves
    // no sections and still succeeds.
    fSections.clear();
    fLastError.clear();
    QFile file(fPath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        fLastError = file.errorString();
        return false;
    }
    QString text = DecodeText(file.readAll());
    // Lines are split on LF below; the trimmed() call also strips any stray CR left at a line end.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Stays null until the first header, so name=value lines before any header are dropped.
    TSection* current = nullptr;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // The name keeps inner blanks: "[ Main ]" gives " Main ". A repeated header, in any case,
        // joins the section already found.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2);
            current = const_cast<TSection*>(FindSection(name));
            if (!current) {
                fSections.append({name, {}});
                current = &fSections.last();
            }
            continue;
        }
        // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c"; eq <= 0 skips
        // lines with no '=' or an empty name. Duplicate names are all kept, but lookups only ever
        // see the first.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue;
        current->Entries.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return true;
}

bool TSettingsFile::Save() {
    fLastError.clear();
    // The folder is created first because QSaveFile cannot create missing parent folders.
    const QFileInfo info(fPath);
    if (!QDir().mkpath(info.absolutePath())) {
        fLastError = QStringLiteral("Unable to create the folder %1").arg(info.absolutePath());
        return false;
    }
    // Comments and blank lines of the loaded file are not kept, since Load dropped them; each
    // section is followed by one blank line.
    QString text;
    for (const TSection& section : std::as_const(fSections)) {
        text += QLatin1Char('[') + section.Name + QLatin1String("]\n");
        for (const TEntry& entry : section.Entries)
            text += entry.Name + QLatin1Char('=') + entry.Value + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    QSaveFile file(fPath);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous file intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        fLastError = file.errorString();
        return false;
    }
    return true;
}

const TSettingsFile::TSection* TSettingsFile::FindSection(const QString& name) const {
    for (const TSection& section : fSections)
        if (SameName(section.Name, name))
            return &section;
    return nullptr;
}

const TSettingsFile::TEntry* TSettingsFile::FindEntry(const QString& section,
                                                      const QString& entry) const {
    const TSection* found = FindSection(section);
    if (!found)
        return nullptr;
    for (const TEntry& e : found->Entries)
        if (SameName(e.Name, entry))
            return &e;
    return nullptr;
}

bool TSettingsFile::HasValue(const QString& section, const QString& entry) const {
    return FindEntry(section, entry) != nullptr;
}

QString TSettingsFile::ReadString(const QString& section, const QString& entry,
                                  const QString& fallback) const {
    const TEntry* found = FindEntry(section, entry);
    return found ? found->Value : fallback;
}

// A missing entry reads as an empty string, whose toInt fails, so both a missing and a non-numeric
// value give the fallback ("abc" gives 0 by default).
int TSettingsFile::ReadInteger(const QString& section, const QString& entry, int fallback) const {
    bool ok = false;
    const int value = ReadString(section, entry).toInt(&ok);
    return ok ? value : fallback;
}

// An existing entry keeps its stored spelling and position; otherwise the entry is appended,
// creating the section at the end if needed. Nothing is written to disk here.
void TSettingsFile::WriteString(const QString& section, const QString& entry,
                                const QString& value) {
    if (auto* found = const_cast<TEntry*>(FindEntry(section, entry))) {
        found->Value = value;
        return;
    }
    auto* target = const_cast<TSection*>(FindSection(section));
    if (!target) {
        fSections.append({section, {}});
        target = &fSections.last();
    }
    target->Entries.append({entry, value});
}

void TSettingsFile::WriteInteger(const QString& section, const QString& entry, int value) {
    WriteString(section, entry, QString::number(value));
}

// A non-empty environment override wins; otherwise the file goes under the platform's generic
// configuration location.
QString TolvarSettingsPath() {
    const QString dir = qEnvironmentVariable("KESTROVA_USER_CONFIG_DIR");
    if (!dir.isEmpty())
        return QDir(dir).filePath(QStringLiteral("tolvar.ini"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Kestrova/tolvar.ini"));
}

TRunCounters::TRunCounters(TSettingsFile& settings, QString identifier)
    : fSettings(settings), fIdentifier(std::move(identifier)) {}

// For identifier "alice" this gives "Counter<alice>".
QString TRunCounters::EntryName() const {
    return QStringLiteral("Counter<%1>").arg(fIdentifier);
}

// The plain "Counter" entry is consulted only when the identified entry is absent, not when it
// holds a non-number; with neither present the result is 0.
int TRunCounters::Read(const QString& section) const {
    if (fSettings.HasValue(section, EntryName()))
        return fSettings.ReadInteger(section, EntryName());
    return fSettings.ReadInteger(section, QStringLiteral("Counter"));
}

// Only the identified entry is written; a plain "Counter" is left as it was, and from then on Read
// prefers the new entry.
bool TRunCounters::Advance(const QString& section, int number) {
    fSettings.WriteInteger(section, EntryName(), number);
    return fSettings.Save();
}

// Refusal marks are keyed by block number only, e.g. "Refused<7>", so they are shared by every
// identifier; any non-zero integer counts as refused.
bool TRunCounters::Refused(const QString& section, int number) const {
    return fSettings.ReadInteger(section, QStringLiteral("Refused<%1>").arg(number)) != 0;
}

bool TRunCounters::RecordRefusal(const QString& section, int number) {
    fSettings.WriteInteger(section, QStringLiteral("Refused<%1>").arg(number), 1);
    return fSettings.Save();
}

// Only values starting with "HKEY_" are mapped; one without any backslash resolves to an empty
// string, and a missing entry also reads as empty.
QString ResolveStoredValue(const TSettingsFile& settings, const QString& value) {
    if (!value.startsWith(QLatin1String("HKEY_")))
        return value;
    const qsizetype slash = value.lastIndexOf(u'\\');
    if (slash < 0)
        return QString();
    return settings.ReadString(value.left(slash), value.mid(slash + 1));
}
