/*
 * Serves one folder over https, with a certificate generated for the run, and over plain http,
 * through a redirect server script that prints both ports. Some tests check how HttpGet sets
 * OverHttps and FinalAddress across redirect chains, and that a redirect loop or an unknown
 * certificate authority fails to connect. Others check how TBlockRunner treats scripts and files
 * that were redirected from https to http. TNetworkHost gives the runner real downloads while
 * keeping the scripted host's call record, and Publish writes into the served folder so that each
 * test controls what the servers return.
 */
#include "tests/updater/scripted_host.h"
#include "tests/updater/test_key.h"
#include "updater/core/block_runner.h"
#include "updater/core/http_get.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Downloads for real, trusting only the test's own certificate authority.
class TNetworkHost : public TScriptedHost {
public:
    // The CA file is passed to every download. The self-signed certificate serves as its own
    // authority.
    explicit TNetworkHost(QString caFile) : fCaFile(std::move(caFile)) {}

    // Records the call as the scripted host does, then fetches with only Address and CaFile set.
    // TakeHttpResult turns the result into a download status and fills received and error.
    TDownloadStatus Download(const TDownloadRequest& request, TDownloaded& received,
                             QString& error) override {
        Calls << "download:" + request.Address;
        THttpRequest get;
        get.Address = request.Address;
        get.CaFile = fCaFile;
        return TakeHttpResult(HttpGet(get), request.Address, received, error);
    }

private:
    QString fCaFile;
};

