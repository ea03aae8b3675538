#include "physics/collision/DistanceAlgorithm.h"

#include <limits>

#include "physics/collision/Simplex.h"
#include "physics/common/MathUtils.h"
#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/Int128.h"

namespace physics {

namespace {
// The distance of two points as the exact root of the sum of the raw squared
// differences. Rounding each square to fixed point on its own would read 0
// for any gap under 256 raw units on both axes, which is below the
// time-of-impact target on a diagonal approach.
FP PointDistance(const FPVector2& a, const FPVector2& b) {
    using fixedpoint::detail::Int128;
    using fixedpoint::detail::UInt128;
    const Int128 dx = static_cast<Int128>(a.X.RawValue) - b.X.RawValue;
    const Int128 dy = static_cast<Int128>(a.Y.RawValue) - b.Y.RawValue;
    const UInt128 ux = static_cast<UInt128>(dx < 0 ? -dx : dx);
    const UInt128 uy = static_cast<UInt128>(dy < 0 ? -dy : dy);
    // Unsigned, so that points at the ends of the raw range cannot overflow.
    const UInt128 root = fixedpoint::detail::ISqrt((ux * ux) + (uy * uy));
    const auto largest = static_cast<UInt128>(std::numeric_limits<std::int64_t>::max());
    return FP::FromRaw(static_cast<std::int64_t>(root < largest ? root : largest));
}

// Where the origin projects onto the segment of a solved two-vertex simplex,
// as the exact parameter t / 2^Bits along w1 -> w2, rather than the 16-bit
// weights: a weight's raw unit moves a point by a 65536th of the segment,
// about 1000 raw on a 1000-unit edge, which alone would lengthen a short
// distance by hundreds of raw units. Not Valid outside the open segment or
// for a segment too long for the wide products.
struct SegmentParameter {
    fixedpoint::detail::Int128 T = 0;
    int Bits = 0;
    bool Valid = false;

