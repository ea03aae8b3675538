#pragma once
#include <atomic>
#include <memory>

#include <vector>

#include "physics/collision/AABB.h"
#include "physics/collision/GJkProfile.h"
#include "physics/collision/ITreeQueryCallback.h"
#include "physics/collision/ITreeRayCastCallback.h"
#include "physics/collision/ToiProfile.h"
#include "physics/common/FixedPoint.h"
#include "physics/common/IDrawer.h"
#include "physics/common/Profile.h"
#include "physics/common/TimeStep.h"
#include "physics/dynamics/BodyDef.h"
#include "physics/dynamics/IQueryCallback.h"
#include "physics/dynamics/IRayCastCallback.h"
#include "physics/dynamics/Island.h"
#include "platform/corelib/LinkedList.h"
#include "platform/corelib/Stopwatch.h"

namespace joints {
class Joint;
class JointDef;
}

namespace physics {

class Body;
class ContactManager;
class Fixture;

class IContactFilter;
class IContactListener;
class IDestructionListener;

// The root object: owns every body and joint created through it and, through
// its contact manager, every contact and the broad phase. The lists own their
// elements: an element is freed when it leaves its list.
//
// Callbacks and what they may destroy. The destroying calls (DestroyBody,
// DestroyFixture, DestroyJoint, Body::SetBodyType, Body::SetIsEnabled(false))
// run their callbacks (EndContact, SayGoodbye) synchronously, and a step runs
// the contact callbacks while the world is locked. Any callback may call any
// operation; one that would take down what a running call is already taking
// down, or the world itself, is refused the way the lock refuses changes
// (false, null or nothing), so the callbacks still come in the order each call
// gives them:
// - a body that a running call destroys, disables, retypes or removes a
//   fixture from cannot be destroyed (DestroyBody returns false);
// - while a body is being destroyed, DestroyJoint and DestroyFixture do
//   nothing for its joints and fixtures (the running call reports and destroys
//   them), no fixture or joint is made on it (null), and its type, enabled
//   state, transform and mass data do not change;
// - a fixture being destroyed is not destroyed again;
// - Step and Dispose raise the invalid-operation error inside a step or a
//   destroying call.
// Everything else runs at once: a callback may destroy another body, joint or
// fixture, including the other body of a contact that is ending. Each joint
// and fixture is reported to SayGoodbye at most once, and each touching
// contact to EndContact exactly once, whoever destroys it.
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
    // Optional statistics objects handed to the distance and time-of-impact computations.
    physics::GJkProfile* GJkProfile = nullptr;
    physics::ToiProfile* ToiProfile = nullptr;
    // Settings read by the next step.
    bool ContinuousPhysics = true;
    bool IsAutoClearForces = true;
    bool SubStepping = false;
    bool WarmStarting = true;
    // Whether Step times its phases into Profile. Off, a step reads no clock
    // and Profile keeps what it holds; the results are the same either way.
    bool IsProfiling = true;
    // Timings of the last step (diagnostics only).
    physics::Profile Profile;

    bool IsLocked() const { return _isLocked; }
    physics::ContactManager* ContactManager() const { return _contactManager.get(); }
    // Newest first.
    const corelib::LinkedList<Body>& BodyList() const { return _bodyList; }
    const corelib::LinkedList<joints::Joint>& JointList() const { return _jointList; }
    int BodyCount() const { return _bodyList.Count(); }
    int JointCount() const { return _jointList.Count(); }
    int ContactCount() const;
    int ProxyCount() const;
    int TreeHeight() const;
    int TreeBalance() const;
    FP TreeQuality() const;

    bool AllowSleep() const { return _allowSleep; }
    // Turning sleep off wakes every body.
    void SetAllowSleep(bool value);

    IDrawer* Drawer() const { return _drawer; }
    void SetDrawer(IDrawer* drawer) { _drawer = drawer; }
    void SetDebugDrawer(IDrawer* drawer) { _drawer = drawer; }

    IDestructionListener* DestructionListener() const { return _destructionListener; }
    void SetDestructionListener(IDestructionListener* listener) { _destructionListener = listener; }
    void SetContactFilter(IContactFilter* filter);
    void SetContactListener(IContactListener* listener);

    // Null while locked.
    Body* CreateBody(const BodyDef& def);
    // False while locked or while a running call works on the body; otherwise
    // takes down the body's joints, contacts and proxies and frees it.
    bool DestroyBody(Body* body);
    // Null while locked or when a body of the joint is being destroyed. A gear
    // takes its bodies from its coupled joints, which must be this world's.
    joints::Joint* CreateJoint(const joints::JointDef* def);
    // Nothing while locked or while one of its bodies is being destroyed;
    // otherwise unlinks, wakes both bodies and frees the joint.
    void DestroyJoint(joints::Joint* joint);

    // Advances the world by timeStep. Refused with an invalid-operation error
    // when called from a callback of this world's own step or of a destroying call.
    void Step(FP timeStep, int velocityIterations, int positionIterations);
    // Zeroes every body's force and torque, newest first.
    void ClearForces();

    // Reports every fixture child whose fat box overlaps aabb, synchronously.
    // A callback that starts another box query of this world is refused with
    // an invalid-operation error.
    void QueryAABB(IQueryCallback& callback, const AABB& aabb);
    // Reports fixture children hit by the segment from point1 to point2. A
    // callback that starts another ray cast of this world is refused with an
    // invalid-operation error.
    void RayCast(IRayCastCallback& callback, const FPVector2& point1, const FPVector2& point2);
    // Nothing while locked; moves bodies, joints and the tree so that
    // newOrigin becomes the origin.
    void ShiftOrigin(const FPVector2& newOrigin);
    // Draws through Drawer() what its flags select; nothing without a drawer.
    void DebugDraw();
    // Nothing while locked; writes the world through the dump sink and
    // renumbers bodies (IslandIndex) and joints (Index), newest first.
    void Dump();

