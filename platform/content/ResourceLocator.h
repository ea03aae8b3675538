#pragma once
// A catalogue brought in by a catalogue update.
#include <cstddef>
#include <string>

namespace content {

struct ResourceLocator {
    std::string LocatorId;
    std::size_t EntryCount = 0;
};

} // namespace content
