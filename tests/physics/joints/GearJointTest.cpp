/*
 * Checks that a gear joint ties the coordinates of two other joints together, so that coordinate1
 * + ratio × coordinate2 keeps its value from construction. The helpers build wheels or a rack
 * jointed to a ground body and couple those joints, which therefore must exist before the gear.
 * The cases then step the world, or drive the solver stages by hand, and compare angles,
 * velocities and reactions. The remaining cases cover which bodies the gear acts on, contact
 * filtering, refused definitions, the dump text, and a gear that outlives a coupled joint.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "physics/collision/PolygonShape.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/World.h"
#include "physics/joints/GearJoint.h"
#include "physics/joints/PrismaticJoint.h"
#include "physics/joints/PulleyJoint.h"
#include "physics/joints/RevoluteJoint.h"
#include "platform/corelib/Exceptions.h"
#include "tests/physics/joints/JointScene.h"

using namespace physics;
using joints::GearJoint;
using joints::GearJointDef;
using joints::Joint;
using joints::JointType;
using joints::PrismaticJointDef;
using joints::RevoluteJointDef;

namespace {

FP Raw(std::int64_t r) { return FP::FromRaw(r); }
const FP Dt = Raw(1092);  // 1/60

// Mass and inertia are set by hand because a body without fixtures has no shape to derive an
// inertia from, and the gear needs one to turn it. Sleeping is off so that a resting wheel still
// takes part in each step.
Body* Dynamic(World& world, FPVector2 position, FP angle = FP::Zero) {
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    def.Position = position;
    def.Angle = angle;
    def.SetAllowSleep(false);
    Body* body = world.CreateBody(def);
    body->SetMassData(MassData{FP(1), FPVector2::Zero, FP::Half});
    return body;
}

// The anchor is the wheel's own centre, so turning the wheel does not move it. Initialize also
// takes the present angle as the zero of the joint's coordinate.
Joint* Hinge(World& world, Body* ground, Body* wheel) {
    RevoluteJointDef def;
    def.Initialize(ground, wheel, wheel->GetPosition());
    return world.CreateJoint(&def);
}

// Two wheels hinged to the ground 3 apart, without gravity.
struct HingedWheels {
    // Each member is initialised from the ones above it, and the tests unpack them by position
    // with structured bindings, so a change of order affects both.
    World world{FPVector2::Zero};
    Body* ground = world.CreateBody(BodyDef{});
    Body* wheel1 = Dynamic(world, {FP(0), FP(0)});
    Body* wheel2 = Dynamic(world, {FP(3), FP(0)});
    Joint* j1 = Hinge(world, ground, wheel1);
    Joint* j2 = Hinge(world, ground, wheel2);
};

Joint* Slider(World& world, Body* ground, Body* rack) {
    PrismaticJointDef def;
    FPVector2 anchor = rack->GetPosition();
    FPVector2 axis(FP(1), FP(0));
    def.Initialize(ground, rack, anchor, axis);
    return world.CreateJoint(&def);
}

// The moving body is BodyB in the joints made by Hinge and Slider, with the ground as BodyA, so
// the gear's bodies are the two BodyB.
Joint* Gear(World& world, Joint* j1, Joint* j2, FP ratio) {
    GearJointDef def;
    def.BodyA = j1->BodyB;
    def.BodyB = j2->BodyB;
    def.Joint1 = j1;
    def.Joint2 = j2;
    def.Ratio = ratio;
    return world.CreateJoint(&def);
}

// The capture has to exist before Dump runs, since it collects the lines from then on.
std::vector<std::string> DumpOf(Joint& joint) {
    jointscene::DumpCapture capture;
    joint.Dump();
    return capture.Lines;
}

std::int64_t AbsRaw(FP v) { return v.RawValue < 0 ? -v.RawValue : v.RawValue; }

TEST(GearJointTest, DefinitionDefaults) {
    GearJointDef def;
    EXPECT_EQ(def.JointType, JointType::GearJoint);
    EXPECT_FALSE(def.CollideConnected);
    EXPECT_EQ(def.Joint1, nullptr);
    EXPECT_EQ(def.Joint2, nullptr);
    EXPECT_EQ(def.Ratio, FP::One);
}

TEST(GearJointTest, TwoWheelsTurnAgainstEachOther) {
    // Ratio 1: angle1 + angle2 stays at its value at construction.
    HingedWheels scene;
    auto& [world, ground, wheel1, wheel2, j1, j2] = scene;
    Joint* gear = Gear(world, j1, j2, FP::One);
    EXPECT_EQ(gear->BodyA, wheel1);
    EXPECT_EQ(gear->BodyB, wheel2);

    // The wheels have equal inertia, so a spin of 2 on one is shared as about 1 and -1. After
    // nearly one second both angles are well past the half radian asked for below.
    wheel1->SetAngularVelocity(FP(2));
    for (int i = 0; i < 60; ++i) world.Step(Dt, 8, 3);
    EXPECT_GT(wheel1->GetAngle(), FP::Half);
    EXPECT_LT(wheel2->GetAngle(), -FP::Half);
    // The allowed error is raw 4574, about 0.07 radians.
    EXPECT_LE(AbsRaw(wheel1->GetAngle() + wheel2->GetAngle()), 2 * 2287);
    // Momentum is shared: both turn at the same rate.
    EXPECT_LE(AbsRaw(wheel1->AngularVelocity + wheel2->AngularVelocity), 655);
}

TEST(GearJointTest, RackAndPinionCouplesAngleAndTranslation) {
    World world(FPVector2::Zero);
    Body* ground = world.CreateBody(BodyDef{});
    Body* pinion = Dynamic(world, {FP(0), FP(1)});
    Body* rack = Dynamic(world, {FP(2), FP(0)});
    Joint* j1 = Hinge(world, ground, pinion);
    Joint* j2 = Slider(world, ground, rack);
    const FP ratio = FP(2);
    Gear(world, j1, j2, ratio);

    // With rack mass 1, pinion inertia 0.5 and ratio 2, the push of 1 settles at about 1/3 for the
    // rack and -2/3 for the pinion, which satisfies w + 2v = 0. The rack thus travels about 0.33
    // in a second, above the 0.1 required.
    rack->SetLinearVelocity({FP(1), FP(0)});
    for (int i = 0; i < 60; ++i) world.Step(Dt, 8, 3);
    // The rack starts at x = 2, so that offset is removed to get the slider's translation.
    const FP translation = rack->GetPosition().X - FP(2);
    EXPECT_GT(translation, Raw(6553));
    EXPECT_LE(AbsRaw(pinion->GetAngle() + (ratio * translation)), 2 * 2287);
    EXPECT_EQ(rack->GetPosition().Y, FP(0));  // the slider keeps it on its axis
}

TEST(GearJointTest, BodiesComeFromTheCoupledJoints) {
    HingedWheels scene;
    auto& [world, ground, wheel1, wheel2, j1, j2] = scene;
    GearJointDef def;
    def.BodyA = ground;  // not what the gear acts on
    def.BodyB = ground;
    def.Joint1 = j1;
    def.Joint2 = j2;
    auto* gear = static_cast<GearJoint*>(world.CreateJoint(&def));
    EXPECT_EQ(gear->BodyA, wheel1);
    EXPECT_EQ(gear->BodyB, wheel2);
    EXPECT_EQ(gear->GetJoint1(), j1);
    EXPECT_EQ(gear->GetJoint2(), j2);
    // Both hinges are anchored at the wheel centres, so the gear's anchors coincide with the body
    // positions.
    EXPECT_EQ(gear->GetAnchorA(), wheel1->GetPosition());
    EXPECT_EQ(gear->GetAnchorB(), wheel2->GetPosition());
}

TEST(GearJointTest, GearedBodiesStopCollidingWhateverTheDefinitionsBodies) {
    // Two overlapping boxes on hinges touch until a gear joins them; the gear
    // re-filters their contact although its definition names other bodies, or none.
    struct Case {
        const char* name;
        bool groundAsDefinitionBodies;
    };
    for (const Case& c : {Case{"ground named", true}, Case{"no bodies named", false}}) {
        SCOPED_TRACE(c.name);
        World world(FPVector2::Zero);
        Body* ground = world.CreateBody(BodyDef{});
        Body* wheel1 = Dynamic(world, {FP(0), FP(0)});
        Body* wheel2 = Dynamic(world, {Raw(117965), FP(0)});  // 1.8 apart, boxes 2 wide
        PolygonShape box;
        // SetAsBox takes half extents, so centres 1.8 apart leave the boxes overlapping by 0.2.
        box.SetAsBox(FP(1), FP(1));
        wheel1->CreateFixture(&box, FP(1));
        wheel2->CreateFixture(&box, FP(1));
        Joint* j1 = Hinge(world, ground, wheel1);
        Joint* j2 = Hinge(world, ground, wheel2);
        for (int i = 0; i < 2; ++i) world.Step(Dt, 8, 3);
        ASSERT_EQ(world.ContactCount(), 1);
        ASSERT_TRUE(world.ContactManager()->ContactList().First()->Value()->IsTouching());

        // CollideConnected stays at its default of false, which is what makes the gear suppress
        // the contact between the bodies it joins.
        GearJointDef def;
        if (c.groundAsDefinitionBodies) {
            def.BodyA = ground;
            def.BodyB = ground;
        }
        def.Joint1 = j1;
        def.Joint2 = j2;
        Joint* gear = world.CreateJoint(&def);
        ASSERT_NE(gear, nullptr);
        // The contact count is read only after a step, in which the existing contact is filtered
        // again and dropped.
        world.Step(Dt, 8, 3);
        EXPECT_EQ(world.ContactCount(), 0);
        EXPECT_FALSE(wheel1->ShouldCollide(wheel2));

        world.DestroyJoint(gear);
        // The answer changes as soon as the gear is gone, but the contact removed earlier does not
        // come back by itself. The filter write below is needed for that.
        EXPECT_TRUE(wheel1->ShouldCollide(wheel2));
        Fixture* fixture = wheel2->FixtureList()[0].get();
        fixture->SetFilter(fixture->Filter());  // touches the proxy: the pair is proposed again
        for (int i = 0; i < 2; ++i) world.Step(Dt, 8, 3);
        EXPECT_EQ(world.ContactCount(), 1);
    }
}

TEST(GearJointTest, MissingOrForeignCoupledJointsAreRefused) {
    World world;
    Body* ground = world.CreateBody(BodyDef{});
    Body* wheel = Dynamic(world, {FP(0), FP(0)});
    Body* other = Dynamic(world, {FP(3), FP(0)});
    Joint* hinge = Hinge(world, ground, wheel);
    // A gear can couple only revolute and prismatic joints, so a pulley is a valid joint of the
    // wrong kind.
    joints::PulleyJointDef pd;
    pd.BodyA = wheel;
    pd.BodyB = other;
    Joint* pulley = world.CreateJoint(&pd);
    joints::PulleyJointDef labelled;
    labelled.BodyA = wheel;
    labelled.BodyB = other;
    labelled.JointType = JointType::RevoluteJoint;  // a pulley claiming to be revolute
    Joint* impostor = world.CreateJoint(&labelled);
    // Taken after the three valid joints are made, to show at the end that no refused gear was
    // left in the world.
    const int joints = world.JointCount();

    GearJointDef def;
    def.BodyA = wheel;
    def.BodyB = other;
    def.Joint1 = hinge;
    EXPECT_THROW(world.CreateJoint(&def), corelib::NullReferenceException);
    def.Joint2 = pulley;
    EXPECT_THROW(world.CreateJoint(&def), corelib::InvalidCastException);
    // The refusal must rest on the joint's real class, because its JointType label names an
    // accepted kind.
    def.Joint2 = impostor;
    EXPECT_THROW(world.CreateJoint(&def), corelib::InvalidCastException);
    // The second joint is still the impostor here, yet the missing first joint is the error
    // reported.
    def.Joint1 = nullptr;
    EXPECT_THROW(world.CreateJoint(&def), corelib::NullReferenceException);
    EXPECT_EQ(world.JointCount(), joints);
}

TEST(GearJointTest, SetRatioKeepsTheConstant) {
    World world(FPVector2::Zero);
    Body* ground = world.CreateBody(BodyDef{});
    Body* wheel1 = Dynamic(world, {FP(0), FP(0)});
    Body* wheel2 = Dynamic(world, {FP(3), FP(0)}, Raw(19660));
    // Filled by hand because Initialize would store the wheel's present angle as the reference.
    // The second coordinate would then start at 0 instead of 0.3, and changing the ratio would
    // have nothing to correct.
    RevoluteJointDef rd;
    rd.BodyA = ground;
    rd.BodyB = wheel1;
    Joint* j1 = world.CreateJoint(&rd);
    rd.BodyB = wheel2;
    rd.LocalAnchorA = {FP(3), FP(0)};
    Joint* j2 = world.CreateJoint(&rd);  // reference angle 0: coordinate 0.3
    auto* gear = static_cast<GearJoint*>(Gear(world, j1, j2, FP::One));
    // The constant was fixed at 0 + 1 × 0.3 = 0.3. With ratio 2 the same pose gives 0.6, so the
    // gear is now 0.3 off and has to turn both wheels.
    gear->SetRatio(FP(2));
    EXPECT_EQ(gear->GetRatio(), FP(2));
    // The correction splits by ratio: the second wheel turns twice as far as the first. They end
    // near -0.06 and 0.18, and -0.06 + 2 × 0.18 = 0.3.
    for (int i = 0; i < 120; ++i) world.Step(Dt, 8, 3);
    // Steered toward angle1 + 2 × angle2 = 0.3, the old constant.
    EXPECT_LE(AbsRaw(wheel1->GetAngle() + (FP(2) * wheel2->GetAngle()) - Raw(19660)), 2 * 2287);
    EXPECT_NE(wheel2->GetAngle(), Raw(19660));
}

TEST(GearJointTest, WarmStartCarriesTheImpulseUnscaledAndPositionsAlwaysConverge) {
    HingedWheels scene;
    auto& [world, ground, wheel1, wheel2, j1, j2] = scene;
    Joint* gear = Gear(world, j1, j2, FP::One);

    std::vector<Position> positions;
    std::vector<Velocity> velocities;
    int index = 0;
    // The gear's bodies get indices 0 and 1, used for the checks below. The ground is needed as
    // well, being the other body of both hinges.
    for (Body* body : {wheel1, wheel2, ground}) {
        body->IslandIndex = index++;
        positions.push_back({body->Sweep.C, body->Sweep.A});
        velocities.push_back({FPVector2::Zero, FP::Zero});
    }
    velocities[0].W = FP(3);
    TimeStep step;
    step.Dt = Dt;
    step.InvDt = FP::One / Dt;
    step.DtRatio = FP::One;
    // The solver data refers to the vectors instead of copying them, so they are filled first, and
    // the results are read from them.
    SolverData data(step, positions, velocities);
    gear->InitVelocityConstraints(data);
    gear->SolveVelocityConstraints(data);
    EXPECT_EQ(velocities[0].W, -velocities[1].W);
    const FP torque = gear->GetReactionTorque(FP::One);
    ASSERT_NE(torque, FP::Zero);

    data.Step.WarmStarting = true;
    data.Step.DtRatio = FP::Half;
    // Both spins are cleared so that any velocity found after the set-up can only come from the
    // carried impulse.
    velocities[0].W = FP::Zero;
    velocities[1].W = FP::Zero;
    gear->InitVelocityConstraints(data);
    // With a step ratio of one half, a scaled impulse would show as half the torque.
    EXPECT_EQ(gear->GetReactionTorque(FP::One), torque);
    EXPECT_NE(velocities[1].W, FP::Zero);

    positions[0].Angle = FP(3);  // far off: still reported as converged
    EXPECT_TRUE(gear->SolvePositionConstraints(data));
    EXPECT_LT(positions[0].Angle, FP(3));

    // A cold set-up must discard the impulse that the warm one kept.
    data.Step.WarmStarting = false;
    gear->InitVelocityConstraints(data);
    EXPECT_EQ(gear->GetReactionTorque(FP::One), FP::Zero);
}

TEST(GearJointTest, DumpNamesTheCoupledJoints) {
    HingedWheels scene;
    auto& [world, ground, wheel1, wheel2, j1, j2] = scene;
    Joint* gear = Gear(world, j1, j2, Raw(-32768));
    // The dump prints these indices as they are stored. Distinct values show which body or joint
    // ends up on which line.
    wheel1->IslandIndex = 1;
    wheel2->IslandIndex = 2;
    j1->Index = 4;
    j2->Index = 5;
    gear->Index = 6;
    EXPECT_EQ(DumpOf(*gear), (std::vector<std::string>{
                                 "  GearJointDef jd;",
                                 "  jd.bodyA = bodies[1];",
                                 "  jd.bodyB = bodies[2];",
                                 "  jd.collideConnected = bool(False);",
                                 "  jd.joint1 = joints[4];",
                                 "  jd.joint2 = joints[5];",
                                 "  jd.ratio = -0.5;",
                                 "  joints[6] = world.CreateJoint(&jd);",
                             }));
}

TEST(GearJointTest, AGoneCoupledJointStopsTheGearInsteadOfBeingRead) {
    // Callers should destroy the gear first; if they do not, the gear must not
    // read the freed joint or its freed body.
    World world(FPVector2::Zero);
    Body* ground = world.CreateBody(BodyDef{});
    Body* wheel1 = Dynamic(world, {FP(0), FP(0)});
    // The second wheel hangs on a dynamic hub instead of the ground, so destroying the hub removes
    // that hinge while the wheel and the first hinge live on.
    Body* hub = Dynamic(world, {FP(3), FP(0)});
    Body* wheel2 = Dynamic(world, {FP(3), FP(0)});
    Joint* j1 = Hinge(world, ground, wheel1);
    Joint* j2 = Hinge(world, hub, wheel2);
    Joint* gear = Gear(world, j1, j2, FP::One);
    j1->Index = 1;
    gear->Index = 2;
    world.DestroyBody(hub);  // takes joint 2 with it
    wheel1->SetAngularVelocity(FP(1));
    for (int i = 0; i < 10; ++i) world.Step(Dt, 8, 3);
    // The wheel stays still although the first one turns, so the gear applies nothing once a
    // coupled joint is gone.
    EXPECT_EQ(wheel2->AngularVelocity, FP::Zero);
    EXPECT_GT(wheel1->GetAngle(), FP::Zero);
    const auto lines = DumpOf(*gear);
    // The dump keeps its full layout of eight lines and writes -1 for the joint that no longer
    // exists.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], "  jd.joint1 = joints[1];");
    EXPECT_EQ(lines[5], "  jd.joint2 = joints[-1];");
}

TEST(GearJointTest, AJointMadeAfterACoupledOneIsGoneIsNeverTakenForIt) {
    // The new hinge joins the same two bodies and may well reuse the freed
    // joint's memory; the gear must stay stopped all the same.
    HingedWheels scene;
    auto& [world, ground, wheel1, wheel2, j1, j2] = scene;
    auto* gear = static_cast<GearJoint*>(Gear(world, j1, j2, FP::One));
    // From here j2 dangles and must not be dereferenced. The gear answers nullptr for it, while
    // the first joint is still reported.
    world.DestroyJoint(j2);
    EXPECT_EQ(gear->GetJoint1(), j1);
    EXPECT_EQ(gear->GetJoint2(), nullptr);
    Hinge(world, ground, wheel2);
    wheel1->SetAngularVelocity(FP(1));
    for (int i = 0; i < 10; ++i) world.Step(Dt, 8, 3);
    EXPECT_EQ(wheel2->AngularVelocity, FP::Zero);
    // A working gear would have split the spin into about 0.5 and -0.5. The exact 1 shows that the
    // new hinge was not picked up and that the first wheel's own hinge takes nothing from it.
    EXPECT_EQ(wheel1->AngularVelocity, FP(1));
}

} // namespace
