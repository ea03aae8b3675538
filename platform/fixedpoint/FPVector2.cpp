#include "platform/fixedpoint/FPVector2.h"

#include "platform/fixedpoint/FPMath.h"
#include "platform/fixedpoint/FPVector3.h"
#include "platform/fixedpoint/Int128.h"

namespace fixedpoint {

namespace {
// (x·x) + (y·y), each square rounded as the product is, in 128 bits: the
// squares of components beyond about 46,000 units leave 64 bits.
detail::Int128 WideSquares(FP x, FP y) {
    using detail::Int128;
    return ((Int128{x.RawValue} * x.RawValue) >> FP::FractionalBits) +
           ((Int128{y.RawValue} * y.RawValue) >> FP::FractionalBits);
}
} // namespace

FP FPVector2::Length() const { return FPMath::SqrtWide(WideSquares(X, Y)); }

FP FPVector2::Distance(const FPVector2& a, const FPVector2& b) { return FPMath::SqrtWide(WideSquares(a.X - b.X, a.Y - b.Y)); }

FPVector2 FPVector2::Normalize(const FPVector2& v) {
    using detail::Int128;
    using detail::UInt128;
    // Along an axis the root is exact and the unit vector is (±1, 0) or
    // (0, ±1) in either branch below; polygon edges are often axis-aligned.
    if (v.Y.RawValue == 0) {
        if (v.X.RawValue == 0) return Zero;
        return {v.X.RawValue > 0 ? FP::One : -FP::One, FP::Zero};
    }
    if (v.X.RawValue == 0) return {FP::Zero, v.Y.RawValue > 0 ? FP::One : -FP::One};

    const Int128 x = v.X.RawValue;
    const Int128 y = v.Y.RawValue;
    const UInt128 sum = static_cast<UInt128>(x * x) + static_cast<UInt128>(y * y);
    // With 16 extra bits of length where they fit, so the unit vector is accurate
    // to the last raw unit; otherwise (lengths beyond 2^32 units) the plain length.
    if (sum < (static_cast<UInt128>(1) << 96)) {
        const auto len = static_cast<Int128>(detail::ISqrt(sum << 32));
        return {FP::FromRaw(static_cast<std::int64_t>((x << 32) / len)),
                FP::FromRaw(static_cast<std::int64_t>((y << 32) / len))};
    }
    const auto len = static_cast<Int128>(detail::ISqrt(sum));
    return {FP::FromRaw(static_cast<std::int64_t>((x << 16) / len)),
            FP::FromRaw(static_cast<std::int64_t>((y << 16) / len))};
}

std::string FPVector2::ToString() const { return "(" + X.ToString() + ", " + Y.ToString() + ")"; }
std::string FPVector3::ToString() const {
    return "(" + X.ToString() + ", " + Y.ToString() + ", " + Z.ToString() + ")";
}

} // namespace fixedpoint
