/*
 * Checks the fixed-point geometry layer with exact raw integers, so that a change in rounding,
 * operand order or overflow handling shows up as a failed test. The tests share no state and may
 * run in any order; they have in common just two helpers that build values from raw units, where
 * 65536 is 1.0. The arithmetic tests set the library's product, which rounds toward minus
 * infinity, against variants that round to nearest, keep extra precision or saturate. The later
 * tests use the same raw values to pin down transforms, sweeps and power-of-two helpers.
 */
#include <gtest/gtest.h>

#include "physics/common/EnumExtensions.h"
#include "physics/common/DrawFlag.h"
#include "physics/common/FixedArray.h"
#include "physics/common/MathExtensions.h"
#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/common/Sweep.h"
#include "platform/corelib/Exceptions.h"

using namespace physics;

namespace {
// The argument is a count of 1/65536 steps, not whole units: Raw(65536) is 1.0, while FP(3)
// elsewhere is three whole units.
FP Raw(std::int64_t r) { return FP::FromRaw(r); }
FPVector2 V(std::int64_t x, std::int64_t y) { return {Raw(x), Raw(y)}; }
} // namespace

TEST(Settings, DerivedConstantsMatchTheirDerivation) {
    EXPECT_EQ(Settings::AABBExtension, Settings::LengthUnitsPerMeter * FP::FromDecimal(0.1));
    EXPECT_EQ(Settings::LinearSlop, Settings::LengthUnitsPerMeter * FP::FromDecimal(0.005));
    EXPECT_EQ(Settings::PolygonRadius, Settings::LinearSlop * 2);
    // Exact equality makes the order of operations matter: multiplying by 8 before dividing by 180
    // loses less than dividing first, and another order may differ in the last raw unit.
    EXPECT_EQ(Settings::MaxAngularCorrection, Settings::Pi * 8 / 180);
    EXPECT_EQ(Settings::MaxTranslationSquared, Settings::MaxTranslation * Settings::MaxTranslation);
    EXPECT_EQ(Settings::MaxRotation, Settings::Pi * FP::FromDecimal(0.5));
    EXPECT_EQ(Settings::MaxRotationSquared, Settings::MaxRotation * Settings::MaxRotation);
    // Squares of very small values vanish, so a squared tolerance built this way is zero and a
    // comparison against it becomes a comparison against zero. Half the slop shows the same: 163 *
    // 163 = 26569, which is below 65536 and shifts down to 0.
    EXPECT_EQ((Settings::Epsilon * Settings::Epsilon).RawValue, 0);
    const FP halfSlop = FP::FromDecimal(0.5) * Settings::LinearSlop;
    EXPECT_EQ(halfSlop.RawValue, 163);
    EXPECT_EQ((halfSlop * halfSlop).RawValue, 0);
}

TEST(FixedArray, IndexerChecksBoundsAsUnsigned) {
    FixedArray2<int> a;
    a[1] = 7;
    EXPECT_EQ(a.Value1, 7);
    EXPECT_THROW(a[2], corelib::IndexOutOfRangeException);
    // Seen as unsigned, -1 is a huge number, so one upper-bound comparison rejects it along with
    // 2.
    EXPECT_THROW(a[-1], corelib::IndexOutOfRangeException);
    FixedArray8<FPVector2> b;
    // GetRef yields a reference into the array, so the assignment must be visible in the named
    // field.
    FixedArrayExtensions::GetRef(b, 7) = V(1, 2);
    EXPECT_EQ(b.Value7, V(1, 2));
    EXPECT_THROW(FixedArrayExtensions::GetRef(b, 8), corelib::IndexOutOfRangeException);
    FixedArray3<std::uint8_t> c;
    EXPECT_THROW(c[3], corelib::IndexOutOfRangeException);
}

