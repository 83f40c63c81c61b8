#pragma once

#include "updater/core/file_install.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct TZipInstallRequest {
    QString ArchiveName;  // the "Zipfile=" name, shown in the texts
    QString TargetFolder; // already expanded; empty means the program's folder
    QString Server;
    QString SaveAs; // "<SaveAs=...>" path, already expanded; empty when not given
    QByteArray Data;
};

// Unpacks an archive held in memory into the target folder: stored and deflated entries,
// sub-folders created, existing files replaced atomically. Every entry name is checked before
// anything is written: an absolute name, a ".." component, or a name that leads out of the
// target folder through an existing symbolic link refuses the whole archive, and every entry is
// read and checked before the first file is replaced, so a damaged entry, or one that would put a
// file where a folder is (or the other way round), changes nothing.
TInstallOutcome InstallZipArchive(const TZipInstallRequest& request, const TWriteRetry& retry = {});

// The entry name as a path relative to the target folder ("" for the folder itself), or nothing
// when it is absolute or climbs out with "..". Backslashes count as separators.
std::optional<QString> SafeEntryPath(const QString& entryName);
