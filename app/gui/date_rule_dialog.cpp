/*
 * Edits one date rule (TDateSpec) of a pattern in a tabbed dialog. The constructor builds every
 * page, ShowRule copies the rule into the controls and picks the page for its interval, and
 * UpdateEnabled turns the shared start-time, duration and anchor fields on or off for that page.
 * On OK, accept runs Check, which parses the start time into fStartTime and refuses empty choices
 * or unconfirmed past dates. Store then writes the controls back into the rule, so Store must
 * follow a passing Check. Serials hold the day in the whole part and the time of day in the
 * fraction.
 */
#include "app/gui/date_rule_dialog.h"

#include "app/gui/dialog_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include "app/gui/date_field.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "foundation/utils.h"

namespace {

// Three-letter day names, Monday first: the order of fDays, of the weekday combo items, and of the
// texts sought in DayOfWeekMask.
const char* const kMonToSun[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// One character per week-of-month choice, at the same index as fWeeks and the "1st".."last"
// captions; WeekOfMonthMask is tested for these characters.
const char kWeekChars[] = "12345L";

// The whole day of a serial. The tiny addition makes a value that falls just short of midnight
// through rounding, such as 45000.9999999999, count as day 45001 rather than 45000.
double DatePart(double serial) {
    return std::floor(serial + 1e-9);
}

// The time of day as a fraction, where 0.5 is noon. Because DatePart may round up, this can be a
// hair below zero for a value just short of midnight; TimeText rounds that back to 00:00.
double TimePart(double serial) {
    return serial - DatePart(serial);
}

// Today's date as a serial with no time part, for the past-date checks.
double Today() {
    return DatePart(NowSerial());
}

// Decodes a serial and keeps only its date, dropping the time of day.
QDate DateOf(double serial) {
    QDate date;
    QTime time;
    DecodeSerial(serial, date, time);
    return date;
}

QDateTime DateTimeOf(double serial) {
    return SerialToDateTime(serial);
}

// A date alone encodes to its midnight serial; the QDateTime overload adds the time of day as the
// fraction.
double SerialOf(const QDate& date) {
    return EncodeSerial(date);
}

double SerialOf(const QDateTime& dt) {
    return EncodeSerial(dt.date(), dt.time());
}

// A typed time of day as a fraction of a day; nothing when the text is no time.
std::optional<double> TimeFromText(const QString& text) {
    // Tried in order, and the first valid parse wins: "9:30" and "17:45:10" read as 24-hour times,
    // "2:30 PM" or "2:30PM" as 12-hour times, and "9.30" with a dot. For "2:30 PM" the result is
    // 14.5 / 24 = 0.6041.
    static const char* const kFormats[] = {"H:mm", "H:mm:ss", "h:mm AP", "h:mmAP", "H.mm"};
    const QString trimmed = text.trimmed();
    for (const char* format : kFormats) {
        const QTime time = QTime::fromString(trimmed, QLatin1String(format));
        if (time.isValid())
            return time.msecsSinceStartOfDay() / 86400000.0;
    }
    // Empty, whitespace-only and any other unmatched text end here, and Check reports them as an
    // invalid time.
    return std::nullopt;
}

QString TimeText(double fraction) {
    // Rounds to whole minutes and wraps at 1440, so a fraction of 1.0, or one that rounds up to
    // 24:00, shows as 00:00. For example, 0.6041667 gives 870 minutes, which shows as "14:30".
    const int minutes = int(std::lround(fraction * 24 * 60)) % (24 * 60);
    return QTime(minutes / 60, minutes % 60).toString(QStringLiteral("HH:mm"));
}

QSpinBox* NewSpin(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // Values set later outside [minimum, maximum] are clamped by QSpinBox.
    spin->setRange(minimum, maximum);
    return spin;
}

QRadioButton* NewRadio(QWidget* parent, const char* name, const QString& text) {
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QLatin1String(name));
    return radio;
}

QCheckBox* NewCheck(QWidget* parent, const QString& name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// Radio buttons of one page exclude each other, yet a rule may come with none chosen.
void ClearRadios(std::initializer_list<QRadioButton*> radios) {
    for (QRadioButton* radio : radios) {
        // A checked auto-exclusive button cannot be unchecked directly, so exclusivity is lifted
        // around setChecked(false) and restored afterwards.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

// True when both serials fall on the same calendar day, whatever their times.
bool SameDay(double a, double b) {
    return DatePart(a) == DatePart(b);
}

} // namespace

// Tests in a fixed order: the preassignment collection, then the absence collection, and otherwise
// the pattern's own role flag. *ownerType is reset to ptPerson first and is changed only for a
// person's own absences.
TPatternSource PatternSourceOf(const TRoster& roster, const TDatePattern& pattern,
                               TPersonType* ownerType) {
    if (ownerType != nullptr)
        *ownerType = ptPerson;
    const TrvoCollection* home = pattern.Collection();
    if (home == roster.Preassignments.get())
        return psPreassignment;
    // An absence belongs to the first person whose MyAbsences is this very pattern, otherwise to
    // the first role member whose Absence is. One referenced by neither still counts as psAbsence,
    // with ownerType left at ptPerson. The search is linear in people plus members.
    if (home == roster.Absences.get()) {
        for (TPerson* person : roster.Personnel->Items()) {
            if (person->MyAbsences == &pattern) {
                if (ownerType != nullptr)
                    *ownerType = person->PersonType;
                return psAbsence;
            }
        }
        for (TRole* role : roster.Roles->Items()) {
            for (TRoleMember* rm : role->RoleMembers->Items()) {
                if (rm->Absence == &pattern)
                    return psRoleMemberAbsence;
            }
        }
        return psAbsence;
    }
    // Patterns outside both collections are role patterns or events, by their own flag.
    return pattern.IsRolePattern ? psRolePattern : psEvent;
}

// BuildControls must come first, because the captions, the hidden tab and ShowRule all use the
// controls it creates. UpdateEnabled is called at the end because the tab widget starts on page 0,
// so showing a Date rule changes no tab and emits no currentChanged.
TDateRuleDialog::TDateRuleDialog(QWidget* parent, TRoster& roster, TDatePattern& pattern,
                                 TDateSpec& spec, bool isNew, TPatternSource source,
                                 TPersonType ownerType)
    : TrvoForm(QStringLiteral("DateRule"), parent), fRoster(roster), fPattern(pattern), fSpec(spec),
      fIsNew(isNew), fSource(source) {
    BuildControls();
    const TPatternEditorCaptions captions = PatternEditorCaptions(source, ownerType);
    setWindowTitle(captions.Title);
    fIncluded->setText(captions.Included);
    fExcluded->setText(captions.Excluded);
    // A role pattern holds exceptions only and never copies another event.
    if (source == psRolePattern) {
        fIncluded->setVisible(false);
        // setTabVisible keeps the tab's index, so Page() still maps tab indexes to TPage values
        // one to one while the Match tab is hidden.
        fTabs->setTabVisible(pgMatch, false);
    }
    ShowRule();
    UpdateEnabled();
}

void TDateRuleDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    fIncluded = NewRadio(this, "included", QString());
    fExcluded = NewRadio(this, "excluded", QString());
    layout->addWidget(fIncluded);
    layout->addWidget(fExcluded);

    fTabs = new QTabWidget(this);
    fTabs->setObjectName(QStringLiteral("pages"));
    // Pages must be added in TPage order, because Page() and SetPage convert between TPage and tab
    // index by a plain cast.
    fTabs->addTab(BuildDatePage(), QStringLiteral("Date"));
    fTabs->addTab(BuildDailyPage(), QStringLiteral("Daily"));
    fTabs->addTab(BuildWeeklyPage(), QStringLiteral("Weekly"));
    fTabs->addTab(BuildMonthlyPage(), QStringLiteral("Monthly"));
    fTabs->addTab(BuildYearlyPage(), QStringLiteral("Yearly"));
    fTabs->addTab(BuildMatchPage(), QStringLiteral("Match event"));
    layout->addWidget(fTabs);

    auto* common = new QFormLayout;
    fStartTimeEdit = new QLineEdit(this);
    fStartTimeEdit->setObjectName(QStringLiteral("startTime"));
    common->addRow(QStringLiteral("Start time:"), fStartTimeEdit);
    auto* durationRow = new QHBoxLayout;
    fDuration = NewSpin(this, "duration", 0, 999999);
    fDurationUnit = new QComboBox(this);
    fDurationUnit->setObjectName(QStringLiteral("durationUnit"));
    // Each unit item carries its TDurationUnit as data, so DurationHours and ShowDuration go by
    // that data and not by list position.
    fDurationUnit->addItem(QStringLiteral("Minutes"), int(duMinutes));
    fDurationUnit->addItem(QStringLiteral("Hours"), int(duHours));
    fDurationUnit->addItem(QStringLiteral("Days"), int(duDays));
    durationRow->addWidget(fDuration);
    durationRow->addWidget(fDurationUnit);
    common->addRow(QStringLiteral("Duration:"), durationRow);
    fAnchor = new TDateField(this);
    fAnchor->setObjectName(QStringLiteral("anchorDate"));
    fAnchor->setCalendarPopup(true);
    common->addRow(QStringLiteral("Starting from:"), fAnchor);
    fComment = new QLineEdit(this);
    fComment->setObjectName(QStringLiteral("comment"));
    common->addRow(QStringLiteral("Comment:"), fComment);
    layout->addLayout(common);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // OK goes to the overridden accept, which closes the dialog only after Check and Store
    // succeed.
    connect(buttons, &QDialogButtonBox::accepted, this, &TDateRuleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDateRuleDialog::reject);
    layout->addWidget(buttons);

    // Any page change, or toggling Date range, refreshes which shared fields are enabled. These
    // connects use fDateRange, so they must follow the page builders.
    connect(fTabs, &QTabWidget::currentChanged, this, [this] { UpdateEnabled(); });
    connect(fDateRange, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
}

QWidget* TDateRuleDialog::BuildDatePage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    fSingleDate = NewRadio(page, "singleDate", QStringLiteral("Single date"));
    fDate = new TDateField(page);
    fDate->setObjectName(QStringLiteral("date"));
    fDate->setCalendarPopup(true);
    fDateRange = NewRadio(page, "dateRange", QStringLiteral("Date range"));
    fRangeStart = new TDateField(page);
    fRangeStart->setObjectName(QStringLiteral("rangeStart"));
    fRangeStart->setCalendarPopup(true);
    // The range ends carry a time of day. The single date does not, because its time comes from
    // the shared start-time field.
    fRangeStart->SetWithTime(true);
    fRangeEnd = new TDateField(page);
    fRangeEnd->setObjectName(QStringLiteral("rangeEnd"));
    fRangeEnd->setCalendarPopup(true);
    fRangeEnd->SetWithTime(true);
    fAllDay = NewCheck(page, QStringLiteral("allDay"), QStringLiteral("All day"));
    grid->addWidget(fSingleDate, 0, 0);
    grid->addWidget(fDate, 0, 1);
    grid->addWidget(fDateRange, 1, 0);
    grid->addWidget(fRangeStart, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), page), 1, 2);
    grid->addWidget(fRangeEnd, 1, 3);
    grid->addWidget(fAllDay, 2, 1);
    return page;
}

