/*
 * Works out how many turns each member of a role should get, builds each slot's list of
 * candidates, and chooses and places members, pulling in partners and the person's other roles.
 * SetRoleMemberTargets rebuilds the role's event records and their candidates and spreads target
 * counts in passes; ResetPMarrays runs it and then fills every slot's PossibleMembers from those
 * records. SelectMember scores the list through AssignScore, picks a winner with ChooseBetween and
 * places it, over a whole run when needed, through AddOccupantEx, which calls AddToRelatedRoles
 * and AddRelatedPersons and undoes the placement when a csAlways companion cannot follow.
 * Selection date and the two counters are per thread; the placement observer is shared by the
 * process.
 */
#include "engine/selection.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/random.h"
#include "engine/restriction.h"
#include "engine/slot_scoring.h"
#include "engine/time_slot.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/settings.h"
#include "foundation/timing.h"
#include "foundation/user_interaction.h"
#include "foundation/utils.h"

namespace {

// Per thread, like the roster each Auto Fill worker fills.
thread_local double gSelectionDate = 0;
// Placements are reported to the observer only while member selection runs, so that
// preassignments and edits by hand, which go through the same calls, stay out of it.
thread_local int gSelecting = 0;
// Nesting of AddOccupantEx calls on this thread, used to indent the trace of placements made
// inside placements.
thread_local int gAddDepth = 0;
// One for the process, set before a run: every worker reports to it from its own thread.
TPlacementObserver gObserver;

// Reports only inside a TSelectingScope; ReportPlacement reports whenever an observer is set.
void Notify(TTimeSlot* slot, TRoleMember* rm, TPerson* person, TPlacementKind kind) {
    if (gObserver && gSelecting > 0)
        gObserver(slot, rm, person, kind);
}

// Holding Control turns off the choice heuristics, makes placements non-strict and makes the
// companion placements return at once.
bool CtrlDown() {
    return UserInteraction().KeyIsDown(vkControl);
}

QString TimeTrace(double date) {
    return FormatDelphiDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), date);
}

// False without a roster.
bool DateLocked(double date) {
    return CurrentRoster && CurrentRoster->GetLocked(date);
}

bool OnDates(const TDateArray& dates, double date) {
    // SameDayCompare's rounding, with the date rounded once for the whole search.
    const double key = SameDayKey(date);
    auto it =
        std::lower_bound(dates.begin(), dates.end(), key, [](const TDateRec& rec, double value) {
            return SameDayKey(rec.Date) < value;
        });
    return it != dates.end() && SameDayKey(it->Date) == key;
}

// Every date counts without a roster.
bool IsActiveDate(double date) {
    return CurrentRoster == nullptr || OnDates(CurrentRoster->GetDates(), date);
}

// An association without a restricted role group, or with one not assigned, allows every role.
bool RoleAllows(const TAssociation* A, TRole* role) {
    return !A->RRG || !A->RRG->IsAssigned() || A->RRG->HasRole(role);
}

TConstraintStrength RoleCompatibility(TRole* a, TRole* b, TDatePattern* event) {
    if (CurrentRoster == nullptr || !CurrentRoster->Roles)
        return csNil;
    return CurrentRoster->Roles->Compatible(a, b, event);
}

// The person's places plus those taken must stay within the target: 2 taken, 1 body and a target
// of 3 fit; 2 bodies do not.
bool HasRoom(TTimeSlot* slot, TPerson* person) {
    return slot->Bodies(person) + slot->ActualOccupants() <= slot->TargetRequired();
}

// A partner can join the person at this occasion.
bool AvailableForKeepTogether(TPerson* partner, const TDateRec& rec, TDatePattern* event) {
    QString reason;
    // The reason text is not used.
    return partner->Available(rec, event, reason);
}

// The candidate tests a challenger must pass before the criteria are looked at.
bool Eligible(TTimeSlot* slot, TRoleEventMember* c) {
    // A scored-out candidate never wins, even unchallenged.
    if (c->Score() <= kExcludedScore)
        return false;
    if (!slot->IsConsecutiveOK(c))
        return false;
    // A trainee cannot be the first occupant of a slot.
    return !(c->RoleMember && c->RoleMember->Trainee && slot->Occupants.empty());
}

// 1 when the second value is the larger, -1 when the first is, else 0.
template <typename T> int SecondHigher(T a, T b) {
    return a < b ? 1 : (b < a ? -1 : 0);
}

// >0: b wins, <0: a wins, 0: no difference on this criterion.
int CompareOn(TChoice choice, TRoleEventMember* a, TRoleEventMember* b) {
    TRoleMember* ra = a->RoleMember;
    TRoleMember* rb = b->RoleMember;
    switch (choice) {
    case cbCombinedScore:
        return SecondHigher(a->Score(), b->Score());
    case cbTargetPercent:
        return SecondHigher(a->TargetPC, b->TargetPC);
    case cbRoleUsageAll:
        // Arguments are swapped so fewer uses win: a with 4 and b with 2 gives SecondHigher(2, 4)
        // = 1, so b.
        return SecondHigher(rb->UsageTarget->Usage.AllCount(), ra->UsageTarget->Usage.AllCount());
    case cbLastSelDate:
        // b wins when SameDayCompare mode 4 holds for b's last selection date against a's, a when
        // mode 3 holds; otherwise this criterion does not decide.
        if (SameDayCompare(4, rb->LastSelDate, ra->LastSelDate))
            return 1;
        return SameDayCompare(3, rb->LastSelDate, ra->LastSelDate) ? -1 : 0;
    case cbPossibleEvents:
        // Swapped as well: the candidate with fewer events still open wins, so one with 1 left
        // beats one with 3.
        return SecondHigher(b->RemainingEventsCount, a->RemainingEventsCount);
    case cbZeroUsage: {
        const bool zeroA = ra->UsageTarget->Usage.PeriodCount() == 0;
        const bool zeroB = rb->UsageTarget->Usage.PeriodCount() == 0;
        // A candidate without uses in the period beats one with some; two alike leave it open.
        return zeroA == zeroB ? 0 : (zeroB ? 1 : -1);
    }
    case cbPersonUsage: {
        TPerson* pa = ra->Person();
        TPerson* pb = rb->Person();
        return SecondHigher(pb->Usage->AllCount(), pa->Usage->AllCount());
    }
    case cbRoleUsagePeriod:
        return SecondHigher(rb->UsageTarget->Usage.PeriodCount(),
                            ra->UsageTarget->Usage.PeriodCount());
    case cbUsageScore:
        return SecondHigher(a->UScore, b->UScore);
    case cbEventPriority:
        // Higher event priority wins.
        return SecondHigher(static_cast<int>(a->EventPriority), static_cast<int>(b->EventPriority));
    }
    return 0;
}

// Scope guard: the counter drops again when the scope ends, also through an exception.
struct TSelectingScope {
    TSelectingScope() { ++gSelecting; }
    ~TSelectingScope() { --gSelecting; }
};

// Same guard for the placement nesting depth used in traces.
struct TDepthScope {
    TDepthScope() { ++gAddDepth; }
    ~TDepthScope() { --gAddDepth; }
};

} // namespace

double CurrentSelectionDate() {
    return gSelectionDate;
}

