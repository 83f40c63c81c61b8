/*
 * Holds the occupants of each role's time slots and each role's list of slots. A TTimeSlot owns
 * its TOccupant entries and a list of candidates (PossibleMembers); adding or removing an occupant
 * keeps the person's XTimeslots and the usage counts of the build candidate, role member or person
 * in step. UpdatePossibleMemberArrays, given a placed person, takes candidates out of other slots
 * that overlap or are incompatible with the placement. TTimeSlotList keeps its slots indexed by
 * date key, updated on add, remove and date change, for lookups by date and, after FreezeSpans,
 * for overlap queries. Thread-local flags switch explanation, rechecking and manual editing, and
 * slots read and write themselves as tagged fields.
 */
#include "engine/time_slot.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <exception>
#include <numeric>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/random.h"
#include "engine/usage.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Per thread: each Auto Fill worker tests availability on its own copy of the roster.
thread_local bool gExplainMode = false;
// The slot and occupant being rechecked; IsOccupant ignores gRecheckOccupant, so a person is not
// counted against their own current placement.
thread_local TTimeSlot* gRecheckSlot = nullptr;
thread_local TOccupant* gRecheckOccupant = nullptr;
// Set by TOccupant::Available around the person's availability check.
thread_local bool gRecheckMode = false;
// While set, adding and removing occupants renumbers them, and RemoveOccupant no longer refuses
// for a locked date or role.
thread_local bool gManualEditMode = false;

// Marks of an occupant in a cell text.
constexpr QChar kRoleSuffixMark = QChar(0x0003);
constexpr QChar kActivityMark = QChar(0x0004);
constexpr QChar kRemindedMark = QChar(0x0005);
constexpr QChar kViolationMark = QChar(0x0006);
constexpr QChar kPreassignedMark = QChar(0x0060);

// Households and groups are the only kinds whose body count can be above one.
bool IsGroupKind(const TPerson* person) {
    return person && (person->PersonType == ptHousehold || person->PersonType == ptGroup);
}

void RaiseTo(double& running, double value) {
    if (value > running)
        running = value;
}

// Each of the three values is raised on its own, so base, increment and factor may come from
// different sources.
void RaiseCost(double& base, double& increment, double& factor, const TCost& cost) {
    RaiseTo(base, cost.BaseRate);
    RaiseTo(increment, cost.Penalty.Increment);
    RaiseTo(factor, cost.Penalty.Factor);
}

QString DateTimeTrace(double date) {
    return FormatDelphiDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), date);
}

} // namespace

bool ExplainMode() {
    return gExplainMode;
}

void SetExplainMode(bool value) {
    gExplainMode = value;
}

TTimeSlot* RecheckSlot() {
    return gRecheckSlot;
}

TOccupant* RecheckOccupant() {
    return gRecheckOccupant;
}

// Both are set together; passing nulls ends the recheck.
void SetRecheck(TTimeSlot* slot, TOccupant* occupant) {
    gRecheckSlot = slot;
    gRecheckOccupant = occupant;
}

bool RecheckMode() {
    return gRecheckMode;
}

void SetRecheckMode(bool value) {
    gRecheckMode = value;
}

bool ManualEditMode() {
    return gManualEditMode;
}

void SetManualEditMode(bool value) {
    gManualEditMode = value;
}

// --- TOccupant

QString TOccupant::Flags() const {
    // Letters L, R and P, in that order, for the set flags; an empty text means none.
    QString flags;
    if (Locked)
        flags += u'L';
    if (Reminded)
        flags += u'R';
    if (PreAssigned)
        flags += u'P';
    return flags;
}

void TOccupant::SetFlags(const QString& value) {
    // Each flag is read by presence of its letter, so order and other characters do not matter,
    // and a missing letter clears its flag.
    Locked = value.contains(u'L');
    Reminded = value.contains(u'R');
    PreAssigned = value.contains(u'P');
}

// Forces explain and recheck modes so the person's check fills Reason, then restores the caller's
// modes on both the normal and the exception path. With no slot or no person the result is true
// with an empty Reason.
bool TOccupant::Available() {
    const bool oldExplain = ExplainMode();
    const bool oldRecheck = RecheckMode();
    SetExplainMode(true);
    SetRecheckMode(true);
    Reason.clear();
    bool result = true;
    try {
        if (MyTimeSlot && Person)
            result = Person->Available(MyTimeSlot->AsDateRec(), MyTimeSlot->GetMyEvent(), Reason);
    } catch (...) {
        SetExplainMode(oldExplain);
        SetRecheckMode(oldRecheck);
        throw;
    }
    SetExplainMode(oldExplain);
    SetRecheckMode(oldRecheck);
    return result;
}

double TOccupant::EffectiveRate(TTimeSlot* slot) const {
    double base = GlobalSettings().DefaultHourlyRate;
    double increment = 0;
    double factor = 0;
    TTimeSlot* ts = slot ? slot : MyTimeSlot;
    if (ts) {
        RaiseCost(base, increment, factor, ts->Cost);
        if (TRole* role = ts->MyRole())
            RaiseCost(base, increment, factor, role->Cost);
        if (TDatePattern* event = ts->GetMyEvent())
            RaiseCost(base, increment, factor, event->Cost);
    }
    TPerson* person = Person;
    if (RoleMember) {
        RaiseCost(base, increment, factor, RoleMember->Cost);
        // With a role member, its person replaces the occupant's Person for the person and group
        // costs.
        person = RoleMember->Person();
    }
    if (person) {
        RaiseCost(base, increment, factor, person->Cost);
        for (TPerson* group : person->Groups)
            RaiseCost(base, increment, factor, group->Cost);
    }
    return (base + increment) * factor;
}

// True only when the role member asks for expansion and the occupant is a household or group that
// has members, so an empty group is shown as itself.
bool TOccupant::ExpandGroup() const {
    return RoleMember && RoleMember->ExpandGroups && IsGroupKind(Person) &&
           !Person->GroupMembers.empty();
}

// Copies every field except MyTimeSlot; callers set that themselves. Null or self is ignored.
void TOccupant::AssignFrom(const TOccupant* source) {
    if (source == nullptr || source == this)
        return;
    Person = source->Person;
    MyRole = source->MyRole;
    RoleMember = source->RoleMember;
    Reminded = source->Reminded;
    Locked = source->Locked;
    WasLocked = source->WasLocked;
    Activity = source->Activity;
    PreAssigned = source->PreAssigned;
    Reason = source->Reason;
    Number = source->Number;
}

// IDs are looked up in the current roster, and an unknown ID leaves the field null. A role member
// is found through MyRole or the slot's role, so one of those must be set before that tag arrives.
// Unknown tags are ignored.
void TOccupant::LoadField(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("Person")) {
        const int id = static_cast<int>(io.XMLIntValue());
        Person = CurrentRoster && CurrentRoster->Personnel ? CurrentRoster->Personnel->FindIndex(id)
                                                           : nullptr;
    } else if (tag == QLatin1String("RoleMember")) {
        const int id = static_cast<int>(io.XMLIntValue());
        TRole* role = MyRole ? MyRole : (MyTimeSlot ? MyTimeSlot->MyRole() : nullptr);
        RoleMember = role && role->RoleMembers ? role->RoleMembers->FindIndex(id) : nullptr;
    } else if (tag == QLatin1String("Locked")) {
        Locked = io.XMLBoolValue();
    } else if (tag == QLatin1String("Reminded")) {
        Reminded = io.XMLBoolValue();
    } else if (tag == QLatin1String("Activity")) {
        const int id = static_cast<int>(io.XMLIntValue());
        Activity = CurrentRoster && CurrentRoster->Activities
                       ? CurrentRoster->Activities->FindIndex(id)
                       : nullptr;
    } else if (tag == QLatin1String("PreAssigned")) {
        PreAssigned = io.XMLBoolValue();
    }
}

// Locked and Reminded are always written; the rest only when set, so a load leaves the missing
// ones at their defaults.
void TOccupant::SaveFields(TGlobalIO& io) {
    if (Person)
        io.WriteIntField(QStringLiteral("Person"), Person->IDX);
    if (RoleMember)
        io.WriteIntField(QStringLiteral("RoleMember"), RoleMember->IDX);
    io.WriteBoolField(QStringLiteral("Locked"), Locked);
    io.WriteBoolField(QStringLiteral("Reminded"), Reminded);
    if (Activity)
        io.WriteIntField(QStringLiteral("Activity"), Activity->IDX);
    if (PreAssigned)
        io.WriteBoolField(QStringLiteral("PreAssigned"), true);
}

