/*
 * Carries web-share operations to one folder on an FTP server through libcurl, with one request
 * per operation. Each public operation first passes Checked, which tests the folder setting, the
 * host and the file name. Prepare then resets the shared request and sets the login, TLS and
 * time-out options, and the operation sets its URL and its own options before Perform. File paths
 * come from CommandPath, and control commands such as MKD, RNFR/RNTO, DELE and RMD travel through
 * Quote on the bare server URL. List asks for MLSD; once a server rejects MLSD as unknown, it
 * keeps to a name listing plus one Stat per name for the rest of the transport's life.
 */
#include "document/ftp_transport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimeZone>

#include "document/web_share_names.h"
#include "document/web_transfer.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/utils.h"

namespace {

// Replies that say the server does not know a command, as opposed to refusing it.
bool NotUnderstood(long status) {
    // 503 is left out: it reports a bad sequence of commands, not an unknown one, so it must not
    // switch List away from MLSD.
    return status == 500 || status == 501 || status == 502 || status == 504;
}

// A failure built before any request: only Error is set, and every other field keeps its default.
TTransferResult Refused(const QString& why) {
    TTransferResult r;
    r.Error = why;
    return r;
}

// Accepts only ASCII letters, digits, '.', '-' and ':' (the last for IPv6 literals, which Url
// brackets). An empty name fails, and the 0x7f test stops the non-ASCII letters that
// isLetterOrNumber alone would pass.
bool ValidHost(const QString& host) {
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        const bool ok = c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u':';
        if (!ok || c.unicode() > 0x7f)
            return false;
    }
    return true;
}

// Turns a UTC time into locale date and time text by way of the serial date; an invalid time, from
// a missing modify fact or no file time, gives an empty string.
QString LocalText(const QDateTime& utc) {
    if (!utc.isValid())
        return QString();
    const double serial = DateTimeToSerial(utc);
    return LocaleShortDate(serial) + u' ' + LocaleLongTime(serial);
}

} // namespace

QDateTime ParseFtpTime(const QString& text) {
    // Only the first 14 characters are read, so a fraction such as ".123" is dropped. Shorter or
    // non-digit text gives a default, invalid QDateTime, and a parsed wall-clock time is
    // relabelled as UTC, not converted.
    const QString digits = text.left(14);
    QDateTime t = QDateTime::fromString(digits, QStringLiteral("yyyyMMddHHmmss"));
    if (!t.isValid())
        return {};
    t.setTimeZone(QTimeZone::utc());
    return t;
}

std::optional<TFileInfo> ParseMlsdLine(const QString& lineIn) {
    QString line = lineIn;
    while (line.endsWith(u'\r') || line.endsWith(u'\n'))
        line.chop(1);
    // Facts end at the first blank; the name is everything after it, blanks and all.
    const qsizetype blank = line.indexOf(u' ');
    // A blank at 0, or none at all (-1), means a line with no facts, such as the empty piece left
    // after the body's final newline; it is not an entry.
    if (blank <= 0)
        return std::nullopt;
    TFileInfo info;
    info.Name = line.mid(blank + 1);
    QString type;
    // Facts split on ';' with empty pieces skipped, so the trailing ';' before the blank costs
    // nothing. A fact with no key before '=' is ignored, and keys compare without case.
    for (const QString& fact : line.left(blank).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = fact.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = fact.left(eq).toLower();
        const QString value = fact.mid(eq + 1);
        if (key == QLatin1String("type"))
            type = value.toLower();
        else if (key == QLatin1String("size")) {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            // A size that does not parse, or a negative one, leaves Size at its default.
            if (ok && size >= 0)
                info.Size = size;
        } else if (key == QLatin1String("modify"))
            info.Modified = ParseFtpTime(value);
        else if (key == QLatin1String("unix.owner") && info.OwnerName.isEmpty())
            info.OwnerName = value;
    }
    // An entry without a type fact gives nothing, and so do the cdir and pdir entries for the
    // folder itself and its parent.
    if (type.isEmpty() || type == QLatin1String("cdir") || type == QLatin1String("pdir"))
        return std::nullopt;
    info.IsFolder = type == QLatin1String("dir");
    // Any other type, such as a link, is left out as well.
    if (!info.IsFolder && type != QLatin1String("file"))
        return std::nullopt;
    info.LastModified = LocalText(info.Modified);
    return info;
}

