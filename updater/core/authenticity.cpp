/*
 * Decides whether a fetched update script or payload may be used, from how it arrived and what
 * proves its content. A script is accepted on a valid Ed25519 signature checked against the
 * publisher key from the settings file. Without a signature and usable key pair, it is accepted
 * when its origin records https. A payload is accepted on a matching SHA-256 digest named by the
 * script, or else on https. Each refused decision carries a text naming the reason, and
 * ScriptNeedsTrust tells callers whether a script does anything beyond showing messages.
 */
#include "updater/core/authenticity.h"

#include "updater/core/run_counters.h"
#include "updater/core/update_script.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <memory>

namespace {

// Deleters so the OpenSSL objects are freed on every return path.
struct TPKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Accepts exactly 64 hexadecimal characters in either case, the length of a SHA-256 digest written
// in hex.
bool IsHexDigest(const QString& text) {
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= 'a' && c.toLower() <= 'f'))
            return false;
    return true;
}

// Names where the bytes really came from when a redirect took them off https://.
QString RedirectedText(const TFetchOrigin& origin) {
    // An empty final address is shown as an unknown address.
    return QString("was redirected away from https:// (it arrived from %1)")
        .arg(origin.FinalAddress.isEmpty() ? QStringLiteral("an unknown address")
                                           : origin.FinalAddress);
}

} // namespace

// For a fetch without redirects, the requested and final addresses are the same, and https follows
// from the scheme.
TFetchOrigin DirectOrigin(const QString& address) {
    return {address, address, IsHttpsAddress(address)};
}

bool VerifyEd25519(const QByteArray& message, const QByteArray& signature,
                   const QByteArray& publicKey32) {
    // Ed25519 signatures are 64 bytes and public keys 32; other sizes, including the empty result
    // of a failed decode, are refused before OpenSSL is called.
    if (signature.size() != 64 || publicKey32.size() != 32)
        return false;
    std::unique_ptr<EVP_PKEY, TPKeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey32.constData()),
        size_t(publicKey32.size())));
    std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so verification uses the one-shot call with a null digest
    // type over the whole message.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

QString Sha256Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

bool IsHttpsAddress(const QString& url) {
    return url.startsWith("https://", Qt::CaseInsensitive);
}

QByteArray DecodeSignature(const QByteArray& signatureFile) {
    // A 64-byte file is taken as the raw signature; anything else must be base64 of exactly 64
    // bytes, or an empty array results.
    if (signatureFile.size() == 64)
        return signatureFile;
    const auto decoded = QByteArray::fromBase64Encoding(signatureFile.trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 64 ? *decoded : QByteArray();
}

QByteArray PublisherKey(const TSettingsFile& settings) {
    // PublisherKey= in section [Security] must be base64 of exactly 32 bytes; any other content
    // yields an empty key.
    const QByteArray text = settings.ReadString("Security", "PublisherKey").trimmed().toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32 ? *decoded : QByteArray();
}

QByteArray ReadPublisherKey() {
    TSettingsFile settings(TolvarSettingsPath());
    // An unreadable settings file also yields an empty key.
    return settings.Load() ? PublisherKey(settings) : QByteArray();
}

bool ScriptNeedsTrust(const QStringList& lines) {
    // A campaign script always needs trust.
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("*CampaignOriginator")))
        return true;
    // Parsing with empty placeholders is enough to see what each block would do.
    TUpdateScript script(lines, TPlaceholders{}, QString());
    while (const auto parsed = script.NextBlock()) {
        const TUpdateBlock& block = parsed->Block;
        if (block.HasTransfer() || !block.ExecBefore.isEmpty() || !block.ExecAfter.isEmpty() ||
            !block.MoveFiles.isEmpty() || !block.CampaignManager.isEmpty())
            return true;
        // Any block but a message moves the run counters of its section, which decide which
        // later blocks are skipped, and may post a form or ask for a restart.
        if (!block.OnlyShowsMessage())
            return true;
    }
    // Only a script made of message-only blocks, or an empty one, may run without trust.
    return false;
}

TAuthDecision AuthenticateScript(const TFetchOrigin& origin, const QByteArray& script,
                                 const QByteArray& signatureFile, const QByteArray& publisherKey) {
    const QString& url = origin.Address;
    TAuthDecision decision;
    const bool signedScript = !signatureFile.isEmpty();
    // A usable key makes the signature decisive, so a bad signature is refused even when the
    // script came over https.
    if (signedScript && publisherKey.size() == 32) {
        decision.Ok = VerifyEd25519(script, DecodeSignature(signatureFile), publisherKey);
        if (!decision.Ok)
            decision.Refusal = QString("The signature of the update script %1 does not match the "
                                       "script and the publisher's key. The script was not used.")
                                   .arg(url);
    } else if (origin.OverHttps) {
        // Without a signature and usable key pair, https delivery alone is enough.
        decision.Ok = true;
    } else if (signedScript) {
        // A signature with no usable key to check it is refused when the script did not come over
        // https.
        decision.Refusal = QString("The update script %1 is signed, but no valid publisher key "
                                   "(PublisherKey= in section [Security] of %2) is set to check "
                                   "it. The script was not used.")
                               .arg(url, TolvarSettingsPath());
    } else if (IsHttpsAddress(url)) {
        // An https address whose fetch did not stay on https was redirected.
        decision.Refusal = QString("The update script %1 %2 and carries no signature (%1.sig). "
                                   "The script was not used.")
                               .arg(url, RedirectedText(origin));
    } else {
        decision.Refusal = QString("The update script %1 was not fetched over https:// and "
                                   "carries no signature (%1.sig). The script was not used.")
                               .arg(url);
    }
    return decision;
}

TAuthDecision AuthenticatePayload(const TFetchOrigin& origin, const QByteArray& data,
                                  const QString& expectedSha256Hex) {
    const QString& url = origin.Address;
    TAuthDecision decision;
    const QString expected = expectedSha256Hex.trimmed();
    // A digest given by the script takes precedence over the transport: a mismatch is refused even
    // over https, and a case-insensitive match is accepted over http.
    if (!expected.isEmpty()) {
        if (!IsHexDigest(expected)) {
            decision.Refusal = QString("The SHA256= value '%1' given for %2 is not a SHA-256 "
                                       "digest. The file was not installed.")
                                   .arg(expected, url);
        } else if (Sha256Hex(data).compare(expected, Qt::CaseInsensitive) != 0) {
            decision.Refusal = QString("The file %1 does not match the SHA256= digest given by "
                                       "the script. The file was not installed.")
                                   .arg(url);
        } else {
            decision.Ok = true;
        }
        return decision;
    }
    // Without a digest, only https delivery lets the file through.
    if (origin.OverHttps) {
        decision.Ok = true;
        return decision;
    }
    if (IsHttpsAddress(url))
        decision.Refusal = QString("The file %1 %2 and the script gives no SHA256= digest for "
                                   "it. The file was not installed.")
                               .arg(url, RedirectedText(origin));
    else
        decision.Refusal = QString("The file %1 was not fetched over https:// and the script "
                                   "gives no SHA256= digest for it. The file was not installed.")
                               .arg(url);
    return decision;
}
