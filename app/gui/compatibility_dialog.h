#pragma once

#include <vector>

#include "app/gui/rvo_form.h"

class QComboBox;
class QLabel;
class QRadioButton;
class TDatePattern;
class TRole;
class TRoleConstraint;
class TRoster;

// The compatibility of a role with one other role, for all events or one. Editing an existing
// constraint makes the role its first role.
class TCompatibilityDialog : public TrvoForm {
    Q_OBJECT
public:
    // constraint null: Accept adds a new one to the roster.
    TCompatibilityDialog(TRoster& roster, TRole& role, TRoleConstraint* constraint,
                         QWidget* parent = nullptr);

    // Shows the first refusal as an error and returns false, or stores and returns true.
    bool Accept();
    TRoleConstraint* Constraint() const { return fConstraint; }

    QLabel* Heading() const { return fHeading; }
    QComboBox* OtherRole() const { return fOther; }
    QComboBox* Strength() const { return fStrength; }
    QRadioButton* AllEvents() const { return fAll; }
    QRadioButton* SelectedEvent() const { return fOnly; }
    QComboBox* Event() const { return fEvent; }

private:
    void Load();

    TRoster& fRoster;
    TRole& fRole;
    TRoleConstraint* fConstraint;
    std::vector<TRole*> fRoles;
    std::vector<TDatePattern*> fEvents;

    QLabel* fHeading;
    QComboBox* fOther;
    QComboBox* fStrength;
    QRadioButton* fAll;
    QRadioButton* fOnly;
    QComboBox* fEvent;
};

// The constraints that name the role, in the roster's order.
std::vector<TRoleConstraint*> ConstraintsOf(const TRoster& roster, const TRole* role);
// "Other role (strength)" as the role editor lists a constraint.
QString ConstraintLine(const TRoleConstraint* constraint, const TRole* role);
// Opens the editor; true when the roster was changed.
bool EditCompatibility(QWidget* parent, TRoster& roster, TRole& role, TRoleConstraint* constraint);
