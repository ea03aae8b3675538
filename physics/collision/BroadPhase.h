#pragma once
#include <concepts>
#include <span>

#include "physics/collision/AABB.h"
#include "physics/collision/DynamicTree.h"
#include "physics/collision/IAddPairCallback.h"
#include "physics/collision/ITreeQueryCallback.h"
#include "physics/collision/ITreeRayCastCallback.h"
#include "physics/collision/Pair.h"
#include "physics/collision/RayCastInput.h"

namespace physics {

// Keeps the world's proxies in a dynamic tree and finds the pairs whose fat
// boxes overlap. Proxies created, re-inserted or touched since the last update
// stand in the move buffer; UpdatePairs queries the tree with each of them and
// reports the pairs in the order found, without sorting or removing duplicates.
class BroadPhase final : public ITreeQueryCallback {
public:
    static constexpr int NullProxy = -1;

    BroadPhase();
    ~BroadPhase() override;
    BroadPhase(const BroadPhase&) = delete;
    BroadPhase& operator=(const BroadPhase&) = delete;

    int CreateProxy(const AABB& aabb, void* userData);
    void DestroyProxy(int proxyId);
    // Buffers the proxy only when the tree re-inserted it with a new fat box.
    void MoveProxy(int proxyId, const AABB& aabb, const FPVector2& displacement);
    // Pairs the proxy again at the next update without changing the tree.
    void TouchProxy(int proxyId);

    AABB GetFatAABB(int proxyId) const { return _tree.GetFatAABB(proxyId); }
    void* GetUserData(int proxyId) const { return _tree.GetUserData(proxyId); }
    // Touching fat boxes overlap.
    bool TestOverlap(int proxyIdA, int proxyIdB) const;
    int GetProxyCount() const { return _proxyCount; }
    // Starts loading the proxy's record; an id that is not a proxy loads nothing.
    void PrefetchProxy(int proxyId) const { _tree.PrefetchNode(proxyId); }

    // Reports every pair found to callback.AddPairCallback(userDataA, userDataB),
    // A being the proxy with the smaller id; a callback with PrefetchPair(userDataA,
    // userDataB) hears of each pair a few pairs before. The callback must not create,
    // destroy or move proxies, nor run another update; Query and RayCast are
    // allowed. Proxies it touches stay buffered for the next update.
    template <typename T>
        requires std::derived_from<T, IAddPairCallback>
    void UpdatePairs(T& callback);

    void Query(ITreeQueryCallback& callback, const AABB& aabb) { _tree.Query(callback, aabb); }
    void RayCast(ITreeRayCastCallback& callback, const RayCastInput& input) { _tree.RayCast(callback, input); }

    int GetTreeHeight() const { return _tree.GetHeight(); }
    int GetTreeBalance() const { return _tree.GetMaxBalance(); }
    FP GetTreeQuality() const { return _tree.GetAreaRatio(); }

    // Whether proxies wait to be paired at the next update.
    bool HasBufferedMoves() const { return _moveCount > 0; }

    // Moves the tree; the buffers hold ids only and stay as they are.
    void ShiftOrigin(const FPVector2& newOrigin) { _tree.ShiftOrigin(newOrigin); }

    // The tree queries of a pair update.
    bool QueryCallback(int proxyId) override;

private:
    void BufferMove(int proxyId);
    void UnBufferMove(int proxyId);
    // The pair of proxyId and the proxy being queried, unless it is refused.
    void AddPair(int proxyId);
    void QueryMoveBuffer();
    // Drops the first count entries, those the update queried; entries
    // buffered after them (by the pair callback) move to the front.
    void ClearMoveBuffer(int count);

    DynamicTree _tree;
    int _proxyCount = 0;
    std::span<int> _moveBuffer;
    int _moveCapacity = 0;
    int _moveCount = 0;
    std::span<Pair> _pairBuffer;
    int _pairCapacity = 0;
    int _pairCount = 0;
    int _queryProxyId = 0;
};

template <typename T>
    requires std::derived_from<T, IAddPairCallback>
void BroadPhase::UpdatePairs(T& callback) {
    _pairCount = 0;
    if (_moveCount == 0) return;

    QueryMoveBuffer();
    const int queried = _moveCount;

    // A callback that can start loading what it will read for a pair is told
    // of each pair a few pairs ahead.
    constexpr int ahead = 4;
    for (int i = 0; i < _pairCount; ++i) {
        if constexpr (requires(T& t, void* a, void* b) { t.PrefetchPair(a, b); }) {
            if (i + ahead < _pairCount) {
                const Pair& next = _pairBuffer[static_cast<std::size_t>(i + ahead)];
                callback.PrefetchPair(_tree.GetUserData(next.ProxyIdA), _tree.GetUserData(next.ProxyIdB));
            }
        }
        const Pair& pair = _pairBuffer[static_cast<std::size_t>(i)];
        void* userDataA = _tree.GetUserData(pair.ProxyIdA);
        void* userDataB = _tree.GetUserData(pair.ProxyIdB);
        callback.AddPairCallback(userDataA, userDataB);
    }

    ClearMoveBuffer(queried);
}

} // namespace physics
