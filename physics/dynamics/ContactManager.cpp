#include "physics/dynamics/ContactManager.h"

#include <algorithm>
#include <string>

#include "physics/collision/BroadPhase.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/ChainAndCircleContact.h"
#include "physics/dynamics/ChainAndPolygonContact.h"
#include "physics/dynamics/CircleContact.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/DefaultContactFilter.h"
#include "physics/dynamics/EdgeAndCircleContact.h"
#include "physics/dynamics/EdgeAndPolygonContact.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/FixtureProxy.h"
#include "physics/dynamics/IContactFilter.h"
#include "physics/dynamics/IContactListener.h"
#include "physics/dynamics/PolygonAndCircleContact.h"
#include "physics/dynamics/PolygonContact.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

namespace {

constexpr int KindCount = static_cast<int>(ShapeType::TypeCount);

// Set when this thread's registry has been destroyed at thread exit; a world
// that outlives it (a static one, say) then frees its contacts directly.
thread_local bool registryGone = false;

// The contact kinds and their pools. The engine runs each world on one
// thread, so one table per thread keeps two worlds on two threads apart and
// changes nothing for a single thread.
class ContactRegistry {
public:
    ContactRegistry() {
        Add(ShapeType::Circle, ShapeType::Circle, &_circle);
        Add(ShapeType::Polygon, ShapeType::Circle, &_polygonAndCircle);
        Add(ShapeType::Polygon, ShapeType::Polygon, &_polygon);
        Add(ShapeType::Edge, ShapeType::Circle, &_edgeAndCircle);
        Add(ShapeType::Edge, ShapeType::Polygon, &_edgeAndPolygon);
        Add(ShapeType::Chain, ShapeType::Circle, &_chainAndCircle);
        Add(ShapeType::Chain, ShapeType::Polygon, &_chainAndPolygon);
    }

    const ContactRegister& At(ShapeType typeA, ShapeType typeB) const {
        const int a = static_cast<int>(typeA);
        const int b = static_cast<int>(typeB);
        if (a < 0 || a >= KindCount || b < 0 || b >= KindCount) {
            throw corelib::ArgumentOutOfRangeException("ShapeType", "The shape type is not a shape kind.");
        }
        return _registers[a][b];
    }

    ContactRegistry(const ContactRegistry&) = delete;
    ContactRegistry& operator=(const ContactRegistry&) = delete;
    ~ContactRegistry() { registryGone = true; }

    // Null once the thread's registry is gone.
    static ContactRegistry* Current() {
        if (registryGone) return nullptr;
        thread_local ContactRegistry registry;
        return &registry;
    }

private:
    void Add(ShapeType type1, ShapeType type2, IContactFactory* factory) {
        _registers[static_cast<int>(type1)][static_cast<int>(type2)] = ContactRegister(factory, true);
        if (type1 != type2) {
            _registers[static_cast<int>(type2)][static_cast<int>(type1)] = ContactRegister(factory, false);
        }
    }

    CircleContactFactory _circle;
    PolygonAndCircleContactFactory _polygonAndCircle;
    PolygonContactFactory _polygon;
    EdgeAndCircleContactFactory _edgeAndCircle;
    EdgeAndPolygonContactFactory _edgeAndPolygon;
    ChainAndCircleContactFactory _chainAndCircle;
    ChainAndPolygonContactFactory _chainAndPolygon;
    ContactRegister _registers[KindCount][KindCount];
};

std::string ShapeTypeName(ShapeType type) {
    switch (type) {
        case ShapeType::Circle: return "Circle";
        case ShapeType::Edge: return "Edge";
        case ShapeType::Polygon: return "Polygon";
        case ShapeType::Chain: return "Chain";
        case ShapeType::TypeCount: return "TypeCount";
    }
    return std::to_string(static_cast<int>(type));
}

// Whether the pair may tunnel in a way the continuous phase resolves: no
// sensor, and a bullet or a body that is not dynamic on one side.
bool CanProduceToiEvent(const Contact& c) {
    if (c.FixtureA->IsSensor() || c.FixtureB->IsSensor()) return false;
    const auto tunnels = [](const Body* b) { return b->IsBullet() || b->BodyType() != BodyType::DynamicBody; };
    return tunnels(c.FixtureA->Body()) || tunnels(c.FixtureB->Body());
}

void Unlink(corelib::LinkedList<Contact>& list, corelib::LinkedListNode<Contact>& node) {
    if (node.List() == &list) list.Remove(node);
}

} // namespace

