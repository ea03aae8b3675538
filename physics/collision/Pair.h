#pragma once

namespace physics {

// A candidate pair of the broad phase; ProxyIdA is always the smaller id.
struct Pair {
    int ProxyIdA = 0;
    int ProxyIdB = 0;

    friend constexpr bool operator==(const Pair& a, const Pair& b) = default;
};

} // namespace physics
