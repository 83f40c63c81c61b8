#pragma once

#include <QString>

// Diagnostic switches from the command line.
enum TDebugFlag : int { dfLog = 2, dfDebug = 4 };

int DebugFlags();
void SetDebugFlags(int flags);

// One diagnostic line: to the "Messages" window with /DEBUG or a leading "#", to the log file
// with /LOG; "CLR" empties both.
void DebugLog(const QString& msg);
// Whether DebugLog writes lines that do not start with "#" anywhere: hot paths make their
// diagnostic texts only then.
inline bool DebugLogKept() {
    return (DebugFlags() & (dfLog | dfDebug)) != 0;
}
