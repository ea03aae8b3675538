/*
 * Checks the manifolds built for a circle against another circle, a box and an edge, at exact
 * fixed-point values. Each case starts from a sentinel manifold, runs one collision function and
 * then compares the type, local normal, local point, contact point and key, or expects no contact.
 * Circle positions are given in the frame of the other shape and carried into the world through
 * its rotated transform, so a function that mixes up the frames fails. The long-edge test guards
 * the projection against overflow.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ManifoldFixtures.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/common/MathUtils.h"

using namespace physics;
using namespace manifold_test;

namespace {

// The sine comes first. With sine 1 and cosine 0 a rotation only swaps and negates coordinates, so
// expected values can be compared exactly.
const Rotation QuarterTurn(FP::One, FP::Zero);

CircleShape Circle(FP radius, FPVector2 position = FPVector2::Zero) {
    CircleShape c;
    c.Radius = radius;
    c.Position = position;
    return c;
}

// Takes a manifold that began as Sentinel(). The odd type and coordinates are its starting values,
// so finding them again shows that the collision function set the count to zero and left the rest
// alone.
void ExpectNoContact(const Manifold& m) {
    EXPECT_EQ(m.PointCount, 0);
    // Nothing else is written on the way out.
    EXPECT_EQ(static_cast<int>(m.Type), 9);
    EXPECT_EQ(m.LocalPoint, V(666, 666));
    EXPECT_EQ(m.LocalNormal, V(555, 555));
    ExpectUntouchedBeyondCount(m);
}

} // namespace

TEST(CollideCircles, ExactlyTouchingCirclesMakeOnePoint) {
    // Centres (0, 0) and (1, 0) in the world, each circle off its body origin.
    const CircleShape a = Circle(Raw(32768), U(1, 0));
    const CircleShape b = Circle(Raw(32768), U(0, 1));
    const Transform xfA = At(U(-1, 0));
    const Transform xfB(U(2, 0), QuarterTurn);  // carries (0, 1) to (-1, 0), then to (1, 0)

    Manifold m = Sentinel();
    CollisionUtils::CollideCircles(m, a, xfA, b, xfB);
    ASSERT_EQ(m.PointCount, 1);
    EXPECT_EQ(m.Type, ManifoldType::Circles);
    EXPECT_EQ(m.LocalPoint, U(1, 0));
    // A circle manifold stores only the two centres, each in its own body's frame. The normal
    // depends on where the bodies are, so it stays zero here.
    EXPECT_EQ(m.LocalNormal, FPVector2::Zero);
    EXPECT_EQ(m.Points[0].LocalPoint, U(0, 1));
    EXPECT_EQ(m.Points[0].Id.Key(), 0u);
    ExpectUntouchedBeyondCount(m);

    // One raw unit further apart: no contact.
    Manifold apart = Sentinel();
    CollisionUtils::CollideCircles(apart, a, xfA, b, At(V(2 * 65536 + 1, 0)));
    ExpectNoContact(apart);
}

TEST(CollidePolygonAndCircle, RegionsOfABox) {
    PolygonShape box;
    box.SetAsBox(FP(1), FP(1));
    const CircleShape circle = Circle(Raw(32768), V(16384, -16384));
    const Transform xfA(U(10, 0), QuarterTurn);

    // Inside the box the face with the largest separation wins: at (0.25, 0) the right face has
    // -0.75 and the others -1 or less. Ties go to the earlier face. At about (1.4, 1.4) the centre
    // is only 0.4 beyond each face, which a face test alone would accept, but it is 0.57 from the
    // corner and so out of reach of the 0.5 radius.
    struct Case {
        const char* name;
        FPVector2 centre;  // in the box's frame
        std::optional<FPVector2> localNormal;  // none: no contact
        FPVector2 localPoint;
    } cases[] = {
        {"centre inside: deepest face", V(16384, 0), U(1, 0), U(1, 0)},
        {"centre at the middle: first of equal faces", U(0, 0), U(0, -1), U(0, -1)},
        {"vertex region", V(81920, 81920), FPVector2::Normalize(V(16384, 16384)), U(1, 1)},
        {"centre on a vertex: face branch", U(1, 1), U(1, 0), U(1, 0)},
        {"on the face's extension line: vertex region", V(81920, 65536), U(1, 0), U(1, 1)},
        {"face region", V(81920, 0), U(1, 0), U(1, 0)},
        {"beyond a face", V(65536 + 34078, 0), std::nullopt, {}},
        {"beyond a vertex", V(91750, 91750), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Subtracting the circle's own offset puts its world centre on c.centre, while the body
        // origin lies elsewhere. Code that used the body origin as the centre would land in the
        // wrong region.
        const Transform xfB = At(MathUtils::Mul(xfA, c.centre) - circle.Position);
        Manifold m = Sentinel();
        CollisionUtils::CollidePolygonAndCircle(m, box, xfA, circle, xfB);
        if (!c.localNormal) {
            ExpectNoContact(m);
            continue;
        }
        ASSERT_EQ(m.PointCount, 1) << c.name;
        EXPECT_EQ(m.Type, ManifoldType::FaceA) << c.name;
        EXPECT_EQ(m.LocalNormal, *c.localNormal) << c.name;
        EXPECT_EQ(m.LocalPoint, c.localPoint) << c.name;
        EXPECT_EQ(m.Points[0].LocalPoint, circle.Position) << c.name;
        EXPECT_EQ(m.Points[0].Id.Key(), 0u) << c.name;
        ExpectUntouchedBeyondCount(m);
    }
}

TEST(CollideEdgeAndCircle, RegionsAndNeighbours) {
    const CircleShape circle = Circle(Raw(32768));
    const FPVector2 A = U(0, 0), B = U(2, 0);

    // Ghost vertices decide who owns a corner. With vertex0 at (-2, 0) the previous edge runs
    // straight into A, and a centre at (-0.25, -0.25) projects onto that edge, so this one reports
    // nothing and the contact is not doubled. With vertex0 at (0, 2) the same centre lies past the
    // end of the previous edge, so this edge keeps the contact. The key tells the regions apart: 0
    // for A, 1 for B and 65536 for the face.
    enum class Kind { TwoSided, OneSided };
    struct Case {
        const char* name;
        Kind kind;
        FPVector2 vertex0, vertex3;
        FPVector2 centre;
        std::optional<ManifoldType> type;  // none: no contact
        FPVector2 localNormal, localPoint;
        std::uint32_t key;
    } cases[] = {
        {"above a two-sided edge: normal flipped toward the circle", Kind::TwoSided, {}, {}, V(65536, 16384),
         ManifoldType::FaceA, U(0, 1), A, 65536},
        {"above a one-sided edge: behind it", Kind::OneSided, U(-2, 0), U(4, 0), V(65536, 16384), std::nullopt,
         {}, {}, 0},
        {"below a one-sided edge: its front", Kind::OneSided, U(-2, 0), U(4, 0), V(65536, -16384),
         ManifoldType::FaceA, U(0, -1), A, 65536},
        {"region A", Kind::TwoSided, {}, {}, V(-16384, -16384), ManifoldType::Circles, FPVector2::Zero, A, 0},
        {"region A owned by the previous edge", Kind::OneSided, U(-2, 0), U(4, 0), V(-16384, -16384),
         std::nullopt, {}, {}, 0},
        {"region A at a corner", Kind::OneSided, U(0, 2), U(4, 0), V(-16384, -16384), ManifoldType::Circles,
         FPVector2::Zero, A, 0},
        {"region B", Kind::TwoSided, {}, {}, V(2 * 65536 + 16384, -16384), ManifoldType::Circles,
         FPVector2::Zero, B, 1},
        {"region B owned by the next edge", Kind::OneSided, U(-2, 0), U(4, 0), V(2 * 65536 + 16384, -16384),
         std::nullopt, {}, {}, 0},
        {"too far from the face", Kind::TwoSided, {}, {}, V(65536, -39322), std::nullopt, {}, {}, 0},
        {"too far from vertex A", Kind::TwoSided, {}, {}, V(-32768, -32768), std::nullopt, {}, {}, 0},
    };
    for (const Case& c : cases) {
        EdgeShape edge;
        if (c.kind == Kind::OneSided) {
            edge.SetOneSided(c.vertex0, A, B, c.vertex3);
        } else {
            edge.SetTwoSided(A, B);
        }
        // The edge sits on a rotated body; the circle is placed in the world.
        const Transform xfA(U(-3, 1), QuarterTurn);
        const Transform xfB = At(MathUtils::Mul(xfA, c.centre));
        Manifold m = Sentinel();
        CollisionUtils::CollideEdgeAndCircle(m, edge, xfA, circle, xfB);
        if (!c.type) {
            ExpectNoContact(m);
            continue;
        }
        ASSERT_EQ(m.PointCount, 1) << c.name;
        EXPECT_EQ(m.Type, *c.type) << c.name;
        EXPECT_EQ(m.LocalNormal, c.localNormal) << c.name;
        EXPECT_EQ(m.LocalPoint, c.localPoint) << c.name;
        EXPECT_EQ(m.Points[0].LocalPoint, circle.Position) << c.name;
        EXPECT_EQ(m.Points[0].Id.Key(), c.key) << c.name;
        ExpectUntouchedBeyondCount(m);
    }
}

TEST(CollideEdgeAndCircle, LongEdgesKeepTheFacePoint) {
    // The projection onto a long edge must not wrap: a circle resting just on
    // the face gets its face point, and one lifted clear of it gets none.
    struct Case {
        FPVector2 a, b;
        FPVector2 at;  // along the edge, as a point of it
        FPVector2 up;  // unit normal on the circle's side
    };
    const FP r = Raw(32768);
    // In the first case the dot product along the edge is 1500 * 1125 = 1687500. Scaling the end
    // point by it multiplies by 1500 again, which in raw terms is about 1.09e19, past the signed
    // 64-bit limit of about 9.22e18, so a plain 64-bit product would wrap.
    const Case cases[] = {
        {U(0, 0), U(1500, 0), U(1125, 0), U(0, 1)},
        {U(-2500, 0), U(2500, 0), U(2000, 0), U(0, 1)},
        {U(0, 0), U(20000, 0), U(19000, 0), U(0, 1)},
        {U(0, 3000), U(0, -3000), U(0, -2900), U(-1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b.X.ToString() << " at " << c.at.X.ToString());
        EdgeShape edge;
        edge.SetTwoSided(c.a, c.b);
        const CircleShape circle = Circle(r);
        const Transform xfA = At(FPVector2::Zero);
        for (const bool touching : {true, false}) {
            // The radius is 0.5, so a lift of 0.45 overlaps the face by 0.05, while 0.6 leaves a
            // gap.
            const FP lift = touching ? FP::FromDecimal(0.45) : FP::FromDecimal(0.6);
            Manifold m = Sentinel();
            CollisionUtils::CollideEdgeAndCircle(m, edge, xfA, circle, At(c.at + FPVector2(c.up.X * lift, c.up.Y * lift)));
            if (!touching) {
                EXPECT_EQ(m.PointCount, 0);
                continue;
            }
            ASSERT_EQ(m.PointCount, 1);
            EXPECT_EQ(m.Type, ManifoldType::FaceA);
            EXPECT_EQ(m.LocalNormal, c.up);
        }
    }
}
