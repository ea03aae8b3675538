/*
 * Answers point, ray, bounds and mass queries for a circle whose centre is an offset in shape
 * coordinates. The geometric queries first bring that centre into world space with the transform;
 * mass data stays in shape coordinates.
 */
#include "physics/collision/CircleShape.h"

#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"

namespace physics {

using fixedpoint::detail::Int128;

std::unique_ptr<Shape> CircleShape::Clone() const {
    auto clone = std::make_unique<CircleShape>();
    clone->Position = Position;
    clone->Radius = Radius;
    return clone;
}

// Compares squared distances, which needs no root; a point exactly on the rim counts as inside.
bool CircleShape::TestPoint(const Transform& transform, const FPVector2& point) const {
    const FPVector2 center = transform.Position + MathUtils::Mul(transform.Rotation, Position);
    const FPVector2 d = point - center;
    return FPVector2::Dot(d, d) <= Radius * Radius;
}

bool CircleShape::RayCast(RayCastOutput& output, const RayCastInput& input, const Transform& transform,
                          int /*childIndex*/) const {
    output = RayCastOutput{};
    const FPVector2 position = transform.Position + MathUtils::Mul(transform.Rotation, Position);
    const FPVector2 s = input.P1 - position;
    const FP b = FPVector2::Dot(s, s) - (Radius * Radius);

    const FPVector2 r = input.P2 - input.P1;
    const FP c = FPVector2::Dot(s, r);
    const FP rr = FPVector2::Dot(r, r);
    const FP sigma = (c * c) - (rr * b);
    // A negative sigma means the line misses the circle. The length test rejects a ray too short
    // to divide by.
    if (sigma < FP::Zero || rr < Settings::Epsilon) return false;

    FP a = -(c + FPMath::Sqrt(sigma));
    // A negative root means the entry lies behind P1, so a ray starting inside the circle reports
    // no hit.
    if (a < FP::Zero) return false;
    // Here a is still the fraction times rr, so the limit is scaled too and the division happens
    // only on a hit.
    if (a <= input.MaxFraction * rr) {
        a = a / rr;
        output.Fraction = a;
        output.Normal = FPVector2::Normalize(FPVector2(s.X + (a * r.X), s.Y + (a * r.Y)));
        return true;
    }
    return false;
}

void CircleShape::ComputeAABB(AABB& aabb, const Transform& transform, int /*childIndex*/) const {
    const FPVector2 p = transform.Position + MathUtils::Mul(transform.Rotation, Position);
    aabb.LowerBound = FPVector2(p.X - Radius, p.Y - Radius);
    aabb.UpperBound = FPVector2(p.X + Radius, p.Y + Radius);
}

void CircleShape::ComputeMass(MassData& massData, FP density) const {
    // Rounded as the library's products, from 128 bits: large circles and
    // offsets leave 64 bits.
    massData.Mass = MathUtils::MulWide(MathUtils::MulWide(Settings::Pi * density, Radius), Radius);
    massData.Center = Position;
    // Inertia about the shape origin: mass · (r² / 2 + |Position|²). With density 1, radius 2 and
    // centre (3, 0), the mass is about 12.57 and the inertia about 12.57 · 11 = 138.2. The central
    // value below leaves the offset out.
    massData.RotationInertia = MathUtils::MulWide(
        massData.Mass, MathUtils::MulWide(Radius * FP::Half, Radius) + MathUtils::DotWide(Position, Position));
    // Mass · r² / 2 with the square unrounded (raw squared).
    massData.FineCentralInertia = Int128{massData.Mass.RawValue} * ((Int128{Radius.RawValue} * Radius.RawValue) >> 1);
}

} // namespace physics
