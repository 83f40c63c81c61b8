/*
 * Checks login and rights: the view and edit rules of TCredentials, LoginAfterLoad driven by a
 * scripted login prompt, the guards that refuse commands with a message, and how the controller
 * handles a failed login during load. SecurityTest lowers the password hash iterations, forgets
 * any login, empties the roster and turns security on. TearDown forgets the login again and resets
 * the global settings, so no test sees another's login. TScriptedInteraction ui captures the
 * messages shown. TScriptedLogin records each showing of the login dialog, so tests can count
 * attempts and check the retry flag.
 */
#include "document/security.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

#include "document/credentials.h"
#include "document/password_hash.h"
#include "document/roster.h"
#include "document/roster_controller.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "tests/support/test_support.h"

namespace {

// Answers the login dialog from a script and records how it was shown; an empty script
// cancels.
class TScriptedLogin : public TLoginPrompt {
public:
    // Holds the arguments of one showing of the login dialog, kept for later checks.
    struct TShowing {
        QStringList users;
        int preselected;
        bool guestEnabled;
        bool showRetry;
    };

    // Each call is recorded before it is answered, so the showing that gets a cancel is counted
    // too.
    TAnswer Ask(const QStringList& users, int preselected, bool guestEnabled,
                bool showRetry) override {
        showings.push_back({users, preselected, guestEnabled, showRetry});
        // A default-constructed answer is what the scripted prompt gives back as a cancel.
        if (answers.empty())
            return {};
        TAnswer a = answers.front();
        answers.pop_front();
        return a;
    }

    // user is an index into the list shown in the dialog, not a person ID; -1 means no user was
    // picked.
    static TAnswer Login(int user, const QString& password) { return {laLogin, user, password}; }
    static TAnswer Guest() { return {laGuest, -1, {}}; }

    std::deque<TAnswer> answers;
    std::vector<TShowing> showings;
};

class SecurityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A low iteration count keeps each SetPassword and password check quick. TearDown passes 0
        // when done.
        SetPasswordHashIterations(1000);
        // Clears any CurrentLogin left behind by an earlier test.
        ForgetLogin();
        roster.Clear();
        roster.SetStartDate(Day(2024, 6, 10));
        roster.SetEndDate(Day(2024, 6, 30));
        roster.SecurityEnabled = true;
        GlobalSettings().LastLoginPerson = -1;
    }
    void TearDown() override {
        ForgetLogin();
        // Resets every global setting, including LastLoginPerson, to a fresh TGlobalSettings.
        GlobalSettings() = TGlobalSettings();
        SetPasswordHashIterations(0);
    }

    // Gives the person credentials, the admin flag and a password. An empty password is used by
    // some tests, and SetPassword is expected to accept it.
    TPerson* AddUser(int id, const QString& preferred, const QString& family, bool admin,
                     const QString& password) {
        TPerson* person = roster.Personnel->AddItem(id);
        person->SetNames(family, preferred, QString());
        person->Credentials = std::make_unique<TCredentials>(person);
        person->Credentials->SysAdmin = admin;
        EXPECT_TRUE(person->Credentials->SetPassword(password));
        return person;
    }

    // Makes an ad-hoc event with one date. start is a day serial whose fraction is the time of
    // day.
    TDatePattern* AddEvent(int id, const QString& name, double start) {
        TDatePattern* event = roster.Patterns->AddItem(id);
        event->SetName(name);
        TDateSpec* spec = event->DateSpecs.AddItem(0);
        spec->Interval = riAdhoc;
        spec->StartingAt = start;
        spec->DurationHours = 1;
        return event;
    }

    TScopedConfig config;
    TScriptedInteraction ui;
    TRoster roster;
    TScriptedLogin prompt;
};

} // namespace

