#include "foundation/user_interaction.h"

std::optional<QString> TUserInteraction::AskSaveFileName(const QString&, const QString&,
                                                         const QString&) {
    return std::nullopt;
}

TBackupChoice TUserInteraction::AskBackup(const QString&, const QString& target, bool remind) {
    return {mrCancel, target, remind};
}

void TUserInteraction::ReportProgress(const QString&, int) {}
bool TUserInteraction::StopRequested() { return false; }
bool TUserInteraction::KeyIsDown(TKeyCode) { return false; }
void TUserInteraction::LogWindowLine(const QString&) {}
void TUserInteraction::LogWindowClear() {}
bool TUserInteraction::ShowHelp(int, bool) { return false; }
quintptr TUserInteraction::FindWindowByTitle(const QString&) { return 0; }

TModalResult TSilentInteraction::ShowMessage(const QString&, const QString&, TMsgDlgType,
                                             TMsgButtons buttons) {
    switch (buttons) {
    case mbOK:
        return mrOK;
    case mbYesNo:
        return mrNo;
    case mbOKCancel:
    case mbYesNoCancel:
        return mrCancel;
    }
    return mrCancel;
}

std::optional<QString> TSilentInteraction::AskPassword(const QString&, const QString&) {
    return std::nullopt;
}

namespace {
TSilentInteraction gSilent;
TUserInteraction* gCurrent = &gSilent;
} // namespace

TUserInteraction& UserInteraction() { return *gCurrent; }

void SetUserInteraction(TUserInteraction* ui) { gCurrent = ui ? ui : &gSilent; }
