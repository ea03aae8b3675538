/*
 * Keeps one process-wide table from class name to a shared definition of static fields and
 * methods. A JavaClass is a handle on one definition, so a member added through one handle shows
 * through the others on it. A class must be defined before it can be constructed by name.
 */
#include "platform/javabridge/JavaClass.h"

#include <map>

#include "platform/javabridge/JavaException.h"

namespace javabridge {

struct JavaClass::Definition {
    std::string name;
    std::map<std::string, std::any, std::less<>> fields;
    std::map<std::string, JavaMethod, std::less<>> methods;
};

namespace {
// Built on first use, so classes can be defined even while other files' statics are still being
// initialized.
std::map<std::string, std::shared_ptr<JavaClass::Definition>, std::less<>>& Classes() {
    static std::map<std::string, std::shared_ptr<JavaClass::Definition>, std::less<>> classes;
    return classes;
}
} // namespace

JavaClass::JavaClass(const std::string& className) {
    const auto it = Classes().find(className);
    if (it == Classes().end()) throw JavaException("java.lang.ClassNotFoundException: " + className);
    definition_ = it->second;
}

JavaClass JavaClass::Define(const std::string& className) {
    auto definition = std::make_shared<Definition>();
    definition->name = className;
    // Redefining a name swaps only the table entry: handles taken earlier keep the old definition
    // and its members.
    Classes()[className] = definition;
    return JavaClass(std::move(definition));
}

bool JavaClass::IsDefined(const std::string& className) { return Classes().contains(className); }
void JavaClass::Clear() { Classes().clear(); }

JavaClass& JavaClass::SetStatic(const std::string& field, std::any value) {
    definition_->fields[field] = std::move(value);
    return *this;
}

JavaClass& JavaClass::DefineStaticMethod(const std::string& name, JavaMethod method) {
    definition_->methods[name] = std::move(method);
    return *this;
}

const std::string& JavaClass::ClassName() const { return definition_->name; }

std::any JavaClass::GetStatic(const std::string& field) const {
    const auto it = definition_->fields.find(field);
    if (it == definition_->fields.end()) throw JavaException("java.lang.NoSuchFieldError: " + definition_->name + "." + field);
    return it->second;
}

std::any JavaClass::CallStatic(const std::string& method, const Arguments& args) const {
    const auto it = definition_->methods.find(method);
    if (it == definition_->methods.end()) {
        throw JavaException("java.lang.NoSuchMethodError: " + definition_->name + "." + method);
    }
    // Arguments go through unchecked; an empty method stored under the name throws
    // std::bad_function_call, not JavaException.
    return it->second(args);
}

} // namespace javabridge