    // Engine-internal: raised by the operations that would change the tree
    // (fixtures created, destroyed or moved, the origin shifted, a step)
    // while a query, ray cast, pair search or debug draw of this world walks it.
    void ThrowIfTraversing() const;
    bool IsTraversing() const { return _queryDepth + _rayCastDepth + _drawDepth > 0; }
    // Engine-internal: a destroying call is running (see the class comment).
    bool IsTearingDown() const { return _teardownDepth > 0; }
    // Engine-internal: at most the number of this world's sensor fixtures, and
    // more than 0 while there is one, so that at 0 no contact has a sensor.
    // A fixture counts itself when it becomes a sensor and uncounts itself
    // when it stops being one or is destroyed.
    int SensorFixtureCount() const { return _sensorFixtureCount; }
    void CountSensorFixture(int delta) { _sensorFixtureCount += delta; }

    // Once only: contacts back to their pools without callbacks, then joints,
    // bodies with their fixtures and shapes, and the broad phase. Refused with
    // an invalid-operation error from inside a query, ray cast, draw, step or
    // destroying call.
    void Dispose();

private:
    friend class WorldLock;
    friend class TeardownScope;

    // The tree-side adapter of QueryAABB.
    class TreeQueryCallback final : public ITreeQueryCallback {
    public:
        physics::ContactManager* ContactManager = nullptr;
        IQueryCallback* Callback = nullptr;

        void Set(physics::ContactManager* contactManager, IQueryCallback* callback) {
            ContactManager = contactManager;
            Callback = callback;
        }
        void Reset() {
            ContactManager = nullptr;
            Callback = nullptr;
        }
        bool QueryCallback(int proxyId) override;
    };

    // The tree-side adapter of RayCast.
    class InternalRayCastCallback final : public ITreeRayCastCallback {
    public:
        physics::ContactManager* ContactManager = nullptr;
        IRayCastCallback* Callback = nullptr;

        void Set(physics::ContactManager* contactManager, IRayCastCallback* callback) {
            ContactManager = contactManager;
            Callback = callback;
        }
        void Reset() {
            ContactManager = nullptr;
            Callback = nullptr;
        }
        FP RayCastCallback(const RayCastInput& input, int proxyId) override;
    };

    void DisposeCore();
    // The pair search, walked as a box query of the tree.
    void FindNewContacts();
    void DrawShape(const Fixture& fixture, const physics::Transform& xf, const Color& color);

    void RequireAlive() const;
    // Unlinks and frees a joint; no lock or ownership test.
    void DestroyJointCore(joints::Joint* joint);
    // Closes the holes of destroyed bodies in _bodies, keeping the order.
    void CompactBodies();
    // The island phase of a step.
    void Solve(const TimeStep& step);
    // Copies every body's contact edges, in edge-list order, into _adjacency.
    void GatherContactEdges();
    // The continuous phase of a step.
    void SolveTOI(const TimeStep& step);

    FP _invDt0;
    bool _stepComplete = true;
    bool _allowSleep = true;
    int _sensorFixtureCount = 0;
    IDrawer* _drawer = nullptr;
    corelib::Stopwatch _stepTimer;
    corelib::Stopwatch _timer;
    corelib::Stopwatch _solveTimer;
    std::vector<Body*> _solveStack;
    // The island search's copy of the contact edges: body i's (in _bodies)
    // are entries _adjacencyStart[i] to _adjacencyStart[i + 1] - 1.
    struct AdjacentContact {
        physics::Contact* Contact;
        Body* Other;
    };
    std::vector<AdjacentContact> _adjacency;
    std::vector<int> _adjacencyStart;
    Island _solveIsland;
    Island _solveToiIsland;
    TreeQueryCallback _treeQueryCallback;
    InternalRayCastCallback _rayCastCallback;
    int _queryDepth = 0;
    int _rayCastDepth = 0;
    int _drawDepth = 0;
    int _teardownDepth = 0;
    // Gears hold pointers to their coupled joints; freeing a joint tells them.
    int _gearJointCount = 0;

    bool _isLocked = false;
    IDestructionListener* _destructionListener = nullptr;
    std::unique_ptr<physics::ContactManager> _contactManager;
    corelib::LinkedList<Body> _bodyList;
    // The same bodies oldest first, that is the body list read backwards, so
    // that the step's passes walk an array instead of chasing list nodes. A
    // destroyed body leaves a null until CompactBodies, which every step
    // calls before its passes.
    std::vector<Body*> _bodies;
    std::size_t _bodyHoles = 0;
    corelib::LinkedList<joints::Joint> _jointList;
    std::atomic<int> _disposed{0};
};

// Counts one traversal of a kind for the lifetime of the scope, so that the
// count is right again when a callback raises.
class TraversalScope {
public:
    explicit TraversalScope(int& depth) : _depth(depth) { ++_depth; }
    TraversalScope(const TraversalScope&) = delete;
    TraversalScope& operator=(const TraversalScope&) = delete;
    ~TraversalScope() { --_depth; }

private:
    int& _depth;
};

// Marks a destroying call at work on a body (destroying: the body itself is
// going) for the lifetime of the scope, so that callbacks cannot free or
// rebuild what the call walks; undone also when a callback raises. The scope
// must end before the body is freed.
class TeardownScope {
public:
    TeardownScope(World& world, Body& body, bool destroying = false);
    TeardownScope(const TeardownScope&) = delete;
    TeardownScope& operator=(const TeardownScope&) = delete;
    ~TeardownScope();

private:
    World& _world;
    Body& _body;
    bool _destroying;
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
