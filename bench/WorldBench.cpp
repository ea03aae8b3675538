// Time per step of the reference scenes at 60 Hz (8 velocity, 3 position
// iterations, continuous collision on, sleeping off, profiling off), and the heap
// allocations a warmed-up step makes. One benchmark iteration is one step, so
// the time column reads as ms/step.
//
// A world built after others in the same process gets its bodies from a
// fragmented heap and its contacts from pools the earlier worlds filled, and
// runs slower the larger it is: compare sizes one per process, e.g.
//   world_bench --benchmark_filter=Container/5000/ --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "tools/scenes/Scenes.h"

// Counting replacements of the global allocation functions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Five seconds of simulation: the pile has landed and the pools have grown
// to what the scene needs.
constexpr int kWarmUpSteps = 300;
constexpr int kMeasuredSteps = 120;
// The drop: those first five seconds themselves, while bodies fall, meet and
// pair up, from many islands to one.
constexpr int kDropSteps = 300;

// The contact pools and the shared array pools live as long as the process:
// one run of the scene as far as the measurement goes grows them to the
// scene's high-water mark, so the measured steps count only what a step
// itself allocates.
void FillSharedPools(scenes::SceneKind kind, int size, long long steps) {
    static std::set<std::pair<scenes::SceneKind, int>> filled;
    if (!filled.insert({kind, size}).second) return;
    auto world = scenes::BuildScene({kind, size});
    world->SetAllowSleep(false);
    world->IsProfiling = false;
    for (long long i = 0; i < steps; ++i) scenes::StepScene(*world);
}

void RunScene(benchmark::State& state, scenes::SceneKind kind, int size, int warmUpSteps = kWarmUpSteps) {
    FillSharedPools(kind, size, warmUpSteps + static_cast<long long>(state.max_iterations));
    auto world = scenes::BuildScene({kind, size});
    world->SetAllowSleep(false);
    // As a game that does not read the step's timings runs it.
    world->IsProfiling = false;
    for (int i = 0; i < warmUpSteps; ++i) scenes::StepScene(*world);
    const long long before = g_allocations.load();
    long long steps = 0;
    for (auto _ : state) {
        scenes::StepScene(*world);
        ++steps;
    }
    state.counters["allocs/step"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) / static_cast<double>(steps));
    state.counters["bodies"] = world->BodyCount();
    state.counters["contacts"] = world->ContactCount();
    // The highest body centre, to set beside float_engine_bench's.
    physics::FP top = physics::Settings::MinFloat;
    for (auto* node = world->BodyList().First(); node != nullptr; node = node->Next()) {
        const physics::Body* body = node->Value();
        if (body->BodyType() == physics::BodyType::DynamicBody) top = physics::FPMath::Max(top, body->Transform.Position.Y);
    }
    state.counters["top"] = top.AsDouble();
}

void BM_Pyramid20Rows(benchmark::State& state) { RunScene(state, scenes::SceneKind::Pyramid, 20); }
void BM_Container(benchmark::State& state) {
    RunScene(state, scenes::SceneKind::Container, static_cast<int>(state.range(0)));
}
void BM_ContainerDrop(benchmark::State& state) {
    RunScene(state, scenes::SceneKind::Container, static_cast<int>(state.range(0)), 0);
}
// The pile of the determinism tests: a chain container.
void BM_Pile1000Bodies(benchmark::State& state) { RunScene(state, scenes::SceneKind::Pile, 1000); }
// The joints scene: every joint kind, with a chain of this many revolute links.
void BM_Joints(benchmark::State& state) {
    RunScene(state, scenes::SceneKind::Joints, static_cast<int>(state.range(0)));
}

// On a shared machine the fastest repetition is the least disturbed one.
double Fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

} // namespace

BENCHMARK(BM_Pyramid20Rows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4 * kMeasuredSteps)
    ->ComputeStatistics("min", Fastest);
// 1,000 bodies is the reference scene; the others give the growth with size.
BENCHMARK(BM_Container)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kMeasuredSteps)
    ->ComputeStatistics("min", Fastest)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000);
BENCHMARK(BM_ContainerDrop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kDropSteps)
    ->ComputeStatistics("min", Fastest)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000);
BENCHMARK(BM_Pile1000Bodies)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kMeasuredSteps)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_Joints)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4 * kMeasuredSteps)
    ->ComputeStatistics("min", Fastest)
    ->Arg(12)
    ->Arg(200);

BENCHMARK_MAIN();