// --- TTimeSlot

TPerson* TTimeSlot::ProfilePerson = nullptr;

TTimeSlot::TTimeSlot(TrvoCollection* collection) : TrvoCollectionItem(collection) {}

// Slots of the unscheduled role hold worked-out occupants that were never counted, so they are
// left alone. The loop runs backwards because each removal erases an entry, and ForceRemoval stops
// locks from keeping anyone.
TTimeSlot::~TTimeSlot() {
    fDestroying = true;
    TRole* role = MyRole();
    if (role && role->UnScheduled())
        return;
    for (int i = static_cast<int>(Occupants.size()) - 1; i >= 0; --i) {
        // A copy's turns were never counted, and its members may already be gone with their
        // role: only a turn the person lists gives its usage back.
        TPerson* person = Occupants[i]->Person;
        if (person && std::find(person->XTimeslots.begin(), person->XTimeslots.end(), this) ==
                          person->XTimeslots.end())
            Occupants.erase(Occupants.begin() + i);
        else
            RemoveOccupant(i, false, true);
    }
}

// The date index is sorted by key, so the slot leaves it before the date changes and re-enters
// only if it was in it. Occupants' XTimeslots are rekeyed only when the day key actually changes.
void TTimeSlot::SetSlotDate(double x) {
    TTimeSlotList* list = OwnerList();
    const bool indexed = list && list->UnindexSlot(this);
    FSlotDate = x;
    const double key = SameDayKey(x);
    if (key != fSlotDateKey) {
        fSlotDateKey = key;
        for (const auto& oc : Occupants)
            if (oc->Person)
                oc->Person->XTimeslots.Rekey(this);
    }
    if (indexed)
        list->IndexSlot(this);
    // The name is the date text followed by the event's name, when there is an event.
    SetName(DateText(x) + (FMyEvent ? FMyEvent->Name() : QString()));
}

QString TTimeSlot::ViewName() const {
    return FormatDelphiDateTime(QStringLiteral("c;ddd"), FSlotDate);
}

// Year, month, day, hour and minute as fixed-width digits and an underscore, so text order follows
// time order, then the event name; if the date does not decode, only the event name.
QString TTimeSlot::SortName() const {
    QDate day;
    QTime time;
    QString text;
    if (DecodeSerial(FSlotDate, day, time))
        text = QString::asprintf("%04d%02d%02d%02d%02d_", day.year(), day.month(), day.day(),
                                 time.hour(), time.minute());
    if (FMyEvent)
        text += FMyEvent->Name();
    return text;
}

QString TTimeSlot::SortNameDateOnly() const {
    QDate day;
    QTime time;
    if (!DecodeSerial(FSlotDate, day, time))
        return QString();
    return QString::asprintf("%04d%02d%02d", day.year(), day.month(), day.day());
}

// Locked is always false here; the event name comes from the found event, else from the stored
// EventName.
TDateRec TTimeSlot::AsDateRec() {
    TDateRec rec;
    rec.Date = FSlotDate;
    rec.DurationHours = SlotHours();
    rec.Locked = false;
    TDatePattern* event = GetMyEvent();
    rec.Event = event ? event->Name() : EventName;
    return rec;
}

// The slot's own duration, else the event's default pattern duration, else one minute (1/60 hour).
double TTimeSlot::SlotHours() {
    if (DurationHours > 0)
        return DurationHours;
    if (TDatePattern* event = GetMyEvent()) {
        if (TDateSpec* spec = event->DefaultPattern())
            return spec->DurationHours;
    }
    return 1.0 / 60.0;
}

// Same date key and same event; null other gives false.
bool TTimeSlot::SameEventAs(TTimeSlot* other) {
    return other && fSlotDateKey == other->fSlotDateKey && GetMyEvent() == other->GetMyEvent();
}

// Either the role or the event can forbid editing; a missing role or event forbids nothing.
bool TTimeSlot::CanEdit() {
    if (TRole* role = MyRole(); role && !role->FCanEdit)
        return false;
    if (TDatePattern* event = GetMyEvent(); event && !event->FCanEdit)
        return false;
    return true;
}

// With no current roster every slot counts as inside.
bool TTimeSlot::InPlanningHorizon() const {
    return CurrentRoster == nullptr || CurrentRoster->InPlanningHorizon(FSlotDate);
}

bool TTimeSlot::InSchedulingPeriod() const {
    return CurrentRoster == nullptr || CurrentRoster->InSchedulingPeriod(FSlotDate);
}

// Looks up the event by stored name first, then falls back to the first non-role pattern that
// includes the slot's date. A found event's name is then stored, so later lookups go by name.
// Without a roster or patterns the cached event is returned unchanged.
TDatePattern* TTimeSlot::FindMyEvent() {
    if (CurrentRoster == nullptr || !CurrentRoster->Patterns)
        return FMyEvent;
    if (!EventName.isEmpty())
        FMyEvent = CurrentRoster->Pattern(EventName);
    if (FMyEvent == nullptr) {
        for (TDatePattern* pattern : CurrentRoster->Patterns->Items()) {
            if (!pattern->IsRolePattern && pattern->Includes(FSlotDate)) {
                FMyEvent = pattern;
                break;
            }
        }
    }
    if (FMyEvent && EventName.isEmpty())
        EventName = FMyEvent->Name();
    return FMyEvent;
}

void TTimeSlot::SetMyEvent(TDatePattern* value) {
    FMyEvent = value;
    EventName = value ? value->Name() : QString();
}

// Stores the owner and the cast result in the cached fields; an owner that is not a TRole gives
// null.
TRole* TTimeSlot::CastRole(const TrvoBase* owner) const {
    fRoleOwner = owner;
    fRole = dynamic_cast<TRole*>(const_cast<TrvoBase*>(owner));
    return fRole;
}

TTimeSlotList* TTimeSlot::CastList(const TrvoCollection* list) const {
    fListSeen = list;
    fList = dynamic_cast<TTimeSlotList*>(const_cast<TrvoCollection*>(list));
    return fList;
}

// The true argument asks the role for its full target; MinTargetRequired passes false for the
// minimum.
int TTimeSlot::TargetRequired() {
    TRole* role = MyRole();
    return role ? role->TargetRequired(GetMyEvent(), true) : 0;
}

int TTimeSlot::MinTargetRequired() {
    TRole* role = MyRole();
    return role ? role->TargetRequired(GetMyEvent(), false) : 0;
}

// The role's entry for this slot's event, else its default entry; null without a role.
TValidRoleEvent* TTimeSlot::ValidEvent() {
    TRole* role = MyRole();
    if (role == nullptr)
        return nullptr;
    if (TValidRoleEvent* entry = role->FindEvent(GetMyEvent()))
        return entry;
    return role->DefaultValidEvent.get();
}

// Stores the role, event and TRoleEventList version the record was found under beside the record
// itself.
TRoleEvent* TTimeSlot::FindRoleEvent() {
    TRole* role = MyRole();
    if (role == nullptr || !role->RoleEvents)
        return nullptr;
    TDatePattern* event = GetMyEvent();
    fRecord = role->RoleEvents->Find(event);
    fRecordRole = role;
    fRecordEvent = event;
    fRecordVersion = TRoleEventList::Version();
    return fRecord;
}

bool TTimeSlot::TreatGroupAsUnit() {
    TValidRoleEvent* entry = ValidEvent();
    return entry && entry->TreatGroupAsUnit;
}

bool TTimeSlot::EnforceConsecutive() {
    TValidRoleEvent* entry = ValidEvent();
    return entry && entry->EnforceConsecutive;
}

// The default entry's count, replaced by the event's own entry only when that gives 1 or more; 1
// without a role or default.
int TTimeSlot::Consecutive() {
    TRole* role = MyRole();
    if (role == nullptr)
        return 1;
    int result = role->DefaultValidEvent ? role->DefaultValidEvent->Consecutive : 1;
    if (TValidRoleEvent* entry = role->FindEvent(GetMyEvent()); entry && entry->Consecutive >= 1)
        result = entry->Consecutive;
    return result;
}

// An individual is one body whether groups count as units or not; only a household or group
// needs the slot's setting, which is looked up through the role's list of events.
int TTimeSlot::Bodies(TPerson* APerson) {
    if (APerson == nullptr || !IsGroupKind(APerson) || TreatGroupAsUnit())
        return 1;
    return APerson->BodyCount();
}

