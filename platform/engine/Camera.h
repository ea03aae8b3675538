#pragma once
// An orthographic camera: maps screen pixels to world units around its
// position (OrthographicSize is half the visible height in world units).
#include "platform/engine/Component.h"
#include "platform/engine/Vector3.h"

namespace engine {

class Camera : public Component {
public:
    float OrthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float size) { orthographicSize_ = size > 0.0f ? size : orthographicSize_; }

    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;

private:
    float UnitsPerPixel() const;
    float orthographicSize_ = 960.0f;
};

} // namespace engine
