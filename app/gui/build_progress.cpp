/*
 * Shows an Auto Fill run in a non-modal, stay-on-top window and turns the roster's last scores
 * into display rows. StartRun resets every field and chooses what the main bar measures. ShowPass,
 * ShowRole and ShowBestScores update the window as passes go by. Finish either hides the window or
 * leaves the message up with Stop relabelled Close. fRunning decides whether Stop and closing the
 * window set the stop flag or just hide the window.
 */
#include "app/gui/build_progress.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "document/roster.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

namespace {

QLabel* Value(QWidget* parent, const QString& name) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(name);
    return label;
}

// Truncates the association score toward zero (12.9 gives "12", -3.7 gives "-3"). Shows usage
// times 100 to three places (0.01234 gives "1.234%") and cost with the currency prefix to two
// places.
QPair<QString, QString> ScoreRow(const TRoster& roster, TOptimiseType type) {
    switch (type) {
    case otVacancies:
        return {QStringLiteral("Vacancies"), QString::number(roster.LastVacantSlots)};
    case otAssociations:
        return {QStringLiteral("Association Score"),
                QString::number(static_cast<qint64>(std::trunc(roster.LastAssocScore)))};
    case otUsage:
        return {QStringLiteral("Avg Usage Error"), RealFixed(roster.LastUsage * 100, 3) + u'%'};
    case otParticipation:
        return {QStringLiteral("Total Participants"), QString::number(roster.LastParticipants)};
    case otCosts:
        return {QStringLiteral("Cost"),
                GlobalSettings().CurrencyPrefix + RealFixed(roster.LastCosts, 2)};
    }
    // Reached only for a value outside the enum, which gives an empty row.
    return {};
}

} // namespace

// Lists enabled criteria in preference order, then disabled ones, then any type missing from the
// record, each type once. Costs appear only while costing is on. For example, Usage on, Vacancies
// off, Associations on gives Usage, Associations, Vacancies.
QList<QPair<QString, QString>> BestScoreRows(const TRoster& roster) {
    const bool costing = GlobalSettings().CostingEnabled;
    QList<QPair<QString, QString>> rows;
    bool listed[otCosts + 1] = {};
    auto add = [&](TOptimiseType type) {
        if (type < otVacancies || type > otCosts || listed[type] || (type == otCosts && !costing))
            return;
        listed[type] = true;
        rows.append(ScoreRow(roster, type));
    };
    const TOptimisePrefs& prefs = roster.BuildOptions.OptimisePrefs;
    for (const TOptimisePref& pref : prefs)
        if (pref.Enabled)
            add(pref.OptimiseType);
    for (const TOptimisePref& pref : prefs)
        add(pref.OptimiseType);
    // A record that lost a criterion still shows every row.
    for (int type = otVacancies; type <= otCosts; ++type)
        add(static_cast<TOptimiseType>(type));
    return rows;
}

