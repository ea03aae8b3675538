#pragma once
// Screen orientation of the device, with the engine's numbering.

namespace engine {

enum class ScreenOrientation : int {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

} // namespace engine
