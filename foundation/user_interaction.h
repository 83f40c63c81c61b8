#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Everything the core needs from a person at a desk goes through TUserInteraction, so the
// same core serves the window program, kestrova-cli and scripted tests.

enum TMsgDlgType { mtInformation, mtWarning, mtError, mtConfirmation };
enum TMsgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };
enum TModalResult { mrNone, mrOK, mrCancel, mrYes, mrNo };

// The answer to the backup dialog: Yes or No (both keep the choices), or Cancel.
struct TBackupChoice {
    TModalResult result = mrCancel;
    QString target;
    bool remind = false;
};

// Keys whose state the core asks about (tracing reads, keeping the stored window place).
enum TKeyCode { vkShift, vkControl, vkF12 };

class TUserInteraction {
public:
    virtual ~TUserInteraction() = default;

    // A message box; the answer is one of the buttons offered.
    virtual TModalResult ShowMessage(const QString& caption, const QString& text, TMsgDlgType type,
                                     TMsgButtons buttons) = 0;

    // The password prompt: the typed text, or nothing when cancelled.
    virtual std::optional<QString> AskPassword(const QString& caption, const QString& label) = 0;

    // The file dialog for a new name; nothing when cancelled. filter is like
    // "Kestrova files (*.ros)".
    virtual std::optional<QString> AskSaveFileName(const QString& caption, const QString& filter,
                                                   const QString& suggested);

    // The backup dialog: a target file and the reminder check box.
    virtual TBackupChoice AskBackup(const QString& title, const QString& target, bool remind);

    // Progress of long work; percent is -1 when unknown.
    virtual void ReportProgress(const QString& text, int percent);
    // Asked between units of work; true stops the work.
    virtual bool StopRequested();

    virtual bool KeyIsDown(TKeyCode key);

    // The "Messages" log window: one line, or clear it.
    virtual void LogWindowLine(const QString& line);
    virtual void LogWindowClear();

    // Context help for a topic number; false when no help could be shown.
    virtual bool ShowHelp(int context, bool wait);

    // The first top-level window whose title matches (a MatchPattern pattern); 0 when none.
    virtual quintptr FindWindowByTitle(const QString& pattern);
};

// Answers without asking anyone: OK/No/Cancel by the buttons offered, passwords cancelled.
// It is what the core uses until a front end installs its own.
class TSilentInteraction : public TUserInteraction {
public:
    TModalResult ShowMessage(const QString& caption, const QString& text, TMsgDlgType type,
                             TMsgButtons buttons) override;
    std::optional<QString> AskPassword(const QString& caption, const QString& label) override;
};

// A front end that passes every call on to the one installed before it, for code that watches or
// takes over a few calls for a while: it installs itself on construction and puts the previous
// one back on destruction. Override what you take over.
class TForwardingInteraction : public TUserInteraction {
public:
    TForwardingInteraction();
    ~TForwardingInteraction() override;
    TForwardingInteraction(const TForwardingInteraction&) = delete;
    TForwardingInteraction& operator=(const TForwardingInteraction&) = delete;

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

protected:
    TUserInteraction& Previous() const { return fPrevious; }

private:
    TUserInteraction& fPrevious;
};

// The process-wide front end. Never null.
TUserInteraction& UserInteraction();
// Installs a front end (not owned); nullptr goes back to the silent one.
void SetUserInteraction(TUserInteraction* ui);
// A front end for the calling thread alone (not owned), ahead of the process-wide one: an
// Auto Fill worker's thread answers Stop and progress without the window. nullptr removes it.
// The one installed before is returned.
TUserInteraction* SetThreadUserInteraction(TUserInteraction* ui);
