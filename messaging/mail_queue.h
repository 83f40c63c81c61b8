#pragma once

#include <QString>
#include <QStringList>

// The folders of the mail folder that hold messages.
inline const QString kOutbox = QStringLiteral("Outbox");
inline const QString kSentItems = QStringLiteral("Sent Items");
inline const QString kArchive = QStringLiteral("Archive");

// The message files of a view ("Outbox", "Sent Items", "Archive"), full paths sorted by name.
QStringList QueueFiles(const QString& view);

// The rows of a view as the Email Queue lists them ("Filename|To|Address|Subject|Sent|Status"):
// sent messages newest first, unsent ones by first recipient. A file that is not a message is
// listed with its name alone.
QStringList QueueRows(const QString& view);

// Operations on messages selected by file name (without folder) in a view. Each returns how many
// messages it handled; a file that does not load as a message is left alone.
// Back into the Outbox with the error and sent date cleared (views other than the Outbox).
int ResendMessages(const QString& view, const QStringList& names);
// From Sent Items into the Archive.
int ArchiveMessages(const QString& view, const QStringList& names);
// Removes the message files and their copied attachments (only those inside the mail folder's
// attachment folder), then the attachment folders left empty. toTrash moves them to the
// desktop's trash instead of deleting them for good.
int DeleteMessages(const QString& view, const QStringList& names, bool toTrash);
