/*
 * Tests TCredentials storage and password handling. The tests check the element fresh credentials
 * write and that stored lines, including an older scrambled password, read back and write out
 * unchanged. They check lenient flag reading, salted hashing and AssignFrom, and that Postload
 * resolves event and role numbers against a roster, dropping unknown and duplicate entries.
 * SavedLines writes under ID "0", and LoadLines consumes the opening tag before Load reads the
 * rest. The fixture sets the hash iteration count for each test and sets it to 0 afterwards.
 */
#include "document/credentials.h"

#include <gtest/gtest.h>

#include "document/password_hash.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/role.h"
#include "foundation/tagged_file.h"
#include "tests/support/test_support.h"

namespace {

// Lines as one text, so that a failure shows them readably.
std::string Text(const QStringList& lines) {
    // Joining with newlines makes a failed EXPECT_EQ print both sides line by line.
    return lines.join('\n').toStdString();
}

QStringList SavedLines(TCredentials& credentials) {
    TGlobalIO io;
    io.Initialise(QStringLiteral("mem.ros"), foWrite);
    credentials.Save(QStringLiteral("0"), io);
    return io.Lines();
}

// Reads the element's opening line as the document does, then lets the credentials read the rest.
void LoadLines(TCredentials& credentials, const QStringList& lines) {
    TGlobalIO io;
    io.InitialiseFromLines(lines);
    ASSERT_TRUE(io.ReadTagField(QString()));
    ASSERT_EQ(io.XMLTag, QStringLiteral("Credentials"));
    credentials.Load(io);
    // A field that failed to read would show here with the reader's own error text.
    ASSERT_TRUE(io.Success()) << io.ErrorText().toStdString();
}

class CredentialsTest : public ::testing::Test {
protected:
    // 1000 matches the iteration count held in the stored hash of the round-trip test.
    void SetUp() override { SetPasswordHashIterations(1000); }
    void TearDown() override { SetPasswordHashIterations(0); }
};

// A document with the events 3 and 7, so that event identifiers can be resolved.
class CredentialsWithRosterTest : public CredentialsTest {
protected:
    // Only events 3 and 7 and role 4 exist, so numbers such as 11 and 99 have nothing to resolve
    // to.
    void SetUp() override {
        CredentialsTest::SetUp();
        fRoster = std::make_unique<TRoster>();
        fEvent3 = fRoster->Patterns->AddItem(3);
        fEvent7 = fRoster->Patterns->AddItem(7);
        fRole4 = fRoster->Roles->AddItem(4);
    }
    void TearDown() override {
        fRoster.reset();
        CredentialsTest::TearDown();
    }

    TScopedConfig fConfig;
    std::unique_ptr<TRoster> fRoster;
    TDatePattern* fEvent3 = nullptr;
    TDatePattern* fEvent7 = nullptr;
    TRole* fRole4 = nullptr;
};

} // namespace

// Empty role and event lists write no element at all, while the password element is always
// written, even when empty.
TEST_F(CredentialsTest, NewCredentialsWriteFlagsAndAnEmptyPasswordOnly) {
    TCredentials credentials;
    EXPECT_EQ(Text(SavedLines(credentials)), Text({
                                                 "<Credentials ID=\"0\">",
                                                 "\t<Enabled>T</Enabled>",
                                                 "\t<SysAdmin>F</SysAdmin>",
                                                 "\t<Readonly>F</Readonly>",
                                                 "\t<Password></Password>",
                                                 "</Credentials>",
                                             }));
}

TEST_F(CredentialsTest, StoredLinesReadBackToIdenticalLines) {
    // Without a document nothing can be resolved: every list goes back out as it came in.
    ASSERT_EQ(CurrentRoster, nullptr);
    const QList<QStringList> files = {
        {
            "<Credentials ID=\"0\">",
            "\t<Enabled>F</Enabled>",
            "\t<SysAdmin>T</SysAdmin>",
            "\t<Readonly>T</Readonly>",
            "\t<Password>pbkdf2-sha256$1000$c2FsdA==$aGFzaA==</Password>",
            "\t<EditRoles>4,</EditRoles>",
            "\t<ViewRoles>4,11,</ViewRoles>",
            "\t<EditEvents>7,</EditEvents>",
            "\t<ViewEvents>3,7,99,</ViewEvents>",
            "</Credentials>",
        },
        {
            // An older file's scrambled password, with escaped angle brackets.
            "<Credentials ID=\"0\">",
            "\t<Enabled>T</Enabled>",
            "\t<SysAdmin>F</SysAdmin>",
            "\t<Readonly>F</Readonly>",
            "\t<Password>Zq.LT.#9 k.GT.M</Password>",
            "\t<ViewEvents>12,</ViewEvents>",
            "</Credentials>",
        },
    };
    for (const QStringList& lines : files) {
        // Each file's lines label any failure, so a failing file can be told apart from the other.
        SCOPED_TRACE(lines.join('\n').toStdString());
        TCredentials credentials;
        LoadLines(credentials, lines);
        credentials.Postload();
        EXPECT_EQ(Text(SavedLines(credentials)), Text(lines));
    }
}

