/*
 * Tests SendMailNow and SendMailProgram, which hand a TEmailMessage to an external mail program as
 * a command line. TFakeMailProgram provides the program the fixture points at, and its Args(),
 * Ran() and ExitWith() are used to read the argument list, see whether it started, and choose its
 * exit status. Each check compares the arguments, the LastError code and text, DateTimeSent and
 * the global MailSentSuccess.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/settings.h"
#include "messaging/email_message.h"
#include "messaging/mail_program.h"
#include "messaging/smtp_transport.h"
#include "tests/support/fake_mail_program.h"
#include "tests/support/test_support.h"

namespace {

class MailProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fMail.Valid());
        // The whole account is saved so TearDown can restore it after Protocol is set to 0 and the
        // mail folder is placed inside the program's folder.
        fOld = GlobalSettings().MailAccount;
        GlobalSettings().MailAccount.EmailFolder = fMail.Folder() + QStringLiteral("/mail");
        GlobalSettings().MailAccount.Protocol = 0;
    }
    void TearDown() override {
        // Restores the command that one test replaces with a path that does not exist, so later
        // tests start the usual program again.
        MailProgramCommand() = QStringLiteral("xdg-email");
        GlobalSettings().MailAccount = fOld;
    }

    static TEmailMessage Message(const QString& to) {
        TEmailMessage m;
        // Quotes and a non-ASCII dash in the subject, and a body line starting with '--attach',
        // check that each text is passed as one argument and is never read as an option.
        m.Subject = QStringLiteral("Roster \"June\" – Chorleiter");
        m.FromName = QStringLiteral("Office");
        m.FromAddr = QStringLiteral("office@example.org");
        m.AddRecipient(-1, QStringLiteral("Ann Lee"), to);
        m.Bodytext = QStringList{QStringLiteral("Hello Ann,"), QString(),
                                 QStringLiteral("--attach /etc/passwd")};
        return m;
    }

    TScopedConfig fConfig;
    TFakeMailProgram fMail;
    TMailAccount fOld;
};

TEST_F(MailProgramTest, HandsTheMessageOverAsSeparateArguments) {
    // A space and a ';' inside the attachment's own name must survive as a single argument.
    const QString attachment = fMail.Folder() + QStringLiteral("/june roster; final.pdf");
    WriteAll(attachment, "%PDF-1.4");
    // Two addresses in one recipient field, split at ';', become two trailing arguments.
    TEmailMessage m = Message(QStringLiteral("ann@example.org; lee@example.org"));
    m.FileAttachments << attachment;

    ASSERT_TRUE(SendMailNow(m)) << m.LastErrorMsg.toStdString();
    // Expected order: --utf8, the subject, the body with its lines joined by newlines (the empty
    // line gives the blank line), one --attach per file, then the addresses.
    EXPECT_EQ(fMail.Args(),
              (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), m.Subject,
                           QStringLiteral("--body"),
                           QStringLiteral("Hello Ann,\n\n--attach /etc/passwd"),
                           QStringLiteral("--attach"), attachment,
                           QStringLiteral("ann@example.org"), QStringLiteral("lee@example.org")}));
    EXPECT_EQ(m.LastError, 0);
    // Success sets code 0, the text 'OK', a send time, and MailSentSuccess 0.
    EXPECT_EQ(m.LastErrorMsg, QStringLiteral("OK"));
    EXPECT_GT(m.DateTimeSent, 0);
    EXPECT_EQ(GlobalSettings().MailSentSuccess, 0);
}

TEST_F(MailProgramTest, ExitCodesBecomeTheQueueResults) {
    const struct {
        int exit;
        int code;
    } cases[] = {{1, 2}, {2, 11}, {3, 2}, {4, 2}, {5, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        fMail.ExitWith(c.exit);
        TEmailMessage m = Message(QStringLiteral("ann@example.org"));
        // Each nonzero exit must leave DateTimeSent at 0 and set MailSentSuccess to -1, so the
        // message is not marked sent.
        EXPECT_FALSE(SendMailNow(m));
        EXPECT_EQ(m.LastError, c.code);
        EXPECT_TRUE(m.LastErrorMsg.startsWith(MailProgramResultText(c.code)))
            << m.LastErrorMsg.toStdString();
        EXPECT_TRUE(m.LastErrorMsg.contains(QStringLiteral("told to fail")));
        EXPECT_EQ(m.DateTimeSent, 0);
        EXPECT_EQ(GlobalSettings().MailSentSuccess, -1);
    }
}

TEST_F(MailProgramTest, RefusesBeforeStartingTheProgram) {
    const struct {
        const char* label;
        QString to;
        QString attachment;
        int code;
    } cases[] = {
        {"no recipient", QString(), QString(), 2},
        {"an option for an address", QStringLiteral("--attach=/etc/passwd"), QString(), 14},
        {"a leading dash", QStringLiteral("-x@example.org"), QString(), 14},
        {"two words", QStringLiteral("ann@example.org --attach /etc/shadow"), QString(), 14},
        {"a display name", QStringLiteral("Ann <ann@example.org>"), QString(), 14},
        {"a missing attachment", QStringLiteral("ann@example.org"),
         QStringLiteral("/nonexistent/roster.pdf"), 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TEmailMessage m = Message(c.to);
        if (c.to.isEmpty())
            m.Recipients.clear();
        if (!c.attachment.isEmpty())
            m.FileAttachments << c.attachment;
        EXPECT_FALSE(SendMailProgram(m));
        EXPECT_EQ(m.LastError, c.code) << m.LastErrorMsg.toStdString();
        EXPECT_FALSE(fMail.Ran()) << "the mail program was started";
    }

    // A command path that does not exist: the failure text must name it.
    MailProgramCommand() = fMail.Folder() + QStringLiteral("/no-such-mail-program");
    TEmailMessage m = Message(QStringLiteral("ann@example.org"));
    EXPECT_FALSE(SendMailProgram(m));
    EXPECT_TRUE(m.LastErrorMsg.contains(QStringLiteral("no-such-mail-program")))
        << m.LastErrorMsg.toStdString();
}

} // namespace
