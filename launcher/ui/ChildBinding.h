#pragma once
// Binds a component field to a child found by path below an object ("@name"
// children by convention). A missing child raises a null-reference error; a
// child without that component binds empty, and using the field raises then.
#include <string>
#include <string_view>

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

namespace launcher {

class ChildBinding {
public:
    template <class T>
    static T* Find(const engine::Transform* below, std::string_view path) {
        engine::Transform* child = below ? below->Find(path) : nullptr;
        if (!child) throw corelib::NullReferenceException(corelib::Format("No child at \"{0}\".", std::string(path)));
        return child->GetGameObject()->GetComponent<T>();
    }
};

} // namespace launcher
