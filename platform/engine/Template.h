#pragma once
// A stored template: a recipe that builds an object tree below a new root
// object. Instantiating it runs the recipe, then the creation callbacks of all
// the components it added, in the order they were added.
#include <functional>
#include <string>
#include <utility>

#include "platform/engine/GameObject.h"

namespace engine {

class Template {
public:
    using Builder = std::function<void(GameObject& root)>;

    Template(std::string name, TransformKind kind, Builder build)
        : name_(std::move(name)), kind_(kind), build_(std::move(build)) {}

    const std::string& Name() const { return name_; }
    TransformKind Kind() const { return kind_; }
    void Build(GameObject& root) const {
        if (build_) build_(root);
    }

private:
    std::string name_;
    TransformKind kind_;
    Builder build_;
};

} // namespace engine
