/*
 * Tests for the joint that lets one body slide along an axis of another, run with fixed-point
 * numbers. Scenes are built in a physics world with the JointScene helpers, and joints come
 * through Slider or from a definition filled in place. The tests then call setters, step the world
 * or draw, and read the outcome back through the joint and its bodies. Stored values are compared
 * exactly, while solved motion is checked within a tolerance.
 */
#include <gtest/gtest.h>

#include "JointScene.h"
#include "physics/common/Settings.h"
#include "physics/joints/PrismaticJoint.h"

using namespace jointscene;
using joints::PrismaticJoint;
using joints::PrismaticJointDef;
using physics::FPMath;
using physics::Settings;

namespace {

// configure runs after Initialize, so it can override what that set. The shared anchor is b's
// position, so the translation starts at zero. The cast gives null if the factory returns another
// joint type.
PrismaticJoint* Slider(physics::World& world, Body* a, Body* b, const FPVector2& axis,
                       void (*configure)(PrismaticJointDef&) = nullptr) {
    PrismaticJointDef def;
    def.Initialize(a, b, b->GetPosition(), axis);
    if (configure) configure(def);
    return dynamic_cast<PrismaticJoint*>(world.CreateJoint(&def));
}

TEST(PrismaticJointTest, AxisIsNormalisedWithItsPerpendicular) {
    physics::World world;
    Body* a = StaticBody(world);
    Body* b = DynamicBody(world, {FP(1), FP(0)});
    PrismaticJointDef plain;
    EXPECT_EQ(plain.JointType, joints::JointType::PrismaticJoint);
    EXPECT_EQ(plain.LocalAxisA, FPVector2(FP(1), FP(0)));
    plain.BodyA = a;
    plain.BodyB = b;
    auto* byDefault = static_cast<PrismaticJoint*>(world.CreateJoint(&plain));
    EXPECT_EQ(byDefault->GetLocalAxisA(), FPVector2(FP(1), FP(0)));
    EXPECT_EQ(byDefault->LocalYAxisA, FPVector2(FP(0), FP(1)));

    // The length 2 is divided out, and the perpendicular is the axis turned a quarter turn
    // counter-clockwise: (0, 1) becomes (-1, 0).
    PrismaticJoint* scaled = Slider(world, a, b, {FP(0), FP(2)});
    EXPECT_EQ(scaled->GetLocalAxisA(), FPVector2(FP(0), FP(1)));
    EXPECT_EQ(scaled->LocalYAxisA, FPVector2(FP(-1), FP(0)));

    // A zero axis gives zero axes; only the angle is then held.
    PrismaticJoint* zero = Slider(world, a, b, FPVector2::Zero);
    EXPECT_EQ(zero->GetLocalAxisA(), FPVector2::Zero);
    EXPECT_EQ(zero->LocalYAxisA, FPVector2::Zero);
}

TEST(PrismaticJointTest, SettersWakeOnlyOnChange) {
    physics::World world;
    Body* a = DynamicBody(world, {});
    Body* b = DynamicBody(world, {FP(1), FP(0)});
    PrismaticJoint* joint = Slider(world, a, b, {FP(1), FP(0)}, [](PrismaticJointDef& def) {
        def.MaxMotorForce = FP(10);
        def.LowerTranslation = FP(-1);
        def.UpperTranslation = FP(1);
    });
    struct Case {
        const char* name;
        void (*act)(PrismaticJoint&);
        bool wakes;
    };
    // The cases share one joint, so their order matters. A force change of 65 raw units is
    // ignored; had it been stored, the next case would differ from it by a single unit and wake
    // nothing. Limits are compared exactly, so one raw unit is enough.
    const Case cases[] = {
        {"force by 65", [](PrismaticJoint& j) { j.SetMaxMotorForce(FP(10) + Raw(65)); }, false},
        {"force by 66", [](PrismaticJoint& j) { j.SetMaxMotorForce(FP(10) + Raw(66)); }, true},
        {"same limits", [](PrismaticJoint& j) { j.SetLimits(FP(-1), FP(1)); }, false},
        {"upper by one raw unit", [](PrismaticJoint& j) { j.SetLimits(FP(-1), FP(1) + Raw(1)); }, true},
        {"same speed", [](PrismaticJoint& j) { j.SetMotorSpeed(FP::Zero); }, false},
        {"limit on", [](PrismaticJoint& j) { j.EnableLimit(true); }, true},
        {"motor flag unchanged", [](PrismaticJoint& j) { j.EnableMotor(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both bodies are put to sleep before each case, so being awake afterwards can only come
        // from the setter.
        a->SetIsAwake(false);
        b->SetIsAwake(false);
        c.act(*joint);
        EXPECT_EQ(a->IsAwake(), c.wakes);
        EXPECT_EQ(b->IsAwake(), c.wakes);
    }
    EXPECT_EQ(joint->GetMaxMotorForce(), FP(10) + Raw(66));
    EXPECT_EQ(joint->GetUpperLimit(), FP(1) + Raw(1));
}

TEST(PrismaticJointTest, HoldsTheLineAndTheAngleWhileTheMotorDrives) {
    physics::World world{FPVector2(FP(0), FP(-10))};
    Body* ground = StaticBody(world);
    Body* slider = DynamicBody(world, {FP(1), FP(0)});
    PrismaticJoint* joint = Slider(world, ground, slider, {FP(1), FP(0)}, [](PrismaticJointDef& def) {
        def.EnableMotor = true;
        def.MotorSpeed = FP(1);
        def.MaxMotorForce = FP(1000);
    });
    StepWorld(world, 60);
    // One second at one unit per second along X; gravity is taken by the line.
    EXPECT_LE(FPMath::Abs(joint->GetJointTranslation() - FP(1)), Raw(1000));
    EXPECT_LE(FPMath::Abs(joint->GetJointSpeed() - FP(1)), Raw(100));
    EXPECT_LE(FPMath::Abs(slider->GetPosition().Y), Settings::LinearSlop);
    EXPECT_LE(FPMath::Abs(slider->GetAngle()), Settings::AngularSlop);
    EXPECT_GT(joint->GetReactionForce(FP(60)).Y, FP(9));  // carries the weight
}

TEST(PrismaticJointTest, FixedRotationOnBothBodiesStillHoldsTheLine) {
    physics::World world{FPVector2(FP(0), FP(-10))};
    Body* ground = StaticBody(world);
    physics::BodyDef bd;
    bd.BodyType = physics::BodyType::DynamicBody;
    bd.FixedRotation = true;
    bd.Position = {FP(1), FP(0)};
    Body* slider = world.CreateBody(bd);
    slider->SetMassData(physics::MassData{FP(1), FPVector2::Zero, FP(1)});
    // The flag wins over the inertia of 1 given above. The static ground does not turn either, so
    // the angular part of the constraint has no inverse inertia to divide by, and the line must
    // still be solved.
    ASSERT_EQ(slider->InverseInertia, FP::Zero);
    Slider(world, ground, slider, {FP(1), FP(0)});
    StepWorld(world, 60);
    EXPECT_LE(FPMath::Abs(slider->GetPosition().Y), Settings::LinearSlop);
}

TEST(PrismaticJointTest, LimitHoldsAFallingSlider) {
    struct Case {
        FP lower, upper, rest;
    };
    // A wide range stops at its lower end; a range narrower than two slops is one equality at 0.
    const Case cases[] = {{FP(-1), FP(1), FP(-1)}, {Raw(-200), Raw(200), FP::Zero}};
    for (const Case& c : cases) {
        physics::World world{FPVector2(FP(0), FP(-10))};
        Body* ground = StaticBody(world);
        Body* slider = DynamicBody(world, {FP(0), FP(0)});
        PrismaticJointDef def;
        // The axis points up, so gravity drives the slider straight along it into the limit.
        def.Initialize(ground, slider, FPVector2::Zero, FPVector2(FP(0), FP(1)));
        def.EnableLimit = true;
        def.LowerTranslation = c.lower;
        def.UpperTranslation = c.upper;
        auto* joint = static_cast<PrismaticJoint*>(world.CreateJoint(&def));
        // From rest, a fall of one unit under gravity 10 takes about 0.45 s, so 120 steps leave
        // ample time to settle.
        StepWorld(world, 120);
        EXPECT_LE(FPMath::Abs(joint->GetJointTranslation() - c.rest), Settings::LinearSlop * 2);
        EXPECT_LE(FPMath::Abs(slider->GetPosition().X), Settings::LinearSlop);
    }
}

TEST(PrismaticJointTest, DumpWritesNothingAndDrawShowsTheAxis) {
    physics::World world;
    Body* a = StaticBody(world);
    Body* b = DynamicBody(world, {FP(2), FP(0)});
    PrismaticJoint* joint = Slider(world, a, b, {FP(1), FP(0)});
    {
        DumpCapture capture;
        joint->Dump();
        EXPECT_TRUE(capture.Lines.empty());
    }
    DrawLog log;
    joint->Draw(&log);
    ASSERT_EQ(log.Segments.size(), 2u);
    // The anchors sit at (2, 0), and the axis is drawn one unit to each side of them.
    EXPECT_EQ(log.Segments[1].P1, FPVector2(FP(1), FP(0)));
    EXPECT_EQ(log.Segments[1].P2, FPVector2(FP(3), FP(0)));
    ASSERT_EQ(log.Points.size(), 2u);

    joint->EnableLimit(true);
    joint->SetLimits(FP(-1), FP(1));
    DrawLog limited;
    joint->Draw(&limited);
    ASSERT_EQ(limited.Segments.size(), 4u);
    // One unit back along the axis from (2, 0) is (1, 0), and the marker starts half a unit below
    // that on the perpendicular.
    EXPECT_EQ(limited.Segments[2].P1, FPVector2(FP(1), -FP::Half));  // lower end marker
}

} // namespace
