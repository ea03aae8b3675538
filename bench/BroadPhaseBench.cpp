/*
 * Times one round of box moves followed by a single pair search over a grid of 2,000 proxies.
 * Boxes and proxy ids sit in parallel vectors, so index i names the same box in both. An untimed
 * pair update after creation absorbs the pairs of the starting layout, leaving the timed loop with
 * the work caused by movement.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "physics/collision/BroadPhase.h"

using namespace physics;

namespace {

constexpr int MovingCount = 2000;
constexpr int GridSide = 50;

struct PairCounter final : IAddPairCallback {
    long pairs = 0;
    void AddPairCallback(void*, void*) override { ++pairs; }
};

// 2,000 unit boxes, a quarter unit apart, all moving every step far enough to
// leave their fat boxes, then one pair update.
void BM_BroadPhaseUpdatePairs(benchmark::State& state) {
    BroadPhase broadPhase;
    std::vector<int> ids;
    std::vector<AABB> boxes;
    for (int i = 0; i < MovingCount; ++i) {
        const int x = i % GridSide;
        const int y = i / GridSide;
        const FPVector2 lower(FP(x) + FP(x) / 4, FP(y) + FP(y) / 4);
        boxes.emplace_back(lower, lower + FPVector2(FP::One, FP::One));
        ids.push_back(broadPhase.CreateProxy(boxes.back(), nullptr));
    }
    PairCounter counter;
    broadPhase.UpdatePairs(counter);

    const FP speed = FP::FromRaw(16384);  // 0.25 per step
    long step = 0;
    for (auto _ : state) {
        // The direction flips after 8 steps: 8 moves of 0.25 carry a box 2 units out, the next 8
        // bring it back, so the grid never drifts apart in a long run.
        const FP dir = (step / 8) % 2 == 0 ? speed : -speed;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const FPVector2 d = (i % 2 == 0) ? FPVector2(dir, FP::Zero) : FPVector2(FP::Zero, dir);
            boxes[i] = AABB(boxes[i].LowerBound + d, boxes[i].UpperBound + d);
            broadPhase.MoveProxy(ids[i], boxes[i], d);
        }
        broadPhase.UpdatePairs(counter);
        ++step;
    }
    benchmark::DoNotOptimize(counter.pairs);
    state.SetItemsProcessed(state.iterations() * MovingCount);
    // The update before the loop also added to the count, hence iterations plus one as the
    // divisor.
    state.counters["pairs/step"] =
        benchmark::Counter(static_cast<double>(counter.pairs) / static_cast<double>(state.iterations() + 1));
}
BENCHMARK(BM_BroadPhaseUpdatePairs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
