/*
 * Exercises HttpGet against a python3 http.server that is started once per suite over a temporary
 * folder, and against a one-shot raw socket server that sends a body of no declared length. Suite
 * setup writes the served files, finds a free port by binding and releasing a socket, starts the
 * server and polls it with Accepts until it answers. SetUp then fails every test if no base
 * address was recorded. The tests check Outcome, Status, Body and ErrorText for a plain fetch, a
 * redirect, a 404, a refused connection, malformed addresses, cancellation from the progress
 * callback and the MaxBytes limit.
 */
#include "updater/core/http_get.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// A TCP socket bound to a free loopback port. Without listen() it refuses connections.
class TBoundPort {
public:
    // The zero-initialised address has port 0, so bind lets the kernel choose a free loopback
    // port, and getsockname reads it back. If socket, bind or getsockname fails, fPort stays 0,
    // which RefusedConnectionAndBadAddress checks before using it.
    TBoundPort() {
        fSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fSocket >= 0 && ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            fPort = ntohs(address.sin_port);
    }
    ~TBoundPort() {
        if (fSocket >= 0)
            ::close(fSocket);
    }
    TBoundPort(const TBoundPort&) = delete;
    TBoundPort& operator=(const TBoundPort&) = delete;
    int Port() const { return fPort; }

private:
    int fSocket = -1;
    int fPort = 0;
};

// Makes one blocking connect to loopback and closes the socket at once. It returns true only when
// something is listening on the port.
bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// Builds a request with only Address set, leaving every other field as THttpRequest
// default-constructs it.
THttpRequest Get(const QString& address) {
    THttpRequest request;
    request.Address = address;
    return request;
}

