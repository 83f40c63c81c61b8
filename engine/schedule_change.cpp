/*
 * Takes snapshots of a roster's cells, locks and comment entries by identifier, compares two
 * snapshots, and replays the difference in either direction. TScheduleState walks roles, time
 * slots, personnel and locked dates into vectors sorted by key. The TScheduleChange constructor
 * merges two states' sorted vectors in lockstep and keeps only the entries that differ. Apply
 * restores comments, then date, role and person locks, then cells through ApplyCell, and last
 * deletes comments that are no longer used. The same TIdMap must be passed to every Apply of a
 * history, because recreated comments are found through it.
 */
#include "engine/schedule_change.h"

#include <algorithm>
#include <tuple>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/time_slot.h"

namespace {

// Bits of TOccupantRecord::Flags, one per occupant boolean; each is a distinct power of two, so
// they combine with | and are read back with &.
constexpr quint8 kLocked = 1;
constexpr quint8 kReminded = 2;
constexpr quint8 kWasLocked = 4;
constexpr quint8 kPreAssigned = 8;

using TOccupantRecord = TScheduleState::TOccupantRecord;

// A null person, member or activity is stored as 0, and ApplyCell reads a zero MemberID or
// ActivityID as none.
TOccupantRecord RecordOf(const TOccupant& oc) {
    TOccupantRecord r;
    r.PersonID = oc.Person ? oc.Person->IDX : 0;
    r.MemberID = oc.RoleMember ? oc.RoleMember->IDX : 0;
    r.ActivityID = oc.Activity ? oc.Activity->IDX : 0;
    r.Number = oc.Number;
    r.Flags = (oc.Locked ? kLocked : 0) | (oc.Reminded ? kReminded : 0) |
              (oc.WasLocked ? kWasLocked : 0) | (oc.PreAssigned ? kPreAssigned : 0);
    return r;
}

// Returns the new identifier of a recreated comment, else the id unchanged; with ids {7→12},
// Resolved(ids, 7) is 12 and Resolved(ids, 5) is 5.
int Resolved(const TIdMap& ids, int id) {
    const auto it = ids.find(id);
    return it == ids.end() ? id : it->second;
}

// Edits by hand renumber the occupants and ignore locks; putting a state back does neither.
class TPlainScope {
public:
    // The mode saved here is put back by the destructor on any exit from the enclosing scope,
    // exceptions included.
    TPlainScope() : fWas(ManualEditMode()) { SetManualEditMode(false); }
    ~TPlainScope() { SetManualEditMode(fWas); }
    TPlainScope(const TPlainScope&) = delete;
    TPlainScope& operator=(const TPlainScope&) = delete;

private:
    bool fWas;
};

// Merges two lists that must both be sorted ascending by key; a key missing from one side counts
// as `absent`. Example with absent true: before {(1,true),(3,false)}, after {(3,true)} gives key 1
// nothing (true equals absent) and key 3 the flip {3,false,true}.
template <class TKey, class TFlipT>
void DiffFlags(const std::vector<std::pair<TKey, bool>>& before,
               const std::vector<std::pair<TKey, bool>>& after, bool absent,
               std::vector<TFlipT>& out) {
    auto b = before.begin();
    auto a = after.begin();
    while (b != before.end() || a != after.end()) {
        if (a == after.end() || (b != before.end() && b->first < a->first)) {
            if (b->second != absent)
                out.push_back({b->first, b->second, absent});
            ++b;
        } else if (b == before.end() || a->first < b->first) {
            if (a->second != absent)
                out.push_back({a->first, absent, a->second});
            ++a;
        } else {
            if (a->second != b->second)
                out.push_back({a->first, b->second, a->second});
            ++a;
            ++b;
        }
    }
}

} // namespace

