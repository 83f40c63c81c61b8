/*
 * Writes downloaded files into place and keeps enough state for the updater's file blocks. Every
 * write goes through WriteFileAtomic, either directly or through WriteFileRetrying, which repeats
 * it while the target is busy. InstallSingleFile joins name extraction, an optional backup and the
 * retrying write into one outcome with its log lines. The version and date checks decide whether a
 * block runs by comparing the installed file with the script's values. Moves registered for the
 * next restart are appended to a text file in the settings folder, and CarryOutPendingMoves
 * replays and deletes that file.
 */
#include "updater/core/file_install.h"

#include "updater/core/run_counters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Loops because write() may accept only part of the buffer; a signal interruption (EINTR) retries
// the same offset. Returns 0 or the errno of the first real failure.
int WriteAll(int fd, const QByteArray& data) {
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

// umask can only be read by setting it, so it is set to 0 and restored at once. With the usual
// mask 022 a new file gets 0644.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The folder holding the settings file, which also holds the pending-moves file.
QString SettingsFolder() {
    return QFileInfo(TolvarSettingsPath()).absolutePath();
}

QString DateText(const QDateTime& dt) {
    return dt.toString("yyyy/MM/dd hh:mm:ss");
}

} // namespace

int WriteFileAtomic(const QString& path, const QByteArray& data) {
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    const bool existed = ::stat(target.constData(), &existing) == 0;
    const QString folder = QFileInfo(path).absolutePath();
    // The temporary file goes in the target's own folder, so the rename below stays within one
    // file system and replaces the target in a single step.
    QByteArray temp = QFile::encodeName(folder + "/.tolvar-XXXXXX");
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, data);
    // mkstemp creates the file as 0600, so the mode is set explicitly. 07777 keeps the setuid,
    // setgid and sticky bits of an existing target along with its rwx bits.
    if (error == 0 && ::fchmod(fd, existed ? existing.st_mode & 07777 : NewFileMode()) != 0)
        error = errno;
    // The data is flushed to disk before the rename, so the target is replaced only by complete
    // content.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // The descriptor is always closed; a close error is reported only when nothing failed before
    // it.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    // On any failure the temporary file is removed and the old target stays untouched.
    if (error != 0)
        ::unlink(temp.constData());
    return error;
}

bool IsBusyError(int error) {
    return error == ETXTBSY || error == EBUSY || error == EACCES;
}

int WriteFileRetrying(const QString& path, const QByteArray& data, const TWriteRetry& retry,
                      bool* busy) {
    // Each round makes at least one attempt even when Attempts is zero or negative. The wait comes
    // only before a retry, so the defaults of 10 attempts and 200 ms wait at most 1.8 s per round.
    // A non-busy error, including success, ends everything at once.
    const TWriteFileFunc write = retry.Write ? retry.Write : WriteFileAtomic;
    int error = 0;
    for (;;) {
        for (int attempt = 0; attempt < qMax(1, retry.Attempts); ++attempt) {
            if (attempt > 0)
                QThread::msleep(ulong(retry.WaitMs));
            error = write(path, data);
            if (!IsBusyError(error))
                break;
        }
        // After a round of busy errors the user is asked through OnBusy. True starts a new full
        // round; false, or no OnBusy, returns the busy errno.
        if (!IsBusyError(error) || !retry.OnBusy ||
            !retry.OnBusy(QString("The file '%1' is in use.  Please close it down now and then "
                                  "click the OK button.")
                              .arg(path)))
            break;
    }
    if (busy)
        *busy = IsBusyError(error);
    return error;
}

QString FileNameOfValue(const QString& value) {
    QString v = value;
    if (v.startsWith("http://", Qt::CaseInsensitive) ||
        v.startsWith("https://", Qt::CaseInsensitive))
        v = v.section('?', 0, 0).section('#', 0, 0);
    const qsizetype cut = qMax(v.lastIndexOf('/'), v.lastIndexOf('\\'));
    return v.mid(cut + 1);
}

// The last extension is replaced: "tool.tar.gz" becomes "tool.tar.bak". A leading dot is not an
// extension, so ".profile" becomes ".profile.bak" and "tool" becomes "tool.bak".
QString BackupPathFor(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf('.');
    const QString base = dot > 0 ? name.left(dot) : name;
    return QDir(info.path()).filePath(base + ".bak");
}

