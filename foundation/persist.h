#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TGlobalIO;
class TrvoCollection;
class TrvoCollectionItem;

struct TPenalty {
    double Increment = 0;
    double Factor = 0;
};

struct TCost {
    double BaseRate = 0;
    TPenalty Penalty;
};

enum TEnumerate { enALL, enNotLocked, enEnabled };

// The cost lines of an item or a role's event requirements: "Cost.BaseRate" and the like, each
// only when it differs from the default.
void SaveCost(TGlobalIO& io, const QString& prefix, const TCost& cost);
// Reads one such line into the cost; false when the tag is not one of them.
bool LoadCost(TGlobalIO& io, const QString& prefix, TCost& cost);

// Tag of a single object: the class name without its leading T.
QString ObjectTagFor(const QString& className);
// Tag of a collection item: as for objects, except that associations are stored as
// PersonConstraint, the name older files know them by.
QString ItemTagFor(const QString& className);

// Root of every persistable class, so that anything can own a collection.
class TrvoBase {
public:
    virtual ~TrvoBase() = default;
    virtual QString ClassName() const = 0;

protected:
    TrvoBase() = default;
    TrvoBase(const TrvoBase&) = default;
    TrvoBase& operator=(const TrvoBase&) = default;
};

// Gives a persistable class its name, which decides the tag it is stored under:
//     class TRole : public TrvoCollectionItem { TRVO_CLASS(TRole) public: ... };
// Like Q_OBJECT it leaves the class in private access.
#define TRVO_CLASS(Name)                                                                           \
public:                                                                                            \
    static QString StaticClassName() {                                                             \
        return QStringLiteral(#Name);                                                              \
    }                                                                                              \
    QString ClassName() const override {                                                           \
        return StaticClassName();                                                                  \
    }                                                                                              \
                                                                                                   \
private:

class TrvoObject : public TrvoBase {
public:
    virtual void LoadField(TGlobalIO& io);
    virtual void SaveFields(TGlobalIO& io);
    virtual void Load(TGlobalIO& io);

    void Save(const QString& xmlKey, TGlobalIO& io);
    QString XMLTag() const { return ObjectTagFor(ClassName()); }
};

class TrvoCollectionItem : public TrvoBase {
public:
    explicit TrvoCollectionItem(TrvoCollection* collection = nullptr);
    TrvoCollectionItem(const TrvoCollectionItem&) = delete;
    TrvoCollectionItem& operator=(const TrvoCollectionItem&) = delete;

    virtual void SetName(const QString& value);
    virtual void LoadExtra(TGlobalIO& io);
    virtual void SaveExtra(TGlobalIO& io);
    virtual void AfterLoad();
    virtual void Load(TGlobalIO& io);
    virtual bool CanSave();
    virtual QString ViewName() const;
    // Copies name, identifier and enabled flag; a null source is ignored.
    virtual void AssignFrom(TrvoCollectionItem* source);

    virtual void Save(TGlobalIO& io);

    const QString& Name() const { return fName; }
    QString XMLTag() const { return ItemTagFor(ClassName()); }
    bool GetLocked() const { return !Enabled; }
    void SetLocked(bool value) { Enabled = !value; }

    TrvoCollection* Collection() const { return fCollection; }
    // Position in the collection, -1 for an item that belongs to none.
    int Index() const;
    void SetIndex(int value);

    int IDX = 0;
    bool Enabled = true;
    TCost Cost;
    TCost OverTime;
    bool FCanEdit = true;
    bool FCanView = true;

protected:
    // Written only through StoreName, which keeps the collection's name count in step.
    QString fName;

private:
    friend class TrvoCollection;
    void StoreName(const QString& value);
    void StoreName(const QString& value, QString upper);

    TrvoCollection* fCollection = nullptr;
    // fName upper-cased: uniqueness and order are decided on it, and upper-casing every other
    // name of a large collection on each rename made loading quadratic.
    QString fUpperName;
    // The name is in the collection's count: from joining the collection until leaving it.
    bool fNameCounted = false;
};

// Items whose destruction waits until the enumeration that found them has ended. Destroying
// one removes it from its collection without touching the positions of running enumerations.
class TGarbage {
public:
    void Add(TrvoCollectionItem* item);
    void Clear();
    int count() const { return static_cast<int>(GObjects.size()); }
    bool Contains(const TrvoCollectionItem* item) const;

private:
    friend class TrvoCollection;
    void Forget(const TrvoCollectionItem* item);

    std::vector<TrvoCollectionItem*> GObjects;
};

// Read-only view of a collection's items as one item class; the collection keeps ownership.
template <class TItem> class TItemView {
    using TStore = std::vector<std::unique_ptr<TrvoCollectionItem>>;

public:
    class iterator {
    public:
        using value_type = TItem*;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(TStore::const_iterator it) : fIt(it) {}
        TItem* operator*() const { return static_cast<TItem*>(fIt->get()); }
        iterator& operator++() {
            ++fIt;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++fIt;
            return old;
        }
        bool operator==(const iterator& other) const = default;

    private:
        TStore::const_iterator fIt;
    };

    explicit TItemView(const TStore& store) : fStore(&store) {}
    iterator begin() const { return iterator(fStore->begin()); }
    iterator end() const { return iterator(fStore->end()); }
    int size() const { return static_cast<int>(fStore->size()); }

private:
    const TStore* fStore;
};

// Makes a new item of the collection's item class for the given collection.
using TItemFactory = std::function<std::unique_ptr<TrvoCollectionItem>(TrvoCollection*)>;

// An owning, ordered collection of items of one class. Loops that may remove items use the
// enumeration handles (EnumReset/Enumerate) rather than iterating Items() directly.
class TrvoCollection : public TrvoBase {
public:
    // An empty xmlTag gives the item class name without its T, followed by "s".
    TrvoCollection(const QString& itemClassName, TItemFactory factory, TrvoBase* owner = nullptr,
                   const QString& xmlTag = QString());
    TrvoCollection(const TrvoCollection&) = delete;
    TrvoCollection& operator=(const TrvoCollection&) = delete;
    ~TrvoCollection() override;

    QString ClassName() const override { return QStringLiteral("TrvoCollection"); }

    virtual void LoadCollectionExtra(TGlobalIO& io);
    virtual void SaveCollectionExtra(TGlobalIO& io);
    // The item with this identifier, or a new one; may return nullptr, and loading then skips
    // the collection's remaining item elements.
    virtual TrvoCollectionItem* AddItem(int newID);
    virtual void Load(TGlobalIO& io);
    virtual void AssignFrom(TrvoCollection* source);

    virtual void Save(TGlobalIO& io);

    // A new item with the class defaults (identifier 0), appended.
    TrvoCollectionItem* Add();
    // Appends an item made elsewhere and takes it over.
    TrvoCollectionItem* Adopt(std::unique_ptr<TrvoCollectionItem> item);
    // Hands an item over to the caller without destroying it.
    std::unique_ptr<TrvoCollectionItem> Extract(TrvoCollectionItem* item);
    // Removes and destroys the item at index, keeping running enumerations in step.
    void Delete(int index);
    // Removes and destroys an item without adjusting running enumerations.
    void DestroyItem(TrvoCollectionItem* item);
    void Clear();

    int Count() const { return static_cast<int>(fItems.size()); }
    TrvoCollectionItem* At(int index) const { return fItems.at(index).get(); }
    TItemView<TrvoCollectionItem> Items() const { return TItemView<TrvoCollectionItem>(fItems); }
    int IndexOf(const TrvoCollectionItem* item) const;
    void MoveItem(int from, int to);

    TrvoCollectionItem* FindName(const QString& key) const;
    TrvoCollectionItem* FindViewName(const QString& key) const;
    TrvoCollectionItem* FindIndex(int id) const;
    // After the identifier of an item of this collection has been changed from oldID.
    void Reindex(TrvoCollectionItem* item, int oldID);
    // While one lives, its maker promises that every identifier of the collection's items is
    // changed through AddItem or Reindex only, so that FindIndex may believe a miss in its
    // table instead of confirming it by a search of the list: an import that makes thousands
    // of people, each after asking whether the identifier is taken, was quadratic.
    class TTrustedIds {
    public:
        explicit TTrustedIds(TrvoCollection& collection);
        ~TTrustedIds();
        TTrustedIds(const TTrustedIds&) = delete;
        TTrustedIds& operator=(const TTrustedIds&) = delete;

    private:
        TrvoCollection& fCollection;
    };
    int CountEnabled() const;

    bool Sorted() const { return fSorted; }
    void SetSorted(bool value);

    const QString& XMLTag() const { return fXMLTag; }
    void SetXMLTag(const QString& value) { fXMLTag = value; }
    const QString& ItemClassName() const { return fItemClassName; }
    TrvoBase* Owner() const { return fOwner; }
    template <class T> T* OwnerAs() const { return dynamic_cast<T*>(fOwner); }
    void SetOwner(TrvoBase* value) { fOwner = value; }
    TGarbage& Garbage() { return fGarbage; }

    void EnumReset(int& hEnum, TEnumerate enumType);
    bool Enumerate(int& hEnum, TrvoCollectionItem*& nextItem);
    void EnumBreak(int hEnum);
    void EnumRollback(int hEnum);
    void EnumFree(int& hEnum);

    void print() const;

protected:
    const std::vector<std::unique_ptr<TrvoCollectionItem>>& Store() const { return fItems; }

protected:
    // Called when an item joins or leaves the collection (before it is destroyed).
    virtual void ItemAdded(TrvoCollectionItem*) {}
    virtual void ItemRemoved(TrvoCollectionItem*) {}

private:
    friend class TGarbage;
    friend class TrvoCollectionItem;
    std::unique_ptr<TrvoCollectionItem> TakeAt(int index);
    void Rotate(int from, int to);
    // Whether the named items, leaving out skip, stand in order of their upper-cased names.
    bool NamesInOrder(const TrvoCollectionItem* skip) const;
    // Position of the first named item other than skip whose upper-cased name is not below
    // upperName, or Count(); only meaningful while NamesInOrder(skip) holds.
    int FirstNamedNotBelow(const QString& upperName, const TrvoCollectionItem* skip) const;
    // How many items carry each upper-cased name.
    void CountName(const QString& upperName, int delta);
    bool NameTaken(const QString& upperName, const TrvoCollectionItem* except) const;

    std::vector<std::unique_ptr<TrvoCollectionItem>> fItems;
    QString fItemClassName;
    TItemFactory fFactory;
    std::vector<int> fEnumHandles;
    std::vector<TEnumerate> fEnumTypes;
    bool fSorted = false;
    QString fXMLTag;
    TrvoBase* fOwner = nullptr;
    TGarbage fGarbage;
    QHash<QString, int> fUpperNames;
    // The named items are known to stand in order of their upper-cased names (items without a
    // name do not count: placing a renamed item passes over them). While this holds, a sorted
    // collection places a renamed item by binary search instead of walking the list, which made
    // loading a large sorted list quadratic. Anything that may disturb the order clears it.
    bool fNamesInOrder = true;
    // Items by identifier, for FindIndex on long lists (people, members). IDX is a plain field
    // that may be changed behind the collection's back: a hit is checked against the item's
    // IDX, a miss is confirmed by a search of the list, and either disagreement has the table
    // made again. Identifiers are taken to be unique (AddItem hands out free ones); only giving
    // an item the identifier of one before it, behind the collection's back, is not noticed.
    void IndexId(TrvoCollectionItem* item);
    void IdsChanged();
    mutable QHash<int, TrvoCollectionItem*> fIds;
    mutable bool fIdsBuilt = false;
    // Two items shared an identifier when the table was last made: the list is searched until
    // the items change.
    mutable bool fIdsClash = false;
    // Live TTrustedIds.
    int fIdsTrusted = 0;
};

// A collection whose items are all TItem, with typed access. TItem needs a constructor taking
// the collection and a StaticClassName() (see TRVO_CLASS).
template <class TItem> class TrvoCollectionOf : public TrvoCollection {
public:
    explicit TrvoCollectionOf(TrvoBase* owner = nullptr, const QString& xmlTag = QString())
        : TrvoCollection(TItem::StaticClassName(), &TrvoCollectionOf::MakeItem, owner, xmlTag) {}

    TItem* AddItem(int newID) override {
        return static_cast<TItem*>(TrvoCollection::AddItem(newID));
    }
    TItem* Add() { return static_cast<TItem*>(TrvoCollection::Add()); }
    TItem* At(int index) const { return static_cast<TItem*>(TrvoCollection::At(index)); }
    TItemView<TItem> Items() const { return TItemView<TItem>(Store()); }
    TItem* FindName(const QString& key) const {
        return static_cast<TItem*>(TrvoCollection::FindName(key));
    }
    TItem* FindViewName(const QString& key) const {
        return static_cast<TItem*>(TrvoCollection::FindViewName(key));
    }
    TItem* FindIndex(int id) const { return static_cast<TItem*>(TrvoCollection::FindIndex(id)); }

    using TrvoCollection::Enumerate;
    bool Enumerate(int& hEnum, TItem*& nextItem) {
        TrvoCollectionItem* item = nullptr;
        bool result = TrvoCollection::Enumerate(hEnum, item);
        nextItem = static_cast<TItem*>(item);
        return result;
    }

protected:
    // For item classes whose construction needs more than the collection.
    TrvoCollectionOf(TItemFactory factory, TrvoBase* owner, const QString& xmlTag)
        : TrvoCollection(TItem::StaticClassName(), std::move(factory), owner, xmlTag) {}

private:
    static std::unique_ptr<TrvoCollectionItem> MakeItem(TrvoCollection* collection) {
        return std::make_unique<TItem>(collection);
    }
};
