/*
 * Offers four ways to clear schedule cells: all cells, unlocked cells, cells before a date, or
 * cells after it. The date box is used by the two date choices only. OK runs Accept, which passes
 * the current choice to the roster's ClearGrid or ClearCells, and then closes. ClearCellsCommand
 * reports whether OK was chosen.
 */
#include "app/gui/clear_cells_dialog.h"

#include "app/gui/date_field.h"
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/roster.h"
#include "foundation/utils.h"

namespace {

// Creates a radio button with its object name set.
QRadioButton* Radio(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

TfmClearCells::TfmClearCells(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("ClearCells"), parent, 0, false), fRoster(roster) {
    setWindowTitle(QStringLiteral("Select cells to clear"));
    auto* group = new QGroupBox(QStringLiteral("Select cells to clear"), this);
    group->setObjectName(QStringLiteral("grpClear"));
    fAll = Radio(group, QStringLiteral("rbAllCells"), QStringLiteral("&All cells"));
    fUnlocked = Radio(group, QStringLiteral("rbUnlockedCells"), QStringLiteral("Unlocked cells"));
    fBefore = Radio(group, QStringLiteral("rbCellsBefore"), QStringLiteral("Cells before..."));
    fAfter = Radio(group, QStringLiteral("rbCellsAfter"), QStringLiteral("Cells after..."));
    fDate = new TDateField(group);
    fDate->setObjectName(QStringLiteral("edtDate"));
    fDate->setCalendarPopup(true);
    auto* grid = new QGridLayout(group);
    grid->addWidget(fAll, 0, 0);
    grid->addWidget(fUnlocked, 1, 0);
    grid->addWidget(fBefore, 2, 0);
    grid->addWidget(fAfter, 3, 0);
    // The date box spans the rows of the "before" and "after" choices and sits beside both.
    grid->addWidget(fDate, 2, 1, 2, 1, Qt::AlignVCenter);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);

    // The planning horizon starts the look-back days before the period.
    SetDate(roster.StartDate() - roster.BuildOptions.LookBackDays);
    fUnlocked->setChecked(true);
    // The initial choice is set before the toggled connections, so the date box's enabling is set
    // here by hand.
    ChoiceChanged();
    // Each switch toggles two buttons, one off and one on, so ChoiceChanged runs twice per switch.
    // That is harmless because it only reads the buttons.
    for (QRadioButton* button : {fAll, fUnlocked, fBefore, fAfter})
        connect(button, &QRadioButton::toggled, this, &TfmClearCells::ChoiceChanged);
    // The roster is cleared before accept(), so the work is done by the time exec returns
    // Accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Accept();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TClearChoice TfmClearCells::Choice() const {
    if (fAll->isChecked())
        return ccAllCells;
    if (fBefore->isChecked())
        return ccCellsBefore;
    if (fAfter->isChecked())
        return ccCellsAfter;
    // Unlocked cells is also the answer when no button is checked.
    return ccUnlockedCells;
}

void TfmClearCells::SetChoice(TClearChoice choice) {
    // The array order must match the TClearChoice order (ccAllCells, ccUnlockedCells,
    // ccCellsBefore, ccCellsAfter), because the enum value indexes it. The choice must be one of
    // these four.
    QRadioButton* buttons[] = {fAll, fUnlocked, fBefore, fAfter};
    buttons[choice]->setChecked(true);
}

double TfmClearCells::Date() const {
    // The box holds a QDate only, so the serial it gives has no time part.
    return EncodeSerial(fDate->date());
}

void TfmClearCells::SetDate(double date) {
    QDate day;
    QTime time;
    // The box keeps its previous date when the serial cannot be decoded. The decoded time is
    // dropped, so 45000.75 shows the day of 45000.
    if (DecodeSerial(date, day, time))
        fDate->setDate(day);
}

void TfmClearCells::ChoiceChanged() {
    const TClearChoice choice = Choice();
    fDate->setEnabled(choice == ccCellsBefore || choice == ccCellsAfter);
}

void TfmClearCells::Accept() {
    switch (Choice()) {
    case ccAllCells:
        // All cells passes true as the second argument and unlocked cells passes false. The two
        // date choices differ only in the first argument they pass to ClearCells.
        fRoster.ClearGrid(true, true);
        break;
    case ccUnlockedCells:
        fRoster.ClearGrid(true, false);
        break;
    case ccCellsBefore:
        fRoster.ClearCells(true, Date());
        break;
    case ccCellsAfter:
        fRoster.ClearCells(false, Date());
        break;
    }
}

bool ClearCellsCommand(QWidget* parent, TRoster& roster) {
    TfmClearCells dialog(roster, parent);
    return dialog.exec() == QDialog::Accepted;
}
