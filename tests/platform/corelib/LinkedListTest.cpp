/*
 * Exercises a doubly linked list whose nodes live inside the items they link. The tests change a
 * list and then compare its contents through Ids, which also checks the links in both directions
 * and the count.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/LinkedList.h"

namespace {
struct Item {
    int Id;
    // The node points back at the item that contains it, so an item has to stay at its address
    // while it is linked.
    corelib::LinkedListNode<Item> Node{this};
    explicit Item(int id) : Id(id) {}
};
using List = corelib::LinkedList<Item>;

std::vector<int> Ids(const List& list) {
    std::vector<int> ids;
    for (auto* n = list.First(); n != nullptr; n = n->Next()) ids.push_back(n->Value()->Id);
    // The backward links must agree with the forward ones.
    std::vector<int> back;
    // Inserting at the front turns the backward walk into forward order, so the two vectors can be
    // compared directly.
    for (auto* n = list.Last(); n != nullptr; n = n->Previous()) back.insert(back.begin(), n->Value()->Id);
    EXPECT_EQ(ids, back);
    EXPECT_EQ(static_cast<int>(ids.size()), list.Count());
    return ids;
}
} // namespace

TEST(LinkedList, AddAndRemoveKeepOrder) {
    List list;
    Item a(1), b(2), c(3), d(4);
    list.AddLast(b.Node);
    list.AddFirst(a.Node);
    list.AddLast(c.Node);
    list.AddLast(d.Node);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3, 4}));
    list.Remove(c.Node);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 4}));
    list.Remove(a.Node);
    list.Remove(d.Node);
    EXPECT_EQ(Ids(list), (std::vector<int>{2}));
    // A removed node no longer names a list, which is what allows it to be added again.
    EXPECT_EQ(c.Node.List(), nullptr);
    list.Remove(b.Node);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
}

TEST(LinkedList, RefusesNodesOfAnotherList) {
    List one, two;
    Item a(1), b(2);
    one.AddLast(a.Node);
    EXPECT_THROW(two.AddLast(a.Node), corelib::InvalidOperationException);
    // Adding a node a second time to the list it is already in is refused as well, not just adding
    // it to a foreign one.
    EXPECT_THROW(one.AddFirst(a.Node), corelib::InvalidOperationException);
    EXPECT_THROW(two.Remove(a.Node), corelib::InvalidOperationException);
    EXPECT_THROW(one.Remove(b.Node), corelib::InvalidOperationException);
    EXPECT_EQ(Ids(one), (std::vector<int>{1}));
    EXPECT_EQ(Ids(two), (std::vector<int>{}));
}

TEST(LinkedList, DestroyedNodeUnlinksItselfAndClearReleasesNodes) {
    List list;
    Item a(1), c(3);
    list.AddLast(a.Node);
    {
        // The optional ends this item's life at the closing brace while it is still linked between
        // the other two.
        std::optional<Item> b(std::in_place, 2);
        list.AddLast(b->Node);
        list.AddLast(c.Node);
        EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
    }
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    List other;
    other.AddLast(c.Node);  // a cleared node may join another list
    EXPECT_EQ(Ids(other), (std::vector<int>{3}));
}
