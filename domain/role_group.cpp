/*
 * Groups roles into one schedule column (TRoleGroup), groups events (TEventGroup), names
 * activities (TActivity), and lets callers treat a single role or a role group alike
 * (TRoleOrGroup). TRoleGroup keeps a two-way link: its own role list and each role's RoleGroups
 * list are changed together by Add, Remove and Clear. TRoleOrGroup sends each query to its Role
 * when one is set, otherwise to its RoleGroup, and answers empty, false, zero or nullptr when
 * neither is set. Saving writes roles and events by IDX, and loading looks each IDX up again in
 * CurrentRoster, dropping any that no longer resolve.
 */
#include "domain/role_group.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_member.h"
#include "engine/time_slot.h"
#include "foundation/debug_log.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Separator placed between the lines of a cell or header text; every multi-line result in this
// file is joined with it.
constexpr QChar kLineBreak = QChar(0x0001);

// With twoLineHeader, every space becomes a line break, so "Front desk" gives two lines;
// underscores are turned into spaces afterwards, so they never split.
QString TwoLineName(QString name, bool twoLineHeader) {
    if (twoLineHeader)
        name.replace(u' ', kLineBreak);
    // An underscore is a space that never breaks.
    name.replace(u'_', u' ');
    return name;
}

// A role's notes as one text: every line followed by a line break.
QString NotesText(const TRole* role) {
    QString text;
    for (const QString& line : role->Notes)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Negative IDs, a missing roster or a missing role list all give nullptr, which Add then ignores.
TRole* RoleByID(int id) {
    if (id < 0 || CurrentRoster == nullptr || !CurrentRoster->Roles)
        return nullptr;
    return CurrentRoster->Roles->FindIndex(id);
}

} // namespace

// --- TRoleGroup

TRoleGroup::TRoleGroup(TrvoCollection* collection)
    : TrvoCollectionItem(collection), Colour(GlobalSettings().GridBorderColor) {}

// Clear runs first so that no role keeps a pointer back to this group. Each person in the roster
// is then asked to drop whatever it holds for this group. Exceptions are logged and not rethrown,
// because a throwing destructor would end the program.
TRoleGroup::~TRoleGroup() {
    try {
        Clear();
        Occupants.reset();
        if (CurrentRoster != nullptr && CurrentRoster->Personnel) {
            for (TPerson* person : CurrentRoster->Personnel->Items())
                person->DeleteUTforRolegroup(this);
        }
    } catch (const std::exception&) {
        DebugLog(QStringLiteral("Destroy RoleGroup ") + fName + QStringLiteral(" error"));
    }
}

// Null roles and roles already in the group are ignored, so FRoles never holds duplicates. The
// back link in the role is added only if it is missing.
void TRoleGroup::Add(TRole* ARole) {
    if (ARole == nullptr || HasRole(ARole))
        return;
    FRoles.push_back(ARole);
    if (std::find(ARole->RoleGroups.begin(), ARole->RoleGroups.end(), this) ==
        ARole->RoleGroups.end())
        ARole->RoleGroups.push_back(this);
}

// A role that is not in the group is left untouched; otherwise both sides of the link are removed.
void TRoleGroup::Remove(TRole* ARole) {
    const int index = IndexOf(ARole);
    if (index < 0)
        return;
    FRoles.erase(FRoles.begin() + index);
    std::erase(ARole->RoleGroups, this);
}

// Every role drops its back link before the list is emptied, so the two sides stay matched.
void TRoleGroup::Clear() {
    for (TRole* role : FRoles)
        std::erase(role->RoleGroups, this);
    FRoles.clear();
}

int TRoleGroup::IndexOf(TRole* ARole) const {
    const auto it = std::find(FRoles.begin(), FRoles.end(), ARole);
    return it == FRoles.end() ? -1 : static_cast<int>(it - FRoles.begin());
}

TRole* TRoleGroup::Item(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return FRoles[index];
}

// The answer for the last date and event asked is cached. The roles are scanned only when the date
// differs under SameDayCompare mode 1 or the event differs. A later query for another date or
// event replaces the cache.
bool TRoleGroup::HasTimeSlot(const TDateRec& ADateRec) {
    // Grid painting asks the same question for every row of a column.
    if (FDateRecValid && SameDayCompare(1, FDateRec.Date, ADateRec.Date) &&
        FDateRec.Event == ADateRec.Event)
        return FHasTimeslot;
    bool found = false;
    // True as soon as any role of the group has a slot for the record; an empty group answers
    // false.
    for (TRole* role : FRoles) {
        if (role->TimeSlots->GetSlot(ADateRec) != nullptr) {
            found = true;
            break;
        }
    }
    FDateRec = ADateRec;
    FHasTimeslot = found;
    FDateRecValid = true;
    return found;
}

