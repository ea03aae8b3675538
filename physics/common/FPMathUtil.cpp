/*
 * Implements fixed-point helpers for 2D and 3D maths: small linear solves and inverses, saturating
 * arithmetic, angle and direction conversions, interpolation and damped smoothing. The linear
 * solvers first measure their inputs, then run one template either in 128 bits or in 256 bits, so
 * both widths share the same formulas. Angle functions take degrees unless their name says Rad,
 * apart from RadRotateAroundPoint's plainly named angle, which is in radians too; nearly all
 * trigonometry passes through CosSin or Atan2. Smoothing overloads reduce to one scalar core,
 * applied axis by axis. Nothing is stored between calls: smoothing state lives in the caller's
 * velocity argument.
 */
#include "physics/common/FPMathUtil.h"

#include <bit>
#include <initializer_list>

#include "physics/common/MathUtils.h"
#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/Int128.h"
#include "platform/fixedpoint/Int256.h"

namespace physics {

namespace {

// Raw values carry 16 fraction bits, so 65536 is one. This factor is cut down to a whole raw unit:
// 180 degrees becomes 180 · 1143 = 205740 raw, while pi is about 205887, so converted angles fall
// short by roughly 0.07 percent.
constexpr FP kDegToRad = FP::FromRaw(1143);
constexpr FP kRadToDeg = FP::FromRaw(3754936);
constexpr FP kDeg180 = FP::FromRaw(11796480);
constexpr FP kDeg360 = FP::FromRaw(23592960);
constexpr FP kHalf = FP::FromRaw(32768);

FP Raw(std::int64_t raw) { return FP::FromRaw(raw); }

// The solves and inverses divide by the determinant instead of multiplying
// by its fixed-point reciprocal 2^32 / det, which keeps only about
// log2(2^32 / det) bits and loses the impulse once the determinant passes
// one, as it does for light bodies far from their anchors. The determinant
// and the numerators are the unrounded products (rounded ones keep only a few
// bits for the small entries of heavy bodies, and wrap for the large ones of
// small bodies on long arms); each result is rounded once, toward minus
// infinity as a product is. A zero determinant gives zeros. The products
// take 128 bits while the entries allow, 256 bits otherwise.
using fixedpoint::detail::Int128;
using fixedpoint::detail::Int256;

// Decides which width a solve may use. Every value that enters a product has to be in the list,
// the right-hand side included, or the 128-bit path could overflow.
bool Within(std::initializer_list<FP> values, int bits) { return MathUtils::RawsWithin(values, bits); }

// a·b − c·d at the scale of an unrounded product (raw squared).
template <typename Wide>
Wide Difference(FP a, FP b, FP c, FP d) {
    // Each product of two 64-bit raws fits in 128 bits, but the difference of two extreme ones may
    // not, so the operands are widened before the subtraction.
    return Wide(static_cast<Int128>(a.RawValue) * b.RawValue) - Wide(static_cast<Int128>(c.RawValue) * d.RawValue);
}

// Dot(u, Cross(v, w)) at the scale of a product of three raw values. The
// vectors are taken by value: GCC 12 at -O1 and above, with the 256-bit
// instantiation, dropped the caller's stores to vectors passed by reference
// (its interprocedural mod/ref summary), and the determinant came out 0.
template <typename Wide>
Wide Triple(FPVector3 u, FPVector3 v, FPVector3 w) {
    // Expands the determinant along u. Exchanging two arguments flips the sign, so Solve3 must put
    // b in the very slot of the column it replaces.
    return Wide(static_cast<Int128>(u.X.RawValue)) * Difference<Wide>(v.Y, w.Z, v.Z, w.Y) +
           Wide(static_cast<Int128>(u.Y.RawValue)) * Difference<Wide>(v.Z, w.X, v.X, w.Z) +
           Wide(static_cast<Int128>(u.Z.RawValue)) * Difference<Wide>(v.X, w.Y, v.Y, w.X);
}

// floor(n · 2^shift / d) as a raw value, saturated.
FP Ratio(Int128 n, Int128 d, int shift) { return FP::FromRaw(fixedpoint::detail::FloorQuotient(n << shift, d)); }
// The shift restores the fraction bits that the division cancels. Two numbers of equal scale need
// 16; a numerator one raw factor short of the determinant needs 32.
FP Ratio(const Int256& n, const Int256& d, int shift) {
    return FP::FromRaw(fixedpoint::detail::SaturateRaw(fixedpoint::detail::FloorQuotient256(n << static_cast<unsigned>(shift), d)));
}

// Raw bits below which the products of a 2x2 and a 3x3 solve fit in 128 bits.
constexpr int kWide2 = 47;
// With raws under 2^36 a triple stays below 6 · 2^108, and below 6 · 2^124 after the shift by 16,
// which still fits a signed 128-bit value. Raising this limit by even one bit would break that
// bound. The 2x2 numerators stay below 2^95, or 2^111 once shifted.
constexpr int kWide3 = 36;

// Cramer's rule, with the matrix entries given row by row. For the diagonal matrix (2, 4) and b =
// (1, 1), det is 2^17 · 2^18 = 2^35 and the first numerator 2^16 · 2^18 = 2^34; shifted by 16 and
// divided, that gives 2^15 raw, or 0.5.
template <typename Wide>
FPVector2 Solve2(FP a11, FP a12, FP a21, FP a22, const FPVector2& b) {
    const Wide det = Difference<Wide>(a22, a11, a21, a12);
    // The determinant is exact here, so only a truly singular matrix stops; a nearly singular one
    // is still solved, and its result may saturate in Ratio.
    if (det == Wide(0)) return FPVector2::Zero;
    return {Ratio(Difference<Wide>(b.X, a22, b.Y, a12), det, 16), Ratio(Difference<Wide>(b.Y, a11, b.X, a21), det, 16)};
}

// Cramer's rule on columns: each unknown is the determinant with b in place of that unknown's
// column, over the full determinant.
template <typename Wide>
FPVector3 Solve3(const FPVector3& ex, const FPVector3& ey, const FPVector3& ez, const FPVector3& b) {
    const Wide det = Triple<Wide>(ex, ey, ez);
    if (det == Wide(0)) return FPVector3::Zero;
    return {Ratio(Triple<Wide>(b, ey, ez), det, 16), Ratio(Triple<Wide>(ex, b, ez), det, 16),
            Ratio(Triple<Wide>(ex, ey, b), det, 16)};
}

// Writes the inverse of the upper-left 2x2 block and leaves the rest of mat cleared. The entries
// come by value, so clearing mat first does no harm even when it is the matrix they were read
// from.
template <typename Wide>
void Inverse2(FP a, FP b, FP c, FP d, FPMatrix3x3& mat) {
    const Wide det = Difference<Wide>(d, a, c, b);
    mat = FPMatrix3x3();
    if (det == Wide(0)) return;
    // (-1/det)·c: the reciprocal is negated before the product, so c is here.
    mat.M00 = Ratio(Wide(d.RawValue), det, 32);
    // Widening comes before the negation, because the lowest 64-bit raw has no positive
    // counterpart in 64 bits.
    mat.M10 = Ratio(-Wide(c.RawValue), det, 32);
    mat.M01 = Ratio(-Wide(b.RawValue), det, 32);
    mat.M11 = Ratio(Wide(a.RawValue), det, 32);
}

// Builds the inverse from the 2x2 minors of the upper triangle and mirrors the off-diagonal
// results. The determinant reads all nine entries, so src has to be symmetric for the two to
// agree.
template <typename Wide>
void SymInverse3(const FPMatrix3x3& src, FPMatrix3x3& m) {
    // All the inputs are copied before the first write to m, which lets a caller pass the same
    // matrix as source and destination.
    const FPVector3 ex(src.M00, src.M10, src.M20), ey(src.M01, src.M11, src.M21), ez(src.M02, src.M12, src.M22);
    const Wide det = Triple<Wide>(ex, ey, ez);
    const FP a11 = src.M00, a12 = src.M01, a13 = src.M02;
    const FP a22 = src.M11, a23 = src.M12, a33 = src.M22;
    // A minor is a product of two raws and the determinant of three, hence the shift of 32 rather
    // than the 16 used in Solve3.
    m.M00 = Ratio(Difference<Wide>(a33, a22, a23, a23), det, 32);
    m.M10 = Ratio(Difference<Wide>(a23, a13, a33, a12), det, 32);
    m.M20 = Ratio(Difference<Wide>(a23, a12, a22, a13), det, 32);
    m.M01 = m.M10;
    m.M11 = Ratio(Difference<Wide>(a33, a11, a13, a13), det, 32);
    m.M21 = Ratio(Difference<Wide>(a13, a12, a23, a11), det, 32);
    m.M02 = m.M20;
    m.M12 = m.M21;
    m.M22 = Ratio(Difference<Wide>(a22, a11, a12, a12), det, 32);
}

// Returns the cosine in X and the sine in Y, the reverse of the order in which SinCos hands them
// out. The angle is in radians.
FPVector2 CosSin(FP angle) {
    FP s, c;
    FPMath::SinCos(angle, s, c);
    return {c, s};
}

// angle mod period with the remainder in [0, period).
std::int64_t PositiveRemainder(std::int64_t angle, std::int64_t period) {
    // The % operator keeps the sign of the angle, so a negative remainder is lifted by one period:
    // -30 degrees against 360 gives -30, then 330. The period must be positive.
    const std::int64_t r = angle % period;
    return r < 0 ? r + period : r;
}

// Advances a critically damped spring by one step without dividing by deltaTime, so a zero step is
// harmless. A null maxSpeed means no speed limit. The caller must keep currentVelocity between
// calls, one per smoothed value.
FP SmoothDampCore(FP current, FP target, FP& currentVelocity, FP smoothTime, FP deltaTime, const FP* maxSpeed) {
    const FP one = FP::One;
    // The floor of 6 raw units, about 0.0001, guards the next division and keeps omega at or below
    // roughly 21845.
    smoothTime = FPMath::Max(Raw(6), smoothTime);
    const FP omega = Raw(131072) / smoothTime;
    const FP x = omega * deltaTime;
    // A cubic polynomial stands in for the exponential, making decay an approximation of e^-x.
    const FP decay = one / (one + x + ((FPMathUtil::_0_48 * x) * x) + (((FPMathUtil::_0_235 * x) * x) * x));
    FP change = current - target;
    const FP goal = target;
    if (maxSpeed != nullptr) {
        // Limits speed by pulling the target closer. With current 0, target 10, maxSpeed 2 and
        // smoothTime 0.5, change is cut from -10 to -1 and the working target becomes 1. The real
        // one survives in goal for the overshoot test.
        const FP maxChange = *maxSpeed * smoothTime;
        change = FPMath::Clamp(change, -maxChange, maxChange);
        target = current - change;
    }
    const FP temp = (currentVelocity + (change * omega)) * deltaTime;
    const FP newVelocity = (currentVelocity - (temp * omega)) * decay;
    const FP output = target + ((change + temp) * decay);
    // True when the step crossed the goal, or began on it and did not end above it. Snapping there
    // and dropping the velocity prevents oscillation around the goal.
    if ((goal - current > FP::Zero) == (output > goal)) {
        currentVelocity = FP::Zero;
        return goal;
    }
    currentVelocity = newVelocity;
    return output;
}

} // namespace

// ---- linear algebra ----

FPVector2 FPMathUtil::Col(const FPMatrix2x2& mat, int index) {
    // Checked first so that 2·index cannot overflow; the same error as the indexer's.
    if (static_cast<unsigned>(index) > 1u) throw corelib::IndexOutOfRangeException();
    // Elements are stored column by column, so index 1 reads elements 2 and 3, which are M01 and
    // M11.
    return {mat[2 * index], mat[2 * index + 1]};
}

FPVector3 FPMathUtil::Col(const FPMatrix3x3& mat, int index) {
    // The cast turns a negative index into a huge unsigned number, so one comparison rejects both
    // ends of the range.
    if (static_cast<unsigned>(index) > 2u) throw corelib::IndexOutOfRangeException();
    return {mat[3 * index], mat[3 * index + 1], mat[3 * index + 2]};
}

void FPMathUtil::SetZero(FPMatrix2x2& mat) {
    mat.M00 = FP::Zero;
    mat.M10 = FP::Zero;
    mat.M01 = FP::Zero;
    mat.M11 = FP::Zero;
}

FPVector2 FPMathUtil::Solve(const FPMatrix2x2& mat, const FPVector2& b) {
    if (Within({mat.M00, mat.M10, mat.M01, mat.M11, b.X, b.Y}, kWide2)) {
        return Solve2<Int128>(mat.M00, mat.M01, mat.M10, mat.M11, b);
    }
    return Solve2<Int256>(mat.M00, mat.M01, mat.M10, mat.M11, b);
}

FPVector2 FPMathUtil::Solve22(const FPMatrix3x3& mat, const FPVector2& b) {
    // Only the upper-left block takes part; the third row and column are neither measured nor
    // used.
    if (Within({mat.M00, mat.M01, mat.M10, mat.M11, b.X, b.Y}, kWide2)) {
        return Solve2<Int128>(mat.M00, mat.M01, mat.M10, mat.M11, b);
    }
    return Solve2<Int256>(mat.M00, mat.M01, mat.M10, mat.M11, b);
}

FPVector3 FPMathUtil::Solve33(const FPMatrix3x3& mat, const FPVector3& b) {
    const FPVector3 ex = Col(mat, 0), ey = Col(mat, 1), ez = Col(mat, 2);
    if (Within({ex.X, ex.Y, ex.Z, ey.X, ey.Y, ey.Z, ez.X, ez.Y, ez.Z, b.X, b.Y, b.Z}, kWide3)) {
        return Solve3<Int128>(ex, ey, ez, b);
    }
    return Solve3<Int256>(ex, ey, ez, b);
}

void FPMathUtil::GetInverse22(const FPMatrix3x3& src, FPMatrix3x3& mat) {
    // Copied out before the call, since mat may be src itself.
    const FP a = src.M00, b = src.M01, c = src.M10, d = src.M11;
    if (Within({a, b, c, d}, kWide2)) {
        Inverse2<Int128>(a, b, c, d, mat);
    } else {
        Inverse2<Int256>(a, b, c, d, mat);
    }
}

void FPMathUtil::GetSymInverse33(const FPMatrix3x3& src, FPMatrix3x3& m) {
    if (Within({src.M00, src.M10, src.M20, src.M01, src.M11, src.M21, src.M02, src.M12, src.M22}, kWide3)) {
        SymInverse3<Int128>(src, m);
    } else {
        SymInverse3<Int256>(src, m);
    }
}

FPVector2 FPMathUtil::Abs(const FPVector2& value) { return {FPMath::Abs(value.X), FPMath::Abs(value.Y)}; }

// ---- saturating arithmetic ----

FP FPMathUtil::SafeAdd(const FP& x, const FP& y) {
    // Only operands of equal sign can overflow, and the wrapped sum then has the opposite sign.
    // The test below relies on the addition wrapping: MaxValue plus one turns negative, and
    // MaxValue is returned.
    const FP sum = x + y;
    const bool sameSign = (x.RawValue ^ y.RawValue) >= 0;
    if (sameSign && (x.RawValue ^ sum.RawValue) < 0) return x.RawValue > 0 ? FP::MaxValue : FP::MinValue;
    return sum;
}

std::int64_t FPMathUtil::AddOverflowHelper(std::int64_t x, std::int64_t y, bool& overflow) {
    const auto sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) + static_cast<std::uint64_t>(y));
    // Detects a carry into the sign bit. For two non-negative operands that is precisely an
    // overflow, but -1 + -1 raises it as well, so SafeMul consults it only when x is positive and
    // y is not negative. The flag is never cleared here, which lets it gather over several
    // additions.
    overflow |= (x ^ y ^ sum) < 0;
    return sum;
}

