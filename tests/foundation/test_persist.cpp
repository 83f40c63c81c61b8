/*
 * Tests the persistence base classes. Numbered, named items with an enabled flag and two sets of
 * rates live in collections that save themselves as indented tag lines through TGlobalIO and load
 * back from them. The test subclasses hook each override point. They record tags, count AfterLoad
 * calls and refuse new items on demand, so each test can see which hooks run and in what order.
 * SaveLines and LoadLines do a round trip in memory. The enumeration fixture covers handle slots,
 * deletion during a walk and deferred removal through Garbage.
 */
#include "foundation/persist.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

#include "foundation/debug_log.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "tests/support/test_support.h"

namespace {

// Adds a saved Extra number, a switch read by CanSave and a count of AfterLoad calls. SaveExtra
// writes the name and Extra inside the item element, which the expected lines of the save tests
// rely on.
class TTestItem : public TrvoCollectionItem {
    TRVO_CLASS(TTestItem)

public:
    using TrvoCollectionItem::TrvoCollectionItem;

    int Extra = 0;
    bool Saveable = true;
    int AfterLoads = 0;

    void SaveExtra(TGlobalIO& io) override {
        io.WriteHtmlField(QStringLiteral("Name"), fName);
        io.WriteIntField(QStringLiteral("Extra"), Extra);
    }
    // Called for each tag inside the item, and only Extra is taken. A value XMLIntValue rejects,
    // as in the cut-off test, makes the load throw part-way.
    void LoadExtra(TGlobalIO& io) override {
        if (io.XMLTag == QLatin1String("Extra"))
            Extra = static_cast<int>(io.XMLIntValue());
    }
    void AfterLoad() override { ++AfterLoads; }
    bool CanSave() override { return Saveable; }
    QString ViewName() const override { return QStringLiteral("View of ") + fName; }
    // The base call copies name, identifier and enabled flag. Extra is added here so
    // whole-collection assignment carries it too.
    void AssignFrom(TrvoCollectionItem* source) override {
        TrvoCollectionItem::AssignFrom(source);
        Extra = static_cast<TTestItem*>(source)->Extra;
    }
};

// An item with no extras, used because its class name maps to tags of its own.
class TAssociation : public TrvoCollectionItem {
    TRVO_CLASS(TAssociation)

public:
    using TrvoCollectionItem::TrvoCollectionItem;
};

// Records the collection-level lines and can refuse new items.
class TTestItems : public TrvoCollectionOf<TTestItem> {
public:
    using TrvoCollectionOf::TrvoCollectionOf;

    QStringList ExtraTags;
    bool RefuseNew = false;
    QString Note;

    // Refuses only identifiers the collection does not hold yet, so existing items are still
    // offered while RefuseNew is set.
    TTestItem* AddItem(int newID) override {
        if (RefuseNew && FindIndex(newID) == nullptr)
            return nullptr;
        return TrvoCollectionOf::AddItem(newID);
    }
    // Receives each collection-level tag that is not an item element.
    void LoadCollectionExtra(TGlobalIO& io) override { ExtraTags << io.XMLTag; }
    void SaveCollectionExtra(TGlobalIO& io) override {
        io.WriteTagField(QStringLiteral("Note"), Note);
    }
};

// Records every tag handed to LoadField, nested and closing ones included, and saves one Colour
// field.
class TThing : public TrvoObject {
    TRVO_CLASS(TThing)

public:
    QStringList Seen;
    QString Colour;
    void LoadField(TGlobalIO& io) override { Seen << io.XMLTag; }
    void SaveFields(TGlobalIO& io) override { io.WriteTagField(QStringLiteral("Colour"), Colour); }
};

QStringList Names(const TTestItems& items) {
    QStringList names;
    for (TTestItem* item : items.Items())
        names << item->Name();
    return names;
}

QList<int> Ids(const TTestItems& items) {
    QList<int> ids;
    for (TTestItem* item : items.Items())
        ids << item->IDX;
    return ids;
}

// Log window lines carry the time in front of the message.
int CountLogged(const QStringList& logWindow, const QString& message) {
    return static_cast<int>(
        std::count_if(logWindow.begin(), logWindow.end(),
                      [&](const QString& l) { return l.endsWith(QLatin1Char(' ') + message); }));
}

// AddItem(0) allocates the next identifier. SetName may alter the name if another item already
// holds it.
TTestItem* AddNamed(TTestItems& items, const QString& name) {
    TTestItem* item = items.AddItem(0);
    item->SetName(name);
    return item;
}

// Saves the whole collection and returns the lines the writer collected.
QStringList SaveLines(TTestItems& items) {
    TGlobalIO io;
    io.Initialise(QStringLiteral("mem.ros"), foWrite);
    items.Save(io);
    return io.Lines();
}

// Reads the opening line as the document loader would, then hands over to the collection.
void LoadLines(TTestItems& items, const QStringList& lines, TGlobalIO& io) {
    io.InitialiseFromLines(lines);
    // Load expects its own opening tag to be consumed and checked already, so it is read here
    // first.
    ASSERT_TRUE(io.ReadTagField(QString()));
    ASSERT_EQ(io.XMLTag, items.XMLTag());
    items.Load(io);
}

void LoadLines(TTestItems& items, const QStringList& lines) {
    TGlobalIO io;
    LoadLines(items, lines, io);
}

} // namespace