TEST(CredentialsRights, RulesOfEachKindOfUser) {
    TRole listedRole, otherRole;
    TDatePattern listedEvent, otherEvent;
    TCredentials plain, readOnly, admin;
    // plain and readOnly get the same lists, so the cases differ only by the Readonly flag.
    for (TCredentials* c : {&plain, &readOnly}) {
        c->ViewRoles = {&listedRole};
        c->EditRoles = {&listedRole};
        c->ViewEvents = {&listedEvent};
        c->EditEvents = {&listedEvent};
    }
    readOnly.Readonly = true;
    admin.SysAdmin = true;
    // The administrator is read-only as well, and the cases show that SysAdmin outranks Readonly.
    admin.Readonly = true;

    struct TCase {
        const char* what;
        const TCredentials* c;
        const TRole* role;
        const TDatePattern* event;
        bool view, edit;
    } cases[] = {
        {"listed role", &plain, &listedRole, nullptr, true, true},
        {"unlisted role", &plain, &otherRole, nullptr, false, false},
        {"neither role nor event", &plain, nullptr, nullptr, false, false},
        {"listed event", &plain, nullptr, &listedEvent, true, true},
        // The event decides alone when one is given.
        {"unlisted event of a listed role", &plain, &listedRole, &otherEvent, false, false},
        {"listed event of an unlisted role", &plain, &otherRole, &listedEvent, true, true},
        {"read-only views but never edits", &readOnly, &listedRole, nullptr, true, false},
        {"read-only listed event", &readOnly, nullptr, &listedEvent, true, false},
        {"administrator may do everything", &admin, &otherRole, &otherEvent, true, true},
        {"no credentials", nullptr, &otherRole, &otherEvent, true, true},
    };
    // A null credentials pointer stands for no login, and every check passes.
    for (const TCase& c : cases) {
        EXPECT_EQ(CredentialsCanView(c.c, c.role, c.event), c.view) << c.what;
        EXPECT_EQ(CredentialsCanEdit(c.c, c.role, c.event), c.edit) << c.what;
    }
}

TEST_F(SecurityTest, GuestAllowedOneEventSeesOnlyThatEventsDates) {
    // The fractions are times of day: 0.4 is 09:36 and 0.8 is 19:12.
    TDatePattern* mass = AddEvent(1, QStringLiteral("Mass"), Day(2024, 6, 16) + 0.4);
    TDatePattern* choir = AddEvent(2, QStringLiteral("Choir"), Day(2024, 6, 12) + 0.8);
    TDatePattern* rolePattern = AddEvent(3, QStringLiteral("Role only"), Day(2024, 6, 13));
    rolePattern->IsRolePattern = true;
    rolePattern->FCanView = false;
    TRole* readers = roster.Roles->AddItem(5);
    TRole* ushers = roster.Roles->AddItem(6);
    AddUser(10, QStringLiteral("Ann"), QStringLiteral("Admin"), true, QStringLiteral("pw"));
    // The role pattern is expected not to count as a date, which leaves two.
    ASSERT_EQ(roster.DateCount(), 2);

    roster.DefaultCredentials = std::make_unique<TCredentials>();
    roster.DefaultCredentials->ViewEvents = {choir};
    roster.DefaultCredentials->ViewRoles = {readers};
    roster.DefaultCredentials->EditRoles = {readers};
    prompt.answers = {TScriptedLogin::Guest()};
    ASSERT_TRUE(LoginAfterLoad(roster, prompt));

    EXPECT_EQ(CurrentLogin().Person, nullptr);
    EXPECT_EQ(CurrentLogin().Credentials, roster.DefaultCredentials.get());
    const TDateArray& dates = roster.GetDates();
    // Only Choir is in ViewEvents, so Mass's date is hidden from the guest.
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].Event, QStringLiteral("Choir"));
    EXPECT_TRUE(choir->FCanView);
    // Choir is listed to view but not to edit, so it stays read-only.
    EXPECT_FALSE(choir->FCanEdit);
    EXPECT_FALSE(mass->FCanView);
    EXPECT_TRUE(readers->FCanEdit && readers->FCanView);
    // Ushers is in neither role list, so the guest can neither see nor edit it.
    EXPECT_FALSE(ushers->FCanEdit || ushers->FCanView);
    // Role patterns are not events the rights speak of: their marks stay as they were.
    EXPECT_FALSE(rolePattern->FCanView);
    EXPECT_TRUE(rolePattern->FCanEdit);
    // A guest is nobody: the last login is forgotten in memory but not overwritten on disk.
    EXPECT_EQ(GlobalSettings().LastLoginPerson, -1);
    EXPECT_TRUE(
        ConfigFiles()
            .GetSetting(hkCurrentUser, OptionsKey(), QString(), QStringLiteral("LastLoginPerson"))
            .isEmpty());
}

