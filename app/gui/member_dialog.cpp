/*
 * Edits one or more role members of a roster at once. The constructor collects the roster's
 * non-role date patterns as the choosable events, builds the membership and usage-target boxes,
 * then loads the first member's values into them. On OK, Accept writes the controls into every
 * selected member and then resynchronises and resizes each distinct role involved. Rates are
 * edited on a private TCost copy, and a preassignment pattern created while the dialog is open is
 * destroyed again if its editor is cancelled. Free functions wrap the dialog and the adding and
 * removing of members, each first checking that every affected role may be edited.
 */
#include "app/gui/member_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include "app/gui/date_field.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/gui/event_dialog.h"
#include "app/gui/role_event_dialog.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/usage.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

namespace {

// The order matches the break-unit combo's items (Minutes, Hours, Days), so the combo index and
// the unit value are used interchangeably.
enum TBreakUnit { buMinutes, buHours, buDays };
// Upper limit of the period count spin box; kLongestBreak also caps the usage count's validator.
constexpr int kLongestPeriod = 999;
constexpr int kLongestBreak = 99999;

// Day 0 stands for "no date" and shows as a blank box.
TDateField* NewDateEdit(const QString& name, QWidget* parent) {
    // Allowing empty lets SetSerial clear the field by setting an invalid QDate.
    auto* edit = new TDateField(parent);
    edit->setObjectName(name);
    edit->SetAllowEmpty(true);
    return edit;
}

// A serial of zero or below, or one DecodeSerial rejects, leaves the field blank; the decoded time
// part is dropped.
void SetSerial(TDateField* edit, double serial) {
    QDate date;
    QTime time;
    edit->setDate(serial > 0 && DecodeSerial(serial, date, time) ? date : QDate());
}

// A blank field gives 0, so a member without a date keeps none after a round trip through the
// dialog.
double Serial(const TDateField* edit) {
    return edit->date().isValid() ? EncodeSerial(edit->date()) : 0;
}

QCheckBox* NewCheck(const QString& text, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

QComboBox* NewCombo(const QString& name, const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    return combo;
}

// Distinct roles in first-seen order; members without a role are skipped, so an empty result means
// none of the members has a role.
std::vector<TRole*> RolesOf(const std::vector<TRoleMember*>& members) {
    std::vector<TRole*> roles;
    for (TRoleMember* member : members) {
        TRole* role = member->MyRole();
        if (role != nullptr && std::find(roles.begin(), roles.end(), role) == roles.end())
            roles.push_back(role);
    }
    return roles;
}

// True for an empty list, since all_of over nothing holds.
bool MayEditRoles(const TRoster& roster, const std::vector<TRole*>& roles) {
    return std::all_of(roles.begin(), roles.end(),
                       [&roster](const TRole* role) { return GuardEditRole(roster, role); });
}

// The default run for the three-argument EditRoleMembers; other callers may pass their own run
// function.
bool RunModal(TMemberDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// Rounds to whole minutes and picks the largest unit that divides them exactly, returning the
// count and a TBreakUnit. Example: 48 hours is 2880 minutes, giving {2, buDays}; 1.5 hours is 90
// minutes, giving {90, buMinutes}; 0 skips the days test and gives {0, buHours}.
std::pair<int, int> BreakInUnits(double hours) {
    const long minutes = std::lround(hours * 60);
    if (minutes != 0 && minutes % (24 * 60) == 0)
        return {int(minutes / (24 * 60)), buDays};
    if (minutes % 60 == 0)
        return {int(minutes / 60), buHours};
    return {int(minutes), buMinutes};
}

// Inverse of BreakInUnits: 90 minutes gives 1.5 hours and 2 days gives 48; hours and any unknown
// index, such as -1, return the count unchanged.
double BreakHours(int count, int unit) {
    switch (unit) {
    case buMinutes:
        return count / 60.0;
    case buDays:
        return count * 24.0;
    default:
        return count;
    }
}

// fCost copies the first member's cost, or is default when there are no members. Controls are
// built before LoadControls because loading writes into them.
TMemberDialog::TMemberDialog(TRoster& roster, const std::vector<TRoleMember*>& members,
                             QWidget* parent)
    : TrvoForm(QStringLiteral("RoleMember"), parent), fRoster(roster), fMembers(members),
      fCost(std::make_unique<TCost>(members.empty() ? TCost() : members.front()->Cost)) {
    // The order kept here fixes the combo indexes that LoadControls and ChosenEvent translate:
    // item i of the event combos is fEvents[i - 1].
    for (TDatePattern* event : roster.Patterns->Items()) {
        if (!event->IsRolePattern)
            fEvents.push_back(event);
    }
    setWindowTitle(QStringLiteral("Role Member"));
    BuildControls();
    LoadControls();
}

TMemberDialog::~TMemberDialog() = default;

void TMemberDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    fHeading = new QLabel(this);
    fHeading->setObjectName(QStringLiteral("heading"));
    fHeading->setWordWrap(true);
    layout->addWidget(fHeading);
    layout->addWidget(BuildMemberBox());
    layout->addWidget(BuildUsageBox());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Without costing, fRates stays null, which LoadControls checks before showing the rates
    // state.
    if (GlobalSettings().CostingEnabled) {
        fRates = buttons->addButton(QStringLiteral("Rates"), QDialogButtonBox::ActionRole);
        fRates->setObjectName(QStringLiteral("rates"));
        connect(fRates, &QPushButton::clicked, this, [this] { EditMemberRates(); });
    }
    layout->addWidget(buttons);
    // Accept runs before accept(), so the members are updated before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Accept())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QWidget* TMemberDialog::BuildMemberBox() {
    auto* box = new QGroupBox(QStringLiteral("Membership"), this);
    auto* form = new QFormLayout(box);
    QStringList events;
    for (const TDatePattern* event : fEvents)
        events << event->Name();
    // Index 0 of both combos is a placeholder for no event, so an event's index is its position in
    // fEvents plus one.
    fEvent = NewCombo(QStringLiteral("event"), QStringList{QStringLiteral("<All Events>")} + events,
                      box);
    fNextEvent =
        NewCombo(QStringLiteral("nextEvent"), QStringList{QStringLiteral("<None>")} + events, box);
    fStartDate = NewDateEdit(QStringLiteral("startDate"), box);
    fBreak = new QSpinBox(box);
    fBreak->setObjectName(QStringLiteral("enforcedBreak"));
    fBreak->setRange(0, kLongestBreak);
    fBreakUnit =
        NewCombo(QStringLiteral("breakUnit"),
                 {QStringLiteral("Minutes"), QStringLiteral("Hours"), QStringLiteral("Days")}, box);
    auto* breakRow = new QHBoxLayout;
    breakRow->addWidget(fBreak);
    breakRow->addWidget(fBreakUnit);
    fSpare = NewCheck(QStringLiteral("Spare"), QStringLiteral("spare"), box);
    fTrainee = NewCheck(QStringLiteral("Trainee"), QStringLiteral("trainee"), box);
    fExpand = NewCheck(QStringLiteral("Show group members"), QStringLiteral("expandGroups"), box);
    fPreassigned = NewCheck(QStringLiteral("Preassigned"), QStringLiteral("preassigned"), box);
    fOnlyPreassigned = NewCheck(QStringLiteral("Only on preassigned dates"),
                                QStringLiteral("onlyPreassigned"), box);
    form->addRow(QStringLiteral("Event"), fEvent);
    form->addRow(QStringLiteral("Next event"), fNextEvent);
    form->addRow(QStringLiteral("Start date"), fStartDate);
    form->addRow(QStringLiteral("Enforced break"), breakRow);
    for (QCheckBox* check : {fSpare, fTrainee, fExpand})
        form->addRow(check);
    auto* pattern = new QPushButton(QStringLiteral("Preassignments..."), box);
    pattern->setObjectName(QStringLiteral("editPreassignment"));
    // A preassignment pattern belongs to one member.
    pattern->setEnabled(fMembers.size() == 1);
    connect(pattern, &QPushButton::clicked, this, [this] { EditPreassignment(); });
    auto* preassignRow = new QHBoxLayout;
    preassignRow->addWidget(fPreassigned);
    preassignRow->addWidget(pattern);
    form->addRow(preassignRow);
    form->addRow(fOnlyPreassigned);
    return box;
}

QWidget* TMemberDialog::BuildUsageBox() {
    auto* box = new QGroupBox(QStringLiteral("Usage target"), this);
    auto* form = new QFormLayout(box);
    fFixed = NewCheck(QStringLiteral("Fixed usage"), QStringLiteral("fixedUsage"), box);
    fUsageCount = new QLineEdit(box);
    fUsageCount->setObjectName(QStringLiteral("usageCount"));
    // The validator does not forbid an empty text; StoreInto stores 1 for anything that is not a
    // number.
    fUsageCount->setValidator(new QIntValidator(0, kLongestBreak, fUsageCount));
    fUnits =
        NewCombo(QStringLiteral("usageUnits"),
                 {QStringLiteral("Times"), QStringLiteral("Hours"), QStringLiteral("Days")}, box);
    fPeriodCount = new QSpinBox(box);
    fPeriodCount->setObjectName(QStringLiteral("periodCount"));
    fPeriodCount->setRange(1, kLongestPeriod);
    fPeriodType = NewCombo(QStringLiteral("periodType"), {}, box);
    // LoadControls and StoreInto convert directly between this combo's index and TPeriodType, so
    // the items must stay in enum order from ptCurrentPeriod.
    for (int p = ptCurrentPeriod; p <= ptYear; ++p)
        fPeriodType->addItem(PeriodTypeWord(TPeriodType(p)));
    fUsageType = NewCombo(QStringLiteral("usageType"), {}, box);
    // Likewise indexed by TUsageType; utNone gets no item and shows as no selection.
    for (int u = utAverage; u <= utMaxAnyPeriod; ++u)
        fUsageType->addItem(UsageTypeCaption(TUsageType(u)));
    fFirstPeriod = NewDateEdit(QStringLiteral("firstPeriodStart"), box);
    auto* howMany = new QHBoxLayout;
    howMany->addWidget(fUsageCount);
    howMany->addWidget(fUnits);
    auto* per = new QHBoxLayout;
    per->addWidget(fPeriodCount);
    per->addWidget(fPeriodType);
    form->addRow(fFixed);
    form->addRow(QStringLiteral("How many"), howMany);
    form->addRow(QStringLiteral("Per"), per);
    form->addRow(QStringLiteral("Applied as"), fUsageType);
    form->addRow(QStringLiteral("First period starts"), fFirstPeriod);
    return box;
}

// With several members, the controls show the first member's values and the heading lists every
// name, prefixed by the first member's role. The start date can only be edited for a single
// member.
void TMemberDialog::LoadControls() {
    if (fMembers.empty())
        return;
    const TRoleMember& m = *fMembers.front();
    QStringList names;
    for (const TRoleMember* member : fMembers)
        names << member->ViewName();
    const TRole* role = m.MyRole();
    fHeading->setText((role ? role->Name() + QStringLiteral(": ") : QString()) +
                      names.join(QStringLiteral(", ")));
    const TUsageTarget& t = *m.UsageTarget;
    fFixed->setChecked(t.Enabled);
    fUsageCount->setText(QString::number(t.FixedUsage));
    fUnits->setCurrentIndex(t.UsageUnits);
    fPeriodCount->setValue(t.UsagePeriod.Count);
    fPeriodType->setCurrentIndex(t.UsagePeriod.PeriodType);
    // utNone leaves the combo unselected (index -1), and StoreInto then keeps the member's
    // existing usage type.
    fUsageType->setCurrentIndex(t.UsageType == utNone ? -1 : int(t.UsageType));
    SetSerial(fFirstPeriod, t.FirstPeriodStart);
    fSpare->setChecked(m.Spare);
    fTrainee->setChecked(m.Trainee);
    fExpand->setChecked(m.ExpandGroups);
    fPreassigned->setChecked(m.PreAssigned());
    fOnlyPreassigned->setChecked(m.OnlyPreassigned);
    SetSerial(fStartDate, m.StartDate);
    fStartDate->setEnabled(fMembers.size() == 1);
    // Example: an enforced break of 36 hours shows as 36 Hours, one of 72 hours as 3 Days.
    const auto [count, unit] = BreakInUnits(m.EnforcedBreakHrs);
    fBreak->setValue(count);
    fBreakUnit->setCurrentIndex(unit);
    // A null event, or one not in fEvents, maps to index 0, the placeholder.
    const auto position = [this](const TDatePattern* event) {
        const auto it = std::find(fEvents.begin(), fEvents.end(), event);
        return it == fEvents.end() ? 0 : int(it - fEvents.begin()) + 1;
    };
    fEvent->setCurrentIndex(position(m.Event()));
    fNextEvent->setCurrentIndex(position(m.NextEvent));
    if (fRates)
        ShowRatesState(fRates, *fCost);
}

// The placeholder (0) and no selection (-1) both give null, which clears the member's event.
TDatePattern* TMemberDialog::ChosenEvent(const QComboBox* combo) const {
    const int index = combo->currentIndex();
    return index >= 1 && index <= int(fEvents.size()) ? fEvents[index - 1] : nullptr;
}

void TMemberDialog::EditMemberRates() {
    // A cancelled rates editor leaves fCost and fCostEdited untouched.
    if (!EditRates(this, *fCost))
        return;
    fCostEdited = true;
    ShowRatesState(fRates, *fCost);
}

void TMemberDialog::EditPreassignment() {
    if (fMembers.size() != 1)
        return;
    TRoleMember& member = *fMembers.front();
    TDatePattern* pattern = member.Preassignment;
    const bool created = pattern == nullptr;
    // A new pattern is attached to the member before the editor opens, so the editor works on the
    // member's own pattern; this takes effect at once, not only on OK.
    if (created) {
        pattern = fRoster.Preassignments->AddItem(0);
        pattern->IsReferenced = true;
        member.Preassignment = pattern;
    }
    if (EditDatePattern(this, fRoster, *pattern)) {
        fPreassignmentChanged = true;
        fPreassigned->setChecked(true);
    } else if (created) {
        member.Preassignment = nullptr;
        fRoster.Preassignments->DestroyItem(pattern);
    }
}

// Called for each selected member: all fields except start date, cost and preassignment are
// written to every member, overwriting their own values with what the controls show.
void TMemberDialog::StoreInto(TRoleMember& member) {
    const bool single = fMembers.size() == 1;
    TUsageTarget& t = *member.UsageTarget;
    t.Enabled = fFixed->isChecked();
    bool isNumber = false;
    const int fixed = fUsageCount->text().trimmed().toInt(&isNumber);
    // Text that is not a number, including an empty box, stores 1.
    t.FixedUsage = isNumber ? fixed : 1;
    t.UsageUnits = TUsageUnits(fUnits->currentIndex());
    t.UsagePeriod.Count = fPeriodCount->value();
    t.UsagePeriod.PeriodType = TPeriodType(fPeriodType->currentIndex());
    // Without a selection the member's existing usage type is kept.
    if (fUsageType->currentIndex() >= 0)
        t.UsageType = TUsageType(fUsageType->currentIndex());
    t.FirstPeriodStart = Serial(fFirstPeriod);
    member.Spare = fSpare->isChecked();
    member.Trainee = fTrainee->isChecked();
    member.OnlyPreassigned = fOnlyPreassigned->isChecked();
    member.ExpandGroups = fExpand->isChecked();
    // Several members keep their own rates unless the rates were edited for all of them.
    if (single || fCostEdited)
        member.Cost = *fCost;
    if (single)
        member.StartDate = Serial(fStartDate);
    member.EnforcedBreakHrs = BreakHours(fBreak->value(), fBreakUnit->currentIndex());
    member.SetEvent(ChosenEvent(fEvent));
    member.NextEvent = ChosenEvent(fNextEvent);
    StorePreassignment(member);
}

void TMemberDialog::StorePreassignment(TRoleMember& member) {
    // When checked, preassignments are re-applied only after the pattern was edited in this
    // dialog.
    if (fPreassigned->isChecked()) {
        if (fPreassignmentChanged)
            member.SetPreassignments(true);
        return;
    }
    // Only a member that had preassignments loses them: clearing turns on every OK would
    // wipe the member's schedule whenever anything else was edited.
    if (fMembers.size() != 1 || member.Preassignment == nullptr)
        return;
    TDatePattern* pattern = member.Preassignment;
    member.Preassignment = nullptr;
    fRoster.Preassignments->DestroyItem(pattern);
    member.SetPreassignments(true);
}

// All members are stored before any role is synchronised, so each distinct role copies its members
// once with saCopyAll.
bool TMemberDialog::Accept() {
    for (TRoleMember* member : fMembers)
        StoreInto(*member);
    for (TRole* role : RolesOf(fMembers)) {
        role->SynchroniseRoleMembers(saCopyAll);
        role->ResetColWidth();
    }
    return true;
}

bool EditRoleMembers(QWidget* parent, TRoster& roster, const std::vector<TRoleMember*>& members,
                     const TMemberEditorRun& run) {
    // Returns false without showing the dialog when there are no members or a role may not be
    // edited; otherwise it returns the run function's result.
    if (members.empty() || !MayEditRoles(roster, RolesOf(members)))
        return false;
    TMemberDialog dialog(roster, members, parent);
    return run(dialog);
}

bool EditRoleMembers(QWidget* parent, TRoster& roster, const std::vector<TRoleMember*>& members) {
    return EditRoleMembers(parent, roster, members, RunModal);
}

// Whether a person was added is judged by the role's member count before and after AddMember. Null
// people are skipped, and the role is synchronised and resized only when at least one member was
// added.
bool AddRoleMembers(QWidget*, TRoster& roster, TRole& role, const std::vector<TPerson*>& people) {
    if (people.empty() || !GuardEditRole(roster, &role))
        return false;
    bool added = false;
    for (TPerson* person : people) {
        const int before = role.RoleMembers->Count();
        if (person != nullptr)
            role.AddMember(person, nullptr);
        added = added || role.RoleMembers->Count() > before;
    }
    if (added) {
        role.SynchroniseRoleMembers(saAddMissing);
        role.ResetColWidth();
    }
    return added;
}

bool DeleteRoleMembers(QWidget*, TRoster& roster, const std::vector<TRoleMember*>& members) {
    const std::vector<TRole*> roles = RolesOf(members);
    // The edit check comes before the confirmation, so a role that may not be edited never reaches
    // the question.
    if (roles.empty() || !MayEditRoles(roster, roles))
        return false;
    if (ShowMessageBox(QStringLiteral("Remove selected role membership? (cannot undo)"),
                       mtConfirmation, mbYesNo) != mrYes)
        return false;
    // Members without a role are skipped; each role is synchronised once, after all removals, with
    // saRemoveMissing.
    for (TRoleMember* member : members) {
        if (TRole* role = member->MyRole())
            role->RemoveMember(member);
    }
    for (TRole* role : roles) {
        role->SynchroniseRoleMembers(saRemoveMissing);
        role->ResetColWidth();
    }
    return true;
}
