#pragma once

#include <QDate>

#include "app/gui/rvo_form.h"

class TDateField;
class QRadioButton;
class TRoster;

// "Clear Absences": drops the absence rules that ended before a date.
class TClearAbsencesDialog : public TrvoForm {
    Q_OBJECT
public:
    explicit TClearAbsencesDialog(TRoster& roster, QWidget* parent = nullptr);

    // The day the choices stand for: the start of the current period, or the date shown.
    double ChosenDate() const;
    // Clears and closes; true when anything was deferred for deletion.
    bool Accept();
    bool Cleared() const { return fCleared; }

    QRadioButton* fBeforePeriod;
    QRadioButton* fBeforeDate;
    TDateField* fDate;

private:
    void UpdateEnabling();

    TRoster& fRoster;
    // The date typed for the second choice, kept while the first one shows its own.
    QDate fTypedDate;
    bool fCleared = false;
};

// Every person's absence rules ending before the date, and every ad-hoc rule of the roster's
// absence patterns ending before it, go; true when any did.
bool ClearAbsencesBefore(TRoster& roster, double date);
bool ClearAbsences(QWidget* parent, TRoster& roster);
// Every person's usage targets go; the caller refreshes the display.
bool ClearUsageTargets(TRoster& roster);
