#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "DynamicsTestSupport.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/IContactFilter.h"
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
    // A 2 x 2 box from 0.04 kg to 1,048,576 kg (lead is 11,000), dropped from
    // half a unit, and one made dynamic where it stands. From about 40,000 kg
    // its block entries are a few raw units, which their rounded products
    // did not resolve; from 65,536 kg its inverse mass read 0 and it hung in
    // the air.
    const double densities[] = {0.01, 1, 100, 2500, 7000, 10000, 16000, 25000, 262144};
    for (const bool boxGround : {false, true}) {
        for (const double density : densities) {
            for (const bool retyped : {false, true}) {
                SCOPED_TRACE(testing::Message() << (boxGround ? "box" : "edge") << " ground, density " << density
                                                << (retyped ? ", made dynamic" : ""));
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
                Body* box = MakeBody(world, retyped ? BodyType::StaticBody : BodyType::DynamicBody,
                                     FPVector2(FP::Zero, FP::FromDecimal(1.5)));
                Attach(box, Box(FP::One, FP::One), FP::FromDecimal(density));
                if (retyped) box->SetBodyType(BodyType::DynamicBody);
                ASSERT_NEAR(box->Mass().AsDouble(), 4 * density, 4 * density * 1e-4 + 1e-4);
                RunSteps(world, 600);
                const FP skin = boxGround ? Settings::PolygonRadius * 2 : Settings::PolygonRadius;
                EXPECT_LE(FPMath::Abs(box->GetPosition().Y - (FP::One + skin)), Settings::LinearSlop * 3)
                    << box->GetPosition().Y.ToString();
                EXPECT_LT(FPMath::Abs(box->GetPosition().X), FP::FromDecimal(0.01)) << box->GetPosition().X.ToString();
                EXPECT_LT(std::abs(box->GetAngle().AsDouble()), 0.01);
            }
        }
    }
}