// All occupants go into one shared vector, and each cell points at its slice [First, First+Count).
TScheduleState::TScheduleState(TRoster& roster) {
    if (roster.Roles) {
        for (TRole* role : roster.Roles->Items()) {
            fRoleEnabled.emplace_back(role->IDX, role->Enabled);
            // An unscheduled role still records its enabled flag but contributes no cells.
            if (role->UnScheduled())
                continue;
            for (TTimeSlot* slot : role->TimeSlots->Items()) {
                TCell cell;
                cell.RoleID = role->IDX;
                cell.Date = slot->SlotDate();
                cell.Key = slot->SlotDateKey();
                cell.Event = slot->EventName;
                cell.DurationHours = slot->DurationHours;
                cell.Locked = !slot->Enabled;
                // First is taken before this slot's occupants are appended, so it indexes the
                // first of them.
                cell.First = static_cast<int>(fOccupants.size());
                cell.Count = static_cast<int>(slot->Occupants.size());
                for (const auto& oc : slot->Occupants)
                    fOccupants.push_back(RecordOf(*oc));
                fCells.push_back(std::move(cell));
            }
        }
    }
    // Must match the `less` order in TScheduleChange, whose merge relies on it; sorting is safe
    // after the fill because First and Count index fOccupants, which is not reordered.
    std::sort(fCells.begin(), fCells.end(), [](const TCell& a, const TCell& b) {
        return std::tie(a.RoleID, a.Key, a.Event) < std::tie(b.RoleID, b.Key, b.Event);
    });
    // Every pair list is sorted by key for the DiffFlags and comment merges.
    std::sort(fRoleEnabled.begin(), fRoleEnabled.end());
    if (roster.Personnel) {
        for (TPerson* person : roster.Personnel->Items()) {
            fPersonEnabled.emplace_back(person->IDX, person->Enabled);
            // Only comment-type persons are kept, with their family name as the comment text.
            if (person->PersonType == ptComment)
                fComments.emplace_back(person->IDX, person->FamilyName());
        }
    }
    std::sort(fPersonEnabled.begin(), fPersonEnabled.end());
    std::sort(fComments.begin(), fComments.end());
    for (const TDateRec& rec : roster.LockedDates())
        fDateLocks.emplace_back(rec.Date, rec.Locked);
    std::sort(fDateLocks.begin(), fDateLocks.end());
}

