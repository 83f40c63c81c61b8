/*
 * Holds the entries of a roster's people list (individuals, households, groups and comment rows)
 * and the relations between them. Households are linked from the member side by ID and resolved
 * lazily in GetHousehold, while groups keep member and group lists on both sides. Walks over
 * nested groups go through TReachedPeople, so circular or meshed files still end. Thread-local
 * version counters invalidate the list's name and link indexes and each entry's cached relation
 * lists, so every change to names or links bumps them. Loading runs PreLoad through Load,
 * LoadExtra for each tag, AfterLoad, and PostLoad once all entries exist, when IDs are resolved
 * into pointers.
 */
#include "domain/person.h"

#include <QDate>
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "document/credentials.h"
#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/date_rule.h"
#include "domain/people_filter.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "domain/role_member.h"
#include "engine/restriction.h"
#include "engine/time_slot.h"
#include "engine/usage.h"
#include "foundation/debug_log.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

// The households and groups a walk has reached, in the order reached. A file can link groups in
// a circle, or in a mesh where every group holds every other, so a walk goes through each of
// them once: stopping only at some depth would still take exponential time on a mesh. Only
// entries with members are listed, as only they lead on; there are usually a few, kept without
// allocating, since availability and scoring walk for every candidate.
class TReachedPeople {
public:
    // False when the entry was reached before.
    bool Add(const TPerson* p) {
        // Each entry is stored once, so a walk that loops while it adds can use the entries as a
        // queue in the order reached.
        if (Contains(p))
            return false;
        // The first eight go into the inline array and later ones into fMore; operator[] follows
        // the same split.
        if (fCount < fInline.size())
            fInline[fCount] = p;
        else
            fMore.push_back(p);
        ++fCount;
        // Once the hash index exists it gets every new entry. The Add that brings the count to
        // kIndexFrom copies all 32 entries into it, and from then on Contains asks only the index.
        if (!fIndex.empty())
            fIndex.insert(p);
        else if (fCount == kIndexFrom)
            for (size_t i = 0; i < fCount; ++i)
                fIndex.insert((*this)[i]);
        return true;
    }
    bool Contains(const TPerson* p) const {
        // Before the index exists, the search is linear over the inline part and the overflow
        // vector; the minimum guards counts above eight.
        if (!fIndex.empty())
            return fIndex.count(p) > 0;
        const size_t n = std::min(fCount, fInline.size());
        return std::find(fInline.begin(), fInline.begin() + n, p) != fInline.begin() + n ||
               std::find(fMore.begin(), fMore.end(), p) != fMore.end();
    }
    size_t size() const { return fCount; }
    // Indexes past the inline array continue in fMore: index 10 is fMore[2].
    const TPerson* operator[](size_t i) const {
        return i < fInline.size() ? fInline[i] : fMore[i - fInline.size()];
    }

private:
    // The count from which lookups switch from linear search to the hash set.
    static constexpr size_t kIndexFrom = 32;
    std::array<const TPerson*, 8> fInline{};
    std::vector<const TPerson*> fMore;
    std::unordered_set<const TPerson*> fIndex;
    size_t fCount = 0;
};

namespace {

bool LeadsOn(const TPerson* p) {
    // Only an entry with members can lead a walk further down.
    return !p->GroupMembers.empty();
}

// Written in place of a blank note line so that the line is kept; LoadExtra turns it back into an
// empty line.
const QString kBlankNote = QStringLiteral("&&BLANK&&");
// The events text shown when a person is not limited to particular events.
const QString kAllEvents = QStringLiteral("<All Events>");

template <class T> bool Contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T> void Erase(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

QString SortNameOf(const QString& family, const QString& preferred, const QString& initials) {
    // Example: Smith, John and JA give "Smith, John JA"; with no preferred name the result is
    // "Smith, JA", and with neither it is just "Smith".
    QString name = family;
    if (!preferred.isEmpty() && !initials.isEmpty())
        name += QStringLiteral(", ") + preferred + u' ' + initials;
    else if (!preferred.isEmpty())
        name += QStringLiteral(", ") + preferred;
    else if (!initials.isEmpty())
        name += QStringLiteral(", ") + initials;
    return name;
}

// The common end of the list texts: a final separator, then a final ", ", cut off.
QString CutListEnd(QString text, const QString& s) {
    // Example: with separator '|', "A|B|" becomes "A|B", and "A, B, " becomes "A, B".
    if (!s.isEmpty() && text.endsWith(s))
        text.chop(s.size());
    if (text.endsWith(QStringLiteral(", ")))
        text.chop(2);
    return text;
}

bool IsNameSeparator(QChar c) {
    // The characters CapitaliseName splits words at; they stay in place in its result.
    switch (c.unicode()) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case '|':
    case ' ':
    case '/':
    case '_':
    case '.':
    case '-':
    case ',':
        return true;
    default:
        return false;
    }
}

QString PersonViewNameForCredentials(const TPerson* person) {
    // The callback handed to SetPersonViewName; a null entry gives an empty text.
    return person ? person->ViewName() : QString();
}

double OldFileVersion() {
    // The roster's OldVersion when a roster exists, else the version parsed from kFileVersionText;
    // PostLoad converts older settings by it.
    return CurrentRoster ? CurrentRoster->OldVersion : ParseVersion(kFileVersionText);
}

} // namespace

// TPersonSlots keeps three vectors in step: each slot, its date key and its role sit at the same
// index, so every change goes through push_back, Remove or clear.
TPersonSlots::TPersonSlots(std::initializer_list<TTimeSlot*> list) {
    *this = list;
}

TPersonSlots& TPersonSlots::operator=(std::initializer_list<TTimeSlot*> list) {
    clear();
    for (TTimeSlot* slot : list)
        push_back(slot);
    return *this;
}

void TPersonSlots::push_back(TTimeSlot* slot) {
    fSlots.push_back(slot);
    // A null slot still gets a key of 0 and a null role, so the three vectors never differ in
    // length.
    fKeys.push_back(slot ? slot->SlotDateKey() : 0);
    fRoles.push_back(slot ? slot->MyRole() : nullptr);
}

void TPersonSlots::clear() {
    fSlots.clear();
    fKeys.clear();
    fRoles.clear();
}

void TPersonSlots::Remove(TTimeSlot* slot) {
    // Only the first occurrence is removed, at the same index in all three vectors; a slot that is
    // not held changes nothing.
    auto it = std::find(fSlots.begin(), fSlots.end(), slot);
    if (it == fSlots.end())
        return;
    const auto at = it - fSlots.begin();
    fKeys.erase(fKeys.begin() + at);
    fRoles.erase(fRoles.begin() + at);
    fSlots.erase(it);
}

void TPersonSlots::Rekey(const TTimeSlot* slot) {
    // After a slot's date changes, its stored key is stale, so every occurrence of the slot gets
    // the new key.
    for (std::size_t i = 0; i < fSlots.size(); ++i)
        if (fSlots[i] == slot)
            fKeys[i] = slot->SlotDateKey();
}

TEventPriority TPersonEvent::Priority() const {
    // The parsed priority is cached together with the text it came from, and it is parsed again
    // only when Text has changed since.
    if (Text != fParsedText) {
        fParsed = EventPriorityFromText(Text);
        fParsedText = Text;
    }
    return fParsed;
}

QString HouseholdStatusText(THouseholdStatus value) {
    // Other statuses, the adult ones and fsNone included, have no text.
    switch (value) {
    case fsMother:
        return QStringLiteral("Mother");
    case fsFather:
        return QStringLiteral("Father");
    case fsSon:
        return QStringLiteral("Son");
    case fsDaughter:
        return QStringLiteral("Daughter");
    case fsGrandmother:
        return QStringLiteral("Grandmother");
    case fsGrandfather:
        return QStringLiteral("Grandfather");
    default:
        return QString();
    }
}

QString CapitaliseName(const QString& text) {
    const QString upper = text.toUpper();
    struct TWord {
        int start;
        int length;
    };
    std::vector<TWord> words;
    for (int i = 0; i < upper.size();) {
        if (IsNameSeparator(upper[i])) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < upper.size() && !IsNameSeparator(upper[i]))
            ++i;
        words.push_back({start, i - start});
    }
    QString result = upper;
    for (size_t w = 0; w < words.size(); ++w) {
        const QString word = upper.mid(words[w].start, words[w].length);
        const bool first = w == 0;
        const bool last = w + 1 == words.size();
        const int after = words[w].start + words[w].length;
        const bool dotFollows = after < upper.size() && upper[after] == u'.';
        QString out;
        if (!first && !last && word.size() <= 2 && word != QStringLiteral("I") && !dotFollows) {
            out = word.toLower();
        } else {
            bool hasVowel = false;
            for (QChar c : word) {
                if (QStringLiteral("AEIOUY").contains(c))
                    hasVowel = true;
            }
            if (hasVowel || word[0].isDigit())
                out = word.left(1) + word.mid(1).toLower();
            else
                out = word;
        }
        result.replace(words[w].start, words[w].length, out);
    }
    return result;
}

// --- TPerson

TPerson::TPerson(TrvoCollection* collection)
    : TrvoCollectionItem(collection), Usage(std::make_unique<TUsage>()),
      DefaultTarget(std::make_unique<TUsageTarget>()) {
    // The usage record and the default usage target are created with the entry, so both pointers
    // are set from the start.
    SetPersonViewName(&PersonViewNameForCredentials);
}

TPerson::~TPerson() {
    // An entry being destroyed first takes itself out of every structure that points at it.
    Unlink();
}

// Takes the entry out of every structure of other people that points at it, so that no
// household, group, member or relation list is left holding a dangling reference.
void TPerson::Unlink() {
    // Unlink also works without a list; then only the entry's own links are undone.
    TPersonList* list = People();
    // Emptying the whole list: every entry goes, and nobody reads the links any more.
    if (list && list->Clearing())
        return;
    // Bumps the links version so that the list's link index and every cached relation list are
    // rebuilt.
    LinksChanged();
    // First the links the entry itself records are undone: its household's members, its groups'
    // members, and for each of its members the group list. When this entry is a member's
    // household, that member's household link and ID are cleared too.
    if (FHousehold)
        Erase(FHousehold->GroupMembers, this);
    for (TPerson* g : Groups)
        Erase(g->GroupMembers, this);
    for (TPerson* m : GroupMembers) {
        Erase(m->Groups, this);
        if (m->FHousehold == this) {
            m->FHousehold = nullptr;
            m->FHouseholdID = -1;
        }
    }
    GroupMembers.clear();
    Groups.clear();
    FHousehold = nullptr;
    if (!list)
        return;
    // Then every other entry of the list is swept as well. This also removes references that the
    // entry's own lists do not mirror, and it clears an enforced break taken from this entry.
    for (TPerson* p : list->Items()) {
        if (p == this)
            continue;
        Erase(p->GroupMembers, this);
        Erase(p->Groups, this);
        if (p->FHousehold == this) {
            p->FHousehold = nullptr;
            p->FHouseholdID = -1;
        }
        if (p->EnforcedBreakSource == this)
            p->EnforcedBreakSource = nullptr;
    }
    if (list->Constraints) {
        // Associations naming the entry on either side are gathered first and destroyed
        // afterwards, so the list is not changed while it is being walked.
        std::vector<TAssociation*> doomed;
        for (TAssociation* a : list->Constraints->Items()) {
            if (a->Person == this || a->Person2 == this)
                doomed.push_back(a);
        }
        for (TAssociation* a : doomed)
            list->Constraints->DestroyItem(a);
    }
    // Cached related-person lists may name the entry, so they are cleared and the list is marked
    // as changed.
    list->ClearRelatedPersons();
    list->MarkChanged();
    // Turns, memberships, contacts and restriction groups name people too; an entry dropped
    // while a file loads (one without a name, say) must not stay behind in them.
    TRoster* roster = list->OwnerAs<TRoster>();
    if (roster == nullptr)
        return;
    // The entry's own absences and preassignments go with it (an entry dropped while a file
    // loads would leave them to be saved once more with nobody to own them).
    auto release = [&](TDatePattern*& pattern, TDatePatternList* patterns) {
        // The pointer is cleared first. The pattern is destroyed only if the roster's list still
        // holds it and no other entry refers to it as its absences or preassignment.
        TDatePattern* doomed = std::exchange(pattern, nullptr);
        if (!doomed || !patterns || patterns->IndexOf(doomed) < 0)
            return;
        for (const TPerson* p : list->Items())
            if (p != this && (p->MyAbsences == doomed || p->Preassignment == doomed))
                return;
        patterns->DestroyItem(doomed);
    };
    release(MyAbsences, roster->Absences.get());
    release(Preassignment, roster->Preassignments.get());
    // Restrictions that name the entry as their group lose it, and every role drops the entry.
    for (const auto& restriction : roster->Restrictions) {
        if (restriction->Group == this)
            restriction->Group = nullptr;
    }
    if (roster->Roles) {
        for (TRole* role : roster->Roles->Items())
            role->RemovePerson(this);
    }
}

TPersonList* TPerson::People() const {
    // Null when the entry has no collection or its collection is not a people list.
    return dynamic_cast<TPersonList*>(Collection());
}

