#pragma once

#include <QPointer>
#include <functional>

#include "engine/auto_fill.h"

class QWidget;
class TRoster;
class TfmBuildProgress;

// Auto Fill from the window: the parameter dialog (skipped for a quick fill), the progress window
// during the run and the closing message. refresh is called whenever a better schedule is kept
// and once more when the best one is back in place at the end. True when a run happened.
bool RunAutoFillCommand(QWidget* parent, TRoster& roster, bool quickFill,
                        std::function<void()> refresh);
// Puts back the schedule as it was before the last improvement (repeated: before the last Auto
// Fill). False when there was nothing to undo.
bool RunUndoAutoFill(TRoster& roster);

// The progress window of the runs: made on first use and kept, so a closing message stays on
// screen after the run has returned. Null before the first run.
TfmBuildProgress* BuildProgressWindow();

// One run with the progress window, with the parameter dialog and the per-pass hook
// replaceable (the hook runs after the window has been updated).
class TAutoFillRun {
public:
    TAutoFillRun(QWidget* parent, TRoster& roster);

    std::function<void()> Refresh;
    // Unset: the "Auto Fill Parameters" dialog.
    std::function<TBuildAnswer(TBuildOptions&)> AskParameters;
    std::function<void(int pass, bool improved)> AfterPass;

    TFillResult Run(bool quickFill);

private:
    QWidget* fParent;
    TRoster& fRoster;
};
