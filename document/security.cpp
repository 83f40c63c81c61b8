/*
 * Holds the single process-wide login and enforces the roster's access rules against it.
 * LoginAfterLoad runs after a roster loads: it clears any old login, prompts among enabled users
 * until success, cancel or the attempt limit, then calls ApplyRights. ApplyRights caches per-role
 * and per-event view and edit rights in the roster, and some guards read those cached flags. Each
 * guard shows a message and returns false on refusal. When security is off or nobody is logged in,
 * every check passes.
 */
#include "document/security.h"

#include <vector>

#include "document/credentials.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "foundation/captions.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Set only by TryUser or the guest choice, and reset by ForgetLogin.
TLoginState gLogin;

// The rights rules apply only while security is on and someone has logged in.
const TCredentials* Enforced(const TRoster& roster) {
    // Null also when security is on but no credentials are recorded, for example after a failed or
    // skipped login.
    return roster.SecurityEnabled ? gLogin.Credentials : nullptr;
}

// Always returns false, so a guard can return its result directly.
bool Refuse(const QString& text) {
    ShowMessageBox(text, mtInformation, mbOK);
    return false;
}

// Passes when the rules are not enforced or the user is a System Administrator.
bool AdminOnly(const TRoster& roster, const QString& refusal) {
    const TCredentials* c = Enforced(roster);
    if (c == nullptr || c->SysAdmin)
        return true;
    return Refuse(refusal);
}

} // namespace

TLoginState& CurrentLogin() {
    return gLogin;
}

void ForgetLogin() {
    gLogin = TLoginState();
}

// Null credentials mean no restriction.
bool CredentialsCanView(const TCredentials* c, const TRole* role, const TDatePattern* event) {
    return c == nullptr || c->CanView(role, event);
}

bool CredentialsCanEdit(const TCredentials* c, const TRole* role, const TDatePattern* event) {
    return c == nullptr || c->CanEdit(role, event);
}

bool LoggedInReadOnly(const TRoster& roster) {
    const TCredentials* c = Enforced(roster);
    return c != nullptr && c->Readonly;
}

bool LoggedInAdminOrNone(const TRoster& roster) {
    const TCredentials* c = Enforced(roster);
    return c == nullptr || c->SysAdmin;
}

// Role rights are checked with no event, and event rights with no role. Role patterns are skipped,
// so their flags keep whatever they held before.
void ApplyRights(TRoster& roster) {
    const TCredentials* c = Enforced(roster);
    for (TRole* role : roster.Roles->Items()) {
        role->FCanEdit = CredentialsCanEdit(c, role, nullptr);
        role->FCanView = CredentialsCanView(c, role, nullptr);
    }
    for (TDatePattern* event : roster.Patterns->Items()) {
        if (event->IsRolePattern)
            continue;
        event->FCanEdit = CredentialsCanEdit(c, nullptr, event);
        event->FCanView = CredentialsCanView(c, nullptr, event);
    }
    // The schedule's columns come only from the events the user may view.
    roster.ClearDateArrays();
}

// 'c' means create and 'e' means edit; any other character is treated as delete.
bool GuardPersonCommand(const TRoster& roster, int personType, char action) {
    QString text;
    switch (action) {
    case 'c':
        text = QStringLiteral("Only the System Administrator can create a new ");
        break;
    case 'e':
        text = QStringLiteral("Only the System Administrator can edit a ");
        break;
    default:
        text = QStringLiteral("Only the System Administrator can delete a ");
        break;
    }
    return AdminOnly(roster, text + PersonTypeCaption(TPersonType(personType)));
}

bool GuardCreateRole(const TRoster& roster) {
    return AdminOnly(roster, QStringLiteral("You are not authorised to create new roles"));
}

bool GuardDeleteRole(const TRoster& roster, const TRole* role) {
    if (!AdminOnly(roster, QStringLiteral("You are not authorised to delete roles")))
        return false;
    // Deleting needs both administrator rights and the edit right for this role. The right is
    // asked of the credentials directly, not of the cached flag.
    if (!CredentialsCanEdit(Enforced(roster), role, nullptr))
        return Refuse(QStringLiteral("You are not authorised to remove a role"));
    return true;
}

bool GuardEditRole(const TRoster& roster, const TRole* role) {
    // These guards trust FCanEdit as last set by ApplyRights, so ApplyRights must run after each
    // login change.
    if (Enforced(roster) == nullptr || role == nullptr || role->FCanEdit)
        return true;
    return Refuse(QStringLiteral("You are not authorised to edit this role"));
}

bool GuardDragRole(const TRoster& roster, const TRole* role) {
    if (Enforced(roster) == nullptr || role == nullptr || role->FCanEdit)
        return true;
    return Refuse(QStringLiteral("You are not authorize to change this role"));
}

bool GuardCreateEvent(const TRoster& roster) {
    return AdminOnly(roster, QStringLiteral("You are not authorised to create new events"));
}