// --- names

namespace {
// After a change to the person's family or preferred name.
void Renamed(const TPerson* person) {
    // With a list, NamesChanged updates the list's name index for this entry; without one, only
    // the names version is bumped.
    if (TPersonList* list = person->People())
        TPerson::NamesChanged(*list, person, true);
    else
        TPerson::NamesChanged();
}
} // namespace

void TPerson::RebuildSortName() {
    // Without a family name the sort name is left as it is.
    if (FFamilyName.isEmpty())
        return;
    // The list is marked changed because the sort name, which is the entry's Name, has changed.
    SetName(SortNameOf(FFamilyName, FPreferredName, FInitials));
    if (TPersonList* list = People())
        list->MarkChanged();
}

void TPerson::SetFamilyName(const QString& value) {
    // The new family name is stored first, then the name index is updated, then the sort name is
    // rebuilt.
    FFamilyName = value;
    Renamed(this);
    RebuildSortName();
}

void TPerson::SetPreferredName(const QString& value) {
    // Every preferred name set here goes through CapitaliseName, while LoadExtra stores preferred
    // names as read.
    FPreferredName = CapitaliseName(value);
    Renamed(this);
    RebuildSortName();
}

void TPerson::SetInitials(const QString& value) {
    // Initials are not part of the name index key (family and preferred name), so only the sort
    // name is rebuilt.
    FInitials = value.toUpper();
    RebuildSortName();
}

void TPerson::SetNames(const QString& familyName, const QString& preferredName,
                       const QString& initials) {
    // All three parts are set before one index update and one sort name rebuild.
    FFamilyName = familyName;
    FPreferredName = CapitaliseName(preferredName);
    FInitials = initials.toUpper();
    Renamed(this);
    RebuildSortName();
}

void TPerson::SetComment(const QString& text) {
    // A comment row keeps its text as both family name and Name and has no other name parts; the
    // sort name is set directly to the text.
    FFamilyName = text;
    FPreferredName.clear();
    Renamed(this);
    FInitials.clear();
    PersonType = ptComment;
    SetName(text);
}

QString TPerson::ViewName() const {
    // Households, groups, comment rows and people without a preferred name show their sort name;
    // everyone else shows preferred name, then family name.
    if (PersonType == ptHousehold || PersonType == ptGroup || PersonType == ptComment ||
        FPreferredName.isEmpty())
        return fName;
    return FPreferredName + u' ' + FFamilyName;
}

QString TPerson::FormattedName(TNameFormat format) const {
    // Households, groups and comment rows always give their family name, whatever the format.
    if (PersonType == ptHousehold || PersonType == ptGroup || PersonType == ptComment)
        return FFamilyName;
    TPersonList* list = People();
    switch (format) {
    // Gives the shortest start of "Preferred Family,Initials" that tells the entry apart from
    // every other individual. It begins as the preferred name and its blank, and each individual
    // sharing the current start extends it to one past their first differing character. Example:
    // John Smith,A beside John Stone,B shares "John " and first differs at index 6, so the cut
    // becomes 7 and gives "John Sm". With no such namesake the result is "John".
    case nfPrefname: {
        auto textOf = [](const TPerson* p) {
            return p->FPreferredName + u' ' + p->FFamilyName + u',' + p->FInitials;
        };
        const QString text = textOf(this);
        int cut = FPreferredName.size() + 1;
        if (list) {
            for (const TPerson* other : list->Items()) {
                if (other == this || other->PersonType != ptPerson)
                    continue;
                const QString otherText = textOf(other);
                // Individuals whose text is shorter than the cut, or differs within it, are
                // already told apart.
                if (cut > text.size() || cut > otherText.size() ||
                    QStringView(text).left(cut) != QStringView(otherText).left(cut))
                    continue;
                int diff = cut;
                while (diff < text.size() && diff < otherText.size() &&
                       text[diff] == otherText[diff])
                    ++diff;
                // The cut never passes the end of the entry's own text.
                cut = std::min<int>(diff + 1, text.size());
            }
        }
        // Trimming drops the blank when the cut ends right after the preferred name.
        return text.left(cut).trimmed();
    }
    case nfPrefnameLastname: {
        // Initials go between the names only when another individual has the same preferred and
        // family name.
        const QString plain = FPreferredName + u' ' + FFamilyName;
        if (list) {
            for (const TPerson* other : list->Items()) {
                if (other != this && other->PersonType == ptPerson &&
                    other->FPreferredName == FPreferredName &&
                    other->FPreferredName + u' ' + other->FFamilyName == plain)
                    // Without initials there is nothing to tell the two apart by: a doubled
                    // blank would be all that changed.
                    return FInitials.isEmpty()
                               ? plain
                               : FPreferredName + u' ' + FInitials + u' ' + FFamilyName;
            }
        }
        return plain;
    }
    case nfLastnamePrefname: {
        // Example: "Smith, John", or "Smith, John JA." when another individual is also called John
        // Smith.
        const QString plain = FFamilyName + QStringLiteral(", ") + FPreferredName;
        // A namesake without initials would get a stray " ." and nothing else.
        if (list && !FInitials.isEmpty() && HasNamesake(*list))
            return plain + u' ' + FInitials + u'.';
        return plain;
    }
    }
    // Any other format value gives the sort name.
    return fName;
}

QString TPerson::GridLabel() const {
    // Inactive entries are shown with a leading %.
    const QString label = FormattedName(GlobalSettings().GridNameFormat);
    return Enabled ? label : u'%' + label;
}

QString TPerson::GridRoles(const TDateRec& aDateRec, const QString& lineSep,
                           bool hidePrefix) const {
    // For each turn that SameDayCompare in mode 1 pairs with the record's date, and whose event
    // name matches (taken from the slot's pattern when it has one), the text adds the separator,
    // markers for the occupant and the role's short name. The markers are % for locked, 0x04 for
    // an activity, 0x05 for reminded, ` for preassigned and 0x06 for a rule violation when
    // violations are shown. hidePrefix leaves the markers out.
    QString text;
    for (TTimeSlot* slot : XTimeslots) {
        if (!SameDayCompare(1, slot->SlotDate(), aDateRec.Date))
            continue;
        TDatePattern* event = slot->GetMyEvent();
        const QString eventName = event ? event->Name() : slot->EventName;
        if (eventName != aDateRec.Event)
            continue;
        text += lineSep;
        if (!hidePrefix) {
            if (TOccupant* oc = slot->FindOccupant(const_cast<TPerson*>(this))) {
                if (oc->Locked)
                    text += u'%';
                if (oc->Activity)
                    text += QChar(0x0004);
                if (oc->Reminded)
                    text += QChar(0x0005);
                if (oc->PreAssigned)
                    text += u'`';
                if (GlobalSettings().ShowRuleViolations && !oc->Available())
                    text += QChar(0x0006);
            }
        }
        if (TRole* role = slot->MyRole())
            text += role->ShortName();
    }
    // Every turn starts with the separator, so only the leading one is removed.
    if (!lineSep.isEmpty() && text.startsWith(lineSep))
        text.remove(0, lineSep.size());
    return text;
}

QString TPerson::ProperSortKey() const {
    // Households and groups sort by their upper-cased name, and the original name after '|' breaks
    // ties between names that differ only in case.
    if (PersonType == ptHousehold || PersonType == ptGroup)
        return fName.toUpper() + u'|' + fName;
    // Individuals sort under their household's name, or else their family name plus zz, then by
    // 999 minus age, so older people come first. Ages 40 and 10 give 959 and 989, and an unknown
    // age (999) gives 000, which sorts ahead of all.
    const int age = Age();
    QString family;
    if (TPerson* h = GetHousehold())
        family = h->Name() + QString::asprintf(" %.3d", 999 - age);
    else
        family = FFamilyName + QString::asprintf(" zz%.3d", 999 - age);
    return SortNameOf(family, FPreferredName, FInitials).toUpper() + u'|' + fName;
}

// --- households and groups

TPerson* TPerson::GetHousehold() const {
    // Only an individual belongs to a household, and only a household is one, so no walk up
    // through households can come back to where it started, whatever a file or an import says.
    if (PersonType != ptPerson)
        return nullptr;
    // A cached result has its type checked again on every call, so an entry that has since become
    // something else no longer counts as a household.
    if (fHouseholdResolved)
        return FHousehold && FHousehold->PersonType == ptHousehold ? FHousehold : nullptr;
    // Marked resolved before the lookup, so a failed lookup is not repeated until the ID is set
    // again.
    fHouseholdResolved = true;
    FHousehold = nullptr;
    // IDs of 0 or below mean no household.
    if (FHouseholdID <= 0)
        return nullptr;
    // The household link is about to change, so the link caches are invalidated.
    LinksChanged();
    TPersonList* list = People();
    TPerson* h = list ? list->FindIndex(FHouseholdID) : nullptr;
    // A missing entry, the entry itself, or an entry that is not a household is logged and gives
    // no household.
    if (!h || h == this || h->PersonType != ptHousehold) {
        DebugLog(QStringLiteral("error with GetHousehold: fHouseholdID=") +
                 QString::number(FHouseholdID));
        return nullptr;
    }
    FHousehold = h;
    // Resolving also enters the entry into the household's sorted member list.
    h->AddMember(const_cast<TPerson*>(this));
    return FHousehold;
}

void TPerson::SetHouseholdID(int value) {
    // The entry leaves its current household's members at once; the new ID is resolved on the next
    // GetHousehold.
    if (FHousehold)
        FHousehold->RemoveMember(this);
    FHousehold = nullptr;
    fHouseholdResolved = false;
    FHouseholdID = value;
    LinksChanged();
}

void TPerson::SetHousehold(TPerson* h) {
    // Only individuals are placed, and only into a household other than themselves; anything else
    // is ignored. A null household takes the entry out of its household.
    if (PersonType != ptPerson || (h && (h->PersonType != ptHousehold || h == this)))
        return;
    // GetHousehold resolves a pending ID first, so the old household found here is the real one.
    TPerson* old = GetHousehold();
    if (old && old != h)
        old->RemoveMember(this);
    FHousehold = h;
    fHouseholdResolved = true;
    // The stored ID follows the pointer, -1 for none, so saving and GetHousehold agree.
    FHouseholdID = h ? h->IDX : -1;
    LinksChanged();
    if (h)
        h->AddMember(this);
    RebuildSortName();
    if (TPersonList* list = People()) {
        list->ClearRelatedPersons();
        list->MarkChanged();
    }
}

int TPerson::AddMember(TPerson* m) {
    // Returns the member's index, or -1 for null, the entry itself or a comment row. A member
    // already present keeps its place, and that index is returned.
    if (!m || m == this || m->PersonType == ptComment)
        return -1;
    auto found = std::find(GroupMembers.begin(), GroupMembers.end(), m);
    if (found != GroupMembers.end())
        return static_cast<int>(found - GroupMembers.begin());
    // The new member goes before the first member whose name is greater, compared
    // case-sensitively, so the list stays sorted by name. Example: with members Ann and Cy, adding
    // Bob gives index 1.
    auto at = std::find_if(GroupMembers.begin(), GroupMembers.end(), [m](const TPerson* x) {
        return QString::compare(x->Name(), m->Name(), Qt::CaseSensitive) > 0;
    });
    const int index = static_cast<int>(at - GroupMembers.begin());
    GroupMembers.insert(at, m);
    LinksChanged();
    // Only groups are also listed in the member's Groups; a household is reached through the
    // member's household link instead.
    if (PersonType == ptGroup && !Contains(m->Groups, this))
        m->Groups.push_back(this);
    // Targets that apply to members are given to the new member without their members-only suffix.
    for (const auto& t : UsageTargets) {
        if (t->AppliesToMembers)
            m->AddUsageTarget(t->AsString().chopped(kMembersOnlySuffix.size()));
    }
    if (TPersonList* list = People()) {
        list->ClearRelatedPersons();
        list->MarkChanged();
    }
    return index;
}

void TPerson::RemoveMember(TPerson* m) {
    // A non-member is ignored.
    if (!m || !Contains(GroupMembers, m))
        return;
    Erase(GroupMembers, m);
    LinksChanged();
    // The reverse link and the copied member targets exist only for groups, so only groups undo
    // them.
    if (PersonType == ptGroup) {
        Erase(m->Groups, this);
        for (const auto& t : UsageTargets) {
            if (t->AppliesToMembers)
                m->DeleteUsageTarget(t->AsString().chopped(kMembersOnlySuffix.size()));
        }
    }
    if (TPersonList* list = People()) {
        list->ClearRelatedPersons();
        list->MarkChanged();
    }
}

void TPerson::ClearMembers() {
    // Removes from the back, so each RemoveMember erases the last element.
    while (!GroupMembers.empty())
        RemoveMember(GroupMembers.back());
}

int TPerson::GroupMembersCount() {
    // Individuals have no members. A group defined by a filter first recomputes its members
    // whenever the list has changed since the last computation.
    if (PersonType == ptPerson)
        return 0;
    if (PersonType == ptGroup && !GroupMembersFilter.isEmpty()) {
        TPersonList* list = People();
        if (list && list->ChangeCount() != fMemberCalcCount)
            CalcGroupMembers();
    }
    return static_cast<int>(GroupMembers.size());
}

