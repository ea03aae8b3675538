// Polygon against circle.
#include "physics/collision/CircleShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/PolygonShape.h"
#include "physics/common/MathUtils.h"

namespace physics {

// Finds the polygon face that the circle's centre is farthest in front of, then uses the centre's
// position along that face to choose between its first vertex, its second vertex and its interior.
// The search runs in the polygon's frame, while the stored point is the circle's centre in its own
// frame. A contact is a single FaceA point in every case, even at a vertex.
void CollisionUtils::CollidePolygonAndCircle(Manifold& manifold, const PolygonShape& polygonA, const Transform& xfA,
                                             const CircleShape& circleB, const Transform& xfB, FP margin) {
    manifold.PointCount = 0;

    // The circle centre in the polygon's frame.
    const FPVector2 c = MathUtils::Mul(xfB, circleB.Position);
    const FPVector2 cLocal = MathUtils::MulT(xfA, c);

    int normalIndex = 0;
    FP separation = Settings::MinFloat;
    const FP reach = polygonA.Radius + circleB.Radius + margin;
    const int vertexCount = polygonA.Count;
    const auto& vertices = polygonA.Vertices;
    const auto& normals = polygonA.Normals;

    for (int i = 0; i < vertexCount; ++i) {
        const FP s = FPVector2::Dot(normals[i], cLocal - vertices[i]);
        // One face with the centre beyond reach is enough to separate the shapes; PointCount is
        // already 0.
        if (s > reach) return;
        if (s > separation) {
            separation = s;
            normalIndex = i;
        }
    }

    const int vertIndex1 = normalIndex;
    // Face i runs from vertex i to the next, wrapping at the end: with four vertices, face 3 ends
    // at vertex 0.
    const int vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    const FPVector2 vert1 = vertices[vertIndex1];
    const FPVector2 vert2 = vertices[vertIndex2];

    // Centre inside the polygon.
    if (separation < Settings::Epsilon) {
        // The face normal is used without a vertex test, since from inside a direction taken from
        // a vertex would point inwards.
        manifold.PointCount = 1;
        manifold.Type = ManifoldType::FaceA;
        manifold.LocalNormal = normals[normalIndex];
        manifold.LocalPoint = MathUtils::Midpoint(vert1, vert2);
        manifold.Points[0].LocalPoint = circleB.Position;
        manifold.Points[0].Id.SetKey(0);
        return;
    }

    // Together u1 and u2 make the squared face length. For a face from (0, 0) to (2, 0) and a
    // centre at (3, -1), u1 = 6 and u2 = -2, so the second vertex is closest.
    const FP u1 = FPVector2::Dot(cLocal - vert1, vert2 - vert1);
    const FP u2 = FPVector2::Dot(cLocal - vert2, vert1 - vert2);
    if (u1 <= FP::Zero) {
        // Passing the face tests is not enough at a corner: 0.9 outside both faces of a right
        // angle gives a squared distance of 1.62, too far for a reach of 1.
        if (FPVector2::DistanceSquared(cLocal, vert1) > reach * reach) return;
        manifold.PointCount = 1;
        manifold.Type = ManifoldType::FaceA;
        manifold.LocalNormal = FPVector2::Normalize(cLocal - vert1);
        manifold.LocalPoint = vert1;
    } else if (u2 <= FP::Zero) {
        if (FPVector2::DistanceSquared(cLocal, vert2) > reach * reach) return;
        manifold.PointCount = 1;
        manifold.Type = ManifoldType::FaceA;
        manifold.LocalNormal = FPVector2::Normalize(cLocal - vert2);
        manifold.LocalPoint = vert2;
    } else {
        const FPVector2 faceCenter = MathUtils::Midpoint(vert1, vert2);
        const FP s = FPVector2::Dot(cLocal - faceCenter, normals[vertIndex1]);
        if (s > reach) return;
        manifold.PointCount = 1;
        manifold.Type = ManifoldType::FaceA;
        manifold.LocalNormal = normals[vertIndex1];
        manifold.LocalPoint = faceCenter;
    }
    manifold.Points[0].LocalPoint = circleB.Position;
    manifold.Points[0].Id.SetKey(0);
}

} // namespace physics
