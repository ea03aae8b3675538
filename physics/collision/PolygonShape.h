#pragma once
#include "platform/fixedpoint/Int128.h"
#include <span>

#include "physics/collision/Shape.h"
#include "physics/common/FixedArray.h"
#include "physics/common/Settings.h"

namespace physics {

// Convex polygon of at most eight vertices, counter-clockwise, with one
// outward unit normal per edge (Normals[i] belongs to the edge from vertex i
// to vertex i + 1). Entries from Count on are not part of the shape.
class PolygonShape : public Shape {
public:
    static constexpr int MaxPolygonVertices = 8;
    static constexpr FP inv3 = FP::FromRaw(21845);  // one third

    PolygonShape() : Shape(physics::ShapeType::Polygon, Settings::PolygonRadius) {}

    FixedArray8<FPVector2> Normals;
    FixedArray8<FPVector2> Vertices;
    FPVector2 Centroid;
    int Count = 0;

    // Convex hull of the first count points (−1: the whole span); only the
    // first eight are used, and fewer than three give the 2 by 2 box. On any
    // error the polygon keeps its previous state.
    void Set(std::span<const FPVector2> vertices, int count = -1);
    void SetAsBox(FP hx, FP hy);
    void SetAsBox(FP hx, FP hy, const FPVector2& center, FP angle);
    // True when no vertex lies on the outer side of an edge.
    bool Validate() const;

    // The clone gets the default radius, not this polygon's.
    std::unique_ptr<Shape> Clone() const override;
    int GetChildCount() const override { return 1; }
    bool TestPoint(const Transform& transform, const FPVector2& point) const override;
    bool RayCast(RayCastOutput& output, const RayCastInput& input, const Transform& xf,
                 int childIndex) const override;
    void ComputeAABB(AABB& aabb, const Transform& xf, int childIndex) const override;
    void ComputeMass(MassData& massData, FP density) const override;

private:
    static FPVector2 ComputeCentroid(const FixedArray8<FPVector2>& vs, int count);
    static FPVector2 Moment(fixedpoint::detail::Int128 mx, fixedpoint::detail::Int128 my, FP area);
};

} // namespace physics
