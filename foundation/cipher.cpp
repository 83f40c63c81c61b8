/*
 * Implements the block cipher of enciphered files, builds its key from a password and a key pad,
 * and wraps it in byte-array and file transforms. MakeCipherKey interleaves a password with the
 * key pad, CipherKeyBytes turns the result into 32 key bytes, and TCipher::SetKey expands those
 * with the shared constant schedule from CipherSchedule into twelve quad-rounds of round keys.
 * EncipherBytes and DecipherBytes pad to whole 16-byte blocks, pass each block through
 * EncipherBlock or DecipherBlock on its own, and carry the padding count in a trailing byte.
 * TransformFile provides the read, check and atomic-write path around them, and the Security
 * machine settings can replace the built-in key pad and profile password.
 */
#include "foundation/cipher.h"

#include <QFileInfo>
#include <functional>

#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "foundation/utils.h"

namespace {

#include "foundation/cast_sboxes.inc"

// Exactly kCipherKeyLength characters long, the same length CipherKeyPad requires of any
// replacement from the settings.
const QString kBuiltInKeyPad = QStringLiteral("Qm4Tz8#Lw2Xr7!Nc5Vb1@Hs9Pk3$Jd6G");
const QString kBuiltInProfilePassword = QStringLiteral("QK7MR215TBXVHL");

// Rotates left by the low five bits of count; a count of 0, or any multiple of 32, returns v
// unchanged, because shifting a 32-bit value by 32 would be undefined.
inline quint32 Rotl(quint32 v, quint32 count) {
    count &= 31;
    return count == 0 ? v : (v << count) | (v >> (32 - count));
}

// The byte order inside the f-functions is the reverse of CAST-256's: the first S-box takes the
// least significant byte.
inline quint32 S1(quint32 i) {
    return kCastS[0][i & 0xFF];
}
inline quint32 S2(quint32 i) {
    return kCastS[1][(i >> 8) & 0xFF];
}
inline quint32 S3(quint32 i) {
    return kCastS[2][(i >> 16) & 0xFF];
}
inline quint32 S4(quint32 i) {
    return kCastS[3][i >> 24];
}

// The three round functions differ in how the data meets the key word before rotating (add, xor,
// subtract) and in how the four S-box outputs are combined; all arithmetic wraps modulo 2^32.
inline quint32 F1(quint32 d, quint32 mask, quint32 rot) {
    const quint32 i = Rotl(mask + d, rot);
    return ((S1(i) ^ S2(i)) - S3(i)) + S4(i);
}

inline quint32 F2(quint32 d, quint32 mask, quint32 rot) {
    const quint32 i = Rotl(mask ^ d, rot);
    return ((S1(i) - S2(i)) + S3(i)) ^ S4(i);
}

inline quint32 F3(quint32 d, quint32 mask, quint32 rot) {
    const quint32 i = Rotl(mask - d, rot);
    return ((S1(i) + S2(i)) ^ S3(i)) - S4(i);
}

// Tr starts at 19 and advances by 17 modulo 32, giving 19, 4, 21, 6, and so on; Tm is used as a
// rotation count, so its first entry 0x5A827999 rotates by its low five bits, 25, and the later
// entries rotate by 0 or 1.
TCipherSchedule BuildSchedule() {
    TCipherSchedule s{};
    qint32 cm = 0x5A827999;
    const qint32 mm = 0x6ED9EBA1;
    quint32 cr = 19;
    const quint32 mr = 17;
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 8; ++j) {
            s.Tm[i][j] = static_cast<quint32>(cm);
            // The remainder (not the sum) is what earlier builds kept, so Tm is 0x5A827999
            // followed by 0, 1, 0, 1, ...
            const auto sum =
                static_cast<qint32>(static_cast<quint32>(cm) + static_cast<quint32>(mm));
            cm = sum % 2;
            s.Tr[i][j] = cr;
            cr = (cr + mr) % 32;
        }
    }
    return s;
}

// Little-endian: byte 0 is the least significant, and StoreWord writes the same layout back, so
// blocks round-trip whatever the host's byte order.
quint32 LoadWord(const quint8* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void StoreWord(quint8* p, quint32 v) {
    p[0] = quint8(v);
    p[1] = quint8(v >> 8);
    p[2] = quint8(v >> 16);
    p[3] = quint8(v >> 24);
}

// Reads the machine (hkLocalMachine) configuration, section Security under the product key, and
// gives def when the name is not set there.
QString SecuritySetting(const QString& name, const QString& def) {
    return ConfigFiles().GetSetting(hkLocalMachine, ProductKey() + QStringLiteral("Security"), def,
                                    name);
}

// Pads with blanks rather than zeros; DecipherBytes removes exactly the count stored in the
// trailing byte, so blanks that ended the plaintext survive the round trip.
QByteArray PadBlanks(const QByteArray& plain, int pad) {
    QByteArray padded = plain;
    padded.append(pad, ' ');
    return padded;
}

} // namespace

