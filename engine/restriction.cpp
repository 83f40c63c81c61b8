/*
 * Checks of who may join a slot under a role's restrictions, and the records of which members
 * serve which occasion. PersonInGroup tests household and group membership at any depth;
 * TRestriction::Violated counts within one slot, ViolatedEx across the slots of the same occasion
 * in several roles. TRestriction, TValidRoleEvent and TRoleConstraint read and write their fields
 * through TGlobalIO, resolving IDs through CurrentRoster as they are read. TREMList holds role
 * event members, removes withdrawn items when settled and keeps per-serial counts that let a
 * search be skipped; TRoleEvent indexes its members by person in an open-addressed table, and
 * TRoleEventList finds a record by event through a parallel array. The last functions build each
 * person's candidate list, grouped by record, for a build.
 */
#include "engine/restriction.h"

#include <QDate>
#include <algorithm>
#include <array>
#include <functional>
#include <unordered_set>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/time_slot.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Households and groups are the kinds of person that have members of their own.
bool IsGroupKind(const TPerson* p) {
    return p->PersonType == ptHousehold || p->PersonType == ptGroup;
}

// The person is the group's member, or the member of a household or group within it at any
// depth. Groups can hold each other in a file, so each nested one is searched once.
bool InGroup(const TPerson* person, const TPerson* group) {
    // Direct members are checked first; only when one of them is a household or group with members
    // does the deeper search run, so a flat group needs no allocation. The deeper search visits
    // each nested group at most once, so groups that hold each other still end it.
    bool nested = false;
    for (const TPerson* member : group->GroupMembers) {
        if (member == person)
            return true;
        nested = nested || (IsGroupKind(member) && !member->GroupMembers.empty());
    }
    if (!nested)
        return false;
    std::vector<const TPerson*> searched{group};
    std::vector<const TPerson*> pending{group};
    while (!pending.empty()) {
        const TPerson* g = pending.back();
        pending.pop_back();
        for (const TPerson* member : g->GroupMembers) {
            if (member == person)
                return true;
            if (IsGroupKind(member) && !member->GroupMembers.empty() &&
                std::find(searched.begin(), searched.end(), member) == searched.end()) {
                searched.push_back(member);
                pending.push_back(member);
            }
        }
    }
    return false;
}

// Counts occupants who belong to the group at any depth.
int OccupantsIn(const TTimeSlot* ts, const TPerson* group) {
    int count = 0;
    for (const auto& oc : ts->Occupants) {
        if (PersonInGroup(oc->Person, group))
            ++count;
    }
    return count;
}

// Without a current roster or its list the answer is null.
TDatePattern* EventByID(qint64 id) {
    if (CurrentRoster == nullptr || !CurrentRoster->Patterns)
        return nullptr;
    return CurrentRoster->Patterns->FindIndex(static_cast<int>(id));
}

TRole* RoleByID(qint64 id) {
    if (CurrentRoster == nullptr || !CurrentRoster->Roles)
        return nullptr;
    return CurrentRoster->Roles->FindIndex(static_cast<int>(id));
}

// A value outside csNever..csAlways becomes csNil.
TConstraintStrength StrengthFromInt(qint64 value) {
    return value >= csNever && value <= csAlways ? static_cast<TConstraintStrength>(value) : csNil;
}

// A value outside the known units becomes cuTimes.
TConsecutiveUnits UnitsFromInt(qint64 value) {
    return value >= cuTimes && value <= cuMonths ? static_cast<TConsecutiveUnits>(value) : cuTimes;
}

} // namespace

// An empty caption for a value outside the enumeration.
QString RestrictionTypeCaption(TRestrictionType value) {
    switch (value) {
    case rtAtLeast:
        return QStringLiteral("At least");
    case rtExactly:
        return QStringLiteral("Exactly");
    case rtAtMost:
        return QStringLiteral("At most");
    case rtAllorNone:
        return QStringLiteral("All or None");
    }
    return QString();
}

// A null person or group is never a member.
bool PersonInGroup(const TPerson* APerson, const TPerson* AGroup) {
    if (APerson == nullptr || AGroup == nullptr)
        return false;
    return InGroup(APerson, AGroup);
}

// --- TRestriction

TRestriction::TRestriction() : RoleOrRoleGroup(std::make_unique<TRoleOrGroup>()) {}

TRestriction::~TRestriction() = default;

QString TRestriction::FormattedName() const {
    // The plural s follows Count: Count 1 and group Usher give Exactly 1 Usher, Count 2 gives
    // Exactly 2 Ushers. A type outside the enumeration reads as At least.
    const QString name = Group ? Group->Name() : QString();
    switch (RestrictionType) {
    case rtAllorNone:
        return QStringLiteral("All ") + name + QStringLiteral(" or all NOT ") + name;
    case rtExactly:
        return QStringLiteral("Exactly ") + QString::number(Count) + u' ' + name +
               (Count != 1 ? QStringLiteral("s") : QString());
    case rtAtMost:
        return QStringLiteral("At most ") + QString::number(Count) + u' ' + name +
               (Count != 1 ? QStringLiteral("s") : QString());
    case rtAtLeast:
        break;
    }
    return QStringLiteral("At least ") + QString::number(Count) + u' ' + name +
           (Count != 1 ? QStringLiteral("s") : QString());
}

