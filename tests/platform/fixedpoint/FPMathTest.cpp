/*
 * Pins the fixed-point math functions: sine and cosine from a table, square root, arctangent,
 * exponential and vector normalisation. Three kinds of check work together. Exact properties are
 * verified with 128-bit integers, accuracy is measured against the double-precision library
 * functions, and fixed raw values catch a change in the last bit. The random tests use fixed
 * seeds, so they repeat the same inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/FPMath.h"
#include "platform/fixedpoint/FPVector2.h"
#include "platform/fixedpoint/Int128.h"

using fixedpoint::FP;
using fixedpoint::FPMath;
using fixedpoint::FPVector2;
using fixedpoint::detail::UInt128;

namespace {

// The largest raw value, which Exp returns when its result is too big.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

FP Raw(std::int64_t raw) { return FP::FromRaw(raw); }

// A table entry packs two signed 32-bit values, sine in the low half and cosine in the high half,
// where 65536 stands for 1. Cutting to 32 unsigned bits first and then reading them as signed
// restores negative values.
std::int32_t SinOf(std::uint64_t entry) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry)); }
std::int32_t CosOf(std::uint64_t entry) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry >> 32)); }

} // namespace

// The table is the contract between devices: any change of a single bit
// changes simulation results, so its hash is pinned. FNV-1a over the entries'
// bytes, low byte first.
TEST(FPMathTable, HashIsPinned) {
    FPMath::Initialize();
    const auto table = FPMath::SinCosTable();
    // One entry for each raw angle of a full turn: 2 pi · 65536 is about 411774.8, so the indices
    // run from 0 to 411773.
    ASSERT_EQ(table.size(), 411774u);
    std::uint64_t hash = 1469598103934665603u;
    for (const std::uint64_t entry : table) {
        // Bytes are taken by shifting the value, not by reading memory, so the hash doesn't depend
        // on the machine's byte order.
        for (int b = 0; b < 8; ++b) {
            hash ^= (entry >> (8 * b)) & 0xFFu;
            hash *= 1099511628211u;
        }
    }
    EXPECT_EQ(hash, 0x3fe7c19ea3ee3178u);
}

TEST(FPMathTable, LayoutAndKnownEntries) {
    const auto table = FPMath::SinCosTable();
    EXPECT_EQ(table[0], std::uint64_t{65536} << 32);  // sin 0 = 0 low, cos 0 = 1 high
    EXPECT_EQ(SinOf(table[102943]), 65536);           // just below pi/2
    // pi/2 is about raw 102943.71, so this entry lies 0.71 units short of it and its cosine rounds
    // to 1, not 0.
    EXPECT_EQ(CosOf(table[102943]), 1);
    EXPECT_EQ(SinOf(table[205887]), 0);               // just below pi
    EXPECT_EQ(CosOf(table[205887]), -65536);
    EXPECT_EQ(SinOf(table[308831]), -65536);          // 3pi/2
    EXPECT_EQ(CosOf(table[411773]), 65536);
    // The last entry is about 1.83 raw units short of a full turn, so its sine rounds to -2.
    EXPECT_EQ(SinOf(table[411773]), -2);
    EXPECT_EQ(CosOf(table[308831]), 0);
}

TEST(FPMathTable, EntriesAreCorrectlyRoundedAgainstLibm) {
    // Double precision is far finer than a raw unit, so any entry off by one
    // from the rounded true value shows up; ties do not occur.
    const auto table = FPMath::SinCosTable();
    // A step of 97 samples the whole turn with 4246 entries instead of checking all of them.
    for (std::size_t i = 0; i < table.size(); i += 97) {
        // The index is itself the raw angle, so dividing by 65536 gives radians.
        const double angle = static_cast<double>(i) / 65536.0;
        ASSERT_EQ(SinOf(table[i]), static_cast<std::int32_t>(std::lround(std::sin(angle) * 65536.0))) << i;
        ASSERT_EQ(CosOf(table[i]), static_cast<std::int32_t>(std::lround(std::cos(angle) * 65536.0))) << i;
    }
}

TEST(FPMathSinCos, ReadsTheTableWithTheSignRule) {
    FP s, c, ns, nc;
    FPMath::SinCos(Raw(102943), s, c);
    // Table indices start at 0, so a negative angle is looked up by its magnitude: the sine
    // changes sign and the cosine does not.
    FPMath::SinCos(Raw(-102943), ns, nc);
    EXPECT_EQ(ns, -s);
    EXPECT_EQ(nc, c);
    EXPECT_EQ(s.RawValue, 65536);
    // A full turn wraps to entry 0; the most negative angle does not overflow.
    FPMath::SinCos(Raw(411774), s, c);
    EXPECT_EQ(s.RawValue, 0);
    EXPECT_EQ(c.RawValue, 65536);
    const auto table = FPMath::SinCosTable();
    // The magnitude of the most negative raw angle is 2^63, which no signed 64-bit value can hold,
    // so it is formed as unsigned before the reduction to one turn.
    const std::uint64_t entry = table[(std::uint64_t{1} << 63) % 411774];
    EXPECT_EQ(FPMath::Sin(FP::MinValue).RawValue, -SinOf(entry));
    EXPECT_EQ(FPMath::Cos(FP::MinValue).RawValue, CosOf(entry));
}

TEST(FPMathSqrt, IsTheExactFloorRoot) {
    std::mt19937_64 rng(5150);
    for (int i = 0; i < 100000; ++i) {
        // Shifting by at least one bit keeps x non-negative, as Sqrt requires, and the varying
        // shift covers small and large arguments.
        const auto x = static_cast<std::int64_t>(rng() >> (1 + rng() % 63));
        const auto r = static_cast<UInt128>(FPMath::Sqrt(Raw(x)).RawValue);
        // The root of x / 65536, scaled back by 65536, equals the integer root of x · 65536. For x
        // = 2 that is 131072, and since 362² = 131044 and 363² = 131769 the result is 362. The
        // product needs up to 79 bits, hence the wide type.
        const UInt128 n = static_cast<UInt128>(x) << 16;
        ASSERT_LE(r * r, n) << x;
        ASSERT_GT((r + 1) * (r + 1), n) << x;
    }
}

TEST(FPMathSqrt, WideRootIsExactNearSquaresAndPowers) {
    using fixedpoint::detail::ISqrt;
    // The ASSERT macros return from the enclosing function, which is this lambda, so a failing
    // value doesn't stop the loops that call it.
    const auto check = [](UInt128 n) {
        const UInt128 r = ISqrt(n);
        ASSERT_LE(r, UINT64_MAX);
        ASSERT_LE(r * r, n);
        // For the largest root, (r + 1)² would be 2^128 and wrap to 0, so the upper bound can't be
        // tested there.
        if (r < UINT64_MAX) {
            ASSERT_GT((r + 1) * (r + 1), n);
        }
    };
    std::mt19937_64 rng(4242);
    for (int i = 0; i < 100000; ++i) {
        const UInt128 n = ((static_cast<UInt128>(rng()) << 64) | rng()) >> (rng() % 128);
        check(n);
        const UInt128 root = rng() >> (rng() % 64);
        check(root * root);
        // Just below a square the root must drop by one, which exposes an estimate that is one too
        // high. A root of 0 wraps here to 2^128 - 1, which is still a valid input.
        check(root * root - 1);
    }
    // Powers of two and their predecessors cover every bit length; b = 0 gives the inputs 1 and 0.
    for (unsigned b = 0; b < 128; ++b) {
        check(static_cast<UInt128>(1) << b);
        check((static_cast<UInt128>(1) << b) - 1);
    }
    check(~static_cast<UInt128>(0));
}

TEST(FPMathSqrt, NegativeArgumentIsAnError) {
    // A try block is used because the parameter name and the message are checked too, not just the
    // exception type. Raw -98304 is -1.5, as the message shows.
    try {
        (void)FPMath::Sqrt(Raw(-98304));
        FAIL() << "no error";
    } catch (const corelib::ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "x");
        EXPECT_EQ(e.Message(), "The number has to be positive: -1.5");
    }
    // One raw unit below zero is already refused, so there is no tolerance for tiny negative
    // rounding errors.
    EXPECT_THROW((void)FPMath::Sqrt(Raw(-1)), corelib::ArgumentOutOfRangeException);
    EXPECT_THROW((void)FPMath::Sqrt(FP::MinValue), corelib::ArgumentOutOfRangeException);
}

TEST(FPMathAtan, WithinHalfARawUnitOfTheTrueValue) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 100000; ++i) {
        const auto magnitude = static_cast<std::int64_t>(rng() >> (1 + rng() % 63));
        const std::int64_t x = (rng() & 1) != 0 ? -magnitude : magnitude;
        const double expected = std::atan(static_cast<double>(x) / 65536.0) * 65536.0;
        const auto got = static_cast<double>(FPMath::Atan(Raw(x)).RawValue);
        // Half a unit is the limit for rounding to nearest; the extra 1e-6 allows for the error of
        // the double computation itself.
        ASSERT_LE(std::fabs(got - expected), 0.5 + 1e-6) << x;
    }
    EXPECT_EQ(FPMath::Atan(FP::Zero).RawValue, 0);
    EXPECT_EQ(FPMath::Atan(FP::One).RawValue, 51472);
    // At the ends the angle approaches pi/2, about 102943.71, and rounds to 102944.
    EXPECT_EQ(FPMath::Atan(FP::MinValue).RawValue, -102944);
    EXPECT_EQ(FPMath::Atan(FP::MaxValue).RawValue, 102944);
}

TEST(FPMathAtan2, QuadrantRules) {
    EXPECT_EQ(FPMath::Atan2(FP::Zero, FP::Zero).RawValue, 0);
    // On the y axis the result is 102943, one unit less than the limit Atan reaches for huge
    // arguments. The two must not be swapped for each other.
    EXPECT_EQ(FPMath::Atan2(Raw(1), FP::Zero).RawValue, 102943);
    EXPECT_EQ(FPMath::Atan2(Raw(-1), FP::Zero).RawValue, -102943);
    // x < 0: plus pi for y >= 0, minus pi for y < 0 (pi is raw 205887).
    EXPECT_EQ(FPMath::Atan2(FP::Zero, Raw(-65536)).RawValue, 205887);
    // Atan of the quotient is 1 raw unit, and 1 - 205887 = -205886. For (65536, -65536) below,
    // -51472 + 205887 = 154415.
    EXPECT_EQ(FPMath::Atan2(Raw(-1), Raw(-65536)).RawValue, -205886);
    EXPECT_EQ(FPMath::Atan2(Raw(65536), Raw(-65536)).RawValue, 154415);
    EXPECT_EQ(FPMath::Atan2(Raw(-65536), Raw(-65536)).RawValue, -154415);
}

TEST(FPMathExp, RangeRules) {
    // The argument rounded to the nearest integer (ties to even) decides the ends.
    EXPECT_EQ(FPMath::Exp(Raw(-31 * 65536)).RawValue, 0);
    EXPECT_EQ(FPMath::Exp(Raw(33 * 65536)).RawValue, kMax);
    // One raw unit above 32.5 rounds to 33, so the result saturates. The rounded argument decides
    // this, not the size of the true result, which would still fit.
    EXPECT_EQ(FPMath::Exp(Raw(32 * 65536 + 32769)).RawValue, kMax);
    EXPECT_EQ(FPMath::Exp(FP::MaxValue).RawValue, kMax);
    EXPECT_EQ(FPMath::Exp(FP::MinValue).RawValue, 0);
    // 32.5 rounds to 32 and its exponential still fits.
    EXPECT_EQ(FPMath::Exp(Raw(32 * 65536 + 32768)).RawValue, 8531995004150280271);
    EXPECT_EQ(FPMath::Exp(FP::Zero).RawValue, 65536);
}

TEST(FPMathExp, CloseToTheTrueValue) {
    std::mt19937_64 rng(1234);
    // The drawn span is 125 · 32768 raw units, which is 62.5, so x starts at -30 and stays below
    // 32.5.
    for (int i = 0; i < 100000; ++i) {
        // From -30 to just below 32.5, where the result is not saturated.
        const std::int64_t x = static_cast<std::int64_t>(rng() % (125u * 32768u)) - 30 * 65536;
        // The cap keeps the reference within the range a raw value can hold.
        const double expected = std::fmin(std::exp(static_cast<double>(x) / 65536.0) * 65536.0, 9223372036854775807.0);
        // Large results exceed what a double can hold to the unit. Above about 1.25e15 the
        // relative bound of 4e-16 passes half a unit and takes over below.
        const auto got = static_cast<double>(FPMath::Exp(Raw(x)).RawValue);
        // Half a raw unit, or double precision's own limit for large results.
        ASSERT_LE(std::fabs(got - expected), std::fmax(0.5 + 1e-6, expected * 4e-16)) << x;
    }
}

// Results that other devices must reproduce bit for bit (checked against an
// independent high-precision computation when they were pinned).
TEST(FPMathGolden, SqrtAtan2ExpNormalize) {
    // Pairs of raw argument and raw root. Roots are floored, so 3 gives 443 from 443.4.
    const std::int64_t sqrtCases[][2] = {
        {0, 0},          {1, 256},          {2, 362},       {3, 443},
        {32768, 46340},  {65536, 65536},    {131072, 92681}, {196608, 113511},
        {411774, 164274}, {6553600, 655360}, {123456789, 2844444},
        {std::int64_t{1} << 40, 268435456}, {kMax, 777472127993},
    };
    for (const auto& c : sqrtCases) EXPECT_EQ(FPMath::Sqrt(Raw(c[0])).RawValue, c[1]) << c[0];

    // Each row is y, x and the angle, in raw units. For (45000, -3) the arctangent of -15000 is
    // -102939, and adding 205887 gives 102948.
    const std::int64_t atan2Cases[][3] = {
        {65536, 65536, 51472},     {65536, -65536, 154415},  {-65536, 65536, -51472},
        {1, 65536, 1},             {65536, 1, 102943},       {0, 65536, 0},
        {300000, -70000, 117966},  {-12345, 98765, -8149},   {45000, -3, 102948},
        {102943, 205887, 30385},   {-7, -7, -154415},        {std::int64_t{1} << 40, 3, 102944},
    };
    for (const auto& c : atan2Cases) EXPECT_EQ(FPMath::Atan2(Raw(c[0]), Raw(c[1])).RawValue, c[2]) << c[0] << "," << c[1];

    // Results are rounded to nearest: e^-10 · 65536 is about 2.98, which gives 3.
    const std::int64_t expCases[][2] = {
        {0, 65536},           {1, 65537},
        {-1, 65535},          {32768, 108051},
        {65536, 178145},      {-65536, 24109},
        {131072, 484249},     {327687, 9727444},
        {655360, 1443526462}, {-655360, 3},
        {-770896, 1},         {1323065, 38386411278385},
        {1966080, 700348798174787151}, {2097152, 5174916558532162038},
        {2129919, 8531864817231479531},
    };
    for (const auto& c : expCases) EXPECT_EQ(FPMath::Exp(Raw(c[0])).RawValue, c[1]) << c[0];

    // Each row is x, y and the two unit components. The last unit matters: (1, 1) gives 46341 but
    // (-65536, 65536) gives 46340 in magnitude, although the exact value is the same for both.
    const std::int64_t normalizeCases[][4] = {
        {196608, 262144, 39321, 52428},   {1, 0, 65536, 0},
        {0, -1, 0, -65536},               {1, 1, 46341, 46341},
        {-65536, 65536, -46340, 46340},   {12345, -67890, 11724, -64478},
        {3014656000, 3014656000, 46340, 46340}, {std::int64_t{1} << 40, 1, 65536, 0},
        {-5, 3, -56196, 33718},           {65536000, 1, 65536, 0},
    };
    for (const auto& c : normalizeCases) {
        const FPVector2 n = FPVector2::Normalize({Raw(c[0]), Raw(c[1])});
        EXPECT_EQ(n.X.RawValue, c[2]) << c[0] << "," << c[1];
        EXPECT_EQ(n.Y.RawValue, c[3]) << c[0] << "," << c[1];
    }
    // A zero vector has no direction and comes back as zero, without an error.
    EXPECT_EQ(FPVector2::Normalize(FPVector2::Zero), FPVector2::Zero);
}
