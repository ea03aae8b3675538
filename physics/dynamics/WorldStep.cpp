// The world's step: pending pairs, narrow phase, island building and solving.
#include <algorithm>

#include "physics/collision/BroadPhase.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/Contact.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/World.h"
#include "physics/joints/Joint.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

namespace {

float WholeMilliseconds(const corelib::Stopwatch& watch) {
    return static_cast<float>(static_cast<long long>(watch.ElapsedMilliseconds()));
}

// Runs phase and, while profiling, stores its whole milliseconds in field.
template <typename Phase>
void Timed(bool profiling, corelib::Stopwatch& timer, float& field, Phase&& phase) {
    if (!profiling) {
        phase();
        return;
    }
    timer.Restart();
    phase();
    field = WholeMilliseconds(timer);
}

bool IsStatic(const Body* body) { return body->BodyType() == BodyType::StaticBody; }

} // namespace

int World::ProxyCount() const {
    RequireAlive();
    // Those of destroyed fixtures waiting for a query or ray cast to end are gone.
    return _contactManager->BroadPhase()->GetProxyCount() - static_cast<int>(_removedProxies.size());
}
int World::TreeHeight() const {
    RequireAlive();
    return _contactManager->BroadPhase()->GetTreeHeight();
}
int World::TreeBalance() const {
    RequireAlive();
    return _contactManager->BroadPhase()->GetTreeBalance();
}
FP World::TreeQuality() const {
    RequireAlive();
    return _contactManager->BroadPhase()->GetTreeQuality();
}

void World::SetAllowSleep(bool value) {
    if (value == _allowSleep) return;
    _allowSleep = value;
    if (!_allowSleep) {
        for (auto* node = _bodyList.First(); node != nullptr; node = node->Next()) node->Value()->SetIsAwake(true);
    }
}

void World::ClearForces() {
    // Each body alike: the order does not matter.
    for (Body* body : _bodies) {
        if (body == nullptr) continue;
        body->Force = FPVector2::Zero;
        body->Torque = FP::Zero;
    }
}

void World::Step(FP timeStep, int velocityIterations, int positionIterations) {
    RequireAlive();
    // From a callback: the call that runs it walks what a step would change.
    if (IsBusy()) return;
    const bool profiling = IsProfiling;
    if (profiling) _stepTimer.Restart();
    CompactBodies();

    if (HasNewContacts) {
        HasNewContacts = false;
        FindNewContacts();
    }

    // Unlocks even when a listener or filter throws.
    WorldLock lock(*this);

    TimeStep step;
    step.Dt = timeStep;
    step.VelocityIterations = velocityIterations;
    step.PositionIterations = positionIterations;
    step.InvDt = timeStep > FP::Zero ? FP::One / timeStep : FP::Zero;
    step.DtRatio = _invDt0 * timeStep;
    step.WarmStarting = WarmStarting;

    Timed(profiling, _timer, Profile.Collide, [&] { _contactManager->Collide(); });

    if (_stepComplete && step.Dt > FP::Zero) Timed(profiling, _timer, Profile.Solve, [&] { Solve(step); });

    if (ContinuousPhysics && step.Dt > FP::Zero) Timed(profiling, _timer, Profile.SolveTOI, [&] { SolveTOI(step); });

    if (step.Dt > FP::Zero) _invDt0 = step.InvDt;
    if (IsAutoClearForces) ClearForces();
    if (profiling) Profile.Step = WholeMilliseconds(_stepTimer);
}

void World::GatherContactEdges() {
    const std::size_t bodyCount = _bodies.size();
    _adjacencyStart.resize(bodyCount + 1);
    int total = 0;
    // A static body's edges are never followed (islands stop at it), and the
    // ground often has the longest list.
    for (std::size_t i = 0; i < bodyCount; ++i) {
        _adjacencyStart[i] = total;
        if (!IsStatic(_bodies[i])) total += _bodies[i]->ContactEdges.Count();
    }
    _adjacencyStart[bodyCount] = total;
    _adjacency.resize(static_cast<std::size_t>(total));

    // The edges of a body are a chain of nodes spread over the heap, each
    // found only once the one before has been loaded: walking several
    // bodies' chains in turn keeps that many loads on their way at once.
    constexpr std::size_t lanes = 8;
    for (std::size_t first = 0; first < bodyCount; first += lanes) {
        const std::size_t count = std::min(lanes, bodyCount - first);
        corelib::LinkedListNode<ContactEdge>* nodes[lanes];
        std::size_t next[lanes];
        for (std::size_t j = 0; j < count; ++j) {
            nodes[j] = IsStatic(_bodies[first + j]) ? nullptr : _bodies[first + j]->ContactEdges.First();
            next[j] = static_cast<std::size_t>(_adjacencyStart[first + j]);
        }
        for (bool walking = true; walking;) {
            walking = false;
            for (std::size_t j = 0; j < count; ++j) {
                if (nodes[j] == nullptr) continue;
                const ContactEdge* edge = nodes[j]->Value();
                _adjacency[next[j]++] = {edge->Contact, edge->Other};
                nodes[j] = nodes[j]->Next();
                walking = true;
            }
        }
    }
}

