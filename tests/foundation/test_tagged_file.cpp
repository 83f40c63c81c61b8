/*
 * Tests TGlobalIO, which reads and writes the tag-per-line roster format. A writer is set up with
 * Initialise in foWrite or foCompare mode, filled with Write* calls and committed with Finalise,
 * which chooses the stored form (plain, compressed, enciphered .kve or profile .kvp) from the
 * compression setting, the password and the extension. A reader is set up with Initialise in
 * foRead mode or with InitialiseFromLines, then stepped with ReadTagField, whose XMLTag, XMLKey
 * and XMLValue members the value readers convert. The fixture resets the global settings and the
 * write fault hook around each test, since saving and the untitled template read those globals.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "foundation/cipher.h"
#include "foundation/compression.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Collects the lines written by body and returns them without ever calling Finalise.
QStringList WriteWith(const std::function<void(TGlobalIO&)>& body) {
    TGlobalIO io;
    io.Initialise("mem.ros", foWrite);
    body(io);
    return io.Lines();
}

// A small document in the shape every roster has.
void WriteSample(TGlobalIO& io, const QString& title = "Choir", double version = 4.009,
                 bool withRole = true) {
    io.WriteTag("Kestrova");
    io.WriteRealField("Version", version);
    io.WriteTagField("OrgTitle", title);
    io.WriteTag("Roles");
    // Leaving the role out changes the number of lines, which compare mode must report as a
    // difference.
    if (withRole) {
        io.WriteTag("Role ID=\"3\"");
        io.WriteHtmlField("Name", "Reader <1st>");
        io.WriteRealField("Cost.BaseRate", 12.5);
        io.WriteDateField("Start", 46000.4375);
        io.WriteTag("/Role");
    }
    io.WriteTag("/Roles");
    io.WriteTag("/Kestrova");
}

// Lines of the sample document with a chosen title, used as the expected content in the storage
// tests.
QStringList SampleLines(const QString& title = "Choir") {
    return WriteWith([&](TGlobalIO& io) { WriteSample(io, title); });
}

class TaggedFileTest : public ::testing::Test {
protected:
    TScopedConfig config;
    TScriptedInteraction ui;
    QTemporaryDir dir;

    // Starts from default settings but with compression on, so saves are compressed unless a test
    // turns it off.
    void SetUp() override {
        GlobalSettings() = TGlobalSettings();
        GlobalSettings().SaveCompressed = true;
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        // Clears any fault hook so that an injected write failure cannot reach later tests.
        SetWriteFaultHook({});
    }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }

    // Writes the lines through the full save path; Finalise returns false when saving fails, and
    // an empty password means no encipherment.
    bool Save(const QString& name, const QStringList& lines, const QString& password = {}) {
        TGlobalIO io;
        io.Initialise(Path(name), foWrite);
        io.WriteRawLines(lines);
        return io.Finalise(password);
    }
    // Lists every file in the temporary folder, hidden ones included, so a leftover temporary or
    // sibling file would show up.
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

} // namespace

// Traces each writer's rule: tag fields are trimmed and dropped when blank, the Ex and HTML
// variants keep empty values, HTML escapes < and > as .LT. and .GT., integer zero is kept while
// real zero is dropped, booleans become T, and dates print the day alone at midnight, the time
// otherwise, and 0000-00-00 for zero. Serial 46000 is 2025-12-09 and 10.5/24 of a day is 10:30.
// Lines inside the opening tag are indented by one tab.
TEST_F(TaggedFileTest, FieldWritersFollowTheirOmissionRules) {
    QStringList lines = WriteWith([](TGlobalIO& io) {
        io.WriteTag("Person ID=\"7\"");
        io.WriteTagField("Name", "  a b  ");
        io.WriteTagField("Empty", "   ");
        io.WriteTagFieldEx("EmptyEx", "");
        io.WriteHtmlField("Html", "");
        io.WriteHtmlField("Note", "x<y>z");
        io.WriteIntField("Count", -12);
        io.WriteIntField("Zero", 0);
        io.WriteRealField("RealZero", 0.0);
        io.WriteRealField("Real", 2.5);
        io.WriteBoolField("Flag", true);
        io.WriteDateField("Midnight", 46000);
        io.WriteDateField("HalfTen", 46000 + 10.5 / 24);
        io.WriteDateField("Nothing", 0);
        io.WriteTag("/Person");
    });
    QStringList expected = {
        "<Person ID=\"7\">",      "\t<Name>a b</Name>",
        "\t<EmptyEx></EmptyEx>",  "\t<Html></Html>",
        "\t<Note>x.LT.y.GT.z</Note>", "\t<Count>-12</Count>",
        "\t<Zero>0</Zero>",       "\t<Real>2.5</Real>",
        "\t<Flag>T</Flag>",       "\t<Midnight>2025-12-09</Midnight>",
        "\t<HalfTen>2025-12-09 10:30:00</HalfTen>", "\t<Nothing>0000-00-00</Nothing>",
        "</Person>",
    };
    EXPECT_EQ(lines, expected);
}

// ReadTagField steps one line and returns false only at the closing tag named by its argument. A
// quoted ID becomes XMLKey without quotes, other text after the tag name is kept as the key,
// values are trimmed, text after > with no closing tag is dropped, and a line without brackets
// yields an empty tag.
TEST_F(TaggedFileTest, ReaderSplitsTagKeyAndValue) {
    TGlobalIO io;
    io.InitialiseFromLines({"\t<Role ID=\"12\">", "\t\t<Name>  Usher  </Name>", "<Odd key text>value",
                            "no brackets", "\t<Note>a.LT.b</Note>", "\t</Role>"});
    ASSERT_TRUE(io.ReadTagField("Role"));
    EXPECT_EQ(io.XMLTag, "Role");
    EXPECT_EQ(io.XMLKey, "12");
    EXPECT_EQ(io.XMLValue, "");
    ASSERT_TRUE(io.ReadTagField("Role"));
    EXPECT_EQ(io.XMLTag, "Name");
    EXPECT_EQ(io.XMLValue, "Usher");
    ASSERT_TRUE(io.ReadTagField("Role"));
    EXPECT_EQ(io.XMLTag, "Odd");
    EXPECT_EQ(io.XMLKey, "key text");
    EXPECT_EQ(io.XMLValue, "");
    ASSERT_TRUE(io.ReadTagField("Role"));
    EXPECT_EQ(io.XMLTag, "");
    ASSERT_TRUE(io.ReadTagField("Role"));
    EXPECT_EQ(io.XMLHtmlValue(), "a<b");
    EXPECT_FALSE(io.ReadTagField("Role"));
    EXPECT_EQ(io.XMLTag, "/Role");
    // Reaching the closing tag is not an error, so the reader still reports success.
    EXPECT_TRUE(io.Success());
    // Asking for a line after the last one is an error, so a file cut short is noticed.
    EXPECT_FALSE(io.ReadTagField("Kestrova"));
    EXPECT_EQ(io.LastError(), ioePastEnd);
}

// Integer and real readers throw EConvertError on text that is not a number; yes reads as true,
// and a date with a time turns back into the serial value 46000 plus 10.5/24 of a day.
TEST_F(TaggedFileTest, ValueReadersConvertOrRaise) {
    TGlobalIO io;
    io.InitialiseFromLines({"<A>42</A>", "<B>x1</B>", "<C>yes</C>", "<D>2025-12-09 10:30:00</D>"});
    io.ReadTagField("Z");
    EXPECT_EQ(io.XMLIntValue(), 42);
    io.ReadTagField("Z");
    EXPECT_THROW(io.XMLIntValue(), EConvertError);
    EXPECT_THROW(io.XMLRealValue(), EConvertError);
    io.ReadTagField("Z");
    EXPECT_TRUE(io.XMLBoolValue());
    io.ReadTagField("Z");
    EXPECT_DOUBLE_EQ(io.XMLDateValue(), 46000 + 10.5 / 24);
}

// A real written under a comma must read back under the C locale, and one written under a point
// must read back under German, so files can move between locales.
TEST_F(TaggedFileTest, RealsReadUnderEitherDecimalSeparator) {
    QLocale::setDefault(QLocale(QLocale::German));
    QStringList comma = WriteWith([](TGlobalIO& io) { io.WriteRealField("R", 2.5); });
    EXPECT_EQ(comma.first(), "<R>2,5</R>");
    QLocale::setDefault(QLocale::c());
    TGlobalIO io;
    io.InitialiseFromLines(comma);
    io.ReadTagField("X");
    EXPECT_DOUBLE_EQ(io.XMLRealValue(), 2.5);

    QStringList point = WriteWith([](TGlobalIO& io) { io.WriteRealField("R", 2.5); });
    QLocale::setDefault(QLocale(QLocale::German));
    io.InitialiseFromLines(point);
    io.ReadTagField("X");
    EXPECT_DOUBLE_EQ(io.XMLRealValue(), 2.5);
}

// The sample is saved once and then written again in compare mode, which checks the new lines
// against the file and sets ioeCompareDiffers in LastError on a mismatch. The same object is
// reused for every comparison, and repeating an identical comparison still gives 0. A changed
// title or a dropped role counts as a difference, while a version of 4.01 in place of 4.009 does
// not.
TEST_F(TaggedFileTest, CompareModeFindsRealDifferencesOnly) {
    const QString file = Path("Club.ros");
    ASSERT_TRUE(Save("Club.ros", SampleLines()));

    TGlobalIO io;
    ASSERT_TRUE(io.Initialise(file, foRead));
    auto compareWith = [&](const QString& title, double version, bool withRole) {
        // Each call restarts compare mode on the same file, so one comparison's result does not
        // carry into the next.
        io.Initialise(file, foCompare);
        WriteSample(io, title, version, withRole);
        io.Finalise({});
        return io.LastError();
    };
    EXPECT_EQ(compareWith("Choir", 4.009, true), 0);
    EXPECT_EQ(compareWith("Choir", 4.009, true), 0);
    EXPECT_EQ(compareWith("Band", 4.009, true), ioeCompareDiffers);
    EXPECT_EQ(compareWith("Choir", 4.01, true), 0);
    EXPECT_EQ(compareWith("Choir", 4.009, false), ioeCompareDiffers);

    // Lines the document no longer writes at the end of the file are a change too.
    io.Initialise(file, foCompare);
    io.WriteTag("Kestrova");
    io.Finalise({});
    EXPECT_EQ(io.LastError(), ioeCompareDiffers);
    // Compare mode never writes.
    EXPECT_EQ(Entries(), QStringList{"Club.ros"});
}

TEST_F(TaggedFileTest, EveryStoredFormReadsBack) {
    struct TCase {
        const char* name;
        bool compressed;
        QString password;
        const char* produced;
    } cases[] = {
        {"plain.ros", false, "", "plain.ros"},
        {"packed.ros", true, "", "packed.ros"},
        {"secret.kve", false, "pa55 wörd", "secret.kve"},
        {"packed.ros", true, "s3cret", "packed.kve"},
        {"profile.kvp", true, ProfilePassword(), "profile.kvp"},
        {"default.kvp", false, "", "default.kvp"},
    };
    const QStringList lines = SampleLines("Café ünicode ☃");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalSettings().SaveCompressed = c.compressed;
        ASSERT_TRUE(Save(c.name, lines, c.password));
        const QString produced = Path(c.produced);
        ASSERT_TRUE(QFile::exists(produced));
        const QByteArray raw = ReadAll(produced);
        EXPECT_EQ(raw.startsWith("<Kestrova>"), !c.compressed && c.password.isEmpty() &&
                                                     !QString(c.produced).endsWith("kvp"));

        if (QString(c.produced).endsWith("kve"))
            ui.passwords.push_back(c.password);
        TGlobalIO io;
        ASSERT_TRUE(io.Initialise(produced, foRead)) << io.ErrorText().toStdString();
        EXPECT_EQ(io.Lines(), lines);
    }
    EXPECT_TRUE(ui.shown.empty());
}

// Finalise keeps one file per document: saving with a password swaps .ros for .kve and removes the
// .ros, and saving without one swaps back.
TEST_F(TaggedFileTest, PasswordDecidesBetweenKveAndRos) {
    ASSERT_TRUE(Save("Club.ros", SampleLines(), "pw"));
    EXPECT_EQ(Entries(), QStringList{"Club.kve"});
    ASSERT_TRUE(Save("Club.kve", SampleLines(), ""));
    EXPECT_EQ(Entries(), QStringList{"Club.ros"});
    ASSERT_TRUE(Save("Club.ros", SampleLines(), "pw"));
    EXPECT_EQ(Entries(), QStringList{"Club.kve"});
}

// A user's own Club.ros is put beside the enciphered file; opening Club.kve must leave that file's
// bytes as they were, add no file to the folder and leave the temp folder listing unchanged.
TEST_F(TaggedFileTest, ReadingAnEncipheredFileLeavesNoClearTextAndTouchesNoSibling) {
    ASSERT_TRUE(Save("Club.ros", SampleLines(), "pw"));
    WriteAll(Path("Club.ros"), "the user's own file");
    const QString tempDir = ConfigFiles().TempDir();
    const QStringList tempBefore = QDir(tempDir).entryList(QDir::Files | QDir::Hidden);

    ui.passwords.push_back(QString("pw"));
    TGlobalIO io;
    ASSERT_TRUE(io.Initialise(Path("Club.kve"), foRead));
    EXPECT_EQ(io.Lines(), SampleLines());
    EXPECT_EQ(ReadAll(Path("Club.ros")), "the user's own file");
    EXPECT_EQ(Entries(), (QStringList{"Club.kve", "Club.ros"}));
    EXPECT_EQ(QDir(tempDir).entryList(QDir::Files | QDir::Hidden), tempBefore);
}

// A wrong password fails as ioeNotFoundOrCorrupt with one message and one prompt; a cancelled
// prompt, queued as nullopt, fails as ioePassword with no lines loaded.
TEST_F(TaggedFileTest, WrongOrMissingPasswordFails) {
    ASSERT_TRUE(Save("Club.ros", SampleLines(), "right"));
    TGlobalIO io;
    ui.passwords.push_back(QString("wrong"));
    EXPECT_FALSE(io.Initialise(Path("Club.kve"), foRead));
    EXPECT_EQ(io.LastError(), ioeNotFoundOrCorrupt);
    EXPECT_EQ(ui.ShownTexts(), QStringList{"Password invalid or corrupted file!"});
    EXPECT_EQ(ui.passwordPrompts, QStringList{"Enter password:"});

    ui.passwords.push_back(std::nullopt);
    EXPECT_FALSE(io.Initialise(Path("Club.kve"), foRead));
    EXPECT_EQ(io.LastError(), ioePassword);
    EXPECT_TRUE(io.Lines().isEmpty());
}

TEST_F(TaggedFileTest, OlderFileWithStoredPasswordAsksForIt) {
    QStringList lines = SampleLines();
    lines.insert(1, "\t<Password>letmein</Password>");
    const QByteArray text = (lines.join("\r\n") + "\r\n").toUtf8();
    WriteAll(Path("Old.ros"), EncipherBytes(text, QString()));

    struct TCase {
        std::optional<QString> typed;
        int error;
        QStringList shown;
    } cases[] = {
        {QString("letmein"), 0, {}},
        {QString("LETMEIN"), ioePassword, {"Password invalid!"}},
        {std::nullopt, ioePassword, {}},
    };
    for (const auto& c : cases) {
        ui.shown.clear();
        ui.passwords.push_back(c.typed);
        TGlobalIO io;
        io.Initialise(Path("Old.ros"), foRead);
        EXPECT_EQ(io.LastError(), c.error);
        EXPECT_EQ(ui.ShownTexts(), c.shown);
        if (c.error == 0) {
            EXPECT_EQ(io.Lines(), lines);
        }
    }
}

// Each case writes raw bytes and states the expected LastError and whether the corrupt-file
// message is shown. gzip input and LF-only line ends load normally; damaged compressed data gives
// ioeDecompress with no message; unreadable, empty or short enciphered input gives
// ioeNotFoundOrCorrupt with the message. Every error text must contain the file name.
TEST_F(TaggedFileTest, DamagedFilesGiveTheirErrorCodes) {
    const QByteArray text = (SampleLines().join("\r\n") + "\r\n").toUtf8();
    const QByteArray packed = *zCompressBytes(text);

    QByteArray gz;
    {
        const QString gzPath = Path("made.gz");
        gzFile g = gzopen(QFile::encodeName(gzPath).constData(), "wb");
        gzwrite(g, text.constData(), static_cast<unsigned>(text.size()));
        gzclose(g);
        gz = ReadAll(gzPath);
        QFile::remove(gzPath);
    }
    QByteArray flipped = packed;
    // XOR with 0x55 changes one byte in the middle of the compressed data.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);

    // Cutting 12 bytes from the gzip stream removes more than its 8-byte trailer of CRC and
    // length, so deflate data is lost as well.
    struct TCase {
        const char* name;
        QByteArray bytes;
        int error;
        bool corruptMessage;
    } cases[] = {
        {"gzip.ros", gz, 0, false},
        {"crlf-less.ros", SampleLines().join("\n").toUtf8(), 0, false},
        {"truncated-zlib.ros", packed.left(packed.size() / 2), ioeDecompress, false},
        {"flipped-zlib.ros", flipped, ioeDecompress, false},
        {"truncated-gzip.ros", gz.left(gz.size() - 12), ioeDecompress, false},
        {"junk.ros", QByteArray("\x01\x02\xff\xfe binary junk\x00\x00", 19), ioeNotFoundOrCorrupt, true},
        {"empty.ros", QByteArray(), ioeNotFoundOrCorrupt, true},
        {"short.kve", QByteArray("abc"), ioeNotFoundOrCorrupt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.shown.clear();
        WriteAll(Path(c.name), c.bytes);
        if (QString(c.name).endsWith("kve"))
            ui.passwords.push_back(QString("x"));
        TGlobalIO io;
        io.Initialise(Path(c.name), foRead);
        EXPECT_EQ(io.LastError(), c.error) << io.ErrorText().toStdString();
        EXPECT_EQ(ui.ShownTexts().contains("Password invalid or corrupted file!"), c.corruptMessage);
        if (c.error != 0) {
            EXPECT_TRUE(io.ErrorText().contains(c.name)) << io.ErrorText().toStdString();
        } else {
            EXPECT_EQ(io.Lines(), SampleLines());
        }
    }

    // A file that does not exist reports the same code as a corrupt one.
    TGlobalIO io;
    EXPECT_FALSE(io.Initialise(Path("missing.ros"), foRead));
    EXPECT_EQ(io.LastError(), ioeNotFoundOrCorrupt);
}

// Opening kUntitled gives the new-document template, with the title taken from the global settings
// and both dates set to today; an empty title leaves the OrgTitle line out altogether.
TEST_F(TaggedFileTest, UntitledIsTheNewDocumentTemplate) {
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    GlobalSettings().OrgTitle = "Riverside Food Bank";
    TGlobalIO io;
    ASSERT_TRUE(io.Initialise(kUntitled, foRead));
    const QStringList expected = {
        "<Kestrova>",
        "\t<Version>4.009</Version>",
        "\t<OrgTitle>Riverside Food Bank</OrgTitle>",
        "\t<StartDate>" + today + "</StartDate>",
        "\t<EndDate>" + today + "</EndDate>",
        "\t<AutoImport>F</AutoImport>",
        "\t<FirstLineLabels>F</FirstLineLabels>",
        "\t<AutoCreateHousehold>F</AutoCreateHousehold>",
        "\t<ImportDeleteOldRecords>T</ImportDeleteOldRecords>",
        "\t<ReminderDays>0</ReminderDays>",
        "\t<AutoReminders>F</AutoReminders>",
        "\t<BuildOptions>",
        "\t\t<OptimisePrefs>0;T;1;T;2;T;3;F;4;F;</OptimisePrefs>",
        "\t\t<StopOnIteration>T</StopOnIteration>",
        "\t\t<StopOnTime>T</StopOnTime>",
        "\t\t<StopOnNoChange>T</StopOnNoChange>",
        "\t\t<StopOnUsage>F</StopOnUsage>",
        "\t\t<StopOnConstraints>F</StopOnConstraints>",
        "\t\t<IterationLimit>20</IterationLimit>",
        "\t\t<TimeLimit>300</TimeLimit>",
        "\t\t<NoChangeLimit>50</NoChangeLimit>",
        "\t\t<ConstraintsLimit>0</ConstraintsLimit>",
        "\t\t<RandomiseUsageFactor>T</RandomiseUsageFactor>",
        "\t\t<UsageScoreMax>5</UsageScoreMax>",
        "\t\t<PreferencePower>1</PreferencePower>",
        "\t\t<PMChoices>0;T;1;T;2;T;3;T;4;T;5;F;6;F;7;F;8;F;9;F;</PMChoices>",
        "\t</BuildOptions>",
        "\t<Patterns>",
        "\t</Patterns>",
        "\t<Absences>",
        "\t</Absences>",
        "\t<Preassignments>",
        "\t</Preassignments>",
        "\t<Personnel>",
        "\t\t<PersonConstraints>",
        "\t\t</PersonConstraints>",
        "\t</Personnel>",
        "\t<Roles>",
        "\t\t<RoleConstraints>",
        "\t\t</RoleConstraints>",
        "\t</Roles>",
        "\t<Reports>",
        "\t</Reports>",
        "</Kestrova>",
    };
    EXPECT_EQ(io.Lines(), expected);

    GlobalSettings().OrgTitle.clear();
    io.Initialise(kUntitled, foRead);
    EXPECT_FALSE(io.Lines().join("").contains("OrgTitle"));
}

// Three saves first leave exactly one plain Club.ros, since each save removes the file with the
// other extension. Then each fault is injected into a save of the big document, which must fail
// with ioeSave naming the file while the old file keeps its bytes, stays the only entry and still
// reads.
TEST_F(TaggedFileTest, InterruptedSaveKeepsThePreviousFile) {
    // Large enough to be written in several pieces.
    QStringList big = SampleLines();
    // 3000 lines of roughly 60 bytes add about 180 KB, so the write passes both the 64 KiB and 128
    // KiB offsets targeted below.
    for (int i = 0; i < 3000; ++i)
        big.insert(2, QString("\t<Line%1>%2</Line%1>").arg(i).arg(QString(40, QChar('a' + i % 26))));
    // Compression is off so the written size follows the line lengths and those offsets are
    // reached.
    GlobalSettings().SaveCompressed = false;
    ASSERT_TRUE(Save("Club.ros", SampleLines()));
    ASSERT_TRUE(Save("Club.kve", SampleLines(), "pw"));
    ASSERT_TRUE(Save("Club.ros", SampleLines()));
    const QByteArray before = ReadAll(Path("Club.ros"));

    std::vector<std::pair<TWriteStage, qint64>> faults = {
        {wsWrite, 0}, {wsWrite, 64 * 1024}, {wsWrite, 128 * 1024}, {wsSync, -1}, {wsRename, -1}};
    for (auto [stage, offset] : faults) {
        SCOPED_TRACE(testing::Message() << "stage " << stage << " offset " << offset);
        // The hook returns true to fail the matching stage; a negative offset matches that stage
        // at any offset.
        SetWriteFaultHook([stage = stage, offset = offset](TWriteStage s, qint64 o) {
            return s == stage && (offset < 0 || o == offset);
        });
        TGlobalIO io;
        io.Initialise(Path("Club.ros"), foWrite);
        io.WriteRawLines(big);
        EXPECT_FALSE(io.Finalise({}));
        EXPECT_EQ(io.LastError(), ioeSave);
        EXPECT_TRUE(io.ErrorText().contains("Club.ros"));
        SetWriteFaultHook({});

        EXPECT_EQ(ReadAll(Path("Club.ros")), before);
        EXPECT_EQ(Entries(), QStringList{"Club.ros"});
        TGlobalIO reader;
        ASSERT_TRUE(reader.Initialise(Path("Club.ros"), foRead));
        EXPECT_EQ(reader.Lines(), SampleLines());
    }
}

// XMLIntValue must refuse anything outside int, while XMLIntValueClamped(0, INT_MAX) pulls numbers
// into range. Both throw on text that is not a plain integer, such as 1e9, 12 3, a lone sign or an
// empty value. For example 2147483648 is refused strictly and clamps to INT_MAX, -2147483648 is
// accepted strictly and clamps to 0, and values past 64 bits clamp the same way as those past 32.
TEST_F(TaggedFileTest, IntegersPastThirtyTwoBitsAreRefusedOrClampedNeverWrapped) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct TCase {
        const char* value;
        std::optional<int> strict;  // nothing: refused
        std::optional<int> clamped; // to 0..INT_MAX; nothing: not a number
    };
    const TCase cases[] = {
        {"2147483647", kMax, kMax},
        {"2147483648", std::nullopt, kMax},
        {"-2147483648", kMin, 0},
        {"-2147483649", std::nullopt, 0},
        {"4294967297", std::nullopt, kMax},
        {"-4294967295", std::nullopt, 0},
        {"99999999999999", std::nullopt, kMax},
        {"9223372036854775808", std::nullopt, kMax},
        {"-9223372036854775809", std::nullopt, 0},
        {"123456789012345678901234567890", std::nullopt, kMax},
        {"+17", 17, 17},
        {"-5", -5, 0},
        {"1e9", std::nullopt, std::nullopt},
        {"12 3", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    SetDebugFlags(dfDebug);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.value);
        TGlobalIO io;
        io.InitialiseFromLines(
            {QStringLiteral("<IterationLimit>%1</IterationLimit>").arg(c.value)});
        io.ReadTagField("Z");
        if (c.strict) {
            EXPECT_EQ(io.XMLIntValue(), *c.strict);
        } else {
            try {
                io.XMLIntValue();
                ADD_FAILURE() << "not refused";
            } catch (const EConvertError& e) {
                // Past the field, the refusal names the tag; the load names the line.
                if (c.clamped) {
                    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("IterationLimit")) << e.what();
                }
            }
        }
        ui.logWindow.clear();
        if (c.clamped) {
            EXPECT_EQ(io.XMLIntValueClamped(0, kMax), *c.clamped);
            // Clamping is logged with the tag; a value within the limits is not.
            const bool moved = !c.strict || *c.strict != *c.clamped;
            EXPECT_EQ(ui.logWindow.filter("IterationLimit").size(), moved ? 1 : 0);
        } else {
            EXPECT_THROW(io.XMLIntValueClamped(0, kMax), EConvertError);
        }
    }
    SetDebugFlags(0);
}

// The static setting helpers share the file encodings: a real saved under German is stored as 2,5
// and reads as 2.5 under C, HTML text is escaped, a missing key gives the default, and non-numeric
// text makes GetIntSetting throw.
TEST_F(TaggedFileTest, SettingsUseTheFileEncodings) {
    QLocale::setDefault(QLocale(QLocale::German));
    TGlobalIO::SaveRealSetting("Rate", 2.5);
    TGlobalIO::SaveBoolSetting("Flag", true);
    TGlobalIO::SaveHTMLSetting("Html", "<b>");
    TGlobalIO::SaveStrSetting("Count", "twelve");
    EXPECT_EQ(TGlobalIO::GetStrSetting("Rate", ""), "2,5");
    EXPECT_EQ(TGlobalIO::GetStrSetting("Html", ""), ".LT.b.GT.");
    QLocale::setDefault(QLocale::c());
    EXPECT_DOUBLE_EQ(TGlobalIO::GetRealSetting("Rate", 0), 2.5);
    EXPECT_TRUE(TGlobalIO::GetBoolSetting("Flag", false));
    EXPECT_EQ(TGlobalIO::GetHTMLSetting("Html", ""), "<b>");
    EXPECT_EQ(TGlobalIO::GetIntSetting("Absent", 7), 7);
    EXPECT_THROW(TGlobalIO::GetIntSetting("Count", 0), EConvertError);
}

// With debug logging on and the control key held in the scripted interaction, each line read is
// logged, ending in Read: followed by the line.
TEST_F(TaggedFileTest, ControlKeyTracesLinesRead) {
    SetDebugFlags(dfDebug);
    ui.ctrlDown = true;
    TGlobalIO io;
    io.InitialiseFromLines({"<Kestrova>"});
    io.ReadTagField("Kestrova");
    SetDebugFlags(0);
    ASSERT_EQ(ui.logWindow.size(), 1);
    EXPECT_TRUE(ui.logWindow.first().endsWith("Read: <Kestrova>"));
}
