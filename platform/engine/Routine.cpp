/*
 * Connects the awaiters to the engine: suspending hands the routine's state to the current engine,
 * either for the next frame, with or without a condition, or from an operation's completion
 * callback.
 */
#include "platform/engine/Routine.h"

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Engine.h"
#include "platform/engine/IEnumerator.h"
#include "platform/engine/Log.h"

namespace engine {

void Routine::promise_type::unhandled_exception() {
    // A routine that throws does not reach return_void, so it is marked done here.
    state->done = true;
    Log::Exception(std::current_exception(), "Routine");
}

void NextFrame::await_suspend(Routine::Handle handle) const {
    Engine::Current().ResumeNextFrame(handle.promise().state, nullptr);
}

bool OperationAwaiter::await_ready() const { return operation_.IsDone(); }

void OperationAwaiter::await_suspend(Routine::Handle handle) const {
    // Held weakly, so a pending operation does not keep the state of a freed routine alive.
    std::weak_ptr<detail::RoutineState> state = handle.promise().state;
    operation_.OnCompleted([state] { Engine::Current().ResumeLater(state); });
}

bool AllAwaiter::await_ready() const {
    for (const auto* operation : operations_) {
        if (operation && !operation->IsDone()) return false;
    }
    return true;
}

void AllAwaiter::await_suspend(Routine::Handle handle) const {
    std::weak_ptr<detail::RoutineState> state = handle.promise().state;
    // Shared by the callbacks and fully counted before the first is registered; with three pending
    // operations, the third completion resumes the routine. Null entries count as done.
    auto remaining = std::make_shared<std::size_t>(0);
    for (auto* operation : operations_) {
        if (operation && !operation->IsDone()) ++*remaining;
    }
    for (auto* operation : operations_) {
        if (!operation || operation->IsDone()) continue;
        operation->OnCompleted([state, remaining] {
            if (--*remaining == 0) Engine::Current().ResumeLater(state);
        });
    }
}

void WhileAwaiter::await_suspend(Routine::Handle handle) const {
    Engine::Current().ResumeNextFrame(handle.promise().state, condition_);
}

WhileAwaiter WaitFor(IEnumerator& enumerator) {
    // The enumerator is captured by reference and must outlive the wait.
    return WhileAwaiter([&enumerator] { return enumerator.MoveNext(); });
}

} // namespace engine
