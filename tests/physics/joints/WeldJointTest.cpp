#include <gtest/gtest.h>

#include <vector>

#include "physics/collision/PolygonShape.h"
#include "physics/common/MathUtils.h"
#include "physics/dynamics/Fixture.h"
#include "physics/joints/WeldJoint.h"
#include "tests/physics/joints/HandSolver.h"

using namespace jointtest;
using joints::WeldJoint;
using joints::WeldJointDef;

namespace {

TEST(WeldJointTest, InitializeTakesTheAnchorInBothFramesAndTheRelativeAngle) {
    World world;
    Body* a = MakeBody(world, FP(1), FP(1), {FP(1), FP(0)}, Raw(10000));
    Body* b = MakeBody(world, FP(1), FP(1), {FP(3), FP(0)}, Raw(30000));
    WeldJointDef def;
    const FPVector2 anchor(FP(2), FP(1));
    def.Initialize(a, b, anchor);
    EXPECT_EQ(def.JointType, joints::JointType::WeldJoint);
    EXPECT_EQ(def.LocalAnchorA, a->GetLocalPoint(anchor));
    EXPECT_EQ(def.LocalAnchorB, b->GetLocalPoint(anchor));
    EXPECT_EQ(def.ReferenceAngle, Raw(20000));
    EXPECT_THROW(def.Initialize(a, nullptr, anchor), corelib::ArgumentNullException);

    WeldJoint joint(def);
    EXPECT_EQ(joint.GetLocalAnchorA(), def.LocalAnchorA);
    EXPECT_EQ(joint.GetReferenceAngle(), Raw(20000));
    EXPECT_EQ(joint.GetAnchorA(), a->GetWorldPoint(def.LocalAnchorA));
    EXPECT_EQ(joint.Stiffness, FP::Zero);
    CapturedLines lines;
    joint.Dump();
    EXPECT_TRUE(lines.lines.empty());
}

// Rigid weld of a body that cannot turn to a static one: only the point block
// is inverted, so no angular impulse flows and an angle error is never
// corrected, yet it still blocks convergence.
TEST(WeldJointTest, RigidWithoutInertiaSolvesThePointOnly) {
    World world;
    Body* ground = MakeBody(world, FP::Zero, FP::Zero);
    Body* body = MakeBody(world, FP(1), FP::Zero, {FP(1), FP(0)}, Raw(6553));
    WeldJointDef def;
    def.BodyA = ground;
    def.BodyB = body;
    def.LocalAnchorA = {FP(1), FP(0)};
    WeldJoint joint(def);

    body->LinearVelocity = {FP(1), FP(0)};
    body->AngularVelocity = FP(1);
    HandSolver solver(ground, body);
    solver.Iterate(joint);
    EXPECT_EQ(solver.velocities[1].V, FPVector2::Zero);
    EXPECT_EQ(solver.velocities[1].W, FP(1));

    EXPECT_FALSE(joint.SolvePositionConstraints(solver.data));
    EXPECT_EQ(solver.positions[1].Angle, Raw(6553));
    EXPECT_EQ(solver.positions[1].Center, FPVector2(FP(1), FP(0)));

    solver.positions[1].Angle = Settings::AngularSlop;
    EXPECT_TRUE(joint.SolvePositionConstraints(solver.data));
}

TEST(WeldJointTest, SoftAngleUsesTheInvertedGammaAndIsNotPositionCorrected) {
    World world;
    Body* ground = MakeBody(world, FP::Zero, FP::Zero);
    Body* body = MakeBody(world, FP(1), FP(1));
    WeldJointDef def;
    def.BodyA = ground;
    def.BodyB = body;
    def.Stiffness = FP(100);
    WeldJoint joint(def);

    // h 1092: gamma = (h·100)·h = raw 1819, inverted to raw 2361169; the
    // angular mass is 1/(1 + gamma) = raw 1769, so one iteration takes raw
    // 1769 off a spin of 1.
    body->AngularVelocity = FP(1);
    HandSolver solver(ground, body);
    solver.Iterate(joint);
    EXPECT_EQ(solver.velocities[1].W, Raw(63767));

    // A large angle error does not stop convergence and is left alone.
    solver.positions[1].Angle = FP(1);
    EXPECT_TRUE(joint.SolvePositionConstraints(solver.data));
    EXPECT_EQ(solver.positions[1].Angle, FP(1));

    // Back to rigid on the very next iteration.
    joint.Stiffness = FP::Zero;
    EXPECT_FALSE(joint.SolvePositionConstraints(solver.data));
}

struct Cantilever {
    World world{FPVector2(FP(0), FP(-10))};
    Body* ground = MakeBody(world, FP::Zero, FP::Zero);
    Body* beam = MakeBody(world, FP(1), Raw(21845), {FP(1), FP(0)});
    joints::Joint* joint = nullptr;

