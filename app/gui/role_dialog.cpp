/*
 * Implements the role editor and the functions that open, create and delete roles. The constructor
 * copies the role's default event settings and cost into objects the dialog owns and lists the
 * non-role patterns as events; then BuildControls makes the widgets and LoadControls fills them.
 * Per-event settings are made on demand in fSettings by Settings and reach the role only in
 * StoreEvents, which Accept calls. DeleteCompatibility and EditRolePattern change the roster at
 * once, so Cancel does not undo them. NewRole adds a blank role before the editor opens and
 * removes it again through RemoveRole when the run returns false.
 */
#include "app/gui/role_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/compatibility_dialog.h"
#include "app/gui/event_dialog.h"
#include "app/gui/role_event_dialog.h"
#include "document/credentials.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

namespace {

QPushButton* NewButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// Removes every occurrence of the role from both the edit and the view lists; null credentials are
// skipped.
void ForgetRole(TCredentials* credentials, const TRole* role) {
    if (credentials == nullptr)
        return;
    std::erase(credentials->EditRoles, role);
    std::erase(credentials->ViewRoles, role);
}

// A rule limited to a role that goes would otherwise silently apply to every role.
void ForgetRoleInRestrictions(TRoster& roster, const TRole* role) {
    // Rules whose only scope is this role are erased. Rules that also name a role group are kept,
    // but their role pointer is cleared so that none of them points at the destroyed role.
    std::erase_if(roster.Restrictions, [role](const std::unique_ptr<TRestriction>& r) {
        return r->RoleOrRoleGroup && r->RoleOrRoleGroup->Role == role &&
               r->RoleOrRoleGroup->RoleGroup == nullptr;
    });
    for (const auto& r : roster.Restrictions) {
        if (r->RoleOrRoleGroup && r->RoleOrRoleGroup->Role == role)
            r->RoleOrRoleGroup->Role = nullptr;
    }
}

// Removes the role and everything that refers to it.
void RemoveRole(TRoster& roster, TRole* role) {
    // The role itself is destroyed last, so its pointer stays valid while constraints,
    // restrictions and credentials are searched for it by comparison.
    for (TRoleConstraint* c : ConstraintsOf(roster, role))
        roster.Roles->CompatibleRoles->DestroyItem(c);
    ForgetRoleInRestrictions(roster, role);
    ForgetRole(roster.DefaultCredentials.get(), role);
    for (TPerson* person : roster.Personnel->Items())
        ForgetRole(person->Credentials.get(), role);
    // The pattern is detached from the role before it is destroyed, so the role never holds a
    // freed pattern.
    if (TDatePattern* pattern = role->Pattern()) {
        role->SetPattern(nullptr);
        roster.Patterns->DestroyItem(pattern);
    }
    roster.Roles->DestroyItem(role);
}

// This is the default run used by the window program; it counts as accepted only when exec returns
// Accepted.
bool RunModal(TRoleDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// fDefault and fCost are private copies of the role's default event settings and cost, so Cancel
// leaves the role's own values untouched.
TRoleDialog::TRoleDialog(TRoster& roster, TRole& role, QWidget* parent)
    : TrvoForm(QStringLiteral("Role"), parent), fRoster(roster), fRole(role),
      fDefault(std::make_unique<TValidRoleEvent>()), fCost(std::make_unique<TCost>(role.Cost)) {
    fDefault->AssignFrom(role.DefaultValidEvent.get());
    // Role patterns are left out. The order of this list gives rows 1..n of fEvents, because row 0
    // is "<All Events>".
    for (TDatePattern* event : roster.Patterns->Items()) {
        if (!event->IsRolePattern)
            fEventList.push_back(event);
    }
    setWindowTitle(QStringLiteral("Role"));
    BuildControls();
    LoadControls();
}

TRoleDialog::~TRoleDialog() = default;

void TRoleDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    fName = new QLineEdit(this);
    fName->setObjectName(QStringLiteral("name"));
    fAbbreviation = new QLineEdit(this);
    fAbbreviation->setObjectName(QStringLiteral("abbreviation"));
    fNotes = new QPlainTextEdit(this);
    fNotes->setObjectName(QStringLiteral("notes"));
    fEnabled = new QCheckBox(QStringLiteral("Enabled"), this);
    fEnabled->setObjectName(QStringLiteral("enabled"));
    fInclude = new QCheckBox(QStringLiteral("Include on roster"), this);
    fInclude->setObjectName(QStringLiteral("includeOnRoster"));
    fContact = new QComboBox(this);
    fContact->setObjectName(QStringLiteral("contactPerson"));
    // The blank first item means no contact, so fContacts[i] sits at combo index i+1. Comment
    // entries are left out of both.
    fContact->addItem(QString());
    for (TPerson* person : fRoster.Personnel->Items()) {
        if (person->PersonType != ptComment) {
            fContacts.push_back(person);
            fContact->addItem(person->ViewName());
        }
    }
    form->addRow(QStringLiteral("Name"), fName);
    form->addRow(QStringLiteral("Abbreviation"), fAbbreviation);
    form->addRow(QStringLiteral("Description"), fNotes);
    form->addRow(QStringLiteral("Contact person"), fContact);
    form->addRow(fEnabled);
    form->addRow(fInclude);
    layout->addLayout(form);

    auto* lists = new QHBoxLayout;
    lists->addWidget(BuildEventsBox());
    lists->addWidget(BuildCompatibleBox());
    layout->addLayout(lists);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* pattern =
        buttons->addButton(QStringLiteral("Role Pattern..."), QDialogButtonBox::ActionRole);
    pattern->setObjectName(QStringLiteral("rolePattern"));
    connect(pattern, &QPushButton::clicked, this, [this] { EditRolePattern(); });
    // The Rates button exists only when costing is enabled; otherwise fRates stays null, and
    // LoadControls checks for that.
    if (GlobalSettings().CostingEnabled) {
        fRates = buttons->addButton(QStringLiteral("Rates"), QDialogButtonBox::ActionRole);
        fRates->setObjectName(QStringLiteral("rates"));
        connect(fRates, &QPushButton::clicked, this, [this] { EditRoleRates(); });
    }
    layout->addWidget(buttons);
    // The dialog closes only when Accept returns true.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Accept())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QWidget* TRoleDialog::BuildEventsBox() {
    auto* box = new QGroupBox(QStringLiteral("Applies to Events..."), this);
    auto* layout = new QVBoxLayout(box);
    fEvents = new QListWidget(box);
    fEvents->setObjectName(QStringLiteral("appliesToEvents"));
    // Extended selection lets EditSelectedEvents apply one set of settings to several events at
    // once.
    fEvents->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* settings = NewButton(QStringLiteral("Settings..."), QStringLiteral("eventSettings"), box);
    layout->addWidget(fEvents);
    layout->addWidget(settings);
    connect(settings, &QPushButton::clicked, this, [this] { EditSelectedEvents(); });
    connect(fEvents, &QListWidget::itemDoubleClicked, this, [this] { EditSelectedEvents(); });
    return box;
}

QWidget* TRoleDialog::BuildCompatibleBox() {
    auto* box = new QGroupBox(QStringLiteral("Compatible Roles"), this);
    auto* layout = new QVBoxLayout(box);
    fCompatible = new QListWidget(box);
    fCompatible->setObjectName(QStringLiteral("compatibleRoles"));
    auto* row = new QHBoxLayout;
    auto* add = NewButton(QStringLiteral("Add"), QStringLiteral("addCompatibility"), box);
    auto* edit = NewButton(QStringLiteral("Edit"), QStringLiteral("editCompatibility"), box);
    auto* remove = NewButton(QStringLiteral("Delete"), QStringLiteral("deleteCompatibility"), box);
    for (QPushButton* button : {add, edit, remove})
        row->addWidget(button);
    layout->addWidget(fCompatible);
    layout->addLayout(row);
    connect(add, &QPushButton::clicked, this, [this] { EditCompatibility(true); });
    connect(edit, &QPushButton::clicked, this, [this] { EditCompatibility(false); });
    connect(fCompatible, &QListWidget::itemDoubleClicked, this,
            [this] { EditCompatibility(false); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteCompatibility(); });
    return box;
}

void TRoleDialog::LoadControls() {
    fName->setText(fRole.Name());
    fAbbreviation->setText(fRole.Abbreviation);
    // Notes are kept as a list of lines. They are joined here and split again in Accept.
    fNotes->setPlainText(fRole.Notes.join(QLatin1Char('\n')));
    fEnabled->setChecked(fRole.Enabled);
    fInclude->setChecked(fRole.ScheduleThisRole);
    // For example, with fContacts [A, B] and contact B, find gives position 1, so the combo shows
    // index 2. A contact that is not in the list shows the blank item.
    const auto contact = std::find(fContacts.begin(), fContacts.end(), fRole.ContactPerson);
    fContact->setCurrentIndex(contact == fContacts.end() ? 0
                                                         : int(contact - fContacts.begin()) + 1);
    // The placeholder in row 0 keeps the rows in line with the offset of one used by EventAt and
    // RowOf.
    fEvents->addItem(QStringLiteral("<All Events>"));
    for (TDatePattern* event : fEventList) {
        auto* item = new QListWidgetItem(event->Name(), fEvents);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(fRole.FindEvent(event) ? Qt::Checked : Qt::Unchecked);
    }
    RefreshCompatibilities();
    if (fRates)
        ShowRatesState(fRates, *fCost);
}

// Row 1 maps to fEventList[0]. Row 0 and any row past the end give null, which Settings treats as
// the default entry.
TDatePattern* TRoleDialog::EventAt(int row) const {
    return row >= 1 && row <= int(fEventList.size()) ? fEventList[row - 1] : nullptr;
}

// This is the inverse of EventAt; an event that is not listed gives -1.
int TRoleDialog::RowOf(const TDatePattern* event) const {
    const auto it = std::find(fEventList.begin(), fEventList.end(), event);
    return it == fEventList.end() ? -1 : int(it - fEventList.begin()) + 1;
}

// Each event's entry is made once and cached, so later edits in the same dialog build on earlier
// ones. It is copied from the role's own entry for the event if there is one, otherwise from the
// current fDefault, which may already hold edits made in this dialog. Event is set after the copy
// so the entry names this event whatever its source was.
TValidRoleEvent* TRoleDialog::Settings(TDatePattern* event) {
    if (event == nullptr)
        return fDefault.get();
    std::unique_ptr<TValidRoleEvent>& settings = fSettings[event];
    if (!settings) {
        settings = std::make_unique<TValidRoleEvent>();
        const TValidRoleEvent* own = fRole.FindEvent(event);
        settings->AssignFrom(own ? own : fDefault.get());
        settings->Event = event;
    }
    return settings.get();
}

// If "<All Events>" is among the selected rows, the list is emptied and only the default entry is
// edited. For example, selecting rows 0 and 2 edits fDefault alone. An empty selection also falls
// back to the default.
void TRoleDialog::EditSelectedEvents() {
    std::vector<TValidRoleEvent*> entries;
    const QList<QListWidgetItem*> selected = fEvents->selectedItems();
    for (QListWidgetItem* item : selected) {
        TDatePattern* event = EventAt(fEvents->row(item));
        if (event == nullptr) {
            entries.clear();
            break;
        }
        // Settings for an event only mean something when the role applies to it.
        item->setCheckState(Qt::Checked);
        entries.push_back(Settings(event));
    }
    if (entries.empty())
        entries.push_back(fDefault.get());
    EditRoleEvents(this, fRoster, fRole, entries);
}

// The rows follow the order ConstraintsOf returns. EditCompatibility and DeleteCompatibility ask
// for the list again and use that same order to map the current row back to a constraint.
void TRoleDialog::RefreshCompatibilities() {
    fCompatible->clear();
    for (const TRoleConstraint* c : ConstraintsOf(fRoster, &fRole))
        fCompatible->addItem(ConstraintLine(c, &fRole));
}

// A new compatibility passes a null constraint. An edit needs a valid current row, or nothing
// happens.
void TRoleDialog::EditCompatibility(bool isNew) {
    TRoleConstraint* constraint = nullptr;
    if (!isNew) {
        const std::vector<TRoleConstraint*> list = ConstraintsOf(fRoster, &fRole);
        const int row = fCompatible->currentRow();
        if (row < 0 || row >= int(list.size()))
            return;
        constraint = list[row];
    }
    // The list is refreshed only when the compatibility editor reports a change.
    if (::EditCompatibility(this, fRoster, fRole, constraint))
        RefreshCompatibilities();
}

void TRoleDialog::DeleteCompatibility() {
    const std::vector<TRoleConstraint*> list = ConstraintsOf(fRoster, &fRole);
    const int row = fCompatible->currentRow();
    if (row < 0 || row >= int(list.size()))
        return;
    // The constraint is destroyed in the roster at once; cancelling the role dialog does not bring
    // it back.
    fRoster.Roles->CompatibleRoles->DestroyItem(list[row]);
    RefreshCompatibilities();
}

void TRoleDialog::EditRoleRates() {
    if (EditRates(this, *fCost))
        ShowRatesState(fRates, *fCost);
}

// A missing pattern is made on the spot, named after the role and attached before the editor
// opens, so the editor always works on a pattern the role owns.
void TRoleDialog::EditRolePattern() {
    TDatePattern* pattern = fRole.Pattern();
    const bool created = pattern == nullptr;
    if (created) {
        pattern = fRoster.Patterns->AddItem(0);
        pattern->SetName(fRole.Name());
        fRole.SetPattern(pattern);
    }
    const bool changed = ::EditDatePattern(this, fRoster, *pattern);
    // A role pattern without exceptions means nothing; one made just now goes again.
    if (created && (!changed || pattern->DateSpecs.Count() == 0)) {
        fRole.SetPattern(nullptr);
        fRoster.Patterns->DestroyItem(pattern);
    }
    fRole.SetDates(nullptr);
}

// Row 0 is skipped because the default entry is stored first. Checked rows add this dialog's
// entry, built by Settings if it was never edited. Unchecked rows remove only an entry the role
// already has.
void TRoleDialog::StoreEvents() {
    fRole.DefaultValidEvent->AssignFrom(fDefault.get());
    for (int row = 1; row < fEvents->count(); ++row) {
        TDatePattern* event = EventAt(row);
        if (fEvents->item(row)->checkState() == Qt::Checked)
            fRole.AddValidEvent(Settings(event));
        else if (fRole.FindEvent(event) != nullptr)
            fRole.RemoveValidEvent(event);
    }
}

// Writes every control back to the role and then rebuilds what depends on it. renamed is worked
// out before SetName, because after the rename the two names would compare equal.
bool TRoleDialog::Accept() {
    const bool renamed = fName->text().trimmed() != fRole.Name();
    fRole.SetName(fName->text().trimmed());
    fRole.Abbreviation = fAbbreviation->text().trimmed();
    const QString notes = fNotes->toPlainText();
    fRole.Notes = notes.isEmpty() ? QStringList() : notes.split(QLatin1Char('\n'));
    fRole.Enabled = fEnabled->isChecked();
    fRole.ScheduleThisRole = fInclude->isChecked();
    const int contact = fContact->currentIndex();
    // Index 0 is the blank item and gives no contact; index i gives fContacts[i-1].
    fRole.ContactPerson = contact >= 1 ? fContacts[contact - 1] : nullptr;
    fRole.Cost = *fCost;
    // Event settings are stored before the dates and time slots are rebuilt below.
    StoreEvents();
    if (renamed) {
        // Member absences are named after the role.
        for (TRoleMember* member : fRole.RoleMembers->Items())
            member->RebuildName();
    }
    fRole.ResetColWidth();
    fRole.SetDates(nullptr);
    fRole.CheckTimeslots();
    // New slots get the members' preassigned turns, as after any rebuild of the slots.
    if (!fRole.Locked())
        fRole.SetPreassignments();
    return true;
}

// When GuardEditRole refuses, the function returns false without building the dialog.
bool EditRole(QWidget* parent, TRoster& roster, TRole& role, const TRoleEditorRun& run) {
    if (!GuardEditRole(roster, &role))
        return false;
    TRoleDialog dialog(roster, role, parent);
    return run(dialog);
}

bool EditRole(QWidget* parent, TRoster& roster, TRole& role) {
    return EditRole(parent, roster, role, RunModal);
}

// The role is added first so the editor works on a real roster item.
TRole* NewRole(QWidget* parent, TRoster& roster, const TRoleEditorRun& run) {
    if (!GuardCreateRole(roster))
        return nullptr;
    TRole* role = roster.Roles->AddItem(0);
    bool accepted = false;
    {
        // The braces end the dialog's life, and with it its references to the role, before a
        // cancelled role is removed.
        TRoleDialog dialog(roster, *role, parent);
        accepted = run(dialog);
    }
    if (accepted)
        return role;
    RemoveRole(roster, role);
    return nullptr;
}

TRole* NewRole(QWidget* parent, TRoster& roster) {
    return NewRole(parent, roster, RunModal);
}

// Returns false for a null role, when the guard refuses, or when the question is not answered Yes.
bool DeleteRole(QWidget*, TRoster& roster, TRole* role) {
    if (role == nullptr || !GuardDeleteRole(roster, role))
        return false;
    const QString question = QStringLiteral("Delete role \"") + role->Name() +
                             QStringLiteral("\" with its members and schedule? (cannot undo)");
    if (ShowMessageBox(question, mtConfirmation, mbYesNo) != mrYes)
        return false;
    RemoveRole(roster, role);
    return true;
}
