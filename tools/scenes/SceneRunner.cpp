// Runs a reference scene and prints its progress and final state hash.
//   scene_runner [--scene pyramid|pile|bullets|joints|container] [--steps N] [--size N] [--sleep on|off]
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/corelib/Stopwatch.h"
#include "tools/scenes/Scenes.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: scene_runner [--scene pyramid|pile|bullets|joints|container] [--steps N] [--size N] [--sleep on|off]\n");
    return 2;
}

bool ParsePositive(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed <= 0 || parsed > 1000000) return false;
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    scenes::SceneOptions options;
    int steps = 600;
    bool sizeGiven = false;
    bool allowSleep = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
        } else {
            return Usage();
        }
    }
    if (!sizeGiven) options.Size = scenes::DefaultSize(options.Kind);

    auto world = scenes::BuildScene(options);
    world->SetAllowSleep(allowSleep);
    std::printf("scene %s, size %d, %d bodies, %d steps at 60 Hz\n", scenes::SceneName(options.Kind), options.Size,
                world->BodyCount(), steps);

    constexpr int stepsPerSecond = 60;
    double secondMilliseconds = 0;
    std::uint64_t running = 0;
    for (int step = 1; step <= steps; ++step) {
        const auto watch = corelib::Stopwatch::StartNew();
        scenes::StepScene(*world);
        secondMilliseconds += watch.ElapsedMilliseconds();
        running = scenes::CombineHash(running, scenes::HashWorld(*world));
        if (step % stepsPerSecond == 0 || step == steps) {
            const int inSecond = step % stepsPerSecond == 0 ? stepsPerSecond : step % stepsPerSecond;
            std::printf("t=%5.1fs  awake %4d  contacts %5d  step %.3f ms\n", step / double(stepsPerSecond),
                        scenes::AwakeBodyCount(*world), world->ContactCount(), secondMilliseconds / inSecond);
            secondMilliseconds = 0;
        }
    }
    std::printf("final state hash %016" PRIx64 "\n", scenes::HashWorld(*world));
    std::printf("all steps hash   %016" PRIx64 "\n", running);
    return 0;
}
