#include <gtest/gtest.h>

#include "foundation/persist.h"

// People, members and time slots live in these collections: a sorted one places a renamed item
// by binary search while it knows its names are in order, and FindIndex answers from a table of
// identifiers. Both must give what a walk of the list gives, whatever was done to the list.

namespace {

class TItem : public TrvoCollectionItem {
    TRVO_CLASS(TItem)

public:
    using TrvoCollectionItem::TrvoCollectionItem;
};

using TItems = TrvoCollectionOf<TItem>;

QStringList Names(const TItems& items) {
    QStringList names;
    for (TItem* item : items.Items())
        names << item->Name();
    return names;
}

TItem* AddNamed(TItems& items, const QString& name) {
    TItem* item = items.AddItem(0);
    item->SetName(name);
    return item;
}

void FillSorted(TItems& items) {
    items.SetSorted(true);
    for (const char* name : {"F", "B", "D", "A", "E", "C"})
        AddNamed(items, QString::fromLatin1(name));
    ASSERT_EQ(Names(items), QStringList({"A", "B", "C", "D", "E", "F"}));
}

} // namespace

TEST(CollectionLookup, SortedPlacementAfterTheOrderWasDisturbed) {
    // A bisection of B C D E F A sees A where F is, and would put Ez last.
    TItems moved;
    FillSorted(moved);
    moved.MoveItem(0, 5);
    AddNamed(moved, QStringLiteral("Ez"));
    EXPECT_EQ(Names(moved), QStringList({"B", "C", "D", "E", "Ez", "F", "A"}));

    // Taking over another item's name does not move the item.
    TItems assigned;
    FillSorted(assigned);
    TItem source(nullptr);
    source.SetName(QStringLiteral("Zz"));
    assigned.At(0)->AssignFrom(&source);
    AddNamed(assigned, QStringLiteral("Cc"));
    EXPECT_EQ(Names(assigned), QStringList({"Cc", "Zz", "B", "C", "D", "E", "F"}));

    // Once in order again, collisions are still found among the names around the new one.
    TItems restored;
    FillSorted(restored);
    restored.MoveItem(0, 5);
    restored.At(5)->SetName(QStringLiteral("Aa"));
    EXPECT_EQ(Names(restored), QStringList({"Aa", "B", "C", "D", "E", "F"}));
    AddNamed(restored, QStringLiteral("c"));
    AddNamed(restored, QStringLiteral("C"));
    EXPECT_EQ(Names(restored), QStringList({"Aa", "B", "C", "C_01", "C_02", "D", "E", "F"}));
}

TEST(CollectionLookup, FindIndexFollowsChangesToIdentifiers) {
    TItems items;
    TItem* first = items.AddItem(4);
    TItem* second = items.AddItem(9);
    ASSERT_EQ(items.FindIndex(4), first);
    ASSERT_EQ(items.FindIndex(9), second);
    EXPECT_EQ(items.AddItem(9), second);

    second->IDX = 12;
    EXPECT_EQ(items.FindIndex(9), nullptr);
    EXPECT_EQ(items.FindIndex(12), second);

    // The item leaves under an identifier the table has not seen.
    first->IDX = 30;
    items.Delete(0);
    EXPECT_EQ(items.FindIndex(4), nullptr);
    EXPECT_EQ(items.FindIndex(30), nullptr);
    EXPECT_EQ(items.FindIndex(12), second);

    TItem* third = items.AddItem(0);
    EXPECT_EQ(third->IDX, 13);
    EXPECT_EQ(items.FindIndex(13), third);

    TItems other;
    other.Adopt(items.Extract(third));
    EXPECT_EQ(items.FindIndex(13), nullptr);
    EXPECT_EQ(other.FindIndex(13), third);

    items.Clear();
    EXPECT_EQ(items.FindIndex(12), nullptr);
    EXPECT_EQ(items.AddItem(12)->IDX, 12);
}

TEST(CollectionLookup, FindIndexGivesTheFirstOfSharedIdentifiers) {
    TItems items;
    TItem* first = items.AddItem(1);
    TItem* second = items.AddItem(2);
    second->IDX = 1;
    EXPECT_EQ(items.FindIndex(1), first);
    items.MoveItem(1, 0);
    EXPECT_EQ(items.FindIndex(1), second);
    EXPECT_EQ(items.FindIndex(2), nullptr);
    items.Delete(0);
    EXPECT_EQ(items.FindIndex(1), first);
}
