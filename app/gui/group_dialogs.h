#pragma once

#include "app/gui/rvo_form.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TRoster;
class TrvoCollection;
class TrvoCollectionItem;

enum TGroupKind { gkRoleGroups, gkEventGroups };

// The editor of role groups and of event groups: the groups on the left, the chosen group's
// name and its roles (or events) in order on the right. Role groups also carry the linked
// members flag and the column colour.
class TfmGroups : public TrvoForm {
    Q_OBJECT
public:
    TfmGroups(TRoster& roster, TGroupKind kind, QWidget* parent = nullptr);

    // "Add": a new group with the name and the chosen items; refused without a name.
    bool AddGroup();
    // "Save": the selected group takes the name, the items in the order shown and, for a role
    // group, the link flag and colours.
    bool SaveGroup();
    // "Delete": the selected group is removed.
    bool DeleteGroup();

    void SelectGroup(int row);
    // Moves the chosen item at row one place (delta -1 or 1); nothing happens at either end.
    void MoveChosen(int row, int delta);
    // Adds the available item of that name to the chosen ones (kept once).
    void Choose(const QString& name);
    void Unchoose(int row);

    QStringList ChosenNames() const;
    int Colour() const { return fColour; }
    void SetColour(int colour);
    bool Modified() const { return fModified; }

private:
    TrvoCollection& Groups() const;
    TrvoCollectionItem* SelectedGroup() const;
    void FillGroups(int selectRow);
    void ShowGroup(TrvoCollectionItem* group);
    void StoreItems(TrvoCollectionItem* group);
    QStringList AvailableNames() const;
    void ChooseColour();
    void ShowColour();

    TRoster& fRoster;
    TGroupKind fKind;
    bool fModified = false;
    int fColour = 0;
    QListWidget* fGroups;
    QLineEdit* fName;
    QListWidget* fAvailable;
    QListWidget* fChosen;
    QCheckBox* fLinkMembers = nullptr;
    QCheckBox* fWhiteText = nullptr;
    QPushButton* fColourButton = nullptr;
};

// Both true when a group was added, changed or deleted.
bool EditRoleGroups(QWidget* parent, TRoster& roster);
bool EditEventGroups(QWidget* parent, TRoster& roster);
