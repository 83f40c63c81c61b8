/*
 * Tests the password cipher used for enciphered roster and profile files. The key is built by
 * interleaving the password with a key pad, then turned into 32 Windows-1252 key bytes that feed a
 * fixed round schedule and S-boxes. EncipherBytes pads the data to whole 16-byte blocks, enciphers
 * each block on its own and appends one byte holding the pad count. DecipherBytes refuses any
 * layout that breaks those rules. Known-answer vectors pin the exact bytes. Tests built on
 * CipherTest each own a TScopedConfig, which the last settings test uses to override the key pad
 * and profile password. The file wrappers must create missing folders on success and leave the
 * destination untouched on failure.
 */
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/cipher.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "tests/support/test_support.h"

namespace {

// The expected result of CipherKeyPad() when no machine setting overrides it, as the settings test
// checks.
const QString kKeyPad = QStringLiteral("Qm4Tz8#Lw2Xr7!Nc5Vb1@Hs9Pk3$Jd6G");

// Enciphers one block in place using a key string taken as given, which skips MakeCipherKey and
// padding. The caller must pass at least one 16-byte block, because EncipherBlock receives only a
// pointer. The block is taken by value, so the caller's array stays unchanged.
QByteArray EncipherOneBlock(const QString& key, QByteArray block) {
    TCipher cipher;
    cipher.SetKey(key);
    cipher.EncipherBlock(reinterpret_cast<quint8*>(block.data()));
    return block;
}

// Gives each fixture test its own TScopedConfig for as long as the test runs.
class CipherTest : public ::testing::Test {
protected:
    TScopedConfig config;
};

} // namespace

