/*
 * Drives the broad phase with unit boxes and checks which pairs an update reports, how often and
 * in what order. World gives the broad phase the address of a Proxy as user data; the pair
 * callback casts it back and reads the id, so results compare as pairs of ids. Creating a proxy,
 * moving it out of its fat box or touching it puts it in the move buffer, and the next update
 * queries what is there and leaves the buffer empty. Coordinates are raw fixed-point values, 65536
 * to the unit.
 */
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "physics/collision/BroadPhase.h"
#include "platform/corelib/Exceptions.h"

namespace physics {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of Pair.
// Failures then print ids instead of raw bytes.
void PrintTo(const Pair& p, std::ostream* os) { *os << "(" << p.ProxyIdA << "," << p.ProxyIdB << ")"; }
} // namespace physics

using namespace physics;

namespace {

constexpr std::int64_t R = 6553;  // fat margin, raw
constexpr std::int64_t One = 65536;

FP Raw(std::int64_t r) { return FP::FromRaw(r); }
// The corners are taken as given, without sorting, so the lower one must come first.
AABB RawBox(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    return {FPVector2(Raw(x0), Raw(y0)), FPVector2(Raw(x1), Raw(y1))};
}
AABB UnitBoxAt(std::int64_t x, std::int64_t y) { return RawBox(x, y, x + One, y + One); }

// User data that knows its proxy id, so that reported pairs read as ids.
struct Proxy {
    // Stays -1 until World::Create learns the id, because the address is handed over before the id
    // exists.
    int id = -1;
};

class Recorder final : public IAddPairCallback {
public:
    std::vector<Pair> pairs;
    // The casts hold only for user data that World::Create registered.
    void AddPairCallback(void* proxyUserDataA, void* proxyUserDataB) override {
        pairs.push_back({static_cast<Proxy*>(proxyUserDataA)->id, static_cast<Proxy*>(proxyUserDataB)->id});
    }
};

struct World {
    BroadPhase broadPhase;
    // The broad phase keeps pointers to these elements. A deque leaves existing elements in place
    // when it grows at the end; a vector could move them and leave those pointers dangling.
    std::deque<Proxy> proxies;
    std::vector<AABB> boxes;  // by proxy id

    int Create(const AABB& box) {
        proxies.emplace_back();
        const int id = broadPhase.CreateProxy(box, &proxies.back());
        proxies.back().id = id;
        // Ids can have gaps, since the tree's inner nodes take numbers from the same range, so the
        // vector grows to the id and not by one.
        if (boxes.size() <= static_cast<std::size_t>(id)) boxes.resize(static_cast<std::size_t>(id) + 1);
        boxes[static_cast<std::size_t>(id)] = box;
        return id;
    }
    // Moves the tight box by (dx, dy) raw with that displacement.
    void Move(int id, std::int64_t dx, std::int64_t dy) {
        AABB& box = boxes[static_cast<std::size_t>(id)];
        const FPVector2 d(Raw(dx), Raw(dy));
        // The new position is stored, so a second move starts where the first ended.
        box = AABB(box.LowerBound + d, box.UpperBound + d);
        broadPhase.MoveProxy(id, box, d);
    }
    // Two overlapping pairs far apart, (p0, p1) and (p2, p3).
    std::array<int, 4> TwoPairsApart() {
        // A braced list is evaluated from left to right, so the proxies are created in the order
        // p0 to p3. The 100 units between the pairs keep them from overlapping each other.
        return {Create(UnitBoxAt(0, 0)), Create(UnitBoxAt(One / 2, 0)), Create(UnitBoxAt(100 * One, 0)),
                Create(UnitBoxAt(100 * One + One / 2, 0))};
    }
    std::vector<Pair> Update() {
        Recorder recorder;
        broadPhase.UpdatePairs(recorder);
        return recorder.pairs;
    }
};

} // namespace

