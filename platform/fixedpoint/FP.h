#pragma once
// The fixed-point scalar: a signed 64-bit raw value with 16 fraction bits.
// Every operation is defined on the raw integer and wraps on overflow; signed
// overflow is avoided by computing through unsigned types.
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>

#ifdef VIREO_CHECKED_ARITHMETIC
#include "platform/fixedpoint/ArithmeticTrap.h"
#endif

namespace fixedpoint {

namespace detail {
constexpr std::int64_t WrapAdd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr std::int64_t WrapSub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
// Every raw product of the engine goes through here.
constexpr std::int64_t WrapMul(std::int64_t a, std::int64_t b) {
#ifdef VIREO_CHECKED_ARITHMETIC
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) ArithmeticTrap("product", a, b);
    return product;
#else
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
#endif
}
constexpr std::int64_t WrapNeg(std::int64_t a) {
    return static_cast<std::int64_t>(0u - static_cast<std::uint64_t>(a));
}
constexpr std::int64_t WrapShl(std::int64_t a, int bits) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << bits);
}
// The dividend of a quotient, shifted by the fraction bits: a product by 2^16.
constexpr std::int64_t ScaledDividend(std::int64_t a, int bits) {
#ifdef VIREO_CHECKED_ARITHMETIC
    if (a < -(std::int64_t{1} << (63 - bits)) || a >= (std::int64_t{1} << (63 - bits))) {
        ArithmeticTrap("quotient dividend", a, std::int64_t{1} << bits);
    }
#endif
    return WrapShl(a, bits);
}
// Truncating quotient; a zero divisor gives 0 and MIN / -1 wraps to MIN.
constexpr std::int64_t WrapDiv(std::int64_t a, std::int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return WrapNeg(a);
    return a / b;
}
} // namespace detail

struct FP {
    static constexpr int FractionalBits = 16;
    static constexpr std::int64_t OneRaw = std::int64_t{1} << FractionalBits;

    std::int64_t RawValue = 0;

    constexpr FP() = default;
    // From an integer: n shifted left by 16 (wrapping).
    constexpr FP(int n) : RawValue(detail::WrapShl(n, FractionalBits)) {}  // NOLINT(google-explicit-constructor)
    // Raw values and decimals must say what they mean: FromRaw or FromDecimal.
    FP(long) = delete;
    FP(long long) = delete;
    FP(float) = delete;
    FP(double) = delete;

    static constexpr FP FromRaw(std::int64_t raw) {
        FP v;
        v.RawValue = raw;
        return v;
    }

    // Conversion of a decimal constant: narrowed to single precision, times 65536
    // in single precision, truncated toward zero. Above the range raises
    // corelib::OverflowException; below it gives MinValue; NaN gives 0.
    static FP FromDecimal(double value);
    static FP FromFloat(float value);

    // The value in single precision, seven significant digits, culture-free.
    std::string ToString() const;
    // The value as a double, for printing and profiling only.
    constexpr double AsDouble() const { return static_cast<double>(RawValue) / 65536.0; }
    // Integer part, rounding toward minus infinity.
    constexpr std::int64_t AsInt() const { return RawValue >> FractionalBits; }

    static const FP Zero;
    static const FP One;
    static const FP Half;
    static const FP MaxValue;
    static const FP MinValue;
    static const FP Pi;
    static const FP PiOver2;
    static const FP PiTimes2;

    // FP op FP
    friend constexpr FP operator+(FP a, FP b) { return FromRaw(detail::WrapAdd(a.RawValue, b.RawValue)); }
    friend constexpr FP operator-(FP a, FP b) { return FromRaw(detail::WrapSub(a.RawValue, b.RawValue)); }
    friend constexpr FP operator-(FP a) { return FromRaw(detail::WrapNeg(a.RawValue)); }
    // Wrapping 64-bit product, then arithmetic shift (rounds toward minus infinity).
    friend constexpr FP operator*(FP a, FP b) {
        return FromRaw(detail::WrapMul(a.RawValue, b.RawValue) >> FractionalBits);
    }
    // (a << 16) / b truncating; the shift wraps; b = 0 gives 0.
    friend constexpr FP operator/(FP a, FP b) {
        return FromRaw(detail::WrapDiv(detail::ScaledDividend(a.RawValue, FractionalBits), b.RawValue));
    }

    // FP op integer: raw integer operations, no shift for products and quotients.
    friend constexpr FP operator*(FP a, int n) { return FromRaw(detail::WrapMul(a.RawValue, n)); }
    friend constexpr FP operator*(int n, FP a) { return FromRaw(detail::WrapMul(a.RawValue, n)); }
    friend constexpr FP operator/(FP a, int n) { return FromRaw(detail::WrapDiv(a.RawValue, n)); }
    // n / b is (n << 32) / b, truncating; b = 0 gives 0.
    friend constexpr FP operator/(int n, FP b) {
        return FromRaw(detail::WrapDiv(detail::WrapShl(n, 2 * FractionalBits), b.RawValue));
    }
    friend constexpr FP operator+(FP a, int n) { return a + FP(n); }
    friend constexpr FP operator+(int n, FP a) { return FP(n) + a; }
    friend constexpr FP operator-(FP a, int n) { return a - FP(n); }
    friend constexpr FP operator-(int n, FP a) { return FP(n) - a; }

    constexpr FP& operator+=(FP b) { return *this = *this + b; }
    constexpr FP& operator-=(FP b) { return *this = *this - b; }
    constexpr FP& operator*=(FP b) { return *this = *this * b; }
    constexpr FP& operator/=(FP b) { return *this = *this / b; }
    constexpr FP& operator*=(int n) { return *this = *this * n; }
    constexpr FP& operator/=(int n) { return *this = *this / n; }

    friend constexpr bool operator==(FP a, FP b) { return a.RawValue == b.RawValue; }
    friend constexpr auto operator<=>(FP a, FP b) { return a.RawValue <=> b.RawValue; }
};

inline constexpr FP FP::Zero = FP::FromRaw(0);
inline constexpr FP FP::One = FP::FromRaw(65536);
inline constexpr FP FP::Half = FP::FromRaw(32768);
inline constexpr FP FP::MaxValue = FP::FromRaw(std::numeric_limits<std::int64_t>::max());
inline constexpr FP FP::MinValue = FP::FromRaw(std::numeric_limits<std::int64_t>::min());
inline constexpr FP FP::Pi = FP::FromRaw(205887);
inline constexpr FP FP::PiOver2 = FP::FromRaw(102943);
inline constexpr FP FP::PiTimes2 = FP::FromRaw(411774);

std::ostream& operator<<(std::ostream& os, FP value);

} // namespace fixedpoint
