/*
 * Tests PasswordReset, which mails a one-time reset code through the mail program and later
 * accepts that code to set a new password. The fixture makes two users with credentials and sends
 * mail through TFakeMailProgram. It replaces PasswordReset::Clock() with a lambda that returns the
 * member now, so expiry is tested by moving now forward. Issue and Redeem report through an error
 * string, and TearDown calls Forget and restores the clock so codes do not carry over between
 * tests.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "document/credentials.h"
#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/password_reset.h"
#include "tests/support/fake_mail_program.h"
#include "tests/support/test_support.h"

namespace {

// The code travels through the user's mail program, here the stand-in that records the message.
class PasswordResetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mail.Valid());
        old = GlobalSettings().MailAccount;
        GlobalSettings().MailAccount.Protocol = 0;
        GlobalSettings().MailAccount.Name = QStringLiteral("Parish Office");
        GlobalSettings().MailAccount.Address = QStringLiteral("office@example.org");
        GlobalSettings().MailAccount.EmailFolder = mail.Folder() + QStringLiteral("/mail");
        ann = User(QStringLiteral("Lee"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
        bob = User(QStringLiteral("Park"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
        // The lambda captures this, so later changes to now are seen by PasswordReset; TearDown
        // puts NowSerial back before the fixture is destroyed.
        PasswordReset::Clock() = [this] { return now; };
    }
    void TearDown() override {
        PasswordReset::Forget();
        PasswordReset::Clock() = &NowSerial;
        GlobalSettings().MailAccount = old;
    }

    TPerson* User(const QString& family, const QString& preferred, const QString& email) {
        TPerson* p = roster.Personnel->AddItem(0);
        p->SetNames(family, preferred, QString());
        p->Email = email;
        // Every user gets credentials holding the same old password, so tests can check that only
        // the intended one changes.
        p->Credentials = std::make_unique<TCredentials>(p);
        EXPECT_TRUE(p->Credentials->SetPassword(QStringLiteral("old secret")));
        return p;
    }

    // The code as the mailbox shows it.
    QString MailedCode() const {
        const QRegularExpression re(QStringLiteral("reset code is: ([A-Z0-9]+)"));
        // Argument 4 is the body, because the list starts --utf8, --subject, subject, --body,
        // body. The code is the run of capitals and digits after the marker text.
        return re.match(mail.Args().value(4)).captured(1);
    }

    TScopedConfig config;
    TFakeMailProgram mail;
    TMailAccount old;
    TRoster roster;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    double now = 46000.5;
};

TEST_F(PasswordResetTest, MailedCodeSetsANewPasswordOnce) {
    QString error;
    ASSERT_TRUE(PasswordReset::Issue(ann, error)) << error.toStdString();
    const QStringList args = mail.Args();
    EXPECT_EQ(args.value(2), QStringLiteral("Password Retrieval"));
    EXPECT_EQ(args.last(), QStringLiteral("ann@example.org"));
    // The old password must not appear in the mail body.
    EXPECT_FALSE(args.value(4).contains(QStringLiteral("old secret")));
    const QString code = MailedCode();
    ASSERT_EQ(code.size(), 10);

    // A code belongs to one person: Bob cannot use Ann's, and a wrong code gives the fixed message
    // checked below.
    EXPECT_FALSE(PasswordReset::Redeem(bob, code, QStringLiteral("x"), error)) << "Ann's code is Ann's";
    EXPECT_FALSE(PasswordReset::Redeem(ann, QStringLiteral("WRONGCODE2"), QStringLiteral("x"), error));
    EXPECT_EQ(error, QStringLiteral("The reset code is not correct."));
    // Lower case is accepted, so codes compare without regard to case.
    ASSERT_TRUE(PasswordReset::Redeem(ann, code.toLower(), QStringLiteral("new secret"), error))
        << error.toStdString();
    EXPECT_TRUE(ann->Credentials->CheckPassword(QStringLiteral("new secret")));
    EXPECT_FALSE(ann->Credentials->CheckPassword(QStringLiteral("old secret")));
    EXPECT_TRUE(bob->Credentials->CheckPassword(QStringLiteral("old secret")));

    EXPECT_FALSE(PasswordReset::Redeem(ann, code, QStringLiteral("third"), error)) << "used once";
    EXPECT_TRUE(ann->Credentials->CheckPassword(QStringLiteral("new secret")));
}

TEST_F(PasswordResetTest, CodesExpireWearOutAndAreReplaced) {
    QString error;
    ASSERT_TRUE(PasswordReset::Issue(ann, error));
    QString code = MailedCode();
    // now counts days, so kValidMinutes + 1 minutes is that number divided by 1440, one minute
    // past the limit.
    now += (PasswordReset::kValidMinutes + 1) / (24.0 * 60.0);
    EXPECT_FALSE(PasswordReset::Redeem(ann, code, QStringLiteral("new"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("expired")));

    ASSERT_TRUE(PasswordReset::Issue(ann, error));
    code = MailedCode();
    // After kMaxTries wrong codes the right one fails too, because the wrong tries used the code
    // up.
    for (int i = 0; i < PasswordReset::kMaxTries; ++i)
        EXPECT_FALSE(PasswordReset::Redeem(ann, QStringLiteral("ZZZZZZZZZZ"), QStringLiteral("new"), error));
    EXPECT_FALSE(PasswordReset::Redeem(ann, code, QStringLiteral("new"), error))
        << "too many wrong tries drop the code";

    ASSERT_TRUE(PasswordReset::Issue(ann, error));
    const QString first = MailedCode();
    ASSERT_TRUE(PasswordReset::Issue(ann, error));
    EXPECT_FALSE(PasswordReset::Redeem(ann, first, QStringLiteral("new"), error))
        << "a newer request replaces the older code";
    // None of the failed redeems changed the password.
    EXPECT_TRUE(ann->Credentials->CheckPassword(QStringLiteral("old secret")));
}

TEST_F(PasswordResetTest, NothingPendsWithoutAnAddressOrWhenTheMailFails) {
    QString error;
    // An address carrying CR LF and an extra header line is rejected before the program starts.
    ann->Email = QStringLiteral("ann@example.org>\r\nBcc: eve@example.org");
    EXPECT_FALSE(PasswordReset::Issue(ann, error));
    EXPECT_TRUE(error.contains(QStringLiteral("no valid e-mail address")));
    EXPECT_FALSE(mail.Ran());

    ann->Email = QStringLiteral("ann@example.org");
    // When the program exits with a failure, the error names the address and no code is left
    // pending, so a code that never arrived cannot be redeemed.
    mail.ExitWith(4);
    EXPECT_FALSE(PasswordReset::Issue(ann, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("The reset code could not be sent to ann@example.org")));
    EXPECT_FALSE(PasswordReset::Pending(ann));
}

} // namespace
