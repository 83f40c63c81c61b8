/*
 * Writes files by way of a temporary file in the same folder, which is synced to disk and then
 * renamed over the target. An interrupted save therefore leaves either the old contents or the new
 * ones. A settable fault hook can fail the write, sync or rename stage on demand, so the cleanup
 * paths can be exercised. ReadWholeFile and TFileStamp together let callers hash what they loaded
 * and later ask FileChangedSince whether the file was altered behind them. SameFilePath compares
 * two paths by resolved identity instead of by spelling.
 */
#include "foundation/file_io.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// When it returns true for a stage and offset, that stage fails as if the system had reported EIO.
TWriteFaultHook gFaultHook;

bool Faulted(TWriteStage stage, qint64 offset) {
    if (gFaultHook && gFaultHook(stage, offset)) {
        errno = EIO;
        return true;
    }
    return false;
}

// Always returns false, so callers can return its result directly; the message reads "what path:
// system error text".
bool Fail(QString* error, const QString& what, const QString& path, int err) {
    if (error)
        *error = QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(strerror(err)));
    return false;
}

// The umask can only be read by setting it, so the old mask is put straight back.
mode_t CurrentUmask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

// Data goes out in 64 KiB pieces, so the fault hook sees each offset and a partial write resumes
// where it stopped.
constexpr qint64 kChunk = 64 * 1024;

} // namespace

void SetWriteFaultHook(TWriteFaultHook hook) { gFaultHook = std::move(hook); }

bool AtomicWriteFile(const QString& pathIn, const QByteArray& data, QString* error) {
    // Writing through a symbolic link replaces the file it points to, not the link.
    QString path = pathIn;
    QFileInfo info(pathIn);
    if (info.isSymLink())
        path = info.symLinkTarget();
    const QString dir = QFileInfo(path).absolutePath();
    const QByteArray target = QFile::encodeName(path);

    struct stat old {};
    // An existing target passes on its mode and group to the new file; a directory or device in
    // its place is refused.
    const bool replacing = ::stat(target.constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return Fail(error, QStringLiteral("Not a regular file:"), path, EISDIR);

    // A hidden name in the same folder keeps the rename on one filesystem; mkstemp replaces the
    // XXXXXX and creates the file for its owner alone.
    QByteArray tmpl = QFile::encodeName(dir + "/." + QFileInfo(path).fileName() + ".XXXXXX");
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return Fail(error, QStringLiteral("Cannot create a file in"), dir, errno);

    // Saves errno before close and unlink can overwrite it, and removes the temporary; the target
    // is never touched.
    auto abandon = [&](const QString& what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmpl.constData());
        return Fail(error, what, path, err);
    };

    for (qint64 offset = 0; offset < data.size();) {
        qint64 n = std::min(kChunk, data.size() - offset);
        if (Faulted(wsWrite, offset))
            return abandon(QStringLiteral("Cannot write"));
        ssize_t w = ::write(fd, data.constData() + offset, static_cast<size_t>(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return abandon(QStringLiteral("Cannot write"));
        }
        // write may take fewer bytes than asked, so the offset moves by the count actually
        // written.
        offset += w;
    }

    if (replacing) {
        // Keep the group first: changing it may clear set-group bits that fchmod then restores.
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a member of that group: the file stays in our own group.
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return abandon(QStringLiteral("Cannot set permissions of"));
    } else if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
        return abandon(QStringLiteral("Cannot set permissions of"));
    }

    // Syncing before the rename ensures the name never points at data that is not yet on disk.
    if (Faulted(wsSync, data.size()) || ::fsync(fd) != 0)
        return abandon(QStringLiteral("Cannot save"));
    // The descriptor is gone after close even when it fails, so abandon, which would close it
    // again, is not used here.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.constData());
        return Fail(error, QStringLiteral("Cannot save"), path, err);
    }
    // rename swaps the file in one step; when it fails, the old file stays as it was.
    if (Faulted(wsRename, data.size()) || ::rename(tmpl.constData(), target.constData()) != 0) {
        int err = errno;
        ::unlink(tmpl.constData());
        return Fail(error, QStringLiteral("Cannot replace"), path, err);
    }

    // Syncing the folder makes the rename itself durable; a failure here is ignored because the
    // file has already been replaced.
    int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// An empty file gives an empty array; only a failed open or read gives nullopt.
std::optional<QByteArray> ReadWholeFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    return data;
}

TFileStamp TFileStamp::Of(const QString& path, const QByteArray& bytes) {
    TFileStamp stamp;
    stamp.Path = path;
    stamp.Size = bytes.size();
    stamp.Hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return stamp;
}

bool FileChangedSince(const TFileStamp& stamp) {
    // An unset stamp or a file that has since vanished counts as unchanged.
    if (!stamp.IsSet())
        return false;
    const QFileInfo info(stamp.Path);
    if (!info.exists())
        return false;
    // A size mismatch is decided without reading; equal sizes need a fresh SHA-256 hash, and a
    // file that can no longer be read counts as changed.
    if (!info.isFile() || info.size() != stamp.Size)
        return true;
    const auto bytes = ReadWholeFile(stamp.Path);
    return !bytes || QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256) != stamp.Hash;
}

namespace {

// For a file that does not exist yet, the folder is resolved and the name is appended, so a new
// file reached through a linked folder still matches; with no folder either, the cleaned absolute
// path is used.
QString FileIdentity(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : folder + u'/' + info.fileName();
}

} // namespace

bool SameFilePath(const QString& a, const QString& b) {
    return FileIdentity(a) == FileIdentity(b);
}
