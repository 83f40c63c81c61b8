#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "foundation/settings.h"

// Names that reach us from a web share, from the user or from the command line become local
// paths, FTP commands and S3 keys, so each must be one plain path component: not empty, not
// "." or "..", and without "/", "\", NUL, CR or LF.
bool ValidRemoteName(const QString& name, QString* why = nullptr);

// folder + "/" + name, for a valid name whose joined path stays inside folder.
std::optional<QString> PathInFolder(const QString& folder, const QString& name,
                                    QString* why = nullptr);

// The check-out record of a roster file: its name up to the first point, then ".wsc"
// ("Club.ros" and "Club.kve" share "Club.wsc"). Empty when that leaves no name.
QString CheckOutRecordName(const QString& fileName);

// Who holds a web share file for update: three lines "Name=", "Phone=" and "Email=".
struct TWebShareAccessRecord {
    bool Found = false;
    QString Name;
    QString ContactPhone;
    QString ContactEmail;

    static TWebShareAccessRecord Parse(const QByteArray& bytes);
    QByteArray Text() const;

    // A record without a name (an empty file, say) holds the file for nobody.
    bool HasHolder() const { return Found && !Name.isEmpty(); }
    // The record is this user's: all three values equal the user's own, case and all.
    bool IsHeldBy(const TWebShare& me) const;
};

TWebShareAccessRecord RecordOf(const TWebShare& me);

// A contact that can go into a record: a name and a phone or an e-mail address, none with a
// line break (which would end the value early and forge the next one).
bool ValidContact(const TWebShare& me, QString* why = nullptr);

// "This file is currently locked for update by:" and the holder's details.
QString LockedMessage(const TWebShareAccessRecord& holder);
