#pragma once

#include "updater/core/block_runner.h"
#include "updater/core/campaign.h"
#include "updater/core/http_get.h"
#include "updater/core/run_log.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// Shared between a worker thread and the dialog that watches it.
struct TWorkerProgress {
    std::atomic<qint64> Received{0};
    std::atomic<qint64> Total{0}; // 0 while unknown
    std::atomic<bool> Cancel{false};
};

// The update program's windows, network and installers. Without a person at the screen
// (non-interactive) messages go to stderr and every question is answered Yes, so that scripts
// and tests can run the program headless.
class TQtUpdaterHost : public TUpdaterHost {
public:
    // Restarting is injected so that nothing but the real program ever asks the system for it.
    using TRestartFunc = std::function<bool()>;

    TQtUpdaterHost(TRunLog& log, bool interactive, TRestartFunc restart = {});

    // TOLVAR_ASSUME_YES=1 or the offscreen platform.
    static bool InteractiveFromEnvironment();

    // Campaign scripts and "CampaignManager=" blocks are handed to this runner.
    void SetCampaignRunner(TCampaignRunner* runner) { fCampaigns = runner; }

    void ShowInformation(const QString& text) override;
    void ShowWarning(const QString& text) override;
    void ShowError(const QString& text) override;
    bool AskYesNo(const QString& text) override;

    TDownloadStatus Download(const TDownloadRequest& request, TDownloaded& received,
                             QString& error) override;
    // Without a person at the screen they come from TOLVAR_PROXY_USER and TOLVAR_PROXY_PASSWORD.
    bool AskProxyCredentials(QString& user, QString& password) override;
    void SetDialogAppearance(const TUpdateBlock& block) override;
    void CloseWindows(const TWindowTitle& window) override;
    TStepResult Install(const TUpdateBlock& block, const QByteArray& bytes,
                        const QString& server) override;
    int RunCommand(const TUpdateCommand& command) override;
    QString RegisterMove(const QString& source, const QString& destination) override;
    void SubmitForm(const QString& address, const TVariableList& variables,
                    const QString& referrer) override;
    bool Reboot() override;
    TStepResult CheckInstalledFile(const TUpdateBlock& block, const QString& file) override;
    void RunCampaign(const QString& address) override;
    void RunCampaignScript(const QStringList& lines) override;
    std::array<int, 3> OperatingSystemVersion() override;

private:
    // Runs job on one worker thread behind a modal progress dialog whose Cancel sets the flag.
    void RunWithProgress(const QString& label, const std::function<void(TWorkerProgress&)>& job);
    THttpResult Fetch(const THttpRequest& request);
    void Log(const QString& message);
    // The download dialog's label with the block's picture and subtitle above it.
    QString DecorateLabel(const QString& text) const;

    TRunLog& fLog;
    bool fInteractive;
    TRestartFunc fRestart;
    TCampaignRunner* fCampaigns = nullptr;
    TUpdateBlock fLook; // the dialog texts, pictures and colours of the current block
    // The proxy credentials that last worked, reused for the rest of the run.
    QString fProxyUser;
    QString fProxyPassword;
};