TEST(BroadPhase, NewOverlappingProxiesAreReportedOnceSmallerIdFirst) {
    World w;
    const int a = w.Create(UnitBoxAt(0, 0));
    // The tight boxes share just an edge, while the fat boxes overlap by twice the margin. Both
    // proxies are new and both are queried, yet the pair must come once.
    const int b = w.Create(UnitBoxAt(One, 0));
    w.Create(UnitBoxAt(10 * One, 0));
    EXPECT_EQ(w.broadPhase.GetProxyCount(), 3);
    EXPECT_EQ(w.Update(), (std::vector<Pair>{{a, b}}));
    EXPECT_TRUE(w.Update().empty());
}

TEST(BroadPhase, PairReportsFollowWhatWasMovedOrTouched) {
    enum Action { Move, Touch };
    struct Case {
        std::string name;
        std::vector<std::pair<int, Action>> actions;  // 0 = smaller id, 1 = larger id, in buffer order
        std::size_t reports;
    };
    // The counts fit one rule: each buffer entry reports the overlap, but an entry of the smaller
    // id leaves it out when the larger one has moved, as the larger one's entry will report it. A
    // touch does not count as a move. So two moves give 1, two touches give 2, and a moved smaller
    // with a touched larger gives 2.
    const std::vector<Case> cases = {
        {"both moved", {{0, Move}, {1, Move}}, 1},
        {"larger moved first", {{1, Move}, {0, Move}}, 1},
        {"smaller moved", {{0, Move}}, 1},
        {"larger moved", {{1, Move}}, 1},
        {"both touched", {{0, Touch}, {1, Touch}}, 2},
        {"moved smaller, touched larger", {{0, Move}, {1, Touch}}, 2},
        {"touched smaller, moved larger", {{0, Touch}, {1, Move}}, 1},
        {"moved twice", {{0, Move}, {0, Move}}, 2},
        {"moved and touched", {{0, Move}, {0, Touch}}, 2},
        {"touched once", {{1, Touch}}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        World w;
        const int ids[2] = {w.Create(UnitBoxAt(0, 0)), w.Create(UnitBoxAt(One, 0))};
        w.Create(UnitBoxAt(10 * One, 0));
        // Empties the buffer of the entries made by creation, which would otherwise add to the
        // counts.
        ASSERT_EQ(w.Update().size(), 1u);
        for (const auto& [which, action] : k.actions) {
            // Half a unit up leaves the fat box but keeps the overlap.
            if (action == Move) {
                w.Move(ids[which], 0, One / 2);
            } else {
                w.broadPhase.TouchProxy(ids[which]);
            }
        }
        EXPECT_EQ(w.Update(), std::vector<Pair>(k.reports, Pair{ids[0], ids[1]}));
    }
}

TEST(BroadPhase, MovesInsideTheFatBoxAndDestroyedProxiesLeaveNoTrace) {
    World w;
    const int a = w.Create(UnitBoxAt(0, 0));
    w.Create(UnitBoxAt(One, 0));
    ASSERT_EQ(w.Update().size(), 1u);

    // Half the margin keeps the tight box inside its fat box, so the move puts nothing in the
    // buffer.
    w.Move(a, R / 2, 0);
    EXPECT_TRUE(w.Update().empty());

    // Created, touched and destroyed before the update: never queried.
    const int c = w.Create(UnitBoxAt(0, One / 2));
    w.broadPhase.TouchProxy(c);
    // The proxy is in the buffer twice by now, from creation and from the touch; destroying it has
    // to clear both entries.
    w.broadPhase.DestroyProxy(c);
    EXPECT_EQ(w.broadPhase.GetProxyCount(), 2);
    EXPECT_TRUE(w.Update().empty());
}

TEST(BroadPhase, PairsArriveInMoveBufferOrder) {
    World w;
    const auto [p0, p1, p2, p3] = w.TwoPairsApart();
    ASSERT_EQ(w.Update().size(), 2u);
    // The larger ids are touched first, so the expected order is the reverse of the id order.
    // Inside a pair the smaller id still leads.
    w.broadPhase.TouchProxy(p3);
    w.broadPhase.TouchProxy(p0);
    EXPECT_EQ(w.Update(), (std::vector<Pair>{{p2, p3}, {p0, p1}}));
}

// A pair callback may touch proxies (a contact filter that changes a filter):
// the update goes on with the pairs it found, and the touched proxies are
// paired at the next one, in the order touched, however many there are.
TEST(BroadPhase, ProxiesTouchedByThePairCallbackArePairedAtTheNextUpdate) {
    World w;
    const auto [p0, p1, p2, p3] = w.TwoPairsApart();

    struct Toucher final : IAddPairCallback {
        BroadPhase* broadPhase = nullptr;
        std::vector<int> touches;
        std::vector<Pair> pairs;
        void AddPairCallback(void* a, void* b) override {
            pairs.push_back({static_cast<Proxy*>(a)->id, static_cast<Proxy*>(b)->id});
            // All touches happen during the first reported pair. Clearing the list afterwards
            // keeps the second pair from touching again.
            for (const int id : touches) broadPhase->TouchProxy(id);
            touches.clear();
        }
    } toucher;
    toucher.broadPhase = &w.broadPhase;
    // More than the move buffer's first capacity, so that it grows meanwhile.
    for (int i = 0; i < 12; ++i) toucher.touches.insert(toucher.touches.end(), {p3, p0});
    w.broadPhase.UpdatePairs(toucher);
    // The second pair must still arrive although the buffer was written to, and grew, between the
    // two.
    EXPECT_EQ(toucher.pairs, (std::vector<Pair>{{p0, p1}, {p2, p3}}));

    std::vector<Pair> again;
    // The 24 touches are 24 entries, not merged per proxy, and each reports its pair: p3 finds
    // (p2, p3), p0 finds (p0, p1), twelve times over.
    for (int i = 0; i < 12; ++i) again.insert(again.end(), {{p2, p3}, {p0, p1}});
    EXPECT_EQ(w.Update(), again);
    EXPECT_TRUE(w.Update().empty());
}

TEST(BroadPhase, ManyProxiesGrowBothBuffersAndPairEachOnce) {
    World w;
    std::vector<int> ids;
    // Neighbours are 1/64 of a unit apart, so the last box starts at 39/64, still inside the
    // first. All 40 overlap one another, which gives 40 * 39 / 2 = 780 pairs.
    for (int i = 0; i < 40; ++i) ids.push_back(w.Create(UnitBoxAt(i * One / 64, 0)));
    const std::vector<Pair> pairs = w.Update();
    EXPECT_EQ(pairs.size(), 40u * 39u / 2u);
    std::set<std::pair<int, int>> unique;
    for (const Pair& p : pairs) {
        EXPECT_LT(p.ProxyIdA, p.ProxyIdB);
        unique.insert({p.ProxyIdA, p.ProxyIdB});
    }
    EXPECT_EQ(unique.size(), pairs.size());

    // Touching all of them reports every pair twice.
    for (const int id : ids) w.broadPhase.TouchProxy(id);
    EXPECT_EQ(w.Update().size(), 40u * 39u);
}

TEST(BroadPhase, TestOverlapCountsSharedEdges) {
    World w;
    const int a = w.Create(UnitBoxAt(0, 0));
    // The fat boxes meet exactly: the first ends at One + R, and this one starts at One + 2R - R,
    // the same value. One raw unit more, as for the box above, separates them.
    const int touching = w.Create(UnitBoxAt(One + 2 * R, 0));
    const int apart = w.Create(UnitBoxAt(One + 2 * R + 1, 5 * One));
    const int above = w.Create(UnitBoxAt(0, One + 2 * R + 1));
    EXPECT_TRUE(w.broadPhase.TestOverlap(a, touching));
    EXPECT_TRUE(w.broadPhase.TestOverlap(touching, a));
    EXPECT_FALSE(w.broadPhase.TestOverlap(a, apart));
    EXPECT_FALSE(w.broadPhase.TestOverlap(a, above));
    EXPECT_TRUE(w.broadPhase.TestOverlap(a, a));
}

TEST(BroadPhase, PassesQueriesStatisticsAndOriginShiftsToItsTree) {
    World w;
    const int a = w.Create(UnitBoxAt(0, 0));
    w.Create(UnitBoxAt(4 * One, 0));
    // Two leaves under one root: height 1, and both sides equally deep.
    EXPECT_EQ(w.broadPhase.GetTreeHeight(), 1);
    EXPECT_EQ(w.broadPhase.GetTreeBalance(), 0);
    EXPECT_GT(w.broadPhase.GetTreeQuality(), FP::One);

    struct Collect final : ITreeQueryCallback {
        std::vector<int> ids;
        bool QueryCallback(int proxyId) override {
            ids.push_back(proxyId);
            return true;
        }
    } collect;
    w.broadPhase.Query(collect, UnitBoxAt(0, 0));
    EXPECT_EQ(collect.ids, std::vector<int>{a});
    EXPECT_EQ(w.broadPhase.GetUserData(a), &w.proxies[0]);

    w.broadPhase.ShiftOrigin(FPVector2(FP(1), FP(2)));
    // The new origin is subtracted. In x the fat box ran from -R to One + R and now runs from -One
    // - R to R; in y two units come off, so the top is One + R - 2 One = -One + R.
    EXPECT_EQ(w.broadPhase.GetFatAABB(a), RawBox(-One - R, -2 * One - R, R, -One + R));
}

TEST(BroadPhase, BadProxyIdsRaiseArgumentErrorsAndChangeNothing) {
    World w;
    const int a = w.Create(UnitBoxAt(0, 0));
    const int b = w.Create(UnitBoxAt(One, 0));
    ASSERT_EQ(w.Update().size(), 1u);
    // The two leaves have ids 0 and 1, and the node joining them took 2. It lies within the tree's
    // range but is not a proxy.
    const int internal = 2;
    const int gone = w.Create(UnitBoxAt(50 * One, 0));
    w.broadPhase.DestroyProxy(gone);

    const std::vector<std::function<void(int)>> operations = {
        [&](int id) { w.broadPhase.DestroyProxy(id); },
        [&](int id) { w.broadPhase.TouchProxy(id); },
        [&](int id) { w.broadPhase.MoveProxy(id, UnitBoxAt(0, 0), FPVector2()); },
        [&](int id) { (void)w.broadPhase.GetFatAABB(id); },
        [&](int id) { (void)w.broadPhase.GetUserData(id); },
        [&](int id) { (void)w.broadPhase.TestOverlap(a, id); },
        [&](int id) { (void)w.broadPhase.TestOverlap(id, b); },
    };
    // Covers an id below the range, one that was never handed out, an inner node and a proxy
    // already destroyed.
    for (const int id : {-1, 16, internal, gone}) {
        for (std::size_t op = 0; op < operations.size(); ++op) {
            SCOPED_TRACE(testing::Message() << "id " << id << " operation " << op);
            EXPECT_THROW(operations[op](id), corelib::ArgumentException);
        }
    }
    // After 28 refused calls, four ids times seven operations, the count and the empty buffer are
    // as before. The touch below then shows that the valid proxies still work.
    EXPECT_EQ(w.broadPhase.GetProxyCount(), 2);
    EXPECT_TRUE(w.Update().empty());
    w.broadPhase.TouchProxy(b);
    EXPECT_EQ(w.Update(), (std::vector<Pair>{{a, b}}));
}

TEST(BroadPhase, UpdateWithAnEmptyMoveBufferCallsNothing) {
    World w;
    EXPECT_TRUE(w.Update().empty());
    w.Create(UnitBoxAt(0, 0));
    // A lone new proxy is queried and its own box lies in the searched area, but it must not be
    // paired with itself.
    EXPECT_TRUE(w.Update().empty());
    EXPECT_TRUE(w.Update().empty());
}
