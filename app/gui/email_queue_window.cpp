/*
 * Shows the mail files of one queue folder (Outbox, Sent Items or Archive) in a table, with an
 * edit panel for the selected message, and drives sending of the Outbox. Choosing a view rebuilds
 * the table from QueueRows and clears the panel; selecting a row loads the first selected file
 * into fCurrent and the panel, and Update writes the panel back into the Outbox. Send runs
 * SendOutbox synchronously, pumping events through its callbacks, while fSending blocks a second
 * send, deletion and editing. A global status observer writes each message's progress into its
 * row, and EmailQueue keeps a single window alive across calls.
 */
#include "app/gui/email_queue_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/gui/options_dialog.h"
#include "document/roster.h"
#include "foundation/date_format.h"
#include "foundation/settings.h"
#include "foundation/utils.h"
#include "messaging/mail_queue.h"
#include "messaging/relay_settings.h"
#include "messaging/smtp_transport.h"

namespace {

// Placeholder kept as the last row of the attachment list: browsing on it adds a file and a fresh
// placeholder, while Remove and Update skip it.
const QString kNewEntry = QStringLiteral("<New>");

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// readOnly is used for To and Sent, which the panel shows but Update never writes back.
QLineEdit* NewEdit(QWidget* parent, const QString& name, bool readOnly = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

// Qt::Window makes this a separate top-level window even though it has a parent; ShowFiles at the
// end fills the table at construction.
TfmEmailQueue::TfmEmailQueue(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("fmEmailQueue"));
    setWindowTitle(QStringLiteral("Email Queue"));
    fView = new QComboBox(this);
    fView->setObjectName(QStringLiteral("cmbView"));
    fView->addItems({kOutbox, kSentItems, kArchive});
    fSend = NewButton(this, QStringLiteral("btnSend"), QStringLiteral("Send"));
    fDelete = NewButton(this, QStringLiteral("btnDelete"), QStringLiteral("Delete"));
    fDelete->setToolTip(QStringLiteral("Delete Selected"));
    fOptions = NewButton(this, QStringLiteral("btnOptions"), QStringLiteral("Options"));
    fClose = NewButton(this, QStringLiteral("btnClose"), QStringLiteral("Close"));
    fCancelSend = NewButton(this, QStringLiteral("btnCancelSend"), QStringLiteral("Cancel Send"));
    // Visible only while Send runs; Send shows it and hides it again when SendOutbox returns.
    fCancelSend->hide();
    fStatus = new QLabel(this);
    fStatus->setObjectName(QStringLiteral("lblStatus"));

    // The six columns take the six '|'-separated cells of each queue row; a row with fewer cells
    // gets empty text from cells.value(c).
    fList = new QTableWidget(0, 6, this);
    fList->setObjectName(QStringLiteral("grdMessages"));
    fList->setHorizontalHeaderLabels(QStringLiteral("Filename|To|Address|Subject|Sent|Status").split(u'|'));
    fList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The table itself is never edited; message changes go through the panel below it.
    fList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fList->verticalHeader()->hide();
    fList->setContextMenuPolicy(Qt::CustomContextMenu);

    // ClearPanel disables the panel until LoadSelected has read a message into it.
    fPanel = new QWidget(this);
    fPanel->setObjectName(QStringLiteral("pnlEdit"));
    fFromName = NewEdit(fPanel, QStringLiteral("edtFromName"));
    fFromAddr = NewEdit(fPanel, QStringLiteral("edtFromAddr"));
    fTo = NewEdit(fPanel, QStringLiteral("edtTo"), true);
    fSent = NewEdit(fPanel, QStringLiteral("edtSent"), true);
    fSubject = NewEdit(fPanel, QStringLiteral("edtSubject"));
    fBody = new QPlainTextEdit(fPanel);
    fBody->setObjectName(QStringLiteral("memBody"));
    fFiles = new QListWidget(fPanel);
    fFiles->setObjectName(QStringLiteral("lstFiles"));
    auto* browse = NewButton(fPanel, QStringLiteral("btnBrowse"), QStringLiteral("Browse..."));
    auto* removeFile = NewButton(fPanel, QStringLiteral("btnRemoveFile"), QStringLiteral("Remove"));
    fUpdate = NewButton(fPanel, QStringLiteral("btnUpdate"), QStringLiteral("Update"));

    auto* from = new QHBoxLayout;
    from->addWidget(fFromName);
    from->addWidget(fFromAddr);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(browse);
    fileButtons->addWidget(removeFile);
    fileButtons->addStretch();
    fileButtons->addWidget(fUpdate);
    auto* form = new QFormLayout(fPanel);
    form->addRow(QStringLiteral("From"), from);
    form->addRow(QStringLiteral("To"), fTo);
    form->addRow(QStringLiteral("Sent"), fSent);
    form->addRow(QStringLiteral("Subject"), fSubject);
    form->addRow(fBody);
    form->addRow(QStringLiteral("Files"), fFiles);
    form->addRow(fileButtons);

    auto* tools = new QHBoxLayout;
    tools->addWidget(fView);
    tools->addWidget(fSend);
    tools->addWidget(fDelete);
    tools->addWidget(fOptions);
    tools->addWidget(fClose);
    tools->addStretch();
    tools->addWidget(fCancelSend);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(fList, 1);
    layout->addWidget(fPanel, 1);
    layout->addWidget(fStatus);
    resize(820, 600);

    // Any view change rebuilds the table and empties the panel.
    connect(fView, &QComboBox::currentIndexChanged, this, [this] { ShowFiles(); });
    connect(fSend, &QPushButton::clicked, this, &TfmEmailQueue::Send);
    connect(fCancelSend, &QPushButton::clicked, this, &TfmEmailQueue::CancelSend);
    // Ctrl deletes for good, as everywhere on the desktop; otherwise the files go to the trash.
    connect(fDelete, &QPushButton::clicked, this, [this] { DeleteSelected(!KeyIsDown(vkControl)); });
    connect(fOptions, &QPushButton::clicked, this, [this] {
        if (CurrentRoster)
            ShowOptionsDialog(this, *CurrentRoster, QStringLiteral("Email"));
    });
    connect(fClose, &QPushButton::clicked, this, &QWidget::hide);
    // A selection change reloads the panel from the first selected row.
    connect(fList, &QTableWidget::itemSelectionChanged, this, &TfmEmailQueue::LoadSelected);
    connect(fList, &QWidget::customContextMenuRequested, this, &TfmEmailQueue::ShowContextMenu);
    connect(fList, &QTableWidget::cellDoubleClicked, this, [this] { EditSelected(); });
    // WidgetShortcut limits Delete to a focused table, so Delete inside the panel's editors still
    // edits text.
    auto* del = new QShortcut(QKeySequence::Delete, fList);
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, [this] { DeleteSelected(!KeyIsDown(vkControl)); });
    connect(browse, &QPushButton::clicked, this, &TfmEmailQueue::AddAttachment);
    // The placeholder cannot be removed, so the list always ends with one to browse from.
    connect(removeFile, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = fFiles->currentItem();
        if (item && item->text() != kNewEntry)
            delete item;
    });
    connect(fUpdate, &QPushButton::clicked, this, &TfmEmailQueue::Update);

    // The status of the message being sent shows in its row while the queue works.
    QPointer<TfmEmailQueue> self(this);
    // StatusObserver holds one callback for the whole program; the QPointer makes the callback a
    // no-op once this window is destroyed.
    TEmailMessage::StatusObserver() = [self](const TEmailMessage& m) {
        if (self)
            self->RefreshCurrentFile(m);
    };
    ShowFiles();
}

