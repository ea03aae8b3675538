#pragma once

namespace physics {

// Receives the pairs of a broad-phase update, with the user data of the
// smaller proxy id first.
class IAddPairCallback {
public:
    virtual ~IAddPairCallback() = default;
    virtual void AddPairCallback(void* proxyUserDataA, void* proxyUserDataB) = 0;
};

} // namespace physics