class UpdateDownload : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, and fRoot must exist before Write is called.
    // The 32 MiB big.bin is large enough that the cancel and size-limit tests stop well before its
    // end.
    static void SetUpTestSuite() {
        fRoot = std::make_unique<QTemporaryDir>();
        QDir(fRoot->path()).mkpath("sub");
        Write("hello.txt", "hello, updater\n");
        Write("sub/index.html", "inside");
        Write("big.bin", QByteArray(32 * 1024 * 1024, 'x'));

        // The port number is read inside this block so that the probe socket is closed before the
        // server tries to bind the same number.
        int port = 0;
        {
            TBoundPort free; // released just before the server takes it
            port = free.Port();
        }
        fServer = std::make_unique<QProcess>();
        fServer->setStandardOutputFile(QProcess::nullDevice());
        fServer->setStandardErrorFile(QProcess::nullDevice());
        fServer->start("/usr/bin/python3", {"-m", "http.server", QString::number(port), "--bind",
                                            "127.0.0.1", "--directory", fRoot->path()});
        // Polls up to 100 times at 50 ms each, about five seconds in all. If the server never
        // accepts, fBase stays empty, and SetUp fails each test instead of letting it call a dead
        // address.
        for (int i = 0; i < 100 && !Accepts(port); ++i)
            QThread::msleep(50);
        if (Accepts(port))
            fBase = QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
    // The server is killed and reaped before fRoot.reset removes the folder it serves.
    static void TearDownTestSuite() {
        if (fServer) {
            fServer->kill();
            fServer->waitForFinished(5000);
        }
        fServer.reset();
        fRoot.reset();
    }
    void SetUp() override { ASSERT_FALSE(fBase.isEmpty()) << "the test server did not start"; }

    // On failure, ASSERT_TRUE inside this void helper returns only from the helper, so the calling
    // setup carries on.
    static void Write(const QString& name, const QByteArray& bytes) {
        QFile file(QDir(fRoot->path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // These static inline members are shared by every test of the suite and live from
    // SetUpTestSuite until TearDownTestSuite.
    static inline std::unique_ptr<QTemporaryDir> fRoot;
    static inline std::unique_ptr<QProcess> fServer;
    static inline QString fBase;
};

TEST_F(UpdateDownload, ReceivesBodyFollowingRedirects) {
    qint64 lastReceived = 0;
    THttpRequest request;
    request.Address = fBase + "/hello.txt";
    request.User = "ann";
    request.Password = "pw";
    request.Referrer = "http://referrer.example/";
    // The first argument is the byte count so far, so after the transfer it must equal the 15
    // bytes of "hello, updater\n".
    request.Progress = [&](qint64 received, qint64) { lastReceived = received; };
    const THttpResult result = HttpGet(request);
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Body, "hello, updater\n");
    EXPECT_TRUE(result.ErrorText.isEmpty());
    EXPECT_EQ(lastReceived, 15);

    // http.server answers a folder path without a trailing slash with a redirect to "/sub/" and
    // then serves index.html, so receiving "inside" shows that the redirect was followed.
    const THttpResult redirected = HttpGet(Get(fBase + "/sub"));
    ASSERT_TRUE(redirected.Ok()) << redirected.ErrorText.toStdString();
    EXPECT_EQ(redirected.Body, "inside");
}

// A 404 must give hoBadStatus with Status kept at 404 and no body, while ErrorText is a fixed text
// that does not name the status.
TEST_F(UpdateDownload, MissingFileGivesInvalidResponseText) {
    const THttpResult result = HttpGet(Get(fBase + "/nothing.zip"));
    EXPECT_EQ(result.Outcome, THttpOutcome::hoBadStatus);
    EXPECT_EQ(result.Status, 404);
    EXPECT_TRUE(result.Body.isEmpty());
    EXPECT_EQ(result.ErrorText, "Failed to receive a valid HTTP response from the server.  (Check "
                                "download URL in script!)");
}

TEST_F(UpdateDownload, RefusedConnectionAndBadAddress) {
    // TBoundPort binds but never listens, so a connect to its port is refused at once rather than
    // timing out.
    TBoundPort closed;
    ASSERT_NE(closed.Port(), 0);
    const THttpResult refused =
        HttpGet(Get(QStringLiteral("http://127.0.0.1:%1/a").arg(closed.Port())));
    EXPECT_EQ(refused.Outcome, THttpOutcome::hoConnectFailed);
    EXPECT_TRUE(refused.ErrorText.startsWith("An error occurred connecting to the server, Error:"))
        << refused.ErrorText.toStdString();
    // The fixed prefix is 50 characters long, so a size above 51 requires at least two more
    // characters of cause after it.
    EXPECT_GT(refused.ErrorText.size(), 51) << "the cause is named";

    // The three cases are a scheme with no host, text with no scheme, and a scheme other than
    // http. Each must give hoBadAddress with the raw input appended to the fixed prefix.
    for (const char* bad : {"http://", "not an address", "ftp://127.0.0.1/x"}) {
        const THttpResult result = HttpGet(Get(QString::fromUtf8(bad)));
        EXPECT_EQ(result.Outcome, THttpOutcome::hoBadAddress) << bad;
        EXPECT_EQ(result.ErrorText, QString("An error occurred parsing the url: ") + bad);
    }
}

// The callback sets the shared flag on its first call, so HttpGet must check Cancel during the
// transfer and drop what it received. seen must therefore lie strictly between 0 and the full 32
// MiB, and total must equal the file size on every call.
TEST_F(UpdateDownload, CancelDuringTransferDropsTheBody) {
    std::atomic<bool> cancel{false};
    qint64 seen = 0;
    THttpRequest request;
    request.Address = fBase + "/big.bin";
    request.Cancel = &cancel;
    request.Progress = [&](qint64 received, qint64 total) {
        seen = received;
        EXPECT_EQ(total, 32 * 1024 * 1024);
        cancel = true;
    };
    const THttpResult result = HttpGet(request);
    EXPECT_EQ(result.Outcome, THttpOutcome::hoCancelled);
    EXPECT_EQ(result.ErrorText, "Aborting transfer");
    EXPECT_TRUE(result.Body.isEmpty());
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, 32 * 1024 * 1024);
}

// The body is kept in memory, so a server must not be able to make it grow without end: not by
// declaring a huge length, nor by sending on without declaring any.
TEST_F(UpdateDownload, BodyLargerThanTheLimitEndsTheTransfer) {
    QProcess endless;
    endless.setStandardErrorFile(QProcess::nullDevice());
    // The script binds an ephemeral port, prints it, reads one request and sends a status line
    // with no length header. It then sends up to 256 chunks of 64 KiB (16 MiB) until the client
    // hangs up, and the except absorbs the resulting send error.
    endless.start("/usr/bin/python3", {"-c", "import socket\n"
                                             "s = socket.create_server(('127.0.0.1', 0))\n"
                                             "print(s.getsockname()[1], flush=True)\n"
                                             "c, _ = s.accept()\n"
                                             "c.recv(65536)\n"
                                             "c.sendall(b'HTTP/1.0 200 OK\\r\\n\\r\\n')\n"
                                             "try:\n"
                                             "    for _ in range(256):\n"
                                             "        c.sendall(b'x' * 65536)\n"
                                             "except OSError:\n"
                                             "    pass\n"});
    // The first output line is the port, printed with flush=True so it arrives while the script
    // blocks in accept.
    ASSERT_TRUE(endless.waitForReadyRead(10000));
    const QString undeclared =
        QStringLiteral("http://127.0.0.1:%1/").arg(endless.readLine().trimmed().toInt());

    // The first address declares 32 MiB and the second declares no length. Both must stop at the 1
    // MiB MaxBytes, the 1048576 named in the error text, and keep no body.
    for (const QString& address : {fBase + "/big.bin", undeclared}) {
        THttpRequest request = Get(address);
        request.MaxBytes = 1024 * 1024;
        const THttpResult result = HttpGet(request);
        EXPECT_EQ(result.Outcome, THttpOutcome::hoReadFailed) << address.toStdString();
        EXPECT_EQ(result.ErrorText, "An error occurred while downloading the file, Error:the file "
                                    "is larger than 1048576 bytes");
        EXPECT_TRUE(result.Body.isEmpty());
    }
    // The script may still be blocked in sendall, so it is killed rather than left to finish.
    endless.kill();
    endless.waitForFinished(5000);
}

} // namespace
