/*
 * Shows a loaded personal profile in one scrolling form, lets the user edit only the sections the
 * roster's settings allow, and writes those edits back to the profile on save, optionally
 * uploading the saved file by FTP. The constructor builds every control with the page disabled.
 * Start, AskAndOpen or OpenProfile loads a file, then ShowProfile fills the controls from the
 * person and their household, enables the page and records the profile's Lines as the saved
 * snapshot. StoreEdits copies widget state back into the roster objects, and Save, closeEvent and
 * SaveAndSend each call it first; closing compares Lines with the snapshot to decide whether to
 * ask. Role and event list items carry raw pointers to the objects they stand for, so those items
 * are only meaningful while the loaded roster's objects live.
 */
#include "app/gui/profile_manager.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/branding.h"
#include "app/gui/date_rule_dialog.h"
#include "document/ftp_client.h"
#include "document/roster.h"
#include "document/web_share_names.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "foundation/config.h"
#include "foundation/utils.h"

namespace {

// The inverse of LinesOf, except that LinesOf also drops trailing blank lines.
QString Lines(const QStringList& lines) {
    return lines.join(u'\n');
}

// Blank lines between text are kept and only trailing blank or whitespace-only lines are dropped,
// so "a\n\nb\n \n" gives ["a", "", "b"]; an empty edit splits to [""], which is dropped, leaving
// an empty list.
QStringList LinesOf(const QPlainTextEdit* edit) {
    QStringList lines = edit->toPlainText().split(u'\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// A line edit keeps a pasted line break as a control character; a profile's values never hold
// one, or the coordinator's side refuses the whole profile.
QString OneLine(const QLineEdit* edit) {
    // Every code unit below 0x20, tab, CR and LF included, becomes one space, so "a\tb" becomes "a
    // b" and the length never changes.
    QString text = edit->text();
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = u' ';
    }
    return text;
}

// Trimming means a missing part leaves no stray space: an empty preferred name with family name
// "Smith" gives "Smith".
QString PersonName(const TPerson& p) {
    return (p.PreferredName() + u' ' + p.FamilyName()).trimmed();
}

} // namespace

// The dialog hooks are set to the default dialogs before BuildControls and can be reassigned
// later; RuleEditor uses fProfile's roster, so it only makes sense once a profile is loaded.
TfmProfileManager::TfmProfileManager(QWidget* parent)
    : QMainWindow(parent), fProfile(std::make_unique<TOwnProfile>()) {
    setObjectName(QStringLiteral("fmProfileManager"));
    setWindowTitle(ProductName() + QStringLiteral(" Personal Profile"));
    AskOpenFileName = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };
    // The dialog edits pattern and spec in place; the return value tells AddAbsence whether to
    // keep the new spec.
    RuleEditor = [this](TDatePattern& pattern, TDateSpec& spec, TPersonType owner) {
        TDateRuleDialog dialog(this, fProfile->Roster(), pattern, spec, true, psAbsence, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    BuildControls();
}

TfmProfileManager::~TfmProfileManager() = default;

// Builds one contact group whose widget names are the prefix plus the field, e.g. prefix
// "edtHousehold" gives "edtHouseholdTown"; the returned struct only points at widgets owned by the
// box.
TfmProfileManager::TContactEdits TfmProfileManager::BuildContacts(const QString& title,
                                                                 const QString& prefix) {
    TContactEdits e;
    e.Box = new QGroupBox(title);
    e.Box->setObjectName(prefix + QStringLiteral("Contacts"));
    auto* form = new QFormLayout(e.Box);
    auto line = [&](const QString& label, const char* name) {
        auto* edit = new QLineEdit(e.Box);
        edit->setObjectName(prefix + QLatin1String(name));
        form->addRow(label, edit);
        return edit;
    };
    e.Address = new QPlainTextEdit(e.Box);
    e.Address->setObjectName(prefix + QStringLiteral("Address"));
    // Address is the one multi-line field, capped at 70 px so the group stays compact.
    e.Address->setMaximumHeight(70);
    form->addRow(QStringLiteral("Address:"), e.Address);
    e.Town = line(QStringLiteral("Town:"), "Town");
    e.State = line(QStringLiteral("State:"), "State");
    e.Postcode = line(QStringLiteral("Postcode:"), "Postcode");
    e.Phone = line(QStringLiteral("Phone:"), "Phone");
    e.Mobile = line(QStringLiteral("Mobile:"), "Mobile");
    e.Phone2 = line(QStringLiteral("Phone 2:"), "Phone2");
    e.Mobile2 = line(QStringLiteral("Mobile 2:"), "Mobile2");
    e.Email = line(QStringLiteral("Email:"), "Email");
    return e;
}

// Builds one absence group named from the prefix: "Absence" gives "grpAbsence", "lstAbsences",
// "btnAddAbsence" and "btnDeleteAbsence".
TfmProfileManager::TAbsenceEdits TfmProfileManager::BuildAbsences(const QString& title,
                                                                  const QString& prefix,
                                                                  bool household) {
    TAbsenceEdits e;
    e.Box = new QGroupBox(title);
    e.Box->setObjectName(QStringLiteral("grp") + prefix);
    auto* layout = new QVBoxLayout(e.Box);
    e.List = new QListWidget(e.Box);
    e.List->setObjectName(QStringLiteral("lst") + prefix + u's');
    layout->addWidget(e.List);
    auto* buttons = new QHBoxLayout;
    e.Add = new QPushButton(QStringLiteral("Add..."), e.Box);
    e.Add->setObjectName(QStringLiteral("btnAdd") + prefix);
    e.Delete = new QPushButton(QStringLiteral("Delete"), e.Box);
    e.Delete->setObjectName(QStringLiteral("btnDelete") + prefix);
    buttons->addWidget(e.Add);
    buttons->addWidget(e.Delete);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The household flag is captured by value, so each button pair always acts on its own owner.
    connect(e.Add, &QPushButton::clicked, this, [this, household] { AddAbsence(household); });
    connect(e.Delete, &QPushButton::clicked, this,
            [this, household] { DeleteAbsence(household); });
    return e;
}

// Stacks the name label, the two contact groups side by side, the two absence groups side by side,
// then roles, events, associations, notes, schedule and the save buttons, inside a scroll area.
void TfmProfileManager::BuildControls() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    fProfileFor = new QLabel(page);
    fProfileFor->setObjectName(QStringLiteral("lblProfileFor"));
    // Plain text keeps a name that contains markup from being rendered as rich text.
    fProfileFor->setTextFormat(Qt::PlainText);
    layout->addWidget(fProfileFor);

    auto* contacts = new QHBoxLayout;
    fContacts = BuildContacts(QStringLiteral("Contacts"), QStringLiteral("edt"));
    fHouseholdContacts =
        BuildContacts(QStringLiteral("Household contacts"), QStringLiteral("edtHousehold"));
    contacts->addWidget(fContacts.Box);
    contacts->addWidget(fHouseholdContacts.Box);
    layout->addLayout(contacts);

    auto* absences = new QHBoxLayout;
    fAbsences = BuildAbsences(QStringLiteral("Absences"), QStringLiteral("Absence"), false);
    fHouseholdAbsences = BuildAbsences(QStringLiteral("Household absences"),
                                       QStringLiteral("HouseholdAbsence"), true);
    absences->addWidget(fAbsences.Box);
    absences->addWidget(fHouseholdAbsences.Box);
    layout->addLayout(absences);

    // The group box is returned through the reference so ShowProfile can hide a whole section when
    // it may not be viewed.
    auto list = [&](const QString& title, const char* name, QGroupBox*& box) {
        box = new QGroupBox(title, page);
        auto* l = new QVBoxLayout(box);
        auto* w = new QListWidget(box);
        w->setObjectName(QLatin1String(name));
        l->addWidget(w);
        layout->addWidget(box);
        return w;
    };
    fRoles = list(QStringLiteral("Roles"), "lstRoles", fRoleBox);
    fEvents = list(QStringLiteral("Events"), "lstEvents", fEventBox);
    auto text = [&](const QString& title, const char* name, QGroupBox*& box) {
        box = new QGroupBox(title, page);
        auto* l = new QVBoxLayout(box);
        auto* w = new QPlainTextEdit(box);
        w->setObjectName(QLatin1String(name));
        l->addWidget(w);
        layout->addWidget(box);
        return w;
    };
    fAssociations = text(QStringLiteral("Associations"), "memAssociations", fAssociationBox);
    // Associations and schedule are derived text that StoreEdits never reads back, so they stay
    // read-only.
    fAssociations->setReadOnly(true);
    fNotes = text(QStringLiteral("Notes"), "memNotes", fNoteBox);
    fSchedule = text(QStringLiteral("Schedule"), "memSchedule", fScheduleBox);
    fSchedule->setReadOnly(true);

    auto* buttons = new QHBoxLayout;
    fSave = new QPushButton(QStringLiteral("Save"), page);
    fSave->setObjectName(QStringLiteral("btnSave"));
    fSaveAndSend = new QPushButton(QStringLiteral("Save and Send"), page);
    fSaveAndSend->setObjectName(QStringLiteral("btnSaveAndSend"));
    buttons->addStretch();
    buttons->addWidget(fSave);
    buttons->addWidget(fSaveAndSend);
    layout->addLayout(buttons);
    connect(fSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(fSaveAndSend, &QPushButton::clicked, this, [this] { SaveAndSend(); });

    scroll->setWidget(page);
    setCentralWidget(scroll);
    // The page stays disabled until OpenProfile succeeds and enables it again.
    page->setEnabled(false);
    resize(760, 720);
}

// A cancelled dialog yields an empty name, which returns false without trying to load anything.
bool TfmProfileManager::AskAndOpen() {
    const QString file =
        AskOpenFileName(QStringLiteral("Open ") + ProductName() + QStringLiteral(" Profile"),
                        ProductName() + QStringLiteral(" Personal Profile (*.kvp)"));
    return !file.isEmpty() && OpenProfile(file);
}

bool TfmProfileManager::Start(const QString& file) {
    return file.isEmpty() ? AskAndOpen() : OpenProfile(file);
}

// On a failed load the error is shown and the form keeps whatever it showed before; the snapshot
// is taken after a successful load as the baseline that closeEvent compares against.
bool TfmProfileManager::OpenProfile(const QString& file) {
    QString error;
    if (!fProfile->Load(file, error)) {
        ShowMessageBox(error, mtError);
        return false;
    }
    ShowProfile();
    fSavedLines = fProfile->Lines();
    // The page is reached through the central scroll area that BuildControls installed.
    if (auto* scroll = qobject_cast<QScrollArea*>(centralWidget()))
        scroll->widget()->setEnabled(true);
    return true;
}

// The section number is cast to a property and searched for linearly in the roster's view list.
bool TfmProfileManager::CanView(int section) const {
    const TPPMSettings& view = fProfile->Roster().PPMCanViewSettings;
    return std::find(view.begin(), view.end(), static_cast<TProfileManagerProperty>(section)) !=
           view.end();
}

// Both lists must hold the section: one that is listed for editing but not for viewing still
// counts as not editable.
bool TfmProfileManager::CanEdit(int section) const {
    const TPPMSettings& edit = fProfile->Roster().PPMCanEditSettings;
    return CanView(section) &&
           std::find(edit.begin(), edit.end(), static_cast<TProfileManagerProperty>(section)) !=
               edit.end();
}

// The box is hidden when there is no person or no view right; the edits are filled and then every
// line edit in the box, plus the address, is made read-only unless editable.
void TfmProfileManager::ShowContacts(TContactEdits& e, TPerson* person, bool editable) {
    e.Box->setVisible(person != nullptr && CanView(pmBiographical));
    if (!person)
        return;
    e.Address->setPlainText(Lines(person->Address));
    e.Town->setText(person->Town);
    e.State->setText(person->State);
    e.Postcode->setText(person->Postcode);
    e.Phone->setText(person->Phone.Fixed);
    e.Mobile->setText(person->Phone.Mobile);
    e.Phone2->setText(person->Phone2.Fixed);
    e.Mobile2->setText(person->Phone2.Mobile);
    e.Email->setText(person->Email);
    for (QWidget* w : e.Box->findChildren<QLineEdit*>())
        static_cast<QLineEdit*>(w)->setReadOnly(!editable);
    e.Address->setReadOnly(!editable);
}

// Address lines get the same control-character replacement OneLine applies, after LinesOf has
// dropped trailing blank lines.
void TfmProfileManager::StoreContacts(const TContactEdits& e, TPerson& person) {
    person.Address = LinesOf(e.Address);
    for (QString& line : person.Address)
        for (QChar& c : line)
            if (c.unicode() < 0x20)
                c = u' ';
    person.Town = OneLine(e.Town);
    person.State = OneLine(e.State);
    person.Postcode = OneLine(e.Postcode);
    person.Phone.Fixed = OneLine(e.Phone);
    person.Phone.Mobile = OneLine(e.Mobile);
    person.Phone2.Fixed = OneLine(e.Phone2);
    person.Phone2.Mobile = OneLine(e.Mobile2);
    person.Email = OneLine(e.Email);
}

// With no person this returns null either way; with household set it returns the person's
// household, which may also be null.
TPerson* TfmProfileManager::AbsenceOwner(bool household) const {
    TPerson* person = fProfile->Person();
    return person && household ? person->GetHousehold() : person;
}

// Visibility needs an owner and the view right, while the buttons follow the edit right alone;
// specs are listed in DateSpecs order, so list row i is spec i, which DeleteAbsence relies on.
void TfmProfileManager::ShowAbsences(TAbsenceEdits& e, TPerson* owner) {
    e.Box->setVisible(owner != nullptr && CanView(pmAbsences));
    e.Add->setEnabled(CanEdit(pmAbsences));
    e.Delete->setEnabled(CanEdit(pmAbsences));
    e.List->clear();
    TDatePattern* pattern = owner ? owner->MyAbsences : nullptr;
    if (!pattern)
        return;
    for (int i = 0; i < pattern->DateSpecs.Count(); ++i) {
        const TDateSpec* spec = pattern->DateSpecs.At(i);
        const QString text = spec->Description(true);
        e.List->addItem(spec->Excluded ? QStringLiteral("NOT absent on ") + text : text);
    }
}

// Nothing happens without an owner or edit right, or when EnsureAbsences gives no pattern.
void TfmProfileManager::AddAbsence(bool household) {
    TPerson* owner = AbsenceOwner(household);
    if (!owner || !CanEdit(pmAbsences))
        return;
    TDatePattern* pattern = owner->EnsureAbsences();
    if (!pattern)
        return;
    // The spec is created before the editor runs; if the editor is cancelled the unique_ptr
    // discards it and the pattern is untouched.
    auto rule = std::make_unique<TDateSpec>();
    if (!RuleEditor(*pattern, *rule, household ? ptHousehold : ptPerson))
        return;
    pattern->DateSpecs.Adopt(std::move(rule));
    // After the spec is adopted the pattern is marked referenced and ClearDates is called, as
    // after any change to its specs.
    pattern->IsReferenced = true;
    pattern->ClearDates();
    ShowAbsences(household ? fHouseholdAbsences : fAbsences, owner);
}

// The selected row is used as the spec index, matching the order ShowAbsences lists them in; a row
// past the spec count is ignored.
void TfmProfileManager::DeleteAbsence(bool household) {
    TPerson* owner = AbsenceOwner(household);
    TAbsenceEdits& e = household ? fHouseholdAbsences : fAbsences;
    const int row = e.List->currentRow();
    if (!owner || !owner->MyAbsences || row < 0 || !CanEdit(pmAbsences))
        return;
    TDatePattern* pattern = owner->MyAbsences;
    if (row >= pattern->DateSpecs.Count())
        return;
    // The default is cleared before deleting so it never names a removed spec.
    if (pattern->DefaultDateSpec == pattern->DateSpecs.At(row))
        pattern->DefaultDateSpec = nullptr;
    pattern->DateSpecs.Delete(row);
    pattern->ClearDates();
    ShowAbsences(e, owner);
}

// Needs a loaded person, which is dereferenced without a check; a null household hides its contact
// and absence groups.
void TfmProfileManager::ShowProfile() {
    TRoster& roster = fProfile->Roster();
    TPerson* person = fProfile->Person();
    TPerson* household = person->GetHousehold();
    fProfileFor->setText(QStringLiteral("Profile for: ") + PersonName(*person));
    setWindowTitle(QStringLiteral("Profile for: ") + PersonName(*person) + QStringLiteral(" - ") +
                   ProductName());

    ShowContacts(fContacts, person, CanEdit(pmBiographical));
    ShowContacts(fHouseholdContacts, household, CanEdit(pmBiographical));

    ShowAbsences(fAbsences, person);
    ShowAbsences(fHouseholdAbsences, household);

    const bool rolesEditable = CanEdit(pmRoles);
    fRoleBox->setVisible(CanView(pmRoles));
    fRoles->clear();
    // Adds one item for each membership of the person across all roles, e.g. "Reader (Evening
    // Service)" when the membership is tied to an event; the checkbox mirrors Enabled.
    for (TRole* role : roster.Roles->Items()) {
        for (TRoleMember* m : role->RoleMembers->Items()) {
            if (m->Person() != person)
                continue;
            auto* item = new QListWidgetItem(
                role->Name() + (m->Event() ? QStringLiteral(" (") + m->Event()->Name() + u')'
                                           : QString()),
                fRoles);
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(m)));
            // Without the edit right the items lack ItemIsEnabled, so their checkboxes show state
            // but cannot be toggled.
            item->setFlags(Qt::ItemIsUserCheckable |
                           (rolesEditable ? Qt::ItemIsEnabled : Qt::NoItemFlags));
            item->setCheckState(m->Enabled ? Qt::Checked : Qt::Unchecked);
        }
    }

