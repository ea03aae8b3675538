#pragma once
// Inline arrays of 2, 3 and 8 elements. The indexer compares the index as an
// unsigned number, so negative indices are out of range too.
#include "platform/corelib/Exceptions.h"

namespace physics {

namespace detail {
[[noreturn]] inline void ThrowIndexOutOfRange() { throw corelib::IndexOutOfRangeException(); }
} // namespace detail

template <typename T>
struct FixedArray2 {
    T Value0{};
    T Value1{};

    static constexpr int Length = 2;

    T& operator[](int index) {
        switch (static_cast<unsigned>(index)) {
            case 0: return Value0;
            case 1: return Value1;
            default: detail::ThrowIndexOutOfRange();
        }
    }
    const T& operator[](int index) const { return const_cast<FixedArray2&>(*this)[index]; }
};

template <typename T>
struct FixedArray3 {
    T Value0{};
    T Value1{};
    T Value2{};

    static constexpr int Length = 3;

    T& operator[](int index) {
        switch (static_cast<unsigned>(index)) {
            case 0: return Value0;
            case 1: return Value1;
            case 2: return Value2;
            default: detail::ThrowIndexOutOfRange();
        }
    }
    const T& operator[](int index) const { return const_cast<FixedArray3&>(*this)[index]; }
};

template <typename T>
struct FixedArray8 {
    T Value0{};
    T Value1{};
    T Value2{};
    T Value3{};
    T Value4{};
    T Value5{};
    T Value6{};
    T Value7{};

    static constexpr int Length = 8;

    T& operator[](int index) {
        switch (static_cast<unsigned>(index)) {
            case 0: return Value0;
            case 1: return Value1;
            case 2: return Value2;
            case 3: return Value3;
            case 4: return Value4;
            case 5: return Value5;
            case 6: return Value6;
            case 7: return Value7;
            default: detail::ThrowIndexOutOfRange();
        }
    }
    const T& operator[](int index) const { return const_cast<FixedArray8&>(*this)[index]; }
};

struct FixedArrayExtensions {
    template <typename T>
    static T& GetRef(FixedArray2<T>& array, int index) { return array[index]; }
    template <typename T>
    static T& GetRef(FixedArray3<T>& array, int index) { return array[index]; }
    template <typename T>
    static T& GetRef(FixedArray8<T>& array, int index) { return array[index]; }
};

} // namespace physics
