/*
 * Implements the per-event settings editor for a role, along with shared helpers for number
 * combos, the relation combo and the rates editor. The dialog edits one scratch TValidRoleEvent
 * copied from the first entry. Every control and the restriction list read and write that scratch,
 * and Accept copies it into each entry while keeping each entry's own event, so Cancel leaves the
 * entries untouched. fLoading silences the signal handlers while the code itself changes combos
 * and the list, so those changes do not feed back into the scratch. Edit Event is the exception:
 * it changes the roster's pattern directly.
 */
#include "app/gui/role_event_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/gui/event_dialog.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "engine/restriction.h"
#include "foundation/captions.h"

namespace {

// This row is always the last one in the restriction list; filling in its fields turns it into a
// new restriction.
const QString kNewLine = QStringLiteral("<New>");
// Minimum and maximum combos offer 1..30 and the run combo offers 1..20, so stored values outside
// these ranges have no item to select.
constexpr int kMostRequired = 30;
constexpr int kLongestRun = 20;

QCheckBox* NewCheck(const QString& text, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// Items are decimal strings, so the text parses straight back to the number; -1 means nothing is
// selected.
int ComboNumber(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? -1 : combo->currentText().toInt();
}

// findText gives -1 for a value that is not offered, which clears the selection. For example, a
// MinRequired of 45 leaves fMin blank, and Accept then keeps 45.
void SelectNumber(QComboBox* combo, int value) {
    combo->setCurrentIndex(combo->findText(QString::number(value)));
}

// Entries with a null event are the default and add no name. For example, the default alone gives
// "<All Events>", while the default plus "Sunday" gives "Sunday".
QString EventNames(const std::vector<TValidRoleEvent*>& entries) {
    QStringList names;
    for (const TValidRoleEvent* entry : entries) {
        if (entry->Event != nullptr)
            names << entry->Event->Name();
    }
    return names.isEmpty() ? QStringLiteral("<All Events>") : names.join(QStringLiteral(", "));
}

// setValue after setRange clamps the loaded value into 0..1e9, and values are shown with two
// decimals.
QDoubleSpinBox* NewRateBox(double value, const QString& name, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, 1e9);
    box->setDecimals(2);
    box->setValue(value);
    return box;
}

} // namespace

// Both ends are included: NewNumberCombo(1, 30) gives 30 items, with value v at index v-1.
QComboBox* NewNumberCombo(int from, int to, const QString& objectName, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    for (int i = from; i <= to; ++i)
        combo->addItem(QString::number(i));
    return combo;
}

// Restriction types are added in numeric order from rtAtLeast, so the combo index is used directly
// as the type value in RestrictionSelected and RestrictionFieldChanged. The combo starts with
// nothing selected.
QComboBox* NewRelationCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("relation"));
    for (int t = rtAtLeast; t <= rtAllorNone; ++t)
        combo->addItem(RestrictionTypeCaption(TRestrictionType(t)));
    combo->setCurrentIndex(-1);
    return combo;
}

// A modal editor: the three values are written to cost only when OK is pressed; Cancel leaves cost
// unchanged.
bool EditRates(QWidget* parent, TCost& cost) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ratesDialog"));
    dialog.setWindowTitle(QStringLiteral("Rates"));
    auto* form = new QFormLayout(&dialog);
    auto* base = NewRateBox(cost.BaseRate, QStringLiteral("baseRate"), &dialog);
    auto* increment =
        NewRateBox(cost.Penalty.Increment, QStringLiteral("penaltyIncrement"), &dialog);
    auto* factor = NewRateBox(cost.Penalty.Factor, QStringLiteral("penaltyFactor"), &dialog);
    form->addRow(QStringLiteral("Base rate"), base);
    form->addRow(QStringLiteral("Penalty increment"), increment);
    form->addRow(QStringLiteral("Penalty factor"), factor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    cost.BaseRate = base->value();
    cost.Penalty.Increment = increment->value();
    cost.Penalty.Factor = factor->value();
    return true;
}

// Bold marks a base rate above zero; the penalty values do not affect it.
void ShowRatesState(QPushButton* button, const TCost& cost) {
    QFont font = button->font();
    font.setBold(cost.BaseRate > 0);
    button->setFont(font);
}

// fEntries holds the caller's pointers, so those entries must outlive the dialog. With no entries
// the scratch keeps its default values.
TRoleEventDialog::TRoleEventDialog(TRoster& roster, TRole& role,
                                   const std::vector<TValidRoleEvent*>& entries, QWidget* parent)
    : TrvoForm(QStringLiteral("RoleEvent"), parent), fRoster(roster), fRole(role),
      fEntries(entries), fScratch(std::make_unique<TValidRoleEvent>()) {
    if (!fEntries.empty())
        fScratch->AssignFrom(fEntries.front());
    setWindowTitle(QStringLiteral("Role Event Settings"));
    BuildControls();
    LoadControls();
}

