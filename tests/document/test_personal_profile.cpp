/*
 * Tests SavePPMFile, which writes one person's enciphered profile of the roster, and
 * TProfileMerge, which reads an edited profile back into the coordinator's roster.
 * PersonalProfileTest builds a small roster: a Mass pattern, the Smith household, and Ann in that
 * household. Bob has an absence, shares an association with Ann, and is a Reader with her for
 * Mass. Some of this data must stay out of Ann's profile. ProfileMergeTest saves Ann's profile to
 * sent.kvp. Returned then loads those lines into a separate worker-copy roster, edits them as Ann
 * would, and writes them back with the token. Each case then calls Read, inspects Changes,
 * Conflicts or Refused, and calls Apply in that order.
 */
#include <QDir>
#include <functional>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "document/credentials.h"
#include "document/personal_profile.h"
#include "document/profile_merge.h"
#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "foundation/config.h"
#include "document/password_hash.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "tests/support/test_support.h"

namespace {

// Ann (with a household) and Bob share a role and an association; both have logins and notes.
class PersonalProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Passwords set through Credentials below are hashed with 1000 iterations. TearDown resets
        // this with 0.
        SetPasswordHashIterations(1000);
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 10));
        roster.SetEndDate(Day(2024, 6, 30));
        mass = roster.Patterns->AddItem(1);
        mass->SetName(QStringLiteral("Mass"));
        TDateSpec* spec = mass->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = Day(2024, 6, 16) + 0.4;
        spec->DurationHours = 1;

        // The household, ID 3, holds a note that must not appear in Ann's profile, as checked in
        // the first test.
        home = AddPerson(3, QStringLiteral("Home"), QStringLiteral("Smith"), QString());
        home->PersonType = ptHousehold;
        home->Notes << QStringLiteral("household gate code 4711");
        // Ann and Bob both get login passwords, so each has Credentials holding a stored hash.
        // Neither hash may be written into the profile.
        ann = AddPerson(1, QStringLiteral("Ann"), QStringLiteral("Smith"),
                        QStringLiteral("ann-login-pw"));
        ann->SetHousehold(home);
        ann->Phone.Mobile = QStringLiteral("0400 111 222");
        ann->Notes << QStringLiteral("Ann prefers mornings");
        bob = AddPerson(2, QStringLiteral("Bob"), QStringLiteral("Jones"),
                        QStringLiteral("bob-login-pw"));
        // Bob's email, note and absence are his alone. Ann's profile may carry only his names.
        bob->Email = QStringLiteral("bob@private.example");
        bob->Notes << QStringLiteral("Bob confidential note");

        TAssociation* a = roster.Personnel->Constraints->AddItem(1);
        a->Person = ann;
        a->Person2 = bob;

        bobAway = roster.Absences->AddItem(5);
        bobAway->SetName(QStringLiteral("Bob away"));
        TDateSpec* away = bobAway->DateSpecs.AddItem(0);
        away->Interval = riAdhoc;
        away->StartingAt = Day(2024, 6, 16);
        bob->MyAbsences = bobAway;
        bobAway->IsReferenced = true;

        // Both people are Readers for Mass, so Ann's profile has to drop Bob's membership and keep
        // only her own.
        reader = roster.Roles->AddItem(1);
        reader->SetName(QStringLiteral("Reader"));
        reader->AddMember(ann, mass);
        reader->AddMember(bob, mass);

        // The web-share password is the coordinator's setting. The first test checks that it is
        // not written into any profile.
        GlobalSettings().WebShare.Enabled = true;
        GlobalSettings().WebShare.Password = QStringLiteral("coordinator-share-secret");
    }
    void TearDown() override {
        // A default-built TGlobalSettings replaces the one changed in SetUp, so the web-share
        // values do not reach the next test.
        GlobalSettings() = TGlobalSettings();
        SetPasswordHashIterations(0);
    }

    // Creates a person with the given ID and names. Only a non-empty password gives the person
    // Credentials, so the household has none.
    TPerson* AddPerson(int id, const QString& preferred, const QString& family,
                       const QString& password) {
        TPerson* p = roster.Personnel->AddItem(id);
        p->SetNames(family, preferred, QString());
        if (!password.isEmpty()) {
            p->Credentials = std::make_unique<TCredentials>(p);
            EXPECT_TRUE(p->Credentials->SetPassword(password));
        }
        return p;
    }

    QString Path(const QString& name) const { return dir.path() + u'/' + name; }

    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;
    TRoster roster;
    TDatePattern* mass = nullptr;
    TDatePattern* bobAway = nullptr;
    TPerson* ann = nullptr;
    TPerson* bob = nullptr;
    TPerson* home = nullptr;
    TRole* reader = nullptr;
};

