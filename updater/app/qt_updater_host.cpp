/*
 * Implements the updater host for a Qt desktop on Linux, covering messages, questions, downloads,
 * form posts, window closing, installing, running commands and restarting. Each user-facing call
 * either shows a Qt dialog or, when not interactive, writes to stderr and takes the default
 * answer. Network work (Fetch, SubmitForm) runs on a worker thread inside RunWithProgress. That
 * function polls a shared TWorkerProgress from a timer and closes its modal dialog only after the
 * worker sets its finished flag. SetDialogAppearance stores the current block's look for later
 * progress dialogs, and proxy credentials that worked are kept and reused by later fetches.
 */
#include "updater/app/qt_updater_host.h"

#include "updater/core/file_install.h"
#include "updater/core/zip_install.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

namespace {

// Default window title for message boxes, and for progress dialogs whose block sets no Title.
const QString kTitle = QStringLiteral("Tolvar");

// A running transfer must not vanish with Escape or the window's close button: both ask it to
// stop, and the dialog closes when the worker has ended.
class TDownloadDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    // Escape reaches reject(); emitting canceled instead sends it to the same handler as the
    // Cancel button, so the dialog stays open until RunWithProgress ends it with done().
    void reject() override { emit canceled(); }

protected:
    // Ignoring the event keeps the window open, and the emitted canceled starts the same stop
    // request as Cancel.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        emit canceled();
    }
};

// Uses 1024-byte units and truncates below a megabyte: 1536 gives 1 KB, and 1572864 gives 1.5 MB
// with one decimal.
QString SizeText(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 Bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// Reports every byte as taken so curl carries on; the response body of a form post is not kept.
size_t DiscardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Returning nonzero makes curl abort the transfer, so setting the Cancel flag ends PostForm with
// an error text instead of a status.
int PostProgress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

struct TPostResult {
    long Status = 0;
    QString Error;
};

// Posts an already encoded form body and returns either curl's error text or the HTTP status,
// never both; a status is read only after a completed transfer.
TPostResult PostForm(const QString& address, const QByteArray& body, const QString& referrer,
                     const std::atomic<bool>& cancel) {
    TPostResult result;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.Error = QStringLiteral("the transfer could not be set up");
        return result;
    }
    const QByteArray url = address.toUtf8();
    const QByteArray referer = referrer.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Both the first request and any redirect are limited to http and https.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tolvar");
    // The explicit size makes curl send the body as given instead of measuring it as a C string.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    if (!referer.isEmpty())
        curl_easy_setopt(curl, CURLOPT_REFERER, referer.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, PostProgress);
    // curl hands this pointer back to PostProgress, which only reads the flag.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancel));
    // Connecting may take 30 seconds and the whole post 120 seconds before curl gives up with an
    // error.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        result.Error = QString::fromUtf8(curl_easy_strerror(code));
    else
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.Status);
    curl_easy_cleanup(curl);
    return result;
}

// A zombie has ended already; only its parent has yet to collect it.
bool ProcessAlive(qint64 pid) {
    // A non-positive pid, or one without a /proc entry, counts as ended and is never waited for.
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the last ')' and one space, because the command name inside the
    // parentheses may itself hold ')' or spaces; a line without ')' counts as alive.
    const qsizetype end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) != "Z";
}

// Output of a helper program run without a shell; empty when it is missing or failed.
QString RunTool(const QString& program, const QStringList& arguments, bool* ok = nullptr) {
    // Waits at most 5 seconds for the start and 10 for the end; a timeout, crash or nonzero exit
    // all set *ok to false and return an empty string.
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForStarted(5000) && process.waitForFinished(10000);
    const bool success =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = success;
    return success ? QString::fromLocal8Bit(process.readAllStandardOutput()) : QString();
}

struct TTopWindow {
    QString Id;
    qint64 Pid = 0;
    QString Title;
    // The machine the window's program runs on; a process number is only ours to wait for or
    // end when it belongs to this machine.
    QString Host;
};

// Paths of the tools found by TopLevelWindows; CloseTopWindow uses only a non-empty one.
struct TWindowTools {
    QString Wmctrl;
    QString Xdotool;
};

