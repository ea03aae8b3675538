#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "DynamicsTestSupport.h"
#include "physics/common/Settings.h"
#include "platform/corelib/Exceptions.h"

using namespace dyntest;

namespace {

const FP kDt = FP::FromRaw(1092);  // 1/60 s

void RunSteps(World& world, int steps) {
    for (int i = 0; i < steps; ++i) world.Step(kDt, 8, 3);
}

Body* Ground(World& world, FP angle = FP::Zero, FP friction = FP::FromDecimal(0.6)) {
    BodyDef def;
    def.Angle = angle;
    Body* ground = world.CreateBody(def);
    EdgeShape edge = Edge(V(-40, 0), V(40, 0));
    FixtureDef fixture;
    fixture.Shape = &edge;
    fixture.SetFriction(friction);
    ground->CreateFixture(fixture);
    return ground;
}

Body* DynamicBox(World& world, const FPVector2& position, FP half, FP friction = FP::FromDecimal(0.6),
                 FP angle = FP::Zero) {
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    def.Position = position;
    def.Angle = angle;
    Body* body = world.CreateBody(def);
    PolygonShape box = Box(half, half);
    FixtureDef fixture;
    fixture.Shape = &box;
    fixture.Density = FP::One;
    fixture.SetFriction(friction);
    body->CreateFixture(fixture);
    return body;
}

} // namespace

TEST(WorldStep, DroppedBoxComesToRestOnTheSkinAndFallsAsleep) {
    World world;
    Ground(world);
    Body* box = DynamicBox(world, V(0, 2), FP::Half);
    RunSteps(world, 180);
    // Resting height: half size plus the polygon skin, within a few slops.
    const FP rest = FP::Half + Settings::PolygonRadius;
    EXPECT_LE(FPMath::Abs(box->GetPosition().Y - rest), Settings::LinearSlop * 3) << box->GetPosition().Y.ToString();
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(box->LinearVelocity, FPVector2::Zero);
}

TEST(WorldStep, BoxesOfAnyMassRestFlatOnTheirSkin) {
    // From 0.01 to 1000 in mass: a heavy box's block entries are a few
    // hundred raw units, and its contact must keep both points. A box of
    // half-size 0.05 has a rotational inertia of one or a hundred raw units:
    // it rests at the right height, but the lighter one may settle on a
    // slight tilt (0.07 radians), as its turns are resolved no finer.
    struct Case {
        double half, density;  // mass 4 half² density
        double tilt;           // the largest tilt from a face allowed
    };
    const Case cases[] = {{0.05, 1, 0.1}, {0.05, 100, 0.02}, {0.5, 0.04, 0.01},
                          {0.5, 1000, 0.01}, {2, 62.5, 0.01},  {0.25, 4000, 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "half " << c.half << " density " << c.density);
        World world;
        Ground(world);
        BodyDef def;
        def.BodyType = BodyType::DynamicBody;
        def.Position = FPVector2(FP::Zero, FP::FromDecimal(c.half + 1));
        Body* box = world.CreateBody(def);
        Attach(box, Box(FP::FromDecimal(c.half), FP::FromDecimal(c.half)), FP::FromDecimal(c.density));
        RunSteps(world, 240);
        const FP rest = FP::FromDecimal(c.half) + Settings::PolygonRadius;
        EXPECT_LE(FPMath::Abs(box->GetPosition().Y - rest), Settings::LinearSlop * 3) << box->GetPosition().Y.ToString();
        // Any face down is flat.
        EXPECT_LT(std::abs(std::remainder(box->GetAngle().AsDouble(), std::acos(-1.0) / 2)), c.tilt);
    }
}

