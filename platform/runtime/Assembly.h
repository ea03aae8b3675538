#pragma once
// A game-code module loaded from its bytes (a shared library of the host's
// machine). The bytes go to an anonymous in-memory file, sealed, which the
// dynamic loader then opens: nothing is written to a file system path. The
// module binds to the host's exported symbols, so it shares the host's
// singletons. Loaded modules stay loaded for the life of the process.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Type.h"

namespace runtime {

class Assembly {
public:
    // Loads and registers the module; BadImageFormatException when the bytes
    // are no module of this machine or its registration is faulty. What the
    // module's registration raises reaches the caller.
    static Assembly* Load(std::span<const std::uint8_t> rawAssembly);

    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;
    ~Assembly();

    // The module's simple name.
    const std::string& Name() const { return name_; }
    // The type of that full name; nullptr when the module has none.
    const Type* GetType(std::string_view fullName) const;
    std::vector<const Type*> GetTypes() const;
    // An instance of the named type; TypeLoadException when the module has no such type.
    std::shared_ptr<Instance> CreateInstance(std::string_view fullName) const;

private:
    class Builder;
    Assembly() = default;

    std::string name_;
    std::vector<std::unique_ptr<Type>> types_;
    void* handle_ = nullptr;
};

} // namespace runtime
