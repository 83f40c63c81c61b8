/*
 * Works out each role's dates, members, time slots and load/save fields, and lets the role list
 * resolve role patterns and answer how compatible two roles are. A role's dates are built by
 * GetDates from the roster's enabled events and kept in fDates until something clears it. Each
 * rebuild bumps fDatesMade, and Available rebuilds its sorted day keys only when that counter has
 * moved on. TRoleList::ResolvePatterns runs once the whole file is read.
 * RememberCompatibility(true) numbers the current roles so that Compatible, the column lookups and
 * the per-event pass tables can keep their answers; calling it again (on or off) drops every kept
 * answer.
 */
#include "domain/role.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "foundation/debug_log.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// The separator put inside two-line print names, the date sort texts and the compatible-roles
// report; per the sort comment below, it orders before every character of a date text.
constexpr QChar kLineBreak = QChar(0x0001);

// Null when there is no current roster; every caller then does nothing or returns an empty result.
TDatePatternList* RosterPatterns() {
    return CurrentRoster != nullptr ? CurrentRoster->Patterns.get() : nullptr;
}

// A negative ID or a missing roster gives null; the ID is narrowed to int for FindIndex.
TDatePattern* EventByID(qint64 id) {
    TDatePatternList* patterns = RosterPatterns();
    return patterns != nullptr && id >= 0 ? patterns->FindIndex(int(id)) : nullptr;
}

QString EventNameOf(const TDatePattern* event) {
    return event != nullptr ? event->Name() : QString();
}

} // namespace

// --- TRole

TRole::TRole(TrvoCollection* collection)
    : TrvoCollectionItem(collection),
      RoleMembers(std::make_unique<TrvoCollectionOf<TRoleMember>>(this, QStringLiteral("Members"))),
      DefaultValidEvent(std::make_unique<TValidRoleEvent>()),
      TimeSlots(std::make_unique<TTimeSlotList>(this, QStringLiteral("TimeSlots"))),
      RoleEvents(std::make_unique<TRoleEventList>()) {
    // Every valid-event entry points back at its role; AddValidEvent, LoadExtra and AssignFrom set
    // this again each time they fill an entry.
    DefaultValidEvent->TempRole = this;
    RoleMembers->SetSorted(true);
    TimeSlots->SetSorted(true);
    SetName(QStringLiteral("Role"));
    if (collection != nullptr)
        AutofillOrder = collection->Count();
}

// Order matters: slots, then build records, then members. Groups are then detached by walking a
// copy of RoleGroups, so the loop holds even if Remove changes that list. Last, every constraint
// that names this role is deleted.
TRole::~TRole() {
    // Slots first: their occupants still refer to the members and give back their usage.
    TimeSlots.reset();
    RoleEvents.reset();
    RoleMembers.reset();
    for (TRoleGroup* group : std::vector<TRoleGroup*>(RoleGroups))
        group->Remove(this);
    if (auto* list = dynamic_cast<TRoleList*>(Collection()); list && list->CompatibleRoles) {
        TrvoCollectionOf<TRoleConstraint>& constraints = *list->CompatibleRoles;
        // Walked backwards so that Delete(i) does not shift the constraints not yet visited.
        for (int i = constraints.Count() - 1; i >= 0; --i) {
            TRoleConstraint* c = constraints.At(i);
            if (c->Role[0] == this || c->Role[1] == this)
                constraints.Delete(i);
        }
    }
}

// Setting a pattern marks it as a role pattern and drops both the role's and the pattern's cached
// dates.
void TRole::SetPattern(TDatePattern* value) {
    fPattern = value;
    if (fPattern != nullptr)
        fPattern->IsRolePattern = true;
    SetDates(nullptr);
}

QString TRole::ShortName() const {
    // Example: name "Usher" with abbreviation "U" gives "U" here and "Usher - U" from
    // CombinedName; with no abbreviation, both give "Usher".
    return Abbreviation.isEmpty() ? fName : Abbreviation;
}

QString TRole::CombinedName() const {
    return Abbreviation.isEmpty() ? fName : fName + QStringLiteral(" - ") + Abbreviation;
}

QString TRole::GridLabel() const {
    // A locked role shows with a leading '%' in the grid.
    return GetLocked() ? u'%' + fName : fName;
}

// Spaces become the separator before underscores become spaces, so "Sound_Desk Lead" splits into
// "Sound Desk" and "Lead". Done the other way round, the underscore would split too.
QString TRole::PrintName(TNameFormat, bool TwoLineHeader) const {
    QString name = fName;
    if (TwoLineHeader)
        name.replace(u' ', kLineBreak);
    // An underscore is a space that never breaks.
    name.replace(u'_', u' ');
    return name;
}

// Zero when there is no pattern or no default rule, and for a rule lasting 24 hours (within
// 0.001). A 2.5-hour rule gives 2.5.
double TRole::DurationHours() const {
    if (fPattern == nullptr)
        return 0;
    TDateSpec* rule = fPattern->DefaultPattern();
    if (rule == nullptr || std::abs(rule->DurationHours - 24) < 0.001)
        return 0;
    return rule->DurationHours;
}

// The first group whose colour differs from the grid border colour decides; with none, the border
// colour is used. WhiteText follows the same group and gives true when no group decides.
int TRole::Colour() const {
    const int standard = GlobalSettings().GridBorderColor;
    for (TRoleGroup* group : RoleGroups)
        if (group->Colour != standard)
            return group->Colour;
    return standard;
}

bool TRole::WhiteText() const {
    const int standard = GlobalSettings().GridBorderColor;
    for (TRoleGroup* group : RoleGroups)
        if (group->Colour != standard)
            return group->WhiteText;
    return true;
}

// Name of the first group that links its members, or an empty string.
QString TRole::LinkedGroup() const {
    for (TRoleGroup* group : RoleGroups)
        if (group->LinkMembers)
            return group->Name();
    return QString();
}

// True only when an enabled event's build record asks for round robin.
bool TRole::RoundRobin() const {
    for (const auto& record : RoleEvents->Items())
        if (record->Event != nullptr && record->Event->Enabled && record->RoundRobin)
            return true;
    return false;
}

// An event's own minimum or maximum is used only when it is at least 1. Example: an entry with
// MinRequired 0 falls back to DefaultValidEvent->MinRequired.
int TRole::TargetRequired(TDatePattern* AEvent, bool Maximum) const {
    if (TValidRoleEvent* entry = FindEvent(AEvent)) {
        const int value = Maximum ? entry->MaxRequired : entry->MinRequired;
        if (value >= 1)
            return value;
    }
    return Maximum ? DefaultValidEvent->MaxRequired : DefaultValidEvent->MinRequired;
}

