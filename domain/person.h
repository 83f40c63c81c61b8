#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <vector>

#include "domain/date_rec.h"
#include "foundation/captions.h"
#include "foundation/persist.h"
#include "foundation/settings.h"

class TGlobalIO;
class TAssociation;
class TCredentials;
class TDatePattern;
class TEventGroup;
class TFilter;
class TPersonList;
class TReachedPeople;
class TRole;
class TRoleGroup;
class TRoleMember;
class TRoleOrGroup;
class TRoleEvent;
class TRoleEventMember;
class TTimeSlot;
class TUsage;
class TUsageTarget;

enum THouseholdStatus : int {
    fsNone,
    fsMother,
    fsFather,
    fsSon,
    fsDaughter,
    fsGrandmother,
    fsGrandfather,
    fsAdultMale,
    fsAdultFemale
};

struct TPhone {
    QString Fixed;
    QString Fax;
    QString Mobile;
    // The numbers are not to be given out.
    bool Silent = false;
};

// One entry of a person's event list: the text is the priority text, ";" and the event's ID
// ("Medium priority;12").
struct TPersonEvent {
    QString Text;
    TDatePattern* Event = nullptr;

    TEventPriority Priority() const;

private:
    // Every build asks each member's priorities many times; the text is parsed again only when
    // it has changed.
    mutable QString fParsedText;
    mutable TEventPriority fParsed = epMedium;
};

// The slots a person serves in, in the order of placement, each with the slot's same-day key
// and role beside it: scoring compares every turn's date for every candidate, and reading them
// from arrays instead of from each slot is most of its speed on a large roster. A slot whose date
// changes gives its occupants' lists the new key (TTimeSlot::SetSlotDate).
class TPersonSlots {
public:
    using const_iterator = std::vector<TTimeSlot*>::const_iterator;
    using iterator = const_iterator;
    using value_type = TTimeSlot*;

    TPersonSlots() = default;
    TPersonSlots(std::initializer_list<TTimeSlot*> list);
    TPersonSlots& operator=(std::initializer_list<TTimeSlot*> list);

    const_iterator begin() const { return fSlots.begin(); }
    const_iterator end() const { return fSlots.end(); }
    auto rbegin() const { return fSlots.rbegin(); }
    auto rend() const { return fSlots.rend(); }
    std::size_t size() const { return fSlots.size(); }
    bool empty() const { return fSlots.empty(); }
    TTimeSlot* operator[](std::size_t i) const { return fSlots[i]; }
    const std::vector<TTimeSlot*>& Slots() const { return fSlots; }
    // Same-day keys, one per slot, in the same order.
    const std::vector<double>& Keys() const { return fKeys; }
    // The role of each slot when it was listed (a slot stays in its role's list).
    const std::vector<TRole*>& Roles() const { return fRoles; }
    // Whether some turn has the same-day key.
    bool HasKey(double key) const { return AnyKeyIn(fKeys, key); }
    // No early exit, so that the compiler can vectorise the comparisons: the lists are short
    // and scoring asks this for every candidate.
    static bool AnyKeyIn(const std::vector<double>& keys, double key) {
        bool any = false;
        for (double k : keys)
            any |= k == key;
        return any;
    }

    void push_back(TTimeSlot* slot);
    void clear();
    // Removes the first entry of the slot, if any.
    void Remove(TTimeSlot* slot);
    // The slot's date has changed.
    void Rekey(const TTimeSlot* slot);

    bool operator==(const std::vector<TTimeSlot*>& other) const { return fSlots == other; }

private:
    std::vector<TTimeSlot*> fSlots;
    std::vector<double> fKeys;
    std::vector<TRole*> fRoles;
};

// "Mother" .. "Grandfather"; empty for none and the two adult statuses.
QString HouseholdStatusText(THouseholdStatus value);

// Capitalisation of a typed first name: MARY-ANNE gives Mary-Anne, VAN DE BERG Van de Berg.
QString CapitaliseName(const QString& text);

// An individual, a household, a group or a comment line of the roster's people.
class TPerson : public TrvoCollectionItem {
    TRVO_CLASS(TPerson)

public:
    explicit TPerson(TrvoCollection* collection = nullptr);
    ~TPerson() override;

