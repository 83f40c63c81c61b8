/*
 * Records hand edits and Auto Fill runs of the schedule as steps on a QUndoStack, each keeping
 * only a before-and-after change of the roster's schedule state. Begin and End nest by depth: the
 * outermost Begin snapshots the state, and its End turns the difference into one step, together
 * with any roles and role members made since TrackRolesAndMembers. RecordAutoFill and
 * StepBackAutoFill make steps that also carry entries of the engine's per-role UndoStack, moving
 * them off a role's stack or back on as the step is undone and redone. Steps change the roster
 * only through ApplyChange, RemoveMade and Remake, and the Applied signal tells the display.
 */
#include "app/gui/schedule_history.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "app/gui/auto_fill_command.h"
#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"

namespace {

// Entries of one role's Auto Fill Undo stack that belong to a step: on the stack while the
// step is in one of its states, held by the step while it is in the other.
struct TEngineEntries {
    // Looked up again at each move, so a role that is gone by then is skipped.
    int RoleID = 0;
    // How many entries, counted from the top of the role's stack, the step moves.
    int Count = 0;
    // The entries while they are off the stack, bottom first; empty while they are on it.
    std::vector<TSlotsBackup> Held;
};

// One undoable step: its schedule change, the engine entries it moves, and the roles and members
// it made.
class TScheduleStep : public QUndoCommand {
public:
    // onStackWhenDone: the entries are on the engine's stacks while the step is done (a run
    // left them there) rather than while it is undone (a step back took them off).
    TScheduleStep(TScheduleHistory& history, const QString& text, TScheduleChange change,
                  std::vector<TEngineEntries> entries = {}, bool onStackWhenDone = true,
                  TMadeStructure made = {})
        : QUndoCommand(text), fHistory(history), fChange(std::move(change)),
          fEntries(std::move(entries)), fOnStackWhenDone(onStackWhenDone),
          fMade(std::move(made)) {}

    // The engine's stacks first: the display that follows the change asks them whether the
    // engine's Undo has anything left.
    void undo() override {
        // A run step (onStackWhenDone true) takes its entries off on undo; a step back puts what
        // the engine discarded back on.
        MoveEntries(!fOnStackWhenDone);
        if (fMade.Empty()) {
            fHistory.ApplyChange(fChange, false);
            return;
        }
        // The cells go first (they are the made roles' only slots and hold the made members);
        // the display hears of it only once the roles are gone, so it never shows a dead one.
        fHistory.ApplyChange(fChange, false, false);
        fHistory.RemoveMade(fMade);
        fHistory.Notify();
    }

    // Redo puts the entries back on their stacks and remakes the made roles and members before the
    // cells, since the cells name them.
    void redo() override {
        // Pushing the step redoes it: it has just happened.
        if (fPushed) {
            fPushed = false;
            return;
        }
        MoveEntries(fOnStackWhenDone);
        fHistory.Remake(fMade);
        fHistory.ApplyChange(fChange, true);
    }

private:
    // onStack true appends Held to the role's stack and empties Held; false moves the top Count
    // entries into Held. With Count 3 and a stack of 5, the entries at 2, 3 and 4 move, in order,
    // and the stack keeps 2.
    void MoveEntries(bool onStack) {
        TRoster* roster = fHistory.Roster();
        if (roster == nullptr)
            return;
        for (TEngineEntries& e : fEntries) {
            TRole* role = roster->Roles->FindIndex(e.RoleID);
            if (role == nullptr)
                continue;
            std::vector<TSlotsBackup>& stack = role->UndoStack;
            if (onStack) {
                stack.insert(stack.end(), std::make_move_iterator(e.Held.begin()),
                             std::make_move_iterator(e.Held.end()));
                e.Held.clear();
            } else {
                // A stack holding fewer than Count entries gives up all it has, never more.
                const auto n = std::min<std::size_t>(std::size_t(e.Count), stack.size());
                e.Held.assign(std::make_move_iterator(stack.end() - std::ptrdiff_t(n)),
                              std::make_move_iterator(stack.end()));
                stack.resize(stack.size() - n);
            }
        }
    }

    TScheduleHistory& fHistory;
    TScheduleChange fChange;
    std::vector<TEngineEntries> fEntries;
    bool fOnStackWhenDone;
    TMadeStructure fMade;
    // True until the first redo, the one push makes.
    bool fPushed = true;
};

} // namespace

// The stack is a child of this object and goes with it.
TScheduleHistory::TScheduleHistory(QObject* parent)
    : QObject(parent), fStack(new QUndoStack(this)) {}

TScheduleHistory::~TScheduleHistory() = default;

void TScheduleHistory::SetRoster(TRoster* roster) {
    fRoster = roster;
    Clear();
}

// Also drops the snapshot of an open step and its depth, so a pending End then returns false.
void TScheduleHistory::Clear() {
    fStack->clear();
    fDepth = 0;
    fBefore.reset();
    fKnown.reset();
    fIds.clear();
}

// Only the outermost Begin snapshots; without a roster there is no snapshot, and that step's End
// keeps nothing.
void TScheduleHistory::Begin() {
    if (fDepth++ == 0 && fRoster)
        fBefore.emplace(*fRoster);
}

