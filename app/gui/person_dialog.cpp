/*
 * Provides the tabbed dialog that edits one roster entry, which may be a person, household, group
 * or comment, plus free functions that guard and launch it for editing, creating or deleting
 * entries. The constructor builds every page, and LoadFromPerson then fills the widgets from
 * fPerson; ApplyKind enables fields and tabs according to the entry's kind. Role memberships,
 * absences, preassignment patterns and associations are written to the roster as soon as they are
 * edited and set fChanged. The other fields are held in the widgets or in the fTargets scratch
 * list until OK, when Refused validates them and Store writes them back. In add mode, OK stores
 * the entry and then starts a fresh placeholder entry in the same dialog.
 */
#include "app/gui/person_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/gui/association_dialog.h"
#include "app/gui/compose_dialog.h"
#include "app/gui/date_field.h"
#include "app/gui/date_rule_dialog.h"
#include "app/gui/event_dialog.h"
#include "app/gui/usage_target_dialog.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/usage.h"
#include "foundation/utils.h"

namespace {

// Family name given to placeholder entries created by NewPerson and StartNextEntry. LoadFromPerson
// treats it as marking a new entry and shows an empty name field instead.
const QString kUntitledEntry = QStringLiteral("<UNTITLED>");
// Always item 0 of the household combo, so index 0 or below is read as "no household" throughout.
const QString kNoHousehold = QStringLiteral("<None>");
// Prompt item at index 0 of the copy-absences combo; the activated handler ignores index 0.
const QString kCopyFrom = QStringLiteral("<Copy From...>");

// Hours per unit of the enforced break box: minutes, hours, days, months.
const double kBreakUnitHours[] = {1.0 / 60.0, 1.0, 24.0, 24.0 * 30.4375};

// Returns the widget it is given, so a widget can be created and named in one expression.
template <class TWidget> TWidget* Named(TWidget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit* LineEdit(QWidget* parent, const char* name) {
    return Named(new QLineEdit(parent), name);
}

QPushButton* Button(QWidget* parent, const QString& caption, const char* name) {
    return Named(new QPushButton(caption, parent), name);
}

// Gives both the label of the family-name field and the wording of the "required" message in
// Refused. ptPerson and any other kind not listed fall to "Last name".
QString NameCaption(TPersonType kind) {
    switch (kind) {
    case ptHousehold:
        return QStringLiteral("Household name");
    case ptGroup:
        return QStringLiteral("Group name");
    case ptComment:
        return QStringLiteral("Comment");
    default:
        return QStringLiteral("Last name");
    }
}

QString DuplicateMessage(TPersonType kind) {
    switch (kind) {
    case ptHousehold:
        return QStringLiteral("A Household already exists with this name!");
    case ptGroup:
        return QStringLiteral("A group already exists with this name!");
    default:
        return QStringLiteral("A person already exists with this name!");
    }
}

// FindPerson, ignoring the entry being edited (a new entry is already in the list).
TPerson* FindOther(const TPersonList& people, const TPerson* self, const QString& family,
                   const QString& preferred, const QString& initials) {
    for (TPerson* p : people.Items()) {
        if (p != self && p->FamilyName().compare(family, Qt::CaseInsensitive) == 0 &&
            p->PreferredName().compare(preferred, Qt::CaseInsensitive) == 0 &&
            p->Initials().compare(initials, Qt::CaseInsensitive) == 0)
            return p;
    }
    return nullptr;
}

// Writes the trimmed text back into the box, so Store later reads the trimmed value; some callers
// use it only for this side effect.
QString Trimmed(QLineEdit* box) {
    box->setText(box->text().trimmed());
    return box->text();
}

// Empty text splits into a list holding one empty string, which is why Store drops trailing blank
// address lines and treats empty notes separately.
QStringList Lines(const QPlainTextEdit* box) {
    return box->toPlainText().split(u'\n');
}

// The largest unit in which the hours are a whole number (minutes at least).
void ShowBreak(double hours, QSpinBox* value, QComboBox* unit) {
    for (int i = 3; i >= 0; --i) {
        const double n = hours / kBreakUnitHours[i];
        if (std::abs(n - std::round(n)) < 1e-6 || i == 0) {
            unit->setCurrentIndex(i);
            value->setValue(static_cast<int>(std::lround(n)));
            return;
        }
    }
}

// A person can hold more than one membership in the same role; every matching one is returned.
std::vector<TRoleMember*> MembershipsIn(const TPerson& person, const TRole* role) {
    std::vector<TRoleMember*> result;
    for (TRoleMember* rm : person.RoleMembership)
        if (rm->MyRole() == role)
            result.push_back(rm);
    return result;
}

} // namespace

TPersonDialog::TPersonDialog(TRoster& roster, TPerson& person, bool addMode, QWidget* parent)
    : TrvoForm(QStringLiteral("Person"), parent), fRoster(roster), fPerson(&person),
      fAddMode(addMode) {
    // Every page must exist before LoadFromPerson and ApplyKind run, because both touch widgets on
    // all the tabs.
    fPages = Named(new QTabWidget(this), "pages");
    BuildContactPage();
    BuildMembershipPage();
    BuildMembersPage();
    BuildAbsencesPage();
    BuildTargetsPage();
    BuildAssociationsPage();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // OK goes through Accept rather than accept, so validation and the add-mode continuation run
    // first; accept is reached only outside add mode.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fPages);
    layout->addWidget(buttons);
    LoadFromPerson();
}

void TPersonDialog::BuildContactPage() {
    auto* page = new QWidget(fPages);
    fFamilyName = LineEdit(page, "familyName");
    fFamilyNameLabel = new QLabel(page);
    fPreferredName = LineEdit(page, "preferredName");
    fInitials = LineEdit(page, "initials");
    fTitle = Named(new QComboBox(page), "title");
    fTitle->setEditable(true);
    fTitle->addItems({QString(), QStringLiteral("Mr"), QStringLiteral("Mrs"), QStringLiteral("Ms"),
                      QStringLiteral("Miss"), QStringLiteral("Mstr"), QStringLiteral("Dr")});
    fHousehold = Named(new QComboBox(page), "household");
    fHouseholdStatus = Named(new QComboBox(page), "householdStatus");
    // The item order matches THouseholdStatus: LoadFromPerson uses the stored value as the index,
    // and Store casts the index back.
    fHouseholdStatus->addItems({QString(), QStringLiteral("Mother"), QStringLiteral("Father"),
                                QStringLiteral("Son"), QStringLiteral("Daughter"),
                                QStringLiteral("Grandmother"), QStringLiteral("Grandfather"),
                                QStringLiteral("Adult Male"), QStringLiteral("Adult Female")});
    fDOB = LineEdit(page, "dob");
    fStartDate = new TDateField(page);
    fStartDate->setObjectName(QStringLiteral("startDate"));
    fStartDate->SetAllowEmpty(true);
    fAddress = Named(new QPlainTextEdit(page), "address");
    fAddress->setMaximumHeight(60);
    fTown = LineEdit(page, "town");
    fState = LineEdit(page, "state");
    fPostcode = LineEdit(page, "postcode");
    fEmail = LineEdit(page, "email");
    fWorkPhone = LineEdit(page, "workPhone");
    fWorkFax = LineEdit(page, "workFax");
    fPersonalMobile = LineEdit(page, "personalMobile");
    fWorkSilent = Named(new QCheckBox(tr("Silent"), page), "workSilent");
    fHomePhone = LineEdit(page, "homePhone");
    fHomeFax = LineEdit(page, "homeFax");
    fSharedMobile = LineEdit(page, "sharedMobile");
    fHomeSilent = Named(new QCheckBox(tr("Silent"), page), "homeSilent");
    fSilent = Named(new QCheckBox(QStringLiteral("Don't include in directory"), page), "silent");
    fEnabled = Named(new QCheckBox(tr("Enabled"), page), "enabled");
    fDebug = Named(new QCheckBox(tr("Debug"), page), "debug");
    fNotes = Named(new QPlainTextEdit(page), "notes");
    fReminderMethod = Named(new QComboBox(page), "reminderMethod");
    // Items are added in enum order, so the combo index equals the TReminderMethod value; the same
    // applies to the keep-together strengths below.
    for (int m = rmEmail; m <= rmNoReminders; ++m)
        fReminderMethod->addItem(ReminderMethodCaption(static_cast<TReminderMethod>(m)));
    fBreakValue = Named(new QSpinBox(page), "breakValue");
    fBreakValue->setRange(0, 99999);
    fBreakUnit = Named(new QComboBox(page), "breakUnit");
    fBreakUnit->addItems({tr("minutes"), tr("hours"), tr("days"), tr("months")});
    fBreakBetweenMembers = Named(new QCheckBox(tr("Break between members"), page), "ebBetween");
    fCascadeDown = Named(new QCheckBox(tr("Unavailability applies to members"), page), "cascadeDn");
    fCascadeUp = Named(new QCheckBox(tr("Unavailable when a member is"), page), "cascadeUp");
    fKeepTogether = Named(new QComboBox(page), "keepTogether");
    for (int s = csNever; s <= csAlways; ++s)
        fKeepTogether->addItem(ConstraintStrengthCaption(static_cast<TConstraintStrength>(s)));
    fRate = Named(new QDoubleSpinBox(page), "rate");
    fOvertimeRate = Named(new QDoubleSpinBox(page), "overtimeRate");
    for (QDoubleSpinBox* box : {fRate, fOvertimeRate})
        box->setRange(0, 1e6);
    fUserFields = Named(new QTableWidget(0, 2, page), "userFields");
    fUserFields->setHorizontalHeaderLabels({tr("Field"), tr("Value")});
    fUserFields->horizontalHeader()->setStretchLastSection(true);
    fUserFields->setMaximumHeight(90);

    auto* names = new QFormLayout;
    names->addRow(fFamilyNameLabel, fFamilyName);
    names->addRow(tr("Preferred Name"), fPreferredName);
    names->addRow(tr("Initials"), fInitials);
    names->addRow(tr("Title"), fTitle);
    names->addRow(tr("Household"), fHousehold);
    names->addRow(tr("Household status"), fHouseholdStatus);
    names->addRow(tr("Birthday"), fDOB);
    names->addRow(tr("Start date"), fStartDate);
    names->addRow(tr("Address"), fAddress);
    names->addRow(tr("Town"), fTown);
    names->addRow(tr("State"), fState);
    names->addRow(tr("Postcode"), fPostcode);
    auto* sendEmail = Button(page, tr("Send email"), "sendEmail");
    // The lambda reads fPerson when clicked, so after StartNextEntry it addresses the new entry.
    connect(sendEmail, &QPushButton::clicked, this,
            [this] { ComposeMessage(this, fRoster, fPerson); });
    auto* emailRow = new QHBoxLayout;
    emailRow->addWidget(fEmail, 1);
    emailRow->addWidget(sendEmail);
    names->addRow(tr("E-mail"), emailRow);
    auto* phones = new QGridLayout;
    phones->addWidget(new QLabel(tr("Work / own"), page), 0, 1);
    phones->addWidget(new QLabel(tr("Home / shared"), page), 0, 2);
    const QString captions[] = {tr("Phone"), tr("Fax"), tr("Mobile")};
    QLineEdit* own[] = {fWorkPhone, fWorkFax, fPersonalMobile};
    QLineEdit* home[] = {fHomePhone, fHomeFax, fSharedMobile};
    for (int i = 0; i < 3; ++i) {
        phones->addWidget(new QLabel(captions[i], page), i + 1, 0);
        phones->addWidget(own[i], i + 1, 1);
        phones->addWidget(home[i], i + 1, 2);
    }
    phones->addWidget(fWorkSilent, 4, 1);
    phones->addWidget(fHomeSilent, 4, 2);
    auto* other = new QFormLayout;
    auto* breakBox = new QHBoxLayout;
    breakBox->addWidget(fBreakValue);
    breakBox->addWidget(fBreakUnit);
    other->addRow(tr("Enforced break"), breakBox);
    other->addRow(QString(), fBreakBetweenMembers);
    other->addRow(QString(), fCascadeDown);
    other->addRow(QString(), fCascadeUp);
    other->addRow(tr("Keep together"), fKeepTogether);
    other->addRow(tr("Reminders"), fReminderMethod);
    other->addRow(tr("Rate"), fRate);
    other->addRow(tr("Overtime rate"), fOvertimeRate);
    other->addRow(tr("Notes"), fNotes);
    other->addRow(tr("Other fields"), fUserFields);
    auto* flags = new QHBoxLayout;
    flags->addWidget(fEnabled);
    flags->addWidget(fSilent);
    flags->addWidget(fDebug);
    auto* grid = new QGridLayout(page);
    grid->addLayout(names, 0, 0);
    grid->addLayout(other, 0, 1);
    grid->addLayout(phones, 1, 0);
    grid->addLayout(flags, 2, 0, 1, 2);
    fPages->addTab(page, tr("Contact details"));

    // A change of household reruns ApplyKind, which switches the home fields between the entry's
    // own numbers and the household's numbers.
    connect(fHousehold, &QComboBox::currentIndexChanged, this, [this] { ApplyKind(); });
    // Any change to the break value or unit, including the one ShowBreak makes while loading,
    // marks the break as the entry's own. LoadFromPerson therefore sets fBreakInherited only after
    // calling ShowBreak.
    connect(fBreakValue, &QSpinBox::valueChanged, this, [this] { fBreakInherited = false; });
    connect(fBreakUnit, &QComboBox::currentIndexChanged, this, [this] { fBreakInherited = false; });
}

void TPersonDialog::BuildMembershipPage() {
    auto* page = new QWidget(fPages);
    fRoles = Named(new QListWidget(page), "roles");
    fAddToAllRoles = Button(page, tr("Add to All Roles"), "addToAllRoles");
    fEvents = Named(new QTableWidget(0, 2, page), "events");
    fEvents->setHorizontalHeaderLabels({tr("Event"), tr("Priority")});
    fEvents->horizontalHeader()->setStretchLastSection(true);
    fPreassign = Named(new QCheckBox(tr("Preassignments"), page), "preassign");
    fPARoleGroup = Named(new QComboBox(page), "paRoleGroup");
    // The blank first item stands for no role group.
    fPARoleGroup->addItem(QString());
    for (TRoleGroup* group : fRoster.RoleGroups->Items())
        fPARoleGroup->addItem(group->Name());
    fOnlyPreassigned = Named(new QCheckBox(tr("Only on preassigned dates"), page), "onlyPA");
    auto* editPA = Button(page, tr("Preassigned dates..."), "editPreassignments");
    connect(editPA, &QPushButton::clicked, this, [this] { EditPreassignments(); });
    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(tr("Roles"), page), 0, 0);
    layout->addWidget(fRoles, 1, 0);
    layout->addWidget(fAddToAllRoles, 2, 0);
    layout->addWidget(new QLabel(tr("Events"), page), 0, 1);
    layout->addWidget(fEvents, 1, 1);
    auto* pa = new QHBoxLayout;
    pa->addWidget(fPreassign);
    pa->addWidget(fPARoleGroup);
    pa->addWidget(fOnlyPreassigned);
    pa->addWidget(editPA);
    layout->addLayout(pa, 3, 0, 1, 2);
    fPages->addTab(page, tr("Memberships"));
    // Role check boxes act on the roster immediately, not on OK. fLoading stops the check states
    // set by LoadRoles from being taken as user edits.
    connect(fRoles, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!fLoading)
            SetRoleMembership(fRoles->row(item), item->checkState() == Qt::Checked);
    });
    connect(fAddToAllRoles, &QPushButton::clicked, this, [this] { AddToAllRoles(); });
    // Only a user edit of the events table marks it touched; StoreEvents rewrites the person's
    // event list only in that case.
    connect(fEvents, &QTableWidget::cellChanged, this, [this] {
        if (!fLoading)
            fEventsTouched = true;
    });
}

