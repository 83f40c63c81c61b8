/*
 * Composes one message for a list of TBulkRow recipients and sends it either as queued email or as
 * a printed hardcopy. One constructor takes a single person and uses their PersonRecipients rows.
 * The other takes a request carrying a report definition, a report PDF, dates and rows, and fills
 * the subject and body from the definition. Build lays out the sender fields, a recipient grid
 * with Email and hardcopy ticks, the text fields and the attachment controls. GenerateEmail queues
 * the ticked rows and opens the email queue. GenerateHardcopy writes a report definition under
 * kHardCopyID and ends the dialog with kHardcopyResult, which ComposeMessage answers by printing.
 * Whenever the dialog ends, done copies the subject and body back into the definition.
 */
#include "app/gui/compose_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/gui/email_queue_window.h"
#include "app/gui/reminders_dialog.h"
#include "app/gui/report_helpers.h"
#include "document/report_parms.h"
#include "document/report_selection.h"
#include "document/roster.h"
#include "domain/person.h"
#include "domain/role.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/relay_settings.h"

namespace {

// Grid columns in order. colCC exists only when some row has a CC.
enum { colEmail, colHardcopy, colName, colAddress, colCC };

template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TfmCompose::TfmCompose(TRoster& roster, TPerson* person, QWidget* parent)
    : QDialog(parent), fRoster(roster), fDateFrom(roster.StartDate()), fDateTo(roster.EndDate()),
      fTitle(person ? QStringLiteral("Message for ") + person->ViewName() : QString()),
      fRows(PersonRecipients(person)) {
    Build();
}

TfmCompose::TfmCompose(TRoster& roster, const TComposeRequest& request, QWidget* parent)
    : QDialog(parent), fRoster(roster), fDefinition(request.Definition),
      fReportPdf(request.ReportPdf), fDateFrom(request.DateFrom), fDateTo(request.DateTo),
      fTitle(request.Title), fRows(request.Rows) {
    // When either date is zero, both fall back to the roster's period.
    if (fDateFrom == 0 || fDateTo == 0) {
        fDateFrom = roster.StartDate();
        fDateTo = roster.EndDate();
    }
    Build();
    if (fDefinition) {
        QString subject = fDefinition->EmailSubject;
        // A blank subject becomes the default report subject only when a report goes out, either
        // as the request's PDF or as a per-row copy.
        const bool report = !fReportPdf.isEmpty() ||
                            std::any_of(fRows.begin(), fRows.end(),
                                        [](const TBulkRow& row) { return row.OwnCopyRequired; });
        if (subject.trimmed().isEmpty() && report)
            subject = DefaultReportSubject(roster.OrgTitle);
        fSubject->setText(subject);
        fBody->setPlainText(fDefinition->EmailBody.join(u'\n'));
    }
}

void TfmCompose::Build() {
    setWindowTitle(QStringLiteral("Compose message"));
    const TMailAccount& account = GlobalSettings().MailAccount;
    fFromName = Named(new QLineEdit(account.Name, this), "edtFromName");
    fFromAddr = Named(new QLineEdit(account.Address, this), "edtFromAddr");
    // The user's mail program sends from its own account.
    if (account.Protocol == 0) {
        fFromName->setText(QStringLiteral("<Default name>"));
        fFromAddr->setText(QStringLiteral("<Default email address>"));
        // GenerateEmail takes the disabled state to mean that the account's own name and address
        // are sent, so these placeholder texts never reach the queue.
        fFromName->setEnabled(false);
        fFromAddr->setEnabled(false);
    }
    // Members mailed with a copy to their household or group show where the copy goes.
    const bool copies = std::any_of(fRows.begin(), fRows.end(),
                                    [](const TBulkRow& row) { return !row.CC.isEmpty(); });
    // Four columns without any CC, five with one. The fourth header reads "To" or "Email" to
    // match.
    fGrid = Named(new QTableWidget(int(fRows.size()), copies ? 5 : 4, this), "grdRecipients");
    if (copies)
        fGrid->setHorizontalHeaderLabels({QStringLiteral("Email"), QStringLiteral("H/copy"),
                                          QStringLiteral("Name"), QStringLiteral("To"),
                                          QStringLiteral("CC")});
    else
        fGrid->setHorizontalHeaderLabels({QStringLiteral("Email"), QStringLiteral("H/copy"),
                                          QStringLiteral("Name"), QStringLiteral("Email")});
    fGrid->verticalHeader()->hide();
    fGrid->setColumnWidth(colEmail, 35);
    fGrid->setColumnWidth(colHardcopy, 35);
    fGrid->setColumnWidth(colName, 120);
    fGrid->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < int(fRows.size()); ++r) {
        const TBulkRow& row = fRows[size_t(r)];
        auto* tick = new QTableWidgetItem;
        // A row without email gets an unchecked tick that cannot be changed, so GenerateEmail
        // never mails it.
        tick->setFlags(row.Email ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsEnabled);
        tick->setCheckState(row.Email ? Qt::Checked : Qt::Unchecked);
        fGrid->setItem(r, colEmail, tick);
        // Somebody who cannot be mailed is offered a printed copy instead. A role's page can be
        // printed even when the role has no contact to receive it.
        const bool printable = row.Person || row.Role;
        auto* paper = new QTableWidgetItem;
        paper->setFlags(printable ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsEnabled);
        // The hardcopy box starts checked only for printable rows that are not emailed. For
        // example, a person without email starts ticked for paper, and one with email does not.
        paper->setCheckState(row.Email || !printable ? Qt::Unchecked : Qt::Checked);
        fGrid->setItem(r, colHardcopy, paper);
        // The postal address is shown when the row has no email address.
        const QString address = row.Address.isEmpty() ? row.Postal : row.Address;
        for (const auto& [c, text] : {std::pair{int(colName), row.Name},
                                      std::pair{int(colAddress), address},
                                      std::pair{int(colCC), row.CC}}) {
            // Skips the CC cell when the grid has only four columns.
            if (c >= fGrid->columnCount())
                continue;
            auto* item = new QTableWidgetItem(text);
            // The text cells can be seen but not edited.
            item->setFlags(Qt::ItemIsEnabled);
            fGrid->setItem(r, c, item);
        }
    }
    fSubject = Named(new QLineEdit(this), "edtSubject");
    fBody = Named(new QPlainTextEdit(this), "memBody");
    fAttach = Named(new QLineEdit(this), "edtAttach");
    auto* add = Named(new QPushButton(QStringLiteral("Add..."), this), "btnAddAttachment");
    fAttachReport = Named(new QCheckBox(QStringLiteral("Attach Report"), this), "chkAttachReport");
    const bool ownFiles = std::any_of(fRows.begin(), fRows.end(), [](const TBulkRow& row) {
        return row.OwnCopyRequired || !row.Attach.isEmpty();
    });
    // The same condition shows, enables and checks the box, so it appears only when there is a
    // report to attach.
    fAttachReport->setChecked(!fReportPdf.isEmpty() || ownFiles);
    fAttachReport->setEnabled(!fReportPdf.isEmpty() || ownFiles);
    fAttachReport->setVisible(!fReportPdf.isEmpty() || ownFiles);
    // Offered only to users who chose to send reports for the viewer rather than as PDF.
    fAttachViewer = Named(new QCheckBox(QStringLiteral("Attach Kestrova Viewer"), this),
                          "chkAttachViewer");
    // isHidden is tested rather than isVisible, because the dialog is not shown yet and isVisible
    // would be false.
    fAttachViewer->setVisible(!fAttachReport->isHidden() &&
                              !GlobalSettings().EmailAttachmentAsPDF);
    fGenerate = Named(new QPushButton(QStringLiteral("Generate..."), this), "btnGenerate");
    auto* menu = new QMenu(fGenerate);
    QAction* email = menu->addAction(QStringLiteral("Email"));
    email->setObjectName(QStringLiteral("actGenerateEmail"));
    QAction* hardcopy = menu->addAction(QStringLiteral("Hardcopy"));
    hardcopy->setObjectName(QStringLiteral("actGenerateHardcopy"));
    fGenerate->setMenu(menu);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), "btnClose");

    auto* sender = new QHBoxLayout;
    sender->addWidget(fFromName);
    sender->addWidget(fFromAddr);
    auto* attach = new QHBoxLayout;
    attach->addWidget(fAttach, 1);
    attach->addWidget(add);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("From"), sender);
    form->addRow(fGrid);
    form->addRow(QStringLiteral("Subject"), fSubject);
    form->addRow(fBody);
    form->addRow(QStringLiteral("Attach:"), attach);
    form->addRow(fAttachReport);
    form->addRow(fAttachViewer);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(fGenerate);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    resize(640, 560);

    connect(email, &QAction::triggered, this, [this] { GenerateEmail(); });
    connect(hardcopy, &QAction::triggered, this, [this] { GenerateHardcopy(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Attach files"), RelaySettings().LastAttachDir,
            QStringLiteral("All Files (*)"));
        // An empty name means the file dialog was cancelled.
        if (file.isEmpty())
            return;
        AddAttachment(file);
        // The folder is remembered and saved only after a file was actually picked.
        RelaySettings().LastAttachDir = QFileInfo(file).absolutePath();
        SaveRelaySettings();
    });
}

