#include "foundation/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <mutex>

#include "foundation/config.h"
#include "foundation/date_format.h"
#include "foundation/utils.h"

namespace {

std::atomic<int> gDebugFlags{0};
std::mutex gLogFileMutex;
// Opening the configuration may itself log; such a line must not come back here.
thread_local bool tInLogFile = false;

void WriteLogFile(const QString& msg, double now) {
    if (tInLogFile)
        return;
    tInLogFile = true;
    struct TReset {
        ~TReset() { tInLogFile = false; }
    } reset;
    const QString path = ConfigFiles().LogFile();
    if (path.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(gLogFileMutex);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (msg == QLatin1String("CLR")) {
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            file.close();
        return;
    }
    // Created for its owner alone: a diagnostic line may still say more than others should read.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    const QString line =
        LocaleShortDate(now) + u' ' + LocaleLongTime(now) + QStringLiteral("> ") + msg + u'\n';
    file.write(line.toUtf8());
}

} // namespace

int DebugFlags() {
    return gDebugFlags.load(std::memory_order_relaxed);
}

void SetDebugFlags(int flags) {
    gDebugFlags.store(flags, std::memory_order_relaxed);
}

void DebugLog(const QString& msg) {
    // Diagnostics must never take the program down, whatever state the front end is in.
    try {
        const int flags = DebugFlags();
        const double now = NowSerial();
        if ((flags & dfDebug) || msg.startsWith(u'#')) {
            TUserInteraction& ui = UserInteraction();
            if (msg == QLatin1String("CLR")) {
                ui.LogWindowClear();
            } else {
                QString line = LocaleLongTime(now) + u' ' + msg;
                if (ui.KeyIsDown(vkShift))
                    line.prepend(u'>');
                ui.LogWindowLine(line);
            }
        }
        if (flags & dfLog)
            WriteLogFile(msg, now);
    } catch (...) {
    }
}