TEST(EnumExtensions, HasSetFlag) {
    // An empty mask shares no bit with any value, so the answer is false. The next case shows that
    // one shared bit is enough; the value need not hold the whole mask.
    EXPECT_FALSE(EnumExtensions::HasSetFlag(DrawFlag::DrawShape | DrawFlag::DrawAABB, DrawFlag::None));
    EXPECT_TRUE(EnumExtensions::HasSetFlag(DrawFlag::DrawAABB, DrawFlag::DrawShape | DrawFlag::DrawAABB));
    EXPECT_FALSE(EnumExtensions::HasSetFlag(DrawFlag::DrawJoint, DrawFlag::DrawShape | DrawFlag::DrawAABB));
}

TEST(Rotation, FromAngleReadsTheTable) {
    const Rotation zero(FP::Zero);
    EXPECT_EQ(zero, Rotation(FP::Zero, FP::One));
    // The default rotation has a cosine of 0, so it is not the identity. Code that needs no
    // rotation must ask for angle zero or call SetIdentity.
    EXPECT_EQ(Rotation(), Rotation(FP::Zero, FP::Zero));
    const Rotation q(Raw(102943)), nq(Raw(-102943));
    EXPECT_EQ(nq.Sin, -q.Sin);
    EXPECT_EQ(nq.Cos, q.Cos);
    // 411774 raw is one full turn (2 * pi * 65536, cut to an integer), so the lookup must land on
    // the same entry as for 1234.
    const Rotation wrapped(Raw(411774 + 1234)), plain(Raw(1234));
    EXPECT_EQ(wrapped, plain);
    EXPECT_EQ(q.GetXAxis(), FPVector2(q.Cos, q.Sin));
    EXPECT_EQ(q.GetYAxis(), FPVector2(-q.Sin, q.Cos));
}

TEST(MathUtils, NegationPlacementIsPartOfTheFormula) {
    const Rotation q(Raw(1), Raw(0));
    // ((-Sin)·v.X) rounds to -1, where -(Sin·v.X) would be 0.
    EXPECT_EQ(MathUtils::MulT(q, V(1, 0)).Y.RawValue, -1);
    // Both cross products negate a factor before multiplying: (-1 * 1) >> 16 is -1, whereas
    // negating the finished product would give 0.
    EXPECT_EQ(MathUtils::Cross(V(1, 0), Raw(1)).Y.RawValue, -1);
    EXPECT_EQ(MathUtils::Cross(Raw(1), V(0, 1)).X.RawValue, -1);
    // Unit legs give 1.0, not 0.5: the result is the plain cross product, twice the triangle's
    // area, and is positive for this counter-clockwise order.
    EXPECT_EQ(MathUtils::Area(V(0, 0), V(65536, 0), V(0, 65536)).RawValue, 65536);
}

