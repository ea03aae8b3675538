#include "platform/fixedpoint/FPMath.h"

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"
#include "platform/fixedpoint/Int128.h"

namespace fixedpoint {

FP FPMath::Sqrt(FP x) {
    if (x.RawValue < 0) {
#ifdef VIREO_CHECKED_ARITHMETIC
        detail::ArithmeticTrap("square root", x.RawValue, 0);
#endif
        throw corelib::ArgumentOutOfRangeException("x", corelib::Format("The number has to be positive: {0}", x));
    }
    const auto shifted = static_cast<detail::UInt128>(x.RawValue) << FP::FractionalBits;
    return FP::FromRaw(static_cast<std::int64_t>(detail::ISqrt(shifted)));
}

FP FPMath::SqrtWide(detail::Int128 raw) {
    if (raw <= INT64_MAX) return Sqrt(FP::FromRaw(raw < INT64_MIN ? INT64_MIN : static_cast<std::int64_t>(raw)));
    const detail::UInt128 root = detail::ISqrt(static_cast<detail::UInt128>(raw) << FP::FractionalBits);
    return FP::FromRaw(root > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(root));
}

FP FPMath::Sin(FP angle) {
    FP s, c;
    SinCos(angle, s, c);
    return s;
}

FP FPMath::Cos(FP angle) {
    FP s, c;
    SinCos(angle, s, c);
    return c;
}

FP FPMath::Atan2(FP y, FP x) {
    if (x.RawValue > 0) return Atan(y / x);
    if (x.RawValue < 0) {
        const FP a = Atan(y / x);
        return y.RawValue >= 0 ? a + FP::Pi : a - FP::Pi;
    }
    if (y.RawValue > 0) return FP::FromRaw(102943);
    if (y.RawValue < 0) return FP::FromRaw(-102943);
    return FP::Zero;
}

} // namespace fixedpoint