DefaultContactFilter& ContactManager::SharedDefaultFilter() {
    static DefaultContactFilter filter;
    return filter;
}

const ContactRegister& ContactManager::GetRegister(ShapeType typeA, ShapeType typeB) {
    ContactRegistry* registry = ContactRegistry::Current();
    if (registry == nullptr) throw corelib::InvalidOperationException("The contact registry of this thread is gone.");
    return registry->At(typeA, typeB);
}

void ContactManager::ReturnContact(Contact* contact) {
    if (ContactRegistry::Current() == nullptr) {
        delete contact;
        return;
    }
    GetRegister(contact->FixtureA->ShapeType(), contact->FixtureB->ShapeType()).Factory->Destroy(contact);
}

ContactManager::ContactManager()
    : _broadPhase(std::make_unique<physics::BroadPhase>()), _contactFilter(&SharedDefaultFilter()) {}

ContactManager::~ContactManager() { Dispose(); }

void ContactManager::FindNewContacts() {
    if (!_broadPhase) throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
    _broadPhase->UpdatePairs(*this);
}

void ContactManager::AddPairCallback(void* proxyUserDataA, void* proxyUserDataB) {
    if (proxyUserDataA == nullptr) throw corelib::ArgumentNullException("proxyUserDataA");
    if (proxyUserDataB == nullptr) throw corelib::ArgumentNullException("proxyUserDataB");
    const auto* proxyA = static_cast<const FixtureProxy*>(proxyUserDataA);
    const auto* proxyB = static_cast<const FixtureProxy*>(proxyUserDataB);
    // Most pairs of an update have their contact already: told before a
    // fixture or body is read. (A pair of one body never has one.)
    if (_pairs.Contains(proxyA, proxyB)) return;

    Fixture* fixtureA = proxyA->Fixture;
    Fixture* fixtureB = proxyB->Fixture;
    const int indexA = proxyA->ChildIndex;
    const int indexB = proxyB->ChildIndex;
    Body* bodyA = fixtureA->Body();
    Body* bodyB = fixtureB->Body();

    if (bodyA == bodyB) return;

    if (!bodyB->ShouldCollide(bodyA)) return;
    if (_contactFilter != nullptr && !_contactFilter->ShouldCollide(fixtureA, fixtureB)) return;
    // Edges and chains never collide with each other: refused like a filtered
    // pair, so that one such pair cannot cut the rest of the pair search short.
    if (GetRegister(fixtureA->ShapeType(), fixtureB->ShapeType()).Factory == nullptr) return;

    // Room first, so that nothing can fail once the contact is made.
    if (_contacts.size() == _contacts.capacity()) _contacts.reserve(std::max<std::size_t>(64, 2 * _contacts.size()));
    _pairs.Reserve(_contacts.size() + 1);
    Contact* c = CreateContact(fixtureA, indexA, fixtureB, indexB);
    const bool swapped = c->FixtureA != fixtureA;
    c->ProxyIdA = (swapped ? proxyB : proxyA)->ProxyId;
    c->ProxyIdB = (swapped ? proxyA : proxyB)->ProxyId;
    c->ArrayIndex = static_cast<int>(_contacts.size());
    _contacts.push_back(c);
    _pairs.Insert(proxyA, proxyB);

    Body* a = c->FixtureA->Body();
    Body* b = c->FixtureB->Body();
    _contactList.AddFirst(c->Node);
    // The newest contact heads both lists, so the candidates keep list order.
    if (!_toiCandidatesStale && CanProduceToiEvent(*c)) _toiCandidates.AddFirst(c->ToiNode);
    c->NodeA.Contact = c;
    c->NodeA.Other = b;
    a->ContactEdges.AddFirst(c->NodeA.Node);
    c->NodeB.Contact = c;
    c->NodeB.Other = a;
    b->ContactEdges.AddFirst(c->NodeB.Node);
}

