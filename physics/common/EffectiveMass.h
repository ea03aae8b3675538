#pragma once
// Effective-mass matrices of joint constraint rows with exact entries, and
// their solves. A body far from its anchor makes the matrix nearly singular:
// its determinant is the small difference of large products (a heavy body on
// a long arm, whose inverse mass is a few raw units against a rotational term
// of thousands), and entries rounded to raw units leave it garbage, so the
// joint flings its bodies away. Here each entry is kept unrounded, as its
// value times 2^48 (a sum of inverse masses and of products of two arms and
// an inverse inertia), the determinant and adjugate are exact, and the
// prepared inverse keeps 61 significant bits.
#include <algorithm>
#include <cstdint>

#include "physics/common/MathUtils.h"
#include "platform/fixedpoint/Int256.h"

namespace physics {

struct EffectiveMass {
    using Int256 = fixedpoint::detail::Int256;
    using Int128 = fixedpoint::detail::Int128;

    // Terms of an entry, each its exact value times 2^48.
    static constexpr Int256 Term(FP a) { return Int256(Int128{a.RawValue}) << 32; }
    static constexpr Int256 Term(FP a, FP b) { return Int256(Int128{a.RawValue} * b.RawValue) << 16; }
    static constexpr Int256 Term(FP a, FP b, FP c) {
        const Int128 ab = Int128{a.RawValue} * b.RawValue;
        if (MathUtils::BitsOf(ab) + MathUtils::BitsOf(c.RawValue) <= 126) return Int256(ab * c.RawValue);
        return Int256(ab) * Int256(c.RawValue);
    }

    // The inverse of an effective mass, prepared for solves with 32 more
    // fraction bits: the solution is (Σ G_ij·b_j) / 2^Shift, each G_ij the
    // exact adj_ij / det times 2^(80 + Shift), rounded, with 61 significant
    // bits in the largest. Prepared once per step, it takes a few 128-bit
    // products per solve; a zero determinant gives zeros.
    struct Inverse1 {
        std::int64_t G = 0;
        int Shift = 0;
        constexpr Int128 Solve(FP c) const { return Apply(Int128{G} * c.RawValue, Shift); }
    };
    struct Inverse2 {
        std::int64_t G00 = 0, G01 = 0, G11 = 0;
        int Shift = 0;
        constexpr MathUtils::FineVector2 Solve(const FPVector2& b) const {
            return {Apply(Int128{G00} * b.X.RawValue + Int128{G01} * b.Y.RawValue, Shift),
                    Apply(Int128{G01} * b.X.RawValue + Int128{G11} * b.Y.RawValue, Shift)};
        }
    };
    struct Inverse3 {
        std::int64_t G00 = 0, G01 = 0, G02 = 0, G11 = 0, G12 = 0, G22 = 0;
        int Shift = 0;
        constexpr MathUtils::FineVector3 Solve(const FPVector3& b) const {
            const auto row = [&b, this](std::int64_t g0, std::int64_t g1, std::int64_t g2) {
                return Apply(Int128{g0} * b.X.RawValue + Int128{g1} * b.Y.RawValue + Int128{g2} * b.Z.RawValue, Shift);
            };
            return {row(G00, G01, G02), row(G01, G11, G12), row(G02, G12, G22)};
        }
    };

    // A symmetric 2x2 matrix (rows 0 and 1).
    struct Matrix2 {
        Int256 M00, M01, M11;

        constexpr Inverse2 Inverse() const {
            if (M00.FitsInt128() && M01.FitsInt128() && M11.FitsInt128()) {
                return Inverse128(M00.Low128(), M01.Low128(), M11.Low128());
            }
            // Entries beyond 2^90 lose their low bits (a relative 2^-90), so that
            // the products stay within 256 bits.
            const int shift = std::max(0, std::max({M00.Bits(), M01.Bits(), M11.Bits()}) - 90);
            const Int256 a00 = M00 >> static_cast<unsigned>(shift), a01 = M01 >> static_cast<unsigned>(shift),
                         a11 = M11 >> static_cast<unsigned>(shift);
            const Int256 det = a00 * a11 - a01 * a01;
            if (det.IsZero()) return {};
            const int e = Exponent(std::max({a00.Bits(), a01.Bits(), a11.Bits()}), det);
            return {Element(a11, det, e), Element(-a01, det, e), Element(a00, det, e), e + shift - 80};
        }
        // K⁻¹b with 32 more fraction bits.
        constexpr MathUtils::FineVector2 Solve(const FPVector2& b) const { return Inverse().Solve(b); }

