/*
 * Keeps the exception for an unknown manifold type, with its message formatting, out of the
 * inlined Initialize.
 */
#include "physics/dynamics/PositionSolverManifold.h"

#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace physics {

void PositionSolverManifold::ThrowInvalidType(ManifoldType type) {
    throw corelib::InvalidEnumArgumentException(corelib::Format("Invalid ManifoldType: {0}", static_cast<int>(type)));
}

} // namespace physics
