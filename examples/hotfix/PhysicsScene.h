#pragma once
// The sample's physics: a world with a ground box, a ball and a stack of two
// boxes, stepped for two seconds at 60 steps a second; a checksum of the final
// state shows that every run computes the same bits.

namespace vireo {

class PhysicsScene {
public:
    static void Run();
};

} // namespace vireo
