// Placeholder until the integer-only tables land.
#include "platform/corelib/Exceptions.h"
#include "platform/fixedpoint/FPMath.h"

namespace fixedpoint {
void FPMath::Initialize() {}
std::span<const std::uint64_t> FPMath::SinCosTable() { throw corelib::NotImplementedException("sin/cos table"); }
FP FPMath::Atan(FP) { throw corelib::NotImplementedException("atan"); }
FP FPMath::Exp(FP) { throw corelib::NotImplementedException("exp"); }
} // namespace fixedpoint
