/*
 * Fills cells left below their minimum by chains of moves: a candidate is placed in the vacant
 * cell directly, or else freed from another turn of theirs, and the cell so left is filled the
 * same way, down to a given depth. Every step of a chain goes into fMoves as a TMove, so UndoTo
 * can take a failed branch back to a saved mark. fPath holds the cells on the current chain,
 * fAttempts caps the placements tried per chain search, and fRepairable caches each slot's verdict
 * for one run. Run resets that cache, drives Fill for each vacant cell, and finally renumbers the
 * occupants of every cell a chain changed.
 */
#include "engine/vacancy_repair.h"

#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/selection.h"
#include "engine/time_slot.h"
#include "foundation/user_interaction.h"
#include "foundation/utils.h"

namespace {

const QString kCaller = QStringLiteral("Vacancy repair");

// Binary search: dates must be sorted in the order SameDayCompare mode 4 tests as the lower_bound
// comparator, and the entry found counts only when mode 1 accepts it against the date.
bool OnActiveDate(const TDateArray& dates, double date) {
    auto it =
        std::lower_bound(dates.begin(), dates.end(), date, [](const TDateRec& rec, double value) {
            return SameDayCompare(4, rec.Date, value);
        });
    return it != dates.end() && SameDayCompare(1, it->Date, date);
}

// Allowed while the sum stays within the target. For example, a target of 3 with 2 occupants lets
// in a person bringing 1 body (3 <= 3) but not one bringing 2.
bool HasRoom(TTimeSlot* slot, TPerson* person) {
    return slot->Bodies(person) + slot->ActualOccupants() <= slot->TargetRequired();
}

} // namespace

// One step of a chain, enough to take it back exactly: a placement, or a removal with the
// occupant as it was and its place in the cell.
struct TVacancyRepair::TMove {
    TTimeSlot* Slot = nullptr;
    TPerson* Person = nullptr;
    bool Placed = false;
    // An owned copy of the occupant taken before the removal, which ReinstateOccupant puts back.
    std::unique_ptr<TOccupant> Removed;
    // The occupant's position in Occupants before the removal.
    int Index = 0;
};

TVacancyRepair::TVacancyRepair(TRoster& roster) : fRoster(roster) {}

TVacancyRepair::~TVacancyRepair() = default;

int TVacancyRepair::Missing(TTimeSlot* slot) {
    // Clamped at 0, so an overfilled cell (minimum 2, 3 present) reads as 0, not -1.
    return std::max(slot->MinTargetRequired() - slot->ActualOccupants(), 0);
}

bool TVacancyRepair::Repairable(TTimeSlot* slot) {
    // The verdict rests on roles, events, dates and locks, not on who occupies the cell, so it is
    // kept for the whole run. Run clears the cache at its start.
    if (auto it = fRepairable.find(slot); it != fRepairable.end())
        return it->second;
    bool ok = [&] {
        TRole* role = slot->MyRole();
        if (role == nullptr || !role->ScheduleThisRole || role->UnScheduled() || role->Locked() ||
            !role->FCanEdit)
            return false;
        const double date = slot->SlotDate();
        // Truncating the start and adding 0.99999 to the end admits every time of day on the first
        // and last days.
        if (date < std::trunc(fRoster.StartDate()) ||
            date > std::trunc(fRoster.EndDate()) + 0.99999 || !slot->InPlanningHorizon() ||
            !OnActiveDate(fRoster.GetDates(), date))
            return false;
        TDatePattern* event = slot->GetMyEvent();
        if (event == nullptr || !event->Enabled || !event->FCanEdit)
            return false;
        if (slot->GetLocked() || fRoster.GetLocked(date) || slot->TreatGroupAsUnit())
            return false;
        // A turn of a run, or of a role that must go along with another, moves only together
        // with the rest of it.
        TRoleEvent* record = slot->RoleEvent();
        if (record == nullptr || record->Consecutive > 1 || record->EnforceConsecutive ||
            record->EndDate(date) != 0 || slot->Consecutive() > 1 || slot->EnforceConsecutive())
            return false;
        if (TValidRoleEvent* entry = slot->ValidEvent(); entry && entry->Secondary)
            return false;
        // A role that must always go along with this one for this event, in either direction,
        // rules the slot out.
        for (TRole* other : fRoster.Roles->Items()) {
            if (other == role)
                continue;
            if (fRoster.Roles->Compatible(other, role, event) == csAlways ||
                fRoster.Roles->Compatible(role, other, event) == csAlways)
                return false;
        }
        return true;
    }();
    fRepairable.emplace(slot, ok);
    return ok;
}