TInstallOutcome InstallSingleFile(const TFileInstallRequest& request, const TWriteRetry& retry) {
    TInstallOutcome out;
    const QString name = FileNameOfValue(request.FileValue);
    // An empty, "." or ".." name would make the target the folder itself or its parent, so it is
    // refused before anything is written.
    if (name.isEmpty() || name == "." || name == "..") {
        out.Message = QString("No file name in 'Filename=%1'.").arg(request.FileValue);
        out.Log << out.Message;
        return out;
    }
    const QString folder = request.TargetFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : request.TargetFolder;
    out.TargetPath = QDir(folder).filePath(name);

    QFile existing(out.TargetPath);
    const QFileInfo info(out.TargetPath);
    if (info.exists() && info.isFile()) {
        // Owner read and write are added so the existing file can be read for the backup and is
        // not left read-only.
        existing.setPermissions(existing.permissions() | QFile::ReadOwner | QFile::WriteOwner);
        if (request.Backup) {
            const QString backup = BackupPathFor(out.TargetPath);
            int error = 0;
            // A backup failure is only logged and does not stop the install. A file that cannot be
            // opened is reported as EACCES.
            if (!existing.open(QIODevice::ReadOnly))
                error = EACCES;
            else
                error = WriteFileAtomic(backup, existing.readAll());
            existing.close();
            if (error == 0)
                out.Log << QString("File '%1' backed up to '%2'.").arg(out.TargetPath, backup);
            else
                out.Log << "Backup of previous file failed: " + ErrorText(error);
        }
    }

    bool busy = false;
    const int error = WriteFileRetrying(out.TargetPath, request.Data, retry, &busy);
    if (error != 0) {
        // A busy failure gets the same "in use" text that OnBusy shows; any other failure shows
        // the path and the system's error text.
        out.Message =
            busy ? QString("The file '%1' is in use.  Please close it down now and then click the "
                           "OK button.")
                       .arg(out.TargetPath)
                 : QString("%1: %2").arg(out.TargetPath, ErrorText(error));
        out.Log << out.Message;
        return out;
    }
    out.Ok = true;
    out.Message = QString("File '%1' has successfully been received from server '%2'.")
                      .arg(out.TargetPath, request.Server);
    out.Log << out.Message;
    return out;
}

std::optional<TFileVersion> ParseFileVersion(const QString& text) {
    // Exactly four dot-separated parts are required, so "1.2.3" is refused. Each part is trimmed,
    // so a trailing newline read from the sidecar file does no harm.
    const QStringList parts = text.trimmed().split('.');
    if (parts.size() != 4)
        return std::nullopt;
    TFileVersion version{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = parts[i].trimmed().toUInt(&ok);
        // A negative, empty, non-numeric or over-65535 part refuses the whole version.
        if (!ok || value > 0xFFFF)
            return std::nullopt;
        version[size_t(i)] = quint16(value);
    }
    return version;
}

