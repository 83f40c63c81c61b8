/*
 * Builds and runs the "Contact Support" dialog, which mails a problem report through the user's
 * account to the support address in the relay settings. The constructor fills the sender fields
 * from GlobalSettings().MailAccount and wires the buttons, with Add going through AddAttachment,
 * which keeps a semicolon-separated list in one edit field. Send checks the fields, the support
 * address and every attachment in turn, then builds one message with TEmailMessage::QuickMsg. It
 * closes the dialog only when that call succeeds. ContactSupport shows the dialog modally and
 * ignores its result.
 */
#include "app/gui/support_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/branding.h"
#include "document/roster.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/email_message.h"
#include "messaging/relay_settings.h"
#include "messaging/smtp_transport.h"

namespace {

// Sets the Qt object name so the widget can be found by name with findChild, and returns it so
// that creating and naming fit in one expression.
template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TfmContactSupport::TfmContactSupport(TRoster& roster, QWidget* parent)
    : QDialog(parent), fRoster(roster) {
    setWindowTitle(QStringLiteral("Contact Support"));
    const TMailAccount& account = GlobalSettings().MailAccount;
    fFromName = Named(new QLineEdit(account.Name, this), "edtFromName");
    fFromAddr = Named(new QLineEdit(account.Address, this), "edtFromAddr");
    fSubject = Named(new QLineEdit(this), "edtSubject");
    fDescription = Named(new QPlainTextEdit(this), "memDescription");
    fAttach = Named(new QLineEdit(this), "edtAttach");
    auto* add = Named(new QPushButton(QStringLiteral("Add..."), this), "btnAddAttachment");
    fAttachRoster = Named(new QCheckBox(QStringLiteral("Attach the open roster file"), this),
                          "chkAttachRoster");
    fAttachRoster->setChecked(true);
    auto* send = Named(new QPushButton(QStringLiteral("Send"), this), "btnSend");
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");

    auto* attach = new QHBoxLayout;
    attach->addWidget(fAttach, 1);
    attach->addWidget(add);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), fFromName);
    form->addRow(QStringLiteral("Email"), fFromAddr);
    form->addRow(QStringLiteral("Subject:"), fSubject);
    form->addRow(new QLabel(QStringLiteral("Detailed desciption of the problem:"), this));
    form->addRow(fDescription);
    form->addRow(QStringLiteral("Attach:"), attach);
    form->addRow(fAttachRoster);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);

    connect(send, &QPushButton::clicked, this, &TfmContactSupport::Send);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The attach folder is remembered, and the relay settings saved, only when a file was actually
    // picked; a cancelled file dialog gives an empty name and leaves both untouched.
    connect(add, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Attach files"), RelaySettings().LastAttachDir,
            QStringLiteral("All Files (*)"));
        if (file.isEmpty())
            return;
        AddAttachment(file);
        RelaySettings().LastAttachDir = QFileInfo(file).absolutePath();
        SaveRelaySettings();
    });
}

void TfmContactSupport::AddAttachment(const QString& path) {
    // A semicolon is the list separator of fAttach, so a path containing one would split into
    // bogus entries and is dropped, as is an empty path.
    if (path.isEmpty() || path.contains(u';'))
        return;
    // Duplicates are compared case-insensitively: with "a.txt;B.pdf" in the field, adding "b.PDF"
    // changes nothing, while adding "c.doc" gives "a.txt;B.pdf;c.doc".
    QStringList files = fAttach->text().split(u';', Qt::SkipEmptyParts);
    for (const QString& f : files) {
        if (f.compare(path, Qt::CaseInsensitive) == 0)
            return;
    }
    files << path;
    fAttach->setText(files.join(u';'));
}

bool TfmContactSupport::Send() {
    // The checks run in this order and only the first missing field is reported, so a form with
    // neither subject nor description shows just the subject error.
    const struct {
        bool missing;
        const char* text;
    } checks[] = {
        {fSubject->text().trimmed().isEmpty(), "subject line is missing"},
        {fDescription->toPlainText().trimmed().isEmpty(), "Problem description is missing"},
        {fFromName->text().trimmed().isEmpty(), "From name is missing"},
        {fFromAddr->text().trimmed().isEmpty(), "Email address is missing"},
    };
    for (const auto& c : checks) {
        if (c.missing) {
            ShowMessageBox(QString::fromLatin1(c.text), mtError, mbOK);
            return false;
        }
    }
    // An empty address gets its own message pointing at the options page; any other address that
    // IsValidAddress rejects is quoted back.
    const QString support = RelaySettings().SupportAddress.trimmed();
    if (!IsValidAddress(support)) {
        ShowMessageBox(support.isEmpty()
                           ? QStringLiteral("No support address is set: enter the address of "
                                            "your support contact on the Email options page.")
                           : QStringLiteral("The support address \"%1\" is not valid.").arg(support),
                       mtError, mbOK);
        return false;
    }
    QStringList files;
    // The open roster goes first in the list; when its file is not on disk it is skipped without a
    // message, unlike the typed attachments.
    if (fAttachRoster->isChecked() && QFileInfo(fRoster.Filename()).isFile())
        files << fRoster.Filename();
    // Each typed attachment is trimmed before the check, so "a.txt; b.pdf" works; one missing file
    // stops the send with the dialog still open.
    for (const QString& f : fAttach->text().split(u';', Qt::SkipEmptyParts)) {
        if (!QFileInfo(f.trimmed()).isFile()) {
            ShowMessageBox(QStringLiteral("The attachment \"%1\" does not exist.").arg(f.trimmed()),
                           mtError, mbOK);
            return false;
        }
        files << f.trimmed();
    }
    TEmailMessage message;
    // The subject gets a "**" prefix, and each carriage return in the roster's support footer
    // becomes a newline, so a "\r\n" pair ends up as two newlines. The recipient reads "<product>
    // Support <address>".
    const bool sent = message.QuickMsg(
        QStringLiteral("**") + fSubject->text().trimmed(), fFromName->text().trimmed(),
        fFromAddr->text().trimmed(),
        fDescription->toPlainText() + fRoster.SupportEmailFooter().replace(u'\r', u'\n'),
        files.join(u';'), ProductName() + QStringLiteral(" Support <") + support + u'>', true);
    // The dialog stays open after a failure, so the user can correct the details and press Send
    // again.
    if (!sent) {
        ShowMessageBox(QStringLiteral("The message to ") + support +
                           QStringLiteral(" could not be sent: ") + message.LastErrorMsg,
                       mtError, mbOK);
        return false;
    }
    accept();
    return true;
}

void ContactSupport(QWidget* parent, TRoster& roster) {
    TfmContactSupport dialog(roster, parent);
    dialog.exec();
}
