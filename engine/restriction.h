#pragma once

#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "domain/person.h"
#include "domain/role_member.h"
#include "engine/usage.h"
#include "foundation/captions.h"
#include "foundation/persist.h"

class TDatePattern;
class TEventGroup;
class TGlobalIO;
class TPerson;
class TRole;
class TRoleList;
class TRoleEvent;
class TRoleMember;
class TRoleOrGroup;
class TTimeSlot;

enum TRestrictionType : int { rtAtLeast, rtExactly, rtAtMost, rtAllorNone };

// "At least", "Exactly", "At most", "All or None".
QString RestrictionTypeCaption(TRestrictionType value);

// The person is a member of the household or group, directly or through a member household or
// group.
bool PersonInGroup(const TPerson* APerson, const TPerson* AGroup);

// How many members of a group of people may or must be in a slot (a valid event's rule) or
// on one occasion across roles (a global rule of the roster).
class TRestriction : public TrvoObject {
    TRVO_CLASS(TRestriction)

public:
    TRestriction();
    ~TRestriction() override;
    TRestriction(const TRestriction&) = delete;
    TRestriction& operator=(const TRestriction&) = delete;

    TPerson* Group = nullptr;
    TRestrictionType RestrictionType = rtAtLeast;
    int Count = 0;
    // Global rules only: the roles concerned; unassigned means all roles.
    std::unique_ptr<TRoleOrGroup> RoleOrRoleGroup;
    TDatePattern* Event = nullptr;
    TEventGroup* EventGroup = nullptr;

    QString FormattedName() const;
    // The rule within one slot that needs MaxRequired people.
    bool Violated(TPerson* APerson, int MaxRequired, TTimeSlot* ts) const;
    // The rule over one occasion, across the roster's roles.
    bool ViolatedEx(TPerson* APerson, TTimeSlot* ts) const;
    void AssignFrom(const TRestriction* Source);

    void LoadField(TGlobalIO& io) override;
    void SaveFields(TGlobalIO& io) override;
};

// What a role needs on one event (or, without an event, on every event without an entry of
// its own).
class TValidRoleEvent : public TrvoObject {
    TRVO_CLASS(TValidRoleEvent)

public:
    TValidRoleEvent();
    ~TValidRoleEvent() override;
    TValidRoleEvent(const TValidRoleEvent&) = delete;
    TValidRoleEvent& operator=(const TValidRoleEvent&) = delete;

    TDatePattern* Event = nullptr;
    int MinRequired = 1;
    int MaxRequired = 1;
    std::vector<std::unique_ptr<TRestriction>> Restrictions;
    bool TreatGroupAsUnit = false;
    int Consecutive = 1;
    TConsecutiveUnits ConsecutiveUnits = cuTimes;
    bool EnforceConsecutive = false;
    double TargetPC = 0;
    bool RoundRobin = false;
    bool AutoNumber = false;
    bool Secondary = false;
    TCost Cost;
    QString ReminderMessage;
    QString ReminderAttachment;
    // The role that last looked this entry up.
    TRole* TempRole = nullptr;

    void AssignFrom(const TValidRoleEvent* Source);
    bool Matches(const TValidRoleEvent* vre) const;
    QString AsText() const;
    QString RestrictionString() const;
    // Appends a new restriction and returns it.
    TRestriction* AddRestriction();
    // Drops every restriction about that group of people.
    void RemoveRestrictionsFor(TPerson* APerson);

    void LoadField(TGlobalIO& io) override;
    void SaveFields(TGlobalIO& io) override;
};

// The compatibility of two roles, for one event or for all.
class TRoleConstraint : public TrvoCollectionItem {
    TRVO_CLASS(TRoleConstraint)

public:
    explicit TRoleConstraint(TrvoCollection* collection = nullptr);

    TRole* Role[2] = {nullptr, nullptr};
    TDatePattern* Event = nullptr;
    TConstraintStrength CompatibleStrength = csNil;

