#pragma once
#include "physics/dynamics/Fixture.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

// The fixture's shape as the class a contact kind expects, or an
// invalid-cast error.
template <typename TShape>
const TShape& ShapeAs(const Fixture* fixture) {
    const auto* shape = ShapeCast<TShape>(fixture->Shape());
    if (shape == nullptr) throw corelib::InvalidCastException("The fixture's shape is not of the expected class.");
    return *shape;
}

} // namespace physics
