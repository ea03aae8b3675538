#pragma once
// The sample's physics: a ball falling onto a ground box, found through the
// time of impact, and the contact manifold where it lands.

namespace vireo {

class PhysicsScene {
public:
    static void Run();
};

} // namespace vireo
