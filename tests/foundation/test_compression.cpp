/*
 * Tests the zlib helpers. zCompressBytes writes one standard zlib stream. zDecompressBytes unpacks
 * zlib data or gzip data with one or more members, passes any other bytes back unchanged, and
 * reports an error text for damaged streams or output past a size cap. zFileCompress and
 * zFileDecompress wrap these for files: they replace the destination only on success and log
 * failures through DebugLog. GzipFile writes reference gzip data with zlib itself, and TLogCapture
 * makes log lines visible to the tests.
 */
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include "foundation/compression.h"
#include "foundation/debug_log.h"
#include "tests/support/test_support.h"

namespace {

// Builds roster-like XML with the given number of person entries. The repeated structure
// compresses well, so 20000 lines must shrink to under a fifth. The i * 7919 % 1000 term only
// varies the names.
QByteArray RosterText(int lines) {
    QByteArray text = "<Kestrova>\r\n";
    for (int i = 0; i < lines; ++i)
        text += "\t<Person ID=\"" + QByteArray::number(i) + "\">\r\n\t\t<Name>Person " +
                QByteArray::number(i * 7919 % 1000) + "</Name>\r\n\t</Person>\r\n";
    return text + "</Kestrova>\r\n";
}

// Writes members through zlib's own gzip writer ("ab" appends a further member).
QByteArray GzipFile(const QString& path, const QList<QByteArray>& members) {
    bool first = true;
    for (const QByteArray& m : members) {
        gzFile gz = gzopen(QFile::encodeName(path).constData(), first ? "wb" : "ab");
        EXPECT_NE(gz, nullptr);
        EXPECT_EQ(gzwrite(gz, m.constData(), unsigned(m.size())), int(m.size()));
        EXPECT_EQ(gzclose(gz), Z_OK);
        first = false;
    }
    return ReadAll(path);
}

// Captures DebugLog lines through the log window.
class TLogCapture {
public:
    // Turns on dfDebug for the capture's lifetime so DebugLog lines reach the scripted log window.
    // The earlier flags come back in the destructor.
    TLogCapture() : fFlags(DebugFlags()) { SetDebugFlags(dfDebug); }
    ~TLogCapture() { SetDebugFlags(fFlags); }
    QString Text() const { return fUi.logWindow.join('\n'); }

private:
    int fFlags;
    TScriptedInteraction fUi;
};

} // namespace

// The inputs range from empty to 600 KiB of random bytes. zlib's own uncompress writes into a
// buffer exactly the size of the plain data, so output of any other length would fail the check.
TEST(CompressionBytes, RoundTripsAsOneStandardZlibStream) {
    for (const QByteArray& plain : {QByteArray(), QByteArray("x"), RandomBytes(1000, 1),
                                    RosterText(20000), RandomBytes(600 * 1024, 2)}) {
        auto packed = zCompressBytes(plain);
        ASSERT_TRUE(packed.has_value());
        // Default compression level header.
        EXPECT_EQ(packed->left(2), QByteArray("\x78\x9C"));
        uLongf size = uLongf(plain.size());
        QByteArray check(plain.size(), Qt::Uninitialized);
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(check.data()), &size,
                             reinterpret_cast<const Bytef*>(packed->constData()),
                             uLong(packed->size())),
                  Z_OK);
        EXPECT_EQ(check.left(qsizetype(size)), plain);
        EXPECT_EQ(zDecompressBytes(*packed), plain) << plain.size();
    }
    EXPECT_LT(zCompressBytes(RosterText(20000))->size(), RosterText(20000).size() / 5);
}

TEST(CompressionBytes, OtherContentPassesUnchanged) {
    // Neither a zlib header ("xy" fails its check bits) nor the gzip magic.
    for (const QByteArray& data :
         {QByteArray(), QByteArray("\x78"), QByteArray("\x1F"), QByteArray("xylophone"),
          RosterText(3), QByteArray("\xEF\xBB\xBF<Kestrova>\r\n"), QByteArray("\x1F\x8A rest")}) {
        QString error;
        // The data must come back byte for byte, and the error text must stay empty. Passing data
        // through is not a failure.
        EXPECT_EQ(zDecompressBytes(data, &error), data) << data.toHex().toStdString();
        EXPECT_TRUE(error.isEmpty());
    }
}

TEST(CompressionBytes, GzipMembersAreUnpackedAndTrailingBytesIgnored) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/old.ros.gz";
    const QByteArray one = RosterText(50);
    EXPECT_EQ(zDecompressBytes(GzipFile(path, {one})), one);

    const QByteArray two = RandomBytes(300 * 1024, 5);
    // The three members unpack in order and are joined, giving one + two + "tail".
    const QByteArray multi = GzipFile(path, {one, two, "tail"});
    EXPECT_EQ(zDecompressBytes(multi), one + two + "tail");

    // zlib's gzip reader stops at bytes that do not start another member.
    EXPECT_EQ(zDecompressBytes(GzipFile(path, {one}) + QByteArray("\0\0garbage", 9)), one);
}

