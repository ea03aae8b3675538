#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "platform/fixedpoint/Int256.h"

using fixedpoint::detail::Int128;
using fixedpoint::detail::Int256;
using fixedpoint::detail::UInt128;

namespace {

constexpr Int128 kLargest = static_cast<Int128>(~UInt128{0} >> 1);

// A value of about the given number of bits, either sign, with runs of ones
// and zeros that make the quotient estimates of long division miss.
Int256 Random(std::mt19937_64& rng, int bits) {
    Int256 v;
    for (auto& limb : v.Limbs) {
        switch (rng() % 4) {
        case 0: limb = ~std::uint64_t{0}; break;
        case 1: limb = std::uint64_t{1} << 63; break;
        default: limb = rng();
        }
    }
    for (int i = 0; i < 4; ++i) {
        const int low = 64 * i;
        if (bits <= low) v.Limbs[i] = 0;
        else if (bits < low + 64) v.Limbs[i] &= (std::uint64_t{1} << (bits - low)) - 1;
    }
    return rng() % 2 ? -v : v;
}

Int256 Abs(const Int256& v) { return v.IsNegative() ? -v : v; }

} // namespace

TEST(Int256Test, ArithmeticAgreesWith128BitsWhereThatFits) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const auto a = static_cast<Int128>(static_cast<std::int64_t>(rng())) >> (rng() % 64);
        const auto b = static_cast<Int128>(static_cast<std::int64_t>(rng())) >> (rng() % 64);
        ASSERT_EQ((Int256(a) * Int256(b)).Low128(), a * b);
        ASSERT_TRUE((Int256(a) * Int256(b)).FitsInt128());
        ASSERT_EQ((Int256(a) + Int256(b)).Low128(), a + b);
        ASSERT_EQ((Int256(a) - Int256(b)).Low128(), a - b);
        ASSERT_EQ(Int256(a) < Int256(b), a < b);
        const auto shift = static_cast<unsigned>(rng() % 60);
        ASSERT_EQ((Int256(a) << shift).Low128(), static_cast<Int128>(static_cast<UInt128>(a) << shift));
        ASSERT_EQ((Int256(a) >> shift).Low128(), a >> shift);
        ASSERT_EQ(((Int256(a) << 100) >> (100 + shift)).Low128(), a >> shift);
    }
    // Beyond 128 bits: (2^100 + 1)^2 = 2^200 + 2^101 + 1.
    const Int256 x = (Int256(1) << 100) + Int256(1);
    EXPECT_EQ(x * x, (Int256(1) << 200) + (Int256(1) << 101) + Int256(1));
    EXPECT_EQ((-x) * x, -((Int256(1) << 200) + (Int256(1) << 101) + Int256(1)));
    EXPECT_FALSE((x * x).FitsInt128());
    EXPECT_EQ((x * x).Bits(), 201);
    EXPECT_EQ((-(x * x)).Bits(), 201);
    EXPECT_EQ(Int256(0).Bits(), 0);
    EXPECT_EQ((-(x * x)) >> 200, Int256(-2));
    EXPECT_TRUE(Int256(-x * x) < Int256(kLargest));
}

// The quotient q of n / d is the one integer with q·d <= n < (q + 1)·d for d
// > 0 (floor), and within half a divisor for the rounded one; checked on both
// signs, over every length of numerator and divisor.
TEST(Int256Test, QuotientsAreExact) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 40000; ++i) {
        const Int256 d = Random(rng, 1 + static_cast<int>(rng() % 200));
        const Int256 n = Random(rng, 1 + static_cast<int>(rng() % 250));
        if (d.IsZero()) continue;
        const Int128 q = fixedpoint::detail::FloorQuotient256(n, d);
        const Int128 rounded = fixedpoint::detail::RoundQuotient256(n, d);
        if (q == kLargest || q == -kLargest - 1) continue;  // saturated
        // Floor: 0 <= n - q·d < d when d > 0, and d < n - q·d <= 0 when d < 0.
        const Int256 r = n - Int256(q) * d;
        if (d.IsNegative()) {
            ASSERT_TRUE(r <= Int256(0) && d < r) << i;
        } else {
            ASSERT_TRUE(Int256(0) <= r && r < d) << i;
        }
        // Rounded: |n - q·d| <= |d| / 2, a tie going away from zero.
        const Int256 e = n - Int256(rounded) * d;
        const Int256 twice = Abs(e) + Abs(e);
        ASSERT_TRUE(twice <= Abs(d)) << i;
        if (twice == Abs(d)) {
            ASSERT_TRUE(Abs(n) <= Abs(Int256(rounded) * d)) << i;
        }
    }
}

TEST(Int256Test, QuotientEdgeCases) {
    using fixedpoint::detail::FloorQuotient256;
    using fixedpoint::detail::RoundQuotient256;
    using fixedpoint::detail::RoundShift256;
    EXPECT_EQ(FloorQuotient256(Int256(7), Int256(0)), 0);
    EXPECT_EQ(RoundQuotient256(Int256(7), Int256(0)), 0);
    EXPECT_EQ(FloorQuotient256(Int256(-7), Int256(2)), -4);
    EXPECT_EQ(FloorQuotient256(Int256(7), Int256(-2)), -4);
    EXPECT_EQ(FloorQuotient256(Int256(-7), Int256(-2)), 3);
    EXPECT_EQ(RoundQuotient256(Int256(-7), Int256(2)), -4);
    EXPECT_EQ(RoundQuotient256(Int256(5), Int256(-2)), -3);
    EXPECT_EQ(RoundQuotient256(Int256(5), Int256(3)), 2);
    EXPECT_EQ(RoundShift256(Int256(3) << 47, 48), 2);
    EXPECT_EQ(RoundShift256(-(Int256(3) << 47), 48), -2);
    EXPECT_EQ(RoundShift256(Int256(5) << 200, 200), 5);
    // Beyond the range of the quotient: saturated by sign.
    EXPECT_EQ(FloorQuotient256(Int256(1) << 250, Int256(3)), kLargest);
    EXPECT_EQ(FloorQuotient256(-(Int256(1) << 250), Int256(3)), -kLargest - 1);
    // (2^200 + 2^101 + 1) / (2^100 + 1) = 2^100 + 1 exactly.
    const Int256 x = (Int256(1) << 100) + Int256(1);
    EXPECT_EQ(FloorQuotient256(x * x, x), (Int128{1} << 100) + 1);
    EXPECT_EQ(FloorQuotient256(x * x - Int256(1), x), Int128{1} << 100);
}