    private:
        // The same in 128 bits: entries beyond 2^62 lose their low bits (a
        // relative 2^-62), so that the determinant fits.
        static constexpr Inverse2 Inverse128(Int128 m00, Int128 m01, Int128 m11) {
            constexpr auto BitsOf = MathUtils::BitsOf;
            const int shift = std::max(0, std::max({BitsOf(m00), BitsOf(m01), BitsOf(m11)}) - 62);
            const Int128 a00 = m00 >> shift, a01 = m01 >> shift, a11 = m11 >> shift;
            const Int128 det = a00 * a11 - a01 * a01;
            if (det == 0) return {};
            const int e = 61 + BitsOf(det) - std::max({BitsOf(a00), BitsOf(a01), BitsOf(a11)});
            return {Element(a11, det, e), Element(-a01, det, e), Element(a00, det, e), e + shift - 80};
        }
    };

    // A symmetric 3x3 matrix.
    struct Matrix3 {
        Int256 M00, M01, M02, M11, M12, M22;

        constexpr Inverse3 Inverse() const {
            const int shift = std::max(
                0, std::max({M00.Bits(), M01.Bits(), M02.Bits(), M11.Bits(), M12.Bits(), M22.Bits()}) - 62);
            const auto u = static_cast<unsigned>(shift);
            const Int256 a00 = M00 >> u, a01 = M01 >> u, a02 = M02 >> u, a11 = M11 >> u, a12 = M12 >> u, a22 = M22 >> u;
            // Cofactors, symmetric like the matrix.
            const Int256 c00 = a11 * a22 - a12 * a12, c01 = a02 * a12 - a01 * a22, c02 = a01 * a12 - a02 * a11;
            const Int256 c11 = a00 * a22 - a02 * a02, c12 = a01 * a02 - a00 * a12, c22 = a00 * a11 - a01 * a01;
            const Int256 det = a00 * c00 + a01 * c01 + a02 * c02;
            if (det.IsZero()) return {};
            const int e = Exponent(std::max({c00.Bits(), c01.Bits(), c02.Bits(), c11.Bits(), c12.Bits(), c22.Bits()}), det);
            return {Element(c00, det, e), Element(c01, det, e), Element(c02, det, e), Element(c11, det, e),
                    Element(c12, det, e), Element(c22, det, e), e + shift - 80};
        }
        constexpr MathUtils::FineVector3 Solve(const FPVector3& b) const { return Inverse().Solve(b); }
        // The upper-left 2x2 block alone.
        constexpr Matrix2 Block22() const { return {M00, M01, M11}; }
    };

    // A scalar row of effective mass m: c / m with 32 more fraction bits.
    static constexpr Inverse1 Invert(const Int256& m) {
        if (m.IsZero()) return {};
        if (m.FitsInt128()) {
            const int e = 61 + MathUtils::BitsOf(m.Low128()) - 1;
            return {Element(Int128{1}, m.Low128(), e), e - 80};
        }
        const int e = Exponent(1, m);
        return {Element(Int256(1), m, e), e - 80};
    }
    static constexpr Int128 Solve(const Int256& m, FP c) { return Invert(m).Solve(c); }

    // The sum of a scalar row's terms: m + (i·s)·s for each body.
    static constexpr Int256 Row(FP mA, FP iA, FP sA, FP mB, FP iB, FP sB) {
        return Term(mA) + Term(mB) + Term(sA, sA, iA) + Term(sB, sB, iB);
    }

    // Adds a fine impulse to an accumulated raw impulse through the row's
    // clamp, and returns the change to apply, with 32 more fraction bits: the
    // fine impulse itself where the clamp let it pass, the clamped change
    // otherwise.
    template <typename Clamp>
    static constexpr Int128 Accumulate(FP& accumulated, Int128 fine, Clamp clamp) {
        const FP old = accumulated;
        const FP rounded = MathUtils::MulRound(fine, FP::One);
        accumulated = clamp(old + rounded);
        const FP change = accumulated - old;
        return change == rounded ? fine : Int128{change.RawValue} << 32;
    }

    // The same for an impulse vector whose clamp scales the accumulated one.
    template <typename Clamp>
    static constexpr MathUtils::FineVector2 Accumulate(FPVector2& accumulated, const MathUtils::FineVector2& fine,
                                                       Clamp clamp) {
        const FPVector2 old = accumulated;
        const FPVector2 rounded = MathUtils::Rounded(fine);
        accumulated = clamp(old + rounded);
        const FPVector2 change = accumulated - old;
        if (change == rounded) return fine;
        return {Int128{change.X.RawValue} << 32, Int128{change.Y.RawValue} << 32};
    }

