#pragma once

#include <QString>
#include <memory>

#include "foundation/persist.h"

class TDatePattern;
class TGlobalIO;
class TPerson;
class TRole;
class TTimeSlot;
class TUsageTarget;

// One person (individual, household or group) who may fill one role, for all the role's events
// or for one event, with the member's own settings in that role.
class TRoleMember : public TrvoCollectionItem {
    TRVO_CLASS(TRoleMember)

public:
    explicit TRoleMember(TrvoCollection* collection = nullptr);
    ~TRoleMember() override;

    // Setting the person or the event rebuilds the member's name.
    TPerson* Person() const { return fPerson; }
    void SetPerson(TPerson* value);
    TDatePattern* Event() const { return fEvent; }
    void SetEvent(TDatePattern* value);

    std::unique_ptr<TUsageTarget> UsageTarget;
    double EnforcedBreakHrs = 0;
    TDatePattern* NextEvent = nullptr;
    bool Spare = false;
    bool Trainee = false;
    // Patterns of the roster's Absences and Preassignments that belong to this member.
    TDatePattern* Absence = nullptr;
    TDatePattern* Preassignment = nullptr;
    bool OnlyPreassigned = false;
    bool ExpandGroups = false;
    double StartDate = 0;
    double LastSelDate = 0;
    double TargetPriSlots = 0;
    int CSCounter = 0;
    QString ReasonNotAvailable;

    // Set while a personal profile is written for one person: only that person's members
    // write their lines.
    static TPerson* ProfileSavePerson;

    bool PreAssigned() const { return Preassignment != nullptr; }
    bool UseFixedUsage() const;
    void SetUseFixedUsage(bool value);
    bool IsEnabled() const;
    // The role owning the member's list; the cast is redone only when that owner changes.
    TRole* MyRole() const {
        const TrvoCollection* list = Collection();
        const TrvoBase* owner = list != nullptr ? list->Owner() : nullptr;
        return owner == fRoleOwner ? fRole : CastRole(owner);
    }
    QString ViewName() const override;
    QString ListBoxTitle(int AType) const;
    QString ReportUsage() const;
    QString ReportEventText() const;
    bool AvailableForEventRM(TDatePattern* AEvent) const;
    bool EventEnabled() const;
    int StartDateDiff() const;
    // Rebuilds the name from the person and the event, and renames the absence pattern.
    void RebuildName();

    // Usage measures; R is the role's SlotCount.
    double CalcTargetSlots() const;
    double UsagePercent() const;
    double TargetPercent() const;
    double UsageError() const;
    double TargetDeficit() const;
    void AdjustTarget(double NewTarget);
    double Evenness() const;
    void IncrementUsage(TTimeSlot* slot);
    void DecrementUsage(TTimeSlot* slot);
    bool UsageExceededx(TTimeSlot* slot, int Consecutive);
    // The part of UsageExceededx that does not depend on the slot: a member without fixed
    // usage at its count limit.
    bool CountLimitReached(int Consecutive);
    // Called during a pass when the member's count may have fallen.
    void CountFell();
    int PossibleEventsCount() const;
    int RemainingEventsCount() const;

    // The availability test; in explain mode ReasonNotAvailable says why not.
    bool AvailableRM(TTimeSlot* ATimeSlot);
    void SetPreassignments(bool DeleteAll);

    void SaveExtra(TGlobalIO& io) override;
    void LoadExtra(TGlobalIO& io) override;
    void AfterLoad() override;
    bool CanSave() override;
    void AssignFrom(TrvoCollectionItem* source) override;

    // Grows whenever any member's person changes, so that an index of members by person can
    // tell whether it still holds every member under its person.
    static quint64 PersonChanges() { return fPersonChanges; }

private:
    // Per thread, as each Auto Fill worker's roster belongs to its thread.
    static inline thread_local quint64 fPersonChanges = 0;
    TPerson* fPerson = nullptr;
    TDatePattern* fEvent = nullptr;
    TRole* CastRole(const TrvoBase* owner) const;
    // The role last found as the owner of the member's list: the cast is costly and the owner
    // rarely changes, so it is redone only when the owner is another object.
    mutable const TrvoBase* fRoleOwner = nullptr;
    mutable TRole* fRole = nullptr;
};
