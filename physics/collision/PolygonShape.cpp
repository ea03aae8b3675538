#include "physics/collision/PolygonShape.h"

#include <cstddef>

#include "physics/common/MathUtils.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

namespace {
[[noreturn]] void ThrowInvalidPolygon() { throw corelib::InvalidOperationException("Invalid polygon shape"); }
} // namespace

void PolygonShape::Set(std::span<const FPVector2> vertices, int count) {
    if (count == -1) count = static_cast<int>(vertices.size());
    // Any count up to 2, other negatives included, gives a box 2 wide and 2 high instead of an
    // error.
    if (count <= 2) {
        SetAsBox(FP::One, FP::One);
        return;
    }

    // Points past the limit are ignored before the hull is built, even if they would be corners of
    // it.
    const int n = count < MaxPolygonVertices ? count : MaxPolygonVertices;
    // Reading a point the span does not hold is an index error; nothing has
    // changed yet.
    if (static_cast<std::size_t>(n) > vertices.size()) throw corelib::IndexOutOfRangeException();

    // Welding threshold: (LinearSlop·0.5)² rounds to raw 0, so in practice no
    // point is dropped; kept for the rule's sake.
    const FP halfSlop = Settings::LinearSlop * FP::Half;
    const FP weldSquared = halfSlop * halfSlop;
    FPVector2 ps[MaxPolygonVertices];
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const FPVector2 v = vertices[static_cast<std::size_t>(i)];
        bool unique = true;
        for (int j = 0; j < kept; ++j) {
            if (FPVector2::DistanceSquared(v, ps[j]) < weldSquared) {
                unique = false;
                break;
            }
        }
        if (unique) ps[kept++] = v;
    }
    if (kept < 3) ThrowInvalidPolygon();

    // Start at the largest X; on equal X the smaller Y; on a full tie the earlier.
    int i0 = 0;
    // An extreme point is certain to be a hull corner, so the wrap can start there and use it to
    // detect closure.
    FP x0 = ps[0].X;
    for (int i = 1; i < kept; ++i) {
        const FP x = ps[i].X;
        if (x > x0 || (x == x0 && ps[i].Y < ps[i0].Y)) {
            i0 = i;
            x0 = x;
        }
    }

    // Gift wrapping. Nearly coincident points can make the wrap miss its start;
    // the hull then overflows its eight slots, which must raise, never write past.
    int hull[MaxPolygonVertices];
    int m = 0;
    int ih = i0;
    for (;;) {
        if (m >= MaxPolygonVertices) throw corelib::IndexOutOfRangeException();
        hull[m] = ih;

        int ie = 0;
        for (int j = 1; j < kept; ++j) {
            // The current corner cannot be its own candidate, since r would be zero and so would
            // the cross products with it.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const FPVector2 r = ps[ie] - ps[hull[m]];
            const FPVector2 v = ps[j] - ps[hull[m]];
            // c is the cross product of r and v, negative when ps[j] lies clockwise of the
            // candidate. From (2,0) with candidate (0,2), the point (2,2) gives 2 * -2 - 0 * 2 =
            // -4 and replaces it, so the hull runs counter-clockwise.
            const FP c = (v.Y * r.X) - (v.X * r.Y);
            if (c < FP::Zero) ie = j;
            // Collinear: the farther point wins.
            if (c == FP::Zero && ((v.Y * v.Y) + (v.X * v.X)) > ((r.Y * r.Y) + (r.X * r.X))) ie = j;
        }

        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    // Collinear points wrap out and back: (0,0), (1,0), (2,0) yield only two corners. The members
    // are still untouched here, so a throw keeps the old polygon.
    if (m <= 2) ThrowInvalidPolygon();

    Count = m;
    for (int i = 0; i < m; ++i) Vertices[i] = ps[hull[i]];
    for (int i = 0; i < m; ++i) {
        const int i2 = i + 1 < m ? i + 1 : 0;
        const FPVector2 edge = Vertices[i2] - Vertices[i];
        // Turning a counter-clockwise edge by a quarter turn clockwise makes its normal point
        // outward.
        Normals[i] = FPVector2::Normalize(MathUtils::Cross(edge, FP::One));
    }
    Centroid = ComputeCentroid(Vertices, m);
}

