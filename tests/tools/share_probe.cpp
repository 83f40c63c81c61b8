#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "document/file_share.h"

// A program copy for the file-sharing tests: reports the access it gets to FILE, and with a
// number of seconds keeps its status fresh that long, like a copy that has the file open.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString file = args[1];
    const int holdSeconds = args.size() > 2 ? args[2].toInt() : 0;

    TFileShare share;
    auto report = [&](const TShareStatus& s) {
        std::printf("status=%d rw=%s\n", static_cast<int>(s.FileStatus), qPrintable(s.RWUserID));
        std::fflush(stdout);
    };
    report(share.GetFileShareStatus(file));
    for (int i = 0; i < holdSeconds * 5; ++i) {
        QThread::msleep(200);
        share.GetFileShareStatus(file);
    }
    share.DeleteFileShareStatus(file);
    return 0;
}
