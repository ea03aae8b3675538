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
// Callbacks: the one rule. Every callback (contact listener and filter,
// destruction listener, query and ray-cast callbacks, the drawer) may call
// any operation of the world, its bodies, fixtures and joints. Each call
// either works or is refused the way the lock refuses changes: false, null or
// nothing. No refusal raises; an error passes out of the engine only when the
// game's own code raised it (or a call was plainly wrong, such as a body of
// another world).
// - During a step (its pair search and every contact callback included) and
//   during a debug draw, creating returns null, DestroyBody returns false, and
//   destroying joints and fixtures, moving bodies, changing their type,
//   enabled state or mass data, shifting the origin and dumping do nothing.
//   Changing a fixture's filter works at any time: its contacts are
//   filtered again at the next step and the pairs it was refused are tested
//   at the next pair search. A change made by the contact filter during a
//   pair search is kept for the next one, at the next step at the latest.
// - During a query or ray cast outside a step, destroying works: DestroyBody,
//   DestroyFixture, DestroyJoint and disabling a body. The callback may
//   destroy the fixture or body it was just given and go on or stop; the
//   traversal reports nothing that is gone. What would add or move proxies
//   under the traversal is refused: CreateFixture (null), SetTransform,
//   SetBodyType, enabling a body and ShiftOrigin (nothing). A box query
//   inside a box query (or the pair search) and a ray cast inside a ray cast
//   report nothing.
// - A destroying call (DestroyBody, DestroyFixture, Body::SetBodyType,
//   Body::SetIsEnabled(false)) runs EndContact and SayGoodbye synchronously. While one works on a body, that body cannot be
//   destroyed (false), enabled or disabled, and gets no new fixture (null);
//   while a body is being destroyed, DestroyJoint and DestroyFixture do
//   nothing for its joints and fixtures (the running call reports and
//   destroys them), no joint is made on it, and its type, transform and mass
//   data do not change. A fixture being destroyed is not destroyed again.
//   Everything else runs at once: a callback may destroy another body, joint
//   or fixture, including the other body of a contact that is ending.
// - Step and Dispose do nothing from inside any callback.
// Each joint and fixture is reported to SayGoodbye at most once, and each
// touching contact to EndContact exactly once, whoever destroys it.
//
// Errors out of callbacks. The call that ran the callback stops and the error
// passes to its caller; the world stays whole and usable. What was reported
// stays done: a contact reported to EndContact is gone, a joint reported to
// SayGoodbye is destroyed, a fixture reported to SayGoodbye is not reported
// again. What the call had not reached stays as it was, and the same call can
// be made again to finish: a body whose destruction stopped at a contact or
// joint is still there, with the rest of them; one that stopped at a fixture's
// goodbye is left disabled. SetIsEnabled(false) stopped by an error leaves the
// body enabled; SetBodyType keeps the new type and has the contacts left
// filtered again at the next step. Contacts destroyed before the error are
// found again by the next step where their fixtures still overlap. A step
// stopped by an error keeps what it had done; bodies it moved keep boxes that
// cover them.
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

    // Null while a step or draw runs (see the class comment).
    Body* CreateBody(const BodyDef& def);
    // False while a step or draw runs or while a running call works on the
    // body; otherwise takes down the body's joints, contacts and proxies and
    // frees it.
    bool DestroyBody(Body* body);
    // Null while a step or draw runs or when a body of the joint is being
    // destroyed. A gear takes its bodies from its coupled joints, which must
    // be this world's.
    joints::Joint* CreateJoint(const joints::JointDef* def);
    // Nothing while a step or draw runs or while one of its bodies is being
    // destroyed; otherwise unlinks, wakes both bodies and frees the joint.
    void DestroyJoint(joints::Joint* joint);

    // Advances the world by timeStep. Nothing when called from any callback
    // of this world.
    void Step(FP timeStep, int velocityIterations, int positionIterations);
    // Zeroes every body's force and torque, newest first.
    void ClearForces();

    // Reports every fixture child whose fat box overlaps aabb, synchronously.
    // Reports nothing when started inside another box query of this world or
    // inside the pair search.
    void QueryAABB(IQueryCallback& callback, const AABB& aabb);
    // Reports fixture children hit by the segment from point1 to point2.
    // Reports nothing when started inside another ray cast of this world.
    void RayCast(IRayCastCallback& callback, const FPVector2& point1, const FPVector2& point2);
    // Nothing while a step, draw, query or ray cast runs; moves bodies,
    // joints and the tree so that newOrigin becomes the origin.
    void ShiftOrigin(const FPVector2& newOrigin);
    // Draws through Drawer() what its flags select; nothing without a drawer.
    void DebugDraw();
    // Nothing while a step or draw runs; writes the world through the dump
    // sink and renumbers bodies (IslandIndex) and joints (Index), newest first.
    void Dump();

    // Engine-internal: a step (with its pair search) or a debug draw runs, and
    // changes are refused as while locked.
    bool RefusesChanges() const { return _isLocked || _pairSearchDepth > 0 || _drawDepth > 0; }
    // Engine-internal: a query or ray cast walks the tree; proxies may not be
    // added or moved, and removed ones leave the tree when the walk ends.
    bool WalksTree() const { return _queryDepth > 0 || _rayCastDepth > 0; }
    // Engine-internal: a destroying call is running (see the class comment).
    bool IsTearingDown() const { return _teardownDepth > 0; }
    // Engine-internal: takes the fixture's proxies out of the broad phase, or
    // out of its reach until the walk ends while WalksTree().
    void DestroyProxies(Fixture& fixture);
    // Engine-internal: at most the number of this world's sensor fixtures, and
    // more than 0 while there is one, so that at 0 no contact has a sensor.
    // A fixture counts itself when it becomes a sensor and uncounts itself
    // when it stops being one or is destroyed.
    int SensorFixtureCount() const { return _sensorFixtureCount; }
    void CountSensorFixture(int delta) { _sensorFixtureCount += delta; }

    // Once only: contacts back to their pools without callbacks, then joints,
    // bodies with their fixtures and shapes, and the broad phase. Nothing when
    // called from any callback of this world.
    void Dispose();

