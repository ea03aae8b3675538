#pragma once
#include <span>
#include <vector>

#include "physics/collision/AABB.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/ITreeQueryCallback.h"
#include "physics/collision/ITreeRayCastCallback.h"
#include "physics/collision/RayCastInput.h"
#include "physics/collision/TreeNode.h"

namespace physics {

// Bounding-volume hierarchy of fat boxes kept in one array of node records.
// A proxy id is the index of its leaf record and stays valid while the proxy
// lives. Leaves are inserted by a perimeter-cost descent and removed by
// promoting their sibling; each change is followed by rotations up to the root.
class DynamicTree {
public:
    static constexpr int NullNode = -1;

    DynamicTree();
    ~DynamicTree();
    DynamicTree(const DynamicTree&) = delete;
    DynamicTree& operator=(const DynamicTree&) = delete;

    int CreateProxy(const AABB& aabb, void* userData);
    void DestroyProxy(int proxyId);
    // True when the proxy was re-inserted with a new fat box.
    bool MoveProxy(int proxyId, const AABB& aabb, const FPVector2& displacement);

    void* GetUserData(int proxyId) const { return Proxy(proxyId).UserData; }
    bool WasMoved(int proxyId) const { return Proxy(proxyId).Moved; }
    void ClearMoved(int proxyId) {
        CheckProxy(proxyId);
        _treeNodes[static_cast<std::size_t>(proxyId)].Moved = false;
    }
    AABB GetFatAABB(int proxyId) const { return Proxy(proxyId).AABB; }
    // Throws an argument error unless proxyId names a live proxy of this tree.
    void CheckProxy(int proxyId) const {
        if (!IsProxy(proxyId)) ThrowNotAProxy(proxyId);
    }

    // A callback must not start another Query (or RayCast) on the same tree
    // from inside the same kind of traversal, nor create, destroy or move proxies.
    void Query(ITreeQueryCallback& callback, const AABB& aabb);
    void RayCast(ITreeRayCastCallback& inputCallback, const RayCastInput& input);

    // Performs no check; see ValidateStructure for the full check.
    void Validate() const {}
    // Walks the whole storage and throws corelib::Exception naming the first
    // broken invariant. For tests; it costs a pass over every record.
    void ValidateStructure() const;

    int GetHeight() const;
    int GetMaxBalance() const;
    FP GetAreaRatio() const;

    void RebuildBottomUp();
    void ShiftOrigin(const FPVector2& newOrigin);

    // Starts loading a record; an index outside the storage loads nothing.
    void PrefetchNode(int nodeId) const {
        if (static_cast<unsigned>(nodeId) < static_cast<unsigned>(_nodeCapacity)) {
            __builtin_prefetch(&_treeNodes[static_cast<std::size_t>(nodeId)]);
        }
    }

private:
    friend struct DynamicTreeTestAccess;
    // Reads the leaves its own queries report without checking them again.
    friend class BroadPhase;

    // The leaves whose boxes overlap aabb, in Query's order (the Child2
    // subtree of each node first), handed to visit(leafId). Children are
    // tested before they are pushed, and visit is called directly; visit must
    // not change the tree.
    template <typename Visit>
    void VisitOverlaps(const AABB& aabb, Visit&& visit);

    const TreeNode& Proxy(int proxyId) const {
        CheckProxy(proxyId);
        return _treeNodes[static_cast<std::size_t>(proxyId)];
    }
    [[noreturn]] void ThrowNotAProxy(int proxyId) const;

    int AllocateNode();
    void FreeNode(int nodeId);
    void InsertLeaf(int leaf);
    void RemoveLeaf(int leaf);
    int Balance(int iA);
    bool IsProxy(int proxyId) const {
        if (static_cast<unsigned>(proxyId) >= static_cast<unsigned>(_nodeCapacity)) return false;
        const TreeNode& node = _treeNodes[static_cast<std::size_t>(proxyId)];
        return node.Height == 0 && node.IsLeaf();
    }
    static void InitFreeRecords(std::span<TreeNode> nodes, int first, int end);

    int _freeList = NullNode;
    int _nodeCapacity = 0;
    int _nodeCount = 0;
    int _root = NullNode;
    std::span<TreeNode> _treeNodes;
    std::vector<int> _queryStack;
    std::vector<int> _rayCastStack;
};

template <typename Visit>
void DynamicTree::VisitOverlaps(const AABB& aabb, Visit&& visit) {
    if (_root == NullNode) return;
    const auto overlaps = [&](int nodeId) {
        return CollisionUtils::TestOverlap(_treeNodes[static_cast<std::size_t>(nodeId)].AABB, aabb);
    };
    if (!overlaps(_root)) return;
    _queryStack.clear();
    _queryStack.push_back(_root);
    while (!_queryStack.empty()) {
        const int nodeId = _queryStack.back();
        _queryStack.pop_back();
        const TreeNode& node = _treeNodes[static_cast<std::size_t>(nodeId)];
        if (node.IsLeaf()) {
            visit(nodeId);
            continue;
        }
        const int child1 = node.Child1;
        const int child2 = node.Child2;
        if (overlaps(child1)) _queryStack.push_back(child1);
        if (overlaps(child2)) _queryStack.push_back(child2);
    }
}

} // namespace physics