TScheduleChange::TScheduleChange(const TScheduleState& before, const TScheduleState& after) {
    // Copies a cell's slice of its state's shared occupant vector.
    const auto occupants = [](const TScheduleState& s, const TScheduleState::TCell& c) {
        return TOccupants(s.fOccupants.begin() + c.First, s.fOccupants.begin() + c.First + c.Count);
    };
    const auto less = [](const TScheduleState::TCell& a, const TScheduleState::TCell& b) {
        return std::tie(a.RoleID, a.Key, a.Event) < std::tie(b.RoleID, b.Key, b.Event);
    };
    auto b = before.fCells.begin();
    auto a = after.fCells.begin();
    while (b != before.fCells.end() || a != after.fCells.end()) {
        // Both flags false means the cell is present in both states and both iterators advance.
        const bool onlyBefore = a == after.fCells.end() || (b != before.fCells.end() && less(*b, *a));
        const bool onlyAfter = !onlyBefore && (b == before.fCells.end() || less(*a, *b));
        TCell cell;
        // For a cell in both states the descriptive fields come from the after state; Key is not
        // kept, and ApplyCell finds slots by Date and Event.
        const TScheduleState::TCell& any = onlyBefore ? *b : *a;
        cell.RoleID = any.RoleID;
        cell.Date = any.Date;
        cell.Event = any.Event;
        cell.DurationHours = any.DurationHours;
        if (!onlyAfter) {
            cell.Existed = true;
            cell.LockedBefore = b->Locked;
            cell.Before = occupants(before, *b);
            ++b;
        }
        if (!onlyBefore) {
            cell.Exists = true;
            cell.LockedAfter = a->Locked;
            cell.After = occupants(after, *a);
            ++a;
        }
        // A cell made or dropped without occupants or a lock leaves nothing to put back: the
        // grid shows an empty cell either way.
        const bool same = cell.Before == cell.After && cell.LockedBefore == cell.LockedAfter &&
                          (cell.Existed == cell.Exists || (cell.Before.empty() && !cell.LockedBefore &&
                                                           !cell.LockedAfter));
        // Example: a cell present only after, unlocked and without occupants, has equal empty
        // lists and no locks, so it is skipped although Existed differs from Exists.
        if (!same) {
            cell.Before.shrink_to_fit();
            cell.After.shrink_to_fit();
            fCells.push_back(std::move(cell));
        }
    }
    fCells.shrink_to_fit();

    // A missing date counts as unlocked (absent false); a missing role or person counts as enabled
    // (absent true).
    DiffFlags(before.fDateLocks, after.fDateLocks, false, fDateLocks);
    DiffFlags(before.fRoleEnabled, after.fRoleEnabled, true, fRoleLocks);
    DiffFlags(before.fPersonEnabled, after.fPersonEnabled, true, fPersonLocks);

    // Same merge as DiffFlags, with an empty string marking the side where the comment did not
    // exist.
    auto cb = before.fComments.begin();
    auto ca = after.fComments.begin();
    while (cb != before.fComments.end() || ca != after.fComments.end()) {
        if (ca == after.fComments.end() || (cb != before.fComments.end() && cb->first < ca->first)) {
            fComments.push_back({cb->first, cb->second, QString()});
            ++cb;
        } else if (cb == before.fComments.end() || ca->first < cb->first) {
            fComments.push_back({ca->first, QString(), ca->second});
            ++ca;
        } else {
            if (ca->second != cb->second)
                fComments.push_back({ca->first, cb->second, ca->second});
            ++ca;
            ++cb;
        }
    }
    fDateLocks.shrink_to_fit();
    fRoleLocks.shrink_to_fit();
    fPersonLocks.shrink_to_fit();
    fComments.shrink_to_fit();
}

// CellCount counts only cells, so a change of locks or comments alone has CellCount 0 but is not
// Empty.
bool TScheduleChange::Empty() const {
    return fCells.empty() && fDateLocks.empty() && fRoleLocks.empty() && fPersonLocks.empty() &&
           fComments.empty();
}

void TScheduleChange::Apply(TRoster& roster, bool forward, TIdMap& ids) const {
    TPlainScope plain;
    TPersonList& people = *roster.Personnel;
    // Comments first, so that the cells find them.
    for (const TComment& c : fComments) {
        // forward selects the after values throughout, backward the before values.
        const QString& text = forward ? c.After : c.Before;
        const QString& from = forward ? c.Before : c.After;
        // A comment absent from the target state is removed only at the end, once the cells no
        // longer use it.
        if (text.isEmpty())
            continue;
        TPerson* person = people.FindIndex(Resolved(ids, c.ID));
        // A comment that is to come back may find its identifier given to someone else since:
        // it comes back under a free one.
        if (person == nullptr || person->PersonType != ptComment || from.isEmpty()) {
            // The comment is recreated when its identifier finds no comment, or when it did not
            // exist on the other side; if its own ID is still held it is added under 0, otherwise
            // under its own ID.
            person = people.FindIndex(c.ID) ? people.AddItem(0) : people.AddItem(c.ID);
            // Getting the old ID back drops any mapping, so later changes look it up directly.
            if (person->IDX == c.ID)
                ids.erase(c.ID);
            else
                ids[c.ID] = person->IDX;
            person->SetComment(text);
            people.MarkChanged();
        } else if (person->FamilyName() != text) {
            person->SetComment(text);
            people.MarkChanged();
        }
    }
    // Dates and roles are looked up by their own keys; only persons go through Resolved, since
    // only comment persons get new identifiers.
    for (const auto& flip : fDateLocks)
        roster.SetLocked(flip.Key, forward ? flip.After : flip.Before);
    for (const auto& flip : fRoleLocks) {
        if (TRole* role = roster.Roles->FindIndex(flip.Key))
            role->Enabled = forward ? flip.After : flip.Before;
    }
    for (const auto& flip : fPersonLocks) {
        if (TPerson* person = people.FindIndex(Resolved(ids, flip.Key)))
            person->Enabled = forward ? flip.After : flip.Before;
    }
    // Cells come after comments and locks so that occupants can find recreated comment persons.
    for (const TCell& cell : fCells)
        ApplyCell(roster, cell, forward, ids);
    // Comments that the state does not hold go once they serve nowhere.
    for (const TComment& c : fComments) {
        if (!(forward ? c.After : c.Before).isEmpty())
            continue;
        TPerson* person = people.FindIndex(Resolved(ids, c.ID));
        // Deleted only while no time slot still lists the person.
        if (person && person->PersonType == ptComment && person->XTimeslots.empty())
            roster.DeletePerson(person);
    }
    // Occupants and locks may have changed, so the cached constraint score is dropped.
    roster.InvalidateConstraintScore();
}

