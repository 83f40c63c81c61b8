#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TPerson;
class TRole;
class TReportSelection;

// One row of the "Compose message" window.
struct TBulkRow {
    TPerson* Person = nullptr;
    // The people-list entry the row comes from: the person, or its household or group.
    TPerson* Entry = nullptr;
    bool Email = false; // ticked: has an address
    QString Name;
    QString Address;
    // Where a hardcopy goes: the postal address, lines joined by ";" (the household's for an
    // individual without address lines of its own).
    QString Postal;
    // A second address the message is copied to: the household's or group's, for a member
    // mailed with "Copy Email to Group".
    QString CC;
    // This recipient's own file (its copy of a report), attached before the shared files.
    QString Attach;
    // Set when Attach must be there: a report that holds other people's details is never sent
    // in its place.
    bool OwnCopyRequired = false;
    // For a report written one copy per role: the role this row receives the copy of. Its
    // contact may look after several roles and then has one row for each, each with its own
    // copy. Person is null when the role has no contact.
    const TRole* Role = nullptr;
};

// A file a report run wrote for one recipient: for a person (Person), or for what else the copy
// was made for (Key: a role, say).
struct TOwnCopy {
    const TPerson* Person = nullptr;
    QString File;
    const void* Key = nullptr;
};

// The recipients of a person's "Send email": the person when it (or its household) has an
// address, otherwise each member of its group. Comment entries are left out.
std::vector<TBulkRow> PersonRecipients(TPerson* person);

// The recipients of a report e-mail or a bulk e-mail definition: the ticked entries of the
// selection's people list (every entry but the master copy when only that is ticked), members
// of the ticked households or groups for the merge choices that ask for them; comment entries
// left out; for individual schedules only the people the selection schedules, for bulk e-mail
// only people enabled with their household enabled. copyToGroup fills CC with the household's
// or group's address when it differs.
std::vector<TBulkRow> SelectionRecipients(const TReportSelection& selection, bool copyToGroup);

// The recipients of a role inventory: one row per ticked role (a scheduled one, as the report
// prints it) for its contact person, "<Not Specified>" when it has none. A contact whose address
// reads "N/A" is offered a hardcopy instead of an e-mail.
std::vector<TBulkRow> RoleContactRecipients(const TReportSelection& selection);

// The recipients of a report of the selection's kind: the role contacts of a role inventory,
// otherwise SelectionRecipients.
std::vector<TBulkRow> ReportRecipients(const TReportSelection& selection, bool copyToGroup);

// A report run that wrote a copy per recipient (in the order written): every row must then carry
// its own copy, found by its person, else by the household or group it was listed under, so
// nobody is sent a schedule made for somebody else. A run without such copies leaves the rows
// alone. A role's row takes only the copy written for that role.
void AttachOwnCopies(std::vector<TBulkRow>& rows, const std::vector<TOwnCopy>& copies);

// The subject a report e-mail starts with when its definition has none.
QString DefaultReportSubject(const QString& organisation);

struct TBulkOutcome {
    int Queued = 0;
    QStringList Files;    // the message files written into the Outbox
    QStringList Failures; // name + ": " + why
};

// One message per ticked row, subject and body merged for its person (HTML-escaped when the
// body is an HTML document), the ";"-separated attach files copied for each, saved into the
// Outbox. A row's own report file (a PDF, or a personal profile) brings a note to a plain-text
// body on what opens it. A role's row without a contact is named among the failures: its copy
// reaches nobody. An invalid sender address queues nothing.
// viewerArchive, when given, is the report viewer's installation archive: it goes with every
// message that carries its own report file, and the body explains how to install it instead of
// what opens the file.
TBulkOutcome QueueBulkEmail(const std::vector<TBulkRow>& rows, const QString& subject,
                            const QString& body, const QString& attach, const QString& title,
                            double dateFrom, double dateTo, const QString& fromName,
                            const QString& fromAddr, const QString& viewerArchive = QString());

// The name of the report viewer's installation archive in the program's resource folder.
inline constexpr char kViewerArchive[] = "kvvinstall.zip";
