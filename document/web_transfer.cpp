/*
 * Wraps one libcurl easy handle for web share requests. A caller runs Reset, then sets headers,
 * quote commands, an upload source or a sink, and finally calls Perform. During the transfer
 * libcurl calls the static callbacks with this object as user data. They hash and count received
 * bytes, write the body to the sink or collect it, keep the header lines of the last response,
 * report progress, honour stop requests and pass trace lines through redaction. Perform turns
 * libcurl's result and the flags the callbacks set into a TTransferResult. RedactTraceLine and
 * UriEncode are helpers for logging and S3 paths.
 */
#include "document/web_transfer.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QRegularExpression>
#include <mutex>

#include "foundation/debug_log.h"

// Kept behind a pointer, so the header only declares the type. Reset resets both hashes and
// Perform reads them.
struct TCurlRequest::THashes {
    QCryptographicHash Md5{QCryptographicHash::Md5};
    QCryptographicHash Sha256{QCryptographicHash::Sha256};
};

namespace {

// curl_global_init has to run once before easy handles are used; call_once makes the first request
// object do it, whichever thread gets there first.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Prefers libcurl's specific message from the error buffer and falls back to the generic text for
// the code.
QString CurlText(CURLcode code, const char* detail) {
    return detail && *detail ? QString::fromUtf8(detail).trimmed()
                             : QString::fromUtf8(curl_easy_strerror(code));
}

} // namespace

TCurlRequest::TCurlRequest() {
    GlobalInit();
    fHandle = curl_easy_init();
    fHashes = new THashes;
}

TCurlRequest::~TCurlRequest() {
    if (fHandle)
        curl_easy_cleanup(fHandle);
    // Frees every header and quote list still held since the last Reset.
    for (curl_slist* list : fLists)
        curl_slist_free_all(list);
    delete fHashes;
}

void TCurlRequest::Reset(const QString& caFile) {
    // curl_easy_reset clears options but keeps open connections and caches, so the next request
    // can reuse the connection.
    curl_easy_reset(fHandle);
    // The lists are freed only after the reset, because until then the handle's options still
    // pointed at them.
    for (curl_slist* list : fLists)
        curl_slist_free_all(list);
    fLists.clear();
    fSink = nullptr;
    fSource = nullptr;
    // All per-request state is cleared, so flags, body, headers and hashes from an earlier request
    // cannot leak into the next result.
    fSinkFailed = fSourceFailed = fCancelled = false;
    fBody.clear();
    fHeaders.clear();
    fReceived = 0;
    fIsHttp = false;
    // An empty error buffer lets CurlText tell a fresh message from none.
    fErrorBuffer[0] = 0;
    fHashes->Md5.reset();
    fHashes->Sha256.reset();

    CURL* h = fHandle;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, fErrorBuffer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    fCaFile = caFile.toLocal8Bit();
    // An empty caFile leaves libcurl's default certificate store in place.
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, fCaFile.constData());
    // A connection must be made within 30 seconds.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled server ends the transfer instead of hanging the program.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Kestrova");
    // Every callback gets this object as its user pointer, and each static callback casts it back.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    // Progress reporting must be on, or the xferinfo callback, and with it the StopRequested
    // check, would never run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // libcurl's trace carries the FTP password and the request signatures: it goes to the log
    // only through the filter below, and only when the log is kept at all.
    if (DebugLogKept()) {
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnTrace);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    }
}

void TCurlRequest::SetHeaders(const QStringList& headers) {
    curl_slist* list = nullptr;
    for (const QString& header : headers)
        list = curl_slist_append(list, header.toUtf8().constData());
    // libcurl uses the list in place during the transfer, so it is kept in fLists until the next
    // Reset or destruction.
    fLists.push_back(list);
    curl_easy_setopt(fHandle, CURLOPT_HTTPHEADER, list);
}

