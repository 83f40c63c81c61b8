/*
 * Keeps a report's recorded pages as serialized QPicture data, laid end to end in one byte stream.
 * The stream is held either in memory or in a temporary file, and FRecords holds each page's start
 * offset within it. A page's length is the gap to the next offset, or to the stream's end for the
 * last page. SaveToBytes writes a preview file: a signature word, the page format, the page count
 * and offsets as little-endian 32-bit words, then the stream. LoadFromBytes reads that layout
 * back, validating every part before it replaces the current pages.
 */
#include "reports/page_store.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "reports/temp_files.h"

namespace {

// Empty on failure; save is not const in Qt, hence the cast.
QByteArray PictureBytes(const QPicture& page) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!const_cast<QPicture&>(page).save(&buffer))
        return {};
    return bytes;
}

bool PictureFrom(const QByteArray& bytes, QPicture& page) {
    // QBuffer needs a non-const array, so the caller's bytes are copied.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return page.load(&buffer);
}

// Reads consecutive little-endian 32-bit words and throws, naming the expected item, when fewer
// than four bytes remain. It keeps references, so data and fileName must outlive it.
class TReader {
public:
    TReader(const QByteArray& data, const QString& fileName) : fData(data), fFileName(fileName) {}

    quint32 Word(const char* what) {
        if (fData.size() - fPos < 4)
            throw EInvalidPreviewFile(fFileName, QStringLiteral("the file ends before the %1")
                                                     .arg(QLatin1String(what)));
        const quint32 v = qFromLittleEndian<quint32>(fData.constData() + fPos);
        fPos += 4;
        return v;
    }
    qsizetype Pos() const { return fPos; }
    qsizetype Left() const { return fData.size() - fPos; }

private:
    const QByteArray& fData;
    const QString& fFileName;
    qsizetype fPos = 0;
};

void PutWord(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

} // namespace

EInvalidPreviewFile::EInvalidPreviewFile(const QString& fileName, const QString& detail)
    : std::runtime_error((fileName + QStringLiteral(": ") +
                          (detail.isEmpty() ? QStringLiteral("not valid preview data") : detail))
                             .toStdString()),
      fFileName(fileName), fDetail(detail) {}

QString EInvalidPreviewFile::Message() const {
    return fFileName + QStringLiteral("\n\nFile does not contain valid preview data.");
}

TMetaFileList::TMetaFileList() = default;

TMetaFileList::~TMetaFileList() {
    Clear();
}

int TMetaFileList::Add(const QPicture& page) {
    const QByteArray bytes = PictureBytes(page);
    // The new page starts where the stream currently ends. A page that fails to serialize appends
    // no bytes, so its record equals the next one and it reads back as an empty picture.
    const qint64 offset = StreamSize();
    if (!Append(bytes))
        return -1;
    FRecords.push_back(offset);
    return Count() - 1;
}

QByteArray TMetaFileList::PageData(int index) const {
    if (index < 0 || index >= Count())
        return {};
    const qint64 start = FRecords[std::size_t(index)];
    // The last page runs to the end of the stream.
    const qint64 end = index + 1 < Count() ? FRecords[std::size_t(index) + 1] : StreamSize();
    return Read(start, end - start);
}

QPicture TMetaFileList::GetItems(int index) const {
    QPicture page;
    const QByteArray bytes = PageData(index);
    if (!bytes.isEmpty() && !PictureFrom(bytes, page))
        return QPicture();
    return page;
}

void TMetaFileList::Clear() {
    // FUseTempFile is kept, so after a clear the next Append makes a fresh file when it is set.
    FRecords.clear();
    fMemory.clear();
    DropFile();
}

void TMetaFileList::DropFile() {
    if (fFile) {
        fFile->close();
        fFile->remove();
        fFile.reset();
    }
    FTempFile.clear();
}

bool TMetaFileList::SetUseTempFile(bool value) {
    if (!value) {
        if (fFile) {
            // The whole file is read back before it is dropped. A short read fails and leaves the
            // pages in the file.
            const QByteArray all = Read(0, StreamSize());
            if (all.size() != StreamSize())
                return false;
            DropFile();
            fMemory = all;
        }
        FUseTempFile = false;
        return true;
    }
    // With no pages in memory, no file is made yet; Append creates it for the first page.
    if (!fFile && !fMemory.isEmpty() && !OpenFile(fMemory))
        return false;
    fMemory.clear();
    FUseTempFile = true;
    return true;
}

bool TMetaFileList::OpenFile(const QByteArray& initial) {
    const QString name = ConfigFiles().TempFile(QStringLiteral("tmp"));
    if (name.isEmpty())
        return false;
    auto file = std::make_unique<QFile>(name);
    // A file that cannot be fully written is removed and nothing is kept.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate) ||
        file->write(initial) != initial.size() || !file->flush()) {
        file->close();
        file->remove();
        DebugLog(QStringLiteral("TMetaFileList: cannot use the temporary file ") + name);
        return false;
    }
    // Another copy's start-up sweep must leave the file alone while it is in use.
    HoldOpenFile(file->handle());
    fFile = std::move(file);
    FTempFile = name;
    return true;
}

bool TMetaFileList::Append(const QByteArray& bytes) {
    if (FUseTempFile && !fFile && !OpenFile(QByteArray()))
        return false;
    if (!fFile) {
        fMemory.append(bytes);
        return true;
    }
    // Seeks to the end each time, since Read moves the file position.
    return fFile->seek(fFile->size()) && fFile->write(bytes) == bytes.size() && fFile->flush();
}

