#pragma once

#include "app/gui/rvo_form.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class TAssociation;
class TPerson;
class TRoster;

// An association of one person with another (or a household's or group's own association).
class TAssociationDialog : public TrvoForm {
    Q_OBJECT
public:
    // assoc null: a new association of the person.
    TAssociationDialog(TRoster& roster, TPerson& person, TAssociation* assoc,
                       QWidget* parent = nullptr);

    // Runs the checks in order; the first failure is shown as an error and false returned.
    bool Validate();
    // Validate, then save into the roster; true when saved (the dialog is then accepted).
    bool Accept();
    // The association saved by Accept (new or the one given).
    TAssociation* Association() const { return fAssoc; }

    QComboBox* fOtherPerson;
    QComboBox* fStrength;
    QRadioButton* fAllRoles;
    QRadioButton* fSelectedRoles;
    QComboBox* fRole;
    QRadioButton* fAllEvents;
    QRadioButton* fSelectedEvent;
    QComboBox* fEvent;
    QCheckBox* fSameRole;
    QCheckBox* fUniDirectional;

private:
    void Load();
    TPerson* ChosenPerson() const;
    bool IsGroupAssociationChoice() const;
    void Save();

    TRoster& fRoster;
    TPerson& fPerson;
    TAssociation* fAssoc;
};

bool EditAssociation(QWidget* parent, TRoster& roster, TPerson& person, TAssociation* assoc);