QWidget* TDateRuleDialog::BuildDailyPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    fDailyEveryX = NewRadio(page, "dailyEveryX", QStringLiteral("Every"));
    fDailyX = NewSpin(page, "dailyX", 1, 999);
    fDailyWeekdays = NewRadio(page, "dailyWeekdays", QStringLiteral("Every weekday"));
    grid->addWidget(fDailyEveryX, 0, 0);
    grid->addWidget(fDailyX, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("day(s)"), page), 0, 2);
    grid->addWidget(fDailyWeekdays, 1, 0, 1, 3);
    return page;
}

QWidget* TDateRuleDialog::BuildWeeklyPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    fWeeklyX = NewSpin(page, "weeklyX", 1, 999);
    grid->addWidget(new QLabel(QStringLiteral("Every"), page), 0, 0);
    grid->addWidget(fWeeklyX, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("week(s) on:"), page), 0, 2);
    for (int i = 0; i < 7; ++i) {
        const QString day = QLatin1String(kMonToSun[i]);
        fDays[i] = NewCheck(page, QStringLiteral("day") + day, day);
        // Seven checks in kMonToSun order, named dayMon to daySun, four per row: Mon–Thu on row 1
        // and Fri–Sun on row 2 (row 1 + i / 4, column i % 4).
        grid->addWidget(fDays[i], 1 + i / 4, i % 4);
    }
    return page;
}

