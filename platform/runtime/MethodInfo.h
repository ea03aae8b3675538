#pragma once
// A public method of a module's type, instance or static, invoked by name.
#include <any>
#include <string>

#include "platform/runtime/Module.h"

namespace runtime {

class Instance;
class Type;

class MethodInfo {
public:
    MethodInfo(const Type& declaringType, std::string name, InstanceMethod method);
    MethodInfo(const Type& declaringType, std::string name, StaticMethod method);

    const std::string& Name() const { return name_; }
    bool IsStatic() const { return static_cast<bool>(static_); }
    const Type& DeclaringType() const { return *declaringType_; }

    // A static method ignores target; an instance method needs a target of its
    // declaring type. Argument count and types are checked; what the method
    // raises reaches the caller unchanged.
    std::any Invoke(const Instance* target, const Arguments& args = {}) const;

private:
    const Type* declaringType_;
    std::string name_;
    InstanceMethod instance_;
    StaticMethod static_;
};

} // namespace runtime
