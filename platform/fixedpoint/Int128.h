#pragma once
// 128-bit integer helpers for exact intermediate results.
#include <cstdint>

namespace fixedpoint::detail {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Floor square root, exact, bit by bit.
constexpr UInt128 ISqrt(UInt128 n) {
    if (n < 2) return n;
    if (n <= UINT64_MAX) {
        std::uint64_t v = static_cast<std::uint64_t>(n);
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
    UInt128 result = 0;
    UInt128 bit = static_cast<UInt128>(1) << 126;
    while (bit > n) bit >>= 2;
    while (bit != 0) {
        if (n >= result + bit) {
            n -= result + bit;
            result = (result >> 1) + bit;
        } else {
            result >>= 1;
        }
        bit >>= 2;
    }
    return result;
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

// v / 2^shift rounded to nearest, ties away from zero (0 < shift < 127).
constexpr Int128 RoundShift(Int128 v, unsigned shift) {
    const UInt128 half = static_cast<UInt128>(1) << (shift - 1);
    if (v >= 0) return static_cast<Int128>((static_cast<UInt128>(v) + half) >> shift);
    return -static_cast<Int128>((static_cast<UInt128>(-v) + half) >> shift);
}

} // namespace fixedpoint::detail