bool GuardEditEvent(const TRoster& roster, const TDatePattern* event) {
    if (Enforced(roster) == nullptr || event == nullptr || event->FCanEdit)
        return true;
    return Refuse(QStringLiteral("You are not authorised to edit this event"));
}

bool GuardDeleteEvent(const TRoster& roster) {
    return AdminOnly(roster, QStringLiteral("You are not authorised to delete an event"));
}

namespace {

// atRepeat means the try is not counted against the attempt limit.
enum TAttempt { atSuccess, atFailed, atRepeat };

// A password kept by an older version cannot be checked; rather than trust it, the user is
// sent to someone who can set a new one.
TAttempt TryUser(TPerson* person, const QString& typed) {
    // Only people with credentials are offered by LoginAfterLoad, so c is not null here.
    TCredentials* c = person->Credentials.get();
    // A user without a password gets in only with an empty entry.
    if (!c->HasPassword()) {
        if (!typed.isEmpty())
            return atFailed;
    } else if (!c->HasVerifiablePassword()) {
        ShowMessageBox(QStringLiteral("The password of %1 was kept in a form this version cannot "
                                      "check. Ask a System Administrator to set a new password.")
                           .arg(person->FormattedName(nfPrefnameLastname)),
                       mtInformation, mbOK);
        return atRepeat;
    } else if (!c->CheckPassword(typed)) {
        return atFailed;
    }
    // The login is recorded and the person is saved as the next prompt's preselection.
    gLogin.Person = person;
    gLogin.Credentials = c;
    GlobalSettings().LastLoginPerson = person->IDX;
    TGlobalIO::SaveIntSetting(QStringLiteral("LastLoginPerson"), person->IDX);
    return atSuccess;
}

} // namespace

bool LoginAfterLoad(TRoster& roster, TLoginPrompt& prompt) {
    // Clearing first keeps a previous roster's login from carrying over. With security off this
    // returns with no login, so every check passes.
    ForgetLogin();
    if (!roster.SecurityEnabled)
        return true;

    std::vector<TPerson*> people;
    QStringList users;
    int preselected = -1;
    bool anyAdmin = false;
    for (TPerson* person : roster.Personnel->Items()) {
        const TCredentials* c = person->Credentials.get();
        // Disabled users are left out, and people and users stay index-aligned for the prompt's
        // answer.
        if (c == nullptr || !c->Enabled)
            continue;
        if (person->IDX == GlobalSettings().LastLoginPerson)
            preselected = int(people.size());
        anyAdmin = anyAdmin || c->SysAdmin;
        people.push_back(person);
        users << person->FormattedName(nfPrefnameLastname);
    }
    const bool guestEnabled = roster.DefaultCredentials != nullptr;

    // With no enabled administrator, rights are applied with no login, which allows everything.
    if (!anyAdmin) {
        ShowMessageBox(QStringLiteral("Security has been enabled but there are no active "
                                      "super-users defined. Security will be ignored."),
                       mtWarning, mbOK);
        ApplyRights(roster);
        return true;
    }

    bool loggedIn = false;
    bool showRetry = false;
    int attempts = 0;
    // The loop ends on a success, on cancel, or after kLoginAttempts counted tries.
    while (!loggedIn && attempts < kLoginAttempts) {
        const TLoginPrompt::TAnswer answer =
            prompt.Ask(users, preselected, guestEnabled, showRetry);
        if (answer.action == TLoginPrompt::laCancel)
            break;
        if (answer.action == TLoginPrompt::laGuest) {
            // Choosing guest counts as an attempt even when no guest credentials exist.
            ++attempts;
            if (guestEnabled) {
                gLogin.Credentials = roster.DefaultCredentials.get();
                // Changed only in memory here, while TryUser also saves its value.
                GlobalSettings().LastLoginPerson = -1;
                loggedIn = true;
            }
            showRetry = !loggedIn;
            continue;
        }
        // An out-of-range selection does not count as an attempt.
        if (answer.user < 0 || answer.user >= int(people.size())) {
            ShowMessageBox(QStringLiteral("User no selected"), mtInformation, mbOK);
            continue;
        }
        // The chosen user is kept as the preselection for the next prompt.
        preselected = answer.user;
        const TAttempt result = TryUser(people[size_t(answer.user)], answer.password);
        if (result == atRepeat)
            continue;
        ++attempts;
        loggedIn = result == atSuccess;
        showRetry = !loggedIn;
    }
    if (!loggedIn) {
        // On failure the caller receives false, and no login remains.
        ForgetLogin();
        return false;
    }

    ApplyRights(roster);
    // A read-only user keeps the program from saving anything until it ends.
    if (LoggedInReadOnly(roster) && !roster.ReadOnlySwitch) {
        roster.ReadOnlySwitch = true;
        roster.SetFilename(roster.Filename());
    }
    return true;
}