void ContactManager::PrefetchPair(void* proxyUserDataA, void* proxyUserDataB) const {
    _pairs.Prefetch(static_cast<const FixtureProxy*>(proxyUserDataA), static_cast<const FixtureProxy*>(proxyUserDataB));
}

Contact* ContactManager::CreateContact(Fixture* fixtureA, int indexA, Fixture* fixtureB, int indexB) {
    const ShapeType type1 = fixtureA->ShapeType();
    const ShapeType type2 = fixtureB->ShapeType();
    const ContactRegister& reg = GetRegister(type1, type2);
    if (reg.Factory == nullptr) {
        throw corelib::NullReferenceException(ShapeTypeName(type1) + " can not contact to " + ShapeTypeName(type2));
    }
    return reg.Primary ? reg.Factory->Create(fixtureA, indexA, fixtureB, indexB)
                       : reg.Factory->Create(fixtureB, indexB, fixtureA, indexA);
}

void ContactManager::Collide() {
    if (!_broadPhase) throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
    // The list's order says nothing about where its contacts, their fixtures,
    // bodies and shapes lie: each is loaded a few contacts ahead, the contact
    // three ahead, its fixtures and proxies two ahead, its bodies and shapes
    // one ahead, each stage reading only lines asked for a contact earlier.
    // Nothing in the walk destroys a contact but the one being handled.
    auto* node = _contactList.First();
    auto* ahead1 = node != nullptr ? node->Next() : nullptr;
    auto* ahead2 = ahead1 != nullptr ? ahead1->Next() : nullptr;
    while (node != nullptr) {
        Contact* c = node->Value();
        node = ahead1;
        ahead1 = ahead2;
        if (ahead2 != nullptr) {
            ahead2 = ahead2->Next();
            if (ahead2 != nullptr) ahead2->Value()->PrefetchSolverLines();
            PrefetchFixturesAndProxies(*ahead1->Value());
        }
        if (node != nullptr) PrefetchBodiesAndShapes(*node->Value());

        Fixture* fixtureA = c->FixtureA;
        Fixture* fixtureB = c->FixtureB;
        Body* bodyA = fixtureA->Body();
        Body* bodyB = fixtureB->Body();

        if (EnumExtensions::HasSetFlag(c->Flags, Contact::ContactFlag::FilterFlag)) {
            if (!bodyB->ShouldCollide(bodyA)) {
                Destroy(c);
                continue;
            }
            if (_contactFilter != nullptr && !_contactFilter->ShouldCollide(fixtureA, fixtureB)) {
                Destroy(c);
                continue;
            }
            c->UnsetFlag(Contact::ContactFlag::FilterFlag);
        }

        const bool activeA = bodyA->IsAwake() && bodyA->BodyType() != BodyType::StaticBody;
        const bool activeB = bodyB->IsAwake() && bodyB->BodyType() != BodyType::StaticBody;
        if (!activeA && !activeB) continue;

        if (!_broadPhase->TestOverlap(c->ProxyIdA, c->ProxyIdB)) {
            Destroy(c);
            continue;
        }

        c->Update(_contactListener);
    }
}

void ContactManager::PrefetchFixturesAndProxies(const Contact& c) const {
    __builtin_prefetch(c.FixtureA);
    __builtin_prefetch(c.FixtureB);
    _broadPhase->PrefetchProxy(c.ProxyIdA);
    _broadPhase->PrefetchProxy(c.ProxyIdB);
}

void ContactManager::PrefetchBodiesAndShapes(const Contact& c) {
    for (const Fixture* fixture : {c.FixtureA, c.FixtureB}) {
        const Body* body = fixture->Body();
        __builtin_prefetch(&body->Flags);
        __builtin_prefetch(&body->Transform);
        const auto* shape = reinterpret_cast<const char*>(fixture->Shape());
        for (int line = 0; line < 3; ++line) __builtin_prefetch(shape + 64 * line);
    }
}

