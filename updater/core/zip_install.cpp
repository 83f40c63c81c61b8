/*
 * Unpacks an archive held in memory into a target folder in stages. It first saves the raw bytes
 * to SaveAs when given, then opens the buffer with libzip and makes four passes over the entries:
 * name checks, a file/folder clash check, a trial inflation of every file, and finally the
 * writing. Any failure returns early with Ok false and a Message that is also appended to Log;
 * only a completed final pass sets Ok. The list of relative paths built in the first pass is
 * indexed by entry number in every later pass, so it holds exactly one item per entry.
 */
#include "updater/core/zip_install.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// zip_discard closes without writing anything back, which is all a read-only archive needs.
struct TZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TZipPtr = std::unique_ptr<zip_t, TZipCloser>;

// Example: with root "/opt/app", "/opt/app/x" is inside but "/opt/apps" is not, because the prefix
// test requires "/opt/app/".
bool IsInside(const QString& path, const QString& root) {
    return path == root || root == "/" || path.startsWith(root + '/');
}

// Follows every part of the entry's path that already exists on disk, so that a symbolic link
// placed in the target folder cannot carry an entry elsewhere. The last part of a file entry is
// not followed: the atomic rename replaces a link there instead of writing through it.
bool StaysInside(const QString& root, const QString& relative, bool isFolder) {
    // Example: for the file entry "a/b/c.txt" only root/a and root/a/b are resolved; the walk
    // stops early at the first part that does not exist yet, since it will be created fresh.
    const QStringList parts = relative.split('/', Qt::SkipEmptyParts);
    QString path = root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += '/' + parts[i];
        const bool last = i == parts.size() - 1;
        if (last && !isFolder)
            break;
        const QFileInfo info(path);
        // A dangling link does not exist but is a link; its canonical path is empty, so the entry
        // is refused.
        if (!info.exists() && !info.isSymLink())
            break;
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !IsInside(real, root))
            return false;
    }
    return true;
}

// A null name becomes an empty string, which SafeEntryPath rejects.
QString EntryName(zip_t* archive, zip_uint64_t index) {
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
}

// Returns 0 or a libzip error code. Without data the entry is only inflated and checked.
int ReadEntry(zip_t* archive, zip_uint64_t index, QByteArray* data) {
    // Reads in 64 KiB chunks; the loop ends on 0 at the end of the data or on a negative result,
    // and only a negative result is turned into an error code.
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return zip_error_code_zip(zip_get_error(archive));
    char chunk[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, chunk, sizeof chunk)) > 0)
        if (data)
            data->append(chunk, qsizetype(n));
    const int error = n < 0 ? zip_error_code_zip(zip_file_get_error(file)) : 0;
    zip_fclose(file);
    return error;
}

} // namespace

// Examples: "./x//y/" gives "x/y", "./" gives "" (the folder itself), while "a\..\b" and "/etc"
// are refused.
std::optional<QString> SafeEntryPath(const QString& entryName) {
    QString name = entryName;
    name.replace('\\', '/');
    if (name.isEmpty() || name.startsWith('/') || name.contains(QChar(0)))
        return std::nullopt;
    // Refuses drive-letter names such as "C:/x" or "c:x".
    if (name.size() >= 2 && name[1] == ':' && name[0].isLetter())
        return std::nullopt;
    QStringList kept;
    for (const QString& part : name.split('/', Qt::SkipEmptyParts)) {
        if (part == "..")
            return std::nullopt;
        if (part != ".")
            kept << part;
    }
    return kept.join('/');
}

