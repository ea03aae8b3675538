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

} // namespace fixedpoint::detail