const corelib::LinkedList<Contact>& ContactManager::ToiCandidates() {
    if (_toiCandidatesStale) {
        _toiCandidates.Clear();
        for (auto* node = _contactList.First(); node != nullptr; node = node->Next()) {
            Contact* c = node->Value();
            if (CanProduceToiEvent(*c) || EnumExtensions::HasSetFlag(c->Flags, Contact::ContactFlag::ToiFlag)) {
                _toiCandidates.AddLast(c->ToiNode);
            }
        }
        _toiCandidatesStale = false;
    }
    return _toiCandidates;
}

void ContactManager::Destroy(Contact* c) {
    if (c == nullptr) throw corelib::ArgumentNullException("c");
    if (c->Node.List() != &_contactList) {
        throw corelib::ArgumentException("The contact is not in this contact manager.", "c");
    }
    if (c->_destroyedDuringEnd != nullptr) {
        // Destroyed again from its own EndContact (say, with the other body):
        // finish here, once; the outer call sees the flag and stops.
        *c->_destroyedDuringEnd = true;
    } else if (c->IsTouching() && _contactListener != nullptr) {
        bool destroyed = false;
        c->_destroyedDuringEnd = &destroyed;
        try {
            _contactListener->EndContact(c);
        } catch (...) {
            // The end was reported: the contact goes all the same, or it
            // would be reported again.
            if (!destroyed) {
                c->_destroyedDuringEnd = nullptr;
                Release(c);
            }
            throw;
        }
        // Back in its pool, maybe reused: not to be read.
        if (destroyed) return;
        c->_destroyedDuringEnd = nullptr;
    }
    Release(c);
}

void ContactManager::Release(Contact* c) {
    Fixture* fixtureA = c->FixtureA;
    Fixture* fixtureB = c->FixtureB;
    _contactList.Remove(c->Node);
    Unlink(_toiCandidates, c->ToiNode);
    RemoveFromArray(c);
    // The fixtures' proxy records outlive their contacts, even when the
    // proxies themselves are already gone.
    _pairs.Erase(&fixtureA->Proxies()[static_cast<std::size_t>(c->ChildIndexA)],
                 &fixtureB->Proxies()[static_cast<std::size_t>(c->ChildIndexB)]);
    fixtureA->Body()->ContactEdges.Remove(c->NodeA.Node);
    fixtureB->Body()->ContactEdges.Remove(c->NodeB.Node);
    DestroyContact(c);
}

void ContactManager::DestroyContact(Contact* contact) {
    Fixture* fixtureA = contact->FixtureA;
    Fixture* fixtureB = contact->FixtureB;
    if (contact->Manifold.PointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor()) {
        fixtureA->Body()->SetIsAwake(true);
        fixtureB->Body()->SetIsAwake(true);
    }
    ReturnContact(contact);
}

void ContactManager::RemoveFromArray(Contact* c) {
    const auto index = static_cast<std::size_t>(c->ArrayIndex);
    Contact* last = _contacts.back();
    _contacts[index] = last;
    last->ArrayIndex = c->ArrayIndex;
    _contacts.pop_back();
    c->ArrayIndex = -1;
}

void ContactManager::ReleaseContacts() {
    _contacts.clear();
    _pairs.Clear();
    while (_contactList.First() != nullptr) {
        Contact* c = _contactList.First()->Value();
        _contactList.Remove(c->Node);
        Unlink(_toiCandidates, c->ToiNode);
        c->ArrayIndex = -1;
        if (auto* list = c->NodeA.Node.List()) list->Remove(c->NodeA.Node);
        if (auto* list = c->NodeB.Node.List()) list->Remove(c->NodeB.Node);
        ReturnContact(c);
    }
}

void ContactManager::Dispose() {
    if (_disposed.exchange(1) == 1) return;
    ReleaseContacts();
    _broadPhase.reset();
    _contactFilter = nullptr;
    _contactListener = nullptr;
}

} // namespace physics