TEST_F(PersonalProfileTest, CarriesTheOwnersDataAndOnlyTheNamesOfOthers) {
    // These three options under kProfileReturnPrefix form the return account the profile carries:
    // Enabled "T", a server name and a password. The last two are expected in the profile text.
    ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), QStringLiteral("T"),
                              kProfileReturnPrefix + QStringLiteral("Enabled"));
    ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), QStringLiteral("upload.example"),
                              kProfileReturnPrefix + QStringLiteral("ServerName"));
    ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), QStringLiteral("upload-only-pw"),
                              kProfileReturnPrefix + QStringLiteral("Password"));
    // Both stored hashes are captured so the decoded profile text can be searched for them.
    const QString bobHash = bob->Credentials->StoredPassword();
    const QString annHash = ann->Credentials->StoredPassword();
    ASSERT_FALSE(bobHash.isEmpty());

    QString error;
    ASSERT_TRUE(SavePPMFile(roster, *ann, Path("ann.kvp"), error)) << error.toStdString();
    QFile raw(Path("ann.kvp"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("Ann prefers")) << "a profile is always enciphered";

    TGlobalIO io;
    // Reading with foRead gives the deciphered lines, which the raw bytes above did not show.
    ASSERT_TRUE(io.Initialise(Path("ann.kvp"), foRead)) << io.ErrorText().toStdString();
    const QString text = io.Lines().join(u'\n');
    // None of these may appear: either hash, Bob's note, email or absence name, the web-share
    // password, or the household's note.
    for (const QString& secret :
         {bobHash, annHash, QStringLiteral("Bob confidential note"),
          QStringLiteral("bob@private.example"), QStringLiteral("coordinator-share-secret"),
          QStringLiteral("household gate code"), QStringLiteral("Bob away")})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    // These must appear: Ann's own note and mobile, Bob's family name, the return account, and the
    // Editing flag set to T.
    for (const QString& shown :
         {QStringLiteral("Ann prefers mornings"), QStringLiteral("0400 111 222"),
          QStringLiteral("<FamilyName>Jones</FamilyName>"), QStringLiteral("upload.example"),
          QStringLiteral("upload-only-pw"), QStringLiteral("<Editing>T</Editing>")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString();

    // The coordinator's copy of it, the base of the merge, is kept where only they can read it.
    EXPECT_EQ(QFileInfo(ProfileBaseFolder()).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());

    // It reads back as a roster whose person being edited is Ann, with only her membership.
    ASSERT_TRUE(roster.Load(Path("ann.kvp"), false));
    // Loaded back, the roster names Ann (IDX 1) as the person being edited.
    TPerson* owner = roster.PersonBeingEdited();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->IDX, 1);
    EXPECT_EQ(owner->Notes, QStringList{QStringLiteral("Ann prefers mornings")});
    // Bob is still present under ID 2, but with no notes and no Credentials.
    TPerson* other = roster.Personnel->FindIndex(2);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->Notes.isEmpty());
    EXPECT_EQ(other->Credentials, nullptr);
    // One role with one member, Ann, remains. Bob's Mass membership was left out.
    ASSERT_EQ(roster.Roles->Count(), 1);
    ASSERT_EQ(roster.Roles->At(0)->RoleMembers->Count(), 1);
    EXPECT_EQ(roster.Roles->At(0)->RoleMembers->At(0)->Person(), owner);
    EXPECT_EQ(roster.Pattern(QStringLiteral("Mass")) != nullptr, true);
}

