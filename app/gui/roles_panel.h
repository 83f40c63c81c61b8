#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "foundation/settings.h"

class QTabBar;
class QTreeView;
class TRole;
class TRoleMember;
class TRoster;

// The roles the user may view, in the roster's order ("Unscheduled" left out).
class TRolesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TRolesModel(QObject* parent = nullptr);

    void SetRoster(TRoster* roster);
    void Refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    TRole* RoleAt(int row) const;
    int RowOf(const TRole* role) const;

private:
    TRoster* fRoster = nullptr;
    std::vector<TRole*> fRoles;
};

// The members of one role, with their usage; the detail view adds their settings.
class TMembersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colName, colUsage, colTotal, colTarget, colEvents, colSpare, colTrainee };

    explicit TMembersModel(QObject* parent = nullptr);

    void SetRole(TRole* role);
    TRole* Role() const { return fRole; }
    // Re-reads the role's members and the display settings.
    void Refresh();
    bool DetailView() const { return fDetail; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows drag onto the schedule grid.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    TRoleMember* MemberAt(int row) const;
    // The member's name as listed: the person in the list's name format, then the event.
    QString MemberText(TRoleMember* member) const;

private:
    TRole* fRole = nullptr;
    std::vector<TRoleMember*> fMembers;
    TNameFormat fNameFormat = nfLastnamePrefname;
    bool fShowUsage = true;
    bool fDetail = false;
    bool fAllMembers = true;
};

// The roles panel: the viewable roles as a list or as tabs, and the selected role's members.
class TRolesPanel : public QWidget {
    Q_OBJECT
public:
    explicit TRolesPanel(QWidget* parent = nullptr);

    void SetRoster(TRoster* roster);
    void Refresh();

    TRole* SelectedRole() const { return fSelected; }
    // Selects a listed role; false when it is not listed.
    bool SelectRole(TRole* role);
    TRoleMember* SelectedMember() const;

    TRolesModel* RolesModel() const { return fRoles; }
    TMembersModel* MembersModel() const { return fMembers; }
    QTreeView* RolesView() const { return fRolesView; }
    QTabBar* RoleTabs() const { return fRoleTabs; }
    QTreeView* MembersView() const { return fMembersView; }

signals:
    void SelectedRoleChanged();

private:
    void SetSelected(TRole* role);
    // reread: the members are read again even when the role stays the same.
    void Select(TRole* role, bool reread);
    void RebuildTabs();
    void ApplyMemberColumns();

    TRolesModel* fRoles;
    TMembersModel* fMembers;
    QTreeView* fRolesView;
    QTabBar* fRoleTabs;
    QTreeView* fMembersView;
    TRole* fSelected = nullptr;
    bool fUpdating = false;
};
