#include "foundation/tagged_file.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>

#include "foundation/cipher.h"
#include "foundation/compression.h"
#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/file_io.h"
#include "foundation/settings.h"
#include "foundation/text_codec.h"
#include "foundation/utils.h"

namespace {

// Outcome of ParseWholeNumber: wnOverflow still carries a saturated value, wnNotANumber carries
// none.
enum TWholeNumber { wnOk, wnOverflow, wnNotANumber };

// An optional sign and decimal digits. A run of digits too long for 64 bits saturates, so that
// it still reads as very large (or very small) instead of as something else.
TWholeNumber ParseWholeNumber(const QString& text, qint64& value) {
    // Surrounding spaces are ignored, so " 42 " reads as 42; an empty or sign-only text is not a
    // number.
    const QString t = text.trimmed();
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == u'-';
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    if (i == t.size())
        return wnNotANumber;
    quint64 magnitude = 0;
    bool overflow = false;
    // kLimit is 2^63, the magnitude of qint64's minimum, so "-9223372036854775808" is accepted
    // although its positive twin is not.
    constexpr quint64 kLimit = quint64(std::numeric_limits<qint64>::max()) + 1;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return wnNotANumber;
        const unsigned digit = t[i].unicode() - u'0';
        // Checked before multiplying, so the unsigned magnitude never wraps; once set, overflow
        // stays set while the remaining characters are still checked for being digits.
        if (overflow || magnitude > (kLimit - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // A positive value of exactly 2^63 fits in quint64 but not in qint64, so it counts as overflow
    // here.
    if (!overflow && !negative && magnitude == kLimit)
        overflow = true;
    if (overflow) {
        value = negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        return wnOverflow;
    }
    // The negation is done in unsigned arithmetic so that a magnitude of 2^63 becomes qint64's
    // minimum without signed overflow.
    value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return wnOk;
}

const QString kRootLine = QStringLiteral("<Kestrova>");
const QString kPasswordPrompt = QStringLiteral("Enter password:");

// Only the bytes before the first CR or LF are decoded, so a whole file is never decoded just to
// test its root line.
QString FirstLine(const QByteArray& bytes) {
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    QByteArray first = bytes.left(end);
    // A leading UTF-8 byte order mark would otherwise stop the decoded line from equalling
    // kRootLine.
    if (first.startsWith("\xEF\xBB\xBF"))
        first.remove(0, 3);
    return DecodeText(first).trimmed();
}

QString SecondLine(const QByteArray& bytes) {
    // Only the first 64 KiB are decoded; the second line of a roster lies well inside it.
    QStringList lines = SplitLines(DecodeText(bytes.left(64 * 1024)));
    return lines.size() > 1 ? lines[1] : QString();
}

// Files of older versions were enciphered with the key pad alone and carried their password
// as the second line. Returns the deciphered text and the stored password.
std::optional<std::pair<QByteArray, QString>> IsEncryptedNew(const QByteArray& bytes) {
    // A file whose first line is already the root tag is not enciphered, so it skips the trial
    // deciphering below.
    if (FirstLine(bytes) == kRootLine)
        return std::nullopt;
    // Deciphers with an empty password; a success is only trusted when the result starts with the
    // root tag.
    auto plain = DecipherBytes(bytes, QString());
    if (!plain || FirstLine(*plain) != kRootLine)
        return std::nullopt;
    const QString second = SecondLine(*plain);
    const QString open = QStringLiteral("\t<Password>");
    const QString close = QStringLiteral("</Password>");
    QString password;
    // The size test keeps mid() from getting a negative length when the open and close tags
    // overlap in a short line.
    if (second.startsWith(open) && second.endsWith(close) &&
        second.size() >= open.size() + close.size())
        password = second.mid(open.size(), second.size() - open.size() - close.size());
    return std::make_pair(*plain, password);
}

// The legacy line scrambling of the oldest versions is not supported: such files report no
// password and then fail the root-tag test.
bool IsEncryptedOld(const QByteArray&) {
    return false;
}

std::optional<QString> PromptPassword() {
    return UserInteraction().AskPassword(kProductName, kPasswordPrompt);
}

} // namespace

// Returns the line trimmed for the debug log, and masks the value of any tag whose name contains
// "passw" or "secret" in any case. Example: "\t<Password>abc</Password>" becomes
// "<Password>(hidden)</Password>"; a line without '<' is returned unchanged.
QString LoggableLine(const QString& line) {
    const QString trimmed = line.trimmed();
    const qsizetype open = trimmed.indexOf(u'<');
    if (open < 0)
        return trimmed;
    qsizetype end = open + 1;
    while (end < trimmed.size() && trimmed.at(end) != u' ' && trimmed.at(end) != u'>')
        ++end;
    QStringView tag = QStringView(trimmed).mid(open + 1, end - open - 1);
    // A closing tag's leading slash is dropped, so both halves of an element are masked under the
    // same name.
    if (tag.startsWith(u'/'))
        tag = tag.mid(1);
    // Passwords (the file's own, a login's, an old web share's) and any other secret.
    if (!tag.contains(QLatin1String("passw"), Qt::CaseInsensitive) &&
        !tag.contains(QLatin1String("secret"), Qt::CaseInsensitive))
        return trimmed;
    const QString name = tag.toString();
    return u'<' + name + QStringLiteral(">(hidden)</") + name + u'>';
}

// Angle brackets in a value are written as ".LT." and ".GT.", so a value can never open or close a
// tag on its line; HtmlUnescape reverses this.
QString HtmlEscape(const QString& text) {
    QString r = text;
    r.replace('<', QLatin1String(".LT.")).replace('>', QLatin1String(".GT."));
    return r;
}

QString HtmlUnescape(const QString& text) {
    QString r = text;
    r.replace(QLatin1String(".LT."), QLatin1String("<"))
        .replace(QLatin1String(".GT."), QLatin1String(">"));
    return r;
}

TGlobalIO::TGlobalIO() = default;
TGlobalIO::~TGlobalIO() = default;

// Records the latest error only; a later call overwrites it. A non-empty text is also logged.
void TGlobalIO::SetError(int code, const QString& text) {
    fLastError = code;
    fErrorText = text;
    if (!text.isEmpty())
        DebugLog(text);
}

// Moves the lines loaded for the current name aside, so that a write starts from an empty fFile.
// RestoreHeldLines or a successful Finalise ends the hold.
void TGlobalIO::HoldLines() {
    fHeldFile = std::move(fFile);
    fHeldName = fFileName;
    fHolding = true;
    fFile.clear();
}

// Does nothing unless HoldLines was called, so it can run on every Reset.
void TGlobalIO::RestoreHeldLines() {
    if (!fHolding)
        return;
    fFile = std::move(fHeldFile);
    fFileName = std::move(fHeldName);
    fHeldFile.clear();
    fHeldName.clear();
    fHolding = false;
}

// Clears the position, indent and error, but leaves fFile, fFileName and fDiskStamp alone: compare
// mode relies on the lines kept from the last load or save.
void TGlobalIO::Reset(TOpenMode mode) {
    // A save that was never finished wrote nothing: what was held is still what is on disk.
    RestoreHeldLines();
    fTabStop = 0;
    fLastError = 0;
    fErrorText.clear();
    fCurrentPos = 0;
    fMode = mode;
}

bool TGlobalIO::Initialise(const QString& filename, TOpenMode mode) {
    Reset(mode);
    switch (mode) {
    // Read mode: fFile becomes the file's lines, or stays empty with an error set.
    case foRead:
        LoadFile(filename);
        break;
    case foWrite:
        // The old lines are held, not discarded, until Finalise knows whether the new ones reached
        // the disk.
        HoldLines();
        fFileName = filename;
        break;
    // Append mode starts from the file's current lines and adds to them. A load error is cleared
    // so that appending to a file that does not exist yet still succeeds.
    case foAppend:
        HoldLines();
        LoadFile(filename);
        fLastError = 0;
        fErrorText.clear();
        fFileName = filename;
        break;
    // Comparing with the same name reuses the lines already in memory, so no password prompt or
    // disk read is needed; another name is loaded first.
    case foCompare:
        if (filename != fFileName)
            LoadFile(filename);
        break;
    }
    return Success();
}

// For data that comes from memory rather than a named file on disk; the stamp is cleared because
// these lines have no file to match.
bool TGlobalIO::InitialiseFromBytes(const QString& filename, const QByteArray& bytes) {
    Reset(foRead);
    fFile.clear();
    fDiskStamp = TFileStamp();
    return LoadBytes(filename, bytes);
}

void TGlobalIO::InitialiseFromLines(const QStringList& lines, const QString& filename) {
    Reset(foRead);
    fFile = lines;
    fFileName = filename;
    fDiskStamp = TFileStamp();
}

// Must follow every write or append. It writes only if no Write* call failed, and takes an
// encryptPW that is empty when the file has no password. In compare mode it checks whether the
// file has lines the document never wrote. Returns Success().
bool TGlobalIO::Finalise(const QString& encryptPW) {
    if (fMode == foWrite || fMode == foAppend) {
        if (fLastError == 0)
            WriteFile(encryptPW);
        if (fLastError == 0) {
            fHeldFile.clear();
            fHeldName.clear();
            // On success the held lines are dropped: fFile now matches the file that was written.
            fHolding = false;
        } else {
            // Nothing reached the disk, so the document still differs from its file.
            RestoreHeldLines();
        }
    } else if (fMode == foCompare && fLastError == 0 && fCurrentPos < fFile.size()) {
        // The document wrote fewer lines than the file holds: something was removed.
        SetError(ioeCompareDiffers,
                 QStringLiteral("WriteTag: File line '%1' is not like write line ''")
                     .arg(LoggableLine(fFile.at(fCurrentPos))));
    }
    return Success();
}

// An error counts as the end, so a read loop stops at the first failure instead of going on with
// stale values.
bool TGlobalIO::EndOfFile() const {
    return fLastError != 0 || fCurrentPos >= fFile.size();
}

// Loads a named file into fFile and stamps it with the bytes read. The untitled name gives a fresh
// template, with no disk access and an empty stamp.
bool TGlobalIO::LoadFile(const QString& filenameIn) {
    fFile.clear();
    fDiskStamp = TFileStamp();
    const QString filename = filenameIn.trimmed();
    if (filename == kUntitled) {
        fFile = UntitledTemplate();
        fFileName = filename;
        return true;
    }
    if (!QFileInfo(filename).isFile()) {
        SetError(ioeNotFoundOrCorrupt, QStringLiteral("File not found: %1").arg(filename));
        return false;
    }
    QString error;
    auto bytes = ReadWholeFile(filename, &error);
    if (!bytes) {
        SetError(ioeLoad, error);
        return false;
    }
    // The stamp is only taken after the content was accepted, so a rejected file leaves an empty
    // stamp.
    if (!LoadBytes(filename, *bytes))
        return false;
    fDiskStamp = TFileStamp::Of(filename, *bytes);
    return true;
}

// Turns file bytes into lines. A KVE file asks the user for a password and a KVP file uses the
// profile password; the bytes are then deciphered and decompressed. Files with no password
// extension are checked for the older encipherment, decoded, and accepted only if the first line
// is the root tag.
bool TGlobalIO::LoadBytes(const QString& filename, QByteArray bytes) {
    // Everything happens in memory: no clear-text copy of an enciphered file reaches the disk.
    try {
        const QString ext = UpperExt(filename);
        bool passwordGiven = false;
        if (ext == QLatin1String("KVE") || ext == QLatin1String("KVP")) {
            QString password;
            if (ext == QLatin1String("KVE")) {
                auto typed = PromptPassword();
                if (!typed) {
                    SetError(ioePassword, QStringLiteral("No password given for %1").arg(filename));
                    return false;
                }
                password = *typed;
            } else {
                password = ProfilePassword();
            }
            passwordGiven = true;
            // A file whose size cannot hold enciphered blocks reads as nothing, which then fails
            // the root-tag test like any other wrong password.
            bytes = DecipherBytes(bytes, password).value_or(QByteArray());
        }

        QString error;
        auto plain = zDecompressBytes(bytes, &error);
        if (!plain) {
            SetError(ioeDecompress,
                     QStringLiteral("Cannot decompress %1: %2").arg(filename, error));
            return false;
        }

        // Only files that were not deciphered above can carry the older encipherment, with the
        // password stored inside.
        if (!passwordGiven) {
            auto converted = IsEncryptedNew(*plain);
            if (!converted && IsEncryptedOld(*plain))
                converted = std::make_pair(*plain, QString());
            if (converted) {
                auto typed = PromptPassword();
                if (!typed) {
                    SetError(ioePassword, QStringLiteral("No password given for %1").arg(filename));
                    return false;
                }
                // The typed password is compared with the one stored in the file. The deciphered
                // text is used only when they match.
                if (*typed != converted->second) {
                    ShowMessageBox(QStringLiteral("Password invalid!"), mtError, mbOK);
                    SetError(ioePassword, QStringLiteral("Wrong password for %1").arg(filename));
                    return false;
                }
                *plain = converted->first;
            }
        }

        if (plain->startsWith("\xEF\xBB\xBF"))
            plain->remove(0, 3);
        QStringList lines = SplitLines(DecodeText(*plain));
        // The root-tag test is the only check that a password was right, because deciphering with
        // a wrong key still returns bytes.
        if (lines.isEmpty() || lines.first().trimmed() != kRootLine) {
            ShowMessageBox(QStringLiteral("Password invalid or corrupted file!"), mtError, mbOK);
            SetError(
                ioeNotFoundOrCorrupt,
                QStringLiteral("%1 is not a roster file or its password is wrong").arg(filename));
            return false;
        }
        fFile = std::move(lines);
        fFileName = filename;
        return true;
    } catch (const std::exception& e) {
        SetError(ioeLoad,
                 QStringLiteral("Error reading %1: %2").arg(filename, QString::fromUtf8(e.what())));
        // An exception can come part-way through, so any partial lines are dropped.
        fFile.clear();
        return false;
    }
}

namespace {

// The lines as one UTF-8 text, each followed by CR LF, encoded straight into one buffer instead
// of joined into a second copy of the whole document first.
QByteArray LinesAsUtf8(const QStringList& lines) {
    // Counts UTF-16 units including two for each CR LF, so that requiredSpace gives an upper bound
    // for the encoded size.
    qsizetype chars = 0;
    for (const QString& line : lines)
        chars += line.size() + 2;
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray out(encoder.requiredSpace(chars), Qt::Uninitialized);
    char* p = out.data();
    for (const QString& line : lines) {
        p = encoder.appendToBuffer(p, line);
        p = encoder.appendToBuffer(p, u"\r\n");
    }
    // The buffer was sized for the worst case; it is cut back to the bytes actually encoded.
    out.truncate(p - out.constData());
    return out;
}

} // namespace

// Encodes fFile as UTF-8, compresses it if SaveCompressed is set, enciphers it if there is a
// password or the file is a profile, and replaces the target file in one atomic write. Stale files
// listed by SaveTargets are then removed. Returns false with an error set on any failure.
bool TGlobalIO::WriteFile(const QString& encryptPW) {
    const QString target = fFileName;
    // The target may differ from fFileName: giving "Club.ros" a password writes "Club.kve"
    // instead.
    const TSaveTargets targets = SaveTargets(target, !encryptPW.isEmpty());
    try {
        QByteArray text = LinesAsUtf8(fFile);
        if (GlobalSettings().SaveCompressed) {
            auto packed = zCompressBytes(text);
            if (!packed) {
                SetError(ioeCompress, QStringLiteral("Cannot compress %1").arg(target));
                return false;
            }
            text = std::move(*packed);
        }

        QString error;
        if (UpperExt(targets.written) == QLatin1String("KVP")) {
            // A profile is always enciphered under its own name; a roster beside it with the same
            // stem is never touched.
            text = EncipherBytes(text, encryptPW.isEmpty() ? ProfilePassword() : encryptPW);
        } else if (!encryptPW.isEmpty()) {
            text = EncipherBytes(text, encryptPW);
        }
        // The file is written before any stale file is removed, so a failed write leaves the
        // previous file in place.
        if (!AtomicWriteFile(targets.written, text, &error)) {
            SetError(ioeSave, error);
            return false;
        }
        // The lines held now are those of the file written, for a later change test.
        fFileName = targets.written;
        fDiskStamp = TFileStamp::Of(targets.written, text);
        // A clear-text copy beside an enciphered file would defeat its password, and a stale
        // enciphered copy must not survive the removal of the password.
        for (const QString& stale : targets.removed) {
            if (QFileInfo::exists(stale) && !QFile::remove(stale))
                DebugLog(QStringLiteral("Cannot remove %1").arg(stale));
        }
        return true;
    } catch (const std::exception& e) {
        SetError(ioeSave,
                 QStringLiteral("Error saving %1: %2").arg(target, QString::fromUtf8(e.what())));
        return false;
    }
}

TSaveTargets SaveTargets(const QString& name, bool hasPassword) {
    const QString ext = UpperExt(name);
    TSaveTargets t;
    if (ext == QLatin1String("KVP")) {
        t.written = name;
        return t;
    }
    const bool ros = ext == QLatin1String("ROS");
    const bool kve = ext == QLatin1String("KVE");
    const QString stem = ros || kve ? ChangeExt(name, QString()) : name;
    if (hasPassword) {
        // A KVE name given a password keeps its exact spelling; any other name becomes the stem
        // plus ".kve".
        t.written = kve ? name : stem + QStringLiteral(".kve");
        t.removed << stem + QStringLiteral(".ros");
        // "Club.ROS" given a password: the clear-text file it names goes too.
        if (ros && name != t.removed.first())
            t.removed << name;
    } else {
        t.written = ros ? name : stem + QStringLiteral(".ros");
        t.removed << stem + QStringLiteral(".kve");
    }
    return t;
}

// Receives every line a Write* call produces. Write and append modes collect it. Compare mode
// checks it against the next held line and records the first difference as an error, which stops
// all further Write* calls. Read mode ignores it.
void TGlobalIO::EmitLine(const QString& line, bool isField) {
    if (fMode == foWrite || fMode == foAppend) {
        fFile.append(line);
        return;
    }
    if (fMode != foCompare)
        return;
    // Past the end of the held lines, an empty line stands in, so a longer document fails the
    // comparison.
    const QString held = fCurrentPos < fFile.size() ? fFile.at(fCurrentPos) : QString();
    ++fCurrentPos;
    if (held == line)
        return;
    const QString versionTag = QStringLiteral("\t<Version>");
    // A change in the Version field alone does not count as a difference, so opening a file from
    // another version does not mark the document as changed.
    if (isField && held.startsWith(versionTag) && line.startsWith(versionTag))
        return;
    SetError(ioeCompareDiffers,
             QStringLiteral("%1: File line '%2' is not like write line '%3'")
                 .arg(isField ? QStringLiteral("WriteTagField") : QStringLiteral("WriteTag"),
                      LoggableLine(held), LoggableLine(line)));
}

// Emits the lines exactly as given, with no indent or tag added.
void TGlobalIO::WriteRawLines(const QStringList& lines) {
    if (fLastError != 0)
        return;
    for (const QString& line : lines)
        EmitLine(line, false);
}

namespace {

// Every line of a saved roster is built here: the indent and the pieces copied side by side into
// a string made at its final size, instead of through a chain of appends or temporary strings.
QString MakeLine(int tabs, std::initializer_list<QStringView> pieces) {
    // The size is counted first, so the string is allocated once and filled in place.
    qsizetype size = tabs;
    for (QStringView piece : pieces)
        size += piece.size();
    QString line(size, Qt::Uninitialized);
    // Example: MakeLine(2, {"<", "Name", ">"}) gives two tab characters followed by "<Name>".
    char16_t* out = std::fill_n(reinterpret_cast<char16_t*>(line.data()), tabs, u'\t');
    for (QStringView piece : pieces)
        out = std::copy_n(piece.utf16(), piece.size(), out);
    return line;
}

} // namespace

// Writes a bare tag line and tracks nesting. An opening tag raises the indent for the lines after
// it, and a closing tag (one starting with '/') lowers it before it is written. Example: root at 0
// tabs, "BuildOptions" at 1, its fields at 2, "/BuildOptions" back at 1.
void TGlobalIO::WriteTag(const QString& tagText) {
    if (fLastError != 0)
        return;
    const bool closing = tagText.startsWith('/');
    // The indent never drops below zero, even if a closing tag comes without its opening.
    if (closing && fTabStop > 0)
        --fTabStop;
    EmitLine(MakeLine(fTabStop, {u"<", tagText, u">"}), false);
    if (!closing)
        ++fTabStop;
}

// Writes the element even when the value is empty, unlike WriteTagField.
void TGlobalIO::WriteTagFieldEx(const QString& tag, const QString& text) {
    if (fLastError != 0)
        return;
    // A line break inside a value would split the element and corrupt the file.
    if (text.contains(u'\r') || text.contains(u'\n')) {
        QString value = text;
        value.replace('\r', ' ').replace('\n', ' ');
        WriteTagValue(tag, value);
    } else {
        WriteTagValue(tag, text);
    }
}

void TGlobalIO::WriteTagValue(QStringView tag, QStringView value) {
    // The value is trimmed here. ReadTagField trims it too, so surrounding spaces never survive a
    // save and reload.
    EmitLine(MakeLine(fTabStop, {u"<", tag, u">", value.trimmed(), u"</", tag, u">"}), true);
}

// A blank value writes no line at all, so the reader sees the field as absent.
void TGlobalIO::WriteTagField(const QString& tag, const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    WriteTagFieldEx(tag, text);
}

void TGlobalIO::WriteHtmlField(const QString& tag, const QString& text) {
    WriteTagFieldEx(tag, HtmlEscape(text));
}

// 24 UTF-16 units hold the 19 or 20 digits of any qint64 plus a sign. The magnitude is taken in
// unsigned arithmetic, so qint64's minimum prints correctly.
void TGlobalIO::WriteIntField(const QString& tag, qint64 value) {
    if (fLastError != 0)
        return;
    // The digits straight into a buffer: a saved roster is mostly whole numbers.
    char16_t digits[24];
    char16_t* end = digits + std::size(digits);
    char16_t* p = end;
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--p = u'-';
    WriteTagValue(tag, QStringView(p, end - p));
}

// Zero writes no line, so only non-zero real values appear in the file.
void TGlobalIO::WriteRealField(const QString& tag, double value) {
    if (value == 0)
        return;
    WriteTagFieldEx(tag, RealText(value));
}

void TGlobalIO::WriteDateField(const QString& tag, double value) {
    WriteTagFieldEx(tag, DateText(value));
}

void TGlobalIO::WriteBoolField(const QString& tag, bool value) {
    WriteTagFieldEx(tag, BoolText(value));
}

namespace {

// Reading sets the tag, key and value of every line: their buffers are reused when nothing else
// shares them, instead of a new string for each.
void Assign(QString& text, QStringView view) {
    // The buffer is reused only when this string alone owns it and it is large enough. Otherwise a
    // new string is made, so strings that share data are never changed.
    if (text.isDetached() && text.capacity() >= view.size()) {
        text.resize(view.size());
        std::copy_n(view.utf16(), view.size(), reinterpret_cast<char16_t*>(text.data()));
    } else {
        text = view.toString();
    }
}

} // namespace

// Reads the next line into XMLTag, XMLKey and XMLValue. It returns false at the closing tag named
// by xmlEndTag, on any error, or outside read mode. Running past the last line sets ioePastEnd.
// Example: "\t\t<Person ID=\"12\">" gives tag "Person", key "12", an empty value and fTabStop 2;
// "</Personnel>" with xmlEndTag "Personnel" returns false.
bool TGlobalIO::ReadTagField(const QString& xmlEndTag) {
    if (fMode != foRead || fLastError != 0)
        return false;
    if (fCurrentPos >= fFile.size()) {
        SetError(ioePastEnd,
                 QStringLiteral("Unexpected end of %1 inside <%2>")
                     .arg(fFileName.isEmpty() ? QStringLiteral("the data") : fFileName, xmlEndTag));
        return false;
    }
    fText = fFile.at(fCurrentPos++);
    // The three fields are emptied first, so a line without a key or value does not keep the
    // previous line's.
    Assign(XMLTag, {});
    Assign(XMLKey, {});
    Assign(XMLValue, {});
    // Holding the Control key logs each line read, with secrets masked.
    if (KeyIsDown(vkControl))
        DebugLog(QStringLiteral("Read: ") + LoggableLine(fText));

    const qsizetype n = fText.size();
    qsizetype i = 0;
    fTabStop = 0;
    // Tabs before the '<' set the indent level of the line just read.
    while (i < n && fText.at(i) != '<') {
        if (fText.at(i) == '\t')
            ++fTabStop;
        ++i;
    }
    if (i < n) {
        qsizetype tagStart = ++i;
        while (i < n && fText.at(i) != ' ' && fText.at(i) != '>')
            ++i;
        Assign(XMLTag, QStringView(fText).mid(tagStart, i - tagStart));
        if (i < n && fText.at(i) == ' ') {
            qsizetype keyStart = ++i;
            while (i < n && fText.at(i) != '>')
                ++i;
            Assign(XMLKey, QStringView(fText).mid(keyStart, i - keyStart));
            // An ID attribute is reduced to its quoted value; any other attribute text stays as
            // written.
            if (XMLKey.startsWith(QLatin1String("ID=\""))) {
                XMLKey.remove(0, 4);
                if (XMLKey.endsWith('"'))
                    XMLKey.chop(1);
            }
        }
        if (i < n) {
            qsizetype valueStart = ++i;
            // The value runs from the '>' to the next '<'. A line with no further '<', such as an
            // opening tag alone, leaves the value empty.
            qsizetype valueEnd = fText.indexOf('<', valueStart);
            if (valueEnd >= 0)
                Assign(XMLValue, QStringView(fText).mid(valueStart, valueEnd - valueStart).trimmed());
        }
    }
    return !(XMLTag.startsWith('/') && QStringView(XMLTag).mid(1) == xmlEndTag);
}

QString TGlobalIO::XMLHtmlValue() const {
    return HtmlUnescape(XMLValue);
}

// Throws EConvertError both for text that is not a whole number and for one outside int's range,
// including values that saturated in ParseWholeNumber.
int TGlobalIO::XMLIntValue() const {
    qint64 v = 0;
    switch (ParseWholeNumber(XMLValue, v)) {
    case wnNotANumber:
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(XMLValue).toStdString());
    case wnOverflow:
        break;
    case wnOk:
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return int(v);
        break;
    }
    throw EConvertError(QStringLiteral("%1: %2 is out of range (%3 to %4)")
                            .arg(XMLTag, XMLValue)
                            .arg(std::numeric_limits<int>::min())
                            .arg(std::numeric_limits<int>::max())
                            .toStdString());
}

// Unlike XMLIntValue, a number out of range is brought into low..high and logged instead of
// thrown. Example: "99999999999" with high 100 returns 100. Text that is not a number still
// throws.
int TGlobalIO::XMLIntValueClamped(int low, int high) const {
    qint64 v = 0;
    const TWholeNumber parsed = ParseWholeNumber(XMLValue, v);
    if (parsed == wnNotANumber)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(XMLValue).toStdString());
    // A saturated overflow value is clamped like any other, so a huge positive text becomes high.
    const int clamped = int(std::clamp<qint64>(v, low, high));
    if (parsed == wnOverflow || clamped != v)
        DebugLog(QStringLiteral("%1: %2 at line %3 is out of range; %4 is used")
                     .arg(XMLTag, XMLValue)
                     .arg(fCurrentPos)
                     .arg(clamped));
    return clamped;
}

