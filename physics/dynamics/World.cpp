#include "physics/dynamics/World.h"

#include <algorithm>

#include "physics/collision/BroadPhase.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/IDestructionListener.h"
#include "physics/joints/GearJoint.h"
#include "physics/joints/GearJointDef.h"
#include "physics/joints/Joint.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

World::World() : World(FPVector2(FP::Zero, FP::FromRaw(-655360))) {}

World::World(const FPVector2& gravity)
    : Gravity(gravity), _contactManager(std::make_unique<physics::ContactManager>()) {
    _solveStack.reserve(256);
    _treeQueryCallback.RemovedProxies = &_removedProxies;
    _rayCastCallback.RemovedProxies = &_removedProxies;
}

World::~World() { DisposeCore(); }

void World::FindNewContacts() {
    // The contact filter it calls must not change the proxies it pairs.
    struct Search {
        World& world;
        bool finished = false;
        ~Search() {
            --world._pairSearchDepth;
            // The moves not yet paired stay buffered for the next search.
            if (!finished) world.HasNewContacts = true;
        }
    } search{*this};
    ++_pairSearchDepth;
    _contactManager->FindNewContacts();
    search.finished = true;
    // A filter change made by the contact filter during the search.
    if (_contactManager->BroadPhase()->HasBufferedMoves()) HasNewContacts = true;
}

void World::DestroyProxies(Fixture& fixture) {
    BroadPhase& broadPhase = *_contactManager->BroadPhase();
    if (!WalksTree()) {
        fixture.DestroyProxies(broadPhase);
        return;
    }
    // Removing a leaf reshapes the tree that the walk holds nodes of.
    for (int i = 0; i < fixture.ProxyCount(); ++i) {
        _removedProxies.push_back(fixture.Proxies()[static_cast<std::size_t>(i)].ProxyId);
    }
    fixture.ForgetProxies();
}

World::TreeWalk::~TreeWalk() {
    --_depth;
    if (_world.WalksTree()) return;
    BroadPhase& broadPhase = *_world._contactManager->BroadPhase();
    for (const int proxyId : _world._removedProxies) broadPhase.DestroyProxy(proxyId);
    _world._removedProxies.clear();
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
    if (RefusesChanges()) return nullptr;
    std::unique_ptr<Body> body(new Body(def, this));
    // Destroyed bodies leave holes until the next step; many of them are
    // closed here, so that the array stays within twice the body count.
    if (_bodyHoles > 32 && 2 * _bodyHoles > _bodies.size()) CompactBodies();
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
    // A running call (this one, from a callback, or a fixture, type or
    // enable change) is still walking the body.
    if (RefusesChanges() || body->_teardownDepth > 0) return false;

    {
        TeardownScope scope(*this, *body, true);
        DestroyJointsOf(*body);
        // Front first, re-reading the front: a listener may destroy other
        // bodies, and with them contacts of this one.
        try {
            while (body->ContactEdges.First() != nullptr) {
                _contactManager->Destroy(body->ContactEdges.First()->Value()->Contact);
            }
        } catch (...) {
            // The body stays; the pairs of the contacts gone are found again.
            body->TouchProxies();
            HasNewContacts = true;
            throw;
        }
        DestroyFixtureProxiesOf(*body);
        // Uncounted once no listener can stop the destruction any more.
        for (const auto& fixture : body->FixtureList()) {
            if (fixture->IsSensor()) CountSensorFixture(-1);
        }
    }

    std::unique_ptr<Body> owned(body);
    _bodyList.Remove(body->Node);
    _bodies[static_cast<std::size_t>(body->ArrayIndex)] = nullptr;
    ++_bodyHoles;
    body->Dispose();
    return true;
}

void World::DestroyJointsOf(Body& body) {
    // Front first, re-reading the front: a listener may destroy other bodies,
    // and with them joints of this one. Nothing can be added to this body
    // meanwhile, so a joint gone is told by its address alone.
    const auto atFront = [&body](const joints::Joint* joint) {
        const auto* front = body.JointEdges.First();
        return front != nullptr && front->Value()->Joint == joint;
    };
    while (body.JointEdges.First() != nullptr) {
        joints::Joint* joint = body.JointEdges.First()->Value()->Joint;
        // A nested DestroyBody of the other body may reach a joint that an
        // outer one has reported already.
        if (!joint->_saidGoodbye) {
            joint->_saidGoodbye = true;
            if (_destructionListener != nullptr) {
                try {
                    _destructionListener->SayGoodbye(joint);
                } catch (...) {
                    // Reported: it goes all the same.
                    if (atFront(joint)) DestroyJointCore(joint);
                    throw;
                }
            }
            if (!atFront(joint)) continue;
        }
        DestroyJointCore(joint);
    }
}

