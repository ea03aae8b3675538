#include <gtest/gtest.h>

#include "physics/dynamics/Body.h"
#include "tools/scenes/Scenes.h"

// The bullets scene is only a fair determinism check of the continuous phase
// if its projectiles really are caught: none may end a step past the walls.
TEST(BulletsScene, NoBodyEverEndsAStepBeyondTheWalls) {
    auto world = scenes::BuildBullets(24);
    const physics::FP limit(20);
    const physics::FP wallTop(100);  // above it a deflected shot may fly over a wall
    for (int step = 1; step <= 300; ++step) {
        scenes::StepScene(*world);
        for (auto* node = world->BodyList().First(); node != nullptr; node = node->Next()) {
            const physics::Body* body = node->Value();
            if (body->BodyType() == physics::BodyType::StaticBody) continue;
            const physics::FPVector2 p = body->GetPosition();
            if (p.Y < wallTop) {
                ASSERT_LT(physics::FPMath::Abs(p.X), limit) << "step " << step;
            }
            ASSERT_GT(p.Y, physics::FP::Zero) << "step " << step;
        }
    }
}