// Returns nullopt when wmctrl fails, so the caller can fall back to xdotool; an empty list means
// the window manager answered with no windows.
std::optional<QList<TTopWindow>> WmctrlWindows(const QString& wmctrl) {
    bool ok = false;
    const QString list = RunTool(wmctrl, {QStringLiteral("-l"), QStringLiteral("-p")}, &ok);
    if (!ok)
        return std::nullopt;
    // Columns of wmctrl -l -p are window id, desktop, pid, host, then the title, which may be
    // empty or hold spaces. For example, a row 0x03a00007 0 4242 box Notes gives id 0x03a00007,
    // pid 4242, host box and title Notes. Rows that do not match are skipped.
    static const QRegularExpression row(
        QStringLiteral("^(\\S+)\\s+\\S+\\s+(\\d+)\\s+(\\S+)\\s?(.*)$"));
    QList<TTopWindow> windows;
    for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = row.match(line);
        // The aggregate order is Id, Pid, Title, Host, so capture 4 (the title) comes before
        // capture 3 (the host).
        if (match.hasMatch())
            windows.append({match.captured(1), match.captured(2).toLongLong(), match.captured(4),
                            match.captured(3)});
    }
    return windows;
}

// xdotool cannot tell where a window's program runs, so its windows count as this machine's.
std::optional<QList<TTopWindow>> XdotoolWindows(const QString& xdotool) {
    bool ok = false;
    const QString ids = RunTool(xdotool,
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QStringLiteral(".")},
                                &ok);
    // xdotool search fails when nothing matches, which is no reason to give up.
    if (!ok) {
        // getdisplaygeometry only tests whether xdotool can reach the display at all.
        bool reachable = false;
        RunTool(xdotool, {QStringLiteral("getdisplaygeometry")}, &reachable);
        if (!reachable)
            return std::nullopt;
    }
    QList<TTopWindow> windows;
    // Each id costs two more xdotool runs; a failed lookup yields an empty title or pid 0, and pid
    // 0 is never waited for.
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        TTopWindow window;
        window.Id = id.trimmed();
        window.Title = RunTool(xdotool, {QStringLiteral("getwindowname"), window.Id}).trimmed();
        window.Pid =
            RunTool(xdotool, {QStringLiteral("getwindowpid"), window.Id}).trimmed().toLongLong();
        windows.append(window);
    }
    return windows;
}

// Top-level windows from the window manager's client list through wmctrl, or through xdotool
// when wmctrl is missing or finds no window manager to ask.
std::optional<QList<TTopWindow>> TopLevelWindows(TWindowTools& tools) {
    // Without DISPLAY neither tool has an X server to ask.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    tools.Wmctrl = QStandardPaths::findExecutable(QStringLiteral("wmctrl"));
    tools.Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (!tools.Wmctrl.isEmpty()) {
        if (auto windows = WmctrlWindows(tools.Wmctrl))
            return windows;
        // Clearing the path keeps CloseTopWindow from trying wmctrl after it could not list
        // windows.
        tools.Wmctrl.clear();
    }
    if (!tools.Xdotool.isEmpty())
        return XdotoolWindows(tools.Xdotool);
    return std::nullopt;
}

// wmctrl asks the program to close its window, as the window's close button does; xdotool can
// only destroy the window, so it is the last resort.
void CloseTopWindow(const TWindowTools& tools, const TTopWindow& window) {
    bool closed = false;
    // -i makes wmctrl take the argument as a window id rather than a title; only a failure of
    // wmctrl falls through to xdotool.
    if (!tools.Wmctrl.isEmpty())
        RunTool(tools.Wmctrl, {QStringLiteral("-i"), QStringLiteral("-c"), window.Id}, &closed);
    if (!closed && !tools.Xdotool.isEmpty())
        RunTool(tools.Xdotool, {QStringLiteral("windowclose"), window.Id});
}

bool OnThisMachine(const TTopWindow& window) {
    // An empty host or the N/A text from wmctrl counts as local, as do all xdotool windows, whose
    // Host stays empty.
    return window.Host.isEmpty() || window.Host == QLatin1String("N/A") ||
           window.Host == QSysInfo::machineHostName();
}

} // namespace

TQtUpdaterHost::TQtUpdaterHost(TRunLog& log, bool interactive, TRestartFunc restart)
    : fLog(log), fInteractive(interactive), fRestart(std::move(restart)) {
    // Without an injected restart function, the default runs systemctl reboot and reports success
    // only for exit code 0.
    if (!fRestart)
        fRestart = [] {
            return QProcess::execute(QStringLiteral("systemctl"), {QStringLiteral("reboot")}) == 0;
        };
}

