// Costs of the fixed-point operations in the engine's inner loops. Inputs come
// from a fixed table so that every iteration does real work on varied values.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "platform/fixedpoint/FP.h"
#include "platform/fixedpoint/FPMath.h"
#include "platform/fixedpoint/FPVector2.h"

using fixedpoint::FP;
using fixedpoint::FPMath;
using fixedpoint::FPVector2;

namespace {

// A power of two, which lets the wrap of the index compile to a cheap mask instead of a division
// that would weigh on the fast operations.
constexpr std::size_t kCount = 1024;

// Raw values of about -range..range units.
std::array<FP, kCount> Inputs(std::int64_t range, std::uint64_t seed) {
    // The standard fixes this generator's output, and the plain remainder below avoids library
    // distributions, whose results may differ between implementations.
    std::mt19937_64 rng(seed);
    std::array<FP, kCount> values{};
    const auto span = static_cast<std::uint64_t>(2 * range * FP::OneRaw);
    // For range 1000 and 65536 raw steps to the unit, span is 131,072,000. The remainder runs from
    // 0 to span - 1, and subtracting 65,536,000 gives values from -1000 up to just under 1000.
    for (auto& v : values) v = FP::FromRaw(static_cast<std::int64_t>(rng() % span) - range * FP::OneRaw);
    return values;
}

void BM_Multiply(benchmark::State& state) {
    // Different seeds give unrelated operands; one shared seed would turn the product into a
    // square.
    const auto a = Inputs(1000, 1), b = Inputs(1000, 2);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a[i] * b[i]);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_Multiply);

void BM_Divide(benchmark::State& state) {
    const auto a = Inputs(1000, 3), b = Inputs(1000, 4);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a[i] / b[i]);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_Divide);

void BM_Sqrt(benchmark::State& state) {
    auto a = Inputs(1000, 5);
    // Folds the negative half over before timing, since a square root needs a non-negative input
    // and Abs shouldn't count towards its cost.
    for (auto& v : a) v = FPMath::Abs(v);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FPMath::Sqrt(a[i]));
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_Sqrt);

void BM_SinCos(benchmark::State& state) {
    // Called once ahead of the loop so that setup isn't charged to the calls.
    FPMath::Initialize();
    const auto a = Inputs(100, 6);
    std::size_t i = 0;
    for (auto _ : state) {
        FP s, c;
        FPMath::SinCos(a[i], s, c);
        benchmark::DoNotOptimize(s);
        // Both outputs are consumed, or the compiler might drop the work for the unused one.
        benchmark::DoNotOptimize(c);
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_SinCos);

void BM_Atan2(benchmark::State& state) {
    const auto y = Inputs(100, 7), x = Inputs(100, 8);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FPMath::Atan2(y[i], x[i]));
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_Atan2);

void BM_Exp(benchmark::State& state) {
    // Covers both extremes: Exp(20) is about 485 million, while below roughly -11 the true result
    // is smaller than one raw step.
    const auto a = Inputs(20, 9);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FPMath::Exp(a[i]));
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_Exp);

void BM_Normalize(benchmark::State& state) {
    const auto x = Inputs(1000, 10), y = Inputs(1000, 11);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FPVector2::Normalize({x[i], y[i]}));
        i = (i + 1) % kCount;
    }
}
BENCHMARK(BM_Normalize);

} // namespace

BENCHMARK_MAIN();