// Occupant entries when no group is present or groups count as units; otherwise body counts, with
// person-less entries as one. Example: an individual and a household of 3 give 4.
int TTimeSlot::ActualOccupants() {
    const bool anyGroup = std::any_of(Occupants.begin(), Occupants.end(), [](const auto& oc) {
        return oc->Person && IsGroupKind(oc->Person);
    });
    if (!anyGroup || TreatGroupAsUnit())
        return static_cast<int>(Occupants.size());
    int count = 0;
    for (const auto& oc : Occupants)
        count += oc->Person ? oc->Person->BodyCount() : 1;
    return count;
}

// Candidates without a person count as one body.
int TTimeSlot::ActualPossibleMembers() {
    if (TreatGroupAsUnit())
        return PossibleMembers.Count();
    int count = 0;
    for (TRoleEventMember* rem : PossibleMembers.Items()) {
        TPerson* person = rem->Person();
        count += person ? person->BodyCount() : 1;
    }
    return count;
}

// Stops as soon as the running body count passes n. Example: n = 3 with candidates of 1 and 3
// bodies returns true at the second.
bool TTimeSlot::MorePossibleMembersThan(int n) {
    if (TreatGroupAsUnit())
        return PossibleMembers.Count() > n;
    // Every candidate counts one body at least.
    if (PossibleMembers.Count() > n)
        return true;
    int count = 0;
    for (TRoleEventMember* rem : PossibleMembers.Items()) {
        TPerson* person = rem->Person();
        count += person ? person->BodyCount() : 1;
        if (count > n)
            return true;
    }
    return false;
}

// For the unscheduled role, rebuilds Occupants on every call: each person who is a member of
// another role, available in that role's matching slot, and scheduled in none of the matching
// slots. NewOccupant is used, so no XTimeslots entry or usage is counted. For any other role this
// is just the entry count.
int TTimeSlot::OccupantCount() {
    TRole* role = MyRole();
    if (role == nullptr || !role->UnScheduled() || CurrentRoster == nullptr ||
        !CurrentRoster->Roles)
        return static_cast<int>(Occupants.size());

    Occupants.clear();
    std::vector<TTimeSlot*> others;
    for (TRole* other : CurrentRoster->Roles->Items()) {
        if (other == role || !other->TimeSlots)
            continue;
        TTimeSlot* slot = other->TimeSlots->SlotBySlot(this);
        if (slot == nullptr)
            continue;
        others.push_back(slot);
        if (!other->RoleMembers)
            continue;
        for (TRoleMember* rm : other->RoleMembers->Items()) {
            TPerson* person = rm->Person();
            if (person && FindOccupant(person) == nullptr && rm->AvailableRM(slot))
                NewOccupant(nullptr, person);
        }
    }
    for (TTimeSlot* slot : others) {
        for (const auto& scheduled : slot->Occupants) {
            // Removes by person from the whole list, since a person may appear in more than one
            // other role.
            std::erase_if(Occupants, [&scheduled](const std::unique_ptr<TOccupant>& oc) {
                return oc->Person == scheduled->Person;
            });
        }
    }
    return static_cast<int>(Occupants.size());
}

TOccupant* TTimeSlot::FindOccupant(TPerson* APerson) const {
    if (APerson == nullptr)
        return nullptr;
    for (const auto& oc : Occupants) {
        if (oc->Person == APerson)
            return oc.get();
    }
    return nullptr;
}

// -1 for null or when the person is not an occupant.
int TTimeSlot::OccupantIndex(TPerson* APerson) const {
    if (APerson == nullptr)
        return -1;
    for (size_t i = 0; i < Occupants.size(); ++i) {
        if (Occupants[i]->Person == APerson)
            return static_cast<int>(i);
    }
    return -1;
}

int TTimeSlot::OccupantIndex(TRoleMember* rm) const {
    if (rm == nullptr)
        return -1;
    for (size_t i = 0; i < Occupants.size(); ++i) {
        if (Occupants[i]->RoleMember == rm)
            return static_cast<int>(i);
    }
    return -1;
}

// The occupant under recheck does not count, so a check does not see the person clashing with
// themselves.
bool TTimeSlot::IsOccupant(TPerson* APerson) const {
    TOccupant* oc = FindOccupant(APerson);
    return oc && oc != RecheckOccupant();
}

int TTimeSlot::OccupantsInGroup(TPerson* AGroup) const {
    int count = 0;
    for (const auto& oc : Occupants) {
        if (PersonInGroup(oc->Person, AGroup))
            ++count;
    }
    return count;
}

bool TTimeSlot::RelatedEntity(TPerson* APerson) const {
    if (APerson == nullptr)
        return false;
    for (const auto& oc : Occupants) {
        if (oc->Person && APerson->IsRelatedTo(oc->Person))
            return true;
    }
    return false;
}

// The slot owns the new occupant; XTimeslots and usage are left to the caller.
TOccupant* TTimeSlot::NewOccupant(TRoleMember* rm, TPerson* APerson) {
    auto oc = std::make_unique<TOccupant>();
    oc->Person = APerson;
    oc->RoleMember = rm;
    oc->MyTimeSlot = this;
    oc->MyRole = MyRole();
    Occupants.push_back(std::move(oc));
    return Occupants.back().get();
}

// Nothing is counted outside the planning horizon. The build candidate takes precedence over the
// role member, and that over the person; the candidate path also takes one from the record's
// SlotsRemaining, floored at 0. With both rem and rm null, APerson must be non-null.
void TTimeSlot::IncrementUsageFor(TPerson* APerson, TRoleMember* rm, TRoleEventMember* rem) {
    if (!InPlanningHorizon())
        return;
    if (rem) {
        rem->IncrementUsage(this);
        if (TRoleEvent* record = rem->MyRoleEvent)
            record->SlotsRemaining = std::max(0.0, record->SlotsRemaining - 1);
    } else if (rm) {
        rm->IncrementUsage(this);
    } else {
        APerson->IncrementUsage(this);
    }
}

// Refuses a null person, a disabled role member or a person already here, returning null. Missing
// role member and candidate are looked up from the role and the slot's record before usage is
// counted.
TOccupant* TTimeSlot::AddOccupantRM(TRoleEventMember* rem, TRoleMember* rm, const QString& caller,
                                    TPerson* APerson) {
    if (APerson == nullptr || (rm && !rm->Enabled) || FindOccupant(APerson))
        return nullptr;
    TRole* role = MyRole();
    TDatePattern* event = GetMyEvent();
    if (rm == nullptr && role)
        rm = role->FindMember(APerson, event);

    TOccupant* oc = NewOccupant(rm, APerson);
    APerson->XTimeslots.push_back(this);

    if (role && role->DebugFlag)
        DebugLog(QStringLiteral("       ") + caller + QStringLiteral("->AddOccupantRM=") +
                 (rm ? rm->Name() : APerson->Name()) + QStringLiteral(" TS=") +
                 DateTimeTrace(FSlotDate) + u'[' + (event ? event->Name() : EventName) + u']' +
                 QStringLiteral(" timeslots=") + QString::number(APerson->XTimeslots.size()));

    if (rem == nullptr && rm) {
        if (TRoleEvent* record = RoleEvent())
            rem = record->MemberOf(rm);
    }
    IncrementUsageFor(APerson, rm, rem);

    // Outside explain mode, a role member with a follow-on event places the same person in the
    // next slot of that event, through this method again, so follow-ons can chain.
    if (!ExplainMode() && rm && rm->NextEvent && rm->NextEvent != event && role &&
        role->RoleEvents) {
        TDatePattern* nextEvent = rm->NextEvent;
        TTimeSlot* nextSlot = nullptr;
        if (TTimeSlotList* list = OwnerList()) {
            // Only slots after this one in list order are searched; the first with the follow-on
            // event is taken.
            for (int i = Index() + 1; i < list->Count(); ++i) {
                if (list->At(i)->GetMyEvent() == nextEvent) {
                    nextSlot = list->At(i);
                    break;
                }
            }
        }
        TRoleEvent* nextRecord = role->RoleEvents->Find(nextEvent);
        // The next slot is filled only while its entry count is below the record's NumRequired.
        if (nextSlot && nextRecord &&
            static_cast<int>(nextSlot->Occupants.size()) < nextRecord->NumRequired) {
            TRoleEventMember* nextRem = nextRecord->Members.FindPerson(APerson);
            // The follow-on member is the person's candidate in the next event's record, else in
            // the record of the role member's own event, else the role member for the next event,
            // else rm itself.
            if (nextRem == nullptr) {
                if (TRoleEvent* ownRecord = role->RoleEvents->Find(rm->Event()))
                    nextRem = ownRecord->Members.FindPerson(APerson);
            }
            TRoleMember* nextRm = nextRem ? nextRem->RoleMember : nullptr;
            if (nextRm == nullptr)
                nextRm = role->FindMember(APerson, nextEvent);
            if (nextRm == nullptr)
                nextRm = rm;
            nextSlot->AddOccupantRM(nextRem, nextRm, QStringLiteral("TTimeSlot.AddOccupantRM"),
                                    APerson);
        }
    }

    // In manual editing every addition reshuffles the occupant numbers.
    if (ManualEditMode())
        AutoNumberOccupants();
    return oc;
}

