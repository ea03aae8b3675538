// The world's box queries, ray casts and origin shift.
#include <algorithm>

#include "physics/collision/BroadPhase.h"
#include "physics/dynamics/Body.h"
#include "physics/dynamics/ContactManager.h"
#include "physics/dynamics/Fixture.h"
#include "physics/dynamics/FixtureProxy.h"
#include "physics/dynamics/World.h"
#include "physics/joints/Joint.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

namespace {

// A proxy whose fixture was destroyed during the walk: its record is gone.
bool Removed(const std::vector<int>& removed, int proxyId) {
    return !removed.empty() && std::find(removed.begin(), removed.end(), proxyId) != removed.end();
}

} // namespace

// A removed proxy answers true, the go-on answer, before its user data is touched. Otherwise the
// caller's own answer is passed back and decides whether the walk continues.
bool World::TreeQueryCallback::QueryCallback(int proxyId) {
    if (Removed(*RemovedProxies, proxyId)) return true;
    auto* proxy = static_cast<FixtureProxy*>(ContactManager->BroadPhase()->GetUserData(proxyId));
    return Callback->QueryCallback(proxy->Fixture);
}

FP World::InternalRayCastCallback::RayCastCallback(const RayCastInput& input, int proxyId) {
    // Handing back the current maximum leaves the ray's reach as it was, for removed proxies and
    // for misses alike.
    if (Removed(*RemovedProxies, proxyId)) return input.MaxFraction;
    auto* proxy = static_cast<FixtureProxy*>(ContactManager->BroadPhase()->GetUserData(proxyId));
    Fixture* fixture = proxy->Fixture;
    RayCastOutput output;
    if (!fixture->RayCast(output, input, proxy->ChildIndex)) return input.MaxFraction;

    const FP fraction = output.Fraction;
    // The hit point is blended from both ends: fraction 0.25 from (0, 0) to (8, 4) gives (2, 1).
    const FP rest = FP::One - fraction;
    const FPVector2 point((fraction * input.P2.X) + (rest * input.P1.X), (fraction * input.P2.Y) + (rest * input.P1.Y));
    // The caller's return value takes the place of MaxFraction, so it controls how far the rest of
    // the cast reaches.
    return Callback->RayCastCallback(fixture, point, output.Normal, fraction);
}

void World::QueryAABB(IQueryCallback& callback, const AABB& aabb) {
    RequireAlive();
    // The tree has one query stack, which the pair search uses too; a nested
    // query would overwrite it.
    if (_queryDepth > 0 || _pairSearchDepth > 0) return;
    // Declared before resetOnExit and so destroyed after it: the adapter lets go of the callback
    // before the walk ends, even when the callback throws.
    TreeWalk walk(*this, _queryDepth);
    struct ResetOnExit {
        TreeQueryCallback& adapter;
        ~ResetOnExit() { adapter.Reset(); }
    } resetOnExit{_treeQueryCallback};

    _treeQueryCallback.Set(_contactManager.get(), &callback);
    _contactManager->BroadPhase()->Query(_treeQueryCallback, aabb);
}

void World::RayCast(IRayCastCallback& callback, const FPVector2& point1, const FPVector2& point2) {
    RequireAlive();
    // Ray casts share one adapter, so a nested one returns without reporting anything. _queryDepth
    // is not tested, so a ray cast from a query callback goes ahead.
    if (_rayCastDepth > 0) return;
    TreeWalk walk(*this, _rayCastDepth);
    struct ResetOnExit {
        InternalRayCastCallback& adapter;
        ~ResetOnExit() { adapter.Reset(); }
    } resetOnExit{_rayCastCallback};

    const RayCastInput input{point1, point2, FP::One};
    _rayCastCallback.Set(_contactManager.get(), &callback);
    _contactManager->BroadPhase()->RayCast(_rayCastCallback, input);
}

void World::ShiftOrigin(const FPVector2& newOrigin) {
    RequireAlive();
    if (RefusesChanges() || WalksTree()) return;

    for (auto* node = _bodyList.First(); node != nullptr; node = node->Next()) {
        Body* b = node->Value();
        // Position and both sweep centres move by the same amount, so the motion from C0 to C is
        // unchanged: with newOrigin.X 100, centres at 103 and 105 become 3 and 5.
        b->Transform.Position -= newOrigin;
        b->Sweep.C0 -= newOrigin;
        b->Sweep.C -= newOrigin;
    }
    for (auto* node = _jointList.First(); node != nullptr; node = node->Next()) node->Value()->ShiftOrigin(newOrigin);
    // The tree's boxes must shift with the bodies, or queries in the new coordinates would miss
    // them.
    _contactManager->BroadPhase()->ShiftOrigin(newOrigin);
}

} // namespace physics