// True if at least one role of the group is available for the event; an empty group gives false.
bool TRoleGroup::AvailableForEvent(TDatePattern* AEvent) const {
    return std::any_of(FRoles.begin(), FRoles.end(),
                       [AEvent](TRole* role) { return role->AvailableForEvent(AEvent); });
}

// Roles with no contact are skipped. The result is the one contact that all remaining roles share,
// nullptr as soon as two differ, and nullptr when no role has a contact. For example, contacts (A,
// none, A) give A, and (A, B) give nullptr.
TPerson* TRoleGroup::ContactPerson() const {
    TPerson* contact = nullptr;
    for (TRole* role : FRoles) {
        if (role->ContactPerson == nullptr)
            continue;
        if (contact == nullptr)
            contact = role->ContactPerson;
        else if (contact != role->ContactPerson)
            return nullptr;
    }
    return contact;
}

QString TRoleGroup::Notes() const {
    QString text;
    for (TRole* role : FRoles)
        text += NotesText(role);
    return text;
}

QString TRoleGroup::PrintName(TNameFormat, bool TwoLineHeader) const {
    return TwoLineName(fName, TwoLineHeader);
}

// Each role's list forms one part, joined with kLineBreak. The third argument is true here, while
// TRoleOrGroup passes false for a lone role.
QString TRoleGroup::MembersOnDate(const TDateRec& ADateRec, TNameFormat format, bool Expand) {
    QStringList parts;
    for (TRole* role : FRoles)
        parts << role->MembersOnDate(ADateRec, format, true, Expand);
    return parts.join(kLineBreak);
}

QString TRoleGroup::MembersOnDates(TNameFormat format, bool Expand) {
    QStringList parts;
    for (TRole* role : FRoles)
        parts << role->MembersOnDates(role->GetDates(), format, true, Expand);
    return parts.join(kLineBreak);
}

void TRoleGroup::ResetColWidth() {
    FMaxColWidth = 0;
}

// Works only for linked groups with at least two roles. If ARole is not in the group, every role
// counts as one of the others.
void TRoleGroup::SynchroniseRoleMembers(TRole* ARole, int action) {
    if (!LinkMembers || Count() < 2 || ARole == nullptr)
        return;
    std::vector<TRole*> others;
    for (TRole* role : FRoles)
        if (role != ARole)
            others.push_back(role);
    if (others.empty())
        return;
    switch (action) {
    case saRemoveMissing:
        // Walks backwards so that removing a member does not shift the indexes still to be
        // visited.
        for (TRole* role : others) {
            for (int i = role->RoleMembers->Count() - 1; i >= 0; --i) {
                TRoleMember* rm = role->RoleMembers->At(i);
                if (!ARole->HasMember(rm))
                    role->RemoveMember(rm);
            }
        }
        break;
    case saAddMissing: {
        // A member counts as missing when the first other role lacks it. Each missing member is
        // then added to every other role.
        std::vector<TRoleMember*> missing;
        for (TRoleMember* rm : ARole->RoleMembers->Items())
            if (!others.front()->HasMember(rm))
                missing.push_back(rm);
        for (TRoleMember* rm : missing)
            for (TRole* role : others)
                role->AddMember(rm);
        break;
    }
    case saCopyAll: {
        // Every member of ARole is collected first and then added to each other role.
        std::vector<TRoleMember*> members;
        for (TRoleMember* rm : ARole->RoleMembers->Items())
            members.push_back(rm);
        for (TRoleMember* rm : members)
            for (TRole* role : others)
                role->AddMember(rm);
        break;
    }
    default:
        break;
    }
}

void TRoleGroup::SaveExtra(TGlobalIO& io) {
    io.WriteHtmlField(QStringLiteral("Name"), fName);
    io.WriteBoolField(QStringLiteral("LinkMembers"), LinkMembers);
    // Colour is written only when it differs from the constructor default, and WhiteText only when
    // it is false, its default being true. A file without these fields therefore loads with the
    // defaults.
    if (Colour != GlobalSettings().GridBorderColor)
        io.WriteIntField(QStringLiteral("Colour"), Colour);
    if (!WhiteText)
        io.WriteBoolField(QStringLiteral("WhiteText"), WhiteText);
    // One "Role" field per role, in group order; LoadExtra re-adds them in the same order.
    for (TRole* role : FRoles)
        io.WriteIntField(QStringLiteral("Role"), role->IDX);
}

