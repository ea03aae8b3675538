#pragma once
#include <type_traits>
#include <typeinfo>

#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactPool.h"
#include "physics/dynamics/IContactFactory.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

// The factory of one contact class, with its own pool of 256 to start. Only
// the chain kinds keep the child indices; the others always use child 0.
template <typename T, bool KeepsChildIndices>
class ContactFactory final : public IContactFactory {
    static_assert(std::is_final_v<T>, "a contact class of a factory has no subclasses");

public:
    Contact* Create(Fixture* fixtureA, int indexA, Fixture* fixtureB, int indexB) override {
        T* contact = _pool.Get();
        if constexpr (KeepsChildIndices) {
            contact->Initialize(fixtureA, indexA, fixtureB, indexB);
        } else {
            (void)indexA;
            (void)indexB;
            contact->Initialize(fixtureA, 0, fixtureB, 0);
        }
        return contact;
    }

    void Destroy(Contact* contact) override {
        if (contact == nullptr) throw corelib::ArgumentNullException("contact");
        // T is final: its exact class is the only one it accepts.
        T* item = typeid(*contact) == typeid(T) ? static_cast<T*>(contact) : nullptr;
        if (item == nullptr) throw corelib::InvalidCastException("The contact is not of this factory's class.");
        _pool.Return(item);
    }

    const ContactPool<T>& Pool() const { return _pool; }

private:
    ContactPool<T> _pool{256};
};

} // namespace physics
