#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <iostream>

#include "app/cli/console_interaction.h"
#include "document/report_parms.h"
#include "document/roster.h"
#include "document/roster_controller.h"
#include "domain/date_pattern.h"
#include "foundation/utils.h"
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
    "                                        .kvp uses the profile password unless one is given)\n"
    "  new OUT                               write a new, empty roster file\n"
    "  info FILE [--password P] [--json]     period, counts and the dated columns of a roster\n"
    "  resave IN OUT [--password P] [--new-password P2] [--plain]\n"
    "                                        load a roster and save it through the document\n"
    "  (a file with security enabled needs --user NAME --user-password P)\n";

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
    std::optional<QString> newPassword;
    std::optional<QString> user;
    std::optional<QString> userPassword;
    bool plain = false;
    bool json = false;
};

std::optional<TArgs> ParseArgs(const QStringList& args, const QStringList& allowedFlags,
                               QString& problem) {
    TArgs r;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        std::optional<QString>* valued = a == "--password"        ? &r.password
                                         : a == "--new-password"  ? &r.newPassword
                                         : a == "--user"          ? &r.user
                                         : a == "--user-password" ? &r.userPassword
                                                                  : nullptr;
        if (valued && allowedFlags.contains(a)) {
            if (i + 1 >= args.size()) {
                problem = a + " needs a value";
                return std::nullopt;
            }
            *valued = args[++i];
        } else if (a == "--plain" && allowedFlags.contains(a)) {
            r.plain = true;
        } else if (a == "--json" && allowedFlags.contains(a)) {
            r.json = true;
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

// Loads a roster as the program would, answering its questions from the command line.
class TDocumentSession {
public:
    explicit TDocumentSession(const TArgs& args) {
        fUi.password = args.password;
        fUi.collectErrors = true;
        SetUserInteraction(&fUi);
    }
    ~TDocumentSession() { SetUserInteraction(nullptr); }

    // An empty text on success, else why the file could not be used.
    QString Open(const QString& file, const TArgs& args, bool forSaving) {
        if (!roster.Load(file, false)) {
            if (roster.FileObject.LastError() == ioePassword)
                return file + ": a password is needed (--password)";
            if (!fUi.errors.isEmpty())
                return fUi.errors.join(' ');
            return file + ": " + roster.FileObject.ErrorText();
        }
        // A damaged file is reported but what could be read is kept, as in the program.
        for (const QString& e : fUi.errors)
            std::cerr << "kestrova-cli: warning: " << e.toStdString() << std::endl;
        fUi.errors.clear();
        if (roster.SecurityEnabled) {
            // Logins are checked against the people of the roster, which this version does not
            // read yet: a secured file is refused rather than opened without its login.
            if (!args.user || !args.userPassword)
                return file + ": security is enabled; give --user NAME --user-password P";
            return file + ": security is enabled and logins cannot be checked by this version" +
                   (forSaving ? ", so it is not saved" : "");
        }
        return {};
    }

    TRoster roster;

private:
    TConsoleInteraction fUi;
};

QString Iso(double serial) { return SerialToDateTime(serial).toString("yyyy-MM-dd"); }
QString ClockTime(double serial) { return SerialToDateTime(serial).toString("HH:mm"); }

int New(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {}, problem);
    if (!a || a->positional.size() != 1)
        return Usage(problem.isEmpty() ? "new needs OUT" : problem);
    TDocumentSession session(*a);
    session.roster.Load(kUntitled, false);
    const QString out = TRosterController::SaveName(a->positional[0], false);
    if (!session.roster.SaveInternal(out, foWrite))
        return Fail(out + ": " + session.roster.FileObject.ErrorText());
    return kOk;
}

int Info(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--password", "--json", "--user", "--user-password"}, problem);
    if (!a || a->positional.size() != 1)
        return Usage(problem.isEmpty() ? "info needs FILE" : problem);
    TDocumentSession session(*a);
    if (QString why = session.Open(a->positional[0], *a, false); !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;

    QJsonArray columns;
    for (const TDateRec& d : r.GetDates())
        columns.append(QJsonObject{{"date", Iso(d.Date)},
                                   {"time", ClockTime(d.Date)},
                                   {"durationHours", d.DurationHours},
                                   {"event", d.Event},
                                   {"comment", d.Comment}});
    const QJsonObject counts{{"events", r.Patterns->Count()},
                             {"absences", r.Absences->Count()},
                             {"preassignments", r.Preassignments->Count()},
                             {"reports", r.Reports->Count()}};
    if (a->json) {
        const QJsonObject info{{"file", r.Filename()},
                               {"version", r.OldVersion},
                               {"orgTitle", r.OrgTitle},
                               {"startDate", Iso(r.StartDate())},
                               {"endDate", Iso(r.EndDate())},
                               {"lookBackDays", r.BuildOptions.LookBackDays},
                               {"counts", counts},
                               {"columns", columns}};
        std::cout << QJsonDocument(info).toJson(QJsonDocument::Indented).toStdString();
        return kOk;
    }
    std::cout << "File: " << r.Filename().toStdString() << "\n"
              << "Version: " << QString::number(r.OldVersion, 'f', 3).toStdString() << "\n"
              << "Organisation: " << r.OrgTitle.toStdString() << "\n"
              << "Period: " << Iso(r.StartDate()).toStdString() << " to "
              << Iso(r.EndDate()).toStdString() << "\n"
              << "Look-back days: " << r.BuildOptions.LookBackDays << "\n";
    for (auto it = counts.begin(); it != counts.end(); ++it)
        std::cout << it.key().toStdString() << ": " << it.value().toInt() << "\n";
    std::cout << "columns: " << columns.size() << "\n";
    for (const auto& c : columns) {
        const QJsonObject o = c.toObject();
        std::cout << "  " << o["date"].toString().toStdString() << " "
                  << o["time"].toString().toStdString() << "  "
                  << QString::number(o["durationHours"].toDouble(), 'g', 6).toStdString()
                  << " h  " << o["event"].toString().toStdString();
        if (!o["comment"].toString().isEmpty())
            std::cout << "  (" << o["comment"].toString().toStdString() << ")";
        std::cout << "\n";
    }
    return kOk;
}

int Resave(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args,
                       {"--password", "--new-password", "--plain", "--user", "--user-password"},
                       problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "resave needs IN and OUT" : problem);
    TDocumentSession session(*a);
    if (QString why = session.Open(a->positional[0], *a, true); !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;
    if (a->newPassword)
        r.SavePassword = *a->newPassword;
    GlobalSettings().SaveCompressed = !a->plain;
    const QString out = TRosterController::SaveName(a->positional[1], !r.SavePassword.isEmpty());
    // A damaged or shared file that opened read-only is never written over.
    if (r.FileStatus != fsReadWrite &&
        QFileInfo(out).absoluteFilePath() == QFileInfo(r.Filename()).absoluteFilePath())
        return Fail(out + ": the file is open read-only; save it under another name");
    if (!r.SaveInternal(out, foWrite))
        return Fail(out + ": " + r.FileObject.ErrorText());
    if (out != a->positional[1])
        std::cerr << "kestrova-cli: saved as " << out.toStdString() << std::endl;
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
        if (command == "new")
            return New(args);
        if (command == "info")
            return Info(args);
        if (command == "resave")
            return Resave(args);
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    return Usage("unknown command " + command);
}
