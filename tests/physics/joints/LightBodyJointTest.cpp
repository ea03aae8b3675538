// Revolute, prismatic and weld joints holding light and heavy bobs: the
// effective-mass determinants of a light body far from its anchor run into
// the thousands, and the joints must still hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "JointScene.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/joints/PrismaticJoint.h"
#include "physics/joints/PrismaticJointDef.h"
#include "physics/joints/RevoluteJoint.h"
#include "physics/joints/RevoluteJointDef.h"
#include "physics/joints/WeldJoint.h"
#include "physics/joints/WeldJointDef.h"

using namespace jointscene;

namespace {

constexpr double kGravity = 10;
constexpr double kLength = 2;

struct Bob {
    double radius, density;
    double hold;  // the largest stretch allowed
};

// Radius 0.1 at density 1 is the limit of 16 fraction bits for a bob held
// away from its centre: its rotational inertia is 10 raw units, so on a
// 2-unit arm one raw unit of joint impulse turns it by 0.2 rad/s (or 0.2 rad
// in a position step). It hangs on its joint, a few hundredths off, but
// cannot follow a swing. On the slider, held at its centre, it is exact.
std::vector<Bob> Bobs() {
    std::vector<Bob> bobs;
    for (const double radius : {0.1, 0.25, 0.5, 1.0}) {
        for (const double density : {1.0, 10.0, 100.0}) {
            bobs.push_back({radius, density, radius == 0.1 && density == 1.0 ? 0.1 : 0.001});
        }
    }
    return bobs;
}

bool Resolved(const Bob& bob) { return bob.hold < 0.01; }

Body* MakeBob(physics::World& world, const Bob& bob, double x, double y) {
    physics::BodyDef def;
    def.BodyType = physics::BodyType::DynamicBody;
    def.Position = FPVector2(FP::FromDecimal(x), FP::FromDecimal(y));
    Body* body = world.CreateBody(def);
    physics::CircleShape circle;
    circle.Radius = FP::FromDecimal(bob.radius);
    body->CreateFixture(&circle, FP::FromDecimal(bob.density));
    return body;
}

double X(const Body* body) { return body->GetPosition().X.AsDouble(); }
double Y(const Body* body) { return body->GetPosition().Y.AsDouble(); }

} // namespace