QByteArray TMetaFileList::Read(qint64 offset, qint64 length) const {
    // mid clamps an out-of-range offset or length instead of failing.
    if (!fFile)
        return fMemory.mid(offset, length);
    if (!fFile->seek(offset))
        return {};
    return fFile->read(length);
}

qint64 TMetaFileList::StreamSize() const {
    return fFile ? fFile->size() : fMemory.size();
}

bool TMetaFileList::SaveToBytes(QByteArray& out, QString* error) const {
    const QByteArray pages = Read(0, StreamSize());
    // Offsets and the count are written as 32-bit words, so the stream may not exceed 0xFFFFFFFF
    // bytes.
    if (pages.size() != StreamSize() || pages.size() > qint64(0xFFFFFFFFu)) {
        if (error)
            *error = pages.size() != StreamSize()
                         ? QStringLiteral("the pages could not be read back")
                         : QStringLiteral("the pages are too large for a preview file");
        return false;
    }
    out.clear();
    PutWord(out, kMagic);
    PutWord(out, quint32(PaperType));
    PutWord(out, quint32(Orientation));
    // Units and size are written only for custom paper; LoadFromBytes expects exactly this layout.
    if (PaperType == pCustom) {
        PutWord(out, quint32(Units));
        PutWord(out, quint32(PaperWidth));
        PutWord(out, quint32(PaperHeight));
    }
    PutWord(out, quint32(FRecords.size()));
    for (qint64 offset : FRecords)
        PutWord(out, quint32(offset));
    out.append(pages);
    return true;
}

bool TMetaFileList::LoadFromBytes(const QByteArray& data, const QString& fileName) {
    TReader in(data, fileName);
    const quint32 magic = in.Word("signature");
    // kOldMagic files carry no page format. The values already in the list then stay in use, and
    // false is returned.
    if (magic != kMagic && magic != kOldMagic)
        throw EInvalidPreviewFile(fileName, QStringLiteral("no preview signature"));
    TPaperType paper = PaperType;
    int orientation = Orientation;
    TUnits units = Units;
    int width = PaperWidth, height = PaperHeight;
    const bool hasPaper = magic == kMagic;
    if (hasPaper) {
        const quint32 paperWord = in.Word("paper type");
        // Only the low byte of the paper word is taken as the type.
        const int paperByte = int(paperWord & 0xFF);
        if (paperByte >= kPaperTypeCount)
            throw EInvalidPreviewFile(fileName, QStringLiteral("unknown paper type %1").arg(paperByte));
        paper = TPaperType(paperByte);
        const quint32 o = in.Word("orientation");
        if (o > 1)
            throw EInvalidPreviewFile(fileName, QStringLiteral("unknown orientation %1").arg(o));
        orientation = int(o);
        if (paper == pCustom) {
            const quint32 u = in.Word("units");
            const quint32 w = in.Word("paper width");
            const quint32 h = in.Word("paper height");
            if (u >= quint32(kUnitsCount) || w < 1 || h < 1 || w > quint32(kMaxPaperSide) ||
                h > quint32(kMaxPaperSide))
                throw EInvalidPreviewFile(fileName, QStringLiteral("impossible custom paper"));
            units = TUnits(u);
            width = int(w);
            height = int(h);
        }
    }
    const quint32 count = in.Word("page count");
    // Each offset takes four bytes, so a count that cannot fit is rejected before reserve. The
    // product is taken in 64 bits so that it cannot overflow.
    if (qint64(count) * 4 > in.Left())
        throw EInvalidPreviewFile(fileName,
                                  QStringLiteral("%1 pages do not fit in the file").arg(count));
    std::vector<qint64> offsets;
    offsets.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        offsets.push_back(in.Word("page offsets"));
    const QByteArray pages = data.mid(in.Pos());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const qint64 end = i + 1 < offsets.size() ? offsets[i + 1] : pages.size();
        // The first page must start at 0, and each page must be non-empty and end within the data.
        // With 300 bytes of pages and offsets 0 and 120, page 1 is bytes 0 to 119 and page 2 is
        // bytes 120 to 299.
        if ((i == 0 && offsets[i] != 0) || offsets[i] >= end || end > pages.size())
            throw EInvalidPreviewFile(fileName, QStringLiteral("page %1 lies outside the data")
                                                    .arg(i + 1));
        QPicture probe;
        if (!PictureFrom(pages.mid(offsets[i], end - offsets[i]), probe))
            throw EInvalidPreviewFile(fileName,
                                      QStringLiteral("page %1 is not a readable page").arg(i + 1));
    }
    // Zero pages with no data is a valid empty file.
    if (offsets.empty() && !pages.isEmpty())
        throw EInvalidPreviewFile(fileName, QStringLiteral("page data without pages"));

    // The current pages are cleared only after every check above has passed.
    Clear();
    if (!Append(pages))
        throw EInvalidPreviewFile(fileName, QStringLiteral("the pages could not be stored"));
    FRecords = std::move(offsets);
    if (hasPaper) {
        PaperType = paper;
        Orientation = orientation;
        if (paper == pCustom) {
            Units = units;
            PaperWidth = width;
            PaperHeight = height;
        }
    }
    return hasPaper;
}
