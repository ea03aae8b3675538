#pragma once
#include <atomic>
#include <memory>

#include "physics/common/FixedPoint.h"
#include "physics/collision/GJkProfile.h"
#include "physics/dynamics/BodyDef.h"
#include "platform/corelib/LinkedList.h"

namespace joints {
class Joint;
class JointDef;
}

namespace physics {

class Body;
class ContactManager;

class IContactFilter;
class IContactListener;
class IDestructionListener;

// The root object: owns every body and joint created through it and, through
// its contact manager, every contact and the broad phase. The lists own their
// elements: an element is freed when it leaves its list.
class World {
public:
    World();
    explicit World(const FPVector2& gravity);
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    FPVector2 Gravity;
    // A fixture was created, a body enabled or moved: the next step looks for new pairs.
    bool HasNewContacts = false;
    // Optional statistics object handed to the distance computation.
    physics::GJkProfile* GJkProfile = nullptr;

    bool IsLocked() const { return _isLocked; }
    physics::ContactManager* ContactManager() const { return _contactManager.get(); }
    // Newest first.
    const corelib::LinkedList<Body>& BodyList() const { return _bodyList; }
    const corelib::LinkedList<joints::Joint>& JointList() const { return _jointList; }
    int BodyCount() const { return _bodyList.Count(); }
    int JointCount() const { return _jointList.Count(); }
    int ContactCount() const;

    IDestructionListener* DestructionListener() const { return _destructionListener; }
    void SetDestructionListener(IDestructionListener* listener) { _destructionListener = listener; }
    void SetContactFilter(IContactFilter* filter);
    void SetContactListener(IContactListener* listener);

    // Null while locked.
    Body* CreateBody(const BodyDef& def);
    // False while locked; otherwise takes down the body's joints, contacts
    // and proxies and frees it.
    bool DestroyBody(Body* body);
    // Null while locked.
    joints::Joint* CreateJoint(const joints::JointDef* def);
    // Nothing while locked; otherwise unlinks, wakes both bodies and frees the joint.
    void DestroyJoint(joints::Joint* joint);

    // Once only: contacts back to their pools without callbacks, then joints,
    // bodies with their fixtures and shapes, and the broad phase.
    void Dispose();

private:
    friend class WorldLock;

    void RequireAlive() const;

    bool _isLocked = false;
    IDestructionListener* _destructionListener = nullptr;
    std::unique_ptr<physics::ContactManager> _contactManager;
    corelib::LinkedList<Body> _bodyList;
    corelib::LinkedList<joints::Joint> _jointList;
    std::atomic<int> _disposed{0};
};

// Locks a world for the lifetime of the scope, as a step does.
class WorldLock {
public:
    explicit WorldLock(World& world) : _world(world) { _world._isLocked = true; }
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;
    ~WorldLock() { _world._isLocked = false; }

private:
    World& _world;
};

} // namespace physics
