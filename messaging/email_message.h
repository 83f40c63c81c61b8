#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct TRecipient {
    int ID = 0;
    QString Name;
    QString Address;
};

// One e-mail, kept as a small text file in the mail folder: "Outbox" (waiting, or failed with
// its error), "Sent Items", "Archive"; copies of attachments live in "Attachments/<SessionName>",
// a folder no other message shares (SessionName changes when the first copy claims it).
class TEmailMessage {
public:
    TEmailMessage();

    QString LastErrorMsg;
    QString SessionName;
    QString Subject;
    QString FromName;
    QString FromAddr;
    QStringList Bodytext;
    QStringList FileAttachments;
    QStringList Recipients;
    int LastError = 0;
    double DateTimeSent = 0;
    QString WebFileName;
    QString FileName;

    void Clear();
    void AddRecipient(int ID, const QString& AName, const QString& AAddr);
    TRecipient RecipientAt(int Index) const;
    // Paths separated by ";"; stops at the first empty item or missing file. With Copy each
    // file is copied into the message's attachment folder first.
    void AddFileAttachment(const QString& AFiles, bool Copy);
    // One file, whatever its name holds (";" included); false when it is missing or its copy
    // could not be made.
    bool AttachFile(const QString& file, bool copy);
    void SetLastErrorMsg(const QString& Value, const QString& ProcName);

    // Writes the message into the folder ("Outbox", "Sent Items", "Archive"); a message that
    // lives in another folder moves there. The new file is complete before the old one is
    // removed, so a failed write loses nothing. False (and logged) when nothing was written.
    bool SaveMsg(const QString& Folder);
    // False, leaving the message empty, for a missing file or one that is not a message.
    bool LoadMsg(const QString& AFile);
    // A free file name in the folder for this message; names made in the same minute get
    // " (2)", " (3)", ... instead of replacing each other.
    QString UniqueName(const QString& Folder) const;
    QString UniqueName(const QString& Folder, double when) const;
    static QString LongPathName(const QString& Folder);
    QString CurrentFolder() const;
    QString GridDataFormat() const;
    // After a successful send: the success flag, and the last-e-mail fields of the people that
    // the recipients name in the current roster.
    void FlagEmailSent();
    static void SetMailSuccessFlag(int ProtocolUsed);
    // A one-off message sent at once, not queued: ARecipients holds "Name <address>" items
    // separated by ";". There is no built-in support relay: UseInternalServer sends through the
    // user's own account too.
    bool QuickMsg(const QString& ASubject, const QString& AFromName, const QString& AFromAddr,
                  const QString& ABodyText, const QString& AttachmentFiles,
                  const QString& ARecipients, bool UseInternalServer);

    // True when the body is an HTML document: a line with "<html" and a later one with "</html".
    bool IsHtmlBody() const;

    // Told about every status change, so a window can show the current message's status.
    static std::function<void(const TEmailMessage&)>& StatusObserver();

private:
    // This message's copy folder, created on first use under a name no other message has taken;
    // empty when it cannot be made.
    QString AttachmentFolder();
    // The SessionName whose folder this message created.
    QString fClaimedSession;
};

// The mail folder of the settings ("Outbox" and the others are beneath it).
QString MailFolder();
