/*
 * Passes stepping and hashing on to a world or to the ropes; the constructor fills exactly one
 * pointer, and the methods test which.
 */
#include "tools/scenes/SceneRun.h"

namespace scenes {

SceneRun::SceneRun(const SceneOptions& options) {
    if (options.Kind == SceneKind::Rope) {
        _ropes = std::make_unique<RopeScene>(options.Size);
    } else {
        _world = BuildScene(options);
    }
}

void SceneRun::Step() {
    if (_world) {
        StepScene(*_world);
    } else {
        _ropes->Step();
    }
}

std::uint64_t SceneRun::StateHash() const { return _world ? HashWorld(*_world) : _ropes->Hash(); }

} // namespace scenes
