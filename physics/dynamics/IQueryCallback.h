#pragma once

namespace physics {

class Fixture;

// The caller's side of World::QueryAABB.
class IQueryCallback {
public:
    virtual ~IQueryCallback() = default;
    // Called for each fixture child whose fat box overlaps the query box;
    // false ends the query. Outside a step the callback may destroy the
    // fixture, its body or anything else and go on: nothing destroyed is
    // reported afterwards. Creating fixtures, moving bodies, changing their
    // type, enabling them, stepping and disposing are refused (null or
    // nothing) until the query ends; see World.
    virtual bool QueryCallback(Fixture* fixture) = 0;
};

} // namespace physics
