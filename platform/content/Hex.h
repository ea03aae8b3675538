#pragma once
// Lower-case hexadecimal text of bytes and back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace content {

class Hex {
public:
    static std::string Encode(const void* data, std::size_t size);
    // nullopt for an odd length or a character that is no hex digit.
    static std::optional<std::vector<std::uint8_t>> Decode(std::string_view text);
};

} // namespace content
