#pragma once

#include "app/gui/rvo_form.h"

class QComboBox;
class TDateField;
class QCheckBox;
class QSpinBox;
class QRadioButton;
class TRoster;
class TUsageTarget;

// One usage target of a person: how many units per period, how the limit applies, and the roles
// and events it counts.
class TUsageTargetDialog : public TrvoForm {
    Q_OBJECT
public:
    TUsageTargetDialog(TRoster& roster, QWidget* parent = nullptr);

    void Load(const TUsageTarget& target);
    // Runs the checks; the first failure is shown as an error and false returned.
    bool Validate();
    // Validate, then Store into the target given to Load (or a fresh one); closes on success.
    bool Accept();
    void Store(TUsageTarget& target) const;

    QSpinBox* fHowMany;
    QComboBox* fUnits;
    QComboBox* fUsageType;
    QSpinBox* fPeriodCount;
    QComboBox* fPeriodType;
    TDateField* fFirstPeriodStart;
    QRadioButton* fAllRoles;
    QRadioButton* fSelectedRoles;
    QComboBox* fRoleGroup;
    QRadioButton* fAllEvents;
    QRadioButton* fSelectedEvents;
    QComboBox* fEventGroup;
    QCheckBox* fAppliesToMembers;

private:
    void UpdateEnabling();

    TRoster& fRoster;
};

// Edits a target in place; true when OK was pressed and the target changed.
bool EditUsageTarget(QWidget* parent, TRoster& roster, TUsageTarget& target);
