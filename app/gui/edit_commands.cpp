/*
 * Creates the main window's edit commands as named actions, connects them to slots or to edit
 * functions that report whether anything changed, and places them in menus, the tool bar and panel
 * context menus. Every result passes through Changed, which clears the step history unless the
 * edit keeps it, then refreshes the display and the menus. The actions are parented to the window
 * and found again by object name. They must therefore exist before AddMenus, AddPeopleCommands,
 * AddScheduleCommands and ConnectPanels look them up. SetEnabled recomputes which commands apply
 * from read-only mode and the current selections.
 */
#include "app/gui/edit_commands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>

#include "app/gui/activities_dialog.h"
#include "app/gui/clear_absences_dialog.h"
#include "app/gui/clear_cells_dialog.h"
#include "app/gui/event_dialog.h"
#include "app/gui/events_panel.h"
#include "app/gui/fabricate_dialog.h"
#include "app/gui/fill_order_dialog.h"
#include "app/gui/group_dialogs.h"
#include "app/gui/main_window.h"
#include "app/gui/member_dialog.h"
#include "app/gui/people_exchange_dialogs.h"
#include "app/gui/people_panel.h"
#include "app/gui/person_dialog.h"
#include "app/gui/restrictions_dialog.h"
#include "app/gui/role_dialog.h"
#include "app/gui/roles_panel.h"
#include "app/gui/roster_view.h"
#include "app/gui/schedule_grid.h"
#include "app/gui/schedule_history.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/person.h"
#include "domain/role.h"
#include "domain/role_member.h"

// Builds every action first, then connects the panels and the grid, whose context menus and
// signals use these actions by name.
TEditCommands::TEditCommands(TMainWindow* window) : QObject(window), fWindow(window) {
    Make("actNewEvent", QStringLiteral("&New Event..."), &TEditCommands::NewEvent);
    Make("actEditEvent", QStringLiteral("&Edit Event..."), &TEditCommands::EditEvent);
    Make("actDeleteEvent", QStringLiteral("&Delete Event"), &TEditCommands::DeleteEvent);
    // Free edit functions go through MakeEdit, which passes their result to Changed with the
    // action name as the reason.
    MakeEdit("actEventGroups", QStringLiteral("Event &Groups..."), &EditEventGroups);

    Make("actNewPerson", QStringLiteral("&New..."), &TEditCommands::NewPerson);
    Make("actEditPerson", QStringLiteral("&Edit..."), &TEditCommands::EditPerson);
    Make("actDeletePerson", QStringLiteral("&Delete"), &TEditCommands::DeletePerson);
    MakeEdit("actImportPeople", QStringLiteral("&Import People..."), &ImportPeople);
    MakeEdit("actExportPeople", QStringLiteral("E&xport People..."), &ExportPeople);
    // Absences and usage targets are not named by the steps of the history: it stays.
    MakeEdit("actClearAbsences", QStringLiteral("Clear Absences"), &ClearAbsences, true);
    // Made without a slot and connected by hand, because ClearUsageTargets takes only the roster;
    // it also keeps the history.
    QAction* targets = Make("actClearUsageTargets", QStringLiteral("Clear Usage Targets"), nullptr);
    connect(targets, &QAction::triggered, this, [this] {
        Changed(ClearUsageTargets(Roster()), QStringLiteral("TfmMain.mnuClearUsageTargetsClick"),
                true);
    });
    QAction* fabricate =
        MakeEdit("actFabricate", QStringLiteral("Fabricate test data"), &FabricateTestData);
    // Shown only in debug mode, as set on the command line; SetEnabled still enables it along with
    // the other editable commands.
    fabricate->setVisible(fWindow->CommandLine().Debug);

    Make("actNewRole", QStringLiteral("&New Role..."), &TEditCommands::NewRole);
    Make("actEditRole", QStringLiteral("&Edit Role..."), &TEditCommands::EditRole);
    Make("actDeleteRole", QStringLiteral("&Delete Role"), &TEditCommands::DeleteRole);
    Make("actAddMembers", QStringLiteral("&Add Selected Person to Role"),
         &TEditCommands::AddMembers);
    Make("actEditMembers", QStringLiteral("Edit &Member..."), &TEditCommands::EditMembers);
    Make("actDeleteMembers", QStringLiteral("Remove Member"), &TEditCommands::DeleteMembers);
    MakeEdit("actRoleGroups", QStringLiteral("Role &Groups..."), &EditRoleGroups);
    MakeEdit("actRestrictions", QStringLiteral("Global Restrictions..."), &EditGlobalRestrictions);

    QAction* clear = Make("puRosterClearAll", QStringLiteral("&Clear..."), nullptr);
    connect(clear, &QAction::triggered, this, [this] {
        // The step scope wraps the clear, so its changes are recorded as one step titled "Clear
        // Cells". The scope ends when the lambda returns, after Changed.
        TStepScope step(fWindow->View()->ScheduleGrid()->Editor()->Recorder());
        step.Text = QStringLiteral("Clear Cells");
        Changed(ClearCellsCommand(fWindow, Roster()), QStringLiteral("puRosterClearAll"), true);
    });
    MakeEdit("actFillOrder", QStringLiteral("Set Auto Fill Order..."), &SetAutoFillOrder);
    MakeEdit("actActivities", QStringLiteral("Attendance &Statuses..."), &EditActivities);
    Make("actSwapRowLocks", QStringLiteral("Swap Row Locks"), &TEditCommands::SwapRowLocks);
    Make("actSwapColumnLocks", QStringLiteral("Swap Column Locks"),
         &TEditCommands::SwapColumnLocks);
    ConnectPanels();
    ConnectGrid();
}

