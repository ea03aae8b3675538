#pragma once
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactFactory.h"

namespace physics {

// A circle (fixture A) against a circle (fixture B).
class CircleContact final : public Contact {
public:
    CircleContact() = default;
    void Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) override;
};

using CircleContactFactory = ContactFactory<CircleContact, false>;

} // namespace physics