// Tags drop the leading T, and TAssociation has separate item and object tags. The collection tag
// follows the object tag plus s, as Associations shows, unless the constructor is given a tag.
TEST(PersistTags, ClassNamesGiveTags) {
    EXPECT_EQ(ItemTagFor(QStringLiteral("TRole")), QStringLiteral("Role"));
    EXPECT_EQ(ItemTagFor(QStringLiteral("TAssociation")), QStringLiteral("PersonConstraint"));
    EXPECT_EQ(ObjectTagFor(QStringLiteral("TAssociation")), QStringLiteral("Association"));

    TTestItems items;
    EXPECT_EQ(items.XMLTag(), QStringLiteral("TestItems"));
    EXPECT_EQ(items.AddItem(0)->XMLTag(), QStringLiteral("TestItem"));
    EXPECT_EQ(TTestItems(nullptr, QStringLiteral("Others")).XMLTag(), QStringLiteral("Others"));

    TrvoCollectionOf<TAssociation> associations;
    EXPECT_EQ(associations.XMLTag(), QStringLiteral("Associations"));
    EXPECT_EQ(associations.AddItem(0)->XMLTag(), QStringLiteral("PersonConstraint"));
}

TEST(PersistItem, NewItemDefaultsAndLocked) {
    TTestItems items;
    // Add gives identifier 0, unlike AddItem(0), which allocates one. The neutral penalty is
    // increment 0 and factor 1.
    TTestItem* item = items.Add();
    EXPECT_EQ(item->IDX, 0);
    EXPECT_TRUE(item->Enabled);
    EXPECT_FALSE(item->GetLocked());
    EXPECT_EQ(item->Cost.BaseRate, 0);
    EXPECT_EQ(item->Cost.Penalty.Increment, 0);
    EXPECT_EQ(item->Cost.Penalty.Factor, 1);
    EXPECT_EQ(item->OverTime.Penalty.Factor, 1);
    EXPECT_TRUE(item->FCanEdit);
    EXPECT_TRUE(item->FCanView);
    EXPECT_EQ(item->Collection(), &items);

    // Locking also clears Enabled.
    item->SetLocked(true);
    EXPECT_FALSE(item->Enabled);
    EXPECT_TRUE(item->GetLocked());
}

// Rates left at their defaults add no lines, so only the name and Extra appear, one tab deeper
// than the element.
TEST(PersistItem, DefaultRatesWriteOnlyOwnLines) {
    TTestItems items;
    TTestItem* item = AddNamed(items, QStringLiteral("Rota"));
    item->Extra = 5;
    TGlobalIO io;
    io.Initialise(QStringLiteral("mem.ros"), foWrite);
    item->Save(io);
    EXPECT_EQ(
        io.Lines(),
        QStringList({QStringLiteral("<TestItem ID=\"1\">"), QStringLiteral("\t<Name>Rota</Name>"),
                     QStringLiteral("\t<Extra>5</Extra>"), QStringLiteral("</TestItem>")}));
}

TEST(PersistItem, RateLinesFollowTheirConditions) {
    struct TCase {
        const char* tag;
        // Member pointers pick the one field each case sets: base for a base rate, penalty for a
        // penalty field.
        double TCost::*base;
        double TPenalty::*penalty;
        bool overtime;
        double value;
        bool written;
    };
    const TCase cases[] = {
        {"Cost.BaseRate", &TCost::BaseRate, nullptr, false, 12.5, true},
        {"Cost.BaseRate", &TCost::BaseRate, nullptr, false, -3, false},
        {"Cost.Penalty.Factor", nullptr, &TPenalty::Factor, false, 1.5, true},
        {"Cost.Penalty.Factor", nullptr, &TPenalty::Factor, false, 0.5, true},
        {"Cost.Penalty.Increment", nullptr, &TPenalty::Increment, false, 2, true},
        {"Cost.Penalty.Increment", nullptr, &TPenalty::Increment, false, -2, false},
        {"OT.BaseRate", &TCost::BaseRate, nullptr, true, 20, true},
        {"OT.Penalty.Factor", nullptr, &TPenalty::Factor, true, 2, true},
        {"OT.Penalty.Increment", nullptr, &TPenalty::Increment, true, 0.25, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " = " + std::to_string(c.value));
        TTestItems items;
        TTestItem* item = items.AddItem(0);
        TCost& cost = c.overtime ? item->OverTime : item->Cost;
        if (c.base)
            cost.*c.base = c.value;
        else
            cost.Penalty.*c.penalty = c.value;

        const QStringList lines = SaveLines(items);
        const QString expected =
            QStringLiteral("\t\t<%1>%2</%1>").arg(QLatin1String(c.tag), RealText(c.value));
        // A written rate adds one line to the six of a lone item: collection open, item open,
        // name, Extra, item close and collection close. Negative base rates and increments are
        // left out, while factors other than 1 are written whether above or below it.
        EXPECT_EQ(lines.contains(expected), c.written) << lines.join('|').toStdString();
        EXPECT_EQ(lines.size(), c.written ? 7 : 6);
        if (!c.written)
            continue;

        // Each written value must load back into the same field.
        TTestItems loaded;
        LoadLines(loaded, lines);
        ASSERT_EQ(loaded.Count(), 1);
        const TCost& back = c.overtime ? loaded.At(0)->OverTime : loaded.At(0)->Cost;
        EXPECT_EQ(c.base ? back.*c.base : back.Penalty.*c.penalty, c.value);
    }
}

