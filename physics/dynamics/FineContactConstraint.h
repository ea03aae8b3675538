#pragma once
// The fine inverses of a contact's two bodies when either is heavy or large
// (see FineInverse), and the block entries formed from them; the contact
// solver keeps one beside each such contact's constraints.
#include "physics/dynamics/FineInverse.h"

namespace physics {

struct FineContactConstraint {
    FineInverse InvMassA, InvMassB, InvIa, InvIb;
    // The block's entries in units of 2^-48, used when FineBlock is set.
    fixedpoint::detail::Int128 K11 = 0, K12 = 0, K22 = 0;
    bool FineBlock = false;
};

} // namespace physics