    // The point matrix of one or two bodies at arms rA, rB, with a softness
    // gamma added to the diagonal: m·I + iA·rA⊥rA⊥ᵀ + iB·rB⊥rB⊥ᵀ.
    static constexpr Matrix2 Point(FP mA, FP mB, FP iA, FP iB, const FPVector2& rA, const FPVector2& rB,
                                   FP gamma = FP::Zero) {
        // In 128 bits where every term is below 2^122, so that the sums fit.
        const auto arm = [](const FPVector2& r) {
            return std::max(MathUtils::BitsOf(r.X.RawValue), MathUtils::BitsOf(r.Y.RawValue));
        };
        if (2 * arm(rA) + MathUtils::BitsOf(iA.RawValue) <= 122 && 2 * arm(rB) + MathUtils::BitsOf(iB.RawValue) <= 122) {
            const Int128 m = (Int128{mA.RawValue} + mB.RawValue + gamma.RawValue) << 32;
            const auto term = [](FP a, FP b, FP i) { return Int128{a.RawValue} * b.RawValue * i.RawValue; };
            return {Int256(m + term(rA.Y, rA.Y, iA) + term(rB.Y, rB.Y, iB)),
                    Int256(-term(rA.Y, rA.X, iA) - term(rB.Y, rB.X, iB)),
                    Int256(m + term(rA.X, rA.X, iA) + term(rB.X, rB.X, iB))};
        }
        const Int256 m = Term(mA) + Term(mB) + Term(gamma);
        return {m + Term(rA.Y, rA.Y, iA) + Term(rB.Y, rB.Y, iB), -Term(rA.Y, rA.X, iA) - Term(rB.Y, rB.X, iB),
                m + Term(rA.X, rA.X, iA) + Term(rB.X, rB.X, iB)};
    }

private:
    // The exponent e that gives round(adj · 2^e / det) 61 bits for the largest
    // adjugate element.
    static constexpr int Exponent(int adjBits, const Int256& det) { return 61 + det.Bits() - adjBits; }

    // n · 2^e / d to 63 significant bits (the top bits of each, one 128-by-64
    // division), for a quotient below 2^62; 0 for d = 0.
    static constexpr std::int64_t Element(const Int256& n, const Int256& d, int e) {
        using fixedpoint::detail::UInt128;
        if (n.IsZero() || d.IsZero()) return 0;
        const bool negative = n.IsNegative() != d.IsNegative();
        const Int256 an = n.IsNegative() ? -n : n, ad = d.IsNegative() ? -d : d;
        const int nb = an.Bits(), db = ad.Bits();
        // n = N·2^(nb − 126), d = D·2^(db − 63), with N < 2^126 and D in [2^62, 2^63).
        const auto top = [](const Int256& v, int bits, int keep) {
            return bits > keep ? (v >> static_cast<unsigned>(bits - keep)).Low128() : (v << static_cast<unsigned>(keep - bits)).Low128();
        };
        const auto N = static_cast<UInt128>(top(an, nb, 126));
        const auto D = static_cast<std::uint64_t>(top(ad, db, 63));
        // N / D · 2^k, with N / D below 2^64.
        return Scaled(N / D, e + (nb - 126) - (db - 63), negative);
    }

    // The same for 128-bit operands.
    static constexpr std::int64_t Element(Int128 n, Int128 d, int e) {
        using fixedpoint::detail::UInt128;
        if (n == 0 || d == 0) return 0;
        const bool negative = (n < 0) != (d < 0);
        const UInt128 an = n < 0 ? UInt128{0} - static_cast<UInt128>(n) : static_cast<UInt128>(n);
        const UInt128 ad = d < 0 ? UInt128{0} - static_cast<UInt128>(d) : static_cast<UInt128>(d);
        const int nb = MathUtils::BitsOf(n), db = MathUtils::BitsOf(d);
        const UInt128 N = an << (127 - nb) >> 1;  // 126 bits
        const auto D = static_cast<std::uint64_t>(db > 63 ? ad >> (db - 63) : ad << (63 - db));
        return Scaled(N / D, e + (nb - 126) - (db - 63), negative);
    }

    // The quotient q (below 2^64) times 2^k to the nearest unit, with its sign.
    static constexpr std::int64_t Scaled(fixedpoint::detail::UInt128 q, int k, bool negative) {
        using fixedpoint::detail::UInt128;
        std::int64_t magnitude = 0;
        if (k >= 0) {
            magnitude = q == 0 ? 0 : INT64_MAX;  // not for the exponents used, which give k <= -2
        } else if (k > -128) {
            magnitude = static_cast<std::int64_t>((q + (UInt128{1} << (-k - 1))) >> -k);
        }
        return negative ? -magnitude : magnitude;
    }

    // sum / 2^shift to the nearest unit (halves away from zero), for a shift
    // of either sign, saturated.
    static constexpr Int128 Apply(Int128 sum, int shift) {
        if (shift > 0) return shift >= 127 ? 0 : fixedpoint::detail::RoundShift(sum, static_cast<unsigned>(shift));
        if (shift == 0 || sum == 0) return sum;
        const int bits = MathUtils::BitsOf(sum);
        constexpr Int128 largest = static_cast<Int128>(~fixedpoint::detail::UInt128{0} >> 1);
        if (bits - shift > 126) return sum < 0 ? -largest : largest;
        return sum * (Int128{1} << -shift);
    }
};

} // namespace physics
