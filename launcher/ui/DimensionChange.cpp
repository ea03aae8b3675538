/*
 * Reports size and orientation changes through one callback without arguments, storing the new
 * value first so that the same change is not reported twice.
 */
#include "launcher/ui/DimensionChange.h"

#include "platform/engine/Application.h"

namespace launcher {

void DimensionChange::OnRectTransformDimensionsChange() {
    if (!rect) rect = GetComponent<engine::RectTransform>();
    engine::RectTransform* transform = rect.Get();
    if (!transform) return;
    // Sizes closer than this count as the same.
    if ((transform->SizeDelta() - sizeDelta).SqrMagnitude() >= 1e-10f) {
        sizeDelta = transform->SizeDelta();
        if (callback) callback();
    }
}

// Takes the current orientation as the baseline, so the first Update does not report it as a
// change.
void DimensionChange::Start() { currentOrientationType = engine::Application::Orientation(); }

void DimensionChange::Update() {
    const engine::ScreenOrientation orientation = engine::Application::Orientation();
    if (orientation != currentOrientationType) {
        currentOrientationType = orientation;
        if (callback) callback();
    }
}

} // namespace launcher
