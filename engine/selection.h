#pragma once

#include <functional>
#include <optional>

#include "document/build_options.h"
#include "foundation/captions.h"
#include "foundation/debug_log.h"
#include "foundation/timing.h"

class TPerson;
class TRoleEventMember;
class TRoleMember;
class TTimeSlot;

// Adds to a timing counter while a diagnostic log is kept, the only place the counters go: the
// scoring functions run millions of times a build, and two clock readings each cost more than
// some of them.
class TLoggedTiming {
public:
    explicit TLoggedTiming(TTimingCounter counter) {
        if (DebugLogKept())
            fTiming.emplace(counter);
    }

private:
    std::optional<TScopedTiming> fTiming;
};

// The date-time of the slot being filled by member selection; 0 outside a selection. Companions
// placed during a selection must pass the usage score, outside one any candidate will do.
double CurrentSelectionDate();
void SetCurrentSelectionDate(double value);

// Weight of an association or role compatibility in a constraint score with scale C
// (ConstraintScoreMax): -C for csNever up to 2C/3 for csStrong, and 5C/3 for csAlways.
double StrengthWeight(TConstraintStrength s, double C);
inline bool PositiveStrength(TConstraintStrength s) {
    return s == csMild || s == csStrong || s == csAlways;
}

// Which of two candidates of a slot is better; a is the best so far, b the challenger (either
// may be null). Ties keep a, so the candidate list's order breaks them. ctrlDown stands for the
// Ctrl key held down, which turns the heuristics off.
TRoleEventMember* ChooseBetween(TTimeSlot* slot, TRoleEventMember* a, TRoleEventMember* b,
                                const TBuildOptions& options, bool ctrlDown);

// How a person came to be placed by member selection.
enum TPlacementKind : int {
    pkSelected,      // the winner of a slot
    pkRun,           // a further slot of the winner's consecutive run
    pkRelatedPerson, // a partner by personal association
    pkRelatedRole,   // the same person in a compatible role
    pkRepair         // a move of the vacancy repair after the passes
};

// Called just before member selection puts a person into a slot, with the member it uses (may
// be null). Follow-on events and preassignments are placed elsewhere and are not reported. For
// tests that check each placement as it happens; costs nothing while unset.
using TPlacementObserver =
    std::function<void(TTimeSlot* slot, TRoleMember* rm, TPerson* person, TPlacementKind kind)>;
void SetPlacementObserver(TPlacementObserver observer);
// Tells the observer, when one is set, of a placement made outside member selection.
void ReportPlacement(TTimeSlot* slot, TRoleMember* rm, TPerson* person, TPlacementKind kind);
