#include "physics/dynamics/World.h"

#include <algorithm>

#include "physics/collision/BroadPhase.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/IDestructionListener.h"
#include "physics/joints/Joint.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

World::World() : World(FPVector2(FP::Zero, FP::FromRaw(-655360))) {}

World::World(const FPVector2& gravity)
    : Gravity(gravity), _contactManager(std::make_unique<physics::ContactManager>()) {
    _solveStack.reserve(256);
}

World::~World() { DisposeCore(); }

void World::ThrowIfTraversing() const {
    if (IsTraversing()) {
        throw corelib::InvalidOperationException(
            "The world's fixtures cannot change while a query, ray cast or debug draw of the world is in progress.");
    }
}

void World::FindNewContacts() {
    // The pair search walks the tree with the box-query stack, and the contact
    // filter it calls must not change the tree it walks.
    TraversalScope scope(_queryDepth);
    _contactManager->FindNewContacts();
}

void World::RequireAlive() const {
    if (!_contactManager) throw corelib::NullReferenceException("Object reference not set to an instance of an object.");
}

int World::ContactCount() const {
    RequireAlive();
    return _contactManager->ContactCount();
}

void World::SetContactFilter(IContactFilter* filter) {
    RequireAlive();
    _contactManager->SetContactFilter(filter);
}

void World::SetContactListener(IContactListener* listener) {
    RequireAlive();
    _contactManager->SetContactListener(listener);
}

Body* World::CreateBody(const BodyDef& def) {
    RequireAlive();
    if (_isLocked) return nullptr;
    std::unique_ptr<Body> body(new Body(def, this));
    if (_bodies.size() == _bodies.capacity()) _bodies.reserve(std::max<std::size_t>(64, 2 * _bodies.size()));
    body->ArrayIndex = static_cast<int>(_bodies.size());
    _bodies.push_back(body.get());
    _bodyList.AddFirst(body->Node);
    return body.release();
}

bool World::DestroyBody(Body* body) {
    if (body == nullptr) throw corelib::ArgumentNullException("body");
    RequireAlive();
    if (body->Node.List() != &_bodyList) {
        throw corelib::ArgumentException("The body does not belong to this world.", "body");
    }
    if (_isLocked) return false;
    ThrowIfTraversing();

    // Each list is walked front first, re-reading the front, so a listener
    // that destroys things cannot leave the walk on a freed element.
    while (body->JointEdges.First() != nullptr) {
        joints::Joint* joint = body->JointEdges.First()->Value()->Joint;
        if (_destructionListener != nullptr) _destructionListener->SayGoodbye(joint);
        if (joint->Node.List() == &_jointList) {
            DestroyJoint(joint);
        } else if (body->JointEdges.First() != nullptr && body->JointEdges.First()->Value()->Joint == joint) {
            // An edge of a joint this world does not hold: drop it so the walk ends.
            body->JointEdges.Remove(*body->JointEdges.First());
        }
    }

    while (body->ContactEdges.First() != nullptr) {
        _contactManager->Destroy(body->ContactEdges.First()->Value()->Contact);
    }

    BroadPhase& broadPhase = *_contactManager->BroadPhase();
    for (std::size_t i = 0; i < body->FixtureList().size(); ++i) {
        Fixture* fixture = body->FixtureList()[i].get();
        if (_destructionListener != nullptr) _destructionListener->SayGoodbye(fixture);
        fixture->DestroyProxies(broadPhase);
    }

    std::unique_ptr<Body> owned(body);
    _bodyList.Remove(body->Node);
    Body* last = _bodies.back();
    _bodies[static_cast<std::size_t>(body->ArrayIndex)] = last;
    last->ArrayIndex = body->ArrayIndex;
    _bodies.pop_back();
    body->Dispose();
    return true;
}

joints::Joint* World::CreateJoint(const joints::JointDef* def) {
    RequireAlive();
    if (_isLocked) return nullptr;
    if (def != nullptr) {
        if (def->BodyA == nullptr) throw corelib::ArgumentNullException("BodyA");
        if (def->BodyB == nullptr) throw corelib::ArgumentNullException("BodyB");
        if (def->BodyA->World() != this || def->BodyB->World() != this) {
            throw corelib::ArgumentException("The joint's bodies must belong to this world.", "def");
        }
    }

    std::unique_ptr<joints::Joint> owned = joints::Joint::Create(def);
    joints::Joint* joint = owned.release();
    _jointList.AddFirst(joint->Node);

    joint->EdgeA.Other = joint->BodyB;
    joint->EdgeA.Joint = joint;
    joint->BodyA->JointEdges.AddFirst(joint->EdgeA.Node);

    joint->EdgeB.Other = joint->BodyA;
    joint->EdgeB.Joint = joint;
    joint->BodyB->JointEdges.AddFirst(joint->EdgeB.Node);

    if (!def->CollideConnected) {
        for (auto* node = def->BodyB->ContactEdges.First(); node != nullptr; node = node->Next()) {
            if (node->Value()->Other == def->BodyA) node->Value()->Contact->FlagForFiltering();
        }
    }
    return joint;
}

void World::DestroyJoint(joints::Joint* joint) {
    if (joint == nullptr) throw corelib::ArgumentNullException("joint");
    RequireAlive();
    if (_isLocked) return;
    // The debug draw walks the joint list and runs each joint's Draw.
    if (_drawDepth > 0) {
        throw corelib::InvalidOperationException("A joint cannot be destroyed while the world is being drawn.");
    }
    if (joint->Node.List() != &_jointList) {
        throw corelib::ArgumentException("The joint does not belong to this world.", "joint");
    }

    const bool collideConnected = joint->CollideConnected;
    std::unique_ptr<joints::Joint> owned(joint);
    _jointList.Remove(joint->Node);

    Body* bodyA = joint->BodyA;
    Body* bodyB = joint->BodyB;

    bodyA->SetIsAwake(true);
    joint->EdgeA.Dispose();
    bodyB->SetIsAwake(true);
    joint->EdgeB.Dispose();

    if (!collideConnected) {
        for (auto* node = bodyB->ContactEdges.First(); node != nullptr; node = node->Next()) {
            if (node->Value()->Other == bodyA) node->Value()->Contact->FlagForFiltering();
        }
    }
}

void World::Dispose() {
    if (_disposed.load() == 0) ThrowIfTraversing();
    DisposeCore();
}

void World::DisposeCore() {
    if (_disposed.exchange(1) == 1) return;

    if (_contactManager) _contactManager->ReleaseContacts();
    while (_jointList.First() != nullptr) {
        std::unique_ptr<joints::Joint> joint(_jointList.First()->Value());
        _jointList.Remove(joint->Node);
        joint->EdgeA.Dispose();
        joint->EdgeB.Dispose();
    }
    _bodies.clear();
    while (_bodyList.First() != nullptr) {
        std::unique_ptr<Body> body(_bodyList.First()->Value());
        _bodyList.Remove(body->Node);
        body->Dispose();
    }
    if (_contactManager) _contactManager->Dispose();
    _contactManager.reset();
    _destructionListener = nullptr;
    _drawer = nullptr;
    Profile = physics::Profile{};
    ToiProfile = nullptr;
    GJkProfile = nullptr;
}

} // namespace physics
