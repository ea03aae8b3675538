#pragma once
#include "platform/corelib/LinkedList.h"

namespace physics {
class Body;
}

namespace joints {

class Joint;

// One end of a joint as seen from a body. A joint embeds both of its edges,
// and a body's joint-edge list links those very edges, so unlinking always
// goes through the joint.
struct JointEdge {
    physics::Body* Other = nullptr;
    joints::Joint* Joint = nullptr;
    corelib::LinkedListNode<JointEdge> Node;

    JointEdge() : Node(this) {}
    JointEdge(const JointEdge&) = delete;
    JointEdge& operator=(const JointEdge&) = delete;

    // Unlinks the edge and clears both references.
    void Dispose() {
        if (Node.List() != nullptr) Node.List()->Remove(Node);
        Other = nullptr;
        Joint = nullptr;
    }
};

} // namespace joints
