/*
 * A command-line program over roster files: main picks a command by its first word and passes the
 * remaining words to one function per command, which parses them with ParseArgs against its own
 * list of allowed flags. Commands that use a roster open it through TDocumentSession, which
 * answers the file's questions from the command line, logs in with --user and --user-password when
 * security is on and checks the user's rights. Each command that saves an opened roster calls
 * ChangedMeanwhile just before SaveInternal. Results go to standard output and messages to
 * standard error.
 */
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMap>
#include <QStringList>
#include <atomic>
#include <csignal>
#include <iostream>
#include <limits>

#include "app/cli/console_interaction.h"
#include "document/ftp_client.h"
#include "document/report_parms.h"
#include "document/personal_profile.h"
#include "document/profile_merge.h"
#include "document/roster.h"
#include "document/roster_controller.h"
#include "document/schedule_export.h"
#include "document/schedule_table.h"
#include "document/security.h"
#include "document/web_share_controller.h"
#include "domain/date_pattern.h"
#include "domain/fabricate.h"
#include "domain/people_exchange.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/auto_fill.h"
#include "engine/random.h"
#include "foundation/utils.h"
#include "foundation/cipher.h"
#include "foundation/config.h"
#include "foundation/file_io.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/text_codec.h"
#include "kestrova_version.h"
#include "document/report_selection.h"
#include "messaging/bulk_email.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "messaging/reminders.h"
#include "messaging/smtp_transport.h"
#include "reports/print_preview.h"
#include "reports/schedule_reports.h"
#include "reports/docx_writer.h"
#include "reports/word_bodies.h"
#include "reports/word_script.h"

namespace {

// The process exit codes: kOk on success, kFailed when a command ran and could not finish, kUsage
// when the command line itself was wrong. Usage returns kUsage and Fail returns kFailed, so each
// command can end with return Usage(...) or return Fail(...).
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Printed in full to standard error by every Usage call, and to standard output with exit 0 for
// --help or -h.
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
    "  fabricate OUT [--people N] [--roles N] [--weeks N] [--events N] [--seed N]\n"
    "            [--start YYYY-MM-DD] [--plain]\n"
    "                                        write a roster of made-up test data (the same\n"
    "                                        options and seed give the same file)\n"
    "  people export FILE OUT [--password P] all people and households of a roster as\n"
    "                                        tab-delimited text (OUT - writes to standard output)\n"
    "  people import FILE IN [--columns MAP] [--households] [--delete-old] [--password P]\n"
    "            [--plain]                   import a delimited people file into the roster and\n"
    "                                        save it (MAP as \"0;1;-1;...\", by default the\n"
    "                                        columns whose titles match)\n"
    "  fill FILE [--out OUT] [--seed N] [--iterations N] [--time S] [--no-change N] [--quick]\n"
    "            [--threads N] [--no-repair] [--json] [--password P] [--plain]\n"
    "                                        run Auto Fill with the roster's build options (the\n"
    "                                        flags replace their stop limits), save the best\n"
    "                                        schedule to OUT or FILE and print its statistics;\n"
    "                                        N passes at once (default: the AutoFillThreads\n"
    "                                        setting, else one per processor core); after the\n"
    "                                        passes, chains of moves fill what vacancies they\n"
    "                                        can unless --no-repair or the AutoFillRepair\n"
    "                                        setting is off; Ctrl+C stops after the current\n"
    "                                        role and keeps the best schedule so far\n"
    "  kvr IN.kvr --pdf OUT                  draw the pages of a saved report (preview file)\n"
    "                                        into a PDF file; needs no display\n"
    "  reports FILE                          the report definitions of a roster and their kinds\n"
    "  report FILE --name NAME [--pdf OUT] [--pdf-dir DIR] [--kvr OUT] [--transcript OUT]\n"
    "                                        run a stored report definition (NAME as titled,\n"
    "                                        without regard to case): the whole report as PDF\n"
    "                                        or preview file, each recipient's copy as a PDF in\n"
    "                                        DIR, the report's text; needs no display\n"
    "        [--docx OUT] [--vbs OUT]        the report as a Word document (.docx) and as the\n"
    "                                        script that builds it in Word\n"
    "        [--queue]                       one message per recipient into the Outbox\n"
    "                                        with the definition's subject and body and that\n"
    "                                        recipient's own copy (bulk e-mail definitions:\n"
    "                                        the messages only; role inventories: each role's\n"
    "                                        contact the page of that role)\n"
    "  export FILE (--text|--html|--kvd|--ics|--csv) OUT [--password P]\n"
    "            [--roles LIST] [--events LIST] [--dates all|period|horizon]\n"
    "            [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
    "                                        the schedule grid as displayed (tab-delimited text\n"
    "                                        or an HTML table), the turns as an importable data\n"
    "                                        file (.kvd; --roles and --events as \"A;B\", --dates\n"
    "                                        or --from/--to choose which), as an iCalendar file\n"
    "                                        (one event per turn) or as CSV (OUT - writes to\n"
    "                                        standard output)\n"
    "  import-schedule FILE IN.kvd [--out OUT] [--password P] [--plain]\n"
    "                                        read the turns of an importable data file into the\n"
    "                                        roster and save it to OUT or FILE; a file that is\n"
    "                                        not a schedule of this roster changes nothing\n"
    "  share list [--json]                   the files of the web share configured in the\n"
    "                                        settings, with who has each checked out\n"
    "  share get NAME OUT [--read-only]      check NAME out (unless --read-only) and copy it to OUT\n"
    "  share put FILE                        upload FILE under its name while it is checked out\n"
    "                                        to you (a file new to the share is checked out first)\n"
    "  share release NAME                    give back your check-out of NAME\n"
    "                                        (passwords: KESTROVA_SHARE_PASSWORD,\n"
    "                                        KESTROVA_SHARE_SECRET_KEY or the settings file)\n"
    "  profile write FILE --person ID OUT.kvp\n"
    "                                        write the personal profile of person ID: their own\n"
    "                                        data, others by name only, and the upload-only\n"
    "                                        profile return account of the settings\n"
    "  profile apply FILE IN.kvp [--dry-run] merge a returned profile into the roster: only the\n"
    "                                        fields the person changed; a field changed in the\n"
    "                                        roster too is listed as a conflict and left alone\n"
    "  paths                                 the folders of the programs, their shared files\n"
    "                                        (help pages, sample roster), settings and log\n"
    "  send-queue [FILE] [--ca-file PEM] [--json] [--password P]\n"
    "                                        send the Outbox of the mail folder with the mail\n"
    "                                        settings; with FILE the people mailed are marked\n"
    "                                        in it and it is saved (the mail password comes\n"
    "                                        from KESTROVA_SMTP_PASSWORD when set)\n"
    "  remind FILE [--days N] [--today YYYY-MM-DD] [--calendar] [--dry-run] [--json]\n"
    "            [--password P]            queue a reminder for each person with turns in the\n"
    "                                        next N days (default: the file's reminder days)\n"
    "                                        not reminded before, mark those turns and save the\n"
    "                                        file; --calendar attaches a calendar file per turn\n"
    "                                        even when the file does not ask for it; --dry-run\n"
    "                                        lists who is due and changes nothing\n"
    "  (a file with security enabled needs --user NAME --user-password P)\n"
    "  --help, --version                     this text, or the version\n";

// The problem comes first when there is one, then the whole usage text; an empty problem, as for a
// run with no arguments, prints only the text.
int Usage(const QString& problem) {
    if (!problem.isEmpty())
        std::cerr << "kestrova-cli: " << problem.toStdString() << "\n";
    std::cerr << kUsageText;
    return kUsage;
}

// Each failure is one line on standard error with the program's prefix; callers put the file name
// into the message.
int Fail(const QString& message) {
    std::cerr << "kestrova-cli: " << message.toStdString() << std::endl;
    return kFailed;
}

// The next save writes a roster in the form its file has: one kept as plain text stays plain
// (and --plain asks for plain whatever the file was).
void KeepFileForm(const QString& file, bool plain) {
    // An unreadable or missing file gives an empty result here, so the save is compressed unless
    // --plain; a file whose first non-blank text is the root tag, such as text written by decode,
    // stays plain.
    const auto head = ReadWholeFile(file);
    GlobalSettings().SaveCompressed =
        !plain && !(head && head->trimmed().startsWith("<" + kRootTag.toUtf8() + ">"));
}

// A file another program saved while this run had it in memory (the window, a second
// scheduled run) is not overwritten: that program's work would be lost without anyone knowing.
QString ChangedMeanwhile(const TRoster& r, const QString& out) {
    // An empty text from ChangedOnDisk means no change was found and this returns empty, so the
    // caller goes on to save; otherwise the name it returns heads the message.
    const QString changed = r.ChangedOnDisk(out);
    return changed.isEmpty() ? QString()
                             : changed + ": the file was changed by another program while this "
                                         "command ran; nothing was saved, so run it again";
}

// The command line of one command, split by ParseArgs. Only flags the command allows reach it, and
// a flag given twice keeps its last value.
struct TArgs {
    QStringList positional;
    // Options that take a value and are not one of the fields below.
    QMap<QString, QString> values;
    // Switches that are not one of the fields below.
    QStringList switches;
    // Each is set only when its flag was given: --password feeds the console interaction, --user
    // and --user-password the login, --new-password the resave.
    std::optional<QString> password;
    std::optional<QString> newPassword;
    std::optional<QString> user;
    std::optional<QString> userPassword;
    bool plain = false;
    bool json = false;
};

// Walks the words left to right. In allowedFlags an entry ending in '=' names an option that takes
// a value, as "--seed=" for --seed N; the four password and user options, --plain and --json fill
// their own fields, and any other listed name is a switch. A word not beginning with -- is
// positional, so "-" for standard output is one. The joined form --seed=7 is looked up as
// "--seed=7=" and refused as an unknown option, as is any flag the command does not list.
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
            // A valued option as the last word has nothing to take, so the run stops with a usage
            // error instead of leaving the option unset.
            if (i + 1 >= args.size()) {
                problem = a + " needs a value";
                return std::nullopt;
            }
            *valued = args[++i];
        } else if (a == "--plain" && allowedFlags.contains(a)) {
            r.plain = true;
        } else if (a == "--json" && allowedFlags.contains(a)) {
            r.json = true;
        } else if (allowedFlags.contains(a + '=')) {
            if (i + 1 >= args.size()) {
                problem = a + " needs a value";
                return std::nullopt;
            }
            r.values[a] = args[++i];
        } else if (a.startsWith("--") && allowedFlags.contains(a)) {
            // Reached for listed flags without '=', such as --quick or --dry-run; commands test
            // them with switches.contains.
            r.switches << a;
        } else if (a.startsWith("--")) {
            problem = "unknown option " + a;
            return std::nullopt;
        } else {
            r.positional << a;
        }
    }
    // problem is left untouched on success, which is why callers test it for emptiness to choose
    // between a parse error and their own message.
    return r;
}

