#pragma once

#include <QByteArray>
#include <QPicture>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

#include "reports/paper.h"

class QFile;

// A preview file that cannot be read; the message names the file.
class EInvalidPreviewFile : public std::runtime_error {
public:
    explicit EInvalidPreviewFile(const QString& fileName, const QString& detail = QString());
    const QString& FileName() const { return fFileName; }
    // The text shown to the user: the file name, a blank line and the fixed sentence.
    QString Message() const;
    // What exactly was wrong, for the log.
    const QString& Detail() const { return fDetail; }

private:
    QString fFileName;
    QString fDetail;
};

// The recorded pages of a report, one picture per page, back to back in one stream held in
// memory or in a private temporary file.
class TMetaFileList {
public:
    TMetaFileList();
    ~TMetaFileList();
    TMetaFileList(const TMetaFileList&) = delete;
    TMetaFileList& operator=(const TMetaFileList&) = delete;

    // Appends a page; its index, or -1 when the stream could not take it.
    int Add(const QPicture& page);
    // The page at index; an empty picture when out of range or unreadable.
    QPicture GetItems(int index) const;
    QByteArray PageData(int index) const;
    int Count() const { return int(FRecords.size()); }
    // Empties the list; a temporary file is deleted.
    void Clear();

    bool UseTempFile() const { return FUseTempFile; }
    // Moves the pages to the other kind of store (the file is made when the first page needs
    // it). False when no temporary file could be made; the pages then stay where they were.
    bool SetUseTempFile(bool value);
    const QString& TempFile() const { return FTempFile; }

    // The page format saved with the pages.
    TPaperType PaperType = pA4;
    int Orientation = 0;
    TUnits Units = mmHiMetric;
    int PaperWidth = 21000;
    int PaperHeight = 29700;

    // The uncompressed preview file; false (with the reason) when the pages are too large for
    // its 32-bit offsets or cannot be read back from the stream.
    bool SaveToBytes(QByteArray& out, QString* error = nullptr) const;
    // Replaces the pages by those of an uncompressed preview file. Everything is checked
    // before anything is used; damage raises EInvalidPreviewFile naming fileName, and the list
    // is left as it was. Returns whether the file carried the page format (older files do not).
    bool LoadFromBytes(const QByteArray& data, const QString& fileName);

    static constexpr quint32 kMagic = 0x60502D4B;
    static constexpr quint32 kOldMagic = 0x50502D4B;

private:
    bool Append(const QByteArray& bytes);
    bool OpenFile(const QByteArray& initial);
    void DropFile();
    QByteArray Read(qint64 offset, qint64 length) const;
    qint64 StreamSize() const;

    std::vector<qint64> FRecords;
    QByteArray fMemory;
    std::unique_ptr<QFile> fFile;
    QString FTempFile;
    bool FUseTempFile = false;
};

// The largest paper side the preview takes, in its units.
inline constexpr int kMaxPaperSide = 1000000;
