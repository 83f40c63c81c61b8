#pragma once

#include <QByteArray>
#include <QString>

// A script that installs files or runs commands is trusted only when it came over https:// (curl
// verifies the certificate) or carries a detached Ed25519 signature, fetched from the script's
// address + ".sig", made with the publisher's key from tolvar.ini ([Security] PublisherKey=,
// base64 of the 32-byte raw public key). Each file or archive it installs must in turn come over
// https:// or match the "SHA256=" digest the trusted script gives for it.

struct TAuthDecision {
    bool Ok = false;
    QString Refusal; // why the script or file is not used; empty when Ok
};

bool VerifyEd25519(const QByteArray& message, const QByteArray& signature,
                   const QByteArray& publicKey32);

QString Sha256Hex(const QByteArray& data); // lower case

bool IsHttpsAddress(const QString& url);

// A signature file holds the 64 raw bytes or their base64 text; anything else gives empty.
QByteArray DecodeSignature(const QByteArray& signatureFile);

// The raw 32-byte key from the settings file, or empty when none or not a valid key.
QByteArray ReadPublisherKey();

// signatureFile is the content of the ".sig" file, empty when there was none. A signature that
// can be checked must be valid, also for a script fetched over https://.
TAuthDecision AuthenticateScript(const QString& url, const QByteArray& script,
                                 const QByteArray& signatureFile, const QByteArray& publisherKey);

// expectedSha256Hex is the script's "SHA256=" value for this file, empty when it gave none. A
// digest given is always checked, also for a file fetched over https://.
TAuthDecision AuthenticatePayload(const QString& url, const QByteArray& data,
                                  const QString& expectedSha256Hex);
