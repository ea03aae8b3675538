#pragma once
// Metadata supplement for ahead-of-time compiled assemblies.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime/LoadImageResult.h"
#include "platform/runtime/SupplementMode.h"

namespace runtime {

class RuntimeApi {
public:
    // The operation's name, as callers print it.
    static constexpr const char* LoadMetadataForAOTAssemblyName = "LoadMetadataForAOTAssembly";

    // Validates the image and records its assembly as supplemented. Bad bytes
    // give a result code, never an error.
    static LoadImageResult LoadMetadataForAOTAssembly(std::span<const std::uint8_t> image, SupplementMode mode);

    // The assemblies supplemented so far, in order.
    static std::vector<std::string> SupplementedAssemblies();
};

} // namespace runtime
