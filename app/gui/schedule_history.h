#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/schedule_change.h"

class QUndoStack;
class TRoster;

// Roles and role members that one step made: its Undo takes them away again and its Redo makes
// them anew under the same identifiers, which the step's cells name. Edits of roles and members
// outside the history clear it, so nothing else can have come to refer to them in between.
struct TMadeStructure {
    struct TMadeRole {
        int ID = 0;
        QString Name;
    };
    struct TMadeMember {
        int RoleID = 0;
        int MemberID = 0;
        int PersonID = 0;
        int EventID = 0;
    };
    std::vector<TMadeRole> Roles;
    std::vector<TMadeMember> Members;
    bool Empty() const { return Roles.empty() && Members.empty(); }
};

// Undo and Redo of the changes to the schedule. Each step keeps only what it changed (the
// cells, locks and comments, as they were before and after), never a copy of the roster.
//
// Auto Fill keeps its own Undo stacks, through which the engine's Undo steps back from the best
// schedule of a run to the schedule before it. The two never disagree about what is on screen:
// a run is one step here and takes the entries it left on the engine's stacks with it when it
// is undone (they come back when it is redone), and each use of the engine's Undo is a step
// here too, which gives the engine's stacks back what it took when it is undone. So the
// engine's Undo always steps back from the schedule on screen, through the run that made it,
// and whatever it discards (hand edits after the run included) comes back with Undo here.
class TScheduleHistory : public QObject {
    Q_OBJECT
public:
    explicit TScheduleHistory(QObject* parent = nullptr);
    ~TScheduleHistory() override;

    // Another document, or the same one loaded again: the history starts empty.
    void SetRoster(TRoster* roster);
    TRoster* Roster() const { return fRoster; }
    QUndoStack* Stack() const { return fStack; }
    void Clear();

    // Everything between the outermost Begin and its End is one step, named by that End;
    // nothing is kept when nothing changed. Inner pairs belong to the outer step.
    void Begin();
    bool End(const QString& text);
    bool Recording() const { return fDepth > 0; }
    // Within a step: the roles and role members made from now until its End belong to the
    // step, so that Undo takes them away too.
    void TrackRolesAndMembers();

    // A whole Auto Fill run (or Quick Fill) as one step; returns what run returned.
    bool RecordAutoFill(const QString& text, const std::function<bool()>& run);
    // The engine's Undo after Auto Fill, as a step of its own. False when there is nothing to
    // step back to.
    bool StepBackAutoFill();

    // Used by the steps: puts the document in the state before (forward false) or after them;
    // notify false leaves telling the display to the caller.
    void ApplyChange(const TScheduleChange& change, bool forward, bool notify = true);
    void RemoveMade(const TMadeStructure& made);
    void Remake(const TMadeStructure& made);
    void Notify() { emit Applied(); }

signals:
    // An Undo or Redo changed the schedule: the display follows.
    void Applied();

private:
    TRoster* fRoster = nullptr;
    QUndoStack* fStack;
    int fDepth = 0;
    std::optional<TScheduleState> fBefore;
    struct TKnown {
        std::set<int> Roles;
        std::set<std::pair<int, int>> Members;
    };
    std::optional<TKnown> fKnown;
    TIdMap fIds;
};

// Makes the code between its creation and its end one step of a history (none: no step).
class TStepScope {
public:
    explicit TStepScope(TScheduleHistory* history) : fHistory(history) {
        if (fHistory)
            fHistory->Begin();
    }
    ~TStepScope() {
        if (fHistory)
            fHistory->End(Text);
    }
    TStepScope(const TStepScope&) = delete;
    TStepScope& operator=(const TStepScope&) = delete;

    // The step's name, as Undo and Redo show it.
    QString Text;

private:
    TScheduleHistory* fHistory;
};