    const bool eventsEditable = CanEdit(pmEvents);
    fEventBox->setVisible(CanView(pmEvents));
    fEvents->clear();
    // Every roster pattern is listed once per owner, with household entries prefixed; each item
    // keeps the pattern pointer in UserRole and the owner pointer in UserRole + 1, and is checked
    // when the owner already has that event.
    auto addEvents = [&](TPerson* owner, const QString& prefix) {
        for (TDatePattern* event : roster.Patterns->Items()) {
            auto* item = new QListWidgetItem(prefix + event->Name(), fEvents);
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(event)));
            item->setData(Qt::UserRole + 1,
                          QVariant::fromValue(reinterpret_cast<quintptr>(owner)));
            item->setFlags(Qt::ItemIsUserCheckable |
                           (eventsEditable ? Qt::ItemIsEnabled : Qt::NoItemFlags));
            item->setCheckState(owner->EventIndex(event) >= 0 ? Qt::Checked : Qt::Unchecked);
        }
    };
    addEvents(person, QString());
    if (household)
        addEvents(household, QStringLiteral("Household: "));

    fAssociationBox->setVisible(CanView(pmAssociations));
    fAssociations->setPlainText(AssociationsText(person, QStringLiteral("\n")));
    fNoteBox->setVisible(CanView(pmNotes));
    fNotes->setPlainText(Lines(person->Notes));
    fNotes->setReadOnly(!CanEdit(pmNotes));
    fScheduleBox->setVisible(CanView(pmSchedule));
    fSchedule->setPlainText(GetScheduleText(person, true, true, true, QStringLiteral("\n"),
                                            QStringLiteral("  "), 0, 0, true, false, false));
}