FP FPMathUtil::SafeMul(const FP& xf, const FP& yf) {
    const std::int64_t x = xf.RawValue;
    const std::int64_t y = yf.RawValue;
    const bool sameSign = (x ^ y) >= 0;
    const FP saturated = sameSign ? FP::MaxValue : FP::MinValue;

    // Splits each factor into hi · 2^16 + lo, with lo always in [0, 65535] because the right shift
    // rounds down: -1.5 is raw -98304, giving hi -2 and lo 32768.
    const std::int64_t xlo = x & 0xFFFF;
    const std::int64_t ylo = y & 0xFFFF;
    const std::int64_t xhi = x >> 16;
    const std::int64_t yhi = y >> 16;

    // When the integer parts' product itself leaves 64 bits, the wrapped limb
    // would make the checks below pass on garbage (2^48 · 2^48 would give 0);
    // the exact limb saturates by sign in every branch, so do that directly.
    std::int64_t hihi = 0;
    if (__builtin_mul_overflow(xhi, yhi, &hihi)) return saturated;
    const std::int64_t lolo = xlo * ylo;
    const std::int64_t lohi = xlo * yhi;  // |xlo| < 2^16 and |yhi| <= 2^47: no overflow
    const std::int64_t hilo = xhi * ylo;

    bool overflow = false;
    // Adds the four partial products at raw scale. For 1.5 · 2.5 they are 16384, 65536, 32768 and
    // 131072, together 245760 raw, or 3.75. Only the low product loses bits, so the sum rounds
    // toward minus infinity.
    auto sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(lolo) >> 16);
    sum = AddOverflowHelper(sum, lohi, overflow);
    sum = AddOverflowHelper(sum, hilo, overflow);
    sum = AddOverflowHelper(sum, static_cast<std::int64_t>(static_cast<std::uint64_t>(hihi) << 16), overflow);

    if (sameSign) {
        // Factors of equal sign cannot give a negative product, so a negative sum has wrapped; the
        // branch below applies the mirrored rule to factors of opposite sign.
        if (sum < 0 || (overflow && x > 0)) return FP::MaxValue;
    } else if (sum > 0) {
        return FP::MinValue;
    }

    const std::int64_t excess = hihi >> 16;
    if (excess != 0 && excess != -1) return saturated;

    if (!sameSign) {
        // When one factor is below -1 and the other above 1, the product must lie below the
        // negative factor. A sum above it has therefore wrapped.
        const std::int64_t smaller = x < y ? x : y;
        const std::int64_t larger = x < y ? y : x;
        if (sum > smaller && smaller < -FP::OneRaw && larger > FP::OneRaw) return FP::MinValue;
    }
    return FP::FromRaw(sum);
}

