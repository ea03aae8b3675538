#pragma once
#include <cstddef>
#include <span>

#include "physics/common/FixedPoint.h"
#include "physics/common/SolverData.h"
#include "physics/dynamics/Body.h"
#include "platform/corelib/Exceptions.h"

// Internal to the joint kinds: the checks for missing bodies, reads and writes
// of the island's arrays and the per-step copy of a body's solver state. Plain
// copies, no arithmetic.
namespace joints {

template <typename T>
T& At(std::span<T> items, int index) {
    return items[static_cast<std::size_t>(index)];
}

// A joint whose body (or a gear whose coupled joint) was never set fails like
// any null dereference would.
template <typename T>
T& Require(T* item) {
    if (item == nullptr) throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
    return *item;
}

// The body arguments of the definitions' Initialize functions.
inline void RequireBodyArguments(const physics::Body* bA, const char* nameA, const physics::Body* bB,
                                 const char* nameB) {
    if (bA == nullptr) throw corelib::ArgumentNullException(nameA);
    if (bB == nullptr) throw corelib::ArgumentNullException(nameB);
}

inline void CopyBodySolverState(const physics::Body& body, int& index, physics::FPVector2& localCenter,
                                physics::FP& invMass, physics::FP& invI) {
    index = body.IslandIndex;
    localCenter = body.Sweep.LocalCenter;
    invMass = body.InvMass;
    invI = body.InverseInertia;
}

inline void LoadVelocities(const physics::SolverData& data, int indexA, physics::FPVector2& vA, physics::FP& wA,
                           int indexB, physics::FPVector2& vB, physics::FP& wB) {
    vA = At(data.Velocities, indexA).V;
    wA = At(data.Velocities, indexA).W;
    vB = At(data.Velocities, indexB).V;
    wB = At(data.Velocities, indexB).W;
}

inline void StoreVelocities(const physics::SolverData& data, int indexA, const physics::FPVector2& vA,
                            physics::FP wA, int indexB, const physics::FPVector2& vB, physics::FP wB) {
    At(data.Velocities, indexA).V = vA;
    At(data.Velocities, indexA).W = wA;
    At(data.Velocities, indexB).V = vB;
    At(data.Velocities, indexB).W = wB;
}

inline void LoadPositions(const physics::SolverData& data, int indexA, physics::FPVector2& cA, physics::FP& aA,
                          int indexB, physics::FPVector2& cB, physics::FP& aB) {
    cA = At(data.Positions, indexA).Center;
    aA = At(data.Positions, indexA).Angle;
    cB = At(data.Positions, indexB).Center;
    aB = At(data.Positions, indexB).Angle;
}

inline void StorePositions(const physics::SolverData& data, int indexA, const physics::FPVector2& cA,
                           physics::FP aA, int indexB, const physics::FPVector2& cB, physics::FP aB) {
    At(data.Positions, indexA).Center = cA;
    At(data.Positions, indexA).Angle = aA;
    At(data.Positions, indexB).Center = cB;
    At(data.Positions, indexB).Angle = aB;
}

} // namespace joints
