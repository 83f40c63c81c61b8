/*
 * Connects the web share to one S3 bucket over HTTPS and carries out its file operations as signed
 * REST requests. The constructor checks the site settings once; every request then passes through
 * Send, which refuses to run while a site error is set. Send configures the shared TCurlRequest,
 * performs it, and turns any non-2xx answer into an error built from the S3 error document. List
 * pages through ListObjectsV2 answers and caches the result; GetBucketList, Fileexists and Dir
 * read that cache, and successful Put and Delete calls mark it stale. The parsers and URL builders
 * are static or const, so they can be used without sending anything.
 */
#include "document/amazon_s3.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>

#include "document/web_share_names.h"
#include "document/web_transfer.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/utils.h"

namespace {

// Sent as the x-amz-content-sha256 value by every request here that carries no body (HEAD, GET,
// DELETE).
const QByteArray kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Content-Type sent with each object upload in Put.
const QString kContentType = QStringLiteral("application/kestrova");
// Age in seconds after which GetBucketList lists the bucket again instead of reusing fFileList.
constexpr int kListingLifetimeSeconds = 60;

// A failed result carrying only an error text; used when a request is refused before anything is
// sent.
TTransferResult Refused(const QString& why) {
    TTransferResult r;
    r.Error = why;
    return r;
}

// Bucket names are 3 to 63 characters of lower-case letters, digits, '.' and '-', with no '.' or
// '-' at either end and no "..". For example "my-docs" passes, while "My-docs", "-docs" and "a..b"
// fail.
bool ValidBucket(const QString& bucket) {
    if (bucket.size() < 3 || bucket.size() > 63)
        return false;
    for (const QChar c : bucket) {
        const bool ok =
            (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
        if (!ok)
            return false;
    }
    return bucket.front() != u'.' && bucket.front() != u'-' && bucket.back() != u'.' &&
           bucket.back() != u'-' && !bucket.contains(QLatin1String(".."));
}

// A region must be non-empty and may use only lower-case letters, digits and '-'. It is passed
// into the libcurl SigV4 option and into the CreateBucket body.
bool ValidRegion(const QString& region) {
    if (region.isEmpty())
        return false;
    return std::all_of(region.begin(), region.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

// Formats a UTC time as the local short date and long time, going through DateTimeToSerial. An
// invalid time gives an empty string.
QString LocalText(const QDateTime& utc) {
    if (!utc.isValid())
        return QString();
    const double serial = DateTimeToSerial(utc);
    return LocaleShortDate(serial) + u' ' + LocaleLongTime(serial);
}

// Reads the text of the current element and of everything inside it.
QString Text(QXmlStreamReader& xml) {
    return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

// Hashes the whole device and sets *ok to whether addData could read it.
QByteArray HashHex(QIODevice& device, QCryptographicHash::Algorithm algorithm, bool* ok) {
    QCryptographicHash hash(algorithm);
    *ok = hash.addData(&device);
    // Rewinds the device so that a later reader, such as the upload in Put, starts again at the
    // first byte.
    device.seek(0);
    return hash.result().toHex();
}

} // namespace

// Tries ISO 8601 with milliseconds first, as listing entries use it, then RFC 2822, then a fixed
// English pattern read with the C locale. The result is always UTC, or an invalid QDateTime when
// no form matches.
QDateTime ParseS3Time(const QString& text) {
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
    if (!t.isValid()) {
        // The fallback pattern has no zone field, so a trailing " GMT" is removed and the parsed
        // time is then declared UTC.
        QString body = text.trimmed();
        if (body.endsWith(QLatin1String(" GMT")))
            body.chop(4);
        t = QLocale::c().toDateTime(body, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
        if (t.isValid())
            t.setTimeZone(QTimeZone::utc());
    }
    return t.isValid() ? t.toUTC() : QDateTime();
}

// Splits the endpoint into scheme, lower-cased host and port, then records in fSiteError the first
// problem with the site, if there is one. Any request made while that error is set is refused.
TAmazonS3::TAmazonS3(TS3Site site)
    : fSite(std::move(site)), fRequest(std::make_unique<TCurlRequest>()) {
    const QUrl url(fSite.Endpoint.trimmed(), QUrl::StrictMode);
    fScheme = url.scheme().toLower();
    fHost = url.host(QUrl::FullyEncoded).toLower();
    // -1 when the endpoint names no port; HostPart then adds none.
    fPort = url.port(-1);
    // The checks run in this order: endpoint or bucket missing, endpoint not a bare https host
    // (with an optional port and at most a "/" path), region, bucket name, missing keys, and an
    // access key containing ':' or a newline. Only the first failure is kept.
    if (fSite.Endpoint.trimmed().isEmpty() || fSite.Bucket.isEmpty())
        fSiteError = QStringLiteral("The web share's S3 bucket is not configured (endpoint, "
                                    "region, bucket and access key in the WebShare options).");
    else if (!url.isValid() || fScheme != QLatin1String("https") || fHost.isEmpty() ||
             !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u'/') ||
             url.hasQuery() || url.hasFragment())
        fSiteError = QStringLiteral("The S3 endpoint \"%1\" must be https:// and a host name, "
                                    "with a port if need be.")
                         .arg(fSite.Endpoint);
    else if (!ValidRegion(fSite.Region))
        fSiteError = QStringLiteral("\"%1\" is not a valid S3 region.").arg(fSite.Region);
    else if (!ValidBucket(fSite.Bucket))
        fSiteError = QStringLiteral("\"%1\" is not a valid S3 bucket name.").arg(fSite.Bucket);
    else if (fSite.AccessKey.isEmpty() || fSite.SecretKey.isEmpty())
        fSiteError = QStringLiteral("The web share's S3 access key or secret key is missing.");
    else if (fSite.AccessKey.contains(u':') || fSite.AccessKey.contains(u'\n'))
        fSiteError = QStringLiteral("The S3 access key is not valid.");
}

TAmazonS3::~TAmazonS3() = default;

// Copies the site error into *why even when it is empty, so the caller always gets a defined text.
bool TAmazonS3::Valid(QString* why) const {
    if (why)
        *why = fSiteError;
    return fSiteError.isEmpty();
}

QString TAmazonS3::Describe() const {
    return QStringLiteral("s3://%1 at %2").arg(fSite.Bucket, fSite.Endpoint);
}

// Adds the bucket as a subdomain unless path-style is set, and appends any explicit port. For
// example, bucket "docs", host "h" and port 9000 give "docs.h:9000"; with PathStyle they give
// "h:9000".
QString TAmazonS3::HostPart(bool withBucket) const {
    QString host = fHost;
    if (withBucket && !fSite.PathStyle)
        host = fSite.Bucket + u'.' + host;
    if (fPort > 0)
        host += u':' + QString::number(fPort);
    return host;
}

// The key is encoded here with UriEncode because libcurl signs the path exactly as it is given.
QByteArray TAmazonS3::ObjectUrl(const QString& key) const {
    QByteArray url = "https://" + HostPart(true).toUtf8() + '/';
    if (fSite.PathStyle)
        url += fSite.Bucket.toUtf8() + '/';
    return url + UriEncode(key, false);
}

// With path-style the URL ends in "/bucket" with no trailing slash; otherwise it is just "/" on
// the bucket's own host name.
QByteArray TAmazonS3::BucketUrl(const QList<QPair<QString, QString>>& query) const {
    QByteArray url = "https://" + HostPart(true).toUtf8() +
                     (fSite.PathStyle ? '/' + fSite.Bucket.toUtf8() : QByteArray("/"));
    if (!query.isEmpty())
        url += '?' + CanonicalQuery(query);
    return url;
}

// Encodes each name and value and then sorts the pairs, which is the order SigV4 needs in the
// canonical query. For example, (max-keys, 100) and (list-type, 2) give
// "list-type=2&max-keys=100".
QByteArray TAmazonS3::CanonicalQuery(QList<QPair<QString, QString>> query) {
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto& [name, value] : query)
        encoded.append({UriEncode(name, false), UriEncode(value, false)});
    // The pairs are sorted by encoded name, with ties broken by encoded value, so the URL matches
    // the string that libcurl signs.
    std::sort(encoded.begin(), encoded.end());
    QByteArray out;
    for (const auto& [name, value] : encoded) {
        if (!out.isEmpty())
            out += '&';
        out += name + '=' + value;
    }
    return out;
}

// The single path for every S3 request. It builds the libcurl request, signs it with the site's
// keys, and maps the HTTP status onto the fields of TTransferResult. The result's ETag is filled
// from the response headers whether or not the request succeeds.
TTransferResult TAmazonS3::Send(const char* method, const QByteArray& url, QIODevice* body,
                                qint64 size, const QByteArray& sha256Hex,
                                const QStringList& headers, QIODevice* sink, const QString& what) {
    // Refusal happens before the shared request is touched, so a bad site never reaches the
    // network.
    if (!fSiteError.isEmpty())
        return Refused(fSiteError);
    // The request object is reused across calls, so it is reset, with the site's CA file, before
    // each one.
    fRequest->Reset(fSite.CAFile);
    fRequest->Progress = Progress;
    fRequest->StopRequested = StopRequested;
    fRequest->SetHttp();
    CURL* h = fRequest->Handle();
    // Limits libcurl to https for this transfer, in line with the check on the endpoint scheme.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // The SigV4 provider string names the region and the "s3" service, for example
    // "aws:amz:eu-west-1:s3".
    const QByteArray sigv4 = "aws:amz:" + fSite.Region.toUtf8() + ":s3";
    curl_easy_setopt(h, CURLOPT_AWS_SIGV4, sigv4.constData());
    const QByteArray user = fSite.AccessKey.toUtf8();
    const QByteArray secret = fSite.SecretKey.toUtf8();
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, secret.constData());
    // Signed requests are not sent on to another address.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    QStringList all = headers;
    // libcurl does not hash the body, so the caller's hex SHA-256 is sent as this header and is
    // signed along with the others.
    all << QStringLiteral("x-amz-content-sha256: ") + QString::fromLatin1(sha256Hex);
    const QByteArray verb(method);
    if (verb == "PUT") {
        // A PUT with no body device uploads zero bytes; CreateBucket for us-east-1 relies on this.
        fRequest->SetUpload(body, body ? size : 0);
    } else if (verb == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (verb != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
    }
    fRequest->SetHeaders(all);
    fRequest->SetSink(sink);
    TTransferResult r = fRequest->Perform();
    // Stored before the status is examined, so LastCmdResult reports the last answer even when it
    // was an error.
    fLastStatus = r.Status;
    r.ETag = fRequest->ResponseHeader(QStringLiteral("ETag"));
    // A transport failure, where no HTTP exchange finished, is returned as TCurlRequest reported
    // it.
    if (!r.Ok)
        return r;
    if (r.Status >= 200 && r.Status < 300)
        return r;
    // An HTTP answer outside 2xx becomes a failure. 404 sets NotFound, and 412 or 409 sets
    // Conflict, which is how conditional writes in Put and Delete report a lost race.
    r.Ok = false;
    r.NotFound = r.Status == 404;
    // 409 is what S3 answers when two conditional writes of one key meet.
    r.Conflict = r.Status == 412 || r.Status == 409;
    // An answer with an S3 error body adds "(Code: Message)" to the text, for example "Upload a:
    // the S3 service answered 412 (Code: Message)". When the body is not an error document, the
    // text stops after the status.
    const QString detail = ErrorText(fRequest->Body());
    r.Error = QStringLiteral("%1: the S3 service answered %2%3")
                  .arg(what)
                  .arg(r.Status)
                  .arg(detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + u')');
    return r;
}

// Checks the bucket with HEAD and creates it when the answer is 404. The caller gets the result of
// the second HEAD, so a failed creation shows up as that HEAD failing.
TTransferResult TAmazonS3::Open() {
    if (!fSiteError.isEmpty())
        return Refused(fSiteError);
    TTransferResult r = Send("HEAD", BucketUrl(), nullptr, 0, kEmptySha256, {}, nullptr,
                             QStringLiteral("Bucket ") + fSite.Bucket);
    if (r.NotFound) {
        // The creation result is not used here; the HEAD that follows decides success.
        CreateBucket();
        r = Send("HEAD", BucketUrl(), nullptr, 0, kEmptySha256, {}, nullptr,
                 QStringLiteral("Bucket ") + fSite.Bucket);
    }
    return r;
}

// Outside us-east-1, S3 needs a LocationConstraint naming the region; for us-east-1 the body stays
// empty and its hash is that of no bytes.
TTransferResult TAmazonS3::CreateBucket() {
    QByteArray body;
    if (fSite.Region != QLatin1String("us-east-1"))
        body = "<CreateBucketConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
               "<LocationConstraint>" +
               fSite.Region.toUtf8() + "</LocationConstraint></CreateBucketConfiguration>";
    // The buffer reads the local body array and must outlive Send, which reads from it during the
    // upload.
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    return Send("PUT", BucketUrl(), &buffer, body.size(),
                QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex(), {}, nullptr,
                QStringLiteral("Create bucket ") + fSite.Bucket);
}

TTransferResult TAmazonS3::DeleteBucket() {
    return Send("DELETE", BucketUrl(), nullptr, 0, kEmptySha256, {}, nullptr,
                QStringLiteral("Delete bucket ") + fSite.Bucket);
}

// Lists the account's buckets with a GET on the bare endpoint host, so neither the bucket nor
// path-style applies.
TTransferResult TAmazonS3::ListBuckets(std::vector<TBucketInfo>& buckets) {
    buckets.clear();
    // HostPart(false) leaves the bucket out of the host, and the path is only "/".
    QByteArray url = "https://" + HostPart(false).toUtf8() + '/';
    TTransferResult r =
        Send("GET", url, nullptr, 0, kEmptySha256, {}, nullptr, QStringLiteral("List buckets"));
    if (r.Ok && !ParseBuckets(fRequest->Body(), buckets, &r.Error))
        r.Ok = false;
    return r;
}

// Collects every key in the bucket, following continuation tokens page by page. On success it also
// replaces the cache and stamps its time. On failure the cache is left unchanged, but files may
// already hold the pages read before the error.
TTransferResult TAmazonS3::List(std::vector<TFileInfo>& files) {
    files.clear();
    QString token;
    for (;;) {
        QList<QPair<QString, QString>> query{{QStringLiteral("list-type"), QStringLiteral("2")}};
        // Without this, each page holds as many keys as the server chooses to send.
        if (ListPageSize > 0)
            query.append({QStringLiteral("max-keys"), QString::number(ListPageSize)});
        if (!token.isEmpty())
            query.append({QStringLiteral("continuation-token"), token});
        TTransferResult r = Send("GET", BucketUrl(query), nullptr, 0, kEmptySha256, {}, nullptr,
                                 QStringLiteral("List ") + fSite.Bucket);
        if (!r.Ok)
            return r;
        std::vector<TFileInfo> page;
        bool truncated = false;
        QString next;
        if (!ParseListing(fRequest->Body(), page, truncated, next, &r.Error)) {
            r.Ok = false;
            return r;
        }
        for (TFileInfo& info : page) {
            // Keys that ValidRemoteName rejects are dropped from the result and logged
            // HTML-escaped, so they never reach the rest of the web share.
            if (ValidRemoteName(info.Name))
                files.push_back(std::move(info));
            else
                DebugLog(QStringLiteral("Web share listing: passed over the key \"%1\"")
                             .arg(info.Name.toHtmlEscaped()));
        }
        if (!truncated)
            break;
        // A truncated page with no new token would make the loop repeat the same request forever,
        // so it ends as an error that gives the count gathered so far.
        if (next.isEmpty() || next == token) {
            r.Ok = false;
            r.Error = QStringLiteral("The listing of %1 does not go on past %2 files.")
                          .arg(fSite.Bucket)
                          .arg(files.size());
            return r;
        }
        token = next;
    }
    // The cache is written only after every page has arrived, so it never holds half a listing.
    fFileList = files;
    fLastGetBucketTime = QDateTime::currentDateTimeUtc();
    TTransferResult ok;
    ok.Ok = true;
    // The returned status is the one from the last page's request.
    ok.Status = fLastStatus;
    return ok;
}

// Downloads an object into sink and checks its MD5 against the ETag whenever the ETag can be one.
TTransferResult TAmazonS3::Get(const QString& name, QIODevice& sink) {
    QString why;
    if (!ValidRemoteName(name, &why))
        return Refused(why);
    TTransferResult r = Send("GET", ObjectUrl(name), nullptr, 0, kEmptySha256, {}, &sink,
                             QStringLiteral("Download ") + name);
    if (!r.Ok)
        return r;
    // A plain upload's ETag is the MD5 of its bytes; multipart ones carry a "-".
    const QString etag = QString(r.ETag).remove(u'"');
    // The check applies only when the unquoted ETag has exactly 32 characters and no '-'. An ETag
    // such as "...-3" from a multipart upload is accepted unchecked. Any other ETag must equal the
    // hex of r.Md5, ignoring case, or the download fails.
    if (etag.size() == 32 && !etag.contains(u'-') &&
        etag.compare(QString::fromLatin1(r.Md5.toHex()), Qt::CaseInsensitive) != 0) {
        r.Ok = false;
        r.Error = QStringLiteral("The download of %1 arrived damaged (its checksum does not "
                                 "match).")
                      .arg(name);
    }
    return r;
}

// Uploads a local file whole, signed with its SHA-256, and can make the write conditional on the
// key being absent or on its current ETag.
TTransferResult TAmazonS3::Put(const QString& name, const QString& localFile,
                               const TWriteCondition& condition) {
    QString why;
    if (!ValidRemoteName(name, &why))
        return Refused(why);
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        return Refused(QStringLiteral("Unable to read %1: %2").arg(localFile, file.errorString()));
    bool read = false;
    // The file is hashed and rewound here, before the upload reads it again through Send.
    const QByteArray sha = HashHex(file, QCryptographicHash::Sha256, &read);
    if (!read)
        return Refused(QStringLiteral("Unable to read %1: %2").arg(localFile, file.errorString()));
    QStringList headers{QStringLiteral("Content-Type: ") + kContentType};
    // If-None-Match: * makes S3 refuse to overwrite an existing key, and If-Match refuses a key
    // whose ETag has changed. Either refusal comes back from Send as Conflict.
    if (condition.Kind == TWriteCondition::wcIfAbsent)
        headers << QStringLiteral("If-None-Match: *");
    else if (condition.Kind == TWriteCondition::wcIfMatch)
        headers << QStringLiteral("If-Match: ") + condition.ETag;
    TTransferResult r = Send("PUT", ObjectUrl(name), &file, file.size(), sha, headers, nullptr,
                             QStringLiteral("Upload ") + name);
    // Clearing the time makes the next GetBucketList list the bucket again, so the cache reflects
    // this upload.
    if (r.Ok)
        fLastGetBucketTime = QDateTime();
    return r;
}

// Deletes one object, sending If-Match only for a wcIfMatch condition. Success marks the cached
// listing stale, as Put does.
TTransferResult TAmazonS3::Delete(const QString& name, const TWriteCondition& condition) {
    QString why;
    if (!ValidRemoteName(name, &why))
        return Refused(why);
    QStringList headers;
    // Honoured by services that know conditional deletes; the caller has read the record
    // just before, for those that do not.
    if (condition.Kind == TWriteCondition::wcIfMatch)
        headers << QStringLiteral("If-Match: ") + condition.ETag;
    TTransferResult r = Send("DELETE", ObjectUrl(name), nullptr, 0, kEmptySha256, headers, nullptr,
                             QStringLiteral("Delete ") + name);
    if (r.Ok)
        fLastGetBucketTime = QDateTime();
    return r;
}

// Always refuses, and sends no request.
TTransferResult TAmazonS3::Rename(const QString&, const QString&) {
    return Refused(QStringLiteral("Files in an S3 bucket cannot be renamed."));
}

// Reads an object's size, ETag and Last-Modified time with HEAD. info is reset and given the name
// even when the lookup fails, so a failure leaves no stale fields behind.
TTransferResult TAmazonS3::Stat(const QString& name, TFileInfo& info) {
    QString why;
    if (!ValidRemoteName(name, &why))
        return Refused(why);
    TTransferResult r = Send("HEAD", ObjectUrl(name), nullptr, 0, kEmptySha256, {}, nullptr,
                             QStringLiteral("Look up ") + name);
    // Reset after Send, so on failure only Name is set.
    info = TFileInfo();
    info.Name = name;
    if (!r.Ok)
        return r;
    info.Size = r.DeclaredSize;
    info.ETag = r.ETag;
    info.Modified = ParseS3Time(fRequest->ResponseHeader(QStringLiteral("Last-Modified")));
    info.LastModified = LocalText(info.Modified);
    return r;
}

// Always succeeds without sending a request. Lock and Unlock do nothing here; ConditionalWrites
// returns true for this transport.
TTransferResult TAmazonS3::Lock(const QString&) {
    TTransferResult r;
    r.Ok = true;
    return r;
}

TTransferResult TAmazonS3::Unlock(const QString&) {
    TTransferResult r;
    r.Ok = true;
    return r;
}

// Refreshes when asked, when the bucket has never been listed, or when the last listing is more
// than kListingLifetimeSeconds old. A listing made 61 seconds ago is redone; one made 60 seconds
// ago is reused.
const std::vector<TFileInfo>& TAmazonS3::GetBucketList(bool refresh) {
    if (refresh || !fLastGetBucketTime.isValid() ||
        fLastGetBucketTime.secsTo(QDateTime::currentDateTimeUtc()) > kListingLifetimeSeconds) {
        // On success List has already stored its pages in fFileList, so the local vector is not
        // needed afterwards.
        std::vector<TFileInfo> files;
        // A listing that fails is an empty one.
        if (!List(files).Ok)
            fFileList.clear();
    }
    return fFileList;
}

// Compares names without regard to case against the cached listing, which may trigger a new
// listing first.
bool TAmazonS3::Fileexists(const QString& name) {
    const auto& files = GetBucketList();
    return std::any_of(files.begin(), files.end(), [&](const TFileInfo& f) {
        return f.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Iterates over the cached listing using fNextFile and fDirMatch, which persist between calls.
// Both the pattern and the names are lower-cased before MatchPattern, so matching ignores case.
QString TAmazonS3::Dir(const QString& matchString) {
    if (!matchString.isEmpty()) {
        fDirMatch = matchString.toLower();
        fNextFile = 0;
        GetBucketList(true);
    }
    // Each call resumes after the last name it returned; once the index passes the end, calls with
    // an empty pattern keep returning an empty string.
    while (fNextFile < fFileList.size()) {
        const TFileInfo& f = fFileList[fNextFile++];
        if (MatchPattern(f.Name.toLower(), fDirMatch))
            return f.Name;
    }
    return QString();
}

// Reads one ListObjectsV2 page into files, along with the IsTruncated flag and the next
// continuation token. Unknown elements at either level are skipped. Empty input, an XML error, or
// a root other than ListBucketResult makes it return false with a message.
bool TAmazonS3::ParseListing(const QByteArray& data, std::vector<TFileInfo>& files, bool& truncated,
                             QString& nextToken, QString* error) {
    files.clear();
    truncated = false;
    nextToken.clear();
    QXmlStreamReader xml(data);
    const bool sawRoot = xml.readNextStartElement();
    // When the root is some other element, the message uses the S3 error Code and Message when the
    // body is an error document, or else just the root element's name.
    if (sawRoot && xml.name() != QLatin1String("ListBucketResult")) {
        if (error)
            *error = QStringLiteral("The S3 service sent no listing: ") +
                     (ErrorText(data).isEmpty() ? xml.name().toString() : ErrorText(data));
        return false;
    }
    // Reads the root's direct children; each Contents element becomes one TFileInfo, in document
    // order.
    while (sawRoot && xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("IsTruncated")) {
            truncated =
                Text(xml).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (name == QLatin1String("NextContinuationToken")) {
            nextToken = Text(xml);
        } else if (name == QLatin1String("Contents")) {
            TFileInfo info;
            // Reads the fields of one entry. Size text that is not a number becomes 0, and within
            // Owner only DisplayName is kept.
            while (xml.readNextStartElement()) {
                const auto field = xml.name();
                if (field == QLatin1String("Key"))
                    info.Name = Text(xml);
                else if (field == QLatin1String("LastModified"))
                    info.Modified = ParseS3Time(Text(xml));
                else if (field == QLatin1String("ETag"))
                    info.ETag = Text(xml);
                else if (field == QLatin1String("Size"))
                    info.Size = Text(xml).trimmed().toLongLong();
                else if (field == QLatin1String("StorageClass"))
                    info.StorageClass = Text(xml);
                else if (field == QLatin1String("Owner")) {
                    while (xml.readNextStartElement()) {
                        if (xml.name() == QLatin1String("DisplayName"))
                            info.OwnerName = Text(xml);
                        else
                            xml.skipCurrentElement();
                    }
                } else
                    xml.skipCurrentElement();
            }
            // The local text is derived after all fields are read, because LastModified can come
            // at any position inside Contents.
            info.LastModified = LocalText(info.Modified);
            files.push_back(info);
        } else {
            xml.skipCurrentElement();
        }
    }
    // Parse errors are checked after the loop, since the reader stops at the first one. A list
    // holding the entries read before an error may remain in files.
    if (xml.hasError() || !sawRoot) {
        if (error)
            *error = QStringLiteral("The S3 listing could not be read: ") +
                     (xml.hasError() ? xml.errorString() : QStringLiteral("it is empty"));
        return false;
    }
    return true;
}

// Reads the ListAllMyBucketsResult answer into buckets, keeping each Bucket's Name and
// CreationDate and skipping anything else.
bool TAmazonS3::ParseBuckets(const QByteArray& data, std::vector<TBucketInfo>& buckets,
                             QString* error) {
    buckets.clear();
    QXmlStreamReader xml(data);
    // A root with some other name is treated like no root and reported as "it is empty".
    const bool sawRoot =
        xml.readNextStartElement() && xml.name() == QLatin1String("ListAllMyBucketsResult");
    while (sawRoot && xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Buckets")) {
            xml.skipCurrentElement();
            continue;
        }
        // Reads the children of Buckets. A bucket with no Name child is still added, with an empty
        // name.
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("Bucket")) {
                xml.skipCurrentElement();
                continue;
            }
            TBucketInfo bucket;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("Name"))
                    bucket.Name = Text(xml);
                else if (xml.name() == QLatin1String("CreationDate"))
                    bucket.CreationDate = ParseS3Time(Text(xml));
                else
                    xml.skipCurrentElement();
            }
            buckets.push_back(bucket);
        }
    }
    if (xml.hasError() || !sawRoot) {
        if (error)
            *error = QStringLiteral("The S3 bucket list could not be read: ") +
                     (xml.hasError() ? xml.errorString() : QStringLiteral("it is empty"));
        return false;
    }
    return true;
}

// Reads Code and Message from an S3 Error document. Any other body yields an empty string.
QString TAmazonS3::ErrorText(const QByteArray& data) {
    QXmlStreamReader xml(data);
    QString code, message;
    if (xml.readNextStartElement() && xml.name() == QLatin1String("Error")) {
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Code"))
                code = Text(xml);
            else if (xml.name() == QLatin1String("Message"))
                message = Text(xml);
            else
                xml.skipCurrentElement();
        }
    }
    // The result is "Code: Message" when both are present, or whichever one is present.
    if (code.isEmpty())
        return message;
    return message.isEmpty() ? code : code + QStringLiteral(": ") + message;
}
