#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "ManifoldFixtures.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/collision/WorldManifold.h"
#include "physics/common/MathUtils.h"

using namespace physics;
using namespace manifold_test;

namespace {

using FeatureType = ContactFeature::FeatureType;

std::uint32_t Key(int indexA, int indexB, FeatureType typeA, FeatureType typeB) {
    return ContactId(ContactFeature(static_cast<std::uint8_t>(indexA), static_cast<std::uint8_t>(indexB), typeA,
                                    typeB))
        .Key();
}

PolygonShape HalfUnitBox() {
    PolygonShape box;
    box.SetAsBox(Raw(32768), Raw(32768));
    return box;
}

// A one-sided ground edge from (3, 0) to (-3, 0): its normal (0, 1) points up,
// with straight neighbours on both sides.
EdgeShape Ground() {
    EdgeShape edge;
    edge.SetOneSided(U(4, 0), U(3, 0), U(-3, 0), U(-4, 0));
    return edge;
}

bool Near(const FPVector2& a, const FPVector2& b, std::int64_t tolerance) {
    return std::llabs(a.X.RawValue - b.X.RawValue) <= tolerance && std::llabs(a.Y.RawValue - b.Y.RawValue) <= tolerance;
}

} // namespace

TEST(CollideEdgeAndPolygon, BoxRestingWithSkinOverlapUsesTheEdgeAxis) {
    const PolygonShape box = HalfUnitBox();
    // The box's bottom 1000 raw above the edge (summed skins: 1308), and at
    // -93, the deepest the edge axis still wins.
    for (std::int64_t bottom : {std::int64_t{1000}, std::int64_t{-93}}) {
        const Transform xfB = At(V(0, 32768 + bottom));
        Manifold m = Sentinel();
        CollisionUtils::CollideEdgeAndPolygon(m, Ground(), At(U(0, 0)), box, xfB);
        ASSERT_EQ(m.PointCount, 2) << bottom;
        EXPECT_EQ(m.Type, ManifoldType::FaceA) << bottom;
        EXPECT_EQ(m.LocalNormal, U(0, 1)) << bottom;
        EXPECT_EQ(m.LocalPoint, U(3, 0)) << bottom;  // Vertex1
        // The box's bottom face (vertices 0 and 1) against the edge face.
        EXPECT_EQ(m.Points[0].LocalPoint, V(-32768, -32768)) << bottom;
        EXPECT_EQ(m.Points[1].LocalPoint, V(32768, -32768)) << bottom;
        EXPECT_EQ(m.Points[0].Id.Key(), Key(0, 0, FeatureType::Face, FeatureType::Vertex)) << bottom;
        EXPECT_EQ(m.Points[1].Id.Key(), Key(0, 1, FeatureType::Face, FeatureType::Vertex)) << bottom;
        ExpectUntouchedBeyondCount(m);
    }
}

TEST(CollideEdgeAndPolygon, DeeperBoxSwitchesToThePolygonFace) {
    // Edge-axis separation -94: below the primary-axis threshold, so the box's
    // bottom face becomes the reference although it is no deeper.
    const PolygonShape box = HalfUnitBox();
    Manifold m = Sentinel();
    CollisionUtils::CollideEdgeAndPolygon(m, Ground(), At(U(0, 0)), box, At(V(0, 32768 - 94)));
    ASSERT_EQ(m.PointCount, 2);
    EXPECT_EQ(m.Type, ManifoldType::FaceB);
    EXPECT_EQ(m.LocalNormal, U(0, -1));            // box face 0, in the box's frame
    EXPECT_EQ(m.LocalPoint, V(-32768, -32768));    // its vertex 0
    // The edge clipped to the face's width, in the edge's frame.
    EXPECT_TRUE(Near(m.Points[0].LocalPoint, V(-32768, 0), 8)) << m.Points[0].LocalPoint.ToString();
    EXPECT_TRUE(Near(m.Points[1].LocalPoint, V(32768, 0), 8)) << m.Points[1].LocalPoint.ToString();
    // Clip ids swapped end for end.
    EXPECT_EQ(m.Points[0].Id.Key(), Key(0, 0, FeatureType::Face, FeatureType::Vertex));
    EXPECT_EQ(m.Points[1].Id.Key(), Key(0, 1, FeatureType::Face, FeatureType::Vertex));
    ExpectUntouchedBeyondCount(m);
}

