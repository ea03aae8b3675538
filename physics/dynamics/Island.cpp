#include "physics/dynamics/Island.h"

#include <limits>

#include "physics/common/MathUtils.h"
#include "physics/common/Settings.h"
#include "physics/common/SolverData.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactImpulse.h"
#include "physics/dynamics/IContactListener.h"
#include "physics/joints/Joint.h"
#include "platform/corelib/ArrayPool.h"
#include "platform/fixedpoint/Int128.h"

namespace physics {

namespace {

std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Squared once per process.
const FP linTolSqr = Settings::LinearSleepTolerance * Settings::LinearSleepTolerance;
// Compared with the square of the angular velocity, so either direction of spin passes the same
// test.
const FP angTolSqr = Settings::AngularSleepTolerance * Settings::AngularSleepTolerance;

using fixedpoint::detail::Int128;
using fixedpoint::detail::UInt128;

// A body above 256 kg has an inverse mass of fewer than 8 bits (at 40,000 kg
// one raw unit for 1.6, so that it fell at 0.6 g): its impulses are divided by
// its mass instead of multiplied by that.
bool Heavy(const Body& b) { return b.InvMass.RawValue < 256; }
FP PerMass(FP impulse, const Body& b) {
    return FP::FromRaw(fixedpoint::detail::FloorQuotient(Int128{impulse.RawValue} << FP::FractionalBits, b.Mass().RawValue));
}

// x·x, the fixed-point product without its 64-bit wrap.
Int128 WideSquare(FP x) { return (static_cast<Int128>(x.RawValue) * x.RawValue) >> FP::FractionalBits; }

// The fixed-point square root of a non-negative wide raw value.
FP WideSqrt(Int128 x) {
    // A raw value r stands for r / 2^16, so its root in raw units is sqrt(r × 2^16): 4.0 is
    // 262144, shifted 2^34, root 131072, which is 2.0.
    const UInt128 root = fixedpoint::detail::ISqrt(static_cast<UInt128>(x) << FP::FractionalBits);
    const auto largest = static_cast<UInt128>(std::numeric_limits<std::int64_t>::max());
    // A root beyond the raw range saturates, because a wrapped one could turn negative and reverse
    // the velocity it scales.
    return FP::FromRaw(static_cast<std::int64_t>(root < largest ? root : largest));
}

// Emptying the span makes a second call a no-op, so Reset followed by the destructor returns each
// array once.
template <typename T>
void ReturnToPool(std::span<T>& array) {
    if (array.data() != nullptr) corelib::ArrayPool<T>::Shared().Return(array, true);
    array = {};
}

// 1 / (1 + damping × h); without damping the quotient is exactly 1, which
// saves the division for the common undamped body.
FP DampingFactor(FP dampingTimesH) {
    // Dividing keeps the direction of motion even for strong damping: a product of 3 gives 1/4,
    // where 1 − 3 would reverse the velocity.
    return dampingTimesH == FP::Zero ? FP::One : FP::One / (FP::One + dampingTimesH);
}

// The island's bodies lie all over the heap: the loops over them load the
// record of the body two ahead while they work on one.
void PrefetchBody(const Body* body) {
    const auto* bytes = reinterpret_cast<const char*>(body);
    // One request per 64 bytes covers the whole record, not just its first cache line.
    for (std::size_t offset = 0; offset < sizeof(Body); offset += 64) __builtin_prefetch(bytes + offset);
}

float ElapsedWholeMilliseconds(const corelib::Stopwatch& watch) {
    return static_cast<float>(static_cast<long long>(watch.ElapsedMilliseconds()));
}

} // namespace

Island::~Island() { ReturnArrays(); }

void Island::ReturnArrays() {
    ReturnToPool(Bodies);
    ReturnToPool(Contacts);
    ReturnToPool(Joints);
    ReturnToPool(Positions);
    ReturnToPool(Velocities);
}

// The capacities must cover everything added later, since Add writes at the running count without
// comparing it to them. Positions and velocities take the body capacity because they share the
// body index.
void Island::Setup(int bodyCapacity, int contactCapacity, int jointCapacity, IContactListener* contactListener) {
    BodyCount = 0;
    ContactCount = 0;
    JointCount = 0;
    ContactListener = contactListener;
    // A phase left without Reset (an exception) must not leak its arrays.
    ReturnArrays();
    Bodies = corelib::ArrayPool<Body*>::Shared().Rent(bodyCapacity);
    Positions = corelib::ArrayPool<Position>::Shared().Rent(bodyCapacity);
    Velocities = corelib::ArrayPool<Velocity>::Shared().Rent(bodyCapacity);
    Contacts = corelib::ArrayPool<Contact*>::Shared().Rent(contactCapacity);
    Joints = corelib::ArrayPool<joints::Joint*>::Shared().Rent(jointCapacity);
}

// Integrates body i's solver position over h, clamping the translation to
// MaxTranslation and the rotation to MaxRotation per step.
void Island::IntegratePosition(int i, FP h) {
    FPVector2 c = Positions[At(i)].Center;
    FP a = Positions[At(i)].Angle;
    FPVector2 v = Velocities[At(i)].V;
    FP w = Velocities[At(i)].W;

    // The squares are formed wide: in 64 bits they wrap from about 2.8e6
    // units (or radians) per second and would let the body through unclamped.
    // Every result that fits is the fixed-point one.
    const FPVector2 translation(v.X * h, v.Y * h);
    const Int128 translationSquared = WideSquare(translation.X) + WideSquare(translation.Y);
    if (translationSquared > Settings::MaxTranslationSquared.RawValue) {
        // Both components get the same ratio, which keeps the direction: with a limit of 2, a
        // translation of 8 gives 0.25.
        const FP ratio = Settings::MaxTranslation / WideSqrt(translationSquared);
        v.X = ratio * v.X;
        v.Y = ratio * v.Y;
    }
    const FP rotation = w * h;
    if (WideSquare(rotation) > Settings::MaxRotationSquared.RawValue) {
        // The absolute value keeps the ratio positive, so w retains its sign.
        const FP ratio = Settings::MaxRotation / FPMath::Abs(rotation);
        w = ratio * w;
    }

    // Rounded to the nearest raw unit: with the library's product a resting
    // body's residual velocity of a raw unit or two moved it one raw unit
    // per step when negative and not at all when positive, a steady creep
    // toward minus x and clockwise.
    c.X = c.X + MathUtils::MulRound(v.X, h);
    c.Y = c.Y + MathUtils::MulRound(v.Y, h);
    a = MathUtils::MulRound(w, h) + a;
    // The velocity is stored too, so a clamped body also leaves the step with the reduced speed.
    Positions[At(i)] = Position{c, a};
    Velocities[At(i)] = Velocity{v, w};
}

void Island::Solve(Profile& profile, const TimeStep& step, const FPVector2& gravity, bool allowSleep) {
    // A listener or joint that throws must not leave the solver holding its arrays.
    struct ResetOnExit {
        ContactSolver& solver;
        ~ResetOnExit() {
            if (solver.PositionConstraints.data() != nullptr) solver.Reset();
        }
    } resetOnExit{_solveContactSolver};

    profile = Profile{};
    const FP h = step.Dt;

    // Integrate velocities.
    for (int i = 0; i < BodyCount; ++i) {
        if (i + 2 < BodyCount) PrefetchBody(Bodies[At(i + 2)]);
        Body* b = Bodies[At(i)];
        const FPVector2 c = b->Sweep.C;
        const FP a = b->Sweep.A;
        FPVector2 v = b->LinearVelocity;
        FP w = b->AngularVelocity;
        b->Sweep.C0 = c;
        b->Sweep.A0 = a;

        if (b->BodyType() == BodyType::DynamicBody) {
            if (gravity == FPVector2::Zero) {
                // InvMass·h keeps fewer than 8 bits from about 16 kg at 60 Hz
                // (at 250 kg 4 raw units for 4.4): the impulse is divided by
                // the mass there.
                const FP s = b->InvMass * h;
                if (s.RawValue < 256) {
                    v.X = v.X + PerMass(b->Force.X * h, *b);
                    v.Y = v.Y + PerMass(b->Force.Y * h, *b);
                } else {
                    v.X = v.X + (s * b->Force.X);
                    v.Y = v.Y + (s * b->Force.Y);
                }
            } else {
                const FP s = b->Mass() * b->GravityScale;
                const FP tx = b->Force.X + (s * gravity.X);
                const FP ty = b->Force.Y + (s * gravity.Y);
                if (Heavy(*b)) {
                    v.X = v.X + PerMass(tx * h, *b);
                    v.Y = v.Y + PerMass(ty * h, *b);
                } else {
                    v.X = v.X + ((tx * h) * b->InvMass);
                    v.Y = v.Y + ((ty * h) * b->InvMass);
                }
            }
            w = w + ((b->InverseInertia * h) * b->Torque);

            const FP d = DampingFactor(b->LinearDamping() * h);
            v.X = d * v.X;
            v.Y = d * v.Y;
            const FP e = DampingFactor(b->AngularDamping() * h);
            w = e * w;
        }
        Positions[At(i)] = Position{c, a};
        Velocities[At(i)] = Velocity{v, w};
    }

    _solveTimer.Restart();
    SolverData solverData(step, Positions, Velocities);
    const ContactSolverDef contactSolverDef(step, ContactCount, Contacts, Positions, Velocities);

    _solveContactSolver.Setup(contactSolverDef);
    _solveContactSolver.InitializeVelocityConstraints();
    if (step.WarmStarting) _solveContactSolver.WarmStart();
    for (int i = 0; i < JointCount; ++i) Joints[At(i)]->InitVelocityConstraints(solverData);
    profile.SolveInit = ElapsedWholeMilliseconds(_solveTimer);

    _solveTimer.Restart();
    for (int iteration = 0; iteration < step.VelocityIterations; ++iteration) {
        for (int j = 0; j < JointCount; ++j) Joints[At(j)]->SolveVelocityConstraints(solverData);
        _solveContactSolver.SolveVelocityConstraints();
    }
    _solveContactSolver.StoreImpulses();
    profile.SolveVelocity = ElapsedWholeMilliseconds(_solveTimer);

    for (int i = 0; i < BodyCount; ++i) IntegratePosition(i, h);

    _solveTimer.Restart();
    bool positionSolved = false;
    for (int iteration = 0; iteration < step.PositionIterations; ++iteration) {
        const bool contactsOkay = _solveContactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int j = 0; j < JointCount; ++j) {
            const bool jointOkay = Joints[At(j)]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay) {
            positionSolved = true;
            break;
        }
    }

