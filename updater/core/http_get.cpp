/*
 * Performs one blocking HTTP or HTTPS GET with libcurl and returns the body in memory together
 * with an outcome, a status and an error text. One TTransfer is shared by the three callbacks: the
 * prerequest callback tracks whether every request of a redirect chain used https, the write
 * callback gathers the body under the size limit, and the progress callback reports progress and
 * checks for cancellation. After the transfer, the flags set by the callbacks, the proxy status,
 * the curl code and the HTTP status are checked in a fixed order, and the first match decides the
 * outcome.
 */
#include "updater/core/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// OverHttps starts true and is only ever cleared; a single plain or unknown request in the chain
// clears it for good.
struct TTransfer {
    const THttpRequest* Request = nullptr;
    CURL* Handle = nullptr;
    QByteArray Body;
    bool Cancelled = false;
    bool TooLarge = false;
    bool OverHttps = true;
};

// A case-insensitive prefix test; a null URL is not https.
bool HttpsUrl(const char* url) {
    return url && qstrnicmp(url, "https://", 8) == 0;
}

// Called before every request of the transfer, the first and each one a redirect leads to.
int BeforeRequest(void* user, char*, char*, int, int) {
    auto* transfer = static_cast<TTransfer*>(user);
    char* url = nullptr;
    // If the URL of the request cannot be read, the request counts as not https. The callback
    // never blocks a request; it only records.
    if (curl_easy_getinfo(transfer->Handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK ||
        !HttpsUrl(url))
        transfer->OverHttps = false;
    return CURL_PREREQFUNC_OK;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    // Returning fewer bytes than offered makes libcurl abort with a write error. TooLarge records
    // that the size limit was the cause. For example, with MaxBytes 1000, a body of 900 and a
    // 200-byte chunk, the chunk is refused.
    if (transfer->Body.size() + qint64(size * count) > transfer->Request->MaxBytes) {
        transfer->TooLarge = true;
        return 0;
    }
    transfer->Body.append(data, qsizetype(size * count));
    return size * count;
}

int Progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<TTransfer*>(user);
    // A nonzero return aborts the transfer; Cancelled lets HttpGet report a cancellation instead
    // of the callback error libcurl returns.
    if (transfer->Request->Cancel && transfer->Request->Cancel->load()) {
        transfer->Cancelled = true;
        return 1;
    }
    // Progress is reported only after some bytes have arrived; total is 0 when the server gave no
    // length.
    if (transfer->Request->Progress && received > 0)
        transfer->Request->Progress(qint64(received), qint64(total));
    return 0;
}

THttpResult Failure(THttpOutcome outcome, const QString& text, long status = 0) {
    THttpResult result;
    result.Outcome = outcome;
    result.ErrorText = text;
    result.Status = status;
    return result;
}

// The detailed message from the error buffer is preferred, and libcurl's generic text for the code
// is the fallback.
QString CurlText(CURLcode code, const char* detail) {
    return detail && *detail ? QString::fromUtf8(detail)
                             : QString::fromUtf8(curl_easy_strerror(code));
}

QString BadStatusText() {
    return QStringLiteral("Failed to receive a valid HTTP response from the server.  "
                          "(Check download URL in script!)");
}

// Parses the address with libcurl's URL parser and accepts only the http or https scheme with a
// non-empty host, so malformed addresses are refused before a handle is made.
bool ValidAddress(const QString& address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, address.toUtf8().constData(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    char* host = nullptr;
    const bool ok = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                    (qstrcmp(scheme, "http") == 0 || qstrcmp(scheme, "https") == 0) && host &&
                    *host;
    curl_free(scheme);
    curl_free(host);
    return ok;
}

} // namespace