void PolygonShape::SetAsBox(FP hx, FP hy) {
    Count = 4;
    Vertices[0] = FPVector2(-hx, -hy);
    Vertices[1] = FPVector2(hx, -hy);
    Vertices[2] = FPVector2(hx, hy);
    Vertices[3] = FPVector2(-hx, hy);
    Normals[0] = FPVector2(FP::Zero, -FP::One);
    Normals[1] = FPVector2(FP::One, FP::Zero);
    Normals[2] = FPVector2(FP::Zero, FP::One);
    Normals[3] = FPVector2(-FP::One, FP::Zero);
    Centroid = FPVector2::Zero;
}

void PolygonShape::SetAsBox(FP hx, FP hy, const FPVector2& center, FP angle) {
    // Build the transform first: its rotation comes from the sine table, and a
    // failure there should not leave a half-made box.
    const Transform xf(center, angle);
    SetAsBox(hx, hy);
    // Must follow the call above, which sets Centroid to zero.
    Centroid = center;
    for (int i = 0; i < Count; ++i) {
        Vertices[i] = MathUtils::Mul(xf, Vertices[i]);
        // Normals are directions, so they rotate but do not move with the centre.
        Normals[i] = MathUtils::Mul(xf.Rotation, Normals[i]);
    }
}

bool PolygonShape::Validate() const {
    for (int i = 0; i < Count; ++i) {
        const int i1 = i;
        const int i2 = i < Count - 1 ? i1 + 1 : 0;
        const FPVector2 p = Vertices[i1];
        const FPVector2 e = Vertices[i2] - p;
        for (int j = 0; j < Count; ++j) {
            if (j == i1 || j == i2) continue;
            const FPVector2 v = Vertices[j] - p;
            // A negative cross product puts the vertex right of the edge, so the outline is not
            // convex or runs clockwise. Collinear vertices pass.
            if ((v.Y * e.X) - (v.X * e.Y) < FP::Zero) return false;
        }
    }
    return true;
}

std::unique_ptr<Shape> PolygonShape::Clone() const {
    auto clone = std::make_unique<PolygonShape>();
    clone->Centroid = Centroid;
    clone->Count = Count;
    clone->Vertices = Vertices;
    clone->Normals = Normals;
    return clone;
}

bool PolygonShape::TestPoint(const Transform& transform, const FPVector2& point) const {
    const FPVector2 q = MathUtils::MulT(transform.Rotation, point - transform.Position);
    for (int i = 0; i < Count; ++i) {
        // A point on the boundary counts as inside, and Radius does not widen the test.
        if (FPVector2::Dot(Normals[i], q - Vertices[i]) > FP::Zero) return false;
    }
    return true;
}

bool PolygonShape::RayCast(RayCastOutput& output, const RayCastInput& input, const Transform& xf,
                           int /*childIndex*/) const {
    output = RayCastOutput{};
    const FPVector2 p1 = MathUtils::MulT(xf.Rotation, input.P1 - xf.Position);
    const FPVector2 p2 = MathUtils::MulT(xf.Rotation, input.P2 - xf.Position);
    const FPVector2 d = p2 - p1;

    // The range from lower to upper is the part of the ray inside the edges handled so far. For a
    // box of half size 1 and a ray from (-3,0) to (1,0), the left edge gives -2 / -4, so lower
    // becomes 0.5 and the hit is at x = -1.
    FP lower = FP::Zero;
    FP upper = input.MaxFraction;
    int index = -1;
    for (int i = 0; i < Count; ++i) {
        const FP numerator = FPVector2::Dot(Normals[i], Vertices[i] - p1);
        const FP denominator = FPVector2::Dot(Normals[i], d);
        if (denominator == FP::Zero) {
            // Parallel to this edge and outside it.
            if (numerator < FP::Zero) return false;
        } else if (denominator < FP::Zero && numerator < denominator * lower) {
            lower = numerator / denominator;
            index = i;
        } else if (denominator > FP::Zero && numerator < denominator * upper) {
            upper = numerator / denominator;
        }
        if (upper < lower) return false;
    }

    // No entering edge: in particular a ray that starts inside.
    if (index < 0) return false;
    output.Fraction = lower;
    output.Normal = MathUtils::Mul(xf.Rotation, Normals[index]);
    return true;
}

