/*
 * Tests the simplex used for distance queries between two convex shapes: a point, segment or
 * triangle whose vertices are differences between a point of B and a point of A. Solve2 and Solve3
 * reduce it to the part nearest the origin and give the remaining vertices weights, from which
 * GetClosestPoint builds its answer. Count must be set before any query, since it selects the
 * formula. A simplex can also be saved in a cache by vertex index and rebuilt later against the
 * proxies, with checks on its size and indices.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "physics/collision/Simplex.h"
#include "platform/corelib/Exceptions.h"

using namespace physics;

namespace {
FPVector2 P(int x, int y) { return {FP(x), FP(y)}; }

// Places A's point at the origin, so W = Wb - Wa is simply w. The weight A is not set here; the
// solvers assign it.
SimplexVertex Vertex(FPVector2 w, int indexA, int indexB) {
    SimplexVertex v;
    v.Wa = FPVector2::Zero;
    v.Wb = w;
    v.W = w;
    v.IndexA = indexA;
    v.IndexB = indexB;
    return v;
}

Transform Identity() {
    Transform xf;
    xf.SetIdentity();
    return xf;
}

DistanceProxy Proxy(std::vector<FPVector2> vertices) {
    DistanceProxy proxy;
    proxy.Set(vertices, static_cast<int>(vertices.size()), FP::Zero);
    return proxy;
}
} // namespace

TEST(SimplexTest, CountsOutsideTheCasesRaiseNamingCount) {
    Simplex simplex{};
    // A new simplex has no vertices and a single point has no extent, so both measure zero instead
    // of raising.
    EXPECT_EQ(simplex.GetMetric(), FP::Zero);
    simplex.Count = 1;
    EXPECT_EQ(simplex.GetMetric(), FP::Zero);
    for (const int count : {0, 3, 4, -1}) {
        simplex.Count = count;
        // Three is valid for the closest and witness points but not for a search direction: a
        // triangle left after solving encloses the origin, so there is nowhere further to search.
        if (count != 3) {
            FPVector2 a, b;
            EXPECT_THROW(simplex.GetClosestPoint(), corelib::ArgumentOutOfRangeException);
            EXPECT_THROW(simplex.GetWitnessPoints(a, b), corelib::ArgumentOutOfRangeException);
        }
        try {
            (void)simplex.GetSearchDirection();
            ADD_FAILURE() << "no error for count " << count;
        } catch (const corelib::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), "Count");
        }
    }
    simplex.Count = 4;
    EXPECT_THROW(simplex.GetMetric(), corelib::ArgumentOutOfRangeException);
}

TEST(SimplexTest, MetricsAndSearchDirections) {
    Simplex simplex{};
    simplex.Vertices[0] = Vertex(P(3, 1), 0, 0);
    simplex.Vertices[1] = Vertex(P(3, 5), 0, 1);
    simplex.Vertices[2] = Vertex(P(-1, 1), 1, 0);
    simplex.Count = 1;
    // From a single point the direction is straight back to the origin, -W.
    EXPECT_EQ(simplex.GetSearchDirection(), P(-3, -1));
    simplex.Count = 2;
    // For a segment the metric is its length, here from (3, 1) to (3, 5).
    EXPECT_EQ(simplex.GetMetric(), FP(4));
    // The origin lies left of e12 = (0, 4): the left normal (-4, 0).
    EXPECT_EQ(simplex.GetSearchDirection(), P(-4, 0));
    // Reversing the edge puts the origin on its right, so the other normal is chosen and the
    // direction still points towards the origin.
    std::swap(simplex.Vertices[0], simplex.Vertices[1]);
    EXPECT_EQ(simplex.GetSearchDirection(), P(-4, 0));
    simplex.Count = 3;
    // Cross((3,1) - (3,5), (-1,1) - (3,5)) = Cross((0,-4), (-4,-4)) = -16.
    EXPECT_EQ(simplex.GetMetric(), FP(-16));
    EXPECT_EQ(simplex.GetClosestPoint(), FPVector2::Zero);
}

TEST(SimplexTest, Solve2ClampsToTheNearerEnd) {
    struct Case {
        const char* name;
        FPVector2 w1, w2;
        int count;
        FPVector2 closest;
    };
    const Case cases[] = {
        {"w1 region", P(1, 1), P(3, 1), 1, P(1, 1)},
        {"w2 region", P(3, 1), P(1, 1), 1, P(1, 1)},
        {"edge region", P(-2, 2), P(2, 2), 2, P(0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simplex simplex{};
        simplex.Vertices[0] = Vertex(c.w1, 0, 0);
        simplex.Vertices[1] = Vertex(c.w2, 1, 1);
        simplex.Count = 2;
        // Beyond an end of the segment, the nearer vertex survives alone with weight 1. In the
        // edge case the origin projects onto the middle of the segment, so both vertices stay with
        // equal weights and give (0, 2).
        simplex.Solve2();
        EXPECT_EQ(simplex.Count, c.count);
        EXPECT_EQ(simplex.GetClosestPoint(), c.closest);
        if (c.count == 1) {
            EXPECT_EQ(simplex.Vertices[0].A, FP::One);
        }
    }
    // The w2 region copies the whole vertex into V1.
    Simplex simplex{};
    // Indices 4 and 5 differ from those in the first slot, so they show that the indices move
    // along with the position.
    simplex.Vertices[0] = Vertex(P(3, 1), 0, 0);
    simplex.Vertices[1] = Vertex(P(1, 1), 4, 5);
    simplex.Count = 2;
    simplex.Solve2();
    EXPECT_EQ(simplex.Vertices[0].IndexA, 4);
    EXPECT_EQ(simplex.Vertices[0].IndexB, 5);
}

// Each triangle puts the origin in one of the seven regions of Solve3: three corners, three edges
// and the inside.
TEST(SimplexTest, Solve3RegionsInOrder) {
    struct Case {
        const char* name;
        FPVector2 w1, w2, w3;
        int count;
        FPVector2 closest;
        int firstIndexA;  // which input vertex ends up in V1
    };
    const Case cases[] = {
        {"w1", P(1, 1), P(3, 1), P(1, 3), 1, P(1, 1), 0},
        {"e12", P(-2, 2), P(2, 2), P(0, 5), 2, P(0, 2), 0},
        {"e13", P(-2, 2), P(0, 5), P(2, 2), 2, P(0, 2), 0},
        {"w2", P(3, 1), P(1, 1), P(1, 3), 1, P(1, 1), 1},
        {"w3", P(3, 1), P(1, 3), P(1, 1), 1, P(1, 1), 2},
        {"e23", P(0, 5), P(-2, 2), P(2, 2), 2, P(0, 2), 2},
        {"inside", P(-2, -1), P(2, -1), P(0, 2), 3, FPVector2::Zero, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simplex simplex{};
        simplex.Vertices[0] = Vertex(c.w1, 0, 0);
        simplex.Vertices[1] = Vertex(c.w2, 1, 1);
        simplex.Vertices[2] = Vertex(c.w3, 2, 2);
        simplex.Count = 3;
        simplex.Solve3();
        EXPECT_EQ(simplex.Count, c.count);
        EXPECT_EQ(simplex.GetClosestPoint(), c.closest);
        // Surviving vertices are packed into the first slots. For e23 the third vertex moves into
        // slot 0 while the second stays in slot 1, hence index 2; for e13 slot 0 is already right.
        EXPECT_EQ(simplex.Vertices[0].IndexA, c.firstIndexA);
        if (c.count == 3) {
            // Each d123 is 48 of 144: a third, truncated to raw 21845.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(simplex.Vertices[i].A.RawValue, 21845);
        }
    }
}

// Large coordinates strain the fixed-point range. For the inside triangle the doubled area is 36
// million and each partial one 12 million; their product, about 4.3e14, no longer fits 64 bits
// with 16 of them used for the fraction. The weights must stay right all the same.
TEST(SimplexTest, WeightsHoldOnLongSegmentsAndLargeTriangles) {
    struct Case {
        const char* name;
        std::vector<FPVector2> w;
        int count;
        FPVector2 closest;
    };
    const Case cases[] = {
        {"segment of 300", {P(-150, 1), P(150, 1)}, 2, P(0, 1)},
        {"segment of 2000", {P(-500, 2), P(1500, 2)}, 2, P(0, 2)},
        {"e12 of a large triangle", {P(-2000, 1), P(2000, 1), P(0, 3000)}, 2, P(0, 1)},
        {"e13 of a large triangle", {P(-2000, 1), P(0, 3000), P(2000, 1)}, 2, P(0, 1)},
        {"e23 of a large triangle", {P(0, 3000), P(-2000, 1), P(2000, 1)}, 2, P(0, 1)},
        {"inside a large triangle", {P(-3000, -2000), P(3000, -2000), P(0, 4000)}, 3, FPVector2::Zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simplex simplex{};
        for (std::size_t i = 0; i < c.w.size(); ++i) {
            simplex.Vertices[static_cast<int>(i)] = Vertex(c.w[i], static_cast<int>(i), static_cast<int>(i));
        }
        simplex.Count = static_cast<int>(c.w.size());
        if (simplex.Count == 2) {
            simplex.Solve2();
        } else {
            simplex.Solve3();
        }
        ASSERT_EQ(simplex.Count, c.count);
        // The weights sum to one within a raw unit per vertex, and the closest
        // point is the exact one within the rounding of one weight.
        std::int64_t sum = 0;
        for (int i = 0; i < simplex.Count; ++i) sum += simplex.Vertices[i].A.RawValue;
        // Each weight is rounded separately, so the sum may miss 65536 by one raw unit per vertex.
        EXPECT_LE(std::abs(sum - 65536), simplex.Count);
        if (c.count == 3) {
            // Barycentric weights of the origin: 1/3, 1/3, 1/3 for this triangle.
            for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(simplex.Vertices[i].A.RawValue - 21845), 1);
        } else {
            const FPVector2 closest = simplex.GetClosestPoint();
            // One raw unit of weight moves the point by length / 65536: 4000 raw here.
            EXPECT_LE(std::abs(closest.X.RawValue - c.closest.X.RawValue), 4000);
            // Both ends of each segment have the same Y, so a shift of weight between them moves
            // only X, and Y needs far less slack.
            EXPECT_LE(std::abs(closest.Y.RawValue - c.closest.Y.RawValue), 2);
        }
    }
}

TEST(SimplexTest, CacheRoundTripAndValidity) {
    const DistanceProxy a = Proxy({P(0, 0), P(0, 2)});
    const DistanceProxy b = Proxy({P(3, 0), P(3, 2), P(5, 1)});
    const Transform xf = Identity();

    Simplex simplex{};
    // Built to match the proxies, because ReadCache recomputes W from the indices: B's vertices 0
    // and 1 minus A's vertex 0 are (3, 0) and (3, 2).
    simplex.Vertices[0] = Vertex(P(3, 0), 0, 0);
    simplex.Vertices[1] = Vertex(P(3, 2), 0, 1);
    simplex.Count = 2;
    SimplexCache cache{};
    simplex.WriteCache(cache);
    EXPECT_EQ(cache.Count, 2);
    EXPECT_EQ(cache.Metric, FP(2));
    EXPECT_EQ(cache.IndexB[1], 1);

    Simplex read{};
    read.ReadCache(cache, a, xf, b, xf);
    ASSERT_EQ(read.Count, 2);
    EXPECT_EQ(read.Vertices[1].W, P(3, 2));
    // The cache carries indices but no weights, so they read as zero until a solver runs.
    EXPECT_EQ(read.Vertices[1].A, FP::Zero);

    // A metric that has doubled (or more) since the cache was written drops it:
    // the search restarts from the two vertices 0.
    struct Case {
        FP metric;
        int count;
    };
    // The rebuilt segment has length 2, or 131072 raw. Cached metrics of 1 and 4 are exactly a
    // factor of two away and are kept. 65535 doubles to 131070, just below the current length, and
    // half of 262146 is 131073, just above it, so both are dropped.
    const Case cases[] = {{FP(2), 2}, {FP(1), 2}, {FP::FromRaw(65535), 1}, {FP(4), 2}, {FP::FromRaw(262146), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metric.RawValue);
        SimplexCache changed = cache;
        changed.Metric = c.metric;
        Simplex s{};
        s.ReadCache(changed, a, xf, b, xf);
        EXPECT_EQ(s.Count, c.count);
        if (c.count == 1) {
            EXPECT_EQ(s.Vertices[0].IndexA, 0);
            EXPECT_EQ(s.Vertices[0].IndexB, 0);
            EXPECT_EQ(s.Vertices[0].A, FP::One);
            EXPECT_EQ(s.Vertices[0].W, P(3, 0));
        }
    }
}

TEST(SimplexTest, BadCachesRaiseInsteadOfReadingOutOfBounds) {
    const DistanceProxy a = Proxy({P(0, 0), P(0, 2)});
    const DistanceProxy b = Proxy({P(3, 0)});
    const Transform xf = Identity();
    SimplexCache tooMany{};
    // One more than the three vertices a simplex can hold.
    tooMany.Count = 4;
    Simplex s{};
    EXPECT_THROW(s.ReadCache(tooMany, a, xf, b, xf), corelib::IndexOutOfRangeException);
    SimplexCache stale{};
    stale.Count = 1;
    // A's index 1 is valid, so the error has to come from checking B's index against B's own
    // vertex count.
    stale.IndexA[0] = 1;
    stale.IndexB[0] = 7;  // beyond proxy B's single vertex
    EXPECT_THROW(s.ReadCache(stale, a, xf, b, xf), corelib::IndexOutOfRangeException);
}
