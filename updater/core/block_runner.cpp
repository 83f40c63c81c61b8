#include "updater/core/block_runner.h"

#include <QFileInfo>

#include <utility>

QString RebootQuestionText() {
    return QStringLiteral(
        "The Tolvar would like to reboot your computer in order to complete the upgrade.\r\n\r\n"
        "Would you like to reboot now?\r\n\r\n(If you do not reboot then the updates that have "
        "been installed will not be available till next time you restart your computer)");
}

QString RebootFailedText() {
    return QStringLiteral("The Tolvar was unable to action the required reboot.\r\n\r\n"
                          "Please restart your computer manually.");
}

// A failure leaves received untouched and gives cancel and proxy refusal their own statuses, every
// other outcome dsFailed. On success the body is moved out and the origin pairs the address asked
// for with the final address and https flag the transfer reported.
TDownloadStatus TakeHttpResult(THttpResult result, const QString& address, TDownloaded& received,
                               QString& error) {
    if (!result.Ok()) {
        error = result.ErrorText;
        switch (result.Outcome) {
        case THttpOutcome::hoCancelled:
            return TDownloadStatus::dsCancelled;
        case THttpOutcome::hoProxyAuthRequired:
            return TDownloadStatus::dsProxyAuthRequired;
        default:
            return TDownloadStatus::dsFailed;
        }
    }
    received.Body = std::move(result.Body);
    received.Origin = {address, result.FinalAddress, result.OverHttps};
    return TDownloadStatus::dsOk;
}

TDownloadStatus DownloadThroughProxy(TUpdaterHost& host, const TDownloadRequest& request,
                                     TDownloaded& received, QString& error) {
    // Together with the first try this allows four downloads at most: with a proxy that keeps
    // refusing, the loop asks three times and downloads again after each answer.
    constexpr int kCredentialAttempts = 3;
    // A copy, so the credentials the host fills in carry into later attempts without changing the
    // caller's request, and AskProxyCredentials is shown the last ones tried.
    TDownloadRequest attempt = request;
    TDownloadStatus status = host.Download(attempt, received, error);
    for (int asked = 0;
         status == TDownloadStatus::dsProxyAuthRequired && asked < kCredentialAttempts; ++asked) {
        if (!host.AskProxyCredentials(attempt.ProxyUser, attempt.ProxyPassword))
            break;
        // Without this, the earlier refusal's text would stay in error after a retry that
        // succeeds.
        error.clear();
        status = host.Download(attempt, received, error);
    }
    // Whether credentials were not given or the attempts ran out, the caller gets a plain failure,
    // with the last refusal text in error.
    return status == TDownloadStatus::dsProxyAuthRequired ? TDownloadStatus::dsFailed : status;
}

TDownloadStatus DownloadScript(TUpdaterHost& host, const QString& address,
                               const QByteArray& publisherKey, QByteArray& script, QString& error) {
    TDownloaded received;
    const TDownloadStatus status =
        DownloadThroughProxy(host, {address, {}, {}, {}, {}, {}}, received, error);
    if (status != TDownloadStatus::dsOk)
        return status;
    // A script whose blocks only show messages is used whatever its origin; only one that can
    // change the machine gets its signature fetched and checked.
    if (ScriptNeedsTrust(ScriptLines(received.Body))) {
        TDownloaded signature;
        QString signatureError;
        if (!received.Origin.OverHttps &&
            DownloadThroughProxy(host, {address + QStringLiteral(".sig"), {}, {}, {}, {}, {}},
                                 signature, signatureError) != TDownloadStatus::dsOk)
            signature.Body.clear();
        const TAuthDecision decision =
            AuthenticateScript(received.Origin, received.Body, signature.Body, publisherKey);
        if (!decision.Ok) {
            error = decision.Refusal;
            return TDownloadStatus::dsRefused;
        }
    }
    script = received.Body;
    return TDownloadStatus::dsOk;
}

TBlockRunner::TBlockRunner(TUpdaterHost& host, TRunCounters& counters, TRunLog& log,
                           QString clientFolder, QString userName)
    : fHost(host), fCounters(counters), fLog(log), fClientFolder(std::move(clientFolder)),
      fUserName(std::move(userName)) {}

void TBlockRunner::Log(const QString& message) {
    // Only the first failed log write is shown. Later failures are dropped, so a broken log file
    // does not raise one error dialog per line.
    if (!fLog.Write(message) && !fLogFailureShown) {
        fLogFailureShown = true;
        fHost.ShowError(fLog.LastError());
    }
}

bool TBlockRunner::RunScript(const QString& address) {
    QByteArray script;
    QString error;
    const TDownloadStatus status =
        DownloadScript(fHost, address, PublisherKey(fCounters.Settings()), script, error);
    if (status != TDownloadStatus::dsOk) {
        // A refused script is logged as well as shown; other failures are only shown, and only
        // when the host gave an error text.
        if (status == TDownloadStatus::dsRefused)
            Log(error);
        if (!error.isEmpty())
            fHost.ShowError(error);
        return false;
    }
    return ProcessScript(address, script);
}

