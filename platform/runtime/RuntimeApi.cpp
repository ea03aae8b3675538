/*
 * Checks a metadata image and keeps a process-wide list of the assembly names accepted so far. A
 * load runs the mode check, the parse, the check of mode against image and the duplicate check in
 * that order, and a name is added only after all of them pass.
 */
#include "platform/runtime/RuntimeApi.h"

#include <algorithm>

#include "platform/runtime/MetadataImage.h"

namespace runtime {

namespace {
std::vector<std::string>& Supplemented() {
    static std::vector<std::string> names;
    return names;
}
} // namespace

LoadImageResult RuntimeApi::LoadMetadataForAOTAssembly(std::span<const std::uint8_t> bytes, SupplementMode mode) {
    if (mode != SupplementMode::Consistent && mode != SupplementMode::Superset) return LoadImageResult::InvalidMode;
    MetadataImage image;
    const LoadImageResult parsed = MetadataImage::Parse(bytes, image);
    if (parsed != LoadImageResult::OK) return parsed;
    // One-sided: Superset mode accepts an image with or without the flag.
    if (mode == SupplementMode::Consistent && (image.Flags & MetadataImage::SupersetFlag) != 0) {
        return LoadImageResult::ModeMismatch;
    }
    auto& names = Supplemented();
    // The mode plays no part here: a second image for a recorded name is refused under either one.
    if (std::find(names.begin(), names.end(), image.AssemblyName) != names.end()) return LoadImageResult::AlreadyLoaded;
    names.push_back(image.AssemblyName);
    return LoadImageResult::OK;
}

std::vector<std::string> RuntimeApi::SupplementedAssemblies() { return Supplemented(); }

} // namespace runtime
