/*
 * Edits the roster's global restrictions in place: a three-column table lists them, picking a row
 * loads it into the editor combos, and Add, Update and Delete write the editor straight into
 * fRoster.Restrictions and rebuild the table. Table row i is always Restrictions[i], which
 * Selected and Delete rely on. There is no undo on Close; EditGlobalRestrictions returns whether
 * any edit succeeded.
 */
#include "app/gui/restrictions_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/role_event_dialog.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/restriction.h"
#include "foundation/utils.h"

namespace {

const QString kAllRoles = QStringLiteral("<All Roles>");
const QString kAllEvents = QStringLiteral("<All Events>");
// Upper bound of the count spin box.
constexpr int kMostInRule = 999;

QString RolesText(const TRestriction& r) {
    // A role or role group is shown only when one is assigned; otherwise the row reads "<All
    // Roles>".
    return r.RoleOrRoleGroup && r.RoleOrRoleGroup->IsAssigned() ? r.RoleOrRoleGroup->Name()
                                                                : kAllRoles;
}

QString EventsText(const TRestriction& r) {
    // A single event wins over an event group; with neither the row reads "<All Events>".
    if (r.Event != nullptr)
        return r.Event->Name();
    return r.EventGroup != nullptr ? r.EventGroup->Name() : kAllEvents;
}

// A list that ends with "-" and the groups when there are any.
template <class TGroup> void AddGroups(QComboBox* combo, const TrvoCollectionOf<TGroup>& groups) {
    // No separator is added when there are no groups.
    if (groups.Count() == 0)
        return;
    combo->addItem(QStringLiteral("-"));
    for (TGroup* group : groups.Items())
        combo->addItem(group->Name());
}

TPerson* GroupNamed(const TRoster& roster, const QString& name) {
    // Linear scan by view name: of two groups with the same view name, the first is always
    // returned.
    for (TPerson* person : roster.Personnel->Items()) {
        if (person->PersonType == ptGroup && person->ViewName() == name)
            return person;
    }
    return nullptr;
}

QComboBox* NewCombo(const QString& name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

} // namespace

TRestrictionsDialog::TRestrictionsDialog(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("GlobalRestrictions"), parent), fRoster(roster) {
    setWindowTitle(QStringLiteral("Global Restrictions"));
    auto* layout = new QVBoxLayout(this);
    fGrid = new QTableWidget(0, 3, this);
    fGrid->setObjectName(QStringLiteral("restrictions"));
    fGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Restriction"), QStringLiteral("Roles"), QStringLiteral("Events")});
    fGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(fGrid);

    fRelation = NewRelationCombo(this);
    fCount = new QSpinBox(this);
    fCount->setObjectName(QStringLiteral("count"));
    fCount->setRange(0, kMostInRule);
    fGroup = NewCombo(QStringLiteral("group"), this);
    for (TPerson* person : roster.Personnel->Items()) {
        if (person->PersonType == ptGroup)
            fGroup->addItem(person->ViewName());
    }
    // No group is preselected, so Complete refuses Add until one is picked.
    fGroup->setCurrentIndex(-1);
    fRoles = NewCombo(QStringLiteral("roles"), this);
    fRoles->addItem(kAllRoles);
    for (TRole* role : roster.Roles->Items())
        fRoles->addItem(role->Name());
    AddGroups(fRoles, *roster.RoleGroups);
    fEvents = NewCombo(QStringLiteral("events"), this);
    fEvents->addItem(kAllEvents);
    for (TDatePattern* event : roster.Patterns->Items()) {
        if (!event->IsRolePattern)
            fEvents->addItem(event->Name());
    }
    AddGroups(fEvents, *roster.EventGroups);

    auto* form = new QFormLayout;
    auto* rule = new QHBoxLayout;
    rule->addWidget(fRelation);
    rule->addWidget(fCount);
    rule->addWidget(fGroup, 1);
    form->addRow(QStringLiteral("Restriction"), rule);
    form->addRow(QStringLiteral("Roles"), fRoles);
    form->addRow(QStringLiteral("Events"), fEvents);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    const auto addButton = [&](const QString& text, const QString& name,
                               bool (TRestrictionsDialog::*slot)()) {
        QPushButton* button = buttons->addButton(text, QDialogButtonBox::ActionRole);
        button->setObjectName(name);
        // The slot's bool result is ignored on a click.
        connect(button, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
    };
    addButton(QStringLiteral("Add"), QStringLiteral("add"), &TRestrictionsDialog::Add);
    addButton(QStringLiteral("Update"), QStringLiteral("update"), &TRestrictionsDialog::Update);
    addButton(QStringLiteral("Delete"), QStringLiteral("delete"), &TRestrictionsDialog::Delete);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(fGrid, &QTableWidget::itemSelectionChanged, this, [this] { RowSelected(); });
    // Selecting row 0 fires itemSelectionChanged, which fills the editor from the first
    // restriction.
    BuildGrid(0);
}

void TRestrictionsDialog::BuildGrid(int select) {
    // Rows are rebuilt from scratch so their order matches the vector's.
    fGrid->setRowCount(0);
    for (const auto& r : fRoster.Restrictions) {
        const int row = fGrid->rowCount();
        fGrid->insertRow(row);
        fGrid->setItem(row, 0, new QTableWidgetItem(r->FormattedName()));
        fGrid->setItem(row, 1, new QTableWidgetItem(RolesText(*r)));
        fGrid->setItem(row, 2, new QTableWidgetItem(EventsText(*r)));
    }
    if (fGrid->rowCount() > 0)
        fGrid->setCurrentCell(std::clamp(select, 0, fGrid->rowCount() - 1), 0);
}

TRestriction* TRestrictionsDialog::Selected() const {
    const int row = fGrid->currentRow();
    // Null when nothing is selected or the row is past the vector's end.
    return row >= 0 && row < int(fRoster.Restrictions.size()) ? fRoster.Restrictions[row].get()
                                                              : nullptr;
}

void TRestrictionsDialog::RowSelected() {
    const TRestriction* r = Selected();
    if (r == nullptr)
        return;
    // The relation combo's index equals the RestrictionType value; Store casts it back the same
    // way.
    fRelation->setCurrentIndex(r->RestrictionType);
    fCount->setValue(r->Count);
    // A group no longer in the combo gives -1, leaving the box blank.
    fGroup->setCurrentIndex(r->Group ? fGroup->findText(r->Group->ViewName()) : -1);
    // A name not found falls back to index 0, the "<All ...>" entry.
    fRoles->setCurrentIndex(std::max(fRoles->findText(RolesText(*r)), 0));
    fEvents->setCurrentIndex(std::max(fEvents->findText(EventsText(*r)), 0));
}

bool TRestrictionsDialog::Complete() const {
    // Relation and group are required; a count of 0 is accepted.
    if (fRelation->currentIndex() >= 0 && fGroup->currentIndex() >= 0)
        return true;
    ShowMessageBox(QStringLiteral("Restriction is incomplete!"), mtWarning);
    return false;
}

void TRestrictionsDialog::Store(TRestriction& r) const {
    r.RestrictionType = TRestrictionType(fRelation->currentIndex());
    r.Count = fCount->value();
    r.Group = GroupNamed(fRoster, fGroup->currentText());
    // A role and a role group of the same name are both meant.
    const QString roles = fRoles->currentText();
    // A fresh TRoleOrGroup replaces the old one on every store.
    r.RoleOrRoleGroup = std::make_unique<TRoleOrGroup>();
    r.RoleOrRoleGroup->Role = fRoster.Roles->FindName(roles);
    r.RoleOrRoleGroup->RoleGroup = fRoster.RoleGroups->FindName(roles);
    const QString events = fEvents->currentText();
    TDatePattern* event = fRoster.Patterns->FindName(events);
    // Role patterns are never listed in the combo, so one sharing the name must not be taken; the
    // event group is looked up by the same name, and EventsText shows the event when both match.
    r.Event = event != nullptr && !event->IsRolePattern ? event : nullptr;
    r.EventGroup = fRoster.EventGroups->FindName(events);
}

bool TRestrictionsDialog::Add() {
    if (!Complete())
        return false;
    // The new restriction is appended before it is filled, and its row, size - 1, is selected.
    fRoster.Restrictions.push_back(std::make_unique<TRestriction>());
    Store(*fRoster.Restrictions.back());
    fChanged = true;
    BuildGrid(int(fRoster.Restrictions.size()) - 1);
    return true;
}

bool TRestrictionsDialog::Update() {
    TRestriction* r = Selected();
    if (r == nullptr || !Complete())
        return false;
    Store(*r);
    fChanged = true;
    // currentRow() is read as the argument before BuildGrid clears the rows, so the same row stays
    // selected.
    BuildGrid(fGrid->currentRow());
    return true;
}

bool TRestrictionsDialog::Delete() {
    // The row is read before the check so erase uses the index Selected just validated.
    const int row = fGrid->currentRow();
    if (Selected() == nullptr)
        return false;
    fRoster.Restrictions.erase(fRoster.Restrictions.begin() + row);
    fChanged = true;
    BuildGrid(row);
    return true;
}

bool EditGlobalRestrictions(QWidget* parent, TRoster& roster) {
    TRestrictionsDialog dialog(roster, parent);
    dialog.exec();
    // Changed is true once any Add, Update or Delete succeeded, even if a later edit undid it.
    return dialog.Changed();
}
