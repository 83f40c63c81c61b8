#pragma once

#include "app/gui/rvo_form.h"

class QComboBox;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TRestriction;
class TRoster;

// The roster's global restrictions: a grid of the rules and the fields that edit the selected
// one. Add, Update and Delete change the roster at once.
class TRestrictionsDialog : public TrvoForm {
    Q_OBJECT
public:
    explicit TRestrictionsDialog(TRoster& roster, QWidget* parent = nullptr);

    // Each shows "Restriction is incomplete!" and returns false when relation or group is
    // missing.
    bool Add();
    bool Update();
    bool Delete();
    bool Changed() const { return fChanged; }

    QTableWidget* Grid() const { return fGrid; }
    QComboBox* Relation() const { return fRelation; }
    QSpinBox* Count() const { return fCount; }
    QComboBox* Group() const { return fGroup; }
    QComboBox* Roles() const { return fRoles; }
    QComboBox* Events() const { return fEvents; }

private:
    void BuildGrid(int select);
    void RowSelected();
    bool Complete() const;
    void Store(TRestriction& r) const;
    TRestriction* Selected() const;

    TRoster& fRoster;
    bool fChanged = false;
    QTableWidget* fGrid;
    QComboBox* fRelation;
    QSpinBox* fCount;
    QComboBox* fGroup;
    QComboBox* fRoles;
    QComboBox* fEvents;
};

// The roster's global restrictions; true when they were changed.
bool EditGlobalRestrictions(QWidget* parent, TRoster& roster);