TEST(WorldStep, BlocksOfEveryDensityRestOnEdgeAndBoxGrounds) {
    // A 2 x 2 box from 0.04 kg to 64,000 kg (lead is 11,000), dropped from
    // half a unit. From about 40,000 kg its block entries are a few raw
    // units, which their rounded products did not resolve.
    const double densities[] = {0.01, 1, 100, 2500, 7000, 10000, 16000};
    for (const bool boxGround : {false, true}) {
        for (const double density : densities) {
            SCOPED_TRACE(testing::Message() << (boxGround ? "box" : "edge") << " ground, density " << density);
            World world;
            Body* ground = MakeBody(world, BodyType::StaticBody);
            if (boxGround) {
                PolygonShape slab;
                FPVector2 center(FP::Zero, FP(-1));
                slab.SetAsBox(FP(40), FP::One, center, FP::Zero);
                Attach(ground, slab);
            } else {
                Attach(ground, Edge(V(-40, 0), V(40, 0)));
            }
            Body* box = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::Zero, FP::FromDecimal(1.5)));
            Attach(box, Box(FP::One, FP::One), FP::FromDecimal(density));
            RunSteps(world, 600);
            const FP skin = boxGround ? Settings::PolygonRadius * 2 : Settings::PolygonRadius;
            EXPECT_LE(FPMath::Abs(box->GetPosition().Y - (FP::One + skin)), Settings::LinearSlop * 3)
                << box->GetPosition().Y.ToString();
            EXPECT_LT(FPMath::Abs(box->GetPosition().X), FP::FromDecimal(0.01)) << box->GetPosition().X.ToString();
            EXPECT_LT(std::abs(box->GetAngle().AsDouble()), 0.01);
        }
    }
}

TEST(WorldStep, BodiesBeyondTheMassRangeAreRefusedAtCreation) {
    // 100,000 kg would have an inverse mass of 0 raw and hang in the air.
    World world;
    Body* box = MakeBody(world, BodyType::DynamicBody);
    const PolygonShape shape = Box(FP::One, FP::One);
    EXPECT_THROW(Attach(box, shape, FP(25000)), corelib::ArgumentOutOfRangeException);
    EXPECT_EQ(box->FixtureList().size(), 0u);
    Attach(box, shape, FP(16000));  // 64,000 kg
    EXPECT_THROW(Attach(box, shape, FP(1000)), corelib::ArgumentOutOfRangeException);
    MassData md;
    md.Mass = FP(70000);
    EXPECT_THROW(box->SetMassData(md), corelib::ArgumentOutOfRangeException);
    EXPECT_EQ(box->Mass(), FP(64000));
    // A static body's fixtures carry no mass.
    Attach(MakeBody(world, BodyType::StaticBody), shape, FP(25000));
}

TEST(WorldStep, ShapesBeyondTheLargestFeatureAreRefusedAtCreation) {
    // From about 46,341 units the squares of a feature leave 64 bits.
    World world;
    Body* ground = MakeBody(world, BodyType::StaticBody);
    const FPVector2 far(FP(50000), FP::Zero);
    const Shape* refused[] = {new EdgeShape(Edge(V(-23171, 0), V(23171, 0))), new EdgeShape(Edge(V(0, 0), V(50000, 0))),
                              new EdgeShape(Edge(V(-50000, 0), V(50000, 0))), new PolygonShape(Box(FP(30000), FP::One)),
                              new CircleShape(Circle(FP::One, far))};
    for (const Shape* shape : refused) {
        EXPECT_THROW(Attach(ground, *shape), corelib::ArgumentOutOfRangeException);
        delete shape;
    }
    EXPECT_EQ(ground->FixtureList().size(), 0u);

    // The largest accepted: a 40,000-unit edge, on which a ball comes to rest.
    Attach(ground, Edge(V(-20000, 0), V(20000, 0)));
    Body* ball = MakeBody(world, BodyType::DynamicBody, FPVector2(FP(15000), FP(2)));
    Attach(ball, Circle(FP::Half), FP::One);
    RunSteps(world, 120);
    EXPECT_NEAR(ball->GetPosition().Y.AsDouble(), 0.5, 0.02);
}

