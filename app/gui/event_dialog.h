#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "app/gui/rvo_form.h"
#include "domain/date_pattern.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class TRoster;

// The editor of an event, role pattern, absence or preassignment. The rules are edited on a
// scratch copy that replaces the pattern's rules only when Accept succeeds.
class TEventDialog : public TrvoForm {
    Q_OBJECT
public:
    TEventDialog(QWidget* parent, TRoster& roster, TDatePattern& pattern);
    ~TEventDialog() override;

    // Edits one rule of the scratch copy; isNew: the rule is not in it yet. By default the rule
    // editor is shown; tests put their own here.
    std::function<bool(TDatePattern& scratch, TDateSpec& spec, bool isNew)> RuleEditor;

    TPatternSource Source() const { return fSource; }
    // The scratch copy whose rules the list shows.
    TDatePattern& Scratch() { return *fScratch; }

    // The list buttons, also reachable through the buttons.
    void AddRule();
    void EditSelectedRule();
    void DeleteSelectedRule();
    // Rule selection by position in the scratch copy (-1: none).
    int SelectedRule() const;
    void SelectRule(int index);

    // The name and no-rules rules, then stores everything; false leaves the pattern untouched.
    bool Accept();

protected:
    void accept() override;

private:
    // Events and role patterns carry a name; absences and preassignments belong to their owner.
    bool Named() const { return fSource == psEvent || fSource == psRolePattern; }
    void BuildControls();
    void BuildRulesArea(QVBoxLayout* layout);
    void BuildEventExtras(QVBoxLayout* layout);
    void ShowPattern();
    void RefreshRules();
    void RefreshPreview();
    void ChooseColour();
    void ShowColour();
    void AddHeading(const QString& caption);
    bool Check();
    void Store();
    void StoreRules();

    TRoster& fRoster;
    TDatePattern& fPattern;
    TPatternSource fSource = psEvent;
    TPersonType fOwnerType = ptPerson;
    std::unique_ptr<TDatePattern> fScratch;

    int fColour = 0;

    QLineEdit* fName;
    QCheckBox* fActive;
    // The rules under two headings: inclusive rules, then exceptions.
    QListWidget* fRules;
    QPushButton* fAdd;
    QPushButton* fEdit;
    QPushButton* fDelete;
    QListWidget* fPreview;
    QSpinBox* fBreak;
    QComboBox* fBreakUnit;
    QPushButton* fColourButton;
    QCheckBox* fWhiteText;
    QDoubleSpinBox* fBaseRate;
    QDoubleSpinBox* fPenaltyIncrement;
    QDoubleSpinBox* fPenaltyFactor;
};

// Shows an editor; tests put their own here to drive the dialog without a modal loop.
using TEventDialogRunner = std::function<bool(TEventDialog& dialog)>;
void SetEventDialogRunner(TEventDialogRunner runner);

// The event / role-pattern / absence / preassignment editor (name where it has one, rules list
// with add, edit, delete; enabled; rates where the source has them).
bool EditDatePattern(QWidget* parent, TRoster& roster, TDatePattern& pattern);
// New event: created in the roster, edited, removed again on Cancel. Returns it or null.
TDatePattern* NewEvent(QWidget* parent, TRoster& roster);
// Deletes an event with the questions/messages the rules give; true when deleted.
bool DeleteEvent(QWidget* parent, TRoster& roster, TDatePattern* event);
