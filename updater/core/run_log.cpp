/*
 * Appends timestamped lines to a per-program run log and picks the folder that log lives in.
 */
#include "updater/core/run_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ctime>

// For folder "/tmp", name "tool" and a campaign run the path is "/tmp/tool_Campaign.log".
TRunLog::TRunLog(const QString& folder, const QString& executableName, bool campaign)
    : fPath(QDir(folder).filePath(executableName +
                                  (campaign ? QStringLiteral("_Campaign") : QString()) +
                                  QStringLiteral(".log"))) {}

bool TRunLog::Write(const QString& message) {
    // The file is opened and closed on every call, so no handle is held between lines.
    QFile file(fPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        fLastError = QStringLiteral("Unable to open the log file %1: %2")
                         .arg(QDir::toNativeSeparators(fPath), file.errorString());
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static one.
    localtime_r(&now, &local);
    char stamp[128] = {};
    std::strftime(stamp, sizeof stamp, "%c", &local);
    const QByteArray line = QByteArray(stamp) + '\t' + message.toUtf8() + '\n';
    // A short write counts as failure; fLastError is cleared only once a line was fully written.
    if (file.write(line) != line.size()) {
        fLastError = file.errorString();
        return false;
    }
    fLastError.clear();
    return true;
}

QString RunLogFolder(const QString& clientFolder, const QString& settingsFile) {
    // A compile-time relative path from the program folder is checked; only when it names an
    // existing folder are the logs moved to the settings file's folder, which is created if
    // needed.
    const QString shared =
        QDir::cleanPath(clientFolder + QStringLiteral("/" KESTROVA_RESOURCES_FROM_BIN));
    if (!QFileInfo(shared).isDir())
        return clientFolder;
    const QString folder = QFileInfo(settingsFile).absolutePath();
    QDir().mkpath(folder);
    return folder;
}
