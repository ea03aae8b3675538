#pragma once
// Scalar functions of the fixed-point library. Everything is integer-only and
// gives the same raw result on every compiler and architecture.
#include <cstdint>
#include <span>

#include "platform/fixedpoint/FP.h"
#include "platform/fixedpoint/Int128.h"

namespace fixedpoint {

class FPMath {
public:
    // Number of entries of the sine and cosine table: one per raw angle unit
    // over a full turn (two pi is raw 411774).
    static constexpr std::int64_t SinCosTableSize = 411774;

    // Builds the tables (thread-safe, idempotent). Every function that reads a
    // table calls it, so calling it up front only moves the cost.
    static void Initialize();

    // The sine and cosine table: entry i holds sin(i/65536 rad) in its low 32
    // bits and cos in its high 32 bits, each a signed raw FP, correctly rounded.
    static std::span<const std::uint64_t> SinCosTable();

    // Reads entry |angle| mod 411774; the sine is negated for a negative angle.
    // Inline: the solvers look up a rotation for every contact point.
    static void SinCos(FP angle, FP& sin, FP& cos) {
        const std::uint64_t magnitude = angle.RawValue < 0 ? 0u - static_cast<std::uint64_t>(angle.RawValue)
                                                           : static_cast<std::uint64_t>(angle.RawValue);
        const std::uint64_t entry = SinCosEntries()[magnitude % static_cast<std::uint64_t>(SinCosTableSize)];
        const auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry));
        const auto c = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry >> 32));
        sin = FP::FromRaw(angle.RawValue < 0 ? -static_cast<std::int64_t>(s) : s);
        cos = FP::FromRaw(c);
    }
    static FP Sin(FP angle);
    static FP Cos(FP angle);
    // Starts loading the table entry of angle into the cache; no effect on any result.
    static void PrefetchSinCos(FP angle) {
        const std::uint64_t magnitude = angle.RawValue < 0 ? 0u - static_cast<std::uint64_t>(angle.RawValue)
                                                           : static_cast<std::uint64_t>(angle.RawValue);
        __builtin_prefetch(SinCosEntries() + magnitude % static_cast<std::uint64_t>(SinCosTableSize));
    }

    // Max(a, b) is a when a > b, else b; Min(a, b) is a when a < b, else b.
    static constexpr FP Max(FP a, FP b) { return a > b ? a : b; }
    static constexpr FP Min(FP a, FP b) { return a < b ? a : b; }
    static constexpr FP Abs(FP v) { return v.RawValue < 0 ? -v : v; }
    // lo when v < lo, else hi when v > hi, else v.
    static constexpr FP Clamp(FP v, FP lo, FP hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static constexpr FP Clamp01(FP v) {
        return v.RawValue < 0 ? FP::Zero : (v.RawValue >= FP::OneRaw ? FP::One : v);
    }
    // Clears the 16 fraction bits (toward minus infinity).
    static constexpr FP Floor(FP v) { return FP::FromRaw(v.RawValue & ~(FP::OneRaw - 1)); }
    // t − (floor(t/length)·length)
    static constexpr FP Repeat(FP t, FP length) { return t - (Floor(t / length) * length); }
    // a + (clamp01(t)·(b − a))
    static constexpr FP Lerp(FP a, FP b, FP t) { return a + (Clamp01(t) * (b - a)); }

    // Floor square root of raw << 16, exact. A negative argument raises
    // corelib::ArgumentOutOfRangeException naming "x".
    static FP Sqrt(FP x);
    // The same for a raw value given in 128 bits, such as a sum of squares
    // that leaves 64 bits: Sqrt's result where the value fits, the exact root
    // (the largest raw value at most) beyond.
    static FP SqrtWide(detail::Int128 raw);
    // Arctangent of an FP: the true value rounded to the nearest raw unit.
    static FP Atan(FP x);
    // Two-argument arctangent with the quadrant rules of the engine.
    static FP Atan2(FP y, FP x);
    // 0 when the argument rounded to the nearest integer (ties to even) is
    // below −30, MaxValue when it is above 32; otherwise the true value rounded
    // to the nearest raw unit, MaxValue when that does not fit.
    static FP Exp(FP x);

private:
    // The table's first entry, fetched once per process.
    static const std::uint64_t* SinCosEntries() {
        static const std::uint64_t* const entries = SinCosTable().data();
        return entries;
    }
};

} // namespace fixedpoint
