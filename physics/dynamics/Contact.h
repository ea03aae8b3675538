#pragma once
#include <cstdint>

#include "physics/collision/Manifold.h"
#include "physics/collision/WorldManifold.h"
#include "physics/common/EnumExtensions.h"
#include "physics/common/Settings.h"
#include "physics/common/Transform.h"
#include "physics/dynamics/ContactEdge.h"
#include "platform/corelib/LinkedList.h"

namespace physics {

class Fixture;
class IContactListener;

// The narrow-phase record of one pair of fixture children. Made and recycled
// by its kind's pool; its list node and both edges are embedded and reused.
// The members are laid out for the step's walks over all contacts: a walk of
// the contact list reads the first cache line, the narrow phase the next two
// (the manifold), the time-of-impact walks the fourth, and an island search
// reads the first and the line of one edge.
class alignas(64) Contact {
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

    corelib::LinkedListNode<Contact> Node;  // in ContactManager::ContactList
    Fixture* FixtureA = nullptr;
    Fixture* FixtureB = nullptr;
    ContactFlag Flags = ContactFlag::None;
    int ToiCount = 0;
    physics::Manifold Manifold{};
    int ChildIndexA = 0;
    int ChildIndexB = 0;
    // The broad-phase proxies of the two children, copied when the contact is
    // made: a contact lives no longer than its proxies keep their ids, and the
    // narrow phase need not read the fixtures' proxy arrays.
    int ProxyIdA = -1;
    int ProxyIdB = -1;
    FP Toi;
    corelib::LinkedListNode<Contact> ToiNode;  // in ContactManager::ToiCandidates
    FP Friction;
    FP Restitution;
    FP RestitutionThreshold;
    ContactEdge NodeA;  // in body A's contact edges
    FP TangentSpeed;
    int ArrayIndex = -1;  // in ContactManager::Contacts, -1 while in a pool
    alignas(64) ContactEdge NodeB;  // in body B's contact edges, on a line of its own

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
    // A negative friction raises an argument-out-of-range error naming
    // "value": it would push a sliding body on instead of holding it back.
    void SetFriction(FP value);
    void ResetFriction();
    FP GetRestitution() const { return Restitution; }
    void SetRestitution(FP value) { Restitution = value; }
    void ResetRestitution();
    FP GetRestitutionThreshold() const { return RestitutionThreshold; }
    void SetRestitutionThreshold(FP value) { RestitutionThreshold = value; }
    void ResetRestitutionThreshold();
    FP GetTangentSpeed() const { return TangentSpeed; }
    void SetTangentSpeed(FP value) { TangentSpeed = value; }

    // Starts loading the cache lines that the contact solver's setup reads:
    // the fixtures, the manifold and the material. No effect on any value.
    void PrefetchSolverLines() const {
        const auto* bytes = reinterpret_cast<const char*>(this);
        for (int line = 0; line < 5; ++line) __builtin_prefetch(bytes + 64 * line);
    }

    void FlagForFiltering();
    void SetFlag(ContactFlag flag);
    void UnsetFlag(ContactFlag flag);

protected:
    Contact();

    // How far past touching Evaluate keeps points: LinearSlop while the
    // contact is touching (Update sets the new state after Evaluate), 0 while
    // it is not, so that contacts start touching where the skins meet. A
    // resting contact's gap wavers by a few raw units; at a single threshold
    // it started and stopped touching every few steps, each time waking its
    // bodies and dropping the impulses it carried.
    FP KeepMargin() const { return IsTouching() ? Settings::LinearSlop : FP::Zero; }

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

// Inline: the step's list walks test and change flags of every contact.
inline bool Contact::IsTouching() const { return EnumExtensions::HasSetFlag(Flags, ContactFlag::TouchingFlag); }
inline bool Contact::IsEnabled() const { return EnumExtensions::HasSetFlag(Flags, ContactFlag::EnabledFlag); }
inline void Contact::SetEnabled(bool flag) {
    if (flag) Flags |= ContactFlag::EnabledFlag; else Flags &= ~ContactFlag::EnabledFlag;
}
inline void Contact::FlagForFiltering() { Flags |= ContactFlag::FilterFlag; }
inline void Contact::SetFlag(ContactFlag flag) { Flags |= flag; }
inline void Contact::UnsetFlag(ContactFlag flag) { Flags &= ~flag; }

} // namespace physics
