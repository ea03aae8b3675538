/*
 * Checks the wheel joint from its definition through to its behaviour in a stepped world. The
 * tests fill a WheelJointDef, create the joint through a World and step it or call a setter, then
 * read back translation, speed, angle, force or torque. Initialize comes before the limit, motor
 * and spring overrides, and those come before CreateJoint. Tolerances are in raw fixed-point
 * units, 65536 to 1, so Raw(64) is about 0.001. The warm-start test also calls the velocity set-up
 * directly, to see the stored impulses before any solving changes them.
 */
#include <gtest/gtest.h>

#include "JointScene.h"
#include "physics/common/Settings.h"
#include "physics/joints/WheelJoint.h"
#include "platform/corelib/Exceptions.h"

using namespace jointscene;
using joints::WheelJoint;
using joints::WheelJointDef;
using physics::FPMath;
using physics::Settings;

namespace {

// Wheel hung on a static chassis along a vertical axis, under gravity. The world is declared first
// because the two body initialisers use it. The configure argument is a plain function pointer, so
// a lambda passed here cannot capture anything; it runs after Initialize, so its settings have the
// last word before the joint is created.
struct Axle {
    physics::World world{FPVector2(FP(0), FP(-10))};
    Body* chassis = StaticBody(world);
    Body* wheel = DynamicBody(world, {FP(0), FP(0)});
    WheelJoint* joint = nullptr;

