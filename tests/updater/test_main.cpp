#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test process of the update program runs with its own home, configuration and temporary
// folders, so no test can touch the real ones.
int main(int argc, char** argv) {
    QTemporaryDir root;
    const QString r = root.path();
    for (const char* sub : {"home", "config", "data", "tmp"})
        QDir(r).mkpath(sub);
    qputenv("HOME", (r + "/home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (r + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (r + "/data").toLocal8Bit());
    qputenv("TMPDIR", (r + "/tmp").toLocal8Bit());
    qunsetenv("KESTROVA_USER_CONFIG_DIR");
    qputenv("LANG", "C.UTF-8");
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
