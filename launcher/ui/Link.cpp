/*
 * Refers to each needed facility once with throwaway arguments and discards the results.
 */
#include "launcher/ui/Link.h"

#include <sstream>

#include "physics/common/FPMathUtil.h"
#include "platform/content/ContentSystem.h"

namespace launcher {

void Link::InitLink() {
    // The coroutine holds this by reference across its suspensions, so it is static and outlives
    // the call to InitLink.
    static engine::AsyncOperation sequence;
    // A static initializer runs once, so repeated calls do not register the empty handler again.
    static const bool completion = (sequence.OnCompleted([] {}), true);
    (void)completion;
    std::stringstream stream;
    auto load = content::ContentSystem::Current().LoadAssetAsync("link");
    load.Release();
    (void)physics::FPMathUtil::Solve(fixedpoint::FPMatrix2x2(), fixedpoint::FPVector2());
    engine::Routine routine = InitLinkAsync(sequence);
    (void)routine;
}

engine::Routine Link::InitLinkAsync(engine::AsyncOperation& sequence) {
    auto load = content::ContentSystem::Current().LoadAssetAsync("link");
    co_await engine::Until(load.AsOperation());
    load.Release();
    co_await engine::NextFrame{};
    co_await engine::Until(sequence);
}

} // namespace launcher
