/*
 * Calls a button's listeners from a copied list, each through the engine's exception guard, so one
 * that throws doesn't stop the rest.
 */
#include "platform/engine/Button.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace engine {

Button::ListenerId Button::AddListener(Listener listener) {
    const ListenerId id = nextId_++;
    listeners_.push_back({id, std::move(listener)});
    return id;
}

void Button::RemoveListener(ListenerId id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

void Button::Click() {
    if (!interactable_ || !IsActiveAndEnabled()) return;
    // Iterating a copy keeps the loop valid when a listener adds or removes listeners.
    const auto snapshot = listeners_;
    Engine& engine = GetGameObject()->Owner();
    Ref<Component> self(this);
    for (const auto& entry : snapshot) {
        if (entry.listener) engine.Guard("Button.onClick", entry.listener);
        if (!self) return; // a listener destroyed the button
    }
}

} // namespace engine
