#pragma once

#include <QString>
#include <QStringList>

class TCredentials;
class TDatePattern;
class TPerson;
class TRole;
class TRoster;

// Who is logged in to the open file. A guest has credentials but no person; with security off
// or before a login both are null and every right is granted.
struct TLoginState {
    TPerson* Person = nullptr;
    TCredentials* Credentials = nullptr;
};

TLoginState& CurrentLogin();
// The document was cleared: the login belonged to the file that was open.
void ForgetLogin();

// The rights rules of one set of credentials; null credentials may do everything.
bool CredentialsCanView(const TCredentials* c, const TRole* role, const TDatePattern* event);
bool CredentialsCanEdit(const TCredentials* c, const TRole* role, const TDatePattern* event);

// Security on, credentials current, and they are read-only.
bool LoggedInReadOnly(const TRoster& roster);
// No credentials current (security off, or no login), or a system administrator's.
bool LoggedInAdminOrNone(const TRoster& roster);

// Marks FCanEdit/FCanView of every role and every event that is not a role pattern for the
// current credentials.
void ApplyRights(TRoster& roster);

// The guarded commands: true when allowed; otherwise the refusal has been shown as an
// information box. personType is a TPersonType, action 'c' (create), 'e' (edit) or 'd' (delete).
bool GuardPersonCommand(const TRoster& roster, int personType, char action);
bool GuardCreateRole(const TRoster& roster);
bool GuardDeleteRole(const TRoster& roster, const TRole* role);
bool GuardEditRole(const TRoster& roster, const TRole* role);
bool GuardDragRole(const TRoster& roster, const TRole* role);
bool GuardCreateEvent(const TRoster& roster);
bool GuardEditEvent(const TRoster& roster, const TDatePattern* event);
bool GuardDeleteEvent(const TRoster& roster);

// The login dialog, behind an interface so that the login flow runs headless.
class TLoginPrompt {
public:
    virtual ~TLoginPrompt() = default;

    enum TAction { laLogin, laGuest, laCancel };
    struct TAnswer {
        TAction action = laCancel;
        int user = -1; // index into the users offered; -1 when none is selected
        QString password;
    };
    // Shows the dialog once. showRetry asks for the red retry message of a failed attempt.
    virtual TAnswer Ask(const QStringList& users, int preselected, bool guestEnabled,
                        bool showRetry) = 0;
};

// The attempts a login may take before the load fails.
inline constexpr int kLoginAttempts = 4;

// After a load of a file with security on: asks who is using it and applies that user's
// rights. True when the load may go on (a login, a guest login, or no usable administrator so
// that security is ignored); false when the user cancelled or every attempt failed.
bool LoginAfterLoad(TRoster& roster, TLoginPrompt& prompt);