// The characters of the password and the pad alternate while both last, then the rest of the
// longer one follows, and the result is cut to 32 characters. For example, "abc" with "XYZ" gives
// "aXbYcZ", and "abcdef" with "XY" gives "aXbYcdef". An empty password returns the pad unchanged,
// and a 40-character password with no pad is cut to 32.
TEST(CipherKey, AlternatesPasswordAndKeyPad) {
    struct TCase {
        QString password;
        QString pad;
        QString key;
    };
    const QString longPassword = QString(40, 'p');
    const TCase cases[] = {
        {"", kKeyPad, kKeyPad},
        {"abc", "XYZ", "aXbYcZ"},
        {"abcdef", "XY", "aXbYcdef"},
        {"ab", "VWXYZ", "aVbWXYZ"},
        {"", "", ""},
        {longPassword, "", QString(32, 'p')},
        {"secret", kKeyPad, "sQemc4rTezt8#Lw2Xr7!Nc5Vb1@Hs9Pk"},
        {longPassword, kKeyPad, "pQpmp4pTpzp8p#pLpwp2pXprp7p!pNpc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeCipherKey(c.password, c.pad), c.key)
            << c.password.toStdString() << " / " << c.pad.toStdString();
}

// In both cases shown, byte 0 is 32. The key characters follow in Windows-1252, padded with blanks
// to 31 bytes, so "abc" becomes 32, 'a', 'b', 'c' and then 28 blanks.
TEST(CipherKey, KeyBytesAreLengthThenFirst31CharactersInWindows1252) {
    QByteArray expected(1, char(32));
    expected += "abc" + QByteArray(28, ' ');
    EXPECT_EQ(CipherKeyBytes("abc"), expected);

    // U+20AC is 0x80 in Windows-1252; U+4E2D has no Windows-1252 byte.
    const QByteArray bytes = CipherKeyBytes(QString::fromUtf8("é€中"));
    ASSERT_EQ(bytes.size(), 32);
    EXPECT_EQ(bytes.left(4), QByteArray("\x20\xE9\x80?"));

    // The 32nd character never reaches the key, and characters beyond it are cut off.
    const QString key = QString(31, 'k');
    EXPECT_EQ(CipherKeyBytes(key + "A"), CipherKeyBytes(key + "B"));
    EXPECT_EQ(CipherKeyBytes(key + "A"), CipherKeyBytes(key + "Axyz"));
    EXPECT_NE(CipherKeyBytes(key + "A"), CipherKeyBytes(QString(30, 'k') + "AA"));
}

// The Tr values start at 19 and each later one adds 17 mod 32, giving 19, 4, 21, 6, 23 and so on
// across 24 rows of 8. After Tm[0][0], the flat Tm entries are 0 at odd positions and 1 at even
// ones.
TEST(CipherSchedule, ConstantsFollowTheRemainderSequence) {
    const TCipherSchedule& s = CipherSchedule();
    EXPECT_EQ(s.Tr[0][0], 19u);
    EXPECT_EQ(s.Tr[0][1], 4u);
    EXPECT_EQ(s.Tr[0][2], 21u);
    EXPECT_EQ(s.Tr[0][3], 6u);
    EXPECT_EQ(s.Tr[0][4], 23u);
    EXPECT_EQ(s.Tm[0][0], 0x5A827999u);
    quint32 expectedTr = 19;
    for (int n = 0; n < 24 * 8; ++n) {
        const int i = n / 8, j = n % 8;
        if (n > 0) {
            EXPECT_EQ(s.Tm[i][j], quint32(n % 2 == 1 ? 0 : 1)) << i << "," << j;
        }
        EXPECT_EQ(s.Tr[i][j], expectedTr) << i << "," << j;
        expectedTr = (expectedTr + 17) % 32;
    }
}

// Spot-checks the first, last and one middle entry of the four S-boxes, which CastSBox indexes
// from 1.
TEST(CipherSchedule, SBoxesMatchRfc2144) {
    EXPECT_EQ(CastSBox(1, 0), 0x30FB40D4u);
    EXPECT_EQ(CastSBox(1, 255), 0x5C8165BFu);
    EXPECT_EQ(CastSBox(2, 0), 0x1F201094u);
    EXPECT_EQ(CastSBox(2, 255), 0x4523ECF1u);
    EXPECT_EQ(CastSBox(3, 0), 0x8DEFC240u);
    EXPECT_EQ(CastSBox(3, 128), 0x1F97C090u);
    EXPECT_EQ(CastSBox(3, 255), 0xEE353783u);
    EXPECT_EQ(CastSBox(4, 0), 0x9DB30420u);
    EXPECT_EQ(CastSBox(4, 255), 0x0AEF7ED2u);
}

// These vectors pin the on-disk format of enciphered roster and profile files: existing files
// stop opening if any of them changes. They were checked against a separate implementation of
// the same steps.
TEST_F(CipherTest, KnownAnswersPinTheFileFormat) {
    // Each vector is 17 bytes: one enciphered block plus the pad byte. The final hex byte is the
    // pad count: 16 bytes give 00, the 12-byte "<Kestrova>\r\n" gives 04, and the 14-byte "Hello,
    // roster!" gives 02.
    EXPECT_EQ(EncipherOneBlock("0123456789abcdef0123456789abcdef",
                               QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"))
                  .toHex(),
              "e9816bd3a2f37170d27090eb79c54773");

    struct TCase {
        QByteArray plain;
        QString password;
        QByteArray hex;
    };
    const TCase cases[] = {
        {"0123456789ABCDEF", "", "daa38c97d77115f2c1bacdbfd38b1fe200"},
        {"<Kestrova>\r\n\t<V", "secret", "bcf09fa18b71ee30c1adae69df3389cd1a"},
        {"<Kestrova>\r\n", "QK7MR215TBXVHL", "d1d856bb46fbcb1a82e9226611873b7d04"},
        {"Hello, roster!", QString::fromUtf8("paé€"), "e7e45f011d033d96a84d3c01394ab7fb02"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncipherBytes(c.plain, c.password).toHex(), c.hex) << c.plain.toStdString();
        EXPECT_EQ(DecipherBytes(QByteArray::fromHex(c.hex), c.password), c.plain);
    }
}

// The output is the input rounded up to a multiple of 16, plus one pad-count byte. For example, 17
// bytes get 15 blanks and become 33 bytes, 16 bytes get none and become 17, and 0 bytes become a
// single zero byte.
TEST_F(CipherTest, RoundTripsEverySizeWithBlankPaddingAndFinalByte) {
    for (qsizetype size : {0, 1, 15, 16, 17, 4090}) {
        const QByteArray plain = RandomBytes(size, quint32(size) + 7);
        const QByteArray enciphered = EncipherBytes(plain, "pass word");
        const qsizetype pad = (16 - size % 16) % 16;
        ASSERT_EQ(enciphered.size(), size + pad + 1) << size;
        EXPECT_EQ(static_cast<quint8>(enciphered.back()), pad) << size;
        EXPECT_EQ(DecipherBytes(enciphered, "pass word"), plain) << size;
    }
    EXPECT_EQ(EncipherBytes({}, "x"), QByteArray(1, '\0'));

    // The padding is blanks, visible when the final byte is ignored.
    const QByteArray enciphered = EncipherBytes(QByteArray(4090, 'a'), "pw");
    EXPECT_EQ(enciphered.size(), 4097);
    EXPECT_EQ(enciphered.back(), 6);
    QByteArray unpadded = enciphered;
    unpadded.back() = 0;
    EXPECT_EQ(DecipherBytes(unpadded, "pw"), QByteArray(4090, 'a') + QByteArray(6, ' '));
}

// Each 16-byte output block equals that block enciphered alone with MakeCipherKey(password,
// kKeyPad), so no state carries from one block to the next.
TEST_F(CipherTest, BlocksAreEncipheredIndependently) {
    const QByteArray plain = RandomBytes(64, 99);
    const QByteArray enciphered = EncipherBytes(plain, "ecb");
    TCipher cipher;
    cipher.SetKey(MakeCipherKey("ecb", kKeyPad));
    for (int at = 0; at < 64; at += 16) {
        QByteArray block = plain.mid(at, 16);
        cipher.EncipherBlock(reinterpret_cast<quint8*>(block.data()));
        EXPECT_EQ(enciphered.mid(at, 16), block) << at;
        cipher.DecipherBlock(reinterpret_cast<quint8*>(block.data()));
        EXPECT_EQ(block, plain.mid(at, 16));
    }
}

// DecipherBytes has no check value, so a wrong password still gives output of the right length. A
// wrong password can only be noticed from the content.
TEST_F(CipherTest, WrongPasswordGivesOtherBytesUndetected) {
    const QByteArray plain = "<Kestrova>\r\n\t<Version>4.9</Version>\r\n";
    const QByteArray enciphered = EncipherBytes(plain, "right");
    auto wrong = DecipherBytes(enciphered, "wrong");
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(wrong->size(), plain.size());
    EXPECT_NE(*wrong, plain);
    // An empty password uses the key pad alone as its key, which differs from the key built from
    // "right".
    EXPECT_NE(EncipherBytes(plain, ""), enciphered);
}

// Password characters go through Windows-1252 key bytes: 中 has no such byte and acts like '?',
// while é and € have their own bytes and give a different key.
TEST_F(CipherTest, PasswordCharactersActAsTheirWindows1252Bytes) {
    const QByteArray plain = "same text";
    // No Windows-1252 byte: acts as '?'.
    EXPECT_EQ(EncipherBytes(plain, QString::fromUtf8("a中b")), EncipherBytes(plain, "a?b"));
    const QString accented = QString::fromUtf8("café€");
    EXPECT_NE(EncipherBytes(plain, accented), EncipherBytes(plain, "caf??"));
    EXPECT_EQ(DecipherBytes(EncipherBytes(plain, accented), accented), plain);
}

// Each input is refused with nullopt: empty data, 16 bytes with no pad byte, truncated or extended
// data, a pad count of 16 and a lone pad byte that claims padding with no block.
TEST_F(CipherTest, ImpossibleLayoutsAreRefused) {
    const QByteArray good = EncipherBytes("twenty bytes of text", "pw");
    QByteArray badPad = good;
    badPad.back() = 16;
    QByteArray lonePad(1, char(5));
    for (const QByteArray& data : {QByteArray(), QByteArray(16, 'x'), good.left(good.size() - 1),
                                   good + "x", badPad, lonePad})
        EXPECT_FALSE(DecipherBytes(data, "pw").has_value()) << data.toHex().toStdString();
}

// Machine settings in the ProductKey() + "Security" section replace the built-in pad and profile
// password. With a pad of 32 'Z', an empty password gives the key "ZZ…Z", which is the same key
// that the password "ZZ…Z" gives.
TEST_F(CipherTest, KeyPadAndProfilePasswordComeFromMachineSettings) {
    const QString section = ProductKey() + "Security";
    EXPECT_EQ(CipherKeyPad(), kKeyPad);
    EXPECT_EQ(ProfilePassword(), "QK7MR215TBXVHL");

    const QByteArray plain = "profile";
    const QByteArray builtIn = EncipherBytes(plain, "pw");
    const QString otherPad = QString(32, 'Z');
    ConfigFiles().SaveSetting(hkLocalMachine, section, otherPad, "CipherKeyPad");
    ConfigFiles().SaveSetting(hkLocalMachine, section, "OtherProfilePw", "ProfilePassword");
    EXPECT_EQ(CipherKeyPad(), otherPad);
    EXPECT_EQ(ProfilePassword(), "OtherProfilePw");
    EXPECT_NE(EncipherBytes(plain, "pw"), builtIn);
    EXPECT_EQ(EncipherBytes(plain, ""), EncipherBytes(plain, QString(32, 'Z')));

    // A 31-character pad is refused, so CipherKeyPad falls back to kKeyPad and logs a line that
    // names CipherKeyPad. The line reaches the scripted log window only while dfDebug is set. The
    // earlier flags are restored before the check.
    TScriptedInteraction ui;
    const int flags = DebugFlags();
    SetDebugFlags(dfDebug);
    ConfigFiles().SaveSetting(hkLocalMachine, section, QString(31, 'Z'), "CipherKeyPad");
    EXPECT_EQ(CipherKeyPad(), kKeyPad);
    EXPECT_EQ(EncipherBytes(plain, "pw"), builtIn);
    SetDebugFlags(flags);
    EXPECT_TRUE(ui.logWindow.join('\n').contains("CipherKeyPad"));
}

// The destination folders "a/b" and "c" do not exist beforehand and must be created. The
// enciphered file's bytes equal EncipherBytes of the source.
TEST_F(CipherTest, FilesRoundTripIntoNewFolders) {
    QTemporaryDir dir;
    const QString source = dir.path() + "/roster.ros";
    const QString enciphered = dir.path() + "/a/b/roster.kve";
    const QString back = dir.path() + "/c/roster.ros";
    const QByteArray plain = RandomBytes(5000, 3);
    WriteAll(source, plain);

    ASSERT_TRUE(EncipherFileWithPassword(source, enciphered, "pw"));
    EXPECT_EQ(ReadAll(enciphered), EncipherBytes(plain, "pw"));
    ASSERT_TRUE(DecipherFileWithPassword(enciphered, back, "pw"));
    EXPECT_EQ(ReadAll(back), plain);

    // Replacing an existing file.
    WriteAll(source, "short");
    // Enciphering over an existing, longer file must replace it entirely, not keep bytes left over
    // from before.
    ASSERT_TRUE(EncipherFileWithPassword(source, enciphered, "pw"));
    EXPECT_EQ(ReadAll(enciphered), EncipherBytes("short", "pw"));
}

// A missing source, a folder given as the source and a file that is not enciphered must all return
// false. The earlier "keep" content of the destination must survive every one of these.
TEST_F(CipherTest, FileFailuresLeaveTheDestinationAlone) {
    QTemporaryDir dir;
    const QString dest = dir.path() + "/out.kve";
    WriteAll(dest, "keep");

    EXPECT_FALSE(EncipherFileWithPassword(dir.path() + "/missing.ros", dest, "pw"));
    EXPECT_FALSE(DecipherFileWithPassword(dir.path() + "/missing.kve", dest, "pw"));
    EXPECT_FALSE(EncipherFileWithPassword(dir.path(), dest, "pw"));

    // A file that cannot hold enciphered blocks.
    const QString junk = dir.path() + "/junk.kve";
    WriteAll(junk, "not enciphered");
    EXPECT_FALSE(DecipherFileWithPassword(junk, dest, "pw"));
    EXPECT_EQ(ReadAll(dest), "keep");

    // The destination's folder cannot be made below a plain file.
    const QString source = dir.path() + "/roster.ros";
    WriteAll(source, "text");
    // out.kve is a plain file, so the "sub" folder cannot be created below it.
    const QString blocked = dir.path() + "/out.kve/sub/x.kve";
    EXPECT_FALSE(EncipherFileWithPassword(source, blocked, "pw"));
    EXPECT_FALSE(QFileInfo::exists(blocked));
    EXPECT_EQ(ReadAll(dest), "keep");
}
