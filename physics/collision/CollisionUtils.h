#pragma once
// Narrow-phase collision: manifold generators for every shape pair, face
// clipping, point states and overlap tests. Generators write only the manifold
// fields they name: point impulses, and points beyond the new PointCount, keep
// what they held, so the contact can carry impulses over by contact id.
#include <cstdint>
#include <span>

#include "physics/collision/AABB.h"
#include "physics/collision/ClipVertex.h"
#include "physics/collision/Manifold.h"
#include "physics/collision/PointState.h"
#include "physics/common/FixedArray.h"
#include "physics/common/Settings.h"
#include "physics/common/Transform.h"

namespace physics {

class CircleShape;
class EdgeShape;
class PolygonShape;
class Shape;
class GJkProfile;

class CollisionUtils {
public:
    // Tolerances of the edge-polygon axis choice and of the one-sided edge test.
    static constexpr FP k_relativeTol = FP::FromRaw(64225);  // 0.98
    static constexpr FP k_absoluteTol = FP::FromRaw(65);     // 0.001
    static constexpr FP sinTol = FP::FromRaw(6553);          // 0.1
    // How much deeper B's best face must be before it replaces A's as the
    // reference face: 0.1 of a linear slop (raw 32).
    static constexpr FP k_tol = FP::FromRaw(6553) * Settings::LinearSlop;

    // A candidate separating axis of the edge-polygon collision, in the edge's frame.
    struct EPAxis {
        enum class EPAxisType : std::int32_t {
            Unknown = 0,
            EdgeA = 1,  // the edge normal or its opposite
            EdgeB = 2,  // a face normal of the polygon, negated
        };

        FPVector2 Normal;
        EPAxisType Type = EPAxisType::Unknown;
        // EdgeA: 0 for the edge normal, 1 for its opposite; EdgeB: the polygon
        // face; -1 when none was chosen.
        std::int32_t Index = -1;
        FP Separation;
    };

    // A polygon moved into the edge's frame.
    struct TempPolygon {
        FixedArray8<FPVector2> Vertices;
        FixedArray8<FPVector2> Normals;
        std::int32_t Count = 0;
    };

    // The reference face of the edge-polygon clip and its two side planes.
    struct ReferenceFace {
        std::int32_t I1 = 0;
        std::int32_t I2 = 0;
        FPVector2 Normal;
        FPVector2 SideNormal1;
        FPVector2 SideNormal2;
        FP SideOffset1;
        FP SideOffset2;
        FPVector2 V1;
        FPVector2 V2;
    };

    // Each makes the points whose separation is at most the two radii plus
    // margin (0: the shapes' skins touch or overlap); the margin changes
    // which points are kept, never where they are.
    static void CollideCircles(Manifold& manifold, const CircleShape& circleA, const Transform& xfA,
                               const CircleShape& circleB, const Transform& xfB, FP margin = FP::Zero);
    static void CollidePolygonAndCircle(Manifold& manifold, const PolygonShape& polygonA, const Transform& xfA,
                                        const CircleShape& circleB, const Transform& xfB, FP margin = FP::Zero);
    static void CollideEdgeAndCircle(Manifold& manifold, const EdgeShape& edgeA, const Transform& xfA,
                                     const CircleShape& circleB, const Transform& xfB, FP margin = FP::Zero);
    static void CollidePolygons(Manifold& manifold, const PolygonShape& polyA, const Transform& xfA,
                                const PolygonShape& polyB, const Transform& xfB, FP margin = FP::Zero);
    static void CollideEdgeAndPolygon(Manifold& manifold, const EdgeShape& edgeA, const Transform& xfA,
                                      const PolygonShape& polygonB, const Transform& xfB, FP margin = FP::Zero);

    // The greatest separation of poly2 from the faces of poly1, and that face.
    static FP FindMaxSeparation(int& edgeIndex, const PolygonShape& poly1, const Transform& xf1,
                                const PolygonShape& poly2, const Transform& xf2);
    // The edge of poly2 most anti-parallel to face edge1 of poly1, in world space.
    static void FindIncidentEdge(std::span<ClipVertex, 2> c, const PolygonShape& poly1, const Transform& xf1,
                                 int edge1, const PolygonShape& poly2, const Transform& xf2);
    static EPAxis ComputeEdgeSeparation(const TempPolygon& polygonB, const FPVector2& v1, const FPVector2& normal1);
    static EPAxis ComputePolygonSeparation(const TempPolygon& polygonB, const FPVector2& v1, const FPVector2& v2);

    // Keeps the part of segment vIn on the non-positive side of the line
    // Dot(normal, x) = offset; returns the number of vertices written to vOut.
    static int ClipSegmentToLine(std::span<ClipVertex, 2> vOut, std::span<const ClipVertex, 2> vIn,
                                 const FPVector2& normal, FP offset, int vertexIndexA);

    // Compares the points of an old and a new manifold by contact id. Both
    // arrays must hold at least two states; they are checked before anything
    // is written.
    static void GetPointStates(std::span<PointState> state1, std::span<PointState> state2, const Manifold& manifold1,
                               const Manifold& manifold2);

    // Whether two shape children are closer than ten epsilons (radii included).
    static bool TestOverlap(const Shape& shapeA, int indexA, const Shape& shapeB, int indexB, const Transform& xfA,
                            const Transform& xfB, GJkProfile* gJkProfile);
    // Boxes that only touch overlap. The tree's traversals and the broad
    // phase use this one test.
    static constexpr bool TestOverlap(const AABB& a, const AABB& b) {
        const FPVector2 d1 = b.LowerBound - a.UpperBound;
        const FPVector2 d2 = a.LowerBound - b.UpperBound;
        if (d1.X > FP::Zero) return false;
        if (d1.Y > FP::Zero) return false;
        if (d2.X > FP::Zero) return false;
        if (d2.Y > FP::Zero) return false;
        return true;
    }
};

} // namespace physics
