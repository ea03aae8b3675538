#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/collision/CircleShape.h"
#include "physics/collision/DistanceAlgorithm.h"
#include "physics/collision/PolygonShape.h"
#include "physics/collision/TimeOfImpact.h"

using namespace physics;
using ToiState = ToiOutput::ToiState;

namespace {
FP D(double v) { return FP::FromDecimal(v); }
FPVector2 V(double x, double y) { return {D(x), D(y)}; }

DistanceProxy Circle(double radius) {
    CircleShape circle;
    circle.Radius = D(radius);
    DistanceProxy proxy;
    proxy.Set(&circle, 0);
    return proxy;
}

DistanceProxy Box(double hx, double hy) {
    PolygonShape box;
    box.SetAsBox(D(hx), D(hy));
    DistanceProxy proxy;
    proxy.Set(&box, 0);
    return proxy;
}

// A square without skin: the radii sum to zero.
DistanceProxy BareSquare(double h) {
    const std::vector<FPVector2> vertices = {V(-h, -h), V(h, -h), V(h, h), V(-h, h)};
    DistanceProxy proxy;
    proxy.Set(vertices, 4, FP::Zero);
    return proxy;
}

// C0 and A0 are the pose at fraction 0, C and A the pose at fraction 1. With a zero LocalCenter
// the shape turns about its own origin, and Alpha0 = 0 makes the fractions cover the whole motion.
Sweep Moving(FPVector2 from, FPVector2 to, double angle0 = 0, double angle1 = 0) {
    Sweep sweep;
    sweep.LocalCenter = FPVector2::Zero;
    sweep.C0 = from;
    sweep.C = to;
    sweep.A0 = D(angle0);
    sweep.A = D(angle1);
    sweep.Alpha0 = FP::Zero;
    return sweep;
}

Sweep Still(FPVector2 at) { return Moving(at, at); }

ToiInput Input(const DistanceProxy& a, const Sweep& sa, const DistanceProxy& b, const Sweep& sb,
               FP tMax = FP::One) {
    ToiInput input;
    input.ProxyA = a;
    input.ProxyB = b;
    input.SweepA = sa;
    input.SweepB = sb;
    input.Tmax = tMax;
    return input;
}

ToiOutput Toi(const ToiInput& input) {
    ToiOutput output;
    TimeOfImpact::ComputeTimeOfImpact(output, input, nullptr, nullptr);
    return output;
}

// The core distance of the two proxies at fraction t of their sweeps.
FP DistanceAt(const ToiInput& input, FP t) {
    DistanceInput d;
    d.ProxyA = input.ProxyA;
    d.ProxyB = input.ProxyB;
    // Works on copies, because Normalize changes the sweep and the caller's input is used again
    // afterwards.
    Sweep a = input.SweepA, b = input.SweepB;
    a.Normalize();
    b.Normalize();
    a.GetTransform(d.TransformA, t);
    b.GetTransform(d.TransformB, t);
    // Leaves the radii out, since the target is a distance between cores. The cache starts empty
    // too, so nothing from the search influences this measurement.
    d.UseRadii = false;
    SimplexCache cache{};
    DistanceOutput out;
    DistanceAlgorithm::Distance(out, cache, d);
    return out.Distance;
}

// The target lies three slops inside the summed radii but never below one slop. The two terms meet
// at radii of four slops; bare squares, with a sum of zero, get the lower bound.
FP TargetOf(const ToiInput& input) {
    return FPMath::Max(Settings::LinearSlop, input.ProxyA.Radius + input.ProxyB.Radius - Settings::LinearSlop * 3);
}

// Allowed error on either side of the target, 81 raw or about 0.0012 units.
constexpr FP Tolerance = FP::FromRaw(81);
} // namespace

