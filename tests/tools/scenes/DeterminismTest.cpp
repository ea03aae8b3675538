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
               {{1, 0x6197c4fc72190f53ull}, {10, 0xee40e6cb218b8a26ull}, {60, 0x1c5ec056f12dc6d4ull}, {300, 0xadc863501c732b6dull}}},
        Golden{"pile", {scenes::SceneKind::Pile, 120}, {{1, 0x3d715454f4cc69afull}, {10, 0x414cff3c696d8c51ull}, {60, 0x01bb466a8f6aa33cull}, {300, 0x419cdd6fbd86ce19ull}}},
        Golden{"bullets", {scenes::SceneKind::Bullets, 24}, {{1, 0xd24f3ed56a825fe7ull}, {10, 0x4fea0d50c957b5adull}, {60, 0x78ea81ae889b8c9eull}, {300, 0x3fd25d4884177a0eull}}},
        Golden{"joints", {scenes::SceneKind::Joints, 12}, {{1, 0x9c40afca3451430dull}, {10, 0x6c37e712b76dbe86ull}, {60, 0xffdab590e9c835d5ull}, {300, 0x5edce07e9d097e0cull}}}),
    [](const testing::TestParamInfo<Golden>& param) { return std::string(param.param.name); });
