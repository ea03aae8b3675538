#pragma once
#include "physics/collision/ManifoldPoint.h"
#include "physics/collision/ManifoldType.h"
#include "physics/common/FixedArray.h"

namespace physics {

// Up to two contact points in the local frames of the two shapes.
//  Circles: LocalPoint is the centre of circle A (or the edge vertex in its
//           place) in A's frame; LocalNormal is not read.
//  FaceA:   LocalNormal and LocalPoint describe the reference face of A.
//  FaceB:   LocalNormal and LocalPoint describe the reference face of B.
// Only the first PointCount points are meaningful.
struct Manifold {
    FixedArray2<ManifoldPoint> Points;
    FPVector2 LocalNormal;
    FPVector2 LocalPoint;
    ManifoldType Type = ManifoldType::Circles;
    int PointCount = 0;
};

} // namespace physics
