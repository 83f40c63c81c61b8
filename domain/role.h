#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <vector>

#include "domain/date_rec.h"
// The role list's constraint collection is a template over TRoleConstraint, usable only with the
// complete class.
#include "engine/restriction.h"
#include "foundation/captions.h"
#include "foundation/persist.h"
#include "foundation/settings.h"

class TDatePattern;
class TDateSpec;
class TGlobalIO;
class TPerson;
class TRoleEventList;
class TRoleGroup;
class TRoleMember;
class TTimeSlot;
class TTimeSlotList;
class TValidRoleEvent;

// The name of the role that holds, in the grid, the people not scheduled on a date.
inline const QString kUnscheduledRoleName = QStringLiteral("Unscheduled");

// A position to be filled on event dates. It owns its members, its time slots and its
// requirements per event.
class TRole : public TrvoCollectionItem {
    TRVO_CLASS(TRole)

public:
    explicit TRole(TrvoCollection* collection = nullptr);
    ~TRole() override;

    TDatePattern* Pattern() const { return fPattern; }
    void SetPattern(TDatePattern* value);

    double OCReduction = 0;
    TPerson* ContactPerson = nullptr;
    // Kept sorted by name unless the file says otherwise.
    std::unique_ptr<TrvoCollectionOf<TRoleMember>> RoleMembers;
    std::vector<TRoleGroup*> RoleGroups;
    std::unique_ptr<TValidRoleEvent> DefaultValidEvent;
    std::unique_ptr<TTimeSlotList> TimeSlots;
    bool ScheduleThisRole = true;
    bool DebugFlag = false;
    bool IncludeOnReport = false;
    // Empty: the role applies to every event.
    std::vector<std::unique_ptr<TValidRoleEvent>> ValidEvents;
    std::unique_ptr<TRoleEventList> RoleEvents;
    bool Overcommitted = false;
    QStringList Notes;
    QString Abbreviation;
    bool Tested = false;
    int AutofillOrder = 0;
    int RandomOrder = 0;
    int SlotCount = 0;

    // Saved copies of the time slots, for undoing a build.
    std::vector<std::unique_ptr<TTimeSlotList>>& SaveTimeslots() { return fSaveTimeslots; }

    // Derived values.
    bool UnScheduled() const { return fName == kUnscheduledRoleName; }
    // Hides the base accessors: the "Unscheduled" role is always locked.
    bool GetLocked() const { return !Enabled || UnScheduled(); }
    void SetLocked(bool value) { Enabled = !value; }
    bool Locked() const { return GetLocked(); }
    bool CanDisplay() const { return ScheduleThisRole && FCanView; }
    bool CanEdit() const { return ScheduleThisRole && FCanEdit; }
    QString ShortName() const;
    QString CombinedName() const;
    QString GridLabel() const;
    QString PrintName(TNameFormat format, bool TwoLineHeader) const;
    double DurationHours() const;
    int Colour() const;
    bool WhiteText() const;
    QString LinkedGroup() const;
    bool RoundRobin() const;
    int TargetRequired(TDatePattern* AEvent, bool Maximum) const;
    qint64 UniqueFillOrder() const { return qint64(AutofillOrder) * 100000 + IDX; }
    qint64 UniqueRandomOrder() const { return qint64(RandomOrder) * 100000 + IDX; }
    int XDateCount(TDatePattern* AEvent) const;
    int RoleMemberCount(TDatePattern* AEvent) const;

    // The role's dates: the occurrences of the events it applies to, less its pattern's
    // exceptions, sorted; cached.
    const TDateArray& GetDates();
    const TDateArray& Dates() { return GetDates(); }
    // Clears the role's cache and its pattern's cache.
    void SetDates(std::nullptr_t);

