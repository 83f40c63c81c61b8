/*
 * Edits one association between a person and either another person or, for a household or group,
 * its single group association. The constructor fills the combos from the roster, Load copies an
 * existing association (or nothing) into the widgets, and OK runs Accept, which calls Validate,
 * then Save, then closes the dialog. Save either reuses the given association or the person's
 * group association, or adds a new constraint. It keeps the person's GrpAssoc and
 * FGrpAssociationID in step with whether a partner was chosen.
 */
#include "app/gui/association_dialog.h"

#include "app/gui/dialog_parts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "foundation/utils.h"

namespace {

const QString kGroupAssociation = QStringLiteral("<Group Association>");

// Only these person types may hold a group association; for them, a choice that names no person
// counts as one.
bool CanHaveGroupAssociation(const TPerson& person) {
    return person.PersonType == ptHousehold || person.PersonType == ptGroup;
}

} // namespace

TAssociationDialog::TAssociationDialog(TRoster& roster, TPerson& person, TAssociation* assoc,
                                       QWidget* parent)
    : TrvoForm(QStringLiteral("Association"), parent), fRoster(roster), fPerson(person),
      fAssoc(assoc) {
    setWindowTitle(tr("Association of %1").arg(person.ViewName()));
    fOtherPerson = new QComboBox(this);
    fOtherPerson->setObjectName(QStringLiteral("otherPerson"));
    // Editable so a name can be typed; ChosenPerson looks the trimmed text up by name.
    fOtherPerson->setEditable(true);
    if (CanHaveGroupAssociation(person))
        fOtherPerson->addItem(kGroupAssociation);
    for (TPerson* other : roster.Personnel->Items())
        if (other != &person && other->PersonType != ptComment)
            fOtherPerson->addItem(other->Name());
    fStrength = new QComboBox(this);
    fStrength->setObjectName(QStringLiteral("strength"));
    // Load and Save treat the combo index as the TConstraintStrength value itself, so this order
    // must match the enum.
    for (int s = csNever; s <= csAlways; ++s)
        fStrength->addItem(ConstraintStrengthCaption(static_cast<TConstraintStrength>(s)));

    fAllRoles = new QRadioButton(tr("All Roles"), this);
    fAllRoles->setObjectName(QStringLiteral("allRoles"));
    fSelectedRoles = new QRadioButton(tr("Selected Roles"), this);
    fSelectedRoles->setObjectName(QStringLiteral("selectedRoles"));
    fRole = new QComboBox(this);
    fRole->setObjectName(QStringLiteral("role"));
    // Roles and role groups share one combo and are resolved by name through RoleOrGroup.
    for (TRole* role : roster.Roles->Items())
        fRole->addItem(role->Name());
    for (TRoleGroup* group : roster.RoleGroups->Items())
        fRole->addItem(group->Name());
    fAllEvents = new QRadioButton(tr("All Events"), this);
    fAllEvents->setObjectName(QStringLiteral("allEvents"));
    fSelectedEvent = new QRadioButton(tr("Selected Event only"), this);
    fSelectedEvent->setObjectName(QStringLiteral("selectedEvent"));
    fEvent = new QComboBox(this);
    fEvent->setObjectName(QStringLiteral("event"));
    // Patterns marked as role patterns are not offered as events.
    for (TDatePattern* event : roster.Patterns->Items())
        if (!event->IsRolePattern)
            fEvent->addItem(event->Name());
    auto* roleChoice = new QButtonGroup(this);
    roleChoice->addButton(fAllRoles);
    roleChoice->addButton(fSelectedRoles);
    auto* eventChoice = new QButtonGroup(this);
    eventChoice->addButton(fAllEvents);
    eventChoice->addButton(fSelectedEvent);
    fSameRole = new QCheckBox(tr("Always in same role"), this);
    fSameRole->setObjectName(QStringLiteral("sameRole"));
    fUniDirectional =
        new QCheckBox(QStringLiteral("Preference applies ONLY to ") + person.ViewName(), this);
    fUniDirectional->setObjectName(QStringLiteral("uniDirectional"));

    auto* form = new QFormLayout;
    form->addRow(tr("Associate with"), fOtherPerson);
    form->addRow(tr("Preference"), fStrength);
    auto* scope = new QGridLayout;
    scope->addWidget(fAllRoles, 0, 0);
    scope->addWidget(fSelectedRoles, 0, 1);
    scope->addWidget(fRole, 0, 2);
    scope->addWidget(fAllEvents, 1, 0);
    scope->addWidget(fSelectedEvent, 1, 1);
    scope->addWidget(fEvent, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(scope);
    layout->addWidget(fSameRole);
    layout->addWidget(fUniDirectional);
    layout->addWidget(buttons);
    // Connected before Load, so checking a Selected radio there also enables its combo.
    connect(fSelectedRoles, &QRadioButton::toggled, fRole, &QWidget::setEnabled);
    connect(fSelectedEvent, &QRadioButton::toggled, fEvent, &QWidget::setEnabled);
    Load();
}

void TAssociationDialog::Load() {
    fAllRoles->setChecked(true);
    fAllEvents->setChecked(true);
    // Both combos start disabled to match the All radios.
    fRole->setEnabled(false);
    fEvent->setEnabled(false);
    // With no current index, a new association must have its person and preference picked before
    // Validate passes.
    fOtherPerson->setCurrentIndex(-1);
    fStrength->setCurrentIndex(-1);
    fRole->setCurrentIndex(-1);
    fEvent->setCurrentIndex(-1);
    if (!fAssoc)
        return;
    TPerson* other = fAssoc->OtherPerson(&fPerson);
    // The person itself as partner, or no partner for a household or group, is shown as the group
    // entry.
    if (other == &fPerson || (!other && CanHaveGroupAssociation(fPerson)))
        fOtherPerson->setCurrentText(kGroupAssociation);
    else if (other)
        fOtherPerson->setCurrentText(other->Name());
    fStrength->setCurrentIndex(fAssoc->CompatibleStrength);
    // A missing or unassigned role choice keeps All Roles; findText gives -1 for a name no longer
    // in the combo, which leaves no selection.
    if (fAssoc->RRG && fAssoc->RRG->IsAssigned()) {
        fSelectedRoles->setChecked(true);
        fRole->setCurrentIndex(fRole->findText(fAssoc->RRG->Name()));
    }
    if (fAssoc->Event) {
        fSelectedEvent->setChecked(true);
        fEvent->setCurrentIndex(fEvent->findText(fAssoc->Event->Name()));
    }
    fSameRole->setChecked(fAssoc->SameRole);
    fUniDirectional->setChecked(fAssoc->UniDirectional);
}

TPerson* TAssociationDialog::ChosenPerson() const {
    TPerson* other = fRoster.Personnel->FindName(fOtherPerson->currentText().trimmed());
    // Null for the person itself, a comment entry or text that matches no name.
    return other == &fPerson || (other && other->PersonType == ptComment) ? nullptr : other;
}

bool TAssociationDialog::IsGroupAssociationChoice() const {
    return CanHaveGroupAssociation(fPerson) && !ChosenPerson();
}

// Checks run in order and only the first failing message is passed to NoFailure.
bool TAssociationDialog::Validate() {
    QString failure;
    TPerson* other = ChosenPerson();
    TRoleOrGroup* rrg = fRoster.RoleOrGroup(fRole->currentText());
    if (fOtherPerson->currentText().trimmed().isEmpty() || (!other && !IsGroupAssociationChoice()))
        failure = QStringLiteral("You need to select a person to associate with");
    else if (fStrength->currentIndex() < 0)
        failure = QStringLiteral("You need to select a preference");
    else if (fSelectedRoles->isChecked() && !rrg->IsAssigned())
        failure = QStringLiteral("You need to select a role or role-group");
    else if (fSelectedEvent->isChecked() && !fRoster.Pattern(fEvent->currentText()))
        failure = QStringLiteral("You need to select an event");
    else if (fSelectedRoles->isChecked() && other) {
        // Both partners must belong to the chosen role or group; the first non-member is named. A
        // group association has no partner and skips this check.
        for (TPerson* who : {&fPerson, other}) {
            if (!rrg->FindMember2(who)) {
                failure = who->ViewName() + QStringLiteral(" is not a member of role/rolegroup ") +
                          rrg->Name();
                break;
            }
        }
    }
    return NoFailure(failure);
}

// On a failed check the dialog stays open and nothing is saved.
bool TAssociationDialog::Accept() {
    if (!Validate())
        return false;
    Save();
    accept();
    return true;
}

void TAssociationDialog::Save() {
    TPersonList& people = *fRoster.Personnel;
    TPerson* other = ChosenPerson();
    // A household or group has one group association: a second one edits the first.
    if (!other && fPerson.GrpAssoc && fAssoc != fPerson.GrpAssoc)
        fAssoc = fPerson.GrpAssoc;
    // No association to edit means a new constraint is added to the personnel list.
    if (!fAssoc)
        fAssoc = people.Constraints->AddItem(0);
    // Turning the person's group association into one with a partner removes the person's group
    // link.
    if (other && fPerson.GrpAssoc == fAssoc) {
        fPerson.GrpAssoc = nullptr;
        fPerson.FGrpAssociationID = -1;
    }
    // A null Person2 is what marks a group association.
    fAssoc->Person = &fPerson;
    fAssoc->Person2 = other;
    if (!other) {
        fPerson.GrpAssoc = fAssoc;
        fPerson.FGrpAssociationID = fAssoc->IDX;
    }
    fAssoc->CompatibleStrength = static_cast<TConstraintStrength>(fStrength->currentIndex());
    fAssoc->SameRole = fSameRole->isChecked();
    fAssoc->UniDirectional = fUniDirectional->isChecked();
    // A null Event means the association holds for all events.
    fAssoc->Event = fSelectedEvent->isChecked() ? fRoster.Pattern(fEvent->currentText()) : nullptr;
    // A fresh role choice on every save, left unnamed when All Roles is chosen.
    fAssoc->RRG = std::make_unique<TRoleOrGroup>();
    if (fSelectedRoles->isChecked())
        fAssoc->RRG->SetName(fRole->currentText());
    people.ClearRelatedPersons();
}

// True only when OK passed validation and the association was saved.
bool EditAssociation(QWidget* parent, TRoster& roster, TPerson& person, TAssociation* assoc) {
    TAssociationDialog dialog(roster, person, assoc, parent);
    return dialog.exec() == QDialog::Accepted;
}
