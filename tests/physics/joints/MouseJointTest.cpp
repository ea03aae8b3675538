/*
 * Covers the mouse joint, a spring that pulls a grabbed point of body B toward a movable target
 * with a capped force. The definition's target fixes the grabbed point at construction, and moving
 * the joint's target afterwards stretches the spring; several tests depend on that order. Single
 * impulses are checked with a HandSolver, and the last test drags a body through a stepped world.
 */
#include <gtest/gtest.h>

#include "physics/joints/JointUtils.h"
#include "physics/joints/MouseJoint.h"
#include "tests/physics/joints/HandSolver.h"

using namespace jointtest;
using joints::MouseJoint;
using joints::MouseJointDef;

namespace {

TEST(MouseJointTest, DefinitionDefaultsAndTheGrabbedPoint) {
    MouseJointDef def;
    EXPECT_EQ(def.JointType, joints::JointType::MouseJoint);
    EXPECT_EQ(def.Damping, FP::FromFloat(0.7f));
    // 0.7 * 65536 is 45875.2, cut to 45875; the stiffness below is exactly 5.
    EXPECT_EQ(def.Damping, Raw(45875));
    EXPECT_EQ(def.Stiffness, Raw(327680));
    EXPECT_EQ(def.MaxForce, FP::Zero);

    World world;
    def.BodyA = MakeBody(world, FP::Zero, FP::Zero);
    def.BodyB = MakeBody(world, FP(1), FP(1), {FP(2), FP(3)});
    def.Target = {FP(3), FP(3)};
    // The target is stored relative to B: (3, 3) less B's position (2, 3) is (1, 0). GetAnchorB
    // maps it back to the same world point.
    MouseJoint joint(def);
    EXPECT_EQ(joint.GetAnchorA(), def.Target);
    EXPECT_EQ(joint.GetAnchorB(), def.Target);  // the point of B under the target

    def.BodyB = nullptr;
    // The braces matter: with parentheses the statement would declare a new variable named def
    // instead of building a joint from this one.
    EXPECT_THROW(MouseJoint{def}, corelib::NullReferenceException);
}

TEST(MouseJointTest, SetTargetWakesBodyBOnlyOnAChange) {
    World world;
    MouseJointDef def;
    def.BodyA = MakeBody(world, FP(1), FP(1));
    def.BodyB = MakeBody(world, FP(1), FP(1));
    def.Target = {FP(1), FP(2)};
    MouseJoint joint(def);
    // Put to sleep only after the joint is built, so that any waking seen below comes from
    // SetTarget.
    def.BodyA->SetIsAwake(false);
    def.BodyB->SetIsAwake(false);

    joint.SetTarget({FP(1), FP(2)});
    EXPECT_FALSE(def.BodyB->IsAwake());
    // A difference of one raw unit already counts as a move.
    joint.SetTarget({FP(1), FP(2) + Raw(1)});
    EXPECT_TRUE(def.BodyB->IsAwake());
    // Only B is dragged, so A is left asleep.
    EXPECT_FALSE(def.BodyA->IsAwake());
    EXPECT_EQ(joint.Target, FPVector2(FP(1), FP(2) + Raw(1)));

    // Subtracts the new origin from the target, which is a world position: (1, 2) becomes (0, 1)
    // and the extra raw unit stays.
    joint.ShiftOrigin({FP(1), FP(1)});
    EXPECT_EQ(joint.Target, FPVector2(FP(0), FP(1) + Raw(1)));

    CapturedLines lines;
    joint.Dump();
    EXPECT_EQ(lines.lines, (std::vector<std::string>{"Mouse joint dumping is not supported."}));
}

// With the default MaxForce 0 every impulse is scaled away, but each set-up
// still damps body B's spin by raw 64225 (0.98).
TEST(MouseJointTest, DefaultMaxForceAppliesNothingButTheSpinDamping) {
    World world;
    MouseJointDef def;
    def.BodyA = MakeBody(world, FP::Zero, FP::Zero);
    def.BodyB = MakeBody(world, FP(1), FP(1));
    def.Target = {FP(5), FP(0)};
    MouseJoint joint(def);
    def.BodyB->LinearVelocity = {FP(1), FP(0)};
    def.BodyB->AngularVelocity = FP(1);

    HandSolver solver(def.BodyA, def.BodyB);
    solver.Iterate(joint, 4);
    EXPECT_EQ(solver.velocities[1].V, FPVector2(FP(1), FP(0)));
    // Damped once despite four iterations, because the damping belongs to the set-up and not to
    // the velocity solving.
    EXPECT_EQ(solver.velocities[1].W, Raw(64225));
    EXPECT_EQ(joint.GetReactionForce(FP(60)), FPVector2::Zero);
    EXPECT_EQ(joint.GetReactionTorque(FP(60)), FP::Zero);
    EXPECT_TRUE(joint.SolvePositionConstraints(solver.data));

    // A second set-up damps again, 0.98 * 0.98 or about 0.96, so the spin loss grows with the
    // number of steps.
    joint.InitVelocityConstraints(solver.data);
    EXPECT_EQ(solver.velocities[1].W, Raw(64225) * Raw(64225));
}

TEST(MouseJointTest, ForceIsCappedAtMaxForce) {
    World world;
    MouseJointDef def;
    def.BodyA = MakeBody(world, FP::Zero, FP::Zero);
    def.BodyB = MakeBody(world, FP(1), FP(1));
    // Grabs B at its centre, so the pull has no lever arm and the impulse stays purely along x.
    def.Target = FPVector2::Zero;
    def.MaxForce = FP(3);
    MouseJoint joint(def);
    // Set on the joint, not on the definition: there it would move the grabbed point along and
    // leave the spring unstretched.
    joint.Target = {FP(100), FP(0)};  // far away: the spring wants much more

    HandSolver solver(def.BodyA, def.BodyB);
    solver.Iterate(joint, 8);
    const FPVector2 impulse = joint.GetReactionForce(FP::One);
    // Capped at MaxForce·h = raw 3276, less the rescaling's rounding: the
    // ratio MaxForce·h / |impulse| is truncated, which costs up to
    // |impulse| / 65536 raw; the uncapped impulse is about 8.2 units here.
    EXPECT_NEAR(static_cast<double>(impulse.X.RawValue), 3276.0, 10.0);
    // The rounding may only lower the impulse; it must not exceed the cap by even one raw unit.
    EXPECT_LE(impulse.X, Raw(3276));
    EXPECT_EQ(impulse.Y, FP::Zero);
}

// Stiffness and damping 0 leave gamma and beta 0: a rigid point constraint
// that stops body B's point without pulling it toward the far target.
TEST(MouseJointTest, NoSpringMeansRigidWithoutFeedback) {
    World world;
    MouseJointDef def;
    def.BodyA = MakeBody(world, FP::Zero, FP::Zero);
    def.BodyB = MakeBody(world, FP(1), FP(1));
    def.Stiffness = FP::Zero;
    def.Damping = FP::Zero;
    // Large enough that the cap does not interfere: stopping the body takes an impulse of only
    // about 2.2.
    def.MaxForce = FP(1000);
    MouseJoint joint(def);
    joint.Target = {FP(50), FP(0)};
    def.BodyB->LinearVelocity = {FP(1), FP(-2)};
    HandSolver solver(def.BodyA, def.BodyB);
    solver.Iterate(joint);
    EXPECT_EQ(solver.velocities[1].V, FPVector2::Zero);
    // The impulse that stops a unit mass is its velocity negated, (1, -2) to (-1, 2). Nothing in
    // it comes from the target 50 units away.
    EXPECT_EQ(joint.GetReactionForce(FP::One), FPVector2(FP(-1), FP(2)));
}

TEST(MouseJointTest, DragsABodyToTheTarget) {
    World world{FPVector2::Zero};
    Body* ground = MakeBody(world, FP::Zero, FP::Zero);
    Body* box = MakeBody(world, FP(1), FP(1));
    MouseJointDef def;
    def.BodyA = ground;
    def.BodyB = box;
    def.Target = box->GetPosition();
    def.MaxForce = FP(1000);
    // Replaces the default spring with one of 5 Hz and damping ratio 0.7. The ground has no mass,
    // so the box's mass alone counts: stiffness is about 987 and damping about 44.
    joints::JointUtils::LinearStiffness(def.Stiffness, def.Damping, FP(5), Raw(45875), ground, box);
    auto* joint = static_cast<MouseJoint*>(world.CreateJoint(&def));
    // Asleep before the target moves, so the ASSERT_TRUE below shows that SetTarget wakes it; a
    // sleeping box would not be dragged.
    box->SetIsAwake(false);

    const FPVector2 target(FP(2), FP(1));
    joint->SetTarget(target);
    ASSERT_TRUE(box->IsAwake());
    // 120 steps of raw 1092 are about two seconds.
    for (int i = 0; i < 120; ++i) world.Step(Raw(1092), 8, 3);
    EXPECT_LT((box->GetPosition() - target).Length(), Raw(3277));  // 0.05
    // Anchor A is the target and anchor B the grabbed point, so their distance is the stretch left
    // in the spring.
    EXPECT_LT((joint->GetAnchorB() - joint->GetAnchorA()).Length(), Raw(3277));
}

} // namespace
