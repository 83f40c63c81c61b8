#pragma once

#include "app/gui/rvo_form.h"

class TDateField;
class QRadioButton;
class TRoster;

enum TClearChoice { ccAllCells, ccUnlockedCells, ccCellsBefore, ccCellsAfter };

// "Select cells to clear".
class TfmClearCells : public TrvoForm {
    Q_OBJECT
public:
    TfmClearCells(TRoster& roster, QWidget* parent = nullptr);

    TClearChoice Choice() const;
    void SetChoice(TClearChoice choice);
    // The date of the "before" and "after" choices, as a day serial.
    double Date() const;
    void SetDate(double date);
    // Clears what the choice names.
    void Accept();

private:
    void ChoiceChanged();

    TRoster& fRoster;
    QRadioButton* fAll;
    QRadioButton* fUnlocked;
    QRadioButton* fBefore;
    QRadioButton* fAfter;
    TDateField* fDate;
};

// True when cells were cleared (OK chosen).
bool ClearCellsCommand(QWidget* parent, TRoster& roster);
