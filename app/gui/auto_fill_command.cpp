/*
 * Runs one Auto Fill on the roster and drives a single progress window that is reused across runs.
 * TAutoFillRun::Run sets up a TAutoFill, sends its parameter question to the AskParameters hook or
 * to the parameter dialog, and keeps a TProgressInteraction alive for exactly the length of
 * fill.Run so that progress text and Stop checks reach the window. The window opens lazily, on the
 * first progress report, pass or stop check. Runs ending as feNoDates, feAllLocked or feCancelled
 * skip the closing scores, message and Refresh.
 */
#include "app/gui/auto_fill_command.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/gui/build_dialog.h"
#include "app/gui/build_progress.h"
#include "document/roster.h"
#include "domain/role.h"
#include "foundation/settings.h"
#include "foundation/user_interaction.h"

namespace {

// QPointer becomes null if the window is destroyed, for example along with its parent, and
// ProgressWindowFor then makes a new one.
QPointer<TfmBuildProgress> gProgressWindow;

// Only the first call's parent is used; later calls return the existing window whatever parent
// they pass.
TfmBuildProgress* ProgressWindowFor(QWidget* parent) {
    if (!gProgressWindow)
        gProgressWindow = new TfmBuildProgress(parent);
    return gProgressWindow;
}

// Stands in for the front end while a run goes on: progress and Stop belong to the progress
// window, everything else goes to the front end that was installed before.
class TProgressInteraction : public TForwardingInteraction {
public:
    TProgressInteraction(std::function<void()> ensureStarted,
                         std::function<void(const QString&)> roleStep,
                         std::function<bool()> stopPressed)
        : fEnsureStarted(std::move(ensureStarted)), fRoleStep(std::move(roleStep)),
          fStopPressed(std::move(stopPressed)) {}

    // The numeric argument is ignored. Any report opens the window, but only texts starting
    // "Building " advance the role bar.
    void ReportProgress(const QString& text, int) override {
        fEnsureStarted();
        // The pass lines and the closing message are shown from the run's own figures.
        if (text.startsWith(QStringLiteral("Building ")))
            fRoleStep(text);
    }
    // processEvents lets the window handle clicks and repaints while the run holds this thread;
    // without it the Stop flag could not change mid-run.
    bool StopRequested() override {
        fEnsureStarted();
        QCoreApplication::processEvents();
        return fStopPressed();
    }

private:
    std::function<void()> fEnsureStarted;
    std::function<void(const QString&)> fRoleStep;
    std::function<bool()> fStopPressed;
};

// RunAutoFillCommand's result and the closing display in Run both depend on this test.
bool RunHappened(const TFillResult& result) {
    return result.End != feNoDates && result.End != feAllLocked && result.End != feCancelled;
}

} // namespace

TfmBuildProgress* BuildProgressWindow() {
    return gProgressWindow;
}

TAutoFillRun::TAutoFillRun(QWidget* parent, TRoster& roster) : fParent(parent), fRoster(roster) {}

TFillResult TAutoFillRun::Run(bool quickFill) {
    TAutoFill fill(fRoster);
    // The thread count comes from the setting as adjusted by AutoFillThreadsFor for this roster.
    fill.Threads = AutoFillThreadsFor(GlobalSettings().AutoFillThreads, fRoster);
    fill.Repair = GlobalSettings().AutoFillRepair;
    // Stays baQuickFill if AskParameters is never called; once called, it records the answer so
    // ensureStarted can start the window in quick-fill mode for a Quick Fill chosen in the dialog.
    TBuildAnswer answer = baQuickFill;
    fill.AskParameters = [&](TBuildOptions& options) {
        answer =
            AskParameters ? AskParameters(options) : AskBuildParameters(fParent, fRoster, options);
        return answer;
    };

    TfmBuildProgress* window = nullptr;
    QElapsedTimer clock;
    // Counts consecutive passes without improvement: improved, not, not gives 0, 1, 2. roleStep
    // counts role steps within the current pass.
    int noChange = 0;
    int roleStep = 0;
    auto ensureStarted = [&] {
        if (window)
            return;
        window = ProgressWindowFor(fParent);
        window->StartRun(fRoster, quickFill || answer == baQuickFill, fRoster.Roles->BuildCount());
        window->show();
        window->raise();
        clock.start();
    };
    auto stepRole = [&](const QString& text) {
        ++roleStep;
        // The role bar is shown only once the shortest pass so far took over 1000 ms, so runs
        // whose passes all take a second or less never show it.
        window->ShowRole(text, roleStep, fill.Result().ShortestPassMs > 1000);
    };
    fill.AfterPass = [&](int pass, bool improved) {
        ensureStarted();
        roleStep = 0;
        noChange = improved ? 0 : noChange + 1;
        // The passes of other workers were made on copies of the roster: the run counts them.
        window->ShowPass(pass, clock.elapsed() / 1000.0, noChange, fill.DistinctSchedules());
        if (improved) {
            window->ShowBestScores(fRoster);
            // A better schedule made on a copy of the roster is shown when the run ends.
            if (Refresh && fill.RosterHoldsPass())
                Refresh();
        }
        if (AfterPass)
            AfterPass(pass, improved);
    };

    TFillResult result;
    {
        // The braces end front's lifetime as soon as fill.Run returns, so window updates after the
        // run come only from the code below.
        TProgressInteraction front(ensureStarted, stepRole,
                                   [&] { return window && window->StopPressed(); });
        result = fill.Run(quickFill);
    }
    if (!RunHappened(result))
        return result;
    // Opens the window here too, in case no report, pass or stop check opened it during the run.
    ensureStarted();
    window->ShowBestScores(fRoster);
    window->Finish(result.Message);
    if (Refresh)
        Refresh();
    return result;
}

bool RunAutoFillCommand(QWidget* parent, TRoster& roster, bool quickFill,
                        std::function<void()> refresh) {
    TAutoFillRun run(parent, roster);
    run.Refresh = std::move(refresh);
    return RunHappened(run.Run(quickFill));
}

bool RunUndoAutoFill(TRoster& roster) {
    return UndoAutoFill(roster);
}