TInstallOutcome InstallZipArchive(const TZipInstallRequest& request, const TWriteRetry& retry) {
    TInstallOutcome out;
    // TargetPath is set before any step can fail, so every outcome names the folder.
    const QString folder = request.TargetFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : request.TargetFolder;
    out.TargetPath = folder;

    // A failed SaveAs copy is only logged with the system error text; the unpacking still goes on.
    if (!request.SaveAs.isEmpty()) {
        QDir().mkpath(QFileInfo(request.SaveAs).absolutePath());
        const int error = WriteFileAtomic(request.SaveAs, request.Data);
        if (error != 0)
            out.Log << QString("%1: %2").arg(request.SaveAs,
                                             QString::fromLocal8Bit(std::strerror(error)));
    }

    out.Log << QString("Zip file '%1' downloaded - length=%2 bytes")
                   .arg(request.ArchiveName)
                   .arg(request.Data.size());
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source does not take over the bytes, so request.Data must stay alive as long as
    // the archive does.
    zip_source_t* source = zip_source_buffer_create(request.Data.constData(),
                                                    zip_uint64_t(request.Data.size()), 0, &error);
    TZipPtr archive(source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
    if (!archive) {
        // Once opened, the archive owns the source; it is freed here only when opening failed.
        if (source)
            zip_source_free(source);
        out.Message = QString("Opening zip catalogue failed!  Downloaded file %1 was not "
                              "processed!(Cause code=%2).")
                          .arg(request.ArchiveName)
                          .arg(zip_error_code_zip(&error));
        zip_error_fini(&error);
        out.Log << out.Message;
        return out;
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    out.Log << QString("Zipfile %1 opened with %2 entries").arg(request.ArchiveName).arg(count);

    // Records the failure and returns a copy of the outcome, so each call site can simply return
    // its result.
    const auto unzipFailed = [&](const QString& entry, int code) {
        out.Message = QString("Unable to unzip file '%1' to target folder '%2' - zip error code "
                              "%3!\r\nThe update process was not completed.")
                          .arg(entry, folder)
                          .arg(code);
        out.Log << out.Message;
        return out;
    };

    // The folder must exist first: canonicalFilePath of a missing path is empty, and root is
    // compared against canonical paths.
    if (!QDir().mkpath(folder))
        return unzipFailed(request.ArchiveName, ZIP_ER_WRITE);
    const QString root = QFileInfo(folder).canonicalFilePath();
    QStringList relative;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = EntryName(archive.get(), zip_uint64_t(i));
        const std::optional<QString> path = SafeEntryPath(name);
        const bool isFolder = name.endsWith('/') || name.endsWith('\\');
        if (!path || !StaysInside(root, *path, isFolder)) {
            out.Message = QString("Zip file '%1' holds the entry '%2', which leads outside the "
                                  "target folder '%3'. Nothing was extracted.")
                              .arg(request.ArchiveName, name, folder);
            out.Log << out.Message;
            return out;
        }
        relative << *path;
    }

    // A file where a folder must go, or a folder where a file must go, would stop the unpacking
    // halfway; it is found here, before anything is replaced.
    QSet<QString> files;
    QSet<QString> folders;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = EntryName(archive.get(), zip_uint64_t(i));
        // An entry whose relative path is empty names the target folder itself and is treated as a
        // folder.
        const bool isFolder = name.endsWith('/') || name.endsWith('\\') || relative[i].isEmpty();
        const QStringList parts = relative[i].split('/', Qt::SkipEmptyParts);
        bool clash = false;
        QString prefix;
        // Folders register every part of their path; files register only their parent parts.
        // Example: a file entry "lib" plus "lib/x.so" clashes in either order, through files or
        // through folders.
        for (qsizetype p = 0; p < parts.size() - (isFolder ? 0 : 1); ++p) {
            prefix += (p > 0 ? "/" : "") + parts[p];
            const QFileInfo onDisk(QDir(root).filePath(prefix));
            clash = clash || files.contains(prefix) || (onDisk.exists() && !onDisk.isDir());
            folders.insert(prefix);
        }
        if (!isFolder) {
            const QFileInfo onDisk(QDir(root).filePath(relative[i]));
            // A symbolic link to a folder is no clash at a file's place, because the atomic rename
            // replaces the link.
            clash =
                clash || folders.contains(relative[i]) || (onDisk.isDir() && !onDisk.isSymLink());
            files.insert(relative[i]);
        }
        if (clash)
            return unzipFailed(name, ZIP_ER_EXISTS);
    }

    // Every entry is inflated and its checksum verified before the first file is replaced: a
    // damaged entry late in the archive must not leave the program half old and half new. Each
    // is inflated again when it is written, so only one entry is held in memory at a time.
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = EntryName(archive.get(), zip_uint64_t(i));
        // Folder entries hold no data to check.
        if (name.endsWith('/') || name.endsWith('\\') || relative[i].isEmpty())
            continue;
        if (const int code = ReadEntry(archive.get(), zip_uint64_t(i), nullptr))
            return unzipFailed(name, code);
    }

    QStringList extracted;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = EntryName(archive.get(), zip_uint64_t(i));
        const QString path = QDir(root).filePath(relative[i]);
        if (name.endsWith('/') || name.endsWith('\\') || relative[i].isEmpty()) {
            // mkpath creates any missing parents and also succeeds for a folder that already
            // exists.
            if (!QDir().mkpath(path))
                return unzipFailed(name, ZIP_ER_WRITE);
        } else {
            QByteArray data;
            if (const int code = ReadEntry(archive.get(), zip_uint64_t(i), &data))
                return unzipFailed(name, code);
            if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                return unzipFailed(name, ZIP_ER_WRITE);
            // A nonzero result from WriteFileRetrying is reported in place of a zip error code.
            if (const int code = WriteFileRetrying(path, data, retry))
                return unzipFailed(name, code);
        }
        // Folder entries are listed too, so the count in the message covers folders as well as
        // files.
        extracted << relative[i];
    }

    out.Ok = true;
    const QString text = "%1 files out of %2 in the zip were successfully extracted from file "
                         "'%3' from server %4:\r\n\r\n%5";
    const QString done = QString::number(extracted.size());
    const QString total = QString::number(count);
    out.Message =
        text.arg(done, total, request.ArchiveName, request.Server, extracted.join("\r\n"));
    // The log line turns the blank line into a space and joins the names with commas instead of
    // line breaks.
    out.Log << QString(text)
                   .replace("\r\n\r\n", " ")
                   .arg(done, total, request.ArchiveName, request.Server, extracted.join(", "));
    return out;
}
