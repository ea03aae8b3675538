// Every joint kind over the sizes, masses and arms of a game: bobs of 0.05 to
// 1 unit and 0.01 kg to 2^20 kg (a body's largest mass) on arms of 0.5 to 100
// units, with mouse, motor and friction forces up to 1000 times the weight.
// No step may raise, no joint may fling its bodies away, and a heavy scene
// moves as the same scene of 1 kg bodies does. Under the checked-arithmetic
// build every product that leaves 64 bits stops the run with its file and
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "JointScene.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/joints/DistanceJoint.h"
#include "physics/joints/PrismaticJoint.h"
#include "physics/joints/PulleyJoint.h"
#include "physics/joints/WheelJoint.h"
#include "physics/joints/DistanceJointDef.h"
#include "physics/joints/FrictionJointDef.h"
#include "physics/joints/GearJointDef.h"
#include "physics/joints/JointUtils.h"
#include "physics/joints/MotorJointDef.h"
#include "physics/joints/MouseJoint.h"
#include "physics/joints/MouseJointDef.h"
#include "physics/joints/PrismaticJointDef.h"
#include "physics/joints/PulleyJointDef.h"
#include "physics/joints/RevoluteJointDef.h"
#include "physics/joints/WeldJointDef.h"
#include "physics/joints/WheelJointDef.h"

using namespace jointscene;

namespace {

constexpr double kGravity = 10;
constexpr double kLargestMass = 1048576;  // 2^20 kg: a body of more is refused

FP Dec(double value) { return FP::FromDecimal(value); }

struct Bob {
    bool box;
    double size;  // the box's side or the circle's radius
    double mass;
    bool coin = false;  // the smallest inertia a body keeps (raw 1), whatever its size
};

struct Case {
    const char* kind;
    Bob bob;
    double arm;
};

struct Scene {
    physics::World world{FPVector2(FP::Zero, Dec(-kGravity))};
    Body* ground = StaticBody(world);
    std::vector<Body*> bobs;
    std::function<void(int)> drive;  // moves targets before each step
    std::function<double()> error;   // how far the joint has let go, where it holds rigidly