void TScheduleChange::ApplyCell(TRoster& roster, const TCell& cell, bool forward,
                                const TIdMap& ids) const {
    TRole* role = roster.Roles->FindIndex(cell.RoleID);
    if (role == nullptr)
        return;
    // Three cases: the target state has no cell (empty and delete any slot), the slot is missing
    // (create it), or the slot exists; the last two then set the lock and occupants.
    const bool exists = forward ? cell.Exists : cell.Existed;
    const TOccupants& target = forward ? cell.After : cell.Before;
    TTimeSlot* slot = role->TimeSlots->FindSlot(cell.Date, cell.Event);
    if (!exists) {
        if (slot != nullptr) {
            // Removing from the last index down keeps the remaining indices valid.
            for (int i = static_cast<int>(slot->Occupants.size()) - 1; i >= 0; --i)
                slot->RemoveOccupant(i, true, true);
            role->TimeSlots->Delete(slot->Index());
        }
        return;
    }
    if (slot == nullptr) {
        TDateRec rec;
        rec.Date = cell.Date;
        rec.Event = cell.Event;
        rec.DurationHours = cell.DurationHours;
        slot = role->TimeSlots->AddTimeslot(rec);
        if (slot == nullptr)
            return;
    }
    // Enabled is the inverse of the recorded lock, mirroring cell.Locked = !slot->Enabled in
    // TScheduleState.
    slot->Enabled = !(forward ? cell.LockedAfter : cell.LockedBefore);
    TOccupants now;
    now.reserve(slot->Occupants.size());
    for (const auto& oc : slot->Occupants)
        now.push_back(RecordOf(*oc));
    // When the slot already holds exactly the target records, its occupants are left untouched.
    if (now == target)
        return;
    for (int i = static_cast<int>(slot->Occupants.size()) - 1; i >= 0; --i)
        slot->RemoveOccupant(i, true, true);
    for (const TOccupantRecord& r : target) {
        TOccupant saved;
        // Persons go through Resolved so recreated comments are found; a person that no longer
        // exists is skipped, leaving fewer occupants than recorded.
        saved.Person = roster.Personnel->FindIndex(Resolved(ids, r.PersonID));
        if (saved.Person == nullptr)
            continue;
        // MemberID 0 means no member.
        saved.RoleMember = r.MemberID ? role->RoleMembers->FindIndex(r.MemberID) : nullptr;
        // A member is only ever the person's own.
        if (saved.RoleMember && saved.RoleMember->Person() != saved.Person)
            saved.RoleMember = nullptr;
        // Looked up only for a nonzero id and when the roster has an activity list.
        saved.Activity =
            r.ActivityID && roster.Activities ? roster.Activities->FindIndex(r.ActivityID) : nullptr;
        saved.Number = r.Number;
        saved.Locked = r.Flags & kLocked;
        saved.Reminded = r.Flags & kReminded;
        saved.WasLocked = r.Flags & kWasLocked;
        saved.PreAssigned = r.Flags & kPreAssigned;
        slot->ReinstateOccupant(saved);
    }
}
