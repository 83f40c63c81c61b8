/*
 * A TAssociation ties a first person, who may be a group, to an optional second person. It can be
 * limited to one event and to a role or role group, and it carries a strength; Compatible applies
 * those limits to an event and a role. On load, LoadExtra turns person and event IDs into pointers
 * at once, keeps role and role group as IDs for ResolveRRG, and AfterLoad then drops comment
 * entries. SaveExtra writes IDX values back. The destructor unhooks the association from its
 * person and clears the derived relation lists.
 */
#include "domain/association.h"

#include "document/roster.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "foundation/tagged_file.h"

namespace {

// Shown in place of a missing second person, and as the column values for the two flags.
const QString kGroupAssociation = QStringLiteral("<Group Association>");
const QString kSameRole = QStringLiteral("Always in same role");
const QString kOneWay = QStringLiteral("One-way association");

} // namespace

TAssociation::TAssociation(TrvoCollection* collection)
    : TrvoCollectionItem(collection), RRG(std::make_unique<TRoleOrGroup>()) {}

TAssociation::~TAssociation() {
    // When the owning list is being cleared, everything goes at once, so the per-item unlinking
    // below is skipped.
    auto* list = Collection() ? Collection()->OwnerAs<TPersonList>() : nullptr;
    if (list && list->Clearing())
        return;
    // The person's group association is cleared only if it points at this one, so it does not
    // dangle.
    if (Person && Person->GrpAssoc == this) {
        Person->GrpAssoc = nullptr;
        Person->FGrpAssociationID = -1;
    }
    // The people's relation lists hold this association; they are derived, so rebuild them.
    if (list)
        list->ClearRelatedPersons();
}

// Returns Person2 when given Person; for any other argument, including null or Person2, returns
// Person. With A and B, OtherPerson(B) and OtherPerson(C) both give A.
TPerson* TAssociation::OtherPerson(const TPerson* aPerson) const {
    return aPerson == Person ? Person2 : Person;
}

// Only the first person can be the group.
TPerson* TAssociation::Group1() const {
    return Person && Person->PersonType == ptGroup ? Person : nullptr;
}

// A member is the second person of an association whose first person is a group.
bool TAssociation::IsGroupMember(const TPerson* aPerson) const {
    return Group1() && aPerson && aPerson == Person2;
}

bool TAssociation::MatchesPersons(const TPerson* person1, const TPerson* person2) const {
    // A null argument matches anything, so MatchesPersons(p, nullptr) asks whether p is either
    // person; the order of the two is ignored.
    auto isOne = [this](const TPerson* p) { return !p || p == Person || p == Person2; };
    return isOne(person1) && isOne(person2);
}

// Each limit that is set must match, or the result is csNil; the role limit applies only when RRG
// is assigned. Otherwise the stored strength is returned.
TConstraintStrength TAssociation::Compatible(const TDatePattern* aEvent, const TRole* aRole) const {
    if (Event && Event != aEvent)
        return csNil;
    // HasRole takes a non-const role.
    if (RRG && RRG->IsAssigned() && !RRG->HasRole(const_cast<TRole*>(aRole)))
        return csNil;
    return CompatibleStrength;
}

QString TAssociation::RoleText() const {
    return RRG && RRG->IsAssigned() ? RRG->Name() : QStringLiteral("<All Roles>");
}

QString TAssociation::EventText() const {
    return Event ? Event->Name() : QStringLiteral("<All Events>");
}

QString TAssociation::AsText(const TPerson* aPerson, TNameFormat aNameFormat) const {
    // With a person, a " / "-joined line seen from that person; without one, a tab-separated row.
    const QString strength = ConstraintStrengthCaption(CompatibleStrength);
    if (aPerson) {
        const TPerson* other = OtherPerson(aPerson);
        QString text = (other ? other->ViewName() : kGroupAssociation) + QStringLiteral(" / ") +
                       EventText() + QStringLiteral(" / ") + RoleText() + QStringLiteral(" / ") +
                       strength;
        if (SameRole)
            text += QStringLiteral(" / ") + kSameRole;
        if (UniDirectional)
            text += QStringLiteral(" / ") + kOneWay;
        return text;
    }
    const QChar tab = u'\t';
    // Row columns are strength, first person, second person or group caption, role, event, same
    // role, and one-way, with a trailing tab. Empty flags keep their column, so the count never
    // changes.
    return strength + tab + (Person ? Person->FormattedName(aNameFormat) : QString()) + tab +
           (Person2 ? Person2->FormattedName(aNameFormat) : kGroupAssociation) + tab + RoleText() +
           tab + EventText() + tab + (SameRole ? kSameRole : QString()) + tab +
           (UniDirectional ? kOneWay : QString()) + tab;
}

void TAssociation::ResolveRRG() {
    // Starts from an empty RRG, so a stale role is dropped. FRoleID wins over FRoleGroupID, IDs of
    // 0 or less mean none, and lookups need a current roster with the matching list.
    RRG = std::make_unique<TRoleOrGroup>();
    if (!CurrentRoster)
        return;
    if (FRoleID > 0) {
        if (CurrentRoster->Roles)
            RRG->Role = CurrentRoster->Roles->FindIndex(FRoleID);
    } else if (FRoleGroupID > 0) {
        if (CurrentRoster->RoleGroups)
            RRG->RoleGroup = CurrentRoster->RoleGroups->FindIndex(FRoleGroupID);
    }
}