// A null event counts every slot of the role.
int TRole::XDateCount(TDatePattern* AEvent) const {
    if (AEvent == nullptr)
        return TimeSlots->Count();
    int count = 0;
    for (TTimeSlot* slot : TimeSlots->Items())
        if (slot->GetMyEvent() == AEvent)
            ++count;
    return count;
}

// Counts enabled members tied to AEvent plus enabled all-event members (null event). With a null
// AEvent, only the all-event members count.
int TRole::RoleMemberCount(TDatePattern* AEvent) const {
    int count = 0;
    for (TRoleMember* rm : RoleMembers->Items())
        if (rm->Enabled && (rm->Event() == nullptr || rm->Event() == AEvent))
            ++count;
    return count;
}

namespace {

// QString::toDouble of a plain decimal (ASCII digits and a point, as QString::number writes a
// non-negative number in fixed notation), without the locale machinery. Both round correctly,
// so they agree; anything else is left to QString::toDouble.
double TextToDouble(const QString& text) {
    char buffer[64];
    const qsizetype n = text.size();
    if (n == 0 || n >= qsizetype(sizeof buffer))
        return text.toDouble();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if ((c < u'0' || c > u'9') && c != u'.')
            return text.toDouble();
        buffer[i] = char(c);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, value);
    if (error != std::errc() || end != buffer + n)
        return text.toDouble();
    return value;
}

} // namespace

// The cached array is returned while it holds anything; an empty result is worked out again on
// every call. Each rebuild bumps fDatesMade, which tells Available to rebuild its keys.
const TDateArray& TRole::GetDates() {
    if (!fDates.empty())
        return fDates;
    ++fDatesMade;
    if (fPattern != nullptr)
        fPattern->GetDates();
    TDatePatternList* patterns = RosterPatterns();
    if (patterns == nullptr)
        return fDates;
    // The role's dates are those of its events, ordered and told apart as the texts "date
    // (10 decimals, 16 places), line break, event, line break, comment" compare without case,
    // and dated as that date text reads. The texts themselves were the dearest part of the
    // first pass after loading a large roster: only the date text is made, and the rest is
    // compared as its own text only between dates that read the same.
    struct TEntry {
        QString DateText;
        const QString* Event;
        const TDateRec* Rec;
    };
    std::vector<TEntry> entries;
    for (TDatePattern* event : patterns->Items()) {
        // Disabled events, role patterns and events this role is not valid for add no dates.
        if (!event->Enabled || event->IsRolePattern || !AvailableForEvent(event))
            continue;
        // Each entry points into the event's name and its date list. These pointers are used only
        // before this method returns.
        for (const TDateRec& rec : event->GetDates()) {
            if (fPattern != nullptr && fPattern->IsExcluded(rec))
                continue;
            // Example: date 123.5 becomes "123.5000000000", padded to "00123.5000000000". A longer
            // text is not cut down.
            entries.push_back({QString::number(rec.Date, 'f', 10).rightJustified(16, u'0'),
                               &event->Name(), &rec});
        }
    }
    // The whole comparison text minus the date: event name, separator, comment.
    const auto rest = [](const TEntry& e) { return *e.Event + kLineBreak + e.Rec->Comment; };
    // Date texts compare alike with and without case (QString::number writes no capitals),
    // and kLineBreak sorts before any of their characters: comparing the date texts first,
    // then the rest, orders as the whole texts would.
    const auto compare = [&rest](const TEntry& a, const TEntry& b) {
        // Date texts compare case-sensitively; only the event-and-comment part ignores case.
        if (const int c = a.DateText.compare(b.DateText); c != 0)
            return c;
        return rest(a).compare(rest(b), Qt::CaseInsensitive);
    };
    // A set of the texts keeps the first of those that compare equal.
    std::stable_sort(entries.begin(), entries.end(),
                     [&compare](const TEntry& a, const TEntry& b) { return compare(a, b) < 0; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [&compare](const TEntry& a, const TEntry& b) {
                                  return compare(a, b) == 0;
                              }),
                  entries.end());
    fDates.reserve(entries.size());
    for (const TEntry& e : entries) {
        TDateRec rec;
        // The date is the value of the 10-decimal text, not rec.Date itself. Example:
        // 123.45678901234 comes back as 123.4567890123.
        rec.Date = TextToDouble(e.DateText);
        // Example: an event named A, separator, B with comment C gives Event "A" and Comment "B",
        // separator, "C", as the split text reads.
        if (e.Event->contains(kLineBreak)) {
            // Read back from the text, an event name holding the separator ends at it.
            const QStringList parts = rest(e).split(kLineBreak);
            rec.Event = parts.value(0);
            rec.Comment = parts.mid(1).join(kLineBreak);
        } else {
            rec.Event = *e.Event;
            rec.Comment = e.Rec->Comment;
        }
        fDates.push_back(rec);
    }
    return fDates;
}

// Drops the role's cache and the pattern's, so the next GetDates builds both afresh.
void TRole::SetDates(std::nullptr_t) {
    fDates.clear();
    if (fPattern != nullptr)
        fPattern->ClearDates();
}

// A rebuild is needed only when fDatesMade has moved since the keys were last made. Clearing
// fDates alone is enough, since the next GetDates call bumps the counter.
bool TRole::Available(double ADateTime) {
    // SameDayCompare(1, ...) compares the dates' keys: a search of the sorted keys answers as
    // a walk over every date would, and the check of every slot of the role asks for each.
    const TDateArray& dates = GetDates();
    if (fDateKeysFor != fDatesMade) {
        fDateKeys.clear();
        for (const TDateRec& rec : dates) {
            // A NaN date matches nothing, as in SameDayCompare.
            if (!std::isnan(rec.Date))
                fDateKeys.push_back(SameDayKey(rec.Date));
        }
        std::sort(fDateKeys.begin(), fDateKeys.end());
        fDateKeysFor = fDatesMade;
    }
    // Dates on the same day share a key, so a match on the key answers for the whole day.
    return std::binary_search(fDateKeys.begin(), fDateKeys.end(), SameDayKey(ADateTime));
}

// With no valid-event entries the role serves every enabled event; with entries, only the events
// they name.
bool TRole::AvailableForEvent(TDatePattern* AEvent) const {
    if (AEvent == nullptr || !AEvent->Enabled)
        return false;
    return ValidEvents.empty() || FindEvent(AEvent) != nullptr;
}

TValidRoleEvent* TRole::FindEvent(TDatePattern* AEvent) const {
    if (AEvent == nullptr)
        return nullptr;
    for (const auto& entry : ValidEvents)
        if (entry->Event == AEvent)
            return entry.get();
    return nullptr;
}

