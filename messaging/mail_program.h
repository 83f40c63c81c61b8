#pragma once

#include <QString>

class TEmailMessage;

// Hands a message to the user's own mail program through xdg-email, which opens it ready to
// send. The result codes are the mail-program codes the queue shows: 0 "OK", 2 an unspecified
// error, 11 an attachment not found, 12 an attachment that could not be opened, 14 a recipient
// that is not an address. A message without recipients fails before anything is started.
bool SendMailProgram(TEmailMessage& message);

// The text of a mail-program result code; empty for a code without one.
QString MailProgramResultText(int code);

// The program started, "xdg-email" unless a test names another.
QString& MailProgramCommand();
