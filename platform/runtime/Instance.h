#pragma once
// An object made by a module's type. Its module stays loaded for as long as
// the process runs, so the object's code is always there.
#include <memory>

namespace runtime {

class Type;

class Instance {
public:
    Instance(const Type& type, std::shared_ptr<void> object) : type_(&type), object_(std::move(object)) {}

    const Type& GetType() const { return *type_; }
    void* Get() const { return object_.get(); }

private:
    const Type* type_;
    std::shared_ptr<void> object_;
};

} // namespace runtime
