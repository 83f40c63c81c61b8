#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "document/report_parms.h"
#include "domain/date_rec.h"

class TDatePattern;
class TPerson;
class TRole;
class TRoleGroup;
class TRoster;

// The report menus of the main window and the other places that open the report dialog; each
// remembers its own last definition.
enum TReportFamily : int {
    rfSchedules = 1,
    rfAddressBook,
    rfBulkEmail,
    rfLabels,
    rfInventory,
    rfAnalysis,
    rfHardCopy,
    rfPersonalProfile,
    rfQuickReport
};

// The user setting that holds the family's last title ("LastRosterReport"); empty when the
// family finds its definition another way.
QString FamilyTitleSetting(TReportFamily family);
TReportType FamilyDefaultKind(TReportFamily family);
// The kinds the dialog's kind list offers in the family, in list order.
QList<TReportType> FamilyKinds(TReportFamily family);
// The setting under which a definition of the kind remembers its title when it is saved; empty
// for the kinds that are not remembered.
QString KindTitleSetting(TReportType kind);
// The title of the Quick Report of a period ("Schedule: 03/01/2027 to 03/04/2027").
QString QuickReportTitle(double startDate, double endDate);

// The kinds that "OK" turns into pages in this version.
bool ReportKindPrints(TReportType kind);

// The options check list of the report dialog.
enum TReportOption : int {
    roCreatePDF,
    roHideDatesWhereRecipientNotScheduled,
    roHideAllNamesOtherThanRecipient,
    roPrintRolesonVerticalAxis,
    roBookletStylePageOrder,
    roShowAttendanceColumns,
    roShowContactList,
    roCopyEmailToGroup,
    roCombineEventsForEachDay,
    roHideBirthdates,
    roReportVisibleToAllUsers
};

// The option's text in the list; the axis option is worded by the kind.
QString ReportOptionText(TReportOption option, TReportType kind);
// The option as stored in a definition; "All users can see this report" is a definition
// without owner, and the PDF option is always on.
bool ReportOptionValue(const TReportParms& definition, TReportOption option);
void SetReportOptionValue(TReportParms& definition, TReportOption option, bool value);

// What the report dialog shows and offers for a kind.
struct TReportKindState {
    bool RolesEnabled = true;
    bool PeopleEnabled = true;
    bool EventsEnabled = true;
    QList<TReportOption> Options;
    QString Caption = QStringLiteral("Report Parameters");
    QString PeopleTitle = QStringLiteral("Select People");
    bool RowsShown = false;
    bool MaxColumnsShown = false;
    // "Maximum table columns" shows 7 and cannot be changed.
    bool MaxColumnsFixed = false;
    bool MeasureShown = false;
    bool PropertiesShown = false;
    bool TemplateShown = false;
    bool PaperShown = true;
    // A disabled columns box holds 1.
    bool ColumnsEnabled = true;
    bool RolesAllSelected = false;
    // Not empty: the template is reset to these lines.
    QStringList TemplateReset;
    // "<Master copy>" heads the people list.
    bool MasterCopyOffered = false;
};
TReportKindState ReportKindState(TReportType kind, int mergeRecipient, bool loggedIn);

// The merge choices: whom each entry of the people list stands for.
enum TMergeRecipient : int {
    mrIndividuals,
    mrHouseholds,
    mrHouseholdMembers,
    mrGroupMembers,
    mrGroups
};
QStringList MergeRecipientCaptions();

// Which selection button of a check list is pressed.
enum TCheckButton : int { cbNone, cbSelectAll, cbClearAll, cbIsScheduled };

inline const QString kMasterCopyCaption = QStringLiteral("<Master copy>");

struct TPeopleEntry {
    // Null for "<Master copy>".
    TPerson* Person = nullptr;
    bool Checked = false;
    bool IsMasterCopy() const { return Person == nullptr; }
};

struct TEventEntry {
    TDatePattern* Event = nullptr;
    bool Checked = false;
};

// A role, a role group, or (neither) the separator between the two.
struct TRoleEntry {
    TRole* Role = nullptr;
    TRoleGroup* Group = nullptr;
    bool Checked = false;
    bool IsSeparator() const { return Role == nullptr && Group == nullptr; }
    QString Name() const;
};

