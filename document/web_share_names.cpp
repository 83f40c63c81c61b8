/*
 * Checks names and contact details that pass between this program and a web share, and reads and
 * writes the small text record naming who holds a file for update. ValidRemoteName is the first
 * gate for any name, and PathInFolder adds a check that the joined path stays inside the folder.
 * Parse and Text are the two directions of the record format, and RecordOf builds the current
 * user's record from the settings. ValidContact keeps line breaks out of those values, since Parse
 * reads the record line by line. LockedMessage turns a holder into the text shown to the user.
 */
#include "document/web_share_names.h"

#include <QDir>
#include <QFileInfo>

#include "foundation/text_codec.h"
#include "foundation/utils.h"

bool ValidRemoteName(const QString& name, QString* why) {
    // Fills why when given and returns false, so each check is a single return; CR and LF in the
    // quoted name become spaces so the message stays on one line.
    auto refuse = [&](const QString& reason) {
        if (why)
            *why = QStringLiteral("\"%1\" is not a valid web share file name: %2")
                       .arg(QString(name).replace(u'\n', u' ').replace(u'\r', u' '), reason);
        return false;
    };
    if (name.isEmpty())
        return refuse(QStringLiteral("it is empty"));
    // "." and ".." would resolve to the folder itself or to its parent.
    if (name == u'.' || name == QLatin1String(".."))
        return refuse(QStringLiteral("it names a folder"));
    // Each UTF-16 code unit is checked; 0x7f is DEL.
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\')
            return refuse(QStringLiteral("it holds a folder separator"));
        // NUL, CR and LF would cut or extend an FTP command; no other control character
        // belongs in a file name either.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return refuse(QStringLiteral("it holds a control character"));
    }
    return true;
}

std::optional<QString> PathInFolder(const QString& folder, const QString& name, QString* why) {
    if (!ValidRemoteName(name, why))
        return std::nullopt;
    // The folder is made absolute and cleaned, so it has the same form as the joined path it is
    // compared with.
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // cleanPath collapses "." and ".." segments.
    const QString joined = QDir::cleanPath(base + u'/' + name);
    // The joined path's folder must equal base with a trailing "/". With folder /data and name
    // Club.ros, joined is /data/Club.ros, which is accepted. When base is the root "/", base + "/"
    // is "//", so the second test accepts a folder of "/" instead.
    if (FolderOf(joined) != base + u'/' && !(base == u'/' && FolderOf(joined) == u'/')) {
        if (why)
            *why = QStringLiteral("\"%1\" would lie outside the folder %2").arg(name, base);
        return std::nullopt;
    }
    return joined;
}

QString CheckOutRecordName(const QString& fileName) {
    const QString stem = FileStem(fileName);
    // An empty stem gives an empty result rather than a bare ".wsc".
    return stem.isEmpty() ? QString() : stem + QStringLiteral(".wsc");
}

TWebShareAccessRecord TWebShareAccessRecord::Parse(const QByteArray& bytes) {
    TWebShareAccessRecord r;
    // Found is set even when the bytes hold no key, so an empty file counts as found but, having
    // no Name, has no holder.
    r.Found = true;
    for (const QString& line : SplitLines(DecodeText(bytes))) {
        // Lines without "=" are skipped. Keys are trimmed and matched without case, while values
        // are kept exactly as they follow the first "=", so "Name = Ann" gives " Ann". A key that
        // appears again overwrites the earlier value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        if (key.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            r.Name = value;
        else if (key.compare(QLatin1String("Phone"), Qt::CaseInsensitive) == 0)
            r.ContactPhone = value;
        else if (key.compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0)
            r.ContactEmail = value;
    }
    return r;
}

// Writes the three keys Parse looks for, each on its own CRLF-ended line, as UTF-8.
QByteArray TWebShareAccessRecord::Text() const {
    return (QStringLiteral("Name=") + Name + QStringLiteral("\r\nPhone=") + ContactPhone +
            QStringLiteral("\r\nEmail=") + ContactEmail + QStringLiteral("\r\n"))
        .toUtf8();
}

bool TWebShareAccessRecord::IsHeldBy(const TWebShare& me) const {
    // The comparison is exact: a change of case or spacing in any value makes the record someone
    // else's.
    return HasHolder() && Name == me.Name && ContactPhone == me.Phone && ContactEmail == me.Email;
}

TWebShareAccessRecord RecordOf(const TWebShare& me) {
    TWebShareAccessRecord r;
    // Because Found is set, the record has a holder whenever the user's name is not empty.
    r.Found = true;
    r.Name = me.Name;
    r.ContactPhone = me.Phone;
    r.ContactEmail = me.Email;
    return r;
}

bool ValidContact(const TWebShare& me, QString* why) {
    auto refuse = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // Values are judged after trimming, so a value of spaces alone counts as missing.
    if (me.Name.trimmed().isEmpty() ||
        (me.Phone.trimmed().isEmpty() && me.Email.trimmed().isEmpty()))
        return refuse(QStringLiteral(
            "Your web share contact details are needed: a name and a phone or e-mail address."));
    // All three values are scanned, and NUL is refused along with CR and LF.
    for (const QString* value : {&me.Name, &me.Phone, &me.Email}) {
        for (const QChar c : *value) {
            if (c == u'\r' || c == u'\n' || c == QChar(0))
                return refuse(
                    QStringLiteral("Your web share contact details must not contain line breaks."));
        }
    }
    return true;
}

QString LockedMessage(const TWebShareAccessRecord& holder) {
    // Uses plain "\n" line ends because the text is for display.
    return QStringLiteral("This file is currently locked for update by:\n\nName:  ") + holder.Name +
           QStringLiteral("\nPhone: ") + holder.ContactPhone + QStringLiteral("\nEmail: ") +
           holder.ContactEmail;
}
