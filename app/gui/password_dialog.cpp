/*
 * Asks for a password in a modal dialog made of a prompt label, a masked edit, and OK and Cancel
 * buttons. OK is enabled only while the edit holds text, and accept refuses empty text as well, so
 * both the button and the Enter key honour that rule. AskPasswordDialog runs the dialog and
 * returns the text only when it is accepted.
 */
#include "app/gui/password_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/branding.h"

TPasswordDialog::TPasswordDialog(QWidget* parent, const QString& caption, const QString& label)
    : QDialog(parent) {
    setWindowTitle(caption.isEmpty() ? ProductName() : caption);
    fLabel = new QLabel(label.isEmpty() ? QStringLiteral("Enter password:") : label, this);
    fLabel->setObjectName(QStringLiteral("lblPrompt"));
    fPassword = new QLineEdit(this);
    fPassword->setObjectName(QStringLiteral("edtPassword"));
    fPassword->setEchoMode(QLineEdit::Password);
    // The buddy lets the label's shortcut move focus to the edit.
    fLabel->setBuddy(fPassword);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    fOK = buttons->button(QDialogButtonBox::Ok);
    fOK->setObjectName(QStringLiteral("btnOK"));
    fOK->setText(QStringLiteral("OK"));
    // OK starts disabled because the edit starts empty. The textChanged handler then keeps it in
    // step with the text.
    fOK->setEnabled(false);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(fPassword, &QLineEdit::textChanged, this,
            [this](const QString& text) { fOK->setEnabled(!text.isEmpty()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fLabel);
    layout->addWidget(fPassword);
    layout->addWidget(buttons);
    // Focus starts in the edit so typing can begin at once.
    fPassword->setFocus();
}

QString TPasswordDialog::Password() const {
    return fPassword->text();
}

void TPasswordDialog::accept() {
    // Enter in the box must not get past the rule that OK needs a password.
    if (fPassword->text().isEmpty())
        return;
    QDialog::accept();
}

// Cancel or closing the window gives nullopt. An accepted result is never empty, because accept
// refuses empty text.
std::optional<QString> AskPasswordDialog(QWidget* parent, const QString& caption,
                                         const QString& label) {
    TPasswordDialog dialog(parent, caption, label);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Password();
}
