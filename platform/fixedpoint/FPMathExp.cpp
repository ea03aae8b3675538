// Exponential with integer arithmetic only: x = k·ln 2 + r with 0 <= r < ln 2
// in 110 fraction bits, exp(r) by its Taylor series, then scaled by 2^k and
// rounded to the nearest raw unit. The 110 bits keep the result exact to the
// last raw unit even near the top of the range.
#include <limits>

#include "platform/fixedpoint/FPMath.h"
#include "platform/fixedpoint/Int128.h"

namespace fixedpoint {

namespace {
using detail::Int128;
using detail::UInt128;

constexpr unsigned kBits = 110;
constexpr Int128 kLn2 = static_cast<Int128>((static_cast<UInt128>(0x2c5c85fdf473u) << 64) | 0xde6af278ece600fdu);

// The argument rounded to the nearest integer, ties to even.
std::int64_t RoundToInteger(std::int64_t raw) {
    const std::int64_t floor = raw >> FP::FractionalBits;
    const std::int64_t fraction = raw & (FP::OneRaw - 1);
    if (fraction > FP::OneRaw / 2) return floor + 1;
    if (fraction == FP::OneRaw / 2) return floor + (floor & 1);
    return floor;
}
} // namespace

FP FPMath::Exp(FP x) {
    const std::int64_t rounded = RoundToInteger(x.RawValue);
    if (rounded < -30) return FP::Zero;
    if (rounded > 32) return FP::MaxValue;

    const Int128 scaled = static_cast<Int128>(x.RawValue) << (kBits - FP::FractionalBits);
    Int128 k = scaled / kLn2;
    Int128 r = scaled - k * kLn2;
    if (r < 0) {
        --k;
        r += kLn2;
    }

    const auto reduced = static_cast<UInt128>(r);
    UInt128 sum = static_cast<UInt128>(1) << kBits;
    UInt128 term = sum;
    for (unsigned n = 1; term != 0; ++n) {
        term = detail::MulShift(term, reduced, kBits) / n;
        sum += term;
    }

    // sum · 2^k in 16 fraction bits; below half a raw unit it rounds to 0.
    const Int128 shift = static_cast<Int128>(kBits - FP::FractionalBits) - k;
    if (shift >= static_cast<Int128>(kBits + 2)) return FP::Zero;
    const Int128 result = detail::RoundShift(static_cast<Int128>(sum), static_cast<unsigned>(shift));
    if (result > std::numeric_limits<std::int64_t>::max()) return FP::MaxValue;
    return FP::FromRaw(static_cast<std::int64_t>(result));
}

} // namespace fixedpoint
