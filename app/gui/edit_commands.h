#pragma once

#include <QObject>
#include <QString>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class TMainWindow;
class TRoster;
class QWidget;
class TPerson;
class TRoleMember;

// The main window's editing commands: the Events, People and Roles menus, the schedule commands
// that open a window, and the panels' double clicks and context menus. Every command that changed
// the roster refreshes the display through the window.
class TEditCommands : public QObject {
    Q_OBJECT
public:
    explicit TEditCommands(TMainWindow* window);

    // The Events and Roles menus; the toolbar gets "&Clear".
    void AddMenus(QMenuBar* bar, QToolBar* toolBar);
    // New, Edit and Delete go before the People menu's entries, the clearing commands after them.
    void AddPeopleCommands(QMenu* people);
    void AddScheduleCommands(QMenu* schedule);
    // Enables the commands for the document's state and the selections of the panels.
    void SetEnabled();

    void NewEvent();
    void EditEvent();
    void DeleteEvent();
    void NewPerson();
    void EditPerson();
    void DeletePerson();
    void NewRole();
    void EditRole();
    void DeleteRole();
    void AddMembers();
    void EditMembers();
    void DeleteMembers();
    void SwapRowLocks();
    void SwapColumnLocks();

private:
    QAction* Make(const char* name, const QString& text, void (TEditCommands::*slot)());
    QAction* MakeEdit(const char* name, const QString& text, bool (*edit)(QWidget*, TRoster&),
                      bool keepsHistory = false);
    QAction* Separator();
    void ConnectPanels();
    void ConnectGrid();
    // Refreshes the display and the menus when an edit changed the roster. An edit that may
    // change what the steps of the Undo history name (keepsHistory false) also clears it.
    void Changed(bool changed, const QString& reason, bool keepsHistory = false);
    bool Editable() const;
    TRoster& Roster() const;

    TMainWindow* fWindow;
};
