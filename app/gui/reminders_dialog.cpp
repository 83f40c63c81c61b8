/*
 * Builds and runs the "Reminders" window over a roster's reminder definition, which is created on
 * first use and held by reference for the dialog's life. The date window, the ignore flag and the
 * people filter feed ReminderRows, and UpdateRecipientGrid rebuilds the grid from those rows
 * whenever one of the dialog's date, option or filter controls changes. GenerateEmail checks its
 * preconditions and hands the ticked rows to GenerateReminders, then opens the e-mail queue.
 * GenerateHardcopy fills a hardcopy report definition and closes with kHardcopyResult, which
 * ShowReminders turns into PrintReminderHardcopy. Every close passes through done, which writes
 * the texts, days and window dates back.
 */
#include "app/gui/reminders_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/gui/date_field.h"
#include "app/gui/email_queue_window.h"
#include "app/gui/report_helpers.h"
#include "document/report_parms.h"
#include "document/report_selection.h"
#include "document/roster.h"
#include "domain/people_filter.h"
#include "domain/person.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/relay_settings.h"
#include "messaging/smtp_transport.h"
#include "reports/print_preview.h"
#include "reports/schedule_reports.h"

namespace {

// Column indices of the recipient grid, in the order of the header labels. The SMS column is
// hidden but each row still gets a check item in it.
enum { colEmail, colSMS, colName, colAddress, colScheduled };

// Creates roster.ReminderParms from the older subject and message fields when it is null, so the
// constructor can bind fParms to an existing definition.
TReportParms& ReminderDefinition(TRoster& roster) {
    if (!roster.ReminderParms)
        roster.ReminderParms = EnsureReminderDefinition(*roster.Reports, roster.OldReminderSubject,
                                                        roster.OldReminderMsg);
    return *roster.ReminderParms;
}

// Sets the object name and returns the widget, so a control can be created, named and stored in
// one expression and later be found by its name.
template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Empty by default, and ShowReminders then runs the dialog modally. When it is set, it receives
// the built dialog instead.
std::function<void(TRemindersDialog&)>& RemindersShownHook() {
    static std::function<void(TRemindersDialog&)> hook;
    return hook;
}

// Defaults to NowSerial. ShowReminders calls it once and passes the value as the dialog's "today".
std::function<double()>& RemindersClock() {
    static std::function<double()> clock = &NowSerial;
    return clock;
}

// fParms is bound in the initializer list through ReminderDefinition, so the definition exists
// before any control reads it.
TRemindersDialog::TRemindersDialog(TRoster& roster, double today, QWidget* parent)
    : QDialog(parent), fRoster(roster), fParms(ReminderDefinition(roster)), fToday(today) {
    setWindowTitle(QStringLiteral("Reminders"));
    // The defaults go into the fields only: a check that shows nothing changes nothing.
    TReportParms texts;
    texts.EmailSubject = fParms.EmailSubject;
    texts.EmailBody = fParms.EmailBody;
    ApplyReminderDefaults(texts);

    fNext = Named(new QRadioButton(QStringLiteral("In the next"), this), "rbNext");
    fDays = Named(new QSpinBox(this), "seDays");
    // QSpinBox clamps a stored ReminderDays outside 0..3660 to the nearest bound.
    fDays->setRange(0, 3660);
    fDays->setValue(roster.ReminderDays);
    fBetween = Named(new QRadioButton(QStringLiteral("Between"), this), "rbBetween");
    // A zero date in the definition counts as unset and falls back to the roster's start or end
    // date. The result only seeds the "Between" fields.
    const double from = fParms.DateFrom != 0 ? fParms.DateFrom : roster.StartDate();
    const double to = fParms.DateTo != 0 ? fParms.DateTo : roster.EndDate();
    fFrom = Named(new TDateField(SerialToDateTime(from).date(), this), "dtFrom");
    fTo = Named(new TDateField(SerialToDateTime(to).date(), this), "dtTo");
    // "In the next" starts checked, so the first grid comes from today plus the day count. The
    // toggled connections are made later, so this causes no rebuild.
    fNext->setChecked(true);
    fAuto = Named(new QCheckBox(
                      QStringLiteral("Check for reminders due each time this file is opened"), this),
                  "cbAutoReminders");
    fAuto->setChecked(roster.AutoReminders);
    fCalendar = Named(new QCheckBox(QStringLiteral("Attach vCalendar reminder"), this), "cbCalendar");
    fCalendar->setChecked(roster.SendICSReminders);
    fIgnore = Named(new QCheckBox(QStringLiteral("Ignore previous reminders"), this), "cbIgnore");
    fSubject = Named(new QLineEdit(texts.EmailSubject, this), "edSubject");
    // The body is stored as a list of lines. StoreSettings splits the text on '\n' to get it back.
    fBody = Named(new QPlainTextEdit(texts.EmailBody.join(u'\n'), this), "edBody");

    fGrid = Named(new QTableWidget(0, 5, this), "sgRecipients");
    fGrid->setHorizontalHeaderLabels({QStringLiteral("Email"), QStringLiteral("SMS"),
                                      QStringLiteral("Name"), QStringLiteral("Address"),
                                      QStringLiteral("Scheduled")});
    // Delivering SMS needs a gateway account, which is not part of the program.
    fGrid->setColumnHidden(colSMS, true);
    fGrid->setColumnWidth(colEmail, 35);
    fGrid->setColumnWidth(colName, 120);
    fGrid->horizontalHeader()->setStretchLastSection(true);
    // Cells cannot be edited, but the check items stay user-checkable, so the user can still
    // untick a row for e-mail.
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    const TMailAccount& account = GlobalSettings().MailAccount;
    fFromName = Named(new QLineEdit(account.Name, this), "edtFromName");
    fFromAddr = Named(new QLineEdit(account.Address, this), "edtFromAddr");
    // The user's mail program sends from its own account.
    if (account.Protocol == 0) {
        fFromName->setText(QStringLiteral("<Default name>"));
        fFromAddr->setText(QStringLiteral("<Default email address>"));
        fFromName->setEnabled(false);
        fFromAddr->setEnabled(false);
    }
    fAttach = Named(new QLineEdit(this), "edtAttach");
    auto* add = Named(new QPushButton(QStringLiteral("Add..."), this), "btnAddAttachment");
    // The folder is remembered whenever a file was chosen, even if AddAttachment then refuses it
    // as a duplicate or because it contains ';'.
    connect(add, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Attach files"), RelaySettings().LastAttachDir,
            QStringLiteral("All Files (*)"));
        if (file.isEmpty())
            return;
        AddAttachment(file);
        RelaySettings().LastAttachDir = QFileInfo(file).absolutePath();
        SaveRelaySettings();
    });
    fFilter = Named(new QPushButton(QStringLiteral("Filter"), this), "btnFilter");
    // The filter dialog opens with the current text. Only an accepted expression is applied,
    // through SetFilterText, which trims it and rebuilds the grid.
    connect(fFilter, &QPushButton::clicked, this, [this] {
        TfmAdvancedFilter dialog(fFilterText, this);
        if (dialog.exec() == QDialog::Accepted)
            SetFilterText(dialog.Expression());
    });

    fGenerate = Named(new QPushButton(QStringLiteral("Generate..."), this), "btnGenerate");
    // The menu is parented to the button, so it is destroyed with it.
    auto* menu = new QMenu(fGenerate);
    QAction* email = menu->addAction(QStringLiteral("Email"));
    email->setObjectName(QStringLiteral("actGenerateEmail"));
    connect(email, &QAction::triggered, this, [this] { GenerateEmail(); });
    QAction* hardcopy = menu->addAction(QStringLiteral("Hardcopy"));
    hardcopy->setObjectName(QStringLiteral("actGenerateHardcopy"));
    connect(hardcopy, &QAction::triggered, this, [this] { GenerateHardcopy(); });
    fGenerate->setMenu(menu);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    // Close rejects the dialog, which still runs the done override, so the texts and dates are
    // stored on Close as well.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* window = new QFormLayout;
    auto* next = new QHBoxLayout;
    next->addWidget(fNext);
    next->addWidget(fDays);
    next->addWidget(new QLabel(QStringLiteral("days"), this));
    next->addStretch();
    auto* between = new QHBoxLayout;
    between->addWidget(fBetween);
    between->addWidget(fFrom);
    between->addWidget(new QLabel(QStringLiteral("and"), this));
    between->addWidget(fTo);
    between->addStretch();
    window->addRow(next);
    window->addRow(between);
    window->addRow(fAuto);
    window->addRow(fCalendar);
    window->addRow(fIgnore);
    auto* sender = new QHBoxLayout;
    sender->addWidget(fFromName);
    sender->addWidget(fFromAddr);
    window->addRow(QStringLiteral("From:"), sender);
    window->addRow(QStringLiteral("Subject:"), fSubject);
    window->addRow(QStringLiteral("Message:"), fBody);
    auto* attach = new QHBoxLayout;
    attach->addWidget(fAttach, 1);
    attach->addWidget(add);
    window->addRow(QStringLiteral("Attach:"), attach);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fFilter);
    buttons->addStretch();
    buttons->addWidget(fGenerate);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(window);
    layout->addWidget(fGrid, 1);
    layout->addLayout(buttons);

    // Switching between the two radio buttons emits toggled from both of them, so the grid is
    // rebuilt twice.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(fNext),
                               static_cast<QAbstractButton*>(fBetween),
                               static_cast<QAbstractButton*>(fCalendar),
                               static_cast<QAbstractButton*>(fIgnore)})
        connect(b, &QAbstractButton::toggled, this, [this] { UpdateRecipientGrid(); });
    connect(fDays, &QSpinBox::valueChanged, this, [this] { UpdateRecipientGrid(); });
    connect(fFrom, &TDateField::dateChanged, this, [this] { UpdateRecipientGrid(); });
    connect(fTo, &TDateField::dateChanged, this, [this] { UpdateRecipientGrid(); });
    // The grid is filled once here, so NumPeople is valid right after construction. ShowReminders
    // relies on that for its startup check.
    UpdateRecipientGrid();
    resize(720, 520);
}

