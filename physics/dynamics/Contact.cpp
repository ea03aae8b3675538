/*
 * Carries the state of one fixture pair from set-up to recycling. Initialize binds the fixtures
 * and mixes their material values; Update then evaluates the pair at the bodies' current
 * transforms, carries impulses over from the previous manifold, stores the touching state and
 * finally calls the listener. Reset drops the fixtures, so Initialize must run again before
 * Update, GetWorldManifold or the methods that mix the material anew, all of which dereference
 * them.
 */
#include "physics/dynamics/Contact.h"

#include "physics/collision/CollisionUtils.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/IContactListener.h"
#include "physics/dynamics/World.h"

namespace physics {

Contact::Contact() : Node(this), ToiNode(this) {}

// The product of two frictions of 46,341 or more leaves 64 bits: it is kept
// in 128 bits, rounded as the product is.
FP Contact::MixFriction(FP friction1, FP friction2) {
    // Each raw value carries FractionalBits fraction bits and the product twice that, so the shift
    // restores the scale before the root. Frictions 0.25 and 1 give 0.5; a zero on either side
    // gives 0.
    return FPMath::SqrtWide((static_cast<fixedpoint::detail::Int128>(friction1.RawValue) * friction2.RawValue) >> FP::FractionalBits);
}

FP Contact::MixRestitution(FP restitution1, FP restitution2) {
    return restitution1 > restitution2 ? restitution1 : restitution2;
}

FP Contact::MixRestitutionThreshold(FP threshold1, FP threshold2) {
    return threshold2 <= threshold1 ? threshold2 : threshold1;
}

void Contact::Initialize(Fixture* fixtureA, int indexA, Fixture* fixtureB, int indexB) {
    FixtureA = fixtureA;
    FixtureB = fixtureB;
    ChildIndexA = indexA;
    ChildIndexB = indexB;
    // Assigned, not or-ed: a recycled contact starts as not touching, so its first touching Update
    // reports BeginContact.
    Flags = ContactFlag::EnabledFlag;
    ToiCount = 0;
    Friction = MixFriction(fixtureA->Friction, fixtureB->Friction);
    Restitution = MixRestitution(fixtureA->Restitution, fixtureB->Restitution);
    RestitutionThreshold = MixRestitutionThreshold(fixtureA->RestitutionThreshold, fixtureB->RestitutionThreshold);
    TangentSpeed = FP::Zero;
}

void Contact::Reset() {
    FixtureA = nullptr;
    FixtureB = nullptr;
    Flags = ContactFlag::None;
    Friction = FP::Zero;
    ChildIndexA = 0;
    ChildIndexB = 0;
    // Old feature keys must not survive into the next pair, where a chance match would hand over
    // impulses.
    Manifold = physics::Manifold{};
    NodeA.Contact = nullptr;
    NodeA.Other = nullptr;
    NodeB.Contact = nullptr;
    NodeB.Other = nullptr;
    Restitution = FP::Zero;
    TangentSpeed = FP::Zero;
    Toi = FP::Zero;
    ToiCount = 0;
    _destroyedDuringEnd = nullptr;
}

void Contact::Update(IContactListener* listener) {
    // Copied before Evaluate overwrites the manifold; the impulse matching and PreSolve both need
    // the old points.
    const physics::Manifold oldManifold = Manifold;
    const bool wasTouching = EnumExtensions::HasSetFlag(Flags, ContactFlag::TouchingFlag);
    // Done before the callbacks, so a listener that disables the contact in PreSolve keeps it
    // disabled until the next Update.
    Flags |= ContactFlag::EnabledFlag;

    const bool sensor = FixtureA->IsSensor() || FixtureB->IsSensor();
    Body* bodyA = FixtureA->Body();
    Body* bodyB = FixtureB->Body();
    const Transform xfA = bodyA->Transform;
    const Transform xfB = bodyB->Transform;

    bool touching;
    if (sensor) {
        physics::World* world = bodyA->World();
        touching = CollisionUtils::TestOverlap(*FixtureA->Shape(), ChildIndexA, *FixtureB->Shape(), ChildIndexB, xfA,
                                               xfB, world != nullptr ? world->GJkProfile : nullptr);
        // A sensor keeps no points, wakes neither body and gets no PreSolve, but still reports
        // begin and end.
        Manifold.PointCount = 0;
    } else {
        Evaluate(Manifold, xfA, xfB);
        touching = Manifold.PointCount > 0;
        // Impulses carry over to a new point whose feature key persists.
        for (int i = 0; i < Manifold.PointCount; ++i) {
            ManifoldPoint& mp2 = Manifold.Points[i];
            // A point without a matching key starts from zero.
            mp2.NormalImpulse = FP::Zero;
            mp2.TangentImpulse = FP::Zero;
            for (int j = 0; j < oldManifold.PointCount; ++j) {
                const ManifoldPoint& mp1 = oldManifold.Points[j];
                if (mp1.Id.Key() == mp2.Id.Key()) {
                    mp2.NormalImpulse = mp1.NormalImpulse;
                    mp2.TangentImpulse = mp1.TangentImpulse;
                    break;
                }
            }
        }
        // Only a change wakes the bodies; steady contact leaves sleep undisturbed.
        if (touching != wasTouching) {
            bodyA->SetIsAwake(true);
            bodyB->SetIsAwake(true);
        }
    }

    // Stored before the callbacks, so IsTouching gives them the new state.
    if (touching) Flags |= ContactFlag::TouchingFlag; else Flags &= ~ContactFlag::TouchingFlag;

    if (listener == nullptr) return;
    if (touching && !wasTouching) listener->BeginContact(this);
    if (wasTouching && !touching) listener->EndContact(this);
    if (touching && !sensor) listener->PreSolve(this, oldManifold);
}

void Contact::GetWorldManifold(WorldManifold& worldManifold) const {
    worldManifold = WorldManifold{};
    const Body* bodyA = FixtureA->Body();
    const Body* bodyB = FixtureB->Body();
    worldManifold.Initialize(Manifold, bodyA->Transform, FixtureA->Shape()->Radius, bodyB->Transform,
                             FixtureB->Shape()->Radius);
}

// Replaces any value given through SetFriction.
void Contact::ResetFriction() { Friction = MixFriction(FixtureA->Friction, FixtureB->Friction); }

void Contact::ResetRestitution() { Restitution = MixRestitution(FixtureA->Restitution, FixtureB->Restitution); }

void Contact::ResetRestitutionThreshold() {
    RestitutionThreshold = MixRestitutionThreshold(FixtureA->RestitutionThreshold, FixtureB->RestitutionThreshold);
}

} // namespace physics