// Writes back only the sections editable right now, and does nothing without a person; hidden or
// read-only sections keep their stored values.
void TfmProfileManager::StoreEdits() {
    TPerson* person = fProfile->Person();
    if (!person)
        return;
    if (CanEdit(pmBiographical)) {
        StoreContacts(fContacts, *person);
        if (TPerson* household = person->GetHousehold())
            StoreContacts(fHouseholdContacts, *household);
    }
    if (CanEdit(pmRoles)) {
        for (int i = 0; i < fRoles->count(); ++i) {
            QListWidgetItem* item = fRoles->item(i);
            // The pointer stored by ShowProfile is read back, so this must run against the same
            // loaded roster the list was built from.
            auto* m = reinterpret_cast<TRoleMember*>(item->data(Qt::UserRole).value<quintptr>());
            m->Enabled = item->checkState() == Qt::Checked;
        }
    }
    if (CanEdit(pmEvents)) {
        for (int i = 0; i < fEvents->count(); ++i) {
            QListWidgetItem* item = fEvents->item(i);
            auto* event =
                reinterpret_cast<TDatePattern*>(item->data(Qt::UserRole).value<quintptr>());
            auto* owner =
                reinterpret_cast<TPerson*>(item->data(Qt::UserRole + 1).value<quintptr>());
            // Only items whose check differs from current membership change anything, so an event
            // that stays checked keeps its existing entry and a newly checked one is added with
            // epMedium.
            const bool has = owner->EventIndex(event) >= 0;
            if (item->checkState() == Qt::Checked && !has)
                owner->AddEvent(event, epMedium);
            else if (item->checkState() != Qt::Checked && has)
                owner->RemoveEvent(event);
        }
    }
    // Notes go through LinesOf, so trailing blank lines are not saved.
    if (CanEdit(pmNotes))
        person->Notes = LinesOf(fNotes);
}

