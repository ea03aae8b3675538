#pragma once
#include <memory>
#include <vector>

#include "physics/collision/MassData.h"
#include "physics/common/Sweep.h"
#include "physics/common/Transform.h"
#include "physics/dynamics/BodyDef.h"
#include "physics/dynamics/BodyFlags.h"
#include "physics/dynamics/BodyType.h"
#include "physics/dynamics/ContactEdge.h"
#include "physics/dynamics/FixtureDef.h"
#include "physics/joints/JointEdge.h"
#include "platform/corelib/LinkedList.h"

namespace physics {

class Fixture;
class Shape;
class TeardownScope;
class World;

// A rigid body. Made only by World::CreateBody, which owns it; the body owns
// its fixtures (kept in creation order) and its two edge lists, whose nodes
// belong to the contacts and joints they stand for.
class Body {
public:
    // The heaviest dynamic body, 2^20 kg: the step forms mass times gravity
    // scale times gravity in 64 bits, which holds below 2^31 kg units/s²,
    // for this mass to a gravity times gravity scale of 2,048. From 65,536 kg
    // the inverse mass is one raw unit (the reciprocal would read 0, as if
    // the body were fixed): such a body counts as 65,536 kg against the
    // bodies it touches, while gravity, forces and impulses act on its mass.
    // Its raw inverse inertia reads 0 from 131,072 kg m², yet it turns: the
    // step divides torques by the inertia, and contacts and joints take the
    // fine inverses of such a body. CreateFixture,
    // Fixture::SetDensity, SetBodyType and SetMassData refuse a heavier body,
    // or one whose rotational inertia leaves the range, with an
    // argument-out-of-range error, and the body stays as it was.
    static constexpr FP MaxMass = FP(1048576);

    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    virtual ~Body();

    // Edge lists, newest first.
    corelib::LinkedList<ContactEdge> ContactEdges;
    corelib::LinkedList<joints::JointEdge> JointEdges;

    BodyFlags Flags = BodyFlags::None;

private:
    // Beside the flags, in the body's first cache line: the step's walks over
    // contacts and islands test both.
    physics::BodyType _type = physics::BodyType::StaticBody;

public:
    FPVector2 Force;
    FP GravityScale;
    FP InverseInertia;
    FP InvMass;
    int IslandIndex = 0;
    int ArrayIndex = -1;  // in the world's array of bodies
    corelib::LinkedListNode<Body> Node;  // in World::BodyList
    physics::Sweep Sweep;
    FP Torque;
    physics::Transform Transform;
    // Written directly by the solver; callers use SetAngularVelocity and
    // SetLinearVelocity.
    FP AngularVelocity;
    FPVector2 LinearVelocity;
    FP SleepTime;
    void* UserData = nullptr;

    // Fixtures in creation order.
    const std::vector<std::unique_ptr<Fixture>>& FixtureList() const { return _fixtures; }

    FP AngularDamping() const { return _angularDamping; }
    void SetAngularDamping(FP value) { _angularDamping = value; }
    FP LinearDamping() const { return _linearDamping; }
    void SetLinearDamping(FP value) { _linearDamping = value; }

    // Inertia about the body origin.
    FP Inertia() const;
    // Engine-internal: the inertia about the centre of mass.
    FP CentralInertia() const { return _inertia; }
    FP Mass() const { return _mass; }

    physics::BodyType BodyType() const { return _type; }
    void SetBodyType(physics::BodyType value);

    bool IsBullet() const { return EnumExtensions::HasSetFlag(Flags, BodyFlags::IsBullet); }
    void SetIsBullet(bool flag);
    bool IsSleepingAllowed() const { return EnumExtensions::HasSetFlag(Flags, BodyFlags::AutoSleep); }
    void SetIsSleepingAllowed(bool flag);
    bool IsAwake() const { return EnumExtensions::HasSetFlag(Flags, BodyFlags::IsAwake); }
    void SetIsAwake(bool flag);
    bool IsEnabled() const { return EnumExtensions::HasSetFlag(Flags, BodyFlags::IsEnabled); }
    void SetIsEnabled(bool flag);
    bool IsFixedRotation() const { return EnumExtensions::HasSetFlag(Flags, BodyFlags::FixedRotation); }
    void SetIsFixedRotation(bool flag);

    physics::World* World() const { return _world; }
    // Engine-internal: the world is destroying the body; from callbacks of
    // that, the body refuses the changes that a locked world refuses.
    bool IsBeingDestroyed() const { return _beingDestroyed; }