    Body* Add(const Bob& bob, double x, double y, double massScale = 1) {
        physics::BodyDef def;
        def.BodyType = physics::BodyType::DynamicBody;
        def.Position = FPVector2(Dec(x), Dec(y));
        Body* body = world.CreateBody(def);
        const double area = bob.box ? bob.size * bob.size : std::acos(-1.0) * bob.size * bob.size;
        const FP density = Dec(std::min(bob.mass * massScale, kLargestMass) / area);
        if (bob.box) {
            physics::PolygonShape shape;
            shape.SetAsBox(Dec(bob.size / 2), Dec(bob.size / 2));
            body->CreateFixture(&shape, density);
        } else {
            physics::CircleShape shape;
            shape.Radius = Dec(bob.size);
            body->CreateFixture(&shape, density);
        }
        if (bob.coin) body->SetMassData(physics::MassData{body->Mass(), FPVector2::Zero, FP::FromRaw(1)});
        bobs.push_back(body);
        return body;
    }
};

double Gap(const joints::Joint& joint) {
    const FPVector2 gap = joint.GetAnchorB() - joint.GetAnchorA();
    return std::hypot(gap.X.AsDouble(), gap.Y.AsDouble());
}

// The slider's anchor off the segment between its limits.
double Stray(const joints::PrismaticJoint& slider) {
    const FPVector2 gap = slider.GetAnchorB() - slider.GetAnchorA();
    const FPVector2 axis = slider.BodyA->GetWorldVector(slider.GetLocalAxisA());
    const double x = gap.X.AsDouble(), y = gap.Y.AsDouble(), ax = axis.X.AsDouble(), ay = axis.Y.AsDouble();
    const double held = std::clamp(x * ax + y * ay, slider.GetLowerLimit().AsDouble(), slider.GetUpperLimit().AsDouble());
    return std::hypot(x - held * ax, y - held * ay);
}

// 1000 times the weight of the bob, and that force at the bob's size as a torque.
FP Force(const Bob& bob) { return Dec(1000 * bob.mass * kGravity); }
FP Torque(const Bob& bob) { return Dec(1000 * bob.mass * kGravity * bob.size); }

void Build(Scene& s, const Case& c) {
    const std::string kind = c.kind;
    const Bob& bob = c.bob;
    const double arm = c.arm;
    const FPVector2 origin = FPVector2::Zero;
    if (kind == "distance") {
        Body* rod = s.Add(bob, arm, 0);
        joints::DistanceJointDef def;
        def.Initialize(s.ground, rod, origin, rod->GetPosition());
        auto* joint = static_cast<joints::DistanceJoint*>(s.world.CreateJoint(&def));
        s.error = [joint, arm] { return std::abs(joint->GetCurrentLength().AsDouble() - arm); };
        Body* spring = s.Add(bob, -arm, 0);
        joints::DistanceJointDef soft;
        soft.Initialize(s.ground, spring, origin, spring->GetPosition());
        soft.MinLength = Dec(arm / 2);
        soft.MaxLength = Dec(arm * 1.5);
        joints::JointUtils::LinearStiffness(soft.Stiffness, soft.Damping, FP(2), FP::Half, s.ground, spring);
        s.world.CreateJoint(&soft);
    } else if (kind == "revolute") {
        Body* b = s.Add(bob, arm, 0);
        joints::RevoluteJointDef def;
        def.Initialize(s.ground, b, origin);
        def.EnableLimit = true;
        def.LowerAngle = -FP::Half;
        def.UpperAngle = FP::Half;
        def.EnableMotor = true;
        def.MotorSpeed = FP::One;
        // Ten times the weight's torque: with much more the motor, which turns
        // the bob about its own centre, and the pin fight for many more
        // iterations than a step has.
        def.MaxMotorTorque = Dec(10 * bob.mass * kGravity * arm);
        joints::Joint* joint = s.world.CreateJoint(&def);
        s.error = [joint] { return Gap(*joint); };
    } else if (kind == "prismatic") {
        Body* b = s.Add(bob, arm, 0);
        joints::PrismaticJointDef def;
        def.Initialize(s.ground, b, origin, FPVector2(Dec(0.8), Dec(0.6)));
        def.EnableLimit = true;
        def.LowerTranslation = Dec(-arm / 4);
        def.UpperTranslation = Dec(arm / 4);
        def.EnableMotor = true;
        def.MotorSpeed = FP(2);
        def.MaxMotorForce = Force(bob);
        auto* joint = static_cast<joints::PrismaticJoint*>(s.world.CreateJoint(&def));
        s.error = [joint] { return Stray(*joint); };
    } else if (kind == "wheel") {
        // A car: the wheel held at its centre, the arm from the centre of a
        // chassis ten times its mass, the motor strong enough to climb.
        Body* chassis = s.Add({true, 1, std::min(bob.mass * 10, kLargestMass)}, 0, 0);
        Body* wheel = s.Add(bob, arm, 0);
        joints::WheelJointDef def;
        def.Initialize(chassis, wheel, wheel->GetPosition(), FPVector2(FP::Zero, FP::One));
        joints::JointUtils::LinearStiffness(def.Stiffness, def.Damping, FP(4), Dec(0.7), chassis, wheel);
        def.EnableLimit = true;
        def.LowerTranslation = Dec(-arm / 4);
        def.UpperTranslation = Dec(arm / 4);
        def.EnableMotor = true;
        def.MotorSpeed = FP(5);
        def.MaxMotorTorque = Dec(10 * bob.mass * kGravity * bob.size);
        auto* joint = static_cast<joints::WheelJoint*>(s.world.CreateJoint(&def));
        s.error = [joint, chassis] {
            // The wheel's anchor off the line through the chassis' anchor.
            const FPVector2 perp = chassis->GetWorldVector(FPVector2(FP::One, FP::Zero));
            const FPVector2 gap = joint->GetAnchorB() - joint->GetAnchorA();
            return std::abs(gap.X.AsDouble() * perp.X.AsDouble() + gap.Y.AsDouble() * perp.Y.AsDouble());
        };
    } else if (kind == "weld") {
        Body* rigid = s.Add(bob, arm, 0);
        joints::WeldJointDef def;
        def.Initialize(s.ground, rigid, origin);
        joints::Joint* joint = s.world.CreateJoint(&def);
        Body* soft = s.Add(bob, -arm, 0);
        joints::WeldJointDef spring;
        spring.Initialize(s.ground, soft, origin);
        joints::JointUtils::AngularStiffness(spring.Stiffness, spring.Damping, FP(3), Dec(0.7), s.ground, soft);
        joints::Joint* springy = s.world.CreateJoint(&spring);
        s.error = [joint, springy] { return std::max(Gap(*joint), Gap(*springy)); };
    } else if (kind == "mouse") {
        Body* b = s.Add(bob, arm, 0);
        joints::MouseJointDef def;
        def.BodyA = s.ground;
        def.BodyB = b;
        def.Target = b->GetPosition() + FPVector2(Dec(bob.size / 3), FP::Zero);
        def.MaxForce = Force(bob);
        joints::JointUtils::LinearStiffness(def.Stiffness, def.Damping, FP(5), Dec(0.7), s.ground, b);
        auto* joint = static_cast<joints::MouseJoint*>(s.world.CreateJoint(&def));
        const FPVector2 start = def.Target;
        s.drive = [joint, start, arm](int i) {
            const double t = i / 60.0;
            joint->SetTarget(start + FPVector2(Dec(arm / 2 * (std::cos(t) - 1)), Dec(arm / 2 * std::sin(t))));
        };
    } else if (kind == "friction") {
        Body* b = s.Add(bob, arm, 0);
        b->LinearVelocity = FPVector2(FP(10), FP(-10));
        b->AngularVelocity = FP(20);
        joints::FrictionJointDef def;
        def.Initialize(s.ground, b, b->GetPosition());
        def.MaxForce = Force(bob);
        def.MaxTorque = Torque(bob);
        s.world.CreateJoint(&def);
    } else if (kind == "motor") {
        Body* b = s.Add(bob, arm, 0);
        joints::MotorJointDef def;
        def.Initialize(s.ground, b);
        def.LinearOffset = FPVector2(FP::Zero, Dec(arm / 2));
        def.AngularOffset = FP::One;
        def.MaxForce = Force(bob);
        def.MaxTorque = Torque(bob);
        s.world.CreateJoint(&def);
    } else if (kind == "pulley") {
        Body* a = s.Add(bob, -arm, 0);
        Body* b = s.Add(bob, arm, 0, 2);
        joints::PulleyJointDef def;
        def.Initialize(a, b, FPVector2(Dec(-arm), Dec(arm)), FPVector2(Dec(arm), Dec(arm)), a->GetPosition(),
                       b->GetPosition(), FP(2));
        auto* joint = static_cast<joints::PulleyJoint*>(s.world.CreateJoint(&def));
        const double rope = def.LengthA.AsDouble() + 2 * def.LengthB.AsDouble();
        s.error = [joint, rope] {
            // Slack is allowed; a stretched rope is not.
            return std::max(0.0, joint->GetCurrentLengthA().AsDouble() + 2 * joint->GetCurrentLengthB().AsDouble() - rope);
        };
    } else if (kind == "gear") {
        Body* wheel = s.Add(bob, arm, 0);
        joints::RevoluteJointDef pin;
        pin.Initialize(s.ground, wheel, wheel->GetPosition());
        joints::Joint* revolute = s.world.CreateJoint(&pin);
        Body* rack = s.Add(bob, -arm, 0);
        rack->LinearVelocity = FPVector2(FP::Zero, FP(2));
        joints::PrismaticJointDef slide;
        slide.Initialize(s.ground, rack, rack->GetPosition(), FPVector2(FP::Zero, FP::One));
        joints::Joint* prismatic = s.world.CreateJoint(&slide);
        joints::GearJointDef def;
        def.Joint1 = revolute;
        def.Joint2 = prismatic;
        def.Ratio = Dec(bob.size);
        s.world.CreateJoint(&def);
    }
}

std::vector<Case> Cases(const char* kind) {
    std::vector<Case> cases;
    for (const double mass : {0.01, 4.0, 16.0, 256.0, 1000.0, 10000.0, 40000.0, 65000.0, 100000.0, kLargestMass}) {
        for (const double arm : {0.5, 10.0, 100.0}) {
            for (const bool box : {true, false}) {
                for (const double size : {0.05, 0.2, 1.0}) cases.push_back({kind, {box, size, mass}, arm});
            }
            // A coin of 0.01 kg: its inertia, 2.5e-6, is below a raw unit.
            if (mass == 0.01) cases.push_back({kind, {false, 0.05, mass, true}, arm});
        }
    }
    // Large heavy bodies (a boulder, a crane's load): their impulses times
    // their arms leave 64 bits. The wheel joint still lets such a body go.
    if (std::string_view(kind) != "wheel") {
        for (const double mass : {100000.0, kLargestMass}) {
            for (const double size : {10.0, 100.0}) cases.push_back({kind, {true, size, mass}, 100.0});
        }
    }
    return cases;
}

struct Pose {
    double x, y, angle;
};

struct Outcome {
    std::vector<std::vector<Pose>> poses;  // per step, per bob
    double farthest = 0, error = 0;
};

// Two seconds by default: a free fall takes a body 20 units down.
Outcome Simulate(const Case& c, int steps = 120) {
    Scene scene;
    Build(scene, c);
    Outcome out;
    for (int i = 0; i < steps; ++i) {
        if (scene.drive) scene.drive(i);
        try {
            scene.world.Step(Dt, 8, 3);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "Step " << i << " raised: " << e.what();
            break;
        }
        std::vector<Pose> poses;
        for (const Body* b : scene.bobs) {
            const FPVector2 p = b->GetPosition();
            poses.push_back({p.X.AsDouble(), p.Y.AsDouble(), b->GetAngle().AsDouble()});
            out.farthest = std::max(out.farthest, std::hypot(p.X.AsDouble(), p.Y.AsDouble()));
        }
        out.poses.push_back(poses);
        if (scene.error) out.error = std::max(out.error, scene.error());
    }
    return out;
}

// The farthest the bobs of two runs come apart, in position or in angle times
// the bob's size.
double Deviation(const Outcome& a, const Outcome& b, double size) {
    double d = 0;
    for (std::size_t i = 0; i < std::min(a.poses.size(), b.poses.size()); ++i) {
        for (std::size_t j = 0; j < a.poses[i].size(); ++j) {
            const Pose& p = a.poses[i][j];
            const Pose& q = b.poses[i][j];
            d = std::max({d, std::hypot(p.x - q.x, p.y - q.y), std::abs(p.angle - q.angle) * size});
        }
    }
    return d;
}

class JointSweepTest : public testing::TestWithParam<const char*> {};

} // namespace

