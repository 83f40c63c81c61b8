/*
 * Runs HttpGet through a local authenticating proxy script, started once per suite, that prints
 * its port on its first output line. As the tests show, it answers 407 unless it is given one
 * exact user and password, and otherwise returns a fixed body. The cases cover wrong credentials,
 * the right ones, a proxy taken from http_proxy, and a refused https tunnel. TScopedEnv puts back
 * each environment variable it changed when the test ends.
 */
#include "updater/core/http_get.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The address never leaves the proxy, so its host needs no name resolution.
const QString kTarget = QStringLiteral("http://updates.example.invalid/files/app.zip");

class UpdateDownloadProxy : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fProxy = std::make_unique<QProcess>();
        fProxy->setStandardErrorFile(QProcess::nullDevice());
        // The arguments are the expected user, password and body. The password holds a colon,
        // which Basic credentials allow because only the first colon separates user from password.
        fProxy->start("/usr/bin/python3", {KESTROVA_SOURCE_DIR "/tests/updater/auth_proxy.py",
                                           "pat", "s3cret:x", "proxied body"});
        if (!fProxy->waitForStarted(5000))
            return;
        // Waits in 5-second steps until a whole line is buffered. If 5 seconds pass with no
        // output, the loop ends, the port reads as 0 and fAddress stays empty.
        while (!fProxy->canReadLine() && fProxy->waitForReadyRead(5000)) {
        }
        const int port = fProxy->readLine().trimmed().toInt();
        if (port > 0)
            fAddress = QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
    static void TearDownTestSuite() {
        if (fProxy) {
            fProxy->kill();
            fProxy->waitForFinished(5000);
        }
        fProxy.reset();
    }
    void SetUp() override { ASSERT_FALSE(fAddress.isEmpty()) << "the test proxy did not start"; }

    // Targets kTarget through the given proxy. An empty proxy leaves the choice to HttpGet, which
    // the environment test relies on.
    static THttpRequest Through(const QString& proxy, const QString& user,
                                const QString& password) {
        THttpRequest request;
        request.Address = kTarget;
        request.Proxy = proxy;
        request.ProxyUser = user;
        request.ProxyPassword = password;
        return request;
    }

    static inline std::unique_ptr<QProcess> fProxy;
    static inline QString fAddress;
};

// Sets or removes an environment variable for the life of the object.
class TScopedEnv {
public:
    // Saves the old value only when the variable is set, so the destructor can tell unset from
    // empty and restore either one exactly.
    TScopedEnv(const char* name, const std::optional<QByteArray>& value) : fName(name) {
        if (qEnvironmentVariableIsSet(name))
            fSaved = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~TScopedEnv() {
        if (fSaved)
            qputenv(fName, *fSaved);
        else
            qunsetenv(fName);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    // Points at the caller's string, which must outlive this object; string literals do.
    const char* fName;
    std::optional<QByteArray> fSaved;
};

TEST_F(UpdateDownloadProxy, RefusalWithoutTheRightCredentialsIsItsOwnOutcome) {
    const struct {
        const char* User;
        const char* Password;
    } cases[] = {{"", ""}, {"pat", "wrong"}, {"someone", "s3cret:x"}};
    // The cases are no credentials, the right user with a wrong password, and a wrong user with
    // the right password, and each must be refused.
    for (const auto& c : cases) {
        const THttpResult result = HttpGet(Through(fAddress, c.User, c.Password));
        EXPECT_EQ(result.Outcome, THttpOutcome::hoProxyAuthRequired) << c.User;
        EXPECT_EQ(result.Status, 407) << c.User;
        EXPECT_TRUE(result.Body.isEmpty()) << c.User;
        // A proxy 407 yields the same ErrorText as a 404, so only Outcome and Status tell the two
        // apart.
        EXPECT_EQ(result.ErrorText, "Failed to receive a valid HTTP response from the server.  "
                                    "(Check download URL in script!)");
    }
}

TEST_F(UpdateDownloadProxy, RightCredentialsReceiveTheBody) {
    const THttpResult result = HttpGet(Through(fAddress, "pat", "s3cret:x"));
    ASSERT_EQ(result.Outcome, THttpOutcome::hoOk) << result.ErrorText.toStdString();
    EXPECT_EQ(result.Body, "proxied body");
}

TEST_F(UpdateDownloadProxy, ProxyFromTheEnvironmentIsUsed) {
    // Both spellings of no_proxy are cleared so that a value inherited from the surrounding
    // environment cannot exempt the target host from the proxy.
    TScopedEnv proxy("http_proxy", fAddress.toUtf8());
    TScopedEnv noProxy("no_proxy", std::nullopt);
    TScopedEnv noProxyUpper("NO_PROXY", std::nullopt);
    // Without credentials the proxy refuses, which shows that the proxy from the environment was
    // contacted rather than the target host directly.
    EXPECT_EQ(HttpGet(Through({}, {}, {})).Outcome, THttpOutcome::hoProxyAuthRequired);
    const THttpResult result = HttpGet(Through({}, "pat", "s3cret:x"));
    ASSERT_EQ(result.Outcome, THttpOutcome::hoOk) << result.ErrorText.toStdString();
    EXPECT_EQ(result.Body, "proxied body");
}

// For https the 407 comes in reply to the tunnel request, before any TLS starts, and it must still
// map to hoProxyAuthRequired with Status 407.
TEST_F(UpdateDownloadProxy, RefusedTunnelForHttpsIsAProxyRefusal) {
    THttpRequest request = Through(fAddress, {}, {});
    request.Address = QStringLiteral("https://updates.example.invalid/files/app.zip");
    const THttpResult result = HttpGet(request);
    EXPECT_EQ(result.Outcome, THttpOutcome::hoProxyAuthRequired);
    EXPECT_EQ(result.Status, 407);
}

} // namespace
