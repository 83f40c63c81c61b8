/*
 * Provides the base of the roster's persistent objects: items with a name, an identifier (IDX), an
 * enabled flag and two costs, owned by collections that read and write them as tagged fields
 * through TGlobalIO. A collection keeps several records that must match its item list: a count per
 * upper-cased name for NameTaken, a flag saying whether names are already in order, a lazily built
 * table from identifier to item, and enumeration handles holding list positions. TakeAt is the
 * single way an item leaves the list and updates all of them. Items queued in Garbage are
 * destroyed when an enumeration is freed.
 */
#include "foundation/persist.h"

#include <QSet>
#include <algorithm>
#include <limits>

#include "foundation/debug_log.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

namespace {

// Beyond this many nested or forgotten enumerations something is leaking handles.
constexpr int kEnumHandleWarning = 50;

// Throws EConvertError, which ends the load, when an ID attribute is not a decimal integer: "12"
// gives 12, while "" or "x" throws.
int IdFromKey(const QString& key) {
    bool ok = false;
    const int id = key.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(key).toStdString());
    return id;
}

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "Rota" gives "Rota_01", "Rota_07" gives "Rota_08", "Rota_99" gives "Rota_100".
QString NextFreeName(const QString& name) {
    const qsizetype n = name.size();
    if (n >= 3 && name.at(n - 3) == QLatin1Char('_') && IsAsciiDigit(name.at(n - 2)) &&
        IsAsciiDigit(name.at(n - 1))) {
        const int number = name.right(2).toInt() + 1;
        return name.left(n - 2) + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    }
    return name + QStringLiteral("_01");
}

// Only a leading 'T' is removed: "TShift" gives "Shift", "Shift" stays.
QString StripClassLetter(const QString& className) {
    return className.startsWith(QLatin1Char('T')) ? className.mid(1) : className;
}

} // namespace

QString ObjectTagFor(const QString& className) {
    return StripClassLetter(className);
}

// The one class whose item tag differs from its stripped class name.
QString ItemTagFor(const QString& className) {
    QString tag = StripClassLetter(className);
    if (tag == QLatin1String("Association"))
        return QStringLiteral("PersonConstraint");
    return tag;
}

// --- TrvoObject

void TrvoObject::LoadField(TGlobalIO&) {}

void TrvoObject::SaveFields(TGlobalIO&) {}

// Each field up to the closing tag goes to LoadField, which subclasses override.
void TrvoObject::Load(TGlobalIO& io) {
    const QString tag = XMLTag();
    while (io.ReadTagField(tag))
        LoadField(io);
}

void TrvoObject::Save(const QString& xmlKey, TGlobalIO& io) {
    const QString tag = XMLTag();
    // Example: tag "Shift" and key "3" write 'Shift ID="3"', then the fields, then "/Shift".
    io.WriteTag(QStringLiteral("%1 ID=\"%2\"").arg(tag, xmlKey));
    SaveFields(io);
    io.WriteTag(QLatin1Char('/') + tag);
}

// --- TrvoCollectionItem

TrvoCollectionItem::TrvoCollectionItem(TrvoCollection* collection) : fCollection(collection) {
    // 1 is the neutral factor, which SaveCost leaves out of the file.
    Cost.Penalty.Factor = 1;
    OverTime.Penalty.Factor = 1;
}

namespace {

// QString::toUpper goes through the Unicode tables for every character; names are nearly
// always plain ASCII, which is upper-cased here directly (with the same result).
QString UpperName(const QString& name) {
    // Any character at or above 0x80 sends the whole name through toUpper; a name with no
    // lowercase letters is returned as it is; otherwise only a to z are shifted.
    const char16_t* const begin = reinterpret_cast<const char16_t*>(name.constData());
    const char16_t* const end = begin + name.size();
    if (std::any_of(begin, end, [](char16_t c) { return c >= 0x80; }))
        return name.toUpper();
    if (std::none_of(begin, end, [](char16_t c) { return c >= u'a' && c <= u'z'; }))
        return name;
    QString upper(name.size(), Qt::Uninitialized);
    std::transform(begin, end, reinterpret_cast<char16_t*>(upper.data()), [](char16_t c) {
        return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
    });
    return upper;
}

} // namespace

