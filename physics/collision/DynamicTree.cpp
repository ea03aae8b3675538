/*
 * Keeps a binary tree of bounding boxes in which leaves are proxies with enlarged boxes and an
 * internal node's box is the union of its two children's. Nodes sit in one pooled array and refer
 * to each other by index, so links survive when AllocateNode moves the array, while references
 * into it do not. Creating, moving and destroying proxies goes through InsertLeaf and RemoveLeaf,
 * which refit and balance the ancestors up to the root. Query and RayCast walk down from the root
 * with stacks kept as members, skipping subtrees whose boxes miss the search area.
 */
#include "physics/collision/DynamicTree.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "physics/collision/CollisionUtils.h"
#include "physics/common/Settings.h"
#include "platform/corelib/ArrayPool.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace physics {

namespace {

constexpr int InitialCapacity = 16;
// A starting reservation and not a limit: the stacks are vectors and grow past it.
constexpr int StackReserve = 256;

corelib::ArrayPool<TreeNode>& NodePool() { return corelib::ArrayPool<TreeNode>::Shared(); }

// Converts without a range check, so callers must rule out NullNode first.
std::size_t At(int index) { return static_cast<std::size_t>(index); }


constexpr AABB Union(const AABB& left, const AABB& right) {
    AABB result;
    AABB::Combine(left, right, result);
    return result;
}

// The margin on each side lets a proxy move a little without leaving its stored box, in which case
// MoveProxy can leave the tree as it is.
constexpr AABB Fatten(const AABB& aabb) {
    const FPVector2 r(Settings::AABBExtension, Settings::AABBExtension);
    return {aabb.LowerBound - r, aabb.UpperBound + r};
}

} // namespace

DynamicTree::DynamicTree() {
    _nodeCapacity = InitialCapacity;
    _treeNodes = NodePool().Rent(_nodeCapacity);
    // Overwrites each of the first _nodeCapacity records, so whatever the rented array held before
    // does not matter. The span may be longer than that; the surplus stays unused.
    InitFreeRecords(_treeNodes, 0, _nodeCapacity);
    _freeList = 0;
    _nodeCount = 0;
    _root = NullNode;
    _queryStack.reserve(StackReserve);
    _rayCastStack.reserve(StackReserve);
}

DynamicTree::~DynamicTree() { NodePool().Return(_treeNodes, true); }

// Records first..end-1 become free records chained in index order, the last ending the list.
void DynamicTree::InitFreeRecords(std::span<TreeNode> nodes, int first, int end) {
    // For the range 0 to 16, record 0 links to 1, 1 to 2, and record 15 to NullNode.
    for (int i = first; i < end; ++i) {
        TreeNode& node = nodes[At(i)];
        node = TreeNode{};
        node.Height = -1;
        node.SetNext(i + 1 < end ? i + 1 : NullNode);
    }
}

// Pops the head of the free list and doubles the storage when the list is empty. Growth
// invalidates references into _treeNodes, so callers must index again afterwards. The box is not
// reset here; the caller has to set it.
int DynamicTree::AllocateNode() {
    if (_freeList == NullNode) {
        // Doubling a larger capacity would overflow int.
        if (_nodeCapacity > std::numeric_limits<int>::max() / 2) {
            throw corelib::InvalidOperationException("The tree cannot hold more nodes.");
        }
        const int newCapacity = _nodeCapacity * 2;
        std::span<TreeNode> old = _treeNodes;
        std::span<TreeNode> grown = NodePool().Rent(newCapacity);
        // An empty free list means that all records are in use, so _nodeCount equals _nodeCapacity
        // and this copies the whole tree. Positions stay the same, which keeps node links and
        // proxy ids valid.
        std::copy_n(old.begin(), _nodeCount, grown.begin());
        // Wipes the used records, user data pointers included, before the array goes back to the
        // shared pool.
        std::fill_n(old.begin(), _nodeCount, TreeNode{});
        NodePool().Return(old, false);
        _treeNodes = grown;
        _nodeCapacity = newCapacity;
        // Only the new half becomes free. Growing from 16 to 32 records, the list then starts at
        // 16, which is the id handed out next.
        InitFreeRecords(_treeNodes, _nodeCount, _nodeCapacity);
        _freeList = _nodeCount;
    }

    const int nodeId = _freeList;
    TreeNode& node = _treeNodes[At(nodeId)];
    // The link is read before the fields below are overwritten.
    _freeList = node.Next();
    node.Parent = NullNode;
    node.Child1 = NullNode;
    node.Child2 = NullNode;
    node.Height = 0;
    node.UserData = nullptr;
    node.Moved = false;
    ++_nodeCount;
    return nodeId;
}

