#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "domain/date_rec.h"
// The role list's constraint collection is a template over TRoleConstraint, usable only with the
// complete class.
#include "engine/restriction.h"
#include "foundation/captions.h"
#include "foundation/persist.h"
#include "foundation/settings.h"

class TDatePattern;
class TRoster;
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

// A role's schedule as kept on the Undo stack of Auto Fill. Only occupied slots are kept, and
// people, members and activities by identifier, so that a long run's stack stays small and a
// restore never follows a pointer to something deleted since.
struct TSlotsBackup {
    struct TOccupantState {
        int PersonID = 0;
        int MemberID = 0; // 0: no role member
        int ActivityID = 0; // 0: no activity
        int Number = 0;
        quint8 Flags = 0;
    };
    struct TSlotState {
        int Index = 0;
        double Date = 0;
        const void* Event = nullptr; // identifies the slot's event, never dereferenced
        int First = 0;
        int Count = 0;
    };
    int SlotCount = 0;
    std::vector<TSlotState> Slots;
    std::vector<TOccupantState> Occupants;
    // Reasons are rare: only the occupants that have one, by position in Occupants.
    std::vector<std::pair<int, QString>> Reasons;
};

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
    // Position in its list while the list remembers compatibilities (-1 otherwise); the list
    // checks it before trusting it.
    int PassIndex = -1;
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
    // The width of the role's grid column: the widest line of its caption and of its cells on
    // every visible date, lines being broken at "\r" and at lineSep, each measured by measure
    // (with the grid's font). Kept until the name format or the two-line setting changes, or
    // ResetColWidth.
    int MaxColWidth(QChar lineSep, TNameFormat format,
                    const std::function<int(const QString&)>& measure, bool TwoLineHeader);
    // Clears the cached column width here and in the role's groups.
    void ResetColWidth();

    QString ReportEventText() const;
    QString ReportCompatRolesText() const;

    // Target distribution and candidate lists for a build.
    // Rebuilds the build records and gives every candidate its share of the role's slots and
    // every member its target.
    void SetRoleMemberTargets();
    // enabled: IsEnabled() of each of RoleMembers, which the events of one build share.
    void CreateRoleEventMembers(TDatePattern* AEvent, const std::vector<char>& enabled);
    void DistributeFixedSlots(TRoleMember* rm, double ATargSlots);
    void DistributeNonFixedSlots(TRoleMember* rm, double ATargSlots);
    void ReportTargets();
    // Fresh targets and candidate lists for every open slot of the role (only ATimeSlot when
    // given). Always true.
    bool ResetPMarrays(TTimeSlot* ATimeSlot = nullptr);
    double SlotsAllocated() const;
    double SlotsRemaining() const;
    double AvgTargetSlots() const;
    double AvgMemberSlotRatio() const;
    // The association score of the role's schedule in the scheduling period; 0 when the role is
    // not scheduled.
    double ConstraintScore();
    void ClearCSCounters();

    void SaveExtra(TGlobalIO& io) override;
    void LoadExtra(TGlobalIO& io) override;
    void AfterLoad() override;
    void AssignFrom(TrvoCollectionItem* source) override;

    // Auto Fill: the Undo stack of the role's schedule, the state before a build at the bottom.
    std::vector<TSlotsBackup> UndoStack;
    void BackupTimeslots();
    // Pushes the schedule of this role made on a copy of the roster (its slots' events already
    // this roster's): each slot is found here by its date and event. Slots that cannot be found
    // are left out and logged.
    void AdoptBackup(TSlotsBackup backup);
    // Replaces the occupants of every slot by the top of the stack and pops it; the restored
    // occupants' usage is not counted here (the role list recounts once for all roles).
    bool RestoreTimeslots();

private:
    friend class TRoleList;
    std::vector<std::unique_ptr<TTimeSlotList>> fSaveTimeslots;
    TDatePattern* fPattern = nullptr;
    int fMaxColWidth = 0;
    TNameFormat fLastNameFormatUsed = nfPrefname;
    bool fShortColHeader = false;
    TDateArray fDates;
    // The dates' SameDayCompare keys, sorted, for the dates GetDates made last (fDatesMade).
    std::vector<double> fDateKeys;
    quint64 fDatesMade = 0;
    quint64 fDateKeysFor = 0;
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
    // After a file is read, before the people complete their load: each role's pattern becomes
    // a role pattern holding exceptions only (freed when none are left), unless it is used as
    // an event or another role took it first; then the role's link is dropped.
    void ResolvePatterns(TRoster& roster);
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
    // While a build runs, neither the roles' times nor their constraints change, and a build
    // asks Compatible the same questions many thousand times: the answers are kept from
    // RememberCompatibility(true) until RememberCompatibility(false).
    void RememberCompatibility(bool on);
    // False only when, while answers are remembered, no other role wishes (a positive strength)
    // to serve together with B at AEvent; true whenever that is not known.
    bool MayWishTogether(TRole* B, TDatePattern* AEvent) const;
    // The same for csAlways: false only when no other role must serve together with B.
    bool MayAlwaysTogether(TRole* B, TDatePattern* AEvent) const;
    // While answers are remembered, the other roles that can never serve with B at AEvent, in
    // list order; null when not remembering.
    const std::vector<TRole*>* NeverTogether(TRole* B, TDatePattern* AEvent) const;

    // Compatible(A, B, event) for one B and event with the remembered answers found once:
    // scoring asks it for many roles A in a row. A default column (no list) answers csNil and
    // may-wish.