void TrvoCollectionItem::SetName(const QString& value) {
    // Items rebuild their names from their parts over and over while a roster loads; the same
    // name changes nothing.
    if (value.isEmpty() || value == fName)
        return;
    // A change of case only keeps the upper-cased name, so neither the count nor the place in a
    // sorted collection changes; without a collection there is nothing to clash with or order
    // against.
    if (value.compare(fName, Qt::CaseInsensitive) == 0 || fCollection == nullptr) {
        StoreName(value);
        return;
    }
    TrvoCollection& owner = *fCollection;
    const bool sorted = owner.Sorted();
    QString candidate = value;
    QString upperCandidate = UpperName(candidate);
    if (!sorted && !owner.NameTaken(upperCandidate, this)) {
        StoreName(candidate, upperCandidate);
        return;
    }
    // When the names are known to be in order, the place is found by binary search. Otherwise the
    // loop below scans every item.
    if (sorted && owner.NamesInOrder(this)) {
        int place = owner.FirstNamedNotBelow(upperCandidate, this);
        // While the place holds the same upper name, the candidate is derived from that item's
        // name: "Rota" taken gives "Rota_01", and if that is taken too, "Rota_02".
        while (place < owner.Count() && owner.At(place)->fUpperName == upperCandidate) {
            candidate = NextFreeName(owner.At(place)->fName);
            upperCandidate = UpperName(candidate);
            place = owner.FirstNamedNotBelow(upperCandidate, this);
        }
        const int from = Index();
        // place counts this item too, so moving it forward lands one before place. Example: [A, C,
        // X, E] with X renamed to D gives place 3 (E) and from 2, so the target is 2 and nothing
        // moves. Past the end, the item goes last.
        owner.Rotate(from, place == owner.Count() ? place - 1 : (from > place ? place : place - 1));
        StoreName(candidate, upperCandidate);
        // Set after StoreName, which clears the flag when the upper name changes; the item now
        // stands where its name belongs.
        owner.fNamesInOrder = true;
        return;
    }
    int i = 0;
    while (i < owner.Count()) {
        TrvoCollectionItem* other = owner.At(i);
        if (other != this) {
            const QString& upperOther = other->fUpperName;
            if (upperOther == upperCandidate) {
                candidate = NextFreeName(other->fName);
                upperCandidate = UpperName(candidate);
                // Restarts at 0 because the new candidate may match an item already passed.
                i = 0;
                continue;
            }
            if (sorted && upperOther > upperCandidate) {
                const int from = Index();
                // Same adjustment as for Rotate: an item moving forward lands before the first
                // larger name.
                owner.MoveItem(from, from > i ? i : i - 1);
                StoreName(candidate, upperCandidate);
                return;
            }
        }
        ++i;
    }
    // No larger name was found, so in a sorted collection the item goes last.
    if (sorted)
        owner.MoveItem(Index(), owner.Count() - 1);
    StoreName(candidate, upperCandidate);
}

void TrvoCollectionItem::StoreName(const QString& value) {
    StoreName(value, UpperName(value));
}

// Only an item counted in its collection moves its name count; any change of upper name clears the
// in-order flag, which SetName sets again after placing the item.
void TrvoCollectionItem::StoreName(const QString& value, QString upper) {
    if (fNameCounted && upper != fUpperName) {
        fCollection->CountName(fUpperName, -1);
        fCollection->CountName(upper, 1);
    }
    if (fCollection != nullptr && upper != fUpperName)
        fCollection->fNamesInOrder = false;
    fName = value;
    fUpperName = std::move(upper);
}

void TrvoCollectionItem::LoadExtra(TGlobalIO&) {}

void TrvoCollectionItem::SaveExtra(TGlobalIO&) {}

void TrvoCollectionItem::AfterLoad() {}

void TrvoCollectionItem::Load(TGlobalIO& io) {
    const QString tag = XMLTag();
    try {
        while (io.ReadTagField(tag)) {
            const QString& field = io.XMLTag;
            // Names go through SetName, so a name that clashes on loading is renamed as it would
            // be when edited.
            if (field == QLatin1String("Name"))
                SetName(io.XMLHtmlValue());
            else if (field == QLatin1String("Enabled"))
                Enabled = io.XMLBoolValue();
            else if (!LoadCost(io, QStringLiteral("Cost"), Cost) &&
                     !LoadCost(io, QStringLiteral("OT"), OverTime))
                LoadExtra(io);
        }
    } catch (...) {
        // A damaged line ends the reading and what was read is kept, so the item still runs
        // its own checks over the part it has: unchecked, it could be saved in a form that
        // the next load refuses.
        AfterLoad();
        // The error still reaches the caller after AfterLoad has checked the partial item.
        throw;
    }
    AfterLoad();
}