    explicit Axle(void (*configure)(WheelJointDef&)) {
        WheelJointDef def;
        def.Initialize(chassis, wheel, FPVector2::Zero, FPVector2(FP(0), FP(1)));
        configure(def);
        joint = dynamic_cast<WheelJoint*>(world.CreateJoint(&def));
    }
};

// An axis of length 2 has to come back as (0, 2), not scaled to unit length. The translation is
// still exactly zero, because both local anchors come from the same world point and their
// separation is zero along any axis.
TEST(WheelJointTest, AxisIsUsedAsGiven) {
    physics::World world;
    WheelJointDef def;
    EXPECT_EQ(def.JointType, joints::JointType::WheelJoint);
    EXPECT_EQ(def.LocalAxisA, FPVector2(FP(1), FP(0)));
    def.Initialize(StaticBody(world), DynamicBody(world, {FP(1), FP(0)}), FPVector2(FP(1), FP(0)),
                   FPVector2(FP(0), FP(2)));
    auto* joint = static_cast<WheelJoint*>(world.CreateJoint(&def));
    EXPECT_EQ(joint->GetLocalAxisA(), FPVector2(FP(0), FP(2)));
    EXPECT_EQ(joint->GetLocalAnchorA(), FPVector2(FP(1), FP(0)));
    EXPECT_EQ(joint->GetJointTranslation(), FP::Zero);
}

// The rows share one joint and run in order, so a value set by one row is the starting point of
// the next. Stiffness and damping do change here and still must leave both bodies asleep.
TEST(WheelJointTest, SettersWakeOnlyOnChangeAndSpringSettersNever) {
    physics::World world;
    Body* a = DynamicBody(world, {});
    Body* b = DynamicBody(world, {FP(1), FP(0)});
    WheelJointDef def;
    def.Initialize(a, b, b->GetPosition(), FPVector2(FP(1), FP(0)));
    // Gives the "same limits" row something to match. The rows for the limit flag and the max
    // torque rely on the defaults, false and zero, in the same way.
    def.LowerTranslation = FP(-1);
    def.UpperTranslation = FP(1);
    auto* joint = static_cast<WheelJoint*>(world.CreateJoint(&def));
    struct Case {
        const char* name;
        void (*act)(WheelJoint&);
        bool wakes;
    };
    const Case cases[] = {
        {"same limits", [](WheelJoint& j) { j.SetLimits(FP(-1), FP(1)); }, false},
        {"same limit flag", [](WheelJoint& j) { j.EnableLimit(false); }, false},
        {"stiffness", [](WheelJoint& j) { j.SetStiffness(FP(9)); }, false},
        {"damping", [](WheelJoint& j) { j.SetDamping(FP(2)); }, false},
        {"lower by one raw unit", [](WheelJoint& j) { j.SetLimits(FP(-1) - Raw(1), FP(1)); }, true},
        {"motor speed", [](WheelJoint& j) { j.SetMotorSpeed(FP(1)); }, true},
        {"same max torque", [](WheelJoint& j) { j.SetMaxMotorTorque(FP::Zero); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both bodies are put back to sleep for each row; otherwise a row that wakes them would
        // make the next one look as if it did too.
        a->SetIsAwake(false);
        b->SetIsAwake(false);
        c.act(*joint);
        EXPECT_EQ(a->IsAwake(), c.wakes);
        EXPECT_EQ(b->IsAwake(), c.wakes);
    }
    // The spring values must be stored even though setting them woke nobody, and the lower limit
    // keeps the one-unit change from its row.
    EXPECT_EQ(joint->GetStiffness(), FP(9));
    EXPECT_EQ(joint->GetDamping(), FP(2));
    EXPECT_EQ(joint->GetLowerLimit(), FP(-1) - Raw(1));
}

TEST(WheelJointTest, SuspensionSagsToItsSpringBalance) {
    // Weight 10 on stiffness 100 sags by 0.1; the line holds X.
    Axle axle([](WheelJointDef& def) {
        def.Stiffness = FP(100);
        def.Damping = FP(5);
    });
    StepWorld(axle.world, 180);
    // 10 / 100 = 0.1, which is raw 6553.6 and rounds to 6554. The sag is negative along the upward
    // axis, so adding 6554 should leave nearly zero; 655 allows an error of 0.01.
    EXPECT_LE(FPMath::Abs(axle.joint->GetJointTranslation() + Raw(6554)), Raw(655));
    EXPECT_LE(FPMath::Abs(axle.wheel->GetPosition().X), Settings::LinearSlop);
    EXPECT_GT(axle.joint->GetReactionForce(FP(60)).Y, FP(9));
}

TEST(WheelJointTest, LimitHoldsWithoutSpring) {
    struct Case {
        FP lower, upper, rest;
    };
    // Limits of ±0.5 let the wheel drop to the lower stop at -0.5. Limits of ±300 raw, about
    // 0.0046 each way, leave almost no travel, so the wheel is expected to stay near zero.
    const Case cases[] = {{Raw(-32768), Raw(32768), Raw(-32768)}, {Raw(-300), Raw(300), FP::Zero}};
    for (const Case& c : cases) {
        physics::World world{FPVector2(FP(0), FP(-10))};
        Body* chassis = StaticBody(world);
        Body* wheel = DynamicBody(world, {});
        WheelJointDef def;
        def.Initialize(chassis, wheel, FPVector2::Zero, FPVector2(FP(0), FP(1)));
        def.EnableLimit = true;
        def.LowerTranslation = c.lower;
        def.UpperTranslation = c.upper;
        auto* joint = static_cast<WheelJoint*>(world.CreateJoint(&def));
        StepWorld(world, 120);
        EXPECT_LE(FPMath::Abs(joint->GetJointTranslation() - c.rest), Settings::LinearSlop * 2);
    }
}

// Without gravity nothing pushes along the axis, so the linear speed must be exactly zero. At
// speed 3, half a second of steps turns the wheel by about 1.5 rad, enough to pass the bound of 1.
TEST(WheelJointTest, MotorTurnsTheWheel) {
    physics::World world{FPVector2::Zero};
    Body* chassis = StaticBody(world);
    Body* wheel = DynamicBody(world, {});
    WheelJointDef def;
    def.Initialize(chassis, wheel, FPVector2::Zero, FPVector2(FP(1), FP(0)));
    def.EnableMotor = true;
    def.MotorSpeed = FP(3);
    def.MaxMotorTorque = FP(100);
    auto* joint = static_cast<WheelJoint*>(world.CreateJoint(&def));
    StepWorld(world, 30);
    EXPECT_LE(FPMath::Abs(joint->GetJointAngularSpeed() - FP(3)), Raw(64));
    EXPECT_GT(joint->GetJointAngle(), FP::One);
    EXPECT_EQ(joint->GetJointLinearSpeed(), FP::Zero);
}

TEST(WheelJointTest, ADisabledMotorAppliesNothingWhateverItsTorque) {
    struct Case {
        bool enabled;
        FP maxTorque;
        FP spin;  // after one second, from a spin of 1
    };
    const Case cases[] = {
        {false, FP(-5), FP(1)}, {false, FP::Zero, FP(1)}, {false, FP(5), FP(1)}, {true, FP(100), FP(3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", max torque " << c.maxTorque.RawValue);
        physics::World world{FPVector2::Zero};
        Body* chassis = StaticBody(world);
        Body* wheel = DynamicBody(world, {});
        WheelJointDef def;
        def.Initialize(chassis, wheel, FPVector2::Zero, FPVector2(FP(1), FP(0)));
        def.EnableMotor = c.enabled;
        def.MotorSpeed = FP(3);
        def.MaxMotorTorque = c.maxTorque;
        auto* joint = static_cast<WheelJoint*>(world.CreateJoint(&def));
        wheel->SetAngularVelocity(FP(1));
        StepWorld(world, 60);
        EXPECT_LE(FPMath::Abs(wheel->AngularVelocity - c.spin), Raw(64));
        // Being close is not enough for a disabled motor: the spin must keep its exact bits, even
        // with a negative max torque, and the reported torque must be zero.
        if (!c.enabled) {
            EXPECT_EQ(wheel->AngularVelocity, FP(1));
            EXPECT_EQ(joint->GetMotorTorque(FP(60)), FP::Zero);
        }
    }
}

TEST(WheelJointTest, WarmStartScalesAllButTheLimitImpulses) {
    // Resting on the lower limit with a motor held at its torque: both
    // impulses are known, then one set-up at step ratio 0.5.
    physics::World world{FPVector2(FP(0), FP(-10))};
    Body* chassis = StaticBody(world);
    Body* wheel = DynamicBody(world, {});
    WheelJointDef def;
    def.Initialize(chassis, wheel, FPVector2::Zero, FPVector2(FP(0), FP(1)));
    def.EnableLimit = true;
    def.LowerTranslation = Raw(-32768);
    def.UpperTranslation = Raw(32768);
    def.EnableMotor = true;
    // A speed of 1000 is out of reach for a torque of 1, so the motor stays clamped and its
    // impulse per step is exactly max torque times Dt.
    def.MotorSpeed = FP(1000);
    def.MaxMotorTorque = FP(1);
    auto* joint = static_cast<WheelJoint*>(world.CreateJoint(&def));
    StepWorld(world, 90);
    // Passing an inverse time step of 1 makes the reaction getters return the stored impulse
    // itself. The axis is vertical, so the limit impulse shows up in Y; a weight of 10 over 1/60 s
    // gives about raw 10900, above the bound of 9000.
    const FP limitImpulse = joint->GetReactionForce(FP::One).Y;
    const FP motorImpulse = joint->GetReactionTorque(FP::One);
    EXPECT_GT(limitImpulse, Raw(9000));
    EXPECT_EQ(motorImpulse, FP(1) * Dt);

    // A step ratio of one half must halve the motor impulse but leave the limit impulse whole.
    TwoBodySolve solve(chassis, wheel, FP::Half, true);
    joint->InitVelocityConstraints(solve.data);
    EXPECT_EQ(joint->GetReactionForce(FP::One).Y, limitImpulse);
    EXPECT_EQ(joint->GetReactionTorque(FP::One), FP::Half * motorImpulse);

    // With warm starting off, the set-up must drop the stored impulses, so force and torque both
    // read zero before any solving.
    TwoBodySolve cold(chassis, wheel, FP::One, false);
    joint->InitVelocityConstraints(cold.data);
    EXPECT_EQ(joint->GetReactionForce(FP::One), FPVector2::Zero);
    EXPECT_EQ(joint->GetReactionTorque(FP::One), FP::Zero);
}

TEST(WheelJointTest, DumpIsNotImplemented) {
    physics::World world;
    WheelJointDef def;
    def.BodyA = StaticBody(world);
    def.BodyB = DynamicBody(world, {});
    auto* joint = world.CreateJoint(&def);
    DumpCapture capture;
    // The try block checks the message as well as the type. If Dump returned normally, ADD_FAILURE
    // would report it. Drawing the same joint must still work, giving two segments and two points
    // while the limit is off.
    try {
        joint->Dump();
        ADD_FAILURE() << "no error";
    } catch (const corelib::NotImplementedException& e) {
        EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
    }
    EXPECT_TRUE(capture.Lines.empty());
    DrawLog log;
    joint->Draw(&log);
    EXPECT_EQ(log.Segments.size(), 2u);
    EXPECT_EQ(log.Points.size(), 2u);
}

} // namespace
