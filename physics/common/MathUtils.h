#pragma once
// Rotation, transform, cross and matrix products. Operand order and the place
// of each negation are part of every formula: each product rounds on its own.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "physics/common/Transform.h"
#include "platform/fixedpoint/Int128.h"
#include "platform/fixedpoint/Int256.h"

namespace physics {

struct MathUtils {
    static constexpr FP Cross(const FPVector2& a, const FPVector2& b) { return (a.X * b.Y) - (a.Y * b.X); }
    static constexpr FPVector2 Cross(const FPVector2& a, FP s) { return {a.Y * s, (-s) * a.X}; }
    static constexpr FPVector2 Cross(FP s, const FPVector2& a) { return {(-s) * a.Y, s * a.X}; }

    static constexpr FPVector2 Mul(const FPMatrix2x2& m, const FPVector2& v) {
        return {(m.M00 * v.X) + (m.M01 * v.Y), (m.M10 * v.X) + (m.M11 * v.Y)};
    }
    static constexpr FPVector2 MulT(const FPMatrix2x2& m, const FPVector2& v) {
        return {(v.X * m.M00) + (v.Y * m.M10), (v.X * m.M01) + (v.Y * m.M11)};
    }
    static constexpr FPMatrix2x2 Mul(const FPMatrix2x2& a, const FPMatrix2x2& b) {
        return FPMatrix2x2::FromColumns(Mul(a, FPVector2(b.M00, b.M10)), Mul(a, FPVector2(b.M01, b.M11)));
    }
    static constexpr FPMatrix2x2 MulT(const FPMatrix2x2& a, const FPMatrix2x2& b) {
        const FPVector2 a0(a.M00, a.M10), a1(a.M01, a.M11), b0(b.M00, b.M10), b1(b.M01, b.M11);
        return FPMatrix2x2::FromColumns({FPVector2::Dot(a0, b0), FPVector2::Dot(a1, b0)},
                                        {FPVector2::Dot(a0, b1), FPVector2::Dot(a1, b1)});
    }
    // v.X·(column 0) + v.Y·(column 1) + v.Z·(column 2)
    static constexpr FPVector3 Mul(const FPMatrix3x3& m, const FPVector3& v) {
        return {(v.X * m.M00) + (v.Y * m.M01) + (v.Z * m.M02), (v.X * m.M10) + (v.Y * m.M11) + (v.Z * m.M12),
                (v.X * m.M20) + (v.Y * m.M21) + (v.Z * m.M22)};
    }
    static constexpr FPVector2 Mul22(const FPMatrix3x3& m, const FPVector2& v) {
        return {(m.M00 * v.X) + (m.M01 * v.Y), (m.M10 * v.X) + (m.M11 * v.Y)};
    }

    static constexpr Rotation Mul(const Rotation& q, const Rotation& r) {
        return {(q.Cos * r.Sin) + (q.Sin * r.Cos), (q.Cos * r.Cos) - (q.Sin * r.Sin)};
    }
    static constexpr Rotation MulT(const Rotation& q, const Rotation& r) {
        return {(q.Cos * r.Sin) - (q.Sin * r.Cos), (q.Cos * r.Cos) + (q.Sin * r.Sin)};
    }
    static constexpr FPVector2 Mul(const Rotation& q, const FPVector2& v) {
        return {(q.Cos * v.X) - (q.Sin * v.Y), (q.Sin * v.X) + (q.Cos * v.Y)};
    }
    static constexpr FPVector2 MulT(const Rotation& q, const FPVector2& v) {
        return {(q.Cos * v.X) + (q.Sin * v.Y), ((-q.Sin) * v.X) + (q.Cos * v.Y)};
    }

