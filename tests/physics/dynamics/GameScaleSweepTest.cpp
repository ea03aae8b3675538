// The recipes of a 2D action game over the sizes, masses, speeds, frictions
// and restitutions the engine accepts: debris of 0.02 units to bodies and
// grounds of 40,000, bodies of 0.01 kg to the heaviest, 2^20 kg, speeds past
// the per-step clamp and spins of their rims as fast. Nothing may raise
// inside Step, nothing may end up inside the ground, and in the
// checked-arithmetic build no product may leave 64 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DynamicsTestSupport.h"
#include "physics/common/Settings.h"

using namespace dyntest;

namespace {

const FP kDt = FP::FromRaw(1092);  // 1/60 s

enum class Kind { Circle, Box, Triangle };

struct Thrown {
    Kind kind;
    double size;  // radius, half-size or half-extent
    double mass;
    double speed;  // units per second, downward and sideways
    double rim;    // the rim's speed from its spin, as a share of the speed
    double friction, restitution;
};

// Area of one unit of size, so that density = mass / (area · size²).
double UnitArea(Kind kind) {
    switch (kind) {
        case Kind::Circle: return std::acos(-1.0);
        case Kind::Box: return 4;
        case Kind::Triangle: return 2;  // (-1, -1), (1, -1), (0, 1)
    }
    return 1;
}

std::unique_ptr<Shape> MakeShape(Kind kind, double size) {
    const FP s = FP::FromDecimal(size);
    switch (kind) {
        case Kind::Circle: return std::make_unique<CircleShape>(Circle(s));
        case Kind::Box: return std::make_unique<PolygonShape>(Box(s, s));
        case Kind::Triangle: {
            auto triangle = std::make_unique<PolygonShape>();
            const FPVector2 points[] = {FPVector2(-s, -s), FPVector2(s, -s), FPVector2(FP::Zero, s)};
            triangle->Set(points, 3);
            return triangle;
        }
    }
    return nullptr;
}

std::string Describe(const Thrown& t) {
    const char* names[] = {"circle", "box", "triangle"};
    return std::string(names[static_cast<int>(t.kind)]) + " size " + std::to_string(t.size) + " mass " +
           std::to_string(t.mass) + " speed " + std::to_string(t.speed) + " rim " + std::to_string(t.rim) + " friction " + std::to_string(t.friction) +
           " restitution " + std::to_string(t.restitution);
}

// The inertia of a body of the given kind, size and mass about its centre.
double Inertia(Kind kind, double size, double mass) {
    switch (kind) {
        case Kind::Circle: return mass * size * size / 2;
        case Kind::Box: return mass * size * size * 2 / 3;
        case Kind::Triangle: return mass * size * size * 0.39;  // (-1, -1), (1, -1), (0, 1): 7/18
    }
    return 0;
}

// Throws the body at an 80,000-unit ground (three edges, or three box slabs,
// each 40,000 or less) with a resting partner of another size beside the
// landing point, for two seconds.
void Throw(const Thrown& t, bool slab, double partnerSize) {
    SCOPED_TRACE(Describe(t) + (slab ? " onto a slab" : " onto an edge") + " partner " + std::to_string(partnerSize));
    World world;
    Body* ground = MakeBody(world, BodyType::StaticBody);
    for (const int middle : {-30000, 0, 30000}) {
        const FP half(middle == 0 ? 20000 : 10000);
        const FP x(middle);
        FixtureDef groundDef;
        PolygonShape slabShape;
        EdgeShape edge = Edge(FPVector2(x - half, FP::Zero), FPVector2(x + half, FP::Zero));
        if (slab) {
            slabShape.SetAsBox(half, FP(10), FPVector2(x, FP(-10)), FP::Zero);
            groundDef.Shape = &slabShape;
        } else {
            groundDef.Shape = &edge;
        }
        groundDef.SetFriction(FP::FromDecimal(t.friction));
        groundDef.Restitution = FP::FromDecimal(t.restitution);
        ground->CreateFixture(groundDef);
    }

    const double height = 2 * t.size + 1;
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    const double landing = t.size <= 2000 ? 35000 : 0;
    def.Position = FPVector2(FP::FromDecimal(landing), FP::FromDecimal(height));
    def.LinearVelocity = FPVector2(FP::FromDecimal(t.speed / 3), FP::FromDecimal(-t.speed));
    Body* body = world.CreateBody(def);
    const std::unique_ptr<Shape> shape = MakeShape(t.kind, t.size);
    FixtureDef fixture;
    fixture.Shape = shape.get();
    fixture.Density = FP::FromDecimal(t.mass / (UnitArea(t.kind) * t.size * t.size));
    fixture.SetFriction(FP::FromDecimal(t.friction));
    fixture.Restitution = FP::FromDecimal(t.restitution);
    body->CreateFixture(fixture);
    // Spun so that its rim moves at a share of the body's (clamped) speed, at
    // most at half the rotation clamp's 94 rad/s: a small body struck by a
    // high friction at both clamps pivots faster than the clamp lets it
    // turn, and its corner passes a thin edge (see the README).
    body->SetAngularVelocity(FP::FromDecimal(std::min(47.0, t.rim * std::min(t.speed, 600.0) / t.size)));

    def.Position = FPVector2(FP::FromDecimal(landing + t.size + partnerSize + 0.5), FP::FromDecimal(partnerSize + 0.05));
    def.LinearVelocity = FPVector2::Zero;
    def.AngularVelocity = FP::Zero;
    Body* partner = world.CreateBody(def);
    const PolygonShape partnerShape = Box(FP::FromDecimal(partnerSize), FP::FromDecimal(partnerSize));
    Attach(partner, partnerShape, FP::One);

    for (int i = 0; i < 120; ++i) {
        world.Step(kDt, 8, 3);
        // The lowest point of each body stays above the ground's surface,
        // less a few slops of penetration.
        for (const Body* b : {body, partner}) {
            const AABB box = b->FixtureList().front()->GetAABB(0);
            const double size = b == body ? t.size : partnerSize;
            ASSERT_GT(box.LowerBound.Y.AsDouble(), -0.05 - 0.01 * size) << "step " << i;
        }
    }
}

} // namespace

