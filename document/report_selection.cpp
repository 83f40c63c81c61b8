/*
 * Holds the logic behind choosing a report: which kinds form each family, which options and
 * sections each kind shows, and TReportSelection, the checked lists of roles, events and people
 * for one definition over a TRoster. Reset fills the role and event lists from the roster.
 * RebuildPeople refills people whenever the kind, the merge choice or the filter changes. Each
 * list has a button state (select all, clear all, is scheduled, or none) that Save stores as a
 * word instead of IDs. While people follow "is scheduled", every change to events, roles or dates
 * recomputes their checks. Load applies a TReportParms to lists Reset already built, and Save
 * writes the state back as selection texts.
 */
#include "document/report_selection.h"

#include <algorithm>

#include "document/roster.h"
#include "document/security.h"
#include "domain/date_pattern.h"
#include "domain/people_filter.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/time_slot.h"
#include "foundation/date_format.h"
#include "foundation/utils.h"

namespace {

bool IsScheduleKind(TReportType kind) {
    // Relies on the enum order: rtIndividual through rtMaster are the first four kinds
    // (individual, event per page, role per page, master).
    return (kind >= rtIndividual && kind <= rtMaster) || kind == rtMasterII || kind == rtCalendar;
}

bool OffersMasterCopy(TReportType kind) {
    // Only these two kinds put a "<Master copy>" entry at the head of the people list.
    return kind == rtMaster || kind == rtCalendar;
}

template <class List, class T> bool Contains(const List& list, const T* item) {
    // A linear search by pointer, used for both std::vector and Qt lists.
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

QString FamilyTitleSetting(TReportFamily family) {
    // Hard copy, personal profile and quick report families have no remembered last title and get
    // an empty key.
    switch (family) {
    case rfSchedules:
        return QStringLiteral("LastRosterReport");
    case rfAddressBook:
        return QStringLiteral("LastABReport");
    case rfBulkEmail:
        return QStringLiteral("LastEmailOnly");
    case rfLabels:
        return QStringLiteral("LastLabels");
    case rfInventory:
        return QStringLiteral("LastInventoryReport");
    case rfAnalysis:
        return QStringLiteral("LastAnalysisReport");
    case rfHardCopy:
    case rfPersonalProfile:
    case rfQuickReport:
        break;
    }
    return QString();
}

TReportType FamilyDefaultKind(TReportFamily family) {
    switch (family) {
    case rfSchedules:
    case rfQuickReport:
    case rfHardCopy:
        return rtMaster;
    case rfAddressBook:
        return rtAddressbookFamily;
    case rfBulkEmail:
        return rtBulkEmail;
    case rfLabels:
        return rtMailingLabels;
    case rfInventory:
        return rtRoleInventory;
    case rfAnalysis:
        return rtRoleMembers;
    case rfPersonalProfile:
        return rtPersonalProfile;
    }
    return rtMaster;
}

// The first kind listed is the first one shown for the family. rtRoleMembers belongs to both the
// inventory and the analysis families.
QList<TReportType> FamilyKinds(TReportFamily family) {
    switch (family) {
    case rfSchedules:
    case rfQuickReport:
        return {rtIndividual, rtMaster, rtMasterII, rtCalendar, rtEvent, rtRolePerPage};
    case rfAddressBook:
        return {rtAddressbookFamily, rtAddressBookSimple};
    case rfBulkEmail:
        return {rtBulkEmail};
    case rfLabels:
        return {rtMailingLabels, rtReminderLabels};
    case rfInventory:
        return {rtRoleInventory, rtPersonnelInventory, rtRoleMembers};
    case rfAnalysis:
        return {rtRoleMembers, rtRoleDistribution, rtEventDistribution, rtDistributionSummary,
                rtActivity,    rtSatisfiedPrefs,   rtAbsences,          rtAbsenceSummary};
    case rfHardCopy:
        return {rtMessage};
    case rfPersonalProfile:
        return {rtPersonalProfile};
    }
    return {};
}

// Goes by kind rather than family. A personal profile shares the inventory key even though its
// family has none. Reminders and messages get no key, and every kind not named falls to the
// analysis key.
QString KindTitleSetting(TReportType kind) {
    switch (kind) {
    case rtIndividual:
    case rtEvent:
    case rtRolePerPage:
    case rtMaster:
    case rtMasterII:
    case rtCalendar:
        return QStringLiteral("LastRosterReport");
    case rtAddressbookFamily:
    case rtAddressBookSimple:
        return QStringLiteral("LastABReport");
    case rtBulkEmail:
        return QStringLiteral("LastEmailOnly");
    case rtMailingLabels:
    case rtReminderLabels:
        return QStringLiteral("LastLabels");
    case rtRoleInventory:
    case rtPersonnelInventory:
    case rtRoleMembers:
    case rtPersonalProfile:
        return QStringLiteral("LastInventoryReport");
    case rtReminder:
    case rtMessage:
        return QString();
    default:
        return QStringLiteral("LastAnalysisReport");
    }
}

// Gives "Schedule: " followed by both dates in the locale's short form, joined by " to ".
QString QuickReportTitle(double startDate, double endDate) {
    return QStringLiteral("Schedule: ") + LocaleShortDate(startDate) + QStringLiteral(" to ") +
           LocaleShortDate(endDate);
}

// Checked kind by kind, only rtBulkEmail and rtReminder return false. Every other kind is either
// listed here or is a schedule kind.
bool ReportKindPrints(TReportType kind) {
    switch (kind) {
    case rtRoleInventory:
    case rtPersonnelInventory:
    case rtRoleDistribution:
    case rtEventDistribution:
    case rtDistributionSummary:
    case rtActivity:
    case rtSatisfiedPrefs:
    case rtAbsences:
    case rtAbsenceSummary:
    case rtAddressbookFamily:
    case rtAddressBookSimple:
    case rtRoleMembers:
    case rtPersonalProfile:
    case rtMailingLabels:
    case rtReminderLabels:
    case rtMessage:
        return true;
    default:
        return IsScheduleKind(kind);
    }
}

QString ReportOptionText(TReportOption option, TReportType kind) {
    switch (option) {
    case roCreatePDF:
        return QStringLiteral("CreatePDF (Allows Save As PDF file)");
    case roHideDatesWhereRecipientNotScheduled:
        return QStringLiteral("Hide dates where recipient not scheduled");
    case roHideAllNamesOtherThanRecipient:
        return QStringLiteral("Hide all names other than recipient");
    case roPrintRolesonVerticalAxis:
        // The same stored flag (VerticalAxisRoles) is captioned by what the kind puts on its
        // vertical axis.
        if (kind == rtPersonnelInventory)
            return QStringLiteral("Print People on Vertical axis");
        if (kind == rtMasterII)
            return QStringLiteral("Print Dates on Vertical axis");
        if (kind == rtEventDistribution)
            return QStringLiteral("Print Events on Vertical axis");
        return QStringLiteral("Print Roles on Vertical axis");
    case roBookletStylePageOrder:
        return QStringLiteral("Collate pages for booklet style printing");
    case roShowAttendanceColumns:
        return QStringLiteral("Show attendance columns");
    case roShowContactList:
        return QStringLiteral("Show Contact List");
    case roCopyEmailToGroup:
        return QStringLiteral("Copy Email to Group");
    case roCombineEventsForEachDay:
        return QStringLiteral("Combine Events on the same day");
    case roHideBirthdates:
        return QStringLiteral("Hide Birthdates");
    case roReportVisibleToAllUsers:
        return QStringLiteral("All users can see this report");
    }
    return QString();
}

bool ReportOptionValue(const TReportParms& d, TReportOption option) {
    // PDF creation is always reported on. Visibility to all users means the definition has no
    // owner, by pointer or by stored ID.
    switch (option) {
    case roCreatePDF:
        return true;
    case roHideDatesWhereRecipientNotScheduled:
        return d.HideNonScheduledEvents;
    case roHideAllNamesOtherThanRecipient:
        return d.HideNonRecipients;
    case roPrintRolesonVerticalAxis:
        return d.VerticalAxisRoles;
    case roBookletStylePageOrder:
        return d.BookletStyle;
    case roShowAttendanceColumns:
        return d.ShowAttendanceCols;
    case roShowContactList:
        return d.ShowContactList;
    case roCopyEmailToGroup:
        return d.CopyEmailToGroup;
    case roCombineEventsForEachDay:
        return d.CombineEventsForEachDay;
    case roHideBirthdates:
        return d.HideBirthdates;
    case roReportVisibleToAllUsers:
        return !d.HasLoginUser();
    }
    return false;
}

void SetReportOptionValue(TReportParms& d, TReportOption option, bool value) {
    switch (option) {
    case roCreatePDF:
    case roReportVisibleToAllUsers:
        // The owner is set when the dialog saves, from the logged-in user.
        break;
    case roHideDatesWhereRecipientNotScheduled:
        d.HideNonScheduledEvents = value;
        break;
    case roHideAllNamesOtherThanRecipient:
        d.HideNonRecipients = value;
        break;
    case roPrintRolesonVerticalAxis:
        d.VerticalAxisRoles = value;
        break;
    case roBookletStylePageOrder:
        d.BookletStyle = value;
        break;
    case roShowAttendanceColumns:
        d.ShowAttendanceCols = value;
        break;
    case roShowContactList:
        d.ShowContactList = value;
        break;
    case roCopyEmailToGroup:
        d.CopyEmailToGroup = value;
        break;
    case roCombineEventsForEachDay:
        d.CombineEventsForEachDay = value;
        break;
    case roHideBirthdates:
        d.HideBirthdates = value;
        break;
    }
}

TReportKindState ReportKindState(TReportType kind, int mergeRecipient, bool loggedIn) {
    // Options always start with roCreatePDF and end with roReportVisibleToAllUsers when a user is
    // logged in. The per-kind options go between them.
    TReportKindState s;
    s.MasterCopyOffered = OffersMasterCopy(kind);
    const QList<TReportOption> scheduleOptions = {
        roHideDatesWhereRecipientNotScheduled, roPrintRolesonVerticalAxis,
        roHideAllNamesOtherThanRecipient, roShowContactList};
    // Arguments in order: roles, people, events. Kinds that do not call this keep
    // TReportKindState's own section defaults.
    const auto sections = [&s](bool roles, bool people, bool events) {
        s.RolesEnabled = roles;
        s.PeopleEnabled = people;
        s.EventsEnabled = events;
    };
    switch (kind) {
    case rtIndividual:
        s.Options = scheduleOptions;
        s.RolesAllSelected = true;
        s.PeopleTitle = QStringLiteral("Select Merge Recipient/s");
        break;
    case rtEvent:
        s.Options = {roShowAttendanceColumns};
        break;
    case rtRolePerPage:
        sections(true, false, true);
        s.Options = {roPrintRolesonVerticalAxis};
        break;
    case rtMaster:
        s.Options = scheduleOptions;
        break;
    case rtAddressbookFamily:
        sections(true, true, false);
        s.Options = {roBookletStylePageOrder, roHideBirthdates};
        s.PeopleTitle = QStringLiteral("Include");
        break;
    case rtAddressBookSimple:
        s.PeopleTitle = QStringLiteral("Include");
        break;
    case rtBulkEmail:
        // Copying to the group only makes sense when the email goes to each member of a household
        // or group.
        if (mergeRecipient == mrHouseholdMembers || mergeRecipient == mrGroupMembers)
            s.Options = {roCopyEmailToGroup};
        s.Caption = QStringLiteral("Select Recipients");
        s.PaperShown = false;
        s.ColumnsEnabled = false;
        break;
    case rtMailingLabels:
        s.RowsShown = s.TemplateShown = true;
        s.TemplateReset = {QStringLiteral("[Fullname]"), QStringLiteral("[Address]")};
        break;
    case rtReminderLabels:
        s.RowsShown = s.TemplateShown = true;
        s.TemplateReset = {QStringLiteral("[Fullname]"), QStringLiteral("[Schedule]")};
        break;
    case rtRoleInventory:
        sections(true, false, false);
        break;
    case rtPersonnelInventory:
        s.Options = {roPrintRolesonVerticalAxis};
        s.PropertiesShown = s.MaxColumnsShown = true;
        break;
    case rtRoleMembers:
    case rtAbsences:
        break;
    case rtActivity:
    case rtAbsenceSummary:
        s.MaxColumnsShown = true;
        break;
    case rtSatisfiedPrefs:
        sections(false, false, false);
        break;
    case rtDistributionSummary:
    case rtRoleDistribution:
    case rtEventDistribution:
        s.Options = {roPrintRolesonVerticalAxis};
        s.MeasureShown = s.MaxColumnsShown = true;
        break;
    case rtMasterII:
        s.Options = {roPrintRolesonVerticalAxis, roShowContactList, roCombineEventsForEachDay};
        s.MaxColumnsShown = true;
        break;
    case rtReminder:
        s.RowsShown = s.TemplateShown = true;
        break;
    case rtCalendar:
        s.Options = {roHideAllNamesOtherThanRecipient};
        s.MaxColumnsShown = s.MaxColumnsFixed = true;
        break;
    case rtMessage:
        sections(false, true, false);
        s.RowsShown = s.TemplateShown = true;
        break;
    case rtPersonalProfile:
        s.Caption = QStringLiteral("Select Recipients");
        s.PropertiesShown = true;
        s.ColumnsEnabled = false;
        break;
    }
    s.Options.prepend(roCreatePDF);
    if (loggedIn)
        s.Options << roReportVisibleToAllUsers;
    return s;
}

// The five captions of the merge-recipient choice, in the order the choice is indexed from
// mrIndividuals to mrGroups.
QStringList MergeRecipientCaptions() {
    return {QStringLiteral("Individuals"), QStringLiteral("Households"),
            QStringLiteral("Each member of selected Households"),
            QStringLiteral("Each member of selected Groups"), QStringLiteral("Groups")};
}

QString TRoleEntry::Name() const {
    if (Role)
        return Role->Name();
    if (Group)
        return Group->Name();
    // Neither a role nor a group is the separator entry between roles and role groups.
    return QStringLiteral("-");
}

// --- TReportSelection

TReportSelection::TReportSelection(TRoster& roster) : fRoster(roster) {
    // Fills the lists at once, so Load can be called right after construction.
    Reset();
}

// Rebuilds roles, events, dates and people from the roster but leaves the kind, merge choice and
// filter as they are.
void TReportSelection::Reset() {
    fRoles.clear();
    TRole* unscheduled = nullptr;
    for (TRole* role : fRoster.Roles->Items()) {
        // A role the logged-in user may not see stays out of every report.
        if (!role->FCanView)
            continue;
        // Only the last role found to be unscheduled is kept, and it is moved after every
        // scheduled role. Roles that are neither unscheduled nor scheduled are left out.
        if (role->UnScheduled())
            unscheduled = role;
        else if (role->ScheduleThisRole)
            fRoles.push_back({role, nullptr, false});
    }
    if (unscheduled)
        fRoles.push_back({unscheduled, nullptr, false});
    // The separator is added only when groups exist. Every check and tally over fRoles skips it.
    if (fRoster.RoleGroups->Count() > 0) {
        fRoles.push_back({});
        for (TRoleGroup* group : fRoster.RoleGroups->Items())
            fRoles.push_back({nullptr, group, false});
    }
    fEvents.clear();
    for (TDatePattern* event : fRoster.Patterns->Items())
        if (!event->IsRolePattern && event->FCanView)
            fEvents.push_back({event, event->Enabled});
    fRolesButton = fEventsButton = cbNone;
    fDateFrom = fRoster.StartDate();
    fDateTo = fRoster.EndDate();
    RebuildPeople();
}

void TReportSelection::SetKind(TReportType kind) {
    fKind = kind;
    RebuildPeople();
}

void TReportSelection::SetMergeRecipient(int choice) {
    // Out-of-range choices are pulled to the nearest end: a stored 7 becomes mrGroups.
    fMergeRecipient = std::clamp(choice, int(mrIndividuals), int(mrGroups));
    RebuildPeople();
}

void TReportSelection::SetFilter(const QString& filter) {
    fFilter = filter;
    RebuildPeople();
}

void TReportSelection::SetDates(double from, double to) {
    fDateFrom = from;
    fDateTo = to;
    // Dates affect the people checks only while the people follow "is scheduled".
    if (fPeopleButton == cbIsScheduled)
        ApplyIsScheduled();
}

bool TReportSelection::SuitsMergeChoice(const TPerson* p) const {
    // Both household choices list households, and both group choices (the default branch) list
    // groups. Only mrIndividuals lists single people.
    switch (fMergeRecipient) {
    case mrIndividuals:
        return p->PersonType == ptPerson;
    case mrHouseholds:
    case mrHouseholdMembers:
        return p->PersonType == ptHousehold;
    default:
        return p->PersonType == ptGroup;
    }
}

void TReportSelection::RebuildPeople() {
    // The master copy's check is read before the list is cleared, so it survives a rebuild. When
    // offered, it is always entry 0.
    const bool masterWasChecked = MasterCopyChecked();
    fPeople.clear();
    if (OffersMasterCopy(fKind))
        fPeople.push_back({nullptr, masterWasChecked});
    TFilter filter(fFilter);
    const bool addressBook = fKind == rtAddressbookFamily || fKind == rtAddressBookSimple;
    for (TPerson* p : fRoster.Personnel->Items()) {
        if (!SuitsMergeChoice(p))
            continue;
        // The filter is tested over the roster's whole period, not over the report's dates.
        if (filter.Enabled() && !p->MatchFilter(&filter, fRoster.StartDate(), fRoster.EndDate()))
            continue;
        if (addressBook) {
            const TPerson* h = p->Household();
            // Address books leave out silent people and members of a silent household.
            if (p->Silent || (h && h->Silent))
                continue;
        }
        const TPerson* h = p->Household();
        // Default check: the person is enabled and so is their household, if any. For schedule
        // kinds and bulk email the "is scheduled" step below overwrites this.
        fPeople.push_back({p, p->Enabled && (!h || h->Enabled)});
    }
    if (IsScheduleKind(fKind) || fKind == rtBulkEmail) {
        fPeopleButton = cbIsScheduled;
        ApplyIsScheduled();
    } else {
        fPeopleButton = cbNone;
    }
}

void TReportSelection::ApplyIsScheduled() {
    // The master copy has no person and keeps its own check.
    for (TPeopleEntry& e : fPeople)
        if (!e.IsMasterCopy())
            e.Checked = IsScheduled(e.Person);
}

void TReportSelection::ReflectPeople() {
    bool any = false, all = true;
    for (const TPeopleEntry& e : fPeople) {
        any = any || e.Checked;
        all = all && e.Checked;
    }
    // All checked gives cbSelectAll, none checked gives cbClearAll, and a mix or an empty list
    // gives cbNone. The master copy counts, so with it unchecked and every person checked the
    // state is cbNone. Any manual click also ends "is scheduled" following.
    fPeopleButton = fPeople.empty() ? cbNone : all ? cbSelectAll : !any ? cbClearAll : cbNone;
}

void TReportSelection::SetPersonChecked(int index, bool checked) {
    if (index < 0 || index >= int(fPeople.size()))
        return;
    TPeopleEntry& entry = fPeople[std::size_t(index)];
    entry.Checked = checked;
    // Checking the master copy clears every person, but checking a person does not clear the
    // master copy.
    if (entry.IsMasterCopy() && checked) {
        for (TPeopleEntry& other : fPeople)
            if (!other.IsMasterCopy())
                other.Checked = false;
    }
    ReflectPeople();
}

void TReportSelection::SetEventChecked(int index, bool checked) {
    if (index < 0 || index >= int(fEvents.size()))
        return;
    fEvents[std::size_t(index)].Checked = checked;
    bool any = false, all = true;
    for (const TEventEntry& e : fEvents) {
        any = any || e.Checked;
        all = all && e.Checked;
    }
    // An empty event list leaves all true and so reads as select all.
    fEventsButton = all ? cbSelectAll : !any ? cbClearAll : cbNone;
    if (fPeopleButton == cbIsScheduled)
        ApplyIsScheduled();
}

void TReportSelection::SetRoleChecked(int index, bool checked) {
    // Clicks on the separator are ignored, and separators are also skipped in the tally.
    if (index < 0 || index >= int(fRoles.size()) || fRoles[std::size_t(index)].IsSeparator())
        return;
    fRoles[std::size_t(index)].Checked = checked;
    bool any = false, all = true;
    for (const TRoleEntry& e : fRoles) {
        if (e.IsSeparator())
            continue;
        any = any || e.Checked;
        all = all && e.Checked;
    }
    fRolesButton = all ? cbSelectAll : !any ? cbClearAll : cbNone;
    if (fPeopleButton == cbIsScheduled)
        ApplyIsScheduled();
}

void TReportSelection::SelectAllPeople() {
    // Select all never includes the master copy.
    for (TPeopleEntry& e : fPeople)
        e.Checked = !e.IsMasterCopy();
    fPeopleButton = cbSelectAll;
}

void TReportSelection::ClearAllPeople() {
    for (TPeopleEntry& e : fPeople)
        e.Checked = false;
    fPeopleButton = cbClearAll;
}

void TReportSelection::IsScheduledPeople() {
    // Following "is scheduled" unchecks the master copy before the people are recomputed.
    for (TPeopleEntry& e : fPeople)
        if (e.IsMasterCopy())
            e.Checked = false;
    fPeopleButton = cbIsScheduled;
    ApplyIsScheduled();
}

void TReportSelection::SelectAllEvents() {
    for (TEventEntry& e : fEvents)
        e.Checked = true;
    fEventsButton = cbSelectAll;
    if (fPeopleButton == cbIsScheduled)
        ApplyIsScheduled();
}

void TReportSelection::ClearAllEvents() {
    for (TEventEntry& e : fEvents)
        e.Checked = false;
    fEventsButton = cbClearAll;
    if (fPeopleButton == cbIsScheduled)
        ApplyIsScheduled();
}

void TReportSelection::SelectAllRoles() {
    // Only scheduled roles are checked; the unscheduled role and all groups are left unchecked.
    // Save still writes "ALL", because the button reads cbSelectAll.
    for (TRoleEntry& e : fRoles)
        e.Checked = e.Role && e.Role->ScheduleThisRole && !e.Role->UnScheduled();
    fRolesButton = cbSelectAll;
    if (fPeopleButton == cbIsScheduled)
        ApplyIsScheduled();
}

void TReportSelection::ClearAllRoles() {
    for (TRoleEntry& e : fRoles)
        e.Checked = false;
    fRolesButton = cbClearAll;
    if (fPeopleButton == cbIsScheduled)
        ApplyIsScheduled();
}

bool TReportSelection::EventChecked(const TDatePattern* event) const {
    // Matches by pointer. A pattern that is not in the list, such as a role pattern or one the
    // user may not view, counts as unchecked.
    return std::any_of(fEvents.begin(), fEvents.end(),
                       [event](const TEventEntry& e) { return e.Event == event && e.Checked; });
}

bool TReportSelection::RoleTaken(const TRole* role) const {
    // A role is taken when it is checked itself or belongs to any checked group.
    for (const TRoleEntry& e : fRoles) {
        if (!e.Checked)
            continue;
        if (e.Role == role)
            return true;
        if (e.Group && Contains(e.Group->Roles(), role))
            return true;
    }
    return false;
}

// A slot counts only when its date is in the report period, its event is checked and its role is
// taken. All three must hold.
bool TReportSelection::HasCountedSlot(TPerson* person) const {
    for (TTimeSlot* slot : person->XTimeslots) {
        if (!InReportPeriod(slot->SlotDate(), fDateFrom, fDateTo))
            continue;
        if (!EventChecked(slot->GetMyEvent()))
            continue;
        if (RoleTaken(slot->MyRole()))
            return true;
    }
    return false;
}

// Walks the person graph: the entry's own slots, then its household, then (only along member links
// from the asked entry) its members, then the groups it belongs to. So a person counts through
// their household or groups, and a household or group counts through its members. visited stops
// cycles, and an entry seen once is never tried again on another path.
bool TReportSelection::ScheduledVisit(TPerson* person, bool reachedFromAsked,
                                      std::vector<const TPerson*>& visited) const {
    if (!person || Contains(visited, person))
        return false;
    visited.push_back(person);
    if (HasCountedSlot(person))
        return true;
    if (ScheduledVisit(person->Household(), false, visited))
        return true;
    if (reachedFromAsked) {
        for (TPerson* member : person->GroupMembers)
            if (ScheduledVisit(member, true, visited))
                return true;
    }
    for (TPerson* group : person->Groups)
        if (ScheduledVisit(group, false, visited))
            return true;
    return false;
}

bool TReportSelection::IsScheduled(TPerson* person) const {
    std::vector<const TPerson*> visited;
    return ScheduledVisit(person, true, visited);
}

bool TReportSelection::RoleQualifies(const TRole* role) const {
    // A role with no valid events is open to every event. Otherwise any one of its valid events
    // being checked is enough.
    if (role->ValidEvents.empty())
        return true;
    return std::any_of(role->ValidEvents.begin(), role->ValidEvents.end(),
                       [this](const auto& valid) { return EventChecked(valid->Event); });
}

std::vector<TRoleEntry> TReportSelection::ReportRoles() const {
    std::vector<TRoleEntry> result;
    for (const TRoleEntry& e : fRoles) {
        if (e.IsSeparator())
            continue;
        // An individual schedule lists every role and group except the unscheduled role, checked
        // or not. Other kinds list only checked entries.
        if (fKind == rtIndividual) {
            if (e.Role && e.Role->UnScheduled())
                continue;
        } else if (!e.Checked) {
            continue;
        }
        // A group qualifies when any of its roles does, so a group with no roles never appears.
        const bool qualifies =
            e.Role ? RoleQualifies(e.Role)
                   : std::any_of(e.Group->Roles().begin(), e.Group->Roles().end(),
                                 [this](const TRole* r) { return RoleQualifies(r); });
        if (qualifies)
            result.push_back(e);
    }
    return result;
}

// Keeps the roster's dates that fall in the report period and belong to a checked event, in the
// roster's order.
TDateArray TReportSelection::ReportDates() const {
    TDateArray result;
    for (const TDateRec& rec : fRoster.GetDates()) {
        if (!InReportPeriod(rec.Date, fDateFrom, fDateTo))
            continue;
        if (EventChecked(fRoster.Pattern(rec.Event)))
            result.push_back(rec);
    }
    return result;
}

// A checked master copy contributes a null pointer to the result.
std::vector<TPerson*> TReportSelection::CheckedPeople() const {
    std::vector<TPerson*> result;
    for (const TPeopleEntry& e : fPeople)
        if (e.Checked)
            result.push_back(e.Person);
    return result;
}

bool TReportSelection::MasterCopyChecked() const {
    return std::any_of(fPeople.begin(), fPeople.end(),
                       [](const TPeopleEntry& e) { return e.IsMasterCopy() && e.Checked; });
}

// Sets the kind, merge choice and filter without rebuilding, then applies events and roles,
// rebuilds people once, and only then applies the stored people. The lists must already hold the
// roster's entries from Reset.
void TReportSelection::Load(const TReportParms& d) {
    fKind = d.ReportType;
    fMergeRecipient = std::clamp(d.MergeRecipient, int(mrIndividuals), int(mrGroups));
    fFilter = d.Filter;
    if (d.DefaultDates) {
        fDateFrom = fRoster.StartDate();
        fDateTo = fRoster.EndDate();
    } else {
        fDateFrom = d.DateFrom;
        fDateTo = d.DateTo;
    }

    // A definition that never stored its events keeps the enabled ones.
    if (!d.Events.isEmpty()) {
        // Events are matched by IDX. A stored ID no longer in the roster simply matches nothing.
        for (TEventEntry& e : fEvents)
            e.Checked = SelectionHas(d.Events, e.Event->IDX);
        fEventsButton = cbNone;
    }
    // A definition that has never stored its roles or people (a new one) starts with every
    // role and with the people the kind's list checks by itself.
    if (fKind == rtIndividual || d.Roles == kSelectAll || d.Roles.isEmpty()) {
        SelectAllRoles();
    } else if (d.Roles == kSelectNone) {
        ClearAllRoles();
    } else {
        for (TRoleEntry& e : fRoles) {
            if (e.Role)
                e.Checked = SelectionHas(d.Roles, e.Role->IDX);
            else if (e.Group)
                e.Checked = SelectionHas(d.Roles, RoleGroupEntry(e.Group->IDX));
        }
        fRolesButton = cbNone;
    }

    RebuildPeople();
    // No stored people keeps the checks RebuildPeople chose for the kind.
    if (d.Persons.isEmpty()) {
        return;
    } else if (d.Persons == kSelectAll) {
        SelectAllPeople();
    } else if (d.Persons == kSelectNone) {
        ClearAllPeople();
    } else if (d.Persons == kSelectOnRoster) {
        IsScheduledPeople();
    } else {
        for (TPeopleEntry& e : fPeople)
            e.Checked = SelectionHas(d.Persons, e.IsMasterCopy() ? kMasterCopyID : e.Person->IDX);
        fPeopleButton = cbNone;
    }
}

void TReportSelection::Save(TReportParms& d) const {
    // A button state is stored as its word, and only cbNone stores IDs. Example: master copy and
    // people 12 and 17 checked give ";-1;12;17;".
    switch (fPeopleButton) {
    case cbSelectAll:
        d.Persons = kSelectAll;
        break;
    case cbClearAll:
        d.Persons = kSelectNone;
        break;
    case cbIsScheduled:
        d.Persons = kSelectOnRoster;
        break;
    case cbNone: {
        QList<int> ids;
        for (const TPeopleEntry& e : fPeople) {
            if (!e.Checked)
                continue;
            // "<Master copy>" leads the list whatever came before it.
            if (e.IsMasterCopy())
                ids.prepend(kMasterCopyID);
            else
                ids << e.Person->IDX;
        }
        d.Persons = SelectionText(ids);
        break;
    }
    }

    // Events are always stored as IDs, even when every event is checked. An empty result is ";",
    // which Load treats as a stored selection with nothing checked.
    QList<int> events;
    for (const TEventEntry& e : fEvents)
        if (e.Checked)
            events << e.Event->IDX;
    d.Events = SelectionText(events);

    if (fRolesButton == cbSelectAll) {
        d.Roles = kSelectAll;
    } else if (fRolesButton == cbClearAll) {
        d.Roles = kSelectNone;
    } else {
        QStringList roles;
        for (const TRoleEntry& e : fRoles) {
            if (!e.Checked)
                continue;
            if (e.Role)
                roles << QString::number(e.Role->IDX);
            else if (e.Group)
                roles << RoleGroupEntry(e.Group->IDX);
        }
        d.Roles = SelectionText(roles);
    }
}

// The period runs from the start of day from to the end of day to. With from 45000 and to 45006,
// day 45006.9 is in and day 45007 is out, and a value just short of midnight at 45000 still
// counts.
bool InReportPeriod(double date, double from, double to) {
    // Day serials come rounded from text and arithmetic: a turn at midnight may lie a hair
    // before or after it.
    constexpr double kTolerance = 1e-6;
    return date >= from - kTolerance && date < to + 1 - kTolerance;
}

bool DefinitionVisible(const TReportParms& d) {
    // A definition with no owner is visible to everyone.
    if (!d.HasLoginUser())
        return true;
    const TLoginState& login = CurrentLogin();
    // Without a login (security off) every right is granted; a guest owns nothing.
    if (!login.Person && !login.Credentials)
        return true;
    const TPerson* user = login.Person;
    if (!user)
        return false;
    // The owner pointer is compared once it is resolved. Until then the ID read from the file is
    // compared with the user's IDX.
    return d.LoginUser ? d.LoginUser == user : d.LoginUserID() == user->IDX;
}

TReportParms* FindDefinition(TRoster& roster, const QString& title) {
    // Returns the first visible definition whose trimmed name matches without regard to case. A
    // hidden one with the same name is passed over.
    const QString wanted = title.trimmed();
    for (TReportParms* d : roster.Reports->Items())
        if (d->Name().trimmed().compare(wanted, Qt::CaseInsensitive) == 0 && DefinitionVisible(*d))
            return d;
    return nullptr;
}
