/*
 * Checks how PolygonShape builds hulls and boxes, computes mass, answers point, ray and bounds
 * queries, validates and clones. Coordinates are made from exact fixed-point values, so most
 * expectations are equalities down to the last raw unit, rounding included. The two tests at the
 * end work from decimal sizes and compare with double arithmetic inside a tolerance instead. Tests
 * of a rejected input first give the polygon a valid box and take a snapshot, so that even a
 * partial write by the failing call shows up.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "physics/collision/PolygonShape.h"
#include "physics/common/Settings.h"
#include "platform/corelib/Exceptions.h"

using namespace physics;

namespace {

// One unit is 65536 raw, so Raw(1) is the smallest step the tests can probe.
FP Raw(std::int64_t r) { return FP::FromRaw(r); }
FPVector2 V(std::int64_t x, std::int64_t y) { return {Raw(x), Raw(y)}; }
FPVector2 U(int x, int y) { return {FP(x), FP(y)}; }
constexpr std::int64_t Half = 32768;

// Rotation takes sine, then cosine: (0, 1) is no turn and (1, 0) is a quarter turn. Giving both
// directly avoids the constructor from an angle, which can raise when there is no sine table.
const Transform Identity(FPVector2::Zero, Rotation(FP::Zero, FP::One));

// Stops at Count, so comparing the result with an expected list also checks the number of
// vertices.
std::vector<FPVector2> VerticesOf(const PolygonShape& p) {
    std::vector<FPVector2> out;
    for (int i = 0; i < p.Count; ++i) out.push_back(p.Vertices[i]);
    return out;
}

// Whole-state snapshot, including the entries beyond Count.
struct Snapshot {
    std::vector<FPVector2> vertices, normals;
    FPVector2 centroid;
    int count;
    // Radius is not captured, which lets the clone test compare snapshots although the radii
    // differ.
    explicit Snapshot(const PolygonShape& p) : centroid(p.Centroid), count(p.Count) {
        // Runs over all eight slots whatever Count says, so a stray write to an unused slot makes
        // two snapshots differ.
        for (int i = 0; i < 8; ++i) {
            vertices.push_back(p.Vertices[i]);
            normals.push_back(p.Normals[i]);
        }
    }
    bool operator==(const Snapshot&) const = default;
};

// Expects each edge turned a quarter turn clockwise, which points outward only for
// counter-clockwise winding. The bottom edge of a box from (-1, -1) to (1, -1) is (2, 0), which
// gives (0, -2) and then (0, -1). The equality is exact, so the shape's normals must round just as
// Normalize does.
void ExpectUnitOutwardNormals(const PolygonShape& p) {
    for (int i = 0; i < p.Count; ++i) {
        const FPVector2 e = p.Vertices[i + 1 < p.Count ? i + 1 : 0] - p.Vertices[i];
        EXPECT_EQ(p.Normals[i], FPVector2::Normalize(FPVector2(e.Y, -e.X))) << i;
    }
}

} // namespace

TEST(PolygonShape, NewPolygonIsEmpty) {
    PolygonShape p;
    EXPECT_EQ(p.ShapeType(), ShapeType::Polygon);
    EXPECT_EQ(p.Radius, Settings::PolygonRadius);
    EXPECT_EQ(p.Count, 0);
    EXPECT_EQ(p.Centroid, FPVector2::Zero);
    EXPECT_EQ(p.GetChildCount(), 1);
}

// The expected order is part of the contract: counter-clockwise from the vertex with the largest
// X, ties going to the smaller Y, whatever the input order. In the ten-point case (5, 5) and (-5,
// -5) would be corners if they were read, and the odd points such as (1, 1) lie on the line from
// (2, 0) to (0, 2) and drop out.
TEST(PolygonShape, HullCases) {
    struct Case {
        const char* name;
        std::vector<FPVector2> input;
        std::vector<FPVector2> hull;
    } cases[] = {
        {"counter-clockwise square", {U(0, 0), U(1, 0), U(1, 1), U(0, 1)}, {U(1, 0), U(1, 1), U(0, 1), U(0, 0)}},
        {"clockwise square", {U(0, 0), U(0, 1), U(1, 1), U(1, 0)}, {U(1, 0), U(1, 1), U(0, 1), U(0, 0)}},
        {"collinear point dropped",
         {U(0, 0), V(Half, 0), U(1, 0), U(1, 1), U(0, 1)},
         {U(1, 0), U(1, 1), U(0, 1), U(0, 0)}},
        {"first point repeated at the end",
         {U(0, 0), U(1, 0), U(1, 1), U(0, 1), U(0, 0)},
         {U(1, 0), U(1, 1), U(0, 1), U(0, 0)}},
        {"interior point dropped", {U(0, 0), U(2, 0), V(Half, Half), U(0, 2)}, {U(2, 0), U(0, 2), U(0, 0)}},
        {"start: largest X, then smaller Y", {U(0, 0), U(1, 1), U(1, -1), U(-1, 0)},
         {U(1, -1), U(1, 1), U(-1, 0)}},
        {"only the first eight points count",
         {U(2, 0), U(1, 1), U(0, 2), U(-1, 1), U(-2, 0), U(-1, -1), U(0, -2), U(1, -1), U(5, 5), U(-5, -5)},
         {U(2, 0), U(0, 2), U(-2, 0), U(0, -2)}},
    };
    for (const Case& c : cases) {
        PolygonShape p;
        p.Set(c.input);
        EXPECT_EQ(VerticesOf(p), c.hull) << c.name;
        ExpectUnitOutwardNormals(p);
        EXPECT_TRUE(p.Validate()) << c.name;
    }
}

// The explicit count overrides the length of the span: three usable points are passed, yet a count
// below three ignores them. The points lie far from the origin, so the expected box cannot have
// come from them.
TEST(PolygonShape, FewerThanThreePointsMakeTheDefaultBox) {
    const std::array<FPVector2, 3> pts = {U(5, 5), U(6, 5), U(6, 6)};
    for (int count : {0, 1, 2}) {
        PolygonShape p;
        p.Set(pts, count);
        EXPECT_EQ(VerticesOf(p), (std::vector<FPVector2>{U(-1, -1), U(1, -1), U(1, 1), U(-1, 1)})) << count;
        EXPECT_EQ(p.Centroid, FPVector2::Zero);
    }
}

TEST(PolygonShape, TriangleCentroidAndMass) {
    PolygonShape p;
    p.Set(std::array<FPVector2, 3>{U(0, 0), U(1, 0), U(0, 1)});
    EXPECT_EQ(VerticesOf(p), (std::vector<FPVector2>{U(1, 0), U(0, 1), U(0, 0)}));
    // An exact third would be raw 21845.33; these values pin the rounding of the fixed-point sums,
    // so reordering that arithmetic can change them.
    EXPECT_EQ(p.Centroid, V(21848, 21844));
    MassData md;
    p.ComputeMass(md, FP(1));
    EXPECT_EQ(md.Mass.RawValue, 32768);
    EXPECT_EQ(md.Center, V(21848, 21844));
    // The inertia is about the shape's origin, not its centre of mass: 1/6, or raw 10922.67,
    // before rounding. About the centre it would be 1/18, near raw 3641.
    EXPECT_EQ(md.RotationInertia.RawValue, 10924);
}

TEST(PolygonShape, BoxMass) {
    PolygonShape p;
    p.SetAsBox(FP(1), FP(1));
    EXPECT_EQ(VerticesOf(p), (std::vector<FPVector2>{U(-1, -1), U(1, -1), U(1, 1), U(-1, 1)}));
    ExpectUnitOutwardNormals(p);
    MassData md;
    p.ComputeMass(md, FP(1));
    EXPECT_EQ(md.Mass.RawValue, 262144);
    EXPECT_EQ(md.Center, V(-1, -1));
    // Mass 4 times (2 * 2 + 2 * 2) / 12 is 2.667, or raw 174762.67; the difference from the
    // expected value is accumulated rounding.
    EXPECT_EQ(md.RotationInertia.RawValue, 174736);
    EXPECT_EQ(p.Centroid, FPVector2::Zero);  // exact, unlike the mass centre
}

// A box of zero width has no area to divide the weighted centre by, so the centre falls back to
// vertex 0, here (0, -1).
TEST(PolygonShape, ZeroAreaMassPutsTheCentreAtTheFirstVertex) {
    PolygonShape p;
    p.SetAsBox(FP::Zero, FP(1));
    MassData md;
    p.ComputeMass(md, FP(1));
    EXPECT_EQ(md.Mass, FP::Zero);
    EXPECT_EQ(md.Center, U(0, -1));
}

TEST(PolygonShape, InvalidHullRaisesAndKeepsThePolygon) {
    struct Case {
        const char* name;
        std::vector<FPVector2> input;
    } cases[] = {
        {"collinear", {U(0, 0), U(1, 0), U(2, 0)}},
        {"coincident", {U(1, 1), U(1, 1), U(1, 1), U(1, 1)}},
    };
    for (const Case& c : cases) {
        PolygonShape p;
        p.SetAsBox(FP(2), FP(3));
        const Snapshot before(p);
        // Caught by hand rather than with EXPECT_THROW because the message is checked as well as
        // the type.
        try {
            p.Set(c.input);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const corelib::InvalidOperationException& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid polygon shape") << c.name;
        }
        EXPECT_TRUE(Snapshot(p) == before) << c.name;
    }
}

TEST(PolygonShape, HullOverflowRaisesIndexErrorAndKeepsThePolygon) {
    // Points a raw unit or two apart: every cross product rounds to 0, so the
    // wrap cycles between two points and never returns to its start.
    const std::array<FPVector2, 3> pts = {V(1, 0), V(0, -2), V(1, -1)};
    PolygonShape p;
    p.SetAsBox(FP(2), FP(3));
    const Snapshot before(p);
    // A different exception from the one for collinear points. By the start rule the wrap begins
    // at V(1, -1), so the cycle is between the other two points until the hull's index runs out of
    // range.
    EXPECT_THROW(p.Set(pts), corelib::IndexOutOfRangeException);
    EXPECT_TRUE(Snapshot(p) == before);
}

TEST(PolygonShape, CountBeyondTheSpan) {
    const std::array<FPVector2, 4> square = {U(0, 0), U(1, 0), U(1, 1), U(0, 1)};
    PolygonShape p;
    p.SetAsBox(FP(2), FP(3));
    const Snapshot before(p);
    // Five is under the limit of eight, so the fifth read goes past the four points and raises.
    EXPECT_THROW(p.Set(square, 5), corelib::IndexOutOfRangeException);
    EXPECT_TRUE(Snapshot(p) == before);

    // Only the first eight points are read, so a larger count over nine points is fine.
    const std::array<FPVector2, 9> nine = {U(2, 0), U(1, 1), U(0, 2), U(-1, 1), U(-2, 0),
                                           U(-1, -1), U(0, -2), U(1, -1), U(9, 9)};
    // The count of 12 is cut to eight before any read, so (9, 9) is ignored. Four of the eight
    // points lie midway along the sides, which leaves four corners.
    p.Set(nine, 12);
    EXPECT_EQ(p.Count, 4);
}

TEST(PolygonShape, TestPointIncludesTheBoundary) {
    PolygonShape p;
    p.SetAsBox(FP(1), FP(1));
    const Transform xf(U(10, 0), Rotation(FP(1), FP::Zero));  // quarter turn
    EXPECT_TRUE(p.TestPoint(xf, U(10, 0)));
    EXPECT_TRUE(p.TestPoint(xf, U(11, 1)));  // vertex
    EXPECT_TRUE(p.TestPoint(xf, V(11 * 65536, Half)));  // on an edge
    // One raw unit past the side at x = 11 is already outside: the test has no tolerance and does
    // not add the skin radius.
    EXPECT_FALSE(p.TestPoint(xf, V(11 * 65536 + 1, 0)));
    EXPECT_FALSE(p.TestPoint(xf, U(0, 0)));
}

TEST(PolygonShape, RayCast) {
    PolygonShape p;
    p.SetAsBox(FP(1), FP(1));
    RayCastOutput out;
    ASSERT_TRUE(p.RayCast(out, {U(-2, 0), U(2, 0), FP(1)}, Identity, 0));
    // The ray covers 4 units and meets the side at x = -1 after 1, so the fraction is 0.25, or raw
    // 16384. The "stops short" case below allows only raw 16000 of the same ray.
    EXPECT_EQ(out.Fraction.RawValue, 16384);
    EXPECT_EQ(out.Normal, U(-1, 0));

    // Rotated a quarter turn and moved: the normal comes back in world terms.
    const Transform xf(U(0, 5), Rotation(FP(1), FP::Zero));
    // The turned box spans y from 4 to 6, so the ray from y = 8 meets it after 2 of its 4 units.
    // The face hit has local normal (1, 0), which the quarter turn takes to (0, 1).
    ASSERT_TRUE(p.RayCast(out, {U(0, 8), U(0, 4), FP(1)}, xf, 0));
    EXPECT_EQ(out.Fraction.RawValue, Half);
    EXPECT_EQ(out.Normal, U(0, 1));

    struct Case {
        const char* name;
        RayCastInput input;
    } misses[] = {
        {"starts inside", {U(0, 0), U(2, 0), FP(1)}},
        {"parallel outside", {U(-2, 2), U(2, 2), FP(1)}},
        {"stops short", {U(-2, 0), U(2, 0), Raw(16000)}},
        {"passes beside", {U(-2, 0), U(0, 4), FP(1)}},
    };
    // The output still holds the last hit when the loop starts, so the first miss shows that a
    // miss clears it. A ray that starts inside the polygon counts as a miss.
    for (const Case& c : misses) {
        EXPECT_FALSE(p.RayCast(out, c.input, Identity, 0)) << c.name;
        EXPECT_EQ(out.Fraction, FP::Zero) << c.name;
        EXPECT_EQ(out.Normal, FPVector2::Zero) << c.name;
    }
}

TEST(PolygonShape, AABBGrowsByRadius) {
    PolygonShape p;
    p.Set(std::array<FPVector2, 3>{U(0, 0), U(2, 0), U(0, 1)});
    AABB box;
    // A quarter turn takes (x, y) to (-y, x), so after the move the vertices are (1, 1), (1, 3)
    // and (0, 1). The radius is added to the bounds of these points.
    p.ComputeAABB(box, Transform(U(1, 1), Rotation(FP(1), FP::Zero)), 0);
    const FPVector2 r(Settings::PolygonRadius, Settings::PolygonRadius);
    EXPECT_EQ(box.LowerBound, U(0, 1) - r);
    EXPECT_EQ(box.UpperBound, U(1, 3) + r);
}

TEST(PolygonShape, ValidateDetectsConcavity) {
    PolygonShape p;
    p.Set(std::array<FPVector2, 5>{U(0, 0), U(2, 0), U(2, 2), U(1, 3), U(0, 2)});
    ASSERT_EQ(p.Count, 5);
    EXPECT_TRUE(p.Validate());
    // Hull order is (2, 0), (2, 2), (1, 3), (0, 2), (0, 0), so this replaces (0, 2). The path from
    // (1, 3) through (1, 1) to (0, 0) then turns clockwise, which no convex counter-clockwise
    // polygon does.
    p.Vertices[3] = U(1, 1);  // pull the apex inside
    EXPECT_FALSE(p.Validate());
}

TEST(PolygonShape, CloneCopiesEverythingButTheRadius) {
    PolygonShape p;
    p.Set(std::array<FPVector2, 4>{U(0, 0), U(1, 0), U(1, 1), U(0, 1)});
    p.Vertices[6] = U(7, 7);  // beyond Count: copied too
    p.Radius = FP(1);
    auto clone = p.Clone();
    ASSERT_EQ(clone->ShapeType(), ShapeType::Polygon);
    const auto& c = static_cast<const PolygonShape&>(*clone);
    EXPECT_EQ(c.Radius, Settings::PolygonRadius);
    EXPECT_TRUE(Snapshot(c) == Snapshot(p));
}

TEST(PolygonShape, RotatedBoxAtZeroAngle) {
    // This overload of SetAsBox takes an angle, so the test is skipped where a rotation cannot be
    // built from one.
    try {
        (void)Rotation(FP::Zero);
    } catch (const corelib::NotImplementedException&) {
        GTEST_SKIP() << "sine table not available";
    }
    PolygonShape p;
    p.SetAsBox(FP(1), FP(2), U(3, 4), FP::Zero);
    EXPECT_EQ(VerticesOf(p), (std::vector<FPVector2>{U(2, 2), U(4, 2), U(4, 6), U(2, 6)}));
    EXPECT_EQ(p.Centroid, U(3, 4));
    ExpectUnitOutwardNormals(p);
}

TEST(PolygonShape, CountBeyondTheInlineArraysRaises) {
    PolygonShape p;
    p.SetAsBox(FP(1), FP(1));
    // Writing Count directly bypasses Set, so each method that loops to Count must catch the ninth
    // index itself.
    p.Count = 9;  // a public field; the arrays hold eight
    AABB box;
    MassData md;
    RayCastOutput out;
    EXPECT_THROW(p.ComputeAABB(box, Identity, 0), corelib::IndexOutOfRangeException);
    EXPECT_THROW(p.ComputeMass(md, FP(1)), corelib::IndexOutOfRangeException);
    EXPECT_THROW(p.RayCast(out, {U(-9, 0), U(9, 0), FP(1)}, Identity, 0), corelib::IndexOutOfRangeException);
}

TEST(PolygonShapeTest, SmallPolygonsHaveNoNegativeInertiaAndAFineOne) {
    // A 0.1 x 0.04 chip's rounded products gave an inertia of raw -1. The fine
    // central inertia (32 more fraction bits) is what its body turns with.
    struct Case {
        // Half-sizes, centre and density, in decimal units.
        double hx, hy, cx, cy, density;
    };
    const Case cases[] = {{0.05, 0.02, 0, 0, 1},   {0.01, 0.01, 0, 0, 1},   {0.05, 0.02, 0.3, -0.1, 1},
                          {0.02, 0.005, 0, 0, 0.5}, {0.5, 0.25, 0, 0, 1},    {0.05, 0.02, 0, 0, 8000},
                          // A 0.05 box of 2^20 kg, the heaviest body.
                          {0.025, 0.025, 0, 0, 419430400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hx << " x " << c.hy << " at " << c.cx << ", " << c.cy);
        PolygonShape box;
        FPVector2 center(FP::FromDecimal(c.cx), FP::FromDecimal(c.cy));
        box.SetAsBox(FP::FromDecimal(c.hx), FP::FromDecimal(c.hy), center, FP::Zero);
        MassData md;
        box.ComputeMass(md, FP::FromDecimal(c.density));
        EXPECT_GE(md.RotationInertia, FP::Zero);
        // The box's own, from its raw half-sizes (its rounded mass is a raw
        // unit of area short).
        const double hx = FP::FromDecimal(c.hx).AsDouble(), hy = FP::FromDecimal(c.hy).AsDouble();
        const double mass = FP::FromDecimal(c.density).AsDouble() * 4 * hx * hy;
        const double exact = mass * (4 * (hx * hx + hy * hy)) / 12;  // about the centre
        // The divisor is 2^48: the usual 16 fraction bits plus the 32 extra ones. Being central,
        // this inertia does not depend on where the box sits, so the offset case uses the same
        // formula.
        EXPECT_NEAR(static_cast<double>(md.FineCentralInertia) / 281474976710656.0 / exact, 1, 0.01);
    }
}

TEST(PolygonShapeTest, LargePolygonsHaveTheirMassCentreAndInertia) {
    // Beyond 256 square units the reciprocal of the area keeps fewer than 8
    // bits (beyond 65,536 none: the centre was the first vertex), and from a
    // few hundred units the second moments leave 64 bits.
    struct Case {
        double hx, hy, cx, cy, density;
    };
    // The areas are 400, 90000, 48000 and 80000 square units, on both sides of the 65,536 limit.
    const Case cases[] = {{10, 10, 3, -2, 1}, {150, 150, 10, 5, 0.001}, {300, 40, -250, 0, 0.0002},
                          {20000, 1, 0, 0, 0.0001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hx << " x " << c.hy << " at " << c.cx << ", " << c.cy);
        PolygonShape box;
        FPVector2 center(FP::FromDecimal(c.cx), FP::FromDecimal(c.cy));
        box.SetAsBox(FP::FromDecimal(c.hx), FP::FromDecimal(c.hy), center, FP::Zero);
        // One third is raw 21845, 1.5e-5 short: the centre is that close.
        const double near = 3e-5 * (c.hx + c.hy) + 1e-4;
        // The tolerance grows with the box, from about 0.0007 for the first case to about 0.6 for
        // the 20000 by 1 one.
        EXPECT_NEAR(box.Centroid.X.AsDouble(), c.cx, near);
        EXPECT_NEAR(box.Centroid.Y.AsDouble(), c.cy, near);
        MassData md;
        const FP density = FP::FromDecimal(c.density);
        box.ComputeMass(md, density);
        const double mass = md.Mass.AsDouble();
        // Divides by the density as stored: 0.0001 is raw 6.55, so rounding to a whole raw unit
        // alone shifts it by several percent.
        EXPECT_NEAR(mass / (4 * c.hx * c.hy * density.AsDouble()), 1, 1e-3);
        EXPECT_NEAR(md.Center.X.AsDouble(), c.cx, near);
        EXPECT_NEAR(md.Center.Y.AsDouble(), c.cy, near);
        // The parallel axis theorem moves the central inertia to the shape's origin, where
        // RotationInertia is measured. Using the computed mass keeps its error out of this ratio.
        const double inertia = mass * ((4 * (c.hx * c.hx + c.hy * c.hy)) / 12 + c.cx * c.cx + c.cy * c.cy);
        EXPECT_NEAR(md.RotationInertia.AsDouble() / inertia, 1, 1e-3);
    }
}