// With a null slot nothing is connected, and the caller connects the action itself.
QAction* TEditCommands::Make(const char* name, const QString& text, void (TEditCommands::*slot)()) {
    // Parented to the window so that TMainWindow::Action finds every command by name.
    auto* action = new QAction(text, fWindow);
    action->setObjectName(QLatin1String(name));
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
}

QAction* TEditCommands::MakeEdit(const char* name, const QString& text,
                                 bool (*edit)(QWidget*, TRoster&), bool keepsHistory) {
    QAction* action = Make(name, text, nullptr);
    // The action's object name doubles as the reason passed on to UpdateDisplay.
    const QString reason = QLatin1String(name);
    connect(action, &QAction::triggered, this, [this, edit, reason, keepsHistory] {
        Changed(edit(fWindow, Roster()), reason, keepsHistory);
    });
    return action;
}

TRoster& TEditCommands::Roster() const {
    return fWindow->Roster();
}

bool TEditCommands::Editable() const {
    return !fWindow->ReadOnlyMode();
}

void TEditCommands::Changed(bool changed, const QString& reason, bool keepsHistory) {
    // An edit that reports no change leaves the history, the display and the menus alone.
    if (!changed)
        return;
    // The steps of the history name people, roles, members, events and attendance statuses by
    // identifier: after a change to those (a deleted person's identifier may go to the next new
    // one) a step could put the wrong one back. The history starts again instead.
    if (!keepsHistory)
        fWindow->History()->Clear();
    // The display is refreshed first, then the menu states.
    fWindow->UpdateDisplay(false, reason);
    fWindow->SetAllMenus();
}

