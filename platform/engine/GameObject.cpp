/*
 * Builds objects around a transform and answers activity and destruction questions by walking up
 * the parents, while creation, lookup and waking go to the engine.
 */
#include "platform/engine/GameObject.h"

#include "platform/engine/Engine.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Transform.h"

namespace engine {

GameObject::GameObject(Engine& owner, std::string name, TransformKind kind) : Object(std::move(name)), owner_(&owner) {
    // The transform is added first, so components attached later can rely on it.
    if (kind == TransformKind::Rect) {
        transform_ = AddComponent<RectTransform>();
    } else {
        transform_ = AddComponent<Transform>();
    }
}

// Defined here because the header only forward-declares Component, and destroying the unique_ptrs
// needs the full type.
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, TransformKind kind) {
    return Engine::Current().CreateGameObject(std::move(name), kind);
}

GameObject* GameObject::Find(std::string_view name) { return Engine::Current().FindGameObject(name); }

bool GameObject::ActiveInHierarchy() const {
    for (const Transform* t = transform_; t; t = t->Parent()) {
        if (!t->GetGameObject()->activeSelf_) return false;
    }
    return true;
}

bool GameObject::IsPendingDestroy() const {
    for (const Transform* t = transform_; t; t = t->Parent()) {
        const GameObject* g = t->GetGameObject();
        if (g->pendingDestroy_ || g->destroying_) return true;
    }
    return false;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    // The back pointer and ownership are set before the engine is told, because Awake may run
    // inside that call.
    raw->gameObject_ = this;
    components_.push_back(std::move(component));
    owner_->OnComponentAdded(raw);
}

} // namespace engine
