/*
 * Gives each object an id from an atomic counter starting at 1 and its own liveness token.
 */
#include "platform/engine/Object.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<std::int32_t> nextInstanceId{1};
}

Object::Object(std::string name)
    : name_(std::move(name)), id_(nextInstanceId.fetch_add(1)), alive_(std::make_shared<const bool>(true)) {}

Object::~Object() = default;

} // namespace engine
