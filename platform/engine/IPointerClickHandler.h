#pragma once
// Components that react to a pointer click on their object implement this.
#include "platform/engine/Vector2.h"

namespace engine {

struct PointerEventData {
    Vector2 Position; // screen position of the click
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& eventData) = 0;
};

} // namespace engine
