#pragma once
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactFactory.h"

namespace physics {

// A polygon (fixture A) against a polygon (fixture B).
class PolygonContact final : public Contact {
public:
    PolygonContact() = default;
    void Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) override;
};

using PolygonContactFactory = ContactFactory<PolygonContact, false>;

} // namespace physics
