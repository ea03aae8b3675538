#pragma once
// The system's text for an errno value ("No space left on device"), safe to
// call from any thread.
#include <cstring>
#include <string>

namespace corelib {

inline std::string SystemErrorText(int error) {
    char buffer[256] = {};
    // The GNU form returns the text, which may or may not live in the buffer.
    return std::string(::strerror_r(error, buffer, sizeof buffer));
}

} // namespace corelib