void TPersonDialog::BuildMembersPage() {
    auto* page = new QWidget(fPages);
    fMembers = Named(new QListWidget(page), "members");
    fGroupFilter = LineEdit(page, "groupFilter");
    auto* layout = new QFormLayout(page);
    layout->addRow(tr("Members"), fMembers);
    layout->addRow(tr("Filter"), fGroupFilter);
    fPages->addTab(page, tr("Members"));
    // A non-empty filter disables manual member selection, because StoreGroup then computes
    // members from the filter.
    connect(fGroupFilter, &QLineEdit::textChanged, this,
            [this](const QString& text) { fMembers->setEnabled(text.trimmed().isEmpty()); });
}

void TPersonDialog::BuildAbsencesPage() {
    auto* page = new QWidget(fPages);
    fAbsences = Named(new QListWidget(page), "absences");
    fCopyAbsencesFrom = Named(new QComboBox(page), "copyAbsencesFrom");
    auto* add = Button(page, tr("Add"), "addAbsence");
    auto* edit = Button(page, tr("Edit"), "editAbsence");
    auto* remove = Button(page, tr("Delete"), "deleteAbsence");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fAbsences);
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(edit);
    row->addWidget(remove);
    row->addWidget(fCopyAbsencesFrom);
    layout->addLayout(row);
    fPages->addTab(page, tr("Absences"));
    connect(add, &QPushButton::clicked, this, [this] { AddAbsence(); });
    connect(edit, &QPushButton::clicked, this, [this] { EditAbsence(fAbsences->currentRow()); });
    connect(fAbsences, &QListWidget::itemDoubleClicked, this,
            [this] { EditAbsence(fAbsences->currentRow()); });
    connect(remove, &QPushButton::clicked, this,
            [this] { DeleteAbsence(fAbsences->currentRow()); });
    // Index 0 is the kCopyFrom prompt, so picking it copies nothing.
    connect(fCopyAbsencesFrom, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            CopyAbsencesFrom(fCopyAbsencesFrom->itemText(index));
    });
}

