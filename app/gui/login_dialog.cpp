/*
 * Runs the login that follows loading a file with security on. TDialogLoginPrompt answers each Ask
 * from LoginAfterLoad by showing a new TLoginDialog, then turning the button pressed into a
 * TAnswer: guest, or login with the user index and the typed password. The dialog records its
 * choice in fChoice before accepting; Cancel rejects and leaves the choice as lcCancel. The
 * "Forgot your password?" path needs a list of persons that lines up with the user list.
 * RequestReset sends a code through PasswordReset, a small modal form collects the code and the
 * new password, and ResetPassword redeems them and puts the new password into the login field.
 */
#include "app/gui/login_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/branding.h"
#include "document/credentials.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "messaging/password_reset.h"
#include "foundation/utils.h"

// fPeople is a copy of the caller's vector. Its index i must be the person behind users[i],
// because RequestReset and ResetPassword use the combo box index to pick a person.
TLoginDialog::TLoginDialog(QWidget* parent, const QStringList& users, int preselected,
                           bool guestEnabled, bool showRetry, const std::vector<TPerson*>& people)
    : QDialog(parent), fPeople(people) {
    setWindowTitle(ProductName() + QStringLiteral(" Login"));

    fUsers = new QComboBox(this);
    fUsers->setObjectName(QStringLiteral("cmbUser"));
    fUsers->addItems(users);
    // An out-of-range preselection leaves no user selected rather than failing. For example,
    // preselected 5 with three users gives index -1, and Login then reports that no user is
    // selected.
    fUsers->setCurrentIndex(preselected >= 0 && preselected < users.size() ? preselected : -1);
    fPassword = new QLineEdit(this);
    fPassword->setObjectName(QStringLiteral("edtPassword"));
    fPassword->setEchoMode(QLineEdit::Password);
    auto* userLabel = new QLabel(QStringLiteral("&User:"), this);
    userLabel->setBuddy(fUsers);
    auto* passwordLabel = new QLabel(QStringLiteral("&Password:"), this);
    passwordLabel->setBuddy(fPassword);

    fRetry = new QLabel(QStringLiteral("** Incorrect Password - Try again **"), this);
    fRetry->setObjectName(QStringLiteral("lblRetry"));
    fRetry->setStyleSheet(QStringLiteral("color: red;"));
    // The red notice only appears when the caller says the previous attempt failed; the dialog
    // never shows it by itself.
    fRetry->setVisible(showRetry);

    fLogin = new QPushButton(QStringLiteral("Login"), this);
    fLogin->setObjectName(QStringLiteral("btnLogin"));
    // As the default button, Login is what Enter presses while the password field has focus.
    fLogin->setDefault(true);
    fGuest = new QPushButton(QStringLiteral("Guest Login"), this);
    fGuest->setObjectName(QStringLiteral("btnGuest"));
    fGuest->setEnabled(guestEnabled);
    fCancel = new QPushButton(QStringLiteral("Cancel"), this);
    fCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(fLogin, &QPushButton::clicked, this, &TLoginDialog::LoginClicked);
    connect(fGuest, &QPushButton::clicked, this, &TLoginDialog::GuestClicked);
    // Cancel only rejects; fChoice keeps lcCancel, and the prompt reads a rejected dialog as the
    // default TAnswer.
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    fForgot = new QPushButton(QStringLiteral("Forgot your password? Click here to retrieve..."), this);
    fForgot->setObjectName(QStringLiteral("btnForgot"));
    fForgot->setFlat(true);
    // The link is offered only when each user entry has a person behind it. For example, three
    // users with three persons show it, while three users with no persons or with four persons
    // hide it.
    fForgot->setVisible(!fPeople.empty() && int(fPeople.size()) == users.size());
    connect(fForgot, &QPushButton::clicked, this, &TLoginDialog::ForgotClicked);

    auto* fields = new QGridLayout;
    fields->addWidget(userLabel, 0, 0);
    fields->addWidget(fUsers, 0, 1);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(fPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(fLogin);
    buttons->addWidget(fGuest);
    buttons->addWidget(fCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(fRetry);
    layout->addWidget(fForgot);
    layout->addLayout(buttons);

    // With the focus proxy set, focusing the dialog lands in the password field, since the user is
    // usually preselected.
    setFocusProxy(fPassword);
    fPassword->setFocus();
}

int TLoginDialog::SelectedUser() const {
    return fUsers->currentIndex();
}

QString TLoginDialog::Password() const {
    return fPassword->text();
}

void TLoginDialog::LoginClicked() {
    // An index of -1 means nothing is chosen in the combo box; the message box appears and the
    // dialog stays open for another try.
    if (SelectedUser() < 0) {
        ShowMessageBox(QStringLiteral("User no selected"), mtInformation, mbOK);
        return;
    }
    fChoice = lcLogin;
    accept();
}

bool TLoginDialog::RequestReset() {
    const int index = SelectedUser();
    // The bounds check against fPeople also catches the case where no persons were given: an empty
    // vector fails it for every index.
    if (index < 0 || index >= int(fPeople.size())) {
        ShowMessageBox(QStringLiteral("User no selected"), mtInformation, mbOK);
        return false;
    }
    TPerson* person = fPeople[size_t(index)];
    QString error;
    if (!PasswordReset::Issue(person, error)) {
        ShowMessageBox(error, mtError, mbOK);
        return false;
    }
    // The confirmation shows the trimmed address and the validity period from
    // PasswordReset::kValidMinutes, so the text follows that constant.
    ShowMessageBox(QStringLiteral("A reset code was sent to ") + person->EmailAddress().trimmed() +
                       QStringLiteral(". It works once, within %1 minutes.")
                           .arg(PasswordReset::kValidMinutes),
                   mtInformation, mbOK);
    return true;
}

bool TLoginDialog::ResetPassword(const QString& code, const QString& password,
                                 const QString& confirm) {
    const int index = SelectedUser();
    // There is no message here, because the index was already checked by RequestReset just before
    // the form opened.
    if (index < 0 || index >= int(fPeople.size()))
        return false;
    // The two entries are compared before Redeem is called, so a typing mismatch is reported
    // without the code ever being offered to PasswordReset.
    if (password != confirm) {
        ShowMessageBox(QStringLiteral("The two new passwords are not the same."), mtError, mbOK);
        return false;
    }
    QString error;
    if (!PasswordReset::Redeem(fPeople[size_t(index)], code, password, error)) {
        ShowMessageBox(error, mtError, mbOK);
        return false;
    }
    // Putting the new password into the login field means pressing Login next uses it straight
    // away. The change lives only in the loaded roster until the file is saved, as the message
    // says.
    fPassword->setText(password);
    ShowMessageBox(QStringLiteral("The password has been changed. Save the roster file to keep it."),
                   mtInformation, mbOK);
    return true;
}

void TLoginDialog::ForgotClicked() {
    if (!RequestReset())
        return;
    // The form is modal and lives on the stack. The lambda captures code, password, confirm and
    // ask by reference; that is valid because exec blocks until the form closes. The line edits
    // are children of ask and go with it.
    QDialog ask(this);
    ask.setWindowTitle(QStringLiteral("Password Retrieval"));
    auto* code = new QLineEdit(&ask);
    auto* password = new QLineEdit(&ask);
    auto* confirm = new QLineEdit(&ask);
    password->setEchoMode(QLineEdit::Password);
    confirm->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(&ask);
    form->addRow(QStringLiteral("Reset code"), code);
    form->addRow(QStringLiteral("New password"), password);
    form->addRow(QStringLiteral("Confirm new password"), confirm);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    form->addRow(buttons);
    // OK closes the form only when the reset succeeded; after an error box the form stays open so
    // the code or passwords can be typed again.
    connect(buttons, &QDialogButtonBox::accepted, &ask, [&] {
        if (ResetPassword(code->text(), password->text(), confirm->text()))
            ask.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    ask.exec();
}

void TLoginDialog::GuestClicked() {
    fChoice = lcGuest;
    accept();
}

namespace {

// Adapts TLoginDialog to the TLoginPrompt interface that LoginAfterLoad drives; it holds the
// parent widget and a reference to the roster being logged into.
class TDialogLoginPrompt : public TLoginPrompt {
public:
    TDialogLoginPrompt(QWidget* parent, TRoster& roster) : fParent(parent), fRoster(roster) {}

    TAnswer Ask(const QStringList& users, int preselected, bool guestEnabled,
                bool showRetry) override {
        // Each Ask builds a new dialog, so the retry notice, guest button and selection come only
        // from the arguments of that call.
        TLoginDialog dialog(fParent, users, preselected, guestEnabled, showRetry,
                            LoginPeople(fRoster, users.size()));
        TAnswer answer;
        // Closing or cancelling returns the answer as default-constructed; only an accepted dialog
        // fills in action, user and password.
        if (dialog.exec() != QDialog::Accepted)
            return answer;
        if (dialog.Choice() == TLoginDialog::lcGuest) {
            answer.action = laGuest;
        } else if (dialog.Choice() == TLoginDialog::lcLogin) {
            answer.action = laLogin;
            answer.user = dialog.SelectedUser();
            answer.password = dialog.Password();
        }
        return answer;
    }

private:
    // The persons behind the login's user list, which holds every person with enabled
    // credentials in roster order; none when the count does not match.
    static std::vector<TPerson*> LoginPeople(TRoster& roster, qsizetype count) {
        std::vector<TPerson*> people;
        // The list follows roster order with the same filter as the login's user list. For
        // example, a roster holding A (enabled), B (no credentials) and C (enabled) gives {A, C};
        // against a user count of 2 that is kept, and against 3 it is cleared, which hides
        // "Forgot".
        for (TPerson* person : roster.Personnel->Items()) {
            if (person->Credentials && person->Credentials->Enabled)
                people.push_back(person);
        }
        if (qsizetype(people.size()) != count)
            people.clear();
        return people;
    }

    QWidget* fParent;
    TRoster& fRoster;
};

} // namespace

bool RunLoginDialog(QWidget* parent, TRoster& roster) {
    // The prompt lives only for this call; LoginAfterLoad decides from the answers it gets through
    // Ask whether the load may go on.
    TDialogLoginPrompt prompt(parent, roster);
    return LoginAfterLoad(roster, prompt);
}