TEST(WorldStep, FrictionsBeyondTheSquareRootOfTheRangeMixWithoutRaising) {
    // The mixed friction is the root of the two frictions' product, which
    // leaves 64 bits from 46,341 on both fixtures.
    for (const int friction : {46341, 50000, 1000000}) {
        SCOPED_TRACE(friction);
        World world;
        Ground(world, FP::Zero, FP(friction));
        Body* box = DynamicBox(world, FPVector2(FP::Zero, FP::FromDecimal(0.51)), FP::Half, FP(friction));
        box->SetLinearVelocity(V(3, 0));
        RunSteps(world, 120);
        ASSERT_NE(FirstContact(world), nullptr);
        EXPECT_EQ(FirstContact(world)->Friction, FP(friction));
        EXPECT_LT(box->GetPosition().X.AsDouble(), 0.1);  // held where it landed
    }
}

TEST(WorldStep, HeavyBodiesFallAtTheRateOfGravity) {
    // A 40,000 kg body's inverse mass is one raw unit for 1.6: gravity times
    // that made it fall at 0.6 g. Pushed by a force, likewise.
    for (const bool withGravity : {true, false}) {
        for (const double mass : {1.0, 250.0, 1000.0, 10000.0, 40000.0, 64000.0}) {
            SCOPED_TRACE(testing::Message() << mass << " kg" << (withGravity ? "" : ", pushed"));
            World world(withGravity ? FPVector2(FP::Zero, FP(-10)) : FPVector2::Zero);
            Body* box = MakeBody(world, BodyType::DynamicBody);
            Attach(box, Box(FP::One, FP::One), FP::FromDecimal(mass / 4));
            for (int i = 0; i < 60; ++i) {
                if (!withGravity) box->ApplyForceToCenter(FPVector2(FP::Zero, -FP(10) * box->Mass()), true);
                world.Step(kDt, 8, 3);
            }
            // One second at 10 units/s².
            EXPECT_NEAR(box->LinearVelocity.Y.AsDouble() / -10, 1, 0.002);
        }
    }
}

TEST(WorldStep, PyramidOfTenRowsStaysStanding) {
    World world;
    Ground(world);
    Body* top = nullptr;
    const FP spacing = FP::FromDecimal(1.05);
    for (int row = 0; row < 10; ++row) {
        const int count = 10 - row;
        const FP x0 = -(spacing * (count - 1)) / 2;
        for (int i = 0; i < count; ++i) {
            top = DynamicBox(world, FPVector2(x0 + spacing * i, FP::Half + FP(row)), FP::Half);
        }
    }
    // The skins push the rows apart in the first steps; standing is judged from there.
    RunSteps(world, 60);
    const FPVector2 start = top->GetPosition();
    RunSteps(world, 600);
    const FPVector2 drift = top->GetPosition() - start;
    const FP tenthOfSize = FP::FromDecimal(0.1);
    EXPECT_LE(FPMath::Abs(drift.X), tenthOfSize) << drift.ToString();
    EXPECT_LE(FPMath::Abs(drift.Y), tenthOfSize) << drift.ToString();
}

// The restitution bias is taken from the velocity after this step's gravity,
// so each bounce leaves one step of gravity (about 0.17 units/s) faster than
// it arrived: the first bounce must still come back close to the drop height.
TEST(WorldStep, BouncingBallWithFullRestitutionReturnsNearItsDropHeight) {
    World world;
    Ground(world);
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    def.Position = V(0, 5);
    Body* ball = world.CreateBody(def);
    CircleShape circle = Circle(FP::Half);
    FixtureDef fixture;
    fixture.Shape = &circle;
    fixture.Density = FP::One;
    fixture.Restitution = FP::One;
    ball->CreateFixture(fixture);

    FP apex = FP::MinValue;
    bool bounced = false;
    for (int i = 0; i < 150; ++i) {
        world.Step(kDt, 8, 3);
        if (ball->LinearVelocity.Y > FP::Zero) bounced = true;
        if (bounced) apex = FPMath::Max(apex, ball->GetPosition().Y);
    }
    ASSERT_TRUE(bounced);
    EXPECT_LE(apex, FP::FromDecimal(5.25)) << apex.ToString();
    EXPECT_GE(apex, FP::FromDecimal(4.75)) << apex.ToString();
}

