#pragma once
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactFactory.h"

namespace physics {

// A chain (fixture A) against a polygon (fixture B).
class ChainAndPolygonContact final : public Contact {
public:
    ChainAndPolygonContact() = default;
    void Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) override;
};

using ChainAndPolygonContactFactory = ContactFactory<ChainAndPolygonContact, true>;

} // namespace physics