// Only values that differ from the defaults are written: BaseRate above 0, a factor other than 1,
// and an increment above 0.
void SaveCost(TGlobalIO& io, const QString& prefix, const TCost& cost) {
    if (cost.BaseRate > 0)
        io.WriteRealField(prefix + QStringLiteral(".BaseRate"), cost.BaseRate);
    if (cost.Penalty.Factor != 1)
        io.WriteRealField(prefix + QStringLiteral(".Penalty.Factor"), cost.Penalty.Factor);
    if (cost.Penalty.Increment > 0)
        io.WriteRealField(prefix + QStringLiteral(".Penalty.Increment"), cost.Penalty.Increment);
}

bool LoadCost(TGlobalIO& io, const QString& prefix, TCost& cost) {
    const QString& tag = io.XMLTag;
    // The tag must be the prefix, a dot and a field: "Cost.BaseRate" and "OT.Penalty.Factor"
    // match, while "Cost" and "CostX" do not. An unknown field after the prefix also returns false
    // and goes to LoadExtra.
    if (!tag.startsWith(prefix) || tag.size() <= prefix.size() || tag[prefix.size()] != u'.')
        return false;
    const QStringView field = QStringView(tag).mid(prefix.size() + 1);
    if (field == QLatin1String("BaseRate"))
        cost.BaseRate = io.XMLRealValue();
    else if (field == QLatin1String("Penalty.Factor"))
        cost.Penalty.Factor = io.XMLRealValue();
    else if (field == QLatin1String("Penalty.Increment"))
        cost.Penalty.Increment = io.XMLRealValue();
    else
        return false;
    return true;
}

bool TrvoCollectionItem::CanSave() {
    return true;
}

QString TrvoCollectionItem::ViewName() const {
    return fName;
}

void TrvoCollectionItem::AssignFrom(TrvoCollectionItem* source) {
    if (source == nullptr)
        return;
    // StoreName, not SetName: the copy takes the source's name as it is, without renaming or
    // moving.
    StoreName(source->fName);
    IDX = source->IDX;
    // The identifier changed directly, so the collection's identifier table is marked stale.
    if (fCollection != nullptr)
        fCollection->IdsChanged();
    Enabled = source->Enabled;
}

void TrvoCollectionItem::Save(TGlobalIO& io) {
    if (!CanSave())
        return;
    const QString tag = XMLTag();
    // The ID attribute is the item's IDX; Enabled is written only when false, since items are
    // enabled by default.
    io.WriteTag(QStringLiteral("%1 ID=\"%2\"").arg(tag).arg(IDX));
    if (!Enabled)
        io.WriteBoolField(QStringLiteral("Enabled"), false);
    SaveCost(io, QStringLiteral("Cost"), Cost);
    SaveCost(io, QStringLiteral("OT"), OverTime);
    SaveExtra(io);
    io.WriteTag(QLatin1Char('/') + tag);
}

int TrvoCollectionItem::Index() const {
    // A linear search in the collection; -1 for a free-standing item.
    return fCollection == nullptr ? -1 : fCollection->IndexOf(this);
}

void TrvoCollectionItem::SetIndex(int value) {
    if (fCollection != nullptr)
        fCollection->MoveItem(Index(), value);
}

// --- TGarbage

void TGarbage::Add(TrvoCollectionItem* item) {
    // Only items of a collection can be destroyed later; a free-standing one has another owner.
    if (item == nullptr || item->Collection() == nullptr || Contains(item))
        return;
    // Duplicates are refused so Clear never destroys an item twice.
    GObjects.push_back(item);
}

void TGarbage::Clear() {
    std::vector<TrvoCollectionItem*> doomed;
    // Swapped out first, so destroying items, which calls Forget, works on the emptied list; items
    // that have since left their collection are skipped.
    doomed.swap(GObjects);
    for (TrvoCollectionItem* item : doomed) {
        if (TrvoCollection* collection = item->Collection())
            collection->DestroyItem(item);
    }
}

bool TGarbage::Contains(const TrvoCollectionItem* item) const {
    return std::find(GObjects.begin(), GObjects.end(), item) != GObjects.end();
}

