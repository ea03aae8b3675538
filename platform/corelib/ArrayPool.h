#pragma once
// Shared array pool. Rented lengths are rounded up to 16 times a power of two
// and callers see the rounded length. Returned arrays are reused newest first
// within their size class. The pool is process-wide, guarded by a mutex, and
// lives for the whole process so that objects destroyed during static
// destruction can still return their arrays.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/corelib/Exceptions.h"

namespace corelib {

template <typename T>
class ArrayPool {
public:
    static constexpr std::size_t MinimumLength = 16;
    static constexpr int MaxBuckets = 27; // 16 << 26 elements at most

    static ArrayPool& Shared() {
        static ArrayPool* pool = new ArrayPool(); // never destroyed on purpose
        return *pool;
    }

    // The length a request for minimumLength elements receives.
    static std::size_t RoundedLength(int minimumLength) {
        if (minimumLength < 0) {
            throw ArgumentOutOfRangeException("minimumLength", "Non-negative number required.");
        }
        const auto wanted = std::max<std::size_t>(static_cast<std::size_t>(minimumLength), MinimumLength);
        return std::bit_ceil(wanted);
    }

    std::span<T> Rent(int minimumLength) {
        const std::size_t length = RoundedLength(minimumLength);
        const int bucket = BucketOf(length);
        if (bucket >= MaxBuckets) throw ArgumentOutOfRangeException("minimumLength", "Array too large for the pool.");
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto& free = buckets_[static_cast<std::size_t>(bucket)];
            if (!free.empty()) {
                T* data = free.back();
                free.pop_back();
                return {data, length};
            }
        }
        T* data = new T[length]();
        return {data, length};
    }

    void Return(std::span<T> array, bool clearArray = false) {
        if (array.data() == nullptr) return;
        const std::size_t length = array.size();
        if (length < MinimumLength || !std::has_single_bit(length) || BucketOf(length) >= MaxBuckets) {
            throw ArgumentException("The buffer is not associated with this pool and may not be returned to it.",
                                    "array");
        }
        if (clearArray) {
            for (auto& e : array) e = T();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        buckets_[static_cast<std::size_t>(BucketOf(length))].push_back(array.data());
    }

private:
    ArrayPool() = default;
    static int BucketOf(std::size_t length) {
        return std::countr_zero(length) - std::countr_zero(MinimumLength);
    }

    std::mutex mutex_;
    std::vector<T*> buckets_[MaxBuckets];
};

} // namespace corelib
