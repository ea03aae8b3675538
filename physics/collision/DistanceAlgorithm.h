#pragma once
#include "physics/collision/DistanceInput.h"
#include "physics/collision/DistanceOutput.h"
#include "physics/collision/GJkProfile.h"
#include "physics/collision/ShapeCastInput.h"
#include "physics/collision/ShapeCastOutput.h"
#include "physics/collision/SimplexCache.h"

namespace physics {

// Closest points of two convex proxies (GJK) and the GJK ray cast of one proxy
// against another.
class DistanceAlgorithm {
public:
    // Half a linear slop: raw 163.
    static constexpr FP tolerance = Settings::LinearSlop * FP::Half;
    static constexpr int MaxIterations = 20;

    // Warm-starts from cache and writes the final simplex back to it. The profile
    // may be null; it only counts.
    static void Distance(DistanceOutput& output, SimplexCache& cache, const DistanceInput& input,
                         GJkProfile* gJkProfile = nullptr);

    // True when B, moved along TranslationB, reaches A within the translation;
    // Lambda is then the fraction of the translation. False for a miss, an
    // overlap, or proxies that start within reach of each other.
    static bool ShapeCast(ShapeCastOutput& output, const ShapeCastInput& input);
};

} // namespace physics
