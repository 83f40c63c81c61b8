#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/settings.h"

class TEmailMessage;

// Where and how one message goes out over SMTP.
struct TSmtpAccount {
    QString Host;
    int Port = 25;
    int SSL = 0; // 0 none, 1 TLS from the first byte, 2 STARTTLS (required)
    int TimeoutSecs = 60;
    TSMTPAuthMethod AuthMethod = amNone;
    QString Logon;
    QString Password;
    // Certificates to trust instead of the system's (tests trust their own authority).
    QString CAFile;
};

// The user's server from the settings.
TSmtpAccount SmtpAccountFromSettings();
// The user's Amazon SES relay from the settings: STARTTLS always, the SES SMTP credentials.
TSmtpAccount SesAccountFromSettings(const QString& caFile = QString());

// True for a plain addr-spec ("local@domain"): no display name, blanks, controls or brackets,
// so it can go into MAIL FROM, RCPT TO and headers as it is.
bool IsValidAddress(const QString& address);
// A header value with CR, LF and other controls removed, RFC 2047 encoded when it is not plain
// ASCII.
QByteArray EncodeHeaderText(const QString& text);

// Sends one message over SMTP and leaves the outcome in it: DateTimeSent, LastError (the
// server's reply code, or the transfer library's error code when there is none) and
// LastErrorMsg. Never sends credentials over a connection without TLS except to this machine,
// and never continues without TLS when TLS was chosen.
bool SendSMTP(TEmailMessage& message, const TSmtpAccount& account);
// Connects, starts TLS and logs in as a send would, then stops: true when the account works.
// result is "Verified" or the error, named as the server or the transfer library gave it.
bool VerifySMTP(const TSmtpAccount& account, const QString& fromAddr, QString& result);

// Sends by the configured protocol; a success flags the recipients and the protocol, a failure
// sets the success flag to -1.
bool SendMailNow(TEmailMessage& message);
bool SendMailNow(TEmailMessage& message, const TSmtpAccount& account);

struct TSendOutcome {
    int Sent = 0;
    int Failed = 0;
    int Skipped = 0; // files that are not messages
    bool Cancelled = false;
    bool Busy = false; // another run (this program or another) holds the Outbox
    QStringList Failures; // file name + ": " + error text (+ " [code]")
};

// Sends every message of the Outbox in name order, moving each sent one to Sent Items and
// leaving each failed one in the Outbox with its error. cancelled is asked before each message.
// One run at a time per mail folder: a second one, in any process, sends nothing and says Busy.
TSendOutcome SendOutbox(const TSmtpAccount& account, const std::function<bool()>& cancelled,
                        const std::function<void(const QString& status)>& status = {});
