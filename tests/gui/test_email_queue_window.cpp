/*
 * Exercises the mail queue window against a private mail folder and a TFakeMailProgram whose exit
 * code each test sets, so a send run can fail or succeed on demand. The fixture points the global
 * mail account at the temporary folder and restores it in TearDown. Queue saves a message into the
 * Outbox with one recipient and an attachment. Tests then move messages between the Outbox, Sent
 * Items and Archive views, cancel a send midway, edit waiting messages, hand message files to an
 * external opener, and print to PDF, reading the grid through Column.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include "app/gui/email_queue_window.h"
#include "foundation/settings.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "tests/support/fake_mail_program.h"
#include "tests/support/test_support.h"

namespace {

// The queue window on a private mail folder, sending through a stand-in mail program so a run
// can be made to fail or succeed.
class EmailQueueWindowTest : public ::testing::Test {
protected:
    // Settings are global, so the whole previous mail account is saved before any field changes
    // and put back in TearDown. AutoSend off keeps showing the window from starting a send.
    void SetUp() override {
        ASSERT_TRUE(fMail.Valid() && fDir.isValid());
        fOld = GlobalSettings().MailAccount;
        GlobalSettings().MailAccount.EmailFolder = fDir.filePath(QStringLiteral("mail"));
        GlobalSettings().MailAccount.Protocol = 0;
        GlobalSettings().MailAccount.AutoSend = false;
    }
    void TearDown() override { GlobalSettings().MailAccount = fOld; }

    // Returns the bare file name the message was saved under, the form used by SelectNames and
    // column 0. The attachment is written per recipient, so later checks can tell one message's
    // copy from another's.
    QString Queue(const QString& name, const QString& address) {
        TEmailMessage m;
        m.Subject = QStringLiteral("Roster");
        m.FromName = QStringLiteral("Office");
        m.FromAddr = QStringLiteral("office@example.org");
        m.AddRecipient(-1, name, address);
        m.Bodytext = QStringList{QStringLiteral("Dear ") + name, QStringLiteral("See you.")};
        const QString attachment = fDir.filePath(name + QStringLiteral(".pdf"));
        WriteAll(attachment, name.toUtf8());
        m.AddFileAttachment(attachment, true);
        EXPECT_TRUE(m.SaveMsg(kOutbox));
        return QFileInfo(m.FileName).fileName();
    }

    // Reads one column of grdMessages from top to bottom. The tests use column 0 for file names, 1
    // for recipients, 4 for a value filled once a message is sent, and 5 for status.
    static QStringList Column(TfmEmailQueue& w, int column) {
        auto* list = w.findChild<QTableWidget*>(QStringLiteral("grdMessages"));
        QStringList cells;
        for (int r = 0; r < list->rowCount(); ++r)
            cells << list->item(r, column)->text();
        return cells;
    }

    TScopedConfig fConfig;
    TScriptedInteraction fUi;
    TFakeMailProgram fMail;
    QTemporaryDir fDir;
    TMailAccount fOld;
};

TEST_F(EmailQueueWindowTest, FailedAndSuccessfulRunsAndTheMovesBetweenViews) {
    Queue(QStringLiteral("Zoe Park"), QStringLiteral("zoe@example.org"));
    Queue(QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
    // A file that is not a message sits in the Outbox. It must be listed, but never sent or moved.
    WriteAll(TEmailMessage::LongPathName(kOutbox) + QStringLiteral("notes.txt"), "not a message");

    TfmEmailQueue w;
    w.ShowSend(false);
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.CurrentView(), kOutbox);
    EXPECT_EQ(Column(w, 1), (QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Zoe Park"), QString()}))
        << "unsent messages by recipient; a file that is not a message is listed by name alone";
    EXPECT_FALSE(fMail.Ran()) << "Auto Send is off: showing does not send";

    // Exit code 4 fails both sends. The run still finishes, all three files stay in the Outbox,
    // and each message's status carries error text ending in [2].
    fMail.ExitWith(4);
    w.Send();
    EXPECT_EQ(w.StatusText(), QStringLiteral("Finished."));
    EXPECT_EQ(QueueFiles(kOutbox).size(), 3);
    for (const QString& status : Column(w, 5).mid(0, 2))
        EXPECT_TRUE(status.startsWith(QStringLiteral("One or more unspecified errors")) &&
                    status.endsWith(QStringLiteral("[2]")))
            << status.toStdString();

    fMail.ExitWith(0);
    w.Send();
    // After a successful run only notes.txt remains in the Outbox. Both messages are now in Sent
    // Items, with status OK and column 4 filled.
    EXPECT_EQ(Column(w, 0), QStringList{QStringLiteral("notes.txt")}) << "only the messages went";
    w.SetCurrentView(kSentItems);
    EXPECT_EQ(Column(w, 5), (QStringList{QStringLiteral("OK"), QStringLiteral("OK")}));
    for (const QString& sent : Column(w, 4))
        EXPECT_FALSE(sent.isEmpty());

    // Sent Items → Archive → back into the Outbox, unsent again.
    const QStringList sentNames = Column(w, 0);
    const int annRow = Column(w, 1).indexOf(QStringLiteral("Ann Lee"));
    ASSERT_GE(annRow, 0);
    w.SelectNames({sentNames[annRow]});
    w.Archive();
    EXPECT_EQ(Column(w, 1), QStringList{QStringLiteral("Zoe Park")});
    w.SetCurrentView(kArchive);
    ASSERT_EQ(Column(w, 1), QStringList{QStringLiteral("Ann Lee")});
    w.SelectNames(Column(w, 0));
    // Resend from Archive empties that view. The message returns to the Outbox with columns 4 and
    // 5 blank, that is, unsent again.
    w.Resend();
    EXPECT_TRUE(Column(w, 0).isEmpty());
    w.SetCurrentView(kOutbox);
    const int back = Column(w, 1).indexOf(QStringLiteral("Ann Lee"));
    ASSERT_GE(back, 0);
    EXPECT_EQ(Column(w, 4)[back], QString());
    EXPECT_EQ(Column(w, 5)[back], QString());

    // Delete: nothing selected is said; a message goes with its copied attachments.
    w.SelectNames({});
    // With nothing selected, DeleteSelected reports through the scripted interaction instead of
    // deleting anything.
    w.DeleteSelected(false);
    ASSERT_FALSE(fUi.shown.empty());
    EXPECT_EQ(fUi.shown.back().text, QStringLiteral("No files are selected for deletion"));
    TEmailMessage copy;
    // The message's attachment path is read before deletion, so its removal can be checked
    // afterwards.
    ASSERT_TRUE(copy.LoadMsg(TEmailMessage::LongPathName(kOutbox) + Column(w, 0)[back]));
    ASSERT_EQ(copy.FileAttachments.size(), 1);
    ASSERT_TRUE(QFile::exists(copy.FileAttachments[0]));
    w.SelectNames({Column(w, 0)[back]});
    w.DeleteSelected(false);
    EXPECT_EQ(Column(w, 0), QStringList{QStringLiteral("notes.txt")});
    EXPECT_FALSE(QFile::exists(copy.FileAttachments[0]));
    w.SetCurrentView(kSentItems);
    ASSERT_EQ(Column(w, 0).size(), 1);
    TEmailMessage zoe;
    ASSERT_TRUE(zoe.LoadMsg(TEmailMessage::LongPathName(kSentItems) + Column(w, 0)[0]));
    // The other recipient's sent message keeps its own attachment copy, so a delete removes only
    // the deleted message's files.
    EXPECT_TRUE(QFile::exists(zoe.FileAttachments.value(0))) << "another message's copy stays";
}

TEST_F(EmailQueueWindowTest, CancelSendStopsAfterTheMessageBeingSent) {
    for (const char* name : {"Ann Lee", "Bob Park", "Cy Young", "Di Ross"})
        Queue(QString::fromLatin1(name), QStringLiteral("someone@example.org"));
    TfmEmailQueue w;
    w.ShowSend(false);
    auto* cancel = w.findChild<QPushButton*>(QStringLiteral("btnCancelSend"));
    // Cancel Send is hidden while idle, and must be visible during a run.
    EXPECT_TRUE(cancel->isHidden());
    // Press Cancel Send while the second message is going out, as a user would.
    auto shown = TEmailMessage::StatusObserver();
    int sending = 0;
    TEmailMessage::StatusObserver() = [&](const TEmailMessage& m) {
        shown(m);
        if (m.LastErrorMsg == QStringLiteral("Sending...") && ++sending == 2) {
            EXPECT_TRUE(cancel->isVisible());
            cancel->click();
        }
    };
    w.Send();
    TEmailMessage::StatusObserver() = shown;
    // Cancel takes effect after the current message: two are sent and two still wait. The waiting
    // ones have no error text, so they were never tried.
    EXPECT_EQ(QueueFiles(kSentItems).size(), 2) << "the message being sent is completed";
    const QStringList waiting = QueueFiles(kOutbox);
    ASSERT_EQ(waiting.size(), 2);
    for (const QString& path : waiting) {
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(path));
        EXPECT_EQ(m.LastErrorMsg, QString()) << "untouched";
    }
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_EQ(w.StatusText(), QStringLiteral("Finished."));
    EXPECT_TRUE(w.findChild<QPushButton*>(QStringLiteral("btnSend"))->isEnabled());
}

TEST_F(EmailQueueWindowTest, EditPanelChangesOnlyWaitingMessages) {
    const QString name = Queue(QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
    TfmEmailQueue w;
    w.show();
    w.SetCurrentView(kOutbox);
    w.SelectNames({name});
    auto* subject = w.findChild<QLineEdit*>(QStringLiteral("edtSubject"));
    auto* body = w.findChild<QPlainTextEdit*>(QStringLiteral("memBody"));
    auto* update = w.findChild<QPushButton*>(QStringLiteral("btnUpdate"));
    EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("edtTo"))->text(),
              QStringLiteral("Ann Lee[ann@example.org]"));
    EXPECT_EQ(subject->text(), QStringLiteral("Roster"));
    EXPECT_EQ(body->toPlainText(), QStringLiteral("Dear Ann Lee\nSee you."));
    // Update is enabled for a waiting message. Edits are written back to the same file, and the
    // attachment list is kept.
    EXPECT_TRUE(update->isEnabled());

    subject->setText(QStringLiteral("Roster for June"));
    body->setPlainText(QStringLiteral("Dear Ann\nChanged."));
    ASSERT_TRUE(w.Update());
    const QStringList files = QueueFiles(kOutbox);
    ASSERT_EQ(files.size(), 1) << "updated in place, not copied";
    TEmailMessage m;
    ASSERT_TRUE(m.LoadMsg(files[0]));
    EXPECT_EQ(m.Subject, QStringLiteral("Roster for June"));
    EXPECT_EQ(m.Bodytext, (QStringList{QStringLiteral("Dear Ann"), QStringLiteral("Changed.")}));
    EXPECT_EQ(m.FileAttachments.size(), 1) << "the attachment list survives an update";

    w.Send();
    w.SetCurrentView(kSentItems);
    w.SelectNames(Column(w, 0));
    EXPECT_EQ(subject->text(), QStringLiteral("Roster for June"));
    // For a message in Sent Items, the fields turn read-only and Update returns false.
    EXPECT_FALSE(update->isEnabled());
    EXPECT_TRUE(subject->isReadOnly());
    EXPECT_FALSE(w.Update()) << "a sent message is a record";
}

// "Edit in Notepad" hands each selected message file, whole and as one argument, to the
// desktop's opener; "Print" hides the window and prints the selected messages only, each on a
// page of its own.
TEST_F(EmailQueueWindowTest, EditInNotepadAndPrintTakeTheSelectedMessages) {
    const QString ann = Queue(QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
    Queue(QStringLiteral("Bob Ray"), QStringLiteral("bob@example.org"));
    const QString zoe = Queue(QStringLiteral("Zoe O'Park"), QStringLiteral("zoe@example.org"));
    // Absolute Outbox path with a trailing slash, to compare against the full paths handed to the
    // opener.
    const QString outbox = QDir(TEmailMessage::LongPathName(kOutbox)).absolutePath() + u'/';

    // The stand-in opener sits beside the stand-in mail program, first on PATH; each run
    // leaves its arguments in a file of its own.
    const QString opened = fDir.filePath(QStringLiteral("opened"));
    ASSERT_TRUE(QDir().mkpath(opened));
    const QString opener = fMail.Folder() + QStringLiteral("/xdg-open");
    // The script writes its arguments NUL-separated to part.PID, then renames that file to
    // open.PID, so the polling loop never reads a half-written file. NUL separation keeps names
    // with spaces or quotes intact as single arguments.
    WriteAll(opener, "#!/bin/sh\nd='" + opened.toUtf8() +
                         "'\nprintf '%s\\0' \"$@\" > \"$d/part.$$\" && mv \"$d/part.$$\" \"$d/open.$$\"\n");
    // Owner-execute permission is needed for the file to run as a program from PATH.
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TfmEmailQueue w;
    w.show();
    w.SetCurrentView(kOutbox);
    w.SelectNames({ann, zoe});
    w.EditSelected();
    QStringList runs;
    // The opener runs in separate processes, so the test polls up to 600 times at 50 ms, 30
    // seconds in all, until both runs have left a file.
    for (int i = 0; i < 600 && runs.size() < 2; ++i) {
        QThread::msleep(50);
        runs = QDir(opened).entryList({QStringLiteral("open.*")}, QDir::Files);
    }
    QStringList args;
    for (const QString& run : runs)
        args += QString::fromUtf8(ReadAll(opened + u'/' + run)).split(QChar(0), Qt::SkipEmptyParts);
    args.sort();
    EXPECT_EQ(args, (QStringList{outbox + ann, outbox + zoe}));
    EXPECT_EQ(Column(w, 0).size(), 3) << "the list is read again, nothing lost";

    const QString pdf = fDir.filePath(QStringLiteral("printed.pdf"));
    // RunPrintDialog replaces the modal print dialog. Returning false acts as Cancel.
    w.RunPrintDialog = [](QPrintDialog&) { return false; };
    EXPECT_FALSE(w.PrintSelected()) << "a cancelled print dialog prints nothing";
    EXPECT_FALSE(QFile::exists(pdf));

    // The window is shown and the messages reselected before the real print run, whose own hiding
    // is checked afterwards.
    w.show();
    w.SelectNames({ann, zoe});
    // The hook sends the printer's output to a PDF file instead of a device.
    w.RunPrintDialog = [&](QPrintDialog& dialog) {
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
        return true;
    };
    ASSERT_TRUE(w.PrintSelected());
    EXPECT_FALSE(w.isVisible());
    QProcess text;
    // pdftotext writes a form feed between pages, so splitting its output on \f gives one entry
    // per page.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    // Index of the first page containing the needle, or -1 if no page does.
    auto pageOf = [&](const QString& needle) {
        for (int i = 0; i < pages.size(); ++i)
            if (pages[i].contains(needle))
                return i;
        return -1;
    };
    EXPECT_GE(pageOf(QStringLiteral("Body=Dear Ann Lee")), 0) << pages.join(u'\f').toStdString();
    EXPECT_GE(pageOf(QStringLiteral("Body=Dear Zoe O'Park")), 0);
    // Different page indexes show each message starts a page of its own. Bob's absence shows
    // unselected messages are skipped.
    EXPECT_NE(pageOf(QStringLiteral("Body=Dear Ann Lee")), pageOf(QStringLiteral("Body=Dear Zoe O'Park")));
    EXPECT_EQ(pageOf(QStringLiteral("Bob Ray")), -1) << "only the selected messages are printed";
}

} // namespace