bool TRestriction::Violated(TPerson* APerson, int MaxRequired, TTimeSlot* ts) const {
    // Whether placing APerson in ts alone breaks the restriction, given the slot's MaxRequired
    // places; g counts group members present and n all occupants, and a null person counts as
    // outside the group.
    if (ts == nullptr || Group == nullptr)
        return false;
    const int g = OccupantsIn(ts, Group);
    const int n = static_cast<int>(ts->Occupants.size());
    const bool inG = PersonInGroup(APerson, Group);
    switch (RestrictionType) {
    // An outsider is refused once outsiders fill every place not kept for Count members: with
    // MaxRequired 4, Count 2 and two outsiders present, 2 >= 4 - 2 refuses a third.
    case rtAtLeast:
        return !inG && n - g >= MaxRequired - Count;
    case rtExactly:
        if (inG)
            return g >= Count;
        return n - g >= MaxRequired - Count;
    case rtAtMost:
        return inG && g >= Count;
    // Everyone must match the first occupant's membership; an empty slot accepts anyone.
    case rtAllorNone:
        if (ts->Occupants.empty())
            return false;
        return inG != PersonInGroup(ts->Occupants.front()->Person, Group);
    }
    return false;
}

bool TRestriction::ViolatedEx(TPerson* APerson, TTimeSlot* ts) const {
    // The same rules counted over one occasion across roles. They apply only when ts's role passes
    // the role filter and ts's event is the restriction's event and in its event group, each test
    // made only when that part is set; otherwise nothing is violated.
    if (ts == nullptr || Group == nullptr || CurrentRoster == nullptr || !CurrentRoster->Roles)
        return false;
    TRole* slotRole = ts->MyRole();
    const bool byRoles = RoleOrRoleGroup && RoleOrRoleGroup->IsAssigned();
    if (byRoles && !RoleOrRoleGroup->HasRole(slotRole))
        return false;
    TDatePattern* slotEvent = ts->GetMyEvent();
    if (Event && Event != slotEvent)
        return false;
    if (EventGroup && !EventGroup->HasEvent(slotEvent))
        return false;

    // "At most" binds only members of the group and "at least" only others: for anyone else
    // the occasion need not be counted.
    const bool inG = PersonInGroup(APerson, Group);
    if ((RestrictionType == rtAtMost && !inG) || (RestrictionType == rtAtLeast && inG))
        return false;

    // m sums the places (MaxRequired) of every counted role, n their occupants and g the group
    // members among them; f is the membership of the first occupant of the last role, in list
    // order, whose slot is occupied.
    int m = 0;
    int n = 0;
    int g = 0;
    bool f = false;
    for (TRole* role : CurrentRoster->Roles->Items()) {
        if (role->UnScheduled())
            continue;
        if (byRoles && !RoleOrRoleGroup->HasRole(role))
            continue;
        // A role with no valid events of its own uses its default record; one for which FindEvent
        // finds no record is left out.
        TValidRoleEvent* entry =
            role->ValidEvents.empty() ? role->DefaultValidEvent.get() : role->FindEvent(slotEvent);
        if (entry == nullptr)
            continue;
        // A role that does not serve this occasion has neither places nor people to count;
        // the roles after it still do.
        TTimeSlot* slot = role == slotRole ? ts : role->TimeSlots->SlotBySlot(ts);
        if (slot == nullptr)
            continue;
        m += entry->MaxRequired;
        n += static_cast<int>(slot->Occupants.size());
        g += OccupantsIn(slot, Group);
        if (!slot->Occupants.empty())
            f = PersonInGroup(slot->Occupants.front()->Person, Group);
    }

    // Over two roles of 3 and 2 places, m is 5; with Count 2 and three outsiders already placed, 3
    // >= 3 refuses another outsider.
    switch (RestrictionType) {
    case rtAtLeast:
        return !inG && n - g >= m - Count;
    case rtExactly:
        if (inG)
            return g >= Count;
        return n - g >= m - Count;
    case rtAtMost:
        return inG && g >= Count;
    case rtAllorNone:
        // With nothing placed in any counted slot, anyone is accepted.
        return n > 0 && inG != f;
    }
    return false;
}

void TRestriction::AssignFrom(const TRestriction* Source) {
    if (Source == nullptr || Source == this)
        return;
    // Group, events and roles are copied as references, but into a new RoleOrRoleGroup, so later
    // edits to the source's filter do not reach the copy.
    Group = Source->Group;
    RestrictionType = Source->RestrictionType;
    Count = Source->Count;
    RoleOrRoleGroup = std::make_unique<TRoleOrGroup>();
    if (Source->RoleOrRoleGroup) {
        RoleOrRoleGroup->Role = Source->RoleOrRoleGroup->Role;
        RoleOrRoleGroup->RoleGroup = Source->RoleOrRoleGroup->RoleGroup;
    }
    Event = Source->Event;
    EventGroup = Source->EventGroup;
}

void TRestriction::LoadField(TGlobalIO& io) {
    // Unknown tags are ignored. IDs are looked up as they are read, so only what the current
    // roster already holds can be found; anything else leaves the reference null.
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("Group")) {
        const int id = static_cast<int>(io.XMLIntValue());
        Group = CurrentRoster && CurrentRoster->Personnel ? CurrentRoster->Personnel->FindIndex(id)
                                                          : nullptr;
    } else if (tag == QLatin1String("Count")) {
        Count = static_cast<int>(io.XMLIntValue());
    } else if (tag == QLatin1String("RestrictionType")) {
        // A type outside the enumeration becomes At least.
        const qint64 value = io.XMLIntValue();
        RestrictionType = value >= rtAtLeast && value <= rtAllorNone
                              ? static_cast<TRestrictionType>(value)
                              : rtAtLeast;
    } else if (tag == QLatin1String("Role")) {
        RoleOrRoleGroup->Role = RoleByID(io.XMLIntValue());
    } else if (tag == QLatin1String("RoleGroup")) {
        const int id = static_cast<int>(io.XMLIntValue());
        RoleOrRoleGroup->RoleGroup = CurrentRoster && CurrentRoster->RoleGroups
                                         ? CurrentRoster->RoleGroups->FindIndex(id)
                                         : nullptr;
    } else if (tag == QLatin1String("Event")) {
        Event = EventByID(io.XMLIntValue());
    } else if (tag == QLatin1String("EventGroup")) {
        const int id = static_cast<int>(io.XMLIntValue());
        EventGroup = CurrentRoster && CurrentRoster->EventGroups
                         ? CurrentRoster->EventGroups->FindIndex(id)
                         : nullptr;
    }
}

