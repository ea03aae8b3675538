/*
 * Checks exact results of contact ids, segment clipping, point states, world manifolds and overlap
 * queries. Coordinates are often given as raw fixed-point integers, where 65536 is one unit, so
 * even rounding of the last bit can be compared for equality. Each test builds its inputs through
 * the small helpers below and shares only constants with the others, so the tests can run in any
 * order. Where a function must leave output alone, the test fills that output first with
 * recognisable values and checks that they survive the call.
 */
#include <gtest/gtest.h>

#include <array>

#include "physics/collision/ChainShape.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/GJkProfile.h"
#include "physics/collision/PolygonShape.h"
#include "physics/collision/WorldManifold.h"
#include "platform/corelib/Exceptions.h"

using namespace physics;

namespace {

using FeatureType = ContactFeature::FeatureType;

FP Raw(std::int64_t r) { return FP::FromRaw(r); }
FPVector2 V(std::int64_t x, std::int64_t y) { return {Raw(x), Raw(y)}; }
FPVector2 U(int x, int y) { return {FP(x), FP(y)}; }

// Rotation takes the sine before the cosine, so (0, 1) means no turn.
const Transform Identity(FPVector2::Zero, Rotation(FP::Zero, FP::One));
Transform At(FPVector2 p) { return Transform(p, Rotation(FP::Zero, FP::One)); }
// Sine 1 and cosine 0 turn (x, y) into (-y, x).
const Rotation QuarterTurn(FP::One, FP::Zero);

ClipVertex Clip(FPVector2 v, std::uint32_t key) {
    ClipVertex c;
    c.Vector = v;
    c.Id.SetKey(key);
    return c;
}

// Sets only ids and the count. The count doubles as the write index, so it must start at zero, and
// a manifold has room for two points, so pass at most two keys.
Manifold WithKeys(std::initializer_list<std::uint32_t> keys) {
    Manifold m;
    for (std::uint32_t key : keys) m.Points[m.PointCount++].Id.SetKey(key);
    return m;
}

} // namespace

TEST(ContactId, KeyPacksTheFourFeatureBytes) {
    ContactId id(ContactFeature(3, 5, FeatureType::Face, FeatureType::Vertex));
    // From the lowest byte up: IndexA, IndexB, TypeA, TypeB. Vertex is 0, so TypeB adds nothing
    // here; only the change to Face below shows its place in the top byte.
    EXPECT_EQ(id.Key(), 3u + (5u << 8) + (1u << 16));
    id.ContactFeature.TypeB = static_cast<std::uint8_t>(FeatureType::Face);
    EXPECT_EQ(id.Key(), 3u + (5u << 8) + (1u << 16) + (1u << 24));

    // Four different bytes, so that two swapped fields would show.
    id.SetKey(0x04030201u);
    EXPECT_EQ(id.ContactFeature.IndexA, 1);
    EXPECT_EQ(id.ContactFeature.IndexB, 2);
    EXPECT_EQ(id.ContactFeature.TypeA, 3);
    EXPECT_EQ(id.ContactFeature.TypeB, 4);
    // The key and the four feature bytes must share the same storage; a separate copy of the key
    // would make the id larger.
    EXPECT_EQ(sizeof(ContactId), 4u);
}

TEST(CollisionUtils, ToleranceConstants) {
    // Compared as a raw value because the fixed-point product below is rounded to whole raw units.
    EXPECT_EQ(CollisionUtils::k_tol.RawValue, 32);
    EXPECT_EQ(CollisionUtils::k_tol, FP::FromDecimal(0.1) * Settings::LinearSlop);
    EXPECT_EQ(CollisionUtils::k_relativeTol, FP::FromDecimal(0.98));
    EXPECT_EQ(CollisionUtils::k_absoluteTol.RawValue, 65);
    EXPECT_EQ(CollisionUtils::sinTol, FP::FromDecimal(0.1));
}