    static constexpr FPVector2 Mul(const Transform& t, const FPVector2& v) { return Mul(t.Rotation, v) + t.Position; }
    // Mul and Dot with each sum of products rounded down once instead of each
    // product (the sums wrap as the products do).
    static constexpr FPVector2 MulOnce(const Rotation& q, const FPVector2& v) {
        return {FloorUnrounded(static_cast<std::int64_t>(RawProduct(q.Cos, v.X) - RawProduct(q.Sin, v.Y))),
                FloorUnrounded(static_cast<std::int64_t>(RawProduct(q.Sin, v.X) + RawProduct(q.Cos, v.Y)))};
    }
    static constexpr FPVector2 MulOnce(const Transform& t, const FPVector2& v) {
        return MulOnce(t.Rotation, v) + t.Position;
    }
    static constexpr FP DotOnce(const FPVector2& a, const FPVector2& b) {
        return FloorUnrounded(static_cast<std::int64_t>(RawProduct(a.X, b.X) + RawProduct(a.Y, b.Y)));
    }
    static constexpr FPVector2 MulT(const Transform& t, const FPVector2& v) {
        return MulT(t.Rotation, v - t.Position);
    }
    static constexpr Transform Mul(const Transform& a, const Transform& b) {
        return {Mul(a.Rotation, b.Position) + a.Position, Mul(a.Rotation, b.Rotation)};
    }
    static constexpr Transform MulT(const Transform& a, const Transform& b) {
        return {MulT(a.Rotation, b.Position - a.Position), MulT(a.Rotation, b.Rotation)};
    }

    // The product rounded to the nearest raw unit, halves away from zero (the
    // 64-bit product wraps as the library's does). The library's product
    // rounds toward minus infinity, so products that should cancel, such as
    // the torques of two equal impulses at opposite arms, leave one raw unit
    // negative, and the solvers turn that into a steady drift. This one is
    // odd in either operand: MulRound(-a, b) == -MulRound(a, b).
    static constexpr FP MulRound(FP a, FP b) {
        // The bias's sign from the factors' (that of the product that does not
        // wrap; a zero product rounds to 0 either way): known before the
        // product, it leaves the solvers' chains of products one step shorter.
        const auto product = static_cast<std::uint64_t>(fixedpoint::detail::WrapMul(a.RawValue, b.RawValue));
        const auto bias = 32768u + static_cast<std::uint64_t>((a.RawValue ^ b.RawValue) >> 63);
        return FP::FromRaw(static_cast<std::int64_t>(product + bias) >> FP::FractionalBits);
    }
    // The same from 128 bits where the 64-bit product leaves the range,
    // saturated to it: for a product that may, such as a large friction times
    // a heavy body's impulse.
    static constexpr FP MulRoundWide(FP a, FP b) {
        std::int64_t product = 0;
        if (__builtin_mul_overflow(a.RawValue, b.RawValue, &product) || product > INT64_MAX - 32768) [[unlikely]] {
            return WideMulRound(a, b);
        }
        return RoundProduct(product);
    }
    static constexpr FPVector2 MulRound(const FPVector2& v, FP s) { return {MulRound(v.X, s), MulRound(v.Y, s)}; }

