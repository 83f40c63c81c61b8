#pragma once

#include <QString>

class QWidget;

// The passwords the program keeps for the user (the mail account's and the two shares') live
// in the desktop keyring, under the service "Kestrova". Without a keyring a password goes into
// the user configuration file only when the user agrees, and that file is then made readable
// by the user alone.

// Keyring → GlobalSettings() passwords. A password without a keyring entry keeps the value
// read from the configuration file, if any.
void LoadSecrets();
// GlobalSettings() passwords → keyring; false when a password could not be kept anywhere the
// user agreed to.
bool SaveSecrets(QWidget* parent);

// One keyring entry of the service; used by the two functions above, and by tests.
enum TSecretResult { srOK, srNotFound, srNoKeyring, srFailed };
TSecretResult ReadSecret(const QString& key, QString& value);
TSecretResult WriteSecret(const QString& key, const QString& value);
TSecretResult DeleteSecret(const QString& key);
