#pragma once

#include "foundation/form_geometry.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/gui/command_line.h"

class TWebShareDialog;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class TEditCommands;
class TMRUFiles;
class TRoster;
class TRosterController;
class TRosterView;
class TScheduleHistory;
class TWelcomeDialog;

// The program's main window. It owns the document for the whole run, the File menu with the
// recent files, the Auto Fill commands and the idle work (title, auto-save, transient hints).
// It shows no dialog of its own accord: main() calls LoadInitialFile.
class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(const TCommandLine& commandLine, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The program's start, as main() makes it: the window, whose document reads the
    // application settings, and then the passwords kept in the keyring, which reading the
    // settings would otherwise replace with the configuration file's empty values.
    static std::unique_ptr<TMainWindow> Start(const TCommandLine& commandLine);

    TRoster& Roster() const { return *fRoster; }
    TRosterController& Controller() const { return *fController; }
    TMRUFiles& RecentFiles() const { return *fMRU; }
    TRosterView* View() const { return fView; }
    TEditCommands* EditCommands() const { return fEdit; }
    // Undo and Redo of the changes to the schedule.
    TScheduleHistory* History() const { return fHistory; }
    const TCommandLine& CommandLine() const { return fCommandLine; }

    // "/READONLY" in force (from the command line or a read-only login).
    bool ReadOnlyMode() const;
    bool Locked() const { return fCommandLine.Lock; }
    bool Closing() const { return fClosing; }

    // The welcome screen, the file of the command line or the last file; then "/IMPORT".
    void LoadInitialFile();
    // One of the welcome screen's choices.
    void PerformWelcomeChoice(int choice, const QString& sampleFile);
    void ClearRoster();
    void UpdateDisplay(bool updateDelayed, const QString& callingRoutine);
    void SetAllMenus();
    void MRUFilesClick(const QString& fileName);

    // The File menu.
    bool LoadFile(const QString& fileName);
    void FileNew();
    void FileOpen();
    void FileClose();
    bool FileSave();
    bool FileSaveAs();
    void FileBackup();
    void FileRevert();
    void FileOpenFromWeb();
    void FileReopenFromWeb();
    bool FileSaveToWeb();
    // Reopens a file of the web share's mirror folder ("[WebShare] name" or its path).
    bool ReopenFromWeb(const QString& file);
    // The web share dialog, replaced by tests.
    std::function<bool(TWebShareDialog&)> RunWebShareDialog;
    void FileOptions();

    // The Auto Fill commands.
    void AutoFill(bool quickFill);
    // The engine's Undo after Auto Fill; a step of the Edit menu's Undo as well.
    void UndoAutoFill();
    void EditUndo();
    void EditRedo();
    void ShowReviewHelp();
    void EditCredentials();
    // "About Kestrova": the version, the Qt and library versions and the licence.
    void ShowAbout();
    static QString AboutText();

    // Status bar text, cleared by the idle work a second later.
    void ShowStatus(const QString& text);
    // Status bar text that stays until the next action (a key or a mouse button pressed): why
    // a drop was refused, the warning after a placement.
    void ShowLastingStatus(const QString& text);
    QString StatusText() const;
    // "Help me review after using Auto Fill...", hidden by the idle work 15 seconds later.
    void ShowReviewPrompt();
    bool ReviewPromptVisible() const;

    // The idle work: title, auto-save, hiding transient hints, a delayed refresh.
    void IdleProcessing();
    // The clock of the idle work and auto-save, in milliseconds (TRoster::TickCount by default).
    void SetTickSource(std::function<int()> ticks);
    int Ticks() const { return fTicks(); }

    // The file dialog of "&Open" (caption, folder, filter); empty when cancelled.
    std::function<QString(const QString&, const QString&, const QString&)> AskOpenFileName;
    // Shows the welcome screen; true when OK was pressed.
    std::function<bool(TWelcomeDialog&)> RunWelcome;

    // The command with that objectName ("actOpen", "actSave", ...), null when none.
    QAction* Action(const QString& name) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    // The Reports menu (report_menu.cpp).
    void CreateReportMenu();
    void InstallControllerHooks();
    void ApplySettingsToMenus();
    void PruneRecentFiles();
    void CheckForUpdates();
    void DeleteStaleTempFiles();
    void AfterLoad();
    void CheckFileShare();
    bool FormClose();
    void StoreSettings();
    void ImportPeopleFile(const QString& file);
    void ShowMessagesWindow();
    // The Edit menu's Undo and Redo follow the history and the document's read-only state.
    void UpdateUndoActions();
    // An Undo or Redo changed the schedule.
    void HistoryApplied();
    QAction* MakeAction(const QString& name, const QString& text, void (TMainWindow::*slot)());

    TCommandLine fCommandLine;
    // The place the window opened at, so that closing stores only what the user changed.
    TFormGeometry fOpenedGeometry;
    std::unique_ptr<TRoster> fRoster;
    std::unique_ptr<TRosterController> fController;
    TMRUFiles* fMRU = nullptr;
    TEditCommands* fEdit = nullptr;
    TScheduleHistory* fHistory = nullptr;
    TRosterView* fView = nullptr;
    QMenu* fFileMenu = nullptr;
    QToolBar* fToolBar = nullptr;
    QLabel* fReviewLabel = nullptr;
    QTimer* fIdleTimer = nullptr;
    QTimer* fShareTimer = nullptr;
    std::function<int()> fTicks;
    int fStatusTicks = 0;
    bool fStatusShown = false;
    bool fStatusLasting = false;
    int fReviewTicks = 0;
    bool fDisplayPending = false;
    bool fClosing = false;
    bool fInIdle = false;
};
