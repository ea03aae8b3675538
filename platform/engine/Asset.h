#pragma once
// A data asset: configuration authored outside the code and handed to
// components (settings assets derive from it).
#include <string>

#include "platform/engine/Object.h"

namespace engine {

class Asset : public Object {
public:
    explicit Asset(std::string name = {}) : Object(std::move(name)) {}
};

} // namespace engine