void TCurlRequest::SetQuote(int option, const QStringList& commands) {
    curl_slist* list = nullptr;
    for (const QString& command : commands)
        list = curl_slist_append(list, command.toUtf8().constData());
    fLists.push_back(list);
    // option is a libcurl list option passed as an int; the list is owned in the same way as the
    // headers.
    curl_easy_setopt(fHandle, static_cast<CURLoption>(option), list);
}

void TCurlRequest::SetUpload(QIODevice* source, qint64 size) {
    fSource = source;
    curl_easy_setopt(fHandle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(fHandle, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(fHandle, CURLOPT_READDATA, this);
    curl_easy_setopt(fHandle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
}

void TCurlRequest::SetSink(QIODevice* sink) {
    // With a null sink the body is collected in fBody.
    fSink = sink;
}

void TCurlRequest::SetHttp() {
    fIsHttp = true;
}

size_t TCurlRequest::OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TCurlRequest*>(user);
    // Every received byte is hashed and counted, error bodies included, so Md5, Sha256 and
    // Received describe the whole response body and not only what reached the sink.
    const size_t bytes = size * count;
    const QByteArrayView view(data, qsizetype(bytes));
    self->fHashes->Md5.addData(view);
    self->fHashes->Sha256.addData(view);
    self->fReceived += qint64(bytes);
    // An HTTP error's body explains the error: it is kept for that, never written where the
    // file was to go.
    long status = 0;
    curl_easy_getinfo(self->fHandle, CURLINFO_RESPONSE_CODE, &status);
    // fIsHttp limits this test to HTTP, where the code read is an HTTP status; for FTP it is the
    // server's reply code, which this test does not judge.
    const bool errorBody = status >= 300 && self->fIsHttp;
    if (self->fSink && !errorBody) {
        if (self->fSink->write(data, qint64(bytes)) != qint64(bytes)) {
            self->fSinkFailed = true;
            // Returning less than bytes makes libcurl abort with a write error, and fSinkFailed
            // lets Perform report the sink's own error instead.
            return 0;
        }
    } else {
        // Collected here when no sink was set, or when the chunk belongs to an HTTP error body.
        self->fBody.append(data, qsizetype(bytes));
    }
    return bytes;
}

size_t TCurlRequest::OnRead(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TCurlRequest*>(user);
    // With no source, returning 0 ends the upload at once.
    if (!self->fSource)
        return 0;
    const qint64 got = self->fSource->read(data, qint64(size * count));
    // read returns -1 on error; CURL_READFUNC_ABORT stops the transfer and fSourceFailed lets
    // Perform name the reason. A short read passes on what was read, and 0 ends the upload.
    if (got < 0) {
        self->fSourceFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(got);
}

size_t TCurlRequest::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TCurlRequest*>(user);
    const size_t bytes = size * count;
    // Latin-1 maps every byte to a character, so no header byte is lost.
    QString line = QString::fromLatin1(data, qsizetype(bytes));
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    // A new status line starts the headers of the next response (after a 100 Continue).
    if (line.startsWith(QLatin1String("HTTP/")))
        self->fHeaders.clear();
    // Every line is kept, including the status line and the empty line that ends the headers.
    self->fHeaders << line;
    return bytes;
}

int TCurlRequest::OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                             curl_off_t ulnow) {
    auto* self = static_cast<TCurlRequest*>(user);
    // A nonzero return makes libcurl abort the transfer, and fCancelled lets Perform report
    // "Cancelled." instead of libcurl's code. The check comes first, so stopping works even when
    // no Progress callback is set.
    if (self->StopRequested && self->StopRequested()) {
        self->fCancelled = true;
        return 1;
    }
    if (self->Progress) {
        // Upload figures are reported whenever any are known; download figures only once bytes
        // have arrived; nothing when both are zero.
        if (ulnow > 0 || ultotal > 0)
            self->Progress(qint64(ulnow), qint64(ultotal));
        else if (dlnow > 0)
            self->Progress(qint64(dlnow), qint64(dltotal));
    }
    return 0;
}

int TCurlRequest::OnTrace(CURL*, curl_infotype type, char* data, size_t size, void*) {
    // Only informational text and header lines are logged; payload data is dropped, and every
    // logged line passes through RedactTraceLine.
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    const char* arrow = type == CURLINFO_HEADER_OUT  ? "> "
                        : type == CURLINFO_HEADER_IN ? "< "
                                                     : "* ";
    const QString text = QString::fromUtf8(data, qsizetype(size));
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    // One trace call can carry several lines; each is redacted and logged on its own, and empty
    // ones are dropped.
    for (const QString& line : text.split(lineEnd, Qt::SkipEmptyParts))
        DebugLog(QStringLiteral("curl ") + QLatin1String(arrow) + RedactTraceLine(line));
    return 0;
}

QString TCurlRequest::ResponseHeader(const QString& name) const {
    QString value;
    // All lines are scanned, so the last match wins. Since OnHeader clears the list at each status
    // line, only the final response's headers are searched.
    for (const QString& line : fHeaders) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            value = line.mid(colon + 1).trimmed();
    }
    return value;
}

