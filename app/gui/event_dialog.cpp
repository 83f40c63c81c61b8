/*
 * Builds and runs the one editor shared by events, role patterns, absences and preassignments,
 * plus the create and delete actions for events. ShowPattern copies the pattern's rules into the
 * scratch pattern fScratch, and Add, Edit and Delete change only that copy. RefreshRules and
 * RefreshPreview redraw the rule list and the computed dates from the scratch copy. On OK, accept
 * calls Accept, which runs Check and then Store; Store writes the rules back, numbers new ones,
 * lets time slots follow moved start times and clears the roster's cached dates. DeleteEvent
 * counts every reference with UseOf, asks the user, removes the references and then deletes the
 * event.
 */
#include "app/gui/event_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/gui/date_rule_dialog.h"
#include "document/credentials.h"
#include "document/report_parms.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/association.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "foundation/date_format.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

namespace {

// A function-local static so the runner exists on first use; it stays empty until
// SetEventDialogRunner fills it.
TEventDialogRunner& Runner() {
    static TEventDialogRunner runner;
    return runner;
}

// When a runner is set, it decides whether the dialog counts as accepted and the modal loop never
// starts; otherwise only exec returning Accepted counts.
bool RunDialog(TEventDialog& dialog) {
    if (Runner())
        return Runner()(dialog);
    return dialog.exec() == QDialog::Accepted;
}

// Rate fields take 0 to one million with two decimals; the object name lets the field be found by
// name.
QDoubleSpinBox* NewRate(QWidget* parent, const char* name) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(0, 1e6);
    spin->setDecimals(2);
    return spin;
}

// The largest unit in which a break is a whole number.
void ShowBreak(double hours, QSpinBox* amount, QComboBox* unit) {
    // Hours are rounded to whole minutes first. A month here is 1440 × 30.4375 = 43830 minutes.
    // For example, 48 hours gives 2880 minutes, which is a whole 2 days but not a whole month, so
    // it shows as 2 Days. 1.5 hours gives 90 minutes, which is not a multiple of 60, so it stays
    // 90 Minutes.
    const long minutes = std::lround(hours * 60);
    const long month = std::lround(24 * 60 * 30.4375);
    TDurationUnit chosen = duMinutes;
    long value = minutes;
    // Zero skips the month and day tests, because of minutes > 0, and lands on Hours with a value
    // of 0.
    if (minutes > 0 && minutes % month == 0) {
        chosen = duMonths;
        value = minutes / month;
    } else if (minutes > 0 && minutes % (24 * 60) == 0) {
        chosen = duDays;
        value = minutes / (24 * 60);
    } else if (minutes % 60 == 0) {
        chosen = duHours;
        value = minutes / 60;
    }
    amount->setValue(int(value));
    // findData matches the int unit stored with each combo item in BuildEventExtras.
    unit->setCurrentIndex(unit->findData(int(chosen)));
}