    // The people list that holds this entry, if any.
    TPersonList* People() const;

    // Names. The sort name (Name()) follows family name, preferred name and initials.
    const QString& FamilyName() const { return FFamilyName; }
    void SetFamilyName(const QString& value);
    const QString& PreferredName() const { return FPreferredName; }
    // Capitalised first.
    void SetPreferredName(const QString& value);
    const QString& Initials() const { return FInitials; }
    // Stored in upper case.
    void SetInitials(const QString& value);
    void SetNames(const QString& familyName, const QString& preferredName, const QString& initials);
    void SetComment(const QString& text);
    QString ViewName() const override;
    QString FormattedName(TNameFormat format) const;
    QString GridLabel() const;
    QString GridRoles(const TDateRec& aDateRec, const QString& lineSep, bool hidePrefix) const;
    QString ProperSortKey() const;

    // Households and groups.
    TPerson* GetHousehold() const;
    TPerson* Household() const { return GetHousehold(); }
    int HouseholdID() const { return FHouseholdID; }
    // Sets the stored ID only; the household is resolved from it on first use.
    void SetHouseholdID(int value);
    void SetHousehold(TPerson* h);
    // The member's index, or -1 when refused.
    int AddMember(TPerson* m);
    void RemoveMember(TPerson* m);
    void ClearMembers();
    int GroupMembersCount();
    // Recomputes a filtered group's members from its filter.
    void CalcGroupMembers();
    int BodyCount() const;
    bool IsRelatedTo(const TPerson* p) const;
    // Everyone c of the people list for whom c->IsRelatedTo(this) holds, in no particular
    // order. It comes from an index of the household and group links that is rebuilt after any
    // change to them; false, with nothing listed, while a household link is still unresolved
    // (resolving one has effects of its own, left to the code that needs it).
    bool RelatedPeople(std::vector<TPerson*>& out) const;
    // The other direction: everyone p of the people list for whom IsRelatedTo(p) holds, from
    // the same index and kept until the links change; null while a household link is
    // unresolved.
    const std::vector<TPerson*>* RelatesToPeople() const;
    // Another individual of the list has this person's family and preferred name.
    bool HasNamesake(TPersonList& list) const;
    // Grows with every change to a household or group link of anybody.
    static quint64 LinksVersion();
    static void LinksChanged();
    // Grows with every change to anybody's family or preferred name.
    static void NamesChanged();
    // The same for one person of the list, who has been renamed, has joined it (inList) or
    // has left it: an index of names that was current is kept so by filing that person
    // again, as an import that renames each person it makes would otherwise have it made
    // again for every one of them.
    static void NamesChanged(TPersonList& list, const TPerson* person, bool inList);
    bool IsEnabled() const;
    QString HouseholdMembers(TNameFormat format) const;
    // Member IDs read from the file or copied, waiting to be resolved.
    const std::vector<int>& PendingMemberIDs() const { return fMemberIDs; }

    // Personal data.
    int Age() const;
    bool IsAdult() const;
    bool ShowBirthday() const;
    QString Sex() const;
    QString HouseholdStatusToStr() const;

    // Contacts.
    QString BestPhoneContact() const;
    QString SimplePhoneContact() const;
    QString BestMobileContact() const;
    QString HomePhone() const;
    QString HomeFax() const;
    QString HomeMobile() const;
    // Own e-mail address, else the household's.
    QString EmailAddress() const;

    // Events and priorities.
    void AddEvent(TDatePattern* aEvent, TEventPriority priority);
    void RemoveEvent(TDatePattern* aEvent);
    int EventIndex(const TDatePattern* aEvent) const;
    TEventPriority EventPriorityFor(const TDatePattern* aEvent) const;
    bool AvailableForEvent(const TDatePattern* aEvent) const;

    // List texts.
    QString GroupsText(const QString& s, int g) const;
    QString MembersText(const QString& s, int g) const;
    QString RolesText(const QString& s, int g, bool namesOnly) const;
    // includeHousehold false leaves the household's priorities out.
    QString EventText(const QString& s, int g, bool namesOnly, bool includeHousehold = true) const;
    QString FixedUsageText(const QString& s) const;
    QString AbsencesText(const QString& s, double aDateFrom = 0, double aDateTo = 0) const;
    bool HasRole(const TRole* role) const;

