#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "document/web_share_transport.h"

#include <curl/curl.h>

class QIODevice;

// One libcurl easy handle with the settings every web share request shares: certificates are
// always verified, libcurl's own trace reaches the log only with passwords and signatures
// blotted out, progress is reported and a stop request ends the transfer. The handle keeps
// its connection between requests.
class TCurlRequest {
public:
    TCurlRequest();
    ~TCurlRequest();
    TCurlRequest(const TCurlRequest&) = delete;
    TCurlRequest& operator=(const TCurlRequest&) = delete;

    // Clears every option of the last request (the connection stays) and sets the shared ones.
    void Reset(const QString& caFile);
    CURL* Handle() const { return fHandle; }

    // Keeps the list alive until the next Reset.
    void SetHeaders(const QStringList& headers);
    void SetQuote(int option, const QStringList& commands);
    // Uploads this many bytes read from source.
    void SetUpload(QIODevice* source, qint64 size);
    // The body goes to sink, or is collected in Body() when sink is null.
    void SetSink(QIODevice* sink);
    // An HTTP request: a body that comes with an error status goes to Body(), not the sink.
    void SetHttp();

    TTransferResult Perform();

    const QByteArray& Body() const { return fBody; }
    // The response's header lines, without line ends.
    const QStringList& ResponseHeaders() const { return fHeaders; }
    // The value of the last response header of that name, or empty.
    QString ResponseHeader(const QString& name) const;

    std::function<void(qint64 done, qint64 total)> Progress;
    std::function<bool()> StopRequested;

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);
    static size_t OnRead(char* data, size_t size, size_t count, void* user);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                          curl_off_t ulnow);
    static int OnTrace(CURL* handle, curl_infotype type, char* data, size_t size, void* user);

    CURL* fHandle = nullptr;
    std::vector<curl_slist*> fLists;
    QIODevice* fSink = nullptr;
    QIODevice* fSource = nullptr;
    bool fSinkFailed = false;
    bool fSourceFailed = false;
    bool fCancelled = false;
    bool fIsHttp = false;
    QByteArray fBody;
    QStringList fHeaders;
    qint64 fReceived = 0;
    QByteArray fCaFile;
    char fErrorBuffer[CURL_ERROR_SIZE] = {};
    struct THashes;
    THashes* fHashes = nullptr;
};

// One line of libcurl's trace as it may be logged: the argument of PASS and the values of
// credential headers are replaced by stars.
QString RedactTraceLine(const QString& line);

// RFC 3986 percent-encoding of every byte of the UTF-8 text except the unreserved characters
// (and "/" when keepSlash), as S3 signing wants it.
QByteArray UriEncode(const QString& text, bool keepSlash);