// Copies rules one by one, with the start time they were loaded with, which a plain
// assignment leaves out and the moving of time slots needs.
void CopyRules(const TDateSpecList& from, TDateSpecList& to) {
    // The destination is emptied first, so afterwards it holds exactly the source's rules in the
    // same order.
    to.Clear();
    for (TDateSpec* rule : from.Items()) {
        TDateSpec* copy = to.Add();
        copy->AssignFrom(rule);
        // OldStartTime is copied separately because AssignFrom does not carry it, as the note
        // above says.
        copy->OldStartTime = rule->OldStartTime;
    }
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Windows colour values hold blue in the high byte.
QColor ColorOf(int value) {
    // Red comes from the low byte and blue from the third byte; for example, 0x123456 gives red
    // 0x56, green 0x34 and blue 0x12. ValueOf packs the colour back the same way and drops alpha.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int ValueOf(const QColor& color) {
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

} // namespace

void SetEventDialogRunner(TEventDialogRunner runner) {
    // This replaces the runner for every later dialog in the process; an empty function brings
    // back exec.
    Runner() = std::move(runner);
}

TEventDialog::TEventDialog(QWidget* parent, TRoster& roster, TDatePattern& pattern)
    : TrvoForm(QStringLiteral("Event"), parent), fRoster(roster), fPattern(pattern),
      fScratch(std::make_unique<TDatePattern>()) {
    // PatternSourceOf also fills fOwnerType. The source decides which controls BuildControls shows
    // and which captions are used, so it must be known before BuildControls runs.
    fSource = PatternSourceOf(roster, pattern, &fOwnerType);
    // The default editor ignores its pattern argument and gives TDateRuleDialog the real pattern,
    // plus the scratch rule being edited.
    RuleEditor = [this](TDatePattern&, TDateSpec& spec, bool isNew) {
        TDateRuleDialog dialog(this, fRoster, fPattern, spec, isNew, fSource, fOwnerType);
        return dialog.exec() == QDialog::Accepted;
    };
    // The widgets must exist before ShowPattern writes values into them.
    BuildControls();
    setWindowTitle(PatternEditorCaptions(fSource, fOwnerType).Title);
    ShowPattern();
    // Wide enough for the rule headings and descriptions without scrolling sideways.
    resize(640, 560);
}

TEventDialog::~TEventDialog() = default;

void TEventDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The name field is always created, even when it is hidden, because ShowPattern sets its text
    // for every source.
    fName = new QLineEdit(this);
    fName->setObjectName(QStringLiteral("name"));
    if (Named())
        form->addRow(QStringLiteral("Name:"), fName);
    else
        fName->setVisible(false);
    fActive = new QCheckBox(QStringLiteral("Active"), this);
    fActive->setObjectName(QStringLiteral("active"));
    form->addRow(QString(), fActive);
    layout->addLayout(form);
    BuildRulesArea(layout);
    BuildEventExtras(layout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // OK goes through the overridden accept, so Check can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &TEventDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TEventDialog::reject);
    layout->addWidget(buttons);
}

void TEventDialog::BuildRulesArea(QVBoxLayout* layout) {
    auto* rulesRow = new QHBoxLayout;
    fRules = new QListWidget(this);
    fRules->setObjectName(QStringLiteral("rules"));
    // The stretch factor 1 gives the list all spare width next to the button column.
    rulesRow->addWidget(fRules, 1);
    auto* ruleButtons = new QVBoxLayout;
    fAdd = NewButton(this, "addRule", QStringLiteral("Add..."));
    fEdit = NewButton(this, "editRule", QStringLiteral("Edit..."));
    fDelete = NewButton(this, "deleteRule", QStringLiteral("Delete"));
    for (QPushButton* button : {fAdd, fEdit, fDelete})
        ruleButtons->addWidget(button);
    ruleButtons->addStretch();
    rulesRow->addLayout(ruleButtons);
    layout->addLayout(rulesRow);
    connect(fAdd, &QPushButton::clicked, this, &TEventDialog::AddRule);
    connect(fEdit, &QPushButton::clicked, this, &TEventDialog::EditSelectedRule);
    connect(fDelete, &QPushButton::clicked, this, &TEventDialog::DeleteSelectedRule);
    // Double-clicking a rule does the same as Edit.
    connect(fRules, &QListWidget::itemDoubleClicked, this, &TEventDialog::EditSelectedRule);

    fPreview = new QListWidget(this);
    fPreview->setObjectName(QStringLiteral("preview"));
    // The preview is capped at 120 pixels tall; the full list of dates scrolls inside it.
    fPreview->setMaximumHeight(120);
    layout->addWidget(new QLabel(QStringLiteral("Dates:"), this));
    layout->addWidget(fPreview);
}

// Enforced break, colour and rates belong to events only.
void TEventDialog::BuildEventExtras(QVBoxLayout* layout) {
    // Break and colour sit on one widget so that a single visibility switch hides them for
    // anything that is not an event.
    auto* extras = new QWidget(this);
    extras->setObjectName(QStringLiteral("eventExtras"));
    auto* form = new QFormLayout(extras);
    form->setContentsMargins(0, 0, 0, 0);
    auto* breakRow = new QHBoxLayout;
    fBreak = new QSpinBox(extras);
    fBreak->setObjectName(QStringLiteral("enforcedBreak"));
    fBreak->setRange(0, 999999);
    fBreakUnit = new QComboBox(extras);
    fBreakUnit->setObjectName(QStringLiteral("enforcedBreakUnit"));
    // Each unit item carries its TDurationUnit as an int; ShowBreak and Store find and read the
    // unit through this data.
    fBreakUnit->addItem(QStringLiteral("Minutes"), int(duMinutes));
    fBreakUnit->addItem(QStringLiteral("Hours"), int(duHours));
    fBreakUnit->addItem(QStringLiteral("Days"), int(duDays));
    fBreakUnit->addItem(QStringLiteral("Months"), int(duMonths));
    breakRow->addWidget(fBreak);
    breakRow->addWidget(fBreakUnit);
    form->addRow(QStringLiteral("Enforced break:"), breakRow);
    fColourButton = NewButton(extras, "colour", QStringLiteral("Colour..."));
    connect(fColourButton, &QPushButton::clicked, this, &TEventDialog::ChooseColour);
    fWhiteText = new QCheckBox(QStringLiteral("White text"), extras);
    fWhiteText->setObjectName(QStringLiteral("whiteText"));
    connect(fWhiteText, &QCheckBox::toggled, this, &TEventDialog::ShowColour);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(fColourButton);
    colourRow->addWidget(fWhiteText);
    form->addRow(QStringLiteral("Colour:"), colourRow);
    extras->setVisible(fSource == psEvent);
    layout->addWidget(extras);

    auto* rates = new QGroupBox(QStringLiteral("Rates"), this);
    rates->setObjectName(QStringLiteral("rates"));
    auto* ratesForm = new QFormLayout(rates);
    fBaseRate = NewRate(rates, "baseRate");
    fPenaltyIncrement = NewRate(rates, "penaltyIncrement");
    fPenaltyFactor = NewRate(rates, "penaltyFactor");
    ratesForm->addRow(QStringLiteral("BaseRate:"), fBaseRate);
    ratesForm->addRow(QStringLiteral("Penalty Increment:"), fPenaltyIncrement);
    ratesForm->addRow(QStringLiteral("Penalty Factor:"), fPenaltyFactor);
    // Rates are shown only for events when costing is enabled. Store still writes the rate values
    // for every event, visible or not.
    rates->setVisible(fSource == psEvent && GlobalSettings().CostingEnabled);
    layout->addWidget(rates);
}

// Loads every control from fPattern and the rules into the scratch copy; nothing here writes back
// to the pattern.
void TEventDialog::ShowPattern() {
    fName->setText(fPattern.Name());
    fActive->setChecked(fPattern.Enabled);
    CopyRules(fPattern.DateSpecs, fScratch->DateSpecs);
    ShowBreak(fPattern.ZEnforcedBreakHrs, fBreak, fBreakUnit);
    fColour = fPattern.Colour();
    fWhiteText->setChecked(fPattern.WhiteText);
    // toggled fires only when the check state changes, so the button is repainted here explicitly
    // for the newly loaded colour.
    ShowColour();
    fBaseRate->setValue(fPattern.Cost.BaseRate);
    fPenaltyIncrement->setValue(fPattern.Cost.Penalty.Increment);
    fPenaltyFactor->setValue(fPattern.Cost.Penalty.Factor);
    RefreshRules();
}

void TEventDialog::AddHeading(const QString& caption) {
    auto* heading = new QListWidgetItem(caption, fRules);
    // A heading is enabled but not selectable; its UserRole of -1 makes SelectedRule treat it as
    // no rule.
    heading->setFlags(Qt::ItemIsEnabled);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    heading->setData(Qt::UserRole, -1);
}

// The list is rebuilt in two passes, included rules and then exceptions, with each row's UserRole
// holding the rule's index in the scratch list. For example, rules A (included), B (excluded) and
// C (included) give the rows: heading, A=0, C=2, heading, B=1. A heading is added only when its
// caption is non-empty.
void TEventDialog::RefreshRules() {
    // The selection is read before clear() and restored afterwards by rule index, not by row.
    const int selected = SelectedRule();
    fRules->clear();
    const TPatternEditorCaptions captions = PatternEditorCaptions(fSource, fOwnerType);
    for (const bool excluded : {false, true}) {
        const QString caption = excluded ? captions.Excluded : captions.Included;
        if (!caption.isEmpty())
            AddHeading(caption);
        const TDateSpecList& rules = fScratch->DateSpecs;
        for (int i = 0; i < rules.Count(); ++i) {
            if (rules.At(i)->Excluded != excluded)
                continue;
            auto* item = new QListWidgetItem(rules.At(i)->Description(true), fRules);
            item->setData(Qt::UserRole, i);
        }
    }
    SelectRule(selected);
    RefreshPreview();
}

void TEventDialog::RefreshPreview() {
    fPreview->clear();
    // Cached dates are dropped so that GetDates recomputes them from the current scratch rules.
    fScratch->ClearDates();
    for (const TDateRec& rec : fScratch->GetDates())
        fPreview->addItem(FormatDelphiDateTime(QStringLiteral("ddddd hh:nn"), rec.Date));
}

void TEventDialog::ChooseColour() {
    const QColor chosen = QColorDialog::getColor(ColorOf(fColour), this);
    // A cancelled colour dialog returns an invalid colour, which leaves fColour as it was.
    if (chosen.isValid()) {
        fColour = ValueOf(chosen);
        ShowColour();
    }
}

void TEventDialog::ShowColour() {
    // The button's background shows the chosen colour, and its text is white or black to match the
    // White text box.
    fColourButton->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                                     .arg(ColorOf(fColour).name(), fWhiteText->isChecked()
                                                                       ? QStringLiteral("white")
                                                                       : QStringLiteral("black")));
}

