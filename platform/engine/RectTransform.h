#pragma once
// The transform of user-interface objects: a rectangle of a given size centred
// on the object's position. Changing the size tells every component of the
// object through OnRectTransformDimensionsChange.
#include "platform/engine/Transform.h"
#include "platform/engine/Vector2.h"

namespace engine {

class RectTransform final : public Transform {
public:
    RectTransform() = default;

    const Vector2& SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(const Vector2& size);

private:
    Vector2 sizeDelta_{100.0f, 100.0f};
};

} // namespace engine
