/*
 * Covers the motor joint, which pulls body B toward a pose given relative to body A, under a force
 * and a torque limit. The first tests look at the definition, setters and dump without solving
 * anything. The later ones run the joint through a HandSolver, where single impulses can be
 * checked to the raw unit, and then in a stepped world, where only the final pose counts.
 */
#include <gtest/gtest.h>

#include "physics/joints/MotorJoint.h"
#include "tests/physics/joints/HandSolver.h"

using namespace jointtest;
using joints::MotorJoint;
using joints::MotorJointDef;

namespace {

TEST(MotorJointTest, DefinitionDefaultsAndInitializeTakeTheCurrentPose) {
    MotorJointDef def;
    EXPECT_EQ(def.JointType, joints::JointType::MotorJoint);
    // 0.3 * 65536 is 19660.8, and the fraction is cut off rather than rounded.
    EXPECT_EQ(def.CorrectionFactor, Raw(19660));
    EXPECT_EQ(def.CorrectionFactor, FP::FromFloat(0.3f));
    EXPECT_EQ(def.MaxForce, FP(1));
    EXPECT_EQ(def.MaxTorque, FP(1));

    World world;
    Body* a = MakeBody(world, FP(1), FP(1), {FP(1), FP(1)});
    Body* b = MakeBody(world, FP(1), FP(1), {FP(4), FP(-1)}, Raw(5000));
    // Takes B's pose as seen from A: (4, -1) less (1, 1) is (3, -2), with no rotation to undo
    // because A's angle is zero. The joint therefore starts without an error.
    def.Initialize(a, b);
    EXPECT_EQ(def.LinearOffset, FPVector2(FP(3), FP(-2)));
    EXPECT_EQ(def.AngularOffset, Raw(5000));

    MotorJoint joint(def);
    EXPECT_EQ(joint.GetAnchorA(), a->GetPosition());
    EXPECT_EQ(joint.GetAnchorB(), b->GetPosition());
    EXPECT_EQ(joint.GetLinearOffset(), def.LinearOffset);
    EXPECT_EQ(joint.GetAngularOffset(), Raw(5000));
}

TEST(MotorJointTest, OffsetSettersWakeOnlyOnAChange) {
    World world;
    MotorJointDef def;
    def.Initialize(MakeBody(world, FP(1), FP(1)), MakeBody(world, FP(1), FP(1), {FP(1), FP(0)}));
    MotorJoint joint(def);
    auto sleep = [&] {
        def.BodyA->SetIsAwake(false);
        def.BodyB->SetIsAwake(false);
    };
    // Not the opposite of asleep: if only one body wakes, both are false, so either check catches
    // it.
    auto awake = [&] { return def.BodyA->IsAwake() && def.BodyB->IsAwake(); };
    auto asleep = [&] { return !def.BodyA->IsAwake() && !def.BodyB->IsAwake(); };

    sleep();
    // Setting the offsets to their present values, or changing limits and the correction factor,
    // must leave sleeping bodies alone.
    joint.SetLinearOffset(def.LinearOffset);
    joint.SetAngularOffset(def.AngularOffset);
    joint.SetMaxForce(FP(7));
    joint.SetMaxTorque(FP(8));
    joint.SetCorrectionFactor(FP::Half);
    EXPECT_TRUE(asleep());
    EXPECT_EQ(joint.GetMaxForce(), FP(7));
    EXPECT_EQ(joint.GetMaxTorque(), FP(8));
    EXPECT_EQ(joint.GetCorrectionFactor(), FP::Half);

    // One raw unit is the smallest possible change, so the comparison must be exact and without a
    // tolerance.
    joint.SetLinearOffset(def.LinearOffset + FPVector2(FP::Zero, Raw(1)));
    EXPECT_TRUE(awake());
    // Back to sleep first, or the angular setter would find the bodies already awake from the
    // linear one.
    sleep();
    joint.SetAngularOffset(Raw(1));
    EXPECT_TRUE(awake());
    EXPECT_EQ(joint.GetAngularOffset(), Raw(1));
}

TEST(MotorJointTest, DumpWritesTheDefinitionLines) {
    World world;
    MotorJointDef def;
    def.BodyA = MakeBody(world, FP(1), FP(1));
    def.BodyB = MakeBody(world, FP(1), FP(1));
    def.LinearOffset = {Raw(98304), FP(-2)};
    def.AngularOffset = FP::Half;
    MotorJoint joint(def);
    // The dump writes IslandIndex as the position in bodies[] and Index as the position in
    // joints[], so distinct numbers show a mix-up.
    def.BodyA->IslandIndex = 3;
    def.BodyB->IslandIndex = 5;
    joint.Index = 2;
    // Has to exist before Dump is called, to receive the lines.
    CapturedLines lines;
    joint.Dump();
    // The values print as stored: raw 98304 is 1.5, and the correction factor is 19660 / 65536,
    // hence 0.2999878 and not 0.3.
    const std::vector<std::string> expected = {
        "  MotorJointDef jd;",
        "  jd.bodyA = bodies[3];",
        "  jd.bodyB = bodies[5];",
        "  jd.collideConnected = bool(False);",
        "  jd.linearOffset.Set(1.5, -2);",
        "  jd.angularOffset = 0.5;",
        "  jd.maxForce = 1;",
        "  jd.maxTorque = 1;",
        "  jd.correctionFactor = 0.2999878;",
        "  joints[2] = world.CreateJoint(&jd);",
    };
    EXPECT_EQ(lines.lines, expected);
}

// Body B sits five units and one radian away from its target pose. With the
// default limits and h raw 1092 each impulse is capped at raw 1092 per step;
// with correction factor 0 the error is ignored and nothing happens.
TEST(MotorJointTest, ErrorCorrectionWithinThePerStepLimits) {
    for (const bool correct : {true, false}) {
        World world;
        MotorJointDef def;
        def.BodyA = MakeBody(world, FP::Zero, FP::Zero);
        def.BodyB = MakeBody(world, FP(1), FP(1), {FP(5), FP(0)});
        def.AngularOffset = FP(1);
        if (!correct) def.CorrectionFactor = FP::Zero;
        MotorJoint joint(def);
        HandSolver solver(def.BodyA, def.BodyB);
        // The limit holds for the impulse summed over the iterations: four of them still end at
        // raw 1092, not at 4368.
        solver.Iterate(joint, 4);
        if (correct) {
            EXPECT_EQ(joint.GetReactionForce(FP::One), FPVector2(Raw(-1092), FP::Zero));
            EXPECT_EQ(joint.GetReactionTorque(FP::One), Raw(1092));
            // With unit mass and inertia the change in velocity equals the impulse. The signs
            // follow the error: B is too far along x and is pushed back, and its angle is one
            // short and is raised.
            EXPECT_EQ(solver.velocities[1].V, FPVector2(Raw(-1092), FP::Zero));
            EXPECT_EQ(solver.velocities[1].W, Raw(1092));
        } else {
            EXPECT_EQ(joint.GetReactionForce(FP::One), FPVector2::Zero);
            EXPECT_EQ(joint.GetReactionTorque(FP::One), FP::Zero);
            EXPECT_EQ(solver.velocities[1].V, FPVector2::Zero);
        }
        // Returns true although B is still far from its target; the error is worked off through
        // the velocities only.
        EXPECT_TRUE(joint.SolvePositionConstraints(solver.data));
    }
}

TEST(MotorJointTest, DrivesBodyBToTheTargetPose) {
    // Without gravity the motor has no steady load to carry, so the pose can settle on the target.
    World world{FPVector2::Zero};
    Body* ground = MakeBody(world, FP::Zero, FP::Zero);
    Body* body = MakeBody(world, FP(1), FP(1));
    MotorJointDef def;
    def.BodyA = ground;
    def.BodyB = body;
    // The ground is unrotated at the origin, so this offset is also B's target position in the
    // world.
    def.LinearOffset = {FP(1), FP::Half};
    def.AngularOffset = FP::Half;
    def.MaxForce = FP(10);
    def.MaxTorque = FP(10);
    world.CreateJoint(&def);
    // 180 steps of raw 1092 are about three seconds; the pose must then be within raw 3277, or
    // 0.05.
    for (int i = 0; i < 180; ++i) world.Step(Raw(1092), 8, 3);
    EXPECT_LT((body->GetPosition() - def.LinearOffset).Length(), Raw(3277));
    EXPECT_LT(FPMath::Abs(body->GetAngle() - FP::Half), Raw(3277));
}

} // namespace