bool TQtUpdaterHost::InteractiveFromEnvironment() {
    // The host is interactive unless TOLVAR_ASSUME_YES is exactly 1 or Qt runs on the offscreen
    // platform.
    return qEnvironmentVariable("TOLVAR_ASSUME_YES") != QLatin1String("1") &&
           qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen");
}

void TQtUpdaterHost::Log(const QString& message) {
    // A log that cannot be written reports its own error on stderr instead of the message.
    if (!fLog.Write(message))
        std::fprintf(stderr, "%s\n", qPrintable(fLog.LastError()));
}

void TQtUpdaterHost::ShowInformation(const QString& text) {
    if (!fInteractive) {
        std::fprintf(stderr, "Tolvar information: %s\n", qPrintable(text));
        return;
    }
    QMessageBox::information(nullptr, kTitle, text);
}

void TQtUpdaterHost::ShowWarning(const QString& text) {
    if (!fInteractive) {
        std::fprintf(stderr, "Tolvar warning: %s\n", qPrintable(text));
        return;
    }
    QMessageBox::warning(nullptr, kTitle, text);
}

void TQtUpdaterHost::ShowError(const QString& text) {
    if (!fInteractive) {
        std::fprintf(stderr, "Tolvar error: %s\n", qPrintable(text));
        return;
    }
    QMessageBox::critical(nullptr, kTitle, text);
}

bool TQtUpdaterHost::AskYesNo(const QString& text) {
    // Non-interactive runs record the question on stderr and answer Yes.
    if (!fInteractive) {
        std::fprintf(stderr, "Tolvar question (answered Yes): %s\n", qPrintable(text));
        return true;
    }
    return QMessageBox::question(nullptr, kTitle, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TQtUpdaterHost::SetDialogAppearance(const TUpdateBlock& block) {
    fLook = block;
}

QString TQtUpdaterHost::DecorateLabel(const QString& text) const {
    // The text is returned unchanged when the block gives neither picture nor subtitle. Otherwise
    // the label is built as HTML, with the text escaped and its newlines turned into line-break
    // tags.
    if (fLook.Subtitle.isEmpty() && fLook.Bitmap.isEmpty())
        return text;
    // Only called for lists of exactly three entries, taken as red, green and blue.
    auto css = [](const QList<int>& c) {
        return QStringLiteral("rgb(%1,%2,%3)").arg(c[0]).arg(c[1]).arg(c[2]);
    };
    QString html;
    if (!fLook.Bitmap.isEmpty())
        html += QStringLiteral("<img src=\"%1\"><br>").arg(fLook.Bitmap.toHtmlEscaped());
    if (!fLook.Subtitle.isEmpty()) {
        QString style;
        if (fLook.TitleTxt.size() == 3)
            style += QStringLiteral("color:%1;").arg(css(fLook.TitleTxt));
        if (fLook.TitleBk.size() == 3)
            style += QStringLiteral("background-color:%1;").arg(css(fLook.TitleBk));
        html +=
            QStringLiteral("<b style=\"%1\">%2</b><br>").arg(style, fLook.Subtitle.toHtmlEscaped());
    }
    return html + text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

void TQtUpdaterHost::RunWithProgress(const QString& label,
                                     const std::function<void(TWorkerProgress&)>& job) {
    // progress and finished live on this stack frame and are shared with the worker and the timer;
    // the join at the end keeps them alive until the worker is done.
    TWorkerProgress progress;
    std::atomic<bool> finished{false};

    // A range of 0 to 0 shows a busy indicator until a total size is known.
    TDownloadDialog dialog(DecorateLabel(label), QString(), 0, 0);
    dialog.setWindowTitle(fLook.Title.isEmpty() ? kTitle : fLook.Title);
    if (!fLook.Icon.isEmpty())
        dialog.setWindowIcon(QIcon(fLook.Icon));
    if (fLook.DialogBk.size() == 3 || fLook.DialogTxt.size() == 3) {
        QPalette palette = dialog.palette();
        if (fLook.DialogBk.size() == 3)
            palette.setColor(QPalette::Window,
                             QColor(fLook.DialogBk[0], fLook.DialogBk[1], fLook.DialogBk[2]));
        if (fLook.DialogTxt.size() == 3)
            palette.setColor(QPalette::WindowText,
                             QColor(fLook.DialogTxt[0], fLook.DialogTxt[1], fLook.DialogTxt[2]));
        dialog.setPalette(palette);
    }
    // Application modality together with exec() keeps the user out of the rest of the program
    // while the job runs.
    dialog.setWindowModality(Qt::ApplicationModal);
    // With no auto close or reset, only the timer ends the dialog, and only after the worker has
    // finished.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Shows the dialog at once instead of after QProgressDialog's usual delay.
    dialog.setMinimumDuration(0);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    dialog.setCancelButton(cancelButton);
    // The dialog must stay up until the worker has let go of the buffer, so Cancel only asks
    // the transfer to stop instead of hiding the dialog at once.
    QObject::disconnect(&dialog, SIGNAL(canceled()), &dialog, SLOT(cancel()));
    // Sets the flag the job polls and disables Cancel so it cannot be pressed twice; later ticks
    // leave this aborting label alone while Cancel is set.
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        progress.Cancel = true;
        cancelButton->setEnabled(false);
        dialog.setLabelText(
            DecorateLabel(label + QLatin1Char('\n') + QStringLiteral("Aborting transfer")));
    });

    // Updating a modal progress dialog can run the event loop, which could fire the timer again
    // inside a tick; the flag skips such nested ticks.
    bool inTick = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
        if (inTick)
            return;
        inTick = true;
        // Once finished is set the worker no longer touches progress, so ending the dialog here is
        // what lets exec() return and the join follow.
        if (finished) {
            timer.stop();
            dialog.done(QDialog::Accepted);
        } else if (!progress.Cancel) {
            const qint64 total = progress.Total;
            const qint64 received = progress.Received;
            if (total > 0) {
                // For example, 512 of 2048 bytes gives 25; a received count beyond the total is
                // capped at 100.
                const int percent = int(qMin<qint64>(100, received * 100 / total));
                dialog.setMaximum(100);
                dialog.setValue(percent);
                dialog.setLabelText(DecorateLabel(
                    label + QLatin1Char('\n') +
                    QStringLiteral("%1% of %2 completed").arg(percent).arg(SizeText(total))));
            } else {
                dialog.setLabelText(DecorateLabel(label + QLatin1Char('\n') +
                                                  QStringLiteral("Retrieving the file")));
            }
        }
        inTick = false;
    });
    timer.start(100);

    // The thread starts only after the timer and dialog are set up, and it writes only the atomics
    // in progress and finished.
    std::thread worker([&] {
        job(progress);
        finished = true;
    });
    dialog.exec();
    // exec() returns only after finished was set, so this join does not wait on a running job.
    worker.join();
}

