// Edge against circle.
#include "physics/collision/CircleShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/EdgeShape.h"
#include "physics/common/MathUtils.h"
#include "platform/fixedpoint/Int128.h"

namespace physics {

namespace {
using FeatureType = ContactFeature::FeatureType;

// ((u·a) + (v·b)) / den, each product rounded as the fixed-point product and
// the quotient truncated as the fixed-point quotient, but kept in 128 bits:
// in 64 bits the products wrap once an edge is about 1500 units long.
FP Projection(FP u, FP a, FP v, FP b, FP den) {
    using fixedpoint::detail::Int128;
    if (den == FP::Zero) return FP::Zero;
    const Int128 sum = ((static_cast<Int128>(u.RawValue) * a.RawValue) >> FP::FractionalBits) +
                       ((static_cast<Int128>(v.RawValue) * b.RawValue) >> FP::FractionalBits);
    return FP::FromRaw(static_cast<std::int64_t>((sum * FP::OneRaw) / den.RawValue));
}
} // namespace

void CollisionUtils::CollideEdgeAndCircle(Manifold& manifold, const EdgeShape& edgeA, const Transform& xfA,
                                          const CircleShape& circleB, const Transform& xfB, FP margin) {
    manifold.PointCount = 0;

    const FPVector2 Q = MathUtils::MulT(xfA, MathUtils::Mul(xfB, circleB.Position));
    const FPVector2 A = edgeA.Vertex1;
    const FPVector2 B = edgeA.Vertex2;
    const FPVector2 e = B - A;

    // Right of A->B.
    FPVector2 n(e.Y, -e.X);
    const FP offset = FPVector2::Dot(n, Q - A);
    if (edgeA.OneSided && offset < FP::Zero) return;  // behind a one-sided edge

    const FP u = FPVector2::Dot(e, B - Q);
    const FP v = FPVector2::Dot(e, Q - A);
    const FP reach = edgeA.Radius + circleB.Radius + margin;

    // Region A.
    if (v <= FP::Zero) {
        const FPVector2 d = Q - A;
        if (FPVector2::Dot(d, d) > reach * reach) return;
        // In the face region of the previous edge, which owns this contact.
        if (edgeA.OneSided && FPVector2::Dot(A - edgeA.Vertex0, A - Q) > FP::Zero) return;
        manifold.PointCount = 1;
        manifold.Type = ManifoldType::Circles;
        manifold.LocalNormal = FPVector2::Zero;
        manifold.LocalPoint = A;
        manifold.Points[0].Id.SetKey(0);
        manifold.Points[0].LocalPoint = circleB.Position;
        return;
    }

    // Region B.
    if (u <= FP::Zero) {
        const FPVector2 d = Q - B;
        if (FPVector2::Dot(d, d) > reach * reach) return;
        // In the face region of the next edge.
        if (edgeA.OneSided && FPVector2::Dot(edgeA.Vertex3 - B, Q - B) > FP::Zero) return;
        manifold.PointCount = 1;
        manifold.Type = ManifoldType::Circles;
        manifold.LocalNormal = FPVector2::Zero;
        manifold.LocalPoint = B;
        manifold.Points[0].Id.ContactFeature = ContactFeature(1, 0, FeatureType::Vertex, FeatureType::Vertex);
        manifold.Points[0].LocalPoint = circleB.Position;
        return;
    }

    // Region AB. A degenerate edge divides by zero and gets P = (0, 0).
    const FP den = FPVector2::Dot(e, e);
    const FPVector2 P(Projection(u, A.X, v, B.X, den), Projection(u, A.Y, v, B.Y, den));
    const FPVector2 d = Q - P;
    if (FPVector2::Dot(d, d) > reach * reach) return;
    if (offset < FP::Zero) n = -n;
    n = FPVector2::Normalize(n);
    manifold.PointCount = 1;
    manifold.Type = ManifoldType::FaceA;
    manifold.LocalNormal = n;
    manifold.LocalPoint = A;
    manifold.Points[0].Id.ContactFeature = ContactFeature(0, 0, FeatureType::Face, FeatureType::Vertex);
    manifold.Points[0].LocalPoint = circleB.Position;
}

} // namespace physics
