#pragma once
// Calls callback when its object's rectangle changes size or the screen
// orientation changes.
#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ScreenOrientation.h"
#include "platform/engine/Vector2.h"

namespace launcher {

class DimensionChange : public engine::Component {
public:
    std::function<void()> callback;

protected:
    void OnRectTransformDimensionsChange() override;
    void Start() override;
    void Update() override;

private:
    engine::Vector2 sizeDelta{0.0f, 0.0f};
    engine::Ref<engine::RectTransform> rect;
    engine::ScreenOrientation currentOrientationType = engine::ScreenOrientation::Portrait;
};

} // namespace launcher
