/*
 * Runs the dialog that sets a roster's scheduling period and look-back settings, plus the free
 * functions that step a period forward or back and format it for display. The constructor reads
 * the roster's current dates and build options into the widgets and keeps the original dates for
 * later comparison. The date fields keep start no later than end, and the arrow buttons replace
 * both dates with the adjacent period. Nothing is written to the roster until OK, when Apply
 * compares every field with the stored values and writes back only if something differs.
 */
#include "app/gui/period_dialog.h"

#include <QCheckBox>
#include "app/gui/date_field.h"
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "domain/role.h"
#include "foundation/date_format.h"
#include "foundation/utils.h"

namespace {

// Upper bound on a typed look-back count; Apply clamps larger entries to this value.
constexpr int kMaxLookBackDays = 3000;

// True when the period covers whole months, from the first day of one month to the last day of
// another (or the same) month.
bool MonthAligned(const QDate& start, const QDate& end) {
    return start.day() == 1 && end.day() == end.daysInMonth();
}

QDate LastOfMonth(const QDate& date) {
    return QDate(date.year(), date.month(), date.daysInMonth());
}

QDate FirstOfMonth(const QDate& date) {
    return QDate(date.year(), date.month(), 1);
}

// The time of day is dropped before decoding, so only the date is kept; a serial that cannot be
// decoded gives today's date.
QDate SerialDate(double serial) {
    QDate date;
    QTime time;
    if (!DecodeSerial(std::trunc(serial), date, time))
        return QDate::currentDate();
    return date;
}

} // namespace

// For a whole-month period the span minus 15 days lands mid-month in the last month of the new
// period, and snapping to that month's end absorbs differing month lengths. Jan 1–Jan 31: span 30,
// new start Feb 1, plus 15 days is Feb 16, so the result is Feb 1–Feb 28 (29 in a leap year). Jan
// 1–Mar 31: span 89, Apr 1 plus 74 is Jun 14, giving Apr 1–Jun 30. Otherwise Mar 3–Mar 9 (span 6)
// becomes Mar 10–Mar 16.
std::pair<QDate, QDate> NextPeriod(const QDate& start, const QDate& end) {
    const qint64 span = start.daysTo(end);
    const QDate newStart = end.addDays(1);
    if (MonthAligned(start, end))
        return {newStart, LastOfMonth(newStart.addDays(span - 15))};
    return {newStart, end.addDays(span + 1)};
}

// Mirrors NextPeriod. Feb 1–Feb 28: span 27, new end Jan 31, minus 12 days is Jan 19, snapped to
// Jan 1, giving Jan 1–Jan 31. A non-aligned Mar 10–Mar 16 becomes Mar 3–Mar 9.
std::pair<QDate, QDate> PreviousPeriod(const QDate& start, const QDate& end) {
    const qint64 span = start.daysTo(end);
    const QDate newEnd = start.addDays(-1);
    if (MonthAligned(start, end))
        return {FirstOfMonth(newEnd.addDays(-(span - 15))), newEnd};
    return {start.addDays(-(span + 1)), newEnd};
}

QString PeriodText(double startDate, double endDate) {
    return QStringLiteral(" ") + LocaleShortDate(startDate) + QStringLiteral(" ... ") +
           LocaleShortDate(endDate);
}