// "no" reads as false, "yes" and "1" as true, and an unknown element is skipped without marking
// the read as failed.
TEST_F(CredentialsTest, ReadsFieldsLeniently) {
    TCredentials credentials;
    LoadLines(credentials,
              {"<Credentials ID=\"0\">", "\t<Enabled>no</Enabled>", "\t<SysAdmin>yes</SysAdmin>",
               "\t<Readonly>1</Readonly>", "\t<Unknown>x</Unknown>", "</Credentials>"});
    EXPECT_FALSE(credentials.Enabled);
    EXPECT_TRUE(credentials.SysAdmin);
    EXPECT_TRUE(credentials.Readonly);
    EXPECT_FALSE(credentials.HasPassword());
}

// The stored form never contains the plain text, and checking is case-sensitive. Setting the same
// password twice stores different values, which shows a fresh salt each time. An empty password
// removes the password entirely.
TEST_F(CredentialsTest, PasswordIsKeptAsASaltedHashOnly) {
    TCredentials credentials;
    ASSERT_TRUE(credentials.SetPassword("Tenor <2>"));
    const QString first = credentials.StoredPassword();
    EXPECT_FALSE(first.contains("Tenor"));
    EXPECT_TRUE(credentials.HasPassword());
    EXPECT_TRUE(credentials.HasVerifiablePassword());
    EXPECT_TRUE(credentials.CheckPassword("Tenor <2>"));
    EXPECT_FALSE(credentials.CheckPassword("tenor <2>"));
    EXPECT_FALSE(credentials.CheckPassword(""));

    ASSERT_TRUE(credentials.SetPassword("Tenor <2>"));
    EXPECT_NE(credentials.StoredPassword(), first);

    // The hash survives the file.
    TCredentials reloaded;
    LoadLines(reloaded, SavedLines(credentials));
    EXPECT_TRUE(reloaded.CheckPassword("Tenor <2>"));

    ASSERT_TRUE(credentials.SetPassword(""));
    EXPECT_FALSE(credentials.HasPassword());
    EXPECT_FALSE(credentials.HasVerifiablePassword());
    EXPECT_FALSE(credentials.CheckPassword(""));
}

TEST_F(CredentialsTest, PasswordOfAnOlderFileIsKeptButNeverVerifies) {
    TCredentials credentials;
    const QStringList lines = {"<Credentials ID=\"0\">",
                               "\t<Enabled>T</Enabled>",
                               "\t<SysAdmin>T</SysAdmin>",
                               "\t<Readonly>F</Readonly>",
                               "\t<Password>ZX#4k.LT.q</Password>",
                               "</Credentials>"};
    LoadLines(credentials, lines);
    // On loading, .LT. becomes '<', and it is escaped back on saving, so the written lines match
    // the file. Neither form of the text verifies.
    EXPECT_EQ(credentials.StoredPassword(), QStringLiteral("ZX#4k<q"));
    EXPECT_TRUE(credentials.HasPassword());
    EXPECT_FALSE(credentials.HasVerifiablePassword());
    EXPECT_FALSE(credentials.CheckPassword("ZX#4k<q"));
    EXPECT_FALSE(credentials.CheckPassword("ZX#4k.LT.q"));
    EXPECT_FALSE(credentials.CheckPassword(""));
    EXPECT_EQ(Text(SavedLines(credentials)), Text(lines));
}

TEST_F(CredentialsTest, ClearAllKeepsOnlyThePerson) {
    int somebody = 0;
    // The pointer is only compared by the test, so any address serves as a distinct person.
    auto* person = reinterpret_cast<TPerson*>(&somebody);
    TCredentials credentials(person);
    LoadLines(credentials,
              {"<Credentials ID=\"0\">", "\t<Enabled>F</Enabled>", "\t<SysAdmin>T</SysAdmin>",
               "\t<Readonly>T</Readonly>", "\t<Password>old</Password>",
               "\t<EditRoles>4,</EditRoles>", "\t<ViewRoles>4,</ViewRoles>",
               "\t<EditEvents>7,</EditEvents>", "\t<ViewEvents>7,</ViewEvents>", "</Credentials>"});
    credentials.ClearAll();
    EXPECT_EQ(credentials.Person, person);
    TCredentials fresh;
    // After ClearAll, everything except the person writes the same as a newly made object.
    EXPECT_EQ(Text(SavedLines(credentials)), Text(SavedLines(fresh)));
}