TEST_F(SecurityTest, UserLogsInWithTheRightPassword) {
    AddUser(10, QStringLiteral("Ann"), QStringLiteral("Admin"), true, QStringLiteral("Secret"));
    TPerson* bob =
        AddUser(11, QStringLiteral("Bob"), QStringLiteral("Baker"), false, QStringLiteral("Other"));
    // The disabled administrator and the person without credentials below must both be left out of
    // the user list.
    TPerson* off = AddUser(12, QStringLiteral("Cy"), QStringLiteral("Off"), true, QString());
    off->Credentials->Enabled = false;
    roster.Personnel->AddItem(13)->SetNames(QStringLiteral("Nobody"), QStringLiteral("No"), {});
    GlobalSettings().LastLoginPerson = 11;

    prompt.answers = {TScriptedLogin::Login(1, QStringLiteral("other")),
                      TScriptedLogin::Login(1, QStringLiteral("Other"))};
    ASSERT_TRUE(LoginAfterLoad(roster, prompt));

    ASSERT_EQ(prompt.showings.size(), 2u);
    const QStringList users = {QStringLiteral("Ann Admin"), QStringLiteral("Bob Baker")};
    // Only enabled users with credentials appear, so Cy and Nobody are missing.
    EXPECT_EQ(prompt.showings[0].users, users);
    // LastLoginPerson 11 is Bob's ID, and Bob stands at index 1 of the list.
    EXPECT_EQ(prompt.showings[0].preselected, 1);
    // Guest login is offered only when DefaultCredentials exist, and none are set here.
    EXPECT_FALSE(prompt.showings[0].guestEnabled);
    EXPECT_FALSE(prompt.showings[0].showRetry);
    // The password is case-sensitive: the first attempt failed.
    EXPECT_TRUE(prompt.showings[1].showRetry);
    EXPECT_EQ(CurrentLogin().Person, bob);
    EXPECT_EQ(CurrentLogin().Credentials, bob->Credentials.get());
    // A successful login remembers the person's ID both in memory and in the config.
    EXPECT_EQ(GlobalSettings().LastLoginPerson, 11);
    EXPECT_EQ(ConfigFiles().GetSetting(hkCurrentUser, OptionsKey(), QString(),
                                       QStringLiteral("LastLoginPerson")),
              QStringLiteral("11"));
    EXPECT_FALSE(LoggedInReadOnly(roster));
    EXPECT_FALSE(LoggedInAdminOrNone(roster));
    // A wrong password leads only to a retry showing and puts up no message.
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(SecurityTest, FourFailuresOrCancelEndTheLogin) {
    AddUser(10, QStringLiteral("Ann"), QStringLiteral("Admin"), true, QStringLiteral("Secret"));
    roster.DefaultCredentials = std::make_unique<TCredentials>();
    for (int i = 0; i < 5; ++i)
        prompt.answers.push_back(TScriptedLogin::Login(0, QStringLiteral("wrong")));
    EXPECT_FALSE(LoginAfterLoad(roster, prompt));
    // Five wrong answers are scripted but only four showings happen, so the fourth failure ends
    // the login.
    EXPECT_EQ(prompt.showings.size(), 4u);
    EXPECT_EQ(CurrentLogin().Credentials, nullptr);

    TScriptedLogin cancel;
    // The second answer is empty, which cancels after one failed try.
    cancel.answers = {TScriptedLogin::Login(0, QStringLiteral("wrong")), {}};
    EXPECT_FALSE(LoginAfterLoad(roster, cancel));
    EXPECT_EQ(cancel.showings.size(), 2u);
    EXPECT_EQ(CurrentLogin().Credentials, nullptr);
}

TEST_F(SecurityTest, NoUserSelectedIsToldAndDoesNotUseAnAttempt) {
    AddUser(10, QStringLiteral("Ann"), QStringLiteral("Admin"), true, QStringLiteral("Secret"));
    // After the unselected answer, three wrong passwords and a right one still succeed, so the
    // missing user did not use up one of the four attempts.
    prompt.answers = {TScriptedLogin::Login(-1, {}), TScriptedLogin::Login(0, "x"),
                      TScriptedLogin::Login(0, "x"), TScriptedLogin::Login(0, "x"),
                      TScriptedLogin::Login(0, QStringLiteral("Secret"))};
    ASSERT_TRUE(LoginAfterLoad(roster, prompt));
    EXPECT_EQ(ui.ShownTexts(), QStringList{QStringLiteral("User no selected")});
    EXPECT_EQ(ui.shown[0].type, mtInformation);
    // The showing after the "no user" message is not marked as a retry.
    EXPECT_FALSE(prompt.showings[1].showRetry);
    EXPECT_TRUE(LoggedInAdminOrNone(roster));
}

TEST_F(SecurityTest, WithoutAnActiveAdministratorSecurityIsIgnored) {
    AddUser(10, QStringLiteral("Bob"), QStringLiteral("Baker"), false, QStringLiteral("pw"));
    TPerson* off = AddUser(11, QStringLiteral("Ann"), QStringLiteral("Admin"), true, "pw");
    off->Credentials->Enabled = false;
    TRole* role = roster.Roles->AddItem(5);
    role->FCanEdit = false;

    // With no enabled administrator the prompt is never shown and no one is logged in.
    EXPECT_TRUE(LoginAfterLoad(roster, prompt));
    EXPECT_TRUE(prompt.showings.empty());
    EXPECT_EQ(ui.ShownTexts(),
              QStringList{QStringLiteral("Security has been enabled but there are no active "
                                         "super-users defined. Security will be ignored.")});
    EXPECT_EQ(ui.shown[0].type, mtWarning);
    EXPECT_EQ(CurrentLogin().Credentials, nullptr);
    // The role's edit mark is expected back on, so rights cleared earlier do not stay behind while
    // security is ignored.
    EXPECT_TRUE(role->FCanEdit);
}

TEST_F(SecurityTest, PasswordThatCannotBeCheckedSendsTheUserToAnAdministrator) {
    TPerson* ann = AddUser(10, QStringLiteral("Ann"), QStringLiteral("Admin"), true, "pw");
    TGlobalIO io;
    // Loads credentials from tagged lines whose Password field holds text that the check cannot
    // verify as a hash.
    io.InitialiseFromLines({"<Credentials ID=\"0\">", "\t<SysAdmin>T</SysAdmin>",
                            "\t<Password>ZX#4k</Password>", "</Credentials>"});
    ASSERT_TRUE(io.ReadTagField(QString()));
    ann->Credentials->Load(io);
    ASSERT_FALSE(ann->Credentials->HasVerifiablePassword());

    prompt.answers = {TScriptedLogin::Login(0, QStringLiteral("ZX#4k"))};
    // Typing the stored text itself does not log the user in.
    EXPECT_FALSE(LoginAfterLoad(roster, prompt));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].type, mtInformation);
    // The single message names the enabled administrator to ask.
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("Ask a System Administrator")));
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("Ann Admin")));
    // After the message the dialog comes back without the retry flag, and the empty script then
    // cancels it.
    ASSERT_EQ(prompt.showings.size(), 2u);
    EXPECT_FALSE(prompt.showings[1].showRetry);
    EXPECT_EQ(CurrentLogin().Credentials, nullptr);
}