    explicit SegmentParameter(const Simplex& simplex) {
        using fixedpoint::detail::Int128;
        const SimplexVertex& v1 = simplex.Vertices.Value0;
        const SimplexVertex& v2 = simplex.Vertices.Value1;
        const Int128 ex = static_cast<Int128>(v2.W.X.RawValue) - v1.W.X.RawValue;
        const Int128 ey = static_cast<Int128>(v2.W.Y.RawValue) - v1.W.Y.RawValue;
        constexpr Int128 reach = Int128{1} << 62;
        if (ex <= -reach || ex >= reach || ey <= -reach || ey >= reach) return;
        // The origin projects onto w1 + t (w2 - w1) with t = toward / length2.
        const Int128 toward = -(v1.W.X.RawValue * ex + v1.W.Y.RawValue * ey);
        const Int128 length2 = ex * ex + ey * ey;
        if (toward <= 0 || toward >= length2) return;
        // t in fixed point with as many fraction bits as fit (62 at most),
        // found with one division for all coordinates.
        Bits = 62;
        while (Bits > 0 && (toward >> (125 - Bits)) != 0) --Bits;
        T = (toward << Bits) / length2;
        Valid = true;
    }
    FP Along(FP from, FP to) const {
        const fixedpoint::detail::Int128 d = static_cast<fixedpoint::detail::Int128>(to.RawValue) - from.RawValue;
        return FP::FromRaw(static_cast<std::int64_t>(from.RawValue + ((d * T) >> Bits)));
    }
    FPVector2 Along(const FPVector2& from, const FPVector2& to) const {
        return {Along(from.X, to.X), Along(from.Y, to.Y)};
    }
    // The same to the nearest raw unit.
    FPVector2 NearestAlong(const FPVector2& from, const FPVector2& to) const {
        if (Bits == 0) return Along(from, to);
        const auto near = [this](FP a, FP b) {
            const fixedpoint::detail::Int128 d = static_cast<fixedpoint::detail::Int128>(b.RawValue) - a.RawValue;
            return FP::FromRaw(static_cast<std::int64_t>(a.RawValue + fixedpoint::detail::RoundShift(d * T, static_cast<unsigned>(Bits))));
        };
        return {near(from.X, to.X), near(from.Y, to.Y)};
    }
};

// The closest points of a solved two-vertex simplex from the exact parameter.
void SegmentWitnessPoints(const Simplex& simplex, FPVector2& pA, FPVector2& pB) {
    const SegmentParameter t(simplex);
    if (!t.Valid) {
        simplex.GetWitnessPoints(pA, pB);
        return;
    }
    const SimplexVertex& v1 = simplex.Vertices.Value0;
    const SimplexVertex& v2 = simplex.Vertices.Value1;
    pA = t.Along(v1.Wa, v2.Wa);
    pB = t.Along(v1.Wb, v2.Wb);
}

// The closest point to the origin of a solved simplex; on a segment from the
// exact parameter (see above). On a long edge the weights' point is off by
// more than the shape cast's tolerance, and the cast never converged.
FPVector2 ClosestPoint(const Simplex& simplex) {
    if (simplex.Count != 2) return simplex.GetClosestPoint();
    const SegmentParameter t(simplex);
    if (!t.Valid) return simplex.GetClosestPoint();
    return t.NearestAlong(simplex.Vertices.Value0.W, simplex.Vertices.Value1.W);
}
} // namespace

void DistanceAlgorithm::Distance(DistanceOutput& output, SimplexCache& cache, const DistanceInput& input,
                                 GJkProfile* gJkProfile) {
    if (gJkProfile != nullptr) ++gJkProfile->GjkCalls;

    output = DistanceOutput{};
    const DistanceProxy& proxyA = input.ProxyA;
    const DistanceProxy& proxyB = input.ProxyB;
    const Transform transformA = input.TransformA;
    const Transform transformB = input.TransformB;

    Simplex simplex{};
    simplex.ReadCache(cache, proxyA, transformA, proxyB, transformB);

    // The vertices of the last simplex, to detect a support point found again.
    int saveA[3] = {0, 0, 0};
    int saveB[3] = {0, 0, 0};
    int iter = 0;
    // False when the loop ends on a vertex it has not solved for.
    bool solved = true;

    for (;;) {
        const int saveCount = simplex.Count;
        for (int i = 0; i < saveCount; ++i) {
            saveA[i] = simplex.Vertices[i].IndexA;
            saveB[i] = simplex.Vertices[i].IndexB;
        }

        switch (simplex.Count) {
            case 1: break;
            case 2: simplex.Solve2(); break;
            case 3: simplex.Solve3(); break;
            default: throw corelib::ArgumentOutOfRangeException("Count");
        }

        // The origin is inside the triangle: the proxies overlap.
        if (simplex.Count == 3) break;

        const FPVector2 d = simplex.GetSearchDirection();
        // With this Epsilon the product is 0: only a wrapped sum takes this exit.
        if ((d.Y * d.Y) + (d.X * d.X) < Settings::Epsilon * Settings::Epsilon) break;

        // The new vertex's weight A is left as its slot holds it: a vertex added
        // on the last iteration is never solved and keeps that stale weight.
        SimplexVertex& vertex = simplex.Vertices[simplex.Count];
        vertex.IndexA = proxyA.GetSupport(MathUtils::MulT(transformA.Rotation, -d));
        vertex.Wa = MathUtils::Mul(transformA, proxyA.GetVertex(vertex.IndexA));
        vertex.IndexB = proxyB.GetSupport(MathUtils::MulT(transformB.Rotation, d));
        vertex.Wb = MathUtils::Mul(transformB, proxyB.GetVertex(vertex.IndexB));
        vertex.W = vertex.Wb - vertex.Wa;

        ++iter;
        if (gJkProfile != nullptr) ++gJkProfile->GjkIters;

        bool duplicate = false;
        for (int i = 0; i < saveCount; ++i) {
            if (vertex.IndexA == saveA[i] && vertex.IndexB == saveB[i]) {
                duplicate = true;
                break;
            }
        }
        // No progress: the previous simplex is the answer.
        if (duplicate) break;

        ++simplex.Count;
        if (iter == MaxIterations) {
            solved = false;
            break;
        }
    }

    if (gJkProfile != nullptr && iter > gJkProfile->GjkMaxIters) gJkProfile->GjkMaxIters = iter;

    if (solved && simplex.Count == 2) {
        SegmentWitnessPoints(simplex, output.PointA, output.PointB);
    } else {
        simplex.GetWitnessPoints(output.PointA, output.PointB);
    }
    output.Distance = PointDistance(output.PointA, output.PointB);
    output.Iterations = iter;

    simplex.WriteCache(cache);

    if (input.UseRadii) {
        const FP rA = proxyA.Radius;
        const FP rB = proxyB.Radius;
        if (output.Distance > rA + rB && output.Distance > Settings::Epsilon) {
            // Shrink by the radii: move the points onto the rounded surfaces.
            output.Distance = output.Distance - (rA + rB);
            const FPVector2 normal = FPVector2::Normalize(output.PointB - output.PointA);
            output.PointA = output.PointA + FPVector2(normal.X * rA, normal.Y * rA);
            output.PointB = output.PointB - FPVector2(normal.X * rB, normal.Y * rB);
        } else {
            // The rounded shapes overlap: both points at the midpoint.
            const FPVector2 p((output.PointA.X + output.PointB.X) * FP::Half,
                              (output.PointA.Y + output.PointB.Y) * FP::Half);
            output.PointA = p;
            output.PointB = p;
            output.Distance = FP::Zero;
        }
    }
}

bool DistanceAlgorithm::ShapeCast(ShapeCastOutput& output, const ShapeCastInput& input) {
    output.Point = FPVector2::Zero;
    output.Normal = FPVector2::Zero;
    output.Lambda = FP::One;
    output.Iterations = 0;

    const DistanceProxy& proxyA = input.ProxyA;
    const DistanceProxy& proxyB = input.ProxyB;

    const FP radiusA = FPMath::Max(proxyA.Radius, Settings::PolygonRadius);
    const FP radiusB = FPMath::Max(proxyB.Radius, Settings::PolygonRadius);
    const FP radius = radiusA + radiusB;

    const Transform xfA = input.TransformA;
    const Transform xfB = input.TransformB;

    const FPVector2 r = input.TranslationB;
    FPVector2 n = FPVector2::Zero;
    FP lambda = FP::Zero;

    // The simplex is built on B - A.
    Simplex simplex{};
    simplex.Count = 0;

    // Initial support point along the translation.
    int indexA = proxyA.GetSupport(MathUtils::MulT(xfA.Rotation, -r));
    FPVector2 wA = MathUtils::Mul(xfA, proxyA.GetVertex(indexA));
    int indexB = proxyB.GetSupport(MathUtils::MulT(xfB.Rotation, r));
    FPVector2 wB = MathUtils::Mul(xfB, proxyB.GetVertex(indexB));
    FPVector2 v = wA - wB;

    // Sigma is the target distance between the polygons.
    const FP sigma = FPMath::Max(Settings::PolygonRadius, radius - Settings::PolygonRadius);

    int iter = 0;
    while (iter < MaxIterations && v.Length() - sigma > tolerance) {
        ++output.Iterations;

        // Support in direction -v (A - B).
        indexA = proxyA.GetSupport(MathUtils::MulT(xfA.Rotation, -v));
        wA = MathUtils::Mul(xfA, proxyA.GetVertex(indexA));
        indexB = proxyB.GetSupport(MathUtils::MulT(xfB.Rotation, v));
        wB = MathUtils::Mul(xfB, proxyB.GetVertex(indexB));
        const FPVector2 p = wA - wB;

        // -v is a normal at p.
        const FPVector2 vn = FPVector2::Normalize(v);

        // Intersect the ray with the plane.
        const FP vp = FPVector2::Dot(vn, p);
        const FP vr = FPVector2::Dot(vn, r);
        if (vp - sigma > vr * lambda) {
            if (vr <= FP::Zero) return false;  // miss
            lambda = (vp - sigma) / vr;
            if (lambda > FP::One) return false;  // miss
            n = -vn;
            simplex.Count = 0;
        }

        // Reverse the simplex: the first witness point is on B, the second on A.
        SimplexVertex& vertex = simplex.Vertices[simplex.Count];
        vertex.IndexA = indexB;
        vertex.Wa = wB + FPVector2(r.X * lambda, r.Y * lambda);
        vertex.IndexB = indexA;
        vertex.Wb = wA;
        vertex.W = vertex.Wb - vertex.Wa;
        vertex.A = FP::One;
        ++simplex.Count;

        switch (simplex.Count) {
            case 1: break;
            case 2: simplex.Solve2(); break;
            case 3: simplex.Solve3(); break;
            default: break;
        }

        // Overlap.
        if (simplex.Count == 3) return false;

        v = ClosestPoint(simplex);
        ++iter;
    }

    // Initial overlap.
    if (iter == 0) return false;

    FPVector2 pA;
    FPVector2 pB;
    if (simplex.Count == 2) {
        SegmentWitnessPoints(simplex, pB, pA);
    } else {
        simplex.GetWitnessPoints(pB, pA);
    }

    if (v.Length() > FP::Zero) n = FPVector2::Normalize(-v);

    output.Point = FPVector2(pA.X + (n.X * radiusA), pA.Y + (n.Y * radiusA));
    output.Normal = n;
    output.Lambda = lambda;
    output.Iterations = iter;
    return true;
}

} // namespace physics
