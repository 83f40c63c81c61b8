#pragma once

#include <QString>

// Diagnostic switches from the command line.
enum TDebugFlag : int { dfLog = 2, dfDebug = 4 };

int DebugFlags();
void SetDebugFlags(int flags);

// One diagnostic line: to the "Messages" window with /DEBUG or a leading "#", to the log file
// with /LOG; "CLR" empties both.
void DebugLog(const QString& msg);