// ---- angles and directions ----

FP FPMathUtil::RadAngleFromDirection(const FPVector2& normal) { return FPMath::Atan2(normal.Y, normal.X); }

FP FPMathUtil::AngleFromDirection(const FPVector2& normal) { return FPMath::Atan2(normal.Y, normal.X) * kRadToDeg; }

FPVector2 FPMathUtil::DirectionFromRadAngle(FP rad) { return CosSin(rad); }

FPVector2 FPMathUtil::DirectionFromAngle(FP angle) { return CosSin(angle * kDegToRad); }

FP FPMathUtil::AngleFromRotation(const FPQuaternion& rotation) {
    // Z and W hold the sine and cosine of half the angle, hence the doubling. The result is not
    // wrapped, so a negative W can take it beyond 180 degrees either way.
    return (FPMath::Atan2(rotation.Z, rotation.W) * kRadToDeg) * 2;
}

FPQuaternion FPMathUtil::RotationFromAngle(FP angle) {
    // A quaternion about the Z axis stores the half angle: its sine, cs.Y, goes into Z and its
    // cosine, cs.X, into W.
    const FPVector2 cs = CosSin((angle * kDegToRad) * kHalf);
    return {FP::Zero, FP::Zero, cs.Y, cs.X};
}

FPVector2 FPMathUtil::DirectionFromRotation(const FPQuaternion& rotation) {
    return CosSin(FPMath::Atan2(rotation.Z, rotation.W) * 2);
}