void TPerson::CalcGroupMembers() {
    // Makes the members exactly the entries the filter matches over the roster's dates (0 to 0
    // with no roster), leaving out the group itself and comment rows.
    TPersonList* list = People();
    if (GroupMembersFilter.isEmpty() || !list)
        return;
    TFilter filter(GroupMembersFilter);
    const double from = CurrentRoster ? CurrentRoster->StartDate() : 0;
    const double to = CurrentRoster ? CurrentRoster->EndDate() : 0;
    std::vector<TPerson*> matches;
    for (TPerson* p : list->Items()) {
        if (p != this && p->PersonType != ptComment && p->MatchFilter(&filter, from, to))
            matches.push_back(p);
    }
    // Walks a copy because RemoveMember erases from GroupMembers; AddMember then adds new matches
    // and ignores those already in.
    for (TPerson* m : std::vector<TPerson*>(GroupMembers)) {
        if (!Contains(matches, m))
            RemoveMember(m);
    }
    for (TPerson* m : matches)
        AddMember(m);
    FLastGroupMemberCalc = NowSerial();
    // The change count is stored so that GroupMembersCount skips the next computation while the
    // list stays unchanged.
    fMemberCalcCount = list->ChangeCount();
}

namespace {
bool IsGroupKind(const TPerson* p) {
    return p->PersonType == ptHousehold || p->PersonType == ptGroup;
}
} // namespace

int TPerson::BodyCount() const {
    // Individuals and empty households or groups count as one body.
    if (!IsGroupKind(this) || GroupMembers.empty())
        return 1;
    // Most groups hold individuals only; they need no walk.
    if (std::none_of(GroupMembers.begin(), GroupMembers.end(),
                     [](const TPerson* m) { return IsGroupKind(m) && LeadsOn(m); }))
        return static_cast<int>(GroupMembers.size());
    // Nested groups: every body once, however many groups lead to it. A group of nothing but
    // groups that hold it back still counts as one.
    std::unordered_set<const TPerson*> counted{this};
    int count = 0;
    std::vector<const TPerson*> pending{this};
    // Walks the nested groups depth first. counted holds every entry seen and is seeded with this
    // one, so a loop back to it adds nothing; a member that leads on is walked instead of counted.
    // Example: group A holds Bob and group C, and C holds Bob and Dee, so Bob and Dee are each
    // counted once, giving 2.
    while (!pending.empty()) {
        const TPerson* g = pending.back();
        pending.pop_back();
        for (const TPerson* m : g->GroupMembers) {
            if (!counted.insert(m).second)
                continue;
            if (IsGroupKind(m) && LeadsOn(m))
                pending.push_back(m);
            else
                ++count;
        }
    }
    // Never below one, as for a group whose only members are groups that hold it.
    return std::max(count, 1);
}

bool TPerson::IsRelatedTo(const TPerson* p) const {
    // A direct relation is the entry itself, its household, one of its members or one of its
    // groups.
    if (!p)
        return false;
    TPerson* household = GetHousehold();
    auto direct = [&](const TPerson* x) {
        return x == this || x == household || Contains(GroupMembers, x) || Contains(Groups, x);
    };
    if (direct(p))
        return true;
    // Otherwise p can relate only through its members at any depth, and only an entry with members
    // has any.
    if (!LeadsOn(p))
        return false;
    // Related through any member of p, at any depth.
    TReachedPeople reached;
    // Walks p's members breadth first, each group once, and returns true as soon as one of them is
    // directly related. Example: if p is a group holding household H, and H is this entry's
    // household, the walk returns true at H.
    reached.Add(p);
    for (size_t next = 0; next < reached.size(); ++next) {
        for (const TPerson* m : reached[next]->GroupMembers) {
            if (direct(m))
                return true;
            if (LeadsOn(m))
                reached.Add(m);
        }
    }
    return false;
}

namespace {
// Per thread, as each Auto Fill worker's roster belongs to its thread.
thread_local quint64 gLinksVersion = 1;
thread_local quint64 gNamesVersion = 1;
} // namespace

// Bumps the names version only, so the list's index is rebuilt in full on the next HasNamesake.
void TPerson::NamesChanged() {
    ++gNamesVersion;
}

void TPerson::NamesChanged(TPersonList& list, const TPerson* person, bool inList) {
    TPersonList::TNameIndex& names = list.fNames;
    // An index that was current is patched for this one entry and kept current; a stale one is
    // left for the full rebuild. With inList false the entry is only removed.
    const bool current = names.Version == gNamesVersion;
    ++gNamesVersion;
    if (!current)
        return;
    names.Remove(person);
    if (inList)
        names.Add(person);
    names.Version = gNamesVersion;
}

void TPersonList::TNameIndex::Add(const TPerson* person) {
    // Filed records the key each entry was filed under, so Remove finds the right bucket even
    // after the entry's names have changed.
    std::pair<QString, QString> key{person->FFamilyName, person->FPreferredName};
    People[key].push_back(person);
    Filed[person] = std::move(key);
}

void TPersonList::TNameIndex::Remove(const TPerson* person) {
    // An entry that was never filed is ignored, and an emptied bucket is dropped.
    const auto filed = Filed.find(person);
    if (filed == Filed.end())
        return;
    const auto it = People.find(filed->second);
    if (it != People.end()) {
        it->erase(std::remove(it->begin(), it->end(), person), it->end());
        if (it->empty())
            People.erase(it);
    }
    Filed.erase(filed);
}

bool TPerson::HasNamesake(TPersonList& list) const {
    // Every member's title asks this while a roster loads: a walk over all people each time
    // made loading quadratic.
    TPersonList::TNameIndex& names = list.fNames;
    // Rebuilt from all entries when a name changed without a patch.
    if (names.Version != gNamesVersion) {
        names.People.clear();
        names.Filed.clear();
        for (const TPerson* p : list.Items())
            names.Add(p);
        names.Version = gNamesVersion;
    }
    const auto it = names.People.constFind({FFamilyName, FPreferredName});
    if (it == names.People.cend())
        return false;
    // Only other individuals with the same family and preferred name count.
    return std::any_of(it->begin(), it->end(), [this](const TPerson* other) {
        return other != this && other->PersonType == ptPerson;
    });
}

quint64 TPerson::LinksVersion() {
    return gLinksVersion;
}

void TPerson::LinksChanged() {
    ++gLinksVersion;
}

bool TPerson::LinksReady(TPersonList& list) {
    // LinkedTo[x] lists every entry whose resolved household, member list or group list names x.
    // It is rebuilt only when the links version has moved.
    TPersonList::TLinkIndex& links = list.fLinks;
    if (!links.Built || links.Version != gLinksVersion) {
        links.LinkedTo.clear();
        links.Complete = true;
        for (TPerson* c : list.Items()) {
            // An entry whose household ID is not yet resolved makes the index incomplete, the
            // build stops there, and callers get no result. Resolving that ID bumps the links
            // version, so the next call builds again.
            if (!c->fHouseholdResolved && c->FHouseholdID > 0) {
                links.Complete = false;
                break;
            }
            if (c->fHouseholdResolved && c->FHousehold)
                links.LinkedTo[c->FHousehold].push_back(c);
            for (const TPerson* x : c->GroupMembers)
                links.LinkedTo[x].push_back(c);
            for (const TPerson* x : c->Groups)
                links.LinkedTo[x].push_back(c);
        }
        links.Version = gLinksVersion;
        links.Built = true;
    }
    return links.Complete;
}

const std::vector<TPerson*>* TPerson::RelatesToPeople() const {
    // Null when there is no list or the link index is incomplete; otherwise the list is cached per
    // links version.
    TPersonList* list = People();
    if (list == nullptr || !LinksReady(*list))
        return nullptr;
    if (fRelatesToVersion == gLinksVersion)
        return &fRelatesTo;
    const auto& linked = list->fLinks.LinkedTo;
    // IsRelatedTo holds for this person, its household, members and groups, and for anyone
    // with a member it holds for, at any depth; whoever lists x as a member is among
    // LinkedTo[x] (with x's own household and groups). The people gathered so are then asked
    // one by one.
    std::vector<const TPerson*> all;
    std::vector<const TPerson*> level;
    // Adds an entry once, both to all and to the level being built.
    auto reach = [&all](const TPerson* p, std::vector<const TPerson*>& into) {
        if (p && std::find(all.begin(), all.end(), p) == all.end()) {
            all.push_back(p);
            into.push_back(p);
        }
    };
    reach(this, level);
    reach(GetHousehold(), level);
    for (const TPerson* p : GroupMembers)
        reach(p, level);
    for (const TPerson* p : Groups)
        reach(p, level);
    // Works upward level by level: for each reached x, the linked entries that actually hold x as
    // a member are reached next.
    while (!level.empty()) {
        std::vector<const TPerson*> next;
        for (const TPerson* x : level) {
            if (const auto it = linked.find(x); it != linked.end())
                for (const TPerson* c : it->second)
                    if (Contains(c->GroupMembers, x))
                        reach(c, next);
        }
        level = std::move(next);
    }
    fRelatesTo.clear();
    // Each gathered entry is kept only if IsRelatedTo confirms it.
    for (const TPerson* p : all)
        if (IsRelatedTo(p))
            fRelatesTo.push_back(const_cast<TPerson*>(p));
    fRelatesToVersion = gLinksVersion;
    return &fRelatesTo;
}

