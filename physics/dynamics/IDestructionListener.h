#pragma once

namespace joints {
class Joint;
}

namespace physics {

class Fixture;

// Told about joints and fixtures that go away because their body is destroyed,
// each at most once. What a callback may do, and what an error out of one
// leaves behind, is said in World.
class IDestructionListener {
public:
    virtual ~IDestructionListener() = default;
    virtual void SayGoodbye(joints::Joint* joint) = 0;
    virtual void SayGoodbye(Fixture* fixture) = 0;
};

} // namespace physics