void World::DestroyFixtureProxiesOf(Body& body) {
    // The listener cannot add or remove fixtures of a body being destroyed.
    for (const auto& fixture : body.FixtureList()) {
        if (!fixture->_saidGoodbye) {
            fixture->_saidGoodbye = true;
            if (_destructionListener != nullptr) {
                try {
                    _destructionListener->SayGoodbye(fixture.get());
                } catch (...) {
                    // Some fixtures have lost their proxies: the body stays,
                    // disabled, which is what it now is.
                    for (const auto& each : body.FixtureList()) DestroyProxies(*each);
                    body.UnsetFlag(BodyFlags::IsEnabled);
                    throw;
                }
            }
        }
        DestroyProxies(*fixture);
    }
}

void World::CompactBodies() {
    if (_bodyHoles == 0) return;
    std::size_t kept = 0;
    for (Body* body : _bodies) {
        if (body == nullptr) continue;
        body->ArrayIndex = static_cast<int>(kept);
        _bodies[kept++] = body;
    }
    _bodies.resize(kept);
    _bodyHoles = 0;
}

joints::Joint* World::CreateJoint(const joints::JointDef* def) {
    RequireAlive();
    if (RefusesChanges()) return nullptr;
    const auto* gearDef = dynamic_cast<const joints::GearJointDef*>(def);
    if (gearDef != nullptr) {
        // The gear's bodies are its coupled joints'; a missing joint is the
        // gear's own null-reference error.
        for (const joints::Joint* coupled : {gearDef->Joint1, gearDef->Joint2}) {
            if (coupled != nullptr && coupled->Node.List() != &_jointList) {
                throw corelib::ArgumentException("The gear's coupled joints must belong to this world.", "def");
            }
        }
    } else if (def != nullptr) {
        if (def->BodyA == nullptr) throw corelib::ArgumentNullException("BodyA");
        if (def->BodyB == nullptr) throw corelib::ArgumentNullException("BodyB");
        if (def->BodyA->World() != this || def->BodyB->World() != this) {
            throw corelib::ArgumentException("The joint's bodies must belong to this world.", "def");
        }
    }

    std::unique_ptr<joints::Joint> owned = joints::Joint::Create(def);
    // A joint on a body being destroyed would be freed with it; so would a
    // gear whose coupled joints go with it.
    if (owned->BodyA->IsBeingDestroyed() || owned->BodyB->IsBeingDestroyed()) return nullptr;
    if (gearDef != nullptr) {
        for (const joints::Joint* coupled : {gearDef->Joint1, gearDef->Joint2}) {
            if (coupled->BodyA->IsBeingDestroyed() || coupled->BodyB->IsBeingDestroyed()) return nullptr;
        }
    }

    joints::Joint* joint = owned.release();
    _jointList.AddFirst(joint->Node);
    if (joint->JointType() == joints::JointType::GearJoint) ++_gearJointCount;

    joint->EdgeA.Other = joint->BodyB;
    joint->EdgeA.Joint = joint;
    joint->BodyA->JointEdges.AddFirst(joint->EdgeA.Node);

    joint->EdgeB.Other = joint->BodyA;
    joint->EdgeB.Joint = joint;
    joint->BodyB->JointEdges.AddFirst(joint->EdgeB.Node);

    // The joint's own bodies: a gear's are not the definition's.
    if (!joint->CollideConnected) {
        for (auto* node = joint->BodyB->ContactEdges.First(); node != nullptr; node = node->Next()) {
            if (node->Value()->Other == joint->BodyA) node->Value()->Contact->FlagForFiltering();
        }
    }
    return joint;
}

void World::DestroyJoint(joints::Joint* joint) {
    if (joint == nullptr) throw corelib::ArgumentNullException("joint");
    RequireAlive();
    // The debug draw walks the joint list and runs each joint's Draw.
    if (RefusesChanges()) return;
    if (joint->Node.List() != &_jointList) {
        throw corelib::ArgumentException("The joint does not belong to this world.", "joint");
    }
    // The running DestroyBody reports and destroys it.
    if (joint->BodyA->IsBeingDestroyed() || joint->BodyB->IsBeingDestroyed()) return;
    DestroyJointCore(joint);
}

void World::DestroyJointCore(joints::Joint* joint) {
    const bool collideConnected = joint->CollideConnected;
    std::unique_ptr<joints::Joint> owned(joint);
    _jointList.Remove(joint->Node);
    if (joint->JointType() == joints::JointType::GearJoint) {
        --_gearJointCount;
    } else if (_gearJointCount > 0) {
        for (auto* node = _jointList.First(); node != nullptr; node = node->Next()) {
            if (node->Value()->JointType() == joints::JointType::GearJoint) {
                static_cast<joints::GearJoint*>(node->Value())->ForgetCoupledJoint(joint);
            }
        }
    }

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

TeardownScope::TeardownScope(World& world, Body& body, bool destroying)
    : _world(world), _body(body), _destroying(destroying) {
    ++_world._teardownDepth;
    ++_body._teardownDepth;
    if (_destroying) _body._beingDestroyed = true;
}

TeardownScope::~TeardownScope() {
    --_world._teardownDepth;
    --_body._teardownDepth;
    if (_destroying) _body._beingDestroyed = false;
}

void World::Dispose() {
    // Every callback runs inside a call that still uses the world.
    if (_disposed.load() == 0 && IsBusy()) return;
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
    _bodyHoles = 0;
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
