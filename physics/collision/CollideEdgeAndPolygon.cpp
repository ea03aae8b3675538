// Edge (or chain child edge) against convex polygon: separating-axis choice
// between the edge normal and the polygon faces, then a face clip. One-sided
// edges drop contacts that their neighbouring edges own.
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/common/MathUtils.h"

namespace physics {

namespace {
using FeatureType = ContactFeature::FeatureType;
using EPAxisType = CollisionUtils::EPAxis::EPAxisType;
}

CollisionUtils::EPAxis CollisionUtils::ComputeEdgeSeparation(const TempPolygon& polygonB, const FPVector2& v1,
                                                             const FPVector2& normal1) {
    EPAxis axis;
    axis.Type = EPAxisType::EdgeA;
    axis.Index = -1;
    axis.Separation = Settings::MinFloat;
    axis.Normal = FPVector2::Zero;

    const FPVector2 axes[2] = {normal1, -normal1};
    for (int j = 0; j < 2; ++j) {
        FP sj = Settings::MaxFloat;
        for (int i = 0; i < polygonB.Count; ++i) {
            sj = FPMath::Min(sj, FPVector2::Dot(axes[j], polygonB.Vertices[i] - v1));
        }
        if (sj > axis.Separation) {
            axis.Index = j;
            axis.Separation = sj;
            axis.Normal = axes[j];
        }
    }
    return axis;
}

CollisionUtils::EPAxis CollisionUtils::ComputePolygonSeparation(const TempPolygon& polygonB, const FPVector2& v1,
                                                                const FPVector2& v2) {
    EPAxis axis;
    axis.Type = EPAxisType::Unknown;
    axis.Index = -1;
    axis.Separation = Settings::MinFloat;
    axis.Normal = FPVector2::Zero;

    for (int i = 0; i < polygonB.Count; ++i) {
        const FPVector2 n = -polygonB.Normals[i];
        const FP s1 = FPVector2::Dot(n, polygonB.Vertices[i] - v1);
        const FP s2 = FPVector2::Dot(n, polygonB.Vertices[i] - v2);
        const FP s = FPMath::Min(s1, s2);
        if (s > axis.Separation) {
            axis.Type = EPAxisType::EdgeB;
            axis.Index = i;
            axis.Separation = s;
            axis.Normal = n;
        }
    }
    return axis;
}

void CollisionUtils::CollideEdgeAndPolygon(Manifold& manifold, const EdgeShape& edgeA, const Transform& xfA,
                                           const PolygonShape& polygonB, const Transform& xfB, FP margin) {
    manifold.PointCount = 0;

    // B's frame in A's frame.
    const Transform xf = MathUtils::MulT(xfA, xfB);
    const FPVector2 centroidB = MathUtils::Mul(xf, polygonB.Centroid);

    const FPVector2 v1 = edgeA.Vertex1;
    const FPVector2 v2 = edgeA.Vertex2;
    const FPVector2 edge1 = FPVector2::Normalize(v2 - v1);
    const FPVector2 normal1(edge1.Y, -edge1.X);
    const FP offset1 = FPVector2::Dot(normal1, centroidB - v1);
    // The centroid behind a one-sided edge: the polygon belongs to the other side.
    if (edgeA.OneSided && offset1 < FP::Zero) return;

    TempPolygon tempPolygonB;
    tempPolygonB.Count = polygonB.Count;
    for (int i = 0; i < polygonB.Count; ++i) {
        tempPolygonB.Vertices[i] = MathUtils::Mul(xf, polygonB.Vertices[i]);
        tempPolygonB.Normals[i] = MathUtils::Mul(xf.Rotation, polygonB.Normals[i]);
    }

    const FP radius = edgeA.Radius + polygonB.Radius;
    const FP reach = radius + margin;

    const EPAxis edgeAxis = ComputeEdgeSeparation(tempPolygonB, v1, normal1);
    if (edgeAxis.Separation - reach > FP::Zero) return;

    const EPAxis polygonAxis = ComputePolygonSeparation(tempPolygonB, v1, v2);
    if (polygonAxis.Separation > reach) return;

    // The polygon axis wins when the edge axis lies far enough inside, and
    // only if it separates at least as well as the edge axis. Its faces are
    // measured against the edge's far ends, so on a long edge a slight tilt
    // makes the wrong face look best (the top face of a box pressed into a
    // 40-unit floor at a twentieth of a radian): taken as it is, that face
    // pushes the box through.
    EPAxis primaryAxis;
    if (k_absoluteTol + k_relativeTol * (edgeAxis.Separation - radius) < -radius &&
        polygonAxis.Separation >= edgeAxis.Separation) {
        primaryAxis = polygonAxis;
    } else {
        primaryAxis = edgeAxis;
    }

    if (edgeA.OneSided) {
        // Smooth collision against the neighbouring edges.
        const FPVector2 edge0 = FPVector2::Normalize(v1 - edgeA.Vertex0);
        const FPVector2 normal0(edge0.Y, -edge0.X);
        const bool convex1 = MathUtils::Cross(edge0, edge1) >= FP::Zero;

        const FPVector2 edge2 = FPVector2::Normalize(edgeA.Vertex3 - v2);
        const FPVector2 normal2(edge2.Y, -edge2.X);
        const bool convex2 = MathUtils::Cross(edge1, edge2) >= FP::Zero;

        const bool side1 = FPVector2::Dot(primaryAxis.Normal, edge1) <= FP::Zero;
        if (side1) {
            if (convex1) {
                if (MathUtils::Cross(primaryAxis.Normal, normal0) > sinTol) return;  // the previous edge owns it
            } else {
                primaryAxis = edgeAxis;
            }
        } else {
            if (convex2) {
                if (MathUtils::Cross(normal2, primaryAxis.Normal) > sinTol) return;  // the next edge owns it
            } else {
                primaryAxis = edgeAxis;
            }
        }
    }

    ClipVertex clipPoints[2];
    ReferenceFace ref;
    if (primaryAxis.Type == EPAxisType::EdgeA) {
        manifold.Type = ManifoldType::FaceA;

        // The polygon face most anti-parallel to the edge normal is incident.
        int bestIndex = 0;
        FP bestValue = FPVector2::Dot(primaryAxis.Normal, tempPolygonB.Normals[0]);
        for (int i = 1; i < tempPolygonB.Count; ++i) {
            const FP value = FPVector2::Dot(primaryAxis.Normal, tempPolygonB.Normals[i]);
            if (value < bestValue) {
                bestValue = value;
                bestIndex = i;
            }
        }
        const int i1 = bestIndex;
        const int i2 = i1 + 1 < tempPolygonB.Count ? i1 + 1 : 0;

        clipPoints[0].Vector = tempPolygonB.Vertices[i1];
        clipPoints[0].Id.ContactFeature =
            ContactFeature(0, static_cast<std::uint8_t>(i1), FeatureType::Face, FeatureType::Vertex);
        clipPoints[1].Vector = tempPolygonB.Vertices[i2];
        clipPoints[1].Id.ContactFeature =
            ContactFeature(0, static_cast<std::uint8_t>(i2), FeatureType::Face, FeatureType::Vertex);

        ref.I1 = 0;
        ref.I2 = 1;
        ref.V1 = v1;
        ref.V2 = v2;
        ref.Normal = primaryAxis.Normal;
        ref.SideNormal1 = -edge1;
        ref.SideNormal2 = edge1;
    } else {
        manifold.Type = ManifoldType::FaceB;

        const auto face = static_cast<std::uint8_t>(primaryAxis.Index);
        clipPoints[0].Vector = v2;
        clipPoints[0].Id.ContactFeature = ContactFeature(1, face, FeatureType::Vertex, FeatureType::Face);
        clipPoints[1].Vector = v1;
        clipPoints[1].Id.ContactFeature = ContactFeature(0, face, FeatureType::Vertex, FeatureType::Face);

        ref.I1 = primaryAxis.Index;
        ref.I2 = ref.I1 + 1 < tempPolygonB.Count ? ref.I1 + 1 : 0;
        ref.V1 = tempPolygonB.Vertices[ref.I1];
        ref.V2 = tempPolygonB.Vertices[ref.I2];
        ref.Normal = tempPolygonB.Normals[ref.I1];
        ref.SideNormal1 = FPVector2(ref.Normal.Y, -ref.Normal.X);
        ref.SideNormal2 = -ref.SideNormal1;
    }

    ref.SideOffset1 = FPVector2::Dot(ref.SideNormal1, ref.V1);
    ref.SideOffset2 = FPVector2::Dot(ref.SideNormal2, ref.V2);

    ClipVertex clipPoints1[2];
    ClipVertex clipPoints2[2];
    int np = ClipSegmentToLine(clipPoints1, clipPoints, ref.SideNormal1, ref.SideOffset1, ref.I1);
    if (np < 2) return;
    np = ClipSegmentToLine(clipPoints2, clipPoints1, ref.SideNormal2, ref.SideOffset2, ref.I2);
    if (np < 2) return;

    if (primaryAxis.Type == EPAxisType::EdgeA) {
        manifold.LocalNormal = ref.Normal;
        manifold.LocalPoint = ref.V1;
    } else {
        // In B's own frame.
        manifold.LocalNormal = polygonB.Normals[ref.I1];
        manifold.LocalPoint = polygonB.Vertices[ref.I1];
    }

    int pointCount = 0;
    for (int i = 0; i < 2; ++i) {
        const FP separation = FPVector2::Dot(ref.Normal, clipPoints2[i].Vector - ref.V1);
        if (separation <= reach) {
            ManifoldPoint& cp = manifold.Points[pointCount];
            if (primaryAxis.Type == EPAxisType::EdgeA) {
                cp.LocalPoint = MathUtils::MulT(xf, clipPoints2[i].Vector);
                cp.Id = clipPoints2[i].Id;
            } else {
                // Already in A's frame; the features are swapped so that A's
                // side describes the edge.
                cp.LocalPoint = clipPoints2[i].Vector;
                const ContactFeature& cf = clipPoints2[i].Id.ContactFeature;
                cp.Id.ContactFeature.TypeA = cf.TypeB;
                cp.Id.ContactFeature.TypeB = cf.TypeA;
                cp.Id.ContactFeature.IndexA = cf.IndexB;
                cp.Id.ContactFeature.IndexB = cf.IndexA;
            }
            ++pointCount;
        }
    }
    manifold.PointCount = pointCount;
}

} // namespace physics
