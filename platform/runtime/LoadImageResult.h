#pragma once
// Result codes of a metadata supplement.
#include <string>

namespace runtime {

enum class LoadImageResult : int {
    OK = 0,
    BadImageFormat = 1,     // no metadata image, or truncated
    UnsupportedVersion = 2, // a format version this runtime does not read
    ChecksumMismatch = 3,   // damaged bytes
    ModeMismatch = 4,       // a superset image where a consistent one is required
    InvalidMode = 5,        // no supplement mode
    AlreadyLoaded = 6,      // that assembly was supplemented before
};

// The member name; other values print as numbers.
std::string ToText(LoadImageResult result);

} // namespace runtime
