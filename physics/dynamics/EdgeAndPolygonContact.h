#pragma once
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactFactory.h"

namespace physics {

// A edge (fixture A) against a polygon (fixture B).
class EdgeAndPolygonContact final : public Contact {
public:
    EdgeAndPolygonContact() = default;
    void Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) override;
};

using EdgeAndPolygonContactFactory = ContactFactory<EdgeAndPolygonContact, false>;

} // namespace physics