int TfmCompose::NumPeople() const {
    return int(fRows.size());
}

void TfmCompose::AddAttachment(const QString& path) {
    // ";" separates the list, so a file whose name holds one cannot be listed.
    if (path.isEmpty() || path.contains(u';'))
        return;
    // Names are compared without case, so adding "a.pdf" and then "A.PDF" lists the file once.
    QStringList files = fAttach->text().split(u';', Qt::SkipEmptyParts);
    for (const QString& f : files) {
        if (f.compare(path, Qt::CaseInsensitive) == 0)
            return;
    }
    files << path;
    fAttach->setText(files.join(u';'));
}

QString TfmCompose::Attachments() const {
    return fAttach->text();
}

bool TfmCompose::GenerateEmail() {
    std::vector<TBulkRow> ticked;
    for (int r = 0; r < int(fRows.size()); ++r) {
        TBulkRow row = fRows[size_t(r)];
        // The grid tick can only narrow a row's email, since an unmailable row stays off whatever
        // the grid says.
        row.Email = row.Email && fGrid->item(r, colEmail)->checkState() == Qt::Checked;
        // Without the report, per-row attachments and own copies are dropped. With it, rows that
        // have neither get the request's PDF.
        if (!fAttachReport->isChecked()) {
            row.Attach.clear();
            row.OwnCopyRequired = false;
        } else if (row.Attach.isEmpty() && !row.OwnCopyRequired) {
            row.Attach = fReportPdf;
        }
        ticked.push_back(row);
    }
    const TMailAccount& account = GlobalSettings().MailAccount;
    const bool editable = fFromAddr->isEnabled();
    const QString fromName = editable ? fFromName->text().trimmed() : account.Name;
    const QString fromAddr = editable ? fFromAddr->text().trimmed() : account.Address;
    // Every ";"-separated file must exist: a missing one would silently drop the ones after it.
    for (const QString& f : fAttach->text().split(u';', Qt::SkipEmptyParts)) {
        // Stops before queueing anything, and the dialog stays open for the list to be corrected.
        if (!QFileInfo(f.trimmed()).isFile()) {
            ShowMessageBox(QStringLiteral("The attachment \"%1\" does not exist.").arg(f.trimmed()),
                           mtError, mbOK);
            return false;
        }
    }
    // Disabled while messages are queued, so a second click cannot queue them twice.
    fGenerate->setEnabled(false);
    // The viewer goes only where the program has its archive to send.
    const QString archive =
        ConfigFiles().GlobalResourceDir() + u'/' + QString::fromLatin1(kViewerArchive);
    // The viewer goes only when its box is offered and ticked, the report is attached, and the
    // archive file exists.
    const bool viewer = !fAttachViewer->isHidden() && fAttachViewer->isChecked() &&
                        fAttachReport->isChecked() && QFileInfo(archive).isFile();
    fOutcome = QueueBulkEmail(ticked, fSubject->text(), fBody->toPlainText(), fAttach->text(),
                              fTitle, fDateFrom, fDateTo, fromName, fromAddr,
                              viewer ? archive : QString());
    fGenerate->setEnabled(true);
    if (!fOutcome.Failures.isEmpty())
        ShowMessageBox(QStringLiteral("These messages could not be queued:\n") +
                           fOutcome.Failures.join(u'\n'),
                       mtError, mbOK);
    // When nothing was queued, the dialog stays open after any failure message.
    if (fOutcome.Queued == 0)
        return false;
    accept();
    // The queue outlives the windows this one was opened from (a report's preview, say).
    QWidget* owner = parentWidget();
    // Climbs to the top-level window so the queue window is owned by it and not by this dialog.
    while (owner && owner->parentWidget())
        owner = owner->parentWidget();
    EmailQueue(owner)->ShowSend(false);
    return true;
}

