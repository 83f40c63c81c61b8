#pragma once

#include <QString>
#include <QStringList>

#include "foundation/file_io.h"

// The line-oriented tagged data file of roster and profile files. One reader/writer serves
// every load, save and change test of a document.

enum TOpenMode { foRead = 0, foWrite = 1, foAppend = 2, foCompare = 3 };

// fLastError values.
enum : int {
    ioeNone = 0,
    ioePastEnd = -1,
    ioeNotFoundOrCorrupt = 1,
    ioeDecompress = 2,
    ioeLoad = 3,
    ioeCompress = 4,
    ioeSave = 5,
    ioePassword = 6,
    ioeCompareDiffers = 99,
};

inline const QString kRootTag = QStringLiteral("Kestrova");
inline const QString kUntitled = QStringLiteral("UNTITLED");

class TGlobalIO {
public:
    TGlobalIO();
    ~TGlobalIO();
    TGlobalIO(const TGlobalIO&) = delete;
    TGlobalIO& operator=(const TGlobalIO&) = delete;

    // Opens the reader or writer; see TOpenMode. Returns Success().
    bool Initialise(const QString& filename, TOpenMode mode);
    // Writes the lines to disk in write and append modes; a non-empty password enciphers.
    bool Finalise(const QString& encryptPW);

    bool Success() const { return fLastError == 0; }
    bool EndOfFile() const;
    int LastError() const { return fLastError; }
    // What went wrong, naming the file, when LastError() is not 0.
    const QString& ErrorText() const { return fErrorText; }
    TOpenMode Mode() const { return fMode; }
    const QString& FileName() const { return fFileName; }
    const QStringList& Lines() const { return fFile; }
    // The file last read from or written to disk, as it stood then; unset after reading from
    // memory.
    const TFileStamp& DiskStamp() const { return fDiskStamp; }
    // How many lines have been read (the number of the last line read).
    int LinesRead() const { return fCurrentPos; }

    // Adds lines as they stand, in write and append modes (re-encoding a decoded file).
    void WriteRawLines(const QStringList& lines);

    // Reads a file's bytes already in memory (a profile received by mail, fuzzing) exactly as
    // a file of that name would be read.
    bool InitialiseFromBytes(const QString& filename, const QByteArray& bytes);

    // Reads lines from memory instead of a file (profiles received in mail, tests, fuzzing).
    void InitialiseFromLines(const QStringList& lines, const QString& filename = QString());

    // Writing. Nothing is written once an error is set.
    void WriteTag(const QString& tagText);
    void WriteTagField(const QString& tag, const QString& text);
    void WriteTagFieldEx(const QString& tag, const QString& text);
    void WriteHtmlField(const QString& tag, const QString& text);
    void WriteIntField(const QString& tag, qint64 value);
    void WriteRealField(const QString& tag, double value);
    void WriteDateField(const QString& tag, double value);
    void WriteBoolField(const QString& tag, bool value);

    // Reads the next line; false at the end of the lines or on the closing line of xmlEndTag.
    bool ReadTagField(const QString& xmlEndTag);

    // Value readers for the last line read. Int and real conversions throw EConvertError.
    QString XMLHtmlValue() const;
    // Every integer field of the file is 32 bits wide: a value past that is refused, naming
    // the tag, rather than wrapped into some other number.
    int XMLIntValue() const;
    // For limits where a value past an edge means the same as the edge: the value is clamped
    // to low..high (however many digits it has) and the clamping is logged with the tag. A
    // value that is not a number still throws.
    int XMLIntValueClamped(int low, int high) const;
    double XMLRealValue() const;
    double XMLDateValue() const;
    bool XMLBoolValue() const;

    // Application settings in the Options section of the user configuration, with the same
    // encodings as the file.
    static void SaveStrSetting(const QString& name, const QString& value);
    static void SaveHTMLSetting(const QString& name, const QString& value);
    static void SaveIntSetting(const QString& name, qint64 value);
    static void SaveRealSetting(const QString& name, double value);
    static void SaveBoolSetting(const QString& name, bool value);
    static QString GetStrSetting(const QString& name, const QString& def);
    static QString GetHTMLSetting(const QString& name, const QString& def);
    static qint64 GetIntSetting(const QString& name, qint64 def);
    static double GetRealSetting(const QString& name, double def);
    static bool GetBoolSetting(const QString& name, bool def);

    // Lines of a document that has never been saved.
    static QStringList UntitledTemplate();

    QString fText;
    // One field line: the value trimmed, with no line break left in it.
    void WriteTagValue(QStringView tag, QStringView value);
    QString XMLTag;
    QString XMLKey;
    QString XMLValue;
    int fTabStop = 0;

private:
    bool LoadFile(const QString& filename);
    bool LoadBytes(const QString& name, QByteArray bytes);
    bool WriteFile(const QString& encryptPW);
    void EmitLine(const QString& line, bool isField);

    QStringList fFile;
    int fCurrentPos = 0;
    QString fFileName;
    // While a save runs: the lines and name held before it, which stay the ones the change test
    // compares with until the new lines are safely on disk.
    QStringList fHeldFile;
    QString fHeldName;
    bool fHolding = false;
    TFileStamp fDiskStamp;
    int fLastError = 0;
    QString fErrorText;
    TOpenMode fMode = foRead;

    void SetError(int code, const QString& text);
    void Reset(TOpenMode mode);
    void HoldLines();
    void RestoreHeldLines();
};

// What a save of a roster under a name touches. A name ending in .ros, .kve or .kvp (in any
// case) keeps its stem; any other name, "St. Mary" or "Club.txt", is a stem of its own and gets
// the roster extension appended, so that no other file with a shorter stem is replaced.
struct TSaveTargets {
    // The file the save writes: .kve with a password, .ros without, a .kvp name as it stands.
    QString written;
    // Files the save removes: the clear-text copy beside an enciphered file, or the enciphered
    // copy a removed password leaves behind.
    QStringList removed;
};
TSaveTargets SaveTargets(const QString& name, bool hasPassword);

// A line of a roster file as it may appear in a log: the value of a password line (or of any
// other secret) is left out.
QString LoggableLine(const QString& line);

QString HtmlEscape(const QString& text);
QString HtmlUnescape(const QString& text);