// Restores a saved occupant with all its flags. Usage is counted as RefreshUsage does, but
// SlotsRemaining is not reduced and no follow-on event is placed. Null person or a person already
// here gives null.
TOccupant* TTimeSlot::ReinstateOccupant(const TOccupant& saved) {
    if (saved.Person == nullptr || FindOccupant(saved.Person))
        return nullptr;
    TOccupant* oc = NewOccupant(saved.RoleMember, saved.Person);
    oc->AssignFrom(&saved);
    oc->MyTimeSlot = this;
    oc->MyRole = MyRole();
    saved.Person->XTimeslots.push_back(this);
    if (InPlanningHorizon()) {
        // As a removal takes the turn back: the build record's candidate when there is one.
        TRoleEvent* record = RoleEvent();
        TRoleEventMember* rem = record ? record->Members.FindPerson(saved.Person) : nullptr;
        if (rem)
            rem->IncrementUsage(this);
        else if (saved.RoleMember)
            saved.RoleMember->IncrementUsage(this);
        else
            saved.Person->IncrementUsage(this);
    }
    return oc;
}

TOccupant* TTimeSlot::AddOccupant(TPerson* APerson) {
    TRole* role = MyRole();
    TRoleMember* rm = role && APerson ? role->FindMember(APerson, GetMyEvent()) : nullptr;
    return AddOccupantRM(nullptr, rm, QStringLiteral("TTimeSlot.AddOccupant"), APerson);
}

// The candidate is found by person in the slot's record, with the same precedence as on placement:
// candidate, then role member, then person.
void TTimeSlot::DecrementUsageFor(TOccupant* oc) {
    TPerson* person = oc->Person;
    if (person == nullptr)
        return;
    TRoleEventMember* rem = nullptr;
    if (TRoleEvent* record = RoleEvent())
        rem = record->Members.FindPerson(person);
    if (rem)
        rem->DecrementUsage(this);
    else if (oc->RoleMember)
        oc->RoleMember->DecrementUsage(this);
    else
        person->DecrementUsage(this);
}

// A locked date or role keeps the occupant unless ForceRemoval or manual editing; an out-of-range
// index is ignored. XTimeslots and usage are updated before the erase, which destroys oc. A
// standard exception is logged and not passed on.
void TTimeSlot::RemoveOccupant(int index, bool AddPM, bool ForceRemoval) {
    (void)AddPM;
    TRole* role = MyRole();
    const bool dateLocked = CurrentRoster && CurrentRoster->GetLocked(FSlotDate);
    const bool roleLocked = role && role->Locked();
    if (!ForceRemoval && !ManualEditMode() && (dateLocked || roleLocked))
        return;
    if (index < 0 || index >= static_cast<int>(Occupants.size()))
        return;
    TOccupant* oc = Occupants[index].get();
    try {
        if (oc->Person)
            oc->Person->XTimeslots.Remove(this);
        DecrementUsageFor(oc);
        Occupants.erase(Occupants.begin() + index);
        if (ManualEditMode())
            AutoNumberOccupants();
    } catch (const std::exception&) {
        DebugLog(QStringLiteral("RemoveOccupant failed: oc.locked=") + BoolText(oc->Locked));
    }
}

// An occupant not in this slot gives no removal; the other overloads pass -1, which the index
// overload ignores.
void TTimeSlot::RemoveOccupant(TOccupant* oc, bool AddPM, bool ForceRemoval) {
    if (oc == nullptr)
        return;
    for (size_t i = 0; i < Occupants.size(); ++i) {
        if (Occupants[i].get() == oc) {
            RemoveOccupant(static_cast<int>(i), AddPM, ForceRemoval);
            return;
        }
    }
}

void TTimeSlot::RemoveOccupant(TPerson* APerson, bool AddPM, bool ForceRemoval) {
    if (APerson)
        RemoveOccupant(OccupantIndex(APerson), AddPM, ForceRemoval);
}

void TTimeSlot::RemoveOccupant(TRoleMember* rm, bool AddPM, bool ForceRemoval) {
    if (rm)
        RemoveOccupant(OccupantIndex(rm), AddPM, ForceRemoval);
}

// The unscheduled role's occupants are only dropped, as nothing was counted. Locked and
// preassigned occupants stay, and RemoveOccupant may still refuse others when the date or role is
// locked.
void TTimeSlot::ClearOccupants() {
    TRole* role = MyRole();
    if (role && role->UnScheduled()) {
        Occupants.clear();
        return;
    }
    for (int i = static_cast<int>(Occupants.size()) - 1; i >= 0; --i) {
        // The size check guards against the list having shrunk by more than the one entry this
        // loop expects.
        if (i < static_cast<int>(Occupants.size()) && !Occupants[i]->Locked &&
            !Occupants[i]->PreAssigned)
            RemoveOccupant(i, true, false);
    }
}

bool TTimeSlot::GetOccLock(TPerson* APerson) const {
    TOccupant* oc = FindOccupant(APerson);
    return oc && oc->Locked;
}

// Setting a lock on a person who is not an occupant places them first; SetOccRem does not.
void TTimeSlot::SetOccLock(TPerson* APerson, bool value) {
    TOccupant* oc = FindOccupant(APerson);
    if (oc == nullptr)
        oc = AddOccupant(APerson);
    if (oc)
        oc->Locked = value;
}

bool TTimeSlot::GetOccRem(TPerson* APerson) const {
    TOccupant* oc = FindOccupant(APerson);
    return oc && oc->Reminded;
}

void TTimeSlot::SetOccRem(TPerson* APerson, bool value) {
    if (TOccupant* oc = FindOccupant(APerson))
        oc->Reminded = value;
}

void TTimeSlot::SetOccupantsLastSelDate() {
    for (const auto& oc : Occupants) {
        if (oc->RoleMember)
            oc->RoleMember->LastSelDate = FSlotDate;
    }
}

// Re-enters every occupant in its person's XTimeslots and counts its usage again; nothing here
// checks for an earlier count, so each call adds once more. The candidate is found by role member
// here, not by person.
void TTimeSlot::RefreshUsage() {
    TRoleEvent* record = RoleEvent();
    for (const auto& oc : Occupants) {
        TPerson* person = oc->Person;
        if (person == nullptr)
            continue;
        person->XTimeslots.push_back(this);
        if (!InPlanningHorizon())
            continue;
        TRoleEventMember* rem = record ? record->MemberOf(oc->RoleMember) : nullptr;
        if (rem)
            rem->IncrementUsage(this);
        else if (oc->RoleMember)
            oc->RoleMember->IncrementUsage(this);
        else
            person->IncrementUsage(this);
    }
}

// Needs an event and a record. Numbers are cleared first, so switching AutoNumber off clears them;
// otherwise occupants get a random order of 1 to n, for example 3 occupants might get 2, 3, 1.
void TTimeSlot::AutoNumberOccupants() {
    if (GetMyEvent() == nullptr)
        return;
    TRoleEvent* record = RoleEvent();
    if (record == nullptr)
        return;
    for (const auto& oc : Occupants)
        oc->Number = 0;
    if (!record->AutoNumber)
        return;
    std::vector<int> numbers(Occupants.size());
    std::iota(numbers.begin(), numbers.end(), 1);
    ShuffleOrder(numbers, EngineRandom());
    for (size_t i = 0; i < Occupants.size(); ++i)
        Occupants[i]->Number = numbers[i];
}