// Each damaged input must give nullopt and a non-empty error. In a gzip trailer, the CRC-32 comes
// before the 4-byte size, so flipping the byte at size - 6 corrupts the CRC, and dropping the last
// 4 bytes removes the size.
TEST(CompressionBytes, DamagedStreamsFailCleanly) {
    QTemporaryDir dir;
    const QByteArray plain = RosterText(500);
    const QByteArray zlib = *zCompressBytes(plain);
    const QByteArray gzip = GzipFile(dir.path() + "/g.gz", {plain});
    QByteArray zlibFlipped = zlib;
    zlibFlipped[zlib.size() / 2] = char(zlibFlipped[zlib.size() / 2] ^ 0x55);
    QByteArray zlibBadSum = zlib;
    zlibBadSum[zlib.size() - 1] = char(zlibBadSum[zlib.size() - 1] ^ 1);
    QByteArray gzipBadCrc = gzip;
    gzipBadCrc[gzip.size() - 6] = char(gzipBadCrc[gzip.size() - 6] ^ 1);

    struct TCase {
        const char* name;
        QByteArray data;
    };
    const TCase cases[] = {
        {"zlib header only", zlib.left(2)},
        {"zlib half", zlib.left(zlib.size() / 2)},
        {"zlib without its checksum's last byte", zlib.left(zlib.size() - 1)},
        {"zlib flipped byte", zlibFlipped},
        {"zlib bad checksum", zlibBadSum},
        {"zlib header and junk", QByteArray("\x78\x9C") + RandomBytes(500, 9)},
        {"zlib preset dictionary", QByteArray("\x78\xBB") + RandomBytes(20, 10)},
        {"gzip magic only", gzip.left(2)},
        {"gzip half", gzip.left(gzip.size() / 2)},
        {"gzip without size", gzip.left(gzip.size() - 4)},
        {"gzip bad crc", gzipBadCrc},
        {"gzip second member truncated", gzip + gzip.left(20)},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(zDecompressBytes(c.data, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

// 4 MiB of zeros compresses to a small stream. A cap of exactly 4 MiB still succeeds, one byte
// less fails, and a 1 MiB cap reports text that contains "exceeds".
TEST(CompressionBytes, InflatedSizeIsCapped) {
    const QByteArray zeros(4 * 1024 * 1024, '\0');
    const QByteArray bomb = *zCompressBytes(zeros);
    QString error;
    EXPECT_FALSE(zDecompressBytes(bomb, &error, 1024 * 1024).has_value());
    EXPECT_TRUE(error.contains("exceeds"));
    EXPECT_EQ(zDecompressBytes(bomb, nullptr, zeros.size()), zeros);
    EXPECT_FALSE(zDecompressBytes(bomb, nullptr, zeros.size() - 1).has_value());
}

// The fixed seed makes every run use the same inputs. The prefixes give zlib or gzip headers to
// most inputs, so the decoding paths run on junk. Output is only compared when neither LooksLike
// check claims the data. Otherwise the call just has to return.
TEST(CompressionBytes, RandomInputNeverCrashes) {
    QRandomGenerator gen(2024);
    const QByteArray prefixes[] = {"", "\x78\x9C", "\x78\x01", "\x1F\x8B",
                                   QByteArray("\x1F\x8B\x08\x00", 4)};
    for (int i = 0; i < 2000; ++i) {
        const QByteArray data =
            prefixes[i % 5] + RandomBytes(gen.bounded(1, 400), quint32(i) * 31 + 1);
        auto out = zDecompressBytes(data);
        if (!LooksLikeZlib(data) && !LooksLikeGzip(data)) {
            EXPECT_EQ(out, data);
        }
    }
}

TEST(CompressionFile, CompressReplacesDestinationAndDecompressRestores) {
    QTemporaryDir dir;
    const QString source = dir.path() + "/roster.txt";
    const QString packed = dir.path() + "/roster.ros";
    const QString back = dir.path() + "/roster.back";
    const QByteArray plain = RosterText(300);
    WriteAll(source, plain);
    // The destination is first filled with 100000 random bytes. Afterwards it must hold only the
    // new compressed stream, so the file has to be truncated.
    WriteAll(packed, RandomBytes(100000, 4));

    ASSERT_TRUE(zFileCompress(source, packed));
    EXPECT_EQ(zDecompressBytes(ReadAll(packed)), plain);
    EXPECT_LT(ReadAll(packed).size(), plain.size());

    WriteAll(back, "previous");
    ASSERT_TRUE(zFileDecompress(packed, back));
    EXPECT_EQ(ReadAll(back), plain);

    // Plain text and gzip files are read too.
    ASSERT_TRUE(zFileDecompress(source, back));
    EXPECT_EQ(ReadAll(back), plain);
    GzipFile(dir.path() + "/old.gz", {"gz", "ipped"});
    ASSERT_TRUE(zFileDecompress(dir.path() + "/old.gz", back));
    EXPECT_EQ(ReadAll(back), "gzipped");
}

TEST(CompressionFile, FailuresReturnFalseLogAndKeepDestination) {
    QTemporaryDir dir;
    const QString dest = dir.path() + "/dest";
    WriteAll(dest, "keep");
    TLogCapture log;

    const QString missing = dir.path() + "/missing.ros";
    EXPECT_FALSE(zFileCompress(missing, dest));
    EXPECT_FALSE(zFileDecompress(missing, dest));
    // The missing-source message is checked only after both calls, and the text contains the full
    // path of the missing file.
    EXPECT_TRUE(log.Text().contains("file_uncompress: can't open input file " + missing));

    const QString damaged = dir.path() + "/damaged.ros";
    WriteAll(damaged, zCompressBytes(RosterText(100))->left(200));
    EXPECT_FALSE(zFileDecompress(damaged, dest));
    EXPECT_EQ(ReadAll(dest), "keep");

    const QString source = dir.path() + "/plain.txt";
    WriteAll(source, "text");
    // Unlike the cipher file functions, these do not create missing folders: the open fails, an
    // open error is logged, and no "no" folder may appear.
    EXPECT_FALSE(zFileDecompress(source, dir.path() + "/no/such/folder/out"));
    EXPECT_TRUE(log.Text().contains("file_uncompress: open error: "));
    EXPECT_FALSE(zFileCompress(source, dir.path() + "/no/such/folder/out"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/no"));
}
