/*
 * Renders a transform as text, cosine before sine although Rotation stores the sine first.
 */
#include "physics/common/Transform.h"

#include "platform/corelib/Format.h"

namespace physics {

std::string Transform::ToString() const {
    return corelib::Format("({0},{1}), Cos:{2}, Sin:{3})", Position.X, Position.Y, Rotation.Cos, Rotation.Sin);
}

} // namespace physics
