#pragma once
// A scene object: a name, an active flag, a transform and components. Objects
// are owned by the engine; everyone else holds plain pointers or Refs.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Object.h"

namespace engine {

class Component;
class Engine;
class Transform;

enum class TransformKind { Plain, Rect };

class GameObject final : public Object {
public:
    GameObject(Engine& owner, std::string name, TransformKind kind);
    ~GameObject() override;

    // Creates an object at the root of the current engine's scene.
    static GameObject* Create(std::string name, TransformKind kind = TransformKind::Plain);
    // The first active object with this name; nullptr when there is none.
    static GameObject* Find(std::string_view name);

    Transform* GetTransform() const { return transform_; }
    Engine& Owner() const { return *owner_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            if (auto* match = dynamic_cast<T*>(c.get())) return match;
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components_) {
            if (auto* match = dynamic_cast<T*>(c.get())) found.push_back(match);
        }
        return found;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active) { activeSelf_ = active; }
    // This object or one of its parents waits for the end-of-frame destroy.
    bool IsPendingDestroy() const;
    // Name of the template this object was instantiated from (empty otherwise).
    const std::string& TemplateName() const { return templateName_; }

private:
    friend class Engine;
    void Attach(std::unique_ptr<Component> component);

    Engine* owner_;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool pendingDestroy_ = false;
    bool destroying_ = false;
    bool keepOnLoad_ = false;
    std::string templateName_;
};

} // namespace engine