TEST(CollideEdgeAndPolygon, CentroidBehindAOneSidedEdgeGivesNoPoint) {
    const PolygonShape box = HalfUnitBox();
    const Transform xfB = At(V(0, -6554));  // overlaps the edge, centre just below it
    Manifold m = Sentinel();
    CollisionUtils::CollideEdgeAndPolygon(m, Ground(), At(U(0, 0)), box, xfB);
    EXPECT_EQ(m.PointCount, 0);
    EXPECT_EQ(static_cast<int>(m.Type), 9);
    ExpectUntouchedBeyondCount(m);

    EdgeShape twoSided;
    twoSided.SetTwoSided(U(3, 0), U(-3, 0));
    Manifold both = Sentinel();
    CollisionUtils::CollideEdgeAndPolygon(both, twoSided, At(U(0, 0)), box, xfB);
    EXPECT_EQ(both.PointCount, 2);
}

TEST(CollideEdgeAndPolygon, SeparatedBeyondTheSkinsGivesNoPoint) {
    const PolygonShape box = HalfUnitBox();
    Manifold m = Sentinel();
    CollisionUtils::CollideEdgeAndPolygon(m, Ground(), At(U(0, 0)), box, At(V(0, 32768 + 1309)));
    EXPECT_EQ(m.PointCount, 0);
    Manifold touching = Sentinel();
    CollisionUtils::CollideEdgeAndPolygon(touching, Ground(), At(U(0, 0)), box, At(V(0, 32768 + 1308)));
    EXPECT_EQ(touching.PointCount, 2);
}

// A deep box hanging over one end of a one-sided edge from (2, 0) to (0, 0):
// the polygon face facing the end is the primary axis, and the neighbouring
// edge decides whether this edge reports it.
TEST(CollideEdgeAndPolygon, NeighbourTestsAtTheEnds) {
    const PolygonShape box = HalfUnitBox();
    const FPVector2 v1 = U(2, 0), v2 = U(0, 0);
    const FPVector2 straightAfter = U(-1, 0), straightBefore = U(3, 0);
    // Centred at x = -0.25 (past Vertex2) or x = 2.25 (past Vertex1), spanning y -0.5 to 0.5.
    const Transform pastV2 = At(V(-16384, 0)), pastV1 = At(V(2 * 65536 + 16384, 0));

    struct Case {
        const char* name;
        FPVector2 vertex0, vertex3;
        Transform xfB;
        std::optional<ManifoldType> type;  // none: no point
        int pointCount;
    } cases[] = {
        // Past Vertex2 the primary normal is (-1, 0), along the edge direction.
        // Next edge turning down (convex): Cross(normal2, normal) is -edge2.X.
        {"convex next edge, cross exactly sinTol", straightBefore, V(-6554, -65208), pastV2, ManifoldType::FaceB,
         1},
        {"convex next edge, cross above sinTol", straightBefore, V(-6555, -65208), pastV2, std::nullopt, 0},
        {"straight next edge owns the corner", straightBefore, straightAfter, pastV2, std::nullopt, 0},
        {"concave next edge: edge axis instead", straightBefore, U(-1, 1), pastV2, ManifoldType::FaceA, 2},
        // Past Vertex1 the primary normal is (1, 0), against the edge direction.
        {"convex previous edge owns the corner", U(3, -1), straightAfter, pastV1, std::nullopt, 0},
        {"concave previous edge: edge axis instead", U(3, 1), straightAfter, pastV1, ManifoldType::FaceA, 2},
    };
    for (const Case& c : cases) {
        EdgeShape edge;
        edge.SetOneSided(c.vertex0, v1, v2, c.vertex3);
        Manifold m = Sentinel();
        CollisionUtils::CollideEdgeAndPolygon(m, edge, At(U(0, 0)), box, c.xfB);
        EXPECT_EQ(m.PointCount, c.pointCount) << c.name;
        if (c.type) {
            EXPECT_EQ(m.Type, *c.type) << c.name;
        } else {
            EXPECT_EQ(static_cast<int>(m.Type), 9) << c.name;
        }
        ExpectUntouchedBeyondCount(m);
    }

    // Two-sided, the same hanging box is reported on its own face.
    EdgeShape twoSided;
    twoSided.SetTwoSided(v1, v2);
    Manifold m = Sentinel();
    CollisionUtils::CollideEdgeAndPolygon(m, twoSided, At(U(0, 0)), box, pastV2);
    ASSERT_EQ(m.PointCount, 1);
    EXPECT_EQ(m.Type, ManifoldType::FaceB);
    EXPECT_EQ(m.LocalNormal, U(1, 0));               // box face 1
    EXPECT_EQ(m.LocalPoint, V(32768, -32768));        // its vertex 1
    EXPECT_EQ(m.Points[0].LocalPoint, v2);            // the edge's end, in the edge's frame
    EXPECT_EQ(m.Points[0].Id.Key(), Key(1, 1, FeatureType::Face, FeatureType::Vertex));
}