FPQuaternion FPMathUtil::RotationFromDirection(const FPVector2& normal) {
    const FPVector2 cs = CosSin(FPMath::Atan2(normal.Y, normal.X) * kHalf);
    return {FP::Zero, FP::Zero, cs.Y, cs.X};
}

FPVector2 FPMathUtil::RadRotate(const FPVector2& vector, FP rad) {
    // Returning early keeps the vector bit for bit, free of rounding in the products.
    if (rad == FP::Zero) return vector;
    const FPVector2 cs = CosSin(rad);
    return {(cs.X * vector.X) - (cs.Y * vector.Y), (cs.Y * vector.X) + (cs.X * vector.Y)};
}

// The two integers are raw values, 65536 standing for one. The pair is not normalised, so its
// length scales the result.
FPVector2 FPMathUtil::Rotate(const FPVector2& vector, std::int64_t cs, std::int64_t sn) {
    const FP c = FP::FromRaw(cs);
    const FP s = FP::FromRaw(sn);
    return {(vector.X * c) - (vector.Y * s), (vector.X * s) + (vector.Y * c)};
}

FPVector2 FPMathUtil::Rotate(const FPVector2& vector, FP angle) {
    const FPVector2 cs = CosSin(angle * kDegToRad);
    return {(cs.X * vector.X) - (cs.Y * vector.Y), (cs.Y * vector.X) + (cs.X * vector.Y)};
}

