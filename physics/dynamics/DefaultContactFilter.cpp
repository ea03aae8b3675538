/*
 * Decides whether two fixtures may collide, first by a shared nonzero group, then by category and
 * mask in both directions.
 */
#include "physics/dynamics/DefaultContactFilter.h"

#include "physics/dynamics/Fixture.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

bool DefaultContactFilter::ShouldCollide(Fixture* fixtureA, Fixture* fixtureB) {
    if (fixtureA == nullptr) throw corelib::ArgumentNullException("fixtureA");
    if (fixtureB == nullptr) throw corelib::ArgumentNullException("fixtureB");
    const Filter filterA = fixtureA->Filter();
    const Filter filterB = fixtureB->Filter();
    // Two fixtures in group -2 never collide and two in group 3 always do, whatever their masks;
    // groups 2 and 3 fall through to the bits.
    if (filterA.GroupIndex == filterB.GroupIndex && filterA.GroupIndex != 0) {
        return filterA.GroupIndex > 0;
    }
    return (filterA.MaskBits() & filterB.CategoryBits()) != 0 && (filterA.CategoryBits() & filterB.MaskBits()) != 0;
}

} // namespace physics
