#pragma once
#include "physics/collision/Shape.h"
#include "physics/common/Settings.h"

namespace physics {

// A segment, one-sided or two-sided. The ghost vertices Vertex0 and Vertex3
// let the edge collision routines skip corners the neighbouring edges cover.
class EdgeShape : public Shape {
public:
    EdgeShape() : Shape(physics::ShapeType::Edge, Settings::PolygonRadius) {}

    FPVector2 Vertex1;
    FPVector2 Vertex2;
    FPVector2 Vertex0;  // ghost before Vertex1
    FPVector2 Vertex3;  // ghost after Vertex2
    bool OneSided = false;

    void SetOneSided(const FPVector2& v0, const FPVector2& v1, const FPVector2& v2, const FPVector2& v3);
    // The ghost vertices keep their values.
    void SetTwoSided(const FPVector2& v1, const FPVector2& v2);

    // The clone gets the default radius, not this edge's.
    std::unique_ptr<Shape> Clone() const override;
    int GetChildCount() const override { return 1; }
    bool TestPoint(const Transform&, const FPVector2&) const override { return false; }
    bool RayCast(RayCastOutput& output, const RayCastInput& input, const Transform& xf,
                 int childIndex) const override;
    void ComputeAABB(AABB& aabb, const Transform& xf, int childIndex) const override;
    void ComputeMass(MassData& massData, FP density) const override;
};

} // namespace physics