TEST_F(PersonalProfileTest, WithoutAReturnAccountTheProfileCannotBeSentBack) {
    const QStringList lines = ProfileLines(roster, *ann);
    // Either the exact tab-indented line or the tag anywhere in the joined text is accepted. No
    // WSPassword tag may appear at all.
    EXPECT_TRUE(lines.contains(QStringLiteral("\t<WSEnabled>F</WSEnabled>")) ||
                lines.join(u'\n').contains(QStringLiteral("<WSEnabled>F</WSEnabled>")));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("WSPassword")));
}

TEST_F(PersonalProfileTest, AFailedWriteLeavesTheNextRosterSaveWhole) {
    // The lines a normal save gives now. They are compared after each failed profile write, to
    // show nothing of the one-person mode is left behind.
    const QStringList before = roster.SaveLines();
    // A folder where the file should be: the write fails after the one-person mode is set.
    ASSERT_TRUE(QDir().mkpath(Path("blocked.kvp")));
    QString error;
    EXPECT_FALSE(SavePPMFile(roster, *ann, Path("blocked.kvp"), error));
    EXPECT_TRUE(error.contains(Path("blocked.kvp"))) << error.toStdString();
    // Ann's FEditing flag, set for the profile write, is cleared again after the failure.
    EXPECT_FALSE(ann->FEditing);
    EXPECT_EQ(roster.SaveLines(), before);

    // A target ending in .ros is also refused. No file is created there, and the roster still
    // saves as before.
    EXPECT_FALSE(SavePPMFile(roster, *ann, Path("clear.ros"), error));
    EXPECT_FALSE(QFile::exists(Path("clear.ros")));
    EXPECT_EQ(roster.SaveLines(), before);
}