// Resets the observer so no status reaches a window that no longer exists.
TfmEmailQueue::~TfmEmailQueue() {
    TEmailMessage::StatusObserver() = nullptr;
}

QString TfmEmailQueue::CurrentView() const {
    return fView->currentText();
}

// Unknown view names are ignored; choosing the index already current emits no signal, so the table
// is refreshed directly.
void TfmEmailQueue::SetCurrentView(const QString& view) {
    const int index = fView->findText(view);
    if (index < 0)
        return;
    if (index == fView->currentIndex())
        ShowFiles();
    else
        fView->setCurrentIndex(index); // refreshes through the signal
}

QString TfmEmailQueue::StatusText() const {
    return fStatus->text();
}

void TfmEmailQueue::ShowFiles() {
    DisplayFiles();
    ClearPanel();
}

// Rebuilds the rows while keeping the selection by file name. The blocker silences
// itemSelectionChanged for the whole rebuild, including SelectNames, so the panel is not reloaded
// here.
void TfmEmailQueue::DisplayFiles() {
    const QStringList keep = SelectedNames();
    const QSignalBlocker block(fList);
    fList->setRowCount(0);
    for (const QString& row : QueueRows(CurrentView())) {
        const QStringList cells = row.split(u'|');
        const int r = fList->rowCount();
        fList->insertRow(r);
        for (int c = 0; c < 6; ++c)
            fList->setItem(r, c, new QTableWidgetItem(cells.value(c)));
    }
    fList->resizeColumnsToContents();
    SelectNames(keep);
}

