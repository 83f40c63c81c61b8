/*
 * Tests the bulk e-mail path: choosing recipients, matching each recipient's own report copy, and
 * queuing messages in the outbox. Each test adds people and roles to a fresh roster and builds
 * TBulkRow values with SelectionRecipients, PersonRecipients or ReportRecipients. It may then call
 * AttachOwnCopies, and finally QueueBulkEmail, whose queued count and failure texts are checked.
 * The queued files are read back with TEmailMessage::LoadMsg. For each test the fixture points the
 * global mail folder into a temporary directory and restores the old folder afterwards, so
 * messages and their attachment folders land under dir/mail.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

#include "document/report_selection.h"
#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "foundation/settings.h"
#include "messaging/bulk_email.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "tests/support/test_support.h"

namespace {

class BulkEmailTest : public ::testing::Test {
protected:
    // The temporary directory must exist before the mail folder is pointed into it; the previous
    // folder is kept so TearDown can put back a setting that every test shares.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        old = GlobalSettings().MailAccount.EmailFolder;
        GlobalSettings().MailAccount.EmailFolder = dir.filePath(QStringLiteral("mail"));
        roster.OrgTitle = QStringLiteral("St Mary's");
    }
    void TearDown() override { GlobalSettings().MailAccount.EmailFolder = old; }

    // Adds a person to the roster with AddItem(0) and sets type, family and preferred names and
    // address, leaving the third name part empty; the returned pointer belongs to the roster's
    // personnel list.
    TPerson* Person(const QString& family, const QString& preferred, const QString& email,
                    TPersonType type = ptPerson) {
        TPerson* p = roster.Personnel->AddItem(0);
        p->PersonType = type;
        p->SetNames(family, preferred, QString());
        p->Email = email;
        return p;
    }

    // Linear search by person pointer; the result points into the vector and is valid only while
    // it is unchanged, and nullptr means the person got no row, which tests use to assert someone
    // is not mailed.
    static const TBulkRow* RowFor(const std::vector<TBulkRow>& rows, const TPerson* p) {
        for (const TBulkRow& row : rows)
            if (row.Person == p)
                return &row;
        return nullptr;
    }

    TScopedConfig config;
    // Holds the mail folder and every copy the tests write, and is removed with the fixture.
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
    // Ann, Bob and Dan become members of the Smiths household; Bob has no address of his own, Dan
    // is disabled, and the comment entry has an address yet must still be left out.
    for (TPerson* p : {ann, bob, dan})
        p->SetHousehold(smiths);
    dan->Enabled = false;

    TReportSelection selection(roster);
    selection.Reset();
    selection.SetKind(rtBulkEmail);
    // With the household-members merge, each member's row lists the household as its Entry;
    // passing true to SelectionRecipients copies the household's address, and the later call with
    // false leaves CC empty.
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

    // Changing the merge choice needs the people selected again before recipients are rebuilt.
    selection.SetMergeRecipient(mrIndividuals);
    selection.SelectAllPeople();
    rows = SelectionRecipients(selection, true);
    EXPECT_EQ(RowFor(rows, note), nullptr) << "comment entries are never mailed";
    ASSERT_NE(RowFor(rows, ann), nullptr);
    EXPECT_TRUE(RowFor(rows, ann)->CC.isEmpty()) << "an individual entry has no group to copy";
    // With nobody selected there are no rows at all, not rows without addresses.
    selection.ClearAllPeople();
    EXPECT_TRUE(SelectionRecipients(selection, false).empty());
}

// Every recipient gets the copy made for them; a recipient whose copy is missing gets nothing
// rather than somebody else's, and a hostile name stays one recipient with a clean file.
TEST_F(BulkEmailTest, EachRecipientGetsItsOwnCopyAndAMissingCopyQueuesNothingForThem) {
    // The family name carries a slash, quotes, a newline and a header-like line, and the preferred
    // name a semicolon; all must stay inside one recipient's name, subject and file.
    TPerson* hostile = Person(QStringLiteral("O'Hara / \"Jo\"\nBcc: eve@example.org"),
                              QStringLiteral("Jo; J."), QStringLiteral("jo@example.org"));
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Smith"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    // The semicolon kept in this file name is what the later attachment count checks: an
    // attachment path containing ";" must stay a single attachment.
    const QString joCopy = dir.filePath(QStringLiteral("O'Hara   'Jo' Bcc  Jo; J..pdf"));
    const QString annCopy = dir.filePath(QStringLiteral("Ann Smith.pdf"));
    WriteAll(joCopy, "%PDF-1.4 only Jo's turns");
    WriteAll(annCopy, "%PDF-1.4 only Ann's turns");

    // Rows end up as Jo at index 0, Ann at 1 and Bob at 2, so the Attach assignments below give
    // Bob no copy.
    std::vector<TBulkRow> rows = PersonRecipients(hostile);
    for (TPerson* p : {ann, bob})
        rows.push_back(PersonRecipients(p).front());
    rows[0].Attach = joCopy;
    rows[1].Attach = annCopy;
    for (TBulkRow& row : rows)
        row.OwnCopyRequired = true; // Bob's copy was never written

    // The subject and body carry the merge fields [Fullname] and [Firstname], which are filled per
    // row; expected here are two queued messages and one failure whose text begins with Bob's view
    // name.
    const TBulkOutcome outcome = QueueBulkEmail(
        rows, QStringLiteral("Your roster, [Fullname]"), QStringLiteral("Dear [Firstname]"), QString(),
        QStringLiteral("June"), 0, 0, QStringLiteral("Office"), QStringLiteral("office@example.org"));
    EXPECT_EQ(outcome.Queued, 2);
    ASSERT_EQ(outcome.Failures.size(), 1);
    EXPECT_TRUE(outcome.Failures[0].startsWith(bob->ViewName())) << outcome.Failures[0].toStdString();

    // Messages are keyed by the ID of their single recipient, which equals the person's IDX, so
    // each can be checked against the copy written for that person.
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
    // Two queued messages leave exactly two attachment folders.
    EXPECT_EQ(folders.size(), 2) << folders.join(u',').toStdString();
}


// A report file attached for a recipient brings a note on what opens it; other files, and an
// HTML body (whose document ends where it ends), get none.
TEST_F(BulkEmailTest, AttachedReportBringsANoteOnWhatOpensIt) {
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    const QString plain = QStringLiteral("Dear [Firstname]");
    const QString html = QStringLiteral("<html><body>\nDear [Firstname]\n</body></html>");
    // One attachment and body per case; the note names what opens the file, matched by extension
    // regardless of case ("June.PDF").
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
    // The outbox is emptied before each case so that earlier cases' messages do not pile up in it.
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
        // Without a note the body must still end where the merge ended: at "Dear Ann" for plain
        // text or at "</html>" for the HTML body.
        if (c.note.isEmpty()) {
            EXPECT_FALSE(body.contains(QStringLiteral("PDF reader")) ||
                         body.contains(QStringLiteral("profile manager")))
                << body.toStdString();
            EXPECT_TRUE(body.endsWith(QStringLiteral("Dear Ann")) ||
                        body.endsWith(QStringLiteral("</html>")))
                << body.toStdString();
        } else {
            // The note is the last body line and is set off by a blank line, so the body begins
            // "Dear Ann" followed by two line breaks.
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
    // Bob's own person has no copy, so he can only be matched through the household entry he was
    // listed under.
    rows[1].Entry = smiths; // Bob was listed under his household

    std::vector<TBulkRow> untouched = rows;
    // A copy with no person is the master copy; it is attached to nobody and leaves every row not
    // requiring its own copy.
    AttachOwnCopies(untouched, {{nullptr, QStringLiteral("/tmp/master.pdf")}});
    for (const TBulkRow& row : untouched)
        EXPECT_TRUE(!row.OwnCopyRequired && row.Attach.isEmpty()) << "a master copy is no own copy";

    // Ann is matched by her person and Bob by his listed entry, and Cat stays empty; once own
    // copies are given, every row requires one, so Cat cannot fall back to the master.
    AttachOwnCopies(rows, {{nullptr, QStringLiteral("master.pdf")},
                           {ann, QStringLiteral("ann.pdf")},
                           {smiths, QStringLiteral("smiths.pdf")}});
    EXPECT_EQ(rows[0].Attach, QStringLiteral("ann.pdf"));
    EXPECT_EQ(rows[1].Attach, QStringLiteral("smiths.pdf"));
    EXPECT_TRUE(rows[2].Attach.isEmpty()) << "Cat has no copy and gets nobody else's";
    for (const TBulkRow& row : rows)
        EXPECT_TRUE(row.OwnCopyRequired);
}

// A role inventory goes to each role's contact with that role's page only: a contact of two
// roles gets two messages, each with its own role's copy; a role without a contact, or a contact
// whose address reads "N/A", is not e-mailed, and the role without a contact is named.
TEST_F(BulkEmailTest, RoleInventoryMailsEachContactTheCopyOfTheirOwnRole) {
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* jo = Person(QStringLiteral("O'Hara / \"Jo\"\n../Bcc: eve@example.org"),
                         QStringLiteral("J. \"Jo\""), QStringLiteral("jo@example.org"));
    TPerson* nora = Person(QStringLiteral("Nobody"), QStringLiteral("Nora"), QStringLiteral(" n/a "));
    TPerson* bob = Person(QStringLiteral("Smith"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    // Contact may be null, and ticked marks which roles the selection includes.
    struct RoleCase {
        QString name;
        TPerson* contact;
        bool ticked;
    } cases[] = {
        {QStringLiteral("Readers"), ann, true},
        {QStringLiteral("../Choir \"A\"/B\nC"), jo, true},
        {QStringLiteral("Ushers"), ann, true},
        {QStringLiteral("Servers"), nullptr, true},
        {QStringLiteral("Cleaners"), nora, true},
        {QStringLiteral("Flowers"), bob, false},
    };
    std::vector<TRole*> roles;
    for (const RoleCase& c : cases) {
        TRole* role = roster.Roles->AddItem(0);
        role->SetName(c.name);
        role->ContactPerson = c.contact;
        roles.push_back(role);
    }
    TReportSelection selection(roster);
    selection.SetKind(rtRoleInventory);
    // Ticks every role except Flowers; an entry of the selection without a role is left unticked.
    for (int i = 0; i < int(selection.Roles().size()); ++i) {
        const TRole* role = selection.Roles()[size_t(i)].Role;
        selection.SetRoleChecked(i, role && role != roles[5]);
    }

    std::vector<TBulkRow> rows = ReportRecipients(selection, false);
    // Readers, Choir, Ushers, Servers and Cleaners in that order, so rows[i] lines up with
    // cases[i] and roles[i].
    ASSERT_EQ(rows.size(), 5u) << "one row per ticked role, in the order of the roles";
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        EXPECT_EQ(rows[i].Role, roles[i]);
        EXPECT_EQ(rows[i].Person, cases[i].contact);
        EXPECT_TRUE(rows[i].OwnCopyRequired);
        // Each row's name is the contact's name followed by the role name in parentheses, so one
        // contact of two roles gives two distinguishable rows.
        EXPECT_TRUE(rows[i].Name.endsWith(QStringLiteral(" (") + cases[i].name + u')'))
            << rows[i].Name.toStdString();
    }
    EXPECT_TRUE(rows[0].Email && rows[1].Email && rows[2].Email);
    EXPECT_TRUE(rows[3].Name.startsWith(QStringLiteral("<Not Specified>")));
    EXPECT_FALSE(rows[3].Email) << "a role without a contact cannot be e-mailed";
    EXPECT_FALSE(rows[4].Email) << "\"N/A\" is no address";

    // Every role's copy, named as a run names them, plus a copy made for Ann as a person,
    // which no role row may take.
    std::vector<TOwnCopy> copies;
    for (size_t i = 0; i < roles.size(); ++i) {
        const QString file = dir.filePath(QStringLiteral("role %1. copy.pdf").arg(i));
        WriteAll(file, "%PDF-1.4 page of " + cases[i].name.toUtf8());
        copies.push_back({nullptr, file, roles[i]});
    }
    // Ann's personal copy goes first, shifting the role copies by one: role i's copy is copies[i +
    // 1].
    copies.insert(copies.begin(), {ann, dir.filePath(QStringLiteral("ann.pdf")), nullptr});
    AttachOwnCopies(rows, copies);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].Attach, copies[i + 1].File) << cases[i].name.toStdString();

    // Of five rows, Readers, Choir and Ushers are queued, which makes three; Servers has no
    // contact and is the single failure, while Cleaners' "N/A" address is skipped without a
    // failure.
    const TBulkOutcome outcome = QueueBulkEmail(
        rows, QStringLiteral("[ReportTitle] for [Fullname]"), QStringLiteral("Dear [Firstname]"),
        QString(), QStringLiteral("Roles"), 0, 0, QStringLiteral("Office"),
        QStringLiteral("office@example.org"));
    EXPECT_EQ(outcome.Queued, 3);
    ASSERT_EQ(outcome.Failures.size(), 1) << outcome.Failures.join(u'\n').toStdString();
    EXPECT_TRUE(outcome.Failures[0].startsWith(QStringLiteral("<Not Specified> (Servers)")))
        << outcome.Failures[0].toStdString();

    // Messages are grouped by recipient ID so Ann's two messages can be compared, once sorted,
    // with the Readers and Ushers pages.
    QMap<int, QList<QByteArray>> received; // person → the pages attached for them
    const QString copiesRoot = QDir(dir.filePath(QStringLiteral("mail/Attachments"))).absolutePath();
    for (const QString& file : outcome.Files) {
        TEmailMessage m;
        ASSERT_TRUE(m.LoadMsg(file));
        ASSERT_EQ(m.Recipients.size(), 1);
        EXPECT_FALSE(m.RecipientAt(0).Name.contains(u'\n'));
        EXPECT_FALSE(m.Subject.contains(u'\n'));
        ASSERT_EQ(m.FileAttachments.size(), 1);
        const QFileInfo attached(m.FileAttachments[0]);
        // Despite "../" in Jo's name and the Choir role name, each attachment sits in a folder
        // directly under mail/Attachments.
        EXPECT_EQ(QFileInfo(attached.absolutePath()).absolutePath(), copiesRoot);
        received[m.RecipientAt(0).ID] << ReadAll(m.FileAttachments[0]);
    }
    QList<QByteArray> annPages = received.value(ann->IDX);
    std::sort(annPages.begin(), annPages.end());
    EXPECT_EQ(annPages, (QList<QByteArray>{"%PDF-1.4 page of Readers", "%PDF-1.4 page of Ushers"}));
    EXPECT_EQ(received.value(jo->IDX), QList<QByteArray>{ReadAll(copies[2].File)});
    EXPECT_FALSE(received.contains(nora->IDX));
    EXPECT_FALSE(received.contains(bob->IDX));

    // A run that wrote no copy for a role sends that role's contact nothing, not another page.
    std::vector<TBulkRow> again = ReportRecipients(selection, false);
    // Only Ann's personal copy and the Readers copy are given, so Readers gets its page, Choir and
    // Ushers get none, and Ann's personal copy goes to no role row.
    AttachOwnCopies(again, {copies[0], copies[1]});
    EXPECT_EQ(again[0].Attach, copies[1].File);
    EXPECT_TRUE(again[2].Attach.isEmpty()) << "Ushers had no page written";
}

// With the viewer's archive given, a message carrying its own report also carries the archive
// and says how to install it; a message without a report file of its own gets neither.
TEST_F(BulkEmailTest, ViewerArchiveGoesWithEachOwnReportAndExplainsItself) {
    TPerson* ann = Person(QStringLiteral("Smith"), QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    TPerson* bob = Person(QStringLiteral("Jones"), QStringLiteral("Bob"), QStringLiteral("bob@example.org"));
    const QString copy = dir.filePath(QStringLiteral("Ann Smith.pdf"));
    const QString archive = dir.filePath(QString::fromLatin1(kViewerArchive));
    WriteAll(copy, "%PDF-1.4 only Ann's turns");
    // Only the bytes are compared, so the archive's contents need not be a working archive.
    WriteAll(archive, "PK\x03\x04 viewer");
    std::vector<TBulkRow> rows{PersonRecipients(ann).front(), PersonRecipients(bob).front()};
    rows[0].Attach = copy;
    rows[0].OwnCopyRequired = true;

    // The outbox is removed between passes so that each pass sees only its own two messages.
    for (const bool withViewer : {true, false}) {
        QDir(TEmailMessage::LongPathName(kOutbox)).removeRecursively();
        const TBulkOutcome outcome =
            QueueBulkEmail(rows, QStringLiteral("Roster"), QStringLiteral("Dear [Firstname]"),
                           QString(), QStringLiteral("June"), 0, 0, QStringLiteral("Office"),
                           QStringLiteral("office@example.org"), withViewer ? archive : QString());
        ASSERT_EQ(outcome.Queued, 2) << outcome.Failures.join(u'\n').toStdString();
        for (const QString& file : QueueFiles(kOutbox)) {
            TEmailMessage m;
            ASSERT_TRUE(m.LoadMsg(file));
            const QString body = m.Bodytext.join(u'\n');
            if (m.RecipientAt(0).ID == bob->IDX) {
                EXPECT_TRUE(m.FileAttachments.isEmpty()) << "no report of his own, no viewer";
                EXPECT_FALSE(body.contains(QString::fromLatin1(kViewerArchive)));
                continue;
            }
            // With the archive given, Ann's message carries her report first and the archive
            // second.
            ASSERT_EQ(m.FileAttachments.size(), withViewer ? 2 : 1);
            EXPECT_EQ(ReadAll(m.FileAttachments[0]), ReadAll(copy));
            if (withViewer) {
                EXPECT_EQ(ReadAll(m.FileAttachments[1]), ReadAll(archive));
            }
            EXPECT_EQ(body.contains(QString::fromLatin1(kViewerArchive)), withViewer) << body.toStdString();
            // The install note naming the archive replaces the plain "PDF reader" note, so exactly
            // one of the two appears.
            EXPECT_EQ(body.contains(QStringLiteral("PDF reader")), !withViewer) << body.toStdString();
        }
    }
}

} // namespace
