// Measures whether resting scenes come to rest, at 60 Hz:
//   rest_report [creep|pile|cantilever|pendulum|slope] ...   (default: all)
// creep:      a box and a circle on flat ground, sleeping off, over 60 s
// pile:       the 300-body pile scene: awake bodies, sleep time, drift 30..60 s
// cantilever: five 1 x 0.25 boxes welded end to end from a wall
// pendulum:   a bob of inertia 0.001 on a revolute and on a distance joint
// slope:      slide acceleration on 30 degrees against g(sin - mu cos)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "physics/collision/CircleShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/World.h"
#include "physics/joints/DistanceJointDef.h"
#include "physics/joints/RevoluteJointDef.h"
#include "physics/joints/WeldJointDef.h"
#include "tools/scenes/Scenes.h"

using namespace physics;

namespace {

// One whole unit of FP is raw 65536, as the 30 degree constant in Slope bears out, so this step is
// 1092 / 65536 = 0.016663 s, a little under 1/60 s. Printed times count 60 steps as a second,
// while the period and acceleration below multiply by this exact step.
const FP kDt = FP::FromRaw(1092);
constexpr int kPerSecond = 60;

double D(FP v) { return v.AsDouble(); }

// The new body has no fixture, so it has no shape until Attach gives it one. The angle is in
// radians and turns the body about its position.
Body* Make(World& world, BodyType type, const FPVector2& position, FP angle = FP::Zero) {
    BodyDef def;
    def.BodyType = type;
    def.Position = position;
    def.Angle = angle;
    return world.CreateBody(def);
}

// The definition holds only the address of the shape, so the shape has to outlive the
// CreateFixture call.
void Attach(Body* body, const Shape& shape, FP density, FP friction) {
    FixtureDef def;
    def.Shape = &shape;
    def.Density = density;
    def.SetFriction(friction);
    body->CreateFixture(def);
}

// The edge runs 40 units each way through the body's origin, so a tilted ground still passes
// through (0, 0) and its surface points along the rotated x axis. Slope relies on that to place
// its box.
void Ground(World& world, FP angle, FP friction) {
    Body* ground = Make(world, BodyType::StaticBody, FPVector2::Zero, angle);
    EdgeShape edge;
    edge.SetTwoSided({FP(-40), FP::Zero}, {FP(40), FP::Zero});
    Attach(ground, edge, FP::Zero, friction);
}

// Each shape gets its own world, so the two runs can't disturb each other. The body starts with
// its centre at height 1 and its lowest point 0.5 above the ground, and falls that distance first.
void Creep() {
    for (const bool circle : {false, true}) {
        World world;
        // A sleeping body is no longer moved by the solver, which would hide the slow creep
        // measured here.
        world.SetAllowSleep(false);
        Ground(world, FP::Zero, FP::FromDecimal(0.6));
        Body* body = Make(world, BodyType::DynamicBody, {FP::Zero, FP::One});
        PolygonShape box;
        box.SetAsBox(FP::Half, FP::Half);
        CircleShape ball;
        ball.Radius = FP::Half;
        // The cast gives both branches the common type const Shape&; a circle and a polygon have
        // none of their own.
        Attach(body, circle ? static_cast<const Shape&>(ball) : box, FP::One, FP::FromDecimal(0.6));
        // One second of steps lets the fall and the landing die out before the reference position
        // is taken, so they don't count as creep.
        for (int i = 0; i < kPerSecond; ++i) world.Step(kDt, 8, 3);
        const FPVector2 p0 = body->GetPosition();
        const FP a0 = body->GetAngle();
        for (int i = 0; i < 60 * kPerSecond; ++i) world.Step(kDt, 8, 3);
        std::printf("creep %-6s over 60 s: dx %+.6f  dy %+.6f  turned %+.6f rad\n", circle ? "circle" : "box",
                    D(body->GetPosition().X - p0.X), D(body->GetPosition().Y - p0.Y), D(body->GetAngle() - a0));
    }
}

// The bodies are gathered once, static ones left out, and at30 is filled in the same order, so one
// index means the same body in both vectors.
void Pile() {
    auto world = scenes::BuildPile(300);
    std::vector<Body*> bodies;
    for (auto* node = world->BodyList().First(); node != nullptr; node = node->Next()) {
        if (node->Value()->BodyType() == BodyType::DynamicBody) bodies.push_back(node->Value());
    }
    std::vector<FPVector2> at30;
    int allAsleep = -1;
    for (int step = 1; step <= 120 * kPerSecond; ++step) {
        scenes::StepScene(*world);
        const int awake = scenes::AwakeBodyCount(*world);
        // Keeps the first step with no body awake. It isn't reset if something wakes later, and -1
        // stands for never.
        if (awake == 0 && allAsleep < 0) allAsleep = step;
        if (step % (10 * kPerSecond) == 0) std::printf("pile t=%3ds awake %d\n", step / kPerSecond, awake);
        // This has to come before the drift report, which reads at30 at steps 3600 and 7200; the
        // snapshot is taken at step 1800.
        if (step == 30 * kPerSecond) {
            for (const Body* b : bodies) at30.push_back(b->GetPosition());
        }
        if (step == 60 * kPerSecond || step == 120 * kPerSecond) {
            double largest = 0, meanDx = 0;
            int over001 = 0, over005 = 0;
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                // This is net displacement since 30 s, not path length: a body that moves away and
                // comes back counts as still.
                const FPVector2 d = bodies[i]->GetPosition() - at30[i];
                const double length = std::hypot(D(d.X), D(d.Y));
                largest = std::max(largest, length);
                over001 += length > 0.01 ? 1 : 0;
                over005 += length > 0.05 ? 1 : 0;
                // The sign is kept, so jitter in both directions cancels and a common sideways
                // drift of the pile remains.
                meanDx += D(d.X);
            }
            std::printf("pile 30..%ds: largest drift %.4f, %d bodies over 0.01, %d over 0.05, mean dx %+.4f\n",
                        step / kPerSecond, largest, over001, over005, meanDx / static_cast<double>(bodies.size()));
        }
    }
    if (allAsleep < 0) {
        std::printf("pile never all asleep in 120 s\n");
    } else {
        std::printf("pile all asleep at %.2f s\n", allAsleep / static_cast<double>(kPerSecond));
    }
}

