#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "app/gui/rvo_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TPerson;
class TRestriction;
class TRole;
class TRoster;
class TValidRoleEvent;
struct TCost;

// A combo box offering the whole numbers from..to, the number itself as text.
QComboBox* NewNumberCombo(int from, int to, const QString& objectName, QWidget* parent);
// "At least", "Exactly", "At most", "All or None", nothing chosen yet.
QComboBox* NewRelationCombo(QWidget* parent);
// The rates of an item: base rate, penalty increment and penalty factor. True on OK.
bool EditRates(QWidget* parent, TCost& cost);
// A "Rates" button stands out while a base rate is set.
void ShowRatesState(QPushButton* button, const TCost& cost);

// What a role needs on one or more events (or on every event without an entry of its own).
// Works on a copy of the first entry; Accept writes the copy into every entry, each keeping its
// own event.
class TRoleEventDialog : public TrvoForm {
    Q_OBJECT
public:
    TRoleEventDialog(TRoster& roster, TRole& role, const std::vector<TValidRoleEvent*>& entries,
                     QWidget* parent = nullptr);
    ~TRoleEventDialog() override;

    bool Accept();
    TValidRoleEvent& Scratch() { return *fScratch; }

    QLabel* Heading() const { return fHeading; }
    QComboBox* MinRequired() const { return fMin; }
    QComboBox* MaxRequired() const { return fMax; }
    QComboBox* Consecutive() const { return fConsecutive; }
    QComboBox* Units() const { return fUnits; }
    QListWidget* RestrictionList() const { return fRestrictions; }
    QComboBox* Relation() const { return fRelation; }
    QComboBox* Count() const { return fCount; }
    QComboBox* Group() const { return fGroup; }
    QPushButton* RatesButton() const { return fRates; }

private:
    void BuildControls();
    void LoadControls();
    void MinChanged();
    void RebuildCountList();
    void RebuildRestrictionList(int select);
    void RestrictionSelected();
    void RestrictionFieldChanged();
    void DeleteRestriction();
    void FindAttachment();
    void EditScratchRates();
    void EditEvent();

    TRoster& fRoster;
    TRole& fRole;
    std::vector<TValidRoleEvent*> fEntries;
    std::unique_ptr<TValidRoleEvent> fScratch;
    std::vector<TPerson*> fGroups;
    bool fLoading = false;

    QLabel* fHeading;
    QComboBox* fMin;
    QComboBox* fMax;
    QComboBox* fConsecutive;
    QComboBox* fUnits;
    QCheckBox* fStrictly;
    QCheckBox* fTreatGroup;
    QCheckBox* fRoundRobin;
    QCheckBox* fAutoNumber;
    QCheckBox* fSecondary;
    QPlainTextEdit* fReminder;
    QLineEdit* fAttachment;
    QPushButton* fRates;
    QListWidget* fRestrictions;
    QComboBox* fRelation;
    QComboBox* fCount;
    QComboBox* fGroup;
    QPushButton* fDelete;
};

// Opens the editor on the entries; true when they were changed.
bool EditRoleEvents(QWidget* parent, TRoster& roster, TRole& role,
                    const std::vector<TValidRoleEvent*>& entries);
