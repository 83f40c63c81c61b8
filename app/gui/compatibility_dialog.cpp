/*
 * Edits one role-compatibility constraint: the other role, the strength and its scope of all
 * events or one event. fRoles and fEvents hold the roster items in the same order as their combo
 * entries, so a combo index maps straight back to an item. Load shows an existing constraint, or
 * blanks for a new one. Accept checks the choices, creates the constraint if needed, and writes
 * the dialog's values into it. ConstraintsOf and ConstraintLine serve the role editor's list of
 * constraints.
 */
#include "app/gui/compatibility_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/role.h"
#include "engine/restriction.h"
#include "foundation/captions.h"
#include "foundation/utils.h"

namespace {

// The strengths offered, in the order shown; the "apart" ones are not for roles.
constexpr TConstraintStrength kOffered[] = {csNil, csMild, csStrong, csAlways};

// Returns -1 for a strength that is not offered, which leaves the strength combo blank.
int OfferedIndex(TConstraintStrength strength) {
    const auto it = std::find(std::begin(kOffered), std::end(kOffered), strength);
    return it == std::end(kOffered) ? -1 : int(it - std::begin(kOffered));
}

// Returns -1 when the item is not listed, for example a partner role that is now unscheduled,
// which leaves its combo blank.
template <class T> int IndexIn(const std::vector<T*>& items, const T* item) {
    const auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : int(it - items.begin());
}

} // namespace

TCompatibilityDialog::TCompatibilityDialog(TRoster& roster, TRole& role,
                                           TRoleConstraint* constraint, QWidget* parent)
    : TrvoForm(QStringLiteral("RoleCompatibility"), parent), fRoster(roster), fRole(role),
      fConstraint(constraint) {
    setWindowTitle(QStringLiteral("Role Compatibility"));
    auto* layout = new QVBoxLayout(this);
    fHeading = new QLabel(QStringLiteral("Role Compatibility for:  ") + role.Name(), this);
    fHeading->setObjectName(QStringLiteral("heading"));
    layout->addWidget(fHeading);

    auto* form = new QFormLayout;
    fOther = new QComboBox(this);
    fOther->setObjectName(QStringLiteral("otherRole"));
    // Only scheduled roles other than this one are offered, and fRoles grows in step with the
    // combo entries.
    for (TRole* r : roster.Roles->Items()) {
        if (r != &role && !r->UnScheduled()) {
            fRoles.push_back(r);
            fOther->addItem(r->Name());
        }
    }
    fStrength = new QComboBox(this);
    fStrength->setObjectName(QStringLiteral("strength"));
    for (TConstraintStrength s : kOffered)
        fStrength->addItem(ConstraintStrengthCaption(s));
    form->addRow(QStringLiteral("Compatible role"), fOther);
    form->addRow(QStringLiteral("Strength"), fStrength);
    layout->addLayout(form);

    fAll = new QRadioButton(QStringLiteral("All Events"), this);
    fAll->setObjectName(QStringLiteral("allEvents"));
    fOnly = new QRadioButton(QStringLiteral("Only Selected Event"), this);
    fOnly->setObjectName(QStringLiteral("onlySelectedEvent"));
    fEvent = new QComboBox(this);
    fEvent->setObjectName(QStringLiteral("event"));
    // Role patterns are left out, and fEvents grows in step with the event combo.
    for (TDatePattern* event : roster.Patterns->Items()) {
        if (!event->IsRolePattern) {
            fEvents.push_back(event);
            fEvent->addItem(event->Name());
        }
    }
    auto* scope = new QHBoxLayout;
    scope->addWidget(fAll);
    scope->addWidget(fOnly);
    scope->addWidget(fEvent);
    layout->addLayout(scope);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // The event combo is enabled only while "Only Selected Event" is checked.
    connect(fOnly, &QRadioButton::toggled, fEvent, &QWidget::setEnabled);
    // On a refusal the dialog stays open so the user can correct the choice.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Accept())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Load();
}

void TCompatibilityDialog::Load() {
    // Every combo starts blank, so a new constraint must be chosen in full before Accept will
    // store it.
    fOther->setCurrentIndex(-1);
    fStrength->setCurrentIndex(-1);
    fEvent->setCurrentIndex(-1);
    fAll->setChecked(true);
    // Disabled by hand because checking fAll may not toggle fOnly, which starts out unchecked.
    fEvent->setEnabled(false);
    if (fConstraint == nullptr)
        return;
    fOther->setCurrentIndex(IndexIn(fRoles, fConstraint->OtherRole(&fRole)));
    fStrength->setCurrentIndex(OfferedIndex(fConstraint->CompatibleStrength));
    if (fConstraint->Event != nullptr) {
        // Checking fOnly fires toggled, which enables the event combo before its index is set.
        fOnly->setChecked(true);
        fEvent->setCurrentIndex(IndexIn(fEvents, fConstraint->Event));
    }
}

bool TCompatibilityDialog::Accept() {
    QString refusal;
    // The checks run in order and only the first failing message is shown.
    if (fOther->currentIndex() < 0)
        refusal = QStringLiteral("You need to select a compatible role");
    else if (fStrength->currentIndex() < 0)
        refusal = QStringLiteral("You need to select a Compatible Strength");
    else if (fOnly->isChecked() && fEvent->currentIndex() < 0)
        refusal = QStringLiteral("You need to select an event");
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, mtError);
        return false;
    }
    // The new constraint is created only after every check passed, so a refused or cancelled
    // dialog adds nothing to the roster.
    if (fConstraint == nullptr)
        fConstraint = fRoster.Roles->CompatibleRoles->AddItem(0);
    // The edited role always becomes the first role, whichever side it held before.
    fConstraint->SetRoles(&fRole, fRoles[fOther->currentIndex()]);
    // The indexes are in range here because the checks above refused any blank combo.
    fConstraint->Event = fOnly->isChecked() ? fEvents[fEvent->currentIndex()] : nullptr;
    fConstraint->CompatibleStrength = kOffered[fStrength->currentIndex()];
    return true;
}

// Collects each constraint that names the role at either end, in the roster's order.
std::vector<TRoleConstraint*> ConstraintsOf(const TRoster& roster, const TRole* role) {
    std::vector<TRoleConstraint*> result;
    for (TRoleConstraint* c : roster.Roles->CompatibleRoles->Items()) {
        if (c->Role[0] == role || c->Role[1] == role)
            result.push_back(c);
    }
    return result;
}

QString ConstraintLine(const TRoleConstraint* constraint, const TRole* role) {
    // OtherRole takes a non-const role, hence the cast. A missing partner is shown as "Nil".
    const TRole* other = constraint->OtherRole(const_cast<TRole*>(role));
    QString line = (other ? other->Name() : QStringLiteral("Nil")) + QStringLiteral(" (") +
                   ConstraintStrengthCaption(constraint->CompatibleStrength) + QLatin1Char(')');
    if (constraint->Event != nullptr)
        line += QStringLiteral(" [") + constraint->Event->Name() + QLatin1Char(']');
    return line;
}

// True only when OK passed Accept's checks; Cancel leaves the roster as it was.
bool EditCompatibility(QWidget* parent, TRoster& roster, TRole& role, TRoleConstraint* constraint) {
    TCompatibilityDialog dialog(roster, role, constraint, parent);
    return dialog.exec() == QDialog::Accepted;
}
