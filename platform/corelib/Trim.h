#pragma once
// The text without its leading and trailing white space (space, tab, line
// breaks, as std::isspace in the C locale).
#include <cctype>
#include <string>
#include <string_view>

namespace corelib {

inline std::string Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

} // namespace corelib