void TGarbage::Forget(const TrvoCollectionItem* item) {
    GObjects.erase(std::remove(GObjects.begin(), GObjects.end(), item), GObjects.end());
}

// --- TrvoCollection

TrvoCollection::TrvoCollection(const QString& itemClassName, TItemFactory factory, TrvoBase* owner,
                               const QString& xmlTag)
    : fItemClassName(itemClassName),
      fFactory(std::move(factory)), fEnumHandles{-1}, fEnumTypes{enALL}, fXMLTag(xmlTag),
      fOwner(owner) {
    // Example: item class "TShift" gives collection tag "Shifts". fEnumHandles starts with one
    // free slot.
    if (fXMLTag.isEmpty())
        fXMLTag = StripClassLetter(itemClassName) + QLatin1Char('s');
}

TrvoCollection::~TrvoCollection() {
    // Queued items are destroyed through the collection before the rest are cleared.
    fGarbage.Clear();
    Clear();
}

void TrvoCollection::LoadCollectionExtra(TGlobalIO&) {}

void TrvoCollection::SaveCollectionExtra(TGlobalIO&) {}

TrvoCollectionItem* TrvoCollection::AddItem(int newID) {
    // An identifier already present returns that item, so loading an ID twice fills one item.
    if (newID > 0) {
        if (TrvoCollectionItem* existing = FindIndex(newID))
            return existing;
    }
    int id = newID;
    if (id <= 0) {
        // Otherwise the next one above the highest: identifiers 3 and 7 give 8.
        int highest = 0;
        for (const auto& item : fItems)
            highest = std::max(highest, item->IDX);
        if (highest < std::numeric_limits<int>::max()) {
            id = highest + 1;
        } else {
            // No room above (a file may hold the largest identifier): the lowest free one,
            // rather than a wrapped negative one that others would share.
            QSet<int> taken;
            for (const auto& item : fItems)
                taken.insert(item->IDX);
            id = 1;
            while (taken.contains(id))
                ++id;
        }
    }
    TrvoCollectionItem* item = Add();
    item->Enabled = true;
    item->IDX = id;
    IndexId(item);
    return item;
}

void TrvoCollection::Load(TGlobalIO& io) {
    const QString itemTag = ItemTagFor(fItemClassName);
    bool skipItems = false;
    // Tags other than the item tag belong to the collection itself and go to LoadCollectionExtra.
    while (io.ReadTagField(fXMLTag)) {
        if (io.XMLTag != itemTag) {
            LoadCollectionExtra(io);
            continue;
        }
        if (!skipItems) {
            if (TrvoCollectionItem* item = AddItem(IdFromKey(io.XMLKey))) {
                item->Load(io);
                continue;
            }
            // Once the factory makes no item, every further item's fields are read to its closing
            // tag and dropped.
            skipItems = true;
        }
        while (io.ReadTagField(itemTag)) {
        }
    }
}

void TrvoCollection::AssignFrom(TrvoCollection* source) {
    if (source == nullptr || source == this)
        return;
    fXMLTag = source->fXMLTag;
    SetSorted(source->fSorted);
    fOwner = source->fOwner;
    // Items are matched by identifier: existing ones are updated and missing ones added.
    for (int i = 0; i < source->Count(); ++i) {
        TrvoCollectionItem* from = source->At(i);
        if (TrvoCollectionItem* to = AddItem(from->IDX))
            to->AssignFrom(from);
    }
    // From the end, so deleting does not shift the indices still to be checked.
    for (int i = Count() - 1; i >= 0; --i) {
        if (source->FindIndex(At(i)->IDX) == nullptr)
            Delete(i);
    }
}

void TrvoCollection::Save(TGlobalIO& io) {
    io.WriteTag(fXMLTag.trimmed());
    for (int i = 0; i < Count(); ++i)
        At(i)->Save(io);
    SaveCollectionExtra(io);
    io.WriteTag(QLatin1Char('/') + fXMLTag);
}

TrvoCollectionItem* TrvoCollection::Add() {
    return Adopt(fFactory(this));
}

