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
               {{1, 0xf75770f6150cc990ull}, {10, 0xde439973de7390c1ull}, {60, 0x8e6d8f7219eb9a15ull}, {300, 0x5c77d1d089b839faull}}},
        Golden{"pile", {scenes::SceneKind::Pile, 120}, {{1, 0x3d715454f4cc69afull}, {10, 0x414cff3c696d8c51ull}, {60, 0x08d0544d37b4b168ull}, {300, 0x06d07ff3e225af4eull}}},
        Golden{"bullets", {scenes::SceneKind::Bullets, 24}, {{1, 0x8fad88e394e52906ull}, {10, 0xee3427fee31a360full}, {60, 0xd8b1ad2df2844cfbull}, {300, 0x790e106769ffe725ull}}},
        Golden{"joints", {scenes::SceneKind::Joints, 12}, {{1, 0x64a27989dcfaba5dull}, {10, 0xbde96387fb754cd0ull}, {60, 0x39fd41e23b0b41bdull}, {300, 0x18803139763eb24cull}}}),
    [](const testing::TestParamInfo<Golden>& param) { return std::string(param.param.name); });
