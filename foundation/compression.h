#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// Roster files and the print preview file are stored as one zlib stream; files of older
// versions may be gzip files, and plain text is read as it is.

// Inflating stops with an error beyond this size, so a small damaged or hostile file cannot
// exhaust memory.
inline constexpr qint64 kMaxInflatedSize = qint64(1) << 30;

// One zlib stream at the default compression level.
std::optional<QByteArray> zCompressBytes(const QByteArray& plain);

// A zlib stream is inflated; gzip data (one or more members) is unpacked, ignoring anything after
// the last member as zlib's gzip reader does; anything else is returned unchanged. Data that
// starts like a zlib stream or a gzip file but is damaged or truncated gives nothing, with the
// reason in *error.
std::optional<QByteArray> zDecompressBytes(const QByteArray& data, QString* error = nullptr,
                                           qint64 maxSize = kMaxInflatedSize);

// A valid two-byte zlib header (deflate, window up to 32 KiB, check bits right).
bool LooksLikeZlib(const QByteArray& data);
bool LooksLikeGzip(const QByteArray& data);

// Replaces dest with source deflated as one zlib stream; dest is left as it was on failure.
bool zFileCompress(const QString& source, const QString& dest);
// Writes the decompressed content of source (see zDecompressBytes) to dest.
bool zFileDecompress(const QString& source, const QString& dest);
