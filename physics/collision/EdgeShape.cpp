/*
 * Implements a line segment: setting its vertices, copying it, casting rays against it and giving
 * its bounds and mass. Only Vertex1 and Vertex2 shape the results here, while the ghost vertices
 * are just stored and cloned. The setters choose OneSided, which makes RayCast ignore rays from
 * the back.
 */
#include "physics/collision/EdgeShape.h"

#include "physics/common/MathUtils.h"

namespace physics {

void EdgeShape::SetOneSided(const FPVector2& v0, const FPVector2& v1, const FPVector2& v2, const FPVector2& v3) {
    Vertex0 = v0;
    Vertex1 = v1;
    Vertex2 = v2;
    Vertex3 = v3;
    OneSided = true;
}

void EdgeShape::SetTwoSided(const FPVector2& v1, const FPVector2& v2) {
    Vertex1 = v1;
    Vertex2 = v2;
    OneSided = false;
}

std::unique_ptr<Shape> EdgeShape::Clone() const {
    auto clone = std::make_unique<EdgeShape>();
    clone->Vertex0 = Vertex0;
    clone->Vertex1 = Vertex1;
    clone->Vertex2 = Vertex2;
    clone->Vertex3 = Vertex3;
    clone->OneSided = OneSided;
    return clone;
}

bool EdgeShape::RayCast(RayCastOutput& output, const RayCastInput& input, const Transform& xf,
                        int /*childIndex*/) const {
    output = RayCastOutput{};
    // In the edge's own coordinates.
    const FPVector2 p1 = MathUtils::MulT(xf.Rotation, input.P1 - xf.Position);
    const FPVector2 p2 = MathUtils::MulT(xf.Rotation, input.P2 - xf.Position);
    const FPVector2 d = p2 - p1;

    const FPVector2 e = Vertex2 - Vertex1;
    // The normal points to the right of the direction from Vertex1 to Vertex2: for (0,0) to (2,0)
    // it is (0,-1), so the front lies below.
    const FPVector2 normal = FPVector2::Normalize(FPVector2(e.Y, -e.X));

    const FP numerator = FPVector2::Dot(normal, Vertex1 - p1);
    // Rays from the back of a one-sided edge pass through.
    if (OneSided && numerator > FP::Zero) return false;

    const FP denominator = FPVector2::Dot(normal, d);
    // A ray parallel to the edge misses, even along it, and the division below needs a non-zero
    // divisor.
    if (FPMath::Abs(denominator) < Settings::Epsilon) return false;

    const FP t = numerator / denominator;
    if (t < FP::Zero || input.MaxFraction < t) return false;

    const FPVector2 q = p1 + FPVector2(t * d.X, t * d.Y);
    const FP rr = FPVector2::Dot(e, e);
    if (FPMath::Abs(rr) < Settings::Epsilon) return false;

    const FP s = FPVector2::Dot(q - Vertex1, e) / rr;
    if (s < FP::Zero || s > FP::One) return false;

    output.Fraction = t;
    const FPVector2 n = MathUtils::Mul(xf.Rotation, normal);
    // numerator is positive when the ray starts behind the edge, so the flip makes the normal face
    // the start.
    output.Normal = numerator > FP::Zero ? -n : n;
    return true;
}

void EdgeShape::ComputeAABB(AABB& aabb, const Transform& xf, int /*childIndex*/) const {
    const FPVector2 a = MathUtils::Mul(xf, Vertex1);
    const FPVector2 b = MathUtils::Mul(xf, Vertex2);
    const FPVector2 r(Radius, Radius);
    aabb.LowerBound = FPVector2::Min(a, b) - r;
    aabb.UpperBound = FPVector2::Max(a, b) + r;
}

// A segment has no area, so density plays no part and the centre is the midpoint.
void EdgeShape::ComputeMass(MassData& massData, FP /*density*/) const {
    massData.Mass = FP::Zero;
    massData.Center = FPVector2((Vertex1.X + Vertex2.X) * FP::Half, (Vertex1.Y + Vertex2.Y) * FP::Half);
    massData.RotationInertia = FP::Zero;
}

} // namespace physics