void TRestriction::SaveFields(TGlobalIO& io) {
    // References are written only when set; Count and the type always.
    if (Group)
        io.WriteIntField(QStringLiteral("Group"), Group->IDX);
    io.WriteIntField(QStringLiteral("Count"), Count);
    io.WriteIntField(QStringLiteral("RestrictionType"), RestrictionType);
    if (RoleOrRoleGroup && RoleOrRoleGroup->Role)
        io.WriteIntField(QStringLiteral("Role"), RoleOrRoleGroup->Role->IDX);
    if (RoleOrRoleGroup && RoleOrRoleGroup->RoleGroup)
        io.WriteIntField(QStringLiteral("RoleGroup"), RoleOrRoleGroup->RoleGroup->IDX);
    if (Event)
        io.WriteIntField(QStringLiteral("Event"), Event->IDX);
    if (EventGroup)
        io.WriteIntField(QStringLiteral("EventGroup"), EventGroup->IDX);
}

// --- TValidRoleEvent

TValidRoleEvent::TValidRoleEvent() = default;

TValidRoleEvent::~TValidRoleEvent() = default;

void TValidRoleEvent::AssignFrom(const TValidRoleEvent* Source) {
    if (Source == nullptr || Source == this)
        return;
    // Event is taken over only when the source has one, so copying from a record without an event
    // keeps this one's. Restrictions are copied into new objects, not shared.
    if (Source->Event)
        Event = Source->Event;
    MinRequired = Source->MinRequired;
    MaxRequired = Source->MaxRequired;
    Restrictions.clear();
    for (const auto& restriction : Source->Restrictions)
        AddRestriction()->AssignFrom(restriction.get());
    TreatGroupAsUnit = Source->TreatGroupAsUnit;
    Consecutive = Source->Consecutive;
    ConsecutiveUnits = Source->ConsecutiveUnits;
    EnforceConsecutive = Source->EnforceConsecutive;
    TargetPC = Source->TargetPC;
    RoundRobin = Source->RoundRobin;
    AutoNumber = Source->AutoNumber;
    Secondary = Source->Secondary;
    Cost = Source->Cost;
    ReminderMessage = Source->ReminderMessage;
    ReminderAttachment = Source->ReminderAttachment;
    TempRole = Source->TempRole;
}

bool TValidRoleEvent::Matches(const TValidRoleEvent* vre) const {
    if (vre == nullptr)
        return false;
    // Restrictions are compared by number only, not by content; of the costs only the base rate
    // and the penalty's factor and increment count.
    return Event == vre->Event && MinRequired == vre->MinRequired &&
           MaxRequired == vre->MaxRequired && TreatGroupAsUnit == vre->TreatGroupAsUnit &&
           Consecutive == vre->Consecutive && ConsecutiveUnits == vre->ConsecutiveUnits &&
           EnforceConsecutive == vre->EnforceConsecutive && TargetPC == vre->TargetPC &&
           RoundRobin == vre->RoundRobin && AutoNumber == vre->AutoNumber &&
           Secondary == vre->Secondary && Cost.BaseRate == vre->Cost.BaseRate &&
           Cost.Penalty.Factor == vre->Cost.Penalty.Factor &&
           Cost.Penalty.Increment == vre->Cost.Penalty.Increment &&
           ReminderMessage == vre->ReminderMessage &&
           ReminderAttachment == vre->ReminderAttachment &&
           Restrictions.size() == vre->Restrictions.size() && TempRole == vre->TempRole;
}

QString TValidRoleEvent::AsText() const {
    return (Event ? Event->Name() : QString()) +
           QString::asprintf(" min=%d max=%d rst=%d consec=%d units=%d", MinRequired, MaxRequired,
                             static_cast<int>(Restrictions.size()), Consecutive,
                             static_cast<int>(ConsecutiveUnits));
}

QString TValidRoleEvent::RestrictionString() const {
    // A single space when there are none, a summary text from five on, else the names joined by
    // semicolons.
    if (Restrictions.empty())
        return QStringLiteral(" ");
    if (Restrictions.size() >= 5)
        return QStringLiteral("Multiple restrictions apply");
    QStringList names;
    for (const auto& restriction : Restrictions)
        names << restriction->FormattedName();
    return names.join(u';');
}

TRestriction* TValidRoleEvent::AddRestriction() {
    Restrictions.push_back(std::make_unique<TRestriction>());
    return Restrictions.back().get();
}

void TValidRoleEvent::RemoveRestrictionsFor(TPerson* APerson) {
    // Only restrictions whose group is the person itself go; one naming a group the person belongs
    // to stays.
    std::erase_if(Restrictions, [APerson](const std::unique_ptr<TRestriction>& restriction) {
        return restriction->Group == APerson;
    });
}

