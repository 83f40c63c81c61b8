/*
 * Exercises the compose window against a temporary mail folder: merge fields in subject and body,
 * attachments, recipients taken from one person or from a group, checks on bad input, the hardcopy
 * path and the viewer checkbox. SetUp points the mail account at the temporary directory with
 * automatic sending off, and TearDown restores the saved account. Person adds someone of a given
 * type to the roster. Queued mail is checked by loading each outbox file back through
 * TEmailMessage.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include "app/gui/compose_dialog.h"
#include "app/gui/email_queue_window.h"
#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "foundation/settings.h"
#include "messaging/bulk_email.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "app/gui/report_helpers.h"
#include "reports/print_preview.h"
#include "reports/report.h"
#include "tests/support/test_support.h"

namespace {

class ComposeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before any settings are changed if the directory could
        // not be created.
        ASSERT_TRUE(dir.isValid());
        old = GlobalSettings().MailAccount;
        TMailAccount& mail = GlobalSettings().MailAccount;
        mail.EmailFolder = dir.filePath(QStringLiteral("mail"));
        mail.Protocol = 1;
        // With automatic sending off, generated messages stay in the outbox, where the tests read
        // them.
        mail.AutoSend = false;
        mail.Name = QStringLiteral("Parish Office");
        mail.Address = QStringLiteral("office@example.org");
    }
    void TearDown() override { GlobalSettings().MailAccount = old; }

    TPerson* Person(const QString& family, const QString& preferred, const QString& email,
                    TPersonType type = ptPerson) {
        TPerson* p = roster.Personnel->AddItem(0);
        p->PersonType = type;
        p->SetNames(family, preferred, QString());
        p->Email = email;
        return p;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    TMailAccount old;
    TRoster roster;
};

TEST_F(ComposeWindowTest, PersonGetsOneMergedMessageQueuedAndTheQueueTakesOver) {
    // The preferred name holds markup so that escaping can be seen: the subject gets "Ann <B>" as
    // it is, and the HTML body gets "Ann &lt;B&gt;".
    TPerson* ann = Person(QStringLiteral("Lee"), QStringLiteral("Ann <b>"), QStringLiteral("ann@example.org"));
    const QString flyer = dir.filePath(QStringLiteral("flyer.pdf"));
    WriteAll(flyer, "%PDF-1.4 flyer");

    QWidget owner;
    TfmCompose window(roster, ann, &owner);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Compose message"));
    ASSERT_EQ(window.NumPeople(), 1);
    window.findChild<QLineEdit*>(QStringLiteral("edtSubject"))->setText(QStringLiteral("Hello [Firstname]"));
    window.findChild<QPlainTextEdit*>(QStringLiteral("memBody"))
        ->setPlainText(QStringLiteral("<html><body>\nDear [Firstname],\n</body></html>"));
    window.AddAttachment(flyer);
    // Adding the same path twice keeps a single entry, so Attachments returns just that path.
    window.AddAttachment(flyer); // the same file twice is listed once
    EXPECT_EQ(window.Attachments(), flyer);

    ASSERT_TRUE(window.GenerateEmail());
    const QStringList queued = QueueFiles(kOutbox);
    ASSERT_EQ(queued.size(), 1);
    TEmailMessage m;
    ASSERT_TRUE(m.LoadMsg(queued[0]));
    EXPECT_EQ(m.Subject, QStringLiteral("Hello Ann <B>"));
    EXPECT_TRUE(m.Bodytext.join(u'\n').contains(QStringLiteral("Dear Ann &lt;B&gt;,")))
        << "merged values are escaped in an HTML body: " << m.Bodytext.join(u'\n').toStdString();
    EXPECT_EQ(m.RecipientAt(0).ID, ann->IDX);
    EXPECT_EQ(m.RecipientAt(0).Address, QStringLiteral("ann@example.org"));
    EXPECT_EQ(m.FromAddr, QStringLiteral("office@example.org"));
    ASSERT_EQ(m.FileAttachments.size(), 1);
    // The queued message points at a copy with a different path and the same bytes.
    EXPECT_NE(m.FileAttachments[0], flyer) << "a copy travels with the message";
    EXPECT_EQ(ReadAll(m.FileAttachments[0]), QByteArray("%PDF-1.4 flyer"));
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // After queuing, the dialog is accepted and the e-mail queue window opens on the outbox.
    EXPECT_TRUE(EmailQueue(&owner)->isVisible());
    EXPECT_EQ(EmailQueue(&owner)->CurrentView(), kOutbox);
}

TEST_F(ComposeWindowTest, GroupWithoutAddressMailsItsMembersAndBadInputQueuesNothing) {
    // The group has no address of its own, so its two members become the recipients.
    TPerson* choir = Person(QStringLiteral("Choir"), QString(), QString(), ptGroup);
    TPerson* ann = Person(QStringLiteral("Lee"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Park"), QStringLiteral("Bob"), QString());
    choir->AddMember(ann);
    choir->AddMember(bob);
    // Bob has no address lines of his own: his household's are where paper reaches him.
    TPerson* parks = Person(QStringLiteral("Park"), QString(), QString(), ptHousehold);
    parks->Address = QStringList{QStringLiteral("12 Quay St"), QStringLiteral("Flat 2")};
    parks->Town = QStringLiteral("Galway");
    // The household's address lines and town fill Bob's address column, joined with semicolons.
    bob->SetHousehold(parks);

    {
        TfmCompose window(roster, choir);
        ASSERT_EQ(window.NumPeople(), 2);
        int ticked = 0;
        for (const TBulkRow& row : window.Rows())
            ticked += row.Email ? 1 : 0;
        // Only Ann has an e-mail address, so one row is ticked for e-mail and Bob's row is ticked
        // for paper instead.
        EXPECT_EQ(ticked, 1) << "a member without an address is listed but not ticked";
        auto* grid = window.findChild<QTableWidget*>(QStringLiteral("grdRecipients"));
        ASSERT_EQ(grid->columnCount(), 4);
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("H/copy"));
        for (int r = 0; r < grid->rowCount(); ++r) {
            const bool isBob = grid->item(r, 2)->text() == bob->ViewName();
            SCOPED_TRACE(grid->item(r, 2)->text().toStdString());
            EXPECT_EQ(grid->item(r, 0)->checkState(), isBob ? Qt::Unchecked : Qt::Checked);
            EXPECT_EQ(grid->item(r, 1)->checkState(), isBob ? Qt::Checked : Qt::Unchecked)
                << "paper for whoever cannot be mailed";
            EXPECT_EQ(grid->item(r, 3)->text(),
                      isBob ? QStringLiteral("12 Quay St;Flat 2;Galway") : QStringLiteral("ann@example.org"));
        }

        // A missing attachment stops the run before anything is queued.
        window.AddAttachment(dir.filePath(QStringLiteral("gone.pdf")));
        // The missing file is named in the message, and the outbox stays empty.
        EXPECT_FALSE(window.GenerateEmail());
        EXPECT_TRUE(ui.shown.back().text.contains(QStringLiteral("gone.pdf")));
        EXPECT_TRUE(QueueFiles(kOutbox).isEmpty());
    }
    {
        // A sender address that could smuggle a header is refused.
        TfmCompose window(roster, choir);
        window.findChild<QLineEdit*>(QStringLiteral("edtFromAddr"))
            ->setText(QStringLiteral("office@example.org\r\nBcc: eve@example.org"));
        EXPECT_FALSE(window.GenerateEmail());
        EXPECT_TRUE(ui.shown.back().text.contains(QStringLiteral("is not valid")));
        EXPECT_TRUE(QueueFiles(kOutbox).isEmpty());
    }
    TfmCompose window(roster, choir);
    // A fresh window with no bad input queues one message, whose first recipient is Ann.
    ASSERT_TRUE(window.GenerateEmail());
    const QStringList queued = QueueFiles(kOutbox);
    ASSERT_EQ(queued.size(), 1);
    TEmailMessage m;
    ASSERT_TRUE(m.LoadMsg(queued[0]));
    EXPECT_EQ(m.RecipientAt(0).Name, ann->ViewName());
}

// "Hardcopy" prints the merged message for the rows ticked "H/copy" (by default whoever has
// no e-mail address) and queues nothing; the hand-over definition does not stay behind.
TEST_F(ComposeWindowTest, HardcopyPrintsTheMessageForThoseTickedForPaper) {
    TPerson* choir = Person(QStringLiteral("Choir"), QString(), QString(), ptGroup);
    TPerson* ann = Person(QStringLiteral("Lee"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Park"), QStringLiteral("Bob"), QString());
    choir->AddMember(ann);
    choir->AddMember(bob);
    // The report count is taken first so that a hand-over definition left behind by the hardcopy
    // path would show.
    const int definitions = roster.Reports->Count();
    QString transcript;
    int previews = 0;
    SetReportPreviewHook([&](TReport& report) {
        ++previews;
        transcript = report.PrintPreview().Transcript;
    });
    // The hook runs when ComposeMessage shows the window, so the subject, body and hardcopy click
    // happen inside that call.
    ComposeShownHook() = [&](TfmCompose& window) {
        window.findChild<QLineEdit*>(QStringLiteral("edtSubject"))->setText(QStringLiteral("Note for [Fullname]"));
        window.findChild<QPlainTextEdit*>(QStringLiteral("memBody"))->setPlainText(QStringLiteral("Practice moves."));
        EXPECT_TRUE(window.GenerateHardcopy());
        EXPECT_EQ(window.result(), TfmCompose::kHardcopyResult);
    };
    ComposeMessage(nullptr, roster, choir);
    // Both hooks are cleared after the call so that later tests open the window without them.
    ComposeShownHook() = nullptr;
    SetReportPreviewHook({});
    EXPECT_EQ(previews, 1);
    // The transcript holds Bob's merged subject and the body, and nothing for Ann, who has an
    // address and is not ticked for paper.
    EXPECT_TRUE(transcript.contains(QStringLiteral("Subject: Note for ") + bob->ViewName()))
        << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(QStringLiteral("Practice moves."))) << transcript.toStdString();
    EXPECT_FALSE(transcript.contains(ann->ViewName())) << "Ann is mailed, not printed";
    EXPECT_EQ(roster.Reports->FindIndex(kHardCopyID), nullptr);
    EXPECT_EQ(roster.Reports->Count(), definitions);
    EXPECT_TRUE(QueueFiles(kOutbox).isEmpty()) << "a hardcopy queues no mail";
}

// "Attach Kestrova Viewer" is offered with a report to attach, and only when reports are not
// sent as PDF.
TEST_F(ComposeWindowTest, ViewerBoxOnlyWhenReportsAreNotSentAsPdf) {
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    const bool saved = GlobalSettings().EmailAttachmentAsPDF;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    WriteAll(pdf, "%PDF-1.4");
    // Both settings are tried; with a report PDF the box is hidden exactly when reports are sent
    // as PDF.
    for (const bool asPdf : {true, false}) {
        GlobalSettings().EmailAttachmentAsPDF = asPdf;
        TComposeRequest withReport;
        withReport.ReportPdf = pdf;
        withReport.Rows = PersonRecipients(ann);
        TfmCompose report(roster, withReport);
        auto* box = report.findChild<QCheckBox*>(QStringLiteral("chkAttachViewer"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isHidden(), asPdf);
        // Without a report PDF the box stays hidden whatever the setting.
        TComposeRequest bulk; // no report to go with
        bulk.Rows = PersonRecipients(ann);
        TfmCompose plain(roster, bulk);
        EXPECT_TRUE(plain.findChild<QCheckBox*>(QStringLiteral("chkAttachViewer"))->isHidden());
    }
    // The PDF setting saved before the loop is put back here, not in TearDown.
    GlobalSettings().EmailAttachmentAsPDF = saved;
}

} // namespace