TEST_F(PersonalProfileTest, DefaultNameStaysInsideTheProfileFolder) {
    // The family name tries to climb out of the folder with "../" segments.
    ann->SetNames(QStringLiteral("../../evil/x"), QStringLiteral("Ann"), QString());
    const QString name = PPMFilename(*ann);
    const QString folder = ConfigFiles().TempDir() + QStringLiteral("ppmfiles/");
    // The default name must lie directly in ppmfiles/ under the temporary folder, with no further
    // '/' after that prefix.
    EXPECT_TRUE(name.startsWith(folder)) << name.toStdString();
    EXPECT_FALSE(name.mid(folder.size()).contains(u'/')) << name.toStdString();
    QString error;
    // An empty path makes SavePPMFile use that default name.
    ASSERT_TRUE(SavePPMFile(roster, *ann, QString(), error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(name));
}

// The coordinator's side of a returned profile. Each case writes Ann's profile, lets "Ann"
// edit it as the profile manager would (a roster of its own, written back with its token),
// and merges it.
class ProfileMergeTest : public PersonalProfileTest {
protected:
    // Ann also becomes a Reader for Vespers (ID 2) and gets Mass as a medium event. Ann and the
    // household get old emails. Editing is allowed for biographical data, roles, events and notes.
    // The profile saved here is what each Returned call starts from.
    void SetUp() override {
        PersonalProfileTest::SetUp();
        vespers = roster.Patterns->AddItem(2);
        vespers->SetName(QStringLiteral("Vespers"));
        reader->AddMember(ann, vespers);
        ann->AddEvent(mass, epMedium);
        ann->Email = QStringLiteral("ann@old.example");
        home->Email = QStringLiteral("home@old.example");
        roster.PPMCanEditSettings = {pmBiographical, pmRoles, pmEvents, pmNotes};
        QString error;
        ASSERT_TRUE(SavePPMFile(roster, *ann, Path("sent.kvp"), error)) << error.toStdString();
    }

    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions only work in functions
    // returning void.
    static QStringList ReadLines(const QString& file) {
        TGlobalIO io;
        EXPECT_TRUE(io.Initialise(file, foRead)) << io.ErrorText().toStdString();
        return io.Lines();
    }
    static void WriteLines(const QString& file, const QStringList& lines) {
        TGlobalIO io;
        ASSERT_TRUE(io.Initialise(file, foWrite));
        io.WriteRawLines(lines);
        ASSERT_TRUE(io.Finalise(QString()));
    }

    // The profile as the person sends it back after edit.
    // writeAs: the ID of whom the profile is written for (a forger's choice); the owner when -1.
    QString Returned(const std::function<void(TRoster&, TPerson&)>& edit, int writeAs = -1) {
        // The token is the text between the tag's first '>' and the next '<'. For example,
        // "<ProfileToken>ab12</ProfileToken>" gives "ab12</ProfileToken" and then "ab12". It must
        // be 32 characters.
        const QStringList sent = ReadLines(Path("sent.kvp"));
        QString token;
        for (const QString& line : sent)
            if (line.trimmed().startsWith(QStringLiteral("<ProfileToken>")))
                token = line.trimmed().section(u'>', 1).section(u'<', 0, 0);
        EXPECT_EQ(token.size(), 32);
        TRoster* coordinator = CurrentRoster;
        QStringList back;
        {
            TRoster copy{TRoster::TWorkerCopy{}};
            EXPECT_TRUE(copy.LoadLines(sent));
            TPerson* owner = copy.PersonBeingEdited();
            EXPECT_NE(owner, nullptr);
            if (owner) {
                edit(copy, *owner);
                // With writeAs set, the lines are written for that person's ID but still carry the
                // owner's token.
                TPerson* as = writeAs < 0 ? owner : copy.Personnel->FindIndex(writeAs);
                EXPECT_NE(as, nullptr);
                if (as)
                    back = ProfileLines(copy, *as, token);
            }
        }
        CurrentRoster = coordinator;
        WriteLines(Path("back.kvp"), back);
        return Path("back.kvp");
    }

    TDatePattern* vespers = nullptr;
};

// Nothing was edited, so there are no changes or conflicts, Apply reports 0, and the roster saves
// exactly as before.
TEST_F(ProfileMergeTest, AnUnchangedProfileChangesNothing) {
    const QStringList before = roster.SaveLines();
    TProfileMerge merge(roster);
    ASSERT_TRUE(merge.Read(Returned([](TRoster&, TPerson&) {}))) << merge.Error().toStdString();
    EXPECT_EQ(merge.Person(), ann);
    EXPECT_TRUE(merge.Changes().empty()) << merge.Report().join(u'\n').toStdString();
    EXPECT_TRUE(merge.Conflicts().empty());
    EXPECT_EQ(merge.Apply(), 0);
    EXPECT_EQ(roster.SaveLines(), before);
}

// Only the notes differ from the sent base. The coordinator's later mobile change is therefore
// kept, because the returned mobile still equals the base. The one change has key "N".
TEST_F(ProfileMergeTest, TheCoordinatorsNewerPhoneSurvivesANotesOnlyProfile) {
    const QString path = Returned([](TRoster&, TPerson& p) {
        p.Notes = QStringList{QStringLiteral("Evenings now"), QStringLiteral("Second line")};
    });
    ann->Phone.Mobile = QStringLiteral("0499 999 999");
    TProfileMerge merge(roster);
    ASSERT_TRUE(merge.Read(path)) << merge.Error().toStdString();
    ASSERT_EQ(merge.Changes().size(), 1u) << merge.Report().join(u'\n').toStdString();
    EXPECT_EQ(merge.Changes()[0].Key, QStringLiteral("N"));
    EXPECT_TRUE(merge.Conflicts().empty());
    merge.Apply();
    EXPECT_EQ(ann->Phone.Mobile, QStringLiteral("0499 999 999"));
    EXPECT_EQ(ann->Notes, (QStringList{QStringLiteral("Evenings now"), QStringLiteral("Second line")}));
}

TEST_F(ProfileMergeTest, BothChangingTheEmailIsAConflictAndNothingIsApplied) {
    const QString path = Returned([](TRoster& copy, TPerson& p) {
        p.Email = QStringLiteral("ann@person.example");
        p.Phone.Fixed = QStringLiteral("9555 0101");
        p.GetHousehold()->Email = QStringLiteral("home@new.example");
        (void)copy;
    });
    ann->Email = QStringLiteral("ann@coordinator.example");
    TProfileMerge merge(roster);
    ASSERT_TRUE(merge.Read(path)) << merge.Error().toStdString();
    ASSERT_EQ(merge.Conflicts().size(), 1u);
    EXPECT_EQ(merge.Conflicts()[0].Key, QStringLiteral("C:Email"));
    EXPECT_EQ(merge.Conflicts()[0].Base, QStringLiteral("ann@old.example"));
    EXPECT_TRUE(merge.Report().join(u'\n').contains(QStringLiteral("conflict: Contacts: Email")));
    merge.Apply();
    EXPECT_EQ(ann->Email, QStringLiteral("ann@coordinator.example"));
    EXPECT_EQ(ann->Phone.Fixed, QStringLiteral("9555 0101"));
    EXPECT_EQ(home->Email, QStringLiteral("home@new.example"));
}

// In the copy, Ann turns down only Vespers.
TEST_F(ProfileMergeTest, MembershipsAreMatchedByRoleAndEventNotByPosition) {
    const QString path = Returned([](TRoster& copy, TPerson& p) {
        // Ann turns down Vespers only.
        for (TRoleMember* m : copy.Roles->At(0)->RoleMembers->Items())
            if (m->Person() == &p && m->Event() && m->Event()->Name() == QStringLiteral("Vespers"))
                m->Enabled = false;
    });
    // Meanwhile the coordinator reorders the members of the role.
    reader->RoleMembers->MoveItem(reader->RoleMembers->Count() - 1, 0);
    // The coordinator moved the last member to the front, so matching by position would disable
    // the wrong membership. Apply counts exactly 1 change.
    TProfileMerge merge(roster);
    ASSERT_TRUE(merge.Read(path)) << merge.Error().toStdString();
    EXPECT_EQ(merge.Apply(), 1) << merge.Report().join(u'\n').toStdString();
    for (TRoleMember* m : reader->RoleMembers->Items()) {
        if (m->Person() == ann)
            EXPECT_EQ(m->Enabled, m->Event() != vespers) << m->Event()->Name().toStdString();
        else
            EXPECT_TRUE(m->Enabled);
    }
}

// Ann raises Mass to high and adds Vespers as low in her copy.
TEST_F(ProfileMergeTest, EventsAreMatchedByIdThenName) {
    const QString path = Returned([](TRoster& copy, TPerson& p) {
        p.AddEvent(copy.Pattern(QStringLiteral("Mass")), epHigh);
        p.AddEvent(copy.Pattern(QStringLiteral("Vespers")), epLow);
    });
    // The coordinator renames Mass and makes Vespers anew under another ID.
    mass->SetName(QStringLiteral("Sunday Mass"));
    // The last member is Ann's Vespers membership, added last in SetUp. It is removed before
    // Vespers itself is deleted and made again under ID 7.
    reader->RoleMembers->Delete(reader->RoleMembers->Count() - 1);
    roster.Patterns->Delete(roster.Patterns->IndexOf(vespers));
    TDatePattern* newVespers = roster.Patterns->AddItem(7);
    newVespers->SetName(QStringLiteral("Vespers"));
    TProfileMerge merge(roster);
    ASSERT_TRUE(merge.Read(path)) << merge.Error().toStdString();
    merge.Apply();
    // Mass still matches by its ID despite the new name. Vespers matches the new ID 7 pattern by
    // name.
    EXPECT_EQ(ann->EventPriorityFor(mass), epHigh) << merge.Report().join(u'\n').toStdString();
    EXPECT_EQ(ann->EventPriorityFor(newVespers), epLow);
}

TEST_F(ProfileMergeTest, TheHouseholdsEventsComeBackToTheHousehold) {
    // The household gets Mass before the profile is saved again, so the base holds it.
    home->AddEvent(mass, epMedium);
    QString error;
    ASSERT_TRUE(SavePPMFile(roster, *ann, Path("sent.kvp"), error)) << error.toStdString();
    const QString path = Returned([](TRoster& copy, TPerson& p) {
        p.GetHousehold()->RemoveEvent(copy.Pattern(QStringLiteral("Mass")));
        p.GetHousehold()->AddEvent(copy.Pattern(QStringLiteral("Vespers")), epVeryHigh);
    });
    TProfileMerge merge(roster);
    ASSERT_TRUE(merge.Read(path)) << merge.Error().toStdString();
    // Two changes: Mass is removed from the household and Vespers is added at very high priority.
    EXPECT_EQ(merge.Apply(), 2) << merge.Report().join(u'\n').toStdString();
    EXPECT_EQ(home->EventIndex(mass), -1);
    EXPECT_EQ(home->EventPriorityFor(vespers), epVeryHigh);
    // Ann's own list is hers: the household's change does not reach it.
    ASSERT_GE(ann->EventIndex(mass), 0);
    EXPECT_EQ(ann->Events[ann->EventIndex(mass)].Priority(), epMedium);
}

TEST_F(ProfileMergeTest, WebShareLinesOfAProfileNeverReachTheSettings) {
    const TWebShare before = GlobalSettings().WebShare;
    const QString path = Returned([](TRoster&, TPerson&) {});
    QStringList lines = ReadLines(path);
    // Three web-share lines are put near the top of a returned file.
    lines.insert(2, QStringLiteral("\t<WSEnabled>T</WSEnabled>"));
    lines.insert(3, QStringLiteral("\t<WSServerName>evil.example</WSServerName>"));
    lines.insert(4, QStringLiteral("\t<WSPassword>stolen</WSPassword>"));
    WriteLines(path, lines);
    TProfileMerge merge(roster);
    ASSERT_TRUE(merge.Read(path)) << merge.Error().toStdString();
    merge.Apply();
    // After Apply the settings equal the copy taken before the merge. Reloading them shows that
    // the forged server name was not saved either.
    EXPECT_EQ(GlobalSettings().WebShare, before);
    GlobalSettings().Load();
    EXPECT_NE(GlobalSettings().WebShare.ServerName, QStringLiteral("evil.example"));
}

TEST_F(ProfileMergeTest, ForgedOrOutOfBoundsProfilesAreRefused) {
    struct TCase {
        const char* what;
        std::function<void(QStringList&)> forge;
        const char* error;
    };
    // Each case changes one line of a good return. Read must fail, and its error must contain the
    // given phrase.
    const std::vector<TCase> cases = {
        {"no token",
         [](QStringList& l) { l.removeIf([](const QString& x) { return x.contains("ProfileToken"); }); },
         "return token"},
        {"unknown token",
         [](QStringList& l) {
             for (QString& x : l)
                 if (x.contains("ProfileToken"))
                     x = "\t<ProfileToken>0123456789abcdef0123456789abcdef</ProfileToken>";
         },
         "return token"},
        {"path as token",
         [](QStringList& l) {
             for (QString& x : l)
                 if (x.contains("ProfileToken"))
                     x = "\t<ProfileToken>../../sent</ProfileToken>";
         },
         "return token"},
        {"control character in a field",
         [](QStringList& l) {
             for (QString& x : l)
                 if (x.contains("<Email>ann@old.example"))
                     x.replace("ann@old.example", QString("ann@x.example") + QChar(7));
         },
         "control character"},
    };
    const QString path = Returned([](TRoster&, TPerson&) {});
    const QStringList good = ReadLines(path);
    for (const TCase& c : cases) {
        QStringList lines = good;
        c.forge(lines);
        WriteLines(path, lines);
        TProfileMerge merge(roster);
        EXPECT_FALSE(merge.Read(path)) << c.what;
        EXPECT_TRUE(merge.Error().contains(QLatin1String(c.error))) << c.what << ": "
                                                                     << merge.Error().toStdString();
    }

    // Ann's profile passed off as Bob's: the copy written for the token names Ann.
    const QString forged = Returned(
        [](TRoster& copy, TPerson&) {
            // Bob's notes are changed, and the profile is written for Bob's ID 2 using Ann's
            // token. Read refuses it, and Bob keeps his note.
            copy.Personnel->FindIndex(2)->Notes = QStringList{QStringLiteral("planted")};
        },
        2);
    TProfileMerge merge(roster);
    EXPECT_FALSE(merge.Read(forged));
    EXPECT_TRUE(bob->Notes == QStringList{QStringLiteral("Bob confidential note")});
}

// The file holds a name on one line and without the blanks around it; the owner must still be
// found when the roster's name has a line break, blanks around it or escaped brackets.
TEST_F(ProfileMergeTest, ANameTheFileCannotHoldVerbatimStillFindsItsOwner) {
    // The names carry a line break, a CR LF pair, blanks around them, or escaped brackets. The
    // owner must be found in each case.
    const std::vector<std::pair<QString, QString>> names = {
        {QStringLiteral("Smith\nJones"), QStringLiteral("Ann")},
        {QStringLiteral("Smith\r\nJones"), QStringLiteral("Ann\nMarie")},
        {QStringLiteral(" Smith "), QStringLiteral("Ann ")},
        {QStringLiteral("O.LT.Brien"), QStringLiteral("Ann")},
    };
    for (const auto& [family, preferred] : names) {
        ann->SetNames(family, preferred, QString());
        QString error;
        ASSERT_TRUE(SavePPMFile(roster, *ann, Path("sent.kvp"), error)) << error.toStdString();
        const QString path = Returned([](TRoster&, TPerson& p) {
            p.Notes = QStringList{QStringLiteral("Evenings now")};
        });
        TProfileMerge merge(roster);
        ASSERT_TRUE(merge.Read(path)) << family.toStdString() << ": "
                                      << merge.Error().toStdString();
        EXPECT_EQ(merge.Person(), ann);
        merge.Apply();
        EXPECT_EQ(ann->Notes, QStringList{QStringLiteral("Evenings now")});
        // Ann's notes are reset so the next name starts from the same roster.
        ann->Notes = QStringList{QStringLiteral("Ann prefers mornings")};
    }
}

// Returned files as a hostile sender would shape them: each is refused and the roster stays as
// it was.
TEST_F(ProfileMergeTest, HostileReturnsAreRefusedAndChangeNothing) {
    struct TCase {
        const char* what;
        // Shapes the returned file, or the roster after the profile went out; gives the file.
        std::function<QString()> make;
        const char* error;
    };
    const std::vector<TCase> cases = {
        {"inflates far beyond any profile",
         [this] {
             QStringList lines = ReadLines(Returned([](TRoster&, TPerson&) {}));
             // A line of 33 << 20, that is 34,603,008, 'a' characters is put before the last line.
             // Read refuses the file as too large.
             lines.insert(lines.size() - 1, QString(33 << 20, u'a'));
             WriteLines(Path("back.kvp"), lines);
             return Path("back.kvp");
         },
         "too large"},
        {"owner passed off under another person's ID",
         [this] {
             return Returned([](TRoster& copy, TPerson& p) {
                 // Bob is renumbered 99 and Ann takes his ID 2, so the returned owner matches
                 // nobody the token names.
                 copy.Personnel->FindIndex(2)->IDX = 99;
                 p.IDX = 2;
                 p.Notes = QStringList{QStringLiteral("planted")};
             });
         },
         "not found"},
        {"owner deleted from the roster meanwhile",
         [this] {
             const QString path = Returned([](TRoster&, TPerson& p) {
                 p.Notes = QStringList{QStringLiteral("planted")};
             });
             // Ann is deleted after her return was written. The pointer is cleared because it no
             // longer refers to a person.
             roster.DeletePerson(ann);
             ann = nullptr;
             return path;
         },
         "not found"},
    };
    for (const TCase& c : cases) {
        const QString path = c.make();
        // Taken after make, because one case deletes Ann from the roster.
        const QStringList before = roster.SaveLines();
        TProfileMerge merge(roster);
        EXPECT_FALSE(merge.Read(path)) << c.what;
        EXPECT_TRUE(merge.Error().contains(QLatin1String(c.error)))
            << c.what << ": " << merge.Error().toStdString();
        // A refused Read leaves no changes, and Apply then changes nothing: the count is 0 and the
        // save lines match.
        EXPECT_TRUE(merge.Changes().empty()) << c.what;
        EXPECT_EQ(merge.Apply(), 0) << c.what;
        EXPECT_EQ(roster.SaveLines(), before) << c.what;
    }
}

TEST_F(ProfileMergeTest, SectionsOutsideTheEditRightsAreNotApplied) {
    const QString path = Returned([](TRoster&, TPerson& p) {
        p.Notes = QStringList{QStringLiteral("new note")};
        p.Email = QStringLiteral("ann@new.example");
    });
    // Edit rights are narrowed to notes after the profile went out, so the email change lands in
    // Refused while the new note applies.
    roster.PPMCanEditSettings = {pmNotes};
    TProfileMerge merge(roster);
    ASSERT_TRUE(merge.Read(path)) << merge.Error().toStdString();
    ASSERT_EQ(merge.Refused().size(), 1u);
    EXPECT_EQ(merge.Refused()[0].Key, QStringLiteral("C:Email"));
    merge.Apply();
    EXPECT_EQ(ann->Email, QStringLiteral("ann@old.example"));
    EXPECT_EQ(ann->Notes, QStringList{QStringLiteral("new note")});
}

TEST_F(ProfileMergeTest, AbsencesComeBackOnlyWithTheRightToEditThem) {
    const double away = Day(2024, 6, 23);
    // Ann adds an ad-hoc absence on 23 June in her copy.
    const QString path = Returned([away](TRoster&, TPerson& p) {
        TDateSpec* rule = p.EnsureAbsences()->DateSpecs.AddItem(0);
        rule->Interval = riAdhoc;
        rule->StartingAt = away;
    });
    for (const bool editable : {false, true}) {
        // The same return is read twice: first without the right to edit absences, giving one
        // refusal and no absences for Ann, then with it.
        roster.PPMCanEditSettings = editable ? TPPMSettings{pmAbsences} : TPPMSettings{pmNotes};
        TProfileMerge merge(roster);
        ASSERT_TRUE(merge.Read(path)) << merge.Error().toStdString();
        merge.Apply();
        EXPECT_EQ(merge.Refused().size(), editable ? 0u : 1u);
        ASSERT_EQ(ann->MyAbsences != nullptr, editable);
        if (editable) {
            ASSERT_EQ(ann->MyAbsences->DateSpecs.Count(), 1);
            EXPECT_EQ(ann->MyAbsences->DateSpecs.At(0)->StartingAt, away);
            EXPECT_TRUE(roster.SaveLines().join(u'\n').contains(QStringLiteral("<Absence>")));
        }
    }
    // Bob's absence, which the profile never carried, is untouched.
    EXPECT_EQ(bob->MyAbsences, bobAway);
    // Bob's own absence keeps its single date rule.
    EXPECT_EQ(bobAway->DateSpecs.Count(), 1);
}

} // namespace
