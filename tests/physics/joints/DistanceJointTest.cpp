/*
 * Checks the distance joint as a set of stored bounds and as a constraint that moves a bob around
 * a static body. Most cases fill a DistanceJointDef, either by hand or with Initialize, which sets
 * both bounds to the anchor distance, then create the joint and compare length, position or
 * reaction. Which bounds are left open decides the behaviour: equal bounds make a rod, a zero
 * minimum a rope, and stiffness between separate bounds a spring. Length checks after stepping
 * allow a tolerance, while checks that nothing acted compare exactly.
 */
#include <gtest/gtest.h>

#include "JointScene.h"
#include "physics/common/Settings.h"
#include "physics/joints/DistanceJoint.h"

using namespace jointscene;
using joints::DistanceJoint;
using joints::DistanceJointDef;
using physics::FPMath;
using physics::Settings;

namespace {

TEST(DistanceJointTest, StoredLengthsKeepTheirBounds) {
    physics::World world;
    DistanceJointDef def;
    EXPECT_EQ(def.JointType, joints::JointType::DistanceJoint);
    EXPECT_EQ(def.Length, FP(1));
    EXPECT_EQ(def.MaxLength, Settings::MaxFloat);
    def.BodyA = StaticBody(world);
    def.BodyB = DynamicBody(world, {FP(1), FP(0)});
    def.MaxLength = FP(3);
    auto* joint = dynamic_cast<DistanceJoint*>(world.CreateJoint(&def));
    ASSERT_NE(joint, nullptr);

    // Each setter reports what it stored.
    EXPECT_EQ(joint->SetLength(FP::Zero), Settings::LinearSlop);
    // These calls depend on their order. A minimum of 5 is cut to the stored maximum of 3, which
    // leaves both bounds at 3, so a maximum of 1 is then raised back to 3. Only after the minimum
    // drops to the slop can a maximum of 2 be stored.
    EXPECT_EQ(joint->SetMinLength(FP(5)), FP(3));  // above the maximum
    EXPECT_EQ(joint->SetMaxLength(FP(1)), FP(3));  // below the minimum
    EXPECT_EQ(joint->SetMinLength(FP(-1)), Settings::LinearSlop);
    EXPECT_EQ(joint->SetMaxLength(FP(2)), FP(2));
    // The current length is measured between the bodies, still 1 apart, and does not follow the
    // stored rest length, which is down at the slop by now.
    EXPECT_EQ(joint->GetCurrentLength(), FP(1));
    EXPECT_EQ(joint->GetReactionTorque(FP(60)), FP::Zero);
}

TEST(DistanceJointTest, RodKeepsAPendulumAtItsLength) {
    physics::World world{FPVector2(FP(0), FP(-10))};
    Body* ground = StaticBody(world);
    Body* bob = DynamicBody(world, {FP(2), FP(0)});
    DistanceJointDef def;
    def.Initialize(ground, bob, FPVector2::Zero, FPVector2(FP(2), FP(0)));
    EXPECT_EQ(def.MinLength, FP(2));
    EXPECT_EQ(def.MaxLength, FP(2));
    auto* joint = static_cast<DistanceJoint*>(world.CreateJoint(&def));
    FP lowest = FP::Zero;
    for (int i = 0; i < 90; ++i) {
        StepWorld(world, 1);
        lowest = FPMath::Min(lowest, bob->GetPosition().Y);
        // Checked after every step, because a stretch in mid-swing could be gone again by the last
        // one.
        ASSERT_LE(FPMath::Abs(joint->GetCurrentLength() - FP(2)), Settings::LinearSlop * 4) << "step " << i;
    }
    // Raw -124518 is about -1.9, near the lowest point of a swing of radius 2. Without this check
    // a bob that never moved would pass the length test.
    EXPECT_LT(lowest, Raw(-124518));  // swung through the bottom
}

TEST(DistanceJointTest, MaximumLengthActsLikeARope) {
    physics::World world{FPVector2(FP(0), FP(-10))};
    Body* ground = StaticBody(world);
    Body* bob = DynamicBody(world, {FP(1), FP(0)});
    DistanceJointDef def;
    def.BodyA = ground;
    def.BodyB = bob;
    def.MinLength = FP::Zero;
    def.MaxLength = FP(2);
    // The bob starts at distance 1 with the bound at 2, so the rope is slack and must let it fall
    // before it pulls.
    def.Length = FP(2);
    auto* joint = static_cast<DistanceJoint*>(world.CreateJoint(&def));
    StepWorld(world, 120);
    // There is no lower check, since a slack rope may be shorter than its maximum.
    EXPECT_LE(joint->GetCurrentLength(), FP(2) + Settings::LinearSlop * 2);
    EXPECT_LT(bob->GetPosition().Y, FP(-1));
}

TEST(DistanceJointTest, DefaultMaximumSaturatesAndNeverPulls) {
    // Only the minimum (raw 327) acts: the bob falls freely, and the maximum
    // stage, whose bias would overflow, applies nothing.
    physics::World world{FPVector2(FP(0), FP(-10))};
    Body* ground = StaticBody(world);
    Body* bob = DynamicBody(world, {FP(0), FP(-1)});
    // A twin world without the joint gives the free fall to compare with. Both worlds take the
    // same number of steps, and the positions must match exactly, so even a tiny impulse would
    // show.
    physics::World freeWorld{FPVector2(FP(0), FP(-10))};
    Body* freeBob = DynamicBody(freeWorld, {FP(0), FP(-1)});
    DistanceJointDef def;
    def.BodyA = ground;
    def.BodyB = bob;
    auto* joint = static_cast<DistanceJoint*>(world.CreateJoint(&def));
    StepWorld(world, 60);
    StepWorld(freeWorld, 60);
    EXPECT_EQ(bob->GetPosition(), freeBob->GetPosition());
    EXPECT_EQ(joint->GetReactionForce(FP(60)), FPVector2::Zero);
}

TEST(DistanceJointTest, SpringSettlesAtItsRestLength) {
    // Without gravity nothing loads the spring, so it comes to rest at the rest length itself
    // instead of hanging below it.
    physics::World world{FPVector2::Zero};
    Body* ground = StaticBody(world);
    Body* bob = DynamicBody(world, {FP(0), FP(-2)});
    DistanceJointDef def;
    def.BodyA = ground;
    def.BodyB = bob;
    def.Length = FP(1);
    def.MinLength = FP::Zero;
    // The bob starts at 2, stretched by 1 but inside the bounds 0 and 3, so the spring alone
    // brings it back.
    def.MaxLength = FP(3);
    def.Stiffness = FP(50);
    def.Damping = FP(5);
    auto* joint = static_cast<DistanceJoint*>(world.CreateJoint(&def));
    StepWorld(world, 180);
    EXPECT_LE(FPMath::Abs(joint->GetCurrentLength() - FP(1)), Raw(3277));  // 0.05
    // Writing the spring settings is plain.
    joint->Stiffness = FP::Zero;
    EXPECT_EQ(joint->Stiffness, FP::Zero);
}

TEST(DistanceJointTest, ColdStartZeroesOnlyTheRestLengthImpulse) {
    struct Case {
        const char* name;
        bool rod;  // a rod's impulse is the rest-length one, a rope's the maximum-length one
        bool kept;
    };
    const Case cases[] = {{"rope", false, true}, {"rod", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        physics::World world{FPVector2(FP(0), FP(-10))};
        Body* ground = StaticBody(world);
        Body* bob = DynamicBody(world, {FP(0), FP(-2)});
        DistanceJointDef def;
        def.Initialize(ground, bob, FPVector2::Zero, FPVector2(FP(0), FP(-2)));
        // Initialize has set both bounds to 2. Dropping the minimum leaves a rope that is already
        // taut, so both cases carry the same weight from the start.
        if (!c.rod) def.MinLength = FP::Zero;
        auto* joint = world.CreateJoint(&def);
        StepWorld(world, 30);
        const FPVector2 before = joint->GetReactionForce(FP(60));
        EXPECT_GT(before.Y, FP(9));  // the joint carries the weight
        TwoBodySolve cold(ground, bob, FP::One, false);
        // Called directly, without a solver iteration after it, so the reaction read next is just
        // what the cold set-up left in the joint.
        joint->InitVelocityConstraints(cold.data);
        EXPECT_EQ(joint->GetReactionForce(FP(60)), c.kept ? before : FPVector2::Zero);
    }
}

TEST(DistanceJointTest, DumpWritesNothingAndDrawMarksTheLengths) {
    struct Case {
        FP minLength, maxLength;
        std::size_t points;
    };
    // Rest length always; the minimum only above the slop, the maximum only when finite.
    const Case cases[] = {
        {FP::Zero, Settings::MaxFloat, 1}, {FP::Zero, FP(2), 2}, {Raw(32768), FP(2), 3}, {FP(2), FP(2), 1}};
    // In the last case the bounds are equal and neither gets a point of its own, although the
    // minimum is above the slop and the maximum is finite. Raw 32768 is a minimum of 0.5.
    for (const Case& c : cases) {
        physics::World world;
        DistanceJointDef def;
        def.BodyA = StaticBody(world);
        def.BodyB = DynamicBody(world, {FP(4), FP(0)});
        def.MinLength = c.minLength;
        def.MaxLength = c.maxLength;
        auto* joint = world.CreateJoint(&def);
        DumpCapture capture;
        joint->Dump();
        EXPECT_TRUE(capture.Lines.empty());
        DrawLog log;
        joint->Draw(&log);
        ASSERT_EQ(log.Segments.size(), 1u);
        ASSERT_EQ(log.Points.size(), c.points);
        // The first point marks the default rest length of 1, measured from the ground body toward
        // the bob at (4, 0).
        EXPECT_EQ(log.Points[0].P, FPVector2(FP(1), FP(0)));
        EXPECT_EQ(log.Points[0].Size, FP(8));
    }
}

} // namespace
