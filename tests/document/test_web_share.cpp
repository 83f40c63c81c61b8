/*
 * Checks the helpers behind sharing a document through a web folder reached over FTP or S3. It
 * covers remote-name and path checks, the check-out record that names who holds a file, MLSD
 * listing lines, folder settings, S3 URL building, site checks and listing XML, trace redaction,
 * and the local mirror that tracks which downloaded copy matches the share. Each test feeds
 * literal inputs and compares them with exact expected strings, so the tests also fix the text
 * formats. Only the mirror test writes files, inside a temporary directory.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "document/amazon_s3.h"
#include "document/ftp_transport.h"
#include "document/web_share_mirror.h"
#include "document/web_share_names.h"
#include "document/web_transfer.h"
#include "tests/support/test_support.h"

namespace {

// Builds a site that passes Valid with an https endpoint; the S3 tests start from it and change
// one field at a time, so each refused case differs from a usable site in just that field.
TS3Site Site(const QString& endpoint, bool pathStyle) {
    TS3Site site;
    site.Endpoint = endpoint;
    site.Region = "eu-west-1";
    site.Bucket = "kestrova-club";
    site.PathStyle = pathStyle;
    site.AccessKey = "AKID";
    site.SecretKey = "secret";
    return site;
}

} // namespace

// Valid names may hold spaces, quotes, non-ASCII letters and a leading dot; refused names are
// empty, "." or "..", contain either kind of slash, or contain NUL, CR, LF or tab, any of which
// could split a protocol command line.
TEST(WebShareNames, OnlyPlainFileNamesPass) {
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        {"Club.ros", true},
        {"St Brendan's \"Parish\" 2027.ros", true},
        {"Übersicht ñ.kve", true},
        {".hidden.ros", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../Club.ros", false},
        {"a/b.ros", false},
        {"a\\b.ros", false},
        {QString("a") + QChar(0) + "b.ros", false},
        {"a\rb.ros", false},
        {"a\nDELE x", false},
        {"tab\there.ros", false},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(ValidRemoteName(c.name, &why), c.valid) << c.name.toStdString();
        // The reason is empty exactly when the name passes, so every refusal carries a reason and
        // no accepted name does.
        EXPECT_EQ(why.isEmpty(), c.valid) << c.name.toStdString();
        EXPECT_FALSE(why.contains('\n')) << "a reason must stay on one line";
    }
}

// PathInFolder adds exactly one slash whether or not the folder already ends in one, including the
// root "/"; names that are empty, "..", or contain a slash give a result that tests false.
TEST(WebShareNames, JoinedPathsStayInTheirFolder) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/mirror";
    EXPECT_EQ(PathInFolder(folder, "Club.ros"), folder + "/Club.ros");
    EXPECT_EQ(PathInFolder(folder + "/", "Club.ros"), folder + "/Club.ros");
    EXPECT_EQ(PathInFolder("/", "Club.ros"), QString("/Club.ros"));
    for (const char* bad : {"..", "../x.ros", "sub/x.ros", ""})
        EXPECT_FALSE(PathInFolder(folder, bad)) << bad;
}

// The record name is the text before the first dot plus ".wsc", so "Club.2027.ros" gives
// "Club.wsc"; a name that starts with a dot has no base and yields an empty string.
TEST(WebShareNames, RecordNameIsTheNameUpToItsFirstPoint) {
    EXPECT_EQ(CheckOutRecordName("Club.ros"), "Club.wsc");
    EXPECT_EQ(CheckOutRecordName("Club.kve"), "Club.wsc");
    EXPECT_EQ(CheckOutRecordName("Club.2027.ros"), "Club.wsc");
    EXPECT_EQ(CheckOutRecordName("Club"), "Club.wsc");
    EXPECT_EQ(CheckOutRecordName(".ros"), "");
}

TEST(WebShareRecord, ReadsAndWritesItsThreeLines) {
    TWebShare me;
    me.Name = "Ann Ó Briain";
    me.Phone = "555 0101";
    me.Email = "ann@example.org";
    // The record text is three key=value lines in the order Name, Phone, Email, each ended by CR
    // LF; parsing that text back must give a record held by the same contact.
    const QByteArray text = RecordOf(me).Text();
    EXPECT_EQ(text, "Name=Ann Ó Briain\r\nPhone=555 0101\r\nEmail=ann@example.org\r\n");
    const TWebShareAccessRecord back = TWebShareAccessRecord::Parse(text);
    EXPECT_TRUE(back.IsHeldBy(me));

    // Records written elsewhere: line feeds only, Windows-1252, keys in another case.
    const auto other = TWebShareAccessRecord::Parse("NAME=B\xe9la\nphone=1\nEmail=\n");
    EXPECT_EQ(other.Name, "Béla");
    EXPECT_EQ(other.ContactPhone, "1");
    EXPECT_TRUE(other.HasHolder());
    EXPECT_FALSE(other.IsHeldBy(me));

    TWebShare upper = me;
    upper.Email = "Ann@example.org";
    EXPECT_FALSE(back.IsHeldBy(upper)) << "the comparison keeps case";

    // An empty record holds the file for nobody, not even a user without a name.
    const auto empty = TWebShareAccessRecord::Parse("");
    // Found is true even for empty text: the record exists but names nobody, and a default contact
    // with empty fields does not match it.
    EXPECT_TRUE(empty.Found);
    EXPECT_FALSE(empty.HasHolder());
    EXPECT_FALSE(empty.IsHeldBy(TWebShare()));
}

// A contact needs a name and a phone, and the email may be empty; any CR or LF is refused because
// it would start an extra line in the record, e.g. "Ann\r\nName=Bob" would write a second Name
// line.
TEST(WebShareRecord, ContactsThatWouldForgeALineAreRefused) {
    TWebShare me;
    me.Name = "Ann";
    me.Phone = "1";
    EXPECT_TRUE(ValidContact(me));
    const struct {
        QString name, phone, email;
    } bad[] = {{"", "1", ""}, {"Ann", "", ""}, {"Ann\r\nName=Bob", "1", ""}, {"Ann", "1\nx", ""}};
    for (const auto& c : bad) {
        TWebShare t;
        t.Name = c.name;
        t.Phone = c.phone;
        t.Email = c.email;
        QString why;
        EXPECT_FALSE(ValidContact(t, &why)) << c.name.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
    TWebShareAccessRecord holder;
    holder.Found = true;
    holder.Name = "Bob";
    holder.ContactPhone = "2";
    holder.ContactEmail = "bob@example.org";
    // The message puts a blank line after its heading and pads "Name:" with two spaces so all
    // three values start in the same column.
    EXPECT_EQ(LockedMessage(holder), "This file is currently locked for update by:\n\nName:  Bob\n"
                                     "Phone: 2\nEmail: bob@example.org");
}

// Facts are read case-insensitively; the name is everything after the first "; " with the trailing
// CR removed; the size needs 64 bits, and modify is read as UTC with any fractional seconds
// accepted.
TEST(FtpListing, MlsdLinesGiveNameSizeAndTime) {
    const auto file = ParseMlsdLine(
        "modify=20270105193000;perm=radfwMT;size=123456789012;type=file;unique=1; Club 2027.ros\r");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Name, "Club 2027.ros");
    EXPECT_EQ(file->Size, 123456789012);
    EXPECT_FALSE(file->IsFolder);
    EXPECT_EQ(file->Modified, QDateTime(QDate(2027, 1, 5), QTime(19, 30), QTimeZone::utc()));
    EXPECT_FALSE(file->LastModified.isEmpty());

    const auto folder = ParseMlsdLine("Type=dir;Modify=20270105193000.123; Club.wsc.lock");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->IsFolder);
    EXPECT_EQ(folder->Name, "Club.wsc.lock");

    // Current and parent folder entries, links and other types, lines without facts, empty lines
    // and Unix-style LIST output are all refused, so callers only see plain files and folders.
    for (const char* line : {"type=cdir; .", "type=pdir; ..", "type=OS.unix=slink; x", "no facts",
                             "", "-rw-r--r--   1 ann  ann  6 Dec 13 16:48 a.ros"})
        EXPECT_FALSE(ParseMlsdLine(line)) << line;
}

// Normalising trims spaces, turns backslashes into slashes, removes empty and "." segments and
// drops a trailing slash except on the root; a relative setting stays relative and an empty one
// stays empty.
TEST(FtpListing, FolderSettingsBecomeServerPaths) {
    const struct {
        QString setting, path;
    } cases[] = {{"", ""},
                 {"share", "share"},
                 {" share/ ", "share"},
                 {"\\kestrova\\share\\", "/kestrova/share"},
                 {"/a//./b/", "/a/b"},
                 {"/", "/"}};
    for (const auto& c : cases)
        EXPECT_EQ(NormalFtpFolder(c.setting), c.path) << c.setting.toStdString();
    QString why;
    // CR or LF is refused with a reason, since it would put a second command on the FTP control
    // connection.
    EXPECT_FALSE(NormalFtpFolder("share\r\nDELE x", &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(S3Requests, KeysAndQueriesAreEncodedAndSorted) {
    // Only letters, digits and "-_.~" stay literal; every other character becomes upper-case
    // percent escapes of its UTF-8 bytes, and the second argument keeps "/" literal for object
    // keys.
    EXPECT_EQ(UriEncode("a b+c/ü~-_.*", false), "a%20b%2Bc%2F%C3%BC~-_.%2A");
    EXPECT_EQ(UriEncode("a b/c", true), "a%20b/c");

    // CanonicalQuery sorts parameters by name and encodes values as well, so "+/ab==" becomes
    // %2B%2Fab%3D%3D.
    EXPECT_EQ(TAmazonS3::CanonicalQuery(
                  {{"max-keys", "2"}, {"list-type", "2"}, {"continuation-token", "+/ab=="}}),
              "continuation-token=%2B%2Fab%3D%3D&list-type=2&max-keys=2");

    // A virtual-host site puts the bucket in front of the endpoint host; a path-style site appends
    // the bucket as the first path segment after dropping the endpoint's trailing slash.
    TAmazonS3 virtualHost(Site("https://s3.eu-west-1.example.com", false));
    EXPECT_EQ(virtualHost.ObjectUrl("Club 2027+.ros"),
              "https://kestrova-club.s3.eu-west-1.example.com/Club%202027%2B.ros");
    EXPECT_EQ(virtualHost.BucketUrl({{"list-type", "2"}}),
              "https://kestrova-club.s3.eu-west-1.example.com/?list-type=2");
    TAmazonS3 pathStyle(Site("https://127.0.0.1:9000/", true));
    EXPECT_EQ(pathStyle.ObjectUrl("Club.ros"), "https://127.0.0.1:9000/kestrova-club/Club.ros");
    EXPECT_EQ(pathStyle.BucketUrl(), "https://127.0.0.1:9000/kestrova-club");
}

TEST(S3Requests, OnlyUsableSitesAreAccepted) {
    // Each refusal below breaks exactly one rule: https only, no user part, no path, a scheme
    // present, a region without spaces, and a bucket of lower-case letters, digits and hyphens
    // that is longer than one character.
    EXPECT_TRUE(TAmazonS3(Site("https://s3.example.com", false)).Valid());
    const struct {
        QString endpoint, region, bucket;
    } bad[] = {{"http://s3.example.com", "eu-west-1", "kestrova-club"},
               {"https://user@s3.example.com", "eu-west-1", "kestrova-club"},
               {"https://s3.example.com/path", "eu-west-1", "kestrova-club"},
               {"s3.example.com", "eu-west-1", "kestrova-club"},
               {"https://s3.example.com", "", "kestrova-club"},
               {"https://s3.example.com", "eu west", "kestrova-club"},
               {"https://s3.example.com", "eu-west-1", "kestrova_club"},
               {"https://s3.example.com", "eu-west-1", "Kestrova"},
               {"https://s3.example.com", "eu-west-1", "x"},
               {"", "eu-west-1", "kestrova-club"}};
    for (const auto& c : bad) {
        TS3Site site = Site(c.endpoint, true);
        site.Region = c.region;
        site.Bucket = c.bucket;
        QString why;
        EXPECT_FALSE(TAmazonS3(site).Valid(&why))
            << c.endpoint.toStdString() << " " << c.bucket.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
}

// Elements are matched by local name, so the namespace URI makes no difference; entities are
// decoded, and an entry without LastModified is still listed.
TEST(S3Requests, ListingsAreReadByLocalNames) {
    // The real namespace, another one (as some servers send), and none.
    for (const char* ns : {" xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"",
                           " xmlns=\"http://doc.s3.amazonaws.com/2006-03-01/\"", ""}) {
        const QByteArray xml = QByteArray("<?xml version=\"1.0\"?><ListBucketResult") + ns +
                               "><Name>b</Name><IsTruncated>true</IsTruncated>"
                               "<NextContinuationToken>+/a=</NextContinuationToken>"
                               "<Contents><Key>A &amp; B.ros</Key>"
                               "<LastModified>2027-01-05T19:30:00.000Z</LastModified>"
                               "<ETag>&quot;abc&quot;</ETag><Size>42</Size>"
                               "<Owner><ID>1</ID><DisplayName>ann</DisplayName></Owner>"
                               "<StorageClass>STANDARD</StorageClass></Contents>"
                               "<Contents><Key>x&#13;&#10;y</Key><Size>1</Size></Contents>"
                               "</ListBucketResult>";
        std::vector<TFileInfo> files;
        bool truncated = false;
        QString next, error;
        ASSERT_TRUE(TAmazonS3::ParseListing(xml, files, truncated, next, &error))
            << ns << error.toStdString();
        EXPECT_TRUE(truncated);
        EXPECT_EQ(next, "+/a=");
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].Name, "A & B.ros");
        EXPECT_EQ(files[0].Size, 42);
        EXPECT_EQ(files[0].ETag, "\"abc\"");
        EXPECT_EQ(files[0].OwnerName, "ann");
        EXPECT_EQ(files[0].Modified, QDateTime(QDate(2027, 1, 5), QTime(19, 30), QTimeZone::utc()));
        EXPECT_EQ(files[1].Name, "x\r\ny") << "read as sent; the transport drops it";
    }

    std::vector<TFileInfo> files;
    bool truncated = false;
    QString next, error;
    // An S3 error document makes parsing fail with "Code: Message" in the error; cut-off XML and
    // empty input fail as well.
    EXPECT_FALSE(
        TAmazonS3::ParseListing("<Error><Code>AccessDenied</Code><Message>No</Message></Error>",
                                files, truncated, next, &error));
    EXPECT_TRUE(error.contains("AccessDenied: No")) << error.toStdString();
    EXPECT_FALSE(
        TAmazonS3::ParseListing("<ListBucketResult><Contents>", files, truncated, next, &error));
    EXPECT_FALSE(TAmazonS3::ParseListing("", files, truncated, next, &error));
}

// The argument of PASS and the value of an Authorization header become "****" and the keyword
// keeps its case; the header form always gets ": ", even when the original had no space; every
// other line passes unchanged.
TEST(WebTransfer, TracesLoseTheirSecrets) {
    const struct {
        QString line, logged;
    } cases[] = {
        {"PASS s3cr3t word", "PASS ****"},
        {"pass x", "pass ****"},
        {"Authorization: AWS4-HMAC-SHA256 Credential=AKID/..., Signature=abc",
         "Authorization: ****"},
        {"authorization:Basic eDp5", "authorization: ****"},
        {"USER ann", "USER ann"},
        {"PASV", "PASV"},
        {"Host: 127.0.0.1", "Host: 127.0.0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactTraceLine(c.line), c.logged) << c.line.toStdString();
}

// A local copy counts as unsent unless a stored state holds a SHA-256 that matches its current
// content; with no copy there is nothing to lose, and editing the file after SetState changes the
// hash.
TEST(WebShareMirror, ChangesThatNeverReachedTheShareAreRecognisedAndKept) {
    QTemporaryDir dir;
    TWebShareMirror mirror(dir.path() + "/WebShare");
    QDir().mkpath(mirror.Folder());
    const QString club = mirror.Folder() + "/Club.ros";
    EXPECT_FALSE(mirror.HasUnsentChanges("Club.ros")) << "no copy, nothing to lose";

    WriteAll(club, "as downloaded");
    EXPECT_TRUE(mirror.HasUnsentChanges("Club.ros")) << "a copy nobody vouches for";
    TWebShareMirror::TSyncState state;
    state.Known = true;
    state.ETag = "\"e1\"";
    state.Sha256 = TWebShareMirror::Sha256OfFile(club);
    ASSERT_TRUE(mirror.SetState("Club.ros", state));
    EXPECT_FALSE(mirror.HasUnsentChanges("Club.ros"));
    EXPECT_EQ(mirror.State("Club.ros").ETag, "\"e1\"");

    WriteAll(club, "edited");
    EXPECT_TRUE(mirror.HasUnsentChanges("Club.ros"));
    QString error;
    // KeepDatedCopy copies into KeptFolder as "base (stamp).ext" and must pick a new name when
    // called twice in the same second, so an earlier kept copy is never overwritten.
    const QString kept = mirror.KeepDatedCopy("Club.ros", &error);
    ASSERT_FALSE(kept.isEmpty()) << error.toStdString();
    EXPECT_TRUE(kept.startsWith(mirror.KeptFolder() + "/Club (")) << kept.toStdString();
    EXPECT_TRUE(kept.endsWith(").ros"));
    EXPECT_EQ(ReadAll(kept), "edited");
    const QString second = mirror.KeepDatedCopy("Club.ros", &error);
    EXPECT_NE(second, kept) << "a second copy in the same second gets a name of its own";
    EXPECT_EQ(ReadAll(second), "edited");

    // Names that climb out of the folder are refused by both PathFor and SetState, so no state can
    // be stored outside the mirror.
    EXPECT_FALSE(mirror.PathFor("../Club.ros"));
    EXPECT_FALSE(mirror.SetState("../x", state));
}
