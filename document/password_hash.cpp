/*
 * Hashes login passwords with OpenSSL's PBKDF2-HMAC-SHA256 and checks them against the stored
 * four-part text. HashPassword draws a 16-byte random salt and uses the current iteration count.
 * VerifyPassword parses the stored text, derives again with the stored salt and count, and
 * compares in constant time. Parse is the one gate behind both IsPasswordHash and VerifyPassword.
 */
#include "document/password_hash.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kDefaultIterations = 600000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Stored hashes with absurd counts would freeze the login.
constexpr int kMaxIterations = 50000000;
// Only SetPasswordHashIterations changes this value; hashes already stored keep their own count.
int gIterations = kDefaultIterations;

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(pw.constData(), static_cast<int>(pw.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

struct TParsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool Parse(const QString& stored, TParsed& parsed) {
    // '$' is not in the base64 alphabet, so the split is unambiguous; exactly four parts are
    // required.
    const QStringList parts = stored.split('$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    parsed.iterations = parts[1].toInt(&ok);
    if (!ok || parsed.iterations < 1 || parsed.iterations > kMaxIterations)
        return false;
    auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                               QByteArray::AbortOnBase64DecodingErrors);
    auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                               QByteArray::AbortOnBase64DecodingErrors);
    // Strict base64 decoding rejects stray characters. The salt must not be empty, and the hash
    // must be exactly 32 bytes.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    parsed.salt = salt.decoded;
    parsed.hash = hash.decoded;
    return true;
}

} // namespace

int PasswordHashIterations() { return gIterations; }

void SetPasswordHashIterations(int iterations) {
    // Zero or a negative count brings back the default of 600000.
    gIterations = iterations > 0 ? iterations : kDefaultIterations;
}

QString HashPassword(const QString& password) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        return {};
    const QByteArray hash = Derive(password, salt, gIterations);
    if (hash.isEmpty())
        return {};
    // Example: the 16-byte salt takes 24 base64 characters and the 32-byte hash takes 44.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(gIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool IsPasswordHash(const QString& stored) {
    TParsed parsed;
    return Parse(stored, parsed);
}

bool VerifyPassword(const QString& password, const QString& stored) {
    TParsed parsed;
    if (!Parse(stored, parsed))
        return false;
    const QByteArray hash = Derive(password, parsed.salt, parsed.iterations);
    // CRYPTO_memcmp takes the same time whichever bytes differ.
    return hash.size() == kHashBytes &&
           CRYPTO_memcmp(hash.constData(), parsed.hash.constData(), kHashBytes) == 0;
}