void TPersonDialog::BuildTargetsPage() {
    auto* page = new QWidget(fPages);
    fUsageTargets = Named(new QListWidget(page), "usageTargets");
    auto* add = Button(page, tr("Add"), "addTarget");
    auto* edit = Button(page, tr("Edit"), "editTarget");
    auto* remove = Button(page, tr("Delete"), "deleteTarget");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fUsageTargets);
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(edit);
    row->addWidget(remove);
    layout->addLayout(row);
    fPages->addTab(page, tr("Usage targets"));
    connect(add, &QPushButton::clicked, this, [this] { NewTarget(); });
    connect(edit, &QPushButton::clicked, this,
            [this] { EditTargetRow(fUsageTargets->currentRow()); });
    connect(fUsageTargets, &QListWidget::itemDoubleClicked, this,
            [this] { EditTargetRow(fUsageTargets->currentRow()); });
    // Deleting changes only the scratch list; the person's usage targets are rewritten from it by
    // StoreTargets on OK.
    connect(remove, &QPushButton::clicked, this,
            [this] { RemoveScratchTarget(fUsageTargets->currentRow()); });
}

void TPersonDialog::BuildAssociationsPage() {
    auto* page = new QWidget(fPages);
    fAssociations = Named(new QListWidget(page), "associations");
    auto* add = Button(page, tr("Add"), "addAssociation");
    auto* edit = Button(page, tr("Edit"), "editAssociation");
    auto* remove = Button(page, tr("Delete"), "deleteAssociation");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fAssociations);
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(edit);
    row->addWidget(remove);
    layout->addLayout(row);
    fPages->addTab(page, tr("Associations"));
    connect(add, &QPushButton::clicked, this, [this] { NewAssociation(); });
    connect(edit, &QPushButton::clicked, this,
            [this] { EditAssociationRow(fAssociations->currentRow()); });
    connect(fAssociations, &QListWidget::itemDoubleClicked, this,
            [this] { EditAssociationRow(fAssociations->currentRow()); });
    connect(remove, &QPushButton::clicked, this,
            [this] { DeleteAssociationRow(fAssociations->currentRow()); });
}

