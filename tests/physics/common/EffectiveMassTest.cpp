#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "physics/common/EffectiveMass.h"

using physics::EffectiveMass;
using physics::FP;
using physics::FPVector2;
using physics::FPVector3;
using physics::MathUtils;
using E = EffectiveMass;
using fixedpoint::detail::Int128;
using fixedpoint::detail::Int256;

namespace {

FP Raw(std::int64_t r) { return FP::FromRaw(r); }

// A whole number of units with 32 more fraction bits.
Int128 Fine(int units) { return Int128{units} << 48; }

// The entry of raw value k: exact entries are values times 2^48.
Int256 Entry(std::int64_t k) { return E::Term(Raw(k)); }

} // namespace

// With b = K·x for whole units x the solution is x exactly, whatever the size
// of the entries (up to 2^82 here, far beyond what rounded products hold).
TEST(EffectiveMass, SolvesAreExact) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 2000; ++i) {
        const int bits = 20 + i % 31;  // 2x2 entries of up to 2^50 raw
        const auto raw = [&] { return static_cast<std::int64_t>(rng() >> (64 - bits)) * (rng() % 2 ? 1 : -1); };
        const int x0 = static_cast<int>(rng() % 7) - 3, x1 = static_cast<int>(rng() % 7) - 3;
        const std::int64_t k00 = raw(), k01 = raw(), k11 = raw();
        const E::Matrix2 k{Entry(k00), Entry(k01), Entry(k11)};
        if (Int128{k00} * k11 == Int128{k01} * k01) continue;
        const MathUtils::FineVector2 x = k.Solve(FPVector2(Raw(k00 * x0 + k01 * x1), Raw(k01 * x0 + k11 * x1)));
        ASSERT_EQ(x.X, Fine(x0)) << i;
        ASSERT_EQ(x.Y, Fine(x1)) << i;
    }
    for (int i = 0; i < 2000; ++i) {
        const int bits = 10 + i % 21;  // 3x3 entries of up to 2^30 raw
        const auto raw = [&] { return static_cast<std::int64_t>(rng() >> (64 - bits)) * (rng() % 2 ? 1 : -1); };
        const int x0 = static_cast<int>(rng() % 7) - 3, x1 = static_cast<int>(rng() % 7) - 3,
                  x2 = static_cast<int>(rng() % 7) - 3;
        const std::int64_t a = raw(), b = raw(), c = raw(), d = raw(), e = raw(), f = raw();
        const E::Matrix3 k{Entry(a), Entry(b), Entry(c), Entry(d), Entry(e), Entry(f)};
        const MathUtils::FineVector3 x = k.Solve(FPVector3(Raw(a * x0 + b * x1 + c * x2), Raw(b * x0 + d * x1 + e * x2),
                                                           Raw(c * x0 + e * x1 + f * x2)));
        if (x.X == 0 && x.Y == 0 && x.Z == 0) continue;  // singular
        ASSERT_EQ(x.X, Fine(x0)) << i;
        ASSERT_EQ(x.Y, Fine(x1)) << i;
        ASSERT_EQ(x.Z, Fine(x2)) << i;
    }
    // A singular matrix gives zeros; a scalar row divides.
    const E::Matrix2 singular{Entry(2), Entry(2), Entry(2)};
    EXPECT_EQ(singular.Solve(FPVector2(FP::One, FP::One)).X, 0);
    EXPECT_EQ(E::Solve(Entry(0), FP::One), 0);
    EXPECT_EQ(E::Solve(E::Term(FP(4)), FP(2)), Int128{1} << 47);  // 2 / 4 units
}

