// The sine and cosine table, built once with integer arithmetic only so that
// every compiler and architecture produces the same bits.
//
// Entry i = hi × 1024 + lo is sin/cos(i / 65536) from the angle-sum formulas
// over two small base tables (hi / 64 and lo / 65536 rad), each base value a
// Taylor series in 63 fraction bits after reduction by a 124-bit pi / 2. The
// combined value keeps 124 fraction bits and is rounded once to 16, so every
// entry is the correctly rounded raw value.
#include <vector>

#include "platform/fixedpoint/FPMath.h"
#include "platform/fixedpoint/Int128.h"

namespace fixedpoint {

namespace {

using detail::Int128;
using detail::UInt128;

constexpr UInt128 kHalfPiQ124 = (static_cast<UInt128>(0x1921fb54442d1846u) << 64) | 0x9898cc51701b839au;
constexpr unsigned kTaylorBits = 63;
constexpr std::int64_t kLowCount = 1024;  // entries per low step; 65536 / 1024 = 64 high steps per radian

struct SinCosQ62 {
    std::int64_t Sin;
    std::int64_t Cos;
};

// sin and cos of r (kTaylorBits fraction bits, 0 <= r <= pi/4), same format.
void TaylorSinCos(UInt128 r, UInt128& sinOut, UInt128& cosOut) {
    const UInt128 r2 = (r * r) >> kTaylorBits;
    Int128 s = 0;
    UInt128 term = r;
    for (unsigned n = 1; term != 0; n += 2) {
        s += (n / 2) % 2 == 0 ? static_cast<Int128>(term) : -static_cast<Int128>(term);
        term = ((term * r2) >> kTaylorBits) / (static_cast<UInt128>(n + 1) * (n + 2));
    }
    Int128 c = 0;
    term = static_cast<UInt128>(1) << kTaylorBits;
    for (unsigned n = 0; term != 0; n += 2) {
        c += (n / 2) % 2 == 0 ? static_cast<Int128>(term) : -static_cast<Int128>(term);
        term = ((term * r2) >> kTaylorBits) / (static_cast<UInt128>(n + 1) * (n + 2));
    }
    sinOut = static_cast<UInt128>(s);
    cosOut = static_cast<UInt128>(c);
}

std::int64_t ToQ62(UInt128 q63) { return static_cast<std::int64_t>((q63 + 1) >> 1); }

// sin and cos of x (124 fraction bits, 0 <= x < 8) in 62 fraction bits.
SinCosQ62 BaseSinCos(UInt128 x) {
    // x = k·pi/2 + r with |r| <= pi/4.
    const UInt128 k = (x + (kHalfPiQ124 >> 1)) / kHalfPiQ124;
    const Int128 r = static_cast<Int128>(x) - static_cast<Int128>(k * kHalfPiQ124);
    const bool negative = r < 0;
    const UInt128 magnitude = static_cast<UInt128>(negative ? -r : r);
    UInt128 s63, c63;
    TaylorSinCos((magnitude + (static_cast<UInt128>(1) << 60)) >> 61, s63, c63);
    const std::int64_t sr = negative ? -ToQ62(s63) : ToQ62(s63);
    const std::int64_t cr = ToQ62(c63);
    switch (static_cast<unsigned>(k % 4)) {
        case 0: return {sr, cr};
        case 1: return {cr, -sr};
        case 2: return {-sr, -cr};
        default: return {-cr, sr};
    }
}

std::uint64_t Pack(Int128 sinQ124, Int128 cosQ124) {
    const auto s = static_cast<std::int32_t>(detail::RoundShift(sinQ124, 108));
    const auto c = static_cast<std::int32_t>(detail::RoundShift(cosQ124, 108));
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c)) << 32) | static_cast<std::uint32_t>(s);
}

std::vector<std::uint64_t> BuildSinCosTable() {
    constexpr std::int64_t size = FPMath::SinCosTableSize;
    constexpr std::int64_t highCount = (size + kLowCount - 1) / kLowCount;

    std::vector<SinCosQ62> low(static_cast<std::size_t>(kLowCount));
    for (std::int64_t lo = 0; lo < kLowCount; ++lo) {
        // lo / 65536 rad is below pi/4: no reduction needed beyond the format change.
        low[static_cast<std::size_t>(lo)] = BaseSinCos(static_cast<UInt128>(lo) << (124 - 16));
    }

    std::vector<std::uint64_t> table(static_cast<std::size_t>(size));
    for (std::int64_t hi = 0; hi < highCount; ++hi) {
        const SinCosQ62 h = BaseSinCos(static_cast<UInt128>(hi * kLowCount) << (124 - 16));
        const std::int64_t count = hi * kLowCount + kLowCount <= size ? kLowCount : size - hi * kLowCount;
        for (std::int64_t lo = 0; lo < count; ++lo) {
            const SinCosQ62& l = low[static_cast<std::size_t>(lo)];
            const Int128 s = static_cast<Int128>(h.Sin) * l.Cos + static_cast<Int128>(h.Cos) * l.Sin;
            const Int128 c = static_cast<Int128>(h.Cos) * l.Cos - static_cast<Int128>(h.Sin) * l.Sin;
            table[static_cast<std::size_t>(hi * kLowCount + lo)] = Pack(s, c);
        }
    }
    return table;
}

} // namespace

std::span<const std::uint64_t> FPMath::SinCosTable() {
    static const std::vector<std::uint64_t> table = BuildSinCosTable();
    return table;
}

void FPMath::Initialize() {
    (void)SinCosTable();
    (void)Atan(FP::One);  // builds the arctangent's small step table too
}

} // namespace fixedpoint
