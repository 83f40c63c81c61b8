/*
 * Tests TEmailMessage and the mail queue functions against a temporary mail folder that the
 * fixture puts into the global settings for each test. Messages are built in memory, written with
 * SaveMsg into a queue folder and read back with LoadMsg, so most checks compare the file text or
 * the reloaded fields with what was saved. When copying is on, attachments are copied under
 * Attachments into a per-message folder named from SessionName. The queue functions (QueueRows,
 * ResendMessages, ArchiveMessages, DeleteMessages) take bare file names within one folder.
 * FlagEmailSent is checked against people held in a TRoster.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "tests/support/qt_print.h"
#include "tests/support/test_support.h"

namespace {

// Creates any missing parent folders first, because several tests write into queue folders that no
// save has made yet. The ASSERT inside this void helper ends only the helper, not the calling
// test.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets its own QTemporaryDir as the mail folder, so files from one test cannot reach
// another; the previous folder setting is saved here and put back in TearDown.
class EmailMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        fOldFolder = GlobalSettings().MailAccount.EmailFolder;
        GlobalSettings().MailAccount.EmailFolder = fMail.path();
    }
    void TearDown() override { GlobalSettings().MailAccount.EmailFolder = fOldFolder; }

    // Builds a path inside the mail folder; Mail(kOutbox) is the folder that SaveMsg(kOutbox) is
    // expected to write into, and the name tests compare against it.
    QString Mail(const QString& rest) const { return fMail.path() + u'/' + rest; }

    // One recipient with ID 7 and a two-line body; the subject is the only part that callers vary.
    static TEmailMessage Sample(const QString& subject = QStringLiteral("Roster")) {
        TEmailMessage m;
        m.Subject = subject;
        m.FromName = QStringLiteral("Coordinator");
        m.FromAddr = QStringLiteral("coord@example.org");
        m.AddRecipient(7, QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
        m.Bodytext = QStringList{QStringLiteral("Dear Ann,"), QStringLiteral("See you.")};
        return m;
    }

    // Members are built in declaration order, so fConfig exists before the temporary mail folder
    // is made and is destroyed after it.
    TScopedConfig fConfig;
    QTemporaryDir fMail;
    QString fOldFolder;
};

TEST_F(EmailMessageTest, FileFormRoundTripsAndKeepsFieldsOnTheirOwnLines) {
    // The subject, sender name, recipient name and error text carry CR LF, LF and '|'. The
    // expected file shows each of these becoming spaces, so no value can start its own
    // 'Recipient=' line or split a '|' field. A body line holding CR LF is the exception: it
    // becomes two Body= lines.
    TEmailMessage m = Sample(QStringLiteral("Roster\r\nRecipient=9|Eve|eve@evil.example"));
    m.FromName = QStringLiteral("A|B");
    // ID -1 with an address followed by '  <Bob>': the saved Recipient line keeps only the address
    // before the two spaces.
    m.AddRecipient(-1, QStringLiteral("Bob\nJones"), QStringLiteral("bob@example.org  <Bob>"));
    m.Bodytext.append(QStringLiteral("Line\r\nRecipient=9|Eve|eve@evil.example"));
    m.FileAttachments.append(QStringLiteral("/tmp/a.pdf"));
    m.WebFileName = QStringLiteral("page.htm");
    m.LastError = 550;
    m.LastErrorMsg = QStringLiteral("No such user\r\nhere");
    // Saving into kOutbox both writes the file and records that folder, which is what
    // CurrentFolder reports.
    ASSERT_TRUE(m.SaveMsg(kOutbox));
    EXPECT_EQ(m.CurrentFolder(), kOutbox);

    // Fields come in a fixed order and each line ends with CR LF. DateSent is written as zeros
    // while DateTimeSent is unset, and Recipient lines keep the ID|Name|Address form.
    EXPECT_EQ(ReadAll(m.FileName),
              QByteArray("[Kestrova 4.009 email message]\r\n"
                         "FromName=A B\r\n"
                         "FromAddr=coord@example.org\r\n"
                         "Subject=Roster  Recipient=9 Eve eve@evil.example\r\n"
                         "DateSent=0000-00-00\r\n"
                         "LastError=550\r\n"
                         "LastErrorMsg=No such user  here\r\n"
                         "Recipient=7|Ann Lee|ann@example.org\r\n"
                         "Recipient=-1|Bob Jones|bob@example.org\r\n"
                         "Body=Dear Ann,\r\n"
                         "Body=See you.\r\n"
                         "Body=Line\r\n"
                         "Body=Recipient=9|Eve|eve@evil.example\r\n"
                         "Attachment=/tmp/a.pdf\r\n"
                         "WebFileName=page.htm\r\n"));

    TEmailMessage back;
    ASSERT_TRUE(back.LoadMsg(m.FileName));
    EXPECT_EQ(back.Recipients.size(), 2);
    EXPECT_EQ(back.RecipientAt(1).ID, -1);
    EXPECT_EQ(back.RecipientAt(1).Name, QStringLiteral("Bob Jones"));
    EXPECT_EQ(back.RecipientAt(1).Address, QStringLiteral("bob@example.org"));
    // Asking for a recipient past the end gives an empty one instead of failing; only two were
    // loaded.
    EXPECT_EQ(back.RecipientAt(5).Name, QString());
    // Four body lines: the two from Sample, 'Line', and the forged Recipient text, which is kept
    // as body.
    EXPECT_EQ(back.Bodytext.size(), 4);
    EXPECT_EQ(back.LastError, 550);
    EXPECT_EQ(back.WebFileName, QStringLiteral("page.htm"));
    EXPECT_EQ(back.FileAttachments, QStringList{QStringLiteral("/tmp/a.pdf")});
    // The grid row is the file name, the first recipient's name and address, the subject, an empty
    // field, and then the error text with its code in brackets, all joined by '|'.
    EXPECT_EQ(back.GridDataFormat(),
              QFileInfo(m.FileName).fileName() +
                  QStringLiteral("|Ann Lee|ann@example.org|Roster  Recipient=9 Eve "
                                 "eve@evil.example||No such user  here [550]"));

    // Another product's file, or a file of one line, is not a message.
    WriteFile(Mail(QStringLiteral("Outbox/other.txt")), "[Other 1.0 email message]\nSubject=x\n");
    WriteFile(Mail(QStringLiteral("Outbox/short.txt")), "[Kestrova 4.009 email message]\n");
    // Each rejected load, including a path that does not exist, must leave the object empty, so no
    // field is taken from a file that fails.
    for (const char* name : {"other.txt", "short.txt", "missing.txt"}) {
        TEmailMessage junk;
        EXPECT_FALSE(junk.LoadMsg(Mail(QStringLiteral("Outbox/") + QLatin1String(name)))) << name;
        EXPECT_TRUE(junk.Subject.isEmpty() && junk.Recipients.isEmpty()) << name;
    }
}

TEST_F(EmailMessageTest, NamesFollowSubjectAndRecipientsAndNeverOverwrite) {
    const double when = At(2024, 3, 5, 9, 7);
    TEmailMessage two = Sample();
    two.AddRecipient(8, QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    // The name is built from the subject, the first recipient and the given minute, with the time
    // written as 9_07 because a colon cannot appear. With a second recipient, '...' follows the
    // first name.
    EXPECT_EQ(QFileInfo(two.UniqueName(kOutbox, when)).fileName(),
              QStringLiteral("Roster to Ann Lee... on Mar-5-2024 9_07.txt"));
    EXPECT_EQ(QFileInfo(Sample().UniqueName(kOutbox, when)).fileName(),
              QStringLiteral("Roster to Ann Lee on Mar-5-2024 9_07.txt"));
    // A subject that already contains the recipient's name drops the 'to Ann Lee' part.
    EXPECT_EQ(QFileInfo(Sample(QStringLiteral("Hi Ann Lee")).UniqueName(kOutbox, when)).fileName(),
              QStringLiteral("Hi Ann Lee on Mar-5-2024 9_07.txt"));
    // Separators in the subject cannot climb out of the folder.
    const QString climbing = Sample(QStringLiteral("../../x/..")).UniqueName(kOutbox, when);
    // Only the resolved parent folder is compared: whatever dots stay in the name, the file must
    // sit directly inside the Outbox.
    EXPECT_EQ(QFileInfo(climbing).absolutePath(), Mail(kOutbox)) << climbing.toStdString();

    // The same message saved three times in one minute: three files, each a whole message.
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        TEmailMessage m = Sample();
        m.Bodytext = QStringList{QString::number(i)};
        ASSERT_TRUE(m.SaveMsg(kOutbox));
        files.append(m.FileName);
    }
    // removeDuplicates followed by a size of 3 proves the three saves chose distinct paths.
    // Reloading each path by index proves that no save overwrote another's body.
    files.removeDuplicates();
    ASSERT_EQ(files.size(), 3);
    for (int i = 0; i < 3; ++i) {
        TEmailMessage back;
        ASSERT_TRUE(back.LoadMsg(files[i]));
        EXPECT_EQ(back.Bodytext, QStringList{QString::number(i)});
    }
}

TEST_F(EmailMessageTest, MovingWritesTheNewFileBeforeRemovingTheOld) {
    TEmailMessage m = Sample();
    ASSERT_TRUE(m.SaveMsg(kOutbox));
    const QString outbox = m.FileName;

    // "Sent Items" cannot be made: the message stays where it was, whole.
    WriteFile(Mail(kSentItems), "in the way");
    // The save fails before the outbox file is touched: FileName still names it and it still
    // loads.
    EXPECT_FALSE(m.SaveMsg(kSentItems));
    EXPECT_EQ(m.FileName, outbox);
    TEmailMessage still;
    EXPECT_TRUE(still.LoadMsg(outbox));
    // Removing the blocking file lets the next save create the folder.
    QFile::remove(Mail(kSentItems));

    // The send time includes seconds, and the reloaded copy must keep them. The outbox file is
    // expected to be gone only once the new file exists.
    m.DateTimeSent = At(2024, 3, 5, 9, 7, 30);
    ASSERT_TRUE(m.SaveMsg(kSentItems));
    EXPECT_FALSE(QFileInfo::exists(outbox));
    EXPECT_EQ(m.CurrentFolder(), kSentItems);
    TEmailMessage sent;
    ASSERT_TRUE(sent.LoadMsg(m.FileName));
    EXPECT_EQ(sent.DateTimeSent, At(2024, 3, 5, 9, 7, 30));

    // Rewritten in place while it stays in its folder.
    const QString name = m.FileName;
    m.Subject = QStringLiteral("Changed");
    ASSERT_TRUE(m.SaveMsg(kSentItems));
    EXPECT_EQ(m.FileName, name);
    // Exactly one file in Sent Items shows that the rewrite replaced the file instead of adding a
    // second.
    EXPECT_EQ(QueueFiles(kSentItems).size(), 1);
}

// A copy keeps the whole name it was sent with ("J. Smith.pdf", not "J.pdf"); a name already
// taken by other bytes gets a number before the extension, the same bytes reuse the copy.
TEST_F(EmailMessageTest, AttachmentCopiesKeepTheirWholeNameAndAreComparedByContent) {
    QTemporaryDir src;
    // Three sources: b has a's name and size but other bytes, so copies must be told apart by
    // content, not by name or size; c has a's bytes under the same name.
    WriteFile(src.path() + QStringLiteral("/a/J. Smith.v1.pdf"), "AAAA");
    WriteFile(src.path() + QStringLiteral("/b/J. Smith.v1.pdf"), "BBBB"); // same name, same size
    WriteFile(src.path() + QStringLiteral("/c/J. Smith.v1.pdf"), "AAAA"); // same bytes
    TEmailMessage m;
    // SessionName names the copy folder under Attachments, as the expected paths show.
    m.SessionName = QStringLiteral("240305.090700");
    const QString a = src.path() + QStringLiteral("/a/J. Smith.v1.pdf");
    // Attachments are passed as one ';'-separated string. Giving a twice yields one entry, because
    // the second finds its own bytes already copied.
    m.AddFileAttachment(a + u';' + a, true);
    // b collides with a's copy by name but not by content, so it becomes 'J. Smith.v1 (2).pdf',
    // with the number placed before the last extension only. c matches the first copy's bytes, and
    // the list ends with two entries.
    m.AddFileAttachment(src.path() + QStringLiteral("/b/J. Smith.v1.pdf;") + src.path() +
                            QStringLiteral("/c/J. Smith.v1.pdf"),
                        true);
    const QString folder = Mail(QStringLiteral("Attachments/240305.090700/"));
    EXPECT_EQ(m.FileAttachments, (QStringList{folder + QStringLiteral("J. Smith.v1.pdf"),
                                              folder + QStringLiteral("J. Smith.v1 (2).pdf")}));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("J. Smith.v1.pdf")), QByteArray("AAAA"));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("J. Smith.v1 (2).pdf")), QByteArray("BBBB"));

    // Processing stops at the first missing file.
    TEmailMessage n;
    // With copying off, the original path is stored as it is, which is why the list holds a
    // itself.
    n.AddFileAttachment(a + QStringLiteral(";/nonexistent/x.pdf;") + a, false);
    EXPECT_EQ(n.FileAttachments, QStringList{a});
}

TEST_F(EmailMessageTest, AttachmentCopyNamesAreWholeSafeAndShortEnough) {
    QTemporaryDir src;
    // 120 characters of two bytes each in UTF-8 make 240 bytes, plus 4 for '.pdf'.
    const QString longName = QString(120, QChar(0x00e9)) + QStringLiteral(".pdf"); // 244 bytes
    // The newline and the colon in the third case each become a space, hence two spaces before
    // 'x.pdf'. Several dots, no extension or a leading '..' are kept. The last case is 240 bytes
    // with no extension, so it must be cut to 200.
    const struct {
        QString source;
        QString copy; // empty: only checked to be short, safe and to keep ".pdf"
    } cases[] = {
        {QStringLiteral("J. Smith.pdf"), QStringLiteral("J. Smith.pdf")},
        {QStringLiteral("archive.tar.gz"), QStringLiteral("archive.tar.gz")},
        {QStringLiteral("Bob\nBcc: x.pdf"), QStringLiteral("Bob Bcc  x.pdf")},
        {QStringLiteral("notes"), QStringLiteral("notes")},
        {QStringLiteral("..pdf"), QStringLiteral("..pdf")},
        {longName.left(120), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QString path = src.filePath(c.source);
        WriteFile(path, c.source.toUtf8());
        TEmailMessage m;
        ASSERT_TRUE(m.AttachFile(path, true));
        ASSERT_EQ(m.FileAttachments.size(), 1);
        const QFileInfo copy(m.FileAttachments[0]);
        // The copy sits one folder below Attachments, in the per-message folder, so its
        // grandparent must be the Attachments folder.
        EXPECT_EQ(QFileInfo(copy.absolutePath()).absolutePath(),
                  QDir(Mail(QStringLiteral("Attachments"))).absolutePath());
        // Each source file holds its own name as content, so the copy is checked for the right
        // bytes even after it is renamed.
        EXPECT_EQ(ReadAll(copy.filePath()), c.source.toUtf8());
        if (!c.copy.isEmpty()) {
            EXPECT_EQ(copy.fileName(), c.copy);
        }
        EXPECT_LE(copy.fileName().toUtf8().size(), 200);
        EXPECT_FALSE(copy.fileName().contains(u'\n'));
    }
    // The long name with its extension: cutting it to 200 bytes must shorten the stem so that
    // '.pdf' stays.
    const QString path = src.filePath(longName);
    WriteFile(path, "long");
    TEmailMessage m;
    ASSERT_TRUE(m.AttachFile(path, true));
    const QString name = QFileInfo(m.FileAttachments[0]).fileName();
    EXPECT_LE(name.toUtf8().size(), 200);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf"))) << "the type survives the cut";
}

TEST_F(EmailMessageTest, QueueListsResendsArchivesAndDeletes) {
    TEmailMessage zed = Sample();
    // Recipients are cleared so Zed is the only, and first, recipient, which gives a row key after
    // Ann's.
    zed.Recipients.clear();
    zed.AddRecipient(1, QStringLiteral("Zed"), QStringLiteral("zed@example.org"));
    ASSERT_TRUE(zed.SaveMsg(kOutbox));
    TEmailMessage ann = Sample(QStringLiteral("Other"));
    ASSERT_TRUE(ann.SaveMsg(kOutbox));
    WriteFile(Mail(QStringLiteral("Outbox/junk.txt")), "not a message");
    // Rows are expected in order of first recipient name: Ann's message, saved second, comes
    // before Zed's. The file that is not a message still gets a row.
    const QStringList outbox = QueueRows(kOutbox);
    ASSERT_EQ(outbox.size(), 3);
    EXPECT_TRUE(outbox[0].contains(QStringLiteral("|Ann Lee|"))) << outbox[0].toStdString();
    EXPECT_TRUE(outbox[1].contains(QStringLiteral("|Zed|"))) << outbox[1].toStdString();
    // Listed with its name, so it can be deleted; the empty key and "|" sort it after names.
    EXPECT_EQ(outbox[2], QStringLiteral("junk.txt|||||"));

    QTemporaryDir user;
    const QString own = user.path() + QStringLiteral("/keep.pdf");
    WriteFile(own, "mine");
    TEmailMessage older = Sample(QStringLiteral("Older"));
    older.DateTimeSent = At(2024, 3, 1, 8);
    older.AddFileAttachment(own, true);
    older.FileAttachments.append(own); // not a copy of ours: never deleted
    // This path starts with the Attachments prefix but climbs out with '..'. The file written at
    // its target is checked to survive deletion, so the path must not be treated as one of the
    // copies.
    older.FileAttachments.append(Mail(QStringLiteral("Attachments/../outside.txt")));
    WriteFile(Mail(QStringLiteral("outside.txt")), "x");
    ASSERT_TRUE(older.SaveMsg(kSentItems));
    TEmailMessage newer = Sample(QStringLiteral("Newer"));
    newer.DateTimeSent = At(2024, 3, 2, 8);
    ASSERT_TRUE(newer.SaveMsg(kSentItems));
    // Sent Items rows come with the newest DateTimeSent first.
    const QStringList sent = QueueRows(kSentItems);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("|Newer|")));
    EXPECT_TRUE(sent[1].contains(QStringLiteral("|Older|")));

    const QString newerName = QFileInfo(newer.FileName).fileName();
    // Names with folder parts are not followed: '../Outbox/junk.txt' counts for nothing, so only
    // one message is resent.
    EXPECT_EQ(ResendMessages(kSentItems, {newerName, QStringLiteral("../Outbox/junk.txt")}), 1);
    // The Outbox now holds Zed's message, Ann's message, junk.txt and the resent copy.
    EXPECT_EQ(QueueFiles(kOutbox).size(), 4);
    TEmailMessage resent;
    bool found = false;
    for (const QString& f : QueueFiles(kOutbox)) {
        if (resent.LoadMsg(f) && resent.Subject == QStringLiteral("Newer")) {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    // The resent copy is reset to unsent, with no send time and no error text.
    EXPECT_EQ(resent.DateTimeSent, 0);
    EXPECT_TRUE(resent.LastErrorMsg.isEmpty());

    const QString olderName = QFileInfo(older.FileName).fileName();
    // Archiving from the Outbox is expected to move nothing. Archiving from Sent Items moves the
    // message and leaves that folder empty.
    EXPECT_EQ(ArchiveMessages(kOutbox, {QFileInfo(zed.FileName).fileName()}), 0);
    EXPECT_EQ(ArchiveMessages(kSentItems, {olderName}), 1);
    ASSERT_EQ(QueueFiles(kArchive).size(), 1);
    EXPECT_TRUE(QueueFiles(kSentItems).isEmpty());

    const QString copy = older.FileAttachments[0];
    ASSERT_TRUE(copy.startsWith(Mail(QStringLiteral("Attachments/"))));
    // Deleting the archived message also removes its attachment copy. The user's own file and the
    // file reached through '..' stay.
    EXPECT_EQ(DeleteMessages(kArchive, {QFileInfo(QueueFiles(kArchive)[0]).fileName()}, false), 1);
    EXPECT_TRUE(QueueFiles(kArchive).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath())) << "empty folder removed";
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(Mail(QStringLiteral("outside.txt"))));
}

// A message may name another's copy (the queue window edits attachment lists as paths):
// deleting one leaves the copy for the other, and the last one takes it.
TEST_F(EmailMessageTest, DeletingAMessageKeepsCopiesOthersStillName) {
    QTemporaryDir user;
    const QString rota = user.path() + QStringLiteral("/rota.pdf");
    WriteFile(rota, "rota");
    TEmailMessage first = Sample(QStringLiteral("First"));
    first.AddFileAttachment(rota, true);
    first.DateTimeSent = At(2024, 3, 1, 8);
    ASSERT_TRUE(first.SaveMsg(kSentItems));
    TEmailMessage other = Sample(QStringLiteral("Other"));
    // other takes first's list of paths directly, without copying again, so both messages name the
    // same file.
    other.FileAttachments = first.FileAttachments;
    ASSERT_TRUE(other.SaveMsg(kOutbox));
    const QString copy = first.FileAttachments[0];

    // After the first delete the copy stays, because the outbox message still lists it. After the
    // second delete no message lists it, so it goes.
    EXPECT_EQ(DeleteMessages(kSentItems, {QFileInfo(first.FileName).fileName()}, false), 1);
    EXPECT_TRUE(QFileInfo::exists(copy)) << "still named by the other message";
    EXPECT_EQ(DeleteMessages(kOutbox, {QFileInfo(other.FileName).fileName()}, false), 1);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// Messages are named by the second they are made in. Two of the same second (made by callers
// that leave SessionName as it is) each get a folder of their own, so deleting one from the queue
// while the other is still being written leaves the other's copies alone.
TEST_F(EmailMessageTest, MessagesOfTheSameSecondKeepTheirCopiesApart) {
    QTemporaryDir user;
    const QString rota = user.path() + QStringLiteral("/rota.pdf");
    WriteFile(rota, "rota");
    TEmailMessage composing = Sample(QStringLiteral("Composing"));
    TEmailMessage queued = Sample(QStringLiteral("Queued"));
    queued.SessionName = composing.SessionName; // the same second
    ASSERT_TRUE(composing.AttachFile(rota, true));
    ASSERT_TRUE(queued.AttachFile(rota, true));
    const QString kept = composing.FileAttachments[0];
    // The queued message's copy must land in another folder, and its SessionName must change so it
    // differs from the composing one.
    EXPECT_NE(QFileInfo(kept).absolutePath(), QFileInfo(queued.FileAttachments[0]).absolutePath());
    EXPECT_NE(composing.SessionName, queued.SessionName);

    ASSERT_TRUE(queued.SaveMsg(kOutbox));
    // Deleting the queued message removes only its own copy. The composing message's copy keeps
    // its bytes and is still listed after a save and reload.
    EXPECT_EQ(DeleteMessages(kOutbox, {QFileInfo(queued.FileName).fileName()}, false), 1);
    EXPECT_FALSE(QFileInfo::exists(queued.FileAttachments[0]));
    EXPECT_EQ(ReadAll(kept), QByteArray("rota"));
    ASSERT_TRUE(composing.SaveMsg(kOutbox));
    TEmailMessage back;
    ASSERT_TRUE(back.LoadMsg(composing.FileName));
    EXPECT_EQ(back.FileAttachments, QStringList{kept});

    // One object cleared and filled again is a new message with a folder of its own.
    composing.Clear();
    ASSERT_TRUE(composing.AttachFile(rota, true));
    EXPECT_NE(QFileInfo(composing.FileAttachments[0]).absolutePath(), QFileInfo(kept).absolutePath());
}

TEST_F(EmailMessageTest, SentFlagsThePeopleTheRecipientsName) {
    TRoster roster;
    roster.Clear();
    TPerson* ann = roster.Personnel->AddItem(0);
    ann->SetNames(QStringLiteral("Lee"), QStringLiteral("Ann"), QString());
    TPerson* bob = roster.Personnel->AddItem(0);
    bob->SetNames(QStringLiteral("Jones"), QStringLiteral("Bob"), QString());
    TEmailMessage m;
    m.Subject = QStringLiteral("Reminder");
    // Ann is named with her own IDX and view name. Bob's IDX comes with a different name, and he
    // is expected to stay unflagged.
    m.AddRecipient(ann->IDX, ann->ViewName(), QStringLiteral("ann@example.org"));
    m.AddRecipient(bob->IDX, QStringLiteral("Someone Else"), QStringLiteral("x@example.org"));
    ASSERT_TRUE(m.SaveMsg(kOutbox));
    m.FlagEmailSent();
    // The flag records on the person the address, the subject, the file name without its folder,
    // and a positive date.
    EXPECT_EQ(ann->LastEmailAddress, QStringLiteral("ann@example.org"));
    EXPECT_EQ(ann->LastEmailSubject, QStringLiteral("Reminder"));
    EXPECT_EQ(ann->LastEmail, QFileInfo(m.FileName).fileName());
    EXPECT_GT(ann->LastEmailDate, 0);
    EXPECT_TRUE(bob->LastEmailAddress.isEmpty());
    // After flagging, MailSentSuccess is expected to equal the account's Protocol.
    EXPECT_EQ(GlobalSettings().MailSentSuccess, GlobalSettings().MailAccount.Protocol);
}

} // namespace