// Called once per tag. Tags not named here are ignored, and a Role ID that no longer resolves adds
// nothing.
void TRoleGroup::LoadExtra(TGlobalIO& io) {
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("LinkMembers"))
        LinkMembers = io.XMLBoolValue();
    else if (tag == QLatin1String("Colour"))
        Colour = int(io.XMLIntValue());
    else if (tag == QLatin1String("WhiteText"))
        WhiteText = io.XMLBoolValue();
    else if (tag == QLatin1String("Role"))
        Add(RoleByID(int(io.XMLIntValue())));
}

// --- TEventGroup

TEventGroup::TEventGroup(TrvoCollection* collection) : TrvoCollectionItem(collection) {}

// Each person in the roster is asked to drop whatever it holds for this group.
TEventGroup::~TEventGroup() {
    if (CurrentRoster != nullptr && CurrentRoster->Personnel) {
        for (TPerson* person : CurrentRoster->Personnel->Items())
            person->DeleteUTforEventgroup(this);
    }
}

// Null events and events already present are ignored, so the list stays free of duplicates.
void TEventGroup::Add(TDatePattern* AEvent) {
    if (AEvent == nullptr || HasEvent(AEvent))
        return;
    FEvents.push_back(AEvent);
}

void TEventGroup::Remove(TDatePattern* AEvent) {
    std::erase(FEvents, AEvent);
}

int TEventGroup::IndexOf(TDatePattern* AEvent) const {
    const auto it = std::find(FEvents.begin(), FEvents.end(), AEvent);
    return it == FEvents.end() ? -1 : static_cast<int>(it - FEvents.begin());
}

TDatePattern* TEventGroup::Item(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return FEvents[index];
}

void TEventGroup::SaveExtra(TGlobalIO& io) {
    io.WriteHtmlField(QStringLiteral("Name"), fName);
    for (TDatePattern* event : FEvents)
        io.WriteIntField(QStringLiteral("Event"), event->IDX);
}

// Only "Event" tags matter here. Unknown IDs and role patterns are not added.
void TEventGroup::LoadExtra(TGlobalIO& io) {
    if (io.XMLTag != QLatin1String("Event"))
        return;
    const int id = int(io.XMLIntValue());
    if (id < 0 || CurrentRoster == nullptr || !CurrentRoster->Patterns)
        return;
    TDatePattern* event = CurrentRoster->Patterns->FindIndex(id);
    if (event != nullptr && !event->IsRolePattern)
        Add(event);
}

// --- TActivity

TActivity::TActivity(TrvoCollection* collection) : TrvoCollectionItem(collection) {}

// Replaces the space nearest the middle with a line break. Positions count from 1, and on a tie
// the earlier space wins because the comparison is strict. For "Set up hall" (length 11, middle
// 5.5), the spaces at positions 4 and 7 are both 1.5 away, so the first is chosen and the result
// is "Set" over "up hall". A name with no space is returned unchanged.
QString TActivity::PrintName(bool TwoLineHeader) const {
    if (!TwoLineHeader)
        return fName;
    // Positions count from 1, as the caption rule has always counted them.
    const double middle = fName.length() / 2.0;
    int best = -1;
    for (int i = 0; i < fName.length(); ++i) {
        if (fName[i] != u' ')
            continue;
        if (best < 0 || std::abs(i + 1 - middle) < std::abs(best + 1 - middle))
            best = i;
    }
    if (best < 0)
        return fName;
    QString name = fName;
    name[best] = kLineBreak;
    return name;
}

void TActivity::SaveExtra(TGlobalIO& io) {
    io.WriteHtmlField(QStringLiteral("Name"), fName);
}

// --- TRoleOrGroup

QString TRoleOrGroup::Name() const {
    // FName is set only when SetName resolved the text; otherwise the linked role or group
    // supplies the name.
    if (!FName.isEmpty())
        return FName;
    if (Role != nullptr)
        return Role->Name();
    if (RoleGroup != nullptr)
        return RoleGroup->Name();
    return QString();
}