// Examples: a setting of \x\.\y gives "x/y"; "/x//y/" gives "/x/y"; "/" alone keeps its slash and
// gives "/"; an empty or all-blank setting gives "", the login folder.
std::optional<QString> NormalFtpFolder(const QString& setting, QString* why) {
    QString path = setting.trimmed();
    path.replace(u'\\', u'/');
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u'.')
            continue;
        for (const QChar c : part) {
            // Control characters are those below 0x20 plus DEL. The message shows the setting with
            // CR and LF turned into blanks, so it stays on one line.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                if (why)
                    *why = QStringLiteral("The web share folder \"%1\" holds a control character.")
                               .arg(QString(setting).replace(u'\n', u' ').replace(u'\r', u' '));
                return std::nullopt;
            }
        }
        parts << part;
    }
    const QString joined = parts.join(u'/');
    return path.startsWith(u'/') ? u'/' + joined : joined;
}

// A port of zero or less falls back to 21. A bad folder setting leaves fFolder empty and keeps the
// reason in fFolderError, which Checked hands back from every later operation.
TFtpTransport::TFtpTransport(TFtpSite site)
    : fSite(std::move(site)), fRequest(std::make_unique<TCurlRequest>()) {
    if (fSite.Port <= 0)
        fSite.Port = 21;
    if (auto folder = NormalFtpFolder(fSite.Folder, &fFolderError))
        fFolder = *folder;
}

TFtpTransport::~TFtpTransport() = default;

QString TFtpTransport::Describe() const {
    return QStringLiteral("%1://%2:%3/%4")
        .arg(fSite.Plain ? QStringLiteral("ftp") : QStringLiteral("ftps"), fSite.Host)
        .arg(fSite.Port)
        .arg(fFolder.startsWith(u'/') ? fFolder.mid(1) : fFolder);
}

// Examples with name n: folder "" gives "n", "/" gives "/n", "a/b" gives "a/b/n" and "/a" gives
// "/a/n". These paths go both into quoted commands and into Url.
QString TFtpTransport::CommandPath(const QString& name) const {
    if (fFolder.isEmpty())
        return name;
    if (fFolder == u'/')
        return u'/' + name;
    return fFolder + u'/' + name;
}

QByteArray TFtpTransport::Url(const QString& path, bool folder) const {
    const QString host = fSite.Host.contains(u':') ? u'[' + fSite.Host + u']' : fSite.Host;
    QByteArray url = "ftp://" + host.toUtf8() + ':' + QByteArray::number(fSite.Port) + '/';
    QString rest = path;
    if (rest.startsWith(u'/')) {
        // An absolute path: libcurl takes "%2F" after the host's slash as the root.
        url += "%2F";
        rest = rest.mid(1);
    }
    const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            url += '/';
        url += UriEncode(parts[i], false);
    }
    if (folder && !parts.isEmpty())
        url += '/';
    return url;
}

