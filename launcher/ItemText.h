#pragma once
// Text form of the items of a log call: texts as they are, integers in
// decimal, booleans "True"/"False", floating point in its shortest round-trip
// form, enumerations by member name where they have one, and anything with a
// ToString(). An absent item (a null pointer) raises a null-reference error.
#include <charconv>
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace launcher {

inline void ThrowAbsentItem() {
    throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
}

template <std::floating_point F>
std::string FloatText(F value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <class T>
std::string ItemText(const T& item) {
    using corelib::ToText;
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        ThrowAbsentItem();
        return {};
    } else if constexpr (std::is_array_v<T>) {
        return std::string(item);
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        if (!item) ThrowAbsentItem();
        return std::string(item);
    } else if constexpr (std::is_pointer_v<T>) {
        if (!item) ThrowAbsentItem();
        return ItemText(*item);
    } else if constexpr (std::is_floating_point_v<T>) {
        return FloatText(item);
    } else {
        return ToText(item);
    }
}

template <class... Items>
std::string ConcatItems(const Items&... items) {
    std::string text;
    (text.append(ItemText(items)), ...);
    return text;
}

} // namespace launcher