bool TPerson::RelatedPeople(std::vector<TPerson*>& out) const {
    // Returns false, with out empty, when there is no list or the link index is incomplete.
    out.clear();
    TPersonList* list = People();
    if (list == nullptr || !LinksReady(*list))
        return false;
    TPersonList::TLinkIndex& links = list->fLinks;
    // IsRelatedTo asks, of this person and of its members at any depth, whether c is that
    // person or is linked to it.
    // Asked after every placement of a pass: the work lists keep their storage (nothing in
    // the walk comes back here).
    static thread_local std::vector<const TPerson*> pending;
    static thread_local std::vector<const TPerson*> seen;
    pending.assign(1, this);
    seen.assign(1, this);
    // Walks the entry and its members at any depth breadth first, each once; out gets each of them
    // plus everyone linked to it.
    for (size_t next = 0; next < pending.size(); ++next) {
        const TPerson* x = pending[next];
        out.push_back(const_cast<TPerson*>(x));
        if (auto it = links.LinkedTo.find(x); it != links.LinkedTo.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
        for (const TPerson* m : x->GroupMembers) {
            if (std::find(seen.begin(), seen.end(), m) == seen.end()) {
                seen.push_back(m);
                pending.push_back(m);
            }
        }
    }
    // Sorted by address and made unique, since several routes can reach the same entry.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

bool TPerson::IsEnabled() const {
    // The entry is inactive when it, its household or any direct group is inactive; groups above
    // those are not asked.
    if (!Enabled)
        return false;
    if (TPerson* h = GetHousehold(); h && !h->Enabled)
        return false;
    return std::all_of(Groups.begin(), Groups.end(), [](const TPerson* g) { return g->Enabled; });
}

QString TPerson::HouseholdMembers(TNameFormat format) const {
    // Individuals and comment rows give their own formatted name alone.
    if (PersonType != ptHousehold && PersonType != ptGroup)
        return FormattedName(format);
    // Gives the entry's name, then one line per entry whose household it is, each ended by a
    // carriage return that is cut from the last line. No entry has a group as its household, so a
    // group gives only its own name.
    QString text = FormattedName(format) + u'\r';
    if (TPersonList* list = People()) {
        for (const TPerson* p : list->Items()) {
            if (p != this && p->GetHousehold() == this)
                text += p->FormattedName(format) + u'\r';
        }
    }
    text.chop(1);
    return text;
}

void TPerson::ResolveMembers() {
    TPersonList* list = People();
    // The IDs are moved out, so each list is used once even when nothing is resolved.
    const std::vector<int> ids = std::move(fMemberIDs);
    fMemberIDs.clear();
    // Households gain their members from the members' own links; only groups list theirs.
    if (!list || PersonType != ptGroup)
        return;
    // Unknown IDs and the group's own ID are skipped.
    for (int id : ids) {
        if (TPerson* m = list->FindIndex(id); m && m != this)
            AddMember(m);
    }
}

// --- personal data

int TPerson::Age() const {
    const QString text = DOB.trimmed();
    // 999 means an unknown age, from a blank or unreadable birth date.
    if (text.isEmpty())
        return 999;
    const double born = DateFromText(text);
    if (born <= 0)
        return 999;
    const double today = EncodeSerial(QDate::currentDate());
    // Whole years, rounded down, counted as days over 365.25: someone born 3,800 days ago is 10.
    return static_cast<int>((today - born) / 365.25);
}

bool TPerson::IsAdult() const {
    // Sons, daughters and any entry that is not an individual are never adults. An unknown age
    // counts as adult, and a known age only above 17.
    if (PersonType != ptPerson || HouseholdStatus == fsSon || HouseholdStatus == fsDaughter)
        return false;
    const int age = Age();
    return !(age != 999 && age <= 17);
}

bool TPerson::ShowBirthday() const {
    // The unknown age 999 shows no birthday.
    return Age() < 18;
}

QString TPerson::Sex() const {
    // The household status decides first, then the trimmed title compared exactly; otherwise the
    // sex is unknown and the text is empty.
    switch (HouseholdStatus) {
    case fsMother:
    case fsDaughter:
    case fsGrandmother:
    case fsAdultFemale:
        return QStringLiteral("F");
    case fsFather:
    case fsSon:
    case fsGrandfather:
    case fsAdultMale:
        return QStringLiteral("M");
    default:
        break;
    }
    const QString title = Title.trimmed();
    if (title == QLatin1String("Mr") || title == QLatin1String("Mstr"))
        return QStringLiteral("M");
    if (title == QLatin1String("Ms") || title == QLatin1String("Mrs") ||
        title == QLatin1String("Miss"))
        return QStringLiteral("F");
    return QString();
}

QString TPerson::HouseholdStatusToStr() const {
    return HouseholdStatusText(HouseholdStatus);
}

// --- contacts

namespace {
// A household gives out its numbers only when neither the entry nor its numbers are silent.
bool HouseholdShares(const TPerson* h) {
    return h && !h->Silent && !h->Phone.Silent;
}
} // namespace

QString TPerson::BestPhoneContact() const {
    // A silent entry gives no number. Otherwise the order is the household's fixed number when the
    // household shares, then the fixed and mobile numbers of each of the entry's sets that is not
    // silent, and the household's mobile last.
    if (Silent)
        return QString();
    TPerson* h = GetHousehold();
    if (HouseholdShares(h) && !h->Phone.Fixed.isEmpty())
        return h->Phone.Fixed;
    if (!Phone.Silent) {
        if (!Phone.Fixed.isEmpty())
            return Phone.Fixed;
        if (!Phone.Mobile.isEmpty())
            return Phone.Mobile;
    }
    if (!Phone2.Silent) {
        if (!Phone2.Fixed.isEmpty())
            return Phone2.Fixed;
        if (!Phone2.Mobile.isEmpty())
            return Phone2.Mobile;
    }
    if (HouseholdShares(h) && !h->Phone.Mobile.isEmpty())
        return h->Phone.Mobile;
    return QString();
}

QString TPerson::SimplePhoneContact() const {
    // Gives "?" when BestPhoneContact finds no number.
    const QString phone = BestPhoneContact();
    return phone.isEmpty() ? QStringLiteral("?") : phone;
}

QString TPerson::BestMobileContact() const {
    // Looks at mobiles only: the entry's own sets first, then the household's when the household
    // shares.
    if (Silent)
        return QString();
    if (!Phone.Silent && !Phone.Mobile.isEmpty())
        return Phone.Mobile;
    if (!Phone2.Silent && !Phone2.Mobile.isEmpty())
        return Phone2.Mobile;
    TPerson* h = GetHousehold();
    if (HouseholdShares(h) && !h->Phone.Mobile.isEmpty())
        return h->Phone.Mobile;
    return QString();
}

QString TPerson::HomePhone() const {
    // An individual in a household gives the household's number, an individual without one uses
    // its second set, and other entries use their first set. HomeFax and HomeMobile follow the
    // same rule.
    if (TPerson* h = GetHousehold())
        return h->Phone.Fixed;
    return PersonType == ptPerson ? Phone2.Fixed : Phone.Fixed;
}

QString TPerson::HomeFax() const {
    if (TPerson* h = GetHousehold())
        return h->Phone.Fax;
    return PersonType == ptPerson ? Phone2.Fax : Phone.Fax;
}

QString TPerson::HomeMobile() const {
    if (TPerson* h = GetHousehold())
        return h->Phone.Mobile;
    return PersonType == ptPerson ? Phone2.Mobile : Phone.Mobile;
}

QString TPerson::EmailAddress() const {
    // A blank own address falls back to the household's address, which may be blank too.
    if (!Email.trimmed().isEmpty())
        return Email;
    if (TPerson* h = GetHousehold())
        return h->Email;
    return QString();
}

// --- events

int TPerson::EventIndex(const TDatePattern* aEvent) const {
    // A linear search over the entry's events; -1 when the event is not listed.
    for (size_t i = 0; i < Events.size(); ++i) {
        if (Events[i].Event == aEvent)
            return static_cast<int>(i);
    }
    return -1;
}

void TPerson::AddEvent(TDatePattern* aEvent, TEventPriority priority) {
    // A null event is ignored. The stored text is the priority caption and the event's ID joined
    // by ';', the form LoadExtra reads back from EventPriority lines. An event that is already
    // listed only gets its new text.
    if (!aEvent)
        return;
    const QString text = EventPriorityCaption(priority) + u';' + QString::number(aEvent->IDX);
    const int index = EventIndex(aEvent);
    if (index >= 0)
        Events[index].Text = text;
    else {
        TPersonEvent entry;
        entry.Text = text;
        entry.Event = aEvent;
        Events.push_back(entry);
    }
    if (TPersonList* list = People())
        list->MarkChanged();
}

void TPerson::RemoveEvent(TDatePattern* aEvent) {
    // An event that is not listed changes nothing.
    const int index = EventIndex(aEvent);
    if (index < 0)
        return;
    Events.erase(Events.begin() + index);
    if (TPersonList* list = People())
        list->MarkChanged();
}

TEventPriority TPerson::EventPriorityFor(const TDatePattern* aEvent) const {
    // A household that never serves the event rules it out for its members. An entry with no
    // events listed serves every event at the household's priority, or at medium without a
    // household. Once any event is listed, the unlisted ones are never served and the household's
    // priority is not used.
    TEventPriority result = epMedium;
    if (TPerson* h = GetHousehold()) {
        result = h->EventPriorityFor(aEvent);
        if (result == epNever)
            return epNever;
    }
    if (Events.empty())
        return result;
    const int index = EventIndex(aEvent);
    if (index < 0)
        return epNever;
    return Events[index].Priority();
}

bool TPerson::AvailableForEvent(const TDatePattern* aEvent) const {
    return EventPriorityFor(aEvent) != epNever;
}

// --- list texts

QString TPerson::GroupsText(const QString& s, int g) const {
    QString text;
    // Every g-th name is followed by s and the others by ", "; with g of 0 or less, ", " is used
    // everywhere. Example: g 2 gives "A, B|C, D" after CutListEnd.
    int n = 0;
    for (const TPerson* group : Groups) {
        ++n;
        text += group->Name() + ((g > 0 && n % g == 0) ? s : QStringLiteral(", "));
    }
    return CutListEnd(text, s);
}

QString TPerson::MembersText(const QString& s, int g) const {
    QString text;
    int n = 0;
    for (const TPerson* m : GroupMembers) {
        // Members with a household status show it in brackets, as in Ann Smith(Mother).
        ++n;
        text += m->ViewName();
        const QString status = m->HouseholdStatusToStr();
        if (!status.isEmpty())
            text += u'(' + status + u')';
        text += (g > 0 && n % g == 0) ? s : QStringLiteral(", ");
    }
    return CutListEnd(text, s);
}

QString TPerson::RolesText(const QString& s, int g, bool namesOnly) const {
    // With g 1 every item is followed by s; with a larger g every g-th item is followed by ',' and
    // s, and the rest by ", ". Inactive memberships are marked. namesOnly writes the role's name,
    // or nothing for a membership without a role.
    QString text;
    int n = 0;
    for (const TRoleMember* rm : RoleMembership) {
        ++n;
        if (namesOnly) {
            if (TRole* role = rm->MyRole())
                text += role->Name();
        } else {
            text += rm->ListBoxTitle(1);
        }
        if (!rm->Enabled)
            text += QStringLiteral(" (inactive)");
        if (g == 1)
            text += s;
        else if (g > 0 && n % g == 0)
            text += u',' + s;
        else
            text += QStringLiteral(", ");
    }
    return CutListEnd(text, s);
}

QString TPerson::EventText(const QString& s, int g, bool namesOnly, bool includeHousehold) const {
    // Gives <All Events> when there is no roster or no patterns, when nothing is listed, or when
    // every event is at medium priority, the same as no limit. Role patterns are skipped.
    // includeHousehold asks EventPriorityFor; otherwise only the entry's own list counts.
    if (!CurrentRoster || !CurrentRoster->Patterns)
        return kAllEvents;
    QString text;
    bool allMedium = true;
    int n = 0;
    for (const TDatePattern* event : CurrentRoster->Patterns->Items()) {
        if (event->IsRolePattern)
            continue;
        TEventPriority priority;
        if (includeHousehold) {
            priority = EventPriorityFor(event);
        } else if (Events.empty()) {
            priority = epMedium;
        } else {
            const int index = EventIndex(event);
            priority = index < 0 ? epNever : Events[index].Priority();
        }
        if (priority != epMedium)
            allMedium = false;
        if (priority == epNever)
            continue;
        ++n;
        text += event->Name();
        if (!namesOnly && priority != epMedium)
            text += QStringLiteral(" (") + EventPriorityCaption(priority) + u')';
        // namesOnly follows every name with s, whatever g is.
        text += (namesOnly || (g > 0 && n % g == 0)) ? s : QStringLiteral(", ");
    }
    text = CutListEnd(text, s);
    if (text.isEmpty() || allMedium)
        return kAllEvents;
    return text;
}

QString TPerson::FixedUsageText(const QString& s) const {
    QString text;
    for (const auto& t : UsageTargets)
        text += t->AsString() + s;
    return CutListEnd(text, s);
}

QString TPerson::AbsencesText(const QString& s, double aDateFrom, double aDateTo) const {
    // Without an absences pattern the text is empty. With a date range only the absences within it
    // are listed; otherwise the full description is used.
    if (!MyAbsences)
        return QString();
    QString text = (aDateFrom != 0 || aDateTo != 0) ? MyAbsences->Absences(aDateFrom, aDateTo)
                                                    : MyAbsences->Description(true, true);
    // The description's "; " becomes the caller's separator, and a length of one day is dropped.
    text.replace(QStringLiteral("; "), s);
    text.replace(QStringLiteral(" for 1 day"), QStringLiteral(" "));
    return CutListEnd(text, s);
}

bool TPerson::HasRole(const TRole* role) const {
    return std::any_of(RoleMembership.begin(), RoleMembership.end(),
                       [role](const TRoleMember* rm) { return rm->MyRole() == role; });
}

// --- user-defined fields

QString TPerson::UserField(const QString& name) const {
    // Lines have the form name=value, and the first line starting with name and '=' wins, ignoring
    // case, so Age does not match a line Ages=3. A missing field gives an empty text.
    const QString prefix = name + u'=';
    for (const QString& line : UserFields) {
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    }
    return QString();
}

void TPerson::SetUserField(const QString& name, const QString& value) {
    // Replaces the first matching line, rewriting it with the name as given; a new field is
    // appended.
    const QString prefix = name + u'=';
    for (QString& line : UserFields) {
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + value;
            return;
        }
    }
    UserFields << prefix + value;
}

// --- usage

void TPerson::AddOwnUsage(TTimeSlot* slot) {
    // The turn counts in the entry's own usage and in each of its own targets.
    Usage->Add(slot);
    for (const auto& t : UsageTargets)
        t->IncrementUsage(slot);
}

void TPerson::RemoveOwnUsage(TTimeSlot* slot) {
    Usage->Remove(slot);
    for (const auto& t : UsageTargets)
        t->DecrementUsage(slot);
}

void TPerson::IncrementUsage(TTimeSlot* slot) {
    // Spreads one level only: to the entry itself, to its household for an individual, to its
    // members for a household or group, and to its direct groups. Example: for an individual in
    // household H and group G, the turn counts for the individual, H and G, but not for groups
    // above G. DecrementUsage undoes the same set.
    if (!slot)
        return;
    AddOwnUsage(slot);
    if (PersonType == ptPerson) {
        if (TPerson* h = GetHousehold())
            h->AddOwnUsage(slot);
    }
    if (PersonType == ptHousehold || PersonType == ptGroup) {
        for (TPerson* m : GroupMembers)
            m->AddOwnUsage(slot);
    }
    for (TPerson* g : Groups)
        g->AddOwnUsage(slot);
}

void TPerson::DecrementUsage(TTimeSlot* slot) {
    if (!slot)
        return;
    RemoveOwnUsage(slot);
    if (PersonType == ptPerson) {
        if (TPerson* h = GetHousehold())
            h->RemoveOwnUsage(slot);
    }
    if (PersonType == ptHousehold || PersonType == ptGroup) {
        for (TPerson* m : GroupMembers)
            m->RemoveOwnUsage(slot);
    }
    for (TPerson* g : Groups)
        g->RemoveOwnUsage(slot);
}

bool TPerson::UsageExceeded(TTimeSlot* slot) const {
    if (!slot)
        return false;
    // The limit chain is gathered once per TUsage growth epoch. Epoch 0 means no such pass is
    // running, so the chain is gathered on every call.
    const quint64 pass = TUsage::GrowthEpoch();
    if (pass == 0) {
        GatherLimitChain();
        fLimitChainEpoch = 0;
    } else if (fLimitChainEpoch != pass) {
        GatherLimitChain();
        fLimitChainEpoch = pass;
    }
    // Exceeded when any target of the entry, or of a household or group above it, would be
    // exceeded by the slot.
    return std::any_of(fLimitChain.begin(), fLimitChain.end(),
                       [slot](TUsageTarget* t) { return t->WouldExceed(slot); });
}

void TPerson::GatherLimitChain() const {
    // The entry's own targets come first, then those of its household and of every group above it.
    fLimitChain.clear();
    const auto own = [this](const TPerson* p) {
        for (const auto& t : p->UsageTargets)
            fLimitChain.push_back(t.get());
    };
    own(this);
    TPerson* h = GetHousehold();
    if (!h && Groups.empty())
        return;
    // Nearly always the entry hangs directly under a household or groups that belong to
    // nothing further up: the walk below would take exactly those, in this order.
    const auto top = [](const TPerson* p) { return p->Groups.empty() && !p->GetHousehold(); };
    // Fast path for when the household and every direct group stand at the top.
    if ((!h || top(h)) && std::all_of(Groups.begin(), Groups.end(), top)) {
        if (h && h != this)
            own(h);
        for (const TPerson* g : Groups) {
            if (g != this)
                own(g);
        }
        return;
    }
    // The household and every group above the entry, each once.
    TReachedPeople reached;
    // Otherwise the walk goes upward through households and groups breadth first, each once, so
    // circles end. Position 0 is the entry itself, whose targets are already in.
    reached.Add(this);
    for (size_t next = 0; next < reached.size(); ++next) {
        const TPerson* p = reached[next];
        if (next > 0)
            own(p);
        if (TPerson* ph = p->GetHousehold())
            reached.Add(ph);
        for (const TPerson* g : p->Groups)
            reached.Add(g);
    }
}

bool TPerson::AddUsageTarget(const QString& text) {
    // A target with the same text as one already present is refused with false.
    for (const auto& t : UsageTargets) {
        if (t->AsString() == text)
            return false;
    }
    auto target = std::make_unique<TUsageTarget>();
    target->LoadFromString(text);
    // A members-only target is handed to each member without its suffix, the minimum keeping a
    // short text from being over-cut, and it does not count the entry's own turns. Any other
    // target starts by counting every turn the entry already holds.
    if (target->AppliesToMembers) {
        const QString memberText = text.chopped(std::min(text.size(), kMembersOnlySuffix.size()));
        for (TPerson* m : GroupMembers)
            m->AddUsageTarget(memberText);
    } else {
        for (TTimeSlot* slot : XTimeslots)
            target->IncrementUsage(slot);
    }
    UsageTargets.push_back(std::move(target));
    return true;
}

bool TPerson::DeleteUsageTarget(const QString& text) {
    // Removes the last target with that text, and for a members-only target the members' copies
    // first; false when none matches. std::next(it).base() is the forward iterator to the element
    // it points at.
    for (auto it = UsageTargets.rbegin(); it != UsageTargets.rend(); ++it) {
        if ((*it)->AsString() != text)
            continue;
        if ((*it)->AppliesToMembers) {
            const QString memberText =
                text.chopped(std::min(text.size(), kMembersOnlySuffix.size()));
            for (TPerson* m : GroupMembers)
                m->DeleteUsageTarget(memberText);
        }
        UsageTargets.erase(std::next(it).base());
        return true;
    }
    return false;
}

void TPerson::ClearUsageTargets() {
    UsageTargets.clear();
}

void TPerson::DeleteUTforRolegroup(const TRoleGroup* g) {
    // Also removes targets not yet resolved to a group whose stored ID is this group's; a null
    // group changes nothing.
    if (!g)
        return;
    std::erase_if(UsageTargets, [g](const std::unique_ptr<TUsageTarget>& t) {
        return t->RoleGroup == g ||
               (!t->RoleGroup && t->FRoleGroupID > 0 && t->FRoleGroupID == g->IDX);
    });
}

void TPerson::DeleteUTforEventgroup(const TEventGroup* g) {
    // The same as for role groups, applied to event groups.
    if (!g)
        return;
    std::erase_if(UsageTargets, [g](const std::unique_ptr<TUsageTarget>& t) {
        return t->EventGroup == g ||
               (!t->EventGroup && t->FEventGroupID > 0 && t->FEventGroupID == g->IDX);
    });
}

void TPerson::GetTargetSlots() {
    // Each target gathers its slots knowing whether the entry counts as enabled, its household and
    // groups included.
    const bool enabled = IsEnabled();
    for (const auto& t : UsageTargets)
        t->GetTargetSlots(enabled);
}

void TPerson::CountMeasures(TRoleOrGroup* rrg, TDatePattern* aEvent) {
    // Counts the entry's turns in the scheduling period, optionally only those of an assigned role
    // or group, and only those of one event. A slot the local TUsage refuses to add is not counted
    // again. Cost is the turn's hours times the occupant's effective rate.
    Count = 0;
    Hours = 0;
    Costs = 0;
    TUsage counted;
    for (TTimeSlot* slot : XTimeslots) {
        if (!slot->InSchedulingPeriod())
            continue;
        if (rrg && rrg->IsAssigned() && !rrg->HasRole(slot->MyRole()))
            continue;
        if (aEvent && slot->GetMyEvent() != aEvent)
            continue;
        if (!counted.Add(slot))
            continue;
        const double hours = slot->SlotHours();
        ++Count;
        Hours += hours;
        if (TOccupant* oc = slot->FindOccupant(this))
            Costs += hours * oc->EffectiveRate(slot);
    }
}

double TPerson::ReportMeasure(TReportMeasure m) const {
    switch (m) {
    case rmCount:
        return Count;
    case rmHours:
        return Hours;
    case rmTarget:
        return Target;
    case rmCost:
        return Costs;
    }
    return 0;
}

bool TPerson::MustAdjustTargets() const {
    // True when more than one served, enabled event is listed and their priorities are not all
    // equal; events without a pattern, disabled or never served are skipped.
    int count = 0;
    bool mixed = false;
    TEventPriority first = epNever;
    for (const TPersonEvent& e : Events) {
        const TEventPriority priority = e.Priority();
        if (!e.Event || !e.Event->Enabled || priority == epNever)
            continue;
        if (count == 0)
            first = priority;
        else if (priority != first)
            mixed = true;
        ++count;
    }
    return count > 1 && mixed;
}

bool TPerson::IsParticipant() const {
    // A participant has usage in a period itself, or through any group above it at any depth, each
    // group visited once.
    if (Usage->PeriodCount() > 0)
        return true;
    if (Groups.empty())
        return false;
    TReachedPeople reached;
    reached.Add(this);
    for (size_t next = 0; next < reached.size(); ++next) {
        const TPerson* g = reached[next];
        if (next > 0 && g->Usage->PeriodCount() > 0)
            return true;
        for (const TPerson* up : g->Groups)
            reached.Add(up);
    }
    return false;
}

// --- associations

TConstraintStrength TPerson::KeepTogether() const {
    return GrpAssoc ? GrpAssoc->CompatibleStrength : csNil;
}

void TPerson::SetKeepTogether(TConstraintStrength s) {
    // Needs a list with constraints. csNil destroys the group association after clearing the
    // pointer and ID. Any other strength creates an association naming the entry if needed and
    // sets its strength. Either way, cached relations are cleared.
    TPersonList* list = People();
    if (!list || !list->Constraints)
        return;
    if (s == csNil) {
        if (GrpAssoc) {
            TAssociation* doomed = GrpAssoc;
            GrpAssoc = nullptr;
            FGrpAssociationID = -1;
            list->Constraints->DestroyItem(doomed);
        }
    } else {
        if (!GrpAssoc) {
            DebugLog(QStringLiteral("Autocreate GrpAssoc for ") + fName);
            GrpAssoc = list->Constraints->AddItem(0);
            GrpAssoc->Person = this;
            FGrpAssociationID = GrpAssoc->IDX;
        }
        GrpAssoc->CompatibleStrength = s;
    }
    list->ClearRelatedPersons();
}

void TPerson::ClearRelated() {
    // The three relation lists are cleared together, and FHCCalculated false makes the next
    // GetHasAssociation recompute them.
    RelatedPersons.clear();
    Associations.clear();
    AlwaysTogetherPersons.clear();
    FHCCalculated = false;
}

void TPerson::AddRelated(TPerson* r, TAssociation* a) {
    // RelatedPersons and Associations are parallel, and the same person with the same association
    // is listed only once.
    for (size_t i = 0; i < RelatedPersons.size(); ++i) {
        if (RelatedPersons[i] == r && Associations[i] == a)
            return;
    }
    // Counts as always together only for an always association that has no event and is not tied
    // to one role.
    const bool always =
        a->CompatibleStrength == csAlways && !a->Event && !(a->RRG && a->RRG->IsRole());
    NoteRelated();
    RelatedPersons.push_back(r);
    Associations.push_back(a);
    if (always)
        AlwaysTogetherPersons.push_back(r);
    // Members of the related entry are added with the same association, except this entry and
    // people already listed.
    for (TPerson* m : r->GroupMembers) {
        if (m == this || Contains(RelatedPersons, m))
            continue;
        RelatedPersons.push_back(m);
        Associations.push_back(a);
        if (always)
            AlwaysTogetherPersons.push_back(m);
    }
}

void TPerson::NoteRelated() {
    // Files the entry once in the list's fWithRelated set; without a list nothing is filed, and a
    // later call tries again.
    if (fRelatedNoted)
        return;
    if (TPersonList* list = People()) {
        list->fWithRelated.insert(this);
        fRelatedNoted = true;
    }
}

void TPerson::CalcRelated() {
    // Associations count when one side is this entry, its household or a direct group. The other
    // side is then added, but the first side only when the association works both ways. After
    // that, the household's and groups' keep-together associations add those entries with their
    // members.
    ClearRelated();
    FHCCalculated = true;
    NoteRelated();
    TPersonList* list = People();
    if (!list || !list->Constraints)
        return;
    TPerson* h = GetHousehold();
    auto isMe = [&](const TPerson* x) {
        return x && (x == this || (h && x == h) || Contains(Groups, x));
    };
    for (TAssociation* a : list->Constraints->Items()) {
        if (a->CompatibleStrength == csNil || !a->Person2 || !a->Person)
            continue;
        if (isMe(a->Person))
            AddRelated(a->Person2, a);
        else if (isMe(a->Person2) && !a->UniDirectional)
            AddRelated(a->Person, a);
    }
    if (h && h->GrpAssoc && h->KeepTogether() != csNil)
        AddRelated(h, h->GrpAssoc);
    for (TPerson* g : Groups) {
        if (g->GrpAssoc && g->KeepTogether() != csNil)
            AddRelated(g, g->GrpAssoc);
    }
}

bool TPerson::GetHasAssociation() {
    // Computed on first use after ClearRelated.
    if (!FHCCalculated)
        CalcRelated();
    return !RelatedPersons.empty();
}

bool TPerson::HasRelatedPerson(const TPerson* aNotPerson, TConstraintStrength aStrength) {
    // True when any related person other than aNotPerson is related with exactly that strength.
    GetHasAssociation();
    for (size_t i = 0; i < RelatedPersons.size(); ++i) {
        if (RelatedPersons[i] != aNotPerson && Associations[i]->CompatibleStrength == aStrength)
            return true;
    }
    return false;
}

TConstraintStrength TPerson::Compatibility(TPerson* aPerson, TDatePattern* aEvent, TRole* role2,
                                           TRole* aRole) {
    // Ignoring constraints makes everyone neutral, and each top-level call starts with no
    // households or groups reached.
    if (CurrentRoster && CurrentRoster->BuildOptions.IgnoreConstraints)
        return csNil;
    TReachedPeople reached;
    return CompatibilityAt(aPerson, aEvent, role2, aRole, reached);
}

TConstraintStrength TPerson::CompatibilityAt(TPerson* aPerson, TDatePattern* aEvent, TRole* role2,
                                             TRole* aRole, TReachedPeople& reached) {
    // Among this entry's associations with aPerson, the most specific applicable one decides. A
    // role association for the same role gives level 3 with the event and level 2 without an
    // event; a role-group association holding both roles gives 1; any other gives 0. A role
    // association with another role or event does not apply, and a later association at an equal
    // level replaces an earlier one.
    if (!aPerson)
        return csNil;
    GetHasAssociation();
    TConstraintStrength result = csNil;
    int bestLevel = -1;
    for (size_t i = 0; i < RelatedPersons.size(); ++i) {
        if (RelatedPersons[i] != aPerson)
            continue;
        TAssociation* a = Associations[i];
        int level = -1;
        if (a->RRG && a->RRG->IsRole()) {
            if (a->RRG->Role == aRole && role2 == aRole) {
                if (aEvent && a->Event == aEvent)
                    level = 3;
                else if (!a->Event)
                    level = 2;
            }
        } else if (a->RRG && a->RRG->IsRoleGroup()) {
            if (a->RRG->RoleGroup->HasRole(aRole) && a->RRG->RoleGroup->HasRole(role2))
                level = 1;
        } else {
            level = 0;
        }
        if (level >= 0 && level >= bestLevel) {
            bestLevel = level;
            result = a->Compatible(aEvent, aRole);
        }
    }
    // With no direct answer for a household or group, each of its members is asked in turn. Any
    // never wins, then any always. Otherwise the other strengths are averaged and rounded, halves
    // to even in the default mode, so 2 and 3 give 2, and the result is kept within 1 to 5.
    if (result == csNil && (aPerson->PersonType == ptHousehold || aPerson->PersonType == ptGroup) &&
        !aPerson->GroupMembers.empty()) {
        bool never = false;
        bool always = false;
        int sum = 0;
        int counted = 0;
        // A household or group reached before (a file can make them hold each other) adds
        // nothing a second time.
        if (!reached.Add(aPerson))
            return csNil;
        for (TPerson* m : aPerson->GroupMembers) {
            const TConstraintStrength s = CompatibilityAt(m, aEvent, role2, aRole, reached);
            if (s == csNever)
                never = true;
            else if (s == csAlways)
                always = true;
            else if (s != csNil) {
                sum += s;
                ++counted;
            }
        }
        if (never)
            return csNever;
        if (always)
            return csAlways;
        if (counted > 0) {
            const int average = static_cast<int>(std::nearbyint(double(sum) / counted));
            return TConstraintStrength(std::clamp(average, 1, 5));
        }
        return csNil;
    }
    return result;
}

bool TPerson::GetLiteralAlwaysTogether() const {
    // True when the entry, its household or any direct group asks for literal always-together.
    if (fLiteralAlwaysTogether)
        return true;
    if (TPerson* h = GetHousehold(); h && h->fLiteralAlwaysTogether)
        return true;
    return std::any_of(Groups.begin(), Groups.end(),
                       [](const TPerson* g) { return g->fLiteralAlwaysTogether; });
}

// --- enforced break

double TPerson::GetEnforcedBreakHrs() {
    EnforcedBreakSource = this;
    // Takes the entry's own break, then its household's, then the largest among its direct groups,
    // then the roster's default. EnforcedBreakSource names the entry that gave the break, and is
    // null for the roster default or no break.
    if (fEnforcedBreakHrs != 0)
        return fEnforcedBreakHrs;
    if (TPerson* h = GetHousehold(); h && h->fEnforcedBreakHrs != 0) {
        EnforcedBreakSource = h;
        return h->fEnforcedBreakHrs;
    }
    double best = 0;
    for (TPerson* g : Groups) {
        if (g->fEnforcedBreakHrs > best) {
            best = g->fEnforcedBreakHrs;
            EnforcedBreakSource = g;
        }
    }
    if (best > 0)
        return best;
    EnforcedBreakSource = nullptr;
    if (CurrentRoster && CurrentRoster->EnforcedBreakHrs > 0)
        return CurrentRoster->EnforcedBreakHrs;
    return 0;
}

// --- availability

namespace {

// The record and a slot of the entry are too close for a break of e hours; both sides use the
// slot's own length.
bool TooClose(double recStart, TTimeSlot* slot, double e) {
    // Each side is widened by the break, and the two are too close unless one starts at least e
    // hours after the other ends. Example: a record at 10:00 and a turn at 15:00, each 2 hours
    // long, with a 4-hour break. 06:00 is before 17:00 and 11:00 is before 12:00, so they are too
    // close.
    const double slotStart = slot->SlotDate();
    const double slotLength = slot->SlotHours() / 24.0;
    // Compared as SameDayCompare compares them, without its call: availability asks this of
    // every turn of a candidate near the date.
    return !(SameDayKey(recStart - e / 24.0) >= SameDayKey(slotStart + slotLength) ||
             SameDayKey(slotStart - e / 24.0) >= SameDayKey(recStart + slotLength));
}

bool SkippedInRecheck(TTimeSlot* slot) {
    // In recheck mode, turns in the role of the rechecked slot are left out.
    if (!RecheckMode())
        return false;
    TTimeSlot* rechecked = RecheckSlot();
    return rechecked && slot->MyRole() == rechecked->MyRole();
}

QString WholeHours(double hours) {
    // Hours for the reason texts, cut to whole hours.
    return QString::number(static_cast<qint64>(hours));
}

} // namespace

bool TPerson::BreakTest(TPerson* who, const TDateRec& aDateRec, double hours, QString& reason) {
    // Fails on the first of who's turns that is too close to the record. Turns that SameDayCompare
    // in mode 1 pairs with the record's date, and turns a recheck leaves out, are skipped. In
    // explain mode the reason tells a group's break, or a break tested on a member, apart from the
    // entry's own.
    const bool explain = ExplainMode();
    const bool fromGroup = who != this || (EnforcedBreakSource && EnforcedBreakSource != this);
    for (TTimeSlot* slot : who->XTimeslots) {
        if (SkippedInRecheck(slot) || SameDayCompare(1, slot->SlotDate(), aDateRec.Date))
            continue;
        if (!TooClose(aDateRec.Date, slot, hours))
            continue;
        if (explain) {
            if (fromGroup)
                reason = fName + QStringLiteral(" in group enforced break because of ") +
                         who->Name() + QStringLiteral(" of ") + WholeHours(hours) +
                         QStringLiteral(" hrs");
            else
                reason = fName + QStringLiteral(" in enforced break ") + RealText(hours);
        }
        return false;
    }
    return true;
}

bool TPerson::OwnTest(const TDateRec& aDateRec, TDatePattern* aEvent, QString& reason) {
    // Tests in order and stops at the first failure: inactive, absent, not yet started, event not
    // served, enforced break (on members too when EBBetweenMembers), and the Always Together
    // minimum break. Reasons are written only in explain mode.
    const bool explain = ExplainMode();
    if (!Enabled) {
        if (explain)
            reason = fName + QStringLiteral(" is inactive");
        return false;
    }
    if (MyAbsences && MyAbsences->IsAbsent(aDateRec)) {
        if (explain)
            reason = fName + QStringLiteral(" is absent during ") + DateDisplay(aDateRec.Date) +
                     QStringLiteral(" to ") + DateDisplay(aDateRec.EndDate());
        return false;
    }
    if (StartDate > 0 && SameDayCompare(4, aDateRec.Date, StartDate)) {
        if (explain)
            reason =
                fName + QStringLiteral(" has not started. Startdate=") + DateDisplay(StartDate);
        return false;
    }
    // The event test applies only when the entry lists events.
    if (!Events.empty() && !AvailableForEvent(aEvent)) {
        if (explain)
            reason = fName + QStringLiteral(" does not serve on Event ") +
                     (aEvent ? aEvent->Name() : aDateRec.Event);
        return false;
    }
    const double e = GetEnforcedBreakHrs();
    if (e > 0) {
        if (!BreakTest(this, aDateRec, e, reason))
            return false;
        if ((PersonType == ptHousehold || PersonType == ptGroup) && EBBetweenMembers) {
            for (TPerson* m : GroupMembers) {
                if (!BreakTest(m, aDateRec, e, reason))
                    return false;
            }
        }
    }
    // A partner already on at the same time is skipped. For any other partner, a turn within m
    // hours of the record fails the test, using that turn's own length for both sides. Example: a
    // 2-hour turn at 09:00 with m of 3 blocks records after 04:00 and before 14:00.
    const double m = CurrentRoster ? CurrentRoster->AlwaysTogetherMinBreak : 0;
    if (m > 0 && !RecheckMode() && GetHasAssociation()) {
        for (TPerson* partner : AlwaysTogetherPersons) {
            const bool sameTime = std::any_of(
                partner->XTimeslots.begin(), partner->XTimeslots.end(),
                [&](TTimeSlot* s) { return SameDayCompare(1, s->SlotDate(), aDateRec.Date); });
            if (sameTime)
                continue;
            for (TTimeSlot* slot : partner->XTimeslots) {
                const double start = slot->SlotDate();
                const double length = slot->SlotHours() / 24.0;
                if (start + length + m / 24.0 > aDateRec.Date &&
                    aDateRec.Date + length + m / 24.0 > start) {
                    if (explain)
                        reason = partner->Name() +
                                 QStringLiteral(" in Always Together minimum break ") +
                                 WholeHours(m) + QStringLiteral(" hrs");
                    return false;
                }
            }
        }
    }
    return true;
}

bool TPerson::GroupTests(const TDateRec& aDateRec, TDatePattern* aEvent, QString& reason) {
    // Walks the entry's groups and those above them, testing each once; a group that does not
    // cascade down is neither tested nor walked above.
    if (Groups.empty())
        return true;
    TReachedPeople tested;
    return GroupTests(aDateRec, aEvent, reason, tested);
}

bool TPerson::GroupTests(const TDateRec& aDateRec, TDatePattern* aEvent, QString& reason,
                         TReachedPeople& tested) {
    for (TPerson* g : Groups) {
        if (!g->CascadeAvailabilityDown)
            continue;
        // Groups can hold each other; each is tested once.
        if (!tested.Add(g))
            continue;
        if (!g->OwnTest(aDateRec, aEvent, reason))
            return false;
        if (!g->Groups.empty() && !g->GroupTests(aDateRec, aEvent, reason, tested))
            return false;
    }
    return true;
}

bool TPerson::Available(const TDateRec& aDateRec, TDatePattern* aEvent, QString& reason) {
    // Runs the entry's own tests first. Then come its household's own and group tests when the
    // household cascades down, then its groups' tests, then its members' own tests when it
    // cascades up. The reason is set only in explain mode, and is empty when the entry is
    // available.
    QString why;
    bool ok = OwnTest(aDateRec, aEvent, why);
    if (ok) {
        if (TPerson* h = GetHousehold(); h && h->CascadeAvailabilityDown) {
            ok = h->OwnTest(aDateRec, aEvent, why) && h->GroupTests(aDateRec, aEvent, why);
        }
    }
    if (ok && !Groups.empty())
        ok = GroupTests(aDateRec, aEvent, why);
    if (ok && CascadeAvailabilityUp) {
        for (TPerson* m : GroupMembers) {
            if (!m->OwnTest(aDateRec, aEvent, why)) {
                ok = false;
                break;
            }
        }
    }
    if (ExplainMode())
        reason = ok ? QString() : why;
    return ok;
}

bool TPerson::Absent(double aDate) const {
    // Tested as a whole-day record from aDate; the household's absences count only when the
    // household cascades down.
    TDateRec rec;
    rec.Date = aDate;
    rec.DurationHours = 24;
    if (MyAbsences && MyAbsences->IsAbsent(rec))
        return true;
    TPerson* h = GetHousehold();
    return h && h->CascadeAvailabilityDown && h->MyAbsences && h->MyAbsences->IsAbsent(rec);
}

TDatePattern* TPerson::EnsureAbsences() {
    // Creates the absences pattern on first need in the roster's list, named after the entry;
    // without that list, null is returned.
    if (MyAbsences || !CurrentRoster || !CurrentRoster->Absences)
        return MyAbsences;
    MyAbsences = CurrentRoster->Absences->AddItem(0);
    MyAbsences->SetName(fName.isEmpty() ? ViewName() : fName);
    MyAbsences->IsReferenced = true;
    return MyAbsences;
}

void TPerson::ClearAbsencesBefore(double aDate) {
    // One-off absences that SameDayCompare in mode 4 accepts against aDate go to the list's
    // garbage. When no specs remain, the pattern itself is destroyed.
    if (!MyAbsences)
        return;
    TDateSpecList& specs = MyAbsences->DateSpecs;
    int h = -1;
    specs.EnumReset(h, enALL);
    TDateSpec* spec = nullptr;
    while (specs.Enumerate(h, spec)) {
        if (spec->Interval == riAdhoc && SameDayCompare(4, spec->EndDate(), aDate))
            specs.Garbage().Add(spec);
    }
    MyAbsences->ClearDates();
    if (specs.Count() == 0) {
        TDatePattern* doomed = MyAbsences;
        MyAbsences = nullptr;
        if (CurrentRoster && CurrentRoster->Absences)
            CurrentRoster->Absences->DestroyItem(doomed);
    }
}

void TPerson::SetPreassignments() {
    // Needs a preassignment pattern and a roster. Candidates are the enabled memberships with a
    // role, within PARoleGroup when it is set; without any, nothing changes.
    if (!Preassignment || !CurrentRoster)
        return;
    std::vector<TRoleMember*> candidates;
    for (TRoleMember* rm : RoleMembership) {
        TRole* role = rm->MyRole();
        if (!rm->Enabled || !role)
            continue;
        if (PARoleGroup && !PARoleGroup->HasRole(role))
            continue;
        candidates.push_back(rm);
    }
    if (candidates.empty())
        return;

    // Takes the entry out of its own turns in the period and role group, unless the occupant,
    // slot, role or date is locked or the slot is disabled. The loop walks a reversed copy, so the
    // removals cannot disturb it.
    for (TTimeSlot* slot : std::vector<TTimeSlot*>(XTimeslots.rbegin(), XTimeslots.rend())) {
        TRole* role = slot->MyRole();
        if (!slot->InSchedulingPeriod() || !role)
            continue;
        if (PARoleGroup && !PARoleGroup->HasRole(role))
            continue;
        TOccupant* oc = slot->FindOccupant(this);
        if (!oc || oc->Locked || !slot->Enabled || role->GetLocked() ||
            CurrentRoster->GetLocked(slot->SlotDate()))
            continue;
        slot->RemoveOccupant(this);
    }

    struct TRecord {
        QString Key;
        TRoleEventMember* Rem;
    };
    // One record per role-event membership of the candidates.
    std::vector<TRecord> records;
    for (TRoleMember* rm : candidates) {
        TRole* role = rm->MyRole();
        if (!role->RoleEvents)
            continue;
        for (const auto& re : role->RoleEvents->Items()) {
            if (TRoleEventMember* rem = re->Members.Find(rm))
                records.push_back({QString(), rem});
        }
    }
    // Keys are (deficit + 100) × 10^7 written as 16-digit zero-padded text, so text order matches
    // number order; a deficit of 2.5 gives 0000001025000000.
    auto sortRecords = [&records] {
        for (TRecord& r : records) {
            const qint64 key = static_cast<qint64>((r.Rem->TargetDeficit() + 100) * 10000000.0);
            r.Key = QString::number(key).rightJustified(16, u'0');
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const TRecord& a, const TRecord& b) { return a.Key < b.Key; });
    };
    sortRecords();

    const double first = CurrentRoster->StartDate();
    const double last = CurrentRoster->EndDate() + 1;
    const TDateArray dates = CurrentRoster->GetDates();
    // For each roster date from the start to the end day that the preassignment pattern overlaps,
    // the record with the largest key tries first. The first turn taken ends that date, and the
    // keys are recomputed, so the next date favours whoever now has the largest deficit.
    for (const TDateRec& rec : dates) {
        if (rec.Date < first || rec.Date >= last || !Preassignment->Overlaps(rec))
            continue;
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            TRoleEventMember* rem = it->Rem;
            TRoleMember* rm = rem->RoleMember;
            TRole* role = rm ? rm->MyRole() : nullptr;
            if (!role || !role->TimeSlots)
                continue;
            TTimeSlot* slot = role->TimeSlots->GetSlot(rec);
            if (!slot)
                continue;
            // A record tied to an event fills only slots of that event.
            if (rem->MyRoleEvent && rem->MyRoleEvent->Event &&
                rem->MyRoleEvent->Event != slot->GetMyEvent())
                continue;
            if (!rm->AvailableRM(slot))
                continue;
            TOccupant* oc =
                slot->AddOccupantEx(slot, rem, GlobalSettings().ManualEnforcePrefs, rm);
            if (!oc)
                continue;
            oc->PreAssigned = true;
            sortRecords();
            break;
        }
    }
}

