#pragma once

#include <QString>

// Mail settings beyond the account of the options: the user's own Amazon SES relay (nothing is
// built into the program), the support address and the last attachment folder. Stored with the
// other options; the SES password lives in the keyring like the account's password and is never
// written to the configuration file.
struct TRelaySettings {
    QString SESHost;
    int SESPort = 587;
    QString SESLogon;
    QString SESPasswd;
    // Where "Contact Support" writes to; empty until the organisation sets one.
    QString SupportAddress;
    QString LastAttachDir;
};

// Read from the configuration on first use.
TRelaySettings& RelaySettings();
void LoadRelaySettings();
// Everything but the password; false when the configuration could not be written.
bool SaveRelaySettings();
