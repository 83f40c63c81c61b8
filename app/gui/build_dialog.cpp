/*
 * Builds and runs the "Auto Fill Parameters" dialog over a TBuildOptions held by reference. The
 * constructor lays out a ranked list of tickable criteria and the stop conditions, loads them from
 * the options, and only then connects the controls. Quick Fill, Start and Cancel all end in
 * Finish, and only Start writes the edits back through Store. The list may hide criteria, so
 * ListedPrefs rebuilds a full record from the visible rows plus fShownFrom, the record the list
 * was last filled from. AskBuildParameters shows the dialog modally and maps a rejection to
 * baCancel.
 */
#include "app/gui/build_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/gui/options_dialog.h"
#include "document/roster.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

namespace {

// Upper bound for every spin box made by Number.
constexpr int kNumberMax = 999999;
// Parsed by ReadOptimisePrefs when Set Default is pressed.
const QString kDefaultPrefs = QStringLiteral("0;T;1;T;2;T;3;F;4;F;");

// This range is also the index range of the seen, placed and listed arrays sized otCosts + 1, so
// the check guards their indexing.
bool ValidType(int type) {
    return type >= otVacancies && type <= otCosts;
}

QSpinBox* Number(QWidget* parent, const QString& name, int step) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, kNumberMax);
    box->setSingleStep(step);
    return box;
}

