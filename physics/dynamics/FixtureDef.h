#pragma once
#include <optional>

#include "physics/common/Settings.h"
#include "physics/dynamics/Filter.h"

namespace physics {

class Shape;

// Construction parameters of a fixture. The shape is cloned; the definition
// does not own it.
struct FixtureDef {
    FP Density;
    physics::Filter Filter;
    bool IsSensor = false;
    FP Restitution;
    const physics::Shape* Shape = nullptr;
    void* UserData = nullptr;

    FP Friction() const { return _friction.value_or(FP::FromRaw(13107)); }  // 0.2
    void SetFriction(FP value) { _friction = value; }
    FP RestitutionThreshold() const { return _restitutionThreshold.value_or(Settings::LengthUnitsPerMeter); }
    void SetRestitutionThreshold(FP value) { _restitutionThreshold = value; }

private:
    std::optional<FP> _friction;
    std::optional<FP> _restitutionThreshold;
};

} // namespace physics
