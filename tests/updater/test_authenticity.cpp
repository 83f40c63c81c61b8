/*
 * Checks the update-authenticity rules: the SHA-256 and Ed25519 primitives, how a detached
 * signature file is decoded, which scripts need trust, reading the publisher key from settings,
 * and the accept-or-refuse tables for scripts and downloaded payloads. Each table row pairs an
 * origin (plain http, https, or https redirected to http) with the bytes and proof supplied, and
 * gives the expected verdict and a piece of the refusal text. Together the rows show the rule: a
 * valid signature or digest is enough on any origin; https alone is enough only when no proof is
 * given and the fetch stayed on https; and a proof that is given but wrong is refused even over
 * https.
 */
#include "tests/updater/test_key.h"
#include "updater/core/authenticity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Only these bytes matter here: they are signed and tampered with, never run.
const QByteArray kScript = "[1]\r\nFilename=tool.exe\r\nSHA256=00\r\nExecAfter=tool.exe\r\n";

TEST(UpdateAuthCrypto, Sha256OfKnownText) {
    // Checks a fixed expected digest, in lower-case hex, for the three bytes abc.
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
    // The same signature checked against another message must fail, so a verifier that ignored the
    // message would not pass.
    EXPECT_FALSE(VerifyEd25519("x", signature, key));
}

TEST(UpdateAuthCrypto, SignatureChecks) {
    TTestKey key;
    TTestKey other;
    const QByteArray signature = key.Sign(kScript);
    // Ed25519 signatures are 64 bytes and public keys 32; the shortened cases below are one byte
    // under each.
    ASSERT_EQ(signature.size(), 64);
    ASSERT_EQ(key.Public().size(), 32);
    EXPECT_TRUE(VerifyEd25519(kScript, signature, key.Public()));

    QByteArray tamperedScript = kScript;
    // Changing one byte of the script, or flipping one bit of the signature, must each break
    // verification.
    tamperedScript[5] = 'X';
    QByteArray tamperedSignature = signature;
    tamperedSignature[10] = char(tamperedSignature[10] ^ 1);
    EXPECT_FALSE(VerifyEd25519(tamperedScript, signature, key.Public()));
    EXPECT_FALSE(VerifyEd25519(kScript, tamperedSignature, key.Public()));
    EXPECT_FALSE(VerifyEd25519(kScript, signature, other.Public()));
    // A 63-byte signature or a 31-byte key must be refused.
    EXPECT_FALSE(VerifyEd25519(kScript, signature.left(63), key.Public()));
    EXPECT_FALSE(VerifyEd25519(kScript, signature, key.Public().left(31)));
}

TEST(UpdateAuthCrypto, SignatureFileForms) {
    const QByteArray raw = QByteArray(64, '\x07');
    // A 64-byte file is taken as the raw signature, and base64 text with a trailing CRLF decodes
    // to the same bytes. Text of the wrong length, or text that is not base64, gives an empty
    // result.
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
    // Renaming the file changes the signed bytes, so the original signature no longer fits.
    tampered.replace("tool.exe", "evil.exe");
    const TFetchOrigin http = DirectOrigin("http://updates.example.org/kestrova.txt");
    const TFetchOrigin https = DirectOrigin("https://updates.example.org/kestrova.txt");
    // Requested over https, but the fetch ended at a plain http mirror address.
    const TFetchOrigin leftHttps = {https.Address, "http://mirror.example.net/kestrova.txt", false};

    struct TCase {
        const char* What;
        TFetchOrigin Url;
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
        {"redirected off https, no signature",
         leftHttps,
         kScript,
         {},
         key.Public(),
         false,
         "was redirected away from https:// (it arrived from http://mirror.example.net/"},
        {"redirected off https, signed", leftHttps, kScript, good, key.Public(), true, ""},
        {"redirected off https, bad signature", leftHttps, kScript, "garbage", key.Public(), false,
         "does not match"},
    };
    for (const TCase& c : cases) {
        // Each row checks three things: the verdict, that refusal text exists exactly when the
        // script is refused, and that the text holds the expected piece. An empty piece is
        // contained in any text, so accepted rows pass that last check.
        const TAuthDecision d = AuthenticateScript(c.Url, c.Script, c.Signature, c.Key);
        EXPECT_EQ(d.Ok, c.Ok) << c.What;
        EXPECT_EQ(d.Refusal.isEmpty(), c.Ok) << c.What;
        EXPECT_TRUE(d.Refusal.contains(c.RefusalPart)) << c.What << ": " << d.Refusal.toStdString();
    }
}

TEST(UpdateAuthScript, ScriptsThatActNeedTrust) {
    const struct {
        const char* Script;
        bool Needs;
    } cases[] = {
        {"[1]\nMessage=News|today\nFinalMessage=bye\nReboot\n", false},
        {"", false},
        {"[1]\nMessage=x\n[2]\nFilename=a.bin\n", true},
        {"[1]\nZipfile=a.zip\n", true},
        {"[1]\nExecBefore=/bin/true\n", true},
        {"[1]\nExecAfter=/bin/true\n", true},
        {"[1]\nMoveFileEx=/a|/b\n", true},
        {"[1]\nCampaignManager=http://c/x.txt\n", true},
        {"*CampaignOriginator\nURL=http://x\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptNeedsTrust(QString(c.Script).split('\n')), c.Needs) << c.Script;
}

TEST(UpdateAuthScript, PublisherKeyFromSettings) {
    QTemporaryDir dir;
    // Settings are read from the folder this variable names, so the test points it at an empty
    // temporary folder and clears it at the end.
    qputenv("KESTROVA_USER_CONFIG_DIR", dir.path().toLocal8Bit());
    TTestKey key;
    const auto writeIni = [&](const QByteArray& value) {
        QFile ini(QDir(dir.path()).filePath("tolvar.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Counters]\r\nCounter=3\r\n[Security]\r\nPublisherKey=" + value + "\r\n");
    };
    // With no file there is no key; a value that decodes to 31 bytes, or that is not base64, also
    // reads as no key.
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
    const TFetchOrigin http = DirectOrigin("http://updates.example.org/tool.exe");
    const TFetchOrigin https = DirectOrigin("https://updates.example.org/tool.exe");
    const TFetchOrigin leftHttps = {https.Address, "http://mirror.example.net/tool.exe", false};
    struct TCase {
        TFetchOrigin Url;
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
        {leftHttps, {}, false, "was redirected away from https:// (it arrived from http://mirror"},
        {leftHttps, digest, true, ""},
    };
    for (const TCase& c : cases) {
        // Over plain http a matching digest is required, in either letter case. Over https no
        // digest is needed, but one that is given must still match. A 63-character digest is
        // refused as malformed, and a redirect off https needs the digest.
        const TAuthDecision d = AuthenticatePayload(c.Url, data, c.Digest);
        EXPECT_EQ(d.Ok, c.Ok) << c.Url.FinalAddress.toStdString() << " " << c.Digest.toStdString();
        EXPECT_TRUE(d.Refusal.contains(c.RefusalPart)) << d.Refusal.toStdString();
    }
}

} // namespace
