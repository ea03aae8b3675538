// Joints built the way a game builds them: crates dragged with the pointer,
// lamps, flails and crane hooks of small bodies on long arms. None of them may
// raise out of a step or let go of its bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "JointScene.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/joints/DistanceJoint.h"
#include "physics/joints/DistanceJointDef.h"
#include "physics/joints/FrictionJoint.h"
#include "physics/joints/FrictionJointDef.h"
#include "physics/joints/JointUtils.h"
#include "physics/joints/MotorJoint.h"
#include "physics/joints/MotorJointDef.h"
#include "physics/joints/MouseJoint.h"
#include "physics/joints/MouseJointDef.h"
#include "physics/joints/PrismaticJoint.h"
#include "physics/joints/PrismaticJointDef.h"
#include "physics/joints/RevoluteJoint.h"
#include "physics/joints/RevoluteJointDef.h"
#include "physics/joints/WeldJoint.h"
#include "physics/joints/WeldJointDef.h"

using namespace jointscene;

namespace {

constexpr double kGravity = 10;

FP Dec(double value) { return FP::FromDecimal(value); }
double X(const FPVector2& v) { return v.X.AsDouble(); }
double Y(const FPVector2& v) { return v.Y.AsDouble(); }
double Length(const FPVector2& v) { return std::hypot(X(v), Y(v)); }

enum class Shape { Box, Circle, Coin };

// A box of side size or a circle of radius size, of the given density; a coin
// is a circle that keeps the smallest inertia a body can have, raw 1 (a coin's
// own, 2.5e-6 at radius 0.05, is below a raw unit).
Body* MakeBob(physics::World& world, Shape shape, double size, double density, const FPVector2& position) {
    physics::BodyDef def;
    def.BodyType = physics::BodyType::DynamicBody;
    def.Position = position;
    Body* body = world.CreateBody(def);
    if (shape == Shape::Box) {
        physics::PolygonShape box;
        box.SetAsBox(Dec(size / 2), Dec(size / 2));
        body->CreateFixture(&box, Dec(density));
    } else {
        physics::CircleShape circle;
        circle.Radius = Dec(size);
        body->CreateFixture(&circle, Dec(density));
        if (shape == Shape::Coin) body->SetMassData(physics::MassData{body->Mass(), FPVector2::Zero, FP::FromRaw(1)});
    }
    return body;
}

// Steps, reporting the first exception out of Step as a failure of the case.
template <typename Check>
void StepAndCheck(physics::World& world, int steps, Check check) {
    for (int i = 0; i < steps; ++i) {
        try {
            world.Step(Dt, 8, 3);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "Step " << i << " raised: " << e.what();
            return;
        }
        check(i);
    }
}

} // namespace

// The usual recipe for dragging a crate: a 5 Hz spring, damping ratio 0.7,
// MaxForce 1000 times the weight's mass.
TEST(GameScaleJointTest, MouseDragsCratesOfEveryMass) {
    for (const double mass : {1.0, 100.0, 1000.0, 2800.0, 3000.0, 5000.0, 10000.0, 20000.0}) {
        SCOPED_TRACE(testing::Message() << "mass " << mass);
        physics::World world(FPVector2(FP::Zero, Dec(-kGravity)));
        Body* ground = StaticBody(world);
        Body* crate = MakeBob(world, Shape::Box, 1, mass, FPVector2(FP::Zero, FP(5)));
        joints::MouseJointDef def;
        def.BodyA = ground;
        def.BodyB = crate;
        def.Target = crate->GetPosition();
        def.MaxForce = Dec(1000 * mass);
        joints::JointUtils::LinearStiffness(def.Stiffness, def.Damping, FP(5), Dec(0.7), ground, crate);
        auto* joint = static_cast<joints::MouseJoint*>(world.CreateJoint(&def));

        double lag = 0;
        StepAndCheck(world, 240, [&](int i) {
            // Across at 2 units/s for three seconds, then held still.
            if (i < 180) joint->SetTarget(FPVector2(Dec(2.0 * (i + 1) / 60), FP(5)));
            if (i >= 30) lag = std::max(lag, Length(joint->GetAnchorB() - joint->GetAnchorA()));
        });
        EXPECT_LT(lag, 0.5);
        EXPECT_NEAR(X(crate->GetPosition()), 6, 0.05);
    }
}

// Friction and motor joints that are far from their force limits act as a
// rigid grip: a crate moving at 1 unit/s stops within the first step.
TEST(GameScaleJointTest, FrictionAndMotorJointsHoldHeavyCrates) {
    for (const bool motor : {false, true}) {
        for (const double mass : {1.0, 1000.0, 5000.0, 20000.0}) {
            SCOPED_TRACE(testing::Message() << (motor ? "motor" : "friction") << " mass " << mass);
            physics::World world(FPVector2::Zero);
            Body* ground = StaticBody(world);
            Body* crate = MakeBob(world, Shape::Box, 1, mass, FPVector2::Zero);
            crate->LinearVelocity = FPVector2(FP::One, FP::Zero);
            const FP maxForce = Dec(1000 * mass * kGravity);
            if (motor) {
                joints::MotorJointDef def;
                def.Initialize(ground, crate);
                def.MaxForce = maxForce;
                def.MaxTorque = maxForce;
                def.CorrectionFactor = FP::Zero;
                world.CreateJoint(&def);
            } else {
                joints::FrictionJointDef def;
                def.Initialize(ground, crate, crate->GetPosition());
                def.MaxForce = maxForce;
                def.MaxTorque = maxForce;
                world.CreateJoint(&def);
            }
            double speed = 0;
            StepAndCheck(world, 60, [&](int) { speed = std::max(speed, Length(crate->LinearVelocity)); });
            EXPECT_LT(speed, 0.01);
        }
    }
}

