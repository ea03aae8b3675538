/*
 * Links elements through nodes they hold themselves, with the list keeping only both ends and a
 * count. Each node records its list, and that pointer guards the operations: adding requires it to
 * be null, removing requires it to be this list. Either side may be destroyed first, since a node
 * removes itself from its list and a list releases its nodes. Nothing here locks, so sharing a
 * list between threads needs outside synchronization.
 */
#pragma once
// Intrusive doubly linked list: each node is embedded in (belongs to) its
// element, so unlinking is O(1) and the list never allocates. A node destroyed
// while linked unlinks itself.
#include <cstddef>

#include "platform/corelib/Exceptions.h"

namespace corelib {

// Declared ahead because the node holds a pointer to its list and names it as a friend.
template <typename T>
class LinkedList;

// One node can be in one list at a time; an element that belongs to several lists needs a node for
// each. Copying is disabled because the neighbours point at the node's address.
template <typename T>
class LinkedListNode {
public:
    explicit LinkedListNode(T* value = nullptr) noexcept : value_(value) {}
    LinkedListNode(const LinkedListNode&) = delete;
    LinkedListNode& operator=(const LinkedListNode&) = delete;
    ~LinkedListNode() {
        // Cannot throw, as the node passes itself to the very list it records.
        if (list_ != nullptr) list_->Remove(*this);
    }

    T* Value() const noexcept { return value_; }
    void SetValue(T* value) noexcept { value_ = value; }
    LinkedListNode* Next() const noexcept { return next_; }
    LinkedListNode* Previous() const noexcept { return prev_; }
    LinkedList<T>* List() const noexcept { return list_; }

private:
    friend class LinkedList<T>;
    LinkedList<T>* list_ = nullptr;
    LinkedListNode* next_ = nullptr;
    LinkedListNode* prev_ = nullptr;
    // Not owned: destroying the node leaves the element alone.
    T* value_;
};

template <typename T>
class LinkedList {
public:
    using Node = LinkedListNode<T>;

    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;
    // Resets the nodes that remain, so their destructors do not reach for a list that is gone.
    ~LinkedList() { Clear(); }

    Node* First() const noexcept { return first_; }
    Node* Last() const noexcept { return last_; }
    int Count() const noexcept { return count_; }

    void AddFirst(Node& node) {
        RequireUnlinked(node);
        node.list_ = this;
        node.prev_ = nullptr;
        node.next_ = first_;
        // In an empty list the new node becomes the last one too.
        if (first_ != nullptr) first_->prev_ = &node; else last_ = &node;
        first_ = &node;
        ++count_;
    }

    void AddLast(Node& node) {
        RequireUnlinked(node);
        node.list_ = this;
        node.next_ = nullptr;
        node.prev_ = last_;
        if (last_ != nullptr) last_->next_ = &node; else first_ = &node;
        last_ = &node;
        ++count_;
    }

    // Clears the node's links, so a loop that removes while walking must read Next() first.
    void Remove(Node& node) {
        if (node.list_ != this) {
            throw InvalidOperationException("The LinkedList node does not belong to current LinkedList.");
        }
        // A missing neighbour means the node is at that end, so the end pointer moves instead.
        // Removing the only node sets both ends to null.
        if (node.prev_ != nullptr) node.prev_->next_ = node.next_; else first_ = node.next_;
        if (node.next_ != nullptr) node.next_->prev_ = node.prev_; else last_ = node.prev_;
        node.list_ = nullptr;
        node.next_ = node.prev_ = nullptr;
        --count_;
    }

    // Unlinks every node; the elements themselves are untouched.
    void Clear() noexcept {
        Node* n = first_;
        while (n != nullptr) {
            // Read before the links are cleared, or the walk would stop after the first node.
            Node* next = n->next_;
            n->list_ = nullptr;
            n->next_ = n->prev_ = nullptr;
            n = next;
        }
        first_ = last_ = nullptr;
        count_ = 0;
    }

private:
    static void RequireUnlinked(const Node& node) {
        if (node.list_ != nullptr) {
            throw InvalidOperationException("The LinkedList node already belongs to a LinkedList.");
        }
    }

    Node* first_ = nullptr;
    Node* last_ = nullptr;
    int count_ = 0;
};

} // namespace corelib
