#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "tools/scenes/Scenes.h"

// Every build (GCC, Clang, sanitizers, arm64) must reproduce these hashes bit
// for bit: the running hash folds in the whole world after every step.
namespace {

struct Checkpoint {
    int step;
    std::uint64_t runningHash;
};

struct Golden {
    const char* name;
    scenes::SceneOptions options;
    std::vector<Checkpoint> checkpoints;
};

std::string Hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

} // namespace

class SceneDeterminism : public testing::TestWithParam<Golden> {};

TEST_P(SceneDeterminism, RunningHashMatchesGolden) {
    const Golden& golden = GetParam();
    auto world = scenes::BuildScene(golden.options);
    std::uint64_t running = 0;
    std::size_t next = 0;
    const int last = golden.checkpoints.back().step;
    for (int step = 1; step <= last; ++step) {
        scenes::StepScene(*world);
        running = scenes::CombineHash(running, scenes::HashWorld(*world));
        if (next < golden.checkpoints.size() && golden.checkpoints[next].step == step) {
            EXPECT_EQ(Hex(running), Hex(golden.checkpoints[next].runningHash)) << golden.name << " at step " << step;
            ++next;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneDeterminism,
    testing::Values(
        Golden{"pyramid", {scenes::SceneKind::Pyramid, 10},
               {{1, 0x1e40d0a0456e0acfull}, {10, 0x6f1f6ed580ca4846ull}, {60, 0xd26b07b187c5a051ull}, {300, 0xa72f31e2a45faf0cull}}},
        Golden{"pile", {scenes::SceneKind::Pile, 120}, {{1, 0x3d715454f4cc69afull}, {10, 0x414cff3c696d8c51ull}, {60, 0x69f49695b580de16ull}, {300, 0x1ee17bbb2a409dbeull}}},
        Golden{"bullets", {scenes::SceneKind::Bullets, 24}, {{1, 0xfb480d97db178129ull}, {10, 0xb373a673852124edull}, {60, 0xcef90146589ac065ull}, {300, 0xeebcc449fe274bb4ull}}},
        Golden{"joints", {scenes::SceneKind::Joints, 12}, {{1, 0x283270acdb62dad8ull}, {10, 0xa55440bc399e1d86ull}, {60, 0xf708b0a472b64526ull}, {300, 0xd383241ffe1a45faull}}}),
    [](const testing::TestParamInfo<Golden>& param) { return std::string(param.param.name); });
