/*
 * Runs the SMTP sending layer end to end against a local test server started inside each test.
 * Each test builds TEmailMessage values and sends them with SendSMTP, VerifySMTP, SendMailNow,
 * QuickMsg or SendOutbox. The stored files the server reports are then parsed by an external
 * Python reader into JSON and checked. The fixture makes two self-signed certificates once per
 * suite, and only the "trusted" one is given to clients as CAFile, so the other stands in as an
 * unknown server certificate. Each test points the global mail account at its own temporary folder
 * and copies the previous account back afterwards.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "foundation/settings.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "messaging/relay_settings.h"
#include "messaging/smtp_transport.h"
#include "tests/support/qt_print.h"
#include "tests/support/smtp_test_server.h"
#include "tests/support/test_support.h"

namespace {

// Built from a compile-time source directory macro, so read_mail.py is found whatever the working
// directory of the test binary is.
const QString kScripts = QStringLiteral(KESTROVA_SOURCE_DIR "/tests/messaging/");

// Creates missing parent folders first, because callers write into subfolders that may not exist
// yet. ASSERT_TRUE here returns only from this helper, so the calling test carries on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString MakeCertificate(const QString& folder, const QString& name) {
    QProcess openssl;
    // openssl's progress and error text goes straight to the test's stderr instead of piling up
    // unread in a buffer.
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), folder + u'/' + name + QStringLiteral(".key"),
                   QStringLiteral("-out"), folder + u'/' + name + QStringLiteral(".pem"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
    // A timeout after 30 seconds and a non-zero exit are treated alike: there is no usable
    // certificate either way.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return QString();
    return folder + u'/' + name;
}

// Returns one JSON object per file, in the order given. An empty list returns an empty array
// without starting Python. A failing or timed-out script records a non-fatal failure and also
// yields an empty array, so callers' size checks then fail.
QJsonArray ReadMail(const QStringList& files) {
    if (files.isEmpty())
        return {};
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{kScripts + QStringLiteral("read_mail.py")} + files);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "mail reader failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    // Output that is not a JSON array gives an empty array here rather than an error.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

class SmtpTransportTest : public ::testing::Test {
protected:
    // Certificate creation is slow, so it runs once per suite. Both key pairs share one temporary
    // directory that lives until TearDownTestSuite.
    static void SetUpTestSuite() {
        fCerts = std::make_unique<QTemporaryDir>();
        fTrusted = MakeCertificate(fCerts->path(), QStringLiteral("trusted"));
        fUntrusted = MakeCertificate(fCerts->path(), QStringLiteral("untrusted"));
    }
    // Dropping the directory deletes both key pairs; fTrusted and fUntrusted keep their
    // now-dangling paths.
    static void TearDownTestSuite() { fCerts.reset(); }

    void SetUp() override {
        // Checked per test, so every test stops at once with a clear message when openssl was
        // unavailable.
        ASSERT_FALSE(fTrusted.isEmpty() || fUntrusted.isEmpty()) << "no test certificates";
        // Whole account saved before any change, so TearDown can undo what tests write into
        // MailAccount, such as Host, Port and Protocol.
        fOld = GlobalSettings().MailAccount;
        GlobalSettings().MailAccount.EmailFolder = fMail.path();
        GlobalSettings().MailAccount.Protocol = 1;
    }
    void TearDown() override { GlobalSettings().MailAccount = fOld; }

    // Loopback account with a 10-second timeout, so a stalled handshake cannot hang the suite.
    // CAFile is the trusted certificate only, which makes servers using the untrusted one fail
    // verification.
    static TSmtpAccount Account(int port, int ssl = 0) {
        TSmtpAccount a;
        a.Host = QStringLiteral("127.0.0.1");
        a.Port = port;
        a.SSL = ssl;
        a.TimeoutSecs = 10;
        a.CAFile = fTrusted + QStringLiteral(".pem");
        return a;
    }

    // Smallest sendable message with one recipient. The `to` parameter lets tests inject malformed
    // addresses.
    static TEmailMessage Simple(const QString& to = QStringLiteral("ann@example.org")) {
        TEmailMessage m;
        m.Subject = QStringLiteral("Roster");
        m.FromName = QStringLiteral("Coordinator");
        m.FromAddr = QStringLiteral("coord@example.org");
        m.AddRecipient(-1, QStringLiteral("Ann"), to);
        m.Bodytext = QStringList{QStringLiteral("Hello")};
        return m;
    }

    TScopedConfig fConfig;
    // One per fixture instance, so each test starts with an empty mail folder.
    QTemporaryDir fMail;
    TMailAccount fOld;
    // static inline so the static SetUpTestSuite can fill them and the static Account helper can
    // read fTrusted.
    static inline std::unique_ptr<QTemporaryDir> fCerts;
    static inline QString fTrusted;
    static inline QString fUntrusted;
};

TEST_F(SmtpTransportTest, MessageArrivesWhole) {
    TSmtpServer server(QStringLiteral("plain"));
    ASSERT_GT(server.Port, 0);
    QTemporaryDir files;
    QByteArray binary;
    // 5000 bytes. Because 7 is odd, every 256 consecutive values of i produce each byte value
    // once, including NUL, CR and LF, so the SHA-256 check catches any damage in transfer
    // encoding.
    for (int i = 0; i < 5000; ++i)
        binary += char(i * 7 % 256);
    // Non-ASCII file name, expected back unchanged at the filename check below.
    const QString pdf = files.path() + QStringLiteral("/Plan für März.pdf");
    const QString notes = files.path() + QStringLiteral("/notes.txt");
    WriteBytes(pdf, "%PDF-1.4\n" + binary);
    // Content begins with a dot and ends in CRLF; the checksum comparison shows both survive.
    WriteBytes(notes, ".starts with a dot\r\n");

    TEmailMessage m;
    // A CRLF followed by a header line inside the subject. It is expected back as one subject with
    // the break turned into a space, and with no Bcc header.
    m.Subject = QStringLiteral("Dienstplan für Zoë — März\r\nBcc: evil@example.org");
    m.FromName = QStringLiteral("Zoë \"Coordinator\"");
    m.FromAddr = QStringLiteral("coord@example.org");
    // One call with a comma in the display name and two addresses joined by ';'. It is expected to
    // yield two To entries that share the name.
    m.AddRecipient(3, QStringLiteral("Ødegård, Ann"),
                   QStringLiteral("ann@example.org; ann.work@example.org"));
    // 1500 characters with no space exceed the 998-character line limit, yet the body must read
    // back intact.
    const QString longLine = QString(1500, u'x') + QStringLiteral(" € end");
    // A line that is just "." would end the SMTP DATA phase unless dot-stuffed; the body check
    // below expects it back unchanged.
    m.Bodytext = QStringList{QStringLiteral("Grüße,"), QStringLiteral(".a line with a dot"),
                             QStringLiteral("."), longLine};
    // Two paths in one string, separated by ';'. The attachment order checked below follows this
    // order.
    m.AddFileAttachment(pdf + u';' + notes, false);
    ASSERT_TRUE(SendSMTP(m, Account(server.Port))) << m.LastErrorMsg.toStdString();
    EXPECT_EQ(m.LastErrorMsg, QStringLiteral("Sent OK"));
    EXPECT_GT(m.DateTimeSent, 0);

    // Received lists every file the server has stored so far, so later reads in this test see
    // earlier messages too.
    const QJsonArray mail = ReadMail(server.Received());
    ASSERT_EQ(mail.size(), 1);
    const QJsonObject got = mail[0].toObject();
    EXPECT_EQ(got[QStringLiteral("subject")].toString(),
              QStringLiteral("Dienstplan für Zoë — März Bcc: evil@example.org"));
    EXPECT_EQ(got[QStringLiteral("bcc")].toString(), QString());
    // The reader reports each address as "display name|address".
    EXPECT_EQ(got[QStringLiteral("from")].toArray(),
              QJsonArray{QStringLiteral("Zoë \"Coordinator\"|coord@example.org")});
    EXPECT_EQ(got[QStringLiteral("to")].toArray(),
              (QJsonArray{QStringLiteral("Ødegård, Ann|ann@example.org"),
                          QStringLiteral("Ødegård, Ann|ann.work@example.org")}));
    // The reader reports only whether a Date header is present.
    EXPECT_TRUE(got[QStringLiteral("date")].toBool());
    // The Message-ID is expected to end in the sender's domain.
    EXPECT_TRUE(got[QStringLiteral("message_id")].toString().endsWith(QStringLiteral("@example.org>")));
    EXPECT_EQ(got[QStringLiteral("defects")].toInt(), 0);
    EXPECT_EQ(got[QStringLiteral("body_type")].toString(), QStringLiteral("text/plain"));
    // Line endings are normalised first, because the transport carries CRLF.
    EXPECT_EQ(got[QStringLiteral("body")].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              QStringLiteral("Grüße,\n.a line with a dot\n.\n") + longLine + u'\n');
    // Hex SHA-256 of the file on disk, compared with the reader's hash of the decoded attachment.
    auto sha = [](const QString& path) {
        return QString::fromLatin1(
            QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha256).toHex());
    };
    const QJsonArray attachments = got[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0].toObject()[QStringLiteral("filename")].toString(),
              QStringLiteral("Plan für März.pdf"));
    EXPECT_EQ(attachments[0].toObject()[QStringLiteral("type")].toString(),
              QStringLiteral("application/pdf"));
    EXPECT_EQ(attachments[0].toObject()[QStringLiteral("sha256")].toString(), sha(pdf));
    EXPECT_EQ(attachments[1].toObject()[QStringLiteral("filename")].toString(),
              QStringLiteral("notes.txt"));
    EXPECT_EQ(attachments[1].toObject()[QStringLiteral("type")].toString(),
              QStringLiteral("text/plain"));
    EXPECT_EQ(attachments[1].toObject()[QStringLiteral("sha256")].toString(), sha(notes));
    // The SMTP envelope the server recorded: sender, then one line per RCPT. This shows the ';'
    // list became two separate recipients.
    EXPECT_EQ(server.Envelope(1),
              QByteArray("coord@example.org\nann@example.org\nann.work@example.org\n"));

    // An HTML document goes as text/html; a plain ASCII subject cannot add a header either.
    TEmailMessage html = Simple();
    // Plain ASCII takes a different header-encoding path than the non-ASCII subject above, so the
    // injection check is repeated.
    html.Subject = QStringLiteral("Plain\r\nBcc: evil@example.org");
    html.Bodytext = QStringList{QStringLiteral("<html><body>"), QStringLiteral("Hi</body></html>")};
    ASSERT_TRUE(SendSMTP(html, Account(server.Port))) << html.LastErrorMsg.toStdString();
    // Index 1 is this second message, because Received accumulates.
    const QJsonArray both = ReadMail(server.Received());
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[1].toObject()[QStringLiteral("body_type")].toString(), QStringLiteral("text/html"));
    EXPECT_EQ(both[1].toObject()[QStringLiteral("subject")].toString(),
              QStringLiteral("Plain Bcc: evil@example.org"));
    EXPECT_EQ(both[1].toObject()[QStringLiteral("bcc")].toString(), QString());

    // Long subjects and many recipients are folded, never one line past the limit of mail.
    TEmailMessage many = Simple();
    // A single 1200-character word cannot be folded at a space, yet the reader must reassemble
    // exactly this subject.
    many.Subject = QString(1200, u'y') + QStringLiteral(" ü ") + QString(300, u'z');
    // 60 added here plus Ann from Simple plus the long name below gives the 62 expected later.
    for (int i = 0; i < 60; ++i)
        many.AddRecipient(-1, QStringLiteral("Person Number %1").arg(i),
                          QStringLiteral("person.number.%1@example.org").arg(i));
    // Display names in plain ASCII, too long for one line.
    many.FromName = QString(1100, u'f') + QStringLiteral(" \"Office\"");
    const QString longName = QStringLiteral("Smith, ") + QString(1200, u'n');
    many.AddRecipient(-1, longName, QStringLiteral("long@example.org"));
    ASSERT_TRUE(SendSMTP(many, Account(server.Port))) << many.LastErrorMsg.toStdString();
    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 3);
    // Only the third stored file is parsed.
    const QJsonObject third = ReadMail({received[2]})[0].toObject();
    EXPECT_EQ(third[QStringLiteral("subject")].toString(), many.Subject);
    EXPECT_EQ(third[QStringLiteral("from")].toArray(),
              QJsonArray{many.FromName + QStringLiteral("|coord@example.org")});
    const QJsonArray to = third[QStringLiteral("to")].toArray();
    EXPECT_EQ(to.size(), 62);
    EXPECT_TRUE(to.contains(longName + QStringLiteral("|long@example.org")));
    EXPECT_EQ(third[QStringLiteral("defects")].toInt(), 0);
    // Each raw line is checked against the 998 limit, counting any trailing CR left by splitting
    // on '\n'.
    for (const QByteArray& line : ReadAll(received[2]).split('\n'))
        EXPECT_LE(line.size(), 998);
}

// Each case pairs one server mode and certificate with one client TLS and login choice, plus
// whether delivery is expected.
TEST_F(SmtpTransportTest, TlsAndLoginChoices) {
    const QStringList login{QStringLiteral("coord"), QStringLiteral("s3cret pass")};
    const struct {
        const char* label;
        QString mode;
        QString cert;
        // In the table, 1 goes with "TLS from the first byte", 2 with STARTTLS and 0 with neither.
        int ssl;
        TSMTPAuthMethod auth;
        QString password;
        bool delivered;
    } cases[] = {
        {"STARTTLS required by the server", QStringLiteral("starttls"), fTrusted, 2, amNone, {}, true},
        {"TLS from the first byte", QStringLiteral("implicit"), fTrusted, 1, amNone, {}, true},
        {"AUTH PLAIN on loopback", QStringLiteral("auth"), {}, 0, amPlain, login[1], true},
        {"AUTH LOGIN on loopback", QStringLiteral("auth"), {}, 0, amLogin, login[1], true},
        {"wrong password", QStringLiteral("auth"), {}, 0, amLogin, QStringLiteral("nope"), false},
        {"STARTTLS then AUTH", QStringLiteral("starttls-auth"), fTrusted, 2, amPlain, login[1], true},
        {"TLS chosen, server without STARTTLS", QStringLiteral("plain"), {}, 2, amNone, {}, false},
        {"untrusted certificate, STARTTLS", QStringLiteral("starttls"), fUntrusted, 2, amNone, {}, false},
        {"untrusted certificate, implicit", QStringLiteral("implicit"), fUntrusted, 1, amNone, {}, false},
    };
    for (const auto& c : cases) {
        // Names the case in any failure message from this iteration.
        SCOPED_TRACE(c.label);
        // The server is given credentials only when the case logs in. A fresh server per case
        // keeps Received counts separate.
        TSmtpServer server(c.mode, c.cert, c.auth != amNone ? login : QStringList{});
        ASSERT_GT(server.Port, 0);
        TSmtpAccount account = Account(server.Port, c.ssl);
        account.AuthMethod = c.auth;
        account.Logon = login[0];
        account.Password = c.password;
        TEmailMessage m = Simple();
        EXPECT_EQ(SendSMTP(m, account), c.delivered) << m.LastErrorMsg.toStdString();
        // A case that chose STARTTLS against a plain server must not fall back to sending in
        // clear, and no message may be stored.
        EXPECT_EQ(server.Received().size(), c.delivered ? 1 : 0);
        if (!c.delivered) {
            // A failed send is expected to leave DateTimeSent at 0 and set both an error code and
            // a message.
            EXPECT_EQ(m.DateTimeSent, 0);
            EXPECT_NE(m.LastError, 0);
            EXPECT_FALSE(m.LastErrorMsg.isEmpty());
        }
    }
}

TEST_F(SmtpTransportTest, VerifyLogsInWithoutSending) {
    const QStringList login{QStringLiteral("coord"), QStringLiteral("s3cret pass")};
    TSmtpServer server(QStringLiteral("starttls-auth"), fTrusted, login);
    ASSERT_GT(server.Port, 0);
    TSmtpAccount account = Account(server.Port, 2);
    account.AuthMethod = amLogin;
    account.Logon = login[0];
    account.Password = login[1];
    QString result;
    // Uses the server mode that requires STARTTLS before AUTH, so a success means both steps
    // passed.
    EXPECT_TRUE(VerifySMTP(account, QStringLiteral("coord@example.org"), result)) << result.toStdString();
    EXPECT_EQ(result, QStringLiteral("Verified"));

    account.Password = QStringLiteral("wrong");
    EXPECT_FALSE(VerifySMTP(account, QStringLiteral("coord@example.org"), result));
    EXPECT_NE(result, QStringLiteral("Verified"));
    EXPECT_FALSE(result.isEmpty());
    // The error text must not echo the password that was tried.
    EXPECT_FALSE(result.contains(QStringLiteral("wrong")));

    TSmtpAccount untrusted = Account(server.Port, 2);
    // The server presents the trusted certificate, so pointing CAFile at the other pair makes
    // verification fail.
    untrusted.CAFile = fUntrusted + QStringLiteral(".pem");
    EXPECT_FALSE(VerifySMTP(untrusted, QStringLiteral("coord@example.org"), result));
    EXPECT_FALSE(result.isEmpty());
    // None of the three checks may store a message.
    EXPECT_TRUE(server.Received().isEmpty()) << "verifying sends nothing";
}

TEST_F(SmtpTransportTest, RefusalsBeforeAndAtTheServer) {
    TSmtpServer server(QStringLiteral("plain"));
    ASSERT_GT(server.Port, 0);
    TEmailMessage rejected = Simple();
    rejected.AddRecipient(-1, QStringLiteral("Nobody"), QStringLiteral("nobody@example.org"));
    EXPECT_FALSE(SendSMTP(rejected, Account(server.Port)));
    EXPECT_EQ(rejected.LastError, 550);
    EXPECT_TRUE(server.Received().isEmpty());

    // Refused without a connection: a password over plain text to another machine, addresses
    // that are not plain addr-specs, a server name that could change the address.
    TSmtpAccount remote = Account(server.Port);
    // A .invalid name never resolves. The expected message shows the refusal happens before any
    // connection, because the password would travel without TLS.
    remote.Host = QStringLiteral("mail.example.invalid");
    remote.AuthMethod = amPlain;
    remote.Password = QStringLiteral("secret");
    TEmailMessage m = Simple();
    EXPECT_FALSE(SendSMTP(m, remote));
    EXPECT_TRUE(m.LastErrorMsg.contains(QStringLiteral("without TLS"))) << m.LastErrorMsg.toStdString();
    // The error must not include the password.
    EXPECT_FALSE(m.LastErrorMsg.contains(QStringLiteral("secret")));

    // Header injection through CRLF, a display-name form, no '@', a doubled '@' and a space. Each
    // must be refused with "is not valid".
    for (const QString& bad : {QStringLiteral("ann@example.org>\r\nRCPT TO:<eve@example.org"),
                               QStringLiteral("Ann <ann@example.org>"), QStringLiteral("ann"),
                               QStringLiteral("ann@@example.org"), QStringLiteral("a b@example.org")}) {
        TEmailMessage b = Simple(bad);
        EXPECT_FALSE(SendSMTP(b, Account(server.Port))) << bad.toStdString();
        EXPECT_TRUE(b.LastErrorMsg.contains(QStringLiteral("is not valid"))) << b.LastErrorMsg.toStdString();
    }
    TSmtpAccount odd = Account(server.Port);
    // A host string with a path-like suffix must be refused before anything is stored.
    odd.Host = QStringLiteral("127.0.0.1/evil");
    TEmailMessage o = Simple();
    EXPECT_FALSE(SendSMTP(o, odd));
    EXPECT_TRUE(server.Received().isEmpty());
}

TEST_F(SmtpTransportTest, QuickMessageGoesThroughTheAccountOfTheSettings) {
    TSmtpServer server(QStringLiteral("plain"));
    ASSERT_GT(server.Port, 0);
    TMailAccount& account = GlobalSettings().MailAccount;
    account.Host = QStringLiteral("127.0.0.1");
    account.Port = server.Port;
    account.SSL = 0;
    account.Timeout = 10;
    account.SMTPAuthMethod = amNone;

    TEmailMessage m;
    // Mixes the "Name <addr>" form with a bare address, separated by ';'. The bare one is expected
    // to get the address itself as its display name.
    ASSERT_TRUE(m.QuickMsg(QStringLiteral("Kestrova TEST EMAIL"), QStringLiteral("Admin"),
                           QStringLiteral("admin@example.org"),
                           QStringLiteral("This is a Kestrova TEST EMAIL."),
                           QString(), QStringLiteral("Ann Lee <ann@example.org>; bob@example.org"),
                           true))
        << m.LastErrorMsg.toStdString();
    // After a successful send on this road the setting reads 1. A failure below sets -1, and the
    // relay road in the next test sets 2.
    EXPECT_EQ(GlobalSettings().MailSentSuccess, 1);
    const QJsonArray mail = ReadMail(server.Received());
    ASSERT_EQ(mail.size(), 1);
    EXPECT_EQ(mail[0].toObject()[QStringLiteral("to")].toArray(),
              (QJsonArray{QStringLiteral("Ann Lee|ann@example.org"),
                          QStringLiteral("bob@example.org|bob@example.org")}));
    // QuickMsg sends at once and is expected to leave no copy in the Outbox.
    EXPECT_TRUE(QueueFiles(kOutbox).isEmpty()) << "one-off messages are not queued";

    // An unknown road fails with a clear message and marks the failure.
    account.Protocol = 7;
    TEmailMessage other = Simple();
    EXPECT_FALSE(SendMailNow(other));
    // The error names the default road.
    EXPECT_TRUE(other.LastErrorMsg.contains(QStringLiteral("SMTP (Default)")));
    EXPECT_EQ(GlobalSettings().MailSentSuccess, -1);
    // Nothing new reaches the server.
    EXPECT_EQ(server.Received().size(), 1);
}

TEST_F(SmtpTransportTest, SesRoadUsesTheUsersOwnRelayOverStartTls) {
    const QStringList login{QStringLiteral("AKIDEXAMPLE"), QStringLiteral("ses secret")};
    TMailAccount& account = GlobalSettings().MailAccount;
    account.Protocol = 2;
    account.Timeout = 10;
    // The user's own server settings must not leak into the relay's connection.
    account.Host = QStringLiteral("mail.example.invalid");
    account.SMTPAuthLogon = QStringLiteral("someone-else");

    // Default relay settings count as unconfigured, so the send must fail with the matching
    // message.
    RelaySettings() = TRelaySettings();
    TEmailMessage unconfigured = Simple();
    // Account(1) has port 1. The success below with the same argument shows the relay host and
    // port come from RelaySettings, not from this account.
    EXPECT_FALSE(SendMailNow(unconfigured, Account(1)));
    EXPECT_TRUE(unconfigured.LastErrorMsg.contains(QStringLiteral("Amazon SES is not configured")))
        << unconfigured.LastErrorMsg.toStdString();
    EXPECT_EQ(GlobalSettings().MailSentSuccess, -1);

    {
        TSmtpServer server(QStringLiteral("starttls-auth"), fTrusted, login);
        ASSERT_GT(server.Port, 0);
        RelaySettings().SESHost = QStringLiteral("127.0.0.1");
        RelaySettings().SESPort = server.Port;
        RelaySettings().SESLogon = login[0];
        RelaySettings().SESPasswd = login[1];
        TEmailMessage m = Simple();
        ASSERT_TRUE(SendMailNow(m, Account(1))) << m.LastErrorMsg.toStdString();
        EXPECT_EQ(server.Received().size(), 1);
        // 2 marks success through the relay road.
        EXPECT_EQ(GlobalSettings().MailSentSuccess, 2);
    }
    {
        // A relay that does not offer STARTTLS is refused even on this machine.
        TSmtpServer server(QStringLiteral("plain"));
        ASSERT_GT(server.Port, 0);
        // Only the port changes; host and credentials stay from the previous block.
        RelaySettings().SESPort = server.Port;
        TEmailMessage m = Simple();
        EXPECT_FALSE(SendMailNow(m, Account(1)));
        EXPECT_TRUE(server.Received().isEmpty());
    }
    // Reset so no later test sees relay settings.
    RelaySettings() = TRelaySettings();
}

TEST_F(SmtpTransportTest, OutboxRunSendsEachMessageOnceAndStopsOnCancel) {
    TSmtpServer server(QStringLiteral("plain"));
    ASSERT_GT(server.Port, 0);
    // The middle address is refused with 550 by the test server.
    const QString names[] = {QStringLiteral("a@example.org"), QStringLiteral("nobody@example.org"),
                             QStringLiteral("c@example.org")};
    for (const QString& to : names) {
        TEmailMessage m = Simple(to);
        // The subject records the address, so the refused file can be identified after reloading
        // it.
        m.Subject = to;
        ASSERT_TRUE(m.SaveMsg(kOutbox));
    }
    // A file that is not a message, so the run's Skipped count can be checked.
    WriteBytes(TEmailMessage::LongPathName(kOutbox) + QStringLiteral("junk.txt"), "junk");
    const QStringList before = QueueFiles(kOutbox);
    ASSERT_EQ(before.size(), 4);

    // Cancel pressed while the second message goes out: it completes, the rest stay.
    int started = 0;
    // Cancel reports true once two "Sending " statuses have been seen. The second message then
    // still completes and the run stops before the third. Which two files go first is not fixed,
    // so only sums are checked.
    TSendOutcome first = SendOutbox(
        Account(server.Port), [&] { return started >= 2; },
        [&](const QString& status) {
            if (status.startsWith(QStringLiteral("Sending ")))
                ++started;
        });
    EXPECT_TRUE(first.Cancelled);
    EXPECT_EQ(first.Sent + first.Failed, 2);
    EXPECT_EQ(server.Received().size(), first.Sent);

    // Empty callbacks mean no cancel and no status reporting.
    TSendOutcome second = SendOutbox(Account(server.Port), {}, {});
    TSendOutcome third = SendOutbox(Account(server.Port), {}, {});
    EXPECT_EQ(first.Sent + second.Sent, 2);
    EXPECT_EQ(third.Sent, 0);
    // The refused message stays in the Outbox and is tried again on each run, counting as Failed,
    // while the junk file counts as Skipped.
    EXPECT_EQ(third.Failed, 1);
    EXPECT_EQ(third.Skipped, 1);
    EXPECT_EQ(server.Received().size(), 2);
    // Delivered messages are expected to move to Sent Items.
    EXPECT_EQ(QueueFiles(kSentItems).size(), 2);
    const QStringList left = QueueFiles(kOutbox);
    ASSERT_EQ(left.size(), 2); // the refused message and the junk file
    TEmailMessage failed;
    // File order is not fixed, so the non-junk file is chosen by name.
    ASSERT_TRUE(failed.LoadMsg(left[0].endsWith(QStringLiteral("junk.txt")) ? left[1] : left[0]));
    EXPECT_EQ(failed.Subject, QStringLiteral("nobody@example.org"));
    EXPECT_EQ(failed.LastError, 550);
    EXPECT_EQ(failed.DateTimeSent, 0);
    // A run that another process holds the Outbox for sends nothing.
    TEmailMessage waiting = Simple();
    ASSERT_TRUE(waiting.SaveMsg(kOutbox));
    {
        // Holding the lock file that SendOutbox uses makes a run report Busy and send nothing.
        // tryLock(0) does not wait.
        QLockFile other(TEmailMessage::LongPathName(kOutbox) + QStringLiteral(".sending.lock"));
        ASSERT_TRUE(other.tryLock(0));
        EXPECT_TRUE(SendOutbox(Account(server.Port), {}, {}).Busy);
        EXPECT_EQ(server.Received().size(), 2);
    }
    // The lock is released at the end of the scope above, so the waiting message now goes out.
    EXPECT_EQ(SendOutbox(Account(server.Port), {}, {}).Sent, 1);
    EXPECT_EQ(server.Received().size(), 3);
    // Every file in Sent Items is expected to carry a send time and the success text.
    for (const QString& sent : QueueFiles(kSentItems)) {
        TEmailMessage s;
        ASSERT_TRUE(s.LoadMsg(sent));
        EXPECT_GT(s.DateTimeSent, 0);
        EXPECT_EQ(s.LastErrorMsg, QStringLiteral("Sent OK"));
    }
}

} // namespace