TrvoCollectionItem* TrvoCollection::Adopt(std::unique_ptr<TrvoCollectionItem> item) {
    if (!item)
        return nullptr;
    // The name is counted even when empty, since CountName ignores empty names; only named items
    // can break the order.
    item->fCollection = this;
    CountName(item->fUpperName, 1);
    item->fNameCounted = true;
    if (!item->fUpperName.isEmpty()) {
        auto last = std::find_if(fItems.rbegin(), fItems.rend(),
                                 [](const auto& other) { return !other->fUpperName.isEmpty(); });
        // Comparing with the last named item is enough to know whether appending keeps the names
        // in order.
        if (last != fItems.rend() && item->fUpperName < (*last)->fUpperName)
            fNamesInOrder = false;
    }
    // A new item has identifier 0 until AddItem gives it one; one brought from elsewhere may
    // already have one.
    if (item->IDX != 0)
        IndexId(item.get());
    else
        fIdsClash = false;
    fItems.push_back(std::move(item));
    ItemAdded(fItems.back().get());
    return fItems.back().get();
}

std::unique_ptr<TrvoCollectionItem> TrvoCollection::Extract(TrvoCollectionItem* item) {
    const int index = IndexOf(item);
    if (index < 0)
        return nullptr;
    // The caller owns the item from now on; with fCollection cleared, its later name changes no
    // longer touch this collection.
    std::unique_ptr<TrvoCollectionItem> taken = TakeAt(index);
    taken->fCollection = nullptr;
    return taken;
}

void TrvoCollection::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    // Positions after the removed one move down by one, so a running enumeration neither skips nor
    // repeats an item.
    for (int& position : fEnumHandles) {
        if (position > index)
            --position;
    }
    TakeAt(index).reset();
}

void TrvoCollection::DestroyItem(TrvoCollectionItem* item) {
    const int index = IndexOf(item);
    if (index >= 0)
        TakeAt(index).reset();
}

void TrvoCollection::Clear() {
    // Last first, and each one out of the list before it dies, so an item's destructor never
    // sees itself or an already destroyed sibling in the collection.
    while (!fItems.empty())
        TakeAt(Count() - 1).reset();
}

std::unique_ptr<TrvoCollectionItem> TrvoCollection::TakeAt(int index) {
    std::unique_ptr<TrvoCollectionItem> taken = std::move(fItems[index]);
    fItems.erase(fItems.begin() + index);
    // An empty list is in order by definition.
    if (fItems.empty())
        fNamesInOrder = true;
    // The removed item may have been the duplicate that stopped the table from being built.
    fIdsClash = false;
    if (fIdsBuilt) {
        // An entry left behind would point at a destroyed item.
        auto it = fIds.find(taken->IDX);
        // If the table maps this identifier to another item, it cannot be kept in step, so it is
        // rebuilt on the next lookup.
        if (it != fIds.end() && *it == taken.get())
            fIds.erase(it);
        else
            fIdsBuilt = false;
    }
    CountName(taken->fUpperName, -1);
    taken->fNameCounted = false;
    ItemRemoved(taken.get());
    // An item destroyed by other means must not be destroyed again by a later Garbage.Clear.
    fGarbage.Forget(taken.get());
    return taken;
}

// Counts items per upper name; an entry reaching zero is removed, and a decrease for a name not
// present is ignored.
void TrvoCollection::CountName(const QString& upperName, int delta) {
    if (upperName.isEmpty())
        return;
    auto it = fUpperNames.find(upperName);
    if (it == fUpperNames.end()) {
        if (delta > 0)
            fUpperNames.insert(upperName, delta);
        return;
    }
    *it += delta;
    if (*it <= 0)
        fUpperNames.erase(it);
}

bool TrvoCollection::NameTaken(const QString& upperName, const TrvoCollectionItem* except) const {
    const int count = fUpperNames.value(upperName, 0);
    // The item's own occurrence is discounted once: two items named "ROTA", one of them excepted,
    // give 2 > 1, so the name is taken.
    const int own = except && except->fNameCounted && except->fCollection == this &&
                    except->fUpperName == upperName;
    return count > own;
}

int TrvoCollection::IndexOf(const TrvoCollectionItem* item) const {
    // From the end: an item just made stands there while it is named and placed, which made an
    // import that names thousands of new items quadratic.
    for (int i = Count() - 1; i >= 0; --i) {
        if (fItems[i].get() == item)
            return i;
    }
    return -1;
}

void TrvoCollection::MoveItem(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // Unlike Rotate, MoveItem also clears the in-order flag and the identifier table; SetName uses
    // Rotate because it places items in order itself.
    Rotate(from, to);
    fNamesInOrder = false;
    // Of items sharing an identifier, FindIndex gives the first.
    IdsChanged();
}

