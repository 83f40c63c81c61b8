#pragma once

#include <QString>
#include <memory>

#include "foundation/captions.h"
#include "foundation/persist.h"
#include "foundation/settings.h"

class TGlobalIO;
class TDatePattern;
class TPerson;
class TRole;
class TRoleOrGroup;

// How strongly two people should or should not serve together; without a second person, the
// keep-together strength of a household's or group's members. Stored as PersonConstraint.
class TAssociation : public TrvoCollectionItem {
    TRVO_CLASS(TAssociation)

public:
    explicit TAssociation(TrvoCollection* collection = nullptr);
    ~TAssociation() override;

    TPerson* OtherPerson(const TPerson* aPerson) const;
    TPerson* Group1() const;
    bool IsGroupMember(const TPerson* aPerson) const;
    bool MatchesPersons(const TPerson* person1, const TPerson* person2) const;
    TConstraintStrength Compatible(const TDatePattern* aEvent, const TRole* aRole) const;
    // With a person: its own list's line; without: the association list's tab-separated columns.
    QString AsText(const TPerson* aPerson, TNameFormat aNameFormat) const;
    // The role's or role group's name, or "<All Roles>".
    QString RoleText() const;
    // The event's name, or "<All Events>".
    QString EventText() const;
    // Turns the role and role group IDs read from the file into RRG.
    void ResolveRRG();

    bool CanSave() override;
    void LoadExtra(TGlobalIO& io) override;
    void SaveExtra(TGlobalIO& io) override;
    void AfterLoad() override;
    void AssignFrom(TrvoCollectionItem* source) override;

    TPerson* Person = nullptr;
    TPerson* Person2 = nullptr;
    TDatePattern* Event = nullptr;
    std::unique_ptr<TRoleOrGroup> RRG;
    TConstraintStrength CompatibleStrength = csNil;
    bool SameRole = false;
    bool UniDirectional = false;
    int FRoleID = -1;
    int FRoleGroupID = -1;
};