THttpResult HttpGet(const THttpRequest& request) {
    static std::once_flag initialised;
    // curl_global_init is not thread-safe, so it runs exactly once per process.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    if (!ValidAddress(request.Address))
        return Failure(
            THttpOutcome::hoBadAddress,
            QStringLiteral("An error occurred parsing the url: %1").arg(request.Address));

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return Failure(THttpOutcome::hoSetupFailed,
                       QStringLiteral("An error occurred while attempting to download the file, "
                                      "Error:%1")
                           .arg(QStringLiteral("unable to start the transfer")));

    TTransfer transfer;
    transfer.Request = &request;
    transfer.Handle = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        curl_slist_free_all);
    // The no-cache headers ask proxies and caches for a fresh copy rather than a stored one.
    for (const char* header : {"Accept: */*", "Cache-Control: no-cache", "Pragma: no-cache"})
        headers.reset(curl_slist_append(headers.release(), header));

    // These byte arrays stay alive until the transfer ends, because the options below point into
    // them.
    const QByteArray address = request.Address.toUtf8();
    const QByteArray user = request.User.toUtf8();
    const QByteArray password = request.Password.toUtf8();
    const QByteArray referrer = request.Referrer.toUtf8();
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // Both the first request and every redirect are limited to http and https.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // Update servers redirect once or twice; a longer chain is a loop or a detour.
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, BeforeRequest);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Tolvar");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    // The transfer aborts if it runs below 1 byte per second for 60 seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    // No signals are used for timeouts, so the call can run on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl refuses early when the server announces a larger size; WriteBody enforces the same
    // limit when no size is given.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.MaxBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    if (!request.User.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        // Credentials go to the named server only, never to a server a redirect points at.
        curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (!request.Referrer.isEmpty())
        curl_easy_setopt(h, CURLOPT_REFERER, referrer.constData());
    const QByteArray caFile = request.CaFile.toLocal8Bit();
    if (!request.CaFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    // Without CURLOPT_PROXY libcurl takes the proxy from the environment.
    const QByteArray proxy = request.Proxy.toUtf8();
    const QByteArray proxyUser = request.ProxyUser.toUtf8();
    const QByteArray proxyPassword = request.ProxyPassword.toUtf8();
    if (!request.Proxy.isEmpty())
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
    if (!request.ProxyUser.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A refused tunnel (https through the proxy) shows only in the CONNECT code.
    long connectStatus = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectStatus);

    // Cancellation is checked first because a cancelled transfer ends with a callback error code
    // that would otherwise be taken for a read failure.
    if (transfer.Cancelled)
        return Failure(THttpOutcome::hoCancelled, QStringLiteral("Aborting transfer"), status);
    if (status == 407 || connectStatus == 407)
        return Failure(THttpOutcome::hoProxyAuthRequired, BadStatusText(), 407);
    // Checked before the switch because WriteBody's refusal shows up only as a generic write error
    // code.
    if (transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return Failure(
            THttpOutcome::hoReadFailed,
            QStringLiteral("An error occurred while downloading the file, Error:%1")
                .arg(QStringLiteral("the file is larger than %1 bytes").arg(request.MaxBytes)),
            status);
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Failure(
            THttpOutcome::hoBadAddress,
            QStringLiteral("An error occurred parsing the url: %1").arg(request.Address));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_LOGIN_DENIED:
        return Failure(THttpOutcome::hoConnectFailed,
                       QStringLiteral("An error occurred connecting to the server, Error:%1")
                           .arg(CurlText(code, errorBuffer)),
                       status);
    default:
        // A status of 0 means no HTTP response arrived at all.
        if (status == 0)
            return Failure(THttpOutcome::hoNoResponse,
                           QStringLiteral("Failed to receive a valid response from the server. "
                                          "(Check download URL in script!)"));
        return Failure(THttpOutcome::hoReadFailed,
                       QStringLiteral("An error occurred while downloading the file, Error:%1")
                           .arg(CurlText(code, errorBuffer)),
                       status);
    }
    // Only 2xx counts as success; redirects were already followed, so a 3xx here means following
    // them stopped.
    if (status < 200 || status > 299)
        return Failure(THttpOutcome::hoBadStatus, BadStatusText(), status);
    char* finalUrl = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &finalUrl);
    THttpResult result;
    result.Outcome = THttpOutcome::hoOk;
    result.Status = status;
    result.Body = std::move(transfer.Body);
    result.FinalAddress = finalUrl ? QString::fromUtf8(finalUrl) : request.Address;
    // The body counts as received over https only when the address, the final address and every
    // request in between used https.
    result.OverHttps = transfer.OverHttps && HttpsUrl(address.constData()) && HttpsUrl(finalUrl);
    return result;
}