    // Clears the world link and the lists (freeing the fixtures). Only for a
    // body its world has already unlinked: a listed body raises an
    // invalid-operation error and stays as it is.
    virtual void Dispose();

    void SetAngularVelocity(FP value);
    void SetLinearVelocity(const FPVector2& value);

    // Null while the world refuses it (a step, a draw, a query or ray cast, or
    // a running call on this body; see World).
    Fixture* CreateFixture(const FixtureDef& def);
    Fixture* CreateFixture(const Shape* shape, FP density);
    // Nothing for null or while the world refuses it (see World); a fixture
    // of another body is refused with an argument error.
    void DestroyFixture(Fixture* fixture);

    void SetTransform(const FPVector2& position, FP angle);
    physics::Transform GetTransform() const { return Transform; }
    FPVector2 GetPosition() const { return Transform.Position; }
    FP GetAngle() const { return Sweep.A; }
    FPVector2 GetWorldCenter() const { return Sweep.C; }
    FPVector2 GetLocalCenter() const { return Sweep.LocalCenter; }

    void ApplyForce(const FPVector2& force, const FPVector2& point, bool wake);
    void ApplyForceToCenter(const FPVector2& force, bool wake);
    void ApplyTorque(FP torque, bool wake);
    void ApplyLinearImpulse(const FPVector2& impulse, const FPVector2& point, bool wake);
    void ApplyLinearImpulseToCenter(const FPVector2& impulse, bool wake);
    void ApplyAngularImpulse(FP impulse, bool wake);

    // RotationInertia is about the body origin.
    void GetMassData(MassData& massData) const;
    void SetMassData(const MassData& massData);
    void ResetMassData();

    FPVector2 GetWorldPoint(const FPVector2& localPoint) const;
    FPVector2 GetWorldVector(const FPVector2& localVector) const;
    FPVector2 GetLocalPoint(const FPVector2& worldPoint) const;
    FPVector2 GetLocalVector(const FPVector2& worldVector) const;
    FPVector2 GetLinearVelocityFromWorldPoint(const FPVector2& worldPoint) const;
    FPVector2 GetLinearVelocityFromLocalPoint(const FPVector2& localPoint) const;

    // Bodies write no dump lines.
    void Dump() {}

    // Engine-internal: the velocity an impulse gives, impulse / mass, and
    // the angular velocity of an angular impulse, impulse / inertia (0 for a
    // body of fixed rotation). Times the inverse while it keeps 8 bits; beyond 256 kg (or 256 kg m²) divided
    // by the mass (or inertia): a 40,000 kg body's inverse mass is one raw
    // unit for 1.6, and times it gravity made the body fall at 0.6 g; an
    // inverse inertia reads 0 from about 131,072 kg m².
    FP PerMass(FP impulse) const;
    FP PerInertia(FP angularImpulse) const;
    FP DivideByMass(FP impulse) const;
    FP DivideByInertia(FP angularImpulse) const;

    // Engine-internal.
    void SynchronizeFixtures();
    // Pairs every proxy again at the next pair search.
    void TouchProxies();
    void SynchronizeTransform();
    bool ShouldCollide(const Body* other) const;
    void Advance(FP alpha);
    void SetFlag(BodyFlags flag) { Flags |= flag; }
    void UnsetFlag(BodyFlags flag) { Flags &= ~flag; }

private:
    friend class Fixture;
    friend class World;
    friend class TeardownScope;
    Body(const BodyDef& def, physics::World* world);

    physics::World& RequireWorld() const;
    // Wakes a non-static body: the IsAwake flag and a zero sleep time.
    void Wake();
    // Destroys every contact of the body, front first.
    void DestroyContacts();

    std::vector<std::unique_ptr<Fixture>> _fixtures;
    FP _angularDamping;
    FP _inertia;
    FP _linearDamping;
    // Refuses, before anything changes, the mass data that the fixtures
    // would give a dynamic body, with fixture changed at density (or, when
    // changed is null and shape is not, a new fixture of shape at density):
    // a mass beyond MaxMass, or an inertia that leaves the range.
    void ThrowIfOutOfRange(const Fixture* changed, const Shape* shape, FP density, const char* paramName) const;
    static void ThrowIfTooHeavy(fixedpoint::detail::Int128 mass, const char* paramName);
    static constexpr FP SmallInertia = FP::FromRaw(1024);
    void SetSmallInertia(const FPVector2& localCenter);
    FPVector2 CenterOfMass(const FPVector2& moment) const;
    FP _mass;
    physics::World* _world = nullptr;
    // Destroying calls at work on the body (see World).
    int _teardownDepth = 0;
    bool _beingDestroyed = false;
};

} // namespace physics
