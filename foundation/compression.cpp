/*
 * Compresses data into a single zlib stream and decompresses zlib or gzip data, passing anything
 * else through unchanged, in both byte-array and file forms. Decompress picks the format from the
 * first two bytes with LooksLikeZlib and LooksLikeGzip. Inflate then streams the input through
 * zlib in 256 KiB output chunks, caps the total at maxSize and follows concatenated gzip members.
 * Failures come back as a zlib code and message in TDecompressResult, which zDecompressBytes and
 * zFileDecompress turn into an error text or a log line. The file forms read the whole source and
 * replace dest only after a successful run.
 */
#include "foundation/compression.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <zlib.h>

#include "foundation/debug_log.h"
#include "foundation/file_io.h"

namespace {

// Size of the output buffer for each inflate or deflate call; the result grows by at most one
// chunk per call.
constexpr qsizetype kChunk = 256 * 1024;
// zlib counts input in unsigned int, so larger inputs are fed in pieces.
constexpr qsizetype kMaxFeed = qsizetype(1) << 30;

// Code is the zlib return value, or Z_MEM_ERROR when the size cap was reached.
struct TInflateFailure {
    int Code;
    QString Message;
};

// zlib's own message takes precedence when it set one; otherwise the code gets a text, so
// Z_BUF_ERROR (-5) becomes "unexpected end of data".
QString ZlibMessage(const z_stream& strm, int code) {
    if (strm.msg)
        return QString::fromLatin1(strm.msg);
    switch (code) {
    case Z_BUF_ERROR:
        return QStringLiteral("unexpected end of data");
    case Z_MEM_ERROR:
        return QStringLiteral("out of memory");
    case Z_NEED_DICT:
        return QStringLiteral("stream needs a preset dictionary");
    default:
        return QStringLiteral("zlib error %1").arg(code);
    }
}

// Inflates a zlib stream (windowBits 15) or gzip members (windowBits 31) from data into out.
std::optional<TInflateFailure> Inflate(const QByteArray& data, int windowBits, qint64 maxSize,
                                       QByteArray& out) {
    z_stream strm{};
    // windowBits fixes the format: 15 expects a zlib header and 31 (15 + 16) a gzip header, so the
    // caller must have recognised the format beforehand.
    int ret = inflateInit2(&strm, windowBits);
    if (ret != Z_OK)
        return TInflateFailure{ret, ZlibMessage(strm, ret)};

    const auto* base = reinterpret_cast<const Bytef*>(data.constData());
    const qsizetype total = data.size();
    qsizetype fed = 0;
    // Gives zlib the next piece of at most 1 GiB; fed counts the bytes handed over so far, not the
    // bytes zlib has consumed.
    auto feed = [&]() {
        const qsizetype n = std::min(total - fed, kMaxFeed);
        strm.next_in = const_cast<Bytef*>(base + fed);
        strm.avail_in = static_cast<uInt>(n);
        fed += n;
    };
    feed();

    QByteArray buffer(kChunk, Qt::Uninitialized);
    std::optional<TInflateFailure> failure;
    for (;;) {
        if (strm.avail_in == 0 && fed < total)
            feed();
        strm.next_out = reinterpret_cast<Bytef*>(buffer.data());
        strm.avail_out = static_cast<uInt>(kChunk);
        ret = inflate(&strm, Z_NO_FLUSH);
        const qsizetype produced = kChunk - strm.avail_out;
        // The cap is checked before appending, so out never grows beyond maxSize, and the overflow
        // is reported as Z_MEM_ERROR with its own message.
        if (out.size() + produced > maxSize) {
            failure = TInflateFailure{
                Z_MEM_ERROR, QStringLiteral("inflated size exceeds %1 bytes").arg(maxSize)};
            break;
        }
        out.append(buffer.constData(), produced);

        if (ret == Z_STREAM_END) {
            // pos is the offset just past the finished member, counted from the start of data.
            const qsizetype pos = strm.next_in - base;
            // Like zlib's gzip reader: another member follows only when it starts with the gzip
            // magic; anything else after a member is ignored.
            const bool nextMember = windowBits > MAX_WBITS && total - pos >= 2 &&
                                    static_cast<quint8>(data[pos]) == 0x1F &&
                                    static_cast<quint8>(data[pos + 1]) == 0x8B;
            if (!nextMember)
                break;
            // inflateReset keeps next_in and avail_in, so the next member is read from where the
            // previous one ended.
            inflateReset(&strm);
            continue;
        }
        // Z_OK means zlib made progress and has more to do, which includes the case of a full
        // output chunk.
        if (ret == Z_OK)
            continue;
        // Input is refilled before every call, so Z_BUF_ERROR means the data ended early.
        failure = TInflateFailure{ret, ZlibMessage(strm, ret)};
        break;
    }
    // Every exit from the loop passes here, so zlib's state is freed on success and on failure
    // alike.
    inflateEnd(&strm);
    return failure;
}

struct TDecompressResult {
    std::optional<QByteArray> Data;
    int Code = Z_OK;
    QString Message;
};

// Data shorter than two bytes, or with neither header, is returned as it is with code Z_OK, so a
// plain text file reads back unchanged.
TDecompressResult Decompress(const QByteArray& data, qint64 maxSize) {
    TDecompressResult result;
    const bool zlib = LooksLikeZlib(data);
    if (!zlib && !LooksLikeGzip(data)) {
        result.Data = data;
        return result;
    }
    QByteArray out;
    // MAX_WBITS + 16 is 31, which selects zlib's gzip-only mode.
    if (auto failure = Inflate(data, zlib ? MAX_WBITS : MAX_WBITS + 16, maxSize, out)) {
        result.Code = failure->Code;
        result.Message = (zlib ? QStringLiteral("zlib stream: ") : QStringLiteral("gzip data: ")) +
                         failure->Message;
        return result;
    }
    result.Data = std::move(out);
    return result;
}

} // namespace

