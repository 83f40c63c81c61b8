#include "app/gui/schedule_history.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "app/gui/auto_fill_command.h"
#include "document/roster.h"
#include "domain/role.h"

namespace {

// Entries of one role's Auto Fill Undo stack that belong to a step: on the stack while the
// step is in one of its states, held by the step while it is in the other.
struct TEngineEntries {
    int RoleID = 0;
    int Count = 0;
    std::vector<TSlotsBackup> Held;
};

class TScheduleStep : public QUndoCommand {
public:
    // onStackWhenDone: the entries are on the engine's stacks while the step is done (a run
    // left them there) rather than while it is undone (a step back took them off).
    TScheduleStep(TScheduleHistory& history, const QString& text, TScheduleChange change,
                  std::vector<TEngineEntries> entries = {}, bool onStackWhenDone = true)
        : QUndoCommand(text), fHistory(history), fChange(std::move(change)),
          fEntries(std::move(entries)), fOnStackWhenDone(onStackWhenDone) {}

    // The engine's stacks first: the display that follows the change asks them whether the
    // engine's Undo has anything left.
    void undo() override {
        MoveEntries(!fOnStackWhenDone);
        fHistory.ApplyChange(fChange, false);
    }

    void redo() override {
        // Pushing the step redoes it: it has just happened.
        if (fPushed) {
            fPushed = false;
            return;
        }
        MoveEntries(fOnStackWhenDone);
        fHistory.ApplyChange(fChange, true);
    }

private:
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
    bool fPushed = true;
};

} // namespace

TScheduleHistory::TScheduleHistory(QObject* parent)
    : QObject(parent), fStack(new QUndoStack(this)) {}

TScheduleHistory::~TScheduleHistory() = default;

void TScheduleHistory::SetRoster(TRoster* roster) {
    fRoster = roster;
    Clear();
}

void TScheduleHistory::Clear() {
    fStack->clear();
    fDepth = 0;
    fBefore.reset();
    fIds.clear();
}

void TScheduleHistory::Begin() {
    if (fDepth++ == 0 && fRoster)
        fBefore.emplace(*fRoster);
}

bool TScheduleHistory::End(const QString& text) {
    if (fDepth == 0 || --fDepth > 0 || !fBefore || fRoster == nullptr)
        return false;
    TScheduleChange change(*fBefore, TScheduleState(*fRoster));
    fBefore.reset();
    if (change.Empty())
        return false;
    fStack->push(new TScheduleStep(*this, text, std::move(change)));
    return true;
}

bool TScheduleHistory::RecordAutoFill(const QString& text, const std::function<bool()>& run) {
    if (fRoster == nullptr || fDepth > 0)
        return run();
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
    if (!change.Empty() || !entries.empty())
        fStack->push(new TScheduleStep(*this, text, std::move(change), std::move(entries)));
    return ran;
}

bool TScheduleHistory::StepBackAutoFill() {
    if (fRoster == nullptr || fDepth > 0 || !fRoster->Roles->CanUndo())
        return false;
    const TScheduleState before(*fRoster);
    std::vector<TEngineEntries> entries;
    for (TRole* role : fRoster->Roles->Items()) {
        if (!role->UndoStack.empty())
            entries.push_back({role->IDX, 1, {role->UndoStack.back()}});
    }
    if (!RunUndoAutoFill(*fRoster))
        return false;
    TScheduleChange change(before, TScheduleState(*fRoster));
    fStack->push(new TScheduleStep(*this, QStringLiteral("Auto Fill step back"), std::move(change),
                                   std::move(entries), false));
    return true;
}

void TScheduleHistory::ApplyChange(const TScheduleChange& change, bool forward) {
    if (fRoster == nullptr)
        return;
    change.Apply(*fRoster, forward, fIds);
    emit Applied();
}
