/*
 * Calls a registered function through one interface, whether static or instance. The constructor
 * chosen fills one of two function slots, and Invoke goes by whether the static one is set.
 */
#include "platform/runtime/MethodInfo.h"

#include "platform/runtime/Instance.h"
#include "platform/runtime/Type.h"

namespace runtime {

MethodInfo::MethodInfo(const Type& declaringType, std::string name, InstanceMethod method)
    : declaringType_(&declaringType), name_(std::move(name)), instance_(std::move(method)) {}

MethodInfo::MethodInfo(const Type& declaringType, std::string name, StaticMethod method)
    : declaringType_(&declaringType), name_(std::move(name)), static_(std::move(method)) {}

std::any MethodInfo::Invoke(const Instance* target, const Arguments& args) const {
    if (static_) return static_(args);
    if (!target) throw corelib::ArgumentNullException("target", "Non-static method requires a target.");
    // Types are compared by address, so an equally named type of another module is refused. The
    // callee receives an untyped pointer and casts it unchecked.
    if (&target->GetType() != declaringType_) {
        throw corelib::ArgumentException("Object does not match target type.", "target");
    }
    return instance_(target->Get(), args);
}

} // namespace runtime