void TPersonDialog::LoadFromPerson() {
    fLoading = true;
    TPerson& p = *fPerson;
    // An entry counts as new if it carries the placeholder name or has no family name, preferred
    // name or initials. Refused checks new entries for duplicates, and reject deletes them if they
    // were never stored.
    fIsNew = p.FamilyName() == kUntitledEntry ||
             (p.FamilyName().isEmpty() && p.PreferredName().isEmpty() && p.Initials().isEmpty());
    // Reset for each entry, so reject deletes only the entry currently shown, not earlier ones
    // stored in add mode.
    fStored = false;
    setWindowTitle(PersonTypeCaption(p.PersonType) + QStringLiteral(" - ") +
                   (p.FamilyName() == kUntitledEntry ? kUntitledEntry : p.ViewName()));
    fFamilyName->setText(p.FamilyName() == kUntitledEntry ? QString() : p.FamilyName());
    fPreferredName->setText(p.PreferredName());
    fInitials->setText(p.Initials());
    fTitle->setCurrentText(p.Title);
    fHousehold->clear();
    fHousehold->addItem(kNoHousehold);
    for (TPerson* h : fRoster.Personnel->Items())
        if (h->PersonType == ptHousehold)
            fHousehold->addItem(h->Name());
    // If the household's name is not in the list, findText gives -1, and the later checks for
    // index 0 or below treat that as no household.
    fHousehold->setCurrentIndex(p.Household() ? fHousehold->findText(p.Household()->Name()) : 0);
    fHouseholdStatus->setCurrentIndex(p.HouseholdStatus);
    fDOB->setText(p.DOB);
    // A stored start date of 0 means unset and is shown as an empty field; Store turns an invalid
    // date back into 0.
    fStartDate->setDate(p.StartDate > 0 ? SerialToDateTime(p.StartDate).date() : QDate());
    fAddress->setPlainText(p.Address.join(u'\n'));
    fTown->setText(p.Town);
    fState->setText(p.State);
    fPostcode->setText(p.Postcode);
    fEmail->setText(p.Email);
    fSilent->setChecked(p.Silent);
    fEnabled->setChecked(p.Enabled);
    fDebug->setChecked(p.DebugOn);
    fNotes->setPlainText(p.Notes.join(u'\n'));
    fReminderMethod->setCurrentIndex(p.ReminderMethod);
    fBreakBetweenMembers->setChecked(p.EBBetweenMembers);
    fCascadeDown->setChecked(p.CascadeAvailabilityDown);
    fCascadeUp->setChecked(p.CascadeAvailabilityUp);
    fRate->setValue(p.Cost.BaseRate);
    fOvertimeRate->setValue(p.OverTime.BaseRate);
    const double ownBreak = p.EnforcedBreakHrs();
    // If the entry has no break of its own, the value from GetEnforcedBreakHrs is shown but
    // flagged as inherited, so StoreBreak will not save it as the entry's own value.
    ShowBreak(ownBreak > 0 ? ownBreak : p.GetEnforcedBreakHrs(), fBreakValue, fBreakUnit);
    fBreakInherited = ownBreak <= 0;
    fPreassign->setChecked(p.Preassignment != nullptr);
    fPARoleGroup->setCurrentText(p.PARoleGroup ? p.PARoleGroup->Name() : QString());
    fOnlyPreassigned->setChecked(p.OnlyPreassigned);
    // The roster's field names are separated by semicolons; the name column is read-only and only
    // values can be edited.
    const QStringList fields = fRoster.UserDefinedFields.split(u';', Qt::SkipEmptyParts);
    fUserFields->setRowCount(0);
    for (const QString& field : fields) {
        const int row = fUserFields->rowCount();
        fUserFields->insertRow(row);
        auto* name = new QTableWidgetItem(field);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        fUserFields->setItem(row, 0, name);
        fUserFields->setItem(row, 1, new QTableWidgetItem(p.UserField(field)));
    }
    fMembers->clear();
    // Every entry except this one and comments is offered as a member, checked if it is already in
    // GroupMembers.
    for (TPerson* m : fRoster.Personnel->Items()) {
        if (m == fPerson || m->PersonType == ptComment)
            continue;
        auto* item = new QListWidgetItem(m->Name(), fMembers);
        item->setCheckState(std::find(p.GroupMembers.begin(), p.GroupMembers.end(), m) !=
                                    p.GroupMembers.end()
                                ? Qt::Checked
                                : Qt::Unchecked);
    }
    fGroupFilter->setText(p.GroupMembersFilter);
    // Work and own numbers apply only to individuals; for other kinds the home fields carry the
    // entry's Phone.
    const bool individual = p.PersonType == ptPerson;
    fWorkPhone->setText(individual ? p.Phone.Fixed : QString());
    fWorkFax->setText(individual ? p.Phone.Fax : QString());
    fPersonalMobile->setText(individual ? p.Phone.Mobile : QString());
    fWorkSilent->setChecked(individual && p.Phone.Silent);
    // Usage targets are edited as strings in fTargets, whose rows match fUsageTargets row for row.
    fTargets.clear();
    for (const auto& target : p.UsageTargets)
        fTargets << target->AsString();
    fUsageTargets->clear();
    fUsageTargets->addItems(fTargets);
    LoadRoles();
    LoadEvents();
    LoadAbsences();
    LoadAssociations();
    fLoading = false;
    // Runs last because it reads the filled household combo and the entry's phone records.
    ApplyKind();
}