    for (int i = 0; i < BodyCount; ++i) {
        if (i + 2 < BodyCount) {
            PrefetchBody(Bodies[At(i + 2)]);
            FPMath::PrefetchSinCos(Positions[At(i + 2)].Angle);
        }
        Body* body = Bodies[At(i)];
        body->Sweep.C = Positions[At(i)].Center;
        body->Sweep.A = Positions[At(i)].Angle;
        body->LinearVelocity = Velocities[At(i)].V;
        body->AngularVelocity = Velocities[At(i)].W;
        body->SynchronizeTransform();
    }
    profile.SolvePosition = ElapsedWholeMilliseconds(_solveTimer);

    Report(_solveContactSolver.VelocityConstraints);

    if (allowSleep) {
        FP minSleepTime = Settings::MaxFloat;
        for (int i = 0; i < BodyCount; ++i) {
            Body* b = Bodies[At(i)];
            if (b->BodyType() == BodyType::StaticBody) continue;
            if (!EnumExtensions::HasSetFlag(b->Flags, BodyFlags::AutoSleep) ||
                b->AngularVelocity * b->AngularVelocity > angTolSqr ||
                FPVector2::Dot(b->LinearVelocity, b->LinearVelocity) > linTolSqr) {
                b->SleepTime = FP::Zero;
                minSleepTime = FP::Zero;
            } else {
                b->SleepTime = b->SleepTime + h;
                minSleepTime = FPMath::Min(minSleepTime, b->SleepTime);
            }
        }
        if (positionSolved && minSleepTime >= Settings::TimeToSleep) {
            for (int i = 0; i < BodyCount; ++i) Bodies[At(i)]->SetIsAwake(false);
        }
    }
}

