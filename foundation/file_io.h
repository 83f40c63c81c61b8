#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Replaces a file as a whole: the data goes to a new file in the target's folder, is synced,
// and is renamed over the target, so a failure at any point leaves the previous file intact.
// A replaced file keeps its permissions and group. The temporary file is created exclusively
// and is readable only by the user until it takes the target's place.
bool AtomicWriteFile(const QString& path, const QByteArray& data, QString* error = nullptr);

std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error = nullptr);

// What a file held when this program last read or wrote it, so that a later save can tell
// whether another program (a second window, a scheduled kestrova-cli run) has written it since.
struct TFileStamp {
    QString Path; // empty: nothing recorded
    qint64 Size = -1;
    QByteArray Hash; // SHA-256 of the bytes

    static TFileStamp Of(const QString& path, const QByteArray& bytes);
    bool IsSet() const { return !Path.isEmpty(); }
};

// True when the file now holds other bytes than it did when stamped. The bytes decide, not the
// modification time: file times move in steps of milliseconds or seconds, so a rewrite soon after
// can keep the time, and a file written again with the same bytes (or only touched) loses nothing
// when it is overwritten. A file that cannot be read now counts as changed; one that has gone
// does not (nothing is lost by writing it again).
bool FileChangedSince(const TFileStamp& stamp);

// Whether two names are the same file: "a/../Club.ros", a link to it and its full name all are.
bool SameFilePath(const QString& a, const QString& b);

// Where a test may make a write fail: before each chunk is written (with its offset), before
// the data is synced, and before the rename.
enum TWriteStage { wsWrite, wsSync, wsRename };
using TWriteFaultHook = std::function<bool(TWriteStage stage, qint64 offset)>;
// Installs a hook that returns true to make that step fail; an empty hook removes it.
void SetWriteFaultHook(TWriteFaultHook hook);
