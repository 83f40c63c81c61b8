/*
 * Supplies the roles panel with its data and keeps its views in step. TRolesModel holds the
 * roster's roles that can be viewed and are not unscheduled, in roster order. TMembersModel holds
 * one role's members, sorted by their shown text, with columns chosen from the global settings.
 * TRolesPanel shows the same role rows either as a list or as a tab bar and loads the members of
 * the selected role. Both models rebuild their whole vector inside a model reset, and the panel
 * sets fUpdating while it moves its own views so their change signals do not re-enter selection.
 */
#include "app/gui/roles_panel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/drag_data.h"
#include "app/gui/schedule_grid.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/usage.h"

TRolesModel::TRolesModel(QObject* parent) : QAbstractTableModel(parent) {}

void TRolesModel::SetRoster(TRoster* roster) {
    fRoster = roster;
    Refresh();
}

// Starts from an empty list each time; with no roster the model stays empty. The reset brackets
// the clear and the refill so attached views never read a half-built vector.
void TRolesModel::Refresh() {
    beginResetModel();
    fRoles.clear();
    if (fRoster) {
        for (TRole* role : fRoster->Roles->Items()) {
            if (role->FCanView && !role->UnScheduled())
                fRoles.push_back(role);
        }
    }
    endResetModel();
}

int TRolesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fRoles.size());
}

int TRolesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

// Any row outside the list gives nullptr, including -1 from an invalid index or from a tab bar
// with no current tab, so the panel's signal handlers can pass rows straight in.
TRole* TRolesModel::RoleAt(int row) const {
    if (row < 0 || row >= static_cast<int>(fRoles.size()))
        return nullptr;
    return fRoles[row];
}

// Linear search by pointer; -1 means the role is not listed, which the panel uses as its "is
// listed" test.
int TRolesModel::RowOf(const TRole* role) const {
    const auto it = std::find(fRoles.begin(), fRoles.end(), role);
    return it == fRoles.end() ? -1 : static_cast<int>(it - fRoles.begin());
}

QVariant TRolesModel::data(const QModelIndex& index, int role) const {
    TRole* r = index.isValid() ? RoleAt(index.row()) : nullptr;
    if (r == nullptr)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return r->CombinedName();
    case Qt::DecorationRole:
        if (r->Locked())
            return LockPixmap(12);
        return QVariant();
    case Qt::ForegroundRole:
        // Roles not marked ScheduleThisRole are drawn grey; an empty QVariant leaves the view's
        // default colour.
        return r->ScheduleThisRole ? QVariant() : QVariant(QColor(Qt::gray));
    default:
        return QVariant();
    }
}

QVariant TRolesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return QStringLiteral("Role");
    return QVariant();
}

TMembersModel::TMembersModel(QObject* parent) : QAbstractTableModel(parent) {}

void TMembersModel::SetRole(TRole* role) {
    fRole = role;
    Refresh();
}

// A member with a person shows that person's name in the format read by Refresh, otherwise its
// ViewName; a member tied to an event gets the event name appended, giving "Name (Event)".
QString TMembersModel::MemberText(TRoleMember* member) const {
    QString text =
        member->Person() ? member->Person()->FormattedName(fNameFormat) : member->ViewName();
    if (TDatePattern* event = member->Event())
        text += QStringLiteral(" (") + event->Name() + u')';
    return text;
}

// The settings are copied inside the reset because they change the column count and the shown
// text. Members whose event is disabled are skipped unless every member is to be shown. Each text
// is built once and sorted case-insensitively; stable_sort keeps the role's own order among
// members with equal text.
void TMembersModel::Refresh() {
    const TGlobalSettings& settings = GlobalSettings();
    beginResetModel();
    fNameFormat = settings.RMListNameFormat;
    fShowUsage = settings.ShowUsage_RoleMember;
    fDetail = !settings.Listbox_RoleMember;
    fAllMembers = settings.ShowAllMembers;
    fMembers.clear();
    if (fRole) {
        std::vector<std::pair<QString, TRoleMember*>> listed;
        for (TRoleMember* member : fRole->RoleMembers->Items()) {
            if (!fAllMembers && !member->EventEnabled())
                continue;
            listed.emplace_back(MemberText(member), member);
        }
        std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
            return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        });
        fMembers.reserve(listed.size());
        for (const auto& entry : listed)
            fMembers.push_back(entry.second);
    }
    endResetModel();
}

int TMembersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fMembers.size());
}

// The detail view shows all seven columns, colName through colTrainee. Otherwise there are three
// columns (name, usage, total) when usage is shown, else the name alone.
int TMembersModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    if (fDetail)
        return colTrainee + 1;
    return fShowUsage ? colTotal + 1 : colName + 1;
}

TRoleMember* TMembersModel::MemberAt(int row) const {
    if (row < 0 || row >= static_cast<int>(fMembers.size()))
        return nullptr;
    return fMembers[row];
}

Qt::ItemFlags TMembersModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

QStringList TMembersModel::mimeTypes() const {
    return {kScheduleDragMime};
}

// Only the first index's row is dragged. A member without a person yields nullptr, so no drag
// starts; otherwise the payload, marked as coming from the role members, carries the person and
// the member.
QMimeData* TMembersModel::mimeData(const QModelIndexList& indexes) const {
    TRoleMember* member = indexes.isEmpty() ? nullptr : MemberAt(indexes.first().row());
    if (member == nullptr || member->Person() == nullptr)
        return nullptr;
    return NewDragMimeData({dsRoleMembers, member->Person(), member});
}

// Disabled members are grey in every column, and the two usage columns are right-aligned. In the
// detail view with usage hidden, those columns still exist but stay blank. Usage is the period
// count and the all-time count of the member's usage target.
QVariant TMembersModel::data(const QModelIndex& index, int role) const {
    TRoleMember* member = index.isValid() ? MemberAt(index.row()) : nullptr;
    if (member == nullptr)
        return QVariant();
    if (role == Qt::ForegroundRole && !member->IsEnabled())
        return QColor(Qt::gray);
    const bool usageColumn = index.column() == colUsage || index.column() == colTotal;
    if (role == Qt::TextAlignmentRole && usageColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    if (usageColumn && !fShowUsage)
        return QVariant();
    TUsage& usage = member->UsageTarget->Usage;
    switch (index.column()) {
    case colName:
        return MemberText(member);
    case colUsage:
        return usage.PeriodCount();
    case colTotal:
        return usage.AllCount();
    case colTarget:
        return member->ReportUsage();
    case colEvents:
        return member->ReportEventText();
    case colSpare:
        return member->Spare ? QStringLiteral("Yes") : QString();
    case colTrainee:
        return member->Trainee ? QStringLiteral("Yes") : QString();
    default:
        return QVariant();
    }
}

QVariant TMembersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case colName:
        return QStringLiteral("Member");
    case colUsage:
        return QStringLiteral("Usage");
    case colTotal:
        return QStringLiteral("All");
    case colTarget:
        return QStringLiteral("Target");
    case colEvents:
        return QStringLiteral("Events");
    case colSpare:
        return QStringLiteral("Spare");
    case colTrainee:
        return QStringLiteral("Trainee");
    default:
        return QVariant();
    }
}

// The members view is drag-only, and its last section does not stretch because ApplyMemberColumns
// stretches the name column instead. The tab bar scrolls rather than widening its tabs.
TRolesPanel::TRolesPanel(QWidget* parent)
    : QWidget(parent), fRoles(new TRolesModel(this)), fMembers(new TMembersModel(this)),
      fRolesView(new QTreeView(this)), fRoleTabs(new QTabBar(this)),
      fMembersView(new QTreeView(this)) {
    setObjectName(QStringLiteral("pnlRoles"));
    fRolesView->setObjectName(QStringLiteral("lvRoles"));
    fRoleTabs->setObjectName(QStringLiteral("tabRoles"));
    fMembersView->setObjectName(QStringLiteral("lvMembers"));
    for (QTreeView* view : {fRolesView, fMembersView}) {
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    fRolesView->setModel(fRoles);
    fRolesView->setHeaderHidden(true);
    fMembersView->setModel(fMembers);
    fMembersView->setDragEnabled(true);
    fMembersView->setDragDropMode(QAbstractItemView::DragOnly);
    fMembersView->header()->setStretchLastSection(false);
    fRoleTabs->setUsesScrollButtons(true);
    fRoleTabs->setExpanding(false);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splRoles"));
    splitter->addWidget(fRolesView);
    auto* membersBox = new QWidget(splitter);
    auto* membersLayout = new QVBoxLayout(membersBox);
    membersLayout->setContentsMargins(0, 0, 0, 0);
    membersLayout->setSpacing(0);
    membersLayout->addWidget(fRoleTabs);
    membersLayout->addWidget(fMembersView);
    splitter->addWidget(membersBox);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Both handlers pass user changes to SetSelected and ignore the changes raised while Select or
    // Refresh move the views. A tab index equals a model row because RebuildTabs adds one tab per
    // row in order.
    connect(fRolesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!fUpdating)
                    SetSelected(fRoles->RoleAt(current.row()));
            });
    connect(fRoleTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!fUpdating)
            SetSelected(fRoles->RoleAt(index));
    });
    // With no roster yet this selects nullptr: the members model is emptied and no signal is sent,
    // since the selection does not change.
    Refresh();
}

