/*
 * Hands a message to the desktop's mail program by running MailProgramCommand with xdg-email
 * arguments, and records the outcome on the message as a result code and text. SendMailProgram
 * checks every recipient address and attachment first, failing through Fail before anything
 * starts, then runs the program, waits for it and maps its exit code through ResultOfExitCode to
 * the codes MailProgramResultText describes.
 */
#include "messaging/mail_program.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "foundation/utils.h"
#include "messaging/email_message.h"
#include "messaging/smtp_transport.h"

namespace {

const QString kTag = QStringLiteral("SendMailProgram");

// Sets the code, then the text through SetLastErrorMsg, which logs it under kTag and tells the
// status observer; always false, so callers return it directly.
bool Fail(TEmailMessage& message, int code, const QString& text) {
    message.LastError = code;
    message.SetLastErrorMsg(text, kTag);
    return false;
}

// xdg-email's exit codes: 1 bad arguments, 2 a file that does not exist, 3 no tool to do it,
// 4 the action failed, 5 no permission to read a file.
int ResultOfExitCode(int exitCode) {
    // Only a missing file and a missing permission have codes of their own; bad arguments, no
    // tool, a failed action and any other code become 2.
    switch (exitCode) {
    case 0:
        return 0;
    case 2:
        return 11;
    case 5:
        return 12;
    default:
        return 2;
    }
}

} // namespace

// A function-local static returned by reference: assigning to it changes the program every later
// send starts.
QString& MailProgramCommand() {
    static QString command = QStringLiteral("xdg-email");
    return command;
}

QString MailProgramResultText(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("OK");
    case 1:
        return QStringLiteral("The user canceled one of the dialog boxes; no message was sent.");
    case 2:
        return QStringLiteral("One or more unspecified errors occurred; no message was sent.");
    case 3:
        return QStringLiteral("There was no default logon, and the user failed to log on "
                              "successfully when the logon dialog box was displayed. No message "
                              "was sent.");
    case 5:
        return QStringLiteral("There was insufficient memory to proceed. No message was sent.");
    case 9:
        return QStringLiteral("There were too many file attachments; no message was sent.");
    case 10:
        return QStringLiteral("There were too many recipients; no message was sent.");
    case 11:
        return QStringLiteral("The specified attachment was not found. No message was sent.");
    case 12:
        return QStringLiteral(
            "The specified attachment could not be open; no message was sent.");
    case 14:
        return QStringLiteral(
            "A recipient did not appear in the address list; no message was sent.");
    case 15:
        return QStringLiteral("The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. No "
                              "message was sent.");
    case 18:
        return QStringLiteral(
            "The text in the message was too large to sent; the message was not sent.");
    case 21:
        return QStringLiteral("A recipient matched more than one of the recipient descriptor "
                              "structures and MAPI_DIALOG was not set. No message was sent.");
    default:
        return QString();
    }
}

bool SendMailProgram(TEmailMessage& message) {
    // Every address is checked before anything starts: an item beginning with "-" or holding a
    // blank would otherwise reach xdg-email as an option or as two arguments.
    QStringList addresses;
    for (int i = 0; i < message.Recipients.size(); ++i) {
        for (const QString& item : message.RecipientAt(i).Address.split(u';')) {
            const QString address = item.trimmed();
            if (address.isEmpty())
                continue;
            if (!IsValidAddress(address) || address.startsWith(u'-'))
                return Fail(message, 14,
                            MailProgramResultText(14) + QStringLiteral(" (\"%1\")").arg(address));
            addresses << address;
        }
    }
    // Reached with no recipients at all or only blank addresses.
    if (addresses.isEmpty())
        return Fail(message, 2, QStringLiteral("The message has no recipient; no message was sent."));

    // The body lines are joined with plain line feeds into one argument.
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), message.Subject,
                     QStringLiteral("--body"), message.Bodytext.join(u'\n')};
    for (const QString& path : message.FileAttachments) {
        const QFileInfo file(path);
        if (!file.isFile())
            return Fail(message, 11,
                        MailProgramResultText(11) + QStringLiteral(" (\"%1\")").arg(path));
        // Absolute paths start with "/", so no attachment can pass for an option.
        args << QStringLiteral("--attach") << file.absoluteFilePath();
    }
    args << addresses;

    QProcess program;
    program.setProgram(MailProgramCommand());
    program.setArguments(args);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start();
    // Thirty seconds to start and two minutes to finish; a program that hangs is killed and given
    // five more seconds to end.
    if (!program.waitForStarted(30000))
        return Fail(message, 2,
                    QStringLiteral("The mail program could not be started (%1): %2")
                        .arg(MailProgramCommand(), program.errorString()));
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished(5000);
        return Fail(message, 2,
                    QStringLiteral("The mail program did not finish; no message was sent."));
    }
    // A crash counts as the unspecified error 2, whatever exit code it left.
    const int code = program.exitStatus() == QProcess::NormalExit
                         ? ResultOfExitCode(program.exitCode())
                         : 2;
    message.LastError = code;
    if (code == 0)
        message.DateTimeSent = NowSerial();
    // Success stores "OK" as the status too; a failure gets at most 300 characters of what the
    // program wrote to standard error.
    QString text = MailProgramResultText(code);
    const QString said = QString::fromLocal8Bit(program.readAllStandardError()).trimmed();
    if (code != 0 && !said.isEmpty())
        text += QStringLiteral(" (") + said.left(300) + u')';
    message.SetLastErrorMsg(text, kTag);
    return code == 0;
}