THttpResult TQtUpdaterHost::Fetch(const THttpRequest& request) {
    THttpResult result;
    // result is written by the worker and read only after RunWithProgress has joined it.
    RunWithProgress(QStringLiteral("Downloading %1....").arg(request.Address),
                    [&](TWorkerProgress& progress) {
                        THttpRequest get = request;
                        // A request without its own proxy user takes the credentials remembered
                        // from an earlier successful download.
                        if (get.ProxyUser.isEmpty()) {
                            get.ProxyUser = fProxyUser;
                            get.ProxyPassword = fProxyPassword;
                        }
                        get.Cancel = &progress.Cancel;
                        // Stores the counters that the dialog timer turns into a percentage.
                        get.Progress = [&progress](qint64 received, qint64 total) {
                            progress.Received = received;
                            progress.Total = total;
                        };
                        result = HttpGet(get);
                    });
    return result;
}

TDownloadStatus TQtUpdaterHost::Download(const TDownloadRequest& request, TDownloaded& received,
                                         QString& error) {
    THttpRequest get;
    get.Address = request.Address;
    get.User = request.User;
    get.Password = request.Password;
    get.Referrer = request.Referrer;
    get.ProxyUser = request.ProxyUser;
    get.ProxyPassword = request.ProxyPassword;
    // TakeHttpResult turns the raw result into a status and fills either received or error.
    const TDownloadStatus status = TakeHttpResult(Fetch(get), request.Address, received, error);
    // Only credentials that led to a successful download are remembered for later fetches.
    if (status == TDownloadStatus::dsOk && !request.ProxyUser.isEmpty()) {
        fProxyUser = request.ProxyUser;
        fProxyPassword = request.ProxyPassword;
    }
    return status;
}

