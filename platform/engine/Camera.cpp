/*
 * Converts points between pixels and world units by scaling offsets from the screen centre, which
 * maps to the camera's position.
 */
#include "platform/engine/Camera.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Transform.h"

namespace engine {

float Camera::UnitsPerPixel() const {
    const int height = GetGameObject()->Owner().Config().ScreenHeight;
    // With size 960 and height 1920, 2 * 960 / 1920 gives 1 unit per pixel. A height of zero or
    // less falls back to 1, so WorldToScreenPoint has a nonzero divisor.
    return height > 0 ? 2.0f * orthographicSize_ / static_cast<float>(height) : 1.0f;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    const auto& config = GetGameObject()->Owner().Config();
    const float scale = UnitsPerPixel();
    const Vector3 at = GetTransform()->Position();
    // On a 1080 x 1920 screen at scale 1, pixel (0, 0) lies at (-540, -960) from the camera. Z
    // passes through unchanged.
    return {at.X + (screen.X - static_cast<float>(config.ScreenWidth) * 0.5f) * scale,
            at.Y + (screen.Y - static_cast<float>(config.ScreenHeight) * 0.5f) * scale, screen.Z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const auto& config = GetGameObject()->Owner().Config();
    const float scale = UnitsPerPixel();
    const Vector3 at = GetTransform()->Position();
    return {(world.X - at.X) / scale + static_cast<float>(config.ScreenWidth) * 0.5f,
            (world.Y - at.Y) / scale + static_cast<float>(config.ScreenHeight) * 0.5f, world.Z};
}

} // namespace engine