void TPersonDialog::LoadRoles() {
    // The caller's fLoading value is saved and restored because this runs both during
    // LoadFromPerson, where fLoading is already true, and after membership edits.
    const bool loading = fLoading;
    fLoading = true;
    fRoles->clear();
    for (TRole* role : fRoster.Roles->Items()) {
        auto* item = new QListWidgetItem(role->Name(), fRoles);
        item->setCheckState(MembershipsIn(*fPerson, role).empty() ? Qt::Unchecked : Qt::Checked);
    }
    fLoading = loading;
}

void TPersonDialog::LoadEvents() {
    fEvents->setRowCount(0);
    fEventsTouched = false;
    // Role patterns are not listed as events. Each row keeps its pattern pointer in UserRole so
    // StoreEvents can map rows back to patterns.
    for (TDatePattern* event : fRoster.Patterns->Items()) {
        if (event->IsRolePattern)
            continue;
        const int row = fEvents->rowCount();
        fEvents->insertRow(row);
        auto* name = new QTableWidgetItem(event->Name());
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        name->setData(Qt::UserRole, QVariant::fromValue<void*>(event));
        fEvents->setItem(row, 0, name);
        auto* priority = new QComboBox(fEvents);
        for (int e = epNever; e <= epVeryHigh; ++e)
            priority->addItem(EventPriorityCaption(static_cast<TEventPriority>(e)));
        // An empty list means every event at medium priority; else an unlisted one is never.
        const int index = fPerson->EventIndex(event);
        TEventPriority shown = fPerson->Events.empty() ? epMedium : epNever;
        if (index >= 0)
            shown = fPerson->Events[index].Priority();
        // The index is set before the change signal is connected, so this initial value does not
        // count as an edit.
        priority->setCurrentIndex(shown);
        connect(priority, &QComboBox::currentIndexChanged, this, [this] {
            if (!fLoading)
                fEventsTouched = true;
        });
        fEvents->setCellWidget(row, 1, priority);
    }
}

void TPersonDialog::LoadAbsences() {
    fAbsences->clear();
    if (TDatePattern* pattern = fPerson->MyAbsences)
        for (TDateSpec* spec : pattern->DateSpecs.Items())
            fAbsences->addItem(spec->Description(true));
    fCopyAbsencesFrom->clear();
    fCopyAbsencesFrom->addItem(kCopyFrom);
    // Offers only other absence patterns that have a name and at least one date spec.
    for (TDatePattern* pattern : fRoster.Absences->Items())
        if (pattern != fPerson->MyAbsences && !pattern->Name().isEmpty() &&
            pattern->DateSpecs.Count() > 0)
            fCopyAbsencesFrom->addItem(pattern->Name());
    fCopyAbsencesFrom->setCurrentIndex(0);
}

void TPersonDialog::LoadAssociations() {
    fAssociations->clear();
    fAssociationList.clear();
    for (TAssociation* a : fRoster.Personnel->Constraints->Items()) {
        // Takes every association with this entry on either side. fAssociationList is kept
        // parallel to the list rows, so edit and delete can use the row number as an index.
        if (a->Person != fPerson && a->Person2 != fPerson)
            continue;
        fAssociationList.push_back(a);
        fAssociations->addItem(a->AsText(fPerson, nfPrefnameLastname));
    }
    // The group association is the keep-together strength: OK must not undo an edit of it.
    fKeepTogether->setCurrentIndex(fPerson->KeepTogether());
}

// Enables fields and tabs by kind: names and work numbers for individuals, member and cascade
// options for households and groups, and the Members tab for groups only. An individual with no
// household, or whose household is not found, shows its own Phone2 as home numbers; one with a
// household shows the household's Phone. Other kinds show their own Phone.
void TPersonDialog::ApplyKind() {
    const TPersonType kind = fPerson->PersonType;
    const bool individual = kind == ptPerson;
    const bool comment = kind == ptComment;
    const bool collective = kind == ptHousehold || kind == ptGroup;
    fFamilyNameLabel->setText(NameCaption(kind));
    for (QWidget* w :
         std::initializer_list<QWidget*>{fPreferredName, fInitials, fHousehold, fHouseholdStatus,
                                         fWorkPhone, fWorkFax, fPersonalMobile, fWorkSilent})
        w->setEnabled(individual);
    for (QWidget* w : std::initializer_list<QWidget*>{fBreakBetweenMembers, fCascadeDown,
                                                      fCascadeUp, fKeepTogether})
        w->setEnabled(collective);
    // An individual in a household shares the household's numbers.
    const bool ownHome = !individual || fHousehold->currentIndex() <= 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{fHomePhone, fHomeFax, fSharedMobile, fHomeSilent})
        w->setEnabled(ownHome && !comment);
    const TPhone* home = &fPerson->Phone;
    if (individual) {
        TPerson* h = fRoster.Personnel->FindName(fHousehold->currentText());
        home = ownHome || !h ? &fPerson->Phone2 : &h->Phone;
    }
    fHomePhone->setText(home->Fixed);
    fHomeFax->setText(home->Fax);
    fSharedMobile->setText(home->Mobile);
    fHomeSilent->setChecked(home->Silent);
    fPages->setTabEnabled(fPages->indexOf(fMembers->parentWidget()), kind == ptGroup);
    fPages->setTabEnabled(fPages->indexOf(fRoles->parentWidget()), !comment);
    fPages->setTabEnabled(fPages->indexOf(fUsageTargets->parentWidget()), !comment);
    fPages->setTabEnabled(fPages->indexOf(fAssociations->parentWidget()), !comment);
    fAddToAllRoles->setEnabled(individual);
}