// Entries that are null or have no event are ignored. The settings merge into the entry already
// held for that event, or into a new one. When the caller passes the held entry itself, the copy
// is skipped. The date cache is dropped because the events the role serves may have changed.
void TRole::AddValidEvent(TValidRoleEvent* entry) {
    if (entry == nullptr || entry->Event == nullptr)
        return;
    TValidRoleEvent* target = FindEvent(entry->Event);
    if (target == nullptr) {
        ValidEvents.push_back(std::make_unique<TValidRoleEvent>());
        target = ValidEvents.back().get();
    }
    if (target != entry)
        target->AssignFrom(entry);
    target->TargetPC = 0;
    target->TempRole = this;
    fDates.clear();
}

// Every non-role pattern except AEvent, disabled ones included, gets the default settings. An
// entry already held for an event is overwritten with those defaults.
void TRole::AddAllEventsExcept(TDatePattern* AEvent) {
    TDatePatternList* patterns = RosterPatterns();
    if (patterns == nullptr)
        return;
    for (TDatePattern* event : patterns->Items()) {
        if (event->IsRolePattern || event == AEvent)
            continue;
        TValidRoleEvent entry;
        entry.AssignFrom(DefaultValidEvent.get());
        entry.Event = event;
        AddValidEvent(&entry);
    }
}

// Erasing the last entry leaves ValidEvents empty, which makes the role valid for every enabled
// event. For a real event, its slots and members are then removed, and any NextEvent pointing at
// it is cleared.
void TRole::RemoveValidEvent(TDatePattern* AEvent) {
    DebugLog(QStringLiteral("removevalidevent ") + EventNameOf(AEvent));
    std::erase_if(ValidEvents, [AEvent](const std::unique_ptr<TValidRoleEvent>& entry) {
        return entry->Event == AEvent;
    });
    fDates.clear();
    if (AEvent == nullptr)
        return;
    // Backward loops, because Delete and RemoveMember take items out of the lists being walked.
    for (int i = TimeSlots->Count() - 1; i >= 0; --i)
        if (TimeSlots->At(i)->GetMyEvent() == AEvent)
            TimeSlots->Delete(i);
    for (int i = RoleMembers->Count() - 1; i >= 0; --i)
        if (RoleMembers->At(i)->Event() == AEvent)
            RemoveMember(RoleMembers->At(i));
    for (TRoleMember* rm : RoleMembers->Items())
        if (rm->NextEvent == AEvent)
            rm->NextEvent = nullptr;
}

// Priority: a member tied to exactly AEvent wins wherever it sits; otherwise the last all-event
// member found; otherwise, for a non-null AEvent, a member whose NextEvent is AEvent. Example: a
// person with members for event X and for all events gets the X member for X and the all-event
// member for Y.
TRoleMember* TRole::FindMember(TPerson* APerson, TDatePattern* AEvent) const {
    TRoleMember* allEvents = nullptr;
    for (TRoleMember* rm : RoleMembers->Items()) {
        if (rm->Person() != APerson)
            continue;
        if (rm->Event() == AEvent)
            return rm;
        if (rm->Event() == nullptr)
            allEvents = rm;
    }
    if (allEvents != nullptr)
        return allEvents;
    if (AEvent == nullptr)
        return nullptr;
    for (TRoleMember* rm : RoleMembers->Items())
        if (rm->Person() == APerson && rm->NextEvent == AEvent)
            return rm;
    return nullptr;
}

// The person's first member, whatever its event.
TRoleMember* TRole::FindMember2(TPerson* APerson) const {
    for (TRoleMember* rm : RoleMembers->Items())
        if (rm->Person() == APerson)
            return rm;
    return nullptr;
}

// Matched by person and event, not by pointer, so an equal member of another role counts too.
bool TRole::HasMember(TRoleMember* rm) const {
    if (rm == nullptr)
        return false;
    for (TRoleMember* own : RoleMembers->Items())
        if (own->Person() == rm->Person() && own->Event() == rm->Event())
            return true;
    return false;
}

TRoleMember* TRole::AddMember(TPerson* APerson, TDatePattern* AEvent) {
    if (APerson == nullptr)
        return nullptr;
    // FindMember may return an all-event or NextEvent member, in which case no event-specific
    // member is added.
    if (TRoleMember* existing = FindMember(APerson, AEvent))
        return existing;
    TRoleMember* rm = RoleMembers->AddItem(0);
    rm->SetEvent(AEvent);
    rm->SetPerson(APerson);
    return rm;
}

// The given member's settings are copied onto the result, unless the result is that same member.
TRoleMember* TRole::AddMember(TRoleMember* rm) {
    if (rm == nullptr)
        return nullptr;
    TRoleMember* result = AddMember(rm->Person(), rm->Event());
    if (result != nullptr && result != rm)
        result->AssignFrom(rm);
    return result;
}

// A member not in this role is left alone. Otherwise every reference to it is cleared before it is
// deleted: it leaves the slots' possible members, occupants lose their member link and preassigned
// flag, and the build records drop it.
void TRole::RemoveMember(TRoleMember* rm) {
    const int index = RoleMembers->IndexOf(rm);
    if (index < 0)
        return;
    for (TTimeSlot* slot : TimeSlots->Items()) {
        for (int i = slot->PossibleMembers.Count() - 1; i >= 0; --i)
            if (slot->PossibleMembers.Items(i)->RoleMember == rm)
                slot->RemovePossibleMember(i, QStringLiteral("TRole.RemoveMember"));
        for (const auto& oc : slot->Occupants) {
            if (oc->RoleMember == rm) {
                oc->RoleMember = nullptr;
                oc->PreAssigned = false;
            }
        }
    }
    // The build records own candidates that point at the member.
    for (const auto& record : RoleEvents->Items())
        record->RemoveMember(rm);
    RoleMembers->Delete(index);
}

// Takes the person out of the slots, members, contact person and every event entry's restrictions.
void TRole::RemovePerson(TPerson* APerson) {
    if (APerson == nullptr)
        return;
    for (TTimeSlot* slot : TimeSlots->Items())
        slot->RemoveOccupant(APerson, true, true);
    for (int i = RoleMembers->Count() - 1; i >= 0; --i)
        if (RoleMembers->At(i)->Person() == APerson)
            RemoveMember(RoleMembers->At(i));
    if (ContactPerson == APerson)
        ContactPerson = nullptr;
    DefaultValidEvent->RemoveRestrictionsFor(APerson);
    for (const auto& entry : ValidEvents)
        entry->RemoveRestrictionsFor(APerson);
}

// Example: role "Usher" with a disabled member for event "Easter" and an enabled all-event member
// gives "-Usher[Easter]|Usher|"; the trailing '|' stays.
QString TRole::MemberString(TPerson* APerson) const {
    QString text;
    for (TRoleMember* rm : RoleMembers->Items()) {
        if (rm->Person() != APerson)
            continue;
        if (!rm->Enabled)
            text += u'-';
        text += fName;
        if (rm->Event() != nullptr)
            text += u'[' + rm->Event()->Name() + u']';
        text += u'|';
    }
    return text;
}

