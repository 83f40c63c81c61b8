/*
 * Computes whole-roster measures (vacancies, participants, costs, mean usage error, usage spread,
 * constraint score) and a fingerprint of who sits in each slot. Optimised weighs a fresh set of
 * measures against the roster's Last* values, in the order of the enabled optimisation
 * preferences. Snapshot gives the fingerprint as text and SnapshotHash as a 64-bit hash; both walk
 * the same roles and available slots in the same order.
 */
#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/time_slot.h"
#include "engine/usage.h"

namespace {

// A role counts only when it is marked for scheduling and is not the unscheduled role.
bool Scheduled(const TRole* role) {
    return role->ScheduleThisRole && !role->UnScheduled();
}

// Sorted in place; the slot's identity in a schedule fingerprint.
void SortedIDs(const TTimeSlot* slot, std::vector<int>& ids) {
    ids.clear();
    for (const auto& oc : slot->Occupants)
        if (oc->Person)
            ids.push_back(oc->Person->IDX);
    std::sort(ids.begin(), ids.end());
}

quint64 Mix(quint64 h, quint64 v) {
    // FNV-1a over the value's bytes, widened so that IDs and separators never collide.
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xff;
        h *= 0x100000001b3ULL;
    }
    return h;
}

} // namespace

// Counts missing heads over slots from the start day to the last moment of the end day. Slots in
// unscheduled or locked roles, outside the planning horizon or of a disabled event are skipped.
int TRoster::VacantSlots() {
    const double first = std::trunc(fStartDate);
    // Adding 0.99999 to the truncated end day takes in slots at any time on that day.
    const double last = std::trunc(fEndDate) + 0.99999;
    int vacant = 0;
    for (TRole* role : Roles->Items()) {
        if (!Scheduled(role) || role->Locked())
            continue;
        for (TTimeSlot* slot : role->TimeSlots->Items()) {
            const double date = slot->SlotDate();
            if (date < first || date > last || !slot->InPlanningHorizon())
                continue;
            TDatePattern* event = slot->GetMyEvent();
            if (event && !event->Enabled)
                continue;
            int missing = 0;
            // Treated as a unit, a group fills one entry, so entries are weighed against the full
            // target; otherwise bodies are weighed against the minimum target.
            if (slot->TreatGroupAsUnit())
                missing = slot->TargetRequired() - static_cast<int>(slot->Occupants.size());
            else
                missing = slot->MinTargetRequired() - slot->ActualOccupants();
            // An overfilled slot gives a negative shortfall; clamping it to 0 keeps it from
            // cancelling vacancies elsewhere.
            vacant += std::max(missing, 0);
        }
    }
    return vacant;
}

// Only entries of type ptPerson count; households, groups and comments do not.
int TRoster::Participants() {
    int count = 0;
    for (TPerson* person : Personnel->Items())
        if (person->PersonType == ptPerson && person->IsParticipant())
            ++count;
    return count;
}

double TRoster::CountCosts() {
    double costs = 0;
    for (TPerson* person : Personnel->Items()) {
        if (!person->IsEnabled() || person->Usage->PeriodCount() < 1)
            continue;
        // CountMeasures refreshes Costs before it is read; disabled people and those with no
        // counted period are skipped.
        person->CountMeasures();
        costs += person->Costs;
    }
    return costs;
}

double TRoster::UsageError() {
    double sum = 0;
    int members = 0;
    for (TRole* role : Roles->Items()) {
        for (TRoleMember* rm : role->RoleMembers->Items()) {
            if (!rm->IsEnabled())
                continue;
            sum += rm->UsageError();
            ++members;
        }
    }
    // The mean over enabled role members; 0 when there are none, so nothing divides by zero.
    return members == 0 ? 0 : sum / members;
}

// Root of the sum of squared variations, times 100, divided by how many people gave one. Example:
// variations 0.3 and 0.4 give sqrt(0.25) = 0.5, times 100 is 50, over 2 people is 25.
double TRoster::Variation() {
    double squares = 0;
    int count = 0;
    for (TPerson* person : Personnel->Items()) {
        if (person->RoleMembership.empty() || person->Usage->PeriodCount() < 2)
            continue;
        const double v = person->Usage->Variation();
        if (v <= 0)
            continue;
        squares += v * v;
        ++count;
    }
    return count == 0 ? 0 : std::sqrt(squares) * 100 / count;
}

double TRoster::GetConstraintScore() {
    // 0 stands for "not yet computed", so a sum that truly comes to 0 is worked out again on each
    // call.
    if (fConstraintScore == 0) {
        double sum = 0;
        for (TRole* role : Roles->Items())
            if (!role->UnScheduled())
                sum += role->ConstraintScore();
        fConstraintScore = sum / 2;
    }
    return fConstraintScore;
}

QString TRoster::Snapshot() {
    QString text;
    for (TRole* role : Roles->Items()) {
        if (!role->ScheduleThisRole)
            continue;
        int h = 0;
        TTimeSlot* slot = nullptr;
        role->TimeSlots->EnumReset(h, enALL);
        while (role->TimeSlots->EnumerateAvailable(h, slot))
            text += slot->SortedOccupantIDs();
        text += u'|';
    }
    return text;
}

// Starts from the FNV-1a offset basis. The ~0 mark after each slot and ~1 after each role keep,
// for example, one slot holding IDs 1 and 2 apart from two slots holding 1 and 2.
quint64 TRoster::SnapshotHash() {
    quint64 h = 0xcbf29ce484222325ULL;
    std::vector<int> ids;
    for (TRole* role : Roles->Items()) {
        if (!role->ScheduleThisRole)
            continue;
        int handle = 0;
        TTimeSlot* slot = nullptr;
        role->TimeSlots->EnumReset(handle, enALL);
        while (role->TimeSlots->EnumerateAvailable(handle, slot)) {
            SortedIDs(slot, ids);
            for (int id : ids)
                h = Mix(h, static_cast<quint64>(static_cast<unsigned>(id)));
            h = Mix(h, ~0ULL);
        }
        h = Mix(h, ~1ULL);
    }
    return h;
}

// The first enabled preference whose values differ decides better. If every enabled preference
// ties, the last one's strict comparison leaves better false; with none enabled it stays true. A
// result that would win must also have lower variation than LastVariation.
bool TRoster::Optimised(int AVacantSlots, int AParticipants, double AUsageError, double AAssocScore,
                        double ACosts, double AVariation) const {
    bool better = true;
    for (const TOptimisePref& pref : BuildOptions.OptimisePrefs) {
        if (!pref.Enabled)
            continue;
        bool differ = false;
        switch (pref.OptimiseType) {
        case otVacancies:
            better = AVacantSlots < LastVacantSlots;
            differ = AVacantSlots != LastVacantSlots;
            break;
        case otAssociations:
            better = AAssocScore > LastAssocScore;
            differ = AAssocScore != LastAssocScore;
            break;
        case otUsage:
            better = AUsageError < LastUsage;
            differ = AUsageError != LastUsage;
            break;
        case otParticipation:
            better = AParticipants > LastParticipants;
            differ = AParticipants != LastParticipants;
            break;
        case otCosts:
            better = ACosts < LastCosts;
            differ = ACosts != LastCosts;
            break;
        }
        if (differ)
            break;
    }
    if (better)
        better = AVariation < LastVariation;
    return better;
}