// --- loading and saving

void TPerson::PreLoad() {
    // Clears links, relations, targets and lists before reading, so a reload starts afresh; the
    // entry's absences and preassignment patterns are destroyed.
    LinksChanged();
    FHousehold = nullptr;
    fHouseholdResolved = false;
    GrpAssoc = nullptr;
    Address.clear();
    Notes.clear();
    GroupMembers.clear();
    Groups.clear();
    ClearRelated();
    UsageTargets.clear();
    UserFields.clear();
    fMemberIDs.clear();
    fLegacyUseFixedUsage = false;
    if (MyAbsences) {
        if (CurrentRoster && CurrentRoster->Absences)
            CurrentRoster->Absences->DestroyItem(MyAbsences);
        MyAbsences = nullptr;
    }
    if (Preassignment) {
        if (CurrentRoster && CurrentRoster->Preassignments)
            CurrentRoster->Preassignments->DestroyItem(Preassignment);
        Preassignment = nullptr;
    }
}

void TPerson::Load(TGlobalIO& io) {
    // PreLoad runs before the common fields are read.
    PreLoad();
    TrvoCollectionItem::Load(io);
}

namespace {

// The pattern an entry's "Absence" or "Preassignment" line names, unless another entry holds
// it. A second such line in one entry replaces the first: the pattern held before is let go,
// so that it is not saved with nobody to own it.
TDatePattern* TakePattern(TDatePatternList* list, TDatePattern* held, qint64 id) {
    // The pattern already held is kept, while a new ID lets go of it; a missing pattern, or one
    // another entry has already claimed, gives null.
    TDatePattern* p = list ? list->FindIndex(static_cast<int>(id)) : nullptr;
    if (p && p == held)
        return held;
    if (held)
        held->IsReferenced = false;
    if (!p || p->IsReferenced)
        return nullptr;
    p->IsReferenced = true;
    return p;
}

TDatePattern* EventByID(qint64 id) {
    // The event pattern with that ID in the current roster, or null.
    if (!CurrentRoster || !CurrentRoster->Patterns)
        return nullptr;
    return CurrentRoster->Patterns->FindIndex(static_cast<int>(id));
}

} // namespace