    // The library's product (rounded toward minus infinity) from 128 bits, so
    // that it never wraps: the same raw value wherever the 64-bit product
    // fits, the nearest raw bound beyond the range. For mass data, whose
    // products of large shapes, masses and offsets leave 64 bits.
    static constexpr FP MulWide(FP a, FP b) { return Saturated(fixedpoint::detail::Int128{a.RawValue} * b.RawValue >> FP::FractionalBits); }
    // (a.X·b.X) + (a.Y·b.Y) likewise, each product rounded on its own; the
    // 64-bit products where they fit, whose rounded values then add without
    // a wrap.
    static constexpr FP DotWide(const FPVector2& a, const FPVector2& b) {
        std::int64_t x = 0, y = 0;
        if (__builtin_mul_overflow(a.X.RawValue, b.X.RawValue, &x) ||
            __builtin_mul_overflow(a.Y.RawValue, b.Y.RawValue, &y)) [[unlikely]] {
            return WideDot(a, b);
        }
        return FP::FromRaw((x >> FP::FractionalBits) + (y >> FP::FractionalBits));
    }
    // (a.X·b.Y) − (a.Y·b.X) likewise.
    static constexpr FP CrossWide(const FPVector2& a, const FPVector2& b) {
        std::int64_t x = 0, y = 0;
        if (__builtin_mul_overflow(a.X.RawValue, b.Y.RawValue, &x) ||
            __builtin_mul_overflow(a.Y.RawValue, b.X.RawValue, &y)) [[unlikely]] {
            return WideCross(a, b);
        }
        return FP::FromRaw((x >> FP::FractionalBits) - (y >> FP::FractionalBits));
    }
    // mA + mB + (a1·iA)·a2 + (b1·iB)·b2, the inverse mass of a contact row,
    // each product rounded as the library's. A light body's huge inverse
    // inertia times a long arm (debris crushed under a heavy body) leaves 64
    // bits: then the sum is taken in 128 bits and saturated.
    static constexpr FP RowInverseMass(FP mA, FP mB, FP a1, FP iA, FP a2, FP b1, FP iB, FP b2) {
        std::int64_t p1 = 0, p2 = 0, q1 = 0, q2 = 0;
        if (__builtin_mul_overflow(a1.RawValue, iA.RawValue, &p1) ||
            __builtin_mul_overflow(p1 >> FP::FractionalBits, a2.RawValue, &p2) ||
            __builtin_mul_overflow(b1.RawValue, iB.RawValue, &q1) ||
            __builtin_mul_overflow(q1 >> FP::FractionalBits, b2.RawValue, &q2)) [[unlikely]] {
            return WideRowInverseMass(mA, mB, a1, iA, a2, b1, iB, b2);
        }
        // Two terms below 2^47 and two inverse masses of at most 2^32: no sum wraps.
        return mA + mB + FP::FromRaw(p2 >> FP::FractionalBits) + FP::FromRaw(q2 >> FP::FractionalBits);
    }
    static constexpr FP Saturated(fixedpoint::detail::Int128 raw) { return FP::FromRaw(fixedpoint::detail::SaturateRaw(raw)); }
    static constexpr FP CrossRound(const FPVector2& a, const FPVector2& b) {
        return MulRound(a.X, b.Y) - MulRound(a.Y, b.X);
    }