void TValidRoleEvent::LoadField(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("Event")) {
        Event = EventByID(io.XMLIntValue());
    } else if (tag == QLatin1String("NumRequired")) {
        // NumRequired sets both bounds; a later MinRequired lowers the minimum, raising the
        // maximum when needed, and MaxRequired never goes below the minimum. NumRequired 5
        // followed by MinRequired 2 reads as 2 to 5.
        MaxRequired = MinRequired = static_cast<int>(io.XMLIntValue());
    } else if (tag == QLatin1String("MinRequired")) {
        MinRequired = static_cast<int>(io.XMLIntValue());
        MaxRequired = std::max(MaxRequired, MinRequired);
    } else if (tag == QLatin1String("MaxRequired")) {
        MaxRequired = std::max(static_cast<int>(io.XMLIntValue()), MinRequired);
    } else if (tag == QLatin1String("Consecutive")) {
        Consecutive = static_cast<int>(io.XMLIntValue());
    } else if (tag == QLatin1String("ConsecutiveUnits")) {
        ConsecutiveUnits = UnitsFromInt(io.XMLIntValue());
    } else if (tag == QLatin1String("EnforceConsecutive")) {
        EnforceConsecutive = io.XMLBoolValue();
    } else if (tag == QLatin1String("TreatGroupAsUnit")) {
        TreatGroupAsUnit = io.XMLBoolValue();
    } else if (tag.startsWith(QLatin1String("Cost."))) {
        LoadCost(io, QStringLiteral("Cost"), Cost);
    } else if (tag == QLatin1String("RoundRobin")) {
        RoundRobin = io.XMLBoolValue();
    } else if (tag == QLatin1String("AutoNumber")) {
        AutoNumber = io.XMLBoolValue();
    } else if (tag == QLatin1String("Secondary")) {
        Secondary = io.XMLBoolValue();
    } else if (tag == QLatin1String("ReminderMessage")) {
        ReminderMessage = io.XMLHtmlValue();
    } else if (tag == QLatin1String("ReminderAttachment")) {
        ReminderAttachment = io.XMLHtmlValue();
    } else if (tag == QLatin1String("Restriction")) {
        auto restriction = std::make_unique<TRestriction>();
        // A restriction whose group cannot be resolved is dropped.
        restriction->Load(io);
        if (restriction->Group)
            Restrictions.push_back(std::move(restriction));
    }
}

void TValidRoleEvent::SaveFields(TGlobalIO& io) {
    if (Event)
        io.WriteIntField(QStringLiteral("Event"), Event->IDX);
    // The maximum goes out as NumRequired, before MinRequired, the order LoadField reads them in.
    io.WriteIntField(QStringLiteral("NumRequired"), MaxRequired);
    if (MinRequired != 0)
        io.WriteIntField(QStringLiteral("MinRequired"), MinRequired);
    io.WriteIntField(QStringLiteral("Consecutive"), Consecutive);
    io.WriteIntField(QStringLiteral("ConsecutiveUnits"), ConsecutiveUnits);
    if (EnforceConsecutive)
        io.WriteBoolField(QStringLiteral("EnforceConsecutive"), true);
    io.WriteBoolField(QStringLiteral("TreatGroupAsUnit"), TreatGroupAsUnit);
    SaveCost(io, QStringLiteral("Cost"), Cost);
    if (RoundRobin)
        io.WriteBoolField(QStringLiteral("RoundRobin"), true);
    if (AutoNumber)
        io.WriteBoolField(QStringLiteral("AutoNumber"), true);
    if (Secondary)
        io.WriteBoolField(QStringLiteral("Secondary"), true);
    // Escaped, so that markup in a reminder text cannot end the line's value early.
    if (!ReminderMessage.trimmed().isEmpty())
        io.WriteHtmlField(QStringLiteral("ReminderMessage"), ReminderMessage);
    if (!ReminderAttachment.trimmed().isEmpty())
        io.WriteHtmlField(QStringLiteral("ReminderAttachment"), ReminderAttachment);
    // Each restriction is saved under its position as key.
    for (size_t i = 0; i < Restrictions.size(); ++i)
        Restrictions[i]->Save(QString::number(i), io);
}

// --- TRoleConstraint

TRoleConstraint::TRoleConstraint(TrvoCollection* collection) : TrvoCollectionItem(collection) {}

void TRoleConstraint::SetRoles(TRole* Role1, TRole* Role2) {
    Role[0] = Role1;
    Role[1] = Role2;
    UpdateName();
}

void TRoleConstraint::UpdateName() {
    // A missing role shows as Nil, so the name reads like Reader,Nil.
    const QString first = Role[0] ? Role[0]->Name() : QStringLiteral("Nil");
    const QString second = Role[1] ? Role[1]->Name() : QStringLiteral("Nil");
    SetName(first + u',' + second);
}

bool TRoleConstraint::Matches(TRole* Role1, TRole* Role2, TDatePattern* AEvent) const {
    // A null role or event matches anything; a given role must be one of the pair, in either
    // place, and events must agree only when both are set.
    if (Role1 && Role1 != Role[0] && Role1 != Role[1])
        return false;
    if (Role2 && Role2 != Role[0] && Role2 != Role[1])
        return false;
    if (Event && AEvent && Event != AEvent)
        return false;
    return true;
}

TRole* TRoleConstraint::OtherRole(TRole* ARole) const {
    // Any role other than Role[0], including one outside the pair, gets Role[0].
    return ARole == Role[0] ? Role[1] : Role[0];
}