void TFtpTransport::Prepare(const QString& operation) {
    DebugLog(QStringLiteral("CheckConnectionTimeOut called by: ") + operation);
    // Every operation calls Prepare before setting its URL and its own options. Progress and
    // StopRequested are handed on afresh for each request.
    fRequest->Reset(fSite.CAFile);
    fRequest->Progress = Progress;
    fRequest->StopRequested = StopRequested;
    CURL* h = fRequest->Handle();
    // Only the ftp scheme is allowed. With CURLUSESSL_ALL, libcurl fails rather than go on without
    // TLS.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     fSite.Plain ? long(CURLUSESSL_NONE) : long(CURLUSESSL_ALL));
    // Over TLS 1.3 libcurl 7.88 closes an upload's data connection without reading the
    // server's session tickets, and the reset that follows can cost the server the upload's
    // last bytes; TLS 1.2 has no such tickets.
    curl_easy_setopt(h, CURLOPT_SSLVERSION,
                     long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    // Both values are in seconds: a time-out of zero or less falls back to 60, and the server has
    // 60 seconds to answer each command.
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, long(ConnectionTimeOut > 0 ? ConnectionTimeOut : 60));
    curl_easy_setopt(h, CURLOPT_FTP_RESPONSE_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_USERNAME, fSite.User.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, fSite.Password.toUtf8().constData());
}

// The checks run in a fixed order: folder setting, host, then name. A null name (from Open or
// List) skips the name test, while an empty but non-null name still goes to ValidRemoteName.
TTransferResult TFtpTransport::Checked(const QString& name) const {
    QString why;
    if (!fFolderError.isEmpty())
        return Refused(fFolderError);
    if (!ValidHost(fSite.Host))
        return Refused(QStringLiteral("\"%1\" is not a valid FTP server name.").arg(fSite.Host));
    if (!name.isNull() && !ValidRemoteName(name, &why))
        return Refused(why);
    TTransferResult ok;
    ok.Ok = true;
    return ok;
}

TTransferResult TFtpTransport::Quote(const QStringList& commands) {
    // The first command's verb, less libcurl's '*' prefix, names the operation in the log. A '*'
    // in front of a command makes libcurl go on past that command's failure instead of stopping.
    Prepare(commands.value(0).section(u' ', 0, 0).remove(u'*'));
    CURL* h = fRequest->Handle();
    const QByteArray url = Url(QString(), true);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // The URL is the server root with NOBODY set, so only the quoted commands run and no file is
    // transferred.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    fRequest->SetQuote(CURLOPT_QUOTE, commands);
    return fRequest->Perform();
}

TTransferResult TFtpTransport::Open() {
    if (TTransferResult c = Checked(QString()); !c.Ok)
        return c;
    std::vector<TFileInfo> files;
    TTransferResult r = List(files);
    // Success, a cancel, and a failure for the login folder or the root are all returned as they
    // are; only a 550 or 450 for a named folder leads on to creating it.
    if (r.Ok || r.Cancelled || fFolder.isEmpty() || fFolder == u'/')
        return r;
    if (r.Status != 550 && r.Status != 450)
        return r;
    // The folder is missing: make it, one level after the other, and look again.
    QStringList mkdirs;
    // Example: "/a/b" gives "*MKD /a" then "*MKD /a/b", and "a/b" gives "*MKD a" then "*MKD a/b".
    // The '*' lets the run go on past levels that already exist.
    QString path = fFolder.startsWith(u'/') ? QStringLiteral("/") : QString();
    for (const QString& part : fFolder.split(u'/', Qt::SkipEmptyParts)) {
        path += (path.isEmpty() || path.endsWith(u'/') ? QString() : QStringLiteral("/")) + part;
        mkdirs << QStringLiteral("*MKD ") + path;
    }
    // The MKD result is not looked at; the second listing decides.
    Quote(mkdirs);
    r = List(files);
    if (!r.Ok && !r.Cancelled)
        r.Error = QStringLiteral("Unable to create server WebShare folder. ") + r.Error;
    return r;
}

TTransferResult TFtpTransport::ListFolder(std::vector<TFileInfo>& files) {
    Prepare(QStringLiteral("Dir"));
    CURL* h = fRequest->Handle();
    const QByteArray url = Url(fFolder, true);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // MLSD is sent on the folder URL. Each line of the body goes through ParseMlsdLine, which also
    // strips the CR.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
    TTransferResult r = fRequest->Perform();
    if (!r.Ok)
        return r;
    for (const QByteArray& raw : fRequest->Body().split('\n')) {
        if (auto info = ParseMlsdLine(QString::fromUtf8(raw))) {
            // Names that ValidRemoteName rejects are left out and logged HTML-escaped.
            if (ValidRemoteName(info->Name))
                files.push_back(*info);
            else
                DebugLog(QStringLiteral("Web share listing: passed over the name \"%1\"")
                             .arg(info->Name.toHtmlEscaped()));
        }
    }
    return r;
}

