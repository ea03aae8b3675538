/*
 * Measures building, updating and querying a bounding-box tree holding 10,000 proxies laid out on
 * a 100 by 100 grid. The insert benchmark builds a tree in each iteration, while the move and
 * query benchmarks fill one tree beforehand and time only the work on it. Item counts are in
 * proxies, so the rates of the three can be compared.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "physics/collision/DynamicTree.h"

using namespace physics;

namespace {

constexpr int ProxyCount = 10000;
constexpr int GridSide = 100;

// Unit boxes on a grid with half a unit between them.
AABB GridBox(int i) {
    // Boxes are 1.5 apart from corner to corner: i = 205 gives column 5 and row 2, so the lower
    // corner is (7.5, 3).
    const int x = i % GridSide;
    const int y = i / GridSide;
    const FPVector2 lower(FP(x) + FP(x) / 2, FP(y) + FP(y) / 2);
    return {lower, lower + FPVector2(FP::One, FP::One)};
}

struct Counter final : ITreeQueryCallback {
    int count = 0;
    bool QueryCallback(int) override {
        ++count;
        // True asks the tree to go on; false would end the query at the first hit and hide most of
        // its cost.
        return true;
    }
};

void BM_TreeInsert(benchmark::State& state) {
    for (auto _ : state) {
        // Built inside the loop, so the time includes destroying the tree as well as filling it.
        DynamicTree tree;
        for (int i = 0; i < ProxyCount; ++i) tree.CreateProxy(GridBox(i), nullptr);
        benchmark::DoNotOptimize(tree.GetHeight());
    }
    state.SetItemsProcessed(state.iterations() * ProxyCount);
}
BENCHMARK(BM_TreeInsert)->Unit(benchmark::kMillisecond);

// Every proxy drifts back and forth; the fat boxes absorb most steps and the
// rest re-insert.
void BM_TreeMove(benchmark::State& state) {
    DynamicTree tree;
    std::vector<int> ids;
    std::vector<AABB> boxes;
    for (int i = 0; i < ProxyCount; ++i) {
        boxes.push_back(GridBox(i));
        ids.push_back(tree.CreateProxy(boxes.back(), nullptr));
    }
    const FP speed = FP::FromRaw(3277);  // 0.05 per step
    long step = 0;
    int reinserted = 0;
    for (auto _ : state) {
        // At about 0.05 a step, 40 steps move a box some 2 units along x before dir changes sign.
        const FP dir = (step / 40) % 2 == 0 ? speed : -speed;
        const FPVector2 d(dir, speed / 2);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Odd proxies go the opposite way to even ones, so neighbours change their overlaps
            // instead of moving as one block.
            const FPVector2 di = (i % 2 == 0) ? d : -d;
            boxes[i] = AABB(boxes[i].LowerBound + di, boxes[i].UpperBound + di);
            reinserted += tree.MoveProxy(ids[i], boxes[i], di) ? 1 : 0;
        }
        ++step;
    }
    benchmark::DoNotOptimize(reinserted);
    state.SetItemsProcessed(state.iterations() * ProxyCount);
    state.counters["reinserted/step"] =
        benchmark::Counter(static_cast<double>(reinserted) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TreeMove)->Unit(benchmark::kMillisecond);

// One query per proxy with its own fat box, as a pair update does.
void BM_TreeQuery(benchmark::State& state) {
    DynamicTree tree;
    std::vector<int> ids;
    for (int i = 0; i < ProxyCount; ++i) ids.push_back(tree.CreateProxy(GridBox(i), nullptr));
    Counter counter;
    for (auto _ : state) {
        // The query box belongs to a proxy in the tree, so the count includes each proxy finding
        // itself.
        for (const int id : ids) tree.Query(counter, tree.GetFatAABB(id));
    }
    benchmark::DoNotOptimize(counter.count);
    state.SetItemsProcessed(state.iterations() * ProxyCount);
}
BENCHMARK(BM_TreeQuery)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