// False for an End without Begin, an inner End, or no snapshot or roster; only the outermost End
// can push a step.
bool TScheduleHistory::End(const QString& text) {
    if (fDepth == 0 || --fDepth > 0 || !fBefore || fRoster == nullptr)
        return false;
    TScheduleChange change(*fBefore, TScheduleState(*fRoster));
    fBefore.reset();
    TMadeStructure made;
    // A role is new when its IDX was not known; a member when its (role, member) pair was not, so
    // every member of a new role counts as made too. A missing person or event is kept as 0.
    if (fKnown) {
        for (TRole* role : fRoster->Roles->Items()) {
            if (!fKnown->Roles.count(role->IDX))
                made.Roles.push_back({role->IDX, role->Name()});
            for (TRoleMember* rm : role->RoleMembers->Items()) {
                if (fKnown->Members.count({role->IDX, rm->IDX}))
                    continue;
                made.Members.push_back({role->IDX, rm->IDX, rm->Person() ? rm->Person()->IDX : 0,
                                        rm->Event() ? rm->Event()->IDX : 0});
            }
        }
        fKnown.reset();
    }
    // A step with no change and nothing made is not pushed.
    if (change.Empty() && made.Empty())
        return false;
    fStack->push(new TScheduleStep(*this, text, std::move(change), {}, true, std::move(made)));
    return true;
}

// Does nothing outside a step; a second call replaces what the first one knew.
void TScheduleHistory::TrackRolesAndMembers() {
    if (fDepth == 0 || fRoster == nullptr)
        return;
    TKnown known;
    for (TRole* role : fRoster->Roles->Items()) {
        known.Roles.insert(role->IDX);
        for (TRoleMember* rm : role->RoleMembers->Items())
            known.Members.insert({role->IDX, rm->IDX});
    }
    fKnown = std::move(known);
}

// Members go first, then roles, each in the reverse order of making; any already gone are skipped.
void TScheduleHistory::RemoveMade(const TMadeStructure& made) {
    if (fRoster == nullptr)
        return;
    for (auto m = made.Members.rbegin(); m != made.Members.rend(); ++m) {
        TRole* role = fRoster->Roles->FindIndex(m->RoleID);
        if (TRoleMember* rm = role ? role->RoleMembers->FindIndex(m->MemberID) : nullptr)
            role->RemoveMember(rm);
    }
    for (auto r = made.Roles.rbegin(); r != made.Roles.rend(); ++r) {
        if (TRole* role = fRoster->Roles->FindIndex(r->ID))
            fRoster->Roles->Delete(fRoster->Roles->IndexOf(role));
    }
}

// Roles come back first so their members can find them; existing ones are left alone, and a member
// whose person is gone is not remade.
void TScheduleHistory::Remake(const TMadeStructure& made) {
    if (fRoster == nullptr)
        return;
    for (const TMadeStructure::TMadeRole& r : made.Roles) {
        if (fRoster->Roles->FindIndex(r.ID) == nullptr)
            fRoster->Roles->AddItem(r.ID)->SetName(r.Name);
    }
    for (const TMadeStructure::TMadeMember& m : made.Members) {
        TRole* role = fRoster->Roles->FindIndex(m.RoleID);
        TPerson* person = fRoster->Personnel->FindIndex(m.PersonID);
        if (role == nullptr || person == nullptr || role->RoleMembers->FindIndex(m.MemberID))
            continue;
        TRoleMember* rm = role->RoleMembers->AddItem(m.MemberID);
        rm->SetEvent(m.EventID ? fRoster->Patterns->FindIndex(m.EventID) : nullptr);
        rm->SetPerson(person);
    }
}

// Inside an open step, or without a roster, the run is not a step of its own: its change lands in
// the outer step, and no engine entries are tracked.
bool TScheduleHistory::RecordAutoFill(const QString& text, const std::function<bool()>& run) {
    if (fRoster == nullptr || fDepth > 0)
        return run();
    // Stack sizes before the run; a role made by the run counts from 0. A stack of 2 that ends at
    // 5 gives an entry with Count 3.
    std::unordered_map<int, std::size_t> sizes;
    for (TRole* role : fRoster->Roles->Items())
        sizes[role->IDX] = role->UndoStack.size();
    const TScheduleState before(*fRoster);
    const bool ran = run();
    TScheduleChange change(before, TScheduleState(*fRoster));
    std::vector<TEngineEntries> entries;
    for (TRole* role : fRoster->Roles->Items()) {
        const auto found = sizes.find(role->IDX);
        const std::size_t was = found == sizes.end() ? 0 : found->second;
        if (role->UndoStack.size() > was)
            entries.push_back({role->IDX, int(role->UndoStack.size() - was), {}});
    }
    // Pushed whenever something changed, even when run returned false.
    if (!change.Empty() || !entries.empty())
        fStack->push(new TScheduleStep(*this, text, std::move(change), std::move(entries)));
    return ran;
}

// Before the engine's Undo, each role with entries has its top entry copied as Count 1, held by
// the step; the step has its entries off the stacks while done (onStackWhenDone false), so undoing
// it puts them back.
bool TScheduleHistory::StepBackAutoFill() {
    if (fRoster == nullptr || fDepth > 0 || !fRoster->Roles->CanUndo())
        return false;
    const TScheduleState before(*fRoster);
    std::vector<TEngineEntries> entries;
    for (TRole* role : fRoster->Roles->Items()) {
        if (!role->UndoStack.empty())
            entries.push_back({role->IDX, 1, {role->UndoStack.back()}});
    }
    // A failed engine Undo leaves no step.
    if (!RunUndoAutoFill(*fRoster))
        return false;
    TScheduleChange change(before, TScheduleState(*fRoster));
    fStack->push(new TScheduleStep(*this, QStringLiteral("Auto Fill step back"), std::move(change),
                                   std::move(entries), false));
    return true;
}

// notify false lets undo remove made roles before the display hears of the change.
void TScheduleHistory::ApplyChange(const TScheduleChange& change, bool forward, bool notify) {
    if (fRoster == nullptr)
        return;
    change.Apply(*fRoster, forward, fIds);
    if (notify)
        emit Applied();
}
