#pragma once
#include "physics/collision/AABB.h"

namespace physics {

// One record of the dynamic tree's storage: a leaf (proxy), an internal node
// or a free record. A free record keeps the index of the next free record in
// the Parent field, read and written as Next.
struct TreeNode {
    struct AABB AABB;
    int Child1 = 0;
    int Child2 = 0;
    int Height = 0;  // 0 leaf, 1 + larger child height inside, -1 free
    void* UserData = nullptr;
    int Parent = 0;
    bool Moved = false;

    constexpr bool IsLeaf() const { return Child1 == -1; }

    constexpr int Next() const { return Parent; }
    constexpr void SetNext(int next) { Parent = next; }

    // Clears everything but Moved.
    constexpr void Reset() {
        AABB = {};
        Child1 = 0;
        Child2 = 0;
        Height = 0;
        UserData = nullptr;
        Parent = 0;
    }
};

} // namespace physics