// Depth-first over household and group members. The seen set stops repeats and cycles, and null
// people are skipped.
bool TRole::IsOccupant(TPerson* PersonOrHousehold) const {
    std::vector<TPerson*> pending{PersonOrHousehold};
    std::set<TPerson*> seen;
    while (!pending.empty()) {
        TPerson* person = pending.back();
        pending.pop_back();
        if (person == nullptr || !seen.insert(person).second)
            continue;
        for (TTimeSlot* slot : TimeSlots->Items())
            if (slot->FindOccupant(person) != nullptr)
                return true;
        if (person->PersonType == ptHousehold || person->PersonType == ptGroup)
            pending.insert(pending.end(), person->GroupMembers.begin(), person->GroupMembers.end());
    }
    return false;
}

QString TRole::OccupantsAsText(const TDateRec& ADateRec, TNameFormat format, bool UseLockChar,
                               TPerson* person, bool UseRoleSuffix) {
    // No slot on that date gives an empty string.
    TTimeSlot* slot = TimeSlots->GetSlot(ADateRec);
    if (slot == nullptr)
        return QString();
    return slot->OccupantsAsText(format, UseLockChar, true, UseRoleSuffix, person);
}

QString TRole::MembersOnDate(const TDateRec& ADateRec, TNameFormat format, bool UseRoleSuffix,
                             bool Expand) {
    // Empty unless the role is available that day and has a slot for it.
    if (!Available(ADateRec.Date))
        return QString();
    TTimeSlot* slot = TimeSlots->GetSlot(ADateRec);
    if (slot == nullptr)
        return QString();
    return slot->OccupantsAsText(format, false, Expand, UseRoleSuffix, nullptr);
}

QString TRole::MembersOnDates(const TDateArray& ADates, TNameFormat format, bool UseRoleSuffix,
                              bool Expand) {
    // ADates may be this role's own cache, which Available would rebuild: work on a copy.
    const TDateArray dates = ADates;
    QString text;
    // Dates outside the visible range give no line at all. An unavailable or slotless date gives
    // an empty line, and the final chop removes the last '\r'.
    for (const TDateRec& rec : dates) {
        if (CurrentRoster != nullptr && !CurrentRoster->InVisibleRange(rec.Date))
            continue;
        if (Available(rec.Date)) {
            if (TTimeSlot* slot = TimeSlots->GetSlot(rec))
                text += slot->OccupantsAsText(format, true, Expand, UseRoleSuffix, nullptr);
        }
        text += u'\r';
    }
    text.chop(1);
    return text;
}

// Only slots inside the scheduling period are judged. A slot stays while its event exists and
// includes the date, and the event is disabled, the role is available that day, or the day is
// locked. Dropped slots go to the collection's garbage during the walk. The return value reports
// removals only, not the slots added below.
bool TRole::CheckTimeslots() {
    if (CurrentRoster == nullptr)
        return false;
    bool removed = false;
    TrvoCollection& slotList = *TimeSlots;
    int hEnum = -1;
    TrvoCollectionItem* item = nullptr;
    slotList.EnumReset(hEnum, enALL);
    while (slotList.Enumerate(hEnum, item)) {
        auto* slot = static_cast<TTimeSlot*>(item);
        if (!slot->InSchedulingPeriod())
            continue;
        TDatePattern* event = slot->GetMyEvent();
        const double date = slot->SlotDate();
        const bool keep = event != nullptr && event->Includes(date) &&
                          (!event->Enabled || Available(date) || CurrentRoster->GetLocked(date));
        if (!keep) {
            DebugLog(QStringLiteral("    Clear timeslot=") + slot->Name());
            slotList.Garbage().Add(slot);
            removed = true;
        }
    }
    // Walked as a copy, so a rebuild of the role's cache during AddTimeslot cannot disturb the
    // loop.
    const TDateArray dates = GetDates();
    for (const TDateRec& rec : dates) {
        if (CurrentRoster->InSchedulingPeriod(rec.Date) && TimeSlots->GetSlot(rec) == nullptr)
            TimeSlots->AddTimeslot(rec);
    }
    return removed;
}

void TRole::CheckTimeslotTimes(TDatePattern* AEvent, TDateSpec* rule) {
    if (AEvent == nullptr || rule == nullptr)
        return;
    // A new date renames the slot, which moves it within the sorted list.
    std::vector<TTimeSlot*> moving;
    for (TTimeSlot* slot : TimeSlots->Items())
        if (slot->GetMyEvent() == AEvent)
            moving.push_back(slot);
    // Only slots whose time of day matches the rule's old start time move. Example: with an old
    // start of 9:00 and a new start of 10:30, a 9:00 slot on day D moves to D 10:30, and an 18:00
    // slot stays.
    for (TTimeSlot* slot : moving) {
        const double date = slot->SlotDate();
        if (SameDayCompare(1, TimeOfDayOf(date), rule->OldStartTime))
            slot->SetSlotDate(DatePartOf(date) + rule->EventStartTime);
    }
}

// The unscheduled role keeps no preassignments. The members are copied first, so the loop holds
// even if a member's SetPreassignments changes the list.
void TRole::SetPreassignments() {
    if (UnScheduled())
        return;
    DebugLog(fName + QStringLiteral(".SetPreassignments"));
    std::vector<TRoleMember*> members;
    for (TRoleMember* rm : RoleMembers->Items())
        members.push_back(rm);
    for (TRoleMember* rm : members)
        rm->SetPreassignments(false);
}

// The pattern is deleted from the roster's patterns; CheckTimeslots then fits the slots to the
// dates without it.
void TRole::DeletePattern() {
    if (fPattern != nullptr) {
        if (TDatePatternList* patterns = RosterPatterns()) {
            const int index = patterns->IndexOf(fPattern);
            if (index >= 0)
                patterns->Delete(index);
        }
    }
    fPattern = nullptr;
    fDates.clear();
    CheckTimeslots();
}

// Walks a copy of the groups, as the destructor does.
void TRole::SynchroniseRoleMembers(int action) {
    for (TRoleGroup* group : std::vector<TRoleGroup*>(RoleGroups))
        group->SynchroniseRoleMembers(this, action);
}