TRoleEventDialog::~TRoleEventDialog() = default;

void TRoleEventDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    fHeading = new QLabel(QLatin1Char('"') + fRole.Name() + QStringLiteral("\" for event: ") +
                              EventNames(fEntries),
                          this);
    fHeading->setObjectName(QStringLiteral("heading"));
    auto* editEvent = new QPushButton(QStringLiteral("Edit Event..."), this);
    editEvent->setObjectName(QStringLiteral("editEvent"));
    // Only one event can be opened in its own editor.
    editEvent->setEnabled(fEntries.size() == 1 && fEntries.front()->Event != nullptr);
    auto* headingRow = new QHBoxLayout;
    headingRow->addWidget(fHeading, 1);
    headingRow->addWidget(editEvent);
    layout->addLayout(headingRow);
    connect(editEvent, &QPushButton::clicked, this, [this] { EditEvent(); });

    auto* grid = new QGridLayout;
    fMin = NewNumberCombo(1, kMostRequired, QStringLiteral("minRequired"), this);
    fMax = NewNumberCombo(1, kMostRequired, QStringLiteral("maxRequired"), this);
    fConsecutive = NewNumberCombo(1, kLongestRun, QStringLiteral("consecutive"), this);
    // Accept casts the selected index straight to TConsecutiveUnits, so the order of these items
    // must match that enumeration.
    fUnits = new QComboBox(this);
    fUnits->setObjectName(QStringLiteral("consecutiveUnits"));
    fUnits->addItems({QStringLiteral("Times"), QStringLiteral("Days"), QStringLiteral("Weeks"),
                      QStringLiteral("Months")});
    fStrictly = NewCheck(QStringLiteral("Strictly"), QStringLiteral("strictly"), this);
    grid->addWidget(new QLabel(QStringLiteral("At least"), this), 0, 0);
    grid->addWidget(fMin, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("At most"), this), 0, 2);
    grid->addWidget(fMax, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Run of"), this), 1, 0);
    grid->addWidget(fConsecutive, 1, 1);
    grid->addWidget(fUnits, 1, 2);
    grid->addWidget(fStrictly, 1, 3);
    layout->addLayout(grid);

    fTreatGroup = NewCheck(QStringLiteral("Treat groups as one person when scheduling"),
                           QStringLiteral("treatGroupAsUnit"), this);
    fRoundRobin =
        NewCheck(QStringLiteral("Round Robin scheduling"), QStringLiteral("roundRobin"), this);
    fAutoNumber = NewCheck(QStringLiteral("Auto Number people in this role-event"),
                           QStringLiteral("autoNumber"), this);
    fSecondary = NewCheck(QStringLiteral("Secondary Role - must be scheduled in a compatible role "
                                         "first"),
                          QStringLiteral("secondary"), this);
    for (QCheckBox* box : {fTreatGroup, fRoundRobin, fAutoNumber, fSecondary})
        layout->addWidget(box);

    auto* reminder = new QFormLayout;
    fReminder = new QPlainTextEdit(this);
    fReminder->setObjectName(QStringLiteral("reminderMessage"));
    fAttachment = new QLineEdit(this);
    fAttachment->setObjectName(QStringLiteral("reminderAttachment"));
    auto* find = new QPushButton(QStringLiteral("..."), this);
    find->setObjectName(QStringLiteral("findAttachment"));
    auto* attachRow = new QHBoxLayout;
    attachRow->addWidget(fAttachment);
    attachRow->addWidget(find);
    reminder->addRow(QStringLiteral("Reminder message"), fReminder);
    reminder->addRow(QStringLiteral("Reminder attachment"), attachRow);
    layout->addLayout(reminder);

    auto* restrictions = new QGroupBox(QStringLiteral("Restrictions"), this);
    auto* rgrid = new QGridLayout(restrictions);
    fRestrictions = new QListWidget(restrictions);
    fRestrictions->setObjectName(QStringLiteral("restrictions"));
    fRelation = NewRelationCombo(restrictions);
    fCount = new QComboBox(restrictions);
    fCount->setObjectName(QStringLiteral("count"));
    fGroup = new QComboBox(restrictions);
    fGroup->setObjectName(QStringLiteral("group"));
    // fGroups runs parallel to the group combo, so combo index i means fGroups[i]. Every person is
    // listed, comment entries included.
    for (TPerson* person : fRoster.Personnel->Items()) {
        fGroups.push_back(person);
        fGroup->addItem(person->ViewName());
    }
    fDelete = new QPushButton(QStringLiteral("Delete"), restrictions);
    fDelete->setObjectName(QStringLiteral("deleteRestriction"));
    rgrid->addWidget(fRestrictions, 0, 0, 1, 4);
    rgrid->addWidget(fRelation, 1, 0);
    rgrid->addWidget(fCount, 1, 1);
    rgrid->addWidget(fGroup, 1, 2);
    rgrid->addWidget(fDelete, 1, 3);
    layout->addWidget(restrictions);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    fRates = buttons->addButton(QStringLiteral("Rates"), QDialogButtonBox::ActionRole);
    fRates->setObjectName(QStringLiteral("rates"));
    layout->addWidget(buttons);

    // Raising the minimum can push the maximum up, and a new maximum rebuilds the count list,
    // because a restriction count cannot go above it.
    connect(fMin, &QComboBox::currentIndexChanged, this, [this] { MinChanged(); });
    connect(fMax, &QComboBox::currentIndexChanged, this, [this] { RebuildCountList(); });
    connect(fRestrictions, &QListWidget::currentRowChanged, this,
            [this] { RestrictionSelected(); });
    // A change in any of the three combos writes the current restriction row, once its fields are
    // complete.
    for (QComboBox* combo : {fRelation, fCount, fGroup})
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this] { RestrictionFieldChanged(); });
    connect(fDelete, &QPushButton::clicked, this, [this] { DeleteRestriction(); });
    connect(find, &QPushButton::clicked, this, [this] { FindAttachment(); });
    connect(fRates, &QPushButton::clicked, this, [this] { EditScratchRates(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Accept())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// fLoading keeps MinChanged from raising the maximum while stored values are set. The two rebuilds
// run after the guard is lifted; the final one selects row 0, which loads that row's fields.
void TRoleEventDialog::LoadControls() {
    fLoading = true;
    const TValidRoleEvent& e = *fScratch;
    SelectNumber(fMin, e.MinRequired);
    SelectNumber(fMax, e.MaxRequired);
    SelectNumber(fConsecutive, e.Consecutive);
    fUnits->setCurrentIndex(e.ConsecutiveUnits);
    fStrictly->setChecked(e.EnforceConsecutive);
    fTreatGroup->setChecked(e.TreatGroupAsUnit);
    fRoundRobin->setChecked(e.RoundRobin);
    fAutoNumber->setChecked(e.AutoNumber);
    fSecondary->setChecked(e.Secondary);
    fReminder->setPlainText(e.ReminderMessage);
    fAttachment->setText(e.ReminderAttachment);
    ShowRatesState(fRates, e.Cost);
    fLoading = false;
    RebuildCountList();
    RebuildRestrictionList(0);
}

void TRoleEventDialog::MinChanged() {
    if (fLoading)
        return;
    const int least = ComboNumber(fMin);
    if (least > ComboNumber(fMax))
        SelectNumber(fMax, least);
}

// For example, with a maximum of 5 the list becomes 0..5, and a previously chosen 7 falls back to
// 0. With no maximum selected, only 0 is offered. clear() fires currentIndexChanged, so the guard
// is raised and its earlier value restored afterwards.
void TRoleEventDialog::RebuildCountList() {
    const int chosen = ComboNumber(fCount);
    const int most = std::max(ComboNumber(fMax), 0);
    const bool wasLoading = fLoading;
    fLoading = true;
    fCount->clear();
    for (int i = 0; i <= most; ++i)
        fCount->addItem(QString::number(i));
    fLoading = wasLoading;
    // A number out of the new range falls back to 0, which is a change like any other.
    SelectNumber(fCount, chosen >= 0 && chosen <= most ? chosen : 0);
}

// The list is the scratch's restrictions followed by "<New>". The clamp keeps the selection in
// range: with 2 restrictions, asking for row 5 selects row 2, which is "<New>". The row is set
// after the guard is lifted so RestrictionSelected loads its fields.
void TRoleEventDialog::RebuildRestrictionList(int select) {
    fLoading = true;
    fRestrictions->clear();
    for (const auto& restriction : fScratch->Restrictions)
        fRestrictions->addItem(restriction->FormattedName());
    fRestrictions->addItem(kNewLine);
    fLoading = false;
    fRestrictions->setCurrentRow(std::clamp(select, 0, fRestrictions->count() - 1));
}

// An existing row shows its relation, count and group; the "<New>" row clears all three. A group
// that is not in fGroups shows as blank.
void TRoleEventDialog::RestrictionSelected() {
    if (fLoading)
        return;
    const int row = fRestrictions->currentRow();
    const bool existing = row >= 0 && row < int(fScratch->Restrictions.size());
    fLoading = true;
    if (existing) {
        const TRestriction& r = *fScratch->Restrictions[row];
        fRelation->setCurrentIndex(r.RestrictionType);
        SelectNumber(fCount, r.Count);
        const auto it = std::find(fGroups.begin(), fGroups.end(), r.Group);
        fGroup->setCurrentIndex(it == fGroups.end() ? -1 : int(it - fGroups.begin()));
    } else {
        fRelation->setCurrentIndex(-1);
        fCount->setCurrentIndex(-1);
        fGroup->setCurrentIndex(-1);
    }
    fLoading = false;
}

// Relation and group are required. Count is also required unless the relation is all-or-none,
// where a missing count is stored as 0. On the "<New>" row a restriction is appended, so its index
// equals the row. For example, with 2 restrictions, completing row 2 creates restriction 2,
// renames that row and adds a fresh "<New>" at row 3.
void TRoleEventDialog::RestrictionFieldChanged() {
    const int row = fRestrictions->currentRow();
    if (fLoading || row < 0)
        return;
    const int relation = fRelation->currentIndex();
    const int group = fGroup->currentIndex();
    if (relation < 0 || group < 0 || (fCount->currentIndex() < 0 && relation != rtAllorNone))
        return;
    TRestriction* r = row < int(fScratch->Restrictions.size()) ? fScratch->Restrictions[row].get()
                                                               : fScratch->AddRestriction();
    r->RestrictionType = TRestrictionType(relation);
    r->Count = std::max(ComboNumber(fCount), 0);
    r->Group = fGroups[group];
    fLoading = true;
    fRestrictions->item(row)->setText(r->FormattedName());
    if (row == fRestrictions->count() - 1)
        fRestrictions->addItem(kNewLine);
    fLoading = false;
}

// The "<New>" row cannot be deleted. The same row index stays selected if it still exists,
// otherwise the new last restriction is; with none left, row 0 ("<New>") is selected. For example,
// deleting row 2 of 3 selects row 1.
void TRoleEventDialog::DeleteRestriction() {
    const int row = fRestrictions->currentRow();
    if (row < 0 || row >= int(fScratch->Restrictions.size()))
        return;
    fScratch->Restrictions.erase(fScratch->Restrictions.begin() + row);
    const int last = int(fScratch->Restrictions.size()) - 1;
    // The fields are then reloaded for whatever row is now selected.
    RebuildRestrictionList(row <= last ? row : std::max(last, 0));
    RestrictionSelected();
}

// The current text is the starting path; a cancelled file dialog returns an empty string and
// leaves the text as it was.
void TRoleEventDialog::FindAttachment() {
    // Files without an extension are common here, so the filter shows every file.
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Find File to Attach"),
                                     fAttachment->text(), QStringLiteral("All Files (*)"));
    if (!file.isEmpty())
        fAttachment->setText(file);
}

// This repeats the check behind the button's enabled state. The pattern is edited in the roster
// directly, and cancelling this dialog does not undo it.
void TRoleEventDialog::EditEvent() {
    if (fEntries.size() == 1 && fEntries.front()->Event != nullptr)
        EditDatePattern(this, fRoster, *fEntries.front()->Event);
}

void TRoleEventDialog::EditScratchRates() {
    if (EditRates(this, fScratch->Cost))
        ShowRatesState(fRates, fScratch->Cost);
}

// The scratch is first brought up to date from the controls; restrictions and cost are already in
// it. Then it is copied into each entry, and each entry's own Event is restored after the copy, so
// one scratch can serve several events.
bool TRoleEventDialog::Accept() {
    TValidRoleEvent& e = *fScratch;
    // A value from the file outside the offered range stays as it was.
    for (auto [combo, field] : {std::pair{fMin, &e.MinRequired}, std::pair{fMax, &e.MaxRequired},
                                std::pair{fConsecutive, &e.Consecutive}}) {
        if (combo->currentIndex() >= 0)
            *field = ComboNumber(combo);
    }
    e.ConsecutiveUnits = TConsecutiveUnits(fUnits->currentIndex());
    e.EnforceConsecutive = fStrictly->isChecked();
    e.TreatGroupAsUnit = fTreatGroup->isChecked();
    e.RoundRobin = fRoundRobin->isChecked();
    e.AutoNumber = fAutoNumber->isChecked();
    e.Secondary = fSecondary->isChecked();
    e.ReminderMessage = fReminder->toPlainText();
    e.ReminderAttachment = fAttachment->text();
    for (TValidRoleEvent* entry : fEntries) {
        TDatePattern* own = entry->Event;
        entry->AssignFrom(fScratch.get());
        entry->Event = own;
    }
    fRole.SetDates(nullptr);
    return true;
}

// An empty list is refused without showing the dialog. Otherwise the result is true only when the
// user presses OK.
bool EditRoleEvents(QWidget* parent, TRoster& roster, TRole& role,
                    const std::vector<TValidRoleEvent*>& entries) {
    if (entries.empty())
        return false;
    TRoleEventDialog dialog(roster, role, entries, parent);
    return dialog.exec() == QDialog::Accepted;
}