TEST(WorldStep, FrictionDecidesWhetherABoxSlidesDownARamp) {
    struct Case {
        double friction;
        bool slides;
    };
    for (const Case c : {Case{0.6, false}, Case{0.0, true}}) {
        World world;
        const FP angle = FP::FromDecimal(0.35);  // about 20 degrees, tan below 0.6
        const FP friction = FP::FromDecimal(c.friction);
        Ground(world, angle, friction);
        const Rotation r(angle);
        // On the ramp surface: along the slope at x = 2, lifted by the half size and skin.
        const FP lift = FP::Half + Settings::PolygonRadius;
        const FPVector2 along = r.GetXAxis() * FP(2);
        const FPVector2 normal = r.GetYAxis() * lift;
        Body* box = DynamicBox(world, along + normal, FP::Half, friction, angle);
        const FPVector2 start = box->GetPosition();
        RunSteps(world, 120);
        const FP moved = FPVector2::Distance(box->GetPosition(), start);
        if (c.slides) {
            EXPECT_GT(moved, FP::One) << "friction " << c.friction;
        } else {
            EXPECT_LT(moved, FP::FromDecimal(0.05)) << "friction " << c.friction << " moved " << moved.ToString();
        }
    }
}

TEST(WorldStep, CirclesRollDownASlopeAndSmallBodiesTurn) {
    // A rolling disc accelerates at g sin(a) / 1.5. A coin's or a pebble's
    // inertia is a fraction of a raw unit: rounded to 0, it could not turn.
    const double angle = 20.0 * std::acos(-1.0) / 180.0;
    for (const double radius : {0.02, 0.05, 0.1, 0.2, 0.5}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        World world;
        Ground(world, FP::FromDecimal(-angle));
        const Rotation r(FP::FromDecimal(-angle));
        Body* ball = MakeBody(world, BodyType::DynamicBody,
                              r.GetXAxis() * FP(10) + r.GetYAxis() * FP::FromDecimal(radius + 0.001));
        const CircleShape circle = Circle(FP::FromDecimal(radius));
        FixtureDef def;
        def.Shape = &circle;
        def.Density = FP::One;
        def.SetFriction(FP::FromDecimal(0.6));
        ball->CreateFixture(def);
        ball->SetIsSleepingAllowed(false);
        // The inverse of the exact inertia m r² / 2, m from the rounded mass.
        const double inertia = ball->Mass().AsDouble() * radius * radius / 2;
        EXPECT_NEAR(ball->InverseInertia.AsDouble() * inertia, 1, 0.02);
        if (radius < 0.1) continue;  // the contact's torques of smaller discs round to nothing
        RunSteps(world, 30);  // settle onto the slope
        const double v0 = FPVector2::Dot(ball->LinearVelocity, r.GetXAxis()).AsDouble();
        RunSteps(world, 60);
        const double v1 = FPVector2::Dot(ball->LinearVelocity, r.GetXAxis()).AsDouble();
        const double g = -world.Gravity.Y.AsDouble();
        EXPECT_NEAR(v1 - v0, g * std::sin(angle) / 1.5, 0.1 * g * std::sin(angle) / 1.5);
    }
    // A 0.1 x 0.04 chip dropped on a corner topples flat instead of
    // balancing there, as a body that cannot turn did.
    World world;
    Ground(world);
    Body* chip = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::Zero, FP::FromDecimal(0.2)));
    chip->SetTransform(chip->GetPosition(), FP::FromDecimal(0.5));
    Attach(chip, Box(FP::FromDecimal(0.05), FP::FromDecimal(0.02)), FP::One);
    EXPECT_GT(chip->InverseInertia, FP::Zero);
    RunSteps(world, 240);
    EXPECT_LT(std::abs(std::remainder(chip->GetAngle().AsDouble(), std::acos(-1.0))), 0.05) << chip->GetAngle().ToString();
}