int TEventDialog::SelectedRule() const {
    const QListWidgetItem* item = fRules->currentItem();
    // Returns -1 when there is no current item, when it is not selected, or when it is a heading.
    return item != nullptr && item->isSelected() ? item->data(Qt::UserRole).toInt() : -1;
}

// The selection is cleared first, so a negative index or an index that no row carries leaves
// nothing selected.
void TEventDialog::SelectRule(int index) {
    fRules->clearSelection();
    for (int row = 0; row < fRules->count(); ++row) {
        if (index >= 0 && fRules->item(row)->data(Qt::UserRole).toInt() == index) {
            fRules->setCurrentRow(row);
            return;
        }
    }
}

void TEventDialog::AddRule() {
    auto rule = std::make_unique<TDateSpec>();
    // A new rule in a role pattern starts as an exception.
    if (fSource == psRolePattern)
        rule->Excluded = true;
    // On cancel, the unique_ptr frees the rule, so nothing reaches the scratch list.
    if (!RuleEditor(*fScratch, *rule, true))
        return;
    fScratch->DateSpecs.Adopt(std::move(rule));
    RefreshRules();
    // This selects the rule at the last position in the scratch list.
    SelectRule(fScratch->DateSpecs.Count() - 1);
}

void TEventDialog::EditSelectedRule() {
    const int index = SelectedRule();
    if (index < 0)
        return;
    // The rule is edited in place in the scratch list; the list is redrawn only when the editor
    // reports acceptance.
    if (RuleEditor(*fScratch, *fScratch->DateSpecs.At(index), false))
        RefreshRules();
}