// Example: "  x " becomes "x" and the button reads "Filter *". A text that trims to empty shows
// plain "Filter" and lists everybody due.
void TRemindersDialog::SetFilterText(const QString& text) {
    fFilterText = text.trimmed();
    fFilter->setText(fFilterText.isEmpty() ? QStringLiteral("Filter") : QStringLiteral("Filter *"));
    UpdateRecipientGrid();
}

// ';' separates the entries in the field, so an empty path or one that contains ';' is ignored.
// Example: with "a.txt;B.doc", adding "b.DOC" changes nothing.
void TRemindersDialog::AddAttachment(const QString& path) {
    if (path.isEmpty() || path.contains(u';'))
        return;
    QStringList files = fAttach->text().split(u';', Qt::SkipEmptyParts);
    for (const QString& f : files) {
        if (f.compare(path, Qt::CaseInsensitive) == 0)
            return;
    }
    files << path;
    fAttach->setText(files.join(u';'));
}

// The row count from the last UpdateRecipientGrid.
int TRemindersDialog::NumPeople() const {
    return int(fRows.size());
}

// With "In the next", NextDaysWindow derives both ends from fToday and the day count. Otherwise
// the "Between" field is encoded as a serial date.
double TRemindersDialog::DateFrom() const {
    if (fNext->isChecked()) {
        double from = 0, to = 0;
        NextDaysWindow(fToday, fDays->value(), from, to);
        return from;
    }
    return EncodeSerial(fFrom->date());
}