// The people, events and roles a report covers, as the report dialog's check lists hold them,
// with the rules that fill, check and encode them. The dialog shows it and kestrova-cli runs
// stored definitions through it, so both feed the generators the same way.
class TReportSelection {
public:
    explicit TReportSelection(TRoster& roster);

    TRoster& Roster() const { return fRoster; }

    // The lists as every opening of the dialog starts them: the roles the user may see, then
    // "Unscheduled", then the role groups behind a separator; every event, checked when
    // enabled; the roster's period.
    void Reset();

    // Sets the kind, the merge choice, the filter and the period of the definition, then its
    // people, events and roles.
    void Load(const TReportParms& definition);
    // Writes Persons, Events and Roles in their stored encoding.
    void Save(TReportParms& definition) const;

    TReportType Kind() const { return fKind; }
    // Adds or removes "<Master copy>" as the kind needs it and rebuilds the people list.
    void SetKind(TReportType kind);
    int MergeRecipient() const { return fMergeRecipient; }
    void SetMergeRecipient(int choice);
    const QString& Filter() const { return fFilter; }
    void SetFilter(const QString& filter);
    double DateFrom() const { return fDateFrom; }
    double DateTo() const { return fDateTo; }
    void SetDates(double from, double to);

    const std::vector<TPeopleEntry>& People() const { return fPeople; }
    const std::vector<TEventEntry>& Events() const { return fEvents; }
    const std::vector<TRoleEntry>& Roles() const { return fRoles; }
    TCheckButton PeopleButton() const { return fPeopleButton; }
    TCheckButton EventsButton() const { return fEventsButton; }
    TCheckButton RolesButton() const { return fRolesButton; }

    // A click on an entry; the buttons then show whether all or none are checked.
    void SetPersonChecked(int index, bool checked);
    void SetEventChecked(int index, bool checked);
    void SetRoleChecked(int index, bool checked);

    void SelectAllPeople();
    void ClearAllPeople();
    void IsScheduledPeople();
    void SelectAllEvents();
    void ClearAllEvents();
    void SelectAllRoles();
    void ClearAllRoles();

    void RebuildPeople();

    // The "Is Scheduled" rule: the entry, its household, the members of an entry asked about
    // and the groups it belongs to hold an occupied slot in the period whose event and role
    // (or a role group holding the role) are checked.
    bool IsScheduled(TPerson* person) const;
    bool EventChecked(const TDatePattern* event) const;
    // The role is checked, or a checked role group holds it.
    bool RoleTaken(const TRole* role) const;

    // The entries that become columns: for the individual schedule every role but
    // "Unscheduled", for other kinds the checked entries; each only when one of its events is
    // checked.
    std::vector<TRoleEntry> ReportRoles() const;
    // The roster's dated occurrences in [DateFrom, DateTo + 1 day) of the checked events.
    TDateArray ReportDates() const;
    // The people checked, "<Master copy>" as a null entry.
    std::vector<TPerson*> CheckedPeople() const;
    bool MasterCopyChecked() const;

private:
    bool SuitsMergeChoice(const TPerson* person) const;
    bool RoleQualifies(const TRole* role) const;
    bool HasCountedSlot(TPerson* person) const;
    bool ScheduledVisit(TPerson* person, bool reachedFromAsked,
                        std::vector<const TPerson*>& visited) const;
    void ReflectPeople();
    void ApplyIsScheduled();

    TRoster& fRoster;
    TReportType fKind = rtMaster;
    int fMergeRecipient = mrIndividuals;
    QString fFilter;
    double fDateFrom = 0;
    double fDateTo = 0;
    std::vector<TPeopleEntry> fPeople;
    std::vector<TEventEntry> fEvents;
    std::vector<TRoleEntry> fRoles;
    TCheckButton fPeopleButton = cbNone;
    TCheckButton fEventsButton = cbNone;
    TCheckButton fRolesButton = cbNone;
};

// The date lies in the days from to to, both included.
bool InReportPeriod(double date, double from, double to);

// The definition is visible to the logged-in user: it has no owner, or that user owns it.
bool DefinitionVisible(const TReportParms& definition);
// By title, compared trimmed and without case, among the definitions the user may see.
TReportParms* FindDefinition(TRoster& roster, const QString& title);