TEST(PersistItem, RoundTripKeepsFieldsAndCallsAfterLoad) {
    TTestItems items;
    TTestItem* item = AddNamed(items, QStringLiteral("A <b> c"));
    item->Enabled = false;
    item->Extra = -4;
    // Given as base rate, then penalty increment and factor, as the checks below read them.
    item->Cost = {7, {1.5, 3}};
    item->OverTime = {9, {0.5, 2}};

    const QStringList lines = SaveLines(items);
    // A false Enabled is written as F.
    EXPECT_TRUE(lines.contains(QStringLiteral("\t\t<Enabled>F</Enabled>")));

    TTestItems loaded;
    LoadLines(loaded, lines);
    ASSERT_EQ(loaded.Count(), 1);
    TTestItem* back = loaded.At(0);
    EXPECT_EQ(back->Name(), QStringLiteral("A <b> c"));
    EXPECT_EQ(back->IDX, 1);
    EXPECT_FALSE(back->Enabled);
    EXPECT_EQ(back->Extra, -4);
    EXPECT_EQ(back->Cost.BaseRate, 7);
    EXPECT_EQ(back->Cost.Penalty.Increment, 1.5);
    EXPECT_EQ(back->Cost.Penalty.Factor, 3);
    EXPECT_EQ(back->OverTime.BaseRate, 9);
    EXPECT_EQ(back->OverTime.Penalty.Increment, 0.5);
    EXPECT_EQ(back->OverTime.Penalty.Factor, 2);
    EXPECT_EQ(back->AfterLoads, 1);
}

TEST(PersistItem, AssignFromCopiesNameIdAndEnabledOnly) {
    TTestItems items;
    TTestItem* source = AddNamed(items, QStringLiteral("Source"));
    source->Enabled = false;
    source->Cost.BaseRate = 10;
    source->OverTime.Penalty.Factor = 4;
    TTestItem* target = AddNamed(items, QStringLiteral("Target"));

    // Rates are left alone. The target ends with the source's identifier, a duplicate within the
    // same collection.
    target->TrvoCollectionItem::AssignFrom(source);
    EXPECT_EQ(target->Name(), QStringLiteral("Source"));
    EXPECT_EQ(target->IDX, source->IDX);
    EXPECT_FALSE(target->Enabled);
    EXPECT_EQ(target->Cost.BaseRate, 0);
    EXPECT_EQ(target->OverTime.Penalty.Factor, 1);

    // A null source changes nothing.
    target->TrvoCollectionItem::AssignFrom(nullptr);
    EXPECT_EQ(target->Name(), QStringLiteral("Source"));
}

TEST(PersistObject, SaveAndLoadOwnElement) {
    TThing thing;
    thing.Colour = QStringLiteral("Red");
    TGlobalIO io;
    io.Initialise(QStringLiteral("mem.ros"), foWrite);
    thing.Save(QStringLiteral("0"), io);
    EXPECT_EQ(io.Lines(),
              QStringList({QStringLiteral("<Thing ID=\"0\">"),
                           QStringLiteral("\t<Colour>Red</Colour>"), QStringLiteral("</Thing>")}));

    io.InitialiseFromLines({QStringLiteral("<Thing ID=\"0\">"), QStringLiteral("\t<A>1</A>"),
                            QStringLiteral("\t<Inner>"), QStringLiteral("\t\t<B>2</B>"),
                            QStringLiteral("\t</Inner>"), QStringLiteral("</Thing>"),
                            QStringLiteral("<After>")});
    ASSERT_TRUE(io.ReadTagField(QString()));
    // Load hands every inner line to LoadField, nested opening and closing tags too. It consumes
    // its own closing tag, so the next read sees After.
    thing.Load(io);
    EXPECT_EQ(thing.Seen, QStringList({"A", "Inner", "B", "/Inner"}));
    ASSERT_TRUE(io.ReadTagField(QString()));
    EXPECT_EQ(io.XMLTag, QStringLiteral("After"));
}

TEST(PersistCollection, AddItemAllocatesIdentifiers) {
    TTestItems items;
    EXPECT_EQ(items.AddItem(0)->IDX, 1);
    EXPECT_EQ(items.AddItem(0)->IDX, 2);
    EXPECT_EQ(items.AddItem(-5)->IDX, 3);

    TTestItems other;
    TTestItem* unnumbered = other.Add();
    other.AddItem(7);
    other.AddItem(3);
    // The unnumbered item at 0, then 7 and 3, give 8: one above the largest identifier.
    EXPECT_EQ(other.AddItem(0)->IDX, 8);
    EXPECT_EQ(unnumbered->IDX, 0);
    TTestItem* seven = other.FindIndex(7);
    seven->Enabled = false;
    // An identifier already held returns that item untouched and adds nothing, so Enabled stays
    // false and the count stays four.
    EXPECT_EQ(other.AddItem(7), seven);
    EXPECT_FALSE(seven->Enabled);
    EXPECT_EQ(other.Count(), 4);

    // The largest identifier leaves no room above it: the lowest free ones follow, never a
    // wrapped negative one.
    TTestItems full;
    full.AddItem(1);
    full.AddItem(std::numeric_limits<int>::max());
    EXPECT_EQ(full.AddItem(0)->IDX, 2);
    EXPECT_EQ(full.AddItem(0)->IDX, 3);
}