// One line that names the file and says what is wrong with it.
QString FailureText(const QString& file, const TConsoleInteraction& ui, const TGlobalIO& io) {
    // The reason is chosen in order: error boxes the interaction collected, then a password
    // failure of io, then io's own error text. The file is put in front only when the reason does
    // not already contain it, so "a.ros: bad data" stays as it is while "bad data" becomes "a.ros:
    // bad data".
    QString why;
    if (!ui.errors.isEmpty())
        why = ui.errors.join(' ');
    else if (io.LastError() == ioePassword)
        why = "a password is needed (--password)";
    else
        why = io.ErrorText();
    return why.contains(file) ? why : file + ": " + why;
}

// Reads IN through TGlobalIO and writes the lines it yields as text; the --password value answers
// one password prompt.
int Decode(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--password"}, problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "decode needs IN and OUT" : problem);
    const QString in = a->positional[0], out = a->positional[1];

    TConsoleInteraction ui;
    ui.password = a->password;
    ui.collectErrors = true;
    // The interaction is installed only while Initialise runs, so a password prompt or error box
    // raised by the read reaches ui, and it is removed before ui goes out of scope.
    SetUserInteraction(&ui);
    TGlobalIO io;
    const bool ok = io.Initialise(in, foRead);
    SetUserInteraction(nullptr);
    if (!ok)
        return Fail(FailureText(in, ui, io));

    // Every line ends in CRLF, the last one too: two lines "a" and "b" give "a\r\nb\r\n".
    const QByteArray text = (io.Lines().join("\r\n") + "\r\n").toUtf8();
    // OUT "-" writes to standard output, and a failed flush gives kFailed.
    if (out == "-") {
        std::cout.write(text.constData(), text.size());
        return std::cout.flush() ? kOk : kFailed;
    }
    QString error;
    if (!AtomicWriteFile(out, text, &error))
        return Fail(error);
    return kOk;
}