bool TBlockRunner::ProcessScript(const QString& address, const QByteArray& bytes) {
    const QStringList lines = ScriptLines(bytes);
    // A campaign script is passed on and counts as success. fAddress, fServer and the final
    // message keep the values of the previous run.
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("*CampaignOriginator"))) {
        fHost.RunCampaignScript(lines);
        return true;
    }
    // fAddress is the default counter section, and fServer completes relative file addresses in
    // transfers.
    fAddress = address;
    fServer = SplitScriptAddress(address);
    fFinalMessage.clear();

    TUpdateScript script(lines, TPlaceholders{fClientFolder, fUserName}, address);
    // The script object is passed in because an optional block answered No moves it on with
    // SkipTo.
    while (const auto parsed = script.NextBlock()) {
        if (ProcessBlock(script, *parsed) == TBlockOutcome::boStop)
            return false;
    }
    // Only the last "FinalMessage=" seen is shown, and only when no block stopped the run; a stop
    // returns above.
    if (!fFinalMessage.isEmpty())
        fHost.ShowInformation(ExpandMessage(fFinalMessage, fUserName));
    return true;
}

bool TBlockRunner::AdvanceCounter(const QString& section, int number) {
    // On a failed write the counters' error is shown and no log line is written. The false result
    // leaves advanced unset, so the end of the block tries again.
    if (!fCounters.Advance(section, number)) {
        fHost.ShowError(fCounters.LastError());
        return false;
    }
    Log(QStringLiteral("Ini counter for section '%1', entry '%2' set to %3")
            .arg(section, fCounters.EntryName())
            .arg(number));
    return true;
}

void TBlockRunner::RunCommands(const TUpdateBlock& block, const QStringList& commands,
                               const char* label, const QString& section, bool& advanced) {
    // The label is compared as text. Only ExecAfter commands can advance the counter.
    const bool after = qstrcmp(label, "ExecAfter") == 0;
    for (const QString& text : commands) {
        const TUpdateCommand command = ParseCommand(text);
        // Commands not allowed on this system version are skipped without a log line.
        if (!CommandAllowedOn(command, fHost.OperatingSystemVersion()))
            continue;
        // The result is only logged; a non-zero exit code never stops the block.
        const int result = fHost.RunCommand(command);
        Log(QStringLiteral("%1 returns %2 on command '%3'")
                .arg(QLatin1String(label))
                .arg(result)
                .arg(text));
        // Only a command marked BlockDone and waited for advances the counter, once per block. A
        // failed write keeps advanced false, so the next such command or the end of the block
        // tries again.
        if (after && command.BlockDone && command.Wait && !block.Testmode && !advanced)
            advanced = AdvanceCounter(section, block.Number);
    }
}