// While the identifiers are trusted a miss in the table is final, so the table must follow
// every renumbering, deletion and re-adding made in the meantime.
TEST(PersistCollection, TrustedIdentifiersFollowRenumberingDeletesAndReAdds) {
    TTestItems items;
    for (int id = 1; id <= 5; ++id)
        items.AddItem(id);
    items.FindIndex(1); // the table exists before the trust begins
    TTestItem* three = items.FindIndex(3);
    three->IDX = 30; // behind the collection's back, before the trust
    {
        // The guard scopes the trust; each renumbering and deletion inside it must reach the
        // collection.
        TrvoCollection::TTrustedIds trusted(items);
        EXPECT_EQ(items.FindIndex(30), three);
        EXPECT_EQ(items.FindIndex(3), nullptr);

        TTestItem* four = items.FindIndex(4);
        four->IDX = 40;
        // Reindex is given the old identifier, 4, so the table moves the item to 40.
        items.Reindex(four, 4);
        EXPECT_EQ(items.FindIndex(40), four);
        EXPECT_EQ(items.FindIndex(4), nullptr);

        // Deleted and made again under the same identifier, and a new one under the freed one.
        items.Delete(items.IndexOf(items.FindIndex(2)));
        EXPECT_EQ(items.FindIndex(2), nullptr);
        TTestItem* again = items.AddItem(2);
        EXPECT_EQ(items.FindIndex(2), again);
        TTestItem* newFour = items.AddItem(4);
        EXPECT_NE(newFour, four);
        EXPECT_EQ(items.FindIndex(4), newFour);
        // The renumbered item is found under its new identifier instead of being made again.
        EXPECT_EQ(items.AddItem(40), four);

        // Renumbered onto an identifier another item holds: both are found by a search again.
        TTestItem* five = items.FindIndex(5);
        five->IDX = 1;
        items.Reindex(five, 5);
        EXPECT_EQ(items.FindIndex(5), nullptr);
        // Which of the two items with identifier 1 comes back is not pinned down, only that it
        // holds 1.
        EXPECT_NE(items.FindIndex(1), nullptr);
        EXPECT_EQ(items.FindIndex(1)->IDX, 1);
    }
    // Outside the trust a change behind the collection's back is still noticed.
    TTestItem* again = items.FindIndex(2);
    again->IDX = 20;
    EXPECT_EQ(items.FindIndex(20), again);
    EXPECT_EQ(items.FindIndex(2), nullptr);
}

// Items go out in collection order, and item 2 is dropped because CanSave is false, so 1 and 3
// remain. The collection's own lines come after all items.
TEST(PersistCollection, SaveWritesItemsThenCollectionLines) {
    TTestItems items;
    AddNamed(items, QStringLiteral("One"));
    AddNamed(items, QStringLiteral("Hidden"))->Saveable = false;
    AddNamed(items, QStringLiteral("Three"));
    items.Note = QStringLiteral("kept");
    EXPECT_EQ(SaveLines(items),
              QStringList({"<TestItems>", "\t<TestItem ID=\"1\">", "\t\t<Name>One</Name>",
                           "\t\t<Extra>0</Extra>", "\t</TestItem>", "\t<TestItem ID=\"3\">",
                           "\t\t<Name>Three</Name>", "\t\t<Extra>0</Extra>", "\t</TestItem>",
                           "\t<Note>kept</Note>", "</TestItems>"}));
}

// A second element with identifier 4 updates the first item instead of adding one, and the later
// values win. The Note between them reaches LoadCollectionExtra; item elements never do.
TEST(PersistCollection, LoadMergesRepeatedIdentifiers) {
    TTestItems items;
    LoadLines(items,
              {"<TestItems>", "\t<TestItem ID=\"4\">", "\t\t<Name>First</Name>",
               "\t\t<Extra>1</Extra>", "\t</TestItem>", "\t<Note>x</Note>", "\t<TestItem ID=\"4\">",
               "\t\t<Name>Second</Name>", "\t\t<Extra>2</Extra>", "\t</TestItem>", "</TestItems>"});
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.At(0)->IDX, 4);
    EXPECT_EQ(items.At(0)->Name(), QStringLiteral("Second"));
    EXPECT_EQ(items.At(0)->Extra, 2);
    EXPECT_EQ(items.ExtraTags, QStringList({"Note"}));
}

TEST(PersistCollection, LoadRenamesCollidingNames) {
    TTestItems items;
    LoadLines(items,
              {"<TestItems>", "\t<TestItem ID=\"1\">", "\t\t<Name>Rota</Name>", "\t</TestItem>",
               "\t<TestItem ID=\"2\">", "\t\t<Name>ROTA</Name>", "\t</TestItem>", "</TestItems>"});
    // The clash ignores case, and the new name takes the existing spelling plus _01.
    EXPECT_EQ(Names(items), QStringList({"Rota", "Rota_01"}));
}

