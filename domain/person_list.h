#pragma once

#include <QHash>
#include <QString>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "domain/person.h"
#include "foundation/captions.h"
#include "foundation/persist.h"
#include "foundation/settings.h"

class TGlobalIO;
class TAssociation;
class TDatePattern;
class TFilter;
class TRole;
class TRoleOrGroup;

// The roster's people, owning the associations between them.
class TPersonList : public TrvoCollectionOf<TPerson> {
public:
    explicit TPersonList(TrvoBase* owner = nullptr);
    ~TPersonList() override;

    TPerson* AddPerson(const QString& newSortKey, TPersonType aPersonType);
    TPerson* FindPerson(const QString& famName, const QString& prefName,
                        const QString& initials) const;
    TPerson* FindFormatted(const QString& aName, TNameFormat aNameFormat) const;
    int CountPeopleEnabled() const;

    // Enumeration limited to the people that match a filter text (all for an empty filter).
    void EnumReset(int& hEnum, TEnumerate enumType, const QString& aFilter = QString());
    // Skips the people that do not match the handle's filter.
    bool Enumerate(int& hEnum, TPerson*& nextItem);
    // Unfiltered, for code that walks items of any collection.
    using TrvoCollectionOf<TPerson>::Enumerate;

    // Loading steps, called by the document in this order.
    void PreLoad();
    void LoadPeople(TGlobalIO& io);
    void LoadDone();

    void Load(TGlobalIO& io) override;
    void LoadCollectionExtra(TGlobalIO& io) override;
    void SaveCollectionExtra(TGlobalIO& io) override;

    void ClearRelatedPersons();
    void ClearTestFlag();
    void Clear();

    TAssociation* FindAssociation(TPerson* person1, TPerson* person2, TDatePattern* aEvent,
                                  TRoleOrGroup* rrg) const;

    // When the list last changed in a way that can change a filtered group's members.
    double LastChange() const { return fLastChange; }
    // Grows with every change; filtered groups compare it with the value of their last count.
    int ChangeCount() const { return fChangeCount; }
    void MarkChanged();
    // True while Clear() empties the list: items then skip their per-item bookkeeping.
    bool Clearing() const { return fClearing; }

    // Exchange formats (defined with the people import and export).
    QString DelimitedFieldNames(const QString& delimiter) const;
    bool Import(const QString& importFile, bool autoCreateHousehold, bool importDeleteOldRecords,
                bool firstLineLabels);
    // With importDeleteOldRecords the people the file does not name are deleted, after the
    // user agrees to their number; deletionConfirmed says the caller already has that answer
    // (a command line that asked for the deletion), and the deletions are then reported. A
    // refusal leaves the people as they were.
    bool ImportDelimited(const QString& importFile, bool autoCreateHousehold,
                         bool importDeleteOldRecords, bool firstLineLabels,
                         const QString& aImportCols, bool deletionConfirmed = false);
    bool ExportDelimited(const QString& delimiter);
    QString AsCDFText(const QString& delimiter, int aPersonType, TRole* aRole) const;

    std::unique_ptr<TrvoCollectionOf<TAssociation>> Constraints;
    bool NoConstraints = false;
    // One parsed filter per enumeration handle.
    std::map<int, std::unique_ptr<TFilter>> Filters;

protected:
    void ItemAdded(TrvoCollectionItem* item) override;
    void ItemRemoved(TrvoCollectionItem* item) override;

private:
    friend class TPerson;
    void FinishAssociations();

    // For each person X, the people whose household is X or whose group or member lists hold
    // X; valid for one links version.
    struct TLinkIndex {
        quint64 Version = 0;
        bool Built = false;
        bool Complete = false;
        std::unordered_map<const TPerson*, std::vector<TPerson*>> LinkedTo;
    };
    TLinkIndex fLinks;
    // The people by family and preferred name, for the names that must tell namesakes apart;
    // valid for one names version.
    struct TNameIndex {
        quint64 Version = 0;
        QHash<std::pair<QString, QString>, std::vector<const TPerson*>> People;
        // The name each person is filed under, to take them out again after a rename.
        std::unordered_map<const TPerson*, std::pair<QString, QString>> Filed;
        void Add(const TPerson* person);
        void Remove(const TPerson* person);
    };
    TNameIndex fNames;
    // The people whose related lists may hold something: ClearRelatedPersons runs after every
    // change of a household, and going over everyone made an import quadratic.
    std::unordered_set<TPerson*> fWithRelated;

    double fLastChange = 0;
    int fChangeCount = 0;
    bool fClearing = false;
};
