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
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(Length)) detail::ThrowIndexOutOfRange();
        return this->*Members[index];
    }
    const T& operator[](int index) const { return const_cast<FixedArray2&>(*this)[index]; }

private:
    // A table of members instead of a switch: an index that varies in a loop
    // costs a load, not an indirect jump.
    static constexpr T FixedArray2::*Members[Length] = {&FixedArray2::Value0, &FixedArray2::Value1};
};

template <typename T>
struct FixedArray3 {
    T Value0{};
    T Value1{};
    T Value2{};

    static constexpr int Length = 3;

    T& operator[](int index) {
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(Length)) detail::ThrowIndexOutOfRange();
        return this->*Members[index];
    }
    const T& operator[](int index) const { return const_cast<FixedArray3&>(*this)[index]; }

private:
    static constexpr T FixedArray3::*Members[Length] = {&FixedArray3::Value0, &FixedArray3::Value1,
                                                        &FixedArray3::Value2};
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
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(Length)) detail::ThrowIndexOutOfRange();
        return this->*Members[index];
    }
    const T& operator[](int index) const { return const_cast<FixedArray8&>(*this)[index]; }

private:
    static constexpr T FixedArray8::*Members[Length] = {
        &FixedArray8::Value0, &FixedArray8::Value1, &FixedArray8::Value2, &FixedArray8::Value3,
        &FixedArray8::Value4, &FixedArray8::Value5, &FixedArray8::Value6, &FixedArray8::Value7};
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
