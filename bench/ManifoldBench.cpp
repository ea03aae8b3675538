/*
 * Times contact generation between pairs of rotated boxes. A seeded generator supplies sizes,
 * centres and angles for 1,024 pairs up front, and one iteration then runs through them all,
 * adding up the contact points found. The points per pair reported at the end show how much of the
 * work was on touching boxes.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "physics/collision/CollisionUtils.h"
#include "physics/collision/PolygonShape.h"

using namespace physics;

namespace {

struct BoxPair {
    PolygonShape A, B;
    Transform XfA, XfB;
};

// Fixed-seed generator so every run measures the same pairs.
struct Lcg {
    std::uint64_t State;
    std::int64_t Next(std::int64_t lo, std::int64_t hi) {
        // Only the high bits are used, because the low bits of such a generator repeat after short
        // periods. The result lies in [lo, hi), and hi must exceed lo or the remainder divides by
        // zero.
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return lo + static_cast<std::int64_t>((State >> 33) % static_cast<std::uint64_t>(hi - lo));
    }
};

// Boxes of 0.25 to 1.5 half extents at random angles, centres within a
// 3 by 3 area, so that most pairs touch.
std::vector<BoxPair> MakePairs(int count) {
    Lcg rng{12345};
    std::vector<BoxPair> pairs(static_cast<std::size_t>(count));
    for (BoxPair& p : pairs) {
        p.A.SetAsBox(FP::FromRaw(rng.Next(16384, 98304)), FP::FromRaw(rng.Next(16384, 98304)));
        p.B.SetAsBox(FP::FromRaw(rng.Next(16384, 98304)), FP::FromRaw(rng.Next(16384, 98304)));
        p.XfA = Transform(FPVector2(FP::FromRaw(rng.Next(-98304, 98304)), FP::FromRaw(rng.Next(-98304, 98304))),
                          FP::FromRaw(rng.Next(0, 411774)));
        p.XfB = Transform(FPVector2(FP::FromRaw(rng.Next(-98304, 98304)), FP::FromRaw(rng.Next(-98304, 98304))),
                          FP::FromRaw(rng.Next(0, 411774)));
    }
    return pairs;
}

void BM_CollidePolygons(benchmark::State& state) {
    const std::vector<BoxPair> pairs = MakePairs(1024);
    Manifold manifold;
    std::int64_t points = 0;
    for (auto _ : state) {
        for (const BoxPair& p : pairs) {
            CollisionUtils::CollidePolygons(manifold, p.A, p.XfA, p.B, p.XfB);
            // One manifold serves all pairs, so its count is read before the next call overwrites
            // it.
            points += manifold.PointCount;
        }
        benchmark::DoNotOptimize(points);
    }
    // An iteration covers 1,024 pairs, so the item rate is per pair while the time column is per
    // pass.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
    state.counters["points/pair"] =
        static_cast<double>(points) / static_cast<double>(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}
BENCHMARK(BM_CollidePolygons);

} // namespace

BENCHMARK_MAIN();