    // Sets both roles and renames the constraint after them.
    void SetRoles(TRole* Role1, TRole* Role2);
    // First role's name, ",", second role's name; "Nil" for a missing role.
    void UpdateName();
    bool Matches(TRole* Role1, TRole* Role2, TDatePattern* AEvent) const;
    TRole* OtherRole(TRole* ARole) const;

    void AssignFrom(TrvoCollectionItem* Source) override;
    void LoadExtra(TGlobalIO& io) override;
    void SaveExtra(TGlobalIO& io) override;
    void AfterLoad() override;
};

// A usage or constraint score at or below this bars a candidate.
inline constexpr double kExcludedScore = -100000;
// The usage score of a spare member without a fixed usage: usable, but below everyone else.
inline constexpr double kSpareScore = -99995;

// A build candidate: one role member on one event of the role, with its share of the event's
// slots, its own usage and its scores.
class TRoleEventMember {
public:
    TRoleEventMember() = default;
    TRoleEventMember(const TRoleEventMember&) = delete;
    TRoleEventMember& operator=(const TRoleEventMember&) = delete;

    // What scoring a candidate reads and writes comes first, within one cache line of the
    // start: every slot of a build scores its few hundred candidates, most of them only to
    // find them still barred.
    TRoleMember* RoleMember = nullptr;
    TRoleEvent* MyRoleEvent = nullptr;
    // The pass (TUsage::GrowthEpoch()) in which its member's count limit barred the
    // candidate, until that count falls (TRoleMember::CountFell); and whether its person had
    // no partner who must serve with it (an association of strength csAlways) then, which
    // cannot change within a pass.
    quint64 BarredEpoch = 0;
    // Given by the first list that owns the candidate (its record's), and kept for its life.
    int Serial = -1;
    int RemainingEventsCount = 0;
    double UScore = 0;
    double CScore = 0;
    bool IsMandatory = false;
    bool BarredWithoutPartners = false;
    TEventPriority EventPriority = epMedium;
    int PossibleEventsCount = 0;
    double TargetPC = 0;
    double FLastSelDate = 0;
    double TargetSlotCount = 0;
    TUsage Usage;
    bool StillBarred() const {
        return BarredEpoch != 0 && BarredEpoch == TUsage::GrowthEpoch();
    }

    double LastSelDate() const { return FLastSelDate; }
    // Also the role member's.
    void SetLastSelDate(double value);
    // The role member's person, or null.
    // Inline: candidate lists are scanned by person after every placement.
    TPerson* Person() const { return RoleMember ? RoleMember->Person() : nullptr; }

    // Own usage, then the role member's.
    void IncrementUsage(TTimeSlot* slot);
    void DecrementUsage(TTimeSlot* slot);
    double UsagePercent();
    double TargetDeficit();
    double Score() const;
};

// Build candidates. A build record owns its candidates; a slot's possible members only refer
// to candidates owned elsewhere.
class TREMList {
public:
    explicit TREMList(bool ownsItems);
    ~TREMList();
    TREMList(const TREMList&) = delete;
    TREMList& operator=(const TREMList&) = delete;

