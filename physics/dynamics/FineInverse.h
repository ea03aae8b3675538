#pragma once
// The inverse mass or inertia of a heavy or large body with more fraction
// bits than a raw value holds, and the contact solver's products with it.
// A raw inverse keeps fewer than 8 bits from 256 kg (or 256 kg m²) on, and
// reads 0 from 65,536 kg (or about 131,072 kg m²): such a body was turned,
// pushed and held by its contacts anything from half to twice as hard as it
// should be, or not at all.
#include <bit>
#include <cstdint>

#include "physics/common/FixedPoint.h"
#include "platform/fixedpoint/Int128.h"

namespace physics {

struct FineInverse {
    using Int128 = fixedpoint::detail::Int128;

    // Value / 2^(16 + Shift) per kg (or per kg m²); Shift 0 is the raw inverse.
    std::int64_t Value = 0;
    int Shift = 0;

    // The inverse of x (a mass or inertia, raw) whose raw inverse is inverse:
    // that itself while it keeps 8 bits, else the quotient to 32 bits.
    static constexpr FineInverse Of(FP x, FP inverse) {
        if (inverse.RawValue >= 256 || x <= FP::Zero) return {inverse.RawValue, 0};
        const int shift = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(x.RawValue))) - 1;  // at least 24
        return {static_cast<std::int64_t>((Int128{1} << (32 + shift)) / x.RawValue), shift};
    }

    // impulse · inverse, to the nearest raw unit (a velocity).
    constexpr FP Times(FP impulse) const {
        return FP::FromRaw(fixedpoint::detail::NarrowRaw(
            fixedpoint::detail::RoundMulShift(impulse.RawValue, Value, static_cast<unsigned>(FP::FractionalBits + Shift))));
    }
    constexpr FPVector2 Times(const FPVector2& impulse) const { return {Times(impulse.X), Times(impulse.Y)}; }

    // torque · inverse for a torque in raw units squared (an exact cross
    // product), to the nearest raw unit (an angular velocity).
    constexpr FP TimesTorque(Int128 torque) const {
        return FP::FromRaw(fixedpoint::detail::NarrowRaw(
            fixedpoint::detail::RoundMulShift(torque, Value, static_cast<unsigned>(2 * FP::FractionalBits + Shift))));
    }

    // The inverse in units of 2^-48 (a row's inverse mass), and a · b times
    // it for a and b raw (the arms' share of a row), both to the nearest.
    constexpr Int128 Fine48() const {
        return fixedpoint::detail::RoundMulShift(Value, Int128{1} << 32, static_cast<unsigned>(Shift));
    }
    constexpr Int128 Fine48(FP a, FP b) const {
        return fixedpoint::detail::RoundMulShift(Int128{a.RawValue} * b.RawValue, Value, static_cast<unsigned>(Shift));
    }
};

} // namespace physics