TPeriodDialog::TPeriodDialog(TRoster& roster, QWidget* parent) : QDialog(parent), fRoster(roster) {
    setObjectName(QStringLiteral("dlgPeriod"));
    setWindowTitle(QStringLiteral("Choose Period"));
    const TBuildOptions& bo = roster.BuildOptions;
    fOldStart = SerialDate(roster.StartDate());
    fOldEnd = SerialDate(roster.EndDate());

    fStart = new TDateField(fOldStart, this);
    fStart->setObjectName(QStringLiteral("edtStartDate"));
    fStart->setCalendarPopup(true);
    fEnd = new TDateField(fOldEnd, this);
    fEnd->setObjectName(QStringLiteral("edtEndDate"));
    fEnd->setCalendarPopup(true);
    auto* previous = new QPushButton(QStringLiteral("<<"), this);
    previous->setObjectName(QStringLiteral("btnPreviousPeriod"));
    auto* next = new QPushButton(QStringLiteral(">>"), this);
    next->setObjectName(QStringLiteral("btnNextPeriod"));
    // Without this, Enter in a date field could press an arrow button instead of OK.
    for (QPushButton* b : {previous, next})
        b->setAutoDefault(false);

    fMore = new QPushButton(QStringLiteral("More  >>"), this);
    fMore->setObjectName(QStringLiteral("btnMore"));
    fMore->setAutoDefault(false);

    fLookBack = new QGroupBox(QStringLiteral("Look-back days"), this);
    fLookBack->setObjectName(QStringLiteral("grpLookBack"));
    fLookBackDays = new QLineEdit(QString::number(bo.LookBackDays), fLookBack);
    fLookBackDays->setObjectName(QStringLiteral("edtLookBackDays"));
    fLookBackDays->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this));
    fAutoCalc = new QCheckBox(QStringLiteral("Auto Calculate"), fLookBack);
    fAutoCalc->setObjectName(QStringLiteral("chkAutoCalc"));
    fAutoCalc->setChecked(bo.AutoCalcLBD);
    fLookBackVisible = new QCheckBox(QStringLiteral("Show look-back days"), fLookBack);
    fLookBackVisible->setObjectName(QStringLiteral("chkLookBackVisible"));
    fLookBackVisible->setChecked(bo.LookBackVisible);
    // Auto-calculation and a manual count are exclusive, so the count box starts disabled when
    // auto is on; the toggled connection below keeps them in step.
    fLookBackDays->setEnabled(!bo.AutoCalcLBD);
    auto* lookBackLayout = new QVBoxLayout(fLookBack);
    lookBackLayout->addWidget(fLookBackDays);
    lookBackLayout->addWidget(fAutoCalc);
    lookBackLayout->addWidget(fLookBackVisible);
    // The look-back group starts hidden and is revealed by the More button.
    fLookBack->setVisible(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));

    auto* dates = new QGridLayout;
    dates->addWidget(new QLabel(QStringLiteral("Start"), this), 0, 0);
    dates->addWidget(fStart, 0, 1);
    dates->addWidget(new QLabel(QStringLiteral("End"), this), 1, 0);
    dates->addWidget(fEnd, 1, 1);
    auto* moves = new QHBoxLayout;
    moves->addWidget(previous);
    moves->addWidget(next);
    moves->addStretch();
    moves->addWidget(fMore);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addLayout(moves);
    layout->addWidget(fLookBack);
    layout->addWidget(buttons);

    connect(fStart, &TDateField::dateChanged, this, &TPeriodDialog::StartChanged);
    connect(fEnd, &TDateField::dateChanged, this, &TPeriodDialog::EndChanged);
    connect(previous, &QPushButton::clicked, this, [this] { MovePeriod(false); });
    connect(next, &QPushButton::clicked, this, [this] { MovePeriod(true); });
    connect(fMore, &QPushButton::clicked, this, &TPeriodDialog::ToggleMore);
    connect(fAutoCalc, &QCheckBox::toggled, fLookBackDays,
            [this](bool on) { fLookBackDays->setEnabled(!on); });
    connect(buttons, &QDialogButtonBox::accepted, this, &TPeriodDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TPeriodDialog::reject);
}

// Pushing the end date forward keeps start no later than end. The resulting EndChanged call does
// nothing, because the new end equals the start.
void TPeriodDialog::StartChanged(const QDate& date) {
    if (date > fEnd->date())
        fEnd->setDate(date);
}

void TPeriodDialog::EndChanged(const QDate& date) {
    if (date < fStart->date())
        fStart->setDate(date);
}

// Going forward, setting the start past the old end first drags the end along through
// StartChanged; the second assignment then puts the end in its proper place.
void TPeriodDialog::MovePeriod(bool forward) {
    const auto [start, end] = forward ? NextPeriod(fStart->date(), fEnd->date())
                                      : PreviousPeriod(fStart->date(), fEnd->date());
    fStart->setDate(start);
    fEnd->setDate(end);
}

void TPeriodDialog::ToggleMore() {
    const bool show = !fLookBack->isVisible();
    fLookBack->setVisible(show);
    fMore->setText(show ? QStringLiteral("<<  Less") : QStringLiteral("More  >>"));
}

void TPeriodDialog::accept() {
    Apply();
    QDialog::accept();
}

void TPeriodDialog::Apply() {
    TBuildOptions& bo = fRoster.BuildOptions;
    // The validator admits only digits, and the result is capped at kMaxLookBackDays.
    const int lookBack = std::min(StrToIntLoose(fLookBackDays->text()), kMaxLookBackDays);
    const QDate start = fStart->date();
    const QDate end = fEnd->date();
    // If nothing differs from the roster, the method returns early and leaves fChanged false.
    if (lookBack == bo.LookBackDays && start == fOldStart && end == fOldEnd &&
        fAutoCalc->isChecked() == bo.AutoCalcLBD &&
        fLookBackVisible->isChecked() == bo.LookBackVisible)
        return;

    bo.LookBackVisible = fLookBackVisible->isChecked();
    bo.AutoCalcLBD = fAutoCalc->isChecked();
    const int oldLookBack = bo.LookBackDays;
    // With auto-calculation on, the stored count is zero whatever the box holds.
    bo.LookBackDays = bo.AutoCalcLBD ? 0 : lookBack;
    // Cached date arrays are discarded only when the stored look-back count actually changes.
    if (bo.LookBackDays != oldLookBack)
        fRoster.ClearDateArrays();
    fRoster.SetStartDate(EncodeSerial(start));
    fRoster.SetEndDate(EncodeSerial(end));
    // Timeslots are checked against the new period before role member targets are recalculated
    // under auto look-back.
    fRoster.Roles->CheckAllTimeslots();
    if (bo.AutoCalcLBD) {
        for (TRole* role : fRoster.Roles->Items())
            role->SetRoleMemberTargets();
    }
    fChanged = true;
}

// The result comes from Changed, which only Apply sets, so Cancel, or OK with nothing altered,
// returns false.
bool ShowPeriodDialog(QWidget* parent, TRoster& roster) {
    TPeriodDialog dialog(roster, parent);
    dialog.exec();
    return dialog.Changed();
}
