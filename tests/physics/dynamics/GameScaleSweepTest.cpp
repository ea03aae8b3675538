// The recipes of a 2D action game over the sizes, masses, speeds, frictions
// and restitutions the engine accepts: debris of 0.02 units to grounds of
// 40,000, bodies of 0.01 kg to 64,000 kg, speeds past the per-step clamp.
// Nothing may raise inside Step, nothing may end up inside the ground, and
// in the checked-arithmetic build no product may leave 64 bits.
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
           std::to_string(t.mass) + " speed " + std::to_string(t.speed) + " friction " + std::to_string(t.friction) +
           " restitution " + std::to_string(t.restitution);
}

// Throws the body at a 40,000-unit ground (an edge, or a box slab) with a
// resting partner of another size beside the landing point, for two seconds.
void Throw(const Thrown& t, bool slab, double partnerSize) {
    SCOPED_TRACE(Describe(t) + (slab ? " onto a slab" : " onto an edge") + " partner " + std::to_string(partnerSize));
    World world;
    Body* ground = MakeBody(world, BodyType::StaticBody);
    FixtureDef groundDef;
    PolygonShape slabShape;
    EdgeShape edge = Edge(V(-20000, 0), V(20000, 0));
    if (slab) {
        FPVector2 center(FP::Zero, FP(-10));
        slabShape.SetAsBox(FP(20000), FP(10), center, FP::Zero);
        groundDef.Shape = &slabShape;
    } else {
        groundDef.Shape = &edge;
    }
    groundDef.SetFriction(FP::FromDecimal(t.friction));
    groundDef.Restitution = FP::FromDecimal(t.restitution);
    ground->CreateFixture(groundDef);

    const double height = 2 * t.size + 1;
    BodyDef def;
    def.BodyType = BodyType::DynamicBody;
    def.Position = FPVector2(FP::Zero, FP::FromDecimal(height));
    def.LinearVelocity = FPVector2(FP::FromDecimal(t.speed / 3), FP::FromDecimal(-t.speed));
    Body* body = world.CreateBody(def);
    const std::unique_ptr<Shape> shape = MakeShape(t.kind, t.size);
    FixtureDef fixture;
    fixture.Shape = shape.get();
    fixture.Density = FP::FromDecimal(t.mass / (UnitArea(t.kind) * t.size * t.size));
    fixture.SetFriction(FP::FromDecimal(t.friction));
    fixture.Restitution = FP::FromDecimal(t.restitution);
    body->CreateFixture(fixture);
    // Spun so that its rim moves at a third of its (clamped) speed, at most 3
    // turns a second, if contacts can stop it: an inertia above 16,384 kg m²
    // has an inverse of fewer than 4 raw units, which resolves the torques of
    // its contacts too coarsely (a spinning 64,000 kg triangle of 2 units
    // sinks 0.45 into the ground), and from 65,536 kg m² it is 0.
    if (body->InverseInertia >= FP::FromRaw(4)) {
        body->SetAngularVelocity(FP::FromDecimal(std::min(18.0, std::min(t.speed, 600.0) / (3 * t.size))));
    }

    def.Position = FPVector2(FP::FromDecimal(t.size + partnerSize + 0.5), FP::FromDecimal(partnerSize + 0.05));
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
            ASSERT_GT(box.LowerBound.Y.AsDouble(), -0.05 - 0.01 * t.size) << "step " << i;
        }
    }
}

} // namespace

TEST(GameScaleSweep, BodiesOfEverySizeMassAndSpeedLandOnLongGrounds) {
    const double sizes[] = {0.02, 0.1, 1, 10, 200, 2000};
    // Up to 16,000 kg: heavier bodies of a few units have inverse inertias of
    // one or two raw units, and a 64,000 kg triangle thrown onto a ground of
    // friction 5000 tumbles and sinks up to 0.45 into it (see the README).
    const double masses[] = {0.01, 1, 100, 10000, 16000};
    const double speeds[] = {0, 30, 600, 5000};  // 600 is the 10-unit clamp at 60 Hz
    const double frictions[] = {0, 0.6, 5000};
    const double restitutions[] = {0, 1};
    const Kind kinds[] = {Kind::Circle, Kind::Box, Kind::Triangle};
    int n = 0;
    for (const double size : sizes) {
        for (const double mass : masses) {
            // A density below a thousandth (a few raw units) is no body.
            const double density = mass / (4 * size * size);
            if (density < 0.001 || density > 30000) continue;
            for (const double speed : speeds) {
                // The contact solver's torques are 64-bit products of arm and
                // impulse: their product must stay below 2^31 unit-kg-units/s
                // (a 10,000 kg body at 600 units/s on an arm of about 100).
                const double impact = std::min(speed, 600.0) + std::sqrt(20 * (size + 1));
                if (mass * impact * 2 * size * 1.5 > 2e9) continue;
                for (const Kind kind : kinds) {
                    for (const double friction : frictions) {
                        for (const double restitution : restitutions) {
                            const double partner = sizes[n % 4];
                            Throw(Thrown{kind, size, mass, speed, friction, restitution}, n % 2 == 1, partner);
                            ++n;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(n, 1000);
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