// A 40,000 kg body (inverse mass raw 1) pinned 100 units from its centre, and
// a light one far out: the point matrix m·I + i·r⊥r⊥ᵀ is nearly singular,
// with its determinant a few millionths of its entries' products. The
// solution must still match the exact one.
TEST(EffectiveMass, NearlySingularPointMatricesAreSolved) {
    struct Case {
        std::int64_t invMass, invI;
        double rx, ry;
    };
    for (const Case& c : {Case{1, 245, 100.3, 2.7}, Case{65, 10718, -70.1, 69.9}, Case{6553600, std::int64_t{1} << 32, 99.9, 0.26}}) {
        const FPVector2 r(FP::FromDecimal(c.rx), FP::FromDecimal(c.ry));
        const E::Matrix2 k = E::Point(FP::Zero, Raw(c.invMass), FP::Zero, Raw(c.invI), FPVector2::Zero, r);
        const FPVector2 b(FP(3), FP(-2));
        const MathUtils::FineVector2 x = k.Solve(b);
        // The same solve in long double from the exact entries.
        const long double m = c.invMass / 65536.0L, i = c.invI / 65536.0L, X = r.X.AsDouble(), Y = r.Y.AsDouble();
        const long double k00 = m + i * Y * Y, k01 = -i * X * Y, k11 = m + i * X * X;
        const long double det = k00 * k11 - k01 * k01;
        const long double x0 = (k11 * 3 - k01 * -2) / det, x1 = (k00 * -2 - k01 * 3) / det;
        const long double fine = std::ldexp(1.0L, 48);
        EXPECT_LE(std::fabs(static_cast<long double>(x.X) / fine - x0), std::fabs(x0) * 1e-12L + 1e-12L) << c.invMass;
        EXPECT_LE(std::fabs(static_cast<long double>(x.Y) / fine - x1), std::fabs(x1) * 1e-12L + 1e-12L) << c.invMass;
    }
}

// Entries far beyond any body's are shortened to their leading bits before
// the products, so that these stay within 256 bits: the solution is still
// right to many digits, and 0 (not garbage) where it is below 2^-48.
TEST(EffectiveMass, HugeEntriesAreSolvedToTheirLeadingBits) {
    const FPVector2 b2(Raw(std::int64_t{1} << 40), FP::Zero);  // 2^24 units
    for (const unsigned bits : {110u, 150u}) {
        const Int256 e = (Int256(1) << bits) + Int256(12345);
        const MathUtils::FineVector2 x = E::Matrix2{e * Int256(3), e, e * Int256(2)}.Solve(b2);
        // K = 2^(bits − 48)·(3, 1; 1, 2), so x = (2, −1)·2^24 / (5·2^(bits − 48)) units.
        const long double scale = std::ldexp(1.0L, 48 + 24 - static_cast<int>(bits - 48)) / 5;
        EXPECT_LE(std::fabs(static_cast<long double>(x.X) - 2 * scale), scale * 1e-9L + 1) << bits;
        EXPECT_LE(std::fabs(static_cast<long double>(x.Y) + scale), scale * 1e-9L + 1) << bits;
    }
    struct Case {
        unsigned bits;
        int rhsBits;  // of the raw right-hand side
    };
    for (const Case c : {Case{60, 62}, Case{100, 40}, Case{180, 40}}) {
        const Int256 e = (Int256(1) << c.bits) + Int256(12345);
        const E::Matrix3 k{e * Int256(4), e, Int256(0), e * Int256(4), e, e * Int256(4)};
        const MathUtils::FineVector3 x = k.Solve(FPVector3(Raw(std::int64_t{1} << c.rhsBits), FP::Zero, FP::Zero));
        // The first column of the inverse of (4, 1, 0; 1, 4, 1; 0, 1, 4) is (15, −4, 1) / 56.
        const long double unit = std::ldexp(1.0L, 48 + c.rhsBits - 16 - static_cast<int>(c.bits - 48)) / 56;
        EXPECT_LE(std::fabs(static_cast<long double>(x.X) - 15 * unit), unit * 1e-9L + 1) << c.bits;
        EXPECT_LE(std::fabs(static_cast<long double>(x.Y) + 4 * unit), unit * 1e-9L + 1) << c.bits;
        EXPECT_LE(std::fabs(static_cast<long double>(x.Z) - unit), unit * 1e-9L + 1) << c.bits;
    }
}

TEST(EffectiveMass, AccumulateKeepsTheFineImpulseUnlessTheClampBites) {
    const auto upTo = [](FP limit) { return [limit](FP total) { return total > limit ? limit : total; }; };
    FP accumulated = FP::One;
    const Int128 fine = (Int128{3} << 32) + 12345;  // raw 3 and a little
    EXPECT_EQ(E::Accumulate(accumulated, fine, upTo(FP(2))), fine);
    EXPECT_EQ(accumulated, FP::One + Raw(3));
    // Clamped: the change is what the clamp left, in whole raw units.
    EXPECT_EQ(E::Accumulate(accumulated, fine, upTo(FP::One + Raw(4))), Int128{1} << 32);
    EXPECT_EQ(accumulated, FP::One + Raw(4));
}
