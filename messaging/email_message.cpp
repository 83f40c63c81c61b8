/*
 * Keeps one e-mail as a UTF-8 text file of "Name=value" lines under a header line, in the mail
 * folder's Outbox, Sent Items or Archive subfolder. Recipients are held as "ID|Name|Address"
 * strings, and one-line fields are flattened on the way in and on save, so no value can open a
 * field of its own. Attachments copied with a message go into a folder under "Attachments" that
 * the message claims by creating it; message files are claimed the same way before QSaveFile
 * writes their content. LoadMsg reads back what SaveMsg writes, and RecipientAt, UniqueName,
 * GridDataFormat and FlagEmailSent all read the recipient strings that AddRecipient builds.
 */
#include "messaging/email_message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "foundation/config.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/settings.h"
#include "foundation/text_codec.h"
#include "foundation/utils.h"

namespace {

// The written header carries the file version, but loading checks only kHeaderLead, so files
// written under another version still load.
const QString kHeader = QStringLiteral("[Kestrova ") + kFileVersionText +
                        QStringLiteral(" email message]");
const QString kHeaderLead = QStringLiteral("[Kestrova");
// The only folder names CurrentFolder recognises: a message file anywhere else counts as in no
// folder, so any SaveMsg moves it.
const QStringList kFolders{QStringLiteral("Outbox"), QStringLiteral("Sent Items"),
                           QStringLiteral("Archive")};
// Longest file name we make, in UTF-8 bytes: file systems stop at 255.
constexpr qsizetype kMaxNameBytes = 200;

// A line break inside a one-line field would start a new "Recipient=" or "Body=" line of its
// own; "|" would shift the fields of a recipient entry or of a queue row.
QString OneLine(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c == u'\r' || c == u'\n' || c == u'|')
            c = u' ';
    }
    return out;
}

// Only line breaks are replaced: used for whole recipient entries and paths, whose own "|"
// separators must survive.
QString NoBreaks(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return out;
}