// Builds one caption line per listed person, sorted case-insensitively. Entries of type ptComment
// get key prefix 1 and others 0, so comments follow people; the stable sort keeps occupant order
// for equal keys. The head count covers every occupant, filtered or not, so vacancy lines reflect
// the whole slot.
QString TTimeSlot::OccupantsAsText(TNameFormat ANameFormat, bool UseLockChar, bool Expand,
                                   bool UseRoleSuffix, TPerson* FilterPerson) {
    struct TEntry {
        QString Key;
        QString Name;
        TOccupant* Occupant;
    };
    std::vector<TEntry> entries;
    int headCount = 0;
    for (const auto& ocPtr : Occupants) {
        TOccupant* oc = ocPtr.get();
        TPerson* person = oc->Person;
        if (person == nullptr)
            continue;
        const bool listed = FilterPerson == nullptr || FilterPerson->IsRelatedTo(person);
        // An expanded group lists each member under the group's occupant, so the members share its
        // marks and number, and all take prefix 0.
        if (Expand && oc->ExpandGroup()) {
            for (TPerson* member : person->GroupMembers) {
                headCount += Bodies(member);
                if (listed) {
                    const QString name = member->FormattedName(ANameFormat);
                    entries.push_back({QStringLiteral("0") + name, name, oc});
                }
            }
            continue;
        }
        headCount += Bodies(person);
        if (listed) {
            const QString name = person->FormattedName(ANameFormat);
            const QString prefix =
                person->PersonType == ptComment ? QStringLiteral("1") : QStringLiteral("0");
            entries.push_back({prefix + name, name, oc});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        return a.Key.compare(b.Key, Qt::CaseInsensitive) < 0;
    });

    TRole* role = MyRole();
    const TGlobalSettings& settings = GlobalSettings();
    QString text;
    for (const TEntry& entry : entries) {
        TOccupant* oc = entry.Occupant;
        if (UseLockChar) {
            if (oc->Locked)
                text += u'%';
            if (oc->Activity)
                text += kActivityMark;
            if (oc->Reminded)
                text += kRemindedMark;
            if (oc->PreAssigned)
                text += kPreassignedMark;
            // Runs the occupant's availability check, with explanation, for every listed occupant
            // while violations are shown.
            if (settings.ShowRuleViolations && !oc->Available())
                text += kViolationMark;
        }
        text += entry.Name;
        // A role abbreviation, when asked for and present, is shown instead of the occupant's
        // number.
        if (UseRoleSuffix && role && !role->Abbreviation.isEmpty())
            text += kRoleSuffixMark + role->Abbreviation;
        else if (oc->Number > 0)
            text += kRoleSuffixMark + QString::number(oc->Number);
        text += kCaptionBreak;
    }
    // Appends one vacancy line per head short of the minimum target, except for the unscheduled
    // role.
    if (settings.ShowVacantSlots && !(role && role->UnScheduled())) {
        const int minimum = MinTargetRequired();
        for (int i = headCount; i < minimum; ++i)
            text += QStringLiteral("<Vacant>") + kCaptionBreak;
    }
    if (text.endsWith(kCaptionBreak))
        text.chop(1);
    return text;
}

// IDs sort as text, so 10 comes before 9; each is followed by a space.
QString TTimeSlot::SortedOccupantIDs() const {
    QStringList ids;
    for (const auto& oc : Occupants) {
        if (oc->Person)
            ids << QString::number(oc->Person->IDX);
    }
    ids.sort();
    QString text;
    for (const QString& id : ids)
        text += id + u' ';
    return text;
}

// A candidate already present is ignored; each real addition raises its RemainingEventsCount by
// one.
void TTimeSlot::AddPossibleMember(TRoleEventMember* rem) {
    if (rem == nullptr || PossibleMembers.IndexOf(rem) >= 0)
        return;
    PossibleMembers.Add(rem);
    ++rem->RemainingEventsCount;
}

void TTimeSlot::RemovePossibleMember(int index, const QString& caller) {
    if (index < 0 || index >= PossibleMembers.Count())
        return;
    TRoleEventMember* rem = PossibleMembers.Items(index);
    if (rem == nullptr)
        return;
    // While scoring, the entry is vacated rather than deleted so the positions a scoring loop
    // walks stay valid.
    if (fScoring)
        PossibleMembers.Vacate(index);
    else
        PossibleMembers.Delete(index);
    PossibleMemberRemoved(rem, caller);
}

void TTimeSlot::RemovePossibleMember(TRoleEventMember* rem, const QString& caller) {
    if (rem == nullptr)
        return;
    // Out of a scoring loop, whose places must stay, a list that knows it holds rem once lets
    // it go without a search.
    if (!fScoring && PossibleMembers.Withdraw(rem))
        PossibleMemberRemoved(rem, caller);
    else
        RemovePossibleMember(PossibleMembers.IndexOf(rem), caller);
}

void TTimeSlot::LogPossibleMemberRemoved(TRoleEventMember* rem, const QString& caller) {
    TRole* role = MyRole();
    if (role && role->DebugFlag && rem->RoleMember)
        DebugLog(QStringLiteral("       RemovePossibleMember=") + rem->RoleMember->Name() +
                 QStringLiteral(" TS=") + DateTimeTrace(FSlotDate) + QStringLiteral(" ") + caller);
}

// Only the first candidate related to the person is removed.
void TTimeSlot::RemovePossibleMember(TPerson* APerson, const QString& caller) {
    if (APerson == nullptr)
        return;
    for (int i = 0; i < PossibleMembers.Count(); ++i) {
        TPerson* person = PossibleMembers.Items(i)->Person();
        if (person && person->IsRelatedTo(APerson)) {
            RemovePossibleMember(i, caller);
            return;
        }
    }
}

void TTimeSlot::RemoveFirstOf(const std::vector<TPerson*>& people, const QString& caller) {
    // During a build the candidates are those of the slot's record, which finds a person's own
    // at once; a search of the long candidate lists after every placement was the main cost of
    // large rosters.
    TTimeSlotList* list = OwnerList();
    // The record route is used only while the list's spans are frozen.
    TRoleEvent* record = list && list->SpansFrozen() ? RoleEvent() : nullptr;
    if (record) {
        // Usually the list can tell from its counts that it holds one of these candidates
        // once, or none: then that one goes without a search for the first.
        TRoleEventMember* only = nullptr;
        bool known = true;
        for (TPerson* person : people) {
            for (const TPerson::TBuildCandidate& c : BuildCandidatesIn(person, record)) {
                const TREMList::THolding holding = PossibleMembers.Holding(record, c.Serial);
                if (holding == TREMList::THolding::None)
                    continue;
                // known turns false once a second held candidate appears or any holding is not
                // exactly once.
                known = known && holding == TREMList::THolding::Once && only == nullptr;
                only = c.Member;
            }
        }
        // No held candidate at all: nothing to remove.
        if (only == nullptr)
            return;
        if (known) {
            RemovePossibleMember(only, caller);
            return;
        }
        // Otherwise the lowest index among all these people's candidates goes, as the plain search
        // below would choose.
        int first = -1;
        for (const TPerson* person : people) {
            for (TRoleEventMember* rem : record->CandidatesOf(person)) {
                const int index = PossibleMembers.IndexOf(rem);
                if (index >= 0 && (first < 0 || index < first))
                    first = index;
            }
        }
        if (first >= 0)
            RemovePossibleMember(first, caller);
        return;
    }
    // Outside a build, a linear search removes the first candidate whose person is in the list
    // exactly; relation is not considered here.
    for (int i = 0; i < PossibleMembers.Count(); ++i) {
        TPerson* person = PossibleMembers.Items(i)->Person();
        if (person && std::find(people.begin(), people.end(), person) != people.end()) {
            RemovePossibleMember(i, caller);
            return;
        }
    }
}

bool TTimeSlot::IsPossibleMember(TRoleEventMember* rem) const {
    return rem && PossibleMembers.IndexOf(rem) >= 0;
}

bool TTimeSlot::IsPossibleMember(TRoleMember* rm) const {
    return PossibleMembers.Find(rm) != nullptr;
}

bool TTimeSlot::IsPossibleMember(TPerson* APerson) const {
    return PossibleMembers.FindPerson(APerson) != nullptr;
}