void TrvoCollection::Rotate(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    auto first = fItems.begin();
    // Example: [A, B, C, D] from 0 to 2 gives [B, C, A, D]; from 3 to 1 gives [A, D, B, C].
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

bool TrvoCollection::NamesInOrder(const TrvoCollectionItem* skip) const {
    // A set flag settles it; otherwise the list is checked, skipping unnamed items and skip,
    // without setting the flag (the method is const).
    if (fNamesInOrder)
        return true;
    const QString* previous = nullptr;
    for (const auto& item : fItems) {
        if (item.get() == skip || item->fUpperName.isEmpty())
            continue;
        if (previous != nullptr && item->fUpperName < *previous)
            return false;
        previous = &item->fUpperName;
    }
    return true;
}

int TrvoCollection::FirstNamedNotBelow(const QString& upperName,
                                       const TrvoCollectionItem* skip) const {
    const auto passedOver = [&](int index) {
        return fItems[index].get() == skip || fItems[index]->fUpperName.isEmpty();
    };
    // Named items before low are below upperName, those from high on are not.
    int low = 0;
    int high = Count();
    // A binary search over the whole list: from middle, the probe steps forward past unnamed items
    // and skip, and if none remains before high, the upper half is dropped.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        int probe = middle;
        while (probe < high && passedOver(probe))
            ++probe;
        if (probe == high)
            high = middle;
        else if (fItems[probe]->fUpperName < upperName)
            low = probe + 1;
        else
            high = probe;
    }
    // Returns an index in the full list, past any unnamed items; Count() when every named name is
    // below upperName.
    while (low < Count() && passedOver(low))
        ++low;
    return low;
}

TrvoCollectionItem* TrvoCollection::FindName(const QString& key) const {
    const QString wanted = key.trimmed().toUpper();
    // In a sorted collection a binary search over trimmed, upper-cased names; otherwise each item
    // is compared in turn.
    if (fSorted) {
        int low = 0;
        int high = Count() - 1;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            const int order = fItems[middle]->fName.trimmed().toUpper().compare(wanted);
            if (order == 0)
                return fItems[middle].get();
            if (order < 0)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return nullptr;
    }
    for (const auto& item : fItems) {
        if (item->fName.trimmed().toUpper() == wanted)
            return item.get();
    }
    return nullptr;
}

TrvoCollectionItem* TrvoCollection::FindViewName(const QString& key) const {
    const QString wanted = key.trimmed().toUpper();
    // Always linear, because view names need not follow the sort order.
    for (const auto& item : fItems) {
        if (item->ViewName().trimmed().toUpper() == wanted)
            return item.get();
    }
    return nullptr;
}

TrvoCollectionItem* TrvoCollection::FindIndex(int id) const {
    // Built lazily. When two items share an identifier, the table holds fewer entries than items;
    // it is then dropped and lookups scan until something clears the clash flag.
    if (!fIdsBuilt && !fIdsClash) {
        fIds.clear();
        fIds.reserve(Count());
        for (const auto& item : fItems)
            fIds.insert(item->IDX, item.get());
        fIdsBuilt = fIds.size() == Count();
        fIdsClash = !fIdsBuilt;
        if (fIdsClash)
            fIds.clear();
    }
    if (fIdsBuilt) {
        TrvoCollectionItem* hit = fIds.value(id, nullptr);
        // A hit whose item still has that identifier is returned; a stale hit falls through to the
        // scan.
        if (hit != nullptr && hit->IDX == id)
            return hit;
        // Under TTrustedIds a miss means the identifier is absent, which spares the scan.
        if (hit == nullptr && fIdsTrusted > 0)
            return nullptr;
    }
    TrvoCollectionItem* found = nullptr;
    for (const auto& item : fItems) {
        if (item->IDX == id) {
            found = item.get();
            break;
        }
    }
    // The scan found something the table missed, or the table held a stale entry, so it is rebuilt
    // on the next lookup.
    if (fIdsBuilt && (found != nullptr || fIds.contains(id)))
        fIdsBuilt = false;
    return found;
}

void TrvoCollection::IndexId(TrvoCollectionItem* item) {
    fIdsClash = false;
    if (!fIdsBuilt)
        return;
    auto it = fIds.find(item->IDX);
    // An identifier already held by another item makes the table unusable.
    if (it != fIds.end() && *it != item)
        fIdsBuilt = false;
    else
        fIds.insert(item->IDX, item);
}