// Box i covers x from i to i + 1 at height 5 and is welded at its left end, (i, 5), to the box
// before it. The first weld holds to a static body without a fixture, which serves as the wall.
// After the loop, tip is the outermost box.
void Cantilever(int velocityIterations, int positionIterations) {
    World world;
    Body* previous = Make(world, BodyType::StaticBody, FPVector2::Zero);
    PolygonShape piece;
    piece.SetAsBox(FP::Half, FP::FromDecimal(0.125));
    Body* tip = nullptr;
    for (int i = 0; i < 5; ++i) {
        tip = Make(world, BodyType::DynamicBody, {FP(i) + FP::Half, FP(5)});
        Attach(tip, piece, FP::One, FP::FromDecimal(0.6));
        joints::WeldJointDef def;
        const FPVector2 anchor(FP(i), FP(5));
        def.Initialize(previous, tip, anchor);
        world.CreateJoint(&def);
        previous = tip;
    }
    // This is the middle of the box's right end in its own coordinates. It starts at world (5, 5),
    // so subtracting 5 from its height gives the sag, negative when it hangs down.
    const FPVector2 end(FP::Half, FP::Zero);
    std::printf("cantilever %d/%d tip:", velocityIterations, positionIterations);
    FP at10 = FP::Zero;
    int asleep = -1;
    for (int step = 1; step <= 20 * kPerSecond; ++step) {
        world.Step(kDt, velocityIterations, positionIterations);
        const FP y = tip->GetWorldPoint(end).Y - FP(5);
        if (asleep < 0 && !tip->IsAwake()) asleep = step;
        for (const int second : {1, 3, 8, 10, 20}) {
            if (step == second * kPerSecond) std::printf("  %ds %+.4f", second, D(y));
        }
        if (step == 10 * kPerSecond) at10 = y;
        // The difference between two moments shows whether the beam still sinks after 10 s, even
        // where the sag itself is large.
        if (step == 20 * kPerSecond) std::printf("  (10..20 s moved %.4f)", D(FPMath::Abs(y - at10)));
    }
    if (asleep < 0) {
        std::printf("  never asleep\n");
    } else {
        std::printf("  asleep at %.2f s\n", asleep / static_cast<double>(kPerSecond));
    }
}

