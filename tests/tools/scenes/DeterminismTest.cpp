#include <gtest/gtest.h>

#include <ostream>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Scenes, SceneDeterminism, testing::ValuesIn(scenes::GoldenScenes()),
                         [](const testing::TestParamInfo<scenes::SceneOptions>& param) {
                             return std::string(scenes::SceneName(param.param.Kind));
                         });