// Prints for the rows whose hardcopy box is ticked, listing each person's and each role's IDX
// once.
bool TfmCompose::GenerateHardcopy() {
    QList<int> ids;
    // A report written one copy per role (a role inventory) prints the roles of the rows ticked;
    // its people do not choose what it prints.
    QList<int> roleIds;
    for (int r = 0; r < int(fRows.size()); ++r) {
        const TBulkRow& row = fRows[size_t(r)];
        if (fGrid->item(r, colHardcopy)->checkState() != Qt::Checked)
            continue;
        if (row.Person && !ids.contains(row.Person->IDX))
            ids << row.Person->IDX;
        if (row.Role && !roleIds.contains(row.Role->IDX))
            roleIds << row.Role->IDX;
    }
    if (ids.isEmpty() && roleIds.isEmpty()) {
        ShowMessageBox(QStringLiteral("Nobody is ticked for a hardcopy."), mtInformation, mbOK);
        return false;
    }
    // The kHardCopyID definition is reused when it exists and added otherwise. When it cannot be
    // added, nothing is printed.
    TReportParms* hard = fRoster.Reports->FindIndex(kHardCopyID);
    if (!hard)
        hard = fRoster.Reports->AddItem(kHardCopyID);
    if (!hard)
        return false;
    if (fDefinition)
        hard->AssignFrom(fDefinition);
    // Set after AssignFrom so the definition keeps the hardcopy id, whatever was copied from the
    // source.
    hard->IDX = kHardCopyID;
    const TReportType kind = fDefinition ? fDefinition->ReportType : rtBulkEmail;
    switch (kind) {
    case rtIndividual:
    case rtMaster:
    case rtRoleInventory:
    case rtPersonnelInventory:
    case rtReminder:
        hard->ReportType = kind;
        // A reminder keeps its own name, and the other kinds get " (hardcopy)" appended to theirs.
        hard->SetName(fDefinition->Name() + (kind == rtReminder ? QString()
                                                                : QStringLiteral(" (hardcopy)")));
        break;
    default:
        // Anything else is printed as the merged message itself.
        hard->ReportType = rtMessage;
        hard->SetName(QStringLiteral("Message"));
        break;
    }
    // The printed template is a "Subject:" line, a blank line, then the body's lines.
    hard->Template = QStringList{QStringLiteral("Subject: ") + fSubject->text(), QString()} +
                     fBody->toPlainText().split(u'\n');
    hard->DateFrom = fDateFrom;
    hard->DateTo = fDateTo;
    // The dialog's dates are used as given, merged for each listed person.
    hard->DefaultDates = false;
    hard->MergeRecipient = mrIndividuals;
    hard->Persons = SelectionText(ids);
    // Roles are set only when a role row was ticked, so otherwise the copied definition's roles
    // stand.
    if (!roleIds.isEmpty())
        hard->Roles = SelectionText(roleIds);
    // Goes through the done override, so the subject and body are also written back on this path.
    done(kHardcopyResult);
    return true;
}

