#pragma once
// What a game-code module sees of the runtime: it registers its types through
// one exported C function that the runtime calls once, right after loading:
//
//     VIREO_RUNTIME_MODULE(module) {
//         module.SetName("Vireo.HotFix");
//         runtime::TypeBuilder<Program>(module, "Vireo.Program")
//             .Method("StartHotFix", &Program::StartHotFix)
//             .StaticMethod("OnDestroy", &Program::OnDestroy);
//     }
//
// Everything here is inline, so a module links nothing of the runtime. The
// symbol carries the layout version: a module built against another layout
// is refused as no module instead of being called.
#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/corelib/Exceptions.h"

namespace runtime {

using Arguments = std::vector<std::any>;
using Factory = std::function<std::shared_ptr<void>()>;
using InstanceMethod = std::function<std::any(void* self, const Arguments& args)>;
using StaticMethod = std::function<std::any(const Arguments& args)>;

// One type of a module: its full name ("Namespace.Name"), how to make an
// instance (parameterless constructor) and its public methods by name.
struct TypeDefinition {
    std::string FullName;
    Factory Create;
    std::map<std::string, InstanceMethod, std::less<>> Methods;
    std::map<std::string, StaticMethod, std::less<>> StaticMethods;
};

class IModuleBuilder {
public:
    // The module's simple name, by which loaded modules are told apart.
    virtual void SetName(std::string simpleName) = 0;
    // A new type; the reference stays valid while the module registers.
    virtual TypeDefinition& AddType(std::string fullName) = 0;

protected:
    ~IModuleBuilder() = default;
};

namespace detail {

inline void CheckCount(const Arguments& args, std::size_t expected) {
    if (args.size() != expected) {
        throw corelib::ArgumentException(
            "Parameter count mismatch: " + std::to_string(args.size()) + " given, " + std::to_string(expected) +
                " expected.",
            "args");
    }
}

template <class P>
std::decay_t<P> Argument(const Arguments& args, std::size_t index) {
    using V = std::decay_t<P>;
    if (const V* value = std::any_cast<V>(&args[index])) return *value;
    throw corelib::InvalidCastException("Argument " + std::to_string(index) +
                                        " cannot be converted to the parameter's type.");
}

// Unpacks the arguments for a callable taking P..., checking count and types.
template <class R, class... P, class F, std::size_t... I>
std::any Call(const F& call, const Arguments& args, std::index_sequence<I...>) {
    CheckCount(args, sizeof...(P));
    if constexpr (std::is_void_v<R>) {
        call(Argument<P>(args, I)...);
        return {};
    } else {
        return std::any(call(Argument<P>(args, I)...));
    }
}

} // namespace detail

// Registers a C++ class T as a type of the module.
template <class T>
class TypeBuilder {
public:
    TypeBuilder(IModuleBuilder& module, std::string fullName) : type_(module.AddType(std::move(fullName))) {
        if constexpr (std::is_default_constructible_v<T>) {
            type_.Create = [] { return std::shared_ptr<void>(std::make_shared<T>()); };
        }
    }

    template <class R, class... P>
    TypeBuilder& Method(const std::string& name, R (T::*method)(P...)) {
        type_.Methods[name] = [method](void* self, const Arguments& args) {
            T* object = static_cast<T*>(self);
            return detail::Call<R, P...>([&](auto&&... values) { return (object->*method)(std::move(values)...); },
                                         args, std::index_sequence_for<P...>{});
        };
        return *this;
    }

    template <class R, class... P>
    TypeBuilder& Method(const std::string& name, R (T::*method)(P...) const) {
        type_.Methods[name] = [method](void* self, const Arguments& args) {
            const T* object = static_cast<const T*>(self);
            return detail::Call<R, P...>([&](auto&&... values) { return (object->*method)(std::move(values)...); },
                                         args, std::index_sequence_for<P...>{});
        };
        return *this;
    }

    template <class R, class... P>
    TypeBuilder& StaticMethod(const std::string& name, R (*function)(P...)) {
        type_.StaticMethods[name] = [function](const Arguments& args) {
            return detail::Call<R, P...>([&](auto&&... values) { return function(std::move(values)...); }, args,
                                         std::index_sequence_for<P...>{});
        };
        return *this;
    }

private:
    TypeDefinition& type_;
};

} // namespace runtime

// The one exported entry point of a module.
#define VIREO_RUNTIME_MODULE_ENTRY vireo_runtime_register_v1
#define VIREO_RUNTIME_MODULE_ENTRY_NAME "vireo_runtime_register_v1"
#define VIREO_RUNTIME_MODULE(builder) \
    extern "C" __attribute__((visibility("default"))) void VIREO_RUNTIME_MODULE_ENTRY(runtime::IModuleBuilder& builder)
