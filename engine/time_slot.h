#pragma once

#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "domain/date_rec.h"
#include "engine/restriction.h"
#include "foundation/debug_log.h"
#include "foundation/persist.h"
#include "foundation/utils.h"
#include "foundation/settings.h"

class TActivity;
class TDatePattern;
class TGlobalIO;
class TOccupant;
class TPerson;
class TRole;
class TRoleMember;
struct TSlotScoring;
class TTimeSlot;
class TTimeSlotList;

// The engine context: process-wide values that steer the availability tests. Whoever sets one
// clears it again before returning.

// Reasons are collected while this is on.
bool ExplainMode();
void SetExplainMode(bool value);
// The slot and occupant under re-check (set together): that occupant does not count as
// occupying its own slot.
TTimeSlot* RecheckSlot();
TOccupant* RecheckOccupant();
void SetRecheck(TTimeSlot* slot, TOccupant* occupant);
// An existing occupant is being re-tested, or a person placed into a further slot of a run.
bool RecheckMode();
void SetRecheckMode(bool value);
// Schedule editing by hand: removals ignore locks, and every change renumbers the occupants.
bool ManualEditMode();
void SetManualEditMode(bool value);

// A date-time rounded as SameDayCompare rounds it: two values that compare as the same moment
// there have equal keys here.
inline double SameDayKey(double date) {
    return SameDayRound(date);
}

// One person placed in a time slot.
class TOccupant : public TrvoObject {
    TRVO_CLASS(TOccupant)

public:
    TOccupant() = default;
    TOccupant(const TOccupant&) = delete;
    TOccupant& operator=(const TOccupant&) = delete;

    TPerson* Person = nullptr;
    TRole* MyRole = nullptr;
    TTimeSlot* MyTimeSlot = nullptr;
    TRoleMember* RoleMember = nullptr;
    bool Reminded = false;
    bool Locked = false;
    bool WasLocked = false;
    TActivity* Activity = nullptr;
    bool PreAssigned = false;
    QString Reason;
    int Number = 0;

    // "L", "R", "P" for locked, reminded, preassigned.
    QString Flags() const;
    void SetFlags(const QString& value);
    // Re-tests the person's availability for the slot; the reason goes to Reason.
    bool Available();
    double EffectiveRate(TTimeSlot* slot) const;
    // The member shows the household's or group's members instead of its name.
    bool ExpandGroup() const;
    // Copies everything but the slot.
    void AssignFrom(const TOccupant* source);

    void LoadField(TGlobalIO& io) override;
    void SaveFields(TGlobalIO& io) override;
};

// One cell of the schedule: one role on one occurrence of one event.
class TTimeSlot : public TrvoCollectionItem {
    TRVO_CLASS(TTimeSlot)

    // What a placement reads of each of the dozens of other slots it visits comes first, next
    // to the candidate list (and the item's own fields before it): a few neighbouring cache
    // lines of the object instead of six scattered ones.
    double FSlotDate = 0;
    double fSlotDateKey = 0;
    // SameDayKey of the slot's end, set while its list's spans are frozen (durations do not
    // change then): a placement asks it of every slot it visits.
    double fFrozenEndKey = 0;
    TDatePattern* FMyEvent = nullptr;
    // The record RoleEvent last found, for the role, event and records version it was found at.
    TRoleEvent* fRecord = nullptr;
    const TRole* fRecordRole = nullptr;
    const TDatePattern* fRecordEvent = nullptr;
    quint64 fRecordVersion = 0;
    // The role last found as the owner of the slot's list: the cast is costly and the owner
    // rarely changes, so it is redone only when the owner is another object.
    mutable const TrvoBase* fRoleOwner = nullptr;
    mutable TRole* fRole = nullptr;
    mutable const TrvoCollection* fListSeen = nullptr;
    mutable TTimeSlotList* fList = nullptr;

public:
    explicit TTimeSlot(TrvoCollection* collection = nullptr);
    ~TTimeSlot() override;