TTransferResult TCurlRequest::Perform() {
    TTransferResult r;
    const CURLcode code = curl_easy_perform(fHandle);
    r.CurlCode = int(code);
    curl_easy_getinfo(fHandle, CURLINFO_RESPONSE_CODE, &r.Status);
    curl_off_t declared = -1;
    // DeclaredSize stays -1 when libcurl cannot report a length.
    if (curl_easy_getinfo(fHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK)
        r.DeclaredSize = declared;
    r.Received = fReceived;
    r.Md5 = fHashes->Md5.result();
    r.Sha256 = fHashes->Sha256.result();
    // The flags are checked before libcurl's code because each explains an abort better than the
    // generic code libcurl returns for it. Ok reflects only libcurl's result: an HTTP error status
    // that libcurl did not fail on leaves Ok true, with the status in Status.
    if (fCancelled) {
        r.Cancelled = true;
        r.Error = QStringLiteral("Cancelled.");
    } else if (fSinkFailed) {
        r.Error = QStringLiteral("The download could not be written: ") +
                  (fSink ? fSink->errorString() : QString());
    } else if (fSourceFailed) {
        r.Error = QStringLiteral("The file to upload could not be read: ") +
                  (fSource ? fSource->errorString() : QString());
    } else if (code != CURLE_OK) {
        r.Error = CurlText(code, fErrorBuffer);
        // NotFound comes only from libcurl's code; an HTTP status is not mapped to it here.
        r.NotFound = code == CURLE_REMOTE_FILE_NOT_FOUND;
    } else {
        r.Ok = true;
    }
    return r;
}

QString RedactTraceLine(const QString& line) {
    // Keeps the PASS command word and replaces its argument: "PASS secret" becomes "PASS ****".
    static const QRegularExpression pass(QStringLiteral("^(\\s*PASS)\\s.*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Header names are matched without case and only the value is replaced: "Authorization:
    // AWS4-HMAC-SHA256 ..." becomes "Authorization: ****".
    static const QRegularExpression header(
        QStringLiteral("^(\\s*(?:Authorization|Proxy-Authorization|X-Amz-Security-Token|"
                       "Cookie|Set-Cookie)\\s*:).*$"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = line;
    out.replace(pass, QStringLiteral("\\1 ****"));
    out.replace(header, QStringLiteral("\\1 ****"));
    return out;
}

QByteArray UriEncode(const QString& text, bool keepSlash) {
    // Every byte that is not unreserved becomes "%" and two uppercase hex digits: "a b" gives
    // "a%20b", and "é" (UTF-8 C3 A9) gives "%C3%A9".
    static const char* hex = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                                c == '~';
        // With keepSlash set, "/" stays as path separators; otherwise it becomes %2F.
        if (unreserved || (keepSlash && c == '/')) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
