#pragma once

namespace physics {

class Fixture;

// The caller's side of World::QueryAABB.
class IQueryCallback {
public:
    virtual ~IQueryCallback() = default;
    // Called for each fixture child whose fat box overlaps the query box;
    // false ends the query.
    virtual bool QueryCallback(Fixture* fixture) = 0;
};

} // namespace physics
