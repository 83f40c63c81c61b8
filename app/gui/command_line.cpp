/*
 * Turns the program's arguments into a TCommandLine in a single pass. Slash switches are matched
 * without case, and "/OPEN" and "/IMPORT" each consume the argument that follows them. "--help",
 * "-h" and "--version" are matched exactly, and anything else is gathered as the loose file name.
 * ProfileManager and DebugFlags derive their answers from the parsed fields, and ApplyDebugFlags
 * hands the flags to the log.
 */
#include "app/gui/command_line.h"

#include "foundation/debug_log.h"

TCommandLine TCommandLine::Parse(const QStringList& args) {
    TCommandLine r;
    QString loose;
    bool openGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Compares the whole argument with the switch name, ignoring case, so "/debug" and
        // "/Debug" both match but "/DEBUGX" does not.
        const auto is = [&a](const char* name) {
            return a.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        if (is("/DEBUG")) {
            r.Debug = true;
        } else if (is("/LOG")) {
            r.Log = true;
        } else if (is("/LOCK")) {
            r.Lock = true;
        } else if (is("/READONLY")) {
            r.ReadOnly = true;
        } else if (is("/BETA")) {
            r.Beta = true;
        } else if (is("/PROFILE")) {
            r.Profile = true;
        } else if (is("/OPEN")) {
            // A trailing "/OPEN" with no following argument is ignored, and openGiven stays false
            // so the loose arguments still name the file. With several "/OPEN" switches the last
            // one wins.
            if (i + 1 < args.size()) {
                r.OpenFile = args[++i];
                openGiven = true;
            }
        } else if (is("/IMPORT")) {
            // A trailing "/IMPORT" with no file is ignored, as with "/OPEN".
            if (i + 1 < args.size())
                r.ImportFile = args[++i];
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            r.Help = true;
        } else if (a == QLatin1String("--version")) {
            r.Version = true;
        } else {
            // Unknown switches land here too. Each piece gets a trailing blank, so "My" and
            // "Roster.ros" join into "My Roster.ros " and are trimmed below to "My Roster.ros".
            loose += a + u' ';
        }
    }
    // An explicit "/OPEN" discards all loose arguments.
    if (!openGiven)
        r.OpenFile = loose.trimmed();
    return r;
}

QString TCommandLine::UsageText() {
    return QStringLiteral(
        "Usage: kestrova [SWITCH]... [FILE]\n"
        "Opens a roster file (.ros, or .kve with a password) in the Kestrova window; without a\n"
        "file, the most recent one or the welcome screen.\n"
        "\n"
        "  /OPEN FILE     the file to open (a bare file name does the same)\n"
        "  /IMPORT FILE   a people file to import after start\n"
        "  /READONLY      nothing is ever saved\n"
        "  /LOCK          the program stays on its file: New, Open, Save As and the recent\n"
        "                 files are off\n"
        "  /DEBUG         every log line in the \"Messages\" window\n"
        "  /LOG           log lines appended to the log file\n"
        "  /BETA          the features marked as beta\n"
        "  /PROFILE [FILE.kvp]  the personal profile manager; asks for a profile when none is\n"
        "                 named (a .kvp file opens it without the switch)\n"
        "  --viewer [FILE.kvr]  only the report viewer (the same as starting it as kvviewer)\n"
        "  --help         show this text and exit\n"
        "  --version      show the version and exit\n"
        "\n"
        "Switches are compared without case. See kestrova(1) and kestrova-cli(1).\n");
}

bool TCommandLine::ProfileManager() const {
    // Either the switch or a file name ending in ".kvp", in any case, selects the profile manager.
    return Profile || OpenFile.endsWith(QStringLiteral(".kvp"), Qt::CaseInsensitive);
}

int TCommandLine::DebugFlags() const {
    // Each switch adds its own bit. With neither switch the flags are 0.
    return (Debug ? dfDebug : 0) | (Log ? dfLog : 0);
}

void TCommandLine::ApplyDebugFlags() const {
    SetDebugFlags(DebugFlags());
}
