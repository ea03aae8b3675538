#include "physics/collision/DistanceAlgorithm.h"

#include "physics/collision/Simplex.h"
#include "physics/common/MathUtils.h"
#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/Int128.h"

namespace physics {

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
        if (iter == MaxIterations) break;
    }

    if (gJkProfile != nullptr && iter > gJkProfile->GjkMaxIters) gJkProfile->GjkMaxIters = iter;

    simplex.GetWitnessPoints(output.PointA, output.PointB);
    // One exact root of the raw sum of squares: the library's distance rounds
    // each square on its own, and reads 0 when both differences are under 256
    // raw units, which made the time of impact report an overlap at t = 0 for
    // bodies skimming a surface and skip continuous collision for them.
    {
        using fixedpoint::detail::Int128;
        using fixedpoint::detail::UInt128;
        const Int128 dx = static_cast<Int128>(output.PointA.X.RawValue) - output.PointB.X.RawValue;
        const Int128 dy = static_cast<Int128>(output.PointA.Y.RawValue) - output.PointB.Y.RawValue;
        const UInt128 squared = static_cast<UInt128>(dx * dx) + static_cast<UInt128>(dy * dy);
        output.Distance = FP::FromRaw(static_cast<std::int64_t>(fixedpoint::detail::ISqrt(squared)));
    }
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
    while (iter < MaxIterations && FPMath::Sqrt((v.Y * v.Y) + (v.X * v.X)) - sigma > tolerance) {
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

        v = simplex.GetClosestPoint();
        ++iter;
    }

    // Initial overlap.
    if (iter == 0) return false;

    FPVector2 pA;
    FPVector2 pB;
    simplex.GetWitnessPoints(pB, pA);

    if ((v.Y * v.Y) + (v.X * v.X) > FP::Zero) n = FPVector2::Normalize(-v);

    output.Point = FPVector2(pA.X + (n.X * radiusA), pA.Y + (n.Y * radiusA));
    output.Normal = n;
    output.Lambda = lambda;
    output.Iterations = iter;
    return true;
}

} // namespace physics
