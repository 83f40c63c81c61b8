#pragma once

#include <QDate>
#include <QDialog>
#include <utility>

class QCheckBox;
class TDateField;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;
class TRoster;

// The scheduling period after or before [start, end]. A period that runs from the first to the
// last day of months moves by whole months, so February and 31-day months stay aligned; any
// other period moves by its own length.
std::pair<QDate, QDate> NextPeriod(const QDate& start, const QDate& end);
std::pair<QDate, QDate> PreviousPeriod(const QDate& start, const QDate& end);

// The period as the schedule panel shows it: " start ... end" in the short date format.
QString PeriodText(double startDate, double endDate);

// "Choose Period": true when the roster's period or look-back settings changed.
bool ShowPeriodDialog(QWidget* parent, TRoster& roster);

class TPeriodDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPeriodDialog(TRoster& roster, QWidget* parent = nullptr);

    // True after OK changed the roster.
    bool Changed() const { return fChanged; }

    void accept() override;

private:
    void StartChanged(const QDate& date);
    void EndChanged(const QDate& date);
    void MovePeriod(bool forward);
    void ToggleMore();
    void Apply();

    TRoster& fRoster;
    bool fChanged = false;
    QDate fOldStart;
    QDate fOldEnd;
    TDateField* fStart;
    TDateField* fEnd;
    QPushButton* fMore;
    QGroupBox* fLookBack;
    QLineEdit* fLookBackDays;
    QCheckBox* fAutoCalc;
    QCheckBox* fLookBackVisible;
};
