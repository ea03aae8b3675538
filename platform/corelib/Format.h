#pragma once
// Composite formatting with numbered placeholders: Format("{0} of {1}", a, b).
// Arguments become text through ToText: integers in decimal, booleans as
// "True"/"False", strings as they are, and any type with a ToString() member.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace corelib {

inline std::string ToText(const std::string& s) { return s; }
inline std::string ToText(std::string_view s) { return std::string(s); }
inline std::string ToText(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string ToText(char c) { return std::string(1, c); }
inline std::string ToText(bool b) { return b ? "True" : "False"; }

template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string ToText(T value) {
    return std::to_string(value);
}

template <typename T>
    requires std::is_enum_v<T>
std::string ToText(T value) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(value));
}

template <typename T>
    requires requires(const T& t) {
        { t.ToString() } -> std::convertible_to<std::string>;
    }
std::string ToText(const T& value) {
    return value.ToString();
}

// Replaces each "{n}" (and "{n:...}", whose format part is ignored) by argument
// n; "{{" and "}}" stand for literal braces. A placeholder beyond the argument
// list raises a FormatException-like corelib::ArgumentException.
std::string FormatArgs(std::string_view format, const std::string* args, std::size_t count);

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(format, nullptr, 0);
    } else {
        const std::string texts[] = {ToText(args)...};
        return FormatArgs(format, texts, sizeof...(Args));
    }
}

} // namespace corelib
