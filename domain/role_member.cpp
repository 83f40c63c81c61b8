/*
 * Links a person to a role, optionally for one event, and decides whether that person may take a
 * given time slot of the role. Each member owns a usage target and, when set, an absence pattern
 * and a preassignment pattern held in the roster's lists. The usage counts feed the target,
 * deficit and evenness figures, and the destructor removes both patterns. AvailableRM runs the
 * eligibility tests in a fixed order and stops at the first failure. It can also collect warnings,
 * which it stores in ReasonNotAvailable in explain mode. Loading is tag by tag through LoadExtra,
 * followed by AfterLoad, which rebuilds the name and sends members without a person to the
 * collection's garbage.
 */
#include "domain/role_member.h"

#include <algorithm>
#include <cmath>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/captions.h"
#include "foundation/debug_log.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

// When set, CanSave lets only the members of this person be written; nullptr lets every member
// with a person be written.
TPerson* TRoleMember::ProfileSavePerson = nullptr;

namespace {

// A null list or a negative ID gives nullptr without a lookup.
TDatePattern* PatternByID(TDatePatternList* list, qint64 id) {
    return list != nullptr && id >= 0 ? list->FindIndex(int(id)) : nullptr;
}

// The pointer-to-member lets one helper reach the Patterns, Absences or Preassignments list of the
// current roster.
TDatePatternList* RosterList(std::unique_ptr<TDatePatternList> TRoster::*member) {
    return CurrentRoster != nullptr ? (CurrentRoster->*member).get() : nullptr;
}

// Deletes the pattern from the roster list only if it is found there; a null list or pattern does
// nothing.
void DestroyPattern(std::unique_ptr<TDatePatternList> TRoster::*member, TDatePattern* pattern) {
    TDatePatternList* list = RosterList(member);
    if (list == nullptr || pattern == nullptr)
        return;
    const int index = list->IndexOf(pattern);
    if (index >= 0)
        list->Delete(index);
}

// Falls back to the slot's own event text when the slot has no event pattern.
QString EventName(const TTimeSlot* slot, TDatePattern* event) {
    return event != nullptr ? event->Name() : slot->EventName;
}

// The roles in which someone whose compatibility with person can differ from csNil has a turn
// at the time key: an associate, or anybody the associate is related to (a household or group
// that holds the associate, at any depth, is among them). False while links are unresolved,
// when any role may hold one.
bool RolesOfAssociatesAt(TPerson* person, double key, std::vector<TRole*>& roles) {
    roles.clear();
    const auto note = [&](const TPerson* p) {
        // Keys and Roles are parallel arrays: entry i gives the time key and role of the person's
        // i-th turn, and only turns at exactly the same key count.
        const std::vector<double>& keys = p->XTimeslots.Keys();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            TRole* role = keys[i] == key ? p->XTimeslots.Roles()[i] : nullptr;
            if (role && std::find(roles.begin(), roles.end(), role) == roles.end())
                roles.push_back(role);
        }
    };
    for (TPerson* associate : person->RelatedPersons) {
        if (associate == nullptr)
            continue;
        note(associate);
        const std::vector<TPerson*>* near = associate->RelatesToPeople();
        // Returning early leaves roles partly filled, and callers must ignore it when the result
        // is false.
        if (near == nullptr)
            return false;
        for (const TPerson* other : *near)
            note(other);
    }
    return true;
}

} // namespace

// Fixed usage starts switched off. The usage counter calls CountFell, with this member as its
// context, whenever its count falls.
TRoleMember::TRoleMember(TrvoCollection* collection)
    : TrvoCollectionItem(collection), UsageTarget(std::make_unique<TUsageTarget>()) {
    UsageTarget->Enabled = false;
    UsageTarget->Usage.OnFall(
        [](void* member) { static_cast<TRoleMember*>(member)->CountFell(); }, this);
}

void TRoleMember::CountFell() {
    // Candidates remembered at the member's count limit may be below it now.
    TRole* role = MyRole();
    if (role == nullptr || !role->RoleEvents)
        return;
    // Sets BarredEpoch back to 0 for this member's entry in each role-event record, so those
    // records judge the member afresh.
    for (const auto& record : role->RoleEvents->Items()) {
        if (TRoleEventMember* rem = record->MemberOf(this))
            rem->BarredEpoch = 0;
    }
}

