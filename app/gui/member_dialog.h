#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/gui/rvo_form.h"

class QCheckBox;
class QComboBox;
class TDateField;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDatePattern;
class TPerson;
class TRole;
class TRoleMember;
class TRoster;
struct TCost;

// The role member editor, for one member or several at once. It shows the first member's
// settings; Accept stores them into every member (the start date only into a single one).
class TMemberDialog : public TrvoForm {
    Q_OBJECT
public:
    TMemberDialog(TRoster& roster, const std::vector<TRoleMember*>& members,
                  QWidget* parent = nullptr);
    ~TMemberDialog() override;

    bool Accept();

    QLabel* Heading() const { return fHeading; }
    QCheckBox* FixedUsage() const { return fFixed; }
    QLineEdit* UsageCount() const { return fUsageCount; }
    QComboBox* UsageUnits() const { return fUnits; }
    QSpinBox* PeriodCount() const { return fPeriodCount; }
    QComboBox* PeriodType() const { return fPeriodType; }
    QComboBox* UsageType() const { return fUsageType; }
    TDateField* FirstPeriodStart() const { return fFirstPeriod; }
    QCheckBox* Spare() const { return fSpare; }
    QCheckBox* Trainee() const { return fTrainee; }
    QCheckBox* OnlyPreassigned() const { return fOnlyPreassigned; }
    QCheckBox* ExpandGroups() const { return fExpand; }
    TDateField* StartDate() const { return fStartDate; }
    QSpinBox* Break() const { return fBreak; }
    QComboBox* BreakUnit() const { return fBreakUnit; }
    QComboBox* Event() const { return fEvent; }
    QComboBox* NextEvent() const { return fNextEvent; }
    QCheckBox* Preassigned() const { return fPreassigned; }

    // The preassignment was edited in its own window since the editor opened.
    void SetPreassignmentChanged() { fPreassignmentChanged = true; }

private:
    void BuildControls();
    QWidget* BuildUsageBox();
    QWidget* BuildMemberBox();
    void LoadControls();
    void StoreInto(TRoleMember& member);
    void StorePreassignment(TRoleMember& member);
    TDatePattern* ChosenEvent(const QComboBox* combo) const;
    void EditMemberRates();
    void EditPreassignment();

    TRoster& fRoster;
    std::vector<TRoleMember*> fMembers;
    std::vector<TDatePattern*> fEvents;
    std::unique_ptr<TCost> fCost;
    bool fCostEdited = false;
    bool fPreassignmentChanged = false;

    QLabel* fHeading;
    QCheckBox* fFixed;
    QLineEdit* fUsageCount;
    QComboBox* fUnits;
    QSpinBox* fPeriodCount;
    QComboBox* fPeriodType;
    QComboBox* fUsageType;
    TDateField* fFirstPeriod;
    QCheckBox* fSpare;
    QCheckBox* fTrainee;
    QCheckBox* fOnlyPreassigned;
    QCheckBox* fExpand;
    TDateField* fStartDate;
    QSpinBox* fBreak;
    QComboBox* fBreakUnit;
    QComboBox* fEvent;
    QComboBox* fNextEvent;
    QCheckBox* fPreassigned;
    QPushButton* fRates = nullptr;
};

// How the editor is shown: modally in the program, driven directly by tests.
using TMemberEditorRun = std::function<bool(TMemberDialog&)>;

// One member or several at once; OK stores the settings into every member edited.
bool EditRoleMembers(QWidget* parent, TRoster& roster, const std::vector<TRoleMember*>& members);
bool EditRoleMembers(QWidget* parent, TRoster& roster, const std::vector<TRoleMember*>& members,
                     const TMemberEditorRun& run);
// Makes the people members of the role for all its events; true when any was added.
bool AddRoleMembers(QWidget* parent, TRoster& roster, TRole& role,
                    const std::vector<TPerson*>& people);
// Removes the members after a question; true when any was removed.
bool DeleteRoleMembers(QWidget* parent, TRoster& roster, const std::vector<TRoleMember*>& members);

// The enforced break as the editor shows it: a whole number and its unit (0 minutes, 1 hours,
// 2 days), the largest unit that holds the hours exactly.
std::pair<int, int> BreakInUnits(double hours);
double BreakHours(int count, int unit);