// Resting bodies must stay put: tiny residual velocities of either sign may
// not add up to a drift in one direction.
TEST(WorldStep, BodiesRestingOnFlatGroundDoNotCreep) {
    struct Case {
        const char* name;
        bool circle;
        FP half;
        FP density;
    };
    const Case cases[] = {{"1 kg box", false, FP::Half, FP::One},
                          {"0.25 kg box", false, FP::FromDecimal(0.25), FP::One},
                          {"25 kg box", false, FP::FromDecimal(0.25), FP(100)},
                          {"circle", true, FP::Half, FP::One}};
    for (const Case& c : cases) {
        World world;
        world.SetAllowSleep(false);
        Ground(world);
        BodyDef def;
        def.BodyType = BodyType::DynamicBody;
        def.Position = FPVector2(FP::Zero, c.half + Settings::PolygonRadius * 2);
        Body* body = world.CreateBody(def);
        PolygonShape box = Box(c.half, c.half);
        CircleShape circle = Circle(c.half);
        FixtureDef fixture;
        fixture.Shape = c.circle ? static_cast<const Shape*>(&circle) : &box;
        fixture.Density = c.density;
        fixture.SetFriction(FP::FromDecimal(0.6));
        body->CreateFixture(fixture);
        RunSteps(world, 60);
        const FPVector2 start = body->GetPosition();
        const FP startAngle = body->GetAngle();
        RunSteps(world, 3600);  // a minute
        const FPVector2 moved = body->GetPosition() - start;
        const FP thousandth = FP::FromDecimal(0.001);
        EXPECT_LT(FPMath::Abs(moved.X), thousandth) << c.name << " moved " << moved.ToString();
        EXPECT_LT(FPMath::Abs(moved.Y), thousandth) << c.name << " moved " << moved.ToString();
        EXPECT_LT(FPMath::Abs(body->GetAngle() - startAngle), thousandth)
            << c.name << " turned " << (body->GetAngle() - startAngle).ToString();
    }
}

// Boxes stacked on boxes rest on friction alone. The tangent velocities a
// solve leaves behind have either sign; they must not add up to a slide or a
// lean in one direction (the friction impulse, rounded down, slid every
// column toward minus x: five boxes of half size 0.25 moved 0.033 in a minute).
TEST(WorldStep, StackedBoxesDoNotCreepSideways) {
    double sum = 0;
    int columns = 0;
    for (int count = 3; count <= 5; ++count) {
        for (const double half : {0.25, 0.3, 0.35, 0.4, 0.45, 0.5}) {
            World world;
            world.SetAllowSleep(false);
            Ground(world, FP::Zero, FP::FromDecimal(0.5));
            const FP h = FP::FromDecimal(half);
            Body* top = nullptr;
            for (int i = 0; i < count; ++i) {
                top = DynamicBox(world, FPVector2(FP::Zero, h + FP::FromDecimal(2 * half) * i), h, FP::FromDecimal(0.4));
            }
            RunSteps(world, 60);
            const FP start = top->GetPosition().X;
            RunSteps(world, 3600);  // a minute
            const double drift = (top->GetPosition().X - start).AsDouble();
            EXPECT_LT(std::fabs(drift), 0.015) << count << " boxes of half size " << half;
            sum += drift;
            ++columns;
        }
    }
    EXPECT_LT(std::fabs(sum / columns), 0.005) << "mean drift " << sum / columns;
}

