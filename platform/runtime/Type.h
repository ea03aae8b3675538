#pragma once
// A type registered by a loaded module.
#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Instance.h"
#include "platform/runtime/MethodInfo.h"
#include "platform/runtime/Module.h"

namespace runtime {

class Assembly;

class Type {
public:
    Type(const Assembly& assembly, TypeDefinition definition);
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

    const std::string& FullName() const { return fullName_; }
    const Assembly& GetAssembly() const { return *assembly_; }

    // A new object made with the parameterless constructor; MissingMethodException
    // when the type has none.
    std::shared_ptr<Instance> CreateInstance() const;

    // The public method of that name (instance or static); nullptr when there is none.
    const MethodInfo* GetMethod(std::string_view name) const;
    std::vector<const MethodInfo*> GetMethods() const;

    // Invoke by name; MissingMethodException when the type has no such method
    // of that kind.
    std::any Invoke(const Instance& target, std::string_view method, const Arguments& args = {}) const;
    std::any InvokeStatic(std::string_view method, const Arguments& args = {}) const;

private:
    const Assembly* assembly_;
    std::string fullName_;
    Factory create_;
    std::map<std::string, std::unique_ptr<MethodInfo>, std::less<>> methods_;
};

} // namespace runtime