void SetCurrentSelectionDate(double value) {
    gSelectionDate = value;
}

// Replaces the process-wide observer; an empty one stops all reports.
void SetPlacementObserver(TPlacementObserver observer) {
    gObserver = std::move(observer);
}

void ReportPlacement(TTimeSlot* slot, TRoleMember* rm, TPerson* person, TPlacementKind kind) {
    if (gObserver)
        gObserver(slot, rm, person, kind);
}

// Returns the better of the current best a and the challenger b; SelectMember folds the whole list
// through it. A mandatory candidate beats everything, a winning on a tie between two; then an
// ineligible challenger loses, a non-spare beats a spare, and only then do the enabled criteria
// decide in their configured order. Ties, Control or disabled heuristics keep a, so list order
// settles them.
TRoleEventMember* ChooseBetween(TTimeSlot* slot, TRoleEventMember* a, TRoleEventMember* b,
                                const TBuildOptions& options, bool ctrlDown) {
    if (b == nullptr)
        return a;
    // The first candidate must pass the same tests as a challenger: otherwise a trainee or a
    // barred candidate at the head of the list would win whenever nobody beats it.
    if (a == nullptr)
        return b->IsMandatory || Eligible(slot, b) ? b : nullptr;
    if (a->IsMandatory)
        return a;
    if (b->IsMandatory)
        return b;
    if (!Eligible(slot, b))
        return a;
    const bool spareA = a->RoleMember && a->RoleMember->Spare;
    const bool spareB = b->RoleMember && b->RoleMember->Spare;
    // A non-spare wins over a spare whatever the criteria say.
    if (spareA != spareB)
        return spareA ? b : a;
    if (!options.HeuristicsEnabled || ctrlDown)
        return a;
    // The criteria read the role members, so both must have one.
    if (a->RoleMember == nullptr || b->RoleMember == nullptr)
        return a;
    for (const TChoicePref& pref : options.Choices) {
        if (!pref.Enabled)
            continue;
        const int result = CompareOn(pref.Choice, a, b);
        if (result != 0)
            return result > 0 ? b : a;
    }
    return a;
}

// --- target distribution

void TRole::SetRoleMemberTargets() {
    TLoggedTiming timing(tcSetRoleMemberTargets);
    DebugLog(QStringLiteral("*** SetRoleMemberTargets for ") + Name());
    // The slots' candidate lists refer to the records about to be dropped.
    for (TTimeSlot* slot : TimeSlots->Items())
        slot->PossibleMembers.Clear();
    RoleEvents->Clear();
    SlotCount = 0;
    if (CurrentRoster == nullptr || !CurrentRoster->Patterns)
        return;
    // IsEnabled is read once per member here, since CreateRoleEventMembers asks about every member
    // once per event.
    std::vector<char> enabled;
    enabled.reserve(std::size_t(RoleMembers->Count()));
    for (TRoleMember* rm : RoleMembers->Items())
        enabled.push_back(rm->IsEnabled());
    for (TDatePattern* event : CurrentRoster->Patterns->Items()) {
        // Only enabled patterns that are not role patterns and that the role is available for get
        // a record.
        if (event->Enabled && !event->IsRolePattern && AvailableForEvent(event))
            CreateRoleEventMembers(event, enabled);
    }

    // bound 1 first: members tied to one event take their slots before members for all events,
    // whose distribution subtracts those counts.
    for (int bound = 1; bound >= 0; --bound) {
        for (TRoleMember* rm : RoleMembers->Items()) {
            if (rm->IsEnabled() && rm->UseFixedUsage() && (rm->Event() != nullptr) == bool(bound))
                DistributeFixedSlots(rm, rm->CalcTargetSlots());
        }
    }

    Overcommitted = false;
    const double remaining = SlotsRemaining();
    // The small tolerance keeps rounding error from counting as overcommitment.
    if (remaining < -0.001) {
        Overcommitted = true;
        // With 20 slots and −5 remaining, OCReduction is 20/25 = 0.8, and every count already
        // given shrinks to 80%.
        OCReduction = SlotCount / (SlotCount - remaining);
        for (const auto& record : RoleEvents->Items()) {
            record->OCReduction = OCReduction;
            record->SlotsRemaining = 0;
            for (TRoleEventMember* c : record->Members.Items()) {
                c->TargetSlotCount *= OCReduction;
                c->TargetPC *= OCReduction;
            }
        }
    }

    // Recomputes each member's Target as the sum of its candidates' counts, and TargetPriSlots as
    // those counts weighted by event priority.
    const auto totals = [this] {
        for (TRoleMember* rm : RoleMembers->Items()) {
            rm->UsageTarget->Target = 0;
            rm->TargetPriSlots = 0;
        }
        for (const auto& record : RoleEvents->Items()) {
            for (TRoleEventMember* c : record->Members.Items()) {
                c->RoleMember->UsageTarget->Target += c->TargetSlotCount;
                c->RoleMember->TargetPriSlots +=
                    static_cast<int>(c->EventPriority) * c->TargetSlotCount;
            }
        }
    };
    // Splits a member's Target over its events by priority: counts 2 and 2 at priorities 1 and 3
    // give TargetPriSlots 8, and the counts become 1·2·4/8 = 1 and 3·2·4/8 = 3, each capped by the
    // record's event count; the difference goes back to the record's SlotsRemaining.
    const auto priorityPass = [this](bool fixed) {
        for (const auto& record : RoleEvents->Items()) {
            for (TRoleEventMember* c : record->Members.Items()) {
                TRoleMember* rm = c->RoleMember;
                if (rm->UseFixedUsage() != fixed || rm->TargetPriSlots <= 0)
                    continue;
                const double m = std::min<double>(
                    record->EventCount(), static_cast<int>(c->EventPriority) * c->TargetSlotCount *
                                              rm->UsageTarget->Target / rm->TargetPriSlots);
                record->SlotsRemaining += c->TargetSlotCount - m;
                c->TargetSlotCount = m;
                c->TargetPC = record->SlotCount > 0 ? m / record->SlotCount : 0;
            }
        }
    };
    const double D = CurrentRoster->SchedulePeriodDays();
    // The part of the period a member is there for: with 30 days and a start 6 days in, 0.8; 0
    // when the period has no days.
    const auto share = [D](TRoleMember* rm) { return D > 0 ? (D - rm->StartDateDiff()) / D : 0; };
    const auto regular = [](TRoleMember* rm) { return !rm->UseFixedUsage() && !rm->Spare; };
    const auto nonFixedPass = [&](bool adjusting) {
        // A pass gives new counts only to members whose person's MustAdjustTargets matches it.
        const auto inPass = [adjusting](TRoleMember* rm) {
            return rm->Person()->MustAdjustTargets() == adjusting;
        };
        // Event-weighted: a record's remaining slots are shared among the q regular members
        // available for its event, each scaled by its share; with 12 remaining, q = 3 and a share
        // of 1 a member gets 4.
        if (CurrentRoster->BuildOptions.NonFixedUsageEventWeighted) {
            for (const auto& record : RoleEvents->Items()) {
                int q = 0;
                for (TRoleEventMember* c : record->Members.Items()) {
                    if (regular(c->RoleMember) && c->RoleMember->AvailableForEventRM(record->Event))
                        ++q;
                }
                if (q == 0)
                    continue;
                for (TRoleEventMember* c : record->Members.Items()) {
                    TRoleMember* rm = c->RoleMember;
                    if (!regular(rm) || !rm->AvailableForEventRM(record->Event) || !inPass(rm))
                        continue;
                    c->TargetSlotCount = share(rm) * record->SlotsRemaining / q;
                    if (record->SlotCount > 0)
                        c->TargetPC = c->TargetSlotCount / record->SlotCount;
                }
            }
        } else {
            // Otherwise the role's remaining slots are divided by q, the regular members still
            // without a target, and each resulting target is spread over events by
            // DistributeNonFixedSlots.
            const double S = SlotsRemaining();
            int q = 0;
            for (TRoleMember* rm : RoleMembers->Items()) {
                if (rm->IsEnabled() && regular(rm) && rm->UsageTarget->Target == 0 &&
                    !rm->OnlyPreassigned)
                    ++q;
            }
            if (q > 0) {
                for (TRoleMember* rm : RoleMembers->Items()) {
                    if (rm->IsEnabled() && regular(rm) && inPass(rm))
                        rm->UsageTarget->Target = share(rm) * S / q;
                }
            }
            for (TRoleMember* rm : RoleMembers->Items()) {
                if (rm->IsEnabled() && regular(rm) && rm->UsageTarget->Target > 0)
                    DistributeNonFixedSlots(rm, rm->UsageTarget->Target);
            }
        }
        // After the non-adjusting pass each record's SlotsRemaining goes back to its SlotCount.
        if (!adjusting) {
            for (const auto& record : RoleEvents->Items())
                record->SlotsRemaining = record->SlotCount;
        }
    };

    // Fixed-usage priorities and adjusting members come first, then the priorities of the others
    // and the remaining members; totals runs before each priority pass and at the end so Target
    // matches the candidates' counts.
    totals();
    priorityPass(true);
    nonFixedPass(true);
    totals();
    priorityPass(false);
    nonFixedPass(false);
    totals();

    if (DebugFlag)
        ReportTargets();
}

