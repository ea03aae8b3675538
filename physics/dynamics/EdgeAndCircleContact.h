#pragma once
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactFactory.h"

namespace physics {

// A edge (fixture A) against a circle (fixture B).
class EdgeAndCircleContact final : public Contact {
public:
    EdgeAndCircleContact() = default;
    void Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) override;
};

using EdgeAndCircleContactFactory = ContactFactory<EdgeAndCircleContact, false>;

} // namespace physics
