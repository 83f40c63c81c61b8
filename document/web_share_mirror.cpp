/*
 * Keeps the local mirror folder of the web share: the copies of the share's files, a hidden state
 * file per copy and a "Local changes" folder of dated copies. The state file records the share's
 * ETag and the SHA-256 a copy was based on. HasUnsentChanges compares that hash with the copy's
 * current one, and KeepDatedCopy saves a copy before it is replaced. Names go through
 * ValidRemoteName or PathFor before any path is built.
 */
#include "document/web_share_mirror.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "document/web_share_names.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "foundation/utils.h"

// The folder is made absolute and cleaned once, so every path built from it has the same form.
TWebShareMirror::TWebShareMirror(QString folder)
    : fFolder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())) {}

QString TWebShareMirror::KeptFolder() const {
    return fFolder + QStringLiteral("/Local changes");
}

std::optional<QString> TWebShareMirror::PathFor(const QString& name, QString* why) const {
    return PathInFolder(fFolder, name, why);
}

// A hidden file beside the copy; for example, "team.ros" gets "/.team.ros.webshare" in the mirror
// folder.
QString TWebShareMirror::StateFile(const QString& name) const {
    return fFolder + QStringLiteral("/.") + name + QStringLiteral(".webshare");
}

bool TWebShareMirror::Write(const QString& name, const QByteArray& bytes, QString* error) const {
    const auto path = PathFor(name, error);
    if (!path)
        return false;
    if (!QDir().mkpath(fFolder)) {
        if (error)
            *error = QStringLiteral("Unable to create the folder %1").arg(fFolder);
        return false;
    }
    return AtomicWriteFile(*path, bytes, error);
}

TWebShareMirror::TSyncState TWebShareMirror::State(const QString& name) const {
    TSyncState state;
    if (!ValidRemoteName(name))
        return state;
    const auto bytes = ReadWholeFile(StateFile(name));
    if (!bytes)
        return state;
    for (const QString& line : SplitLines(QString::fromUtf8(*bytes))) {
        if (line.startsWith(QLatin1String("ETag=")))
            state.ETag = line.mid(5);
        else if (line.startsWith(QLatin1String("SHA256=")))
            state.Sha256 = QByteArray::fromHex(line.mid(7).toLatin1());
    }
    // Known holds only for a full 32-byte hash; a missing file, a missing line or bad hex leaves
    // the state unknown.
    state.Known = state.Sha256.size() == 32;
    return state;
}

bool TWebShareMirror::SetState(const QString& name, const TSyncState& state, QString* error) {
    if (!ValidRemoteName(name, error))
        return false;
    const QByteArray text =
        "ETag=" + state.ETag.toUtf8() + "\nSHA256=" + state.Sha256.toHex() + "\n";
    // The result of mkpath is not checked; a missing folder shows up as a failure of the write.
    QDir().mkpath(fFolder);
    return AtomicWriteFile(StateFile(name), text, error);
}

void TWebShareMirror::ForgetState(const QString& name) {
    if (ValidRemoteName(name))
        QFile::remove(StateFile(name));
}

// Returns an empty array when the file cannot be opened or read.
QByteArray TWebShareMirror::Sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

bool TWebShareMirror::HasUnsentChanges(const QString& name) const {
    const auto path = PathFor(name);
    if (!path || !QFileInfo(*path).isFile())
        return false;
    const TSyncState state = State(name);
    // A copy with no known base always counts as changed; a copy that is missing never does.
    return !state.Known || Sha256OfFile(*path) != state.Sha256;
}

QString TWebShareMirror::KeepDatedCopy(const QString& name, QString* error) const {
    const auto path = PathFor(name, error);
    if (!path)
        return QString();
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    // The extension is split off only at a dot past the first character. For example, "team.ros"
    // yields "team (stamp).ros", while ".ros" keeps its whole name as the base.
    const qsizetype point = name.lastIndexOf(u'.');
    const QString base = point > 0 ? name.left(point) : name;
    const QString ext = point > 0 ? name.mid(point) : QString();
    if (!QDir().mkpath(KeptFolder())) {
        if (error)
            *error = QStringLiteral("Unable to create the folder %1").arg(KeptFolder());
        return QString();
    }
    const auto bytes = ReadWholeFile(*path, error);
    if (!bytes)
        return QString();
    // Adds " 2", " 3" and so on inside the brackets until the name is free, so two copies within
    // the same second do not collide.
    for (int n = 1;; ++n) {
        const QString candidate = KeptFolder() + u'/' + base + QStringLiteral(" (") + stamp +
                                  (n > 1 ? QStringLiteral(" %1").arg(n) : QString()) + u')' + ext;
        if (QFileInfo::exists(candidate))
            continue;
        return AtomicWriteFile(candidate, *bytes, error) ? candidate : QString();
    }
}
