/*
 * Pins the arithmetic of FP, a 64-bit fixed-point number with 16 fraction bits, so that 1 is raw
 * 65536. Worked cases fix the rounding, wrapping and division by zero of each operator. Random
 * operands are then compared with a reference computed in 128 bits. Conversion from floating point
 * and the text form are checked last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"
#include "platform/fixedpoint/FP.h"
#include "platform/fixedpoint/Int128.h"

using fixedpoint::FP;
using fixedpoint::detail::Int128;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Takes the raw value as it is, without scaling: Raw(3) is 3/65536, while FP(3) is raw 196608.
FP Raw(std::int64_t raw) { return FP::FromRaw(raw); }

// Raw values spread over every magnitude, both signs.
std::int64_t RandomRaw(std::mt19937_64& rng) {
    // A plain 64-bit draw would nearly always be huge. Shifting it right by 0 to 63 bits makes
    // small magnitudes as likely as large ones.
    const auto bits = static_cast<unsigned>(rng() % 64);
    const auto magnitude = static_cast<std::int64_t>(rng() >> bits);
    return (rng() & 1) != 0 ? -magnitude : magnitude;
}

} // namespace

TEST(FPArithmetic, ProductRoundsTowardMinusInfinity) {
    EXPECT_EQ((FP::FromRaw(1) * FP::FromRaw(1)).RawValue, 0);
    EXPECT_EQ((FP::FromRaw(-1) * FP::FromRaw(1)).RawValue, -1);
    // The raw product is shifted right by 16, which floors: 3 · 32768 / 65536 = 1.5 gives 1, while
    // -1.5 in the next check gives -2.
    EXPECT_EQ((FP::FromRaw(3) * FP::FromRaw(32768)).RawValue, 1);
    EXPECT_EQ((FP::FromRaw(-3) * FP::FromRaw(32768)).RawValue, -2);
}

TEST(FPArithmetic, NegationBeforeAndAfterProductDiffer) {
    const FP one = Raw(1);
    // The sign can't be moved across a product: -1 · 1 floors to -1, but 1 · 1 floors to 0 and its
    // negation is still 0. Code that rearranges signs changes results.
    EXPECT_EQ(((-one) * one).RawValue, -1);
    EXPECT_EQ((-(one * one)).RawValue, 0);
    // Epsilon·Epsilon and (0.5·LinearSlop)² vanish.
    EXPECT_EQ((Raw(65) * Raw(65)).RawValue, 0);
    // 32768 · 327 / 65536 is 163.5, floored to 163. Its square, 26569, is below 65536 and so
    // becomes 0.
    const FP halfSlop = FP::FromDecimal(0.5) * Raw(327);
    EXPECT_EQ(halfSlop.RawValue, 163);
    EXPECT_EQ((halfSlop * halfSlop).RawValue, 0);
    EXPECT_EQ((Raw(655360) * Raw(655360)).RawValue, 6553600);
}

TEST(FPArithmetic, ProductWrapsTheSixtyFourBitProductFirst) {
    // 2^40 · 2^40: the 64-bit product wraps to 0 before the shift.
    EXPECT_EQ((Raw(std::int64_t{1} << 40) * Raw(std::int64_t{1} << 40)).RawValue, 0);
    // The product 2^63 doesn't fit and wraps to the most negative value, so the shifted result is
    // -2^47 although both factors are negative.
    EXPECT_EQ((Raw(kMin) * Raw(-1)).RawValue, kMin >> 16);
}

TEST(FPArithmetic, Quotients) {
    // Division by zero is defined here: it gives 0, whatever the numerator, and raises nothing.
    EXPECT_EQ((FP::One / FP::Zero).RawValue, 0);
    EXPECT_EQ((Raw(12345) / FP::Zero).RawValue, 0);
    // The numerator is shifted left by 16 before dividing: 2^32 / 196608 = 21845.33, cut to 21845.
    EXPECT_EQ((Raw(65536) / Raw(196608)).RawValue, 21845);
    EXPECT_EQ((Raw(-65536) / Raw(196608)).RawValue, -21845);  // truncates toward zero
    // Both steps use plain integers and need no scaling: 205887 · 8 / 180 = 9150.53, cut to 9150.
    EXPECT_EQ((FP::Pi * 8 / 180).RawValue, 9150);
    // Reciprocal is 2^32 / b, by FP quotient and by the integer form alike.
    EXPECT_EQ((FP::One / Raw(3)).RawValue, 1431655765);
    EXPECT_EQ((1 / Raw(3)).RawValue, 1431655765);
    EXPECT_EQ((1 / FP::Zero).RawValue, 0);
    // The left shift wraps for |a| >= 2^47.
    EXPECT_EQ((Raw(std::int64_t{1} << 48) / FP::One).RawValue, 0);
}

TEST(FPArithmetic, MostNegativeOverMinusOneDoesNotTrap) {
    // The true quotient 2^63 is one above the largest value, a case in which a plain 64-bit
    // division is undefined. The result must wrap to the most negative value instead.
    EXPECT_EQ((FP::MinValue / -1).RawValue, kMin);
    // -2^47 shifted left by 16 is the most negative raw value.
    EXPECT_EQ((Raw(-(std::int64_t{1} << 47)) / Raw(-1)).RawValue, kMin);
    EXPECT_EQ((-FP::MinValue).RawValue, kMin);
}

TEST(FPArithmetic, IntegerOperations) {
    EXPECT_EQ(FP(3).RawValue, 196608);
    EXPECT_EQ(FP(-1).RawValue, -65536);
    EXPECT_EQ((Raw(7) * 3).RawValue, 21);
    EXPECT_EQ((3 * Raw(-7)).RawValue, -21);
    // Division by an integer truncates, so 7 / 2 is 3 and -7 / 2 is -3. This differs from
    // products, which floor.
    EXPECT_EQ((Raw(7) / 2).RawValue, 3);
    EXPECT_EQ((Raw(-7) / 2).RawValue, -3);
    EXPECT_EQ((Raw(7) / 0).RawValue, 0);
    // An integer operand of a sum or difference is scaled first: 2 becomes raw 131072. Multiplying
    // or dividing by an integer leaves it unscaled.
    EXPECT_EQ((Raw(5) + 2).RawValue, 5 + 131072);
    EXPECT_EQ((Raw(5) - 2).RawValue, 5 - 131072);
    EXPECT_EQ((2 - Raw(5)).RawValue, 131072 - 5);
    // Sums and differences wrap around at the ends of the range; they neither saturate nor throw.
    EXPECT_EQ((FP::MaxValue + Raw(1)).RawValue, kMin);
    EXPECT_EQ((FP::MinValue - Raw(1)).RawValue, kMax);
}

TEST(FPArithmetic, ComparisonsAreOnRawValues) {
    EXPECT_LT(Raw(-1), Raw(0));
    EXPECT_GT(Raw(kMax), Raw(kMin));
    EXPECT_EQ(Raw(65536), FP::One);
    EXPECT_NE(Raw(65535), FP::One);
}

TEST(FPArithmetic, ProductMatchesWideReference) {
    // The fixed seed repeats the same operands on each run, so a failure can be reproduced.
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t a = RandomRaw(rng);
        const std::int64_t b = RandomRaw(rng);
        const Int128 exact = static_cast<Int128>(a) * b;
        // Keeping the low 64 bits of the exact product reproduces the wrap that comes before the
        // shift.
        const auto low = static_cast<std::int64_t>(static_cast<std::uint64_t>(exact));
        const std::int64_t got = (Raw(a) * Raw(b)).RawValue;
        ASSERT_EQ(got, low >> 16) << a << " * " << b;
        if (exact >= kMin && exact <= kMax) {
            // Where nothing wraps, the product is the floor of a·b / 2^16.
            Int128 floor = exact / 65536;
            // Int128 division truncates toward zero, so a negative remainder means the floor is
            // one lower: -1 / 65536 gives 0 with remainder -1, and the floor is -1.
            if (exact % 65536 < 0) --floor;
            ASSERT_EQ(got, static_cast<std::int64_t>(floor)) << a << " * " << b;
        }
    }
}

TEST(FPArithmetic, QuotientMatchesWideReference) {
    std::mt19937_64 rng(77);
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t a = RandomRaw(rng);
        const std::int64_t b = RandomRaw(rng);
        const std::int64_t got = (Raw(a) / Raw(b)).RawValue;
        // Random raw values can be 0 after the shift, and the reference below can't divide by
        // zero.
        if (b == 0) {
            ASSERT_EQ(got, 0);
            continue;
        }
        // Shifting as unsigned makes the wrap of large numerators well defined.
        const auto shifted = static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << 16);
        // Dividing in 128 bits lets the most negative value over -1 give 2^63 without overflow;
        // the cast then wraps it to 64 bits.
        const auto expected = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<Int128>(shifted) / b));
        ASSERT_EQ(got, expected) << a << " / " << b;
        // Below 2^47 in magnitude the shift loses no bits, so the result must be the true
        // quotient, truncated.
        if (a > -(std::int64_t{1} << 47) && a < (std::int64_t{1} << 47)) {
            ASSERT_EQ(got, static_cast<std::int64_t>(static_cast<Int128>(a) * 65536 / b)) << a << " / " << b;
        }
    }
}

// The floor of n / d, saturated, on both sides of the 64-bit range: the
// operands that fit take a 64-bit division, the rest the 128-bit one.
TEST(FPArithmetic, FloorQuotientIsTheSaturatedFloor) {
    using fixedpoint::detail::FloorQuotient;
    const auto reference = [](Int128 n, Int128 d) {
        // The largest q with q·d <= n (d > 0) or q·d >= n (d < 0).
        Int128 q = n / d;
        // Division truncates, which is one too high for an inexact negative quotient: -7 / 2 gives
        // -3, and -3 · 2 = -6 is above -7, so q drops to -4.
        if (d > 0 ? q * d > n : q * d < n) --q;
        // The comparison happens while q is still 128 bits wide; after the cast an overflow could
        // no longer be seen.
        if (q > kMax) return kMax;
        if (q < kMin) return kMin;
        return static_cast<std::int64_t>(q);
    };
    struct Case {
        Int128 n, d;
        std::int64_t floor;
    };
    // A zero divisor gives 0. Unlike the FP operator, the most negative value over -1 saturates to
    // kMax instead of wrapping. In the last case 4 · kMax / 2^63 is just under 4, so its floor is
    // 3.
    const Case cases[] = {{7, 2, 3},           {-7, 2, -4},         {7, -2, -4},          {-7, -2, 3},
                          {-8, 2, -4},         {5, 0, 0},           {kMin, -1, kMax},     {kMin, 1, kMin},
                          {kMax, -1, -kMax},   {Int128{kMax} + 1, 1, kMax},            {Int128{kMin} - 1, 1, kMin},
                          {Int128{kMin} - 1, 2, kMin / 2 - 1}, {Int128{kMax} * 4, Int128{kMax} + 1, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(FloorQuotient(c.n, c.d), c.floor)
            << static_cast<std::int64_t>(c.n) << " / " << static_cast<std::int64_t>(c.d);
    }
    std::mt19937_64 rng(31);
    for (int i = 0; i < 200000; ++i) {
        // Numerators up to 2^94 and divisors up to 2^64: both paths, every sign.
        const Int128 n = static_cast<Int128>(RandomRaw(rng)) << (rng() % 31);
        const Int128 d = static_cast<Int128>(RandomRaw(rng)) << (rng() % 2);
        // The reference can't divide by zero; that case is in the table above.
        if (d == 0) continue;
        ASSERT_EQ(FloorQuotient(n, d), reference(n, d));
    }
}

TEST(FPConversion, DecimalConstants) {
    struct Case {
        double decimal;
        std::int64_t raw;
    };
    // Conversion truncates toward zero: 0.1 · 65536 = 6553.6 gives 6553, and -0.3 gives -19660
    // from -19660.8.
    const Case cases[] = {
        {0.1, 6553},    {0.005, 327},   {0.2, 13107},  {0.3, 19660},  {0.7, 45875},
        {0.98, 64225},  {1.0 / 3, 21845}, {0.01, 655}, {0.48, 31457}, {0.235, 15400},
        {0.5, 32768},   {0.25, 16384},  {1.0, 65536},  {-1.0, -65536}, {-0.3, -19660},
        {0.0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FP::FromDecimal(c.decimal).RawValue, c.raw) << c.decimal;
}

TEST(FPConversion, OutOfRangeAndNaN) {
    // The two ends behave differently: a value above the range throws, while one below it becomes
    // the most negative value. NaN becomes 0.
    EXPECT_THROW(FP::FromDecimal(2.0e14), corelib::OverflowException);
    EXPECT_THROW(FP::FromFloat(std::numeric_limits<float>::infinity()), corelib::OverflowException);
    EXPECT_EQ(FP::FromDecimal(-2.0e14).RawValue, kMin);
    EXPECT_EQ(FP::FromFloat(-std::numeric_limits<float>::infinity()).RawValue, kMin);
    EXPECT_EQ(FP::FromDecimal(std::nan("")).RawValue, 0);
    // 2^47 times 65536 is 2^63 exactly: above the range.
    EXPECT_THROW(FP::FromDecimal(140737488355328.0), corelib::OverflowException);
    EXPECT_EQ(FP::FromDecimal(-140737488355328.0).RawValue, kMin);
}

TEST(FPText, GeneralFormatWithSevenDigits) {
    struct Case {
        std::int64_t raw;
        const char* text;
    };
    // Trailing zeros are dropped. The exponent form appears for tiny values such as raw 3, and
    // from 1E+07 upward, so 1234567 is still written out but 12345678 is not.
    const Case cases[] = {
        {32768, "0.5"},
        {65536, "1"},
        {-98304, "-1.5"},
        {0, "0"},
        {32, "0.0004882813"},    // 0.00048828125: the tie rounds away from zero
        {-32, "-0.0004882813"},
        {1, "1.525879E-05"},
        {-1, "-1.525879E-05"},
        {3, "4.577637E-05"},
        {65, "0.0009918213"},
        {6553, "0.09999084"},
        {205887, "3.141586"},
        {655360, "10"},
        {80908582912, "1234567"},                 // 1234567
        {809086353408, "1.234568E+07"},           // 12345678
        {655359974464, "1E+07"},                  // 9999999.6 rounds up into the next decade
        {65536000000, "1000000"},
        {kMax, "1.407375E+14"},
        {kMin, "-1.407375E+14"},
    };
    for (const auto& c : cases) EXPECT_EQ(FP::FromRaw(c.raw).ToString(), c.text) << c.raw;
}

TEST(FPText, ComposesThroughFormat) {
    EXPECT_EQ(corelib::Format("a={0} b={1}", Raw(32768), Raw(-98304)), "a=0.5 b=-1.5");
}
