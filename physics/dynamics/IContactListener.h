#pragma once
#include "physics/collision/Manifold.h"
#include "physics/dynamics/ContactImpulse.h"

namespace physics {

class Contact;

// The caller's contact callbacks, run synchronously on the stepping thread.
// Inside a step the world refuses changes as while locked; EndContact also
// runs from destroying calls outside a step. What a callback may do, and what
// an error out of one leaves behind, is said in World.
class IContactListener {
public:
    virtual ~IContactListener() = default;
    virtual void BeginContact(Contact* contact) = 0;
    virtual void EndContact(Contact* contact) = 0;
    virtual void PreSolve(Contact* contact, const Manifold& oldManifold) = 0;
    virtual void PostSolve(Contact* contact, const ContactImpulse& impulse) = 0;
};

} // namespace physics
