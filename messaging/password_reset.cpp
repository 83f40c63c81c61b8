/*
 * Issues and redeems one-time password reset codes held in a single process-wide slot. Issue
 * empties the slot and mails a fresh code through QuickMsg. Only after a successful send does it
 * store the person, a random salt, the SHA-256 of salt plus code, and an expiry taken from Clock.
 * Redeem checks the person, then the expiry, then the hash, counts wrong tries and stores the new
 * password through the person's credentials. Because the slot is shared, issuing a code for anyone
 * replaces the code pending for anyone else.
 */
#include "messaging/password_reset.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include "document/credentials.h"
#include "domain/person.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/email_message.h"
#include "messaging/smtp_transport.h"

namespace PasswordReset {

namespace {

// The one pending code. Person is compared by pointer identity, Expires is a day serial from
// Clock, and Tries counts wrong codes since the issue.
struct TPendingCode {
    const TPerson* Person = nullptr;
    QByteArray Salt;
    QByteArray Hash;
    double Expires = 0;
    int Tries = 0;
};

TPendingCode& Current() {
    static TPendingCode pending;
    return pending;
}

// The typed code is trimmed and uppercased before hashing, so " abcd23efgh " matches a mailed
// "ABCD23EFGH".
QByteArray HashOf(const QByteArray& salt, const QString& code) {
    return QCryptographicHash::hash(salt + code.trimmed().toUpper().toUtf8(),
                                    QCryptographicHash::Sha256);
}

// Compares without stopping at the first difference.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    // Each byte pair's XOR is ORed in, so any difference leaves diff nonzero while the loop still
    // runs the full length.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Ten characters from an alphabet without look-alikes (no 0/O, 1/I/L): about 49 bits.
QString NewCode() {
    static const char alphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
    // sizeof counts the terminating null, which n leaves out so bounded(n) never picks it.
    const int n = int(sizeof(alphabet)) - 1;
    QString code;
    for (int i = 0; i < 10; ++i)
        code += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(n)]);
    return code;
}

} // namespace

std::function<double()>& Clock() {
    // Defaults to NowSerial; a test assigns another function through the returned reference, and
    // every later expiry check uses it.
    static std::function<double()> clock = &NowSerial;
    return clock;
}

void Forget() {
    Current() = TPendingCode();
}

bool Pending(const TPerson* person) {
    const TPendingCode& p = Current();
    // The expiry moment itself still counts as pending, matching Redeem, which only rejects a
    // clock past Expires.
    return person && p.Person == person && Clock()() <= p.Expires;
}

bool Issue(TPerson* person, QString& error) {
    // Cleared first, so any failure below leaves no code pending, not even an older one.
    Forget();
    if (!person || !person->Credentials) {
        error = QStringLiteral("This user has no login.");
        return false;
    }
    const QString address = person->EmailAddress().trimmed();
    if (!IsValidAddress(address)) {
        error = QStringLiteral("%1 has no valid e-mail address to send a reset code to.")
                    .arg(person->ViewName());
        return false;
    }
    const TMailAccount& account = GlobalSettings().MailAccount;
    const QString code = NewCode();
    TEmailMessage message;
    const QString body =
        QStringLiteral("A new password was asked for the %1 user %2.\n\n"
                       "Your reset code is: %3\n\n"
                       "Type it in the login window within %4 minutes to choose a new password. "
                       "The code works once. If you did not ask for it, ignore this message: your "
                       "password stays as it is.")
            .arg(kProductName, person->ViewName(), code)
            .arg(kValidMinutes);
    // The recipient's name is left out of the address text: it could hold "<" or ";".
    if (!message.QuickMsg(QStringLiteral("Password Retrieval"), account.Name, account.Address,
                          body, QString(), u'<' + address + u'>', false)) {
        error = QStringLiteral("The reset code could not be sent to %1: %2")
                    .arg(address, message.LastErrorMsg);
        return false;
    }
    TPendingCode& p = Current();
    p.Person = person;
    // Sixteen fresh random bytes per issue, so the same code issued twice hashes differently.
    p.Salt = QByteArray(16, '\0');
    for (char& c : p.Salt)
        c = char(QRandomGenerator::system()->bounded(256));
    p.Hash = HashOf(p.Salt, code);
    // kValidMinutes as a fraction of a day: 15 / 1440 ≈ 0.0104 added to the day serial.
    p.Expires = Clock()() + kValidMinutes / (24.0 * 60.0);
    return true;
}

bool Redeem(TPerson* person, const QString& code, const QString& newPassword, QString& error) {
    TPendingCode& p = Current();
    // Also reached after Forget, which nulls Person and empties Hash.
    if (!person || p.Person != person || p.Hash.isEmpty()) {
        error = QStringLiteral("No reset code is waiting for this user: ask for a new one.");
        return false;
    }
    if (Clock()() > p.Expires) {
        Forget();
        error = QStringLiteral("The reset code has expired: ask for a new one.");
        return false;
    }
    if (!SameBytes(HashOf(p.Salt, code), p.Hash)) {
        // The fifth wrong code (kMaxTries) drops the code; the first four wrong tries leave it
        // pending.
        if (++p.Tries >= kMaxTries) {
            Forget();
            error = QStringLiteral("The reset code was wrong too often: ask for a new one.");
        } else {
            error = QStringLiteral("The reset code is not correct.");
        }
        return false;
    }
    // Checked only after the code matched and without Forget, so the password can be typed again
    // with the same code and no try is counted.
    if (newPassword.isEmpty()) {
        error = QStringLiteral("Enter the new password.");
        return false;
    }
    // A failed store drops the code as well, so a new one must be asked for.
    if (!person->Credentials || !person->Credentials->SetPassword(newPassword)) {
        Forget();
        error = QStringLiteral("The new password could not be stored.");
        return false;
    }
    Forget();
    return true;
}

} // namespace PasswordReset
