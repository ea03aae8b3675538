// Convex polygon against convex polygon: reference face, incident edge and
// two side clips.
#include <utility>

#include "physics/collision/CollisionUtils.h"
#include "physics/collision/PolygonShape.h"
#include "physics/common/MathUtils.h"


namespace physics {

namespace {
using FeatureType = ContactFeature::FeatureType;
}

// Builds up to two contact points by clipping one polygon's edge against a face of the other.
// FindMaxSeparation runs once in each direction, and either result beyond reach ends the
// collision. The better face becomes the reference, FindIncidentEdge picks the opposing edge in
// world space, and two side clips trim it before its ends are tested against the front plane. The
// manifold's normal and plane point end up in the reference polygon's frame, its contact points in
// the other polygon's.
FP CollisionUtils::FindMaxSeparation(int& edgeIndex, const PolygonShape& poly1, const Transform& xf1,
                                     const PolygonShape& poly2, const Transform& xf2) {
    // poly1's frame in poly2's frame.
    const Transform xf = MathUtils::MulT(xf2, xf1);

    int bestIndex = 0;
    FP maxSeparation = Settings::MinFloat;
    for (int i = 0; i < poly1.Count; ++i) {
        const FPVector2 n = MathUtils::Mul(xf.Rotation, poly1.Normals[i]);
        const FPVector2 v1 = MathUtils::Mul(xf, poly1.Vertices[i]);

        // The minimum only falls: once it is no greater than the best so far,
        // this face cannot be chosen, and the rest of its vertices are skipped.
        FP si = Settings::MaxFloat;
        for (int j = 0; j < poly2.Count && si > maxSeparation; ++j) {
            const FP sij = FPVector2::Dot(n, poly2.Vertices[j] - v1);
            if (sij < si) si = sij;
        }
        // Strictly greater, so equal faces keep the lower index. A negative result means overlap:
        // face minimums of -1, -0.3 and -0.3 give -0.3 and face 1.
        if (si > maxSeparation) {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    edgeIndex = bestIndex;
    return maxSeparation;
}

void CollisionUtils::FindIncidentEdge(std::span<ClipVertex, 2> c, const PolygonShape& poly1, const Transform& xf1,
                                      int edge1, const PolygonShape& poly2, const Transform& xf2) {
    // The reference normal in poly2's frame.
    const FPVector2 normal1 = MathUtils::MulT(xf2.Rotation, MathUtils::Mul(xf1.Rotation, poly1.Normals[edge1]));

    // For a reference normal (1, 0) and box normals (1, 0), (0, 1), (-1, 0), (0, -1) the dots are
    // 1, 0, -1, 0, so face 2 is chosen, with vertices 2 and 3.
    int index = 0;
    FP minDot = Settings::MaxFloat;
    for (int i = 0; i < poly2.Count; ++i) {
        const FP dot = FPVector2::Dot(normal1, poly2.Normals[i]);
        if (dot < minDot) {
            minDot = dot;
            index = i;
        }
    }

    const int i1 = index;
    const int i2 = i1 + 1 < poly2.Count ? i1 + 1 : 0;
    const auto ref = static_cast<std::uint8_t>(edge1);
    c[0].Vector = MathUtils::Mul(xf2, poly2.Vertices[i1]);
    // The A side of the id names poly1's face, whichever polygon that is; CollidePolygons swaps
    // the sides when poly1 is B.
    c[0].Id.ContactFeature = ContactFeature(ref, static_cast<std::uint8_t>(i1), FeatureType::Face, FeatureType::Vertex);
    c[1].Vector = MathUtils::Mul(xf2, poly2.Vertices[i2]);
    c[1].Id.ContactFeature = ContactFeature(ref, static_cast<std::uint8_t>(i2), FeatureType::Face, FeatureType::Vertex);
}

void CollisionUtils::CollidePolygons(Manifold& manifold, const PolygonShape& polyA, const Transform& xfA,
                                     const PolygonShape& polyB, const Transform& xfB, FP margin) {
    manifold.PointCount = 0;
    const FP totalRadius = polyA.Radius + polyB.Radius;
    const FP reach = totalRadius + margin;

    int edgeA = 0;
    const FP separationA = FindMaxSeparation(edgeA, polyA, xfA, polyB, xfB);
    if (separationA > reach) return;

    int edgeB = 0;
    const FP separationB = FindMaxSeparation(edgeB, polyB, xfB, polyA, xfA);
    if (separationB > reach) return;

    // B's face is the reference only when clearly deeper, so that the choice
    // does not flip between steps on near-equal separations.
    const PolygonShape* poly1;
    const PolygonShape* poly2;
    const Transform* xf1;
    const Transform* xf2;
    int edge1;
    bool flip;
    // With k_tol at raw 32 and separationA at raw -100, a separationB of raw -70 keeps A as the
    // reference, while raw -60 makes it B.
    if (separationB > separationA + k_tol) {
        poly1 = &polyB;
        poly2 = &polyA;
        xf1 = &xfB;
        xf2 = &xfA;
        edge1 = edgeB;
        manifold.Type = ManifoldType::FaceB;
        flip = true;
    } else {
        poly1 = &polyA;
        poly2 = &polyB;
        xf1 = &xfA;
        xf2 = &xfB;
        edge1 = edgeA;
        manifold.Type = ManifoldType::FaceA;
        flip = false;
    }

    ClipVertex incidentEdge[2];
    FindIncidentEdge(incidentEdge, *poly1, *xf1, edge1, *poly2, *xf2);

    const int iv1 = edge1;
    const int iv2 = edge1 + 1 < poly1->Count ? edge1 + 1 : 0;
    FPVector2 faceStart = poly1->Vertices[iv1];
    FPVector2 faceEnd = poly1->Vertices[iv2];

    const FPVector2 localTangent = FPVector2::Normalize(faceEnd - faceStart);
    const FPVector2 localNormal(localTangent.Y, -localTangent.X);
    // Must be taken before faceStart and faceEnd are overwritten with their world positions,
    // because the manifold stores it in poly1's frame.
    const FPVector2 planePoint = MathUtils::Midpoint(faceStart, faceEnd);

    const FPVector2 tangent = MathUtils::Mul(xf1->Rotation, localTangent);
    const FPVector2 normal(tangent.Y, -tangent.X);
    faceStart = MathUtils::Mul(*xf1, faceStart);
    faceEnd = MathUtils::Mul(*xf1, faceEnd);

    const FP frontOffset = FPVector2::Dot(normal, faceStart);
    // Both side planes are moved outwards by the radii. A face spanning 0 to 2 along the tangent
    // with a total radius of 0.02 keeps what lies between -0.02 and 2.02.
    const FP sideOffset1 = totalRadius - FPVector2::Dot(tangent, faceStart);
    const FP sideOffset2 = FPVector2::Dot(tangent, faceEnd) + totalRadius;

    // Both side clips must leave two vertices.
    ClipVertex clipPoints1[2];
    ClipVertex clipPoints2[2];
    // The second clip works on the output of the first, so the order of the arrays matters. A
    // return here leaves PointCount at 0, though Type is already written.
    int np = ClipSegmentToLine(clipPoints1, incidentEdge, -tangent, sideOffset1, iv1);
    if (np < 2) return;
    np = ClipSegmentToLine(clipPoints2, clipPoints1, tangent, sideOffset2, iv2);
    if (np < 2) return;

    manifold.LocalNormal = localNormal;
    manifold.LocalPoint = planePoint;

    int pointCount = 0;
    for (int i = 0; i < 2; ++i) {
        const FP separation = FPVector2::Dot(normal, clipPoints2[i].Vector) - frontOffset;
        // Each end is judged on its own, so a tilted edge may keep one point. The slot advances
        // only for a kept point: if just the second end passes, it goes into Points[0].
        if (separation <= reach) {
            ManifoldPoint& cp = manifold.Points[pointCount];
            cp.LocalPoint = MathUtils::MulT(*xf2, clipPoints2[i].Vector);
            cp.Id = clipPoints2[i].Id;
            if (flip) {
                // Keep IndexA and TypeA describing polygon A.
                ContactFeature& cf = cp.Id.ContactFeature;
                // Reference face 2 of B with vertex 1 of A arrives as indices (2, 1), types (Face,
                // Vertex), and leaves as (1, 2), (Vertex, Face).
                std::swap(cf.IndexA, cf.IndexB);
                std::swap(cf.TypeA, cf.TypeB);
            }
            ++pointCount;
        }
    }
    manifold.PointCount = pointCount;
}

} // namespace physics
