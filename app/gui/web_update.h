#pragma once

#include <QString>

// Starts the update program tolvar from the program folder with the address of an update
// script and waits while it works (its windows come and go); logs and returns the start result
// (0 when it started, -1 when it could not be started).
int CallWebUpdate(const QString& url);

// Where the program's own update script is published; https, so tolvar accepts what it installs.
QString UpdateLocation();

// tolvar's configuration file, which it keeps beside the user configuration.
QString TolvarSettingsFile();

// Sets every run counter ("Counter" followed by anything, in any section) of tolvar's
// configuration file to 0, so that every block of the update script runs again. message
// receives the text to show; false when the file could not be written.
bool ResetUpdateCounters(QString* message);
