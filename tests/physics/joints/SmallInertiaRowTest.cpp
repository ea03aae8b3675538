// The scalar rows of the joints (motors, limits, the wheel's point-to-line
// row) on a body whose inertia is below a raw unit, like a coin or a shell
// casing: its inverse inertia is 2^40 raw, and the inverted effective mass of
// a row that turns it, 2^32 / 2^40 raw, is 0. The rows still act.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "physics/joints/RevoluteJoint.h"
#include "physics/joints/RevoluteJointDef.h"
#include "physics/joints/WheelJoint.h"
#include "physics/joints/WheelJointDef.h"
#include "tests/physics/joints/HandSolver.h"

using namespace jointtest;

namespace {

constexpr std::int64_t kSmallInertiaInverse = std::int64_t{1} << 40;

struct Row {
    std::string name;
    // Makes the joint between a static body and b, and sets b's velocity.
    std::function<joints::Joint*(World&, Body* ground, Body* b)> make;
    // Whether b's velocity after the solve shows the row acted.
    std::function<bool(const Velocity&)> acted;
};

} // namespace

TEST(SmallInertiaRowTest, MotorsLimitsAndLinesActOnBodiesOfSubRawInertia) {
    const FP wide = FP(1000000);
    const std::vector<Row> rows = {
        {"revolute motor",
         [wide](World& world, Body* ground, Body* b) {
             joints::RevoluteJointDef def;
             def.Initialize(ground, b, b->GetPosition());
             def.EnableMotor = true;
             def.MotorSpeed = FP::One;
             def.MaxMotorTorque = wide;
             return world.CreateJoint(&def);
         },
         [](const Velocity& v) { return FPMath::Abs(v.W - FP::One) < Raw(655); }},
        {"revolute limit",
         [](World& world, Body* ground, Body* b) {
             // Turning at 10 rad/s 0.1 rad from the upper limit: at most 6 rad/s remain.
             b->AngularVelocity = FP(10);
             joints::RevoluteJointDef def;
             def.Initialize(ground, b, b->GetPosition());
             def.EnableLimit = true;
             def.LowerAngle = -FP::FromDecimal(0.1);
             def.UpperAngle = FP::FromDecimal(0.1);
             return world.CreateJoint(&def);
         },
         [](const Velocity& v) { return v.W < FP(6) + Raw(655); }},
        {"wheel motor",
         [wide](World& world, Body* ground, Body* b) {
             joints::WheelJointDef def;
             def.Initialize(ground, b, b->GetPosition(), FPVector2(FP::Zero, FP::One));
             def.EnableMotor = true;
             def.MotorSpeed = FP::One;
             def.MaxMotorTorque = wide;
             return world.CreateJoint(&def);
         },
         [](const Velocity& v) { return FPMath::Abs(v.W - FP::One) < Raw(655); }},
        {"wheel line",
         [](World& world, Body* ground, Body* b) {
             // Moving across the line at 1 unit/s, held one unit off its centre:
             // turning it stops the anchor.
             b->LinearVelocity = FPVector2(FP::One, FP::Zero);
             joints::WheelJointDef def;
             def.Initialize(ground, b, b->GetPosition() + FPVector2(FP::Zero, FP::One), FPVector2(FP::Zero, FP::One));
             return world.CreateJoint(&def);
         },
         [](const Velocity& v) { return FPMath::Abs(v.V.X - v.W) < Raw(655); }},  // the anchor's x speed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        Body* ground = MakeBody(world, FP::Zero, FP::Zero);
        Body* b = MakeBody(world, FP::One, FP::One);
        b->InverseInertia = Raw(kSmallInertiaInverse);
        joints::Joint* joint = row.make(world, ground, b);
        HandSolver solver(ground, b);
        solver.Iterate(*joint, 8);
        EXPECT_TRUE(row.acted(solver.velocities[1])) << solver.velocities[1].V.X.AsDouble() << " "
                                                      << solver.velocities[1].W.AsDouble();
    }
}
