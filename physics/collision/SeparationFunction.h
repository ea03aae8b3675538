#pragma once
#include <cstdint>

#include "physics/collision/DistanceProxy.h"
#include "physics/collision/SimplexCache.h"
#include "physics/common/Sweep.h"

namespace physics {

// A separating axis built from the simplex of the last distance query, and the
// separation of the two swept proxies along it at a fraction of the step.
struct SeparationFunction {
    enum class FunctionType : std::int32_t {
        Points = 0,
        FaceA = 1,
        FaceB = 2,
    };

    FPVector2 Axis;        // world frame for Points, A's frame for FaceA, B's for FaceB
    FPVector2 LocalPoint;  // face midpoint in that proxy's frame (faces only)
    DistanceProxy ProxyA;
    DistanceProxy ProxyB;
    Sweep SweepA;
    Sweep SweepB;
    FunctionType Type = FunctionType::Points;

    // Sets the function up from the cache the distance query just wrote and
    // returns the separation along the new axis at t1.
    FP Initialize(const SimplexCache& cache, const DistanceProxy& proxyA, const Sweep& sweepA,
                  const DistanceProxy& proxyB, const Sweep& sweepB, FP t1);
    // The deepest points along the axis at t and their separation.
    FP FindMinSeparation(int& indexA, int& indexB, FP t) const;
    // The separation of the given points along the axis at t.
    FP Evaluate(int indexA, int indexB, FP t) const;
};

} // namespace physics
