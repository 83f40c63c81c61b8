#pragma once

#include "updater/core/authenticity.h"
#include "updater/core/http_get.h"
#include "updater/core/run_counters.h"
#include "updater/core/run_log.h"
#include "updater/core/update_script.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

struct TDownloadRequest {
    QString Address;
    QString User; // credentials are sent only when not empty
    QString Password;
    QString Referrer;
    QString ProxyUser; // for a proxy that asks for credentials; sent only when not empty
    QString ProxyPassword;
};

// dsProxyAuthRequired: the proxy refused the request without (these) credentials.
// dsRefused: the script arrived but may not be used (see DownloadScript).
enum class TDownloadStatus { dsOk, dsFailed, dsCancelled, dsProxyAuthRequired, dsRefused };

struct TDownloaded {
    QByteArray Body;
    TFetchOrigin Origin; // a host that leaves it alone makes the bytes untrusted
};

struct TStepResult {
    bool Ok = false;
    QString Message; // success text to show, or the error
    QStringList Log; // run log lines, in order
};

// Everything a block does outside its own bookkeeping: the dialogs, the network, the file
// system writes and the processes. The program implements it with its windows and installers;
// tests with a scripted double.
class TUpdaterHost {
public:
    virtual ~TUpdaterHost() = default;

    virtual void ShowInformation(const QString& text) = 0;
    virtual void ShowWarning(const QString& text) = 0;
    virtual void ShowError(const QString& text) = 0;
    virtual bool AskYesNo(const QString& text) = 0;

    // On failure error holds the text to show.
    virtual TDownloadStatus Download(const TDownloadRequest& request, TDownloaded& received,
                                     QString& error) = 0;
    // Asks for the proxy's user name and password. On entry they hold the last ones tried
    // (empty the first time). False when none are given; the download then fails.
    virtual bool AskProxyCredentials(QString& user, QString& password) {
        (void)user;
        (void)password;
        return false;
    }
    // The block's dialog texts, pictures and colours ("Title=", "Subtitle=", "Bitmap=", "Icon=",
    // the colour lines), given before anything of the block is shown.
    virtual void SetDialogAppearance(const TUpdateBlock& block) { (void)block; }
    virtual void CloseWindows(const TWindowTitle& window) = 0;
    // Writes the single file or unpacks the archive of the block into block.TargetFolder.
    virtual TStepResult Install(const TUpdateBlock& block, const QByteArray& bytes,
                                const QString& server) = 0;
    // Started without a shell; the exit code when waited for, else the start result (0 started).
    virtual int RunCommand(const TUpdateCommand& command) = 0;
    // Returns the log line of the registration.
    virtual QString RegisterMove(const QString& source, const QString& destination) = 0;
    virtual void SubmitForm(const QString& address, const TVariableList& variables,
                            const QString& referrer) = 0;
    // Asks for the restart of the computer; false when the request failed.
    virtual bool Reboot() = 0;
    // The version or date test of one "CheckFile=" path; Ok when the installed file is older.
    virtual TStepResult CheckInstalledFile(const TUpdateBlock& block, const QString& file) = 0;
    virtual void RunCampaign(const QString& address) = 0;
    virtual void RunCampaignScript(const QStringList& lines) = 0;
    virtual std::array<int, 3> OperatingSystemVersion() = 0;
};

// What a host's Download gives back for a transfer made with HttpGet.
TDownloadStatus TakeHttpResult(THttpResult result, const QString& address, TDownloaded& received,
                               QString& error);

// A download that, while the proxy demands credentials, asks the host for them and sends the
// request again, a bounded number of times. Never returns dsProxyAuthRequired.
TDownloadStatus DownloadThroughProxy(TUpdaterHost& host, const TDownloadRequest& request,
                                     TDownloaded& received, QString& error);

// Downloads an update or campaign script. One that needs trust (ScriptNeedsTrust) and did not
// come over https:// all the way is used only with a valid signature from address + ".sig";
// otherwise the result is dsRefused with the reason in error.
TDownloadStatus DownloadScript(TUpdaterHost& host, const QString& address,
                               const QByteArray& publisherKey, QByteArray& script, QString& error);

QString RebootQuestionText(); // 141
QString RebootFailedText();   // 142

// Carries out an update script block by block.
class TBlockRunner {
public:
    TBlockRunner(TUpdaterHost& host, TRunCounters& counters, TRunLog& log, QString clientFolder,
                 QString userName);

    // Downloads the script and processes it. False when the download failed or processing stopped.
    bool RunScript(const QString& address);
    // Processes a downloaded script. False when a block stopped the run (cancel, reboot).
    bool ProcessScript(const QString& address, const QByteArray& script);

private:
    enum class TBlockOutcome { boNext, boStop };

    TBlockOutcome ProcessBlock(TUpdateScript& script, const TParsedBlock& parsed);
    void RunCommands(const TUpdateBlock& block, const QStringList& commands, const char* label,
                     const QString& section, bool& advanced);
    bool AdvanceCounter(const QString& section, int number);
    void Log(const QString& message);

    TUpdaterHost& fHost;
    TRunCounters& fCounters;
    TRunLog& fLog;
    QString fClientFolder;
    QString fUserName;
    QString fAddress;
    TScriptAddress fServer;
    QString fFinalMessage;
    bool fLogFailureShown = false;
};
