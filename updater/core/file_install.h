#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// Writes data to path and returns 0 or the errno of the failure. Injectable so that a target
// held busy by another process can be simulated.
using TWriteFileFunc = std::function<int(const QString& path, const QByteArray& data)>;

// Replaces path atomically: the data goes to a temporary file in the same folder, which is then
// renamed over the target. An existing target keeps its permission bits, so a replaced program
// stays executable. Returns 0 or errno.
int WriteFileAtomic(const QString& path, const QByteArray& data);

// True for the errors that mean "someone else holds the file": a running executable (ETXTBSY),
// a busy mount or file (EBUSY), and a refused access (EACCES) that may clear once the other
// program lets go.
bool IsBusyError(int error);

struct TWriteRetry {
    int Attempts = 10;
    int WaitMs = 200;
    TWriteFileFunc Write;                       // empty: WriteFileAtomic
    std::function<bool(const QString&)> OnBusy; // shown the "in use" text once the attempts are
                                                // used up; true starts another round
};

// Writes with the retries above. Returns 0 or the last errno.
int WriteFileRetrying(const QString& path, const QByteArray& data, const TWriteRetry& retry,
                      bool* busy = nullptr);

struct TInstallOutcome {
    bool Ok = false;
    QString TargetPath;
    QString Message; // the text to show: the success text, or the error
    QStringList Log; // run log lines in order
};

struct TFileInstallRequest {
    QString FileValue;    // the "Filename=" value: a name, a path or an address
    QString TargetFolder; // already expanded
    QString Server;       // shown in the success text
    QByteArray Data;
    bool Backup = false;
};

QString FileNameOfValue(const QString& value);
QString BackupPathFor(const QString& path);

TInstallOutcome InstallSingleFile(const TFileInstallRequest& request,
                                  const TWriteRetry& retry = {});

// Linux files carry no version resource: an installed file's version is read from a sidecar text
// file "<file>.version" beside it, holding "a.b.c.d", which the publisher installs with the file.
using TFileVersion = std::array<quint16, 4>;

std::optional<TFileVersion> ParseFileVersion(const QString& text);
std::optional<TFileVersion> ReadInstalledVersion(const QString& file);
QString FileVersionText(const std::optional<TFileVersion>& version); // "Unavailable" when none

// "FileDate=" value: year/month/day/hour/minute/second, local time.
std::optional<QDateTime> ParseFileDate(const QString& text);

struct TFileCheck {
    bool Proceed = false; // the installed file is older, so the block runs
    QString Log;
};

TFileCheck CheckFileVersion(int section, const QString& file, const TFileVersion& scriptVersion);
TFileCheck CheckFileDate(int section, const QString& file, const QDateTime& scriptDate);

// Moves for the next restart. Linux has no boot-time move, so they are appended to
// "tolvar-pending-moves.txt" in the settings folder ($KESTROVA_USER_CONFIG_DIR, else
// $XDG_CONFIG_HOME/Kestrova/), one "source<TAB>destination" line each, and tolvar carries them
// out with CarryOutPendingMoves() as the first thing of its next start. An empty destination
// deletes the source.
QString PendingMovesFile();

// Returns the log line (57348, or 57347 with the reason).
QString RegisterMoveAtRestart(const QString& source, const QString& destination,
                              bool* ok = nullptr);

// Carries out and forgets every registered move, replacing existing destinations; returns a log
// line for each move that failed. A failed move is not retried at a later start.
QStringList CarryOutPendingMoves();
