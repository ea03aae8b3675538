#pragma once
#include <memory>
#include <span>
#include <utility>

#include "platform/corelib/ArrayPool.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

// Recycles contacts of one class, last returned first reused. Owns the
// objects it holds; a contact handed out by Get belongs to its taker until it
// comes back through Return. Grows by doubling and never shrinks. Growth
// compares against the requested capacity, not the rented array's length.
template <typename T>
class ContactPool {
public:
    explicit ContactPool(int capacity) : _capacity(capacity) {
        if (capacity < 1) throw corelib::ArgumentOutOfRangeException("capacity", "The capacity must be positive.");
        _objects = Pool().Rent(capacity);
    }
    ContactPool(const ContactPool&) = delete;
    ContactPool& operator=(const ContactPool&) = delete;
    ~ContactPool() { Pool().Return(_objects, true); }

    T* Get() {
        if (_total < 1) return new T();
        --_total;
        return _objects[static_cast<std::size_t>(_total)].release();
    }

    void Return(T* item) {
        if (item == nullptr) throw corelib::ArgumentNullException("item");
        std::unique_ptr<T> owned(item);
        owned->Reset();
        if (_total >= _capacity) {
            const int capacity = _capacity * 2;
            std::span<std::unique_ptr<T>> objects = Pool().Rent(capacity);
            for (int i = 0; i < _total; ++i) {
                objects[static_cast<std::size_t>(i)] = std::move(_objects[static_cast<std::size_t>(i)]);
            }
            Pool().Return(_objects, true);
            _objects = objects;
            _capacity = capacity;
        }
        _objects[static_cast<std::size_t>(_total)] = std::move(owned);
        ++_total;
    }

    // Objects waiting for reuse.
    int Count() const { return _total; }
    int Capacity() const { return _capacity; }

private:
    static corelib::ArrayPool<std::unique_ptr<T>>& Pool() { return corelib::ArrayPool<std::unique_ptr<T>>::Shared(); }

    std::span<std::unique_ptr<T>> _objects;
    int _total = 0;
    int _capacity;
};

} // namespace physics