// Makes the record of one event for this role: settings from the role's default event entry,
// overridden by the event's own entry when there is one, and SlotCount as slots in the horizon
// times places required, so 5 slots of 2 places give 10. The record joins RoleEvents, its count is
// added to the role's SlotCount, and its candidates are chosen below.
void TRole::CreateRoleEventMembers(TDatePattern* AEvent, const std::vector<char>& enabled) {
    auto owned = std::make_unique<TRoleEvent>();
    TRoleEvent* record = owned.get();
    record->Event = AEvent;
    const auto take = [record](const TValidRoleEvent* entry) {
        record->Consecutive = entry->Consecutive;
        record->ConsecutiveUnits = entry->ConsecutiveUnits;
        record->EnforceConsecutive = entry->EnforceConsecutive;
        record->RoundRobin = entry->RoundRobin;
        record->AutoNumber = entry->AutoNumber;
        record->Secondary = entry->Secondary;
    };
    take(DefaultValidEvent.get());
    record->NumRequired = DefaultValidEvent->MaxRequired;
    if (TValidRoleEvent* entry = FindEvent(AEvent)) {
        take(entry);
        // The event's entry overrides the places required only with a positive number.
        if (entry->MaxRequired > 0)
            record->NumRequired = entry->MaxRequired;
        record->IsDefault = false;
    }
    int slotCount = 0;
    for (TTimeSlot* slot : TimeSlots->Items()) {
        if (slot->GetMyEvent() == AEvent && slot->InPlanningHorizon())
            ++slotCount;
    }
    record->SlotCount = slotCount * record->NumRequired;
    record->SlotsRemaining = record->SlotCount;
    SlotCount += record->SlotCount;
    RoleEvents->Add(std::move(owned));

    // Each member is taken once, and a member for all events only when the person has no
    // member for this event; the people taken are marked with the record's number, as
    // searching the growing list made large roles quadratic and a set of them cost an
    // allocation per member. Whether a member may serve is AvailableForEventRM, with the
    // member's own event asked first and IsEnabled() read from enabled: a role's members are
    // asked about each of its events.
    Q_ASSERT(enabled.size() == std::size_t(RoleMembers->Count()));
    const auto available = [&](std::size_t i, TRoleMember* rm) {
        return enabled[i] && rm->Person()->AvailableForEvent(AEvent);
    };
    // A fresh number per call on this thread, so marks left on people by earlier records never
    // match.
    static thread_local quint64 records = 0;
    const quint64 number = ++records;
    const auto takePerson = [number](TPerson* person) {
        if (person->BuildRecordTaken == number)
            return false;
        person->BuildRecordTaken = number;
        return true;
    };
    std::size_t i = 0;
    for (TRoleMember* rm : RoleMembers->Items()) {
        // Members bound to this event are taken first and mark their person, so that person's
        // member for all events is left out below.
        if (rm->Event() != nullptr && rm->Event() == AEvent && available(i, rm)) {
            record->AddNewMember(rm);
            takePerson(rm->Person());
        }
        ++i;
    }
    i = 0;
    for (TRoleMember* rm : RoleMembers->Items()) {
        // takePerson is asked last, so a person is marked only by a member that is enabled and
        // available, and a second all-events member of the same person is not added.
        if (rm->Event() == nullptr && available(i, rm) && takePerson(rm->Person()))
            record->AddNewMember(rm);
        ++i;
    }
}

// Sets the counts of a fixed-usage member. A member bound to one event gets its target, capped by
// the event count, times the record's OCReduction. A member for all events first loses what the
// person's event-bound candidates already hold, then shares the rest over records by
// SlotMemberRatio: 6 slots over ratios 1 and 2 give 2 and 4 before cap and reduction.
void TRole::DistributeFixedSlots(TRoleMember* rm, double ATargSlots) {
    double x = std::max(ATargSlots, 0.0);
    if (rm->Event() != nullptr) {
        TRoleEvent* record = RoleEvents->Find(rm->Event());
        TRoleEventMember* c = record ? record->Members.Find(rm) : nullptr;
        // Nothing when the role has no record or candidate for the member's event.
        if (c == nullptr)
            return;
        c->TargetSlotCount = record->OCReduction * std::min<double>(record->EventCount(), x);
        record->SlotsRemaining -= c->TargetSlotCount;
        if (record->SlotCount > 0)
            c->TargetPC = c->TargetSlotCount / record->SlotCount;
        return;
    }
    if (SlotCount <= 0)
        return;
    TPerson* person = rm->Person();
    double r = 0;
    for (const auto& record : RoleEvents->Items()) {
        TRoleEventMember* c = record->FirstCandidateOf(person);
        if (c == nullptr)
            continue;
        // The person's first candidate in a record decides whether the record counts as bound or
        // shared.
        if (c->RoleMember->Event() != nullptr)
            x = std::max(0.0, x - c->TargetSlotCount);
        else
            r += record->SlotMemberRatio();
    }
    if (r <= 0)
        return;
    for (const auto& record : RoleEvents->Items()) {
        TRoleEventMember* c = record->MemberOf(rm);
        // Records where the member has no candidate, already has a count, or have no slots are
        // left alone.
        if (c == nullptr || c->TargetSlotCount != 0 || record->SlotCount <= 0)
            continue;
        const double value =
            record->OCReduction *
            std::min<double>(record->EventCount(), x * record->SlotMemberRatio() / r);
        c->TargetSlotCount = value;
        c->TargetPC = value / record->SlotCount;
        record->SlotsRemaining -= value;
    }
}