bool TVacancyRepair::SimplePerson(TPerson* person) const {
    // Only single persons with no always-together link of their own, through their household or
    // through an association.
    if (person == nullptr || person->PersonType != ptPerson ||
        !person->AlwaysTogetherPersons.empty() || person->KeepTogether() == csAlways)
        return false;
    if (TPerson* household = person->GetHousehold();
        household && household->KeepTogether() == csAlways)
        return false;
    return std::none_of(person->Associations.begin(), person->Associations.end(),
                        [](const TAssociation* a) { return a && a->CompatibleStrength == csAlways; });
}

bool TVacancyRepair::Movable(TTimeSlot* slot, TOccupant* oc) {
    if (oc == nullptr || oc->Locked || oc->PreAssigned || oc->RoleMember == nullptr ||
        oc->RoleMember->NextEvent != nullptr || !SimplePerson(oc->Person) || !Repairable(slot))
        return false;
    // Another turn at the same time may lean on this one (a secondary role, a companion).
    const double key = slot->SlotDateKey();
    // Any other turn of the person's with the same date key blocks the move.
    return std::none_of(oc->Person->XTimeslots.begin(), oc->Person->XTimeslots.end(),
                        [&](TTimeSlot* other) {
                            return other != slot && other->SlotDateKey() == key;
                        });
}

std::vector<TRoleMember*> TVacancyRepair::Candidates(TTimeSlot* slot) {
    std::vector<TRoleMember*> list;
    TRole* role = slot->MyRole();
    TRoleEvent* record = slot->RoleEvent();
    if (role == nullptr || record == nullptr)
        return list;
    for (TRoleMember* rm : role->RoleMembers->Items()) {
        // Skips disabled members, members with a follow-on event, people already in the cell, and
        // members the slot's role-event record does not cover.
        if (!rm->Enabled || rm->NextEvent != nullptr || !SimplePerson(rm->Person()) ||
            slot->IsOccupant(rm->Person()) || record->MemberOf(rm) == nullptr)
            continue;
        // A trainee never serves alone.
        if (rm->Trainee && slot->Occupants.empty())
            continue;
        list.push_back(rm);
    }
    return list;
}

bool TVacancyRepair::Place(TTimeSlot* slot, TRoleMember* rm) {
    TPerson* person = rm->Person();
    // These cheap refusals come before the counter, so only placements that reach the availability
    // and usage tests use up AttemptsPerVacancy.
    if (person == nullptr || slot->IsOccupant(person) || !HasRoom(slot, person))
        return false;
    ++fAttempts;
    if (!rm->AvailableRM(slot) || rm->UsageExceededx(slot, 1))
        return false;
    ReportPlacement(slot, rm, person, pkRepair);
    if (slot->AddOccupantRM(nullptr, rm, kCaller, person) == nullptr)
        return false;
    auto move = std::make_unique<TMove>();
    move->Slot = slot;
    move->Person = person;
    move->Placed = true;
    // Recorded only after AddOccupantRM succeeded, so UndoTo never removes someone who was not
    // added.
    fMoves.push_back(std::move(move));
    return true;
}

void TVacancyRepair::UndoTo(std::size_t mark) {
    // Steps are undone newest first, so each one finds the cell as it left it.
    while (fMoves.size() > mark) {
        std::unique_ptr<TMove> move = std::move(fMoves.back());
        fMoves.pop_back();
        if (move->Placed) {
            move->Slot->RemoveOccupant(move->Person, false, true);
            continue;
        }
        if (move->Slot->ReinstateOccupant(*move->Removed) == nullptr)
            continue;
        // Back in its place, so that a chain given up leaves the cell as it was.
        auto& occupants = move->Slot->Occupants;
        // The rotate treats the last entry as the reinstated one. For example, with [A, C] after B
        // left index 1, reinstating gives [A, C, B], and rotating at 1 gives [A, B, C]. The index
        // is clamped to the last position.
        const auto at = occupants.begin() + std::min<std::ptrdiff_t>(move->Index,
                                                                      std::ptrdiff_t(occupants.size()) - 1);
        std::rotate(at, occupants.end() - 1, occupants.end());
    }
}

