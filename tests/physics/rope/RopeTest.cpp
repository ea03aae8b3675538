/*
 * Builds ropes, steps them and checks where their particles end up, sometimes bit for bit and
 * sometimes within a tolerance. Positions are read by drawing: Particles passes a Recorder to
 * Rope::Draw and returns the points in the order they were drawn, so those checks also rely on
 * Draw. Horizontal supplies most of the definitions, and a test then changes masses, vertices or
 * tuning before Create. The tuning is handed over by pointer and stays a local of the test, so it
 * has to be declared before the rope and outlive its steps. Exact comparisons hold only while the
 * fixed-point operations and their order stay the same.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "physics/common/IDrawer.h"
#include "physics/rope/Rope.h"
#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/Int128.h"

using namespace physics;
using joints::BendingModel;
using joints::Rope;
using joints::RopeDef;
using joints::RopeTuning;
using joints::StretchingModel;
using fixedpoint::detail::Int128;

namespace {

// One unit is 65536 raw, so Raw(32768) is one half.
FP Raw(std::int64_t r) { return FP::FromRaw(r); }

// dt of 1/64 is exact, so pinned particles land exactly where they are led.
const FP Dt = Raw(1024);

// Keeps the segments and points it is given and drops the other shapes. It only appends, so each
// drawing needs a fresh Recorder, or the counts and indices would run on from the last one.
struct Recorder : IDrawer {
    struct Point {
        FPVector2 p;
        FP size;
        Color color;
    };
    // DrawSegment pushes to both lists, so segments[i] and segmentColors[i] belong to the same
    // call.
    std::vector<std::pair<FPVector2, FPVector2>> segments;
    std::vector<Color> segmentColors;
    std::vector<Point> points;
    // No flag is reported and SetFlags is ignored, yet the tests expect segments and points:
    // Rope::Draw has to emit them whatever the flags say.
    DrawFlag Flags() const override { return DrawFlag::None; }
    void SetFlags(DrawFlag) override {}
    void DrawPolygon(std::span<const FPVector2>, int, const Color&) override {}
    void DrawSolidPolygon(std::span<const FPVector2>, int, const Color&) override {}
    void DrawCircle(const FPVector2&, FP, const Color&) override {}
    void DrawSolidCircle(const FPVector2&, FP, const FPVector2&, const Color&) override {}
    void DrawSegment(const FPVector2& p1, const FPVector2& p2, const Color& c) override {
        segments.emplace_back(p1, p2);
        segmentColors.push_back(c);
    }
    void DrawTransform(const Transform&) override {}
    void DrawPoint(const FPVector2& p, FP size, const Color& c) override { points.push_back({p, size, c}); }
};

// Returns copies, so a list taken before a step can be compared with one taken after it. On a rope
// that was never created, the exception from Draw passes through to the caller.
std::vector<FPVector2> Particles(const Rope& rope) {
    Recorder r;
    rope.Draw(&r);
    std::vector<FPVector2> ps;
    for (const auto& pt : r.points) ps.push_back(pt.p);
    return ps;
}

// A horizontal rope of n particles one unit apart, particle 0 pinned.
RopeDef Horizontal(int n, RopeTuning* tuning, FPVector2 gravity = {FP(0), FP(-10)}) {
    RopeDef def;
    // Vertices are offsets from this place: particle 2 has vertex (2, 0) and is drawn at (4, 3).
    def.Position = {FP(2), FP(3)};
    def.Count = n;
    for (int i = 0; i < n; ++i) {
        def.Vertices.push_back({FP(i), FP(0)});
        // A mass of 0 is what pins a particle; tests pin or free others by overwriting entries of
        // Masses.
        def.Masses.push_back(i == 0 ? FP(0) : FP(1));
    }
    def.Gravity = gravity;
    // Only the pointer is stored. Null is accepted here, and it is Create that refuses it.
    def.Tuning = tuning;
    return def;
}

// Gives raw units, not units, so its limits are raw too: 2 means 2/65536 of a unit.
std::int64_t AbsRaw(FP v) { return v.RawValue < 0 ? -v.RawValue : v.RawValue; }

// The exact squared distance of two particles, in raw units squared.
Int128 SquaredDistance(const FPVector2& a, const FPVector2& b) {
    // The operands are widened before the subtraction. A segment of 100,000,000 units is about
    // 6.6·10^12 raw, and its square, about 4.3·10^25, is far beyond 64 bits.
    const Int128 dx = static_cast<Int128>(a.X.RawValue) - b.X.RawValue;
    const Int128 dy = static_cast<Int128>(a.Y.RawValue) - b.Y.RawValue;
    return dx * dx + dy * dy;
}

// Whether |a - b| lies within length·(1 ± 1/tolerance); raw squares, exact.
bool WithinOf(const FPVector2& a, const FPVector2& b, int length, int tolerance) {
    // Comparing squares avoids a square root and its rounding. For length 1 and tolerance 20, l is
    // 65536 and l / 20 truncates to 3276, so distances from 62260 to 68812 raw pass.
    const Int128 l = static_cast<Int128>(length) * 65536;
    const Int128 low = l - l / tolerance;
    const Int128 high = l + l / tolerance;
    const Int128 d2 = SquaredDistance(a, b);
    return d2 >= low * low && d2 <= high * high;
}

// The tests that claim something of every bending model loop over this table, so a new model has
// to be added here to be covered by them.
constexpr BendingModel kBendingModels[] = {
    BendingModel::SpringAngleBendingModel, BendingModel::PbdAngleBendingModel,
    BendingModel::XpdAngleBendingModel,    BendingModel::PbdDistanceBendingModel,
    BendingModel::PbdHeightBendingModel,   BendingModel::PbdTriangleBendingModel};
constexpr StretchingModel kStretchingModels[] = {StretchingModel::PbdStretchingModel,
                                                 StretchingModel::XpbdStretchingModel};

TEST(RopeTest, TuningDefaults) {
    RopeTuning t;
    EXPECT_EQ(t.StretchingModel, StretchingModel::PbdStretchingModel);
    EXPECT_EQ(t.BendingModel, BendingModel::PbdAngleBendingModel);
    EXPECT_EQ(t.StretchStiffness, FP::One);
    EXPECT_EQ(t.StretchHertz, FP::Zero);
    EXPECT_EQ(t.BendStiffness, Raw(32768));
    EXPECT_EQ(t.BendHertz, FP::One);
    // The expression is false only when all three switches are off.
    EXPECT_FALSE(t.Isometric || t.FixedEffectiveMass || t.WarmStart);
}

TEST(RopeTest, DrawShowsSegmentsThenParticlesColouredByPinning) {
    RopeTuning tuning;
    Rope rope;
    rope.Create(Horizontal(3, &tuning));
    Recorder r;
    rope.Draw(&r);
    ASSERT_EQ(r.segments.size(), 2u);
    ASSERT_EQ(r.points.size(), 3u);
    // Segment 1 joins particles 1 and 2, whose vertices (1, 0) and (2, 0) are shifted by the
    // rope's position (2, 3).
    EXPECT_EQ(r.segments[1], std::make_pair(FPVector2(FP(3), FP(3)), FPVector2(FP(4), FP(3))));
    EXPECT_EQ(r.segmentColors[0], Color::FromArgb(0.4f, 0.5f, 0.7f));
    EXPECT_EQ(r.points[0].color, Color::FromArgb(0.1f, 0.8f, 0.1f));
    EXPECT_EQ(r.points[1].color, Color::FromArgb(0.7f, 0.2f, 0.4f));
    EXPECT_EQ(r.points[2].p, FPVector2(FP(4), FP(3)));
    // 327680 / 65536 is a point size of 5.
    EXPECT_EQ(r.points[2].size.RawValue, 327680);
}

TEST(RopeTest, ZeroStepLeavesTheRopeAndIntegrationFollowsTheFormulas) {
    RopeTuning tuning;
    tuning.Damping = FP(2);
    Rope rope;
    rope.Create(Horizontal(2, &tuning));
    const auto before = Particles(rope);
    // The place (9, 9) is not where the rope is, so this also shows that a zero step does not lead
    // the pinned particle there.
    rope.Step(FP::Zero, 8, FPVector2(FP(9), FP(9)));
    EXPECT_EQ(Particles(rope), before);

    // No iterations: the free particle still damps, falls, moves and takes
    // its velocity from the move.
    const FP g = FP(-10);
    // With damping 2 and a step of 1/64 the factor is exp(-1/32), about 0.969. The loop below has
    // to use the same operations in the same order as the rope, because the result is compared bit
    // for bit.
    const FP d = FPMath::Exp((-Dt) * tuning.Damping);
    const FP invDt = FP::One / Dt;
    FP v = FP::Zero;
    FP y = before[1].Y;
    for (int step = 0; step < 4; ++step) {
        // Zero iterations leave out the constraints, so the stretched segment does not pull the
        // free particle back. The place is the rope's own, which keeps the pinned one still.
        rope.Step(Dt, 0, FPVector2(FP(2), FP(3)));
        v = (v * d) + (g * Dt);
        const FP moved = v * Dt;
        y = y + moved;
        // Velocity is taken back from the rounded move, so bits lost in the move stay lost in the
        // next step. In the first step v is raw -10240, the move is raw -160, and 64 times that
        // gives raw -10240 again.
        v = moved * invDt;
        EXPECT_EQ(Particles(rope)[1].Y, y) << step;
    }
    EXPECT_EQ(Particles(rope)[1].X, before[1].X);
}

TEST(RopeTest, PinnedParticlesFollowThePositionAndNoSolverMovesThem) {
    for (BendingModel model : kBendingModels) {
        RopeTuning tuning;
        tuning.BendingModel = model;
        tuning.StretchingModel = StretchingModel::XpbdStretchingModel;
        RopeDef def = Horizontal(4, &tuning);
        // Both ends are pinned now, with two free particles between them for the solvers to move.
        def.Masses[3] = FP(0);
        Rope rope;
        rope.Create(def);
        FPVector2 place = def.Position;
        for (int step = 0; step < 20; ++step) {
            // Both pinned ends get the same shift, so their distance stays 3. Over 20 steps it
            // adds up to raw (60000, -20000).
            place += FPVector2(Raw(3000), Raw(-1000));
            rope.Step(Dt, 4, place);
        }
        const auto ps = Particles(rope);
        // Equality is exact: a solver that moved a pinned particle by even one raw unit would fail
        // here.
        EXPECT_EQ(ps[0], place) << static_cast<int>(model);
        EXPECT_EQ(ps[3], place + FPVector2(FP(3), FP(0))) << static_cast<int>(model);
    }
}

TEST(RopeTest, StretchModelsCorrectTheWholeErrorInOneIteration) {
    // With StretchHertz 0 the XPBD compliance is 0 and it acts like PBD with
    // stiffness 1: the free end is pulled back to the rest length at once.
    for (StretchingModel model : {StretchingModel::PbdStretchingModel, StretchingModel::XpbdStretchingModel}) {
        RopeTuning tuning;
        tuning.StretchingModel = model;
        Rope rope;
        RopeDef def = Horizontal(2, &tuning, FPVector2::Zero);
        rope.Create(def);
        // The pinned particle moves one unit left, which makes the segment 2 long against a rest
        // length of 1. The free particle has to make up the whole unit in the single iteration.
        rope.Step(Dt, 1, def.Position + FPVector2(FP(-1), FP(0)));
        const auto ps = Particles(rope);
        EXPECT_EQ(ps[0], def.Position + FPVector2(FP(-1), FP(0)));
        // Two raw units, about 0.00003, are left for rounding.
        EXPECT_LE(AbsRaw(FPVector2::Distance(ps[0], ps[1]) - FP(1)), 2) << static_cast<int>(model);
    }
}

TEST(RopeTest, StretchingHoldsAHangingRopeAtItsLength) {
    for (StretchingModel model : {StretchingModel::PbdStretchingModel, StretchingModel::XpbdStretchingModel}) {
        RopeTuning tuning;
        tuning.StretchingModel = model;
        tuning.BendingModel = static_cast<BendingModel>(99);  // no bend solver
        RopeDef def = Horizontal(6, &tuning);
        Rope rope;
        rope.Create(def);
        // 64 steps of 1/64 are one second, time enough for the free end to swing well below the
        // anchor.
        for (int step = 0; step < 64; ++step) rope.Step(Dt, 20, def.Position);
        const auto ps = Particles(rope);
        for (std::size_t i = 0; i + 1 < ps.size(); ++i) {
            // The limit is 65536 / 20, or 3276 raw: each segment may be off by about 5% of its
            // length.
            EXPECT_LE(AbsRaw(FPVector2::Distance(ps[i], ps[i + 1]) - FP(1)), FP::One.RawValue / 20)
                << static_cast<int>(model) << " segment " << i;
        }
        // Swung down under gravity from the horizontal.
        EXPECT_LT(ps[5].Y, def.Position.Y - FP(2)) << static_cast<int>(model);
    }
}

TEST(RopeTest, EveryBendModelKeepsARopeStraighterThanNone) {
    // A two-segment rope held at one end sags under gravity; bending
    // resistance keeps its free end higher. The model is changed on the tuning
    // after Create: the next Step reads it.
    const auto endHeight = [](BendingModel model) {
        RopeTuning tuning;
        RopeDef def = Horizontal(3, &tuning);
        // With particles 0 and 1 pinned only particle 2 can move, so its height alone shows what
        // the bending model did.
        def.Masses[1] = FP(0);  // pin the middle too, so the bend has a lever
        Rope rope;
        rope.Create(def);
        tuning.BendingModel = model;
        tuning.BendStiffness = FP::One;
        for (int step = 0; step < 16; ++step) rope.Step(Dt, 8, def.Position);
        return Particles(rope)[2].Y;
    };
    // The value 99 matches no bending model, so this height comes from gravity and stretching
    // alone. Each model has to end strictly above it.
    const FP sagging = endHeight(static_cast<BendingModel>(99));
    for (BendingModel model : kBendingModels) {
        EXPECT_GT(endHeight(model), sagging) << static_cast<int>(model);
    }
}

TEST(RopeTest, StraightRestShapeNeedsNoBendCorrection) {
    // Collinear, evenly spaced particles: bend angle 0 and rest weights 1/2,
    // so neither the angle nor the height model moves anything.
    for (BendingModel model : {BendingModel::PbdAngleBendingModel, BendingModel::PbdHeightBendingModel}) {
        RopeTuning tuning;
        tuning.BendingModel = model;
        RopeDef def = Horizontal(3, &tuning, FPVector2::Zero);
        // Particle 0 is freed so that all three could move. An unchanged shape then means the
        // corrections were zero, not that pinning hid them.
        def.Masses[0] = FP(1);
        Rope rope;
        rope.Create(def);
        const auto before = Particles(rope);
        rope.Step(Dt, 4, def.Position);
        EXPECT_EQ(Particles(rope), before) << static_cast<int>(model);
    }
}

TEST(RopeTest, ResetPutsTheRestShapeAtANewPlace) {
    RopeTuning tuning;
    Rope rope;
    RopeDef def = Horizontal(4, &tuning);
    rope.Create(def);
    // Ten steps under gravity take the rope out of its rest shape, so Reset has something to undo.
    for (int step = 0; step < 10; ++step) rope.Step(Dt, 4, def.Position);
    const FPVector2 at(FP(-5), FP(7));
    // Each particle goes to the new place plus its own vertex: particle 3 lands at (-5 + 3, 7), or
    // (-2, 7).
    rope.Reset(at);
    const auto ps = Particles(rope);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ps[static_cast<std::size_t>(i)], at + FPVector2(FP(i), FP(0)));
    // At rest: a step without gravity changes nothing.
    Rope still;
    RopeDef flat = Horizontal(4, &tuning, FPVector2::Zero);
    still.Create(flat);
    still.Step(Dt, 4, flat.Position);
    still.Reset(at);
    // The step is given the new place, since the old one would lead the pinned particle back. The
    // result can be compared with ps because both ropes have the same vertices.
    still.Step(Dt, 4, at);
    EXPECT_EQ(Particles(still), ps);
}

TEST(RopeTest, SameInputGivesTheSameRope) {
    RopeTuning tuning;
    tuning.BendingModel = BendingModel::XpdAngleBendingModel;
    tuning.StretchingModel = StretchingModel::XpbdStretchingModel;
    // A frequency above 0 gives the XPBD stretching a compliance, which the default of 0 does not,
    // and the damping values are set away from 0 so that those terms take part as well.
    tuning.StretchHertz = FP(30);
    tuning.StretchDamping = FP::Half;
    tuning.BendDamping = FP::Half;
    tuning.Damping = Raw(6553);
    // Each run builds its own rope and shares only the tuning, so differing results would point to
    // state carried from one rope to the next.
    const auto run = [&tuning] {
        Rope rope;
        RopeDef def = Horizontal(8, &tuning);
        rope.Create(def);
        // The offset is counted from the start, not from the last step: the anchor advances 500
        // raw a step and ends at raw 19500, about 0.3 units.
        for (int step = 0; step < 40; ++step) rope.Step(Dt, 6, def.Position + FPVector2(Raw(step * 500), FP(0)));
        return Particles(rope);
    };
    EXPECT_EQ(run(), run());
}

TEST(RopeTest, BadDefinitionsAreRefusedAndLeaveTheRopeAsItWas) {
    RopeTuning tuning;
    Rope rope;
    EXPECT_THROW(Particles(rope), corelib::NullReferenceException);
    EXPECT_THROW(rope.Step(Dt, 1, FPVector2::Zero), corelib::NullReferenceException);
    rope.Step(FP::Zero, 1, FPVector2::Zero);  // a zero step returns before anything is read

    // A valid rope comes first, so the refused calls below have a state they could damage. They
    // are all made on this rope and checked against before.
    rope.Create(Horizontal(3, &tuning));
    const auto before = Particles(rope);

    RopeDef single = Horizontal(1, &tuning);
    EXPECT_THROW(rope.Create(single), corelib::OverflowException);
    RopeDef empty = Horizontal(0, &tuning);
    EXPECT_THROW(rope.Create(empty), corelib::OverflowException);
    RopeDef negative = Horizontal(2, &tuning);
    // Both lists still hold two entries, so Count alone causes the refusal.
    negative.Count = -1;
    EXPECT_THROW(rope.Create(negative), corelib::OverflowException);
    RopeDef shortMasses = Horizontal(3, &tuning);
    // Count is 3 with only two masses. Count says how many entries are read, and a list that is
    // too short raises instead of being padded.
    shortMasses.Masses.pop_back();
    EXPECT_THROW(rope.Create(shortMasses), corelib::IndexOutOfRangeException);
    RopeDef shortVertices = Horizontal(3, &tuning);
    shortVertices.Count = 4;
    EXPECT_THROW(rope.Create(shortVertices), corelib::IndexOutOfRangeException);
    RopeDef untuned = Horizontal(3, nullptr);
    EXPECT_THROW(rope.Create(untuned), corelib::ArgumentNullException);
    EXPECT_THROW(rope.SetTuning(nullptr), corelib::ArgumentNullException);
    EXPECT_THROW(rope.Draw(nullptr), corelib::ArgumentNullException);

    EXPECT_EQ(Particles(rope), before);
    // The rope still steps after all the refusals, so it kept its earlier tuning when SetTuning
    // was given null. An exception here would fail the test.
    rope.Step(Dt, 2, FPVector2(FP(2), FP(3)));
}

TEST(RopeTest, CoincidentParticlesAreSkippedNotDividedBy) {
    // Zero-length segments: every model skips or yields a zero correction.
    for (BendingModel model : kBendingModels) {
        RopeTuning tuning;
        tuning.BendingModel = model;
        RopeDef def;
        def.Count = 3;
        // All three particles lie on one point, so both segments have length 0 and no direction
        // that a correction could follow.
        def.Vertices.assign(3, FPVector2::Zero);
        def.Masses.assign(3, FP(1));
        def.Tuning = &tuning;
        Rope rope;
        rope.Create(def);
        rope.Step(Dt, 4, FPVector2::Zero);
        // The particles are free, so staying exactly at the origin also relies on the default
        // gravity of RopeDef being zero.
        for (const FPVector2& p : Particles(rope)) EXPECT_EQ(p, FPVector2::Zero) << static_cast<int>(model);
    }
}

// A cable across a level: segments of any length neither raise nor come out
// wrong, with every model (the distance model's span is twice the segment).
TEST(RopeTest, LongSegmentsHangAtTheirLengthWithEveryModel) {
    // 46341 is the first whole length whose squared raw value passes 2^63, since 46341² is just
    // above 2^31. At 40000 the square of one segment still fits, but that of the doubled span,
    // 80000, does not. The longer lengths go far past that limit.
    for (const int length : {40000, 46341, 50000, 1000000, 100000000}) {
        for (BendingModel bending : kBendingModels) {
            for (StretchingModel stretching : kStretchingModels) {
                SCOPED_TRACE(testing::Message() << "length " << length << " bending " << static_cast<int>(bending)
                                                << " stretching " << static_cast<int>(stretching));
                RopeTuning tuning;
                tuning.BendingModel = bending;
                tuning.StretchingModel = stretching;
                RopeDef def = Horizontal(4, &tuning);
                // Overwrites the unit spacing before Create, which takes the rest lengths from the
                // vertices. At the greatest length the last particle starts 300,000,000 units out.
                for (int i = 0; i < 4; ++i) def.Vertices[static_cast<std::size_t>(i)] = {FP(i) * length, FP(0)};
                Rope rope;
                ASSERT_NO_THROW(rope.Create(def));
                for (int step = 0; step < 60; ++step) ASSERT_NO_THROW(rope.Step(Dt, 8, def.Position));
                const auto ps = Particles(rope);
                for (std::size_t i = 0; i + 1 < ps.size(); ++i) {
                    // Within 1% of the length: a segment of 40000 may measure from 39600 to 40400.
                    // The check is exact, so it adds no overflow of its own.
                    EXPECT_TRUE(WithinOf(ps[i], ps[i + 1], length, 100)) << "segment " << i;
                }
                EXPECT_LT(ps[3].Y, def.Position.Y);
            }
        }
    }
}

// An anchor that jumps across the level: the rope follows and hangs from it.
TEST(RopeTest, AnAnchorThatJumpsFarPullsTheRopeAfterIt) {
    for (BendingModel bending : kBendingModels) {
        for (StretchingModel stretching : kStretchingModels) {
            SCOPED_TRACE(testing::Message() << "bending " << static_cast<int>(bending) << " stretching "
                                            << static_cast<int>(stretching));
            RopeTuning tuning;
            tuning.BendingModel = bending;
            tuning.StretchingModel = stretching;
            RopeDef def = Horizontal(4, &tuning);
            const FPVector2 home = def.Position;
            // home is copied before this shift. The rope is built far to the left while every step
            // is given home, so the whole jump falls into the first step.
            def.Position -= FPVector2(FP(60000), FP(0));
            Rope rope;
            rope.Create(def);
            // The first segment is 60,000 units long inside the step.
            for (int step = 0; step < 60; ++step) ASSERT_NO_THROW(rope.Step(Dt, 8, home));
            const auto ps = Particles(rope);
            EXPECT_EQ(ps[0], home);
            for (std::size_t i = 0; i + 1 < ps.size(); ++i) {
                // The rest length is still 1, so after 60 steps the segments must be back within
                // 5% of it.
                EXPECT_TRUE(WithinOf(ps[i], ps[i + 1], 1, 20)) << "segment " << i;
            }
        }
    }
}

// Two segments at a right angle, how far an angle model has turned them
// toward a straight line after a few steps: the dot product of the two
// segments, in raw units squared (0 at the start).
Int128 Straightening(BendingModel bending, int l1, int l2, const std::function<void(RopeTuning&)>& tune) {
    RopeTuning tuning;
    tuning.BendingModel = bending;
    // Runs after the model is set, so a variant can override any field of the tuning.
    tune(tuning);
    RopeDef def;
    def.Count = 3;
    // The first segment runs along x and the second along y, so their dot product starts at l1·0 +
    // 0·l2 = 0.
    def.Vertices = {{FP(0), FP(0)}, {FP(l1), FP(0)}, {FP(l1), FP(l2)}};
    // No particle is pinned, so the place passed to Step leads none of them and the bend can open
    // from both sides.
    def.Masses = {FP(1), FP(1), FP(1)};
    def.Tuning = &tuning;
    Rope rope;
    rope.Create(def);
    for (int step = 0; step < 4; ++step) rope.Step(Dt, 8, FPVector2::Zero);
    const auto ps = Particles(rope);
    const FPVector2 d1 = ps[1] - ps[0];
    const FPVector2 d2 = ps[2] - ps[1];
    // A positive result means the directions are now less than a right angle apart. The factors
    // are widened first, as the product of two long segments does not fit 64 bits.
    return static_cast<Int128>(d1.X.RawValue) * d2.X.RawValue + static_cast<Int128>(d1.Y.RawValue) * d2.Y.RawValue;
}

// Every angle model straightens a bend whatever its squares and products
// come to in 64 bits: the product of the two squared lengths is exactly
// 2^64 raw for the second and third pairs, and the cross product of the last
// pair is 3·10^9 units². The XPBD model stays as soft as its frequency says.
TEST(RopeTest, AngleModelsStraightenABendOfAnyLengths) {
    // 256²·256² and 512²·128² are both 2^32 square units squared. In raw form that is 2^64, which
    // wraps to 0 in 64 bits and would look like a segment without length.
    const std::pair<int, int> lengths[] = {{100, 100}, {256, 256}, {512, 128}, {30000000, 100}};
    const std::pair<const char*, std::function<void(RopeTuning&)>> variants[] = {
        {"plain", [](RopeTuning&) {}},
        {"isometric", [](RopeTuning& t) { t.Isometric = true; }},
        {"fixed effective mass", [](RopeTuning& t) { t.FixedEffectiveMass = true; }},
    };
    for (const auto& [l1, l2] : lengths) {
        for (BendingModel bending : {BendingModel::SpringAngleBendingModel, BendingModel::PbdAngleBendingModel,
                                     BendingModel::XpdAngleBendingModel}) {
            for (const auto& [name, tune] : variants) {
                SCOPED_TRACE(testing::Message() << "lengths " << l1 << ", " << l2 << " bending "
                                                << static_cast<int>(bending) << " " << name);
                EXPECT_GT(Straightening(bending, l1, l2, tune), 0);
            }
        }
        SCOPED_TRACE(testing::Message() << "lengths " << l1 << ", " << l2);
        // Takes tenths, so hertz(5) is 0.5 and hertz(50) is 5. tenths is captured by value because
        // the inner lambda outlives the call that made it.
        const auto hertz = [](int tenths) { return [tenths](RopeTuning& t) { t.BendHertz = FP(tenths) / 10; }; };
        // Both sides take the same four steps, so the lower frequency has to leave the bend less
        // straightened than the higher one.
        EXPECT_LT(Straightening(BendingModel::XpdAngleBendingModel, l1, l2, hertz(5)),
                  Straightening(BendingModel::XpdAngleBendingModel, l1, l2, hertz(50)));
    }
}

} // namespace

// Every build (GCC, Clang, sanitizers, arm64) must reproduce these hashes of
// the particle positions bit for bit, one per stretching and bending model.
TEST(RopeTest, ParticlePositionsMatchGoldenHashesForEveryModel) {
    struct Case {
        StretchingModel stretching;
        BendingModel bending;
        std::uint64_t hash;
    };
    // Each bending model appears once and each stretching model three times; not every pairing is
    // covered.
    const Case cases[] = {
        {StretchingModel::PbdStretchingModel, BendingModel::SpringAngleBendingModel, 0x37823d5e402c2562ull},
        {StretchingModel::PbdStretchingModel, BendingModel::PbdAngleBendingModel, 0x7bdb4655ae80aadeull},
        {StretchingModel::XpbdStretchingModel, BendingModel::XpdAngleBendingModel, 0x7d91f8acab4d4af6ull},
        {StretchingModel::PbdStretchingModel, BendingModel::PbdDistanceBendingModel, 0x478e123562e920f1ull},
        {StretchingModel::XpbdStretchingModel, BendingModel::PbdHeightBendingModel, 0x9e341b9559d54503ull},
        {StretchingModel::XpbdStretchingModel, BendingModel::PbdTriangleBendingModel, 0x9eb301be6a9e0071ull},
    };
    for (const Case& c : cases) {
        RopeTuning tuning;
        tuning.StretchingModel = c.stretching;
        tuning.BendingModel = c.bending;
        // The particle count, Dt, the iterations and the number of steps all feed the hashes, so
        // changing any of them, or Horizontal, calls for new expected values.
        RopeDef def = Horizontal(8, &tuning);
        Rope rope;
        rope.Create(def);
        for (int step = 0; step < 120; ++step) rope.Step(Dt, 8, def.Position);
        // The 64-bit FNV-1a hash, with its usual starting value and prime. Unsigned multiplication
        // wraps by definition, so it is the same on every platform.
        std::uint64_t hash = 14695981039346656037ull;
        for (const FPVector2& p : Particles(rope)) {
            for (std::int64_t raw : {p.X.RawValue, p.Y.RawValue}) {
                for (int i = 0; i < 8; ++i) {
                    // Bytes are taken by shifting, lowest first, so the byte order of the machine
                    // does not matter. The cast to unsigned gives negative coordinates a
                    // well-defined bit pattern. The XOR has to come before the multiplication.
                    hash ^= (static_cast<std::uint64_t>(raw) >> (8 * i)) & 0xFFu;
                    hash *= 1099511628211ull;
                }
            }
        }
        // std::hex comes last so that the model numbers before it still print in decimal.
        EXPECT_EQ(hash, c.hash) << "stretching " << static_cast<int>(c.stretching) << " bending "
                                << static_cast<int>(c.bending) << " got 0x" << std::hex << hash;
    }
}