// The member owns its absence and preassignment patterns, so both are deleted from the roster
// lists here, and the person's membership list loses this entry.
TRoleMember::~TRoleMember() {
    if (fPerson != nullptr)
        std::erase(fPerson->RoleMembership, this);
    DestroyPattern(&TRoster::Preassignments, Preassignment);
    Preassignment = nullptr;
    UsageTarget.reset();
    DestroyPattern(&TRoster::Absences, Absence);
    Absence = nullptr;
}

// fPersonChanges grows only on a real change, and the person's membership list never gets a
// duplicate. The name is rebuilt even when the person is the same.
void TRoleMember::SetPerson(TPerson* value) {
    if (value != fPerson) {
        ++fPersonChanges;
        if (fPerson != nullptr)
            std::erase(fPerson->RoleMembership, this);
        fPerson = value;
        if (fPerson != nullptr &&
            std::find(fPerson->RoleMembership.begin(), fPerson->RoleMembership.end(), this) ==
                fPerson->RoleMembership.end())
            fPerson->RoleMembership.push_back(this);
    }
    RebuildName();
}

void TRoleMember::SetEvent(TDatePattern* value) {
    fEvent = value;
    RebuildName();
}

// The member's name is the person name plus event (ListBoxTitle type 2). The absence pattern is
// named "<member> as <role>", or ends in an empty role name when no role is found.
void TRoleMember::RebuildName() {
    SetName(ListBoxTitle(2));
    if (Absence != nullptr) {
        TRole* role = MyRole();
        Absence->SetName(fName + QStringLiteral(" as ") + (role ? role->Name() : QString()));
    }
}

// True when the member takes preassigned turns only, or when its fixed usage target is switched
// on.
bool TRoleMember::UseFixedUsage() const {
    return (PreAssigned() && OnlyPreassigned) || UsageTarget->Enabled;
}

void TRoleMember::SetUseFixedUsage(bool value) {
    UsageTarget->Enabled = value;
}

// Needs the member's own flag, a person and an enabled person; later code relies on this to
// dereference fPerson.
bool TRoleMember::IsEnabled() const {
    return Enabled && fPerson != nullptr && fPerson->IsEnabled();
}

// Stores the owner and the result of the cast; a non-role owner gives nullptr.
TRole* TRoleMember::CastRole(const TrvoBase* owner) const {
    fRoleOwner = owner;
    fRole = dynamic_cast<TRole*>(const_cast<TrvoBase*>(owner));
    return fRole;
}

QString TRoleMember::ViewName() const {
    return fPerson != nullptr ? fPerson->ViewName() : fName;
}

// Type 1 gives role name, event and usage text; type 2 gives the person's "last name, preferred
// name" and the event. Other types give the event alone. Trimming removes the space after the
// closing bracket and the leading space when no name was found.
QString TRoleMember::ListBoxTitle(int AType) const {
    QString title;
    if (AType == 1) {
        if (TRole* role = MyRole())
            title = role->Name();
    } else if (AType == 2 && fPerson != nullptr) {
        title = fPerson->FormattedName(nfLastnamePrefname);
    }
    if (fEvent != nullptr)
        title += QStringLiteral(" (") + fEvent->Name() + QStringLiteral(") ");
    if (AType == 1)
        title += u' ' + ReportUsage();
    return title.trimmed();
}

QString TRoleMember::ReportUsage() const {
    return UsageTarget->Enabled ? UsageTarget->AsString() : QString();
}

// A fixed event gives "event -> next event" when NextEvent is set. Otherwise each non-role event
// is listed by the person's priority: medium ones bare, never ones left out, and the rest with
// their priority caption, each entry ending in a semicolon.
QString TRoleMember::ReportEventText() const {
    if (fEvent != nullptr) {
        QString text = fEvent->Name();
        if (NextEvent != nullptr)
            text += QStringLiteral(" -> ") + NextEvent->Name();
        return text;
    }
    QString text;
    bool distinct = false;
    if (fPerson != nullptr && CurrentRoster != nullptr && CurrentRoster->Patterns) {
        for (TDatePattern* event : CurrentRoster->Patterns->Items()) {
            if (event->IsRolePattern)
                continue;
            const TEventPriority priority = fPerson->EventPriorityFor(event);
            if (priority == epMedium)
                text += event->Name() + u';';
            else if (priority != epNever)
                text += event->Name() + QStringLiteral(" (") + EventPriorityCaption(priority) +
                        QStringLiteral(");");
            if (priority != epMedium)
                distinct = true;
        }
    }
    // If no event differs from medium, the list is dropped and "<All Events>" is shown; otherwise
    // only the last semicolon is cut.
    if (distinct)
        text.chop(1);
    else
        text.clear();
    return text.isEmpty() ? QStringLiteral("<All Events>") : text;
}

