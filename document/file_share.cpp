#include "document/file_share.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "foundation/utils.h"

namespace {

// Rosters are made on Auto Fill's worker threads too, so the answer goes into a buffer of our
// own rather than the C library's shared one.
QString LoginName() {
    passwd entry{};
    passwd* pw = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &pw) == 0 && pw &&
        pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER", QStringLiteral("user"));
}

// A status file is four short lines; anything much larger is not one.
constexpr qint64 kMaxStatusFileSize = 64 * 1024;

// Reads a regular file of at most kMaxStatusFileSize bytes. The sync folder is open to everyone
// who shares the roster: a named pipe left there would block a plain open until someone writes
// to it, and a device or a huge file would be read without end.
std::optional<QByteArray> ReadSmallRegularFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> data;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxStatusFileSize) {
        QByteArray bytes;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                data = bytes;
            if (n <= 0)
                break;
            bytes.append(chunk, qsizetype(n));
            if (bytes.size() > kMaxStatusFileSize) // grew since it was looked at
                break;
        }
    }
    ::close(fd);
    return data;
}

// Writes a new file beside path and renames it over path. The rename replaces whatever has the
// name, a symbolic link included: a link someone else put in the shared sync folder in place of
// our status file must not carry the status into the file it points to.
bool ReplaceWithoutFollowing(const QString& path, const QByteArray& data, QString* error) {
    const auto fail = [&](int code) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(code)));
        return false;
    };
    QByteArray temp = QFile::encodeName(QFileInfo(path).absolutePath() + "/.status-XXXXXX");
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(errno);
    qsizetype done = 0;
    int code = 0;
    while (done < data.size() && code == 0) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n >= 0)
            done += n;
        else if (errno != EINTR)
            code = errno;
    }
    // Readable by the other copies as the umask allows, as any file the program makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (code == 0 && ::fchmod(fd, 0666 & ~mask) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temp.constData());
        return fail(code);
    }
    return true;
}

QString ValueOf(const QString& line, const QString& name) {
    return line.startsWith(name + '=') ? line.mid(name.size() + 1) : QString();
}

} // namespace

TFileShare::TFileShare()
    : UserName(LoginName()), ComputerName(QSysInfo::machineHostName()),
      InstanceName(UserName + QString::number(QCoreApplication::applicationPid())),
      Now(&NowSerial) {}

QString TFileShare::SyncFolder(const QString& rosterFile) {
    return rosterFile.left(rosterFile.size() - 3) + QStringLiteral("sync");
}

QString TFileShare::OwnStatusFile(const QString& rosterFile) const {
    return SyncFolder(rosterFile) + '/' + InstanceName + QStringLiteral(".txt");
}

QString TFileShare::UserText() const {
    return UserName + QStringLiteral(" on computer ") + ComputerName;
}

std::optional<TAccessControlRecord> TFileShare::ReadStatusFile(const QString& path) {
    auto bytes = ReadSmallRegularFile(path);
    if (!bytes)
        return std::nullopt;
    TAccessControlRecord r;
    r.Filename = path;
    bool haveLast = false;
    for (const QString& line : SplitLines(DecodeText(*bytes))) {
        try {
            if (line.startsWith(QLatin1String("User=")))
                r.User = ValueOf(line, QStringLiteral("User"));
            else if (line.startsWith(QLatin1String("FirstAccessed=")))
                r.FirstAccessed = RealFromText(ValueOf(line, QStringLiteral("FirstAccessed")));
            else if (line.startsWith(QLatin1String("LastAccessed="))) {
                r.LastAccessed = RealFromText(ValueOf(line, QStringLiteral("LastAccessed")));
                haveLast = true;
            } else if (line.startsWith(QLatin1String("FileStatus="))) {
                const int s = StrToIntLoose(ValueOf(line, QStringLiteral("FileStatus")));
                r.FileStatus = s >= fsReadWrite && s <= fsReadOnlyNoChange
                                   ? static_cast<TFileStatus>(s)
                                   : fsReadonly;
            }
        } catch (const EConvertError&) {
            // A damaged status reads as stale.
            haveLast = false;
        }
    }
    if (!haveLast)
        r.LastAccessed = 0;
    return r;
}

