/*
 * Builds the "User Credentials" dialog for one TCredentials: a read-only user name, two password
 * boxes, three flag check boxes and four check lists of the roster's roles and non-role date
 * patterns, each list ticked from the credentials' current lists. Handlers pair each editable list
 * with its view list row by row, so an editable tick forces the view tick and a view untick clears
 * the editable one. Save checks that the two passwords match and stores a new password only when
 * one was typed. It then clears the rights, writes every flag and list back and accepts;
 * EditCredentials runs the dialog modally.
 */
#include "app/gui/credentials_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "document/credentials.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/role.h"
#include "foundation/utils.h"

namespace {

// A line edit with hidden echo, named so it can be found by objectName.
QLineEdit* PasswordBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setEchoMode(QLineEdit::Password);
    return box;
}

QCheckBox* CheckBox(QWidget* parent, const QString& caption, const char* name, bool checked) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

// Adds one checkable row per item in the order of items, so row i always stands for items[i]. A
// row starts ticked when its item pointer is in ticked; pointers are compared, not names.
template <class TItem>
QListWidget* CheckList(QWidget* parent, const char* name, const std::vector<TItem*>& items,
                       const std::vector<TItem*>& ticked) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    for (TItem* item : items) {
        auto* row = new QListWidgetItem(item->Name(), list);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        const bool on = std::find(ticked.begin(), ticked.end(), item) != ticked.end();
        row->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    return list;
}

// Maps ticked rows back to items by index, relying on CheckList's order; the loop stops at the
// shorter of the list and items.
template <class TItem>
std::vector<TItem*> Ticked(const QListWidget* list, const std::vector<TItem*>& items) {
    std::vector<TItem*> result;
    for (int i = 0; i < list->count() && i < int(items.size()); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            result.push_back(items[size_t(i)]);
    return result;
}

// The caption goes one grid row above its list, so each list takes two grid rows; the buddy lets
// the label's mnemonic focus the list.
void AddList(QGridLayout* grid, int row, int column, const QString& caption, QListWidget* list) {
    auto* label = new QLabel(caption, list->parentWidget());
    label->setBuddy(list);
    grid->addWidget(label, row, column);
    grid->addWidget(list, row + 1, column);
}

} // namespace

TCredentialsDialog::TCredentialsDialog(QWidget* parent, TRoster& roster, TCredentials& credentials)
    : TrvoForm(QStringLiteral("Credentials"), parent), fCredentials(credentials) {
    setWindowTitle(QStringLiteral("User Credentials"));
    // fRoles and fEvents fix the row order of the lists, and SaveClicked's Ticked calls depend on
    // that same order.
    for (TRole* role : roster.Roles->Items())
        fRoles.push_back(role);
    // Date patterns with IsRolePattern set are left out of both event lists.
    for (TDatePattern* event : roster.Patterns->Items())
        if (!event->IsRolePattern)
            fEvents.push_back(event);

    // The user name is shown only; nothing here writes it back.
    auto* username = new QLineEdit(credentials.GetUsername(), this);
    username->setObjectName(QStringLiteral("edtUsername"));
    username->setReadOnly(true);
    fPassword = PasswordBox(this, "edtPassword");
    fRetype = PasswordBox(this, "edtRetype");
    fSysAdmin =
        CheckBox(this, QStringLiteral("System Administrator"), "chkSysAdmin", credentials.SysAdmin);
    fReadonly = CheckBox(this, QStringLiteral("Read-only"), "chkReadonly", credentials.Readonly);
    fEnabled = CheckBox(this, QStringLiteral("Enabled"), "chkEnabled", credentials.Enabled);

    // The lists are filled and ticked before the connects below, so their initial check states run
    // neither handler.
    fViewRoles = CheckList(this, "lstViewRoles", fRoles, credentials.ViewRoles);
    fEditRoles = CheckList(this, "lstEditRoles", fRoles, credentials.EditRoles);
    fViewEvents = CheckList(this, "lstViewEvents", fEvents, credentials.ViewEvents);
    fEditEvents = CheckList(this, "lstEditEvents", fEvents, credentials.EditEvents);
    // Setting the partner's state raises itemChanged on the other list and runs its handler, but
    // the chain ends there. EditTicked acts only on Checked and ViewTicked only on Unchecked, so a
    // tick passed to a view list, or an untick passed to an editable list, stops at once.
    connect(fEditRoles, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { EditTicked(fViewRoles, item); });
    connect(fEditEvents, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { EditTicked(fViewEvents, item); });
    connect(fViewRoles, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { ViewTicked(fEditRoles, item); });
    connect(fViewEvents, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { ViewTicked(fEditEvents, item); });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("User name"), this), 0, 0);
    fields->addWidget(username, 0, 1);
    auto* passwordLabel = new QLabel(QStringLiteral("Password"), this);
    passwordLabel->setBuddy(fPassword);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(fPassword, 1, 1);
    auto* retypeLabel = new QLabel(QStringLiteral("Retype password"), this);
    retypeLabel->setBuddy(fRetype);
    fields->addWidget(retypeLabel, 2, 0);
    fields->addWidget(fRetype, 2, 1);
    auto* flags = new QHBoxLayout;
    flags->addWidget(fSysAdmin);
    flags->addWidget(fReadonly);
    flags->addWidget(fEnabled);
    flags->addStretch();

    auto* lists = new QGridLayout;
    AddList(lists, 0, 0, QStringLiteral("View-only Roles"), fViewRoles);
    AddList(lists, 0, 1, QStringLiteral("Editable Roles"), fEditRoles);
    AddList(lists, 2, 0, QStringLiteral("View-only Events"), fViewEvents);
    AddList(lists, 2, 1, QStringLiteral("Editable Events"), fEditEvents);

    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(save, &QPushButton::clicked, this, &TCredentialsDialog::SaveClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(flags);
    // Stretch factor 1 gives the lists any extra height of the window.
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
}