// Spreads ATargSlots over the events of a member without fixed usage in proportion to
// SlotMemberRatio, after taking off the counts its person's first candidates already hold; records
// already giving the member a count are skipped. With no record left to share in, nothing changes.
void TRole::DistributeNonFixedSlots(TRoleMember* rm, double ATargSlots) {
    if (SlotCount <= 0)
        return;
    TPerson* person = rm->Person();
    double b = std::max(ATargSlots, 0.0);
    double r = 0;
    for (const auto& record : RoleEvents->Items()) {
        TRoleEventMember* c = record->FirstCandidateOf(person);
        if (c == nullptr)
            continue;
        if (c->TargetSlotCount > 0)
            b = std::max(0.0, b - c->TargetSlotCount);
        else
            r += record->SlotMemberRatio();
    }
    if (r == 0)
        return;
    for (const auto& record : RoleEvents->Items()) {
        TRoleEventMember* c = record->MemberOf(rm);
        if (c == nullptr || c->TargetSlotCount != 0 || record->SlotCount <= 0)
            continue;
        const double m = std::min<double>(record->EventCount(), b * record->SlotMemberRatio() / r);
        c->TargetSlotCount = m;
        c->TargetPC = m / record->SlotCount;
        record->SlotsRemaining -= m;
    }
}

// Writes each record and candidate target to the debug log; any exception is caught and logged
// with the role's name.
void TRole::ReportTargets() {
    try {
        for (const auto& record : RoleEvents->Items()) {
            DebugLog(
                QStringLiteral("Event=") + (record->Event ? record->Event->Name() : QString()) +
                QString::asprintf(" NumRequired=%d\tSlotCnt=%d\tSlotsRemaining=%f\tSM-Ratio=%f",
                                  record->NumRequired, record->SlotCount, record->SlotsRemaining,
                                  record->SlotMemberRatio()));
            for (TRoleEventMember* c : record->Members.Items()) {
                DebugLog(QStringLiteral("    ") + c->RoleMember->Name() +
                         QString::asprintf("\tTargetSlotCount=%f\tTargetPC=%f", c->TargetSlotCount,
                                           c->TargetPC));
            }
            DebugLog(QString());
        }
    } catch (...) {
        DebugLog(QStringLiteral("TRole.ReportTargets_exception: Role=") + Name() +
                 QString::asprintf(" RoleEvents.Count=%d", RoleEvents->Count()));
    }
}

// Sets targets anew, then rebuilds PossibleMembers for each active slot in the horizon, or only
// ATimeSlot when given, and adds to each candidate's RemainingEventsCount and PossibleEventsCount
// the slots that offered it. An unscheduled role is left as it is.
bool TRole::ResetPMarrays(TTimeSlot* ATimeSlot) {
    if (UnScheduled())
        return true;
    SetRoleMemberTargets();
    SetRecheckMode(false);
    if (ScheduleThisRole) {
        const TDateArray& dates = GetDates();
        std::vector<int> order;
        // Whether a candidate of a record may be offered at all does not depend on the slot:
        // it is decided once per record, and the counters of offered slots are added up at the
        // end, so that each slot's list is made without reading a candidate, member or person.
        struct TRecordPlan {
            TRoleEvent* Record;
            std::vector<TPerson*> People; // null: never offered
            std::vector<int> Offers; // by slots with occupants
            std::vector<int> Serials;
            int SerialBound = 0;
            // Slots without occupants, each offering every candidate that may be offered.
            int OpenSlots = 0;
        };
        std::vector<TRecordPlan> plans;
        // One plan per record, found by a linear search over the records met so far; the reference
        // returned is used only within one slot's iteration, before the next call can grow plans.
        const auto planFor = [&](TRoleEvent* record) -> TRecordPlan& {
            for (TRecordPlan& plan : plans)
                if (plan.Record == record)
                    return plan;
            TRecordPlan plan{record, {}, {}, {}};
            for (TRoleEventMember* c : record->Members.Items()) {
                plan.Serials.push_back(c->Serial);
                plan.SerialBound = std::max(plan.SerialBound, c->Serial + 1);
                TRoleMember* rm = c->RoleMember;
                TPerson* person = c->Person();
                // Never offered: no person, a person only preassigned whose preassignment group is
                // missing or includes this role, or a preassigned member marked only preassigned.
                const bool never =
                    person == nullptr ||
                    (person->OnlyPreassigned &&
                     (person->PARoleGroup == nullptr || person->PARoleGroup->HasRole(this))) ||
                    (rm->PreAssigned() && rm->OnlyPreassigned);
                plan.People.push_back(never ? nullptr : person);
            }
            plan.Offers.assign(plan.People.size(), 0);
            plans.push_back(std::move(plan));
            return plans.back();
        };
        for (TTimeSlot* slot : TimeSlots->Items()) {
            if (ATimeSlot != nullptr && slot != ATimeSlot)
                continue;
            if (!slot->InPlanningHorizon() || !OnDates(dates, slot->SlotDate()))
                continue;
            // The list is cleared before the lock test, so locked dates end with empty lists.
            slot->PossibleMembers.Clear();
            if (DateLocked(slot->SlotDate()))
                continue;
            TRoleEvent* record = slot->RoleEvent();
            if (record == nullptr)
                continue;
            const std::vector<TRoleEventMember*>& candidates = record->Members.Items();
            TRecordPlan& plan = planFor(record);
            order.resize(candidates.size());
            std::iota(order.begin(), order.end(), 0);
            // Round-robin records keep the members' order; others get a new random order per slot.
            if (!record->RoundRobin)
                ShuffleOrder(order, EngineRandom());
            const bool occupied = !slot->Occupants.empty();
            if (!occupied)
                ++plan.OpenSlots;
            // The list was just emptied and a record holds each member once, so the duplicate
            // search of AddPossibleMember (quadratic on large roles) is not needed.
            slot->PossibleMembers.FillOf(
                record, candidates, plan.Serials, plan.SerialBound, order, [&](int index) {
                    TPerson* person = plan.People[std::size_t(index)];
                    if (person == nullptr)
                        return false;
                    if (!occupied)
                        return true;
                    if (slot->IsOccupant(person))
                        return false;
                    ++plan.Offers[std::size_t(index)];
                    return true;
                });
        }
        for (const TRecordPlan& plan : plans) {
            for (std::size_t i = 0; i < plan.Offers.size(); ++i) {
                // Offers from occupied slots plus one per open slot: 2 offers and 3 open slots add
                // 5.
                const int offers = plan.Offers[i] + (plan.People[i] ? plan.OpenSlots : 0);
                if (offers == 0)
                    continue;
                TRoleEventMember* c = plan.Record->Members.Items(int(i));
                c->RemainingEventsCount += offers;
                c->PossibleEventsCount += offers;
            }
        }
    }
    SetRecheckMode(false);
    return true;
}

