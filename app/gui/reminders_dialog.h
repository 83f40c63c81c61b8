#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "messaging/reminders.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class TDateField;
class TReportParms;
class TRoster;

// "Reminders": the people with turns in the window, their turns, and Generate, which queues one
// message per person ticked for e-mail and marks the turns reminded.
class TRemindersDialog : public QDialog {
    Q_OBJECT
public:
    // today is the day "In the next" counts from.
    TRemindersDialog(TRoster& roster, double today, QWidget* parent = nullptr);

    int NumPeople() const;
    // The window, whole days.
    double DateFrom() const;
    double DateTo() const;
    void UpdateRecipientGrid();
    const std::vector<TReminderRow>& Rows() const { return fRows; }
    // Generate's "Email": queues the messages, stores the texts and settings and closes the
    // window. False when nothing was queued.
    bool GenerateEmail();
    const TReminderOutcome& Outcome() const { return fOutcome; }
    // Generate's "Hardcopy": everybody listed goes into the hardcopy definition (a copy of the
    // reminder definition whose template is the subject and body) and the window closes with
    // kHardcopyResult; ShowReminders then prints it. False when nobody is listed.
    bool GenerateHardcopy();
    static constexpr int kHardcopyResult = 2;
    // The people filter over the window ("Filter"); an empty text lists everybody due.
    QString FilterText() const { return fFilterText; }
    void SetFilterText(const QString& text);
    // Appends a file to "Attach:" unless it is there already (compared without case).
    void AddAttachment(const QString& path);

    void done(int result) override;

private:
    // The texts and settings of the window into the roster and its reminder definition.
    void StoreSettings();

    TRoster& fRoster;
    TReportParms& fParms;
    double fToday;
    std::vector<TReminderRow> fRows;
    TReminderOutcome fOutcome;
    QRadioButton* fNext;
    QRadioButton* fBetween;
    QSpinBox* fDays;
    TDateField* fFrom;
    TDateField* fTo;
    QCheckBox* fAuto;
    QCheckBox* fCalendar;
    QCheckBox* fIgnore;
    QLineEdit* fSubject;
    QPlainTextEdit* fBody;
    QTableWidget* fGrid;
    QPushButton* fGenerate;
    QLineEdit* fFromName;
    QLineEdit* fFromAddr;
    QLineEdit* fAttach;
    QPushButton* fFilter;
    QString fFilterText;
};

// Opens the reminders window. With startupCheck (after a file was opened) it is shown only
// when someone is due. True when it was shown.
bool ShowReminders(QWidget* parent, TRoster& roster, bool startupCheck);

// Prints the hardcopy definition into the preview and then removes it from the roster (it is a
// hand-over, not a definition of the user's). False when there is none or the run was stopped.
bool PrintReminderHardcopy(QWidget* parent, TRoster& roster);

// Tests take the window instead of its modal run, and set the day "In the next" counts from.
std::function<void(TRemindersDialog&)>& RemindersShownHook();
std::function<double()>& RemindersClock();