    bool OwnsItems() const { return fOwnsItems; }
    // An owning list takes the candidate over.
    void Add(TRoleEventMember* item) {
        if (item == nullptr)
            return;
        if (fOwnsItems) {
            Number(item);
        } else {
            Tally(item, +1);
            NoteRecord(item->MyRoleEvent);
        }
        fItems.push_back(item);
    }
    // Fills an empty list that owns nothing with candidates of one record, in the given order
    // of their places, each that offer(place) lets in. A record numbers its candidates once
    // each, below serialBound, so every count is 1: a pass fills every slot's list this way.
    template <class TOffer>
    void FillOf(const TRoleEvent* record, std::span<TRoleEventMember* const> candidates,
                std::span<const int> serials, int serialBound, std::span<const int> order,
                TOffer&& offer) {
        Q_ASSERT(!fOwnsItems && fItems.empty() && fWithdrawn.empty() && fCountsKept &&
                 fRecord == nullptr);
        if (fCounts.size() < std::size_t(serialBound))
            fCounts.resize(std::size_t(serialBound), 0);
        fItems.reserve(order.size());
        for (const int place : order) {
            if (!offer(place))
                continue;
            Q_ASSERT(candidates[std::size_t(place)]->MyRoleEvent == record &&
                     candidates[std::size_t(place)]->Serial == serials[std::size_t(place)] &&
                     serials[std::size_t(place)] < serialBound);
            fCounts[std::size_t(serials[std::size_t(place)])] = 1;
            fItems.push_back(candidates[std::size_t(place)]);
        }
        if (!fItems.empty())
            fRecord = record;
    }
    // Takes the candidate out (destroying it in an owning list); unknown ones are ignored.
    void Remove(TRoleEventMember* item);
    void Delete(int index);
    // Takes the item at index out but leaves its place empty (null) so that the places of the
    // others stay; Compact closes the gaps, keeping the order. For a list that owns nothing.
    void Vacate(int index) {
        Q_ASSERT(!fOwnsItems);
        Settle();
        if (index >= 0 && index < Count() && fItems[std::size_t(index)]) {
            Tally(fItems[std::size_t(index)], -1);
            fItems[std::size_t(index)] = nullptr;
        }
    }
    void Compact();
    void Clear();
    // How often a list that owns nothing holds item, as far as its counts can tell without a
    // search: when all its items come from item's record, whose numbers are unique.
    enum class THolding { None, Once, Unknown };
    THolding Holding(const TRoleEventMember* item) const {
        return item ? Holding(item->MyRoleEvent, item->Serial) : THolding::Unknown;
    }
    // The same for the item of that record and serial.
    THolding Holding(const TRoleEvent* record, int serial) const {
        if (fOwnsItems || !fCountsKept || fMixed || serial < 0 ||
            (record != fRecord && fRecord != nullptr))
            return THolding::Unknown;
        const unsigned count = std::size_t(serial) < fCounts.size() ? fCounts[serial] : 0;
        return count == 0 ? THolding::None : count == 1 ? THolding::Once : THolding::Unknown;
    }
    void PrefetchHolding(int serial) const {
        if (serial >= 0 && std::size_t(serial) < fCounts.size())
            __builtin_prefetch(fCounts.data() + serial);
    }
    // Takes out the first occurrence of an item held once (see Holding) without searching
    // for its place: the list closes up when it is next read. Slots lose candidates after
    // every placement of a build, most of them in lists nobody reads before the next
    // removal. False, and nothing done, when the list cannot tell that it holds item once.
    bool Withdraw(TRoleEventMember* item) {
        if (Holding(item) != THolding::Once)
            return false;
        fCounts[std::size_t(item->Serial)] = 0;
        fWithdrawn.push_back(item);
        return true;
    }
    TRoleEventMember* Find(TRoleMember* rm) const;
    TRoleEventMember* FindPerson(TPerson* APerson) const;
    int IndexOf(const TRoleEventMember* item) const;
    // Each withdrawn item still has its one place until the list closes up.
    int Count() const { return static_cast<int>(fItems.size() - fWithdrawn.size()); }
    TRoleEventMember* Items(int index) const {
        Settle();
        return fItems.at(index);
    }
    const std::vector<TRoleEventMember*>& Items() const {
        Settle();
        return fItems;
    }

private:
    void Settle() const {
        if (!fWithdrawn.empty())
            SettleWithdrawn();
    }
    void SettleWithdrawn() const;
    void NoteRecord(const TRoleEvent* record) {
        if (fMixed)
            return;
        if (fRecord == nullptr)
            fRecord = record;
        fMixed = fRecord == nullptr || record != fRecord;
    }
    void Number(TRoleEventMember* item) {
        if (item->Serial < 0)
            item->Serial = fNextSerial++;
    }
    // Keeps the count of items per serial in a list that owns nothing; candidate lists are
    // made and emptied millions of times a build, so the common case stays here.
    void Tally(const TRoleEventMember* item, int change) {
        const int serial = item->Serial;
        if (fCountsKept && serial >= 0 && std::size_t(serial) < fCounts.size()) {
            unsigned char& count = fCounts[std::size_t(serial)];
            if (change > 0 ? count != 255 : count != 0) {
                count = static_cast<unsigned char>(count + change);
                return;
            }
        }
        TallyRare(item, change);
    }
    void TallyRare(const TRoleEventMember* item, int change);
    // What Holding reads comes first: a placement asks it of many slots' lists.
    // An owning list numbers its items as they come; a list that owns nothing counts the items
    // it holds by that number, so that IndexOf can tell at once that it holds no such item.
    std::vector<unsigned char> fCounts;
    // The record all items of a list that owns nothing come from, unless they are mixed.
    const TRoleEvent* fRecord = nullptr;
    bool fCountsKept = true;
    bool fMixed = false;
    bool fOwnsItems;
    int fNextSerial = 0;
    // Mutable for the withdrawn items, which leave when the list is next read.
    mutable std::vector<TRoleEventMember*> fItems;
    mutable std::vector<TRoleEventMember*> fWithdrawn;
};

