#include <benchmark/benchmark.h>

#include "platform/fixedpoint/FP.h"

using fixedpoint::FP;

static void BM_Multiply(benchmark::State& state) {
    FP a = FP::FromRaw(123456789), b = FP::FromRaw(98765);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a = a * b + FP::One);
    }
}
BENCHMARK(BM_Multiply);

BENCHMARK_MAIN();