// Both indices must be below BodyCount. Forces, gravity and damping are not applied again here.
void Island::SolveTOI(const TimeStep& subStep, int toiIndexA, int toiIndexB) {
    struct ResetOnExit {
        ContactSolver& solver;
        ~ResetOnExit() {
            if (solver.PositionConstraints.data() != nullptr) solver.Reset();
        }
    } resetOnExit{_solveToiContactSolver};

    const FP h = subStep.Dt;

    for (int i = 0; i < BodyCount; ++i) {
        const Body* b = Bodies[At(i)];
        Positions[At(i)] = Position{b->Sweep.C, b->Sweep.A};
        Velocities[At(i)] = Velocity{b->LinearVelocity, b->AngularVelocity};
    }

    const ContactSolverDef contactSolverDef(subStep, ContactCount, Contacts, Positions, Velocities);
    _solveToiContactSolver.Setup(contactSolverDef);

    for (int iteration = 0; iteration < subStep.PositionIterations; ++iteration) {
        if (_solveToiContactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB)) break;
    }

    // The corrected positions of the impact pair become their sweep starts.
    Body* bodyA = Bodies[At(toiIndexA)];
    // Read before the integration below, so the sweep runs from the corrected impact pose to the
    // final one.
    bodyA->Sweep.C0 = Positions[At(toiIndexA)].Center;
    bodyA->Sweep.A0 = Positions[At(toiIndexA)].Angle;
    Body* bodyB = Bodies[At(toiIndexB)];
    bodyB->Sweep.C0 = Positions[At(toiIndexB)].Center;
    bodyB->Sweep.A0 = Positions[At(toiIndexB)].Angle;

    // Impulses of a sub-step are not kept for warm starting.
    _solveToiContactSolver.InitializeVelocityConstraints();
    for (int iteration = 0; iteration < subStep.VelocityIterations; ++iteration) {
        _solveToiContactSolver.SolveVelocityConstraints();
    }

    // No position correction follows, so each body can be integrated and written back in one pass.
    for (int i = 0; i < BodyCount; ++i) {
        IntegratePosition(i, h);
        Body* body = Bodies[At(i)];
        body->Sweep.C = Positions[At(i)].Center;
        body->Sweep.A = Positions[At(i)].Angle;
        body->LinearVelocity = Velocities[At(i)].V;
        body->AngularVelocity = Velocities[At(i)].W;
        body->SynchronizeTransform();
    }

    Report(_solveToiContactSolver.VelocityConstraints);
}

// Constraint i must belong to contact i, the order in which the contacts were handed to the
// solver.
void Island::Report(std::span<const ContactVelocityConstraint> constraints) {
    if (ContactListener == nullptr) return;
    for (int i = 0; i < ContactCount; ++i) {
        const ContactVelocityConstraint& vc = constraints[At(i)];
        ContactImpulse impulse{};
        impulse.Count = vc.PointCount;
        for (int j = 0; j < impulse.Count; ++j) {
            impulse.NormalImpulses[j] = vc.Points[j].NormalImpulse;
            impulse.TangentImpulses[j] = vc.Points[j].TangentImpulse;
        }
        ContactListener->PostSolve(Contacts[At(i)], impulse);
    }
}

// The spans are empty afterwards, so Setup has to run before anything is added again. The listener
// pointer stays.
void Island::Reset() {
    BodyCount = 0;
    ContactCount = 0;
    JointCount = 0;
    ReturnArrays();
}

} // namespace physics
