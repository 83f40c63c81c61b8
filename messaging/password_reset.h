#pragma once

#include <QString>
#include <functional>

class TPerson;

// "Forgot your password?": stored passwords are one-way hashes, so none can be mailed. Instead a
// one-time code goes to the person's own address; typing it back within 15 minutes lets the
// person set a new password. The code is held only as a salted hash, in this process's memory,
// is used at most once and is dropped after five wrong tries or a newer request.
namespace PasswordReset {

inline constexpr int kValidMinutes = 15;
inline constexpr int kMaxTries = 5;

// Mails a new code to the person (subject "Password Retrieval") from the account's sender. False
// with the reason in error when the person has no login, no valid address, or the mail failed
// (no code is then pending).
bool Issue(TPerson* person, QString& error);
// Sets newPassword when code is the person's pending code; false with the reason otherwise.
bool Redeem(TPerson* person, const QString& code, const QString& newPassword, QString& error);
bool Pending(const TPerson* person);
void Forget();

// The clock in day serials; tests move it.
std::function<double()>& Clock();

} // namespace PasswordReset