bool TFileShare::WriteStatusFile(const QString& path, const TAccessControlRecord& record,
                                 QString* error) {
    const QString text =
        QStringLiteral("User=%1\r\nFirstAccessed=%2\r\nLastAccessed=%3\r\n"
                       "FileStatus=%4\r\n")
            .arg(record.User, RealText(record.FirstAccessed), RealText(record.LastAccessed))
            .arg(static_cast<int>(record.FileStatus));
    return ReplaceWithoutFollowing(path, text.toUtf8(), error);
}

bool TFileShare::PutFileShareStatus(const QString& rosterFile, TFileStatus status, QString* error) {
    const QString folder = SyncFolder(rosterFile);
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Cannot create the file-sharing folder %1").arg(folder);
        return false;
    }
    const QString own = OwnStatusFile(rosterFile);
    const double now = Now();
    TAccessControlRecord record;
    if (auto old = ReadStatusFile(own); old && old->FirstAccessed > 0)
        record.FirstAccessed = old->FirstAccessed;
    else
        record.FirstAccessed = now;
    record.User = UserText();
    record.LastAccessed = now;
    record.FileStatus = status;
    return WriteStatusFile(own, record, error);
}

TShareStatus TFileShare::GetFileShareStatus(const QString& rosterFile) {
    TShareStatus result;
    const QString folder = SyncFolder(rosterFile);
    const QString ownName = QFileInfo(OwnStatusFile(rosterFile)).fileName();
    const double now = Now();

    std::optional<TAccessControlRecord> own;
    std::optional<TAccessControlRecord> candidate;
    QStringList stale;
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : entries) {
        const QString path = folder + '/' + name;
        auto record = ReadStatusFile(path);
        if (!record)
            continue;
        record->Valid = now - record->LastAccessed < kShareStatusValidity;
        if (!record->Valid) {
            stale << path;
            continue;
        }
        if (name == ownName) {
            own = record;
            if (record->FileStatus == fsReadWrite)
                break;
            continue;
        }
        if (record->FileStatus == fsReadWrite) {
            result.FileStatus = fsReadonly;
            result.RWUserID = record->User;
            break;
        }
        // A copy that stays read-only for good ("/READONLY", or it declined to reload) never
        // takes write access, so it must not keep the others waiting for it.
        if (record->FileStatus == fsReadonly &&
            (!candidate || record->FirstAccessed < candidate->FirstAccessed))
            candidate = record;
    }

    if (own && own->FileStatus == fsReadOnlyNoChange) {
        result.FileStatus = fsReadOnlyNoChange;
    } else if (candidate && result.FileStatus == fsReadWrite) {
        const double ownFirst = own ? own->FirstAccessed : now;
        if (candidate->FirstAccessed < ownFirst) {
            result.FileStatus = fsReadonly;
            result.RWUserID = candidate->User;
        }
    }

    for (const QString& path : stale) {
        if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) && QFile::remove(path))
            DebugLog(QStringLiteral("Removed stale file-sharing status ") + path);
    }

    QString error;
    if (!PutFileShareStatus(rosterFile, result.FileStatus, &error)) {
        // Without a status of our own the other copies cannot see us: never work read-write.
        result.FileStatus = fsReadonly;
        result.Error = QStringLiteral("The file-sharing status in %1 cannot be written, so the "
                                      "file is open read-only. %2")
                           .arg(folder, error);
        DebugLog(result.Error);
    }
    return result;
}

QString TFileShare::WriterOf(const QString& rosterFile) const {
    const QString folder = SyncFolder(rosterFile);
    const QString ownName = QFileInfo(OwnStatusFile(rosterFile)).fileName();
    const double now = Now();
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : entries) {
        if (name == ownName)
            continue;
        auto record = ReadStatusFile(folder + '/' + name);
        if (record && record->FileStatus == fsReadWrite &&
            now - record->LastAccessed < kShareStatusValidity)
            return record->User;
    }
    return QString();
}

void TFileShare::DeleteFileShareStatus(const QString& rosterFile) {
    QFile::remove(OwnStatusFile(rosterFile));
}