double TRole::SlotsAllocated() const {
    double sum = 0;
    for (const auto& record : RoleEvents->Items())
        sum += record->SlotsAllocated();
    return sum;
}

double TRole::SlotsRemaining() const {
    double sum = 0;
    for (const auto& record : RoleEvents->Items())
        sum += record->SlotsRemaining;
    return sum;
}

double TRole::AvgTargetSlots() const {
    double sum = 0;
    int count = 0;
    for (TRoleMember* rm : RoleMembers->Items()) {
        // Only members with a positive target enter the average; 0 when there are none.
        if (rm->UsageTarget->Target > 0) {
            sum += rm->UsageTarget->Target;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

// Averages the reciprocals of positive ratios but divides by the count of all records: ratios 2
// and 4 among 3 records give (0.5 + 0.25)/3 = 0.25. 1000 when no record has a positive ratio.
double TRole::AvgMemberSlotRatio() const {
    double sum = 0;
    bool any = false;
    for (const auto& record : RoleEvents->Items()) {
        const double ratio = record->SlotMemberRatio();
        if (ratio > 0) {
            sum += 1 / ratio;
            any = true;
        }
    }
    return any ? sum / RoleEvents->Count() : 1000;
}

// --- selection

namespace {

// Scoring a candidate mostly waits for memory: the candidate, its role member, the member's
// usage target and person are separate objects, scattered over a large roster. The loop goes
// down the list, so the candidates a few places further down are fetched ahead, each step of
// the chain a little nearer than the one it depends on.
void PrefetchCandidates(const std::vector<TRoleEventMember*>& items, int i) {
    // Distances ahead of the current index in the loop: the candidate itself 10 places on, its
    // member 6, the member's targets and person 3, and the person's turn keys the very next one.
    constexpr int kCandidate = 10, kMember = 6, kTargets = 3, kTurns = 1;
    if (i >= kCandidate) {
        // Its scoring fields, which may straddle two lines.
        const TRoleEventMember* c = items[std::size_t(i - kCandidate)];
        __builtin_prefetch(&c->RoleMember);
        __builtin_prefetch(&c->BarredWithoutPartners);
    }
    if (i >= kMember) {
        if (const TRoleMember* rm = items[std::size_t(i - kMember)]->RoleMember) {
            __builtin_prefetch(&rm->UsageTarget);
            __builtin_prefetch(&rm->Spare);
        }
    }
    if (i >= kTargets) {
        if (const TRoleMember* rm = items[std::size_t(i - kTargets)]->RoleMember) {
            __builtin_prefetch(&rm->UsageTarget->Usage);
            __builtin_prefetch(&rm->UsageTarget->Target);
            if (const TPerson* p = rm->Person()) {
                __builtin_prefetch(&p->UsageTargets);
                __builtin_prefetch(&p->XTimeslots);
                __builtin_prefetch(&p->Groups);
            }
        }
    }
    if (i >= kTurns) {
        if (const TRoleMember* rm = items[std::size_t(i - kTurns)]->RoleMember) {
            if (const TPerson* p = rm->Person())
                __builtin_prefetch(p->XTimeslots.Keys().data());
        }
    }
}

} // namespace

// Scores every candidate, then picks the best and places it, over the whole run when the record
// asks for one, choosing again when a placement fails; returns whether this slot itself received
// someone. The selection date is 0 while scoring and this slot's date once a placement is tried,
// which AddRelatedPersons compares with its slot's date.
bool TTimeSlot::SelectMember(double SlotsAllocated) {
    TLoggedTiming timing(tcSelectMember);
    TSelectingScope selecting;
    SetCurrentSelectionDate(0);
    TRole* role = MyRole();
    const bool trace = role && role->DebugFlag;
    TDatePattern* event = GetMyEvent();
    if (trace)
        DebugLog(QStringLiteral("        SelectMember for ") + TimeTrace(FSlotDate) + u'(' +
                 (event ? event->Name() : EventName) + QStringLiteral(") PossibleMembers.Count=") +
                 QString::number(PossibleMembers.Count()) + QStringLiteral(") SlotsAllocated=") +
                 QString::number(SlotsAllocated));
    {
        // The compatibility column, whether any role must serve with this one, the occupant count
        // and the run length are taken once for the slot and read by the scoring methods through
        // fScoring.
        TSlotScoring scoring;
        if (CurrentRoster && CurrentRoster->Roles)
            scoring.Column = CurrentRoster->Roles->ColumnFor(role, event);
        scoring.MayAlways = scoring.Column.MayAlways();
        scoring.Occupants = ActualOccupants();
        scoring.Consecutive = Consecutive();
        fScoring = &scoring;
        // The candidates scored out leave gaps until the loop ends, then the list closes up
        // once instead of after every removal.
        struct TDone {
            const TSlotScoring*& Scoring;
            TREMList& Candidates;
            ~TDone() {
                Scoring = nullptr;
                Candidates.Compact();
            }
        } done{fScoring, PossibleMembers};
        // Late in a pass most candidates are still at the count limit they were barred at and
        // have no partner who could make them serve, in a role that no other must serve
        // with: AssignScore would only score them out. Without a log or explanations to
        // write, they go here with the same effect for a fraction of the work.
        const quint64 epoch = TUsage::GrowthEpoch();
        const bool quickBarred = epoch != 0 && !scoring.MayAlways && !trace && !ExplainMode();
        // Backwards, so vacated places and removals never shift the candidates still to be scored.
        for (int i = PossibleMembers.Count() - 1; i >= 0; --i) {
            // The list can shrink under the loop when a removal goes through RemovePossibleMember.
            if (i >= PossibleMembers.Count())
                continue;
            TRoleEventMember* pm = PossibleMembers.Items(i);
            // Vacated places stay null until the list is compacted.
            if (pm == nullptr)
                continue;
            PrefetchCandidates(PossibleMembers.Items(), i);
            // Same outcome as AssignScore's usage removal: excluded score, no mandatory flag,
            // place vacated.
            if (quickBarred && pm->BarredEpoch == epoch && pm->BarredWithoutPartners) {
                pm->IsMandatory = false;
                pm->UScore = kExcludedScore;
                PossibleMembers.Vacate(i);
                PossibleMemberRemoved(pm, kUsageScoredOut);
                continue;
            }
            AssignScore(pm, SlotsAllocated, i);
        }
    }
    // The scoring block has already cleared fScoring and compacted the list; without a role or
    // roster nothing is chosen.
    if (role == nullptr || CurrentRoster == nullptr)
        return false;

    const bool ctrl = CtrlDown();
    // Placements are strict unless Control is held.
    const bool strict = !ctrl;
    const TBuildOptions& options = CurrentRoster->BuildOptions;
    bool result = false;
    for (;;) {
        TRoleEventMember* best = nullptr;
        // Chooses again after removing a winner whose member is not available here; ends with
        // nobody or an available winner.
        for (;;) {
            best = nullptr;
            for (TRoleEventMember* c : PossibleMembers.Items())
                best = ChooseBetween(this, best, c, options, ctrl);
            if (best && best->RoleMember && !best->RoleMember->AvailableRM(this)) {
                if (trace)
                    DebugLog(QStringLiteral("          Possible Member not available ") +
                             best->RoleMember->Name());
                RemovePossibleMember(best, QStringLiteral("Select Member"));
                continue;
            }
            break;
        }
        if (best == nullptr || best->RoleMember == nullptr)
            return false;

        TRoleMember* rm = best->RoleMember;
        TPerson* P = rm->Person();
        TRoleEvent* R = best->MyRoleEvent;
        const double E = R ? R->EndDate(FSlotDate) : 0;
        int n = R ? R->Consecutive : 1;
        SetCurrentSelectionDate(FSlotDate);
        const QString indent(gAddDepth, u'\t');
        bool attempted = false;
        TOccupant* last = nullptr;

        // A single turn without an end date is placed here only if the person fits.
        if (E == 0 && n == 1) {
            if (HasRoom(this, P)) {
                result = true;
                if (trace)
                    DebugLog(indent + u'1' + QString(10, u' ') + QStringLiteral("Attempt addocc ") +
                             rm->Name());
                last = AddOccupantEx(this, best, strict, rm);
                attempted = true;
            }
        } else if (role->TimeSlots) {
            std::vector<TTimeSlot*> slotList(role->TimeSlots->Items().begin(),
                                             role->TimeSlots->Items().end());
            for (TTimeSlot* x : slotList) {
                if (!x->InPlanningHorizon() || !IsActiveDate(x->SlotDate()))
                    continue;
                if ((E == 0 && n <= 0) || (E > 0 && !SameDayCompare(4, x->SlotDate(), E)))
                    break;
                if (SameDayCompare(4, x->SlotDate(), FSlotDate))
                    continue;
                // Slots of other events join only on a day matching by SameDayCompare mode 3, and
                // only for a default record.
                if (x->GetMyEvent() != event &&
                    (!SameDayCompare(3, x->SlotDate(), FSlotDate) || !R || !R->IsDefault))
                    continue;
                if (x->GetLocked() || DateLocked(x->SlotDate()))
                    continue;
                if (E == 0)
                    --n;
                // On other slots the candidate comes from that slot's record: the same member or,
                // failing that, another member of the same person, whose role member is then used
                // for the rest of the run.
                TRoleEventMember* candidate = best;
                if (x != this) {
                    TRoleEvent* record = x->RoleEvent();
                    candidate = nullptr;
                    if (record) {
                        candidate = record->MemberOf(rm);
                        if (candidate == nullptr) {
                            candidate = record->Members.FindPerson(P);
                            if (candidate)
                                rm = candidate->RoleMember;
                        }
                    }
                    if (candidate == nullptr)
                        continue;
                }
                if (!HasRoom(x, P))
                    continue;
                if (x != this && !x->IsPossibleMember(candidate))
                    continue;
                // result records whether this slot itself was among the places filled.
                if (x == this)
                    result = true;
                if (trace)
                    DebugLog(indent + u'2' + QString(10, u' ') + QStringLiteral("Attempt addocc ") +
                             rm->Name());
                last = AddOccupantEx(x, candidate, strict, rm);
                attempted = true;
            }
        }

        if (result && attempted && last == nullptr) {
            // A failed placement normally took the candidate out of the list already; make sure
            // it did, or the loop would pick it again for ever.
            RemovePossibleMember(best, QStringLiteral("Select Member"));
            continue;
        }
        break;
    }
    return result;
}

// Closes the slot's selection: each candidate left over loses one remaining event, never going
// below 0, and the slot is marked allocated.
void TTimeSlot::EndSelection() {
    for (TRoleEventMember* c : PossibleMembers.Items())
        c->RemainingEventsCount = std::max(0, c->RemainingEventsCount - 1);
    Allocated = true;
}

// Places the member's person in ts and brings companions along. For a slot other than this one,
// RecheckMode is on while the member's availability there is tested. When strict, roles and
// partners at csAlways must follow, and a failure of either undoes the occupancy and returns null.
// On success the last selection date is set, csStrong and csMild companions are added without
// undo, and ts updates its candidate lists for the person.
TOccupant* TTimeSlot::AddOccupantEx(TTimeSlot* ts, TRoleEventMember* rem, bool strict,
                                    TRoleMember* rm) {
    if (ts == nullptr)
        return nullptr;
    if (rm == nullptr && rem)
        rm = rem->RoleMember;
    TPerson* person = rm ? rm->Person() : nullptr;
    if (person == nullptr)
        return nullptr;
    TDepthScope depth;
    const bool oldRecheck = RecheckMode();
    if (ts != this)
        SetRecheckMode(true);

    TOccupant* oc = nullptr;
    if (ts == this || rm->AvailableRM(ts)) {
        // pkSelected for this slot, pkRun for another slot of a run.
        Notify(ts, rm, person, ts == this ? pkSelected : pkRun);
        oc = ts->AddOccupantRM(rem, rm, QStringLiteral("TTimeSlot.AddOccupantEx"), person);
        if (rem)
            ts->RemovePossibleMember(rem, QStringLiteral("AddOccupantEx"));
    }
    // Without strict, while Control is held, the occupancy stays even when companions cannot
    // follow.
    if (oc && !ts->AddToRelatedRoles(person, csAlways, false) && strict) {
        ts->RemoveOccupant(person, true, true);
        oc = nullptr;
    }
    if (oc && !ts->AddRelatedPersons(person, csAlways, false) && strict) {
        // Undo at the occasion where the person went in, whichever slot of the run that was.
        const std::vector<TTimeSlot*> slotList = person->XTimeslots.Slots();
        for (TTimeSlot* slot : slotList) {
            if (slot->SameEventAs(ts))
                slot->RemoveOccupant(person, true, true);
        }
        oc = nullptr;
    }
    if (oc) {
        if (rem)
            rem->SetLastSelDate(ts->SlotDate());
        else
            rm->LastSelDate = ts->SlotDate();
        ts->AddToRelatedRoles(person, csStrong, false);
        ts->AddRelatedPersons(person, csStrong, false);
        ts->AddRelatedPersons(person, csMild, false);
        ts->UpdatePossibleMemberArrays(QStringLiteral("AddOccupantEx"), person);
    }
    TRole* role = ts->MyRole();
    if (role && role->DebugFlag) {
        TDatePattern* event = ts->GetMyEvent();
        DebugLog(QStringLiteral("          SELECT=") + rm->Name() + QStringLiteral(" TS=") +
                 TimeTrace(ts->SlotDate()) + u'[' + (event ? event->Name() : ts->EventName) + u']' +
                 QStringLiteral(" timeslots=") + QString::number(person->XTimeslots.size()));
        DebugLog(QStringLiteral(" "));
    }
    SetRecheckMode(oldRecheck);
    return oc;
}

// --- companions

bool TTimeSlot::AddRelatedPersons(TPerson* APerson, TConstraintStrength AStrength, bool CheckOnly) {
    if (APerson == nullptr || CtrlDown() || !APerson->GetHasAssociation())
        return true;
    TRole* role = MyRole();
    TDatePattern* event = GetMyEvent();
    const TDateRec rec = AsDateRec();

    struct TPartner {
        TPerson* Q;
        TAssociation* A;
    };
    std::vector<TPartner> partners;
    for (size_t i = 0; i < APerson->RelatedPersons.size(); ++i) {
        TPerson* Q = APerson->RelatedPersons[i];
        TAssociation* A = APerson->Associations[i];
        if (Q == nullptr || A == nullptr || A->Compatible(event, role) != AStrength ||
            Q->RoleMembership.empty())
            continue;
        // Below csAlways, a partner linked back to the person at csAlways is left out.
        if (AStrength != csAlways && Q->HasRelatedPerson(APerson, csAlways))
            continue;
        // A partner already at this occasion in a role the association allows, or one not
        // available, is left out.
        bool serving = false;
        for (TTimeSlot* x : Q->XTimeslots) {
            if ((Q == APerson && x == this) || !x->SameEventAs(this))
                continue;
            if (RoleAllows(A, x->MyRole())) {
                serving = true;
                break;
            }
        }
        if (serving || !AvailableForKeepTogether(Q, rec, event))
            continue;
        partners.push_back({Q, A});
    }

    // SameDayCompare mode 1 of the date SelectMember set against this slot's; while it holds,
    // partners without a usage score are not seated.
    const bool inSelection = SameDayCompare(1, CurrentSelectionDate(), FSlotDate);
    std::vector<std::pair<TTimeSlot*, TPerson*>> placed;
    bool alwaysFailed = false;

    const auto placePartner = [&](const TPartner& partner) -> bool {
        TPerson* Q = partner.Q;
        TAssociation* A = partner.A;
        struct TChoiceOf {
            int Key;
            TRoleMember* Rm;
        };
        std::vector<TChoiceOf> choices;
        for (TRoleMember* qrm : Q->RoleMembership) {
            TRole* qRole = qrm->MyRole();
            if (qRole == nullptr || !qrm->Enabled || !qRole->ScheduleThisRole ||
                qRole->UnScheduled())
                continue;
            if (A->SameRole && qRole != role)
                continue;
            const TConstraintStrength compat = APerson->Compatibility(Q, event, qRole, role);
            if (compat == csNever)
                continue;
            const bool household = Q->Household() != nullptr &&
                                   Q->Household() == APerson->Household() && qRole == role;
            // Lower keys are tried first: a higher compatibility value wins, and at the same value
            // a household member in this very role comes first; value 4 gives 60 for such a member
            // and 61 otherwise. stable_sort keeps membership order on ties.
            choices.push_back({100 - 10 * static_cast<int>(compat) + (household ? 0 : 1), qrm});
        }
        std::stable_sort(choices.begin(), choices.end(),
                         [](const TChoiceOf& a, const TChoiceOf& b) { return a.Key < b.Key; });
        for (const TChoiceOf& choice : choices) {
            TRoleMember* qrm = choice.Rm;
            TRole* qRole = qrm->MyRole();
            if (!RoleAllows(A, qRole) || !qRole->TimeSlots)
                continue;
            TTimeSlot* x = qRole->TimeSlots->SlotBySlot(this);
            if (x == nullptr)
                continue;
            TRoleEvent* record = x->RoleEvent();
            TRoleEventMember* candidate = nullptr;
            if (record && qRole->TimeSlots->SpansFrozen()) {
                // A build keeps each person's candidates at hand: MemberOf without the
                // record's index.
                for (const TPerson::TBuildCandidate& c : BuildCandidatesIn(Q, record)) {
                    if (c.Member->RoleMember == qrm) {
                        candidate = c.Member;
                        break;
                    }
                }
            } else if (record) {
                candidate = record->MemberOf(qrm);
            }
            if (candidate)
                candidate->CScore = 5;
            // Roles not scheduled, locked roles other than this one, slots without a record and
            // round-robin records cannot take the partner.
            if (!qRole->ScheduleThisRole || (qRole->Locked() && qRole != role) ||
                record == nullptr || record->RoundRobin)
                continue;
            if (inSelection && (candidate == nullptr || x->CalcUScore(candidate) <= kExcludedScore))
                continue;
            if (!qrm->AvailableRM(x) || !HasRoom(x, Q))
                continue;
            if (!CheckOnly) {
                Notify(x, qrm, Q, pkRelatedPerson);
                if (x->AddOccupantRM(candidate, qrm, QStringLiteral("AddRelatedPersons"), Q) ==
                    nullptr)
                    continue;
                placed.emplace_back(x, Q);
            }
            // In CheckOnly mode the first role that would take the partner is enough.
            return true;
        }
        return false;
    };

    // Pass 0 seats partners with a single role, pass 1 the rest; the first csAlways partner that
    // cannot be seated ends both passes.
    for (int pass = 0; pass < 2 && !alwaysFailed; ++pass) {
        // Partners are tried from the end of the list.
        for (auto it = partners.rbegin(); it != partners.rend(); ++it) {
            const bool single = it->Q->RoleMembership.size() == 1;
            if (single != (pass == 0))
                continue;
            if (!placePartner(*it) && AStrength == csAlways) {
                alwaysFailed = true;
                break;
            }
        }
    }

    bool result = true;
    // Seated partners bring their own related roles at the same strength.
    if ((!alwaysFailed || AStrength != csAlways) && !CheckOnly) {
        for (const auto& [slot, Q] : placed) {
            if (!slot->AddToRelatedRoles(Q, AStrength, false))
                result = false;
        }
    }
    // Any failure removes every partner seated here.
    if (!result || alwaysFailed) {
        result = false;
        if (!CheckOnly) {
            for (const auto& [slot, Q] : placed)
                slot->RemoveOccupant(Q, true, true);
        }
    }
    return result;
}

// Seats the person in their other roles at this occasion whose column entry is exactly AStrength,
// members bound to this event gathered before members for all events, one per slot. A target that
// cannot take the person stops the walk: at csAlways what was placed is removed and false
// returned, at weaker strengths it stays and the result is true. Fewer than two memberships,
// Control or no person return true.
bool TTimeSlot::AddToRelatedRoles(TPerson* APerson, TConstraintStrength AStrength, bool CheckOnly) {
    if (APerson == nullptr || CtrlDown() || APerson->RoleMembership.size() < 2)
        return true;
    TRole* role = MyRole();
    TDatePattern* event = GetMyEvent();
    // Every placement asks this for a positive strength; in most rosters few roles wish to
    // serve with any other, and a build knows which.
    const TRoleList::TColumn compatibility = CurrentRoster && CurrentRoster->Roles
                                                 ? CurrentRoster->Roles->ColumnFor(role, event)
                                                 : TRoleList::TColumn();
    // A positive strength in a column that wishes for no role leaves nothing to place.
    if (PositiveStrength(AStrength) && !compatibility.MayWish())
        return true;

    struct TTarget {
        TTimeSlot* Slot;
        TRoleMember* Rm;
    };
    std::vector<TTarget> targets;
    for (int bound = 1; bound >= 0; --bound) {
        for (TRoleMember* rm : APerson->RoleMembership) {
            TRole* other = rm->MyRole();
            if (other == nullptr || other == role || !other->ScheduleThisRole ||
                other->UnScheduled() || (rm->Event() == event) != bool(bound))
                continue;
            // The second round takes only members for all events.
            if (bound == 0 && rm->Event() != nullptr)
                continue;
            if (compatibility(other) != AStrength || !rm->AvailableForEventRM(event) ||
                !other->TimeSlots)
                continue;
            TTimeSlot* x = other->TimeSlots->SlotBySlot(this);
            if (x == nullptr || x->IsOccupant(APerson))
                continue;
            // The first membership found for a slot is the one used.
            const bool known = std::any_of(targets.begin(), targets.end(),
                                           [x](const TTarget& t) { return t.Slot == x; });
            if (!known)
                targets.push_back({x, rm});
        }
    }

    std::vector<TTimeSlot*> placed;
    bool unplaced = false;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        TTimeSlot* x = it->Slot;
        TRoleMember* rm = it->Rm;
        TRole* other = rm->MyRole();
        TRoleEvent* record = x->RoleEvent();
        if (record == nullptr)
            continue;
        TRoleEventMember* candidate = record->MemberOf(rm);
        if (candidate)
            candidate->CScore = 5;
        // Every condition must hold; the first failure ends the walk.
        const bool ok = other->ScheduleThisRole && !other->Locked() && !x->GetLocked() &&
                        !record->RoundRobin && candidate &&
                        x->CalcUScore(candidate) > kExcludedScore && rm->AvailableRM(x) &&
                        HasRoom(x, APerson);
        if (!ok) {
            unplaced = true;
            break;
        }
        if (!CheckOnly) {
            Notify(x, rm, APerson, pkRelatedRole);
            if (x->AddOccupantRM(candidate, rm, QStringLiteral("AddToRelatedRoles"), APerson)) {
                placed.push_back(x);
            } else {
                unplaced = true;
                break;
            }
        }
    }
    if (unplaced && AStrength == csAlways) {
        if (!CheckOnly) {
            for (TTimeSlot* x : placed)
                x->RemoveOccupant(APerson, true, true);
        }
        return false;
    }
    return true;
}

// Removes from this occasion every unlocked occupancy of partners linked at exactly AStrength, in
// roles the association allows; returns whether any was removed.
bool TTimeSlot::RemoveRelatedPersons(TPerson* APerson, TConstraintStrength AStrength) {
    if (APerson == nullptr || !APerson->GetHasAssociation())
        return false;
    TRole* role = MyRole();
    TDatePattern* event = GetMyEvent();
    bool removed = false;
    for (size_t i = 0; i < APerson->RelatedPersons.size(); ++i) {
        TPerson* Q = APerson->RelatedPersons[i];
        TAssociation* A = APerson->Associations[i];
        if (Q == nullptr || A == nullptr || A->Compatible(event, role) != AStrength)
            continue;
        const std::vector<TTimeSlot*> slotList = Q->XTimeslots.Slots();
        for (TTimeSlot* x : slotList) {
            if (!x->SameEventAs(this) || !RoleAllows(A, x->MyRole()))
                continue;
            TOccupant* oc = x->FindOccupant(Q);
            if (oc && !oc->Locked) {
                x->RemoveOccupant(oc);
                removed = true;
            }
        }
    }
    return removed;
}

// Removes the person from other roles at this occasion whose compatibility with this one is
// exactly AStrength, sparing locked occupancies; true when any was removed.
bool TTimeSlot::RemoveRelatedRoles(TPerson* APerson, TConstraintStrength AStrength) {
    if (APerson == nullptr)
        return false;
    TRole* role = MyRole();
    TDatePattern* event = GetMyEvent();
    bool removed = false;
    const std::vector<TRoleMember*> memberships = APerson->RoleMembership;
    for (TRoleMember* rm : memberships) {
        TRole* other = rm->MyRole();
        if (other == nullptr || other == role || !other->TimeSlots ||
            !rm->AvailableForEventRM(event) || RoleCompatibility(other, role, event) != AStrength)
            continue;
        TTimeSlot* x = other->TimeSlots->SlotBySlot(this);
        TOccupant* oc = x ? x->FindOccupant(APerson) : nullptr;
        if (oc && !oc->Locked) {
            x->RemoveOccupant(oc);
            removed = true;
        }
    }
    return removed;
}

// --- the roster's side

bool TRoster::ResetPMarrays(TTimeSlot* aTimeSlot) {
    TLoggedTiming timing(tcResetPMarrays);
    if (aTimeSlot) {
        if (TRole* role = aTimeSlot->MyRole())
            role->ResetPMarrays(aTimeSlot);
    } else {
        for (TRole* role : Roles->Items())
            role->ResetPMarrays(nullptr);
        if (Personnel)
            PrimeBuildCandidates(*Personnel, *Roles);
    }
    for (TRole* role : Roles->Items()) {
        if (!role->ScheduleThisRole || role->UnScheduled() || !role->TimeSlots)
            continue;
        const TDateArray& dates = role->GetDates();
        for (TTimeSlot* slot : role->TimeSlots->Items()) {
            if (aTimeSlot != nullptr && slot != aTimeSlot)
                continue;
            if (!OnDates(dates, slot->SlotDate()) || GetLocked(slot->SlotDate()))
                continue;
            // The occupants are gathered before any update is made.
            std::vector<TPerson*> people;
            for (const auto& oc : slot->Occupants)
                people.push_back(oc->Person);
            for (TPerson* person : people)
                slot->UpdatePossibleMemberArrays(QStringLiteral("ResetPMarrays"), person);
        }
    }
    return true;
}

// Rebuilds one role's lists, yet reapplies occupants in every scheduled role; with a null role
// only the occupants are reapplied.
bool TRoster::ResetPMarraysR(TRole* aRole) {
    if (aRole)
        aRole->ResetPMarrays(nullptr);
    for (TRole* role : Roles->Items()) {
        if (!role->ScheduleThisRole || role->UnScheduled() || !role->TimeSlots)
            continue;
        for (TTimeSlot* slot : role->TimeSlots->Items()) {
            if (!slot->InPlanningHorizon() || !IsActiveDate(slot->SlotDate()) ||
                GetLocked(slot->SlotDate()))
                continue;
            std::vector<TPerson*> people;
            for (const auto& oc : slot->Occupants)
                people.push_back(oc->Person);
            for (TPerson* person : people)
                slot->UpdatePossibleMemberArrays(QStringLiteral("ResetPMarraysR"), person);
        }
    }
    return true;
}

// Asks each person for target slots; nothing happens without dates or personnel.
void TRoster::SetPersonalTargets() {
    if (GetDates().empty() || !Personnel)
        return;
    for (TPerson* person : Personnel->Items())
        person->GetTargetSlots();
}

// Resets the roster's constraint score, rebuilds targets for every role before any cells go, then
// has each role clear its cells relative to aDateTime as before chooses, check its slots and
// restore its preassignments.
void TRoster::ClearCells(bool before, double aDateTime) {
    fConstraintScore = 0;
    for (TRole* role : Roles->Items())
        role->SetRoleMemberTargets();
    for (TRole* role : Roles->Items()) {
        role->TimeSlots->ClearCells(aDateTime, before);
        role->CheckTimeslots();
        role->SetPreassignments();
    }
}
