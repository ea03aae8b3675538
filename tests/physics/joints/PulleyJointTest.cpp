/*
 * Tests for a joint that ties two bodies with a rope over two ground anchors, so that length A
 * plus ratio times length B stays constant. Some tests call the joint's solver passes directly on
 * an Island2, which copies the bodies' state into arrays, and read the outcome from those arrays;
 * the bodies themselves do not move. Others go through a world, either for creation alone or for
 * about a second of steps. Direct calls keep one order: build the island, then
 * InitVelocityConstraints, then the velocity or position solve.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/World.h"
#include "physics/joints/PulleyJoint.h"
#include "physics/rope/RopeJointDef.h"
#include "platform/corelib/Exceptions.h"
#include "tests/physics/joints/JointScene.h"

using namespace physics;
using joints::Joint;
using joints::JointType;
using joints::PulleyJoint;
using joints::PulleyJointDef;

namespace {

// Builds a value from its stored integer: 65536 is one, so 32768 is 0.5 and a single unit is the
// smallest step.
FP Raw(std::int64_t r) { return FP::FromRaw(r); }

// The mass also serves as rotational inertia, and the centre of mass lies at the body's origin, so
// position and mass centre agree.
Body* Dynamic(World& world, FPVector2 position, FP mass = FP(1)) {
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    def.Position = position;
    Body* body = world.CreateBody(def);
    body->SetMassData(MassData{mass, FPVector2::Zero, mass});
    return body;
}

std::vector<std::string> DumpOf(Joint& joint) {
    jointscene::DumpCapture capture;
    joint.Dump();
    return capture.Lines;
}

// The solver arrays of a two-body island, filled from the bodies.
struct Island2 {
    std::vector<Position> positions;
    std::vector<Velocity> velocities;
    // Views the two vectors above, since the tests read the solver's results back from them. Keep
    // an island where it was built: the data of a copy would still view the vectors of the
    // original.
    SolverData data;
    Island2(Body* a, Body* b, bool warm = false) {
        // The joint finds its bodies' entries in the arrays by these indices, so they must match
        // the order of the pushes below.
        a->IslandIndex = 0;
        b->IslandIndex = 1;
        for (Body* body : {a, b}) {
            positions.push_back({body->Sweep.C, body->Sweep.A});
            velocities.push_back({body->LinearVelocity, body->AngularVelocity});
        }
        TimeStep step;
        // 1092 / 65536 is the closest raw value to 1/60 s. The inverse is computed from it, not
        // set to 60, so it comes out near 60.01 and the two agree.
        step.Dt = Raw(1092);
        step.InvDt = FP::One / step.Dt;
        step.DtRatio = FP::One;
        step.WarmStarting = warm;
        data = SolverData(step, positions, velocities);
    }
};

TEST(PulleyJointTest, DefinitionDefaultsAndFactory) {
    PulleyJointDef def;
    EXPECT_EQ(def.JointType, JointType::PulleyJoint);
    EXPECT_TRUE(def.CollideConnected);
    EXPECT_EQ(def.GroundAnchorA, FPVector2(FP(-1), FP(1)));
    EXPECT_EQ(def.GroundAnchorB, FPVector2(FP(1), FP(1)));
    EXPECT_EQ(def.LocalAnchorA, FPVector2(FP(-1), FP(0)));
    EXPECT_EQ(def.LocalAnchorB, FPVector2(FP(1), FP(0)));
    EXPECT_EQ(def.Ratio, FP::One);

    World world;
    def.BodyA = Dynamic(world, {FP(-1), FP(0)});
    def.BodyB = Dynamic(world, {FP(1), FP(0)});
    // A definition of a derived type must give the same joint, which the second round of the loop
    // checks.
    struct OwnPulleyDef : PulleyJointDef {};
    OwnPulleyDef own;
    own.BodyA = def.BodyA;
    own.BodyB = def.BodyB;
    // The casts give both elements one type, which a braced list in a range for needs.
    for (const joints::JointDef* d : {static_cast<const joints::JointDef*>(&def),
                                      static_cast<const joints::JointDef*>(&own)}) {
        std::unique_ptr<Joint> joint = Joint::Create(d);
        ASSERT_NE(dynamic_cast<PulleyJoint*>(joint.get()), nullptr);
        EXPECT_EQ(joint->JointType(), JointType::PulleyJoint);
        EXPECT_TRUE(joint->CollideConnected);
    }
}

TEST(PulleyJointTest, RopeJointDefinitionIsRefusedByTheFactory) {
    joints::RopeJointDef def;
    EXPECT_EQ(def.JointType, JointType::RopeJoint);
    EXPECT_EQ(def.LocalAnchorA, FPVector2(FP(-1), FP(0)));
    EXPECT_EQ(def.LocalAnchorB, FPVector2(FP(1), FP(0)));
    EXPECT_EQ(def.MaxLength, FP::Zero);
    World world;
    def.BodyA = Dynamic(world, FPVector2::Zero);
    def.BodyB = def.BodyA;
    // The exception is caught by hand because its parameter name is checked too. If nothing is
    // thrown, ADD_FAILURE reports it.
    try {
        Joint::Create(&def);
        ADD_FAILURE() << "no error";
    } catch (const corelib::ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "JointType");
    }
}

TEST(PulleyJointTest, InitializeTakesTheLengthsOfThePose) {
    World world;
    Body* a = Dynamic(world, {FP(-2), FP(6)});
    Body* b = Dynamic(world, {FP(2), FP(7)});
    PulleyJointDef def;
    def.Initialize(a, b, {FP(-2), FP(10)}, {FP(5), FP(11)}, {FP(-2), FP(6)}, {FP(2), FP(7)}, FP(2));
    EXPECT_EQ(def.BodyA, a);
    EXPECT_EQ(def.LocalAnchorA, FPVector2::Zero);
    EXPECT_EQ(def.LengthA, FP(4));
    EXPECT_EQ(def.LengthB, FP(5));  // a 3-4-5 triangle
    EXPECT_EQ(def.Ratio, FP(2));
    auto* joint = static_cast<PulleyJoint*>(world.CreateJoint(&def));
    EXPECT_EQ(joint->GetLengthA(), FP(4));
    EXPECT_EQ(joint->GetCurrentLengthB(), FP(5));
    EXPECT_EQ(joint->GetRatio(), FP(2));
    EXPECT_EQ(joint->GetAnchorB(), FPVector2(FP(2), FP(7)));

    // The given lengths stay; the current ones follow the bodies.
    a->SetTransform({FP(-2), FP(4)}, FP::Zero);
    EXPECT_EQ(joint->GetLengthA(), FP(4));
    EXPECT_EQ(joint->GetCurrentLengthA(), FP(6));

    // The pose of creation satisfies the constraint.
    Island2 island(a, b);
    a->SetTransform({FP(-2), FP(6)}, FP::Zero);
    // The island was filled while A was still at height 4, so its copy is put back by hand. The
    // lengths then give 4 + 2 * 5 = 14, the same as at creation, so the error is zero and the pass
    // moves nothing.
    island.positions[0].Center = a->Sweep.C;
    joint->InitVelocityConstraints(island.data);
    EXPECT_TRUE(joint->SolvePositionConstraints(island.data));
    EXPECT_EQ(island.positions[0].Center, a->Sweep.C);

    EXPECT_THROW(def.Initialize(nullptr, b, {}, {}, {}, {}, FP::One), corelib::ArgumentNullException);
}

TEST(PulleyJointTest, PositionStepConvergesOnlyBelowLinearSlop) {
    // Each body 5 below its ground anchor; the given length A adds the error.
    struct Case {
        std::int64_t error;
        bool converged;
    };
    // The slop is raw 327 and the comparison with it is strict, so 326 passes and 327 does not.
    for (const Case c : {Case{0, true}, Case{326, true}, Case{327, false}, Case{-327, false}}) {
        World world;
        Body* a = Dynamic(world, {FP(-2), FP(5)});
        Body* b = Dynamic(world, {FP(2), FP(5)});
        PulleyJointDef def;
        def.BodyA = a;
        def.BodyB = b;
        def.GroundAnchorA = {FP(-2), FP(10)};
        def.GroundAnchorB = {FP(2), FP(10)};
        def.LocalAnchorA = FPVector2::Zero;
        def.LocalAnchorB = FPVector2::Zero;
        def.LengthA = FP(5) + Raw(c.error);
        def.LengthB = FP(5);
        PulleyJoint joint(def);
        Island2 island(a, b);
        joint.InitVelocityConstraints(island.data);
        EXPECT_EQ(joint.SolvePositionConstraints(island.data), c.converged) << c.error;
        // Too much rope: both bodies are let down by half the error each.
        const FP dyA = island.positions[0].Center.Y - FP(5);
        const FP dyB = island.positions[1].Center.Y - FP(5);
        // The correction is applied even when the pass reports success: with 326 both bodies still
        // go down by about 163. Equal masses and the default ratio of one give each body the same
        // share.
        EXPECT_EQ(dyA.RawValue < 0, c.error > 0) << c.error;
        EXPECT_LE(FPMath::Abs(dyA - dyB).RawValue, 2) << c.error;
        EXPECT_LE(FPMath::Abs(dyA + dyA + Raw(c.error)).RawValue, 4) << c.error;
    }
}

TEST(PulleyJointTest, SegmentsOfTenSlopsOrLessAreSlack) {
    // Body A moves away from its ground anchor. Squares of such short
    // segments keep few bits: an offset of raw 3270 measures raw 3268 (slack,
    // no direction, nothing holds A) and raw 3280 measures raw 3278 (held).
    struct Case {
        std::int64_t length;
        bool holds;
    };
    // The loss comes from the squares: 3270 * 3270 / 65536 is cut to 163, whose root is raw 3268,
    // below the bound of 3270. For 3280 the square is cut to 164 and the root is 3278, above the
    // bound.
    for (const Case c : {Case{3270, false}, Case{3280, true}}) {
        World world;
        Body* a = Dynamic(world, {Raw(c.length), FP(0)});
        Body* b = Dynamic(world, {FP(5), FP(-5)});
        a->SetLinearVelocity({FP(1), FP(0)});
        PulleyJointDef def;
        def.BodyA = a;
        def.BodyB = b;
        def.GroundAnchorA = FPVector2::Zero;
        def.GroundAnchorB = {FP(5), FP(0)};
        def.LocalAnchorA = FPVector2::Zero;
        def.LocalAnchorB = FPVector2::Zero;
        PulleyJoint joint(def);
        Island2 island(a, b);
        joint.InitVelocityConstraints(island.data);
        joint.SolveVelocityConstraints(island.data);
        // A held segment must slow A, and the rope passes that pull on to B. In the slack case A
        // is not slowed and B is not pulled up.
        EXPECT_EQ(island.velocities[0].V.X < FP(1), c.holds) << c.length;
        EXPECT_EQ(island.velocities[1].V.Y > FP::Zero, c.holds) << c.length;  // B pulled up by the rope
    }
}

TEST(PulleyJointTest, RatioZeroLeavesBodyBFree) {
    World world;
    Body* a = Dynamic(world, {FP(-2), FP(5)});
    Body* b = Dynamic(world, {FP(2), FP(5)});
    a->SetLinearVelocity({FP(0), FP(-1)});
    b->SetLinearVelocity({FP(0), FP(-1)});
    PulleyJointDef def;
    def.Initialize(a, b, {FP(-2), FP(10)}, {FP(2), FP(10)}, {FP(-2), FP(5)}, {FP(2), FP(5)}, FP::Zero);
    // Initialize measured 5; the shorter length gives the position pass an error to correct.
    def.LengthA = FP(4);  // A is one unit too low
    PulleyJoint joint(def);
    Island2 island(a, b);
    joint.InitVelocityConstraints(island.data);
    joint.SolveVelocityConstraints(island.data);
    EXPECT_LE(FPMath::Abs(island.velocities[0].V.Y).RawValue, 2);  // A's rope stops its fall
    // B's share of the impulse is multiplied by the ratio, so zero leaves its velocity exactly as
    // it was, not merely close.
    EXPECT_EQ(island.velocities[1].V, FPVector2(FP(0), FP(-1)));
    joint.SolvePositionConstraints(island.data);
    EXPECT_GT(island.positions[0].Center.Y, FP(5));
    EXPECT_EQ(island.positions[1].Center, FPVector2(FP(2), FP(5)));
}

TEST(PulleyJointTest, WarmStartScalesTheImpulseByTheStepRatio) {
    World world;
    Body* a = Dynamic(world, {FP(-2), FP(5)});
    Body* b = Dynamic(world, {FP(2), FP(5)});
    a->SetLinearVelocity({FP(0), FP(-1)});
    PulleyJointDef def;
    def.Initialize(a, b, {FP(-2), FP(10)}, {FP(2), FP(10)}, {FP(-2), FP(5)}, {FP(2), FP(5)}, FP::One);
    PulleyJoint joint(def);
    Island2 first(a, b);
    joint.InitVelocityConstraints(first.data);
    joint.SolveVelocityConstraints(first.data);
    const FPVector2 force = joint.GetReactionForce(FP::One);
    ASSERT_NE(force, FPVector2::Zero);
    EXPECT_EQ(joint.GetReactionTorque(FP::One), FP::Zero);

    // Both bodies are now at rest, B because the first solve wrote only to its island. Any speed
    // in the next island therefore comes from the stored impulse.
    a->SetLinearVelocity(FPVector2::Zero);
    Island2 warm(a, b, true);
    // Half the step length calls for half the impulse. The ratio is changed in data because the
    // island has already been built with a ratio of one.
    warm.data.Step.DtRatio = FP::Half;
    joint.InitVelocityConstraints(warm.data);
    EXPECT_EQ(joint.GetReactionForce(FP::One), FPVector2(FP::Zero, force.Y / 2));
    EXPECT_NE(warm.velocities[1].V, FPVector2::Zero);

    // Without warm starting the stored impulse is cleared, so nothing is carried over from the
    // call before.
    Island2 cold(a, b, false);
    joint.InitVelocityConstraints(cold.data);
    EXPECT_EQ(joint.GetReactionForce(FP::One), FPVector2::Zero);
    EXPECT_EQ(cold.velocities[1].V, FPVector2::Zero);
}

TEST(PulleyJointTest, ShiftOriginMovesOnlyTheGroundAnchors) {
    World world;
    Body* a = Dynamic(world, {FP(-2), FP(5)});
    Body* b = Dynamic(world, {FP(2), FP(5)});
    PulleyJointDef def;
    def.Initialize(a, b, {FP(-2), FP(10)}, {FP(2), FP(10)}, {FP(-2), FP(5)}, {FP(2), FP(5)}, FP::One);
    PulleyJoint joint(def);
    // The new origin is subtracted: (-2, 10) minus (3, -1) is (-5, 11). The body anchors are
    // stored relative to their bodies, so a shift leaves them alone.
    joint.ShiftOrigin({FP(3), FP(-1)});
    EXPECT_EQ(joint.GetGroundAnchorA(), FPVector2(FP(-5), FP(11)));
    EXPECT_EQ(joint.GetGroundAnchorB(), FPVector2(FP(-1), FP(11)));
    EXPECT_EQ(joint.GetLengthA(), FP(5));
    EXPECT_EQ(joint.GetLengthB(), FP(5));
}

TEST(PulleyJointTest, DumpWritesTwelveLines) {
    World world;
    Body* a = Dynamic(world, {FP(-2), FP(5)});
    Body* b = Dynamic(world, {FP(2), FP(5)});
    PulleyJointDef def;
    def.BodyA = a;
    def.BodyB = b;
    def.LengthB = Raw(98304);
    def.Ratio = Raw(32768);
    PulleyJoint joint(def);
    // The dump names the bodies and the joint by these indices, which are set by hand because no
    // step has run.
    a->IslandIndex = 3;
    b->IslandIndex = 4;
    joint.Index = 7;
    EXPECT_EQ(DumpOf(joint), (std::vector<std::string>{
                                 "  PulleyJointDef jd;",
                                 "  jd.bodyA = bodies[3];",
                                 "  jd.bodyB = bodies[4];",
                                 "  jd.collideConnected = bool(True);",
                                 "  jd.groundAnchorA.Set(-1, 1);",
                                 "  jd.groundAnchorB.Set(1, 1);",
                                 "  jd.localAnchorA.Set(-1, 0);",
                                 "  jd.localAnchorB.Set(1, 0);",
                                 "  jd.lengthA = 0;",
                                 "  jd.lengthB = 1.5;",
                                 "  jd.ratio = 0.5;",
                                 "  joints[7] = world.CreateJoint(&jd);",
                             }));
}

TEST(PulleyJointTest, BaseDrawUsesTheGroundAnchors) {
    World world;
    Body* a = Dynamic(world, {FP(-2), FP(5)});
    Body* b = Dynamic(world, {FP(2), FP(5)});
    PulleyJointDef def;
    // Anchor B is one unit above B's centre, so the drawing shows whether the rope ends at the
    // anchor or at the body.
    def.Initialize(a, b, {FP(-2), FP(10)}, {FP(2), FP(10)}, {FP(-2), FP(5)}, {FP(2), FP(6)}, FP::One);
    Joint* joint = world.CreateJoint(&def);
    jointscene::DrawLog drawer;
    joint->Draw(&drawer);
    using Seg = std::pair<FPVector2, FPVector2>;
    std::vector<Seg> segments;
    for (const auto& segment : drawer.Segments) {
        segments.emplace_back(segment.P1, segment.P2);
        EXPECT_EQ(segment.Color, Color::FromArgb(0.5f, 0.8f, 0.8f));
    }
    EXPECT_EQ(segments, (std::vector<Seg>{
                            {{FP(-2), FP(10)}, {FP(-2), FP(5)}},
                            {{FP(2), FP(10)}, {FP(2), FP(6)}},
                            {{FP(-2), FP(10)}, {FP(2), FP(10)}},
                        }));
}

TEST(PulleyJointTest, WorldSceneKeepsTheRopeLengthWhileTheHeavierSideFalls) {
    // Ground anchors 10 up; both bodies hang 5 below them. Balance needs
    // mass B = ratio × mass A.
    struct Case {
        std::int64_t ratio;
        int massA;
        int massB;
        int directionA;  // -1 falls, 0 stays, 1 rises
    };
    // The rope pulls on A with a force T and on B with ratio times T. Raw 131072 is a ratio of 2,
    // so masses 1 and 2 balance, while 1 and 3 make B sink and A rise.
    const Case cases[] = {
        {65536, 2, 1, -1},
        {65536, 1, 1, 0},
        {131072, 1, 2, 0},
        {131072, 1, 3, 1},
    };
    for (const Case& c : cases) {
        World world(FPVector2(FP(0), FP(-10)));
        Body* a = Dynamic(world, {FP(-2), FP(5)}, FP(c.massA));
        Body* b = Dynamic(world, {FP(2), FP(5)}, FP(c.massB));
        // If A could sleep, a balanced case might pass only because resting bodies are no longer
        // simulated.
        a->SetIsSleepingAllowed(false);
        PulleyJointDef def;
        def.Initialize(a, b, {FP(-2), FP(10)}, {FP(2), FP(10)}, {FP(-2), FP(5)}, {FP(2), FP(5)}, Raw(c.ratio));
        auto* joint = static_cast<PulleyJoint*>(world.CreateJoint(&def));
        for (int i = 0; i < 60; ++i) world.Step(Raw(1092), 8, 3);

        const FP dyA = a->GetPosition().Y - FP(5);
        if (c.directionA == 0) {
            EXPECT_LT(FPMath::Abs(dyA), Raw(655)) << c.ratio << " " << c.massA << " " << c.massB;
        } else {
            EXPECT_GT(dyA * c.directionA, FP::Half) << c.ratio << " " << c.massA << " " << c.massB;
        }
        // The joint keeps this weighted sum, not each length: with ratio 2, B sinking by 0.5 lets
        // A rise by 1.
        const FP rope = joint->GetCurrentLengthA() + (joint->GetRatio() * joint->GetCurrentLengthB());
        const FP given = joint->GetLengthA() + (joint->GetRatio() * joint->GetLengthB());
        EXPECT_LT(FPMath::Abs(rope - given), Settings::LinearSlop * 3) << c.ratio;
        // Both hang straight down: no sideways drift.
        EXPECT_EQ(a->GetPosition().X, FP(-2));
        EXPECT_EQ(b->GetPosition().X, FP(2));
    }
}

} // namespace