// Once item 9 is refused, its element and nested lines are skipped, and so is every later item
// element, even the one for item 2, whose name stays empty. Note lines still reach the collection,
// and the reader ends after the closing tag.
TEST(PersistCollection, RefusedItemSkipsEveryFurtherItemElement) {
    TTestItems items;
    items.AddItem(2);
    items.RefuseNew = true;
    TGlobalIO io;
    LoadLines(items,
              {"<TestItems>", "\t<TestItem ID=\"9\">", "\t\t<Name>Refused</Name>", "\t\t<Inner>",
               "\t\t</Inner>", "\t</TestItem>", "\t<Note>a</Note>", "\t<TestItem ID=\"2\">",
               "\t\t<Name>Known</Name>", "\t</TestItem>", "\t<Note>b</Note>", "</TestItems>",
               "<Next>"},
              io);
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.At(0)->Name(), QString());
    EXPECT_EQ(items.ExtraTags, QStringList({"Note", "Note"}));
    ASSERT_TRUE(io.ReadTagField(QString()));
    EXPECT_EQ(io.XMLTag, QStringLiteral("Next"));
}

TEST(PersistCollection, BadIdentifierRaisesConvertError) {
    // A non-numeric, missing or empty ID each throw.
    for (const char* opening : {"\t<TestItem ID=\"x1\">", "\t<TestItem>", "\t<TestItem ID=\"\">"}) {
        SCOPED_TRACE(opening);
        TTestItems items;
        TGlobalIO io;
        io.InitialiseFromLines({"<TestItems>", opening, "\t</TestItem>", "</TestItems>"});
        ASSERT_TRUE(io.ReadTagField(QString()));
        EXPECT_THROW(items.Load(io), EConvertError);
    }
}

TEST(PersistCollection, ItemCutOffByABadValueStillCompletesItsLoad) {
    TTestItems items;
    TGlobalIO io;
    io.InitialiseFromLines({"<TestItems>", "\t<TestItem ID=\"3\">", "\t\t<Name>Cut</Name>",
                            "\t\t<Extra>1e308</Extra>", "\t</TestItem>", "</TestItems>"});
    ASSERT_TRUE(io.ReadTagField(QString()));
    // The throw comes from the Extra value, after the item exists and its name is read.
    EXPECT_THROW(items.Load(io), EConvertError);
    // What was read is kept, and the item's own checks have run over it.
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.At(0)->Name(), QStringLiteral("Cut"));
    EXPECT_EQ(items.At(0)->AfterLoads, 1);
}

// Items 1 to 3 and 40 should come back in the same order with the same identifiers, one of them
// disabled.
TEST(PersistCollection, SaveLoadRoundTrip) {
    TTestItems items;
    int extra = 0;
    for (const char* name : {"Cook", "Driver", "Usher"})
        AddNamed(items, QString::fromLatin1(name))->Extra = ++extra;
    items.AddItem(40)->SetName(QStringLiteral("Late"));
    items.At(1)->Enabled = false;

    TTestItems loaded;
    LoadLines(loaded, SaveLines(items));
    EXPECT_EQ(Names(loaded), Names(items));
    EXPECT_EQ(Ids(loaded), Ids(items));
    EXPECT_EQ(loaded.CountEnabled(), 3);
    EXPECT_EQ(loaded.FindName(QStringLiteral("usher"))->Extra, 3);
}

TEST(PersistCollection, SetNameAddsOrRaisesSuffix) {
    struct TCase {
        const char* existing;
        const char* wanted;
        const char* expected;
    };
    // An ending of _ and two or more digits is raised by one, 07 to 08 and 99 to 100. A single
    // digit or a non-digit ending gets _01 appended instead. Case is ignored, even ß against SS,
    // but accents are not, so Cafe is free beside Café. The suffix goes on the spelling already
    // held.
    const TCase cases[] = {
        {"Rota", "Rota", "Rota_01"},       {"Rota", "rota", "Rota_01"},
        {"Team_07", "team_07", "Team_08"}, {"X_99", "X_99", "X_100"},
        {"Set_1", "Set_1", "Set_1_01"},    {"A_b7", "A_b7", "A_b7_01"},
        {"Élan", "éLAN", "Élan_01"},       {"straße", "STRASSE", "straße_01"},
        {"Café", "Cafe", "Cafe"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.wanted);
        TTestItems items;
        AddNamed(items, QString::fromUtf8(c.existing));
        EXPECT_EQ(AddNamed(items, QString::fromUtf8(c.wanted))->Name(),
                  QString::fromUtf8(c.expected));
    }
}

