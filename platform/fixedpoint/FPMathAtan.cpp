// Arctangent with integer arithmetic only: reduce to [0, 1] by the reciprocal,
// then to |u| <= 1/32 around the nearest k/16, and sum a short Taylor series
// in 62 fraction bits. The result is the true value rounded to the nearest raw unit.
#include <array>

#include "platform/fixedpoint/FPMath.h"
#include "platform/fixedpoint/Int128.h"

namespace fixedpoint {

namespace {

using detail::Int128;
using detail::UInt128;

constexpr unsigned kBits = 62;
constexpr std::int64_t kHalfPiQ62 = 0x6487ed5110b4611a;

// atan(k/16), k = 0..16, in 62 fraction bits, from Euler's series
// atan(x) = sum over n of (2n)!! / (2n + 1)!! · x^(2n+1) / (1 + x²)^(n+1),
// whose terms shrink by at least half for x <= 1.
std::array<std::int64_t, 17> BuildAtanSteps() {
    std::array<std::int64_t, 17> steps{};
    constexpr unsigned bits = 100;
    for (unsigned k = 0; k <= 16; ++k) {
        const UInt128 denominator = 256 + k * k;
        UInt128 term = (static_cast<UInt128>(16 * k) << bits) / denominator;
        UInt128 sum = 0;
        for (unsigned n = 1; term != 0; ++n) {
            sum += term;
            term = term * (2 * n * k * k) / ((2 * n + 1) * denominator);
        }
        steps[k] = static_cast<std::int64_t>(detail::RoundShift(static_cast<Int128>(sum), bits - kBits));
    }
    return steps;
}

const std::array<std::int64_t, 17>& AtanSteps() {
    static const std::array<std::int64_t, 17> steps = BuildAtanSteps();
    return steps;
}

} // namespace

FP FPMath::Atan(FP x) {
    const bool negative = x.RawValue < 0;
    const std::uint64_t a = negative ? 0u - static_cast<std::uint64_t>(x.RawValue) : static_cast<std::uint64_t>(x.RawValue);
    if (a == 0) return FP::Zero;

    // t = min(|x|, 1/|x|) in 62 fraction bits.
    const bool inverted = a > static_cast<std::uint64_t>(FP::OneRaw);
    const auto t = inverted ? static_cast<std::int64_t>((static_cast<UInt128>(1) << (kBits + 16)) / a)
                            : static_cast<std::int64_t>(a << (kBits - 16));

    // atan(t) = atan(c) + atan(u), u = (t − c) / (1 + t·c), c = k/16 nearest to t.
    const auto k = static_cast<unsigned>((t + (std::int64_t{1} << (kBits - 5))) >> (kBits - 4));
    const std::int64_t c = static_cast<std::int64_t>(k) << (kBits - 4);
    const Int128 denominator = (Int128{1} << kBits) + ((static_cast<Int128>(t) * c) >> kBits);
    const auto u = static_cast<std::int64_t>((static_cast<Int128>(t - c) << kBits) / denominator);

    // The series runs on |u| so that the powers shrink to exactly 0.
    const auto m = static_cast<std::uint64_t>(u < 0 ? -u : u);
    const auto m2 = static_cast<std::uint64_t>((static_cast<UInt128>(m) * m) >> kBits);
    Int128 series = static_cast<Int128>(m);
    std::uint64_t power = m;
    for (std::uint64_t n = 3; power != 0; n += 2) {
        power = static_cast<std::uint64_t>((static_cast<UInt128>(power) * m2) >> kBits);
        const auto termValue = static_cast<Int128>(power / n);
        series += (n / 2) % 2 == 1 ? -termValue : termValue;
    }
    const Int128 sum = u < 0 ? -series : series;

    Int128 result = AtanSteps()[k] + sum;
    if (inverted) result = kHalfPiQ62 - result;
    const auto raw = static_cast<std::int64_t>(detail::RoundShift(result, kBits - 16));
    return FP::FromRaw(negative ? -raw : raw);
}

} // namespace fixedpoint
