/*
 * Sends mail over SMTP through libcurl and routes messages by the configured protocol. Transfer
 * checks host, TLS choice, sender, recipients and attachments before any connection. It then
 * either stops after login or builds headers plus a MIME body with one text part and one part per
 * attachment. SendMailNow picks the mail program, the given SMTP account or the SES relay, and
 * records the result on the message; QuickMsg and SendOutbox both end in it. SendOutbox holds a
 * lock file beside the Outbox so one send of it runs at a time.
 */
#include "messaging/smtp_transport.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <memory>
#include <mutex>

#include "foundation/debug_log.h"
#include "foundation/utils.h"
#include "messaging/email_message.h"
#include "messaging/mail_program.h"
#include "messaging/mail_queue.h"
#include "messaging/relay_settings.h"

namespace {

// One deleter type for the three libcurl handle kinds, so each unique_ptr below frees its handle
// on every return path.
struct TCurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

void InitCurl() {
    static std::once_flag once;
    // call_once runs the global init a single time even when sends start on several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString WithoutControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Control characters become spaces, then simplified() collapses runs and trims. For
        // example, "A\r\nB" becomes "A B", so no text can start a new header line.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += u' ';
        else
            out += c;
    }
    return out.simplified();
}

bool IsPlainAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// Encoded words of at most 75 characters, cut between characters.
QByteArray EncodedWords(const QString& text) {
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch(text[i]);
        // A surrogate pair is taken together as one character.
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            ch += text[++i];
        const QByteArray bytes = ch.toUtf8();
        // 45 bytes encode to 60 Base64 characters; with the 12 of "=?UTF-8?B?" and "?=" a word is
        // 72, within 75. Whole characters are added, so a multi-byte character is never split
        // between words.
        if (chunk.size() + bytes.size() > 45) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words.append(chunk);
    // One word a line: a long text stays within the line limit of mail.
    QByteArray out;
    for (const QByteArray& w : words) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray DisplayName(const QString& name) {
    const QString clean = WithoutControls(name);
    if (clean.isEmpty())
        return QByteArray();
    // Encoded words fold: a long name quoted whole would make a header line past the limit
    // of mail, and servers refuse the message.
    if (!IsPlainAscii(clean) || clean.size() > 76)
        return EncodedWords(clean);
    QByteArray quoted = clean.toLatin1();
    // Quoted-string form: a backslash or double quote is escaped with a backslash.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

QByteArray Mailbox(const QString& name, const QString& address) {
    const QByteArray display = DisplayName(name);
    // With no usable name the address stands alone, without angle brackets.
    return display.isEmpty() ? address.toLatin1() : display + " <" + address.toLatin1() + '>';
}

bool IsLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Any 127.x.y.z form counts; the digits are not range-checked.
    static const QRegularExpression v4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return host == QStringLiteral("::1") || v4.match(host).hasMatch();
}

bool IsValidHost(const QString& host) {
    // Only letters, digits, dot, underscore, colon and hyphen are accepted, so the host cannot add
    // a path, user part or spaces to the URL built from it.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    return pattern.match(host).hasMatch();
}

QByteArray PercentUtf8(const QString& text) {
    // Also escapes ' ( ) *, which toPercentEncoding leaves alone by default.
    return QUrl::toPercentEncoding(text, QByteArray(), QByteArray("'()*"));
}

QByteArray AttachmentDisposition(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QString fallback;
    // For an ASCII name this only turns '"' and '\' into '_', e.g. a"b.txt into a_b.txt. Non-ASCII
    // names take the filename* branch and never use it.
    for (const QChar c : name)
        fallback += (c.unicode() < 0x20 || c.unicode() > 0x7e || c == u'"' || c == u'\\')
                        ? u'_'
                        : c;
    // A name outside ASCII goes as an RFC 2231 parameter alone: readers that see a plain
    // filename beside it take the plain one.
    if (!IsPlainAscii(name))
        return "Content-Disposition: attachment; filename*=UTF-8''" + PercentUtf8(name);
    return "Content-Disposition: attachment; filename=\"" + fallback.toLatin1() + '"';
}

void Fail(TEmailMessage& message, int code, const QString& text) {
    message.LastError = code;
    message.SetLastErrorMsg(text, QStringLiteral("SendSMTP"));
}

} // namespace

