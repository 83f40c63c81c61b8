#include "app/gui/web_update.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include "app/gui/qt_interaction.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/utils.h"

namespace {

// The number of processes that own a top-level window; -1 when the desktop does not say.
int WindowOwnerCount() {
    const QList<TDesktopWindow> windows = DesktopWindows();
    if (windows.isEmpty())
        return -1;
    QSet<qint64> owners;
    for (const TDesktopWindow& w : windows)
        owners.insert(w.pid != 0 ? w.pid : -qint64(w.id));
    return int(owners.size());
}

void Pause100ms() {
    QCoreApplication::processEvents();
    QThread::msleep(100);
}

bool ProcessAlive(qint64 pid) {
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

int CallWebUpdate(const QString& url) {
    const int startCount = WindowOwnerCount();
    const QString folder = ConfigFiles().ProgramDir();
    const QString program = QDir(folder).filePath(QStringLiteral("tolvar"));
    qint64 pid = 0;
    const bool started =
        QFileInfo(program).isExecutable() && QProcess::startDetached(program, {url}, folder, &pid);
    const int result = started ? 0 : -1;

    if (started) {
        QElapsedTimer clock;
        clock.start();
        if (startCount >= 0) {
            // tolvar shows its windows while it works: first wait for them to appear, then
            // while they are there. A download that has completed keeps its window until the
            // user closes it, so that one is waited for beyond 10 seconds.
            while (clock.elapsed() < 5000 && WindowOwnerCount() == startCount)
                Pause100ms();
            while (WindowOwnerCount() > startCount) {
                if (clock.elapsed() > 10000 &&
                    FindWindowByTitle(QStringLiteral("*kvupd*.zip completed")) == 0)
                    break;
                Pause100ms();
            }
        } else {
            // No window list to watch: wait for the process itself, within the same 10 seconds.
            while (clock.elapsed() < 10000 && ProcessAlive(pid))
                Pause100ms();
        }
    }
    DebugLog(QStringLiteral("Tolvar(") + url + QStringLiteral(") return code=") +
             QString::number(result));
    return result;
}

QString TolvarSettingsFile() {
    QString folder = qEnvironmentVariable("KESTROVA_USER_CONFIG_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
                 kProductName;
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath() + QStringLiteral("/tolvar.ini"));
}

bool ResetUpdateCounters(QString* message) {
    const QString file = TolvarSettingsFile();
    TIniFile ini(file);
    bool changed = false;
    for (const QString& section : ini.ReadSections())
        for (const QString& name : ini.ReadSection(section))
            if (name.startsWith(QLatin1String("Counter"), Qt::CaseInsensitive) &&
                ini.ReadString(section, name, QString()) != QLatin1String("0")) {
                ini.WriteString(section, name, QStringLiteral("0"));
                changed = true;
            }
    const bool ok = !changed || ini.UpdateFile();
    if (message)
        *message =
            ok ? QStringLiteral("All AutoUpdate flags have been reset!")
               : QStringLiteral("Unable to reset AutoUpdate flags: unable to write to file ") +
                     file;
    return ok;
}

QString UpdateLocation() { return QStringLiteral("https://www.kestrova.org/update/kestrova.txt"); }