bool TQtUpdaterHost::AskProxyCredentials(QString& user, QString& password) {
    if (!fInteractive) {
        // Without a screen the credentials come from the environment; the password variable must
        // be set but may be empty.
        const QString givenUser = qEnvironmentVariable("TOLVAR_PROXY_USER");
        const QString givenPassword = qEnvironmentVariable("TOLVAR_PROXY_PASSWORD");
        // The same pair again would only be refused again.
        if (givenUser.isEmpty() || !qEnvironmentVariableIsSet("TOLVAR_PROXY_PASSWORD") ||
            (givenUser == user && givenPassword == password)) {
            std::fprintf(stderr, "Tolvar error: the proxy server requires a user name and "
                                 "password; TOLVAR_PROXY_USER and TOLVAR_PROXY_PASSWORD give no "
                                 "(other) credentials.\n");
            return false;
        }
        user = givenUser;
        password = givenPassword;
        return true;
    }
    bool ok = false;
    const QString givenUser = QInputDialog::getText(
        nullptr, kTitle,
        QStringLiteral("The proxy server requires a user name and password.\n\n"
                       "User name:"),
        QLineEdit::Normal, user, &ok);
    // Cancelling either dialog, or giving an empty user name, yields no credentials; an empty
    // password is accepted.
    if (!ok || givenUser.isEmpty())
        return false;
    const QString givenPassword =
        QInputDialog::getText(nullptr, kTitle, QStringLiteral("Password for %1:").arg(givenUser),
                              QLineEdit::Password, QString(), &ok);
    if (!ok)
        return false;
    user = givenUser;
    password = givenPassword;
    return true;
}

void TQtUpdaterHost::CloseWindows(const TWindowTitle& window) {
    // A blank title closes nothing.
    if (window.Title.trimmed().isEmpty())
        return;
    TWindowTools tools;
    const auto windows = TopLevelWindows(tools);
    if (!windows) {
        Log(QStringLiteral("No window titled '%1' could be closed: neither wmctrl nor xdotool "
                           "is available on an X display.")
                .arg(window.Title));
        return;
    }
    // The updater's own windows are closed but never waited for or terminated.
    const qint64 self = QCoreApplication::applicationPid();
    for (const TTopWindow& top : *windows) {
        if (!WindowTitleMatches(top.Title, window.Title))
            continue;
        if (!window.NoWarn)
            ShowInformation(QStringLiteral("Application file '%1' is currently open.  The Tolvar "
                                           "will now close it in order to allow the new version "
                                           "to be installed from the server.")
                                .arg(window.Title));
        CloseTopWindow(tools, top);
        // A pid on another machine cannot be waited for or signalled here, so only the close
        // request is sent.
        if (top.Pid == self || !OnThisMachine(top))
            continue;
        QElapsedTimer waited;
        waited.start();
        // Polls every 50 ms up to the block's TimeoutMs; a zombie counts as ended.
        while (ProcessAlive(top.Pid) && waited.elapsed() < window.TimeoutMs)
            QThread::msleep(50);
        // A program still running after the timeout gets SIGTERM, not SIGKILL, and is not waited
        // for again.
        if (ProcessAlive(top.Pid)) {
            Log(QStringLiteral("The program of window '%1' (process %2) did not end within %3 ms "
                               "and was asked to terminate.")
                    .arg(top.Title)
                    .arg(top.Pid)
                    .arg(window.TimeoutMs));
            ::kill(pid_t(top.Pid), SIGTERM);
        }
    }
    QThread::msleep(300);
}

TStepResult TQtUpdaterHost::Install(const TUpdateBlock& block, const QByteArray& bytes,
                                    const QString& server) {
    TWriteRetry retry;
    // Called when a target file is busy, and returns whether to try again; non-interactive runs
    // never retry.
    retry.OnBusy = [this](const QString& text) {
        if (!fInteractive) {
            std::fprintf(stderr, "Tolvar error: %s\n", qPrintable(text));
            return false;
        }
        return QMessageBox::warning(nullptr, kTitle, text, QMessageBox::Ok | QMessageBox::Cancel) ==
               QMessageBox::Ok;
    };
    TInstallOutcome outcome;
    // A Zipfile= name selects unpacking an archive; otherwise the bytes are installed as a single
    // file with the block's Backup setting.
    if (!block.Zipfile.isEmpty())
        outcome = InstallZipArchive(
            {block.Zipfile, block.TargetFolder, server, block.SaveAs, bytes}, retry);
    else
        outcome = InstallSingleFile(
            {block.Filename, block.TargetFolder, server, bytes, block.Backup}, retry);
    return {outcome.Ok, outcome.Message, outcome.Log};
}

