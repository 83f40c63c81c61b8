#include "app/gui/login_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/branding.h"
#include "document/security.h"
#include "foundation/utils.h"

TLoginDialog::TLoginDialog(QWidget* parent, const QStringList& users, int preselected,
                           bool guestEnabled, bool showRetry)
    : QDialog(parent) {
    setWindowTitle(ProductName() + QStringLiteral(" Login"));

    fUsers = new QComboBox(this);
    fUsers->setObjectName(QStringLiteral("cmbUser"));
    fUsers->addItems(users);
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
    fRetry->setVisible(showRetry);

    fLogin = new QPushButton(QStringLiteral("Login"), this);
    fLogin->setObjectName(QStringLiteral("btnLogin"));
    fLogin->setDefault(true);
    fGuest = new QPushButton(QStringLiteral("Guest Login"), this);
    fGuest->setObjectName(QStringLiteral("btnGuest"));
    fGuest->setEnabled(guestEnabled);
    fCancel = new QPushButton(QStringLiteral("Cancel"), this);
    fCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(fLogin, &QPushButton::clicked, this, &TLoginDialog::LoginClicked);
    connect(fGuest, &QPushButton::clicked, this, &TLoginDialog::GuestClicked);
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);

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
    layout->addLayout(buttons);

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
    if (SelectedUser() < 0) {
        ShowMessageBox(QStringLiteral("User no selected"), mtInformation, mbOK);
        return;
    }
    fChoice = lcLogin;
    accept();
}

void TLoginDialog::GuestClicked() {
    fChoice = lcGuest;
    accept();
}

namespace {

class TDialogLoginPrompt : public TLoginPrompt {
public:
    explicit TDialogLoginPrompt(QWidget* parent) : fParent(parent) {}

    TAnswer Ask(const QStringList& users, int preselected, bool guestEnabled,
                bool showRetry) override {
        TLoginDialog dialog(fParent, users, preselected, guestEnabled, showRetry);
        TAnswer answer;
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
    QWidget* fParent;
};

} // namespace

bool RunLoginDialog(QWidget* parent, TRoster& roster) {
    TDialogLoginPrompt prompt(parent);
    return LoginAfterLoad(roster, prompt);
}