TEST(WorldStep, BodiesBeyondTheMassRangeAreRefusedWhereTheyAreMade) {
    // Beyond 2^20 kg the step's product of mass and gravity has little room
    // left in 64 bits; every way to such a body is refused with the limit
    // named, and the body stays as it was.
    World world;
    const PolygonShape shape = Box(FP::One, FP::One);
    Body* box = MakeBody(world, BodyType::DynamicBody);
    EXPECT_THROW(Attach(box, shape, FP(262145)), corelib::ArgumentOutOfRangeException);
    EXPECT_EQ(box->FixtureList().size(), 0u);
    Attach(box, shape, FP(200000));  // 800,000 kg
    EXPECT_THROW(Attach(box, shape, FP(100000)), corelib::ArgumentOutOfRangeException);
    EXPECT_EQ(box->Mass(), FP(800000));
    MassData md;
    md.Mass = Body::MaxMass + FP::FromRaw(1);
    EXPECT_THROW(box->SetMassData(md), corelib::ArgumentOutOfRangeException);
    EXPECT_EQ(box->Mass(), FP(800000));
    md.Mass = Body::MaxMass;
    box->SetMassData(md);
    EXPECT_EQ(box->Mass(), Body::MaxMass);
    EXPECT_THROW(box->FixtureList().front()->SetDensity(FP(300000)), corelib::ArgumentOutOfRangeException);
    EXPECT_EQ(box->FixtureList().front()->Density(), FP(200000));

    // A static body's fixtures carry no mass until it is made dynamic.
    Body* rock = MakeBody(world, BodyType::StaticBody);
    Attach(rock, shape, FP(300000));
    EXPECT_THROW(rock->SetBodyType(BodyType::DynamicBody), corelib::ArgumentOutOfRangeException);
    EXPECT_EQ(rock->BodyType(), BodyType::StaticBody);
    EXPECT_EQ(rock->Mass(), FP::Zero);
    try {
        Attach(box, shape, FP(300000));
    } catch (const corelib::ArgumentOutOfRangeException& e) {
        EXPECT_NE(std::string(e.what()).find("1048576"), std::string::npos) << e.what();
    }

    // Within the mass range, an inertia beyond 2^47 kg m² cannot be held: a
    // 40,000-unit disc of 1,000,000 kg, or 100,000 kg 40,000 units from its
    // body's origin.
    Body* disc = MakeBody(world, BodyType::DynamicBody);
    EXPECT_THROW(Attach(disc, Circle(FP(20000)), FP::FromDecimal(1e6 / (3.14159 * 4e8))),
                 corelib::ArgumentOutOfRangeException);
    EXPECT_THROW(Attach(disc, Circle(FP(10), FPVector2(FP(39990), FP::Zero)), FP::FromDecimal(1e5 / (3.14159 * 100))),
                 corelib::ArgumentOutOfRangeException);
    EXPECT_EQ(disc->FixtureList().size(), 0u);
    Attach(disc, Circle(FP(20000)), FP::FromDecimal(1e5 / (3.14159 * 4e8)));
    EXPECT_NEAR(disc->Mass().AsDouble(), 1e5, 1e4);  // the density keeps a few raw units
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

TEST(WorldStep, HeavyBodiesMoveAndTurnAtTheRateOfTheirMassAndInertia) {
    // A 40,000 kg body's inverse mass is one raw unit for 1.6: gravity times
    // that made it fall at 0.6 g, and a force, an impulse, a torque or an
    // angular impulse moved or turned it likewise too little or too much.
    enum class Push { Gravity, Force, Impulse, Torque, AngularImpulse };
    const char* names[] = {"gravity", "force", "impulse", "torque", "angular impulse"};
    for (const Push push : {Push::Gravity, Push::Force, Push::Impulse, Push::Torque, Push::AngularImpulse}) {
        for (const double mass : {1.0, 250.0, 1000.0, 10000.0, 40000.0, 64000.0, 100000.0, 1048576.0}) {
            SCOPED_TRACE(testing::Message() << mass << " kg, " << names[static_cast<int>(push)]);
            World world(push == Push::Gravity ? FPVector2(FP::Zero, FP(-10)) : FPVector2::Zero);
            Body* box = MakeBody(world, BodyType::DynamicBody);
            Attach(box, Box(FP::One, FP::One), FP::FromDecimal(mass / 4));
            const bool turns = push == Push::Torque || push == Push::AngularImpulse;
            const FP inertia = box->Inertia();
            if (push == Push::Impulse) box->ApplyLinearImpulseToCenter(FPVector2(FP::Zero, -FP(10) * box->Mass()), true);
            if (push == Push::AngularImpulse) box->ApplyAngularImpulse(-FP(10) * inertia, true);
            for (int i = 0; i < 60; ++i) {
                if (push == Push::Force) box->ApplyForceToCenter(FPVector2(FP::Zero, -FP(10) * box->Mass()), true);
                if (push == Push::Torque) box->ApplyTorque(-FP(10) * inertia, true);
                world.Step(kDt, 8, 3);
            }
            // One second at 10 units/s² (or rad/s²), or an impulse of 10 s.
            const FP speed = turns ? box->AngularVelocity : box->LinearVelocity.Y;
            EXPECT_NEAR(speed.AsDouble() / -10, 1, 0.002);
        }
    }
}

// A raw inverse mass keeps fewer than 8 bits above 256 kg, and one raw unit
// stands for anything from 32,768 kg up: in contacts a 40,000 kg box meeting
// a 100,000 kg one acted as if they weighed the same.
TEST(WorldStep, HeavyBodiesExchangeMomentumByTheirMasses) {
    const double masses[] = {10, 1000, 40000, 100000, 1000000};
    for (const double m1 : masses) {
        for (const double m2 : masses) {
            SCOPED_TRACE(testing::Message() << m1 << " kg into " << m2 << " kg");
            World world(FPVector2::Zero);
            world.SetAllowSleep(false);  // slower than the sleep tolerance, some move on
            Body* a = MakeBody(world, BodyType::DynamicBody, V(0, 0));
            Body* b = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::FromDecimal(2.1), FP::Zero));
            Attach(a, Box(FP::One, FP::One), FP::FromDecimal(m1 / 4));
            Attach(b, Box(FP::One, FP::One), FP::FromDecimal(m2 / 4));
            a->SetLinearVelocity(V(10, 0));
            RunSteps(world, 60);
            // Without restitution they move on together.
            const double together = 10 * m1 / (m1 + m2);
            EXPECT_NEAR(a->LinearVelocity.X.AsDouble(), together, 0.01 * together + 0.001);
            EXPECT_NEAR(b->LinearVelocity.X.AsDouble(), together, 0.01 * together + 0.001);
        }
    }
}

