/*
 * Stores completion callbacks until Complete runs them through the engine's Guard; those
 * registered later go to Engine::Post instead.
 */
#include "platform/engine/AsyncOperation.h"

#include <utility>

#include "platform/engine/Engine.h"

namespace engine {

void AsyncOperation::SetProgress(float progress) {
    progress_ = progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}

void AsyncOperation::OnCompleted(std::function<void()> callback) {
    if (!callback) return;
    if (done_) {
        Engine::Current().Post(std::move(callback));
        return;
    }
    callbacks_.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
    // A repeated call does nothing, so no callback runs twice.
    if (done_) return;
    // Set before the callbacks run: one that registers another callback here gets it posted, not
    // added to a list that is no longer run.
    done_ = true;
    progress_ = 1.0f;
    // Moved out first: a callback may release this operation.
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& callback : callbacks) Engine::Current().Guard("AsyncOperation.Completed", callback);
}

} // namespace engine
