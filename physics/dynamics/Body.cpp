#include "physics/dynamics/Body.h"

#include <algorithm>

#include "physics/collision/BroadPhase.h"
#include "physics/common/MathUtils.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/World.h"
#include "physics/joints/Joint.h"
#include "platform/corelib/Exceptions.h"
#include "platform/corelib/Format.h"

namespace physics {

namespace {

// 1/m of a positive mass, at least one raw unit: from 2^32 raw (65,536 kg)
// the quotient reads 0, and the body hung in the air as if fixed in place.
FP InverseOfMass(FP mass) { return FPMath::Max(FP::One / mass, FP::FromRaw(1)); }

// 1/I of a positive inertia; below one raw unit to the nearest, so that an
// inertia up to 2^33 raw (131,072 kg m², a 2 x 2 box of 100,000 kg) turns
// at about its rate. A larger one reads 0, since a raw unit would turn a
// long slab millions of times too easily; the body still turns, through
// PerInertia and the solvers' fine inverses.
FP InverseOfInertia(FP inertia) {
    const FP inverse = FP::One / inertia;
    return inverse == FP::Zero && inertia.RawValue <= (std::int64_t{1} << 33) ? FP::FromRaw(1) : inverse;
}

} // namespace

Body::Body(const BodyDef& def, physics::World* world) : Node(this) {
    if (def.Bullet) Flags = BodyFlags::IsBullet;
    if (def.FixedRotation) Flags |= BodyFlags::FixedRotation;
    if (def.AllowSleep()) Flags |= BodyFlags::AutoSleep;
    // A static body never starts awake, whatever the definition asks; Wake and SetIsAwake keep the
    // same rule.
    if (def.Awake() && def.BodyType != physics::BodyType::StaticBody) Flags |= BodyFlags::IsAwake;
    if (def.Enabled()) Flags |= BodyFlags::IsEnabled;

    _world = world;
    Transform.Position = def.Position;
    Transform.Rotation.Set(def.Angle);

    // The local centre is zero until fixtures bring mass, so the world centre equals the body
    // origin. Both ends of the sweep coincide, which leaves no motion to interpolate.
    Sweep.LocalCenter = FPVector2::Zero;
    Sweep.C0 = Transform.Position;
    Sweep.C = Transform.Position;
    Sweep.A0 = def.Angle;
    Sweep.A = def.Angle;
    Sweep.Alpha0 = FP::Zero;

    LinearVelocity = def.LinearVelocity;
    AngularVelocity = def.AngularVelocity;
    _linearDamping = def.LinearDamping;
    _angularDamping = def.AngularDamping;
    GravityScale = def.GravityScale();

    Force = FPVector2::Zero;
    Torque = FP::Zero;
    SleepTime = FP::Zero;
    _type = def.BodyType;

    UserData = def.UserData;
}

Body::~Body() = default;

// Dispose clears _world, so members that go through here throw on a disposed body.
physics::World& Body::RequireWorld() const {
    if (_world == nullptr) {
        throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
    }
    return *_world;
}

// The centre's share m·|c|² from 128 bits, as in ResetMassData: a heavy body
// whose centre lies far out leaves 64.
FP Body::Inertia() const {
    return _inertia + MathUtils::MulWide(MathUtils::DotWide(Sweep.LocalCenter, Sweep.LocalCenter), _mass);
}

void Body::Wake() {
    if (_type == physics::BodyType::StaticBody) return;
    Flags |= BodyFlags::IsAwake;
    SleepTime = FP::Zero;
}

void Body::DestroyContacts() {
    // Front first; re-reading the front each time keeps the walk valid even
    // when an end-contact callback destroys other contacts of this body.
    physics::ContactManager& manager = *RequireWorld().ContactManager();
    while (ContactEdges.First() != nullptr) {
        // The loop ends only because destroying a contact unlinks its edge from this list.
        manager.Destroy(ContactEdges.First()->Value()->Contact);
    }
    ContactEdges.Clear();
}

void Body::SetBodyType(physics::BodyType value) {
    physics::World& world = RequireWorld();
    // Retyping static moves the proxies, which a query or ray cast may be walking.
    if (world.RefusesChanges() || world.WalksTree() || value == _type || _beingDestroyed) return;
    if (value == physics::BodyType::DynamicBody) ThrowIfOutOfRange(nullptr, nullptr, FP::Zero, "value");
    TeardownScope scope(world, *this);

    _type = value;
    ResetMassData();

    if (_type == physics::BodyType::StaticBody) {
        LinearVelocity = FPVector2::Zero;
        AngularVelocity = FP::Zero;
        Sweep.A0 = Sweep.A;
        Sweep.C0 = Sweep.C;
        UnsetFlag(BodyFlags::IsAwake);
        SynchronizeFixtures();
    } else {
        Wake();
    }

    Force = FPVector2::Zero;
    Torque = FP::Zero;

    try {
        DestroyContacts();
    } catch (...) {
        // The type stays; the contacts left may not be allowed under it.
        for (auto* node = ContactEdges.First(); node != nullptr; node = node->Next()) {
            node->Value()->Contact->FlagForFiltering();
        }
        TouchProxies();
        world.HasNewContacts = true;
        throw;
    }
    TouchProxies();
}

void Body::TouchProxies() {
    BroadPhase& broadPhase = *RequireWorld().ContactManager()->BroadPhase();
    for (const auto& fixture : _fixtures) fixture->TouchProxies(broadPhase);
}

void Body::SetIsBullet(bool flag) {
    // A new bullet's contacts may now produce time-of-impact events.
    if (flag && !IsBullet() && _world != nullptr && _world->ContactManager() != nullptr) {
        _world->ContactManager()->InvalidateToiCandidates();
    }
    if (flag) SetFlag(BodyFlags::IsBullet); else UnsetFlag(BodyFlags::IsBullet);
}

void Body::SetIsSleepingAllowed(bool flag) {
    if (flag) {
        SetFlag(BodyFlags::AutoSleep);
    } else {
        UnsetFlag(BodyFlags::AutoSleep);
        // Forbidding sleep wakes a sleeping body at once; allowing it leaves the awake state as it
        // is.
        Wake();
    }
}

void Body::SetIsAwake(bool flag) {
    if (_type == physics::BodyType::StaticBody) return;
    if (flag) {
        Flags |= BodyFlags::IsAwake;
        SleepTime = FP::Zero;
    } else {
        // Sleep discards the motion and the pending force, so a body woken later starts from rest.
        // AutoSleep is not consulted: an explicit request works even where sleeping is not
        // allowed.
        UnsetFlag(BodyFlags::IsAwake);
        SleepTime = FP::Zero;
        LinearVelocity = FPVector2::Zero;
        AngularVelocity = FP::Zero;
        Force = FPVector2::Zero;
        Torque = FP::Zero;
    }
}

void Body::SetIsEnabled(bool flag) {
    physics::World& world = RequireWorld();
    if (flag == IsEnabled()) return;
    // Refused during a step: disabling destroys contacts while the step walks
    // the contact list. A running call walks the body's contacts or proxies.
    if (world.RefusesChanges() || _teardownDepth > 0) return;

    if (flag) {
        // New leaves would reshape the tree under a query or ray cast.
        if (world.WalksTree()) return;
        BroadPhase& broadPhase = *world.ContactManager()->BroadPhase();
        SetFlag(BodyFlags::IsEnabled);
        for (const auto& fixture : _fixtures) fixture->CreateProxies(broadPhase, Transform);
        world.HasNewContacts = true;
        return;
    }

    TeardownScope scope(world, *this);
    UnsetFlag(BodyFlags::IsEnabled);
    // The contacts go before the proxies they join, so that an error in an
    // end-contact callback leaves no contact without its proxies.
    try {
        DestroyContacts();
    } catch (...) {
        // Still enabled, with the contacts left; the pairs of those gone are found again.
        SetFlag(BodyFlags::IsEnabled);
        TouchProxies();
        world.HasNewContacts = true;
        throw;
    }
    for (const auto& fixture : _fixtures) world.DestroyProxies(*fixture);
}

void Body::SetIsFixedRotation(bool flag) {
    const bool status = IsFixedRotation();
    if (status && flag) return;
    if (flag) SetFlag(BodyFlags::FixedRotation); else UnsetFlag(BodyFlags::FixedRotation);
    // Zeroed before the mass is rebuilt, so the shift of centre adds no velocity there. The flag
    // must already be set, as ResetMassData reads it; that call also replaces any values given
    // through SetMassData.
    AngularVelocity = FP::Zero;
    ResetMassData();
}

void Body::Dispose() {
    // Freeing the fixtures of a listed body would leave its proxies and
    // contacts pointing at them.
    if (Node.List() != nullptr) {
        throw corelib::InvalidOperationException("The body is still in its world; destroy it through the world.");
    }
    // The edge lists are simply emptied; contacts, joints and proxies must have been taken apart
    // by now.
    _world = nullptr;
    ContactEdges.Clear();
    JointEdges.Clear();
    _fixtures.clear();
}

void Body::SetAngularVelocity(FP value) {
    if (_type == physics::BodyType::StaticBody) return;
    // The square makes both directions of spin count, while setting zero wakes nothing. It is a
    // rounded product: raw 255 gives 65025, less than one raw unit of 65536, so so slow a spin is
    // stored without waking the body.
    if ((value * value) > FP::Zero) Wake();
    AngularVelocity = value;
}

void Body::SetLinearVelocity(const FPVector2& value) {
    if (_type == physics::BodyType::StaticBody) return;
    if (FPVector2::Dot(value, value) > FP::Zero) Wake();
    LinearVelocity = value;
}

// An inertia of a few raw units keeps few bits, and one below a raw unit
// rounds to 0, which froze the rotation of coins and pebbles: their inverse
// inertia is taken from the shapes' unrounded inertias, and the rounded one
// (perhaps 0) is kept for reading.
void Body::SetSmallInertia(const FPVector2& localCenter) {
    using fixedpoint::detail::Int128;
    Int128 about = 0;  // units of 2^-48
    for (const auto& fixture : _fixtures) {
        if (fixture->Density() == FP::Zero) continue;
        MassData md;
        fixture->GetMassData(md);
        const FPVector2 arm = md.Center - localCenter;
        if (!MathUtils::RawsWithin({arm.X, arm.Y}, 30)) return;
        about += md.FineCentralInertia +
                 (Int128{arm.X.RawValue} * arm.X.RawValue + Int128{arm.Y.RawValue} * arm.Y.RawValue) * md.Mass.RawValue;
    }
    if (about <= 0) return;
    _inertia = FP::FromRaw(static_cast<std::int64_t>(about >> 32));
    InverseInertia = FP::FromRaw(fixedpoint::detail::FloorQuotient(Int128{1} << 64, about));
}

// The moment over the mass: InvMass times the moment below 256 kg; a heavier
// body's inverse mass keeps fewer than 8 bits (at 40,000 kg one raw unit for
// 1.6), which moved its centre of mass, and the quotient is taken instead.
FPVector2 Body::CenterOfMass(const FPVector2& moment) const {
    if (InvMass.RawValue >= 256) return FPVector2(InvMass * moment.X, InvMass * moment.Y);
    const auto over = [this](FP m) {
        return FP::FromRaw(fixedpoint::detail::FloorQuotient(fixedpoint::detail::Int128{m.RawValue} << FP::FractionalBits,
                                                             _mass.RawValue));
    };
    return FPVector2(over(moment.X), over(moment.Y));
}

void Body::ThrowIfTooHeavy(fixedpoint::detail::Int128 mass, const char* paramName) {
    if (mass <= MaxMass.RawValue) return;
    const FP shown = mass > INT64_MAX ? FP::MaxValue : FP::FromRaw(static_cast<std::int64_t>(mass));
    throw corelib::ArgumentOutOfRangeException(
        paramName, corelib::Format("The body's mass would be {0} kg; the engine resolves bodies of at most {1} kg.",
                                   shown, MaxMass));
}

void Body::ThrowIfOutOfRange(const Fixture* changed, const Shape* shape, FP density, const char* paramName) const {
    using fixedpoint::detail::Int128;
    Int128 mass = 0, inertia = 0;
    bool saturated = false;
    const auto add = [&](const Shape& s, FP d) {
        if (d == FP::Zero) return;
        MassData md;
        s.ComputeMass(md, d);
        mass += md.Mass.RawValue;
        inertia += md.RotationInertia.RawValue;
        saturated = saturated || md.RotationInertia == FP::MaxValue || md.RotationInertia == FP::MinValue;
    };
    for (const auto& fixture : _fixtures) {
        add(*fixture->Shape(), fixture.get() == changed ? density : fixture->Density());
    }
    if (changed == nullptr && shape != nullptr) add(*shape, density);
    ThrowIfTooHeavy(mass, paramName);
    // The mass data of shapes far from the body's origin saturate.
    if (saturated || inertia > INT64_MAX || inertia < INT64_MIN) {
        throw corelib::ArgumentOutOfRangeException(
            paramName, corelib::Format("The body's rotational inertia about its origin would exceed {0} kg m²; "
                                       "its fixtures are too heavy for their distance from it.",
                                       FP::MaxValue));
    }
}

Fixture* Body::CreateFixture(const FixtureDef& def) {
    physics::World& world = RequireWorld();
    // A running call on the body walks its fixtures; a new leaf would reshape
    // the tree under a query or ray cast.
    if (world.RefusesChanges() || world.WalksTree() || _teardownDepth > 0) return nullptr;

    if (_type == physics::BodyType::DynamicBody && def.Shape != nullptr && def.Density != FP::Zero) {
        ThrowIfOutOfRange(nullptr, def.Shape, def.Density, "def");
    }
    std::unique_ptr<Fixture> owned = Fixture::Create(this, def);
    Fixture* fixture = owned.get();
    _fixtures.reserve(_fixtures.size() + 1);  // so that the append below cannot fail
    if (IsEnabled()) fixture->CreateProxies(*world.ContactManager()->BroadPhase(), Transform);
    fixture->SetBody(this);
    _fixtures.push_back(std::move(owned));
    if (fixture->Density() > FP::Zero) ResetMassData();
    world.HasNewContacts = true;
    return fixture;
}

Fixture* Body::CreateFixture(const Shape* shape, FP density) {
    FixtureDef def;
    def.Shape = shape;
    def.Density = density;
    return CreateFixture(def);
}

void Body::DestroyFixture(Fixture* fixture) {
    if (fixture == nullptr) return;
    physics::World& world = RequireWorld();
    if (world.RefusesChanges() || _beingDestroyed) return;
    const auto owns = [fixture](const std::unique_ptr<Fixture>& f) { return f.get() == fixture; };
    if (std::find_if(_fixtures.begin(), _fixtures.end(), owns) == _fixtures.end()) {
        throw corelib::ArgumentException("The fixture does not belong to this body.", "fixture");
    }
    // Asked again from one of its own end-contact callbacks.
    if (fixture->_beingDestroyed) return;

    // Front first among the fixture's contacts; the search restarts after each
    // destruction, so callbacks that destroy contacts cannot stale the walk.
    physics::ContactManager& manager = *world.ContactManager();
    {
        TeardownScope scope(world, *this);
        struct Marked {
            Fixture& fixture;
            explicit Marked(Fixture& f) : fixture(f) { fixture._beingDestroyed = true; }
            ~Marked() { fixture._beingDestroyed = false; }
        } marked(*fixture);
        try {
            for (;;) {
                Contact* found = nullptr;
                for (auto* node = ContactEdges.First(); node != nullptr; node = node->Next()) {
                    Contact* c = node->Value()->Contact;
                    if (c->FixtureA == fixture || c->FixtureB == fixture) {
                        found = c;
                        break;
                    }
                }
                if (found == nullptr) break;
                manager.Destroy(found);
            }
        } catch (...) {
            // The fixture stays; the pairs of the contacts gone are found again.
            fixture->TouchProxies(*manager.BroadPhase());
            world.HasNewContacts = true;
            throw;
        }
    }

    // Callbacks may have removed other fixtures, never this one.
    const auto owned = std::find_if(_fixtures.begin(), _fixtures.end(), owns);
    if (owned == _fixtures.end()) return;

    // By its proxies, not the body's flag: a body being disabled still has them.
    world.DestroyProxies(*fixture);
    if (fixture->IsSensor()) world.CountSensorFixture(-1);
    std::unique_ptr<Fixture> dropped = std::move(*owned);
    _fixtures.erase(owned);
    dropped->SetBody(nullptr);
    dropped->Dispose();
    ResetMassData();
}

void Body::SetTransform(const FPVector2& position, FP angle) {
    physics::World& world = RequireWorld();
    // Moving proxies may reshape the tree under a query or ray cast.
    if (world.RefusesChanges() || world.WalksTree() || _beingDestroyed) return;

    Transform.Rotation.Set(angle);
    Transform.Position = position;

    Sweep.C = MathUtils::Mul(Transform, Sweep.LocalCenter);
    Sweep.A0 = angle;
    Sweep.A = angle;
    Sweep.C0 = Sweep.C;

    BroadPhase& broadPhase = *world.ContactManager()->BroadPhase();
    for (const auto& fixture : _fixtures) fixture->Synchronize(broadPhase, Transform, Transform);
    world.HasNewContacts = true;
}

void Body::ApplyForce(const FPVector2& force, const FPVector2& point, bool wake) {
    if (_type != physics::BodyType::DynamicBody) return;
    if (wake && !IsAwake()) Wake();
    if (!IsAwake()) return;
    Force += force;
    // From 128 bits: a heavy body's force on a long arm leaves 64.
    Torque += MathUtils::CrossWide(point - Sweep.C, force);
}

void Body::ApplyForceToCenter(const FPVector2& force, bool wake) {
    if (_type != physics::BodyType::DynamicBody) return;
    if (wake && !IsAwake()) Wake();
    if (!IsAwake()) return;
    Force += force;
}

void Body::ApplyTorque(FP torque, bool wake) {
    if (_type != physics::BodyType::DynamicBody) return;
    if (wake && !IsAwake()) Wake();
    if (!IsAwake()) return;
    Torque += torque;
}

void Body::ApplyLinearImpulse(const FPVector2& impulse, const FPVector2& point, bool wake) {
    if (_type != physics::BodyType::DynamicBody) return;
    if (wake && !IsAwake()) Wake();
    if (!IsAwake()) return;
    LinearVelocity += FPVector2(PerMass(impulse.X), PerMass(impulse.Y));
    AngularVelocity += PerInertia(MathUtils::CrossWide(point - Sweep.C, impulse));
}

void Body::ApplyLinearImpulseToCenter(const FPVector2& impulse, bool wake) {
    if (_type != physics::BodyType::DynamicBody) return;
    if (wake && !IsAwake()) Wake();
    if (!IsAwake()) return;
    LinearVelocity += FPVector2(PerMass(impulse.X), PerMass(impulse.Y));
}

void Body::ApplyAngularImpulse(FP impulse, bool wake) {
    if (_type != physics::BodyType::DynamicBody) return;
    if (wake && !IsAwake()) Wake();
    if (!IsAwake()) return;
    AngularVelocity += PerInertia(impulse);
}

FP Body::PerMass(FP impulse) const { return InvMass.RawValue >= 256 ? impulse * InvMass : DivideByMass(impulse); }

FP Body::PerInertia(FP angularImpulse) const {
    // A small body's inertia may round to 0 while its inverse is large.
    return InverseInertia.RawValue >= 256 || _inertia <= FP::Zero ? InverseInertia * angularImpulse
                                                                   : DivideByInertia(angularImpulse);
}

FP Body::DivideByMass(FP impulse) const {
    using fixedpoint::detail::Int128;
    return FP::FromRaw(fixedpoint::detail::FloorQuotient(Int128{impulse.RawValue} << FP::FractionalBits, _mass.RawValue));
}

FP Body::DivideByInertia(FP angularImpulse) const {
    using fixedpoint::detail::Int128;
    if (_inertia <= FP::Zero) return FP::Zero;  // fixed rotation
    return FP::FromRaw(
        fixedpoint::detail::FloorQuotient(Int128{angularImpulse.RawValue} << FP::FractionalBits, _inertia.RawValue));
}

void Body::GetMassData(MassData& massData) const {
    massData.Mass = _mass;
    massData.Center = Sweep.LocalCenter;
    // About the body origin, the form SetMassData expects, so the result can be handed back to it.
    massData.RotationInertia = Inertia();
}

void Body::SetMassData(const MassData& massData) {
    if (RequireWorld().RefusesChanges() || _beingDestroyed || _type != physics::BodyType::DynamicBody) return;

    ThrowIfTooHeavy(massData.Mass.RawValue, "massData");
    InvMass = FP::Zero;
    _inertia = FP::Zero;
    InverseInertia = FP::Zero;

    _mass = massData.Mass;
    if (_mass <= FP::Zero) _mass = FP::One;
    InvMass = InverseOfMass(_mass);

    if (massData.RotationInertia > FP::Zero && !IsFixedRotation()) {
        _inertia = massData.RotationInertia -
                   MathUtils::MulWide(MathUtils::DotWide(massData.Center, massData.Center), _mass);
        // An inertia that does not exceed the centre's share would give a
        // negative inverse: such a body does not rotate.
        if (_inertia > FP::Zero) {
            InverseInertia = InverseOfInertia(_inertia);
        } else {
            _inertia = FP::Zero;
        }
    }

    const FPVector2 oldCenter = Sweep.C;
    Sweep.LocalCenter = massData.Center;
    Sweep.C = MathUtils::Mul(Transform, Sweep.LocalCenter);
    Sweep.C0 = Sweep.C;
    LinearVelocity += MathUtils::Cross(AngularVelocity, Sweep.C - oldCenter);
}

void Body::ResetMassData() {
    _mass = FP::Zero;
    InvMass = FP::Zero;
    _inertia = FP::Zero;
    InverseInertia = FP::Zero;
    Sweep.LocalCenter = FPVector2::Zero;

    if (_type == physics::BodyType::StaticBody || _type == physics::BodyType::KinematicBody) {
        Sweep.C0 = Transform.Position;
        Sweep.C = Transform.Position;
        Sweep.A0 = Sweep.A;
        return;
    }

    FPVector2 localCenter = FPVector2::Zero;
    for (const auto& fixture : _fixtures) {
        if (fixture->Density() == FP::Zero) continue;
        MassData md;
        fixture->GetMassData(md);
        _mass += md.Mass;
        // Rounded as the library's products, from 128 bits: a heavy fixture
        // far from the body's origin leaves 64 bits.
        localCenter += FPVector2(MathUtils::MulWide(md.Center.X, md.Mass), MathUtils::MulWide(md.Center.Y, md.Mass));
        _inertia += md.RotationInertia;
    }

    if (_mass > FP::Zero) {
        InvMass = InverseOfMass(_mass);
        localCenter = CenterOfMass(localCenter);
    }

    if (_inertia > FP::Zero && !IsFixedRotation()) {
        _inertia = _inertia - MathUtils::MulWide(MathUtils::DotWide(localCenter, localCenter), _mass);
        // Rounding can leave the difference at or below zero: no rotation then.
        if (_inertia > FP::Zero) {
            InverseInertia = InverseOfInertia(_inertia);
        } else {
            _inertia = FP::Zero;
        }
    } else {
        _inertia = FP::Zero;
        InverseInertia = FP::Zero;
    }
    if (_inertia < SmallInertia && !IsFixedRotation()) SetSmallInertia(localCenter);

    const FPVector2 oldCenter = Sweep.C;
    Sweep.LocalCenter = localCenter;
    Sweep.C = MathUtils::Mul(Transform, Sweep.LocalCenter);
    Sweep.C0 = Sweep.C;
    LinearVelocity += MathUtils::Cross(AngularVelocity, Sweep.C - oldCenter);
}

FPVector2 Body::GetWorldPoint(const FPVector2& localPoint) const { return MathUtils::Mul(Transform, localPoint); }

// Directions only turn: Position stays out, unlike in GetWorldPoint.
FPVector2 Body::GetWorldVector(const FPVector2& localVector) const {
    return MathUtils::Mul(Transform.Rotation, localVector);
}

FPVector2 Body::GetLocalPoint(const FPVector2& worldPoint) const { return MathUtils::MulT(Transform, worldPoint); }

FPVector2 Body::GetLocalVector(const FPVector2& worldVector) const {
    return MathUtils::MulT(Transform.Rotation, worldVector);
}

FPVector2 Body::GetLinearVelocityFromWorldPoint(const FPVector2& worldPoint) const {
    // The arm starts at the centre of mass. With a spin of 1, a point 2 above it gains (-2, 0).
    return LinearVelocity + MathUtils::Cross(AngularVelocity, worldPoint - Sweep.C);
}

FPVector2 Body::GetLinearVelocityFromLocalPoint(const FPVector2& localPoint) const {
    return GetLinearVelocityFromWorldPoint(GetWorldPoint(localPoint));
}

void Body::SynchronizeFixtures() {
    BroadPhase& broadPhase = *RequireWorld().ContactManager()->BroadPhase();
    if (IsAwake()) {
        physics::Transform xf1;
        xf1.Rotation.Set(Sweep.A0);
        // The sweep tracks the centre of mass, so the origin is found by stepping back along the
        // turned local centre. Transform supplies the other end and must already be current, so
        // SynchronizeTransform comes first after a move.
        xf1.Position = Sweep.C0 - MathUtils::Mul(xf1.Rotation, Sweep.LocalCenter);
        for (const auto& fixture : _fixtures) fixture->Synchronize(broadPhase, xf1, Transform);
    } else {
        for (const auto& fixture : _fixtures) fixture->Synchronize(broadPhase, Transform, Transform);
    }
}

void Body::SynchronizeTransform() {
    Transform.Rotation.Set(Sweep.A);
    // Uses the rotation set just above. It undoes Sweep.C = Mul(Transform, LocalCenter), so both
    // forms describe the same placement.
    Transform.Position = Sweep.C - MathUtils::Mul(Transform.Rotation, Sweep.LocalCenter);
}

bool Body::ShouldCollide(const Body* other) const {
    if (other == nullptr) throw corelib::ArgumentNullException("other");
    // At least one of the two must be dynamic.
    if (_type != physics::BodyType::DynamicBody && other->_type != physics::BodyType::DynamicBody) return false;
    for (auto* node = JointEdges.First(); node != nullptr; node = node->Next()) {
        const joints::JointEdge* edge = node->Value();
        // One joint that forbids collision is enough, even if another between the same bodies
        // allows it.
        if (edge->Other == other && !edge->Joint->CollideConnected) return false;
    }
    return true;
}

void Body::Advance(FP alpha) {
    Sweep.Advance(alpha);
    // Pulling the end back to the new start drops the rest of the step's motion. From x = 0 to 8,
    // an advance from 0 to 0.25 leaves both at 2. Proxies keep their old bounds until
    // SynchronizeFixtures runs.
    Sweep.C = Sweep.C0;
    Sweep.A = Sweep.A0;
    SynchronizeTransform();
}

} // namespace physics