// Only a new tick acts; unticking an editable entry leaves its view entry as it is. The null check
// covers a row the other list does not have.
void TCredentialsDialog::EditTicked(QListWidget* view, QListWidgetItem* item) {
    if (item->checkState() != Qt::Checked)
        return;
    QListWidgetItem* partner = view->item(item->listWidget()->row(item));
    if (partner != nullptr)
        partner->setCheckState(Qt::Checked);
}

// Only an untick acts; ticking a view entry leaves the editable entry as it is.
void TCredentialsDialog::ViewTicked(QListWidget* edit, QListWidgetItem* item) {
    if (item->checkState() != Qt::Unchecked)
        return;
    QListWidgetItem* partner = edit->item(item->listWidget()->row(item));
    if (partner != nullptr)
        partner->setCheckState(Qt::Unchecked);
}

void TCredentialsDialog::SaveClicked() {
    const QString password = fPassword->text();
    // On a mismatch both boxes are cleared and focus returns to the first, while the credentials
    // stay untouched and the dialog stays open.
    if (password != fRetype->text()) {
        ShowMessageBox(QStringLiteral("Password confirmation failed. Try again."), mtError, mbOK);
        fPassword->clear();
        fRetype->clear();
        fPassword->setFocus();
        return;
    }
    // Only the hash of the password is kept, so the boxes cannot show it: left empty, they
    // keep the password there is.
    if (!password.isEmpty() && !fCredentials.SetPassword(password)) {
        // Returning here, before any rights are written, leaves the flags and lists as they were
        // and keeps the dialog open.
        ShowMessageBox(QStringLiteral("The password could not be stored."), mtError, mbOK);
        return;
    }
    // The rights are cleared first, and then each flag and all four lists are reassigned from the
    // widgets.
    fCredentials.ClearRights();
    fCredentials.SysAdmin = fSysAdmin->isChecked();
    fCredentials.Readonly = fReadonly->isChecked();
    fCredentials.Enabled = fEnabled->isChecked();
    // Each list is rebuilt from the current ticks, in fRoles or fEvents order.
    fCredentials.ViewRoles = Ticked(fViewRoles, fRoles);
    fCredentials.EditRoles = Ticked(fEditRoles, fRoles);
    fCredentials.ViewEvents = Ticked(fViewEvents, fEvents);
    fCredentials.EditEvents = Ticked(fEditEvents, fEvents);
    accept();
}

// True only when Save accepts. Cancel or closing the window returns false, and since every write
// happens in SaveClicked just before accept, the credentials are then unchanged.
bool EditCredentials(QWidget* parent, TRoster& roster, TCredentials& c) {
    TCredentialsDialog dialog(parent, roster, c);
    return dialog.exec() == QDialog::Accepted;
}