bool IsValidAddress(const QString& address) {
    // dot-atom local part and domain; quoted local parts and address literals are not taken.
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    // The length limit is tested first; longer input never reaches the pattern.
    return address.size() <= 254 && pattern.match(address).hasMatch();
}

QByteArray EncodeHeaderText(const QString& text) {
    const QString clean = WithoutControls(text);
    // Same folding rule as DisplayName, but the text is never quoted.
    if (IsPlainAscii(clean) && clean.size() <= 76)
        return clean.toLatin1();
    return EncodedWords(clean);
}

TSmtpAccount SmtpAccountFromSettings() {
    const TMailAccount& m = GlobalSettings().MailAccount;
    TSmtpAccount a;
    a.Host = m.Host;
    a.Port = m.Port;
    a.SSL = m.SSL;
    // A timeout of 0 or less means 60 seconds.
    a.TimeoutSecs = m.Timeout > 0 ? m.Timeout : 60;
    a.AuthMethod = m.SMTPAuthMethod;
    a.Logon = m.SMTPAuthLogon;
    a.Password = m.SMTPAuthPasswd;
    return a;
}

TSmtpAccount SesAccountFromSettings(const QString& caFile) {
    const TMailAccount& m = GlobalSettings().MailAccount;
    const TRelaySettings& relay = RelaySettings();
    TSmtpAccount a;
    a.Host = relay.SESHost;
    a.Port = relay.SESPort > 0 ? relay.SESPort : 587;
    a.SSL = 2;
    a.TimeoutSecs = m.Timeout > 0 ? m.Timeout : 60;
    a.AuthMethod = amPlain;
    a.Logon = relay.SESLogon;
    // The password comes from the relay settings, not from the account of the options.
    a.Password = relay.SESPasswd;
    a.CAFile = caFile;
    return a;
}

