#pragma once
#include "physics/dynamics/IContactFactory.h"

namespace physics {

// One entry of the contact-kind table. Primary false marks the mirrored
// entry, whose factory takes the two fixtures swapped.
struct ContactRegister {
    IContactFactory* Factory = nullptr;
    bool Primary = false;

    ContactRegister() = default;
    ContactRegister(IContactFactory* factory, bool primary) : Factory(factory), Primary(primary) {}
};

} // namespace physics
