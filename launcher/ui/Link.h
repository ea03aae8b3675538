#pragma once
// Keeps what the game code uses but the launcher does not in the build.
// Nothing runs these routines. Of what they reference, the 2D-lighting
// settings, the tween library, the UI particle component and the polygon
// tessellator are not part of this system and are left out; an in-memory byte
// stream, a content load of the template "link", FPMathUtil::Solve and the
// asynchronous routine below remain. The tween sequence is an operation that
// completes when the sequence ends.
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Routine.h"

namespace launcher {

class Link {
public:
    static void InitLink();
    // Waits for a load of the content template "link", then one frame, then
    // for the sequence to complete.
    static engine::Routine InitLinkAsync(engine::AsyncOperation& sequence);
    static void RefMethods() {}
};

} // namespace launcher
