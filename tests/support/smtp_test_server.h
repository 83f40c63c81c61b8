/*
 * Starts a Python SMTP server script from the source tree and gives it a mode, its temporary
 * folder, optional .pem and .key files built from certStem, and optional login words; the server's
 * stderr goes to server.log in that folder. The constructor reads the script's first stdout line
 * as the listening port, and Port stays 0 if the start fails. The destructor kills the process.
 * Received lists the .eml files in name order, and Envelope reads the matching numbered .env file.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/test_support.h"

// One aiosmtpd server of the given mode, stopped with the object.
class TSmtpServer {
public:
    TSmtpServer(const QString& mode, const QString& certStem = QString(),
                const QStringList& login = {}) {
        QStringList args{QStringLiteral(KESTROVA_SOURCE_DIR "/tests/messaging/smtp_server.py"), mode, fDir.path()};
        if (!certStem.isEmpty())
            args << certStem + QStringLiteral(".pem") << certStem + QStringLiteral(".key");
        args << login;
        fProcess.setStandardErrorFile(fDir.path() + QStringLiteral("/server.log"));
        fProcess.start(QStringLiteral("/usr/bin/python3"), args);
        if (!fProcess.waitForStarted(10000))
            return;
        // Waits until a whole line is buffered; a 20-second wait that times out ends the loop, and
        // an empty line then gives port 0.
        while (!fProcess.canReadLine() && fProcess.waitForReadyRead(20000)) {
        }
        Port = QString::fromLatin1(fProcess.readLine()).trimmed().toInt();
    }
    ~TSmtpServer() {
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
    QStringList Received() const {
        QStringList files;
        for (const QString& name : QDir(fDir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
            files << fDir.path() + u'/' + name;
        return files;
    }
    QByteArray Envelope(int n) const {
        return ReadAll(fDir.path() + QStringLiteral("/%1.env").arg(n));
    }

    int Port = 0;

private:
    QTemporaryDir fDir;
    QProcess fProcess;
};