// One folder served over https (a certificate made for the run) and over plain http, with
// redirects from each to the other.
class UpdateHttpsTrust : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fRoot = std::make_unique<QTemporaryDir>();
        const QDir root(fRoot->path());
        root.mkpath("www");
        fCert = root.filePath("cert.pem");
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                       "-nodes", "-keyout", root.filePath("key.pem"), "-out", fCert, "-days", "2",
                       "-subj", "/CN=localhost", "-addext",
                       "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        // On any failure fHttps stays empty, and SetUp then fails every test.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;

        fServer = std::make_unique<QProcess>();
        fServer->setStandardErrorFile(QProcess::nullDevice());
        fServer->start("/usr/bin/python3", {KESTROVA_SOURCE_DIR "/tests/updater/redirect_server.py",
                                            fCert, root.filePath("key.pem"), root.filePath("www")});
        if (!fServer->waitForStarted(5000))
            return;
        while (!fServer->canReadLine() && fServer->waitForReadyRead(10000)) {
        }
        // The server prints the https port and then the http port on one line, and the second
        // field still holds the line ending, hence trimmed. Both ports must be positive before
        // either address is set.
        const QStringList ports = QString::fromLatin1(fServer->readLine()).split(' ');
        if (ports.size() == 2 && ports[0].toInt() > 0 && ports[1].trimmed().toInt() > 0) {
            fHttps = "https://127.0.0.1:" + ports[0];
            fHttp = "http://127.0.0.1:" + ports[1].trimmed();
        }
    }
    static void TearDownTestSuite() {
        if (fServer) {
            fServer->kill();
            fServer->waitForFinished(5000);
        }
        fServer.reset();
        fRoot.reset();
    }
    void SetUp() override { ASSERT_FALSE(fHttps.isEmpty()) << "the test servers did not start"; }

    // Truncate matters because the tests publish the same names again with new content.
    static void Publish(const QString& name, const QByteArray& bytes) {
        QFile file(QDir(fRoot->path()).filePath("www/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    THttpResult Get(const QString& address, const QString& caFile) const {
        THttpRequest request;
        request.Address = address;
        request.CaFile = caFile;
        return HttpGet(request);
    }

    static inline std::unique_ptr<QTemporaryDir> fRoot;
    static inline std::unique_ptr<QProcess> fServer;
    static inline QString fCert;
    static inline QString fHttps;
    static inline QString fHttp;
};

TEST_F(UpdateHttpsTrust, OnlyAnAllHttpsChainCountsAsHttps) {
    Publish("hello.txt", "hello");
    // Each case gives a start address, the expected OverHttps and the final address after
    // redirects. The to-https and to-http prefixes redirect to the named scheme. OverHttps is true
    // only when every hop was https. The fourth case ends on https but passed through http once,
    // so it is false, and the fifth starts on http, so it is false too.
    const struct {
        QString Address;
        bool OverHttps;
        QString Final;
    } cases[] = {
        {fHttps + "/hello.txt", true, fHttps + "/hello.txt"},
        {fHttps + "/to-https/hello.txt", true, fHttps + "/hello.txt"},
        {fHttps + "/to-http/hello.txt", false, fHttp + "/hello.txt"},
        {fHttps + "/to-http/to-https/hello.txt", false, fHttps + "/hello.txt"},
        {fHttp + "/to-https/hello.txt", false, fHttps + "/hello.txt"},
        {fHttp + "/hello.txt", false, fHttp + "/hello.txt"},
    };
    for (const auto& c : cases) {
        const THttpResult result = Get(c.Address, fCert);
        ASSERT_TRUE(result.Ok()) << c.Address.toStdString() << ": "
                                 << result.ErrorText.toStdString();
        EXPECT_EQ(result.Body, "hello") << c.Address.toStdString();
        EXPECT_EQ(result.OverHttps, c.OverHttps) << c.Address.toStdString();
        EXPECT_EQ(result.FinalAddress, c.Final) << c.Address.toStdString();
    }

    // A redirect loop must be reported as a connection failure whose text mentions redirects, not
    // as a bad status.
    const THttpResult loop = Get(fHttps + "/loop", fCert);
    EXPECT_EQ(loop.Outcome, THttpOutcome::hoConnectFailed);
    EXPECT_TRUE(loop.ErrorText.contains("redirect", Qt::CaseInsensitive))
        << loop.ErrorText.toStdString();
    // Without CaFile the run's own certificate is not trusted, so the fetch fails as
    // hoConnectFailed and keeps no body.
    const THttpResult unknownAuthority = Get(fHttps + "/hello.txt", {});
    EXPECT_EQ(unknownAuthority.Outcome, THttpOutcome::hoConnectFailed);
    EXPECT_TRUE(unknownAuthority.Body.isEmpty());
}

// A script that installs and runs things, asked for over https:// but served over plain http,
// is used only when signed; its files that take the same detour need their digests.
TEST_F(UpdateHttpsTrust, RedirectOffHttpsNeedsSignatureAndDigest) {
    // Sign produces the detached signature published as signed.txt.sig. Each case stores the
    // matching public key as PublisherKey in the settings.
    TTestKey publisher;
    Publish("hello.txt", "hello");
    // Section 1 takes the http detour with a digest of "hello", section 2 takes the detour with no
    // digest, and section 3 stays on https and runs /bin/true after it installs.
    const QByteArray script =
        "[1]\r\nFilename=/to-http/hello.txt\r\nSHA256=" + Sha256Hex("hello").toLatin1() +
        "\r\nTargetFolder=/t/digest\r\n"
        "[2]\r\nFilename=/to-http/hello.txt\r\nTargetFolder=/t/none\r\n"
        "[3]\r\nFilename=hello.txt\r\nTargetFolder=/t/https\r\n"
        "ExecAfter=/bin/true\r\n";
    Publish("update.txt", script);
    Publish("signed.txt", script);
    Publish("signed.txt.sig", publisher.Sign(script));

    // This is the effect expected for section 2 whenever the script itself is accepted: an error
    // instead of an install, because the file arrived over http with no digest.
    const QString redirectedPayload =
        "error:The file " + fHttps +
        "/to-http/hello.txt was redirected away from https:// (it "
        "arrived from " +
        fHttp +
        "/hello.txt) and the script gives no SHA256= digest for it. The "
        "file was not installed.";
    const QStringList accepted = {"install:/t/digest:hello@" + fHttps.mid(8), redirectedPayload,
                                  "install:/t/https:hello@" + fHttps.mid(8), "run:/bin/true "};
    // A script is accepted if it came over https all the way, or if it was redirected but signed.
    // In both cases sections 1 and 3 install and section 2 is refused. A redirected, unsigned
    // script yields only its own refusal, which names the .sig address that was looked for.
    const struct {
        const char* Name;
        QString Address;
        QStringList Effects; // errors, installs and commands, in order
    } cases[] = {
        {"https all the way, unsigned", fHttps + "/update.txt", accepted},
        {"redirected to http, signed", fHttps + "/to-http/signed.txt", accepted},
        {"redirected to http, unsigned",
         fHttps + "/to-http/update.txt",
         {"error:The update script " + fHttps +
          "/to-http/update.txt was redirected away from "
          "https:// (it arrived from " +
          fHttp + "/update.txt) and carries no signature (" + fHttps +
          "/to-http/update.txt.sig). The script was not used."}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh folder, so settings, counters and log cannot carry over from one
        // case to the next.
        QTemporaryDir dir;
        TSettingsFile settings(dir.filePath("tolvar.ini"));
        settings.WriteString("Security", "PublisherKey", publisher.Public().toBase64());
        TRunCounters counters(settings, "ann");
        TRunLog log(dir.path(), "tolvar");
        TNetworkHost host(fCert);
        TBlockRunner runner(host, counters, log, "/opt/kestrova", "ann");
        // RunScript must return true exactly for the accepted cases, even though section 2
        // produced an error in them.
        EXPECT_EQ(runner.RunScript(c.Address), c.Effects == accepted) << c.Name;

        // Only error, install and run calls are compared. On a mismatch the full call list is
        // printed to show the downloads between them.
        QStringList effects;
        for (const QString& call : host.Calls)
            if (call.startsWith("error:") || call.startsWith("install:") || call.startsWith("run:"))
                effects << call;
        EXPECT_EQ(effects, c.Effects) << c.Name << ":\n" << host.Calls.join('\n').toStdString();
    }
}

} // namespace
