#include "physics/collision/Simplex.h"

#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/Int128.h"

namespace physics {

namespace {
using fixedpoint::detail::Int128;

[[noreturn]] void ThrowBadCount() { throw corelib::ArgumentOutOfRangeException("Count"); }

// part / whole as a weight, one quotient with a wide dividend (0 for a zero
// whole). A reciprocal of the whole first keeps only about log2(65536 / whole)
// bits, none once the whole passes 65536 units: a long edge's weights read 0.
FP Weight(Int128 part, Int128 whole) {
    if (whole == 0) return FP::Zero;
    constexpr Int128 narrow = Int128{1} << 46;
    if (part > -narrow && part < narrow && whole > -narrow * FP::OneRaw && whole < narrow * FP::OneRaw) {
        // The same quotient in 64 bits, where it fits.
        return FP::FromRaw(static_cast<std::int64_t>(part * FP::OneRaw) / static_cast<std::int64_t>(whole));
    }
    return FP::FromRaw(static_cast<std::int64_t>((part * FP::OneRaw) / whole));
}

// The fixed-point product a·b (rounded toward minus infinity), kept wide: the
// triangle's products of two cross products leave 64 bits on simplexes of a
// few hundred units.
Int128 WideProduct(FP a, FP b) { return MathUtils::ProductWide(a, b); }

// V = V1 * a1 + V2 * a2 per component, each product rounded on its own.
FPVector2 Weighted(const FPVector2& v1, FP a1, const FPVector2& v2, FP a2) {
    return {(v1.X * a1) + (v2.X * a2), (v1.Y * a1) + (v2.Y * a2)};
}
} // namespace

void Simplex::ReadCache(const SimplexCache& cache, const DistanceProxy& proxyA, const Transform& transformA,
                        const DistanceProxy& proxyB, const Transform& transformB) {
    Count = cache.Count;
    for (int i = 0; i < Count; ++i) {
        SimplexVertex& v = Vertices[i];
        v.IndexA = cache.IndexA[i];
        v.IndexB = cache.IndexB[i];
        v.Wa = MathUtils::Mul(transformA, proxyA.GetVertex(v.IndexA));
        v.Wb = MathUtils::Mul(transformB, proxyB.GetVertex(v.IndexB));
        v.W = v.Wb - v.Wa;
        v.A = FP::Zero;
    }

    // Drop the cached simplex when its size changed too much to be a good start.
    if (Count > 1) {
        const FP metric1 = cache.Metric;
        const FP metric2 = GetMetric();
        if (metric2 < metric1 * FP::Half || metric1 * FP::FromRaw(131072) < metric2 || metric2 < Settings::Epsilon) {
            Count = 0;
        }
    }

    if (Count == 0) {
        SimplexVertex& v = Vertices.Value0;
        v.IndexA = 0;
        v.IndexB = 0;
        v.Wa = MathUtils::Mul(transformA, proxyA.GetVertex(0));
        v.Wb = MathUtils::Mul(transformB, proxyB.GetVertex(0));
        v.W = v.Wb - v.Wa;
        v.A = FP::One;
        Count = 1;
    }
}

void Simplex::WriteCache(SimplexCache& cache) const {
    cache.Metric = GetMetric();
    cache.Count = static_cast<std::uint16_t>(Count);
    for (int i = 0; i < Count; ++i) {
        cache.IndexA[i] = static_cast<std::uint8_t>(Vertices[i].IndexA);
        cache.IndexB[i] = static_cast<std::uint8_t>(Vertices[i].IndexB);
    }
}

FPVector2 Simplex::GetSearchDirection() const {
    switch (Count) {
        case 1: return -Vertices.Value0.W;
        case 2: {
            const FPVector2 e12 = Vertices.Value1.W - Vertices.Value0.W;
            const FP sgn = MathUtils::CrossWide(e12, -Vertices.Value0.W);
            // Origin left of e12, or right of it.
            return sgn > FP::Zero ? MathUtils::Cross(FP::One, e12) : MathUtils::Cross(e12, FP::One);
        }
        default: ThrowBadCount();
    }
}

FPVector2 Simplex::GetClosestPoint() const {
    switch (Count) {
        case 1: return Vertices.Value0.W;
        case 2: return Weighted(Vertices.Value0.W, Vertices.Value0.A, Vertices.Value1.W, Vertices.Value1.A);
        case 3: return FPVector2::Zero;
        default: ThrowBadCount();
    }
}

void Simplex::GetWitnessPoints(FPVector2& pA, FPVector2& pB) const {
    const SimplexVertex& v1 = Vertices.Value0;
    const SimplexVertex& v2 = Vertices.Value1;
    const SimplexVertex& v3 = Vertices.Value2;
    switch (Count) {
        case 1:
            pA = v1.Wa;
            pB = v1.Wb;
            break;
        case 2:
            pA = Weighted(v1.Wa, v1.A, v2.Wa, v2.A);
            pB = Weighted(v1.Wb, v1.A, v2.Wb, v2.A);
            break;
        case 3:
            pA = Weighted(v1.Wa, v1.A, v2.Wa, v2.A) + FPVector2(v3.Wa.X * v3.A, v3.Wa.Y * v3.A);
            pB = pA;
            break;
        default: ThrowBadCount();
    }
}

FP Simplex::GetMetric() const {
    switch (Count) {
        case 0:
        case 1: return FP::Zero;
        case 2: return FPVector2::Distance(Vertices.Value0.W, Vertices.Value1.W);
        case 3:
            return MathUtils::CrossWide(Vertices.Value1.W - Vertices.Value0.W, Vertices.Value2.W - Vertices.Value0.W);
        default: ThrowBadCount();
    }
}

// Barycentric weights from the Voronoi regions of the segment: the origin's
// projection is clamped to whichever end it falls beyond.
void Simplex::Solve2() {
    SimplexVertex& v1 = Vertices.Value0;
    SimplexVertex& v2 = Vertices.Value1;
    const FPVector2 w1 = v1.W;
    const FPVector2 w2 = v2.W;
    const FPVector2 e12 = w2 - w1;

    // w1 region
    const FP d12_2 = -MathUtils::DotWide(w1, e12);
    if (d12_2 <= FP::Zero) {
        v1.A = FP::One;
        Count = 1;
        return;
    }

    // w2 region
    const FP d12_1 = MathUtils::DotWide(w2, e12);
    if (d12_1 <= FP::Zero) {
        v2.A = FP::One;
        Count = 1;
        v1 = v2;
        return;
    }

    // Must be in e12 region.
    const Int128 sum = static_cast<Int128>(d12_1.RawValue) + d12_2.RawValue;
    v1.A = Weight(d12_1.RawValue, sum);
    v2.A = Weight(d12_2.RawValue, sum);
    Count = 2;
}

// The region order below decides ties and is part of the result.
void Simplex::Solve3() {
    SimplexVertex& v1 = Vertices.Value0;
    SimplexVertex& v2 = Vertices.Value1;
    SimplexVertex& v3 = Vertices.Value2;
    const FPVector2 w1 = v1.W;
    const FPVector2 w2 = v2.W;
    const FPVector2 w3 = v3.W;

    const FPVector2 e12 = w2 - w1;
    const FP d12_1 = MathUtils::DotWide(w2, e12);
    const FP d12_2 = -MathUtils::DotWide(w1, e12);

    const FPVector2 e13 = w3 - w1;
    const FP d13_1 = MathUtils::DotWide(w3, e13);
    const FP d13_2 = -MathUtils::DotWide(w1, e13);

    const FPVector2 e23 = w3 - w2;
    const FP d23_1 = MathUtils::DotWide(w3, e23);
    const FP d23_2 = -MathUtils::DotWide(w2, e23);

    const FP cross123 = MathUtils::CrossWide(e12, e13);
    const Int128 d123_1 = WideProduct(cross123, MathUtils::CrossWide(w2, w3));
    const Int128 d123_2 = WideProduct(cross123, MathUtils::CrossWide(w3, w1));
    const Int128 d123_3 = WideProduct(cross123, MathUtils::CrossWide(w1, w2));

    const FP zero = FP::Zero;
    const auto sum = [](FP a, FP b) { return static_cast<Int128>(a.RawValue) + b.RawValue; };

    // w1 region
    if (d12_2 <= zero && d13_2 <= zero) {
        v1.A = FP::One;
        Count = 1;
        return;
    }

    // e12
    if (d12_1 > zero && d12_2 > zero && d123_3 <= 0) {
        v1.A = Weight(d12_1.RawValue, sum(d12_1, d12_2));
        v2.A = Weight(d12_2.RawValue, sum(d12_1, d12_2));
        Count = 2;
        return;
    }

    // e13
    if (d13_1 > zero && d13_2 > zero && d123_2 <= 0) {
        v1.A = Weight(d13_1.RawValue, sum(d13_1, d13_2));
        v3.A = Weight(d13_2.RawValue, sum(d13_1, d13_2));
        Count = 2;
        v2 = v3;
        return;
    }

    // w2 region
    if (d12_1 <= zero && d23_2 <= zero) {
        v2.A = FP::One;
        Count = 1;
        v1 = v2;
        return;
    }

    // w3 region
    if (d13_1 <= zero && d23_1 <= zero) {
        v3.A = FP::One;
        Count = 1;
        v1 = v3;
        return;
    }

    // e23
    if (d23_1 > zero && d23_2 > zero && d123_1 <= 0) {
        v2.A = Weight(d23_1.RawValue, sum(d23_1, d23_2));
        v3.A = Weight(d23_2.RawValue, sum(d23_1, d23_2));
        Count = 2;
        v1 = v3;
        return;
    }

    // Must be in triangle123.
    const Int128 d123 = d123_1 + d123_2 + d123_3;
    v1.A = Weight(d123_1, d123);
    v2.A = Weight(d123_2, d123);
    v3.A = Weight(d123_3, d123);
    Count = 3;
}

} // namespace physics