TEST_F(SecurityTest, UserWithoutPasswordLogsInWithAnEmptyOneOnly) {
    TPerson* ann = AddUser(10, QStringLiteral("Ann"), QStringLiteral("Admin"), true, QString());
    prompt.answers = {TScriptedLogin::Login(0, QStringLiteral("guess")),
                      TScriptedLogin::Login(0, QString())};
    ASSERT_TRUE(LoginAfterLoad(roster, prompt));
    // A non-empty guess against an empty password fails and leads to a retry.
    EXPECT_TRUE(prompt.showings[1].showRetry);
    EXPECT_EQ(CurrentLogin().Person, ann);
}

TEST_F(SecurityTest, ReadOnlyUserStopsSavingForTheRestOfTheRun) {
    AddUser(10, QStringLiteral("Ann"), QStringLiteral("Admin"), true, QStringLiteral("a"));
    TPerson* reader = AddUser(11, QStringLiteral("Ron"), QStringLiteral("Reader"), false, "r");
    reader->Credentials->Readonly = true;
    prompt.answers = {TScriptedLogin::Login(1, QStringLiteral("r"))};
    ASSERT_TRUE(LoginAfterLoad(roster, prompt));

    EXPECT_TRUE(LoggedInReadOnly(roster));
    // A read-only login switches the roster into read-only mode.
    EXPECT_TRUE(roster.ReadOnlySwitch);
    EXPECT_EQ(roster.FileStatus, fsReadOnlyNoChange);
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Copy.ros");
    // SaveAs must be refused and must create no file.
    EXPECT_FALSE(TRosterController(roster).SaveAs(file));
    EXPECT_FALSE(QFileInfo::exists(file));

    // Turning security off ends read-only status, even though the login remains.
    roster.SecurityEnabled = false;
    EXPECT_FALSE(LoggedInReadOnly(roster));
}