void TPerson::LoadExtra(TGlobalIO& io) {
    // Handles one tag per call; resolving IDs into pointers waits for PostLoad.
    const QString& tag = io.XMLTag;
    // Free texts carry their angle brackets escaped: a raw "<" would end the value.
    const QString value = io.XMLHtmlValue();
    if (tag == QLatin1String("FamilyName")) {
        FFamilyName = value;
        Renamed(this);
    } else if (tag == QLatin1String("PreferredName")) {
        FPreferredName = value;
        Renamed(this);
    } else if (tag == QLatin1String("Initials"))
        FInitials = value.toUpper();
    else if (tag == QLatin1String("Title"))
        Title = value;
    else if (tag == QLatin1String("HouseholdStatus")) {
        const qint64 v = io.XMLIntValue();
        // Numbers out of range fall back to defaults: fsNone here, and likewise ptPerson, rmEmail
        // and csNil below.
        HouseholdStatus = (v >= fsNone && v <= fsAdultFemale) ? THouseholdStatus(v) : fsNone;
    } else if (tag == QLatin1String("DOB"))
        DOB = value;
    else if (tag == QLatin1String("Address"))
        Address << value;
    else if (tag == QLatin1String("Town"))
        Town = value;
    else if (tag == QLatin1String("State"))
        State = value;
    else if (tag == QLatin1String("Postcode"))
        Postcode = value;
    else if (tag == QLatin1String("Email"))
        Email = value;
    else if (tag == QLatin1String("Phone.Fixed"))
        Phone.Fixed = value;
    else if (tag == QLatin1String("Phone.Fax"))
        Phone.Fax = value;
    else if (tag == QLatin1String("Phone.Mobile"))
        Phone.Mobile = value;
    else if (tag == QLatin1String("Phone.Silent"))
        Phone.Silent = io.XMLBoolValue();
    else if (tag == QLatin1String("Phone2.Fixed"))
        Phone2.Fixed = value;
    else if (tag == QLatin1String("Phone2.Fax"))
        Phone2.Fax = value;
    else if (tag == QLatin1String("Phone2.Mobile"))
        Phone2.Mobile = value;
    else if (tag == QLatin1String("Phone2.Silent"))
        Phone2.Silent = io.XMLBoolValue();
    else if (tag == QLatin1String("HouseholdID") || tag == QLatin1String("FamilyID")) {
        // Both tag names set the ID, and resolution is deferred until GetHousehold.
        FHouseholdID = static_cast<int>(io.XMLIntValue());
        FHousehold = nullptr;
        fHouseholdResolved = false;
        LinksChanged();
    } else if (tag == QLatin1String("PersonType")) {
        const qint64 v = io.XMLIntValue();
        PersonType = (v >= ptPerson && v <= ptNil) ? TPersonType(v) : ptPerson;
    } else if (tag == QLatin1String("GrpAssoc"))
        FGrpAssociationID = static_cast<int>(io.XMLIntValue());
    else if (tag == QLatin1String("Silent"))
        Silent = io.XMLBoolValue();
    else if (tag == QLatin1String("LastEmailDate"))
        LastEmailDate = io.XMLDateValue();
    else if (tag == QLatin1String("LastEmailAddress"))
        LastEmailAddress = value;
    else if (tag == QLatin1String("LastEmailSubject"))
        LastEmailSubject = value;
    else if (tag == QLatin1String("LastEmail"))
        LastEmail = value;
    else if (tag == QLatin1String("EnforcedBreakHrs"))
        fEnforcedBreakHrs = io.XMLRealValue();
    else if (tag == QLatin1String("MinBreak"))
        fEnforcedBreakHrs = static_cast<double>(io.XMLIntValue());
    else if (tag == QLatin1String("CascadeAvailabilityDn") ||
             tag == QLatin1String("CascadeAvailability"))
        CascadeAvailabilityDown = io.XMLBoolValue();
    else if (tag == QLatin1String("CascadeAvailabilityUp"))
        CascadeAvailabilityUp = io.XMLBoolValue();
    else if (tag == QLatin1String("EBBetweenMembers"))
        EBBetweenMembers = io.XMLBoolValue();
    else if (tag == QLatin1String("LiteralAlwaysTogether"))
        fLiteralAlwaysTogether = io.XMLBoolValue();
    else if (tag == QLatin1String("Absence"))
        MyAbsences = TakePattern(CurrentRoster ? CurrentRoster->Absences.get() : nullptr,
                                 MyAbsences, io.XMLIntValue());
    else if (tag == QLatin1String("Preassignment"))
        Preassignment = TakePattern(CurrentRoster ? CurrentRoster->Preassignments.get() : nullptr,
                                    Preassignment, io.XMLIntValue());
    else if (tag == QLatin1String("OnlyPreassigned"))
        OnlyPreassigned = io.XMLBoolValue();
    else if (tag == QLatin1String("PARoleGroup"))
        PARoleGroupID = static_cast<int>(io.XMLIntValue());
    else if (tag == QLatin1String("StartDate"))
        StartDate = io.XMLDateValue();
    else if (tag == QLatin1String("Editing"))
        FEditing = io.XMLBoolValue();
    else if (tag == QLatin1String("ReminderMethod")) {
        const qint64 v = io.XMLIntValue();
        ReminderMethod = (v >= rmEmail && v <= rmNoReminders) ? TReminderMethod(v) : rmEmail;
    } else if (tag == QLatin1String("UsageTarget")) {
        // Targets read from a file start enabled.
        auto target = std::make_unique<TUsageTarget>();
        target->Enabled = true;
        target->Load(io);
        UsageTargets.push_back(std::move(target));
    } else if (tag == QLatin1String("EventPriority")) {
        // The text is the priority caption, ';' and the event ID; unknown IDs and texts without
        // ';' are dropped.
        const int semi = value.indexOf(u';');
        if (semi >= 0) {
            bool ok = false;
            const int id = value.mid(semi + 1).trimmed().toInt(&ok);
            if (TDatePattern* event = ok ? EventByID(id) : nullptr)
                AddEvent(event, EventPriorityFromText(value.left(semi)));
        }
    } else if (tag == QLatin1String("ValidEvent")) {
        // An event listed without a priority is served at medium.
        if (TDatePattern* event = EventByID(io.XMLIntValue()))
            AddEvent(event, epMedium);
    } else if (tag == QLatin1String("KeepTogether")) {
        // Kept aside for PostLoad, which turns it into a group association when there is none.
        const qint64 v = io.XMLIntValue();
        OLDKeepTogether = (v >= csNever && v <= csAlways) ? TConstraintStrength(v) : csNil;
    } else if (tag == QLatin1String("UseFixedUsage"))
        fLegacyUseFixedUsage = io.XMLBoolValue();
    else if (tag == QLatin1String("FixedUsage"))
        DefaultTarget->FixedUsage = static_cast<int>(io.XMLIntValue());
    else if (tag == QLatin1String("UsagePeriod"))
        DefaultTarget->UsagePeriod = UsagePeriodFromLegacy(static_cast<int>(io.XMLIntValue()));
    else if (tag == QLatin1String("Note")) {
        // The blank marker becomes an empty note line.
        QString line = value;
        line.replace(kBlankNote, QString());
        Notes << line;
    } else if (tag == QLatin1String("GroupMembersFilter"))
        GroupMembersFilter = io.XMLHtmlValue();
    else if (tag == QLatin1String("Member")) {
        // A group listing itself is ignored, and the IDs wait for ResolveMembers.
        const int id = static_cast<int>(io.XMLIntValue());
        if (id != IDX)
            fMemberIDs.push_back(id);
    } else if (tag == QLatin1String("Credentials")) {
        Credentials = std::make_unique<TCredentials>(this);
        Credentials->Load(io);
    } else if (io.XMLKey.isEmpty() && !tag.isEmpty() && !tag.startsWith(u'/')) {
        // Any other plain opening tag is a user-defined field, and a name the roster does not know
        // yet is added to its list.
        SetUserField(tag, io.XMLHtmlValue());
        if (CurrentRoster) {
            const QStringList known =
                CurrentRoster->UserDefinedFields.split(u';', Qt::SkipEmptyParts);
            if (!known.contains(tag, Qt::CaseInsensitive))
                CurrentRoster->UserDefinedFields += tag + u';';
        }
    }
}

