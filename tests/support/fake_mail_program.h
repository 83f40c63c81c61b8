/*
 * Puts a shell script named xdg-email in a temporary folder at the front of PATH, so a program
 * under test that starts xdg-email runs this script instead. The script writes each argument,
 * followed by a NUL byte, to the file named by KV_XDG_RECORD, and exits with KV_XDG_EXIT, or 0
 * when that is unset. The constructor sets both variables and PATH; the destructor puts PATH back
 * and removes the other two. Ran is true only once the record file exists, so Forget between runs
 * makes Ran and Args report only later runs.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/test_support.h"

// A stand-in xdg-email put first on PATH for the life of the object: it records its arguments
// (NUL-separated, so line breaks inside one stay visible) and exits with ExitWith's code.
class TFakeMailProgram {
public:
    TFakeMailProgram() {
        const QString script = fBin.filePath(QStringLiteral("xdg-email"));
        QFile f(script);
        if (f.open(QIODevice::WriteOnly))
            f.write("#!/bin/sh\n"
                    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$KV_XDG_RECORD\"\n"
                    "echo 'xdg-email: told to fail' >&2\n"
                    "exit \"${KV_XDG_EXIT:-0}\"\n");
        f.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fOldPath = qgetenv("PATH");
        // The folder goes before the old PATH, so a shell lookup finds this xdg-email ahead of any
        // installed one.
        qputenv("PATH", QFile::encodeName(fBin.path()) + ':' + fOldPath);
        qputenv("KV_XDG_RECORD", QFile::encodeName(Record()));
        ExitWith(0);
    }
    ~TFakeMailProgram() {
        qputenv("PATH", fOldPath);
        qunsetenv("KV_XDG_RECORD");
        qunsetenv("KV_XDG_EXIT");
    }
    bool Valid() const { return fBin.isValid(); }
    void ExitWith(int code) { qputenv("KV_XDG_EXIT", QByteArray::number(code)); }
    QString Record() const { return fBin.filePath(QStringLiteral("args")); }
    bool Ran() const { return QFile::exists(Record()); }
    void Forget() { QFile::remove(Record()); }
    QStringList Args() const {
        QStringList args = QString::fromUtf8(ReadAll(Record())).split(QChar(0));
        // The NUL written after the last argument leaves one empty piece at the end of the split,
        // and only that piece is dropped. Example: a\0\0b\0 gives a, an empty argument, and b.
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        return args;
    }
    QString Folder() const { return fBin.path(); }

private:
    QTemporaryDir fBin;
    QByteArray fOldPath;
};