double TGlobalIO::XMLRealValue() const {
    return RealFromText(XMLValue);
}
double TGlobalIO::XMLDateValue() const {
    return DateFromText(XMLValue);
}
bool TGlobalIO::XMLBoolValue() const {
    return TextToBool(XMLValue);
}

// Every setting goes into the current user's Options section, under its own name.
void TGlobalIO::SaveStrSetting(const QString& name, const QString& value) {
    ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), value, name);
}
void TGlobalIO::SaveHTMLSetting(const QString& name, const QString& value) {
    SaveStrSetting(name, HtmlEscape(value));
}
void TGlobalIO::SaveIntSetting(const QString& name, qint64 value) {
    SaveStrSetting(name, QString::number(value));
}
void TGlobalIO::SaveRealSetting(const QString& name, double value) {
    SaveStrSetting(name, RealText(value));
}
void TGlobalIO::SaveBoolSetting(const QString& name, bool value) {
    SaveStrSetting(name, BoolText(value));
}

QString TGlobalIO::GetStrSetting(const QString& name, const QString& def) {
    return ConfigFiles().GetSetting(hkCurrentUser, OptionsKey(), def, name);
}
QString TGlobalIO::GetHTMLSetting(const QString& name, const QString& def) {
    // The default is escaped before the lookup, so when the setting is absent, unescaping gives
    // the default back unchanged.
    return HtmlUnescape(GetStrSetting(name, HtmlEscape(def)));
}
qint64 TGlobalIO::GetIntSetting(const QString& name, qint64 def) {
    // An absent setting reads as the default's own digits, so only a stored value that is not a
    // number can throw.
    const QString text = GetStrSetting(name, QString::number(def)).trimmed();
    bool ok = false;
    qint64 v = text.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("Setting %1: '%2' is not a valid integer value")
                                .arg(name, text)
                                .toStdString());
    return v;
}
double TGlobalIO::GetRealSetting(const QString& name, double def) {
    return RealFromText(GetStrSetting(name, RealText(def)));
}
bool TGlobalIO::GetBoolSetting(const QString& name, bool def) {
    return TextToBool(GetStrSetting(name, BoolText(def)));
}