// Any earlier link and cached occupant list are dropped first. A dash, a missing roster or an
// unknown name leaves the object unassigned. A role name wins over a group of the same name.
void TRoleOrGroup::SetName(const QString& text) {
    FName.clear();
    Role = nullptr;
    RoleGroup = nullptr;
    Occupants.reset();
    if (text == QLatin1String("-") || CurrentRoster == nullptr)
        return;
    if (CurrentRoster->Roles)
        Role = CurrentRoster->Roles->FindName(text);
    if (Role == nullptr && CurrentRoster->RoleGroups)
        RoleGroup = CurrentRoster->RoleGroups->FindName(text);
    if (IsAssigned())
        FName = text;
}

// Compares the linked objects only, not the stored name text.
bool TRoleOrGroup::Matches(const TRoleOrGroup& other) const {
    return Role == other.Role && RoleGroup == other.RoleGroup;
}

// A lone role counts as one item, so Count and Item let callers loop over roles in the same way
// for both cases.
int TRoleOrGroup::Count() const {
    if (Role != nullptr)
        return 1;
    if (RoleGroup != nullptr)
        return RoleGroup->Count();
    return 0;
}

TRole* TRoleOrGroup::Item(int i) const {
    if (Role != nullptr)
        return i == 0 ? Role : nullptr;
    if (RoleGroup != nullptr)
        return RoleGroup->Item(i);
    return nullptr;
}

bool TRoleOrGroup::HasRole(TRole* ARole) const {
    if (ARole == nullptr)
        return false;
    if (Role != nullptr)
        return Role == ARole;
    return RoleGroup != nullptr && RoleGroup->HasRole(ARole);
}

bool TRoleOrGroup::HasTimeSlot(const TDateRec& ADateRec) const {
    if (Role != nullptr)
        return Role->TimeSlots->GetSlot(ADateRec) != nullptr;
    return RoleGroup != nullptr && RoleGroup->HasTimeSlot(ADateRec);
}

// Unscheduled roles are always included, whatever their IncludeOnReport flag says.
bool TRoleOrGroup::IncludeOnReport() const {
    if (Role != nullptr)
        return Role->UnScheduled() || Role->IncludeOnReport;
    return RoleGroup != nullptr && RoleGroup->IncludeOnReport;
}

void TRoleOrGroup::SetIncludeOnReport(bool value) {
    if (Role != nullptr)
        Role->IncludeOnReport = value;
    else if (RoleGroup != nullptr)
        RoleGroup->IncludeOnReport = value;
}

bool TRoleOrGroup::AvailableForEvent(TDatePattern* AEvent) const {
    if (Role != nullptr)
        return Role->AvailableForEvent(AEvent);
    return RoleGroup != nullptr && RoleGroup->AvailableForEvent(AEvent);
}

TPerson* TRoleOrGroup::ContactPerson() const {
    if (Role != nullptr)
        return Role->ContactPerson;
    return RoleGroup != nullptr ? RoleGroup->ContactPerson() : nullptr;
}

QString TRoleOrGroup::Notes() const {
    if (Role != nullptr)
        return NotesText(Role);
    return RoleGroup != nullptr ? RoleGroup->Notes() : QString();
}

QString TRoleOrGroup::Abbreviation() const {
    return Role != nullptr ? Role->Abbreviation : QString();
}

// The first match in role order is returned.
TRoleMember* TRoleOrGroup::FindMember(TPerson* APerson, TDatePattern* AEvent) const {
    for (int i = 0; i < Count(); ++i)
        if (TRoleMember* rm = Item(i)->FindMember(APerson, AEvent))
            return rm;
    return nullptr;
}

TRoleMember* TRoleOrGroup::FindMember2(TPerson* APerson) const {
    for (int i = 0; i < Count(); ++i)
        if (TRoleMember* rm = Item(i)->FindMember2(APerson))
            return rm;
    return nullptr;
}

// True when any role's slot for the date reports the person as a related entity.
bool TRoleOrGroup::RelatedEntity(const TDateRec& ADateRec, TPerson* APerson) const {
    for (int i = 0; i < Count(); ++i) {
        TTimeSlot* slot = Item(i)->TimeSlots->GetSlot(ADateRec);
        if (slot != nullptr && slot->RelatedEntity(APerson))
            return true;
    }
    return false;
}

QString TRoleOrGroup::MembersOnDate(const TDateRec& ADateRec, TNameFormat format,
                                    bool Expand) const {
    if (Role != nullptr)
        return Role->MembersOnDate(ADateRec, format, false, Expand);
    return RoleGroup != nullptr ? RoleGroup->MembersOnDate(ADateRec, format, Expand) : QString();
}

