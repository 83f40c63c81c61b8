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

// Where a test may make a write fail: before each chunk is written (with its offset), before
// the data is synced, and before the rename.
enum TWriteStage { wsWrite, wsSync, wsRename };
using TWriteFaultHook = std::function<bool(TWriteStage stage, qint64 offset)>;
// Installs a hook that returns true to make that step fail; an empty hook removes it.
void SetWriteFaultHook(TWriteFaultHook hook);
