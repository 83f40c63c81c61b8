/*
 * Clears the absence rules that ended before a chosen day and reports whether anything changed.
 * Each person is asked to drop their own old absences, then every roster absence pattern hands its
 * old ad-hoc specs to its garbage list. The result compares the total spec count of the absence
 * patterns before and after. The dialog offers two days, the start of the current period or a
 * typed date. UpdateEnabling keeps the date box showing the day OK will use, and Accept runs the
 * clearing with ChosenDate before closing.
 */
#include "app/gui/clear_absences_dialog.h"

#include <QButtonGroup>
#include "app/gui/date_field.h"
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "foundation/utils.h"

namespace {

// Sums the date specs of every roster absence pattern. ClearAbsencesBefore calls it once before
// and once after clearing to tell whether anything changed.
int AbsenceRuleCount(const TRoster& roster) {
    int count = 0;
    for (TDatePattern* pattern : roster.Absences->Items())
        count += pattern->DateSpecs.Count();
    return count;
}

// Walks every spec of the pattern and hands the ad-hoc ones whose end passes SameDayCompare(4,
// end, date) to the list's garbage rather than removing them while the enumeration runs.
void DeferOldRules(TDatePattern& pattern, double date) {
    TDateSpecList& specs = pattern.DateSpecs;
    // The handle starts at -1 and EnumReset prepares it for a walk over all specs (enALL).
    int h = -1;
    specs.EnumReset(h, enALL);
    TDateSpec* spec = nullptr;
    while (specs.Enumerate(h, spec)) {
        if (spec->Interval == riAdhoc && SameDayCompare(4, spec->EndDate(), date))
            specs.Garbage().Add(spec);
    }
    // Runs once per pattern after the loop, whether or not any spec was deferred.
    pattern.ClearDates();
}

} // namespace

bool ClearAbsencesBefore(TRoster& roster, double date) {
    // Counted before either pass, so changes from the people and from the patterns both show in
    // the final comparison.
    const int before = AbsenceRuleCount(roster);
    for (TPerson* person : roster.Personnel->Items())
        person->ClearAbsencesBefore(date);
    for (TDatePattern* pattern : roster.Absences->Items())
        DeferOldRules(*pattern, date);
    return AbsenceRuleCount(roster) != before;
}

// Clears every person's usage targets and returns true when at least one person had any.
bool ClearUsageTargets(TRoster& roster) {
    bool any = false;
    for (TPerson* person : roster.Personnel->Items()) {
        // The short-circuit only skips the emptiness test once a target was found;
        // ClearUsageTargets below still runs for every person.
        any = any || !person->UsageTargets.empty();
        person->ClearUsageTargets();
    }
    return any;
}

TClearAbsencesDialog::TClearAbsencesDialog(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("ClearAbsences"), parent), fRoster(roster) {
    setWindowTitle(QStringLiteral("Clear Absences"));
    fBeforePeriod = new QRadioButton(QStringLiteral("Clear before current period"), this);
    fBeforePeriod->setObjectName(QStringLiteral("beforePeriod"));
    fBeforeDate = new QRadioButton(QStringLiteral("Clear absences before date:"), this);
    fBeforeDate->setObjectName(QStringLiteral("beforeDate"));
    auto* choice = new QButtonGroup(this);
    choice->addButton(fBeforePeriod);
    choice->addButton(fBeforeDate);
    fDate = new TDateField(this);
    fDate->setObjectName(QStringLiteral("date"));
    fDate->setCalendarPopup(true);
    // The suggested date is the period start without its time part, minus the look-back days. For
    // example, a start of 45000.6 with 14 look-back days gives 44986.
    const double horizon = std::trunc(roster.StartDate()) - roster.BuildOptions.LookBackDays;
    fDate->setDate(SerialToDateTime(horizon).date());
    // Checked before the toggled connection exists, so the constructor calls UpdateEnabling itself
    // at the end.
    fBeforeDate->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* grid = new QGridLayout;
    grid->addWidget(fBeforePeriod, 0, 0, 1, 2);
    grid->addWidget(fBeforeDate, 1, 0);
    grid->addWidget(fDate, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Only fBeforeDate is connected. The two buttons share an exclusive group, so choosing either
    // one toggles fBeforeDate and reaches UpdateEnabling.
    connect(fBeforeDate, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    UpdateEnabling();
}

// Switching to the period choice saves the typed date and shows the period start. Switching back
// restores the saved date, but only once one has been saved, since fTypedDate is invalid until
// then.
void TClearAbsencesDialog::UpdateEnabling() {
    fDate->setEnabled(fBeforeDate->isChecked());
    // The box always shows the date that OK will use.
    if (fBeforePeriod->isChecked()) {
        fTypedDate = fDate->date();
        fDate->setDate(SerialToDateTime(std::trunc(fRoster.StartDate())).date());
    } else if (fTypedDate.isValid()) {
        fDate->setDate(fTypedDate);
    }
}

double TClearAbsencesDialog::ChosenDate() const {
    // The period choice ignores the box and uses the period start without its time part, matching
    // what UpdateEnabling shows.
    if (fBeforePeriod->isChecked())
        return std::trunc(fRoster.StartDate());
    return EncodeSerial(fDate->date());
}

bool TClearAbsencesDialog::Accept() {
    // The roster is changed before the dialog closes, so Cleared() is already set when exec
    // returns.
    fCleared = ClearAbsencesBefore(fRoster, ChosenDate());
    accept();
    return fCleared;
}

bool ClearAbsences(QWidget* parent, TRoster& roster) {
    TClearAbsencesDialog dialog(roster, parent);
    // True only when OK was chosen and the clearing changed the rule count; Cancel leaves the
    // roster untouched.
    return dialog.exec() == QDialog::Accepted && dialog.Cleared();
}
