#pragma once

#include <QStringList>
#include <vector>

#include "app/gui/rvo_form.h"
#include "foundation/captions.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class TDateField;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TAssociation;
class TPerson;
class TRole;
class TRoster;

// The editor of an individual, household, group or comment line.
class TPersonDialog : public TrvoForm {
    Q_OBJECT
public:
    // addMode: the editor was opened to add entries; each save adds the next "<UNTITLED>" one.
    TPersonDialog(TRoster& roster, TPerson& person, bool addMode = false,
                  QWidget* parent = nullptr);

    TPerson* Person() const { return fPerson; }
    // Runs the checks and stores; false (nothing stored) after a refusal. In add mode a
    // successful save moves the editor to a new "<UNTITLED>" entry instead of closing.
    bool Accept();
    // Whether anything was stored since the editor opened.
    bool Changed() const { return fChanged; }
    // The first entry stored since the editor opened, or null.
    TPerson* FirstStored() const { return fFirstStored; }

    // Ticking a role adds a membership through the role; unticking asks and removes it.
    void SetRoleMembership(int row, bool member);
    // "Add to All Roles".
    bool AddToAllRoles();
    // The scratch list of usage targets, as their texts.
    QStringList ScratchTargets() const;
    void AddScratchTarget(const QString& text);
    void RemoveScratchTarget(int row);
    // "<Copy From...>": the absence rules of the named pattern replace the person's.
    void CopyAbsencesFrom(const QString& patternName);

    QTabWidget* fPages;
    QLineEdit* fFamilyName;
    QLabel* fFamilyNameLabel;
    QLineEdit* fPreferredName;
    QLineEdit* fInitials;
    QComboBox* fTitle;
    QComboBox* fHouseholdStatus;
    QComboBox* fHousehold;
    QLineEdit* fDOB;
    QPlainTextEdit* fAddress;
    QLineEdit* fTown;
    QLineEdit* fState;
    QLineEdit* fPostcode;
    QLineEdit* fEmail;
    QLineEdit* fWorkPhone;
    QLineEdit* fWorkFax;
    QLineEdit* fPersonalMobile;
    QCheckBox* fWorkSilent;
    QLineEdit* fHomePhone;
    QLineEdit* fHomeFax;
    QLineEdit* fSharedMobile;
    QCheckBox* fHomeSilent;
    QCheckBox* fSilent;
    QCheckBox* fEnabled;
    QPlainTextEdit* fNotes;
    QComboBox* fReminderMethod;
    QSpinBox* fBreakValue;
    QComboBox* fBreakUnit;
    QCheckBox* fBreakBetweenMembers;
    QCheckBox* fCascadeDown;
    QCheckBox* fCascadeUp;
    QComboBox* fKeepTogether;
    TDateField* fStartDate;
    QCheckBox* fDebug;
    QDoubleSpinBox* fRate;
    QDoubleSpinBox* fOvertimeRate;
    QTableWidget* fUserFields;
    QCheckBox* fPreassign;
    QComboBox* fPARoleGroup;
    QCheckBox* fOnlyPreassigned;
    QListWidget* fRoles;
    QPushButton* fAddToAllRoles;
    QTableWidget* fEvents;
    QListWidget* fMembers;
    QLineEdit* fGroupFilter;
    QListWidget* fAbsences;
    QComboBox* fCopyAbsencesFrom;
    QListWidget* fUsageTargets;
    QListWidget* fAssociations;

public slots:
    // Cancel: a new entry that was never stored is removed again.
    void reject() override;

private:
    void BuildContactPage();
    void BuildMembershipPage();
    void BuildMembersPage();
    void BuildAbsencesPage();
    void BuildTargetsPage();
    void BuildAssociationsPage();
    void LoadFromPerson();
    void LoadRoles();
    void LoadEvents();
    void LoadAbsences();
    void LoadAssociations();
    void ApplyKind();
    bool Refused();
    void Store();
    void StoreNumbers();
    void StoreBreak();
    void StoreGroup();
    void StorePreassignment();
    void StoreEvents();
    void StoreTargets();
    void StartNextEntry();
    void AddMembership(TRole& role);
    void EditTargetRow(int row);
    void NewTarget();
    void AddAbsence();
    void EditAbsence(int row);
    void DeleteAbsence(int row);
    void EditPreassignments();
    void EditAssociationRow(int row);
    void NewAssociation();
    void DeleteAssociationRow(int row);

    TRoster& fRoster;
    TPerson* fPerson;
    TPerson* fFirstStored = nullptr;
    bool fAddMode;
    bool fIsNew = false;
    bool fStored = false;
    bool fChanged = false;
    bool fLoading = false;
    bool fBreakInherited = false;
    bool fEventsTouched = false;
    QStringList fTargets;
    std::vector<TAssociation*> fAssociationList;
};

bool EditPerson(QWidget* parent, TRoster& roster, TPerson& person, bool addMode = false);
// Adds a "<UNTITLED>" entry of the kind and opens it to add entries; the entry is removed again
// when the first one is cancelled. Returns the first saved entry, or null.
TPerson* NewPerson(QWidget* parent, TRoster& roster, TPersonType kind);
// Asks, then deletes the entries with everything that refers to them.
bool DeletePeople(QWidget* parent, TRoster& roster, const std::vector<TPerson*>& people);
