/*
 * Turns the two runtime enums into text: the enumerator's name, or the plain number for a value
 * that has no case.
 */
#include "platform/runtime/LoadImageResult.h"
#include "platform/runtime/SupplementMode.h"

namespace runtime {

std::string ToText(SupplementMode mode) {
    switch (mode) {
    case SupplementMode::Consistent: return "Consistent";
    case SupplementMode::Superset: return "Superset";
    }
    // Reached only by a value cast from some other number, so a mode of 7 gives "7". With no
    // default label in the switch, a compiler can warn about a forgotten enumerator.
    return std::to_string(static_cast<int>(mode));
}

std::string ToText(LoadImageResult result) {
    switch (result) {
    case LoadImageResult::OK: return "OK";
    case LoadImageResult::BadImageFormat: return "BadImageFormat";
    case LoadImageResult::UnsupportedVersion: return "UnsupportedVersion";
    case LoadImageResult::ChecksumMismatch: return "ChecksumMismatch";
    case LoadImageResult::ModeMismatch: return "ModeMismatch";
    case LoadImageResult::InvalidMode: return "InvalidMode";
    case LoadImageResult::AlreadyLoaded: return "AlreadyLoaded";
    }
    return std::to_string(static_cast<int>(result));
}

} // namespace runtime
