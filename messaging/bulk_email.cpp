/*
 * Builds the rows of a bulk mailing and queues one email per row. ReportRecipients turns a report
 * selection into rows, either people taken from the selection or one row per checked role's
 * contact. AttachOwnCopies then gives each row the report file written for it. QueueBulkEmail
 * turns each sendable row into a message saved in the outbox. Every failure is collected as text
 * rather than stopping the run, and a message that is not queued has its attachment copies
 * removed.
 */
#include "messaging/bulk_email.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>

#include "document/report_selection.h"
#include "domain/person.h"
#include "domain/person_fields.h"
#include "domain/role.h"
#include "foundation/config.h"
#include "messaging/email_message.h"
#include "messaging/mail_queue.h"
#include "messaging/smtp_transport.h"

namespace {

// Falls back to the household's address only when every line of the person's own address is blank.
// The lines are then passed to FullAddress with ";".
QString PostalAddress(TPerson* p) {
    auto hasLines = [](const TPerson* q) {
        return std::any_of(q->Address.begin(), q->Address.end(),
                           [](const QString& line) { return !line.trimmed().isEmpty(); });
    };
    TPerson* from = p;
    if (!hasLines(p) && p->Household())
        from = p->Household();
    return FullAddress(from, QStringLiteral(";"));
}

// Email is true only when the trimmed address is non-empty. Entry, CC, Role and Attach are left
// for the callers to set.
TBulkRow RowOf(TPerson* p) {
    TBulkRow row;
    row.Person = p;
    row.Name = p->ViewName();
    row.Address = p->EmailAddress().trimmed();
    row.Email = !row.Address.isEmpty();
    row.Postal = PostalAddress(p);
    return row;
}

// What a recipient needs to open the report attached for them; empty for other files.
QStringList OpeningNote(const QString& file) {
    // Lowercased so that "Report.PDF" gets the same note as "report.pdf".
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QStringLiteral("pdf"))
        return {QString(),
                QStringLiteral("The attached file is a PDF document. To open it you need a PDF "
                               "reader, such as the document viewer of your desktop or any free "
                               "PDF reader.")};
    if (suffix == QStringLiteral("kvp"))
        return {QString(),
                QStringLiteral("The attached file is your personal profile. Open it with the "
                               "Kestrova profile manager program to check your details and send "
                               "them back.")};
    return {};
}

// How to install the report viewer sent with the report.
QStringList ViewerNote() {
    // The leading empty string puts a blank body line between the text and the note.
    return {QString(),
            QStringLiteral("The report viewer is attached as well (%1). To install it, save the "
                           "archive, unpack it into a folder of your own and start the viewer "
                           "there; then open the attached report with it.")
                .arg(QString::fromLatin1(kViewerArchive))};
}

// Takes back the attachment copies of a message that was not queued.
void DropCopies(const TEmailMessage& m) {
    // Only files lying directly in this message's own copies folder are removed, so an attachment
    // kept anywhere else is left alone. rmdir succeeds only once the folder is empty.
    const QString copies =
        QDir(MailFolder() + QStringLiteral("/Attachments/") + MakeDosName(m.SessionName))
            .absolutePath();
    for (const QString& file : m.FileAttachments) {
        if (QFileInfo(file).absolutePath() == copies)
            QFile::remove(file);
    }
    QDir().rmdir(copies);
}

// The first row made for a person wins. A member of two selected households keeps the entry and CC
// of the first one, and later duplicates are dropped. The check scans all rows, so the cost grows
// with the square of the row count.
void AddMember(std::vector<TBulkRow>& rows, TPerson* member, TPerson* source, bool copyToGroup) {
    // source is never null: the entry itself when the row is the entry.
    if (!member || member->PersonType == ptComment)
        return;
    for (const TBulkRow& row : rows)
        if (row.Person == member)
            return;
    TBulkRow row = RowOf(member);
    row.Entry = source ? source : member;
    // The group's address is copied only for a member row, and only when it differs from the
    // member's own address ignoring case.
    if (copyToGroup && source != member) {
        const QString cc = source->EmailAddress().trimmed();
        if (!cc.isEmpty() && cc.compare(row.Address, Qt::CaseInsensitive) != 0)
            row.CC = cc;
    }
    rows.push_back(row);
}

} // namespace