// A box sliding down a 30-degree slope accelerates at g(sin - mu cos), light
// or heavy; near the angle of repose a small error in the friction impulse
// is a large error in the acceleration.
TEST(WorldStep, SlidingFrictionFollowsCoulombForLightAndHeavyBoxes) {
    const FP angle = FP::FromRaw(34315);  // 30 degrees
    const Rotation r(angle);
    const double g = 10;
    for (const double mu : {0.0, 0.2, 0.4, 0.5, 0.55}) {
        for (const FP density : {FP::One, FP(100)}) {  // 0.25 kg and 25 kg
            World world;
            world.SetAllowSleep(false);
            Ground(world, angle, FP::FromDecimal(mu));
            const FP half = FP::FromDecimal(0.25);
            BodyDef def;
            def.BodyType = BodyType::DynamicBody;
            def.Angle = angle;
            def.Position = r.GetXAxis() * FP(30) + r.GetYAxis() * (half + Settings::PolygonRadius * 2);
            Body* box = world.CreateBody(def);
            PolygonShape shape = Box(half, half);
            FixtureDef fixture;
            fixture.Shape = &shape;
            fixture.Density = density;
            fixture.SetFriction(FP::FromDecimal(mu));
            box->CreateFixture(fixture);

            RunSteps(world, 30);
            const FP v0 = FPVector2::Dot(box->LinearVelocity, r.GetXAxis());
            constexpr int steps = 120;
            RunSteps(world, steps);
            const FP v1 = FPVector2::Dot(box->LinearVelocity, r.GetXAxis());
            const double downhill = (v0 - v1).AsDouble() / (steps * kDt.AsDouble());
            const double coulomb = g * (r.Sin.AsDouble() - FP::FromDecimal(mu).AsDouble() * r.Cos.AsDouble());
            EXPECT_NEAR(downhill, coulomb, 0.02 * coulomb)
                << "friction " << mu << ", mass " << box->Mass().ToString();
        }
    }
}

TEST(WorldStep, BodiesInTwoSeparateGroupsFormTwoIslands) {
    World world;
    Ground(world);
    Body* left = DynamicBox(world, V(-10, 1), FP::Half);
    Body* right = DynamicBox(world, V(10, 1), FP::Half);
    RunSteps(world, 30);
    ASSERT_TRUE(left->IsAwake());
    // Each box seeds its own island (with the shared static ground), so both
    // are the first body of their island.
    EXPECT_EQ(left->IslandIndex, 0);
    EXPECT_EQ(right->IslandIndex, 0);
}

TEST(WorldStep, ZeroTimeStepUpdatesContactsAndClearsForcesOnly) {
    World world;
    Ground(world);
    Body* box = DynamicBox(world, V(0, 0), FP::Half);  // already overlapping the ground
    box->ApplyForceToCenter(V(5, 0), true);
    world.Step(FP::Zero, 8, 3);
    EXPECT_EQ(world.ContactCount(), 1);
    EXPECT_TRUE(FirstContact(world)->IsTouching());
    EXPECT_EQ(box->Force, FPVector2::Zero);
    EXPECT_EQ(box->GetPosition(), V(0, 0));
}

// The passes over every body reach each body that is left after bodies were
// destroyed from the front, the back and the middle of the body list.
TEST(WorldStep, ForcesOfEveryRemainingBodyAreClearedAfterDestructions) {
    World world(FPVector2::Zero);
    const CircleShape ball = Circle(FP::One);
    const auto make = [&](const FPVector2& at) {
        Body* body = MakeBody(world, BodyType::DynamicBody, at);
        Attach(body, ball, FP::One);
        return body;
    };
    std::vector<Body*> bodies;
    for (int i = 0; i < 9; ++i) bodies.push_back(make(V(3 * i, 0)));
    // 7 is destroyed after 0, whose place it may have taken.
    for (const std::size_t i : {8u, 0u, 7u, 4u}) world.DestroyBody(bodies[i]);
    Body* late = make(V(0, 9));
    std::vector<Body*> left = {late};
    for (const std::size_t i : {1u, 2u, 3u, 5u, 6u}) left.push_back(bodies[i]);
    for (Body* body : left) body->ApplyForceToCenter(V(1, 2), true);
    world.Step(kDt, 8, 3);
    for (Body* body : left) {
        EXPECT_EQ(body->Force, FPVector2::Zero);
        EXPECT_GT(body->LinearVelocity.Y, FP::Zero);  // the force acted in the step
    }
}