// Also empties fCurrent, so the panel and the loaded message never disagree.
void TfmEmailQueue::ClearPanel() {
    fCurrent.Clear();
    for (QLineEdit* e : {fFromName, fFromAddr, fTo, fSent, fSubject})
        e->clear();
    fBody->clear();
    fFiles->clear();
    fPanel->setEnabled(false);
}

// Matches the message's bare file name against column 0 and writes its LastErrorMsg into the
// Status column of the first match; a message without a file name is ignored.
void TfmEmailQueue::RefreshCurrentFile(const TEmailMessage& message) {
    const QString name = QFileInfo(message.FileName).fileName();
    if (name.isEmpty())
        return;
    for (int r = 0; r < fList->rowCount(); ++r) {
        if (fList->item(r, 0) && fList->item(r, 0)->text() == name) {
            fList->item(r, 5)->setText(message.LastErrorMsg);
            break;
        }
    }
}

// Names come from column 0 of the selected rows, in the order of the selection model.
QStringList TfmEmailQueue::SelectedNames() const {
    QStringList names;
    for (const QModelIndex& index : fList->selectionModel()->selectedRows(0))
        names << fList->item(index.row(), 0)->text();
    return names;
}

// Names with no row stay unselected, e.g. a file that left the folder between two listings.
void TfmEmailQueue::SelectNames(const QStringList& names) {
    fList->clearSelection();
    for (int r = 0; r < fList->rowCount(); ++r) {
        if (names.contains(fList->item(r, 0)->text()))
            fList->selectionModel()->select(fList->model()->index(r, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// processEvents lets the window show and paint before the synchronous send holds the loop. An
// override sends whatever the AutoSend setting says and hides the window once Send returns.
void TfmEmailQueue::ShowSend(bool autoSendOverride) {
    show();
    raise();
    SetCurrentView(kOutbox);
    QApplication::processEvents();
    if (autoSendOverride || GlobalSettings().MailAccount.AutoSend) {
        Send();
        if (autoSendOverride)
            hide();
    }
}

// processEvents inside the callbacks can deliver another call, e.g. through ShowSend, which
// fSending turns away.
void TfmEmailQueue::Send() {
    if (fSending)
        return;
    fSending = true;
    fCancel = false;
    fSend->setEnabled(false);
    fCancelSend->show();
    ClearPanel();
    // Between messages the window keeps working, so Cancel Send and closing take effect after
    // the message being sent.
    const TSendOutcome outcome = SendOutbox(
        SmtpAccountFromSettings(),
        [this] {
            // Asked between messages: true once Cancel Send was pressed or the window was hidden
            // (hideEvent also sets fCancel).
            QApplication::processEvents();
            return fCancel || !isVisible();
        },
        [this](const QString& status) {
            // Each status shows in the label and relists the folder, so the rows follow files the
            // send changed.
            fStatus->setText(status);
            DisplayFiles();
            QApplication::processEvents();
        });
    fCancelSend->hide();
    fSend->setEnabled(true);
    fSending = false;
    DisplayFiles();
    // Busy means SendOutbox found another send of the same Outbox running, reported instead of
    // Finished.
    if (outcome.Busy)
        fStatus->setText(QStringLiteral("Another send of this Outbox is running."));
    else
        fStatus->setText(QStringLiteral("Finished."));
}

void TfmEmailQueue::CancelSend() {
    fCancel = true;
    fCancelSend->hide();
}

// Closing or hiding the window, including through Close, cancels a running send after the current
// message.
void TfmEmailQueue::hideEvent(QHideEvent* event) {
    fCancel = true;
    QWidget::hideEvent(event);
}

// Re-sending applies only to Sent Items and Archive; in the Outbox nothing happens.
void TfmEmailQueue::Resend() {
    if (CurrentView() == kOutbox)
        return;
    ResendMessages(CurrentView(), SelectedNames());
    ShowFiles();
}

// Archiving applies only to Sent Items.
void TfmEmailQueue::Archive() {
    if (CurrentView() != kSentItems)
        return;
    ArchiveMessages(CurrentView(), SelectedNames());
    ShowFiles();
}

// toTrash is true unless Ctrl is held. Deletion is refused while fSending, so the files of a
// running send stay in place.
void TfmEmailQueue::DeleteSelected(bool toTrash) {
    const QStringList names = SelectedNames();
    if (names.isEmpty()) {
        ShowMessageBox(QStringLiteral("No files are selected for deletion"), mtInformation, mbOK);
        return;
    }
    if (fSending) {
        ShowMessageBox(QStringLiteral("Messages cannot be deleted while the queue is sending."),
                       mtInformation, mbOK);
        return;
    }
    DeleteMessages(CurrentView(), names, toTrash);
    ShowFiles();
}

QStringList TfmEmailQueue::SelectedFiles() const {
    // Example: a row named "../x" resolves to the folder's parent, whose path differs from folder,
    // so it is skipped.
    const QString folder = QDir(TEmailMessage::LongPathName(CurrentView())).absolutePath();
    QStringList files;
    for (const QString& name : SelectedNames()) {
        const QFileInfo info(folder + u'/' + name);
        // A row names a file of the folder listing; anything that would lead elsewhere is skipped.
        if (info.isFile() && info.absolutePath() == folder)
            files << info.absoluteFilePath();
    }
    return files;
}

// Each selected file is opened separately; a failure names that file and the loop goes on with the
// rest.
void TfmEmailQueue::EditSelected() {
    for (const QString& path : SelectedFiles()) {
        // An argument list, never a shell: the file name reaches the opener as one argument.
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), {path}))
            ShowMessageBox(QStringLiteral("No program could be started to edit ") + path, mtError,
                           mbOK);
    }
    DisplayFiles();
}

// Hides the window before the print dialog. Returns false with no selected files, a cancelled
// dialog or an unreadable file, and in the last case nothing is printed. RunPrintDialog, when set,
// replaces the modal dialog.
bool TfmEmailQueue::PrintSelected() {
    const QStringList files = SelectedFiles();
    if (files.isEmpty())
        return false;
    hide();
    QPrinter printer;
    QPrintDialog dialog(&printer, parentWidget());
    const bool go = RunPrintDialog ? RunPrintDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!go)
        return false;
    QTextDocument document;
    QTextCursor cursor(&document);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    document.setDefaultFont(font);
    // Each file after the first starts on a new page; CRLF line ends become "\n" before insertion.
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (i > 0) {
            QTextBlockFormat next;
            next.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.insertBlock(next);
        }
        QFile file(files[i]);
        if (!file.open(QIODevice::ReadOnly)) {
            ShowMessageBox(QStringLiteral("The message could not be read: ") + files[i], mtError,
                           mbOK);
            return false;
        }
        cursor.insertText(QString::fromUtf8(file.readAll()).replace(QStringLiteral("\r\n"),
                                                                    QStringLiteral("\n")));
    }
    document.print(&printer);
    return true;
}