// Example: password "ab" with a 32-character pad gives "a", pad[0], "b", pad[1], then pad[2]
// onward until 32 characters; a password of 32 or more characters contributes only its first 16,
// and the pad fills the other 16.
QString MakeCipherKey(const QString& password, const QString& keyPad) {
    QString key;
    qsizetype p = 0;
    qsizetype k = 0;
    while (key.size() < kCipherKeyLength && (p < password.size() || k < keyPad.size())) {
        if (p < password.size())
            key.append(password.at(p++));
        if (key.size() < kCipherKeyLength && k < keyPad.size())
            key.append(keyPad.at(k++));
    }
    return key;
}

QByteArray CipherKeyBytes(const QString& key) {
    // A key shorter than 32 characters is padded with blanks and a longer one is cut, before the
    // first 31 characters are kept behind the length byte.
    QString padded = key.left(kCipherKeyLength);
    padded = padded.leftJustified(kCipherKeyLength, ' ');
    // The key bytes are laid out like a length-prefixed string of at most 32 characters, so the
    // 32nd character never takes part.
    QByteArray bytes(1, char(kCipherKeyLength));
    bytes.append(ToWindows1252(padded.left(kCipherKeyLength - 1)));
    return bytes;
}

const TCipherSchedule& CipherSchedule() {
    // Built once on first use as a function-local static, which the language initialises only once
    // even when the first calls are concurrent.
    static const TCipherSchedule schedule = BuildSchedule();
    return schedule;
}

quint32 CastSBox(int box, int index) {
    // Box numbers are 1-based here while kCastS is 0-based; the assertion is checked only in debug
    // builds.
    Q_ASSERT(box >= 1 && box <= 4 && index >= 0 && index < 256);
    return kCastS[box - 1][index];
}

// Two octaves over the eight key words, using schedule rows 2i and 2i+1, run before each of the
// twelve quad-rounds; the words as they stand then give that quad-round's keys, so the later
// rounds depend on all the earlier stirring.
void TCipher::SetKey(const QString& key) {
    const QByteArray bytes = CipherKeyBytes(key);
    const auto* kb = reinterpret_cast<const quint8*>(bytes.constData());
    quint32 a = LoadWord(kb), b = LoadWord(kb + 4), c = LoadWord(kb + 8), d = LoadWord(kb + 12);
    quint32 e = LoadWord(kb + 16), f = LoadWord(kb + 20), g = LoadWord(kb + 24);
    quint32 h = LoadWord(kb + 28);

    const TCipherSchedule& s = CipherSchedule();
    // In every call Tr is the value combined with the data and Tm the rotation count.
    auto octave = [&](int i) {
        const quint32* tr = s.Tr[i];
        const quint32* tm = s.Tm[i];
        g ^= F1(h, tr[0], tm[0]);
        f ^= F2(g, tr[1], tm[1]);
        e ^= F3(f, tr[2], tm[2]);
        d ^= F1(e, tr[3], tm[3]);
        c ^= F2(d, tr[4], tm[4]);
        b ^= F3(c, tr[5], tm[5]);
        a ^= F1(b, tr[6], tm[6]);
        h ^= F2(a, tr[7], tm[7]);
    };
    for (int i = 0; i < 12; ++i) {
        octave(2 * i);
        octave(2 * i + 1);
        // fMask keeps only five bits of a, c, e and g, and fRot keeps b, d, f and h whole; the
        // block functions pass fMask as the value combined with the data and fRot as the rotation,
        // of which Rotl uses the low five bits.
        fMask[i][0] = a & 31;
        fMask[i][1] = c & 31;
        fMask[i][2] = e & 31;
        fMask[i][3] = g & 31;
        fRot[i][0] = b;
        fRot[i][1] = d;
        fRot[i][2] = f;
        fRot[i][3] = h;
    }
}

void TCipher::EncipherBlock(quint8* block16) const {
    quint32 a = LoadWord(block16), b = LoadWord(block16 + 4), c = LoadWord(block16 + 8);
    quint32 d = LoadWord(block16 + 12);
    // The first six quad-rounds update c, b, a, d in that order and the last six update them in
    // the reverse order d, a, b, c; each step xors one word with a round function of its
    // neighbour.
    for (int i = 0; i < 6; ++i) {
        c ^= F1(d, fMask[i][0], fRot[i][0]);
        b ^= F2(c, fMask[i][1], fRot[i][1]);
        a ^= F3(b, fMask[i][2], fRot[i][2]);
        d ^= F1(a, fMask[i][3], fRot[i][3]);
    }
    for (int i = 6; i < 12; ++i) {
        d ^= F1(a, fMask[i][3], fRot[i][3]);
        a ^= F3(b, fMask[i][2], fRot[i][2]);
        b ^= F2(c, fMask[i][1], fRot[i][1]);
        c ^= F1(d, fMask[i][0], fRot[i][0]);
    }
    StoreWord(block16, a);
    StoreWord(block16 + 4, b);
    StoreWord(block16 + 8, c);
    StoreWord(block16 + 12, d);
}