    // A vector with 32 more fraction bits than FPVector2 (raw units of 2^-48),
    // for an impulse that a large inverse mass or inertia would magnify after
    // rounding it to a raw unit.
    struct FineVector2 {
        fixedpoint::detail::Int128 X = 0, Y = 0;
    };
    struct FineVector3 {
        fixedpoint::detail::Int128 X = 0, Y = 0, Z = 0;
    };
    // n/d rounded to the nearest 2^-48 (halves away from zero); d = 0 gives 0.
    static constexpr FineVector2 FineQuotient(const FPVector2& n, FP d) {
        return {FineQuotient(n.X, d), FineQuotient(n.Y, d)};
    }
    // The fine vector rounded to raw units.
    static constexpr FPVector2 Rounded(const FineVector2& v) { return MulRound(v, FP::One); }
    static constexpr FPVector3 Rounded(const FineVector3& v) {
        return {MulRound(v.X, FP::One), MulRound(v.Y, FP::One), MulRound(v.Z, FP::One)};
    }
    // Whether every raw value lies strictly within ±2^bits: the gate for
    // unrounded products that must fit in 128 bits.
    static constexpr bool RawsWithin(std::initializer_list<FP> values, int bits) {
        const std::int64_t limit = std::int64_t{1} << bits;
        for (const FP v : values) {
            if (v.RawValue <= -limit || v.RawValue >= limit) return false;
        }
        return true;
    }
    // s·v, s·Cross(r, v) and s·(Cross(r, v) + z), each rounded once to the
    // nearest raw unit (halves away from zero) and saturated to the raw range.
    static constexpr FP MulRound(fixedpoint::detail::Int128 fine, FP s) {
        if (BitsOf(fine) + BitsOf(s.RawValue) <= 126) {
            return FP::FromRaw(fixedpoint::detail::SaturateRaw(fixedpoint::detail::RoundShift(fine * s.RawValue, 48)));
        }
        return DotMulRound(0, FP::Zero, 0, FP::Zero, fine, s);
    }
    static constexpr FPVector2 MulRound(const FineVector2& v, FP s) { return {MulRound(v.X, s), MulRound(v.Y, s)}; }
    // s·(f·a) for a fine value f and raw values a, s, rounded once.
    static constexpr FP MulRound(fixedpoint::detail::Int128 f, FP a, FP s) {
        using fixedpoint::detail::Int128;
        if (BitsOf(f) + BitsOf(a.RawValue) <= 126) {
            const Int128 t = f * a.RawValue;
            if (BitsOf(t) + BitsOf(s.RawValue) <= 126) {
                return FP::FromRaw(fixedpoint::detail::SaturateRaw(fixedpoint::detail::RoundShift(t * s.RawValue, 64)));
            }
        }
        return DotMulRound(f, a, 0, FP::Zero, 0, s);
    }
    static constexpr FP CrossMulRound(const FPVector2& r, const FineVector2& v, FP s) {
        using fixedpoint::detail::Int128;
        const auto within = [](Int128 x, int bits) { return (x >> bits) == 0 || (x >> bits) == -1; };
        if (within(v.X, 94) && within(v.Y, 94) && within(r.X.RawValue, 31) && within(r.Y.RawValue, 31)) {
            const Int128 cross = v.Y * r.X.RawValue - v.X * r.Y.RawValue;
            if (BitsOf(cross) + BitsOf(s.RawValue) <= 126) {
                return FP::FromRaw(fixedpoint::detail::SaturateRaw(fixedpoint::detail::RoundShift(cross * s.RawValue, 64)));
            }
        }
        return DotMulRound(v.Y, r.X, -v.X, r.Y, 0, s);
    }
    static constexpr FP CrossMulRound(const FPVector2& r, const FineVector3& v, FP s) {
        return DotMulRound(v.Y, r.X, -v.X, r.Y, v.Z, s);
    }
    // s·(f1·a1 + f2·a2 + f0) for fine values f and raw values a, s, rounded once.
    static constexpr FP DotMulRound(fixedpoint::detail::Int128 f1, FP a1, fixedpoint::detail::Int128 f2, FP a2,
                                    fixedpoint::detail::Int128 f0, FP s) {
        using fixedpoint::detail::Int128;
        using fixedpoint::detail::Int256;
        // The sum at 2^-64 raw units, then times s: 128 bits where the values
        // allow (each term below 2^125), 256 otherwise.
        const auto within = [](Int128 v, int bits) { return (v >> bits) == 0 || (v >> bits) == -1; };
        if (within(f1, 94) && within(f2, 94) && within(f0, 108) && within(a1.RawValue, 31) && within(a2.RawValue, 31)) {
            const Int128 sum = f1 * a1.RawValue + f2 * a2.RawValue + f0 * FP::OneRaw;
            if (BitsOf(sum) + BitsOf(s.RawValue) <= 126) {
                return FP::FromRaw(fixedpoint::detail::SaturateRaw(fixedpoint::detail::RoundShift(sum * s.RawValue, 64)));
            }
        }
        const Int256 sum = Int256(f1) * Int256(a1.RawValue) + Int256(f2) * Int256(a2.RawValue) + Int256(f0) * Int256(FP::OneRaw);
        return FP::FromRaw(fixedpoint::detail::SaturateRaw(fixedpoint::detail::RoundShift256(sum * Int256(s.RawValue), 64)));
    }

    // a·b, rounded as the FP product is, without wrapping.
    static constexpr fixedpoint::detail::Int128 ProductWide(FP a, FP b) {
        return (fixedpoint::detail::Int128{a.RawValue} * b.RawValue) >> FP::FractionalBits;
    }
    static constexpr fixedpoint::detail::Int128 SquareWide(FP a) { return ProductWide(a, a); }
    // (X·X) + (Y·Y), each square rounded as the FP product is, without
    // wrapping: the squared length wherever that fits in a raw value.
    static constexpr fixedpoint::detail::Int128 LengthSquaredWide(const FPVector2& v) {
        return SquareWide(v.X) + SquareWide(v.Y);
    }
    // The square root of LengthSquaredWide, saturated: the library's length,
    // which takes its squares in 128 bits.
    static FP Length(const FPVector2& v) { return v.Length(); }