bool TRoleMember::AvailableForEventRM(TDatePattern* AEvent) const {
    return IsEnabled() && fPerson->AvailableForEvent(AEvent) &&
           (fEvent == nullptr || AEvent == fEvent);
}

// A fixed event must be enabled and available to the person. Without one, any enabled non-role
// event will do if both the person and the role (when known) are available for it.
bool TRoleMember::EventEnabled() const {
    if (fPerson == nullptr)
        return false;
    if (fEvent != nullptr)
        return fEvent->Enabled && fPerson->AvailableForEvent(fEvent);
    if (CurrentRoster == nullptr || !CurrentRoster->Patterns)
        return false;
    TRole* role = MyRole();
    for (TDatePattern* event : CurrentRoster->Patterns->Items()) {
        if (event->Enabled && !event->IsRolePattern && fPerson->AvailableForEvent(event) &&
            (role == nullptr || role->AvailableForEvent(event)))
            return true;
    }
    return false;
}

// The horizon is the roster start minus the look-back days. The result is the whole number of days
// that the member's own start date, or else the person's start date, lies after the horizon. For
// example, a horizon of 100 and a start of 112.7 give 12.
int TRoleMember::StartDateDiff() const {
    if (CurrentRoster == nullptr)
        return 0;
    const double horizon = CurrentRoster->StartDate() - CurrentRoster->BuildOptions.LookBackDays;
    if (StartDate > horizon)
        return int(std::trunc(StartDate - horizon));
    if (fPerson != nullptr && fPerson->StartDate > horizon)
        return int(std::trunc(fPerson->StartDate - horizon));
    return 0;
}

// Preassigned-only members target their counted periods. Otherwise the fixed usage is scaled to
// the schedule length: 84 days, no start delay, a FixedUsage of 2 and a 28-day period give (84 -
// 0) * 2 / 28 = 6 slots.
double TRoleMember::CalcTargetSlots() const {
    if (PreAssigned() && OnlyPreassigned)
        return UsageTarget->Usage.PeriodCount();
    if (!UseFixedUsage() || !IsEnabled() || CurrentRoster == nullptr)
        return 0;
    const double length = PeriodLengthDays(UsageTarget->UsagePeriod);
    // A zero or negative period length yields 0 rather than a division by it.
    if (length <= 0)
        return 0;
    return (CurrentRoster->SchedulePeriodDays() - StartDateDiff()) * UsageTarget->FixedUsage /
           length;
}

// A plain ratio, not multiplied by 100: 3 turns in a role with 12 slots give 0.25.
double TRoleMember::UsagePercent() const {
    TRole* role = MyRole();
    if (role == nullptr || role->SlotCount <= 0)
        return 0;
    return double(UsageTarget->Usage.AllCount()) / role->SlotCount;
}

double TRoleMember::TargetPercent() const {
    TRole* role = MyRole();
    if (role == nullptr || role->SlotCount <= 0)
        return 0;
    return UsageTarget->Target / role->SlotCount;
}

double TRoleMember::UsageError() const {
    return std::abs(TargetPercent() - UsagePercent());
}

// Positive while the member has fewer turns than its target, negative once past it.
double TRoleMember::TargetDeficit() const {
    return UsageTarget->Target - UsageTarget->Usage.AllCount();
}

void TRoleMember::AdjustTarget(double NewTarget) {
    const double target = UsageTarget->Target;
    TRole* role = MyRole();
    if (target < 0.1 || role == nullptr)
        return;
    for (const auto& record : role->RoleEvents->Items()) {
        TRoleEventMember* rem = record->Members.Find(this);
        if (rem == nullptr)
            continue;
        rem->TargetSlotCount = rem->TargetSlotCount * NewTarget / target;
        rem->TargetPC = record->SlotCount > 0 ? rem->TargetSlotCount / record->SlotCount : 0;
    }
}

