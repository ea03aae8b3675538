#pragma once
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactFactory.h"

namespace physics {

// A chain (fixture A) against a circle (fixture B).
class ChainAndCircleContact final : public Contact {
public:
    ChainAndCircleContact() = default;
    void Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) override;
};

using ChainAndCircleContactFactory = ContactFactory<ChainAndCircleContact, true>;

} // namespace physics
