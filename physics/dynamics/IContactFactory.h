#pragma once

namespace physics {

class Contact;
class Fixture;

// Makes contacts of one kind from its pool and takes them back.
class IContactFactory {
public:
    virtual ~IContactFactory() = default;
    virtual Contact* Create(Fixture* fixtureA, int indexA, Fixture* fixtureB, int indexB) = 0;
    virtual void Destroy(Contact* contact) = 0;
};

} // namespace physics
