#include "physics/collision/Shape.h"

namespace physics {

// Out of line so the hierarchy's vtable lives in this library.
Shape::~Shape() = default;

} // namespace physics
