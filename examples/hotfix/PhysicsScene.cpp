/*
 * Builds a small world, steps it 120 times and logs where the bodies are along the way. Helper
 * functions create bodies, give them fixtures with a common friction and format positions for the
 * log. At the end the raw coordinates of the three moving bodies are folded into one number, so
 * two runs can be compared by a single log line.
 */
#include "examples/hotfix/PhysicsScene.h"

#include <cstdint>
#include <string>

#include "physics/collision/CircleShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/BodyDef.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/FixtureDef.h"
#include "physics/dynamics/World.h"
#include "platform/engine/Log.h"

namespace vireo {

using fixedpoint::FP;
using fixedpoint::FPVector2;

namespace {

physics::Body* MakeBody(physics::World& world, physics::BodyType type, const FPVector2& position) {
    physics::BodyDef def;
    def.BodyType = type;
    def.Position = position;
    return world.CreateBody(def);
}

void Attach(physics::Body* body, const physics::Shape& shape, FP density) {
    physics::FixtureDef def;
    def.Shape = &shape;
    def.Density = density;
    def.SetFriction(FP::FromRaw(39321)); // 0.6
    body->CreateFixture(def);
}

std::string At(const physics::Body* body) {
    const FPVector2 p = body->GetPosition();
    return "(" + p.X.ToString() + ", " + p.Y.ToString() + ")";
}

} // namespace

void PhysicsScene::Run() {
    physics::World world(FPVector2(FP(0), FP(-10)));
    physics::PolygonShape groundShape;
    // The arguments are half extents: a half height of 1 around a centre at y = -1 puts the
    // ground's top at y = 0.
    groundShape.SetAsBox(FP(20), FP(1));
    Attach(MakeBody(world, physics::BodyType::StaticBody, FPVector2(FP(0), FP(-1))), groundShape, FP(0));

    physics::CircleShape ballShape;
    ballShape.Radius = FP::FromRaw(FP::OneRaw / 2);
    // With a radius of 0.5 and its centre at y = 6, the ball has 5.5 units to fall before it
    // touches the ground.
    physics::Body* ball = MakeBody(world, physics::BodyType::DynamicBody, FPVector2(FP(-3), FP(6)));
    Attach(ball, ballShape, FP(1));

    physics::PolygonShape boxShape;
    boxShape.SetAsBox(FP::FromRaw(FP::OneRaw / 2), FP::FromRaw(FP::OneRaw / 2));
    physics::Body* lower = MakeBody(world, physics::BodyType::DynamicBody, FPVector2(FP(2), FP::FromRaw(FP::OneRaw / 2)));
    // Box centres at 0.5 and 1.5 with half extents of 0.5 make the faces meet exactly at y = 0 and
    // y = 1, so the stack starts at rest without a gap or overlap.
    physics::Body* upper = MakeBody(world, physics::BodyType::DynamicBody, FPVector2(FP(2), FP::FromRaw(3 * FP::OneRaw / 2)));
    Attach(lower, boxShape, FP(1));
    Attach(upper, boxShape, FP(1));
    engine::Log::Info("[Game] physics: a ball at " + At(ball) + " above the ground, two boxes stacked at x = 2");

    // 1092 / 65536 is about 0.01666, slightly under a sixtieth because the raw value is a whole
    // number.
    const FP dt = FP::FromRaw(1092); // 1/60 s
    for (int step = 1; step <= 120; ++step) {
        world.Step(dt, 8, 3);
        if (step % 30 == 0) {
            engine::Log::Info("[Game] physics: step " + std::to_string(step) + ", ball " + At(ball) + ", upper box " +
                              At(upper) + (ball->IsAwake() ? "" : ", ball asleep"));
        }
    }
    // Multiplying after each exclusive-or makes the result depend on order, so changing the order
    // of bodies or coordinates changes the checksum even for an equal state. Unsigned overflow
    // wraps by definition.
    std::uint64_t hash = 1469598103934665603ull;
    for (const physics::Body* body : {ball, lower, upper}) {
        for (const FP value : {body->GetPosition().X, body->GetPosition().Y}) {
            // Raw integers are hashed instead of the printed text, so a difference in the last bit
            // still counts.
            hash ^= static_cast<std::uint64_t>(value.RawValue);
            hash *= 1099511628211ull;
        }
    }
    engine::Log::Info("[Game] physics: 120 steps done, state checksum " + std::to_string(hash));
}

} // namespace vireo