// Builds the lines of a new, empty roster in memory. Finalise is never called, so nothing is
// written to disk; the lines come straight from Lines().
QStringList TGlobalIO::UntitledTemplate() {
    // Written by the same writer as a save, so an untouched new document compares equal.
    TGlobalIO io;
    io.Initialise(QString(), foWrite);
    // Dates are stored as a day count from 30 December 1899, so today is its distance in days from
    // that date.
    const double today = QDate(1899, 12, 30).daysTo(QDate::currentDate());
    io.WriteTag(kRootTag);
    io.WriteRealField(QStringLiteral("Version"), 4.009);
    io.WriteTagField(QStringLiteral("OrgTitle"), GlobalSettings().OrgTitle);
    io.WriteDateField(QStringLiteral("StartDate"), today);
    io.WriteDateField(QStringLiteral("EndDate"), today);
    io.WriteBoolField(QStringLiteral("AutoImport"), false);
    io.WriteBoolField(QStringLiteral("FirstLineLabels"), false);
    io.WriteBoolField(QStringLiteral("AutoCreateHousehold"), false);
    io.WriteBoolField(QStringLiteral("ImportDeleteOldRecords"), true);
    io.WriteIntField(QStringLiteral("ReminderDays"), 0);
    io.WriteBoolField(QStringLiteral("AutoReminders"), false);
    io.WriteTag(QStringLiteral("BuildOptions"));
    io.WriteTagField(QStringLiteral("OptimisePrefs"), QStringLiteral("0;T;1;T;2;T;3;F;4;F;"));
    for (const char* tag : {"StopOnIteration", "StopOnTime", "StopOnNoChange"})
        io.WriteBoolField(QLatin1String(tag), true);
    for (const char* tag : {"StopOnUsage", "StopOnConstraints"})
        io.WriteBoolField(QLatin1String(tag), false);
    io.WriteIntField(QStringLiteral("IterationLimit"), 20);
    io.WriteIntField(QStringLiteral("TimeLimit"), 300);
    io.WriteIntField(QStringLiteral("NoChangeLimit"), 50);
    io.WriteIntField(QStringLiteral("ConstraintsLimit"), 0);
    io.WriteBoolField(QStringLiteral("RandomiseUsageFactor"), true);
    io.WriteRealField(QStringLiteral("UsageScoreMax"), 5);
    io.WriteRealField(QStringLiteral("PreferencePower"), 1);
    io.WriteTagField(QStringLiteral("PMChoices"),
                     QStringLiteral("0;T;1;T;2;T;3;T;4;T;5;F;6;F;7;F;8;F;9;F;"));
    io.WriteTag(QStringLiteral("/BuildOptions"));
    for (const char* tag : {"Patterns", "Absences", "Preassignments"}) {
        io.WriteTag(QLatin1String(tag));
        io.WriteTag(QLatin1String("/") + QLatin1String(tag));
    }
    io.WriteTag(QStringLiteral("Personnel"));
    io.WriteTag(QStringLiteral("PersonConstraints"));
    io.WriteTag(QStringLiteral("/PersonConstraints"));
    io.WriteTag(QStringLiteral("/Personnel"));
    io.WriteTag(QStringLiteral("Roles"));
    io.WriteTag(QStringLiteral("RoleConstraints"));
    io.WriteTag(QStringLiteral("/RoleConstraints"));
    io.WriteTag(QStringLiteral("/Roles"));
    io.WriteTag(QStringLiteral("Reports"));
    io.WriteTag(QStringLiteral("/Reports"));
    // The closing root tag brings the indent back to zero, matching the opening tag written first.
    io.WriteTag(QLatin1String("/") + kRootTag);
    return io.Lines();
}
