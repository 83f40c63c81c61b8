/*
 * Turns bytes into text and back. UTF-8 is tried first, and a byte array that fails it is read
 * whole as Windows-1252; ToWindows1252 maps text back by searching the same 32-entry table in
 * reverse. SplitLines then breaks the decoded text into lines.
 */
#include "foundation/text_codec.h"

#include <QStringDecoder>
#include <algorithm>

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned codes, which map to themselves.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

// Only the decoder's error flag is used and the decoded text is discarded, so an empty array
// counts as valid.
bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decoder.decode(bytes);
    return !decoder.hasError();
}

QString FromWindows1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        // Only the assigned codes of 0x80..0x9F go through the table. Every other byte, the five
        // unassigned codes included, becomes the code point of the same number.
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
            out.append(QChar(kHigh[b - 0x80]));
        else
            out.append(QChar(b));
    }
    return out;
}

QString DecodeText(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decoder.decode(bytes);
    if (!decoder.hasError())
        return s;
    // One bad sequence sends the whole array to Windows-1252, not just the part that failed.
    return FromWindows1252(bytes);
}

QByteArray ToWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char mapped = '?';
        // Each slot is checked for the character, and an unassigned slot for its own code 0x80+i,
        // so those five codes survive a round trip. A character found nowhere stays '?'.
        for (int i = 0; i < 32; ++i) {
            if (kHigh[i] == u || (kHigh[i] == 0 && u == 0x80 + i)) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out.append(mapped);
    }
    return out;
}

QStringList SplitLines(const QString& text) {
    // A roster holds hundreds of thousands of short lines: the breaks are found with Qt's
    // vectorised character search rather than one character at a time.
    const QStringView all(text);
    const qsizetype n = all.size();
    QStringList lines;
    // Only a capacity guess of one line per 32 characters; the list still grows past it.
    lines.reserve(n / 32 + 16);
    qsizetype start = 0;
    while (start < n) {
        qsizetype lf = all.indexOf(u'\n', start);
        if (lf < 0)
            lf = n;
        // CR is searched for only before the next LF, so a lone CR also ends a line.
        const qsizetype cr = all.mid(start, lf - start).indexOf(u'\r');
        qsizetype at = cr >= 0 ? start + cr : lf;
        // at reaches n only when no break is left; the text after the last break is added after
        // the loop.
        if (at == n)
            break;
        lines.emplace_back(all.mid(start, at - start).toString());
        // CR LF counts as one break, and stepping past the LF keeps an empty line out from between
        // them. For example, "a\r\nb" yields "a" here, and "b" is added after the loop.
        if (all[at] == u'\r' && at + 1 < n && all[at + 1] == u'\n')
            ++at;
        start = at + 1;
    }
    if (start < n)
        lines.emplace_back(all.mid(start).toString());
    return lines;
}