int TQtUpdaterHost::RunCommand(const TUpdateCommand& command) {
    // A detached start returns 0 on success and -1 on failure; the program's exit code is never
    // seen.
    if (!command.Wait) {
        qint64 pid = 0;
        return QProcess::startDetached(command.Program, command.Arguments, QString(), &pid) ? 0
                                                                                            : -1;
    }
    QProcess process;
    // The command's output goes to the updater's own stdout and stderr.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.Program, command.Arguments);
    // Waits without limit; a failed start or a crash gives -1, otherwise the exit code is
    // returned.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

QString TQtUpdaterHost::RegisterMove(const QString& source, const QString& destination) {
    return RegisterMoveAtRestart(source, destination);
}

void TQtUpdaterHost::SubmitForm(const QString& address, const TVariableList& variables,
                                const QString& referrer) {
    QByteArray body;
    // Names and values are percent-encoded and joined by &, so a=1 and b=x y give a=1&b=x%20y.
    for (const auto& [name, value] : variables) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    TPostResult result;
    RunWithProgress(QStringLiteral("Submitting to %1....").arg(address),
                    [&](TWorkerProgress& progress) {
                        result = PostForm(address, body, referrer, progress.Cancel);
                    });
    // The outcome is only logged, and a failed post does not stop the update.
    if (!result.Error.isEmpty())
        Log(QStringLiteral("Form submission to %1 failed: %2").arg(address, result.Error));
    else
        Log(QStringLiteral("Form submitted to %1: HTTP status %2").arg(address).arg(result.Status));
}

bool TQtUpdaterHost::Reboot() {
    // A restart needs TOLVAR_ALLOW_REBOOT=1 even when a restart function was injected.
    if (qEnvironmentVariable("TOLVAR_ALLOW_REBOOT") != QLatin1String("1")) {
        Log(QStringLiteral("A restart of the computer is needed to complete the update; this "
                           "program restarts it only when TOLVAR_ALLOW_REBOOT=1 is set."));
        return false;
    }
    return fRestart();
}

TStepResult TQtUpdaterHost::CheckInstalledFile(const TUpdateBlock& block, const QString& file) {
    TFileCheck check;
    // FileVersion takes precedence over FileDate; a value that does not parse is reported in the
    // log instead of being checked.
    if (!block.FileVersion.isEmpty()) {
        const auto version = ParseFileVersion(block.FileVersion);
        if (!version)
            check.Log = QStringLiteral("Section [%1]: FileVersion=%2 is not a version of four "
                                       "numbers; the block is not processed.")
                            .arg(block.Number)
                            .arg(block.FileVersion);
        else
            check = CheckFileVersion(block.Number, file, *version);
    } else {
        const auto date = ParseFileDate(block.FileDate);
        if (!date)
            check.Log = QStringLiteral("Section [%1]: FileDate=%2 is not a date of six numbers; "
                                       "the block is not processed.")
                            .arg(block.Number)
                            .arg(block.FileDate);
        else
            check = CheckFileDate(block.Number, file, *date);
    }
    // The check's Proceed decides whether the block goes on, and its log line travels with the
    // result.
    return {check.Proceed, QString(), {check.Log}};
}

void TQtUpdaterHost::RunCampaign(const QString& address) {
    // Campaign requests are dropped when no runner was set.
    if (fCampaigns)
        fCampaigns->RunAddress(address);
}

void TQtUpdaterHost::RunCampaignScript(const QStringList& lines) {
    if (fCampaigns)
        fCampaigns->Process(lines);
}

std::array<int, 3> TQtUpdaterHost::OperatingSystemVersion() {
    std::array<int, 3> version{0, 0, 0};
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(QSysInfo::kernelVersion());
    for (int i = 0; i < 3 && match.hasMatch(); ++i)
        version[size_t(i)] = match.captured(i + 1).toInt();
    return version;
}