void TEventDialog::DeleteSelectedRule() {
    const int index = SelectedRule();
    if (index < 0)
        return;
    // Only the scratch copy changes. RefreshRules then reselects the same index, which is now the
    // following rule, or nothing if the last rule was deleted.
    fScratch->DateSpecs.Delete(index);
    RefreshRules();
}

bool TEventDialog::Check() {
    // With no rules, the user must confirm; answering No keeps the dialog open.
    if (fScratch->DateSpecs.Count() == 0 &&
        ShowMessageBox(QStringLiteral("No date patterns or adhoc dates have been assigned! "
                                      "Remember to click the add button to add a pattern or "
                                      "date. Continue anyway?"),
                       mtConfirmation, mbYesNo) != mrYes)
        return false;
    // Named sources need a name that is not blank after trimming.
    if (Named() && fName->text().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("You must assign a name to this Event!"), mtError);
        return false;
    }
    return true;
}

void TEventDialog::StoreRules() {
    CopyRules(fScratch->DateSpecs, fPattern.DateSpecs);
    // A rule added here has no identifier yet; give it the next free one.
    int highest = 0;
    for (TDateSpec* rule : fPattern.DateSpecs.Items())
        highest = std::max(highest, rule->IDX);
    for (TDateSpec* rule : fPattern.DateSpecs.Items()) {
        if (rule->IDX <= 0)
            rule->IDX = ++highest;
    }
    if (fSource == psEvent) {
        // Existing time slots follow a recurring rule whose start time moved.
        for (TDateSpec* rule : fPattern.DateSpecs.Items()) {
            // Only recurring rules that had a start time when loaded and whose start time changed
            // trigger a check of each role's time slots.
            if (rule->UsePattern() && rule->OldStartTime > 0 &&
                rule->OldStartTime != rule->EventStartTime) {
                for (TRole* role : fRoster.Roles->Items())
                    role->CheckTimeslotTimes(&fPattern, rule);
            }
        }
    }
    // This runs after the comparison above, so the next edit compares against the times stored
    // now.
    for (TDateSpec* rule : fPattern.DateSpecs.Items())
        rule->OldStartTime = rule->EventStartTime;
}