TEST_F(CredentialsTest, UsernameIsThePersonsOrGuest) {
    EXPECT_EQ(TCredentials().GetUsername(), QStringLiteral("<Guest>"));

    int somebody = 0;
    auto* person = reinterpret_cast<TPerson*>(&somebody);
    // A static can be used inside the lambda without a capture.
    static TPerson* named = nullptr;
    named = person;
    SetPersonViewName([](const TPerson* p) {
        return p == named ? QStringLiteral("Ann Lee") : QStringLiteral("someone else");
    });
    EXPECT_EQ(TCredentials(person).GetUsername(), QStringLiteral("Ann Lee"));
    // Clearing the hook keeps the name function from reaching later tests.
    SetPersonViewName(nullptr);
}

TEST_F(CredentialsTest, AssignFromCopiesEverythingButThePerson) {
    TCredentials source;
    LoadLines(source,
              {"<Credentials ID=\"0\">", "\t<Enabled>F</Enabled>", "\t<SysAdmin>T</SysAdmin>",
               "\t<Readonly>T</Readonly>", "\t<EditRoles>4,</EditRoles>",
               "\t<ViewRoles>4,5,</ViewRoles>", "\t<EditEvents>7,</EditEvents>",
               "\t<ViewEvents>3,7,</ViewEvents>", "</Credentials>"});
    ASSERT_TRUE(source.SetPassword("alto"));

    int somebody = 0;
    auto* person = reinterpret_cast<TPerson*>(&somebody);
    TCredentials target(person);
    // The target keeps its own person but gains the source's hash, so the source's password
    // verifies against it.
    target.AssignFrom(&source);
    EXPECT_EQ(target.Person, person);
    EXPECT_TRUE(target.CheckPassword("alto"));
    EXPECT_EQ(Text(SavedLines(target)), Text(SavedLines(source)));
}

TEST_F(CredentialsWithRosterTest, PostloadResolvesEventsAndRoles) {
    TCredentials credentials;
    LoadLines(credentials, {"<Credentials ID=\"0\">", "\t<Enabled>T</Enabled>",
                            "\t<SysAdmin>F</SysAdmin>", "\t<Readonly>F</Readonly>",
                            "\t<Password></Password>", "\t<EditRoles>4,x,</EditRoles>",
                            "\t<ViewRoles>4,11,</ViewRoles>", "\t<EditEvents>7, 99,7,</EditEvents>",
                            "\t<ViewEvents>3,junk,7,3,</ViewEvents>", "</Credentials>"});
    // Numbers are held as read until Postload, so the item lists are still empty here.
    EXPECT_TRUE(credentials.ViewEvents.empty());
    // Unreadable entries ("x", "junk") and unknown numbers (11, 99) are dropped. Repeats such as
    // 7,7 and 3,3 are kept once, in first-seen order.
    credentials.Postload();
    EXPECT_EQ(credentials.EditEvents, std::vector<TDatePattern*>({fEvent7}));
    EXPECT_EQ(credentials.ViewEvents, std::vector<TDatePattern*>({fEvent3, fEvent7}));
    EXPECT_EQ(credentials.EditRoles, std::vector<TRole*>({fRole4}));
    EXPECT_EQ(credentials.ViewRoles, std::vector<TRole*>({fRole4}));
    // A second pass adds nothing twice.
    credentials.Postload();
    EXPECT_EQ(credentials.ViewEvents.size(), 2u);

    // Unknown events and roles are gone for good.
    EXPECT_EQ(Text(SavedLines(credentials)), Text({
                                                 "<Credentials ID=\"0\">",
                                                 "\t<Enabled>T</Enabled>",
                                                 "\t<SysAdmin>F</SysAdmin>",
                                                 "\t<Readonly>F</Readonly>",
                                                 "\t<Password></Password>",
                                                 "\t<EditRoles>4,</EditRoles>",
                                                 "\t<ViewRoles>4,</ViewRoles>",
                                                 "\t<EditEvents>7,</EditEvents>",
                                                 "\t<ViewEvents>3,7,</ViewEvents>",
                                                 "</Credentials>",
                                             }));
}

// Once resolved, the lists are written from the items themselves, so items added after Postload
// appear in the saved lines.
TEST_F(CredentialsWithRosterTest, ListsEditedAfterResolvingAreWrittenFromTheItems) {
    TCredentials credentials;
    LoadLines(credentials,
              {"<Credentials ID=\"0\">", "\t<ViewEvents>3,</ViewEvents>", "</Credentials>"});
    credentials.Postload();
    credentials.ViewEvents.push_back(fEvent7);
    credentials.EditEvents.push_back(fEvent3);
    const QStringList lines = SavedLines(credentials);
    EXPECT_TRUE(lines.contains("\t<EditEvents>3,</EditEvents>"));
    EXPECT_TRUE(lines.contains("\t<ViewEvents>3,7,</ViewEvents>"));
}
