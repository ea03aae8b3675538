/*
 * Stores a changed size and then notifies the object's awoken components; setting an equal size
 * does nothing.
 */
#include "platform/engine/RectTransform.h"

#include "platform/engine/Engine.h"

namespace engine {

void RectTransform::SetSizeDelta(const Vector2& size) {
    if (size == sizeDelta_) return;
    sizeDelta_ = size;
    GameObject* object = GetGameObject();
    // Weak handles are collected first because a callback may add or destroy components, which
    // would upset a loop over the live list.
    std::vector<Ref<Component>> components;
    for (const auto& c : object->Components()) components.emplace_back(c.get());
    for (auto& ref : components) {
        Component* c = ref.Get();
        if (c && c->awoken_) object->Owner().Guard("OnRectTransformDimensionsChange", [c] { c->OnRectTransformDimensionsChange(); });
    }
}

} // namespace engine
