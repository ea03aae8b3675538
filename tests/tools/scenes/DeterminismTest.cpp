#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "physics/dynamics/ContactPositionConstraint.h"
#include "physics/dynamics/ContactVelocityConstraint.h"
#include "platform/corelib/ArrayPool.h"
#include "tools/scenes/GoldenHashes.h"

namespace scenes {
// Names the scene in test listings instead of its bytes.
void PrintTo(const SceneOptions& options, std::ostream* out) { *out << SceneName(options.Kind) << " " << options.Size; }
} // namespace scenes

// Every build (compilers, targets, optimisation levels, sanitizers) must
// reproduce the recorded running hash of every scene after every step.
class SceneDeterminism : public testing::TestWithParam<scenes::SceneOptions> {};

TEST_P(SceneDeterminism, EveryStepMatchesTheGoldenHashes) {
    const scenes::SceneOptions& options = GetParam();
    const auto golden = scenes::LoadGolden(VIREO_GOLDEN_DIR, options);
    const auto mismatch = scenes::FindFirstMismatch(options, golden);
    if (mismatch) ADD_FAILURE() << scenes::DescribeMismatch(scenes::StageName(), options, *mismatch);
}

namespace {
// Leaves arrays of every size a scene's islands rent in the shared pool, every
// byte set to pattern: the contact solver does not clear its records between
// islands, so each field it reads must be written for the island at hand.
template <typename T>
void LeaveGarbageInPool(unsigned char pattern) {
    auto& pool = corelib::ArrayPool<T>::Shared();
    std::vector<std::span<T>> rented;
    for (int length = 16; length <= 16384; length *= 2) {
        for (int copy = 0; copy < 2; ++copy) rented.push_back(pool.Rent(length));
    }
    for (std::span<T> array : rented) {
        std::memset(static_cast<void*>(array.data()), pattern, array.size_bytes());
        pool.Return(array);
    }
}
} // namespace

TEST_P(SceneDeterminism, EveryStepMatchesTheGoldenHashesWithGarbageInTheSolverPools) {
    const scenes::SceneOptions& options = GetParam();
    LeaveGarbageInPool<physics::ContactVelocityConstraint>(0xA5);
    LeaveGarbageInPool<physics::ContactPositionConstraint>(0x5B);
    const auto golden = scenes::LoadGolden(VIREO_GOLDEN_DIR, options);
    const auto mismatch = scenes::FindFirstMismatch(options, golden);
    if (mismatch) ADD_FAILURE() << scenes::DescribeMismatch(scenes::StageName(), options, *mismatch);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneDeterminism, testing::ValuesIn(scenes::GoldenScenes()),
                         [](const testing::TestParamInfo<scenes::SceneOptions>& param) {
                             return std::string(scenes::SceneName(param.param.Kind));
                         });