FPVector2 FPMathUtil::RadRotateAroundPoint(const FPVector2& vector, const FPVector2& center, FP angle) {
    return RadRotate(vector - center, angle) + center;
}

// ---- small utilities ----

FP FPMathUtil::Square(FP x) { return x * x; }

void FPMathUtil::Swap(FP& a, FP& b) {
    const FP t = a;
    a = b;
    b = t;
}

void FPMathUtil::Swap(int& a, int& b) {
    const int t = a;
    a = b;
    b = t;
}

void FPMathUtil::SwapIf(int& a, int& b, bool condition) {
    if (condition) Swap(a, b);
}

FPVector2 FPMathUtil::Reflect(const FPVector2& vector, const FPVector2& normal) {
    // The normal must have unit length. Reflecting (1, -1) about (0, 1) gives a dot product of -1,
    // k = -2 and the result (1, 1).
    const FP k = FPVector2::Dot(vector, normal) * 2;
    return {vector.X - (k * normal.X), vector.Y - (k * normal.Y)};
}

bool FPMathUtil::IsNoramalized(const FPVector2& vector) {
    const FP lengthSquared = (vector.X * vector.X) + (vector.Y * vector.Y);
    // Accepts a squared length within 64 raw units of one, about 0.001, so the length itself may
    // be off by about 0.0005.
    return lengthSquared.RawValue >= 65472 && lengthSquared.RawValue <= 65600;
}