// Islands are seeded in body-list order, newest first, also after bodies
// were destroyed from the front, the back and the middle (enough of them to
// close the gaps in between steps) and others made in their place: each box
// rests alone on the ground, so the order of the post-solve calls is the
// order of the seeds.
TEST(WorldStep, IslandsFollowTheBodyListAfterDestructions) {
    World world;
    Ground(world);
    const FP half = FP::FromDecimal(0.4);
    const auto box = [&](int x) { return DynamicBox(world, FPVector2(FP(x), half), half); };
    std::vector<Body*> boxes;
    for (int i = 0; i < 60; ++i) boxes.push_back(box(i - 30));
    RunSteps(world, 2);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (i % 3 != 1 || i == 0 || i + 1 == boxes.size()) world.DestroyBody(boxes[i]);
    }
    for (const int x : {-31, 31, 0}) box(x);
    RunSteps(world, 2);

    RecordingListener listener;
    world.SetContactListener(&listener);
    world.Step(kDt, 8, 3);
    std::vector<Body*> solved;
    for (std::size_t i = 0; i < listener.Calls.size(); ++i) {
        if (listener.Calls[i] != "postsolve") continue;
        Contact* c = listener.Contacts[i];
        Body* a = c->FixtureA->Body();
        solved.push_back(a->BodyType() == BodyType::DynamicBody ? a : c->FixtureB->Body());
    }
    std::vector<Body*> listed;
    for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
        if (node->Value()->BodyType() == BodyType::DynamicBody) listed.push_back(node->Value());
    }
    ASSERT_EQ(listed.size(), 23u);
    EXPECT_EQ(solved, listed);
}

namespace {
struct ThrowingListener : IContactListener {
    bool stepInside = false;
    World* world = nullptr;
    void BeginContact(Contact*) override {
        if (stepInside) world->Step(kDt, 8, 3);
        throw std::runtime_error("listener failed");
    }
    void EndContact(Contact*) override {}
    void PreSolve(Contact*, const Manifold&) override {}
    void PostSolve(Contact*, const ContactImpulse&) override {}
};
} // namespace

TEST(WorldStep, AThrowingListenerLeavesTheWorldUnlockedAndSteppable) {
    World world;
    Ground(world);
    Body* box = DynamicBox(world, V(0, 0), FP::Half);
    ThrowingListener listener;
    world.SetContactListener(&listener);
    EXPECT_THROW(world.Step(kDt, 8, 3), std::runtime_error);
    EXPECT_FALSE(world.IsLocked());
    world.SetContactListener(nullptr);
    RunSteps(world, 10);
    EXPECT_GT(box->GetPosition().Y, FP::Zero);  // pushed out of the ground
}

TEST(WorldStep, SteppingFromInsideACallbackIsRefused) {
    World world;
    Ground(world);
    DynamicBox(world, V(0, 0), FP::Half);
    ThrowingListener listener;
    listener.stepInside = true;
    listener.world = &world;
    world.SetContactListener(&listener);
    EXPECT_THROW(world.Step(kDt, 8, 3), corelib::InvalidOperationException);
    EXPECT_FALSE(world.IsLocked());
}

TEST(WorldStep, TurningSleepOffWakesEveryBody) {
    World world;
    Ground(world);
    Body* box = DynamicBox(world, V(0, 1), FP::Half);
    RunSteps(world, 180);
    ASSERT_FALSE(box->IsAwake());
    world.SetAllowSleep(false);
    EXPECT_TRUE(box->IsAwake());
    RunSteps(world, 180);
    EXPECT_TRUE(box->IsAwake());
}

