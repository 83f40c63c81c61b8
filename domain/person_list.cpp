/*
 * Keeps the roster's people in a sorted collection and, beside it, a collection of associations
 * that is loaded and saved as an extra section of the same stream. Adding or removing an entry
 * tells TPerson that links and names changed, and tracks which people carry related-person data so
 * ClearRelatedPersons can reset them. Filtered enumeration keeps one TFilter per handle and tests
 * people against the current roster's period. After a load, LoadDone must run: it resolves
 * associations, discards unnamed entries and calls PostLoad on the rest.
 */
#include "domain/person_list.h"

#include "document/roster.h"
#include "domain/association.h"
#include "domain/people_filter.h"
#include "domain/role_group.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

// The list owns Constraints through a unique_ptr, and the list is set as its owner.
TPersonList::TPersonList(TrvoBase* owner)
    : TrvoCollectionOf<TPerson>(owner, QStringLiteral("Personnel")),
      Constraints(std::make_unique<TrvoCollectionOf<TAssociation>>(
          this, QStringLiteral("PersonConstraints"))) {
    SetSorted(true);
}

TPersonList::~TPersonList() {
    // Clear empties Constraints before the people collection.
    Clear();
}

// Each structural change increments fChangeCount and stamps fLastChange with the current serial
// time.
void TPersonList::MarkChanged() {
    ++fChangeCount;
    fLastChange = NowSerial();
}

TPerson* TPersonList::AddPerson(const QString& newSortKey, TPersonType aPersonType) {
    TPerson* p = AddItem(0);
    p->PersonType = aPersonType;
    // For a person, the key is read as "Family, Preferred rest". The "<UNTITLED>" key skips the
    // split and is stored whole as the family name by the last branch.
    if (aPersonType == ptPerson && newSortKey != QLatin1String("<UNTITLED>")) {
        QString rest = newSortKey;
        QString family;
        SplitFirst(rest, QStringLiteral(", "), family);
        QString preferred;
        SplitFirst(rest, QStringLiteral(" "), preferred);
        p->SetNames(family, preferred, rest);
    } else if (aPersonType == ptComment) {
        p->SetComment(newSortKey);
    } else {
        p->SetFamilyName(newSortKey);
    }
    MarkChanged();
    return p;
}

// All three names are compared without case. The first match in item order wins, and nullptr means
// no match.
TPerson* TPersonList::FindPerson(const QString& famName, const QString& prefName,
                                 const QString& initials) const {
    for (TPerson* p : Items()) {
        if (p->FamilyName().compare(famName, Qt::CaseInsensitive) == 0 &&
            p->PreferredName().compare(prefName, Qt::CaseInsensitive) == 0 &&
            p->Initials().compare(initials, Qt::CaseInsensitive) == 0)
            return p;
    }
    return nullptr;
}

// The trimmed name must equal FormattedName exactly, case included. A blank name returns nullptr
// without scanning.
TPerson* TPersonList::FindFormatted(const QString& aName, TNameFormat aNameFormat) const {
    const QString name = aName.trimmed();
    if (name.isEmpty())
        return nullptr;
    for (TPerson* p : Items()) {
        if (p->FormattedName(aNameFormat) == name)
            return p;
    }
    return nullptr;
}

int TPersonList::CountPeopleEnabled() const {
    int count = 0;
    for (const TPerson* p : Items()) {
        if (p->PersonType == ptPerson && p->Enabled)
            ++count;
    }
    return count;
}

// The filter for a handle is created once and then reused, and only its text is replaced on each
// reset.
void TPersonList::EnumReset(int& hEnum, TEnumerate enumType, const QString& aFilter) {
    TrvoCollection::EnumReset(hEnum, enumType);
    std::unique_ptr<TFilter>& filter = Filters[hEnum];
    if (!filter)
        filter = std::make_unique<TFilter>();
    filter->SetText(aFilter);
}

// Only an enabled filter is applied; otherwise every person is returned. Without a current roster,
// the period tested is 0 to 0.
bool TPersonList::Enumerate(int& hEnum, TPerson*& nextItem) {
    const int handle = hEnum;
    auto found = Filters.find(handle);
    TFilter* filter = (found != Filters.end() && found->second && found->second->Enabled())
                          ? found->second.get()
                          : nullptr;
    const double from = CurrentRoster ? CurrentRoster->StartDate() : 0;
    const double to = CurrentRoster ? CurrentRoster->EndDate() : 0;
    TrvoCollectionItem* item = nullptr;
    while (TrvoCollection::Enumerate(hEnum, item)) {
        auto* p = static_cast<TPerson*>(item);
        if (!filter || p->MatchFilter(filter, from, to)) {
            nextItem = p;
            return true;
        }
    }
    // The handle is free again; its slot may next serve an enumeration without a filter.
    if (filter)
        filter->SetText(QString());
    nextItem = nullptr;
    return false;
}

void TPersonList::PreLoad() {
    for (TPerson* p : Items())
        p->PreLoad();
}

void TPersonList::LoadPeople(TGlobalIO& io) {
    TrvoCollection::Load(io);
    MarkChanged();
}

void TPersonList::Load(TGlobalIO& io) {
    LoadPeople(io);
}

void TPersonList::LoadCollectionExtra(TGlobalIO& io) {
    // Tags other than the constraints tag are left to the caller untouched.
    if (io.XMLTag != Constraints->XMLTag())
        return;
    // People imported from another roster come without that roster's associations.
    if (NoConstraints) {
        // Fields are read and dropped until the section ends, so the stream is left after the
        // associations without loading them.
        while (io.ReadTagField(Constraints->XMLTag())) {
        }
        return;
    }
    Constraints->Load(io);
}

