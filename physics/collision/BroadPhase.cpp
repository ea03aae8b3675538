/*
 * Collects changed proxies in a move buffer and turns them into candidate pairs by querying the
 * tree with their fat boxes. UpdatePairs first fills the pair buffer through QueryMoveBuffer and
 * AddPair, then reports the pairs, and last calls ClearMoveBuffer. The moved flags have to survive
 * until the queries are done, because AddPair uses them to avoid recording a pair from both sides.
 * Both buffers are rented from shared pools and grow when full.
 */
#include "physics/collision/BroadPhase.h"

#include <algorithm>
#include <limits>

#include "physics/collision/CollisionUtils.h"

#include "platform/corelib/ArrayPool.h"
#include "platform/corelib/Exceptions.h"

namespace physics {

namespace {

constexpr int InitialCapacity = 16;

corelib::ArrayPool<int>& MovePool() { return corelib::ArrayPool<int>::Shared(); }
corelib::ArrayPool<Pair>& PairPool() { return corelib::ArrayPool<Pair>::Shared(); }

std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Rents capacity entries, moves the first count over and returns the old
// array cleared in those entries.
template <typename T>
std::span<T> Grow(corelib::ArrayPool<T>& pool, std::span<T> old, int count, int capacity) {
    // Callers pass a full buffer, so clearing the first count entries wipes all they used and the
    // pool need not clear again. The old span must not be used after this call.
    std::span<T> grown = pool.Rent(capacity);
    std::copy_n(old.begin(), count, grown.begin());
    std::fill_n(old.begin(), count, T{});
    pool.Return(old, false);
    return grown;
}

} // namespace

BroadPhase::BroadPhase() {
    _proxyCount = 0;
    _pairCapacity = InitialCapacity;
    _pairCount = 0;
    _pairBuffer = PairPool().Rent(_pairCapacity);
    _moveCapacity = InitialCapacity;
    _moveCount = 0;
    _moveBuffer = MovePool().Rent(_moveCapacity);
}

BroadPhase::~BroadPhase() {
    PairPool().Return(_pairBuffer, true);
    MovePool().Return(_moveBuffer, true);
}

int BroadPhase::CreateProxy(const AABB& aabb, void* userData) {
    const int proxyId = _tree.CreateProxy(aabb, userData);
    ++_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void BroadPhase::DestroyProxy(int proxyId) {
    // Check first so that a bad id leaves the count and the buffer alone.
    _tree.CheckProxy(proxyId);
    // Done while the id is still valid: an id left in the buffer would make the next update query
    // a proxy that no longer exists.
    UnBufferMove(proxyId);
    --_proxyCount;
    _tree.DestroyProxy(proxyId);
}

void BroadPhase::MoveProxy(int proxyId, const AABB& aabb, const FPVector2& displacement) {
    if (_tree.MoveProxy(proxyId, aabb, displacement)) BufferMove(proxyId);
}

void BroadPhase::TouchProxy(int proxyId) {
    // A buffered id is queried at the next update, so it must name a live proxy now.
    _tree.CheckProxy(proxyId);
    BufferMove(proxyId);
}

bool BroadPhase::TestOverlap(int proxyIdA, int proxyIdB) const {
    return CollisionUtils::TestOverlap(_tree.Proxy(proxyIdA).AABB, _tree.Proxy(proxyIdB).AABB);
}

void BroadPhase::BufferMove(int proxyId) {
    if (_moveCount == _moveCapacity) {
        // Keeps the doubling below within int; the capacity runs 16, 32, 64.
        if (_moveCount > std::numeric_limits<int>::max() / 2) {
            throw corelib::InvalidOperationException("The move buffer cannot grow further.");
        }
        const int newCapacity = 2 * _moveCount;
        _moveBuffer = Grow(MovePool(), _moveBuffer, _moveCount, newCapacity);
        _moveCapacity = newCapacity;
    }
    _moveBuffer[At(_moveCount)] = proxyId;
    ++_moveCount;
}

// Overwrites instead of removing, so the other entries keep their places, and scans to the end
// because the same id can be buffered more than once. The queries and ClearMoveBuffer skip the
// NullProxy entries.
void BroadPhase::UnBufferMove(int proxyId) {
    for (int i = 0; i < _moveCount; ++i) {
        if (_moveBuffer[At(i)] == proxyId) _moveBuffer[At(i)] = NullProxy;
    }
}

bool BroadPhase::QueryCallback(int proxyId) {
    AddPair(proxyId);
    return true;
}

void BroadPhase::AddPair(int proxyId) {
    // A proxy never pairs with itself.
    if (proxyId == _queryProxyId) return;

    // When both moved, the pair is recorded by the query of the larger id.
    // The tree reports only live leaves.
    const bool moved = _tree._treeNodes[At(proxyId)].Moved;
    // With 3 and 7 both moved, the query of 7 finds 3 and records (3, 7), while the query of 3
    // finds 7 and stops here. If 7 had not moved, it would not be skipped here, and the query of 3
    // would record the pair.
    if (moved && proxyId > _queryProxyId) return;

    if (_pairCount == _pairCapacity) {
        // Growth is by half (16, 24, 36), and this limit keeps the sum below within int.
        if (_pairCapacity > std::numeric_limits<int>::max() / 3 * 2) {
            throw corelib::InvalidOperationException("The pair buffer cannot grow further.");
        }
        const int newCapacity = _pairCapacity + (_pairCapacity >> 1);
        _pairBuffer = Grow(PairPool(), _pairBuffer, _pairCount, newCapacity);
        _pairCapacity = newCapacity;
    }

    // Smaller id first, so a pair has the same form whichever proxy was queried.
    _pairBuffer[At(_pairCount)] = Pair{std::min(proxyId, _queryProxyId), std::max(proxyId, _queryProxyId)};
    ++_pairCount;
}

void BroadPhase::QueryMoveBuffer() {
    for (int i = 0; i < _moveCount; ++i) {
        // AddPair reads this member as the other half of the pair, so it has to be set before the
        // tree is visited.
        _queryProxyId = _moveBuffer[At(i)];
        if (_queryProxyId == NullProxy) continue;
        const AABB fatAABB = _tree.GetFatAABB(_queryProxyId);
        _tree.VisitOverlaps(fatAABB, [this](int proxyId) { AddPair(proxyId); });
    }
}

void BroadPhase::ClearMoveBuffer(int count) {
    for (int i = 0; i < count; ++i) {
        const int proxyId = _moveBuffer[At(i)];
        if (proxyId == NullProxy) continue;
        _tree.ClearMoved(proxyId);
    }
    // With 5 entries of which 3 were queried, the last 2 move to the front and the count becomes
    // 2. Copying forward is correct for the overlap because the target lies before the source.
    std::copy(_moveBuffer.begin() + count, _moveBuffer.begin() + _moveCount, _moveBuffer.begin());
    _moveCount -= count;
}

} // namespace physics