    // 0: the event's duration applies.
    double DurationHours = 0;
    // Candidates still allowed in this slot during a build; owned by the role's build records.
    TREMList PossibleMembers{false};
    double FConstraintScore = 0;
    std::vector<std::unique_ptr<TOccupant>> Occupants;
    bool Allocated = false;
    QString EventName;
    // Fetches what a visit of a placement reads (see above) ahead of the visit.
    void PrefetchVisit() const {
        const char* from = reinterpret_cast<const char*>(this);
        const char* to = reinterpret_cast<const char*>(&PossibleMembers + 1);
        for (const char* p = from; p < to; p += 64)
            __builtin_prefetch(p);
    }

    // Set while a personal profile is written: only that person's turns are saved.
    static TPerson* ProfilePerson;

    // Identity and display.
    double SlotDate() const { return FSlotDate; }
    // SameDayKey of the slot date, kept with it: slot searches compare it many times a pass.
    double SlotDateKey() const { return fSlotDateKey; }
    void SetSlotDate(double x);
    QString ViewName() const override;
    QString SortName() const;
    QString SortNameDateOnly() const;
    TDateRec AsDateRec();
    double SlotHours();
    bool SameEventAs(TTimeSlot* other);
    bool CanEdit();
    bool InPlanningHorizon() const;
    bool InSchedulingPeriod() const;

    // Event and requirements.
    TDatePattern* GetMyEvent() { return FMyEvent ? FMyEvent : FindMyEvent(); }
    TDatePattern* MyEvent() { return GetMyEvent(); }
    // The event as it stands, without looking it up.
    TDatePattern* GetMyEventIfSet() const { return FMyEvent; }
    // Sets the event and its name without renaming the slot.
    void SetMyEvent(TDatePattern* value);
    TRole* MyRole() const {
        const TrvoCollection* list = Collection();
        const TrvoBase* owner = list ? list->Owner() : nullptr;
        return owner == fRoleOwner ? fRole : CastRole(owner);
    }
    int TargetRequired();
    int MinTargetRequired();
    bool TreatGroupAsUnit();
    bool EnforceConsecutive();
    int Consecutive();
    // The role's requirements entry for the slot's event, else its default entry.
    TValidRoleEvent* ValidEvent();
    // The role's build record for the slot's event, or null. Asked many times per placement:
    // the answer is kept until the records, the slot's role or its event change.
    TRoleEvent* RoleEvent() {
        if (fRecordVersion == TRoleEventList::Version() && fRecordEvent == FMyEvent &&
            FMyEvent != nullptr && fRecordRole == MyRole())
            return fRecord;
        return FindRoleEvent();
    }
    int Bodies(TPerson* APerson);
    int ActualOccupants();
    int ActualPossibleMembers();
    // ActualPossibleMembers() > n, counting only as far as needed.
    bool MorePossibleMembersThan(int n);

    // Occupants.
    int OccupantCount();
    TOccupant* FindOccupant(TPerson* APerson) const;
    int OccupantIndex(TPerson* APerson) const;
    int OccupantIndex(TRoleMember* rm) const;
    bool IsOccupant(TPerson* APerson) const;
    int OccupantsInGroup(TPerson* AGroup) const;
    bool RelatedEntity(TPerson* APerson) const;
    TOccupant* NewOccupant(TRoleMember* rm, TPerson* APerson);
    // The one way a person enters a slot: keeps the person's slots and the usage in step.
    TOccupant* AddOccupantRM(TRoleEventMember* rem, TRoleMember* rm, const QString& caller,
                             TPerson* APerson);
    TOccupant* AddOccupant(TPerson* APerson);
    // Puts back, marks and all, an occupant that an edit now being taken back removed. Nothing
    // may refuse it (its member may have been disabled since it came in) and it brings no
    // follow-on turn; the usage counts it as a placement does. Null when already an occupant.
    TOccupant* ReinstateOccupant(const TOccupant& saved);
    void RemoveOccupant(int index, bool AddPM = true, bool ForceRemoval = false);
    void RemoveOccupant(TOccupant* oc, bool AddPM = true, bool ForceRemoval = false);
    void RemoveOccupant(TPerson* APerson, bool AddPM = true, bool ForceRemoval = false);
    void RemoveOccupant(TRoleMember* rm, bool AddPM = true, bool ForceRemoval = false);
    void ClearOccupants();
    bool GetOccLock(TPerson* APerson) const;
    void SetOccLock(TPerson* APerson, bool value);
    bool GetOccRem(TPerson* APerson) const;
    void SetOccRem(TPerson* APerson, bool value);
    void SetOccupantsLastSelDate();
    void RefreshUsage();
    void AutoNumberOccupants();
    QString OccupantsAsText(TNameFormat ANameFormat, bool UseLockChar, bool Expand,
                            bool UseRoleSuffix, TPerson* FilterPerson);
    QString SortedOccupantIDs() const;

