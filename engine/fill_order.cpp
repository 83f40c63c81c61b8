/*
 * Keeps the order in which roles are filled and the Undo stacks of their schedules. A role list
 * numbers its roles in RandomOrder, either shuffled (RandomizeOrder) or by AvgMemberSlotRatio
 * without any draw. It remembers that numbering in AutofillOrder (SaveOrder), and MutateOrder
 * makes a variant of the remembered one by one or two random swaps; EnumerateFillOrder then walks
 * the roles by ascending key. Each role's BackupTimeslots pushes a compact record of its occupied
 * slots, RestoreTimeslots pops one and rebuilds the occupants from IDs, and AdoptBackup takes in a
 * record made on a copy of the roster. The list versions run every role together and recount usage
 * after a restore.
 */
#include <QHash>
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/random.h"
#include "engine/time_slot.h"
#include "foundation/debug_log.h"
#include "foundation/utils.h"

namespace {

// A role takes part in the ordering only when it is both scheduled and enabled; the others are put
// at the end of the order.
bool ActiveForOrder(const TRole* role) {
    return role->ScheduleThisRole && role->Enabled;
}

// Bits of an occupant's saved flags in an Undo record, one bit per state so that all four fit in
// one byte.
enum : quint8 { kReminded = 1, kLocked = 2, kWasLocked = 4, kPreAssigned = 8 };

} // namespace

// --- role orders

bool TRoleList::EnumerateFillOrder(TRole*& NextItem, bool ARandom) const {
    // Yields the role with the smallest key above the key of NextItem (any key when NextItem is
    // null), so repeated calls from null walk the roles by ascending key: keys 3, 1, 7 come as 1,
    // 3, 7. After the last one NextItem becomes null and false is returned. A role whose key
    // equals the current one is passed over, as the test is strictly greater.
    auto key = [ARandom](const TRole* role) {
        return ARandom ? role->UniqueRandomOrder() : role->UniqueFillOrder();
    };
    const bool fromStart = NextItem == nullptr;
    const qint64 after = fromStart ? 0 : key(NextItem);
    TRole* best = nullptr;
    qint64 bestKey = std::numeric_limits<qint64>::max();
    for (TRole* role : Items()) {
        const qint64 k = key(role);
        if ((fromStart || k > after) && (best == nullptr || k < bestKey)) {
            best = role;
            bestKey = k;
        }
    }
    NextItem = best;
    return best != nullptr;
}

// Inactive roles take the last positions, counting down from Count() - 1 in list order; active
// ones take 0 upward, round-robin roles first in a shuffled order of their own, then the rest
// shuffled. With five roles, one of them inactive, that one gets 4 and the others 0 to 3.
void TRoleList::RandomizeOrder() {
    const int n = Count();
    std::vector<TRole*> roundRobin;
    std::vector<TRole*> others;
    int last = n - 1;
    for (TRole* role : Items()) {
        role->RandomOrder = -1;
        if (!ActiveForOrder(role))
            role->RandomOrder = last--;
        else if (role->RoundRobin())
            roundRobin.push_back(role);
        else
            others.push_back(role);
    }
    if (roundRobin.size() >= 2)
        ShuffleOrder(roundRobin, EngineRandom());
    ShuffleOrder(others, EngineRandom());
    int position = 0;
    for (TRole* role : roundRobin)
        role->RandomOrder = position++;
    for (TRole* role : others)
        role->RandomOrder = position++;
}

// The same layout as RandomizeOrder: round-robin roles first in list order, then the others by
// ascending AvgMemberSlotRatio, equal ratios by name and equal names in list order, inactive roles
// at the end.
void TRoleList::AvgMemberSlotRatioOrder() {
    const int n = Count();
    std::vector<std::pair<double, TRole*>> others;
    int last = n - 1;
    int position = 0;
    for (TRole* role : Items()) {
        role->RandomOrder = -1;
        if (!ActiveForOrder(role))
            role->RandomOrder = last--;
        else if (role->RoundRobin())
            role->RandomOrder = position++;
        else
            others.emplace_back(role->AvgMemberSlotRatio(), role);
    }
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second->Name() < b.second->Name();
    });
    for (const auto& [ratio, role] : others)
        role->RandomOrder = position++;
}

void TRoleList::SaveOrder() {
    for (TRole* role : Items())
        role->AutofillOrder = role->RandomOrder;
}

void TRoleList::MutateOrder() {
    // Returns to the saved order, then, with at least two active roles, makes a variant two times
    // out of three. Position a swaps with one up to n places away, clamped to 0..n-1, and half of
    // those times the place reached swaps again with one up to n/2 away that is not a. Only
    // positions 0..n-1 are touched, the front where both orders above put the active roles.
    for (TRole* role : Items())
        role->RandomOrder = role->AutofillOrder;
    const int n = CountActive();
    if (n < 2 || EngineRandomInt(3) == 2)
        return;
    const int a = EngineRandomInt(n);
    const int t = RandomSwap(a, n, n - 1, -1);
    if (EngineRandomInt(2) == 1)
        RandomSwap(t, n / 2, n - 1, a);
}