bool TVacancyRepair::Fill(TTimeSlot* slot, int depth) {
    const std::vector<TRoleMember*> candidates = Candidates(slot);
    for (TRoleMember* rm : candidates)
        if (Place(slot, rm))
            return true;
    // Depth 1 allows only direct placements, with no chain behind them.
    if (depth <= 1)
        return false;

    // Every exit below pops this entry, so fPath holds only the cells of the chain being built.
    fPath.push_back(slot);
    for (TRoleMember* rm : candidates) {
        TPerson* person = rm->Person();
        // The turns that need no one in their place come first.
        std::vector<TTimeSlot*> turns(person->XTimeslots.begin(), person->XTimeslots.end());
        std::stable_partition(turns.begin(), turns.end(), [](TTimeSlot* t) {
            // A turn with minimum 2 and 3 present keeps its minimum after losing one, so it sorts
            // first. The stable partition keeps the original order within each part.
            return t->ActualOccupants() - 1 >= t->MinTargetRequired();
        });
        for (TTimeSlot* turn : turns) {
            if (fAttempts >= AttemptsPerVacancy) {
                fPath.pop_back();
                return false;
            }
            // A cell already on this chain is skipped, so a chain never loops back into itself.
            if (std::find(fPath.begin(), fPath.end(), turn) != fPath.end())
                continue;
            TOccupant* oc = turn->FindOccupant(person);
            if (!Movable(turn, oc))
                continue;
            // The mark is taken before the removal, so UndoTo reverts both the removal and any
            // placements built on it.
            const std::size_t mark = fMoves.size();
            auto move = std::make_unique<TMove>();
            move->Slot = turn;
            move->Person = person;
            move->Removed = std::make_unique<TOccupant>();
            move->Removed->AssignFrom(oc);
            move->Index = turn->OccupantIndex(person);
            turn->RemoveOccupant(oc, false, false);
            if (turn->IsOccupant(person))
                continue;
            fMoves.push_back(std::move(move));
            // The candidate goes into the vacancy first. The turn they left needs refilling, one
            // level shallower, only when it fell below its minimum.
            if (Place(slot, rm) &&
                (Missing(turn) == 0 || Fill(turn, depth - 1))) {
                fPath.pop_back();
                return true;
            }
            UndoTo(mark);
        }
    }
    fPath.pop_back();
    return false;
}

int TVacancyRepair::Run() {
    fStopped = false;
    fRepairable.clear();
    std::vector<TTimeSlot*> vacant;
    for (TRole* role : fRoster.Roles->Items())
        for (TTimeSlot* slot : role->TimeSlots->Items())
            if (Missing(slot) > 0 && Repairable(slot))
                vacant.push_back(slot);

    int chains = 0;
    std::vector<TTimeSlot*> touched;
    // The loop runs only when vacant is non-empty, so the percentage never divides by zero.
    for (std::size_t i = 0; i < vacant.size(); ++i) {
        UserInteraction().ReportProgress(QStringLiteral("Repairing vacancies..."),
                                         static_cast<int>(i * 100 / vacant.size()));
        if (UserInteraction().StopRequested()) {
            fStopped = true;
            break;
        }
        TTimeSlot* slot = vacant[i];
        // Each successful Fill adds one chain. The cell is retried until it is full or a search
        // fails, and the attempt counter restarts for each search.
        while (Missing(slot) > 0) {
            fAttempts = 0;
            const std::size_t mark = fMoves.size();
            // std::max keeps a MaxDepth of 0 or below working as direct placement only.
            if (!Fill(slot, std::max(MaxDepth, 1)))
                break;
            ++chains;
            for (std::size_t m = mark; m < fMoves.size(); ++m)
                if (std::find(touched.begin(), touched.end(), fMoves[m]->Slot) == touched.end())
                    touched.push_back(fMoves[m]->Slot);
        }
    }
    // Chains that succeeded are final, so their undo records are dropped.
    fMoves.clear();
    // In the order the chains reached them: the numbering draws from the engine's generator.
    for (TTimeSlot* slot : touched)
        slot->AutoNumberOccupants();
    return chains;
}