    // Possible members.
    void AddPossibleMember(TRoleEventMember* rem);
    void RemovePossibleMember(int index, const QString& caller);
    void RemovePossibleMember(TRoleEventMember* rem, const QString& caller);
    // Removes the first candidate whose person is related to APerson.
    void RemovePossibleMember(TPerson* APerson, const QString& caller);
    // Removes the first candidate who is one of people.
    void RemoveFirstOf(const std::vector<TPerson*>& people, const QString& caller);
    bool IsPossibleMember(TRoleEventMember* rem) const;
    bool IsPossibleMember(TRoleMember* rm) const;
    bool IsPossibleMember(TPerson* APerson) const;
    void UpdatePossibleMemberArrays(const QString& caller, TPerson* APerson);

    // Scoring of candidates during a build. A score at or below kExcludedScore bars a candidate.
    // SlotsAllocated is the slot's position in the pass; it does not enter the scores.
    double CalcUScore(TRoleEventMember* pm, double SlotsAllocated = 0);
    double CalcCScore(TRoleEventMember* pm, bool& isMandatory);
    // The isMandatory answer of CalcCScore alone: a companion who must serve with the candidate
    // already serves at this time, or the candidate's other role at this time must go along.
    bool MandatoryFor(TRoleEventMember* pm);
    // Stores both scores on pm, or takes pm out of the possible members.
    // index: pm's place among PossibleMembers when the caller knows it (saves a search when the
    // candidate goes).
    void AssignScore(TRoleEventMember* pm, double SlotsAllocated, int index = -1);
    // The candidate can serve the whole consecutive run that starts here (always true unless
    // the run is enforced).
    bool IsConsecutiveOK(TRoleEventMember* rem);
    // The constraint score of a placed member in the finished schedule; counts rm's CSCounter.
    double CalcCScoreFinal(TRoleMember* rm);
    // Sum of CalcCScoreFinal over the occupants that have a role member.
    double GetConstraintScore();

    // Member selection, called by the build pass for each slot after the candidate lists are
    // reset: SelectMember places the best candidate (the whole consecutive run, with the
    // companions that must or should come along) and returns true while it is worth calling
    // again; the pass calls it while the slot has fewer heads than its minimum, then calls
    // EndSelection once.
    bool SelectMember(double SlotsAllocated);
    void EndSelection();
    // Places rm's person into ts (this slot or a later slot of a run) with the people who must
    // serve along; strict: nothing is placed when one of them cannot be. Null when not placed.
    TOccupant* AddOccupantEx(TTimeSlot* ts, TRoleEventMember* rem, bool strict, TRoleMember* rm);
    // Companions at this occasion: partners by personal association, and the person's other
    // roles by role compatibility, of exactly AStrength. True when the wish is met.
    bool AddRelatedPersons(TPerson* APerson, TConstraintStrength AStrength, bool CheckOnly);
    bool CanAddRelatedPersons(TPerson* APerson, TConstraintStrength AStrength) {
        return AddRelatedPersons(APerson, AStrength, true);
    }
    bool RemoveRelatedPersons(TPerson* APerson, TConstraintStrength AStrength);
    bool AddToRelatedRoles(TPerson* APerson, TConstraintStrength AStrength, bool CheckOnly);
    bool CanAddToRelatedRoles(TPerson* APerson, TConstraintStrength AStrength) {
        return AddToRelatedRoles(APerson, AStrength, true);
    }
    bool RemoveRelatedRoles(TPerson* APerson, TConstraintStrength AStrength);

    void AssignFrom(TrvoCollectionItem* Source) override;
    void LoadExtra(TGlobalIO& io) override;
    void SaveExtra(TGlobalIO& io) override;
    void AfterLoad() override;