std::optional<TFileVersion> ReadInstalledVersion(const QString& file) {
    // Without the file itself, a left-over sidecar file is ignored.
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    QFile sidecar(file + ".version");
    if (!sidecar.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first line of the sidecar file counts, and its length is limited.
    return ParseFileVersion(QString::fromUtf8(sidecar.readLine(256)));
}

QString FileVersionText(const std::optional<TFileVersion>& version) {
    if (!version)
        return "Unavailable";
    const TFileVersion& v = *version;
    return QString("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

std::optional<QDateTime> ParseFileDate(const QString& text) {
    const QStringList parts = text.trimmed().split('/');
    // Six slash-separated integers are required; out-of-range values such as month 13 or hour 24
    // make QDate or QTime invalid and are refused.
    if (parts.size() != 6)
        return std::nullopt;
    int n[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        n[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QDate date(n[0], n[1], n[2]);
    const QTime time(n[3], n[4], n[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

TFileCheck CheckFileVersion(int section, const QString& file, const TFileVersion& scriptVersion) {
    TFileCheck check;
    const std::optional<TFileVersion> installed = ReadInstalledVersion(file);
    if (!installed) {
        check.Log =
            QString("Section [%1]: Unable to read version from file '%2' on user's computer.")
                .arg(section)
                .arg(file);
    } else if (*installed >= scriptVersion) {
        check.Log = QString("Section [%1]:  The same or newer version of file '%2' already exists "
                            "on the user's computer.")
                        .arg(section)
                        .arg(file);
    } else {
        check.Proceed = true;
        check.Log = QString("Section [%1]: File '%2' on computer is older (%3) than script file "
                            "version (%4).")
                        .arg(section)
                        .arg(file, FileVersionText(installed), FileVersionText(scriptVersion));
    }
    return check;
}

TFileCheck CheckFileDate(int section, const QString& file, const QDateTime& scriptDate) {
    TFileCheck check;
    const QFileInfo info(file);
    if (!info.isFile()) {
        check.Log = QString("Section [%1]: Unable to read date from file '%2' on user's computer.")
                        .arg(section)
                        .arg(file);
        return check;
    }
    // Milliseconds are dropped, so both the comparison and the log text work in the whole seconds
    // that the script's date gives.
    QDateTime modified = info.lastModified();
    modified.setTime(
        QTime(modified.time().hour(), modified.time().minute(), modified.time().second()));
    if (modified >= scriptDate) {
        check.Log = QString("Section [%1]:  The same or newer version of file '%2' already exists "
                            "on the user's computer.")
                        .arg(section)
                        .arg(file);
    } else {
        check.Proceed = true;
        check.Log = QString("Section [%1]: File '%2' on computer is older (%3) than script file "
                            "version (%4).")
                        .arg(section)
                        .arg(file, DateText(modified), DateText(scriptDate));
    }
    return check;
}

QString PendingMovesFile() {
    return QDir(SettingsFolder()).filePath("tolvar-pending-moves.txt");
}

QString RegisterMoveAtRestart(const QString& source, const QString& destination, bool* ok) {
    const auto failed = [&](const QString& reason) {
        if (ok)
            *ok = false;
        return QString("MoveFileEx from %1 to %2 failed.  Reason=%3")
            .arg(source, destination, reason);
    };
    const QString pair = source + destination;
    // A tab or line break in either path would split or corrupt a line of the pending-moves file,
    // so such a pair is refused. An empty destination is allowed and means deletion.
    if (source.isEmpty() || pair.contains('\t') || pair.contains('\n') || pair.contains('\r'))
        return failed("the paths are empty or hold a tab or line break");
    // The paths are made absolute, so the move does not depend on the working directory of the
    // later start.
    const QString from = QFileInfo(source).absoluteFilePath();
    const QString to =
        destination.isEmpty() ? QString() : QFileInfo(destination).absoluteFilePath();
    QDir().mkpath(SettingsFolder());
    QFile file(PendingMovesFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return failed(file.errorString());
    // The line is appended and flushed at once, so earlier registrations are kept and this one is
    // on disk before success is reported.
    if (file.write((from + '\t' + to + '\n').toUtf8()) < 0 || !file.flush())
        return failed(file.errorString());
    if (ok)
        *ok = true;
    return QString("MoveFileEx prepared: moving %1 to %2").arg(from, to);
}

QStringList CarryOutPendingMoves() {
    QStringList failures;
    QFile file(PendingMovesFile());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return failures;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    file.close();
    // The file is removed before any move is tried, so every line is attempted once, whether it
    // succeeds or not.
    file.remove();
    for (const QString& line : lines) {
        const QString source = line.section('\t', 0, 0);
        // Everything after the first tab is the destination; an empty destination means the source
        // is deleted.
        const QString destination = line.section('\t', 1);
        const QByteArray from = QFile::encodeName(source);
        int error = 0;
        if (destination.isEmpty()) {
            if (::unlink(from.constData()) != 0)
                error = errno;
        } else if (::rename(from.constData(), QFile::encodeName(destination).constData()) != 0) {
            error = errno;
            // rename cannot cross file systems, so the content is copied with WriteFileAtomic and
            // the source is then unlinked. A source that cannot be opened is reported as ENOENT.
            if (error == EXDEV) {
                QFile in(source);
                error = in.open(QIODevice::ReadOnly) ? WriteFileAtomic(destination, in.readAll())
                                                     : ENOENT;
                if (error == 0 && ::unlink(from.constData()) != 0)
                    error = errno;
            }
        }
        if (error != 0)
            failures << QString("MoveFileEx from %1 to %2 failed.  Reason=%3")
                            .arg(source, destination, ErrorText(error));
    }
    return failures;
}
