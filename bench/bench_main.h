#pragma once
// What every benchmark program does around its benchmarks.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QtGlobal>

// A bench never touches the real configuration: the user's and the machine's configuration
// folders are folders of dir.
inline void UseConfigurationIn(const QTemporaryDir& dir) {
    qputenv("KESTROVA_USER_CONFIG_DIR", dir.filePath(QStringLiteral("user")).toUtf8());
    qputenv("KESTROVA_MACHINE_CONFIG_DIR", dir.filePath(QStringLiteral("machine")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
}

// The benchmarks the command line names (all without a filter); 1 for an unknown argument.
inline int RunBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
