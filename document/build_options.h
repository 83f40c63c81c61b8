#pragma once

#include <QString>
#include <array>

#include "foundation/captions.h"

class TGlobalIO;

// The orderings Auto Fill may use to pick among candidates of equal score.
enum TChoice : int {
    cbCombinedScore,
    cbTargetPercent,
    cbRoleUsageAll,
    cbLastSelDate,
    cbPossibleEvents,
    cbZeroUsage,
    cbPersonUsage,
    cbRoleUsagePeriod,
    cbUsageScore,
    cbEventPriority
};

struct TOptimisePref {
    TOptimiseType OptimiseType = otVacancies;
    bool Enabled = false;
    bool operator==(const TOptimisePref&) const = default;
};

struct TChoicePref {
    TChoice Choice = cbCombinedScore;
    bool Enabled = false;
    bool operator==(const TChoicePref&) const = default;
};

using TOptimisePrefs = std::array<TOptimisePref, 5>;
using TChoicePrefs = std::array<TChoicePref, 10>;

// Options of Auto Fill, stored with the roster. A default-constructed record holds the values of
// a new document.
struct TBuildOptions {
    TOptimisePrefs OptimisePrefs = {{{otVacancies, true},
                                     {otAssociations, true},
                                     {otUsage, true},
                                     {otParticipation, false},
                                     {otCosts, false}}};
    bool StopOnIteration = true;
    bool StopOnTime = true;
    bool StopOnNoChange = true;
    bool StopOnUsage = false;
    bool StopOnConstraints = false;
    int IterationLimit = 20;
    int TimeLimit = 300; // seconds
    int NoChangeLimit = 50;
    int ConstraintsLimit = 0;
    double UsageLimit = 0;
    double UsageScoreMax = 5;
    double ConstraintScoreMax = 3;
    bool RandomiseUsageFactor = true;
    int LookBackDays = 0; // 0..3000
    bool LookBackVisible = false;
    double PreferencePower = 1;
    bool RandomRoleOrder = false;
    bool RememberRandomRoleOrder = false;
    TChoicePrefs Choices = {{{cbCombinedScore, true},
                             {cbTargetPercent, true},
                             {cbRoleUsageAll, true},
                             {cbLastSelDate, true},
                             {cbPossibleEvents, true},
                             {cbZeroUsage, false},
                             {cbPersonUsage, false},
                             {cbRoleUsagePeriod, false},
                             {cbUsageScore, false},
                             {cbEventPriority, false}}};
    int Algorithm = 0;
    bool IgnoreConstraints = false;
    bool NonFixedUsageEventWeighted = false;
    double NonFixedExcessTolerance = 1;
    bool AutoCalcLBD = false;
    bool HeuristicsEnabled = true;
    double XStartTime = 99999;

    bool operator==(const TBuildOptions&) const = default;

    // Enabled of the preference of that type; false when no pair has it.
    bool GetPref(TOptimiseType type) const;
    void SetPref(TOptimiseType type, bool value);

    // Writes the BuildOptions element.
    void Save(TGlobalIO& io) const;
    // Reads the lines of the BuildOptions element up to its closing line.
    void Load(TGlobalIO& io);
};

// "0;T;1;F;..." texts: each pair the number, ";", T or F, ";".
QString OptimisePrefsText(const TOptimisePrefs& prefs);
QString ChoicesText(const TChoicePrefs& choices);
// A pair whose number part is empty becomes (its position, false); a number that does not
// convert raises EConvertError.
void ReadOptimisePrefs(const QString& text, TOptimisePrefs& prefs);
void ReadChoices(const QString& text, TChoicePrefs& choices);
