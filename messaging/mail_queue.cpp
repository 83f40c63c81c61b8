/*
 * Serves the queue window: listing the message files of a view, and resending, archiving or
 * deleting those the user picked by file name. Resend and archive load each message and save it
 * into the other folder, which moves it because SaveMsg deletes the file it came from. Delete also
 * removes the attachment copies inside the mail folder's Attachments tree that no message
 * remaining in any view still names, then the copy folders left empty.
 */
#include "messaging/mail_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "foundation/debug_log.h"
#include "foundation/utils.h"
#include "messaging/email_message.h"

namespace {

// A selected name must name a file directly inside the view's folder.
QString FileInView(const QString& view, const QString& name) {
    // Names with "/", "." or ".." are refused, so a picked name stays inside the view's folder; a
    // name that is no existing file gives an empty path too.
    if (name.isEmpty() || name.contains(u'/') || name == QStringLiteral(".") ||
        name == QStringLiteral(".."))
        return QString();
    const QString path = TEmailMessage::LongPathName(view) + name;
    return QFileInfo(path).isFile() ? path : QString();
}

// Canonical paths resolve symlinks and "..", and are empty for anything missing, which then counts
// as outside. The "/" added to the folder keeps "Attachments2" from passing for a folder inside
// "Attachments".
bool IsInside(const QString& path, const QString& folder) {
    const QString canonicalFolder = QDir(folder).canonicalPath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && !canonical.isEmpty() &&
           canonical.startsWith(canonicalFolder + u'/');
}

bool RemoveFile(const QString& path, bool toTrash) {
    // When moving to the trash fails, or is not asked for, the file is deleted outright.
    if (toTrash && QFile::moveToTrash(path))
        return true;
    return DeleteFileChecked(QStringLiteral("DeleteMessages"), path);
}

// The attachment copies that messages other than those given still name: a re-sent message, or
// one made in the same second as another, shares the copies of the one it came from.
QStringList NamedElsewhere(const QStringList& leaving) {
    QStringList named;
    for (const QString& view : {kOutbox, kSentItems, kArchive}) {
        for (const QString& file : QueueFiles(view)) {
            // The messages being deleted are skipped, so copies shared only among them can still
            // go.
            if (leaving.contains(QFileInfo(file).absoluteFilePath()))
                continue;
            TEmailMessage other;
            if (!other.LoadMsg(file))
                continue;
            for (const QString& attachment : other.FileAttachments)
                named.append(QFileInfo(attachment).absoluteFilePath());
        }
    }
    return named;
}

} // namespace

QStringList QueueFiles(const QString& view) {
    QDir dir(TEmailMessage::LongPathName(view));
    QStringList files;
    for (const QString& name : dir.entryList(QStringList{QStringLiteral("*.txt")}, QDir::Files,
                                             QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

QStringList QueueRows(const QString& view) {
    std::vector<std::pair<QString, QString>> rows;
    for (const QString& file : QueueFiles(view)) {
        DebugLog(QStringLiteral("file: \"") + file + u'"');
        TEmailMessage message;
        // The result is ignored: a file that opens but is no message still gets a row, with only
        // its file name, so it can be deleted.
        message.LoadMsg(file);
        // Sent messages are keyed by 1000000 minus their send time in fixed-point form, so a later
        // send gives a smaller key and lists first; unsent ones are keyed by first recipient name.
        // The stable sort keeps file-name order among equal keys.
        const QString key = message.DateTimeSent != 0
                                ? QString::asprintf("%10.8f", 1000000 - message.DateTimeSent)
                                : message.RecipientAt(0).Name;
        const QString row = message.GridDataFormat();
        rows.emplace_back(key + u'|' + row, row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QStringList out;
    for (const auto& row : rows)
        out.append(row.second);
    return out;
}

int ResendMessages(const QString& view, const QStringList& names) {
    if (view == kOutbox)
        return 0;
    int done = 0;
    for (const QString& name : names) {
        const QString path = FileInView(view, name);
        TEmailMessage message;
        if (path.isEmpty() || !message.LoadMsg(path))
            continue;
        // The Outbox copy starts with no error and no send time, like a message never tried.
        message.LastError = 0;
        message.LastErrorMsg.clear();
        message.DateTimeSent = 0;
        if (message.SaveMsg(kOutbox))
            ++done;
    }
    return done;
}

int ArchiveMessages(const QString& view, const QStringList& names) {
    if (view != kSentItems)
        return 0;
    int done = 0;
    for (const QString& name : names) {
        const QString path = FileInView(view, name);
        TEmailMessage message;
        if (!path.isEmpty() && message.LoadMsg(path) && message.SaveMsg(kArchive))
            ++done;
    }
    return done;
}

int DeleteMessages(const QString& view, const QStringList& names, bool toTrash) {
    const QString attachmentRoot = MailFolder() + QStringLiteral("/Attachments");
    QStringList leaving;
    // All picked messages are gathered first, so the scan of every view ignores all of them at
    // once.
    for (const QString& name : names)
        if (const QString path = FileInView(view, name); !path.isEmpty())
            leaving.append(QFileInfo(path).absoluteFilePath());
    const QStringList stillNamed = NamedElsewhere(leaving);
    QStringList folders;
    int done = 0;
    for (const QString& name : names) {
        const QString path = FileInView(view, name);
        if (path.isEmpty())
            continue;
        TEmailMessage message;
        message.LoadMsg(path);
        // Only our own copies go: a message file naming a path elsewhere (or climbing out with
        // "..") must not make us delete the user's files.
        for (const QString& attachment : message.FileAttachments) {
            if (!IsInside(attachment, attachmentRoot) ||
                stillNamed.contains(QFileInfo(attachment).absoluteFilePath()))
                continue;
            const QString folder = QFileInfo(attachment).absolutePath();
            if (!folders.contains(folder))
                folders.append(folder);
            RemoveFile(attachment, toTrash);
        }
        if (RemoveFile(path, toTrash))
            ++done;
    }
    for (const QString& folder : folders)
        QDir().rmdir(folder); // only when empty
    return done;
}
