#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "document/report_selection.h"
#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "foundation/settings.h"
#include "messaging/bulk_email.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "tests/support/test_support.h"

namespace {

class BulkEmailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        old = GlobalSettings().MailAccount.EmailFolder;
        GlobalSettings().MailAccount.EmailFolder = dir.filePath(QStringLiteral("mail"));
        roster.OrgTitle = QStringLiteral("St Mary's");
    }
    void TearDown() override { GlobalSettings().MailAccount.EmailFolder = old; }

    TPerson* Person(const QString& family, const QString& preferred, const QString& email,
                    TPersonType type = ptPerson) {
        TPerson* p = roster.Personnel->AddItem(0);
        p->PersonType = type;
        p->SetNames(family, preferred, QString());
        p->Email = email;
        return p;
    }

    static const TBulkRow* RowFor(const std::vector<TBulkRow>& rows, const TPerson* p) {
        for (const TBulkRow& row : rows)
            if (row.Person == p)
                return &row;
        return nullptr;
    }

    TScopedConfig config;
    QTemporaryDir dir;
    QString old;
    TRoster roster;
};

TEST_F(BulkEmailTest, RecipientsFollowTheMergeChoiceAndCopyTheHouseholdWhenAsked) {
    TPerson* smiths = Person(QStringLiteral("Smiths"), QString(),
                             QStringLiteral("smiths@example.org"), ptHousehold);
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Smith"), QStringLiteral("Bob"), QString());
    TPerson* dan = Person(QStringLiteral("Smith"), QStringLiteral("Dan"), QStringLiteral("dan@example.org"));
    TPerson* note = Person(QStringLiteral("Note"), QString(), QStringLiteral("note@example.org"), ptComment);
    for (TPerson* p : {ann, bob, dan})
        p->SetHousehold(smiths);
    dan->Enabled = false;

    TReportSelection selection(roster);
    selection.Reset();
    selection.SetKind(rtBulkEmail);
    selection.SetMergeRecipient(mrHouseholdMembers);
    selection.SelectAllPeople();
    std::vector<TBulkRow> rows = SelectionRecipients(selection, true);
    ASSERT_NE(RowFor(rows, ann), nullptr);
    EXPECT_EQ(RowFor(rows, ann)->CC, QStringLiteral("smiths@example.org"));
    EXPECT_EQ(RowFor(rows, ann)->Entry, smiths);
    ASSERT_NE(RowFor(rows, bob), nullptr) << "a member without an address uses the household's";
    EXPECT_EQ(RowFor(rows, bob)->Address, QStringLiteral("smiths@example.org"));
    EXPECT_TRUE(RowFor(rows, bob)->CC.isEmpty()) << "no copy to the address already mailed";
    EXPECT_EQ(RowFor(rows, dan), nullptr) << "disabled people get no bulk e-mail";
    EXPECT_EQ(RowFor(rows, smiths), nullptr);
    EXPECT_TRUE(RowFor(SelectionRecipients(selection, false), ann)->CC.isEmpty());

    selection.SetMergeRecipient(mrIndividuals);
    selection.SelectAllPeople();
    rows = SelectionRecipients(selection, true);
    EXPECT_EQ(RowFor(rows, note), nullptr) << "comment entries are never mailed";
    ASSERT_NE(RowFor(rows, ann), nullptr);
    EXPECT_TRUE(RowFor(rows, ann)->CC.isEmpty()) << "an individual entry has no group to copy";
    selection.ClearAllPeople();
    EXPECT_TRUE(SelectionRecipients(selection, false).empty());
}

// Every recipient gets the copy made for them; a recipient whose copy is missing gets nothing
// rather than somebody else's, and a hostile name stays one recipient with a clean file.
TEST_F(BulkEmailTest, EachRecipientGetsItsOwnCopyAndAMissingCopyQueuesNothingForThem) {
    TPerson* hostile = Person(QStringLiteral("O'Hara / \"Jo\"\nBcc: eve@example.org"),
                              QStringLiteral("Jo; J."), QStringLiteral("jo@example.org"));
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Smith"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    const QString joCopy = dir.filePath(QStringLiteral("O'Hara   'Jo' Bcc  Jo; J..pdf"));
    const QString annCopy = dir.filePath(QStringLiteral("Ann Smith.pdf"));
    WriteAll(joCopy, "%PDF-1.4 only Jo's turns");
    WriteAll(annCopy, "%PDF-1.4 only Ann's turns");

    std::vector<TBulkRow> rows = PersonRecipients(hostile);
    for (TPerson* p : {ann, bob})
        rows.push_back(PersonRecipients(p).front());
    rows[0].Attach = joCopy;
    rows[1].Attach = annCopy;
    for (TBulkRow& row : rows)
        row.OwnCopyRequired = true; // Bob's copy was never written

    const TBulkOutcome outcome = QueueBulkEmail(
        rows, QStringLiteral("Your roster, [Fullname]"), QStringLiteral("Dear [Firstname]"), QString(),
        QStringLiteral("June"), 0, 0, QStringLiteral("Office"), QStringLiteral("office@example.org"));
    EXPECT_EQ(outcome.Queued, 2);
    ASSERT_EQ(outcome.Failures.size(), 1);
    EXPECT_TRUE(outcome.Failures[0].startsWith(bob->ViewName())) << outcome.Failures[0].toStdString();

    const QStringList queued = QueueFiles(kOutbox);
    ASSERT_EQ(queued.size(), 2);
    QMap<int, TEmailMessage> byId;
    for (const QString& file : queued) {
        EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(TEmailMessage::LongPathName(kOutbox)).absolutePath());
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(file)) << file.toStdString();
        ASSERT_EQ(m.Recipients.size(), 1);
        byId[m.RecipientAt(0).ID] = m;
    }
    ASSERT_TRUE(byId.contains(hostile->IDX) && byId.contains(ann->IDX));
    const TEmailMessage& jo = byId[hostile->IDX];
    EXPECT_EQ(jo.RecipientAt(0).Address, QStringLiteral("jo@example.org"));
    EXPECT_FALSE(jo.RecipientAt(0).Name.contains(u'\n'));
    EXPECT_FALSE(jo.Subject.contains(u'\n'));
    EXPECT_TRUE(jo.Subject.startsWith(QStringLiteral("Your roster, Jo; J.")));
    ASSERT_EQ(jo.FileAttachments.size(), 1) << "a \";\" in the name does not split the file";
    EXPECT_EQ(ReadAll(jo.FileAttachments[0]), ReadAll(joCopy));
    const TEmailMessage& a = byId[ann->IDX];
    EXPECT_EQ(a.Subject, QStringLiteral("Your roster, Ann Smith"));
    ASSERT_EQ(a.FileAttachments.size(), 1);
    EXPECT_EQ(ReadAll(a.FileAttachments[0]), ReadAll(annCopy));

    // The failed row left no attachment folder behind.
    const QStringList folders = QDir(dir.filePath(QStringLiteral("mail/Attachments")))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(folders.size(), 2) << folders.join(u',').toStdString();
}


