#pragma once
// The built-in resources: templates stored by name for the life of the
// process (a loaded template stays valid as long as the process runs).
#include <string>

#include "platform/engine/Template.h"

namespace engine {

class Resources {
public:
    // Stores a template; false (and nothing changes) when the name is taken.
    static bool Register(const std::string& name, TransformKind kind, Template::Builder build);
    // The template of that name; nullptr when there is none.
    static const Template* Load(const std::string& name);
};

} // namespace engine