// Sample standard deviation of the day gaps between the person's turns in this role, taken in
// XTimeslots order. A gap counts only when its later turn lies in the scheduling period. For gaps
// 7, 7 and 14 the mean is about 9.33 and the result is about 4.04; fewer than two gaps give 0.
double TRoleMember::Evenness() const {
    TRole* role = MyRole();
    if (fPerson == nullptr || role == nullptr || CurrentRoster == nullptr)
        return 0;
    std::vector<double> gaps;
    const TTimeSlot* previous = nullptr;
    int slotCount = 0;
    for (TTimeSlot* slot : fPerson->XTimeslots) {
        if (slot->MyRole() != role)
            continue;
        ++slotCount;
        if (previous != nullptr && slot->InSchedulingPeriod())
            gaps.push_back(slot->SlotDate() - previous->SlotDate());
        previous = slot;
    }
    if (slotCount < 2 || gaps.size() < 2)
        return 0;
    double mean = 0;
    for (double gap : gaps)
        mean += gap;
    mean /= gaps.size();
    double sum = 0;
    for (double gap : gaps)
        sum += (gap - mean) * (gap - mean);
    return std::sqrt(sum / (gaps.size() - 1));
}

// Counts the turn for the member's target and the person's totals, then makes the role's column
// width be measured again.
void TRoleMember::IncrementUsage(TTimeSlot* slot) {
    UsageTarget->IncrementUsage(slot);
    if (fPerson != nullptr)
        fPerson->IncrementUsage(slot);
    if (TRole* role = MyRole())
        role->ResetColWidth();
}

void TRoleMember::DecrementUsage(TTimeSlot* slot) {
    UsageTarget->DecrementUsage(slot);
    if (fPerson != nullptr)
        fPerson->DecrementUsage(slot);
    if (TRole* role = MyRole())
        role->ResetColWidth();
}

// Fixed-usage members test whether this slot would pass their target, and others test the count
// limit. The person-level limit applies to both.
bool TRoleMember::UsageExceededx(TTimeSlot* slot, int Consecutive) {
    const bool exceeded =
        UseFixedUsage() ? UsageTarget->WouldExceed(slot) : CountLimitReached(Consecutive);
    return exceeded || (fPerson != nullptr && fPerson->UsageExceeded(slot));
}

// Spare and fixed-usage members never reach it. With a target of 5, a tolerance of 1 and
// Consecutive 2, the limit is 4, so a count of 4 already counts as reached.
bool TRoleMember::CountLimitReached(int Consecutive) {
    if (UseFixedUsage() || Spare)
        return false;
    const double tolerance =
        CurrentRoster != nullptr ? CurrentRoster->BuildOptions.NonFixedExcessTolerance : 0;
    return UsageTarget->Usage.AllCount() >= UsageTarget->Target + tolerance - Consecutive;
}

// Adds up this member's entries over every role-event record of the role; with no role the count
// is 0.
int TRoleMember::PossibleEventsCount() const {
    TRole* role = MyRole();
    int count = 0;
    if (role != nullptr)
        for (const auto& record : role->RoleEvents->Items())
            if (TRoleEventMember* rem = record->Members.Find(const_cast<TRoleMember*>(this)))
                count += rem->PossibleEventsCount;
    return count;
}

int TRoleMember::RemainingEventsCount() const {
    TRole* role = MyRole();
    int count = 0;
    if (role != nullptr)
        for (const auto& record : role->RoleEvents->Items())
            if (TRoleEventMember* rem = record->Members.Find(const_cast<TRoleMember*>(this)))
                count += rem->RemainingEventsCount;
    return count;
}

