#pragma once
// A reference to a content operation, valid from the start of the operation
// until it is released, whether or not it has finished. Copies share the
// operation: releasing through one invalidates all. Using an invalid handle
// raises an invalid-operation error.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/content/ContentOperation.h"
#include "platform/corelib/Exceptions.h"

namespace content {

template <class T = void>
class OperationHandle {
public:
    using Operation = std::conditional_t<std::is_void_v<T>, ContentOperation, ResultOperation<T>>;

    OperationHandle() = default;
    explicit OperationHandle(std::shared_ptr<Operation> operation) : operation_(std::move(operation)) {}

    bool IsValid() const { return operation_ && !operation_->IsReleased(); }
    AsyncOperationStatus Status() const { return Checked().Status(); }
    bool IsDone() const { return Checked().IsDone(); }
    const std::string& OperationException() const { return Checked().OperationException(); }
    bool HasException() const { return Checked().HasException(); }
    float PercentComplete() const { return Checked().PercentComplete(); }
    DownloadStatus GetDownloadStatus() const { return Checked().GetDownloadStatus(); }

    template <class U = T>
        requires(!std::is_void_v<U>)
    const U& Result() const {
        return Checked().Result();
    }

    // Runs on the main thread once the operation completes (in a later frame
    // when it already has).
    void OnCompleted(std::function<void(const OperationHandle&)> callback) const {
        Operation& operation = Checked();
        if (!callback) return;
        if (operation.IsDone()) {
            operation.OnCompleted([handle = *this, callback = std::move(callback)] { callback(handle); });
            return;
        }
        // Weak while pending: the operation holds this callback, and whoever
        // runs the operation keeps it alive until it completes.
        std::weak_ptr<Operation> weak = operation_;
        operation.OnCompleted([weak, callback = std::move(callback)] {
            if (auto alive = weak.lock()) callback(OperationHandle(std::move(alive)));
        });
    }
    // For co_await engine::Until(handle.AsOperation()).
    engine::AsyncOperation& AsOperation() const { return Checked(); }

    // Releases the operation; nothing happens for an invalid handle.
    void Release() {
        if (IsValid()) operation_->Release();
    }

private:
    Operation& Checked() const {
        if (!IsValid()) throw corelib::InvalidOperationException("Attempting to use an invalid operation handle.");
        return *operation_;
    }

    std::shared_ptr<Operation> operation_;
};

} // namespace content
