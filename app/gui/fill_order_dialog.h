#pragma once

#include <vector>

#include "app/gui/rvo_form.h"

class QCheckBox;
class QListWidget;
class TRole;
class TRoster;

// "AutoFill Role Order": the order in which Auto Fill fills the roles.
class TfmFillOrder : public TrvoForm {
    Q_OBJECT
public:
    TfmFillOrder(TRoster& roster, QWidget* parent = nullptr);

    // The roles as listed, first to last.
    std::vector<TRole*> ListedRoles() const;
    // Moves the selected role one place (delta -1 or 1); nothing happens at either end.
    void MoveSelected(int delta);
    void SelectRow(int row);
    // Stores the positions and both flags; true when any of them changed.
    bool Accept();

private:
    TRoster& fRoster;
    QListWidget* fRoles;
    QCheckBox* fRandomOrder;
    QCheckBox* fRememberOrder;
};

bool SetAutoFillOrder(QWidget* parent, TRoster& roster);