bool TRoleMember::AvailableRM(TTimeSlot* ATimeSlot) {
    // Cleared on every call so that an earlier answer never shows for this slot.
    ReasonNotAvailable.clear();
    const bool explain = ExplainMode();
    TRole* role = MyRole();
    // Without the member flag, a person, a slot and a role, every test is skipped and the result
    // is false.
    bool result = Enabled && fPerson != nullptr && ATimeSlot != nullptr && role != nullptr;
    QString reason;
    const auto fail = [&result, &reason](const QString& text) {
        result = false;
        reason = text;
    };

    if (result) {
        TTimeSlot* ts = ATimeSlot;
        TDatePattern* event = ts->GetMyEvent();
        const double date = ts->SlotDate();
        const TDateRec rec = ts->AsDateRec();
        // A role that lists no valid events uses its default entry; otherwise the entry for the
        // slot's event is looked up and may be nullptr, which skips the restriction and secondary
        // tests.
        TValidRoleEvent* entry =
            role->ValidEvents.empty() ? role->DefaultValidEvent.get() : role->FindEvent(event);
        // The slot and occupant under recheck are left out of the conflict tests below, so the
        // existing assignment is not counted against itself.
        TTimeSlot* recheckSlot = RecheckSlot();
        TOccupant* recheckOccupant = RecheckOccupant();
        // nullptr when the role is not held in a TRoleList, which skips the never-together and
        // association tests.
        auto* roles = dynamic_cast<TRoleList*>(role->Collection());

        // Each test runs only while all before it have passed.
        if (StartDate > 0 && date < StartDate) {
            fail(QStringLiteral("Not started in role \"") + role->Name() +
                 QStringLiteral("\". Startdate=") + DateDisplay(StartDate));
        }
        if (result) {
            QString personReason;
            if (!fPerson->Available(rec, event, personReason))
                fail(personReason);
        }
        if (result && fEvent != nullptr && event != fEvent)
            fail(QStringLiteral("Role-member Event doesn't match Timeslot Event"));
        if (result && entry != nullptr) {
            for (const auto& restriction : entry->Restrictions) {
                if (restriction->Violated(fPerson, entry->MaxRequired, ts)) {
                    fail(QStringLiteral("Role-event Restriction prevents this assignment"));
                    break;
                }
            }
        }
        if (result && CurrentRoster != nullptr && CurrentRoster->Restricted(fPerson, ts))
            fail(QStringLiteral("Global Restriction prevents this assignment"));
        // A secondary role needs another turn of the person at the same time key and for the same
        // event.
        if (result && entry != nullptr && entry->Secondary) {
            const bool primary = std::any_of(fPerson->XTimeslots.begin(), fPerson->XTimeslots.end(),
                                             [&](TTimeSlot* other) {
                                                 return other != ts && other != recheckSlot &&
                                                        other->SlotDateKey() == ts->SlotDateKey() &&
                                                        other->GetMyEvent() == event;
                                             });
            if (!primary)
                fail(QStringLiteral("Not already scheduled in primary role"));
        }
        if (result && fPerson->UsageExceeded(ts))
            fail(QStringLiteral("Usage target exceeded"));
        if (result && Absence != nullptr && Absence->IsAbsent(rec))
            fail(fName + QStringLiteral(" as ") + role->Name() + QStringLiteral(" is absent on ") +
                 DateDisplay(date));
        // Skipped in recheck mode. The break is turned into days, so 12 hours give 0.5. Other
        // turns in the same role, for the same fixed event when there is one, fail the test unless
        // one of the two SameDayCompare mode 2 tests on the break-widened boundaries holds. Turns
        // on the same day are skipped.
        if (result && EnforcedBreakHrs > 0 && !RecheckMode()) {
            const double gap = EnforcedBreakHrs / 24;
            const double end = date + ts->SlotHours() / 24;
            for (TTimeSlot* other : fPerson->XTimeslots) {
                if (other == recheckSlot || other->MyRole() != role)
                    continue;
                if (fEvent != nullptr && other->GetMyEvent() != fEvent)
                    continue;
                const double otherDate = other->SlotDate();
                if (SameDayCompare(1, otherDate, date))
                    continue;
                const double otherEnd = otherDate + other->SlotHours() / 24;
                if (!SameDayCompare(2, date - gap, otherEnd) &&
                    !SameDayCompare(2, otherDate - gap, end)) {
                    fail(fName + QStringLiteral(" in ROLE enforced break ") +
                         RealFixed(EnforcedBreakHrs, 1) + QStringLiteral(" hrs"));
                    break;
                }
            }
        }
        if (result && roles != nullptr) {
            // A related person already serving in a role that can never serve with this one.
            auto blocks = [&](TRole* other) {
                if (other == role || other->UnScheduled())
                    return false;
                TTimeSlot* otherSlot = other->TimeSlots->FindSlot(date, QString());
                if (otherSlot == nullptr)
                    return false;
                const bool taken = std::any_of(
                    otherSlot->Occupants.begin(), otherSlot->Occupants.end(), [&](const auto& oc) {
                        return oc.get() != recheckOccupant && oc->Person != nullptr &&
                               fPerson->IsRelatedTo(oc->Person);
                    });
                if (taken)
                    fail(QStringLiteral("already on role \"") + other->Name() + u'"');
                return taken;
            };
            // During a build the list knows those roles; otherwise every role is asked.
            const std::vector<TRole*>* never = roles->NeverTogether(role, event);
            const std::vector<TPerson*>* near =
                never && !never->empty() ? fPerson->RelatesToPeople() : nullptr;
            if (near) {
                // Whoever could block serves at that time in those roles, so their own turns
                // name the roles to look at: the first of them in list order decides, as the
                // walk over every role would have it.
                const double key = ts->SlotDateKey();
                // never->size() means that no blocking role has been found. Each matching turn may
                // lower first to that role's place in never, but only if the role's slot at this
                // date is that turn and the person is still an occupant apart from the one under
                // recheck.
                std::size_t first = never->size();
                for (TPerson* p : *near) {
                    const std::vector<double>& keys = p->XTimeslots.Keys();
                    for (std::size_t i = 0; i < keys.size(); ++i) {
                        if (keys[i] != key)
                            continue;
                        TRole* other = p->XTimeslots.Roles()[i];
                        if (other == nullptr || other == role || other->UnScheduled() ||
                            roles->Compatible(other, role, event) != csNever)
                            continue;
                        const auto at = std::size_t(
                            std::find(never->begin(), never->end(), other) - never->begin());
                        if (at < first &&
                            other->TimeSlots->FindSlot(date, QString()) == p->XTimeslots[i] &&
                            std::any_of(p->XTimeslots[i]->Occupants.begin(),
                                        p->XTimeslots[i]->Occupants.end(), [&](const auto& oc) {
                                            return oc.get() != recheckOccupant && oc->Person == p;
                                        }))
                            first = at;
                    }
                }
                // Only the earliest blocking role is tested, which gives the same failure text as
                // the full walk in list order.
                if (first < never->size())
                    blocks((*never)[first]);
            } else if (never) {
                for (TRole* other : *never)
                    if (blocks(other))
                        break;
            } else {
                for (TRole* other : roles->Items())
                    if (roles->Compatible(other, role, event) == csNever && blocks(other))
                        break;
            }
        }
        if (result) {
            // Both this turn and each other turn are lengthened by their event's break hours
            // before the overlap test. A 2-hour slot at 10:00 with a 1-hour break runs until
            // 13:00, so a turn starting at 12:30 clashes.
            double hours = rec.DurationHours;
            if (event != nullptr)
                hours += event->ZEnforcedBreakHrs;
            // DateRecsOverlap on the lengthened records, without a record for every slot.
            const double endKey = SameDayKey(date + hours / 24.0);
            for (TTimeSlot* other : fPerson->XTimeslots) {
                TDatePattern* otherEvent = other->GetMyEvent();
                // Turns for the same event at the same time key are not compared, which keeps the
                // slot from clashing with itself.
                if (otherEvent == event && other->SlotDateKey() == ts->SlotDateKey())
                    continue;
                double otherHours = other->SlotHours();
                if (otherEvent != nullptr)
                    otherHours += otherEvent->ZEnforcedBreakHrs;
                if (endKey > other->SlotDateKey() &&
                    SameDayKey(other->SlotDate() + otherHours / 24.0) > ts->SlotDateKey()) {
                    fail(QStringLiteral("already scheduled to Event ") +
                         EventName(other, otherEvent) + QStringLiteral(" on ") +
                         DateDisplay(other->SlotDate()));
                    break;
                }
            }
        }
        // Only a person with associations has a strength other than csNil towards anyone, and
        // only towards its associates and the households and groups holding them: when none of
        // those serves at this time, no occupant has anything to say.
        // A partner placed with an associate always comes here: the roles those people serve
        // in at this time are the only ones worth a look, in list order as before.
        const bool associated = result && roles != nullptr && fPerson->GetHasAssociation();
        std::vector<TRole*> serving;
        const bool servingKnown =
            associated && RolesOfAssociatesAt(fPerson, ts->SlotDateKey(), serving);
        // When the associates' turns are unknown, every role is searched; when known, only the
        // roles they serve in.
        if (associated && (!servingKnown || !serving.empty())) {
            for (TRole* other : roles->Items()) {
                if (!result)
                    break;
                if (other->UnScheduled() ||
                    (servingKnown &&
                     std::find(serving.begin(), serving.end(), other) == serving.end()))
                    continue;
                TTimeSlot* otherSlot = other->TimeSlots->FindSlot(date, QString());
                if (otherSlot == nullptr)
                    continue;
                for (const auto& oc : otherSlot->Occupants) {
                    if (oc->Person == nullptr)
                        continue;
                    const TConstraintStrength strength =
                        fPerson->Compatibility(oc->Person, event, other, role);
                    // Never fails at once. The two anti strengths only add warnings to reason and
                    // leave result true, which later produces a "Warning:" text in explain mode.
                    if (strength == csNever) {
                        fail(QStringLiteral("Cannot serve with ") + oc->Person->ViewName());
                        break;
                    }
                    if (strength == csStrongAnti || strength == csMildAnti) {
                        if (!reason.isEmpty())
                            reason += QStringLiteral("; ");
                        reason += ConstraintStrengthCaption(strength) + QStringLiteral(" with ") +
                                  oc->Person->ViewName();
                    }
                }
            }
        }
    }

    const auto personName = [&] { return fPerson != nullptr ? fPerson->ViewName() : fName; };
    // In explain mode the reason or warning goes to ReasonNotAvailable. Otherwise failures are
    // logged only for roles with DebugFlag set and a non-empty reason.
    if (explain) {
        if (!result)
            ReasonNotAvailable = personName() + QStringLiteral(" not available: ") + reason;
        else if (!reason.isEmpty())
            ReasonNotAvailable = QStringLiteral("Warning: ") + reason;
    } else if (role != nullptr && role->DebugFlag && !result && !reason.isEmpty()) {
        DebugLog(personName() + QStringLiteral(" not available: ") + reason);
    }
    return result;
}