TEST(PersistCollection, SetNameScansAgainAfterEachCollision) {
    TTestItems items;
    TTestItem* first = AddNamed(items, QStringLiteral("Rota_01"));
    TTestItem* rota = AddNamed(items, QStringLiteral("Rota"));
    // Rota_01 sits before Rota, so only a fresh scan finds that it is taken too.
    EXPECT_EQ(AddNamed(items, QStringLiteral("Rota"))->Name(), QStringLiteral("Rota_02"));

    // Changing only the case of its own name is no clash, and an empty name is ignored.
    rota->SetName(QStringLiteral("ROTA"));
    EXPECT_EQ(rota->Name(), QStringLiteral("ROTA"));
    rota->SetName(QString());
    EXPECT_EQ(rota->Name(), QStringLiteral("ROTA"));

    // The candidate ROTA_01 is the item's own name, which does not count as taken.
    first->SetName(QStringLiteral("rota"));
    // The name rota clashes with ROTA, so the candidate is ROTA_01. That matches the item's own
    // Rota_01 without regard to case, so it is accepted.
    EXPECT_EQ(Names(items), QStringList({"ROTA_01", "ROTA", "Rota_02"}));
}

TEST(PersistCollection, SortedCollectionPlacesRenamedItems) {
    TTestItems items;
    for (const char* name : {"delta", "Bravo", "alpha", "Charlie"})
        AddNamed(items, QString::fromLatin1(name));
    // Turning sorting on orders the existing items without regard to case. Later additions and
    // renames are placed at once.
    items.SetSorted(true);
    EXPECT_EQ(Names(items), QStringList({"alpha", "Bravo", "Charlie", "delta"}));

    AddNamed(items, QStringLiteral("Beta"));
    EXPECT_EQ(Names(items), QStringList({"alpha", "Beta", "Bravo", "Charlie", "delta"}));

    items.At(0)->SetName(QStringLiteral("Cobra"));
    EXPECT_EQ(Names(items), QStringList({"Beta", "Bravo", "Charlie", "Cobra", "delta"}));

    items.At(3)->SetName(QStringLiteral("Able"));
    EXPECT_EQ(Names(items), QStringList({"Able", "Beta", "Bravo", "Charlie", "delta"}));

    items.At(1)->SetName(QStringLiteral("Zulu"));
    EXPECT_EQ(Names(items), QStringList({"Able", "Bravo", "Charlie", "delta", "Zulu"}));

    items.At(1)->SetName(QStringLiteral("charlie"));
    // The clash is resolved first, then the renamed item is placed after Charlie.
    EXPECT_EQ(Names(items), QStringList({"Able", "Charlie", "Charlie_01", "delta", "Zulu"}));

    items.SetSorted(false);
    // Once unsorted, a rename leaves the item where it is.
    items.At(0)->SetName(QStringLiteral("Zz"));
    EXPECT_EQ(items.At(0)->Name(), QStringLiteral("Zz"));
}

TEST(PersistCollection, FindNameInSortedAndUnsortedCollections) {
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        TTestItems items;
        for (int i = 60; i > 0; --i)
            AddNamed(items, QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0')));
        items.SetSorted(sorted);
        for (int i = 1; i <= 60; ++i) {
            const QString key = QStringLiteral("  name%1 ").arg(i, 3, 10, QLatin1Char('0'));
            TTestItem* found = items.FindName(key);
            ASSERT_NE(found, nullptr) << key.toStdString();
            EXPECT_EQ(found->Name().toUpper(), key.trimmed().toUpper());
        }
        // No partial match: a longer number such as Name0305 is not found.
        EXPECT_EQ(items.FindName(QStringLiteral("Name000")), nullptr);
        EXPECT_EQ(items.FindName(QStringLiteral("Name0305")), nullptr);
        EXPECT_EQ(items.FindName(QStringLiteral("Zed")), nullptr);
    }
    TTestItems empty;
    empty.SetSorted(true);
    EXPECT_EQ(empty.FindName(QStringLiteral("x")), nullptr);
}

TEST(PersistCollection, FindViewNameIndexAndCountEnabled) {
    TTestItems items;
    AddNamed(items, QStringLiteral("Cook"));
    TTestItem* driver = AddNamed(items, QStringLiteral("Driver"));
    driver->Enabled = false;
    items.SetSorted(true);
    // The view name is matched after trimming and without regard to case; the plain name does not
    // match it.
    EXPECT_EQ(items.FindViewName(QStringLiteral(" view of DRIVER")), driver);
    EXPECT_EQ(items.FindViewName(QStringLiteral("Driver")), nullptr);
    EXPECT_EQ(items.FindIndex(2), driver);
    EXPECT_EQ(items.FindIndex(3), nullptr);
    EXPECT_EQ(items.CountEnabled(), 1);
}

TEST(PersistCollection, DeleteIgnoresIndicesOutside) {
    TTestItems items;
    for (const char* name : {"a", "b", "c"})
        AddNamed(items, QString::fromLatin1(name));
    // Indices outside 0 to Count - 1 are ignored.
    items.Delete(-1);
    items.Delete(3);
    EXPECT_EQ(items.Count(), 3);
    items.Delete(1);
    EXPECT_EQ(Names(items), QStringList({"a", "c"}));
}

TEST(PersistCollection, SetIndexAndItemIndex) {
    TTestItems items;
    for (const char* name : {"a", "b", "c", "d"})
        AddNamed(items, QString::fromLatin1(name));
    TTestItem* b = items.At(1);
    // Moving shifts the items in between: b going from 1 to 3 moves c and d up.
    b->SetIndex(3);
    EXPECT_EQ(Names(items), QStringList({"a", "c", "d", "b"}));
    EXPECT_EQ(b->Index(), 3);
    b->SetIndex(0);
    EXPECT_EQ(Names(items), QStringList({"b", "a", "c", "d"}));
}

