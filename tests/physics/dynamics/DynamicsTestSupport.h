/*
 * Wraps the repeated setup of the dynamics tests: exact fixed-point values, shapes, bodies with
 * fixtures, and hand-made contacts. A typical test makes a body in a world, attaches a shape to
 * it, and then either steps the world or pairs two fixtures directly and reads the contact list.
 * The world keeps what is made through it, so the pointers returned here are borrowed. The
 * listener can be handed to a world to log its contact callbacks.
 */
#pragma once
// Small builders shared by the dynamics tests.
#include <memory>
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