double TRemindersDialog::DateTo() const {
    if (fNext->isChecked()) {
        double from = 0, to = 0;
        NextDaysWindow(fToday, fDays->value(), from, to);
        return to;
    }
    return EncodeSerial(fTo->date());
}

// The TFilter lives on the stack, so options.Filter is valid only during the ReminderRows call.
// Every rebuild replaces all items, so ticks the user changed are lost.
void TRemindersDialog::UpdateRecipientGrid() {
    TReminderOptions options;
    options.DateFrom = DateFrom();
    options.DateTo = DateTo();
    options.IgnorePreviousReminders = fIgnore->isChecked();
    TFilter filter(fFilterText);
    options.Filter = &filter;
    fRows = ReminderRows(fRoster, options);
    fGrid->setRowCount(int(fRows.size()));
    for (int i = 0; i < int(fRows.size()); ++i) {
        const TReminderRow& row = fRows[size_t(i)];
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(row.Email ? Qt::Checked : Qt::Unchecked);
        fGrid->setItem(i, colEmail, tick);
        auto* sms = new QTableWidgetItem;
        sms->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        sms->setCheckState(row.SMS ? Qt::Checked : Qt::Unchecked);
        fGrid->setItem(i, colSMS, sms);
        fGrid->setItem(i, colName, new QTableWidgetItem(row.Name));
        fGrid->setItem(i, colAddress, new QTableWidgetItem(row.Address));
        fGrid->setItem(i, colScheduled, new QTableWidgetItem(row.Scheduled));
    }
}