// Pushes the record onto the head of the free list, so the id freed last is reused first. Reset
// runs first so that it cannot undo the link or the height set after it.
void DynamicTree::FreeNode(int nodeId) {
    TreeNode& node = _treeNodes[At(nodeId)];
    node.Reset();
    node.SetNext(_freeList);
    // A height of -1 marks a free record; the scans over the whole array rely on it to skip the
    // record.
    node.Height = -1;
    _freeList = nodeId;
    --_nodeCount;
}

// Throws on both paths: an id outside the storage gives the range exception, an id inside it the
// plain argument exception.
void DynamicTree::ThrowNotAProxy(int proxyId) const {
    if (proxyId < 0 || proxyId >= _nodeCapacity) {
        throw corelib::ArgumentOutOfRangeException(
            "proxyId", corelib::Format("Proxy id {0} is outside the tree's storage of {1} records.", proxyId,
                                       _nodeCapacity));
    }
    throw corelib::ArgumentException(corelib::Format("Proxy id {0} is not a live proxy.", proxyId), "proxyId");
}

// The returned id is the leaf's index in the node array. It stays the same through moves, rebuilds
// and storage growth until DestroyProxy frees it.
int DynamicTree::CreateProxy(const AABB& aabb, void* userData) {
    const int proxyId = AllocateNode();
    TreeNode& node = _treeNodes[At(proxyId)];
    node.AABB = Fatten(aabb);
    node.UserData = userData;
    node.Height = 0;
    node.Moved = true;
    // Comes after the last use of node, because the insertion may allocate a parent and move the
    // storage under that reference.
    InsertLeaf(proxyId);
    return proxyId;
}