namespace {

// With connectOnly the session stops after the greeting, TLS and the login, which is what
// checking an account needs; nothing is sent.
bool Transfer(TEmailMessage& message, const TSmtpAccount& account, bool connectOnly) {
    InitCurl();
    const QString host = account.Host.trimmed();
    // Every check down to the attachments runs before any connection. Each failure sets the
    // message's error and returns false through the comma operator.
    if (host.isEmpty() || !IsValidHost(host))
        return Fail(message, 0, QStringLiteral("The mail server name \"%1\" is not valid").arg(host)),
               false;
    if (account.SSL < 0 || account.SSL > 2)
        return Fail(message, 0, QStringLiteral("Unknown SSL setting %1").arg(account.SSL)), false;
    const bool tls = account.SSL != 0;
    const bool auth = account.AuthMethod != amNone;
    // A login without TLS is refused except toward localhost, ::1 or 127.x.y.z.
    if (auth && !tls && !IsLoopback(host))
        return Fail(message, 0,
                    QStringLiteral("The password is not sent to %1 without TLS: choose \"SSL On\" "
                                   "or \"SSL + StartTLS\"")
                        .arg(host)),
               false;
    const QString from = message.FromAddr.trimmed();
    if (!IsValidAddress(from))
        return Fail(message, 0, QStringLiteral("The sender address \"%1\" is not valid").arg(from)),
               false;

    QStringList rcpt;
    QList<QByteArray> to;
    for (int i = 0; i < message.Recipients.size(); ++i) {
        const TRecipient r = message.RecipientAt(i);
        // One recipient may carry several ";"-separated addresses. Blank items are skipped, and a
        // single invalid one stops the whole send.
        for (const QString& item : r.Address.split(u';')) {
            const QString address = item.trimmed();
            if (address.isEmpty())
                continue;
            if (!IsValidAddress(address))
                return Fail(message, 0,
                            QStringLiteral("The address \"%1\" of %2 is not valid")
                                .arg(address, r.Name)),
                       false;
            rcpt.append(address);
            // The To header pairs each address with its recipient's name, so a recipient with two
            // addresses appears twice.
            to.append(Mailbox(r.Name, address));
        }
    }
    // A connection check needs no recipients; a send does.
    if (rcpt.isEmpty() && !connectOnly)
        return Fail(message, 0, QStringLiteral("The message has no recipients")), false;
    for (const QString& path : message.FileAttachments) {
        if (!QFileInfo(path).isReadable())
            return Fail(message, 0, QStringLiteral("Cannot read the attachment %1").arg(path)),
                   false;
    }

    std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
    if (!curl)
        return Fail(message, 0, QStringLiteral("Cannot start the mail transfer")), false;
    CURL* c = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = (account.SSL == 1 ? QByteArray("smtps://") : QByteArray("smtp://")) +
                           (host.contains(u':') ? '[' + host.toLatin1() + ']' : host.toLatin1()) +
                           ':' + QByteArray::number(account.Port);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its timeouts, which matters when sends run off the main
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const long timeout = account.TimeoutSecs > 0 ? account.TimeoutSecs : 60;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    // A server that stops answering ends the transfer instead of holding the queue forever.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Fewer than 1 byte a second for the whole timeout period ends the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(c, CURLOPT_USE_SSL, tls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
    const QByteArray caFile = QFile::encodeName(account.CAFile);
    // Without a CA file libcurl verifies against its default certificate store.
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    const QByteArray user = account.Logon.toUtf8();
    const QByteArray password = account.Password.toUtf8();
    QByteArray loginOptions;
    // Credentials and a mechanism are set only when a method is chosen; amNone connects without
    // logging in.
    if (auth) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        switch (account.AuthMethod) {
        case amPlain:
            loginOptions = "AUTH=PLAIN";
            break;
        case amLogin:
            loginOptions = "AUTH=LOGIN";
            break;
        case amCramMD5:
            loginOptions = "AUTH=CRAM-MD5";
            break;
        case amNTLM:
            loginOptions = "AUTH=NTLM";
            break;
        default:
            loginOptions = "AUTH=*"; // MSN is not offered by libcurl: the best the server takes
        }
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, loginOptions.constData());
    }
    // The session ends after connect, TLS and login, so a probe with no recipients and no body is
    // enough.
    if (connectOnly) {
        curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
        const CURLcode result = curl_easy_perform(c);
        long reply = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
        if (result != CURLE_OK) {
            const QString why = errorText[0] ? QString::fromUtf8(errorText)
                                             : QString::fromUtf8(curl_easy_strerror(result));
            // LastError holds the server's reply code when one came, otherwise the libcurl result
            // code. The text prefers libcurl's own error buffer.
            Fail(message, reply > 0 ? int(reply) : int(result), why.trimmed());
            return false;
        }
        message.LastError = 0;
        message.SetLastErrorMsg(QStringLiteral("Verified"), QStringLiteral("VerifySMTP"));
        return true;
    }
    const QByteArray mailFrom = '<' + from.toLatin1() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    std::unique_ptr<curl_slist, TCurlFree> recipients;
    // release hands the list to curl_slist_append, which returns the new head. reset takes it
    // back, so the list is freed when the function returns.
    for (const QString& address : rcpt)
        recipients.reset(curl_slist_append(recipients.release(),
                                           ('<' + address.toLatin1() + '>').constData()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    const QString domain = from.section(u'@', 1);
    // Two random 64-bit hex numbers at the sender's domain.
    const QByteArray messageId = '<' +
                                 QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                                 '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                                 '@' + domain.toLatin1() + '>';
    // Several To mailboxes are folded onto continuation lines. libcurl sends this list as the
    // top-level headers of the MIME message.
    const QList<QByteArray> headerLines{
        "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1(),
        "From: " + Mailbox(message.FromName, from),
        "To: " + to.join(",\r\n "),
        "Subject: " + EncodeHeaderText(message.Subject),
        "Message-ID: " + messageId,
        "MIME-Version: 1.0"};
    std::unique_ptr<curl_slist, TCurlFree> headers;
    for (const QByteArray& line : headerLines)
        headers.reset(curl_slist_append(headers.release(), line.constData()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, TCurlFree> mime(curl_mime_init(c));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    // Lines are joined with CRLF plus a closing CRLF, then sent quoted-printable so long lines and
    // non-ASCII text survive transport.
    const QByteArray body = (message.Bodytext.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, message.IsHtmlBody() ? "text/html; charset=UTF-8"
                                              : "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    // The final 1 hands the header list to the part, which frees it.
    curl_mime_headers(text, curl_slist_append(nullptr, "Content-Disposition: inline"), 1);
    QMimeDatabase types;
    for (const QString& path : message.FileAttachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_filedata(part, QFile::encodeName(path).constData());
        // Drops the file name that curl_mime_filedata set, so the disposition header added below
        // is the only place the name appears.
        curl_mime_filename(part, nullptr);
        // The content type is chosen by Qt's MIME database from the file.
        curl_mime_type(part, types.mimeTypeForFile(path).name().toLatin1().constData());
        curl_mime_encoder(part, "base64");
        curl_mime_headers(part, curl_slist_append(nullptr, AttachmentDisposition(path).constData()),
                          1);
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    // The message shows as being sent while curl_easy_perform blocks.
    message.SetLastErrorMsg(QStringLiteral("Sending..."), QString());
    const CURLcode result = curl_easy_perform(c);
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    if (result != CURLE_OK) {
        const QString why = errorText[0] ? QString::fromUtf8(errorText)
                                         : QString::fromUtf8(curl_easy_strerror(result));
        Fail(message, reply > 0 ? int(reply) : int(result), why.trimmed());
        return false;
    }
    // Only a successful send stamps the sent date, which SendOutbox checks so a message is never
    // sent twice.
    message.DateTimeSent = NowSerial();
    message.LastError = 0;
    message.SetLastErrorMsg(QStringLiteral("Sent OK"), QStringLiteral("SendSMTP"));
    return true;
}

} // namespace

bool SendSMTP(TEmailMessage& message, const TSmtpAccount& account) {
    return Transfer(message, account, false);
}

bool VerifySMTP(const TSmtpAccount& account, const QString& fromAddr, QString& result) {
    TEmailMessage probe;
    probe.FromAddr = fromAddr;
    const bool ok = Transfer(probe, account, true);
    result = probe.LastErrorMsg;
    // A code is appended only when there is one, e.g. reply 535 gives the text plus " [535]".
    if (!ok && probe.LastError > 0)
        result += QStringLiteral(" [%1]").arg(probe.LastError);
    return ok;
}

bool SendMailNow(TEmailMessage& message) {
    return SendMailNow(message, SmtpAccountFromSettings());
}

bool SendMailNow(TEmailMessage& message, const TSmtpAccount& account) {
    bool ok = false;
    // Protocol 0 hands the message to the mail program and 1 sends through the given account.
    // Protocol 2 sends through the SES relay, keeping only the given account's CA file; any other
    // value fails.
    switch (GlobalSettings().MailAccount.Protocol) {
    case 0:
        ok = SendMailProgram(message);
        break;
    case 1:
        ok = SendSMTP(message, account);
        break;
    case 2: {
        const TSmtpAccount ses = SesAccountFromSettings(account.CAFile);
        // An SES relay without a host or logon fails before any connection.
        if (ses.Host.trimmed().isEmpty() || ses.Logon.isEmpty())
            Fail(message, 0,
                 QStringLiteral("Amazon SES is not configured: enter your relay host and SMTP "
                                "credentials on the Email options page"));
        else
            ok = SendSMTP(message, ses);
        break;
    }
    default:
        Fail(message, 0,
             QStringLiteral("Mail protocol %1 is not available: choose \"SMTP (Default)\"")
                 .arg(GlobalSettings().MailAccount.Protocol));
    }
    if (ok)
        message.FlagEmailSent();
    else
        TEmailMessage::SetMailSuccessFlag(-1);
    return ok;
}

bool TEmailMessage::QuickMsg(const QString& ASubject, const QString& AFromName,
                             const QString& AFromAddr, const QString& ABodyText,
                             const QString& AttachmentFiles, const QString& ARecipients,
                             bool UseInternalServer) {
    // UseInternalServer has no effect: the send always goes through SendMailNow with the settings'
    // account.
    Q_UNUSED(UseInternalServer);
    Clear();
    Subject = ASubject;
    FromName = AFromName;
    FromAddr = AFromAddr;
    QString body = ABodyText;
    // CRLF becomes LF first, so the split gives one entry per line without stray '\r'.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Bodytext = body.split(u'\n');
    AddFileAttachment(AttachmentFiles, false);
    for (const QString& item : ARecipients.split(u';')) {
        if (item.trimmed().isEmpty())
            continue;
        const qsizetype lt = item.indexOf(u'<');
        const QString name = (lt < 0 ? item : item.left(lt)).trimmed();
        QString address = name;
        if (lt >= 0) {
            const qsizetype gt = item.indexOf(u'>', lt);
            address = item.mid(lt + 1, gt < 0 ? -1 : gt - lt - 1).trimmed();
        }
        AddRecipient(-1, name, address);
    }
    // The message is sent at once; nothing is written to the Outbox.
    return SendMailNow(*this);
}

TSendOutcome SendOutbox(const TSmtpAccount& account, const std::function<bool()>& cancelled,
                        const std::function<void(const QString&)>& status) {
    TSendOutcome outcome;
    // When the Outbox folder cannot be made the outcome comes back empty, not Busy.
    if (!ForceFolderFor(TEmailMessage::LongPathName(kOutbox)))
        return outcome;
    QLockFile lock(TEmailMessage::LongPathName(kOutbox) + QStringLiteral(".sending.lock"));
    // tryLock(0) does not wait, so a second send of the same Outbox reports Busy at once. The lock
    // is released when lock goes out of scope at return.
    if (!lock.tryLock(0)) {
        outcome.Busy = true;
        if (status)
            status(QStringLiteral("Another send of this Outbox is running."));
        return outcome;
    }
    // Message files only: the temporary files of a save in progress are never picked up.
    for (const QString& path : QueueFiles(kOutbox)) {
        const QString name = QFileInfo(path).fileName();
        // Cancel is checked before each message; a send already under way finishes.
        if (cancelled && cancelled()) {
            outcome.Cancelled = true;
            break;
        }
        TEmailMessage message;
        // A file that does not load is counted as skipped and left where it is.
        if (!message.LoadMsg(path)) {
            ++outcome.Skipped;
            continue;
        }
        // Sent before, but the move to Sent Items failed: move it, never send it again.
        if (message.DateTimeSent > 0) {
            message.SaveMsg(kSentItems);
            continue;
        }
        if (status)
            status(QStringLiteral("Sending ") + name + QStringLiteral("..."));
        // Every road shows the message as going out, not only the SMTP one.
        message.SetLastErrorMsg(QStringLiteral("Sending..."), QString());
        if (SendMailNow(message, account)) {
            ++outcome.Sent;
            // A sent message goes to Sent Items even when Cancel was pressed meanwhile; if that
            // write fails it stays in the Outbox marked as sent.
            if (!message.SaveMsg(kSentItems))
                message.SaveMsg(kOutbox);
        } else {
            ++outcome.Failed;
            outcome.Failures.append(name + QStringLiteral(": ") + message.LastErrorMsg +
                                    (message.LastError ? QStringLiteral(" [%1]").arg(message.LastError)
                                                       : QString()));
            // The failed message goes back into the Outbox with its error text and no sent date,
            // so the next run tries it again.
            message.SaveMsg(kOutbox);
        }
    }
    if (status)
        status(QStringLiteral("Finished."));
    return outcome;
}
