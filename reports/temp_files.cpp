/*
 * Marks temporary report files as in use and sweeps away stale ones left by earlier runs. A
 * running copy marks a file by holding a shared flock lock on an open descriptor, either through
 * TTempFileHold or through HoldOpenFile on a descriptor it already has open. DeleteStaleTempFiles
 * takes a non-blocking exclusive lock before each removal, which fails while any other open
 * descriptor holds a shared lock. It only looks at entries last changed before a cut-off such as
 * ProcessStartTime.
 */
#include "reports/temp_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "foundation/debug_log.h"

TTempFileHold::TTempFileHold(const QString& path) {
    Hold(path);
}

TTempFileHold::~TTempFileHold() {
    Release();
}

// Release comes first, so an object holds at most one file and every failure leaves it holding
// nothing. Read-only access is enough for flock. When the lock cannot be taken, the new descriptor
// is closed here, because fFd has not yet taken it over.
bool TTempFileHold::Hold(const QString& path) {
    Release();
    if (path.isEmpty())
        return true;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!HoldOpenFile(fd)) {
        ::close(fd);
        return false;
    }
    fFd = fd;
    fPath = path;
    return true;
}

// Closing the descriptor drops its flock lock. Resetting fFd to -1 makes a second call, such as
// the destructor's after an explicit Release, do nothing.
void TTempFileHold::Release() {
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fPath.clear();
}

// Without LOCK_NB the call waits while another process holds an exclusive lock, as a sweep does
// just before it removes a file. A signal during the wait ends it with EINTR, so the call is
// retried; any other error returns false.
bool HoldOpenFile(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// The lambda runs once, on the first call. Every later call returns the cached value, including a
// fallback time taken at that first call.
QDateTime ProcessStartTime() {
    static const QDateTime start = [] {
        // Field 22 of /proc/self/stat is the start in clock ticks after boot; "btime" in
        // /proc/stat is the boot time in seconds.
        QFile stat(QStringLiteral("/proc/self/stat"));
        QFile system(QStringLiteral("/proc/stat"));
        if (stat.open(QIODevice::ReadOnly) && system.open(QIODevice::ReadOnly)) {
            const QByteArray self = stat.readAll();
            // The command name in parentheses may hold blanks: count fields after it.
            const qsizetype close = self.lastIndexOf(')');
            // Skipping the closing parenthesis and the blank after it makes fields[0] field 3, so
            // field 22 is fields[19].
            const QList<QByteArray> fields = self.mid(close + 2).split(' ');
            qint64 boot = -1;
            for (const QByteArray& line : system.readAll().split('\n'))
                if (line.startsWith("btime "))
                    boot = line.mid(6).trimmed().toLongLong();
            const long ticks = ::sysconf(_SC_CLK_TCK);
            // After the name, the state is field 3; the start time is field 22.
            if (close > 0 && fields.size() > 19 && boot > 0 && ticks > 0) {
                bool ok = false;
                // Example: btime 1000 s, started 250 ticks, 100 ticks per second gives 1000*1000 +
                // 250*1000/100 = 1,002,500 ms after the epoch. Multiplying by 1000 before dividing
                // keeps the fraction of a second.
                const qint64 started = fields[19].toLongLong(&ok);
                if (ok)
                    return QDateTime::fromMSecsSinceEpoch(boot * 1000 + started * 1000 / ticks);
            }
        }
        return QDateTime::currentDateTime();
    }();
    return start;
}

// An empty folder returns an empty list without touching the disk. Symbolic links and anything
// changed at or after since are skipped. Each removal happens only while this call holds a
// non-blocking exclusive lock, and closing the descriptor afterwards drops that lock.
QStringList DeleteStaleTempFiles(const QString& folder, const QDateTime& since) {
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    const QDir dir(folder);
    const QStringList stale =
        dir.entryList({QStringLiteral("kvtmp*.pdf"), QStringLiteral("*.vcs"),
                       QStringLiteral("*.kvr"), QStringLiteral("*.tmp")},
                      QDir::Files | QDir::Hidden);
    for (const QString& name : stale) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (info.isSymLink() || info.lastModified() >= since)
            continue;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A copy that still uses the file holds a shared lock on it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && QFile::remove(path))
            removed << name;
        ::close(fd);
    }
    // The folders of report runs: their files as above, then the folder once it is empty.
    for (const QString& name :
         dir.entryList({QStringLiteral("report-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = dir.filePath(name);
        const QFileInfo info(folder);
        if (info.isSymLink() || info.lastModified() >= since)
            continue;
        // A run still going holds its folder.
        const int folderFd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        // When the lock fails, the folder is skipped without touching any of its files. The
        // descriptor is closed here because the later close is not reached.
        if (::flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
            ::close(folderFd);
            continue;
        }
        const QDir run(folder);
        for (const QString& file : run.entryList(QDir::Files | QDir::Hidden)) {
            const QString path = run.filePath(file);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && QFile::remove(path))
                removed << name + u'/' + file;
            ::close(fd);
        }
        // rmdir fails while any file is left, such as one still held, so the folder name is only
        // listed once it is gone. The folder's own lock is kept until after this step.
        if (dir.rmdir(name))
            removed << name;
        ::close(folderFd);
    }
    if (!removed.isEmpty())
        DebugLog(QStringLiteral("Removed stale temporary files: ") + removed.join(QStringLiteral(", ")));
    return removed;
}