// Stores only the day count, the auto-check flag, the subject and the body. The window dates are
// stored in done.
void TRemindersDialog::StoreSettings() {
    fRoster.ReminderDays = fDays->value();
    fRoster.AutoReminders = fAuto->isChecked();
    fParms.EmailSubject = fSubject->text();
    fParms.EmailBody = fBody->toPlainText().split(u'\n');
}

// The checks run in order: rows present, file writable, sender copied, attachments present, sender
// address valid. A failure shows a message and leaves the dialog open.
bool TRemindersDialog::GenerateEmail() {
    StoreSettings();
    if (fRows.empty()) {
        ShowMessageBox(QStringLiteral("There are no people scheduled ") +
                           DateRangeText(DateTo(), DateFrom()),
                       mtInformation, mbOK);
        return false;
    }
    // The marks set now could not be saved into a file open read-only: the next run would mail
    // the same turns again.
    if (fRoster.FileStatus != fsReadWrite) {
        ShowMessageBox(fRoster.Filename() +
                           QStringLiteral(" is open read-only, so the turns reminded could not be "
                                          "marked in it. No reminders were queued."),
                       mtError, mbOK);
        return false;
    }
    TMailAccount& account = GlobalSettings().MailAccount;
    // The sender typed here is the account's for the rest of the run (it is not stored).
    if (fFromAddr->isEnabled()) {
        account.Name = fFromName->text().trimmed();
        account.Address = fFromAddr->text().trimmed();
    }
    // Every listed file must exist: a missing one would silently drop the ones after it.
    for (const QString& f : fAttach->text().split(u';', Qt::SkipEmptyParts)) {
        if (!QFileInfo(f.trimmed()).isFile()) {
            ShowMessageBox(QStringLiteral("The attachment \"%1\" does not exist.").arg(f.trimmed()),
                           mtError, mbOK);
            return false;
        }
    }
    // For an account with disabled sender fields, the address already stored in the settings is
    // the one checked.
    if (!IsValidAddress(account.Address.trimmed())) {
        ShowMessageBox(QStringLiteral("Your e-mail address is needed as the sender of the "
                                      "reminders: enter it on the Email page of the options."),
                       mtError, mbOK);
        return false;
    }
    // Each row is copied, with Email set only when its tick is on and it has an address. Rows with
    // Email false are still passed on.
    std::vector<TReminderRow> ticked;
    for (int i = 0; i < int(fRows.size()); ++i) {
        TReminderRow row = fRows[size_t(i)];
        row.Email = fGrid->item(i, colEmail)->checkState() == Qt::Checked &&
                    !row.Address.isEmpty();
        ticked.push_back(row);
    }
    TReminderOptions options;
    options.DateFrom = DateFrom();
    options.DateTo = DateTo();
    options.AttachCalendar = fCalendar->isChecked();
    options.Attach = fAttach->text();
    // Generate is disabled while GenerateReminders runs, so its menu cannot start a second run.
    fGenerate->setEnabled(false);
    fOutcome = GenerateReminders(fParms, ticked, options, account.Name, account.Address.trimmed());
    fGenerate->setEnabled(true);
    if (!fOutcome.Failures.isEmpty())
        ShowMessageBox(QStringLiteral("These reminders could not be queued:\n") +
                           fOutcome.Failures.join(u'\n'),
                       mtError, mbOK);
    // The dialog is accepted even when some messages failed, and done stores the window dates.
    accept();
    // The queue takes over: it shows what is waiting and sends it when the account sends on
    // its own.
    if (fOutcome.Queued > 0)
        EmailQueue(parentWidget() ? parentWidget()->window() : nullptr)->ShowSend(false);
    return fOutcome.Queued > 0;
}

