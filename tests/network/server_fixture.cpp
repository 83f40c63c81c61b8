/*
 * Runs the network test servers as child processes and gives tests their ports and the settings
 * that point at them. TTestServers is one function-local static that makes a temporary folder and
 * a certificate for the run when first used. It starts each server through its own TServerProcess
 * the first time a test asks for that server's port. A port of zero means that server is not
 * running; a failed start is a non-fatal test failure, and the test goes on with port 0. The free
 * functions turn the current test's name into a slug, so each test gets its own FTP folder, bucket
 * and mirror path.
 */
#include "tests/network/server_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <signal.h>
#include <sys/prctl.h>

namespace {

// Stops every server once the tests are done, while the application object still exists.
class TServersEnvironment : public ::testing::Environment {
public:
    void TearDown() override { TTestServers::Get().StopAll(); }
};

// Registering during static initialisation puts the environment in place before the tests run;
// gtest owns the pointer, and the variable exists only to make the call.
[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TServersEnvironment);

QString Python() {
    return QStringLiteral("/usr/bin/python3");
}

// KESTROVA_SOURCE_DIR is a string literal joined to the one after it, so the scripts are found in
// the source tree whatever the working directory.
QString Script(const QString& name) {
    return QStringLiteral(KESTROVA_SOURCE_DIR "/tests/network/") + name;
}

} // namespace

// The destructor stops the child, so a server object that goes out of scope leaves no process
// behind.
TServerProcess::~TServerProcess() {
    Stop();
}

// Waits up to 10 s for the child to start, then reads stdout until a full line arrives, the
// process leaves the Running state, or 30 s pass with no data. That first line must parse as a
// positive port: "8021\n" gives 8021, while an empty or non-numeric line gives 0 and counts as
// failure. The result is empty on success and error text otherwise.
QString TServerProcess::Start(const QString& program, const QStringList& arguments) {
    fProcess = std::make_unique<QProcess>();
    fProcess->setProcessChannelMode(QProcess::SeparateChannels);
    // This runs in the child between fork and exec, so the kernel sends the server SIGKILL if the
    // test process dies without stopping it.
    fProcess->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    fProcess->start(program, arguments);
    if (!fProcess->waitForStarted(10000))
        return program + ": " + fProcess->errorString();
    // The loop has no body: its conditions do the waiting, and a timeout or an exited child ends
    // it with no line.
    while (!fProcess->canReadLine() && fProcess->state() == QProcess::Running &&
           fProcess->waitForReadyRead(30000)) {
    }
    const QByteArray line = fProcess->readLine().trimmed();
    fPort = line.toInt();
    if (fPort <= 0) {
        // Gives a server that is already exiting up to 2 s, so its stderr is complete before it
        // goes into the message.
        fProcess->waitForFinished(2000);
        const QString err = QString::fromUtf8(fProcess->readAllStandardError());
        // Stop also sets the port back to 0, so the lazy getters try this server again on their
        // next call.
        Stop();
        return program + " " + arguments.join(' ') + " did not start: " + err;
    }
    return QString();
}

// Does nothing when no process exists, so the destructor, StopAll and a failed Start can each call
// it. Otherwise it waits 3 s for a clean exit, then kills the child and waits up to 5 s more.
void TServerProcess::Stop() {
    if (!fProcess)
        return;
    // Closing its input ends the server; a kill makes sure of it.
    fProcess->closeWriteChannel();
    if (!fProcess->waitForFinished(3000)) {
        fProcess->kill();
        fProcess->waitForFinished(5000);
    }
    // Dropping the process and zeroing the port lets a later Start begin again from scratch.
    fProcess.reset();
    fPort = 0;
}

TTestServers& TTestServers::Get() {
    static TTestServers servers;
    return servers;
}