// Chops one UTF-16 unit at a time from the end until the UTF-8 form fits; cutting "Müller" (7
// bytes) to 6 bytes gives "Mülle". A character outside the BMP is two units, so after its low half
// is chopped its high half goes too.
QString CutToBytes(const QString& text, qsizetype bytes) {
    QString out = text;
    while (out.toUtf8().size() > bytes) {
        out.chop(1);
        // Half a surrogate pair would be written as a replacement character.
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

// Longest extension kept apart from the name when a copy needs a number: anything longer is no
// file type but part of the name.
constexpr qsizetype kMaxSuffixBytes = 16;

// Two files count as the same only when both open, their sizes match and every 64 KiB chunk read
// from each is equal; a file that cannot be opened counts as different, so AttachFile moves on to
// another name.
bool SameContent(const QString& a, const QString& b) {
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    if (fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// Only the first line starting with "name=" counts; later duplicates are ignored, and a missing
// field gives an empty string.
QString ValueOf(const QStringList& lines, const QString& name) {
    const QString lead = name + u'=';
    for (const QString& line : lines) {
        if (line.startsWith(lead))
            return line.mid(lead.size());
    }
    return QString();
}

} // namespace

// Trailing slashes go, so appending "/Outbox" never doubles one; a folder of "/" alone is kept.
QString MailFolder() {
    QString folder = GlobalSettings().MailAccount.EmailFolder;
    while (folder.endsWith(u'/') && folder.size() > 1)
        folder.chop(1);
    return folder;
}

std::function<void(const TEmailMessage&)>& TEmailMessage::StatusObserver() {
    static std::function<void(const TEmailMessage&)> observer;
    return observer;
}

// The creation time to the second; AttachmentFolder may later replace it with a numbered name when
// that folder is taken.
TEmailMessage::TEmailMessage()
    : SessionName(FormatDelphiDateTime(QStringLiteral("yymmdd.hhnnss"), NowSerial())) {}

void TEmailMessage::Clear() {
    // The next message filled in gets a folder of its own.
    fClaimedSession.clear();
    Subject.clear();
    FromName.clear();
    FromAddr.clear();
    Bodytext.clear();
    FileAttachments.clear();
    Recipients.clear();
    LastError = 0;
    LastErrorMsg.clear();
    FileName.clear();
    DateTimeSent = 0;
}

void TEmailMessage::AddRecipient(int ID, const QString& AName, const QString& AAddr) {
    QString address = AAddr;
    const qsizetype cut = address.indexOf(QStringLiteral("  <"), 0, Qt::CaseInsensitive);
    if (cut >= 0)
        address = address.left(cut);
    Recipients.append(QString::number(ID) + u'|' + OneLine(AName) + u'|' + OneLine(address));
}

// An index out of range gives the default recipient: ID 0, empty name and address. The first two
// "|" end the ID and the name; the rest is the address.
TRecipient TEmailMessage::RecipientAt(int Index) const {
    TRecipient r;
    if (Index < 0 || Index >= Recipients.size())
        return r;
    QString rest = Recipients[Index];
    QString head;
    SplitFirst(rest, QStringLiteral("|"), head);
    r.ID = StrToIntLoose(head);
    SplitFirst(rest, QStringLiteral("|"), head);
    r.Name = head;
    r.Address = rest;
    return r;
}

void TEmailMessage::AddFileAttachment(const QString& AFiles, bool Copy) {
    // An empty item, where two ";" meet or the list ends with one, fails AttachFile and ends the
    // loop: "a.pdf;;b.pdf" attaches only a.pdf.
    for (const QString& item : AFiles.split(u';')) {
        if (!AttachFile(item, Copy))
            break;
    }
}

QString TEmailMessage::AttachmentFolder() {
    const QString root = MailFolder() + QStringLiteral("/Attachments/");
    // Once this message has claimed a folder and SessionName is unchanged, the same folder is
    // returned without touching the disk.
    if (!fClaimedSession.isEmpty() && fClaimedSession == SessionName)
        return root + MakeDosName(SessionName) + u'/';
    if (!QDir().mkpath(root)) {
        DebugLog(QStringLiteral("unable to create: ") + root);
        return QString();
    }
    QString base = MakeDosName(SessionName).trimmed();
    // A blank name would give the root itself and a leading "." a hidden folder, so "_" is put in
    // front.
    if (base.isEmpty() || base.startsWith(u'.'))
        base.prepend(u'_');
    // Names come from the time to the second: another message made in the same second, in this
    // program or another, must not get (and later delete) this one's copies. Creating the folder
    // is the claim, as creating the file is for message names.
    for (int n = 1; n <= 1000; ++n) {
        const QString name = n == 1 ? base : base + u'-' + QString::number(n);
        if (QDir(root).mkdir(name)) {
            SessionName = name;
            fClaimedSession = name;
            return root + name + u'/';
        }
        // mkdir failed though nothing of that name exists: not a clash, so further numbers would
        // not help.
        if (!QFileInfo::exists(root + name))
            break;
    }
    DebugLog(QStringLiteral("unable to create an attachment folder in ") + root);
    return QString();
}

bool TEmailMessage::AttachFile(const QString& file, bool copy) {
    QString path = file;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    if (copy) {
        const QString folder = AttachmentFolder();
        if (folder.isEmpty())
            return false;
        // The whole name is kept ("J. Smith.pdf" stays that, the recipient sees what was sent);
        // only a short last suffix is the type, kept after any number added below.
        const QFileInfo source(path);
        // "J. Smith.pdf" has suffix "pdf", so ext becomes ".pdf" and stem "J. Smith"; a suffix
        // over 16 bytes stays part of the stem.
        QString stem = MakeDosName(source.fileName());
        QString ext;
        const QString suffix = MakeDosName(source.suffix());
        if (!suffix.isEmpty() && suffix.size() < stem.size() &&
            suffix.toUtf8().size() <= kMaxSuffixBytes) {
            ext = u'.' + suffix;
            stem.chop(ext.size());
        }
        // Room for " (999)" within what file systems take.
        stem = CutToBytes(stem, kMaxNameBytes - ext.toUtf8().size() - 8);
        QString target = folder + stem + ext;
        // A file of the same name is the copy made before only when it holds the same bytes.
        for (int n = 2; QFileInfo::exists(target) && !SameContent(target, path); ++n)
            target = folder + stem + QStringLiteral(" (%1)").arg(n) + ext;
        if (!QFileInfo::exists(target)) {
            if (!QFile::copy(path, target)) {
                DebugLog(QStringLiteral("Cannot copy attachment ") + path + QStringLiteral(" to ") +
                         target);
                return false;
            }
        }
        path = target;
    }
    // A path already listed, compared case-insensitively, is not added twice, yet the call still
    // succeeds.
    if (!FileAttachments.contains(path, Qt::CaseInsensitive))
        FileAttachments.append(path);
    return true;
}

void TEmailMessage::SetLastErrorMsg(const QString& Value, const QString& ProcName) {
    LastErrorMsg = Value;
    if (!ProcName.isEmpty() && !Value.isEmpty())
        DebugLog(ProcName + QStringLiteral(": ") + Value);
    // The log line needs both a procedure name and a text, but the observer hears every change,
    // one that clears the text included.
    if (StatusObserver())
        StatusObserver()(*this);
}

QString TEmailMessage::LongPathName(const QString& Folder) {
    return MailFolder() + u'/' + Folder + u'/';
}

QString TEmailMessage::UniqueName(const QString& Folder) const {
    return UniqueName(Folder, NowSerial());
}

// Subject "Schedule" with the sole recipient "Ann Lee" gives the stem "Schedule to Ann Lee on "
// and then the time to the minute; a subject already holding the first name, or no recipients,
// drops the " to ..." part, and several recipients show the first followed by "...".
QString TEmailMessage::UniqueName(const QString& Folder, double when) const {
    const TRecipient first = RecipientAt(0);
    QString stem;
    if (Recipients.isEmpty() || (!first.Name.isEmpty() && Subject.contains(first.Name)))
        stem = Subject + QStringLiteral(" on ");
    else if (Recipients.size() == 1)
        stem = Subject + QStringLiteral(" to ") + first.Name + QStringLiteral(" on ");
    else
        stem = Subject + QStringLiteral(" to ") + first.Name + QStringLiteral("... on ");
    // The subject part is cut to 160 bytes first, leaving 40 for the time text, a number and
    // ".txt".
    stem = MakeDosName(CutToBytes(stem, kMaxNameBytes - 40) +
                       FormatDelphiDateTime(QStringLiteral("mmm-d-yyyy h_nn"), when));
    // A name of dots alone would name the folder itself or its parent.
    if (stem.startsWith(u'.'))
        stem.prepend(u'_');
    const QString folder = LongPathName(Folder);
    QString name = folder + stem + QStringLiteral(".txt");
    // The name is only free at this moment; SaveMsg still claims it by creating the file.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = folder + stem + QStringLiteral(" (%1).txt").arg(n);
    return name;
}

QString TEmailMessage::CurrentFolder() const {
    if (FileName.isEmpty())
        return QString();
    const QString parent = QFileInfo(FileName).dir().dirName();
    for (const QString& folder : kFolders) {
        if (parent == folder)
            return folder;
    }
    return QString();
}

bool TEmailMessage::SaveMsg(const QString& Folder) {
    QStringList lines{kHeader,
                      QStringLiteral("FromName=") + OneLine(FromName),
                      QStringLiteral("FromAddr=") + OneLine(FromAddr),
                      QStringLiteral("Subject=") + OneLine(Subject),
                      QStringLiteral("DateSent=") + DateText(DateTimeSent),
                      QStringLiteral("LastError=") + QString::number(LastError),
                      QStringLiteral("LastErrorMsg=") + OneLine(LastErrorMsg)};
    for (const QString& r : Recipients)
        lines.append(QStringLiteral("Recipient=") + NoBreaks(r));
    // A body entry holding line breaks becomes several body lines: nothing of the body is lost
    // and nothing in it can pose as another field.
    for (const QString& entry : Bodytext) {
        QString body = entry;
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        for (const QString& line : body.split(u'\n'))
            lines.append(QStringLiteral("Body=") + line);
    }
    for (const QString& a : FileAttachments)
        lines.append(QStringLiteral("Attachment=") + NoBreaks(a));
    if (!WebFileName.isEmpty())
        lines.append(QStringLiteral("WebFileName=") + NoBreaks(WebFileName));
    const QByteArray content = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();

    // A message never saved, or saved in another folder, gets a fresh unique name; otherwise the
    // file is rewritten in place.
    const bool moving = FileName.isEmpty() || CurrentFolder() != Folder;
    QString target = FileName;
    if (moving) {
        if (!ForceFolderFor(LongPathName(Folder) + QStringLiteral("x")))
            return false;
        // Claim the name first, so a second message (or program) saving in the same minute
        // takes the next free name instead of replacing this one.
        QFile claim;
        // NewOnly makes open fail when the file exists, and then another name is tried, up to 1000
        // times; a failure with no file there is a real error and ends the save.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            target = UniqueName(Folder);
            claim.setFileName(target);
            if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                break;
            if (QFileInfo::exists(target))
                continue;
            DebugLog(QStringLiteral("SaveMsg: cannot create ") + target + QStringLiteral(": ") +
                     claim.errorString());
            return false;
        }
        if (!claim.isOpen())
            return false;
        claim.close();
    }
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // leaves the claimed empty file or the earlier content whole.
    QSaveFile file(target);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.write(content) == content.size();
    ok = ok && file.commit();
    if (!ok) {
        DebugLog(QStringLiteral("SaveMsg: cannot write ") + target + QStringLiteral(": ") +
                 file.errorString());
        // Only the empty file claimed above is removed; a message rewritten in place keeps its
        // file.
        if (moving)
            QFile::remove(target);
        return false;
    }
    if (moving && !FileName.isEmpty() && FileName != target)
        DeleteFileChecked(QStringLiteral("SaveMsg"), FileName);
    FileName = target;
    return true;
}

bool TEmailMessage::LoadMsg(const QString& AFile) {
    // Subject, recipients, body and attachments of an earlier load never survive a failed one.
    Clear();
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Shown in the queue even when it is not a message, so that it can be deleted.
    FileName = AFile;
    QString text = DecodeText(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // The final CRLF leaves one empty item, dropped here; a file then needs the header and at
    // least one more line to count as a message.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() <= 1 || !lines[0].startsWith(kHeaderLead))
        return false;
    FromName = ValueOf(lines, QStringLiteral("FromName"));
    FromAddr = ValueOf(lines, QStringLiteral("FromAddr"));
    Subject = ValueOf(lines, QStringLiteral("Subject"));
    LastError = StrToIntLoose(ValueOf(lines, QStringLiteral("LastError")));
    LastErrorMsg = ValueOf(lines, QStringLiteral("LastErrorMsg"));
    WebFileName = ValueOf(lines, QStringLiteral("WebFileName"));
    const QString sent = ValueOf(lines, QStringLiteral("DateSent"));
    if (!sent.isEmpty())
        DateTimeSent = DateFromText(sent);
    // Repeated fields come back in file order; a body entry saved with line breaks returns as
    // several entries.
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Body=")))
            Bodytext.append(line.mid(5));
        else if (line.startsWith(QStringLiteral("Attachment=")))
            FileAttachments.append(line.mid(11));
        else if (line.startsWith(QStringLiteral("Recipient=")))
            Recipients.append(line.mid(10));
    }
    return true;
}

QString TEmailMessage::GridDataFormat() const {
    const TRecipient first = RecipientAt(0);
    QString status;
    // The text alone for code 0, otherwise followed by the code in brackets.
    if (!LastErrorMsg.isEmpty())
        status = LastError == 0 ? LastErrorMsg
                                : LastErrorMsg + QStringLiteral(" [") +
                                      QString::number(LastError) + u']';
    const QString sent = DateTimeSent > 0 ? FormatDelphiDateTime(QStringLiteral("c"), DateTimeSent)
                                          : QString();
    return QStringList{QFileInfo(FileName).fileName(), first.Name, first.Address, Subject, sent,
                       status}
        .join(u'|');
}

void TEmailMessage::SetMailSuccessFlag(int ProtocolUsed) {
    TGlobalSettings& settings = GlobalSettings();
    // The configuration is written only when the protocol differs from the stored one.
    if (settings.MailSentSuccess == ProtocolUsed)
        return;
    settings.MailSentSuccess = ProtocolUsed;
    ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), QString::number(ProtocolUsed),
                              QStringLiteral("MailSentSuccess"));
}