TEST(PersistCollection, AssignFromMirrorsSource) {
    TTestItem* keptBefore = nullptr;
    TTestItems source(nullptr, QStringLiteral("Source"));
    TrvoCollectionOf<TAssociation> owner;
    source.SetOwner(&owner);
    AddNamed(source, QStringLiteral("Zed"))->Extra = 1;
    source.AddItem(2)->SetName(QStringLiteral("Amy"));
    source.AddItem(3)->SetName(QStringLiteral("Bo"));
    source.FindIndex(3)->Enabled = false;
    source.SetSorted(true);

    TTestItems target;
    target.AddItem(5)->SetName(QStringLiteral("Gone"));
    keptBefore = target.AddItem(2);
    target.AddItem(9)->SetName(QStringLiteral("Also gone"));

    // The target takes the source's tag, sort flag and owner. It keeps and updates its own item 2,
    // drops 5 and 9, and adds 3 and 1, ending in the source's sorted order. Extra comes across
    // through the TTestItem override.
    target.AssignFrom(&source);
    EXPECT_EQ(target.XMLTag(), QStringLiteral("Source"));
    EXPECT_TRUE(target.Sorted());
    EXPECT_EQ(target.Owner(), &owner);
    EXPECT_EQ(target.OwnerAs<TrvoCollection>(), &owner);
    EXPECT_EQ(Ids(target), QList<int>({2, 3, 1}));
    EXPECT_EQ(Names(target), QStringList({"Amy", "Bo", "Zed"}));
    EXPECT_EQ(target.At(0), keptBefore);
    EXPECT_FALSE(target.At(1)->Enabled);
    EXPECT_EQ(target.At(2)->Extra, 1);
}

TEST(PersistCollection, PrintLogsTag) {
    TScriptedInteraction ui;
    const int flags = DebugFlags();
    // Printing logs only under the debug flag, which is restored before the check.
    SetDebugFlags(dfDebug);
    TTestItems items(nullptr, QStringLiteral("Roles"));
    items.print();
    SetDebugFlags(flags);
    EXPECT_EQ(CountLogged(ui.logWindow, QStringLiteral("TrvoCollection=Roles")), 1)
        << ui.logWindow.join('|').toStdString();
}

class PersistEnumeration : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d", "e"})
            AddNamed(items, QString::fromLatin1(name));
    }

    // EnumReset takes a slot into h, and Enumerate yields the matching items in order. When the
    // walk ends it frees the slot, sets h to -1 and sets item to null.
    QStringList Walk(TEnumerate kind) {
        QStringList seen;
        int h = -1;
        TTestItem* item = nullptr;
        items.EnumReset(h, kind);
        while (items.Enumerate(h, item))
            seen << item->Name();
        EXPECT_EQ(h, -1);
        EXPECT_EQ(item, nullptr);
        return seen;
    }

    // The first free slot, which tells which slots are still taken.
    int NextHandle() {
        int h = -1;
        items.EnumReset(h, enALL);
        int copy = h;
        // EnumFree resets its argument to -1, so the copy is freed while h still names the slot. A
        // result of 0 means no other slot was held.
        items.EnumFree(copy);
        return h;
    }

    TTestItems items;
};