QCheckBox* Tick(QWidget* parent, const QString& name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

TfmBuild::TfmBuild(TRoster& roster, TBuildOptions& options, QWidget* parent)
    : TrvoForm(QStringLiteral("fmBuild"), parent), fRoster(roster), fOptions(options),
      fShownFrom(options.OptimisePrefs) {
    setWindowTitle(QStringLiteral("Auto Fill Parameters"));

    auto* optimisation = new QGroupBox(QStringLiteral("Optimisation"), this);
    optimisation->setObjectName(QStringLiteral("grpOptimisation"));
    optimisation->setToolTip(QStringLiteral("Use the up/down arrows and tick-boxes to select what "
                                            "to optimise in what priority during AutoFill"));
    fCriteria = new QListWidget(optimisation);
    fCriteria->setObjectName(QStringLiteral("lstCriteria"));
    auto* up = new QToolButton(optimisation);
    up->setObjectName(QStringLiteral("btnUp"));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(optimisation);
    down->setObjectName(QStringLiteral("btnDown"));
    down->setArrowType(Qt::DownArrow);
    auto* setDefault = new QPushButton(QStringLiteral("Set Default"), optimisation);
    setDefault->setObjectName(QStringLiteral("btnSetDefault"));
    setDefault->setAutoDefault(false);
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(up);
    arrows->addWidget(down);
    arrows->addStretch();
    auto* optimisationLayout = new QGridLayout(optimisation);
    optimisationLayout->addWidget(fCriteria, 0, 0);
    optimisationLayout->addLayout(arrows, 0, 1);
    optimisationLayout->addWidget(setDefault, 1, 0, 1, 2, Qt::AlignLeft);

    auto* terminate = new QGroupBox(QStringLiteral("Terminate when... "), this);
    terminate->setObjectName(QStringLiteral("grpTerminate"));
    fStopOnIteration =
        Tick(terminate, QStringLiteral("chkStopOnIteration"), QStringLiteral("Iterations exceed"));
    fIterationLimit = Number(terminate, QStringLiteral("edtIterationLimit"), 5);
    fStopOnTime = Tick(terminate, QStringLiteral("chkStopOnTime"), QStringLiteral("Time exceeds"));
    fTimeLimit = Number(terminate, QStringLiteral("edtTimeLimit"), 15);
    fStopOnNoChange = Tick(terminate, QStringLiteral("chkStopOnNoChange"),
                           QStringLiteral("No improvement after"));
    fNoChangeLimit = Number(terminate, QStringLiteral("edtNoChangeLimit"), 5);
    fStopOnUsage =
        Tick(terminate, QStringLiteral("chkStopOnUsage"), QStringLiteral("Usage error less than"));
    fUsageLimit = new QLineEdit(terminate);
    fUsageLimit->setObjectName(QStringLiteral("edtUsageLimit"));
    fUsageLimit->setMaxLength(8);
    // Accepts one digit, optionally followed by '.' or ',' and up to six digits, such as "0.25" or
    // "1,5". At most that is eight characters, which matches setMaxLength(8).
    fUsageLimit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d([.,]\\d{0,6})?")), fUsageLimit));
    fStopOnConstraints = Tick(terminate, QStringLiteral("chkStopOnConstraints"),
                              QStringLiteral("Constraint satisfaction exceeds"));
    fConstraintsLimit = Number(terminate, QStringLiteral("edtConstraintsLimit"), 1);
    auto* terminateLayout = new QGridLayout(terminate);
    terminateLayout->addWidget(fStopOnIteration, 0, 0);
    terminateLayout->addWidget(fIterationLimit, 0, 1);
    terminateLayout->addWidget(fStopOnTime, 1, 0);
    terminateLayout->addWidget(fTimeLimit, 1, 1);
    terminateLayout->addWidget(new QLabel(QStringLiteral("seconds "), terminate), 1, 2);
    terminateLayout->addWidget(fStopOnNoChange, 2, 0);
    terminateLayout->addWidget(fNoChangeLimit, 2, 1);
    terminateLayout->addWidget(new QLabel(QStringLiteral("iterations"), terminate), 2, 2);
    terminateLayout->addWidget(fStopOnUsage, 3, 0);
    terminateLayout->addWidget(fUsageLimit, 3, 1);
    terminateLayout->addWidget(fStopOnConstraints, 4, 0);
    terminateLayout->addWidget(fConstraintsLimit, 4, 1);

    auto* quickFill = new QPushButton(QStringLiteral("Quick Fill"), this);
    quickFill->setObjectName(QStringLiteral("btnQuickFill"));
    quickFill->setToolTip(QStringLiteral("Single build (F9)"));
    quickFill->setShortcut(QKeySequence(Qt::Key_F9));
    auto* optionsButton = new QPushButton(QStringLiteral("Options"), this);
    optionsButton->setObjectName(QStringLiteral("btnOptions"));
    auto* start = new QPushButton(QStringLiteral("Start"), this);
    start->setObjectName(QStringLiteral("btnStart"));
    start->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {quickFill, optionsButton, cancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(quickFill);
    buttons->addWidget(optionsButton);
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(optimisation);
    layout->addWidget(terminate);
    layout->addLayout(buttons);

    // Values are loaded before the connections below exist. Otherwise loading a positive limit
    // with its condition unticked would fire ConnectNumber's handler and tick it.
    FillList(options.OptimisePrefs);
    LoadFields();

    ConnectNumber(fIterationLimit, fStopOnIteration);
    ConnectNumber(fTimeLimit, fStopOnTime);
    ConnectNumber(fNoChangeLimit, fStopOnNoChange);
    ConnectNumber(fConstraintsLimit, fStopOnConstraints);
    // Text that fails to convert leaves value at 0. Unlike the spin boxes, emptying or zeroing
    // this field never unticks its condition.
    connect(fUsageLimit, &QLineEdit::textEdited, this, [this](const QString& text) {
        double value = 0;
        try {
            value = RealFromText(text);
        } catch (const EConvertError&) {
        }
        if (value > 0)
            fStopOnUsage->setChecked(true);
    });
    connect(up, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
    connect(down, &QToolButton::clicked, this, [this] { MoveSelected(1); });
    connect(setDefault, &QPushButton::clicked, this, &TfmBuild::SetDefault);
    connect(optionsButton, &QPushButton::clicked, this, &TfmBuild::OpenOptions);
    // Quick Fill accepts without Store, so edits made before pressing it are not kept.
    connect(quickFill, &QPushButton::clicked, this, [this] { Finish(baQuickFill); });
    connect(start, &QPushButton::clicked, this, [this] { Finish(baStart); });
    connect(cancel, &QPushButton::clicked, this, [this] { Finish(baCancel); });
}

void TfmBuild::LoadFields() {
    fStopOnIteration->setChecked(fOptions.StopOnIteration);
    fIterationLimit->setValue(fOptions.IterationLimit);
    fStopOnTime->setChecked(fOptions.StopOnTime);
    fTimeLimit->setValue(fOptions.TimeLimit);
    fStopOnNoChange->setChecked(fOptions.StopOnNoChange);
    fNoChangeLimit->setValue(fOptions.NoChangeLimit);
    fStopOnUsage->setChecked(fOptions.StopOnUsage);
    fUsageLimit->setText(RealText(fOptions.UsageLimit));
    fStopOnConstraints->setChecked(fOptions.StopOnConstraints);
    fConstraintsLimit->setValue(fOptions.ConstraintsLimit);
}

// Setting a box to 0 likewise unticks its condition.
void TfmBuild::ConnectNumber(QSpinBox* number, QCheckBox* box) {
    // Typing a limit is taken as wanting it: a positive number ticks its condition.
    connect(number, &QSpinBox::valueChanged, box, [box](int value) { box->setChecked(value > 0); });
}

// Drops out-of-range types, repeats of a type, and costs while costing is off. For example, Usage,
// Usage, Costs with costing off gives one row, Usage. Each row keeps its type in Qt::UserRole for
// ListedPrefs.
void TfmBuild::FillList(const TOptimisePrefs& prefs) {
    fShownFrom = prefs;
    const bool costing = GlobalSettings().CostingEnabled;
    bool seen[otCosts + 1] = {};
    fCriteria->clear();
    for (const TOptimisePref& pref : prefs) {
        const int type = pref.OptimiseType;
        if (!ValidType(type) || seen[type] || (type == otCosts && !costing))
            continue;
        seen[type] = true;
        auto* item = new QListWidgetItem(OptimiseTypeCaption(pref.OptimiseType), fCriteria);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(pref.Enabled ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, type);
    }
    // Selects the first row so the arrow buttons work straight away.
    if (fCriteria->count() > 0)
        fCriteria->setCurrentRow(0);
}

TOptimisePrefs TfmBuild::ListedPrefs() const {
    // Copying fShownFrom fixes the result's size; the loops below overwrite entries in place and
    // stop at that size, so the record never grows.
    TOptimisePrefs result = fShownFrom;
    bool placed[otCosts + 1] = {};
    size_t n = 0;
    // Visible rows fill the first entries in list order, with their ticks.
    for (int row = 0; row < fCriteria->count() && n < result.size(); ++row) {
        const QListWidgetItem* item = fCriteria->item(row);
        const int type = item->data(Qt::UserRole).toInt();
        result[n++] = {static_cast<TOptimiseType>(type), item->checkState() == Qt::Checked};
        placed[type] = true;
    }
    // Criteria the list does not show keep their ticks, after the shown ones.
    for (int type = otVacancies; type <= otCosts && n < result.size(); ++type) {
        if (placed[type])
            continue;
        bool enabled = false;
        for (const TOptimisePref& pref : fShownFrom) {
            if (pref.OptimiseType == type) {
                enabled = pref.Enabled;
                break;
            }
        }
        result[n++] = {static_cast<TOptimiseType>(type), enabled};
    }
    return result;
}

// delta is -1 for up and +1 for down. No selection, or a move past either end, does nothing.
void TfmBuild::MoveSelected(int delta) {
    const int row = fCriteria->currentRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= fCriteria->count())
        return;
    QListWidgetItem* item = fCriteria->takeItem(row);
    fCriteria->insertItem(target, item);
    // Keeps the moved item selected, so repeated clicks carry it further.
    fCriteria->setCurrentRow(target);
}

void TfmBuild::SetDefault() {
    TOptimisePrefs prefs;
    // Only refills the list; the defaults reach the options only if Start is then pressed.
    ReadOptimisePrefs(kDefaultPrefs, prefs);
    FillList(prefs);
}

void TfmBuild::OpenOptions() {
    // Captured before the options dialog, so the current order and ticks survive the refill. The
    // refill reapplies the costing filter.
    const TOptimisePrefs current = ListedPrefs();
    if (ShowOptionsDialog(this, fRoster, QStringLiteral("Auto Fill")))
        FillList(current); // costing may have been switched on or off
}

// fAnswer is set before the dialog closes, so Answer() reads it after exec returns.
void TfmBuild::Finish(TBuildAnswer answer) {
    fAnswer = answer;
    if (answer == baStart)
        Store();
    if (answer == baCancel)
        reject();
    else
        accept();
}

void TfmBuild::Store() {
    fOptions.OptimisePrefs = ListedPrefs();
    fOptions.StopOnIteration = fStopOnIteration->isChecked();
    fOptions.IterationLimit = fIterationLimit->value();
    fOptions.StopOnTime = fStopOnTime->isChecked();
    fOptions.TimeLimit = fTimeLimit->value();
    fOptions.StopOnNoChange = fStopOnNoChange->isChecked();
    fOptions.NoChangeLimit = fNoChangeLimit->value();
    fOptions.StopOnUsage = fStopOnUsage->isChecked();
    // RealFromText throws EConvertError on text it cannot read; catching it keeps the previous
    // UsageLimit.
    try {
        fOptions.UsageLimit = RealFromText(fUsageLimit->text());
    } catch (const EConvertError&) {
        // An emptied field leaves the old limit.
    }
    fOptions.StopOnConstraints = fStopOnConstraints->isChecked();
    fOptions.ConstraintsLimit = fConstraintsLimit->value();
}

TBuildAnswer AskBuildParameters(QWidget* parent, TRoster& roster, TBuildOptions& options) {
    TfmBuild dialog(roster, options, parent);
    // Closing the window without a button press is also a rejection and gives baCancel.
    if (dialog.exec() == QDialog::Rejected)
        return baCancel;
    return dialog.Answer();
}