bool FPMathUtil::IsZero(const FPVector2& vector2) { return vector2.X.RawValue == 0 && vector2.Y.RawValue == 0; }

// The cast makes a negative value count its two's complement bits: -1 gives 32.
int FPMathUtil::Popcount(int value) { return std::popcount(static_cast<std::uint32_t>(value)); }

int FPMathUtil::Popcount(std::uint64_t value) { return std::popcount(value); }

int FPMathUtil::PopcountLoop(std::uint64_t value) {
    int count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit: 12 becomes 8, then
    // 0, and the count is 2.
    for (; value != 0; value &= value - 1) ++count;
    return count;
}

int FPMathUtil::Cap(int value, int max) { return value > max ? max : value; }

// The value comes last here, unlike in the FPMath::Clamp call above, and all three are ints, so a
// mixed-up order compiles silently.
int FPMathUtil::Clamp(int min, int max, int value) { return value < min ? min : (value > max ? max : value); }

// Returns true when the target already held the value, not when it changed.
bool FPMathUtil::Assign(int& target, int value) {
    const bool same = target == value;
    target = value;
    return same;
}

int FPMathUtil::ToOneMinusOne(bool value) { return value ? 1 : -1; }

int FPMathUtil::ToOneZero(bool value) { return value ? 1 : 0; }

int FPMathUtil::WrappingModulo(int divident, int divisor) {
    if (divisor == 0) throw corelib::ArgumentOutOfRangeException("divisor", "Attempted to divide by zero.");
    if (divisor == -1) return 0;  // the remainder is 0, and INT_MIN % -1 would trap
    const int r = divident % divisor;
    if (r >= 0) return r;
    // Lifts a negative remainder: -1 with divisor 5 gives 4. The unsigned addition avoids signed
    // overflow, which a large negative divisor could cause.
    return static_cast<int>(static_cast<unsigned>(r) + static_cast<unsigned>(divisor));
}

// ---- interpolation ----

FP FPMathUtil::Distance(FP a, FP b) { return a > b ? a - b : b - a; }

FP FPMathUtil::LerpAngle(FP a, FP b, FP t) {
    // Turns along the shorter arc. From 350 to 10 the difference of -340 repeats to 20, so t = 1
    // yields 370: the result is not wrapped back. An exact half turn stays positive.
    FP d = FPMath::Repeat(b - a, kDeg360);
    if (d > kDeg180) d = d - kDeg360;
    return a + (d * FPMath::Clamp01(t));
}

FP FPMathUtil::InverseLerp(FP min, FP max, FP value) {
    // An empty range yields 0 instead of a division by zero. Values outside the range are not
    // clamped: 8 in [2, 6] gives 1.5.
    if (max == min) return FP::Zero;
    return (value - min) / (max - min);
}

FP FPMathUtil::ClampedInverseLerp(FP min, FP max, FP value) {
    const FP t = InverseLerp(min, max, value);
    if (t < FP::Zero) return FP::Zero;
    if (t >= FP::One) return FP::One;
    return t;
}

FP FPMathUtil::Remap(FP sourceRangeMin, FP sourceRangeMax, FP destinationRangeMin, FP destinationRangeMax, FP value) {
    return FPMath::Lerp(destinationRangeMin, destinationRangeMax, InverseLerp(sourceRangeMin, sourceRangeMax, value));
}

// A trapezoid that expects min0 <= min1 <= max0 <= max1: it rises from 0 to 1, stays at 1, then
// falls back. With 0, 2, 6 and 10, the values 1 and 8 both give 0.5.
FP FPMathUtil::RampLerp(FP min0, FP min1, FP max0, FP max1, FP value) {
    if (value < min0 || value > max1) return FP::Zero;
    if (value < min1) return min1 == min0 ? FP::Zero : (value - min0) / (min1 - min0);
    if (value <= max0) return FP::One;
    return max0 == max1 ? FP::Zero : (value - max1) / (max0 - max1);
}

