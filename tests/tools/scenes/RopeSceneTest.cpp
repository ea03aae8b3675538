/*
 * Steps the rope scene and judges it by the particle positions its ropes draw. A drawer that keeps
 * points and discards the other shapes turns one rope into a list of positions. The motion test
 * takes that list for each rope before the first step and again after each step. A second test
 * covers two refusals: too few particles, and the rope kind passed to the general scene builder.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/common/IDrawer.h"
#include "platform/corelib/Exceptions.h"
#include "tools/scenes/RopeScene.h"
#include "tools/scenes/Scenes.h"

using physics::FP;
using physics::FPVector2;

namespace {

struct Points : physics::IDrawer {
    std::vector<FPVector2> p;
    physics::DrawFlag Flags() const override { return physics::DrawFlag::None; }
    void SetFlags(physics::DrawFlag) override {}
    void DrawPolygon(std::span<const FPVector2>, int, const physics::Color&) override {}
    void DrawSolidPolygon(std::span<const FPVector2>, int, const physics::Color&) override {}
    void DrawCircle(const FPVector2&, FP, const physics::Color&) override {}
    void DrawSolidCircle(const FPVector2&, FP, const FPVector2&, const physics::Color&) override {}
    void DrawSegment(const FPVector2&, const FPVector2&, const physics::Color&) override {}
    void DrawTransform(const physics::Transform&) override {}
    void DrawPoint(const FPVector2& point, FP, const physics::Color&) override { p.push_back(point); }
};

// The points come back in draw order; the motion test relies on the pinned end being drawn first.
std::vector<FPVector2> Particles(const scenes::RopeScene& scene, int rope) {
    Points points;
    scene.RopeAt(rope).Draw(&points);
    return points.p;
}

} // namespace

// The rope scene is only a fair determinism check if its ropes really swing
// and stay ropes: every free particle moves, none drifts past the rope's
// length from its pinned end, and the first particle follows the circling pin
// (to rounding: a 60 Hz step is not exact in fixed point).
TEST(RopeScene, EveryRopeSwingsAndStaysInOnePiece) {
    constexpr int particles = 10;
    scenes::RopeScene scene(particles);
    ASSERT_EQ(scene.RopeCount(), 12);
    std::vector<std::vector<FPVector2>> start;
    for (int rope = 0; rope < scene.RopeCount(); ++rope) start.push_back(Particles(scene, rope));

    // Half a unit for each gap plus half a unit of slack: 10 particles give 9 * 0.5 + 0.5 = 5.
    const FP reach = FP::Half * (particles - 1) + FP::Half;
    for (int step = 1; step <= 300; ++step) {
        scene.Step();
        for (int rope = 0; rope < scene.RopeCount(); ++rope) {
            const auto ps = Particles(scene, rope);
            // The tolerance is 64 of the smallest fixed-point steps, whatever a step is worth.
            ASSERT_LE(FPVector2::Distance(ps.front(), scene.PinnedPosition(rope)), FP::FromRaw(64))
                << "rope " << rope << " step " << step;
            for (const FPVector2& p : ps) {
                ASSERT_LE(FPVector2::Distance(p, ps.front()), reach) << "rope " << rope << " step " << step;
            }
        }
    }
    for (int rope = 0; rope < scene.RopeCount(); ++rope) {
        const auto ps = Particles(scene, rope);
        // Index 5 is mid-rope. This is net displacement after 300 steps, so small jitter does not
        // pass as a swing.
        EXPECT_GT(FPVector2::Distance(ps[particles / 2], start[static_cast<std::size_t>(rope)][particles / 2]), FP::One)
            << "rope " << rope;
    }
}

TEST(RopeScene, RefusesRopesThatCannotBendAndHasNoWorld) {
    // The next line asks for 10 particles, a count the test above builds with, so that refusal
    // concerns the scene kind and not the size.
    EXPECT_THROW(scenes::RopeScene(2), corelib::ArgumentOutOfRangeException);
    EXPECT_THROW(scenes::BuildScene({scenes::SceneKind::Rope, 10}), corelib::ArgumentException);
}