// After APerson is placed in this slot, removes candidates from slots that overlap it in time. In
// roles incompatible with this one, or this role itself, APerson's related people lose a
// candidate; in roles that overlap this one, candidates with a never compatibility with APerson
// go. Nothing happens without a person, a role or a roster's roles.
void TTimeSlot::UpdatePossibleMemberArrays(const QString& caller, TPerson* APerson) {
    TRole* myRole = MyRole();
    if (APerson == nullptr || myRole == nullptr || CurrentRoster == nullptr ||
        !CurrentRoster->Roles)
        return;
    TRoleList* roles = CurrentRoster->Roles.get();
    TDatePattern* myEvent = GetMyEvent();
    // Overlap as DateRecsOverlap has it, without building a date record for every slot.
    const double myEnd = FSlotDate + SlotHours() / 24.0;
    const double myEndKey = SameDayKey(myEnd);
    // The reasons only ever reach a log (see DebugLog): without one they are not worth making
    // after every placement.
    QString incompatibleRoles;
    QString incompatiblePeople;
    if (DebugLogKept()) {
        const QString name = APerson->Name();
        incompatibleRoles = QStringLiteral("Remove ") + name +
                            QStringLiteral(" from incompatible Roles. ") + caller +
                            QStringLiteral(".UpdatePossibleMemberArrays1");
        incompatiblePeople = QStringLiteral("Remove people incompat with ") + name +
                             QStringLiteral(" from other from other roles. ") + caller +
                             QStringLiteral(".UpdatePossibleMemberArrays2");
    }
    // Only an association of strength csNever makes APerson's compatibility with someone
    // csNever (TAssociation::Compatible gives its own strength or csNil, and a household or
    // group is never when one of its members is), and most people have none: their
    // placements need not look at the other candidates at all.
    APerson->GetHasAssociation();
    const bool canExclude =
        std::any_of(APerson->Associations.begin(), APerson->Associations.end(),
                    [](const TAssociation* a) { return a && a->CompatibleStrength == csNever; });
    struct TVisit {
        TTimeSlot* Slot;
        TRole* Role;
        bool Incompatible;
        bool Overlapping;
        bool RoleRelated;
        bool Frozen;
    };
    // Every placement comes here: the lists keep their storage from one placement to the
    // next instead of being allocated each time (a nested call would get lists of its own).
    struct TLists {
        std::vector<TPerson*> Related;
        std::vector<TRole*> RelatedRoles;
        std::vector<TRole*> AllRoles;
        std::vector<TVisit> Visits;
    };
    // A nested call finds keptInUse set and gets lists of its own, so it does not clear the outer
    // call's lists.
    static thread_local TLists kept;
    static thread_local bool keptInUse = false;
    std::unique_ptr<TLists> own;
    TLists* lists = &kept;
    if (keptInUse) {
        own = std::make_unique<TLists>();
        lists = own.get();
    }
    // Releases the kept lists on every exit, exceptions included, and only when this call took
    // them.
    struct TRelease {
        bool Kept;
        ~TRelease() {
            if (Kept)
                keptInUse = false;
        }
    } release{lists == &kept};
    keptInUse = true;
    // Candidates are members of the slot's role: a role none of the people related to APerson
    // belongs to has nobody to lose to an incompatible role.
    std::vector<TPerson*>& related = lists->Related;
    // A false result means the related people are not known, and every role is then visited.
    const bool relatedKnown = APerson->RelatedPeople(related);
    std::vector<TRole*>& relatedRoles = lists->RelatedRoles;
    relatedRoles.clear();
    const auto relate = [&relatedRoles](TRole* role) {
        if (std::find(relatedRoles.begin(), relatedRoles.end(), role) == relatedRoles.end())
            relatedRoles.push_back(role);
    };
    // A build knows each person's roles without reading every membership again.
    const TTimeSlotList* myList = OwnerList();
    const bool inBuild = myList && myList->SpansFrozen();
    for (TPerson* person : related) {
        if (inBuild) {
            for (TRole* role : BuildRolesOf(person))
                relate(role);
        } else {
            for (TRoleMember* rm : person->RoleMembership)
                relate(rm->MyRole());
        }
    }
    // Each role's slots lose candidates of their own only: the roles can be visited in any
    // order, and without associations only the related people's roles need a visit.
    std::vector<TRole*>& allRoles = lists->AllRoles;
    allRoles.clear();
    if (canExclude || !relatedKnown) {
        for (TRole* role : roles->Items())
            allRoles.push_back(role);
    }
    // Compatible(role, myRole, myEvent) for every role visited.
    const TRoleList::TColumn compatibility = roles->ColumnFor(myRole, myEvent);
    // The slots to visit are gathered first and fetched ahead: each visit waits on memory
    // (the slot, then its list's count of the candidate), and the visits do not depend on
    // one another.
    std::vector<TVisit>& visits = lists->Visits;
    visits.clear();
    for (TRole* role : canExclude || !relatedKnown ? allRoles : relatedRoles) {
        if (role == nullptr || !role->ScheduleThisRole || role->Locked() || role->UnScheduled() ||
            !role->TimeSlots)
            continue;
        // Overlapping roles need a per-candidate compatibility check only when APerson has a never
        // association.
        const bool overlapping = canExclude && TRoleList::Overlapping(role, myRole);
        const bool roleRelated =
            std::find(relatedRoles.begin(), relatedRoles.end(), role) != relatedRoles.end();
        // Without that check, a role with none of the related people needs no visit.
        if (!overlapping && relatedKnown && !roleRelated)
            continue;
        const bool incompatible =
            role == myRole || compatibility(role) == csNever;
        if (!incompatible && !overlapping)
            continue;
        const bool frozen = role->TimeSlots->SpansFrozen();
        const auto take = [&](TTimeSlot* slot) {
            visits.push_back({slot, role, incompatible, overlapping, roleRelated, frozen});
            slot->PrefetchVisit();
        };
        // Frozen lists give only the slots whose start keys can overlap; others are all visited
        // and filtered by overlaps below.
        if (frozen) {
            for (TTimeSlot* slot : role->TimeSlots->MayOverlap(fSlotDateKey, myEndKey))
                take(slot);
        } else {
            for (TTimeSlot* slot : role->TimeSlots->Items())
                take(slot);
        }
    }
    // Both comparisons are strict, so a slot whose end key equals this slot's start key, or whose
    // start key equals this slot's end key, does not overlap.
    const auto overlaps = [&](const TVisit& v) {
        TTimeSlot* slot = v.Slot;
        return myEndKey > slot->SlotDateKey() &&
               (v.Frozen ? slot->fFrozenEndKey
                         : SameDayKey(slot->SlotDate() + slot->SlotHours() / 24.0)) > fSlotDateKey;
    };
    // The related people's candidates in the slots' records are where the visits look.
    if (relatedKnown) {
        // A first pass only prefetches the candidate holdings the main pass will read.
        for (const TVisit& v : visits) {
            if (!v.Incompatible || !v.RoleRelated || !overlaps(v))
                continue;
            TTimeSlotList* list = v.Slot->OwnerList();
            TRoleEvent* record = list && list->SpansFrozen() ? v.Slot->RoleEvent() : nullptr;
            if (record == nullptr)
                continue;
            for (TPerson* person : related) {
                for (const TPerson::TBuildCandidate& c : BuildCandidatesIn(person, record))
                    v.Slot->PossibleMembers.PrefetchHolding(c.Serial);
            }
        }
    }
    const std::vector<TPerson*>& partners = APerson->RelatedPersons;
    // Removals run per visit; each slot loses only its own candidates, so visit order does not
    // matter.
    for (const TVisit& v : visits) {
        TTimeSlot* slot = v.Slot;
        TRole* role = v.Role;
        if (!overlaps(v))
            continue;
        if (v.Incompatible) {
            // Candidates are the role's members: none of the related people is one in a
            // role outside relatedRoles.
            if (!relatedKnown)
                slot->RemovePossibleMember(APerson, incompatibleRoles);
            else if (v.RoleRelated)
                slot->RemoveFirstOf(related, incompatibleRoles);
        }
        if (!v.Overlapping)
            continue;
        TDatePattern* slotEvent = slot->GetMyEvent();
        TTimeSlotList* list = slot->OwnerList();
        if (TRoleEvent* record = list && list->SpansFrozen() ? slot->RoleEvent() : nullptr) {
            // Compatibility is csNil for anyone who is neither an associate of APerson nor
            // a household or group whose members could be; the slot's record finds those
            // few among the candidates.
            std::vector<int> found;
            // Indices are gathered, then sorted descending and deduplicated, so each is removed
            // once and from the back, and earlier removals do not shift later indices.
            auto note = [&](std::span<TRoleEventMember* const> rems) {
                for (TRoleEventMember* rem : rems) {
                    const int index = slot->PossibleMembers.IndexOf(rem);
                    if (index >= 0)
                        found.push_back(index);
                }
            };
            for (TPerson* partner : partners)
                note(record->CandidatesOf(partner));
            note(record->GroupCandidates());
            std::sort(found.begin(), found.end(), std::greater<int>());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            for (int i : found) {
                TPerson* candidate = slot->PossibleMembers.Items(i)->Person();
                if (candidate == nullptr || candidate == APerson)
                    continue;
                if (APerson->Compatibility(candidate, slotEvent, role, myRole) == csNever)
                    slot->RemovePossibleMember(i, incompatiblePeople);
            }
            continue;
        }
        // Backwards, so a deletion does not shift entries still to be checked; the bound check
        // guards against more than one entry going.
        for (int i = slot->PossibleMembers.Count() - 1; i >= 0; --i) {
            if (i >= slot->PossibleMembers.Count())
                continue;
            TPerson* candidate = slot->PossibleMembers.Items(i)->Person();
            if (candidate == nullptr || candidate == APerson)
                continue;
            // Compatibility is csNil for anyone who is neither an associate of APerson nor
            // a household or group whose members could be.
            if (!IsGroupKind(candidate) &&
                std::find(partners.begin(), partners.end(), candidate) == partners.end())
                continue;
            if (APerson->Compatibility(candidate, slotEvent, role, myRole) == csNever)
                slot->RemovePossibleMember(i, incompatiblePeople);
        }
    }
}

