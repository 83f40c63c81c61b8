#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The local mirror folder of a web share: the copies of its files, and for each what this
// program last exchanged with the share, so that a copy holding changes that never reached the
// share is recognised and kept instead of being overwritten.
class TWebShareMirror {
public:
    explicit TWebShareMirror(QString folder);

    const QString& Folder() const { return fFolder; }
    // Where kept copies of unsent changes go: a folder of the mirror whose files open as
    // ordinary local rosters.
    QString KeptFolder() const;

    // The local path of a remote name; nothing, with the reason, for a name that is not one
    // plain file name of the folder.
    std::optional<QString> PathFor(const QString& name, QString* why = nullptr) const;

    // Replaces the mirror's file of that name whole, making the folder when missing.
    bool Write(const QString& name, const QByteArray& bytes, QString* error = nullptr) const;

    struct TSyncState {
        bool Known = false;
        // The remote file's ETag when the share gives one.
        QString ETag;
        // The SHA-256 of the bytes last downloaded or uploaded.
        QByteArray Sha256;
    };
    TSyncState State(const QString& name) const;
    bool SetState(const QString& name, const TSyncState& state, QString* error = nullptr);
    void ForgetState(const QString& name);

    // The copy exists and is not what was last downloaded or uploaded (or nothing is known of
    // it): replacing it would lose changes.
    bool HasUnsentChanges(const QString& name) const;
    // Copies the local file to the kept folder as "Name (yyyy-MM-dd hh-mm-ss).ext"; the new
    // path, or empty with the reason.
    QString KeepDatedCopy(const QString& name, QString* error = nullptr) const;

    static QByteArray Sha256OfFile(const QString& path);

private:
    QString StateFile(const QString& name) const;

    QString fFolder;
};
