#pragma once
// An operation that completes later on the main thread (loads, downloads,
// requests). Others register completion callbacks or await it from a Routine.
// Complete() must run on the main thread; worker threads hand it over through
// Engine::Post.
#include <functional>
#include <vector>

namespace engine {

class AsyncOperation {
public:
    AsyncOperation() = default;
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    bool IsDone() const { return done_; }
    // Fraction done, 0 to 1.
    float Progress() const { return progress_; }
    void SetProgress(float progress);

    // Runs when the operation completes, in registration order; registered on an
    // operation that is already done, it runs at the start of the next frame.
    void OnCompleted(std::function<void()> callback);
    // Marks the operation done (progress 1) and runs its callbacks once.
    void Complete();

private:
    bool done_ = false;
    float progress_ = 0.0f;
    std::vector<std::function<void()>> callbacks_;
};

} // namespace engine