void TRoleMember::SetPreassignments(bool DeleteAll) {
    TRole* role = MyRole();
    if (role == nullptr || fPerson == nullptr || CurrentRoster == nullptr)
        return;
    // Walks backwards because removing occupants can shrink the person's slot list. The guard
    // skips an index that is past the end after such a removal.
    for (int i = int(fPerson->XTimeslots.size()) - 1; i >= 0; --i) {
        if (i >= int(fPerson->XTimeslots.size()))
            continue;
        TTimeSlot* slot = fPerson->XTimeslots[i];
        if (slot->MyRole() != role || !slot->InSchedulingPeriod())
            continue;
        for (int j = int(slot->Occupants.size()) - 1; j >= 0; --j) {
            TOccupant* oc = slot->Occupants[j].get();
            if (oc->Person != fPerson)
                continue;
            // DeleteAll removes every unlocked turn of this person in the role; otherwise only the
            // preassigned ones are removed.
            if (DeleteAll ? !oc->Locked : oc->PreAssigned)
                slot->RemoveOccupant(j);
        }
    }
    if (Preassignment == nullptr)
        return;
    // Every slot in the period that passes AvailableRM and overlaps the preassignment pattern gets
    // a new occupant, which is marked as preassigned.
    for (TTimeSlot* slot : role->TimeSlots->Items()) {
        if (!slot->InSchedulingPeriod() || !AvailableRM(slot) ||
            !Preassignment->Overlaps(slot->AsDateRec()))
            continue;
        if (TOccupant* oc = slot->AddOccupantRM(
                nullptr, this, QStringLiteral("TRoleMember.SetPreassignments"), fPerson))
            oc->PreAssigned = true;
    }
}

