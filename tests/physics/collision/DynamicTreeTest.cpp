/*
 * Tests the bounding-volume tree at two levels: through its public calls and, via an access
 * struct, in its node records. Creating a proxy stores a box enlarged by a margin in a leaf, and
 * queries and ray casts walk the tree and report leaves to a callback that can stop or shorten the
 * walk. Several tests fix record numbers, child order and tie-breaking, so a change in allocation
 * or insertion order makes them fail even if the tree stays valid. The last test runs a long
 * random sequence against a plain map of boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "physics/collision/DynamicTree.h"
#include "physics/common/Settings.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

// Reaches the tree's storage to check structure and to build fixtures.
struct DynamicTreeTestAccess {
    // Do not keep this reference across an allocation, which may grow the storage; fetch the node
    // again by index.
    static TreeNode& Node(DynamicTree& t, int i) { return t._treeNodes[static_cast<std::size_t>(i)]; }
    static int Root(const DynamicTree& t) { return t._root; }
    static void SetRoot(DynamicTree& t, int root) { t._root = root; }
    static int Capacity(const DynamicTree& t) { return t._nodeCapacity; }
    static int Count(const DynamicTree& t) { return t._nodeCount; }
    static int FreeList(const DynamicTree& t) { return t._freeList; }
    static int Allocate(DynamicTree& t) { return t.AllocateNode(); }
    static int Balance(DynamicTree& t, int i) { return t.Balance(i); }
};

} // namespace physics

using namespace physics;
using Access = DynamicTreeTestAccess;

namespace {

// A tenth of a unit: 65536 raw units make one, and 6553.6 is cut to 6553.
constexpr std::int64_t R = 6553;  // fat margin, raw

FP Raw(std::int64_t r) { return FP::FromRaw(r); }

AABB Box(int x0, int y0, int x1, int y1) { return {FPVector2(FP(x0), FP(y0)), FPVector2(FP(x1), FP(y1))}; }
// Takes raw units, for edges that must sit exactly on a limit or a single raw unit past it.
AABB RawBox(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    return {FPVector2(Raw(x0), Raw(y0)), FPVector2(Raw(x1), Raw(y1))};
}
// The box the tree is expected to store for a proxy that has no displacement: the tight box grown
// by the margin on all four sides.
AABB Fat(const AABB& b) {
    const FPVector2 r(Raw(R), Raw(R));
    return {b.LowerBound - r, b.UpperBound + r};
}

// The comparisons are strict, so boxes that merely share an edge count as overlapping, as they do
// in the tree's own query.
bool Overlaps(const AABB& a, const AABB& b) {
    return !(b.LowerBound.X > a.UpperBound.X || b.LowerBound.Y > a.UpperBound.Y || a.LowerBound.X > b.UpperBound.X ||
             a.LowerBound.Y > b.UpperBound.Y);
}

struct RecordingQuery final : ITreeQueryCallback {
    std::vector<int> ids;
    int stopAfter = -1;
    bool QueryCallback(int proxyId) override {
        ids.push_back(proxyId);
        // Returning false ends the query. A negative stopAfter never ends it; with stopAfter = 1
        // the first report makes the size 1, the comparison fails and the walk stops.
        return stopAfter < 0 || static_cast<int>(ids.size()) < stopAfter;
    }
};

// Lets a test supply the callback as a lambda. The result steers the cast: a negative value
// continues unchanged, zero ends it, and a positive fraction shortens the ray. A test has to set
// fn before casting, because calling an empty std::function throws.
struct FunctionRayCast final : ITreeRayCastCallback {
    std::function<FP(const RayCastInput&, int)> fn;
    FP RayCastCallback(const RayCastInput& input, int proxyId) override { return fn(input, proxyId); }
};

// Deterministic generator for the randomised sequences.
struct Lcg {
    std::uint64_t state;
    std::uint32_t Next() {
        // The multiplication wraps modulo 2 to the 64th, which unsigned arithmetic defines. The
        // shift keeps the upper 31 bits, which are better mixed than the low ones.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::int64_t Range(std::int64_t lo, std::int64_t hi) {
        // Both ends are included. The width must fit in 32 bits and not wrap to zero, as it is the
        // divisor; the widest range used here is 120 * 65536 + 1.
        return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint32_t>(hi - lo + 1));
    }
};

} // namespace

TEST(DynamicTree, FirstProxyIsTheRootLeaf) {
    DynamicTree tree;
    int tag = 7;
    const int id = tree.CreateProxy(Box(1, 2, 3, 4), &tag);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Access::Root(tree), 0);
    EXPECT_EQ(Access::Node(tree, 0).Parent, DynamicTree::NullNode);
    EXPECT_EQ(Access::Node(tree, 0).Height, 0);
    EXPECT_EQ(tree.GetHeight(), 0);
    // The ratio compares the nodes' total perimeter with the root's, and a lone leaf is its own
    // root.
    EXPECT_EQ(tree.GetAreaRatio(), FP::One);
    EXPECT_EQ(tree.GetMaxBalance(), 0);
    EXPECT_EQ(tree.GetFatAABB(id), Fat(Box(1, 2, 3, 4)));
    EXPECT_EQ(tree.GetUserData(id), &tag);
    EXPECT_TRUE(tree.WasMoved(id));
    tree.ClearMoved(id);
    EXPECT_FALSE(tree.WasMoved(id));

    // A box inverted by exactly two margins fattens to a point: no perimeter.
    DynamicTree flat;
    // After fattening, the lower corner is 0 - R and the upper one -2R + R, both -R. The ratio has
    // to come out as zero instead of dividing by that empty perimeter.
    flat.CreateProxy(RawBox(0, 0, -2 * R, -2 * R), nullptr);
    EXPECT_EQ(flat.GetAreaRatio(), FP::Zero);
}

TEST(DynamicTree, EmptyTreeStatistics) {
    DynamicTree tree;
    EXPECT_EQ(tree.GetHeight(), 0);
    EXPECT_EQ(tree.GetMaxBalance(), 0);
    EXPECT_EQ(tree.GetAreaRatio(), FP::Zero);
    RecordingQuery q;
    tree.Query(q, Box(-100, -100, 100, 100));
    EXPECT_TRUE(q.ids.empty());
    tree.CreateProxy(Box(0, 0, 1, 1), nullptr);
    tree.CreateProxy(Box(5, 0, 6, 1), nullptr);
    // Two leaves under one parent have equal heights, so the imbalance is zero although the tree
    // now has height 1.
    EXPECT_EQ(tree.GetMaxBalance(), 0);
    EXPECT_EQ(tree.GetHeight(), 1);
}

TEST(DynamicTree, GrowthKeepsIdsAndHandsOutNewRecordsInOrder) {
    DynamicTree tree;
    std::vector<int> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(tree.CreateProxy(Box(3 * i, 0, 3 * i + 1, 1), nullptr));
    // After the first, each insertion takes two records, the leaf and then its new parent. Leaf 1
    // gets parent 2, leaf 3 gets parent 4 and so on, which makes 8 leaves + 7 parents = 15
    // records.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 3, 5, 7, 9, 11, 13}));
    EXPECT_EQ(Access::Count(tree), 15);
    EXPECT_EQ(Access::Capacity(tree), 16);
    EXPECT_EQ(Access::FreeList(tree), 15);

    // The 9th leaf takes the last record; its parent is the first record of the grown storage.
    ids.push_back(tree.CreateProxy(Box(30, 0, 31, 1), nullptr));
    EXPECT_EQ(ids.back(), 15);
    EXPECT_EQ(Access::Capacity(tree), 32);
    EXPECT_EQ(Access::Node(tree, 15).Parent, 16);
    EXPECT_EQ(Access::FreeList(tree), 17);
    ids.push_back(tree.CreateProxy(Box(33, 0, 34, 1), nullptr));
    EXPECT_EQ(ids.back(), 17);
    EXPECT_NO_THROW(tree.ValidateStructure());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tree.GetFatAABB(ids[static_cast<std::size_t>(i)]), Fat(Box(3 * i, 0, 3 * i + 1, 1)));
}

TEST(DynamicTree, FreedRecordsAreReusedLastInFirstOut) {
    DynamicTree tree;
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(tree.CreateProxy(Box(3 * i, 0, 3 * i + 1, 1), nullptr));
    // ids 0, 1, 3, 5, 7

    // The parent is freed before the leaf, so the leaf's id comes back first
    // and the new parent takes the old parent's record.
    const int oldParent = Access::Node(tree, 5).Parent;
    tree.DestroyProxy(5);
    EXPECT_EQ(Access::FreeList(tree), 5);
    // The free list is linked through the records themselves: the leaf, freed last, is the head
    // and points to the parent freed just before it.
    EXPECT_EQ(Access::Node(tree, 5).Next(), oldParent);
    EXPECT_EQ(tree.CreateProxy(Box(50, 0, 51, 1), nullptr), 5);
    EXPECT_EQ(Access::Node(tree, 5).Parent, oldParent);

    // After both removals the list reads 7, its old parent, 1, its old parent. The next creation
    // takes 7 and that parent, and the one after it gets 1.
    tree.DestroyProxy(1);
    tree.DestroyProxy(7);
    EXPECT_EQ(tree.CreateProxy(Box(60, 0, 61, 1), nullptr), 7);
    EXPECT_EQ(tree.CreateProxy(Box(70, 0, 71, 1), nullptr), 1);
    EXPECT_NO_THROW(tree.ValidateStructure());
}

TEST(DynamicTree, EqualDescentCostsGoToTheSecondChild) {
    DynamicTree tree;
    const int a = tree.CreateProxy(Box(0, 0, 1, 1), nullptr);
    const int b = tree.CreateProxy(Box(4, 0, 5, 1), nullptr);
    const int root = Access::Root(tree);
    ASSERT_EQ(Access::Node(tree, root).Child1, a);
    ASSERT_EQ(Access::Node(tree, root).Child2, b);

    // Exactly half-way: pairing with either child costs the same.
    const int c = tree.CreateProxy(Box(2, 0, 3, 1), nullptr);
    // The new parent takes the place of b under the root, with the old leaf as its first child and
    // the new leaf as its second.
    const int parent = Access::Node(tree, c).Parent;
    EXPECT_EQ(Access::Node(tree, parent).Child1, b);
    EXPECT_EQ(Access::Node(tree, parent).Child2, c);
    EXPECT_EQ(Access::Node(tree, root).Child1, a);
    EXPECT_EQ(Access::Node(tree, root).Child2, parent);

    // Query visits the second child's subtree first.
    RecordingQuery q;
    tree.Query(q, Box(-10, -10, 10, 10));
    EXPECT_EQ(q.ids, (std::vector<int>{c, b, a}));
}

namespace {

// Builds a perfect subtree of the given height with boxes along the x axis;
// returns its root.
int BuildSubtree(DynamicTree& tree, int height, int& x) {
    const int id = Access::Allocate(tree);
    TreeNode& node = Access::Node(tree, id);
    if (height == 0) {
        node.AABB = Box(x, 0, x + 1, 1);
        // The counter is shared through the reference, so successive leaves get boxes one wide
        // with a gap of one between them.
        x += 2;
        return id;
    }
    const int c1 = BuildSubtree(tree, height - 1, x);
    const int c2 = BuildSubtree(tree, height - 1, x);
    // The node is looked up again because the recursive calls allocate, and the reference taken
    // above may no longer point at this record.
    TreeNode& n = Access::Node(tree, id);
    n.Child1 = c1;
    n.Child2 = c2;
    n.Height = height;
    AABB::Combine(Access::Node(tree, c1).AABB, Access::Node(tree, c2).AABB, n.AABB);
    Access::Node(tree, c1).Parent = id;
    Access::Node(tree, c2).Parent = id;
    return id;
}

// Puts a new node over two finished subtrees and derives its height and box from theirs. Its own
// Parent is left to the caller, who must clear it if the node becomes the root.
int Join(DynamicTree& tree, int c1, int c2) {
    const int id = Access::Allocate(tree);
    TreeNode& n = Access::Node(tree, id);
    n.Child1 = c1;
    n.Child2 = c2;
    n.Height = 1 + std::max(Access::Node(tree, c1).Height, Access::Node(tree, c2).Height);
    AABB::Combine(Access::Node(tree, c1).AABB, Access::Node(tree, c2).AABB, n.AABB);
    Access::Node(tree, c1).Parent = id;
    Access::Node(tree, c2).Parent = id;
    return id;
}

} // namespace

TEST(DynamicTree, BalanceRotatesTheTallerChildUpAndSettlesTies) {
    // The two grandchildren are the children of the taller child. The taller of them stays with
    // the node that rotates up, and the other moves under A; on a tie the first one moves.
    struct Case {
        bool secondChildTaller;  // rotate the second child (C) up, else the first (B)
        int heightGrand1;        // F or D
        int heightGrand2;        // G or E
        bool grand1MovesUnderA;
    };
    const Case cases[] = {
        {true, 1, 1, true},   // tie: F under A
        {true, 1, 0, false},  // F taller stays: G under A
        {true, 0, 1, true},
        {false, 1, 1, true},  // tie: D under A
        {false, 1, 0, false}, // D taller stays: E under A
        {false, 0, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.secondChildTaller << k.heightGrand1 << k.heightGrand2);
        DynamicTree tree;
        int x = 0;
        // At least one grandchild has height 1, so the tall child has height 2 against a leaf of
        // height 0. This difference of two is what triggers the rotation.
        const int g1 = BuildSubtree(tree, k.heightGrand1, x);
        const int g2 = BuildSubtree(tree, k.heightGrand2, x);
        const int tall = Join(tree, g1, g2);
        const int shortLeaf = BuildSubtree(tree, 0, x);
        const int a = k.secondChildTaller ? Join(tree, shortLeaf, tall) : Join(tree, tall, shortLeaf);
        Access::Node(tree, a).Parent = DynamicTree::NullNode;
        // The fixture was built around the tree's own insertion, so the root index has to be set
        // by hand before the structure is checked or balanced.
        Access::SetRoot(tree, a);
        ASSERT_NO_THROW(tree.ValidateStructure());

        const int top = Access::Balance(tree, a);
        // The return value is the node now standing where A was; here that is also the new root.
        EXPECT_EQ(top, tall);
        EXPECT_EQ(Access::Root(tree), tall);
        // The mover fills the slot in A that the tall child left, and the stayer remains under the
        // tall child.
        const int mover = k.grand1MovesUnderA ? g1 : g2;
        const int stayer = k.grand1MovesUnderA ? g2 : g1;
        EXPECT_EQ(Access::Node(tree, tall).Child1, a);
        EXPECT_EQ(Access::Node(tree, tall).Child2, stayer);
        // A keeps its short leaf on the side where it was, so the slot that receives the mover
        // depends on which child was taller.
        if (k.secondChildTaller) {
            EXPECT_EQ(Access::Node(tree, a).Child1, shortLeaf);
            EXPECT_EQ(Access::Node(tree, a).Child2, mover);
        } else {
            EXPECT_EQ(Access::Node(tree, a).Child1, mover);
            EXPECT_EQ(Access::Node(tree, a).Child2, shortLeaf);
        }
        EXPECT_NO_THROW(tree.ValidateStructure());
    }
}

TEST(DynamicTree, MoveProxyKeepsTheFatBoxUntilItNoLongerFits) {
    DynamicTree tree;
    const AABB box = Box(0, 0, 1, 1);
    const int id = tree.CreateProxy(box, nullptr);
    tree.CreateProxy(Box(5, 5, 6, 6), nullptr);
    // Creation marks a proxy as moved, so the flag is cleared first to show whether the next call
    // sets it.
    tree.ClearMoved(id);

    // Inside the fat box, no displacement: nothing changes, Moved stays clear.
    EXPECT_FALSE(tree.MoveProxy(id, RawBox(R, R, 65536 + R, 65536 + R), FPVector2()));
    // The shifted box ends at 65536 + R, exactly on the edge of the fat box, and that still counts
    // as inside.
    EXPECT_FALSE(tree.WasMoved(id));
    EXPECT_EQ(tree.GetFatAABB(id), Fat(box));

    // One raw unit outside: re-inserted, stretched along the displacement times four.
    const AABB moved = RawBox(R + 1, 0, 65536 + R + 1, 65536);
    EXPECT_TRUE(tree.MoveProxy(id, moved, FPVector2(Raw(100), Raw(-30))));
    EXPECT_TRUE(tree.WasMoved(id));
    // A positive displacement stretches the upper side, 100 * 4 = 400 in x, and a negative one the
    // lower side, -30 * 4 = -120 in y. The opposite sides get only the normal margin R.
    EXPECT_EQ(tree.GetFatAABB(id), RawBox(R + 1 - R, -R - 120, 65536 + R + 1 + R + 400, 65536 + R));
    EXPECT_NO_THROW(tree.ValidateStructure());
}

TEST(DynamicTree, MoveProxyShrinksAStretchedBoxOnceItExceedsFourMargins) {
    const std::int64_t fourMargins = 26212;  // 4.0 times the margin
    struct Case {
        std::int64_t stretch;  // raw growth of the fat box's upper x
        bool reinserted;       // when the object then stops
    };
    const Case cases[] = {{fourMargins, false}, {fourMargins + 4, true}, {20 * 65536, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stretch);
        DynamicTree tree;
        const AABB box = Box(0, 0, 1, 1);
        // The proxy starts ten units away, so the move to the origin cannot fit the old fat box
        // and is sure to build the stretched one.
        const int id = tree.CreateProxy(RawBox(-10 * 65536, 0, -9 * 65536, 65536), nullptr);
        // The tree multiplies the displacement by four, so a quarter of the wanted stretch is
        // passed. The stretches are multiples of four to keep this division exact.
        ASSERT_TRUE(tree.MoveProxy(id, box, FPVector2(Raw(k.stretch / 4), FP::Zero)));
        tree.ClearMoved(id);
        // The object now rests in the same place. A surplus of exactly 4 * 6553 = 26212 is
        // tolerated and the box stays; 26216 exceeds it, and the leaf is re-inserted with the
        // plain margin.
        EXPECT_EQ(tree.MoveProxy(id, box, FPVector2()), k.reinserted);
        EXPECT_EQ(tree.WasMoved(id), k.reinserted);
        EXPECT_EQ(tree.GetFatAABB(id), k.reinserted ? Fat(box) : RawBox(-R, -R, 65536 + R + k.stretch, 65536 + R));
    }
}

TEST(DynamicTree, QueryReportsTouchingBoxesAndStopsWhenAsked) {
    DynamicTree tree;
    const int a = tree.CreateProxy(Box(0, 0, 1, 1), nullptr);
    const int b = tree.CreateProxy(Box(3, 0, 4, 1), nullptr);
    const int c = tree.CreateProxy(Box(6, 0, 7, 1), nullptr);

    RecordingQuery touch;
    tree.Query(touch, RawBox(65536 + R, -65536, 2 * 65536, 0));  // shares a's right edge
    EXPECT_EQ(touch.ids, std::vector<int>{a});

    RecordingQuery miss;
    // Starts a single raw unit further right than the query above, which is enough to lose the
    // contact.
    tree.Query(miss, RawBox(65536 + R + 1, -65536, 2 * 65536, 0));
    EXPECT_TRUE(miss.ids.empty());

    RecordingQuery first;
    first.stopAfter = 1;
    tree.Query(first, Box(-10, -10, 10, 10));
    // The callback returned false on the first report, so the two remaining leaves must not be
    // delivered.
    EXPECT_EQ(first.ids.size(), 1u);

    // The next query starts from a cleared stack.
    RecordingQuery all;
    tree.Query(all, Box(-10, -10, 10, 10));
    EXPECT_EQ(std::set<int>(all.ids.begin(), all.ids.end()), (std::set<int>{a, b, c}));
    EXPECT_EQ(all.ids.size(), 3u);
}

TEST(DynamicTree, RayCastCallbackResultsEndClipOrContinue) {
    DynamicTree tree;
    std::vector<int> ids;
    // The boxes stand in a row along the ray: x from 2 to 3, 5 to 6, and so on up to 17 to 18.
    for (int i = 0; i < 6; ++i) ids.push_back(tree.CreateProxy(Box(3 * i + 2, -1, 3 * i + 3, 1), nullptr));
    tree.CreateProxy(Box(5, 10, 6, 11), nullptr);  // off the ray
    const RayCastInput input{FPVector2(FP::Zero, FP::Zero), FPVector2(FP(20), FP::Zero), FP::One};

    FunctionRayCast cast;
    std::vector<int> called;
    cast.fn = [&](const RayCastInput&, int id) {
        called.push_back(id);
        // A negative result ignores this leaf and leaves the ray at full length, so all six boxes
        // on it are reported.
        return -FP::One;
    };
    tree.RayCast(cast, input);
    EXPECT_EQ(std::set<int>(called.begin(), called.end()), std::set<int>(ids.begin(), ids.end()));
    // The set comparison alone would hide a leaf reported twice; the count catches it.
    EXPECT_EQ(called.size(), ids.size());

    // Each traversal kind has its own stack: a query inside the ray cast leaves it whole.
    called.clear();
    cast.fn = [&](const RayCastInput&, int id) {
        called.push_back(id);
        RecordingQuery inner;
        tree.Query(inner, Box(-100, -100, 100, 100));
        // The query covers everything, including the box that lies off the ray, hence one more
        // than the row.
        EXPECT_EQ(inner.ids.size(), ids.size() + 1);
        return -FP::One;
    };
    tree.RayCast(cast, input);
    EXPECT_EQ(called.size(), ids.size());

    called.clear();
    cast.fn = [&](const RayCastInput&, int id) {
        called.push_back(id);
        // Zero ends the cast at once, so just one leaf is reported, whichever the walk reaches
        // first.
        return FP::Zero;
    };
    tree.RayCast(cast, input);
    EXPECT_EQ(called.size(), 1u);

    // Clipping to each hit leaves the nearest one last, and the callback sees the clipped fraction.
    std::vector<FP> seen;
    FP best = FP::One;
    int bestId = -1;
    cast.fn = [&](const RayCastInput& in, int id) {
        EXPECT_EQ(in.P1, input.P1);
        EXPECT_EQ(in.P2, input.P2);
        EXPECT_EQ(in.MaxFraction, best);
        RayCastOutput out;
        // A fat box the shortened ray does not reach is skipped without clipping. The first box is
        // entered at about 1.9 / 20 = 0.095, less than any other, so it is the last to set best.
        if (!tree.GetFatAABB(id).RayCast(out, in)) return -FP::One;
        best = out.Fraction;
        bestId = id;
        return out.Fraction;
    };
    tree.RayCast(cast, input);
    EXPECT_EQ(bestId, ids[0]);
}

TEST(DynamicTree, BadProxyIdsRaiseArgumentErrors) {
    DynamicTree tree;
    const int a = tree.CreateProxy(Box(0, 0, 1, 1), nullptr);
    const int b = tree.CreateProxy(Box(3, 0, 4, 1), nullptr);
    const int c = tree.CreateProxy(Box(6, 0, 7, 1), nullptr);
    const int internal = Access::Node(tree, b).Parent;
    tree.DestroyProxy(c);
    const int destroyed = c;
    const int unused = 10;  // a free record never used
    (void)a;

    // The public calls that take a proxy id, wrapped so that each can be tried with each bad id.
    const std::vector<std::function<void(int)>> operations = {
        [&](int id) { tree.DestroyProxy(id); },
        [&](int id) { tree.MoveProxy(id, Box(0, 0, 1, 1), FPVector2()); },
        [&](int id) { (void)tree.GetUserData(id); },
        [&](int id) { (void)tree.WasMoved(id); },
        [&](int id) { tree.ClearMoved(id); },
        [&](int id) { (void)tree.GetFatAABB(id); },
    };
    // Covers indices below and beyond the storage, 16 being the initial capacity, and records
    // inside it that are not live leaves. The range check must come before the record is read.
    for (const int id : {-1, 16, 1 << 30, internal, destroyed, unused}) {
        for (std::size_t op = 0; op < operations.size(); ++op) {
            SCOPED_TRACE(testing::Message() << "id " << id << " operation " << op);
            EXPECT_THROW(operations[op](id), corelib::ArgumentException);
        }
    }
    EXPECT_NO_THROW(tree.ValidateStructure());
    // Two leaves and their parent remain, so none of the rejected calls changed the tree.
    EXPECT_EQ(Access::Count(tree), 3);
}

TEST(DynamicTree, RebuildBottomUpPairsTheCheapestBoxesFirst) {
    DynamicTree empty;
    EXPECT_NO_THROW(empty.RebuildBottomUp());
    EXPECT_EQ(Access::Root(empty), DynamicTree::NullNode);
    EXPECT_NO_THROW(empty.ValidateStructure());
    // The empty tree is still usable after a rebuild and hands out the first record as usual.
    EXPECT_EQ(empty.CreateProxy(Box(0, 0, 1, 1), nullptr), 0);

    DynamicTree tree;
    const int far = tree.CreateProxy(Box(20, 0, 21, 1), nullptr);
    const int a = tree.CreateProxy(Box(0, 0, 1, 1), nullptr);
    const int b = tree.CreateProxy(Box(2, 0, 3, 1), nullptr);
    // Joining a and b spans about three units, joining either with the far box about twenty. The
    // near pair is therefore merged first, and the far leaf ends up directly under the root.
    tree.RebuildBottomUp();
    ASSERT_NO_THROW(tree.ValidateStructure());
    const int root = Access::Root(tree);
    EXPECT_EQ(Access::Node(tree, root).Child1, far);
    const int near = Access::Node(tree, root).Child2;
    EXPECT_EQ(Access::Node(tree, near).Child1, a);
    EXPECT_EQ(Access::Node(tree, near).Child2, b);
    // Rebuilding frees the old internal nodes and does not outgrow the storage.
    EXPECT_EQ(Access::Capacity(tree), 16);

    // A single leaf stays the root.
    DynamicTree one;
    const int only = one.CreateProxy(Box(0, 0, 1, 1), nullptr);
    one.RebuildBottomUp();
    EXPECT_EQ(Access::Root(one), only);
    EXPECT_NO_THROW(one.ValidateStructure());
}

TEST(DynamicTree, ShiftOriginMovesEveryRecordIncludingFreeOnes) {
    DynamicTree tree;
    const int id = tree.CreateProxy(Box(1, 1, 2, 2), nullptr);
    const FPVector2 origin(FP(10), FP(-3));
    tree.ShiftOrigin(origin);
    EXPECT_EQ(tree.GetFatAABB(id), Fat(Box(-9, 4, -8, 5)));
    // Record 5 was never used and had a zero box, so subtracting the origin leaves it at minus the
    // origin.
    EXPECT_EQ(Access::Node(tree, 5).AABB, AABB(-origin, -origin));
    EXPECT_NO_THROW(tree.ValidateStructure());
}

// Random create, move and destroy, checked after every step against the
// structure invariants and, every few steps, against brute force.
TEST(DynamicTree, RandomisedSequenceKeepsInvariantsAndMatchesBruteForce) {
    DynamicTree tree;
    // The fixed seed makes a failing step repeatable.
    Lcg rng{12345};
    std::map<int, AABB> live;  // proxy id -> tight box
    // The same ids as in live, in a form that allows picking one by a random index. The two must
    // change together.
    std::vector<int> order;

    auto randomBox = [&]() {
        // Positions reach 50 units either way and sizes run from 0 to 4, so boxes without width or
        // height occur as well.
        const std::int64_t x = rng.Range(-50 * 65536, 50 * 65536);
        const std::int64_t y = rng.Range(-50 * 65536, 50 * 65536);
        return RawBox(x, y, x + rng.Range(0, 4 * 65536), y + rng.Range(0, 4 * 65536));
    };

    // A failed ASSERT in here leaves only this lambda; the step loop carries on, with the failure
    // recorded.
    auto checkQueries = [&]() {
        for (int q = 0; q < 4; ++q) {
            const AABB query = randomBox();
            RecordingQuery rec;
            tree.Query(rec, query);
            std::set<int> expected;
            for (const auto& [id, box] : live) {
                // The tree knows only the fat boxes, so the expected set is built from those and
                // not from the tight ones.
                if (Overlaps(tree.GetFatAABB(id), query)) expected.insert(id);
            }
            ASSERT_EQ(std::set<int>(rec.ids.begin(), rec.ids.end()), expected);
            ASSERT_EQ(rec.ids.size(), expected.size());
        }
        // Nearest hit of a random ray, against every fat box.
        RayCastInput ray{FPVector2(Raw(rng.Range(-60 * 65536, 60 * 65536)), Raw(rng.Range(-60 * 65536, 60 * 65536))),
                         FPVector2(Raw(rng.Range(-60 * 65536, 60 * 65536)), Raw(rng.Range(-60 * 65536, 60 * 65536))),
                         FP::One};
        FP expectedFraction = FP::One;
        bool expectedHit = false;
        for (const auto& [id, box] : live) {
            RayCastOutput out;
            // The full ray is tested against each fat box and the smallest fraction kept, with no
            // shortening, so this result does not depend on the tree's clipping.
            if (tree.GetFatAABB(id).RayCast(out, ray) && out.Fraction <= expectedFraction) {
                expectedFraction = out.Fraction;
                expectedHit = true;
            }
        }
        FunctionRayCast cast;
        FP found = FP::One;
        bool hit = false;
        cast.fn = [&](const RayCastInput& in, int id) {
            RayCastOutput out;
            if (!tree.GetFatAABB(id).RayCast(out, in)) return -FP::One;
            hit = true;
            // Each hit shortens the ray to its own fraction, so a later hit cannot lie further
            // away and the last one recorded is the nearest.
            found = out.Fraction;
            return out.Fraction;
        };
        tree.RayCast(cast, ray);
        ASSERT_EQ(hit, expectedHit);
        if (hit) {
            // Fractions are compared, not ids, because two boxes can be entered at the same point
            // and the walk order decides which is reported last.
            ASSERT_EQ(found, expectedFraction);
        }
    };

    for (int step = 0; step < 3000; ++step) {
        const std::uint32_t action = rng.Next() % 10;
        // Four in ten steps create, four move and two destroy. Below eight live proxies a step
        // always creates, so order is not empty when the other branches take a remainder by its
        // size.
        if (live.size() < 8 || action < 4) {
            const AABB box = randomBox();
            const int id = tree.CreateProxy(box, nullptr);
            ASSERT_FALSE(live.contains(id));
            live[id] = box;
            order.push_back(id);
        } else if (action < 8) {
            const int id = order[rng.Next() % order.size()];
            const AABB old = live[id];
            // Up to one unit per axis, about ten margins, so some moves stay inside the fat box
            // and others leave it.
            const FPVector2 d(Raw(rng.Range(-65536, 65536)), Raw(rng.Range(-65536, 65536)));
            const AABB box(old.LowerBound + d, old.UpperBound + d);
            const AABB fatBefore = tree.GetFatAABB(id);
            const bool moved = tree.MoveProxy(id, box, d);
            if (!moved) {
                // When the call reports no move, the stored box has to be exactly what it was.
                ASSERT_EQ(tree.GetFatAABB(id), fatBefore);
            }
            // Holds after either outcome, and the queries depend on it: a tight box sticking out
            // of its fat box could be missed.
            ASSERT_TRUE(tree.GetFatAABB(id).Contains(box));
            live[id] = box;
        } else {
            const std::size_t k = rng.Next() % order.size();
            const int id = order[k];
            tree.DestroyProxy(id);
            live.erase(id);
            // Removing by position keeps order and live holding the same ids.
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(k));
        }
        ASSERT_NO_THROW(tree.ValidateStructure()) << "step " << step;
        if (step % 50 == 0) checkQueries();
        if (step == 1500) {
            // Rebuilding replaces only the internal nodes. The proxy ids stay valid, so live and
            // order are used on unchanged.
            tree.RebuildBottomUp();
            ASSERT_NO_THROW(tree.ValidateStructure());
            checkQueries();
        }
        if (step == 2000) {
            const FPVector2 origin(FP(7), FP(-11));
            tree.ShiftOrigin(origin);
            // The tight boxes have to shift by the same origin as the tree; otherwise later moves
            // would start from the wrong place.
            for (auto& [id, box] : live) box = AABB(box.LowerBound - origin, box.UpperBound - origin);
            ASSERT_NO_THROW(tree.ValidateStructure());
            checkQueries();
        }
    }
    // Creation outweighs removal by about two steps in ten, so the tree must have grown well past
    // its first capacity; a small count would mean the checks ran on little more than a trivial
    // tree.
    EXPECT_GT(live.size(), 100u);
}
