#include "platform/fixedpoint/FPMath.h"

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"
#include "platform/fixedpoint/Int128.h"

namespace fixedpoint {

FP FPMath::Sqrt(FP x) {
    if (x.RawValue < 0) {
        throw corelib::ArgumentOutOfRangeException("x", corelib::Format("The number has to be positive: {0}", x));
    }
    const auto shifted = static_cast<detail::UInt128>(x.RawValue) << FP::FractionalBits;
    return FP::FromRaw(static_cast<std::int64_t>(detail::ISqrt(shifted)));
}

void FPMath::SinCos(FP angle, FP& sin, FP& cos) {
    const auto table = SinCosTable();
    const std::uint64_t magnitude =
        angle.RawValue < 0 ? 0u - static_cast<std::uint64_t>(angle.RawValue) : static_cast<std::uint64_t>(angle.RawValue);
    const std::uint64_t entry = table[magnitude % static_cast<std::uint64_t>(SinCosTableSize)];
    const auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry));
    const auto c = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry >> 32));
    sin = FP::FromRaw(angle.RawValue < 0 ? -static_cast<std::int64_t>(s) : s);
    cos = FP::FromRaw(c);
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