TEST(GameScaleSweep, BodiesOfEverySizeMassAndSpeedLandOnLongGrounds) {
    const double sizes[] = {0.02, 0.1, 1, 10, 200, 2000, 20000};
    const double masses[] = {0.01, 1, 100, 10000, 100000, 1048576};
    const double speeds[] = {0, 30, 600, 5000};  // 600 is the 10-unit clamp at 60 Hz
    const double frictions[] = {0, 0.6, 5000, 1000000};
    const double restitutions[] = {0, 1};
    const Kind kinds[] = {Kind::Circle, Kind::Box, Kind::Triangle};
    int n = 0;
    for (const double size : sizes) {
        for (const double mass : masses) {
            // A density of a few raw units is no body; a 40,000-unit body of
            // 100,000 kg has 4.
            const double density = mass / (4 * size * size);
            if (density < 0.00005 || density > 300000) continue;
            for (const double speed : speeds) {
                for (const Kind kind : kinds) {
                    // Beyond 2^47 kg m² an inertia is refused at creation.
                    if (Inertia(kind, size, mass) > 1.4e14) continue;
                    for (const double rim : {1.0 / 3, 1.0}) {
                        for (const double friction : frictions) {
                            for (const double restitution : restitutions) {
                                const double partner = sizes[n % 4];
                                Throw(Thrown{kind, size, mass, speed, rim, friction, restitution}, n % 2 == 1,
                                      partner);
                                ++n;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(n, 4800);
}

TEST(GameScaleSweep, TheLargestShapesCollideWithoutLeavingTheRange) {
    // Two 40,000-unit slabs, one dynamic and light, dropped on a static one,
    // and the smallest debris between them.
    World world;
    Body* ground = MakeBody(world, BodyType::StaticBody);
    Attach(ground, Box(FP(20000), FP(10)));
    Body* slab = MakeBody(world, BodyType::DynamicBody, FPVector2(FP(100), FP(25)));
    slab->SetTransform(slab->GetPosition(), FP::FromDecimal(0.001));
    Attach(slab, Box(FP(20000), FP(2)), FP::FromDecimal(0.0001));  // 32,000 kg
    std::vector<Body*> debris;
    for (int i = 0; i < 20; ++i) {
        Body* d = MakeBody(world, BodyType::DynamicBody, FPVector2(FP(i * 1000 - 10000), FP(12)));
        Attach(d, Circle(FP::FromDecimal(0.02)), FP::One);
        debris.push_back(d);
    }
    for (int i = 0; i < 180; ++i) world.Step(kDt, 8, 3);
    EXPECT_GT(slab->GetPosition().Y.AsDouble(), 11);
    for (const Body* d : debris) EXPECT_GT(d->GetPosition().Y.AsDouble(), 9.9);
}