void DynamicTree::DestroyProxy(int proxyId) {
    CheckProxy(proxyId);
    // Unlinking needs the leaf's parent link, so it must happen before FreeNode resets the record.
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

// Returns true only when the leaf was reinserted with a new box. On false neither the tree nor the
// Moved flag has changed.
bool DynamicTree::MoveProxy(int proxyId, const AABB& aabb, const FPVector2& displacement) {
    CheckProxy(proxyId);
    AABB fat = Fatten(aabb);

    // Stretch the fat box along the predicted motion.
    const FPVector2 d = displacement * Settings::AABBMultiplier;
    // Only the side facing the motion is extended: a d.X of -2 lowers LowerBound.X by 2 and leaves
    // UpperBound.X alone.
    if (d.X < FP::Zero) {
        fat.LowerBound.X += d.X;
    } else {
        fat.UpperBound.X += d.X;
    }
    if (d.Y < FP::Zero) {
        fat.LowerBound.Y += d.Y;
    } else {
        fat.UpperBound.Y += d.Y;
    }

    const AABB treeAABB = _treeNodes[At(proxyId)].AABB;
    if (treeAABB.Contains(aabb)) {
        // Keep the old box unless it has grown far larger than a fresh one
        // (a fast object that has stopped).
        const FP r4 = Settings::AABBExtension * FP(4);
        const FPVector2 r4v(r4, r4);
        // The fresh box already has one extension of margin, so without displacement this one
        // reaches five beyond the tight box. A stored box that sticks out by three extensions is
        // kept, one that sticks out by six is replaced.
        const AABB huge(fat.LowerBound - r4v, fat.UpperBound + r4v);
        if (huge.Contains(treeAABB)) return false;
    }

    // The box may only change while the leaf is unlinked, since the ancestors' boxes are built
    // from it. RemoveLeaf frees one parent node and InsertLeaf takes one again, so a move does not
    // grow the storage.
    RemoveLeaf(proxyId);
    _treeNodes[At(proxyId)].AABB = fat;
    InsertLeaf(proxyId);
    _treeNodes[At(proxyId)].Moved = true;
    return true;
}

// Walks down to a sibling for the leaf, puts a new parent in the sibling's place with both as
// children, then repairs heights and boxes up to the root. The leaf's box must be set before the
// call.
void DynamicTree::InsertLeaf(int leaf) {
    // A single leaf is its own root; internal nodes exist only from the second leaf on.
    if (_root == NullNode) {
        _root = leaf;
        _treeNodes[At(_root)].Parent = NullNode;
        return;
    }

    // Find the best sibling by the perimeter cost of the enlarged ancestors.
    const AABB leafAABB = _treeNodes[At(leaf)].AABB;
    int index = _root;
    while (!_treeNodes[At(index)].IsLeaf()) {
        const TreeNode& node = _treeNodes[At(index)];
        const int child1 = node.Child1;
        const int child2 = node.Child2;

        const FP area = node.AABB.GetPerimeter();
        const FP combinedArea = Union(node.AABB, leafAABB).GetPerimeter();

        // Cost of a new parent for this node and the leaf.
        const FP cost = combinedArea * 2;
        // Minimum cost of pushing the leaf further down.
        const FP inheritanceCost = (combinedArea - area) * 2;

        // A leaf child would need a new parent, costing the whole union perimeter; an internal
        // child costs only its growth. With a node perimeter of 10 and a combined one of 14,
        // stopping costs 28 and the inherited cost is 8. A leaf child with a union of 12 then
        // costs 20, while an internal child growing from 9 to 13 costs 12 and is chosen.
        auto descendCost = [&](int child) {
            const TreeNode& c = _treeNodes[At(child)];
            const FP unionPerimeter = Union(leafAABB, c.AABB).GetPerimeter();
            if (c.IsLeaf()) return unionPerimeter + inheritanceCost;
            return (unionPerimeter - c.AABB.GetPerimeter()) + inheritanceCost;
        };
        const FP cost1 = descendCost(child1);
        const FP cost2 = descendCost(child2);

        // Stops only when strictly cheaper than both children, so a tie goes further down; equal
        // children lead to child2.
        if (cost < cost1 && cost < cost2) break;
        index = cost1 < cost2 ? child1 : child2;
    }

    const int sibling = index;
    const int oldParent = _treeNodes[At(sibling)].Parent;
    const int newParent = AllocateNode();  // storage may move here
    {
        // These references are taken after the allocation, and leafAABB is a copy, so neither
        // suffers if the storage moved.
        const TreeNode& siblingNode = _treeNodes[At(sibling)];
        TreeNode& parentNode = _treeNodes[At(newParent)];
        parentNode.Parent = oldParent;
        parentNode.UserData = nullptr;
        parentNode.AABB = Union(leafAABB, siblingNode.AABB);
        // The new leaf has height 0, so the sibling's height decides.
        parentNode.Height = siblingNode.Height + 1;
    }

    // The old parent must now point to the new node instead of the sibling. Without an old parent
    // the sibling was the root, and the new node takes over that role.
    if (oldParent != NullNode) {
        TreeNode& op = _treeNodes[At(oldParent)];
        if (op.Child1 == sibling) {
            op.Child1 = newParent;
        } else {
            op.Child2 = newParent;
        }
    } else {
        _root = newParent;
    }
    _treeNodes[At(newParent)].Child1 = sibling;
    _treeNodes[At(newParent)].Child2 = leaf;
    _treeNodes[At(sibling)].Parent = newParent;
    _treeNodes[At(leaf)].Parent = newParent;

    // Refit and rebalance the ancestors.
    index = _treeNodes[At(leaf)].Parent;
    while (index != NullNode) {
        // Balance compares the heights of the children, which the previous pass has just updated,
        // so the walk must run from the bottom up. It may return a different index, because a
        // rotation puts a child in the node's place; the refit continues from that one.
        index = Balance(index);
        TreeNode& node = _treeNodes[At(index)];
        const TreeNode& c1 = _treeNodes[At(node.Child1)];
        const TreeNode& c2 = _treeNodes[At(node.Child2)];
        node.Height = 1 + std::max(c1.Height, c2.Height);
        node.AABB = Union(c1.AABB, c2.AABB);
        index = node.Parent;
    }
}

// Unlinks the leaf and frees its parent, whose place the sibling takes. The leaf's own record
// stays allocated, with an outdated parent link, until the caller reinserts or frees it.
void DynamicTree::RemoveLeaf(int leaf) {
    if (leaf == _root) {
        _root = NullNode;
        return;
    }

    const int parent = _treeNodes[At(leaf)].Parent;
    const int grandParent = _treeNodes[At(parent)].Parent;
    const int sibling =
        _treeNodes[At(parent)].Child1 == leaf ? _treeNodes[At(parent)].Child2 : _treeNodes[At(parent)].Child1;

    if (grandParent != NullNode) {
        // Destroy the parent and connect the sibling to the grandparent.
        TreeNode& gp = _treeNodes[At(grandParent)];
        if (gp.Child1 == parent) {
            gp.Child1 = sibling;
        } else {
            gp.Child2 = sibling;
        }
        _treeNodes[At(sibling)].Parent = grandParent;
        // The parent's links were read above and the sibling is already attached to the
        // grandparent, so nothing in the tree refers to this record any more.
        FreeNode(parent);

        // The subtree may have become shorter, so the ancestors are balanced and refitted just as
        // after an insertion.
        int index = grandParent;
        while (index != NullNode) {
            index = Balance(index);
            TreeNode& node = _treeNodes[At(index)];
            const TreeNode& c1 = _treeNodes[At(node.Child1)];
            const TreeNode& c2 = _treeNodes[At(node.Child2)];
            node.AABB = Union(c1.AABB, c2.AABB);
            node.Height = 1 + std::max(c1.Height, c2.Height);
            index = node.Parent;
        }
    } else {
        // The parent was the root, so there are no ancestors left to refit.
        _root = sibling;
        _treeNodes[At(sibling)].Parent = NullNode;
        FreeNode(parent);
    }
}

// One rotation at most; returns the index of the subtree's new root.
int DynamicTree::Balance(int iA) {
    TreeNode& A = _treeNodes[At(iA)];
    // Below height 2 both children are leaves, or the node is one itself, so there is nothing to
    // rotate.
    if (A.IsLeaf() || A.Height < 2) return iA;

    const int iB = A.Child1;
    const int iC = A.Child2;
    TreeNode& B = _treeNodes[At(iB)];
    TreeNode& C = _treeNodes[At(iC)];
    // Positive when C is taller. A difference of one is tolerated.
    const int balance = C.Height - B.Height;

    // Rotate C up.
    if (balance > 1) {
        // C is at least two levels taller than B, so it cannot be a leaf and both of its children
        // exist.
        const int iF = C.Child1;
        const int iG = C.Child2;
        TreeNode& F = _treeNodes[At(iF)];
        TreeNode& G = _treeNodes[At(iG)];

        C.Child1 = iA;
        // C takes over A's parent before A's link is overwritten on the next line; swapping the
        // two would lose the way up.
        C.Parent = A.Parent;
        A.Parent = iC;

        // The parent above still names iA as its child and has to be redirected to iC.
        if (C.Parent != NullNode) {
            TreeNode& cp = _treeNodes[At(C.Parent)];
            if (cp.Child1 == iA) {
                cp.Child1 = iC;
            } else {
                cp.Child2 = iC;
            }
        } else {
            _root = iC;
        }

        // The taller grandchild stays under C and the shorter one fills the slot C left in A. With
        // B at 0, F at 1 and G at 0, G moves to A, giving A height 1 and C height 2, where the
        // subtree was 3 high before.
        if (F.Height > G.Height) {
            C.Child2 = iF;
            A.Child2 = iG;
            G.Parent = iA;
            // A is refitted before C, because C now contains A and uses its new box and height.
            A.AABB = Union(B.AABB, G.AABB);
            C.AABB = Union(A.AABB, F.AABB);
            A.Height = 1 + std::max(B.Height, G.Height);
            C.Height = 1 + std::max(A.Height, F.Height);
        } else {
            C.Child2 = iG;
            A.Child2 = iF;
            F.Parent = iA;
            A.AABB = Union(B.AABB, F.AABB);
            C.AABB = Union(A.AABB, G.AABB);
            A.Height = 1 + std::max(B.Height, F.Height);
            C.Height = 1 + std::max(A.Height, G.Height);
        }
        // A now lies below C, so the caller has to go on from C to reach the remaining ancestors.
        return iC;
    }

    // Rotate B up.
    if (balance < -1) {
        // Mirror of the case above: B is at least two levels taller than C, so D and E exist, and
        // the shorter of them replaces B as A's first child.
        const int iD = B.Child1;
        const int iE = B.Child2;
        TreeNode& D = _treeNodes[At(iD)];
        TreeNode& E = _treeNodes[At(iE)];

        B.Child1 = iA;
        B.Parent = A.Parent;
        A.Parent = iB;

        if (B.Parent != NullNode) {
            TreeNode& bp = _treeNodes[At(B.Parent)];
            if (bp.Child1 == iA) {
                bp.Child1 = iB;
            } else {
                bp.Child2 = iB;
            }
        } else {
            _root = iB;
        }

        // With C at 0, D at 0 and E at 1, D moves under A, which gets height 1, and B ends at
        // height 2.
        if (D.Height > E.Height) {
            B.Child2 = iD;
            A.Child1 = iE;
            E.Parent = iA;
            A.AABB = Union(C.AABB, E.AABB);
            B.AABB = Union(A.AABB, D.AABB);
            A.Height = 1 + std::max(C.Height, E.Height);
            B.Height = 1 + std::max(A.Height, D.Height);
        } else {
            B.Child2 = iE;
            A.Child1 = iD;
            D.Parent = iA;
            A.AABB = Union(C.AABB, D.AABB);
            B.AABB = Union(A.AABB, E.AABB);
            A.Height = 1 + std::max(C.Height, D.Height);
            B.Height = 1 + std::max(A.Height, E.Height);
        }
        return iB;
    }

    return iA;
}

// Reports each leaf whose stored, enlarged box overlaps aabb, so the caller still has to test the
// actual shapes. A false from the callback ends the search. The pending nodes live in a member
// stack, so a callback must not start another Query on the same tree: it would discard them.
void DynamicTree::Query(ITreeQueryCallback& callback, const AABB& aabb) {
    // An earlier search ended by its callback may have left entries behind.
    _queryStack.clear();
    _queryStack.push_back(_root);

    while (!_queryStack.empty()) {
        const int nodeId = _queryStack.back();
        _queryStack.pop_back();
        // In an empty tree the root itself is NullNode and is dropped here.
        if (nodeId == NullNode) continue;

        // Copies: the callback may let the storage move.
        const TreeNode& node = _treeNodes[At(nodeId)];
        // A free record can only be reached after a callback broke the rules.
        if (node.Height < 0) continue;
        if (!CollisionUtils::TestOverlap(node.AABB, aabb)) continue;

        if (node.IsLeaf()) {
            if (!callback.QueryCallback(nodeId)) return;
        } else {
            const int child1 = node.Child1;
            const int child2 = node.Child2;
            _queryStack.push_back(child1);
            _queryStack.push_back(child2);
        }
    }
    _queryStack.clear();
}

// Visits the leaves whose boxes the segment from P1 to P1 + maxFraction * (P2 - P1) may cross,
// shortening it as the callback reports hits. Leaves come in tree order and not by distance, so a
// nearer hit can follow a farther one. As with Query, a callback must not start a second cast on
// this tree.
void DynamicTree::RayCast(ITreeRayCastCallback& inputCallback, const RayCastInput& input) {
    const FPVector2 p1 = input.P1;
    const FPVector2 p2 = input.P2;
    const FPVector2 d = p2 - p1;
    const FPVector2 r = FPVector2::Normalize(d);

    // Separating axis of the segment.
    const FPVector2 v(-r.Y, r.X);
    const FPVector2 absV(FPMath::Abs(v.X), FPMath::Abs(v.Y));

    FP maxFraction = input.MaxFraction;
    auto segmentBox = [&]() {
        const FPVector2 t(p1.X + maxFraction * d.X, p1.Y + maxFraction * d.Y);
        // The ray may point either way along an axis, so the bounds come from the minimum and
        // maximum of the two ends.
        return AABB(FPVector2::Min(p1, t), FPVector2::Max(p1, t));
    };
    AABB segmentAABB = segmentBox();

    _rayCastStack.clear();
    _rayCastStack.push_back(_root);

    while (!_rayCastStack.empty()) {
        const int nodeId = _rayCastStack.back();
        _rayCastStack.pop_back();
        if (nodeId == NullNode) continue;

        const TreeNode& node = _treeNodes[At(nodeId)];
        if (node.Height < 0) continue;
        if (!CollisionUtils::TestOverlap(node.AABB, segmentAABB)) continue;

        const FPVector2 c = node.AABB.GetCenter();
        const FPVector2 h = node.AABB.GetExtents();
        // The distance of the box centre from the ray's line, less the box's reach along the
        // line's normal; above zero the line passes beside the box. A ray from (0,0) to (10,10)
        // and a box with centre (8,2) and extents (1,1) give about 4.24 - 1.41 = 2.83. That box is
        // skipped although it overlaps the segment's bounds.
        const FP separation = FPMath::Abs(FPVector2::Dot(v, p1 - c)) - FPVector2::Dot(absV, h);
        if (separation > FP::Zero) continue;

        if (node.IsLeaf()) {
            const RayCastInput subInput{input.P1, input.P2, maxFraction};
            const FP value = inputCallback.RayCastCallback(subInput, nodeId);
            // Zero ends the cast, a positive value becomes the new maxFraction, and a negative one
            // leaves the segment as it was.
            if (value == FP::Zero) return;
            if (value > FP::Zero) {
                maxFraction = value;
                // Nodes already on the stack are tested when popped, so the shorter segment also
                // rules out subtrees pushed earlier.
                segmentAABB = segmentBox();
            }
        } else {
            const int child1 = node.Child1;
            const int child2 = node.Child2;
            _rayCastStack.push_back(child1);
            _rayCastStack.push_back(child2);
        }
    }
}

// Gives 0 both for an empty tree and for a single leaf.
int DynamicTree::GetHeight() const {
    if (_root == NullNode) return 0;
    return _treeNodes[At(_root)].Height;
}

int DynamicTree::GetMaxBalance() const {
    int maxBalance = 0;
    for (int i = 0; i < _nodeCapacity; ++i) {
        const TreeNode& node = _treeNodes[At(i)];
        // Skips free records at -1, leaves at 0 and nodes at 1, whose two children are both leaves
        // and so differ by nothing.
        if (node.Height <= 1) continue;
        const int balance = std::abs(_treeNodes[At(node.Child2)].Height - _treeNodes[At(node.Child1)].Height);
        maxBalance = std::max(maxBalance, balance);
    }
    return maxBalance;
}

// Sums the perimeters of all live nodes, the root included, and divides by the root's. A root of
// 20 over leaves of 10 and 12 gives 42 / 20 = 2.1; a lone leaf gives 1.
FP DynamicTree::GetAreaRatio() const {
    if (_root == NullNode) return FP::Zero;
    const FP rootArea = _treeNodes[At(_root)].AABB.GetPerimeter();
    FP totalArea = FP::Zero;
    for (int i = 0; i < _nodeCapacity; ++i) {
        const TreeNode& node = _treeNodes[At(i)];
        if (node.Height < 0) continue;
        totalArea += node.AABB.GetPerimeter();
    }
    return totalArea / rootArea;
}

// Discards the internal nodes and joins, again and again, the two subtrees whose union has the
// smallest perimeter. Each join compares all remaining pairs, so the time grows with the cube of
// the leaf count. Leaves keep their index, so proxy ids stay valid; heights are set, but no
// rotation is made.
void DynamicTree::RebuildBottomUp() {
    // Nothing to rebuild; the root stays empty.
    if (_nodeCount == 0) return;

    // Sized before any node is freed, so it has room for more than just the leaves.
    std::vector<int> indices(At(_nodeCount));
    int count = 0;

    // Keep the leaves, free the internal nodes.
    for (int i = 0; i < _nodeCapacity; ++i) {
        TreeNode& node = _treeNodes[At(i)];
        if (node.Height < 0) continue;
        if (node.IsLeaf()) {
            node.Parent = NullNode;
            indices[At(count)] = i;
            ++count;
        } else {
            FreeNode(i);
        }
    }

    while (count > 1) {
        FP minCost = Settings::MaxFloat;
        // Start at the first pair so that boxes of huge perimeter still pair up.
        int iMin = 0;
        int jMin = 1;
        for (int i = 0; i < count; ++i) {
            const AABB& aabbi = _treeNodes[At(indices[At(i)])].AABB;
            for (int j = i + 1; j < count; ++j) {
                const AABB& aabbj = _treeNodes[At(indices[At(j)])].AABB;
                const FP cost = Union(aabbi, aabbj).GetPerimeter();
                if (cost < minCost) {
                    iMin = i;
                    jMin = j;
                    minCost = cost;
                }
            }
        }

        const int index1 = indices[At(iMin)];
        const int index2 = indices[At(jMin)];
        // The rebuild needs one internal node less than there are leaves, the same number as was
        // freed above, so the storage does not grow here.
        const int parentIndex = AllocateNode();
        TreeNode& parent = _treeNodes[At(parentIndex)];
        TreeNode& child1 = _treeNodes[At(index1)];
        TreeNode& child2 = _treeNodes[At(index2)];
        parent.Child1 = index1;
        parent.Child2 = index2;
        parent.Height = 1 + std::max(child1.Height, child2.Height);
        parent.AABB = Union(child1.AABB, child2.AABB);
        parent.Parent = NullNode;
        child1.Parent = parentIndex;
        child2.Parent = parentIndex;

        // Closes the gap at jMin with the last entry and puts the parent at iMin. With four
        // entries and the pair (0, 2), slot 2 takes slot 3, slot 0 takes the parent, and three
        // entries remain. Since iMin is below jMin, it is never the last slot.
        indices[At(jMin)] = indices[At(count - 1)];
        indices[At(iMin)] = parentIndex;
        --count;
    }

    // A tree with nodes has at least one leaf, so one entry is left, and its parent link is
    // already NullNode.
    _root = indices[0];
}

// Moves all boxes by the same amount, so unions, heights and links still hold and no refit is
// needed. Free records are shifted as well, which has no effect because a box is set anew after
// allocation.
void DynamicTree::ShiftOrigin(const FPVector2& newOrigin) {
    for (int i = 0; i < _nodeCapacity; ++i) {
        TreeNode& node = _treeNodes[At(i)];
        node.AABB.LowerBound -= newOrigin;
        node.AABB.UpperBound -= newOrigin;
    }
}

// Walks the tree and then the free list, marking each record, and throws at the first broken rule.
// Changes nothing in the tree.
void DynamicTree::ValidateStructure() const {
    // Throws, so the checks also guard the indexing that follows them.
    auto fail = [](const std::string& message) { throw corelib::Exception(message); };

    if (_nodeCapacity < InitialCapacity || At(_nodeCapacity) > _treeNodes.size()) {
        fail(corelib::Format("capacity {0} does not fit the storage", _nodeCapacity));
    }
    if (_nodeCount < 0 || _nodeCount > _nodeCapacity) fail(corelib::Format("node count {0} out of range", _nodeCount));

    // 0 unseen, 1 in the tree, 2 free.
    std::vector<int> seen(At(_nodeCapacity), 0);
    int reachable = 0;

    if (_root != NullNode) {
        if (_root < 0 || _root >= _nodeCapacity) fail(corelib::Format("root {0} out of range", _root));
        if (_treeNodes[At(_root)].Parent != NullNode) fail("root has a parent");
        std::vector<int> stack{_root};
        while (!stack.empty()) {
            const int index = stack.back();
            stack.pop_back();
            // A second visit means a shared child or a cycle; stopping here also keeps the walk
            // finite.
            if (seen[At(index)] != 0) fail(corelib::Format("node {0} reached twice", index));
            seen[At(index)] = 1;
            ++reachable;
            const TreeNode& node = _treeNodes[At(index)];
            if (node.IsLeaf()) {
                if (node.Child2 != NullNode) fail(corelib::Format("leaf {0} has a second child", index));
                if (node.Height != 0) fail(corelib::Format("leaf {0} has height {1}", index, node.Height));
                continue;
            }
            for (const int child : {node.Child1, node.Child2}) {
                if (child < 0 || child >= _nodeCapacity) {
                    fail(corelib::Format("node {0} has child {1} out of range", index, child));
                }
                if (_treeNodes[At(child)].Parent != index) {
                    fail(corelib::Format("child {0} of node {1} links to parent {2}", child, index,
                                         _treeNodes[At(child)].Parent));
                }
                stack.push_back(child);
            }
            const TreeNode& c1 = _treeNodes[At(node.Child1)];
            const TreeNode& c2 = _treeNodes[At(node.Child2)];
            if (node.Height != 1 + std::max(c1.Height, c2.Height)) {
                fail(corelib::Format("node {0} has height {1}", index, node.Height));
            }
            // Exact equality is expected, because the refits compute the box with the same Union
            // of the same two children.
            if (!(node.AABB == Union(c1.AABB, c2.AABB))) {
                fail(corelib::Format("box of node {0} is not the union of its children", index));
            }
            if (node.UserData != nullptr) fail(corelib::Format("internal node {0} has user data", index));
        }
    }
    // Catches nodes that are counted as live but no longer linked to the root.
    if (reachable != _nodeCount) {
        fail(corelib::Format("{0} nodes reachable, node count {1}", reachable, _nodeCount));
    }

    int freeCount = 0;
    for (int index = _freeList; index != NullNode; index = _treeNodes[At(index)].Next()) {
        if (index < 0 || index >= _nodeCapacity) fail(corelib::Format("free record {0} out of range", index));
        // Rejects a record that is both in the tree and free, and ends the loop if the list runs
        // in a circle.
        if (seen[At(index)] != 0) fail(corelib::Format("free record {0} is in use or listed twice", index));
        seen[At(index)] = 2;
        if (_treeNodes[At(index)].Height != -1) fail(corelib::Format("free record {0} has a height", index));
        ++freeCount;
    }
    // Together with the count above this accounts for each record: with a capacity of 16, three
    // leaves and two internal nodes leave 11 that must be on the list.
    if (freeCount != _nodeCapacity - _nodeCount) {
        fail(corelib::Format("{0} free records for {1} unused", freeCount, _nodeCapacity - _nodeCount));
    }
}

} // namespace physics
