#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// The block cipher of enciphered roster (kve) and personal profile (kvp) files: a 128-bit
// cipher on the design of CAST-256 with the CAST-128 S-boxes. It departs from CAST-256 in its
// byte order, schedule constants and round-key roles; files written by earlier builds can be
// read only while every one of those departures is kept.

inline constexpr int kCipherKeyLength = 32;
inline constexpr int kCipherBlockSize = 16;

// Characters alternately from the password and the key pad, password first, until the key is
// kCipherKeyLength characters long or both run out. An empty password gives the key pad.
QString MakeCipherKey(const QString& password, const QString& keyPad);

// The 32 key bytes of a key string: the byte 32 (the length of the blank-padded key) followed by
// its first 31 characters in Windows-1252, so a password gives the same key on every platform.
QByteArray CipherKeyBytes(const QString& key);

class TCipher {
public:
    void SetKey(const QString& key);
    void EncipherBlock(quint8* block16) const;
    void DecipherBlock(quint8* block16) const;

private:
    quint32 fMask[12][4] = {};
    quint32 fRot[12][4] = {};
};

// Constants of the key schedule: Tr serves as the mask and Tm as the rotation.
struct TCipherSchedule {
    quint32 Tm[24][8];
    quint32 Tr[24][8];
};
const TCipherSchedule& CipherSchedule();
// Entry index of S-box box (1..4).
quint32 CastSBox(int box, int index);

// The enciphered layout: the plaintext padded with p blanks to whole blocks, each block
// enciphered on its own, then one byte holding p. An empty plaintext gives the single byte 0.
QByteArray EncipherBytes(const QByteArray& plain, const QString& password);
// Empty when the data cannot be an enciphered text (its size is not a whole number of blocks
// plus one, or its final byte is not a possible padding). A wrong password is not detected.
std::optional<QByteArray> DecipherBytes(const QByteArray& data, const QString& password);

// False, without touching dest, when the source is missing or unreadable, dest's folder cannot
// be created, or dest cannot be written; dest is replaced as a whole.
bool EncipherFileWithPassword(const QString& source, const QString& dest, const QString& password);
// Also false when the source cannot hold an enciphered text.
bool DecipherFileWithPassword(const QString& source, const QString& dest, const QString& password);

// Machine settings (section Security of the machine configuration) with built-in defaults; a
// key pad setting that is not exactly 32 characters long is ignored.
QString CipherKeyPad();
QString ProfilePassword();