void TEventDialog::Store() {
    // Rules are stored for every source; the fields after the name are written only for events.
    StoreRules();
    fPattern.Enabled = fActive->isChecked();
    if (Named())
        fPattern.SetName(fName->text().trimmed());
    if (fSource == psEvent) {
        fPattern.Cost.BaseRate = fBaseRate->value();
        fPattern.Cost.Penalty.Increment = fPenaltyIncrement->value();
        fPattern.Cost.Penalty.Factor = fPenaltyFactor->value();
        fPattern.SetColour(fColour);
        fPattern.WhiteText = fWhiteText->isChecked();
        fPattern.ZEnforcedBreakHrs =
            HoursFrom(fBreak->value(), TDurationUnit(fBreakUnit->currentData().toInt()));
    }
    // The roster's cached dates are cleared so they are recomputed from the changed pattern.
    fRoster.ClearDateArrays();
}

bool TEventDialog::Accept() {
    // When Check fails, Store never runs and the pattern keeps its previous state.
    if (!Check())
        return false;
    Store();
    return true;
}

void TEventDialog::accept() {
    // The dialog closes only when the check passes and the values are stored.
    if (Accept())
        QDialog::accept();
}

// Each source has its own permission guard; absences and preassignments pass straight to the
// dialog.
bool EditDatePattern(QWidget* parent, TRoster& roster, TDatePattern& pattern) {
    const TPatternSource source = PatternSourceOf(roster, pattern);
    if (source == psEvent && !GuardEditEvent(roster, &pattern))
        return false;
    if (source == psRolePattern && !GuardEditRole(roster, roster.Roles->FindPattern(&pattern)))
        return false;
    TEventDialog dialog(parent, roster, pattern);
    return RunDialog(dialog);
}