QWidget* TDateRuleDialog::BuildMonthlyPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    fMonthlyByDay = NewRadio(page, "monthlyByDay", QStringLiteral("Day"));
    fMonthDay = NewSpin(page, "monthDay", 1, 31);
    fMonthlyByWeekday = NewRadio(page, "monthlyByWeekday", QStringLiteral("The"));
    fWeekday = new QComboBox(page);
    fWeekday->setObjectName(QStringLiteral("weekday"));
    // The combo texts are exactly the kMonToSun names, which ShowRule searches with findText and
    // Store writes back into DayOfWeekMask.
    for (const char* day : kMonToSun)
        fWeekday->addItem(QLatin1String(day));
    static const char* const kWeekTexts[] = {"1st", "2nd", "3rd", "4th", "5th", "last"};
    auto* weeks = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        // Named week1 to week5 and weekL from kWeekChars, with captions from kWeekTexts at the
        // same index.
        fWeeks[i] = NewCheck(page, QStringLiteral("week") + QLatin1Char(kWeekChars[i]),
                             QLatin1String(kWeekTexts[i]));
        weeks->addWidget(fWeeks[i]);
    }
    fMonthlyX = NewSpin(page, "monthlyX", 1, 999);
    grid->addWidget(fMonthlyByDay, 0, 0);
    grid->addWidget(fMonthDay, 0, 1);
    grid->addWidget(fMonthlyByWeekday, 1, 0);
    grid->addLayout(weeks, 1, 1);
    grid->addWidget(fWeekday, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("of every"), page), 2, 0);
    grid->addWidget(fMonthlyX, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("month(s)"), page), 2, 2);
    return page;
}