// Every way of ending the dialog comes here, the Close button included through reject, so the
// definition always keeps the latest subject and body.
void TfmCompose::done(int result) {
    if (fDefinition) {
        fDefinition->EmailSubject = fSubject->text();
        fDefinition->EmailBody = fBody->toPlainText().split(u'\n');
    }
    QDialog::done(result);
}

std::function<void(TfmCompose&)>& ComposeShownHook() {
    // When set, the hook takes the place of exec in both ComposeMessage overloads and receives the
    // constructed dialog.
    static std::function<void(TfmCompose&)> hook;
    return hook;
}

void ComposeMessage(QWidget* parent, TRoster& roster, TPerson* person) {
    TfmCompose dialog(roster, person, parent);
    if (ComposeShownHook())
        ComposeShownHook()(dialog);
    else
        dialog.exec();
    // Read after the hook or exec, so a hook that ends the dialog with kHardcopyResult also leads
    // to printing.
    if (dialog.result() == TfmCompose::kHardcopyResult)
        PrintReminderHardcopy(parent, roster);
}

bool ComposeMessage(QWidget* parent, TRoster& roster, const TComposeRequest& request) {
    TfmCompose dialog(roster, request, parent);
    if (ComposeShownHook())
        ComposeShownHook()(dialog);
    else
        dialog.exec();
    if (dialog.result() == TfmCompose::kHardcopyResult)
        PrintReminderHardcopy(parent, roster);
    // True only when at least one message was queued; printing a hardcopy alone returns false.
    return dialog.Outcome().Queued > 0;
}