TEST(MathUtils, RoundedProductIsNearestAndOdd) {
    struct Case {
        std::int64_t a, b, rounded;
    };
    // raw 1 · raw 32768 is half a raw unit: away from zero, either sign.
    const Case cases[] = {{1, 32768, 1},       {-1, 32768, -1},     {1, 32767, 0},   {-1, 32767, 0},
                          {3, 32768, 2},       {-3, 32768, -2},     {65536, -5, -5}, {98304, 98304, 147456},
                          {-98304, 98304, -147456}};
    for (const Case& c : cases) {
        EXPECT_EQ(MathUtils::MulRound(Raw(c.a), Raw(c.b)).RawValue, c.rounded) << c.a << " * " << c.b;
    }
#ifndef VIREO_CHECKED_ARITHMETIC  // which stops at these
    // The product wraps, and so may the added half.
    const Case wrapping[] = {{std::int64_t{1} << 62, 2, -(std::int64_t{1} << 47)},
                             {(std::int64_t{1} << 62) - 1, 2, -(std::int64_t{1} << 47)},
                             {(std::int64_t{1} << 62) + 1, 2, -(std::int64_t{1} << 47)}};
    // 2^62 * 2 is 2^63, which wraps to -2^63 and shifts down to -2^47. In the second case the
    // product 2^63 - 2 still fits, and it is adding 32768 that wraps.
    for (const Case& c : wrapping) {
        EXPECT_EQ(MathUtils::MulRound(Raw(c.a), Raw(c.b)).RawValue, c.rounded) << c.a << " * " << c.b;
    }
#endif
    // The wide form rounds alike, from 128 bits, and saturates.
    const Case wide[] = {{1, 32768, 1},
                         {-3, 32768, -2},
                         {std::int64_t{1} << 62, 2, std::int64_t{1} << 47},
                         {-(std::int64_t{1} << 62) - 1, 2, -(std::int64_t{1} << 47)},
                         {std::int64_t{327680000}, std::int64_t{94047269959}, std::int64_t{470236349795000}},
                         {INT64_MAX, INT64_MAX, INT64_MAX},
                         {INT64_MIN, INT64_MAX, INT64_MIN}};
    // 2^62 * 2 now keeps its sign and gives +2^47. 327680000 is 5000.0, so that row is 5000 *
    // 94047269959, though the raw product exceeds 64 bits.
    for (const Case& c : wide) {
        EXPECT_EQ(MathUtils::MulRoundWide(Raw(c.a), Raw(c.b)).RawValue, c.rounded) << c.a << " * " << c.b;
    }
    // Equal impulses at opposite arms give no torque; the library's product leaves raw -1.
    const FPVector2 impulse(FP::Zero, Raw(3));
    const FPVector2 left(-FP::Half, FP::Zero), right(FP::Half, FP::Zero);
    // The arms give -1.5 and +1.5 raw. Rounding down makes them -2 and 1, which sum to -1;
    // rounding halves away from zero makes them -2 and 2, which cancel.
    EXPECT_EQ((MathUtils::Cross(left, impulse) + MathUtils::Cross(right, impulse)).RawValue, -1);
    EXPECT_EQ((MathUtils::CrossRound(left, impulse) + MathUtils::CrossRound(right, impulse)).RawValue, 0);
    EXPECT_EQ(MathUtils::MulRound(V(-1, 2), FP::Half), V(-1, 1));  // raw units: -0.5 and 1
}

TEST(MathUtils, FineQuotientIsScaledBeforeItIsRounded) {
    // n / d scaled by s, rounded once (halves away from zero); the FP quotient
    // n / d alone is under a raw unit.
    struct Case {
        std::int64_t n, d, s, scaled;
    };
    const Case cases[] = {{1, 65536000, 65536000, 1}, {-1, 65536000, 65536000, -1}, {1, -65536000, 65536000, -1},
                          {7, 3 * 65536, 3 * 65536, 7}, {1, 4 * 65536, 65536, 0},        {2, 4 * 65536, 65536, 1},
                          {-2, 4 * 65536, 65536, -1},   {5, 0, 65536, 0}};
    // For 7 / 3 * 3, a quotient cut to raw units would be 2 and give 6; the fine one gives 7. A
    // zero divisor yields zero. The Y component carries the negated numerator, so both signs must
    // round alike.
    for (const Case& c : cases) {
        const auto fine = MathUtils::FineQuotient(FPVector2(Raw(c.n), Raw(-c.n)), Raw(c.d));
        const FPVector2 scaled = MathUtils::MulRound(fine, Raw(c.s));
        EXPECT_EQ(scaled, FPVector2(Raw(c.scaled), Raw(-c.scaled))) << c.n << " / " << c.d << " * " << c.s;
    }
    // The torque at arm (0, 1) of the impulse (raw -1 over 1000, 0), times an inverse inertia of 1000.
    const auto impulse = MathUtils::FineQuotient(FPVector2(Raw(-1), FP::Zero), FP(1000));
    EXPECT_EQ(MathUtils::CrossMulRound(FPVector2(FP::Zero, FP::One), impulse, FP(1000)).RawValue, 1);
}

