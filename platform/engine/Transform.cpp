/*
 * Keeps the object tree and derives world placement from it. Only local position and scale are
 * stored; world values are computed by recursing up the parents on each call, so moving a parent
 * moves its descendants without any update. Objects without a parent are listed in the engine's
 * Roots, which serves as their sibling list.
 */
#include "platform/engine/Transform.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace engine {

Transform* Transform::GetChild(std::size_t index) const {
    if (index >= children_.size()) throw corelib::IndexOutOfRangeException("Transform child out of bounds");
    return children_[index];
}

// An object counts as its own child here, which is how SetParent also refuses to put an object
// under itself.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == ancestor) return true;
    }
    return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(this)) return; // would make a cycle
    // World values must be read before parent_ changes, since they are computed through it.
    const Vector3 worldPosition = Position();
    const Vector3 worldScale = LossyScale();
    Engine& engine = GetGameObject()->Owner();
    engine.DetachFromParent(this);
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
    } else {
        engine.Roots().push_back(this);
    }
    if (worldPositionStays) {
        // Solves for the local value under the new parent: with the parent at 10 and scale 2,
        // world 14 becomes local 2. A zero parent scale gives local 0, so the placement is then
        // not kept.
        SetPosition(worldPosition);
        localScale_ = parent ? Vector3::Divide(worldScale, parent->LossyScale()) : worldScale;
    }
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty segments are skipped, so "/a//b" equals "a/b" and an empty path returns this
        // object.
        if (name.empty()) continue;
        const Transform* next = nullptr;
        for (const Transform* child : at->children_) {
            if (child->GetGameObject()->Name() == name) {
                next = child;
                // The first child of that name is final; a later namesake is not tried if the rest
                // of the path fails.
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<Transform*>(at);
}

void Transform::SetAsFirstSibling() {
    std::vector<Transform*>& siblings = parent_ ? parent_->children_ : GetGameObject()->Owner().Roots();
    auto it = std::find(siblings.begin(), siblings.end(), this);
    // Rotating keeps the others in order: moving c in a, b, c gives c, a, b.
    if (it != siblings.end()) std::rotate(siblings.begin(), it, it + 1);
}

std::size_t Transform::GetSiblingIndex() const {
    const std::vector<Transform*>& siblings = parent_ ? parent_->children_ : GetGameObject()->Owner().Roots();
    return static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Vector3 Transform::LossyScale() const {
    return parent_ ? Vector3::Scale(parent_->LossyScale(), localScale_) : localScale_;
}

Vector3 Transform::Position() const {
    if (!parent_) return localPosition_;
    return parent_->Position() + Vector3::Scale(parent_->LossyScale(), localPosition_);
}

void Transform::SetPosition(const Vector3& position) {
    localPosition_ = parent_ ? Vector3::Divide(position - parent_->Position(), parent_->LossyScale()) : position;
}

} // namespace engine