void PolygonShape::ComputeAABB(AABB& aabb, const Transform& xf, int /*childIndex*/) const {
    FPVector2 lower = MathUtils::Mul(xf, Vertices[0]);
    FPVector2 upper = lower;
    for (int i = 1; i < Count; ++i) {
        const FPVector2 v = MathUtils::Mul(xf, Vertices[i]);
        lower = FPVector2::Min(lower, v);
        upper = FPVector2::Max(upper, v);
    }
    const FPVector2 r(Radius, Radius);
    aabb.LowerBound = lower - r;
    aabb.UpperBound = upper + r;
}

void PolygonShape::ComputeMass(MassData& massData, FP density) const {
    using fixedpoint::detail::Int128;
    FPVector2 center = FPVector2::Zero;
    FP area = FP::Zero;
    Int128 I = 0, centerX = 0, centerY = 0;
    // Triangles fan out from the first vertex, which keeps the products small.
    const FPVector2 s = Vertices[0];
    const FP k3 = inv3 * FP::FromRaw(16384);
    // For small polygons (within 2 units of their origin) the inertia about
    // the centroid from unrounded products: twice the areas, their moments
    // and the second moments, in raw units to the second, third and fourth.
    bool fine = true;
    for (int i = 0; i < Count; ++i) fine = fine && MathUtils::RawsWithin({Vertices[i].X, Vertices[i].Y}, 17);
    Int128 areas = 0, momentX = 0, momentY = 0, second = 0;
    for (int i = 0; i < Count; ++i) {
        const FPVector2 e1 = Vertices[i] - s;
        const FPVector2 e2 = i + 1 < Count ? Vertices[i + 1] - s : Vertices[0] - s;
        if (fine) {
            const auto wide = [](FP a, FP b) { return Int128{a.RawValue} * b.RawValue; };
            const Int128 d = wide(e2.Y, e1.X) - wide(e2.X, e1.Y);
            areas += d;
            momentX += d * (e1.X.RawValue + e2.X.RawValue);
            momentY += d * (e1.Y.RawValue + e2.Y.RawValue);
            second += d * (wide(e1.Y, e1.Y) + wide(e1.X, e1.X) + wide(e2.X, e1.X) + wide(e2.X, e2.X) +
                           wide(e2.Y, e1.Y) + wide(e2.Y, e2.Y));
        }
        // Each product rounds as the library's does, but from 128 bits: a
        // polygon of a few hundred units already has second moments that
        // leave 64 bits. The sums are kept wide for the same reason.
        const FP D = MathUtils::MulWide(e2.Y, e1.X) - MathUtils::MulWide(e2.X, e1.Y);
        const FP triangleArea = MathUtils::MulWide(D, FP::Half);
        area += triangleArea;

        const FP k = MathUtils::MulWide(inv3, triangleArea);
        centerX += Int128{k.RawValue} * (e2.X + e1.X).RawValue >> FP::FractionalBits;
        centerY += Int128{k.RawValue} * (e2.Y + e1.Y).RawValue >> FP::FractionalBits;

        const FP sum = MathUtils::DotWide(e1, e1) + MathUtils::MulWide(e2.X, e1.X) + MathUtils::DotWide(e2, e2) +
                       MathUtils::MulWide(e2.Y, e1.Y);
        I += Int128{MathUtils::MulWide(k3, D).RawValue} * sum.RawValue >> FP::FractionalBits;
    }

    massData.Mass = MathUtils::MulWide(area, density);
    center = Moment(centerX, centerY, area);
    massData.Center = s + center;
    massData.RotationInertia =
        MathUtils::Saturated(I * density.RawValue >> FP::FractionalBits) +
        MathUtils::MulWide(MathUtils::DotWide(massData.Center, massData.Center) - MathUtils::DotWide(center, center),
                           massData.Mass);
    // The rounded inertia about Center, for shapes too large for the wide products.
    const auto square = [](const FPVector2& v) {
        return Int128{v.X.RawValue} * v.X.RawValue + Int128{v.Y.RawValue} * v.Y.RawValue;
    };
    massData.FineCentralInertia =
        (Int128{massData.RotationInertia.RawValue} << 32) - square(massData.Center) * massData.Mass.RawValue;
    if (fine && areas > 0) {
        // About s: second / 12; the centroid lies at moment / (3 areas), so
        // about it: second / 12 - |moment|² / (18 areas), times the density.
        const Int128 central = second / 12 - (momentX * momentX + momentY * momentY) / (18 * areas);
        // From 256 bits for a dense one (a small box of 2^20 kg): its product
        // leaves 128.
        using fixedpoint::detail::Int256;
        massData.FineCentralInertia = MathUtils::BitsOf(central) + MathUtils::BitsOf(density.RawValue) <= 126
                                          ? (central * density.RawValue) >> 32
                                          : ((Int256(central) * Int256(density.RawValue)) >> 32).Low128();
    }
    // A small polygon's rounded products can leave its inertia a raw unit
    // below zero; no inertia is negative.
    if (massData.RotationInertia < FP::Zero) massData.RotationInertia = FP::Zero;
}