void TEmailMessage::FlagEmailSent() {
    SetMailSuccessFlag(GlobalSettings().MailAccount.Protocol);
    if (!CurrentRoster || !CurrentRoster->Personnel)
        return;
    for (int i = 0; i < Recipients.size(); ++i) {
        const TRecipient r = RecipientAt(i);
        // A person is updated only when the ID finds one in the current roster and its view name
        // still equals the stored name, so an ID now held by someone else is left alone; negative
        // IDs are skipped.
        TPerson* person = r.ID >= 0 ? CurrentRoster->Personnel->FindIndex(r.ID) : nullptr;
        if (!person || person->ViewName() != r.Name)
            continue;
        person->LastEmailDate = NowSerial();
        person->LastEmailAddress = r.Address;
        person->LastEmailSubject = Subject;
        person->LastEmail = QFileInfo(FileName).fileName();
    }
}

bool TEmailMessage::IsHtmlBody() const {
    qsizetype open = -1;
    // The closing tag must sit on a later line than the first "<html": a body that opens and
    // closes on one line is not HTML here.
    for (qsizetype i = 0; i < Bodytext.size(); ++i) {
        if (open < 0 && Bodytext[i].contains(QStringLiteral("<html"), Qt::CaseInsensitive))
            open = i;
        else if (open >= 0 && Bodytext[i].contains(QStringLiteral("</html"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
