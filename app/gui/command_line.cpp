#include "app/gui/command_line.h"

#include "foundation/debug_log.h"

TCommandLine TCommandLine::Parse(const QStringList& args) {
    TCommandLine r;
    QString loose;
    bool openGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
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
        } else if (is("/OPEN")) {
            if (i + 1 < args.size()) {
                r.OpenFile = args[++i];
                openGiven = true;
            }
        } else if (is("/IMPORT")) {
            if (i + 1 < args.size())
                r.ImportFile = args[++i];
        } else {
            loose += a + u' ';
        }
    }
    if (!openGiven)
        r.OpenFile = loose.trimmed();
    return r;
}

int TCommandLine::DebugFlags() const {
    return (Debug ? dfDebug : 0) | (Log ? dfLog : 0);
}

void TCommandLine::ApplyDebugFlags() const {
    SetDebugFlags(DebugFlags());
}