// A report file attached for a recipient brings a note on what opens it; other files, and an
// HTML body (whose document ends where it ends), get none.
TEST_F(BulkEmailTest, AttachedReportBringsANoteOnWhatOpensIt) {
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    const QString plain = QStringLiteral("Dear [Firstname]");
    const QString html = QStringLiteral("<html><body>\nDear [Firstname]\n</body></html>");
    struct Case {
        QString file;
        QString body;
        QString note; // empty: the body stays as merged
    } cases[] = {
        {QStringLiteral("June.PDF"), plain, QStringLiteral("PDF reader")},
        {QStringLiteral("Ann Smith.kvp"), plain, QStringLiteral("profile manager program")},
        {QStringLiteral("notes.txt"), plain, QString()},
        {QStringLiteral("June.pdf"), html, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " " + c.body.toStdString());
        for (const QString& f : QueueFiles(kOutbox))
            QFile::remove(f);
        const QString file = dir.filePath(c.file);
        WriteAll(file, "report");
        std::vector<TBulkRow> rows = PersonRecipients(ann);
        ASSERT_EQ(rows.size(), 1u);
        rows[0].Attach = file;
        const TBulkOutcome outcome =
            QueueBulkEmail(rows, QStringLiteral("Roster"), c.body, QString(), QStringLiteral("June"),
                           0, 0, QStringLiteral("Office"), QStringLiteral("office@example.org"));
        ASSERT_EQ(outcome.Queued, 1) << outcome.Failures.join(u'\n').toStdString();
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(outcome.Files[0]));
        ASSERT_EQ(m.FileAttachments.size(), 1);
        const QString body = m.Bodytext.join(u'\n');
        EXPECT_TRUE(body.contains(QStringLiteral("Dear Ann"))) << body.toStdString();
        if (c.note.isEmpty()) {
            EXPECT_FALSE(body.contains(QStringLiteral("PDF reader")) ||
                         body.contains(QStringLiteral("profile manager")))
                << body.toStdString();
            EXPECT_TRUE(body.endsWith(QStringLiteral("Dear Ann")) ||
                        body.endsWith(QStringLiteral("</html>")))
                << body.toStdString();
        } else {
            EXPECT_TRUE(m.Bodytext.last().contains(c.note)) << body.toStdString();
            EXPECT_TRUE(body.startsWith(QStringLiteral("Dear Ann\n\n"))) << body.toStdString();
        }
    }
}

TEST_F(BulkEmailTest, OwnCopiesAreMatchedByPersonThenByTheEntryListed) {
    TPerson* smiths = Person(QStringLiteral("Smiths"), QString(), QString(), ptHousehold);
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Smith"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    TPerson* cat = Person(QStringLiteral("Jones"), QStringLiteral("Cat"), QStringLiteral("cat@example.org"));
    std::vector<TBulkRow> rows;
    for (TPerson* p : {ann, bob, cat})
        rows.push_back(PersonRecipients(p).front());
    rows[1].Entry = smiths; // Bob was listed under his household

    std::vector<TBulkRow> untouched = rows;
    AttachOwnCopies(untouched, {{nullptr, QStringLiteral("/tmp/master.pdf")}});
    for (const TBulkRow& row : untouched)
        EXPECT_TRUE(!row.OwnCopyRequired && row.Attach.isEmpty()) << "a master copy is no own copy";

    AttachOwnCopies(rows, {{nullptr, QStringLiteral("master.pdf")},
                           {ann, QStringLiteral("ann.pdf")},
                           {smiths, QStringLiteral("smiths.pdf")}});
    EXPECT_EQ(rows[0].Attach, QStringLiteral("ann.pdf"));
    EXPECT_EQ(rows[1].Attach, QStringLiteral("smiths.pdf"));
    EXPECT_TRUE(rows[2].Attach.isEmpty()) << "Cat has no copy and gets nobody else's";
    for (const TBulkRow& row : rows)
        EXPECT_TRUE(row.OwnCopyRequired);
}

} // namespace
