/*
 * Checks the circle, edge and chain shapes on their own: point tests, ray casts, bounding boxes,
 * mass data and cloning, plus the way a chain hands out its child edges. Most expected values are
 * exact fixed-point numbers, chosen so that they can be worked out by hand. A chain stores a
 * vertex list and two outer ghost vertices, and child i joins vertices i and i + 1. Its ray casts
 * and boxes work on one such child, so the later tests concentrate on child indices, vertex counts
 * and what remains after a rejected call.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "physics/collision/ChainShape.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/common/Settings.h"
#include "platform/corelib/Exceptions.h"

using namespace physics;

namespace {

// Takes the stored integer, where 65536 stands for one unit; 32768 is therefore 0.5.
FP Raw(std::int64_t r) { return FP::FromRaw(r); }
FPVector2 V(std::int64_t x, std::int64_t y) { return {Raw(x), Raw(y)}; }
// Whole units.
FPVector2 U(int x, int y) { return {FP(x), FP(y)}; }

// The sine comes before the cosine, so (0, 1) means no rotation.
const Transform Identity(FPVector2::Zero, Rotation(FP::Zero, FP::One));
// A quarter turn counter-clockwise, exact in raw values.
const Rotation QuarterTurn(FP::One, FP::Zero);

RayCastInput Ray(FPVector2 p1, FPVector2 p2, FP maxFraction = FP::One) { return {p1, p2, maxFraction}; }

} // namespace

TEST(ShapeKinds, ConstructorsSetKindAndDefaultRadius) {
    EXPECT_EQ(CircleShape().ShapeType(), ShapeType::Circle);
    EXPECT_EQ(EdgeShape().ShapeType(), ShapeType::Edge);
    EXPECT_EQ(ChainShape().ShapeType(), ShapeType::Chain);
    EXPECT_EQ(static_cast<int>(ShapeType::TypeCount), 4);
    EXPECT_EQ(CircleShape().Radius, FP::Zero);
    EXPECT_EQ(EdgeShape().Radius, Settings::PolygonRadius);
    EXPECT_EQ(ChainShape().Radius, Settings::PolygonRadius);
}

TEST(CircleShape, TestPointIncludesBoundaryAndFollowsTransform) {
    CircleShape circle;
    circle.Radius = FP(1);
    circle.Position = U(1, 0);
    // The quarter turn carries the local centre (1, 0) to (0, 1); then shift by (2, 0).
    const Transform xf(U(2, 0), QuarterTurn);
    EXPECT_TRUE(circle.TestPoint(xf, U(2, 1)));
    EXPECT_TRUE(circle.TestPoint(xf, U(2, 2)));   // on the boundary
    // One raw unit beyond the boundary point tested above, the smallest step that can fall
    // outside.
    EXPECT_FALSE(circle.TestPoint(xf, V(2 * 65536, 2 * 65536 + 1)));
    EXPECT_FALSE(circle.TestPoint(xf, U(3, 0)));  // the centre had the rotation been ignored
}

TEST(CircleShape, RayCastHitAndMisses) {
    CircleShape circle;
    circle.Radius = FP(1);
    RayCastOutput out;

    ASSERT_TRUE(circle.RayCast(out, Ray(U(-2, 0), U(2, 0)), Identity, 0));
    // The ray is 4 units long and meets the circle at x = -1, one unit from its start: 1/4 is
    // 16384 raw.
    EXPECT_EQ(out.Fraction.RawValue, 16384);
    EXPECT_EQ(out.Normal, U(-1, 0));

    // The limit of 16000 in the third case is just short of the 16384 at which the same ray hits.
    // A ray that starts inside the circle counts as a miss too.
    struct Case {
        const char* name;
        RayCastInput input;
    } misses[] = {
        {"starts inside", Ray(U(0, 0), U(2, 0))},
        {"zero length", Ray(U(-2, 0), U(-2, 0))},
        {"beyond max fraction", Ray(U(-2, 0), U(2, 0), Raw(16000))},
        {"passes by", Ray(U(-2, 2), U(2, 2))},
        {"points away", Ray(U(-2, 0), U(-4, 0))},
    };
    for (const Case& c : misses) {
        // Any value other than zero will do; it shows that a miss resets the fraction and does not
        // leave the old one behind.
        out.Fraction = FP(7);
        EXPECT_FALSE(circle.RayCast(out, c.input, Identity, 0)) << c.name;
        EXPECT_EQ(out.Fraction, FP::Zero) << c.name;
        EXPECT_EQ(out.Normal, FPVector2::Zero) << c.name;
    }
}

TEST(CircleShape, AABBAndMass) {
    CircleShape circle;
    circle.Radius = FP(1);
    AABB box;
    circle.Position = U(1, 0);
    circle.ComputeAABB(box, Transform(U(2, 0), QuarterTurn), 0);
    // The centre (1, 0) turns to (0, 1) and shifts to (2, 1); one radius each way gives these
    // corners.
    EXPECT_EQ(box.LowerBound, U(1, 0));
    EXPECT_EQ(box.UpperBound, U(3, 2));

    circle.Position = FPVector2::Zero;
    MassData md;
    circle.ComputeMass(md, FP(1));
    // Pi * r² * density with r = 1 is pi, or 205887 in raw units. The inertia of a disc about its
    // centre is half of mass * r², and the odd raw value halves to 102943 with the remainder
    // dropped.
    EXPECT_EQ(md.Mass.RawValue, 205887);
    EXPECT_EQ(md.Center, FPVector2::Zero);
    EXPECT_EQ(md.RotationInertia.RawValue, 102943);

    // Inertia is about the shape origin: the offset adds Mass·|Position|².
    circle.Position = U(0, 2);
    circle.ComputeMass(md, FP(1));
    EXPECT_EQ(md.Center, U(0, 2));
    // The raw 32768 is the disc's own r² / 2, and 4 is the squared distance of (0, 2) from the
    // origin.
    EXPECT_EQ(md.RotationInertia, md.Mass * (Raw(32768) + FP(4)));
}

TEST(CircleShape, CloneKeepsRadius) {
    CircleShape circle;
    circle.Radius = FP(3);
    circle.Position = U(1, 2);
    auto clone = circle.Clone();
    ASSERT_EQ(clone->ShapeType(), ShapeType::Circle);
    auto* c = static_cast<CircleShape*>(clone.get());
    EXPECT_EQ(c->Radius, FP(3));
    EXPECT_EQ(c->Position, U(1, 2));
    circle.Position = U(5, 5);
    EXPECT_EQ(c->Position, U(1, 2));
}

TEST(EdgeShape, RayCastSidesAndMisses) {
    EdgeShape edge;
    edge.SetTwoSided(U(0, 0), U(1, 0));
    RayCastOutput out;

    // From the normal's side (normal (0, −1) before rotation).
    ASSERT_TRUE(edge.RayCast(out, Ray(V(32768, -65536), V(32768, 65536)), Identity, 0));
    // The ray runs from y = -1 to y = 1 and meets the edge at y = 0, halfway along.
    EXPECT_EQ(out.Fraction.RawValue, 32768);
    EXPECT_EQ(out.Normal, U(0, -1));

    // From the back: a two-sided edge faces the ray, a one-sided one lets it pass.
    const RayCastInput back = Ray(V(32768, 65536), V(32768, -65536));
    ASSERT_TRUE(edge.RayCast(out, back, Identity, 0));
    EXPECT_EQ(out.Fraction.RawValue, 32768);
    EXPECT_EQ(out.Normal, U(0, 1));
    EdgeShape oneSided;
    oneSided.SetOneSided(U(-1, 0), U(0, 0), U(1, 0), U(2, 0));
    EXPECT_FALSE(oneSided.RayCast(out, back, Identity, 0));
    EXPECT_TRUE(oneSided.RayCast(out, Ray(V(32768, -65536), V(32768, 65536)), Identity, 0));

    // The ray that stops short would hit at 32768 but may only go to 30000. The two that cross the
    // line beside the segment meet it at x = -1 and x = 2, outside the range 0 to 1, so testing
    // against the infinite line alone would accept them.
    struct Case {
        const char* name;
        RayCastInput input;
    } misses[] = {
        {"parallel", Ray(U(-1, -1), U(2, -1))},
        {"crosses the line before the segment", Ray(U(-1, -1), U(-1, 1))},
        {"crosses the line after the segment", Ray(U(2, -1), U(2, 1))},
        {"stops short", Ray(V(32768, -65536), V(32768, 65536), Raw(30000))},
        {"moves away", Ray(V(32768, -65536), V(32768, -131072))},
    };
    for (const Case& c : misses) {
        EXPECT_FALSE(edge.RayCast(out, c.input, Identity, 0)) << c.name;
        EXPECT_EQ(out.Fraction, FP::Zero) << c.name;
    }
}

TEST(EdgeShape, RayCastRotatesTheNormal) {
    EdgeShape edge;
    edge.SetTwoSided(U(0, 0), U(1, 0));
    // The quarter turn makes the edge run from (0,0) to (0,1), its normal (1, 0).
    const Transform xf(FPVector2::Zero, QuarterTurn);
    RayCastOutput out;
    ASSERT_TRUE(edge.RayCast(out, Ray(V(65536, 32768), V(-65536, 32768)), xf, 0));
    EXPECT_EQ(out.Fraction.RawValue, 32768);
    EXPECT_EQ(out.Normal, U(1, 0));
}

TEST(EdgeShape, SettersAABBMassAndClone) {
    EdgeShape edge;
    edge.SetOneSided(U(-1, 0), U(0, 0), U(2, 1), U(3, 1));
    EXPECT_TRUE(edge.OneSided);
    // Turning an edge two-sided clears the flag but not the ghost vertices, so they may hold old
    // values and mean something only while OneSided is set.
    edge.SetTwoSided(U(2, 2), U(0, -2));
    EXPECT_FALSE(edge.OneSided);
    EXPECT_EQ(edge.Vertex0, U(-1, 0));  // ghosts kept
    EXPECT_EQ(edge.Vertex3, U(3, 1));

    AABB box;
    edge.ComputeAABB(box, Transform(U(1, 0), Rotation(FP::Zero, FP::One)), 0);
    const FPVector2 r(Settings::PolygonRadius, Settings::PolygonRadius);
    // The vertices move to (3, 2) and (1, -2). The first is the larger on both axes, so the box
    // has to take the minimum and maximum per axis and not trust the vertex order.
    EXPECT_EQ(box.LowerBound, U(1, -2) - r);
    EXPECT_EQ(box.UpperBound, U(3, 2) + r);

    MassData md;
    edge.ComputeMass(md, FP(5));
    EXPECT_EQ(md.Mass, FP::Zero);
    // An edge has no area, so the density has no effect, but the centre is still set to the
    // midpoint of (2, 2) and (0, -2).
    EXPECT_EQ(md.Center, U(1, 0));
    EXPECT_EQ(md.RotationInertia, FP::Zero);

    edge.Radius = FP(1);
    // The point is the midpoint of the edge and the radius is 1, yet the answer is false: an edge
    // has no inside.
    EXPECT_FALSE(edge.TestPoint(Identity, U(1, 0)));
    auto clone = edge.Clone();
    auto* e = static_cast<EdgeShape*>(clone.get());
    // The radius of 1 set above is not carried over. Unlike a circle's clone, an edge's clone goes
    // back to the default radius.
    EXPECT_EQ(e->Radius, Settings::PolygonRadius);
    EXPECT_EQ(e->Vertex0, U(-1, 0));
    EXPECT_EQ(e->Vertex1, U(2, 2));
    EXPECT_EQ(e->Vertex2, U(0, -2));
    EXPECT_EQ(e->Vertex3, U(3, 1));
    EXPECT_FALSE(e->OneSided);
}

namespace {
const std::array<FPVector2, 4> Square = {U(0, 0), U(1, 0), U(1, 1), U(0, 1)};  // A, B, C, D

// The edge starts with vertices at (9, 9) and as two-sided, so the checks on its end points and on
// OneSided pass only if GetChildEdge writes them.
void ExpectEdge(const ChainShape& chain, int index, FPVector2 v0, FPVector2 v1, FPVector2 v2, FPVector2 v3) {
    EdgeShape edge;
    edge.SetTwoSided(U(9, 9), U(9, 9));
    chain.GetChildEdge(edge, index);
    EXPECT_EQ(edge.Vertex0, v0) << "child " << index;
    EXPECT_EQ(edge.Vertex1, v1) << "child " << index;
    EXPECT_EQ(edge.Vertex2, v2) << "child " << index;
    EXPECT_EQ(edge.Vertex3, v3) << "child " << index;
    EXPECT_TRUE(edge.OneSided);
    EXPECT_EQ(edge.Radius, chain.Radius);
}
} // namespace

TEST(ChainShape, LoopChildrenAndGhosts) {
    ChainShape chain;
    chain.Radius = FP(1);
    chain.CreateLoop(Square);  // count defaults to the span's length
    // The loop closes by storing its first vertex again at the end: 4 points become 5 vertices
    // and, with one child between neighbours, 4 children. The ghosts wrap around, so D comes
    // before A and B follows the closing A.
    EXPECT_EQ(chain.Count, 5);
    ASSERT_EQ(chain.Vertices.size(), 5u);
    EXPECT_EQ(chain.Vertices[4], Square[0]);
    EXPECT_EQ(chain.GetChildCount(), 4);
    EXPECT_EQ(chain.PrevVertex, Square[3]);
    EXPECT_EQ(chain.NextVertex, Square[1]);
    ExpectEdge(chain, 0, Square[3], Square[0], Square[1], Square[2]);
    // The closing child runs from D back to A, and its far ghost is B, taken from NextVertex
    // because the list ends at A.
    ExpectEdge(chain, 3, Square[2], Square[3], Square[0], Square[1]);
}

TEST(ChainShape, OpenChainGhosts) {
    ChainShape chain;
    const std::array<FPVector2, 3> pts = {U(0, 0), U(1, 0), U(2, 1)};
    chain.CreateChain(pts, 3, U(-1, 0), U(3, 1));
    EXPECT_EQ(chain.Count, 3);
    EXPECT_EQ(chain.GetChildCount(), 2);
    ExpectEdge(chain, 0, U(-1, 0), pts[0], pts[1], pts[2]);
    // The last child has no vertex after it in the list, so its far ghost is the one passed to
    // CreateChain, just as the first child takes the near one.
    ExpectEdge(chain, 1, pts[0], pts[1], pts[2], U(3, 1));

    // Fewer than the span holds.
    chain.CreateChain(pts, 2, U(5, 5), U(6, 6));
    EXPECT_EQ(chain.Count, 2);
    EXPECT_EQ(chain.Vertices.size(), 2u);
    ExpectEdge(chain, 0, U(5, 5), pts[0], pts[1], U(6, 6));
}

TEST(ChainShape, EmptyAndClearedChainsHaveNoChildren) {
    ChainShape chain;
    // The child count is Count - 1, so an empty chain answers -1. A loop that runs while the index
    // is below it does nothing, but code that treats the result as a size has to allow for this.
    EXPECT_EQ(chain.GetChildCount(), -1);
    chain.CreateLoop(Square);
    chain.Clear();
    EXPECT_EQ(chain.GetChildCount(), -1);
    EXPECT_TRUE(chain.Vertices.empty());

    EdgeShape edge;
    RayCastOutput out;
    AABB box;
    EXPECT_THROW(chain.GetChildEdge(edge, 0), corelib::IndexOutOfRangeException);
    EXPECT_THROW(chain.RayCast(out, Ray(U(0, 0), U(1, 1)), Identity, 0), corelib::IndexOutOfRangeException);
    EXPECT_THROW(chain.ComputeAABB(box, Identity, 0), corelib::IndexOutOfRangeException);
    auto clone = chain.Clone();
    EXPECT_EQ(clone->GetChildCount(), -1);
}

TEST(ChainShape, ShortLoopIsIgnored) {
    ChainShape chain;
    chain.CreateLoop(Square);
    // Two points cannot enclose anything, so the call returns without raising and without touching
    // the chain: a filled one keeps its 5 vertices and a new one stays empty.
    chain.CreateLoop(Square, 2);
    EXPECT_EQ(chain.Count, 5);
    ChainShape fresh;
    fresh.CreateLoop(std::span<const FPVector2>(Square.data(), 2));
    EXPECT_EQ(fresh.Count, 0);
    EXPECT_TRUE(fresh.Vertices.empty());
}

TEST(ChainShape, BadCountsRaiseAndLeaveTheChainAsItWas) {
    ChainShape chain;
    chain.CreateLoop(Square);
    const std::vector<FPVector2> before = chain.Vertices;
    const std::array<FPVector2, 3> pts = {U(7, 0), U(8, 0), U(9, 0)};

    EXPECT_THROW(chain.CreateLoop(pts, 4), corelib::ArgumentException);
    // A negative count raises, even though a loop of 2 is quietly ignored. A count above the
    // span's length raises a different exception. Both checks have to come before the first write,
    // as the comparisons below expect the old loop to be intact.
    EXPECT_THROW(chain.CreateLoop(pts, -2), corelib::ArgumentOutOfRangeException);
    EXPECT_THROW(chain.CreateChain(pts, 4, U(0, 0), U(0, 0)), corelib::ArgumentException);
    EXPECT_THROW(chain.CreateChain(pts, -1, U(0, 0), U(0, 0)), corelib::ArgumentOutOfRangeException);

    EXPECT_EQ(chain.Count, 5);
    EXPECT_EQ(chain.Vertices, before);
    EXPECT_EQ(chain.PrevVertex, Square[3]);
    EXPECT_EQ(chain.NextVertex, Square[1]);
}

TEST(ChainShape, ChildIndexOutsideRangeRaises) {
    ChainShape chain;
    chain.CreateLoop(Square);
    EdgeShape edge;
    RayCastOutput out;
    AABB box;
    // Valid children are 0 to 3. Index 4 is the closing vertex, which exists in the list but
    // starts no edge.
    for (int index : {-1, 4, 5}) {
        EXPECT_THROW(chain.GetChildEdge(edge, index), corelib::IndexOutOfRangeException) << index;
        EXPECT_THROW(chain.RayCast(out, Ray(U(0, 0), U(1, 1)), Identity, index), corelib::IndexOutOfRangeException)
            << index;
        EXPECT_THROW(chain.ComputeAABB(box, Identity, index), corelib::IndexOutOfRangeException) << index;
    }
    EXPECT_EQ(chain.Count, 5);

    // Count is a public field: a value that outruns the vertices must not read past them.
    chain.Count = 9;
    EXPECT_THROW(chain.GetChildEdge(edge, 6), corelib::IndexOutOfRangeException);
    // Child 5 would need vertices 5 and 6, while the list ends at 4.
    EXPECT_THROW(chain.ComputeAABB(box, Identity, 5), corelib::IndexOutOfRangeException);
    // Both end points, 3 and 4, exist. With Count at 9 this child no longer looks like the last
    // one, so its far ghost is read from the list and not from NextVertex.
    EXPECT_THROW(chain.GetChildEdge(edge, 3), corelib::IndexOutOfRangeException);  // reads Vertices[5]
}

TEST(ChainShape, RayCastAndAABBPerChild) {
    ChainShape chain;
    chain.Radius = FP(1);
    chain.CreateLoop(Square);
    RayCastOutput out;
    // Child 1 runs from (1,0) to (1,1); its children are two-sided for ray casts.
    ASSERT_TRUE(chain.RayCast(out, Ray(V(2 * 65536, 32768), V(0, 32768)), Identity, 1));
    EXPECT_EQ(out.Fraction.RawValue, 32768);
    EXPECT_EQ(out.Normal, U(1, 0));
    // This ray starts inside the square and hits the same edge from the other side, so the normal
    // turns to face it.
    ASSERT_TRUE(chain.RayCast(out, Ray(V(32768, 32768), V(2 * 65536, 32768)), Identity, 1));
    EXPECT_EQ(out.Normal, U(-1, 0));
    // Child 0 lies along y = 0, parallel to the ray, so only the child asked for is tested and not
    // the whole chain.
    EXPECT_FALSE(chain.RayCast(out, Ray(V(2 * 65536, 32768), V(0, 32768)), Identity, 0));

    AABB box;
    chain.ComputeAABB(box, Transform(U(10, 0), Rotation(FP::Zero, FP::One)), 2);  // (1,1) to (0,1)
    // The shifted child runs from (11, 1) to (10, 1), and the chain's radius of 1 is added on
    // every side.
    EXPECT_EQ(box.LowerBound, U(9, 0));
    EXPECT_EQ(box.UpperBound, U(12, 2));

    MassData md;
    // Set beforehand to show that ComputeMass clears old values, since a chain has no mass.
    md.Mass = FP(1);
    chain.ComputeMass(md, FP(1));
    EXPECT_EQ(md, MassData{});
    EXPECT_FALSE(chain.TestPoint(Identity, V(32768, 32768)));
}

TEST(ChainShape, CloneCopiesVerticesWithDefaultRadius) {
    ChainShape chain;
    chain.Radius = FP(2);
    chain.CreateChain(Square, 4, U(-1, -1), U(2, 2));
    auto clone = chain.Clone();
    auto* c = static_cast<ChainShape*>(clone.get());
    EXPECT_EQ(c->Radius, Settings::PolygonRadius);
    EXPECT_EQ(c->Count, 4);
    EXPECT_EQ(c->Vertices, chain.Vertices);
    EXPECT_EQ(c->PrevVertex, U(-1, -1));
    EXPECT_EQ(c->NextVertex, U(2, 2));
    chain.Clear();
    EXPECT_EQ(c->Vertices.size(), 4u);
}

TEST(ChainShape, CreateFromItsOwnVertices) {
    ChainShape chain;
    chain.CreateChain(Square, 4, U(0, 0), U(0, 0));
    // The span passed in views the very vector that is being replaced. The new vertices have to be
    // copied out before the old ones are cleared or reallocated, or the call would read freed or
    // overwritten memory.
    chain.CreateChain(chain.Vertices, 3, U(0, 0), U(0, 0));
    EXPECT_EQ(chain.Vertices, std::vector<FPVector2>(Square.begin(), Square.begin() + 3));
    chain.CreateLoop(chain.Vertices);
    EXPECT_EQ(chain.Count, 4);
    // The three remaining vertices gain a closing copy of the first, which makes four.
    EXPECT_EQ(chain.Vertices[3], Square[0]);
}
