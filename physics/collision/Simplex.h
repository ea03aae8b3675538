#pragma once
#include "physics/collision/DistanceProxy.h"
#include "physics/collision/SimplexCache.h"
#include "physics/collision/SimplexVertex.h"
#include "physics/common/FixedArray.h"
#include "physics/common/Transform.h"

namespace physics {

// Up to three vertices of the Minkowski difference and their barycentric
// solvers. Starts with every field zero.
struct Simplex {
    FixedArray3<SimplexVertex> Vertices;
    int Count = 0;

    // Rebuilds the cached simplex under the new transforms, dropping it when its
    // metric changed too much; always leaves one to three vertices. A cache count
    // above 3 or an index beyond a proxy's array throws IndexOutOfRangeException.
    void ReadCache(const SimplexCache& cache, const DistanceProxy& proxyA, const Transform& transformA,
                   const DistanceProxy& proxyB, const Transform& transformB);
    void WriteCache(SimplexCache& cache) const;

    // The counts outside 1..3 (0..3 for the metric) throw
    // ArgumentOutOfRangeException naming "Count".
    FPVector2 GetSearchDirection() const;
    FPVector2 GetClosestPoint() const;
    void GetWitnessPoints(FPVector2& pA, FPVector2& pB) const;
    FP GetMetric() const;

    // Closest point of the segment V1 V2 to the origin.
    void Solve2();
    // Closest point of the triangle V1 V2 V3 to the origin.
    void Solve3();
};

} // namespace physics
