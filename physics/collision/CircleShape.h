#pragma once
#include "physics/collision/Shape.h"

namespace physics {

// A new circle has radius 0 (unlike the other shapes) and sits at the origin.
class CircleShape : public Shape {
public:
    CircleShape() : Shape(physics::ShapeType::Circle, FP::Zero) {}

    FPVector2 Position;  // centre in shape coordinates

    std::unique_ptr<Shape> Clone() const override;
    int GetChildCount() const override { return 1; }
    bool TestPoint(const Transform& transform, const FPVector2& point) const override;
    bool RayCast(RayCastOutput& output, const RayCastInput& input, const Transform& transform,
                 int childIndex) const override;
    void ComputeAABB(AABB& aabb, const Transform& transform, int childIndex) const override;
    void ComputeMass(MassData& massData, FP density) const override;
};

} // namespace physics