// Checks run in this order and only the first failure is shown: family name required, then
// preferred name required for individuals, then duplicates. The duplicate check applies only to
// new entries that are not comments and is reported as an error rather than a warning. Returns
// true when the entry is refused.
bool TPersonDialog::Refused() {
    const TPersonType kind = fPerson->PersonType;
    const QString family = Trimmed(fFamilyName);
    const QString preferred = Trimmed(fPreferredName);
    const QString initials = Trimmed(fInitials);
    Trimmed(fDOB);
    Trimmed(fEmail);
    QString failure;
    TMsgDlgType type = mtWarning;
    if (family.isEmpty())
        failure = u'"' + NameCaption(kind) + QStringLiteral("\" is required!");
    else if (kind == ptPerson && preferred.isEmpty())
        failure = QStringLiteral("\"Preferred Name\" is required!");
    else if (fIsNew && kind != ptComment &&
             FindOther(*fRoster.Personnel, fPerson, family, kind == ptPerson ? preferred : "",
                       kind == ptPerson ? initials : "")) {
        failure = DuplicateMessage(kind);
        type = mtError;
    }
    if (failure.isEmpty())
        return false;
    ShowMessageBox(failure, type);
    return true;
}

bool TPersonDialog::Accept() {
    // A refused entry leaves the dialog open with nothing stored.
    if (Refused())
        return false;
    Store();
    fChanged = true;
    fStored = true;
    // NewPerson returns the first entry stored in this dialog, even after add mode has moved on to
    // later ones.
    if (fFirstStored == nullptr)
        fFirstStored = fPerson;
    if (fAddMode)
        StartNextEntry();
    else
        accept();
    return true;
}

// Writes every widget value back to fPerson. SetNames receives only the family name for households
// and groups, and SetComment handles comments. Household and status are written only for
// individuals, and keep-together only for households and groups. The personnel list is marked
// changed at the end.
void TPersonDialog::Store() {
    TPerson& p = *fPerson;
    const bool individual = p.PersonType == ptPerson;
    p.Enabled = fEnabled->isChecked();
    p.Silent = fSilent->isChecked();
    if (p.PersonType == ptComment)
        p.SetComment(fFamilyName->text());
    else if (individual)
        p.SetNames(fFamilyName->text(), fPreferredName->text(), fInitials->text());
    else
        p.SetNames(fFamilyName->text(), QString(), QString());
    p.DOB = fDOB->text();
    p.StartDate = fStartDate->date().isValid() ? EncodeSerial(fStartDate->date()) : 0;
    p.Address = Lines(fAddress);
    // Trailing blank lines are dropped, so an empty address box stores an empty list rather than
    // one empty line.
    while (!p.Address.isEmpty() && p.Address.last().trimmed().isEmpty())
        p.Address.removeLast();
    p.Postcode = fPostcode->text();
    p.Town = fTown->text();
    p.State = fState->text();
    p.Email = fEmail->text();
    StoreBreak();
    p.EBBetweenMembers = fBreakBetweenMembers->isChecked();
    // An empty notes box stores an empty list, not the single empty string Lines would return.
    p.Notes = fNotes->toPlainText().isEmpty() ? QStringList() : Lines(fNotes);
    p.CascadeAvailabilityDown = fCascadeDown->isChecked();
    p.CascadeAvailabilityUp = fCascadeUp->isChecked();
    p.DebugOn = fDebug->isChecked();
    // Every user field row is written, including empty values.
    for (int row = 0; row < fUserFields->rowCount(); ++row)
        p.SetUserField(fUserFields->item(row, 0)->text(), fUserFields->item(row, 1)->text());
    StoreNumbers();
    if (p.PersonType == ptHousehold || p.PersonType == ptGroup)
        p.SetKeepTogether(static_cast<TConstraintStrength>(qMax(0, fKeepTogether->currentIndex())));
    if (individual) {
        TPerson* h = fRoster.Personnel->FindName(fHousehold->currentText());
        // Only an entry of household kind is linked; any other name, or one not found, clears the
        // household.
        p.SetHousehold(h && h->PersonType == ptHousehold ? h : nullptr);
        p.HouseholdStatus = static_cast<THouseholdStatus>(fHouseholdStatus->currentIndex());
    }
    p.ReminderMethod = static_cast<TReminderMethod>(fReminderMethod->currentIndex());
    p.Title = fTitle->currentText().trimmed();
    StoreGroup();
    StorePreassignment();
    p.Cost.BaseRate = fRate->value();
    p.OverTime.BaseRate = fOvertimeRate->value();
    StoreEvents();
    StoreTargets();
    fRoster.Personnel->MarkChanged();
}

// For a non-individual, the home fields are the entry's Phone. For an individual, the work fields
// go to Phone and the home fields go to Phone2 only when no household is selected. When a
// household is selected the home fields show the household's numbers, so Phone2 is left untouched.
void TPersonDialog::StoreNumbers() {
    TPerson& p = *fPerson;
    TPhone home{fHomePhone->text(), fHomeFax->text(), fSharedMobile->text(),
                fHomeSilent->isChecked()};
    if (p.PersonType != ptPerson) {
        p.Phone = home;
        return;
    }
    p.Phone = {fWorkPhone->text(), fWorkFax->text(), fPersonalMobile->text(),
               fWorkSilent->isChecked()};
    if (fHousehold->currentIndex() <= 0)
        p.Phone2 = home;
}

void TPersonDialog::StoreBreak() {
    // An inherited value shown in the box is not the entry's own.
    if (fBreakInherited)
        return;
    // The value is converted to hours by unit: 2 days gives 2 × 24 = 48 hours.
    fPerson->SetEnforcedBreakHrs(fBreakValue->value() *
                                 kBreakUnitHours[qMax(0, fBreakUnit->currentIndex())]);
}

// Handles three cases for groups only. A filter recomputes members from it; a filter that has just
// been cleared empties the member list, ignoring the check boxes for this OK; otherwise each
// checked entry is added and each unchecked current member is removed.
void TPersonDialog::StoreGroup() {
    TPerson& p = *fPerson;
    if (p.PersonType != ptGroup)
        return;
    const QString filter = fGroupFilter->text().trimmed();
    if (!filter.isEmpty()) {
        p.GroupMembersFilter = filter;
        p.CalcGroupMembers();
        return;
    }
    if (!p.GroupMembersFilter.isEmpty()) {
        p.GroupMembersFilter.clear();
        p.ClearMembers();
        return;
    }
    for (int row = 0; row < fMembers->count(); ++row) {
        // Members are matched back to entries by display name.
        TPerson* m = fRoster.Personnel->FindName(fMembers->item(row)->text());
        if (fMembers->item(row)->checkState() == Qt::Checked)
            p.AddMember(m);
        else if (std::find(p.GroupMembers.begin(), p.GroupMembers.end(), m) != p.GroupMembers.end())
            p.RemoveMember(m);
    }
}

