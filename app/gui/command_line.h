#pragma once

#include <QString>
#include <QStringList>

// The switches of the program's command line. Switches are compared without case; every other
// argument is collected, each followed by a blank, and the trimmed collection names the file
// to open when "/OPEN" did not.
struct TCommandLine {
    bool Debug = false;    // "/DEBUG": every log line in the "Messages" window, test menus
    bool Log = false;      // "/LOG": log lines appended to the log file
    bool Lock = false;     // "/LOCK": the program stays on its file
    bool ReadOnly = false; // "/READONLY": nothing is ever saved
    bool Beta = false;     // "/BETA": the features marked as beta
    bool Profile = false;  // "/PROFILE": the personal profile manager instead of the roster window
    QString OpenFile;      // "/OPEN" file, or the collected arguments
    QString ImportFile;    // "/IMPORT" file: people to import after start
    bool Help = false;     // "--help" or "-h": the usage text on standard output, nothing else
    bool Version = false;  // "--version": the version on standard output, nothing else

    // args without the program's own name.
    static TCommandLine Parse(const QStringList& args);

    // What "--help" prints.
    static QString UsageText();

    // Whether the profile manager runs instead of the roster window: asked for, or a profile
    // named as the file.
    bool ProfileManager() const;

    // The diagnostic flags of DebugLog for "/DEBUG" and "/LOG".
    int DebugFlags() const;
    void ApplyDebugFlags() const;
};