TEST(ClipSegmentToLine, KeepsThePartBehindTheLine) {
    // Line x = 1 with normal (1, 0): keeps x <= 1.
    const FPVector2 normal = U(1, 0);
    const FP offset = FP(1);
    // A vertex at distance 0 counts as behind. In the second case the distances are 0 and 2: the
    // first vertex is kept, but the signs are not opposite, so no intersection is added and the
    // count stays 1.
    struct Case {
        const char* name;
        FPVector2 a, b;
        int count;
    } cases[] = {
        {"both behind", U(-1, 0), U(0, 2), 2},
        {"one on the line, one in front", U(1, 0), U(3, 0), 1},
        {"both in front", U(2, 0), U(3, 1), 0},
        {"both on the line", U(1, 0), U(1, 5), 2},
    };
    for (const Case& c : cases) {
        const ClipVertex vIn[2] = {Clip(c.a, 11), Clip(c.b, 22)};
        // Key 99 marks a slot that the clip did not write.
        ClipVertex vOut[2] = {Clip(U(9, 9), 99), Clip(U(9, 9), 99)};
        ASSERT_EQ(CollisionUtils::ClipSegmentToLine(vOut, vIn, normal, offset, 7), c.count) << c.name;
        // Kept vertices are copied unchanged, in input order.
        int k = 0;
        // With normal (1, 0) and offset 1 the signed distance is x - 1, so this condition is the
        // clip's own keep rule.
        if (c.a.X <= FP(1)) {
            EXPECT_EQ(vOut[k].Vector, c.a) << c.name;
            EXPECT_EQ(vOut[k++].Id.Key(), 11u) << c.name;
        }
        if (c.b.X <= FP(1)) {
            EXPECT_EQ(vOut[k].Vector, c.b) << c.name;
            EXPECT_EQ(vOut[k++].Id.Key(), 22u) << c.name;
        }
        for (; k < 2; ++k) EXPECT_EQ(vOut[k].Id.Key(), 99u) << c.name;
    }
}

TEST(ClipSegmentToLine, CrossingSegmentGetsTheIntersectionWithAVertexFaceId) {
    const ClipVertex vIn[2] = {
        Clip(U(3, 2), ContactId(ContactFeature(4, 6, FeatureType::Face, FeatureType::Vertex)).Key()),
        Clip(U(-1, 2), ContactId(ContactFeature(4, 7, FeatureType::Face, FeatureType::Vertex)).Key())};
    ClipVertex vOut[2];
    // The distances are 2 and -2, so the cut lies at 2 / (2 + 2) = 0.5 along the segment: x = 3 +
    // 0.5 * (-1 - 3) = 1. The kept vertex is written first although it was the second input.
    ASSERT_EQ(CollisionUtils::ClipSegmentToLine(vOut, vIn, U(1, 0), FP(1), 0x1FF), 2);
    EXPECT_EQ(vOut[0].Vector, U(-1, 2));
    EXPECT_EQ(vOut[1].Vector, U(1, 2));
    // IndexA is the given vertex truncated to 8 bits; IndexB comes from the first input.
    EXPECT_EQ(vOut[1].Id.ContactFeature, ContactFeature(0xFF, 6, FeatureType::Vertex, FeatureType::Face));
}

TEST(ClipSegmentToLine, HugeDistancesOnTheSameSideAddNoThirdVertex) {
    // Both distances are raw -3·2^30: their product wraps to a negative value,
    // which must not be taken for opposite sides.
    const std::int64_t far = -3 * (std::int64_t{1} << 30);
    const ClipVertex vIn[2] = {Clip(V(far, 0), 1), Clip(V(far, 65536), 2)};
    // The guard sits right behind the two output slots, so a third vertex written by mistake would
    // overwrite it.
    struct {
        ClipVertex out[2];
        ClipVertex guard = Clip(U(5, 5), 77);
    } buffer;
    EXPECT_EQ(CollisionUtils::ClipSegmentToLine(buffer.out, vIn, U(1, 0), FP::Zero, 0), 2);
    EXPECT_EQ(buffer.out[0].Id.Key(), 1u);
    EXPECT_EQ(buffer.out[1].Id.Key(), 2u);
    EXPECT_EQ(buffer.guard.Id.Key(), 77u);
    EXPECT_EQ(buffer.guard.Vector, U(5, 5));
}

TEST(GetPointStates, MatchesPointsByKey) {
    const Manifold oldM = WithKeys({10, 20});
    const Manifold newM = WithKeys({20, 30});
    std::array<PointState, 2> s1{}, s2{};
    // Key 20 moves from index 1 to index 0 and still persists on both sides: matching goes by key,
    // not by position. Key 10 has no partner in the new manifold and key 30 none in the old one.
    CollisionUtils::GetPointStates(s1, s2, oldM, newM);
    EXPECT_EQ(s1[0], PointState::RemoveState);
    EXPECT_EQ(s1[1], PointState::PersistState);
    EXPECT_EQ(s2[0], PointState::PersistState);
    EXPECT_EQ(s2[1], PointState::AddState);

    // Points that do not exist are NullState, whatever the arrays held.
    std::array<PointState, 3> t1, t2;
    t1.fill(PointState::AddState);
    t2.fill(PointState::AddState);
    CollisionUtils::GetPointStates(t1, t2, WithKeys({}), WithKeys({5}));
    EXPECT_EQ(t1[0], PointState::NullState);
    EXPECT_EQ(t1[1], PointState::NullState);
    EXPECT_EQ(t2[0], PointState::AddState);
    EXPECT_EQ(t2[1], PointState::NullState);
    EXPECT_EQ(t1[2], PointState::AddState);  // beyond the two states: untouched
}