QWidget* TDateRuleDialog::BuildYearlyPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    fYearMonth = new QComboBox(page);
    fYearMonth->setObjectName(QStringLiteral("yearMonth"));
    for (int m = 1; m <= 12; ++m)
        fYearMonth->addItem(QLocale::c().monthName(m), m);
    fYearDay = NewSpin(page, "yearDay", 1, 31);
    form->addRow(QStringLiteral("Every year in:"), fYearMonth);
    form->addRow(QStringLiteral("On day:"), fYearDay);
    return page;
}

QWidget* TDateRuleDialog::BuildMatchPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    fMatchEvent = new QComboBox(page);
    fMatchEvent->setObjectName(QStringLiteral("matchEvent"));
    // A blank first item with data -1 stands for no event chosen. Check refuses it, and ShowRule
    // falls back to it when the rule's event is not listed.
    fMatchEvent->addItem(QString(), -1);
    // Lists every pattern that is not a role pattern, except the one being edited, each keyed by
    // IDX. The list is taken once, when the dialog is built.
    for (TDatePattern* event : fRoster.Patterns->Items()) {
        if (!event->IsRolePattern && event != &fPattern)
            fMatchEvent->addItem(event->Name(), event->IDX);
    }
    form->addRow(QStringLiteral("Match date/times for event:"), fMatchEvent);
    return page;
}

