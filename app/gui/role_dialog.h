#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/gui/rvo_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TDatePattern;
class TPerson;
class TRole;
class TRoster;
class TValidRoleEvent;
struct TCost;

// The role editor. Name, notes, flags, contact, the events the role applies to with their
// settings and the rates are kept in the dialog until Accept; the compatibility list and the
// role pattern are edited in their own windows and change the roster at once.
class TRoleDialog : public TrvoForm {
    Q_OBJECT
public:
    TRoleDialog(TRoster& roster, TRole& role, QWidget* parent = nullptr);
    ~TRoleDialog() override;

    // Shows the first refusal as an error and returns false, or stores and returns true.
    bool Accept();

    // The settings the per-event editor works on for an event (null: the default entry);
    // made from the default settings when the role has none for the event yet.
    TValidRoleEvent* Settings(TDatePattern* event);
    // Row 0 is "<All Events>"; the events follow in the roster's order.
    TDatePattern* EventAt(int row) const;
    int RowOf(const TDatePattern* event) const;
    // Re-reads the compatibility list from the roster.
    void RefreshCompatibilities();

    TRole& EditedRole() const { return fRole; }
    QLineEdit* NameEdit() const { return fName; }
    QLineEdit* Abbreviation() const { return fAbbreviation; }
    QPlainTextEdit* Notes() const { return fNotes; }
    QCheckBox* EnabledBox() const { return fEnabled; }
    QCheckBox* IncludeOnRoster() const { return fInclude; }
    QComboBox* ContactPerson() const { return fContact; }
    QListWidget* AppliesToEvents() const { return fEvents; }
    QListWidget* CompatibleRoles() const { return fCompatible; }

private:
    void BuildControls();
    void LoadControls();
    QWidget* BuildEventsBox();
    QWidget* BuildCompatibleBox();
    void EditSelectedEvents();
    void EditCompatibility(bool isNew);
    void DeleteCompatibility();
    void EditRoleRates();
    void EditRolePattern();
    void StoreEvents();

    TRoster& fRoster;
    TRole& fRole;
    std::vector<TDatePattern*> fEventList;
    std::vector<TPerson*> fContacts;
    std::unique_ptr<TValidRoleEvent> fDefault;
    std::map<TDatePattern*, std::unique_ptr<TValidRoleEvent>> fSettings;
    std::unique_ptr<TCost> fCost;

    QLineEdit* fName;
    QLineEdit* fAbbreviation;
    QPlainTextEdit* fNotes;
    QCheckBox* fEnabled;
    QCheckBox* fInclude;
    QComboBox* fContact;
    QListWidget* fEvents;
    QListWidget* fCompatible;
    QPushButton* fRates = nullptr;
};

// How an editor is shown: the window program runs it modally; tests drive it directly. True
// when the editor was accepted.
using TRoleEditorRun = std::function<bool(TRoleDialog&)>;

// The role editor. True when the roster was changed.
bool EditRole(QWidget* parent, TRoster& roster, TRole& role);
bool EditRole(QWidget* parent, TRoster& roster, TRole& role, const TRoleEditorRun& run);
// A new role, edited at once; removed again when the editor is cancelled. Null when none made.
TRole* NewRole(QWidget* parent, TRoster& roster);
TRole* NewRole(QWidget* parent, TRoster& roster, const TRoleEditorRun& run);
// Deletes the role with its members, time slots, pattern and compatibilities, after a
// question; true when deleted.
bool DeleteRole(QWidget* parent, TRoster& roster, TRole* role);
