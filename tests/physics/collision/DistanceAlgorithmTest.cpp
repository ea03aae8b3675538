/*
 * Checks the fixed-point GJK distance and the shape cast against answers found in other ways.
 * Small helpers build proxies, transforms and inputs from plain decimals. Expected distances come
 * from known geometry or from a brute-force search over vertices and edges, in double or, for
 * tighter limits, in long double raw units. Distance both reads and writes the SimplexCache passed
 * to it, so a zeroed cache gives a cold start and a reused one a warm start. Shape casts are
 * judged by the fraction travelled, the normal and the contact point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/collision/CircleShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/DistanceAlgorithm.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/common/MathUtils.h"

using namespace physics;

namespace {
FP D(double v) { return FP::FromDecimal(v); }
FPVector2 V(double x, double y) { return {D(x), D(y)}; }
double Val(FP v) { return v.AsDouble(); }

// The shape is a local that ends with this function while the proxy lives on, so this helper, like
// Box and LongEdge, relies on Set leaving nothing in the proxy that points into the shape. The
// position is in the shape's own frame, apart from any transform.
DistanceProxy Circle(double radius, double x = 0, double y = 0) {
    CircleShape circle;
    circle.Radius = D(radius);
    circle.Position = V(x, y);
    DistanceProxy proxy;
    proxy.Set(&circle, 0);
    return proxy;
}

// Takes half extents: Box(1, 1) is two units wide and two high.
DistanceProxy Box(double hx, double hy) {
    PolygonShape box;
    box.SetAsBox(D(hx), D(hy));
    DistanceProxy proxy;
    proxy.Set(&box, 0);
    return proxy;
}

Transform At(double x, double y, double angle = 0) { return Transform(V(x, y), D(angle)); }

// Without radii the distance is between the cores, the bare vertices and edges. With them, both
// proxies' radii are taken off and the two points move to the rounded surfaces.
DistanceInput Input(const DistanceProxy& a, const Transform& xfA, const DistanceProxy& b, const Transform& xfB,
                    bool useRadii) {
    DistanceInput input;
    input.ProxyA = a;
    input.ProxyB = b;
    input.TransformA = xfA;
    input.TransformB = xfB;
    input.UseRadii = useRadii;
    return input;
}

DistanceOutput Cold(const DistanceInput& input, SimplexCache* written = nullptr) {
    // A zeroed cache has Count 0, so there is no earlier simplex to start from. Callers that want
    // the final simplex receive a copy through written.
    SimplexCache cache{};
    DistanceOutput output;
    DistanceAlgorithm::Distance(output, cache, input);
    if (written != nullptr) *written = cache;
    return output;
}

// Distance between two separated convex polygons in double precision: the
// smallest distance of a vertex of one to an edge of the other.
struct Pt {
    double x, y;
};
std::vector<Pt> World(const DistanceProxy& proxy, const Transform& xf) {
    std::vector<Pt> out;
    for (int i = 0; i < proxy.Count; ++i) {
        // The transform is done in fixed point and only the result is converted, so its rounding
        // is already part of the reference distance.
        const FPVector2 p = MathUtils::Mul(xf, proxy.GetVertex(i));
        out.push_back({Val(p.X), Val(p.Y)});
    }
    return out;
}
double PointSegment(Pt p, Pt a, Pt b) {
    const double ex = b.x - a.x, ey = b.y - a.y;
    double t = ((p.x - a.x) * ex + (p.y - a.y) * ey) / (ex * ex + ey * ey);
    // t is the projection of p on the line as a fraction of the segment; clamping it makes the
    // nearer end the closest point when the projection falls outside. For p = (2, 1) and a segment
    // from (0, 0) to (1, 0), t is 2, becomes 1, and the distance is the root of 2. The two ends
    // must differ, or the division above has a zero divisor.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * ex), p.y - (a.y + t * ey));
}
double PolygonDistance(const std::vector<Pt>& a, const std::vector<Pt>& b) {
    double best = 1e30;
    // The closest vertex can belong to either polygon, so the second pass swaps the roles. The
    // result means something only for separated shapes, since for overlapping ones it is still
    // positive.
    for (int pass = 0; pass < 2; ++pass) {
        const auto& ps = pass == 0 ? a : b;
        const auto& es = pass == 0 ? b : a;
        for (const Pt& p : ps) {
            for (std::size_t i = 0; i < es.size(); ++i) best = std::min(best, PointSegment(p, es[i], es[(i + 1) % es.size()]));
        }
    }
    return best;
}
} // namespace

TEST(GjkDistanceTest, SeparatedCirclesWithAndWithoutRadii) {
    const DistanceProxy a = Circle(0.5);
    const DistanceProxy b = Circle(0.5);
    for (const FPVector2 centreB : {V(3, 0), V(2, 2), V(-1.25, 2.5)}) {
        SCOPED_TRACE(centreB.ToString());
        const Transform xfB(centreB, FP::Zero);
        const DistanceOutput plain = Cold(Input(a, At(0, 0), b, xfB, false));
        // A circle's core is its centre, so without radii the closest points are the centres
        // themselves.
        EXPECT_EQ(plain.PointA, FPVector2::Zero);
        EXPECT_EQ(plain.PointB, centreB);
        EXPECT_EQ(plain.Distance, FPVector2::Distance(FPVector2::Zero, centreB));

        const DistanceOutput rounded = Cold(Input(a, At(0, 0), b, xfB, true));
        // Each radius is a half, so together they take off exactly one unit.
        EXPECT_EQ(rounded.Distance, plain.Distance - FP::One);
        const FPVector2 n = FPVector2::Normalize(centreB);
        // Each point moves from its centre by its own radius along the line joining the centres.
        EXPECT_EQ(rounded.PointA, FPVector2(n.X * FP::Half, n.Y * FP::Half));
        EXPECT_EQ(rounded.PointB, centreB - FPVector2(n.X * FP::Half, n.Y * FP::Half));
    }
    // Exactly: three units apart, two between the surfaces.
    const DistanceOutput exact = Cold(Input(a, At(0, 0), b, At(3, 0), true));
    EXPECT_EQ(exact.Distance, FP(2));
    EXPECT_EQ(exact.PointA, V(0.5, 0));
    EXPECT_EQ(exact.PointB, V(2.5, 0));
}

TEST(GjkDistanceTest, CloserThanTheRadiiMeetsAtTheMidpoint) {
    // The centres are about 0.79 apart, less than the two radii together. The distance is then
    // held at zero instead of going negative, and both points become the midpoint (0.375, 0.125).
    const DistanceOutput output = Cold(Input(Circle(0.5), At(0, 0), Circle(0.5), At(0.75, 0.25), true));
    EXPECT_EQ(output.Distance, FP::Zero);
    EXPECT_EQ(output.PointA, output.PointB);
    EXPECT_EQ(output.PointA, FPVector2(V(0.75, 0.25).X * FP::Half, V(0.75, 0.25).Y * FP::Half));
}

TEST(GjkDistanceTest, OverlappingBoxesEndWithATriangle) {
    const DistanceProxy box = Box(1, 1);
    for (const bool useRadii : {false, true}) {
        SimplexCache cache{};
        const DistanceOutput output = Cold(Input(box, At(0, 0), box, At(0.5, 0.25, 0.3), useRadii), &cache);
        // Three vertices mean the search ended with a triangle around the origin of the difference
        // of the shapes, which is how overlapping cores show. Radii change nothing in that case.
        EXPECT_EQ(cache.Count, 3);
        EXPECT_EQ(output.Distance, FP::Zero);
        EXPECT_EQ(output.PointA, output.PointB);
    }
}

TEST(GjkDistanceTest, SeparatedPolygonsMatchTheAnalyticDistance) {
    struct Case {
        double hxA, hyA, hxB, hyB, x, y, angle;
    };
    // The first cases can be worked out by hand: face to face leaves 3 - 1 - 1 = 1, and the
    // corners at (1, 1) and (2.5, 2.5) are about 2.12 apart. For the diamond the half diagonal is
    // 1.414, leaving about 1.586.
    const Case cases[] = {
        {1, 1, 1, 1, 3, 0, 0},        // face to face
        {1, 1, 0.5, 0.5, 3, 3, 0},    // corner to corner
        {2, 0.5, 1, 1, 0, 2.25, 0},   // thin box below
        {1, 1, 1, 1, 4, 0.5, 0.7854}, // corner of a diamond toward a face
        {1, 0.25, 1, 0.25, 1.5, 2, 1.2},
        {0.5, 0.5, 3, 0.1, -5, -1, -0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.angle);
        const DistanceProxy a = Box(c.hxA, c.hyA);
        const DistanceProxy b = Box(c.hxB, c.hyB);
        const Transform xfA = At(0, 0);
        const Transform xfB = At(c.x, c.y, c.angle);
        const double expected = PolygonDistance(World(a, xfA), World(b, xfB));

        const DistanceOutput core = Cold(Input(a, xfA, b, xfB, false));
        EXPECT_NEAR(Val(core.Distance), expected, 2e-4);
        // The reported distance and the two closest points must agree with each other, not just
        // with the reference.
        EXPECT_NEAR(Val(FPVector2::Distance(core.PointA, core.PointB)), Val(core.Distance), 1e-4);

        const DistanceOutput rounded = Cold(Input(a, xfA, b, xfB, true));
        // Both boxes carry one polygon radius, hence the factor 2.
        EXPECT_NEAR(Val(rounded.Distance), expected - 2 * Val(Settings::PolygonRadius), 2e-4);
    }
}

namespace {
// Exact distance between the cores of two proxies (every vertex against every
// edge of the other, a single vertex or an edge counting as a segment),
// computed in long double from the raw transformed vertices.
struct LPt {
    long double x, y;
};
std::vector<LPt> Exact(const DistanceProxy& proxy, const Transform& xf) {
    std::vector<LPt> out;
    for (int i = 0; i < proxy.Count; ++i) {
        const FPVector2 p = MathUtils::Mul(xf, proxy.GetVertex(i));
        // Raw values are whole numbers that a long double can hold, so the reference starts
        // without conversion loss. Its results are in raw units, 65536 to the unit.
        out.push_back({static_cast<long double>(p.X.RawValue), static_cast<long double>(p.Y.RawValue)});
    }
    return out;
}
long double ExactPointSegment(LPt p, LPt a, LPt b) {
    const long double ex = b.x - a.x, ey = b.y - a.y;
    const long double ee = ex * ex + ey * ey;
    // A circle has one vertex, so its segment starts and ends at the same point. The zero length
    // is caught here and the result is the distance to that point.
    long double t = ee > 0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / ee : 0;
    t = std::clamp(t, 0.0L, 1.0L);
    return std::hypot(p.x - (a.x + t * ex), p.y - (a.y + t * ey));
}
// Raw units; the proxies must be separated.
long double ExactRawDistance(const std::vector<LPt>& a, const std::vector<LPt>& b) {
    long double best = 1e30L;
    for (int pass = 0; pass < 2; ++pass) {
        const auto& ps = pass == 0 ? a : b;
        const auto& es = pass == 0 ? b : a;
        for (const LPt& p : ps) {
            for (std::size_t i = 0; i < es.size(); ++i) {
                // The index wraps round: with one vertex the segment is the point itself, and with
                // two the same edge is visited in both directions, which does not change the
                // minimum.
                best = std::min(best, ExactPointSegment(p, es[i], es[(i + 1) % es.size()]));
            }
        }
    }
    return best;
}

// The edge lies on the x axis, centred on the origin, so a length of 1000 runs from -500 to 500.
DistanceProxy LongEdge(double length) {
    EdgeShape edge;
    edge.SetTwoSided(V(-length / 2, 0), V(length / 2, 0));
    DistanceProxy proxy;
    proxy.Set(&edge, 0);
    return proxy;
}
} // namespace

TEST(GjkDistanceTest, DiagonalGapsBelowAFewHundredRawAreNotZero) {
    // Each squared difference alone rounds to zero in fixed point; the
    // distance is the exact root of the sum of the raw squares.
    const std::vector<FPVector2> point = {FPVector2::Zero};
    DistanceProxy a;
    // A single vertex with radius zero. Used for both sides, it makes the distance equal to the
    // length of the translation alone.
    a.Set(point, 1, FP::Zero);
    struct Case {
        std::int64_t dx, dy, expected;
    };
    // The expected values are roots cut down, not rounded. For (200, 200) the sum of squares is
    // 80000 with root 282.8, giving 282; for (231, 231) it is 106722 with root 326.7, giving 326.
    const Case cases[] = {{200, 200, 282}, {255, 1, 255}, {231, 231, 326}, {-100, 180, 205}, {0, 0, 0}};
    for (const Case& c : cases) {
        const Transform xfB(FPVector2(FP::FromRaw(c.dx), FP::FromRaw(c.dy)), FP::Zero);
        EXPECT_EQ(Cold(Input(a, At(0, 0), a, xfB, false)).Distance.RawValue, c.expected) << c.dx << "," << c.dy;
    }
}

TEST(GjkDistanceTest, DistanceToLongFacesStaysExact) {
    // A circle and a box above edges and box faces of growing length, at small
    // and large gaps, above the middle and near an end: the fixed-point answer
    // stays within a few raw units of the exact one.
    const DistanceProxy circle = Circle(0.25);
    const DistanceProxy box = Box(0.25, 0.25);
    for (const double length : {10.0, 100.0, 300.0, 1000.0}) {
        const DistanceProxy edge = LongEdge(length);
        const DistanceProxy wide = Box(length / 2, 0.5);
        for (const DistanceProxy* ground : {&edge, &wide}) {
            // The edge lies at height 0 and the wide box has a half height of 0.5, so this is the
            // height of the ground's upper side.
            const double top = ground == &edge ? 0 : 0.5;
            for (const DistanceProxy* shape : {&circle, &box}) {
                for (const double gap : {0.02, 0.5, 3.0}) {
                    for (const double along : {0.0, 0.37, 0.49}) {
                        for (const double angle : {0.0, 0.6}) {
                            SCOPED_TRACE(testing::Message() << "length " << length << (ground == &edge ? " edge" : " box")
                                                            << (shape == &circle ? " circle" : " box") << " gap " << gap
                                                            << " along " << along << " angle " << angle);
                            const Transform xfA = At(0, 0);
                            // How far the shape reaches below its centre. For the turned box this
                            // is its lowest corner: at 0.6 radians 0.25 * (0.825 + 0.565) is about
                            // 0.35, against 0.25 when upright. Adding it below makes gap the
                            // vertical space left between the ground and the shape.
                            const double reach =
                                shape == &circle ? 0.25 : 0.25 * (std::cos(angle) + std::sin(angle));
                            // The values of along are fractions of the whole length measured from
                            // the middle, so 0.49 lies just inside the end at 0.5.
                            const Transform xfB = At(along * length, top + reach + gap, angle);
                            const long double exact =
                                ExactRawDistance(Exact(*ground, xfA), Exact(*shape, xfB)) -
                                static_cast<long double>(ground->Radius.RawValue + shape->Radius.RawValue);
                            const DistanceOutput output = Cold(Input(*ground, xfA, *shape, xfB, true));
                            // Two raw units are about 0.00003, and the limit does not grow with
                            // the length of the ground.
                            EXPECT_LE(std::abs(static_cast<long double>(output.Distance.RawValue) - exact), 2.0L)
                                << output.Distance.RawValue << " exact " << static_cast<double>(exact);
                        }
                    }
                }
            }
        }
    }
}

TEST(GjkDistanceTest, OverlapTestOnALongEdge) {
    EdgeShape edge;
    edge.SetTwoSided(V(-150, 0), V(150, 0));
    CircleShape circle;
    circle.Radius = D(0.1);
    for (const double x : {0.0, 60.0, -149.0}) {
        SCOPED_TRACE(x);
        // 0.89 clear of the edge's skin, then just inside it.
        EXPECT_FALSE(CollisionUtils::TestOverlap(edge, 0, circle, 0, At(0, 0), At(x, 1.0), nullptr));
        // 0.105 is more than the circle's radius of 0.1 but less than that radius plus the edge's
        // skin, so the shapes count as overlapping although the circle does not reach the edge
        // line itself.
        EXPECT_TRUE(CollisionUtils::TestOverlap(edge, 0, circle, 0, At(0, 0), At(x, 0.105), nullptr));
    }
}

TEST(GjkDistanceTest, WarmStartedCallsGiveTheColdAnswer) {
    const DistanceProxy a = Box(1, 0.5);
    const DistanceProxy b = Box(0.5, 0.5);
    const DistanceProxy circle = Circle(0.25);
    struct Case {
        const DistanceProxy* b;
        double x, y, angle;
    };
    const Case cases[] = {{&b, 3, 1, 0.2}, {&b, 0.5, 2.5, -0.7}, {&circle, 2.5, 1.5, 0}, {&b, -2, -2, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.angle);
        // Same placement: the cached simplex is the final one, so the answer is
        // bit-identical and no search is needed beyond confirming it.
        const DistanceInput input = Input(a, At(0, 0), *c.b, At(c.x, c.y, c.angle), true);
        // This cache is filled by the cold call and then passed on to every warm call for the same
        // case.
        SimplexCache cache{};
        const DistanceOutput cold = Cold(input, &cache);
        DistanceOutput warm;
        DistanceAlgorithm::Distance(warm, cache, input);
        EXPECT_EQ(warm.Distance, cold.Distance);
        EXPECT_EQ(warm.PointA, cold.PointA);
        EXPECT_EQ(warm.PointB, cold.PointB);
        EXPECT_LE(warm.Iterations, cold.Iterations);
        EXPECT_LE(warm.Iterations, 1);

        // Small steps keep the cache valid. The warm simplex can hold the same
        // vertices in another order, which moves the rounding of the weights
        // by a raw unit or two, never more.
        for (int step = 1; step <= 10; ++step) {
            // Each step is measured from the starting placement, so step 10 is shifted by 0.5 and
            // 0.3 and turned by 0.2 in all. The cache is not reset between steps, so each warm
            // call starts from the simplex of the step before.
            const DistanceInput moved =
                Input(a, At(0, 0), *c.b, At(c.x - 0.05 * step, c.y - 0.03 * step, c.angle + 0.02 * step), true);
            DistanceAlgorithm::Distance(warm, cache, moved);
            // The cold run has a cache of its own and leaves the carried one untouched.
            const DistanceOutput fresh = Cold(moved);
            const double raw = 1.0 / 65536;
            // Differences are allowed in raw units, 1/65536 each: two for the distance and four
            // for each coordinate of the points.
            EXPECT_NEAR(Val(warm.Distance), Val(fresh.Distance), 2 * raw) << step;
            EXPECT_NEAR(Val(warm.PointA.X), Val(fresh.PointA.X), 4 * raw) << step;
            EXPECT_NEAR(Val(warm.PointA.Y), Val(fresh.PointA.Y), 4 * raw) << step;
            EXPECT_NEAR(Val(warm.PointB.X), Val(fresh.PointB.X), 4 * raw) << step;
            EXPECT_NEAR(Val(warm.PointB.Y), Val(fresh.PointB.Y), 4 * raw) << step;
            // A warm start may take as many iterations as a cold one but not more.
            EXPECT_LE(warm.Iterations, fresh.Iterations) << step;
        }
    }
}

TEST(GjkDistanceTest, ProfileCountsWithoutChangingTheResult) {
    const DistanceInput input = Input(Box(1, 1), At(0, 0), Box(1, 1), At(2.5, 3, 0.5), false);
    GJkProfile profile;
    SimplexCache cache{};
    DistanceOutput counted;
    // The profile is an optional last argument; Cold leaves it out, so the comparison below is
    // between a counted and an uncounted run.
    DistanceAlgorithm::Distance(counted, cache, input, &profile);
    const DistanceOutput plain = Cold(input);
    EXPECT_EQ(counted.Distance, plain.Distance);
    EXPECT_EQ(counted.PointA, plain.PointA);
    EXPECT_EQ(profile.GjkCalls, 1);
    EXPECT_EQ(profile.GjkIters, counted.Iterations);
    EXPECT_EQ(profile.GjkMaxIters, counted.Iterations);
    // A fresh cache makes the second run repeat the first with the same number of iterations. The
    // calls and the total therefore double while the maximum stays, which shows that a profile
    // adds up over calls.
    SimplexCache fresh{};
    DistanceAlgorithm::Distance(counted, fresh, input, &profile);
    EXPECT_EQ(profile.GjkCalls, 2);
    EXPECT_EQ(profile.GjkIters, 2 * counted.Iterations);
    EXPECT_EQ(profile.GjkMaxIters, counted.Iterations);
}

namespace {
// A stays where it is and B moves by the whole translation. The Lambda that comes back is the
// fraction of that translation covered at contact.
ShapeCastInput Cast(const DistanceProxy& a, const Transform& xfA, const DistanceProxy& b, const Transform& xfB,
                    FPVector2 translation) {
    ShapeCastInput input;
    input.ProxyA = a;
    input.ProxyB = b;
    input.TransformA = xfA;
    input.TransformB = xfB;
    input.TranslationB = translation;
    return input;
}
} // namespace

TEST(ShapeCastTest, BoxCastOntoABoxStopsAtTheSkin) {
    const DistanceProxy box = Box(1, 1);
    ShapeCastOutput output;
    ASSERT_TRUE(DistanceAlgorithm::ShapeCast(output, Cast(box, At(0, 0), box, At(5, 0.5), V(-4, 0))));
    // Cores 3 apart; the cast stops when they are sigma (one polygon radius) apart.
    const double sigma = Val(Settings::PolygonRadius);
    // The cast is four units long, so the fraction times four is the way travelled.
    const double travel = Val(output.Lambda) * 4;
    // The cast may stop early by up to the algorithm's tolerance, so the lower limit is looser
    // than the upper one.
    EXPECT_GE(travel, 3 - sigma - Val(DistanceAlgorithm::tolerance) - 1e-4);
    EXPECT_LE(travel, 3 - sigma + 1e-4);
    // The normal points from A toward B, against the motion.
    EXPECT_EQ(output.Normal, V(1, 0));
    EXPECT_NEAR(Val(output.Point.X), 1 + Val(Settings::PolygonRadius), 1e-4);
    // The faces run parallel, so the contact has no single height. A covers -1 to 1 and B -0.5 to
    // 1.5, and any height in the shared part from -0.5 to 1 is accepted.
    EXPECT_GE(Val(output.Point.Y), -0.5 - 1e-4);
    EXPECT_LE(Val(output.Point.Y), 1 + 1e-4);
    EXPECT_GT(output.Iterations, 0);
}

// The stopping distance fits the sum of both radii less one polygon radius: one polygon radius for
// two boxes, and just the circle's 0.5 here.
TEST(ShapeCastTest, CircleFallingOntoABox) {
    ShapeCastOutput output;
    ASSERT_TRUE(DistanceAlgorithm::ShapeCast(output, Cast(Box(1, 1), At(0, 0), Circle(0.5), At(0.25, 5), V(0, -10))));
    // The surfaces meet when the centre is 1.5 above A's centre: 3.5 of 10.
    EXPECT_NEAR(Val(output.Lambda), 0.35, 2e-4);
    EXPECT_EQ(output.Normal, V(0, 1));
    EXPECT_NEAR(Val(output.Point.X), 0.25, 2e-4);
    // The contact point lies on A's skin, one polygon radius above the top face at 1.
    EXPECT_NEAR(Val(output.Point.Y), 1 + Val(Settings::PolygonRadius), 2e-4);
}

TEST(ShapeCastTest, CircleFallingOntoLongEdges) {
    for (const double length : {10.0, 300.0, 1000.0}) {
        SCOPED_TRACE(length);
        ShapeCastOutput output;
        ASSERT_TRUE(DistanceAlgorithm::ShapeCast(output, Cast(LongEdge(length), At(0, 0), Circle(0.5),
                                                              At(length * 0.3, 5), V(0, -10))));
        // Radii 0.5 and one skin: the cores stop sigma = 0.5 apart, 4.5 of 10.
        EXPECT_NEAR(Val(output.Lambda), 0.45, 2e-4);
        EXPECT_EQ(output.Normal, V(0, 1));
        // The position along the edge is allowed ten times the error of the height, up to 2e-3,
        // and in the longest case it lies at x = 300.
        EXPECT_NEAR(Val(output.Point.X), length * 0.3, 2e-3);
        EXPECT_NEAR(Val(output.Point.Y), Val(Settings::PolygonRadius), 2e-4);
    }
}

TEST(ShapeCastTest, MissesAndInitialContactAreFalse) {
    const DistanceProxy box = Box(1, 1);
    struct Case {
        const char* name;
        Transform xfB;
        FPVector2 translation;
        int iterations;  // -1: any
    };
    // The reasons differ. The first starts with cores 3 apart and moves only 2. The third stays 3
    // - 1 - 1 = 1 above the box all the way. The fourth starts 0.005 apart, already closer than
    // the stopping distance, so no iteration runs. A cast that begins in contact is reported as
    // false, like a miss.
    const Case cases[] = {
        {"stops short", At(5, 0), V(-2, 0), -1},
        {"moves away", At(5, 0), V(4, 0), 1},
        {"passes by", At(5, 3), V(-10, 0), -1},
        {"starts within reach", At(2.005, 0), V(-1, 0), 0},
        {"starts overlapped", At(0.5, 0.5), V(-1, 0), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeCastOutput output;
        EXPECT_FALSE(DistanceAlgorithm::ShapeCast(output, Cast(box, At(0, 0), box, c.xfB, c.translation)));
        // A false result still fills the output: point and normal are zero, and Lambda is one, the
        // whole translation.
        EXPECT_EQ(output.Point, FPVector2::Zero);
        EXPECT_EQ(output.Normal, FPVector2::Zero);
        EXPECT_EQ(output.Lambda, FP::One);
        if (c.iterations >= 0) {
            EXPECT_EQ(output.Iterations, c.iterations);
        }
    }
}

TEST(ShapeCastTest, BodiesDroppedOntoALongEdgeStopAtItsSkinWithinTheIterationCap) {
    // On a 1,000-unit edge the closest point formed with the simplex's
    // 16-bit weights is off by up to 0.008, three times the tolerance: the
    // loop never converged and ended at its cap short of the edge.
    struct Case {
        bool box;
        double x, dx;  // start above (x, 5), cast by (dx, -10)
    };
    // Half of the casts are aimed away from the middle and slant sideways. Even so they land well
    // inside the ends: from 300 with -5, at a fraction of about 0.45, the shape arrives near
    // 297.75.
    const Case cases[] = {{true, 0, 0},   {true, 300, -5},  {true, -450, 3}, {true, 120, 7},
                          {false, 0, 0},  {false, 300, -5}, {false, -450, 3}, {false, 120, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.box ? "box" : "circle") << " at " << c.x << " by " << c.dx);
        ShapeCastOutput output;
        const DistanceProxy shape = c.box ? Box(0.5, 0.5) : Circle(0.5);
        ASSERT_TRUE(DistanceAlgorithm::ShapeCast(
            output, Cast(LongEdge(1000), At(0, 0), shape, At(c.x, 5), FPVector2(FP::FromDecimal(c.dx), FP(-10)))));
        // The cores stop sigma apart: one skin for the box, the radius for the circle.
        const double travel = c.box ? 4.5 - Val(Settings::PolygonRadius) : 4.5;
        // Both shapes start with their underside 4.5 above the edge. The edge is level, so only
        // the vertical 10 counts, and the sideways part must not change the fraction.
        EXPECT_NEAR(Val(output.Lambda), travel / 10, 4e-4);
        // Staying under 20 shows that the loop ended by converging and not by running into its
        // cap.
        EXPECT_LT(output.Iterations, 20);
        EXPECT_EQ(output.Normal, V(0, 1));
    }
}