private:
    struct TPassTable;

public:
    class TColumn {
    public:
        TColumn() = default;
        // Scoring asks this for every later turn of every candidate: an answer already in the
        // table is read here, without a call.
        TConstraintStrength operator()(TRole* A) const {
            if (fStrength != nullptr && A != fB && A != nullptr) {
                const int a = A->PassIndex;
                if (a >= 0 && a < fRoles && fOrder[a] == A) {
                    const signed char known = fStrength[std::size_t(a) * std::size_t(fRoles)];
                    if (known >= 0)
                        return TConstraintStrength(known);
                }
            }
            return Lookup(A);
        }
        bool MayWish() const;
        bool MayAlways() const;

    private:
        friend class TRoleList;
        TConstraintStrength Lookup(TRole* A) const;
        const TRoleList* fList = nullptr;
        TRole* fB = nullptr;
        TDatePattern* fEvent = nullptr;
        TPassTable* fTable = nullptr;
        int fIndex = -1;
        // The table's column of B, the roles in table order and their number.
        signed char* fStrength = nullptr;
        const TRole* const* fOrder = nullptr;
        int fRoles = 0;
    };
    TColumn ColumnFor(TRole* B, TDatePattern* AEvent) const;
    void ClearTestFlag();

    // Auto Fill: fill orders and the Undo stacks. Positions are RandomOrder values.
    // The role after NextItem by UniqueRandomOrder (ARandom) or UniqueFillOrder; NextItem null
    // starts at the smallest. False after the last.
    bool EnumerateFillOrder(TRole*& NextItem, bool ARandom) const;
    void RandomizeOrder();
    void AvgMemberSlotRatioOrder();
    void SaveOrder();
    void MutateOrder();
    void SwapOrder(int AFrom, int ATo);
    int RandomSwap(int AFrom, int MaxDiff, int AMax, int NotThis);
    // The role whose RandomOrder is AOrder, or null.
    TRole* ByRandOrder(int AOrder) const;
    int BuildCount() const;
    void BackupTimeslots();
    // One step back for every role that has a backup; the usage is recounted and the cached
    // constraint score dropped.
    void RestoreTimeslots();
    bool CanUndo() const;

private:
    struct TCompatibilityKey {
        const TRole* A;
        const TRole* B;
        const TDatePattern* Event;
        bool operator==(const TCompatibilityKey&) const = default;
    };
    struct TCompatibilityHash {
        size_t operator()(const TCompatibilityKey& k) const {
            const std::hash<const void*> h;
            return h(k.A) ^ (h(k.B) * 31) ^ (h(k.Event) * 1000003);
        }
    };
    // One event's remembered answers, indexed by the roles' PassIndex.
    struct TPassTable {
        const TDatePattern* Event = nullptr;
        std::vector<signed char> Strength; // A * roles + B; -1 not asked yet
        std::vector<signed char> Wish;     // by B; -1 not known yet
        std::vector<signed char> Always;   // by B; -1 not known yet
        std::vector<std::unique_ptr<std::vector<TRole*>>> Never; // by B
    };
    int PassIndexOf(const TRole* role) const;
    TPassTable* PassTable(const TDatePattern* event) const;
    TConstraintStrength Answer(TRole* A, TRole* B, TDatePattern* AEvent) const;
    // Whether some other role's strength towards B at AEvent passes the test, remembered in
    // the table's array `known`; true when nothing is remembered.
    bool AnyOtherRole(TRole* B, TDatePattern* AEvent, std::vector<signed char> TPassTable::*known,
                      bool (*test)(TConstraintStrength)) const;
    bool fRemembering = false;
    int fPassRoles = 0;
    // The roles in list order when remembering began.
    std::vector<const TRole*> fPassOrder;
    mutable std::vector<std::unique_ptr<TPassTable>> fPassTables;
    mutable TPassTable* fLastTable = nullptr;
    mutable std::unordered_map<TCompatibilityKey, TConstraintStrength, TCompatibilityHash>
        fCompatibility;
};
