#include "physics/joints/JointUtils.h"

#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/dynamics/Body.h"
#include "physics/joints/JointSolverAccess.h"
#include "platform/fixedpoint/Int128.h"

namespace joints {

using physics::FP;

namespace {

const FP Two = FP::FromRaw(131072);

// The two quantities combine like masses in series; a zero one gives way to the other.
void Stiffness(FP& stiffness, FP& damping, FP frequencyHertz, FP dampingRatio, FP mA, FP mB) {
    FP m;
    if (mA > FP::Zero && mB > FP::Zero) {
        // (mA·mB) / (mA + mB), the product rounded first as written, in 128
        // bits: two bodies of 46,341 kg already square past 64.
        using fixedpoint::detail::Int128;
        const Int128 product = (Int128{mA.RawValue} * mB.RawValue) >> FP::FractionalBits;
        m = FP::FromRaw(fixedpoint::detail::SaturateRaw((product << FP::FractionalBits) / (mA + mB).RawValue));
    } else if (mA > FP::Zero) {
        m = mA;
    } else {
        m = mB;
    }
    const FP omega = (Two * physics::Settings::Pi) * frequencyHertz;
    // From 128 bits: a heavy body's spring leaves 64 bits in the products.
    stiffness = physics::MathUtils::MulWide(physics::MathUtils::MulWide(m, omega), omega);
    damping = physics::MathUtils::MulWide(physics::MathUtils::MulWide(m, Two * dampingRatio), omega);
}

} // namespace

void JointUtils::LinearStiffness(FP& stiffness, FP& damping, FP frequencyHertz, FP dampingRatio,
                                 const physics::Body* bodyA, const physics::Body* bodyB) {
    // Runs before any output is written, so a null body leaves both results untouched.
    RequireBodyArguments(bodyA, "bodyA", bodyB, "bodyB");
    Stiffness(stiffness, damping, frequencyHertz, dampingRatio, bodyA->Mass(), bodyB->Mass());
}

void JointUtils::AngularStiffness(FP& stiffness, FP& damping, FP frequencyHertz, FP dampingRatio,
                                  const physics::Body* bodyA, const physics::Body* bodyB) {
    RequireBodyArguments(bodyA, "bodyA", bodyB, "bodyB");
    Stiffness(stiffness, damping, frequencyHertz, dampingRatio, bodyA->Inertia(), bodyB->Inertia());
}

} // namespace joints