// Turns plain tagged text back into a saved file. The ending of OUT decides the form: .kve must
// have --password, .ros must not, .kvp takes the profile password when none is given, and any
// other ending is refused. The text must start with the root tag line; its lines are handed to
// TGlobalIO unchanged, with SaveCompressed set from --plain, and Finalise writes them with the
// password.
int Encode(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--password", "--plain"}, problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "encode needs IN and OUT" : problem);
    const QString in = a->positional[0], out = a->positional[1];
    // The suffix is compared in lower case, so OUT.KVE counts as .kve.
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
    // Only the first line is tested, and only after trimming, so spaces around the root tag are
    // allowed; the rest is written as read.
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

// Answers the login of a file with security on from --user and --user-password, through the
// window's own login. There is one attempt: the login asking again means it was refused.
class TCommandLineLogin : public TLoginPrompt {
public:
    // A missing --user-password is taken as an empty password; a missing --user is caught in Ask.
    explicit TCommandLineLogin(const TArgs& args)
        : fUser(args.user), fPassword(args.userPassword.value_or(QString())) {}

    // Called by LoginAfterLoad with the names the login offers; the other two parameters are not
    // used. The first call picks the user and any later call is a refusal of that choice. Every
    // refusal returns an empty answer with refusal saying why, which TDocumentSession::Open then
    // reports.
    TAnswer Ask(const QStringList& users, int, bool, bool showRetry) override {
        if (fAsked) {
            // showRetry picks which refusal is recorded: a wrong password when the login offers a
            // retry, any other failure otherwise.
            refusal = showRetry ? "the password of " + *fUser + " is not correct"
                                : *fUser + " could not be logged in";
            return {};
        }
        fAsked = true;
        if (!fUser) {
            refusal = "security is enabled; give --user NAME --user-password P";
            return {};
        }
        int found = -1;
        // Names are compared with the trimmed --user without regard to case, so " ann " finds
        // "Ann"; when two users match, such as "Ann" and "ANN", the login is refused instead of
        // picking one.
        for (int i = 0; i < users.size(); ++i) {
            if (users[i].compare(fUser->trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            if (found >= 0) {
                refusal = "more than one user is named " + *fUser;
                return {};
            }
            found = i;
        }
        if (found < 0) {
            refusal = "no enabled user is named " + *fUser;
            return {};
        }
        // The answer carries the index into users, not the name, with the given password.
        return {laLogin, found, fPassword};
    }

    // Read by TDocumentSession::Open after LoginAfterLoad fails; empty until Ask refuses.
    QString refusal;

private:
    std::optional<QString> fUser;
    QString fPassword;
    bool fAsked = false;
};

// What a command does with the file it opens; the logged-in user's rights decide whether it
// may.
enum TUse { usRead, usSave, usPeople };

QString LoginName() {
    // The name shown in a refusal: the logged-in person as preferred name and last name, or
    // <Guest> when the login has no person.
    const TPerson* person = CurrentLogin().Person;
    return person ? person->FormattedName(nfPrefnameLastname) : QStringLiteral("<Guest>");
}

// Loads a roster as the program would, answering its questions from the command line.
class TDocumentSession {
public:
    // The console interaction is made global for as long as the session lives, with the --password
    // answer and errors collected; the destructor logs out and removes it, so each session belongs
    // to one command.
    explicit TDocumentSession(const TArgs& args) {
        fUi.password = args.password;
        fUi.collectErrors = true;
        SetUserInteraction(&fUi);
    }
    ~TDocumentSession() {
        ForgetLogin();
        SetUserInteraction(nullptr);
    }

    // An empty text on success, else why the file could not be used. command names the
    // command for a refusal.
    QString Open(const QString& file, const TArgs& args, TUse use, const QString& command) {
        // A failed load is explained by the first reason that applies: a missing password, the
        // error boxes the load raised, then the file object's error text.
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
        // Cleared so the warnings already printed are not joined into a later failure message.
        fUi.errors.clear();
        // Without security no login is made and every TUse is allowed.
        if (!roster.SecurityEnabled)
            return {};
        TCommandLineLogin login(args);
        // On a refused login the roster is cleared before the refusal is returned.
        if (!LoginAfterLoad(roster, login)) {
            roster.Clear();
            return file + ": " + login.refusal;
        }
        // usRead is allowed to every logged-in user; usSave and usPeople are refused to a
        // read-only login, and usPeople further needs an administrator or no login at all.
        if (use != usRead && LoggedInReadOnly(roster))
            return file + ": " + LoginName() + " may only read this file; " + command +
                   " is refused";
        // Creating, changing and deleting people is a System Administrator's.
        if (use == usPeople && !LoggedInAdminOrNone(roster))
            return file + ": only a System Administrator may change people, so " + command +
                   " is refused; " + LoginName() + " is not one";
        return {};
    }

    // Saving under another name and changing the file's password are left to a System
    // Administrator, as in the window, where Save As is offered to no one else.
    QString SaveRefusal(const QString& out, bool newPassword) const {
        // An administrator, or no login at all, may save anywhere and change the password.
        if (LoggedInAdminOrNone(roster))
            return {};
        // A password change is refused to anyone else before the name is looked at.
        if (newPassword)
            return roster.Filename() + ": only a System Administrator may change the password; " +
                   LoginName() + " is not one";
        // Names are compared as absolute paths, so a relative OUT that names the opened file
        // itself is allowed.
        if (QFileInfo(out).absoluteFilePath() != QFileInfo(roster.Filename()).absoluteFilePath())
            return out + ": only a System Administrator may save under another name; " +
                   LoginName() + " is not one";
        return {};
    }

    // The roster this session loads; commands work on it directly.
    TRoster roster;

private:
    // The interaction installed for the session's lifetime, whose collected errors Open reports.
    TConsoleInteraction fUi;
};

// Roster dates are serial numbers; these format one as an ISO date or as a 24-hour clock time for
// output.
QString Iso(double serial) { return SerialToDateTime(serial).toString("yyyy-MM-dd"); }
QString ClockTime(double serial) { return SerialToDateTime(serial).toString("HH:mm"); }

// Loads the untitled roster into a session and saves it under OUT, with the name passed through
// SaveName for an unenciphered file.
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

// Describes FILE. The columns, roles and people are gathered once into JSON values; --json prints
// them as one indented document, otherwise the same values are read back and printed as text, so
// both outputs come from one source.
int Info(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--password", "--json", "--user", "--user-password"}, problem);
    if (!a || a->positional.size() != 1)
        return Usage(problem.isEmpty() ? "info needs FILE" : problem);
    TDocumentSession session(*a);
    // Opened with usRead, so a read-only login may use info.
    if (QString why = session.Open(a->positional[0], *a, usRead, "info"); !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;

    QJsonArray columns;
    for (const TDateRec& d : r.GetDates())
        columns.append(QJsonObject{{"date", Iso(d.Date)},
                                   {"time", ClockTime(d.Date)},
                                   {"durationHours", d.DurationHours},
                                   {"event", d.Event},
                                   {"comment", d.Comment}});
    // QJsonObject keeps its keys sorted, so the text listing below prints the counts as absences,
    // events, people, preassignments, reports, roles.
    const QJsonObject counts{{"events", r.Patterns->Count()},
                             {"absences", r.Absences->Count()},
                             {"preassignments", r.Preassignments->Count()},
                             {"reports", r.Reports->Count()},
                             {"people", r.Personnel->Count()},
                             {"roles", r.Roles->Count()}};
    QJsonArray roles;
    for (TRole* role : r.Roles->Items())
        roles.append(QJsonObject{{"name", role->Name()}, {"members", role->RoleMembers->Count()}});
    QJsonArray people;
    for (TPerson* p : r.Personnel->Items()) {
        // The ID is what profile write takes.
        QJsonObject person{{"id", p->IDX},
                           {"name", p->Name()},
                           {"type", PersonTypeCaption(p->PersonType)}};
        if (const TPerson* h = p->Household())
            person["household"] = h->Name();
        // Only households and groups carry a member count; the text listing uses its presence to
        // add the bracketed type.
        if (p->PersonType == ptHousehold || p->PersonType == ptGroup)
            person["members"] = int(p->GroupMembers.size());
        people.append(person);
    }
    if (a->json) {
        const QJsonObject info{{"file", r.Filename()},
                               {"version", r.OldVersion},
                               {"orgTitle", r.OrgTitle},
                               {"startDate", Iso(r.StartDate())},
                               {"endDate", Iso(r.EndDate())},
                               {"lookBackDays", r.BuildOptions.LookBackDays},
                               {"counts", counts},
                               {"columns", columns},
                               {"roles", roles},
                               {"people", people}};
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
        // The duration is shown with up to six significant digits, so 1.5 prints as 1.5 and 2 as
        // 2.
        std::cout << "  " << o["date"].toString().toStdString() << " "
                  << o["time"].toString().toStdString() << "  "
                  << QString::number(o["durationHours"].toDouble(), 'g', 6).toStdString()
                  << " h  " << o["event"].toString().toStdString();
        if (!o["comment"].toString().isEmpty())
            std::cout << "  (" << o["comment"].toString().toStdString() << ")";
        std::cout << "\n";
    }
    std::cout << "roles:\n";
    for (const auto& role : roles) {
        const QJsonObject o = role.toObject();
        std::cout << "  " << o["name"].toString().toStdString() << "  "
                  << o["members"].toInt() << " members\n";
    }
    std::cout << "people:\n";
    for (const auto& person : people) {
        const QJsonObject o = person.toObject();
        std::cout << "  " << o["name"].toString().toStdString();
        if (o.contains("members"))
            std::cout << "  [" << o["type"].toString().toStdString() << ", "
                      << o["members"].toInt() << " members]";
        if (o.contains("household"))
            std::cout << "  in " << o["household"].toString().toStdString();
        std::cout << "\n";
    }
    return kOk;
}

// Loads IN and saves it through the document's own writer, optionally with a new password and
// under a new name. The checks run in order: the user may save at all, may change the password,
// may write OUT, OUT is not the read-only file itself, and the file has not changed meanwhile;
// only then is anything written.
int Resave(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args,
                       {"--password", "--new-password", "--plain", "--user", "--user-password"},
                       problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "resave needs IN and OUT" : problem);
    TDocumentSession session(*a);
    if (QString why = session.Open(a->positional[0], *a, usSave, "resave"); !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;
    // A --new-password equal to the current one is no change, so it needs no administrator.
    if (a->newPassword && *a->newPassword != r.SavePassword) {
        if (QString why = session.SaveRefusal(r.Filename(), true); !why.isEmpty())
            return Fail(why);
        r.SavePassword = *a->newPassword;
    }
    // Here the form follows --plain alone and not the form IN had, so a plain file comes out
    // compressed unless --plain is given.
    GlobalSettings().SaveCompressed = !a->plain;
    // SaveName is told whether the file will be enciphered and may return another name than given;
    // the refusal and read-only tests therefore use out, and the message below reports a changed
    // name.
    const QString out = TRosterController::SaveName(a->positional[1], !r.SavePassword.isEmpty());
    if (QString why = session.SaveRefusal(out, false); !why.isEmpty())
        return Fail(why);
    // A damaged or shared file that opened read-only is never written over.
    if (r.FileStatus != fsReadWrite &&
        QFileInfo(out).absoluteFilePath() == QFileInfo(r.Filename()).absoluteFilePath())
        return Fail(out + ": the file is open read-only; save it under another name");
    // Checked last, against the name actually about to be written.
    if (QString why = ChangedMeanwhile(r, out); !why.isEmpty())
        return Fail(why);
    if (!r.SaveInternal(out, foWrite))
        return Fail(out + ": " + r.FileObject.ErrorText());
    if (out != a->positional[1])
        std::cerr << "kestrova-cli: saved as " << out.toStdString() << std::endl;
    return kOk;
}

// A whole number option within its limits.
bool NumberOption(const TArgs& a, const QString& name, int low, int high, int& value,
                  QString& problem) {
    // An absent option leaves value at the caller's default and is no error; callers use a default
    // outside the range, such as -1 or 0, to tell later whether it was given.
    if (!a.values.contains(name))
        return true;
    bool ok = false;
    // toInt fails on a text that is not a whole number and on one past the int range, such as
    // 99999999999.
    const int n = a.values[name].toInt(&ok);
    // A number outside low..high gets the same message: --weeks 0 with low 1 reads --weeks must be
    // a whole number from 1 to 520, not "0", and value is left unchanged.
    if (!ok || n < low || n > high) {
        // The value as given, so that a typo or a number past 32 bits is seen for what it is.
        problem = name + QStringLiteral(" must be a whole number from %1 to %2, not \"%3\"")
                             .arg(low)
                             .arg(high)
                             .arg(a.values[name]);
        return false;
    }
    value = n;
    return true;
}

// Builds made-up data into a fresh session roster and saves it to OUT. Every limit is checked
// before anything is built, and the seed is 1 when --seed is not given.
int Fabricate(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args,
                       {"--people=", "--roles=", "--weeks=", "--events=", "--seed=", "--start=",
                        "--plain"},
                       problem);
    if (!a || a->positional.size() != 1)
        return Usage(problem.isEmpty() ? "fabricate needs OUT" : problem);
    TFabricateOptions options;
    int seed = 1;
    // The chain stops at the first bad option, whose message is then in problem.
    if (!NumberOption(*a, "--people", 0, 100000, options.People, problem) ||
        !NumberOption(*a, "--roles", 0, 1000, options.Roles, problem) ||
        !NumberOption(*a, "--weeks", 1, 520, options.Weeks, problem) ||
        !NumberOption(*a, "--events", 0, 50, options.EventsPerWeek, problem) ||
        !NumberOption(*a, "--seed", 0, std::numeric_limits<int>::max(), seed, problem))
        return Usage(problem);
    // The parse keeps the seed within 0 and the largest int, so the conversion to unsigned keeps
    // its value.
    options.Seed = std::uint32_t(seed);
    if (a->values.contains("--start")) {
        const QDate start = QDate::fromString(a->values["--start"], Qt::ISODate);
        if (!start.isValid())
            return Usage("--start must be a date as YYYY-MM-DD");
        // When --start is absent StartDate keeps the default of TFabricateOptions.
        options.StartDate = EncodeSerial(start);
    }
    // The session only installs the console interaction and owns an empty roster; nothing is
    // loaded, so no login is asked.
    TDocumentSession session(*a);
    const TFabricateResult made = FabricateRoster(session.roster, options);
    GlobalSettings().SaveCompressed = !a->plain;
    const QString out = TRosterController::SaveName(a->positional[0], false);
    if (!session.roster.SaveInternal(out, foWrite))
        return Fail(out + ": " + session.roster.FileObject.ErrorText());
    // The summary goes to standard error, keeping standard output empty.
    std::cerr << "kestrova-cli: " << out.toStdString() << ": " << made.Individuals
              << " people in " << made.Households << " households and " << made.Groups
              << " groups, " << made.Roles << " roles, " << made.Events << " events"
              << std::endl;
    return kOk;
}

// Set by the SIGINT handler and read by the fill or report run through StopRequested; atomic so
// the handler's write is seen by the run. Fill and Report clear it before installing the handler.
std::atomic<bool> gInterrupted{false};

// Does nothing but set the flag, so while it is installed Ctrl+C does not end the process; the run
// stops at its next check instead.
extern "C" void OnInterrupt(int) {
    gInterrupted = true;
}

// The terminal front end of a fill: Ctrl+C asks Auto Fill to stop.
class TFillInteraction : public TConsoleInteraction {
public:
    // Polled by the run; it answers true from the first Ctrl+C on.
    bool StopRequested() override { return gInterrupted; }
};

// Short codes for the JSON end field; a value not listed gives an empty text.
QString FillEndCode(TFillEnd end) {
    switch (end) {
    case feNoDates:
        return "no-dates";
    case feAllLocked:
        return "all-locked";
    case feCancelled:
        return "cancelled";
    case feStopped:
        return "stopped";
    case feIterationLimit:
        return "iterations";
    case feTimeLimit:
        return "time";
    case feNoChangeLimit:
        return "no-change";
    case feUsageTarget:
        return "usage";
    case feConstraintTarget:
        return "constraints";
    }
    return {};
}

// Runs Auto Fill on FILE and saves the best schedule. It validates the numbers, opens FILE for
// saving, settles where and whether it may write, overrides the stop limits for this run, runs
// with Ctrl+C caught, puts the file's limits back and saves, then prints the statistics. Every
// refusal about OUT comes before the run, so a long run is not spent on a file that could not be
// written.
int Fill(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args,
                       {"--out=", "--seed=", "--iterations=", "--time=", "--no-change=",
                        "--threads=", "--quick", "--no-repair", "--json", "--password", "--user",
                        "--user-password", "--plain"},
                       problem);
    if (!a || a->positional.size() != 1)
        return Usage(problem.isEmpty() ? "fill needs FILE" : problem);
    // 0 and -1 mean not given: the ranges below start at 1, or at 0 for the seed, so a given value
    // never equals its default.
    int seed = -1, iterations = 0, seconds = 0, noChange = 0, threads = 0;
    if (!NumberOption(*a, "--seed", 0, std::numeric_limits<int>::max(), seed, problem) ||
        !NumberOption(*a, "--threads", 1, kMaxAutoFillThreads, threads, problem) ||
        !NumberOption(*a, "--iterations", 1, 100000000, iterations, problem) ||
        !NumberOption(*a, "--time", 1, 999999, seconds, problem) ||
        !NumberOption(*a, "--no-change", 1, 100000000, noChange, problem))
        return Usage(problem);
    const QString file = a->positional[0];

    TDocumentSession session(*a);
    if (QString why = session.Open(file, *a, usSave, "fill"); !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;
    // --out defaults to FILE itself, and SaveName is told whether the roster has a save password.
    const QString out =
        TRosterController::SaveName(a->values.value("--out", file), !r.SavePassword.isEmpty());
    if (QString why = session.SaveRefusal(out, false); !why.isEmpty())
        return Fail(why);
    if (r.FileStatus != fsReadWrite &&
        QFileInfo(out).absoluteFilePath() == QFileInfo(r.Filename()).absoluteFilePath())
        return Fail(out + ": the file is open read-only; save it under another name");

    TBuildOptions& bo = r.BuildOptions;
    // A copy of the whole build options, from which only the six stop fields are put back after
    // the run.
    const TBuildOptions stored = bo;
    if (iterations > 0) {
        bo.StopOnIteration = true;
        bo.IterationLimit = iterations;
    }
    if (seconds > 0) {
        bo.StopOnTime = true;
        bo.TimeLimit = seconds;
    }
    if (noChange > 0) {
        bo.StopOnNoChange = true;
        bo.NoChangeLimit = noChange;
    }
    const bool quick = a->switches.contains("--quick");
    // Without --quick at least one stop limit must be on, the file's own usage and constraint
    // targets included.
    if (!quick && !bo.StopOnIteration && !bo.StopOnTime && !bo.StopOnNoChange &&
        !bo.StopOnUsage && !bo.StopOnConstraints)
        return Usage(file + ": no stop limit is set; give --iterations, --time or --no-change");
    // Without --seed the engine's generator is left as it is, so runs can differ; with one it is
    // seeded from it.
    if (seed >= 0)
        SeedEngineRandom(std::uint32_t(seed));

    TFillInteraction ui;
    ui.collectErrors = true;
    SetUserInteraction(&ui);
    gInterrupted = false;
    // The previous SIGINT handler is kept and put back as soon as Run returns, so Ctrl+C after the
    // run behaves as it did before.
    auto previous = std::signal(SIGINT, OnInterrupt);
    TAutoFill fill(r);
    // An explicit --threads wins; otherwise AutoFillThreadsFor turns the AutoFillThreads setting
    // into a count for this roster.
    fill.Threads = threads > 0 ? threads : AutoFillThreadsFor(GlobalSettings().AutoFillThreads, r);
    fill.Repair = !a->switches.contains("--no-repair") && GlobalSettings().AutoFillRepair;
    // quick is handed to Run, which is why it needs no stop limit above.
    const TFillResult result = fill.Run(quick);
    std::signal(SIGINT, previous);
    SetUserInteraction(nullptr);
    // The collected error boxes, possibly several lines, become one line: "No dates\nin period"
    // becomes "No dates in period".
    if (result.End == feNoDates || result.End == feAllLocked)
        return Fail(file + ": " + ui.errors.join(' ').replace('\n', ' ').simplified());

    // The flags steer this run only; the file keeps its own limits.
    bo.StopOnIteration = stored.StopOnIteration;
    bo.IterationLimit = stored.IterationLimit;
    bo.StopOnTime = stored.StopOnTime;
    bo.TimeLimit = stored.TimeLimit;
    bo.StopOnNoChange = stored.StopOnNoChange;
    bo.NoChangeLimit = stored.NoChangeLimit;

    // The form is taken from FILE even when --out names another file, so OUT is written plain only
    // when FILE was plain or --plain is given.
    KeepFileForm(file, a->plain);
    // Checked against OUT, the file about to be written.
    if (QString why = ChangedMeanwhile(r, out); !why.isEmpty())
        return Fail(why);
    if (!r.SaveInternal(out, foWrite))
        return Fail(out + ": " + r.FileObject.ErrorText());

    const TFillStatistics& s = result.Best;
    // With no passes ShortestPassMs is not used and 0 is shown.
    const double shortest = result.Passes > 0 ? result.ShortestPassMs : 0;
    if (a->json) {
        const QJsonObject o{{"file", out},
                            {"end", FillEndCode(result.End)},
                            {"message", result.Message},
                            {"vacancies", s.VacantSlots},
                            {"associationScore", s.AssocScore},
                            {"usageError", s.UsageError * 100},
                            {"participants", s.Participants},
                            {"costs", s.Costs},
                            {"variation", s.Variation},
                            {"passes", result.Passes},
                            {"threads", result.Threads},
                            {"improvements", result.Improvements},
                            {"distinctSchedules", result.DistinctSchedules},
                            {"elapsedSeconds", result.ElapsedSeconds},
                            {"shortestPassMs", shortest},
                            {"repair", fill.Repair},
                            {"vacanciesBeforeRepair", result.VacanciesBeforeRepair},
                            {"vacanciesAfterRepair", result.VacanciesAfterRepair},
                            {"repairChains", result.RepairChains},
                            {"repairSeconds", result.RepairSeconds}};
        // Compact JSON on one line, unlike the indented document of info.
        std::cout << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() << "\n";
    } else {
        if (!result.Message.isEmpty())
            std::cout << result.Message.toStdString() << "\n";
        // The usage error is shown as a percentage with three decimals: 0.0125 prints as 1.250%.
        std::cout << "vacancies: " << s.VacantSlots << "\n"
                  << "association score: " << QString::number(s.AssocScore, 'f', 2).toStdString()
                  << "\n"
                  << "usage error: " << QString::asprintf("%.3f", s.UsageError * 100).toStdString()
                  << "%\n"
                  << "participants: " << s.Participants << "\n"
                  << "costs: " << QString::number(s.Costs, 'f', 2).toStdString() << "\n"
                  << "variation: " << QString::number(s.Variation, 'f', 3).toStdString() << "\n"
                  << "passes: " << result.Passes << "\n"
                  << "threads: " << result.Threads << "\n"
                  << "distinct schedules: " << result.DistinctSchedules << "\n"
                  << "elapsed: " << QString::number(result.ElapsedSeconds, 'f', 3).toStdString()
                  << " s\n"
                  << "shortest pass: " << QString::number(shortest, 'f', 1).toStdString()
                  << " ms\n";
        // The repair line is printed only when VacanciesBeforeRepair is not negative, while the
        // JSON form always carries the repair fields.
        if (result.VacanciesBeforeRepair >= 0)
            std::cout << "repair: " << result.VacanciesBeforeRepair << " vacancies before, "
                      << result.VacanciesAfterRepair << " after, " << result.RepairChains
                      << " chains, "
                      << QString::number(result.RepairSeconds, 'f', 3).toStdString() << " s\n";
    }
    return kOk;
}

// Every column of the export, user-defined fields included, and their titles.
void ExportAllColumns(TRoster& r) {
    // The titles are the built-in people columns before icNewID followed by the roster's
    // user-defined fields from their semicolon list, trimmed and with blanks skipped.
    QStringList titles = PeopleColumnTitles().mid(0, icNewID);
    for (const QString& field : r.UserDefinedFields.split(';', Qt::SkipEmptyParts))
        titles << field.trimmed();
    r.ExportColumns.clear();
    // ExportColumns becomes every index in order, each followed by a semicolon: four titles give
    // "0;1;2;3;". Each title is quoted and the titles are joined by tabs. These are the roster's
    // export settings in memory; people export does not save them.
    for (int i = 0; i < titles.size(); ++i) {
        r.ExportColumns += QString::number(i) + ';';
        titles[i] = Quoted(titles[i]);
    }
    r.ExportColumnTitles = titles.join('\t');
}

// Writes the people of FILE as tab-delimited text: the title row, then one row per individual or
// household in roster order, with groups left out; every row ends in CRLF.
int PeopleExport(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--password", "--user", "--user-password"}, problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "people export needs FILE and OUT" : problem);
    TDocumentSession session(*a);
    if (QString why = session.Open(a->positional[0], *a, usRead, "people export"); !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;
    ExportAllColumns(r);
    QString text = r.ExportColumnTitles + "\r\n";
    for (TPerson* p : r.Personnel->Items())
        if (p->PersonType == ptPerson || p->PersonType == ptHousehold)
            text += p->AsExportText("\t", r.ExportColumns) + "\r\n";
    const QByteArray bytes = text.toUtf8();
    const QString out = a->positional[1];
    if (out == "-") {
        std::cout.write(bytes.constData(), bytes.size());
        return std::cout.flush() ? kOk : kFailed;
    }
    QString error;
    if (!AtomicWriteFile(out, bytes, &error))
        return Fail(error);
    return kOk;
}

// Imports a delimited people file into FILE and saves FILE in place. The import file is checked
// first, before the roster is opened: it must exist and have content, and without --columns it
// must carry titles on its first line, whose ImportColumns map then serves. The people rights are
// needed, and FILE must be writable because there is no other output.
int PeopleImport(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args,
                       {"--columns=", "--households", "--delete-old", "--password", "--user",
                        "--user-password", "--plain"},
                       problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "people import needs FILE and IN" : problem);
    const QString file = a->positional[0], in = a->positional[1];
    TImportFile importFile(in);
    if (!importFile.Exists() || importFile.Content.isEmpty())
        return Fail(in + ": The import file is blank or not found");
    const QString columns = a->values.value("--columns", importFile.ImportColumns);
    if (!a->values.contains("--columns") && !importFile.FirstLineLabels)
        return Usage(in + ": the file has no column titles; give --columns");

    TDocumentSession session(*a);
    if (QString why = session.Open(file, *a, usPeople, "people import"); !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;
    // There is no --out here, so a read-only file cannot be saved anywhere and is refused
    // outright.
    if (r.FileStatus != fsReadWrite)
        return Fail(file + ": the file is open read-only");
    const bool households = a->switches.contains("--households");
    const bool deleteOld = a->switches.contains("--delete-old");
    // --delete-old is the answer to the deletion question.
    if (!r.Personnel->ImportDelimited(in, households, deleteOld, importFile.FirstLineLabels,
                                      columns, deleteOld))
        return Fail(in + ": nothing was imported");
    // The import settings are kept in the roster, so the saved file records how it was imported.
    r.ImportPeopleFile = in;
    r.ImportColumns = columns;
    r.FirstLineLabels = importFile.FirstLineLabels;
    r.AutoCreateHousehold = households;
    r.ImportDeleteOldRecords = deleteOld;
    // The save form follows FILE's own, or plain with --plain.
    KeepFileForm(file, a->plain);
    if (QString why = ChangedMeanwhile(r, r.Filename()); !why.isEmpty())
        return Fail(why);
    if (!r.SaveInternal(r.Filename(), foWrite))
        return Fail(file + ": " + r.FileObject.ErrorText());
    return kOk;
}

int People(const QStringList& args) {
    // The first word picks the subcommand and the rest of the words go to it.
    if (args.isEmpty())
        return Usage("people needs export or import");
    if (args[0] == "export")
        return PeopleExport(args.mid(1));
    if (args[0] == "import")
        return PeopleImport(args.mid(1));
    return Usage("unknown people command " + args[0]);
}

// The person of that ID, when the text is one and names an individual.
TPerson* PersonByID(TRoster& r, const QString& text) {
    bool ok = false;
    // The text must be a whole number, so "12a" finds no one; an ID of a household or group gives
    // nullptr as well.
    const int id = text.toInt(&ok);
    if (!ok)
        return nullptr;
    TPerson* p = r.Personnel->FindIndex(id);
    return p && p->PersonType == ptPerson ? p : nullptr;
}

// Writes the personal profile of one person from FILE into OUT, which must end in .kvp. FILE is
// opened for reading only, as the roster is not saved; the timeslots are completed before the
// person is looked up, and SavePPMFile writes the profile.
int ProfileWrite(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--person=", "--password", "--user", "--user-password"}, problem);
    if (!a || a->positional.size() != 2 || !a->values.contains("--person"))
        return Usage(problem.isEmpty() ? "profile write needs FILE, --person ID and OUT.kvp"
                                       : problem);
    const QString file = a->positional[0], out = a->positional[1];
    if (QFileInfo(out).suffix().toLower() != "kvp")
        return Usage(out + ": a profile's name must end in .kvp");
    TDocumentSession session(*a);
    if (QString why = session.Open(file, *a, usRead, "profile write"); !why.isEmpty())
        return Fail(why);
    // As the window has the roster once it has opened the file: every required date with its
    // slot and its preassigned people, so a preassigned turn is in the person's schedule.
    session.roster.Roles->CheckAllTimeslots();
    TRoster& r = session.roster;
    TPerson* person = PersonByID(r, a->values.value("--person"));
    if (!person)
        return Fail(file + ": no person with ID " + a->values.value("--person"));
    QString error;
    if (!SavePPMFile(r, *person, out, error))
        return Fail(error);
    return kOk;
}

// Merges a returned profile into FILE. --dry-run opens for reading and only prints the report;
// otherwise the people rights are needed and FILE must be writable. The report is printed either
// way, and FILE is saved only when the merge found changes, so a profile with none leaves the file
// untouched.
int ProfileApply(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args,
                       {"--dry-run", "--password", "--user", "--user-password", "--plain"},
                       problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "profile apply needs FILE and IN.kvp" : problem);
    const QString file = a->positional[0], in = a->positional[1];
    const bool dryRun = a->switches.contains("--dry-run");
    TDocumentSession session(*a);
    if (QString why = session.Open(file, *a, dryRun ? usRead : usPeople, "profile apply");
        !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;
    if (!dryRun && r.FileStatus != fsReadWrite)
        return Fail(file + ": the file is open read-only");
    TProfileMerge merge(r);
    // A profile that cannot be read fails with the merge's own error, and nothing is printed.
    if (!merge.Read(in))
        return Fail(merge.Error());
    // The report lines go to standard output for dry runs and real ones alike.
    for (const QString& line : merge.Report())
        std::cout << line.toStdString() << "\n";
    if (dryRun || merge.Changes().empty())
        return kOk;
    merge.Apply();
    // The save form follows FILE's own, or plain with --plain.
    KeepFileForm(file, a->plain);
    if (QString why = ChangedMeanwhile(r, r.Filename()); !why.isEmpty())
        return Fail(why);
    if (!r.SaveInternal(r.Filename(), foWrite))
        return Fail(file + ": " + r.FileObject.ErrorText());
    return kOk;
}

int Profile(const QStringList& args) {
    if (args.isEmpty())
        return Usage("profile needs write or apply");
    if (args[0] == "write")
        return ProfileWrite(args.mid(1));
    if (args[0] == "apply")
        return ProfileApply(args.mid(1));
    return Usage("unknown profile command " + args[0]);
}

// Runs with a QGuiApplication on the offscreen platform (see main).
int KvrToPdf(const QStringList& args) {
    // Reads a saved preview file and writes all its pages to the PDF named by --pdf. A file that
    // is not a preview throws EInvalidPreviewFile, reported as one failure line; one without pages
    // is refused before any PDF is made.
    QString problem;
    auto a = ParseArgs(args, {"--pdf="}, problem);
    if (!a || a->positional.size() != 1 || !a->values.contains("--pdf"))
        return Usage(problem.isEmpty() ? "kvr needs IN.kvr and --pdf OUT" : problem);
    const QString in = a->positional[0], out = a->values.value("--pdf");
    TPrintPreview preview;
    try {
        preview.LoadFromFile(in);
    } catch (const EInvalidPreviewFile& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    if (preview.TotalPages() == 0)
        return Fail(in + ": the preview file holds no pages");
    QString error;
    if (!preview.WritePDF(out, &error))
        return Fail(out + ": " + error);
    return kOk;
}

int Paths(const QStringList& args) {
    // Takes no arguments and prints each folder or file as label and path, one per line.
    if (!args.isEmpty())
        return Usage("paths takes no arguments");
    TConfigFiles& config = ConfigFiles();
    const std::pair<const char*, QString> rows[] = {
        {"Program folder", config.ProgramDir()},
        {"Resource folder", config.GlobalResourceDir()},
        {"User settings", config.UserConfigFile()},
        {"Machine settings", config.GlobalConfigFile()},
        {"Log file", config.LogFile()},
        {"Temporary folder", config.TempDir()},
    };
    for (const auto& [label, path] : rows)
        std::cout << label << ": " << path.toStdString() << "\n";
    return kOk;
}

// A title in a tab-separated listing: a tab or line break in it would split its row.
QString ListedText(QString text) {
    // Every control character below 0x20, DEL and the Unicode line and paragraph separators become
    // spaces: "Week\t1" lists as "Week 1", so each definition keeps one row.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

// Lists each report definition that DefinitionVisible admits, in roster order, as its name and its
// kind separated by a tab.
int Reports(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--password", "--user", "--user-password"}, problem);
    if (!a || a->positional.size() != 1)
        return Usage(problem.isEmpty() ? "reports needs FILE" : problem);
    TDocumentSession session(*a);
    if (QString why = session.Open(a->positional[0], *a, usRead, "reports"); !why.isEmpty())
        return Fail(why);
    for (TReportParms* d : session.roster.Reports->Items())
        if (DefinitionVisible(*d))
            std::cout << ListedText(d->Name()).toStdString() << "\t"
                      << ReportTypeTitle(d->ReportType).toStdString() << "\n";
    return kOk;
}

// Whether two names lead to one file (the same path, or links to one file that exists).
bool SameFile(const QString& a, const QString& b) {
    // The cleaned absolute paths are compared first, which catches "out.pdf" against "./out.pdf"
    // even before either exists; then the canonical paths, which Qt gives as empty for a file that
    // does not exist, so links only count when their target is there.
    const QFileInfo x(a), y(b);
    if (QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath()))
        return true;
    const QString cx = x.canonicalFilePath(), cy = y.canonicalFilePath();
    return !cx.isEmpty() && cx == cy;
}

// Outputs that cannot be written are refused before the report is built: a file name that is a
// folder (the preview would save "..pdf" for "."), a folder of copies that is a file.
QString CheckReportOutputs(const TArgs& a) {
    // A name that is an existing folder is refused for every single-file output.
    for (const char* option : {"--pdf", "--kvr", "--transcript", "--docx", "--vbs"})
        if (a.values.contains(option) && QFileInfo(a.values[option]).isDir())
            return a.values[option] + ": is a folder; " + option + " needs a file name";
    // The names as they are written, so "--pdf out" and "--transcript out.pdf" are seen to meet.
    QStringList written, options;
    // PdfFileName gives the name the PDF will have, or an empty text with the reason when the name
    // cannot be used.
    if (a.values.contains("--pdf")) {
        QString why;
        const QString pdf = PdfFileName(a.values["--pdf"], &why);
        if (pdf.isEmpty())
            return a.values["--pdf"] + ": " + why;
        written << pdf;
        options << "--pdf";
    }
    if (a.values.contains("--kvr")) {
        // The preview file always ends in .kvr: --kvr out is written as out.kvr and compared under
        // that name.
        QString kvr = a.values["--kvr"];
        if (!kvr.endsWith(".kvr", Qt::CaseInsensitive))
            kvr += ".kvr";
        written << kvr;
        options << "--kvr";
    }
    for (const char* option : {"--transcript", "--docx", "--vbs"})
        if (a.values.contains(option)) {
            written << a.values[option];
            options << option;
        }
    // Every pair is compared once, so five outputs make ten comparisons, and the first pair found
    // to meet is named with both its options.
    for (qsizetype i = 0; i < written.size(); ++i)
        for (qsizetype j = i + 1; j < written.size(); ++j)
            if (SameFile(written[i], written[j]))
                return written[i] + ": " + options[i] + " and " + options[j] +
                       " cannot write one file";
    // A --pdf-dir that does not exist yet is allowed, since it is made when the copies are saved;
    // only an existing file is refused.
    if (a.values.contains("--pdf-dir")) {
        const QFileInfo dir(a.values["--pdf-dir"]);
        if (dir.exists() && !dir.isDir())
            return a.values["--pdf-dir"] + ": is a file; --pdf-dir needs a folder";
    }
    return {};
}

// The report's own files: each written whole under its name or not at all. Every copy that can
// be written is, and each one that cannot is named.
QString SaveReportOutputs(const TArgs& a, TPrintPreview& preview,
                          const std::vector<TReportCopy>& copies) {
    QString error;
    QStringList targets, sources;
    // Each recipient copy that has a PDF gets a target in --pdf-dir under the copy's own file
    // name; copies without one are skipped.
    if (a.values.contains("--pdf-dir")) {
        const QString dir = a.values["--pdf-dir"];
        for (const TReportCopy& copy : copies) {
            if (copy.PdfFile.isEmpty())
                continue;
            targets << QDir(dir).filePath(QFileInfo(copy.PdfFile).fileName());
            sources << copy.PdfFile;
        }
    }
    // The whole report's own files under the names they will have, worked out as in
    // CheckReportOutputs, so none of them is overwritten by a recipient's copy.
    QStringList own;
    if (a.values.contains("--pdf"))
        own << PdfFileName(a.values["--pdf"]);
    if (a.values.contains("--kvr"))
        own << a.values["--kvr"] + (a.values["--kvr"].endsWith(".kvr", Qt::CaseInsensitive)
                                        ? QString()
                                        : QStringLiteral(".kvr"));
    for (const char* option : {"--transcript", "--docx", "--vbs"})
        if (a.values.contains(option))
            own << a.values[option];
    for (const QString& out : own)
        for (const QString& target : targets)
            if (SameFile(target, out))
                return out + ": the whole report and a recipient's copy cannot share one file";
    // The single-file outputs are written in the order --pdf, --kvr, --transcript; the first that
    // fails ends the function and the later ones are not written.
    if (a.values.contains("--pdf")) {
        const QString out = a.values["--pdf"];
        if (!preview.SaveToPDF(out, &error))
            return out + ": " + error;
    }
    if (a.values.contains("--kvr")) {
        const QString out = a.values["--kvr"];
        if (!preview.SaveToKVR(out, &error))
            return out + ": " + error;
    }
    if (a.values.contains("--transcript")) {
        const QString out = a.values["--transcript"];
        if (!AtomicWriteFile(out, preview.Transcript.toUtf8(), &error))
            return out + ": " + error;
    }
    if (a.values.contains("--pdf-dir")) {
        const QString dir = a.values["--pdf-dir"];
        if (!QDir().mkpath(dir))
            return dir + ": the folder could not be made";
        // Here a failure does not stop the loop: each copy is read from where the run left it and
        // written to its target, and every one that fails is collected.
        QStringList failed;
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const auto bytes = ReadWholeFile(sources[i], &error);
            if (!bytes || !AtomicWriteFile(targets[i], *bytes, &error))
                failed << targets[i] + ": " + error;
        }
        if (!failed.isEmpty())
            return failed.join("\nkestrova-cli: ");
    }
    return {};
}

// The Word document and its script, each written whole or not at all.
QString SaveWordOutputs(const TArgs& a, TScheduleReportRun& run, TRoster& roster,
                        const TReportParms& definition, TReportSelection& selection) {
    QString error;
    // Each output gets its own writer on the page set up by WordPageOf, and WriteWordDocument
    // fills it from the finished run; the .docx is made before the script, and a failure of the
    // first leaves the second unwritten.
    if (a.values.contains("--docx")) {
        const QString out = a.values["--docx"];
        TDocxWriter docx(WordPageOf(run, roster));
        if (!WriteWordDocument(docx, run, roster, definition, selection, &error))
            return out + ": " + error;
        // A SaveToFile error is returned as given, without a name put in front.
        if (!docx.SaveToFile(out, &error))
            return error;
    }
    if (a.values.contains("--vbs")) {
        const QString out = a.values["--vbs"];
        TkvVBScript script(WordPageOf(run, roster));
        if (!WriteWordDocument(script, run, roster, definition, selection, &error))
            return out + ": " + error;
        if (!script.SaveToFile(out, &error))
            return error;
    }
    return {};
}

// One message per recipient into the Outbox: the definition's subject and body merged for each,
// with their own copy of the report or else reportPdf; the sender from the settings.
int QueueReportMail(TRoster& r, TReportParms& d, const TReportSelection& selection,
                    std::vector<TBulkRow> rows, const QString& reportPdf) {
    // The settings are loaded here for the sender's name and address.
    GlobalSettings().Load();
    const TMailAccount& account = GlobalSettings().MailAccount;
    // The whole report is attached only when it exists as a file; a row that already has an
    // attachment, or must have its own copy, keeps what it has. rows arrives by value, so these
    // changes stay local.
    const bool attachReport = !reportPdf.isEmpty() && QFileInfo(reportPdf).isFile();
    for (TBulkRow& row : rows)
        if (row.Attach.isEmpty() && !row.OwnCopyRequired && attachReport)
            row.Attach = reportPdf;
    QString subject = d.EmailSubject;
    // An empty subject is replaced from the organisation title for report definitions, while a
    // bulk e-mail keeps its subject as it is.
    if (subject.trimmed().isEmpty() && d.ReportType != rtBulkEmail)
        subject = DefaultReportSubject(r.OrgTitle);
    // The body lines are joined with newlines, and the date range is that of the selection.
    const TBulkOutcome outcome =
        QueueBulkEmail(rows, subject, d.EmailBody.join(u'\n'), QString(), d.Name(),
                       selection.DateFrom(), selection.DateTo(), account.Name, account.Address);
    for (const QString& failure : outcome.Failures)
        std::cerr << "kestrova-cli: " << failure.toStdString() << std::endl;
    std::cerr << "kestrova-cli: " << outcome.Queued << " messages queued in "
              << TEmailMessage::LongPathName(kOutbox).toStdString() << std::endl;
    // The count of queued messages is printed either way, and any single failure makes the exit
    // kFailed.
    return outcome.Failures.isEmpty() ? kOk : kFailed;
}

// Runs with a QGuiApplication on the offscreen platform (see main).
int Report(const QStringList& args) {
    // Runs one stored report definition. The outputs are checked before FILE is opened, so a bad
    // name fails before any loading. A bulk e-mail with --queue is mailed without pages; other
    // kinds must print. The build runs with Ctrl+C caught, then the page files, recipient copies
    // and document outputs are written, a summary goes to standard error, and with --queue one
    // message per recipient is queued. Errors the run reported make the exit kFailed even when
    // every output was written.
    QString problem;
    auto a = ParseArgs(args,
                       {"--name=", "--pdf=", "--pdf-dir=", "--kvr=", "--transcript=", "--docx=",
                        "--vbs=", "--queue", "--password", "--user", "--user-password"},
                       problem);
    if (!a || a->positional.size() != 1 || !a->values.contains("--name"))
        return Usage(problem.isEmpty() ? "report needs FILE and --name NAME" : problem);
    const bool queue = a->switches.contains("--queue");
    // At least one output or --queue is needed, or the built report would go nowhere.
    if (!queue && !a->values.contains("--pdf") && !a->values.contains("--pdf-dir") &&
        !a->values.contains("--kvr") && !a->values.contains("--transcript") &&
        !a->values.contains("--docx") && !a->values.contains("--vbs"))
        return Usage("report needs an output: --pdf, --pdf-dir, --kvr, --transcript, --docx, "
                     "--vbs or --queue");
    const QString file = a->positional[0], name = a->values["--name"];
    if (QString why = CheckReportOutputs(*a); !why.isEmpty())
        return Fail(why);
    TDocumentSession session(*a);
    if (QString why = session.Open(file, *a, usRead, "report"); !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;
    // The window gives every required date of the period its slot (and its preassigned
    // people) when it opens a file; without them an empty cell would print hatched here and
    // white there.
    r.Roles->CheckAllTimeslots();
    TReportParms* definition = FindDefinition(r, name);
    if (!definition)
        return Fail(file + ": no report definition is titled \"" + name + "\"");
    const TReportType kind = definition->ReportType;
    // A bulk e-mail definition with --queue needs no pages: its recipients come from
    // SelectionRecipients and the empty report name means no whole-report attachment.
    if (kind == rtBulkEmail && queue) {
        TReportSelection selection(r);
        selection.Load(*definition);
        return QueueReportMail(r, *definition, selection, SelectionRecipients(selection,
                               definition->CopyEmailToGroup), QString());
    }
    // Any other kind that ReportKindPrints rejects is refused with its kind named.
    if (!ReportKindPrints(kind))
        return Fail(file + ": \"" + definition->Name() + "\" is a " + ReportTypeTitle(kind) +
                    " definition, which prints no pages here");
    if (queue)
        GlobalSettings().Load();

    TReportSelection selection(r);
    selection.Load(*definition);
    TPrintPreview preview;
    TFillInteraction ui;
    ui.collectErrors = true;
    SetUserInteraction(&ui);
    // As in Fill: the flag is cleared, the handler is installed only for Build, and the previous
    // one is restored before any output is written.
    gInterrupted = false;
    auto previous = std::signal(SIGINT, OnInterrupt);
    TScheduleReportRun run(r, *definition, selection, preview);
    const bool built = run.Build();
    std::signal(SIGINT, previous);
    SetUserInteraction(nullptr);
    // A false from Build is reported as a stopped report, and no output is written.
    if (!built)
        return Fail(file + ": the report \"" + definition->Name() + "\" was stopped");
    // The preview is ended before any output is saved and before its page count is read.
    preview.EndDoc();
    // The run's errors are printed but do not stop the outputs; they decide the exit code at the
    // end.
    for (const QString& error : run.Errors())
        std::cerr << "kestrova-cli: " << error.toStdString() << std::endl;
    if (QString why = SaveReportOutputs(*a, preview, run.Copies()); !why.isEmpty())
        return Fail(why);
    if (QString why = SaveWordOutputs(*a, run, r, *definition, selection); !why.isEmpty())
        return Fail(why);
    // The run's own copies live in a temporary folder and go with it: only those copied into
    // --pdf-dir are files the user gets.
    QString summary = QStringLiteral("%1 pages").arg(preview.TotalPages());
    if (a->values.contains("--pdf-dir")) {
        // SaveReportOutputs returned without error, so every copy with a PDF was written into the
        // folder and this count is of files there.
        int written = 0;
        for (const TReportCopy& copy : run.Copies())
            written += copy.PdfFile.isEmpty() ? 0 : 1;
        summary += QStringLiteral(", %1 recipient files in %2")
                       .arg(written)
                       .arg(a->values["--pdf-dir"]);
    }
    std::cerr << "kestrova-cli: " << definition->Name().toStdString() << ": "
              << summary.toStdString() << std::endl;
    if (queue) {
        // The recipients are listed with ReportRecipients and AttachOwnCopies is given each copy's
        // person, PDF file and key; a row left without an attachment that need not have its own
        // copy gets the whole report's PDF in QueueReportMail when that file exists.
        std::vector<TBulkRow> rows = ReportRecipients(selection, definition->CopyEmailToGroup);
        std::vector<TOwnCopy> copies;
        for (const TReportCopy& copy : run.Copies())
            copies.push_back({copy.Person, copy.PdfFile, copy.Key});
        AttachOwnCopies(rows, copies);
        const int queued = QueueReportMail(r, *definition, selection, rows, preview.PDFFile());
        // A queueing failure decides the exit ahead of the run's errors.
        if (queued != kOk)
            return queued;
    }
    return run.Errors().isEmpty() ? kOk : kFailed;
}

// The web share of the settings, with passwords from the environment when given there (a
// command-line argument would show in the process list).
QString PrepareShare(bool needContact) {
    // The settings are loaded afresh, then each non-empty environment value replaces the stored
    // one; the share password serves as both Password and HostedPassword.
    GlobalSettings().Load();
    TWebShare& share = GlobalSettings().WebShare;
    const QByteArray password = qgetenv("KESTROVA_SHARE_PASSWORD");
    if (!password.isEmpty()) {
        share.Password = QString::fromUtf8(password);
        share.HostedPassword = share.Password;
    }
    const QByteArray secret = qgetenv("KESTROVA_SHARE_SECRET_KEY");
    if (!secret.isEmpty())
        share.S3SecretKey = QString::fromUtf8(secret);
    if (!share.Enabled)
        return "web sharing is not enabled in " + ConfigFiles().UserConfigFile() +
               " (WSEnabled=T)";
    // Only actions that check out or upload need the contact; list and a read-only get do not.
    if (needContact && !ValidContact(share))
        return "your web share contact is needed in " + ConfigFiles().UserConfigFile() +
               ": WSContact and WSPhone or WSEmail, without line breaks";
    return {};
}

// Runs one web share action. The action word is taken first and the rest parsed, then the count of
// names and the switches are checked for that action before the action itself is checked to be
// known. The TRestore guard resets the share client and removes the interaction on every return.
int Share(const QStringList& args) {
    if (args.isEmpty())
        return Usage("share needs list, get, put or release");
    const QString action = args[0];
    QString problem;
    auto a = ParseArgs(args.mid(1), {"--read-only", "--json"}, problem);
    if (!a)
        return Usage(problem);
    const QStringList& p = a->positional;
    const bool readOnly = a->switches.contains("--read-only");
    // --read-only belongs to get and --json to list; any other pairing, or a wrong count of names,
    // is a usage error.
    if ((action == "list" && !p.isEmpty()) || (action == "get" && p.size() != 2) ||
        (action == "put" && p.size() != 1) || (action == "release" && p.size() != 1) ||
        (readOnly && action != "get") || (a->json && action != "list"))
        return Usage("share " + action + ": wrong arguments");
    // An unknown action reaches here unless it was given --read-only or --json, which the check
    // above reports as wrong arguments.
    if (action != "list" && action != "get" && action != "put" && action != "release")
        return Usage("unknown share command " + action);

    TConsoleInteraction ui;
    SetUserInteraction(&ui);
    // A local type whose destructor runs on every return below, failures included.
    struct TRestore {
        ~TRestore() {
            WebShareClient().reset();
            SetUserInteraction(nullptr);
        }
    } restore;
    if (QString why = PrepareShare(action != "list" && !readOnly); !why.isEmpty())
        return Fail(why);

    if (action == "list") {
        std::vector<WebShare::TListedFile> files;
        // A failed listing returns kFailed with no message of its own here.
        if (!WebShare::ListFiles(QString(), files))
            return kFailed;
        QJsonArray list;
        for (const WebShare::TListedFile& f : files) {
            // Files whose extension is WSC are left out of both listings.
            if (UpperExt(f.File.Name) == "WSC")
                continue;
            if (a->json) {
                QJsonObject o{{"name", f.File.Name},
                              {"size", double(f.File.Size)},
                              {"modified", f.File.Modified.toString(Qt::ISODate)}};
                if (f.Holder.HasHolder())
                    o["holder"] = QJsonObject{{"name", f.Holder.Name},
                                              {"phone", f.Holder.ContactPhone},
                                              {"email", f.Holder.ContactEmail}};
                list.append(o);
            } else {
                // The text form has four tab-separated columns, and the holder column is empty
                // when no one holds the file.
                std::cout << f.File.Name.toStdString() << '\t' << f.File.Size << '\t'
                          << f.File.Modified.toString(Qt::ISODate).toStdString() << '\t'
                          << (f.Holder.HasHolder() ? f.Holder.Name.toStdString() : "") << '\n';
            }
        }
        if (a->json)
            std::cout << QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString() << '\n';
        return std::cout.flush() ? kOk : kFailed;
    }
    if (action == "get") {
        // A checkout is asked for unless --read-only; the file is then copied from its local path
        // to OUT.
        const auto opened = WebShare::Open(p[0], !readOnly, false);
        if (!opened)
            return kFailed;
        const QString local = WebShare::LocalPath(*opened);
        // When OUT is the local copy itself there is nothing to copy.
        if (QFileInfo(local).absoluteFilePath() == QFileInfo(p[1]).absoluteFilePath())
            return kOk;
        QString error;
        const auto bytes = ReadWholeFile(local, &error);
        if (!bytes || !AtomicWriteFile(p[1], *bytes, &error))
            return Fail(error);
        return kOk;
    }
    if (action == "put")
        return WebShare::Put(p[0]) ? kOk : kFailed;
    return WebShare::ReleaseRemote(p[0]) ? kOk : kFailed;
}

// Sends the Outbox with the mail settings and, when FILE is given, saves FILE so that the people
// mailed stay marked. FILE is opened and checked writable before anything is sent, so a refusal
// comes before any mail leaves. The SMTP password comes from KESTROVA_SMTP_PASSWORD whenever the
// variable is set, even to an empty value; --password is the roster's.
int SendQueue(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--ca-file=", "--json", "--password", "--user", "--user-password"},
                       problem);
    if (!a || a->positional.size() > 1)
        return Usage(problem.isEmpty() ? "send-queue takes at most one FILE" : problem);
    GlobalSettings().Load();
    // The account starts from the loaded settings; the environment password and --ca-file then
    // replace its fields.
    TSmtpAccount account = SmtpAccountFromSettings();
    if (qEnvironmentVariableIsSet("KESTROVA_SMTP_PASSWORD"))
        account.Password = qEnvironmentVariable("KESTROVA_SMTP_PASSWORD");
    account.CAFile = a->values.value("--ca-file");
    // An unreadable certificate file is refused before any mail is sent.
    if (!account.CAFile.isEmpty() && !QFileInfo(account.CAFile).isReadable())
        return Fail(account.CAFile + ": cannot read the certificate file");

    TDocumentSession session(*a);
    TRoster& r = session.roster;
    QString file;
    if (!a->positional.isEmpty()) {
        file = a->positional[0];
        if (QString why = session.Open(file, *a, usSave, "send-queue"); !why.isEmpty())
            return Fail(why);
        // The people mailed are marked in the file: it must be saved afterwards.
        if (r.FileStatus != fsReadWrite)
            return Fail(file + ": the file is open read-only, so the people mailed could not be "
                               "marked; send-queue is refused");
    }
    const TSendOutcome outcome = SendOutbox(account, {}, {});
    // Busy fails the command at once, without saving FILE or printing counts.
    if (outcome.Busy)
        return Fail(TEmailMessage::LongPathName(kOutbox) + ": another send of this Outbox is running");
    QString unsaved;
    // FILE is saved only when at least one message went out, and its form is kept as it was, there
    // being no --plain here.
    if (!file.isEmpty() && outcome.Sent > 0) {
        KeepFileForm(file, false);
        unsaved = ChangedMeanwhile(r, r.Filename());
        if (unsaved.isEmpty() && !r.SaveInternal(r.Filename(), foWrite))
            unsaved = file + ": " + r.FileObject.ErrorText();
    }
    for (const QString& failure : outcome.Failures)
        std::cerr << "kestrova-cli: " << failure.toStdString() << std::endl;
    if (a->json) {
        QJsonArray failures;
        for (const QString& failure : outcome.Failures)
            failures.append(failure);
        std::cout << QJsonDocument(QJsonObject{{"sent", outcome.Sent},
                                               {"failed", outcome.Failed},
                                               {"skipped", outcome.Skipped},
                                               {"failures", failures}})
                         .toJson(QJsonDocument::Compact)
                         .toStdString()
                  << "\n";
    } else {
        std::cout << "sent " << outcome.Sent << ", failed " << outcome.Failed << ", skipped "
                  << outcome.Skipped << "\n";
    }
    // A save failure is reported after the counts and wins over the send result as the exit
    // reason.
    if (!unsaved.isEmpty())
        return Fail(unsaved + "; the messages were sent but the people mailed are not marked");
    return outcome.Failed > 0 ? kFailed : kOk;
}

// Queues reminders for people with turns in the coming days and saves FILE with those turns
// marked. The order guards against mailing twice: the lock is taken before the load, the sender is
// checked, the reminders are generated, FILE is saved, and when the save fails the queued messages
// are deleted again. --dry-run takes no lock, saves nothing and only lists who is due.
int Remind(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args,
                       {"--days=", "--today=", "--calendar", "--dry-run", "--json", "--password",
                        "--user", "--user-password"},
                       problem);
    if (!a || a->positional.size() != 1)
        return Usage(problem.isEmpty() ? "remind needs FILE" : problem);
    // -1 means --days was not given, and the file's own ReminderDays is used; 0 is allowed.
    int days = -1;
    if (!NumberOption(*a, "--days", 0, 3660, days, problem))
        return Usage(problem);
    // Today defaults to now; --today sets another day in ISO form.
    double today = NowSerial();
    if (a->values.contains("--today")) {
        const QDate date = QDate::fromString(a->values["--today"], Qt::ISODate);
        if (!date.isValid())
            return Usage("--today must be a date as YYYY-MM-DD, not \"" + a->values["--today"] +
                         "\"");
        today = EncodeSerial(date);
    }
    const bool dryRun = a->switches.contains("--dry-run");
    const QString file = a->positional[0];
    GlobalSettings().Load();
    const TMailAccount& account = GlobalSettings().MailAccount;

    // Two runs at once would both load the file before either saved its marks, and queue the
    // same reminders twice: one run at a time per mail folder, held from before the load.
    QLockFile lock(TEmailMessage::LongPathName(kOutbox) + ".reminding.lock");
    if (!dryRun) {
        // ForceFolderFor is given a name next to the lock file so that its folder exists before
        // tryLock; tryLock(0) does not wait, and QLockFile releases the lock when it goes out of
        // scope at return.
        ForceFolderFor(TEmailMessage::LongPathName(kOutbox) + "x");
        if (!lock.tryLock(0))
            return Fail(lock.error() == QLockFile::LockFailedError
                            ? TEmailMessage::LongPathName(kOutbox) +
                                  ": another remind is queueing reminders; try again later"
                            : TEmailMessage::LongPathName(kOutbox) +
                                  ": cannot make the folder or its lock file");
    }
    TDocumentSession session(*a);
    if (QString why = session.Open(file, *a, dryRun ? usRead : usSave, "remind"); !why.isEmpty())
        return Fail(why);
    // As the window has the roster once it has opened the file: every required date with its
    // slot and its preassigned people.
    session.roster.Roles->CheckAllTimeslots();
    TRoster& r = session.roster;
    // The reminded marks must be saved, or the next run would mail the same turns again.
    if (!dryRun && r.FileStatus != fsReadWrite)
        return Fail(file + ": the file is open read-only, so the turns reminded could not be "
                           "marked; remind is refused");
    // The sender's address matters only when mail is queued, so a dry run skips the check.
    if (!dryRun && !IsValidAddress(account.Address.trimmed()))
        return Fail("the sender's e-mail address (EmailAddress in " +
                    ConfigFiles().UserConfigFile() + ") is " +
                    (account.Address.trimmed().isEmpty() ? QStringLiteral("not set")
                                                         : "not valid: " + account.Address));
    // A file without a reminder definition gets one made from its older subject and message
    // fields; the defaults are applied to it either way.
    if (!r.ReminderParms)
        r.ReminderParms = EnsureReminderDefinition(*r.Reports, r.OldReminderSubject,
                                                   r.OldReminderMsg);
    TReportParms& parms = *r.ReminderParms;
    ApplyReminderDefaults(parms);

    TReminderOptions options;
    // NextDaysWindow turns today and the day count into DateFrom and DateTo; a DateFrom of 0 is
    // then taken as no window, which the text output reports as a day count of 0.
    NextDaysWindow(today, days >= 0 ? days : r.ReminderDays, options.DateFrom, options.DateTo);
    // A calendar file is attached when the file asks for it or --calendar is given; --calendar
    // cannot turn it off.
    options.AttachCalendar = r.SendICSReminders || a->switches.contains("--calendar");
    const std::vector<TReminderRow> rows = ReminderRows(r, options);

    TReminderOutcome outcome;
    // Nothing is generated for a dry run or when no one is due, and FILE is saved only when at
    // least one reminder was queued.
    if (!dryRun && !rows.empty()) {
        outcome = GenerateReminders(parms, rows, options, account.Name, account.Address.trimmed());
        if (outcome.Queued > 0) {
            KeepFileForm(file, false);
            QString unsaved = ChangedMeanwhile(r, r.Filename());
            if (unsaved.isEmpty() && !r.SaveInternal(r.Filename(), foWrite))
                unsaved = file + ": " + r.FileObject.ErrorText();
            if (!unsaved.isEmpty()) {
                // Without the marks saved the next run would queue the same reminders again:
                // the messages of this run are taken back out of the Outbox.
                QStringList names;
                // The queued messages are taken back out of the Outbox by file name, so the Outbox
                // matches the marks the file kept.
                for (const QString& queued : outcome.Files)
                    names << QFileInfo(queued).fileName();
                DeleteMessages(kOutbox, names, false);
                return Fail(unsaved + "; the reminders were taken back out of the Outbox");
            }
        }
    }
    for (const QString& failure : outcome.Failures)
        std::cerr << "kestrova-cli: " << failure.toStdString() << std::endl;

    const QString range = options.DateFrom == 0 ? QString()
                                                : DateRangeText(options.DateTo, options.DateFrom);
    if (a->json) {
        QJsonArray people;
        for (const TReminderRow& row : rows)
            people.append(QJsonObject{{"id", row.Person->IDX},
                                      {"name", row.Name},
                                      {"address", row.Address},
                                      {"email", row.Email},
                                      {"scheduled", row.Scheduled}});
        QJsonArray failures, files;
        for (const QString& failure : outcome.Failures)
            failures.append(failure);
        for (const QString& queued : outcome.Files)
            files.append(queued);
        // The dates are ISO text, or empty when there is no window; failed is the number of
        // failure texts.
        QJsonObject o{{"from", options.DateFrom == 0 ? QString() : Iso(options.DateFrom)},
                      {"to", options.DateTo == 0 ? QString() : Iso(options.DateTo)},
                      {"dryRun", dryRun},
                      {"people", people},
                      {"queued", outcome.Queued},
                      {"failed", int(outcome.Failures.size())},
                      {"files", files},
                      {"failures", failures}};
        std::cout << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() << "\n";
    } else if (rows.empty()) {
        std::cout << (range.isEmpty() ? QStringLiteral("No reminder window: the day count is 0")
                                      : "There are no people scheduled " + range)
                         .toStdString()
                  << "\n";
    } else {
        // One row per person, tab-separated: "email" when the row's Email is set, otherwise "-",
        // then name, address and scheduled turns.
        for (const TReminderRow& row : rows)
            std::cout << (row.Email ? "email" : "-") << '\t' << row.Name.toStdString() << '\t'
                      << row.Address.toStdString() << '\t' << row.Scheduled.toStdString()
                      << "\n";
        if (!dryRun)
            std::cout << "queued " << outcome.Queued << ", failed " << outcome.Failures.size()
                      << "\n";
    }
    // Any failed reminder makes the exit kFailed, even when the rest were queued and saved.
    return outcome.Failures.isEmpty() ? kOk : kFailed;
}

} // namespace

// Writes a command's output to a file, or to standard output for "-".
int WriteOutput(const QString& out, const QByteArray& bytes) {
    if (out == "-") {
        std::cout.write(bytes.constData(), bytes.size());
        return std::cout.flush() ? kOk : kFailed;
    }
    // A folder name is refused before anything is written, and an error that does not name OUT
    // gets it in front.
    if (QFileInfo(out).isDir())
        return Fail(out + ": is a folder; give the name of a file to write");
    QString error;
    if (!AtomicWriteFile(out, bytes, &error))
        return Fail(error.contains(out) ? error : out + ": " + error);
    return kOk;
}

std::optional<double> IsoDateOption(const TArgs& a, const QString& name, QString& problem) {
    const QString text = a.values.value(name);
    // Only the yyyy-MM-dd form is accepted, and the date is returned as a serial number; it is
    // called only for options that were given.
    const QDate date = QDate::fromString(text, "yyyy-MM-dd");
    if (!date.isValid()) {
        problem = name + " needs a date as YYYY-MM-DD, not \"" + text + "\"";
        return std::nullopt;
    }
    return EncodeSerial(date);
}

// Which turns go into a data file, from --roles, --events, --dates, --from and --to.
std::optional<TScheduleDataFilter> DataFilter(const TArgs& a, TRoster& r, QString& problem) {
    TScheduleDataFilter filter;
    // Each name in the semicolon list must name a role, and the first that does not ends the parse
    // with its name; empty parts, as after a trailing semicolon, are skipped.
    for (const QString& name : a.values.value("--roles").split(';', Qt::SkipEmptyParts)) {
        TRole* role = r.Roles->FindName(name);
        if (role == nullptr) {
            problem = "no role is named \"" + name.trimmed() + "\"";
            return std::nullopt;
        }
        filter.Roles.push_back(role);
    }
    for (const QString& name : a.values.value("--events").split(';', Qt::SkipEmptyParts)) {
        // Event names are trimmed before the lookup.
        TDatePattern* event = r.Pattern(name.trimmed());
        if (event == nullptr) {
            problem = "no event is named \"" + name.trimmed() + "\"";
            return std::nullopt;
        }
        filter.Events.push_back(event);
    }
    const QString dates = a.values.value("--dates", "all");
    const bool range = a.values.contains("--from") || a.values.contains("--to");
    // A range and --dates cannot be combined; with neither, the filter keeps all dates.
    if (range && a.values.contains("--dates")) {
        problem = "--dates and --from/--to exclude each other";
        return std::nullopt;
    }
    if (range) {
        filter.Dates = TScheduleDataFilter::dRange;
        // An end not given falls back to the roster's start or end date, so --from alone runs to
        // the end of the period.
        filter.From = r.StartDate();
        filter.To = r.EndDate();
        if (a.values.contains("--from")) {
            const auto from = IsoDateOption(a, "--from", problem);
            if (!from)
                return std::nullopt;
            filter.From = *from;
        }
        if (a.values.contains("--to")) {
            const auto to = IsoDateOption(a, "--to", problem);
            if (!to)
                return std::nullopt;
            filter.To = *to;
        }
    } else if (dates == "period") {
        filter.Dates = TScheduleDataFilter::dSchedulePeriod;
    } else if (dates == "horizon") {
        filter.Dates = TScheduleDataFilter::dPlanningHorizon;
    } else if (dates != "all") {
        problem = "--dates takes all, period or horizon, not \"" + dates + "\"";
        return std::nullopt;
    }
    return filter;
}

// Writes the roster in one of five forms to OUT or standard output. The only switches allowed are
// the five forms, so exactly one switch means exactly one form; the filter options are refused for
// any form but --kvd. The roster is opened for reading and its timeslots completed before the
// output is built.
int Export(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args,
                       {"--text", "--html", "--kvd", "--ics", "--csv", "--password", "--user",
                        "--user-password", "--roles=", "--events=", "--dates=", "--from=",
                        "--to="},
                       problem);
    if (!a)
        return Usage(problem);
    if (a->switches.size() != 1 || a->positional.size() != 2)
        return Usage("export needs FILE, one of --text, --html, --kvd, --ics, --csv and OUT");
    const QString kind = a->switches.first();
    const bool filtered = a->values.contains("--roles") || a->values.contains("--events") ||
                          a->values.contains("--dates") || a->values.contains("--from") ||
                          a->values.contains("--to");
    if (filtered && kind != "--kvd")
        return Usage("--roles, --events, --dates, --from and --to belong to --kvd");
    const QString file = a->positional[0], out = a->positional[1];
    TDocumentSession session(*a);
    if (QString why = session.Open(file, *a, usRead, "export"); !why.isEmpty())
        return Fail(why);
    // As the window has the roster once it has opened the file: every required date with its
    // slot and its preassigned people.
    session.roster.Roles->CheckAllTimeslots();
    TRoster& r = session.roster;
    QByteArray bytes;
    // The grid text and HTML use the grid settings as they stand: format, name format and the
    // show-unscheduled setting.
    if (kind == "--text" || kind == "--html") {
        const TGlobalSettings& settings = GlobalSettings();
        TScheduleTable table;
        table.Build(&r, settings.GridFormat, settings.GridNameFormat,
                    settings.GridShowUnscheduled);
        bytes = kind == "--text" ? RosterGridText(table) : RosterGridHtml(table);
    } else if (kind == "--kvd") {
        const auto filter = DataFilter(*a, r, problem);
        // A bad filter is a usage error, found only after the roster has been opened.
        if (!filter)
            return Usage(problem);
        bytes = ScheduleDataText(r, *filter);
    } else if (kind == "--ics") {
        bytes = ScheduleCalendarText(r, QDateTime::currentDateTimeUtc());
    } else {
        bytes = ScheduleCsvText(r);
    }
    return WriteOutput(out, bytes);
}

// Reads the turns of IN into FILE and saves to --out or FILE. IN must exist as a file before FILE
// is opened, and the same refusals as for fill are made before the import. ImportDIZ's message is
// either the failure reported or, on success, printed to standard output after the save.
int ImportSchedule(const QStringList& args) {
    QString problem;
    auto a = ParseArgs(args, {"--out=", "--password", "--user", "--user-password", "--plain"},
                       problem);
    if (!a || a->positional.size() != 2)
        return Usage(problem.isEmpty() ? "import-schedule needs FILE and IN" : problem);
    const QString file = a->positional[0], in = a->positional[1];
    if (!QFileInfo(in).isFile())
        return Fail(in + ": no such file");
    TDocumentSession session(*a);
    if (QString why = session.Open(file, *a, usSave, "import-schedule"); !why.isEmpty())
        return Fail(why);
    TRoster& r = session.roster;
    const QString out =
        TRosterController::SaveName(a->values.value("--out", file), !r.SavePassword.isEmpty());
    if (QString why = session.SaveRefusal(out, false); !why.isEmpty())
        return Fail(why);
    if (r.FileStatus != fsReadWrite &&
        QFileInfo(out).absoluteFilePath() == QFileInfo(r.Filename()).absoluteFilePath())
        return Fail(out + ": the file is open read-only; save it under another name");
    const TScheduleImportResult result = ImportDIZ(r, in);
    if (!result.Imported)
        return Fail(result.Message);
    KeepFileForm(file, a->plain);
    if (QString why = ChangedMeanwhile(r, out); !why.isEmpty())
        return Fail(why);
    if (!r.SaveInternal(out, foWrite))
        return Fail(out + ": " + r.FileObject.ErrorText());
    std::cout << result.Message.toStdString() << std::endl;
    return kOk;
}

// report and kvr are recognised from argv[1] directly, because their QGuiApplication must be set
// up differently from the QCoreApplication the other commands share; an exception from any command
// ends in one failure line.
int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "report") {
        // As for kvr: reports measure text and draw pages.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        try {
            // app.arguments() still holds the program name and the command word, hence mid(2).
            return Report(app.arguments().mid(2));
        } catch (const std::exception& e) {
            return Fail(QString::fromUtf8(e.what()));
        }
    }
    if (argc > 1 && QByteArray(argv[1]) == "kvr") {
        // Drawing pages needs Qt Gui; the offscreen platform spares it a display, and it has to
        // be chosen before the application object exists.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        try {
            return KvrToPdf(app.arguments().mid(2));
        } catch (const std::exception& e) {
            return Fail(QString::fromUtf8(e.what()));
        }
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // With no arguments the usage text goes to standard error with exit 2; --help or -h prints it
    // to standard output with exit 0.
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
        return args.isEmpty() ? Usage({}) : (std::cout << kUsageText, kOk);
    if (args[0] == "--version") {
        std::cout << "kestrova-cli (Kestrova) " KESTROVA_VERSION "\n";
        return kOk;
    }
    // The command word is removed so each command sees only its own arguments; a subcommand word,
    // such as export in people export, stays first.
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
        if (command == "fabricate")
            return Fabricate(args);
        if (command == "people")
            return People(args);
        if (command == "fill")
            return Fill(args);
        if (command == "paths")
            return Paths(args);
        if (command == "profile")
            return Profile(args);
        if (command == "reports")
            return Reports(args);
        if (command == "share")
            return Share(args);
        if (command == "export")
            return Export(args);
        if (command == "import-schedule")
            return ImportSchedule(args);
        if (command == "send-queue")
            return SendQueue(args);
        if (command == "remind")
            return Remind(args);
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    // An unknown command falls through every test to a usage error that names it.
    return Usage("unknown command " + command);
}
