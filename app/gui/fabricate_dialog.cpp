/*
 * Lets the user size a made-up roster and, once confirmed, replaces the open roster's content with
 * it through FabricateRoster. The constructor builds five spin boxes, loads them from a default
 * TFabricateOptions and routes OK through Accept, which closes the dialog only when it returns
 * true; Cancel rejects. Options and SetOptions convert between the boxes and TFabricateOptions,
 * casting the seed between int and uint32. FabricateTestData runs the dialog modally and reports
 * whether it was accepted, which happens only after the roster was rebuilt.
 */
#include "app/gui/fabricate_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "foundation/utils.h"

namespace {

// Makes a named spin box limited to low..high; QSpinBox clamps any value set outside that range.
QSpinBox* Number(QWidget* parent, const QString& name, int low, int high) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    return box;
}

// One sentence with the eight counts of the result, filled into the placeholders %1 to %8 in that
// order.
QString ResultText(const TFabricateResult& r) {
    return QStringLiteral("Test data made: %1 individuals, %2 households, %3 groups, %4 roles, "
                          "%5 events, %6 role memberships, %7 absences and %8 associations.")
        .arg(r.Individuals)
        .arg(r.Households)
        .arg(r.Groups)
        .arg(r.Roles)
        .arg(r.Events)
        .arg(r.Memberships)
        .arg(r.Absences)
        .arg(r.Associations);
}

} // namespace

// The unscheduled role is left out of the role count, so a roster whose only role is that one
// still counts as empty: 1 role that is the unscheduled one gives roles 0.
bool RosterHasContent(const TRoster& roster) {
    const TRole* unscheduled = roster.Roles->UnscheduledRole();
    const int roles = roster.Roles->Count() - (unscheduled ? 1 : 0);
    return roster.Personnel->Count() > 0 || roles > 0 || roster.Patterns->Count() > 0;
}

TfmFabricate::TfmFabricate(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("Fabricate"), parent, 0, false), fRoster(roster) {
    setWindowTitle(QStringLiteral("Fabricate test data"));
    fPeople = Number(this, QStringLiteral("edtPeople"), 1, 5000);
    fRoles = Number(this, QStringLiteral("edtRoles"), 1, 200);
    fWeeks = Number(this, QStringLiteral("edtWeeks"), 1, 260);
    fEventsPerWeek = Number(this, QStringLiteral("edtEventsPerWeek"), 1, 7);
    // The seed box covers 0 to the largest int, so only the non-negative half of the uint32 seed
    // range can be entered.
    fSeed = Number(this, QStringLiteral("edtSeed"), 0, std::numeric_limits<int>::max());
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("People"), fPeople);
    form->addRow(QStringLiteral("Roles"), fRoles);
    form->addRow(QStringLiteral("Weeks"), fWeeks);
    form->addRow(QStringLiteral("Events per week"), fEventsPerWeek);
    form->addRow(QStringLiteral("Random seed"), fSeed);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Starts from the defaults of TFabricateOptions; a default outside a box's range is clamped by
    // the box.
    SetOptions(TFabricateOptions());
    // OK closes the dialog only when Accept returns true, so declining the confirmation leaves the
    // dialog open with its values.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Accept())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TFabricateOptions TfmFabricate::Options() const {
    TFabricateOptions options;
    options.People = fPeople->value();
    options.Roles = fRoles->value();
    options.Weeks = fWeeks->value();
    options.EventsPerWeek = fEventsPerWeek->value();
    // The box never goes below 0, so the cast keeps the value unchanged.
    options.Seed = static_cast<std::uint32_t>(fSeed->value());
    return options;
}

void TfmFabricate::SetOptions(const TFabricateOptions& options) {
    fPeople->setValue(options.People);
    fRoles->setValue(options.Roles);
    fWeeks->setValue(options.Weeks);
    fEventsPerWeek->setValue(options.EventsPerWeek);
    fSeed->setValue(static_cast<int>(options.Seed));
}

bool TfmFabricate::Accept() {
    // Only a roster with content asks first; any answer but Yes returns false and leaves the
    // roster as it was.
    if (RosterHasContent(fRoster) &&
        ShowMessageBox(QStringLiteral("The roster's people, roles and events will be replaced by "
                                      "made-up ones. Continue?"),
                       mtConfirmation, mbYesNo) != mrYes)
        return false;
    // The roster is rebuilt here, and the counts of what was made are then shown.
    const TFabricateResult result = FabricateRoster(fRoster, Options());
    ShowMessageBox(ResultText(result), mtInformation);
    return true;
}

// True only when Accept went through, that is when the roster was replaced.
bool FabricateTestData(QWidget* parent, TRoster& roster) {
    TfmFabricate dialog(roster, parent);
    return dialog.exec() == QDialog::Accepted;
}