// Copies the base item, event, duration and date, the date through SetSlotDate so the index
// follows. Occupants are matched by person: matching ones are overwritten, others appended, and
// occupants missing from the source stay. XTimeslots and usage are not touched.
void TTimeSlot::AssignFrom(TrvoCollectionItem* Source) {
    auto* source = dynamic_cast<TTimeSlot*>(Source);
    if (source == nullptr || source == this)
        return;
    TrvoCollectionItem::AssignFrom(Source);
    FMyEvent = source->FMyEvent;
    EventName = source->EventName;
    // The slot's own duration goes with it, so that a copy restored over the schedule keeps it.
    DurationHours = source->DurationHours;
    SetSlotDate(source->FSlotDate);
    for (const auto& sourceOc : source->Occupants) {
        TOccupant* oc = FindOccupant(sourceOc->Person);
        if (oc == nullptr) {
            Occupants.push_back(std::make_unique<TOccupant>());
            oc = Occupants.back().get();
        }
        oc->AssignFrom(sourceOc.get());
        oc->MyTimeSlot = this;
        if (TRole* role = MyRole())
            oc->MyRole = role;
    }
}

// An Occupant value holds, separated by semicolons, person ID, locked, reminded, then optionally
// activity ID (-1 for none), preassigned and number; fewer than three fields or an unknown person
// skip it. The occupant goes through AddOccupantRM, so XTimeslots and usage are counted and a
// follow-on event may be placed.
void TTimeSlot::LoadExtra(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("Date")) {
        double date = io.XMLDateValue();
        // Older versions stored times one second late.
        if (io.XMLValue.mid(17, 2) == QLatin1String("01"))
            date -= 1.0 / 86400.0;
        SetSlotDate(date);
    } else if (tag == QLatin1String("DurationHours")) {
        DurationHours = io.XMLRealValue();
    } else if (tag == QLatin1String("Event")) {
        const int id = static_cast<int>(io.XMLIntValue());
        TDatePattern* event = CurrentRoster && CurrentRoster->Patterns
                                  ? CurrentRoster->Patterns->FindIndex(id)
                                  : nullptr;
        FMyEvent = event;
        if (event)
            EventName = event->Name();
    } else if (tag == QLatin1String("Occupant")) {
        const QStringList fields = io.XMLValue.split(u';');
        if (fields.size() < 3 || CurrentRoster == nullptr || !CurrentRoster->Personnel)
            return;
        bool ok = false;
        const int personID = fields.at(0).trimmed().toInt(&ok);
        TPerson* person = ok ? CurrentRoster->Personnel->FindIndex(personID) : nullptr;
        if (person == nullptr)
            return;
        TOccupant* oc =
            AddOccupantRM(nullptr, nullptr, QStringLiteral("TTimeSlot.LoadExtra"), person);
        if (oc == nullptr)
            return;
        oc->Locked = TextToBool(fields.at(1).trimmed());
        oc->Reminded = TextToBool(fields.at(2).trimmed());
        const int activityID = fields.size() > 3 ? fields.at(3).trimmed().toInt(&ok) : -1;
        oc->Activity = activityID >= 0 && CurrentRoster->Activities
                           ? CurrentRoster->Activities->FindIndex(activityID)
                           : nullptr;
        if (fields.size() > 4)
            oc->PreAssigned = TextToBool(fields.at(4).trimmed());
        if (fields.size() > 5)
            oc->Number = fields.at(5).trimmed().toInt();
    }
}

// Event, date and duration are always written; occupants are not written for the unscheduled role.
// With ProfilePerson set only that person's entry is written, with preassigned as false. Fields go
// in the order LoadExtra reads.
void TTimeSlot::SaveExtra(TGlobalIO& io) {
    if (TDatePattern* event = GetMyEvent())
        io.WriteIntField(QStringLiteral("Event"), event->IDX);
    io.WriteDateField(QStringLiteral("Date"), FSlotDate);
    io.WriteRealField(QStringLiteral("DurationHours"), DurationHours);
    TRole* role = MyRole();
    if (role && role->UnScheduled())
        return;
    for (const auto& oc : Occupants) {
        if (oc->Person == nullptr)
            continue;
        if (ProfilePerson && oc->Person != ProfilePerson)
            continue;
        const bool preassigned = ProfilePerson == nullptr && oc->PreAssigned;
        const QString text = QString::number(oc->Person->IDX) + u';' + BoolText(oc->Locked) + u';' +
                             BoolText(oc->Reminded) + u';' +
                             QString::number(oc->Activity ? oc->Activity->IDX : -1) + u';' +
                             BoolText(preassigned) + u';' + QString::number(oc->Number);
        io.WriteTagField(QStringLiteral("Occupant"), text);
    }
}

void TTimeSlot::AfterLoad() {
    TRole* role = MyRole();
    TrvoCollection* list = Collection();
    // A slot whose event is the role's own pattern drops it; if no other event can be found, the
    // slot goes to the garbage list.
    if (FMyEvent == nullptr || (role && FMyEvent->Name() == role->Name())) {
        if (FMyEvent) {
            // A role's own pattern is never the slot's event.
            FMyEvent = nullptr;
            EventName.clear();
        }
        if (GetMyEvent() == nullptr) {
            if (list)
                list->Garbage().Add(this);
            return;
        }
    }
    // For each other slot on the same day with the same event, not already in garbage: this slot
    // is dropped if the other has occupants or this one has none, ending the loop; otherwise the
    // other is dropped and the search goes on.
    if (list) {
        for (int i = 0; i < list->Count(); ++i) {
            auto* other = static_cast<TTimeSlot*>(list->At(i));
            if (other == this || list->Garbage().Contains(other) ||
                !SameDayCompare(1, other->FSlotDate, FSlotDate) ||
                other->GetMyEvent() != GetMyEvent())
                continue;
            if (!other->Occupants.empty() || Occupants.empty()) {
                list->Garbage().Add(this);
                break;
            }
            list->Garbage().Add(other);
        }
    }
    // Occupants loaded without a role member get the one the role has for them at this event.
    if (role) {
        TDatePattern* event = GetMyEvent();
        for (const auto& oc : Occupants) {
            if (oc->RoleMember == nullptr && oc->Person)
                oc->RoleMember = role->FindMember(oc->Person, event);
        }
    }
}

// --- TTimeSlotList

TTimeSlotList::TTimeSlotList(TrvoBase* owner, const QString& xmlTag)
    : TrvoCollectionOf<TTimeSlot>(owner, xmlTag) {}

TTimeSlotList::~TTimeSlotList() {
    // The slots go while the date index still exists: their removal may search the list.
    Garbage().Clear();
    Clear();
}

TRole* TTimeSlotList::MyRole() const {
    return dynamic_cast<TRole*>(Owner());
}

// Slots outside the planning horizon are skipped.
bool TTimeSlotList::Enumerate(int& hEnum, TTimeSlot*& NextItem) {
    while (TrvoCollectionOf<TTimeSlot>::Enumerate(hEnum, NextItem)) {
        if (NextItem->InPlanningHorizon())
            return true;
    }
    return false;
}