// The derived requirements of one role on one event during a build, with its candidates.
class TRoleEvent {
public:
    TRoleEvent();
    TRoleEvent(const TRoleEvent&) = delete;
    TRoleEvent& operator=(const TRoleEvent&) = delete;

    TDatePattern* Event = nullptr;
    int NumRequired = 0;
    int Consecutive = 1;
    TConsecutiveUnits ConsecutiveUnits = cuTimes;
    bool EnforceConsecutive = false;
    int SlotCount = 0;
    double SlotsRemaining = 0;
    TREMList Members;
    double OCReduction = 1;
    bool RoundRobin = false;
    bool AutoNumber = false;
    bool Secondary = false;
    bool IsDefault = true;

    // Changes whenever a record gains or loses a candidate.
    static quint64 MembersVersion() { return fMembersVersion; }
    // A new candidate for rm; null when rm already has one.
    TRoleEventMember* AddMember(TRoleMember* rm);
    // For a caller that knows rm is not among the candidates yet.
    TRoleEventMember* AddNewMember(TRoleMember* rm);
    void RemoveMember(TRoleMember* rm);
    int EventCount() const;
    double SlotMemberRatio() const;
    double SlotsAllocated() const { return SlotCount - SlotsRemaining; }
    // End of a consecutive run starting on ADate; 0 when the run is counted in occurrences.
    double EndDate(double ADate) const;
    // The candidates of one person, searched after every placement of a build. The index
    // follows AddMember and RemoveMember; a member given another person needs a new record,
    // which every build makes anyway.
    std::span<TRoleEventMember* const> CandidatesOf(const TPerson* person);
    // The same candidates with their serials, which spare a read of each candidate.
    struct TCandidates {
        std::span<TRoleEventMember* const> Members;
        const int* Serials;
    };
    TCandidates CandidatesWithSerialsOf(const TPerson* person);
    // Members.Find(rm), through the index by person.
    TRoleEventMember* MemberOf(TRoleMember* rm);
    // Members.FindPerson(person), through the index by person: the first of the person's
    // candidates in list order (the index keeps that order among one person's candidates).
    TRoleEventMember* FirstCandidateOf(const TPerson* person) {
        if (person == nullptr)
            return nullptr;
        const std::span<TRoleEventMember* const> candidates = CandidatesOf(person);
        return candidates.empty() ? nullptr : candidates.front();
    }
    // The candidates that are households or groups, under the same index.
    std::span<TRoleEventMember* const> GroupCandidates();

private:
    // The candidates ordered by person with their serials, and where each person's begin:
    // a table open by the person's address, searched after every placement of a build.
    std::vector<TRoleEventMember*> fByPerson;
    std::vector<int> fSerials;
    struct TPersonEntry {
        const TPerson* Person = nullptr;
        int First = 0;
        int Count = 0;
    };
    std::vector<TPersonEntry> fTable;
    std::size_t fTableMask = 0;
    TPersonEntry fNoPerson;
    std::vector<TRoleEventMember*> fGroups;
    bool fByPersonValid = false;
    // TRoleMember::PersonChanges() when the index was made.
    quint64 fIndexedAtPersonChanges = 0;
    // Per thread, as the records of each Auto Fill worker's roster belong to its thread.
    static inline thread_local quint64 fMembersVersion = 1;
    static std::size_t TableIndex(const TPerson* person) {
        return std::size_t((quintptr(person) >> 4) * 0x9E3779B97F4A7C15ull >> 32);
    }
    const TPersonEntry& EntryOf(const TPerson* person);
    void IndexByPerson() {
        if (!fByPersonValid || fByPerson.size() != std::size_t(Members.Count()))
            Reindex();
    }
    void Reindex();
};

