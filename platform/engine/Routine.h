#pragma once
// Asynchronous routines on the main thread, as C++20 coroutines:
//
//     engine::Routine Load(...) {
//         co_await engine::NextFrame{};           // wait one frame
//         co_await engine::Until(operation);      // wait for an operation
//         co_await engine::WhenAll({&a, &b});     // wait for several
//     }
//     engine::Engine::Current().StartRoutine(Load(...));
//
// A routine runs synchronously up to its first wait; every continuation runs on
// the main thread in a later frame. An exception escaping a routine is logged
// as an exception, as the engine does for any callback. The engine owns every
// started routine and frees it when it ends, when its owner object is destroyed
// or when the engine shuts down.
#include <coroutine>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Ref.h"

namespace engine {

class AsyncOperation;
class IEnumerator;

namespace detail {
struct RoutineState {
    std::coroutine_handle<> handle;
    bool done = false;
    bool hasOwner = false;
    Ref<Object> owner;
};
} // namespace detail

class Routine {
public:
    struct promise_type {
        std::shared_ptr<detail::RoutineState> state = std::make_shared<detail::RoutineState>();
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() { state->done = true; }
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    // Hands the coroutine over to whoever runs it.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

// Resumes on the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

// Resumes once the operation is done (at once when it already is).
class OperationAwaiter {
public:
    explicit OperationAwaiter(AsyncOperation& operation) : operation_(operation) {}
    bool await_ready() const;
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}

private:
    AsyncOperation& operation_;
};
inline OperationAwaiter Until(AsyncOperation& operation) { return OperationAwaiter(operation); }

// Resumes once every operation is done.
class AllAwaiter {
public:
    explicit AllAwaiter(std::vector<AsyncOperation*> operations) : operations_(std::move(operations)) {}
    bool await_ready() const;
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}

private:
    std::vector<AsyncOperation*> operations_;
};
inline AllAwaiter WhenAll(std::vector<AsyncOperation*> operations) { return AllAwaiter(std::move(operations)); }

// Resumes on the first frame on which the condition is false (tested at once,
// then once a frame).
class WhileAwaiter {
public:
    explicit WhileAwaiter(std::function<bool()> condition) : condition_(std::move(condition)) {}
    bool await_ready() const { return !condition_(); }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}

private:
    std::function<bool()> condition_;
};
inline WhileAwaiter WaitWhile(std::function<bool()> condition) { return WhileAwaiter(std::move(condition)); }
// Advances the enumerator at once and then once a frame until it reports false.
WhileAwaiter WaitFor(IEnumerator& enumerator);

} // namespace engine