void TPerson::AfterLoad() {
    // An older file's fixed usage setting becomes one target copied from the default target.
    if (fLegacyUseFixedUsage) {
        auto target = std::make_unique<TUsageTarget>();
        target->AssignFrom(DefaultTarget.get());
        UsageTargets.push_back(std::move(target));
        fLegacyUseFixedUsage = false;
    }
    RebuildSortName();
}

void TPerson::SaveExtra(TGlobalIO& io) {
    // Free texts are escaped to match the escaped reading in LoadExtra.
    io.WriteTagField(QStringLiteral("FamilyName"), HtmlEscape(FFamilyName));
    io.WriteTagField(QStringLiteral("PreferredName"), HtmlEscape(FPreferredName));
    io.WriteTagField(QStringLiteral("Initials"), HtmlEscape(FInitials));
    io.WriteTagField(QStringLiteral("Title"), HtmlEscape(Title));
    if (HouseholdStatus != fsNone)
        io.WriteIntField(QStringLiteral("HouseholdStatus"), HouseholdStatus);
    io.WriteTagField(QStringLiteral("DOB"), HtmlEscape(DOB));
    for (const QString& line : Address)
        io.WriteTagField(QStringLiteral("Address"), HtmlEscape(line));
    io.WriteTagField(QStringLiteral("Town"), HtmlEscape(Town));
    io.WriteTagField(QStringLiteral("State"), HtmlEscape(State));
    io.WriteTagField(QStringLiteral("Postcode"), HtmlEscape(Postcode));
    io.WriteTagField(QStringLiteral("Email"), HtmlEscape(Email));
    io.WriteTagField(QStringLiteral("Phone.Fixed"), HtmlEscape(Phone.Fixed));
    io.WriteTagField(QStringLiteral("Phone.Fax"), HtmlEscape(Phone.Fax));
    io.WriteTagField(QStringLiteral("Phone.Mobile"), HtmlEscape(Phone.Mobile));
    if (Phone.Silent)
        io.WriteBoolField(QStringLiteral("Phone.Silent"), true);
    io.WriteTagField(QStringLiteral("Phone2.Fixed"), HtmlEscape(Phone2.Fixed));
    io.WriteTagField(QStringLiteral("Phone2.Fax"), HtmlEscape(Phone2.Fax));
    io.WriteTagField(QStringLiteral("Phone2.Mobile"), HtmlEscape(Phone2.Mobile));
    if (Phone2.Silent)
        io.WriteBoolField(QStringLiteral("Phone2.Silent"), true);
    // The ID written is that of the resolved household, -1 when there is none, whatever ID was
    // read.
    TPerson* h = GetHousehold();
    io.WriteIntField(QStringLiteral("HouseholdID"), h ? h->IDX : -1);
    io.WriteIntField(QStringLiteral("PersonType"), PersonType);
    if (GrpAssoc)
        io.WriteIntField(QStringLiteral("GrpAssoc"), GrpAssoc->IDX);
    io.WriteBoolField(QStringLiteral("Silent"), Silent);
    io.WriteDateField(QStringLiteral("LastEmailDate"), LastEmailDate);
    io.WriteTagField(QStringLiteral("LastEmailAddress"), HtmlEscape(LastEmailAddress));
    io.WriteTagField(QStringLiteral("LastEmailSubject"), HtmlEscape(LastEmailSubject));
    io.WriteTagField(QStringLiteral("LastEmail"), HtmlEscape(LastEmail));
    io.WriteRealField(QStringLiteral("EnforcedBreakHrs"), fEnforcedBreakHrs);
    // The cascade and break-between-members settings are written for households and groups only.
    if (PersonType == ptHousehold || PersonType == ptGroup) {
        io.WriteBoolField(QStringLiteral("CascadeAvailabilityDn"), CascadeAvailabilityDown);
        io.WriteBoolField(QStringLiteral("CascadeAvailabilityUp"), CascadeAvailabilityUp);
        io.WriteBoolField(QStringLiteral("EBBetweenMembers"), EBBetweenMembers);
    }
    io.WriteBoolField(QStringLiteral("LiteralAlwaysTogether"), fLiteralAlwaysTogether);
    if (MyAbsences)
        io.WriteIntField(QStringLiteral("Absence"), MyAbsences->IDX);
    if (Preassignment)
        io.WriteIntField(QStringLiteral("Preassignment"), Preassignment->IDX);
    if (OnlyPreassigned)
        io.WriteBoolField(QStringLiteral("OnlyPreassigned"), true);
    if (PARoleGroup)
        io.WriteIntField(QStringLiteral("PARoleGroup"), PARoleGroup->IDX);
    if (StartDate > 0)
        io.WriteDateField(QStringLiteral("StartDate"), StartDate);
    if (FEditing)
        io.WriteBoolField(QStringLiteral("Editing"), true);
    if (ReminderMethod != rmEmail)
        io.WriteIntField(QStringLiteral("ReminderMethod"), ReminderMethod);
    // Each usage target is saved with its index.
    for (size_t i = 0; i < UsageTargets.size(); ++i)
        UsageTargets[i]->Save(QString::number(i), io);
    for (const TPersonEvent& e : Events)
        io.WriteTagField(QStringLiteral("EventPriority"), e.Text);
    // Blank note lines are written as the marker so that they survive.
    for (const QString& line : Notes)
        io.WriteTagField(QStringLiteral("Note"),
                        line.trimmed().isEmpty() ? kBlankNote : HtmlEscape(line));
    if (!GroupMembersFilter.isEmpty())
        io.WriteHtmlField(QStringLiteral("GroupMembersFilter"), GroupMembersFilter);
    // Members are listed only for groups without a filter, since a filter recomputes them after
    // loading.
    if (PersonType == ptGroup && GroupMembersFilter.isEmpty()) {
        for (const TPerson* m : GroupMembers)
            io.WriteIntField(QStringLiteral("Member"), m->IDX);
    }
    if (CurrentRoster) {
        const QStringList known = CurrentRoster->UserDefinedFields.split(u';', Qt::SkipEmptyParts);
        // Only fields the roster knows are written, and only lines with a name before '='.
        for (const QString& line : UserFields) {
            const int eq = line.indexOf(u'=');
            const QString name = line.left(eq);
            if (eq > 0 && known.contains(name, Qt::CaseInsensitive))
                io.WriteHtmlField(name, line.mid(eq + 1));
        }
    }
    if (Credentials)
        Credentials->Save(QStringLiteral("0"), io);
}