void TDateRuleDialog::ShowRule() {
    const TDateSpec& s = fSpec;
    // A new rule of a role pattern starts as an exclusion, the only kind shown for it.
    const bool excluded = s.Excluded || (fIsNew && fSource == psRolePattern);
    (excluded ? fExcluded : fIncluded)->setChecked(true);
    // Every mode radio starts unchecked; ShowPage then checks only the one that matches the rule's
    // interval.
    ClearRadios(
        {fSingleDate, fDateRange, fDailyEveryX, fDailyWeekdays, fMonthlyByDay, fMonthlyByWeekday});
    // A new event or role-pattern rule is anchored at the roster's start date; any other rule
    // shows its own StartingAt.
    const double anchor = fIsNew && (fSource == psEvent || fSource == psRolePattern)
                              ? fRoster.StartDate()
                              : s.StartingAt;
    fAnchor->setDate(DateOf(anchor));
    // When UsePattern() holds, the start time comes from EventStartTime; otherwise it comes from
    // the time part of StartingAt.
    fStartTimeEdit->setText(TimeText(s.UsePattern() ? s.EventStartTime : TimePart(s.StartingAt)));
    // A new rule comes with an all-day flag applied to a one-hour length, which leaves it
    // ending before it starts; it is offered as one whole day, or one hour for an event. Away
    // (or preassigned) "on the 27th" means all of that day, evening services included.
    const bool backwards = s.EndDate() < s.StartingAt;
    const bool wholeDays =
        fSource == psAbsence || fSource == psRoleMemberAbsence || fSource == psPreassignment;
    // For example, a new absence rule shows 24 hours, which ShowDuration turns into 1 Days; a new
    // event rule shows 1 hour.
    ShowDuration(backwards ? (wholeDays ? 24 : 1) : s.DurationHours);
    fComment->setText(s.Comment);
    fDate->setDate(DateOf(s.StartingAt));
    fRangeStart->setDateTime(DateTimeOf(s.StartingAt));
    fRangeEnd->setDateTime(
        DateTimeOf(backwards ? DatePart(s.StartingAt) + 1 - 1.0 / 86400 : s.EndDate()));
    // All day is ticked only for ad hoc rules; every other kind leaves it clear.
    fAllDay->setChecked(s.Interval == riAdhoc && s.AllDayEvent());
    // The X spins show at least 1, even when the rule stores 0.
    fDailyX->setValue(std::max(1, s.Every_X_Intervals));
    fWeeklyX->setValue(std::max(1, s.Every_X_Intervals));
    fMonthlyX->setValue(std::max(1, s.Every_X_Intervals));
    for (int i = 0; i < 7; ++i)
        fDays[i]->setChecked(s.Interval == riWeekly &&
                             s.DayOfWeekMask.contains(QLatin1String(kMonToSun[i])));
    for (int i = 0; i < 6; ++i)
        fWeeks[i]->setChecked(s.Interval == riWeekdayOfMonth &&
                              s.WeekOfMonthMask.contains(QLatin1Char(kWeekChars[i])));
    // The weekday combo shows the first three letters of DayOfWeekMask. With no match, findText
    // gives -1 and the combo falls back to Mon.
    const int weekday = fWeekday->findText(s.DayOfWeekMask.left(3));
    fWeekday->setCurrentIndex(std::max(0, weekday));
    fMonthDay->setValue(s.DayOfMonth);
    fYearDay->setValue(s.DayOfMonth);
    // Month is clamped, so 0 or an out-of-range value lands on January or December rather than an
    // invalid index.
    fYearMonth->setCurrentIndex(std::clamp(s.Month, 1, 12) - 1);
    // With no match, findData returns -1 and index 0, the blank item, is shown.
    fMatchEvent->setCurrentIndex(std::max(0, fMatchEvent->findData(s.MatchEventID())));
    // Runs last, after every field is filled, so the page switch and the enable update it triggers
    // see the final values.
    ShowPage(s);
}

// The page and its choice that show the rule's kind.
void TDateRuleDialog::ShowPage(const TDateSpec& s) {
    switch (s.Interval) {
    case riAdhoc: {
        // A rule shows as a range when it is all-day or its end falls on another date. For
        // example, 09:00 on one day to 09:00 the next touches two dates, so Date range is chosen.
        const bool range = s.AllDayEvent() || !SameDay(s.StartingAt, s.EndDate());
        (range ? fDateRange : fSingleDate)->setChecked(true);
        SetPage(pgDate);
        break;
    }
    case riDaily:
    case riEveryWeekDay:
        (s.Interval == riDaily ? fDailyEveryX : fDailyWeekdays)->setChecked(true);
        SetPage(pgDaily);
        break;
    // The weekly, yearly and match pages have no mode radio to set.
    case riWeekly:
        SetPage(pgWeekly);
        break;
    case riDayOfMonth:
    case riWeekdayOfMonth:
        (s.Interval == riDayOfMonth ? fMonthlyByDay : fMonthlyByWeekday)->setChecked(true);
        SetPage(pgMonthly);
        break;
    case riYearly:
        SetPage(pgYearly);
        break;
    case riMatchEvent:
        SetPage(pgMatch);
        break;
    }
}

// The largest unit in which the duration is a whole number.
void TDateRuleDialog::ShowDuration(double hours) {
    // For example, 1.5 hours is 90 minutes and shows as 90 Minutes; 2 hours shows as 2 Hours; 24
    // hours as 1 Days; 0 hours as 0 Hours, since Days needs a positive count.
    const long minutes = std::lround(hours * 60);
    TDurationUnit unit = duMinutes;
    long amount = minutes;
    if (minutes > 0 && minutes % (24 * 60) == 0) {
        unit = duDays;
        amount = minutes / (24 * 60);
    } else if (minutes % 60 == 0) {
        unit = duHours;
        amount = minutes / 60;
    }
    fDuration->setValue(int(amount));
    // The unit is found by its item data, matching how BuildControls filled the combo.
    fDurationUnit->setCurrentIndex(fDurationUnit->findData(int(unit)));
}

