#pragma once
#include <cstdint>

#include "physics/collision/Manifold.h"
#include "physics/collision/WorldManifold.h"
#include "physics/common/EnumExtensions.h"
#include "physics/common/Transform.h"
#include "physics/dynamics/ContactEdge.h"
#include "platform/corelib/LinkedList.h"

namespace physics {

class Fixture;
class IContactListener;

// The narrow-phase record of one pair of fixture children. Made and recycled
// by its kind's pool; its list node and both edges are embedded and reused.
class Contact {
public:
    enum class ContactFlag : std::int32_t {
        None = 0,
        IslandFlag = 1,      // already added to the current island
        TouchingFlag = 2,
        EnabledFlag = 4,     // the caller may clear it for the current step
        FilterFlag = 8,      // filter again before the next update
        BulletHitFlag = 16,
        ToiFlag = 32,        // Toi valid for this step
    };

    Contact(const Contact&) = delete;
    Contact& operator=(const Contact&) = delete;
    virtual ~Contact() = default;

    Fixture* FixtureA = nullptr;
    Fixture* FixtureB = nullptr;
    ContactFlag Flags = ContactFlag::None;
    FP Friction;
    int ChildIndexA = 0;
    int ChildIndexB = 0;
    physics::Manifold Manifold{};
    corelib::LinkedListNode<Contact> Node;  // in ContactManager::ContactList
    ContactEdge NodeA;                      // in body A's contact edges
    ContactEdge NodeB;                      // in body B's contact edges
    FP Restitution;
    FP RestitutionThreshold;
    FP TangentSpeed;
    FP Toi;
    int ToiCount = 0;

    void Initialize(Fixture* fixtureA, int indexA, Fixture* fixtureB, int indexB);
    // Clears the record for its next use; node and edges stay attached.
    virtual void Reset();
    // New manifold, touching state and the listener's callbacks.
    void Update(IContactListener* listener);
    virtual void Evaluate(physics::Manifold& manifold, const Transform& xfA, const Transform& xfB) = 0;

    void GetWorldManifold(WorldManifold& worldManifold) const;

    bool IsTouching() const;
    bool IsEnabled() const;
    // Lasts until the next update, which enables the contact again.
    void SetEnabled(bool flag);

    FP GetFriction() const { return Friction; }
    void SetFriction(FP value) { Friction = value; }
    void ResetFriction();
    FP GetRestitution() const { return Restitution; }
    void SetRestitution(FP value) { Restitution = value; }
    void ResetRestitution();
    FP GetRestitutionThreshold() const { return RestitutionThreshold; }
    void SetRestitutionThreshold(FP value) { RestitutionThreshold = value; }
    void ResetRestitutionThreshold();
    FP GetTangentSpeed() const { return TangentSpeed; }
    void SetTangentSpeed(FP value) { TangentSpeed = value; }

    void FlagForFiltering();
    void SetFlag(ContactFlag flag);
    void UnsetFlag(ContactFlag flag);

protected:
    Contact();

private:
    friend class ContactManager;

    // Set while the contact's EndContact runs from ContactManager::Destroy: a
    // callback that destroys the contact again finishes the destruction there
    // and marks the flag, so the outer call neither reports nor touches it again.
    bool* _destroyedDuringEnd = nullptr;

    // Square root of the product.
    static FP MixFriction(FP friction1, FP friction2);
    // The larger.
    static FP MixRestitution(FP restitution1, FP restitution2);
    // The smaller.
    static FP MixRestitutionThreshold(FP threshold1, FP threshold2);
};

PHYSICS_FLAG_ENUM(Contact::ContactFlag);

} // namespace physics
