#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <iostream>

#include "app/cli/console_interaction.h"
#include "foundation/cipher.h"
#include "foundation/file_io.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/text_codec.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* kUsageText =
    "usage: kestrova-cli COMMAND ...\n"
    "  decode IN OUT [--password P]          roster or profile file to plain tagged text\n"
    "                                        (OUT - writes to standard output)\n"
    "  encode IN OUT [--password P] [--plain] plain tagged text to a .ros, .kve or .kvp file\n"
    "                                        (compressed unless --plain; .kve needs a password,\n"
    "                                        .kvp uses the profile password unless one is given)\n";

int Usage(const QString& problem) {
    if (!problem.isEmpty())
        std::cerr << "kestrova-cli: " << problem.toStdString() << "\n";
    std::cerr << kUsageText;
    return kUsage;
}

int Fail(const QString& message) {
    std::cerr << "kestrova-cli: " << message.toStdString() << std::endl;
    return kFailed;
}

struct TArgs {
    QStringList positional;
    std::optional<QString> password;
    bool plain = false;
};

std::optional<TArgs> ParseArgs(const QStringList& args, const QStringList& allowedFlags,
                               QString& problem) {
    TArgs r;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--password" && allowedFlags.contains(a)) {
            if (i + 1 >= args.size()) {
                problem = "--password needs a value";
                return std::nullopt;
            }
            r.password = args[++i];
        } else if (a == "--plain" && allowedFlags.contains(a)) {
            r.plain = true;
        } else if (a.startsWith("--")) {
            problem = "unknown option " + a;
            return std::nullopt;
        } else {
            r.positional << a;
        }
    }
    return r;
}

// One line that names the file and says what is wrong with it.
QString FailureText(const QString& file, const TConsoleInteraction& ui, const TGlobalIO& io) {
    QString why;
    if (!ui.errors.isEmpty())
        why = ui.errors.join(' ');
    else if (io.LastError() == ioePassword)
        why = "a password is needed (--password)";
    else
        why = io.ErrorText();
    return why.contains(file) ? why : file + ": " + why;
}

int Decode(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--password"}, problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "decode needs IN and OUT" : problem);
    const QString in = a->positional[0], out = a->positional[1];

    TConsoleInteraction ui;
    ui.password = a->password;
    ui.collectErrors = true;
    SetUserInteraction(&ui);
    TGlobalIO io;
    const bool ok = io.Initialise(in, foRead);
    SetUserInteraction(nullptr);
    if (!ok)
        return Fail(FailureText(in, ui, io));

    const QByteArray text = (io.Lines().join("\r\n") + "\r\n").toUtf8();
    if (out == "-") {
        std::cout.write(text.constData(), text.size());
        return std::cout.flush() ? kOk : kFailed;
    }
    QString error;
    if (!AtomicWriteFile(out, text, &error))
        return Fail(error);
    return kOk;
}

int Encode(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--password", "--plain"}, problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "encode needs IN and OUT" : problem);
    const QString in = a->positional[0], out = a->positional[1];
    const QString ext = QFileInfo(out).suffix().toLower();

    QString password = a->password.value_or(QString());
    if (ext == "kve" && password.isEmpty())
        return Usage(out + ": a .kve file needs --password");
    if (ext == "ros" && !password.isEmpty())
        return Usage(out + ": an enciphered roster file is named .kve");
    if (ext != "ros" && ext != "kve" && ext != "kvp")
        return Usage(out + ": the name must end in .ros, .kve or .kvp");
    if (ext == "kvp" && password.isEmpty())
        password = ProfilePassword();

    QString error;
    auto bytes = ReadWholeFile(in, &error);
    if (!bytes)
        return Fail(error);
    QStringList lines = SplitLines(DecodeText(*bytes));
    if (lines.isEmpty() || lines.first().trimmed() != "<" + kRootTag + ">")
        return Fail(in + ": not roster text (the first line must be <" + kRootTag + ">)");

    TConsoleInteraction ui;
    ui.collectErrors = true;
    SetUserInteraction(&ui);
    GlobalSettings().SaveCompressed = !a->plain;
    TGlobalIO io;
    io.Initialise(out, foWrite);
    io.WriteRawLines(lines);
    const bool ok = io.Finalise(password);
    SetUserInteraction(nullptr);
    if (!ok)
        return Fail(FailureText(out, ui, io));
    return kOk;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
        return args.isEmpty() ? Usage({}) : (std::cout << kUsageText, kOk);
    const QString command = args.takeFirst();
    try {
        if (command == "decode")
            return Decode(args);
        if (command == "encode")
            return Encode(args);
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    return Usage("unknown command " + command);
}
