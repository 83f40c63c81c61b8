#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TPerson;

// One row of the "Compose message" window.
struct TBulkRow {
    TPerson* Person = nullptr;
    bool Email = false; // ticked: has an address
    QString Name;
    QString Address;
};

// The recipients of a person's "Send email": the person when it (or its household) has an
// address, otherwise each member of its group. Comment entries are left out.
std::vector<TBulkRow> PersonRecipients(TPerson* person);

struct TBulkOutcome {
    int Queued = 0;
    QStringList Files;    // the message files written into the Outbox
    QStringList Failures; // name + ": " + why
};

// One message per ticked row, subject and body merged for its person (HTML-escaped when the
// body is an HTML document), the ";"-separated attach files copied for each, saved into the
// Outbox. An invalid sender address queues nothing.
TBulkOutcome QueueBulkEmail(const std::vector<TBulkRow>& rows, const QString& subject,
                            const QString& body, const QString& attach, const QString& title,
                            double dateFrom, double dateTo, const QString& fromName,
                            const QString& fromAddr);