    // User-defined fields.
    QString UserField(const QString& name) const;
    void SetUserField(const QString& name, const QString& value);

    // Usage and usage targets.
    void IncrementUsage(TTimeSlot* slot);
    void DecrementUsage(TTimeSlot* slot);
    bool UsageExceeded(TTimeSlot* slot) const;
    bool AddUsageTarget(const QString& text);
    bool DeleteUsageTarget(const QString& text);
    void ClearUsageTargets();
    void DeleteUTforRolegroup(const TRoleGroup* g);
    void DeleteUTforEventgroup(const TEventGroup* g);
    // Sets each usage target's goal for the coming build.
    void GetTargetSlots();
    void CountMeasures(TRoleOrGroup* rrg = nullptr, TDatePattern* aEvent = nullptr);
    double ReportMeasure(TReportMeasure m) const;
    bool MustAdjustTargets() const;
    bool IsParticipant() const;

    // Associations.
    TConstraintStrength KeepTogether() const;
    void SetKeepTogether(TConstraintStrength s);
    bool HasRelatedPerson(const TPerson* aNotPerson, TConstraintStrength aStrength);
    bool GetHasAssociation();
    // Forgets the derived relations; they are computed again on next use.
    void ClearRelated();
    TConstraintStrength Compatibility(TPerson* aPerson, TDatePattern* aEvent, TRole* role2,
                                      TRole* aRole);
    bool GetLiteralAlwaysTogether() const;
    int GrpAssociationID() const { return FGrpAssociationID; }

    // Enforced break in hours: the own value, 0 meaning inherited.
    double EnforcedBreakHrs() const { return fEnforcedBreakHrs; }
    void SetEnforcedBreakHrs(double value) { fEnforcedBreakHrs = value; }
    // The break that applies, own or inherited; sets EnforcedBreakSource.
    double GetEnforcedBreakHrs();

    // Availability.
    bool Available(const TDateRec& aDateRec, TDatePattern* aEvent, QString& reason);
    bool Absent(double aDate) const;
    // The absence pattern, made in the roster's Absences when the entry has none yet.
    TDatePattern* EnsureAbsences();
    void ClearAbsencesBefore(double aDate);
    void SetPreassignments();

    // Exchange formats (defined with the people import and export).
    QString AsExportText(const QString& delimiter, const QString& exportColumns) const;
    QString AsDelimitedText(const QString& delimiter) const;
    // Turns the imported absences text into absence rules.
    void ImportAbsences(bool dayFirst);

    // People filters (defined with the filters).
    bool MatchFilter(TFilter* aFilter, double aStartDate, double aEndDate);

    // Loading and saving.
    void PreLoad();
    void PostLoad();
    // Runs PreLoad, then reads the tags.
    void Load(TGlobalIO& io) override;
    void LoadExtra(TGlobalIO& io) override;
    void SaveExtra(TGlobalIO& io) override;
    void AfterLoad() override;
    bool CanSave() override;
    void AssignFrom(TrvoCollectionItem* source) override;