bool LooksLikeZlib(const QByteArray& data) {
    if (data.size() < 2)
        return false;
    const auto cmf = static_cast<quint8>(data[0]);
    const auto flg = static_cast<quint8>(data[1]);
    // Example: the common header 0x78 0x9C has method 8 and window size 7, and 0x789C = 30876 = 31
    // × 996, so it passes; any data whose first two bytes happen to meet all three tests is
    // treated as a zlib stream.
    return (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

bool LooksLikeGzip(const QByteArray& data) {
    return data.size() >= 2 && static_cast<quint8>(data[0]) == 0x1F &&
           static_cast<quint8>(data[1]) == 0x8B;
}

// Feeds the input in pieces of at most 1 GiB, switches to Z_FINISH once the last piece is in, and
// loops until deflate reports Z_STREAM_END; an empty input is finished on the first call.
std::optional<QByteArray> zCompressBytes(const QByteArray& plain) {
    z_stream strm{};
    if (deflateInit(&strm, Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::nullopt;

    const auto* base = reinterpret_cast<const Bytef*>(plain.constData());
    const qsizetype total = plain.size();
    qsizetype fed = 0;
    QByteArray out;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        if (strm.avail_in == 0 && fed < total) {
            const qsizetype n = std::min(total - fed, kMaxFeed);
            strm.next_in = const_cast<Bytef*>(base + fed);
            strm.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        const int flush = fed < total ? Z_NO_FLUSH : Z_FINISH;
        strm.next_out = reinterpret_cast<Bytef*>(buffer.data());
        strm.avail_out = static_cast<uInt>(kChunk);
        ret = deflate(&strm, flush);
        // Only Z_STREAM_ERROR is fatal; Z_OK and Z_BUF_ERROR simply lead to another round with a
        // fresh output chunk.
        if (ret == Z_STREAM_ERROR) {
            deflateEnd(&strm);
            return std::nullopt;
        }
        out.append(buffer.constData(), kChunk - strm.avail_out);
    }
    deflateEnd(&strm);
    return out;
}

std::optional<QByteArray> zDecompressBytes(const QByteArray& data, QString* error, qint64 maxSize) {
    TDecompressResult result = Decompress(data, maxSize);
    // *error is set only on failure and only when error is non-null; on success it keeps whatever
    // it held before.
    if (!result.Data && error)
        *error = result.Message;
    return std::move(result.Data);
}

bool zFileCompress(const QString& source, const QString& dest) {
    QString error;
    auto plain = ReadWholeFile(source, &error);
    if (!plain) {
        DebugLog(QStringLiteral("zFileCompress: ") + error);
        return false;
    }
    auto packed = zCompressBytes(*plain);
    if (!packed) {
        DebugLog(QStringLiteral("zFileCompress: cannot compress ") + source);
        return false;
    }
    if (!AtomicWriteFile(dest, *packed, &error)) {
        DebugLog(QStringLiteral("zFileCompress: ") + error);
        return false;
    }
    return true;
}

bool zFileDecompress(const QString& source, const QString& dest) {
    // Unlike zFileCompress, the read error text is not kept; only the source path is logged.
    auto data = ReadWholeFile(source);
    if (!data) {
        DebugLog(QStringLiteral("file_uncompress: can't open input file ") + source);
        return false;
    }
    // The default cap of kMaxInflatedSize applies, and the log line carries the zlib code in
    // parentheses.
    TDecompressResult result = Decompress(*data, kMaxInflatedSize);
    if (!result.Data) {
        DebugLog(QStringLiteral("file_uncompress: %1: %2 (%3)")
                     .arg(source, result.Message)
                     .arg(result.Code));
        return false;
    }
    QString error;
    if (!AtomicWriteFile(dest, *result.Data, &error)) {
        DebugLog(QStringLiteral("file_uncompress: open error: ") + error);
        return false;
    }
    return true;
}
