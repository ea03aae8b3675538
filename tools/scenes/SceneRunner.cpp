// Runs a reference scene and prints its progress and final state hash, or
// records or checks the golden per-step hashes of every reference scene.
//   scene_runner [--scene pyramid|pile|bullets|joints|rope|container] [--steps N] [--size N] [--sleep on|off]
//   scene_runner --record DIR    writes DIR/<scene>.txt for every scene
//   scene_runner --check DIR     fails on the first step of a scene that differs
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/corelib/Stopwatch.h"
#include "tools/scenes/GoldenHashes.h"
#include "tools/scenes/SceneRun.h"

namespace {

// Returns 2 so that main can return the call directly and a wrong command line differs from a
// failed check or an exception, which give 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: scene_runner [--scene pyramid|pile|bullets|joints|rope|container] [--steps N] [--size N]\n"
                 "                    [--sleep on|off]\n"
                 "       scene_runner --record DIR | --check DIR\n");
    return 2;
}

// Accepts whole numbers from 1 to 1000000 and leaves value alone otherwise. Text with no digits
// fails on end == text, and "12x" on the character left over. A number too large for long is
// clamped by strtol to its maximum, so the upper bound rejects it before the cast.
bool ParsePositive(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed <= 0 || parsed > 1000000) return false;
    value = static_cast<int>(parsed);
    return true;
}

// An exception from saving ends the loop, leaving later scenes unrecorded, and main turns it into
// exit code 1.
int Record(const std::string& dir) {
    for (const scenes::SceneOptions& options : scenes::GoldenScenes()) {
        scenes::SaveGolden(dir, options);
        std::printf("recorded %s\n", scenes::GoldenPath(dir, options.Kind).c_str());
    }
    return 0;
}

// A mismatch is counted and the loop goes on, so one run reports every differing scene. An
// exception while loading or comparing does end it.
int Check(const std::string& dir) {
    const std::string stage = scenes::StageName();
    int failed = 0;
    for (const scenes::SceneOptions& options : scenes::GoldenScenes()) {
        const auto mismatch = scenes::FindFirstMismatch(options, scenes::LoadGolden(dir, options));
        if (mismatch) {
            std::fprintf(stderr, "%s\n", scenes::DescribeMismatch(stage, options, *mismatch).c_str());
            ++failed;
        } else {
            std::printf("stage %s: scene %s matches its golden hashes for %d steps\n", stage.c_str(),
                        scenes::SceneName(options.Kind), scenes::GoldenSteps);
        }
    }
    return failed == 0 ? 0 : 1;
}

int Run(const scenes::SceneOptions& options, int steps, bool allowSleep) {
    scenes::SceneRun run(options);
    physics::World* world = run.World();
    if (world != nullptr) {
        // Only a world has this setting; for the rope scene the sleep option has no effect.
        world->SetAllowSleep(allowSleep);
        std::printf("scene %s, size %d, %d bodies, %d steps at 60 Hz\n", scenes::SceneName(options.Kind),
                    options.Size, world->BodyCount(), steps);
    } else {
        std::printf("scene %s, size %d, %d ropes, %d steps at 60 Hz\n", scenes::SceneName(options.Kind),
                    options.Size, run.Ropes()->RopeCount(), steps);
    }

    constexpr int stepsPerSecond = 60;
    double secondMilliseconds = 0;
    std::uint64_t running = 0;
    for (int step = 1; step <= steps; ++step) {
        // The watch covers the step alone: its time is read before the state is hashed, so hashing
        // doesn't inflate the figure.
        const auto watch = corelib::Stopwatch::StartNew();
        run.Step();
        secondMilliseconds += watch.ElapsedMilliseconds();
        // Chains the state after every step, in order. Two runs that differ midway but end alike
        // share the final hash and are told apart by this one.
        running = scenes::CombineHash(running, run.StateHash());
        if (step % stepsPerSecond == 0 || step == steps) {
            // The last stretch may be shorter than a second. With 90 steps, the report at step 60
            // divides by 60 and the one at step 90 by 30, so both are averages per step.
            const int inSecond = step % stepsPerSecond == 0 ? stepsPerSecond : step % stepsPerSecond;
            if (world != nullptr) {
                std::printf("t=%5.1fs  awake %4d  contacts %5d  step %.3f ms\n", step / double(stepsPerSecond),
                            scenes::AwakeBodyCount(*world), world->ContactCount(), secondMilliseconds / inSecond);
            } else {
                std::printf("t=%5.1fs  step %.3f ms\n", step / double(stepsPerSecond), secondMilliseconds / inSecond);
            }
            secondMilliseconds = 0;
        }
    }
    std::printf("final state hash %016" PRIx64 "\n", run.StateHash());
    std::printf("all steps hash   %016" PRIx64 "\n", running);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    scenes::SceneOptions options;
    int steps = 600;
    bool sizeGiven = false;
    bool allowSleep = true;
    std::string recordDir;
    std::string checkDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so one standing last is an error whatever its name. The loop
        // body then moves i past the value, and a repeated option overrides the earlier one.
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (arg == "--scene") {
            if (!scenes::ParseSceneKind(value, options.Kind)) return Usage();
        } else if (arg == "--steps") {
            if (!ParsePositive(value, steps)) return Usage();
        } else if (arg == "--size") {
            if (!ParsePositive(value, options.Size)) return Usage();
            sizeGiven = true;
        } else if (arg == "--sleep") {
            const std::string setting = value;
            if (setting != "on" && setting != "off") return Usage();
            allowSleep = setting == "on";
        } else if (arg == "--record") {
            recordDir = value;
        } else if (arg == "--check") {
            checkDir = value;
        } else {
            return Usage();
        }
    }
    if (!recordDir.empty() && !checkDir.empty()) return Usage();
    // The default depends on the scene, and --size may come before --scene, so it can only be
    // chosen once all arguments are read.
    if (!sizeGiven) options.Size = scenes::DefaultSize(options.Kind);

    // Recording and checking take their scenes from GoldenScenes, so the scene, steps, size and
    // sleep options are parsed but not used there. Exceptions from all three modes end here with
    // exit code 1.
    try {
        if (!recordDir.empty()) return Record(recordDir);
        if (!checkDir.empty()) return Check(checkDir);
        return Run(options, steps, allowSleep);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scene_runner: %s\n", error.what());
        return 1;
    }
}