FPVector2 PolygonShape::ComputeCentroid(const FixedArray8<FPVector2>& vs, int count) {
    const FPVector2 s = vs[0];
    fixedpoint::detail::Int128 cx = 0, cy = 0;
    FP area = FP::Zero;
    for (int i = 0; i < count; ++i) {
        const FPVector2 p1 = vs[0] - s;
        const FPVector2 p2 = vs[i] - s;
        const FPVector2 p3 = i + 1 < count ? vs[i + 1] - s : p1;
        const FPVector2 e1 = p2 - p1;
        const FPVector2 e2 = p3 - p1;
        const FP D = MathUtils::MulWide(e2.Y, e1.X) - MathUtils::MulWide(e2.X, e1.Y);
        const FP triangleArea = MathUtils::MulWide(D, FP::Half);
        area += triangleArea;
        const FP k = MathUtils::MulWide(inv3, triangleArea);
        cx += fixedpoint::detail::Int128{k.RawValue} * ((p2.X + p1.X) + p3.X).RawValue >> FP::FractionalBits;
        cy += fixedpoint::detail::Int128{k.RawValue} * ((p2.Y + p1.Y) + p3.Y).RawValue >> FP::FractionalBits;
    }
    return s + Moment(cx, cy, area);
}

// The centre (mx, my) / area. Below 256 square units this is the product by
// the reciprocal 1/area (0 for a zero area); above, that reciprocal keeps
// fewer than 8 bits (from 65,536 square units none, which put the centre of
// mass at the first vertex), and the centre is the quotient itself.
FPVector2 PolygonShape::Moment(fixedpoint::detail::Int128 mx, fixedpoint::detail::Int128 my, FP area) {
    if (area.RawValue < (std::int64_t{1} << 24)) {
        const FP inv = FP::One / area;
        return FPVector2(MathUtils::MulWide(inv, MathUtils::Saturated(mx)), MathUtils::MulWide(inv, MathUtils::Saturated(my)));
    }
    return FPVector2(FP::FromRaw(fixedpoint::detail::FloorQuotient(mx << FP::FractionalBits, area.RawValue)),
                     FP::FromRaw(fixedpoint::detail::FloorQuotient(my << FP::FractionalBits, area.RawValue)));
}

} // namespace physics