// When checked, the chosen role group is linked by pointer and ID, with -1 if none is found. When
// unchecked, any preassignment pattern is unlinked and then destroyed, and the role group is
// cleared.
void TPersonDialog::StorePreassignment() {
    TPerson& p = *fPerson;
    p.OnlyPreassigned = fOnlyPreassigned->isChecked();
    if (fPreassign->isChecked()) {
        p.PARoleGroup = fRoster.RoleGroups->FindName(fPARoleGroup->currentText());
        p.PARoleGroupID = p.PARoleGroup ? p.PARoleGroup->IDX : -1;
        return;
    }
    if (p.Preassignment) {
        TDatePattern* doomed = p.Preassignment;
        // The pointer is cleared before the pattern is destroyed, so the person never refers to a
        // destroyed pattern.
        p.Preassignment = nullptr;
        fRoster.Preassignments->DestroyItem(doomed);
    }
    p.PARoleGroup = nullptr;
    p.PARoleGroupID = -1;
}

// If every event is at medium priority, the list is left empty, since LoadEvents reads an empty
// list as all medium. Otherwise every event is added with its chosen priority, including those set
// to never.
void TPersonDialog::StoreEvents() {
    if (!fEventsTouched)
        return;
    TPerson& p = *fPerson;
    std::vector<std::pair<TDatePattern*, TEventPriority>> chosen;
    bool allMedium = true;
    for (int row = 0; row < fEvents->rowCount(); ++row) {
        auto* event =
            static_cast<TDatePattern*>(fEvents->item(row, 0)->data(Qt::UserRole).value<void*>());
        auto* box = static_cast<QComboBox*>(fEvents->cellWidget(row, 1));
        const auto priority = static_cast<TEventPriority>(box->currentIndex());
        allMedium = allMedium && priority == epMedium;
        chosen.emplace_back(event, priority);
    }
    p.Events.clear();
    // Every event at medium priority is what an empty list says.
    if (allMedium)
        return;
    for (const auto& [event, priority] : chosen)
        p.AddEvent(event, priority);
}

// Existing targets are first copied as strings, so deletion does not iterate the same list it
// changes. The person's targets are then replaced with the scratch list in order.
void TPersonDialog::StoreTargets() {
    TPerson& p = *fPerson;
    QStringList existing;
    for (const auto& target : p.UsageTargets)
        existing << target->AsString();
    for (const QString& text : existing)
        p.DeleteUsageTarget(text);
    for (const QString& text : fTargets)
        p.AddUsageTarget(text);
}

// The family name and household are read before LoadFromPerson overwrites the widgets. For
// individuals they are carried over to the new placeholder entry, so several members of one family
// can be entered in a row.
void TPersonDialog::StartNextEntry() {
    const TPersonType kind = fPerson->PersonType;
    const QString family = fFamilyName->text();
    const QString household = fHousehold->currentText();
    fPerson = fRoster.Personnel->AddPerson(kUntitledEntry, kind);
    LoadFromPerson();
    if (kind == ptPerson) {
        fFamilyName->setText(family);
        fHousehold->setCurrentText(household);
    }
    fFamilyName->setFocus();
}

// fPerson falls back to the first stored entry, or null, before deletion, so the dialog never
// keeps a pointer to the deleted entry.
void TPersonDialog::reject() {
    // A new entry that was never stored would stay behind nameless.
    if (fIsNew && !fStored) {
        TPerson* doomed = fPerson;
        fPerson = fFirstStored;
        fRoster.DeletePerson(doomed);
    }
    TrvoForm::reject();
}

// Acts on the roster at once. Removal needs confirmation and removes every membership in that
// role. LoadRoles then resets the check boxes from the roster, so a declined removal shows as
// checked again.
void TPersonDialog::SetRoleMembership(int row, bool member) {
    TRole* role = row >= 0 && row < fRoster.Roles->Count() ? fRoster.Roles->At(row) : nullptr;
    if (!role)
        return;
    if (member) {
        AddMembership(*role);
    } else {
        if (ShowMessageBox(QStringLiteral("Remove selected role membership? (cannot undo)"),
                           mtConfirmation, mbYesNo) == mrYes) {
            for (TRoleMember* rm : MembershipsIn(*fPerson, role))
                role->RemoveMember(rm);
            role->SynchroniseRoleMembers(1);
            fChanged = true;
        }
    }
    LoadRoles();
}

// If AddMember returns null, nothing further is done. Otherwise the new membership starts enabled,
// not spare, with no break, no next event and its usage target disabled.
void TPersonDialog::AddMembership(TRole& role) {
    TRoleMember* rm = role.AddMember(fPerson, nullptr);
    if (!rm)
        return;
    rm->Enabled = true;
    rm->Spare = false;
    rm->EnforcedBreakHrs = 0;
    rm->NextEvent = nullptr;
    rm->UsageTarget->Enabled = false;
    role.SynchroniseRoleMembers(2);
    fChanged = true;
}

// Adds a membership only in roles where the entry has none. Returns false if the user declines,
// and otherwise whether at least one membership was added.
bool TPersonDialog::AddToAllRoles() {
    if (ShowMessageBox(QStringLiteral("This action will add this individual as a member of ALL "
                                      "roles.\r\rDo you wish to proceed?"),
                       mtConfirmation, mbYesNo) != mrYes)
        return false;
    bool added = false;
    for (TRole* role : fRoster.Roles->Items()) {
        if (MembershipsIn(*fPerson, role).empty()) {
            AddMembership(*role);
            added = true;
        }
    }
    LoadRoles();
    return added;
}

QStringList TPersonDialog::ScratchTargets() const {
    return fTargets;
}

void TPersonDialog::AddScratchTarget(const QString& text) {
    fTargets << text;
    fUsageTargets->addItem(text);
}

// fTargets and the list widget are kept index-aligned, so the same row is removed from both.
void TPersonDialog::RemoveScratchTarget(int row) {
    if (row < 0 || row >= fTargets.size())
        return;
    fTargets.removeAt(row);
    delete fUsageTargets->takeItem(row);
}

void TPersonDialog::NewTarget() {
    TUsageTarget target;
    // A new target's first period starts at the roster's start date.
    target.FirstPeriodStart = fRoster.StartDate();
    if (EditUsageTarget(this, fRoster, target))
        AddScratchTarget(target.AsString());
}