// Only the first selected name is loaded; a file LoadMsg cannot read leaves the panel cleared and
// disabled.
void TfmEmailQueue::LoadSelected() {
    const QStringList names = SelectedNames();
    ClearPanel();
    if (names.isEmpty())
        return;
    const QString path = TEmailMessage::LongPathName(CurrentView()) + names.first();
    if (!fCurrent.LoadMsg(path))
        return;
    fFromName->setText(fCurrent.FromName);
    fFromAddr->setText(fCurrent.FromAddr);
    QStringList to;
    for (int i = 0; i < fCurrent.Recipients.size(); ++i) {
        // Each recipient shows as "Name[Address]", and several are joined with "; ".
        const TRecipient r = fCurrent.RecipientAt(i);
        to << r.Name + u'[' + r.Address + u']';
    }
    fTo->setText(to.join(QStringLiteral("; ")));
    fSubject->setText(fCurrent.Subject);
    fBody->setPlainText(fCurrent.Bodytext.join(u'\n'));
    fFiles->addItems(fCurrent.FileAttachments);
    // The placeholder goes last and row 0 becomes current, so Browse replaces the first
    // attachment, or adds one when there are none.
    fFiles->addItem(kNewEntry);
    fFiles->setCurrentRow(0);
    // A DateTimeSent of 0 or less leaves the Sent field empty.
    if (fCurrent.DateTimeSent > 0)
        fSent->setText(FormatDelphiDateTime(QStringLiteral("c"), fCurrent.DateTimeSent));
    fPanel->setEnabled(true);
    // Sent and archived messages are a record of what went out; only waiting ones change.
    const bool editable = CurrentView() == kOutbox && !fSending;
    fUpdate->setEnabled(editable);
    for (QLineEdit* e : {fFromName, fFromAddr, fSubject})
        e->setReadOnly(!editable);
    fBody->setReadOnly(!editable);
}

