#pragma once
#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "physics/collision/IAddPairCallback.h"
#include "physics/collision/ShapeType.h"
#include "physics/dynamics/ContactPairSet.h"
#include "physics/dynamics/ContactRegister.h"
#include "platform/corelib/LinkedList.h"

namespace physics {

class BroadPhase;
class Contact;
class DefaultContactFilter;
class Fixture;
class IContactFilter;
class IContactListener;

// Keeps a world's contacts: turns new broad-phase pairs into contacts, runs
// the narrow phase and destroys contacts that are filtered out or whose fat
// boxes part. Owns the broad phase; contacts in use are held through the
// contact list and go back to their kind's pool when destroyed.
class ContactManager final : public IAddPairCallback {
public:
    ContactManager();
    ContactManager(const ContactManager&) = delete;
    ContactManager& operator=(const ContactManager&) = delete;
    ~ContactManager() override;

    // The filter every manager starts with.
    static DefaultContactFilter& SharedDefaultFilter();

    physics::BroadPhase* BroadPhase() const { return _broadPhase.get(); }
    // Newest first.
    const corelib::LinkedList<Contact>& ContactList() const { return _contactList; }
    int ContactCount() const { return _contactList.Count(); }
    // The same contacts in no set order, for the passes that do the same to
    // every contact: they walk an array instead of chasing list nodes.
    std::span<Contact* const> Contacts() const { return _contacts; }

    IContactFilter* ContactFilter() const { return _contactFilter; }
    // Null lets every pair through the filter test.
    void SetContactFilter(IContactFilter* filter) { _contactFilter = filter; }
    IContactListener* ContactListener() const { return _contactListener; }
    void SetContactListener(IContactListener* listener) { _contactListener = listener; }

    void FindNewContacts();
    void AddPairCallback(void* proxyUserDataA, void* proxyUserDataB) override;
    // A pair that AddPairCallback will be handed a few pairs later; no effect on any value.
    void PrefetchPair(void* proxyUserDataA, void* proxyUserDataB) const;
    // The narrow phase, once per step.
    void Collide();

    // The contacts the time-of-impact search visits, in contact-list order:
    // those without a sensor that have a bullet or a body that is not dynamic,
    // and those with a cached time of impact. A contact that stops qualifying
    // may stay in until the next rebuild; the search tests every contact anyway.
    const corelib::LinkedList<Contact>& ToiCandidates();
    // A bullet flag was set or a sensor flag cleared: the candidates are
    // gathered again from the contact list before the next search.
    void InvalidateToiCandidates() { _toiCandidatesStale = true; }
    // End-contact callback when touching, unlink, wake, back to the pool.
    void Destroy(Contact* c);

    // Once only, even when requested twice: contacts go back to their pools
    // without callbacks, then the broad phase, filter and listener are dropped.
    void Dispose();

    // The table entry for two shape kinds (engine-internal; tests read it).
    static const ContactRegister& GetRegister(ShapeType typeA, ShapeType typeB);

private:
    friend class World;

    Contact* CreateContact(Fixture* fixtureA, int indexA, Fixture* fixtureB, int indexB);
    // Unlinks the contact from every list, then DestroyContact.
    void Release(Contact* c);
    void DestroyContact(Contact* contact);
    // Back to the pool of its kind on this thread.
    static void ReturnContact(Contact* contact);
    // Unlinks every contact and returns it to its pool; no callback.
    void ReleaseContacts();
    // Loads of the narrow phase's walk ahead of their use; no effect on any value.
    void PrefetchFixturesAndProxies(const Contact& c) const;
    static void PrefetchBodiesAndShapes(const Contact& c);
    // Out of the array of contacts, the last one taking its place.
    void RemoveFromArray(Contact* c);

    std::unique_ptr<physics::BroadPhase> _broadPhase;
    IContactFilter* _contactFilter = nullptr;
    corelib::LinkedList<Contact> _contactList;
    std::vector<Contact*> _contacts;
    // The fixture children of every contact, for the new-pair test.
    ContactPairSet _pairs;
    corelib::LinkedList<Contact> _toiCandidates;
    bool _toiCandidatesStale = false;
    IContactListener* _contactListener = nullptr;
    std::atomic<int> _disposed{0};
};

} // namespace physics