// Fills the hardcopy definition and closes the dialog. ShowReminders does the printing after exec
// returns.
bool TRemindersDialog::GenerateHardcopy() {
    StoreSettings();
    if (fRows.empty()) {
        ShowMessageBox(QStringLiteral("There are no people scheduled ") +
                           DateRangeText(DateTo(), DateFrom()),
                       mtInformation, mbOK);
        return false;
    }
    // An existing hardcopy definition is reused. If none can be added, the dialog stays open and
    // false is returned.
    TReportParms* hard = fRoster.Reports->FindIndex(kHardCopyID);
    if (!hard)
        hard = fRoster.Reports->AddItem(kHardCopyID);
    if (!hard)
        return false;
    // The reminder definition is copied first, then the index, name and type are set, so the
    // result keeps its hardcopy identity.
    hard->AssignFrom(&fParms);
    hard->IDX = kHardCopyID;
    hard->SetName(fParms.Name());
    hard->ReportType = rtReminder;
    // Example: subject "Rota" and body "Hi\nBye" give the lines "Subject: Rota", "", "Hi", "Bye".
    hard->Template = QStringList{QStringLiteral("Subject: ") + fSubject->text(), QString()} +
                     fBody->toPlainText().split(u'\n');
    hard->DateFrom = DateFrom();
    hard->DateTo = DateTo();
    hard->DefaultDates = false;
    hard->MergeRecipient = mrIndividuals;
    // Person IDs are collected in row order without repeats, and rows without a person are
    // skipped.
    QList<int> ids;
    for (const TReminderRow& row : fRows)
        if (row.Person && !ids.contains(row.Person->IDX))
            ids << row.Person->IDX;
    hard->Persons = SelectionText(ids);
    // done runs the override, so the settings and dates are stored before the dialog closes with
    // kHardcopyResult.
    done(kHardcopyResult);
    return true;
}

// Every way out of the dialog (Close, Escape, Generate) comes through here, so the texts and the
// window dates shown are always written to the reminder definition.
void TRemindersDialog::done(int result) {
    StoreSettings();
    fParms.DateFrom = DateFrom();
    fParms.DateTo = DateTo();
    fParms.DefaultDates = false;
    QDialog::done(result);
}

// The inner scope destroys the selection, preview and run, which all use *hard, before the
// definition is removed. The progress window closes before the preview opens.
bool PrintReminderHardcopy(QWidget* parent, TRoster& roster) {
    TReportParms* hard = roster.Reports->FindIndex(kHardCopyID);
    if (!hard)
        return false;
    bool shown = false;
    {
        TReportSelection selection(roster);
        selection.Reset();
        selection.Load(*hard);
        TPrintPreview preview;
        TScheduleReportRun run(roster, *hard, selection, preview);
        bool built;
        {
            TfmReportProgress progress(parent);
            built = run.Build();
        }
        if (built) {
            if (!run.Errors().isEmpty())
                ShowMessageBox(run.Errors().join(u'\n'), mtError);
            run.Report().Preview();
            shown = true;
        }
    }
    // The definition is looked up again after the run and deleted whether or not the build
    // succeeded.
    if (TReportParms* again = roster.Reports->FindIndex(kHardCopyID))
        roster.Reports->Delete(again->Index());
    return shown;
}

// The dialog is always built, so the grid is filled. With startupCheck and no rows, it is never
// shown and false is returned.
bool ShowReminders(QWidget* parent, TRoster& roster, bool startupCheck) {
    TRemindersDialog dialog(roster, RemindersClock()(), parent);
    if (startupCheck && dialog.NumPeople() == 0)
        return false;
    if (RemindersShownHook())
        RemindersShownHook()(dialog);
    else
        dialog.exec();
    // result() is read after either path, so a hook that calls GenerateHardcopy still leads to
    // printing.
    if (dialog.result() == TRemindersDialog::kHardcopyResult)
        PrintReminderHardcopy(parent, roster);
    return true;
}