// Edits are stored before writing; a successful save refreshes the snapshot so closing afterwards
// does not ask again.
bool TfmProfileManager::Save() {
    if (!fProfile->Person())
        return false;
    StoreEdits();
    statusBar()->showMessage(QStringLiteral("Saving ") + fProfile->FileName() +
                             QStringLiteral("..."));
    QString error;
    const bool ok = fProfile->Save(error);
    statusBar()->clearMessage();
    if (ok)
        fSavedLines = fProfile->Lines();
    else
        ShowMessageBox(error, mtError);
    return ok;
}

// StoreEdits runs first so unsaved widget changes count in the comparison; Cancel, or Yes with a
// failed save, keeps the window open, while No closes without writing the file even though the
// in-memory profile already holds the edits.
void TfmProfileManager::closeEvent(QCloseEvent* event) {
    if (fProfile->Person()) {
        StoreEdits();
        if (fProfile->Lines() != fSavedLines) {
            const TModalResult answer =
                ShowMessageBox(QStringLiteral("Save changes to %1?").arg(fProfile->FileName()),
                               mtConfirmation, mbYesNoCancel);
            if (answer == mrCancel || (answer == mrYes && !Save())) {
                event->ignore();
                return;
            }
        }
    }
    QMainWindow::closeEvent(event);
}

