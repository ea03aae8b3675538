/*
 * Checks the fixed-point helpers in FPMathUtil against exact raw values, where raw 65536 is one
 * unit. Most expected numbers are worked out by hand as the real result rounded toward minus
 * infinity, so a change of rounding by a single raw unit fails a test. The randomised tests use an
 * independent oracle instead: 128-bit products, systems built backwards from a known solution, or
 * plain stepping loops. Their generators have fixed seeds, so a failing case comes back on the
 * next run. The tests share no state and can run in any order, but inside a test some calls reuse
 * a variable that an earlier call has updated.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <random>

#include "physics/common/FPMathUtil.h"
#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/Int128.h"

using physics::FP;
using physics::FPMathUtil;
using physics::FPMatrix2x2;
using physics::FPMatrix3x3;
using physics::FPQuaternion;
using physics::FPVector2;
using physics::FPVector3;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// One unit in raw form: 16 fraction bits, so raw 32768 is a half and raw 1 is the smallest step.
constexpr std::int64_t kOne = 65536;

FP Raw(std::int64_t raw) { return FP::FromRaw(raw); }

// A diagonal matrix decouples the rows: solving it divides each right-hand component by its own
// entry, and its inverse holds the reciprocals, which makes the expected values easy to work out.
FPMatrix3x3 Diagonal(FP a, FP b, FP c) {
    return FPMatrix3x3::FromColumns({a, FP::Zero, FP::Zero}, {FP::Zero, b, FP::Zero}, {FP::Zero, FP::Zero, c});
}

} // namespace

TEST(FPMathUtil, Constants) {
    // Both constants are the decimal rounded to the nearest raw value: 0.48 * 65536 is 31457.28,
    // and 0.235 * 65536 is 15400.96, which goes up to 15401 where truncation would give 15400.
    EXPECT_EQ(FPMathUtil::_0_48.RawValue, 31457);
    EXPECT_EQ(FPMathUtil::_0_235.RawValue, 15401);
}

TEST(FPMathUtilSafeMul, SaturatesAtTheIntegerPartsProduct) {
    struct Case {
        std::int64_t x, y, expected;
    };
    // Saturation is decided by the product of the integer parts, well before 64 bits run out: 255
    // * 256 = 65280 passes, while 256 * 256 = 65536 saturates. Small products round toward minus
    // infinity: 3 * 32768 / 65536 is 1.5 and gives 1, the negated case is -1.5 and gives -2, and
    // raw -1 times raw 1 gives -1 instead of vanishing.
    const Case cases[] = {
        {kOne * 256, kOne * 256, kMax},            // 2^32 fits, but the integer parts reach 65536
        {kOne * 255, kOne * 256, kOne * 65280},
        {-kOne * 300, kOne * 300, kMin},
        {kOne * 300, -kOne * 300, kMin},
        {-kOne * 300, -kOne * 300, kMax},
        {3, 32768, 1},                             // small values are the FP product
        {-3, 32768, -2},
        {-1, 1, -1},
        {0, kMin, 0},
        // The integer parts' product leaves 64 bits: saturated by sign, not wrapped.
        {std::int64_t{1} << 48, std::int64_t{1} << 48, kMax},
        {-(std::int64_t{1} << 48), std::int64_t{1} << 48, kMin},
        {-(std::int64_t{1} << 48), -(std::int64_t{1} << 48), kMax},
        {kMin, kMin, kMax},
        {kMax, kMin, kMin},
        {kMax, kMax, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FPMathUtil::SafeMul(Raw(c.x), Raw(c.y)).RawValue, c.expected) << c.x << " * " << c.y;
    }
}

TEST(FPMathUtilSafeMul, IsTheProductOrSaturatedBySign) {
    using fixedpoint::detail::Int128;
    std::mt19937_64 rng(31337);
    for (int i = 0; i < 200000; ++i) {
        // Shifting by 0 to 63 bits spreads the operands over all magnitudes. Unshifted 64-bit
        // values would nearly all saturate and leave the ordinary product untested.
        const auto bx = static_cast<unsigned>(rng() % 64), by = static_cast<unsigned>(rng() % 64);
        std::int64_t x = static_cast<std::int64_t>(rng() >> bx);
        std::int64_t y = static_cast<std::int64_t>(rng() >> by);
        if ((rng() & 1) != 0) x = -x;
        if ((rng() & 1) != 0) y = -y;
        const Int128 exact = static_cast<Int128>(x) * y;
        // Division in C++ truncates toward zero, so a negative remainder means the quotient lies
        // one above the floor. For -98304 / 65536 the quotient is -1 with remainder -32768, and
        // the decrement makes it -2.
        Int128 floor = exact / kOne;
        if (exact % kOne < 0) --floor;
        const std::int64_t got = FPMathUtil::SafeMul(Raw(x), Raw(y)).RawValue;
        // The sign bit of x ^ y is clear when the signs agree, which selects the upper limit;
        // otherwise the lower one applies.
        const std::int64_t saturated = (x ^ y) >= 0 ? kMax : kMin;
        // This accepts saturation for any pair of operands, so it only rules out wrapped or
        // wrongly signed results. The check below it pins down where saturation is not allowed.
        ASSERT_TRUE(got == saturated || static_cast<Int128>(got) == floor) << x << " * " << y << " = " << got;
        // With both integer parts in [-256, 256) the result has to be the plain operator product,
        // bit for bit. The arithmetic shift floors, so raw -1 has the integer part -1, not 0.
        if ((x >> 16) >= -256 && (x >> 16) < 256 && (y >> 16) >= -256 && (y >> 16) < 256) {
            ASSERT_EQ(got, (Raw(x) * Raw(y)).RawValue) << x << " * " << y;
        }
    }
}

TEST(FPMathUtilSafeAdd, SaturatesOnOverflowOnly) {
    EXPECT_EQ(FPMathUtil::SafeAdd(FP::MaxValue, Raw(1)), FP::MaxValue);
    EXPECT_EQ(FPMathUtil::SafeAdd(FP::MinValue, Raw(-1)), FP::MinValue);
    EXPECT_EQ(FPMathUtil::SafeAdd(FP::MinValue, FP::MinValue), FP::MinValue);
    // The limits have opposite signs and cannot overflow: 2^63 - 1 plus -2^63 is -1, showing that
    // the range is the full 64 bits and not symmetric.
    EXPECT_EQ(FPMathUtil::SafeAdd(FP::MaxValue, FP::MinValue).RawValue, -1);
    EXPECT_EQ(FPMathUtil::SafeAdd(Raw(5), Raw(-7)).RawValue, -2);
    // The sum lands exactly on the maximum without overflowing, the last value before saturation
    // starts.
    EXPECT_EQ(FPMathUtil::SafeAdd(Raw(kMax - 1), Raw(1)), FP::MaxValue);

    bool overflow = false;
    EXPECT_EQ(FPMathUtil::AddOverflowHelper(1, 2, overflow), 3);
    EXPECT_FALSE(overflow);
    // The helper itself wraps to the other end of the range and reports that through the flag; it
    // does not saturate.
    EXPECT_EQ(FPMathUtil::AddOverflowHelper(kMax, 1, overflow), kMin);
    EXPECT_TRUE(overflow);
    // The flag is deliberately not reset here: an overflow-free addition must leave it set, so
    // that one flag can cover a chain of additions.
    EXPECT_EQ(FPMathUtil::AddOverflowHelper(1, 2, overflow), 3);
    EXPECT_TRUE(overflow);  // only ever ORed in
}

TEST(FPMathUtilSolve, RegularSystems) {
    const FPMatrix2x2 m(FP(2), FP(0), FP(0), FP(4));
    EXPECT_EQ(FPMathUtil::Solve(m, FPVector2(FP(2), FP(4))), FPVector2(FP(1), FP(1)));
    const FPMatrix3x3 d = Diagonal(FP(2), FP(4), FP(8));
    // Solve22 works on the upper left 2x2 block alone, so the third diagonal entry, 8, has no
    // influence on the result.
    EXPECT_EQ(FPMathUtil::Solve22(d, FPVector2(FP(2), FP(4))), FPVector2(FP(1), FP(1)));
    EXPECT_EQ(FPMathUtil::Solve33(d, FPVector3(FP(2), FP(4), FP(8))), FPVector3(FP(1), FP(1), FP(1)));
    FPMatrix3x3 inv;
    FPMathUtil::GetSymInverse33(d, inv);
    // The reciprocals of 2, 4 and 8 are powers of two and therefore exact in raw form: 65536 / 2,
    // / 4 and / 8.
    EXPECT_EQ(inv, Diagonal(Raw(32768), Raw(16384), Raw(8192)));
    // Off-diagonal terms with a coupled matrix: [[2, 1], [1, 2]] · x = (3, 3)
    // gives (1, 1), exactly: 3 / 3, not 3 times the truncated raw 21845.
    const FPMatrix2x2 coupled(FP(2), FP(1), FP(1), FP(2));
    EXPECT_EQ(FPMathUtil::Solve(coupled, FPVector2(FP(3), FP(3))), FPVector2(FP(1), FP(1)));
}

TEST(FPMathUtilSolve, DeterminantsFarFromOneKeepTheirPrecision) {
    // A light body far from its anchor gives determinants of thousands of
    // units, a heavy one entries of a few hundred raw units; the fixed-point
    // reciprocal of the first is 0 and the rounded determinant of the second
    // one raw unit. Expected values: the exact solution, rounded toward minus
    // infinity.
    const FPMatrix2x2 light(FP(1000), FP(0), FP(0), FP(2000));
    // 65536 / 1000 is 65.536 and 65536 / 2000 is 32.768, floored to 65 and 32.
    EXPECT_EQ(FPMathUtil::Solve(light, FPVector2(FP(1), FP(1))), FPVector2(Raw(65), Raw(32)));
    const FPMatrix2x2 heavy(Raw(208), FP(0), FP(0), Raw(417));
    // The raw quotient needs the 16 fraction bits put back: 655 * 65536 / 208 = 206375.38 and 655
    // * 65536 / 417 = 102940.24.
    EXPECT_EQ(FPMathUtil::Solve(heavy, FPVector2(Raw(655), Raw(655))), FPVector2(Raw(206375), Raw(102940)));
    const FPMatrix3x3 light3 = Diagonal(FP(1000), FP(2000), FP(4000));
    // The negative component shows the direction of rounding: -32.768 becomes -33, where
    // truncation would give -32.
    EXPECT_EQ(FPMathUtil::Solve22(light3, FPVector2(FP(1), FP(-1))), FPVector2(Raw(65), Raw(-33)));
    FPMatrix3x3 inv;
    FPMathUtil::GetInverse22(light3, inv);
    EXPECT_EQ(inv, Diagonal(Raw(65), Raw(32), FP::Zero));

    // A weld's block for a heavy body at an arm of 2: det is 18041088 raw
    // cubed, which rounds to 0 in fixed point.
    const FPMatrix3x3 weld =
        FPMatrix3x3::FromColumns({Raw(208), Raw(0), Raw(0)}, {Raw(0), Raw(1876), Raw(-834)}, {Raw(0), Raw(-834), Raw(417)});
    // The first row stands alone: 100 * 65536 / 208 = 31507.69. The other two form a block with
    // determinant 1876 * 417 - 834 * 834 = 86736, so the second component is (417 + 834) * 100 /
    // 86736 units, raw 94523, and the third (834 + 1876) * 100 / 86736 units, raw 204762.
    EXPECT_EQ(FPMathUtil::Solve33(weld, FPVector3(Raw(100), Raw(100), Raw(100))),
              FPVector3(Raw(31507), Raw(94523), Raw(204762)));
    FPMathUtil::GetSymInverse33(weld, inv);
    // Raw entries of an inverse carry a factor of 2^32. The first is 2^32 / 208 = 20648881.2; the
    // middle one equals it because 417 / 86736 is also 1 / 208, and the off-diagonal ones are 2^32
    // / 104.
    EXPECT_EQ(inv, FPMatrix3x3::FromColumns({Raw(20648881), Raw(0), Raw(0)}, {Raw(0), Raw(20648881), Raw(41297762)},
                                            {Raw(0), Raw(41297762), Raw(92895206)}));
}

// A small body far from its anchor gives entries whose products leave 128
// bits; the solves stay exact. With b = K·x for whole units x, the exact
// solution is x itself.
TEST(FPMathUtilSolve, ExactForEntriesOfEverySize) {
    std::mt19937_64 rng(3);
    // Draws a signed value with a magnitude below 2^bits.
    const auto entry = [&rng](int bits) {
        const auto magnitude = static_cast<std::int64_t>(rng() >> (64 - bits));
        return Raw(rng() % 2 ? magnitude : -magnitude);
    };
    // Whole numbers from -3 to 3. Being whole, they multiply raw entries without any rounding, so
    // the right-hand side is exact.
    const auto unit = [&rng] { return static_cast<int>(rng() % 7) - 3; };
    for (int i = 0; i < 3000; ++i) {
        // Off-diagonal entries stay below 2^(bits - 2) and diagonal ones below three times that.
        // With |x| at most 3 a row sums to less than 3 * (3 + 1 + 1) * 2^(bits - 2), which for 58
        // bits is 15 * 2^56, under 2^60. Larger bits or units have to be checked against the
        // 64-bit limit again.
        const int bits = 40 + i % 19;  // up to 2^58 raw, so that K·x still fits
        const int x0 = unit(), x1 = unit(), x2 = unit();
        // Each diagonal entry outweighs the rest of its row, so K is never singular.
        FPMatrix3x3 k = FPMatrix3x3::FromColumns({entry(bits - 2), entry(bits - 2), entry(bits - 2)},
                                                 {entry(bits - 2), entry(bits - 2), entry(bits - 2)},
                                                 {entry(bits - 2), entry(bits - 2), entry(bits - 2)});
        // The result exceeds the sum of the two neighbours' magnitudes by at least 1, so the
        // dominance is strict even when every draw is zero.
        const auto dominant = [&entry, bits](FP a, FP b) {
            return Raw(std::abs(a.RawValue) + std::abs(b.RawValue) + std::abs(entry(bits - 2).RawValue) + 1);
        };
        k.M00 = dominant(k.M01, k.M02);
        k.M11 = dominant(k.M10, k.M12);
        k.M22 = dominant(k.M20, k.M21);
        // Computes on raw integers, not with FP products, to avoid their rounding. Without the
        // third flag it leaves out the last column, giving the right-hand side of the upper left
        // 2x2 system.
        const auto row = [&](FP a, FP b, FP c, bool three) {
            return Raw(a.RawValue * x0 + b.RawValue * x1 + (three ? c.RawValue * x2 : 0));
        };
        const FPVector2 b2(row(k.M00, k.M01, FP::Zero, false), row(k.M10, k.M11, FP::Zero, false));
        // The constructor takes its values column by column, so M10 comes before M01. The matrix
        // is not symmetric, and swapping the two would solve the transposed system.
        const FPMatrix2x2 m(k.M00, k.M10, k.M01, k.M11);
        ASSERT_EQ(FPMathUtil::Solve(m, b2), FPVector2(FP(x0), FP(x1))) << i;
        ASSERT_EQ(FPMathUtil::Solve22(k, b2), FPVector2(FP(x0), FP(x1))) << i;
        const FPVector3 b3(row(k.M00, k.M01, k.M02, true), row(k.M10, k.M11, k.M12, true),
                           row(k.M20, k.M21, k.M22, true));
        ASSERT_EQ(FPMathUtil::Solve33(k, b3), FPVector3(FP(x0), FP(x1), FP(x2))) << i;
    }
}

// The symmetric matrix (a, b; b, c) with a = b - 2^16 and c = b + 2^16 raw has
// the determinant -2^32 raw squared for any b, so its inverse is exactly
// (-c, b; b, -a) raw: large entries with an exact, representable inverse.
TEST(FPMathUtilSolve, InversesExactForEntriesOfEverySize) {
    for (const std::int64_t b : {std::int64_t{1} << 48, std::int64_t{3} << 50, -(std::int64_t{5} << 55)}) {
        const FP a = Raw(b - 65536), c = Raw(b + 65536);
        FPMatrix3x3 inv;
        // The values 7, 8, 9, 1 and 2 in the third row and column are there to be ignored: none
        // may leak into the inverse, whose third row and column come out as zero.
        FPMathUtil::GetInverse22(FPMatrix3x3::FromColumns({a, Raw(b), FP(7)}, {Raw(b), c, FP(8)}, {FP(9), FP(1), FP(2)}), inv);
        EXPECT_EQ(inv, FPMatrix3x3::FromColumns({-c, Raw(b), FP::Zero}, {Raw(b), -a, FP::Zero}, {FP::Zero, FP::Zero, FP::Zero}));
        // With a third row and column of (0, 0, 1) the determinant is -2^48.
        FPMathUtil::GetSymInverse33(FPMatrix3x3::FromColumns({a, Raw(b), FP::Zero}, {Raw(b), c, FP::Zero}, {FP::Zero, FP::Zero, FP::One}), inv);
        // The corner entry is its own reciprocal, so the 2x2 inverse reappears unchanged beside a
        // one.
        EXPECT_EQ(inv, FPMatrix3x3::FromColumns({-c, Raw(b), FP::Zero}, {Raw(b), -a, FP::Zero}, {FP::Zero, FP::Zero, FP::One}));
    }
}

TEST(FPMathUtilSolve, SingularMatricesGiveZeros) {
    const FPMatrix2x2 m(FP(1), FP(2), FP(2), FP(4));
    // Zeros are the agreed answer for a zero determinant: here 1 * 4 - 2 * 2.
    EXPECT_EQ(FPMathUtil::Solve(m, FPVector2(FP(1), FP(1))), FPVector2::Zero);
    // The second column is twice the first, which makes both the whole matrix and its upper left
    // block singular. The right-hand sides below equal the first column, so solutions do exist,
    // and zeros are still returned.
    const FPMatrix3x3 s = FPMatrix3x3::FromColumns({FP(1), FP(2), FP(3)}, {FP(2), FP(4), FP(6)}, {FP(0), FP(1), FP(1)});
    EXPECT_EQ(FPMathUtil::Solve33(s, FPVector3(FP(1), FP(2), FP(3))), FPVector3::Zero);
    EXPECT_EQ(FPMathUtil::Solve22(s, FPVector2(FP(1), FP(2))), FPVector2::Zero);
    // Filled with nines first, so the zeros expected afterwards must have been written by the call
    // and not left over.
    FPMatrix3x3 inv = Diagonal(FP(9), FP(9), FP(9));
    FPMathUtil::GetSymInverse33(s, inv);
    EXPECT_EQ(inv, FPMatrix3x3());
    FPMathUtil::GetInverse22(s, inv);
    EXPECT_EQ(inv, FPMatrix3x3());
}

TEST(FPMathUtilSolve, Inverse22LeavesRowAndColumnTwoZero) {
    FPMatrix3x3 src = FPMatrix3x3::FromColumns({FP(2), Raw(1), FP(5)}, {Raw(1), FP(2), FP(6)}, {FP(7), FP(8), FP(9)});
    FPMatrix3x3 inv;
    FPMathUtil::GetInverse22(src, inv);
    // det = 4 units, 1/det = raw 16384; the off-diagonal terms negate det before
    // the product: (-16384)·raw 1 is raw -1, where -(16384·raw 1) would be 0.
    FPMatrix3x3 expected;
    // 2 / 4 units is a half, raw 32768.
    expected.M00 = Raw(32768);
    expected.M10 = Raw(-1);
    expected.M01 = Raw(-1);
    expected.M11 = Raw(32768);
    EXPECT_EQ(inv, expected);
    // Source and destination are the same object, so the inverse must not read an entry it has
    // already overwritten, and the old third row and column must be cleared.
    FPMathUtil::GetInverse22(src, src);  // in place
    EXPECT_EQ(src, expected);
}

TEST(FPMathUtilSolve, ColumnsAndIndexErrors) {
    const FPMatrix2x2 m(Raw(1), Raw(2), Raw(3), Raw(4));
    // Column 1 holds the third and fourth constructor arguments, which fixes the column-by-column
    // storage order.
    EXPECT_EQ(FPMathUtil::Col(m, 1), FPVector2(Raw(3), Raw(4)));
    const FPMatrix3x3 n = FPMatrix3x3::FromColumns({Raw(1), Raw(2), Raw(3)}, {Raw(4), Raw(5), Raw(6)}, {Raw(7), Raw(8), Raw(9)});
    EXPECT_EQ(FPMathUtil::Col(n, 2), FPVector3(Raw(7), Raw(8), Raw(9)));
    // Tests just outside both ends plus an extreme value; the valid indices are 0 and 1 here, and
    // 0 to 2 for the 3x3 matrix.
    for (const int index : {-1, 2, INT_MAX}) EXPECT_THROW((void)FPMathUtil::Col(m, index), corelib::IndexOutOfRangeException);
    for (const int index : {-1, 3, INT_MIN}) EXPECT_THROW((void)FPMathUtil::Col(n, index), corelib::IndexOutOfRangeException);
    FPMatrix2x2 z = m;
    FPMathUtil::SetZero(z);
    EXPECT_EQ(z, FPMatrix2x2());
    EXPECT_EQ(FPMathUtil::Abs(FPVector2(Raw(-3), Raw(4))), FPVector2(Raw(3), Raw(4)));
}

TEST(FPMathUtilSmoothDamp, StepsTowardTheTarget) {
    FP velocity = FP::Zero;
    const FP out = FPMathUtil::SmoothDamp(FP::Zero, FP(10), velocity, FP::One, FP::FromDecimal(0.1));
    // About 0.172 and 3.276 (real arithmetic gives 0.1696 and 3.277).
    EXPECT_EQ(out.RawValue, 11293);
    EXPECT_EQ(velocity.RawValue, 214672);

    // maxSpeed·smoothTime limits the change: the target is pulled to within 1 unit.
    FP limited = FP::Zero;
    // The largest change is 1 * 1 = 1 unit, so a target of 100 must behave exactly like the target
    // of 1 in the unlimited call below, in position and in velocity.
    const FP near = FPMathUtil::SmoothDamp(FP::Zero, FP(100), limited, FP::One, FP::FromDecimal(0.1), FP::One);
    FP plain = FP::Zero;
    const FP far = FPMathUtil::SmoothDamp(FP::Zero, FP(1), plain, FP::One, FP::FromDecimal(0.1));
    EXPECT_EQ(near, far);
    EXPECT_EQ(limited, plain);
}

TEST(FPMathUtilSmoothDamp, ZeroSmoothTimeUsesTheMinimum) {
    // Zero and a negative time of -1 unit must both act like a smoothing time of raw 6.
    for (const std::int64_t smoothTime : {std::int64_t{0}, std::int64_t{-65536}}) {
        FP v1 = FP::Zero, v2 = FP::Zero;
        const FP a = FPMathUtil::SmoothDamp(FP::Zero, FP(1), v1, Raw(smoothTime), Raw(655));
        const FP b = FPMathUtil::SmoothDamp(FP::Zero, FP(1), v2, Raw(6), Raw(655));
        EXPECT_EQ(a, b);
        EXPECT_EQ(v1, v2);
    }
}

TEST(FPMathUtilSmoothDamp, PassingTheTargetStopsAtIt) {
    // A velocity of 100 over a step of one unit would carry the value far past the target at 1.
    // The result stops on the target and the velocity is cleared, so the next step does not
    // overshoot again.
    FP velocity = FP(100);
    EXPECT_EQ(FPMathUtil::SmoothDamp(FP::Zero, FP::One, velocity, FP::One, FP::One), FP::One);
    EXPECT_EQ(velocity, FP::Zero);
    // The mirrored approach from above: the test for passing the target has to depend on the
    // direction of travel.
    velocity = FP(-100);
    EXPECT_EQ(FPMathUtil::SmoothDamp(FP::Zero, -FP::One, velocity, FP::One, FP::One, FP(50)), -FP::One);
    EXPECT_EQ(velocity, FP::Zero);
}

TEST(FPMathUtilSmoothDamp, VectorsApplyTheScalarPerComponent) {
    const FPVector3 current(FP(0), FP(5), FP(-3)), target(FP(10), FP(1), FP(2));
    const FPVector3 smooth(FP(1), FP(2), Raw(30000));
    const FP dt = Raw(1092);
    FPVector3 velocity(FP(1), FP(0), FP(-2));
    // Copied before the vector call, because SmoothDamp updates the velocity it is given. Reading
    // the components afterwards would start the scalar calls from the wrong state.
    FP vx = velocity.X, vy = velocity.Y, vz = velocity.Z;
    const FPVector3 out = FPMathUtil::SmoothDamp(current, target, velocity, smooth, dt, FP(3));
    EXPECT_EQ(out.X, FPMathUtil::SmoothDamp(current.X, target.X, vx, smooth.X, dt, FP(3)));
    EXPECT_EQ(out.Y, FPMathUtil::SmoothDamp(current.Y, target.Y, vy, smooth.Y, dt, FP(3)));
    EXPECT_EQ(out.Z, FPMathUtil::SmoothDamp(current.Z, target.Z, vz, smooth.Z, dt, FP(3)));
    EXPECT_EQ(velocity, FPVector3(vx, vy, vz));

    FPVector2 v2(FP(1), FP(-1));
    FP wx = v2.X, wy = v2.Y;
    // The two-component overload takes one smoothing time for both axes, unlike the
    // three-component one above.
    const FPVector2 out2 = FPMathUtil::SmoothDamp(FPVector2(FP(0), FP(5)), FPVector2(FP(10), FP(1)), v2, FP(2), dt);
    EXPECT_EQ(out2, FPVector2(FPMathUtil::SmoothDamp(FP(0), FP(10), wx, FP(2), dt),
                              FPMathUtil::SmoothDamp(FP(5), FP(1), wy, FP(2), dt)));
    EXPECT_EQ(v2, FPVector2(wx, wy));
}

TEST(FPMathUtilMove, ScalarLimitsOnlyAnIncrease) {
    EXPECT_EQ(FPMathUtil::Move(FP(0), FP(10), FP(1)), FP(1));
    // A decrease jumps to the target at once, ignoring the limit of 1.
    EXPECT_EQ(FPMathUtil::Move(FP(10), FP(0), FP(1)), FP(0));
    EXPECT_EQ(FPMathUtil::Move(FP(5), FP(5), FP(1)), FP(5));
}

TEST(FPMathUtilMove, VectorMovesAtMostMaxDistance) {
    // k = 1/5 is raw 13107, so the step is (k·3, k·4).
    EXPECT_EQ(FPMathUtil::Move(FPVector2::Zero, FPVector2(FP(3), FP(4)), FP(1)), FPVector2(Raw(39321), Raw(52428)));
    // The target is 1 unit away with 5 allowed, so the result is the target itself, without going
    // through a rounded factor.
    EXPECT_EQ(FPMathUtil::Move(FPVector2(FP(1), FP(1)), FPVector2(FP(2), FP(1)), FP(5)), FPVector2(FP(2), FP(1)));
    const FPVector2 p(Raw(123), Raw(-456));
    // With no distance to cover there is no direction to scale; the point must come back
    // unchanged.
    EXPECT_EQ(FPMathUtil::Move(p, p, FP(1)), p);
}

TEST(FPMathUtilAngles, Normalisers) {
    const FP deg = FP::One;
    // The range is closed at both ends and the step is 180: 180 stays, 540 comes down to 180 and
    // stops there, and -180 rises to 0 and stops there.
    EXPECT_EQ(FPMathUtil::NormalizeAngle_0_180(deg * 180), deg * 180);
    EXPECT_EQ(FPMathUtil::NormalizeAngle_0_180(deg * 540), deg * 180);
    EXPECT_EQ(FPMathUtil::NormalizeAngle_0_180(deg * -180), FP::Zero);
    EXPECT_EQ(FPMathUtil::NormalizeAngle_0_180(deg * -190), deg * 170);
    // This range excludes its upper end, so a full turn becomes 0: 725 - 2 * 360 = 5 and -30 + 360
    // = 330.
    EXPECT_EQ(FPMathUtil::SmallestPositiveAngle(deg * 360), FP::Zero);
    EXPECT_EQ(FPMathUtil::SmallestPositiveAngle(deg * -30), deg * 330);
    EXPECT_EQ(FPMathUtil::SmallestPositiveAngle(deg * 725), deg * 5);
    // Far-off angles finish at once and land in range.
    const FP a = FPMathUtil::NormalizeAngle_0_180(FP::MaxValue);
    EXPECT_TRUE(a >= FP::Zero && a <= deg * 180);
    const FP b = FPMathUtil::SmallestPositiveAngle(FP::MinValue);
    EXPECT_TRUE(b >= FP::Zero && b < deg * 360);
}

TEST(FPMathUtilAngles, NormalisersMatchStepwiseAdjustment) {
    const FP half = FP(180), full = FP(360);
    std::mt19937_64 rng(8);
    for (int i = 0; i < 20000; ++i) {
        // Angles from -2000 up to but not including 2000 degrees in single raw steps, few enough
        // turns for the stepping loops below to stay quick.
        const FP angle = Raw(static_cast<std::int64_t>(rng() % (4000u * 65536u)) - 2000 * 65536);
        FP n = angle;
        while (n < FP::Zero) n += half;
        while (n > half) n -= half;
        ASSERT_EQ(FPMathUtil::NormalizeAngle_0_180(angle), n) << angle.RawValue;
        FP s = angle;
        while (s < FP::Zero) s += full;
        while (s >= full) s -= full;
        ASSERT_EQ(FPMathUtil::SmallestPositiveAngle(angle), s) << angle.RawValue;
    }
}

TEST(FPMathUtilAngles, DirectionsAndRotations) {
    EXPECT_EQ(FPMathUtil::DirectionFromRadAngle(FP::Zero), FPVector2(FP::One, FP::Zero));
    EXPECT_EQ(FPMathUtil::DirectionFromAngle(FP(90)), FPVector2(Raw(74), Raw(65536)));  // 90·raw 1143 is raw 102870, short of pi/2
    EXPECT_EQ(FPMathUtil::RadAngleFromDirection(FPVector2(FP::Zero, FP::One)).RawValue, 102943);
    // The expected value is formed with the FP product, so it includes the same rounding as the
    // conversion to degrees.
    EXPECT_EQ(FPMathUtil::AngleFromDirection(FPVector2(FP::Zero, FP::One)).RawValue, (FP::FromRaw(102943) * FP::FromRaw(3754936)).RawValue);
    const FPVector2 v(FP(3), FP(-2));
    EXPECT_EQ(FPMathUtil::RadRotate(v, FP::Zero), v);
    EXPECT_EQ(FPMathUtil::Rotate(v, 65536, 0), v);
    // The raw arguments are the cosine and then the sine. A quarter turn maps (x, y) to (-y, x),
    // so (3, -2) becomes (2, 3).
    EXPECT_EQ(FPMathUtil::Rotate(v, 0, 65536), FPVector2(FP(2), FP(3)));
    EXPECT_EQ(FPMathUtil::RadRotateAroundPoint(FPVector2(FP(2), FP(1)), FPVector2(FP(1), FP(1)), FP::Zero), FPVector2(FP(2), FP(1)));
    const FPQuaternion q = FPMathUtil::RotationFromAngle(FP::Zero);
    EXPECT_EQ(q, FPQuaternion(FP::Zero, FP::Zero, FP::Zero, FP::One));
    EXPECT_EQ(FPMathUtil::AngleFromRotation(q), FP::Zero);
    EXPECT_EQ(FPMathUtil::DirectionFromRotation(q), FPVector2(FP::One, FP::Zero));
    EXPECT_EQ(FPMathUtil::RotationFromDirection(FPVector2(FP::One, FP::Zero)), q);
    EXPECT_EQ(FPMathUtil::VerticalAngle(FPVector2(FP(-1), FP::Zero)), FP::Zero);
    EXPECT_EQ(FPMathUtil::FlipRadAngle(FP::Zero).RawValue, 205887);  // atan2(0, -1)
}

TEST(FPMathUtilInterpolation, LerpsAndRamps) {
    // Interpolation takes the shorter way round: from 350 to 10 is +20, half of it gives 360, and
    // the result is not wrapped to 0. The reverse is 10 - 10 = 0.
    EXPECT_EQ(FPMathUtil::LerpAngle(FP(350), FP(10), FP::Half), FP(360));
    EXPECT_EQ(FPMathUtil::LerpAngle(FP(10), FP(350), FP::Half), FP(0));
    EXPECT_EQ(FPMathUtil::LerpAngle(FP(10), FP(20), FP(5)), FP(20));  // t clamped to 1
    // An empty range returns zero instead of dividing by its zero width.
    EXPECT_EQ(FPMathUtil::InverseLerp(FP(2), FP(2), FP(7)), FP::Zero);
    EXPECT_EQ(FPMathUtil::InverseLerp(FP(2), FP(6), FP(3)), Raw(16384));
    // Not clamped: (10 - 2) / 4 = 2. The clamped variant below turns the same input into 1.
    EXPECT_EQ(FPMathUtil::InverseLerp(FP(2), FP(6), FP(10)), FP(2));
    EXPECT_EQ(FPMathUtil::ClampedInverseLerp(FP(2), FP(6), FP(10)), FP::One);
    EXPECT_EQ(FPMathUtil::ClampedInverseLerp(FP(2), FP(6), FP(0)), FP::Zero);
    EXPECT_EQ(FPMathUtil::Remap(FP(0), FP(10), FP(100), FP(200), FP(5)), FP(150));
    // Remap clamps too: 50 lies beyond the input range, so the end of the output range is
    // returned.
    EXPECT_EQ(FPMathUtil::Remap(FP(0), FP(10), FP(100), FP(200), FP(50)), FP(200));
    // Ramp up over [0, 2], flat to 4, down over [4, 8].
    EXPECT_EQ(FPMathUtil::RampLerp(FP(0), FP(2), FP(4), FP(8), FP(-1)), FP::Zero);
    EXPECT_EQ(FPMathUtil::RampLerp(FP(0), FP(2), FP(4), FP(8), FP(1)), FP::Half);
    EXPECT_EQ(FPMathUtil::RampLerp(FP(0), FP(2), FP(4), FP(8), FP(3)), FP::One);
    EXPECT_EQ(FPMathUtil::RampLerp(FP(0), FP(2), FP(4), FP(8), FP(6)), FP::Half);
    EXPECT_EQ(FPMathUtil::RampLerp(FP(0), FP(2), FP(4), FP(8), FP(9)), FP::Zero);
    // Both ramps have zero width, and the upper end still counts as inside, giving the full value
    // without a division by zero.
    EXPECT_EQ(FPMathUtil::RampLerp(FP(1), FP(1), FP(4), FP(4), FP(4)), FP::One);
    EXPECT_EQ(FPMathUtil::Distance(FP(2), FP(5)), FP(3));
    EXPECT_EQ(FPMathUtil::Distance(FP(5), FP(2)), FP(3));
}

TEST(FPMathUtilGeometry, SegmentsLinesAndReflection) {
    const FPVector2 a(FP(0), FP(0)), b(FP(4), FP(0));
    EXPECT_EQ(FPMathUtil::DistancePointLineSegment(a, b, FPVector2(FP(2), FP(3))), FP(3));
    EXPECT_EQ(FPMathUtil::DistancePointLineSegment(a, b, FPVector2(FP(7), FP(4))), FP(5));   // beyond b
    EXPECT_EQ(FPMathUtil::DistancePointLineSegment(a, b, FPVector2(FP(-3), FP(-4))), FP(5)); // before a
    EXPECT_EQ(FPMathUtil::DistancePointLineSegment(a, a, FPVector2(FP(3), FP(4))), FP(5));   // degenerate
    // Positive means to the right of the direction from a to b, negative to the left.
    EXPECT_GT(FPMathUtil::PointSideOfLine(a, b, FPVector2(FP(1), FP(-1))), FP::Zero);
    EXPECT_LT(FPMathUtil::PointSideOfLine(a, b, FPVector2(FP(1), FP(1))), FP::Zero);
    EXPECT_EQ(FPMathUtil::Reflect(FPVector2(FP(1), FP(-1)), FPVector2(FP(0), FP(1))), FPVector2(FP(1), FP(1)));
    // 9 / 65536 is less than one raw unit, so squares of tiny values vanish.
    EXPECT_EQ(FPMathUtil::Square(Raw(-3)).RawValue, 0);
    EXPECT_TRUE(FPMathUtil::IsZero(FPVector2::Zero));
    EXPECT_FALSE(FPMathUtil::IsZero(FPVector2(Raw(0), Raw(1))));
}

TEST(FPMathUtilGeometry, IsNormalizedWithinSixtyFourRawUnits) {
    // The tolerance includes 64 itself: 2048 * 2048 / 65536 is exactly 64. On the low side 65504
    // squared gives 65472, also 64 away, while 65503 gives 65470 and fails.
    EXPECT_TRUE(FPMathUtil::IsNoramalized(FPVector2(FP::One, Raw(2048))));    // squared length 65600
    EXPECT_FALSE(FPMathUtil::IsNoramalized(FPVector2(FP::One, Raw(2064))));   // 65601
    EXPECT_TRUE(FPMathUtil::IsNoramalized(FPVector2(Raw(65504), FP::Zero)));  // 65472
    EXPECT_FALSE(FPMathUtil::IsNoramalized(FPVector2(Raw(65503), FP::Zero))); // 65470
}

TEST(FPMathUtilIntegers, SmallUtilities) {
    EXPECT_EQ(FPMathUtil::WrappingModulo(-1, 5), 4);
    EXPECT_EQ(FPMathUtil::WrappingModulo(7, 5), 2);
    EXPECT_EQ(FPMathUtil::WrappingModulo(-5, 5), 0);
    // The plain C++ remainder is undefined for this pair because the quotient overflows, so it
    // needs separate handling.
    EXPECT_EQ(FPMathUtil::WrappingModulo(INT_MIN, -1), 0);
    // The remainder of INT_MIN by 7 is -2, and adding the modulus brings it to 5.
    EXPECT_EQ(FPMathUtil::WrappingModulo(INT_MIN, 7), 5);
    EXPECT_THROW((void)FPMathUtil::WrappingModulo(3, 0), corelib::ArgumentOutOfRangeException);

    // A signed int counts its own 32 bits; widening it to 64 bits with its sign would give 64.
    EXPECT_EQ(FPMathUtil::Popcount(-1), 32);
    EXPECT_EQ(FPMathUtil::Popcount(std::uint64_t{0xF0F0}), 8);
    EXPECT_EQ(FPMathUtil::PopcountLoop(~std::uint64_t{0}), 64);
    EXPECT_EQ(FPMathUtil::PopcountLoop(0), 0);
    EXPECT_EQ(FPMathUtil::Cap(7, 5), 5);
    EXPECT_EQ(FPMathUtil::Cap(3, 5), 3);
    // The order is minimum, maximum, value, unlike std::clamp, which takes the value first.
    EXPECT_EQ(FPMathUtil::Clamp(0, 10, -3), 0);
    EXPECT_EQ(FPMathUtil::Clamp(0, 10, 13), 10);
    EXPECT_EQ(FPMathUtil::Clamp(0, 10, 4), 4);
    int target = 3;
    // Returns whether the target already held the value, so true means nothing changed and false
    // means it was overwritten.
    EXPECT_TRUE(FPMathUtil::Assign(target, 3));
    EXPECT_FALSE(FPMathUtil::Assign(target, 4));
    EXPECT_EQ(target, 4);
    EXPECT_EQ(FPMathUtil::ToOneMinusOne(false), -1);
    EXPECT_EQ(FPMathUtil::ToOneZero(true), 1);
    int p = 1, q = 2;
    FPMathUtil::SwapIf(p, q, false);
    EXPECT_EQ(p, 1);
    FPMathUtil::SwapIf(p, q, true);
    EXPECT_EQ(p, 2);
    FP fa = FP(1), fb = FP(2);
    FPMathUtil::Swap(fa, fb);
    EXPECT_EQ(fa, FP(2));
}