    int FHouseholdID = -1;
    bool FHCCalculated = false;
    int FGrpAssociationID = -1;
    int PARoleGroupID = -1;
    double FLastGroupMemberCalc = 0;
    bool FEditing = false;
    QString Title;
    TPersonType PersonType = ptPerson;
    THouseholdStatus HouseholdStatus = fsNone;
    TDatePattern* MyAbsences = nullptr;
    QString DOB;
    QStringList Address;
    QString Town;
    QString State;
    QString Postcode;
    QString Email;
    TPhone Phone;
    TPhone Phone2;
    double StartDate = 0;
    TConstraintStrength OLDKeepTogether = csNil;
    TAssociation* GrpAssoc = nullptr;
    bool Silent = false;
    double LastEmailDate = 0;
    QString LastEmailSubject;
    QString LastEmailAddress;
    QString LastEmail;
    std::unique_ptr<TUsage> Usage;
    bool Tested = false;
    std::vector<TPersonEvent> Events;
    // Kept sorted by name.
    std::vector<TPerson*> GroupMembers;
    QString GroupMembersFilter;
    std::vector<TPerson*> Groups;
    TPersonSlots XTimeslots;
    // Parallel lists: each related entry with the association that relates it.
    std::vector<TPerson*> RelatedPersons;
    std::vector<TAssociation*> Associations;
    std::vector<TPerson*> AlwaysTogetherPersons;
    std::vector<TRoleMember*> RoleMembership;
    // The person's candidates in the build records of a pass, with the state of the records
    // they were found for; kept by the engine (BuildCandidatesOf).
    struct TBuildCandidate {
        TRoleEvent* Record;
        TRoleEventMember* Member;
        int Serial;
    };
    std::vector<TBuildCandidate> BuildCandidates;
    std::vector<TRole*> BuildRoles;
    std::pair<quint64, quint64> BuildCandidatesFor{0, 0};
    // The build record last made that took this person, by its number; kept by the engine.
    quint64 BuildRecordTaken = 0;
    QStringList Notes;
    bool CascadeAvailabilityDown = true;
    bool CascadeAvailabilityUp = true;
    TDatePattern* Preassignment = nullptr;
    bool OnlyPreassigned = false;
    TRoleGroup* PARoleGroup = nullptr;
    bool DebugOn = false;
    bool EBBetweenMembers = false;
    bool fLiteralAlwaysTogether = false;
    std::vector<int> fMemberIDs;
    double TargetSlots = 0;
    std::unique_ptr<TUsageTarget> DefaultTarget;
    std::vector<std::unique_ptr<TUsageTarget>> UsageTargets;
    TPerson* EnforcedBreakSource = nullptr;
    int Count = 0;
    double Hours = 0;
    double Costs = 0;
    double Target = 0;
    // "name=value" lines.
    QStringList UserFields;
    QString ReminderAttachments;
    TReminderMethod ReminderMethod = rmEmail;
    QString absences;
    std::unique_ptr<TCredentials> Credentials;

private:
    // The usage limits UsageExceeded tests, in its order, for the pass (TUsage::GrowthEpoch())
    // they were gathered in: within a pass no limit, household or group changes, and scoring
    // asks this of every candidate.
    mutable std::vector<TUsageTarget*> fLimitChain;
    mutable quint64 fLimitChainEpoch = 0;
    void GatherLimitChain() const;

    // Brings the people list's link index up to date; false while a household link is
    // unresolved.
    static bool LinksReady(TPersonList& list);
    mutable std::vector<TPerson*> fRelatesTo;
    mutable quint64 fRelatesToVersion = 0;
    void RebuildSortName();
    void CalcRelated();
    void AddRelated(TPerson* r, TAssociation* a);
    // Has the people list remember that this person's related lists need clearing.
    void NoteRelated();
    friend class TPersonList;
    bool fRelatedNoted = false;
    bool OwnTest(const TDateRec& aDateRec, TDatePattern* aEvent, QString& reason);
    bool GroupTests(const TDateRec& aDateRec, TDatePattern* aEvent, QString& reason);
    bool GroupTests(const TDateRec& aDateRec, TDatePattern* aEvent, QString& reason,
                    TReachedPeople& tested);
    bool BreakTest(TPerson* who, const TDateRec& aDateRec, double hours, QString& reason);
    TUsageTarget* AppendUsageTarget(std::unique_ptr<TUsageTarget> target);
    void RemoveUsageTargetsFrom(const TPerson* giver);
    void ResolveMembers();
    void AddOwnUsage(TTimeSlot* slot);
    void RemoveOwnUsage(TTimeSlot* slot);
    TConstraintStrength CompatibilityAt(TPerson* aPerson, TDatePattern* aEvent, TRole* role2,
                                        TRole* aRole, TReachedPeople& reached);
    void Unlink();

    QString FFamilyName;
    QString FPreferredName;
    QString FInitials;
    mutable TPerson* FHousehold = nullptr;
    mutable bool fHouseholdResolved = false;
    double fEnforcedBreakHrs = 0;
    // An older file's "UseFixedUsage": the legacy default target joins the targets once all
    // tags are read.
    bool fLegacyUseFixedUsage = false;
    // The list's change count when a filtered group last computed its members.
    int fMemberCalcCount = -1;
};
