#pragma once
// Base of everything the engine owns and can destroy: scene objects, components
// and assets. Each carries a liveness token that weak handles (Ref) observe, so a
// reference to a destroyed object tests as empty.
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::int32_t GetInstanceID() const { return id_; }

    // Observed by Ref; expires when the object is freed.
    std::weak_ptr<const bool> AliveToken() const { return alive_; }

protected:
    explicit Object(std::string name = {});

private:
    std::string name_;
    std::int32_t id_;
    std::shared_ptr<const bool> alive_;
};

} // namespace engine
