/*
 * Times closest-point and time-of-impact queries on shapes built before the clock starts. The
 * distance benchmarks turn shapes into proxies, pair them with transforms and cycle through the
 * resulting table one query per iteration, either with a zeroed cache or with one kept per pair.
 * The impact benchmark does the same with sweeps in place of fixed transforms. Fixed seeds and a
 * settled order of draws keep the tables comparable from run to run.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "physics/collision/DistanceAlgorithm.h"
#include "physics/collision/PolygonShape.h"
#include "physics/collision/TimeOfImpact.h"
#include "platform/corelib/Exceptions.h"

using namespace physics;

namespace {
// Raw values in [lo, hi) units, from a fixed seed so every run measures the same work.
FP Uniform(std::mt19937& rng, int lo, int hi) {
    std::uniform_int_distribution<std::int64_t> dist(std::int64_t{lo} * 65536, std::int64_t{hi} * 65536);
    return FP::FromRaw(dist(rng));
}

// Drawn in a fixed order (argument evaluation order is unspecified).
FPVector2 RandomPoint(std::mt19937& rng, int lo, int hi) {
    const FP x = Uniform(rng, lo, hi);
    const FP y = Uniform(rng, lo, hi);
    return {x, y};
}

DistanceProxy RandomPolygon(std::mt19937& rng) {
    // Repeats until a point set is accepted. A rejected set makes Set throw, and since the
    // generator has already moved on, the next attempt works with eight different points.
    for (;;) {
        std::vector<FPVector2> points;
        for (int i = 0; i < 8; ++i) points.push_back(RandomPoint(rng, -1, 1));
        PolygonShape polygon;
        try {
            polygon.Set(points);
        } catch (const corelib::Exception&) {
            continue;
        }
        DistanceProxy proxy;
        proxy.Set(&polygon, 0);
        return proxy;
    }
}

std::vector<DistanceInput> RandomPairs(int n) {
    std::mt19937 rng(12345);
    std::vector<DistanceInput> pairs;
    for (int i = 0; i < n; ++i) {
        DistanceInput input;
        input.ProxyA = RandomPolygon(rng);
        input.ProxyB = RandomPolygon(rng);
        // The position is drawn in its own statement because the angle comes from the same
        // generator. Drawn inside one call, the two could swap their places in the sequence from
        // compiler to compiler.
        const FPVector2 positionA = RandomPoint(rng, -2, 2);
        input.TransformA = Transform(positionA, Uniform(rng, -3, 3));
        const FPVector2 positionB = RandomPoint(rng, -2, 2);
        input.TransformB = Transform(positionB, Uniform(rng, -3, 3));
        input.UseRadii = true;
        pairs.push_back(input);
    }
    return pairs;
}

// Each pair in turn, without a cache from an earlier call.
void RunCold(benchmark::State& state, const std::vector<DistanceInput>& pairs) {
    std::size_t i = 0;
    for (auto _ : state) {
        // A new zeroed cache per call keeps the previous pair's result from giving this query a
        // head start.
        SimplexCache cache{};
        DistanceOutput output;
        DistanceAlgorithm::Distance(output, cache, pairs[i], nullptr);
        benchmark::DoNotOptimize(output);
        i = (i + 1) % pairs.size();
    }
}

void BM_DistanceRandomPolygons(benchmark::State& state) {
    const std::vector<DistanceInput> pairs = RandomPairs(256);
    RunCold(state, pairs);
}
BENCHMARK(BM_DistanceRandomPolygons);

// Warm-started: each pair keeps its cache from the previous round.
void BM_DistanceRandomPolygonsWarm(benchmark::State& state) {
    const std::vector<DistanceInput> pairs = RandomPairs(256);
    // One cache per pair, at the same index. They start zeroed, so the first 256 iterations are
    // cold and warm starts begin with the second round.
    std::vector<SimplexCache> caches(pairs.size());
    std::size_t i = 0;
    for (auto _ : state) {
        DistanceOutput output;
        DistanceAlgorithm::Distance(output, caches[i], pairs[i], nullptr);
        benchmark::DoNotOptimize(output);
        i = (i + 1) % pairs.size();
    }
}
BENCHMARK(BM_DistanceRandomPolygonsWarm);

// Circles near edges of 10 to 1000 units: two-vertex simplexes, whose
// witness points come from the segment parameter.
void BM_DistanceCirclesToLongEdges(benchmark::State& state) {
    std::mt19937 rng(4242);
    std::vector<DistanceInput> pairs;
    for (int i = 0; i < 256; ++i) {
        // With i % 7 = 0 the half length is 5 and the edge 10 long; with i % 7 = 6 it is 5 * 64 =
        // 320 and the edge 640 long.
        const int half = 5 << (i % 7);  // 5 to 320
        const std::vector<FPVector2> ends = {FPVector2(FP(-half), FP::Zero), FPVector2(FP(half), FP::Zero)};
        const std::vector<FPVector2> centre = {FPVector2::Zero};
        DistanceInput input;
        input.ProxyA.Set(ends, 2, Settings::PolygonRadius);
        // A circle is a single vertex with a radius, here 0.25. As the centre is placed at least 1
        // above the edge, the shapes stay apart and the query has a real gap to measure.
        input.ProxyB.Set(centre, 1, FP::FromRaw(16384));
        input.TransformA = Transform(FPVector2::Zero, FP::Zero);
        input.TransformB = Transform(FPVector2(Uniform(rng, -half, half), Uniform(rng, 1, 3)), FP::Zero);
        input.UseRadii = true;
        pairs.push_back(input);
    }
    RunCold(state, pairs);
}
BENCHMARK(BM_DistanceCirclesToLongEdges);

void BM_TimeOfImpactFastBoxes(benchmark::State& state) {
    std::mt19937 rng(777);
    PolygonShape wall;
    wall.SetAsBox(FP(1), FP(4));
    PolygonShape bullet;
    bullet.SetAsBox(FP::FromRaw(16384), FP::FromRaw(8192));
    std::vector<ToiInput> inputs;
    for (int i = 0; i < 128; ++i) {
        ToiInput input;
        input.ProxyA.Set(&wall, 0);
        input.ProxyB.Set(&bullet, 0);
        // Equal start and end centres keep the wall from travelling, so the relative motion comes
        // from the bullet.
        input.SweepA.C0 = input.SweepA.C = FPVector2::Zero;
        // Crosses the wall within one step, spinning.
        const FP x0 = Uniform(rng, -12, -4);
        input.SweepB.C0 = FPVector2(x0, Uniform(rng, -3, 3));
        // The bullet starts at x = -4 or less and ends at 4 or more, while the wall reaches only
        // from -1 to 1. Its y stays within 3 of the centre line, inside the wall's half height of
        // 4, so it can't pass above or below.
        const FP x1 = Uniform(rng, 4, 12);
        input.SweepB.C = FPVector2(x1, Uniform(rng, -3, 3));
        input.SweepB.A0 = Uniform(rng, -3, 3);
        input.SweepB.A = Uniform(rng, -6, 6);
        input.Tmax = FP::One;
        inputs.push_back(input);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        ToiOutput output;
        TimeOfImpact::ComputeTimeOfImpact(output, inputs[i], nullptr, nullptr);
        benchmark::DoNotOptimize(output);
        i = (i + 1) % inputs.size();
    }
}
BENCHMARK(BM_TimeOfImpactFastBoxes);
} // namespace

BENCHMARK_MAIN();