// A fine impulse scaled by a large inverse mass or inertia: products beyond
// 128 bits are formed in 256 and rounded once.
TEST(MathUtils, FineImpulsesScaleWithoutWrapping) {
    using fixedpoint::detail::Int128;
    // (3·2^78 / 2^48) · 5·2^28 / 2^16 = 15·2^58 raw.
    EXPECT_EQ(MathUtils::MulRound(MathUtils::FineVector2{Int128{3} << 78, -(Int128{3} << 78)}, Raw(5 << 28)),
              V(15 * (std::int64_t{1} << 58), -15 * (std::int64_t{1} << 58)));
    // Cross((3·2^40, 0), (0, 5·2^60 / 2^48)) · 7·2^20 = 105·2^56 raw.
    const MathUtils::FineVector2 fine{0, Int128{5} << 60};
    // The raw factors multiply to 105 * 2^120, and a single shift by 64 leaves 105 * 2^56.
    EXPECT_EQ(MathUtils::CrossMulRound(V(std::int64_t{3} << 40, 0), fine, Raw(7 << 20)).RawValue, std::int64_t{105} << 56);
    EXPECT_EQ(MathUtils::CrossMulRound(V(-(std::int64_t{3} << 40), 0), fine, Raw(7 << 20)).RawValue, -(std::int64_t{105} << 56));
    EXPECT_EQ(MathUtils::MulRound(Int128{5} << 60, Raw(std::int64_t{3} << 40), Raw(7 << 20)).RawValue, std::int64_t{105} << 56);
    // Beyond the raw range: saturated.
    EXPECT_EQ(MathUtils::MulRound(Int128{1} << 120, Raw(1 << 30)), FP::MaxValue);
}

// Squares and lengths of vectors beyond 46,341 units, whose raw squares leave
// 64 bits: exact, and the library's values below that.
TEST(MathUtils, LengthsWithoutWrapping) {
    EXPECT_EQ(MathUtils::Length(FPVector2(FP(3), FP(4))), FPVector2(FP(3), FP(4)).Length());
    EXPECT_EQ(MathUtils::Length(FPVector2(Raw(-1234567), Raw(7654321))), FPVector2(Raw(-1234567), Raw(7654321)).Length());
    // 47000 is 3080192000 raw, whose square of about 9.49e18 is just past the signed 64-bit limit
    // of about 9.22e18.
    EXPECT_EQ(MathUtils::Length(FPVector2(FP(47000), FP(0))), FP(47000));
    EXPECT_EQ(MathUtils::Length(FPVector2(FP(-300000), FP(400000))), FP(500000));
    EXPECT_EQ(MathUtils::SquareWide(FP(100000)), fixedpoint::detail::Int128{10000000000} << 16);
    EXPECT_EQ(MathUtils::LengthSquaredWide(FPVector2(FP(-60000), FP(80000))), fixedpoint::detail::Int128{10000000000} << 16);
    // The true length is about 1.41 times the largest value, so it saturates instead of wrapping.
    EXPECT_EQ(MathUtils::Length(FPVector2(FP::MaxValue, FP::MaxValue)), FP::MaxValue);
}

TEST(MathUtils, TransformRoundTrip) {
    const Transform t(V(3 * 65536, -2 * 65536), Rotation(Raw(39321), Raw(52428)));  // (0.6, 0.8)
    const FPVector2 p = V(65536, 2 * 65536);
    const FPVector2 back = MathUtils::MulT(t, MathUtils::Mul(t, p));
    // Both rotation parts are cut down to raw units, so the squared length falls just short of 1
    // and the round trip shrinks the point by about 2 raw per unit, besides rounding in the
    // products. Hence a tolerance, not equality.
    EXPECT_LE(FPMath::Abs(back.X - p.X).RawValue, 16);
    EXPECT_LE(FPMath::Abs(back.Y - p.Y).RawValue, 16);
    const Transform id = [] { Transform x; x.SetIdentity(); return x; }();
    EXPECT_EQ(MathUtils::Mul(id, t), t);
}