void TCipher::DecipherBlock(quint8* block16) const {
    quint32 a = LoadWord(block16), b = LoadWord(block16 + 4), c = LoadWord(block16 + 8);
    quint32 d = LoadWord(block16 + 12);
    // Undoes EncipherBlock by replaying its steps from last to first: an xor step is its own
    // inverse once the word it reads holds the same value again, so both the round order and the
    // step order inside each round are reversed.
    for (int i = 11; i >= 6; --i) {
        c ^= F1(d, fMask[i][0], fRot[i][0]);
        b ^= F2(c, fMask[i][1], fRot[i][1]);
        a ^= F3(b, fMask[i][2], fRot[i][2]);
        d ^= F1(a, fMask[i][3], fRot[i][3]);
    }
    for (int i = 5; i >= 0; --i) {
        d ^= F1(a, fMask[i][3], fRot[i][3]);
        a ^= F3(b, fMask[i][2], fRot[i][2]);
        b ^= F2(c, fMask[i][1], fRot[i][1]);
        c ^= F1(d, fMask[i][0], fRot[i][0]);
    }
    StoreWord(block16, a);
    StoreWord(block16 + 4, b);
    StoreWord(block16 + 8, c);
    StoreWord(block16 + 12, d);
}

QByteArray EncipherBytes(const QByteArray& plain, const QString& password) {
    TCipher cipher;
    cipher.SetKey(MakeCipherKey(password, CipherKeyPad()));
    // The pad count lies in 0..15: 20 bytes give (16 - 4) % 16 = 12 blanks and 32 bytes give 0, so
    // a whole number of blocks never gets a full extra block.
    const int pad = int((kCipherBlockSize - plain.size() % kCipherBlockSize) % kCipherBlockSize);
    QByteArray out = PadBlanks(plain, pad);
    auto* data = reinterpret_cast<quint8*>(out.data());
    for (qsizetype at = 0; at < out.size(); at += kCipherBlockSize)
        cipher.EncipherBlock(data + at);
    // The trailing count makes the output one byte longer than a multiple of the block size, so 20
    // bytes become 33.
    out.append(char(pad));
    return out;
}

std::optional<QByteArray> DecipherBytes(const QByteArray& data, const QString& password) {
    // Only sizes of the form 16k + 1 pass, so an empty array or a 32-byte array is refused here.
    if (data.size() % kCipherBlockSize != 1)
        return std::nullopt;
    const int pad = static_cast<quint8>(data.back());
    const qsizetype blocksSize = data.size() - 1;
    // pad > blocksSize matters only for the single-byte form, where only a pad of 0 is accepted
    // and the result is empty.
    if (pad >= kCipherBlockSize || pad > blocksSize)
        return std::nullopt;
    TCipher cipher;
    cipher.SetKey(MakeCipherKey(password, CipherKeyPad()));
    QByteArray out = data.left(blocksSize);
    auto* bytes = reinterpret_cast<quint8*>(out.data());
    for (qsizetype at = 0; at < out.size(); at += kCipherBlockSize)
        cipher.DecipherBlock(bytes + at);
    out.chop(pad);
    return out;
}

namespace {

// Shared by both file functions. It reads the whole source, applies transform, and writes dest
// only when every earlier step has succeeded, logging each failure under label.
bool TransformFile(const QString& source, const QString& dest, const char* label,
                   const std::function<std::optional<QByteArray>(const QByteArray&)>& transform) {
    if (!QFileInfo(source).isFile() || !ForceFolderFor(dest))
        return false;
    QString error;
    auto input = ReadWholeFile(source, &error);
    if (!input) {
        DebugLog(QStringLiteral("%1: %2").arg(QLatin1String(label), error));
        return false;
    }
    auto output = transform(*input);
    // A nullopt from transform is reported as a source that is not enciphered; only the decipher
    // path can produce it, because the encipher lambda always returns a value.
    if (!output) {
        DebugLog(
            QStringLiteral("%1: %2 is not an enciphered file").arg(QLatin1String(label), source));
        return false;
    }
    if (!AtomicWriteFile(dest, *output, &error)) {
        DebugLog(QStringLiteral("%1: %2").arg(QLatin1String(label), error));
        return false;
    }
    return true;
}

} // namespace

bool EncipherFileWithPassword(const QString& source, const QString& dest, const QString& password) {
    return TransformFile(source, dest, "EncipherFile", [&](const QByteArray& plain) {
        return std::optional<QByteArray>(EncipherBytes(plain, password));
    });
}

bool DecipherFileWithPassword(const QString& source, const QString& dest, const QString& password) {
    return TransformFile(source, dest, "DecipherFile",
                         [&](const QByteArray& data) { return DecipherBytes(data, password); });
}

// A setting of any other length is logged on every call and replaced by the built-in pad, so the
// key always draws on a full-length pad.
QString CipherKeyPad() {
    const QString pad = SecuritySetting(QStringLiteral("CipherKeyPad"), kBuiltInKeyPad);
    if (pad.size() == kCipherKeyLength)
        return pad;
    DebugLog(QStringLiteral("CipherKeyPad setting is not %1 characters long; the built-in key pad "
                            "is used")
                 .arg(kCipherKeyLength));
    return kBuiltInKeyPad;
}

QString ProfilePassword() {
    return SecuritySetting(QStringLiteral("ProfilePassword"), kBuiltInProfilePassword);
}
