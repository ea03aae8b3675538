#pragma once
// The fixed-point types under the names the physics engine uses.
#include "platform/fixedpoint/FP.h"
#include "platform/fixedpoint/FPMath.h"
#include "platform/fixedpoint/FPMatrix2x2.h"
#include "platform/fixedpoint/FPMatrix3x3.h"
#include "platform/fixedpoint/FPQuaternion.h"
#include "platform/fixedpoint/FPVector2.h"
#include "platform/fixedpoint/FPVector3.h"

namespace physics {
using fixedpoint::FP;
using fixedpoint::FPMath;
using fixedpoint::FPMatrix2x2;
using fixedpoint::FPMatrix3x3;
using fixedpoint::FPQuaternion;
using fixedpoint::FPVector2;
using fixedpoint::FPVector3;
} // namespace physics