TTransferResult TFtpTransport::ListByNames(std::vector<TFileInfo>& files) {
    Prepare(QStringLiteral("Dir"));
    CURL* h = fRequest->Handle();
    const QByteArray url = Url(fFolder, true);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // DIRLISTONLY makes libcurl send NLST, which gives a bare list of names.
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
    TTransferResult r = fRequest->Perform();
    if (!r.Ok)
        return r;
    QStringList names;
    for (QByteArray raw : fRequest->Body().split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Some servers answer with paths; the last part is the name.
        QString name = QString::fromUtf8(raw);
        name = name.mid(name.lastIndexOf(u'/') + 1);
        if (!name.isEmpty() && ValidRemoteName(name))
            names << name;
    }
    for (const QString& name : names) {
        TFileInfo info;
        // One Stat per name fills in size and times. A failed Stat, other than a cancel, still
        // adds the entry with default fields, and the listing's own result is what gets returned.
        const TTransferResult stat = Stat(name, info);
        if (stat.Cancelled)
            return stat;
        // Without MLSD a folder shows as a name without a size.
        info.Name = name;
        files.push_back(info);
    }
    return r;
}

TTransferResult TFtpTransport::List(std::vector<TFileInfo>& files) {
    // files is cleared here and again before the fallback, so MLSD entries never mix with those
    // from the name listing.
    files.clear();
    if (TTransferResult c = Checked(QString()); !c.Ok)
        return c;
    if (!fNoMlsd) {
        TTransferResult r = ListFolder(files);
        // Only a reply saying MLSD is not understood switches to NLST, and fNoMlsd keeps that
        // choice for every later List. Any other failure, such as 550, is returned as it is.
        if (r.Ok || !NotUnderstood(r.Status))
            return r;
        fNoMlsd = true;
        files.clear();
    }
    return ListByNames(files);
}

TTransferResult TFtpTransport::Get(const QString& name, QIODevice& sink) {
    if (TTransferResult c = Checked(name); !c.Ok)
        return c;
    Prepare(QStringLiteral("DownloadFile"));
    CURL* h = fRequest->Handle();
    const QByteArray url = Url(CommandPath(name), false);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    fRequest->SetSink(&sink);
    TTransferResult r = fRequest->Perform();
    if (!r.Ok)
        return r;
    // The server's size of the file, unless the transfer gave it already.
    qint64 size = r.DeclaredSize;
    if (size < 0) {
        TFileInfo info;
        const TTransferResult stat = Stat(name, info);
        size = stat.Ok ? info.Size : -1;
    }
    // When neither the transfer nor a Stat gives a size, size stays -1 and cannot equal Received,
    // so the download is reported as ended short.
    if (size != r.Received) {
        TTransferResult bad = r;
        bad.Ok = false;
        bad.Error = QStringLiteral("The download of %1 ended after %2 of %3 bytes.")
                        .arg(name)
                        .arg(r.Received)
                        .arg(size);
        return bad;
    }
    return r;
}