void TEditCommands::AddMenus(QMenuBar* bar, QToolBar* toolBar) {
    const auto a = [this](const char* name) { return fWindow->Action(QLatin1String(name)); };
    // Events before People, Roles before Schedule: the order a new file is set up in.
    const auto menu = [bar](const char* name, const QString& title, const char* before) {
        auto* m = new QMenu(title, bar);
        m->setObjectName(QLatin1String(name));
        // findChild must find the named menu already on the bar; the new menu is inserted just
        // before it.
        bar->insertMenu(bar->findChild<QMenu*>(QLatin1String(before))->menuAction(), m);
        return m;
    };
    QMenu* events = menu("mnuEvents", QStringLiteral("&Events"), "mnuPeople");
    events->addActions({a("actNewEvent"), a("actEditEvent"), a("actDeleteEvent")});
    events->addSeparator();
    events->addAction(a("actEventGroups"));

    QMenu* roles = menu("mnuRoles", QStringLiteral("&Roles"), "mnuSchedule");
    roles->addActions({a("actNewRole"), a("actEditRole"), a("actDeleteRole")});
    roles->addSeparator();
    roles->addActions({a("actAddMembers"), a("actEditMembers"), a("actDeleteMembers")});
    roles->addSeparator();
    roles->addActions({a("actRoleGroups"), a("actRestrictions")});
    QAction* clear = toolBar->addAction(QStringLiteral("&Clear"));
    clear->setObjectName(QStringLiteral("tbClear"));
    // The tool button triggers the same action as the menu item and follows that action's enabled
    // state from then on.
    connect(clear, &QAction::triggered, a("puRosterClearAll"), &QAction::trigger);
    connect(a("puRosterClearAll"), &QAction::enabledChanged, clear, &QAction::setEnabled);
}

void TEditCommands::AddPeopleCommands(QMenu* people) {
    const auto a = [this](const char* name) { return fWindow->Action(QLatin1String(name)); };
    // value(0) gives null for an empty menu, and inserting before null appends, so an empty People
    // menu still gets the commands.
    QAction* first = people->actions().value(0);
    people->insertActions(first, {a("actNewPerson"), a("actEditPerson"), a("actDeletePerson")});
    // Separates the new commands from the items the menu already had.
    people->insertSeparator(first);
    people->addSeparator();
    people->addActions({a("actImportPeople"), a("actExportPeople")});
    people->addSeparator();
    people->addActions({a("actClearAbsences"), a("actClearUsageTargets"), a("actFabricate")});
}

void TEditCommands::AddScheduleCommands(QMenu* schedule) {
    const auto a = [this](const char* name) { return fWindow->Action(QLatin1String(name)); };
    schedule->addSeparator();
    schedule->addActions({a("puRosterClearAll"), a("actFillOrder"), a("actSwapRowLocks"),
                          a("actSwapColumnLocks"), a("actActivities")});
}

QAction* TEditCommands::Separator() {
    // A new separator for each call, parented to this object, so each context menu gets its own.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    return separator;
}

void TEditCommands::ConnectPanels() {
    TRosterView* view = fWindow->View();
    const auto a = [this](const char* name) { return fWindow->Action(QLatin1String(name)); };
    const auto withMenu = [](QTreeView* tree, const QList<QAction*>& actions) {
        // With ActionsContextMenu, the tree's own actions form its right-click menu.
        tree->setContextMenuPolicy(Qt::ActionsContextMenu);
        tree->addActions(actions);
    };
    TEventsPanel* events = view->EventsPanel();
    withMenu(events->View(), {a("actNewEvent"), a("actEditEvent"), a("actDeleteEvent")});
    // A double-click edits the selected item; the slot ignores which index was clicked.
    connect(events->View(), &QTreeView::doubleClicked, this, &TEditCommands::EditEvent);
    // Selection changes in the events and roles panels refresh which commands are enabled.
    connect(events, &TEventsPanel::SelectedEventChanged, this, &TEditCommands::SetEnabled);

    TPeoplePanel* people = view->PeoplePanel();
    withMenu(people->View(),
             {a("actNewPerson"), a("actEditPerson"), a("actDeletePerson"), a("actAddMembers"),
              a("actEditCredentials"), Separator(), a("actPeopleUsage")});
    connect(people->View(), &QTreeView::doubleClicked, this, &TEditCommands::EditPerson);

    TRolesPanel* roles = view->RolesPanel();
    withMenu(roles->RolesView(), {a("actNewRole"), a("actEditRole"), a("actDeleteRole")});
    connect(roles->RolesView(), &QTreeView::doubleClicked, this, &TEditCommands::EditRole);
    withMenu(roles->MembersView(), {a("actAddMembers"), a("actEditMembers"), a("actDeleteMembers"),
                                    Separator(), a("actMemberUsage")});
    connect(roles->MembersView(), &QTreeView::doubleClicked, this, &TEditCommands::EditMembers);
    connect(roles, &TRolesPanel::SelectedRoleChanged, this, &TEditCommands::SetEnabled);
}