// Saves first so the upload sends what is on disk; each later failure shows a message and returns
// false, leaving the saved file in place for the user.
bool TfmProfileManager::SaveAndSend() {
    if (!Save())
        return false;
    const QString file = fProfile->FileName();
    if (!fProfile->Returnable()) {
        ShowMessageBox(QStringLiteral("This profile was saved in %1, but it cannot be sent "
                                      "back: your coordinator did not give it a return account. "
                                      "Please send that file to your coordinator.")
                           .arg(file),
                       mtWarning);
        return false;
    }
    // The remote name is the file's base name, e.g. "/home/x/Jo.kvp" is sent as "Jo.kvp", and it
    // must pass ValidRemoteName before any connection is made.
    const QString name = QFileInfo(file).fileName();
    QString why;
    if (!ValidRemoteName(name, &why)) {
        ShowMessageBox(QStringLiteral("This profile was saved in %1, but it cannot be sent "
                                      "under that name: %2")
                           .arg(file, why),
                       mtWarning);
        return false;
    }
    // The connection uses the return account stored in the profile, which Returnable has just
    // confirmed.
    TFTPClient client(QStringLiteral("Upload profile for processing"), fProfile->ReturnAccount(),
                      false, false, s3UseFTP);
    if (!client.OpenConnection(true)) {
        ShowMessageBox(QStringLiteral("Unable to open FTP connection. Make sure your Internet "
                                      "connection is open.") +
                           QStringLiteral("\n\n") + client.LastResult().Error,
                       mtWarning);
        return false;
    }
    if (!client.UploadFile(file, name, true)) {
        ShowMessageBox(QStringLiteral("Error uploading file! Make sure your Internet connection "
                                      "is open.") +
                           QStringLiteral("\n\n") + client.LastResult().Error,
                       mtError);
        return false;
    }
    // The success note clears itself after 5000 ms.
    statusBar()->showMessage(QStringLiteral("Profile sent: ") + name, 5000);
    return true;
}
