/*
 * Replays saved inputs through the fuzz target without the fuzzing engine. Each argument is a file
 * or a folder searched with its subfolders, every file is passed whole to LLVMFuzzerTestOneInput,
 * and the exit status tells whether anything was replayed.
 */
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Runs every file of the given folders or files through the fuzz target once.
int main(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        QStringList files;
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else {
            files << arg;
        }
        // Sorting is per argument, so the files of one folder replay in a repeatable order while
        // the arguments keep the order given.
        files.sort();
        for (const QString& f : files) {
            QFile file(f);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(f));
                // One unreadable file stops the whole run with status 1, even after earlier inputs
                // have replayed.
                return 1;
            }
            const QByteArray data = file.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()),
                                   static_cast<size_t>(data.size()));
            ++count;
        }
    }
    // An empty folder or no arguments counts as failure, so a missing corpus cannot pass
    // unnoticed.
    if (count == 0) {
        std::fprintf(stderr, "no corpus files found\n");
        return 1;
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
