#pragma once
#include <optional>

#include "physics/common/FixedPoint.h"
#include "physics/dynamics/BodyType.h"

namespace physics {

// Construction parameters of a body. A default definition describes an
// enabled, awake, sleep-allowing static body at the origin with gravity scale 1.
struct BodyDef {
    FP Angle;
    FP AngularDamping;
    FP AngularVelocity;
    physics::BodyType BodyType = physics::BodyType::StaticBody;
    bool Bullet = false;
    bool FixedRotation = false;
    FP LinearDamping;
    FPVector2 LinearVelocity;
    FPVector2 Position;
    void* UserData = nullptr;

    bool Enabled() const { return _enabled.value_or(true); }
    void SetEnabled(bool value) { _enabled = value; }
    bool AllowSleep() const { return _allowSleep.value_or(true); }
    void SetAllowSleep(bool value) { _allowSleep = value; }
    bool Awake() const { return _awake.value_or(true); }
    void SetAwake(bool value) { _awake = value; }
    FP GravityScale() const { return _gravityScale.value_or(FP::One); }
    void SetGravityScale(FP value) { _gravityScale = value; }

private:
    std::optional<bool> _enabled;
    std::optional<bool> _allowSleep;
    std::optional<bool> _awake;
    std::optional<FP> _gravityScale;
};

} // namespace physics
