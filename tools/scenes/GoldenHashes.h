#pragma once
// Golden per-step hashes of the reference scenes. Every build (compiler,
// target, optimisation level, sanitizers) must reproduce them bit for bit.
// Each scene keeps its own text file, one line per step:
//   # comment lines
//   <step> <running hash, 16 lower-case hex digits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/scenes/Scenes.h"

namespace scenes {

// Steps recorded and checked for every scene.
constexpr int GoldenSteps = 300;

// The checked scenes with their sizes, in file order.
std::span<const SceneOptions> GoldenScenes();

// Running hash (CombineHash over SceneRun::StateHash) after steps 1 to `steps`.
std::vector<std::uint64_t> RecordRunningHashes(const SceneOptions& options, int steps);

std::string FormatGolden(const SceneOptions& options, std::span<const std::uint64_t> hashes);
// Exactly steps 1 to `steps` in order; anything else raises
// corelib::ArgumentException naming `source` and the line.
std::vector<std::uint64_t> ParseGolden(std::string_view text, int steps, const std::string& source);

struct GoldenMismatch {
    int Step;
    std::uint64_t Expected;
    std::uint64_t Actual;
};

// Runs the scene and stops at the first step whose running hash is not the
// golden one; empty when every step agrees.
std::optional<GoldenMismatch> FindFirstMismatch(const SceneOptions& options, std::span<const std::uint64_t> golden);

// dir/<scene name>.txt
std::string GoldenPath(const std::string& dir, SceneKind kind);
// Reads and parses the scene's file; a missing file raises corelib::InvalidOperationException.
std::vector<std::uint64_t> LoadGolden(const std::string& dir, const SceneOptions& options);
// Records GoldenSteps steps and writes the scene's file.
void SaveGolden(const std::string& dir, const SceneOptions& options);

// The build being checked, from VIREO_STAGE (set by scripts/test).
std::string StageName();
std::string DescribeMismatch(const std::string& stage, const SceneOptions& options, const GoldenMismatch& mismatch);

} // namespace scenes