TEST(MathUtils, IntegerHelpers) {
    struct Case { int capacity; int expected; };
    // Zero or negative requests get 128, others round up to a power of two, and exact powers stay.
    // Above 2^30 the next power, 2^31, does not fit an int and comes out as INT32_MIN.
    for (const Case c : {Case{0, 128}, Case{-5, 128}, Case{1, 1}, Case{5, 8}, Case{8, 8}, Case{1 << 30, 1 << 30},
                         Case{(1 << 30) + 1, INT32_MIN}}) {
        EXPECT_EQ(MathUtils::GetArraySize(c.capacity), c.expected) << c.capacity;
    }
    EXPECT_EQ(MathUtils::NextPowerOfTwo(0), 1u);
    // Unlike GetArraySize, this returns a strictly greater power, so 4 gives 8. For the largest
    // input the result wraps to 0.
    EXPECT_EQ(MathUtils::NextPowerOfTwo(4), 8u);
    EXPECT_EQ(MathUtils::NextPowerOfTwo(0xFFFFFFFFu), 0u);
    EXPECT_FALSE(MathUtils::IsPowerOfTwo(0));
    EXPECT_TRUE(MathUtils::IsPowerOfTwo(64));
    EXPECT_EQ(MathExtensions::Skew(V(1, 2)), V(-2, 1));
}

TEST(Sweep, NormalizeAndAdvance) {
    struct Case { std::int64_t a0; std::int64_t expectedA0; };
    // -65536 gains one turn: 411774 - 65536 = 346238. Raw -1 stays as it is, so a normalized angle
    // can still be slightly negative. A moves by the same amount as A0, which keeps their
    // difference of 500.
    for (const Case c : {Case{-65536, 346238}, Case{-1, -1}, Case{411774, 0}, Case{100, 100}}) {
        Sweep s{};
        s.A0 = Raw(c.a0);
        s.A = Raw(c.a0 + 500);
        s.Normalize();
        EXPECT_EQ(s.A0.RawValue, c.expectedA0) << c.a0;
        EXPECT_EQ(s.A.RawValue, c.expectedA0 + 500) << c.a0;
    }
    Sweep s{};
    s.C0 = V(0, 0);
    s.C = V(65536, 0);
    // With Alpha0 at 1 no interval is left to advance over: C0 stays put, yet Alpha0 still takes
    // the new value.
    s.Alpha0 = FP::One;
    s.Advance(FP::Half);
    EXPECT_EQ(s.C0, V(0, 0));
    EXPECT_EQ(s.Alpha0, FP::Half);
    // The previous call left Alpha0 at one half. From 0, advancing to one half covers half the
    // path, so C0.X becomes 32768.
    s.Alpha0 = FP::Zero;
    s.Advance(FP::Half);
    EXPECT_EQ(s.C0, V(32768, 0));
}

TEST(Sweep, GetTransformInterpolates) {
    Sweep s{};
    s.LocalCenter = V(65536, 0);
    s.C0 = V(0, 0);
    s.C = V(2 * 65536, 0);
    Transform xf;
    // Halfway between 0 and 2 the centre is at (1, 0), and taking away the local centre (1, 0)
    // gives the origin. Both angles are zero from the braces above.
    s.GetTransform(xf, FP::Half);
    // Angle 0: position is the centre minus the local centre.
    EXPECT_EQ(xf.Position, V(0, 0));
    EXPECT_EQ(xf.Rotation, Rotation(FP::Zero, FP::One));
}

TEST(Transform, TextForm) {
    Transform t;
    t.SetIdentity();
    // The comparison is on the exact text; cosine comes before sine here, the reverse of the
    // Rotation constructor's order.
    EXPECT_EQ(t.ToString(), "(0,0), Cos:1, Sin:0)");
}
