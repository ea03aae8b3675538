#pragma once
#include "platform/corelib/LinkedList.h"

namespace physics {

class Body;
class Contact;

// One end of a contact as seen from a body. Embedded in its contact and
// reused with it; the node's value is the edge itself.
struct ContactEdge {
    Body* Other = nullptr;
    physics::Contact* Contact = nullptr;
    corelib::LinkedListNode<ContactEdge> Node;

    ContactEdge() : Node(this) {}
    ContactEdge(const ContactEdge&) = delete;
    ContactEdge& operator=(const ContactEdge&) = delete;
};

} // namespace physics
