#pragma once
#include <span>
#include <vector>

#include "physics/collision/EdgeShape.h"

namespace physics {

// An open polyline or a closed loop; child i is the edge from Vertices[i] to
// Vertices[i + 1]. A loop stores its first vertex again at the end.
class ChainShape : public Shape {
public:
    ChainShape() : Shape(physics::ShapeType::Chain, Settings::PolygonRadius) {}

    int Count = 0;
    FPVector2 PrevVertex;  // ghost before the first vertex
    FPVector2 NextVertex;  // ghost after the last vertex
    std::vector<FPVector2> Vertices;

    // count −1 takes the whole span. Fewer than 3 vertices are ignored; a
    // negative count or one beyond the span raises before anything changes.
    void CreateLoop(std::span<const FPVector2> vertices, int count = -1);
    // A negative count or one beyond the span raises before anything changes.
    void CreateChain(std::span<const FPVector2> vertices, int count, const FPVector2& prevVertex,
                     const FPVector2& nextVertex);
    void Clear();

    // Fills edge as a fresh one-sided edge for child index (0 to Count − 2).
    void GetChildEdge(EdgeShape& edge, int index) const;

    // The clone gets the default radius, not this chain's.
    std::unique_ptr<Shape> Clone() const override;
    int GetChildCount() const override { return Count - 1; }
    bool TestPoint(const Transform&, const FPVector2&) const override { return false; }
    bool RayCast(RayCastOutput& output, const RayCastInput& input, const Transform& transform,
                 int childIndex) const override;
    void ComputeAABB(AABB& aabb, const Transform& transform, int childIndex) const override;
    void ComputeMass(MassData& massData, FP density) const override;

private:
    void CheckChildIndex(int index) const;
    const FPVector2& VertexAt(int index) const;
};

} // namespace physics