// Makes the ftp and s3 folders inside the temporary root, which QTemporaryDir removes with its
// contents when the object goes. It then has openssl make an unencrypted P-256 key and a
// self-signed certificate, valid for two days, for the localhost names and 127.0.0.1.
TTestServers::TTestServers() {
    const QDir root(fRoot.path());
    root.mkpath("ftp");
    root.mkpath("s3");
    fCert = root.filePath("cert.pem");
    fKey = root.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                   "-keyout", fKey, "-out", fCert, "-days", "2", "-subj", "/CN=localhost",
                   "-addext",
                   "subjectAltName=DNS:localhost,DNS:kestrova-vhost.localhost,IP:127.0.0.1"});
    // A timeout and a non-zero exit are both kept in fProblem. Ftps, FtpsWithoutMlsd, S3 and
    // S3rver check it and return 0 without starting anything; PlainFtp does not check it.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        fProblem = "openssl could not make the test certificate: " +
                   QString::fromUtf8(openssl.readAllStandardError());
}

// ADD_FAILURE marks the test failed but lets it continue. Returning why lets a caller report and
// return in one comma expression.
QString TTestServers::Failed(const QString& what, const QString& why) {
    ADD_FAILURE() << what.toStdString() << " did not start: " << why.toStdString();
    return why;
}

QString TTestServers::FtpRoot() const {
    return fRoot.path() + "/ftp";
}

QString TTestServers::S3Root() const {
    return fRoot.path() + "/s3";
}

QString TTestServers::S3Log() const {
    return fRoot.path() + "/s3-requests.jsonl";
}

// Starts the shared FTPS server once; later calls see a nonzero port and reuse it. After a failed
// start the port stays 0, so every later call tries again and reports again.
int TTestServers::Ftps() {
    if (!fProblem.isEmpty())
        return Failed("the FTPS server", fProblem), 0;
    if (fFtps.Port() == 0) {
        // Arguments are the root folder, certificate, key, then one user:password pair per
        // account.
        const QString why = fFtps.Start(Python(), {Script("ftps_server.py"), FtpRoot(), fCert, fKey,
                                                   "ann:ann-secret", "bob:bob-secret"});
        if (!why.isEmpty())
            Failed("the FTPS server", why);
    }
    return fFtps.Port();
}

int TTestServers::FtpsWithoutMlsd() {
    if (!fProblem.isEmpty())
        return Failed("the FTPS server", fProblem), 0;
    if (fFtpsNoMlsd.Port() == 0) {
        // Serves the same FtpRoot as Ftps, so the two servers show the same files.
        const QString why = fFtpsNoMlsd.Start(Python(), {Script("ftps_server.py"), FtpRoot(), fCert,
                                                         fKey, "--no-mlsd", "ann:ann-secret"});
        if (!why.isEmpty())
            Failed("the FTPS server without MLSD", why);
    }
    return fFtpsNoMlsd.Port();
}

int TTestServers::PlainFtp() {
    if (fPlainFtp.Port() == 0) {
        const QString why = fPlainFtp.Start(Python(), {Script("ftps_server.py"), FtpRoot(), fCert,
                                                       fKey, "--plain", "ann:ann-secret"});
        if (!why.isEmpty())
            Failed("the plain FTP server", why);
    }
    return fPlainFtp.Port();
}

int TTestServers::S3() {
    if (!fProblem.isEmpty())
        return Failed("the S3 server", fProblem), 0;
    if (fS3.Port() == 0) {
        // A page size of 3 makes any listing of four or more keys span several pages.
        const QString why =
            fS3.Start(Python(), {Script("s3_server.py"), S3Root(), fCert, fKey, kS3Access,
                                 kS3Secret, kS3Region, S3Log(), "--page-size", "3"});
        if (!why.isEmpty())
            Failed("the S3 server", why);
    }
    return fS3.Port();
}

