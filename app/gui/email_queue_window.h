#pragma once

#include <QWidget>
#include <functional>

#include "messaging/email_message.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrintDialog;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "Email Queue": the messages of the Outbox, Sent Items and Archive, and Send, which sends the
// Outbox through the configured road. One window for the program's run, kept by the main window.
class TfmEmailQueue : public QWidget {
    Q_OBJECT
public:
    explicit TfmEmailQueue(QWidget* parent = nullptr);
    ~TfmEmailQueue() override;

    QString CurrentView() const;
    void SetCurrentView(const QString& view);
    // Shows the Outbox and sends it when autoSendOverride is true or the account sends on its
    // own; with the override the window is hidden again afterwards.
    void ShowSend(bool autoSendOverride);
    // Refills the list and empties the edit panel.
    void ShowFiles();
    void DisplayFiles();

    // Sends every Outbox message; Cancel Send or hiding the window stops after the current one.
    void Send();
    void CancelSend();
    bool Sending() const { return fSending; }

    // The file names (without folder) of the selected rows.
    QStringList SelectedNames() const;
    void SelectNames(const QStringList& names);
    void Resend();
    void Archive();
    // Into the desktop's trash, or for good when toTrash is false.
    void DeleteSelected(bool toTrash);
    // "Edit in Notepad": each selected message file opens in the desktop's program for text
    // files; the list is read again afterwards.
    void EditSelected();
    // "Print": the window hides and the selected message files are printed, one a page.
    // False when nothing was printed (nothing selected, or the print dialog cancelled).
    bool PrintSelected();
    // The print dialog's run, replaceable for tests; true means print.
    std::function<bool(QPrintDialog& dialog)> RunPrintDialog;

    // The first selected message into the edit panel.
    void LoadSelected();
    // The panel's sender, subject, body and attachments into the loaded Outbox message.
    bool Update();

    QString StatusText() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void RefreshCurrentFile(const TEmailMessage& message);
    void ClearPanel();
    void ShowContextMenu(const QPoint& pos);
    void AddAttachment();
    // The full paths of the selected rows' files that exist in the view's folder.
    QStringList SelectedFiles() const;

    QComboBox* fView;
    QPushButton* fSend;
    QPushButton* fDelete;
    QPushButton* fOptions;
    QPushButton* fClose;
    QPushButton* fCancelSend;
    QLabel* fStatus;
    QTableWidget* fList;
    QWidget* fPanel;
    QLineEdit* fFromName;
    QLineEdit* fFromAddr;
    QLineEdit* fTo;
    QLineEdit* fSent;
    QLineEdit* fSubject;
    QPlainTextEdit* fBody;
    QListWidget* fFiles;
    QPushButton* fUpdate;
    TEmailMessage fCurrent;
    bool fSending = false;
    bool fCancel = false;
};

// The queue window of this run, made on first use as a child window of owner.
TfmEmailQueue* EmailQueue(QWidget* owner);