TEST(TimeOfImpactTest, StatesAtTheStart) {
    struct Case {
        const char* name;
        ToiInput input;
        ToiState state;
        FP time;
    };
    // The circles' cores are single points, so centres half a unit apart are closer than the
    // target without overlapping, and the state is Touching at time 0. Separated reports the limit
    // as its time: in the last case the box has moved 3 of its 12 units by fraction 1/4, which
    // leaves its core 1 unit clear.
    const Case cases[] = {
        {"cores overlap", Input(Box(1, 1), Still(V(0, 0)), Box(1, 1), Moving(V(1.5, 0.5), V(5, 0))),
         ToiState::Overlapped, FP::Zero},
        {"circle centres half a unit apart",
         Input(Circle(0.5), Still(V(0, 0)), Circle(0.5), Moving(V(0.5, 0), V(3, 0))), ToiState::Touching, FP::Zero},
        {"circles moving apart", Input(Circle(0.5), Moving(V(0, 0), V(-2, 0)), Circle(0.5), Moving(V(1.1, 0), V(3, 1))),
         ToiState::Separated, FP::One},
        {"separated up to a short limit",
         Input(Box(1, 1), Still(V(0, 0)), Box(1, 1), Moving(V(6, 0), V(-6, 0)), FP::FromRaw(16384)),
         ToiState::Separated, FP::FromRaw(16384)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToiOutput output = Toi(c.input);
        EXPECT_EQ(output.State, c.state);
        EXPECT_EQ(output.Time, c.time);
    }
}

TEST(TimeOfImpactTest, ApproachingShapesStopAtTheTarget) {
    struct Case {
        const char* name;
        ToiInput input;
    };
    const Case cases[] = {
        {"small fast circle crossing a box",
         Input(Box(1, 1), Still(V(0, 0)), Circle(0.1), Moving(V(-10, 0.3), V(10, -0.2)))},
        {"fast spinning box through a box",
         Input(Box(1, 1), Still(V(0, 0)), Box(0.25, 0.1), Moving(V(-8, 0.3), V(8, -0.2), 0, 3))},
        {"both moving and turning",
         Input(Box(0.5, 2), Moving(V(0, 0), V(1, 0), 0, -0.5), Box(0.5, 0.5), Moving(V(6, 1), V(-4, 0), 0.3, 2))},
        {"circles head on", Input(Circle(0.5), Moving(V(-5, 0), V(5, 0)), Circle(0.5), Moving(V(5, 0.2), V(-5, 0)))},
        {"bare squares: radii below four slops aim at one slop",
         Input(BareSquare(0.5), Still(V(0, 0)), BareSquare(0.5), Moving(V(3, 0.25), V(-3, 0), 0, 0.4))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToiOutput output = Toi(c.input);
        // Asserted, since the time is only worth measuring when a contact was found.
        ASSERT_EQ(output.State, ToiState::Touching);
        EXPECT_GT(output.Time, FP::Zero);
        EXPECT_LT(output.Time, c.input.Tmax);
        // The reported fraction brackets the touching configuration.
        const FP target = TargetOf(c.input);
        const FP distance = DistanceAt(c.input, output.Time);
        EXPECT_GE(distance, target - Tolerance) << distance.RawValue << " target " << target.RawValue;
        EXPECT_LT(distance, target + Tolerance) << distance.RawValue << " target " << target.RawValue;
    }
}

// Near the root the bracket is a few raw units wide, and the secant step,
// whose product is rounded before the division, can land outside it. Taken as
// is, it widens the bracket and cycles until every pass limit is spent, which
// reported Failed at time 0 for these plain approaches of a spinning bullet.
TEST(TimeOfImpactTest, SecantStepsOutsideTheBracketDoNotStallTheRootFinder) {
    struct Case {
        std::int64_t x0, y0, x1, y1, a0, a1;
    };
    // Positions and angles are raw values, because the rounding that drives a step out of the
    // bracket depends on the exact bits. The first bullet starts near (-6.8, -2.1).
    const Case cases[] = {
        {-447506, -136579, 367382, -77717, -172215, 107155},
        {-617843, 129143, 551266, -51854, -177859, 212498},
        {-424411, 78085, 284197, 11067, -23481, -250612},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        Sweep bullet = Moving({FP::FromRaw(c.x0), FP::FromRaw(c.y0)}, {FP::FromRaw(c.x1), FP::FromRaw(c.y1)});
        // Moving takes its angles as doubles, so the raw ones are set afterwards.
        bullet.A0 = FP::FromRaw(c.a0);
        bullet.A = FP::FromRaw(c.a1);
        const ToiInput input = Input(Box(1, 4), Still(V(0, 0)), Box(0.25, 0.125), bullet);
        ToiProfile profile;
        ToiOutput output;
        TimeOfImpact::ComputeTimeOfImpact(output, input, &profile, nullptr);
        ASSERT_EQ(output.State, ToiState::Touching);
        EXPECT_GT(output.Time, FP::Zero);
        // The right state alone would not reveal a search that wastes passes, so the longest root
        // search is limited too.
        EXPECT_LE(profile.ToiMaxRootIters, 10);
        const FP distance = DistanceAt(input, output.Time);
        EXPECT_GE(distance, TargetOf(input) - Tolerance);
        EXPECT_LT(distance, TargetOf(input) + Tolerance);
    }
}

TEST(TimeOfImpactTest, ProfilesCountWithoutChangingTheResult) {
    const ToiInput input =
        Input(Box(1, 1), Still(V(0, 0)), Box(0.25, 0.1), Moving(V(-8, 0.3), V(8, -0.2), 0, 3));
    // The run without profiles is the reference: counting must not alter the state or a single bit
    // of the time.
    const ToiOutput plain = Toi(input);
    ToiProfile toiProfile;
    GJkProfile gjkProfile;
    ToiOutput counted;
    TimeOfImpact::ComputeTimeOfImpact(counted, input, &toiProfile, &gjkProfile);
    EXPECT_EQ(counted.State, plain.State);
    EXPECT_EQ(counted.Time, plain.Time);
    EXPECT_EQ(toiProfile.ToiCalls, 1);
    EXPECT_GE(toiProfile.ToiIters, 1);
    // After a single call the maximum and the total over calls are the same number. Root
    // iterations are kept per search as well, so their total may exceed their maximum.
    EXPECT_EQ(toiProfile.ToiMaxIters, toiProfile.ToiIters);
    EXPECT_GE(toiProfile.ToiRootIters, toiProfile.ToiMaxRootIters);
    EXPECT_GE(toiProfile.ToiMaxRootIters, 1);
    EXPECT_GE(toiProfile.ToiTime, 0.0f);
    // The comparison is exact, since one call contributes the same measured time to both fields.
    EXPECT_EQ(toiProfile.ToiTime, toiProfile.ToiMaxTime);
    // One distance query per outer iteration.
    EXPECT_EQ(gjkProfile.GjkCalls, toiProfile.ToiIters + 1);

    // Reuses the same profile to show that calls add up, and passes no distance profile to show
    // that the two are independent.
    TimeOfImpact::ComputeTimeOfImpact(counted, input, &toiProfile, nullptr);
    EXPECT_EQ(counted.Time, plain.Time);
    EXPECT_EQ(toiProfile.ToiCalls, 2);
    EXPECT_GE(toiProfile.ToiTime, toiProfile.ToiMaxTime);
}

TEST(TimeOfImpactTest, SmallBoxAgainstATiltedEdgeAtEveryAngle) {
    // A box of half-size 0.1 moving straight at a 10-unit edge turned by 0 to
    // 90 degrees, from 1 unit in front of it to 1 unit behind, at several
    // places along it. Near the target the two separations are each below
    // 256 raw on a diagonal approach; the distance must still read right.
    const FP h = D(0.1);
    const std::vector<FPVector2> bare = {FPVector2(-h, -h), FPVector2(h, -h), FPVector2(h, h), FPVector2(-h, h)};
    // Covers 19 angles, each with and without a radius on the box and at five places, 190
    // approaches in all.
    for (int degrees = 0; degrees <= 90; degrees += 5) {
        const double angle = degrees * 3.14159265358979 / 180;
        // Doubles are used for the geometry, so the expected time below does not depend on the
        // fixed-point trigonometry.
        const double ex = std::cos(angle), ey = std::sin(angle);  // along the edge
        const double nx = -ey, ny = ex;                              // its normal
        DistanceProxy edge;
        const std::vector<FPVector2> ends = {V(-5 * ex, -5 * ey), V(5 * ex, 5 * ey)};
        // The edge is a two-vertex proxy and keeps its radius in both variants, so the bare runs
        // still have one radius in the sum.
        edge.Set(ends, 2, Settings::PolygonRadius);
        for (const bool skin : {true, false}) {
            DistanceProxy box;
            box.Set(bare, 4, skin ? Settings::PolygonRadius : FP::Zero);
            // All of these lie well inside the edge's half length of 5, so the box meets its side
            // and not an end.
            for (const double along : {-3.7, -1.0, 0.0, 0.45, 2.2}) {
                SCOPED_TRACE(testing::Message() << degrees << " degrees, along " << along << (skin ? "" : ", bare"));
                // Start and end are one unit either side of the edge along its normal. The path is
                // 2 units long, so fraction 1/2 puts the box's centre on the edge.
                const FPVector2 from = V(along * ex + nx, along * ey + ny);
                const FPVector2 to = V(along * ex - nx, along * ey - ny);
                const ToiInput input = Input(edge, Still(FPVector2::Zero), box, Moving(from, to));
                const ToiOutput output = Toi(input);
                ASSERT_EQ(output.State, ToiState::Touching);
                const FP target = TargetOf(input);
                const FP distance = DistanceAt(input, output.Time);
                EXPECT_GE(distance, target - Tolerance) << distance.RawValue;
                EXPECT_LT(distance, target + Tolerance) << distance.RawValue;
                // Against the geometry: the box's reach along the normal.
                const double reach = 0.1 * (std::abs(nx) + std::abs(ny));
                // The centre starts 1 unit away and has to stop at reach + target, and dividing by
                // the 2 units of travel gives the fraction. At 45 degrees the reach is 0.1 * 1.414
                // = 0.141, so the time is a little under 0.43.
                const double expected = (1 - reach - target.AsDouble()) / 2;
                // An error of 1.5e-3 in the fraction is 0.003 units of travel, wider than
                // Tolerance because the fixed-point corners and directions are rounded as well.
                EXPECT_NEAR(output.Time.AsDouble(), expected, 1.5e-3);
            }
        }
    }
}

// A turning body's points move by its radius times the sine table's raw unit
// as the angle advances: a separation of a body of more than about 80 units
// jumps over the target band (81 raw either side) within one raw unit of
// time, the root finder could not narrow its bracket, and the impact was
// reported Failed and missed: a 200-unit triangle turning at 1 rad/s fell
// through its ground.
TEST(TimeOfImpactTest, LargeTurningBodiesAreCaughtWhereTheirSeparationJumpsOverTheBand) {
    DistanceProxy ground;
    const std::vector<FPVector2> ends = {V(-20000, 0), V(20000, 0)};
    ground.Set(ends, 2, Settings::PolygonRadius);
    for (const double size : {100.0, 200.0, 2000.0, 20000.0}) {
        for (const double turn : {0.0003, 0.0165, 0.1}) {  // radians in the step
            for (const double height : {0.3, 1.6, 5.0}) {
                SCOPED_TRACE(testing::Message() << "size " << size << " turn " << turn << " height " << height);
                const FP s = D(size);
                const std::vector<FPVector2> triangle = {FPVector2(-s, -s), FPVector2(s, -s), FPVector2(FP::Zero, s)};
                DistanceProxy body;
                body.Set(triangle, 3, Settings::PolygonRadius);
                // The lowest corner starts height above the ground and ends 9.5 below it.
                const double angle = 0.26;
                const double low = size * (std::sin(angle) + std::cos(angle));  // of corner (-s, -s) below the centre
                Sweep sweep = Moving(V(33, low + height), V(36, low + height - 9.5 - height), angle, angle + turn);
                const ToiInput input = Input(ground, Still(FPVector2::Zero), body, sweep);
                const ToiOutput output = Toi(input);
                EXPECT_EQ(output.State, ToiState::Touching);
                if (output.State != ToiState::Touching) continue;
                EXPECT_LT(output.Time, FP::One);
                const FP distance = DistanceAt(input, output.Time);
                EXPECT_GE(distance, TargetOf(input) - Tolerance) << distance.RawValue;
                // Above the band by at most the jump of one raw unit of time.
                EXPECT_LT(distance, TargetOf(input) + Tolerance + FP::FromRaw(static_cast<std::int64_t>(2 * size + 200)))
                    << distance.RawValue;
            }
        }
    }
}