bool TPerson::CanSave() {
    // An entry with neither a family nor a preferred name is not saved.
    return !(FFamilyName.isEmpty() && FPreferredName.isEmpty());
}

void TPerson::PostLoad() {
    // Runs once all entries are loaded: rebuilds pointers from IDs and converts older settings.
    TPersonList* list = People();
    FHousehold = nullptr;
    fHouseholdResolved = false;
    LinksChanged();
    // Only individuals belong to households; other entries lose the link, with a log line.
    if (PersonType != ptPerson && FHouseholdID > 0) {
        DebugLog(QStringLiteral("Household link of ") + fName + QStringLiteral(" to ID ") +
                 QString::number(FHouseholdID) +
                 QStringLiteral(" dropped: only an individual belongs to a household"));
        FHouseholdID = -1;
    }
    // The household is resolved now so the phone move below can use it.
    TPerson* h = GetHousehold();

    // A town of just WA is moved into the state.
    if (Town.trimmed() == QLatin1String("WA")) {
        Town.clear();
        State = QStringLiteral("WA");
    }

    // Files before 2.0401 read always-together as strong, unless the entry or the settings ask for
    // literal always-together.
    if (OldFileVersion() < 2.0401 && OLDKeepTogether == csAlways && !fLiteralAlwaysTogether &&
        !GlobalSettings().LiteralAlwaysTogether)
        OLDKeepTogether = csStrong;

    // Events whose pattern was not found, or that are role patterns, are dropped.
    std::erase_if(Events, [](const TPersonEvent& e) { return !e.Event || e.Event->IsRolePattern; });

    for (const auto& t : UsageTargets)
        t->ResolveGroups();

    // The group association is looked up by ID. When it is missing, the ID is cleared, and any old
    // keep-together strength creates a new association.
    GrpAssoc = nullptr;
    if (list && list->Constraints && FGrpAssociationID > 0)
        GrpAssoc = list->Constraints->FindIndex(FGrpAssociationID);
    if (!GrpAssoc) {
        FGrpAssociationID = -1;
        if (OLDKeepTogether != csNil)
            SetKeepTogether(OLDKeepTogether);
    }

    // An individual's second fixed and fax numbers move to its household when the household has
    // neither, and they are cleared from the individual either way.
    if (PersonType == ptPerson && h) {
        if (h->Phone.Fixed.isEmpty() && h->Phone.Fax.isEmpty()) {
            h->Phone.Fixed = Phone2.Fixed;
            h->Phone.Fax = Phone2.Fax;
        }
        Phone2.Fixed.clear();
        Phone2.Fax.clear();
    }

    ResolveMembers();

    PARoleGroup = nullptr;
    if (PARoleGroupID > 0 && CurrentRoster && CurrentRoster->RoleGroups)
        PARoleGroup = CurrentRoster->RoleGroups->FindIndex(PARoleGroupID);

    // A comment row with no turns is put in the list's garbage.
    if (PersonType == ptComment && XTimeslots.empty() && list)
        list->Garbage().Add(this);

    if (PersonType == ptGroup && !GroupMembersFilter.isEmpty())
        CalcGroupMembers();

    // Usage targets with the same text are reduced to the first one.
    std::vector<std::unique_ptr<TUsageTarget>> unique;
    QStringList seen;
    for (auto& t : UsageTargets) {
        const QString text = t->AsString();
        if (seen.contains(text))
            continue;
        seen << text;
        unique.push_back(std::move(t));
    }
    UsageTargets = std::move(unique);

    // An absences pattern without specs is destroyed.
    if (MyAbsences && MyAbsences->DateSpecs.Count() == 0) {
        TDatePattern* doomed = MyAbsences;
        MyAbsences = nullptr;
        if (CurrentRoster && CurrentRoster->Absences)
            CurrentRoster->Absences->DestroyItem(doomed);
    }

    GetTargetSlots();
    if (Credentials)
        Credentials->Postload();
}

void TPerson::AssignFrom(TrvoCollectionItem* source) {
    // Copies another entry into this one; sources that are not people are ignored.
    auto* s = dynamic_cast<TPerson*>(source);
    if (!s)
        return;
    fMemberIDs.clear();
    TrvoCollectionItem::AssignFrom(source);
    SetNames(s->FFamilyName, s->FPreferredName, s->FInitials);
    HouseholdStatus = s->HouseholdStatus;
    // The household is taken by ID and resolved on the next GetHousehold, and a group's members
    // are taken as IDs for ResolveMembers.
    SetHouseholdID(s->FHouseholdID);
    PersonType = s->PersonType;
    if (PersonType == ptGroup) {
        ClearMembers();
        for (const TPerson* m : s->GroupMembers)
            fMemberIDs.push_back(m->IDX);
    }
    MyAbsences = nullptr;
    // The absences pattern is the one with the source's ID in the current roster, shared rather
    // than copied.
    if (s->MyAbsences && CurrentRoster && CurrentRoster->Absences)
        MyAbsences = CurrentRoster->Absences->FindIndex(s->MyAbsences->IDX);
    DOB = s->DOB;
    // Town, state and postcode are overwritten only by non-blank values.
    if (!s->Town.trimmed().isEmpty())
        Town = s->Town;
    if (!s->State.trimmed().isEmpty())
        State = s->State;
    if (!s->Postcode.trimmed().isEmpty())
        Postcode = s->Postcode;
    Address = s->Address;
    Email = s->Email;
    Phone = s->Phone;
    Phone2 = s->Phone2;
    if (s->GrpAssoc)
        FGrpAssociationID = s->GrpAssoc->IDX;
    Silent = s->Silent;
    UsageTargets.clear();
    // Targets are copied, and those not for members count this entry's turns at once.
    for (const auto& t : s->UsageTargets) {
        auto copy = std::make_unique<TUsageTarget>();
        copy->AssignFrom(t.get());
        if (!copy->AppliesToMembers) {
            for (TTimeSlot* slot : XTimeslots)
                copy->IncrementUsage(slot);
        }
        UsageTargets.push_back(std::move(copy));
    }
    LastEmailAddress = s->LastEmailAddress;
    LastEmailSubject = s->LastEmailSubject;
    LastEmailDate = s->LastEmailDate;
    Events.clear();
    // Events are looked up by ID in the current roster and added with the source's priority.
    for (const TPersonEvent& e : s->Events) {
        if (TDatePattern* event = e.Event ? EventByID(e.Event->IDX) : nullptr)
            AddEvent(event, e.Priority());
    }
    Notes = s->Notes;
    Usage->AssignFrom(*s->Usage);
    GroupMembersFilter = s->GroupMembersFilter;
    UserFields = s->UserFields;
    FEditing = s->FEditing;
}