// A cross product whose sign tells the side: for a line from (0, 0) to (1, 0), the point (0, 1)
// gives -1. The magnitude grows with the distance between the line points, so it is no distance by
// itself.
FP FPMathUtil::PointSideOfLine(const FPVector2& linePoint1, const FPVector2& linePoint2, const FPVector2& point) {
    return ((point.X - linePoint1.X) * (linePoint2.Y - linePoint1.Y)) -
           ((point.Y - linePoint1.Y) * (linePoint2.X - linePoint1.X));
}

FP FPMathUtil::DistancePointLineSegment(const FPVector2& a, const FPVector2& b, const FPVector2& p) {
    const FP l2 = ((a.Y - b.Y) * (a.Y - b.Y)) + ((a.X - b.X) * (a.X - b.X));
    // Also taken when the ends differ by less than 1/256 on both axes, since those squares round
    // to zero. The segment then counts as the point a.
    if (l2 == FP::Zero) {
        const FPVector2 d = p - a;
        return FPMath::Sqrt((d.X * d.X) + (d.Y * d.Y));
    }
    FP t = FPVector2::Dot(p - a, b - a) / l2;
    // Keeps the projection on the segment, so a point past an end is measured to that end.
    t = FPMath::Max(FP::Zero, FPMath::Min(FP::One, t));
    const FP ex = (p.X - a.X) - (t * (b.X - a.X));
    const FP ey = (p.Y - a.Y) - (t * (b.Y - a.Y));
    return FPMath::Sqrt((ex * ex) + (ey * ey));
}

// Both normalisers give what adding or subtracting the period one step at a
// time would give, but in constant time: a far-off angle must not stall.
FP FPMathUtil::NormalizeAngle_0_180(FP angle) {
    // The upper bound is kept for positive input, so 180 stays 180 and 360 becomes 180, whereas
    // -180 becomes 0 and -30 becomes 150.
    const std::int64_t period = kDeg180.RawValue;
    if (angle.RawValue < 0) return FP::FromRaw(PositiveRemainder(angle.RawValue, period));
    if (angle.RawValue <= period) return angle;
    const std::int64_t r = angle.RawValue % period;
    return FP::FromRaw(r == 0 ? period : r);
}

FP FPMathUtil::SmallestPositiveAngle(FP angle) {
    return FP::FromRaw(PositiveRemainder(angle.RawValue, kDeg360.RawValue));
}

FP FPMathUtil::VerticalAngle(FP angle) {
    // Dropping the sign of the cosine folds the left half plane onto the right, so 120 degrees
    // becomes about 60 and results stay around [-90, 90].
    const FPVector2 cs = DirectionFromAngle(angle);
    return FPMath::Atan2(cs.Y, FPMath::Abs(cs.X)) * kRadToDeg;
}

FP FPMathUtil::VerticalAngle(const FPVector2& direction) {
    return FPMath::Atan2(direction.Y, FPMath::Abs(direction.X)) * kRadToDeg;
}

FP FPMathUtil::FlipRadAngle(FP angle) {
    const FPVector2 cs = DirectionFromRadAngle(angle);
    // Mirrors the direction across the vertical axis, which turns an angle into pi minus that
    // angle, within Atan2's range.
    return FPMath::Atan2(cs.Y, -cs.X);
}

FPVector2 FPMathUtil::Move(const FPVector2& start, const FPVector2& end, FP maxDistance) {
    const FPVector2 d = end - start;
    const FP len = FPMath::Sqrt((d.Y * d.Y) + (d.X * d.X));
    // Covers equal points as well as those so close that the squares round to zero; both land on
    // end without dividing.
    if (len == FP::Zero) return end;
    const FP m = len > maxDistance ? maxDistance : len;
    const FP k = m / len;
    return {start.X + (k * d.X), start.Y + (k * d.Y)};
}

FP FPMathUtil::Move(FP start, FP end, FP maxDistance) {
    const FP d = end - start;
    if (d == FP::Zero) return end;
    return start + (d > maxDistance ? maxDistance : d);
}

// ---- smoothing ----

FP FPMathUtil::SmoothDamp(FP current, FP target, FP& currentVelocity, FP smoothTime, FP deltaTime) {
    return SmoothDampCore(current, target, currentVelocity, smoothTime, deltaTime, nullptr);
}

FP FPMathUtil::SmoothDamp(FP current, FP target, FP& currentVelocity, FP smoothTime, FP deltaTime, FP maxSpeed) {
    return SmoothDampCore(current, target, currentVelocity, smoothTime, deltaTime, &maxSpeed);
}