    // True while the slot is being destroyed, so that usage lets go of it whatever its date.
    bool Destroying() const { return fDestroying; }

private:
    // The bookkeeping of a candidate the slot has just let go: millions a build, nearly all
    // without a log to write.
    void PossibleMemberRemoved(TRoleEventMember* rem, const QString& caller) {
        rem->RemainingEventsCount = std::max(0, rem->RemainingEventsCount - 1);
        if (DebugLogKept())
            LogPossibleMemberRemoved(rem, caller);
    }
    void LogPossibleMemberRemoved(TRoleEventMember* rem, const QString& caller);
    // The event of a slot that does not know it yet, found from its name or its date.
    TDatePattern* FindMyEvent();
    // Remembers the role owning the slot's list, when that owner has changed.
    TRole* CastRole(const TrvoBase* owner) const;
    friend class TTimeSlotList;
    // The slot's list; the cast is redone only when the slot is in another collection.
    TTimeSlotList* OwnerList() const {
        const TrvoCollection* list = Collection();
        return list == fListSeen ? fList : CastList(list);
    }
    TTimeSlotList* CastList(const TrvoCollection* list) const;
    void DecrementUsageFor(TOccupant* oc);
    void IncrementUsageFor(TPerson* APerson, TRoleMember* rm, TRoleEventMember* rem);

    TRoleEvent* FindRoleEvent();
    // Set by SelectMember while it scores the candidates.
    const TSlotScoring* fScoring = nullptr;
    bool fDestroying = false;
};

// The time slots of one role.
class TTimeSlotList : public TrvoCollectionOf<TTimeSlot> {
public:
    explicit TTimeSlotList(TrvoBase* owner = nullptr,
                           const QString& xmlTag = QStringLiteral("TimeSlots"));
    ~TTimeSlotList() override;

    TRole* MyRole() const;

    // Only slots inside the planning horizon.
    bool Enumerate(int& hEnum, TTimeSlot*& NextItem);
    // Only slots inside the planning horizon on one of the roster's active dates.
    bool EnumerateAvailable(int& hEnum, TTimeSlot*& NextItem);
    // An empty APattern matches any event.
    TTimeSlot* FindSlot(double ADateTime, const QString& APattern) const;
    TTimeSlot* GetSlot(const TDateRec& ADateRec) const;
    TTimeSlot* SlotBySlot(TTimeSlot* ATimeSlot) const;
    // The slot at that moment (compared as SameDayKey does) for that event.
    TTimeSlot* FindSlotOf(double ADateTime, const TDatePattern* AEvent) const;
    TTimeSlot* AddTimeslot(const TDateRec& ADateRec);
    void ClearCells(double ADate, bool Before);
    void AssignFrom(TrvoCollection* Source) override;
    // Writes only the slots that have occupants or are disabled.
    void Save(TGlobalIO& io) override;

    // During a build no slot changes its date or length: the longest slot then bounds which
    // slots can overlap a given time, so that a placement looks only at slots near its date.
    // Any slot added, removed or moved in time forgets the bound until the next freeze.
    void FreezeSpans();
    void ThawSpans() { fSpanBound = -1; }
    bool SpansFrozen() const { return fSpanBound >= 0; }
    // With the spans frozen: the slots that may overlap [startKey, endKey) (SameDayKey values),
    // in date order; each still needs the exact test.
    std::span<TTimeSlot* const> MayOverlap(double startKey, double endKey) const;

protected:
    void ItemAdded(TrvoCollectionItem* item) override;
    void ItemRemoved(TrvoCollectionItem* item) override;

private:
    friend class TTimeSlot;
    // False when the slot was not in the index.
    bool UnindexSlot(TTimeSlot* slot);
    void IndexSlot(TTimeSlot* slot);
    // Of the indexed slots that pass the test, the first in list order.
    template <class TTest> TTimeSlot* FirstByKey(double key, TTest test) const;

    // Every slot, ordered by SlotDateKey (and by arrival among equal keys), and the keys
    // themselves in the same order, so that a search reads one array instead of each slot.
    std::vector<TTimeSlot*> fByDate;
    std::vector<double> fByDateKeys;
    // The range of fByDate whose keys are key.
    std::pair<std::size_t, std::size_t> KeyRange(double key) const;
    // Longest SlotDateKey span of a slot while frozen, else negative.
    double fSpanBound = -1;
};
