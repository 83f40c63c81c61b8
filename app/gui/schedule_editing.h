#pragma once

#include <QString>
#include <QStringList>
#include <Qt>
#include <vector>

#include "app/gui/drag_data.h"
#include "domain/date_rec.h"
#include "foundation/settings.h"

class TActivity;
class TDatePattern;
class TOccupant;
class TPerson;
class TRole;
class TRoleMember;
class TRoster;
class TScheduleHistory;
class TTimeSlot;

// One cell of the names grid: a role on one occurrence of an event. Its slot may not exist yet.
struct TScheduleCell {
    TRole* Role = nullptr;
    TDateRec Date;
};

// What an editing step did.
struct TEditResult {
    bool Changed = false;
    // The change reached other cells (companions, follow-on events, removed partners): the
    // whole grid needs rebuilding, not just the cell's column.
    bool BeyondCell = false;
    // For the status bar; empty when there is nothing to say.
    QString Status;
    // The person asked for could not be placed (Status says why).
    bool Failed = false;
};

// Whether a drop onto a cell would be taken, and the status text that says why (not).
struct TDropVerdict {
    bool Accepted = false;
    QString Status;
};

// The single entry of a context menu without candidates.
inline const QString kNoneAvailable = QStringLiteral("<None available>");

// Editing the schedule by hand, without the mouse: the selection of the grid, placing and
// removing people, drops, locks, activities, candidates and comments. Every change goes through
// the occupant operations of the slots. Key states are passed in so that callers (and tests)
// say which modifiers were held.
class TScheduleEditor {
public:
    explicit TScheduleEditor(TRoster* roster = nullptr);

    void SetRoster(TRoster* roster);
    TRoster* Roster() const { return fRoster; }
    // Where each change made here is kept as one step for Undo; none: not kept.
    void SetHistory(TScheduleHistory* history) { fHistory = history; }
    TScheduleHistory* History() const { return fHistory; }
    // The history when a change may be kept (the roster is not read-only), else null.
    TScheduleHistory* Recorder() const;
    // A read-only file or login: nothing may change.
    bool ReadOnly() const;

    // The selection: the occupant (or cell) last pressed in the grid.
    void ClearSelection();
    void Select(const TScheduleCell& cell, TPerson* person);
    TPerson* DragPerson() const { return fDragPerson; }
    TOccupant* DragOccupant() const;
    TRole* DragRole() const { return fDragRole; }
    TTimeSlot* DragTimeSlot() const { return fDragTimeSlot; }
    TRoleMember* DragRoleMember() const { return fDragRoleMember; }
    // The comment being edited over a cell; null for a new one.
    TPerson* EditingComment() const { return fEditingComment; }
    void SetEditingComment(TPerson* comment) { fEditingComment = comment; }

    // The slot of a cell, created when create is set and the date allows one.
    TTimeSlot* SlotOf(const TScheduleCell& cell, bool create) const;
    TDatePattern* EventOf(const TScheduleCell& cell) const;
    // The occupant shown as this line of the cell (a group member's line gives the group).
    TOccupant* OccupantNamed(TTimeSlot* slot, const QString& name) const;

    // The window's assign and remove steps.
    TEditResult AddToCell(TTimeSlot* slot, TPerson* person, TRoleMember* rm = nullptr);
    TEditResult RemoveFromCell(TTimeSlot* slot, TPerson* person, Qt::KeyboardModifiers keys);

    // Drag and drop onto a cell. A grid drag moves the selected occupant.
    TDropVerdict DragOver(const TDragItem& item, const TScheduleCell& target,
                          Qt::KeyboardModifiers keys);
    TEditResult Drop(const TDragItem& item, const TScheduleCell& target,
                     Qt::KeyboardModifiers keys);
    // The Delete key on the selected occupant.
    TEditResult DeleteSelected(Qt::KeyboardModifiers keys, TGridFormat format = gfNames);

    // Locks.
    TEditResult ToggleSlotLock(TTimeSlot* slot);
    TEditResult ToggleDateLock(double date);
    TEditResult ToggleRoleLock(TRole* role);
    TEditResult ToggleOccupantLock(TOccupant* occupant);
    TEditResult TogglePersonEnabled(TPerson* person);
    // Every date given; periodOnly: only those inside the scheduling period.
    TEditResult ToggleDateLocks(const TDateArray& dates, bool periodOnly);
    TEditResult ToggleRoleLocks(const std::vector<TRole*>& roles);

    // The attendance status of an occupant; null removes it.
    TEditResult SetActivity(TOccupant* occupant, TActivity* activity);

    // Context menu candidates, sorted, or the single kNoneAvailable.
    QStringList Candidates(const TScheduleCell& cell);
    // gfRoles: the person's memberships that could serve on the date.
    QStringList PersonCandidates(TPerson* person, const TDateRec& date);
    TEditResult PlaceCandidate(const TScheduleCell& cell, const QString& entry);
    TEditResult PlacePersonCandidate(TPerson* person, const TDateRec& date, const QString& entry);

    // Comments: every comment text, sorted; the text confirmed over a cell (editing: the
    // comment that was there, or null for a new one).
    QStringList CommentTexts() const;
    TEditResult ApplyComment(const TScheduleCell& cell, TPerson* editing, const QString& text);

private:
    bool MayChange(const TScheduleCell& cell) const;
    TRoleMember* MemberFor(TRole* role, TPerson* person, TDatePattern* event,
                           TRoleMember* dragged) const;
    TDropVerdict Verdict(const TDragItem& item, const TScheduleCell& target,
                         Qt::KeyboardModifiers keys);
    TEditResult MoveFromGrid(TPerson* person, TTimeSlot* target, Qt::KeyboardModifiers keys);
    TEditResult SwapInto(TTimeSlot* source, TPerson* swap, TTimeSlot* target,
                         Qt::KeyboardModifiers keys);
    // Why AddOccupantRM or AddOccupantEx placed nobody.
    QString WhyNotPlaced(TTimeSlot* slot, TPerson* person, TRoleMember* rm, bool enforced) const;
    TPerson* PersonNamed(const QString& name) const;
    TEditResult PlaceNamedOrNewComment(TTimeSlot* slot, const QString& text);
    // The roster changed: the cached constraint score no longer holds.
    TEditResult Finish(TEditResult result);

    TRoster* fRoster = nullptr;
    TScheduleHistory* fHistory = nullptr;
    TPerson* fDragPerson = nullptr;
    TRole* fDragRole = nullptr;
    TTimeSlot* fDragTimeSlot = nullptr;
    TRoleMember* fDragRoleMember = nullptr;
    TPerson* fEditingComment = nullptr;
};
