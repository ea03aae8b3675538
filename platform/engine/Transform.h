#pragma once
// Placement of a scene object and its place in the object tree: parent,
// children in order, local position and scale (world values follow the parents).
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Vector3.h"

namespace engine {

class Transform : public Component {
public:
    Transform() = default;

    Transform* Parent() const { return parent_; }
    // Re-parents this object (nullptr: to the scene root). With
    // worldPositionStays the world placement is kept, otherwise the local one.
    // Refuses to make an object a child of itself or of its own descendant.
    void SetParent(Transform* parent, bool worldPositionStays = true);

    std::size_t ChildCount() const { return children_.size(); }
    Transform* GetChild(std::size_t index) const;
    const std::vector<Transform*>& Children() const { return children_; }
    // Child by path of names separated by "/", inactive children included;
    // nullptr when any segment is missing.
    Transform* Find(std::string_view path) const;
    // Moves this object to the first place among its siblings (or the roots).
    void SetAsFirstSibling();
    std::size_t GetSiblingIndex() const;
    Transform* Root();

    const Vector3& LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& position) { localPosition_ = position; }
    const Vector3& LocalScale() const { return localScale_; }
    void SetLocalScale(const Vector3& scale) { localScale_ = scale; }
    Vector3 Position() const;
    void SetPosition(const Vector3& position);
    Vector3 LossyScale() const;

    bool IsChildOf(const Transform* ancestor) const;

private:
    friend class Engine;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{};
    Vector3 localScale_{1.0f, 1.0f, 1.0f};
};

} // namespace engine
