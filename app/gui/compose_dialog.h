#pragma once

#include <QDialog>
#include <vector>

#include "messaging/bulk_email.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TPerson;
class TRoster;

// "Compose message": one personalised e-mail per ticked recipient, queued into the Outbox, then
// handed to the Email Queue.
class TfmCompose : public QDialog {
    Q_OBJECT
public:
    // person: a person's "Send email" (the person, or its group's members).
    TfmCompose(TRoster& roster, TPerson* person, QWidget* parent = nullptr);

    int NumPeople() const;
    const std::vector<TBulkRow>& Rows() const { return fRows; }
    // Appends a file to "Attach:" unless it is there already (compared without case).
    void AddAttachment(const QString& path);
    QString Attachments() const;
    // Generate's "Email": false (and nothing closes) when nothing could be queued.
    bool GenerateEmail();
    const TBulkOutcome& Outcome() const { return fOutcome; }

private:
    TRoster& fRoster;
    QString fTitle;
    std::vector<TBulkRow> fRows;
    TBulkOutcome fOutcome;
    QLineEdit* fFromName;
    QLineEdit* fFromAddr;
    QTableWidget* fGrid;
    QLineEdit* fSubject;
    QPlainTextEdit* fBody;
    QLineEdit* fAttach;
    QPushButton* fGenerate;
};

// Opens the window for a person's "Send email" (modal).
void ComposeMessage(QWidget* parent, TRoster& roster, TPerson* person);