QString TRoleOrGroup::MembersOnDates(TNameFormat format, bool Expand) const {
    if (Role != nullptr)
        return Role->MembersOnDates(Role->GetDates(), format, false, Expand);
    return RoleGroup != nullptr ? RoleGroup->MembersOnDates(format, Expand) : QString();
}

QString TRoleOrGroup::PrintName(TNameFormat format, bool TwoLineHeader) const {
    if (Role != nullptr)
        return Role->PrintName(format, TwoLineHeader);
    return RoleGroup != nullptr ? RoleGroup->PrintName(format, TwoLineHeader) : QString();
}

// Builds one cell text for the date. Each line is a person's name, preceded by marker characters
// when UseLockChar is set and followed by the role abbreviation for groups when UseRoleSuffix is
// set. Vacancy lines come last.
QString TRoleOrGroup::OccupantsAsText(const TDateRec& ADateRec, TNameFormat format,
                                      bool UseLockChar, TPerson* FilterPerson, bool Expand,
                                      bool UseRoleSuffix) {
    struct TListed {
        QString name;
        TOccupant* occupant;
        TRole* role;
    };
    std::vector<TListed> listed;
    // A case-insensitive comparison both orders the names and detects repeats. For a repeated
    // name, the first occupant and role found in Item order are kept, so markers and suffix come
    // from that entry.
    const auto list = [&listed](const QString& name, TOccupant* occupant, TRole* role) {
        // A sorted list that ignores repeated names: a person in two roles of a group shows
        // once in the group's cell.
        auto it = std::lower_bound(listed.begin(), listed.end(), name,
                                   [](const TListed& entry, const QString& key) {
                                       return entry.name.compare(key, Qt::CaseInsensitive) < 0;
                                   });
        if (it != listed.end() && it->name.compare(name, Qt::CaseInsensitive) == 0)
            return;
        listed.insert(it, TListed{name, occupant, role});
    };

    int required = 0;
    int bodies = 0;
    for (int i = 0; i < Count(); ++i) {
        TRole* role = Item(i);
        TTimeSlot* slot = role->TimeSlots->GetSlot(ADateRec);
        if (slot == nullptr)
            continue;
        // Targets are added up for every role that has a slot, whatever the filter is.
        required += slot->TargetRequired();
        for (const auto& owned : slot->Occupants) {
            TOccupant* occupant = owned.get();
            TPerson* person = occupant->Person;
            if (person == nullptr)
                continue;
            // FilterPerson only hides names. bodies still counts everyone, so a filtered cell does
            // not show false vacancies.
            const bool shown = FilterPerson == nullptr || person->IsRelatedTo(FilterPerson);
            // A group occupant may be listed as its members, each member's name and body count
            // taking the group's place.
            if (Expand && occupant->ExpandGroup()) {
                for (TPerson* member : person->GroupMembers) {
                    if (shown)
                        list(member->FormattedName(format), occupant, role);
                    bodies += member->BodyCount();
                }
            } else {
                if (shown)
                    list(person->FormattedName(format), occupant, role);
                bodies += person->BodyCount();
            }
        }
    }

    const bool group = IsRoleGroup();
    QString text;
    for (const TListed& entry : listed) {
        if (UseLockChar) {
            TOccupant* occupant = entry.occupant;
            // The lock marker is a percent sign; the other markers are single control characters
            // that the drawing code reads.
            if (occupant->Locked)
                text += u'%';
            if (occupant->Activity != nullptr)
                text += QChar(0x0004);
            if (occupant->Reminded)
                text += QChar(0x0005);
            if (occupant->PreAssigned)
                text += QChar(0x0060);
            if (GlobalSettings().ShowRuleViolations && !occupant->Available())
                text += QChar(0x0006);
        }
        text += entry.name;
        if (group && UseRoleSuffix && !entry.role->Abbreviation.isEmpty())
            text += QChar(0x0003) + entry.role->Abbreviation;
        text += kLineBreak;
    }
    // One "<Vacant>" line for each required body not yet filled. With required 3 and bodies 1, two
    // lines are added; when bodies is at or above required, none are added.
    if (GlobalSettings().ShowVacantSlots) {
        for (int i = bodies; i < required; ++i)
            text += QStringLiteral("<Vacant>") + kLineBreak;
    }
    // Removes the trailing separator; on an empty text chop does nothing.
    text.chop(1);
    return text;
}