TDatePattern* NewEvent(QWidget* parent, TRoster& roster) {
    if (!GuardCreateEvent(roster))
        return nullptr;
    // The event is added to the roster before the dialog opens, so PatternSourceOf sees it as an
    // event.
    TDatePattern* event = roster.Patterns->AddItem(0);
    bool accepted = false;
    {
        TEventDialog dialog(parent, roster, *event);
        accepted = RunDialog(dialog);
    }
    // On cancel the new event is removed again and cached dates are cleared.
    if (!accepted) {
        roster.Patterns->Delete(roster.Patterns->IndexOf(event));
        roster.ClearDateArrays();
        return nullptr;
    }
    // People who keep a list of chosen events are offered the new one.
    for (TPerson* person : roster.Personnel->Items()) {
        if (person->Enabled && !person->Events.empty())
            person->AddEvent(event, epMedium);
    }
    return event;
}

namespace {

// What refers to an event, for the question before it goes.
struct TEventUse {
    int Roles = 0;
    int Members = 0;
    int Slots = 0;
    int People = 0;
    int EventGroups = 0;
    int Compatibilities = 0;
    int Restrictions = 0;
    int Associations = 0;
    int Patterns = 0;
};

// True when any rule of the pattern is a match-event rule pointing at this event's IDX.
bool CopiesEvent(TDatePattern* pattern, TDatePattern* event) {
    return std::any_of(pattern->DateSpecs.Items().begin(), pattern->DateSpecs.Items().end(),
                       [event](TDateSpec* rule) {
                           return rule->Interval == riMatchEvent &&
                                  rule->MatchEventID() == event->IDX;
                       });
}

std::vector<TDatePatternList*> PatternLists(TRoster& roster) {
    return {roster.Patterns.get(), roster.Absences.get(), roster.Preassignments.get()};
}

// A role counts once however many of its valid-event entries name the event, and only occupied
// slots are counted. The event's own rules are excluded from Patterns.
TEventUse UseOf(TRoster& roster, TDatePattern* event) {
    TEventUse use;
    for (TRole* role : roster.Roles->Items()) {
        if (std::any_of(role->ValidEvents.begin(), role->ValidEvents.end(),
                        [event](const auto& entry) { return entry->Event == event; }))
            ++use.Roles;
        for (TRoleMember* rm : role->RoleMembers->Items())
            use.Members += rm->Event() == event ? 1 : 0;
        for (TTimeSlot* slot : role->TimeSlots->Items())
            use.Slots += slot->GetMyEvent() == event && !slot->Occupants.empty() ? 1 : 0;
    }
    for (TPerson* person : roster.Personnel->Items())
        use.People += person->EventIndex(event) >= 0 ? 1 : 0;
    for (TEventGroup* group : roster.EventGroups->Items())
        use.EventGroups += group->HasEvent(event) ? 1 : 0;
    for (TRoleConstraint* constraint : roster.Roles->CompatibleRoles->Items())
        use.Compatibilities += constraint->Event == event ? 1 : 0;
    for (const auto& restriction : roster.Restrictions)
        use.Restrictions += restriction->Event == event ? 1 : 0;
    for (TAssociation* association : roster.Personnel->Constraints->Items())
        use.Associations += association->Event == event ? 1 : 0;
    for (TDatePatternList* list : PatternLists(roster)) {
        for (TDatePattern* pattern : list->Items())
            use.Patterns += pattern != event && CopiesEvent(pattern, event) ? 1 : 0;
    }
    return use;
}

// Counts of zero are left out. For example, Roles 1 and Slots 3 add "It is used by: 1 role that
// lists it, 3 filled schedule slots." When every count is zero, only the first question line
// remains.
QString DeleteQuestion(const TDatePattern* event, const TEventUse& use) {
    QStringList parts;
    const auto add = [&parts](int n, const QString& one, const QString& many) {
        if (n > 0)
            parts << QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
    };
    add(use.Roles, QStringLiteral("role that lists it"), QStringLiteral("roles that list it"));
    add(use.Members, QStringLiteral("role member for this event only"),
        QStringLiteral("role members for this event only"));
    add(use.Slots, QStringLiteral("filled schedule slot"), QStringLiteral("filled schedule slots"));
    add(use.People, QStringLiteral("person's event list"), QStringLiteral("people's event lists"));
    add(use.EventGroups, QStringLiteral("event group"), QStringLiteral("event groups"));
    add(use.Compatibilities, QStringLiteral("role compatibility"),
        QStringLiteral("role compatibilities"));
    add(use.Restrictions, QStringLiteral("global restriction"),
        QStringLiteral("global restrictions"));
    add(use.Associations, QStringLiteral("association"), QStringLiteral("associations"));
    add(use.Patterns, QStringLiteral("date pattern that copies its dates"),
        QStringLiteral("date patterns that copy its dates"));
    QString text = QStringLiteral("Delete the event \"%1\"?").arg(event->Name());
    if (!parts.isEmpty())
        text += QStringLiteral("\n\nIt is used by: ") + parts.join(QStringLiteral(", ")) +
                QStringLiteral(".\nThese are removed with it.");
    return text;
}

// A person without credentials is skipped; every occurrence is erased from both the edit list and
// the view list.
void ForgetEvent(TCredentials* credentials, TDatePattern* event) {
    if (credentials != nullptr) {
        std::erase(credentials->EditEvents, event);
        std::erase(credentials->ViewEvents, event);
    }
}

// Deleting from the end means removals never shift the indices still to be visited.
template <class TList, class TPred> void DeleteWhere(TList& list, TPred pred) {
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (pred(list.At(i)))
            list.Delete(i);
    }
}

