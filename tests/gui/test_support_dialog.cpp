/*
 * Drives the contact-support dialog through its Send method, with a fake mail program that records
 * the command line it is given. The fixture points the global mail account at a temporary folder
 * and resets the relay settings before each test. Afterwards it puts the saved account back and
 * resets the relay settings again, so no test leaves a support address behind. One test walks the
 * dialog's field checks in order and confirms that nothing is sent without a support address. The
 * other reads the recorded arguments to check the subject, the body footer, the attachments and
 * the recipient.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "app/gui/support_dialog.h"
#include "document/roster.h"
#include "foundation/settings.h"
#include "messaging/mail_queue.h"
#include "messaging/relay_settings.h"
#include "tests/support/fake_mail_program.h"
#include "tests/support/test_support.h"

namespace {

// Sent through the user's own road, here the stand-in mail program.
class ContactSupportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the fake mail program and the temporary folder must be usable, since the mail
        // folder set below lives inside that folder.
        ASSERT_TRUE(mailProgram.Valid() && dir.isValid());
        // The whole account is copied so that TearDown can restore it after the fields below are
        // overwritten.
        old = GlobalSettings().MailAccount;
        TMailAccount& mail = GlobalSettings().MailAccount;
        mail.EmailFolder = dir.filePath(QStringLiteral("mail"));
        mail.Protocol = 0;
        mail.Name = QStringLiteral("Parish Office");
        mail.Address = QStringLiteral("office@example.org");
        // Starting from freshly constructed relay settings means only a test that sets
        // SupportAddress itself has one.
        RelaySettings() = TRelaySettings();
    }
    void TearDown() override {
        GlobalSettings().MailAccount = old;
        RelaySettings() = TRelaySettings();
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    TFakeMailProgram mailProgram;
    QTemporaryDir dir;
    TMailAccount old;
    TRoster roster;
};

TEST_F(ContactSupportTest, ChecksItsFieldsInOrderAndNeedsAConfiguredAddress) {
    TfmContactSupport window(roster);
    auto* subject = window.findChild<QLineEdit*>(QStringLiteral("edtSubject"));
    auto* description = window.findChild<QPlainTextEdit*>(QStringLiteral("memDescription"));
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("edtFromName"));
    auto* address = window.findChild<QLineEdit*>(QStringLiteral("edtFromAddr"));
    // Cleared so that the dialog's checks on these two fields fail and can be seen in turn.
    name->clear();
    address->clear();
    // Each step gives the message Send must show next and the field to fill so the following check
    // is reached. A null field stands for the description, which is a QPlainTextEdit and not a
    // QLineEdit.
    const struct {
        QLineEdit* fill;
        QString error;
    } steps[] = {
        {subject, QStringLiteral("subject line is missing")},
        {nullptr, QStringLiteral("Problem description is missing")},
        {name, QStringLiteral("From name is missing")},
        {address, QStringLiteral("Email address is missing")},
    };
    // On each pass Send must fail, the latest shown message must be this step's error, and then
    // the field is filled. The table's order is therefore the order in which the dialog checks its
    // fields. Every line edit gets the same address-shaped text, which also satisfies the address
    // field.
    for (const auto& step : steps) {
        EXPECT_FALSE(window.Send());
        ASSERT_FALSE(ui.shown.empty());
        EXPECT_EQ(ui.shown.back().text, step.error);
        if (step.fill)
            step.fill->setText(QStringLiteral("x@example.org"));
        else
            description->setPlainText(QStringLiteral("It crashed."));
    }
    // With every field filled, the remaining refusal comes from the relay settings having no
    // support address.
    EXPECT_FALSE(window.Send());
    EXPECT_TRUE(ui.shown.back().text.startsWith(QStringLiteral("No support address is set")));
    EXPECT_FALSE(mailProgram.Ran()) << "nothing goes out without an address of the user's choosing";
}

TEST_F(ContactSupportTest, SendsTheReportWithTheRosterFileAndTheFooter) {
    const QString file = dir.filePath(QStringLiteral("Parish.ros"));
    WriteAll(file, "<roster/>");
    roster.SetFilename(file);
    const QString log = dir.filePath(QStringLiteral("error.log"));
    WriteAll(log, "log");
    // Setting the support address is what lets Send get past the check the first test ends on.
    RelaySettings().SupportAddress = QStringLiteral("help@example.org");

    TfmContactSupport window(roster);
    window.findChild<QLineEdit*>(QStringLiteral("edtSubject"))->setText(QStringLiteral("Crash on open"));
    window.findChild<QPlainTextEdit*>(QStringLiteral("memDescription"))->setPlainText(QStringLiteral("It crashed."));
    // An extra attachment, which must appear after the roster file in the recorded arguments.
    window.AddAttachment(log);
    ASSERT_TRUE(window.Send()) << ui.shown.back().text.toStdString();
    // Index 2 holds the subject, which arrives with a "**" prefix. Index 4 holds the body, where
    // the description is followed by a "=====" line and a version line. From index 5 come the
    // "--attach" pairs, roster file first and then the added log, with the support address last.
    const QStringList args = mailProgram.Args();
    EXPECT_EQ(args.value(2), QStringLiteral("**Crash on open"));
    EXPECT_TRUE(args.value(4).startsWith(QStringLiteral("It crashed.\n=====")));
    EXPECT_TRUE(args.value(4).contains(QStringLiteral("Kestrova v")));
    EXPECT_EQ(args.mid(5), (QStringList{QStringLiteral("--attach"), file, QStringLiteral("--attach"),
                                        log, QStringLiteral("help@example.org")}));
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // An empty outbox shows that Send handed the mail straight to the program.
    EXPECT_TRUE(QueueFiles(kOutbox).isEmpty()) << "sent at once, not queued";

    // Unticked, the roster stays home.
    mailProgram.Forget();
    TfmContactSupport second(roster);
    second.findChild<QLineEdit*>(QStringLiteral("edtSubject"))->setText(QStringLiteral("Question"));
    second.findChild<QPlainTextEdit*>(QStringLiteral("memDescription"))->setPlainText(QStringLiteral("How?"));
    // Unticking chkAttachRoster must keep the roster path out of the argument list, even though
    // the roster still has a filename.
    second.findChild<QCheckBox*>(QStringLiteral("chkAttachRoster"))->setChecked(false);
    ASSERT_TRUE(second.Send());
    EXPECT_FALSE(mailProgram.Args().contains(file));
}

} // namespace