// Equal, negative or out-of-range positions, or a position no role holds, leave the order
// unchanged.
void TRoleList::SwapOrder(int AFrom, int ATo) {
    if (AFrom == ATo || AFrom < 0 || ATo < 0 || AFrom >= Count() || ATo >= Count())
        return;
    TRole* from = ByRandOrder(AFrom);
    TRole* to = ByRandOrder(ATo);
    if (from == nullptr || to == nullptr)
        return;
    std::swap(from->RandomOrder, to->RandomOrder);
}

int TRoleList::RandomSwap(int AFrom, int MaxDiff, int AMax, int NotThis) {
    // Each draw picks an offset from -MaxDiff to MaxDiff with equal chance and clamps the target
    // into 0..AMax (0 when AMax is negative), so the ends come up more often: from 1 with MaxDiff
    // 3 and AMax 5, the offsets -3, -2 and -1 all give 0.
    auto draw = [&] {
        const int offset = EngineRandomInt(2 * MaxDiff + 1) - MaxDiff;
        return std::clamp(AFrom + offset, 0, std::max(AMax, 0));
    };
    // A target equal to AFrom or NotThis gets one more draw; if that one also hits, no swap is
    // made but the target is still returned, so the caller may get AFrom back.
    int t = draw();
    if (t == AFrom || t == NotThis)
        t = draw();
    if (t != AFrom && t != NotThis)
        SwapOrder(AFrom, t);
    return t;
}

TRole* TRoleList::ByRandOrder(int AOrder) const {
    for (TRole* role : Items())
        if (role->RandomOrder == AOrder)
            return role;
    return nullptr;
}

int TRoleList::BuildCount() const {
    return CountActive();
}

// --- Undo stacks

void TRole::BackupTimeslots() {
    // Unscheduled roles push nothing. Only occupied slots are recorded, each by index, date and
    // event, with its occupants as a run (First, Count) in one flat array; SlotCount lets a
    // restore tell whether the indexes still fit.
    if (UnScheduled())
        return;
    TSlotsBackup backup;
    backup.SlotCount = TimeSlots->Count();
    int index = 0;
    for (TTimeSlot* slot : TimeSlots->Items()) {
        if (!slot->Occupants.empty()) {
            TSlotsBackup::TSlotState state;
            state.Index = index;
            state.Date = slot->SlotDate();
            state.Event = slot->GetMyEvent();
            state.First = static_cast<int>(backup.Occupants.size());
            state.Count = static_cast<int>(slot->Occupants.size());
            backup.Slots.push_back(state);
            for (const auto& oc : slot->Occupants) {
                TSlotsBackup::TOccupantState o;
                // People, role members and activities are kept by IDX (0 for none) and looked up
                // again on restore, so a record outlives the occupants it describes.
                o.PersonID = oc->Person ? oc->Person->IDX : 0;
                o.MemberID = oc->RoleMember ? oc->RoleMember->IDX : 0;
                o.ActivityID = oc->Activity ? oc->Activity->IDX : 0;
                o.Number = oc->Number;
                o.Flags = (oc->Reminded ? kReminded : 0) | (oc->Locked ? kLocked : 0) |
                          (oc->WasLocked ? kWasLocked : 0) | (oc->PreAssigned ? kPreAssigned : 0);
                // Reasons are stored apart as pairs of occupant index and text, in rising index
                // order, which the cursor in RestoreTimeslots depends on.
                if (!oc->Reason.isEmpty())
                    backup.Reasons.emplace_back(static_cast<int>(backup.Occupants.size()),
                                                oc->Reason);
                backup.Occupants.push_back(o);
            }
        }
        ++index;
    }
    backup.Slots.shrink_to_fit();
    backup.Occupants.shrink_to_fit();
    UndoStack.push_back(std::move(backup));
}

// Each slot entry is found again in this role by date and event and takes this list's index and
// the slot's own date, with SlotCount set to match, so a restore can take the fast path by index.
// Entries with no matching slot are logged and dropped; their occupants stay in the flat array
// with no entry referring to them.
void TRole::AdoptBackup(TSlotsBackup backup) {
    std::unordered_map<const TTimeSlot*, int> index;
    index.reserve(std::size_t(TimeSlots->Count()));
    for (TTimeSlot* slot : TimeSlots->Items())
        index.emplace(slot, static_cast<int>(index.size()));
    std::vector<TSlotsBackup::TSlotState> found;
    found.reserve(backup.Slots.size());
    for (TSlotsBackup::TSlotState state : backup.Slots) {
        TTimeSlot* slot =
            TimeSlots->FindSlotOf(state.Date, static_cast<const TDatePattern*>(state.Event));
        if (slot == nullptr) {
            DebugLog(QStringLiteral("Auto Fill: role ") + Name() + QStringLiteral(" has no slot ") +
                     DateText(state.Date) + QStringLiteral(" for a schedule made on a copy"));
            continue;
        }
        state.Index = index.at(slot);
        state.Date = slot->SlotDate();
        found.push_back(state);
    }
    backup.Slots = std::move(found);
    backup.SlotCount = TimeSlots->Count();
    UndoStack.push_back(std::move(backup));
}