// Called after an item's IDX changed from oldID: the old entry goes and the new one is added.
void TrvoCollection::Reindex(TrvoCollectionItem* item, int oldID) {
    if (item == nullptr || item->fCollection != this || item->IDX == oldID)
        return;
    if (fIdsBuilt) {
        auto it = fIds.find(oldID);
        if (it != fIds.end() && *it == item)
            fIds.erase(it);
        else
            fIdsBuilt = false;
    }
    IndexId(item);
}

TrvoCollection::TTrustedIds::TTrustedIds(TrvoCollection& collection) : fCollection(collection) {
    // The table may have been made before an identifier was changed behind its back.
    fCollection.IdsChanged();
    // A count, so these guards may nest.
    ++fCollection.fIdsTrusted;
}

TrvoCollection::TTrustedIds::~TTrustedIds() {
    --fCollection.fIdsTrusted;
}

void TrvoCollection::IdsChanged() {
    fIdsBuilt = false;
    fIdsClash = false;
}

int TrvoCollection::CountEnabled() const {
    // Counts items whose Enabled flag is set.
    return static_cast<int>(std::count_if(fItems.begin(), fItems.end(),
                                          [](const auto& item) { return item->Enabled; }));
}

void TrvoCollection::SetSorted(bool value) {
    fSorted = value;
    if (!value)
        return;
    // A stable sort keeps equal names in their previous relative order; turning sorting off leaves
    // the order as it is.
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return a->fUpperName < b->fUpperName; });
    fNamesInOrder = true;
}

void TrvoCollection::EnumReset(int& hEnum, TEnumerate enumType) {
    // Reuses the first free slot (-1) or adds one; a handle number above kEnumHandleWarning is
    // logged.
    auto freeSlot = std::find(fEnumHandles.begin(), fEnumHandles.end(), -1);
    if (freeSlot != fEnumHandles.end()) {
        hEnum = static_cast<int>(freeSlot - fEnumHandles.begin());
    } else {
        fEnumHandles.push_back(-1);
        fEnumTypes.push_back(enALL);
        hEnum = static_cast<int>(fEnumHandles.size()) - 1;
        if (hEnum > kEnumHandleWarning)
            DebugLog(QStringLiteral("Warning: num of enumhandles = %1").arg(hEnum));
    }
    fEnumHandles[hEnum] = 0;
    fEnumTypes[hEnum] = enumType;
}

bool TrvoCollection::Enumerate(int& hEnum, TrvoCollectionItem*& nextItem) {
    const bool valid = hEnum >= 0 && hEnum < static_cast<int>(fEnumHandles.size());
    int position = valid ? fEnumHandles[hEnum] : -1;
    // For any type other than enALL, disabled items are stepped over before the next item is
    // taken.
    if (valid && position >= 0 && fEnumTypes[hEnum] != enALL) {
        while (position < Count() && !fItems[position]->Enabled)
            ++position;
        fEnumHandles[hEnum] = position;
    }
    // At the end the handle is freed and set to -1, which also destroys the items queued in
    // Garbage.
    if (position < 0 || position >= Count()) {
        nextItem = nullptr;
        EnumFree(hEnum);
        return false;
    }
    nextItem = fItems[position].get();
    fEnumHandles[hEnum] = position + 1;
    return true;
}

void TrvoCollection::EnumBreak(int hEnum) {
    // Moves the position to the end, so the next Enumerate returns false and frees the handle.
    if (hEnum >= 0 && hEnum < static_cast<int>(fEnumHandles.size()))
        fEnumHandles[hEnum] = Count();
}

void TrvoCollection::EnumRollback(int hEnum) {
    if (hEnum < 0 || hEnum >= static_cast<int>(fEnumHandles.size()))
        return;
    // Steps back one so the next Enumerate returns the last item again; nothing happens at the
    // start or past the end.
    int& position = fEnumHandles[hEnum];
    if (position > 0 && position < Count())
        --position;
}

void TrvoCollection::EnumFree(int& hEnum) {
    if (hEnum >= 0 && hEnum < static_cast<int>(fEnumHandles.size()))
        fEnumHandles[hEnum] = -1;
    hEnum = -1;
    // Freeing a handle is when items queued in Garbage are destroyed.
    fGarbage.Clear();
}

void TrvoCollection::print() const {
    // Logs only the collection's tag.
    DebugLog(QStringLiteral("TrvoCollection=") + fXMLTag);
}