void TRolesPanel::SetRoster(TRoster* roster) {
    fRoles->SetRoster(roster);
    Refresh();
}

// The previous role is remembered before the reset. Clearing tabs and resetting the model fire
// currentChanged and currentRowChanged, and fUpdating keeps those from selecting roles in the
// middle of the rebuild. Selecting with reread set reloads the members even when the same role
// stays selected.
void TRolesPanel::Refresh() {
    TRole* previous = fSelected;
    fUpdating = true;
    fRoles->Refresh();
    RebuildTabs();
    fUpdating = false;
    const bool asList = GlobalSettings().ShowRolesAsList;
    fRolesView->setVisible(asList);
    fRoleTabs->setVisible(!asList);
    // The same role stays selected when it is still listed, else the first one is.
    Select(fRoles->RowOf(previous) >= 0 ? previous : fRoles->RoleAt(0), true);
}

// Removing a tab can change the current tab and fire currentChanged, so callers hold fUpdating
// while this runs.
void TRolesPanel::RebuildTabs() {
    while (fRoleTabs->count() > 0)
        fRoleTabs->removeTab(0);
    for (int row = 0; row < fRoles->rowCount(); ++row)
        fRoleTabs->addTab(fRoles->RoleAt(row)->Name());
}

// Null and unlisted roles are refused before SetSelected, so the grid cannot select a role that
// has no row here.
bool TRolesPanel::SelectRole(TRole* role) {
    if (role == nullptr || fRoles->RowOf(role) < 0)
        return false;
    SetSelected(role);
    return true;
}

void TRolesPanel::SetSelected(TRole* role) {
    Select(role, false);
}

// Both views are moved under fUpdating so their signals do not call back in; an unlisted role (row
// -1) leaves the views as they are. The members are reloaded when the role differs or reread is
// set, and the signal fires only when it differs. Example: Refresh with the same role listed gives
// changed false and reread true, so the members are reread and no signal is sent.
void TRolesPanel::Select(TRole* role, bool reread) {
    const int row = fRoles->RowOf(role);
    fUpdating = true;
    if (row >= 0) {
        fRolesView->setCurrentIndex(fRoles->index(row, 0));
        fRoleTabs->setCurrentIndex(row);
    }
    fUpdating = false;
    const bool changed = role != fSelected;
    if (!changed && !reread)
        return;
    fSelected = role;
    fMembers->SetRole(role);
    ApplyMemberColumns();
    if (changed)
        emit SelectedRoleChanged();
}

// Runs after SetRole because the reset may change the column count. The header is shown only in
// the detail view; the name stretches and every later column fits its contents, and with one
// column the loop does nothing.
void TRolesPanel::ApplyMemberColumns() {
    fMembersView->setHeaderHidden(!fMembers->DetailView());
    QHeaderView* header = fMembersView->header();
    if (fMembers->columnCount() > 0)
        header->setSectionResizeMode(TMembersModel::colName, QHeaderView::Stretch);
    for (int column = TMembersModel::colUsage; column < fMembers->columnCount(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// nullptr when the members view has no current row.
TRoleMember* TRolesPanel::SelectedMember() const {
    const QModelIndex current = fMembersView->currentIndex();
    return current.isValid() ? fMembers->MemberAt(current.row()) : nullptr;
}
