#pragma once

namespace physics {

class ITreeQueryCallback {
public:
    virtual ~ITreeQueryCallback() = default;
    // Called for each leaf whose fat box overlaps the query box; false stops the query.
    virtual bool QueryCallback(int proxyId) = 0;
};

} // namespace physics