// Both argument orders are tried, so the length of each array must be checked before the first
// write to either. Every key of m matches itself, so a state written too early would differ from
// the AddState fill.
TEST(GetPointStates, ShortArraysRaiseBeforeAnythingIsWritten) {
    const Manifold m = WithKeys({1, 2});
    std::array<PointState, 2> ok;
    std::array<PointState, 1> shortArray;
    ok.fill(PointState::AddState);
    shortArray.fill(PointState::AddState);
    EXPECT_THROW(CollisionUtils::GetPointStates(ok, shortArray, m, m), corelib::IndexOutOfRangeException);
    EXPECT_EQ(ok[0], PointState::AddState);
    EXPECT_EQ(ok[1], PointState::AddState);
    EXPECT_EQ(shortArray[0], PointState::AddState);
    EXPECT_THROW(CollisionUtils::GetPointStates(shortArray, ok, m, m), corelib::IndexOutOfRangeException);
    EXPECT_EQ(ok[0], PointState::AddState);
    EXPECT_EQ(shortArray[0], PointState::AddState);
}

TEST(WorldManifold, CirclesNormalPointsFromAToB) {
    Manifold m;
    m.Type = ManifoldType::Circles;
    m.PointCount = 1;
    m.LocalPoint = FPVector2::Zero;
    m.Points[0].LocalPoint = FPVector2::Zero;
    const Transform xfA(U(1, 1), Rotation(FP::Zero, FP::One));
    const Transform xfB(U(1, 4), Rotation(FP::Zero, FP::One));

    WorldManifold wm;
    // The centres are 3 apart and the radii add up to 2, which leaves a separation of 1.
    wm.Initialize(m, xfA, FP(1), xfB, FP(1));
    EXPECT_EQ(wm.Normal, U(0, 1));
    EXPECT_EQ(wm.Points[0], V(65536, 163840));  // midway between (1, 2) and (1, 3)
    EXPECT_EQ(wm.Separations[0], FP(1));
}

TEST(WorldManifold, CoincidentCirclesKeepTheDefaultNormal) {
    Manifold m;
    m.Type = ManifoldType::Circles;
    m.PointCount = 1;
    const Transform xf(U(2, 3), Rotation(FP::Zero, FP::One));
    WorldManifold wm;
    // Equal centres give no direction to normalise, so the normal stays (1, 0). Along it the
    // surface points are x = 2 + 1 and x = 2 - 0.5, with midpoint 2.25, and the separation is 0 -
    // 1 - 0.5 = -1.5.
    wm.Initialize(m, xf, FP(1), xf, Raw(32768));
    EXPECT_EQ(wm.Normal, U(1, 0));
    EXPECT_EQ(wm.Separations[0], Raw(-98304));
    EXPECT_EQ(wm.Points[0], V(2 * 65536 + 16384, 3 * 65536));
}

TEST(WorldManifold, FaceAAndFaceB) {
    // A face at y = 1 of A (normal +y) and two points of B at depths 0.5 and -0.5.
    Manifold m;
    m.Type = ManifoldType::FaceA;
    m.PointCount = 2;
    m.LocalNormal = U(0, 1);
    m.LocalPoint = U(0, 1);
    m.Points[0].LocalPoint = V(-65536, 32768);
    m.Points[1].LocalPoint = V(65536, 98304);
    WorldManifold wm;
    // The two radii differ so that a mix-up or an omission changes the result. Point 0 lies at y =
    // 0.5, half a unit behind the face, and point 1 at y = 1.5, half a unit in front; both radii
    // are then subtracted from each.
    wm.Initialize(m, Identity, Raw(6554), Identity, Raw(3277));
    EXPECT_EQ(wm.Normal, U(0, 1));
    EXPECT_EQ(wm.Separations[0], Raw(-32768 - 6554 - 3277));
    EXPECT_EQ(wm.Separations[1], Raw(32768 - 6554 - 3277));

    // A face of B rotated a quarter turn (world normal -x at x = -1) and a point
    // of A half a unit behind it: the normal is turned to point from A to B.
    Manifold mb;
    mb.Type = ManifoldType::FaceB;
    mb.PointCount = 1;
    mb.LocalNormal = U(0, 1);
    mb.LocalPoint = U(0, 1);
    mb.Points[0].LocalPoint = V(-32768, 32768);
    const Transform xfB(U(0, 0), QuarterTurn);
    WorldManifold wmB;
    wmB.Initialize(mb, Identity, Raw(6554), xfB, Raw(3277));
    EXPECT_EQ(wmB.Normal, U(1, 0));
    EXPECT_EQ(wmB.Separations[0], Raw(-32768 - 6554 - 3277));
    // Midway between cA = -0.5 + rA and cB = -1 - rB (the half product rounds down).
    EXPECT_EQ(wmB.Points[0], V(-47514, 32768));
}

