/*
 * Tests for the joint that pins two bodies together at one point and lets them turn about it, with
 * optional angle limits and a motor. Several tests build a scene in a world, step it and read
 * positions, angles, speeds and reactions back; one calls the solver passes directly to see a
 * single correction. Pendulum bundles the scene of a bob swinging from a fixed pivot. Numbers are
 * fixed-point with 65536 raw units to one, so two identical scenes can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "JointScene.h"
#include "physics/common/FPMathUtil.h"
#include "physics/common/Settings.h"
#include "physics/joints/RevoluteJoint.h"

using namespace jointscene;
using joints::RevoluteJoint;
using joints::RevoluteJointDef;
using physics::FPMath;
using physics::Settings;

namespace {

// The bob starts level with the pivot at the origin, two units to its right, so it falls at once.
// world is declared first because the initialisers of ground and bob create their bodies in it.
// configure runs after Initialize and can override what that set.
struct Pendulum {
    physics::World world{FPVector2(FP(0), FP(-10))};
    Body* ground = StaticBody(world);
    Body* bob = DynamicBody(world, {FP(2), FP(0)});
    RevoluteJoint* joint = nullptr;

    explicit Pendulum(void (*configure)(RevoluteJointDef&) = nullptr) {
        RevoluteJointDef def;
        def.Initialize(ground, bob, FPVector2(FP(0), FP(0)));
        if (configure) configure(def);
        joint = dynamic_cast<RevoluteJoint*>(world.CreateJoint(&def));
    }
};

TEST(RevoluteJointTest, DefinitionAndConstruction) {
    physics::World world;
    Body* a = DynamicBody(world, {FP(1), FP(0)});
    Body* b = DynamicBody(world, {FP(3), FP(0)});
    // Initialize takes this turn of 0.5 as the reference angle, so the joint angle reads zero in
    // this pose.
    b->SetTransform({FP(3), FP(0)}, FP::Half);

    struct DerivedDef : RevoluteJointDef {};
    DerivedDef def;
    EXPECT_EQ(def.JointType, joints::JointType::RevoluteJoint);
    def.Initialize(a, b, FPVector2(FP(2), FP(0)));
    EXPECT_EQ(def.LocalAnchorA, FPVector2(FP(1), FP(0)));
    EXPECT_EQ(def.ReferenceAngle, FP::Half);
    def.LowerAngle = FP(1);  // above the upper limit: kept as given
    def.UpperAngle = FP(-1);
    def.EnableLimit = true;

    auto* joint = dynamic_cast<RevoluteJoint*>(world.CreateJoint(&def));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->JointType(), joints::JointType::RevoluteJoint);
    EXPECT_EQ(joint->GetLowerLimit(), FP(1));
    EXPECT_EQ(joint->GetUpperLimit(), FP(-1));
    EXPECT_EQ(joint->GetJointAngle(), FP::Zero);
    // Both anchors start at the shared world point.
    EXPECT_EQ(joint->GetAnchorA(), FPVector2(FP(2), FP(0)));
    // Anchor B went into B's turned frame and back, which may round. Dividing by 16 drops the last
    // four bits, so raw 131072 to 131087 passes.
    EXPECT_EQ(joint->GetAnchorB().X.RawValue / 16, FP(2).RawValue / 16);
}

TEST(RevoluteJointTest, SettersWakeOnlyOnChange) {
    physics::World world;
    Body* a = DynamicBody(world, {});
    Body* b = DynamicBody(world, {FP(1), FP(0)});
    RevoluteJointDef def;
    def.Initialize(a, b, FPVector2::Zero);
    def.LowerAngle = FP(-1);
    def.UpperAngle = FP(1);
    def.MotorSpeed = FP(2);
    auto* joint = static_cast<RevoluteJoint*>(world.CreateJoint(&def));

    struct Case {
        const char* name;
        void (*act)(RevoluteJoint&);
        bool wakes;
    };
    // The cases run in order on one joint. Had the first stored its limits, the second would
    // change them by 65 units at most and wake nothing. Limits have this tolerance, while the
    // motor speed reacts to a single raw unit.
    const Case cases[] = {
        {"limits within epsilon", [](RevoluteJoint& j) { j.SetLimits(FP(-1) + Raw(65), FP(1) - Raw(65)); }, false},
        {"lower limit moved by 66", [](RevoluteJoint& j) { j.SetLimits(FP(-1) + Raw(66), FP(1)); }, true},
        {"same motor speed", [](RevoluteJoint& j) { j.SetMotorSpeed(FP(2)); }, false},
        {"motor speed by one raw unit", [](RevoluteJoint& j) { j.SetMotorSpeed(FP(2) + Raw(1)); }, true},
        {"same max torque", [](RevoluteJoint& j) { j.SetMaxMotorTorque(FP::Zero); }, false},
        {"same limit flag", [](RevoluteJoint& j) { j.EnableLimit(false); }, false},
        {"limit on", [](RevoluteJoint& j) { j.EnableLimit(true); }, true},
        {"motor on", [](RevoluteJoint& j) { j.EnableMotor(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->SetIsAwake(false);
        b->SetIsAwake(false);
        c.act(*joint);
        EXPECT_EQ(a->IsAwake(), c.wakes);
        EXPECT_EQ(b->IsAwake(), c.wakes);
    }
    // The ignored change stored nothing; the acted one stored both limits.
    EXPECT_EQ(joint->GetLowerLimit(), FP(-1) + Raw(66));
    EXPECT_EQ(joint->GetUpperLimit(), FP(1));
    EXPECT_EQ(joint->GetMotorSpeed(), FP(2) + Raw(1));
}

TEST(RevoluteJointTest, PendulumKeepsItsPivotAndIsDeterministic) {
    Pendulum p1;
    Pendulum p2;
    FP lowest = FP::Zero;
    for (int i = 0; i < 90; ++i) {
        StepWorld(p1.world, 1);
        lowest = FPMath::Min(lowest, p1.bob->GetPosition().Y);
    }
    // The same 90 steps in one call instead of single ones; the two scenes must match bit for bit
    // at the end.
    StepWorld(p2.world, 90);
    // Swung through the bottom and up the other side, still two units from the pivot.
    EXPECT_LT(lowest, Raw(-124518));  // -1.9
    EXPECT_LT(p1.bob->GetPosition().X, FP::Zero);
    const FP gap = (p1.joint->GetAnchorB() - p1.joint->GetAnchorA()).Length();
    EXPECT_LE(gap, Settings::LinearSlop * 2);
    EXPECT_LE(FPMath::Abs(p1.bob->GetPosition().Length() - FP(2)), Raw(655));
    EXPECT_EQ(p1.bob->GetPosition(), p2.bob->GetPosition());
    EXPECT_EQ(p1.bob->GetAngle(), p2.bob->GetAngle());
    EXPECT_NE(p1.joint->GetReactionForce(FP(60)), FPVector2::Zero);
}

// A bob whose rotational inertia is tiny turns a thousand times faster per unit
// of angular impulse than per unit of linear impulse; its swing must neither
// grow nor lose its period to that.
TEST(RevoluteJointTest, PendulumWithATinyRotationalInertiaKeepsItsSwingAndPeriod) {
    const FP inertia = FP::FromDecimal(0.001);
    for (const double lengthValue : {0.5, 1.0, 2.0}) {
        physics::World world{FPVector2(FP(0), FP(-10))};
        Body* pivot = StaticBody(world);
        const FP length = FP::FromDecimal(lengthValue);
        const physics::Rotation start(FP::FromDecimal(0.1));
        // The bob starts 0.1 rad to the right of its lowest point: the sine gives the sideways
        // offset, the cosine the depth below the pivot. A swing this small keeps the period close
        // to the small-angle formula used below.
        Body* bob = DynamicBody(world, {start.Sin * length, -(start.Cos * length)}, FP::One, inertia);
        RevoluteJointDef def;
        def.Initialize(pivot, bob, FPVector2::Zero);
        world.CreateJoint(&def);

        constexpr int steps = 1800;  // 30 s
        FP firstSwing = FP::Zero, lastSwing = FP::Zero;
        int crossings = 0, firstCrossing = 0, lastCrossing = 0;
        // Must agree with the start on the right, or the first step would count as a crossing.
        bool right = true;
        for (int i = 1; i <= steps; ++i) {
            world.Step(Raw(1092), 8, 3);
            const FP x = bob->GetPosition().X;
            // 120 steps are two seconds, longer than half a period of the longest pendulum, about
            // 1.4 s, so the window holds a full swing to the other side.
            if (i <= 120) firstSwing = FPMath::Max(firstSwing, FPMath::Abs(x));
            if (i > steps - 300) lastSwing = FPMath::Max(lastSwing, FPMath::Abs(x));
            if ((x > FP::Zero) != right) {
                right = !right;
                // Only the first and last crossings are kept; the steps between them span
                // crossings - 1 half periods. The check for more than two crossings must therefore
                // come before the division.
                if (crossings++ == 0) firstCrossing = i;
                lastCrossing = i;
            }
        }
        // Both sides are scaled by whole numbers: the swing may grow by 1 % at most and shrink by
        // 5 % at most.
        EXPECT_LE(lastSwing * 100, firstSwing * 101) << "length " << lengthValue;
        EXPECT_GE(lastSwing * 100, firstSwing * 95) << "length " << lengthValue;
        ASSERT_GT(crossings, 2);
        const double period = 2.0 * (lastCrossing - firstCrossing) / (crossings - 1) * Raw(1092).AsDouble();
        // Period of a rigid pendulum of mass 1, 2 pi sqrt((L * L + I) / (g * L)). For L = 1 that
        // is 2 pi sqrt(1.001 / 10), about 1.99 s.
        const double physical = 2 * 3.14159265 * std::sqrt((lengthValue * lengthValue + 0.001) / (10 * lengthValue));
        EXPECT_NEAR(period, physical, 0.01 * physical) << "length " << lengthValue;
    }
}

TEST(RevoluteJointTest, LimitStopsTheSwing) {
    // The bob sits to the right of the pivot, so gravity turns it clockwise, toward negative
    // angles, and it comes to rest on the lower limit. 16384 / 65536 is 0.25 rad.
    Pendulum p([](RevoluteJointDef& def) {
        def.EnableLimit = true;
        def.LowerAngle = Raw(-16384);  // -0.25
        def.UpperAngle = Raw(16384);
    });
    StepWorld(p.world, 120);
    const FP angle = p.joint->GetJointAngle();
    EXPECT_GE(angle, Raw(-16384) - Settings::AngularSlop * 2);
    EXPECT_LT(angle, Raw(-16384) + Settings::AngularSlop * 2);
    // The lower limit carries the bob: a positive torque on it.
    EXPECT_GT(p.joint->GetReactionTorque(FP(60)), FP::Zero);
}

TEST(RevoluteJointTest, MotorReachesItsSpeedWithinItsTorque) {
    struct Case {
        FP maxTorque;
        FP minSpeed, maxSpeed;
    };
    // Inertia 0.5: a torque of 0.1 for one second gives 0.2 rad/s.
    const Case cases[] = {{FP(100), FP(2) - Raw(64), FP(2) + Raw(64)}, {Raw(6553), Raw(12000), Raw(14500)}};
    // Gravity is off and the anchor is the wheel's centre, so only the motor turns it. In the
    // second case raw 6553 is about 0.1, and the expected 0.2 rad/s is raw 13107, inside the
    // bounds 12000 to 14500.
    for (const Case& c : cases) {
        physics::World world{FPVector2::Zero};
        Body* ground = StaticBody(world);
        Body* wheel = DynamicBody(world, {});
        RevoluteJointDef def;
        def.Initialize(ground, wheel, FPVector2::Zero);
        def.EnableMotor = true;
        def.MotorSpeed = FP(2);
        def.MaxMotorTorque = c.maxTorque;
        auto* joint = static_cast<RevoluteJoint*>(world.CreateJoint(&def));
        StepWorld(world, 60);
        EXPECT_GE(joint->GetJointSpeed(), c.minSpeed);
        EXPECT_LE(joint->GetJointSpeed(), c.maxSpeed);
        // The torque must stay within its limit even while the wheel is still short of the wanted
        // speed, as in the second case.
        EXPECT_LE(FPMath::Abs(joint->GetMotorTorque(FP(60))), c.maxTorque);
    }
}

TEST(RevoluteJointTest, FixedRotationSwitchesMotorAndLimitOff) {
    physics::World world{FPVector2(FP(0), FP(-10))};
    Body* ground = StaticBody(world);
    physics::BodyDef bd;
    bd.BodyType = physics::BodyType::DynamicBody;
    // Neither this body nor the static ground can turn, so the joint has no inverse inertia to
    // work on. Even a motor allowed a torque of 1000 must then report zero and add no spin.
    bd.FixedRotation = true;
    bd.Position = {FP(1), FP(0)};
    Body* body = world.CreateBody(bd);
    body->SetMassData(physics::MassData{FP(1), FPVector2::Zero, FP(1)});
    RevoluteJointDef def;
    def.Initialize(ground, body, FPVector2::Zero);
    def.EnableMotor = true;
    def.MotorSpeed = FP(3);
    def.MaxMotorTorque = FP(1000);
    def.EnableLimit = true;
    auto* joint = static_cast<RevoluteJoint*>(world.CreateJoint(&def));
    StepWorld(world, 10);
    EXPECT_EQ(joint->GetMotorTorque(FP(60)), FP::Zero);
    EXPECT_EQ(joint->GetReactionTorque(FP(60)), FP::Zero);
    EXPECT_EQ(body->AngularVelocity, FP::Zero);
}

TEST(RevoluteJointTest, NarrowLimitsCorrectAsOneClampedEquality) {
    // Anchors at the centres: only the angle limit moves anything. Limits
    // closer than two slops pull toward the lower one, at most raw 9150 a pass.
    struct Case {
        FP lower, upper, angle;
        std::int64_t expectedChange;
        bool converged;
    };
    // The first two rows have a range just under two slops and count as one equality. An angle of
    // 1 is raw 65536, so its correction is clamped to 9150 and the pass has not converged; raw
    // 1000 is removed in full and lies within the slop. In the last row the excess over the upper
    // limit is 32768 and is clamped the same way.
    const Case cases[] = {
        {FP::Zero, Raw(4573), FP(1), -9150, false},
        {FP::Zero, Raw(4573), Raw(1000), -1000, true},
        {FP(-1), FP(1), FP::Half, 0, true},         // inside wide limits
        {FP(-1), FP::Zero, FP::Half, -9150, false},  // beyond the upper one
    };
    for (const Case& c : cases) {
        physics::World world{FPVector2::Zero};
        Body* ground = StaticBody(world);
        Body* body = DynamicBody(world, {FP(1), FP(0)});
        body->SetTransform({FP(1), FP(0)}, c.angle);
        // Initialize is not used here: it would take the present angle as the reference, and the
        // joint angle would start at zero. With the reference left at zero, the joint angle is the
        // body's own angle.
        RevoluteJointDef def;
        def.BodyA = ground;
        def.BodyB = body;
        def.LocalAnchorA = {FP(1), FP(0)};
        def.EnableLimit = true;
        def.LowerAngle = c.lower;
        def.UpperAngle = c.upper;
        auto* joint = world.CreateJoint(&def);
        TwoBodySolve solve(ground, body, FP::One, false);
        joint->InitVelocityConstraints(solve.data);
        const bool converged = joint->SolvePositionConstraints(solve.data);
        // The pass writes to the arrays in solve, so the change is read from there and not from
        // the body.
        const std::int64_t change = (solve.positions[1].Angle - c.angle).RawValue;
        EXPECT_LE(change - c.expectedChange, 2) << c.angle.RawValue;
        EXPECT_GE(change - c.expectedChange, -2) << c.angle.RawValue;
        EXPECT_EQ(converged, c.converged) << c.angle.RawValue;
    }
}

TEST(RevoluteJointTest, DumpWritesCreationLines) {
    physics::World world;
    Body* a = DynamicBody(world, {});
    Body* b = DynamicBody(world, {FP(1), FP(0)});
    RevoluteJointDef def;
    def.BodyA = a;
    def.BodyB = b;
    def.LocalAnchorA = {FP(1), FP::Half};
    def.LocalAnchorB = {Raw(-16384), FP(0)};
    def.CollideConnected = true;
    def.EnableMotor = true;
    def.MotorSpeed = FP(-3);
    def.UpperAngle = FP(2);
    auto* joint = static_cast<RevoluteJoint*>(world.CreateJoint(&def));
    // The dump refers to the bodies and the joint by these indices, set by hand because no step
    // has run.
    a->IslandIndex = 4;
    b->IslandIndex = 7;
    joint->Index = 2;
    DumpCapture capture;
    joint->Dump();
    // Values print in decimal without trailing zeros: raw -16384 becomes -0.25. Settings not
    // touched above show their defaults.
    const std::vector<std::string> expected = {
        "  RevoluteJointDef jd;",
        "  jd.bodyA = bodies[4];",
        "  jd.bodyB = bodies[7];",
        "  jd.collideConnected = bool(True);",
        "  jd.localAnchorA.Set(1, 0.5);",
        "  jd.localAnchorB.Set(-0.25, 0);",
        "  jd.referenceAngle = 0;",
        "  jd.enableLimit = bool(False);",
        "  jd.lowerAngle = 0;",
        "  jd.upperAngle = 2;",
        "  jd.enableMotor = bool(True);",
        "  jd.motorSpeed = -3;",
        "  jd.maxMotorTorque = 0;",
        "  joints[2] = world.CreateJoint(&jd);",
    };
    EXPECT_EQ(capture.Lines, expected);
}

TEST(RevoluteJointTest, DrawShowsAnchorsAngleAndLimits) {
    physics::World world;
    Body* a = StaticBody(world, {FP(0), FP(1)});
    Body* b = DynamicBody(world, {FP(2), FP(1)});
    RevoluteJointDef def;
    def.Initialize(a, b, FPVector2(FP(1), FP(1)));
    // Both limits stay at zero, yet their markers are expected because the flag is set.
    def.EnableLimit = true;
    auto* joint = world.CreateJoint(&def);
    DrawLog log;
    joint->Draw(&log);
    ASSERT_EQ(log.Points.size(), 2u);
    EXPECT_EQ(log.Points[0].Size, FP(5));
    ASSERT_EQ(log.Circles.size(), 1u);
    EXPECT_EQ(log.Circles[0].second, FP::Half);
    // Angle marker, two limit markers, then the three link segments.
    ASSERT_EQ(log.Segments.size(), 6u);
    EXPECT_EQ(log.Segments[3].P1, FPVector2(FP(0), FP(1)));
    EXPECT_EQ(log.Segments[5].P1, FPVector2(FP(2), FP(1)));
    EXPECT_EQ(log.Segments[1].Color, physics::Color::FromArgb(0.3f, 0.9f, 0.3f));
}

} // namespace
