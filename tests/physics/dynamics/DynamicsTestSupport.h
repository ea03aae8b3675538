#pragma once
// Small builders shared by the dynamics tests.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "physics/collision/BroadPhase.h"
#include "physics/collision/ChainShape.h"
#include "physics/collision/CircleShape.h"
#include "physics/collision/EdgeShape.h"
#include "physics/collision/PolygonShape.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/FixtureProxy.h"
#include "physics/dynamics/IContactFilter.h"
#include "physics/dynamics/IContactListener.h"
#include "physics/dynamics/World.h"

namespace dyntest {

using namespace physics;

// Takes the stored integer, with 65536 units to one: Raw(32768) is 0.5 and Raw(-98304) is -1.5.
inline FP Raw(std::int64_t r) { return FP::FromRaw(r); }
inline FPVector2 V(int x, int y) { return {FP(x), FP(y)}; }

inline Body* MakeBody(World& world, BodyType type, const FPVector2& position = FPVector2::Zero) {
    BodyDef def;
    def.BodyType = type;
    def.Position = position;
    return world.CreateBody(def);
}

inline CircleShape Circle(FP radius, const FPVector2& position = FPVector2::Zero) {
    CircleShape circle;
    circle.Radius = radius;
    circle.Position = position;
    return circle;
}

inline PolygonShape Box(FP hx, FP hy) {
    PolygonShape box;
    box.SetAsBox(hx, hy);
    return box;
}

inline EdgeShape Edge(const FPVector2& a, const FPVector2& b) {
    EdgeShape edge;
    edge.SetTwoSided(a, b);
    return edge;
}

// An open chain along the x axis from x = -n to x = n in unit steps.
inline ChainShape Chain(int n) {
    std::vector<FPVector2> vertices;
    for (int x = -n; x <= n; ++x) vertices.push_back(V(x, 0));
    ChainShape chain;
    // The last two points are neighbours beyond the ends, not part of the chain. Chain(1) has
    // vertices at -1, 0 and 1, so two edges, with neighbours at -2 and 2.
    chain.CreateChain(vertices, static_cast<int>(vertices.size()), V(-n - 1, 0), V(n + 1, 0));
    return chain;
}

inline Fixture* Attach(Body* body, const Shape& shape, FP density = FP::Zero) {
    FixtureDef def;
    // The definition only points at the shape. A temporary such as Box(...) still works as the
    // argument, because the fixture clones it before this call returns.
    def.Shape = &shape;
    def.Density = density;
    return body->CreateFixture(def);
}

// Hands the pair of fixture children to the contact manager as the broad
// phase would.
inline void MakePair(World& world, Fixture* a, int childA, Fixture* b, int childB) {
    // The callback gets the addresses of the fixtures' own proxy entries, the same pointers the
    // broad phase keeps as user data.
    world.ContactManager()->AddPairCallback(&a->Proxies()[static_cast<std::size_t>(childA)],
                                            &b->Proxies()[static_cast<std::size_t>(childB)]);
}

inline Contact* FirstContact(World& world) {
    auto* node = world.ContactManager()->ContactList().First();
    return node != nullptr ? node->Value() : nullptr;
}

// The first broken link between bodies, fixtures, proxies and contacts, or
// an empty text: an enabled body's fixtures have one live proxy per shape
// child that names its record and covers it, a disabled body's none, the broad phase
// holds no other proxy, and every contact joins live proxies of two fixtures
// listed on the bodies whose edge lists hold the contact. Reads only.
inline std::string WorldFault(const World& world) {
    const BroadPhase& broadPhase = *world.ContactManager()->BroadPhase();
    const auto live = [&broadPhase](const Fixture* fixture, int child) {
        if (child < 0 || child >= fixture->ProxyCount()) return false;
        const FixtureProxy& proxy = fixture->Proxies()[static_cast<std::size_t>(child)];
        try {
            return broadPhase.GetUserData(proxy.ProxyId) == &proxy;
        } catch (const std::exception&) {
            return false;
        }
    };
    std::set<const Fixture*> fixtures;
    int proxies = 0;
    for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
        const Body* body = node->Value();
        for (const auto& fixture : body->FixtureList()) {
            fixtures.insert(fixture.get());
            if (fixture->Body() != body) return "a fixture names another body";
            const int expected = body->IsEnabled() ? fixture->Shape()->GetChildCount() : 0;
            if (fixture->ProxyCount() != expected) return "a fixture's proxy count disagrees with its body's state";
            for (int child = 0; child < expected; ++child) {
                if (!live(fixture.get(), child)) return "a fixture's proxy is not live";
                AABB box;
                fixture->Shape()->ComputeAABB(box, body->Transform, child);
                const int proxyId = fixture->Proxies()[static_cast<std::size_t>(child)].ProxyId;
                if (!broadPhase.GetFatAABB(proxyId).Contains(box)) return "a fixture's proxy does not cover it";
            }
            proxies += expected;
        }
    }
    if (broadPhase.GetProxyCount() != proxies) return "the broad phase holds proxies of no fixture";
    for (auto* node = world.ContactManager()->ContactList().First(); node != nullptr; node = node->Next()) {
        const Contact* c = node->Value();
        if (fixtures.count(c->FixtureA) == 0 || fixtures.count(c->FixtureB) == 0) {
            return "a contact names a fixture that is gone";
        }
        if (!live(c->FixtureA, c->ChildIndexA) || !live(c->FixtureB, c->ChildIndexB)) {
            return "a contact joins a proxy that is not live";
        }
        if (c->NodeA.Node.List() != &c->FixtureA->Body()->ContactEdges ||
            c->NodeB.Node.List() != &c->FixtureB->Body()->ContactEdges) {
            return "a contact is missing from its bodies' edge lists";
        }
    }
    return "";
}