TEST_F(SecurityTest, GuardedCommandsTellTheUserWhyNot) {
    TRole* role = roster.Roles->AddItem(5);
    TDatePattern* event = AddEvent(1, QStringLiteral("Mass"), Day(2024, 6, 16));
    TPerson* bob = AddUser(11, QStringLiteral("Bob"), QStringLiteral("Baker"), false, "b");
    TPerson* ann = AddUser(10, QStringLiteral("Ann"), QStringLiteral("Admin"), true, "a");
    // Clears the shown messages and then counts how many of the ten guards allow their command.
    const auto all = [&] {
        ui.shown.clear();
        const bool allowed[] = {
            GuardPersonCommand(roster, ptPerson, 'c'),
            GuardPersonCommand(roster, ptHousehold, 'e'),
            GuardPersonCommand(roster, ptGroup, 'd'),
            GuardCreateRole(roster),
            GuardDeleteRole(roster, role),
            GuardEditRole(roster, role),
            GuardDragRole(roster, role),
            GuardCreateEvent(roster),
            GuardEditEvent(roster, event),
            GuardDeleteEvent(roster),
        };
        int count = 0;
        for (bool a : allowed)
            count += a ? 1 : 0;
        return count;
    };

    // No login: everything is allowed, silently.
    EXPECT_EQ(all(), 10);
    EXPECT_TRUE(ui.shown.empty());

    CurrentLogin() = {bob, bob->Credentials.get()};
    // ApplyRights brings the marks on roles and events into line with the login before the guards
    // run.
    ApplyRights(roster);
    // A non-administrator with no listed rights is refused by all ten guards, and each refusal
    // shows an information message.
    EXPECT_EQ(all(), 0);
    const QStringList expected = {
        "Only the System Administrator can create a new " + PersonTypeCaption(ptPerson),
        "Only the System Administrator can edit a " + PersonTypeCaption(ptHousehold),
        "Only the System Administrator can delete a " + PersonTypeCaption(ptGroup),
        "You are not authorised to create new roles",
        "You are not authorised to delete roles",
        "You are not authorised to edit this role",
        "You are not authorize to change this role",
        "You are not authorised to create new events",
        "You are not authorised to edit this event",
        "You are not authorised to delete an event",
    };
    EXPECT_EQ(ui.ShownTexts(), expected);
    for (const auto& shown : ui.shown)
        EXPECT_EQ(shown.type, mtInformation);

    // Rights to the role and the event lift only the guards that depend on them.
    bob->Credentials->EditRoles = {role};
    bob->Credentials->EditEvents = {event};
    // ApplyRights runs again because the lists changed after the last call.
    ApplyRights(roster);
    EXPECT_EQ(all(), 3);

    CurrentLogin() = {ann, ann->Credentials.get()};
    // An administrator passes every guard without a fresh ApplyRights.
    EXPECT_EQ(all(), 10);

    // With security off a stale login does not count.
    CurrentLogin() = {bob, bob->Credentials.get()};
    bob->Credentials->EditRoles.clear();
    ApplyRights(roster);
    roster.SecurityEnabled = false;
    // With security off, all ten guards pass even though Bob is still logged in with no rights.
    EXPECT_EQ(all(), 10);
}

TEST_F(SecurityTest, ControllerClearsTheDocumentWhenTheLoginFails) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Secure.ros");
    roster.OrgTitle = QStringLiteral("Secure club");
    AddUser(10, QStringLiteral("Ann"), QStringLiteral("Admin"), true, QStringLiteral("a"));
    // One file is saved with security on and an administrator; the copy below is saved with
    // security off.
    ASSERT_TRUE(roster.SaveInternal(file, foWrite));
    const QString plain = dir.path() + QStringLiteral("/Plain.ros");
    roster.SecurityEnabled = false;
    ASSERT_TRUE(roster.SaveInternal(plain, foWrite));
    roster.Clear();

    TRosterController controller(roster);
    int asked = 0;
    bool allow = false;
    // The callback stands in for the login dialog. It checks that it sees the loaded roster, with
    // its one person, and returns allow.
    controller.Login = [&](TRoster& r) {
        ++asked;
        EXPECT_EQ(&r, &roster);
        EXPECT_EQ(r.Personnel->Count(), 1);
        return allow;
    };

    // A refused login is expected to leave an untitled, empty document with security off.
    EXPECT_FALSE(controller.Load(file, false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(roster.Personnel->Count(), 0);
    EXPECT_EQ(roster.Filename(), kUntitled);
    EXPECT_TRUE(roster.OrgTitle.isEmpty());
    EXPECT_FALSE(roster.SecurityEnabled);

    allow = true;
    EXPECT_TRUE(controller.Load(file, false));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(roster.Filename(), file);

    // A file without security asks nobody, and forgets the previous file's login.
    CurrentLogin().Person = roster.Personnel->At(0);
    // Scripts a No as the answer to any question the load puts to the user.
    ui.answers = {mrNo};
    EXPECT_TRUE(controller.Load(plain, false));
    EXPECT_EQ(asked, 2);
    // Loading a file without security clears the login left from the earlier file, and the
    // callback is not called.
    EXPECT_EQ(CurrentLogin().Person, nullptr);
}