void TEditCommands::ConnectGrid() {
    TScheduleGrid* grid = fWindow->View()->ScheduleGrid();
    // Why a drop was refused, the warning after a placement: they stay until the next action.
    connect(grid, &TScheduleGrid::StatusMessage, fWindow, &TMainWindow::ShowLastingStatus);
    // The grid has redrawn itself; the usage columns of the lists follow.
    connect(grid, &TScheduleGrid::ScheduleChanged, this, [this] {
        fWindow->View()->PeoplePanel()->Refresh();
        fWindow->View()->RolesPanel()->Refresh();
        fWindow->SetAllMenus();
    });
    connect(grid, &TScheduleGrid::EditMemberRequested, this, [this](TRoleMember* member) {
        // Requests from the grid pass the same read-only and guard checks as the menu commands
        // before an editor opens.
        if (Editable() && GuardEditRole(Roster(), member->MyRole()))
            Changed(EditRoleMembers(fWindow, Roster(), {member}), QStringLiteral("EditMembers"));
    });
    connect(grid, &TScheduleGrid::EditPersonRequested, this, [this](TPerson* person) {
        if (Editable() && GuardPersonCommand(Roster(), person->PersonType, 'e'))
            Changed(::EditPerson(fWindow, Roster(), *person), QStringLiteral("EditPerson"));
    });
    connect(grid, &TScheduleGrid::EditEventRequested, this, [this](TDatePattern* event) {
        if (Editable() && GuardEditEvent(Roster(), event))
            Changed(EditDatePattern(fWindow, Roster(), *event), QStringLiteral("EditEvent"));
    });
    // A clear request from the grid runs the same action as the menu, including its step scope.
    connect(grid, &TScheduleGrid::ClearRequested,
            fWindow->Action(QStringLiteral("puRosterClearAll")), &QAction::trigger);
}

void TEditCommands::SwapRowLocks() {
    fWindow->View()->ScheduleGrid()->SwapRowLocks();
}

void TEditCommands::SwapColumnLocks() {
    fWindow->View()->ScheduleGrid()->SwapColumnLocks();
}

void TEditCommands::SetEnabled() {
    TRosterView* view = fWindow->View();
    // Indexed by kind minus ptPerson, so the four texts follow the person types from ptPerson to
    // ptComment; any other kind leaves the text unchanged.
    static const QString kNewTexts[] = {
        QStringLiteral("&New Person..."), QStringLiteral("&New Household..."),
        QStringLiteral("&New Group..."), QStringLiteral("&New Comment...")};
    const int kind = view->PeoplePanel()->Kind();
    if (kind >= ptPerson && kind <= ptComment)
        fWindow->Action(QStringLiteral("actNewPerson"))->setText(kNewTexts[kind - ptPerson]);
    const bool editable = Editable();
    // Each selection is reduced to whether it is non-null.
    const bool event = view->EventsPanel()->SelectedEvent();
    const bool person = view->SelectedPerson();
    const bool role = view->RolesPanel()->SelectedRole();
    const bool member = view->RolesPanel()->SelectedMember();
    const auto enable = [this](const char* name, bool on) {
        fWindow->Action(QLatin1String(name))->setEnabled(on);
    };
    // Commands that need no selection depend only on the window not being read-only.
    for (const char* name :
         {"actNewEvent", "actEventGroups", "actNewPerson", "actImportPeople", "actClearAbsences",
          "actClearUsageTargets", "actFabricate", "actNewRole", "actRoleGroups", "actRestrictions",
          "puRosterClearAll", "actFillOrder", "actActivities", "actSwapRowLocks",
          "actSwapColumnLocks"})
        enable(name, editable);
    enable("actEditEvent", editable && event);
    enable("actDeleteEvent", editable && event);
    enable("actEditPerson", editable && person);
    enable("actDeletePerson", editable && person);
    enable("actEditRole", editable && role);
    enable("actDeleteRole", editable && role);
    // Adding a member needs both a selected person and a selected role.
    enable("actAddMembers", editable && person && role);
    enable("actEditMembers", editable && member);
    enable("actDeleteMembers", editable && member);
}