// A raw inverse inertia reads 0 from about 131,072 kg m² (a 2 x 2 box of
// 200,000 kg, a 10 x 10 box of 1,600 kg): contacts could not turn such a
// body, and one set spinning kept spinning on its ground for ever.
TEST(WorldStep, LargeAndHeavyBodiesAreTurnedByTheirContacts) {
    for (const double half : {1.0, 5.0, 100.0}) {
        for (const double mass : {16000.0, 100000.0, 1000000.0}) {
            SCOPED_TRACE(testing::Message() << "half-size " << half << ", " << mass << " kg");
            World world;
            Attach(MakeBody(world, BodyType::StaticBody), Edge(V(-2000, 0), V(2000, 0)));
            Body* box = MakeBody(world, BodyType::DynamicBody, FPVector2(FP::Zero, FP::FromDecimal(1.5 * half)));
            Attach(box, Box(FP::FromDecimal(half), FP::FromDecimal(half)), FP::FromDecimal(mass / (4 * half * half)));
            box->SetAngularVelocity(FP::FromDecimal(std::min(1.0, 10 / half)));
            RunSteps(world, 1200);
            EXPECT_FALSE(box->IsAwake());
            EXPECT_LT(std::abs(std::remainder(box->GetAngle().AsDouble(), std::acos(-1.0) / 2)), 0.01);
            EXPECT_NEAR(box->GetPosition().Y.AsDouble(), half + Settings::PolygonRadius.AsDouble(), 0.015);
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

// A body that touches another only through a sensor is an island of its own:
// it falls asleep beside a neighbour that may not sleep, however the sensor
// came and went (made so, set later, other sensors made and destroyed), and
// joins the neighbour's island once the sensor flag is cleared.
TEST(WorldStep, SensorContactsNeverJoinIslandsHoweverTheSensorsCameAndWent) {
    const struct {
        const char* name;
        bool sensorFromTheStart;
        void (*change)(World&, Fixture*);
        bool sleeps;
    } cases[] = {
        {"sensor from the start", true, [](World&, Fixture*) {}, true},
        {"made a sensor later", false, [](World&, Fixture* f) { f->SetIsSensor(true); }, true},
        {"sensor cleared", true, [](World&, Fixture* f) { f->SetIsSensor(false); }, false},
        {"another sensor made and destroyed", true,
         [](World& w, Fixture*) {
             Body* far = DynamicBox(w, V(50, 50), FP::Half);
             far->FixtureList().front()->SetIsSensor(true);
             far->DestroyFixture(far->FixtureList().front().get());
             Body* gone = DynamicBox(w, V(-50, 50), FP::Half);
             gone->FixtureList().front()->SetIsSensor(true);
             w.DestroyBody(gone);
         },
         true},
        {"sensor cleared and set again", true,
         [](World&, Fixture* f) {
             f->SetIsSensor(false);
             f->SetIsSensor(true);
         },
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        World world(FPVector2::Zero);
        Body* restless = DynamicBox(world, V(0, 0), FP::Half);
        restless->SetIsSleepingAllowed(false);
        Body* resting = DynamicBox(world, V(1, 0), FP::Half);
        Fixture* overlap = restless->FixtureList().front().get();
        overlap->SetIsSensor(test.sensorFromTheStart);
        test.change(world, overlap);
        RunSteps(world, 90);
        ASSERT_NE(world.ContactCount(), 0);
        EXPECT_TRUE(restless->IsAwake());
        EXPECT_EQ(resting->IsAwake(), !test.sleeps);
    }
}

// Profiling only times: off, the step leaves the profile as it was and moves
// every body exactly as it does with profiling on.
TEST(WorldStep, ProfilingOffLeavesTheProfileAndTheResults) {
    std::vector<FPVector2> positions[2];
    for (const bool profiling : {true, false}) {
        World world;
        Ground(world);
        std::vector<Body*> boxes;
        for (int i = 0; i < 6; ++i) boxes.push_back(DynamicBox(world, V(i % 3, 1 + 2 * i), FP::Half));
        world.IsProfiling = profiling;
        world.Profile.Step = -1;
        world.Profile.Collide = -1;
        world.Profile.Solve = -1;
        world.Profile.SolveInit = -1;
        world.Profile.Broadphase = -1;
        RunSteps(world, 120);
        const float expected = profiling ? 0.0f : -1.0f;
        const physics::Profile& profile = world.Profile;
        for (const float value : {profile.Step, profile.Collide, profile.Solve, profile.SolveInit, profile.Broadphase}) {
            if (profiling) EXPECT_GE(value, expected); else EXPECT_EQ(value, expected);
        }
        for (Body* box : boxes) positions[profiling ? 0 : 1].push_back(box->GetPosition());
    }
    EXPECT_EQ(positions[0], positions[1]);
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
    // A rolling disc accelerates at g sin(a) / 1.5 (2.28 units/s² at 20
    // degrees). A coin's or a pebble's inertia is a fraction of a raw unit:
    // rounded to 0, it could not turn, and with each torque rounded to a raw
    // unit before it was scaled a disc of 0.05 reached 42% of that. Measured
    // from 0.25 s to 0.75 s: a disc turns at most a quarter turn per step (94
    // rad/s), so one of radius 0.02 rolls at most 1.88 units/s.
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
        RunSteps(world, 15);  // settle onto the slope
        const double v0 = FPVector2::Dot(ball->LinearVelocity, r.GetXAxis()).AsDouble();
        RunSteps(world, 30);
        const double v1 = FPVector2::Dot(ball->LinearVelocity, r.GetXAxis()).AsDouble();
        const double g = -world.Gravity.Y.AsDouble();
        EXPECT_NEAR((v1 - v0) / 0.5, g * std::sin(angle) / 1.5, 0.1 * g * std::sin(angle) / 1.5);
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

// A resting box nudged up by less than the slop stays touching its ground,
// and its contact must not hold it there: it falls back until the skins meet.
// Held at the gap, a box rests tilted on one such point and a stack of them
// leans and slides.
TEST(WorldStep, ABoxLiftedByLessThanTheSlopKeepsTouchingAndFallsBack) {
    World world;
    Ground(world);
    Body* box = DynamicBox(world, V(0, 1), FP::Half);
    world.SetAllowSleep(false);
    RunSteps(world, 120);
    Contact* contact = FirstContact(world);
    ASSERT_TRUE(contact->IsTouching());
    WorldManifold manifold;
    contact->GetWorldManifold(manifold);

    RecordingListener listener;
    world.SetContactListener(&listener);
    // Its skin two thirds of a slop above the ground's.
    const FP lift = (Settings::LinearSlop * 2) / 3 - manifold.Separations[0];
    box->SetTransform({box->GetPosition().X, box->GetPosition().Y + lift}, box->GetAngle());
    RunSteps(world, 30);
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(std::count(listener.Calls.begin(), listener.Calls.end(), "end"), 0);
    contact->GetWorldManifold(manifold);
    ASSERT_EQ(contact->Manifold.PointCount, 2);
    for (int i = 0; i < 2; ++i) EXPECT_LE(manifold.Separations[i], FP::Zero) << "point " << i;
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
    int preSolves = 0;
    void BeginContact(Contact*) override {
        if (stepInside) {
            world->Step(kDt, 8, 3);
            return;
        }
        throw std::runtime_error("listener failed");
    }
    void EndContact(Contact*) override {}
    void PreSolve(Contact*, const Manifold&) override { ++preSolves; }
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

TEST(WorldStep, SteppingFromInsideACallbackDoesNothing) {
    World world;
    Ground(world);
    DynamicBox(world, V(0, 0), FP::Half);
    ThrowingListener listener;
    listener.stepInside = true;
    listener.world = &world;
    world.SetContactListener(&listener);
    EXPECT_NO_THROW(world.Step(kDt, 8, 3));
    // One pre-solve of the one contact: the inner step did not run.
    EXPECT_EQ(listener.preSolves, 1);
    EXPECT_FALSE(world.IsLocked());
}

// Throws at its first call; records whether later calls came from a locked world.
struct FailingOnceFilter : IContactFilter {
    World* world = nullptr;
    int calls = 0;
    std::vector<bool> locked;
    bool ShouldCollide(Fixture*, Fixture*) override {
        if (calls++ == 0) throw std::runtime_error("filter failed");
        locked.push_back(world->IsLocked());
        return true;
    }
};

TEST(WorldStep, AFilterThatThrowsInTheStepLeavesItsPairsToTheStartOfTheNext) {
    World world;
    Ground(world);
    Body* box = DynamicBox(world, V(0, 3), FP::Half);
    RunSteps(world, 1);  // the box and the ground are paired only once it falls near
    FailingOnceFilter filter;
    filter.world = &world;
    world.SetContactFilter(&filter);
    int failed = 0;
    for (int i = 0; i < 120 && filter.locked.empty(); ++i) {
        try {
            world.Step(kDt, 8, 3);
        } catch (const std::runtime_error&) {
            ++failed;
            EXPECT_EQ(WorldFault(world), "");
        }
    }
    EXPECT_EQ(failed, 1);
    // Searched again before the next step locks the world, not after its solve.
    EXPECT_EQ(filter.locked, std::vector<bool>{false});
    RunSteps(world, 120);
    EXPECT_GT(box->GetPosition().Y, FP::Zero);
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