TBlockRunner::TBlockOutcome TBlockRunner::ProcessBlock(TUpdateScript& script,
                                                       const TParsedBlock& parsed) {
    // A copy, because the default target folder is written into it.
    TUpdateBlock block = parsed.Block;
    fHost.SetDialogAppearance(block);
    for (const QString& warning : parsed.Warnings)
        fHost.ShowWarning(warning);
    if (!block.FinalMessage.isEmpty())
        fFinalMessage = block.FinalMessage;
    // A "TargetFolder=" that was missing or empty falls back to the client folder.
    if (!block.TargetFolderGiven || block.TargetFolder.isEmpty())
        block.TargetFolder = fClientFolder;

    // Counters are kept per IniSectionID, or per script address when the block names none.
    // Example: with the section's counter at 3, blocks 1 to 3 are skipped and block 4 runs. Test
    // mode ignores the counter and never advances it.
    const QString section = block.IniSectionID.isEmpty() ? fAddress : block.IniSectionID;
    if (!block.Testmode && fCounters.Read(section) >= block.Number) {
        Log(QStringLiteral("Skipping block [%1]....").arg(block.Number));
        return TBlockOutcome::boNext;
    }

    // The campaign runs here even when the checks below later skip the block.
    if (!block.CampaignManager.isEmpty() && !block.CampaignAfter)
        fHost.RunCampaign(block.CampaignManager);

    const QString message = ExpandMessage(block.Message, fUserName);
    // A message-only block never advances its counter, so it shows again on every run until a
    // later block in the same section sets the counter to its number or above.
    if (block.OnlyShowsMessage()) {
        fHost.ShowInformation(message);
        return TBlockOutcome::boNext;
    }

    // The file checks apply only when a version or date was given. The first file that fails skips
    // the block without advancing its counter, so it is checked again on the next run.
    if (!block.FileVersion.isEmpty() || !block.FileDate.isEmpty()) {
        for (const QString& file : std::as_const(block.CheckFiles)) {
            const TStepResult check = fHost.CheckInstalledFile(block, file);
            for (const QString& line : check.Log)
                Log(line);
            if (!check.Ok)
                return TBlockOutcome::boNext;
        }
    }
    for (const QString& path : std::as_const(block.CheckFileExists)) {
        // A relative path is resolved against the process's current directory.
        if (!QFileInfo::exists(path)) {
            Log(QStringLiteral("Section [%1] not processed because file '%2' does not exist in "
                               "CheckFileExists keyword line")
                    .arg(block.Number)
                    .arg(path));
            return TBlockOutcome::boNext;
        }
    }

    // A refusal on record skips the question. A No records a refusal only with PermanentRefusal.
    // In both cases the script jumps to the ElseBlock when one is named, and the counter stays as
    // it is.
    if (block.Optional) {
        const bool refused = fCounters.Refused(section, block.Number);
        if (refused)
            Log(QStringLiteral("Skipping block [%1]....").arg(block.Number));
        if (refused || !fHost.AskYesNo(message)) {
            if (!refused) {
                Log(QStringLiteral(
                    "The user clicked 'No' on the Importance=Optional message dialog."));
                if (block.PermanentRefusal && !fCounters.RecordRefusal(section, block.Number))
                    fHost.ShowError(fCounters.LastError());
            }
            if (block.ElseBlock)
                script.SkipTo(*block.ElseBlock);
            return TBlockOutcome::boNext;
        }
    } else if (!block.Message.isEmpty()) {
        fHost.ShowInformation(message);
    }

    // The first part tells a test-mode run in the log, the second the block's importance.
    Log(QStringLiteral("* Starting to process %1%2 block %3....")
            .arg(block.Testmode ? QStringLiteral("test-mode ") : QString(),
                 block.Optional ? QStringLiteral("optional") : QStringLiteral("compulsory"))
            .arg(block.Number));

    // Shared with both RunCommands calls so that the counter is advanced at most once per block.
    bool advanced = false;
    RunCommands(block, block.ExecBefore, "ExecBefore", section, advanced);

    if (block.HasTransfer()) {
        // When both are given, Zipfile wins over Filename.
        const QString value = block.Zipfile.isEmpty() ? block.Filename : block.Zipfile;
        TDownloaded received;
        QString error;
        const TDownloadStatus status =
            DownloadThroughProxy(fHost,
                                 {CompleteAddress(value, fServer),
                                  ResolveStoredValue(fCounters.Settings(), block.LoginAs),
                                  ResolveStoredValue(fCounters.Settings(), block.Password),
                                  {},
                                  {},
                                  {}},
                                 received, error);
        if (status != TDownloadStatus::dsOk) {
            if (!error.isEmpty()) {
                fHost.ShowError(error);
                Log(error);
            }
            // Only a cancel stops the whole script; any other failure skips this block, whose
            // ExecBefore commands have already run.
            return status == TDownloadStatus::dsCancelled ? TBlockOutcome::boStop
                                                          : TBlockOutcome::boNext;
        }
        // Checked before any window is closed: a refused file must not cost the user their work.
        const TAuthDecision trusted =
            AuthenticatePayload(received.Origin, received.Body, block.Sha256);
        if (!trusted.Ok) {
            Log(trusted.Refusal);
            fHost.ShowError(trusted.Refusal);
            return TBlockOutcome::boNext;
        }
        Log(QStringLiteral("- Target folder = %1").arg(block.TargetFolder));
        for (const TWindowTitle& window : std::as_const(block.WindowTitles)) {
            // A title of only spaces counts as empty too.
            if (window.Title.trimmed().isEmpty()) {
                Log(QStringLiteral("Block [%1]: a WindowTitle= line names no title, which would "
                                   "match every window; no window is closed for it.")
                        .arg(block.Number));
                continue;
            }
            fHost.CloseWindows(window);
        }
        // A failed install returns before the counter is advanced, so the block runs again on the
        // next run.
        const TStepResult installed = fHost.Install(block, received.Body, fServer.Server);
        for (const QString& line : installed.Log)
            Log(line);
        if (!installed.Ok) {
            if (!installed.Message.isEmpty())
                fHost.ShowError(installed.Message);
            return TBlockOutcome::boNext;
        }
        // NoSuccessMessage hides only success texts; error texts above are shown regardless.
        if (!block.NoSuccessMessage && !installed.Message.isEmpty())
            fHost.ShowInformation(installed.Message);
    }

    RunCommands(block, block.ExecAfter, "ExecAfter", section, advanced);

    for (const auto& [source, destination] : std::as_const(block.MoveFiles))
        Log(fHost.RegisterMove(source, destination));

    if (!block.SubmitForm.isEmpty())
        fHost.SubmitForm(block.SubmitForm, block.SubmitVariables, block.Referrer);

    // This point is reached only when there was no transfer or it installed.
    if (!block.Testmode && !advanced)
        AdvanceCounter(section, block.Number);

    if (!block.CampaignManager.isEmpty() && block.CampaignAfter)
        fHost.RunCampaign(block.CampaignManager);

    // Answering No goes on with the next block. Yes always stops the script, whether or not the
    // restart request worked, so later blocks and the final message wait for the next run.
    if (block.Reboot && fHost.AskYesNo(RebootQuestionText())) {
        Log(QStringLiteral("Rebooting...."));
        if (!fHost.Reboot())
            fHost.ShowError(RebootFailedText());
        return TBlockOutcome::boStop;
    }
    return TBlockOutcome::boNext;
}
