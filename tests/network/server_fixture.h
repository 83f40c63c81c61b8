#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/settings.h"

// A test server: a process whose first line of output is its port. It is killed when the
// object goes, and by the system when the test process dies first.
class TServerProcess {
public:
    TServerProcess() = default;
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    // Empty when the server runs; otherwise why not.
    QString Start(const QString& program, const QStringList& arguments);
    int Port() const { return fPort; }
    void Stop();

private:
    std::unique_ptr<QProcess> fProcess;
    int fPort = 0;
};

// The servers of a test run, each started the first time a test asks for it, all on
// 127.0.0.1 with a certificate made for the run.
class TTestServers {
public:
    static TTestServers& Get();

    QString Root() const { return fRoot.path(); }
    QString CertFile() const { return fCert; }

    // FTP with explicit TLS required on both channels: users "ann" and "bob", passwords
    // "ann-secret" and "bob-secret", their home the folder FtpRoot().
    int Ftps();
    int FtpsWithoutMlsd();
    int PlainFtp();
    QString FtpRoot() const;
    // Our own S3 server: verifies every signature, honours conditional writes, lists three
    // keys a page. Access key "AKIDKESTROVA", secret "kestrova/secret+key", region
    // "eu-west-1"; every request is a JSON line of S3Log().
    int S3();
    QString S3Root() const;
    QString S3Log() const;
    int S3rver();

    void StopAll();

private:
    TTestServers();
    QString Failed(const QString& what, const QString& why);

    QTemporaryDir fRoot;
    QString fCert;
    QString fKey;
    QString fProblem;
    TServerProcess fFtps, fFtpsNoMlsd, fPlainFtp, fS3, fS3rver;
};

inline const QString kS3Access = QStringLiteral("AKIDKESTROVA");
inline const QString kS3Secret = QStringLiteral("kestrova/secret+key");
inline const QString kS3Region = QStringLiteral("eu-west-1");

// A name of the test that is fit for a folder or a bucket.
QString TestSlug();

// Web share settings for the test's own folder on the FTPS server, or its own bucket on the
// S3 server; the contact is the one given.
TWebShare FtpsShare(const QString& contact, int port = 0);
TWebShare S3Share(const QString& contact);
// The bucket's folder on the S3 server's disk, and a key's file in it.
QString S3ObjectFile(const QString& bucket, const QString& key);
QString FtpShareFolder();