void Pendulum() {
    for (const bool revolute : {true, false}) {
        World world;
        Body* pivot = Make(world, BodyType::StaticBody, FPVector2::Zero);
        const Rotation start(FP::FromDecimal(0.1));
        // The bob starts 0.1 rad from the vertical at about (0.0998, -0.9950), on the right, which
        // is why the flag for the side starts as true.
        const FPVector2 at(start.Sin, -start.Cos);  // one unit below the pivot
        Body* bob = Make(world, BodyType::DynamicBody, at);
        // The bob has no fixture to derive a mass from, so mass 1 and the small inertia are set
        // directly.
        bob->SetMassData(MassData{FP::One, FPVector2::Zero, FP::FromDecimal(0.001)});
        if (revolute) {
            joints::RevoluteJointDef def;
            def.Initialize(pivot, bob, FPVector2::Zero);
            world.CreateJoint(&def);
        } else {
            joints::DistanceJointDef def;
            def.Initialize(pivot, bob, FPVector2::Zero, at);
            world.CreateJoint(&def);
        }
        double first = 0, last = 0;
        int crossings = 0, firstCrossing = 0, lastCrossing = 0;
        bool right = true;
        for (int step = 1; step <= 30 * kPerSecond; ++step) {
            world.Step(kDt, 8, 3);
            const FPVector2 p = bob->GetPosition();
            const double angle = std::fabs(std::atan2(D(p.X), -D(p.Y)));
            // Two seconds hold about one full swing, so this maximum is the starting amplitude.
            // Set against the maximum of the last 5 s, it shows how much swing the joint loses or
            // gains.
            if (step <= 2 * kPerSecond) first = std::max(first, angle);
            if (step > 25 * kPerSecond) last = std::max(last, angle);
            if ((p.X > FP::Zero) != right) {
                right = !right;
                if (crossings++ == 0) firstCrossing = step;
                lastCrossing = step;
            }
        }
        // Neighbouring crossings of the vertical are half a period apart, so n crossings span n -
        // 1 halves, and at least two are needed. Crossings at steps 30, 90 and 150 give 2 * 120 /
        // 2 = 120 steps, or 1.9995 s.
        const double period = 2.0 * (lastCrossing - firstCrossing) / (crossings - 1) * D(kDt);
        // Small-swing period of a unit mass at distance 1 with the inertia added, under gravity
        // 10: about 1.988 s.
        const double physical = 2 * M_PI * std::sqrt((1 + 0.001) / 10.0);
        std::printf("pendulum %-8s swing %.4f rad (first 2 s) -> %.4f rad (last 5 s); period %.4f s, physical %.4f s\n",
                    revolute ? "revolute" : "distance", first, last, period, physical);
    }
}

void Slope(int velocityIterations) {
    const FP angle = FP::FromRaw(34315);  // 30 degrees
    const Rotation r(angle);
    std::printf("slope, %d velocity iterations, error against g(sin - mu cos):\n", velocityIterations);
    // Every value stays below tan 30 = 0.577, where friction would hold the box. The expected
    // acceleration is therefore above zero and can be divided by.
    for (const double mu : {0.0, 0.2, 0.4, 0.5, 0.55}) {
        std::printf("  mu %.2f:", mu);
        // The box has an area of 0.25, so the masses are 0.25 and 25. The Coulomb result doesn't
        // depend on mass, so a difference between the columns comes from the simulation.
        for (const FP density : {FP::One, FP(100)}) {
            World world;
            world.SetAllowSleep(false);
            Ground(world, angle, FP::FromDecimal(mu));
            const FP half = FP::FromDecimal(0.25);
            // The box starts 30 units up the slope, its underside about 0.02 off the surface. Even
            // without friction it slides some 15.6 units in the 150 steps, so it stays on the
            // edge.
            const FPVector2 position = r.GetXAxis() * FP(30) + r.GetYAxis() * (half + FP::FromRaw(1308));
            Body* box = Make(world, BodyType::DynamicBody, position, angle);
            PolygonShape shape;
            shape.SetAsBox(half, half);
            Attach(box, shape, density, FP::FromDecimal(mu));
            for (int i = 0; i < 30; ++i) world.Step(kDt, velocityIterations, 3);
            const FP v0 = FPVector2::Dot(box->LinearVelocity, r.GetXAxis());
            for (int i = 0; i < 120; ++i) world.Step(kDt, velocityIterations, 3);
            const FP v1 = FPVector2::Dot(box->LinearVelocity, r.GetXAxis());
            // The x axis points uphill and the box slides down, so v0 - v1 is positive. The 30
            // steps before v0 keep the landing out of the average.
            const double a = D(v0 - v1) / (120 * D(kDt));
            // The coefficient goes through FP here too, so that its rounding isn't counted as a
            // solver error. For 0.2 this gives 10 * (0.5 - 0.1732) = 3.27.
            const double coulomb = 10 * (D(r.Sin) - D(FP::FromDecimal(mu)) * D(r.Cos));
            std::printf("  %5.2f kg %+6.2f%%", D(box->Mass()), 100 * (a - coulomb) / coulomb);
        }
        std::printf("\n");
    }
}

} // namespace

// Arguments only select reports; the order is fixed by the code, so "pile creep" still runs creep
// first. A name that matches no report is ignored.
int main(int argc, char** argv) {
    std::vector<std::string> what(argv + 1, argv + argc);
    const auto wants = [&](const char* name) {
        return what.empty() || std::find(what.begin(), what.end(), name) != what.end();
    };
    if (wants("creep")) Creep();
    if (wants("cantilever")) {
        // The second run has far more iterations, so the difference between the lines shows how
        // much of the sag is down to the solver not converging.
        Cantilever(8, 3);
        Cantilever(50, 30);
    }
    if (wants("pendulum")) Pendulum();
    if (wants("slope")) {
        Slope(8);
        Slope(30);
    }
    if (wants("pile")) Pile();
    return 0;
}
