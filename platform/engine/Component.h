#pragma once
// A behaviour attached to a scene object. The engine calls the life-cycle
// callbacks: Awake when the component is created, Start before its first
// Update, Update once a frame while the object is active and the component
// enabled, OnDestroy when it is destroyed. A class that overrides a callback
// replaces its base's, which then runs only if the override calls it.
#include "platform/engine/Object.h"

namespace engine {

class Engine;
class GameObject;
class Transform;

class Component : public Object {
public:
    GameObject* GetGameObject() const { return gameObject_; }
    Transform* GetTransform() const;

    template <class T>
    T* GetComponent() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Active in the hierarchy, enabled and not waiting to be destroyed.
    bool IsActiveAndEnabled() const;

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDestroy() {}
    // Called when the RectTransform of this component's object changes its size.
    virtual void OnRectTransformDimensionsChange() {}

private:
    friend class Engine;
    friend class GameObject;
    friend class RectTransform;

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool pendingDestroy_ = false;
    bool destroyCalled_ = false;
};

} // namespace engine

#include "platform/engine/GameObject.h"

namespace engine {

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

} // namespace engine