void TDateRuleDialog::UpdateEnabled() {
    const TPage page = Page();
    // A date range has its own start and end times, so start time and duration are off for it, as
    // they are on the Match page. The anchor date applies only to the recurring pages.
    const bool range = page == pgDate && fDateRange->isChecked();
    const bool recurring = page != pgDate && page != pgMatch;
    fStartTimeEdit->setEnabled(page != pgMatch && !range);
    fDuration->setEnabled(page != pgMatch && !range);
    fDurationUnit->setEnabled(page != pgMatch && !range);
    fAnchor->setEnabled(recurring);
}

TDateRuleDialog::TPage TDateRuleDialog::Page() const {
    return TPage(fTabs->currentIndex());
}

void TDateRuleDialog::SetPage(TPage page) {
    fTabs->setCurrentIndex(int(page));
}

TInterval TDateRuleDialog::ChosenInterval() const {
    switch (Page()) {
    case pgDate:
        return riAdhoc;
    case pgDaily:
        // With neither daily radio checked this yields riDaily, but Check refuses that state
        // before Store runs.
        return fDailyWeekdays->isChecked() ? riEveryWeekDay : riDaily;
    case pgWeekly:
        return riWeekly;
    case pgMonthly:
        return fMonthlyByWeekday->isChecked() ? riWeekdayOfMonth : riDayOfMonth;
    case pgYearly:
        return riYearly;
    case pgMatch:
        return riMatchEvent;
    }
    // Reached only if the tab index lies outside TPage.
    return riAdhoc;
}

double TDateRuleDialog::DurationHours() const {
    // Converts the amount in the chosen unit to hours through HoursFrom.
    return HoursFrom(fDuration->value(), TDurationUnit(fDurationUnit->currentData().toInt()));
}

// The past-date question; false (after the refusal) when the user does not go on.
bool TDateRuleDialog::PastDateAccepted(double lastDay, const QString& question,
                                       const QString& refusal) {
    // Compared by whole day with Today, so a date equal to today passes without a question.
    if (lastDay >= Today())
        return true;
    // OK on the confirmation lets the rule through. Cancel shows the refusal as an error and keeps
    // the dialog open.
    if (ShowMessageBox(question, mtConfirmation, mbOKCancel) == mrOK)
        return true;
    ShowMessageBox(refusal, mtError);
    return false;
}

// The checks run in this order and stop at the first failure: start time, then past date, then one
// page-specific rule. On success fStartTime holds the parsed time, which Store depends on.
bool TDateRuleDialog::Check() {
    const TPage page = Page();
    const bool single = page == pgDate && fSingleDate->isChecked();
    const bool range = page == pgDate && !single;
    // The start time is parsed for single dates and recurring pages. A date range uses its own
    // times and Match needs none, so both leave fStartTime unchanged.
    if (page != pgMatch && !range) {
        const std::optional<double> time = TimeFromText(fStartTimeEdit->text());
        if (!time) {
            ShowMessageBox(QStringLiteral("Invalid Time/Duration: ") + fStartTimeEdit->text(),
                           mtError);
            return false;
        }
        fStartTime = *time;
    }
    // A single date is judged by its day, a range by its end date. So a range that began in the
    // past but ends today or later passes.
    if (single && !PastDateAccepted(SerialOf(fDate->date()),
                                    QStringLiteral("Date occurs in the past. To you wish to "
                                                   "continue?"),
                                    QStringLiteral("Date occurs in the past!")))
        return false;
    if (range && !PastDateAccepted(SerialOf(fRangeEnd->date()),
                                   QStringLiteral("Date-range occurs in the past. To you wish to "
                                                  "continue?"),
                                   QStringLiteral("Date-range occurs in the past!")))
        return false;
    // An empty failure means success; NoFailure shows a non-empty one as an error.
    QString failure;
    if (page == pgDaily && !fDailyEveryX->isChecked() && !fDailyWeekdays->isChecked())
        failure = QStringLiteral("At least one \"Daily\" tab option must be selected!");
    else if (page == pgWeekly && std::none_of(std::begin(fDays), std::end(fDays),
                                              [](QCheckBox* box) { return box->isChecked(); }))
        failure = QStringLiteral("At least one day must be selected!");
    else if (page == pgMonthly && !fMonthlyByDay->isChecked() && !fMonthlyByWeekday->isChecked())
        failure = QStringLiteral("At least one \"Monthly\" tab option must be selected!");
    else if (page == pgMonthly && fMonthlyByWeekday->isChecked() &&
             std::none_of(std::begin(fWeeks), std::end(fWeeks),
                          [](QCheckBox* box) { return box->isChecked(); }))
        failure = QStringLiteral("One of \"1st\", \"2nd\", ..., \"5th\", or \"last\" must be "
                                 "selected!");
    else if (page == pgMatch && fMatchEvent->currentData().toInt() < 0)
        failure = QStringLiteral("Must select an event in \"Match date/times for event\" drop "
                                 "down");
    return NoFailure(failure);
}

