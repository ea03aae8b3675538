/*
 * Checks the contact manifolds that CollidePolygons builds for pairs of equal boxes, and the
 * FindMaxSeparation search for the face with the largest separation. Each CollidePolygons call
 * starts from a Sentinel manifold, so entries the collision leaves alone can be told from those it
 * writes. Results are read directly, as local points and ids, or through WorldManifold, which
 * yields a world normal and separations with the radii taken off. Coordinates are fixed-point with
 * 16 fraction bits, so unrotated poses are compared to the last bit and rotated ones with a small
 * raw slack.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "ManifoldFixtures.h"
#include "physics/collision/CollisionUtils.h"
#include "physics/collision/PolygonShape.h"
#include "physics/collision/WorldManifold.h"
#include "physics/common/MathUtils.h"

using namespace physics;
using namespace manifold_test;

namespace {

using FeatureType = ContactFeature::FeatureType;

// Sum of both boxes' radii in raw units, about 0.02. World separations have it subtracted, so
// cores that overlap by 655 read as -655 - 1308 = -1963.
constexpr std::int64_t TotalRadius = 1308;
constexpr std::int64_t QuarterPi = 51471;  // 45 degrees

PolygonShape Box(FP hx, FP hy) {
    PolygonShape box;
    box.SetAsBox(hx, hy);
    return box;
}

// Packs the four id fields into one integer for comparison. The arguments are in A, B order
// whichever polygon owns the reference face.
std::uint32_t Key(int indexA, int indexB, FeatureType typeA, FeatureType typeB) {
    return ContactId(ContactFeature(static_cast<std::uint8_t>(indexA), static_cast<std::uint8_t>(indexB), typeA,
                                    typeB))
        .Key();
}

bool Near(FP a, FP b, std::int64_t tolerance) { return std::llabs(a.RawValue - b.RawValue) <= tolerance; }

} // namespace

// A unit box at the origin against a second one, in several poses.
TEST(CollidePolygons, ConfigurationTable) {
    const PolygonShape box = Box(FP(1), FP(1));
    const FP gap = Raw(655);  // B sinks this far into A
    const Rotation tilt(Raw(19660));
    const Rotation diamond(Raw(QuarterPi));
    // Distance from a unit box's centre to its corner. Turned by 45 degrees, the box points a
    // corner straight down, so a centre at height 1 + sqrt(2) - gap puts that corner gap below a
    // top face at height 1.
    const FP diamondHeight = FPMath::Sqrt(FP(2));

    // In the first case B's vertices 0 and 1 both lie on A's face 2 and name the ids. Shifted by
    // half a unit, B spans -0.5 to 1.5 in X, so its right end is cut at A's side x = 1, and the
    // second id becomes A's vertex 2 against B's face 0.
    struct Case {
        const char* name;
        Transform xfA, xfB;
        int pointCount;
        ManifoldType type;
        FPVector2 worldNormal;
        FP separation;           // of every point, in the world manifold
        std::int64_t tolerance;  // raw slack for rotated poses
        std::array<std::uint32_t, 2> keys;  // point ids (checked in the exact cases only)
    } cases[] = {
        {"face on face", At(U(0, 0)), At(FPVector2(FP::Zero, FP(2) - gap)), 2, ManifoldType::FaceA, U(0, 1),
         Raw(-655 - TotalRadius), 0,
         {Key(2, 0, FeatureType::Face, FeatureType::Vertex), Key(2, 1, FeatureType::Face, FeatureType::Vertex)}},
        {"face on face, shifted sideways: side planes clip", At(U(0, 0)),
         At(FPVector2(Raw(32768), FP(2) - gap)), 2, ManifoldType::FaceA, U(0, 1), Raw(-655 - TotalRadius), 0,
         {Key(2, 0, FeatureType::Face, FeatureType::Vertex), Key(2, 0, FeatureType::Vertex, FeatureType::Face)}},
        {"touching at exactly the summed radii", At(U(0, 0)), At(FPVector2(FP::Zero, FP(2) + Raw(TotalRadius))),
         2, ManifoldType::FaceA, U(0, 1), FP::Zero, 0,
         {Key(2, 0, FeatureType::Face, FeatureType::Vertex), Key(2, 1, FeatureType::Face, FeatureType::Vertex)}},
        {"corner of B on A's face", At(U(0, 0)),
         Transform(FPVector2(FP::Zero, FP(1) + diamondHeight - gap), diamond), 1, ManifoldType::FaceA, U(0, 1),
         Raw(-655 - TotalRadius), 8, {}},
        {"corner of A on B's face: flipped", Transform(FPVector2(FP::Zero, FP(1) + diamondHeight - gap), diamond),
         At(U(0, 0)), 1, ManifoldType::FaceB, U(0, -1), Raw(-655 - TotalRadius), 8, {}},
        {"rotated face on face", Transform(U(3, -1), tilt),
         Transform(U(3, -1) + MathUtils::Mul(tilt, FPVector2(FP::Zero, FP(2) - gap)), tilt), 2,
         ManifoldType::FaceA, MathUtils::Mul(tilt, U(0, 1)), Raw(-655 - TotalRadius), 8, {}},
    };
    for (const Case& c : cases) {
        Manifold m = Sentinel();
        CollisionUtils::CollidePolygons(m, box, c.xfA, box, c.xfB);
        ASSERT_EQ(m.PointCount, c.pointCount) << c.name;
        EXPECT_EQ(m.Type, c.type) << c.name;
        ExpectUntouchedBeyondCount(m);

        WorldManifold wm;
        // The world normal runs from A to B even when B owns the reference face. In the flipped
        // case B's own normal is (0, 1), but A lies above B, so (0, -1) is expected.
        wm.Initialize(m, c.xfA, box.Radius, c.xfB, box.Radius);
        EXPECT_TRUE(Near(wm.Normal.X, c.worldNormal.X, c.tolerance)) << c.name << " " << wm.Normal.ToString();
        EXPECT_TRUE(Near(wm.Normal.Y, c.worldNormal.Y, c.tolerance)) << c.name << " " << wm.Normal.ToString();
        for (int i = 0; i < m.PointCount; ++i) {
            EXPECT_TRUE(Near(wm.Separations[i], c.separation, c.tolerance))
                << c.name << " point " << i << ": " << wm.Separations[i].RawValue;
        }
        // The tolerance test is part of the loop condition, so the rotated cases, whose keys are
        // left empty, compare no ids.
        for (int i = 0; c.tolerance == 0 && i < m.PointCount; ++i) {
            EXPECT_EQ(m.Points[i].Id.Key(), c.keys[static_cast<std::size_t>(i)]) << c.name << " point " << i;
        }
    }
}

TEST(CollidePolygons, FaceOnFaceIdsAndLocalPoints) {
    const PolygonShape box = Box(FP(1), FP(1));
    Manifold m = Sentinel();
    CollisionUtils::CollidePolygons(m, box, At(U(0, 0)), box, At(FPVector2(FP::Zero, FP(2) - Raw(655))));
    ASSERT_EQ(m.PointCount, 2);
    // A's top face is the reference (equal separations keep A); B's bottom
    // face is incident.
    EXPECT_EQ(m.Type, ManifoldType::FaceA);
    // With A as reference, the normal and LocalPoint are in A's frame, and LocalPoint is the
    // middle of the face. The points below are in the frame of the incident polygon B, hence Y =
    // -1 for its bottom corners.
    EXPECT_EQ(m.LocalNormal, U(0, 1));
    EXPECT_EQ(m.LocalPoint, U(0, 1));
    EXPECT_EQ(m.Points[0].LocalPoint, U(-1, -1));
    EXPECT_EQ(m.Points[1].LocalPoint, U(1, -1));
    EXPECT_EQ(m.Points[0].Id.Key(), Key(2, 0, FeatureType::Face, FeatureType::Vertex));
    EXPECT_EQ(m.Points[1].Id.Key(), Key(2, 1, FeatureType::Face, FeatureType::Vertex));
    ExpectUntouchedBeyondCount(m);
}

TEST(CollidePolygons, FlippedIdsDescribePolygonAOnTheASide) {
    const PolygonShape box = Box(FP(1), FP(1));
    const Transform diamond(FPVector2(FP::Zero, FP(1) + FPMath::Sqrt(FP(2)) - Raw(655)), Rotation(Raw(QuarterPi)));
    Manifold m = Sentinel();
    CollisionUtils::CollidePolygons(m, box, diamond, box, At(U(0, 0)));
    // Only the lowest corner of A is near B. The other end of A's incident edge is about a unit
    // higher, far beyond the summed radii, so it gives no point.
    ASSERT_EQ(m.PointCount, 1);
    EXPECT_EQ(m.Type, ManifoldType::FaceB);
    EXPECT_EQ(m.LocalNormal, U(0, 1));  // B's top face, in B's frame
    EXPECT_EQ(m.LocalPoint, U(0, 1));
    // A's lowest vertex (0) against B's face 2.
    EXPECT_EQ(m.Points[0].Id.ContactFeature, ContactFeature(0, 2, FeatureType::Vertex, FeatureType::Face));
    // The point is kept in A's frame, where this corner is (-1, -1). Rounding in the 45 degree
    // rotation accounts for the two raw units of slack.
    EXPECT_TRUE(Near(m.Points[0].LocalPoint.X, FP(-1), 2));
    EXPECT_TRUE(Near(m.Points[0].LocalPoint.Y, FP(-1), 2));
}

TEST(CollidePolygons, SeparationOneRawBeyondTheRadiiEndsEarly) {
    const PolygonShape box = Box(FP(1), FP(1));
    Manifold m = Sentinel();
    // One raw unit farther than the touching case of the table, which still gives two points at
    // separation zero. The limit itself therefore counts as contact.
    CollisionUtils::CollidePolygons(m, box, At(U(0, 0)), box, At(FPVector2(FP::Zero, FP(2) + Raw(TotalRadius + 1))));
    EXPECT_EQ(m.PointCount, 0);
    EXPECT_EQ(static_cast<int>(m.Type), 9);  // left before the reference face was chosen
    ExpectUntouchedBeyondCount(m);
}

TEST(CollidePolygons, BBecomesTheReferenceOnlyWhenDeeperByMoreThanTheTolerance) {
    // A slightly tilted under an upright B: B's face separation exceeds A's
    // by 32 raw at the first angle and by 33 at the second.
    const PolygonShape box = Box(FP(1), FP(1));
    // B's centre is 12 raw units short of 2 above A. The two separations then differ by about the
    // angle squared: 1462 * 1462 / 65536 = 32.6 raw, which rounding turns into 32 or 33.
    const Transform xfB = At(V(0, 131060));
    struct Case {
        std::int64_t angle;
        std::int64_t difference;
        ManifoldType type;
    } cases[] = {{1462, 32, ManifoldType::FaceA}, {1463, 33, ManifoldType::FaceB}};
    for (const Case& c : cases) {
        const Transform xfA(FPVector2::Zero, Raw(c.angle));
        int edgeA = 0, edgeB = 0;
        // The first polygon supplies the faces and the second the corners, so swapping the
        // arguments measures B's faces against A.
        const FP separationA = CollisionUtils::FindMaxSeparation(edgeA, box, xfA, box, xfB);
        const FP separationB = CollisionUtils::FindMaxSeparation(edgeB, box, xfB, box, xfA);
        ASSERT_EQ((separationB - separationA).RawValue, c.difference) << c.angle;

        Manifold m = Sentinel();
        CollisionUtils::CollidePolygons(m, box, xfA, box, xfB);
        EXPECT_EQ(m.Type, c.type) << c.angle;
        // Across a face 2 units wide the tilt makes a height difference of about 2 * 1462 = 2924
        // raw, more than the radii of 1308.
        EXPECT_EQ(m.PointCount, 1) << c.angle;  // the tilt lifts one corner beyond the skins
    }
}

TEST(FindMaxSeparation, FirstFaceWinsTies) {
    const PolygonShape box = Box(FP(1), FP(1));
    int edge = -1;
    // Centred on each other: every face separates by -2; face 0 is first.
    EXPECT_EQ(CollisionUtils::FindMaxSeparation(edge, box, At(U(0, 0)), box, At(U(0, 0))), FP(-2));
    EXPECT_EQ(edge, 0);
    // With B three units to the right, face 1 separates by 3 - 1 - 1 = 1, while the other faces
    // stay negative.
    EXPECT_EQ(CollisionUtils::FindMaxSeparation(edge, box, At(U(0, 0)), box, At(U(3, 0))), FP(1));
    EXPECT_EQ(edge, 1);
}
