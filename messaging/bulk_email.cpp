#include "messaging/bulk_email.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "domain/person.h"
#include "domain/person_fields.h"
#include "foundation/config.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "messaging/smtp_transport.h"

namespace {

TBulkRow RowOf(TPerson* p) {
    TBulkRow row;
    row.Person = p;
    row.Name = p->ViewName();
    row.Address = p->EmailAddress().trimmed();
    row.Email = !row.Address.isEmpty();
    return row;
}

} // namespace

std::vector<TBulkRow> PersonRecipients(TPerson* person) {
    std::vector<TBulkRow> rows;
    if (!person || person->PersonType == ptComment)
        return rows;
    if (!person->EmailAddress().trimmed().isEmpty()) {
        rows.push_back(RowOf(person));
        return rows;
    }
    person->CalcGroupMembers();
    for (TPerson* member : person->GroupMembers) {
        if (member && member != person && member->PersonType != ptComment)
            rows.push_back(RowOf(member));
    }
    return rows;
}

TBulkOutcome QueueBulkEmail(const std::vector<TBulkRow>& rows, const QString& subject,
                            const QString& body, const QString& attach, const QString& title,
                            double dateFrom, double dateTo, const QString& fromName,
                            const QString& fromAddr) {
    TBulkOutcome outcome;
    if (!IsValidAddress(fromAddr.trimmed())) {
        outcome.Failures << QStringLiteral("The sender address \"%1\" is not valid: set it on the "
                                           "Email options page")
                                .arg(fromAddr);
        return outcome;
    }
    TEmailMessage probe;
    probe.Bodytext = body.split(u'\n');
    const bool html = probe.IsHtmlBody();
    // Every message gets its own attachment folder, so deleting one from the queue cannot take
    // another's copies.
    const QString session = probe.SessionName;
    int n = 0;
    for (const TBulkRow& row : rows) {
        if (!row.Email || !row.Person)
            continue;
        TPerson* p = row.Person;
        TEmailMessage m;
        m.SessionName = session + QStringLiteral("-b") + QString::number(++n);
        m.FromName = fromName;
        m.FromAddr = fromAddr.trimmed();
        m.Bodytext = QStringList{SubstituteText(p, body, title, dateFrom, dateTo, true, html)};
        if (!attach.isEmpty())
            m.AddFileAttachment(attach, true);
        m.Subject = SubstituteText(p, subject, title, dateFrom, dateTo, true, false);
        m.AddRecipient(p->IDX, p->ViewName(), row.Address);
        if (!m.SaveMsg(kOutbox)) {
            const QString copies = QDir(MailFolder() + QStringLiteral("/Attachments/") +
                                        MakeDosName(m.SessionName))
                                       .absolutePath();
            for (const QString& file : m.FileAttachments) {
                if (QFileInfo(file).absolutePath() == copies)
                    QFile::remove(file);
            }
            QDir().rmdir(copies);
            outcome.Failures << row.Name + QStringLiteral(": the message could not be written into ") +
                                    TEmailMessage::LongPathName(kOutbox);
            continue;
        }
        ++outcome.Queued;
        outcome.Files << m.FileName;
    }
    return outcome;
}