TEST(WorldStep, PerStepClampsHoldAtAnySpeed) {
    // A step moves a body at most 10 units and turns it at most a quarter
    // turn, never backwards, however fast it goes. Near the clamp the ratio
    // keeps the full distance; far beyond it the ratio is a few raw units
    // and the body covers less.
    struct Case {
        double vx, vy, w;
        double move, turn;  // expected, or -1: at most the clamp
    };
    const double quarter = std::acos(-1.0) / 2;
    const Case cases[] = {{300, 0, 10, 5, 10.0 / 60},
                          {1000, 0, 100, 10, quarter},
                          {0, -3.0e6, 3.0e6, -1, -1},
                          {2.0e6, 2.0e6, -1.0e6, -1, -1},
                          {1.0e7, 0, 1.0e7, -1, -1},
                          {-7.0e6, 7.0e6, -1.0e7, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vx << "," << c.vy << " w " << c.w);
        World world(FPVector2::Zero);
        BodyDef def;
        def.BodyType = BodyType::DynamicBody;
        def.LinearVelocity = FPVector2(FP::FromDecimal(c.vx), FP::FromDecimal(c.vy));
        def.AngularVelocity = FP::FromDecimal(c.w);
        Body* body = world.CreateBody(def);
        Attach(body, Box(FP::Half, FP::Half), FP::One);
        world.Step(kDt, 8, 3);
        const double dx = body->GetPosition().X.AsDouble(), dy = body->GetPosition().Y.AsDouble();
        const double speed = std::hypot(c.vx, c.vy);
        const double move = std::hypot(dx, dy);
        const double turn = body->GetAngle().AsDouble() * (c.w > 0 ? 1 : -1);
        if (c.move >= 0) {
            EXPECT_NEAR(move, c.move, 0.01);
            EXPECT_NEAR(turn, c.turn, 0.01);
        }
        EXPECT_LE(move, 10.001);
        EXPECT_GE(dx * c.vx + dy * c.vy, 0.0);
        EXPECT_NEAR(dx * c.vy - dy * c.vx, 0, 1e-3 * speed);  // along v
        EXPECT_LE(turn, quarter + 0.001);
        EXPECT_GE(turn, 0.0);
    }
}

TEST(WorldStep, PileInAContainerOfLongEdgesStaysInside) {
    // 1000 boxes and circles dropped into a closed square of four 40-unit
    // static edges, without the continuous phase. Boxes pressed into the
    // floor or a wall by the pile must not be pushed through it; they are
    // from about 20 s on (a few of 1000 with the polygon's axis preferred).
    World world;
    world.ContinuousPhysics = false;
    Body* ground = MakeBody(world, BodyType::StaticBody);
    Attach(ground, Edge(V(-20, 0), V(20, 0)));
    Attach(ground, Edge(V(20, 0), V(20, 40)));
    Attach(ground, Edge(V(20, 40), V(-20, 40)));
    Attach(ground, Edge(V(-20, 40), V(-20, 0)));
    const CircleShape circle = Circle(FP::FromDecimal(0.3));
    const PolygonShape box = Box(FP::FromDecimal(0.3), FP::FromDecimal(0.3));
    std::vector<Body*> bodies;
    for (int i = 0; i < 1000; ++i) {
        Body* body = MakeBody(world, BodyType::DynamicBody,
                              FPVector2(FP(-19) + FP::FromDecimal(0.75) * (i % 50), FP(2) + FP::FromDecimal(0.75) * (i / 50)));
        Attach(body, i % 2 == 1 ? static_cast<const Shape&>(circle) : static_cast<const Shape&>(box), FP::One);
        bodies.push_back(body);
    }
    RunSteps(world, 1200);
    int outside = 0;
    for (const Body* body : bodies) {
        const FPVector2 p = body->GetPosition();
        if (p.X < FP(-20) || p.X > FP(20) || p.Y < FP::Zero || p.Y > FP(40)) ++outside;
    }
    EXPECT_EQ(outside, 0);
}
