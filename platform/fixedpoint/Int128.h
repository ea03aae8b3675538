#pragma once
// 128-bit integer helpers for exact intermediate results.
#include <bit>
#include <cstdint>

#ifdef VIREO_CHECKED_ARITHMETIC
#include "platform/fixedpoint/ArithmeticTrap.h"
#endif

namespace fixedpoint::detail {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Floor square root, exact, one bit per step; builds the seed table below.
constexpr std::uint64_t ISqrtBitwise(std::uint64_t v) {
    std::uint64_t result = 0;
    std::uint64_t bit = std::uint64_t{1} << 62;
    while (bit > v) bit >>= 2;
    while (bit != 0) {
        if (v >= result + bit) {
            v -= result + bit;
            result = (result >> 1) + bit;
        } else {
            result >>= 1;
        }
        bit >>= 2;
    }
    return result;
}

// Seeds: the root of the middle of each top-byte interval of a 64-bit value
// whose top two bits are not both zero, i.e. about 8 correct bits.
struct ISqrtSeeds {
    std::uint32_t Values[256];
};
constexpr ISqrtSeeds MakeISqrtSeeds() {
    ISqrtSeeds seeds{};
    for (std::uint64_t i = 64; i < 256; ++i) {
        seeds.Values[i] = static_cast<std::uint32_t>(ISqrtBitwise((2 * i + 1) << 55));
    }
    return seeds;
}
inline constexpr ISqrtSeeds kISqrtSeeds = MakeISqrtSeeds();

// Floor square root of a 64-bit value, exact: a seeded estimate, two Newton
// steps (8 -> 17 -> 35 correct bits), then a final correction by at most a
// couple of units.
constexpr std::uint64_t ISqrt64(std::uint64_t n) {
    if (n < 2) return n;
    const int shift = std::countl_zero(n) & ~1;
    const std::uint64_t m = n << shift;
    std::uint64_t x = kISqrtSeeds.Values[m >> 56];
    x = (x + m / x) >> 1;
    x = (x + m / x) >> 1;
    while (static_cast<UInt128>(x) * x > m) --x;
    while (static_cast<UInt128>(x + 1) * (x + 1) <= m) ++x;
    return x >> (shift / 2);
}

// Floor square root, exact.
constexpr UInt128 ISqrt(UInt128 n) {
    if (n <= UINT64_MAX) return ISqrt64(static_cast<std::uint64_t>(n));
    // Normalise so that the root fills 64 bits; the root of the top half is
    // good to about 32 bits, and one Newton step makes it good to the unit.
    const auto high = static_cast<std::uint64_t>(n >> 64);
    const int shift = std::countl_zero(high) & ~1;
    const UInt128 m = n << shift;
    UInt128 x = static_cast<UInt128>(ISqrt64(static_cast<std::uint64_t>(m >> 64))) << 32;
    x = (x + m / x) >> 1;
    if (x > UINT64_MAX) x = UINT64_MAX;
    while (x * x > m) --x;
    while (x < UINT64_MAX && (x + 1) * (x + 1) <= m) ++x;
    return x >> (shift / 2);
}

// (a × b) >> shift with the full 256-bit product; the caller guarantees that
// the shifted result fits in 128 bits.
constexpr UInt128 MulShift(UInt128 a, UInt128 b, unsigned shift) {
    const auto a0 = static_cast<std::uint64_t>(a);
    const auto a1 = static_cast<std::uint64_t>(a >> 64);
    const auto b0 = static_cast<std::uint64_t>(b);
    const auto b1 = static_cast<std::uint64_t>(b >> 64);
    const UInt128 p00 = static_cast<UInt128>(a0) * b0;
    const UInt128 p01 = static_cast<UInt128>(a0) * b1;
    const UInt128 p10 = static_cast<UInt128>(a1) * b0;
    const UInt128 p11 = static_cast<UInt128>(a1) * b1;
    const UInt128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
    const UInt128 lo = (mid << 64) | static_cast<std::uint64_t>(p00);
    const UInt128 hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    if (shift == 0) return lo;
    if (shift < 128) return (hi << (128 - shift)) | (lo >> shift);
    if (shift < 256) return hi >> (shift - 128);
    return 0;
}

// a × b / 2^shift rounded to nearest, ties away from zero, from the full
// 256-bit product; the caller guarantees that the result fits in 127 bits.
constexpr Int128 RoundMulShift(Int128 a, Int128 b, unsigned shift) {
    const bool negative = (a < 0) != (b < 0);
    const UInt128 ua = a < 0 ? UInt128{0} - static_cast<UInt128>(a) : static_cast<UInt128>(a);
    const UInt128 ub = b < 0 ? UInt128{0} - static_cast<UInt128>(b) : static_cast<UInt128>(b);
    const UInt128 q = shift == 0 ? MulShift(ua, ub, 0) : (MulShift(ua, ub, shift - 1) + 1) >> 1;
    return negative ? -static_cast<Int128>(q) : static_cast<Int128>(q);
}

// A wide result as a raw value. One beyond the range is a product that did
// not fit: the checked build stops there; otherwise it saturates.
constexpr std::int64_t NarrowRaw(Int128 v) {
    if (v > INT64_MAX || v < INT64_MIN) {
#ifdef VIREO_CHECKED_ARITHMETIC
        ArithmeticTrap("wide result", static_cast<std::int64_t>(v >> 64), static_cast<std::int64_t>(v));
#endif
        return v > 0 ? INT64_MAX : INT64_MIN;
    }
    return static_cast<std::int64_t>(v);
}

// v / 2^shift rounded to nearest, ties away from zero (0 < shift < 127).
constexpr Int128 RoundShift(Int128 v, unsigned shift) {
    const UInt128 half = static_cast<UInt128>(1) << (shift - 1);
    if (v >= 0) return static_cast<Int128>((static_cast<UInt128>(v) + half) >> shift);
    return -static_cast<Int128>((static_cast<UInt128>(-v) + half) >> shift);
}

// v clamped to the range of a raw value.
constexpr std::int64_t SaturateRaw(Int128 v) {
    constexpr Int128 largest = static_cast<Int128>(INT64_MAX);
    constexpr Int128 smallest = static_cast<Int128>(INT64_MIN);
    return static_cast<std::int64_t>(v > largest ? largest : (v < smallest ? smallest : v));
}

// floor(n / d) saturated to the raw range; 0 for d = 0.
constexpr std::int64_t FloorQuotient(Int128 n, Int128 d) {
    if (d == 0) return 0;
    // Operands that fit in 64 bits (d = -1 aside, whose quotient may not)
    // take one hardware division instead of the library's 128-bit ones.
    const auto fits = [](Int128 x) { return x >= INT64_MIN && x <= INT64_MAX; };
    if (fits(n) && fits(d) && d != -1) {
        const auto n64 = static_cast<std::int64_t>(n);
        const auto d64 = static_cast<std::int64_t>(d);
        std::int64_t q64 = n64 / d64;
        if (n64 % d64 != 0 && ((n64 < 0) != (d64 < 0))) --q64;
        return q64;
    }
    Int128 q = n / d;
    if (n % d != 0 && ((n < 0) != (d < 0))) --q;
    return SaturateRaw(q);
}

} // namespace fixedpoint::detail