// Kept while the name format and header style are unchanged; zero means not worked out. The text
// is the header followed by each roster date's occupants, split on '\r' and lineSep, and the
// widest non-empty piece wins. The result is at least 1, so a measured width never reads as zero.
int TRole::MaxColWidth(QChar lineSep, TNameFormat format,
                       const std::function<int(const QString&)>& measure, bool TwoLineHeader) {
    if (fMaxColWidth > 0 && fLastNameFormatUsed == format && fShortColHeader == TwoLineHeader)
        return fMaxColWidth;
    QString text = PrintName(format, TwoLineHeader) + u'\r';
    if (CurrentRoster != nullptr)
        text += MembersOnDates(CurrentRoster->GetDates(), format, false, true);
    int widest = 0;
    for (const QString& line : text.split(u'\r')) {
        for (const QString& part : line.split(lineSep))
            if (!part.isEmpty())
                widest = std::max(widest, measure(part));
    }
    fMaxColWidth = std::max(widest, 1);
    fLastNameFormatUsed = format;
    fShortColHeader = TwoLineHeader;
    return fMaxColWidth;
}

// Also resets every group the role belongs to.
void TRole::ResetColWidth() {
    fMaxColWidth = 0;
    for (TRoleGroup* group : RoleGroups)
        group->ResetColWidth();
}

// Reports the maximum required. Example: "Mass / 2 required on 3 consecutive events;Vigil / 1
// required on 1 consecutive events" after the final ';' is chopped.
QString TRole::ReportEventText() const {
    if (ValidEvents.empty())
        return QStringLiteral("<All Events>") +
               QString::asprintf(" / %d required on %d consecutive events",
                                 DefaultValidEvent->MaxRequired, DefaultValidEvent->Consecutive);
    QString text;
    for (const auto& entry : ValidEvents)
        text += EventNameOf(entry->Event) +
                QString::asprintf(" / %d required on %d consecutive events;", entry->MaxRequired,
                                  entry->Consecutive);
    text.chop(1);
    return text;
}

// Only constraints naming this role with strength nil, mild, strong or always are listed, one per
// separator-ended line. Any other strength is left out, and an empty list gives the fallback
// sentence.
QString TRole::ReportCompatRolesText() const {
    QString text;
    auto* list = dynamic_cast<TRoleList*>(Collection());
    if (list != nullptr) {
        for (TRoleConstraint* c : list->CompatibleRoles->Items()) {
            if (c->Role[0] != this && c->Role[1] != this)
                continue;
            QString suffix;
            switch (c->CompatibleStrength) {
            case csNil:
                suffix = QStringLiteral(" (Not incompatible)");
                break;
            case csMild:
                suffix = QStringLiteral(" (Mildly related)");
                break;
            case csStrong:
                suffix = QStringLiteral(" (Strongly related)");
                break;
            case csAlways:
                suffix = QStringLiteral(" (Always together)");
                break;
            default:
                break;
            }
            if (suffix.isEmpty())
                continue;
            TRole* other = c->OtherRole(const_cast<TRole*>(this));
            text += (other != nullptr ? other->Name() : QString()) + suffix + kLineBreak;
        }
    }
    if (text.isEmpty())
        return QStringLiteral("Not compatible with any other role");
    return text;
}

// The default entry is saved under the key "Default" and the others under their positions "0", "1"
// and so on; LoadExtra tells them apart by that key. SortMembers is written only when false, since
// the constructor sorts by default.
void TRole::SaveExtra(TGlobalIO& io) {
    io.WriteHtmlField(QStringLiteral("Name"), fName);
    if (ContactPerson != nullptr)
        io.WriteIntField(QStringLiteral("ContactPerson"), ContactPerson->IDX);
    if (fPattern != nullptr)
        io.WriteIntField(QStringLiteral("Pattern"), fPattern->IDX);
    io.WriteBoolField(QStringLiteral("IncludeOnRoster"), ScheduleThisRole);
    io.WriteIntField(QStringLiteral("AutofillOrder"), AutofillOrder);
    if (!Abbreviation.isEmpty())
        io.WriteHtmlField(QStringLiteral("Abbreviation"), Abbreviation);
    DefaultValidEvent->Save(QStringLiteral("Default"), io);
    for (size_t i = 0; i < ValidEvents.size(); ++i)
        ValidEvents[i]->Save(QString::number(i), io);
    for (const QString& line : Notes)
        io.WriteHtmlField(QStringLiteral("Notes"), line);
    if (!RoleMembers->Sorted())
        io.WriteBoolField(QStringLiteral("SortMembers"), false);
    RoleMembers->Save(io);
    TimeSlots->Save(io);
}

// Handles one tag per call; tags it does not know are ignored. RequiredTarget, Consecutive and
// GroupIsOne fill the default entry directly.
void TRole::LoadExtra(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("ContactPerson")) {
        const qint64 id = io.XMLIntValue();
        ContactPerson = nullptr;
        if (CurrentRoster != nullptr && CurrentRoster->Personnel && id >= 0)
            ContactPerson = CurrentRoster->Personnel->FindIndex(int(id));
    } else if (tag == QLatin1String("Pattern")) {
        // Marked as a role pattern only once the whole file is read and nothing else uses it
        // as an event (TRoleList::ResolvePatterns).
        fPattern = EventByID(io.XMLIntValue());
        fDates.clear();
    } else if (tag == QLatin1String("IncludeOnRoster")) {
        ScheduleThisRole = io.XMLBoolValue();
    } else if (tag == QLatin1String("AutofillOrder")) {
        AutofillOrder = int(io.XMLIntValue());
    } else if (tag == QLatin1String("Abbreviation")) {
        Abbreviation = io.XMLHtmlValue();
    } else if (tag == QLatin1String("RequiredTarget")) {
        DefaultValidEvent->MaxRequired = int(io.XMLIntValue());
    } else if (tag == QLatin1String("Consecutive")) {
        DefaultValidEvent->Consecutive = int(io.XMLIntValue());
    } else if (tag == QLatin1String("GroupIsOne")) {
        DefaultValidEvent->TreatGroupAsUnit = io.XMLBoolValue();
    } else if (tag == QLatin1String("ValidEvent")) {
        // Fields separated by ';': event ID, minimum, maximum, consecutive count, group flag.
        // Example: "5;2;1;0;x" gives minimum 2, maximum 2 (raised to the minimum) and consecutive
        // 1.
        const QStringList fields = io.XMLValue.split(u';');
        TValidRoleEvent entry;
        entry.Event = EventByID(StrToIntLoose(fields.value(0)));
        entry.MinRequired = std::max(1, StrToIntLoose(fields.value(1)));
        entry.MaxRequired = std::max(entry.MinRequired, StrToIntLoose(fields.value(2)));
        entry.Consecutive = std::max(1, StrToIntLoose(fields.value(3)));
        entry.TreatGroupAsUnit = TextToBool(fields.value(4));
        AddValidEvent(&entry);
    } else if (tag == QLatin1String("ValidRoleEvent")) {
        if (io.XMLKey == QLatin1String("Default")) {
            DefaultValidEvent->Load(io);
            DefaultValidEvent->TempRole = this;
        } else {
            auto entry = std::make_unique<TValidRoleEvent>();
            entry->Load(io);
            entry->TempRole = this;
            // Entries with no maximum or no event are dropped; a second entry for an event
            // overwrites the first.
            if (entry->MaxRequired != 0 && entry->Event != nullptr) {
                if (TValidRoleEvent* existing = FindEvent(entry->Event))
                    existing->AssignFrom(entry.get());
                else
                    ValidEvents.push_back(std::move(entry));
            }
        }
        fDates.clear();
    } else if (tag == QLatin1String("Notes")) {
        Notes << io.XMLHtmlValue();
    } else if (tag == QLatin1String("SortMembers")) {
        RoleMembers->SetSorted(io.XMLBoolValue());
    } else if (tag == QLatin1String("Members")) {
        RoleMembers->Load(io);
    } else if (tag == QLatin1String("TimeSlots")) {
        TimeSlots->Load(io);
    }
}