// Also requires a roster date on the slot's day; the lower_bound search needs GetDates sorted by
// date. Without a roster this is plain Enumerate.
bool TTimeSlotList::EnumerateAvailable(int& hEnum, TTimeSlot*& NextItem) {
    if (CurrentRoster == nullptr)
        return Enumerate(hEnum, NextItem);
    const TDateArray& dates = CurrentRoster->GetDates();
    while (Enumerate(hEnum, NextItem)) {
        const double date = NextItem->SlotDate();
        auto it = std::lower_bound(
            dates.begin(), dates.end(), date,
            [](const TDateRec& rec, double value) { return SameDayCompare(4, rec.Date, value); });
        if (it != dates.end() && SameDayCompare(1, it->Date, date))
            return true;
    }
    return false;
}

// Index range in the sorted keys of the entries equal to key; empty when there are none.
std::pair<std::size_t, std::size_t> TTimeSlotList::KeyRange(double key) const {
    const auto range = std::equal_range(fByDateKeys.begin(), fByDateKeys.end(), key);
    return {std::size_t(range.first - fByDateKeys.begin()),
            std::size_t(range.second - fByDateKeys.begin())};
}

// Of the slots with this key that pass the test, returns the one first in list order. IndexOf is
// called only once a second match appears, so a single match costs no list search.
template <class TTest> TTimeSlot* TTimeSlotList::FirstByKey(double key, TTest test) const {
    const auto [from, to] = KeyRange(key);
    TTimeSlot* found = nullptr;
    int foundIndex = -1;
    for (std::size_t i = from; i < to; ++i) {
        TTimeSlot* slot = fByDate[i];
        if (!test(slot))
            continue;
        if (found == nullptr) {
            found = slot;
            continue;
        }
        // Two slots for one occasion: the list order decides, as a search of the list would.
        if (foundIndex < 0)
            foundIndex = IndexOf(found);
        const int index = IndexOf(slot);
        if (index < foundIndex) {
            found = slot;
            foundIndex = index;
        }
    }
    return found;
}

// An empty pattern matches any event name.
TTimeSlot* TTimeSlotList::FindSlot(double ADateTime, const QString& APattern) const {
    return FirstByKey(SameDayKey(ADateTime), [&APattern](const TTimeSlot* slot) {
        return APattern.isEmpty() || slot->EventName == APattern;
    });
}

TTimeSlot* TTimeSlotList::GetSlot(const TDateRec& ADateRec) const {
    return FindSlot(ADateRec.Date, ADateRec.Event);
}

TTimeSlot* TTimeSlotList::SlotBySlot(TTimeSlot* ATimeSlot) const {
    if (ATimeSlot == nullptr)
        return nullptr;
    return FirstByKey(ATimeSlot->SlotDateKey(),
                      [ATimeSlot](TTimeSlot* slot) { return slot->SameEventAs(ATimeSlot); });
}

TTimeSlot* TTimeSlotList::FindSlotOf(double ADateTime, const TDatePattern* AEvent) const {
    return FirstByKey(SameDayKey(ADateTime),
                      [AEvent](TTimeSlot* slot) { return slot->GetMyEvent() == AEvent; });
}

// An existing slot for the date and event name gets the new event, duration and date. Otherwise a
// new slot is made only for a date above 0, else null.
TTimeSlot* TTimeSlotList::AddTimeslot(const TDateRec& ADateRec) {
    TDatePattern* event =
        CurrentRoster && CurrentRoster->Patterns ? CurrentRoster->Pattern(ADateRec.Event) : nullptr;
    if (TTimeSlot* slot = FindSlot(ADateRec.Date, ADateRec.Event)) {
        slot->FMyEvent = event;
        slot->DurationHours = ADateRec.DurationHours;
        slot->SetSlotDate(ADateRec.Date);
        return slot;
    }
    if (ADateRec.Date <= 0)
        return nullptr;
    TTimeSlot* slot = AddItem(0);
    slot->EventName = ADateRec.Event;
    slot->FMyEvent = event;
    // The event is set before the date so the name SetSlotDate builds includes it.
    slot->SetSlotDate(ADateRec.Date);
    slot->DurationHours = ADateRec.DurationHours;
    return slot;
}

// Deletes backwards so indices still to visit do not shift.
void TTimeSlotList::ClearCells(double ADate, bool Before) {
    for (int i = Count() - 1; i >= 0; --i) {
        const double date = At(i)->SlotDate();
        if (Before ? SameDayCompare(4, date, ADate) : SameDayCompare(3, date, ADate))
            Delete(i);
    }
}

// Clears, then copies each slot in source order; a new slot enters the index when added, and
// SetSlotDate moves it to its key.
void TTimeSlotList::AssignFrom(TrvoCollection* Source) {
    auto* source = dynamic_cast<TTimeSlotList*>(Source);
    if (source == nullptr || source == this)
        return;
    Clear();
    for (TTimeSlot* sourceSlot : source->Items())
        Add()->AssignFrom(sourceSlot);
}

// upper_bound puts a slot after others of equal key, so slots sharing a key stay in insertion
// order; every change calls ThawSpans.
void TTimeSlotList::IndexSlot(TTimeSlot* slot) {
    const double key = slot->SlotDateKey();
    const auto at = std::upper_bound(fByDateKeys.begin(), fByDateKeys.end(), key) -
                    fByDateKeys.begin();
    fByDate.insert(fByDate.begin() + at, slot);
    fByDateKeys.insert(fByDateKeys.begin() + at, key);
    ThawSpans();
}

// Returns false when the slot is not in its key's range; SetSlotDate then leaves it out of the
// index.
bool TTimeSlotList::UnindexSlot(TTimeSlot* slot) {
    const auto [from, to] = KeyRange(slot->SlotDateKey());
    for (std::size_t i = from; i < to; ++i) {
        if (fByDate[i] == slot) {
            fByDate.erase(fByDate.begin() + std::ptrdiff_t(i));
            fByDateKeys.erase(fByDateKeys.begin() + std::ptrdiff_t(i));
            ThawSpans();
            return true;
        }
    }
    return false;
}

void TTimeSlotList::ItemAdded(TrvoCollectionItem* item) {
    IndexSlot(static_cast<TTimeSlot*>(item));
}

void TTimeSlotList::ItemRemoved(TrvoCollectionItem* item) {
    UnindexSlot(static_cast<TTimeSlot*>(item));
}

// Stores each slot's end key and the longest span from start key to end key over the list.
// Example: spans of 0.1 and 0.5 give a bound of 0.5.
void TTimeSlotList::FreezeSpans() {
    double bound = 0;
    for (TTimeSlot* slot : fByDate) {
        slot->fFrozenEndKey = SameDayKey(slot->SlotDate() + slot->SlotHours() / 24.0);
        bound = std::max(bound, slot->fFrozenEndKey - slot->SlotDateKey());
    }
    fSpanBound = bound;
}

// Returns slots whose start key lies above startKey minus the bound and below endKey; callers
// still test real overlap. Example: bound 0.5, startKey 10 and endKey 10.2 take start keys above
// 9.5 and below 10.2.
std::span<TTimeSlot* const> TTimeSlotList::MayOverlap(double startKey, double endKey) const {
    // A slot that starts fSpanBound or more before startKey has ended by then.
    const auto first =
        std::upper_bound(fByDateKeys.begin(), fByDateKeys.end(), startKey - fSpanBound);
    const auto last = std::lower_bound(first, fByDateKeys.end(), endKey);
    return {fByDate.begin() + (first - fByDateKeys.begin()),
            fByDate.begin() + (last - fByDateKeys.begin())};
}

void TTimeSlotList::Save(TGlobalIO& io) {
    const QString tag = XMLTag().trimmed();
    io.WriteTag(tag);
    TRole* role = MyRole();
    // The "Unscheduled" role's occupants are worked out afresh and never written.
    const bool occupantsSaved = !(role && role->UnScheduled());
    for (TTimeSlot* slot : Items()) {
        // Disabled slots are written even when empty; enabled slots only when they have occupants
        // to save.
        if ((occupantsSaved && !slot->Occupants.empty()) || !slot->Enabled)
            slot->Save(io);
    }
    SaveCollectionExtra(io);
    io.WriteTag(QLatin1Char('/') + XMLTag());
}