    bool Available(double ADateTime);
    bool AvailableForEvent(TDatePattern* AEvent) const;
    TValidRoleEvent* FindEvent(TDatePattern* AEvent) const;
    void AddValidEvent(TValidRoleEvent* entry);
    void AddAllEventsExcept(TDatePattern* AEvent);
    void RemoveValidEvent(TDatePattern* AEvent);

    TRoleMember* FindMember(TPerson* APerson, TDatePattern* AEvent) const;
    TRoleMember* FindMember2(TPerson* APerson) const;
    bool HasMember(TRoleMember* rm) const;
    TRoleMember* AddMember(TPerson* APerson, TDatePattern* AEvent);
    TRoleMember* AddMember(TRoleMember* rm);
    void RemoveMember(TRoleMember* rm);
    void RemovePerson(TPerson* APerson);
    QString MemberString(TPerson* APerson) const;
    bool IsOccupant(TPerson* PersonOrHousehold) const;

    QString OccupantsAsText(const TDateRec& ADateRec, TNameFormat format, bool UseLockChar,
                            TPerson* person, bool UseRoleSuffix);
    QString MembersOnDate(const TDateRec& ADateRec, TNameFormat format, bool UseRoleSuffix,
                          bool Expand);
    QString MembersOnDates(const TDateArray& ADates, TNameFormat format, bool UseRoleSuffix,
                           bool Expand);

    // Brings the time slots in step with the dates; true when a slot was removed.
    bool CheckTimeslots();
    void CheckTimeslotTimes(TDatePattern* AEvent, TDateSpec* rule);
    void SetPreassignments();
    void DeletePattern();
    void SynchroniseRoleMembers(int action);
    // Clears the cached column width here and in the role's groups.
    void ResetColWidth();

    QString ReportEventText() const;
    QString ReportCompatRolesText() const;

    void SaveExtra(TGlobalIO& io) override;
    void LoadExtra(TGlobalIO& io) override;
    void AfterLoad() override;
    void AssignFrom(TrvoCollectionItem* source) override;

private:
    std::vector<std::unique_ptr<TTimeSlotList>> fSaveTimeslots;
    TDatePattern* fPattern = nullptr;
    int fMaxColWidth = 0;
    TNameFormat fLastNameFormatUsed = nfPrefname;
    bool fShortColHeader = false;
    TDateArray fDates;
};

// The roster's roles, and the compatibility constraints between them.
class TRoleList : public TrvoCollectionOf<TRole> {
public:
    explicit TRoleList(TrvoBase* owner = nullptr, const QString& xmlTag = QString());
    ~TRoleList() override;

    std::unique_ptr<TrvoCollectionOf<TRoleConstraint>> CompatibleRoles;
    int Role1 = 0;
    int Role2 = 0;

    // Drops the constraints that name a missing role or the "Unscheduled" role.
    void LoadDone();
    // Empties the constraints, then the roles.
    void Clear();
    void AssignFrom(TrvoCollection* source) override;
    void LoadCollectionExtra(TGlobalIO& io) override;
    void SaveCollectionExtra(TGlobalIO& io) override;

    TRole* FindNameOrAbbrev(const QString& value) const;
    TRole* FindPattern(TDatePattern* p) const;
    // The "Unscheduled" role, or null.
    TRole* UnscheduledRole() const;
    // Switches "Show unscheduled persons": makes the "Unscheduled" role when there is none and
    // lets its ScheduleThisRole follow the switch.
    TRole* ShowUnscheduled(bool value);
    int CountActive() const;
    QString GridLabels(const QString& Sep, bool ShowUnscheduled) const;
    QString PrintLabels(TNameFormat format, bool TwoLineHeader) const;
    QString TabLabels() const;
    QString MembersOnDate(const TDateRec& ADateRec, TNameFormat format);
    void SetPreassignments();
    void CheckAllTimeslots();
    static bool Overlapping(TRole* A, TRole* B);
    TConstraintStrength Compatible(TRole* A, TRole* B, TDatePattern* AEvent) const;
    void ClearTestFlag();
};