TTransferResult TFtpTransport::Put(const QString& name, const QString& localFile,
                                   const TWriteCondition& condition) {
    if (TTransferResult c = Checked(name); !c.Ok)
        return c;
    // With wcIfAbsent, a Stat that finds the name is a conflict and a cancel stops the upload; any
    // other Stat failure, such as not found, lets it go on. No other condition kind is looked at.
    if (condition.Kind == TWriteCondition::wcIfAbsent) {
        TFileInfo info;
        const TTransferResult stat = Stat(name, info);
        if (stat.Ok) {
            TTransferResult r;
            r.Conflict = true;
            r.Error = QStringLiteral("%1 is already on the web share.").arg(name);
            return r;
        }
        if (stat.Cancelled)
            return stat;
    }
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        return Refused(QStringLiteral("Unable to read %1: %2").arg(localFile, file.errorString()));

    // The file goes up under a name of its own and is renamed into place, so that nobody
    // reads half of it and a broken transfer leaves the old file.
    const QString part = u'.' + name + u'.' +
                         QString::number(QRandomGenerator::system()->generate64(), 16) +
                         QStringLiteral(".part");
    Prepare(QStringLiteral("UploadFile"));
    CURL* h = fRequest->Handle();
    const QByteArray url = Url(CommandPath(part), false);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    fRequest->SetUpload(&file, file.size());
    TTransferResult r = fRequest->Perform();
    if (r.Ok) {
        // A transfer can end "complete" with bytes missing at the server (a data connection
        // reset before the server read everything): only a file of the right size goes in.
        TFileInfo sent;
        const TTransferResult stat = Stat(part, sent);
        // A failed Stat also lands here. Its result is kept with Ok set to false, and a size of -1
        // shows as 0 in the message.
        if (!stat.Ok || sent.Size != file.size()) {
            r = stat;
            r.Ok = false;
            r.Error = QStringLiteral("The upload of %1 arrived incomplete (%2 of %3 bytes).")
                          .arg(name)
                          .arg(qMax<qint64>(sent.Size, 0))
                          .arg(file.size());
        }
    }
    if (r.Ok) {
        r = Quote({QStringLiteral("RNFR ") + CommandPath(part),
                   QStringLiteral("RNTO ") + CommandPath(name)});
        // CURLE_QUOTE_ERROR means the server refused a quoted command. Other failures, such as a
        // lost connection or a cancel, skip this fallback.
        if (!r.Ok && r.CurlCode == CURLE_QUOTE_ERROR) {
            // The server would not rename over the old file: move the old one aside first,
            // and back when the new one still does not go in.
            const QString aside = part + QStringLiteral(".old");
            const TTransferResult moved = Quote({QStringLiteral("RNFR ") + CommandPath(name),
                                                 QStringLiteral("RNTO ") + CommandPath(aside)});
            if (moved.Ok) {
                r = Quote({QStringLiteral("RNFR ") + CommandPath(part),
                           QStringLiteral("RNTO ") + CommandPath(name)});
                // The DELE of the aside copy carries '*', so a failure to remove it does not undo
                // a finished upload.
                if (r.Ok)
                    Quote({QStringLiteral("*DELE ") + CommandPath(aside)});
                else
                    Quote({QStringLiteral("RNFR ") + CommandPath(aside),
                           QStringLiteral("RNTO ") + CommandPath(name)});
            }
        }
    }
    // After any failure, whether in the upload, the size check or the rename, the part file is
    // removed. The cleanup's own result is dropped, and r is returned.
    if (!r.Ok)
        Quote({QStringLiteral("*DELE ") + CommandPath(part)});
    return r;
}

TTransferResult TFtpTransport::Delete(const QString& name, const TWriteCondition&) {
    if (TTransferResult c = Checked(name); !c.Ok)
        return c;
    // The write condition plays no part: DELE runs whatever the file holds.
    return Quote({QStringLiteral("DELE ") + CommandPath(name)});
}

TTransferResult TFtpTransport::Rename(const QString& from, const QString& to) {
    // Both names are checked before RNFR and RNTO run together as one quoted pair.
    if (TTransferResult c = Checked(from); !c.Ok)
        return c;
    if (TTransferResult c = Checked(to); !c.Ok)
        return c;
    return Quote(
        {QStringLiteral("RNFR ") + CommandPath(from), QStringLiteral("RNTO ") + CommandPath(to)});
}