bool TRoleMember::CanSave() {
    return fPerson != nullptr && (ProfileSavePerson == nullptr || fPerson == ProfileSavePerson);
}

// Members without a person, or outside ProfileSavePerson, are not written. Flags and the start
// date are written only when set, and the rest load as their defaults.
void TRoleMember::SaveExtra(TGlobalIO& io) {
    if (!CanSave())
        return;
    io.WriteIntField(QStringLiteral("Person"), fPerson->IDX);
    if (fEvent != nullptr)
        io.WriteIntField(QStringLiteral("Event"), fEvent->IDX);
    if (NextEvent != nullptr)
        io.WriteIntField(QStringLiteral("NextEvent"), NextEvent->IDX);
    UsageTarget->Save(QStringLiteral("0"), io);
    io.WriteRealField(QStringLiteral("EnforcedBreakHrs"), EnforcedBreakHrs);
    if (Spare)
        io.WriteBoolField(QStringLiteral("Spare"), true);
    if (Trainee)
        io.WriteBoolField(QStringLiteral("Trainee"), true);
    if (Absence != nullptr)
        io.WriteIntField(QStringLiteral("Absence"), Absence->IDX);
    if (Preassignment != nullptr)
        io.WriteIntField(QStringLiteral("Preassignment"), Preassignment->IDX);
    if (OnlyPreassigned)
        io.WriteBoolField(QStringLiteral("OnlyPreassigned"), true);
    if (ExpandGroups)
        io.WriteBoolField(QStringLiteral("ExpandGroups"), true);
    if (StartDate > 0)
        io.WriteDateField(QStringLiteral("StartDate"), StartDate);
}

