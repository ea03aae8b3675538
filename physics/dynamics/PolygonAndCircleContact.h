#pragma once
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactFactory.h"

namespace physics {

// A polygon (fixture A) against a circle (fixture B).
class PolygonAndCircleContact final : public Contact {
public:
    PolygonAndCircleContact() = default;
    void Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) override;
};

using PolygonAndCircleContactFactory = ContactFactory<PolygonAndCircleContact, false>;

} // namespace physics