TTransferResult TFtpTransport::Stat(const QString& name, TFileInfo& info) {
    if (TTransferResult c = Checked(name); !c.Ok)
        return c;
    Prepare(QStringLiteral("WSFileExists"));
    CURL* h = fRequest->Handle();
    const QByteArray url = Url(CommandPath(name), false);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    // NOBODY together with FILETIME asks for the file's size and time without transferring it.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    TTransferResult r = fRequest->Perform();
    // info is reset and named before the result is looked at, so even a failed Stat leaves the
    // name in it.
    info = TFileInfo();
    info.Name = name;
    if (!r.Ok)
        return r;
    curl_off_t time = -1;
    // An unknown time comes back as -1, which leaves Modified invalid and LastModified empty.
    if (curl_easy_getinfo(h, CURLINFO_FILETIME_T, &time) == CURLE_OK && time >= 0)
        info.Modified = QDateTime::fromSecsSinceEpoch(qint64(time), QTimeZone::utc());
    info.LastModified = LocalText(info.Modified);
    info.Size = r.DeclaredSize;
    // The server answers a name it does not have with an unknown size.
    if (info.Size < 0) {
        r.Ok = false;
        r.NotFound = true;
        r.Error = QStringLiteral("%1 is not on the web share.").arg(name);
    }
    return r;
}

TTransferResult TFtpTransport::Lock(const QString& name) {
    if (TTransferResult c = Checked(name); !c.Ok)
        return c;
    const QString lockName = name + QStringLiteral(".lock");
    TTransferResult last;
    for (int attempt = 0; attempt < LockTries; ++attempt) {
        // MKD is sent without '*', because its failure is what shows that the lock folder already
        // exists.
        last = Quote({QStringLiteral("MKD ") + CommandPath(lockName)});
        if (last.Ok || last.Cancelled)
            return last;
        std::vector<TFileInfo> files;
        const TTransferResult listed = List(files);
        if (listed.Cancelled)
            return listed;
        const auto held = std::find_if(files.begin(), files.end(),
                                       [&](const TFileInfo& f) { return f.Name == lockName; });
        if (listed.Ok && held == files.end())
            return last; // not a lock held by another copy: the folder cannot be made at all
        // A failed listing also reaches the wait below, as if the lock were held. A stale lock is
        // judged by its modify time; its removal carries '*', and the loop then tries MKD again,
        // which uses up one of LockTries.
        if (held != files.end() && held->Modified.isValid() &&
            held->Modified.secsTo(QDateTime::currentDateTimeUtc()) > kStaleLockSeconds) {
            DebugLog(QStringLiteral("Web share: removing the stale lock %1 of %2")
                         .arg(lockName, held->LastModified));
            Quote({QStringLiteral("*RMD ") + CommandPath(lockName)});
            continue;
        }
        // Waits LockWaitMs in 50 ms steps and checks StopRequested before each step. The default
        // of 250 gives five sleeps, so 20 tries come to about five seconds of waiting plus the
        // requests themselves.
        for (int waited = 0; waited < LockWaitMs; waited += 50) {
            if (StopRequested && StopRequested()) {
                TTransferResult r;
                r.Cancelled = true;
                r.Error = QStringLiteral("Cancelled.");
                return r;
            }
            QThread::msleep(50);
        }
    }
    TTransferResult busy;
    busy.Conflict = true;
    busy.Error = QStringLiteral("Another copy of Kestrova is updating the check-out of %1 (the "
                                "folder %2 on the server). Try again in a moment; a folder left "
                                "there for more than %3 minutes is removed.")
                     .arg(name, lockName)
                     .arg(kStaleLockSeconds / 60);
    return busy;
}

TTransferResult TFtpTransport::Unlock(const QString& name) {
    if (TTransferResult c = Checked(name); !c.Ok)
        return c;
    // RMD is sent without '*', so a failing removal is reported.
    return Quote({QStringLiteral("RMD ") + CommandPath(name + QStringLiteral(".lock"))});
}
