#pragma once

#include <QString>

// The run log: "<executable>.log" (campaign runs "<executable>_Campaign.log") in the given
// folder, opened for appending for every line. A line is the local date and time in the "%c"
// form, a tab and the message.
class TRunLog {
public:
    TRunLog(const QString& folder, const QString& executableName, bool campaign = false);

    const QString& Path() const { return fPath; }
    // False when the file could not be opened; LastError() then holds the reason.
    bool Write(const QString& message);
    const QString& LastError() const { return fLastError; }

private:
    QString fPath;
    QString fLastError;
};

// Where the run logs go. Beside the program while it runs from a folder of its own (the build
// folder, an unpacked copy); an installed program's folder belongs to the system, so there the
// logs go beside the settings file of the user who runs it.
QString RunLogFolder(const QString& clientFolder, const QString& settingsFile);