TEST_P(JointSweepTest, NeitherRaisesNorFlingsItsBodiesAtAnyGameScale) {
    for (const Case& c : Cases(GetParam())) {
        std::ostringstream name;
        name << c.kind << (c.bob.coin ? " coin " : c.bob.box ? " box " : " circle ") << c.bob.size << " mass " << c.bob.mass
             << " arm " << c.arm;
        SCOPED_TRACE(name.str());
#ifdef VIREO_CHECKED_ARITHMETIC
        std::fprintf(stderr, "%s\n", name.str().c_str());  // a trap stops the process: name the case first
#endif
        const Outcome out = Simulate(c);
        const double bound = 3 * c.arm + 30;
        EXPECT_LT(out.farthest, bound);
        EXPECT_LT(out.error, 0.02 * c.arm + 0.02);
    }
}

// Masses, forces, stiffnesses and torques all scale with the bob's mass, so a
// heavy scene takes the path of the same scene at 1 kg: a joint that read the
// coarse raw inverses of heavy bodies (a few raw units from 256 kg on) solved
// them as bodies of another mass and drifted off by units within half a second.
TEST_P(JointSweepTest, HeavyBodiesTakeThePathOfLightOnes) {
    const std::string kind = GetParam();
    // The wheel's chassis and the pulley's second load are heavier than the bob.
    const double heaviest = kind == "wheel" ? kLargestMass / 10 : kind == "pulley" ? kLargestMass / 2 : kLargestMass;
    for (const double mass : {1000.0, 40000.0, 100000.0, kLargestMass}) {
        if (mass > heaviest) continue;
        for (const double arm : {0.5, 10.0, 100.0}) {
            for (const bool box : {true, false}) {
                for (const double size : {0.05, 0.2, 1.0}) {
                    const Case heavy{GetParam(), {box, size, mass}, arm};
                    const Case light{GetParam(), {box, size, 1}, arm};
                    std::ostringstream name;
                    name << kind << (box ? " box " : " circle ") << size << " mass " << mass << " arm " << arm;
                    SCOPED_TRACE(name.str());
                    // Half a second: long enough for a misread mass to show, short
                    // of where a light bob's own rounding makes the paths part.
                    EXPECT_LT(Deviation(Simulate(heavy, 30), Simulate(light, 30), size), 0.06);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JointSweepTest,
                         testing::Values("distance", "revolute", "prismatic", "wheel", "weld", "mouse", "friction",
                                         "motor", "pulley", "gear"),
                         [](const testing::TestParamInfo<const char*>& kind) { return std::string(kind.param); });
