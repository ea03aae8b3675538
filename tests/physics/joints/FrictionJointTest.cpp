/*
 * Checks that the friction joint brakes relative motion up to a force and a torque limit, and does
 * nothing while those limits are at their defaults. Most cases build the joint straight from a
 * definition and drive it with HandSolver, so single impulses can be compared to the raw unit. The
 * last case lets a world step the joint and compares the braked body with an unjoined one.
 */
#include <gtest/gtest.h>

#include "physics/joints/FrictionJoint.h"
#include "tests/physics/joints/HandSolver.h"

using namespace jointtest;
using joints::FrictionJoint;
using joints::FrictionJointDef;

namespace {

// Members are initialised in declaration order, so the world has to come first: both bodies are
// created in it. The joints built from def are not registered with this world.
struct Pair {
    World world;
    Body* ground = MakeBody(world, FP::Zero, FP::Zero);
    Body* body;
    FrictionJointDef def;

    explicit Pair(FP inertia = FP(1)) : body(MakeBody(world, FP(1), inertia)) {
        def.Initialize(ground, body, FPVector2::Zero);
    }
};

TEST(FrictionJointTest, DefaultLimitsApplyNoImpulse) {
    Pair pair;
    EXPECT_EQ(pair.def.JointType, joints::JointType::FrictionJoint);
    FrictionJoint joint(pair.def);
    pair.body->LinearVelocity = {FP(1), FP(2)};
    pair.body->AngularVelocity = FP(3);
    // HandSolver copies the velocities when it is built, so they must be set on the body before
    // this line. Results are read from solver.velocities, as the body itself is not written back.
    HandSolver solver(pair.ground, pair.body);
    solver.Iterate(joint, 3);
    EXPECT_EQ(solver.velocities[1].V, FPVector2(FP(1), FP(2)));
    EXPECT_EQ(solver.velocities[1].W, FP(3));
    EXPECT_EQ(joint.GetReactionForce(FP::One), FPVector2::Zero);
    EXPECT_EQ(joint.GetReactionTorque(FP::One), FP::Zero);
    EXPECT_TRUE(joint.SolvePositionConstraints(solver.data));
    CapturedLines lines;
    joint.Dump();
    EXPECT_TRUE(lines.lines.empty());
}

// MaxForce 1 and h raw 1092 allow raw 1092 per step; the rounded squared
// length of raw 1092 and of raw 1100 is raw 18 either way, so 1100 is kept.
TEST(FrictionJointTest, LinearImpulseIsCappedByRoundedSquaredLength) {
    struct Case {
        std::int64_t speed;
        std::int64_t impulse;
    };
    // With mass 1 the impulse that stops the body is its negated speed, so 1000 passes unchanged.
    // 1200 has a rounded squared length of 22, above 18, and is scaled back to 1092.
    const Case cases[] = {{1000, -1000}, {1100, -1100}, {1200, -1092}, {655360, -1092}};
    for (const Case& c : cases) {
        Pair pair;
        pair.def.MaxForce = FP(1);
        FrictionJoint joint(pair.def);
        pair.body->LinearVelocity = {Raw(c.speed), FP::Zero};
        HandSolver solver(pair.ground, pair.body);
        solver.Iterate(joint);
        // An inverse step of one makes the reaction force equal to the stored impulse.
        EXPECT_EQ(joint.GetReactionForce(FP::One), FPVector2(Raw(c.impulse), FP::Zero)) << c.speed;
        EXPECT_EQ(solver.velocities[1].V.X, Raw(c.speed + c.impulse)) << c.speed;
    }
}

TEST(FrictionJointTest, TorqueIsCappedAndNeedsAnInertia) {
    for (const bool canTurn : {true, false}) {
        Pair pair(canTurn ? FP(1) : FP::Zero);
        pair.def.MaxTorque = FP(10);
        FrictionJoint joint(pair.def);
        pair.body->AngularVelocity = FP(1);
        HandSolver solver(pair.ground, pair.body);
        solver.Iterate(joint);
        // Stopping the body would take an impulse of raw -65536, but torque 10 over a step of raw
        // 1092 allows only 10 × 1092 = 10920. Without inertia there is no angular mass, so the
        // spin stays as it was.
        EXPECT_EQ(joint.GetReactionTorque(FP::One), canTurn ? Raw(-10920) : FP::Zero);
        EXPECT_EQ(solver.velocities[1].W, canTurn ? Raw(65536 - 10920) : FP(1));
    }
}

TEST(FrictionJointTest, WritingTheLimitsWakesNothing) {
    Pair pair;
    FrictionJoint joint(pair.def);
    pair.body->SetIsAwake(false);
    joint.SetMaxForce(FP(5));
    joint.SetMaxTorque(FP(6));
    EXPECT_EQ(joint.MaxForce(), FP(5));
    EXPECT_EQ(joint.MaxTorque(), FP(6));
    EXPECT_FALSE(pair.body->IsAwake());
}

TEST(FrictionJointTest, SlidingBodyIsBrakedAtTheForceLimitAndStops) {
    World world{FPVector2::Zero};
    Body* ground = MakeBody(world, FP::Zero, FP::Zero);
    Body* braked = MakeBody(world, FP(1), FP(1));
    // The control body has no joint and sits 5 away, which shows that the slowing comes from the
    // joint and not from the world.
    Body* free = MakeBody(world, FP(1), FP(1), {FP(0), FP(5)});
    for (Body* b : {braked, free}) {
        b->SetLinearVelocity({FP(3), FP(0)});
        b->SetAngularVelocity(FP(2));
    }
    FrictionJointDef def;
    def.Initialize(ground, braked, braked->GetPosition());
    def.MaxForce = FP(2);
    def.MaxTorque = FP(2);
    world.CreateJoint(&def);

    // Decelerations of 2: after half a second 2 units/s and 1 rad/s are left.
    for (int i = 0; i < 30; ++i) world.Step(Raw(1092), 8, 3);
    EXPECT_NEAR(braked->LinearVelocity.X.AsDouble(), 2.0, 0.02);
    EXPECT_NEAR(braked->AngularVelocity.AsDouble(), 1.0, 0.02);
    // At a deceleration of 2 the speed of 3 needs 1.5 seconds to vanish. These steps bring the
    // total to about 2 seconds, so both motions have ended.
    for (int i = 0; i < 90; ++i) world.Step(Raw(1092), 8, 3);
    EXPECT_LT(braked->LinearVelocity.Length(), Raw(655));
    EXPECT_LT(FPMath::Abs(braked->AngularVelocity), Raw(655));
    EXPECT_EQ(free->LinearVelocity, FPVector2(FP(3), FP(0)));
}

} // namespace
