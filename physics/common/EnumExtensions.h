#pragma once
// Flag enumerations: bitwise operators and HasSetFlag.
#include <type_traits>

namespace physics {

template <typename E>
struct IsFlagEnum : std::false_type {};

template <typename E>
concept FlagEnum = std::is_enum_v<E> && IsFlagEnum<E>::value;

template <FlagEnum E>
constexpr E operator|(E a, E b) {
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}
template <FlagEnum E>
constexpr E operator&(E a, E b) {
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(a) & static_cast<U>(b));
}
template <FlagEnum E>
constexpr E operator~(E a) {
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(~static_cast<U>(a)));
}
template <FlagEnum E>
constexpr E& operator|=(E& a, E b) { return a = a | b; }
template <FlagEnum E>
constexpr E& operator&=(E& a, E b) { return a = a & b; }

struct EnumExtensions {
    // True when flags AND flag is not zero.
    template <FlagEnum E>
    static constexpr bool HasSetFlag(E flags, E flag) {
        using U = std::underlying_type_t<E>;
        return (static_cast<U>(flags) & static_cast<U>(flag)) != 0;
    }
};

} // namespace physics

// Marks an enumeration (declared in namespace physics) as a flag set.
#define PHYSICS_FLAG_ENUM(E) \
    template <>              \
    struct IsFlagEnum<E> : std::true_type {}