// Each command runs its guard first. A new item counts as a change when the creator returns
// non-null.
void TEditCommands::NewEvent() {
    if (GuardCreateEvent(Roster()))
        Changed(::NewEvent(fWindow, Roster()) != nullptr, QStringLiteral("NewEvent"));
}

void TEditCommands::EditEvent() {
    TDatePattern* event = fWindow->View()->EventsPanel()->SelectedEvent();
    if (event && GuardEditEvent(Roster(), event))
        Changed(EditDatePattern(fWindow, Roster(), *event), QStringLiteral("EditEvent"));
}

void TEditCommands::DeleteEvent() {
    TDatePattern* event = fWindow->View()->EventsPanel()->SelectedEvent();
    // The delete guard receives only the roster, not the selected event.
    if (event && GuardDeleteEvent(Roster()))
        Changed(::DeleteEvent(fWindow, Roster(), event), QStringLiteral("DeleteEvent"));
}

void TEditCommands::NewPerson() {
    const TPersonType kind = fWindow->View()->PeoplePanel()->Kind();
    if (GuardPersonCommand(Roster(), kind, 'c'))
        Changed(::NewPerson(fWindow, Roster(), kind) != nullptr, QStringLiteral("NewPerson"));
}

void TEditCommands::EditPerson() {
    TPerson* person = fWindow->View()->SelectedPerson();
    if (person && GuardPersonCommand(Roster(), person->PersonType, 'e'))
        Changed(::EditPerson(fWindow, Roster(), *person), QStringLiteral("EditPerson"));
}

void TEditCommands::DeletePerson() {
    TPerson* person = fWindow->View()->SelectedPerson();
    if (person && GuardPersonCommand(Roster(), person->PersonType, 'd'))
        Changed(DeletePeople(fWindow, Roster(), {person}), QStringLiteral("DeletePerson"));
}

void TEditCommands::NewRole() {
    if (GuardCreateRole(Roster()))
        Changed(::NewRole(fWindow, Roster()) != nullptr, QStringLiteral("NewRole"));
}

void TEditCommands::EditRole() {
    TRole* role = fWindow->View()->RolesPanel()->SelectedRole();
    if (role && GuardEditRole(Roster(), role))
        Changed(::EditRole(fWindow, Roster(), *role), QStringLiteral("EditRole"));
}

void TEditCommands::DeleteRole() {
    TRole* role = fWindow->View()->RolesPanel()->SelectedRole();
    if (role && GuardDeleteRole(Roster(), role))
        Changed(::DeleteRole(fWindow, Roster(), role), QStringLiteral("DeleteRole"));
}

void TEditCommands::AddMembers() {
    TRole* role = fWindow->View()->RolesPanel()->SelectedRole();
    TPerson* person = fWindow->View()->SelectedPerson();
    // Adds the selected person to the selected role; the guard checks the role only.
    if (role && person && GuardEditRole(Roster(), role))
        Changed(AddRoleMembers(fWindow, Roster(), *role, {person}), QStringLiteral("AddMembers"));
}

void TEditCommands::EditMembers() {
    TRolesPanel* roles = fWindow->View()->RolesPanel();
    TRoleMember* member = roles->SelectedMember();
    // The guard checks the roles panel's currently selected role.
    if (member && GuardEditRole(Roster(), roles->SelectedRole()))
        Changed(EditRoleMembers(fWindow, Roster(), {member}), QStringLiteral("EditMembers"));
}

void TEditCommands::DeleteMembers() {
    TRolesPanel* roles = fWindow->View()->RolesPanel();
    TRoleMember* member = roles->SelectedMember();
    if (member && GuardEditRole(Roster(), roles->SelectedRole()))
        Changed(DeleteRoleMembers(fWindow, Roster(), {member}), QStringLiteral("DeleteMembers"));
}
