/*
 * Edits one TUsageTarget: how many times, hours or days are allowed per timespan, which kind of
 * limit applies, and which role and event groups it counts. The constructor builds the widgets,
 * fills the group lists from the roster and loads a fresh target. EditUsageTarget then loads the
 * real target, runs the dialog, and copies the widgets back with Store only when OK was accepted.
 * Load and Store translate between target fields and combo indexes, and UpdateEnabling enables the
 * group lists and the start date only when they matter.
 */
#include "app/gui/usage_target_dialog.h"

#include "app/gui/dialog_parts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include "app/gui/date_field.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/roster.h"
#include "domain/role_group.h"
#include "engine/usage.h"
#include "foundation/utils.h"

namespace {

template <class TWidget> TWidget* Named(TWidget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Only names go into the combo; Load finds an entry with findText and Store maps the chosen text
// back with FindName, so groups are matched by name.
void FillNames(QComboBox* box, const TrvoCollection& list) {
    for (TrvoCollectionItem* item : list.Items())
        box->addItem(item->Name());
}

// The order of the limit combo. Store maps a chosen index back through this table, while Load and
// UpdateEnabling use a TUsageType value directly as an index, so both directions agree only while
// this table lists the types in their enum order.
const TUsageType kUsageTypes[] = {utAverage, utMaxThisPeriod, utMaxAnyPeriod};

} // namespace

TUsageTargetDialog::TUsageTargetDialog(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("UsageTarget"), parent), fRoster(roster) {
    setWindowTitle(tr("Usage Target"));
    fHowMany = Named(new QSpinBox(this), "howMany");
    fHowMany->setRange(1, 9999);
    fUnits = Named(new QComboBox(this), "units");
    fUnits->addItems({tr("times"), tr("hours"), tr("days")});
    fUsageType = Named(new QComboBox(this), "usageType");
    for (TUsageType type : kUsageTypes)
        fUsageType->addItem(UsageTypeCaption(type));
    fPeriodCount = Named(new QSpinBox(this), "periodCount");
    fPeriodCount->setRange(1, 999);
    fPeriodType = Named(new QComboBox(this), "periodType");
    // Load and Store treat a period type value as its combo index, which holds for this fill only
    // while ptCurrentPeriod has the value 0.
    for (int i = ptCurrentPeriod; i <= ptYear; ++i)
        fPeriodType->addItem(PeriodTypeWord(static_cast<TPeriodType>(i)));
    fFirstPeriodStart = Named(new TDateField(this), "firstPeriodStart");
    fFirstPeriodStart->setCalendarPopup(true);
    fAllRoles = Named(new QRadioButton(tr("All Roles"), this), "allRoles");
    fSelectedRoles = Named(new QRadioButton(tr("Selected Roles"), this), "selectedRoles");
    fRoleGroup = Named(new QComboBox(this), "roleGroup");
    FillNames(fRoleGroup, *roster.RoleGroups);
    fAllEvents = Named(new QRadioButton(tr("All Events"), this), "allEvents");
    fSelectedEvents = Named(new QRadioButton(tr("Selected Events"), this), "selectedEvents");
    fEventGroup = Named(new QComboBox(this), "eventGroup");
    FillNames(fEventGroup, *roster.EventGroups);
    fAppliesToMembers =
        Named(new QCheckBox(tr("Applies to role members only"), this), "appliesToMembers");

    auto* howMany = new QHBoxLayout;
    howMany->addWidget(fHowMany);
    howMany->addWidget(fUnits);
    auto* period = new QHBoxLayout;
    period->addWidget(fPeriodCount);
    period->addWidget(fPeriodType);
    auto* scope = new QGridLayout;
    scope->addWidget(fAllRoles, 0, 0);
    scope->addWidget(fSelectedRoles, 0, 1);
    scope->addWidget(fRoleGroup, 0, 2);
    scope->addWidget(fAllEvents, 1, 0);
    scope->addWidget(fSelectedEvents, 1, 1);
    scope->addWidget(fEventGroup, 1, 2);
    // Two button groups make the role choice and the event choice exclusive separately; sharing
    // one parent, all four radio buttons would otherwise act as a single exclusive set.
    auto* roleChoice = new QButtonGroup(this);
    roleChoice->addButton(fAllRoles);
    roleChoice->addButton(fSelectedRoles);
    auto* eventChoice = new QButtonGroup(this);
    eventChoice->addButton(fAllEvents);
    eventChoice->addButton(fSelectedEvents);

    auto* form = new QFormLayout;
    form->addRow(tr("How Many"), howMany);
    form->addRow(tr("Limit"), fUsageType);
    form->addRow(tr("Timespan"), period);
    form->addRow(tr("First period starts"), fFirstPeriodStart);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(scope);
    layout->addWidget(fAppliesToMembers);
    layout->addWidget(buttons);

    // Each toggle, including the one that unchecks the partner button, reruns UpdateEnabling, as
    // does a change of limit.
    for (QRadioButton* button : {fAllRoles, fSelectedRoles, fAllEvents, fSelectedEvents})
        connect(button, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    connect(fUsageType, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });

    // Gives the widgets defaults before any caller's Load, with the first period starting at the
    // roster's start date.
    TUsageTarget fresh;
    fresh.FirstPeriodStart = roster.StartDate();
    Load(fresh);
}

void TUsageTargetDialog::Load(const TUsageTarget& target) {
    fHowMany->setValue(target.FixedUsage);
    fUnits->setCurrentIndex(target.UsageUnits);
    // utNone has no combo entry, so it shows as no selection (index -1).
    fUsageType->setCurrentIndex(target.UsageType == utNone ? -1 : int(target.UsageType));
    fPeriodCount->setValue(target.UsagePeriod.Count);
    fPeriodType->setCurrentIndex(target.UsagePeriod.PeriodType);
    // A start of zero or less means none was stored, because Store writes 0 for every limit except
    // utMaxThisPeriod, so the roster's start date is shown instead.
    const double start =
        target.FirstPeriodStart > 0 ? target.FirstPeriodStart : fRoster.StartDate();
    fFirstPeriodStart->setDate(SerialToDateTime(start).date());
    (target.RoleGroup ? fSelectedRoles : fAllRoles)->setChecked(true);
    // A name not found in the combo leaves index -1, which Validate reports when "Selected" is
    // checked.
    fRoleGroup->setCurrentIndex(target.RoleGroup ? fRoleGroup->findText(target.RoleGroup->Name())
                                                 : -1);
    (target.EventGroup ? fSelectedEvents : fAllEvents)->setChecked(true);
    fEventGroup->setCurrentIndex(
        target.EventGroup ? fEventGroup->findText(target.EventGroup->Name()) : -1);
    fAppliesToMembers->setChecked(target.AppliesToMembers);
    UpdateEnabling();
}

void TUsageTargetDialog::UpdateEnabling() {
    fRoleGroup->setEnabled(fSelectedRoles->isChecked());
    fEventGroup->setEnabled(fSelectedEvents->isChecked());
    // Matches Store, which keeps the start date only for the "max this period" limit.
    fFirstPeriodStart->setEnabled(fUsageType->currentIndex() == utMaxThisPeriod);
}

bool TUsageTargetDialog::Validate() {
    // The checks run in order and only the first failure sets the text; it stays empty when all
    // pass, and NoFailure gets it either way.
    QString failure;
    if (fUnits->currentIndex() < 0)
        failure = QStringLiteral("You need to select units for \"How Many\"");
    else if (fPeriodType->currentIndex() < 0)
        failure = QStringLiteral("You need to select a period type for the Timespan");
    else if (fSelectedRoles->isChecked() && fRoleGroup->currentIndex() < 0)
        failure = QStringLiteral("You need to select a role-group");
    else if (fSelectedEvents->isChecked() && fEventGroup->currentIndex() < 0)
        failure = QStringLiteral("You need to select an event-group");
    return NoFailure(failure);
}

bool TUsageTargetDialog::Accept() {
    if (!Validate())
        return false;
    accept();
    return true;
}

void TUsageTargetDialog::Store(TUsageTarget& target) const {
    target.FixedUsage = fHowMany->value();
    target.UsageUnits = static_cast<TUsageUnits>(fUnits->currentIndex());
    const int type = fUsageType->currentIndex();
    // Index -1 (no limit chosen) stores utNone; any other index picks from kUsageTypes.
    target.UsageType = type < 0 ? utNone : kUsageTypes[type];
    target.UsagePeriod.Count = fPeriodCount->value();
    target.UsagePeriod.PeriodType = static_cast<TPeriodType>(fPeriodType->currentIndex());
    // Any other limit stores 0, which Load reads as "no start": switching a target from
    // max-this-period to average drops its date.
    target.FirstPeriodStart =
        target.UsageType == utMaxThisPeriod ? EncodeSerial(fFirstPeriodStart->date()) : 0;
    // "All" stores a null group; "Selected" looks the chosen name up in the roster's collection.
    target.SetRoleGroup(fSelectedRoles->isChecked()
                            ? fRoster.RoleGroups->FindName(fRoleGroup->currentText())
                            : nullptr);
    target.SetEventGroup(fSelectedEvents->isChecked()
                             ? fRoster.EventGroups->FindName(fEventGroup->currentText())
                             : nullptr);
    target.AppliesToMembers = fAppliesToMembers->isChecked();
}

bool EditUsageTarget(QWidget* parent, TRoster& roster, TUsageTarget& target) {
    TUsageTargetDialog dialog(roster, parent);
    // Replaces the constructor's defaults; on Cancel the target is left as it was.
    dialog.Load(target);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.Store(target);
    return true;
}
