#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "messaging/bulk_email.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TPerson;
class TReportParms;
class TRoster;

// A report or a bulk e-mail definition handed to "Compose message".
struct TComposeRequest {
    // Where subject and body come from and go back to when the window closes; may be null.
    TReportParms* Definition = nullptr;
    // The merge's report title.
    QString Title;
    // The report's own PDF: attached for rows without a file of their own. Empty for bulk
    // e-mail, which has no report to attach.
    QString ReportPdf;
    std::vector<TBulkRow> Rows;
    double DateFrom = 0;
    double DateTo = 0;
};

// "Compose message": one personalised e-mail per ticked recipient, queued into the Outbox, then
// handed to the Email Queue.
class TfmCompose : public QDialog {
    Q_OBJECT
public:
    // person: a person's "Send email" (the person, or its group's members).
    TfmCompose(TRoster& roster, TPerson* person, QWidget* parent = nullptr);
    // A report e-mailed from its preview, or a bulk e-mail definition.
    TfmCompose(TRoster& roster, const TComposeRequest& request, QWidget* parent = nullptr);

    int NumPeople() const;
    const std::vector<TBulkRow>& Rows() const { return fRows; }
    // Appends a file to "Attach:" unless it is there already (compared without case).
    void AddAttachment(const QString& path);
    QString Attachments() const;
    // Generate's "Email": false (and nothing closes) when nothing could be queued.
    bool GenerateEmail();
    const TBulkOutcome& Outcome() const { return fOutcome; }
    // Generate's "Hardcopy": the rows ticked "H/copy" go into the hardcopy definition (subject
    // and body as its template) and the window closes with kHardcopyResult, after which
    // ComposeMessage prints it. False when no row is ticked.
    bool GenerateHardcopy();
    static constexpr int kHardcopyResult = 2;

    void done(int result) override;

private:
    void Build();

    TRoster& fRoster;
    TReportParms* fDefinition = nullptr;
    QString fReportPdf;
    double fDateFrom = 0;
    double fDateTo = 0;
    QString fTitle;
    std::vector<TBulkRow> fRows;
    TBulkOutcome fOutcome;
    QLineEdit* fFromName;
    QLineEdit* fFromAddr;
    QTableWidget* fGrid;
    QLineEdit* fSubject;
    QPlainTextEdit* fBody;
    QLineEdit* fAttach;
    QCheckBox* fAttachReport;
    QCheckBox* fAttachViewer;
    QPushButton* fGenerate;
};

// Opens the window for a person's "Send email" (modal).
void ComposeMessage(QWidget* parent, TRoster& roster, TPerson* person);
// Opens the window on a report or a bulk e-mail definition (modal); true when it queued.
bool ComposeMessage(QWidget* parent, TRoster& roster, const TComposeRequest& request);
// Tests take the window instead of its modal run.
std::function<void(TfmCompose&)>& ComposeShownHook();
