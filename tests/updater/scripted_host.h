/*
 * Stands in for the updater's host interface, playing both the person and the machine. Each call
 * appends a short kind:detail string to Calls, so a test can compare the whole sequence with one
 * list. Questions take their answers from Answers and ProxyAnswers. Downloads are served from the
 * Server map, and when ProxyLogin is set they sit behind a proxy that requires it. Commands return
 * ExitCode, and nothing is installed, run or restarted for real.
 */
#pragma once

#include "updater/core/block_runner.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <tuple>
#include <utility>

// Plays the user and the machine: records every call and answers questions from a queue.
class TScriptedHost : public TUpdaterHost {
public:
    QStringList Calls;
    QStringList Appearances; // title|subtitle|bitmap|icon|dialog background
    std::deque<bool> Answers;
    QMap<QString, QByteArray> Server; // address -> body; a missing one fails
    // RunCommand returns this for every command, so a test sets one exit code for all of them.
    int ExitCode = 0;
    // When set, every download needs these proxy credentials.
    std::optional<std::pair<QString, QString>> ProxyLogin;
    std::deque<std::pair<QString, QString>> ProxyAnswers; // none left: the user declines

    void ShowInformation(const QString& text) override { Calls << "info:" + text; }
    void ShowWarning(const QString& text) override { Calls << "warning:" + text; }
    void ShowError(const QString& text) override { Calls << "error:" + text; }
    bool AskYesNo(const QString& text) override {
        Calls << "ask:" + text;
        // A question with no scripted answer fails the test and is answered No, so the run goes on
        // and the test still shows what followed.
        EXPECT_FALSE(Answers.empty()) << "unexpected question " << text.toStdString();
        if (Answers.empty())
            return false;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    // Only an https:// address counts as fetched over https://.
    TDownloadStatus Download(const TDownloadRequest& request, TDownloaded& received,
                             QString& error) override {
        Calls << "download:" + request.Address + " user=" + request.User +
                     (request.ProxyUser.isEmpty()
                          ? QString()
                          : " proxy=" + request.ProxyUser + ":" + request.ProxyPassword);
        // When ProxyLogin is set, a request whose proxy user and password differ from it is
        // refused. A request carrying no proxy login therefore gets dsProxyAuthRequired even when
        // its address is in Server, which drives the runner's ask-and-retry path.
        const bool proxyRefuses =
            ProxyLogin && *ProxyLogin != std::pair(request.ProxyUser, request.ProxyPassword);
        if (proxyRefuses || !Server.contains(request.Address)) {
            error = "Failed to receive a valid HTTP response from the server.  (Check download "
                    "URL in script!)";
            return proxyRefuses ? TDownloadStatus::dsProxyAuthRequired : TDownloadStatus::dsFailed;
        }
        received.Body = Server.value(request.Address);
        received.Origin = DirectOrigin(request.Address);
        return TDownloadStatus::dsOk;
    }
    bool AskProxyCredentials(QString& user, QString& password) override {
        // The incoming user is the one tried last, so the record reads "proxy ask:" on the first
        // ask and "proxy ask:pat" after a wrong try as pat.
        Calls << "proxy ask:" + user;
        if (ProxyAnswers.empty())
            return false;
        // Writes the queued pair into the caller's user and password.
        std::tie(user, password) = ProxyAnswers.front();
        ProxyAnswers.pop_front();
        return true;
    }
    void SetDialogAppearance(const TUpdateBlock& b) override {
        QStringList bk;
        for (int c : b.DialogBk)
            bk << QString::number(c);
        // The colour numbers are joined with commas, as in 255,255,224; a block that sets nothing
        // records just four bars.
        Appearances << QStringList{b.Title, b.Subtitle, b.Bitmap, b.Icon, bk.join(',')}.join('|');
    }
    void CloseWindows(const TWindowTitle& window) override { Calls << "close:" + window.Title; }
    TStepResult Install(const TUpdateBlock& block, const QByteArray& bytes,
                        const QString& server) override {
        Calls << "install:" + block.TargetFolder + ":" + QString::fromUtf8(bytes) + "@" + server;
        // The runner tests see this result as the success text "info:received ZIP" and the log
        // line "installed".
        return {true, "received " + QString::fromUtf8(bytes), {"installed"}};
    }
    int RunCommand(const TUpdateCommand& command) override {
        // Arguments are joined with |, so spaces inside an argument stay visible: "/usr/bin/my
        // stop" -a "b c" is recorded as run:/usr/bin/my stop -a|b c. A command with no arguments
        // records a trailing space.
        Calls << "run:" + command.Program + " " + command.Arguments.join('|') +
                     (command.Wait ? " wait" : "");
        return ExitCode;
    }
    QString RegisterMove(const QString& source, const QString& destination) override {
        Calls << "move:" + source + ">" + destination;
        // The runner writes the returned text to its run log.
        return "MoveFileEx prepared: moving " + source + " to " + destination;
    }
    void SubmitForm(const QString& address, const TVariableList& variables,
                    const QString& referrer) override {
        // Only the first variable is recorded; value(0) gives empty strings when the list is
        // empty.
        Calls << "submit:" + address + " " + variables.value(0).first + "=" +
                     variables.value(0).second + " ref=" + referrer;
    }
    bool Reboot() override {
        Calls << "reboot";
        // The restart always reports failure, so tests can check what the runner shows after a
        // failed reboot.
        return false;
    }
    TStepResult CheckInstalledFile(const TUpdateBlock& block, const QString& file) override {
        Calls << "check:" + file;
        // A file name ending in old counts as older than the update. Any other name reports
        // "same", and the runner tests show that such a block is skipped.
        const bool older = file.endsWith("old");
        return {older,
                {},
                {QString("Section [%1]: %2").arg(block.Number).arg(older ? "older" : "same")}};
    }
    void RunCampaign(const QString& address) override { Calls << "campaign:" + address; }
    void RunCampaignScript(const QStringList& lines) override {
        Calls << "campaign script:" + lines.value(0);
    }
    // Fixed at 6.1.0, so command version limits can be tested: <MaxVer=5,0,0> falls outside and
    // <MinVer=6,0,0> inside.
    std::array<int, 3> OperatingSystemVersion() override { return {6, 1, 0}; }
};