// Each axis is its own spring with its own velocity component, so one axis can snap to its target
// while the other still moves.
FPVector2 FPMathUtil::SmoothDamp(const FPVector2& current, const FPVector2& target, FPVector2& currentVelocity,
                                 FP smoothTime, FP deltaTime) {
    const FP x = SmoothDamp(current.X, target.X, currentVelocity.X, smoothTime, deltaTime);
    const FP y = SmoothDamp(current.Y, target.Y, currentVelocity.Y, smoothTime, deltaTime);
    return {x, y};
}

// The speed limit holds per axis, not for the vector's length, so a diagonal move can be up to
// about 1.41 times faster.
FPVector2 FPMathUtil::SmoothDamp(const FPVector2& current, const FPVector2& target, FPVector2& currentVelocity,
                                 FP smoothTime, FP deltaTime, FP maxSpeed) {
    const FP x = SmoothDamp(current.X, target.X, currentVelocity.X, smoothTime, deltaTime, maxSpeed);
    const FP y = SmoothDamp(current.Y, target.Y, currentVelocity.Y, smoothTime, deltaTime, maxSpeed);
    return {x, y};
}

FPVector2 FPMathUtil::SmoothDamp(const FPVector2& current, const FPVector2& target, FPVector2& currentVelocity,
                                 const FPVector2& smoothTime, FP deltaTime) {
    const FP x = SmoothDamp(current.X, target.X, currentVelocity.X, smoothTime.X, deltaTime);
    const FP y = SmoothDamp(current.Y, target.Y, currentVelocity.Y, smoothTime.Y, deltaTime);
    return {x, y};
}

FPVector2 FPMathUtil::SmoothDamp(const FPVector2& current, const FPVector2& target, FPVector2& currentVelocity,
                                 const FPVector2& smoothTime, FP deltaTime, FP maxSpeed) {
    const FP x = SmoothDamp(current.X, target.X, currentVelocity.X, smoothTime.X, deltaTime, maxSpeed);
    const FP y = SmoothDamp(current.Y, target.Y, currentVelocity.Y, smoothTime.Y, deltaTime, maxSpeed);
    return {x, y};
}

FPVector3 FPMathUtil::SmoothDamp(const FPVector3& current, const FPVector3& target, FPVector3& currentVelocity,
                                 FP smoothTime, FP deltaTime) {
    const FP x = SmoothDamp(current.X, target.X, currentVelocity.X, smoothTime, deltaTime);
    const FP y = SmoothDamp(current.Y, target.Y, currentVelocity.Y, smoothTime, deltaTime);
    const FP z = SmoothDamp(current.Z, target.Z, currentVelocity.Z, smoothTime, deltaTime);
    return {x, y, z};
}

FPVector3 FPMathUtil::SmoothDamp(const FPVector3& current, const FPVector3& target, FPVector3& currentVelocity,
                                 FP smoothTime, FP deltaTime, FP maxSpeed) {
    const FP x = SmoothDamp(current.X, target.X, currentVelocity.X, smoothTime, deltaTime, maxSpeed);
    const FP y = SmoothDamp(current.Y, target.Y, currentVelocity.Y, smoothTime, deltaTime, maxSpeed);
    const FP z = SmoothDamp(current.Z, target.Z, currentVelocity.Z, smoothTime, deltaTime, maxSpeed);
    return {x, y, z};
}

FPVector3 FPMathUtil::SmoothDamp(const FPVector3& current, const FPVector3& target, FPVector3& currentVelocity,
                                 const FPVector3& smoothTime, FP deltaTime) {
    const FP x = SmoothDamp(current.X, target.X, currentVelocity.X, smoothTime.X, deltaTime);
    const FP y = SmoothDamp(current.Y, target.Y, currentVelocity.Y, smoothTime.Y, deltaTime);
    const FP z = SmoothDamp(current.Z, target.Z, currentVelocity.Z, smoothTime.Z, deltaTime);
    return {x, y, z};
}

FPVector3 FPMathUtil::SmoothDamp(const FPVector3& current, const FPVector3& target, FPVector3& currentVelocity,
                                 const FPVector3& smoothTime, FP deltaTime, FP maxSpeed) {
    const FP x = SmoothDamp(current.X, target.X, currentVelocity.X, smoothTime.X, deltaTime, maxSpeed);
    const FP y = SmoothDamp(current.Y, target.Y, currentVelocity.Y, smoothTime.Y, deltaTime, maxSpeed);
    const FP z = SmoothDamp(current.Z, target.Z, currentVelocity.Z, smoothTime.Z, deltaTime, maxSpeed);
    return {x, y, z};
}

} // namespace physics