TEST(LightBodyJointTest, PendulumHoldsAndSwingsWithThePhysicalPeriod) {
    const double start = 0.1;  // radians from the vertical
    for (const Bob& bob : Bobs()) {
        SCOPED_TRACE(testing::Message() << "radius " << bob.radius << " density " << bob.density);
        physics::World world(FPVector2(FP::Zero, FP::FromDecimal(-kGravity)));
        Body* pivot = StaticBody(world);
        Body* body = MakeBob(world, bob, kLength * std::sin(start), -kLength * std::cos(start));
        joints::RevoluteJointDef def;
        def.Initialize(pivot, body, FPVector2::Zero);
        world.CreateJoint(&def);

        double stretch = 0;
        std::vector<double> crossings;  // times at which the bob passes the vertical
        double previous = X(body);
        for (int i = 1; i <= 600; ++i) {
            StepWorld(world, 1);
            stretch = std::max(stretch, std::abs(std::hypot(X(body), Y(body)) - kLength));
            const double x = X(body);
            if ((previous > 0) != (x > 0)) crossings.push_back((i - 1 + previous / (previous - x)) / 60);
            previous = x;
        }
        EXPECT_LT(stretch, bob.hold);
        if (!Resolved(bob)) continue;
        ASSERT_GE(crossings.size(), 4u);
        if (bob.radius < 0.25) continue;  // a small bob's inertia is a few hundred raw units
        // About its pivot: I = m (r^2 / 2 + L^2), with the amplitude's own
        // lengthening of the period.
        const double period = 2 * std::acos(-1.0) *
                              std::sqrt((bob.radius * bob.radius / 2 + kLength * kLength) / (kGravity * kLength)) *
                              (1 + start * start / 16);
        const double measured = 2 * (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
        EXPECT_NEAR(measured, period, period * 0.01);
    }
}

TEST(LightBodyJointTest, SliderHoldsItsAxis) {
    for (const Bob& bob : Bobs()) {
        SCOPED_TRACE(testing::Message() << "radius " << bob.radius << " density " << bob.density);
        physics::World world(FPVector2(FP::Zero, FP::FromDecimal(-kGravity)));
        Body* ground = StaticBody(world);
        Body* body = MakeBob(world, bob, kLength, 0);
        body->LinearVelocity = FPVector2(FP(-1), FP::Zero);
        joints::PrismaticJointDef def;
        def.Initialize(ground, body, body->GetPosition(), FPVector2(FP::One, FP::Zero));
        world.CreateJoint(&def);

        double drift = 0, turn = 0;
        for (int i = 0; i < 300; ++i) {
            StepWorld(world, 1);
            drift = std::max(drift, std::abs(Y(body)));
            turn = std::max(turn, std::abs(body->GetAngle().AsDouble()));
        }
        EXPECT_LT(drift, 0.001);
        EXPECT_LT(turn, 0.001);
        EXPECT_LT(X(body), 0);  // it kept sliding along the axis
    }
}

TEST(LightBodyJointTest, WeldHoldsACantilever) {
    for (const Bob& bob : Bobs()) {
        SCOPED_TRACE(testing::Message() << "radius " << bob.radius << " density " << bob.density);
        physics::World world(FPVector2(FP::Zero, FP::FromDecimal(-kGravity)));
        Body* ground = StaticBody(world);
        Body* body = MakeBob(world, bob, kLength, 0);
        joints::WeldJointDef def;
        def.Initialize(ground, body, FPVector2::Zero);
        world.CreateJoint(&def);

        double sag = 0;
        for (int i = 0; i < 300; ++i) {
            StepWorld(world, 1);
            sag = std::max(sag, std::hypot(X(body) - kLength, Y(body)));
        }
        EXPECT_LT(sag, bob.hold);
    }
}

// Heavy bodies make the other end of the range: the effective-mass entries
// are a few dozen raw units and their rounded products vanish.
TEST(LightBodyJointTest, HeavyBoxesHangOnTheirJoints) {
    for (const bool weld : {false, true}) {
        for (const double mass : {400.0, 1000.0, 5000.0}) {
            for (const double arm : {0.0, 0.5, 2.0}) {
                SCOPED_TRACE(testing::Message() << (weld ? "weld" : "revolute") << " mass " << mass << " arm " << arm);
                physics::World world(FPVector2(FP::Zero, FP::FromDecimal(-kGravity)));
                Body* ground = StaticBody(world);
                physics::BodyDef bodyDef;
                bodyDef.BodyType = physics::BodyType::DynamicBody;
                bodyDef.Position = FPVector2(FP::FromDecimal(-arm), FP::Zero);
                Body* box = world.CreateBody(bodyDef);
                physics::PolygonShape shape;
                shape.SetAsBox(FP::Half, FP::Half);
                box->CreateFixture(&shape, FP::FromDecimal(mass));  // a 1 x 1 box: density is mass
                joints::Joint* joint = nullptr;
                if (weld) {
                    joints::WeldJointDef def;
                    def.Initialize(ground, box, FPVector2::Zero);
                    joint = world.CreateJoint(&def);
                } else {
                    joints::RevoluteJointDef def;
                    def.Initialize(ground, box, FPVector2::Zero);
                    joint = world.CreateJoint(&def);
                }
                double stretch = 0;
                for (int i = 0; i < 600; ++i) {
                    StepWorld(world, 1);
                    const FPVector2 gap = joint->GetAnchorB() - joint->GetAnchorA();
                    stretch = std::max(stretch, std::hypot(gap.X.AsDouble(), gap.Y.AsDouble()));
                }
                EXPECT_LT(stretch, 0.01);
            }
        }
    }
}
