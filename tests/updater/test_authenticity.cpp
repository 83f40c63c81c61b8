#include "updater/core/authenticity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

namespace {

// A key pair made for the test run; no private key is ever stored.
class TTestKey {
public:
    TTestKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
            EVP_PKEY_keygen(ctx, &fKey);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TTestKey() { EVP_PKEY_free(fKey); }
    TTestKey(const TTestKey&) = delete;
    TTestKey& operator=(const TTestKey&) = delete;

    QByteArray Public() const {
        QByteArray raw(32, '\0');
        size_t size = 32;
        if (!fKey || EVP_PKEY_get_raw_public_key(fKey, reinterpret_cast<unsigned char*>(raw.data()),
                                                 &size) != 1)
            return {};
        return raw;
    }
    QByteArray Sign(const QByteArray& message) const {
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        const bool ok =
            fKey && ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, fKey) == 1 &&
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(message.constData()),
                           size_t(message.size())) == 1;
        EVP_MD_CTX_free(ctx);
        return ok ? signature : QByteArray();
    }

private:
    EVP_PKEY* fKey = nullptr;
};

const QByteArray kScript = "[1]\r\nFilename=tool.exe\r\nSHA256=00\r\nExecAfter=tool.exe\r\n";

TEST(UpdateAuthCrypto, Sha256OfKnownText) {
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(UpdateAuthCrypto, PublishedEd25519VectorVerifies) {
    // First test vector for Ed25519 (empty message), so keys made by other tools are understood.
    const QByteArray key =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray signature =
        QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                            "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(VerifyEd25519({}, signature, key));
    EXPECT_FALSE(VerifyEd25519("x", signature, key));
}

TEST(UpdateAuthCrypto, SignatureChecks) {
    TTestKey key;
    TTestKey other;
    const QByteArray signature = key.Sign(kScript);
    ASSERT_EQ(signature.size(), 64);
    ASSERT_EQ(key.Public().size(), 32);
    EXPECT_TRUE(VerifyEd25519(kScript, signature, key.Public()));

    QByteArray tamperedScript = kScript;
    tamperedScript[5] = 'X';
    QByteArray tamperedSignature = signature;
    tamperedSignature[10] = char(tamperedSignature[10] ^ 1);
    EXPECT_FALSE(VerifyEd25519(tamperedScript, signature, key.Public()));
    EXPECT_FALSE(VerifyEd25519(kScript, tamperedSignature, key.Public()));
    EXPECT_FALSE(VerifyEd25519(kScript, signature, other.Public()));
    EXPECT_FALSE(VerifyEd25519(kScript, signature.left(63), key.Public()));
    EXPECT_FALSE(VerifyEd25519(kScript, signature, key.Public().left(31)));
}

TEST(UpdateAuthCrypto, SignatureFileForms) {
    const QByteArray raw = QByteArray(64, '\x07');
    EXPECT_EQ(DecodeSignature(raw), raw);
    EXPECT_EQ(DecodeSignature(raw.toBase64() + "\r\n"), raw);
    EXPECT_TRUE(DecodeSignature(QByteArray(63, 'a')).isEmpty());
    EXPECT_TRUE(DecodeSignature("not*base64").isEmpty());
}

TEST(UpdateAuthScript, DecisionTable) {
    TTestKey key;
    TTestKey other;
    const QByteArray good = key.Sign(kScript);
    QByteArray tampered = kScript;
    tampered.replace("tool.exe", "evil.exe");
    const QString http = "http://updates.example.org/kestrova.txt";
    const QString https = "https://updates.example.org/kestrova.txt";

    struct TCase {
        const char* What;
        QString Url;
        QByteArray Script;
        QByteArray Signature;
        QByteArray Key;
        bool Ok;
        const char* RefusalPart;
    };
    const TCase cases[] = {
        {"raw signature over http", http, kScript, good, key.Public(), true, ""},
        {"base64 signature over http", http, kScript, good.toBase64(), key.Public(), true, ""},
        {"tampered script", http, tampered, good, key.Public(), false, "does not match"},
        {"wrong key", http, kScript, good, other.Public(), false, "does not match"},
        {"bad signature over https", https, kScript, "garbage", key.Public(), false,
         "does not match"},
        {"no signature over http",
         http,
         kScript,
         {},
         key.Public(),
         false,
         "was not fetched over https:// and carries no signature"},
        {"no signature over https", https, kScript, {}, key.Public(), true, ""},
        {"signature but no key over http",
         http,
         kScript,
         good,
         {},
         false,
         "no valid publisher key"},
        {"signature but no key over https", https, kScript, good, {}, true, ""},
    };
    for (const TCase& c : cases) {
        const TAuthDecision d = AuthenticateScript(c.Url, c.Script, c.Signature, c.Key);
        EXPECT_EQ(d.Ok, c.Ok) << c.What;
        EXPECT_EQ(d.Refusal.isEmpty(), c.Ok) << c.What;
        EXPECT_TRUE(d.Refusal.contains(c.RefusalPart)) << c.What << ": " << d.Refusal.toStdString();
    }
}

TEST(UpdateAuthScript, PublisherKeyFromSettings) {
    QTemporaryDir dir;
    qputenv("KESTROVA_USER_CONFIG_DIR", dir.path().toLocal8Bit());
    TTestKey key;
    const auto writeIni = [&](const QByteArray& value) {
        QFile ini(QDir(dir.path()).filePath("tolvar.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Counters]\r\nCounter=3\r\n[Security]\r\nPublisherKey=" + value + "\r\n");
    };
    EXPECT_TRUE(ReadPublisherKey().isEmpty());
    writeIni(key.Public().toBase64());
    EXPECT_EQ(ReadPublisherKey(), key.Public());
    writeIni(key.Public().left(31).toBase64());
    EXPECT_TRUE(ReadPublisherKey().isEmpty());
    writeIni("@@not base64@@");
    EXPECT_TRUE(ReadPublisherKey().isEmpty());
    qunsetenv("KESTROVA_USER_CONFIG_DIR");
}

TEST(UpdateAuthPayload, DigestOrHttps) {
    const QByteArray data = "payload bytes";
    const QString digest = Sha256Hex(data);
    const QString other = Sha256Hex("other bytes");
    const QString http = "http://updates.example.org/tool.exe";
    const QString https = "https://updates.example.org/tool.exe";
    struct TCase {
        QString Url;
        QString Digest;
        bool Ok;
        const char* RefusalPart;
    };
    const TCase cases[] = {
        {http, digest, true, ""},
        {http, digest.toUpper(), true, ""},
        {http, other, false, "does not match the SHA256= digest"},
        {http, {}, false, "gives no SHA256= digest"},
        {https, {}, true, ""},
        {https, other, false, "does not match the SHA256= digest"},
        {http, digest.left(63), false, "is not a SHA-256 digest"},
    };
    for (const TCase& c : cases) {
        const TAuthDecision d = AuthenticatePayload(c.Url, data, c.Digest);
        EXPECT_EQ(d.Ok, c.Ok) << c.Url.toStdString() << " " << c.Digest.toStdString();
        EXPECT_TRUE(d.Refusal.contains(c.RefusalPart)) << d.Refusal.toStdString();
    }
}

} // namespace