// masterOnly is true when every master-copy entry is checked, every other entry is unchecked and
// at least one master copy exists. In that case all non-master entries are mailed. For example,
// with master M checked and A, B unchecked, A and B are mailed. If A is also checked, only A is.
std::vector<TBulkRow> SelectionRecipients(const TReportSelection& selection, bool copyToGroup) {
    std::vector<TBulkRow> rows;
    std::vector<TPerson*> entries;
    const auto& people = selection.People();
    const bool masterOnly = std::all_of(people.begin(), people.end(), [](const TPeopleEntry& e) {
        return e.IsMasterCopy() == e.Checked;
    }) && std::any_of(people.begin(), people.end(), [](const TPeopleEntry& e) {
        return e.IsMasterCopy();
    });
    for (const TPeopleEntry& e : people) {
        if (e.IsMasterCopy())
            continue;
        if (e.Checked || masterOnly)
            entries.push_back(e.Person);
    }
    const TReportType kind = selection.Kind();
    const int merge = selection.MergeRecipient();
    for (TPerson* entry : entries) {
        if (!entry || entry->PersonType == ptComment)
            continue;
        std::vector<TPerson*> members;
        // Household and group merging sends to the members instead of the entry itself, leaving
        // out the entry if it lists itself.
        if (merge == mrHouseholdMembers || merge == mrGroupMembers) {
            entry->CalcGroupMembers();
            for (TPerson* m : entry->GroupMembers)
                if (m && m != entry)
                    members.push_back(m);
        } else {
            members.push_back(entry);
        }
        for (TPerson* p : members) {
            // An individual report goes only to people it schedules. A bulk email skips anyone
            // disabled, or anyone whose household is disabled.
            if (kind == rtIndividual && !selection.IsScheduled(p))
                continue;
            if (kind == rtBulkEmail) {
                const TPerson* h = p->Household();
                if (!p->Enabled || (h && !h->Enabled))
                    continue;
            }
            AddMember(rows, p, entry, copyToGroup);
        }
    }
    return rows;
}

// Every checked, scheduled role gets a row, even without a usable contact. Such a row has no
// Person, which QueueBulkEmail reports as a failure instead of skipping silently.
std::vector<TBulkRow> RoleContactRecipients(const TReportSelection& selection) {
    std::vector<TBulkRow> rows;
    for (const TRoleEntry& e : selection.Roles()) {
        // The roles the inventory prints a page for, and no others.
        if (!e.Checked || !e.Role || e.Role->UnScheduled())
            continue;
        TPerson* contact = e.Role->ContactPerson;
        TBulkRow row;
        if (contact && contact->PersonType != ptComment) {
            row = RowOf(contact);
            row.Entry = contact;
            // "N/A" is what people type for "no address"; it is nothing to send to.
            if (row.Address.compare(QStringLiteral("N/A"), Qt::CaseInsensitive) == 0)
                row.Email = false;
        } else {
            row.Name = QStringLiteral("<Not Specified>");
            row.Address = QStringLiteral("N/A");
        }
        // The same contact may look after several roles: the role tells the rows apart.
        row.Name += QStringLiteral(" (") + e.Role->Name() + u')';
        row.Role = e.Role;
        // Makes a role row need its own copy, so a role with no written file shows up as a
        // failure.
        row.OwnCopyRequired = true;
        rows.push_back(row);
    }
    return rows;
}

std::vector<TBulkRow> ReportRecipients(const TReportSelection& selection, bool copyToGroup) {
    if (selection.Kind() == rtRoleInventory)
        return RoleContactRecipients(selection);
    return SelectionRecipients(selection, copyToGroup);
}

// When several copies share a key or a person, the first one is kept. Role rows look only at the
// role key.
void AttachOwnCopies(std::vector<TBulkRow>& rows, const std::vector<TOwnCopy>& copies) {
    std::map<const TPerson*, QString> own;
    std::map<const void*, QString> keyed;
    for (const TOwnCopy& copy : copies) {
        if (copy.Key && !keyed.count(copy.Key))
            keyed[copy.Key] = copy.File;
        if (copy.Person && !own.count(copy.Person))
            own[copy.Person] = copy.File;
    }
    for (TBulkRow& row : rows) {
        if (row.Role) {
            // A role's copy or none: never the copy of another role its contact looks after.
            const auto found = keyed.find(static_cast<const void*>(row.Role));
            row.OwnCopyRequired = true;
            row.Attach = found == keyed.end() ? QString() : found->second;
            continue;
        }
        // If no copy is tied to a person, people rows stay as they were and are sent without their
        // own copy.
        if (own.empty())
            continue;
        row.OwnCopyRequired = true;
        auto found = own.find(row.Person);
        // A member whose copy was written for the household or group entry gets that entry's file.
        if (found == own.end())
            found = own.find(row.Entry);
        row.Attach = found == own.end() ? QString() : found->second;
    }
}