TEST(WorldManifold, NoPointOrUnknownTypeLeavesTheRecordAlone) {
    WorldManifold wm;
    wm.Normal = U(7, 7);
    wm.Points[0] = U(8, 8);
    wm.Separations[0] = FP(9);
    Manifold m;
    m.Type = ManifoldType::FaceA;
    m.PointCount = 0;
    // A count of zero must stop the call even though the type is valid; the second call has a
    // point but a type that matches no case. The record is checked after both.
    wm.Initialize(m, Identity, FP(1), Identity, FP(1));
    m.Type = static_cast<ManifoldType>(7);
    m.PointCount = 1;
    wm.Initialize(m, Identity, FP(1), Identity, FP(1));
    EXPECT_EQ(wm.Normal, U(7, 7));
    EXPECT_EQ(wm.Points[0], U(8, 8));
    EXPECT_EQ(wm.Separations[0], FP(9));
}

TEST(TestOverlap, BoxesThatTouchOverlap) {
    const AABB a(U(0, 0), U(1, 1));
    // The boxes share only the corner (1, 1), so bounds are inclusive. The four failing boxes
    // below each miss by one raw unit, on the right, top, left and bottom in turn.
    EXPECT_TRUE(CollisionUtils::TestOverlap(a, AABB(U(1, 1), U(2, 2))));
    EXPECT_TRUE(CollisionUtils::TestOverlap(a, AABB(V(-65536, 32768), V(32768, 65536 * 3))));
    EXPECT_FALSE(CollisionUtils::TestOverlap(a, AABB(V(65537, 0), U(2, 1))));
    EXPECT_FALSE(CollisionUtils::TestOverlap(a, AABB(V(0, 65537), U(1, 2))));
    EXPECT_FALSE(CollisionUtils::TestOverlap(a, AABB(U(-2, 0), V(-1, 65536))));
    EXPECT_FALSE(CollisionUtils::TestOverlap(a, AABB(U(0, -2), V(65536, -1))));
}

TEST(TestOverlap, ShapesCloserThanTenEpsilonsOverlap) {
    // Centres one unit apart; the radii leave a gap of 650 raw (ten epsilons)
    // or of 649.
    CircleShape a, b;
    a.Radius = Raw(32443);
    // The local centre cancels the body position, putting a at the world origin. Ignoring either
    // one would change the distance.
    a.Position = U(1, 0);
    const Transform xfA = At(U(-1, 0));
    const Transform xfB = At(U(1, 0));
    GJkProfile profile;

    b.Radius = Raw(32443);
    // The limit is strict: a gap of exactly 650 is no overlap, while 649 is.
    EXPECT_FALSE(CollisionUtils::TestOverlap(a, 0, b, 0, xfA, xfB, &profile));
    b.Radius = Raw(32444);
    EXPECT_TRUE(CollisionUtils::TestOverlap(a, 0, b, 0, xfA, xfB, &profile));
    // The profile adds up over both calls. Passing null instead, as below, must also work.
    EXPECT_EQ(profile.GjkCalls, 2);
    EXPECT_TRUE(CollisionUtils::TestOverlap(a, 0, b, 0, xfA, xfB, nullptr));

    // A polygon against a chain child, on the far side of a rotated body.
    PolygonShape box;
    box.SetAsBox(FP(1), FP(1));
    ChainShape chain;
    const FPVector2 vs[3] = {U(-5, 0), U(5, 0), U(5, 5)};
    chain.CreateChain(vs, 3, U(-6, 0), U(6, 6));
    // The box's bottom is 1308 raw above child 0, the sum of both skins of 654, so the gap left
    // after the radii is zero.
    EXPECT_TRUE(CollisionUtils::TestOverlap(box, 0, chain, 0, At(V(0, 65536 + 654 + 654)), At(U(0, 0)), nullptr));
    EXPECT_FALSE(CollisionUtils::TestOverlap(box, 0, chain, 0, At(U(0, 2)), At(U(0, 0)), nullptr));
    // The box rests on child 0 here, but child 1 is the upright segment at x = 5, four units from
    // the box's right side. Only the child asked for may count.
    EXPECT_FALSE(CollisionUtils::TestOverlap(box, 0, chain, 1, At(U(0, 1)), At(U(0, 0)), nullptr));
}
