#pragma once
// A class of the in-process Java side, with static fields and methods.
// Classes are defined once per process by whoever provides them (the player,
// an SDK's start-up class) and looked up by their full name.
#include <any>
#include <memory>
#include <string>

#include "platform/javabridge/JavaObject.h"

namespace javabridge {

class JavaClass {
public:
    // The defined class of that name; JavaException when there is none.
    explicit JavaClass(const std::string& className);

    // Defines (or replaces) a class; returns it for adding members.
    static JavaClass Define(const std::string& className);
    static bool IsDefined(const std::string& className);
    // Forgets every class (tests).
    static void Clear();

    JavaClass& SetStatic(const std::string& field, std::any value);
    JavaClass& DefineStaticMethod(const std::string& name, JavaMethod method);

    const std::string& ClassName() const;
    // JavaException for a missing field or method, or a field of another type.
    std::any GetStatic(const std::string& field) const;
    template <class T>
    T GetStatic(const std::string& field) const {
        return JavaObject::Cast<T>(GetStatic(field), field);
    }
    std::any CallStatic(const std::string& method, const Arguments& args = {}) const;

    struct Definition;

private:
    explicit JavaClass(std::shared_ptr<Definition> definition) : definition_(std::move(definition)) {}
    std::shared_ptr<Definition> definition_;
};

} // namespace javabridge
