#pragma once
// Simple (unqualified) class names, as the engine names objects made for a type.
#include <string>
#include <typeinfo>

namespace engine {

// "launcher::Main" gives "Main"; template arguments are kept.
std::string SimpleTypeName(const std::type_info& type);

template <class T>
std::string SimpleTypeName() {
    return SimpleTypeName(typeid(T));
}

} // namespace engine