TfmBuildProgress::TfmBuildProgress(QWidget* parent)
    : TrvoForm(QStringLiteral("fmBuildProgress"), parent) {
    setWindowTitle(QStringLiteral("Progress"));
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    auto* progress = new QGroupBox(QStringLiteral("Auto fill Progress"), this);
    progress->setObjectName(QStringLiteral("grpProgress"));
    fIteration = Value(progress, QStringLiteral("lblIteration"));
    fTime = Value(progress, QStringLiteral("lblTime"));
    fNoChange = Value(progress, QStringLiteral("lblNoChange"));
    fIterationLimit = Value(progress, QStringLiteral("lblIterationLimit"));
    fTimeLimit = Value(progress, QStringLiteral("lblTimeLimit"));
    fNoChangeLimit = Value(progress, QStringLiteral("lblNoChangeLimit"));
    auto* grid = new QGridLayout(progress);
    grid->addWidget(new QLabel(QStringLiteral("Limits"), progress), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Iteration"), progress), 1, 0);
    grid->addWidget(fIteration, 1, 1);
    grid->addWidget(fIterationLimit, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Time (seconds)"), progress), 2, 0);
    grid->addWidget(fTime, 2, 1);
    grid->addWidget(fTimeLimit, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Iterations since last change"), progress), 3, 0);
    grid->addWidget(fNoChange, 3, 1);
    grid->addWidget(fNoChangeLimit, 3, 2);

    auto* best = new QGroupBox(QStringLiteral("Best Scores"), this);
    best->setObjectName(QStringLiteral("grpBestScores"));
    fScores = new QTableWidget(0, 2, best);
    fScores->setObjectName(QStringLiteral("grdBestScores"));
    fScores->horizontalHeader()->setVisible(false);
    fScores->verticalHeader()->setVisible(false);
    fScores->horizontalHeader()->setStretchLastSection(true);
    fScores->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* bestLayout = new QVBoxLayout(best);
    bestLayout->addWidget(fScores);

    fMainBar = new QProgressBar(this);
    fMainBar->setObjectName(QStringLiteral("barMain"));
    fRoleBar = new QProgressBar(this);
    fRoleBar->setObjectName(QStringLiteral("barRole"));
    fRoleBar->setVisible(false);
    fUnique = Value(this, QStringLiteral("lblUnique"));
    auto* unique = new QHBoxLayout;
    unique->addWidget(new QLabel(QStringLiteral("Unique scores"), this));
    unique->addWidget(fUnique);
    unique->addStretch();

    fMessage = new QLabel(this);
    fMessage->setObjectName(QStringLiteral("pnlMessage"));
    fMessage->setWordWrap(true);
    fMessage->setFrameShape(QFrame::Panel);
    fMessage->setVisible(false);
    fStop = new QPushButton(QStringLiteral("Stop"), this);
    fStop->setObjectName(QStringLiteral("btnStop"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress);
    layout->addWidget(best);
    layout->addWidget(fMainBar);
    layout->addWidget(fRoleBar);
    layout->addLayout(unique);
    layout->addWidget(fMessage);
    layout->addWidget(fStop, 0, Qt::AlignRight);

    connect(fStop, &QPushButton::clicked, this, &TfmBuildProgress::StopOrClose);
}

void TfmBuildProgress::StartRun(const TRoster& roster, bool quickFill, int roleCount) {
    const TBuildOptions& bo = roster.BuildOptions;
    fRunning = true;
    fStopPressed = false;
    // The main bar counts iterations for a quick fill or an iteration limit. Failing those it
    // counts passes without change for a no-change limit, and otherwise seconds. The limit is
    // chosen in the same order.
    fByIteration = quickFill || bo.StopOnIteration;
    fByNoChange = !fByIteration && bo.StopOnNoChange;
    const int limit = quickFill            ? 1
                      : bo.StopOnIteration ? bo.IterationLimit
                      : bo.StopOnNoChange  ? bo.NoChangeLimit
                      : bo.StopOnTime      ? bo.TimeLimit
                                           : 0;
    // With no stop condition the range is 0 to 0, which QProgressBar shows as a busy indicator.
    fMainBar->setRange(0, limit);
    fMainBar->setValue(0);
    fRoleBar->setRange(0, roleCount);
    fRoleBar->setValue(0);
    // The limits column shows only the conditions in force. A quick fill shows 1 iteration and
    // blanks the others.
    fIterationLimit->setText(quickFill || bo.StopOnIteration
                                 ? QString::number(quickFill ? 1 : bo.IterationLimit)
                                 : QString());
    fTimeLimit->setText(!quickFill && bo.StopOnTime ? QString::number(bo.TimeLimit) : QString());
    fNoChangeLimit->setText(!quickFill && bo.StopOnNoChange ? QString::number(bo.NoChangeLimit)
                                                            : QString());
    fIteration->setText(QStringLiteral("0"));
    fTime->setText(QStringLiteral("0"));
    fNoChange->setText(QStringLiteral("0"));
    fUnique->setText(QStringLiteral("0"));
    fStop->setText(QStringLiteral("Stop"));
    fMessage->clear();
    fMessage->setVisible(false);
    ShowBestScores(roster);
}

void TfmBuildProgress::ShowPass(int iteration, double seconds, int noChange, int unique) {
    // Seconds are truncated to whole numbers. The bar value is clipped to its maximum, so pass 12
    // against a limit of 10 shows a full bar.
    const auto whole = static_cast<qint64>(seconds);
    fIteration->setText(QString::number(iteration));
    fTime->setText(QString::number(whole));
    fNoChange->setText(QString::number(noChange));
    fUnique->setText(QString::number(unique));
    const qint64 value = fByIteration ? iteration : fByNoChange ? noChange : whole;
    fMainBar->setValue(static_cast<int>(std::min<qint64>(value, fMainBar->maximum())));
}

void TfmBuildProgress::ShowRole(const QString& text, int step, bool visible) {
    fRoleBar->setVisible(visible);
    fRoleBar->setFormat(text);
    // Clipped to the role count given to StartRun.
    fRoleBar->setValue(std::min(step, fRoleBar->maximum()));
}

void TfmBuildProgress::ShowBestScores(const TRoster& roster) {
    const auto rows = BestScoreRows(roster);
    // Rows are resized to the current list, then every cell is replaced, since the set of rows can
    // change with the costing setting.
    fScores->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        fScores->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        fScores->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
}

// After this, fRunning is false, so Stop or closing the window hides it. An empty message hides it
// at once.
void TfmBuildProgress::Finish(const QString& message) {
    fRunning = false;
    fRoleBar->setVisible(false);
    if (message.isEmpty()) {
        hide();
        return;
    }
    fMessage->setText(message);
    fMessage->setVisible(true);
    fStop->setText(QStringLiteral("Close"));
}

void TfmBuildProgress::StopOrClose() {
    // During a run Stop only sets the flag; the run reads it through StopPressed between steps.
    if (fRunning)
        fStopPressed = true;
    else
        hide();
}

void TfmBuildProgress::closeEvent(QCloseEvent* event) {
    // Closing the window while a run goes on is taken as Stop; the run hides it when it ends.
    if (fRunning) {
        fStopPressed = true;
        event->ignore();
        return;
    }
    TrvoForm::closeEvent(event);
}