// Refuses with no message loaded, outside the Outbox, or while sending. The body is split into
// lines at "\n", and the placeholder and empty rows are dropped from the attachments.
bool TfmEmailQueue::Update() {
    if (fCurrent.FileName.isEmpty() || fCurrent.CurrentFolder() != kOutbox || fSending)
        return false;
    fCurrent.FromName = fFromName->text();
    fCurrent.FromAddr = fFromAddr->text();
    fCurrent.Subject = fSubject->text();
    fCurrent.Bodytext = fBody->toPlainText().split(u'\n');
    QStringList files;
    for (int i = 0; i < fFiles->count(); ++i) {
        const QString f = fFiles->item(i)->text();
        if (f != kNewEntry && !f.isEmpty())
            files << f;
    }
    fCurrent.FileAttachments = files;
    const QString name = QFileInfo(fCurrent.FileName).fileName();
    if (!fCurrent.SaveMsg(kOutbox)) {
        ShowMessageBox(QStringLiteral("The message could not be saved: ") + fCurrent.FileName,
                       mtError, mbOK);
        return false;
    }
    DisplayFiles();
    // Runs outside DisplayFiles' signal blocker, so the selection change reloads the saved message
    // from disk into the panel.
    SelectNames({name});
    return true;
}

// The dialog starts in the last attachment folder for the placeholder, otherwise in the folder of
// the file being replaced. Filling the placeholder appends a new one, and the chosen folder is
// saved for next time.
void TfmEmailQueue::AddAttachment() {
    QListWidgetItem* item = fFiles->currentItem();
    if (!item)
        return;
    QString start = RelaySettings().LastAttachDir;
    if (item->text() != kNewEntry)
        start = QFileInfo(item->text()).absolutePath();
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Attach files"), start,
                                                      QStringLiteral("All Files (*)"));
    if (file.isEmpty())
        return;
    const bool wasNew = item->text() == kNewEntry;
    item->setText(file);
    if (wasNew)
        fFiles->addItem(kNewEntry);
    RelaySettings().LastAttachDir = QFileInfo(file).absolutePath();
    SaveRelaySettings();
}

// Re-send and Archive are enabled by the same view rules that Resend and Archive check themselves.
void TfmEmailQueue::ShowContextMenu(const QPoint& pos) {
    QMenu menu(this);
    QAction* edit = menu.addAction(QStringLiteral("Edit in Notepad"));
    QAction* resend = menu.addAction(QStringLiteral("Re-send"));
    resend->setEnabled(CurrentView() != kOutbox);
    QAction* print = menu.addAction(QStringLiteral("Print"));
    QAction* del = menu.addAction(QStringLiteral("Delete"));
    QAction* archive = menu.addAction(QStringLiteral("Archive"));
    archive->setEnabled(CurrentView() == kSentItems);
    QAction* chosen = menu.exec(fList->viewport()->mapToGlobal(pos));
    if (chosen == edit)
        EditSelected();
    else if (chosen == print)
        PrintSelected();
    else if (chosen == resend)
        Resend();
    else if (chosen == del)
        DeleteSelected(!KeyIsDown(vkControl));
    else if (chosen == archive)
        Archive();
}

// Creates the window on the first call with owner as parent; later owners are ignored. The
// QPointer turns null when the window is destroyed, so the next call creates a new one.
TfmEmailQueue* EmailQueue(QWidget* owner) {
    static QPointer<TfmEmailQueue> queue;
    if (!queue)
        queue = new TfmEmailQueue(owner);
    return queue;
}
