#pragma once
#include <cstdint>
#include <memory>

#include "physics/dynamics/World.h"
#include "tools/scenes/RopeScene.h"
#include "tools/scenes/Scenes.h"

namespace scenes {

// One reference scene in progress, world or ropes alike: what the scene
// runner and the golden-hash check step and hash.
class SceneRun {
public:
    explicit SceneRun(const SceneOptions& options);

    void Step();
    // The state after the last step: HashWorld, or the ropes' particle hash.
    std::uint64_t StateHash() const;
    // Null for the rope scene.
    physics::World* World() const { return _world.get(); }
    const RopeScene* Ropes() const { return _ropes.get(); }

private:
    std::unique_ptr<physics::World> _world;
    std::unique_ptr<RopeScene> _ropes;
};

} // namespace scenes