    // Cross(a, b) unrounded, in raw units squared (2^-32), and the sum of two
    // such; the 64-bit products and the sum wrap as MulRound's product does.
    static constexpr std::int64_t UnroundedCross(const FPVector2& a, const FPVector2& b) {
        return static_cast<std::int64_t>(RawProduct(a.X, b.Y) - RawProduct(a.Y, b.X));
    }
    static constexpr std::int64_t UnroundedCross(const FPVector2& a1, const FPVector2& b1, const FPVector2& a2,
                                                 const FPVector2& b2) {
        return static_cast<std::int64_t>(RawProduct(a1.X, b1.Y) - RawProduct(a1.Y, b1.X) + RawProduct(a2.X, b2.Y) -
                                         RawProduct(a2.Y, b2.X));
    }
    // s times a value in raw units squared, such as an UnroundedCross, rounded
    // once to the nearest raw unit (halves away from zero); the product is exact.
    static constexpr FP ScaleRound(std::int64_t rawSquared, FP s) {
        const fixedpoint::detail::Int128 product = fixedpoint::detail::Int128{rawSquared} * s.RawValue;
        // As in MulRound(FP, FP): half a raw unit, less one below zero. The
        // product's sign is that of its factors' (a zero product rounds to 0
        // either way), known before the product is.
        const auto half = (std::uint64_t{1} << 31) + static_cast<std::uint64_t>((rawSquared ^ s.RawValue) >> 63);
        return FP::FromRaw(static_cast<std::int64_t>((product + fixedpoint::detail::Int128{half}) >> (2 * FP::FractionalBits)));
    }

    // A raw product, and a raw value, in raw units squared (2^-32), wrapping
    // as UnroundedCross does: terms of a sum that is rounded once.
    static constexpr std::int64_t UnroundedProduct(FP a, FP b) { return static_cast<std::int64_t>(RawProduct(a, b)); }
    static constexpr std::int64_t Unrounded(FP a) { return fixedpoint::detail::WrapShl(a.RawValue, FP::FractionalBits); }
    static constexpr FP FloorUnrounded(std::int64_t rawSquared) { return FP::FromRaw(rawSquared >> FP::FractionalBits); }

    static constexpr FP Clamp(FP a, FP low, FP high) { return a < low ? low : (a > high ? high : a); }

    template <typename T>
    static constexpr void Swap(T& a, T& b) {
        std::swap(a, b);
    }

    static constexpr std::uint32_t NextPowerOfTwo(std::uint32_t x) {
        x |= x >> 1;
        x |= x >> 2;
        x |= x >> 4;
        x |= x >> 8;
        x |= x >> 16;
        return x + 1u;
    }
    static constexpr bool IsPowerOfTwo(std::uint32_t x) { return x != 0 && (x & (x - 1)) == 0; }