// The build records of a role, one per event.
class TRoleEventList {
public:
    TRoleEventList() = default;
    ~TRoleEventList();
    TRoleEventList(const TRoleEventList&) = delete;
    TRoleEventList& operator=(const TRoleEventList&) = delete;

    // Grows whenever any list gains, loses or drops records, so that a slot can keep the record
    // it found. A record's Event must not change once the record is in a list.
    static quint64 Version() { return fVersion; }

    // Takes the record over.
    TRoleEvent* Add(std::unique_ptr<TRoleEvent> item);
    void Remove(TRoleEvent* item);
    void Clear();
    TRoleEvent* Find(TDatePattern* Event) const;
    int Count() const { return static_cast<int>(fItems.size()); }
    TRoleEvent* Items(int index) const { return fItems.at(index).get(); }
    const std::vector<std::unique_ptr<TRoleEvent>>& Items() const { return fItems; }

private:
    void RebuildEvents() const;
    std::vector<std::unique_ptr<TRoleEvent>> fItems;
    // The records' events, in the same order.
    mutable std::vector<TDatePattern*> fEvents;
    // Per thread, as the records of each Auto Fill worker's roster belong to its thread.
    static inline thread_local quint64 fVersion = 1;
};

// A person's candidates in every build record of the roles the person is a member of, each
// record's in the order of its index by person; found again only after the records change.
// A placement looks for the candidates of the people related to the one placed in each slot
// at that time, and most of those slots belong to the same few records. The records come in
// the order of their addresses, so that one record's candidates are found by a search.
const std::vector<TPerson::TBuildCandidate>& RebuildCandidatesOf(TPerson* person);
inline const std::vector<TPerson::TBuildCandidate>& BuildCandidatesOf(TPerson* person) {
    if (person->BuildCandidatesFor ==
        std::pair<quint64, quint64>{TRoleEventList::Version(), TRoleEvent::MembersVersion()})
        return person->BuildCandidates;
    return RebuildCandidatesOf(person);
}
// Finds the candidates of every one of people at once, as BuildCandidatesOf would find each
// person's when first asked: a pass makes new records, and a person at a time reads them
// through their indexes in no order memory likes. The records of roles are read here one after
// another instead.
void PrimeBuildCandidates(TPersonList& people, TRoleList& roles);
// The roles of the person's memberships, each once, in the order of the memberships, as
// BuildCandidatesOf found them: for a build, during which memberships stay as they are.
const std::vector<TRole*>& BuildRolesOf(TPerson* person);
// The person's candidates of one record, as BuildCandidatesOf has them.
inline std::span<const TPerson::TBuildCandidate> BuildCandidatesIn(TPerson* person,
                                                                   const TRoleEvent* record) {
    const std::vector<TPerson::TBuildCandidate>& all = BuildCandidatesOf(person);
    const auto first = std::lower_bound(
        all.begin(), all.end(), record, [](const TPerson::TBuildCandidate& c, const TRoleEvent* r) {
            return std::less<const TRoleEvent*>()(c.Record, r);
        });
    auto last = first;
    while (last != all.end() && last->Record == record)
        ++last;
    return {first, last};
}