void World::Solve(const TimeStep& step) {
    const bool profiling = IsProfiling;
    if (profiling) {
        Profile.SolveInit = 0;
        Profile.SolveVelocity = 0;
        Profile.SolvePosition = 0;
    }

    // Returns the island's arrays even when a callback throws.
    struct ResetOnExit {
        Island& island;
        ~ResetOnExit() { island.Reset(); }
    } resetOnExit{_solveIsland};

    _solveIsland.Setup(BodyCount(), _contactManager->ContactCount(), JointCount(),
                       _contactManager->ContactListener());

    // Each body and contact alike: the order does not matter.
    for (Body* b : _bodies) b->UnsetFlag(BodyFlags::Island);
    for (Contact* c : _contactManager->Contacts()) c->UnsetFlag(Contact::ContactFlag::IslandFlag);
    for (auto* node = _jointList.First(); node != nullptr; node = node->Next()) node->Value()->IslandFlag = false;

    // Bodies solved before an error have moved: their boxes follow them, and
    // the pairs they make are searched at the next step.
    struct SynchronizeOnError {
        World& world;
        bool armed = true;
        ~SynchronizeOnError() {
            if (armed) world.SynchronizeAfterError();
        }
    } synchronizeOnError{*this};

    GatherContactEdges();
    _solveStack.clear();
    // Seeds in body-list order, newest first.
    for (std::size_t s = _bodies.size(); s-- > 0;) {
        if (s >= 4) __builtin_prefetch(_bodies[s - 4]);
        Body* seed = _bodies[s];
        if (EnumExtensions::HasSetFlag(seed->Flags, BodyFlags::Island) || !seed->IsAwake() || !seed->IsEnabled() ||
            IsStatic(seed)) {
            continue;
        }

        _solveIsland.Clear();
        _solveStack.push_back(seed);
        seed->SetFlag(BodyFlags::Island);

        // Depth-first: the pop order is the island's body order.
        while (!_solveStack.empty()) {
            Body* b = _solveStack.back();
            _solveStack.pop_back();
            _solveIsland.Add(b);
            if (IsStatic(b)) continue;
            b->SetFlag(BodyFlags::IsAwake);

            const auto edgesBegin = static_cast<std::size_t>(_adjacencyStart[static_cast<std::size_t>(b->ArrayIndex)]);
            const auto edgesEnd = static_cast<std::size_t>(_adjacencyStart[static_cast<std::size_t>(b->ArrayIndex) + 1]);
            for (std::size_t e = edgesBegin; e < edgesEnd; ++e) {
                Contact* contact = _adjacency[e].Contact;
                // Gone from its lists since the copy (no step call does that).
                if (contact->Node.List() == nullptr) continue;
                constexpr auto mask = static_cast<std::int32_t>(7);
                constexpr auto enabledAndTouching = static_cast<std::int32_t>(6);
                if ((static_cast<std::int32_t>(contact->Flags) & mask) != enabledAndTouching) continue;
                // Without a sensor in the world the fixtures need not be read.
                if (SensorFixtureCount() > 0 && (contact->FixtureA->IsSensor() || contact->FixtureB->IsSensor())) {
                    continue;
                }
                _solveIsland.Add(contact);
                contact->SetFlag(Contact::ContactFlag::IslandFlag);
                Body* other = _adjacency[e].Other;
                if (EnumExtensions::HasSetFlag(other->Flags, BodyFlags::Island)) continue;
                _solveStack.push_back(other);
                other->SetFlag(BodyFlags::Island);
            }

            for (auto* edgeNode = b->JointEdges.First(); edgeNode != nullptr; edgeNode = edgeNode->Next()) {
                joints::JointEdge* edge = edgeNode->Value();
                joints::Joint* joint = edge->Joint;
                if (joint->IslandFlag) continue;
                Body* other = edge->Other;
                if (!other->IsEnabled()) continue;
                _solveIsland.Add(joint);
                joint->IslandFlag = true;
                if (EnumExtensions::HasSetFlag(other->Flags, BodyFlags::Island)) continue;
                _solveStack.push_back(other);
                other->SetFlag(BodyFlags::Island);
            }
        }

        physics::Profile profile;
        _solveIsland.IsProfiling = profiling;
        _solveIsland.Solve(profile, step, Gravity, _allowSleep);
        if (profiling) {
            Profile.SolveInit += profile.SolveInit;
            Profile.SolveVelocity += profile.SolveVelocity;
            Profile.SolvePosition += profile.SolvePosition;
        }

        // A static body may join every island that touches it.
        for (int i = 0; i < _solveIsland.BodyCount; ++i) {
            Body* b = _solveIsland.Bodies[static_cast<std::size_t>(i)];
            if (IsStatic(b)) b->UnsetFlag(BodyFlags::Island);
        }
    }

    synchronizeOnError.armed = false;

    Timed(profiling, _solveTimer, Profile.Broadphase, [&] {
        // In body-list order: the order the proxies move in is the order of new pairs.
        for (std::size_t i = _bodies.size(); i-- > 0;) {
            if (i >= 4) __builtin_prefetch(_bodies[i - 4]);
            Body* b = _bodies[i];
            if (EnumExtensions::HasSetFlag(b->Flags, BodyFlags::Island) && !IsStatic(b)) b->SynchronizeFixtures();
        }
        FindNewContacts();
    });
}

void World::SynchronizeAfterError() {
    HasNewContacts = true;
    // Runs while the error unwinds: a second one (the move buffer failing to
    // grow) would end the program, and the game's own error is the one to
    // report. The boxes not moved here follow their bodies at the next step.
    try {
        // Which bodies moved before the error is not known: every one that can.
        for (std::size_t i = _bodies.size(); i-- > 0;) {
            Body* b = _bodies[i];
            if (b != nullptr && !IsStatic(b)) b->SynchronizeFixtures();
        }
    } catch (...) {
    }
}

} // namespace physics