bool TRole::RestoreTimeslots() {
    if (UndoStack.empty())
        return false;
    // Every current occupant is removed first, then the recorded ones are made again; a person
    // whose IDX no longer exists, or a slot that cannot be found, is skipped, and a role member
    // not found is passed as null. True whenever a record was popped, even if nothing could be
    // restored.
    TSlotsBackup backup = std::move(UndoStack.back());
    UndoStack.pop_back();

    TRoster* roster = CurrentRoster;
    QHash<int, TPerson*> people;
    // Without a roster or its personnel list no person can be found, and every recorded occupant
    // is skipped.
    if (roster && roster->Personnel) {
        people.reserve(roster->Personnel->Count());
        for (TPerson* person : roster->Personnel->Items())
            people.insert(person->IDX, person);
    }
    QHash<int, TRoleMember*> members;
    members.reserve(RoleMembers->Count());
    for (TRoleMember* rm : RoleMembers->Items())
        members.insert(rm->IDX, rm);

    // Every turn gives its usage back, the build records' included (a recount does not reach
    // those); the restored occupants are counted by the caller's recount.
    for (TTimeSlot* slot : TimeSlots->Items())
        for (int i = static_cast<int>(slot->Occupants.size()) - 1; i >= 0; --i)
            slot->RemoveOccupant(i, false, true);

    // A slot is tried first at its recorded index, used only while the slot count is unchanged and
    // the slot there still has the recorded date and event; otherwise the first slot with both is
    // searched for.
    const bool sameSlots = backup.SlotCount == TimeSlots->Count();
    auto reason = backup.Reasons.begin();
    for (const TSlotsBackup::TSlotState& state : backup.Slots) {
        TTimeSlot* slot = nullptr;
        if (sameSlots) {
            TTimeSlot* candidate = TimeSlots->At(state.Index);
            if (candidate->SlotDate() == state.Date && candidate->GetMyEvent() == state.Event)
                slot = candidate;
        }
        if (slot == nullptr) {
            for (TTimeSlot* candidate : TimeSlots->Items()) {
                if (candidate->SlotDate() == state.Date && candidate->GetMyEvent() == state.Event) {
                    slot = candidate;
                    break;
                }
            }
        }
        for (int i = state.First; i < state.First + state.Count; ++i) {
            const TSlotsBackup::TOccupantState& o = backup.Occupants[i];
            // The cursor moves for each recorded occupant before any skip, so it stays in step
            // with the occupant index even when occupants are dropped.
            while (reason != backup.Reasons.end() && reason->first < i)
                ++reason;
            TPerson* person = people.value(o.PersonID);
            if (slot == nullptr || person == nullptr)
                continue;
            TOccupant* oc = slot->NewOccupant(members.value(o.MemberID), person);
            oc->Number = o.Number;
            oc->Reminded = o.Flags & kReminded;
            oc->Locked = o.Flags & kLocked;
            oc->WasLocked = o.Flags & kWasLocked;
            oc->PreAssigned = o.Flags & kPreAssigned;
            if (o.ActivityID != 0 && roster && roster->Activities)
                oc->Activity = roster->Activities->FindIndex(o.ActivityID);
            if (reason != backup.Reasons.end() && reason->first == i)
                oc->Reason = reason->second;
        }
    }
    return true;
}

void TRoleList::BackupTimeslots() {
    for (TRole* role : Items())
        role->BackupTimeslots();
}

void TRoleList::RestoreTimeslots() {
    bool restored = false;
    // The call comes first in the or, so every role pops its record even after one has succeeded.
    // Usage is recounted only when something was restored; the constraint score is marked stale
    // either way.
    for (TRole* role : Items())
        restored = role->RestoreTimeslots() || restored;
    TRoster* roster = OwnerAs<TRoster>();
    if (roster == nullptr)
        roster = CurrentRoster;
    if (roster == nullptr)
        return;
    if (restored)
        roster->RefreshUsage();
    roster->InvalidateConstraintScore();
}

bool TRoleList::CanUndo() const {
    // Roles that are not scheduled are ignored here even when their stacks hold records.
    return std::any_of(Items().begin(), Items().end(), [](TRole* role) {
        return role->ScheduleThisRole && !role->UnScheduled() && !role->UndoStack.empty();
    });
}
