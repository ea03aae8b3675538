// A scene that exercises every joint kind, for the cross-build hash check.
#include "physics/collision/CircleShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Fixture.h"
#include "physics/joints/DistanceJointDef.h"
#include "physics/joints/FrictionJointDef.h"
#include "physics/joints/GearJointDef.h"
#include "physics/joints/MotorJointDef.h"
#include "physics/joints/MouseJoint.h"
#include "physics/joints/MouseJointDef.h"
#include "physics/joints/PrismaticJointDef.h"
#include "physics/joints/PulleyJointDef.h"
#include "physics/joints/RevoluteJointDef.h"
#include "physics/joints/WeldJointDef.h"
#include "physics/joints/WheelJointDef.h"
#include "tools/scenes/Scenes.h"

namespace scenes {

using namespace physics;

namespace {

FP Dec(double value) { return FP::FromDecimal(value); }
FPVector2 P(double x, double y) { return {Dec(x), Dec(y)}; }

Body* MakeBody(World& world, BodyType type, const FPVector2& position) {
    BodyDef def;
    def.BodyType = type;
    def.Position = position;
    return world.CreateBody(def);
}

Body* Box(World& world, const FPVector2& position, FP hx, FP hy) {
    Body* body = MakeBody(world, BodyType::DynamicBody, position);
    PolygonShape box;
    box.SetAsBox(hx, hy);
    FixtureDef def;
    def.Shape = &box;
    def.Density = FP::One;
    body->CreateFixture(def);
    return body;
}

Body* Ball(World& world, const FPVector2& position, FP radius) {
    Body* body = MakeBody(world, BodyType::DynamicBody, position);
    CircleShape circle;
    circle.Radius = radius;
    FixtureDef def;
    def.Shape = &circle;
    def.Density = FP::One;
    def.SetFriction(Dec(0.9));
    body->CreateFixture(def);
    return body;
}

} // namespace

std::unique_ptr<World> BuildJoints(int links) {
    auto world = std::make_unique<World>();
    Body* ground = MakeBody(*world, BodyType::StaticBody, FPVector2::Zero);
    {
        EdgeShape edge;
        edge.SetTwoSided(FPVector2(FP(-40), FP::Zero), FPVector2(FP(40), FP::Zero));
        FixtureDef def;
        def.Shape = &edge;
        def.SetFriction(Dec(0.8));
        ground->CreateFixture(def);
    }

    // Joints to the world hang from a separate static body: a joint between
    // two bodies keeps them from colliding, and the ground must still collide.
    Body* anchor = MakeBody(*world, BodyType::StaticBody, FPVector2::Zero);

    // A chain of revolute links swinging from a fixed pivot, the last one
    // limited and driven by a motor.
    Body* previous = anchor;
    joints::Joint* firstRevolute = nullptr;
    for (int i = 0; i < links; ++i) {
        Body* link = Box(*world, P(-20.0 + 0.5 + i, 20.0), Dec(0.5), Dec(0.1));
        joints::RevoluteJointDef def;
        def.Initialize(previous, link, P(-20.0 + i, 20.0));
        if (i == links - 1) {
            def.EnableLimit = true;
            def.LowerAngle = Dec(-0.5);
            def.UpperAngle = Dec(0.5);
            def.EnableMotor = true;
            def.MotorSpeed = FP::One;
            def.MaxMotorTorque = FP(20);
        }
        joints::Joint* joint = world->CreateJoint(&def);
        if (i == 0) firstRevolute = joint;
        previous = link;
    }

    // A slider on a limited prismatic joint with a motor, geared to the first link.
    Body* slider = Box(*world, P(-8, 10), Dec(0.5), Dec(0.5));
    joints::PrismaticJointDef prismatic;
    prismatic.Initialize(anchor, slider, P(-8, 10), P(1, 0));
    prismatic.EnableLimit = true;
    prismatic.LowerTranslation = FP(-3);
    prismatic.UpperTranslation = FP(3);
    prismatic.EnableMotor = true;
    prismatic.MotorSpeed = FP(2);
    prismatic.MaxMotorForce = FP(50);
    joints::Joint* prismaticJoint = world->CreateJoint(&prismatic);

    Body* wheelOnPivot = Ball(*world, P(-14, 12), Dec(0.6));
    joints::RevoluteJointDef pivot;
    pivot.Initialize(anchor, wheelOnPivot, P(-14, 12));
    joints::Joint* pivotJoint = world->CreateJoint(&pivot);
    joints::GearJointDef gear;
    gear.BodyA = wheelOnPivot;
    gear.BodyB = slider;
    gear.Joint1 = pivotJoint;
    gear.Joint2 = prismaticJoint;
    gear.Ratio = Dec(0.5);
    world->CreateJoint(&gear);
    (void)firstRevolute;

    // A car: a chassis on two sprung wheels, the rear one driven.
    Body* chassis = Box(*world, P(0, 1.5), Dec(1.5), Dec(0.3));
    const FPVector2 wheelPositions[] = {P(-1.1, 0.7), P(1.1, 0.7)};
    for (int i = 0; i < 2; ++i) {
        Body* wheel = Ball(*world, wheelPositions[i], Dec(0.45));
        joints::WheelJointDef def;
        def.Initialize(chassis, wheel, wheelPositions[i], P(0, 1));
        def.Stiffness = FP(40);
        def.Damping = FP(2);
        def.EnableMotor = i == 0;
        def.MotorSpeed = FP(-4);
        def.MaxMotorTorque = FP(10);
        world->CreateJoint(&def);
    }

    // A soft distance spring and a rigid weld holding a small beam.
    Body* bob = Ball(*world, P(8, 8), Dec(0.4));
    joints::DistanceJointDef spring;
    spring.Initialize(anchor, bob, P(8, 12), P(8, 8));
    spring.Stiffness = FP(30);
    spring.Damping = FP::One;
    spring.MinLength = FP(2);
    spring.MaxLength = FP(6);
    world->CreateJoint(&spring);

    Body* beamA = Box(*world, P(12, 6), Dec(1), Dec(0.2));
    Body* beamB = Box(*world, P(14, 6), Dec(1), Dec(0.2));
    joints::RevoluteJointDef hinge;
    hinge.Initialize(anchor, beamA, P(11, 6));
    world->CreateJoint(&hinge);
    joints::WeldJointDef weld;
    weld.Initialize(beamA, beamB, P(13, 6));
    world->CreateJoint(&weld);

    // Two boxes over a pulley.
    Body* left = Box(*world, P(18, 6), Dec(0.5), Dec(0.5));
    Body* right = Box(*world, P(22, 5), Dec(0.6), Dec(0.6));
    joints::PulleyJointDef pulley;
    pulley.Initialize(left, right, P(18, 12), P(22, 12), P(18, 6.5), P(22, 5.6), Dec(1.5));
    world->CreateJoint(&pulley);

    // A box dragged by a mouse joint, one held back by friction, one steered by a motor joint.
    Body* dragged = Box(*world, P(26, 0.5), Dec(0.5), Dec(0.5));
    joints::MouseJointDef mouse;
    mouse.BodyA = anchor;
    mouse.BodyB = dragged;
    mouse.Target = P(26, 0.5);  // the grab point
    mouse.MaxForce = FP(200);
    static_cast<joints::MouseJoint*>(world->CreateJoint(&mouse))->SetTarget(P(29, 3));

    Body* braked = Box(*world, P(32, 0.5), Dec(0.5), Dec(0.5));
    braked->SetLinearVelocity(P(6, 0));
    joints::FrictionJointDef friction;
    friction.Initialize(anchor, braked, P(32, 0.5));
    friction.MaxForce = FP(5);
    friction.MaxTorque = FP(2);
    world->CreateJoint(&friction);

    Body* steered = Box(*world, P(36, 0.5), Dec(0.4), Dec(0.4));
    joints::MotorJointDef motor;
    motor.Initialize(anchor, steered);
    motor.LinearOffset = P(35, 4);
    motor.AngularOffset = Dec(0.8);
    motor.MaxForce = FP(100);
    motor.MaxTorque = FP(20);
    world->CreateJoint(&motor);

    return world;
}

} // namespace scenes