bool TAssociation::CanSave() {
    // An association without a first person is not saved.
    return Person != nullptr;
}

namespace {

TPerson* PersonByID(TAssociation* a, qint64 id) {
    // Looks people up in the owning person list, else in the current roster's personnel; the ID is
    // narrowed to int.
    TPersonList* list = a->Collection() ? a->Collection()->OwnerAs<TPersonList>() : nullptr;
    if (!list && CurrentRoster)
        list = CurrentRoster->Personnel.get();
    return list ? list->FindIndex(static_cast<int>(id)) : nullptr;
}

} // namespace

void TAssociation::LoadExtra(TGlobalIO& io) {
    // Tags not listed here are ignored. Both the "Person1"/"Person2" tags and a "Person" tag keyed
    // "1" or "2" are read.
    const QString& tag = io.XMLTag;
    if (tag == QLatin1String("Person1")) {
        Person = PersonByID(this, io.XMLIntValue());
    } else if (tag == QLatin1String("Person2")) {
        Person2 = PersonByID(this, io.XMLIntValue());
    } else if (tag == QLatin1String("Person")) {
        if (io.XMLKey == QLatin1String("1"))
            Person = PersonByID(this, io.XMLIntValue());
        else if (io.XMLKey == QLatin1String("2"))
            Person2 = PersonByID(this, io.XMLIntValue());
    } else if (tag == QLatin1String("Event")) {
        const int id = static_cast<int>(io.XMLIntValue());
        // The event is looked up at once, so it only resolves when the current roster's patterns
        // are already loaded.
        Event = CurrentRoster && CurrentRoster->Patterns ? CurrentRoster->Patterns->FindIndex(id)
                                                         : nullptr;
    } else if (tag == QLatin1String("SameRole")) {
        SameRole = io.XMLBoolValue();
    } else if (tag == QLatin1String("UniDirectional")) {
        UniDirectional = io.XMLBoolValue();
    } else if (tag == QLatin1String("Role")) {
        // Role and role group stay IDs here; ResolveRRG turns them into pointers.
        FRoleID = static_cast<int>(io.XMLIntValue());
    } else if (tag == QLatin1String("RoleGroup")) {
        FRoleGroupID = static_cast<int>(io.XMLIntValue());
    } else if (tag == QLatin1String("CompatibleStrength")) {
        const qint64 v = io.XMLIntValue();
        // A strength outside csNever..csAlways becomes csNil instead of an undefined enum value.
        CompatibleStrength = (v >= csNever && v <= csAlways) ? TConstraintStrength(v) : csNil;
    }
}

void TAssociation::SaveExtra(TGlobalIO& io) {
    // Person1 is always written, as -1 when missing; the other fields are written only when set,
    // so on load an absent tag leaves its default.
    io.WriteIntField(QStringLiteral("Person1"), Person ? Person->IDX : -1);
    if (Person2)
        io.WriteIntField(QStringLiteral("Person2"), Person2->IDX);
    if (Event)
        io.WriteIntField(QStringLiteral("Event"), Event->IDX);
    if (SameRole)
        io.WriteBoolField(QStringLiteral("SameRole"), true);
    if (UniDirectional)
        io.WriteBoolField(QStringLiteral("UniDirectional"), true);
    // A role is preferred over a role group, as in ResolveRRG.
    if (RRG && RRG->IsRole())
        io.WriteIntField(QStringLiteral("Role"), RRG->Role->IDX);
    else if (RRG && RRG->IsRoleGroup())
        io.WriteIntField(QStringLiteral("RoleGroup"), RRG->RoleGroup->IDX);
    io.WriteIntField(QStringLiteral("CompatibleStrength"), CompatibleStrength);
}

void TAssociation::AfterLoad() {
    // Comment entries are dropped from both ends, and then a plain person without a second is
    // dropped too. A group with a comment as second person keeps the group. A plain person with a
    // comment as second person loses both, after which CanSave is false.
    if (Person2 && Person2->PersonType == ptComment)
        Person2 = nullptr;
    if (Person && Person->PersonType == ptComment)
        Person = nullptr;
    if (!Person2 && Person && Person->PersonType == ptPerson)
        Person = nullptr;
}

void TAssociation::AssignFrom(TrvoCollectionItem* source) {
    auto* s = dynamic_cast<TAssociation*>(source);
    if (!s)
        return;
    Person = s->Person;
    Person2 = s->Person2;
    Event = s->Event;
    // A fresh RRG copies the source's pointers rather than sharing its object; the stored IDs are
    // copied as well.
    RRG = std::make_unique<TRoleOrGroup>();
    if (s->RRG) {
        RRG->Role = s->RRG->Role;
        RRG->RoleGroup = s->RRG->RoleGroup;
    }
    FRoleID = s->FRoleID;
    FRoleGroupID = s->FRoleGroupID;
    CompatibleStrength = s->CompatibleStrength;
    SameRole = s->SameRole;
    UniDirectional = s->UniDirectional;
}