    explicit Cantilever(FP stiffness, FP damping = FP::Zero) {
        WeldJointDef def;
        def.Initialize(ground, beam, FPVector2::Zero);
        def.Stiffness = stiffness;
        def.Damping = damping;
        joint = world.CreateJoint(&def);
    }
    void Run(int steps) {
        for (int i = 0; i < steps; ++i) world.Step(Raw(1092), 8, 3);
    }
};

TEST(WeldJointTest, RigidWeldHoldsACantileverAgainstGravity) {
    Cantilever scene(FP::Zero);
    scene.Run(120);
    const FPVector2 gap = scene.joint->GetAnchorB() - scene.joint->GetAnchorA();
    EXPECT_LT(gap.Length(), Raw(3277));  // 0.05
    EXPECT_LT(FPMath::Abs(scene.beam->GetAngle()), Raw(3277));
    EXPECT_GT(scene.beam->GetPosition().Y, Raw(-3277));

    // A soft angle sags toward torque/stiffness (10/20 rad), while the point
    // still holds.
    Cantilever soft(FP(20), FP(10));
    soft.Run(120);
    EXPECT_LT(FPMath::Abs(soft.beam->GetAngle() + FP::Half), Raw(6553));
    EXPECT_LT((soft.joint->GetAnchorB() - soft.joint->GetAnchorA()).Length(), Raw(3277));

    // Same inputs, same bits.
    Cantilever again(FP::Zero);
    again.Run(120);
    EXPECT_EQ(again.beam->Sweep.C, scene.beam->Sweep.C);
    EXPECT_EQ(again.beam->Sweep.A, scene.beam->Sweep.A);
    EXPECT_EQ(again.joint->GetReactionForce(FP(60)), scene.joint->GetReactionForce(FP(60)));
}

// Five light boxes welded end to end from a wall: a rigid weld chain must come
// to rest and sleep, not keep swinging or bend upward.
TEST(WeldJointTest, ChainOfLightBoxesComesToRestAndSleeps) {
    physics::World world;
    Body* previous = MakeBody(world, FP::Zero, FP::Zero);
    physics::PolygonShape piece;
    piece.SetAsBox(FP::Half, FP::FromDecimal(0.125));  // 0.25 kg at density 1
    Body* tip = nullptr;
    std::vector<Body*> boxes;
    for (int i = 0; i < 5; ++i) {
        physics::BodyDef bodyDef;
        bodyDef.BodyType = physics::BodyType::DynamicBody;
        bodyDef.Position = FPVector2(FP(i) + FP::Half, FP(5));
        tip = world.CreateBody(bodyDef);
        physics::FixtureDef fixture;
        fixture.Shape = &piece;
        fixture.Density = FP::One;
        tip->CreateFixture(fixture);
        joints::WeldJointDef def;
        const FPVector2 anchor(FP(i), FP(5));
        def.Initialize(previous, tip, anchor);
        world.CreateJoint(&def);
        previous = tip;
        boxes.push_back(tip);
    }
    const FPVector2 end(FP::Half, FP::Zero);
    for (int i = 0; i < 900; ++i) world.Step(Raw(1092), 8, 3);  // 15 s
    const FP height = tip->GetWorldPoint(end).Y;
    // It sags a little under its own weight, and never bends upward.
    EXPECT_LT(height, FP(5)) << height.ToString();
    EXPECT_GT(height, FP(5) - FP::FromDecimal(0.1)) << height.ToString();
    for (Body* box : boxes) EXPECT_FALSE(box->IsAwake());
}

} // namespace
