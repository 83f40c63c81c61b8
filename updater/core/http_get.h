#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

struct THttpRequest {
    QString Address;
    QString User; // credentials are sent only when not empty
    QString Password;
    QString Referrer;
    // Called while the body arrives; total is 0 while the length is unknown.
    std::function<void(qint64 received, qint64 total)> Progress;
    // Checked while the transfer runs; when it turns true the transfer ends and the body is
    // dropped.
    const std::atomic<bool>* Cancel = nullptr;
    // Empty: the proxy named by the environment (http_proxy, https_proxy, no_proxy), if any.
    QString Proxy;
    QString ProxyUser; // sent to the proxy only when not empty
    QString ProxyPassword;
    // Certificates of trusted authorities (PEM); empty: the system's store.
    QString CaFile;
    // The body is held in memory: a server that declares or sends more than this ends the
    // transfer (text 123) instead of exhausting the memory. Far above any update file.
    qint64 MaxBytes = qint64(1) << 30;
};

enum class THttpOutcome {
    hoOk,
    hoBadAddress,        // 118
    hoSetupFailed,       // 119
    hoConnectFailed,     // 120
    hoNoResponse,        // 121
    hoBadStatus,         // 122
    hoProxyAuthRequired, // 407: the proxy wants (other) credentials; text 122
    hoReadFailed,        // 123
    hoCancelled          // 138
};

struct THttpResult {
    THttpOutcome Outcome = THttpOutcome::hoSetupFailed;
    long Status = 0; // the HTTP status code when one arrived
    QByteArray Body;
    QString ErrorText;    // empty on success
    QString FinalAddress; // the address the body came from, after redirects
    // True when the address asked for and every address a redirect led to were https://.
    bool OverHttps = false;
    bool Ok() const { return Outcome == THttpOutcome::hoOk; }
};

// A GET of the whole body into memory over http or https, following a bounded number of
// redirects. Certificates are always verified.
THttpResult HttpGet(const THttpRequest& request);
