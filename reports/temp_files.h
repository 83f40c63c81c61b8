#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Temporary report files live in the user's private temporary folder, which every running copy
// of the program shares. A copy marks the files it still uses by holding a shared lock on them;
// the start-up sweep of another copy leaves such files alone.
class TTempFileHold {
public:
    TTempFileHold() = default;
    explicit TTempFileHold(const QString& path);
    ~TTempFileHold();
    TTempFileHold(const TTempFileHold&) = delete;
    TTempFileHold& operator=(const TTempFileHold&) = delete;

    // Holds path instead of what was held before; an empty path releases.
    bool Hold(const QString& path);
    void Release();
    const QString& Path() const { return fPath; }

private:
    int fFd = -1;
    QString fPath;
};

// Takes a lock on an open file descriptor, so a file kept open is marked as in use too.
bool HoldOpenFile(int fd);

// When this process started (the clock time); now when that cannot be told.
QDateTime ProcessStartTime();

// The stale files of earlier runs: "kvtmp*.pdf", "*.vcs", "*.kvr" and "*.tmp" in folder, and
// the files of report run folders ("report-*", removed once empty), that were last changed
// before since and that no running copy holds. Returns the names removed.
QStringList DeleteStaleTempFiles(const QString& folder, const QDateTime& since);
