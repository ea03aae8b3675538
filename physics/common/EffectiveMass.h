#pragma once
// Effective-mass matrices of joint constraint rows with exact entries, and
// their solves. A body far from its anchor makes the matrix nearly singular:
// its determinant is the small difference of large products (a heavy body on
// a long arm, whose inverse mass is a few raw units against a rotational term
// of thousands), and entries rounded to raw units leave it garbage, so the
// joint flings its bodies away. Here each entry is kept unrounded, as its
// value times 2^48 (a sum of inverse masses and of products of two arms and
// an inverse inertia), and the solves are exact.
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
    static constexpr Int256 Term(FP a, FP b, FP c) { return Int256(Int128{a.RawValue} * b.RawValue) * Int256(c.RawValue); }

    // A symmetric 2x2 matrix (rows 0 and 1).
    struct Matrix2 {
        Int256 M00, M01, M11;

        // K⁻¹b with 32 more fraction bits, rounded to the nearest 2^-48 (halves
        // away from zero); a singular K gives zeros.
        constexpr MathUtils::FineVector2 Solve(const FPVector2& b) const {
            // Entries beyond 2^90 lose their low bits (a relative 2^-90), so that
            // the products stay within 256 bits.
            const auto shift = static_cast<unsigned>(std::max(0, std::max({M00.Bits(), M01.Bits(), M11.Bits()}) - 90));
            const Int256 a00 = M00 >> shift, a01 = M01 >> shift, a11 = M11 >> shift;
            const Int256 det = a00 * a11 - a01 * a01;
            const Int256 bx(b.X.RawValue), by(b.Y.RawValue);
            return {Quotient(a11 * bx - a01 * by, det, shift), Quotient(a00 * by - a01 * bx, det, shift)};
        }
    };

    // A symmetric 3x3 matrix.
    struct Matrix3 {
        Int256 M00, M01, M02, M11, M12, M22;

        constexpr MathUtils::FineVector3 Solve(const FPVector3& b) const {
            const auto shift = static_cast<unsigned>(std::max(
                0, std::max({M00.Bits(), M01.Bits(), M02.Bits(), M11.Bits(), M12.Bits(), M22.Bits()}) - 62));
            const Int256 a00 = M00 >> shift, a01 = M01 >> shift, a02 = M02 >> shift;
            const Int256 a11 = M11 >> shift, a12 = M12 >> shift, a22 = M22 >> shift;
            // Cofactors, symmetric like the matrix.
            const Int256 c00 = a11 * a22 - a12 * a12, c01 = a02 * a12 - a01 * a22, c02 = a01 * a12 - a02 * a11;
            const Int256 c11 = a00 * a22 - a02 * a02, c12 = a01 * a02 - a00 * a12, c22 = a00 * a11 - a01 * a01;
            const Int256 det = a00 * c00 + a01 * c01 + a02 * c02;
            const Int256 bx(b.X.RawValue), by(b.Y.RawValue), bz(b.Z.RawValue);
            return {Quotient(c00 * bx + c01 * by + c02 * bz, det, shift),
                    Quotient(c01 * bx + c11 * by + c12 * bz, det, shift),
                    Quotient(c02 * bx + c12 * by + c22 * bz, det, shift)};
        }
        // The upper-left 2x2 block alone.
        constexpr Matrix2 Block22() const { return {M00, M01, M11}; }
    };

    // c / m for a scalar row of exact effective mass m, with 32 more fraction
    // bits; m = 0 gives 0.
    static constexpr Int128 Solve(const Int256& m, FP c) {
        const auto shift = static_cast<unsigned>(std::max(0, m.Bits() - 90));
        return Quotient(Int256(c.RawValue), m >> shift, shift);
    }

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
        const Int256 m = Term(mA) + Term(mB) + Term(gamma);
        return {m + Term(rA.Y, rA.Y, iA) + Term(rB.Y, rB.Y, iB), -Term(rA.Y, rA.X, iA) - Term(rB.Y, rB.X, iB),
                m + Term(rA.X, rA.X, iA) + Term(rB.X, rB.X, iB)};
    }

private:
    // n · 2^(80 − shift) / d to the nearest unit: the solution with 32 more
    // fraction bits of a system whose entries, times 2^48, were shifted right
    // by shift bits. Numerators too long for the scaling within 256 bits
    // shorten the divisor instead (it has hundreds of bits then).
    static constexpr Int128 Quotient(const Int256& n, const Int256& d, unsigned shift) {
        int scale = 80 - static_cast<int>(shift);
        Int256 divisor = d;
        if (scale < 0) {
            divisor = divisor << static_cast<unsigned>(std::min(-scale, 253 - divisor.Bits()));
            scale = 0;
        }
        const int room = 253 - n.Bits();
        if (scale > room) {
            divisor = divisor >> static_cast<unsigned>(scale - room);
            scale = room;
        }
        return fixedpoint::detail::RoundQuotient256(n << static_cast<unsigned>(scale), divisor);
    }
};

} // namespace physics
