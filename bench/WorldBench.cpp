// Time per step of the reference scenes at 60 Hz (8 velocity, 3 position
// iterations), and the heap allocations a warmed-up step makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void RunScene(benchmark::State& state, scenes::SceneKind kind, int size) {
    auto world = scenes::BuildScene({kind, size});
    for (int i = 0; i < 120; ++i) scenes::StepScene(*world);  // warm up the pools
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
}

void BM_Pyramid20Rows(benchmark::State& state) { RunScene(state, scenes::SceneKind::Pyramid, 20); }
void BM_Pile1000Bodies(benchmark::State& state) { RunScene(state, scenes::SceneKind::Pile, 1000); }

} // namespace

BENCHMARK(BM_Pyramid20Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pile1000Bodies)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