void TRoleConstraint::AssignFrom(TrvoCollectionItem* Source) {
    auto* source = dynamic_cast<TRoleConstraint*>(Source);
    if (source == nullptr)
        return;
    TrvoCollectionItem::AssignFrom(Source);
    Role[0] = source->Role[0];
    Role[1] = source->Role[1];
    // A copy taken from another roster binds to the roles of the list that holds it.
    if (TrvoCollection* list = Collection(); list != nullptr) {
        // A role of that IDX missing from the list leaves the place null.
        if (auto* roles = dynamic_cast<TRoleList*>(list->Owner())) {
            for (TRole*& role : Role)
                role = role ? roles->FindIndex(role->IDX) : nullptr;
        }
    }
    Event = source->Event;
    CompatibleStrength = source->CompatibleStrength;
}

void TRoleConstraint::LoadExtra(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    // Both the Role1/Role2 tags and a Role tag keyed 1 or 2 are read; SaveExtra writes the first
    // form.
    if (tag == QLatin1String("Role1")) {
        Role[0] = RoleByID(io.XMLIntValue());
    } else if (tag == QLatin1String("Role2")) {
        Role[1] = RoleByID(io.XMLIntValue());
    } else if (tag == QLatin1String("Role")) {
        if (io.XMLKey == QLatin1String("1"))
            Role[0] = RoleByID(io.XMLIntValue());
        else if (io.XMLKey == QLatin1String("2"))
            Role[1] = RoleByID(io.XMLIntValue());
    } else if (tag == QLatin1String("Event")) {
        Event = EventByID(io.XMLIntValue());
    } else if (tag == QLatin1String("CompatibleStrength")) {
        CompatibleStrength = StrengthFromInt(io.XMLIntValue());
    }
}

void TRoleConstraint::SaveExtra(TGlobalIO& io) {
    if (Role[0])
        io.WriteIntField(QStringLiteral("Role1"), Role[0]->IDX);
    if (Role[1])
        io.WriteIntField(QStringLiteral("Role2"), Role[1]->IDX);
    if (Event)
        io.WriteIntField(QStringLiteral("Event"), Event->IDX);
    io.WriteIntField(QStringLiteral("CompatibleStrength"), CompatibleStrength);
}

void TRoleConstraint::AfterLoad() {
    // The name is made again from the roles after loading.
    UpdateName();
}

// --- TRoleEventMember

void TRoleEventMember::SetLastSelDate(double value) {
    FLastSelDate = value;
    // The value is mirrored on the role member when there is one.
    if (RoleMember)
        RoleMember->LastSelDate = value;
}

void TRoleEventMember::IncrementUsage(TTimeSlot* slot) {
    // Usage is counted both on this occasion's member and on the role member.
    Usage.Add(slot);
    if (RoleMember)
        RoleMember->IncrementUsage(slot);
}

void TRoleEventMember::DecrementUsage(TTimeSlot* slot) {
    Usage.Remove(slot);
    if (RoleMember)
        RoleMember->DecrementUsage(slot);
}

double TRoleEventMember::UsagePercent() {
    // A fraction, not a percentage: 3 turns out of 12 slots give 0.25; 0 when the record has no
    // slots.
    if (MyRoleEvent == nullptr || MyRoleEvent->SlotCount <= 0)
        return 0;
    return Usage.AllCount() / static_cast<double>(MyRoleEvent->SlotCount);
}

double TRoleEventMember::TargetDeficit() {
    // Negative once usage passes the target.
    return TargetSlotCount - Usage.AllCount();
}

double TRoleEventMember::Score() const {
    // With constraints ignored in the build options only the usage part counts.
    if (CurrentRoster && CurrentRoster->BuildOptions.IgnoreConstraints)
        return UScore;
    return UScore + CScore;
}

// --- TREMList

TREMList::TREMList(bool ownsItems) : fOwnsItems(ownsItems) {}

TREMList::~TREMList() {
    Clear();
}

void TREMList::TallyRare(const TRoleEventMember* item, int change) {
    // Per-serial counts of the items in a list that does not own them, which IndexOf uses to
    // answer no at once; items without a serial are not counted.
    if (!fCountsKept || item->Serial < 0)
        return;
    const auto serial = std::size_t(item->Serial);
    if (serial >= fCounts.size())
        fCounts.resize(serial + 1, 0);
    unsigned char& count = fCounts[serial];
    // Only items of several records share a serial; past the counter's range the counts are
    // given up rather than trusted.
    if ((change > 0 && count == 255) || (change < 0 && count == 0)) {
        // Once given up, counting stays off until Clear.
        fCountsKept = false;
        return;
    }
    count = static_cast<unsigned char>(count + change);
}

void TREMList::Remove(TRoleEventMember* item) {
    Delete(IndexOf(item));
}

void TREMList::Delete(int index) {
    // Pending withdrawals are applied first, so index refers to the settled list.
    Settle();
    if (index < 0 || index >= Count())
        return;
    TRoleEventMember* item = fItems[index];
    fItems.erase(fItems.begin() + index);
    // An owning list deletes the item; a borrowing one only takes it off the counts.
    if (fOwnsItems)
        delete item;
    else if (item)
        Tally(item, -1);
}

void TREMList::Compact() {
    Settle();
    // Null entries go after the pending withdrawals.
    std::erase(fItems, nullptr);
}

namespace {

// The first place at or after from that holds item, or n. Eight places at a time without an
// early exit, which the compiler can turn into vector compares; the long lists of a build are
// searched after every placement.
std::size_t PlaceOf(const TRoleEventMember* const* items, std::size_t n,
                    const TRoleEventMember* item, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= n; i += 8) {
        bool any = false;
        for (std::size_t k = 0; k < 8; ++k)
            any |= items[i + k] == item;
        if (any)
            break;
    }
    // A block that holds the item is searched again one place at a time from its start; this also
    // covers the last places that do not fill a block.
    for (; i < n; ++i) {
        if (items[i] == item)
            return i;
    }
    return n;
}

} // namespace

