#pragma once

#include "app/gui/rvo_form.h"
#include "document/build_options.h"
#include "engine/auto_fill.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class TRoster;

// "Auto Fill Parameters": the ranked criteria and the stop conditions of a run. Only "Start"
// stores what was edited.
class TfmBuild : public TrvoForm {
    Q_OBJECT
public:
    TfmBuild(TRoster& roster, TBuildOptions& options, QWidget* parent = nullptr);

    TBuildAnswer Answer() const { return fAnswer; }

    // The criteria as the list shows them, followed by those the list hides (costs while
    // costing is off), so all five stay in the record.
    TOptimisePrefs ListedPrefs() const;

private:
    void FillList(const TOptimisePrefs& prefs);
    void MoveSelected(int delta);
    void SetDefault();
    void OpenOptions();
    void Finish(TBuildAnswer answer);
    void Store();
    void LoadFields();
    void ConnectNumber(QSpinBox* number, QCheckBox* box);

    TRoster& fRoster;
    TBuildOptions& fOptions;
    TBuildAnswer fAnswer = baCancel;
    // Hidden criteria keep their place in the record after the listed ones.
    TOptimisePrefs fShownFrom;
    QListWidget* fCriteria;
    QCheckBox* fStopOnIteration;
    QSpinBox* fIterationLimit;
    QCheckBox* fStopOnTime;
    QSpinBox* fTimeLimit;
    QCheckBox* fStopOnNoChange;
    QSpinBox* fNoChangeLimit;
    QCheckBox* fStopOnUsage;
    QLineEdit* fUsageLimit;
    QCheckBox* fStopOnConstraints;
    QSpinBox* fConstraintsLimit;
};

// Shows the parameter dialog modally on options (the roster's build options).
TBuildAnswer AskBuildParameters(QWidget* parent, TRoster& roster, TBuildOptions& options);