void TPersonList::SaveCollectionExtra(TGlobalIO& io) {
    Constraints->Save(io);
}

namespace {

// The entry, its household or one of its groups asks for always-together strengths to be
// kept. While loading, groups know their members only by ID.
bool LiteralAlwaysTogetherWhileLoading(const TPersonList& list, const TPerson* p) {
    if (p->GetLiteralAlwaysTogether())
        return true;
    for (const TPerson* g : list.Items()) {
        if (g->PersonType != ptGroup || !g->fLiteralAlwaysTogether)
            continue;
        const std::vector<int>& ids = g->PendingMemberIDs();
        if (std::find(ids.begin(), ids.end(), p->IDX) != ids.end())
            return true;
    }
    return false;
}

} // namespace

// Unresolvable associations are put in Garbage rather than removed, so the enumeration over
// Constraints is not disturbed.
void TPersonList::FinishAssociations() {
    // Legacy conversions depend on the version of the roster being loaded. Without a roster, the
    // version written by this program is used.
    const double version =
        CurrentRoster ? CurrentRoster->OldVersion : ParseVersion(kFileVersionText);
    int h = -1;
    Constraints->EnumReset(h, enALL);
    TAssociation* a = nullptr;
    while (Constraints->Enumerate(h, a)) {
        if (!a->Person) {
            Constraints->Garbage().Add(a);
            continue;
        }
        // Files before 2.0 dropped associations without a second person and stored group
        // membership as a csNil association on the group. Such an association becomes a real
        // membership here.
        if (version < 2.0) {
            if (!a->Person2) {
                Constraints->Garbage().Add(a);
                continue;
            }
            if (a->Person->PersonType == ptGroup && a->CompatibleStrength == csNil) {
                a->Person->AddMember(a->Person2);
                Constraints->Garbage().Add(a);
                continue;
            }
        }
        a->ResolveRRG();
        // Before 2.0401, csAlways is lowered to csStrong unless the global setting, the person or
        // a pending group asks for literal always-together.
        if (version < 2.0401 && a->CompatibleStrength == csAlways &&
            !GlobalSettings().LiteralAlwaysTogether &&
            !LiteralAlwaysTogetherWhileLoading(*this, a->Person))
            a->CompatibleStrength = csStrong;
    }
}

void TPersonList::LoadDone() {
    FinishAssociations();
    for (TPerson* p : Items()) {
        // An entry with an empty Name is discarded, and the PostLoad loop below skips it.
        if (p->Name().isEmpty())
            Garbage().Add(p);
    }
    int h = -1;
    TrvoCollection::EnumReset(h, enALL);
    TrvoCollectionItem* item = nullptr;
    while (TrvoCollection::Enumerate(h, item)) {
        auto* p = static_cast<TPerson*>(item);
        if (!Garbage().Contains(p))
            p->PostLoad();
    }
    ClearRelatedPersons();
    MarkChanged();
}

void TPersonList::ItemAdded(TrvoCollectionItem* item) {
    auto* person = static_cast<TPerson*>(item);
    TPerson::LinksChanged();
    TPerson::NamesChanged(*this, person, true);
    // Only persons already carrying related data are noted, so ClearRelatedPersons reaches them
    // later.
    if (person->FHCCalculated || !person->RelatedPersons.empty() ||
        !person->Associations.empty() || !person->AlwaysTogetherPersons.empty())
        person->NoteRelated();
}

void TPersonList::ItemRemoved(TrvoCollectionItem* item) {
    auto* person = static_cast<TPerson*>(item);
    TPerson::LinksChanged();
    TPerson::NamesChanged(*this, person, false);
    if (person->fRelatedNoted) {
        // This keeps fWithRelated from holding a pointer to a person that is no longer in the
        // list.
        fWithRelated.erase(person);
        person->fRelatedNoted = false;
    }
}

void TPersonList::ClearRelatedPersons() {
    std::unordered_set<TPerson*> noted;
    // The swap empties fWithRelated before the loop, so the set itself is not iterated while
    // persons are reset.
    noted.swap(fWithRelated);
    for (TPerson* p : noted) {
        p->fRelatedNoted = false;
        p->ClearRelated();
    }
}

void TPersonList::ClearTestFlag() {
    for (TPerson* p : Items())
        p->Tested = false;
}

void TPersonList::Clear() {
    // fClearing is true only while both collections are being emptied.
    fClearing = true;
    if (Constraints)
        Constraints->Clear();
    TrvoCollection::Clear();
    fClearing = false;
    MarkChanged();
}

TAssociation* TPersonList::FindAssociation(TPerson* person1, TPerson* person2, TDatePattern* aEvent,
                                           TRoleOrGroup* rrg) const {
    // An unassigned or absent rrg matches only associations whose RRG is null or unassigned. An
    // assigned rrg must also satisfy Matches. The event must be the same pointer, and the first
    // match is returned.
    const bool wantAssigned = rrg && rrg->IsAssigned();
    for (TAssociation* a : Constraints->Items()) {
        if (!a->MatchesPersons(person1, person2) || a->Event != aEvent)
            continue;
        const bool assigned = a->RRG && a->RRG->IsAssigned();
        if (assigned != wantAssigned)
            continue;
        if (assigned && !a->RRG->Matches(*rrg))
            continue;
        return a;
    }
    return nullptr;
}
