#pragma once

#include "app/gui/rvo_form.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TRoster;

// "Progress": the live state of an Auto Fill run, the best scores so far and the Stop button.
// Non-modal and always on top, so the schedule can be watched while it improves.
class TfmBuildProgress : public TrvoForm {
    Q_OBJECT
public:
    explicit TfmBuildProgress(QWidget* parent = nullptr);

    // Prepares the window for a run: ranges, limits, the Stop button, the message hidden.
    void StartRun(const TRoster& roster, bool quickFill, int roleCount);
    // After a pass: the counters, the main bar and the number of distinct schedules.
    void ShowPass(int iteration, double seconds, int noChange, int unique);
    // Before a role is filled; the role bar only shows when passes are slow.
    void ShowRole(const QString& text, int step, bool visible);
    void ShowBestScores(const TRoster& roster);
    // The end of a run: with a message the window stays with "Close", without one it hides.
    void Finish(const QString& message);

    bool StopPressed() const { return fStopPressed; }
    bool Running() const { return fRunning; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void StopOrClose();

    bool fRunning = false;
    bool fStopPressed = false;
    bool fByIteration = false;
    bool fByNoChange = false;
    QLabel* fIteration;
    QLabel* fTime;
    QLabel* fNoChange;
    QLabel* fIterationLimit;
    QLabel* fTimeLimit;
    QLabel* fNoChangeLimit;
    QTableWidget* fScores;
    QProgressBar* fMainBar;
    QProgressBar* fRoleBar;
    QLabel* fUnique;
    QPushButton* fStop;
    QLabel* fMessage;
};

// The text of the best-scores grid: label and value per row, enabled criteria first.
QList<QPair<QString, QString>> BestScoreRows(const TRoster& roster);