// Pairs of fixture children whose fat boxes overlap and that may collide (the
// bodies, the world's filter and the shape kinds allow it), yet have no
// contact. After a step none are left, unless a contact was destroyed while
// its proxies stayed put (say, by a joint made and destroyed again).
inline int MissingContacts(const World& world) {
    const ContactManager& manager = *world.ContactManager();
    struct Child {
        Fixture* fixture;
        int index;
    };
    std::vector<Child> children;
    for (auto* node = world.BodyList().First(); node != nullptr; node = node->Next()) {
        for (const auto& fixture : node->Value()->FixtureList()) {
            for (int i = 0; i < fixture->ProxyCount(); ++i) children.push_back({fixture.get(), i});
        }
    }
    const auto proxyOf = [](const Child& c) { return c.fixture->Proxies()[static_cast<std::size_t>(c.index)].ProxyId; };
    const auto hasContact = [&manager](const Child& a, const Child& b) {
        for (auto* node = manager.ContactList().First(); node != nullptr; node = node->Next()) {
            const Contact* c = node->Value();
            if ((c->FixtureA == a.fixture && c->ChildIndexA == a.index && c->FixtureB == b.fixture &&
                 c->ChildIndexB == b.index) ||
                (c->FixtureA == b.fixture && c->ChildIndexA == b.index && c->FixtureB == a.fixture &&
                 c->ChildIndexB == a.index)) {
                return true;
            }
        }
        return false;
    };
    int missing = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            const Child& a = children[i];
            const Child& b = children[j];
            if (a.fixture->Body() == b.fixture->Body()) continue;
            if (!manager.BroadPhase()->TestOverlap(proxyOf(a), proxyOf(b))) continue;
            if (!b.fixture->Body()->ShouldCollide(a.fixture->Body())) continue;
            if (manager.ContactFilter() != nullptr && !manager.ContactFilter()->ShouldCollide(a.fixture, b.fixture)) {
                continue;
            }
            if (ContactManager::GetRegister(a.fixture->ShapeType(), b.fixture->ShapeType()).Factory == nullptr) {
                continue;
            }
            if (!hasContact(a, b)) ++missing;
        }
    }
    return missing;
}

// Records every callback as text, in order.
class RecordingListener : public IContactListener {
public:
    std::vector<std::string> Calls;
    std::vector<Contact*> Contacts;

    void BeginContact(Contact* c) override { Record("begin", c); }
    void EndContact(Contact* c) override { Record("end", c); }
    void PreSolve(Contact* c, const Manifold&) override { Record("presolve", c); }
    void PostSolve(Contact* c, const ContactImpulse&) override { Record("postsolve", c); }

private:
    // Both lists grow together, so entry i of each describes the same callback.
    void Record(const char* what, Contact* c) {
        Calls.emplace_back(what);
        Contacts.push_back(c);
    }
};

} // namespace dyntest