// Called once per tag. UseFixedUsage, FixedUsage and UsagePeriod fill the usage target directly,
// and the period number is mapped through UsagePeriodFromLegacy.
void TRoleMember::LoadExtra(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("Person")) {
        const qint64 id = io.XMLIntValue();
        TPerson* person = nullptr;
        if (CurrentRoster != nullptr && CurrentRoster->Personnel && id >= 0)
            person = CurrentRoster->Personnel->FindIndex(int(id));
        SetPerson(person);
    } else if (tag == QLatin1String("Event")) {
        SetEvent(PatternByID(RosterList(&TRoster::Patterns), io.XMLIntValue()));
    } else if (tag == QLatin1String("NextEvent")) {
        NextEvent = PatternByID(RosterList(&TRoster::Patterns), io.XMLIntValue());
    } else if (tag == QLatin1String("UsageTarget")) {
        UsageTarget->Load(io);
    } else if (tag == QLatin1String("EnforcedBreakHrs")) {
        EnforcedBreakHrs = io.XMLRealValue();
    } else if (tag == QLatin1String("Spare")) {
        Spare = io.XMLBoolValue();
    } else if (tag == QLatin1String("Trainee")) {
        Trainee = io.XMLBoolValue();
    } else if (tag == QLatin1String("OnlyPreassigned")) {
        OnlyPreassigned = io.XMLBoolValue();
    } else if (tag == QLatin1String("ExpandGroups")) {
        ExpandGroups = io.XMLBoolValue();
    } else if (tag == QLatin1String("StartDate")) {
        StartDate = io.XMLDateValue();
    } else if (tag == QLatin1String("Absence")) {
        TDatePatternList* absences = RosterList(&TRoster::Absences);
        TDatePattern* pattern = PatternByID(absences, io.XMLIntValue());
        if (pattern == nullptr)
            return;
        // An unclaimed absence with no dates is deleted from the roster. A pattern already claimed
        // by another member is not adopted, so each pattern belongs to one member at most.
        if (!pattern->IsReferenced && pattern->DateSpecs.Count() == 0) {
            absences->Delete(absences->IndexOf(pattern));
            Absence = nullptr;
        } else if (!pattern->IsReferenced) {
            Absence = pattern;
            pattern->IsReferenced = true;
        }
    } else if (tag == QLatin1String("Preassignment")) {
        TDatePattern* pattern = PatternByID(RosterList(&TRoster::Preassignments), io.XMLIntValue());
        // As with absences, a preassignment pattern is taken only if no member has claimed it yet.
        if (pattern != nullptr && !pattern->IsReferenced) {
            Preassignment = pattern;
            pattern->IsReferenced = true;
        }
    } else if (tag == QLatin1String("UseFixedUsage")) {
        UsageTarget->Enabled = io.XMLBoolValue();
    } else if (tag == QLatin1String("FixedUsage")) {
        UsageTarget->FixedUsage = int(io.XMLIntValue());
    } else if (tag == QLatin1String("UsagePeriod")) {
        UsageTarget->UsagePeriod = UsagePeriodFromLegacy(int(io.XMLIntValue()));
    }
}

// A member whose person did not resolve is handed to the collection's garbage. A next event equal
// to the event, or without any event, is cleared.
void TRoleMember::AfterLoad() {
    if (fPerson == nullptr) {
        if (Collection() != nullptr)
            Collection()->Garbage().Add(this);
        return;
    }
    if (NextEvent == fEvent || fEvent == nullptr)
        NextEvent = nullptr;
    RebuildName();
}

// Copies the settings but not the absence or preassignment pattern. LastSelDate and CSCounter are
// reset. SetPerson runs last, so the name is rebuilt with the copied event.
void TRoleMember::AssignFrom(TrvoCollectionItem* source) {
    auto* other = dynamic_cast<TRoleMember*>(source);
    if (other == nullptr || other == this)
        return;
    Enabled = other->Enabled;
    fEvent = other->fEvent;
    NextEvent = other->NextEvent;
    EnforcedBreakHrs = other->EnforcedBreakHrs;
    Spare = other->Spare;
    Trainee = other->Trainee;
    OnlyPreassigned = other->OnlyPreassigned;
    ExpandGroups = other->ExpandGroups;
    UsageTarget->AssignFrom(other->UsageTarget.get());
    LastSelDate = 0;
    CSCounter = 0;
    SetPerson(other->fPerson);
}