void TREMList::SettleWithdrawn() const {
    // The first occurrence of each withdrawn item goes, as if it had been deleted then (an
    // item withdrawn twice, re-added in between, loses its first two).
    constexpr std::size_t kFew = 8;
    if (fWithdrawn.size() <= kFew) {
        // A few are found by searches, and the list closes up with one move per gap.
        std::array<std::size_t, kFew> places{};
        std::size_t found = 0;
        const std::size_t n = fItems.size();
        for (const TRoleEventMember* item : fWithdrawn) {
            std::size_t from = 0;
            // A withdrawn item already placed starts its search after its last place, so each
            // withdrawal of the same item takes the next occurrence: [A, B, A, C] with A withdrawn
            // twice finds places 0 and 2 and becomes [B, C]. Items not in the list are ignored.
            for (std::size_t p = 0; p < found; ++p) {
                if (fItems[places[p]] == item)
                    from = std::max(from, places[p] + 1);
            }
            const std::size_t at = PlaceOf(fItems.data(), n, item, from);
            if (at < n)
                places[found++] = at;
        }
        fWithdrawn.clear();
        if (found == 0)
            return;
        std::sort(places.begin(), places.begin() + std::ptrdiff_t(found));
        // The kept part grows from the first gap; each stretch between gaps moves down once.
        std::size_t kept = places[0];
        for (std::size_t p = 0; p < found; ++p) {
            const std::size_t end = p + 1 < found ? places[p + 1] : n;
            std::copy(fItems.begin() + std::ptrdiff_t(places[p] + 1),
                      fItems.begin() + std::ptrdiff_t(end), fItems.begin() + std::ptrdiff_t(kept));
            kept += end - places[p] - 1;
        }
        fItems.resize(kept);
        return;
    }
    std::sort(fWithdrawn.begin(), fWithdrawn.end());
    // Most items are not withdrawn: a mask of address bits rules nearly all of them out
    // without a search.
    const auto bit = [](const TRoleEventMember* item) {
        // Bits 4 to 9 of the address pick one of 64 mask bits; an item whose bit is clear cannot
        // be withdrawn, and one whose bit is set is looked up by binary search.
        return quint64(1) << ((quintptr(item) >> 4) & 63);
    };
    quint64 mask = 0;
    for (const TRoleEventMember* item : fWithdrawn)
        mask |= bit(item);
    std::size_t kept = 0;
    for (TRoleEventMember* item : fItems) {
        if ((mask & bit(item)) != 0 && !fWithdrawn.empty()) {
            const auto at = std::lower_bound(fWithdrawn.begin(), fWithdrawn.end(), item);
            if (at != fWithdrawn.end() && *at == item) {
                // The match is erased, so a second withdrawal of the same item removes its next
                // occurrence, and once all are used the searches stop.
                fWithdrawn.erase(at);
                continue;
            }
        }
        fItems[kept++] = item;
    }
    fItems.resize(kept);
    fWithdrawn.clear();
}

void TREMList::Clear() {
    if (fOwnsItems) {
        for (TRoleEventMember* item : fItems)
            delete item;
    }
    fItems.clear();
    fWithdrawn.clear();
    // Counts restart from zero and are trusted again.
    std::fill(fCounts.begin(), fCounts.end(), 0);
    fCountsKept = true;
    fRecord = nullptr;
    fMixed = false;
}

TRoleEventMember* TREMList::Find(TRoleMember* rm) const {
    if (rm == nullptr)
        return nullptr;
    // Settled first so that withdrawn items are not found; the first match wins and null entries
    // are skipped.
    Settle();
    for (TRoleEventMember* item : fItems) {
        if (item && item->RoleMember == rm)
            return item;
    }
    return nullptr;
}

TRoleEventMember* TREMList::FindPerson(TPerson* APerson) const {
    if (APerson == nullptr)
        return nullptr;
    Settle();
    for (TRoleEventMember* item : fItems) {
        if (item && item->Person() == APerson)
            return item;
    }
    return nullptr;
}

int TREMList::IndexOf(const TRoleEventMember* item) const {
    // A list that holds none of the item's serial does not hold the item: a search of the
    // whole list answers the same, at a far higher price when the list is long.
    if (!fOwnsItems && fCountsKept && item != nullptr && item->Serial >= 0 &&
        (std::size_t(item->Serial) >= fCounts.size() || fCounts[std::size_t(item->Serial)] == 0))
        return -1;
    // Owning lists, and borrowing ones whose counts were given up, always search.
    Settle();
    const std::size_t at = PlaceOf(fItems.data(), fItems.size(), item, 0);
    return at < fItems.size() ? static_cast<int>(at) : -1;
}

// --- TRoleEvent

TRoleEvent::TRoleEvent() : Members(true) {}

TRoleEventMember* TRoleEvent::AddMember(TRoleMember* rm) {
    // Null or an existing member gives null; AddNewMember itself does not check.
    if (rm == nullptr || Members.Find(rm) != nullptr)
        return nullptr;
    return AddNewMember(rm);
}

TRoleEventMember* TRoleEvent::AddNewMember(TRoleMember* rm) {
    // The person index is marked stale and the members version bumped, so lookups by person and
    // cached candidate lists can tell.
    fByPersonValid = false;
    ++fMembersVersion;
    auto* rem = new TRoleEventMember;
    rem->RoleMember = rm;
    rem->MyRoleEvent = this;
    if (TPerson* person = rm->Person())
        rem->EventPriority = person->EventPriorityFor(Event);
    Members.Add(rem);
    return rem;
}