TEST_F(PersistEnumeration, KindsSkipDisabledItems) {
    items.At(0)->Enabled = false;
    items.At(3)->Enabled = false;
    EXPECT_EQ(Walk(enALL), QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(Walk(enEnabled), QStringList({"b", "c", "e"}));
    EXPECT_EQ(Walk(enNotLocked), QStringList({"b", "c", "e"}));

    for (TTestItem* item : items.Items())
        item->Enabled = false;
    int h = -1;
    TTestItem* item = items.At(0);
    items.EnumReset(h, enEnabled);
    // With nothing enabled, the first call already ends the walk, nulling an item that was set and
    // freeing the slot.
    EXPECT_FALSE(items.Enumerate(h, item));
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(NextHandle(), 0);
}

TEST_F(PersistEnumeration, DeletingDuringEnumerationSkipsNothing) {
    QStringList seen;
    int h = -1;
    TTestItem* item = nullptr;
    items.EnumReset(h, enALL);
    while (items.Enumerate(h, item)) {
        const QString name = item->Name();
        seen << name;
        // At a, deleting b ahead means b is never seen. At c, deleting itself moves the walk on to
        // d. At d, deleting a behind it shifts d to index 0 without repeating it.
        if (name == QLatin1String("a"))
            items.Delete(1);
        else if (name == QLatin1String("c"))
            items.Delete(item->Index());
        else if (name == QLatin1String("d"))
            items.Delete(0);
    }
    EXPECT_EQ(seen, QStringList({"a", "c", "d", "e"}));
    EXPECT_EQ(Names(items), QStringList({"d", "e"}));
}

TEST_F(PersistEnumeration, NestedEnumerationsOnOneCollection) {
    QStringList pairs;
    int outer = -1;
    TTestItem* x = nullptr;
    items.EnumReset(outer, enALL);
    while (items.Enumerate(outer, x)) {
        int inner = -1;
        TTestItem* y = nullptr;
        // Each reset takes a fresh slot, so the inner walk cannot disturb the outer one.
        items.EnumReset(inner, enALL);
        EXPECT_NE(inner, outer);
        while (items.Enumerate(inner, y)) {
            if (y == x) {
                // After EnumBreak, the next Enumerate returns false and sets inner to -1. Each x
                // therefore pairs only with the items before it.
                items.EnumBreak(inner);
                continue;
            }
            pairs << x->Name() + y->Name();
        }
        EXPECT_EQ(inner, -1);
    }
    EXPECT_EQ(pairs, QStringList({"ba", "ca", "cb", "da", "db", "dc", "ea", "eb", "ec", "ed"}));
    EXPECT_EQ(NextHandle(), 0);
}

TEST_F(PersistEnumeration, RollbackReturnsItemAgain) {
    QStringList seen;
    int h = -1;
    TTestItem* item = nullptr;
    items.EnumReset(h, enALL);
    while (items.Enumerate(h, item)) {
        // The seen check lets a and c each roll back once; without it the loop would never end.
        if ((item->Name() == QLatin1String("a") || item->Name() == QLatin1String("c")) &&
            !seen.contains(item->Name()))
            items.EnumRollback(h);
        seen << item->Name();
    }
    EXPECT_EQ(seen, QStringList({"a", "a", "b", "c", "c", "d", "e"}));
}

TEST_F(PersistEnumeration, FreeingEarlyReleasesSlot) {
    int first = -1;
    int second = -1;
    TTestItem* item = nullptr;
    items.EnumReset(first, enALL);
    items.EnumReset(second, enALL);
    // Slots are handed out from 0 upwards.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    ASSERT_TRUE(items.Enumerate(first, item));
    items.EnumFree(first);
    EXPECT_EQ(first, -1);
    // Freeing early makes slot 0 free again while second still holds 1.
    EXPECT_EQ(NextHandle(), 0);
    items.EnumFree(second);
    // A freed handle is -1, so enumerating with it returns false and nulls the item.
    EXPECT_FALSE(items.Enumerate(second, item));
    EXPECT_EQ(item, nullptr);
}

TEST_F(PersistEnumeration, ManyOpenHandlesAreReported) {
    TScriptedInteraction ui;
    const int flags = DebugFlags();
    SetDebugFlags(dfDebug);
    std::vector<int> handles(52, -1);
    for (int& h : handles)
        items.EnumReset(h, enALL);
    SetDebugFlags(flags);
    // 52 resets take slots 0 to 51, and exactly one warning line is logged for them all.
    EXPECT_EQ(handles.back(), 51);
    EXPECT_EQ(ui.logWindow.size(), 1);
    EXPECT_EQ(CountLogged(ui.logWindow, QStringLiteral("Warning: num of enumhandles = 51")), 1);
    for (int& h : handles)
        items.EnumFree(h);
}

TEST_F(PersistEnumeration, GarbageWaitsForEnumerationEnd) {
    QStringList seen;
    int h = -1;
    TTestItem* item = nullptr;
    items.EnumReset(h, enALL);
    while (items.Enumerate(h, item)) {
        seen << item->Name();
        if (item->Name() != QLatin1String("c")) {
            // Adding an item twice must not remove it twice. Removal waits, so the count stays
            // five and the walk sees every item.
            items.Garbage().Add(item);
            items.Garbage().Add(item);
        }
        EXPECT_EQ(items.Count(), 5);
    }
    EXPECT_EQ(seen, QStringList({"a", "b", "c", "d", "e"}));
    // The garbage is cleared once the walk ends, removing all items but c and leaving it empty.
    EXPECT_EQ(Names(items), QStringList({"c"}));
    EXPECT_EQ(items.Garbage().count(), 0);
}

TEST_F(PersistEnumeration, GarbageClearDoesNotShiftOtherEnumerations) {
    QStringList seen;
    int outer = -1;
    TTestItem* x = nullptr;
    items.EnumReset(outer, enALL);
    while (items.Enumerate(outer, x)) {
        seen << x->Name();
        if (x->Name() != QLatin1String("b"))
            continue;
        items.Garbage().Add(items.At(0));
        int inner = -1;
        TTestItem* y = nullptr;
        items.EnumReset(inner, enALL);
        while (items.Enumerate(inner, y)) {
        }
    }
    // "a" went away under the running outer enumeration, so its next item moved up unseen.
    EXPECT_EQ(seen, QStringList({"a", "b", "d", "e"}));
    EXPECT_EQ(Names(items), QStringList({"b", "c", "d", "e"}));
}

TEST_F(PersistEnumeration, ItemRemovedBeforeGarbageClearIsNotDestroyedTwice) {
    TTestItem* b = items.At(1);
    items.Garbage().Add(b);
    items.Garbage().Add(items.At(2));
    // Deleting b also takes it out of the garbage, leaving only c there. Clear then removes c and
    // never destroys b a second time.
    items.Delete(1);
    EXPECT_EQ(items.Garbage().count(), 1);
    items.Garbage().Clear();
    EXPECT_EQ(Names(items), QStringList({"a", "d", "e"}));
}