// Takes every reference to the event out of the roster, so nothing points at it once it is
// freed.
void RemoveReferences(TRoster& roster, TDatePattern* event) {
    // Match-event rules in all three pattern lists stop copying the event's dates; the event's own
    // rules are left alone.
    for (TDatePatternList* list : PatternLists(roster)) {
        for (TDatePattern* pattern : list->Items()) {
            if (pattern != event)
                pattern->RemoveMatchEvent(event);
        }
    }
    for (TRole* role : roster.Roles->Items()) {
        role->RemoveValidEvent(event);
        if (TRoleEvent* record = role->RoleEvents->Find(event))
            role->RoleEvents->Remove(record);
    }
    for (TPerson* person : roster.Personnel->Items()) {
        person->RemoveEvent(event);
        ForgetEvent(person->Credentials.get(), event);
    }
    ForgetEvent(roster.DefaultCredentials.get(), event);
    for (TEventGroup* group : roster.EventGroups->Items())
        group->Remove(event);
    DeleteWhere(*roster.Roles->CompatibleRoles,
                [event](TRoleConstraint* c) { return c->Event == event; });
    std::erase_if(roster.Restrictions, [event](const auto& r) { return r->Event == event; });
    DeleteWhere(*roster.Personnel->Constraints,
                [event](TAssociation* a) { return a->Event == event; });
    // Reports refer to the event by IDX rather than by pointer.
    for (TReportParms* report : roster.Reports->Items())
        report->RemoveEvent(event->IDX);
}

} // namespace

bool DeleteEvent(QWidget*, TRoster& roster, TDatePattern* event) {
    // A null event, or a failed permission guard, ends the call with no question asked.
    if (event == nullptr || !GuardDeleteEvent(roster))
        return false;
    // Only events held in Patterns can be deleted here; anything not found returns false.
    const int index = roster.Patterns->IndexOf(event);
    if (index < 0)
        return false;
    if (ShowMessageBox(DeleteQuestion(event, UseOf(roster, event)), mtConfirmation, mbYesNo) !=
        mrYes)
        return false;
    // References go first, while the event still exists, and only then is the event itself
    // deleted.
    RemoveReferences(roster, event);
    roster.Patterns->Delete(index);
    roster.ClearDateArrays();
    return true;
}
