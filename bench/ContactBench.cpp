// Contact churn through the pools and one narrow-phase pass over resting pairs.
#include <benchmark/benchmark.h>

#include "physics/collision/CircleShape.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/World.h"

using namespace physics;

namespace {

// A row of overlapping unit circles on dynamic bodies: n − 1 touching pairs.
void BuildRow(World& world, int n) {
    CircleShape circle;
    circle.Radius = FP::One;
    for (int i = 0; i < n; ++i) {
        BodyDef def;
        def.BodyType = BodyType::DynamicBody;
        def.Position = FPVector2(FP(3 * i) / 2, FP::Zero);
        world.CreateBody(def)->CreateFixture(&circle, FP::One);
    }
    world.ContactManager()->FindNewContacts();
}

void BM_CollideRestingPairs(benchmark::State& state) {
    World world;
    BuildRow(world, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        world.ContactManager()->Collide();
        benchmark::ClobberMemory();
    }
    state.counters["contacts"] = world.ContactCount();
}
BENCHMARK(BM_CollideRestingPairs)->Arg(64)->Arg(1024);

void BM_ContactChurn(benchmark::State& state) {
    World world;
    BuildRow(world, static_cast<int>(state.range(0)));
    ContactManager& manager = *world.ContactManager();
    for (auto _ : state) {
        // Destroy every contact, then let the broad phase pair the row again.
        while (manager.ContactList().First() != nullptr) manager.Destroy(manager.ContactList().First()->Value());
        for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
            for (const auto& fixture : node->Value()->FixtureList()) fixture->Refilter();
        }
        manager.FindNewContacts();
    }
    state.counters["contacts"] = world.ContactCount();
}
BENCHMARK(BM_ContactChurn)->Arg(64)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