void TRoleEvent::RemoveMember(TRoleMember* rm) {
    fByPersonValid = false;
    ++fMembersVersion;
    Members.Remove(Members.Find(rm));
}

void TRoleEvent::Reindex() {
    // Members sorted by person address, a stable sort that keeps member order within a person, so
    // each person's candidates form one run; fSerials runs in parallel and fGroups lists the
    // household and group members.
    fByPerson = Members.Items();
    std::stable_sort(fByPerson.begin(), fByPerson.end(),
                     [](const TRoleEventMember* a, const TRoleEventMember* b) {
                         return std::less<const TPerson*>()(a->Person(), b->Person());
                     });
    fSerials.clear();
    fGroups.clear();
    // The table size is a power of two, at least 16 and at least twice the members, so it is at
    // most half full and every probe ends at an empty place: 20 members give 64.
    std::size_t size = 16;
    while (size < 2 * fByPerson.size())
        size *= 2;
    fTable.assign(size, TPersonEntry{});
    fTableMask = size - 1;
    fNoPerson = TPersonEntry{};
    for (std::size_t i = 0; i < fByPerson.size(); ++i) {
        TRoleEventMember* rem = fByPerson[i];
        const TPerson* person = rem->Person();
        fSerials.push_back(rem->Serial);
        if (person && (person->PersonType == ptHousehold || person->PersonType == ptGroup))
            fGroups.push_back(rem);
        // Only the first member of each person's run makes an entry, with the run's start and
        // length; members without a person share fNoPerson.
        if (i > 0 && fByPerson[i - 1]->Person() == person)
            continue;
        TPersonEntry* entry = &fNoPerson;
        if (person) {
            std::size_t at = TableIndex(person) & fTableMask;
            while (fTable[at].Person != nullptr)
                at = (at + 1) & fTableMask;
            entry = &fTable[at];
        }
        *entry = TPersonEntry{person, int(i), 0};
        for (std::size_t k = i; k < fByPerson.size() && fByPerson[k]->Person() == person; ++k)
            ++entry->Count;
    }
    fByPersonValid = true;
    // The person-change count at this time lets MemberOf tell whether a member could have changed
    // person since.
    fIndexedAtPersonChanges = TRoleMember::PersonChanges();
}

const TRoleEvent::TPersonEntry& TRoleEvent::EntryOf(const TPerson* person) {
    IndexByPerson();
    if (person == nullptr)
        return fNoPerson;
    static const TPersonEntry none;
    // Linear probing; reaching an empty place means the person has no members here, answered with
    // a default entry.
    for (std::size_t at = TableIndex(person) & fTableMask;; at = (at + 1) & fTableMask) {
        const TPersonEntry& entry = fTable[at];
        if (entry.Person == person)
            return entry;
        if (entry.Person == nullptr)
            return none;
    }
}

std::span<TRoleEventMember* const> TRoleEvent::GroupCandidates() {
    IndexByPerson();
    return fGroups;
}

std::span<TRoleEventMember* const> TRoleEvent::CandidatesOf(const TPerson* person) {
    const TPersonEntry& entry = EntryOf(person);
    // The span points into the index and holds until it is next rebuilt.
    return {fByPerson.data() + entry.First, std::size_t(entry.Count)};
}

TRoleEvent::TCandidates TRoleEvent::CandidatesWithSerialsOf(const TPerson* person) {
    const TPersonEntry& entry = EntryOf(person);
    return {{fByPerson.data() + entry.First, std::size_t(entry.Count)},
            fSerials.data() + entry.First};
}

TRoleEventMember* TRoleEvent::MemberOf(TRoleMember* rm) {
    if (rm == nullptr)
        return nullptr;
    // The member is looked for only among the candidates of its person.
    for (TRoleEventMember* rem : CandidatesOf(rm->Person()))
        if (rem->RoleMember == rm)
            return rem;
    // Only a member whose person changed after the index was made can be missing from it; the
    // plain search finds such a one. Most members asked about have no candidate here at all.
    if (TRoleMember::PersonChanges() == fIndexedAtPersonChanges)
        return nullptr;
    return Members.Find(rm);
}

int TRoleEvent::EventCount() const {
    // Whole occasions: 12 slots with 3 required give 4; 0 when none are required.
    return NumRequired > 0 ? SlotCount / NumRequired : 0;
}

double TRoleEvent::SlotMemberRatio() const {
    // Slots per member, 0 with no members.
    return Members.Count() > 0 ? SlotCount / static_cast<double>(Members.Count()) : 0;
}

double TRoleEvent::EndDate(double ADate) const {
    // The end of a consecutive run from ADate: 0 when counted in times, the date plus days or
    // weeks, and for months the first day of the month Consecutive months on, so mid-March with 2
    // gives the first of May; 0 when the date cannot be decoded.
    switch (ConsecutiveUnits) {
    case cuTimes:
        return 0;
    case cuDays:
        return ADate + Consecutive;
    case cuWeeks:
        return ADate + 7.0 * Consecutive;
    case cuMonths: {
        QDate day;
        QTime time;
        if (!DecodeSerial(ADate, day, time))
            return 0;
        const QDate first = QDate(day.year(), day.month(), 1).addMonths(Consecutive);
        return EncodeSerial(first);
    }
    }
    return 0;
}

// --- TRoleEventList

TRoleEventList::~TRoleEventList() {
    // Every change to the list, its destruction included, bumps the version that candidate lists
    // record.
    ++fVersion;
}

