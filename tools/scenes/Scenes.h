#pragma once
// Reference scenes shared by the scene runner, the determinism test and the
// benchmarks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "physics/dynamics/World.h"

namespace scenes {

enum class SceneKind { Pyramid, Pile, Bullets, Joints, Rope, Container };

struct SceneOptions {
    SceneKind Kind = SceneKind::Pyramid;
    // Pyramid: rows of boxes. Pile and Container: number of falling bodies.
    // Bullets: number of projectiles. Joints: links of the revolute chain.
    // Rope: particles of each rope.
    int Size = 10;
};

// Parses "pyramid", "pile", "bullets", "joints", "rope" or "container"; false for anything else.
bool ParseSceneKind(const std::string& text, SceneKind& kind);
const char* SceneName(SceneKind kind);
// The size the scene runner uses when none is given.
int DefaultSize(SceneKind kind);

// The world of a world scene; the rope scene has none (see SceneRun) and
// raises corelib::ArgumentException.
std::unique_ptr<physics::World> BuildScene(const SceneOptions& options);
// A pyramid of boxes (half size 0.5) standing on a ground edge.
std::unique_ptr<physics::World> BuildPyramid(int rows);
// Circles and polygons falling into a container made of one chain.
std::unique_ptr<physics::World> BuildPile(int count);
// The pile of 300 bodies with every falling body moved k * 37 raw units along
// x before the first step: nearby starts of the same scene, which come to rest
// in different heaps.
std::unique_ptr<physics::World> BuildShiftedPile(int k);
// Unit boxes and circles dropped into a closed box of four edges, 50 rows
// deep: the width grows with the count.
std::unique_ptr<physics::World> BuildContainer(int count);
// Bullets and fast ordinary bodies fired at thin static walls and a thin
// standing plank, next to a small stack of boxes.
std::unique_ptr<physics::World> BuildBullets(int count);
// Every joint kind at work: a revolute chain, a geared slider, a sprung car,
// a spring, a weld, a pulley, and mouse, friction and motor joints.
std::unique_ptr<physics::World> BuildJoints(int links);

// 60 Hz, 8 velocity and 3 position iterations.
void StepScene(physics::World& world);

// FNV-1a over every body's raw position, angle and velocities, in body-list order.
std::uint64_t HashWorld(const physics::World& world);
// Folds a step's hash into a running hash of all steps.
std::uint64_t CombineHash(std::uint64_t running, std::uint64_t stepHash);

int AwakeBodyCount(const physics::World& world);

} // namespace scenes
