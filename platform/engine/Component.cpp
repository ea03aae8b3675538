/*
 * Answers a component's questions about its object, coping with one not yet attached: GetTransform
 * gives null and IsActiveAndEnabled gives false.
 */
#include "platform/engine/Component.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

namespace engine {

Transform* Component::GetTransform() const { return gameObject_ ? gameObject_->GetTransform() : nullptr; }

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !pendingDestroy_ && gameObject_ && !gameObject_->IsPendingDestroy() &&
           gameObject_->ActiveInHierarchy();
}

} // namespace engine
