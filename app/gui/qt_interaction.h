#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

#include "foundation/user_interaction.h"

class QCheckBox;
class QLineEdit;
class QWidget;
class TfmDebug;

// The window program's front end for the core: message boxes, the password prompt, the file
// and backup dialogs, progress in the status bar, the "Messages" window and context help.
class TQtInteraction : public TUserInteraction {
public:
    TQtInteraction();
    ~TQtInteraction() override;

    TModalResult ShowMessage(const QString& caption, const QString& text, TMsgDlgType type,
                             TMsgButtons buttons) override;
    std::optional<QString> AskPassword(const QString& caption, const QString& label) override;
    std::optional<QString> AskSaveFileName(const QString& caption, const QString& filter,
                                           const QString& suggested) override;
    TBackupChoice AskBackup(const QString& title, const QString& target, bool remind) override;
    void ReportProgress(const QString& text, int percent) override;
    bool StopRequested() override;
    bool KeyIsDown(TKeyCode key) override;
    void LogWindowLine(const QString& line) override;
    void LogWindowClear() override;
    bool ShowHelp(int context, bool wait) override;
    quintptr FindWindowByTitle(const QString& pattern) override;

    // The window dialogs are centred on (the main window); null: the active window.
    void SetDialogParent(QWidget* parent) { fParent = parent; }
    QWidget* DialogParent() const;

    // Where progress goes: the main window's status bar, or a progress window that takes it
    // over for a while. Unset: progress is not shown.
    std::function<void(const QString& text, int percent)> ProgressForwarder;
    // Whether the running work should stop (a progress window's Stop button). Pending events
    // are processed before it is asked. Unset: never.
    std::function<bool()> StopPredicate;

    // The "Messages" window, created on first use.
    TfmDebug* LogWindow();

private:
    QPointer<QWidget> fParent;
    QPointer<TfmDebug> fLogWindow;
};

// The installed TQtInteraction, null when UserInteraction() is another front end.
TQtInteraction* QtInteraction();

// The backup dialog ("Backup", or "Backup Reminder" at exit): the target file and the
// reminder check box, answered with Yes, No or Cancel.
class TBackupDialog : public QDialog {
    Q_OBJECT
public:
    TBackupDialog(QWidget* parent, const QString& title, const QString& target, bool remind);

    TBackupChoice Choice() const;

private:
    void Finish(TModalResult result);

    QLineEdit* fTarget = nullptr;
    QCheckBox* fRemind = nullptr;
    TModalResult fResult = mrCancel;
};

// A top-level window of the desktop.
struct TDesktopWindow {
    quintptr id = 0;
    QString title;
    qint64 pid = 0; // 0 when the window does not say
};
// The desktop's top-level windows (the window manager's client list on X11); empty when the
// program does not run on X11 or no window manager publishes the list.
QList<TDesktopWindow> DesktopWindows();
