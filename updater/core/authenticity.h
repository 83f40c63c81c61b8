#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TSettingsFile;

// A script that installs files or runs commands is trusted only when it came over https:// (curl
// verifies the certificate) or carries a detached Ed25519 signature, fetched from the script's
// address + ".sig", made with the publisher's key from tolvar.ini ([Security] PublisherKey=,
// base64 of the 32-byte raw public key). Each file or archive it installs must in turn come over
// https:// or match the "SHA256=" digest the trusted script gives for it.

struct TAuthDecision {
    bool Ok = false;
    QString Refusal; // why the script or file is not used; empty when Ok
};

// Where downloaded bytes came from. A certificate check vouches for them only when the address
// asked for and every address a redirect led to were https://: one plain http:// step lets
// anyone on the way choose where the rest of the chain goes.
struct TFetchOrigin {
    QString Address;      // as asked for
    QString FinalAddress; // where the bytes came from after redirects
    bool OverHttps = false;
};

// An origin without redirects.
TFetchOrigin DirectOrigin(const QString& address);

bool VerifyEd25519(const QByteArray& message, const QByteArray& signature,
                   const QByteArray& publicKey32);

QString Sha256Hex(const QByteArray& data); // lower case

bool IsHttpsAddress(const QString& url);

// A signature file holds the 64 raw bytes or their base64 text; anything else gives empty.
QByteArray DecodeSignature(const QByteArray& signatureFile);

// The raw 32-byte key from the settings file, or empty when none or not a valid key.
QByteArray PublisherKey(const TSettingsFile& settings);
QByteArray ReadPublisherKey(); // from the file at TolvarSettingsPath()

// True when the script can change the machine or send the user somewhere: it installs files,
// runs commands, registers moves, moves the run counters, posts a form, asks for a restart,
// hands over to a campaign script, or is a campaign script itself (announcements are opened
// with the desktop's opener). Only a script whose every block just shows a message needs none.
bool ScriptNeedsTrust(const QStringList& lines);

// signatureFile is the content of the ".sig" file, empty when there was none. A signature that
// can be checked must be valid, also for a script fetched over https://.
TAuthDecision AuthenticateScript(const TFetchOrigin& origin, const QByteArray& script,
                                 const QByteArray& signatureFile, const QByteArray& publisherKey);

// expectedSha256Hex is the script's "SHA256=" value for this file, empty when it gave none. A
// digest given is always checked, also for a file fetched over https://.
TAuthDecision AuthenticatePayload(const TFetchOrigin& origin, const QByteArray& data,
                                  const QString& expectedSha256Hex);