    // 128 for a capacity below 1, else the next power of two at least capacity
    // (wrapping to the most negative int above 2^30).
    static constexpr int GetArraySize(int capacity) {
        std::int32_t n = static_cast<std::int32_t>(static_cast<std::uint32_t>(capacity) - 1u);
        n |= n >> 1;
        n |= n >> 2;
        n |= n >> 4;
        n |= n >> 8;
        n |= n >> 16;
        return n < 0 ? 128 : static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u);
    }

private:
    // The raw 64-bit product, wrapping (the checked build stops where it would).
    static constexpr std::uint64_t RawProduct(FP a, FP b) {
        return static_cast<std::uint64_t>(fixedpoint::detail::WrapMul(a.RawValue, b.RawValue));
    }
    // A raw product to the nearest raw unit. Half a raw unit, less one below
    // zero: the sign word (0 or all ones) is added instead of selected, which
    // saves an instruction per product.
    static constexpr FP RoundProduct(std::int64_t raw) {
        const auto product = static_cast<std::uint64_t>(raw);
        const auto sign = static_cast<std::uint64_t>(raw >> 63);
        return FP::FromRaw(static_cast<std::int64_t>(product + 32768u + sign) >> FP::FractionalBits);
    }
    // The slow forms, out of line so that the rows calling them stay small.
    [[gnu::noinline, gnu::cold]] static constexpr FP WideDot(const FPVector2& a, const FPVector2& b) {
        using fixedpoint::detail::Int128;
        return Saturated((Int128{a.X.RawValue} * b.X.RawValue >> FP::FractionalBits) +
                         (Int128{a.Y.RawValue} * b.Y.RawValue >> FP::FractionalBits));
    }
    [[gnu::noinline, gnu::cold]] static constexpr FP WideCross(const FPVector2& a, const FPVector2& b) {
        using fixedpoint::detail::Int128;
        return Saturated((Int128{a.X.RawValue} * b.Y.RawValue >> FP::FractionalBits) -
                         (Int128{a.Y.RawValue} * b.X.RawValue >> FP::FractionalBits));
    }
    [[gnu::noinline, gnu::cold]] static constexpr FP WideMulRound(FP a, FP b) {
        return Saturated(fixedpoint::detail::RoundShift(fixedpoint::detail::Int128{a.RawValue} * b.RawValue,
                                                        FP::FractionalBits));
    }
    [[gnu::noinline, gnu::cold]] static constexpr FP WideRowInverseMass(FP mA, FP mB, FP a1, FP iA, FP a2, FP b1, FP iB,
                                                                        FP b2) {
        using fixedpoint::detail::Int128;
        const auto term = [](FP x, FP i, FP y) {
            return Int128{MulWide(x, i).RawValue} * y.RawValue >> FP::FractionalBits;
        };
        return Saturated(Int128{mA.RawValue} + mB.RawValue + term(a1, iA, a2) + term(b1, iB, b2));
    }
    // Two's complement: products wrap instead of overflowing.
    static constexpr fixedpoint::detail::UInt128 Wide(fixedpoint::detail::Int128 v) {
        return static_cast<fixedpoint::detail::UInt128>(v);
    }
    static constexpr fixedpoint::detail::UInt128 Magnitude(fixedpoint::detail::UInt128 v) {
        return static_cast<fixedpoint::detail::Int128>(v) < 0 ? fixedpoint::detail::UInt128{0} - v : v;
    }
    static constexpr fixedpoint::detail::Int128 FineQuotient(FP n, FP d) {
        return FineRatio(fixedpoint::detail::Int128{n.RawValue} << 48, d.RawValue);  // |n|·2^48 <= 2^111
    }
    // n/d to the nearest unit, halves away from zero; d = 0 gives 0.
    static constexpr fixedpoint::detail::Int128 FineRatio(fixedpoint::detail::Int128 n, fixedpoint::detail::Int128 d) {
        using fixedpoint::detail::Int128;
        using fixedpoint::detail::UInt128;
        if (d == 0) return 0;
        const UInt128 numerator = Magnitude(Wide(n));
        const UInt128 divisor = Magnitude(Wide(d));
        const auto quotient = static_cast<Int128>((numerator + divisor / 2) / divisor);
        return (n < 0) != (d < 0) ? -quotient : quotient;
    }

public:
    // Bits of the magnitude.
    static constexpr int BitsOf(fixedpoint::detail::Int128 v) {
        const fixedpoint::detail::UInt128 m = Magnitude(Wide(v));
        const auto high = static_cast<std::uint64_t>(m >> 64);
        return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(m));
    }

    // The midpoint of a segment: half (raw 32768) times each exact sum.
    static constexpr FPVector2 Midpoint(const FPVector2& a, const FPVector2& b) {
        return {FP::Half * (a.X + b.X), FP::Half * (a.Y + b.Y)};
    }

    // Twice the signed area of the triangle (positive counter-clockwise).
    static constexpr FP Area(const FPVector2& a, const FPVector2& b, const FPVector2& c) {
        return (a.X * (b.Y - c.Y)) + (b.X * (c.Y - a.Y)) + (c.X * (a.Y - b.Y));
    }
};

} // namespace physics
