#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TPerson;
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

// A report run that wrote a copy per recipient (copies: person → file, in the order written):
// every row must then carry its own copy, found by its person, else by the household or group
// it was listed under, so nobody is sent a schedule made for somebody else. A run without such
// copies leaves the rows alone.
void AttachOwnCopies(std::vector<TBulkRow>& rows,
                     const std::vector<std::pair<const TPerson*, QString>>& copies);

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
// body on what opens it. An invalid sender address queues nothing.
TBulkOutcome QueueBulkEmail(const std::vector<TBulkRow>& rows, const QString& subject,
                            const QString& body, const QString& attach, const QString& title,
                            double dateFrom, double dateTo, const QString& fromName,
                            const QString& fromAddr);
