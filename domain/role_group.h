#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "domain/date_rec.h"
#include "foundation/persist.h"
#include "foundation/settings.h"

class TDatePattern;
class TGlobalIO;
class TPerson;
class TRole;
class TRoleMember;

// What SynchroniseRoleMembers does to the other roles of a linked group.
enum TSyncAction : int {
    saRemoveMissing = 1, // drop the members the changed role does not have
    saAddMissing = 2,    // add the changed role's members they lack
    saCopyAll = 3,       // add or overwrite every member of the changed role
};

// Several roles shown as one column of the schedule, optionally keeping their members alike.
class TRoleGroup : public TrvoCollectionItem {
    TRVO_CLASS(TRoleGroup)

public:
    explicit TRoleGroup(TrvoCollection* collection = nullptr);
    ~TRoleGroup() override;

    bool IncludeOnReport = false;
    // Working list of occupant names, made on demand.
    std::unique_ptr<QStringList> Occupants;
    bool LinkMembers = false;
    int Colour = 0;
    bool WhiteText = true;

    void Add(TRole* ARole);
    void Remove(TRole* ARole);
    void Clear();
    int Count() const { return static_cast<int>(FRoles.size()); }
    int IndexOf(TRole* ARole) const;
    bool HasRole(TRole* ARole) const { return IndexOf(ARole) >= 0; }
    TRole* Item(int index) const;
    const std::vector<TRole*>& Roles() const { return FRoles; }

    bool HasTimeSlot(const TDateRec& ADateRec);
    bool AvailableForEvent(TDatePattern* AEvent) const;
    TPerson* ContactPerson() const;
    QString Notes() const;
    QString PrintName(TNameFormat format, bool TwoLineHeader) const;
    QString MembersOnDate(const TDateRec& ADateRec, TNameFormat format, bool Expand);
    QString MembersOnDates(TNameFormat format, bool Expand);
    void ResetColWidth();
    void SynchroniseRoleMembers(TRole* ARole, int action);

    void SaveExtra(TGlobalIO& io) override;
    void LoadExtra(TGlobalIO& io) override;

private:
    std::vector<TRole*> FRoles;
    int FMaxColWidth = 0;
    TNameFormat FLastNameFormatUsed = nfPrefname;
    bool FShortColHeader = false;
    TDateRec FDateRec;
    bool FHasTimeslot = false;
    bool FDateRecValid = false;
};

// Events counted together by usage targets.
class TEventGroup : public TrvoCollectionItem {
    TRVO_CLASS(TEventGroup)

public:
    explicit TEventGroup(TrvoCollection* collection = nullptr);
    ~TEventGroup() override;

    bool IncludeOnReport = false;

    bool HasEvent(TDatePattern* AEvent) const { return IndexOf(AEvent) >= 0; }
    int Count() const { return static_cast<int>(FEvents.size()); }
    void Add(TDatePattern* AEvent);
    void Remove(TDatePattern* AEvent);
    void Clear() { FEvents.clear(); }
    int IndexOf(TDatePattern* AEvent) const;
    TDatePattern* Item(int index) const;
    const std::vector<TDatePattern*>& Events() const { return FEvents; }

    void SaveExtra(TGlobalIO& io) override;
    void LoadExtra(TGlobalIO& io) override;

private:
    std::vector<TDatePattern*> FEvents;
};

// A label that can be attached to an occupant of a time slot.
class TActivity : public TrvoCollectionItem {
    TRVO_CLASS(TActivity)

public:
    explicit TActivity(TrvoCollection* collection = nullptr);

    int count = 0;
    int ColWidth = 0;

    QString PrintName(bool TwoLineHeader) const;

    void SaveExtra(TGlobalIO& io) override;
};

// Lets reports and associations treat a role and a role group alike; never stored.
class TRoleOrGroup {
public:
    TRoleOrGroup() = default;
    explicit TRoleOrGroup(const QString& name) { SetName(name); }

    TRole* Role = nullptr;
    TRoleGroup* RoleGroup = nullptr;
    // Sorted; made on demand.
    std::unique_ptr<QStringList> Occupants;

    QString Name() const;
    void SetName(const QString& text);
    bool IsRole() const { return Role != nullptr; }
    bool IsRoleGroup() const { return RoleGroup != nullptr; }
    bool IsAssigned() const { return IsRole() || IsRoleGroup(); }
    bool Matches(const TRoleOrGroup& other) const;
    int Count() const;
    TRole* Item(int i) const;
    bool HasRole(TRole* ARole) const;
    bool HasTimeSlot(const TDateRec& ADateRec) const;
    bool IncludeOnReport() const;
    void SetIncludeOnReport(bool value);
    bool AvailableForEvent(TDatePattern* AEvent) const;
    TPerson* ContactPerson() const;
    QString Notes() const;
    QString Abbreviation() const;
    TRoleMember* FindMember(TPerson* APerson, TDatePattern* AEvent) const;
    TRoleMember* FindMember2(TPerson* APerson) const;
    bool RelatedEntity(const TDateRec& ADateRec, TPerson* APerson) const;
    QString MembersOnDate(const TDateRec& ADateRec, TNameFormat format, bool Expand) const;
    QString MembersOnDates(TNameFormat format, bool Expand) const;
    QString PrintName(TNameFormat format, bool TwoLineHeader) const;
    QString OccupantsAsText(const TDateRec& ADateRec, TNameFormat format, bool UseLockChar,
                            TPerson* FilterPerson, bool Expand, bool UseRoleSuffix);

private:
    QString FName;
};