TRoleEvent* TRoleEventList::Add(std::unique_ptr<TRoleEvent> item) {
    if (!item)
        return nullptr;
    ++fVersion;
    // fEvents stays parallel to fItems, one event per record.
    fEvents.push_back(item->Event);
    fItems.push_back(std::move(item));
    return fItems.back().get();
}

void TRoleEventList::Remove(TRoleEvent* item) {
    ++fVersion;
    std::erase_if(fItems, [item](const std::unique_ptr<TRoleEvent>& e) { return e.get() == item; });
    RebuildEvents();
}

void TRoleEventList::Clear() {
    ++fVersion;
    fItems.clear();
    fEvents.clear();
}

void TRoleEventList::RebuildEvents() const {
    fEvents.clear();
    for (const auto& item : fItems)
        fEvents.push_back(item->Event);
}

TRoleEvent* TRoleEventList::Find(TDatePattern* Event) const {
    // Every slot asks for its record many times in a build: the events are searched in an
    // array of their own, and a hit is checked against its record, whose Event is a plain
    // field. A miss, which is rare, searches the records themselves.
    const auto it = std::find(fEvents.begin(), fEvents.end(), Event);
    // A hit counts only while both arrays have the same length and the record still has that
    // event; otherwise the array is rebuilt and the records searched, which also repairs it for
    // the next call.
    if (it != fEvents.end() && fEvents.size() == fItems.size()) {
        TRoleEvent* record = fItems[std::size_t(it - fEvents.begin())].get();
        if (record->Event == Event)
            return record;
    }
    RebuildEvents();
    for (const auto& item : fItems) {
        if (item->Event == Event)
            return item.get();
    }
    return nullptr;
}

namespace {

void ListBuildRoles(TPerson* person) {
    // The person's distinct roles, in membership order, from memberships that have a role.
    std::vector<TRole*>& roles = person->BuildRoles;
    roles.clear();
    for (TRoleMember* rm : person->RoleMembership) {
        TRole* role = rm ? rm->MyRole() : nullptr;
        if (role != nullptr && std::find(roles.begin(), roles.end(), role) == roles.end())
            roles.push_back(role);
    }
}

} // namespace

const std::vector<TPerson::TBuildCandidate>& RebuildCandidatesOf(TPerson* person) {
    // The versions are stored with the list as the state it was built for.
    const std::pair<quint64, quint64> state{TRoleEventList::Version(),
                                            TRoleEvent::MembersVersion()};
    person->BuildCandidates.clear();
    ListBuildRoles(person);
    // For each role the person serves and each of its records, the person's members there are
    // added with their serials; roles without records add nothing.
    for (TRole* role : person->BuildRoles) {
        if (!role->RoleEvents)
            continue;
        for (const auto& record : role->RoleEvents->Items()) {
            const TRoleEvent::TCandidates candidates = record->CandidatesWithSerialsOf(person);
            for (std::size_t i = 0; i < candidates.Members.size(); ++i)
                person->BuildCandidates.push_back(
                    {record.get(), candidates.Members[i], candidates.Serials[i]});
        }
    }
    // A person has dozens of candidates, and every slot a placement visits asks for those of
    // its record.
    std::stable_sort(person->BuildCandidates.begin(), person->BuildCandidates.end(),
                     [](const TPerson::TBuildCandidate& a, const TPerson::TBuildCandidate& b) {
                         return std::less<const TRoleEvent*>()(a.Record, b.Record);
                     });
    person->BuildCandidatesFor = state;
    return person->BuildCandidates;
}

void PrimeBuildCandidates(TPersonList& people, TRoleList& roles) {
    // Builds the same lists for every person of people at once: one walk over each record's
    // members instead of a lookup per person and record.
    const std::pair<quint64, quint64> state{TRoleEventList::Version(),
                                            TRoleEvent::MembersVersion()};
    std::unordered_set<const TPerson*> primed;
    for (TPerson* person : people.Items()) {
        person->BuildCandidates.clear();
        ListBuildRoles(person);
        person->BuildCandidatesFor = state;
        primed.insert(person);
    }
    struct TRecordOf {
        TRoleEvent* Record;
        TRole* Role;
    };
    // Every record of every role, paired with its role, for the single walk below.
    std::vector<TRecordOf> records;
    for (TRole* role : roles.Items()) {
        if (role == nullptr || !role->RoleEvents)
            continue;
        for (const auto& record : role->RoleEvents->Items())
            records.push_back({record.get(), role});
    }
    std::sort(records.begin(), records.end(), [](const TRecordOf& a, const TRecordOf& b) {
        return std::less<const TRoleEvent*>()(a.Record, b.Record);
    });
    // A person's candidates of one record come in the record's order, as its index by person
    // keeps them. Only the records of a person's own roles count, and only people of the
    // list are primed: anyone else finds his candidates when first asked.
    for (const TRecordOf& r : records) {
        for (TRoleEventMember* c : r.Record->Members.Items()) {
            TPerson* person = c->Person();
            if (person == nullptr || !primed.contains(person))
                continue;
            // A member counts only when the record's role is one of the person's own build roles.
            const std::vector<TRole*>& own = person->BuildRoles;
            if (std::find(own.begin(), own.end(), r.Role) != own.end())
                person->BuildCandidates.push_back({r.Record, c, c->Serial});
        }
    }
}

const std::vector<TRole*>& BuildRolesOf(TPerson* person) {
    // BuildRoles is read after BuildCandidatesOf; the candidate builders above fill it as they
    // run.
    BuildCandidatesOf(person);
    return person->BuildRoles;
}

