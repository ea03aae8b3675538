/*
 * Builds a type's method table from its definition and dispatches calls by name. Instance and
 * static methods share one map, so a name finds at most one method and IsStatic tells the kinds
 * apart. Invoke and InvokeStatic both look up through GetMethod and treat a method of the other
 * kind as missing.
 */
#include "platform/runtime/Type.h"

#include "platform/corelib/Format.h"
#include "platform/runtime/RuntimeExceptions.h"

namespace runtime {

Type::Type(const Assembly& assembly, TypeDefinition definition)
    : assembly_(&assembly), fullName_(std::move(definition.FullName)), create_(std::move(definition.Create)) {
    // Each MethodInfo is handed this Type while the constructor still runs, so it must not rely on
    // a complete method table yet.
    for (auto& [name, method] : definition.Methods) {
        methods_.emplace(name, std::make_unique<MethodInfo>(*this, name, std::move(method)));
    }
    for (auto& [name, method] : definition.StaticMethods) {
        // emplace would silently keep the instance method and drop the static one, so the clash
        // has to be caught before it.
        if (methods_.contains(name)) {
            throw BadImageFormatException(
                corelib::Format("Type {0} declares {1} both as an instance and as a static method.", fullName_, name));
        }
        methods_.emplace(name, std::make_unique<MethodInfo>(*this, name, std::move(method)));
    }
}

std::shared_ptr<Instance> Type::CreateInstance() const {
    if (!create_) {
        throw MissingMethodException(corelib::Format("No parameterless constructor defined for type {0}.", fullName_));
    }
    return std::make_shared<Instance>(*this, create_());
}

const MethodInfo* Type::GetMethod(std::string_view name) const {
    const auto it = methods_.find(name);
    // The map keeps ownership; the pointer is good for as long as the Type lives.
    return it == methods_.end() ? nullptr : it->second.get();
}

std::vector<const MethodInfo*> Type::GetMethods() const {
    std::vector<const MethodInfo*> methods;
    // The map is ordered, so the methods come out sorted by name, with both kinds mixed.
    for (const auto& [name, method] : methods_) methods.push_back(method.get());
    return methods;
}

std::any Type::Invoke(const Instance& target, std::string_view method, const Arguments& args) const {
    const MethodInfo* info = GetMethod(method);
    if (!info || info->IsStatic()) {
        throw MissingMethodException(corelib::Format("Method not found: {0}.{1}", fullName_, method));
    }
    return info->Invoke(&target, args);
}

std::any Type::InvokeStatic(std::string_view method, const Arguments& args) const {
    const MethodInfo* info = GetMethod(method);
    if (!info || !info->IsStatic()) {
        throw MissingMethodException(corelib::Format("Method not found: {0}.{1}", fullName_, method));
    }
    return info->Invoke(nullptr, args);
}

} // namespace runtime