TEST(CollideEdgeAndPolygon, ConcaveNeighbourClipIds) {
    // The edge-axis clip of the concave case: the box's bottom face cut at the
    // edge's end, where the new point takes a vertex-face id.
    const PolygonShape box = HalfUnitBox();
    EdgeShape edge;
    edge.SetOneSided(U(3, 0), U(2, 0), U(0, 0), U(-1, 1));
    Manifold m = Sentinel();
    CollisionUtils::CollideEdgeAndPolygon(m, edge, At(U(0, 0)), box, At(V(-16384, 0)));
    ASSERT_EQ(m.PointCount, 2);
    EXPECT_EQ(m.Type, ManifoldType::FaceA);
    EXPECT_EQ(m.LocalNormal, U(0, 1));
    EXPECT_EQ(m.LocalPoint, U(2, 0));
    EXPECT_EQ(m.Points[0].LocalPoint, V(32768, -32768));
    EXPECT_EQ(m.Points[0].Id.Key(), Key(0, 1, FeatureType::Face, FeatureType::Vertex));
    EXPECT_EQ(m.Points[1].LocalPoint, V(16384, -32768));
    EXPECT_EQ(m.Points[1].Id.Key(), Key(1, 0, FeatureType::Vertex, FeatureType::Face));
}

TEST(CollideEdgeAndPolygon, TiltedBoxPressedIntoALongEdgeKeepsItsBottomFace) {
    // A box pressed a little into a two-sided edge, turned a little. Measured
    // against the far ends of a long edge, the box's top face can look like
    // the best polygon axis; the contact must still push the box out on the
    // side it came from.
    PolygonShape box;
    box.SetAsBox(FP::FromDecimal(0.3), FP::FromDecimal(0.3));
    for (const int length : {4, 40, 400}) {
        EdgeShape edge;
        edge.SetTwoSided(U(-length / 2, 0), U(length / 2, 0));
        for (const double along : {-0.45, 0.0, 0.28}) {
            for (const double tilt : {-0.1, -0.05, 0.02, 0.05, 0.1}) {
                for (const double depth : {0.003, 0.03}) {
                    SCOPED_TRACE(testing::Message() << length << " long, at " << along << ", tilt " << tilt << ", depth "
                                                    << depth);
                    const double reach = 0.3 * (std::cos(tilt) + std::abs(std::sin(tilt)));
                    const Transform xfB(FPVector2(FP::FromDecimal(along * length), FP::FromDecimal(reach - depth)),
                                        FP::FromDecimal(tilt));
                    Manifold m = Sentinel();
                    CollisionUtils::CollideEdgeAndPolygon(m, edge, At(U(0, 0)), box, xfB);
                    ASSERT_GE(m.PointCount, 1);
                    WorldManifold world;
                    world.Initialize(m, At(U(0, 0)), edge.Radius, xfB, box.Radius);
                    EXPECT_GT(world.Normal.Y, FP::FromDecimal(0.99)) << world.Normal.ToString();
                    for (int i = 0; i < m.PointCount; ++i) {
                        EXPECT_GT(world.Separations[i], -FP::FromDecimal(depth + 0.05));
                        EXPECT_LT(world.Points[i].Y, FP::FromDecimal(0.05));
                    }
                }
            }
        }
    }
}