private:
    friend class WorldLock;
    friend class TeardownScope;

    // The tree-side adapter of QueryAABB.
    class TreeQueryCallback final : public ITreeQueryCallback {
    public:
        physics::ContactManager* ContactManager = nullptr;
        IQueryCallback* Callback = nullptr;
        // Proxies removed during the walk, skipped.
        const std::vector<int>* RemovedProxies = nullptr;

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
        // Proxies removed during the walk, skipped.
        const std::vector<int>* RemovedProxies = nullptr;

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

    // Counts one query or ray cast; the last to end takes the proxies removed
    // meanwhile out of the tree, also when a callback raises.
    class TreeWalk {
    public:
        TreeWalk(World& world, int& depth) : _world(world), _depth(depth) { ++_depth; }
        TreeWalk(const TreeWalk&) = delete;
        TreeWalk& operator=(const TreeWalk&) = delete;
        ~TreeWalk();

    private:
        World& _world;
        int& _depth;
    };

    // A step, a draw, a query or ray cast, or a destroying call is running.
    bool IsBusy() const { return RefusesChanges() || WalksTree() || IsTearingDown(); }
    void DisposeCore();
    // The pair search; a filter that raises leaves the search to the next step.
    void FindNewContacts();
    void DrawShape(const Fixture& fixture, const physics::Transform& xf, const Color& color);

    void RequireAlive() const;
    // Unlinks and frees a joint; no lock or ownership test.
    void DestroyJointCore(joints::Joint* joint);
    // DestroyBody's goodbyes to the body's joints, each destroyed after it.
    void DestroyJointsOf(Body& body);
    // DestroyBody's goodbyes to the body's fixtures, each losing its proxies
    // after it; an error leaves the body disabled.
    void DestroyFixtureProxiesOf(Body& body);
    // Closes the holes of destroyed bodies in _bodies, keeping the order.
    void CompactBodies();
    // The island phase of a step.
    void Solve(const TimeStep& step);
    // Copies every body's contact edges, in edge-list order, into _adjacency.
    void GatherContactEdges();
    // A step stopped by an error: every body's boxes cover where it is, and
    // the next step searches for pairs first.
    void SynchronizeAfterError();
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
    int _pairSearchDepth = 0;
    int _drawDepth = 0;
    int _teardownDepth = 0;
    // Proxies of fixtures destroyed during a query or ray cast: the walk may
    // hold their nodes, so they leave the tree when it ends.
    std::vector<int> _removedProxies;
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
