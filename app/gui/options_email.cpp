// The Email page's "Send Test email" and "Verify".
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/gui/branding.h"
#include "app/gui/options_dialog.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/email_message.h"
#include "messaging/relay_settings.h"
#include "messaging/smtp_transport.h"

namespace {

// Reads a whole number from the edit, ignoring surrounding blanks. Text that does not parse, empty
// text included, gives the fallback: " 465 " gives 465 and "abc" gives the fallback.
int IntOf(const QLineEdit* edit, int fallback) {
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

// The key follows the address as currently typed, so a verification recorded for one address does
// not carry over to an edited one.
QString TfmOptions::VerifiedKey() const {
    return QStringLiteral("VerifiedEmail:") + fEmailAddress->text().trimmed();
}

// Copies the Email page's account and relay fields into the settings held in memory and writes
// nothing out. A timeout or port that does not parse keeps its current value. SendTestEmail
// depends on this to try the typed values.
void TfmOptions::ApplyMailAccount() {
    TMailAccount& mail = GlobalSettings().MailAccount;
    mail.Protocol = fProtocol->currentIndex();
    mail.Address = fEmailAddress->text().trimmed();
    mail.Name = fAdminName->text().trimmed();
    mail.Host = fHost->text().trimmed();
    mail.SMTPAuthLogon = fUserID->text();
    mail.SMTPAuthPasswd = fMailPassword->text();
    mail.SMTPAuthMethod = static_cast<TSMTPAuthMethod>(fAuthentication->currentIndex());
    mail.Timeout = IntOf(fTimeout, mail.Timeout);
    mail.Port = IntOf(fPort, mail.Port);
    mail.SSL = fSSL->currentIndex();
    TRelaySettings& relay = RelaySettings();
    relay.SESHost = fSesHost->text().trimmed();
    relay.SESPort = IntOf(fSesPort, relay.SESPort);
    relay.SESLogon = fSesUser->text();
    relay.SESPasswd = fSesPassword->text();
}

// Fields are checked in this order and only the first gap is reported. The host is required only
// when the protocol combo is at index 1.
bool TfmOptions::SendTestEmail() {
    const QString name = fAdminName->text().trimmed();
    const QString address = fEmailAddress->text().trimmed();
    const bool serverShown = fProtocol->currentIndex() == 1;
    QString missing;
    if (name.isEmpty())
        missing = QStringLiteral("Admin name is missing");
    else if (address.isEmpty())
        missing = QStringLiteral("Email address is missing");
    else if (serverShown && fHost->text().trimmed().isEmpty())
        missing = QStringLiteral("Host Name is missing");
    if (!missing.isEmpty()) {
        ShowMessageBox(missing, mtError, mbOK);
        return false;
    }
    // The dialog's values are tried as they stand; they stay only when the dialog is accepted.
    const TMailAccount oldMail = GlobalSettings().MailAccount;
    const TRelaySettings oldRelay = RelaySettings();
    ApplyMailAccount();
    TEmailMessage message;
    // The admin is both sender and recipient, written as "Name<address>". The same text appears in
    // the success and failure messages.
    const QString to = name + u'<' + address + u'>';
    const bool sent = message.QuickMsg(ProductName() + QStringLiteral(" TEST EMAIL"), name, address,
                                       QStringLiteral("This is a ") + ProductName() +
                                           QStringLiteral(" TEST EMAIL."),
                                       QString(), to, false);
    // On failure the account and relay are put back, so a failed try leaves the settings in memory
    // as they were. On success the applied values stay and the dialog is accepted.
    if (!sent) {
        GlobalSettings().MailAccount = oldMail;
        RelaySettings() = oldRelay;
        ShowMessageBox(QStringLiteral("The test message to ") + to +
                           QStringLiteral(" could not be sent: ") + message.LastErrorMsg +
                           (message.LastError ? QStringLiteral(" [%1]").arg(message.LastError)
                                              : QString()),
                       mtError, mbOK);
        return false;
    }
    ShowMessageBox(QStringLiteral("Test Message sent to: ") + to, mtInformation, mbOK);
    accept();
    return true;
}

// Builds a separate TSmtpAccount from the dialog and leaves the settings in memory untouched.
// Protocol index 2 uses the SES fields with SSL fixed at 2, plain authentication and port 587 when
// unparsable. Every other index uses the server fields, with port 25 as the fallback.
bool TfmOptions::VerifyAccount() {
    const QString address = fEmailAddress->text().trimmed();
    TSmtpAccount account;
    QString where;
    if (fProtocol->currentIndex() == 2) {
        account.Host = fSesHost->text().trimmed();
        account.Port = IntOf(fSesPort, 587);
        account.SSL = 2;
        account.AuthMethod = amPlain;
        account.Logon = fSesUser->text();
        account.Password = fSesPassword->text();
        // The SES host and user are checked before any connection is tried.
        if (account.Host.isEmpty() || account.Logon.isEmpty()) {
            ShowMessageBox(QStringLiteral("Enter the SMTP endpoint and user name of your Amazon "
                                          "SES account first."),
                           mtError, mbOK);
            return false;
        }
    } else {
        account.Host = fHost->text().trimmed();
        account.Port = IntOf(fPort, 25);
        account.SSL = fSSL->currentIndex();
        account.AuthMethod = static_cast<TSMTPAuthMethod>(fAuthentication->currentIndex());
        account.Logon = fUserID->text();
        account.Password = fMailPassword->text();
    }
    // An unparsable, zero or negative timeout becomes 60 seconds, so "0" and "-5" both give 60.
    const int timeout = IntOf(fTimeout, 60);
    account.TimeoutSecs = timeout > 0 ? timeout : 60;
    QString result;
    if (!VerifySMTP(account, address, result)) {
        ShowMessageBox(QStringLiteral("The mail server %1 port %2 could not be used: %3")
                           .arg(account.Host)
                           .arg(account.Port)
                           .arg(result),
                       mtError, mbOK);
        return false;
    }
    // The success is recorded at once through ConfigFiles under the current user's options key,
    // pairing "T" with VerifiedKey(), rather than waiting for OK. UpdateEmailControls then
    // reflects it.
    ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), QStringLiteral("T"), VerifiedKey());
    UpdateEmailControls();
    ShowMessageBox(QStringLiteral("The mail server %1 accepted the account for <%2>.")
                       .arg(account.Host, address),
                   mtInformation, mbOK);
    return true;
}