// The row is parsed into a temporary target and written back as a string only if the editor
// reports success.
void TPersonDialog::EditTargetRow(int row) {
    if (row < 0 || row >= fTargets.size())
        return;
    TUsageTarget target;
    target.LoadFromString(fTargets[row]);
    if (!EditUsageTarget(this, fRoster, target))
        return;
    fTargets[row] = target.AsString();
    fUsageTargets->item(row)->setText(fTargets[row]);
}

// The new rule is owned by the unique_ptr until the editor succeeds, so Cancel discards it. After
// a change, ClearDates drops the pattern's dates so they are recalculated; every absence edit
// below does the same.
void TPersonDialog::AddAbsence() {
    TDatePattern* pattern = fPerson->EnsureAbsences();
    if (!pattern)
        return;
    auto rule = std::make_unique<TDateSpec>();
    rule->SetStartDate(std::trunc(fRoster.StartDate()));
    if (!EditDateSpec(this, fRoster, *pattern, *rule, true))
        return;
    pattern->DateSpecs.Adopt(std::move(rule));
    pattern->ClearDates();
    fChanged = true;
    LoadAbsences();
}

void TPersonDialog::EditAbsence(int row) {
    TDatePattern* pattern = fPerson->MyAbsences;
    if (!pattern || row < 0 || row >= pattern->DateSpecs.Count())
        return;
    if (!EditDateSpec(this, fRoster, *pattern, *pattern->DateSpecs.At(row), false))
        return;
    pattern->ClearDates();
    fChanged = true;
    LoadAbsences();
}

// A preassignment pattern is created on first use and named after the entry. The box is then
// checked, because StorePreassignment would destroy the pattern on OK if it were unchecked.
void TPersonDialog::EditPreassignments() {
    TPerson& p = *fPerson;
    if (!p.Preassignment) {
        p.Preassignment = fRoster.Preassignments->AddItem(0);
        p.Preassignment->SetName(p.Name().isEmpty() ? p.ViewName() : p.Name());
        p.Preassignment->IsReferenced = true;
    }
    if (EditDatePattern(this, fRoster, *p.Preassignment))
        fChanged = true;
    fPreassign->setChecked(true);
}

void TPersonDialog::DeleteAbsence(int row) {
    TDatePattern* pattern = fPerson->MyAbsences;
    if (!pattern || row < 0 || row >= pattern->DateSpecs.Count())
        return;
    pattern->DateSpecs.Delete(row);
    pattern->ClearDates();
    fChanged = true;
    LoadAbsences();
}

// Replaces this entry's absence rules with copies of the source's rules, deleting from the end
// until none remain. Choosing the entry's own pattern or an unknown name does nothing.
void TPersonDialog::CopyAbsencesFrom(const QString& patternName) {
    TDatePattern* source = fRoster.Absences->FindName(patternName);
    if (!source || source == fPerson->MyAbsences)
        return;
    TDatePattern* own = fPerson->EnsureAbsences();
    if (!own)
        return;
    while (own->DateSpecs.Count() > 0)
        own->DateSpecs.Delete(own->DateSpecs.Count() - 1);
    for (TDateSpec* spec : source->DateSpecs.Items())
        own->DateSpecs.AddItem(0)->AssignFrom(spec);
    own->ClearDates();
    fChanged = true;
    LoadAbsences();
}

void TPersonDialog::NewAssociation() {
    if (EditAssociation(this, fRoster, *fPerson, nullptr)) {
        fChanged = true;
        LoadAssociations();
    }
}

void TPersonDialog::EditAssociationRow(int row) {
    if (row < 0 || row >= static_cast<int>(fAssociationList.size()))
        return;
    if (EditAssociation(this, fRoster, *fPerson, fAssociationList[row])) {
        fChanged = true;
        LoadAssociations();
    }
}

// Any person that uses the association as its group association is unlinked before it is
// destroyed, so no person keeps a pointer to the destroyed association. The cached related persons
// are then cleared.
void TPersonDialog::DeleteAssociationRow(int row) {
    if (row < 0 || row >= static_cast<int>(fAssociationList.size()))
        return;
    TAssociation* doomed = fAssociationList[row];
    for (TPerson* p : {doomed->Person, doomed->Person2}) {
        if (p && p->GrpAssoc == doomed) {
            p->GrpAssoc = nullptr;
            p->FGrpAssociationID = -1;
        }
    }
    fRoster.Personnel->Constraints->DestroyItem(doomed);
    fRoster.Personnel->ClearRelatedPersons();
    fChanged = true;
    LoadAssociations();
}

// Returns fChanged, so this can be true even after Cancel, because membership, absence and
// association edits take effect immediately.
bool EditPerson(QWidget* parent, TRoster& roster, TPerson& person, bool addMode) {
    if (!GuardPersonCommand(roster, person.PersonType, 'e'))
        return false;
    TPersonDialog dialog(roster, person, addMode, parent);
    dialog.exec();
    return dialog.Changed();
}

// The entry is created before the dialog opens; reject deletes it if it was never stored. Returns
// the first stored entry, or null if none was stored.
TPerson* NewPerson(QWidget* parent, TRoster& roster, TPersonType kind) {
    if (!GuardPersonCommand(roster, kind, 'c'))
        return nullptr;
    TPerson* person = roster.Personnel->AddPerson(kUntitledEntry, kind);
    TPersonDialog dialog(roster, *person, true, parent);
    dialog.exec();
    return dialog.FirstStored();
}

bool DeletePeople(QWidget* parent, TRoster& roster, const std::vector<TPerson*>& people) {
    Q_UNUSED(parent);
    if (people.empty())
        return false;
    // Every entry is checked before any is deleted, so a single refusal cancels the whole
    // deletion.
    for (TPerson* p : people)
        if (!GuardPersonCommand(roster, p->PersonType, 'd'))
            return false;
    const QString question =
        people.size() == 1
            ? QStringLiteral("Delete ") + people.front()->ViewName() + QStringLiteral("?")
            : QStringLiteral("Delete the %1 selected entries?").arg(people.size());
    if (ShowMessageBox(question, mtConfirmation, mbYesNo) != mrYes)
        return false;
    for (TPerson* p : people)
        roster.DeletePerson(p);
    return true;
}