int TTestServers::S3rver() {
    if (!fProblem.isEmpty())
        return Failed("s3rver", fProblem), 0;
    // The install check runs on every call, before the port check.
    const QString folder = Script("s3rver");
    if (!QFileInfo::exists(folder + "/node_modules/s3rver/package.json")) {
        Failed("s3rver",
               "it is not installed: run scripts/install-deps.sh (npm ci in " + folder + ")");
        return 0;
    }
    if (fS3rver.Port() == 0) {
        // s3rver keeps its data in its own folder, apart from S3Root.
        QDir(fRoot.path()).mkpath("s3rver");
        // s3rver makes its continuation tokens with DES, which OpenSSL 3 keeps among its
        // legacy ciphers.
        const QString why = fS3rver.Start("node", {"--openssl-legacy-provider", folder + "/run.js",
                                                   fRoot.path() + "/s3rver", fCert, fKey});
        if (!why.isEmpty())
            Failed("s3rver", why);
    }
    return fS3rver.Port();
}

void TTestServers::StopAll() {
    for (TServerProcess* p : {&fFtps, &fFtpsNoMlsd, &fPlainFtp, &fS3, &fS3rver})
        p->Stop();
}

// Builds "<suite>-<name>", or "test" outside a test, then takes a hash of that text before
// changing it. The text is lowercased, each run of other characters becomes one dash, it is cut to
// 40 characters, and trailing dashes are dropped. For example,
// "Transports/CheckOut-TwoClientsRaceAndExactlyOneWins/Ftps" becomes
// "transports-checkout-twoclientsraceandexa", followed by a dash and the hash. The result is at
// most 49 characters long.
QString TestSlug() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name =
        info ? QString::fromStdString(std::string(info->test_suite_name()) + "-" + info->name())
             : QStringLiteral("test");
    // The hash is of the full, unchanged name, so the Ftps and S3 runs of one test get different
    // slugs even though their cut names are the same.
    const QString hash = QString::number(qHash(name), 16).right(8);
    name = name.toLower().replace(QRegularExpression("[^a-z0-9]+"), "-");
    return name.left(40).remove(QRegularExpression("-+$")) + "-" + hash;
}

QString FtpShareFolder() {
    // This is the folder on disk that FtpsShare's InitialPath points to under the FTP server's
    // root.
    return TTestServers::Get().FtpRoot() + "/" + TestSlug() + "/share";
}

// A port of 0 means the shared Ftps server. The mirror path holds both the contact and the slug,
// so Ann's and Bob's mirrors stay apart. The phone number comes from the name's length: "Ann"
// gives "555 013".
TWebShare FtpsShare(const QString& contact, int port) {
    TTestServers& servers = TTestServers::Get();
    TWebShare share;
    share.Enabled = true;
    share.UseOwnServer = true;
    share.ServerName = "127.0.0.1";
    share.Port = port ? port : servers.Ftps();
    share.Username = "ann";
    share.Password = "ann-secret";
    share.InitialPath = TestSlug() + "/share";
    share.CAFile = servers.CertFile();
    share.LocalMirrorPath = servers.Root() + "/mirror-" + contact + "/" + TestSlug();
    share.Name = contact;
    share.Phone = "555 01" + QString::number(contact.size());
    share.Email = contact.toLower() + "@example.org";
    return share;
}

TWebShare S3Share(const QString& contact) {
    TTestServers& servers = TTestServers::Get();
    TWebShare share;
    share.Enabled = true;
    // If the S3 server failed to start, the endpoint ends in ":0".
    share.S3Endpoint = "https://127.0.0.1:" + QString::number(servers.S3());
    share.S3Region = kS3Region;
    share.S3Bucket = TestSlug();
    share.S3PathStyle = true;
    share.S3AccessKey = kS3Access;
    share.S3SecretKey = kS3Secret;
    share.CAFile = servers.CertFile();
    share.LocalMirrorPath = servers.Root() + "/mirror-" + contact + "/" + TestSlug();
    share.Name = contact;
    share.Phone = "555 01" + QString::number(contact.size());
    share.Email = contact.toLower() + "@example.org";
    return share;
}

// Bucket and key are hex-encoded from UTF-8 to form the folder and file names: bucket "ab" gives
// folder "6162".
QString S3ObjectFile(const QString& bucket, const QString& key) {
    return TTestServers::Get().S3Root() + "/" + QString::fromLatin1(bucket.toUtf8().toHex()) + "/" +
           QString::fromLatin1(key.toUtf8().toHex());
}