// Empties the member and slot garbage once loading is finished.
void TRole::AfterLoad() {
    RoleMembers->Garbage().Clear();
    TimeSlots->Garbage().Clear();
}

// The base copy runs first. The contact person and pattern are then looked up by IDX in the
// current roster. ValidEvents are rebuilt through AddValidEvent, which merges duplicates and
// rebinds each entry to this role.
void TRole::AssignFrom(TrvoCollectionItem* source) {
    auto* other = dynamic_cast<TRole*>(source);
    TrvoCollectionItem::AssignFrom(source);
    if (other == nullptr || other == this)
        return;
    // Bind to the items of this roster, whichever roster the source belongs to.
    ContactPerson = nullptr;
    if (other->ContactPerson != nullptr && CurrentRoster != nullptr && CurrentRoster->Personnel)
        ContactPerson = CurrentRoster->Personnel->FindIndex(other->ContactPerson->IDX);
    fPattern = other->fPattern != nullptr ? EventByID(other->fPattern->IDX) : nullptr;
    if (fPattern != nullptr)
        fPattern->IsRolePattern = true;
    fDates.clear();
    DefaultValidEvent->AssignFrom(other->DefaultValidEvent.get());
    DefaultValidEvent->TempRole = this;
    ScheduleThisRole = other->ScheduleThisRole;
    ValidEvents.clear();
    for (const auto& entry : other->ValidEvents)
        AddValidEvent(entry.get());
    RoleMembers->AssignFrom(other->RoleMembers.get());
    // The collection copy takes the source's owner along; the members belong to this role.
    RoleMembers->SetOwner(this);
}

// --- TRoleList

TRoleList::TRoleList(TrvoBase* owner, const QString& xmlTag)
    : TrvoCollectionOf<TRole>(owner, xmlTag),
      CompatibleRoles(std::make_unique<TrvoCollectionOf<TRoleConstraint>>(
          this, QStringLiteral("RoleConstraints"))) {}

TRoleList::~TRoleList() {
    // The roles go first, while the constraints that a role removes on its way still exist.
    TrvoCollection::Clear();
}

// A constraint goes to garbage when either role is missing, is not in this list, or is
// unscheduled.
void TRoleList::LoadDone() {
    TrvoCollection& constraints = *CompatibleRoles;
    int hEnum = -1;
    TrvoCollectionItem* item = nullptr;
    constraints.EnumReset(hEnum, enALL);
    while (constraints.Enumerate(hEnum, item)) {
        auto* c = static_cast<TRoleConstraint*>(item);
        const bool missing = c->Role[0] == nullptr || c->Role[1] == nullptr ||
                             IndexOf(c->Role[0]) < 0 || IndexOf(c->Role[1]) < 0;
        if (missing || c->Role[0]->UnScheduled() || c->Role[1]->UnScheduled()) {
            DebugLog(QStringLiteral("delete RoleConstraint") + c->Name());
            constraints.Garbage().Add(c);
        }
    }
}

namespace {

// True when some other pattern has a match-event rule pointing at this event's IDX.
bool CopiesEvent(const TDatePatternList* list, const TDatePattern* event) {
    if (list == nullptr)
        return false;
    for (const TDatePattern* pattern : list->Items()) {
        if (pattern == event)
            continue;
        for (const TDateSpec* rule : pattern->DateSpecs.Items())
            if (rule->Interval == riMatchEvent && rule->MatchEventID() == event->IDX)
                return true;
    }
    return false;
}

// Whether the pattern serves as an event: something other than a role's pattern link refers to
// it in a way only an event can be referred to. People's event choices and event groups do not
// count; older files list role patterns there, and those lists drop them.
bool UsedAsEvent(TRoster& roster, TDatePattern* event) {
    // Checked in turn: every role's entries, members and slots; role constraints; roster
    // restrictions; personnel associations; and match-event rules in patterns, absences and
    // preassignments.
    for (TRole* role : roster.Roles->Items()) {
        if (role->DefaultValidEvent->Event == event)
            return true;
        for (const auto& entry : role->ValidEvents)
            if (entry->Event == event)
                return true;
        for (TRoleMember* rm : role->RoleMembers->Items())
            if (rm->Event() == event || rm->NextEvent == event)
                return true;
        for (TTimeSlot* slot : role->TimeSlots->Items())
            if (slot->GetMyEvent() == event)
                return true;
    }
    for (TRoleConstraint* c : roster.Roles->CompatibleRoles->Items())
        if (c->Event == event)
            return true;
    for (const auto& r : roster.Restrictions)
        if (r->Event == event)
            return true;
    if (roster.Personnel && roster.Personnel->Constraints)
        for (TAssociation* a : roster.Personnel->Constraints->Items())
            if (a->Event == event)
                return true;
    return CopiesEvent(roster.Patterns.get(), event) || CopiesEvent(roster.Absences.get(), event) ||
           CopiesEvent(roster.Preassignments.get(), event);
}

} // namespace