namespace {

enum class Kind { Revolute, Weld, Prismatic };

const char* Name(Kind kind) {
    switch (kind) {
    case Kind::Revolute: return "revolute";
    case Kind::Weld: return "weld";
    case Kind::Prismatic: return "prismatic";
    }
    return "";
}

// How far the joint has let its bob go: the anchor gap, and for the slider
// the distance of the anchor from the segment between its limits.
double Stray(Kind kind, const joints::Joint& joint) {
    const FPVector2 gap = joint.GetAnchorB() - joint.GetAnchorA();
    if (kind != Kind::Prismatic) return Length(gap);
    const auto& slider = static_cast<const joints::PrismaticJoint&>(joint);
    const FPVector2 axis = slider.BodyA->GetWorldVector(slider.GetLocalAxisA());
    const double along = X(gap) * X(axis) + Y(gap) * Y(axis);
    const double held = std::clamp(along, slider.GetLowerLimit().AsDouble(), slider.GetUpperLimit().AsDouble());
    return std::hypot(X(gap) - held * X(axis), Y(gap) - held * Y(axis));
}

} // namespace

// A bob pinned, welded or slid at the ground's origin and released from
// (arm, 0): the lamp on its cord, the flail, the crane hook. The slider's
// rail is tilted so that gravity keeps the bob against its lower limit.
TEST(GameScaleJointTest, SmallBobsHoldOnLongArms) {
    for (const Kind kind : {Kind::Revolute, Kind::Weld, Kind::Prismatic}) {
        for (const Shape shape : {Shape::Box, Shape::Circle, Shape::Coin}) {
            for (const double size : {0.05, 0.1, 0.2, 0.5, 1.0}) {
                if (shape == Shape::Coin && size > 0.05) continue;
                for (const double arm : {0.5, 2.0, 4.0, 10.0, 20.0, 40.0, 60.0, 100.0}) {
                    SCOPED_TRACE(testing::Message() << Name(kind)
                                                    << (shape == Shape::Box ? " box " : shape == Shape::Coin ? " coin " : " circle ")
                                                    << size << " arm " << arm);
                    physics::World world(FPVector2(FP::Zero, Dec(-kGravity)));
                    Body* ground = StaticBody(world);
                    Body* bob = MakeBob(world, shape, size, 1, FPVector2(Dec(arm), FP::Zero));
                    joints::Joint* joint = nullptr;
                    if (kind == Kind::Revolute) {
                        joints::RevoluteJointDef def;
                        def.Initialize(ground, bob, FPVector2::Zero);
                        joint = world.CreateJoint(&def);
                    } else if (kind == Kind::Weld) {
                        joints::WeldJointDef def;
                        def.Initialize(ground, bob, FPVector2::Zero);
                        joint = world.CreateJoint(&def);
                    } else {
                        joints::PrismaticJointDef def;
                        def.Initialize(ground, bob, FPVector2::Zero, FPVector2(Dec(0.8), Dec(0.6)));
                        def.EnableLimit = true;
                        def.LowerTranslation = Dec(-0.25);
                        def.UpperTranslation = Dec(0.25);
                        joint = world.CreateJoint(&def);
                    }
                    double stray = 0;
                    StepAndCheck(world, 240, [&](int) { stray = std::max(stray, Stray(kind, *joint)); });
                    EXPECT_LT(stray, 0.01 * arm);
                }
            }
        }
    }
}

// A rod between two points 47,000 units apart: longer than a 64-bit square
// of raw values reaches. Its length is measured exactly.
TEST(GameScaleJointTest, DistanceJointsBeyondTheSquaredRange) {
    physics::World world(FPVector2::Zero);
    Body* ground = StaticBody(world);
    Body* far = MakeBob(world, Shape::Circle, 1, 1, FPVector2(FP(47000), FP(100)));
    joints::DistanceJointDef def;
    ASSERT_NO_THROW(def.Initialize(ground, far, FPVector2::Zero, far->GetPosition()));
    EXPECT_NEAR(def.Length.AsDouble(), std::hypot(47000.0, 100.0), 0.0001);
    auto* joint = static_cast<joints::DistanceJoint*>(world.CreateJoint(&def));
    far->LinearVelocity = FPVector2(FP::One, FP::One);
    double stretch = 0;
    StepAndCheck(world, 60, [&](int) { stretch = std::max(stretch, std::abs((joint->GetCurrentLength() - def.Length).AsDouble())); });
    EXPECT_LT(stretch, 0.01);
}
