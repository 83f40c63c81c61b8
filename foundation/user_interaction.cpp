/*
 * Holds the default answers of the front-end interface and decides which front end the core talks
 * to. A thread's own front end comes first when set; otherwise the process-wide one is used, and
 * that falls back to a static silent instance. TForwardingInteraction chains front ends: it
 * captures the current one at construction, installs itself process-wide, and reinstalls the
 * captured one on destruction. Nested instances therefore unwind correctly only when destroyed in
 * reverse order of creation.
 */
#include "foundation/user_interaction.h"

std::optional<QString> TUserInteraction::AskSaveFileName(const QString&, const QString&,
                                                         const QString&) {
    return std::nullopt;
}

// Answers Cancel but hands back the target and reminder setting it was given, so a caller's values
// pass through unchanged.
TBackupChoice TUserInteraction::AskBackup(const QString&, const QString& target, bool remind) {
    return {mrCancel, target, remind};
}

// The remaining defaults do nothing: progress is dropped, work never stops, no key is down, log
// lines vanish, help is not shown and 0 reports no window.
void TUserInteraction::ReportProgress(const QString&, int) {}
bool TUserInteraction::StopRequested() {
    return false;
}
bool TUserInteraction::KeyIsDown(TKeyCode) {
    return false;
}
void TUserInteraction::LogWindowLine(const QString&) {}
void TUserInteraction::LogWindowClear() {}
bool TUserInteraction::ShowHelp(int, bool) {
    return false;
}
quintptr TUserInteraction::FindWindowByTitle(const QString&) {
    return 0;
}

TModalResult TSilentInteraction::ShowMessage(const QString&, const QString&, TMsgDlgType,
                                             TMsgButtons buttons) {
    // Picks the answer that changes least. OK is given when it is the only button, No for Yes/No,
    // and Cancel wherever Cancel is offered, so mbYesNoCancel gives mrCancel.
    switch (buttons) {
    case mbOK:
        return mrOK;
    case mbYesNo:
        return mrNo;
    case mbOKCancel:
    case mbYesNoCancel:
        return mrCancel;
    }
    // Reached only for a value outside the four enumerators.
    return mrCancel;
}

std::optional<QString> TSilentInteraction::AskPassword(const QString&, const QString&) {
    return std::nullopt;
}

namespace {
TSilentInteraction gSilent;
TUserInteraction* gCurrent = &gSilent;
thread_local TUserInteraction* tThreadCurrent = nullptr;
} // namespace

TUserInteraction& UserInteraction() {
    return tThreadCurrent ? *tThreadCurrent : *gCurrent;
}

// The previous thread front end is returned so that a caller can put it back when its work ends.
TUserInteraction* SetThreadUserInteraction(TUserInteraction* ui) {
    TUserInteraction* previous = tThreadCurrent;
    tThreadCurrent = ui;
    return previous;
}

void SetUserInteraction(TUserInteraction* ui) {
    // Mapping null back to the silent instance keeps gCurrent from ever being null.
    gCurrent = ui ? ui : &gSilent;
}

// fPrevious is bound before this object installs itself, so it holds the front end
// UserInteraction() gave the constructing thread, which is that thread's own front end if it has
// one.
TForwardingInteraction::TForwardingInteraction() : fPrevious(UserInteraction()) {
    SetUserInteraction(this);
}

TForwardingInteraction::~TForwardingInteraction() {
    // Reinstalls the captured front end regardless of any other front end installed since this
    // one.
    SetUserInteraction(&fPrevious);
}

TModalResult TForwardingInteraction::ShowMessage(const QString& caption, const QString& text,
                                                 TMsgDlgType type, TMsgButtons buttons) {
    return fPrevious.ShowMessage(caption, text, type, buttons);
}

std::optional<QString> TForwardingInteraction::AskPassword(const QString& caption,
                                                           const QString& label) {
    return fPrevious.AskPassword(caption, label);
}

std::optional<QString> TForwardingInteraction::AskSaveFileName(const QString& caption,
                                                               const QString& filter,
                                                               const QString& suggested) {
    return fPrevious.AskSaveFileName(caption, filter, suggested);
}

TBackupChoice TForwardingInteraction::AskBackup(const QString& title, const QString& target,
                                                bool remind) {
    return fPrevious.AskBackup(title, target, remind);
}

void TForwardingInteraction::ReportProgress(const QString& text, int percent) {
    fPrevious.ReportProgress(text, percent);
}

bool TForwardingInteraction::StopRequested() {
    return fPrevious.StopRequested();
}

bool TForwardingInteraction::KeyIsDown(TKeyCode key) {
    return fPrevious.KeyIsDown(key);
}

void TForwardingInteraction::LogWindowLine(const QString& line) {
    fPrevious.LogWindowLine(line);
}

void TForwardingInteraction::LogWindowClear() {
    fPrevious.LogWindowClear();
}

bool TForwardingInteraction::ShowHelp(int context, bool wait) {
    return fPrevious.ShowHelp(context, wait);
}

quintptr TForwardingInteraction::FindWindowByTitle(const QString& pattern) {
    return fPrevious.FindWindowByTitle(pattern);
}