// Example: roles R1 and R2 both name pattern P, which nothing uses as an event; R1 keeps P and
// R2's link is dropped. If a member refers to P as its event, both links drop and P stops being a
// role pattern.
void TRoleList::ResolvePatterns(TRoster& roster) {
    // A file can name an ordinary event as a role's pattern, or one pattern for two roles.
    // Taking it as a role pattern would strip its dates and free it while others still point
    // at it, so the first role to name an unused pattern gets it, and every other link goes.
    std::vector<TDatePattern*> taken;
    std::vector<TDatePattern*> dropped;
    for (TRole* role : Items()) {
        TDatePattern* pattern = role->fPattern;
        if (pattern == nullptr)
            continue;
        const bool shared = std::find(taken.begin(), taken.end(), pattern) != taken.end();
        if (shared || UsedAsEvent(roster, pattern)) {
            DebugLog(QStringLiteral("Role ") + role->Name() + QStringLiteral(": pattern ") +
                     pattern->Name() +
                     (shared ? QStringLiteral(" belongs to another role")
                             : QStringLiteral(" is an event")) +
                     QStringLiteral("; the link is dropped"));
            role->fPattern = nullptr;
            role->fDates.clear();
            dropped.push_back(pattern);
            continue;
        }
        taken.push_back(pattern);
    }
    // A dropped pattern stays marked only if another role kept it.
    for (TDatePattern* pattern : dropped)
        if (std::find(taken.begin(), taken.end(), pattern) == taken.end())
            pattern->IsRolePattern = false;

    // Each kept pattern leaves every event group and keeps only its excluded rules. A pattern left
    // with none is taken from its role and from every person, then deleted from the roster.
    for (TRole* role : Items()) {
        TDatePattern* pattern = role->fPattern;
        if (pattern == nullptr)
            continue;
        pattern->IsRolePattern = true;
        for (TEventGroup* group : roster.EventGroups->Items())
            group->Remove(pattern);
        // A role pattern holds exceptions only.
        for (int i = pattern->DateSpecs.Count() - 1; i >= 0; --i)
            if (!pattern->DateSpecs.At(i)->Excluded)
                pattern->DateSpecs.Delete(i);
        pattern->ClearDates();
        role->fDates.clear();
        if (pattern->DateSpecs.Count() > 0)
            continue;
        role->fPattern = nullptr;
        for (TPerson* person : roster.Personnel->Items())
            person->RemoveEvent(pattern);
        const int index = roster.Patterns->IndexOf(pattern);
        if (index >= 0)
            roster.Patterns->Delete(index);
    }
}

// Constraints are emptied first, so the roles' destructors find none left to search.
void TRoleList::Clear() {
    CompatibleRoles->Clear();
    TrvoCollection::Clear();
}

// The collection copy brings the source's owner along; this list keeps its own, and so do its
// constraints.
void TRoleList::AssignFrom(TrvoCollection* source) {
    TrvoBase* owner = Owner();
    TrvoCollectionOf<TRole>::AssignFrom(source);
    SetOwner(owner);
    if (auto* other = dynamic_cast<TRoleList*>(source)) {
        CompatibleRoles->AssignFrom(other->CompatibleRoles.get());
        CompatibleRoles->SetOwner(this);
    }
}

void TRoleList::LoadCollectionExtra(TGlobalIO& io) {
    if (io.XMLTag == QLatin1String("RoleConstraints"))
        CompatibleRoles->Load(io);
}

void TRoleList::SaveCollectionExtra(TGlobalIO& io) {
    CompatibleRoles->Save(io);
}

// The first role whose abbreviation or name equals the value, case-sensitively. An empty value
// matches only a role with an empty name.
TRole* TRoleList::FindNameOrAbbrev(const QString& value) const {
    for (TRole* role : Items())
        if ((!role->Abbreviation.isEmpty() && role->Abbreviation == value) || role->Name() == value)
            return role;
    return nullptr;
}

TRole* TRoleList::FindPattern(TDatePattern* p) const {
    if (p == nullptr)
        return nullptr;
    for (TRole* role : Items())
        if (role->Pattern() == p)
            return role;
    return nullptr;
}

TRole* TRoleList::UnscheduledRole() const {
    for (TRole* role : Items())
        if (role->UnScheduled())
            return role;
    return nullptr;
}

// Creates the unscheduled role when there is none, then sets whether it is scheduled.
TRole* TRoleList::ShowUnscheduled(bool value) {
    TRole* role = UnscheduledRole();
    if (role == nullptr) {
        role = AddItem(0);
        role->SetName(kUnscheduledRoleName);
    }
    role->ScheduleThisRole = value;
    return role;
}

int TRoleList::CountActive() const {
    int count = 0;
    for (TRole* role : Items())
        if (role->ScheduleThisRole && role->Enabled)
            ++count;
    return count;
}

// Each label is preceded by Sep, so a non-empty result starts with Sep. PrintLabels does the same
// with '\r', while TabLabels joins with no leading separator.
QString TRoleList::GridLabels(const QString& Sep, bool ShowUnscheduled) const {
    QString text;
    for (TRole* role : Items())
        if (ShowUnscheduled || !role->UnScheduled())
            text += Sep + role->GridLabel();
    return text;
}

QString TRoleList::PrintLabels(TNameFormat format, bool TwoLineHeader) const {
    QString text;
    for (TRole* role : Items())
        if (role->ScheduleThisRole)
            text += u'\r' + role->PrintName(format, TwoLineHeader);
    return text;
}

QString TRoleList::TabLabels() const {
    QStringList names;
    for (TRole* role : Items())
        if (!role->UnScheduled() && role->FCanView)
            names << role->Name();
    return names.join(u'\r');
}

QString TRoleList::MembersOnDate(const TDateRec& ADateRec, TNameFormat format) {
    QString text;
    for (TRole* role : Items())
        text += role->MembersOnDate(ADateRec, format, false, true);
    return text;
}

// Locked roles and roles the user cannot edit keep their preassignments.
void TRoleList::SetPreassignments() {
    DebugLog(QStringLiteral("Roles.SetPreassignments"));
    for (TRole* role : Items())
        if (!role->GetLocked() && role->FCanEdit)
            role->SetPreassignments();
    DebugLog(QStringLiteral("Roles.SetPreassignments END"));
}

void TRoleList::CheckAllTimeslots() {
    DebugLog(QStringLiteral("CheckAllTimeslots"));
    for (TRole* role : Items())
        role->CheckTimeslots();
    SetPreassignments();
    DebugLog(QStringLiteral("CheckAllTimeslots END"));
}

// Answers true whenever it cannot tell: a null or identical role, a missing pattern or a missing
// default rule. Touching times do not overlap: A 9–11 and B 11–12 give false, but B 10–12 gives
// true.
bool TRoleList::Overlapping(TRole* A, TRole* B) {
    if (A == nullptr || B == nullptr || A == B || A->Pattern() == nullptr ||
        B->Pattern() == nullptr)
        return true;
    TDateSpec* a = A->Pattern()->DefaultPattern();
    TDateSpec* b = B->Pattern()->DefaultPattern();
    if (a == nullptr || b == nullptr)
        return true;
    return a->EventStartTime < b->EventEndTime() && b->EventStartTime < a->EventEndTime();
}

// The first matching constraint in collection order wins. Without one, overlapping roles are never
// together and others are csNil.
TConstraintStrength TRoleList::Answer(TRole* A, TRole* B, TDatePattern* AEvent) const {
    for (TRoleConstraint* c : CompatibleRoles->Items())
        if (c->Matches(A, B, AEvent))
            return c->CompatibleStrength;
    return Overlapping(A, B) ? csNever : csNil;
}