// Writes the controls into the rule. Callers must run Check first, since the single-date and
// recurring branches use the fStartTime it sets.
void TDateRuleDialog::Store() {
    TDateSpec& s = fSpec;
    s.Interval = ChosenInterval();
    s.Excluded = fExcluded->isChecked();
    s.Comment = fComment->text();
    if (s.Interval == riAdhoc) {
        if (fSingleDate->isChecked()) {
            s.StartingAt = SerialOf(fDate->date()) + fStartTime;
            s.DurationHours = DurationHours();
        } else if (fAllDay->isChecked()) {
            s.StartingAt = SerialOf(fRangeStart->date());
            // A day without time of day ends at 23:59:59.
            s.SetEndDate(SerialOf(fRangeEnd->date()));
        } else {
            s.StartingAt = SerialOf(fRangeStart->dateTime());
            s.SetEndDate(SerialOf(fRangeEnd->dateTime()));
        }
    } else if (s.Interval == riMatchEvent) {
        // A match rule gets only its event; its other fields keep their old values.
        s.SetMatchEventID(fMatchEvent->currentData().toInt());
    } else {
        s.StartingAt = SerialOf(fAnchor->date());
        s.EventStartTime = fStartTime;
        s.DurationHours = DurationHours();
        // Every_X_Intervals defaults to 1 and is overwritten only for the daily, weekly and
        // monthly kinds, so every-weekday and yearly rules store 1.
        s.Every_X_Intervals = 1;
        if (s.Interval == riDaily)
            s.Every_X_Intervals = fDailyX->value();
        if (s.Interval == riWeekly) {
            std::array<bool, 7> days{};
            for (int i = 0; i < 7; ++i)
                days[i] = fDays[i]->isChecked();
            s.DayOfWeekMask = DayOfWeekMaskFrom(days);
            s.Every_X_Intervals = fWeeklyX->value();
        }
        if (s.Interval == riDayOfMonth || s.Interval == riWeekdayOfMonth)
            s.Every_X_Intervals = fMonthlyX->value();
        if (s.Interval == riDayOfMonth)
            s.DayOfMonth = fMonthDay->value();
        if (s.Interval == riWeekdayOfMonth) {
            std::array<bool, 6> weeks{};
            for (int i = 0; i < 6; ++i)
                weeks[i] = fWeeks[i]->isChecked();
            s.WeekOfMonthMask = WeekOfMonthMaskFrom(weeks);
            // Stores the single three-letter weekday name, the form ShowRule reads back with
            // left(3).
            s.DayOfWeekMask = fWeekday->currentText();
        }
        if (s.Interval == riYearly) {
            s.Month = fYearMonth->currentData().toInt();
            s.DayOfMonth = fYearDay->value();
        }
    }
    // Every kind other than match drops any event link, so switching a match rule to another kind
    // unlinks it.
    if (s.Interval != riMatchEvent)
        s.SetMatchEventID(-1);
    s.ClearDates();
}

bool TDateRuleDialog::Accept() {
    if (!Check())
        return false;
    Store();
    return true;
}

// Closes the dialog only when Accept succeeds; after a failure the dialog stays open with the
// user's entries.
void TDateRuleDialog::accept() {
    if (Accept())
        QDialog::accept();
}

// The rule is written only when OK passes Check, so a cancelled dialog leaves spec unchanged. True
// means it was changed.
bool EditDateSpec(QWidget* parent, TRoster& roster, TDatePattern& pattern, TDateSpec& spec,
                  bool isNew) {
    TPersonType ownerType = ptPerson;
    const TPatternSource source = PatternSourceOf(roster, pattern, &ownerType);
    TDateRuleDialog dialog(parent, roster, pattern, spec, isNew, source, ownerType);
    return dialog.exec() == QDialog::Accepted;
}
