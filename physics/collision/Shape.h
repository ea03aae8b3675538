#pragma once
#include <memory>
#include <typeinfo>

#include "physics/collision/AABB.h"
#include "physics/collision/MassData.h"
#include "physics/collision/RayCastInput.h"
#include "physics/collision/RayCastOutput.h"
#include "physics/collision/ShapeType.h"
#include "physics/common/Transform.h"

namespace physics {

// Collision geometry in its own coordinates; a body's transform places it in
// the world. Children are the convex pieces (one, except for chains).
class Shape {
public:
    virtual ~Shape();

    // The circle's radius, or the skin around edges, chains and polygons.
    FP Radius;

    physics::ShapeType ShapeType() const { return _shapeType; }

    virtual std::unique_ptr<Shape> Clone() const = 0;
    virtual int GetChildCount() const = 0;
    // Whether a world point lies in the shape.
    virtual bool TestPoint(const Transform& transform, const FPVector2& point) const = 0;
    // Output is filled on a hit and zero otherwise.
    virtual bool RayCast(RayCastOutput& output, const RayCastInput& input, const Transform& transform,
                         int childIndex) const = 0;
    // World box of one child, grown by Radius.
    virtual void ComputeAABB(AABB& aabb, const Transform& xf, int childIndex) const = 0;
    virtual void ComputeMass(MassData& massData, FP density) const = 0;

protected:
    Shape(physics::ShapeType type, FP radius) : Radius(radius), _shapeType(type) {}
    Shape(const Shape&) = default;
    Shape& operator=(const Shape&) = default;

private:
    physics::ShapeType _shapeType;
};

// The shape as class T, or null when it is not one. The exact class costs one
// comparison of type identities; only a class derived from T, or another
// class, goes through the general cast.
template <typename T>
const T* ShapeCast(const Shape* shape) {
    if (shape != nullptr && typeid(*shape) == typeid(T)) return static_cast<const T*>(shape);
    return dynamic_cast<const T*>(shape);
}

} // namespace physics
