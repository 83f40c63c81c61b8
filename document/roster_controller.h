#pragma once

#include <QString>
#include <functional>

#include "document/roster.h"

// What the File menu does with the document: open, save, save under a new name, revert and
// back up, with the questions these ask. Both the window program and kestrova-cli use it, so
// it talks to the user only through UserInteraction().
class TRosterController {
public:
    explicit TRosterController(TRoster& roster);

    // Whether the logged-in user may only read (security); no save question is asked then.
    std::function<bool()> UserIsReadOnly = [] { return false; };
    // The status bar.
    std::function<void(const QString&)> ShowStatus = [](const QString&) {};
    // A file was opened or saved under a name: the recent-file list and the title follow it.
    std::function<void(const QString&)> FileOpened = [](const QString&) {};
    // The open document is about to be replaced by what a file holds (open, revert, reload of
    // a shared file); not called when the user cancels first.
    std::function<void()> Replacing = [] {};
    // Asks who is using a file with security on, after it loaded; false refuses the file,
    // which is then cleared. Unset: no login is asked for.
    std::function<bool(TRoster&)> Login;
    // The reminder check the program runs after a file was opened (not imported) whose
    // AutoReminders is on; it is not run on a document that opened read-only, since the
    // reminded marks it sets could not be saved. Unset: no check.
    std::function<void(TRoster&)> ReminderCheck;

    // The name a roster is saved under: a password turns .ros into .kve, none turns .kve into
    // .ros; other names stay.
    static QString SaveName(const QString& file, bool hasPassword);

    // The title of the program: the file's name, " - " and the product name.
    QString ApplicationTitle() const;

    // Before New, Open, Close, Revert and exit: false when the user cancels or a save fails.
    bool AskSaveChanges();

    bool Load(const QString& loadFile, bool importOnly);
    bool Save();
    bool SaveAs(const QString& saveFile);
    // Asks once, then reloads the saved file as opening it would; true when it was reloaded.
    bool Revert();
    bool Backup(bool atExit = false);

    // Called every second while a shared file is open: when this copy has just gained
    // read-write access, asks whether to reload. Returns true when the file was reloaded.
    bool CheckFileShare();

private:
    // Loads a file with everything that follows a load, asking nothing first.
    bool Open(const QString& loadFile, bool importOnly);
    // The login a file with security on asks for once it has loaded; a refusal clears the
    // document.
    bool PassLogin();

    TRoster& fRoster;
};