// An index counts only when it lies in the numbered range and that place still holds this role.
// This rejects roles added after numbering and stale indexes from an earlier pass.
int TRoleList::PassIndexOf(const TRole* role) const {
    const int i = role ? role->PassIndex : -1;
    return i >= 0 && i < fPassRoles && fPassOrder[std::size_t(i)] == role ? i : -1;
}

// One table per event, made on first use; the last one found is kept for a quick repeat. Strength
// is a roles-by-roles matrix, and Wish and Always hold one entry per role; -1 means not yet worked
// out. Never lists are made on demand.
TRoleList::TPassTable* TRoleList::PassTable(const TDatePattern* event) const {
    if (fLastTable && fLastTable->Event == event)
        return fLastTable;
    for (const auto& table : fPassTables)
        if (table->Event == event)
            return fLastTable = table.get();
    auto table = std::make_unique<TPassTable>();
    table->Event = event;
    table->Strength.assign(std::size_t(fPassRoles) * std::size_t(fPassRoles), -1);
    table->Wish.assign(std::size_t(fPassRoles), -1);
    table->Always.assign(std::size_t(fPassRoles), -1);
    table->Never.resize(std::size_t(fPassRoles));
    fPassTables.push_back(std::move(table));
    return fLastTable = fPassTables.back().get();
}

// A role is always strongly compatible with itself. When answers are kept, numbered pairs go
// through the tables and other pairs through the map, each computed once per event.
TConstraintStrength TRoleList::Compatible(TRole* A, TRole* B, TDatePattern* AEvent) const {
    if (A == B)
        return csStrong;
    if (!fRemembering)
        return Answer(A, B, AEvent);
    if (PassIndexOf(A) >= 0 && PassIndexOf(B) >= 0)
        return ColumnFor(B, AEvent)(A);
    // A role added during the build has no place in the tables.
    const TCompatibilityKey key{A, B, AEvent};
    if (auto it = fCompatibility.find(key); it != fCompatibility.end())
        return it->second;
    const TConstraintStrength result = Answer(A, B, AEvent);
    fCompatibility.emplace(key, result);
    return result;
}

// Without a place in the tables the answer is a conservative true. The kept answer is -1 unknown,
// 0 no, 1 yes; it is set to 0 before the search, so a search that finds nothing records no.
bool TRoleList::AnyOtherRole(TRole* B, TDatePattern* AEvent,
                             std::vector<signed char> TPassTable::*known,
                             bool (*test)(TConstraintStrength)) const {
    const int b = fRemembering ? PassIndexOf(B) : -1;
    if (b < 0)
        return true;
    signed char& answer = (PassTable(AEvent)->*known)[std::size_t(b)];
    if (answer < 0) {
        answer = 0;
        for (TRole* A : Items()) {
            if (A != B && test(Compatible(A, B, AEvent))) {
                answer = 1;
                break;
            }
        }
    }
    return answer != 0;
}

bool TRoleList::MayWishTogether(TRole* B, TDatePattern* AEvent) const {
    return AnyOtherRole(B, AEvent, &TPassTable::Wish, [](TConstraintStrength s) {
        return s == csMild || s == csStrong || s == csAlways;
    });
}

bool TRoleList::MayAlwaysTogether(TRole* B, TDatePattern* AEvent) const {
    return AnyOtherRole(B, AEvent, &TPassTable::Always,
                        [](TConstraintStrength s) { return s == csAlways; });
}

// Null without a place in the tables, so callers must allow for it. The list is built once per
// role and event.
const std::vector<TRole*>* TRoleList::NeverTogether(TRole* B, TDatePattern* AEvent) const {
    const int b = fRemembering ? PassIndexOf(B) : -1;
    if (b < 0)
        return nullptr;
    auto& never = PassTable(AEvent)->Never[std::size_t(b)];
    if (!never) {
        never = std::make_unique<std::vector<TRole*>>();
        for (TRole* A : Items())
            if (A != B && Compatible(A, B, AEvent) == csNever)
                never->push_back(A);
    }
    return never.get();
}

// Without a place in the tables, the column has no table, and Lookup falls back to Compatible.
TRoleList::TColumn TRoleList::ColumnFor(TRole* B, TDatePattern* AEvent) const {
    TColumn column;
    column.fList = this;
    column.fB = B;
    column.fEvent = AEvent;
    column.fIndex = fRemembering ? PassIndexOf(B) : -1;
    if (column.fIndex >= 0) {
        column.fTable = PassTable(AEvent);
        column.fStrength = column.fTable->Strength.data() + column.fIndex;
        column.fOrder = fPassOrder.data();
        column.fRoles = fPassRoles;
    }
    return column;
}

// The default column has no list and answers csNil.
TConstraintStrength TRoleList::TColumn::Lookup(TRole* A) const {
    if (fList == nullptr)
        return csNil;
    // With a table the list's own answer comes back here only for a role without a place.
    if (fTable != nullptr && A != fB) {
        const int a = fList->PassIndexOf(A);
        if (a >= 0) {
            // Row A, column B: with 3 roles, A at place 2 and B at place 1 use entry 2*3+1 = 7.
            signed char& known = fTable->Strength[std::size_t(a) * fList->fPassRoles + fIndex];
            if (known < 0)
                known = static_cast<signed char>(fList->Answer(A, fB, fEvent));
            return TConstraintStrength(known);
        }
    }
    return fList->Compatible(A, fB, fEvent);
}

// A kept answer is used when known; otherwise the list works it out and records it in the table.
bool TRoleList::TColumn::MayWish() const {
    if (fTable != nullptr && fTable->Wish[std::size_t(fIndex)] >= 0)
        return fTable->Wish[std::size_t(fIndex)] != 0;
    return fList == nullptr || fList->MayWishTogether(fB, fEvent);
}

bool TRoleList::TColumn::MayAlways() const {
    if (fTable != nullptr && fTable->Always[std::size_t(fIndex)] >= 0)
        return fTable->Always[std::size_t(fIndex)] != 0;
    return fList == nullptr || fList->MayAlwaysTogether(fB, fEvent);
}

// Either way, every kept answer is dropped. Turning it on numbers the roles in their current
// order. A role added later has no place until this is called again, and turning it off unnumbers
// the present roles.
void TRoleList::RememberCompatibility(bool on) {
    fRemembering = on;
    fCompatibility.clear();
    fPassTables.clear();
    fLastTable = nullptr;
    fPassOrder.clear();
    for (int i = 0; i < Count(); ++i) {
        At(i)->PassIndex = on ? i : -1;
        if (on)
            fPassOrder.push_back(At(i));
    }
    fPassRoles = int(fPassOrder.size());
}

// Resets every role's Tested flag.
void TRoleList::ClearTestFlag() {
    for (TRole* role : Items())
        role->Tested = false;
}