// For example, "Acme" gives: Acme report "[ReportTitle]" for [Fullname]. An empty organisation
// loses the leading space. The bracketed names go through SubstituteText when messages are queued.
QString DefaultReportSubject(const QString& organisation) {
    return (organisation + QStringLiteral(" report \"[ReportTitle]\" for [Fullname]")).trimmed();
}

std::vector<TBulkRow> PersonRecipients(TPerson* person) {
    std::vector<TBulkRow> rows;
    if (!person || person->PersonType == ptComment)
        return rows;
    // Someone with an address gets one row. Otherwise each group member becomes a row, even one
    // without an address, whose Email flag is then false.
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
                            const QString& fromAddr, const QString& viewerArchive) {
    TBulkOutcome outcome;
    // A bad sender address stops before any message is made, with that one failure.
    if (!IsValidAddress(fromAddr.trimmed())) {
        outcome.Failures << QStringLiteral("The sender address \"%1\" is not valid: set it on the "
                                           "Email options page")
                                .arg(fromAddr);
        return outcome;
    }
    // The probe only decides whether the body is HTML and supplies the session name that each
    // message extends.
    TEmailMessage probe;
    probe.Bodytext = body.split(u'\n');
    const bool html = probe.IsHtmlBody();
    // Every message gets its own attachment folder, so deleting one from the queue cannot take
    // another's copies.
    const QString session = probe.SessionName;
    int n = 0;
    for (const TBulkRow& row : rows) {
        if (row.Role && !row.Person) {
            outcome.Failures << row.Name + QStringLiteral(": the role has no contact person to "
                                                          "send its copy to");
            continue;
        }
        if (!row.Email || !row.Person)
            continue;
        TPerson* p = row.Person;
        TEmailMessage m;
        // The messages are numbered "-b1", "-b2", and so on, counting only rows that reach this
        // point, so each one gets a distinct attachment folder.
        m.SessionName = session + QStringLiteral("-b") + QString::number(++n);
        m.FromName = fromName;
        m.FromAddr = fromAddr.trimmed();
        m.Bodytext = QStringList{SubstituteText(p, body, title, dateFrom, dateTo, true, html)};
        if (row.OwnCopyRequired || !row.Attach.isEmpty()) {
            // When a copy is required but Attach is empty, the attach fails and the row is
            // reported as having no copy written.
            if (!m.AttachFile(row.Attach, true)) {
                outcome.Failures << row.Name + QStringLiteral(": ") +
                                        (row.Attach.isEmpty()
                                             ? QStringLiteral("no copy of the report was written "
                                                              "for this person")
                                             : QStringLiteral("the file ") + row.Attach +
                                                   QStringLiteral(" could not be attached"));
                DropCopies(m);
                continue;
            }
            // The viewer is attached only alongside a person's own copy, and its note takes the
            // place of the opening note.
            const bool viewer = !viewerArchive.isEmpty() && m.AttachFile(viewerArchive, true);
            // An HTML body ends with its document; a note after it would not show.
            if (!html)
                m.Bodytext += viewer ? ViewerNote() : OpeningNote(row.Attach);
        }
        // The shared attachment goes on every message, and its result is not checked.
        if (!attach.isEmpty())
            m.AddFileAttachment(attach, true);
        m.Subject = SubstituteText(p, subject, title, dateFrom, dateTo, true, false);
        m.AddRecipient(p->IDX, p->ViewName(), row.Address);
        // A CC without "@" after its first character is not added.
        if (!row.CC.isEmpty() && row.CC.indexOf(u'@') > 0)
            m.AddRecipient(0, row.CC, row.CC);
        if (!m.SaveMsg(kOutbox)) {
            DropCopies(m);
            outcome.Failures << row.Name + QStringLiteral(": the message could not be written into ") +
                                    TEmailMessage::LongPathName(kOutbox);
            continue;
        }
        ++outcome.Queued;
        // Files lists the saved message files, one for each queued message.
        outcome.Files << m.FileName;
    }
    return outcome;
}
