/*
 * Tests the stored password text made by HashPassword. The stored text has the form
 * "pbkdf2-sha256$count$salt$hash", where the four fields are split on '$'. VerifyPassword accepts
 * only the right password, and IsPasswordHash and VerifyPassword both reject any stored text that
 * strays from that form.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "document/password_hash.h"

namespace {

// Every test hashes with 1000 iterations, which is what the "pbkdf2-sha256$1000$" prefix checked
// below reflects. TearDown passes 0 so the setting does not carry into other tests.
class PasswordHashTest : public ::testing::Test {
protected:
    void SetUp() override { SetPasswordHashIterations(1000); }
    void TearDown() override { SetPasswordHashIterations(0); }
};

} // namespace

TEST_F(PasswordHashTest, VerifiesOnlyTheRightPassword) {
    const QString stored = HashPassword(QString::fromUtf8("Kirchenchor ♫ 2027"));
    ASSERT_TRUE(stored.startsWith("pbkdf2-sha256$1000$"));
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(QString::fromUtf8("Kirchenchor ♫ 2027"), stored));
    EXPECT_FALSE(VerifyPassword("kirchenchor ♫ 2027", stored));
    EXPECT_FALSE(VerifyPassword("", stored));
    // Salted: the same password never gives the same stored text.
    EXPECT_NE(HashPassword("same"), HashPassword("same"));
    // The stored count is used, whatever the current setting.
    SetPasswordHashIterations(2000);
    EXPECT_TRUE(VerifyPassword(QString::fromUtf8("Kirchenchor ♫ 2027"), stored));
}

TEST_F(PasswordHashTest, AnyOtherStoredFormCannotBeVerified) {
    const QString good = HashPassword("pw");
    const QStringList parts = good.split('$');
    // Each entry breaks one part of the form: a wrong scheme name, a count of 0 or one far too
    // large, an empty or "!!" salt, a cut-short hash, or a fifth field.
    const QString cases[] = {
        "",
        "pw",
        "ZX#4k",
        "sha256$1000$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$0$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$999999999$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$1000$$" + parts[3],
        "pbkdf2-sha256$1000$" + parts[2] + "$" + parts[3].left(10),
        "pbkdf2-sha256$1000$!!$" + parts[3],
        good + "$extra",
    };
    for (const QString& stored : cases) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_FALSE(IsPasswordHash(stored));
        EXPECT_FALSE(VerifyPassword("pw", stored));
        // The stored text itself, given as the password, must not match either.
        EXPECT_FALSE(VerifyPassword(stored, stored));
    }
}
