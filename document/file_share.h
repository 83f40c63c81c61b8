#pragma once

#include <QString>
#include <functional>
#include <optional>


enum TFileStatus : int { fsReadWrite, fsReadonly, fsReadOnlyNoChange };

// Several program copies may open one roster file. Each keeps a status file in a sync folder
// beside the roster (Club.ros uses Club.sync); a status refreshed within the last two minutes
// is valid, and a valid read-write status of another copy makes this copy read-only.

struct TAccessControlRecord {
    QString User;
    double FirstAccessed = 0;
    double LastAccessed = 0;
    TFileStatus FileStatus = fsReadWrite;
    QString Filename;
    bool Valid = false;
    bool DontAsk = false;
};

struct TShareStatus {
    TFileStatus FileStatus = fsReadWrite;
    QString RWUserID;
    // Set when the status could not be written; the file is then read-only.
    QString Error;
};

class TFileShare {
public:
    TFileShare();

    // Who this copy is: "User=" text and the status file's name.
    QString UserName;
    QString ComputerName;
    QString InstanceName;
    // The clock, as a day serial; tests move it.
    std::function<double()> Now;

    static QString SyncFolder(const QString& rosterFile);
    QString OwnStatusFile(const QString& rosterFile) const;
    QString UserText() const;

    // Rewrites this copy's status file, keeping its first-access time.
    bool PutFileShareStatus(const QString& rosterFile, TFileStatus status, QString* error);
    // Decides this copy's access from the valid status files of the folder, removes stale ones
    // and writes this copy's own status.
    TShareStatus GetFileShareStatus(const QString& rosterFile);
    void DeleteFileShareStatus(const QString& rosterFile);
    // The user of another copy that holds the file read-write now (a valid status), or empty.
    // Looks only: nothing is written or removed.
    QString WriterOf(const QString& rosterFile) const;

    static std::optional<TAccessControlRecord> ReadStatusFile(const QString& path);
    static bool WriteStatusFile(const QString& path, const TAccessControlRecord& record,
                                QString* error);
};

// Two minutes, as a fraction of a day.
inline constexpr double kShareStatusValidity = 0.00138889;
